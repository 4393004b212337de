// The drive's parameter table in its axis, its scaled drive values with
// their defaults, and the working values derived from them.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Axis.h"
#include "DriveConvert.h"
#include "DriveOrim.h"
#include "Kel7Bit16Par.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "DriveOrimTorqueProfile.h"

namespace {

// Without the object controller the answer is 1 ms, so the divisions by the cycle time in
// CalculateParams have a divisor other than 0 before that object exists.
double CycleTimeMs() {
  return g_pObjVerwObjektContr != nullptr ? static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime) : 1.0;
}

constexpr double kPi = 3.14159265358979323846;
// Drive acceleration units per rad/s² of one unit per revolution.
constexpr double kAccDriveFactor = 11.984;

// Pairs an encoder type with the bits in which its position counts; the mask plus 1 is the number
// of increments before the count starts again.
struct S_EncoderMask {
  uint16_t uwType;
  uint32_t ulMask;
};
// Each mask is one less than a power of two, the form GetEncoderPositionMask also demands of a
// mask read from the drive. 0x7FFFF covers 524288 increments and 0x7FFFFFFF covers 2147483648. A
// new entry has to keep this form, because CalculateParams adds 1 to the mask to get the encoder
// range.
constexpr S_EncoderMask EncoderPositionMaskTab[] = {{2, 0x7FFFF},  {7, 0x7FFFFFFF},  {34, 0x7FFFF},
                                                    {39, 0x7FFFFFFF}, {50, 0x7FFFF}, {55, 0x7FFFFFFF}};
// Serves an encoder type that the table does not list.
constexpr uint32_t kDefaultEncoderMask = 0x7FFFF;

// snprintf cuts a text that is too long and still ends it with a zero byte. The text goes in as an
// argument and not as the format, so a percent sign in it stays plain text.
void SetText(char* pc, size_t uSize, const char* pcText) {
  std::snprintf(pc, uSize, "%s", pcText);
}

// A value given in its raw form; the normalised value follows.
void Scaled(S_SercParameterUINT16& rst, uint16_t uwRaw, uint32_t ulFactor, int32_t lExponent) {
  rst.uwSerc3Value = uwRaw;
  rst.ulFactor = ulFactor;
  rst.lExponent = lExponent;
  // Comes last because the conversion reads all three fields set above. Raw 8400 with factor 1 and
  // exponent 3 gives 8.4.
  CL_DriveOrim::SetSercosUINT16NormValue(rst);
}

void Scaled(S_SercParameterUINT32& rst, uint32_t ulRaw, uint32_t ulFactor, int32_t lExponent) {
  rst.ulSerc3Value = ulRaw;
  rst.ulFactor = ulFactor;
  rst.lExponent = lExponent;
  // Same order as in the 16-bit form: raw 125000 with factor 1 and exponent 6 gives 0.125.
  CL_DriveOrim::SetSercosUINT32NormValue(rst);
}

// A value given in its normalised form; the raw value follows.
void Normalised(S_SercParameterUINT16& rst, double dNorm, uint32_t ulFactor, int32_t lExponent) {
  rst.ulFactor = ulFactor;
  rst.lExponent = lExponent;
  rst.dNormValue = dNorm;
  // The raw value is cut to a whole number while dNormValue keeps its fraction: 1.65570159526333
  // with factor 1 and exponent 1 gives raw 16, and the normalised value is not set back to 1.6. A
  // result outside the int16_t range leaves the raw value as it was.
  CL_DriveOrim::SetSercosUINT16Serc3Value(rst);
}

// 10^exponent x norm / factor, or NaN where no raw value follows from it.
double RawOf(double dNorm, uint32_t ulFactor, int32_t lExponent) {
  // NaN fails every range comparison, so both conversions to a raw value refuse a factor of 0
  // through their ordinary range check and need no test of their own.
  if (ulFactor == 0) return std::nan("");
  return std::pow(10.0, lExponent) * dNorm / static_cast<double>(ulFactor);
}

}  // namespace

// ---------------------------------------------------------------------
// Conversions.

void CL_DriveOrim::SetSercosUINT32NormValue(S_SercParameterUINT32& rst) {
  // The exponent counts the decimal places of the raw value, so it enters the power negated. The
  // product is formed in uint32_t and has to stay below 2^32 to keep its full value.
  const uint32_t ulProduct = rst.ulSerc3Value * rst.ulFactor;
  rst.dNormValue = ulProduct * std::pow(10.0, -rst.lExponent);
}

// ReadScaled calls this after each read, so the normalised value follows the raw one. Factor and
// exponent must already be set; raw 1381 with factor 1 and exponent 6 gives 0.001381.
void CL_DriveOrim::SetSercosUINT16NormValue(S_SercParameterUINT16& rst) {
  const uint32_t ulProduct = static_cast<uint32_t>(rst.uwSerc3Value) * rst.ulFactor;
  rst.dNormValue = ulProduct * std::pow(10.0, -rst.lExponent);
}

// Returns 1 when the raw value was set and 0 when it was left unchanged, the reverse of setters
// such as SetParConfiguredSercosAddress, which answer 0 for success.
int32_t CL_DriveOrim::SetSercosUINT32Serc3Value(S_SercParameterUINT32& rst) {
  const double r = RawOf(rst.dNormValue, rst.ulFactor, rst.lExponent);
  // Written so that NaN fails too.
  if (!(r >= -2147483648.0 && r < 2147483648.0)) return 0;
  // The signed step in between cuts towards zero and is defined for negative results, which a
  // direct cast from double to an unsigned type is not. A result of -1.5 becomes -1 and is stored
  // as 0xFFFFFFFF.
  rst.ulSerc3Value = static_cast<uint32_t>(static_cast<int32_t>(r));
  return 1;
}

int32_t CL_DriveOrim::SetSercosUINT16Serc3Value(S_SercParameterUINT16& rst) {
  const double r = RawOf(rst.dNormValue, rst.ulFactor, rst.lExponent);
  // The range is that of int16_t although the field is unsigned. With factor 1 and exponent 0 a
  // value of 5120.0 is stored as 5120, while 40000.0 is refused and the old raw value stays.
  if (!(r >= -32768.0 && r < 32768.0)) return 0;
  rst.uwSerc3Value = static_cast<uint16_t>(static_cast<int16_t>(r));
  return 1;
}

// ---------------------------------------------------------------------
// Encoder mask, addresses.

