// The drive functions that IEC programs and the run-up call on the drive:
// each checks its arguments, turns the IEC values into the drive's raw
// words, keeps them and, where the drive's state and firmware allow,
// writes them over the service channel; the IEC ones record the call on
// the axis.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Axis.h"
#include "DriveOrim.h"
#include "GlobalDebug.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3.h"
#include "SercosDevice.h"
#include "TestIecPouCallContr.h"
#include "taskLib.h"

namespace {

constexpr int kComp = 22;
constexpr int kMod = 1;

// Sets the top bit that marks a manufacturer-specific Sercos parameter, so P(18) becomes 0x8012.
constexpr uint16_t P(uint16_t n) { return static_cast<uint16_t>(0x8000u | n); }

constexpr uint16_t kIdnOverloadTorqueLimit = P(18);
constexpr uint16_t kIdnTorqueCam = P(21);
constexpr uint16_t kIdnUzkInfluence = P(22);
constexpr uint16_t kIdnSpeedTorqueCurve = P(23);
constexpr uint16_t kIdnOverloadTime = P(30);
constexpr uint16_t kIdnDrvEncSetPosition = P(122);
constexpr uint16_t kIdnDrvEncPositionGetState = P(123);
constexpr uint16_t kIdnBrakingJerkLimit = P(233);
constexpr uint16_t kIdnBrakeRelease = P(617);
constexpr uint16_t kIdnMotorNomCurrFactor = P(620);
constexpr uint16_t kIdnMotorless = P(623);
constexpr uint16_t kIdnReadyOption = P(624);
constexpr uint16_t kIdnStopMode = P(625);
constexpr uint16_t kIdnPowerStageFrequency = P(1040);

// The last firmware without each function.
constexpr int32_t kFWCurveAndOverload = 1499;
// The gates compare with "greater than", so 203 is the first version that gets the torque cam
// written.
constexpr int32_t kFWTorqueCam = 202;
constexpr int32_t kFWBrakeRelease = 202;
constexpr int32_t kFWUzkInfluence = 302;
constexpr int32_t kFWNomCurrFactor = 509;
constexpr int32_t kFWReadyOption = 709;
constexpr int32_t kFWMotorless = 709;
constexpr int32_t kFWStopModeAndCurve = 1011;
constexpr int32_t kFWDrvEnc = 1010;
constexpr int32_t kFWDriveLimits = 1319999;

constexpr uint16_t kOrimOverloadQuit = 0x0008;
constexpr uint16_t kOrimSpeedTorqueCurve = 0x1000;

// 32768 raw speed units are 7500 rpm: 32768 x 60 per revolution and s.
constexpr double kRawSpeedPerRevS = 1966080.0;
constexpr double kRawSpeedRpm = 7500.0;
constexpr double kPi = 3.14159265358979323846;

#define DRIVE_FN_DEBUG(level, ...)                                       \
  do {                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                  \
      CL_GlobalDebug::Insert(kComp, kMod, level, __LINE__, __VA_ARGS__); \
  } while (0)

// Whether d is a number whose integer part fits a 16-bit word.
bool FitsInt16(double d) { return d >= -32768.0 && d < 32768.0; }

// A double as the float the drive's formulas use; a value beyond float
// stays beyond every limit (infinity), NaN stays NaN.
float AsFloat(double d) {
  // Converting a double beyond the float range is undefined in C++, so such values become infinity
  // by hand. NaN fails the fabs comparison and therefore needs its own test to reach the cast.
  if (std::isnan(d) || std::fabs(d) <= FLT_MAX) return static_cast<float>(d);
  return d > 0 ? HUGE_VALF : -HUGE_VALF;
}

// 10^e x value / f as the drive's 32-bit raw word; false where it does
// not fit.
bool Raw32(double dValue, uint32_t ulFactor, int32_t lExponent, int32_t& rl) {
  S_SercParameterUINT32 st{0, ulFactor, lExponent, dValue};
  // A result of 0 means the value has no raw word; rl is then left as it was, so callers must not
  // use it after false.
  if (CL_DriveOrim::SetSercosUINT32Serc3Value(st) == 0) return false;
  rl = static_cast<int32_t>(st.ulSerc3Value);
  return true;
}

}  // namespace

void CL_DriveOrim::ReInitDeviceMembers(CL_SercosDevice* pDevice) {
  if (pDevice != nullptr) pDevice->ReInitObjParMembers();
}

