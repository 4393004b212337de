// The axis's IEC interface handlers: the Sercos III device functions an
// IEC program calls on an axis by its logical address. Each reads the
// arguments of its record and writes the result; where the axis lacks the
// object a row needs, the result stays as the IEC function preset it.
#include "Axis.h"

#include <cstring>

#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSm.h"
#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "PhaseSg.h"
#include "Setpos.h"
#include "SgCam.h"
#include "SgPos.h"
#include "SgPos3.h"
#include "TestIecPouCallContr.h"
#include "DriveOrimTorqueProfile.h"
#include "intLib.h"
#include "taskLib.h"

namespace {

// Carries IEC calls to the object of the axis that does the work. Master jobs go to m_pAxisMJob
// under a job id, while the Y offset, the termination of a job and a change of cam limits act
// straight on the generators, and the drive functions go to m_pDriveOrim. Handlers that touch a
// running job first compare its id with m_pAxisSm->m_lMJobId, so a late call cannot hit the job
// that followed. A missing object is usually a silent return, but some handlers write a code of
// their own such as -90, -99 or -3.
constexpr int kMaskEntry = static_cast<int>(0x80000000u);

// Tests the global debug flag before InsertM, so with debugging off a call costs only its
// arguments and one comparison.
template <class... A>
void Debug(int iLevel, int iLine, const char* pcFormat, A... a) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_Axis::kDebugComponent, CL_Axis::kDebugModule, iLevel, kMaskEntry, iLine, pcFormat,
                            a...);
}

// The highest mode of a Y offset start (3: relative to the last target).
constexpr uint32_t kYOffsetLastMode = 3;

// A byte argument in its record's 32-bit slot: the low byte.
uint8_t Byte(uint32_t ul) { return static_cast<uint8_t>(ul & 0xFFu); }

}  // namespace

// The order of the tests decides which code the caller sees: state -5, generator -6, target or
// velocity -2, accelerations -3, mode -4. With the state and generator in order, fVel = 0 and fDec
// = 0 together give -2, because the velocity is tested first. Nothing is started or handed to the
// drive unless every test passes.
int32_t CL_Axis::YOffsetStart(double dPos, float fVel, float fAcc, float fDec, int32_t lMode) {
  int32_t lResult;
  // -1 stands for a missing state machine, so that the range test below can treat it like a state.
  const int32_t lState = m_pAxisSm != nullptr ? static_cast<int32_t>(m_pAxisSm->m_eState) : -1;
  // The comparisons are written as !(x > 0) so that a NaN fails them too. The mode is compared as
  // unsigned, which catches negative values with one test: -1 becomes 4294967295 and is refused
  // with -4.
  if (lState < AXIS_STATE_READY || lState > AXIS_STATE_MASTER_SLAVE_JOB)
    lResult = -5;
  else if (m_pYOffsetSg == nullptr || !m_pYOffsetSg->m_bEnable)
    lResult = -6;
  // A target or velocity that is no finite number is refused with the
  // velocity's code, an infinite acceleration with the acceleration's.
  else if (!CL_Sg::AllFinite({dPos, fVel}) || !(fVel > 0.0f))
    lResult = -2;
  else if (!CL_Sg::AllFinite({fAcc, fDec}) || !(fAcc > 0.0f) || !(fDec > 0.0f))
    lResult = -3;
  else if (static_cast<uint32_t>(lMode) > kYOffsetLastMode)
    lResult = -4;
  else {
    lResult = m_pYOffsetSg->Start(dPos, fVel, fAcc, fDec, lMode);
    // The target is taken from the generator after Start, not from dPos: in a relative mode dPos
    // is a distance. With mode 3, a last target of 100 and dPos = 20, the drive needs the
    // resulting position and not 20.
    double dTarget = m_pYOffsetSg->m_dRefPos;
    if (m_pDriveOrim != nullptr) m_pDriveOrim->SetYOffsetRefPosition(&dTarget);
  }
  // Refusals are recorded as well, which is why the chain above sets lResult instead of returning
  // early.
  if (CL_TestIecPouCallContr::Recording()) SetLastIecPou("YOffsetStart", &lResult, sizeof lResult);
  return lResult;
}

