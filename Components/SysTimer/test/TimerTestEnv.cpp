#include "TimerTestEnv.h"

#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysDoubles.h"
#include "SysEvent.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "sysLib.h"

namespace timertest {

// The time base is the real one: it reads the rate when it starts and
// learns of every rate the timers set.
static void ClocksAtStart() {
  sysClkRateSet(4000);
  sysAuxClkDisable();
  sysAuxClkConnect(nullptr, 0);
  sysAuxClkRateSet(60);
}

void Load(const char* pszSource, const char* pszMode) {
  testcm::Reset();
  sysdbl::Time().bUse = false;
  sysdbl::AddDoubles();
  if (pszSource != nullptr) sysdbl::Settings().strings["SysTimer/VxWorks.TimerSource"] = pszSource;
  if (pszMode != nullptr) sysdbl::Settings().strings["SysTimer/VxWorks.TimerMode"] = pszMode;
  ClocksAtStart();
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysInt__Entry,
                                  SysCpuHandling__Entry, SysTime__Entry, SysEvent__Entry,
                                  SysTimer__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
}

void Unload() {
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  ClocksAtStart();
}

RTS_HANDLE NewStartedTimer(PFTIMERCALLBACK pfCallback, void* pParam, RTS_UI64 ullIntervalNs) {
  RTS_RESULT r = 77;
  RTS_HANDLE h = SysTimerCreateCallback(pfCallback, pParam, 0, ullIntervalNs, 0, nullptr, &r);
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(ERR_OK, SysTimerStart(h));
  return h;
}

}  // namespace timertest
