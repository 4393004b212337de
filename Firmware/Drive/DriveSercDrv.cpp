/*
 * Configures and starts up a Sercos drive from values that the axis's parameters supply. Init sets
 * the defaults, RegisterParameter puts the variables into the axis's table, and the write methods
 * check a value before they store it. ConfigureConnection then turns the stored lists and lengths
 * into the two telegram layouts. TasksPhase2 writes the telegram type and operation mode to the
 * drive, and TasksPhase3 has CalculateParams derive the unit factors. m_ParType records how far
 * this has come, and m_bCalculateParams whether the calculation still has to run. Init must come
 * before RegisterParameter, which saves the torque constant that Init set and needs the axis.
 */
#include "DriveSercDrv.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Axis.h"
#include "GlobalDebug.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "QSMD.h"
#include "SercosDeviceStaticContr.h"
#include "TestIecPouCallContr.h"

namespace {

// Both numbers go with each entry that SERCDRV_DEBUG inserts.
constexpr int kComp = 22;
constexpr int kMod = 1;

// The arguments are evaluated only while global debugging is on, so they must not have side
// effects the code relies on. The do/while(0) makes the macro one statement, which keeps it usable
// in an if without braces.
#define SERCDRV_DEBUG(level, ...)                                        \
  do {                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                  \
      CL_GlobalDebug::Insert(kComp, kMod, level, __LINE__, __VA_ARGS__); \
  } while (0)

// Top byte of the logical address that ShowDriveSercDrv builds. It is unsigned so that the shift
// by 24 is done in unsigned arithmetic.
constexpr uint32_t kAxisType = 0x66u;

// Reads a write method's value out of the untyped parameter buffer. The bytes are copied, so the
// buffer needs no alignment, but it must hold at least sizeof(V) bytes. On null rv stays unset,
// and the caller must return before using it.
template <class V>
bool Take(const void* pBuffer, V& rv) {
  if (pBuffer == nullptr) return false;
  std::memcpy(&rv, pBuffer, sizeof rv);
  return true;
}

// The list parser: one item "S(n)" or "P(n)" at i, ended by ";" or the
// end of the text. False for anything else; i then stands behind the ";".
bool ParseListItem(const char* pc, size_t uLength, size_t& i, uint16_t& ruwIdn) {
  // The shortest item, "S(1)", has four characters. The subtraction is unsigned and needs i <=
  // uLength, which the caller's loop condition guarantees. Passing this check also makes the reads
  // of pc[i] and pc[i + 1] valid.
  if (uLength - i < 4) {
    SERCDRV_DEBUG(3, "Fehler! Zu wenige Zeichen fuer eine IDN\n");
    return false;
  }
  const char cKind = pc[i];
  if (cKind != 'S' && cKind != 'P') {
    SERCDRV_DEBUG(3, "Fehler! Falsches Zeichen im String\n");
    return false;
  }
  if (pc[i + 1] != '(') {
    SERCDRV_DEBUG(3, "Fehler! Falsches Zeichen im String\n");
    return false;
  }
  i += 2;
  uint32_t ulValue = 0;
  size_t uDigits = 0;
  while (i < uLength && pc[i] >= '0' && pc[i] <= '9') {
    // Beyond 16 bits the number cannot be an IDN; stop counting before it
    // could wrap.
    if (ulValue <= 0xFFFFu) ulValue = ulValue * 10u + static_cast<uint32_t>(pc[i] - '0');
    ++i;
    ++uDigits;
  }
  // The number may use 15 bits at most, because bit 15 of the result marks a P parameter. 32767 is
  // accepted, while 32768, 0 and empty brackets are refused.
  if (uDigits == 0 || ulValue == 0 || ulValue > 0x7FFFu) {
    SERCDRV_DEBUG(3, "Fehler beim Zahlenwert der IDN\n");
    return false;
  }
  if (i >= uLength || pc[i] != ')') {
    SERCDRV_DEBUG(3, "Fehler beim letzten Zeichen des Strings\n");
    return false;
  }
  ++i;
  // A ";" may also end the text: after "S(51);" i equals uLength and the caller's loop stops
  // without expecting another item.
  if (i < uLength) {
    if (pc[i] != ';') {
      SERCDRV_DEBUG(3, "Fehler! Falsches Zeichen im String\n");
      return false;
    }
    ++i;
  }
  // For "P(29);S(51)" the first call gives 0x8000 | 29 = 0x801D and leaves i at 6, on the "S"; the
  // second gives 51 and leaves i at 11, the end of the text.
  ruwIdn = static_cast<uint16_t>(cKind == 'P' ? (0x8000u | ulValue) : ulValue);
  return true;
}

}  // namespace

CL_DriveSercDrv::CL_DriveSercDrv(int lLogAdr)
    : CL_DriveOrim(lLogAdr, true, "SERCDRV/", 8, false, false, DEVICE_SERCOS_DRIVE) {
  m_ParType = E_PAR_TYPE_UNDEFINED;
  m_uwExpectedVendorCode = 0;
  std::memset(m_szConfiguredVendorDeviceId, 0, sizeof m_szConfiguredVendorDeviceId);
}

