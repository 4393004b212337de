#pragma once
// The type controller of the axes of one axis type: of double or single
// servo drives (type byte 0x84, selection 0x10), of integrated servo
// motors (0x97, 0x20), or any other axis type a container is made for. It
// owns the axes in its table (index = instance byte - 1), runs their
// cycle, and serves the operations addressed by an axis's packed logical
// address: motion jobs, cam limits, job buffers, readiness and state,
// reference position and Y offset, controller stop by source, the
// priority of the axes' diagnosis tasks, and the axes' drive functions.
//
// An address resolves to an axis only when its type byte is the
// container's and its instance byte names an occupied entry; the
// parameter bits are ignored. The address 0 stands for every axis in the
// operations that say so (job clear, the buffers' capacity and clear, the
// readiness tests, the drive switches for every axis, and the stops by
// source and the drives' stop mode, which also take the type address).
// An address naming no axis reaches no axis and changes nothing; each
// operation then answers its own not-found result.

#include <cstdint>

#include "SercosDeviceContr.h"
#include "TimeDiff.h"

class CL_Axis;
class CL_AxisCtrl;
class CL_AxisSm;
class CL_DriveIntegrated;
class CL_DriveOrim;
class CL_DriveOrimTorqueProfile;

// The job-buffer selector of the buffer operations.
constexpr int32_t AXIS_BUF_SELECT_NONE = 0;
constexpr int32_t AXIS_BUF_SELECT_MASTER = 1;
constexpr int32_t AXIS_BUF_SELECT_SLAVE = 2;
constexpr int32_t AXIS_BUF_SELECT_BOTH = 3;

class CL_AxisContr : public CL_SercosDeviceContr {
 public:
  static constexpr int32_t kTypeLogAdrDxS = static_cast<int32_t>(0x84000000);
  static constexpr uint32_t kSelectionMaskDxS = 0x10;
  static constexpr int32_t kTypeLogAdrKMR = static_cast<int32_t>(0x97000000);
  static constexpr uint32_t kSelectionMaskKMR = 0x20;

  // Diagnosis and debug codes of the container's operations.
  static constexpr int kDiagWrongAxisId = 307;
  static constexpr int kDiagWrongAxisIdType = 2;
  static constexpr int kDebugComponent = 3;
  static constexpr int kDebugModule = 2;
  // The axis's enable parameter, read through the parameter interface.
  static constexpr int32_t kParControllerEnable = 0x39000003;
  // Results of the operations.
  static constexpr int32_t kErrJobIdNotRunning = -2;
  static constexpr int32_t kErrNoGenerator = -90;
  static constexpr int32_t kJobIdNotRunning = 1;
  static constexpr int32_t kBugfixShowNoAxis = -99;
  // The views of DriveOrimShow: 0 none to 8.
  static constexpr int32_t kDriveViewLast = 8;

  CL_AxisContr(int32_t lTypeLogAdr, int32_t lMaxAnzahl, uint32_t ulSelectionMask);
  // Deletes every axis of its table.
  ~CL_AxisContr() override;

  // Every axis's cycle in index order, timed on the 64-bit time-stamp
  // count into m_dCycleTimeNs.
  void Cycle() override;