// A deceleration that is zero, negative or NaN, or a missing generator, makes this a call without
// effect on the motion. The caller is not told, as there is no return value.
void CL_Axis::YOffsetStop(float fDec) {
  if (fDec > 0.0f && m_pYOffsetSg != nullptr) {
    // Stop has to run before m_dRefPos is read, since it moves that value to the braking end
    // point.
    m_pYOffsetSg->Stop(fDec);
    // The braking end point becomes the target the drive keeps.
    double dTarget = m_pYOffsetSg->m_dRefPos;
    if (m_pDriveOrim != nullptr) m_pDriveOrim->SetYOffsetRefPosition(&dTarget);
  }
  const int32_t lZero = 0;
  // The function has no result of its own, so a zero is recorded in its place, also when nothing
  // was stopped.
  if (CL_TestIecPouCallContr::Recording()) SetLastIecPou("YOffsetStop", &lZero, sizeof lZero);
}

// ---------------------------------------------------------------------
// The master job buffer.

void CL_Axis::Iec(AxisBufClear_struct* p) {
  if (m_pAxisMJob == nullptr) return;
  m_pAxisMJob->m_pBuf->Clear();
  p->Result = 0;
}

// Makes the same calls as AxisBufClear and reads no job id from the record: the clearing applies
// to the buffer as a whole.
void CL_Axis::Iec(JobClear_struct* p) {
  if (m_pAxisMJob == nullptr) return;
  m_pAxisMJob->m_pBuf->Clear();
  p->Result = 0;
}

void CL_Axis::Iec(AxisBufGetEmpty_struct* p) {
  if (m_pAxisMJob != nullptr) p->Result = m_pAxisMJob->GetEmpty() ? 1 : 0;
}

// Gives the same answer as AxisBufGetEmpty, under a second record type.
void CL_Axis::Iec(TestMasterBuffer_struct* p) {
  if (m_pAxisMJob != nullptr) p->Result = m_pAxisMJob->GetEmpty() ? 1 : 0;
}

void CL_Axis::Iec(AxisBufGetFull_struct* p) {
  if (m_pAxisMJob != nullptr) p->Result = m_pAxisMJob->GetFull() ? 1 : 0;
}

void CL_Axis::Iec(AxisBufGetMaxEntries_struct* p) {
  if (m_pAxisMJob != nullptr) p->Result = static_cast<int32_t>(m_pAxisMJob->GetMaxEntries());
}

void CL_Axis::Iec(AxisBufGetNumberOfEntries_struct* p) {
  if (m_pAxisMJob != nullptr) p->Result = static_cast<int32_t>(m_pAxisMJob->GetActualEntries());
}

void CL_Axis::Iec(AxisBufSetMaxEntries_struct* p) {
  if (m_pAxisMJob == nullptr) return;
  m_pAxisMJob->m_pBuf->SetMaxEntries(static_cast<uint32_t>(p->lNumberOfEntries));
  p->Result = 0;
}

// ---------------------------------------------------------------------
// Motion.

void CL_Axis::Iec(AxisYOffsetStart_struct* p) {
  p->Result = YOffsetStart(p->dPosition, p->fVelocity, p->fAcceleration, p->fDeceleration, p->uwMode);
}

void CL_Axis::Iec(AxisYOffsetStop_struct* p) {
  YOffsetStop(p->fDeceleration);
  // 0 says only that the call was made; it is also the answer when YOffsetStop found no generator
  // or no positive deceleration.
  p->Result = 0;
}

