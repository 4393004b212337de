#include "QuorvaneMIn.h"

#include <cstdio>
#include <new>

#include "QuorvanePCFpga.h"
#include "intLib.h"
#include "regAccess.h"

namespace {

S_QuorvanePCFpgaDigMessIn* Block() {
  const CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  return p != nullptr ? p->m_pDigMessInReg : nullptr;
}

int32_t IndexOf(int32_t lLogAdr) { return static_cast<int32_t>((static_cast<uint32_t>(lLogAdr) >> 16) & 0xFF) - 1; }

}  // namespace

CL_QuorvaneMIn::CL_QuorvaneMIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr)
    : CL_IOMInBase(lLogAdr, kParAnzahl, IndexOf(lLogAdr), StandardDescs(kClassBoard), nullptr, pContr),
      CL_QuorvanePCTpHwCounter(this) {
  SchreibName(kTypLogAdr, "M_IN1");
  m_dIODelay = kIODelay;
  m_dCounterResolution = kCounterResolution;
  m_uwCounterResolutionUs = kCounterResolutionUs;
}

CL_QuorvaneMIn::~CL_QuorvaneMIn() = default;

int32_t CL_QuorvaneMIn::Index() const { return IndexOf(GibLogAdr()); }

int32_t CL_QuorvaneMIn::InitAfterNewObject() {
  S_QuorvanePCFpgaDigMessIn* pBlock = Block();
  const int32_t k = Index();
  if (pBlock == nullptr || k < 0 || k >= CL_QuorvanePCFpga::kCaptureCounters) return 0;
  // "Value" is bit k of the channel lines. The register is no plain
  // memory a parameter could point into: the object reads it through the
  // register layer.
  SetzeLeseParMethAdr(kParValue, Kel7Methode(&CL_QuorvaneMIn::LeseParValue));
  SetzeLeseMethInstanz(kParValue, this);
  // The low 16 bits of the capture counter.
  m_pwCounter = const_cast<uint16_t*>(
      reinterpret_cast<volatile uint16_t*>(g_pQuorvanePCFpga->GetDigMessInCaptureCounter(k)));
  return 0;
}

void CL_QuorvaneMIn::Cycle() { CL_IOMInBase::Cycle(0); }

int32_t CL_QuorvaneMIn::LeseParValue(void* pBuffer) {
  const S_QuorvanePCFpgaDigMessIn* pBlock = Block();
  const uint16_t uw = pBlock != nullptr ? regRead16(&pBlock->lValue) : 0;
  *static_cast<uint8_t*>(pBuffer) = (uw & (1u << (Index() & 15))) != 0 ? 1 : 0;
  return 0;
}

uint16_t CL_QuorvaneMIn::GetCounter() {
  if (m_pwCounter == nullptr) {
    m_uwCounterHWRegister = 0;
    return 0;
  }
  return static_cast<uint16_t>(GetAlignedCounter(regRead16(m_pwCounter)));
}

void CL_QuorvaneMIn::SetTPStartReg(uint16_t uwMaske) {
  if (S_QuorvanePCFpgaDigMessIn* p = Block()) regWrite16(&p->lStart, uwMaske);
}

void CL_QuorvaneMIn::SetResetTPReg(uint16_t uwMaske) {
  if (S_QuorvanePCFpgaDigMessIn* p = Block()) regWrite16(&p->lReset, uwMaske);
}

int32_t CL_QuorvaneMIn::TPEdge(int32_t lIndex, int32_t lSourceAdr, int32_t lParVariant, bool bPositiveEdge,
                               double dLowLimit, double dHighLimit) {
  m_dIODelay = kIODelay;
  const int32_t lResult =
      CL_IOMInBase::TPEdge(lIndex, lSourceAdr, lParVariant, bPositiveEdge ? 1 : 0, dLowLimit, dHighLimit);
  if (lResult != 0) return lResult;
  if (S_QuorvanePCFpgaDigMessIn* p = Block()) {
    // The edge word is shared by all sixteen channels.
    const int lKey = intLock();
    const uint16_t uw = regRead16(&p->lEdge);
    regWrite16(&p->lEdge, bPositiveEdge ? static_cast<uint16_t>(uw & m_uwNegMaske)
                                        : static_cast<uint16_t>(uw | m_uwMaske));
    intUnlock(lKey);
  }
  SetTPStartReg(m_uwMaske);
  return 0;
}

void CL_QuorvaneMIn::Show() {
  printf("CL_QuorvaneMIn::Show\n==================================\n");
  printf("m_uwCounterHWRegister = %u\n", static_cast<unsigned>(m_uwCounterHWRegister));
  printf("m_uwCounterResolutionUs = %u\n", static_cast<unsigned>(m_uwCounterResolutionUs));
  printf("m_pwCounter = %p\n", static_cast<void*>(m_pwCounter));
  if (m_pwCounter != nullptr) printf("*m_pwCounter = %u\n", static_cast<unsigned>(regRead16(m_pwCounter)));
  printf("==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
  CL_IOMInBase::Show();
  fflush(stdout);
}