  // --- motion operations, in the slot order of the device container ---
  // The type byte must be an axis type (0x84, 0x97, 0x66), else -1 before
  // any lookup; the axis's Y-offset start result, or 0 for the stop.
  int32_t AxisYOffsetStart(int lAxisId, double dPos, float fVelocity, float fAcceleration, float fDeceleration,
                           int32_t lMode) override;
  int32_t AxisYOffsetStop(int lAxisId, float fDeceleration) override;
  // True when that buffer holds no entry; true for no axis.
  bool TestMasterBuffer(int lAxisId) override;
  bool TestSlaveBuffer(int lAxisId) override;
  // The drive's reference position; 0.0 for no axis.
  double GetRefPosition(int lAxisId) override;
  // Selector 1 or 2: the buffer's full or empty state; false otherwise
  // and for no axis.
  bool AxisBufGetFull(int lAxisId, int32_t lBufSelect) override;
  bool AxisBufGetEmpty(int lAxisId, int32_t lBufSelect) override;
  // The selected buffers emptied (address 0: every axis's); 0, -1 for no
  // axis.
  int32_t JobClear(int lAxisId, bool bMaster, bool bSlave) override;
  // The container starts no master cam itself: the R variants answer -1,
  // the plain ones convert their limit flags and pass the R's answer on.
  int32_t CamMasterStart(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                         double dXScale, double dYScale, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax,
                         E_SetPosMode eMasterMode, double dMasterPos, E_SetPosMode eSlaveMode,
                         double dSlavePos) override;
  int32_t CamMasterRStart(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                          double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                          E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                          E_SetPosMode eSlaveMode, double dSlavePos) override;
  int32_t CamMasterStartTest(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                             double dXScale, double dYScale, double dXMin, double dXMax, bool bLimitMin,
                             bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos, E_SetPosMode eSlaveMode,
                             double dSlavePos, int32_t lJobId) override;
  int32_t CamMasterRStartTest(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                              double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                              E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                              E_SetPosMode eSlaveMode, double dSlavePos, int32_t lJobId) override;
  int32_t CamMasterSlaveStart(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                              double dXScale, double dYScale, double dXMin, double dXMax, bool bLimitMin,
                              bool bLimitMax, E_SetPosMode eMasterMode, double dMasterPos, E_SetPosMode eSlaveMode,
                              double dSlavePos, int32_t lSlaveJob) override;
  int32_t CamMasterRSlaveStart(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                               double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                               E_CamLimitMode eLimitMax, E_SetPosMode eMasterMode, double dMasterPos,
                               E_SetPosMode eSlaveMode, double dSlavePos, int32_t lSlaveJob) override;
  // The plain group start hands its start list and count to the R
  // variant as both its start and its limit list.
  int32_t CamMasterStartGroup(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                              double dXScale, double dYScale, double dXMin, double dXMax, bool bLimitMin,
                              bool bLimitMax, __EncoderList* pList, int32_t lCount, __EncoderList* pUnused,
                              int32_t lUnused) override;
  int32_t CamMasterRStartGroup(int lAxisId, int32_t lMaster, int32_t lProfilId, double dXOffset, double dYOffset,
                               double dXScale, double dYScale, double dXMin, double dXMax, E_CamLimitMode eLimitMin,
                               E_CamLimitMode eLimitMax, __EncoderList* pStartList, int32_t lStartCount,
                               __EncoderList* pLimitList, int32_t lLimitCount) override;
  // The master cam's X limits (the slave cam's for CamSlaveSetXLim): the
  // generator's answer (-99 for x2 not above x1); -1 for no axis or cam.
  // The ...2 variants act only while lJobId is the running master job,
  // else -2.
  int32_t CamMasterSetXLim(int lAxisId, double dX1, double dX2, bool bLimit1, bool bLimit2) override;
  int32_t CamMasterSetXLim2(int lAxisId, int32_t lJobId, double dX1, double dX2, bool bLimit1,
                            bool bLimit2) override;
  int32_t CamMasterRSetXLim(int lAxisId, double dX1, double dX2, E_CamLimitMode eMode1,
                            E_CamLimitMode eMode2) override;
  int32_t CamMasterRSetXLim2(int lAxisId, int32_t lJobId, double dX1, double dX2, E_CamLimitMode eMode1,
                             E_CamLimitMode eMode2) override;
  int32_t CamSlaveSetXLim(int lAxisId, double dX1, double dX2, bool bLimit1, bool bLimit2) override;
  // Selector 1 or 3: the master buffer, 2 or 3: the slave buffer; another
  // selector changes nothing. Address 0: every axis. 0; -1 for no axis.
  int32_t AxisBufSetMaxEntries(int lAxisId, int32_t lBufSelect, int32_t lEntries) override;
  int32_t AxisBufClear(int lAxisId, int32_t lBufSelect) override;

  // On the axis's controller-enable logic; every axis for the whole
  // container. An address naming no axis raises diagnosis 307.
  void SysSetControllerStop(int lLogAdr) override;
  void SysResetControllerStop(int lLogAdr) override;
  void DiagSetControllerStop(int lLogAdr) override;
  void DiagResetControllerStop(int lLogAdr) override;
  // The axis's result; 0 for the whole container; -1 for an address naming
  // no axis.
  int32_t UserSetControllerStop(int lLogAdr, float fPercent) override;
  int32_t UserSetControllerStop2(int lLogAdr, double dPercent, double dSharePercent) override;
  int32_t UserResetControllerStop(int lLogAdr) override;

