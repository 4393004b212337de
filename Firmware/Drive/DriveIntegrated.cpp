/*
 * Carries what the integrated drive models have in common, between CL_DriveOrim beneath and a
 * model class above that supplies its class id and axis type. At its centre is the layout of the
 * cyclic telegrams: ConfigureModelConnection writes the IDN lists and hands the I/O modules
 * pointers into the receive and send images, while parameters and simulation reach the same words
 * by fixed byte offsets. The phase tasks run the drive first and most then pass on to its I/O. A
 * power supply name has to arrive through SetPowerSupplyStringRef before TasksPhase2, which
 * otherwise returns an error.
 */
#include "DriveIntegrated.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Axis.h"
#include "CM.h"
#include "GlobalDebug.h"
#include "CmpOrimDevice.h"
#include "Kel7StringPar.h"
#include "Kel7NumPar.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "Sercos3IecHooks.h"
#include "SercosDeviceStaticContr.h"
#include "SercosIOMIn.h"
#include "SercosIOModuleWbmDio8.h"
#include "SercosIOTvr48.h"
#include "TestIecPouCallContr.h"
#include "DriveOrimTorqueProfile.h"
#include "Vez2.h"

namespace {

// The drives' debug log.
constexpr int kComp = 22;
constexpr int kMod = 1;
// The arguments are evaluated only while debugging is on, so they must not have side effects the
// code relies on. The do-while makes the macro one statement, usable in an if without braces.
#define INTEGRATED_DEBUG(level, ...)                                         \
  do {                                                                       \
    if (CL_GlobalDebug::m_bGlobalDebug)                                      \
      CL_GlobalDebug::Insert(kComp, kMod, level, __LINE__, __VA_ARGS__);     \
  } while (0)

const char kDashes[] = "-------------------------------------";

// IDNs of the connection, as 32-bit list entries.
constexpr uint32_t S(uint32_t n) { return n; }
// Bit 15 marks a P parameter: P(410) is 0x8000 | 0x19A, which gives 0x819A. S numbers go in
// unchanged.
constexpr uint32_t P(uint32_t n) { return 0x8000u | n; }
constexpr uint32_t kIdnTraceBlock = 0xA82ACu;  // P-0-0684.0.10

constexpr int32_t kTestSwitch3Trace = 0x10;
constexpr int32_t kTestSwitch3TorqueSet = 0x40;
constexpr int32_t kFWTorqueSetAbove = 1330000;
// CalculateModelRealTimeDataSize contains this number inside its literal 140, which is 12 + 128;
// the two have to change together.
constexpr uint16_t kTraceBytes = 128;
constexpr uint16_t kDeviceStateOff = 0x0001;
constexpr uint16_t kDeviceStateReady = 0x00A1;
constexpr uint16_t kDeviceStateOn = 0x00C1;
constexpr uint16_t kOrimBrakeReleased = 0x0008;
constexpr uint16_t kControlPowerOn = 0xC000;
constexpr uint32_t kDeviceDiagMask = 0x200;

// Appends an IDN to a connection's list; false when the list is full.
bool AddIdn(QSMD_CONNECTION* p, int& rn, uint32_t ulIdn) {
  // A full list leaves rn as it was. Callers that reserve telegram bytes for an optional entry do
  // so only on true, which keeps the list and the byte offsets in step.
  if (rn >= static_cast<int>(QSMD_MAX_CONN_IDNS)) return false;
  p->aulConfigList[rn++] = ulIdn;
  return true;
}

void CloseList(QSMD_CONNECTION* p, int n, uint16_t uwLength) {
  // The list length is in bytes, four for each IDN: 4 entries give 16. Actual and maximum length
  // are set equal.
  p->usConfigListActLength = p->usConfigListMaxLength = static_cast<uint16_t>(4 * n);
  p->usLength = p->usMaxLength = uwLength;
}

}  // namespace

CL_DriveIntegrated::CL_DriveIntegrated(int lLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
                                       int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion,
                                       bool bRejectBuildFirmware, E_SercosDeviceType eDeviceType)
    : CL_DriveOrim(lLogAdr, bRegisterWithSercosApp, pcExpectedVendorDeviceId, lExpectedVendorDeviceIdLength,
                   bCheckFirmwareVersion, bRejectBuildFirmware, eDeviceType) {
  // The state starts undefined and advances later: a model's Init and TasksPhase2 each set a
  // further one.
  m_ParType = E_PAR_TYPE_UNDEFINED;
  // Only the integrated drives own a torque profile.
  m_pTorqueProfile = new (std::nothrow) CL_DriveOrimTorqueProfile(this);
}

