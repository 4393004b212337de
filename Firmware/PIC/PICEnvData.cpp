// The microcontroller's environmental status record: its cyclic
// reception from the FPGA's record FIFO, the conversions of its A/D
// values, the converted data and their getters, and the short status.
#include <cstdio>
#include <cstring>

#include "PIC.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"

namespace {

int X(char cMSB, char cLSB) { return static_cast<uint8_t>(cMSB) * 256 + static_cast<uint8_t>(cLSB); }
double B(char c) { return static_cast<uint8_t>(c); }
int32_t Signed(uint8_t uc) { return static_cast<int8_t>(uc); }

// Copies a temperature record to the caller's places it gave.
int CopyTemperature(const S_PicTemperature& s, int* plCurrent, int* plMin, int* plMax) {
  if (plCurrent != nullptr) *plCurrent = s.lCurrent;
  if (plMin != nullptr) *plMin = s.lMinimum;
  if (plMax != nullptr) *plMax = s.lMaximum;
  return 0;
}

void MinMax(S_PicTemperature& s, bool bFirst) {
  if (bFirst) {
    s.lMinimum = s.lMaximum = s.lCurrent;
    return;
  }
  if (s.lCurrent < s.lMinimum) s.lMinimum = s.lCurrent;
  if (s.lCurrent > s.lMaximum) s.lMaximum = s.lCurrent;
}

}  // namespace

// --- Conversions ----------------------------------------------------------------

int CL_PIC::GetBatteryTempFromADValue(char cMSB, char cLSB) {
  const int x = X(cMSB, cLSB);
  if (x == 0) return 0;
  return static_cast<int>(6232.0 / (37.0 + x) - 0.063 * x + 48.243);
}
double CL_PIC::GetMainPowerVoltageFromADValue(char cMSB, char cLSB) {
  return (X(cMSB, cLSB) / 24.88 - 0.126) / 1.009;
}
double CL_PIC::GetBatteryVoltageFromADValue(char cMSB, char cLSB) { return X(cMSB, cLSB) / 38.67 - 0.368; }
double CL_PIC::GetATX_3_3VoltageFromADValue(char cMSB, char cLSB) { return X(cMSB, cLSB) / 251.1 - 0.064; }
double CL_PIC::GetATX_5VoltageFromADValue(char cMSB, char cLSB) { return X(cMSB, cLSB) / 150.66 - 0.12; }
double CL_PIC::GetATX_12VoltageFromADValue(char cMSB, char cLSB) { return X(cMSB, cLSB) / 63.71 - 0.278; }
double CL_PIC::GetATX_Minus12VoltageFromADValue(char cMSB, char cLSB) {
  return (985.37 - X(cMSB, cLSB)) / -58.4;
}
double CL_PIC::GetMainboard_Under4_1VoltageFromADValue(char cByte) { return B(cByte) / 62.5; }
double CL_PIC::GetMainboard_5VoltageFromADValue(char cByte) { return B(cByte) / 37.2024; }
double CL_PIC::GetMainboard_12VoltageFromADValue(char cByte) { return B(cByte) / 16.447; }
double CL_PIC::GetMainboard_Minus_12VoltageFromADValue(char cByte) { return 0.0823 * B(cByte) - 14.909; }

// --- Cyclic reception ---------------------------------------------------------

