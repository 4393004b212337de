// The system functions' caller: the application of the calling IEC task,
// its descriptors and its waits.
#include "SysBauCaller.h"

#include <atomic>

#include "CmpApp.h"
#include "CmpOrimIecLib.h"
#include "Vez2.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

APPLICATION* CallerApp() {
  ICmpApp* pApps = CL_Vez2::GetICmpAppRef();
  RTS_RESULT r = ERR_FAILED;
  APPLICATION* pApp = pApps != nullptr ? pApps->IAppGetCurrent(&r) : nullptr;
  return r == ERR_OK ? pApp : nullptr;
}

// An application's descriptors go with it.
void CloseAppDescriptors(EventParam* p) {
  const auto* pRec = p != nullptr ? static_cast<const Ptr32<APPLICATION>*>(p->pParamData.get()) : nullptr;
  if (pRec != nullptr && pRec->get() != nullptr) iosOwnerCloseAll(reinterpret_cast<IOS_OWNER>(pRec->get()));
}

// Watches the deletes and downloads from the first call of an
// application on: a boot without programs is left as it was.
void WatchApplications() {
  static std::atomic<bool> s_bWatching{false};
  ICmpEventMgr* pMgr = CL_Vez2::GetICmpEventMgrRef();
  bool bExpected = false;
  if (pMgr == nullptr || s_bWatching.load() || !s_bWatching.compare_exchange_strong(bExpected, true)) return;
  for (RTS_UI32 ulEvent : {EVT_PrepareDelete, EVT_PrepareDownload}) {
    RTS_RESULT r = ERR_FAILED;
    RTS_HANDLE h = pMgr->IEventOpen(ulEvent, CMPID_CmpApp, &r);
    if (h != RTS_INVALID_HANDLE && h != nullptr && r == ERR_OK)
      pMgr->IEventRegisterCallbackFunction(h, &CloseAppDescriptors, 0);
  }
}

}  // namespace

IOS_OWNER SysBauOwner() {
  APPLICATION* pApp = CallerApp();
  if (pApp == nullptr) return 0;
  WatchApplications();
  return reinterpret_cast<IOS_OWNER>(pApp);
}

bool SysBauCallerOwns(const void* p, size_t ulSize) { return CmpOrimIecCallerOwns(p, ulSize); }

// Every end of an application's run (stop, reset, download, delete,
// exception) passes its stop, which sets the state before it waits for
// the tasks to leave their cycles.
bool SysBauCallerRuns() {
  const APPLICATION* pApp = CallerApp();
  return pApp == nullptr || __atomic_load_n(&pApp->ulState, __ATOMIC_SEQ_CST) != AS_STOP;
}

int SysBauWaitSliceTicks() {
  const int lTicks = sysClkRateGet() / 100;
  return lTicks > 0 ? lTicks : 1;
}
