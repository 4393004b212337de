// The Sercos III application task: its state machine and the requests
// other tasks make of it.
#include <cstdio>
#include <cstring>

#include "DiagNeighbours.h"
#include "GlobalSeams.h"
#include "Kel7Parameter.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "Rtp.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "SercosDeviceStaticContr.h"
#include "SercosSlave.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

// Only the change to phase 2 uses bNoConnectErrors. A phase outside 0 to 4 gives -1 without a call
// to the master.
int32_t MasterChangeToPhase(CL_Sercos3* pSercos3, int lPhase, bool bNoConnectErrors) {
  switch (lPhase) {
    case 0:
      return pSercos3->ChangeToPhase0();
    case 1:
      return pSercos3->ChangeToPhase1();
    case 2:
      return pSercos3->ChangeToPhase2(bNoConnectErrors);
    case 3:
      return pSercos3->ChangeToPhase3();
    case 4:
      return pSercos3->ChangeToPhase4();
    default:
      return -1;
  }
}

}  // namespace

GLOBAL_SEAM_DEFINE_DEFAULT(CL_Sercos3App, m_pfnChangeToPhase, MasterChangeToPhase, "Sercos III master", 10);
volatile uint32_t* CL_Sercos3App::m_pulLedRegister = nullptr;
// A shutdown withdraws the controller enable of every Sercos device.
GLOBAL_SEAM_DEFINE(CL_Sercos3App, m_pfnControllerEnableReset, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_LINK(CL_Sercos3App, m_pfnControllerEnableReset,
                 [] { CL_SercosDeviceStaticContr::ControllerEnableReset(0); });

namespace {

// Ticks per second for the waiting in Scan; the system clock's rate stands in when the first
// source gives nothing positive.
int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

char s_acTaskName[] = "TskSercos3App";

// The acknowledgement of the diagnosis reaches the application while it
// exists.
void AppResetDiag() {
  if (g_pSercos3App != nullptr) g_pSercos3App->ResetDiag();
}

// A slave that lost its connection asks for the error shutdown.
void AppErrShutDownRequest() {
  // Only a flag is set here, so the phase change stays in the application's task. The steps of
  // phases 1 to 4 turn it into an error shutdown; the READY and PHASE0 steps discard it.
  if (g_pSercos3App != nullptr) g_pSercos3App->m_bErrShutDownRequest = true;
}

// The LED field of a state; -1 leaves the LED as it is.
int LedField(uint32_t ulState) {
  switch (ulState) {
    case SERC3APP_STATE_PHASE0:
    case SERC3APP_STATE_PHASE1:
    case SERC3APP_STATE_PHASE2:
    case SERC3APP_STATE_PHASE3:
    case SERC3APP_STATE_5:
    case SERC3APP_STATE_SCAN:
      return 3;
    case SERC3APP_STATE_PHASE4:
      return 1;
    case SERC3APP_STATE_READY:
    case SERC3APP_STATE_INIT:
      return 0;
    case SERC3APP_STATE_SHUTDOWN:
      return 2;
    // States 8 and 9 and unknown values end here, and SetState then does not touch the register.
    default:
      return -1;
  }
}

// Holds the semaphore until the end of the scope. It is binary, not recursive: a second ScanLock
// in the same task while the first still lives would wait forever.
class ScanLock {
 public:
  explicit ScanLock(SEM_ID p) : m_p(p) {
    if (m_p != nullptr) semTake(m_p, WAIT_FOREVER);
  }
  ~ScanLock() {
    if (m_p != nullptr) semGive(m_p);
  }
  ScanLock(const ScanLock&) = delete;
  ScanLock& operator=(const ScanLock&) = delete;

 private:
  SEM_ID m_p;
};

}  // namespace

CL_Sercos3App::CL_Sercos3App(CL_Sercos3* pSercos3) : m_pSercos3(pSercos3) {
  // Created full, so the first ScanLock gets it at once.
  m_pScanLock = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  g_pSercos3App = this;
  GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnSercos3AppResetDiag, AppResetDiag);
  GLOBAL_SEAM_LINK(CL_SercosSlave, m_pfnErrShutDownRequest, AppErrShutDownRequest);
}

