// The board's internal UPS: parameters, the task's preparation and
// watching, the state machine and the orderly shutdown; its record in the
// registry and the links of the microcontroller's and the NVRAM's seams.
#include "USVInternal.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7Bit16Par.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "NvramController.h"
#include "ObjVerwTyp.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"

namespace {

constexpr E_GlobalMsgType kInfo = GLOBAL_MSG_TYPE_0X1000;
constexpr E_GlobalMsgType kError = GLOBAL_MSG_TYPE_DEFAULT;

// The flag is tested before the arguments are evaluated, so calls among them, such as
// GetShutdownTimer in UsvWatch, are made only while tracing is on. The do/while makes the macro
// one statement, usable in an if without braces.
#define USV_DEBUG(...)                                                                                            \
  do {                                                                                                           \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                          \
      CL_GlobalDebug::InsertM(CL_Usv::kDebugComponent, CL_Usv::kDebugModule, 5, 0x80000000, __LINE__, __VA_ARGS__); \
  } while (0)

// The names are indexed by the state's number, so their order has to follow the state enumeration;
// 2 gives "fail", and 8 or a negative number gives "?".
const char* StateName(int32_t l) {
  static const char* const kNames[] = {"idle",     "watching",         "fail", "active", "shutdown",
                                       "PIC fail", "temp control active", "waiting for control task end"};
  return l >= 0 && l <= 7 ? kNames[l] : "?";
}

const char* Bool(bool b) { return b ? "true" : "false"; }

// Strictly between the lower level and the maximum.
bool Between(double dValue, double dLow, double dHigh) { return dValue > dLow && dValue < dHigh; }

}  // namespace

OBJVERW_TYPE_NEU(CL_USVInternal, CL_USVInternal::kTypLogAdr, &CL_USVInternal::Make);

CL_Kel7ParZugriffe* CL_USVInternal::Make(const S_OBJVERW_CONFIGABLE_OBJECT&) {
  // The type allows one object: a second connector makes none.
  if (g_pUsv != nullptr) return nullptr;
  // With nothrow a lack of memory ends in a null result, the same answer a second object gets.
  return new (std::nothrow) CL_USVInternal();
}

// The object starts idle but enabled, its first parameters bound directly to its members. The
// parameters that show the driver's variables and the measured values follow in
// RegisterInitParameters, called from InitAfterNewObject.
CL_USVInternal::CL_USVInternal() : CL_Usv(kTypLogAdr, kTypName) {
  m_lUsvState = tqIdle;
  m_bEnableUSV = 1;
  // True means that no new delay is pending: Write_ShutdownDelay clears it and
  // SetMemberShutdownDelayCallbackFunc sets it again.
  m_bShutDownDelayApplied = true;
  std::memset(&m_tUpsMonitoringLimits, 0, sizeof m_tUpsMonitoringLimits);
  std::memset(&m_tUpsMonitoringCurrentValues, 0, sizeof m_tUpsMonitoringCurrentValues);
  std::memset(&m_tEEPROMErrorRecord, 0, sizeof m_tEEPROMErrorRecord);
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  auto par = [](int32_t l) { return kTypLogAdr | l; };
  // Unlike the other parameters made here, the delay has a method of its own, Write_ShutdownDelay,
  // which can refuse a value.
  m_pDelayPar = new (std::nothrow)
      CL_Kel7Int32Par(0, kDelayMax, 2, par(kParDelay), "EF", "Delay", this, &m_lShutDownDelay, kNone,
                      Kel7Methode(&CL_USVInternal::Write_ShutdownDelay), nullptr, pSelf);
  Neu(m_pDelayPar);
  // Copied after the parameter is made, so that the pending delay starts from the same value as
  // the one in force. PrepareMonitoringMembers passes this copy to Write_ShutdownDelay even if
  // nobody has written a delay before.
  m_lShutDownDelayNew = m_lShutDownDelay;
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(kParShutdTimer), "AD", "ShutdTimer", this,
                                         &m_lShutdTimerUSV, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParImmediatelyShutdown), "ED", "ImmediatelyShutdown", this,
                                        &m_bImmediatelyShutdown, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParStopInternalShutdown), "ED", "StopInternalShutdown", this,
                                        &m_bStopInternalShutdown, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParTempError), "AD", "TempError", this, &m_bTempError, kNone,
                                        kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(kParEnable), "ED", "Enable", this, &m_bEnableUSV, kNone, kNone,
                                        nullptr, nullptr));
}

CL_USVInternal::~CL_USVInternal() = default;

