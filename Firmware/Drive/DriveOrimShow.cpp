// The drive's display on the shell's console: one value a line, as name,
// "= " and the value, so that the object's members can be compared with
// the drive's own values. It reads without a lock while the real-time task
// runs: a printed set need not belong to one cycle.
#include <cstdio>

#include "Axis.h"
#include "DriveOrim.h"
#include "ObjVerwObjektContr.h"
#include "SercosDeviceStaticContr.h"

namespace {

const char kSeparator[] = "-------------------------------------";

// The print helpers take a fixed parameter type, so a narrower integer or a float member converts
// at the call and always fits the printf format. Passed to printf directly, each member would need
// a format for its own width.
void Int(const char* pcName, long l) { std::printf("%s= %ld\n", pcName, l); }
void Uns(const char* pcName, unsigned long ul) { std::printf("%s= %lu\n", pcName, ul); }
// Six decimals are kept: 0.25 prints as 0.250000, and 0.0000004 as 0.000000. ShowConstMember
// therefore uses its own format with 17 significant digits.
void Dbl(const char* pcName, double d) { std::printf("%s= %f\n", pcName, d); }
void Bool(const char* pcName, bool b) { std::printf("%s= %s\n", pcName, b ? "true" : "false"); }
// The text must end with a zero character, since %s reads up to it; trailing blanks are printed
// but can't be seen on the console.
void Text(const char* pcName, const char* pc) { std::printf("%s= %s\n", pcName, pc); }
// A raw drive value with its IDN number.
void Raw(int iIdn, const char* pcName, unsigned long ul) {
  // Hexadecimal without padding: 26 prints as 0x1a. A signed member has to be cast to the unsigned
  // type of its own width before the call, see ShowSercosParWrite.
  std::printf("P(%d) : %s= 0x%lx\n", iIdn, pcName, ul);
}
void RawText(int iIdn, const char* pcName, const char* pc) { std::printf("P(%d) : %s= %s\n", iIdn, pcName, pc); }
// Pads to four digits, so 0x1A shows as 0x001A and the bits of successive words stand in the same
// columns. The label brings its own P number, as not every word has one.
void Word(const char* pcLabel, uint16_t uw) { std::printf("%s= 0x%04X\n", pcLabel, static_cast<unsigned>(uw)); }

// Each section's bit in the level.
enum : uint32_t {
  // The values are ORed into one level. 0x008 belongs to no section, but lies within kWithHeader
  // (bits 0 to 8), so a level of 8 prints the header alone. Constants, cyclic data and the 0x800
  // section lie above that mask and come without a header unless a lower bit is set too.
  kInternal = 0x001, kObjParWrite = 0x002, kObjParRead = 0x004, kSercosParWrite = 0x010, kSercosParRead = 0x020,
  kConversion = 0x040, kOverload = 0x080, kPosition = 0x100, kConst = 0x200, kCyclic = 0x400, kSysBau = 0x800,
  kWithHeader = 0x1FF,
};

}  // namespace

// Tests each bit on its own, so sections combine freely and always appear in the order of these
// lines. Level 0x101 prints the header, the internal members and the position data; 0x600 prints
// constants and cyclic data with no header; 0 prints nothing. The result is 0 in every case.
int32_t CL_DriveOrim::Show(int32_t lLevel) {
  // Unsigned, so that the masks work on plain bits: -1 becomes 0xFFFFFFFF and selects every
  // section.
  const uint32_t ul = static_cast<uint32_t>(lLevel);
  if ((ul & kWithHeader) != 0) ShowHeader();
  if ((ul & kInternal) != 0) ShowInternalMember();
  if ((ul & kObjParWrite) != 0) ShowObjParWrite();
  if ((ul & kObjParRead) != 0) ShowObjParRead();
  if ((ul & kSercosParWrite) != 0) ShowSercosParWrite();
  if ((ul & kSercosParRead) != 0) ShowSercosParRead();
  if ((ul & kConversion) != 0) ShowConversionCoefficients();
  if ((ul & kOverload) != 0) ShowOverloadData();
  if ((ul & kPosition) != 0) ShowPositionData();
  if ((ul & kConst) != 0) ShowConst();
  if ((ul & kCyclic) != 0) ShowCyclicData();
  if ((ul & kSysBau) != 0) ShowSysBauAccessMember();
  return 0;
}

