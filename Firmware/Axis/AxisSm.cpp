#include "AxisSm.h"

#include <cstdio>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSJob.h"
#include "Diag.h"
#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "PhaseSg.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "TestIecPouCallContr.h"

namespace {

constexpr int kComp = CL_AxisSm::kDebugComponent;
constexpr int kMod = CL_AxisSm::kDebugModule;
constexpr int kMask = static_cast<int>(0x80000000u);

#define AXISSM_DEBUG(level, ...)                                                  \
  do {                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                           \
      CL_GlobalDebug::InsertM(kComp, kMod, level, kMask, __LINE__, __VA_ARGS__);  \
  } while (0)

// The readiness bits of a drive status word.
constexpr uint16_t kReadyBits = 0xC000;
constexpr uint16_t kLogicReady = 0x4000;
constexpr uint16_t kPowerReady = 0x8000;
constexpr uint16_t kEnabled = 0xC000;
// Bit 3 of the status word: the drive follows the reference.
constexpr uint16_t kStatusBit3 = 0x0008;
// A generic Sercos drive carries the axis's address under this type.
constexpr uint32_t kTypeGenericDrive = 0x66000000u;

}  // namespace

void CL_AxisSm::Init(CL_Axis* pAxis) {
  m_pAxis = pAxis;
  if (pAxis == nullptr) return;
  m_pAxisMJob = pAxis->m_pAxisMJob;
  m_pAxisSJob = pAxis->m_pAxisSJob;
  m_pAxisCtrl = pAxis->m_pAxisCtrl;
  m_pSgPos = pAxis->m_pSgPos;
  m_pSgPos3 = pAxis->m_pSgPos3;
  m_pSgMCam = pAxis->m_pSgMCam;
  m_pSgSCam = pAxis->m_pSgSCam;
  m_pDriveOrim = pAxis->m_pDriveOrim;
  m_pYOffsetSg = pAxis->m_pYOffsetSg;
  m_pYAmplSg = pAxis->m_pYAmplSg;
}

void CL_AxisSm::ReInitObjParMembers() {
  m_lMJobId = 0;
  m_lSJobId = 0;
}

bool CL_AxisSm::GetAxisReady() { return m_bAxisReady; }

bool CL_AxisSm::TestStateLTReady() {
  const bool b = m_eState < AXIS_STATE_HOLD;
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording()) {
    uint8_t uc = b ? 1 : 0;
    m_pAxis->SetLastIecPou("TestStateLTReady", &uc, 1);
  }
  AXISSM_DEBUG(8, "TestStateLTReady this: 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  AXISSM_DEBUG(8, "TestStateLTReady m_pAxis: 0x%X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pAxis)));
  AXISSM_DEBUG(8, "TestStateLTReady GetSercosDeviceRef: 0x%X\n",
               static_cast<unsigned>(
                   reinterpret_cast<uintptr_t>(m_pAxis != nullptr ? m_pAxis->GetSercosDeviceRef() : nullptr)));
  AXISSM_DEBUG(8, "TestStateLTReady GetTestIecPouCallRef: 0x%X\n",
               static_cast<unsigned>(
                   reinterpret_cast<uintptr_t>(m_pAxis != nullptr ? m_pAxis->GetTestIecPouCallRef() : nullptr)));
  return b;
}

// ---------------------------------------------------------------------
// Helpers

uint16_t CL_AxisSm::DriveStatusWord() const {
  return m_pDriveOrim != nullptr ? m_pDriveOrim->GetSercosStatusWord() : 0;
}

void CL_AxisSm::SampleStatus() {
  CL_DriveOrim* pDrive = m_pDriveOrim;
  if (pDrive == nullptr) {
    m_uwStatus = 0;
    return;
  }
  // A single cycle without valid data from an active drive keeps the last
  // status: one lost telegram must not drop the axis out of its job.
  if (pDrive->m_lSlaveType == CL_SercosSlave::SLAVETYPE_ACTIVE &&
      (pDrive->m_ReceiveImage.uwConnectionControl & 1u) == 0 && pDrive->m_ulConnectionErrorCounter <= 1)
    return;
  m_uwStatus = static_cast<uint16_t>(pDrive->GetSercosStatusWord() & kReadyBits);
}

bool CL_AxisSm::GenericDrive() const {
  return m_pDriveOrim != nullptr &&
         (static_cast<uint32_t>(m_pDriveOrim->m_lLogAdr) & 0xFF000000u) == kTypeGenericDrive;
}

void CL_AxisSm::Follow() {
  if (m_pDriveOrim != nullptr) m_pDriveOrim->SetRefPosFromPos();
}

void CL_AxisSm::Ready(bool b) { m_bAxisReady = b; }