CL_Sercos3App::~CL_Sercos3App() {
  // The task ends before anything it uses goes (the job's own end would
  // come after this object's members are gone).
  const int32_t lTaskId = GetTaskId();
  // When the task itself runs this destructor it must not delete itself, or the lines below would
  // not run. An id whose task has already ended is skipped.
  if (lTaskId != -1 && lTaskId != static_cast<int32_t>(taskIdSelf()) && taskIdVerify(lTaskId) == OK)
    taskDelete(lTaskId);
  // If another object has registered itself since, the pointer and the callbacks are left to it.
  if (g_pSercos3App == this) {
    g_pSercos3App = nullptr;
    GLOBAL_SEAM_LINK(CL_DiagNeighbours, m_pfnSercos3AppResetDiag, nullptr);
    GLOBAL_SEAM_LINK(CL_SercosSlave, m_pfnErrShutDownRequest, nullptr);
  }
  if (m_pScanLock != nullptr) semDelete(m_pScanLock);
}

int32_t CL_Sercos3App::Init() {
  // One task drives the bus: a second start (the last start-up step run
  // again) leaves the running one alone.
  if (m_bTaskStarted) return 0;
  // The state is set before the task starts, so its first step finds INIT.
  SetState(SERC3APP_STATE_INIT);
  const int32_t lResult = StartInInstance(0, s_acTaskName, 254, kRunPeriodMs, 1000000, nullptr, 0, false);
  // Without the task nothing ends the first start-up: the applications
  // must not wait for it.
  if (lResult < 0)
    m_bFirstStartupInProgress = false;
  else
    m_bTaskStarted = true;
  return lResult;
}

bool CL_Sercos3App::Stop(int lTicks) {
  if (GetTaskId() == -1) return true;
  // The task cannot wait for its own end, so a call from inside it is refused.
  if (GetTaskId() == static_cast<int32_t>(taskIdSelf())) return false;
  Finish();
  // Polls once per tick. With lTicks 0 the end is requested, but the answer is true only if the
  // task is already gone.
  for (int i = 0; i < lTicks && GetTaskId() != -1; i++) taskDelay(1);
  return GetTaskId() == -1;
}

// The register word has other fields, so its read and write back must not be split by another
// task. SHUTDOWN gives field 2: bits 16 and 17 become 0x20000 and the other bits keep their value.
void CL_Sercos3App::SetState(uint32_t ulState) {
  taskLock();
  m_eState = ulState;
  const int lField = LedField(ulState);
  volatile uint32_t* pulLed = m_pulLedRegister;
  if (pulLed != nullptr && lField >= 0)
    *pulLed = (*pulLed & ~kLedMask) | (static_cast<uint32_t>(lField) << kLedShift);
  taskUnlock();
}

void CL_Sercos3App::SetPhaseSet(uint32_t ulPhase) { m_ulPhaseSet = ulPhase; }

int32_t CL_Sercos3App::WritePhaseSetPar(void* pBuffer) {
  uint32_t ul = 0;
  std::memcpy(&ul, pBuffer, sizeof(ul));
  // A written 7 becomes target 0, which takes a running bus down to phase 0.
  if (ul > 4) ul = 0;
  if (ul == m_ulPhaseSet && m_pSercos3 != nullptr) {
    m_pSercos3->m_lMaxRealTimeCycleJitter = 0;
    m_pSercos3->m_lMinRealTimeCycleJitter = 0;
  }
  SetPhaseSet(ul);
  return 0;
}

int32_t CL_Sercos3App::ReadApplicationStatePar(void* pBuffer) {
  const uint32_t ul = m_eState;
  std::memcpy(pBuffer, &ul, sizeof(ul));
  return 0;
}

