/*
 * Walks the I/O configuration's connector list anew on each query and keeps no list of outputs of
 * its own, so an index is valid just while the list and its objects stay unchanged. The terminal
 * queries and the shell dump step through the outputs with At until it returns null. Master
 * assignment instead resolves its one target by logical address.
 */
#include "IncOutContr.h"

#include <cstdio>

#include "CmpIoMgr.h"
#include "IncOut.h"
#include "TolbusVQ5Enc1Itf.h"
#include "Vez2.h"
#include "Vez2Connector.h"

int32_t CL_IncOutContr::SetMasterEncoder(S_LogicalAddress stTarget, S_LogicalAddress stMaster) {
  if (stTarget.ulModuleType != CL_IncOut::kModuleType) return -1;
  auto* pOut = dynamic_cast<CL_IncOut*>(CL_Vez2Connector::GetInstanzFromLogAddr(stTarget, false));
  if (pOut == nullptr) return -1;
  return pOut->SetMasterEncoderIncOut(stMaster);
}

CL_IncOut* CL_IncOutContr::At(int32_t lIndex) {
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  const int n = CL_Vez2::GetConnectorCount();
  if (pList == nullptr || lIndex < 0) return nullptr;
  int32_t lFound = 0;
  for (int i = 0; i < n; i++) {
    if (pList[i].wType != CL_IncOut::kModuleType) continue;
    auto* pOut = dynamic_cast<CL_IncOut*>(CL_Vez2Connector::GetInstanzFromConnector(&pList[i]));
    // A connector without an object takes no index. With two INC_OUT connectors and an object on
    // the second alone, At(0) returns that one and At(1) null.
    if (pOut == nullptr) continue;
    if (lFound++ == lIndex) return pOut;
  }
  return nullptr;
}

bool CL_IncOutContr::IsIncOutOnVq5Activ(CL_TolbusVQ5Enc1Itf* pTerminal) {
  if (pTerminal == nullptr) return false;
  for (int32_t i = 0; CL_IncOut* pOut = At(i); i++)
    if (pOut->m_pTolbusVQ5Enc1 == pTerminal) return true;
  return false;
}

bool CL_IncOutContr::IsIncOutOnVq5ActivBusAddr(int32_t lBusAddr) {
  for (int32_t i = 0; CL_IncOut* pOut = At(i); i++)
    if (pOut->m_pTolbusVQ5Enc1 != nullptr && pOut->m_pTolbusVQ5Enc1->GetBusAddr() == lBusAddr) return true;
  return false;
}

int32_t CL_IncOutContr::Show() {
  CL_IncOut* pOut = At(0);
  if (pOut == nullptr) {
    printf("No INC_OUT!\n");
    return -1;
  }
  pOut->Show();
  return 0;
}

int IncOutShow(void) { return CL_IncOutContr::Show(); }