CL_DriveIntegrated::~CL_DriveIntegrated() {
  // The touch probes of the slots keep a reference back.
  for (CL_SercosIOMIn* p : {m_pSercosMIn0, m_pSercosMIn1})
    if (p != nullptr && p->m_pDriveIntegrated == this) p->m_pDriveIntegrated = nullptr;
  delete m_pTorqueProfile;
  m_pTorqueProfile = nullptr;
}

void CL_DriveIntegrated::Init(CL_Axis* pAxis) {
  // Many of these factors are negative powers of two and so exact as doubles: 0.015625 is 1/64,
  // 0.0009765625 is 1/1024 and 0.000244140625 is 1/4096. All are in place before the base Init
  // runs.
  m_dNormCurrFFConst = 0.015625;
  m_dNormCurrKiConst = 0.000244140625;
  m_dNormCurrKpConst = 0.0078125;
  m_dNormDrivePeakCConst = 10.0;
  m_dNormFilterConst = 1.0 / 32768.0;
  m_dNormInvMotorNomCurrFactorConst = 0.00390625;
  m_dNormJLoadConst = 0.015625;
  m_dNormMaxCurrIConst = 0.01;
  m_dNormMaxCurrPConst = 0.1;
  m_dNormMaxVelIConst = 0.01;
  m_dNormMaxVelPConst = 0.1;
  m_dNormPosKvConst = 1.0 / 65536.0;
  m_dNormPosTtotConst = 0.0078125;
  m_dNormTorqueVelGradientConst = 0.0009765625;
  m_dNormVelConst = 2000.0;
  m_dNormVelKiConst = 0.0009765625;
  m_dNormVelKpConst = 0.015625;
  m_dNormViscousFrictionConst = 1.0 / 32768.0;
  CL_DriveOrim::Init(pAxis);
}

void CL_DriveIntegrated::ReInitMembers() {
  // Type 0 makes GetRtDriveDataDint deliver 0 on channel 0.
  m_wRT_DriveDataType = 0;
  CL_DriveOrim::ReInitMembers();
}

void CL_DriveIntegrated::KeepIntegratedParameter(CL_Kel7Par* pPar) {
  // Takes the result of a nothrow new directly, so null is ignored. One run of RegisterParameter
  // offers 23 parameters; one that finds the table full is not entered, and GetIntegratedParameter
  // does not find it.
  if (pPar != nullptr && m_nIntegratedPar < kIntegratedParameters) m_apIntegratedPar[m_nIntegratedPar++] = pPar;
}

CL_Kel7Par* CL_DriveIntegrated::GetIntegratedParameter(int32_t lId) const {
  // The mask on the address clears bits 16 to 23, which hold the axis number, so an id matches
  // whichever axis the drive belongs to: number 3 with id 0xA3 compares as number 0 with id 0xA3.
  // Only ids that fit into the low 16 bits can match.
  const uint32_t ulLogAdr = CL_Axis::kParType | static_cast<uint32_t>(lId);
  for (int i = 0; i < m_nIntegratedPar; i++)
    if ((static_cast<uint32_t>(m_apIntegratedPar[i]->GibLogAdr()) & 0xFF00FFFFu) == ulLogAdr)
      return m_apIntegratedPar[i];
  return nullptr;
}