// Binds the parameters to variables of the driver and to this object's copies of limits, measured
// values and error record. Whether a driver exists is decided here once: the parameters keep the
// addresses chosen now, so a driver made later would not show up in them.
void CL_USVInternal::RegisterInitParameters() {
  const Kel7ParMethode kNone = nullptr;
  auto par = [](int32_t l) { return kTypLogAdr | l; };
  auto int32 = [&](int32_t l, const char* pcName, int32_t* pl) {
    // Bound without a default: the variables are the driver's.
    Neu(new (std::nothrow)
            CL_Kel7Int32Par(INT32_MIN, INT32_MAX, par(l), "AD", pcName, this, pl, kNone, kNone, nullptr, nullptr));
  };
  auto real = [&](int32_t l, const char* pcName, double* pd) {
    Neu(new (std::nothrow)
            CL_Kel7DFloatPar(-1.7e308, 1.7e308, par(l), "AD", pcName, this, pd, kNone, kNone, nullptr, nullptr));
  };
  CL_PIC* p = g_pPIC;
  // Each entry falls back to a variable of this object, so the same set of parameters exists with
  // and without the driver.
  int32_t* const apl[8] = {
      p != nullptr ? p->GetCurrentOperationModeRef() : &m_alNoDriver[0],
      p != nullptr ? p->GetCurrentOperationFlagsRef() : &m_alNoDriver[1],
      p != nullptr ? p->GetPowerConfirmationTimerStatusRef() : &m_alNoDriver[2],
      p != nullptr ? p->GetPowerConfirmationTimerRef() : &m_alNoDriver[3],
      p != nullptr ? p->GetShutdownTimerStatusRef() : &m_alNoDriver[4],
      p != nullptr ? p->GetShutdownTimerRef() : &m_alNoDriver[5],
      p != nullptr ? p->GetBatteryShutdownTimerStatusRef() : &m_alNoDriver[6],
      p != nullptr ? p->GetBatteryShutdownTimerRef() : &m_alNoDriver[7],
  };
  static const char* const kTimerNames[8] = {"OperationMode",       "OperationFlag",   "PowerConfTimerState",
                                             "PowerConfTimer",      "PICShutdTimerState", "PICShutdTimer",
                                             "AccuShutdTimerState", "AccuShutdTimer"};
  // Name, address and variable go together by index alone: entry 2 is "PowerConfTimerState" at
  // kParOperationMode + 2, bound to the power confirmation timer's status. A new entry has to go
  // into both arrays at the same place.
  for (int i = 0; i < 8; ++i) int32(kParOperationMode + i, kTimerNames[i], apl[i]);
  S_UpsMonitoringCurrentValues& c = m_tUpsMonitoringCurrentValues;
  real(18, "MainPowerVoltage", &c.dCurrentMainPowerVoltage);
  real(19, "AccuVoltage", &c.dCurrentBatteryPowerVoltage);
  static const char* const kBitNames[5] = {"PowerOK", "AccuConnected", "AccuCharging", "AccuTimerActive",
                                           "PICShutdTimerActive"};
  // Five views of the one word m_wPICStatus, which follow whenever the word is read again: i = 0
  // is bit 4 as parameter 23, i = 4 is bit 8 as parameter 27.
  for (int i = 0; i < 5; ++i)
    Neu(new (std::nothrow) CL_Kel7Bit16Par(4 + i, par(23 + i), "AD", kBitNames[i], this, &m_wPICStatus, kNone, kNone,
                                           nullptr, nullptr));
  real(28, "ATX_P3_3V", &c.dCurrentATX_P3_3Voltage);
  real(29, "ATX_P5V", &c.dCurrentATX_P5Voltage);
  real(30, "ATX_P12V", &c.dCurrentATX_P12Voltage);
  real(31, "ATX_M12V", &c.dCurrentATX_M12Voltage);
  real(32, "QrvPc_CpuCoreVoltage", &c.dCurrentQrvPc_CpuCoreVoltage);
  real(33, "QrvPc_CpuIOVoltage", &c.dCurrentQrvPc_CpuIOVoltage);
  real(34, "QrvPc_P2_5V", &c.dCurrentQrvPc_P2_5Voltage);
  real(35, "QrvPc_P3_3V", &c.dCurrentQrvPc_P3_3Voltage);
  real(36, "QrvPc_P5V", &c.dCurrentQrvPc_P5Voltage);
  real(37, "QrvPc_P12V", &c.dCurrentQrvPc_P12Voltage);
  real(38, "QrvPc_M12V", &c.dCurrentQrvPc_M12Voltage);
  S_EEPROMErrorRecord& e = m_tEEPROMErrorRecord;
  auto text = [&](int32_t l, const char* pcName, char* pc) {
    Neu(new (std::nothrow) CL_Kel7StringPar(20, par(l), "AK", pcName, this, pc, kNone, kNone, nullptr, nullptr));
  };
  text(39, "GlobalErrorInfo", e.m_szGlobalErrorInfo);
  text(40, "VoltageErrorInfo", e.m_szVoltageErrorInfo);
  text(41, "TempErrorInfo", e.m_szTempErrorInfo);
  text(42, "EnvErrorInfo", e.m_szEnvErrorInfo);
  // The parameter works on a byte, so the bool's own storage is handed over as one.
  Neu(new (std::nothrow) CL_Kel7BoolPar(par(43), "AD", "ErrorLastCycle", this,
                                        reinterpret_cast<uint8_t*>(&e.m_bErrorLastCycle), kNone, kNone, nullptr,
                                        nullptr));
  int32(44, "ErrorPosition", &e.m_lErrorPosition);
  int32(45, "LM75Temp", &c.lCurrentLM75Temperature);
  int32(46, "AccuTemp", &c.lCurrentBatteryTemperature);
  int32(47, "CPUTemp", &c.lCurrentCPUTemperature);
  int32(48, "Mainboard_1Temp", &c.lCurrentQrvPc1_Temperature);
  int32(49, "Mainboard_2Temp", &c.lCurrentQrvPc2_Temperature);
  Neu(new (std::nothrow) CL_Kel7BoolPar(par(52), "AD", "WinbondValuesAvailable", this,
                                        reinterpret_cast<uint8_t*>(&c.bWinbondValuesAvailable), kNone, kNone, nullptr,
                                        nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, par(53), "AD", "PICShortStatus", this,
                                          p != nullptr ? p->GetShortStatusRef() : &m_uwNoDriverShortStatus, kNone,
                                          kNone, nullptr, nullptr));
  int32(55, "BatShutdTimerValue", &m_tUpsMonitoringLimits.lBatterieShutdownTimerSec);
  int32(56, "PowerOffTimerValue", &m_tUpsMonitoringLimits.lShutdownTimerSec);
}

