#pragma once
// Who has the first serial port "/tyCo/0": the legacy programming-system
// server or someone else. The user parameter holds the selection and
// wakes the switch's task on every write; the state parameter holds the
// switch's state and runs that task, "TskCom1Connect", which connects or
// disconnects the legacy server by the selection and, with selection 2,
// by the modem line DSR.
//
// Selections: 0 legacy server; 1 and 3 the port is left to another user;
// 2 the legacy server while DSR is present.

#include <cstdint>

#include "GlobalSeams.h"
#include "Kel7NumPar.h"
#include "semLib.h"
#include "vxWorks.h"

// What the switch calls outside the framework; each is set by its owner
// once that exists. Null: the legacy server is not there (nothing is
// connected), respectively the tick rate is the operating system's.
class CL_Kel7Com1Neighbours {
 public:
  static bool (*m_pfnVezSerConnectCom1)();
  static void (*m_pfnVezSerDisconnectCom1)();
  // The controller object's tick rate.
  static int (*m_pfnTicksPerSecond)();
};

class CL_Kel7ParCom1User : public CL_Kel7Int32Par {
 public:
  // The bool is not used. Raises std::system_error when the wake-up
  // semaphore cannot be created.
  CL_Kel7ParCom1User(bool bUnused, int32_t lMin, int32_t lMax, int32_t lInit, int lLogAdr, const char* pcAccess,
                     const char* pcName, CL_Kel7ObjMitPar* pOwner, Kel7ParMethode pfnLese = nullptr,
                     Kel7ParMethode pfnSchreib = nullptr);

  // The write with range check, then a wake-up whatever its result.
  int32_t SchreibPar(void* pBuffer) override;

  int32_t GibUser() const { return m_lUser; }
  SEM_ID GibSem() const { return m_semWakeUp; }

 private:
  SEM_ID m_semWakeUp = nullptr;
  int32_t m_lUser;  // set by the base's constructor: no initialiser here
};

enum E_COM1_USER_STATE : int32_t {
  COM1_USER_STATE_IDLE = 0,          // decides by the selection
  COM1_USER_STATE_LEGACY = 1,        // legacy server connected (selection 0)
  COM1_USER_STATE_LEGACY_USER1 = 2,  // legacy server kept while selection 1 (not entered)
  COM1_USER_STATE_WATCH_DSR = 3,     // selection 2, waiting for DSR
  COM1_USER_STATE_USER1 = 4,         // selection 1, port left alone
  COM1_USER_STATE_NONE = 8,          // selection 3, port left alone
  COM1_USER_STATE_DSR_SEEN = 9,      // DSR came up, looked at again 100 ms later
  COM1_USER_STATE_DSR_LEGACY = 10,   // legacy server connected while DSR stays
};

class CL_Kel7ParCom1UserState : public CL_Kel7Int32Par {
 public:
  CL_Kel7ParCom1UserState(CL_Kel7ParCom1User* pUser, int32_t lMin, int32_t lMax, int32_t lInit, int lLogAdr,
                          const char* pcAccess, const char* pcName, CL_Kel7ObjMitPar* pOwner,
                          Kel7ParMethode pfnLese = nullptr, Kel7ParMethode pfnSchreib = nullptr);
  // Unregistered, limits 0 and 0.
  explicit CL_Kel7ParCom1UserState(CL_Kel7ParCom1User* pUser);

  // Spawns the task; its id, ERROR when refused.
  TASK_ID Init();
  // 0 without a task (nothing stored), else 1 when the task took it.
  int SetConnectTaskPrio(int iPrio);
  void SetState(E_COM1_USER_STATE eState);
  // bNoPulse false: raises DTR for 3 ms around the read.
  bool GetDSR(bool bNoPulse);
  bool GetDCD();
  [[noreturn]] void Run();
  static int Com1ConnectTask(CL_Kel7ParCom1UserState* pThis);

  int32_t GibState() const { return m_lState; }
  TASK_ID GibTaskId() const { return m_tid; }
  int GibTaskPrio() const { return m_iTaskPrio; }

 private:
  static int TicksPerSecond();
  void Connect();
  void Disconnect();

  TASK_ID m_tid = ERROR;
  int m_iTaskPrio = 251;
  CL_Kel7ParCom1User* m_pUser;
  int32_t m_lState = 0;
  int m_iFd = -1;

  static int32_t s_lOldDSRDetect;
  static int32_t s_lOldDCDDetect;
};