// The parsed lists and the parameters in m_apOwnPar belong to this object. The parameters hold
// pointers to its variables and so must not outlive it.
CL_DriveSercDrv::~CL_DriveSercDrv() {
  delete[] m_puwConfigurationListAT;
  delete[] m_puwConfigurationListMDT;
  for (int i = 0; i < m_nOwnPar; i++) delete m_apOwnPar[i];
}

// ---------------------------------------------------------------------
// Initialisation.

void CL_DriveSercDrv::Init(CL_Axis* pAxis) {
  m_pAxisSercDrv = pAxis;
  // Made from its logical address alone: its slave part reaches the bus
  // through the axis it belongs to.
  if (m_pSercosDevice == nullptr) m_pSercosDevice = pAxis;
  m_dPosDelay1Const = 1.4;
  m_dPosDelay2Const = 1.07;
  m_dPosDelay4Const = 0.9;
  m_dPositionToSercosDelayMsConst = 0.24975;
  m_dSercosToRefpos1DelayMsConst = 1.40025;
  m_dSercosToRefpos2DelayMsConst = 3.14025;
  m_dSercosToRefpos4DelayMsConst = 6.60025;

  m_ulFeedbackResolutionUser = 524288;
  m_bCalculateParams = false;
  m_lMotorPeakC = m_lControllerPeakC = 10000;
  m_fJGesamt = 1.0f;
  m_ulModuloValue = m_ulModuloValueUser = 524288;
  for (char* pc : {m_szConfigurationListAT, m_szConfigurationListMDT}) std::memset(pc, 0, kConfigurationListSize);
  // Init may run again on an object that already has parsed lists, so they are freed first.
  // Setting the pointers to null afterwards keeps the destructor and the next list write from
  // freeing them twice.
  delete[] m_puwConfigurationListAT;
  delete[] m_puwConfigurationListMDT;
  m_puwConfigurationListAT = m_puwConfigurationListMDT = nullptr;
  m_uwConfigurationListATCount = m_uwConfigurationListMDTCount = 0;
  // Two data words are just enough for the 32-bit position at offset 0, so the default lengths and
  // offsets already satisfy the rule that SetListLength and SetOffset keep.
  m_uwConfigurationListATLength = m_uwConfigurationListMDTLength = 2;
  m_uwPosFeedbackValOffset = m_uwPosCommandValOffset = 0;
  m_uwTelegramType = 4;
  m_uwPrimaryOperationMode = 3;
  m_uwConfiguredVendorCode = 0;
  std::memset(m_szConfiguredVendorDeviceId, 0, sizeof m_szConfiguredVendorDeviceId);

  m_stTorqueConstant.uwSerc3Value = 800;
  m_stTorqueConstant.ulFactor = 1;
  m_stTorqueConstant.lExponent = 3;
  SetSercosUINT16NormValue(m_stTorqueConstant);
  m_uwNominalSpeed = 3000;

  // Must follow the clearing of the configured vendor code and device id above, since it copies
  // both into the expected identity.
  ReInitMembers();
  CL_DriveOrim::Init(pAxis);
  m_ParType = E_PAR_TYPE_DEFAULT_INITIALIZED;
}

