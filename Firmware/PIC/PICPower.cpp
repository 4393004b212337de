// Power, fan and temperature supervision: the commands that act on power
// and fans, the low-temperature warning, and the records the UPS object
// copies from the driver.
#include <cstring>

#include "Diag.h"
#include "PIC.h"

int CL_PIC::s_lCheckTempResult = 0;

namespace {

constexpr int kMsgLowTemperature = 53;
constexpr int kDisplayTempWarning = 9;  // the display's eTempWarning
constexpr int kLowDegrees = 5;

}  // namespace

int CL_PIC::OneByteCommand(const char* pcName, uint8_t ucCode, uint8_t ucByte, int lWaitMs) {
  return CommandFrame(E_Frame::B, pcName, ucCode, &ucByte, 1, nullptr, 0, lWaitMs, false);
}

int CL_PIC::PowerOffWithDisplayMessage(int lMessage) {
  if (lMessage < 0 || lMessage > 0xFF) return -1;
  return OneByteCommand("PowerOffWithDisplayMessage", 0x20, static_cast<uint8_t>(lMessage), 20);
}

int CL_PIC::PowerOffWithDisplayMessageAndWaitForResetButton(int lMessage) {
  if (lMessage < 0 || lMessage > 0xFF) return -1;
  return OneByteCommand("PowerOffWithDisplayMessageAndWaitForResetButton", 0x21, static_cast<uint8_t>(lMessage), 20);
}

int CL_PIC::HardwareMonitorSupport(bool bOn) {
  return OneByteCommand("HardwareMonitorSupport", 0x23, bOn ? 0x55 : 0x22, 0);
}

namespace {

bool ValidFanMode(int lMode) {
  return lMode == 0x11 || lMode == 0x22 || lMode == 0x33 || lMode == 0x44 || lMode == 0x55;
}

}  // namespace

int CL_PIC::ChassisFan1TemperatureDependencyMode(int lMode) {
  if (!ValidFanMode(lMode)) {
    // Direct mode is opened and closed; no byte goes out.
    const int lTag = ++m_lSemCount;
    BeginDirectModeCommand(lTag);
    EndDirectModeCommand(lTag);
    return -1;
  }
  return OneByteCommand("ChassisFan1TemperatureDependencyMode", 0x24, static_cast<uint8_t>(lMode), 0);
}

int CL_PIC::ChassisFan2TemperatureDependencyMode(int lMode) {
  if (!ValidFanMode(lMode)) {
    const int lTag = ++m_lSemCount;
    BeginDirectModeCommand(lTag);
    EndDirectModeCommand(lTag);
    return -1;
  }
  return OneByteCommand("ChassisFan2TemperatureDependencyMode", 0x25, static_cast<uint8_t>(lMode), 0);
}

int CL_PIC::DisplayMessage(int lMessage) {
  // The boot loader's own messages 1 to 10; it sends no cyclic traffic.
  if (lMessage < 1 || lMessage > 10) return -1;
  const uint8_t uc = static_cast<uint8_t>(lMessage);
  return CommandFrame(E_Frame::S, "DisplayMessage", 0x66, &uc, 1, nullptr, 0, 0, false);
}

int CL_PIC::ShutdownController() {
  return g_pPIC != nullptr ? g_pPIC->PowerOffWithDisplayMessageAndWaitForResetButton(0) : -1;
}

int CL_PIC::DisplayMessageToShutdownWindows() {
  return g_pPIC_PointerBootloaderAndFwImageMode != nullptr ? g_pPIC_PointerBootloaderAndFwImageMode->DisplayMessage(1)
                                                           : -1;
}

