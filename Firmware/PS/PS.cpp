/*
 * Runs a power supply as a Sercos slave, from bus configuration through the phase run-up to cyclic
 * values and parameter access. The phase tasks raise m_eParaState step by step, and most getters
 * and setters test it together with the connection before they use the service channel; otherwise
 * they only store a setting or give a substitute value. TasksPhase3 reads the identification texts
 * and then passes the stored settings through their own setters. CycleRead takes bus voltage and
 * current from the receive image, whose word layout has to match the lists ConfigureConnection
 * builds.
 */
#include "PS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "AxisCtrl.h"
#include "GlobalShellShow.h"
#include "Kel7Par.h"
#include "PSContr.h"
#include "QSMD.h"
#include "Sercos3Slave.h"
#include "SercosDiag.h"
#include "SercosSlaveExtDiag.h"
#include "TestIecPouCallContr.h"

// Bit 0 makes TasksPhase3 load the extended diagnosis in addition to reading its counters.
extern uint32_t g_ulKel7TestSwitch1;

CL_PSContr* g_pPSContr = nullptr;

namespace {

// Copies a text into a buffer of n bytes, always terminated.
void CopyText(char* pcTarget, size_t n, const char* pcSource) {
  // With n of 0 there is no room even for the terminator, and n - 1 below would wrap to a huge
  // length.
  if (n == 0) return;
  // Clearing all n bytes first supplies the terminator, as at most n - 1 are copied afterwards. A
  // null source therefore leaves an empty text.
  std::memset(pcTarget, 0, n);
  if (pcSource != nullptr) std::memcpy(pcTarget, pcSource, strnlen(pcSource, n - 1));
}

// The buffers come in as void*, so the value is copied bytewise and no alignment is assumed. The
// caller must provide four bytes.
void PutInt(void* pBuffer, int32_t l) { std::memcpy(pBuffer, &l, sizeof l); }

// The IDN lists of the connections: current and maximum length in bytes,
// then the IDNs.
void SetIdnList(QSMD_CONNECTION* p, std::initializer_list<uint32_t> idns) {
  size_t n = 0;
  for (uint32_t ul : idns) {
    // IDNs beyond the capacity of the list are dropped without a message.
    if (n >= QSMD_MAX_CONN_IDNS) break;
    p->aulConfigList[n++] = ul;
  }
  // Each IDN counts four bytes, so a list of three gives a length of 12.
  p->usConfigListActLength = p->usConfigListMaxLength = static_cast<uint16_t>(4 * n);
}

}  // namespace

// The slave part gets its address back through GibLogAdr, so the base that holds the address has
// to be constructed before it.
CL_PS::CL_PS(S_LogicalAddress stLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
             int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
             CL_SercosSlave::E_SercosDeviceType eDeviceType, CL_ObjVerwIdContr* pObjVerwIdContr)
    : CL_SercosDevice(stLogAdr, kMaxParameter, pObjVerwIdContr, 1),
      CL_SercosSlave(CL_Kel7Identifizierbar::GibLogAdr(), bRegisterWithSercosApp, pcExpectedVendorDeviceId,
                     lExpectedVendorDeviceIdLength, bCheckFirmwareVersion, bRejectBuildFirmware, eDeviceType,
                     this) {
  m_pSercosSlave = this;
  m_pAxisCtrl = new CL_AxisCtrl();
  m_pExtDiag = new CL_SercosSlaveExtDiag(this);
  // m_ulAddress mirrors m_lRealTimeBusAdr; WriteRealTimeBusAdr keeps the two equal later on.
  m_ulAddress = static_cast<uint32_t>(m_lRealTimeBusAdr);
}

// The extended diagnosis is the derived class's to delete (it may still
// run its own diagnosis on it); a plain supply frees it here.
CL_PS::~CL_PS() {
  // Deleting null does nothing, so a derived class that has already deleted the diagnosis must
  // leave this pointer null.
  delete m_pExtDiag;
  m_pExtDiag = nullptr;
  delete m_pAxisCtrl;
  m_pAxisCtrl = nullptr;
  m_pSercosSlave = nullptr;
  // The parameter objects belong to this class; empty slots are null and pass through the delete
  // unharmed.
  for (CL_Kel7Par*& p : m_apPar) {
    delete p;
    p = nullptr;
  }
}

// --- object life cycle ---------------------------------------------------------

int32_t CL_PS::InitAfterNewObject() {
  m_pAxisCtrl->Init(this);
  RegisterParameter(kParType);
  return 0;
}

