#pragma once
// The drive side of one servo axis: it turns the reference position the
// axis's set-point generators write into the drive's cyclic words, turns
// the drive's answer back into actual positions and velocities, owns the
// drive's unit system (user units, encoder increments, 24.8 fixed-point
// velocities and accelerations per Sercos cycle) and relates the
// controller's positions to the drive shaft by the drive's delays.
//
// It is a position source for encoders and cams, and its positions are
// set and shifted through the position-setting interface. The drive
// families derive from it and supply the operations left pure here and the
// constants of their family. The axis owns the drive and hands itself to
// it in Init.
//
// T below is the Sercos cycle time in ms (1 without the object registry).

#include <cstddef>
#include <cstdint>

#include "EncSource.h"
#include "Kel7AnyObjekt.h"
#include "PosVelTsc.h"
#include "SercParameter.h"
#include "SercosSlave.h"
#include "SetposBasis.h"
#include "Xchg1ToMany.h"

class CL_Axis;
class CL_Kel7Par;
class CL_PhaseSg;
class CL_SercosSlaveExtDiag;
class CL_DriveOrimTorqueProfile;

// The shell's switch for the tact form of SetMeasureTime: while not 0 the
// drive's measuring tact is left as it is. 0 at start.
extern int32_t g_lSetMeasureTime;

// How far the drive data of the run-up are (2 is not used).
enum E_PAR_TYPE : int32_t {
  E_PAR_TYPE_UNDEFINED = 0,
  E_PAR_TYPE_DEFAULT_INITIALIZED = 1,
  E_PAR_TYPE_DRIVE_VERSION_READ = 3,
  E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3 = 4,
  E_PAR_TYPE_DRIVE_DATA_READ = 5,
  E_PAR_TYPE_CALCULATED = 6,
  E_PAR_TYPE_DRIVE_DATA_WRITTEN = 7,
};

// Where the MDT acceleration word comes from: formed from the reference
// positions, or given by a generator each cycle.
enum E_REF_ACCELERATION_MODE : int32_t {
  REF_ACCELERATION_MODE_INTERNAL = 0,
  REF_ACCELERATION_MODE_EXTERNAL = 1,
};

class CL_DriveOrim : public CL_SetposBasis, public CL_EncSource, public CL_SercosSlave, public CL_Kel7AnyObjekt {
 public:
  // Flag word: the device-type check of the Sercos III connection is off.
  static constexpr uint32_t kFlagNoDeviceTypeCheck = 0x20;
  // The drive's delay parameters (P-0-0037 actual, P-0-0038 reference), ns.
  static constexpr uint16_t kIdnPosDelay = 0x8000 + 37;
  static constexpr uint16_t kIdnRefPosDelay = 0x8000 + 38;
  // The drive's firmware from which the speed word counts double.
  static constexpr int32_t kSpeedWordDoubledFromFW = 2180;

  // The slave's constructor arguments; a drive built on its own has no
  // Sercos device until one is given.
  CL_DriveOrim(int lLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
               int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
               E_SercosDeviceType eDeviceType, CL_SercosDevice* pSercosDevice = nullptr);
  ~CL_DriveOrim() override;

  // Position setting: the reference, actual and shaft positions move
  // together with the offsets carried to the drive, so the increments
  // sent to and received from the drive do not jump.
  void SetPosAbs(double dPos) override;
  void SetPosRel(double dDelta) override;
  // The drive keeps no virtual position.
  void SetPosAbsVirtuell(double dPos) override;
  // The phase operations act on the axis's Y-offset generator; without one
  // they change nothing.
  void SetPosAbsPhase(double dPos) override;
  void SetPosRelPhase(double dDelta) override;
  // The actual position without Y offset; the actual position at the shaft.
  double* GetPositionRef() override;
  double GetPositionData() override;

  // The drive's own operations, in their slot order.
  virtual void Init(CL_Axis* pAxis);
  virtual void ReInitMembers();
  void CycleRead() override;
  void CycleWrite() override;
  virtual int32_t RegisterParameter();
  // The phase-event handlers of the slave stay reachable beside the
  // drive's phase tasks.
  using CL_SercosSlave::TasksBeforePhase0;
  using CL_SercosSlave::TasksPhase0;
  using CL_SercosSlave::TasksPhase1;
  using CL_SercosSlave::TasksPhase2;
  using CL_SercosSlave::TasksPhase3;
  using CL_SercosSlave::TasksPhase4;
  int32_t TasksBeforePhase0(int lPreviousPhase) override;
  int32_t TasksPhase0(int lPreviousPhase) override;
  int32_t TasksPhase1() override;
  int32_t TasksPhase2() override;
  int32_t TasksPhase3() override;
  int32_t TasksPhase4() override;
  virtual void TasksConnectSercosSlave();
  // As a position source: T + the master's dead time + the drive's
  // reference-position delay, ms.
  double GetPosDelayMS() override;
  int32_t SetSignalBuffer1(int lSignal) override;
  int32_t SetSignalBuffer2(int lSignal) override;
  int32_t SetMeasureTime(uint32_t& rulUs, bool bMaxSampling) override;
  void SetTraceStart() override;
  void ResetTraceStart() override;
  // The shell display (DriveOrimShow.cpp): the sections whose bits the
  // level sets (-1 all), after a header when one of bits 0 to 8 is set.
  // It reads the members without a lock and changes nothing.
  virtual int32_t Show(int32_t lLevel);
  virtual int32_t ShowObjParRead();
  virtual int32_t ShowObjParWrite();
  virtual int32_t ShowSercosParRead();
  virtual int32_t ShowSercosParWrite();
  virtual int32_t ShowInternalSercos();
  virtual int32_t ShowConstDefine();
  virtual int32_t ShowCyclicData();
  virtual int32_t ShowSysBauAccessMember();
  // Interface hooks a drive family supports; here they do nothing: 0.
  virtual int32_t BrakeReleaseSetInterface(uint8_t ucRelease);
  virtual int32_t FanTempSet(int32_t lTemperature);
  virtual int32_t FanTempGet();
  virtual int32_t SetRtDriveDataType(int32_t lChannel, int16_t wType) = 0;
  virtual int32_t GetRtDriveDataDint(int32_t lChannel, int32_t* plValue) = 0;
  // The actual position in increments within the encoder's range, units.
  virtual double GetEncoderPositionValue();
  // Switches the drive's identification display off.
  int32_t ResetIdentifyDevice() override;
  virtual int32_t SetO_0Interface(int32_t lValue);
  virtual int32_t SetFailSaveInterface(int32_t lValue);
  virtual int32_t SetPhaseCheckInterface(int32_t lValue);
  virtual int32_t SetBrakeCouplingTimeInterface(int32_t& rlTime);
  virtual int32_t SetBrakeDisconnectionTimeInterface(int32_t& rlTime);
  // 2^-20 and 2^-15.
  virtual double GetNormKIsqEffConst();
  virtual double GetNormVelFFTtotConst();
  // Simulates the drive's answer while it is not on the bus.
  virtual void VirtualDevice() = 0;
  uint16_t GetVirtualSercosStatusWord() override;
  virtual void InitOrimStatuswort() = 0;
  // Bit 3 of the stop mode.
  int32_t DiagResetControllerEnableBlocked() override;