// Begins with an empty line, which sets the output apart from what the console showed before. The
// address is printed as eight hexadecimal digits; the cast gives %X the unsigned argument it
// requires.
void CL_DriveOrim::ShowHeader() {
  std::printf("\n%s\n", kSeparator);
  std::printf("lLogischAdresse= 0x%08X\n", static_cast<unsigned>(m_lLogAdr));
  std::printf("%s\n", kSeparator);
}

// Splits the internal members into three groups under their own titles. All three hang on the one
// bit kInternal and can't be selected singly.
void CL_DriveOrim::ShowInternalMember() {
  std::printf("interne Member\n");
  std::printf("** allgemeine Member **\n");
  ShowInternalAllg();
  std::printf("** interne Member der Objektparameter **\n");
  ShowInternalObjPar();
  std::printf("** interne Member der Sercos-Parameter **\n");
  ShowInternalSercos();
}

void CL_DriveOrim::ShowInternalAllg() {
  // The cycle time is a static member, so the pointer is never dereferenced; it only tells whether
  // the managing object exists. Without that object 1 is printed, which then is a substitute and
  // not a measured or configured time.
  Int("CycleTime", g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1);
  Int("m_ParType", m_ParType);
  Bool("m_bEnableTorqueProfile", m_bEnableTorqueProfile);
  Dbl("m_dRefDelay", m_dRefDelay);
  // Both masks are printed in decimal: a mask of 0xFFFF reads 65535.
  Uns("m_ulEncoderPositionMaskFromDrive", m_ulEncoderPositionMaskFromDrive);
  Uns("m_ulEncoderPositionMask", m_ulEncoderPositionMask);
  Dbl("m_dEncoderRange", m_dEncoderRange);
  Dbl("m_dTotalReducedInertia", m_dTotalReducedInertia);
  Dbl("m_dJLoadFactor", m_dJLoadFactor);
}

// Values the drive object calculates with, as opposed to the members ending in User that
// ShowObjParWrite prints. The members ending in 24_8 are printed as the integers they are stored
// as, without scaling.
void CL_DriveOrim::ShowInternalObjPar() {
  Dbl("m_dDirection", m_dDirection);
  Dbl("m_dFeedConstant", m_dFeedConstant);
  Dbl("m_dIntFeedConstant", m_dIntFeedConstant);
  Int("m_lGearIn", m_lGearIn);
  Int("m_lGearOut", m_lGearOut);
  Dbl("m_dIntMaxAcc", m_dIntMaxAcc);
  Dbl("m_fIntMaxVel", m_fIntMaxVel);
  Int("m_lMechRefVelocity24_8", m_lMechRefVelocity24_8);
  Int("m_lMechVelocity24_8", m_lMechVelocity24_8);
  Int("m_lPosition[0]", m_lPosition[0]);
  Int("m_lPosition[1]", m_lPosition[1]);
  Int("m_lRefAcceleration24_8", m_lRefAcceleration24_8);
  Dbl("m_dRefPosOld", m_dRefPosOld);
  Int("m_lRefVelocity24_8", m_lRefVelocity24_8);
  Int("m_lRefVelocity24_8Old", m_lRefVelocity24_8Old);
  Int("m_lVelocity24_8", m_lVelocity24_8);
}

// For the structured factors this prints dNormValue, while ShowSercosParRead prints the
// uwSerc3Value of the same members. To check a conversion, select both sections (level 0x021) and
// compare the two lines.
int32_t CL_DriveOrim::ShowInternalSercos() {
  Dbl("m_dDrivePeakCurrentDigit", m_dDrivePeakCurrentDigit);
  Dbl("m_stEffectiveCurrentConversionFactor", m_stEffectiveCurrentConversionFactor.dNormValue);
  Dbl("m_stSercos16BitEffectiveCurrentConversionFactor", m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue);
  Int("m_lMotorNomCurrFactor", m_lMotorNomCurrFactor);
  Dbl("m_stAccelerationConversionFactor", m_stAccelerationConversionFactor.dNormValue);
  Dbl("m_stJerkConversionFactor", m_stJerkConversionFactor.dNormValue);
  Int("m_lMainsVoltageMode", m_lMainsVoltageMode);
  return 0;
}