int32_t CL_PS::InitAfterSetFatherObject() { return 0; }

void CL_PS::RTDataReadCycle() { CycleRead(); }
void CL_PS::RTDataWriteCycle() { CycleWrite(); }

void CL_PS::Show() {
  std::printf("CL_PS::Show\n");
  std::printf("==================================\n");
  m_DriveList.Show();
  ShowParTab(0, 0);
  ShowProperties(0);
}

// --- the Sercos device ---------------------------------------------------------

void CL_PS::TasksConnectSercosSlave() {
  const CL_Sercos3Slave* p = m_pSercos3Slave;
  // Without a controller the three texts keep what they held.
  if (p == nullptr) return;
  CopyText(m_szFPGA_Version, sizeof m_szFPGA_Version, p->m_szFPGA_Version);
  CopyText(m_szHW_Version, sizeof m_szHW_Version, p->m_szHW_Version);
  CopyText(m_szSerialNumber, sizeof m_szSerialNumber, p->m_szSerialNumberController);
}

// Without a controller there is no firmware version to compare, and the answer is 0.
int32_t CL_PS::NeedsNRTHSBOrder() { return m_pSercos3Slave != nullptr && m_pSercos3Slave->m_lFWVersion < kFwNoHSBOrder; }

// --- bus configuration ---------------------------------------------------------

void CL_PS::CalculateRealTimeDataSize() {
  // The same switch bit decides the length and IDN list in ConfigureConnection, so both places
  // have to change together.
  const bool bTrace = (m_lTestSwitch3 & kTestTraceBlock) != 0;
  m_uwATRealTimeDataSize = bTrace ? kATSizeWithTrace : kATSize;
  m_uwMDTRealTimeDataSize = kMDTSize;
  m_uwTraceSizeNoted = bTrace ? kTraceSize : 0;
}

int32_t CL_PS::ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                   bool* pbMasterFirst) {
  // The base class runs first and its result is returned in every case; the settings below are
  // laid over what it did.
  const int32_t lResult = CL_SercosSlave::ConfigureConnection(bConfigure, pMDT, pAT, pbMasterFirst);
  // A call that does not configure, or that lacks one of the connections, ends here with the sizes
  // and the trace flag unchanged.
  if (!bConfigure || pMDT == nullptr || pAT == nullptr) return lResult;
  pMDT->usMaxLength = pMDT->usLength = kMDTSize;
  SetIdnList(pMDT, {IDN_CONTROL_WORD});
  // The switch is latched because WriteTestSwitch3 can change it at any time, while TasksPhase4
  // must go by the layout that was really configured.
  m_bTraceBlockConfigured = (m_lTestSwitch3 & kTestTraceBlock) != 0;
  if (m_bTraceBlockConfigured) {
    pAT->usMaxLength = pAT->usLength = kATSizeWithTrace;
    // The order of the IDNs fixes the data layout: CycleRead expects the voltage in word 0 and the
    // current in word 1, and TasksPhase4 places the trace block from word 2. Moving an entry means
    // changing those indexes too.
    SetIdnList(pAT, {IDN_STATUS_WORD, IDN_DC_BUS_VOLTAGE, IDN_DC_BUS_CURRENT, IDN_TRACE_BLOCK});
  } else {
    pAT->usMaxLength = pAT->usLength = kATSize;
    SetIdnList(pAT, {IDN_STATUS_WORD, IDN_DC_BUS_VOLTAGE, IDN_DC_BUS_CURRENT});
  }
  AddAdditionalIDNList(pMDT, pAT);
  m_ulAdditionalIDNListATAdr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pucAdditionalATData));
  m_ulAdditionalIDNListMDTAdr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pucAdditionalMDTData));
  // Taken from the connections after AddAdditionalIDNList, so that a length changed by that call
  // is included.
  m_uwATRealTimeDataSize = pAT->usLength;
  m_uwMDTRealTimeDataSize = pMDT->usLength;
  return lResult;
}

// --- phase tasks ---------------------------------------------------------------

int32_t CL_PS::TasksBeforePhase0(int) {
  // Lowering the state first makes the setters store their values instead of sending them.
  m_eParaState = eParaStateUndefined;
  return 0;
}

int32_t CL_PS::TasksPhase0(int) {
  ReInitPSMembers();
  return 0;
}

int32_t CL_PS::TasksPhase2() {
  CL_SercosSlave::TasksPhase2();
  CheckGroupAddresses();
  // Set after the slave part has finished phase 2; from here on ReadEnergy and
  // SetEnergyMeasurementEnableSet may use the service channel.
  m_eParaState = eParaStatePhase2Done;
  return 0;
}