// Resets the working values but keeps what was configured: the lists, lengths, offsets, peak
// currents and m_ulFeedbackResolutionUser are not touched here. Clearing m_bCalculateParams makes
// the next start-up calculate the factors again.
void CL_DriveSercDrv::ReInitMembers() {
  m_bCalculateParams = false;
  m_uwExpectedVendorCode = m_uwConfiguredVendorCode;
  std::memset(m_szExpectedVendorDeviceId, 0, sizeof m_szExpectedVendorDeviceId);
  // At most 80 characters are copied, so the source is not read past its end even without a
  // terminator. The copy brings no terminator of its own; the zeros from the memset end the string
  // for the strlen below.
  std::memcpy(m_szExpectedVendorDeviceId, m_szConfiguredVendorDeviceId,
              strnlen(m_szConfiguredVendorDeviceId, sizeof m_szConfiguredVendorDeviceId - 1));
  m_lExpectedVendorDeviceIdLength = static_cast<int32_t>(std::strlen(m_szExpectedVendorDeviceId));

  m_bEnableTorqueProfile = false;
  ReInitDeviceMembers(m_pAxis);

  m_stPosVel.dMechRefPos = m_stPosVel.dRefVelocity = 0.0;
  m_stPosVel.ulTsc = 0;
  m_dMechPos = m_dMechRefPos = 0.0;
  m_dShaftDelay = m_dShaftRefDelay = m_dShaftRefExtrapolation = 0.0;
  m_dShaftMechPos = m_dShaftMechRefPos = 0.0;
  m_dMechRefPosHist[0] = m_dMechRefPosHist[1] = 0.0;
  m_dMechRefVelHist[0] = m_dMechRefVelHist[1] = 0.0;
  m_dPosition = m_dRefPos = m_dRefPosOld = m_dRefPosLastCycle = 0.0;
  m_dOffset = m_dRefOffset = 0.0;
  m_lPosition[0] = m_lPosition[1] = 0;
  for (int32_t& l : m_lRefPosition) l = 0;
  m_lMechRefVelocity24_8 = m_lMechVelocity24_8 = 0;
  m_lRefAcceleration24_8 = m_lRefVelocity24_8 = m_lRefVelocity24_8Old = m_lVelocity24_8 = 0;
  m_lRefPos24_8 = m_lRefPos24_8Old = 0;
  m_lRefDiff = m_lRefDiffOld = m_lRefAccWord = 0;
  m_lDrivePeakCurrentmA = 0;
  m_lEncoderType = 2;
  m_fMaxAcc = 3642805.0f;
  m_fMaxSpeed = 0.0f;
  m_fMaxVel = 18000.0f;
  m_fTorqueConstant = 0.0008f;
  m_bYOffsetEnable = YOffsetSgEnabled();
  m_dYOffsetRefPosition = 0.0;
  // The feed constant is multiplied in before the division, so the gear ratio is not truncated as
  // an integer. With gear 2 in, 3 out and a feed of 360 the result is 240, where 2 / 3 in integers
  // would give 0. m_lGearOut must not be 0.
  m_dIntFeedConstant = m_lGearIn * m_dFeedConstant / m_lGearOut;
  m_dIntMaxAcc = 0.0f;
  m_fIntMaxVel = 0.0f;
  m_stMaxCurrentControlPGain.ulSerc3Value = 8400;
  m_stMaxCurrentControlPGain.ulFactor = 1;
  m_stMaxCurrentControlPGain.lExponent = 3;
  SetSercosUINT32NormValue(m_stMaxCurrentControlPGain);
  for (int32_t& l : m_plVelLoad) l = 0;
  for (char* pc : {m_cMotorType, m_cSerialNumberMotor, m_cPartNumberMotor, m_cHWVersion})
    std::memset(pc, 0, kTextSize21);
  std::memset(m_cSerialNumberController, 0, sizeof m_cSerialNumberController);
  std::memset(m_pwReadBuffer1, 0, sizeof m_pwReadBuffer1);
  std::memset(m_pwReadBuffer2, 0, sizeof m_pwReadBuffer2);
  m_wEncoderType = 2;
  m_ulFeedbackResolution = 524288;
  m_uwDrvEncPositionGetState = 0;
  m_uwMaxSamplingFrequency = 1;
  m_wStopMode = 0;
  for (int i = 0; i < 3; i++) m_pwCurrCam[i] = m_pwSCD_SpeedTorque[i] = 0;
  m_wFeedBackCurrent = 0;
  m_dDrivePeakCurrentDigit = 1.0;
  m_lMotorNomCurrFactor = 100;
  for (uint16_t& uw : m_uwStringLen) uw = 20;
  // Neutral factors: a conversion by 1.0 leaves a value unchanged until CalculateParams has
  // computed the real ones.
  m_dUnitsPerIncr = m_dUnitsSecPerIncrCyc = m_dUnitsSecSecPerIncrCycCyc = m_dIncr2Unit = 1.0;
  m_dSpeedToUnitsSec = m_dNormVelConst;
  m_dUnitsPerIncrDirection = m_dDirection;
  m_bOverload = false;
  m_dLowLimit = m_dHighLimit = 0.0;
  // Comes out as 0 here, because the peak current was set to 0 further up. The product becomes
  // meaningful only once a real peak current is known.
  m_dMaxTorqueLimit = m_lDrivePeakCurrentmA * m_fTorqueConstant;
  m_bOverloadQuit = true;
  m_dRefDelay = 0.0;
  m_ulEncoderPositionMaskFromDrive = 0;
  m_ulEncoderPositionMask = GetEncoderPositionMask(2);
  m_ulDrivePosDelayNS = 0;
  m_lDriveRefPosDelayNS = 0;
}

// ---------------------------------------------------------------------
// Parameters.