  // On the axis's state machine; address 0: every axis, deciding at the
  // first axis that fails (true for an empty container). An address
  // naming no axis answers false and raises diagnosis 307.
  bool TestStateLTReady(int lAxisId) override;
  bool TestAxisReady(int lAxisId) override;
  bool TestNotAxisReady(int lAxisId) override;
  // The state machine's state number; -1 for no axis.
  int32_t GetAxisState(int lAxisId) override;

  // The drive's reference position after the change, read back before an
  // interrupt or another task can move it; -1.0 for no axis.
  double SetRefPosFromPos(int lAxisId) override;
  // Positioning jobs on the master buffer: the job object's answer; -1
  // for no axis. Without a job id the job object numbers the job.
  int32_t PosStart(int lAxisId, double dPos, double dVelocity, double dAcceleration) override;
  int32_t PosStartTest(int lAxisId, double dPos, double dVelocity, double dAcceleration, int32_t lJobId) override;
  int32_t PosStartNew(int lAxisId, double dPos, float fVelocity, float fEndVelocity, float fAcceleration,
                      float fDeceleration, float fSmoothing, int32_t lMode, int32_t lJobId) override;
  int32_t PosStart3(int lAxisId, double dPos, double dVelocity, double dEndVelocity, double dAcceleration,
                    double dDeceleration, double dEndAcceleration, double dJerk, int32_t lMode,
                    int32_t lJobId) override;
  int32_t PosStart4(int lAxisId, double dPos, float fVelocity, float fEndVelocity, float fAcceleration,
                    float fDeceleration, float fEndAcceleration, float fSmoothing, int32_t lMode,
                    int32_t lJobId) override;
  // Both positioning generators end their move; 0, -1 for no axis.
  int32_t PosTerminate(int lAxisId) override;
  // Slave cam jobs on the slave buffer: the job object's answer; -1 for
  // no axis.
  int32_t CamSlaveStart(int lAxisId, int32_t lProfilId, double dXOffset, double dYOffset, double dXScale,
                        double dYScale, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax) override;
  int32_t CamSlaveStartTest(int lAxisId, int32_t lProfilId, double dXOffset, double dYOffset, double dXScale,
                            double dYScale, double dXMin, double dXMax, bool bLimitMin, bool bLimitMax,
                            int32_t lJobId) override;
  int32_t CamSlaveCorrect1(int lAxisId, int32_t lProfilId, double dYScale, double dXMin, double dXMax,
                           bool bLimitMin, bool bLimitMax) override;
  int32_t CamSlaveCorrect1Test(int lAxisId, int32_t lProfilId, double dYScale, double dXMin, double dXMax,
                               bool bLimitMin, bool bLimitMax, int32_t lJobId) override;
  // Selector 1: the master buffer, 2: the slave buffer; -1 for another
  // selector and for no axis.
  int32_t AxisBufGetMaxEntries(int lAxisId, int32_t lBufSelect) override;
  int32_t AxisBufGetActualEntries(int lAxisId, int32_t lBufSelect) override;
  int32_t AxisBufInsert(int lAxisId, int32_t lBufSelect) override;
  int32_t AxisBufRemove(int lAxisId, int32_t lBufSelect) override;
  // As SetRefPosFromPos with the generators' setters.
  double SetMasterRefPos(int lAxisId, double dPos) override;
  double SetSlaveRefPos(int lAxisId, double dDelta) override;
  // Both job buffers of every axis back to one entry.
  void ResetIECTasks() override;
  void CycleRead() override;
  void CycleWriteData() override;
  // Every axis's diagnosis task: true when every one took the priority.
  bool SetPriority(int32_t lPriority) override;
  // Ends the positioning only while lJobId is the axis's running master
  // job: 0; 1 for another job (nothing ended); -90 without state machine
  // or a positioning generator; -1 for no axis.
  int32_t PosTerminate2(int lAxisId, int32_t lJobId) override;
  // "CL_AxisContr::Show", then every axis's display.
  void Show() override;

