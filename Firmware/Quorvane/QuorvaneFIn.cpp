/*
 * Presents one fast input as five parameters over FPGA registers that all inputs share. The
 * instance byte of the logical address selects the input's bit, so InitAfterNewObject depends on
 * the address already being final. That call creates the parameters, and the destructor deletes
 * them.
 */
#include "QuorvaneFIn.h"

#include <cstdio>
#include <new>

#include "Kel7NumPar.h"
#include "QuorvaneFInPar.h"
#include "QuorvaneInOutRegPar.h"
#include "QuorvanePCFpga.h"
#include "QuorvanePCIntContr.h"

CL_QuorvaneFIn::CL_QuorvaneFIn(int32_t lLogAdr, CL_ObjVerwIdContr* pContr) : CL_IOGIn(lLogAdr, kParAnzahl, pContr) {
  SchreibName(kTypLogAdr, "D_FIN1");
}

CL_QuorvaneFIn::~CL_QuorvaneFIn() {
  delete m_pValue;
  delete m_pCounter;
  delete m_pEnable;
  delete m_pEdge;
  delete m_pFastFilter;
}

// Bits 16 to 23 of the address hold the instance, counted from 1: 0x45030000 gives 3 - 1 = 2. An
// instance byte of 0 would give -1.
int32_t CL_QuorvaneFIn::Index() const {
  return static_cast<int32_t>((static_cast<uint32_t>(GibLogAdr()) >> 16) & 0xFF) - 1;
}

int32_t CL_QuorvaneFIn::InitAfterNewObject() {
  // The container makes inputs only on a board with both blocks.
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  // A set m_pValue means the parameters exist already; a repeated call returns here instead of
  // replacing and leaking them.
  if (pFpga == nullptr || pFpga->m_pFastDigInReg == nullptr || pFpga->m_pInterruptReg == nullptr ||
      m_pValue != nullptr)
    return 0;
  const int32_t k = Index();
  // Input 3 has k = 2 and therefore bit 6, mask 0x40, in the value, edge and filter words.
  const int32_t lBit = k + kFirstBit;
  auto* puwValue = reinterpret_cast<uint16_t*>(&pFpga->m_pFastDigInReg->lValue);
  auto* puwEdge = reinterpret_cast<uint16_t*>(&pFpga->m_pFastDigInReg->lEdgeConfig);
  auto* puwFilter = reinterpret_cast<uint16_t*>(&pFpga->m_pFastDigInReg->lFilter);
  auto* puwEnable = reinterpret_cast<uint16_t*>(&pFpga->m_pInterruptReg->lEnable);
  volatile uint32_t* pulCounter =
      g_pQuorvanePCIntContr != nullptr ? g_pQuorvanePCIntContr->GetFastDigInIntCounterRef(k) : nullptr;
  // The value's register is the lines themselves: its default is not
  // written into it.
  m_pValue = new (std::nothrow)
      CL_QuorvaneRegBit16Par(lBit, CL_QuorvaneRegBit16Par::kNoDefault, kParValue, "AD", "Value", this, puwValue);
  // The parameter works on the interrupt controller's own counter, so it needs no copying. Without
  // that controller it points at m_ulNoCounter, which lives as long as this object.
  m_pCounter = new (std::nothrow)
      CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, kParCounter, "EF", "Counter", this,
                       pulCounter != nullptr ? const_cast<uint32_t*>(pulCounter) : &m_ulNoCounter, nullptr, nullptr,
                       nullptr, nullptr);
  // The enable word numbers its bits differently from the other three: input 3 is source 0x100 <<
  // 2 = 0x400, bit 10, not bit 6.
  m_pEnable = new (std::nothrow) CL_QuorvaneFInPar(CL_QuorvanePCIntContrEnable::kFastDigIn0BitNumber + k, puwEnable,
                                                   false, kParEnable, "EF", "Enable", this);
  m_pEdge = new (std::nothrow) CL_QuorvaneFInPar(lBit, puwEdge, true, kParEdge, "EF", "Edge", this);
  m_pFastFilter = new (std::nothrow) CL_QuorvaneRegBit16Par(lBit, 1, kParFastFilter, "ED", "FastFilter", this, puwFilter);
  return 0;
}

void CL_QuorvaneFIn::Show() {
  printf("CL_QuorvaneFIn::Show\n==================================\n");
  ShowParTab(0, 0);
  ShowProperties(0);
  fflush(stdout);
}
