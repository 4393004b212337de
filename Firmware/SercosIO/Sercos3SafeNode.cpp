#include "Sercos3SafeNode.h"

void CL_Sercos3SafeNode::SetSafeNodeParameter(uint32_t ulSafeLogicID, uint32_t ulSafeModuleID, uint32_t ulPDIN,
                                              uint32_t ulPDOUT) {
  m_ulSafeLogicID = ulSafeLogicID;
  m_ulSafeModuleID = ulSafeModuleID;
  m_ulPDIN = ulPDIN;
  m_ulPDOUT = ulPDOUT;
}

void CL_Sercos3SafeNode::SetSercosAddress(uint16_t uwSercosAddress) {
  m_uwSercosAddress = uwSercosAddress;
  m_bConfigured = false;
}

void CL_Sercos3SafeNode::SetSercosSlaveIndex(int32_t lSlaveIndex) {
  m_lSlaveIndex = lSlaveIndex;
  m_bConfigured = false;
}

void CL_Sercos3SafeNode::RemoveSafeNodeParameter() { *this = CL_Sercos3SafeNode(); }