int32_t CL_DriveSercDrv::RegisterParameter() {
  // Registering writes each row's default into its variable: the drive
  // object's TorqueConstant row would zero the normalised torque constant
  // and TorqueConstantSet set a raw value that disagrees with it, leaving
  // the drive without an acceleration limit. The record stays as Init set
  // it.
  const S_SercParameterUINT16 stTorqueConstant = m_stTorqueConstant;
  // The base class's rows come first, and its result is what this method returns in the end. The
  // rows added below do not change it.
  const int32_t lBase = CL_DriveOrim::RegisterParameter();
  CL_Axis* pAxis = m_pAxisSercDrv != nullptr ? m_pAxisSercDrv : m_pAxis;
  if (pAxis == nullptr) return -1;
  using Meth = int32_t (CL_DriveSercDrv::*)(void*);
  const Meth x = nullptr;
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* const pSelf = this;
  auto par = [](int32_t lId) { return static_cast<int>(CL_Axis::kParType | static_cast<uint32_t>(lId)); };
  auto m = [](Meth pfn) { return pfn != nullptr ? Kel7Methode(pfn) : Kel7ParMethode{nullptr}; };
  // Takes ownership of a created parameter; a failed allocation arrives as null and is skipped.
  // The rows below number exactly kOwnParameters (31), so whoever adds a row must raise that
  // constant too, or the new one is neither listed by GetSercDrvParameterAt nor deleted with the
  // drive.
  auto keep = [&](CL_Kel7Par* p) {
    if (p != nullptr && m_nOwnPar < kOwnParameters) m_apOwnPar[m_nOwnPar++] = p;
  };
  // The drive object is passed along only together with a write method, which is called on it.
  // Rows with x have no write method, and their value goes straight into the variable.
  auto u16 = [&](int32_t lId, const char* pcName, const char* pcAccess, uint16_t uwMax, uint16_t uwDefault,
                 uint16_t* puw, Meth pfnWrite) {
    keep(new (std::nothrow) CL_Kel7Uint16Par(0, uwMax, uwDefault, par(lId), pcAccess, pcName, pAxis, puw, kNone,
                                             m(pfnWrite), nullptr, pfnWrite ? pSelf : nullptr));
  };
  auto i32 = [&](int32_t lId, const char* pcName, int32_t lDefault, int32_t* pl, Meth pfnWrite) {
    keep(new (std::nothrow) CL_Kel7Int32Par(0, 1000000, lDefault, par(lId), "EF", pcName, pAxis, pl, kNone,
                                            m(pfnWrite), nullptr, pSelf));
  };
  auto text = [&](int32_t lId, const char* pcName, unsigned uSize, char* pc, Meth pfnWrite) {
    keep(new (std::nothrow) CL_Kel7StringPar(uSize, par(lId), "EF", pcName, pAxis, pc, kNone, m(pfnWrite), nullptr,
                                             pSelf));
  };
  // Data word n of the receive image, counted from 1, two bytes each: at(3) is aucData + 4, shown
  // as AT_2. These rows point into the live images, not at copies.
  auto at = [&](int n) { return reinterpret_cast<uint16_t*>(m_ReceiveImage.aucData + 2 * (n - 1)); };
  auto mdt = [&](int n) { return reinterpret_cast<uint16_t*>(m_SendImage.aucData + 2 * (n - 1)); };

  u16(0x7F, "StatusWord", "AD", 65535, 0, &m_ReceiveImage.uwDriveWord, x);
  u16(0x80, "ControlWord", "AD", 65535, 0, &m_SendImage.uwDriveWord, x);
  u16(0x81, "AT_0", "AD", 65535, 0, at(1), x);
  u16(0x82, "AT_1", "AD", 65535, 0, at(2), x);
  u16(0x83, "AT_2", "AD", 65535, 0, at(3), x);
  u16(0x84, "AT_3", "AD", 65535, 0, at(4), x);
  u16(0x9D, "AT_4", "AD", 65535, 0, at(5), x);
  u16(0x9E, "AT_5", "AD", 65535, 0, at(6), x);
  u16(0xAB, "AT_6", "AD", 65535, 0, at(7), x);
  u16(0xD3, "ConfiguredVendorCode", "EF", 65535, 0, &m_uwConfiguredVendorCode,
      &CL_DriveSercDrv::SetConfiguredVendorCode);
  text(0xD4, "ConfiguredVendorDeviceId", kVendorDeviceIdSize, m_szConfiguredVendorDeviceId,
       &CL_DriveSercDrv::SetConfiguredVendorDeviceID);
  text(0x92, "ConfigurationListAT", kConfigurationListSize, m_szConfigurationListAT,
       &CL_DriveSercDrv::SetConfigurationListAT);
  u16(0x94, "ConfigurationListATLength", "EF", kMaxListLength, 2, &m_uwConfigurationListATLength,
      &CL_DriveSercDrv::SetConfigurationListATLength);
  text(0x93, "ConfigurationListMDT", kConfigurationListSize, m_szConfigurationListMDT,
       &CL_DriveSercDrv::SetConfigurationListMDT);
  u16(0x95, "ConfigurationListMDTLength", "EF", kMaxListLength, 2, &m_uwConfigurationListMDTLength,
      &CL_DriveSercDrv::SetConfigurationListMDTLength);
  // Since registering writes the default into the variable, the defaults of the configuration rows
  // repeat the values Init sets, such as 10000 mA here. A default changed in one place must be
  // changed in the other as well.
  i32(0x8A, "ControllerPeakC", 10000, &m_lControllerPeakC, &CL_DriveSercDrv::SetControllerPeakC);
  keep(new (std::nothrow) CL_Kel7Uint32Par(1u, 0xFFFFFFFFu, 524288u, par(0x8E), "EF", "FeedbackResolution", pAxis,
                                           &m_ulFeedbackResolutionUser, kNone,
                                           m(&CL_DriveSercDrv::SetFeedbackResolution), nullptr, pSelf));
  keep(new (std::nothrow) CL_Kel7FloatPar(0.1f, 1000000.0f, 1.0f, par(0x8C), "EF", "J_Gesamt", pAxis, &m_fJGesamt,
                                          kNone, m(&CL_DriveSercDrv::SetJGesamt), nullptr, pSelf));
  u16(0x8B, "MaxRPM", "EF", 65535, 3000, &m_uwNominalSpeed, &CL_DriveSercDrv::SetNominalSpeed);
  u16(0x85, "MDT_0", "ED", 65535, 0, mdt(1), x);
  u16(0x86, "MDT_1", "ED", 65535, 0, mdt(2), x);
  u16(0x87, "MDT_2", "ED", 65535, 0, mdt(3), x);
  u16(0x88, "MDT_3", "ED", 65535, 0, mdt(4), x);
  u16(0xAC, "MDT_4", "ED", 65535, 0, mdt(5), x);
  keep(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 524288u, par(0x8F), "ED", "ModuloValue", pAxis,
                                           &m_ulModuloValueUser, kNone, kNone, nullptr, nullptr));
  i32(0x89, "MotorPeakC", 10000, &m_lMotorPeakC, &CL_DriveSercDrv::SetMotorPeakC);
  // The upper limit of 748 is the last offset at which the two words of the position still fit
  // into 750. SetPosCommandValOffset then checks against the length actually configured, which is
  // usually the tighter bound.
  u16(0x97, "PositionCommandValueOffset", "EF", kMaxListLength - 2, 0, &m_uwPosCommandValOffset,
      &CL_DriveSercDrv::SetPosCommandValOffset);
  u16(0x96, "PositionFeedbackValueOffset", "EF", kMaxListLength - 2, 0, &m_uwPosFeedbackValOffset,
      &CL_DriveSercDrv::SetPosFeedbackValOffset);
  u16(0x91, "PrimaryOperationMode", "ED", 65535, 3, &m_uwPrimaryOperationMode, x);
  // The limit of 7 keeps the value within the low three bits, which are clear in
  // kTelegramTypeBits, so the addition in TasksPhase2 cannot disturb those bits.
  u16(0x90, "TelegramType", "ED", 7, 4, &m_uwTelegramType, x);
  u16(0x8D, "TorqueConstantSet", "EF", 65535, 1000, &m_stTorqueConstant.uwSerc3Value,
      &CL_DriveSercDrv::SetTorqueConstantSet);
  m_stTorqueConstant = stTorqueConstant;
  return lBase;
}