void CL_Axis::Iec(CamMasterRSetXLim2_struct* p) {
  if (m_pAxisSm == nullptr || m_pSgMCam == nullptr) return;
  // The id is read once, so the debug line and the comparison agree even if the job changes in
  // between.
  const int32_t lRunning = m_pAxisSm->m_lMJobId;
  Debug(8, __LINE__, "CamMasterRSetXLim2: m_lMJobId = %d\n", static_cast<int>(lRunning));
  // The limits belong to one particular job. If job 7 runs and the record names job 5, the answer
  // is -2 and the cam of job 7 keeps its limits.
  if (lRunning != p->lMasterJobId) {
    p->Result = -2;
    return;
  }
  p->Result = m_pSgMCam->CamRSetXLim(p->dLowerLimit, p->dUpperLimit, static_cast<E_CamLimitMode>(p->uwLowerLimitMode),
                                     static_cast<E_CamLimitMode>(p->uwUpperLimitMode));
}

void CL_Axis::Iec(CamMasterRStartGroup_struct* p) {
  if (m_pAxisMJob == nullptr) return;
  // The lists lie at 4-byte offsets of the record; their entries hold
  // doubles, so the job reads aligned copies.
  __EncoderList stStart, stLimit;
  // Both lists are copied at full size, whatever their counts say. The copies end with this call,
  // so CamMasterStart2 must take over what it needs and not keep their addresses.
  std::memcpy(&stStart, p->abyStartEncoderList, sizeof stStart);
  std::memcpy(&stLimit, p->abyLimitEncoderList, sizeof stLimit);
  p->Result = m_pAxisMJob->CamMasterStart2(p->stMaster, p->lProfilId, p->dXOffset, p->dYOffset, p->dXScale, p->dYScale,
                                           p->dLowerXLimit, p->dUpperXLimit,
                                           static_cast<E_CamLimitMode>(p->uwLowerLimitMode),
                                           static_cast<E_CamLimitMode>(p->uwUpperLimitMode), &stStart,
                                           p->lStartEncoderCount, &stLimit, p->lLimitEncoderCount, p->lJobId);
}

void CL_Axis::Iec(PosStart3_struct* p) {
  if (m_pAxisMJob == nullptr) return;
  p->Result = m_pAxisMJob->PosStart3(p->dPosition, p->fVelocity, p->fEndVelocity, p->fAcceleration, p->fDeceleration,
                                     p->fValue6, p->fJerk, p->uwMode, static_cast<int32_t>(p->ulJobId));
}

void CL_Axis::Iec(PosStart4_struct* p) {
  if (m_pAxisMJob == nullptr) return;
  // The argument order is that of PosStart3, but the seventh value is a smoothing in percent, 0 to
  // 100, instead of a jerk. The job record has one field for both, so the job type decides how it
  // is read.
  p->Result = m_pAxisMJob->PosStart4(p->dPosition, p->fVelocity, p->fEndVelocity, p->fAcceleration, p->fDeceleration,
                                     p->fValue6, p->fSmoothing, p->uwMode, static_cast<int32_t>(p->ulJobId));
}

void CL_Axis::Iec(PosTerminate2_struct* p) {
  if (m_pAxisSm == nullptr) {
    // Unlike most handlers, this one overwrites the preset result when the object is missing, so
    // the caller cannot take the preset for an answer.
    p->Result = -90;
    return;
  }
  int32_t lResult;
  // Holds off other tasks from the comparison of the id to the last termination. Without it a new
  // job could start in between and be ended in place of the one named.
  taskLock();
  // 1 means that the named job is not the running one: it is already over, still waiting or
  // unknown. Nothing is terminated then.
  if (m_pAxisSm->m_lMJobId != p->lJobId) {
    lResult = 1;
  } else {
    // The record does not say which position generator runs the job, so both are told to end.
    if (m_pSgPos != nullptr) m_pSgPos->PosTerminate();
    if (m_pSgPos3 != nullptr) m_pSgPos3->PosTerminate();
    // A running cam job ends too: an answer 0 says the job is over.
    if (m_pAxisSm->m_eMGenType == MGEN_CAM && m_pSgMCam != nullptr) m_pSgMCam->Terminate();
    // 0 requires both position generators to exist, whichever of them ran the job.
    lResult = (m_pSgPos != nullptr && m_pSgPos3 != nullptr) ? 0 : -90;
  }
  taskUnlock();
  p->Result = lResult;
}