// Some of these members appear again in other sections in another notation: a m_ulTestSwitch of 16
// reads 16 here and 0x10 under P(616) in ShowSercosParWrite.
int32_t CL_DriveOrim::ShowObjParWrite() {
  // Converted to unsigned long by the helper, so it prints as a number and not as a character.
  Uns("m_ucAdditionalLoad", m_ucAdditionalLoad);
  Dbl("m_fCurrIGain", m_fCurrIGain);
  Dbl("m_fCurrPGain", m_fCurrPGain);
  Bool("m_bCurrFeedForw", m_bCurrFeedForw);
  Dbl("m_fCurrRefFilter", m_fCurrRefFilter);
  Bool("m_bDirectionUser", m_bDirectionUser);
  Dbl("m_dFeedConstantUser", m_dFeedConstantUser);
  Dbl("m_dTrackingDeviationLimit", m_dTrackingDeviationLimit);
  Int("m_lGearInUser", m_lGearInUser);
  Int("m_lGearOutUser", m_lGearOutUser);
  Dbl("m_fJ_Gear", m_fJ_Gear);
  Dbl("m_fJLoad", m_fJLoad);
  Dbl("m_fMaxVelUser", m_fMaxVelUser);
  Dbl("m_fMaxAccUser", m_fMaxAccUser);
  Int("m_lDrivePeakCUser", m_lDrivePeakCUser);
  Dbl("m_fPosPGain", m_fPosPGain);
  Dbl("m_fStaticFriction", m_fStaticFriction);
  Int("m_lStopTimeLim", m_lStopTimeLim);
  Uns("m_ulTestSwitch", m_ulTestSwitch);
  Int("m_lTestSwitch1", m_lTestSwitch1);
  Int("m_lTestSwitch2", m_lTestSwitch2);
  Int("m_lTestSwitch3", m_lTestSwitch3);
  Dbl("m_fUserCurrentLimit", m_fUserCurrentLimit);
  Dbl("m_fVelFilter", m_fVelFilter);
  Dbl("m_fVelIGain", m_fVelIGain);
  Dbl("m_fVelPGain", m_fVelPGain);
  Dbl("m_fViscousFriction", m_fViscousFriction);
  Bool("m_bYAmplEnable", m_bYAmplEnable);
  Dbl("m_dYAmplRefValue", m_dYAmplRefValue);
  Bool("m_bYOffsetEnable", m_bYOffsetEnable);
  Dbl("m_dYOffsetRefPosition", m_dYOffsetRefPosition);
  return 0;
}

// Motor inertia and torque constant are shown by their dNormValue; their raw drive values stand
// under P(111) and P(110) in ShowSercosParRead. m_dPosition and m_dRefPos are read once more in
// ShowPositionData, so with both sections selected the two printed values may differ while the
// axis moves.
int32_t CL_DriveOrim::ShowObjParRead() {
  Int("m_lDrivePeakCurrentmA", m_lDrivePeakCurrentmA);
  Int("m_lEncoderType", m_lEncoderType);
  Text("m_cHWVersion", m_cHWVersion);
  Dbl("m_stMotorInertia", m_stMotorInertia.dNormValue);
  Dbl("m_fMaxAcc", m_fMaxAcc);
  Dbl("m_fMaxSpeed", m_fMaxSpeed);
  Dbl("m_fMaxVel", m_fMaxVel);
  Dbl("m_dMechPos", m_dMechPos);
  Int("m_lNomVoltage", m_lNomVoltage);
  Dbl("m_dShaftMechPos", m_dShaftMechPos);
  Dbl("m_dMechRefPos", m_dMechRefPos);
  Text("m_cMotorType", m_cMotorType);
  Text("m_cPartNumberMotor", m_cPartNumberMotor);
  Text("m_cSerialNumberMotor", m_cSerialNumberMotor);
  Dbl("m_dPosition", m_dPosition);
  Dbl("m_dRefPos", m_dRefPos);
  Dbl("m_stTorqueConstant", m_stTorqueConstant.dNormValue);
  return 0;
}

