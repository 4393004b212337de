#include "Vez2Connector.h"

#include <cstring>

#include "Kel7ObjMitPar.h"
#include "Vez2.h"

namespace {

constexpr RTS_UI32 kNoDriver = 0xFFFFFFFFu;

}  // namespace

bool CL_Vez2Connector::HasDriver(const IoConfigConnector* pConnector) {
  return pConnector != nullptr && pConnector->hIoDrv != 0 && pConnector->hIoDrv != kNoDriver;
}

IBase* CL_Vez2Connector::DriverOf(const IoConfigConnector* pConnector) {
  if (!HasDriver(pConnector)) return nullptr;
  return reinterpret_cast<IBase*>(static_cast<uintptr_t>(pConnector->hIoDrv));
}

bool CL_Vez2Connector::IsHandle(const IoDrvInfo* pInfo) {
  return pInfo != nullptr && pInfo != reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
}

CL_Kel7ObjMitPar* CL_Vez2Connector::ObjectOf(const IoDrvInfo* pInfo) {
  if (!IsHandle(pInfo)) return nullptr;
  return reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
}

S_LogicalAddress CL_Vez2Connector::CreatExtLogicalAddress(uint32_t ulModuleType, uint32_t ulInstance,
                                                          uint32_t ulParameter) {
  return {ulModuleType, ulInstance, ulParameter};
}

CL_Kel7ObjMitPar* CL_Vez2Connector::GetInstanzFromConnector(IoConfigConnector* pConnector) {
  IBase* pDrv = DriverOf(pConnector);
  if (pDrv == nullptr) return nullptr;
  auto* pIoDrv = static_cast<ICmpIoDrv*>(pDrv->QueryInterface(pDrv, ITFID_ICmpIoDrv, nullptr));
  if (pIoDrv == nullptr) return nullptr;
  IoDrvInfo* pInfo = nullptr;
  pIoDrv->IIoDrvGetInfo(&pInfo);
  return ObjectOf(pInfo);
}

S_LogicalAddress CL_Vez2Connector::GetLogicalAddrFromConnector(IoConfigConnector* pConnector) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (pIoMgr == nullptr) return Invalid();
  IoConfigParameter* pPar = pIoMgr->IIoMgrConfigGetParameter(pConnector, kParIdLogAdr);
  void* pValue = ParameterValue(pPar);
  if (pValue == nullptr || pPar->wLen != 96 || CL_Vez2Connector::ParameterValueBytes(pPar) < sizeof(S_LogicalAddress))
    return Invalid();
  S_LogicalAddress st;
  memcpy(&st, pValue, sizeof st);
  return st;
}

IoConfigConnector* CL_Vez2Connector::GetConnectorFromLogAddr(S_LogicalAddress stLogAdr) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (pIoMgr != nullptr) {
    int n = CL_Vez2::GetConnectorCount();
    IoConfigConnector* p =
        pIoMgr->IIoMgrConfigGetConnector(CL_Vez2::GetConnentorList(), &n, static_cast<RTS_UI16>(stLogAdr.ulModuleType),
                                         static_cast<int>(stLogAdr.ulInstance));
    if (p != nullptr) return p;
  }
  S_LogicalAddress st = stLogAdr;
  CL_Kel7ObjMitPar* pObj = GetInstanzFromLogAddr(st, false);
  return pObj != nullptr ? pObj->m_pConnector : nullptr;
}

CL_Kel7ObjMitPar* CL_Vez2Connector::GetInstanzFromLogAddrBaseType(S_LogicalAddress stLogAdr) {
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  const int n = CL_Vez2::GetConnectorCount();
  if (pList == nullptr) return nullptr;
  for (int i = 0; i < n; i++) {
    CL_Kel7ObjMitPar* pObj = GetInstanzFromConnector(&pList[i]);
    if (pObj != nullptr && CL_Kel7Identifizierbar::CompareStLogicalAddress(pObj->m_stLogicalAddressBaseType, stLogAdr))
      return pObj;
  }
  return nullptr;
}

IoConfigConnector* CL_Vez2Connector::GetConnectorFromLogAddrBaseType(S_LogicalAddress stLogAdr) {
  CL_Kel7ObjMitPar* pObj = GetInstanzFromLogAddrBaseType(stLogAdr);
  return pObj != nullptr ? pObj->m_pConnector : nullptr;
}

namespace {

// The next object from the connector on (itself included) that takes part
// in the walk: its driver has an object with a logical-address reference.
CL_Kel7ObjMitPar* NextTakingPart(ICmpIoMgr* pIoMgr, IoConfigConnector*& rpConnector, int& rn, RTS_UI16 usType,
                                 bool bFirstIsCurrent) {
  IoConfigConnector* p = rpConnector;
  if (!bFirstIsCurrent && p != nullptr) p = pIoMgr->IIoMgrConfigGetNextConnector(p, &rn, usType);
  while (p != nullptr) {
    CL_Kel7ObjMitPar* pObj = CL_Vez2Connector::GetInstanzFromConnector(p);
    if (pObj != nullptr && pObj->m_pstLogicalAddress != nullptr) {
      rpConnector = p;
      return pObj;
    }
    p = pIoMgr->IIoMgrConfigGetNextConnector(p, &rn, usType);
  }
  rpConnector = nullptr;
  return nullptr;
}

}  // namespace