// Hands the request to the application's task and polls until OnScan clears it. It must not be
// called from that task, which would then wait for itself until the time-out.
int32_t CL_Sercos3App::Scan(const char* pcReportFile) {
  if (MasterPhase() != 0) return SERC3APP_ERR_PHASE0_EXPECTED;
  if (m_eState == SERC3APP_STATE_SHUTDOWN) return SERC3APP_ERR_WRONG_PHASE;
  // A name cut to fit would name another file: it cannot be written.
  if (pcReportFile != nullptr && std::strlen(pcReportFile) >= kReportNameSize) return SERC3APP_ERR_REPORT_FILE;
  {
    ScanLock lock(m_pScanLock);
    std::snprintf(m_acScanReport, sizeof m_acScanReport, "%s", pcReportFile != nullptr ? pcReportFile : "");
    m_lScanResult = 0;
    // Set after the name and the result are in place, because this flag is what starts the scan.
    m_bScanRequest = true;
  }
  const int lRate = ClockRate();
  // Polls about ten times a second: at 1000 ticks per second the step is 100 ticks and the limit
  // 120000. Below 10 ticks per second the step is 1, since a step of 0 would never reach the
  // limit.
  const int lStep = lRate / 10 > 0 ? lRate / 10 : 1;
  const uint64_t ullLimit = static_cast<uint64_t>(kScanTimeOutMs) * static_cast<uint64_t>(lRate) / 1000;
  for (uint64_t ull = 0; m_bScanRequest && ull < ullLimit; ull += static_cast<uint64_t>(lStep)) taskDelay(lStep);
  // The report name is forgotten either way: a scan that ends after the
  // time-out writes no file.
  ScanLock lock(m_pScanLock);
  int32_t lResult = m_lScanResult;
  // Decided under the lock: a request still set means OnScan has delivered nothing. Clearing it
  // makes OnScan drop a result that comes later.
  if (m_bScanRequest) {
    m_bScanRequest = false;
    lResult = SERC3APP_ERR_TIMEOUT;
  }
  m_acScanReport[0] = '\0';
  return lResult;
}

int32_t CL_Sercos3App::ResetDiag() {
  if (m_pSercos3 == nullptr) return -1;
  const int32_t lResult = m_pSercos3->ResetDiag();
  // Only noted here; the shutdown step calls OnResetDiag, so the bus is still driven by one task.
  if (m_eState == SERC3APP_STATE_SHUTDOWN) m_bResetUserPhaseError = true;
  return lResult;
}

void CL_Sercos3App::CheckServiceChannel() {
  if (m_pSercos3 == nullptr) return;
  // Release comes before reserve, so with both requests pending the channels end up reserved.
  if (m_bRingRecoveryReleaseRequest) {
    m_pSercos3->ServiceChannelReleaseAll();
    m_bRingRecoveryReleaseRequest = false;
  }
  if (m_bRingRecoveryReserveRequest) {
    m_pSercos3->ServiceChannelReserveAll();
    m_bRingRecoveryReserveRequest = false;
    m_bRingRecoveryReserved = true;
  }
}

int32_t CL_Sercos3App::ChangeToPhase(int lPhase, bool bNoConnectErrors) {
  if (m_pSercos3 == nullptr) return -1;
  const auto pfn = m_pfnChangeToPhase != nullptr ? m_pfnChangeToPhase : MasterChangeToPhase;
  return pfn(m_pSercos3, lPhase, bNoConnectErrors);
}

// Without a master the phase counts as 0, so OnShutdown has no phase to leave.
int32_t CL_Sercos3App::MasterPhase() const { return m_pSercos3 != nullptr ? m_pSercos3->m_lPhase : 0; }

void CL_Sercos3App::NoteFirstStartupEnd() {
  m_bFirstStartupInProgress = false;
  // The phase 4 and shutdown steps call this each time, so only the first time is kept.
  if (m_ulFirstStartupInProgressAnfTime == 0)
    m_ulFirstStartupInProgressAnfTime = static_cast<uint32_t>(CL_Kel7Parameter::Timer10());
}

// ------------------------------------------------------------ the steps