// Changes only the configured code. The expected code takes it over at the next ReInitMembers; the
// device id below works the same way.
int32_t CL_DriveSercDrv::SetConfiguredVendorCode(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  m_uwConfiguredVendorCode = uw;
  return 0;
}

int32_t CL_DriveSercDrv::SetConfiguredVendorDeviceID(void* pBuffer) {
  if (pBuffer == nullptr) return -1;
  const char* pc = static_cast<const char*>(pBuffer);
  // At most 80 characters: the terminator is looked for no further.
  const size_t n = strnlen(pc, kVendorDeviceIdSize);
  if (n >= static_cast<size_t>(kVendorDeviceIdSize)) return -1;
  // The whole array is cleared first, so a shorter id leaves no characters of the previous one
  // behind and is terminated. 80 characters are accepted, 81 are not.
  std::memset(m_szConfiguredVendorDeviceId, 0, sizeof m_szConfiguredVendorDeviceId);
  std::memcpy(m_szConfiguredVendorDeviceId, pc, n);
  return 0;
}

// The storage is cleared before the text is copied into it, so pcText must not point to pcStored
// itself.
int32_t CL_DriveSercDrv::SetConfigurationList(const char* pcText, uint16_t*& rpuwList, uint16_t& ruwCount,
                                              char* pcStored, int lMaxLength) {
  if (pcText == nullptr || pcStored == nullptr || lMaxLength <= 0) return -1;
  // Never read past the buffer the text may fill, terminated or not.
  const size_t uLength = strnlen(pcText, static_cast<size_t>(lMaxLength));
  if (uLength >= static_cast<size_t>(lMaxLength)) {
    SERCDRV_DEBUG(3, "Fehler! String zu lang\n");
    return -1;
  }
  // Text mode stores the text without checking its syntax and leaves the parsed list and count
  // alone. A mistake in the text shows up only when ConfigureDirection hands it to
  // AddIDNFromString.
  if (!ListMode()) {
    std::memset(pcStored, 0, static_cast<size_t>(lMaxLength));
    std::memcpy(pcStored, pcText, uLength);
    return 0;
  }
  // An empty text is valid and removes the list. ConfigureDirection then sends the drive word
  // alone.
  if (uLength == 0) {
    std::memset(pcStored, 0, static_cast<size_t>(lMaxLength));
    ruwCount = 0;
    delete[] rpuwList;
    rpuwList = nullptr;
    return 0;
  }
  // Each valid item has exactly one "(", so their number is the array size needed. With at most 99
  // characters, 19 times "S(1);" and a final "S(1)" make 20 items, the most that fit.
  size_t n = 0;
  for (size_t i = 0; i < uLength; i++)
    if (pcText[i] == '(') n++;
  if (n == 0) {
    SERCDRV_DEBUG(3, "Fehler! Falsches Zeichen im String\n");
    return -1;
  }
  uint16_t* puw = new (std::nothrow) uint16_t[n];
  if (puw == nullptr) return -1;
  size_t uItems = 0;
  size_t i = 0;
  bool bValid = true;
  while (i < uLength) {
    uint16_t uwIdn = 0;
    // The bound is tested before the parser runs, so the write to puw below cannot pass the end of
    // the array.
    if (uItems >= n || !ParseListItem(pcText, uLength, i, uwIdn)) {
      bValid = false;
      break;
    }
    puw[uItems++] = uwIdn;
  }
  if (bValid && uItems != n) {
    SERCDRV_DEBUG(3, "Fehler! Unterschiedliche Parameteranzahl ermittelt\n");
    bValid = false;
  }
  if (!bValid) {
    delete[] puw;
    return -1;
  }
  // Nothing can fail from here on. The old text and list are replaced only now, which is why every
  // error path above can return with them intact.
  std::memset(pcStored, 0, static_cast<size_t>(lMaxLength));
  std::memcpy(pcStored, pcText, uLength);
  ruwCount = static_cast<uint16_t>(uItems);
  delete[] rpuwList;
  rpuwList = puw;
  return 0;
}

