// The drive's run-up through the Sercos phases: the drive object is reset,
// reads its drive's data over the service channel, computes its working
// values and writes the user's settings into the drive; and the one seam
// every service transfer of the drive passes.
#include <algorithm>
#include <cstring>

#include "Axis.h"
#include "AxisCtrl.h"
#include "AxisSm.h"
#include "Diag.h"
#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "SercosSlaveExtDiag.h"
#include "sysLib.h"

namespace {

constexpr int kComp = 22;
constexpr int kMod = 1;

// The arguments are evaluated only while debugging is on, so they must not carry side effects the
// run-up needs. The loop that runs once makes the macro a single statement, which the if
// statements without braces below depend on. The line number logged is that of the call.
#define DRIVE_DEBUG(level, ...)                                                   \
  do {                                                                            \
    if (CL_GlobalDebug::m_bGlobalDebug)                                           \
      CL_GlobalDebug::Insert(kComp, kMod, level, __LINE__, __VA_ARGS__);          \
  } while (0)

constexpr uint16_t S(uint16_t n) { return n; }
// Bit 15 marks a product-specific ident number and is clear for a standard one: P(207) is 0x80CF,
// S(44) is plain 44.
constexpr uint16_t P(uint16_t n) { return static_cast<uint16_t>(0x8000u | n); }
// S-0-1300.0.11: structure element 11 in bits 16 to 23.
constexpr uint32_t kEidnPartNumberController = 0x000B0000u | 1300u;

constexpr uint16_t kIdnCP3StartTime = P(680);
constexpr uint16_t kIdnDrivePeakCurrentDigit = P(207);
constexpr uint16_t kIdnOldFirmwareOption = P(210);

// The firmware each read or write needs.
constexpr int32_t kFWDriveLimits = 1320000;  // from: P-0-1041, P-0-1052, P-0-1046, power-stage frequency
// The wording sets the comparison: from is tested with >=, above with > and below with <, so the
// number itself counts only for the first.
constexpr int32_t kFWEncoderMask = 2179;     // above: P-0-0129
constexpr int32_t kFWFeedBackCurrent = 1011;  // above: P-0-0629
constexpr int32_t kFWOldFirmwareOption = 1012;  // below: P-0-0210 := 1
constexpr int32_t kFWJerkFactor = 1330006;   // above: P-0-1071
constexpr int32_t kFWCurveAndOverload = 1499;  // above: speed-torque curve and overload off

// The velocity scaling whose factor and exponent the drive is asked for.
constexpr uint16_t kVelocityScalingStandard = 10;
// The diagnosis of a setting the drive does not take.
constexpr int kDiagImpermissibleValue = 152;
// Bit 1 of test switch 3 keeps the phase-3 start time from the drive.
constexpr int32_t kTestNoCP3StartTime = 0x2;

// The indexes of the texts' maximum lengths.
enum : int { kLenMotorType, kLenSerialNumberMotor, kLenPartNumberMotor, kLenDeviceTypePlate,
             kLenHWVersion, kLenSerialNumberController, kLenPartNumberController, kLenMotorTypePlate };

// The whole-number form for the tick calculation in ServiceTimeout, again 1 without the object
// controller.
int32_t CycleTimeMsInt() {
  return g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
}

// At most n - 1 bytes of the text, the rest of the field cleared: the
// texts of the Sercos III slave may be longer than the drive's fields.
void CopyTerminated(char* pcTo, size_t n, const char* pcFrom) {
  // The last byte stays 0 because at most n - 1 bytes are copied over the cleared field. strnlen
  // also stops there, so a source without an end is not read further. n has to be at least 1.
  std::memset(pcTo, 0, n);
  std::memcpy(pcTo, pcFrom, strnlen(pcFrom, n - 1));
}

}  // namespace

// ServiceData and ReadText call through this pointer, so replacing it redirects the transfers of
// both. It starts out at the function below.
GLOBAL_SEAM_DEFINE_DEFAULT(CL_DriveOrim, m_pfnServiceData, CL_DriveOrim::ServiceDataOnChannel,
                           "Sercos slave service channel", 9);

