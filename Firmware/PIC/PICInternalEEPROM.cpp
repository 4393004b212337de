// The microcontroller's 256-byte settings EEPROM: its image, the read,
// write and default commands, the read-modify-write operations and the
// conversion of its limits into the UPS static data.
#include "GlobalDebug.h"
#include "PIC.h"

namespace {

constexpr uint8_t kCodeRead = 0x30;
constexpr uint8_t kCodeWrite = 0x31;
constexpr uint8_t kCodeDefaults = 0x32;
constexpr int kWriteWaitMs = 1500;
constexpr int kDefaultsWaitMs = 1400;
constexpr int kReadPauseMs = 100;
constexpr size_t kShutdownMin = 140, kShutdownSec = 141, kBatteryMin = 143, kBatterySec = 144;
constexpr size_t kPowerTimerOption = 137;
// The driver's own checksum bytes are not a setting.
constexpr int kLastSetting = 253;

int32_t Signed(uint8_t uc) { return static_cast<int8_t>(uc); }

void Debug(const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, 5, 0x80000000, __LINE__, "%s\n", pcText);
}

// Puts a timer of seconds into its minutes and seconds bytes; true when
// a byte changed.
bool PutTimer(uint8_t* pImage, size_t nMin, size_t nSec, unsigned uSeconds) {
  const uint8_t ucMin = static_cast<uint8_t>(uSeconds / 60), ucSec = static_cast<uint8_t>(uSeconds % 60);
  const bool bChanged = pImage[nMin] != ucMin || pImage[nSec] != ucSec;
  pImage[nMin] = ucMin;
  pImage[nSec] = ucSec;
  return bChanged;
}

}  // namespace

int CL_PIC::TakeStaticData() { return semTake(m_pSemUpsStaticData, MsToTicks(kSemTimeoutMs)) == OK ? 1 : 0; }

// --- Commands ---------------------------------------------------------------------

int CL_PIC::InternalEEPROMMemoryReading_InDirectMode() {
  if (WriteByte(static_cast<char>(kCodeRead), -1) != 0) return -10;
  uint16_t uwSum = 0;
  for (size_t i = 0; i < kEEPROMBytes; ++i) {
    char c = 0;
    if (ReadByte(&c, static_cast<int>(i)) == 0) m_sInternalEEPROMData[i] = static_cast<uint8_t>(c);
    if (i < kEEPROMDataBytes) uwSum = static_cast<uint16_t>(uwSum + m_sInternalEEPROMData[i]);
  }
  char cStatus = 0;
  ReadByte(&cStatus, -1);
  if (uwSum != (m_sInternalEEPROMData[254] << 8 | m_sInternalEEPROMData[255])) return -20;
  if (static_cast<uint8_t>(cStatus) != kStatusOk) return -30;
  return 0;
}

int CL_PIC::InternalEEPROMMemoryReading() {
  return InDirectMode([&] { return InternalEEPROMMemoryReading_InDirectMode(); });
}

int CL_PIC::InternalMemoryWriting() {
  WriteByte(static_cast<char>(kCodeWrite), -1);
  uint16_t uwSum = 0;
  for (size_t i = 0; i < kEEPROMDataBytes; ++i) {
    uwSum = static_cast<uint16_t>(uwSum + m_sInternalEEPROMData[i]);
    WriteByte(static_cast<char>(m_sInternalEEPROMData[i]), static_cast<int>(i));
  }
  m_sInternalEEPROMData[254] = static_cast<uint8_t>(uwSum >> 8);
  m_sInternalEEPROMData[255] = static_cast<uint8_t>(uwSum);
  WriteByte(static_cast<char>(m_sInternalEEPROMData[254]), 254);
  WriteByte(static_cast<char>(m_sInternalEEPROMData[255]), 255);
  WaitForTxFIFOAndUARTEmpty();
  if (m_bCommandDelay) taskDelay(MsToTicks(kWriteWaitMs));
  char cStatus = 0;
  ReadByte(&cStatus, -1);
  return static_cast<uint8_t>(cStatus) == kStatusOk ? 0 : -6;
}

int CL_PIC::InternalEEPRMDefaultSettings() {
  return CommandFrame(E_Frame::B, "InternalEEPRMDefaultSettings", kCodeDefaults, nullptr, 0, nullptr, 0, kDefaultsWaitMs,
                           false);
}

int CL_PIC::WriteChangedImage(const char* pcCaller, int lNoSync) {
  if (InitiateNewCommand() != 0) {
    Debug(pcCaller);
    Debug("Fehler bei InitiateNewCommand()");
    return lNoSync;
  }
  return InternalMemoryWriting();
}

// --- Read-modify-write ------------------------------------------------------------

