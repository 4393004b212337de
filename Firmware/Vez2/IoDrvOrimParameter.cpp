// Parameters by logical address: stand-ins until the parameter
// interfaces of the main component are built. They answer "no parameter".
#include "IoDrvOrim.h"

void CL_IoDrvOrim::ResetReadParameterIndex() {
  m_lParameterIndex = 0;
  m_lParameterConnectorIndex = 0;
}
bool CL_IoDrvOrim::GetParameterWithStLogAdr(S_LogicalAddress*, void**, uint16_t*, uint16_t*) { return false; }
int CL_IoDrvOrim::GetParameterFromStLogAdr(S_LogicalAddress, void**, uint16_t*, uint16_t*) { return -1; }