  // The display's plain sections.
  void ShowHeader();
  void ShowInternalMember();
  void ShowInternalAllg();
  void ShowInternalObjPar();
  void ShowConversionCoefficients();
  void ShowOverloadData();
  void ShowPositionData();
  void ShowConst();
  void ShowConstMember();

  // The service channel (DriveOrimPhases.cpp). Every transfer the drive
  // makes of its own, in the run-up and from its settings, is one record
  // through one seam, with one time-out.
  struct S_DriveServiceData {
    enum E_Kind : int32_t { READ = 0, READ_VARIABLE = 1, WRITE = 2, WRITE_VARIABLE = 3 };
    E_Kind eKind;
    // A 16-bit IDN; with bSercos3Slave an extended IDN, carried by the
    // axis's Sercos III slave.
    uint32_t ulIdn;
    bool bSercos3Slave;
    void* pData;
    // Bytes; a variable read's maximum, and the bytes it received.
    uint16_t uwLength;
    uint16_t uwActLength;
    int32_t lTimeout;  // ticks
  };
  // The slave's service data (the Sercos III slave's with bSercos3Slave;
  // without one nothing is transferred: 0). 0 or the channel's code.
  static int32_t ServiceDataOnChannel(CL_DriveOrim* pDrive, S_DriveServiceData& rst);
  static int32_t (*m_pfnServiceData)(CL_DriveOrim* pDrive, S_DriveServiceData& rst);
  // One second per millisecond of cycle time, in the controller's clock
  // ticks (the operating system's without the controller object).
  static int32_t ServiceTimeout();

  // Cyclic words (DriveOrimCyclic.cpp). MDT words 0..3 lie at the start of
  // the send image: reference position low and high, acceleration word,
  // ORIM control word; AT words 0..2 at the start of the receive image:
  // actual position low and high, ORIM status word.
  static constexpr uint16_t kOrimTraceStart = 0x0001;  // internal mode: acceleration word saturated
  static constexpr uint16_t kOrimOverloadWindow = 0x0004;
  // The drive's trace parameters (P-0-0609, P-0-0610, P-0-0613, P-0-0614).
  static constexpr uint16_t kIdnSignalBuffer1 = 0x8000 + 609;
  static constexpr uint16_t kIdnSignalBuffer2 = 0x8000 + 610;
  static constexpr uint16_t kIdnMeasureTact = 0x8000 + 613;
  static constexpr uint16_t kIdnMeasureCount = 0x8000 + 614;
  // The counter word at the start of the current real-time cycle, for the
  // position record's stamp; linked where the image has the cycle.
  static uint32_t (*m_pfnCycleClockBegin)();
  uint16_t* GetMdtCyclicDataRef() { return reinterpret_cast<uint16_t*>(m_SendImage.aucData); }
  uint16_t GetSignalStatusWord() const;
  // Under the task lock: the phase tasks, the torque profile and the
  // trace change the word beside the cycle.
  void SetOrimControlWordBits(uint16_t uwMask);
  void ResetOrimControlWordBits(uint16_t uwMask);
  // The bits of the ORIM control word in the send image that another
  // object writes at the real-time data step; the drive's cycle keeps
  // them as they are. None here.
  virtual uint16_t OrimControlWordBitsOfOthers() const { return 0; }
  // Channel 0 only: -3 for another, *pwType untouched.
  int32_t GetRtDriveDataType(int32_t lChannel, int16_t* pwType);
  // The Sercos III device words as uint16 into the buffer, 0 without a
  // Sercos III slave. 0.
  int32_t GetDeviceControlWord(void* pBuffer);
  int32_t GetDeviceStatusWord(void* pBuffer);
  // The tact form of the measuring time; the write's result.
  int32_t SetMeasureTime(int32_t lTact);
  // P-0-0614 as signed 16 bits; 0 when not read.
  int32_t GetMeasureCount();