namespace {
// Without its controller logic an axis counts as blocked: it never moves.
bool EnableBlocked(const CL_AxisCtrl* p) { return p == nullptr || p->m_bEnableBlocked; }
bool StopActive(const CL_AxisCtrl* p) { return p == nullptr || p->m_bStopActive; }
}  // namespace

void CL_AxisSm::EnableLost() {
  m_fRampDec = 0.0f;
  m_pRampSg = nullptr;
  Ready(false);
  Follow();
  if (m_uwStatus == 0)
    m_eState = AXIS_STATE_NOT_READY;
  else if (m_uwStatus == kLogicReady)
    m_eState = AXIS_STATE_LOGIC_READY;
  else if (m_uwStatus == kPowerReady)
    m_eState = AXIS_STATE_POWER_READY;
}

void CL_AxisSm::Blocked() {
  m_fRampDec = 0.0f;
  m_pRampSg = nullptr;
  Ready(false);
  Follow();
  m_eState = AXIS_STATE_NOT_READY;
}

void CL_AxisSm::StartStopRamp() {
  const CL_AxisCtrl* pCtrl = m_pAxisCtrl;
  m_fRampDec = pCtrl->m_fActStopDec;
  // Until a jerk stop has given one (the flag is set from the start), no
  // jerk is in effect: the jerk-limited ramp cannot be planned without it
  // and would leave the reference standing at speed. Such a stop brakes
  // without jerk limitation.
  if (pCtrl->m_bStopWithJerk && pCtrl->m_dActStopJerk > 0.0) {
    if (m_pSgPos3 != nullptr) m_pSgPos3->StartPosStop(pCtrl->m_fActStopDec, pCtrl->m_dActStopJerk);
    m_pRampSg = m_pSgPos3;
  } else {
    if (m_pSgPos != nullptr) m_pSgPos->StartPosStop(pCtrl->m_fActStopDec, pCtrl->m_dStopShare);
    m_pRampSg = m_pSgPos;
  }
  m_eState = AXIS_STATE_STOPPING;
  Ready(false);
  for (CL_PhaseSg* p : {m_pYOffsetSg, m_pYAmplSg})
    if (p != nullptr && p->m_fDecPar > 0.0f) p->Stop(p->m_fDecPar);
}

void CL_AxisSm::TryNextMasterJob() {
  if (m_pAxisMJob == nullptr || m_pAxisMJob->m_pBuf->GetEmpty()) return;
  const int32_t lResult = m_pAxisMJob->Start(&m_pMGen, &m_eMGenType, &m_lMJobId, &m_lSJobLink);
  if (lResult != 0) {
    // The job is gone from the buffer: reported once, never retried.
    if (g_pDiag != nullptr && m_pAxis != nullptr) {
      char acText[40];
      std::snprintf(acText, sizeof acText, "GT=%d,MJId=%d", static_cast<int>(m_eMGenType),
                    static_cast<int>(m_lMJobId));
      g_pDiag->InsertMsg(kDiagStartFailed, m_pAxis->GibLogAdr(), GLOBAL_MSG_TYPE_DEFAULT, acText);
    }
    return;
  }
  m_eState = AXIS_STATE_MASTER_JOB;
  Ready(true);
  if (m_pAxisSJob != nullptr && !m_pAxisSJob->m_pBuf->GetEmpty()) TrySlaveJob();
}

void CL_AxisSm::TrySlaveJob() {
  if (m_eMGenType != MGEN_CAM || m_pAxisSJob == nullptr || m_pAxisSJob->m_pBuf->GetEmpty()) return;
  const int32_t lId = m_pAxisSJob->GetJobId();
  const bool bMay = m_lSJobLink == 0 || (m_lSJobLink > 0 && m_lSJobLink == lId);
  if (!bMay) return;
  if (m_pAxisSJob->Start() != 0) return;
  m_lSJobId = lId;
  m_eState = AXIS_STATE_MASTER_SLAVE_JOB;
  Ready(true);
}

void CL_AxisSm::GenericEnableCleanup() {
  if (!GenericDrive()) return;
  if ((m_pDriveOrim->m_uwCtrlWord & kReadyBits) == kLogicReady) m_pDriveOrim->ClearCtrlBits(kReadyBits);
}

// ---------------------------------------------------------------------
// The transition table

void CL_AxisSm::Cycle() {
  SampleStatus();
  switch (m_eState) {
    case AXIS_STATE_NOT_READY:
      Follow();
      if (m_uwStatus != 0) {
        m_eState = AXIS_STATE_LOGIC_READY;
        Ready(false);
      }
      break;
    case AXIS_STATE_LOGIC_READY:
      StepLogicReady();
      break;
    case AXIS_STATE_POWER_READY:
      StepPowerReady();
      break;
    case AXIS_STATE_READY:
      StepReady();
      break;
    case AXIS_STATE_MASTER_JOB:
      StepMasterJob();
      break;
    case AXIS_STATE_MASTER_SLAVE_JOB:
      StepMasterSlaveJob();
      break;
    case AXIS_STATE_STOPPING:
      StepStopping();
      break;
    case AXIS_STATE_STOPPED:
      StepStopped();
      break;
    default:
      break;
  }
}