int CL_PIC::ReadCyclicRecord(uintptr_t ulBlock, uint8_t* pRecord) {
  const RegWindow w(ulBlock);
  // Each byte, and the empty FIFO behind the last, waits a bounded time:
  // a microcontroller that stops within a record must not hold the link.
  bool bShort = false;
  for (size_t i = 0; i < kCyclicRecordBytes && !bShort; ++i) {
    int lWaited = 0;
    while (!(w.read8(kEnvState) & kEnvByteWaiting)) {
      if (lWaited++ >= kRecordByteWaitMs) {
        bShort = true;
        break;
      }
      taskDelay(MsToTicks(1));
    }
    if (!bShort) pRecord[i] = w.read8(kEnvData);
  }
  if (bShort) return -1;
  int lWaited = 0;
  int lSurplus = 0;
  while (!(w.read8(kEnvState) & kEnvEmpty)) {
    if (w.read8(kEnvState) & kEnvByteWaiting) {
      // More than a record: drop what follows, at most a FIFO's worth.
      if (lSurplus >= kFlushMax) return -1;
      w.read8(kEnvData);
      ++lSurplus;
      continue;
    }
    if (lWaited++ >= kRecordByteWaitMs) return -1;
    taskDelay(MsToTicks(1));
  }
  return lSurplus == 0 ? 0 : -1;
}

void CL_PIC::PrintCyclicRecord() const {
  const int n = m_lCyclicEnvDataOutputIndex;
  if (n > 0 && n <= static_cast<int>(kCyclicRecordBytes)) {
    printf("\rMicEnvStata[0x%.2X]=0x%X", n, m_sMicrocontrollerEnviromentalStatusData[n - 1]);
  } else if (n == 0) {
    for (size_t i = 0; i < kCyclicRecordBytes; ++i)
      printf("MicEnvStata[0x%.2X]=0x%X\n", static_cast<unsigned>(i + 1), m_sMicrocontrollerEnviromentalStatusData[i]);
  }
  fflush(stdout);
}

int CL_PIC::GetCyclicEnviromentalData() {
  m_bEnvDataCycleStarted = true;
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  if (SemTakePicCommunication(0) != 0) return -1;
  int lResult = 0;
  const uint8_t ucState = RegWindow(ulBlock).read8(kEnvState);
  if ((ucState & (kEnvByteWaiting | kEnvEmpty)) == kEnvByteWaiting) {
    if (m_PicState == tqPICInit) m_PicState = tqPICRun;
    m_lCountMicEnvCycle = m_lCountMicEnvCycle == 0x7FFFFFFF ? 0 : m_lCountMicEnvCycle + 1;
    // A record cut short or overlong is dropped: the last whole one stays.
    uint8_t aRecord[kCyclicRecordBytes] = {};
    if (ReadCyclicRecord(ulBlock, aRecord) == 0) {
      std::memcpy(m_sMicrocontrollerEnviromentalStatusData, aRecord, sizeof aRecord);
      if (m_bCyclicEnvDataOutput) PrintCyclicRecord();
      CopyUpsDynamicDataFromMicEnvStatusData();
    } else {
      lResult = -1;
    }
  }
  if (SemGivePicCommunication(0) != 0) return -1;
  return lResult;
}

int CL_PIC::MicrocontrollerEnviromentalStatusDataUnload() {
  PICErrorController(GetCyclicEnviromentalData(), kFailEnvData);
  return 0;
}

// The virtual operation reports the read's own result; a second report
// of its 0 would clear at once a failure it has just recorded.
int CL_PIC::GetMicrocontrollerEnviromentalStatusDataUnload() { return MicrocontrollerEnviromentalStatusDataUnload(); }

int CL_PIC::MicrocontrollerEnviromentalStatusDataUnload_Command() {
  return CommandFrame(E_Frame::B, "MicrocontrollerEnviromentalStatusDataUnload_Command", 0x27, nullptr, 0,
                           m_sMicEnvStatusDataCmd, kEnvStatusBytes, 0, true);
}

// --- Conversion -------------------------------------------------------------------