  // Unit conversions. Integer results are truncated toward zero; outside
  // the word's range they saturate and NaN gives 0.
  static double Vel_UpS2UpT(double dUnitsPerS);
  static double Acc_UpSS2UpTT(double dUnitsPerS2);
  int32_t Units2Incr(double dUnits);
  double Incr2UnitsNoDir(int32_t lIncr);
  int32_t UnitsSecToVelocity24_8NoDir(float fUnitsPerS);
  int32_t UnitsSecSecToAcceleration24_8NoDir(float fUnitsPerS2);
  double Velocity24_8ToUnitsSecNoDir(int32_t lVel24_8);
  double Velocity24_8ToUnitsSecDir(int32_t lVel24_8);
  double Acceleration24_8ToUnitsSecSecNoDir(int32_t lAcc24_8);
  double Acceleration24_8ToUnitsSecSecDir(int32_t lAcc24_8);
  double Velocity24_8ToUnitsCycle(int32_t lVel24_8);
  double Acceleration24_8ToUnitsCycleCycle(int32_t lAcc24_8);
  float VelocityIncrToUnits(int16_t wIncrPerCycle);
  float SpeedToUnitsSecDir(int16_t wSpeed);

  // Getters.
  double* GetRefPositionRef() { return &m_dRefPos; }
  int32_t* GetRefVelocity24_8Ref() { return &m_lRefVelocity24_8; }
  int32_t GetRefVelocity24_8() const { return m_lRefVelocity24_8; }
  int32_t GetRefAcceleration24_8() const { return m_lRefAcceleration24_8; }
  int32_t* GetMechVelocity24_8Ref() { return &m_lMechVelocity24_8; }
  int32_t* GetMechRefVelocity24_8Ref() { return &m_lMechRefVelocity24_8; }
  float* GetIntMaxAccRef() { return &m_dIntMaxAcc; }
  float GetIntMaxAcc() const { return m_dIntMaxAcc; }
  float GetIntMaxVel() const { return m_fIntMaxVel; }
  float GetMaxAcc() const { return m_fMaxAcc; }
  float GetMaxVel() const { return m_fMaxVel; }
  int32_t GetStopTimeLim() const { return m_lStopTimeLim; }
  double GetDirection() const { return m_dDirection; }
  bool* GetYAmplEnableReference() { return &m_bYAmplEnable; }
  bool* GetYOffsetEnableReference() { return &m_bYOffsetEnable; }
  double GetRefPositionLastCycle() const { return m_dRefPosLastCycle; }

  // Reference position. The master generator of the cycle sets it, the
  // slave generators add to it.
  void SetMasterRefPos(double dPos);
  void SetSlaveRefPos(double dDelta);
  // An active slave's reference takes its actual position.
  void SetRefPosFromPos();
  void SetRefPosFromPosLock();
  // Recorded as the axis's last IEC call while recording is on.
  double GetRefPosition();
  // The newest published record for a reader in another task: reference
  // position and velocity, the counter now and the record's age in µs. 0.
  int32_t GetPosVelTime(double* pdPos, double* pdVel, uint32_t* pulTsc, double* pdAgeUs);
  // µs between a record's counter stamp and a later counter reading; the
  // low words may have wrapped in between.
  static double PosVelAgeUs(uint32_t ulTscNow, uint32_t ulTscRecord);

  // Delays.
  // Reads P-0-0038 and P-0-0037; stores both only when both reads
  // succeed. The OR of the two results.
  int32_t GetDrivePosDelayTimes();
  // The drive's delays in ms while they are known, else the family's
  // constant (actual) and 0 (reference).
  double GetDrivePosDelayMS() override;
  double GetDriveRefPosDelayMS() override;
  const char* GetMotorType() const override { return m_cMotorType; }
  const char* GetSerialNumberMotor() const override { return m_cSerialNumberMotor; }
  bool SkipsDeviceTypeCheck() const override { return (m_ulFlags & kFlagNoDeviceTypeCheck) != 0; }
  // Computes the shaft delays and the reference extrapolation; returns
  // the shaft delay. All 0 for a slave that is not active.
  double SetShaftDelays();
  void SetMemberShaftDelays(double dShaftDelayMs, double dShaftRefDelayMs, double dRefExtrapolationMs);
  void CalculateRefDelay();
  void SetRefAccelerationMode(E_REF_ACCELERATION_MODE eMode);
  // Mode 1 only: the MDT acceleration word from units/s².
  void SetRefAccelerationInUnitsPerS2(double& rdAcc);

  // The Y offset's target: -103 outside +-9999999.999. While the axis is
  // ready and its generator enabled with limits above 0, the generator
  // moves there with the limits of its last start. 0.
  int32_t SetYOffsetRefPosition(void* pBuffer);
  // The identification display of the device, through the axis's Sercos
  // III slave; without one, or with the value it has, nothing changes. 0.
  int32_t SetIdentifyDevice(void* pBuffer);