int32_t CL_DriveIntegrated::RegisterParameter() {
  // The base registers first and its result is what the caller gets; a parameter that could not be
  // allocated here does not change it. Without an axis there is no owner for the parameters below,
  // so none are made.
  const int32_t lResult = CL_DriveOrim::RegisterParameter();
  CL_Axis* pAxis = m_pAxis;
  if (pAxis == nullptr) return lResult;
  const Kel7ParMethode kNone = nullptr;
  auto par = [](int32_t lId) { return static_cast<int>(CL_Axis::kParType | static_cast<uint32_t>(lId)); };
  auto text = [&](int32_t lId, const char* pcName, const char* pcAccess, unsigned uSize, char* pc) {
    auto* p = new (std::nothrow) CL_Kel7StringPar(uSize, par(lId), pcAccess, pcName, pAxis, pc, kNone, kNone,
                                                  nullptr, nullptr);
    KeepIntegratedParameter(p);
    return p;
  };
  auto u32 = [&](int32_t lId, const char* pcName, uint32_t* pul) {
    KeepIntegratedParameter(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(lId), "AD", pcName, pAxis,
                                                                pul, kNone, kNone, nullptr, nullptr));
  };
  auto u16 = [&](int32_t lId, const char* pcName, const char* pcAccess, uint16_t* puw) {
    KeepIntegratedParameter(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, par(lId), pcAccess, pcName, pAxis, puw,
                                                                kNone, kNone, nullptr, nullptr));
  };
  // The slave keeps the additional data's places as pointers; the
  // parameters show them as 32-bit addresses (firmware memory lies below
  // 2 GiB).
  static_assert(sizeof(uint32_t) <= sizeof(uint8_t*));
  static constexpr unsigned kListText = 255;
  // The strict comparison leaves room for the terminator: 255 characters need a buffer of at least
  // 256 bytes.
  static_assert(kListText < sizeof m_szAdditionalATList, "a list text stays within the slave's buffer");

  // This pointer is kept apart from the table because SetPowerSupplyStringRef later moves the
  // parameter to another text.
  m_pPowerSupplyPar = text(kParPowerSupply, "PowerSupply", "AD", kPowerSupplyParSize, m_pszPowerSupply);
  u32(0xEB, "AdditionalIDNListATAdr", reinterpret_cast<uint32_t*>(&m_pucAdditionalATData));
  u32(0xED, "AdditionalIDNListMDTAdr", reinterpret_cast<uint32_t*>(&m_pucAdditionalMDTData));
  text(0xEF, "AdditionalIDNListATLength", "AD", kListText, m_szAdditionalATListResult);
  text(0xF0, "AdditionalIDNListMDTLength", "AD", kListText, m_szAdditionalMDTListResult);
  text(0xEC, "AdditionalIDNListAT", "EF", kListText, m_szAdditionalATList);
  text(0xEE, "AdditionalIDNListMDT", "EF", kListText, m_szAdditionalMDTList);
  KeepIntegratedParameter(new (std::nothrow) CL_Kel7Int32Par(0, 1000, 400, par(0xA3), "AK", "NomVoltage", pAxis,
                                                             &m_lNomVoltage, kNone, kNone, nullptr, nullptr));
  text(0xCA, "ConfiguredPowerSupply", "ED", kPowerSupplyParSize, m_szConfiguredPowerSupply);
  static constexpr int32_t kMdtIds[] = {0x85, 0x86, 0x87, 0x88, 0xAC};
  static const char* const kMdtNames[] = {"MDT_0", "MDT_1", "MDT_2", "MDT_3", "MDT_4"};
  // The words follow the control word at byte 0: MDT_0 is at byte 2 and MDT_4 at byte 10. MDT_3,
  // at byte 8, is the ORIM control word.
  for (int i = 0; i < 5; i++) u16(kMdtIds[i], kMdtNames[i], "ED", MdtDataWord(static_cast<uint16_t>(2 + 2 * i)));
  static constexpr int32_t kAtIds[] = {0x81, 0x82, 0x83, 0x84, 0x9D, 0x9E, 0xAB};
  static const char* const kAtNames[] = {"AT_0", "AT_1", "AT_2", "AT_3", "AT_4", "AT_5", "AT_6"};
  // AT_0 is at byte 2 and AT_6 at byte 14. AT_2, at byte 6, is the ORIM status word and AT_3, at
  // byte 8, the real-time datum. The position takes bytes 2 to 5, so AT_0 and AT_1 are its two
  // halves.
  for (int i = 0; i < 7; i++) u16(kAtIds[i], kAtNames[i], "AD", AtDataWord(static_cast<uint16_t>(2 + 2 * i)));
  u16(0x7F, "StatusWord", "AD", AtDataWord(0));
  u16(0x80, "ControlWord", "AD", MdtDataWord(0));
  return lResult;
}

// The offset counts bytes, not words, from the drive word of the receive image. It is not checked:
// callers pass even offsets that lie within the image.
uint16_t* CL_DriveIntegrated::AtDataWord(uint16_t uwOffset) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(&m_ReceiveImage.uwDriveWord) + uwOffset);
}

uint16_t* CL_DriveIntegrated::MdtDataWord(uint16_t uwOffset) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(&m_SendImage.uwDriveWord) + uwOffset);
}

uint16_t CL_DriveIntegrated::OrimControlWordBitsOfOthers() const {
  // The ORIM control word, MDT byte 8 (MdtDataWord(8)).
  const auto* puwWord =
      reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(&m_SendImage.uwDriveWord) + 8);
  // Bits 14 and 15 are reported as soon as ConfigureModelConnection has pointed the I/O at this
  // word, because the I/O then writes into it too. The offset 8 must stay the same in both places.
  // The address is worked out here since MdtDataWord is not const.
  return m_pSercosIO != nullptr && m_pSercosIO->m_puwMDTControlRef == puwWord ? 0xC000 : 0;
}