// ---------------------------------------------------------------------
// Gates and the record of the call.

bool CL_DriveOrim::VersionRead() const { return m_ParType > E_PAR_TYPE_DRIVE_VERSION_READ; }

// Hands the result straight back, so a caller can record and return in one statement. Functions
// built on others, such as Overload on OverloadLimit, record the inner call first and then their
// own.
int32_t CL_DriveOrim::RecordIecCall(const char* pcName, int32_t lResult) {
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording()) m_pAxis->SetLastIecPou(pcName, &lResult, sizeof lResult);
  return lResult;
}

int32_t CL_DriveOrim::WriteWords(uint16_t uwIdn, const int16_t* pw, uint16_t uwCount) {
  // Room for three words, so uwCount must not exceed 3 or the copy overruns the array. ServiceData
  // works on this copy rather than on the caller's words, and takes its length in bytes: three
  // words are 6.
  int16_t aw[3] = {};
  std::memcpy(aw, pw, uwCount * sizeof *pw);
  return ServiceData(S_DriveServiceData::WRITE_VARIABLE, uwIdn, aw, static_cast<uint16_t>(uwCount * sizeof *pw));
}

// ---------------------------------------------------------------------
// Overload monitoring.

int32_t CL_DriveOrim::OverloadOn() {
  // Only the flag changes; the drive is not written. OverloadState reads it to tell monitoring
  // switched off from monitoring without a warning.
  m_bOverload = true;
  return RecordIecCall("OverloadOn", 0);
}

int32_t CL_DriveOrim::OverloadOff() {
  m_bOverload = false;
  return RecordIecCall("OverloadOff", 0);
}

int32_t CL_DriveOrim::OverloadLimit(double dLowLimit, double dHighLimit) {
  // Written so that a limit that is no number is refused too.
  if (!(dLowLimit < dHighLimit)) {
    DRIVE_FN_DEBUG(3, "OverloadLimit: SYS_BAU_OVERLOAD_LIMIT\n");
    return RecordIecCall("OverloadLimit", -2);
  }
  // Task switching is held off so that no other task sees a new low limit paired with an old high
  // one.
  taskLock();
  m_dLowLimit = dLowLimit;
  m_dHighLimit = dHighLimit;
  taskUnlock();
  return RecordIecCall("OverloadLimit", 0);
}

int32_t CL_DriveOrim::SetOverloadQuit(uint8_t ucAcknowledge) {
  // The flag and the control word bit change under one lock, so other tasks find them in
  // agreement. The bit stays set until a call with 0 clears it.
  taskLock();
  m_bOverloadQuit = ucAcknowledge != 0;
  if (ucAcknowledge != 0)
    m_wOrimControlWord = static_cast<uint16_t>(m_wOrimControlWord | kOrimOverloadQuit);
  else
    m_wOrimControlWord = static_cast<uint16_t>(m_wOrimControlWord & ~kOrimOverloadQuit);
  taskUnlock();
  return RecordIecCall("SetOverloadQuit", 0);
}

int32_t CL_DriveOrim::OverloadState() {
  // The two status words and the flag are taken without a task switch in between, so that the
  // state is not put together from different moments.
  taskLock();
  const uint16_t w = GetSignalStatusWord() & 0x0030u;
  const bool o = m_bOverload;
  const uint16_t s = GetSercosStatusWord() & 0xC000u;
  taskUnlock();
  int32_t l;
  // The state is 0 unless both top bits of the Sercos status are set, and 1 while monitoring is
  // off. With monitoring on, signal bits 4 and 5 decide: both set give 4, bit 5 alone gives 3, and
  // bit 4 alone or neither gives 2.
  if (s != 0xC000u)
    l = 0;
  else if (!o)
    l = 1;
  else
    l = w == 0x0030u ? 4 : w == 0x0020u ? 3 : 2;
  return RecordIecCall("OverloadState", l);
}