int32_t CL_DriveOrim::ShowSercosParWrite() {
  // Each label array must have as many entries as its loop below has passes, three; a longer loop
  // would read past the labels.
  const char* const apcVelLoad[] = {"m_plVelLoad[0]", "m_plVelLoad[1]", "m_plVelLoad[2]"};
  const char* const apcCurrCam[] = {"m_pwCurrCam[0]", "m_pwCurrCam[1]", "m_pwCurrCam[2]"};
  const char* const apcSpeedTorque[] = {"m_pwSCD_SpeedTorque[0]", "m_pwSCD_SpeedTorque[1]", "m_pwSCD_SpeedTorque[2]"};
  // The cast to 32 bits before widening keeps a negative value at its own width: -1 prints as
  // 0xffffffff, where a 64-bit long would otherwise show sixteen digits.
  for (int i = 0; i < 3; i++) Raw(19, apcVelLoad[i], static_cast<uint32_t>(m_plVelLoad[i]));
  // Same reason with 16 bits: -2 prints as 0xfffe, the form the word has as a 16-bit drive value.
  for (int i = 0; i < 3; i++) Raw(21, apcCurrCam[i], static_cast<uint16_t>(m_pwCurrCam[i]));
  Raw(22, "m_wUzkInfluence", static_cast<uint16_t>(m_wUzkInfluence));
  for (int i = 0; i < 3; i++) Raw(23, apcSpeedTorque[i], static_cast<uint16_t>(m_pwSCD_SpeedTorque[i]));
  Raw(207, "m_stDrivePeakCurrentDigit", m_stDrivePeakCurrentDigit.uwSerc3Value);
  Raw(616, "m_ulTestSwitch", m_ulTestSwitch);
  Raw(625, "m_wStopMode", m_wStopMode);
  Raw(627, "m_lTestSwitch1", static_cast<uint32_t>(m_lTestSwitch1));
  Raw(628, "m_lTestSwitch2", static_cast<uint32_t>(m_lTestSwitch2));
  return 0;
}

// Prints the raw form of each value, the Serc3Value of the structured members, so that a line can
// be held against the parameter of that number in the drive. The width differs by member:
// uwSerc3Value for some, ulSerc3Value for others, and a new line has to name the one its structure
// is filled with.
int32_t CL_DriveOrim::ShowSercosParRead() {
  Raw(4, "m_stMaxVelocityContolPGain", m_stMaxVelocityContolPGain.uwSerc3Value);
  Raw(6, "m_stMaxVelocityContolIGain", m_stMaxVelocityContolIGain.uwSerc3Value);
  Raw(9, "m_stMaxCurrentControlPGain", m_stMaxCurrentControlPGain.ulSerc3Value);
  Raw(11, "m_stMaxCurrentControlIGain", m_stMaxCurrentControlIGain.ulSerc3Value);
  Raw(41, "m_stCycleTimeCurrentControl", m_stCycleTimeCurrentControl.ulSerc3Value);
  RawText(101, "m_cMotorType", m_cMotorType);
  RawText(102, "m_cSerialNumberMotor", m_cSerialNumberMotor);
  RawText(103, "m_cPartNumberMotor", m_cPartNumberMotor);
  Raw(109, "m_uwNominalSpeed", m_uwNominalSpeed);
  Raw(110, "m_stTorqueConstant", m_stTorqueConstant.uwSerc3Value);
  Raw(111, "m_stMotorInertia", m_stMotorInertia.ulSerc3Value);
  Raw(120, "m_wEncoderType", static_cast<uint16_t>(m_wEncoderType));
  Raw(121, "m_ulFeedbackResolution", m_ulFeedbackResolution);
  Raw(123, "m_uwDrvEncPositionGetState", m_uwDrvEncPositionGetState);
  Raw(202, "m_uwNomVoltage", m_uwNomVoltage);
  Raw(206, "m_stMaxDrivePeakCurrent", m_stMaxDrivePeakCurrent.uwSerc3Value);
  Raw(209, "m_stEffectiveCurrentConversionFactor", m_stEffectiveCurrentConversionFactor.uwSerc3Value);
  // Placed out of numerical order, next to P(209), so that the two effective-current factors can
  // be read together.
  Raw(1052, "m_stSercos16BitEffectiveCurrentConversionFactor",
      m_stSercos16BitEffectiveCurrentConversionFactor.uwSerc3Value);
  RawText(211, "m_cHWVersion", m_cHWVersion);
  RawText(213, "m_cSerialNumberController", m_cSerialNumberController);
  RawText(214, "m_cPartNumberController", m_cPartNumberController);
  RawText(229, "m_cDeviceTypePlateVersion", m_cDeviceTypePlateVersion);
  RawText(1034, "m_cMotorTypePlateVersion", m_cMotorTypePlateVersion);
  Raw(235, "m_uwMaxSamplingFrequency", m_uwMaxSamplingFrequency);
  RawText(1031, "m_cFPGA_Version", m_cFPGA_Version);
  // Of each read buffer only the first element is shown.
  Raw(611, "m_pwReadBuffer1[0]", m_pwReadBuffer1[0]);
  Raw(612, "m_pwReadBuffer2[0]", m_pwReadBuffer2[0]);
  Raw(629, "m_wFeedBackCurrent", static_cast<uint16_t>(m_wFeedBackCurrent));
  Raw(1011, "m_stAccelerationConversionFactor", m_stAccelerationConversionFactor.uwSerc3Value);
  Raw(1071, "m_stJerkConversionFactor", m_stJerkConversionFactor.uwSerc3Value);
  return 0;
}