int CL_PIC::CheckTempValues() {
  const unsigned uVersion = m_uwFIVersion & 0x7FFF;
  if (uVersion < ((m_uwFIVersion & 0x8000) ? 0x544u : 0x512u)) return -1;
  if (!m_bWinbondValuesInitialized) return -2;
  const bool bTaken = semTake(m_pSemUpsDynamicData, MsToTicks(kSemTimeoutMs)) == OK;
  m_cTempWarning = 0;
  struct Sensor {
    int32_t lDegrees;
    char cEnable;
    int lState;
    const char* pcText;
    bool bChecked;
  };
  const S_HardwareMonitorData& h = m_sHardwareMonitorData;
  const Sensor aSensors[] = {
      {h.lCurrentBatteryTemperature.lCurrent, 0x01, 0, "TempA<5\xB0" "C", AccuConnected() != 0},
      {h.lCurrentLM75Temperature.lCurrent, 0x02, 1, "TempL<5\xB0" "C", true},
      {h.lCurrentQrvPcCPUTemperature.lCurrent, 0x04, 2, "TempC<5\xB0" "C", true},
      {h.lCurrentQrvPcSensor2Temperature, 0x10, 4, "Temp2<5\xB0" "C", true},
      {h.lCurrentQrvPcSensor1Temperature, 0x08, 3, "Temp1<5\xB0" "C", true},
  };
  const char cEnabled = m_sUpsStaticData.cTempConfigMinLevel;
  bool bWarning = false;
  for (const Sensor& s : aSensors) {
    if (!s.bChecked || !(cEnabled & s.cEnable)) continue;
    char& cState = m_cTempWarningState[s.lState];
    if (cState == 0) {
      if (s.lDegrees < kLowDegrees) {
        cState = 1;
        if (!bWarning && g_pDiag != nullptr) g_pDiag->InsertMsg(kMsgLowTemperature, kLogAdr, GLOBAL_MSG_TYPE_DEFAULT, s.pcText);
        bWarning = true;
      }
    } else if (s.lDegrees >= kLowDegrees) {
      cState = 0;
    } else {
      bWarning = true;
    }
  }
  m_cTempWarning = bWarning ? 1 : 0;
  if (!bWarning) {
    s_lCheckTempResult = 0;
  } else if (s_lCheckTempResult != -3) {
    s_lCheckTempResult = -3;
    if (CL_PICNeighbours::m_pfnLcdSetPredefinedDisplayMessages != nullptr)
      CL_PICNeighbours::m_pfnLcdSetPredefinedDisplayMessages(kDisplayTempWarning, 0, "");
  }
  // Only a lock taken is given.
  if (bTaken) semGive(m_pSemUpsDynamicData);
  return s_lCheckTempResult;
}

int CL_PIC::GetUpsMonitoringLimits(S_UpsMonitoringLimits* p) {
  if (p == nullptr) return -1;
  const bool bTaken = semTake(m_pSemUpsStaticData, MsToTicks(kSemTimeoutMs)) == OK;
  const S_UpsStaticData& s = m_sUpsStaticData;
  p->dMainPowerVoltMinLevel = s.uwMainPowerVoltMinLevel;
  p->dMainPowerVoltMaxLevel = s.uwMainPowerVoltMaxLevel;
  p->dMainPowerVoltShutdownLevel = s.uwMainPowerVoltShutdownLevel;
  p->dBatteryVoltMinLevel = s.uwBatteryVoltMinLevel;
  p->dBatteryVoltMaxLevel = s.uwBatteryVoltMaxLevel;
  p->dBatteryVoltShutdownLevel = s.uwBatteryVoltShutdownLevel;
  p->dATX_P3_3VoltMinLevel = s.uwATX_P3_3VoltMinLevel;
  p->dATX_P3_3VoltMaxLevel = s.uwATX_P3_3VoltMaxLevel;
  p->dATX_P5VoltMinLevel = s.uwATX_P5VoltMinLevel;
  p->dATX_P5VoltMaxLevel = s.uwATX_P5VoltMaxLevel;
  p->dATX_P12VoltMinLevel = s.uwATX_P12VoltMinLevel;
  p->dATX_P12VoltMaxLevel = s.uwATX_P12VoltMaxLevel;
  p->dATX_M12VoltMinLevel = s.uwATX_M12VoltMinLevel;
  p->dATX_M12VoltMaxLevel = s.uwATX_M12VoltMaxLevel;
  p->dQrvPc_CpuCoreVoltMinLevel = s.uwQrvPc_CpuCoreVoltMinLevel;
  p->dQrvPc_CpuCoreVoltMaxLevel = s.uwQrvPc_CpuCoreVoltMaxLevel;
  p->dQrvPc_CpuIOVoltMinLevel = s.uwQrvPc_CpuIOVoltMinLevel;
  p->dQrvPc_CpuIOVoltMaxLevel = s.uwQrvPc_CpuIOVoltMaxLevel;
  p->dQrvPc_P2_5VoltMinLevel = s.uwQrvPc_P2_5VoltMinLevel;
  p->dQrvPc_P2_5VoltMaxLevel = s.uwQrvPc_P2_5VoltMaxLevel;
  p->dQrvPc_P3_3VoltMinLevel = s.uwQrvPc_P3_3VoltMinLevel;
  p->dQrvPc_P3_3VoltMaxLevel = s.uwQrvPc_P3_3VoltMaxLevel;
  p->dQrvPc_P5VoltMinLevel = s.uwQrvPc_P5VoltMinLevel;
  p->dQrvPc_P5VoltMaxLevel = s.uwQrvPc_P5VoltMaxLevel;
  p->dQrvPc_P12VoltMinLevel = s.uwQrvPc_P12VoltMinLevel;
  p->dQrvPc_P12VoltMaxLevel = s.uwQrvPc_P12VoltMaxLevel;
  p->dQrvPc_M12VoltMinLevel = s.uwQrvPc_M12VoltMinLevel;
  p->dQrvPc_M12VoltMaxLevel = s.uwQrvPc_M12VoltMaxLevel;
  p->dBatteryTempMinLevel = s.uwBatteryTempMinLevel;
  p->dBatteryTempShutdownLevel = s.uwBatteryTempShutdownLevel;
  p->dBatteryTempMaxLevel = s.uwBatteryTempPowerOffLevel;
  p->dLM75TempMinLevel = s.uwLM75TempMinLevel;
  p->dLM75TempShutdownLevel = s.uwLM75TempShutdownLevel;
  p->dLM75TempMaxLevel = s.uwLM75TempPowerOffLevel;
  p->dCPUTempMinLevel = s.uwCPUTempMinLevel;
  p->dCPUTempShutdownLevel = s.uwCPUTempShutdownLevel;
  p->dCPUTempMaxLevel = s.uwCPUTempPowerOffLevel;
  p->dQrvPc1_TempMinLevel = s.uwQrvPcSensor1TempMinLevel;
  p->dQrvPc1_TempShutdownLevel = s.uwQrvPcSensor1TempShutdownLevel;
  p->dQrvPc1_TempMaxLevel = s.uwQrvPcSensor1TempPowerOffLevel;
  p->dQrvPc2_TempMinLevel = s.uwQrvPcSensor2TempMinLevel;
  p->dQrvPc2_TempShutdownLevel = s.uwQrvPcSensor2TempShutdownLevel;
  p->dQrvPc2_TempMaxLevel = s.uwQrvPcSensor2TempPowerOffLevel;
  p->lShutdownTimerSec = s.uwShutdownTimerSec;
  p->lBatterieShutdownTimerSec = s.uwBatterieShutdownTimerSec;
  if (bTaken) semGive(m_pSemUpsStaticData);
  return 0;
}