  // The drive functions for IEC programs and the run-up
  // (DriveOrimFunctions.cpp). Before the run-up has read the drive's
  // version they accept nothing (0), or only keep the value for the run-up
  // to write in phase 3. Torques in Nm (the overload limit in mNm),
  // velocities in units/s, inertias in kg cm2. An argument that is no
  // number or does not fit the drive's word is refused like one out of
  // range; a refused argument changes nothing. A transfer's code is the
  // result where the drive is written. The IEC ones record their call on
  // the axis (PowerStageFrequencySet, SetMotorless and SetJLoadAndJ_Gear
  // do not). Writes gated by a detected slave are made only on a bus whose
  // slave detection sets that type.
  int32_t OverloadOn();
  int32_t OverloadOff();
  // -2 unless low < high.
  int32_t OverloadLimit(double dLowLimit, double dHighLimit);
  int32_t SetOverloadQuit(uint8_t ucAcknowledge);
  // 0 while the drive is not ready with power on, 1 with monitoring off,
  // else 2, 3 or 4 from the drive's overload bits.
  int32_t OverloadState();
  // -5 a time to a drive without one, -3 a limit above the drive's or
  // beyond its word, -4 a time above 1000, the window's code; monitoring
  // is switched on only once the drive took the limit and the time.
  int32_t Overload(double dTorqueLimitmNm, double dLowLimit, double dHighLimit, uint16_t uwOverloadTime);
  // Mode 0, 1 (2 only on kind 1), options 0 or 1: -2, -3, -4 otherwise.
  int32_t SetStopMode(uint16_t uwMode, uint16_t uwOption1, uint16_t uwOption2);
  int32_t SetCoastOption(uint8_t ucMode, uint8_t ucOption1, uint8_t ucOption2);
  // -11 on a drive without the curve.
  int32_t SpeedTorqueCurveOn();
  int32_t SpeedTorqueCurveOff();
  // -2 to -10 for the checks (the last failing one; vc < 0 always -7).
  int32_t SpeedTorqueCurve(double dTe, double dVe, double dTc, double dVc);
  int32_t SetSpeedTorqueCurve(uint8_t ucOn, double dTe, double dVe, double dTc, double dVc);
  // -3 unless ascending, -2 a level beyond the drive's word.
  int32_t TorqueCamSet(double dTorque1, double dTorque2, double dTorque3);
  int32_t TorqueCamGet();
  // -4 on an old drive, -2 a limit outside 1..100000, -3 outside the word.
  int32_t BrakingJerkLimitSet(uint8_t ucOn, uint32_t ulLimit);
  int32_t UzkInfluenceSet(bool bOn);
  int32_t BrakeReleaseSet(uint8_t ucRelease);
  // P-0-1040 (4, 8 or 16 kHz for code 0, 1, 2; -5 for another) once the
  // data are calculated, to an active drive from firmware 1320000.
  int32_t PowerStageFrequencySet(uint16_t uwFrequencyCode);
  int32_t SetReadyOption(bool bOption);
  // -2 outside 10..500 percent.
  int32_t SetMotorNomCurrFactor(int32_t lFactor);
  int32_t SetMotorless();
  // Once the data are calculated: the whole inertia, the velocity loop's
  // load words (written to an active drive) and the maximum acceleration
  // the drive's peak current gives; -217 and nothing kept where one does
  // not fit. Before, only the inertias are kept.
  int32_t SetJLoadAndJ_Gear(float fJLoad, float fJGear);
  // -2 for a position outside 0 to the encoder's mask in increments.
  int32_t SetDrvEncSetPosition(double dPos);
  uint16_t GetDrvEncPositionGetState();
  // The torque profile's bit and state in the drive's status word.
  static uint16_t MskSignalStatusWordTorqueProfil(uint16_t uwStatus);
  static uint16_t MskSignalStatusWordTorqueProfilState(uint16_t uwStatus);
  void SetEnableTorqueProfile(bool bEnable);

  // Read methods of the motion and monitoring values (DriveOrimMonitor.cpp).
  // Each writes its value into the buffer in the parameter's type and
  // answers 0. The monitoring values are read from a drive whose version
  // is read and which is active (some only from a firmware on, or through
  // the axis's Sercos III slave); otherwise, and when the drive does not
  // answer, the buffer holds the value's fallback (mostly 0). The four
  // temperatures write 16 bits; they, the operational hours and the power
  // stage's frequency record their call on the axis.
  int32_t GetMechVelocity(void* pBuffer);
  int32_t GetMechRefVelocity(void* pBuffer);
  int32_t GetVelocity(void* pBuffer);
  int32_t GetRefVelocityAccess(void* pBuffer);
  int32_t GetRefAccelerationInUnitsPerS2(void* pBuffer);
  int32_t GetEncoderPosition(void* pBuffer);
  int32_t GetTrackingDeviation(void* pBuffer);
  int32_t GetCurrent(void* pBuffer);
  int32_t GetPaTemp(void* pBuffer);
  int32_t GetBoardTemp(void* pBuffer);
  int32_t GetMotorTemp(void* pBuffer);
  int32_t GetEncoderTemp(void* pBuffer);
  // The same four as the read methods of their 32-bit parameters.
  int32_t GetPaTempPar(void* pBuffer);
  int32_t GetBoardTempPar(void* pBuffer);
  int32_t GetMotorTempPar(void* pBuffer);
  int32_t GetEncoderTempPar(void* pBuffer);
  int32_t GetI2t(void* pBuffer);
  int32_t GetDCBusVoltage(void* pBuffer);
  int32_t GetFeedBackCurrent(void* pBuffer);
  int32_t GetDeviceState(void* pBuffer);
  int32_t GetControlSupplyVoltage(void* pBuffer);
  int32_t GetPhaseUpCounter(void* pBuffer);
  int32_t GetMechanicalEnergy(void* pBuffer);
  int32_t GetDissipatedEnergyDrive(void* pBuffer);
  int32_t GetVizurudialEnergyDrive(void* pBuffer);
  int32_t GetMotorCommutationState(void* pBuffer);
  int32_t GetOperationalHours(void* pBuffer);
  int32_t PowerStageFrequency(void* pBuffer);
  // The bleeder's state of a detected drive; bound to no parameter.
  int32_t GetBleeder(void* pBuffer);