void CL_AxisSm::StepLogicReady() {
  Follow();
  if (m_uwStatus == 0) {
    m_eState = AXIS_STATE_NOT_READY;
    Ready(false);
    return;
  }
  if (m_uwStatus == kLogicReady || (m_uwStatus >= kPowerReady && EnableBlocked(m_pAxisCtrl))) {
    if (m_uwStatus <= 0xBFFF) GenericEnableCleanup();
    return;
  }
  m_eState = AXIS_STATE_POWER_READY;
  Ready(false);
}

void CL_AxisSm::StepPowerReady() {
  if (m_uwStatus < kPowerReady) {
    m_eState = AXIS_STATE_NOT_READY;
    Ready(false);
    return;
  }
  if (m_uwStatus == kEnabled && (DriveStatusWord() & kStatusBit3) != 0) {
    m_eState = AXIS_STATE_READY;
    Ready(true);
    return;
  }
  if (GenericDrive()) {
    if (m_uwStatus == kPowerReady) GenericEnableCleanup();
    Follow();
  } else if (m_uwStatus == kPowerReady) {
    Follow();
  }
}

bool CL_AxisSm::LeaveMoving() {
  if (m_uwStatus != kEnabled) {
    EnableLost();
    return true;
  }
  if (StopActive(m_pAxisCtrl)) {
    if (EnableBlocked(m_pAxisCtrl))
      Blocked();
    else
      StartStopRamp();
    return true;
  }
  return false;
}

void CL_AxisSm::StepReady() {
  if (LeaveMoving()) return;
  if (m_pAxisMJob != nullptr && !m_pAxisMJob->m_pBuf->GetEmpty()) {
    TryNextMasterJob();
    return;
  }
  if (GenericDrive() && (DriveStatusWord() & kStatusBit3) == 0) {
    m_eState = AXIS_STATE_POWER_READY;
    Ready(false);
  }
}

void CL_AxisSm::StepMasterJob() {
  if (LeaveMoving()) return;
  if (m_pMGen != nullptr && m_pMGen->Cycle() == 1) {
    if (m_pAxisSJob != nullptr && !m_pAxisSJob->m_pBuf->GetEmpty()) TrySlaveJob();
    return;
  }
  m_eState = AXIS_STATE_READY;
  Ready(true);
  TryNextMasterJob();
}

void CL_AxisSm::StepMasterSlaveJob() {
  if (LeaveMoving()) return;
  if (m_pMGen != nullptr && m_pMGen->Cycle() == 1) {
    if (m_pSgSCam != nullptr && m_pSgSCam->Cycle() == 1) return;
    m_eState = AXIS_STATE_MASTER_JOB;
    Ready(true);
    TrySlaveJob();
    return;
  }
  m_eState = AXIS_STATE_READY;
  Ready(true);
  TryNextMasterJob();
}

bool CL_AxisSm::LeaveStopping() {
  if (m_uwStatus != kEnabled) {
    EnableLost();
    return true;
  }
  if (EnableBlocked(m_pAxisCtrl)) {
    Blocked();
    return true;
  }
  return false;
}

void CL_AxisSm::StepStopping() {
  if (LeaveStopping()) return;
  if (m_pAxisCtrl->m_fActStopDec > m_fRampDec) {
    StartStopRamp();
    return;
  }
  if (m_pRampSg != nullptr && m_pRampSg->Cycle() == 1) return;
  m_fRampDec = 0.0f;
  m_pRampSg = nullptr;
  m_eState = AXIS_STATE_STOPPED;
  Ready(false);
}

void CL_AxisSm::StepStopped() {
  if (LeaveStopping()) return;
  if (m_pAxisCtrl->m_ulStop != 0) return;
  m_eState = AXIS_STATE_READY;
  Ready(true);
}

void CL_AxisSm::Show() {
  auto ptr = [](const char* pcName, const void* p) { printf("CL_AxisSm %s = %p\n", pcName, p); };
  ptr("m_pAxis", m_pAxis);
  ptr("m_pAxisMJob", m_pAxisMJob);
  ptr("m_pAxisSJob", m_pAxisSJob);
  ptr("m_pAxisCtrl", m_pAxisCtrl);
  ptr("m_pSgPos", m_pSgPos);
  ptr("m_pSgPos3", m_pSgPos3);
  ptr("m_pDriveOrim", m_pDriveOrim);
  ptr("m_pSgMCam", m_pSgMCam);
  ptr("m_pSgSCam", m_pSgSCam);
  ptr("m_pYOffsetSg", m_pYOffsetSg);
  ptr("m_pYAmplSg", m_pYAmplSg);
  ptr("this", this);
}