// Failures of these reads and writes are not reported: the slave part
// reports a failed transfer itself, and the run-up goes on.
int32_t CL_PS::TasksPhase3() {
  m_eParaState = eParaStatePhase3Begun;
  ReadText(IDN_TYPE_PLATE_VERSION, false, m_szDeviceTypePlateVersion, sizeof m_szDeviceTypePlateVersion);
  // The extended read in ReadText goes through m_pSercos3Slave without testing it, so the test has
  // to be made here.
  if (m_pSercos3Slave != nullptr)
    ReadText(IDN_PART_NUMBER, true, m_szPartNumberController, sizeof m_szPartNumberController);
  // Must come before the settings are sent: WriteTestSwitchTo, for one, stays silent below this
  // state.
  m_eParaState = eParaStateIdentified;

  // The setters take a buffer and store its content back into the member, so each one is given a
  // local copy. SetLoggerMask, for example, would otherwise use memcpy with the same source and
  // target.
  int32_t lPhaseCheckMode = m_lPhaseCheckMode;
  WritePhaseCheckMode(&lPhaseCheckMode);
  WriteMainsVoltageMode(m_lMainsVoltageMode);
  uint32_t ulLoggerMask = m_ulLoggerMask;
  SetLoggerMask(&ulLoggerMask);
  // GetBool reads a single byte, hence the flag is passed as a uint8_t of 0 or 1.
  uint8_t ucAutoDischarge = m_bAutoDischarge ? 1 : 0;
  SetAutoDischarge(&ucAutoDischarge);
  uint8_t ucEnergy = m_bEnergyMeasurementEnableSet ? 1 : 0;
  SetEnergyMeasurementEnableSet(&ucEnergy);
  int32_t l = m_lTestSwitch;
  WriteTestSwitch(&l);
  l = m_lTestSwitch1;
  WriteTestSwitch1(&l);
  l = m_lTestSwitch2;
  WriteTestSwitch2(&l);
  SetReadyOption(false);
  SetRtDriveDataType(0, static_cast<short>(m_uwRtDriveDataType));
  m_eParaState = eParaStatePhase3Done;

  if (m_pExtDiag != nullptr) {
    m_pExtDiag->ReadCounters();
    if ((g_ulKel7TestSwitch1 & 1u) != 0) m_pExtDiag->Load();
  }
  return 0;
}

int32_t CL_PS::TasksPhase4() {
  if (Connected() && m_bTraceBlockConfigured) {
    m_uwTraceDataSize = kTraceSize;
    // Word 2 starts at byte 4 of the receive image, behind voltage and current. The address points
    // into the image itself, so the trace data is not copied here.
    m_ulTraceDataAdr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ATWordAddress(2)));
  }
  return 0;
}

// Brings the run-up state and the device values back to their start values. Phase check mode,
// logger mask and test switches are not among these assignments, as TasksPhase3 sends them again
// from the members.
void CL_PS::ReInitPSMembers() {
  m_eParaState = eParaStateUndefined;
  m_bDeviceTypesValid = false;
  m_uwVirtualStatusWord = 0;
  ClearCtrlBits(kCtrlGroupBits);
  m_bGroupReady = false;
  m_lBleeder = 0;
  m_lControlSupplyCurrent = 0;
  m_lDC_BusCurrent = 0;
  m_lDC_BusOverload = 0;
  m_lDC_BusVoltage = 0;
  m_eGroupState = GROUPSTATE_0;
  m_lDeviceState = 1;
  m_uwRtDriveDataType = 0;
  m_bIdentifyDevice = false;
  // SetMeasureTime divides by this frequency, so it starts at 1 and not at 0.
  m_uwMaxSamplingFrequency = 1;
  m_szFPGA_Version[0] = '\0';
  m_szHW_Version[0] = '\0';
  m_szPartNumberController[0] = '\0';
  m_szSerialNumber[0] = '\0';
  m_szDeviceTypePlateVersion[0] = '\0';
  ReInitObjParMembers();
}

// --- cyclic --------------------------------------------------------------------

uint8_t* CL_PS::ATWordAddress(unsigned uIndex) { return m_ReceiveImage.aucData + 2 * uIndex; }

// Copies the two bytes at offset 2 * uIndex, so word 3 begins at byte 6. The result is signed;
// callers that need an unsigned value cast it, which turns -2 into 65534. The index is not checked
// against the image size.
int16_t CL_PS::ATWord(unsigned uIndex) const {
  int16_t w;
  std::memcpy(&w, m_ReceiveImage.aucData + 2 * uIndex, sizeof w);
  return w;
}