void CL_Axis::Iec(FC_UserRefGeneratorStart_struct* p) {
  // Set first, so that a missing job object answers -99 and not the preset result.
  p->Result = -99;
  if (m_pAxisMJob != nullptr)
    p->Result = m_pAxisMJob->UserRefGeneratorStart(p->pEventCallback.get(), p->lRefAccMode, p->lJobId);
}

void CL_Axis::Iec(GetAxisState_struct* p) {
  if (m_pAxisSm != nullptr) p->Result = static_cast<int32_t>(m_pAxisSm->m_eState);
}

void CL_Axis::Iec(GetRefPosition_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->GetRefPosition();
}

void CL_Axis::Iec(GetRefPositionLastCycle_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->GetRefPositionLastCycle();
}

void CL_Axis::Iec(SetRefPosFromPos_struct* p) {
  if (m_pDriveOrim == nullptr) return;
  // The reference takes the actual position and is read back before a
  // cycle can move either.
  const int iKey = intLock();
  m_pDriveOrim->SetRefPosFromPos();
  const double d = m_pDriveOrim->GetRefPosition();
  // Puts back the state that intLock returned, so a caller that had interrupts locked already
  // keeps them locked. The result is written afterwards to keep the locked stretch short.
  intUnlock(iKey);
  p->Result = d;
}

// ---------------------------------------------------------------------
// Controller stop.

void CL_Axis::Iec(ControllerStopReset_struct* p) {
  if (m_pAxisCtrl != nullptr) p->Result = m_pAxisCtrl->UserResetControllerStop();
}

void CL_Axis::Iec(ControllerStopSet2_struct* p) {
  if (m_pAxisCtrl != nullptr) p->Result = m_pAxisCtrl->UserSetControllerStop2(p->fDeceleration, p->fValue2);
}

// An axis has no DC bus: both leave the preset result.
void CL_Axis::Iec(FC_DcBusDischarge_struct*) {}
void CL_Axis::Iec(FC_DcBusDischargeState_struct*) {}

// ---------------------------------------------------------------------
// The drive's functions.

void CL_Axis::Iec(BrakeReleaseSet_struct* p) {
  Debug(5, __LINE__, "ENTRY %s\n", "CL_Axis::BrakeReleaseSet");
  // Only the low byte reaches the drive: 0x101 arrives as 1 and 0x100 as 0.
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->BrakeReleaseSetInterface(Byte(p->ulValue));
  Debug(5, __LINE__, "EXIT  %s\n", "CL_Axis::BrakeReleaseSet");
}

void CL_Axis::Iec(DrvEncPositionGetState_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->GetDrvEncPositionGetState();
}

void CL_Axis::Iec(DrvEncSetPosition_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->SetDrvEncSetPosition(p->dPosition);
}

void CL_Axis::Iec(FanTempGet_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->FanTempGet();
}

void CL_Axis::Iec(FanTempSet_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->FanTempSet(p->lValue);
}

void CL_Axis::Iec(OverloadState_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->OverloadState();
}

void CL_Axis::Iec(OverloadLimit_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->OverloadLimit(p->dLowerLimit, p->dUpperLimit);
}

void CL_Axis::Iec(OverloadOff_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->OverloadOff();
}

void CL_Axis::Iec(OverloadOn_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->OverloadOn();
}

void CL_Axis::Iec(OverloadErrorQuit_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->SetOverloadQuit(Byte(p->ulValue));
}