CL_Kel7ObjMitPar* CL_Vez2Connector::GetInstanzFromLogAddr(S_LogicalAddress& rstLogAdr, bool bNext) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  IoConfigConnector* pList = CL_Vez2::GetConnentorList();
  int n = CL_Vez2::GetConnectorCount();
  if (pIoMgr == nullptr || pList == nullptr || n <= 0) {
    if (bNext) rstLogAdr = Invalid();
    return nullptr;
  }
  const auto usType = static_cast<RTS_UI16>(rstLogAdr.ulModuleType & 0xFFFF);
  IoConfigConnector* p = pIoMgr->IIoMgrConfigGetFirstConnector(pList, &n, usType);
  CL_Kel7ObjMitPar* pMatch = nullptr;
  for (CL_Kel7ObjMitPar* pObj = NextTakingPart(pIoMgr, p, n, usType, true); pObj != nullptr;
       pObj = NextTakingPart(pIoMgr, p, n, usType, false)) {
    if (SameObject(pObj->GibStLogAdr(), rstLogAdr)) {
      pMatch = pObj;
      break;
    }
  }
  if (!bNext) return pMatch;
  if (pMatch == nullptr) {
    rstLogAdr = Invalid();
    return nullptr;
  }
  CL_Kel7ObjMitPar* pFollowing = NextTakingPart(pIoMgr, p, n, usType, false);
  rstLogAdr = pFollowing != nullptr ? pFollowing->GibStLogAdr() : Invalid();
  return pMatch;
}

CL_Kel7ObjMitPar* CL_Vez2Connector::GetInstanzFromLogAddr(IoConfigConnector*& rpConnector, int& rnCount,
                                                          S_LogicalAddress& rstLogAdr) {
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  const auto usType = static_cast<RTS_UI16>(rstLogAdr.ulModuleType & 0xFFFF);
  IoConfigConnector* p = nullptr;
  int n = rnCount;
  if (pIoMgr != nullptr && rpConnector != nullptr && rnCount > 0)
    p = pIoMgr->IIoMgrConfigGetFirstConnector(rpConnector, &n, usType);
  if (p == nullptr) {
    rstLogAdr = Invalid();
    return nullptr;
  }
  rpConnector = p;
  rnCount = n;
  for (CL_Kel7ObjMitPar* pObj = NextTakingPart(pIoMgr, p, n, usType, true); pObj != nullptr;
       pObj = NextTakingPart(pIoMgr, p, n, usType, false)) {
    if (!SameObject(pObj->GibStLogAdr(), rstLogAdr)) continue;
    IoConfigConnector* pAtMatch = p;
    const int nAtMatch = n;
    CL_Kel7ObjMitPar* pFollowing = NextTakingPart(pIoMgr, p, n, usType, false);
    rstLogAdr = pFollowing != nullptr ? pFollowing->GibStLogAdr() : Invalid();
    rpConnector = pAtMatch;
    rnCount = nAtMatch;
    return pObj;
  }
  rstLogAdr = Invalid();
  return nullptr;
}

char* CL_Vez2Connector::GetNameFromConnector(IoConfigConnector* pConnector) {
  if (pConnector == nullptr) return nullptr;
  auto* pList = static_cast<IoExtendedConfiguration*>(CL_Vez2::GetExtendedConfigList());
  const int n = CL_Vez2::GetExtendedConfigCount();
  if (pList == nullptr) return nullptr;
  for (int i = 0; i < n; i++)
    if (pList[i].pConnector.get() == pConnector) return pList[i].szName;
  return nullptr;
}

S_LogicalAddress CL_Vez2Connector::GetLogicalAddressFromName(const char* pcName) {
  auto* pList = static_cast<IoExtendedConfiguration*>(CL_Vez2::GetExtendedConfigList());
  const int n = CL_Vez2::GetExtendedConfigCount();
  if (pcName == nullptr || pList == nullptr) return Invalid();
  for (int i = 0; i < n; i++) {
    IoConfigConnector* pConnector = pList[i].pConnector.get();
    if (pConnector == nullptr) continue;
    CL_Kel7ObjMitPar* pObj = GetInstanzFromConnector(pConnector);
    if (pObj != nullptr && pObj->m_pstLogicalAddress != nullptr && pObj->CompareName(pcName))
      return pObj->GibStLogAdr();
  }
  return Invalid();
}

RTS_UI32 CL_Vez2Connector::ParameterValueBytes(const IoConfigParameter* pParameter) {
  if (pParameter == nullptr) return 0;
  RTS_UI32 ul = pParameter->wLen / 8u;
  if ((pParameter->dwFlags & PVF_VALUE) != 0 && ul > sizeof(pParameter->dwValue)) ul = sizeof(pParameter->dwValue);
  return ul;
}

void* CL_Vez2Connector::ParameterValue(IoConfigParameter* pParameter) {
  if (pParameter == nullptr) return nullptr;
  if ((pParameter->dwFlags & PVF_VALUE) != 0) return &pParameter->dwValue;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(pParameter->dwValue));
}