// Prints the stored factors and recalculates nothing, so the output shows what the object holds at
// this moment, even if a feed constant or gear value has since changed.
void CL_DriveOrim::ShowConversionCoefficients() {
  std::printf("Umrechungsfaktoren\n");
  Dbl("m_dSpeedToUnitsSec", m_dSpeedToUnitsSec);
  Dbl("m_dUnitsPerIncr", m_dUnitsPerIncr);
  Dbl("m_dUnitsPerIncrDirection", m_dUnitsPerIncrDirection);
  Dbl("m_dUnitsSecPerIncrCyc", m_dUnitsSecPerIncrCyc);
  Dbl("m_dUnitsSecSecPerIncrCycCyc", m_dUnitsSecSecPerIncrCycCyc);
  Dbl("m_dIncr2Unit", m_dIncr2Unit);
}

// Closes with a separator line, which divides the limits from the position data that follows when
// both are selected.
void CL_DriveOrim::ShowOverloadData() {
  std::printf("Overload\n");
  Bool("m_bOverload", m_bOverload);
  Dbl("m_dLowLimit", m_dLowLimit);
  Dbl("m_dHighLimit", m_dHighLimit);
  Dbl("m_dMaxTorqueLimit", m_dMaxTorqueLimit);
  Bool("m_bOverloadQuit", m_bOverloadQuit);
  std::printf("%s\n", kSeparator);
}

// Besides stored members this section calls GetEncoderPosition, so its first line is obtained at
// the time of printing and may be newer than m_dPosition below it.
void CL_DriveOrim::ShowPositionData() {
  // Preset, so that 0.000000 is printed rather than an undefined value if the call writes nothing.
  double dEncoder = 0.0;
  GetEncoderPosition(&dEncoder);
  Dbl("GetEncoderPosition()", dEncoder);
  Dbl("m_dOffset", m_dOffset);
  Dbl("m_dPosition", m_dPosition);
  Int("m_lPosition[0]", m_lPosition[0]);
  Int("m_lPosition[1]", m_lPosition[1]);
  Dbl("m_dRefOffset", m_dRefOffset);
  Dbl("m_dRefPos", m_dRefPos);
  Int("m_lRefPos24_8", m_lRefPos24_8);
  Int("m_lRefPos24_8Old", m_lRefPos24_8Old);
  const char* const apc[] = {"m_lRefPosition[0]", "m_lRefPosition[1]", "m_lRefPosition[2]", "m_lRefPosition[3]",
                             "m_lRefPosition[4]"};
  // Five passes for the five labels above; both have to change together.
  for (int i = 0; i < 5; i++) Int(apc[i], m_lRefPosition[i]);
  std::printf("DelayTimes:\n");
  // Printed through Int, so it shows as a number and not as true or false like the flags in other
  // sections.
  Int("m_bPosDelayDataFromSercos", m_bPosDelayDataFromSercos);
  Int("m_lDriveRefPosDelayNS", m_lDriveRefPosDelayNS);
  Uns("m_ulDrivePosDelayNS", m_ulDrivePosDelayNS);
}