void CL_Axis::Iec(OverloadWithTime_struct* p) {
  if (m_pDriveOrim == nullptr) return;
  // Also refuses limits that are not numbers.
  if (!(p->dLowerLimit < p->dUpperLimit)) {
    // Equal limits are refused too: 5.0 and 5.0 give -2, and the drive is not called.
    p->Result = -2;
    return;
  }
  p->Result = m_pDriveOrim->Overload(p->dTorque, p->dLowerLimit, p->dUpperLimit, p->uwTime);
}

void CL_Axis::Iec(PowerStageFrequencySet_struct* p) {
  // The drive takes a 16-bit value, so the upper half of the slot is dropped: 0x12000 arrives as
  // 0x2000.
  if (m_pDriveOrim != nullptr)
    p->Result = m_pDriveOrim->PowerStageFrequencySet(static_cast<uint16_t>(p->ulFrequency & 0xFFFFu));
}

void CL_Axis::Iec(TorqueCamGet_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->TorqueCamGet();
}

void CL_Axis::Iec(TorqueCamSet_struct* p) {
  if (m_pDriveOrim != nullptr) p->Result = m_pDriveOrim->TorqueCamSet(p->dTorque1, p->dTorque2, p->dTorque3);
}

namespace {
constexpr int32_t kNoTorqueProfile = -3;
// Folds a missing drive and a drive without torque profile into one null, so that its callers
// answer both with kNoTorqueProfile.
CL_DriveOrimTorqueProfile* ProfileOf(CL_DriveOrim* pDrive) { return pDrive != nullptr ? pDrive->m_pTorqueProfile : nullptr; }
}  // namespace

void CL_Axis::Iec(TorqueProfile_struct* p) {
  CL_DriveOrimTorqueProfile* pProfile = ProfileOf(m_pDriveOrim);
  if (pProfile == nullptr) {
    p->Result = kNoTorqueProfile;
    return;
  }
  // The word before the points is their number; the points are handed on
  // by their place in the record.
  int32_t lCount;
  // The pointer slot is read as a plain number and never followed. Copying its bits keeps the
  // sign: 0xFFFFFFFF becomes a count of -1.
  const uint32_t ulCount = p->pPoints.raw();
  std::memcpy(&lCount, &ulCount, sizeof lCount);
  p->Result = pProfile->TorqueProfile(lCount, reinterpret_cast<DRIVE_ORIM_TORQUE_PROFILE_POINTtag*>(p->abyPoints),
                                      p->dLow, p->dHigh);
}

void CL_Axis::Iec(TorqueProfileLimit_struct* p) {
  CL_DriveOrimTorqueProfile* pProfile = ProfileOf(m_pDriveOrim);
  p->Result = pProfile == nullptr ? kNoTorqueProfile : pProfile->TorqueProfileLimit(p->dLow, p->dHigh);
}

void CL_Axis::Iec(TorqueProfileOff_struct* p) {
  CL_DriveOrimTorqueProfile* pProfile = ProfileOf(m_pDriveOrim);
  if (pProfile == nullptr) {
    p->Result = kNoTorqueProfile;
    return;
  }
  // The call yields no code to pass on, so reaching it counts as success.
  pProfile->TorqueProfileOff();
  p->Result = 0;
}

void CL_Axis::Iec(TorqueProfileOn_struct* p) {
  CL_DriveOrimTorqueProfile* pProfile = ProfileOf(m_pDriveOrim);
  p->Result = pProfile == nullptr ? kNoTorqueProfile : pProfile->TorqueProfileOn();
}

// Tells the two missing cases apart, unlike the other profile handlers: no drive gives -3, while a
// drive without a profile leaves the preset result.
void CL_Axis::Iec(TorqueProfileState_struct* p) {
  if (m_pDriveOrim == nullptr) {
    p->Result = kNoTorqueProfile;
    return;
  }
  if (CL_DriveOrimTorqueProfile* pProfile = m_pDriveOrim->m_pTorqueProfile) p->Result = pProfile->TorqueProfileState();
}