int32_t CL_DriveOrim::Overload(double dTorqueLimitmNm, double dLowLimit, double dHighLimit, uint16_t uwOverloadTime) {
  const bool bTimeKnown = m_lFWVersion > kFWCurveAndOverload;
  // Firmware without the overload time accepts only 0 for it. This is tested before the version
  // gate, so it can refuse a call that would otherwise return 0 with nothing done.
  if (!bTimeKnown && uwOverloadTime != 0) return RecordIecCall("Overload", -5);
  if (!VersionRead()) return RecordIecCall("Overload", 0);
  // Written so that a limit that is no number is refused too.
  if (!(dTorqueLimitmNm <= m_dMaxTorqueLimit)) return RecordIecCall("Overload", -3);
  if (uwOverloadTime > 1000) return RecordIecCall("Overload", -4);
  // The raw current of the limit: mNm to Nm, by Nm/A to A, by A a digit.
  const double c = dTorqueLimitmNm / (1000.0 * m_stTorqueConstant.dNormValue *
                                      m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue);
  // For 2000 mNm, 0.5 Nm/A and 0.01 A a digit the word is 2000 / (1000 x 0.5 x 0.01) = 400.
  if (!FitsInt16(c)) return RecordIecCall("Overload", -3);
  // Stores the pair of limits as well as checking it, so it comes after the torque and time
  // checks: a call refused by those leaves the old limits in place.
  const int32_t lLimit = OverloadLimit(dLowLimit, dHighLimit);
  if (lLimit != 0) return RecordIecCall("Overload", lLimit);
  // The limit goes through int16_t before uint16_t because a negative double cannot be converted
  // to an unsigned word directly; -400 is sent as 0xFE70.
  if (Active()) {
    // Monitoring is on only once the drive holds the limit (and the time):
    // a limit it never received must not look like monitoring.
    int32_t l = WriteWord(kIdnOverloadTorqueLimit, static_cast<uint16_t>(static_cast<int16_t>(c)));
    if (l == 0 && bTimeKnown) l = WriteWord(kIdnOverloadTime, uwOverloadTime);
    if (l != 0) {
      DRIVE_FN_DEBUG(3, "Overload: write -> %d\n", l);
      return RecordIecCall("Overload", l);
    }
  }
  m_bOverload = true;
  return RecordIecCall("Overload", 0);
}

// ---------------------------------------------------------------------
// Stop mode and coast options.

int32_t CL_DriveOrim::SetStopMode(uint16_t uwMode, uint16_t uwOption1, uint16_t uwOption2) {
  if (!VersionRead()) return RecordIecCall("SetStopMode", 0);
  // Modes 0, 1 and 2 give 0, 1 and 8, option 1 adds 2 and option 2 adds 4. Mode 1 with both
  // options is thus 7, and mode 2 with option 2 alone is 12.
  uint16_t uwBits;
  if (uwMode == 0) {
    uwBits = 0;
  } else if (uwMode == 1) {
    uwBits = 1;
  } else if (uwMode == 2) {
    if (m_eDeviceType != 1) return -2;
    uwBits = 8;
  } else {
    return RecordIecCall("SetStopMode", -2);
  }
  if (uwOption1 > 1) return RecordIecCall("SetStopMode", -3);
  if (uwOption1 == 1) uwBits |= 2;
  if (uwOption2 > 1) return RecordIecCall("SetStopMode", -4);
  if (uwOption2 == 1) uwBits |= 4;
  // Stored only once the mode and both options have passed, so a refused call keeps the previous
  // word. It is kept even when the drive is not detected or its firmware does not take the write.
  m_wStopMode = uwBits;
  const int32_t l = Detected() && m_lFWVersion > kFWStopModeAndCurve ? WriteWord(kIdnStopMode, m_wStopMode) : 0;
  return RecordIecCall("SetStopMode", l);
}

int32_t CL_DriveOrim::SetCoastOption(uint8_t ucMode, uint8_t ucOption1, uint8_t ucOption2) {
  // Anything other than 1 becomes 0 before the call, so SetStopMode's range errors cannot occur
  // here and its mode 2 cannot be reached.
  const int32_t l = SetStopMode(ucMode == 1 ? 1 : 0, ucOption1 == 1 ? 1 : 0, ucOption2 == 1 ? 1 : 0);
  return RecordIecCall("SetCoastOption", l);
}

// ---------------------------------------------------------------------
// Speed-torque curve.

int32_t CL_DriveOrim::SpeedTorqueCurveOn() {
  if (m_lFWVersion <= kFWCurveAndOverload) {
    DRIVE_FN_DEBUG(3, "SpeedTorqueCurveOn: SYS_BAU_SPTORQUECURVE_VERSION\n");
    return -11;
  }
  // Only the control word bit is switched; the three words of the curve stay as they were last
  // set.
  SetOrimControlWordBits(kOrimSpeedTorqueCurve);
  return RecordIecCall("SpeedTorqueCurveOn", 0);
}

