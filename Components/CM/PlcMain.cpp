// The runtime's start: task "MainLoop" brings the component manager up,
// calls the communication-cycle hook every ten ticks until told to exit,
// then takes the components down; task "CommCtrl" runs beside it.
#include "CMMain.h"

#include <cstdio>
#include <cstdlib>

#include "CM.h"
#include "CMPriv.h"
#include "taskLib.h"

static CCM* s_pCmpMgr;

#define PLC_TASK_OPTIONS VX_FP_TASK
#define PLC_TASK_STACK 0x10000
#define MAINLOOP_PRIORITY 254
#define COMMCTRL_PRIORITY 161
#define MAINLOOP_PERIOD_TICKS 10
#define COMMCTRL_PERIOD_TICKS 20

static int MainLoopTask(_Vx_usr_arg_t arg) {
  return MainLoop(reinterpret_cast<const char*>(arg));
}

int PlcStart(const char* pszSettingsFile) {
  return taskSpawn("MainLoop", MAINLOOP_PRIORITY, PLC_TASK_OPTIONS, PLC_TASK_STACK,
                   reinterpret_cast<FUNCPTR>(MainLoopTask),
                   reinterpret_cast<_Vx_usr_arg_t>(pszSettingsFile));
}

int PlcMain(void) {
  PlcStart(nullptr);
  return 1;
}

int MainLoop(const char* pszSettingsFile) {
  if (pszSettingsFile == nullptr) pszSettingsFile = getenv("PlcConfigFile");
  s_bExitLoop = 0;
  taskSpawn("CommCtrl", COMMCTRL_PRIORITY, PLC_TASK_OPTIONS, PLC_TASK_STACK,
            reinterpret_cast<FUNCPTR>(CommControlLoop));
  s_pCmpMgr = new CCM();
  // A failed start still runs the loop with what came up, so the
  // controller stays reachable.
  s_pCmpMgr->ICMInit(pszSettingsFile, nullptr);
  printf("MainLoop entered\n");
  fflush(stdout);
  while (!s_bExitLoop) {
    CMCallHook(CH_COMM_CYCLE, 0, 0, 0);
    taskDelay(MAINLOOP_PERIOD_TICKS);
  }
  s_pCmpMgr->ICMExit();
  return 1;
}

int CommControlLoop(void) {
  while (!s_bExitLoop) {
    taskDelay(COMMCTRL_PERIOD_TICKS);
    TASK_ID tid = taskNameToId("BlkDrvUdp");
    if (tid == TASK_ID_ERROR) continue;
    if (!taskIsSuspended(tid)) continue;
    // The UDP driver's task is held: its sockets are drained here once
    // the communication stack provides them.
  }
  return s_bExitLoop;
}