void CL_PS::CycleRead() {
  if (!m_bCyclicDataEnabled) return;
  // Has to run before the words are evaluated, so that ATWord sees the image as this cycle leaves
  // it.
  CL_SercosSlave::CycleRead();
  if (Connected()) {
    m_lDC_BusVoltage = ATWord(0);
    // The current is scaled by ten: a raw word of 12 is stored as 120.
    m_lDC_BusCurrent = static_cast<int32_t>(ATWord(1) * 10.0);
  } else {
    // Zeroed before VirtualDevice runs, so that no measured value from an earlier connection
    // remains.
    m_lDC_BusVoltage = 0;
    m_lDC_BusCurrent = 0;
    VirtualDevice();
  }
  // Runs with and without a connection, and after voltage and current have been set for this
  // cycle.
  StateMachine();
  if (m_pSercosDiag != nullptr) m_pSercosDiag->Cycle();
}

void CL_PS::CycleWrite() {
  if (!m_bCyclicDataEnabled) return;
  CL_SercosSlave::CycleWrite();
}

// --- service channel -----------------------------------------------------------

int32_t CL_PS::Read2(uint32_t ulIDN, uint16_t* puwValue) {
  *puwValue = 0;
  const int32_t l = ServiceDataReadUser2(static_cast<uint16_t>(ulIDN), puwValue, ServiceTimeout(), false);
  // Callers such as ReadSigned2 ignore the result and rely on getting 0 after a failure, even if
  // the transfer had already touched the value.
  if (l != 0) *puwValue = 0;
  return l;
}

int32_t CL_PS::Write2(uint32_t ulIDN, uint16_t uwValue) {
  return ServiceDataWriteUser2(static_cast<uint16_t>(ulIDN), uwValue, ServiceTimeout());
}

int32_t CL_PS::Write4(uint32_t ulIDN, uint32_t ulValue) {
  return ServiceDataWriteUser4(static_cast<uint16_t>(ulIDN), ulValue, ServiceTimeout());
}

int32_t CL_PS::ReadText(uint32_t ulIDN, bool bExtended, char* pcText, size_t ulSize) {
  // Word buffer one byte larger than the text, so the text always ends.
  uint16_t auw[kTextSize81 / 2 + 1] = {};
  // Limits the transfer both to the target without its terminator and to the local buffer. ulSize
  // must be at least 1, because 0 would wrap here.
  const uint16_t uwMax = static_cast<uint16_t>(std::min(ulSize - 1, sizeof auw - 1));
  uint16_t uwAct = 0;
  uint16_t uwMaxLength = 0;
  int32_t l;
  if (bExtended) {
    l = m_pSercos3Slave->ServiceDataReadVariableUser(ulIDN, auw, uwMax, &uwAct, &uwMaxLength, ServiceTimeout(),
                                                     false);
  } else {
    l = ServiceDataReadVariableUser(static_cast<uint16_t>(ulIDN), auw, uwMax, &uwAct, &uwMaxLength,
                                    ServiceTimeout(), false);
  }
  // The target is touched only after a successful transfer, so a failed read leaves the old text
  // in place.
  if (l != 0) return l;
  // The reported length is capped again, so the copy stays within both buffers whatever length
  // comes back.
  const size_t n = std::min<size_t>(uwAct, uwMax);
  std::memset(pcText, 0, ulSize);
  std::memcpy(pcText, auw, n);
  return 0;
}

int32_t CL_PS::ReadEnergy(void* pBuffer, uint32_t ulIDN) {
  uint64_t ull = 0;
  double d = 0.0;
  // The eight bytes read are the bit pattern of a double, so they are copied and not converted.
  // The conditions are evaluated from left to right, which puts the transfer last; if one of them
  // fails, the caller gets 0.0 and still a result of 0.
  if (StateAtLeast(eParaStatePhase2Done) && Connected() && m_lFWVersion >= kFwLoggerAndEnergies &&
      m_pSercos3Slave != nullptr && m_pSercos3Slave->ServiceDataReadUser8(ulIDN, &ull, ServiceTimeout(), false) == 0)
    std::memcpy(&d, &ull, sizeof d);
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}

void CL_PS::RecordIecCall(const char* pcName, int32_t lResult) {
  // Calls are noted only while recording is on; the result is stored as four raw bytes under the
  // given name.
  if (CL_TestIecPouCallContr::Recording()) SetLastIecPou(pcName, &lResult, sizeof lResult);
}