uint32_t CL_DriveOrim::GetEncoderPositionMask(uint16_t uwEncoderType) const {
  // A usable mask from the drive goes before the table. It is 0 after ReInitMembers and stays 0
  // for firmware that ReadDriveData does not ask for it, and the encoder type decides then.
  const uint32_t ulDrive = m_ulEncoderPositionMaskFromDrive;
  const uint32_t ulNext = ulDrive + 1u;
  // Accepts only an unbroken run of ones from bit 0. 0x7FFFF plus 1 is 0x80000, a single bit, so
  // the AND with 0x7FFFF is 0 and the mask is taken; 0x7FFFE leaves 0x7FFFE and is refused. The
  // test for 0 is needed because 0 plus 1 is a power of two as well.
  if (ulDrive != 0 && (ulNext & (ulNext - 1u)) == 0) return ulDrive;
  for (const S_EncoderMask& e : EncoderPositionMaskTab)
    if (e.uwType == uwEncoderType) return e.ulMask;
  return kDefaultEncoderMask;
}

namespace {

// A configured address of 1..512 from the buffer, or 0.
uint16_t ConfiguredAddress(const void* pBuffer) {
  if (pBuffer == nullptr) return 0;
  uint16_t uw;
  // The buffer is untyped, so the word is copied byte by byte and needs no alignment.
  std::memcpy(&uw, pBuffer, sizeof uw);
  // 0 can stand for a refused address because it lies outside the permitted range itself.
  return uw >= 1 && uw <= 512 ? uw : 0;
}

}  // namespace

// Write method of the ConfiguredTopologyAddress row. An address outside 1 to 512 or a null buffer
// is refused before the axis is touched; without an axis a valid address is accepted but stored
// nowhere.
int32_t CL_DriveOrim::SetConfiguredRealTimeBusPosition(void* pBuffer) {
  const uint16_t uw = ConfiguredAddress(pBuffer);
  if (uw == 0) return kErrOutOfLimits;
  if (m_pAxis != nullptr) m_pAxis->m_uwConfiguredTopologyAddress = uw;
  return 0;
}

// Works like the topology address above, for the ConfiguredSercosAddress row and its own member in
// the axis.
int32_t CL_DriveOrim::SetParConfiguredSercosAddress(void* pBuffer) {
  const uint16_t uw = ConfiguredAddress(pBuffer);
  if (uw == 0) return kErrOutOfLimits;
  if (m_pAxis != nullptr) m_pAxis->m_uwConfiguredSercosAddress = uw;
  return 0;
}

// ---------------------------------------------------------------------
// Defaults.

void CL_DriveOrim::SetDefaultCurrentAndMotorValues() {
  // These two factors share raw value, factor and exponent, so both start at 0.001381.
  // ReInitMembers and CalculateParams divide by them, which is why a default of 0 would not do.
  Scaled(m_stEffectiveCurrentConversionFactor, 1381, 1, 6);
  Scaled(m_stSercos16BitEffectiveCurrentConversionFactor, 1381, 1, 6);
  Scaled(m_stAccelerationConversionFactor, 4681, 1, 5);
  Scaled(m_stJerkConversionFactor, 4681, 1, 2);
  // The peak values are given normalised, and the raw values come out as 16, 1000 and 100.
  // ReadDriveData later replaces only the raw value and normalises it with the factor and exponent
  // set here.
  Normalised(m_stMotorPeakTorque, 1.65570159526333, 1, 1);
  Normalised(m_stMotorPeakCurrent, 10.0, 1, 2);
  Normalised(m_stMotorContStallCurrent, 1.0, 1, 2);
}

// Serves two callers: ReInitMembers, so that a failed read leaves a usable value, and
// CalculateParams for a slave that is not active and has no data of its own to read.
void CL_DriveOrim::SetDefaultDriveValues() {
  // Type 10 is the one for which ReadDriveData asks the drive for factor and exponent. With
  // another type the two values below stay in force and give 27940 x 10^-9 = 0.00002794.
  m_uwVelocityDataScalingType = 10;
  m_uwVelocityDataScalingFactor = 27940;
  m_wVelocityDataScalingExponent = -9;
  Scaled(m_stMaxVelocityContolPGain, 2000, 1, 1);
  Scaled(m_stMaxVelocityContolIGain, 1000, 1, 1);
  Scaled(m_stMaxCurrentControlPGain, 8400, 1, 3);
  Scaled(m_stMaxCurrentControlIGain, 1800, 1, 0);
  Scaled(m_stCycleTimeVelocityControlMs, 125000, 1, 6);
  Scaled(m_stCycleTimeCurrentControl, 62500, 1, 9);
  m_ulFilterConversionFactor = 0x40000000;
  m_uwNominalSpeed = 3000;
  m_uwMaxSpeed = 4000;
  // Gives 0.8, the number ReInitMembers uses as a literal for the load factor. The motor inertia
  // below gives 0.25.
  Scaled(m_stTorqueConstant, 800, 1, 3);
  Scaled(m_stMotorInertia, 250, 1, 3);
  m_wEncoderType = 2;
  // 524288 is the default mask 0x7FFFF plus 1, so the encoder range of the default drive comes out
  // as exactly 1.
  m_ulFeedbackResolution = 524288;
  Normalised(m_stMaxDrivePeakCurrent, 10.0, 1, 2);
  Normalised(m_stDrivePeakCurrentDigit, 5120.0, 1, 0);
}

