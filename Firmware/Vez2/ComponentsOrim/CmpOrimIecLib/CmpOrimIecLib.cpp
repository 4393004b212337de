/*
 * Backs the IEC library tables at run time: it registers their rows with the runtime, checks that
 * a program's buffer is its own memory, packs logical addresses and finds device objects behind
 * I/O connectors. The managers are fetched through CL_Vez2 on each call, so no state is kept here.
 * A missing manager is an ordinary case with its own result: the memory check then answers true,
 * the connector search null.
 */
#include "CmpOrimIecLib.h"

#include "CmpApp.h"
#include "CmpIoMgr.h"
#include "GlobalDebug.h"
#include "Kel7Identifizierbar.h"
#include "Kel7ObjMitPar.h"
#include "Vez2.h"
#include "taskLib.h"

bool CmpOrimIecCallerOwns(const void* p, size_t ulSize) {
  ICmpApp* pApps = CL_Vez2::GetICmpAppRef();
  // Starts as a failure, so a lookup that leaves it unwritten counts as no current application.
  RTS_RESULT r = ERR_FAILED;
  const APPLICATION* pApp = pApps != nullptr ? pApps->IAppGetCurrent(&r) : nullptr;
  if (pApp == nullptr || r != ERR_OK || ulSize == 0) return true;
  if (pApps->IAppCheckRange(pApp, p, ulSize) == ERR_OK) return true;
  // The task's own stack: a program's locals.
  const WIND_TCB* pTcb = taskTcb(0);
  const auto ul = reinterpret_cast<uintptr_t>(p);
  if (pTcb == nullptr || pTcb->pStackLimit == nullptr) return false;
  const auto ulLow = reinterpret_cast<uintptr_t>(pTcb->pStackLimit);
  const auto ulHigh = reinterpret_cast<uintptr_t>(pTcb->pStackBase);
  // Subtracting from the upper bound avoids the overflow that ul + ulSize could have. With a stack
  // from 0x1000 to 0x2000 and p at 0x1FF0, 16 bytes pass and 17 do not.
  return ul >= ulLow && ul < ulHigh && ulSize <= ulHigh - ul;
}

// Rows registered before a refusal stay registered; nothing is withdrawn here. A row skipped for
// its unlinked callee does not count as a failure.
RTS_RESULT CmpOrimIecExportRows(CmpOrimIecRows rows, PF_REGISTER_API pfRegisterAPI) {
  if (pfRegisterAPI == nullptr) return 1;
  for (const S_CmpOrimIecRow& row : rows) {
    if (row.pfnCalleeLinked != nullptr && !row.pfnCalleeLinked()) continue;
    if (pfRegisterAPI(row.pcName, row.pfFunction, 1, 0) != ERR_OK) return 1;
  }
  return ERR_OK;
}

int32_t CmpOrimIecPackLogAdr(const S_LogicalAddress& stLogAdr) {
  return CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr);
}

namespace {

constexpr int kSubmodule = 1;
constexpr int kMask = static_cast<int>(0x80000000u);

// Addresses in the debug log as 32-bit words, as the firmware's are.
unsigned Word(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// The arguments are evaluated only while the debug switch is on, so they must have no side effects
// the search relies on.
#define IEC_DEBUG(level, ...)                                                                   \
  do {                                                                                          \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                         \
      CL_GlobalDebug::InsertM(kCmpOrimIecDebugModule, kSubmodule, (level), kMask, __LINE__, __VA_ARGS__); \
  } while (0)

void* CmpOrimIecConnectorSearch(const char* pcSignature, RTS_UI16 usType, const S_LogicalAddress& stLogAdr,
                                            void* (*pfnCast)(CL_Kel7ObjMitPar*)) {
  IEC_DEBUG(5, "ENTRY %s\n", pcSignature);
  ICmpIoMgr* pIoMgr = CL_Vez2::GetICmpIoMgrRef();
  if (pIoMgr == nullptr) return nullptr;
  // The manager walks only the configured count of the list.
  int n = CL_Vez2::GetConnectorCount();
  // n is handed on by address to each later step as well, so the loop must not reset it.
  IoConfigConnector* pConnector = pIoMgr->IIoMgrConfigGetFirstConnector(CL_Vez2::GetConnentorList(), &n, usType);
  IEC_DEBUG(8, "ulConnectorType 0x%x \n", static_cast<unsigned>(usType));
  IEC_DEBUG(8, "pConnector      0x%x \n", Word(pConnector));
  while (pConnector != nullptr) {
    // No driver: the handle is 0 or has all its bits set.
    auto* pIBase = pConnector->hIoDrv != 0 && pConnector->hIoDrv != 0xFFFFFFFFu
                       ? reinterpret_cast<IBase*>(static_cast<uintptr_t>(pConnector->hIoDrv))
                       : nullptr;
    IEC_DEBUG(8, "pIBase 0x%x \n", Word(pIBase));
    CL_Kel7ObjMitPar* pKel7ObjMitPar = nullptr;
    auto* pICmpIoDrv =
        pIBase != nullptr ? static_cast<ICmpIoDrv*>(pIBase->QueryInterface(pIBase, ITFID_ICmpIoDrv, nullptr)) : nullptr;
    IEC_DEBUG(8, "pICmpIoDrv 0x%x \n", Word(pICmpIoDrv));
    if (pICmpIoDrv != nullptr) {
      IoDrvInfo* pInfo = nullptr;
      if (pICmpIoDrv->IIoDrvGetInfo(&pInfo) != ERR_OK || pInfo == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE))
        pInfo = nullptr;
      IEC_DEBUG(8, "pInfo 0x%x \n", Word(pInfo));
      if (pInfo != nullptr) pKel7ObjMitPar = reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific));
      IEC_DEBUG(8, "pKel7ObjMitPar 0x%x \n", Word(pKel7ObjMitPar));
      // Gives back the reference that QueryInterface took; without it each search would leave one
      // more on every driver visited.
      pICmpIoDrv->Release(pICmpIoDrv);
    }
    if (pKel7ObjMitPar != nullptr && pKel7ObjMitPar->m_pstLogicalAddress != nullptr &&
        pKel7ObjMitPar->IsEqualToObjectLogicalAddress(stLogAdr)) {
      IEC_DEBUG(8, "next pKel7ObjMitPar->GibLogAdr() 0x%x \n", static_cast<unsigned>(pKel7ObjMitPar->GibLogAdr()));
      // An object at the right address that pfnCast refuses does not end the search; a later
      // connector may still match.
      if (void* pObj = pfnCast(pKel7ObjMitPar); pObj != nullptr) return pObj;
    }
    pConnector = pIoMgr->IIoMgrConfigGetNextConnector(pConnector, &n, usType);
    IEC_DEBUG(8, "pConnector      0x%x \n", Word(pConnector));
  }
  IEC_DEBUG(5, "EXIT  %s\n", pcSignature);
  return nullptr;
}
