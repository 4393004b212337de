#pragma once
// The Sercos III start-up and supervision: a job in its own task
// ("TskSercos3App") whose step runs every 100 ms and drives the master
// from phase 0 up to the target phase (parameter PhaseSet), one phase per
// step; it brings the master core up, scans the bus on request, shuts it
// down on errors or on request and carries out the cycle's ring-recovery
// requests. One object, g_pSercos3App, made by the master; null while no
// master exists.
//
// The pointer lives in module Sercos3App, which the object registry
// needs (it waits for the first run-up); the operations live with the
// master.

#include <cstdint>

#include "AsyncJob.h"
#include "Kel7AnyObjekt.h"

class CL_Sercos3;

// The states of the start-up machine (parameter State).
enum SERC3APPLICATIONSTATE_States : uint32_t {
  SERC3APP_STATE_PHASE0 = 0,
  SERC3APP_STATE_PHASE1 = 1,
  SERC3APP_STATE_PHASE2 = 2,
  SERC3APP_STATE_PHASE3 = 3,
  SERC3APP_STATE_PHASE4 = 4,
  SERC3APP_STATE_5 = 5,
  SERC3APP_STATE_READY = 6,
  SERC3APP_STATE_SCAN = 7,
  SERC3APP_STATE_8 = 8,
  SERC3APP_STATE_9 = 9,
  SERC3APP_STATE_INIT = 10,
  SERC3APP_STATE_SHUTDOWN = 11,
};

// Result codes of the application's requests.
enum : int32_t {
  SERC3APP_ERR_PHASE0_EXPECTED = -417,
  SERC3APP_ERR_CHANGE_PHASE = -422,
  SERC3APP_ERR_WRONG_PHASE = -461,
  SERC3APP_ERR_TIMEOUT = -469,
  // The report file cannot be written (as the configuration information
  // answers for a file it cannot open).
  SERC3APP_ERR_REPORT_FILE = -485,
};

class CL_Sercos3App : public CL_Kel7AnyObjekt, public CL_AsyncJob {
 public:
  static constexpr uint32_t kRunPeriodMs = 100;
  static constexpr uint32_t kScanTimeOutMs = 120000;
  // The Sercos field of the LED register word.
  static constexpr uint32_t kLedShift = 16;
  static constexpr uint32_t kLedMask = 3u << kLedShift;
  // The diagnosis flag of the master's connectors while shut down.
  static constexpr uint32_t kDeviceDiagState = 0x200;
  // The longest report file name a scan keeps.
  static constexpr uint32_t kReportNameSize = 256;

  // Registers itself as the application object of the master.
  explicit CL_Sercos3App(CL_Sercos3* pSercos3 = nullptr);
  ~CL_Sercos3App() override;
  CL_Sercos3App(const CL_Sercos3App&) = delete;
  CL_Sercos3App& operator=(const CL_Sercos3App&) = delete;

  // Sets state 10 and starts the task (instance 0); the job's start
  // result: 0, or -1 when the task cannot be spawned. Once the task runs
  // a further call changes nothing.
  int32_t Init();
  // Stops the task between two steps (tests, the master's end); true
  // when it ended within the ticks given.
  bool Stop(int lTicks);

  // The state word and the LED field under a task lock.
  void SetState(uint32_t ulState);
  void SetPhaseSet(uint32_t ulPhase);
  // Parameter PhaseSet: above 4 counts as 0; the current target again
  // resets the master's jitter statistics. 0.
  int32_t WritePhaseSetPar(void* pBuffer);
  // Parameter State: the state word. 0.
  int32_t ReadApplicationStatePar(void* pBuffer);
  // Asks for a bus scan (phases 1 and 2 without connection errors) and
  // waits for it at most two minutes; with a report name the
  // configuration information is saved there. -417 unless the master is
  // in phase 0, -461 while shut down, -485 for a report name longer than
  // the application keeps, -469 after the time-out, else the scan's
  // result.
  int32_t Scan(const char* pcReportFile);
  // Resets the master's diagnosis; while shut down the run-up starts
  // again at the next step. The master's result (-1 without master).
  int32_t ResetDiag();
  // The ring recovery's requests of the cycle: release or reserve the
  // service channels of all slaves.
  void CheckServiceChannel();
  // The controller's 10-ms timer since the first start-up ended; 0 until
  // it has (defined with the shell, which links the controller).
  uint32_t GetFirstStartupInProgressTime10MS() const;
  // Sets or clears the diagnosis flag of the master's connectors.
  void SetResetDeviceDiagState(bool bSet);
  // The state of the start-up machine, one "<name> = <value>" line each.
  void Show();