int CL_PIC::CopyUpsDynamicDataFromMicEnvStatusData() {
  // Without its lock the data are left as they are: a give without the
  // take would open them to another writer.
  if (semTake(m_pSemUpsDynamicData, MsToTicks(kSemTimeoutMs)) != OK) return -1;
  const uint8_t* r = m_sMicrocontrollerEnviromentalStatusData;
  const char* c = reinterpret_cast<const char*>(r);
  S_UpsDynamicData& d = m_sUpsDynamicData;
  d.lCurrentOperatingMode = r[0] & 0x1F;
  d.lCurrentOperatingFlags = r[1] & 0x0F;
  d.lPowerConfirmationTimerStatus = r[2] & 3;
  d.lPowerConfirmationTimer = Signed(r[3]) * 60 + Signed(r[4]);
  d.lShutdownTimerStatus = r[5] & 3;
  d.lShutdownTimer = Signed(r[6]) * 60 + Signed(r[7]);
  d.lBatteryShutdownTimerStatus = r[8] & 3;
  d.lBatteryShutdownTimer = Signed(r[9]) * 60 + Signed(r[10]);
  d.dCurrentMainPowerVoltage = GetMainPowerVoltageFromADValue(c[11], c[12]);
  d.dCurrentBatteryPowerVoltage = GetBatteryVoltageFromADValue(c[13], c[14]);
  d.dCurrentATX_P3_3Voltage = GetATX_3_3VoltageFromADValue(c[15], c[16]);
  d.dCurrentATX_P5Voltage = GetATX_5VoltageFromADValue(c[17], c[18]);
  d.dCurrentATX_P12Voltage = GetATX_12VoltageFromADValue(c[19], c[20]);
  d.dCurrentATX_M12Voltage = GetATX_Minus12VoltageFromADValue(c[21], c[22]);
  d.dCurrentQrvPc_CpuCoreVoltage = GetMainboard_Under4_1VoltageFromADValue(c[23]);
  d.dCurrentQrvPc_CpuIOVoltage = GetMainboard_Under4_1VoltageFromADValue(c[24]);
  d.dCurrentQrvPc_P2_5Voltage = GetMainboard_Under4_1VoltageFromADValue(c[25]);
  d.dCurrentQrvPc_P3_3Voltage = GetMainboard_Under4_1VoltageFromADValue(c[26]);
  d.dCurrentQrvPc_P5Voltage = GetMainboard_5VoltageFromADValue(c[27]);
  d.dCurrentQrvPc_P12Voltage = GetMainboard_12VoltageFromADValue(c[28]);
  d.dCurrentQrvPc_M12Voltage = GetMainboard_Minus_12VoltageFromADValue(c[29]);
  d.bWinbondValuesAvailable = (r[36] & 1) != 0;

  S_HardwareMonitorData& h = m_sHardwareMonitorData;
  h.lCurrentBatteryTemperature.lCurrent = GetBatteryTempFromADValue(c[30], c[31]);
  h.lCurrentLM75Temperature.lCurrent = Signed(r[32]);
  h.lCurrentHardwareMonitorStatus = Signed(r[36]);
  h.lCurrentQrvPcCpuFanRotationSpeed = Signed(r[37]);
  h.lCurrentQrvPcFan1RotationSpeed = Signed(r[38]);
  h.lCurrentQrvPcFan2RotationSpeed = Signed(r[39]);
  h.lCurrentQrvPcFansOperatingMode = Signed(r[40]);
  h.lCurrentQrvPcFan1TempDependency = Signed(r[41]);
  h.lCurrentQrvPcFan2TempDependency = Signed(r[42]);
  h.lCurrentQrvPcFan1CalculatedDutyCycle = Signed(r[43]);
  h.lCurrentQrvPcFan2CalculatedDutyCycle = Signed(r[44]);
  if (d.bWinbondValuesAvailable) {
    h.lCurrentQrvPcCPUTemperature.lCurrent = Signed(r[33]);
    h.lCurrentQrvPcSensor1Temperature = Signed(r[34]);
    h.lCurrentQrvPcSensor2Temperature = Signed(r[35]);
    m_bWinbondValuesInitialized = true;
  }
  const bool bFirst = !m_bFirstConversionDone;
  MinMax(h.lCurrentLM75Temperature, bFirst);
  MinMax(h.lCurrentBatteryTemperature, bFirst);
  MinMax(h.lCurrentQrvPcCPUTemperature, bFirst);
  m_bFirstConversionDone = true;
  semGive(m_pSemUpsDynamicData);
  if (m_PicState == tqPICRun) m_PicState = tqPICDataAvailable;
  return 0;
}