// --- device values -------------------------------------------------------------

// A signed 2-byte device value when the device is talked to, else 0.
int32_t CL_PS::ReadSigned2(void* pBuffer, uint32_t ulIDN, bool bTalk) {
  uint16_t uw = 0;
  if (bTalk) Read2(ulIDN, &uw);
  // The cast to int16_t restores the sign before widening: 0xFFFB arrives as -5, not as 65531. A
  // failed read gives 0, because Read2 clears the value.
  PutInt(pBuffer, static_cast<int16_t>(uw));
  return 0;
}

int32_t CL_PS::GetPowerSupplyOverload(void* pBuffer) {
  return ReadSigned2(pBuffer, IDN_POWER_SUPPLY_OVERLOAD, StateAtLeast(4) && Connected());
}

int32_t CL_PS::GetControlBoardTemp(void* pBuffer) {
  return ReadSigned2(pBuffer, IDN_CONTROL_BOARD_TEMP, StateAtLeast(4) && Connected());
}

int32_t CL_PS::GetRectifierTemp(void* pBuffer) {
  return ReadSigned2(pBuffer, IDN_RECTIFIER_TEMP, StateAtLeast(4) && Connected());
}

int32_t CL_PS::ReadOperationalHours(void* pBuffer) {
  uint32_t ul = 0;
  if (StateAtLeast(eParaStateIdentified) && Connected() && m_pSercos3Slave != nullptr) {
    // A failed transfer must not leave a partly written count, so the value goes back to 0.
    if (m_pSercos3Slave->ServiceDataReadUser4(IDN_OPERATIONAL_HOURS, &ul, ServiceTimeout(), false) != 0) ul = 0;
  }
  std::memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

int32_t CL_PS::ReadControlSupplyCurrent(void* pBuffer) {
  uint16_t uw = 0;
  if (StateAtLeast(eParaStateIdentified) && TypeCode1()) {
    Read2(IDN_CONTROL_SUPPLY_CURRENT, &uw);
    // The member changes only when the device was asked, whereas the buffer receives 0 otherwise.
    // The two can therefore differ.
    m_lControlSupplyCurrent = static_cast<int16_t>(uw);
  }
  PutInt(pBuffer, static_cast<int16_t>(uw));
  return 0;
}

// Unlike the neighbouring reads, this one falls back to the last known state when the device
// cannot be asked or the read fails. ReInitPSMembers starts that value at 1.
int32_t CL_PS::ReadDeviceState(void* pBuffer) {
  if (StateAtLeast(eParaStateIdentified) && Connected()) {
    // With drive data type 6 the state already arrives cyclically in word 3, so no service channel
    // transfer is needed. That word is taken as unsigned, the service channel value as signed.
    if (m_uwRtDriveDataType == 6) {
      m_lDeviceState = static_cast<uint16_t>(ATWord(3));
    } else {
      uint16_t uw = 0;
      if (Read2(IDN_DEVICE_STATE, &uw) == 0) m_lDeviceState = static_cast<int16_t>(uw);
    }
  }
  PutInt(pBuffer, m_lDeviceState);
  return 0;
}

int32_t CL_PS::ReadDC_BusOverload(void* pBuffer) {
  uint16_t uw = 0;
  if (StateAtLeast(eParaStateIdentified) && TypeCode1()) {
    Read2(IDN_DC_BUS_OVERLOAD, &uw);
    m_lDC_BusOverload = static_cast<int16_t>(uw);
  }
  PutInt(pBuffer, static_cast<int16_t>(uw));
  return 0;
}

int32_t CL_PS::ReadBleeder(void* pBuffer) {
  int32_t l = 0;
  if (StateAtLeast(eParaStateIdentified) && Connected()) {
    // Type 3 delivers the bleeder value cyclically in word 3, again as unsigned. For other types
    // it is read over the service channel, and a failed read counts as 0.
    if (m_uwRtDriveDataType == 3) {
      l = static_cast<uint16_t>(ATWord(3));
    } else {
      uint16_t uw = 0;
      Read2(IDN_BLEEDER, &uw);
      l = static_cast<int16_t>(uw);
    }
    m_lBleeder = l;
  }
  PutInt(pBuffer, l);
  return 0;
}

int32_t CL_PS::ReadDC_BusVoltage(void* pBuffer) {
  // Gives the value of the last CycleRead without any transfer.
  PutInt(pBuffer, m_lDC_BusVoltage);
  return 0;
}

int32_t CL_PS::ReadDC_BusCurrent(void* pBuffer) {
  PutInt(pBuffer, m_lDC_BusCurrent);
  return 0;
}

int32_t CL_PS::GetDissipatedEnergyPowerSupply(void* pBuffer) { return ReadEnergy(pBuffer, IDN_DISSIPATED_ENERGY); }

int32_t CL_PS::GetVizurudialEnergyPowerSupply(void* pBuffer) { return ReadEnergy(pBuffer, IDN_VIZURUDIAL_ENERGY); }

int32_t CL_PS::GetDeviceStatusWord(void* pBuffer) {
  PutInt(pBuffer, m_pSercos3Slave != nullptr ? m_pSercos3Slave->GetDeviceStatusWord() : 0);
  return 0;
}

int32_t CL_PS::GetDeviceControlWord(void* pBuffer) {
  PutInt(pBuffer, m_pSercos3Slave != nullptr ? m_pSercos3Slave->GetDeviceCtrlWord() : 0);
  return 0;
}

// --- settings ------------------------------------------------------------------

namespace {

int32_t GetInt(const void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  return l;
}

bool GetBool(const void* pBuffer) { return *static_cast<const uint8_t*>(pBuffer) != 0; }

}  // namespace

// Both limits are allowed values. A value outside them leaves the target as it was, so an allowed
// range of 1 to 2 answers 0 with kErrOutOfLimits. The buffer must hold four bytes.
int32_t CL_PS::StoreInRange(void* pBuffer, int32_t lMin, int32_t lMax, int32_t* plTarget) {
  const int32_t l = GetInt(pBuffer);
  if (l < lMin || l > lMax) return kErrOutOfLimits;
  *plTarget = l;
  return 0;
}

int32_t CL_PS::WritePhaseCheckMode(void* pBuffer) {
  const int32_t l = StoreInRange(pBuffer, 0, 2, &m_lPhaseCheckMode);
  if (l != 0) return l;
  // The value is stored either way and the result of the transfer is not passed on; TasksPhase3
  // offers the stored mode again at the next run-up.
  if (Connected() && StateAtLeast(4)) Write2(IDN_PHASE_CHECK_MODE, static_cast<uint16_t>(m_lPhaseCheckMode));
  return 0;
}

// The registered range starts at 0, but the device knows only 1 and 2.
int32_t CL_PS::WriteParameterMainsVoltageMode(void* pBuffer) {
  return StoreInRange(pBuffer, 1, 2, &m_lMainsVoltageMode);
}

int32_t CL_PS::SetLoggerMask(void* pBuffer) {
  // All 32 bits are kept, but the device is sent the low 16: 0x00010003 goes out as 0x0003.
  std::memcpy(&m_ulLoggerMask, pBuffer, sizeof m_ulLoggerMask);
  if (StateAtLeast(eParaStatePhase3Begun) && m_lFWVersion >= kFwLoggerAndEnergies && Connected())
    return Write2(IDN_LOGGER_MASK, static_cast<uint16_t>(m_ulLoggerMask));
  return 0;
}

int32_t CL_PS::SetAutoDischarge(void* pBuffer) {
  const bool b = GetBool(pBuffer);
  // Before phase 3 the wish is only stored, and TasksPhase3 sends it later. From then on the flag
  // follows the device: it changes only after a successful write, and without a connection it
  // stays as it is.
  if (!StateAtLeast(eParaStatePhase3Begun)) {
    m_bAutoDischarge = b;
    return 0;
  }
  if (!Connected()) return 0;
  if (m_lFWVersion < kFwAutoDischarge) return kErrFirmwareTooOld;
  const int32_t l = Write2(IDN_AUTO_DISCHARGE, b ? 1 : 0);
  if (l == 0) m_bAutoDischarge = b;
  return l;
}

int32_t CL_PS::SetEnergyMeasurementEnableSet(void* pBuffer) {
  // Stored before the checks, so the setting survives for the next run-up. In contrast to
  // SetAutoDischarge, too old a firmware is no error here and gives 0.
  m_bEnergyMeasurementEnableSet = GetBool(pBuffer);
  if (StateAtLeast(eParaStatePhase2Done) && m_lFWVersion >= kFwEnergyMeasurement && Connected())
    return Write2(IDN_ENERGY_MEASUREMENT, m_bEnergyMeasurementEnableSet ? 1 : 0);
  return 0;
}

// Gives the transfer's result: a write the device refused must not look
// written.
int32_t CL_PS::WriteDC_LowCheck(void* pBuffer) {
  m_bDC_LowCheck = GetBool(pBuffer);
  if (TypeCode1() && StateAtLeast(eParaStateIdentified)) return Write2(IDN_DC_LOW_CHECK, m_bDC_LowCheck ? 1 : 0);
  return 0;
}

int32_t CL_PS::WriteTestSwitchTo(void* pBuffer, int32_t* plSwitch, uint32_t ulIDN) {
  *plSwitch = GetInt(pBuffer);
  // The switch has been stored by now, even if this write fails. The cast keeps the bit pattern,
  // so negative values reach the device unchanged.
  if (Connected() && StateAtLeast(eParaStateIdentified)) return Write4(ulIDN, static_cast<uint32_t>(*plSwitch));
  return 0;
}

int32_t CL_PS::WriteTestSwitch(void* pBuffer) { return WriteTestSwitchTo(pBuffer, &m_lTestSwitch, IDN_TEST_SWITCH); }
int32_t CL_PS::WriteTestSwitch1(void* pBuffer) {
  return WriteTestSwitchTo(pBuffer, &m_lTestSwitch1, IDN_TEST_SWITCH1);
}
int32_t CL_PS::WriteTestSwitch2(void* pBuffer) {
  return WriteTestSwitchTo(pBuffer, &m_lTestSwitch2, IDN_TEST_SWITCH2);
}

int32_t CL_PS::WriteTestSwitch3(void* pBuffer) {
  // Stays local and is not sent. A changed trace bit takes effect when the connection is next
  // configured.
  m_lTestSwitch3 = GetInt(pBuffer);
  return 0;
}

int32_t CL_PS::WriteRealTimeBusAdr(void* pBuffer) {
  const int32_t l = StoreInRange(pBuffer, 1, 199, &m_lRealTimeBusAdr);
  // Only an accepted address is mirrored, so a rejected one leaves both members unchanged.
  if (l == 0) m_ulAddress = static_cast<uint32_t>(m_lRealTimeBusAdr);
  return l;
}

namespace {

// Reads two bytes where StoreInRange reads four, so it must be used for parameters with a 2-byte
// buffer. Both limits are allowed values, and a rejected value leaves the target alone.
int32_t StoreUint16InRange(const void* pBuffer, uint16_t uwMin, uint16_t uwMax, uint16_t* puwTarget) {
  uint16_t uw;
  std::memcpy(&uw, pBuffer, sizeof uw);
  if (uw < uwMin || uw > uwMax) return CL_PS::kErrOutOfLimits;
  *puwTarget = uw;
  return 0;
}

}  // namespace

int32_t CL_PS::SetConfiguredRealTimeBusPosition(void* pBuffer) {
  return StoreUint16InRange(pBuffer, 1, 512, &m_uwConfiguredTopologyAddress);
}

int32_t CL_PS::SetParConfiguredSercosAddress(void* pBuffer) {
  return StoreUint16InRange(pBuffer, 1, 512, &m_uwConfiguredSercosAddress);
}

int32_t CL_PS::SetWorkingModeUser(void* pBuffer) { return StoreInRange(pBuffer, 0, 3, &m_lWorkingMode); }

int32_t CL_PS::SetIdentificationModeUser(void* pBuffer) {
  return StoreInRange(pBuffer, 0, 5, &m_lIdentificationMode);
}

int32_t CL_PS::SetIdentifyDevice(void* pBuffer) {
  const bool b = GetBool(pBuffer);
  // Identify is called only on a change. Without a controller the flag stays as it was, so the
  // same request takes effect once there is one.
  if (b != m_bIdentifyDevice && m_pSercos3Slave != nullptr) {
    m_pSercos3Slave->Identify(b);
    m_bIdentifyDevice = b;
  }
  return 0;
}

int32_t CL_PS::ResetIdentifyDevice() {
  uint8_t uc = 0;
  return SetIdentifyDevice(&uc);
}

int32_t CL_PS::SetSignalBuffer1(int lValue) {
  // Only the low 16 bits are sent, so -1 goes out as 0xFFFF. If the type or state does not fit,
  // nothing is sent and the result is 0.
  if (TypeCode1() && StateAtLeast(eParaStateIdentified)) return Write2(IDN_SIGNAL_BUFFER1, static_cast<uint16_t>(lValue));
  return 0;
}

int32_t CL_PS::SetSignalBuffer2(int lValue) {
  if (TypeCode1() && StateAtLeast(eParaStateIdentified)) return Write2(IDN_SIGNAL_BUFFER2, static_cast<uint16_t>(lValue));
  return 0;
}

int32_t CL_PS::SetReadyOption(bool bOption) {
  int32_t l = 0;
  if (TypeCode1() && StateAtLeast(eParaStatePhase3Done) && m_lFWVersion >= kFwReadyOption)
    l = Write2(IDN_READY_OPTION, bOption ? 1 : 0);
  // Recorded even when nothing was sent; the result is then 0.
  RecordIecCall("SetReadyOption", l);
  return l;
}

// Turns a measuring time into a number of tacts, f * t / 1000, and sends that number. Times up to
// 999 are raised so that the number becomes a power of two, and the adjusted time is handed back
// in rulTime.
int32_t CL_PS::SetMeasureTime(uint32_t& rulTime, bool) {
  // A frequency of 0 would divide by zero: the device takes at least one sample.
  const uint32_t f = m_uwMaxSamplingFrequency != 0 ? m_uwMaxSamplingFrequency : 1;
  const uint32_t t0 = rulTime;
  uint32_t t = t0;
  uint32_t ulTacts = 0;
  int32_t lResult = 0;
  // Longer times are neither rounded nor handed back changed: 2500 at a frequency of 8 gives 20
  // tacts.
  if (t > 999) {
    ulTacts = f * t / 1000;
  } else {
    const uint32_t p = f * t;
    // Rounds up to the next whole tact. With f = 8 and t = 300, p is 2400, which is raised to 3000
    // and gives t = 375 and n = 3.
    if (p % 1000 != 0) t = (p / 1000 * 1000 + 1000) / f;
    const uint32_t n = f * t / 1000;
    int k = 0;
    while (k < 31 && (2u << k) <= n) ++k;
    // k is the largest exponent with 2^k not above n, and one is added unless n is itself a power
    // of two. For n = 3, k is 1 and e becomes 2.
    const int e = k + ((1u << k) != n ? 1 : 0);
    if (e <= 0) {
      ulTacts = 1;
      t = 1000 / f;
    } else {
      // Continuing the example, e = 2 gives 4 tacts and a time of 4 * 1000 / 8 = 500 in place of
      // the requested 300.
      ulTacts = 1u << e;
      t = ulTacts * 1000 / f;
    }
    rulTime = t;
    lResult = t != t0 ? kErrMeasureTimeAdjusted : 0;
  }
  // Checked before the write, because the device is sent only 16 bits of the number.
  if (ulTacts > kMaxTacts) return kErrTooManyTacts;
  if (TypeCode1() && StateAtLeast(eParaStateIdentified))
    lResult = Write2(IDN_MEASURE_TIME, static_cast<uint16_t>(ulTacts)) == 0 ? 0 : kErrMeasureTimeWrite;
  return lResult;
}

// --- real-time drive data ------------------------------------------------------

int32_t CL_PS::SetRtDriveDataType(int, short) { return kErrNotSupported; }

int32_t CL_PS::GetRtDriveDataType(int lChannel, short* pwType) {
  int32_t l = kErrChannel;
  if (lChannel == 0) {
    // A null pointer is accepted, so the call can also be used just to check the channel.
    if (pwType != nullptr) *pwType = static_cast<short>(m_uwRtDriveDataType);
    l = 0;
  }
  RecordIecCall("GetRtDriveDataType", l);
  return l;
}

int32_t CL_PS::GetRtDriveDataDint(int lChannel, int* plValue) {
  if (lChannel != 0) {
    RecordIecCall("GetRtDriveDataDint", kErrChannel);
    return kErrChannel;
  }
  int32_t l = 0;
  const uint16_t uwType = m_uwRtDriveDataType;
  // Types 3 and 6 go through their read methods, which check the connection and also update
  // m_lBleeder or m_lDeviceState. The other types up to 12 take word 3 directly as unsigned, and
  // type 0 or anything above 12 gives 0.
  if (uwType == 3) {
    ReadBleeder(&l);
  } else if (uwType == 6) {
    ReadDeviceState(&l);
  } else if (uwType != 0 && uwType <= 12) {
    l = static_cast<uint16_t>(ATWord(3));
  }
  if (plValue != nullptr) *plValue = l;
  RecordIecCall("GetRtDriveDataDint", 0);
  return 0;
}

// --- shell ---------------------------------------------------------------------

int ShowPS(void) {
  // Shell entry point that passes the global pointer on as it stands, which is null until it has
  // been assigned.
  return GlobalShellShow(g_pPSContr, "g_pPSContr");
}
