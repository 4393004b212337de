/*
 * Ties a driver instance to the phase event of the Sercos III master and turns each posted event
 * into one call on that instance's device object. Registration comes first: until it succeeds, no
 * phase step arrives through the callback. After that, an event is sorted by provider, event id
 * and parameter id, and the object is taken from the driver block. Device and slave work directly
 * on the poster's record, so what they write there is visible to the poster.
 */
#include "SercosDevice.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosRow.h"

#include <cstdio>

#include "CmpLog.h"
#include "GlobalDebug.h"

namespace {

// Unchecked cast: the parameter id is the only evidence of the record's type, so each case label
// must be paired with its own record struct.
template <class R>
R* Record(const EventParam* p) {
  return static_cast<R*>(p->pParamData.get());
}

void Judge(int iDebugModule, int iDebugSubmodule, int lLine, const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(iDebugModule, iDebugSubmodule, 8, static_cast<int>(0x80000000u), lLine, "%s", pcText);
}

}  // namespace

RTS_RESULT CmpOrimSercosRowRegister(ICmpEventMgr* pICmpEventMgr, ICmpLog* pICmpLog, CMPID CmpId,
                                    const char* pcDriverName, IoDrvInfo* pInfo, int iId,
                                    ICmpEventCallback* pCallback) {
  // Preset to an error so that a missing event manager is logged and returned as a failure.
  RTS_RESULT r = ERR_NOTINITIALIZED;
  const char* pcStep = "no event manager";
  if (pICmpEventMgr != nullptr) {
    pcStep = "open";
    RTS_HANDLE h = pICmpEventMgr->IEventOpen(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, &r);
    // A successful result with an unusable handle counts as a failed open, otherwise the callback
    // would be registered on that handle.
    if (r == ERR_OK && (h == nullptr || h == RTS_INVALID_HANDLE)) r = ERR_FAILED;
    if (r == ERR_OK) {
      pcStep = "registration";
      r = pICmpEventMgr->IEventRegisterCallback(h, pCallback);
      if (r == ERR_OK) return ERR_OK;
    }
  }
  const unsigned uModuleType = pInfo != nullptr ? pInfo->wModuleType : 0u;
  char ac[160];
  // The step text shows how far it got: type 0x10, id 2 and a refused callback give "{0x10, 2, 0}"
  // and "registration". Longer text is cut to the buffer.
  snprintf(ac, sizeof ac, "%s %d: logical address {0x%x, %d, 0} gets no Sercos III phase steps (%s: result %d)",
           pcDriverName, iId, uModuleType, iId, pcStep, static_cast<int>(r));
  if (pICmpLog != nullptr) pICmpLog->ILogAdd(nullptr, CmpId, LOG_ERROR, r, 0, "%s", ac);
  return r;
}

bool CmpOrimSercosPhaseStep(CL_Kel7ObjMitPar* pObj, const EventParam* p) {
  // Yields null for a null object as well as for one of another class.
  auto* pDevice = dynamic_cast<CL_SercosDevice*>(pObj);
  if (pDevice == nullptr || p == nullptr) return false;
  // Handled ahead of the slave lookup, so a device without a slave part still gets these three
  // steps.
  switch (p->usParamKind) {
    case EVTPARAMID_CmpOrimSercos3_ConnectSlaves:
      pDevice->ConnectSercosSlave(Record<EVTPARAM_CmpOrimSercos3_ConnectSlaves>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_DisconnectSlaves:
      pDevice->DisconnectSercosSlave(Record<EVTPARAM_CmpOrimSercos3_DisconnectSlaves>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp:
      pDevice->PreparePhaseRunUp(Record<EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp>(p));
      return true;
    default: break;
  }
  // The slave part's steps: it counts itself and its failing steps in
  // the record.
  CL_SercosSlave* pSlave = pDevice->GetSercosSlaveRef();
  if (pSlave == nullptr) return false;
  switch (p->usParamKind) {
    case EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0:
      pSlave->TasksBeforePhase0(Record<EVTPARAM_CmpOrimSercos3_TasksBeforePhase0>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase0:
      pSlave->TasksPhase0(Record<EVTPARAM_CmpOrimSercos3_TasksPhase0>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase1:
      pSlave->TasksPhase1(Record<EVTPARAM_CmpOrimSercos3_TasksPhase1>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase2:
      pSlave->TasksPhase2(Record<EVTPARAM_CmpOrimSercos3_TasksPhase2>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase3:
      pSlave->TasksPhase3(Record<EVTPARAM_CmpOrimSercos3_TasksPhase3>(p));
      return true;
    case EVTPARAMID_CmpOrimSercos3_TasksPhase4:
      pSlave->TasksPhase4(Record<EVTPARAM_CmpOrimSercos3_TasksPhase4>(p));
      return true;
    default: return false;
  }
}

void CmpOrimSercosRowEvent(const EventParam* p, IoDrvInfo* pInfo, const S_CmpOrimSercosCounters& rCounters,
                           int iDebugModule, int iDebugSubmodule) {
  if (p == nullptr) return;
  if (p->ulProvider == CL_CmpOrimBase::kProviderRtp) {
    CmpOrimSercosRowCount(p->ulEvent, rCounters);
    return;
  }
  if (p->ulProvider != CLASSID_CCmpOrimSercos3) return;
  if (p->ulEvent != EVT_CmpOrimSercos3_Phase) {
    Judge(iDebugModule, iDebugSubmodule, __LINE__, "EventId nicht unterst\xFCtzt\n");
    return;
  }
  // The bounds rely on contiguous ids: with 1 to 9, both 0 and 10 are logged and dropped. A new id
  // at either end needs this check and a case in the step function.
  if (p->usParamKind < EVTPARAMID_CmpOrimSercos3_ConnectSlaves ||
      p->usParamKind > EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp) {
    Judge(iDebugModule, iDebugSubmodule, __LINE__, "ParamId nicht unterst\xFCtzt\n");
    return;
  }
  // Without block or object the step is dropped.
  if (pInfo == nullptr || pInfo == reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE)) return;
  CmpOrimSercosPhaseStep(reinterpret_cast<CL_Kel7ObjMitPar*>(static_cast<uintptr_t>(pInfo->hSpecific)), p);
}