// Runs in phase 0 and puts working values back to a known state before the drive is read. The
// user's gear, feed constant and gains are not assigned in this body; TasksPhase3 takes them up
// again later in the run-up.
void CL_DriveOrim::ReInitMembers() {
  m_bEnableTorqueProfile = false;
  if (m_pTorqueProfile != nullptr) m_pTorqueProfile->ReInitMembers();
  // Comes before the assignments below, so these have the last word on a member that both set.
  ReInitDeviceMembers(m_pAxis);
  m_stPosVel.dMechRefPos = 0.0;
  m_stPosVel.dRefVelocity = 0.0;
  m_stPosVel.ulTsc = 0;
  // The load factor three lines below divides by this factor's normalised value, so it has to be
  // set first, even though SetDefaultCurrentAndMotorValues sets it once more.
  Scaled(m_stEffectiveCurrentConversionFactor, 1381, 1, 6);
  Scaled(m_stSercos16BitEffectiveCurrentConversionFactor, 1381, 1, 6);
  m_dTotalReducedInertia = 2.5e-05;
  // The torque constant gets its default only in SetDefaultDriveValues further down, hence the
  // literal 0.8. The result is 2.5e-05 / (0.001381 x 0.8), about 0.0226, the same as
  // CalculateParams finds for the default motor without gear and load.
  m_dJLoadFactor = 2.5e-05 / (m_stEffectiveCurrentConversionFactor.dNormValue * 0.8);
  SetDefaultCurrentAndMotorValues();
  m_lNomVoltage = 400;
  m_lDrivePeakCurrentmA = 0;
  m_fMaxSpeed = 0.0f;
  m_dNominalSpeed = 0.0;
  m_dMechPos = m_dMechRefPos = 0.0;
  m_dShaftDelay = m_dShaftRefDelay = 0.0;
  m_dShaftMechPos = m_dShaftMechRefPos = 0.0;
  m_dPosition = m_dRefPos = 0.0;
  m_bYOffsetEnable = YOffsetSgEnabled();
  m_dYOffsetRefPosition = 0.0;
  // Uses the gear and feed constant of the last run-up, since they are not reset here. The
  // multiplication comes first and is done in double, so a gear of 3 to 2 with feed constant 360
  // gives 540; dividing the two integers first would cut the ratio to 1.
  m_dIntFeedConstant = m_lGearIn * m_dFeedConstant / m_lGearOut;
  m_dIntMaxAcc = 0.0f;
  m_fIntMaxVel = 0.0f;
  m_lMechRefVelocity24_8 = m_lMechVelocity24_8 = 0;
  m_lPosition[0] = m_lPosition[1] = 0;
  m_lRefAcceleration24_8 = 0;
  m_dRefPosOld = 0.0;
  m_lRefVelocity24_8 = m_lRefVelocity24_8Old = 0;
  m_lVelocity24_8 = 0;
  SetDefaultDriveValues();
  m_uwDrvEncPositionGetState = 0;
  m_uwNomVoltage = 400;
  // ReadText leaves a text alone when the read fails or brings no bytes, so without this clearing
  // the text of the drive read before would stay visible.
  for (char* pc : {m_cMotorType, m_cSerialNumberMotor, m_cPartNumberMotor, m_cDeviceTypePlateVersion, m_cHWVersion,
                   m_cPartNumberController, m_cMotorTypePlateVersion, m_cFPGA_Version})
    std::memset(pc, 0, kTextSize21);
  // This field is cleared by its own size, because its row in the table asks for 81 bytes where
  // the texts above use 21.
  std::memset(m_cSerialNumberController, 0, sizeof m_cSerialNumberController);
  std::memset(m_pwReadBuffer1, 0, sizeof m_pwReadBuffer1);
  std::memset(m_pwReadBuffer2, 0, sizeof m_pwReadBuffer2);
  m_uwMaxSamplingFrequency = 1;
  m_wStopMode = 0;
  for (int i = 0; i < 3; i++) m_pwCurrCam[i] = m_pwSCD_SpeedTorque[i] = 0;
  m_wFeedBackCurrent = 0;
  m_bIdentifyDevice = false;
  m_dDrivePeakCurrentDigit = 1.0;
  m_lMotorNomCurrFactor = 100;
  m_lMainsVoltageMode = 2;
  m_bBrakeIntegrated = 0;
  // The maximum that ReadText asks of the drive: 20 characters leave room for the closing zero
  // byte in a 21-byte field.
  for (uint16_t& uw : m_uwStringLen) uw = 20;
  m_dVelocityConversionFactor = 27940 * std::pow(10.0, -9);
  // Neutral scales until CalculateParams has the real ones. The two products below already follow
  // its formulas with 1.0 unit per increment, so the set is consistent in itself.
  m_dUnitsPerIncr = 1.0;
  m_dSpeedToUnitsSec = m_dNormVelConst;
  m_dUnitsPerIncrDirection = m_dDirection;
  m_dUnitsSecPerIncrCyc = m_dUnitsSecSecPerIncrCycCyc = m_dIncr2Unit = 1.0;
  m_bOverload = false;
  m_dLowLimit = m_dHighLimit = 0.0;
  // The peak current was set to 0 above, so the limit is 0 until CalculateParams has worked out
  // the real current.
  m_dMaxTorqueLimit = m_lDrivePeakCurrentmA * m_stTorqueConstant.dNormValue;
  m_bOverloadQuit = true;
  m_dOffset = 0.0;
  m_lRefPos24_8 = m_lRefPos24_8Old = 0;
  m_dRefOffset = 0.0;
  for (int32_t& l : m_lRefPosition) l = 0;
  m_lRefDiff = m_lRefDiffOld = m_lRefAccWord = 0;
  m_dRefDelay = 0.0;
  // Must be cleared before the next line: GetEncoderPositionMask prefers the drive's mask and
  // would otherwise return the one from the last run-up instead of the table's 0x7FFFF for type 2.
  m_ulEncoderPositionMaskFromDrive = 0;
  m_ulEncoderPositionMask = GetEncoderPositionMask(2);
  m_dEncoderRange = 0.0;
  m_lDriveRefPosDelayNS = 0;
  m_ulDrivePosDelayNS = 0;
  m_bPosDelayDataFromSercos = 0;
}

// ---------------------------------------------------------------------
// Derived values.