// ---------------------------------------------------------------------
// Service channel.

int32_t CL_DriveOrim::ServiceTimeout() {
  // The clock rate is in ticks per second, and multiplying it by the cycle time in milliseconds
  // gives a timeout of one second per millisecond of cycle. A rate of 1000 and a cycle of 2 ms
  // give 2000 ticks, or two seconds. The system clock's rate steps in when the first call has
  // nothing positive to offer.
  int32_t lRate = QuorvaneSysClkRate(0);
  if (lRate <= 0) lRate = sysClkRateGet();
  return lRate * CycleTimeMsInt();
}

int32_t CL_DriveOrim::ServiceDataOnChannel(CL_DriveOrim* pDrive, S_DriveServiceData& rst) {
  const bool bVariable = rst.eKind == S_DriveServiceData::READ_VARIABLE || rst.eKind == S_DriveServiceData::WRITE_VARIABLE;
  const bool bWrite = rst.eKind == S_DriveServiceData::WRITE || rst.eKind == S_DriveServiceData::WRITE_VARIABLE;
  const int32_t lType = bVariable ? TYPE_VARIABLE : TYPE_DATA;
  uint16_t* puw = static_cast<uint16_t*>(rst.pData);
  // Only a read of variable length reports how many bytes came; the other kinds pass null for both
  // lengths. The maximum length the slave reports is received but not used.
  uint16_t* puwAct = bVariable && !bWrite ? &rst.uwActLength : nullptr;
  uint16_t uwMax = 0;
  uint16_t* puwMax = puwAct != nullptr ? &uwMax : nullptr;
  if (!rst.bSercos3Slave) {
    return bWrite ? pDrive->ServiceDataWrite(rst.ulIdn, lType, puw, rst.uwLength, rst.lTimeout, false)
                  : pDrive->ServiceDataRead(rst.ulIdn, lType, puw, rst.uwLength, puwAct, puwMax, rst.lTimeout, false);
  }
  CL_Sercos3Slave* pSlave = pDrive->AxisSercos3Slave();
  // Without the slave the answer is 0, the same as for a transfer that an inactive slave skips.
  // uwActLength stays 0, and that is how ReadText tells this case from a real answer.
  if (pSlave == nullptr) return 0;
  return bWrite ? pSlave->ServiceDataWrite(rst.ulIdn, lType, puw, rst.uwLength, rst.lTimeout, false)
                : pSlave->ServiceDataRead(rst.ulIdn, lType, puw, rst.uwLength, puwAct, puwMax, rst.lTimeout, false);
}

int32_t CL_DriveOrim::ServiceData(S_DriveServiceData::E_Kind eKind, uint32_t ulIdn, void* pData, uint16_t uwLength,
                                  bool bSercos3Slave) {
  // The actual length starts at 0, so it shows that nothing came unless the transfer sets it.
  S_DriveServiceData st{eKind, ulIdn, bSercos3Slave, pData, uwLength, 0, ServiceTimeout()};
  return m_pfnServiceData != nullptr ? m_pfnServiceData(this, st) : 0;
}

// A slave that is not active answers 0 without transferring anything: the
// member keeps its value then, as after a failed read.
int32_t CL_DriveOrim::ReadWord(uint16_t uwIdn, void* pWord) {
  uint16_t uw;
  // The buffer starts with the member's present value because a result of 0 does not prove that
  // data came: copying it back then changes nothing. memcpy also lets the same method fill signed
  // and unsigned members, which must be at least two bytes long.
  std::memcpy(&uw, pWord, sizeof uw);
  const int32_t l = ServiceData(S_DriveServiceData::READ, uwIdn, &uw, sizeof uw);
  if (l == 0) std::memcpy(pWord, &uw, sizeof uw);
  return l;
}

int32_t CL_DriveOrim::ReadLong(uint16_t uwIdn, void* pLong) {
  uint32_t ul;
  // Loaded beforehand for the same reason as in ReadWord, here with four bytes.
  std::memcpy(&ul, pLong, sizeof ul);
  const int32_t l = ServiceData(S_DriveServiceData::READ, uwIdn, &ul, sizeof ul);
  if (l == 0) std::memcpy(pLong, &ul, sizeof ul);
  return l;
}

