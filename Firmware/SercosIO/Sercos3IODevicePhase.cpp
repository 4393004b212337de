// The I/O station's run-up: its connection records, the phase tasks
// (start times, the modules' parameters, the type-code comparison, the
// safety settings) and the sizes of its real-time data.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "GlobalDebug.h"
#include "NetCalculator.h"
#include "ObjVerwObjektContr.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "Sercos3IODevice.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "TimeConvert.h"

// The loop wrapper makes the macro a single statement, so it can stand in an if without braces.
// Its arguments are evaluated only while the global debug log is on and must therefore have no
// side effects.
#define STATION_LOG(level, ...)                                                                                    \
  do {                                                                                                             \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                           \
      CL_GlobalDebug::InsertM(CL_Sercos3IODevice::kDebugModule, CL_Sercos3IODevice::kDebugSubmodule, (level),     \
                              0x10, __LINE__, __VA_ARGS__);                                                        \
  } while (0)

namespace {

constexpr uint16_t kTelegramMDT = 1;
constexpr uint16_t kTelegramAT = 2;
constexpr uint16_t kConnectionControl = 0x8000;
constexpr uint16_t kConnectionWithoutList = 0x10;
// The lowest and highest firmware that needs the configuration command
// again after the modules' set-up; from 55 on the list leads with the
// coupler's own code.
constexpr uint32_t kFirstFirmwareRepeatingCommand = 53;
constexpr uint32_t kLastFirmwareRepeatingCommand = 55;
constexpr uint32_t kLastFirmwareWithoutCouplerCode = 54;
constexpr uint32_t kLastSlaveNumberInTag = 254;

// Fills one connection record from zero, so every field not set here is 0. With bOneIdn the
// configuration list holds one number of 4 bytes. Otherwise the list lengths stay 0 and the setup
// word becomes 0x8010, which marks the connection as having no list.
void Record(QSMD_CONNECTION* p, uint16_t uwTelegram, uint16_t uwLength, bool bOneIdn, uint32_t ulIdn,
            uint32_t ulCycleNs) {
  std::memset(p, 0, sizeof *p);
  p->usTelegramType = uwTelegram;
  p->usConnSetup = kConnectionControl;
  p->usMaxLength = p->usLength = uwLength;
  if (bOneIdn) {
    p->usConfigListActLength = p->usConfigListMaxLength = 4;
    p->aulConfigList[0] = ulIdn;
  } else {
    p->usConnSetup = static_cast<uint16_t>(p->usConnSetup + kConnectionWithoutList);
  }
  p->ulProdCycleTime = ulCycleNs;
  p->usAllowedLosses = 1;
}

// 4 bytes of words and the data bytes, even.
uint16_t EvenLength(uint32_t ulDataBytes) {
  // Takes whole data bytes, where the layout's length function takes bits: 7 bytes give 11 with
  // the header, evened up to 12. The upper limit is 1504.
  uint32_t ul = CL_Sercos3IODevice::kConnectionHeaderBytes + ulDataBytes;
  if ((ul & 1u) != 0) ul++;
  const uint32_t ulMax = CL_Sercos3IODevice::kConnectionHeaderBytes + CL_Sercos3IODevice::kDataBytes;
  return static_cast<uint16_t>(std::min(ul, ulMax));
}

}  // namespace

uint32_t CL_Sercos3IODevice::SercosCycleTimeNs() {
  // The fallback is 1 ms. It also keeps the result above 0, which ConfigureConnection relies on
  // when it divides by it.
  if (g_pObjVerwObjektContr == nullptr || CL_ObjVerwObjektContr::s_lSercosCycleTimeNs <= 0) return 1000000;
  return static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTimeNs);
}

int32_t CL_Sercos3IODevice::ConfigureConnection(bool bSync, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                                bool* pbMasterFirst) {
  const uint32_t ulCycle = SercosCycleTimeNs();
  const uint32_t ulProducer = m_ulProducerCycleTime;
  // The producer time counts only if it is a whole multiple of the bus cycle. With a cycle of
  // 2000000 ns, a setting of 4000000 gives a divider of 2, while 3000000 falls back to the bus
  // cycle and a divider of 1. The divider is thus at least 1.
  const uint32_t ulEffective = ulProducer >= ulCycle && ulProducer % ulCycle == 0 ? ulProducer : ulCycle;
  m_ulCycleDivider = ulEffective / ulCycle;
  m_ulCycleCounter = 0;
  const bool bOneIdn = (m_ulTestSwitch3 & kTestSwitch3OneIdnLists) != 0;
  // The lengths are whatever was last stored as real-time sizes, so those must be set before the
  // connection is configured.
  if (pMDT != nullptr) Record(pMDT, kTelegramMDT, GetMDTRealTimeDataSize(), bOneIdn, kIdnMDTList, ulEffective);
  if (pAT != nullptr) Record(pAT, kTelegramAT, GetRealTimeDataSize(), bOneIdn, kIdnATList, ulEffective);
  if (!bSync && (m_ulTestSwitch3 & kTestSwitch3KeepMasterFlag) == 0 && pbMasterFirst != nullptr)
    *pbMasterFirst = false;
  return 0;
}