int32_t CL_DriveIntegrated::SetSercosMIn(CL_SercosIOMIn* pMIn) {
  // Slot 1 is filled before slot 0, and the result is the slot taken, or -1 when both are in use.
  // The same module given twice takes both slots.
  if (m_pSercosMIn1 == nullptr) {
    m_pSercosMIn1 = pMIn;
    return 1;
  }
  if (m_pSercosMIn0 == nullptr) {
    m_pSercosMIn0 = pMIn;
    return 0;
  }
  return -1;
}

CL_SercosIOMIn* CL_DriveIntegrated::GetSercosMIn(uint8_t ucSlot) const {
  return ucSlot == 0 ? m_pSercosMIn0 : ucSlot == 1 ? m_pSercosMIn1 : nullptr;
}

void CL_DriveIntegrated::SetPowerSupplyStringRef(char* pcName) {
  // Only the pointer is kept, so the caller's text has to outlive its use here. Null goes back to
  // the drive's own buffer, which TasksPhase2 recognises by its address as no supply connected.
  // The axis and the parameter object each hold the address, so both are moved.
  m_pszPowerSupply = pcName != nullptr ? pcName : m_szPowerSupply;
  if (m_pAxis != nullptr) m_pAxis->SetzeParAdr(static_cast<int>(CL_Axis::kParType | kParPowerSupply), m_pszPowerSupply);
  if (m_pPowerSupplyPar != nullptr) m_pPowerSupplyPar->SetParAdr(m_pszPowerSupply);
}

int32_t CL_DriveIntegrated::MotorlessUserSet(int32_t lValue) {
  m_lMotorlessUser = lValue;
  const int32_t l = 0;
  // The axis gets the call's name and result only while recording is on; the value itself is
  // stored either way.
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording()) m_pAxis->SetLastIecPou("MotorlessUserSet", &l, sizeof l);
  return l;
}

// Refuses every request with -4 and leaves the data type as it is.
int32_t CL_DriveIntegrated::SetRtDriveDataType(int32_t, int16_t) { return -4; }

int32_t CL_DriveIntegrated::GetRtDriveDataDint(int32_t lChannel, int32_t* plValue) {
  int32_t lResult = 0;
  // The channel is checked before the pointer: a channel other than 0 gives -3 and writes nothing,
  // while channel 0 with a null pointer gives 0 and also writes nothing.
  if (lChannel != 0) {
    lResult = -3;
  } else if (plValue != nullptr) {
    switch (m_wRT_DriveDataType) {
      case 1: GetCurrent(plValue); break;
      case 2: GetFeedBackCurrent(plValue); break;
      // These types share the real-time datum at AT byte 8. It is widened from an unsigned word,
      // so 0xFFFF reads as 65535.
      case 3: case 7: case 8: case 9: case 10: case 11: case 12: *plValue = *AtDataWord(8); break;
      case 4: GetDCBusVoltage(plValue); break;
      case 5: GetI2t(plValue); break;
      case 6: GetDeviceState(plValue); break;
      default: *plValue = 0; break;
    }
  }
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording())
    m_pAxis->SetLastIecPou("GetRtDriveDataDint", &lResult, sizeof lResult);
  return lResult;
}

void CL_DriveIntegrated::VirtualDevice() {
  uint16_t* puwOrim = AtDataWord(6);
  // Without a master the device counts as not in phase 4 and shows itself switched off.
  const bool bPhase4 = g_pSercos3 != nullptr && g_pSercos3->m_lPhase == 4;
  bool bBrake = m_wBrakeRelease == 1;
  if (!bPhase4) {
    m_wSimulatedStatusWord = 0x0000;
    m_wDeviceState = kDeviceStateOff;
  } else if ((*MdtDataWord(0) & kControlPowerOn) == kControlPowerOn) {
    m_wSimulatedStatusWord = kSimStatusPowerOn;
    m_wDeviceState = kDeviceStateOn;
    bBrake = true;
  } else {
    m_wSimulatedStatusWord = kSimStatusReady;
    m_wDeviceState = kDeviceStateReady;
  }
  *puwOrim = static_cast<uint16_t>(bBrake ? *puwOrim | kOrimBrakeReleased : *puwOrim & ~kOrimBrakeReleased);
}

uint16_t CL_DriveIntegrated::GetVirtualSercosStatusWord() {
  // The received status word counts only when the library has connected the drive and the test
  // switch does not ask for simulation; in all other cases the word made by VirtualDevice is
  // returned.
  if (m_bConnectedByIecLib && (m_lTestSwitch3 & kTestSwitch3SimulatedStatus) == 0) return GetSercosStatusWord();
  return m_wSimulatedStatusWord;
}

