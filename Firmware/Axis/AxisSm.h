#pragma once
// The state machine of an axis, stepped once per real-time cycle by the
// axis. It follows the drive's readiness bits and the controller enable
// and stop, starts the queued jobs on their generators, cycles the running
// generator, and runs the controller-stop ramp. While the axis may not
// move, the drive's reference position follows its actual position.
//
// Cycle runs only in the real-time task; it allocates nothing and waits
// for nothing. The readers take single fields without a lock.

#include <cstdint>

#include "AxisJobRecords.h"
#include "SercosDeviceLogic.h"

class CL_Axis;
class CL_AxisCtrl;
class CL_AxisMJob;
class CL_AxisSJob;
class CL_DriveOrim;
class CL_PhaseSg;
class CL_Sg;
class CL_SgMCam;
class CL_SgPos;
class CL_SgPos3;
class CL_SgSCam;

enum E_AxisState : int32_t {
  AXIS_STATE_NOT_READY = 0,
  AXIS_STATE_LOGIC_READY = 1,
  AXIS_STATE_POWER_READY = 2,
  AXIS_STATE_READY = 3,
  AXIS_STATE_HOLD = 4,  // never entered: nothing sets the hold condition
  AXIS_STATE_MASTER_JOB = 5,
  AXIS_STATE_MASTER_SLAVE_JOB = 6,
  AXIS_STATE_STOPPING = 7,
  AXIS_STATE_STOPPED = 8,
};

class CL_AxisSm : public CL_SercosAxisSm {
 public:
  // The diagnosis of a master job its generator refused.
  static constexpr int kDiagStartFailed = 188;
  // Debug switches of the state machine.
  static constexpr int kDebugComponent = 3;
  static constexpr int kDebugModule = 25;

  CL_AxisSm() = default;
  virtual ~CL_AxisSm() = default;
  CL_AxisSm(const CL_AxisSm&) = delete;
  CL_AxisSm& operator=(const CL_AxisSm&) = delete;

  void Init(CL_Axis* pAxis);
  // Virtual so that the drive's run-up reaches it without linking the
  // state machine.
  virtual void ReInitObjParMembers();
  void Cycle();
  // True in the ready states 3 to 6.
  bool GetAxisReady() override;
  // True below the job states (0 to 3); recorded as an IEC call.
  bool TestStateLTReady() override;
  void Show();

  CL_Axis* m_pAxis = nullptr;
  CL_AxisMJob* m_pAxisMJob = nullptr;
  CL_AxisSJob* m_pAxisSJob = nullptr;
  CL_AxisCtrl* m_pAxisCtrl = nullptr;
  CL_SgPos* m_pSgPos = nullptr;
  CL_SgPos3* m_pSgPos3 = nullptr;
  CL_SgMCam* m_pSgMCam = nullptr;
  CL_SgSCam* m_pSgSCam = nullptr;
  CL_DriveOrim* m_pDriveOrim = nullptr;
  CL_PhaseSg* m_pYOffsetSg = nullptr;
  CL_PhaseSg* m_pYAmplSg = nullptr;
  E_AxisState m_eState = AXIS_STATE_NOT_READY;
  E_MGenType m_eMGenType = MGEN_NONE;
  CL_Sg* m_pMGen = nullptr;
  float m_fRampDec = 0.0f;
  int32_t m_lMJobId = 0;
  int32_t m_lSJobId = 0;
  int32_t m_lSJobLink = 0;
  bool m_bAxisReady = false;
  uint16_t m_uwStatus = 0;

 private:
  // The generator the running stop ramp was started on: a later change of
  // the stop's jerk flag must not switch the ramp to the idle other one.
  CL_Sg* m_pRampSg = nullptr;

  void SampleStatus();
  uint16_t DriveStatusWord() const;
  bool GenericDrive() const;
  void Follow();
  void Ready(bool b);
  // The sub-steps of the transition table.
  void EnableLost();
  void Blocked();
  void StartStopRamp();
  void TryNextMasterJob();
  void TrySlaveJob();
  void GenericEnableCleanup();
  // The readiness and stop rows of states 3, 5 and 6; true when one of
  // them took the cycle.
  bool LeaveMoving();
  // The readiness and enable rows of states 7 and 8.
  bool LeaveStopping();
  void StepLogicReady();
  void StepPowerReady();
  void StepReady();
  void StepMasterJob();
  void StepMasterSlaveJob();
  void StepStopping();
  void StepStopped();
};
