/*
 * Runs the task that decides who may use the first serial port. A write to the user parameter
 * stores the selection and gives a semaphore; the task in Run waits on it, reads the selection and
 * moves its state machine one step per pass. The state lives in the value of the second parameter,
 * so it can be read like any other parameter. The legacy server is reached through function
 * pointers in CL_Kel7Com1Neighbours and is skipped while they are null. Both parameters must exist
 * as long as the task runs.
 */
#include "Kel7ParCom1User.h"

#include <fcntl.h>

#include <cstdio>
#include <system_error>

#include "Diag.h"
#include "GlobalSeams.h"
#include "iosLib.h"
#include "sioLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr uint32_t kTraceSwitch = 0x20000;

// Evaluated at each call, so tracing can be switched while the task runs.
bool trace() { return (g_ulKel7TestSwitch & kTraceSwitch) != 0; }

}  // namespace

GLOBAL_SEAM_DEFINE(CL_Kel7Com1Neighbours, m_pfnVezSerConnectCom1, "legacy programming-system server", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Kel7Com1Neighbours, m_pfnVezSerDisconnectCom1, "legacy programming-system server", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_Kel7Com1Neighbours, m_pfnTicksPerSecond, "controller object", 8, E_SeamNeed::AtBootEnd);

// Last line levels printed by the trace, shared by all instances. They do not influence the state
// machine.
int32_t CL_Kel7ParCom1UserState::s_lOldDSRDetect = 0;
int32_t CL_Kel7ParCom1UserState::s_lOldDCDDetect = 0;

CL_Kel7ParCom1User::CL_Kel7ParCom1User(bool, int32_t lMin, int32_t lMax, int32_t lInit, int lLogAdr,
                                       const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                                       Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib)
    : CL_Kel7Int32Par(lMin, lMax, lInit, lLogAdr, pcAccess, pcName, pOwner, &m_lUser, pfnLese, pfnSchreib,
                      nullptr, nullptr) {
  // A counting semaphore that starts empty: writes made while the task is busy add up, and each
  // gives it another pass.
  m_semWakeUp = semCCreate(SEM_Q_PRIORITY, 0);
  if (m_semWakeUp == nullptr) throw std::system_error(errnoGet(), std::generic_category(), "semCCreate");
}

int32_t CL_Kel7ParCom1User::SchreibPar(void* pBuffer) {
  const int32_t lResult = CL_Kel7Int32Par::SchreibPar(pBuffer);
  // Given after the write, so the woken task already finds the new selection. After a refused
  // write the extra pass sees the old one.
  semGive(m_semWakeUp);
  return lResult;
}

CL_Kel7ParCom1UserState::CL_Kel7ParCom1UserState(CL_Kel7ParCom1User* pUser, int32_t lMin, int32_t lMax,
                                                 int32_t lInit, int lLogAdr, const char* pcAccess,
                                                 const char* pcName, CL_Kel7ObjMitPar* pOwner,
                                                 Kel7ParMethode pfnLese, Kel7ParMethode pfnSchreib)
    : CL_Kel7Int32Par(lMin, lMax, lInit, lLogAdr, pcAccess, pcName, pOwner, &m_lState, pfnLese, pfnSchreib,
                      nullptr, nullptr),
      m_pUser(pUser) {
  // The state always starts as idle whatever lInit says: m_lState has an initialiser that runs
  // after the base constructor, and the body then writes 0 through the base as well.
  m_lState = 0;
  int32_t lNull = 0;
  CL_Kel7Int32Par::SchreibPar(&lNull);
}

CL_Kel7ParCom1UserState::CL_Kel7ParCom1UserState(CL_Kel7ParCom1User* pUser)
    : CL_Kel7Int32Par(0, 0, 0, &m_lState), m_pUser(pUser) {
  int32_t lNull = 0;
  CL_Kel7Int32Par::SchreibPar(&lNull);
}

TASK_ID CL_Kel7ParCom1UserState::Init() {
  m_tid = taskSpawn("TskCom1Connect", m_iTaskPrio, VX_FP_TASK, 10000,
                    reinterpret_cast<FUNCPTR>(&CL_Kel7ParCom1UserState::Com1ConnectTask),
                    reinterpret_cast<_Vx_usr_arg_t>(this));
  return m_tid;
}

int CL_Kel7ParCom1UserState::SetConnectTaskPrio(int iPrio) {
  if (m_tid == ERROR) return 0;
  m_iTaskPrio = iPrio;
  return taskPrioritySet(m_tid, iPrio) == OK ? 1 : 0;
}

void CL_Kel7ParCom1UserState::SetState(E_COM1_USER_STATE eState) {
  if (trace()) std::printf("CL_Kel7ParCom1UserState::SetState(%d) <- %d\n", int(eState), int(m_lState));
  // Stored directly, past the range check of SchreibPar, so the parameter's limits do not hold
  // back the state machine.
  m_lState = eState;
}

bool CL_Kel7ParCom1UserState::GetDSR(bool bNoPulse) {
  int iDsr = 0;
  if (!bNoPulse) {
    vx::ioctl(m_iFd, SIO_DTR_SET, 0);
    // At 1000 ticks per second this is 3 ticks, time for the other side to answer on DSR.
    taskDelay(TicksPerSecond() * 3 / 1000);
  }
  // The result is not checked. iDsr starts at 0, so a request that delivers nothing counts as DSR
  // absent.
  vx::ioctl(m_iFd, SIO_DSR_GET, reinterpret_cast<intptr_t>(&iDsr));
  if (!bNoPulse) vx::ioctl(m_iFd, SIO_DTR_CLEAR, 0);
  if (trace() && iDsr != s_lOldDSRDetect) {
    std::printf("CL_Kel7ParCom1UserState::GetDSR() DSR %d->%d\n", int(s_lOldDSRDetect), iDsr);
    s_lOldDSRDetect = iDsr;
  }
  return iDsr != 0;
}