void CL_DriveIntegrated::DoAdditionalDiag(int lCode) {
  if (lCode == kDiagWiringError) {
    if (m_pSercosIOModule != nullptr) m_pSercosIOModule->CheckWiringError();
    if (m_pSercosIO != nullptr) m_pSercosIO->CheckWiringError();
  } else if (lCode == kDiagModuleError) {
    // Unlike a wiring error, a module error goes to the I/O module alone. Other codes do nothing.
    if (m_pSercosIOModule != nullptr) m_pSercosIOModule->CheckModuleError();
  }
}

// ---------------------------------------------------------------------
// Phase tasks: the drive first, then the I/O inside it.

int32_t CL_DriveIntegrated::TasksBeforePhase0(int lPreviousPhase) {
  // Only the drive's result is returned, here and in the other phase tasks that call the I/O; what
  // the I/O tasks return is dropped. Both I/O pointers are optional.
  const int32_t l = CL_DriveOrim::TasksBeforePhase0(lPreviousPhase);
  if (m_pSercosIOModule != nullptr) m_pSercosIOModule->TasksBeforePhase0();
  if (m_pSercosIO != nullptr) m_pSercosIO->TasksBeforePhase0();
  return l;
}

int32_t CL_DriveIntegrated::TasksPhase0(int lPreviousPhase) {
  const int32_t l = CL_DriveOrim::TasksPhase0(lPreviousPhase);
  if (m_pSercosIOModule != nullptr) m_pSercosIOModule->TasksPhase0();
  if (m_pSercosIO != nullptr) m_pSercosIO->TasksPhase0();
  return l;
}

int32_t CL_DriveIntegrated::TasksPhase1() {
  const int32_t l = CL_DriveOrim::TasksPhase1();
  if (m_pSercosIOModule != nullptr) m_pSercosIOModule->TasksPhase1();
  if (m_pSercosIO != nullptr) m_pSercosIO->TasksPhase1();
  return l;
}

int32_t CL_DriveIntegrated::TasksPhase2() {
  const int32_t l = CL_DriveOrim::TasksPhase2();
  // The state advances before the supply check, so a missing supply does not hold it back.
  m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ;
  // This compares addresses, not texts: the pointer still on the drive's own buffer means no name
  // has been handed in. The error then replaces the base's result.
  if (m_pszPowerSupply == m_szPowerSupply) {
    if (m_pErrorController != nullptr)
      m_pErrorController->InsertMsgNonBlock(kUserErrorNoPowerSupply, m_lLogAdr, "NoPS connected");
    return kErrNoPowerSupply;
  }
  return l;
}

int32_t CL_DriveIntegrated::TasksPhase3() {
  const int32_t l = CL_DriveOrim::TasksPhase3();
  if (m_pSercosIOModule != nullptr) m_pSercosIOModule->TasksPhase3();
  if (m_pSercosIO != nullptr) m_pSercosIO->TasksPhase3();
  return l;
}

int32_t CL_DriveIntegrated::TasksPhase4() {
  const int32_t l = CL_DriveOrim::TasksPhase4();
  if (m_pSercosIOModule != nullptr) m_pSercosIOModule->TasksPhase4();
  if (m_pSercosIO != nullptr) m_pSercosIO->TasksPhase4();
  return l;
}

// ---------------------------------------------------------------------
// What both models share.

void CL_DriveIntegrated::SetModelConstants() {
  // A model calls this before CL_DriveIntegrated::Init, which sets a different group of constants
  // and so overwrites none of these.
  m_dKVoltShift = 4.0;
  m_dPosDelay1Const = 1.4;
  m_dPosDelay2Const = 1.07;
  m_dPosDelay4Const = 0.9;
  m_dPositionToSercosDelayMsConst = 0.25;
  m_dPwmRateDefaultConst = 8000.0;
  m_dSercosToRefpos1DelayMsConst = 1.4;
  m_dSercosToRefpos2DelayMsConst = 3.14;
  m_dSercosToRefpos4DelayMsConst = 6.6;
  m_dT1PeriodConst = 9375.0;
  m_dTimeCurrConst = 0.125;
  m_dTimeVelConst = 0.25;
  m_dUZKConst = 325.0;
  m_dVelFFDelayConst = 0.25;
  m_dZkValueDefaultConst = 325.0;
}

void CL_DriveIntegrated::CalculateModelRealTimeDataSize() {
  // These sizes apply until ConfigureModelConnection replaces them with the lengths it has laid
  // out. With the trace the AT grows from 12 to 140 bytes.
  if ((m_lTestSwitch3 & kTestSwitch3Trace) != 0) {
    SetRealTimeDataSize(140);
    SetMDTRealTimeDataSize(14);
    m_uwTraceDataSize = kTraceBytes;
  } else {
    SetRealTimeDataSize(12);
    SetMDTRealTimeDataSize(12);
  }
}