  // Members in their declaration order.
  int32_t m_lDriveRefPosDelayNS = 0;
  uint32_t m_ulDrivePosDelayNS = 0;
  int32_t m_bPosDelayDataFromSercos = 0;
  CL_SercosSlaveExtDiag* m_pExtDiag = nullptr;
  E_REF_ACCELERATION_MODE m_eRefAccelerationMode = REF_ACCELERATION_MODE_INTERNAL;
  double m_dRefAccDelayMs = 0.0;
  double m_dAccUnitsToDrive = 0.0;
  double m_dAccDriveToUnits = 0.0;
  double m_dAccDriveToUnitsPerMs = 0.0;
  int32_t m_ParType = E_PAR_TYPE_UNDEFINED;
  CL_Axis* m_pAxis = nullptr;
  CL_DriveOrimTorqueProfile* m_pTorqueProfile = nullptr;
  bool m_bEnableTorqueProfile = false;
  CL_Xchg1ToMany<tPOS_VEL_TSC> m_PosVelXchg;
  tPOS_VEL_TSC m_stPosVel{};
  double m_dMechPos = 0.0;
  double m_dMechRefPos = 0.0;
  double m_dShaftDelay = 0.0;
  double m_dShaftRefDelay = 0.0;
  double m_dShaftRefExtrapolation = 0.0;
  double m_dShaftMechPos = 0.0;
  double m_dShaftMechRefPos = 0.0;
  double m_dMechRefPosHist[2] = {};
  double m_dMechRefVelHist[2] = {};
  double m_dPosition = 0.0;
  double m_dRefPos = 0.0;
  uint16_t* m_puwUserCurrentLimitRef = nullptr;
  bool m_bYAmplEnable = false;
  double m_dYAmplRefValue = 0.0;
  bool m_bYOffsetEnable = false;
  double m_dDirection = 1.0;
  double m_dFeedConstant = 0.0;
  double m_dIntFeedConstant = 0.0;
  // P-0-1011 and P-0-1071: drive acceleration and jerk units per user unit.
  S_SercParameterUINT16 m_stAccelerationConversionFactor{};
  S_SercParameterUINT16 m_stJerkConversionFactor{};
  int32_t m_lGearIn = 1;
  int32_t m_lGearOut = 1;
  float m_dIntMaxAcc = 0.0f;
  float m_fIntMaxVel = 0.0f;
  int32_t m_lMechRefVelocity24_8 = 0;
  int32_t m_lMechVelocity24_8 = 0;
  int32_t m_lPosition[2] = {};
  int32_t m_lRefAcceleration24_8 = 0;
  double m_dRefPosOld = 0.0;
  double m_dRefPosLastCycle = 0.0;
  int32_t m_lRefVelocity24_8 = 0;
  int32_t m_lRefVelocity24_8Old = 0;
  int32_t m_lVelocity24_8 = 0;
  double m_dSpeedToUnitsSec = 1.0;
  double m_dUnitsPerIncr = 1.0;
  double m_dUnitsPerIncrDirection = 1.0;
  double m_dUnitsSecPerIncrCyc = 1.0;
  double m_dUnitsSecSecPerIncrCycCyc = 1.0;
  double m_dIncr2Unit = 1.0;
  bool m_bOverload = false;
  bool m_bOverloadQuit = true;
  double m_dLowLimit = 0.0;
  double m_dHighLimit = 0.0;
  double m_dOffset = 0.0;
  int32_t m_lRefPos24_8 = 0;
  int32_t m_lRefPos24_8Old = 0;
  double m_dRefOffset = 0.0;
  int32_t m_lRefPosition[5] = {};
  int32_t m_lRefDiff = 0;
  int32_t m_lRefDiffOld = 0;
  int32_t m_lRefAccWord = 0;
  double m_dRefDelay = 0.0;
  uint32_t m_ulEncoderPositionMask = 0;
  uint32_t m_ulEncoderPositionMaskFromDrive = 0;
  double m_dEncoderRange = 0.0;

  // Constants of the drive family, set by the derived drive.
  double m_dKVoltShift = 0.0;
  double m_dNormCurrFFConst = 0.0;
  double m_dNormCurrKiConst = 0.0;
  double m_dNormCurrKpConst = 0.0;
  double m_dNormDrivePeakCConst = 0.0;
  double m_dNormFilterConst = 0.0;
  double m_dNormInvMotorNomCurrFactorConst = 0.0;
  double m_dNormJLoadConst = 0.0;
  double m_dNormMaxCurrIConst = 0.0;
  double m_dNormMaxCurrPConst = 0.0;
  double m_dNormMaxVelIConst = 0.0;
  double m_dNormMaxVelPConst = 0.0;
  double m_dNormPosKvConst = 0.0;
  double m_dNormPosTtotConst = 0.0;
  double m_dNormTorqueVelGradientConst = 0.0;
  double m_dNormVelConst = 0.0;
  double m_dNormVelKiConst = 0.0;
  double m_dNormVelKpConst = 0.0;
  double m_dNormViscousFrictionConst = 0.0;
  double m_dPosDelay1Const = 0.0;
  double m_dPosDelay2Const = 0.0;
  double m_dPosDelay4Const = 0.0;
  double m_dPositionToSercosDelayMsConst = 0.0;
  double m_dPwmRateDefaultConst = 0.0;
  double m_dSercosToRefpos1DelayMsConst = 0.0;
  double m_dSercosToRefpos2DelayMsConst = 0.0;
  double m_dSercosToRefpos4DelayMsConst = 0.0;
  double m_dT1PeriodConst = 0.0;
  double m_dTimeCurrConst = 0.0;
  double m_dTimeVelConst = 0.0;
  double m_dUZKConst = 0.0;
  double m_dVelFFDelayConst = 0.0;
  double m_dZkValueDefaultConst = 0.0;

  // Drive values of the parameter table read here.
  float m_fMaxAcc = 0.0f;
  float m_fMaxVel = 0.0f;
  int32_t m_lDrivePeakCUser = 0;
  int32_t m_lStopTimeLim = 0;
  uint32_t m_ulFeedbackResolution = 1;
  uint16_t m_wStopMode = 0;
  // The torque cam's current levels and the speed-torque curve's words
  // (zero-torque speed, gradient, corner speed), raw.
  int16_t m_pwCurrCam[3] = {};
  int16_t m_pwSCD_SpeedTorque[3] = {};
  double m_dYOffsetRefPosition = 0.0;
  bool m_bIdentifyDevice = false;

  uint32_t m_ulFlags = 0;
  uint16_t m_wOrimControlWord = 0;
  uint16_t m_wSimulatedStatusWord = 0;
  int16_t m_wRT_DriveDataType = 0;
  // Samples per ms at maximum sampling; 1 unless a drive family sets it.
  uint16_t m_uwMaxSamplingFrequency = 1;