int CL_PIC::InternalEEPROMMemoryWriteAndApply(S_InternalEEPROMDataElement* pList, int lCount) {
  if (pList == nullptr) return -1;
  if (lCount <= 0) return 0;
  return InDirectMode([&] {
    int r = InternalEEPROMMemoryReading_InDirectMode();
    if (r != 0) {
      return r;
    }
    bool bChanged = false;
    for (int i = 0; i < lCount; ++i) {
      uint8_t& ucByte = m_sInternalEEPROMData[pList[i].ucAddress];
      if (ucByte != static_cast<uint8_t>(pList[i].cValue)) {
        ucByte = static_cast<uint8_t>(pList[i].cValue);
        bChanged = true;
      }
    }
    if (bChanged) r = WriteChangedImage("InternalEEPROMMemoryWriteAndApply", -1);
    return r;
  });
}

int CL_PIC::InternalEEPROMMemoryWriteAndApply(int lAddress, char cValue) {
  // The address comes from the shell: it must stay inside the settings.
  if (lAddress < 0 || lAddress > kLastSetting) return -1;
  S_InternalEEPROMDataElement e{static_cast<uint8_t>(lAddress), cValue};
  return InternalEEPROMMemoryWriteAndApply(&e, 1);
}

int CL_PIC::InternalEEPROMMemoryWriteAndApply() {
  return InDirectMode([&] {
    int r = InternalEEPROMMemoryReading_InDirectMode();
    if (r != 0) {
      return r;
    }
    const int lTaken = TakeStaticData();
    const int lChange = CopyInternalEEPROMDataFromUpsStaticData();
    if (lTaken) semGive(m_pSemUpsStaticData);
    if (lChange == PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES) r = WriteChangedImage("InternalEEPROMMemoryWriteAndApply", -4);
    return r;
  }, -3);
}

int CL_PIC::InitShutdownTimerWithoutUSV() {
  return InDirectMode([&] {
    int r = InternalEEPROMMemoryReading_InDirectMode();
    uint8_t* p = m_sInternalEEPROMData;
    if (r == 0 && (p[kShutdownMin] != 0 || p[kShutdownSec] != 1 || p[kBatteryMin] != 0 || p[kBatterySec] != 0)) {
      p[kShutdownMin] = 0;
      p[kShutdownSec] = 1;
      p[kBatteryMin] = 0;
      p[kBatterySec] = 0;
      r = WriteChangedImage("InitShutdownTimerWithoutUSV", -1);
    }
    return r;
  });
}

// --- The UPS static data ------------------------------------------------------------

int CL_PIC::CopyInternalEEPROMDataFromUpsStaticData() {
  bool bChanged = PutTimer(m_sInternalEEPROMData, kShutdownMin, kShutdownSec, m_sUpsStaticData.uwShutdownTimerSec);
  bChanged |= PutTimer(m_sInternalEEPROMData, kBatteryMin, kBatterySec, m_sUpsStaticData.uwBatterieShutdownTimerSec);
  return bChanged ? PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES : PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_NO;
}

int CL_PIC::CopyInternalEEPROMDataFromUpsBatterieShutdownTimer() {
  return PutTimer(m_sInternalEEPROMData, kBatteryMin, kBatterySec, m_sUpsStaticData.uwBatterieShutdownTimerSec)
             ? PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES
             : PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_NO;
}

int CL_PIC::WriteInternalEEPOM_ShutdownTimerSecNextCycle(unsigned short uwSeconds) {
  const int lTaken = TakeStaticData();
  m_sUpsStaticData.uwBatterieShutdownTimerSec = uwSeconds;
  m_sUpsStaticData.uwShutdownTimerSec = static_cast<uint16_t>(uwSeconds < 60 ? uwSeconds + 22 : 82);
  m_bWriteInternalEEPROMDataNextCycle = true;
  if (lTaken) semGive(m_pSemUpsStaticData);
  return 0;
}

