#include "SercosMDT.h"

#include "SercosHALStandIn.h"

int CL_SercosMDT::Init(CL_SercosHALStandIn* pHAL, CL_ErrorController* pErrorContr) {
  if (pHAL == nullptr) return kErrNoChip;
  m_Block = pHAL->GetMDTBlock();
  m_Block.m_pErrorContr = pErrorContr;
  m_uwSize = static_cast<uint16_t>(m_Block.m_ulLength);
  return 0;
}