  // ---------------------------------------------------------------------
  // Parameter table and scaling (DriveOrimParameters.cpp).

  static constexpr int32_t kErrOutOfLimits = -103;
  static constexpr int32_t ERR_KEL7_PAR_OUT_GRENZEN = kErrOutOfLimits;
  // A converted value does not fit the drive's raw word.
  static constexpr int32_t ERR_OBJVERW_INTERNAL_OVERFLOW = -217;
  // Parameters the drive registers in its axis's table.
  static constexpr int kDriveParameters = 116;
  static constexpr int kTextSize21 = 21;
  static constexpr int kTextSize81 = 81;
  static constexpr int kReadBufferWords = 128;

  // dNormValue := (raw x factor, wrapping at 32 bits) x 10^-exponent.
  static void SetSercosUINT32NormValue(S_SercParameterUINT32& rst);
  static void SetSercosUINT16NormValue(S_SercParameterUINT16& rst);
  // raw := the low bits of 10^exponent x dNormValue / factor truncated:
  // 1. Outside the raw word's signed range, with factor 0 or a result
  // that is not finite the raw value stays: 0.
  static int32_t SetSercosUINT32Serc3Value(S_SercParameterUINT32& rst);
  static int32_t SetSercosUINT16Serc3Value(S_SercParameterUINT16& rst);

  // The drive's own mask when it is 2^n - 1 (or all ones), else the
  // encoder type's, else 0x7FFFF.
  uint32_t GetEncoderPositionMask(uint16_t uwEncoderType) const;
  // Write methods of the configured bus position and Sercos address:
  // 1..512 into the axis, else -103 and nothing changed.
  int32_t SetConfiguredRealTimeBusPosition(void* pBuffer);
  int32_t SetParConfiguredSercosAddress(void* pBuffer);
  // Derives the working values from the user settings and the drive data;
  // a slave that is not active gets the drive defaults first. 0 (a drive
  // family computing its own may fail).
  virtual int32_t CalculateParams();
  // The parameter the drive registered under Id (0x39000000 + Id), or null.
  CL_Kel7Par* GetOwnParameter(int32_t lId) const;
  int GetOwnParameterCount() const { return m_nPar; }
  CL_Kel7Par* GetOwnParameterAt(int i) const { return i >= 0 && i < m_nPar ? m_apPar[i] : nullptr; }

  // Write methods of the settings (DriveOrimParWrite.cpp). Each checks
  // its limits (-103, nothing changed) and keeps the value. Once the drive
  // data are calculated it converts the value into the drive's raw word
  // (-217 where that does not fit) and, where the drive's state and
  // firmware allow, writes it over the service channel: the transfer's
  // result is the result. Before, the value is only kept, for the run-up
  // to write in phase 3. None records an IEC call.
  int32_t SetUserCurrentLimit(void* pBuffer);
  int32_t SetControllerStopSet(void* pBuffer);
  int32_t SetIdentificationModeUser(void* pBuffer);
  int32_t SetTestSwitch3(void* pBuffer);
  int32_t SetUserDrivePeakC(void* pBuffer);
  int32_t SetWorkingModeUser(void* pBuffer);
  int32_t SetYOffsetEnable(void* pBuffer);
  int32_t SetBrakeCouplingTime(void* pBuffer);
  int32_t SetBrakeDisconnectionTime(void* pBuffer);
  int32_t SetCurrIGain(void* pBuffer);
  int32_t SetCurrPGain(void* pBuffer);
  int32_t SetCurrFeedForw(void* pBuffer);
  int32_t SetCurrRefFilter(void* pBuffer);
  int32_t SetVoltageFeedForwardMode(void* pBuffer);
  int32_t SetEnergyMeasurementEnableSet(void* pBuffer);
  int32_t SetLoggerMask(void* pBuffer);
  int32_t SetMotorConnectionTest(void* pBuffer);
  int32_t SetMotorTemperatureMonitoring(void* pBuffer);
  int32_t SetMotorCommutationControl(void* pBuffer);
  int32_t GetTorqueEnable(void* pBuffer);
  int32_t SetTorqueEnable(void* pBuffer);
  int32_t SetTrackingDeviationLimit(void* pBuffer);
  int32_t SetJ_Gear(void* pBuffer);
  int32_t SetJLoad(void* pBuffer);
  int32_t SetPosPGain(void* pBuffer);
  int32_t SetStaticFriction(void* pBuffer);
  int32_t SetStopTimeLim(void* pBuffer);
  int32_t SetTestSwitch(void* pBuffer);
  int32_t SetTestSwitch1(void* pBuffer);
  int32_t SetTestSwitch2(void* pBuffer);
  int32_t SetVelIGain(void* pBuffer);
  int32_t SetVelPGain(void* pBuffer);
  int32_t SetVelFilter(void* pBuffer);
  int32_t SetViscousFriction(void* pBuffer);
  // Bound to no parameter. Bit 6 of the ORIM control word; nothing; P-0-0606
  // on a detected drive.
  int32_t SetEnableAdditionalLoad(void* pBuffer);
  int32_t SetDCLowCheck(void* pBuffer);
  int32_t SetPhaseCheck(void* pBuffer);
  // Keeps the mode and writes its low 16 bits to an active drive; 0
  // whatever the drive answers.
  int32_t WriteMainsVoltageMode(int32_t lMode);

  // The drive functions' settings the run-up brings to the drive in phase
  // 3: the DC-bus influence (0.0 or 1.0), the brake release (0 or 1), the
  // fan temperature.
  double m_wUzkInfluence = 0.0;
  uint16_t m_wBrakeRelease = 0;
  int32_t m_lFanTemp = 0;
  // The trace block a drive family configures in its answer telegram:
  // its bytes and where it lies in the receive image. Phase 4 publishes
  // it as TraceDataSize and TraceDataAdr.
  uint16_t m_uwTraceLength = 0;
  uint8_t* m_pucTraceData = nullptr;