int32_t CL_DriveOrim::SpeedTorqueCurveOff() {
  if (m_lFWVersion <= kFWCurveAndOverload) {
    DRIVE_FN_DEBUG(3, "SpeedTorqueCurveOff: SYS_BAU_SPTORQUECURVE_VERSION\n");
    return -11;
  }
  ResetOrimControlWordBits(kOrimSpeedTorqueCurve);
  return RecordIecCall("SpeedTorqueCurveOff", 0);
}

int32_t CL_DriveOrim::SpeedTorqueCurveWords(double dTe, double dVe, double dTc, double dVc, int16_t* pw) const {
  // The checks do not return early: each failing one overwrites l, so the last failing check
  // decides the code. A negative dTe that is also not below dTc reports -4, not -3. Reordering the
  // checks changes what callers see.
  int32_t l = 0;
  // The torques of the curve are in Nm while the limit is kept in mNm.
  if (dTc > m_dMaxTorqueLimit / 1000.0) l = -2;
  if (dTe >= dTc) l = -3;
  if (dTe < 0.0) l = -4;
  if (dVe > m_fMaxVel) l = -5;
  if (dVc > dVe) l = -6;
  const double dFC = m_dIntFeedConstant;
  const double dG = m_dNormTorqueVelGradientConst;
  const double dK = m_stTorqueConstant.dNormValue * m_stEffectiveCurrentConversionFactor.dNormValue;
  // The slope of the line through (dTe, dVe) and (dTc, dVc) in raw units. Equal torques make the
  // divisor zero, which gives infinity or NaN instead of a trap; the call is still refused, since
  // l is already -3 and can only be replaced by another error.
  const float g = AsFloat((dVe - dVc) * 32768.0 * 60.0 * dK / ((dTc - dTe) * kRawSpeedRpm * dFC * dG));
  if (g > 32767.0f) l = -10;
  // The speed at which that line reaches zero torque. With a feed constant of 1, dVe 100, dVc 50,
  // dTe 0.5 and dTc 2.5, the line falls 25 units/s per Nm, so it starts at 112.5 units/s, which is
  // 29491.2 raw.
  const float S = AsFloat(dVe * kRawSpeedPerRevS / (kRawSpeedRpm * dFC) + dTe * g * dG / dK);
  if (S > 32767.0f) l = -8;
  if (S < 1.0f) l = -9;
  // The corner speed alone: 50 units/s at a feed constant of 1 is 3000 rpm, or 13107.2 raw, cut to
  // 13107 below.
  const float C = AsFloat(dVc * kRawSpeedPerRevS / (kRawSpeedRpm * dFC));
  if (dVc < 0.0) l = -7;
  // What passed the checks but is no number or does not fit a word (NaN
  // passes every comparison above) is out of range as well.
  if (l == 0 && !(std::isfinite(dTe) && std::isfinite(dVe) && std::isfinite(dTc) && std::isfinite(dVc) &&
                  FitsInt16(S) && FitsInt16(g) && FitsInt16(C)))
    l = -2;
  // pw is written only on success, so callers may copy from it only after a result of 0.
  if (l != 0) return l;
  pw[0] = static_cast<int16_t>(S);
  pw[1] = static_cast<int16_t>(g);
  pw[2] = static_cast<int16_t>(C);
  return 0;
}

int32_t CL_DriveOrim::SpeedTorqueCurve(double dTe, double dVe, double dTc, double dVc) {
  if (m_lFWVersion <= kFWCurveAndOverload) {
    DRIVE_FN_DEBUG(3, "SpeedTorqueCurve: SYS_BAU_SPTORQUECURVE_VERSION\n");
    return -11;
  }
  if (!VersionRead()) return RecordIecCall("SpeedTorqueCurve", 0);
  int16_t aw[3];
  // The words are worked out in a local array first, so a refused curve leaves the stored one
  // untouched.
  const int32_t lCheck = SpeedTorqueCurveWords(dTe, dVe, dTc, dVc, aw);
  if (lCheck != 0) return RecordIecCall("SpeedTorqueCurve", lCheck);
  std::memcpy(m_pwSCD_SpeedTorque, aw, sizeof aw);
  const int32_t l =
      Detected() && m_lFWVersion > kFWStopModeAndCurve ? WriteWords(kIdnSpeedTorqueCurve, m_pwSCD_SpeedTorque, 3) : 0;
  return RecordIecCall("SpeedTorqueCurve", l);
}