  // One step of the state machine; the task calls it every 100 ms.
  void OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwStatus) override;
  // The state machine's operations; each runs in the task only.
  void OnInit();
  void OnUserPhase0();
  void OnUserPhase1();
  void OnUserPhase2();
  void OnUserPhase3();
  void OnUserPhase4();
  void OnScan();
  void OnUserShutdown() { OnShutdown(false); }
  void OnErrShutdown() { OnShutdown(true); }
  void OnShutdown(bool bError);
  void OnResetDiag();

  // The master's phase changes as the state machine calls them (the
  // master's own); tests put a bus of their own here.
  static int32_t (*m_pfnChangeToPhase)(CL_Sercos3* pSercos3, int lPhase, bool bNoConnectErrors);
  // The LED object's register word; null while there is no LED object,
  // which the front panel's subsystem will make (nothing is shown then).
  static volatile uint32_t* m_pulLedRegister;
  // Withdraws the controller enable of every Sercos device before a
  // shutdown; null while the Sercos device registry, which fills it,
  // does not exist.
  static void (*m_pfnControllerEnableReset)();

  // A scan is asked for (set by Scan, cleared by the state machine or
  // by Scan at its time-out).
  volatile bool m_bScanRequest = false;
  volatile int32_t m_lScanResult = 0;
  // The bus stays down: the core could not be initialised.
  bool m_bShutDownRequestForever = false;
  // True until the bus has reached its target phase (or given up) for
  // the first time; set again when the task starts; polled by the object
  // registry before it starts the applications.
  volatile bool m_bFirstStartupInProgress = true;
  // The 10-ms timer when the first start-up ended; 0 until then.
  uint32_t m_ulFirstStartupInProgressAnfTime = 0;
  // The state of the start-up machine (parameter State).
  volatile uint32_t m_eState = SERC3APP_STATE_INIT;
  // The target phase (parameter PhaseSet).
  volatile uint32_t m_ulPhaseSet = 4;
  // A reset of the diagnosis was asked for while shut down.
  volatile bool m_bResetUserPhaseError = false;
  CL_Sercos3* m_pSercos3 = nullptr;
  // Set by the cycle when the bus must be shut down after an error.
  volatile bool m_bErrShutDownRequest = false;
  int32_t m_eRingState = 0;
  // The connectors' diagnosis flag is set.
  bool m_bDeviceDiagStateSet = false;
  // Ring recovery: the cycle asks for the service channels of all slaves
  // to be reserved (and released again); reserved while held.
  volatile bool m_bRingRecoveryReleaseRequest = false;
  volatile bool m_bRingRecoveryReserveRequest = false;
  volatile bool m_bRingRecoveryReserved = false;

 private:
  int32_t ChangeToPhase(int lPhase, bool bNoConnectErrors = false);
  int32_t MasterPhase() const;
  void NoteFirstStartupEnd();
  void RunPhaseState(uint32_t ulPhase);

  // The report name of the running scan: the state machine's own copy,
  // taken and cleared under the lock, so a caller's buffer is never read
  // after Scan has returned. Empty: no report.
  SEM_ID m_pScanLock = nullptr;
  bool m_bTaskStarted = false;
  char m_acScanReport[kReportNameSize] = {};
};

extern CL_Sercos3App* g_pSercos3App;