  // --- drive functions (AxisContrDrive.cpp) ---
  // Each is the drive's answer for the addressed axis; -1 for an address
  // naming no axis (or an axis without drive) unless told otherwise.
  int32_t OverloadOn(int lAxisId) override;
  // Address 0: every axis. 0, also for no axis.
  int32_t OverloadOff(int lAxisId) override;
  int32_t OverloadState(int lAxisId) override;
  int32_t OverloadErrorQuit(int lAxisId, uint8_t ucQuit) override;
  // Without effect: -1.
  int32_t OverloadErrorOn(int lAxisId) override;
  int32_t OverloadErrorOff(int lAxisId) override;
  // -2 (recorded) unless the lower limit is below the upper one; the drive
  // is then left as it is.
  int32_t OverloadLimit(int lAxisId, double dLow, double dHigh) override;
  int32_t Overload(int lAxisId, double dTorqueLimit, double dLow, double dHigh, uint16_t uwTime) override;
  int32_t SpeedTorqueCurveOn(int lAxisId) override;
  int32_t SpeedTorqueCurveOff(int lAxisId) override;
  int32_t SpeedTorqueCurve(int lAxisId, double dTe, double dVe, double dTc, double dVc) override;
  // The switch's low byte reaches the drive.
  int32_t SpeedTorqueCurveSet(int lAxisId, int32_t lOn, double dTe, double dVe, double dTc, double dVc) override;
  int32_t TorqueCamGet(int lAxisId) override;
  int32_t TorqueCamSet(int lAxisId, double dTorque1, double dTorque2, double dTorque3) override;
  // On the drive's torque profile: -3 for no axis or a drive without one.
  // TorqueProfileOff answers 0 (address 0: every profile).
  int32_t TorqueProfile(int lAxisId, int32_t lCount, DRIVE_ORIM_TORQUE_PROFILE_POINTtag* pPoints, double dLow,
                        double dHigh) override;
  int32_t TorqueProfileOn(int lAxisId) override;
  int32_t TorqueProfileOff(int lAxisId) override;
  int32_t TorqueProfileState(int lAxisId) override;
  int32_t TorqueProfileLimit(int lAxisId, double dLow, double dHigh) override;
  // The drive family's brake release.
  int32_t BrakeReleaseSet(int lAxisId, uint8_t ucRelease) override;
  int32_t BrakingJerkLimitSet(int lAxisId, uint8_t ucOn, uint32_t ulLimit) override;
  // The switches' low bytes reach the drive.
  int32_t CoastOptionSet(int lAxisId, int32_t lMode, int32_t lOption1, int32_t lOption2) override;
  // Address 0 and the container's own address: every axis.
  int32_t DriveStopModeSet(int lAxisId, uint16_t uwMode, uint16_t uwOption1, uint16_t uwOption2) override;
  // Address 0: every axis. 0 for no axis.
  int32_t SetReadyOption(int lAxisId, bool bOption) override;
  int32_t UzkInfluenceSet(int lAxisId, bool bOn) override;
  // Integrated drives only: -1 for another drive. A temperature getter's
  // refusal of another drive (or of no pointer) is recorded.
  int32_t MotorlessSet(int lAxisId, uint8_t ucOn) override;
  int32_t EncoderTempGet(int lAxisId, int16_t* pwTemp) override;
  int32_t PATempGet(int lAxisId, int16_t* pwTemp) override;
  int32_t BoardTempGet(int lAxisId, int16_t* pwTemp) override;
  int32_t RtDriveDataDintGet(int lAxisId, int32_t lChannel, int32_t* plValue) override;
  // -1 without a pointer.
  int32_t RtDriveDataTypeGet(int lAxisId, int32_t lChannel, int16_t* pwType) override;
  int32_t RtDriveDataTypeSet(int lAxisId, int32_t lChannel, int16_t wType) override;
  int32_t DrvEncPositionGetState(int lAxisId) override;
  int32_t DrvEncSetPosition(int lAxisId, double dPos) override;
  int32_t SetMotorNomCurrFactor(int lAxisId, int32_t lFactor) override;
  // The Sercos slave of a generic drive's axis (type byte 0x66; -1 for
  // another): its operation mode (0 to 7) and its control word. While a
  // party blocks the axis's enable, bits that switch the drive on are
  // refused (-1, nothing changed).
  int32_t SercosGetOperationMode(int lAxisId) override;
  int32_t SercosSetOperationMode(int lAxisId, int32_t lMode) override;
  int32_t SercosSetCtrlBits(int lAxisId, uint16_t uwBits) override;
  int32_t SercosClearCtrlBits(int lAxisId, uint16_t uwBits) override;
  // Nothing to calculate: -1.
  int32_t SercosCalculateParams(int lAxisId) override;
  // The drive's delays in ms; 0.0 for no axis.
  double GetPosDelayMS(int lAxisId);
  double GetDrivePosDelayMS(int lAxisId);
  double GetDriveRefPosDelayMS(int lAxisId);