int32_t CL_USVInternal::InitAfterNewObject() {
  // The status word is read before the parameters bound to it are made, so they do not start on an
  // old value.
  m_wPICStatus = ReadPICStatus();
  if (g_pPIC != nullptr) g_pPIC->SetShortStatus();
  RegisterInitParameters();
  m_ulUSVTaskDelayMS = 100;
  // The number of good passes in a row that tqFail needs before it is left. The division rounds
  // down: a test delay of 5000 ms gives 50 passes of 100 ms, 250 ms gives 2. Without a driver the
  // member keeps its value.
  if (g_pPIC != nullptr) m_lTimesToLeaveFail = g_pPIC->GetAkkuTestDelay_MS() / static_cast<int32_t>(m_ulUSVTaskDelayMS);
  m_bActiveValue = false;
  m_bFailValue = false;
  m_lCountNoFailure = 0;
  m_lMaxTimesToLeaveNotFailSave = 0;
  m_lShutdTimerUSV = 0;
  m_bEnableUSVCommunication = true;
  // State 1 means prepared but without data from the microcontroller. Until
  // PrepareMonitoringMembers sets 2, Write_ShutdownDelay only remembers a delay and does not pass
  // it on.
  m_lTaskState = 1;
  return 0;
}

// Without the FPGA object or its base address the result is 0, which a caller cannot tell from a
// status with no bit set.
uint16_t CL_USVInternal::ReadPICStatus() {
  if (g_pQuorvanePCFpga == nullptr) return 0;
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  if (ulBase == 0) return 0;
  return RegWindow(ulBase + CL_PIC::kBlockOffset).read16(CL_PIC::kCtrlState);
}

// --- Parameters and the driver's calls ----------------------------------------------

int32_t CL_USVInternal::ReadI_ActiveValue(void* pBuffer) {
  // The answer is a single byte, 1 or 0; a missing buffer is the only failure.
  if (pBuffer == nullptr) return -1;
  *static_cast<uint8_t*>(pBuffer) = m_bActiveValue ? 1 : 0;
  return 0;
}

int32_t CL_USVInternal::ReadI_FailValue(void* pBuffer) {
  if (pBuffer == nullptr) return -1;
  *static_cast<uint8_t*>(pBuffer) = m_bFailValue ? 1 : 0;
  return 0;
}

// Checks a new delay and parks it in m_lShutDownDelayNew. The countdown goes on using
// m_lShutDownDelay until SetMemberShutdownDelayCallbackFunc takes the parked value over. The
// result is 0 for a refused value too, so it does not tell whether the delay was accepted.
int32_t CL_USVInternal::Write_ShutdownDelay(void* pBuffer) {
  if (pBuffer == nullptr) return 0;
  int32_t l = 0;
  // Copied bytewise, so the buffer needs no particular alignment.
  std::memcpy(&l, pBuffer, sizeof l);
  // Not while the countdown or the shutdown runs; unsigned, so a negative
  // delay is refused as well.
  if (m_lUsvState == tqActive || m_lUsvState == tqShutdown) return 0;
  // As an unsigned number -1 is 4294967295 and so lies above the maximum; one comparison covers
  // both ends of the range.
  if (static_cast<uint32_t>(l) > static_cast<uint32_t>(kDelayMax)) return 0;
  m_lShutDownDelayNew = l;
  m_bShutDownDelayApplied = false;
  // A delay accepted before task state 2 is not lost: PrepareMonitoringMembers calls this method
  // again with the parked value once the driver has data.
  if (m_lTaskState >= 2 && g_pPIC != nullptr)
    g_pPIC->WriteInternalEEPOM_ShutdownTimerSecNextCycle(static_cast<unsigned short>(l));
  return 0;
}

// Puts the parked delay into force; it is reached through UsvShutdownDelayWritten, which is linked
// into the driver's seams. The flag makes a repeated call leave the delay alone, while the limits
// are fetched again on each call.
int32_t CL_USVInternal::SetMemberShutdownDelayCallbackFunc() {
  if (!m_bShutDownDelayApplied) {
    m_lShutDownDelay = m_lShutDownDelayNew;
    m_bShutDownDelayApplied = true;
  }
  UpdateUsvLimits();
  return 0;
}

int32_t CL_USVInternal::UpdateUsvLimits() {
  if (g_pPIC == nullptr) return -1;
  return g_pPIC->GetUpsMonitoringLimits(&m_tUpsMonitoringLimits);
}

// --- Predicates --------------------------------------------------------------------