int32_t CL_DriveIntegrated::ShowModelSercosParWrite() {
  std::printf("SercosParameter-Write\n");
  std::printf("P(%d) : %s= 0x%x\n", 617, "m_wBrakeRelease", static_cast<unsigned>(m_wBrakeRelease));
  // The class name in front of the call is essential. A model's ShowSercosParWrite calls this
  // method, so a virtual call here would lead back to the model and recurse without end. The three
  // displays that follow rely on the same.
  return CL_DriveIntegrated::ShowSercosParWrite();
}

int32_t CL_DriveIntegrated::ShowModelSercosParRead() {
  std::printf("SercosParameter-Read\n");
  return CL_DriveIntegrated::ShowSercosParRead();
}

int32_t CL_DriveIntegrated::ShowModelObjParWrite() {
  std::printf("Objektparameter - Eingaenge\n");
  std::printf("m_lBrakeCouplingTime= %d\n", static_cast<int>(m_lBrakeCouplingTime));
  std::printf("m_lBrakeDisconnectionTime= %d\n", static_cast<int>(m_lBrakeDisconnectionTime));
  std::printf("m_puwUserCurrentLimitRef= 0x%x\n",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_puwUserCurrentLimitRef)));
  return CL_DriveIntegrated::ShowObjParWrite();
}

int32_t CL_DriveIntegrated::ShowModelObjParRead() {
  std::printf("Objektparameter - Ausgaenge\n");
  return CL_DriveIntegrated::ShowObjParRead();
}