  // Empties the selected buffers of one axis; 0, -1 without axis.
  int32_t JobClearInstanz(CL_Axis* pAxis, bool bMaster, bool bSlave);
  // True when the addressed axis (no axis, for the whole container)
  // reports its controller enabled; false for an address naming no axis.
  bool TestControllerEnableNotSet(int lLogAdr);

  // Shell: every axis's drive display.
  void ShowDriveOrim();
  // One view (1 to 8) of the drive of the axis at a table index; nothing
  // for another index or view.
  void DriveOrimShow(int lIndex, int lSelect);
  // The drive's Sercos slave settings: 0; -99 for no axis.
  int32_t SercosBugfixShow(int lAxisId);

  // The time-stamp count Cycle is timed on (tests set their own clock).
  static uint64_t (*m_pfnGetTsc64)();

  CL_TimeDiff m_CycleTime;
  double m_dCycleTimeNs = 0.0;

 private:
  CL_Axis* Axis(int lAxisId);
  // fn(axis) for every entry present, index 0 up; fn false ends the walk.
  template <class F>
  void EachAxis(F fn);
  // The axes the address names (one, or every one for instance byte 0);
  // fn(axis) false ends the walk. False when a single address is not in
  // the container.
  template <class F>
  bool ForAxes(int lLogAdr, F fn);
  // A system or diagnosis stop operation; bDiag writes the diagnosis
  // operations' debug lines.
  void StopBySource(int lLogAdr, int32_t (CL_AxisCtrl::*pfn)(), const char* pcName, const char* pcSignature,
                    bool bDiag);
  template <class F>
  int32_t UserStop(int lLogAdr, F fn);
  void ReportWrongAxisId(const char* pcName) const;
  // A readiness test: address 0 every axis until one answers other than
  // bWanted; one axis: its answer.
  bool ReadyTest(int lAxisId, bool (*pfn)(CL_Axis*), bool bWanted, const char* pcName, const char* pcSignature);
  // The selected buffers of the addressed axes (0: every axis) through
  // fn(buffer), each axis handled recorded under pcRecord with 0.
  template <class F>
  int32_t OnSelectedBuffers(int lAxisId, int32_t lBufSelect, const char* pcRecord, F fn);
  // One buffer by selector 1 or 2: fn(master job) or fn(slave job).
  template <class R, class F>
  R OnOneBuffer(int lAxisId, int32_t lBufSelect, R rNone, R rOther, F fn);
  template <class F>
  double ChangeRefPos(int lAxisId, const char* pcRecord, F fnSet);
  int32_t MasterCamXLim2(int lAxisId, int32_t lJobId, double dX1, double dX2, E_CamLimitMode eMode1,
                         E_CamLimitMode eMode2);
  // fn(drive) of the addressed axis, lNone without one; OnEveryDrive
  // takes address 0 for every axis and answers the first non-zero result.
  template <class F>
  int32_t OnDrive(int lAxisId, int32_t lNone, F fn);
  template <class F>
  int32_t OnEveryDrive(int lAxisId, int32_t lNone, F fn);
  // fn(profile) of the axis's drive; -3 (traced as the exit of pcName)
  // without one.
  template <class F>
  int32_t OnTorqueProfile(int lAxisId, const char* pcName, F fn);
  // fn(axis, slave) for an axis of a generic drive; -1 otherwise.
  template <class F>
  int32_t OnGenericSlave(int lAxisId, F fn);
  static CL_DriveIntegrated* IntegratedDrive(CL_Axis* pAxis);
  int32_t DriveTemperature(int lAxisId, int16_t* pwTemp, const char* pcName, const char* pcSignature,
                           int32_t (CL_DriveOrim::*pfnGet)(void*));
  double OnDriveDelay(int lAxisId, double (CL_DriveOrim::*pfn)());
};

// Stands beside an axis container; it keeps nothing.
class CL_AxisContrStaticFunc {
 public:
  explicit CL_AxisContrStaticFunc(CL_AxisContr* pAxisContr);
};

extern "C" {
// Shell: the containers' debug log (module 3, sub-module 2) at level 255
// with the global debug switch on, or at 0 with it off; 0.
int AxisContrDebugOn(void);
int AxisContrDebugOff(void);
// Shell: kept for the command lists; they show nothing.
int AxisShowPt(void);
int DriveOrimShow(void);
}