// --- Getters and the short status ------------------------------------------

int CL_PIC::GetCurrentLM75Temp(int* plCurrent, int* plMin, int* plMax) {
  return CopyTemperature(m_sHardwareMonitorData.lCurrentLM75Temperature, plCurrent, plMin, plMax);
}
int CL_PIC::GetCurrentBatteryTemp(int* plCurrent, int* plMin, int* plMax) {
  return CopyTemperature(m_sHardwareMonitorData.lCurrentBatteryTemperature, plCurrent, plMin, plMax);
}
int CL_PIC::GetCurrentCPUTemp(int* plCurrent, int* plMin, int* plMax) {
  return CopyTemperature(m_sHardwareMonitorData.lCurrentQrvPcCPUTemperature, plCurrent, plMin, plMax);
}

int CL_PIC::LM75TempGet(int32_t* plCurrent, int32_t* plMin, int32_t* plMax) {
  return g_pPIC != nullptr ? g_pPIC->GetCurrentLM75Temp(plCurrent, plMin, plMax) : -2;
}
int CL_PIC::BatteryTempGet(int32_t* plCurrent, int32_t* plMin, int32_t* plMax) {
  return g_pPIC != nullptr ? g_pPIC->GetCurrentBatteryTemp(plCurrent, plMin, plMax) : -2;
}
int CL_PIC::CPUTempGet(int32_t* plCurrent, int32_t* plMin, int32_t* plMax) {
  return g_pPIC != nullptr ? g_pPIC->GetCurrentCPUTemp(plCurrent, plMin, plMax) : -2;
}

void CL_PIC::SetShortStatus() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return;
  const RegWindow w(ulBlock);
  const uint16_t uwCtrl = w.read16(kCtrlState);
  const uint32_t ulKeys = w.read32(kKeyboard);
  m_uwShortStatus = static_cast<uint16_t>((ulKeys & 7) | ((uwCtrl & kCtrlPowerOK) ? 0 : 8) | ((uwCtrl & 0x1E0) >> 1));
}

int CL_PIC::PowerOK() {
  const uintptr_t ulBlock = Block();
  return ulBlock != 0 && (CtrlState(ulBlock) & kCtrlPowerOK) ? 1 : 0;
}
int CL_PIC::AccuConnected() {
  const uintptr_t ulBlock = Block();
  return ulBlock != 0 && (CtrlState(ulBlock) & kCtrlAccuConnected) ? 1 : 0;
}
int CL_PIC::AccuCharging() {
  const uintptr_t ulBlock = Block();
  return ulBlock != 0 && (CtrlState(ulBlock) & kCtrlAccuCharging) ? 1 : 0;
}
int CL_PIC::BatShutdownTimerAcive() {
  const uintptr_t ulBlock = Block();
  return ulBlock != 0 && (CtrlState(ulBlock) & kCtrlBatShutdownTimer) ? 1 : 0;
}
int CL_PIC::PowerOffTimerAcive() {
  const uintptr_t ulBlock = Block();
  return ulBlock != 0 && (CtrlState(ulBlock) & kCtrlPowerOffTimer) ? 1 : 0;
}

int GetShortStatus(void* pDest) {
  if (g_pPIC_PointerBootloaderAndFwImageMode == nullptr || pDest == nullptr) return -1;
  std::memcpy(pDest, &g_pPIC_PointerBootloaderAndFwImageMode->m_uwShortStatus, sizeof(uint16_t));
  return 0;
}

int GetMicEnvData(void* pDest) {
  if (g_pPIC_PointerBootloaderAndFwImageMode == nullptr || pDest == nullptr) return -1;
  std::memcpy(pDest, g_pPIC_PointerBootloaderAndFwImageMode->m_sMicrocontrollerEnviromentalStatusData,
              CL_PIC::kCyclicRecordBytes);
  return 0;
}