bool CL_USVInternal::MainPowerVoltageOk() const {
  // The lower bound is the shutdown level; the other supply voltages below have a minimum level in
  // its place.
  return Between(m_tUpsMonitoringCurrentValues.dCurrentMainPowerVoltage,
                 m_tUpsMonitoringLimits.dMainPowerVoltShutdownLevel, m_tUpsMonitoringLimits.dMainPowerVoltMaxLevel);
}
// Builds one predicate from the name parts of the fields: ATX_P5Voltage and ATX_P5Volt make it
// compare dCurrentATX_P5Voltage with dATX_P5VoltMinLevel and dATX_P5VoltMaxLevel. The field names
// of both structures therefore have to keep this pattern.
#define USV_VOLTAGE_OK(fn, cur, lim)                                                                       \
  bool CL_USVInternal::fn() const {                                                                        \
    return Between(m_tUpsMonitoringCurrentValues.dCurrent##cur, m_tUpsMonitoringLimits.d##lim##MinLevel,    \
                   m_tUpsMonitoringLimits.d##lim##MaxLevel);                                               \
  }
USV_VOLTAGE_OK(ATX_P3_3VoltageOk, ATX_P3_3Voltage, ATX_P3_3Volt)
USV_VOLTAGE_OK(ATX_P5VoltageOk, ATX_P5Voltage, ATX_P5Volt)
USV_VOLTAGE_OK(ATX_P12VoltageOk, ATX_P12Voltage, ATX_P12Volt)
USV_VOLTAGE_OK(ATX_M12VoltageOk, ATX_M12Voltage, ATX_M12Volt)
USV_VOLTAGE_OK(QrvPc_CpuCoreVoltageOk, QrvPc_CpuCoreVoltage, QrvPc_CpuCoreVolt)
USV_VOLTAGE_OK(QrvPc_CpuIOVoltageOk, QrvPc_CpuIOVoltage, QrvPc_CpuIOVolt)
USV_VOLTAGE_OK(QrvPc_P2_5VoltageOk, QrvPc_P2_5Voltage, QrvPc_P2_5Volt)
USV_VOLTAGE_OK(QrvPc_P3_3VoltageOk, QrvPc_P3_3Voltage, QrvPc_P3_3Volt)
USV_VOLTAGE_OK(QrvPc_P5VoltageOk, QrvPc_P5Voltage, QrvPc_P5Volt)
USV_VOLTAGE_OK(QrvPc_P12VoltageOk, QrvPc_P12Voltage, QrvPc_P12Volt)
USV_VOLTAGE_OK(QrvPc_M12VoltageOk, QrvPc_M12Voltage, QrvPc_M12Volt)
#undef USV_VOLTAGE_OK

bool CL_USVInternal::BatteryTemperatureOk() const {
  // The level itself already counts as too hot: with a level of 60, a reading of 59 passes and 60
  // does not. The other temperature predicates compare in the same way.
  return m_tUpsMonitoringLimits.dBatteryTempShutdownLevel > m_tUpsMonitoringCurrentValues.lCurrentBatteryTemperature;
}
bool CL_USVInternal::LM75TemperatureOk() const {
  return m_tUpsMonitoringLimits.dLM75TempShutdownLevel > m_tUpsMonitoringCurrentValues.lCurrentLM75Temperature;
}
bool CL_USVInternal::CPUTemperatureOk() const {
  return m_tUpsMonitoringLimits.dCPUTempShutdownLevel > m_tUpsMonitoringCurrentValues.lCurrentCPUTemperature;
}
bool CL_USVInternal::QRVPSensor1TemperatureOk() const {
  return m_tUpsMonitoringLimits.dQrvPc1_TempShutdownLevel > m_tUpsMonitoringCurrentValues.lCurrentQrvPc1_Temperature;
}
bool CL_USVInternal::QRVPSensor2TemperatureOk() const {
  return m_tUpsMonitoringLimits.dQrvPc2_TempShutdownLevel > m_tUpsMonitoringCurrentValues.lCurrentQrvPc2_Temperature;
}
// True only if all five sensors are below their levels. The state machine does not ask this
// method; it goes by TestShutdownLevels.
bool CL_USVInternal::TemperatureOk() const {
  return BatteryTemperatureOk() && LM75TemperatureOk() && CPUTemperatureOk() && QRVPSensor1TemperatureOk() &&
         QRVPSensor2TemperatureOk();
}

// Takes the microcontroller's running power-off timer as the sign that a shutdown level was
// reached, instead of comparing the measured values here. Only the low byte of the driver's answer
// counts, and without a driver the result is false.
bool CL_USVInternal::TestShutdownLevels() const {
  return g_pPIC != nullptr && (g_pPIC->PowerOffTimerAcive() & 0xFF) != 0;
}

// Filters single bad readings, so a call can change the counters. After a good reading, bad ones
// in records 10, 10 and 11 still give true while the count goes to 1, stays at 1 and goes to 2;
// the next bad call gives false. Without a driver the battery counts as good.
bool CL_USVInternal::BatteryVoltageOk() {
  if (g_pPIC == nullptr) return true;
  if (!g_pPIC->AccuConnected()) {
    // A disconnected battery is not filtered. The count goes straight to its end value, so after
    // reconnecting a bad voltage is refused at once until a good one has been read.
    m_lBatErrorCount = 2;
    m_lBatLastSample = 0;
    m_bBatInitialised = true;
    return false;
  }
  const double d = m_tUpsMonitoringCurrentValues.dCurrentBatteryPowerVoltage;
  if (d > m_tUpsMonitoringLimits.dBatteryVoltShutdownLevel && d < m_tUpsMonitoringLimits.dBatteryVoltMaxLevel) {
    // One good reading is enough to clear the filter; the slower return from a failure is the work
    // of tqFail in UsvStateMachine.
    m_lBatErrorCount = 0;
    m_lBatLastSample = 0;
    m_bBatInitialised = true;
    return true;
  }
  if (m_bBatInitialised && m_lBatErrorCount < 2) {
    // A bad reading counts once per new record of the microcontroller.
    if (g_pPIC->m_lCountMicEnvCycle > m_lBatLastSample) {
      m_lBatLastSample = g_pPIC->m_lCountMicEnvCycle;
      ++m_lBatErrorCount;
    }
    return true;
  }
  // Reached when the count is used up, or when the very first reading is bad: then there is no
  // good reading to fall back on and the failure shows at once.
  m_lBatErrorCount = 2;
  m_lBatLastSample = 0;
  m_bBatInitialised = true;
  return false;
}

// --- The task's work ---------------------------------------------------------------------

int32_t CL_USVInternal::PrepareMonitoringMembers() {
  // Both early returns leave the object as it was, with the task state still below 2, and their
  // results tell a missing driver from one that has no data yet.
  if (g_pPIC == nullptr) return kResultNoDriver;
  if (g_pPIC->GetPICState() < tqPICDataAvailable) return kResultNoData;
  // Has to come before the call of Write_ShutdownDelay below, which passes the delay to the driver
  // only from task state 2 on.
  m_lTaskState = 2;
  m_wPICStatus = ReadPICStatus();
  g_pPIC->SetShortStatus();
  // Values and limits have to be in place before BatteryVoltageOk is asked. With both still zero
  // from the constructor no voltage lies strictly between the limits, and the first state would be
  // tqFail.
  g_pPIC->GetCurrentUpsMonitoringValues(&m_tUpsMonitoringCurrentValues);
  g_pPIC->GetUpsMonitoringLimits(&m_tUpsMonitoringLimits);
  g_pPIC->GetEEPROMErrorRecord(&m_tEEPROMErrorRecord);
  int32_t lDelay = m_lShutDownDelayNew;
  Write_ShutdownDelay(&lDelay);
  // Chooses the first state from real data: good battery and mains give watching, good battery
  // without mains starts the countdown, a bad battery gives fail. While disabled the state stays
  // as it is.
  if (m_bEnableUSV) {
    if (BatteryVoltageOk()) {
      if (g_pPIC->PowerOK()) {
        SetState(tqWatching);
      } else {
        SetState(tqActive);
        m_ulShutDownTimer = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
      }
    } else {
      SetState(tqFail);
      m_bFailValue = true;
    }
  }
  return 0;
}

int32_t CL_USVInternal::UsvWatch() {
  if (g_pPIC == nullptr) return kResultNoDriver;
  // With the communication switched off by SetUsvFunctionality the whole pass is left out: state,
  // status word and measured values stay frozen, and the result is still 0.
  if (!m_bEnableUSVCommunication) return 0;
  m_wPICStatus = ReadPICStatus();
  if (CL_GlobalDebug::m_bGlobalDebug) {
    // The two flags limit each timer to one trace line for its start instead of one per pass; they
    // are set only while tracing is on.
    if ((m_wPICStatus & CL_PIC::kCtrlPowerOffTimer) && !m_bPowerOffTimerTraced) {
      m_bPowerOffTimerTraced = true;
      USV_DEBUG("PowerOffTimer started: %d\n", g_pPIC->GetShutdownTimer());
    }
    if ((m_wPICStatus & CL_PIC::kCtrlBatShutdownTimer) && !m_bBatteryTimerTraced) {
      m_bBatteryTimerTraced = true;
      USV_DEBUG("BatteryShutdownTimer started: %d\n", g_pPIC->GetBatteryShutdownTimer());
    }
  }
  // The driver's values are fetched before the state machine runs, so its decisions in this pass
  // rest on the same readings that the parameters show.
  g_pPIC->SetShortStatus();
  g_pPIC->GetCurrentUpsMonitoringValues(&m_tUpsMonitoringCurrentValues);
  g_pPIC->CheckTempValues();
  // Disabling sends any state back to idle. Once enabled again, the idle branch of the state
  // machine picks the fitting state in the next pass.
  if (!m_bEnableUSV) {
    SetState(tqIdle);
    return 0;
  }
  // Follows up to three transitions in one pass and stops as soon as a step leaves the state
  // unchanged. With a good battery, no mains and ImmediatelyShutdown set, idle goes to active,
  // active to shutdown, and the third step already runs ShutdownState.
  for (int i = 0; i < 3; ++i) {
    const int32_t lBefore = m_lUsvState;
    UsvStateMachine();
    if (m_lUsvState == lBefore) break;
  }
  return 0;
}

// Stores the state and reports a real change by trace and diagnosis message. Setting the same
// state again is silent, so callers may repeat it on each pass; without a driver the new state is
// stored without a report.
int32_t CL_USVInternal::SetState(E_USV_STATE eState) {
  const int32_t lOld = m_lUsvState;
  if (eState == lOld || g_pPIC == nullptr) {
    m_lUsvState = eState;
    return 0;
  }
  struct Code {
    int lCode;
    E_GlobalMsgType eType;
  };
  // Indexed by the state's number, in the same order as the names in StateName. The two fail
  // states and temperature control are reported as kError, the rest as kInfo: a change to fail
  // gives code 196 with the text "State=2".
  static const Code kCodes[8] = {{29, kInfo}, {31, kInfo},  {196, kError}, {30, kInfo},
                                 {35, kInfo}, {182, kError}, {197, kError}, {58, kInfo}};
  // Keeps a number outside the table from being used as an index; such a state is still stored
  // below, but not reported.
  if (eState >= tqIdle && eState <= tqWaitingForControlTaskEnd) {
    USV_DEBUG("Wechsel von State: %s->%s\n", StateName(lOld), StateName(eState));
    if (g_pDiag != nullptr) {
      char ac[16];
      snprintf(ac, sizeof ac, "State=%d", static_cast<int>(eState));
      g_pDiag->InsertMsg(kCodes[eState].lCode, GibLogAdr(), kCodes[eState].eType, ac);
    }
    // A further message if the control task is still active when a shutdown begins on battery or
    // temperature control takes over from the countdown. Coming from watching, neither applies.
    const bool bFromBattery = lOld == tqActive || lOld == tqTempControlActive;
    if (((eState == tqShutdown && bFromBattery) || (eState == tqTempControlActive && lOld == tqActive)) &&
        IsUSVControlTaskActive() && g_pDiag != nullptr)
      g_pDiag->InsertMsg(kCodeControlTaskActive, GibLogAdr(), kInfo);
  }
  m_lUsvState = eState;
  return 0;
}

// One pass on battery: updates the remaining time, then decides between shutdown, return of the
// mains and temperature control. UsvStateMachine sets the start time when it enters this state, so
// the elapsed time counts from the loss of the mains.
void CL_USVInternal::ActiveState(uint32_t ulNow) {
  ActiveEventTaskActive();
  m_bActiveValue = true;
  const uint32_t ulElapsed = Elapsed(ulNow);
  // Remaining whole seconds, worked out with sign and held at 0: a delay of 30 after 12500 ms
  // leaves 30 - 12 = 18.
  const int64_t llLeft = static_cast<int64_t>(m_lShutDownDelay) - ulElapsed / 1000;
  m_lShutdTimerUSV = llLeft > 0 ? static_cast<int32_t>(llLeft) : 0;
  // Multiplied in 64 bits, as a delay of 4294968 s or more would overflow 32 bits in milliseconds.
  const uint64_t ullDelayMs = 1000ull * static_cast<uint32_t>(m_lShutDownDelay);
  // Expired only beyond the delay: with 2 s, 2000 ms is still within it and 2001 ms is not.
  const bool bExpired = ulElapsed > ullDelayMs;
  if (bExpired && !m_bFailValue) {
    // From 30 s on the microcontroller's own shutdown timer decides.
    if (m_lShutDownDelay < kDelayPicDecides || (g_pPIC->GetShutdownTimerStatus() & 1) != 0) SetState(tqShutdown);
  } else if (BatteryVoltageOk()) {
    if (g_pPIC->PowerOK()) {
      SetState(tqWatching);
      // A later mains loss raises the event again.
      m_tActiveCheck.bEventSent = false;
      m_lShutdTimerUSV = 0;
      m_bActiveValue = false;
    } else if (TestShutdownLevels()) {
      const uint32_t ulLeft = static_cast<uint32_t>(ullDelayMs) - ulElapsed;
      // Decides which clock limits the temperature control. If more than
      // USV_MAX_TIME_IN_STATE_OVERTEMP is left, the time starts anew and that limit applies.
      // Otherwise the old start time stays, and the flag makes TempControlState finish the running
      // delay, so overheating never lengthens the countdown. With a delay 10 s above the limit, 4
      // s elapsed restarts the time and 15 s does not.
      if (ulLeft > USV_MAX_TIME_IN_STATE_OVERTEMP * 1000u) {
        SetState(tqTempControlActive);
        m_ulShutDownTimer = ulNow;
      } else {
        m_bTempErrorInStateActive = true;
        SetState(tqTempControlActive);
      }
    }
  } else {
    // A battery that fails while it carries the load leaves no time for the delay: shutdown
    // follows at once.
    SetState(tqShutdown);
    m_bFailValue = true;
  }
  // Stands last so that it overrides whatever state was chosen above, even the return to watching.
  if (m_bImmediatelyShutdown) SetState(tqShutdown);
}

// One pass at too high a temperature: raises the error and counts down to the shutdown. Shutdown
// is the only state set from here; returning mains or a lower temperature does not end the
// countdown.
void CL_USVInternal::TempControlState(uint32_t ulNow) {
  m_bTempError = 1;
  TempEventTaskActive();
  const uint32_t ulElapsed = Elapsed(ulNow);
  // The fixed limit applies if the delay is at least as long and no battery countdown was taken
  // over; in the other cases the configured delay does, measured from the start time already set.
  if (!m_bTempErrorInStateActive && m_lShutDownDelay >= USV_MAX_TIME_IN_STATE_OVERTEMP) {
    m_lShutdTimerUSV = USV_MAX_TIME_IN_STATE_OVERTEMP - static_cast<int32_t>(ulElapsed / 1000);
    if (ulElapsed > USV_MAX_TIME_IN_STATE_OVERTEMP * 1000u) SetState(tqShutdown);
  } else {
    m_lShutdTimerUSV = m_lShutDownDelay - static_cast<int32_t>(ulElapsed / 1000);
    if (ulElapsed > 1000ull * static_cast<uint32_t>(m_lShutDownDelay)) SetState(tqShutdown);
  }
}

// Runs the shutdown sequence once, after the event task has finished. While Shutd_EventTaskActive
// still reports true, the first pass changes to the waiting state and later ones, called with
// bStay set, ask again. On another hardware type nothing happens.
void CL_USVInternal::ShutdownState(bool bStay) {
  if (!TestHwType(GLOBAL_HW_TYPE_0) || m_bShutdownSequenceComplete) return;
  if (Shutd_EventTaskActive()) {
    if (!bStay) SetState(tqWaitingForControlTaskEnd);
    return;
  }
  ShutdownController();
  // The state does not change after the sequence, so without this flag each further pass would
  // unmount and power off again.
  m_bShutdownSequenceComplete = true;
}

// Makes one step from the present state, with a single time stamp for the whole step. UsvWatch
// refreshes the measured values beforehand and repeats the step while the state keeps changing.
int32_t CL_USVInternal::UsvStateMachine() {
  if (g_pPIC == nullptr) return 0;
  const uint32_t ulNow = static_cast<uint32_t>(QuorvaneGetTimer1Iec());
  switch (m_lUsvState) {
    case tqIdle:
      if (BatteryVoltageOk()) {
        if (g_pPIC->PowerOK()) {
          SetState(tqWatching);
        } else {
          SetState(tqActive);
          m_ulShutDownTimer = ulNow;
        }
      } else {
        SetState(tqFail);
        m_bFailValue = true;
      }
      break;
    case tqWatching:
      // The mains are asked before the battery: if both are bad, the state becomes active first,
      // and ActiveState then changes to shutdown because of the battery.
      if (g_pPIC->PowerOK()) {
        if (BatteryVoltageOk()) {
          if (TestShutdownLevels()) {
            SetState(tqTempControlActive);
            // Starts the time of the temperature control, which TempControlState measures from
            // here.
            m_ulShutDownTimer = ulNow;
          }
        } else {
          SetState(tqFail);
          m_bFailValue = true;
        }
      } else {
        SetState(tqActive);
        m_ulShutDownTimer = ulNow;
      }
      break;
    case tqFail:
      // A reached shutdown level goes before recovery, so the temperature control can begin with a
      // failed battery too.
      if (TestShutdownLevels()) {
        SetState(tqTempControlActive);
        m_ulShutDownTimer = ulNow;
      } else if (BatteryVoltageOk()) {
        // Only good passes in a row count. With 50 needed, one bad pass after 49 good ones starts
        // the count from 0. The mains are not asked here; if they are off, the watching state
        // changes to active in the next step.
        if (++m_lCountNoFailure >= m_lTimesToLeaveFail) {
          SetState(tqWatching);
          m_bFailValue = false;
          m_lCountNoFailure = 0;
        }
        // Keeps the longest run of good passes that was not enough, for Show. The run that ends
        // the failure is not recorded, as the count is back at 0 by then: with 50 needed, the
        // highest value is 49.
        if (m_lCountNoFailure > m_lMaxTimesToLeaveNotFailSave) m_lMaxTimesToLeaveNotFailSave = m_lCountNoFailure;
      } else {
        m_lCountNoFailure = 0;
      }
      break;
    case tqActive:
      ActiveState(ulNow);
      break;
    case tqShutdown:
      ShutdownState(false);
      break;
    case tqTempControlActive:
      TempControlState(ulNow);
      break;
    case tqWaitingForControlTaskEnd:
      ShutdownState(true);
      break;
    // This state has no transition of its own and stays until SetState is called from elsewhere,
    // for example through UsvSetStateAndFail.
    case tqPICFail:
    default:
      break;
  }
  return 0;
}

// The order matters: the program is ended and the message inserted while the card is still
// mounted, and the card is unmounted before the power goes. With StopInternalShutdown set the last
// step is left out. A missing object skips its own steps only.
int32_t CL_USVInternal::ShutdownController() {
  if (g_pQuorvane != nullptr) g_pQuorvane->ResetIECPrgEnd();
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kCodeShutdownSequence, GibLogAdr(), kInfo);
  if (g_pQuorvane != nullptr) g_pQuorvane->DiskUnmount();
  if (!m_bStopInternalShutdown && g_pQuorvane != nullptr) g_pQuorvane->ShutDown();
  return 0;
}

