#include "QuorvaneStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BootLine.h"
#include "CM.h"
#include "CMMain.h"
#include "Diag.h"
#include "Global.h"
#include "GlobalDebug.h"
#include "GlobalTask.h"
#include "Logger.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwBootStatusNvram.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "Vez2.h"
#include "kernelLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"

namespace {

constexpr int kClockRate = 4000;
// Priority of the boot task once the controller is up.
constexpr int kLatePriority = 251;
// How long the block drivers wait for the end of the runtime's start at
// most.
constexpr int kRuntimeWaitSeconds = 60;
constexpr int kRuntimeWaitStep = 10;

// The block drivers, UDP first, then the maker's TCP driver.
constexpr const char* kBlockDrivers[] = {"CmpBlkDrvUdp", "CmpMXBlkDrvTcp"};

}  // namespace

void QuorvaneLoadBlockDrivers(void) {
  // The drivers join a runtime whose start has ended: loaded while the
  // start still delivers its init hooks, they would meet them twice.
  for (int waited = 0; !CMIsStarted(); waited += kRuntimeWaitStep) {
    if (waited >= kRuntimeWaitSeconds * sysClkRateGet()) {
      printf("Runtime not ready: block drivers not loaded\n");
      fflush(stdout);
      return;
    }
    taskDelay(kRuntimeWaitStep);
  }
  RTS_HANDLE hDriver[2] = {RTS_INVALID_HANDLE, RTS_INVALID_HANDLE};
  RTS_RESULT rLoad[2] = {ERR_FAILED, ERR_FAILED};
  for (int i = 0; i < 2; i++) {
    // A driver that the image does not hold is left out.
    if (MainGetComponentEntry(kBlockDrivers[i], nullptr) != ERR_OK) continue;
    hDriver[i] = CMLoadComponent(kBlockDrivers[i], &rLoad[i]);
    if (rLoad[i] != ERR_OK)
      printf("CMLoadComponent(\"%s\", lResLoad%s) failed... ret=0x%x;\n", kBlockDrivers[i], kBlockDrivers[i],
             static_cast<unsigned>(rLoad[i]));
  }
  for (int i = 0; i < 2; i++) {
    if (rLoad[i] != ERR_OK) continue;
    RTS_RESULT r = CMInitComponent(hDriver[i]);
    if (r != ERR_OK)
      printf("CMInitComponent(lh%s=0x%x) failed... ret=0x%x;\n", kBlockDrivers[i],
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(hDriver[i])), static_cast<unsigned>(r));
  }
  fflush(stdout);
}

extern "C" void QuorvaneStart(void) {
  // The board type first of all: every later step may ask it.
  ErmittleHwType();
  g_lHwAdrBaseKel7 = sysIsaWindowBase();
  // The debug log first: every module may trace from here on.
  CL_GlobalDebug::SetupGlobalDebug();
  // Diagnosis next, so every later step can report.
  CL_Diag::Create();
  // The boot state's NVRAM words, then the boot status (and with it the
  // memory supervision); the previous boot is judged before state 1.
  CL_BootLine::ReadBootLine();
  CL_ObjVerwBootStatusNvram::Init();
  new CL_ObjVerwBootStatus();
  g_pObjVerwBootStatus->DetectBootState();
  g_pObjVerwBootStatus->Set(CL_ObjVerwBootStatus::kStateStart);
  sysClkRateSet(kClockRate);
  sysClkConnect(reinterpret_cast<FUNCPTR>(QuorvaneClockHook), 0);
  kernelTimeSlice(1);
  // Every task created from here on carries a run-time record.
  TcbCDHookAktivate();
  // The message logger on the stand-in NVRAM log, until the main
  // component creates it and the registry hands it the NVRAM's log.
  (new CL_Logger())->Init(new CL_NvramLog());
  g_pDiag->InsertMsg(2, 0x3A010000, GLOBAL_MSG_TYPE_1, "V01.34.01.04");
  // TskDiag starts here until the object registry starts it.
  g_pDiag->Init();
  CL_Vez2::StartVez2();
  if (CL_Vez2::m_bIsStarted) {
    taskPrioritySet(taskIdSelf(), kLatePriority);
    QuorvaneLoadBlockDrivers();
    // The registry waits for the main component's first cycle: only
    // when the runtime made that component.
    if (g_pCIoDrvOrim != nullptr) new CL_ObjVerwObjektContr(0);
  }
  g_pObjVerwBootStatus->SetEnd();
  g_pDiag->InsertMsg(3, 0x3A010000, GLOBAL_MSG_TYPE_1, "V01.00.00 Mx00");
}