void CL_DriveOrim::ShowConst() {
  std::printf("Konstanten\n");
  ShowConstMember();
  ShowConstDefine();
}

void CL_DriveOrim::ShowConstMember() {
  // The table holds addresses, and the values are read only in the loop at the end. Since pd
  // points to double, a member of another type, such as float, would not compile here.
  const struct {
    const char* pcName;
    const double* pd;
  } at[] = {
      {"m_dKVoltShift", &m_dKVoltShift},
      {"m_dNormCurrFFConst", &m_dNormCurrFFConst},
      {"m_dNormCurrKiConst", &m_dNormCurrKiConst},
      {"m_dNormCurrKpConst", &m_dNormCurrKpConst},
      {"m_dNormDrivePeakCConst", &m_dNormDrivePeakCConst},
      {"m_dNormFilterConst", &m_dNormFilterConst},
      {"m_dNormInvMotorNomCurrFactorConst", &m_dNormInvMotorNomCurrFactorConst},
      {"m_dNormJLoadConst", &m_dNormJLoadConst},
      {"m_dNormMaxCurrIConst", &m_dNormMaxCurrIConst},
      {"m_dNormMaxCurrPConst", &m_dNormMaxCurrPConst},
      {"m_dNormMaxVelIConst", &m_dNormMaxVelIConst},
      {"m_dNormMaxVelPConst", &m_dNormMaxVelPConst},
      {"m_dNormPosKvConst", &m_dNormPosKvConst},
      {"m_dNormPosTtotConst", &m_dNormPosTtotConst},
      {"m_dNormTorqueVelGradientConst", &m_dNormTorqueVelGradientConst},
      {"m_dNormVelConst", &m_dNormVelConst},
      {"m_dNormVelKiConst", &m_dNormVelKiConst},
      {"m_dNormVelKpConst", &m_dNormVelKpConst},
      {"m_dNormViscousFrictionConst", &m_dNormViscousFrictionConst},
      {"m_dPosDelay1Const", &m_dPosDelay1Const},
      {"m_dPosDelay2Const", &m_dPosDelay2Const},
      {"m_dPosDelay4Const", &m_dPosDelay4Const},
      {"m_dPositionToSercosDelayMsConst", &m_dPositionToSercosDelayMsConst},
      {"m_dPwmRateDefaultConst", &m_dPwmRateDefaultConst},
      {"m_dSercosToRefpos1DelayMsConst", &m_dSercosToRefpos1DelayMsConst},
      {"m_dSercosToRefpos2DelayMsConst", &m_dSercosToRefpos2DelayMsConst},
      {"m_dSercosToRefpos4DelayMsConst", &m_dSercosToRefpos4DelayMsConst},
      {"m_dT1PeriodConst", &m_dT1PeriodConst},
      {"m_dTimeCurrConst", &m_dTimeCurrConst},
      {"m_dTimeVelConst", &m_dTimeVelConst},
      {"m_dUZKConst", &m_dUZKConst},
      {"m_dVelFFDelayConst", &m_dVelFFDelayConst},
      {"m_dZkValueDefaultConst", &m_dZkValueDefaultConst},
  };
  // Ties the table to its expected number of rows: adding or dropping a constant stops the build
  // until the count is changed as well.
  static_assert(sizeof at / sizeof at[0] == 33);
  // 17 significant digits identify a double exactly, so two printed constants differ whenever
  // their values do; 0.1 prints as 0.10000000000000001.
  for (const auto& r : at) std::printf("%s= %.17g\n", r.pcName, *r.pd);
}