  // Scaled drive values (raw, factor, exponent -> normalised).
  uint16_t m_uwVelocityDataScalingType = 10;
  uint16_t m_uwVelocityDataScalingFactor = 27940;
  int16_t m_wVelocityDataScalingExponent = -9;
  double m_dVelocityConversionFactor = 2.794e-05;
  S_SercParameterUINT16 m_stMaxVelocityContolPGain{};
  S_SercParameterUINT16 m_stMaxVelocityContolIGain{};
  S_SercParameterUINT32 m_stMaxCurrentControlPGain{};
  S_SercParameterUINT32 m_stMaxCurrentControlIGain{};
  S_SercParameterUINT32 m_stCycleTimeVelocityControlMs{};
  S_SercParameterUINT32 m_stCycleTimeCurrentControl{};
  uint32_t m_ulFilterConversionFactor = 0x40000000;
  uint16_t m_uwNominalSpeed = 3000;  // rpm
  uint16_t m_uwMaxSpeed = 4000;      // rpm
  S_SercParameterUINT16 m_stTorqueConstant{};
  S_SercParameterUINT32 m_stMotorInertia{};
  int16_t m_wEncoderType = 2;
  uint16_t m_uwDrvEncPositionGetState = 0;
  uint16_t m_uwNomVoltage = 400;  // V
  S_SercParameterUINT16 m_stMaxDrivePeakCurrent{};
  S_SercParameterUINT16 m_stDrivePeakCurrentDigit{};
  S_SercParameterUINT16 m_stEffectiveCurrentConversionFactor{};
  S_SercParameterUINT16 m_stSercos16BitEffectiveCurrentConversionFactor{};
  int16_t m_wFeedBackCurrent = 0;
  uint16_t m_bBrakeIntegrated = 0;
  S_SercParameterUINT16 m_stMotorPeakTorque{};
  S_SercParameterUINT16 m_stMotorPeakCurrent{};
  S_SercParameterUINT16 m_stMotorContStallCurrent{};

  // Identification texts and their read lengths.
  char m_cMotorType[kTextSize21] = {};
  char m_cSerialNumberMotor[kTextSize21] = {};
  char m_cPartNumberMotor[kTextSize21] = {};
  char m_cDeviceTypePlateVersion[kTextSize21] = {};
  char m_cHWVersion[kTextSize21] = {};
  char m_cSerialNumberController[kTextSize81] = {};
  char m_cPartNumberController[kTextSize21] = {};
  char m_cMotorTypePlateVersion[kTextSize21] = {};
  char m_cFPGA_Version[kTextSize21] = {};
  uint16_t m_uwStringLen[8] = {20, 20, 20, 20, 20, 20, 20, 20};

  // User settings; the working copies above follow them.
  bool m_bDirectionUser = true;
  double m_dFeedConstantUser = 360.0;
  int32_t m_lGearInUser = 1;
  int32_t m_lGearOutUser = 1;
  int32_t m_lMotorIdentification = 0;
  int32_t m_lTestSwitch3 = 0;
  float m_fMaxAccUser = 0.0f;
  float m_fMaxVelUser = 0.0f;
  bool m_bCurrFeedForw = true;
  float m_fCurrIGain = 100.0f;
  float m_fCurrPGain = 100.0f;
  float m_fCurrRefFilter = 0.5f;
  double m_dTrackingDeviationLimit = 10.0;
  float m_fJ_Gear = 0.0f;
  float m_fJLoad = 0.0f;
  float m_fPosPGain = 1.0f;
  float m_fStaticFriction = 0.0f;
  uint32_t m_ulTestSwitch = 0;
  int32_t m_lTestSwitch1 = 0;
  int32_t m_lTestSwitch2 = 0;
  float m_fUserCurrentLimit = 100.0f;
  float m_fVelFilter = 0.5f;
  float m_fVelIGain = 5.0f;
  float m_fVelPGain = 25.0f;
  float m_fViscousFriction = 0.0f;
  int32_t m_lBrakeCouplingTime = 0;
  int32_t m_lBrakeDisconnectionTime = 0;
  int16_t m_wDeviceState = 0;

  // Further registered values.
  int32_t m_lDrivePeakCurrentmA = 0;
  float m_fMaxSpeed = 0.0f;       // rpm
  double m_dNominalSpeed = 0.0;   // rpm
  bool m_bControllerStopSet = false;
  bool m_bTorqueEnable = true;
  int32_t m_lVoltageFeedForwardMode = 1;
  bool m_bEnergyMeasurementEnable = true;
  uint32_t m_ulLoggerMask = 0;
  bool m_bMotorConnectionTest = true;
  int32_t m_lMotorTemperatureMonitoring = 2;
  int32_t m_lMotorCommutationControl = 0;
  // The bytes last given to SetEnableAdditionalLoad and SetPhaseCheck.
  uint8_t m_ucAdditionalLoad = 0;
  uint8_t m_ucPhaseCheck = 0;
  // The velocity loop's words, written together as P-0-0019: proportional
  // gain, integral gain, the inertia's current feed-forward (raw).
  int32_t m_plVelLoad[3] = {};
  // The slave's bus values shown in the table.
  uint32_t m_ulATAdr = 0;
  uint32_t m_ulMDTAdr = 0;
  uint32_t m_ulTraceDataAdr = 0;
  uint16_t m_uwTraceDataSize = 0;
  uint16_t m_uwVendorCode = 0;