void CL_Sercos3App::OnRun(int32_t*, int32_t*, uint16_t*) {
  const uint32_t ulTarget = m_ulPhaseSet;
  switch (m_eState) {
    case SERC3APP_STATE_INIT:
      // Stays in INIT, step after step, until both objects exist.
      if (g_pQuorvane != nullptr && g_pRtp != nullptr) {
        m_bFirstStartupInProgress = true;
        OnInit();
      }
      break;
    case SERC3APP_STATE_READY:
      // An error request left from before must not end the new run-up.
      m_bErrShutDownRequest = false;
      if (m_bShutDownRequestForever)
        SetState(SERC3APP_STATE_SHUTDOWN);
      else
        OnUserPhase0();
      break;
    case SERC3APP_STATE_SCAN:
      // A successful OnScan leaves the state at SCAN with the request cleared, so the next step
      // takes the bus back to phase 0. A request withdrawn at the time-out ends the same way.
      if (m_bScanRequest)
        OnScan();
      else
        OnUserPhase0();
      break;
    case SERC3APP_STATE_PHASE0:
      m_bErrShutDownRequest = false;
      if (ulTarget == 0) m_bFirstStartupInProgress = false;
      // The order sets the priority: a permanent shutdown beats a scan, and a scan beats the
      // run-up to phase 1.
      if (m_bShutDownRequestForever)
        SetState(SERC3APP_STATE_SHUTDOWN);
      else if (m_bScanRequest)
        SetState(SERC3APP_STATE_SCAN);
      else if (ulTarget > 0)
        OnUserPhase1();
      break;
    case SERC3APP_STATE_PHASE1:
    case SERC3APP_STATE_PHASE2:
    case SERC3APP_STATE_PHASE3:
      RunPhaseState(m_eState);
      break;
    case SERC3APP_STATE_PHASE4:
      NoteFirstStartupEnd();
      // An error is checked before a lowered target: it ends in SHUTDOWN and waits for a reset of
      // the diagnosis, while a lowered target ends in PHASE0.
      if (MasterPhase() != 4 || m_bErrShutDownRequest)
        OnErrShutdown();
      else if (ulTarget < 4)
        OnUserShutdown();
      else
        CheckServiceChannel();
      break;
    case SERC3APP_STATE_SHUTDOWN:
      NoteFirstStartupEnd();
      if (!m_bDeviceDiagStateSet) SetResetDeviceDiagState(true);
      if (!m_bShutDownRequestForever && m_bResetUserPhaseError) OnResetDiag();
      break;
    default:
      break;
  }
}

// The common step of phases 1 to 3 climbs one phase at a time but never descends by one. With
// target 2 in phase 3 the bus is shut down to phase 0, and later steps climb through 1 to 2.
void CL_Sercos3App::RunPhaseState(uint32_t ulPhase) {
  const uint32_t ulTarget = m_ulPhaseSet;
  if (ulTarget == ulPhase) m_bFirstStartupInProgress = false;
  if (MasterPhase() != static_cast<int32_t>(ulPhase) || m_bErrShutDownRequest) {
    OnErrShutdown();
  } else if (ulTarget < ulPhase) {
    OnUserShutdown();
  } else if (ulTarget > ulPhase) {
    if (ulPhase == 1)
      OnUserPhase2();
    else if (ulPhase == 2)
      OnUserPhase3();
    else
      OnUserPhase4();
  }
}

void CL_Sercos3App::OnInit() {
  if (GetHwType() == GLOBAL_HW_TYPE_0) {
    if (m_pSercos3 == nullptr || m_pSercos3->InitSercon100M() != 0) {
      std::printf("ERROR g_pSercos3->InitSercon100M()\n");
      // The permanent flag set next makes the shutdown step ignore a reset of the diagnosis, so no
      // run-up follows.
      SetState(SERC3APP_STATE_SHUTDOWN);
      m_bShutDownRequestForever = true;
      return;
    }
  } else {
    // No Sercos III bus on this board: its run-up will never end the
    // first start-up, so the applications must not wait for it.
    m_bFirstStartupInProgress = false;
  }
  if (g_pRtp != nullptr) g_pRtp->Init();
  SetState(SERC3APP_STATE_READY);
}

void CL_Sercos3App::OnUserPhase0() {
  // On other boards the state stays READY and no phase change is tried.
  if (GetHwType() != GLOBAL_HW_TYPE_0) return;
  SetState(ChangeToPhase(0) == 0 ? SERC3APP_STATE_PHASE0 : SERC3APP_STATE_SHUTDOWN);
}