// Adds up the channel bits of each module and rounds once per module, whereas the bit layout
// rounds after each channel. Three 1-bit inputs in one module count as 1 byte here and as 3 in the
// layout. TasksPhase2 stores the layout's lengths.
void CL_Sercos3IODevice::CalculateRealTimeDataSize() {
  uint32_t ulIn = 0;
  uint32_t ulOut = 0;
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++) {
    const CL_Sercos3IOModule* pModule = m_ModuleList[i];
    uint32_t ulBits = 0;
    // The test for 0 ends the loop when the 16-bit counter wraps after 65535; without it a module
    // with that many channels would loop forever.
    for (uint16_t n = 1; n <= pModule->GetNumberOfInputs() && n != 0; n++) ulBits += pModule->GetInputChannelLen(n);
    ulIn += (ulBits + 7u) / 8u;
    ulBits = 0;
    for (uint16_t n = 1; n <= pModule->GetNumberOfOutputs() && n != 0; n++) ulBits += pModule->GetOutputChannelLen(n);
    ulOut += (ulBits + 7u) / 8u;
  }
  SetRealTimeDataSize(EvenLength(ulIn));
  SetMDTRealTimeDataSize(EvenLength(ulOut));
}

uint16_t CL_Sercos3IODevice::ModuleNumber(uint32_t ulIndex) const {
  // With vendor code 1 the first module has number 1, otherwise 0. The phase tasks of the modules
  // use this number.
  return static_cast<uint16_t>(m_uwVendorCode == 1 ? ulIndex + 1 : ulIndex);
}

// --- phase tasks -------------------------------------------------------------------

int32_t CL_Sercos3IODevice::TasksBeforePhase0(int) {
  // Restarts the state that ReadDiagnosticNumber and ReadOperationalHours test before they use the
  // service channel.
  m_eParaState = eParaStateUndefined;
  return 0;
}

int32_t CL_Sercos3IODevice::TasksPhase0(int) {
  ReInitMembers();
  return 0;
}

int32_t CL_Sercos3IODevice::TasksPhase1() { return 0; }

void CL_Sercos3IODevice::WriteStartTime(uint32_t ulIdn, int64_t llMs) {
  CL_Sercos3Slave* pSlave = Station();
  if (pSlave == nullptr) return;
  CL_TimeConvert time;
  // A negative time is sent as 0. The converted 64-bit time then goes out as four 16-bit words.
  // The result of the write is only logged, so a failure here does not stop the run-up.
  time.SetTime(static_cast<unsigned long long>(llMs < 0 ? 0 : llMs));
  unsigned long long ullSercos = 0;
  time.GetTimeSercosTime(&ullSercos);
  uint16_t auw[4];
  std::memcpy(auw, &ullSercos, sizeof auw);
  const int32_t l =
      pSlave->ServiceDataWrite(ulIdn, CL_Sercos3Slave::SERCOS_SERVICEDATATYPE_DATA, auw, sizeof auw, TimeoutT1(), true);
  STATION_LOG(5, "WriteStartTime%s Value=0x%.16llX Result=%d\n", ulIdn == kIdnStartTimeCP2 ? "CP2" : "CP3",
              ullSercos, static_cast<int>(l));
}