int32_t CL_DriveOrim::CalculateParams() {
  // A slave that is not active delivers no data, so its texts say what kind of drive it is and its
  // values are the defaults. The formulas after this block are the same for all slave types.
  if (m_lSlaveType != SLAVETYPE_ACTIVE) {
    char* const apcTexts[] = {m_cHWVersion,           m_cMotorType,         m_cPartNumberController,
                              m_cDeviceTypePlateVersion, m_cMotorTypePlateVersion, m_cPartNumberMotor};
    if (m_lSlaveType == SLAVETYPE_VIRTUAL || m_lSlaveType == SLAVETYPE_DISABLED) {
      const char* pcText = m_lSlaveType == SLAVETYPE_VIRTUAL ? "DRIVE_VIRTUAL" : "DRIVE_DISABLED";
      for (char* pc : apcTexts) SetText(pc, kTextSize21, pcText);
      SetText(m_cSerialNumberController, sizeof m_cSerialNumberController, pcText);
      SetText(m_cSerialNumberMotor, sizeof m_cSerialNumberMotor, pcText);
      SetText(m_cFPGA_Version, sizeof m_cFPGA_Version, "DRIVE_VIRTUAL");
      if (m_lSlaveType == SLAVETYPE_VIRTUAL) InitOrimStatuswort();
    } else {
      // The longest of these texts have 20 characters, which with the closing zero byte just fill
      // a 21-byte field.
      SetText(m_cHWVersion, kTextSize21, "HW_VERSION_DEFAULT  ");
      SetText(m_cMotorType, kTextSize21, "MOTOR_TYPE_DEFAULT  ");
      SetText(m_cPartNumberController, kTextSize21, "CONTR_PARTNUMBER_DEF");
      SetText(m_cDeviceTypePlateVersion, kTextSize21, "EEPROM_VERSION_DEF");
      SetText(m_cMotorTypePlateVersion, kTextSize21, "MOTOR_TYPEPLATE_DEF");
      SetText(m_cPartNumberMotor, kTextSize21, "MOTOR_PARTNUMBER_DEF");
      SetText(m_cSerialNumberController, sizeof m_cSerialNumberController, "CONTR_SER_NUMBER_DEF");
      SetText(m_cSerialNumberMotor, kTextSize21, "MOTOR_SER_NUMBER_DEF");
      SetText(m_cFPGA_Version, kTextSize21, "MOTOR_PARTNUMBER_DEF");
    }
    // Has to come before the derivations below, which read these members. It also replaces
    // whatever the members held, so a drive switched to virtual or disabled does not compute with
    // an earlier drive's data.
    SetDefaultDriveValues();
    SetDefaultCurrentAndMotorValues();
  }
  const double dT = CycleTimeMs();
  m_dIntFeedConstant = m_lGearIn * m_dFeedConstant / m_lGearOut;
  m_dVelocityConversionFactor =
      static_cast<double>(m_uwVelocityDataScalingFactor) * std::pow(10.0, m_wVelocityDataScalingExponent);
  m_lNomVoltage = m_uwNomVoltage;

  // The drive's peak current, 10 % more on the test switch's bit 14; a
  // smaller user limit takes its place.
  double dPeak = m_stMaxDrivePeakCurrent.dNormValue * 1000.0;
  if ((m_ulTestSwitch & 0x4000u) != 0) dPeak *= 1.1;
  // The drive gives the current in amperes and the working value is in milliamperes: 10.0 becomes
  // 10000, or 11000 with bit 14 set.
  m_lDrivePeakCurrentmA = DriveTruncate<int32_t>(dPeak);
  // A user limit of 0 means no limit. With 10000 from the drive a limit of 5000 gives 5000, and
  // one of 12000 changes nothing.
  if (m_lDrivePeakCUser >= 1 && m_lDrivePeakCUser < m_lDrivePeakCurrentmA) m_lDrivePeakCurrentmA = m_lDrivePeakCUser;
  // Converts the limited current into the drive's own digits. With 10000 mA and the default factor
  // 0.001381 this is 10000 / 1.381, about 7241. The member keeps the unchecked quotient; only the
  // copy below is made finite.
  m_dDrivePeakCurrentDigit =
      m_lDrivePeakCurrentmA / (m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue * 1000.0);
  // A conversion factor of 0 from the drive gives no finite digits: 0.
  const double dDigits = std::isfinite(m_dDrivePeakCurrentDigit) ? m_dDrivePeakCurrentDigit : 0.0;
  m_stDrivePeakCurrentDigit.dNormValue = static_cast<uint16_t>(DriveLow32(dDigits));
  // WriteDriveSettings sends this raw value to the drive, so CalculateParams has to run before it.
  // The default factor 1 and exponent 0 carry the digits over unchanged.
  SetSercosUINT16Serc3Value(m_stDrivePeakCurrentDigit);
  // The current is in thousandths of an ampere, so the limit is in thousandths too: 10000 x 0.8 =
  // 8000.
  m_dMaxTorqueLimit = m_lDrivePeakCurrentmA * m_stTorqueConstant.dNormValue;

  m_lEncoderType = m_wEncoderType;
  // Worked out again here because ReadDriveData may have brought both the encoder type's
  // resolution and a mask since the reset.
  m_ulEncoderPositionMask = GetEncoderPositionMask(static_cast<uint16_t>(m_wEncoderType));
  // Number of revolutions the encoder can tell apart: 0x7FFFF with 524288 increments per
  // revolution gives 1, and 0x7FFFFFFF gives 4096.
  m_dEncoderRange = static_cast<uint32_t>(m_ulEncoderPositionMask + 1u) / static_cast<double>(m_ulFeedbackResolution);

  m_dNominalSpeed = m_uwNominalSpeed;
  m_fMaxSpeed = m_uwMaxSpeed;
  const double dSpeed = m_fMaxSpeed < m_dNominalSpeed ? m_fMaxSpeed : m_dNominalSpeed;
  // Revolutions per minute times units per revolution, divided by 60, are units per second. The
  // lower speed counts: 3000 of 3000 and 4000 with feed constant 360 gives 18000, the default of
  // the MaxVel row.
  m_fMaxVel = static_cast<float>(dSpeed * m_dIntFeedConstant / 60.0);
  // A user value above 0 replaces the limit from the nominal speed. An active drive may then go up
  // to its maximum speed: with 4000 and 360 the ceiling is 24000, so 20000 is taken as it is and
  // 30000 becomes 24000. A virtual drive has no motor to protect and takes the value unchanged;
  // the other slave types ignore it.
  if (m_fMaxVelUser > 0.0f) {
    const double dMotorMax = m_fMaxSpeed * m_dIntFeedConstant / 60.0;
    if (m_lSlaveType == SLAVETYPE_ACTIVE)
      m_fMaxVel = static_cast<float>(m_fMaxVelUser < dMotorMax ? m_fMaxVelUser : dMotorMax);
    else if (m_lSlaveType == SLAVETYPE_VIRTUAL)
      m_fMaxVel = m_fMaxVelUser;
  }
  // With a limit of 18000 and a cycle of 1 ms this is 0.18.
  m_fIntMaxVel = static_cast<float>(m_fMaxVel * dT / 100000.0);

  // Base of the scales that follow: 360 units over 524288 increments are about 0.000687 units per
  // increment. The other scales are built on this value, so it has to be computed first.
  m_dUnitsPerIncr = m_dIntFeedConstant / m_ulFeedbackResolution;
  m_dUnitsPerIncrDirection = m_dUnitsPerIncr * m_dDirection;
  m_dIncr2Unit = 1000.0 / dT;
  // There are 1000 / dT cycles in a second, so the factor enters once for a velocity and, in the
  // next line, a second time for an acceleration. At 1 ms about 0.000687 becomes 0.687 and then
  // 687.
  m_dUnitsSecPerIncrCyc = 1000.0 * m_dUnitsPerIncr / dT;
  m_dUnitsSecSecPerIncrCycCyc = m_dUnitsSecPerIncrCyc * 1000.0 / dT;
  m_dSpeedToUnitsSec = m_dUnitsPerIncr * m_dNormVelConst;

  // Taken as double before squaring: a gear value may reach 999999, and its square no longer fits
  // into 32 bits.
  const double dGearIn = m_lGearIn;
  const double dGearOut = m_lGearOut;
  // The load acts on the motor reduced by the square of the gear ratio, while gear and motor
  // inertia count in full. The factor 0.0001 turns kg cm² into kg m²: the default motor with 0.25
  // and no gear or load inertia gives 2.5e-05, the value used in ReInitMembers.
  m_dTotalReducedInertia =
      (m_fJ_Gear + m_stMotorInertia.dNormValue + dGearIn * dGearIn * m_fJLoad / (dGearOut * dGearOut)) * 0.0001;
  m_dJLoadFactor =
      m_dTotalReducedInertia / (m_stTorqueConstant.dNormValue * m_stEffectiveCurrentConversionFactor.dNormValue);

  // Marks the stage between the drive's data being read and the user's settings being written;
  // TasksPhase3 sets the stages on either side.
  m_ParType = E_PAR_TYPE_CALCULATED;

  m_dRefAccDelayMs = -dT;
  // This scale and the next are reciprocals, so a change to one must be made in the other. For a
  // feed constant of 360 they are about 0.001456 and 686.6. They use the feed constant without the
  // gear, unlike the position scales above.
  m_dAccUnitsToDrive = 2.0 * kPi / (m_dFeedConstant * kAccDriveFactor);
  m_dAccDriveToUnits = m_dFeedConstant * kAccDriveFactor / (2.0 * kPi);
  m_dAccDriveToUnitsPerMs = m_dAccDriveToUnits / dT;
  return 0;
}