  // Derived values.
  int32_t m_lNomVoltage = 400;  // V
  int32_t m_lEncoderType = 0;
  double m_dDrivePeakCurrentDigit = 1.0;
  int32_t m_lMotorNomCurrFactor = 100;
  int32_t m_lMainsVoltageMode = 2;
  double m_dMaxTorqueLimit = 0.0;
  double m_dTotalReducedInertia = 2.5e-05;
  double m_dJLoadFactor = 0.0;
  uint16_t m_pwReadBuffer1[kReadBufferWords] = {};
  uint16_t m_pwReadBuffer2[kReadBufferWords] = {};

 protected:
  // The device's virtual ReInitObjParMembers, called where the axis's
  // override is not seen: images without the axis module link the drive.
  static void ReInitDeviceMembers(CL_SercosDevice* pDevice);
  // The axis's Y-offset generator, or null.
  CL_PhaseSg* YOffsetSg() const;
  // Y: the generator's position, 0 without one.
  double YOffset() const;
  // Whether the axis's Y-offset generator is switched on. A re-initialisation
  // keeps the drive's Y offset as the generator has it: the setting is the
  // user's, and a generator left on while the drive drops its offset would
  // take starts that never reach the drive.
  bool YOffsetSgEnabled() const;
  // Puts the cycle's reference velocity (from dDelta, the reference's move
  // since the previous cycle), positions and velocity into the exchange
  // when it is enabled (DriveOrimCyclic.cpp).
  void PublishPosVel(double dDelta);
  // The cycle's reference: the position history one step on, the
  // mechanical reference with the Y offset, the shaft's extrapolated one
  // and their histories (DriveOrimCyclic.cpp).
  void AdvanceMechRefPos();

 private:
  // The drive defaults of the current and motor values, and of the other
  // scaled values, each with its conversion.
  void SetDefaultCurrentAndMotorValues();
  void SetDefaultDriveValues();
  // The gates of the service-channel writes, and the writes with the
  // service time-out.
  bool Calculated() const { return m_ParType > E_PAR_TYPE_DRIVE_DATA_READ; }
  bool Active() const { return m_lSlaveType == SLAVETYPE_ACTIVE; }
  bool Detected() const { return m_lType == 1; }
  bool VersionRead() const;
  // The call and its result as the axis's last IEC call while recording
  // is on; the result.
  int32_t RecordIecCall(const char* pcName, int32_t lResult);
  // Up to three words as one variable-length element.
  int32_t WriteWords(uint16_t uwIdn, const int16_t* pw, uint16_t uwCount);
  // The curve's checks and words; 0 or the check's code, words untouched.
  int32_t SpeedTorqueCurveWords(double dTe, double dVe, double dTc, double dVc, int16_t* pw) const;
  CL_Sercos3Slave* AxisSercos3Slave() const;
  // The monitoring values' gate (version read and active), the real-time
  // drive datum (AT word 3), a read of up to 8 bytes that writes pBuffer
  // only when it succeeds, a temperature (16 bits, 0 as fallback) and a
  // raw current in mA with the direction.
  bool Monitored() const;
  int16_t RtDriveDatum() const;
  bool ReadMonitor(uint32_t ulIdn, void* pBuffer, uint16_t uwLength, bool bSercos3Slave = false);
  void ReadTemperature(uint16_t uwIdn, void* pBuffer);
  int32_t Temperature32(int32_t (CL_DriveOrim::*pfnGet)(void*), void* pBuffer);
  int32_t ScaledCurrentmA(int16_t wRaw) const;
  // Transfers through the seam with the service time-out: 0 or the code;
  // a read writes its member only on success.
  int32_t ServiceData(S_DriveServiceData::E_Kind eKind, uint32_t ulIdn, void* pData, uint16_t uwLength,
                      bool bSercos3Slave = false);
  int32_t WriteWord(uint16_t uwIdn, uint16_t uwValue);
  int32_t WriteLong(uint16_t uwIdn, uint32_t ulValue);
  // Reads into a member (DriveOrimPhases.cpp). A text is read with at
  // most uwMax bytes and the member's size less one, and kept terminated.
  int32_t ReadWord(uint16_t uwIdn, void* pWord);
  int32_t ReadLong(uint16_t uwIdn, void* pLong);
  int32_t ReadScaled(uint16_t uwIdn, S_SercParameterUINT16& rst);
  int32_t ReadScaled(uint16_t uwIdn, S_SercParameterUINT32& rst);
  int32_t ReadText(uint32_t ulIdn, char* pcText, size_t uSize, uint16_t uwMax, bool bSercos3Slave = false);
  // The reads of phase 3 and the settings it writes, each ORed into its
  // result.
  int32_t ReadDriveData();
  int32_t WriteDriveSettings(bool& rbFailed);
  // A setting's write method called as the run-up's: its result, and
  // diagnosis 152 naming it when the drive's value is not permissible.
  int32_t RunUpSetting(int32_t (CL_DriveOrim::*pfn)(void*), void* pValue, const char* pcName);
  void ImpermissibleValue(const char* pcName);
  // The three velocity-loop words as P-0-0019 to an active drive.
  int32_t WriteVelLoad();
  void KeepParameter(CL_Kel7Par* pPar);
  CL_Kel7Par* m_apPar[kDriveParameters] = {};
  int m_nPar = 0;

  // Moves the positions with the Y offset and the actual offset by d, the
  // reference offset by -d.
  void ShiftMechPositions(double dDelta);
  // The axis state machine's state, 0 without one.
  int32_t AxisState() const;
  // Whether the trace parameters may be written to the drive.
  bool TraceWritable() const;
  void SetMdtWord(int i, uint16_t uw);
  uint16_t GetAtWord(int i) const;
  void SetAtWord(int i, uint16_t uw);
};

extern "C" {
// Shell: the display of the drive of the axis at the packed logical
// address at the given level (0: all); nothing without such an axis.
int ShowDriveOrimPar(int lLogAdr, int lLevel);
}