// Reads the station's list of type codes and compares it with the configured modules, position by
// position. The caller's result is passed in and joined with the outcome, so earlier errors are
// not lost. A wrong count ends the comparison with -1 at once, because positions would no longer
// match.
int32_t CL_Sercos3IODevice::CompareTypeCodes(CL_Sercos3Slave* pSlave, int32_t lResult) {
  uint16_t uwAct = 0;
  uint16_t uwMax = 0;
  // Cleared before the read, so a failed or short answer leaves zeros and not the codes of the
  // previous run-up.
  std::memset(m_aullModuleTypeCodes, 0, sizeof m_aullModuleTypeCodes);
  const int32_t lRead = pSlave->ServiceDataReadVariableUser(kIdnTypeCodes, reinterpret_cast<uint16_t*>(m_aullModuleTypeCodes),
                                                            kTypeCodeListBytes, &uwAct, &uwMax, TimeoutT1(), false);
  // A longer answer is cut at the buffer.
  m_ulModuleCount = lRead == 0 ? std::min<uint32_t>(uwAct, kTypeCodeListBytes) / 8u : 0;
  // With vendor code 1 and firmware from 55 on, the list has one leading entry that is not a
  // configured module, unless the test switch turns this off. Five configured modules then need
  // six codes, and configured module 0 is compared with entry 1. The firmware version must be set
  // before this point.
  const uint32_t ulExtra = m_uwVendorCode == 1 && (m_ulTestSwitch3 & kTestSwitch3KeepFirstModule) == 0 &&
                                   m_ulFirmwareVersion > kLastFirmwareWithoutCouplerCode
                               ? 1
                               : 0;
  const uint32_t ulModules = m_ModuleList.GetCount();
  const int iDev = static_cast<int>(GibStLogAdr().ulInstance);
  // A failed read counts as 0 modules, so with modules configured it is reported as a wrong
  // number.
  if (m_ulModuleCount != ulModules + ulExtra) {
    STATION_LOG(1, "->Dev %.2d: ERROR: Read number of modules (%d) NOT EQUAL TO number of configured modules (%d+%d)\n",
                iDev, static_cast<int>(m_ulModuleCount), static_cast<int>(ulModules), static_cast<int>(ulExtra));
    if (m_pErrorController != nullptr) m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, GibLogAdr(), "Nbr Of Modules");
    return -1;
  }
  lResult |= lRead;
  for (uint32_t i = 0; i < ulModules; i++) {
    const uint64_t ullConfigured = m_ModuleList[i]->GetModuleTypeCode();
    const uint64_t ullRead = m_aullModuleTypeCodes[i + ulExtra];
    if (ullConfigured == ullRead) continue;
    STATION_LOG(1, "->Dev %.2d/%.2d: ERROR: Module Type Code MISMATCH (0x%.16llX != 0x%.16llX)\n", iDev,
                static_cast<int>(i + 1), static_cast<unsigned long long>(ullConfigured),
                static_cast<unsigned long long>(ullRead));
    // With this switch a mismatch is logged but raises no error and leaves the result alone.
    // Without it the loop still goes on, so each wrong module gets its own message, numbered from
    // 1.
    if ((m_ulTestSwitch3 & kTestSwitch3TypeCodeLogOnly) != 0) continue;
    if (m_pErrorController != nullptr)
      m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, GibLogAdr(), "WrongModule:%d", static_cast<int>(i + 1));
    lResult = -1;
  }
  return lResult;
}

void CL_Sercos3IODevice::WriteLogbookSettings(CL_Sercos3Slave* pSlave) {
  uint32_t ulAddress = kDefaultLogbookAddress;
  char acMaster[16] = {};
  // The default is assigned again on failure because the conversion writes to the same variable.
  if (g_pSercos3 == nullptr || g_pSercos3->GetMasterIPAddress(acMaster) != 0 ||
      CL_NetCalculator::ToUINT32(acMaster, &ulAddress) != 0)
    ulAddress = kDefaultLogbookAddress;
  const uint32_t ulSlave = pSlave->m_uwTopologicalAddress;
  // The slave number goes into the top byte: slave 3 gives 0x03 there. Numbers above 254 no longer
  // get a value of their own and share 0xFF.
  const uint32_t ulTag = ulSlave <= kLastSlaveNumberInTag ? ulSlave << 24 | kLogbookTagLow : 0xFF000000u | kLogbookTagLow;
  // Address and tag are written before the enable. The results of the three writes are not
  // evaluated.
  pSlave->ServiceDataWriteUser4(kIdnLogbookAddress, ulAddress, TimeoutT1());
  pSlave->ServiceDataWriteUser4(kIdnLogbookTag, ulTag, TimeoutT1());
  pSlave->ServiceDataWriteUser4(kIdnLogbookEnable, 1, TimeoutT1());
}

void CL_Sercos3IODevice::WriteStartTimeCP2() {
  CL_Sercos3Slave* pSlave = Station();
  // Only a slave with vendor code 1 gets the start time, and a test switch can hold it back.
  // Without the master object the time is 0.
  if (pSlave != nullptr && pSlave->m_uwVendorCode == 1 && (m_ulTestSwitch3 & kTestSwitch3NoStartTimeCP2) == 0)
    WriteStartTime(kIdnStartTimeCP2, g_pSercos3 != nullptr ? g_pSercos3->m_llCP2StartTimeMs : 0);
}

