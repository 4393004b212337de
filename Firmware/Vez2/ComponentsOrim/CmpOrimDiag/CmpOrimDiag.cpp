#include "CmpOrimDiag.h"

#include <atomic>

#include "Diag.h"
#include "DiagNeighbours.h"
#include "GlobalSeams.h"
#include "QuorvaneHwType.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

using Cmp = CL_CmpOrimDevice<CmpOrimDiagRow>;

constexpr int kDebugModule = 118;
constexpr int kDebugSubmodule = 1;
constexpr int kDebugMask = 0x1000;
// How long an acknowledgement waits for the one before it, in seconds.
constexpr int kQuitWaitSeconds = 100;

RTS_HANDLE s_hEventDiagQuit = nullptr;
// The task that holds the DiagQuit semaphore, 0 while it is free. The
// semaphore has no owner of its own; a callback that acknowledges again
// would otherwise wait on its own task.
std::atomic<TASK_ID> s_tidQuitHolder{0};

unsigned Low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

template <class... A>
void Debug(int lLevel, int lLine, const char* pcFormat, A... args) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugModule, kDebugSubmodule, lLevel, kDebugMask, lLine, pcFormat, args...);
}

int TicksPerSecond() {
  const int l = QuorvaneSysClkRate(0);
  return l > 0 ? l : sysClkRateGet();
}

void CreateEvent() {
  RTS_RESULT r = 99;
  s_hEventDiagQuit = Cmp::pICmpEventMgr->IEventCreate(EVT_CmpOrimDiag_DiagQuit, CLASSID_CCmpOrimDiag, &r);
  Debug(8, __LINE__, "Result %d \n", static_cast<int>(r));
  Debug(8, __LINE__, "s_hEventDiagQuit %x \n", Low32(s_hEventDiagQuit));
}

// The diagnosis manager's acknowledgement step; the record carries no
// data, so one static record serves every acknowledgement.
int DiagQuitFromDiag(S_LogicalAddress) {
  static EVTPARAM_CmpOrimDiag_DiagQuit s_stParam;
  return ICmpOrimDiag::ICallDiagQuitCallback(&s_stParam);
}

}  // namespace

RTS_RESULT ICmpOrimDiag::IRegisterDiagQuitCallback(ICmpEventCallback* pICallback, void* pUserParameter) {
  Debug(5, __LINE__, "ENTRY %s\n", __PRETTY_FUNCTION__);
  Debug(8, __LINE__, "pUserParameter 0x%x\n", Low32(pUserParameter));
  Debug(8, __LINE__, "pICallback 0x%x\n", Low32(pICallback));
  if (Cmp::pICmpEventMgr == nullptr) return ERR_OK;
  return Cmp::pICmpEventMgr->IEventRegisterCallback2(s_hEventDiagQuit, pICallback, pUserParameter);
}

RTS_RESULT ICmpOrimDiag::IUnRegisterDiagQuitCallback(ICmpEventCallback* pICallback) {
  Debug(5, __LINE__, "ENTRY %s\n", __PRETTY_FUNCTION__);
  Debug(8, __LINE__, "pICallback 0x%x\n", Low32(pICallback));
  if (Cmp::pICmpEventMgr == nullptr) return ERR_OK;
  return Cmp::pICmpEventMgr->IEventUnregisterCallback(s_hEventDiagQuit, pICallback);
}

RTS_RESULT ICmpOrimDiag::ICallDiagQuitCallback(EVTPARAM_CmpOrimDiag_DiagQuit* pParam) {
  Debug(5, __LINE__, "ENTRY %s\n", __PRETTY_FUNCTION__);
  // A callback acknowledging again: its own task holds the turn. Nothing
  // is posted, so no callback ever runs twice at a time.
  const TASK_ID tidSelf = taskIdSelf();
  if (s_tidQuitHolder.load() == tidSelf) return -1;
  SEM_ID sem = g_pDiag != nullptr ? g_pDiag->GetQuitSemaphore() : nullptr;
  // A post that never came must not read as delivered.
  if (sem == nullptr || semTake(sem, kQuitWaitSeconds * TicksPerSecond()) != OK) return -1;
  s_tidQuitHolder.store(tidSelf);
  RTS_RESULT r = ERR_OK;
  if (Cmp::pICmpEventMgr != nullptr) {
    EventParam ep{};
    ep.ulEvent = EVT_CmpOrimDiag_DiagQuit;
    ep.ulProvider = CLASSID_CCmpOrimDiag;
    ep.usParamKind = EVTPARAMID_CmpOrimDiag_DiagQuit;
    ep.usParamVersion = EVTVERSION_CmpOrimDiag_DiagQuit;
    // A record the event's 32-bit field cannot hold is refused, not cut.
    if (ep.pParamData.set(pParam)) {
      Debug(8, __LINE__, "CmpIdProvider: %i\n", static_cast<int>(ep.ulProvider));
      Debug(8, __LINE__, "EventId: %i\n", static_cast<int>(ep.ulEvent));
      r = Cmp::pICmpEventMgr->IEventPost(s_hEventDiagQuit, &ep);
    } else {
      r = ERR_PARAMETER;
    }
  }
  s_tidQuitHolder.store(0);
  semGive(sem);
  return r;
}

RTS_RESULT CmpOrimDiagRow::AfterHook(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT_SYSTEM: {
      GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagQuitCallback, &DiagQuitFromDiag);
      break;
    }
    case CH_INIT2:
      if (Cmp::pICmpEventMgr != nullptr) CreateEvent();
      break;
    case CH_EXIT_SYSTEM: {
      GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnDiagQuitCallback, nullptr);
      break;
    }
    default:
      break;
  }
  return ERR_OK;
}

void CmpOrimDiagRow::ResetStatics() { s_hEventDiagQuit = nullptr; }

CMP_ORIM_DEVICE_ENTRY(CmpOrimDiag)