int32_t CL_DriveOrim::SetSpeedTorqueCurve(uint8_t ucOn, double dTe, double dVe, double dTc, double dVc) {
  if (!VersionRead()) return RecordIecCall("SetSpeedTorqueCurve", 0);
  const bool bCurveBit = m_lFWVersion > kFWCurveAndOverload;
  // The zeros matter: switching off does not fill the array, so the stored curve, and the drive's
  // where it is written, is cleared to three zero words.
  int16_t aw[3] = {};
  if (ucOn == 0) {
    if (bCurveBit) ResetOrimControlWordBits(kOrimSpeedTorqueCurve);
  } else {
    const int32_t lCheck = SpeedTorqueCurveWords(dTe, dVe, dTc, dVc, aw);
    if (lCheck != 0) return RecordIecCall("SetSpeedTorqueCurve", lCheck);
  }
  std::memcpy(m_pwSCD_SpeedTorque, aw, sizeof aw);
  int32_t l = 0;
  // Off resets the control bit above before the zeros are written, while on sets it only after the
  // points have been sent. A ucOn other than 0 and 1 sends the points without touching the bit.
  if (Detected() && m_lFWVersion > kFWStopModeAndCurve) {
    l = WriteWords(kIdnSpeedTorqueCurve, m_pwSCD_SpeedTorque, 3);
    if (bCurveBit && ucOn == 1) SetOrimControlWordBits(kOrimSpeedTorqueCurve);
  }
  return RecordIecCall("SetSpeedTorqueCurve", l);
}

// ---------------------------------------------------------------------
// Torque cam.

int32_t CL_DriveOrim::TorqueCamSet(double dTorque1, double dTorque2, double dTorque3) {
  if (!VersionRead()) return RecordIecCall("TorqueCamSet", 0);
  // Equal levels are allowed. NaN passes these comparisons and is caught by the range check
  // further down.
  if (dTorque1 > dTorque2 || dTorque2 > dTorque3) {
    DRIVE_FN_DEBUG(3, "TorqueCamSet: SYS_BAU_TORQUE_CAM_ORDER\n");
    return RecordIecCall("TorqueCamSet", -3);
  }
  const double K = m_stTorqueConstant.dNormValue * m_stEffectiveCurrentConversionFactor.dNormValue;
  double c[3];
  // With a reversed axis the signs flip, so the levels are also swapped to stay in ascending order
  // for the drive. Torques 1, 2 and 3 Nm with K 0.01 and direction -1 become -300, -200 and -100.
  if (m_dDirection > 0.0) {
    c[0] = dTorque1 / K;
    c[1] = dTorque2 / K;
    c[2] = dTorque3 / K;
  } else {
    c[0] = dTorque3 * m_dDirection / K;
    c[1] = dTorque2 * m_dDirection / K;
    c[2] = dTorque1 * m_dDirection / K;
  }
  // Every level, so that no number or a level beyond the word never
  // reaches the conversion.
  if (!(FitsInt16(c[0]) && FitsInt16(c[1]) && FitsInt16(c[2]))) {
    DRIVE_FN_DEBUG(3, "TorqueCamSet: SYS_BAU_TORQUE_CAM_RANGE\n");
    return RecordIecCall("TorqueCamSet", -2);
  }
  // Runs only after all three levels have passed, so the stored cam is never a mix of old and new
  // levels.
  for (int i = 0; i < 3; i++) m_pwCurrCam[i] = static_cast<int16_t>(c[i]);
  const int32_t l = Detected() && m_lFWVersion > kFWTorqueCam ? WriteWords(kIdnTorqueCam, m_pwCurrCam, 3) : 0;
  return RecordIecCall("TorqueCamSet", l);
}

int32_t CL_DriveOrim::TorqueCamGet() {
  // Status bits 7 and 8 hold the cam state. On a reversed axis the complement undoes the swap made
  // in TorqueCamSet: 0 and 3 change places, as do 1 and 2, so 0x0080 reads as 1 forwards and 2
  // reversed.
  const int32_t b = (GetSignalStatusWord() >> 7) & 3;
  return RecordIecCall("TorqueCamGet", m_dDirection > 0.0 ? b : ~b & 3);
}

// ---------------------------------------------------------------------
// Braking, DC bus, power stage and options.