int32_t CL_Sercos3IODevice::TasksPhase2() {
  int32_t lResult = 0;
  CL_Sercos3Slave* pSlave = Station();
  WriteStartTimeCP2();
  CL_SercosSlave::TasksPhase2();
  // Taken over after the base class's phase 2 and before the type-code comparison and the repeat
  // test, which both depend on it.
  m_ulFirmwareVersion = static_cast<uint32_t>(m_lFWVersion);
  const uint32_t ulModules = m_ModuleList.GetCount();
  // Results are collected with OR, so a failing module does not keep the later ones from being set
  // up.
  for (uint32_t i = 0; i < ulModules; i++) lResult |= m_ModuleList[i]->TasksPhase2(pSlave, ModuleNumber(i));
  if (pSlave != nullptr) {
    // The first command runs after the modules' phase 2 and before the type codes are read. It
    // gets 60 clock rates as its timeout; the repeat further down gets half of one.
    if ((m_ulTestSwitch3 & kTestSwitch3NoConfigCommand) == 0)
      pSlave->ExecuteCommand(kIdnConfigCommand, 60 * Sercos3ClockRate(), true);
    lResult = CompareTypeCodes(pSlave, lResult);
  }
  // Runs even if the comparison found a wrong module, and passes the plain index from 0, not the
  // number from ModuleNumber.
  for (uint32_t i = 0; i < ulModules; i++) m_ModuleList[i]->writeModuleConfiguration(pSlave, static_cast<uint16_t>(i));
  // Both bounds are included: versions 53, 54 and 55 repeat the command, 52 and 56 do not unless
  // the switch asks for it.
  const bool bRepeat = (m_ulFirmwareVersion >= kFirstFirmwareRepeatingCommand &&
                        m_ulFirmwareVersion <= kLastFirmwareRepeatingCommand) ||
                       (m_ulTestSwitch3 & kTestSwitch3ShortCommandAlways) != 0;
  if (bRepeat && pSlave != nullptr) pSlave->ExecuteCommand(kIdnConfigCommand, Sercos3ClockRate() / 2, true);
  if (pSlave != nullptr && m_uwNumberOfSafetyModules > 0) WriteLogbookSettings(pSlave);
  m_eParaState = eParaStatePhase2Done;
  // Stores the lengths that LayOutModules computed, replacing any sizes set earlier.
  SetRealTimeDataSize(m_uwByteSizeInputConnection);
  SetMDTRealTimeDataSize(m_uwByteSizeOutputConnection);
  return lResult;
}

int32_t CL_Sercos3IODevice::TasksPhase3() {
  int32_t lResult = 0;
  CL_Sercos3Slave* pSlave = Station();
  m_eParaState = eParaStatePhase3Begun;
  if (pSlave != nullptr && pSlave->m_uwVendorCode == 1 && (m_ulTestSwitch3 & kTestSwitch3NoStartTimeCP3) == 0)
    WriteStartTime(kIdnStartTimeCP3, g_pSercos3 != nullptr ? g_pSercos3->GetCP3StartTimeMs() : 0);
  m_eParaState = eParaStateReadPartNumber;
  if (pSlave != nullptr) {
    uint16_t auw[11] = {};
    uint16_t uwAct = 0;
    uint16_t uwMax = 0;
    // One byte less than the text is read, and the text is zeroed before the copy, so the part
    // number always ends with a zero. After a failed read it is empty.
    constexpr uint16_t kPartNumberBytes = sizeof m_szPartNumber - 1;
    lResult = pSlave->ServiceDataReadVariableUser(kIdnPartNumber, auw, kPartNumberBytes, &uwAct, &uwMax, TimeoutT1(),
                                                  true);
    std::memset(m_szPartNumber, 0, sizeof m_szPartNumber);
    if (lResult == 0) std::memcpy(m_szPartNumber, auw, std::min<uint16_t>(uwAct, kPartNumberBytes));
  }
  // Set before the modules' phase 3, and set even if the part number could not be read; that
  // failure is only carried in the result.
  m_eParaState = eParaStateIdentified;
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++) lResult |= m_ModuleList[i]->TasksPhase3(pSlave, ModuleNumber(i));
  m_eParaState = eParaStatePhase3Done;
  // Comes after all modules have finished their phase 3; its result does not enter the return
  // value.
  if (pSlave != nullptr) pSlave->ExecuteCommand(kIdnResetClass1, TimeoutT1(), true);
  return lResult;
}

int32_t CL_Sercos3IODevice::TasksPhase4() {
  int32_t lResult = 0;
  for (uint32_t i = 0; i < m_ModuleList.GetCount(); i++)
    lResult |= m_ModuleList[i]->TasksPhase4(Station(), ModuleNumber(i));
  return lResult;
}