int32_t CL_DriveIntegrated::ConfigureModelConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                                     bool* pbFlag) {
  // The slave's version runs in every case and its result is returned; without bConfigure, or with
  // a connection missing, nothing more is done.
  const int32_t lBase = CL_SercosSlave::ConfigureConnection(bConfigure, pMDT, pAT, pbFlag);
  if (!bConfigure || pMDT == nullptr || pAT == nullptr) return lBase;

  // AT: status word, position, ORIM status word, real-time datum.
  int nAT = 0;
  // The order of the IDNs fixes the byte offsets used elsewhere: status word at 0, position at 2
  // to 5, ORIM status word at 6, real-time datum at 8. The next free byte is therefore 10.
  for (uint32_t ul : {S(135), S(51), P(410), P(603)}) AddIdn(pAT, nAT, ul);
  uint16_t uwAT = 10;
  // The trace block takes bytes 10 to 137, and the module words that follow start at 138 instead
  // of 10.
  if ((m_lTestSwitch3 & kTestSwitch3Trace) != 0 && AddIdn(pAT, nAT, kIdnTraceBlock)) {
    uwAT = 10 + kTraceBytes;
    m_uwTraceLength = kTraceBytes;
    m_pucTraceData = reinterpret_cast<uint8_t*>(AtDataWord(10));
  }
  if (m_pSercosIO != nullptr && m_pSercosIO->m_lParState > 1) {
    m_pSercosIO->m_puwATStatusRef = AtDataWord(6);
    INTEGRATED_DEBUG(8, "SetATDataIOStatusRef\n");
  }
  struct Slot {
    CL_SercosIOMIn* pMIn;
    uint32_t ulTouchProbe, ulCapture;
    const char* pcTouchProbe;
    const char* pcCapture;
  } const aSlots[] = {
      {m_pSercosMIn0, P(412), P(414), "Configure AT(S16): add P(412) (TP0)\n", "Configure AT(S16): add P(414) (PC0)\n"},
      {m_pSercosMIn1, P(413), P(415), "Configure AT(S16): add P(413) (TP1)\n", "Configure AT(S16): add P(415) (PC1)\n"},
  };
  // Slot 0 comes first in the telegram although SetSercosMIn fills slot 1 first. Two active
  // modules without trace get bytes 10 and 12; a single one, sitting in slot 1, gets byte 10 with
  // P(413) or P(415). A module in another mode takes no space and its reference is not touched.
  for (const Slot& s : aSlots) {
    if (s.pMIn == nullptr) continue;
    const bool bTouchProbe = s.pMIn->m_lMode == CL_SercosIOMIn::kModeTouchProbe;
    if (!bTouchProbe && s.pMIn->m_lMode != CL_SercosIOMIn::kModePositionCapture) continue;
    if (!AddIdn(pAT, nAT, bTouchProbe ? s.ulTouchProbe : s.ulCapture)) continue;
    INTEGRATED_DEBUG(8, "%s", bTouchProbe ? s.pcTouchProbe : s.pcCapture);
    s.pMIn->m_puwATRef = AtDataWord(uwAT);
    uwAT = static_cast<uint16_t>(uwAT + 2);
  }
  // The length counts two bytes beyond the last datum: 10 becomes 12 for the plain telegram and
  // 138 becomes 140 with trace, the values CalculateModelRealTimeDataSize starts from.
  CloseList(pAT, nAT, static_cast<uint16_t>(uwAT + 2));

  // MDT: control word, position command, acceleration word, ORIM control word.
  int nMDT = 0;
  for (uint32_t ul : {S(134), S(47), P(416), P(409)}) AddIdn(pMDT, nMDT, ul);
  uint16_t uwMDT = 10;
  // The extra word needs both the test switch and firmware above the limit; exactly 1330000 is not
  // enough. It sits at byte 10 and moves everything after it to 12.
  if ((m_lTestSwitch3 & kTestSwitch3TorqueSet) != 0 && m_lFWVersion > kFWTorqueSetAbove && AddIdn(pMDT, nMDT, P(1069))) {
    INTEGRATED_DEBUG(8, "Configure MDT(S24): add P(1069) Torque Set\n");
    uwMDT = 12;
  }
  if (m_pSercosIO != nullptr && m_pSercosIO->m_uiConfiguredOut != 0) {
    // The I/O shares byte 8 with the drive; OrimControlWordBitsOfOthers detects this by comparing
    // against the same address.
    m_pSercosIO->m_puwMDTControlRef = MdtDataWord(8);
    INTEGRATED_DEBUG(8, "SetMDTDataIOControlRef\n");
  }
  bool bTouchProbeWord = false;
  // Both modules share a single control word, so each gets the same address and P(411) is added
  // once after the loop.
  for (CL_SercosIOMIn* p : {m_pSercosMIn0, m_pSercosMIn1}) {
    if (p == nullptr || (p->m_lMode != CL_SercosIOMIn::kModeTouchProbe &&
                         p->m_lMode != CL_SercosIOMIn::kModePositionCapture))
      continue;
    p->m_puwMDTControlRef = MdtDataWord(uwMDT);
    bTouchProbeWord = true;
  }
  if (bTouchProbeWord && AddIdn(pMDT, nMDT, P(411))) {
    INTEGRATED_DEBUG(8, "Configure MDT(S24): add P(411) (TP/PC)\n");
    uwMDT = static_cast<uint16_t>(uwMDT + 2);
  }
  // The current limit always follows the optional words, so its place must be set anew with each
  // configuration: byte 10 with none, 12 with one, 14 with torque and touch probe words. The
  // length is then 14, 16 or 18, which is this word plus two further bytes.
  m_puwUserCurrentLimitRef = MdtDataWord(uwMDT);
  AddIdn(pMDT, nMDT, P(208));
  INTEGRATED_DEBUG(8, "Configure MDT(S24): add P(208) (UserCurrentLimit)\n");
  CloseList(pMDT, nMDT, static_cast<uint16_t>(uwMDT + 4));

  // The additional IDNs come after the fixed layout, and the sizes are read from the connections
  // only afterwards, so that they include any change made to the lengths.
  AddAdditionalIDNList(pMDT, pAT);
  SetRealTimeDataSize(pAT->usLength);
  SetMDTRealTimeDataSize(pMDT->usLength);
  return lBase;
}

void CL_DriveIntegrated::SetResetModelDeviceDiagState(uint32_t ulClassId, bool bSet) {
  ICM* pCM = CL_Vez2::GetIComponentManagerRef();
  if (pCM == nullptr || m_pAxis == nullptr) return;
  // The start value shows in the log when the call has not written a result of its own.
  RTS_RESULT r = 99999;
  IBase* pInstance =
      pCM->ICMGetInstance(static_cast<CLASSID>(ulClassId), static_cast<OBJID>(m_pAxis->GibStLogAdr().ulInstance), &r);
  INTEGRATED_DEBUG(8, "Result 0x%x \n", static_cast<unsigned>(r));
  if (pInstance == nullptr) return;
  // The model's component answers to its class id as its interface id.
  auto* pItf = static_cast<ICmpOrimDeviceDiag*>(
      pInstance->QueryInterface(pInstance, static_cast<ITFID>(ulClassId), nullptr));
  if (pItf == nullptr) return;
  pItf->ISetResetDeviceDiagState(kDeviceDiagMask, bSet);
  // Gives back the reference that QueryInterface handed out; the interface must not be used after
  // this.
  pItf->Release(pItf);
}

