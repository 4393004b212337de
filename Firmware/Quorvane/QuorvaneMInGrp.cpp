#include "QuorvaneMInGrp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalShellShow.h"
#include "Kel7NumPar.h"
#include "ObjVerwTyp.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"

CL_QuorvaneMInGrp* g_pQuorvaneMInGrp = nullptr;

namespace {

uint16_t Lines() {
  const CL_QuorvanePCFpga* p = g_pQuorvanePCFpga;
  return p != nullptr && p->m_pDigMessInReg != nullptr ? regRead16(&p->m_pDigMessInReg->lValue) : 0;
}

}  // namespace

OBJVERW_TYPE_NEU(CL_QuorvaneMInGrp, CL_QuorvaneMInGrp::kTypLogAdr, &CL_QuorvaneMInGrp::Neu);

CL_QuorvaneMInGrp::CL_QuorvaneMInGrp(int32_t lTypLogAdr, const char* pcName)
    : CL_IOGInGrp(kLogAdrBuild, kParAnzahl, nullptr), m_lTypLogAdr(lTypLogAdr) {
  g_pQuorvaneMInGrp = this;
  SchreibName(lTypLogAdr, pcName);
  m_apPar[0] = new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, kParBit0_7, "AF", "Bit0_7", this,
                                                  Kel7Methode(&CL_QuorvaneMInGrp::LeseParBit0_7), nullptr, this, nullptr);
  m_apPar[1] = new (std::nothrow) CL_Kel7Uint8Par(0, 255, 0, kParBit8_15, "AF", "Bit8_15", this,
                                                  Kel7Methode(&CL_QuorvaneMInGrp::LeseParBit8_15), nullptr, this,
                                                  nullptr);
  m_apPar[2] = new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, kParBit0_15, "AF", "Bit0_15", this,
                                                   Kel7Methode(&CL_QuorvaneMInGrp::LeseParBit0_15), nullptr, this,
                                                   nullptr);
  // Registered in the generic group's table; the group itself is "M_ING".
  m_lLogAdr = static_cast<int32_t>((static_cast<uint32_t>(lTypLogAdr) & 0xFF000000u) |
                                   (static_cast<uint32_t>(kLogAdrBuild) & 0x00FFFFFFu));
}

CL_QuorvaneMInGrp::~CL_QuorvaneMInGrp() {
  for (CL_Kel7Par* p : m_apPar) delete p;
  if (g_pQuorvaneMInGrp == this) g_pQuorvaneMInGrp = nullptr;
}

CL_Kel7ParZugriffe* CL_QuorvaneMInGrp::Neu(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pDigMessInReg == nullptr) {
    printf("CL_QuorvaneMInGrp: the board has no touch-probe unit: M_ING not created\n");
    fflush(stdout);
    return nullptr;
  }
  return new (std::nothrow) CL_QuorvaneMInGrp(static_cast<int32_t>(stRow.ulTypeCode), "M_ING");
}

int32_t CL_QuorvaneMInGrp::Lese(int i, const void* pValue, size_t size, void* pBuffer) {
  std::memcpy(pBuffer, pValue, size);
  // The parameter keeps the value last read, which its dump shows.
  if (m_apPar[i] != nullptr && m_apPar[i]->GibParAdr() != nullptr) std::memcpy(m_apPar[i]->GibParAdr(), pValue, size);
  return 0;
}

int32_t CL_QuorvaneMInGrp::LeseParBit0_7(void* pBuffer) {
  const auto uc = static_cast<uint8_t>(Lines());
  return Lese(0, &uc, sizeof uc, pBuffer);
}

int32_t CL_QuorvaneMInGrp::LeseParBit8_15(void* pBuffer) {
  const auto uc = static_cast<uint8_t>(Lines() >> 8);
  return Lese(1, &uc, sizeof uc, pBuffer);
}

int32_t CL_QuorvaneMInGrp::LeseParBit0_15(void* pBuffer) {
  const uint16_t uw = Lines();
  return Lese(2, &uw, sizeof uw, pBuffer);
}

void CL_QuorvaneMInGrp::Show() {
  // The lines as of now in the parameters' dumps.
  uint8_t auc[2];
  LeseParBit0_7(auc);
  LeseParBit0_15(auc);
  LeseParBit8_15(auc);
  printf("CL_QuorvaneMInGrp::Show\n==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
  fflush(stdout);
}

int ShowQuorvaneMInGrp(void) {
  return GlobalShellShow(g_pQuorvaneMInGrp, "g_pQuorvaneMInGrp");
}
