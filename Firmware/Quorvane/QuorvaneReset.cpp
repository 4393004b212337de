// The controller's reset and shut-down, immediate or delayed, and the
// card's unmount before either.
#include <sys/statvfs.h>

#include <climits>
#include <cstdio>

#include "Diag.h"
#include "ErrorController.h"
#include "Quorvane.h"
#include "QuorvaneInternal.h"
#include "Vez2.h"
#include "card.h"
#include "dosFsLib.h"
#include "intLib.h"
#include "iosLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

using N = CL_QuorvaneNeighbours;
using quorvane::rateOf;

constexpr const char* kCard = "ide0:";
constexpr int kModeReset = 1;
constexpr int kModeShutDown = 2;
constexpr int kCodeReset = 16;
constexpr int kCodeShutDown = 23;
constexpr unsigned kErrorWrongCalling = 9;
constexpr int kEventReset = 5;
// The Sercos II application's shut-down: 1 ms steps, at most this many.
constexpr int kSercos2ShutDownSteps = 5001;

// The name is more than a label: ResetOrShutDown compares the running task's name with it and
// leaves out the IEC task watchdog call when the delayed reset's own task is the caller.
constexpr const char* kResetTaskName = "TskContrReset";
// VxWorks counts 0 as the highest priority and 255 as the lowest, so the delayed reset gives way
// to nearly every other ready task.
constexpr int kResetTaskPriority = 254;
constexpr int kResetTaskStack = 10000;

}  // namespace

void CL_Quorvane::DiskUnmount() {
  const char* pcTail = nullptr;
  DEV_HDR* pDev = iosDevFind(kCard, &pcTail);
  // iosDevFind falls back to the default device when no name matches and then leaves the whole
  // name as the tail. Only an empty tail proves that the card itself was found; without the test
  // another volume could be unmounted.
  if (pDev == nullptr || pcTail == nullptr || *pcTail != '\0') return;
  dosFsVolUnmount(pDev);
}

int CL_Quorvane::GetDiskType() {
  char acHost[PATH_MAX];
  struct statvfs sv;
  if (!host::cardHostPath(kCard, acHost, sizeof acHost) || statvfs(acHost, &sv) != 0) return 0;
  // Decimal megabytes, multiplied in 64 bits so that a large card does not overflow: 1,000,000
  // blocks of 4096 bytes give 4096. A failed query has already returned 0.
  return static_cast<int>(static_cast<unsigned long long>(sv.f_blocks) * sv.f_frsize / 1000000ull);
}

void CL_Quorvane::ShutDownHardware() {
  intLock();
  sysCpuHalt();
}

void CL_Quorvane::ResetOrShutDown(int iMode) {
  // A wrong mode changes nothing: the buses stay up and the controller
  // runs on as before.
  if (iMode != kModeReset && iMode != kModeShutDown) {
    CL_ErrorController* pError = GetErrorControllerBaseRef();
    if (pError != nullptr)
      pError->InsertMsgText(kErrorWrongCalling, kParLogAdr, false, "ResetOrShutDown wrong calling");
    return;
  }
  const int iRate = rateOf(this);
  if (!compareTaskNameSelf(kResetTaskName) && N::m_pfnSetIecTaskWatchDog != nullptr)
    N::m_pfnSetIecTaskWatchDog(false, false);
  if (N::m_pfnEvtGenerateEvent != nullptr) N::m_pfnEvtGenerateEvent(kEventReset, 0, 2);
  taskDelay(iRate / 200);
  if (!CL_Vez2::m_bIsStarted && N::m_pfnVezUserStopProgramm != nullptr) N::m_pfnVezUserStopProgramm();
  if (N::m_pfnTolbusEncoderDisable != nullptr) N::m_pfnTolbusEncoderDisable();
  if (N::m_pfnSercos2ShutDownRequest != nullptr && N::m_pfnSercos2ShutDownRequest()) {
    for (int i = 0; i < kSercos2ShutDownSteps; ++i) {
      if (N::m_pfnSercos2ShutDownDone == nullptr || N::m_pfnSercos2ShutDownDone()) break;
      // At 1000 ticks a second a step is one tick. Below that rate the quotient is 0, which would
      // not wait at all, so one tick is the least.
      taskDelay(iRate / 1000 > 0 ? iRate / 1000 : 1);
    }
  }
  if (N::m_pfnEventContrDisable != nullptr) N::m_pfnEventContrDisable();
  if (N::m_pfnTolbusStop != nullptr) N::m_pfnTolbusStop();

  if (iMode == kModeReset) {
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeReset, kLogAdr, GLOBAL_MSG_TYPE_0X1000);
    DiskUnmount();
    ResetHardware();
    return;
  }
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeShutDown, GetLogAddrOfIecTask());
  if (N::m_pfnLedShutdown != nullptr) N::m_pfnLedShutdown();
  DiskUnmount();
  if (N::m_pfnShutdownM410610 != nullptr) N::m_pfnShutdownM410610();
}

void CL_Quorvane::SysReset() { ResetOrShutDown(kModeReset); }
void CL_Quorvane::ShutDown() { ResetOrShutDown(kModeShutDown); }

int CL_Quorvane::SysResetDelayedHandler(CL_Quorvane* pThis, int lDelay) {
  // Milliseconds to ticks, with a 64-bit product: 500 ms at 60 ticks a second give 30. A negative
  // delay becomes 0 and resets without waiting.
  const long long llTicks = static_cast<long long>(rateOf(pThis)) * lDelay / 1000;
  taskDelay(static_cast<_Vx_ticks_t>(llTicks > 0 ? llTicks : 0));
  if (pThis != nullptr) pThis->ResetOrShutDown(kModeReset);
  return 0;
}

int CL_Quorvane::SysResetDelayedAsync(int lDelay) {
  // The caller gets the task's id at once, while the reset is still to come. The task keeps the
  // bare object pointer, so the object must outlive the delay.
  return static_cast<int>(taskSpawn(kResetTaskName, kResetTaskPriority, VX_FP_TASK, kResetTaskStack,
                   reinterpret_cast<FUNCPTR>(&CL_Quorvane::SysResetDelayedHandler),
                   reinterpret_cast<_Vx_usr_arg_t>(this), static_cast<_Vx_usr_arg_t>(lDelay)));
}

int CL_Quorvane::IecSysReset() {
  if (g_pQuorvane == nullptr) return -1;
  g_pQuorvane->SysReset();
  return 0;
}

extern "C" void TestAsyncReset(int lDelay) {
  if (g_pQuorvane != nullptr) g_pQuorvane->SysResetDelayedAsync(lDelay);
}