int32_t CL_DriveSercDrv::SetConfigurationListAT(void* pBuffer) {
  return SetConfigurationList(static_cast<const char*>(pBuffer), m_puwConfigurationListAT,
                              m_uwConfigurationListATCount, m_szConfigurationListAT, kConfigurationListSize);
}

int32_t CL_DriveSercDrv::SetConfigurationListMDT(void* pBuffer) {
  return SetConfigurationList(static_cast<const char*>(pBuffer), m_puwConfigurationListMDT,
                              m_uwConfigurationListMDTCount, m_szConfigurationListMDT, kConfigurationListSize);
}

// Compared as signed: a 16-bit length - 2 would wrap at length 0 and admit
// offsets beyond the images.
int32_t CL_DriveSercDrv::SetListLength(uint16_t uwValue, uint16_t& ruwLength, uint16_t& ruwOffset) {
  const int32_t lValue = uwValue;
  if (lValue == 0) {
    ruwLength = 0;
    ruwOffset = 0;
    return 0;
  }
  if (lValue > kMaxListLength || lValue < static_cast<int32_t>(ruwOffset) + 2) return -1;
  ruwLength = uwValue;
  return 0;
}

// The counterpart of SetListLength: with length 10 the highest offset is 8. From the default
// length of 2 an offset of 4 is refused, so the length has to be written first. Offset 0 is
// accepted at any length, including 0.
int32_t CL_DriveSercDrv::SetOffset(uint16_t uwValue, uint16_t uwLength, uint16_t& ruwOffset) {
  const int32_t lValue = uwValue;
  if (lValue != 0 && lValue > static_cast<int32_t>(uwLength) - 2) return -1;
  ruwOffset = uwValue;
  return 0;
}

int32_t CL_DriveSercDrv::SetConfigurationListATLength(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  return SetListLength(uw, m_uwConfigurationListATLength, m_uwPosFeedbackValOffset);
}

int32_t CL_DriveSercDrv::SetConfigurationListMDTLength(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  return SetListLength(uw, m_uwConfigurationListMDTLength, m_uwPosCommandValOffset);
}

int32_t CL_DriveSercDrv::SetPosFeedbackValOffset(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  return SetOffset(uw, m_uwConfigurationListATLength, m_uwPosFeedbackValOffset);
}

int32_t CL_DriveSercDrv::SetPosCommandValOffset(void* pBuffer) {
  uint16_t uw;
  if (!Take(pBuffer, uw)) return -1;
  return SetOffset(uw, m_uwConfigurationListMDTLength, m_uwPosCommandValOffset);
}

int32_t CL_DriveSercDrv::SetFeedbackResolution(void* pBuffer) {
  uint32_t ul;
  // A resolution of 0 is refused here as well as by the minimum of 1 in the parameter's row.
  if (!Take(pBuffer, ul) || ul == 0) return -1;
  m_ulFeedbackResolutionUser = ul;
  return 0;
}

// ---------------------------------------------------------------------
// Connection.

