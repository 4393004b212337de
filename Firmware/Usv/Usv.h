#pragma once
// The UPS object: it watches the mains and the buffer battery through the
// board microcontroller's driver and turns a mains failure into an
// orderly shutdown. On the loss of the mains (with a good battery) it
// tells the IEC application through the legacy layer's control task (the
// UPS event), counts the configured delay down and then shuts the
// controller down in order: the IEC program's end, diagnosis message 34,
// the card unmounted, the power switched off through the controller
// object. The retain data survive because the power goes only after that.
//
// CL_Usv is the generic part (task, event checks, base parameters under
// type byte 0x5D); CL_USVInternal ("USV1", type byte 0x5E) is the board's
// internal UPS. One instance at most, g_pUsv; it works only on hardware
// type 0.

#include <cstdint>

#include "Kel7ObjMitPar.h"
#include "PIC.h"
#include "taskLib.h"

class CL_TimeDiff;

// The charger's phase; 0 after construction, set only by SetChargerPhase.
enum E_USV_CHARGER_PHASE : int32_t {};

// One event check: the event sent, the control task seen running, its
// time-out passed.
struct S_UsvEventCheck {
  bool bEventSent;
  bool m_bTaskActiv;
  bool m_bTimeOut;
};

// The legacy runtime layer's control task as the UPS object reaches it.
// Null: no control task runs and no event is raised.
struct CL_UsvNeighbours {
  // True while the layer's IEC control task runs.
  static bool (*m_pfnVezTaskGetControlTaskAktiv)();
  // The event code that started the running control task (64 the UPS
  // event, 16 the Windows-shutdown event); 0 when it was read.
  static int (*m_pfnVezTaskControlInfoGet)(int32_t* plEventCode);
  // Starts the control task for the UPS event when the application
  // enabled that event; otherwise nothing.
  static int (*m_pfnVezTaskControlEventSetUsv)();
};

class CL_Usv : public CL_Kel7ObjMitPar {
 public:
  static constexpr int32_t kLogAdr = 0x5E010000;
  static constexpr int32_t kBaseTypLogAdr = 0x5D000000;
  static constexpr int32_t kParAnzahl = 57;
  static constexpr int32_t USV_SHUTDOWN_TIMEOUT = 22;
  static constexpr uint32_t USV_CONTROL_TASK_TIMEOUT = 15000;
  static constexpr int32_t VEZ_TASK_CONTROLTASK_MAX_TIMEOUT = 10000;
  static constexpr int32_t kEventUsv = 64;
  static constexpr int32_t kEventWinShutDown = 16;
  static constexpr int kTaskPriority = 251;
  static constexpr int kTaskStack = 10000;
  static constexpr int32_t kResultNoDriver = -3001;
  static constexpr int32_t kResultNoData = -3000;
  // The debug log's pair.
  static constexpr int kDebugComponent = 50, kDebugModule = 1;

  enum : int32_t { kParState = 3, kParIActiveValue = 7, kParIFailValue = 8, kParName = 57 };

  // The framework object at 0x5E010000 with the type name, g_pUsv, the
  // base parameters and the stopwatch of the event checks.
  CL_Usv(int32_t lTypLogAdr, const char* pcTypName);
  ~CL_Usv() override;
  CL_Usv(const CL_Usv&) = delete;
  CL_Usv& operator=(const CL_Usv&) = delete;

  void Show() override;
  void RegisterBaseParameter() override;
  // The task's loop: one step a period, for ever.
  virtual void Run();
  virtual int32_t SetState(E_USV_STATE eState) = 0;
  virtual int32_t PrepareMonitoringMembers();
  virtual int32_t UsvWatch() = 0;
  virtual int32_t ShutdownController() = 0;
  virtual int32_t ReadI_ActiveValue(void* pBuffer) = 0;
  virtual int32_t ReadI_FailValue(void* pBuffer) = 0;
  int32_t InitAfterNewObject() override = 0;

  // One period of the task loop (what Run does before it sleeps).
  void RunStep();
  // The task TskUsv; its id, or TASK_ID_ERROR.
  TASK_ID CreateTask();
  static int UsvFunc(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                     _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t);
  // The period in ticks of the controller's clock.
  int32_t TaskDelayTicks() const;

  // The parameters' read methods: the virtual read operations.
  int32_t ReadI_ActiveValueInterface(void* pBuffer);
  int32_t ReadI_FailValueInterface(void* pBuffer);

  // The event checks: true while the control task runs for the event and
  // has not timed out.
  bool ActiveEventTaskActive();
  bool TempEventTaskActive();
  bool Shutd_EventTaskActive();
  // Answers false unless the state is tqShutdown or
  // tqWaitingForControlTaskEnd.
  bool N610_Shutd_EventTaskActive();

  static bool IsUSVControlTaskActive();
  static bool IsWinShutDownControlTaskActive();
  static bool IsUSVOrWinShutDownControlTaskActive();

  int32_t m_lUsvState = tqIdle;
  int32_t m_lShutDownDelay = 2;
  uint32_t m_ulShutDownTimer = 0;
  uint32_t m_ulUSVTaskDelayMS = 100;
  int32_t m_lTaskState = 0;
  S_UsvEventCheck m_tActiveCheck = {};
  S_UsvEventCheck m_tTempCheck = {};
  S_UsvEventCheck m_tShutdCheck = {};
  S_UsvEventCheck m_tN610ShutdCheck = {};
  CL_TimeDiff* m_pTimeDiff = nullptr;
  uint32_t m_TimeDiff = 0;
  TASK_ID m_tidUsvTask = 0;

 protected:
  // The object's name (base parameter Name).
  char m_acName[41] = {};

 private:
  // The shared body of the checks; the Active check raises the event
  // without looking at the control task.
  bool EventTaskActive(S_UsvEventCheck& rCheck, bool bLookAtControlTask);
  static bool ControlTaskRunning();
  static bool ControlTaskEvent(int32_t lEvent);
};

extern CL_Usv* g_pUsv;

// True with the object registry, hardware type 0, at least one
// configured object of type 0x5E and the object made.
bool UsvObjectConfigured();

extern "C" {
// Shell: the object's members; "g_pUsv ungueltig" without one.
int ShowUsvMembers(void);
// Shell: watching on (1) or off (0).
int SetUsvFunctionality(int bOn);
}