void CL_Sercos3App::OnUserPhase1() {
  SetState(ChangeToPhase(1) == 0 ? SERC3APP_STATE_PHASE1 : SERC3APP_STATE_SHUTDOWN);
}

void CL_Sercos3App::OnUserPhase2() {
  SetState(ChangeToPhase(2, false) == 0 ? SERC3APP_STATE_PHASE2 : SERC3APP_STATE_SHUTDOWN);
}

void CL_Sercos3App::OnUserPhase3() {
  const int32_t lResult = ChangeToPhase(3);
  // This result is no error shutdown: the bus goes to PHASE0 and climbs again without a reset of
  // the diagnosis.
  if (lResult == -410) {
    // The addresses were reconfigured: the run-up starts again at 0.
    OnUserShutdown();
  } else {
    SetState(lResult == 0 ? SERC3APP_STATE_PHASE3 : SERC3APP_STATE_SHUTDOWN);
  }
}

void CL_Sercos3App::OnUserPhase4() {
  if (ChangeToPhase(4) == 0) {
    NoteFirstStartupEnd();
    SetState(SERC3APP_STATE_PHASE4);
  } else {
    SetState(SERC3APP_STATE_SHUTDOWN);
  }
}

void CL_Sercos3App::OnScan() {
  int32_t lResult = 0;
  // Phase 2 is tried only if phase 1 was reached. A failure of either gives Scan -422 and leaves
  // the state at SHUTDOWN.
  if (ChangeToPhase(1) != 0 || ChangeToPhase(2, true) != 0) {
    SetState(SERC3APP_STATE_SHUTDOWN);
    lResult = SERC3APP_ERR_CHANGE_PHASE;
  } else {
    // The file is written from this local copy without the lock, so Scan can still take the lock
    // and return at its time-out.
    char acReport[kReportNameSize];
    {
      // The name only while Scan still waits for it.
      ScanLock lock(m_pScanLock);
      std::snprintf(acReport, sizeof acReport, "%s", m_bScanRequest ? m_acScanReport : "");
    }
    if (acReport[0] != '\0' && m_pSercos3 != nullptr) lResult = m_pSercos3->ConfigInfoSave(acReport);
  }
  ScanLock lock(m_pScanLock);
  // The result is stored only while Scan still waits, and before the request is cleared, which is
  // Scan's sign to read it.
  if (m_bScanRequest) m_lScanResult = lResult;
  m_bScanRequest = false;
}

void CL_Sercos3App::OnShutdown(bool bError) {
  // The drives lose their enable and the reserved channels are released before the phase changes.
  if (m_pfnControllerEnableReset != nullptr) m_pfnControllerEnableReset();
  if (m_bRingRecoveryReserved && m_pSercos3 != nullptr) m_pSercos3->ServiceChannelReleaseAll();
  m_bRingRecoveryReleaseRequest = false;
  m_bRingRecoveryReserveRequest = false;
  m_bRingRecoveryReserved = false;
  if (MasterPhase() != 0) {
    // A failed change ends in SHUTDOWN even when the shutdown was asked for by the user.
    const int32_t lError = ChangeToPhase(0);
    if (lError != 0) {
      std::printf("ChangeToPhase0 lError=%d\n", static_cast<int>(lError));
      SetState(SERC3APP_STATE_SHUTDOWN);
      return;
    }
  }
  if (MasterPhase() == 0) SetState(bError ? SERC3APP_STATE_SHUTDOWN : SERC3APP_STATE_PHASE0);
}

void CL_Sercos3App::OnResetDiag() {
  // Cleared first, so a reset asked for while this one runs is kept for a later shutdown step.
  m_bResetUserPhaseError = false;
  if (m_bDeviceDiagStateSet) SetResetDeviceDiagState(false);
  // A change that failed after its phase was reached (a missing drive in
  // phase 2) left the bus there; the run-up can only start again from 0.
  if (MasterPhase() != 0) {
    // If phase 0 cannot be reached the state stays SHUTDOWN, and the next step sets the
    // connectors' flag again.
    OnShutdown(false);
    return;
  }
  SetState(SERC3APP_STATE_PHASE0);
}