// --- Show and the shell ------------------------------------------------------------------

void CL_USVInternal::Show() {
  printf("==================================\n");
  printf("CL_USVInternal-Members\n");
  printf("m_bActiveValue = %s\n", Bool(m_bActiveValue));
  printf("m_bFailValue = %s\n", Bool(m_bFailValue));
  printf("m_wPICStatus = 0x%X\n", m_wPICStatus);
  printf("m_bEnableUSV = %s\n", Bool(m_bEnableUSV != 0));
  printf("m_lShutdTimerUSV = %d\n", m_lShutdTimerUSV);
  printf("m_bImmediatelyShutdown = %s\n", Bool(m_bImmediatelyShutdown != 0));
  printf("m_bEnableUSVCommunication = %s\n", Bool(m_bEnableUSVCommunication));
  printf("m_lMaxTimesToLeaveNotFailSave = %d\n", m_lMaxTimesToLeaveNotFailSave);
  printf("m_lCountNoFailure = %d\n", m_lCountNoFailure);
  if (CL_PIC* p = g_pPIC; p != nullptr) {
    printf("OperationMode = %d\n", *p->GetCurrentOperationModeRef());
    printf("OperationFlags = %d\n", *p->GetCurrentOperationFlagsRef());
    printf("PowerConfirmationTimerState = %d\n", *p->GetPowerConfirmationTimerStatusRef());
    printf("PowerConfirmationTimer = %d\n", *p->GetPowerConfirmationTimerRef());
    printf("PICShutdownTimerState = %d\n", p->GetShutdownTimerStatus());
    printf("PICShutdownTimer = %d\n", p->GetShutdownTimer());
    printf("BatteryShutdownTimerState = %d\n", p->GetBatteryShutdownTimerStatus());
    printf("BatteryShutdownTimer = %d\n", p->GetBatteryShutdownTimer());
  }
  const S_EEPROMErrorRecord& e = m_tEEPROMErrorRecord;
  printf("m_tEEPROMErrorRecord.m_lErrorPosition = %d\n", e.m_lErrorPosition);
  printf("m_tEEPROMErrorRecord.m_bErrorLastCycle = %s\n", Bool(e.m_bErrorLastCycle));
  printf("m_tEEPROMErrorRecord.m_bErrorAlreadyRead = %s\n", Bool(e.m_bErrorAlreadyRead));
  // The precision of 20 also ends the output of a text that fills its field without a closing
  // zero.
  printf("m_tEEPROMErrorRecord.m_szGlobalErrorInfo = %.20s\n", e.m_szGlobalErrorInfo);
  printf("m_tEEPROMErrorRecord.m_szEnvErrorInfo = %.20s\n", e.m_szEnvErrorInfo);
  printf("m_tEEPROMErrorRecord.m_szVoltageErrorInfo = %.20s\n", e.m_szVoltageErrorInfo);
  printf("m_tEEPROMErrorRecord.m_szTempErrorInfo = %.20s\n", e.m_szTempErrorInfo);
  const S_UpsMonitoringLimits& l = m_tUpsMonitoringLimits;
  printf("dBatteryTempShutdownLevel = %g\n", l.dBatteryTempShutdownLevel);
  printf("dLM75TempShutdownLevel = %g\n", l.dLM75TempShutdownLevel);
  printf("dCPUTempShutdownLevel = %g\n", l.dCPUTempShutdownLevel);
  printf("dQrvPc1_TempShutdownLevel = %g\n", l.dQrvPc1_TempShutdownLevel);
  printf("dQrvPc2_TempShutdownLevel = %g\n", l.dQrvPc2_TempShutdownLevel);
  const S_UpsMonitoringCurrentValues& c = m_tUpsMonitoringCurrentValues;
  printf("lCurrentBatteryTemperature = %d\n", c.lCurrentBatteryTemperature);
  printf("lCurrentLM75Temperature = %d\n", c.lCurrentLM75Temperature);
  printf("lCurrentCPUTemperature = %d\n", c.lCurrentCPUTemperature);
  printf("lCurrentQrvPc1_Temperature = %d\n", c.lCurrentQrvPc1_Temperature);
  printf("lCurrentQrvPc2_Temperature = %d\n", c.lCurrentQrvPc2_Temperature);
  // The predicates judge the values copied in the last pass, the same ones printed above, and do
  // not ask the driver again.
  printf("BatteryTemperatureOk = %s\n", Bool(BatteryTemperatureOk()));
  printf("LM75TemperatureOk = %s\n", Bool(LM75TemperatureOk()));
  printf("CPUTemperatureOk = %s\n", Bool(CPUTemperatureOk()));
  printf("QRVPSensor1TemperatureOk = %s\n", Bool(QRVPSensor1TemperatureOk()));
  printf("QRVPSensor2TemperatureOk = %s\n", Bool(QRVPSensor2TemperatureOk()));
  printf("m_bTempError = %s\n", Bool(m_bTempError != 0));
  printf("m_bShutdownSequenceComplete = %s\n", Bool(m_bShutdownSequenceComplete));
  // The sequence stopped before the power-off: the controller runs on
  // without its card.
  if (m_bShutdownSequenceComplete && m_bStopInternalShutdown) printf("card unmounted\n");
  // Indexed by the bit's position in the status word; the unused bit 1 keeps its place so that the
  // later labels stay on their bits.
  static const char* const kLabels[9] = {"CyclicTrafficStopped",
                                         "not used",
                                         "UART TX empty",
                                         "UART RX DNR (Data Not Ready)",
                                         "Power Good",
                                         "Battery Connected",
                                         "Battery Charging",
                                         "Battery timer operating",
                                         "Battery Shutdown timer operating"};
  for (int i = 0; i < 9; ++i) {
    if (i == 1) continue;
    // The printed number is not the bit number: bits 0 to 4 appear as 1 to 5 and bits 5 to 8 as 7
    // to 10. "Power Good", bit 4, is printed as 5 and "Battery Connected", bit 5, as 7.
    const int n = i < 5 ? i + 1 : i + 2;
    printf("PICState[ %d = %s ] = %d\n", n, kLabels[i], (m_wPICStatus >> i) & 1);
  }
  printf("USV_MAX_TIME_IN_STATE_OVERTEMP = %d\n", USV_MAX_TIME_IN_STATE_OVERTEMP);
  printf("USV_WINDOWS_TIME_TO_SHUTDOWN = %d\n", USV_WINDOWS_TIME_TO_SHUTDOWN);
  printf("\n");
  CL_Usv::Show();
}