int32_t CL_DriveOrim::ReadScaled(uint16_t uwIdn, S_SercParameterUINT16& rst) {
  const int32_t l = ReadWord(uwIdn, &rst.uwSerc3Value);
  // Normalises after a failed read too, then from the old raw value. The drive delivers only the
  // raw number; factor and exponent are those of the defaults, so a torque constant read as 1200
  // with exponent 3 becomes 1.2.
  SetSercosUINT16NormValue(rst);
  return l;
}

int32_t CL_DriveOrim::ReadScaled(uint16_t uwIdn, S_SercParameterUINT32& rst) {
  const int32_t l = ReadLong(uwIdn, &rst.ulSerc3Value);
  SetSercosUINT32NormValue(rst);
  return l;
}

int32_t CL_DriveOrim::ReadText(uint32_t ulIdn, char* pcText, size_t uSize, uint16_t uwMax, bool bSercos3Slave) {
  // A maximum above the field would let the drive write past it.
  uint16_t auw[(kTextSize81 + 1) / 2] = {};
  // The smallest of three bounds: the drive's maximum, the field and the local buffer, the last
  // two less one byte for the closing zero. A maximum of 20 and a 21-byte field give 20. uSize
  // must not be 0.
  const size_t uMax = std::min({static_cast<size_t>(uwMax), uSize - 1, sizeof auw - 1});
  S_DriveServiceData::E_Kind eKind = S_DriveServiceData::READ_VARIABLE;
  S_DriveServiceData st{eKind, ulIdn, bSercos3Slave, auw, static_cast<uint16_t>(uMax), 0, ServiceTimeout()};
  const int32_t l = m_pfnServiceData != nullptr ? m_pfnServiceData(this, st) : 0;
  // No bytes: nothing was transferred (phase 0 has cleared the text).
  if (l != 0 || st.uwActLength == 0) return l;
  std::memset(pcText, 0, uSize);
  // The reported length is capped once more, since it comes from the other side and need not keep
  // to the length asked for. The last byte of the cleared field stays 0.
  std::memcpy(pcText, auw, std::min<size_t>(st.uwActLength, uMax));
  return 0;
}

// ---------------------------------------------------------------------
// Phase tasks.

int32_t CL_DriveOrim::TasksBeforePhase0(int) {
  // m_ParType records how far the parameters have come. It passes from here through the defaults
  // in phase 0 to the stages read, calculated and written in phase 3.
  m_ParType = E_PAR_TYPE_UNDEFINED;
  return 0;
}

int32_t CL_DriveOrim::TasksPhase0(int) {
  ReInitMembers();
  m_ParType = E_PAR_TYPE_DEFAULT_INITIALIZED;
  return 0;
}

int32_t CL_DriveOrim::TasksPhase1() {
  if (m_pAxis != nullptr && m_pAxis->m_pAxisSm != nullptr) m_pAxis->m_pAxisSm->ReInitObjParMembers();
  int32_t lTestSwitch3 = m_lTestSwitch3;
  // The result is only logged; phase 1 answers 0 in either case.
  const int32_t lResult = SetTestSwitch3(&lTestSwitch3);
  DRIVE_DEBUG(5, "TasksPhase1: SetTestSwitch3 0x%X -> %d\n", static_cast<unsigned>(lTestSwitch3), lResult);
  SetOrimControlWordBits(0x0010);
  return 0;
}

int32_t CL_DriveOrim::TasksPhase2() {
  CL_SercosSlave::TasksPhase2();
  // The single bar makes both reads run even if the first one fails, which a logical OR would not.
  // The result is other than 0 as soon as one of them failed.
  return ReadText(P(101), m_cMotorType, sizeof m_cMotorType, m_uwStringLen[kLenMotorType]) |
         ReadText(P(102), m_cSerialNumberMotor, sizeof m_cSerialNumberMotor, m_uwStringLen[kLenSerialNumberMotor]);
}

