// The runtime's start: task "MainLoop" brings the component manager up,
// calls the communication-cycle hook every ten ticks until told to exit,
// then takes the components down; task "CommCtrl" runs beside it.
#include "CMMain.h"

#include <cstdio>
#include <cstdlib>

#include "CM.h"
#include "CMPriv.h"
#include "SysSocket.h"
#include "shell.h"
#include "symLib.h"
#include "taskLib.h"

static CCM* s_pCmpMgr;

#define PLC_TASK_OPTIONS VX_FP_TASK
#define PLC_TASK_STACK 0x10000
#define MAINLOOP_PRIORITY 254
#define COMMCTRL_PRIORITY 161
#define MAINLOOP_PERIOD_TICKS 10
#define COMMCTRL_PERIOD_TICKS 20
#define COMMCTRL_DATAGRAM_BYTES 600

static int MainLoopTask(_Vx_usr_arg_t arg) {
  return MainLoop(reinterpret_cast<const char*>(arg));
}

int PlcStart(const char* pszSettingsFile) {
  // Cleared before the task exists: an exit asked for before the main loop
  // first runs (it runs at the lowest priority) is then not lost.
  s_bExitLoop = 0;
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
  // On the host talo4 ends with the runtime, so that scripts and tests
  // end; the board's operating system and shell would run on.
  host::shellRequestExit();
  return 1;
}

typedef RTS_I32 (*PF_SYSSOCKRECVFROM)(RTS_HANDLE, char*, RTS_I32, RTS_I32, SOCKADDRESS*, RTS_I32,
                                      RTS_RESULT*);
typedef RTS_RESULT (*PF_SYSSOCKSELECT)(RTS_I32, SOCKET_FD_SET*, SOCKET_FD_SET*, SOCKET_FD_SET*,
                                       SOCKET_TIMEVAL*, RTS_I32*);

// The socket component is reached by name: the manager does not link it.
template <class F>
static F CommCtrlFind(const char* pszName) {
  char* pValue = nullptr;
  if (symFindByName(sysSymTbl, pszName, &pValue, nullptr) != OK) return nullptr;
  return reinterpret_cast<F>(pValue);
}

// One datagram of the socket, thrown away. Only a socket with one
// waiting is read: the driver's sockets may block, and a receive on an
// empty one would hold this task until the next datagram came.
static void CommCtrlDrainSocket(RTS_HANDLE hSocket, PF_SYSSOCKSELECT pfSelect,
                                PF_SYSSOCKRECVFROM pfRecvFrom) {
  if (hSocket == RTS_INVALID_HANDLE) return;
  SOCKET_FD_SET fs;
  fs.fd_count = 1;
  fs.fd_array[0] = static_cast<RTS_I32>(reinterpret_cast<intptr_t>(hSocket));
  SOCKET_TIMEVAL tv = {0, 0};
  RTS_I32 nReady = 0;
  if (pfSelect(0, &fs, nullptr, nullptr, &tv, &nReady) != ERR_OK || nReady <= 0) return;
  char buffer[COMMCTRL_DATAGRAM_BYTES];
  SOCKADDRESS addr;
  RTS_RESULT r;
  pfRecvFrom(hSocket, buffer, sizeof(buffer), 0, &addr, sizeof(addr), &r);
}

static bool CommCtrlDriverHeld(TASK_ID tid) {
  if (taskIsSuspended(tid)) return true;
  WIND_TCB* pTcb = taskTcb(tid);
  return pTcb != nullptr && (pTcb->status & WIND_STOP) != 0;
}

int CommControlLoop(void) {
  _UDPDDEVICEDESC* pDevices = nullptr;
  PF_SYSSOCKSELECT pfSelect = nullptr;
  PF_SYSSOCKRECVFROM pfRecvFrom = nullptr;
  while (!s_bExitLoop) {
    taskDelay(COMMCTRL_PERIOD_TICKS);
    TASK_ID tid = taskNameToId("BlkDrvUdp");
    if (tid == TASK_ID_ERROR) continue;
    if (!CommCtrlDriverHeld(tid)) continue;
    // The driver's task is held: its sockets are drained here so that
    // their buffers do not fill.
    if (pDevices == nullptr) pDevices = CommCtrlFind<_UDPDDEVICEDESC*>(UDD_DEVICE_TABLE_SYMBOL);
    if (pfSelect == nullptr) pfSelect = CommCtrlFind<PF_SYSSOCKSELECT>("SysSockSelect");
    if (pfRecvFrom == nullptr) pfRecvFrom = CommCtrlFind<PF_SYSSOCKRECVFROM>("SysSockRecvFrom");
    if (pDevices == nullptr || pfSelect == nullptr || pfRecvFrom == nullptr) continue;
    for (int i = 0; i < UDD_MAX_DEVICES; i++) {
      if (pDevices[i].ulIpAddress == 0) continue;
      CommCtrlDrainSocket(pDevices[i].hSocket, pfSelect, pfRecvFrom);
      CommCtrlDrainSocket(pDevices[i].hBroadcastSocket, pfSelect, pfRecvFrom);
    }
  }
  return s_bExitLoop;
}