int32_t CL_DriveIntegrated::ShowModelDrive(uint32_t ulAxisType, int lNumber, int lLevel) {
  // The type goes into bits 24 to 31 and the number into bits 16 to 23: type 0x84 and number 3
  // give 0x84030000. Only the low 8 bits of the number count, so 259 means 3.
  const int lLogAdr = static_cast<int>(ulAxisType << 24 | static_cast<uint32_t>(lNumber & 0xFF) << 16);
  CL_Axis* pAxis = CL_SercosDeviceStaticContr::GetAxisInstanceFromAllSercosDevices(lLogAdr);
  if (pAxis == nullptr || pAxis->m_pDriveOrim == nullptr) return 0;
  // Level 0 asks for everything.
  return pAxis->m_pDriveOrim->Show(lLevel == 0 ? -1 : lLevel);
}

// ---------------------------------------------------------------------
// Shell displays.

int32_t CL_DriveIntegrated::ShowCyclicData() {
  std::printf("\nZyklische Daten\n\n");
  CL_DriveOrim::ShowCyclicData();
  std::printf("%s\n", kDashes);
  return 0;
}

int32_t CL_DriveIntegrated::ShowObjParWrite() {
  std::printf("m_bFailSave %s\n", m_bFailSave ? "true" : "false");
  return CL_DriveOrim::ShowObjParWrite();
}

int32_t CL_DriveIntegrated::ShowSercosParWrite() {
  std::printf("SercosParameter-Write\n");
  std::printf("P(%d) : %s= 0x%x\n", 630, "m_wRT_DriveDataType", static_cast<unsigned>(static_cast<uint16_t>(m_wRT_DriveDataType)));
  CL_DriveOrim::ShowSercosParWrite();
  std::printf("%s\n", kDashes);
  return 0;
}

int32_t CL_DriveIntegrated::ShowConstDefine() {
  // Seventeen digits are enough to tell neighbouring doubles apart, so the single step toward zero
  // made by nextafter is visible in the output.
  std::printf("DRV_NORM_K_ISQ_EFF= %.17g\n", std::nextafter(GetNormKIsqEffConst(), 0.0));
  std::printf("DRV_NORM_VEL_FF_TTOT= %.17g\n", GetNormVelFFTtotConst());
  return CL_DriveOrim::ShowConstDefine();
}

void CL_DriveIntegrated::ShowSercosMIn() {
  std::printf("DriveIntegrated LogAdr=0x%x\n", static_cast<unsigned>(m_lLogAdr));
  if (m_pSercosMIn0 != nullptr) {
    std::printf("m_pSercosMIn0=0x%x, Mode=%d\n", static_cast<unsigned>(m_pSercosMIn0->m_lLogAdr),
                static_cast<int>(m_pSercosMIn0->m_lMode));
    m_pSercosMIn0->Show();
  }
  if (m_pSercosMIn1 != nullptr) {
    std::printf("m_pSercosMIn1=0x%x, Mode=%d\n", static_cast<unsigned>(m_pSercosMIn1->m_lLogAdr),
                static_cast<int>(m_pSercosMIn1->m_lMode));
    m_pSercosMIn1->Show();
  }
  std::printf("%s\n", kDashes);
}

int32_t CL_DriveIntegrated::ShowSysBauAccessMember() {
  std::printf("Member fuer IEC-Funktionen\n");
  std::printf("%s= 0x%x\n", "m_lMotorlessUser", static_cast<unsigned>(m_lMotorlessUser));
  CL_DriveOrim::ShowSysBauAccessMember();
  std::printf("%s\n", kDashes);
  return 0;
}

bool CL_DriveIntegrated::TakeIecLibBuffers(tagWSMD_Management* pAT, tagWSMD_Management* pMDT) {
  // The library fills these buffers with its own lengths: a buffer that is
  // missing, shorter than that or out of a 32-bit field's reach is not
  // handed over.
  if (pAT == nullptr || pMDT == nullptr || m_pucATReceiveBuffer == nullptr || m_pucMDTTransmitBuffer == nullptr ||
      pAT->wLen > m_ulATReceiveBufferSize || pMDT->wLen > m_ulMDTTransmitBufferSize ||
      !Addr32Fits(m_pucATReceiveBuffer) || !Addr32Fits(m_pucMDTTransmitBuffer))
    return false;
  // The AT's pointer and length are saved first, because the next step overwrites the pointer with
  // the drive's own buffer.
  m_pvIecLibSavedAT = pAT->pData.get();
  m_ulIecLibSavedATLength = pAT->wLen;
  pAT->pData.set(m_pucATReceiveBuffer);
  pMDT->pData.set(m_pucMDTTransmitBuffer);
  // From here on GetVirtualSercosStatusWord returns the received status word, unless the test
  // switch asks for the simulated one.
  m_bConnectedByIecLib = true;
  return true;
}