int CL_PIC::CopyUpsStaticDataFromInternalEEPROMData() {
  const int lTaken = TakeStaticData();
  const uint8_t* p = m_sInternalEEPROMData;
  const char* c = reinterpret_cast<const char*>(p);
  S_UpsStaticData& s = m_sUpsStaticData;
  s.ucPowerTimerOption = p[kPowerTimerOption];
  s.uwShutdownTimerSec = static_cast<uint16_t>(Signed(p[kShutdownMin]) * 60 + Signed(p[kShutdownSec]));
  s.uwBatterieShutdownTimerSec = static_cast<uint16_t>(Signed(p[kBatteryMin]) * 60 + Signed(p[kBatterySec]));
  s.uwMainPowerVoltMinLevel = GetMainPowerVoltageFromADValue(c[40], c[41]);
  s.uwMainPowerVoltMaxLevel = GetMainPowerVoltageFromADValue(c[44], c[45]);
  s.uwMainPowerVoltShutdownLevel = GetMainPowerVoltageFromADValue(c[42], c[43]);
  s.uwBatteryVoltMinLevel = GetBatteryVoltageFromADValue(c[47], c[48]);
  s.uwBatteryVoltMaxLevel = GetBatteryVoltageFromADValue(c[51], c[52]);
  s.uwBatteryVoltShutdownLevel = GetBatteryVoltageFromADValue(c[49], c[50]);
  s.uwATX_P3_3VoltMinLevel = GetATX_3_3VoltageFromADValue(c[53], c[54]);
  s.uwATX_P3_3VoltMaxLevel = GetATX_3_3VoltageFromADValue(c[55], c[56]);
  s.uwATX_P5VoltMinLevel = GetATX_5VoltageFromADValue(c[57], c[58]);
  s.uwATX_P5VoltMaxLevel = GetATX_5VoltageFromADValue(c[59], c[60]);
  s.uwATX_P12VoltMinLevel = GetATX_12VoltageFromADValue(c[61], c[62]);
  s.uwATX_P12VoltMaxLevel = GetATX_12VoltageFromADValue(c[63], c[64]);
  s.uwATX_M12VoltMinLevel = GetATX_Minus12VoltageFromADValue(c[65], c[66]);
  s.uwATX_M12VoltMaxLevel = GetATX_Minus12VoltageFromADValue(c[67], c[68]);
  s.uwQrvPc_CpuCoreVoltMinLevel = GetMainboard_Under4_1VoltageFromADValue(c[69]);
  s.uwQrvPc_CpuCoreVoltMaxLevel = GetMainboard_Under4_1VoltageFromADValue(c[70]);
  s.uwQrvPc_CpuIOVoltMinLevel = GetMainboard_Under4_1VoltageFromADValue(c[71]);
  s.uwQrvPc_CpuIOVoltMaxLevel = GetMainboard_Under4_1VoltageFromADValue(c[72]);
  s.uwQrvPc_P2_5VoltMinLevel = GetMainboard_Under4_1VoltageFromADValue(c[73]);
  s.uwQrvPc_P2_5VoltMaxLevel = GetMainboard_Under4_1VoltageFromADValue(c[74]);
  s.uwQrvPc_P3_3VoltMinLevel = GetMainboard_Under4_1VoltageFromADValue(c[75]);
  s.uwQrvPc_P3_3VoltMaxLevel = GetMainboard_Under4_1VoltageFromADValue(c[76]);
  s.uwQrvPc_P5VoltMinLevel = GetMainboard_5VoltageFromADValue(c[77]);
  s.uwQrvPc_P5VoltMaxLevel = GetMainboard_5VoltageFromADValue(c[78]);
  s.uwQrvPc_P12VoltMinLevel = GetMainboard_12VoltageFromADValue(c[79]);
  s.uwQrvPc_P12VoltMaxLevel = GetMainboard_12VoltageFromADValue(c[80]);
  s.uwQrvPc_M12VoltMinLevel = GetMainboard_Minus_12VoltageFromADValue(c[81]);
  s.uwQrvPc_M12VoltMaxLevel = GetMainboard_Minus_12VoltageFromADValue(c[82]);
  s.cTempConfigMinLevel = c[37];
  s.cTempConfigShutdLevel = c[38];
  s.cTempConfigMaxLevel = c[39];
  s.uwBatteryTempMinLevel = GetBatteryTempFromADValue(c[83], c[84]);
  s.uwBatteryTempShutdownLevel = GetBatteryTempFromADValue(c[85], c[86]);
  s.uwBatteryTempPowerOffLevel = GetBatteryTempFromADValue(c[87], c[88]);
  CopySensorTempLevels(p, &s);
  if (lTaken) semGive(m_pSemUpsStaticData);
  return 0;
}

void CL_PIC::CopySensorTempLevels(const uint8_t* p, S_UpsStaticData* pStatic) {
  S_UpsStaticData& s = *pStatic;
  s.uwLM75TempMinLevel = Signed(p[90]);
  s.uwLM75TempShutdownLevel = Signed(p[91]);
  s.uwLM75TempPowerOffLevel = Signed(p[92]);
  s.uwCPUTempMinLevel = Signed(p[93]);
  s.uwCPUTempShutdownLevel = Signed(p[94]);
  s.uwCPUTempPowerOffLevel = Signed(p[95]);
  s.uwQrvPcSensor1TempMinLevel = Signed(p[96]);
  s.uwQrvPcSensor1TempShutdownLevel = Signed(p[97]);
  s.uwQrvPcSensor1TempPowerOffLevel = Signed(p[98]);
  s.uwQrvPcSensor2TempMinLevel = Signed(p[99]);
  s.uwQrvPcSensor2TempShutdownLevel = Signed(p[100]);
  s.uwQrvPcSensor2TempPowerOffLevel = Signed(p[101]);
}

int CL_PIC::GetInternalEEPROMValues() {
  const int r = InternalEEPROMMemoryReading();
  taskDelay(MsToTicks(kReadPauseMs));
  return r;
}

int CL_PIC::SetInternalEEPROMValues() {
  // Any failed write is a failure of cause 2; only a success clears it.
  PICErrorController(InternalEEPROMMemoryWriteAndApply() == 0 ? 0 : -1, kFailEEPROMWrite);
  return 0;
}