int32_t CL_DriveOrim::BrakingJerkLimitSet(uint8_t ucOn, uint32_t ulLimit) {
  if (!VersionRead()) return RecordIecCall("BrakingJerkLimitSet", 0);
  if (m_lFWVersion <= kFWCurveAndOverload) {
    DRIVE_FN_DEBUG(3, "BrakingJerkLimitSet: SYS_BAU_BRAKING_JERK_LIMIT_VERSION\n");
    return RecordIecCall("BrakingJerkLimitSet", -4);
  }
  int32_t l = 0;
  if (ucOn == 0) {
    l = WriteWord(kIdnBrakingJerkLimit, 0);
  } else if (ulLimit < 1 || ulLimit > 100000) {
    DRIVE_FN_DEBUG(3, "BrakingJerkLimitSet: SYS_BAU_BRAKING_JERK_LIMIT_RANGE_USER\n");
    l = -2;
  } else if (Detected()) {
    // The cast comes first so that the whole product is floating point and a gear of 1 to 3 is not
    // cut to 0. A limit of 5000 with gear 2 to 1, 0.01 A a digit and 0.5 Nm/A gives 10000 / 5 =
    // 2000.
    const double r = static_cast<double>(ulLimit) * m_lGearIn / m_lGearOut /
                     (1000.0 * m_stEffectiveCurrentConversionFactor.dNormValue * m_stTorqueConstant.dNormValue);
    // The lower bound of 1 keeps a small limit from being cut to 0, the word that is sent for
    // switching off. The negated form refuses NaN too.
    if (!(r >= 1.0 && r <= 32767.0)) {
      DRIVE_FN_DEBUG(3, "BrakingJerkLimitSet: SYS_BAU_BRAKING_JERK_LIMIT_RANGE_SERC\n");
      l = -3;
    } else {
      l = WriteWord(kIdnBrakingJerkLimit, static_cast<uint16_t>(r));
    }
  }
  return RecordIecCall("BrakingJerkLimitSet", l);
}

int32_t CL_DriveOrim::UzkInfluenceSet(bool bOn) {
  int32_t l = 0;
  if (VersionRead()) {
    // Kept as a floating-point value, hence the cast when it is written. It is stored even if the
    // drive cannot take it now.
    m_wUzkInfluence = bOn ? 1.0 : 0.0;
    if (Detected() && m_lFWVersion > kFWUzkInfluence)
      l = WriteWord(kIdnUzkInfluence, static_cast<uint16_t>(m_wUzkInfluence));
  }
  return RecordIecCall("UzkInfluenceSet", l);
}

int32_t CL_DriveOrim::BrakeReleaseSet(uint8_t ucRelease) {
  // Only exactly 1 releases. The word is kept before the gates are looked at, so it also changes
  // when nothing is sent.
  m_wBrakeRelease = ucRelease == 1 ? 1 : 0;
  const int32_t l =
      VersionRead() && Active() && m_lFWVersion > kFWBrakeRelease ? WriteWord(kIdnBrakeRelease, m_wBrakeRelease) : 0;
  return RecordIecCall("BrakeReleaseSet", l);
}

// The switching frequency as the drive's code: 0, 1, 2 for 4, 8, 16 kHz.
int32_t CL_DriveOrim::PowerStageFrequencySet(uint16_t uwFrequencyCode) {
  static constexpr uint16_t auwKHz[] = {4, 8, 16};
  // Before the drive's values are calculated, every code returns 0, even one that would later be
  // refused with -5.
  if (!Calculated()) return 0;
  if (uwFrequencyCode >= 3) return -5;
  if (!Active() || m_lFWVersion <= kFWDriveLimits) return 0;
  // The drive gets the frequency in kHz, not the code: code 2 sends 16. The check against 3 above
  // guards this index.
  return WriteWord(kIdnPowerStageFrequency, auwKHz[uwFrequencyCode]);
}

int32_t CL_DriveOrim::SetReadyOption(bool bOption) {
  const int32_t l =
      VersionRead() && Detected() && m_lFWVersion > kFWReadyOption ? WriteWord(kIdnReadyOption, bOption ? 1 : 0) : 0;
  return RecordIecCall("SetReadyOption", l);
}

