#include "QuorvaneIn.h"

#include <cstdio>
#include <new>

#include "QuorvaneInOutRegPar.h"
#include "QuorvanePCFpga.h"

CL_QuorvaneIn::CL_QuorvaneIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr) : CL_IOGIn(lLogAdr, kParAnzahl, pContr) {
  SchreibName(kTypLogAdr, "D_IN1");
}

CL_QuorvaneIn::~CL_QuorvaneIn() {
  delete m_pValue;
  delete m_pFilter;
}

int32_t CL_QuorvaneIn::Index() const { return static_cast<int32_t>((static_cast<uint32_t>(GibLogAdr()) >> 16) & 0xFF) - 1; }

int32_t CL_QuorvaneIn::InitAfterNewObject() {
  // The container makes inputs only on a board with the block.
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  if (pFpga == nullptr || pFpga->m_pDigInReg == nullptr || m_pValue != nullptr) return 0;
  const int32_t k = Index();
  auto* puwValue = reinterpret_cast<uint16_t*>(&pFpga->m_pDigInReg->lValue) + k / 16;
  auto* puwFilter = reinterpret_cast<uint16_t*>(&pFpga->m_pDigInReg->lFilter) + k / 16;
  // The value's register is the lines themselves: its default is not
  // written into it.
  m_pValue = new (std::nothrow) CL_QuorvaneRegBit16Par(k % 16, CL_QuorvaneRegBit16Par::kNoDefault, kParValue, "AD", "Value", this, puwValue);
  m_pFilter = new (std::nothrow) CL_QuorvaneRegBit16Par(k % 16, 1, kParFilter, "ED", "Filter", this, puwFilter);
  return 0;
}

void CL_QuorvaneIn::Show() {
  printf("CL_QuorvaneIn::Show\n==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
  fflush(stdout);
}