// Reads everything and joins the results by OR, so one failed read does not stop the later ones
// and the sum tells only whether all went well. A value that was not read keeps what ReInitMembers
// gave it. Ident numbers that older firmware does not have are left out by version.
int32_t CL_DriveOrim::ReadDriveData() {
  const int32_t lFW = m_lFWVersion;
  int32_t l = 0;
  l |= ReadWord(S(44), &m_uwVelocityDataScalingType);
  // For another scaling type the default factor 27940 and exponent -9 remain.
  if (m_uwVelocityDataScalingType == kVelocityScalingStandard) {
    l |= ReadWord(S(45), &m_uwVelocityDataScalingFactor);
    l |= ReadWord(S(46), &m_wVelocityDataScalingExponent);
  }
  l |= ReadScaled(P(4), m_stMaxVelocityContolPGain);
  l |= ReadScaled(P(6), m_stMaxVelocityContolIGain);
  l |= ReadScaled(P(9), m_stMaxCurrentControlPGain);
  l |= ReadScaled(P(11), m_stMaxCurrentControlIGain);
  l |= ReadScaled(P(40), m_stCycleTimeVelocityControlMs);
  l |= ReadScaled(P(41), m_stCycleTimeCurrentControl);
  l |= ReadLong(P(42), &m_ulFilterConversionFactor);
  l |= ReadText(P(103), m_cPartNumberMotor, sizeof m_cPartNumberMotor, m_uwStringLen[kLenPartNumberMotor]);
  l |= ReadWord(P(109), &m_uwNominalSpeed);
  // Older firmware reports no maximum speed, so the nominal speed takes its place and a user
  // velocity in CalculateParams cannot go beyond it.
  if (lFW >= kFWDriveLimits)
    l |= ReadWord(P(1041), &m_uwMaxSpeed);
  else
    m_uwMaxSpeed = m_uwNominalSpeed;
  l |= ReadScaled(P(110), m_stTorqueConstant);
  l |= ReadScaled(P(111), m_stMotorInertia);
  l |= ReadLong(P(121), &m_ulFeedbackResolution);
  // Without this read the mask stays 0, and GetEncoderPositionMask falls back to the encoder type.
  if (lFW > kFWEncoderMask) l |= ReadLong(P(129), &m_ulEncoderPositionMaskFromDrive);
  l |= ReadScaled(P(206), m_stMaxDrivePeakCurrent);
  l |= ReadScaled(P(209), m_stEffectiveCurrentConversionFactor);
  if (lFW < kFWDriveLimits) {
    // Older firmware has one factor for both uses. Only the raw value is copied, which suffices
    // because both structures have the same factor and exponent: 1381 gives 0.001381 in each.
    m_stSercos16BitEffectiveCurrentConversionFactor.uwSerc3Value = m_stEffectiveCurrentConversionFactor.uwSerc3Value;
    SetSercosUINT16NormValue(m_stSercos16BitEffectiveCurrentConversionFactor);
  } else {
    l |= ReadScaled(P(1052), m_stSercos16BitEffectiveCurrentConversionFactor);
  }
  l |= ReadText(P(1025), m_cDeviceTypePlateVersion, sizeof m_cDeviceTypePlateVersion,
                m_uwStringLen[kLenDeviceTypePlate]);
  l |= ReadText(P(1034), m_cMotorTypePlateVersion, sizeof m_cMotorTypePlateVersion, m_uwStringLen[kLenMotorTypePlate]);
  // The part number of the controller is kept by the Sercos III slave, so this one read goes
  // through that slave's channel instead of the drive's.
  if (AxisSercos3Slave() != nullptr)
    l |= ReadText(kEidnPartNumberController, m_cPartNumberController, sizeof m_cPartNumberController,
                  m_uwStringLen[kLenPartNumberController], true);
  m_uwMaxSamplingFrequency = 1;
  if (lFW > kFWFeedBackCurrent) l |= ReadWord(P(629), &m_wFeedBackCurrent);
  l |= ReadScaled(P(1011), m_stAccelerationConversionFactor);
  if (lFW > kFWJerkFactor) l |= ReadScaled(P(1071), m_stJerkConversionFactor);
  l |= ReadWord(P(1026), &m_bBrakeIntegrated);
  l |= ReadScaled(P(1027), m_stMotorPeakTorque);
  l |= ReadScaled(P(1029), m_stMotorPeakCurrent);
  if (lFW >= kFWDriveLimits) l |= ReadScaled(P(1046), m_stMotorContStallCurrent);
  l |= GetDrivePosDelayTimes();
  return l;
}