int32_t CL_DriveOrim::SetMotorNomCurrFactor(int32_t lFactor) {
  // Until the version is known the factor is only kept; range check and conversion apply to later
  // calls.
  if (!VersionRead()) {
    m_lMotorNomCurrFactor = lFactor;
    return RecordIecCall("SetMotorNomCurrFactor", 0);
  }
  if (lFactor < 10 || lFactor > 500) return RecordIecCall("SetMotorNomCurrFactor", -2);
  const bool bWrite = Detected() && m_lFWVersion > kFWNomCurrFactor;
  // The word is inversely proportional to the factor: with a constant of 0.01, a factor of 200
  // gives 50 and 100 gives 100. The lower limit of 10 also rules out a zero factor here.
  const double w = 100.0 / (lFactor * m_dNormInvMotorNomCurrFactorConst);
  // Refused before the factor is stored, so the kept factor is not replaced by one the drive could
  // not be given.
  if (bWrite && !FitsInt16(w)) return RecordIecCall("SetMotorNomCurrFactor", -2);
  m_lMotorNomCurrFactor = lFactor;
  const int32_t l = bWrite ? WriteWord(kIdnMotorNomCurrFactor, static_cast<uint16_t>(static_cast<int16_t>(w))) : 0;
  return RecordIecCall("SetMotorNomCurrFactor", l);
}

int32_t CL_DriveOrim::SetMotorless() {
  if (!Active() || m_lFWVersion <= kFWMotorless) return 0;
  return WriteWord(kIdnMotorless, static_cast<uint16_t>(m_lMotorIdentification));
}

// ---------------------------------------------------------------------
// Inertia and maximum acceleration.

int32_t CL_DriveOrim::SetJLoadAndJ_Gear(float fJLoad, float fJGear) {
  // Before the calculation the motor and drive values used below are not ready, so the two
  // inertias are only kept.
  if (!Calculated()) {
    m_fJLoad = fJLoad;
    m_fJ_Gear = fJGear;
    return 0;
  }
  // The cycle in whole milliseconds, with 1 as the fallback; 2000000 ns gives 2 and so a square of
  // 4.
  const int32_t n = g_pSercos3 != nullptr && g_pObjVerwObjektContr != nullptr
                        ? CL_ObjVerwObjektContr::s_lSercosCycleTimeNs / 1000000
                        : 1;
  const double dN2 = static_cast<double>(n) * n;
  const double Kt = m_stTorqueConstant.dNormValue;
  const double dGearIn = m_lGearIn;
  const double dGearOut = m_lGearOut;

  // Every path out of the calculation must unlock again: the overflow return does so itself, the
  // normal one before WriteVelLoad, so the write runs without the lock.
  taskLock();
  // The load acts on the motor through the square of the gear ratio: a load of 8 behind a gear of
  // 1 to 2 counts as 2.
  const double J = (fJGear + m_stMotorInertia.dNormValue + fJLoad * dGearIn * dGearIn / (dGearOut * dGearOut)) * 0.0001;
  // The inertia as raw current per angular acceleration: torque divided by Kt is the current, and
  // that by the conversion factor its digits. Both gains and the acceleration feedforward scale
  // with it.
  const double F = J / (Kt * m_stEffectiveCurrentConversionFactor.dNormValue);
  const double Kp = m_fVelPGain * m_stMaxVelocityContolPGain.dNormValue * F * m_dVelocityConversionFactor / 100.0;
  const double Ki = m_stMaxVelocityContolIGain.dNormValue * m_fVelIGain * F * m_dVelocityConversionFactor *
                    m_stCycleTimeVelocityControlMs.dNormValue / 100.0;
  const double Ff = F * m_stAccelerationConversionFactor.dNormValue;

  // The peak torque of the drive's peak current on the motor's torque
  // curve, and the acceleration it gives the whole inertia.
  const double I = m_lDrivePeakCurrentmA / 1000.0;
  const double Tm = m_stMotorPeakTorque.dNormValue;
  const double Im = m_stMotorPeakCurrent.dNormValue;
  const double I0 = m_stMotorContStallCurrent.dNormValue;
  // The newer firmware's curve is the parabola through zero, Kt x I0 at the stall current and Tm
  // at the peak current. The older one starts with slope Kt and also ends at Tm. For Kt 1, Tm 16,
  // Im 20, I0 5 and I 10 they give 9.33 and 9 Nm.
  const double T = m_lFWVersion > kFWDriveLimits
                       ? ((Tm / Im - Kt) * I * I + (Kt * Im - Tm * I0 / Im) * I) / (Im - I0)
                       : Kt * I + (Tm / Im - Kt) * I * I / Im;
  // Torque over inertia is an angular acceleration; the feed constant over 2 pi turns it into
  // units per s2. With T 10, J 0.01 and a feed constant of 10 the result is about 1528.
  double dMaxAcc = T / J * 0.96 * m_dIntFeedConstant / (2.0 * kPi);
  // On an active drive the user's value can only lower the calculated maximum, while a virtual one
  // takes it as it is. A value of 0 or less means no user limit.
  if (m_fMaxAccUser > 0.0f && ((Active() && dMaxAcc > m_fMaxAccUser) || m_lSlaveType == SLAVETYPE_VIRTUAL))
    dMaxAcc = m_fMaxAccUser;
  const double dIntMaxAcc = dMaxAcc * dN2 / 100000000.0;

  int32_t al[3];
  // Nothing is taken from a gain or an acceleration that is no number or
  // does not fit its word.
  if (!Raw32(Kp, 59605, 12, al[0]) || !Raw32(Ki, 37253, 13, al[1]) || !Raw32(Ff, 9537, 10, al[2]) ||
      !(std::fabs(dMaxAcc) <= FLT_MAX && std::fabs(dIntMaxAcc) <= FLT_MAX)) {
    // No member has been changed up to here, so the previous inertias and gains remain in force
    // together.
    taskUnlock();
    DRIVE_FN_DEBUG(3, "SetJLoadAndJ_Gear: ERR_OBJVERW_INTERNAL_OVERFLOW\n");
    return ERR_OBJVERW_INTERNAL_OVERFLOW;
  }
  m_fJLoad = fJLoad;
  m_fJ_Gear = fJGear;
  m_dTotalReducedInertia = J;
  m_dJLoadFactor = F;
  std::memcpy(m_plVelLoad, al, sizeof al);
  taskUnlock();

  const int32_t l = WriteVelLoad();
  // Both casts stay in range because the values were checked against FLT_MAX before the gains were
  // stored.
  m_fMaxAcc = static_cast<float>(dMaxAcc);
  m_dIntMaxAcc = static_cast<float>(dIntMaxAcc);
  return l;
}