bool CL_Kel7ParCom1UserState::GetDCD() {
  int iDcd = 0;
  // A failed request counts as no carrier.
  if (vx::ioctl(m_iFd, SIO_DCD_GET, reinterpret_cast<intptr_t>(&iDcd)) != 0) return false;
  if (trace() && iDcd != s_lOldDCDDetect) {
    std::printf("CL_Kel7ParCom1UserState::GetDCD() DCD %d->%d\n", int(s_lOldDCDDetect), iDcd);
    s_lOldDCDDetect = iDcd;
  }
  return iDcd != 0;
}

int CL_Kel7ParCom1UserState::TicksPerSecond() {
  return CL_Kel7Com1Neighbours::m_pfnTicksPerSecond ? CL_Kel7Com1Neighbours::m_pfnTicksPerSecond() : sysClkRateGet();
}

void CL_Kel7ParCom1UserState::Connect() {
  if (CL_Kel7Com1Neighbours::m_pfnVezSerConnectCom1) CL_Kel7Com1Neighbours::m_pfnVezSerConnectCom1();
}

void CL_Kel7ParCom1UserState::Disconnect() {
  if (CL_Kel7Com1Neighbours::m_pfnVezSerDisconnectCom1) CL_Kel7Com1Neighbours::m_pfnVezSerDisconnectCom1();
}

// One pass handles one state, then waits for a write or the timeout, which is one second unless a
// case changes it. A new state therefore acts only in the next pass. Changing the selection from 0
// to 2 takes three: disconnect and go idle, go to watching, then the first look at DSR.
void CL_Kel7ParCom1UserState::Run() {
  const int R = TicksPerSecond();
  m_iFd = vx::open("/tyCo/0", O_RDWR);
  for (;;) {
    // Read once per pass, so a write in the middle cannot make one pass act on two selections.
    const int32_t U = m_pUser->GibUser();
    int iTimeout = R;
    switch (m_lState) {
      case COM1_USER_STATE_IDLE:
        switch (U) {
          case 0:
            Connect();
            SetState(COM1_USER_STATE_LEGACY);
            // Selection 0 can end only by a write, and that gives the semaphore, so no polling is
            // needed.
            iTimeout = WAIT_FOREVER;
            break;
          case 1:
            SetState(COM1_USER_STATE_USER1);
            break;
          case 2:
            SetState(COM1_USER_STATE_WATCH_DSR);
            break;
          case 3:
            SetState(COM1_USER_STATE_NONE);
            iTimeout = WAIT_FOREVER;
            break;
          // An unknown selection stays idle and is looked at again every second.
          default:
            break;
        }
        break;
      case COM1_USER_STATE_LEGACY:
      case COM1_USER_STATE_LEGACY_USER1: {
        // The selection under which this state keeps the server: 0 for the plain legacy state, 1
        // for the other.
        const int32_t lKeep = m_lState == COM1_USER_STATE_LEGACY ? 0 : 1;
        if (U == lKeep) {
          iTimeout = WAIT_FOREVER;
        } else {
          // The server is released before the state goes idle, because idle may hand the port to
          // another selection in the next pass.
          Disconnect();
          SetState(COM1_USER_STATE_IDLE);
        }
        break;
      }
      case COM1_USER_STATE_WATCH_DSR:
        if (U != 2)
          SetState(COM1_USER_STATE_IDLE);
        else if (GetDSR(false)) {
          SetState(COM1_USER_STATE_DSR_SEEN);
          // 100 ticks at 1000 ticks per second. A write to the selection ends the wait sooner.
          iTimeout = R / 10;
        }
        break;
      case COM1_USER_STATE_USER1:
        if (U != 1) SetState(COM1_USER_STATE_IDLE);
        break;
      case COM1_USER_STATE_NONE:
        if (U == 3)
          iTimeout = WAIT_FOREVER;
        else
          SetState(COM1_USER_STATE_IDLE);
        break;
      case COM1_USER_STATE_DSR_SEEN:
        // DSR still there 100 ms later: the legacy server gets the port.
        if (U != 2) {
          SetState(COM1_USER_STATE_IDLE);
        } else if (GetDSR(false)) {
          Connect();
          SetState(COM1_USER_STATE_DSR_LEGACY);
        } else {
          // DSR vanished between the two looks; the server was not connected yet, so nothing has
          // to be released.
          SetState(COM1_USER_STATE_WATCH_DSR);
        }
        break;
      case COM1_USER_STATE_DSR_LEGACY:
        if (U != 2) {
          Disconnect();
          // Checked every second while connected. Losing DSR goes back to watching, since
          // selection 2 still holds; only a changed selection goes to idle.
          SetState(COM1_USER_STATE_IDLE);
        } else if (!GetDSR(false)) {
          Disconnect();
          SetState(COM1_USER_STATE_WATCH_DSR);
        }
        break;
      default:  // 5 to 7 and values outside 0 to 10: only wait
        break;
    }
    // Wake-up and timeout are treated alike, so the result is not needed.
    semTake(m_pUser->GibSem(), iTimeout);
  }
}

int CL_Kel7ParCom1UserState::Com1ConnectTask(CL_Kel7ParCom1UserState* pThis) { pThis->Run(); }