// Reports a refused value under the drive's own logical address; the message is dropped while
// there is no diagnosis object.
void CL_DriveOrim::ImpermissibleValue(const char* pcName) {
  DRIVE_DEBUG(3, "impermissible parameter value: %s\n", pcName);
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagImpermissibleValue, m_lLogAdr, pcName);
}

int32_t CL_DriveOrim::RunUpSetting(int32_t (CL_DriveOrim::*pfn)(void*), void* pValue, const char* pcName) {
  const int32_t l = (this->*pfn)(pValue);
  // Only these two codes say that the value itself was refused, so only they raise a diagnosis.
  // Any other code is logged and handed back to the caller.
  if (l == kErrOutOfLimits || l == ERR_OBJVERW_INTERNAL_OVERFLOW) ImpermissibleValue(pcName);
  if (l != 0) DRIVE_DEBUG(3, "TasksPhase3: %s -> %d\n", pcName, l);
  return l;
}

// Tells two outcomes apart: the return value joins the codes, while rbFailed marks failures that
// have to fail the phase. It is only ever set to true here, so the caller has to start it at
// false.
int32_t CL_DriveOrim::WriteDriveSettings(bool& rbFailed) {
  const int32_t lFW = m_lFWVersion;
  int32_t l = 0;
  // A setting the drive does not take fails the phase, whatever its code;
  // the later ones are written all the same.
  auto setting = [&](int32_t (CL_DriveOrim::*pfn)(void*), auto value, const char* pcName) {
    // The setter gets the address of a copy that has exactly the member's type. This matters
    // because it reads through an untyped pointer: a double handed to a setter that expects a
    // float would be misread.
    const int32_t lSet = RunUpSetting(pfn, &value, pcName);
    if (lSet != 0) rbFailed = true;
    l |= lSet;
  };
  auto flag = [](bool b) { return static_cast<uint8_t>(b ? 1 : 0); };

  setting(&CL_DriveOrim::SetTrackingDeviationLimit, m_dTrackingDeviationLimit, "TrackingDeviationLimit");
  setting(&CL_DriveOrim::SetPosPGain, m_fPosPGain, "Pos_P_Gain");
  setting(&CL_DriveOrim::SetCurrPGain, m_fCurrPGain, "Curr_P_Gain");
  setting(&CL_DriveOrim::SetCurrIGain, m_fCurrIGain, "Curr_I_Gain");
  setting(&CL_DriveOrim::SetCurrFeedForw, flag(m_bCurrFeedForw), "CurrFeedForw");
  setting(&CL_DriveOrim::SetVelFilter, m_fVelFilter, "VelFilter");
  setting(&CL_DriveOrim::SetCurrRefFilter, m_fCurrRefFilter, "CurrRefFilter");
  setting(&CL_DriveOrim::SetJLoad, m_fJLoad, "J_Load");
  setting(&CL_DriveOrim::SetJ_Gear, m_fJ_Gear, "J_Gear");
  setting(&CL_DriveOrim::SetVelPGain, m_fVelPGain, "Vel_P_Gain");
  setting(&CL_DriveOrim::SetVelIGain, m_fVelIGain, "Vel_I_Gain");
  // This step and the two switched by firmware count through the OR alone and do not set rbFailed.
  l |= UzkInfluenceSet(m_wUzkInfluence == 1.0);
  if (lFW > kFWCurveAndOverload) l |= SpeedTorqueCurveOff();
  setting(&CL_DriveOrim::SetStaticFriction, m_fStaticFriction, "StaticFriction");
  setting(&CL_DriveOrim::SetViscousFriction, m_fViscousFriction, "ViscousFriction");
  if (lFW > kFWCurveAndOverload) l |= OverloadOff();

  // CalculateParams has put the limited peak current into this raw value, so the user's limit
  // reaches the drive here.
  uint16_t uwDigits = m_stDrivePeakCurrentDigit.uwSerc3Value;
  l |= ServiceData(S_DriveServiceData::WRITE, kIdnDrivePeakCurrentDigit, &uwDigits, sizeof uwDigits);

  // The controller's stop values reach the drive at every run-up; a drive
  // without them still runs.
  CL_AxisCtrl* pCtrl = m_pAxis != nullptr ? m_pAxis->GetAxisCtrlRef() : nullptr;
  // An axis without a controller skips this. The results are only logged and stay out of both l
  // and rbFailed.
  if (pCtrl != nullptr) {
    double d = pCtrl->m_dControllerStopDec;
    const int32_t lDec = pCtrl->SetControllerStopDec(&d);
    d = pCtrl->m_dControllerStopJerk;
    const int32_t lJerk = pCtrl->SetControllerStopJerk(&d);
    DRIVE_DEBUG(5, "TasksPhase3: SetControllerStopDec -> %d, SetControllerStopJerk -> %d\n", lDec, lJerk);
  }

  setting(&CL_DriveOrim::SetUserCurrentLimit, m_fUserCurrentLimit, "UserCurrentLimit");
  if (lFW < kFWOldFirmwareOption) {
    uint16_t uwOne = 1;
    l |= ServiceData(S_DriveServiceData::WRITE, kIdnOldFirmwareOption, &uwOne, sizeof uwOne);
  }
  setting(&CL_DriveOrim::SetTestSwitch, m_ulTestSwitch, "TestSwitch");

  // Any stored value other than 1 is sent as 0.
  l |= BrakeReleaseSetInterface(m_wBrakeRelease == 1 ? 1 : 0);
  l |= FanTempSet(m_lFanTemp);
  const int32_t lNomCurr = SetMotorNomCurrFactor(m_lMotorNomCurrFactor);
  if (lNomCurr == -2) ImpermissibleValue("MotorNomCurrFactor");
  // Only these two codes fail the phase outright; others just enter the OR.
  if (lNomCurr == -1 || lNomCurr == -2) rbFailed = true;
  l |= lNomCurr;
  // A refused brake time is diagnosed and enters the OR, but unlike the settings above it does not
  // set rbFailed.
  int32_t lBrake = SetBrakeDisconnectionTimeInterface(m_lBrakeDisconnectionTime);
  if (lBrake == kErrOutOfLimits || lBrake == ERR_OBJVERW_INTERNAL_OVERFLOW) ImpermissibleValue("BrakeDisconnectionTime");
  l |= lBrake;
  lBrake = SetBrakeCouplingTimeInterface(m_lBrakeCouplingTime);
  if (lBrake == kErrOutOfLimits || lBrake == ERR_OBJVERW_INTERNAL_OVERFLOW) ImpermissibleValue("BrakeCouplingTime");
  l |= lBrake;
  l |= SetReadyOption(false);

  // Outside the phase's OR: these count only by their failure; lower codes
  // of the data type are the drive family's own and ignored.
  auto late = [&](int32_t (CL_DriveOrim::*pfn)(void*), auto value, const char* pcName) {
    if (RunUpSetting(pfn, &value, pcName) != 0) rbFailed = true;
  };
  late(&CL_DriveOrim::SetStopTimeLim, m_lStopTimeLim, "StopTimeLim");
  late(&CL_DriveOrim::SetTestSwitch1, m_lTestSwitch1, "TestSwitch1");
  late(&CL_DriveOrim::SetTestSwitch2, m_lTestSwitch2, "TestSwitch2");
  const int32_t lRtType = SetRtDriveDataType(0, m_wRT_DriveDataType);
  if (lRtType == -2 || lRtType == -3) ImpermissibleValue("SetRtDriveDataType");
  // Counts -1, -2 and -3 as failures; the diagnosis above is raised for the last two only.
  if (lRtType <= -1 && lRtType >= -3) rbFailed = true;

  // Results not used: the drive keeps its own where it refuses these.
  WriteMainsVoltageMode(m_lMainsVoltageMode);
  uint32_t ulLoggerMask = m_ulLoggerMask;
  SetLoggerMask(&ulLoggerMask);
  int32_t lMonitoring = m_lMotorTemperatureMonitoring;
  SetMotorTemperatureMonitoring(&lMonitoring);
  uint8_t uc = flag(m_bMotorConnectionTest);
  SetMotorConnectionTest(&uc);
  int32_t lFeedForward = m_lVoltageFeedForwardMode;
  SetVoltageFeedForwardMode(&lFeedForward);
  uc = flag(m_bEnergyMeasurementEnable);
  SetEnergyMeasurementEnableSet(&uc);
  if (lFW >= kFWDriveLimits) PowerStageFrequencySet(1);
  return l;
}