// Any value but 0 switches the passes of UsvWatch on, 0 freezes them. The result is 0 in each
// case, also when the configured object is of another kind and nothing is changed.
int SetUsvFunctionality(int bOn) {
  if (!UsvObjectConfigured()) {
    printf("g_pUsv ungueltig\n");
    return 0;
  }
  if (auto* p = dynamic_cast<CL_USVInternal*>(g_pUsv); p != nullptr) p->m_bEnableUSVCommunication = bOn != 0;
  return 0;
}

// --- The seams this object fills -------------------------------------------------------

namespace {

// Needs only the base class, so it serves any kind of UPS object, unlike the functions below that
// go through Internal.
void UsvCreateTask() {
  if (g_pUsv != nullptr) g_pUsv->CreateTask();
}

// The cast gives null for a null pointer as well as for another kind of object, so callers need
// one check for both.
CL_USVInternal* Internal() { return dynamic_cast<CL_USVInternal*>(g_pUsv); }

// The change goes through SetState and is therefore reported like any other. The fail flag is set
// to the given value and can be cleared this way too.
void UsvSetStateAndFail(E_USV_STATE eState, bool bFail) {
  if (CL_USVInternal* p = Internal(); p != nullptr) {
    p->SetState(eState);
    p->m_bFailValue = bFail;
  }
}

void UsvShutdownDelayWritten() {
  if (CL_USVInternal* p = Internal(); p != nullptr) p->SetMemberShutdownDelayCallbackFunc();
}

}  // namespace

// These links hand the NVRAM controller and the microcontroller's driver their way to this object
// as function pointers. The functions behind them check for the object themselves, so they may be
// called while there is none.
GLOBAL_SEAM_LINK(CL_NvramController, m_pfnUsvObjectConfigured, &UsvObjectConfigured);
GLOBAL_SEAM_LINK(CL_NvramController, m_pfnUsvCreateTask, &UsvCreateTask);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnUsvObjectConfigured, &UsvObjectConfigured);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnUsvSetStateAndFail, &UsvSetStateAndFail);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnUsvShutdownDelayWritten, &UsvShutdownDelayWritten);
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnUsvShow, [] {
  if (CL_USVInternal* p = Internal(); p != nullptr) p->Show();
});
// Gives -1 without an internal UPS, the same answer UpdateUsvLimits gives without a driver. The
// cast makes both results of the condition an int, the type the lambda then returns.
GLOBAL_SEAM_LINK(CL_PICNeighbours, m_pfnUsvUpdateLimits, [] {
  CL_USVInternal* p = Internal();
  return p != nullptr ? static_cast<int>(p->UpdateUsvLimits()) : -1;
});