// ---------------------------------------------------------------------
// Parameter table.

void CL_DriveOrim::KeepParameter(CL_Kel7Par* pPar) {
  // Takes the result of a new that does not throw, so a row that could not be allocated is left
  // out and the table holds no null pointers. GetOwnParameter relies on that when it calls each
  // entry. Rows beyond kDriveParameters are not entered.
  if (pPar != nullptr && m_nPar < kDriveParameters) m_apPar[m_nPar++] = pPar;
}

// Finds a row by the identifier used in RegisterParameter and returns null if there is none. The
// first match wins, so an identifier may stand for only one row of the drive.
CL_Kel7Par* CL_DriveOrim::GetOwnParameter(int32_t lId) const {
  // The instance byte the framework puts in is not compared.
  const uint32_t ulLogAdr = CL_Axis::kParType | static_cast<uint32_t>(lId);
  // The mask clears bits 16 to 23 of the row's address, so what remains to compare is the
  // parameter type and the identifier.
  for (int i = 0; i < m_nPar; i++)
    if ((static_cast<uint32_t>(m_apPar[i]->GibLogAdr()) & 0xFF00FFFFu) == ulLogAdr) return m_apPar[i];
  return nullptr;
}

int32_t CL_DriveOrim::RegisterParameter() {
  CL_Axis* pAxis = m_pAxis;
  // Many rows take the address of a member of the axis, so nothing can be registered without one.
  if (pAxis == nullptr) return -1;
  const Kel7ParMethode kNone = nullptr;
  auto par = [](int32_t lId) { return static_cast<int>(CL_Axis::kParType | static_cast<uint32_t>(lId)); };
  // Turns a method of this class into the framework's general method pointer. No method has to
  // become a null pointer of that type, which the parameter reads as nothing to call.
  auto m = [](int32_t (CL_DriveOrim::*pfn)(void*)) {
    return pfn != nullptr ? Kel7Methode(pfn) : Kel7ParMethode{nullptr};
  };
  // The boolean parameters work on a byte, so this view relies on a bool taking up exactly one.
  auto byte = [](bool* pb) { return reinterpret_cast<uint8_t*>(pb); };
  // The object on which the framework calls the read and write methods; a row passes it only
  // together with a method.
  CL_Kel7AnyObjekt* const pSelf = this;
  using Meth = int32_t (CL_DriveOrim::*)(void*);
  constexpr double kDMin = 2.2e-308, kDMax = 1.7e+308;
  constexpr float kFMin = 1.17e-38f, kFMax = 3.4e+38f;
  constexpr int32_t kIMin = INT32_MIN, kIMax = INT32_MAX;
  constexpr int32_t kAllOnes = -1;
  // The drive's status word starts at byte 4 of the received data. The bit rows look straight into
  // the receive image, so they show the state of the last telegram without any copying.
  uint16_t* puwOrimStatus = reinterpret_cast<uint16_t*>(m_ReceiveImage.aucData + 4);

  // Each kind of row and how it registers. Variable null: read method only.
  auto text = [&](int32_t lId, const char* pcName, const char* pcAccess, unsigned uSize, char* pc, size_t uBuffer) {
    // A text never reads beyond its buffer.
    const unsigned u = uSize <= uBuffer ? uSize : static_cast<unsigned>(uBuffer);
    KeepParameter(new (std::nothrow)
                      CL_Kel7StringPar(u, par(lId), pcAccess, pcName, pAxis, pc, kNone, kNone, nullptr, nullptr));
  };
  // For a variable over the full 32-bit range with default 0. This shorthand has no place for a
  // read method, which is why PhaseUpCounter below is registered directly.
  auto u32 = [&](int32_t lId, const char* pcName, const char* pcAccess, uint32_t* pul, Meth pfnWrite) {
    KeepParameter(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(lId), pcAccess, pcName, pAxis, pul,
                                                      kNone, m(pfnWrite), nullptr, pfnWrite ? pSelf : nullptr));
  };
  // A number of the parameter class P over a variable of type V.
  auto number = [&]<class P, class V>(int32_t lId, const char* pcName, const char* pcAccess, V min, V max, V def,
                                      V* pv, Meth pfnRead, Meth pfnWrite) {
    CL_Kel7AnyObjekt* pR = pfnRead ? pSelf : nullptr;
    CL_Kel7AnyObjekt* pW = pfnWrite ? pSelf : nullptr;
    // P has one constructor over a variable and one that works through methods alone. A row
    // without a variable therefore has to name a read method.
    KeepParameter(pv != nullptr ? new (std::nothrow) P(min, max, def, par(lId), pcAccess, pcName, pAxis, pv,
                                                       m(pfnRead), m(pfnWrite), pR, pW)
                                : new (std::nothrow) P(min, max, def, par(lId), pcAccess, pcName, pAxis, m(pfnRead),
                                                       m(pfnWrite), pR, pW));
  };
  // The class cannot be deduced from the arguments, so it is named here. Naming the value type too
  // lets plain literals and nullptr in the rows convert to it.
  auto u16 = [&](auto... a) { number.template operator()<CL_Kel7Uint16Par, uint16_t>(a...); };
  auto i32 = [&](auto... a) { number.template operator()<CL_Kel7Int32Par, int32_t>(a...); };
  auto f32 = [&](auto... a) { number.template operator()<CL_Kel7FloatPar, float>(a...); };
  auto f64 = [&](auto... a) { number.template operator()<CL_Kel7DFloatPar, double>(a...); };
  auto flag = [&](int32_t lId, const char* pcName, const char* pcAccess, bool bDefault, uint8_t* puc, Meth pfnRead,
                  Meth pfnWrite) {
    KeepParameter(new (std::nothrow) CL_Kel7BoolPar(bDefault, par(lId), pcAccess, pcName, pAxis, puc, m(pfnRead),
                                                    m(pfnWrite), pfnRead ? pSelf : nullptr,
                                                    pfnWrite ? pSelf : nullptr));
  };
  auto bit = [&](int32_t lId, const char* pcName, int lBit) {
    KeepParameter(new (std::nothrow) CL_Kel7Bit16Par(lBit, false, par(lId), "AD", pcName, pAxis, puwOrimStatus, kNone,
                                                     kNone, nullptr, nullptr));
  };
  // Stands in the rows for a method that is not there.
  const Meth x = nullptr;

  // The rows whose access code starts with A carry no write method. Rows starting with E either
  // name one or let the variable be set directly, as the gear and feed constant do, and
  // TasksPhase3 then takes the value over.
  text(0xB6, "ApplicationType", "AD", 41, pAxis->m_szApplicationType, sizeof pAxis->m_szApplicationType);
  u32(0xF1, "ATAdr", "AD", &m_ulATAdr, x);
  u32(0xF2, "MDTAdr", "AD", &m_ulMDTAdr, x);
  bit(0x3D, "BrakeState", 3);
  u16(0xC9, "ConnectionControlAT", "AD", 0, 65535, 0, &m_ReceiveImage.uwConnectionControl, x, x);
  u16(0xC8, "ConnectionControlMDT", "AD", 0, 65535, 0, &m_SendImage.uwConnectionControl, x, x);
  f64(0xCC, "EncoderRange", "AD", kDMin, kDMax, 0.0, &m_dEncoderRange, x, x);
  bit(0x05, "InverterEnable", 1);
  f64(0x62, "MechPosition", "AD", kDMin, kDMax, 0.0, &m_dMechPos, x, x);
  f64(0x61, "MechRefPosition", "AD", kDMin, kDMax, 0.0, &m_dMechRefPos, x, x);
  u16(0xA4, "TopologyAddress", "AD", 0, 65535, 0, &m_uwPhysicalPosition, x, x);
  f64(0x12, "Position", "AD", kDMin, kDMax, 0.0, &m_dPosition, x, x);
  f64(0x11, "RefPosition", "AD", kDMin, kDMax, 0.0, &m_dRefPos, x, x);
  u16(0xB8, "SercosAddress", "AD", 1, 299, 1, &pAxis->m_uwSercosAddress, x, x);
  f64(0xA1, "ShaftDelay", "AD", -100.0, 100.0, 0.0, &m_dShaftDelay, x, x);
  f64(0xA0, "ShaftMechPosition", "AD", kDMin, kDMax, 0.0, &m_dShaftMechPos, x, x);
  f64(0x9F, "ShaftMechRefPosition", "AD", kDMin, kDMax, 0.0, &m_dShaftMechRefPos, x, x);
  f64(0xA2, "ShaftRefDelay", "AD", -100.0, 100.0, 0.0, &m_dShaftRefDelay, x, x);
  u32(0xC2, "TraceDataAdr", "AD", &m_ulTraceDataAdr, x);
  u16(0xC3, "TraceDataSize", "AD", 0, 128, 0, &m_uwTraceDataSize, x, x);
  i32(0xC4, "WorkingState", "AD", 0, 2, 0, &pAxis->m_lWorkingState, x, x);
  // The write method takes a change at once, and the variable keeps the setting so that
  // WriteDriveSettings can hand it to the drive again at the next run-up. The other rows with both
  // a variable and a write method follow the same pattern.
  f32(0x20, "UserCurrentLimit", "EF", 0.0f, 100.0f, 100.0f, &m_fUserCurrentLimit, x, &CL_DriveOrim::SetUserCurrentLimit);
  f64(0x13, "EncoderPosition", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetEncoderPosition, x);
  f64(0x14, "TrackingDeviation", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetTrackingDeviation, x);
  f64(0x65, "MechRefVelocity", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetMechRefVelocity, x);
  f64(0x66, "MechVelocity", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetMechVelocity, x);
  f64(0x42, "RefAcceleration", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetRefAccelerationInUnitsPerS2, x);
  f64(0x15, "RefVelocity", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetRefVelocityAccess, x);
  f64(0x16, "Velocity", "AF", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetVelocity, x);
  u16(0xC6, "DeviceStatusWord", "AF", 0, 65535, 0, nullptr, &CL_DriveOrim::GetDeviceStatusWord, x);
  u16(0xC7, "DeviceControlWord", "AF", 0, 65535, 0, nullptr, &CL_DriveOrim::GetDeviceControlWord, x);
  text(0x7E, "BootloaderVersion", "AK", 21, m_szBootloaderVersion, sizeof m_szBootloaderVersion);
  // ReadDriveData fills this member as a 16-bit word, so it needs a cast of its own; the helper
  // byte accepts only a bool.
  flag(0xD0, "BrakeIntegrated", "AD", false, reinterpret_cast<uint8_t*>(&m_bBrakeIntegrated), x, x);
  text(0x31, "ControllerType", "AK", 21, m_szControllerType, sizeof m_szControllerType);
  // Shows the limit that CalculateParams worked out, in milliamperes and after the user's limit,
  // and not the figure the drive reported.
  i32(0x1E, "MaxDrivePeakCurrent", "AK", kIMin, kIMax, 0, &m_lDrivePeakCurrentmA, x, x);
  text(0xA7, "MotorTypePlateVersion", "AK", 21, m_cMotorTypePlateVersion, sizeof m_cMotorTypePlateVersion);
  text(0x33, "FW_Version", "AK", 21, m_szFW_Version, sizeof m_szFW_Version);
  text(0x34, "HW_Version", "AK", 21, m_cHWVersion, sizeof m_cHWVersion);
  f64(0x3B, "MotorInertia", "AK", kDMin, kDMax, 0.0, &m_stMotorInertia.dNormValue, x, x);
  f32(0x1C, "MaxAcc", "AK", kFMin, kFMax, 3642805.0f, &m_fMaxAcc, x, x);
  f32(0x39, "MaxSpeed", "AK", kFMin, kFMax, 0.0f, &m_fMaxSpeed, x, x);
  f64(0xD2, "NominalSpeed", "AK", kDMin, kDMax, 0.0, &m_dNominalSpeed, x, x);
  f32(0x1B, "MaxVel", "AK", kFMin, kFMax, 18000.0f, &m_fMaxVel, x, x);
  text(0x37, "MotorType", "AK", 21, m_cMotorType, sizeof m_cMotorType);
  text(0x35, "PartNumberController", "AK", 21, m_cPartNumberController, sizeof m_cPartNumberController);
  text(0xA8, "DeviceTypePlateVersion", "AK", 21, m_cDeviceTypePlateVersion, sizeof m_cDeviceTypePlateVersion);
  text(0xAA, "FPGA_Version", "AD", 21, m_cFPGA_Version, sizeof m_cFPGA_Version);
  text(0x3F, "PartNumberMotor", "AK", 21, m_cPartNumberMotor, sizeof m_cPartNumberMotor);
  text(0x36, "SerialNumber", "AK", 81, m_cSerialNumberController, sizeof m_cSerialNumberController);
  text(0x40, "SerialNumberMotor", "AK", 21, m_cSerialNumberMotor, sizeof m_cSerialNumberMotor);
  f64(0x38, "TorqueConstant", "AK", kDMin, kDMax, 0.0, &m_stTorqueConstant.dNormValue, x, x);
  text(0xBC, "VendorDeviceId", "AD", 81, m_szVendorDeviceId, sizeof m_szVendorDeviceId);
  u16(0xBA, "VendorCode", "AD", 0, 65535, 0, &m_uwVendorCode, x, x);
  i32(0x7A, "ControlBoardTemp", "AS", -10, 150, 0, nullptr, &CL_DriveOrim::GetBoardTempPar, x);
  f32(0xB0, "ControlSupplyVoltage", "AS", kFMin, kFMax, 0.0f, nullptr, &CL_DriveOrim::GetControlSupplyVoltage, x);
  i32(0x17, "Current", "AF", kIMin, kIMax, 0, nullptr, &CL_DriveOrim::GetCurrent, x);
  i32(0x0C, "DC_BusVoltage", "AS", kIMin, kIMax, 0, nullptr, &CL_DriveOrim::GetDCBusVoltage, x);
  f64(0xDE, "DissipatedEnergyDrive", "AS", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetDissipatedEnergyDrive, x);
  i32(0x0E, "DriveOverload", "AS", kIMin, kIMax, 0, nullptr, &CL_DriveOrim::GetI2t, x);
  i32(0x76, "InternalDeviceState", "AS", kIMin, kIMax, 0, nullptr, &CL_DriveOrim::GetDeviceState, x);
  f64(0xDD, "VizurudialEnergyDrive", "AS", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetVizurudialEnergyDrive, x);
  i32(0x7C, "EncoderTemp", "AS", -10, 150, 0, nullptr, &CL_DriveOrim::GetEncoderTempPar, x);
  i32(0x51, "FeedbackCurrent", "AS", kIMin, kIMax, 0, nullptr, &CL_DriveOrim::GetFeedBackCurrent, x);
  f64(0xDF, "MechanicalEnergy", "AS", kDMin, kDMax, 0.0, nullptr, &CL_DriveOrim::GetMechanicalEnergy, x);
  // There is no shorthand for signed 16-bit values, so this row spells out its constructor.
  KeepParameter(new (std::nothrow) CL_Kel7Int16Par(-32768, 32767, 0, par(0xEA), "AS", "MotorCommutationState", pAxis,
                                                   m(&CL_DriveOrim::GetMotorCommutationState), kNone, pSelf, nullptr));
  i32(0x0D, "MotorTemp", "AS", -10, 999, 0, nullptr, &CL_DriveOrim::GetMotorTempPar, x);
  i32(0x7B, "PA_Temp", "AS", -10, 150, 0, nullptr, &CL_DriveOrim::GetPaTempPar, x);
  KeepParameter(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(0xAF), "AS", "PhaseUpCounter", pAxis,
                                                    m(&CL_DriveOrim::GetPhaseUpCounter), kNone, pSelf, nullptr));
  i32(0xC5, "OperationalHours", "AS", 0, kAllOnes, 0, nullptr, &CL_DriveOrim::GetOperationalHours, x);
  i32(0xD1, "PowerStageFrequency", "AS", 0, kAllOnes, 0, nullptr, &CL_DriveOrim::PowerStageFrequency, x);
  // The limits repeat the check in ConfiguredAddress. Both have to be changed together, or the row
  // would offer addresses that its write method refuses.
  u16(0xB5, "ConfiguredTopologyAddress", "EF", 1, 512, 1, &pAxis->m_uwConfiguredTopologyAddress, x,
      &CL_DriveOrim::SetConfiguredRealTimeBusPosition);
  u16(0xB9, "ConfiguredSercosAddress", "EF", 1, 512, 100, &pAxis->m_uwConfiguredSercosAddress, x,
      &CL_DriveOrim::SetParConfiguredSercosAddress);
  text(0xB4, "ConfiguredSerialNumber", "ED", 81, pAxis->m_szConfiguredSerialNumber,
       sizeof pAxis->m_szConfiguredSerialNumber);
  text(0xB3, "ConfiguredSerialNumberMotor", "ED", 21, pAxis->m_szText21, sizeof pAxis->m_szText21);
  text(0xB7, "ConfiguredApplicationType", "ED", 41, pAxis->m_szConfiguredApplicationType,
       sizeof pAxis->m_szConfiguredApplicationType);
  flag(0xE5, "ControllerStopSet", "EF", false, byte(&m_bControllerStopSet), x, &CL_DriveOrim::SetControllerStopSet);
  // TasksPhase3 turns true into a direction of 1.0 and false into -1.0.
  flag(0x3A, "Direction", "EF", true, byte(&m_bDirectionUser), x, x);
  // The lower limits of the feed constant and of GearOut keep 0 out of the divisions in
  // CalculateParams.
  f64(0x22, "FeedConstant", "EF", 0.01, 999999.999, 360.0, &m_dFeedConstantUser, x, x);
  i32(0x23, "GearIn", "EF", 1, 999999, 1, &m_lGearInUser, x, x);
  i32(0x24, "GearOut", "EF", 1, 999999, 1, &m_lGearOutUser, x, x);
  i32(0xBE, "IdentificationMode", "EF", 0, 5, 2, &pAxis->m_lIdentificationMode, x,
      &CL_DriveOrim::SetIdentificationModeUser);
  i32(0x4E, "MotorIdentification", "EF", 0, 2, 0, &m_lMotorIdentification, x, x);
  i32(0x73, "TestSwitch3", "EF", kIMin, kIMax, 0, &m_lTestSwitch3, x, &CL_DriveOrim::SetTestSwitch3);
  // 0 switches the user's limit off; a value from 1 up counts only while it is below the drive's
  // own peak current.
  i32(0xA9, "UserDrivePeakCurrent", "EF", 0, 1000000, 0, &m_lDrivePeakCUser, x, &CL_DriveOrim::SetUserDrivePeakC);
  f32(0xA6, "UserMaxAcc", "EF", 0.0f, 100000000.0f, 0.0f, &m_fMaxAccUser, x, x);
  // 0 leaves the limit with the motor's speeds; CalculateParams looks at this value only when it
  // is positive.
  f32(0xA5, "UserMaxVel", "EF", 0.0f, 10000000.0f, 0.0f, &m_fMaxVelUser, x, x);
  i32(0xBF, "WorkingMode", "EF", 0, 3, 0, &pAxis->m_lWorkingMode, x, &CL_DriveOrim::SetWorkingModeUser);
  flag(0x53, "YOffsetEnable", "EF", false, byte(&m_bYOffsetEnable), x, &CL_DriveOrim::SetYOffsetEnable);
  f64(0x54, "YOffsetRefPosition", "EF", -9999999.999, 9999999.999, 0.0, &m_dYOffsetRefPosition, x,
      &CL_DriveOrim::SetYOffsetRefPosition);
  i32(0x4D, "BrakeCouplingTime", "ES", 0, 1000, 0, &m_lBrakeCouplingTime, x, &CL_DriveOrim::SetBrakeCouplingTime);
  i32(0x4C, "BrakeDisconnectionTime", "ES", 0, 1000, 0, &m_lBrakeDisconnectionTime, x,
      &CL_DriveOrim::SetBrakeDisconnectionTime);
  f32(0x2C, "Curr_I_Gain", "ES", 0.0f, 100.0f, 100.0f, &m_fCurrIGain, x, &CL_DriveOrim::SetCurrIGain);
  f32(0x2B, "Curr_P_Gain", "ES", 0.0f, 100.0f, 100.0f, &m_fCurrPGain, x, &CL_DriveOrim::SetCurrPGain);
  flag(0x2D, "CurrFeedForw", "ES", true, byte(&m_bCurrFeedForw), x, &CL_DriveOrim::SetCurrFeedForw);
  f32(0x2F, "CurrRefFilter", "ES", 0.0f, 9.9f, 0.5f, &m_fCurrRefFilter, x, &CL_DriveOrim::SetCurrRefFilter);
  i32(0xE2, "VoltageFeedForwardMode", "EF", 1, 3, 1, &m_lVoltageFeedForwardMode, x,
      &CL_DriveOrim::SetVoltageFeedForwardMode);
  flag(0xE0, "EnergyMeasurementEnableSet", "ES", true, byte(&m_bEnergyMeasurementEnable), x,
       &CL_DriveOrim::SetEnergyMeasurementEnableSet);
  // The mask is unsigned; the cast shows the same 32 bits through a signed parameter.
  i32(0xE8, "LoggerMask", "ES", 0, kAllOnes, 0, reinterpret_cast<int32_t*>(&m_ulLoggerMask), x,
      &CL_DriveOrim::SetLoggerMask);
  flag(0xE7, "MotorConnectionTest", "ES", true, byte(&m_bMotorConnectionTest), x,
       &CL_DriveOrim::SetMotorConnectionTest);
  i32(0xE6, "MotorTemperatureMonitoring", "ES", 1, 2, 2, &m_lMotorTemperatureMonitoring, x,
      &CL_DriveOrim::SetMotorTemperatureMonitoring);
  i32(0xE9, "MotorCommutationControl", "ES", 0, 4, 0, &m_lMotorCommutationControl, x,
      &CL_DriveOrim::SetMotorCommutationControl);
  // The only row that names a variable, a read method and a write method together.
  flag(0xE1, "TorqueEnable", "EF", true, byte(&m_bTorqueEnable), &CL_DriveOrim::GetTorqueEnable,
       &CL_DriveOrim::SetTorqueEnable);
  f64(0x28, "TrackingDeviationLimit", "ES", 0.0, 1000.0, 10.0, &m_dTrackingDeviationLimit, x,
      &CL_DriveOrim::SetTrackingDeviationLimit);
  flag(0xAE, "IdentifyDevice", "ES", false, byte(&m_bIdentifyDevice), x, &CL_DriveOrim::SetIdentifyDevice);
  // J_Gear and J_Load enter the total inertia in the same unit as the motor's, before the common
  // factor 0.0001.
  f32(0x72, "J_Gear", "ES", 0.0f, 1000.0f, 0.0f, &m_fJ_Gear, x, &CL_DriveOrim::SetJ_Gear);
  f32(0x25, "J_Load", "ES", 0.0f, 1000000.0f, 0.0f, &m_fJLoad, x, &CL_DriveOrim::SetJLoad);
  f32(0x27, "Pos_P_Gain", "ES", 0.0f, 100.0f, 1.0f, &m_fPosPGain, x, &CL_DriveOrim::SetPosPGain);
  f32(0x6F, "StaticFriction", "ES", 0.0f, 1000.0f, 0.0f, &m_fStaticFriction, x, &CL_DriveOrim::SetStaticFriction);
  i32(0x50, "StopTimeLim", "ES", 100, 10000, 400, &m_lStopTimeLim, x, &CL_DriveOrim::SetStopTimeLim);
  // CalculateParams evaluates bit 14, so a change of that bit reaches the peak current at the next
  // calculation.
  u32(0x26, "TestSwitch", "ES", &m_ulTestSwitch, &CL_DriveOrim::SetTestSwitch);
  i32(0x52, "TestSwitch1", "ES", kIMin, kIMax, 0, &m_lTestSwitch1, x, &CL_DriveOrim::SetTestSwitch1);
  i32(0x4F, "TestSwitch2", "ES", kIMin, kIMax, 0, &m_lTestSwitch2, x, &CL_DriveOrim::SetTestSwitch2);
  f32(0x2A, "Vel_I_Gain", "ES", 0.0f, 250.0f, 5.0f, &m_fVelIGain, x, &CL_DriveOrim::SetVelIGain);
  f32(0x29, "Vel_P_Gain", "ES", 0.0f, 250.0f, 25.0f, &m_fVelPGain, x, &CL_DriveOrim::SetVelPGain);
  f32(0x2E, "VelFilter", "ES", 0.0f, 9.9f, 0.5f, &m_fVelFilter, x, &CL_DriveOrim::SetVelFilter);
  f32(0x70, "ViscousFriction", "ES", 0.0f, 100.0f, 0.0f, &m_fViscousFriction, x, &CL_DriveOrim::SetViscousFriction);

  // The vendor code reads 1 until the drive's own is known.
  m_uwVendorCode = 1;
  return 0;
}