// The order carries the phase: the drive's data is read first, then the user's gear and direction
// are taken over, then the working values are calculated from both, and only then are settings
// written, some of which depend on that calculation.
int32_t CL_DriveOrim::TasksPhase3() {
  m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3;
  int32_t l = 0;
  if ((m_lTestSwitch3 & kTestNoCP3StartTime) == 0) {
    // The ident number takes eight bytes, hence the 64-bit variable. Without the Sercos master the
    // start time sent is 0.
    uint64_t ullMs = g_pSercos3 != nullptr ? static_cast<uint64_t>(g_pSercos3->GetCP3StartTimeMs()) : 0;
    l |= ServiceData(S_DriveServiceData::WRITE, kIdnCP3StartTime, &ullMs, sizeof ullMs);
  }
  l |= ReadDriveData();

  m_ParType = E_PAR_TYPE_DRIVE_DATA_READ;
  // The user's values become working values only at this point, so a change to gear, feed constant
  // or direction takes part in the calculation at the next run-up.
  m_dDirection = m_bDirectionUser ? 1.0 : -1.0;
  m_dFeedConstant = m_dFeedConstantUser;
  m_lGearIn = m_lGearInUser;
  m_lGearOut = m_lGearOutUser;
  l |= SetMotorless();
  CalculateParams();
  CalculateRefDelay();

  bool bFailed = false;
  l |= WriteDriveSettings(bFailed);
  m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;

  // The counters are read at every run-up where the object exists; loading needs bit 0 of the
  // global test switch and one of three device types as well.
  if (m_pExtDiag != nullptr) {
    m_pExtDiag->ReadCounters();
    if ((g_ulKel7TestSwitch1 & 1u) != 0 && (m_eDeviceType == 1 || m_eDeviceType == 2 || m_eDeviceType == 5))
      m_pExtDiag->Load();
  }
  // Replaces the joined codes by a plain -1. Codes combined by OR no longer tell which step
  // failed, and a failure noted only in bFailed would otherwise be lost.
  if (bFailed) l = -1;
  if (l != 0) DRIVE_DEBUG(3, "TasksPhase3: result %d\n", l);
  return l;
}

int32_t CL_DriveOrim::TasksPhase4() {
  // Publishes the trace buffer through the TraceDataAdr and TraceDataSize rows, and only for an
  // active drive that has trace data; otherwise both keep their values.
  if (m_lSlaveType == SLAVETYPE_ACTIVE && m_uwTraceLength != 0) {
    m_uwTraceDataSize = m_uwTraceLength;
    m_ulTraceDataAdr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pucTraceData));
  }
  return 0;
}

void CL_DriveOrim::TasksConnectSercosSlave() {
  const CL_Sercos3Slave* p = AxisSercos3Slave();
  // Without a Sercos III slave the three texts keep what they hold.
  if (p == nullptr) return;
  CopyTerminated(m_cFPGA_Version, sizeof m_cFPGA_Version, p->m_szFPGA_Version);
  CopyTerminated(m_cHWVersion, sizeof m_cHWVersion, p->m_szHW_Version);
  CopyTerminated(m_cSerialNumberController, sizeof m_cSerialNumberController, p->m_szSerialNumberController);
}
