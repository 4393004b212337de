#include "QuorvaneInGrp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalSeams.h"
#include "GlobalShellShow.h"
#include "Kel7NumPar.h"
#include "ObjVerwTyp.h"
#include "QuorvanePCErrorContr.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"

CL_QuorvaneInGrp* g_pQuorvaneInGrp = nullptr;

namespace {

// The blocks the group reads; both exist or the group is not made.
const S_QuorvanePCFpgaDigIn* DigIn() {
  const CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  return p != nullptr ? p->m_pDigInReg : nullptr;
}
const S_QuorvanePCFpgaFastDigIn* FastDigIn() {
  const CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  return p != nullptr ? p->m_pFastDigInReg : nullptr;
}

uint8_t DigInByte(int iByte) {
  const S_QuorvanePCFpgaDigIn* p = DigIn();
  return p != nullptr ? regRead8(reinterpret_cast<const volatile uint8_t*>(&p->lValue) + iByte) : 0;
}

bool InGrpExists() { return g_pQuorvaneInGrp != nullptr; }

}  // namespace

OBJVERW_TYPE_NEU(CL_QuorvaneInGrp, CL_QuorvaneInGrp::kTypLogAdr, &CL_QuorvaneInGrp::Neu);
GLOBAL_SEAM_LINK(CL_QuorvanePCErrorContrNeighbours, m_pfnDigInGrpExists, &InGrpExists);

CL_QuorvaneInGrp::CL_QuorvaneInGrp() : CL_IOGInGrp(kLogAdr, kParAnzahl, nullptr) {
  g_pQuorvaneInGrp = this;
  SchreibName(kTypLogAdr, "D_ING1");
}

CL_QuorvaneInGrp::~CL_QuorvaneInGrp() {
  for (CL_Kel7Par* p : m_apPar) delete p;
  if (g_pQuorvaneInGrp == this) g_pQuorvaneInGrp = nullptr;
}

CL_Kel7ParZugriffe* CL_QuorvaneInGrp::Neu(const S_OBJVERW_CONFIGABLE_OBJECT&) {
  if (DigIn() == nullptr || FastDigIn() == nullptr) {
    printf("CL_QuorvaneInGrp: the board has no digital-input blocks: D_ING1 not created\n");
    fflush(stdout);
    return nullptr;
  }
  return new (std::nothrow) CL_QuorvaneInGrp();
}

int32_t CL_QuorvaneInGrp::InitAfterNewObject() {
  if (m_apPar[0] != nullptr) return 0;
  auto Byte = [this](int32_t lLogAdr, const char* pcName, int32_t (CL_QuorvaneInGrp::*pfn)(void*)) {
    return new (std::nothrow)
        CL_Kel7Uint8Par(0, 255, 0, lLogAdr, "AF", pcName, this, Kel7Methode(pfn), nullptr, this, nullptr);
  };
  m_apPar[0] = Byte(kParBit0_7, "Bit0_7", &CL_QuorvaneInGrp::LeseParInput07);
  m_apPar[1] = Byte(kParBit8_15, "Bit8_15", &CL_QuorvaneInGrp::LeseParInput815);
  m_apPar[2] = Byte(kParBit16_23, "Bit16_23", &CL_QuorvaneInGrp::LeseParInput1623);
  m_apPar[3] = new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, kParBit0_23, "AF", "Bit0_23", this,
                                                   Kel7Methode(&CL_QuorvaneInGrp::LeseParInput023), nullptr, this,
                                                   nullptr);
  return 0;
}

int32_t CL_QuorvaneInGrp::LeseParInput07(void* pBuffer) {
  *static_cast<uint8_t*>(pBuffer) = DigInByte(0);
  return 0;
}

int32_t CL_QuorvaneInGrp::LeseParInput815(void* pBuffer) {
  *static_cast<uint8_t*>(pBuffer) = DigInByte(1);
  return 0;
}

int32_t CL_QuorvaneInGrp::LeseParInput1623(void* pBuffer) {
  const S_QuorvanePCFpgaFastDigIn* pFast = FastDigIn();
  const uint8_t ucFast = pFast != nullptr ? regRead8(&pFast->lValue) : 0;
  *static_cast<uint8_t*>(pBuffer) = static_cast<uint8_t>(DigInByte(2) | ucFast);
  return 0;
}

int32_t CL_QuorvaneInGrp::LeseParInput023(void* pBuffer) {
  const S_QuorvanePCFpgaDigIn* pIn = DigIn();
  const S_QuorvanePCFpgaFastDigIn* pFast = FastDigIn();
  const uint32_t ul = (pFast != nullptr ? regRead32(&pFast->lValue) << 16 : 0) | (pIn != nullptr ? regRead32(&pIn->lValue) : 0);
  std::memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

void CL_QuorvaneInGrp::Show() {
  printf("CL_QuorvaneInGrp::Show\n==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
  fflush(stdout);
}

int ShowQuorvaneInGrp(void) {
  return GlobalShellShow(g_pQuorvaneInGrp, "g_pQuorvaneInGrp");
}