// The drive's compile-time defaults, numbers and texts as printed.
int32_t CL_DriveOrim::ShowConstDefine() {
  // The values are texts written out in this table, not taken from the definitions: whoever
  // changes a default has to change its row here too. The part number, serial number, type and
  // version texts are all 20 characters long, two of them filled up with blanks.
  const struct {
    const char* pcName;
    const char* pcValue;
  } at[] = {
      {"DRV_DRIVE_STOP_MODE_DEFAULT", "0"},
      {"DRV_ENCODERTYPE_DEFAULT", "2"},
      {"DRV_ENCODER_POSITION_STATE_DEFAULT", "0"},
      {"DRV_EZB_J_BRAKE_DEFAULT", "0"},
      {"DRV_FEEDBACKRESOLUTION_DEFAULT", "524288"},
      {"DRV_FEEDBACK_CURRENT_DEFAULT", "0"},
      {"DRV_I2T_DEFAULT", "0"},
      {"DRV_MAX_CURRENT_CONTROL_P_GAIN_S3_VALUE_DEFAULT", "8400"},
      {"DRV_NOMINALSPEED_DEFAULT", "3000"},
      {"DRV_MAX_VELOCITY_CONTROL_P_GAIN_S3_VALUE_DEFAULT", "2000"},
      {"DRV_MAX_VELOCITY_CONTROL_I_GAIN_S3_VALUE_DEFAULT", "1000"},
      {"DRV_MAX_MOTOR_NOM_CURR_FACTOR", "500"},
      {"DRV_MIN_MOTOR_NOM_CURR_FACTOR", "10"},
      {"DRV_MOTORPARTNUMBER_DEFAULT", "MOTOR_PARTNUMBER_DEF"},
      {"DRV_MOTORSERIALNUMBER_DEFAULT", "MOTOR_SER_NUMBER_DEF"},
      {"DRV_MOTORTYPE_DEFAULT", "MOTOR_TYPE_DEFAULT  "},
      {"DRV_MOTOR_NOM_CURR_FACTOR_DEFAULT", "100"},
      {"DRV_TORQUE_VEL_GRADIENT_DEFAULT", "0"},
      {"DRV_TORQUE_VEL_MAX_DEFAULT", "0"},
      {"DRV_TORQUE_VEL_MIN_DEFAULT", "0"},
      {"DRV_UZK_INFLUENCE_DEFAULT", "0"},
      {"SSLAVE_CONTROLLERPARTNUMBER_DEFAULT", "CONTR_PARTNUMBER_DEF"},
      {"SSLAVE_CONTROLLERSERIALNUMBER_DEFAULT", "CONTR_SER_NUMBER_DEF"},
      {"SSLAVE_HW_VERSION_DEFAULT", "HW_VERSION_DEFAULT  "},
  };
  for (const auto& r : at) Text(r.pcName, r.pcValue);
  return 0;
}

// Mixes members with values fetched through getters. Each word is read separately, so control
// word, status word and position may come from different cycles. The simulated status word carries
// no P number in its label.
int32_t CL_DriveOrim::ShowCyclicData() {
  Word("Steuerwort      P(402)", m_SendImage.uwDriveWord);
  Word("OrimSteuerwort  P(403)", m_wOrimControlWord);
  Word("Statuswort      P(405)", GetSercosStatusWord());
  Word("Position[0]     P(404)", GetAtWord(0));
  Word("Position[1]     P(404)", GetAtWord(1));
  Word("OrimStatuswort  P(406)", GetSignalStatusWord());
  Word("Simuliertes Statuswort", m_wSimulatedStatusWord);
  return 0;
}

// Bit 0x800 is accepted in the level but adds no output.
int32_t CL_DriveOrim::ShowSysBauAccessMember() { return 0; }

// Entry for the shell. It returns 0 both after printing and when nothing was found, so the result
// doesn't tell whether a drive exists at the address.
int ShowDriveOrimPar(int lLogAdr, int lLevel) {
  // The shell gives any address: only an axis there has a drive.
  auto* pAxis =
      dynamic_cast<CL_Axis*>(CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(lLogAdr));
  // The cast gives null for a device that is not an axis as well as for an address without a
  // device, so one test covers both; an axis may also have no drive object.
  if (pAxis == nullptr || pAxis->m_pDriveOrim == nullptr) return 0;
  // Level 0 would select nothing in Show, so it stands for everything here: -1 sets all bits.
  return pAxis->m_pDriveOrim->Show(lLevel == 0 ? -1 : lLevel);
}