int CL_PIC::GetCurrentUpsMonitoringValues(S_UpsMonitoringCurrentValues* p) {
  if (p == nullptr) return -1;
  const bool bTaken = semTake(m_pSemUpsDynamicData, MsToTicks(kSemTimeoutMs)) == OK;
  const S_UpsDynamicData& d = m_sUpsDynamicData;
  const S_HardwareMonitorData& h = m_sHardwareMonitorData;
  p->dCurrentMainPowerVoltage = d.dCurrentMainPowerVoltage;
  p->dCurrentBatteryPowerVoltage = d.dCurrentBatteryPowerVoltage;
  p->dCurrentATX_P3_3Voltage = d.dCurrentATX_P3_3Voltage;
  p->dCurrentATX_P5Voltage = d.dCurrentATX_P5Voltage;
  p->dCurrentATX_P12Voltage = d.dCurrentATX_P12Voltage;
  p->dCurrentATX_M12Voltage = d.dCurrentATX_M12Voltage;
  p->dCurrentQrvPc_CpuCoreVoltage = d.dCurrentQrvPc_CpuCoreVoltage;
  p->dCurrentQrvPc_CpuIOVoltage = d.dCurrentQrvPc_CpuIOVoltage;
  p->dCurrentQrvPc_P2_5Voltage = d.dCurrentQrvPc_P2_5Voltage;
  p->dCurrentQrvPc_P3_3Voltage = d.dCurrentQrvPc_P3_3Voltage;
  p->dCurrentQrvPc_P5Voltage = d.dCurrentQrvPc_P5Voltage;
  p->dCurrentQrvPc_P12Voltage = d.dCurrentQrvPc_P12Voltage;
  p->dCurrentQrvPc_M12Voltage = d.dCurrentQrvPc_M12Voltage;
  p->lCurrentBatteryTemperature = h.lCurrentBatteryTemperature.lCurrent;
  p->lCurrentLM75Temperature = h.lCurrentLM75Temperature.lCurrent;
  p->lCurrentCPUTemperature = h.lCurrentQrvPcCPUTemperature.lCurrent;
  p->lCurrentQrvPc1_Temperature = h.lCurrentQrvPcSensor1Temperature;
  p->lCurrentQrvPc2_Temperature = h.lCurrentQrvPcSensor2Temperature;
  p->bWinbondValuesAvailable = d.bWinbondValuesAvailable;
  p->bWinbondValuesInitialized = m_bWinbondValuesInitialized;
  p->cCurrentOperatingFlags = static_cast<char>(d.lCurrentOperatingFlags & 0xFF);
  if (bTaken) semGive(m_pSemUpsDynamicData);
  return 0;
}