void CL_DriveSercDrv::ConfigureDirection(QSMD_CONNECTION* p, uint32_t ulDriveWord, const uint16_t* puwList,
                                         uint16_t uwCount, uint16_t uwLengthWords, const char* pcText,
                                         const char* pcError) {
  uint32_t ulEntries = 1;
  p->aulConfigList[0] = ulDriveWord;
  // Without a parsed list the length stays at these 4 bytes, whatever number of data words is
  // configured.
  uint16_t uwLength = 4;
  if (ListMode() && puwList != nullptr && uwCount > 0) {
    // The connection holds 21 IDNs; a parsed list cannot hold more than 20.
    for (uint16_t i = 0; i < uwCount && ulEntries < QSMD_MAX_CONN_IDNS; i++)
      p->aulConfigList[ulEntries++] = puwList[i];
    // The configured words are 16 bits wide and come on top of the 4 bytes: 10 data words give 24.
    uwLength = static_cast<uint16_t>(2u * uwLengthWords + 4u);
  }
  // The list lengths are in bytes, four for each 32-bit entry: the drive word and three IDNs make
  // 16.
  p->usConfigListActLength = p->usConfigListMaxLength = static_cast<uint16_t>(4u * ulEntries);
  p->usMaxLength = p->usLength = uwLength;
  // In text mode the lengths above cover the drive word alone; the list goes to AddIDNFromString
  // together with its data length in bytes. A negative answer is logged and reported to the error
  // controller, but ConfigureConnection still returns 0.
  if (!ListMode()) {
    const int32_t l = AddIDNFromString(p, pcText, nullptr, static_cast<uint16_t>(2u * uwLengthWords));
    if (l < 0) {
      SERCDRV_DEBUG(3, "ConfigureConnection: %s \"%s\" -> %d\n", pcError, pcText, l);
      if (m_pErrorController != nullptr) m_pErrorController->InsertMsg(0, m_lLogAdr, "%s", pcError);
    }
  }
}

int32_t CL_DriveSercDrv::ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                             bool* pbMasterFirst) {
  // Runs first because the directions below overwrite the defaults it sets. Without bConfigure
  // nothing else is done.
  CL_SercosSlave::ConfigureConnection(bConfigure, pMDT, pAT, pbMasterFirst);
  if (!bConfigure) return 0;
  if (pAT != nullptr) {
    ConfigureDirection(pAT, kIdnDriveStatus, m_puwConfigurationListAT, m_uwConfigurationListATCount,
                       m_uwConfigurationListATLength, m_szConfigurationListAT, "CfgListAT");
    // Taken only after ConfigureDirection, so that it is the length of the finished connection and
    // not of the default one.
    m_uwATRealTimeDataSize = pAT->usLength;
  }
  if (pMDT != nullptr) {
    ConfigureDirection(pMDT, kIdnMasterControl, m_puwConfigurationListMDT, m_uwConfigurationListMDTCount,
                       m_uwConfigurationListMDTLength, m_szConfigurationListMDT, "CfgListMDT");
    m_uwMDTRealTimeDataSize = pMDT->usLength;
  }
  return 0;
}

// ---------------------------------------------------------------------
// Phases.

int32_t CL_DriveSercDrv::TasksPhase2() {
  // The device's IP settings, as for every Sercos III device (its result
  // is not used); the drive family's own phase-2 reads are not done.
  CL_SercosSlave::TasksPhase2();
  const int32_t lTimeout = ServiceTimeout();
  // With the default type 4 the value written is 0x504. If either write fails, the method returns
  // its error and m_ParType does not advance, so phase 2 does not count as passed.
  int32_t l = ServiceDataWriteUser2(kIdnTelegramType, static_cast<uint16_t>(m_uwTelegramType + kTelegramTypeBits),
                                    lTimeout);
  if (l != 0) {
    SERCDRV_DEBUG(3, "TasksPhase2: S-0-0015 -> %d\n", l);
    return l;
  }
  l = ServiceDataWriteUser2(kIdnPrimaryOperationMode, m_uwPrimaryOperationMode, lTimeout);
  if (l != 0) {
    SERCDRV_DEBUG(3, "TasksPhase2: S-0-0032 -> %d\n", l);
    return l;
  }
  m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ;
  return 0;
}

// m_ParType is advanced before CalculateParams is called, which refuses to work until phase 2 was
// passed. The diagnosis reset is sent even if the calculation failed, and its own result is
// dropped; the caller gets the calculation's result.
int32_t CL_DriveSercDrv::TasksPhase3() {
  m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3;
  m_ParType = E_PAR_TYPE_DRIVE_DATA_READ;
  if (m_bCalculateParams) m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
  const int32_t l = CalculateParams();
  ExecuteCommand(kIdnResetClass1Diag, ServiceTimeout(), false);
  return l;
}

int32_t CL_DriveSercDrv::TasksPhase3End() {
  SERCDRV_DEBUG(8, "ENTER %s slave=%d EXIT\n", __PRETTY_FUNCTION__, static_cast<int>(m_uwPhysicalPosition));
  // Once the flag is set the calculation is not repeated and the answer is 0.
  const int32_t l = m_bCalculateParams ? 0 : CalculateParams();
  SERCDRV_DEBUG(8, "EXIT %s slave=%d, lResult=%d\n", __PRETTY_FUNCTION__, static_cast<int>(m_uwPhysicalPosition), l);
  return l;
}

// Refuses every channel and type with -1 and looks at neither argument. GetRtDriveDataDint does
// the same and leaves *plValue unwritten, so callers must check the result.
int32_t CL_DriveSercDrv::SetRtDriveDataType(int32_t, int16_t) {
  RecordCall("SetRtDriveDataType", -1);
  return -1;
}