// ---------------------------------------------------------------------
// Drive encoder.

int32_t CL_DriveOrim::SetDrvEncSetPosition(double dPos) {
  if (!VersionRead()) return RecordIecCall("SetDrvEncSetPosition", 0);
  // The position in encoder increments, cut to a whole number when written: 90 units at 0.001
  // units per increment is 90000. The mask itself is still a valid position.
  const double i = dPos / m_dUnitsPerIncr;
  // Written so that no number is refused too.
  if (!(i >= 0.0 && i <= m_ulEncoderPositionMask)) {
    DRIVE_FN_DEBUG(3, "SetDrvEncSetPosition: SYS_BAU_ENCODPOS_INVALID\n");
    return -2;
  }
  const int32_t l =
      Active() && m_lFWVersion > kFWDrvEnc ? WriteLong(kIdnDrvEncSetPosition, static_cast<uint32_t>(i)) : 0;
  return RecordIecCall("SetDrvEncSetPosition", l);
}

uint16_t CL_DriveOrim::GetDrvEncPositionGetState() {
  // An inactive drive reports 0. Before the version is known, or with firmware that lacks the
  // parameter, the last kept state is returned without a read.
  if (VersionRead()) {
    if (!Active())
      m_uwDrvEncPositionGetState = 0;
    else if (m_lFWVersion > kFWDrvEnc)
      ReadWord(kIdnDrvEncPositionGetState, &m_uwDrvEncPositionGetState);
  }
  // One copy serves both the record and the return, so the two agree even if the member changes in
  // between.
  const uint16_t uw = m_uwDrvEncPositionGetState;
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording())
    m_pAxis->SetLastIecPou("GetDrvEncPositionGetState", &uw, sizeof uw);
  return uw;
}

// ---------------------------------------------------------------------
// The torque profile's words.

uint16_t CL_DriveOrim::MskSignalStatusWordTorqueProfil(uint16_t uwStatus) {
  // The bit stays in its place: the result is 0x0200 or 0, not 1, so test it against zero.
  return static_cast<uint16_t>(uwStatus & 0x0200u);
}

uint16_t CL_DriveOrim::MskSignalStatusWordTorqueProfilState(uint16_t uwStatus) {
  // Bits 10 to 13 moved down to a number from 0 to 15; 0x1400 gives 5.
  return static_cast<uint16_t>((uwStatus & 0x3C00u) >> 10);
}

void CL_DriveOrim::SetEnableTorqueProfile(bool bEnable) { m_bEnableTorqueProfile = bEnable; }