int32_t CL_DriveSercDrv::GetRtDriveDataDint(int32_t, int32_t*) {
  RecordCall("GetRtDriveDataDint", -1);
  return -1;
}

// Notes the call and its answer at the axis, but only while IEC calls are being recorded. Without
// an axis it does nothing.
void CL_DriveSercDrv::RecordCall(const char* pcName, int32_t lResult) {
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording())
    m_pAxis->SetLastIecPou(pcName, &lResult, sizeof lResult);
}

// ---------------------------------------------------------------------
// Display.

void CL_DriveSercDrv::ShowList(const char* pcName, uint32_t ulIdn, const uint16_t* puwList, uint16_t uwCount) {
  // In text mode the parsed lists are not filled, so this branch is the normal case there, not an
  // error.
  if (puwList == nullptr) {
    std::printf("IDN-Liste %s (S-0-%04u) ist NULL\n", pcName, static_cast<unsigned>(ulIdn));
    return;
  }
  std::printf("IDN-Liste %s[%d] (S-0-%04u):\n", pcName, static_cast<int>(uwCount), static_cast<unsigned>(ulIdn));
  for (int i = 0; i < uwCount; i++) {
    const uint16_t uw = puwList[i];
    // Bit 15 separates the two kinds, as set by ParseListItem: 0x801D is shown as P-29 and 0x0033
    // as S-51.
    if ((uw & 0x8000u) != 0)
      std::printf("Index:%d  IDN:P-%u\n", i, static_cast<unsigned>(uw & 0x7FFFu));
    else
      std::printf("Index:%d  IDN:S-%u\n", i, static_cast<unsigned>(uw));
  }
}

int32_t CL_DriveSercDrv::Show(int32_t lLevel) {
  CL_DriveOrim::Show(lLevel);
  std::printf("\n\n####### DriveSercDrv::Show() #######\n");
  std::printf("m_uwConfiguredVendorCode     = %u\n", static_cast<unsigned>(m_uwConfiguredVendorCode));
  std::printf("m_szConfiguredVendorDeviceId = %s\n", m_szConfiguredVendorDeviceId);
  std::printf("m_ulFeedbackResolutionUser   = %u\n", static_cast<unsigned>(m_ulFeedbackResolutionUser));
  std::printf("m_bDirectionUser             = %s\n", m_bDirectionUser ? "rechts" : "links");
  std::printf("m_bCalculateParams           = %s\n", m_bCalculateParams ? "true" : "false");
  std::printf("m_lMotorPeakC                = %d\n", static_cast<int>(m_lMotorPeakC));
  std::printf("m_lControllerPeakC           = %d\n", static_cast<int>(m_lControllerPeakC));
  std::printf("m_fJGesamt                   = %f\n", static_cast<double>(m_fJGesamt));
  std::printf("m_ulModuloValue              = %u\n", static_cast<unsigned>(m_ulModuloValue));
  std::printf("--- Konfigurierbarer Echtzeitkanal ---\n");
  std::printf("TelegramType = 0x%Xh (S-0-0015)\n", static_cast<unsigned>(m_uwTelegramType));
  std::printf("Datenlaenge AT = %u Worte\n", static_cast<unsigned>(m_uwConfigurationListATLength));
  ShowList("AT", 16, m_puwConfigurationListAT, m_uwConfigurationListATCount);
  std::printf("Datenlaenge MDT = %u Worte\n", static_cast<unsigned>(m_uwConfigurationListMDTLength));
  ShowList("MDT", 24, m_puwConfigurationListMDT, m_uwConfigurationListMDTCount);
  std::printf("Primary Operation Mode=0x%Xh (S-0-0032)\n", static_cast<unsigned>(m_uwPrimaryOperationMode));
  std::printf("--------------------------------------\n");
  return 0;
}

int ShowDriveSercDrv(int iNumber, int iLevel) {
  // The number is cut to 8 bits so that it cannot run into the type byte: 1 gives 0x66010000, and
  // 257 gives the same.
  const int lLogAdr = static_cast<int>(kAxisType << 24 | (static_cast<uint32_t>(iNumber) & 0xFFu) << 16);
  // Any kind of device may sit at the address (the generic drive's
  // stand-in does): only its slave part is asked for, and only a generic
  // drive's is shown.
  CL_SercosDevice* pDevice = CL_SercosDeviceStaticContr::GetSercosDeviceInstanceFromAllSercosDevices(
      CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr));
  // The cast yields null for another kind of slave, and also when the device has no slave part, so
  // one test covers all the cases.
  auto* p = pDevice != nullptr ? dynamic_cast<CL_DriveSercDrv*>(pDevice->GetSercosSlaveRef()) : nullptr;
  if (p == nullptr) {
    std::printf("ShowDriveSercDrv: no generic drive %d\n", iNumber);
    return -1;
  }
  // The shell's level 0 is passed on as -1; other levels go through unchanged.
  return p->Show(iLevel == 0 ? -1 : iLevel);
}
