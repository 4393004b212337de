// The driver for the microcontroller's older firmware: its framing, its
// requests, its conversions and the UPS data as that firmware gives them.
#include "PICOld.h"

#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "PICShell.h"
#include "regAccess.h"
#include "taskLib.h"

namespace {

void Delay(int lMs) { taskDelay(CL_PIC::MsToTicks(lMs)); }

int X(char cMSB, char cLSB) { return static_cast<int8_t>(cMSB) * 256 + static_cast<uint8_t>(cLSB); }
int V(char cMSB, char cLSB) { return static_cast<uint8_t>(cMSB) * 4 + (static_cast<uint8_t>(cLSB) >> 6); }

uint16_t Sum(const uint8_t* p, size_t n) {
  uint16_t uw = 0;
  for (size_t i = 0; i < n; ++i) uw = static_cast<uint16_t>(uw + p[i]);
  return uw;
}

void Debug(const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(CL_PIC::kDebugComponent, CL_PIC::kDebugModule, 5, 0x80000000, __LINE__, "%s\n", pcText);
}

constexpr size_t kShutdownMin = 140, kShutdownSec = 141, kBatteryMin = 143, kBatterySec = 144;

}  // namespace

CL_PIC_old::CL_PIC_old() : CL_PIC(NoIdentification{}) {
  // The older firmware answers only its own identification request.
  uint8_t auc[8] = {};
  FlashMicrocontrollerInformation(auc);
  if (m_bVersionRead) g_pPIC = this;
  g_pPIC_PointerBootloaderAndFwImageMode = this;
}

// --- Byte level and framing --------------------------------------------------------------

int CL_PIC_old::WriteByte(char cValue, int) {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0 || WaitForTxFIFO() != 0) return -1;
  RegWindow(ulBlock).write8(kTxRx, static_cast<uint8_t>(cValue));
  return 0;
}

int CL_PIC_old::ReadByte(char* pcOut, int lTag) {
  if (WaitForRxFIFOIn() != 0) return -1;
  return ReadByteDirectFromUART(pcOut, lTag);
}

int CL_PIC_old::StopCyclicTraffic() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  RegWindow(ulBlock).write16(kCtrlState, 1);
  m_lCount = 0;
  while (!(CtrlState(ulBlock) & kCtrlDirectMode)) {
    if (++m_lCount > 99) return -1;
    Delay(10);
  }
  Delay(100);
  return 0;
}

int CL_PIC_old::StartCyclicTraffic() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0 || !m_bEnableActivatingCyclicTraffic) return 0;
  Delay(100);
  m_lCount = 0;
  if (CtrlState(ulBlock) & kCtrlDirectMode) {
    RegWindow(ulBlock).write16(kCtrlState, 0);
    while (CtrlState(ulBlock) & kCtrlDirectMode) {
      if (++m_lCount > 99) return -1;
      Delay(10);
    }
  }
  return 0;
}

int CL_PIC_old::ControlCyclicTrafficFunctionality(bool bEnable) {
  m_bEnableActivatingCyclicTraffic = bEnable;
  if (bEnable)
    StartCyclicTraffic();
  else
    StopCyclicTraffic();
  return 0;
}

int CL_PIC_old::BeginDirectModeCommand(int lTag) {
  if (SemTakePicCommunication(lTag) != 0) return -1;
  return StopCyclicTraffic() == 0 ? 0 : -1;
}

int CL_PIC_old::EndDirectModeCommand(int lTag) {
  if (m_tidPicCommunication == 0 || m_tidPicCommunication != taskIdSelf()) return -1;
  Delay(10);
  ExitFromDirectMode();
  StartCyclicTraffic();
  SemGivePicCommunication(lTag);
  return 0;
}

int CL_PIC_old::SwitchIntoDirectMode() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0 || FlushRxFIFO() < 0) return -1;
  for (int i = 0; i < kSwitchAttempts; ++i) {
    RegWindow(ulBlock).write8(kTxRx, kDirect);
    Delay(5);
    if (CtrlState(ulBlock) & kCtrlRxEmpty) return 0;
    Delay(400);
    if (FlushRxFIFO() < 0) return -1;
  }
  return -1;
}

int CL_PIC_old::IORequest(uint8_t ucCode) {
  SwitchIntoDirectMode();
  if (WriteByte(static_cast<char>(kHeader), -1) != 0 || WriteByte(static_cast<char>(kHeader), -1) != 0 ||
      WriteByte(static_cast<char>(ucCode), -1) != 0)
    return -1;
  return 0;
}

int CL_PIC_old::ExitFromDirectMode() {
  WriteByte(static_cast<char>(kHeader), -1);
  WriteByte(static_cast<char>(kHeader), -1);
  WriteByte(static_cast<char>(kExit), -1);
  Delay(3);
  char cStatus = 0;
  ReadByte(&cStatus, -1);
  FlushRxFIFO();
  Delay(100);
  const uintptr_t ulBlock = Block();
  if (ulBlock != 0) RegWindow(ulBlock).write8(kTxRx, kLeave);
  char c = 0;
  if (ReadByte(&c, -1) != 0) return -1;
  StartCyclicTraffic();
  return static_cast<uint8_t>(cStatus);
}

int CL_PIC_old::StatusAndClose() {
  char cStatus = 0;
  ReadByte(&cStatus, -1);
  WriteByte(static_cast<char>(kClose), -1);
  return static_cast<uint8_t>(cStatus) == kStatusOk ? 0 : -1;
}

int CL_PIC_old::Request(uint8_t ucCode, const uint8_t* pSend, size_t nSend, uint8_t* pAnswer, size_t nAnswer,
                        int lWaitMs, bool bStatus, bool bWithin) {
  const int lTag = ++m_lSemCount;
  if (!bWithin && BeginDirectModeCommand(lTag) != 0) {
    EndDirectModeCommand(lTag);
    return -1;
  }
  int r = IORequest(ucCode);
  if (r == 0) {
    for (size_t i = 0; i < nSend; ++i) WriteByte(static_cast<char>(pSend[i]), static_cast<int>(i));
    if (lWaitMs > 0) Delay(lWaitMs);
    for (size_t i = 0; i < nAnswer; ++i) {
      char c = 0;
      if (ReadByte(&c, static_cast<int>(i)) == 0) pAnswer[i] = static_cast<uint8_t>(c);
    }
    r = bStatus ? StatusAndClose() : 0;
  }
  if (!bWithin) EndDirectModeCommand(lTag);
  return r;
}

// --- Requests ------------------------------------------------------------------------------

int CL_PIC_old::ATXButtonShortClick() { return Request(0x20, nullptr, 0, nullptr, 0, 100, true, false); }
int CL_PIC_old::ATXButtonLongClick() { return Request(0x21, nullptr, 0, nullptr, 0, 4000, true, false); }
int CL_PIC_old::ConfirmPower() { return Request(0x22, nullptr, 0, nullptr, 0, 0, true, false); }

int CL_PIC_old::MicrocontrollerEnviromentalStatusDataUnload_InDirectMode() {
  const int r = Request(0x27, nullptr, 0, m_sMicrocontrollerEnviromentalStatusData, kEnvStatusBytes, 0, false, true);
  WriteByte(static_cast<char>(kClose), -1);
  m_lCountMicEnvCycle = m_lCountMicEnvCycle == 0x7FFFFFFF ? 0 : m_lCountMicEnvCycle + 1;
  return r;
}

int CL_PIC_old::InternalEEPROMMemoryReading_InDirectMode() {
  if (IORequest(0x30) != 0) return -10;
  Delay(20);
  for (size_t i = 0; i < kEEPROMBytes; ++i) {
    char c = 0;
    if (ReadByte(&c, static_cast<int>(i)) == 0) m_sInternalEEPROMData[i] = static_cast<uint8_t>(c);
  }
  WriteByte(static_cast<char>(kClose), -1);
  const uint16_t uw = Sum(m_sInternalEEPROMData, kEEPROMDataBytes);
  if (m_sInternalEEPROMData[254] != (uw >> 8) || m_sInternalEEPROMData[255] != (uw & 0xFF)) {
    Debug("EEPROM Read - CheckSum not OK");
    return -20;
  }
  return 0;
}

int CL_PIC_old::InternalMemoryWriting() {
  const uint16_t uw = Sum(m_sInternalEEPROMData, kEEPROMDataBytes);
  m_sInternalEEPROMData[254] = static_cast<uint8_t>(uw >> 8);
  m_sInternalEEPROMData[255] = static_cast<uint8_t>(uw);
  if (IORequest(0x31) != 0) return -1;
  for (size_t i = 0; i < kEEPROMBytes; ++i) WriteByte(static_cast<char>(m_sInternalEEPROMData[i]), static_cast<int>(i));
  WaitForTxFIFOAndUARTEmpty();
  Delay(2100);
  return StatusAndClose();
}

int CL_PIC_old::InternalEEPRMDefaultSettings() { return Request(0x32, nullptr, 0, nullptr, 0, 1400, true, false); }

int CL_PIC_old::ExternalEEPROMMemoryRead(int lSlot) {
  if (lSlot < 0 || lSlot > 0xFF) return -1;
  const uint8_t uc = static_cast<uint8_t>(lSlot);
  uint8_t auc[kDisplayChars + 2];
  std::memcpy(auc, m_sExternalEEPROMData, kDisplayChars);
  const int r = Request(0x40, &uc, 1, auc, sizeof auc, 20, true, false);
  std::memcpy(m_sExternalEEPROMData, auc, kDisplayChars);
  return r;
}

int CL_PIC_old::ExternalEEPROMMemoryWrite(int lSlot) {
  if (lSlot < 0 || lSlot > 0xFF) return -1;
  uint8_t auc[1 + kDisplayChars + 2];
  auc[0] = static_cast<uint8_t>(lSlot);
  std::memcpy(auc + 1, m_sDisplayString, kDisplayChars - 1);
  auc[kDisplayChars] = ' ';
  const uint16_t uw = Sum(auc + 1, kDisplayChars);
  auc[1 + kDisplayChars] = static_cast<uint8_t>(uw >> 8);
  auc[2 + kDisplayChars] = static_cast<uint8_t>(uw);
  return InDirectMode([&] {
    int r = Request(0x41, auc, sizeof auc, nullptr, 0, 60, true, true);
    WaitForTxFIFOAndUARTEmpty();
    return r;
  });
}

int CL_PIC_old::ExternalEEPROMMemoryShowMessageOnDisplay(int lSlot) {
  if (lSlot < 0 || lSlot > 0xFF) return -1;
  const uint8_t uc = static_cast<uint8_t>(lSlot);
  return Request(0x42, &uc, 1, nullptr, 0, 30, true, false);
}

int CL_PIC_old::ShowMessageOnDisplay(const char* pcText) {
  if (pcText == nullptr) return -1;
  uint8_t auc[kDisplayChars + 2];
  const uint16_t uw = TranslateText(pcText, auc);
  auc[kDisplayChars] = static_cast<uint8_t>(uw >> 8);
  auc[kDisplayChars + 1] = static_cast<uint8_t>(uw);
  const int r = Request(0x43, auc, sizeof auc, nullptr, 0, 30, true, false);
  m_bDisplayMessageWriteActive = false;
  return r;
}

int CL_PIC_old::FlashMicrocontrollerInformation(uint8_t* pucOut) {
  uint8_t auc[kIdentBytes] = {};
  const int lTag = ++m_lSemCount;
  if (BeginDirectModeCommand(lTag) == 0 && IORequest(0x50) == 0) {
    size_t n = 0;
    for (; n < kIdentBytes; ++n) {
      char c = 0;
      if (ReadByte(&c, static_cast<int>(n)) != 0) break;
      auc[n] = static_cast<uint8_t>(c);
    }
    WriteByte(static_cast<char>(kClose), -1);
    if (n == kIdentBytes) {
      SetPICVersionInteralMember(auc);
      m_bVersionRead = true;
    }
  }
  EndDirectModeCommand(lTag);
  if (pucOut != nullptr) {
    std::memset(pucOut, 0, 8);
    std::memcpy(pucOut, auc, kIdentBytes);
  }
  // The older firmware sends no status after its identification.
  return -1;
}

int CL_PIC_old::FlashMemoryBlockRead() {
  return Request(0x51, m_abFlashRequest, sizeof m_abFlashRequest, m_abFlashBlock, sizeof m_abFlashBlock, 20, true,
                 false);
}

int CL_PIC_old::FlashMemoryBlockWrite() {
  uint8_t auc[64 + 64 + 2];
  std::memcpy(auc, m_abFlashRequest, 64);
  std::memcpy(auc + 64, m_abFlashBlock, 64);
  const uint16_t uw = Sum(m_abFlashBlock, 64);
  auc[128] = static_cast<uint8_t>(uw >> 8);
  auc[129] = static_cast<uint8_t>(uw);
  return Request(0x52, auc, sizeof auc, nullptr, 0, 20, true, false);
}

int CL_PIC_old::FlashMemoryVersionWrite(uint8_t ucVersion) {
  return Request(0x52, &ucVersion, 1, nullptr, 0, 20, true, false);
}

int CL_PIC_old::FlashMemoryChecksumTest(uint16_t uwCount) {
  const uint8_t auc[2] = {static_cast<uint8_t>(uwCount >> 8), static_cast<uint8_t>(uwCount)};
  return Request(0x53, auc, 2, nullptr, 0, 500, true, false);
}

int CL_PIC_old::FlashMemoryProgramActivationAndRestart(uint8_t ucMode) {
  return Request(0x54, &ucMode, 1, nullptr, 0, 100, true, false);
}

int CL_PIC_old::SetPICVersionInteralMember(const uint8_t* pucInfo) {
  std::memcpy(m_abPICInfo, pucInfo, 4);
  std::memset(m_abPICInfo + 4, 0, 4);
  snprintf(m_szPICVersion, sizeof m_szPICVersion, "%02x.%02x.%02x.%02x.%02x", pucInfo[0], pucInfo[1], pucInfo[2],
           pucInfo[3], pucInfo[4]);
  return 0;
}

int CL_PIC_old::PowerOK() {
  const uintptr_t ulBlock = Block();
  return ulBlock != 0 && (CtrlState(ulBlock) & kCtrlPowerOK) ? 1 : 0;
}

// --- Conversions ---------------------------------------------------------------------------

int CL_PIC_old::GetBatteryTempFromADValue(char cMSB, char cLSB) {
  const int x = X(cMSB, cLSB);
  if (x == -50) return 0;
  return static_cast<int>(6357.0 / (50 + x) - 0.057 * x + 43.03);
}
double CL_PIC_old::GetMainPowerVoltageFromADValue(char cMSB, char cLSB) { return 0.04484 * V(cMSB, cLSB); }
double CL_PIC_old::GetBatteryVoltageFromADValue(char cMSB, char cLSB) { return 0.02547 * V(cMSB, cLSB); }

// --- Composed operations -------------------------------------------------------------------

int CL_PIC_old::Init() {
  InternalEEPROMMemoryReading();
  MicrocontrollerEnviromentalStatusDataUnload();
  CopyUpsStaticDataFromInternalEEPROMData();
  CopyUpsDynamicDataFromMicEnvStatusData();
  m_PicState = tqPICRun;
  m_ulPICTaskDelayMS = 10000;
  StartPICTask();
  return 0;
}

int CL_PIC_old::InitAfterNewObject() {
  CopyUpsStaticDataFromInternalEEPROMData();
  CopyUpsDynamicDataFromMicEnvStatusData();
  return 0;
}

int CL_PIC_old::MicrocontrollerEnviromentalStatusDataUnload() {
  return InDirectMode([&] { return MicrocontrollerEnviromentalStatusDataUnload_InDirectMode(); });
}

int CL_PIC_old::InternalEEPROMMemoryWriteAndApply() {
  return InDirectMode([&] {
    int r = InternalEEPROMMemoryReading_InDirectMode();
    if (r == 0) {
      Delay(10);
      const int lTaken = semTake(m_pSemUpsStaticData, MsToTicks(kSemTimeoutMs)) == OK;
      const int lChange = CopyInternalEEPROMDataFromUpsStaticData();
      if (lTaken) semGive(m_pSemUpsStaticData);
      if (lChange == PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES) r = InternalMemoryWriting();
    }
    return r;
  });
}

int CL_PIC_old::InternalEEPROMMemoryWriteAndApply(int lAddress, char cValue) {
  // The checksum bytes are no setting.
  if (lAddress < 0 || lAddress > 253) return -1;
  return InDirectMode([&] {
    int r = InternalEEPROMMemoryReading_InDirectMode();
    if (r == 0) {
      Delay(10);
      if (m_sInternalEEPROMData[lAddress] != static_cast<uint8_t>(cValue)) {
        m_sInternalEEPROMData[lAddress] = static_cast<uint8_t>(cValue);
        r = InternalMemoryWriting();
      }
    }
    return r;
  });
}

int CL_PIC_old::InitShutdownTimerWithoutUSV() {
  return InDirectMode([&] {
    int r = InternalEEPROMMemoryReading_InDirectMode();
    uint8_t* p = m_sInternalEEPROMData;
    if (r == 0 && !(p[kShutdownMin] == 0 && p[kShutdownSec] == 1 && p[kBatteryMin] == 0 && p[kBatterySec] == 0)) {
      p[kShutdownMin] = 0;
      p[kShutdownSec] = 1;
      p[kBatteryMin] = 0;
      p[kBatterySec] = 0;
      Delay(10);
      r = InternalMemoryWriting();
    }
    return r;
  });
}

int CL_PIC_old::PICCycleDataReadWrite() {
  const bool bUsv = CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured();
  const int lTag = ++m_lSemCount;
  if (BeginDirectModeCommand(lTag) != 0) {
    EndDirectModeCommand(lTag);
    return 0;
  }
  uint32_t ulMs = 0;
  const bool bTimer = CL_PICNeighbours::m_pfnControllerTimer1 != nullptr && CL_PICNeighbours::m_pfnControllerTimer1(&ulMs);
  if (m_cIECDisplayState != 0 && bTimer && ulMs > kDisplayHoldMs) {
    char ac[kDisplayChars];
    std::memcpy(ac, m_sIECDisplayString, kDisplayChars);
    uint8_t auc[kDisplayChars + 2];
    const uint16_t uw = TranslateText(ac, auc);
    auc[kDisplayChars] = static_cast<uint8_t>(uw >> 8);
    auc[kDisplayChars + 1] = static_cast<uint8_t>(uw);
    if (Request(0x43, auc, sizeof auc, nullptr, 0, 30, true, true) == 0) {
      std::memcpy(m_sIECDisplayStringSent, ac, kDisplayChars);
      m_cIECDisplayState = 0;
      m_bDisplayMessageWriteActive = false;
      m_ulIECActualDisplayMessageCount = m_ulIECSetDisplayMessageCount;
    }
  } else if (m_bWriteInternalEEPROMDataNextCycle) {
    m_bWriteInternalEEPROMDataNextCycle = false;
    Delay(100);
    int r = InternalEEPROMMemoryReading_InDirectMode();
    if (r == 0) {
      const int lTaken = semTake(m_pSemUpsStaticData, MsToTicks(kSemTimeoutMs)) == OK;
      const int lChange = CopyInternalEEPROMDataFromUpsStaticData();
      if (lTaken) semGive(m_pSemUpsStaticData);
      if (lChange == PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES) r = InternalMemoryWriting();
    }
    if (r == 0) {
      if (bUsv && CL_PICNeighbours::m_pfnUsvShutdownDelayWritten != nullptr)
        CL_PICNeighbours::m_pfnUsvShutdownDelayWritten();
      m_lTimerWriteNoDirectMode = 0;
    } else {
      m_bWriteInternalEEPROMDataNextCycle = true;
      if (r == -3 && ++m_lTimerWriteNoDirectMode >= 2) PICErrorController(-1, kFailEEPROMWrite);
    }
  }
  PICErrorController(MicrocontrollerEnviromentalStatusDataUnload_InDirectMode(), kFailEnvData);
  CopyUpsDynamicDataFromMicEnvStatusData();
  EndDirectModeCommand(lTag);
  return 0;
}

int CL_PIC_old::CopyUpsStaticDataFromInternalEEPROMData() {
  const bool bTaken = semTake(m_pSemUpsStaticData, MsToTicks(kSemTimeoutMs)) == OK;
  const uint8_t* p = m_sInternalEEPROMData;
  const char* c = reinterpret_cast<const char*>(p);
  S_UpsStaticData& s = m_sUpsStaticData;
  s.uwMainPowerVoltMinLevel = GetMainPowerVoltageFromADValue(c[40], c[41]);
  s.uwMainPowerVoltShutdownLevel = GetMainPowerVoltageFromADValue(c[42], c[43]);
  s.uwMainPowerVoltMaxLevel = GetMainPowerVoltageFromADValue(c[44], c[45]);
  s.uwBatteryVoltMinLevel = GetBatteryVoltageFromADValue(c[47], c[48]);
  s.uwBatteryVoltShutdownLevel = GetBatteryVoltageFromADValue(c[49], c[50]);
  s.uwBatteryVoltMaxLevel = GetBatteryVoltageFromADValue(c[51], c[52]);
  s.ucPowerTimerOption = p[137];
  s.uwShutdownTimerSec = static_cast<uint16_t>(p[kShutdownMin] * 60 + p[kShutdownSec]);
  s.uwBatterieShutdownTimerSec = static_cast<uint16_t>(p[kBatteryMin] * 60 + p[kBatterySec]);
  s.uwBatteryTempMinLevel = 4.0;
  s.uwBatteryTempShutdownLevel = 60.0;
  s.uwBatteryTempPowerOffLevel = 65.0;
  CopySensorTempLevels(p, &s);
  if (bTaken) semGive(m_pSemUpsStaticData);
  return 0;
}

int CL_PIC_old::CopyUpsDynamicDataFromMicEnvStatusData() {
  const bool bTaken = semTake(m_pSemUpsDynamicData, MsToTicks(kSemTimeoutMs)) == OK;
  const uint8_t* r = m_sMicrocontrollerEnviromentalStatusData;
  const char* c = reinterpret_cast<const char*>(r);
  S_UpsDynamicData& d = m_sUpsDynamicData;
  d.lCurrentOperatingMode = r[0] & 0x1F;
  d.lCurrentOperatingFlags = r[1] & 7;
  d.lPowerConfirmationTimerStatus = r[2] & 3;
  d.lPowerConfirmationTimer = (r[2] & 1) ? r[3] * 60 + r[4] : 0;
  d.lShutdownTimerStatus = r[5] & 3;
  d.lShutdownTimer = (r[5] & 1) ? r[6] * 60 + r[7] : 0;
  d.lBatteryShutdownTimerStatus = r[8] & 3;
  d.lBatteryShutdownTimer = (r[8] & 1) ? r[9] * 60 + r[10] : 0;
  d.dCurrentMainPowerVoltage = GetMainPowerVoltageFromADValue(c[11], c[12]);
  d.dCurrentBatteryPowerVoltage = GetBatteryVoltageFromADValue(c[13], c[14]);
  // The older firmware reports no temperatures.
  S_HardwareMonitorData& h = m_sHardwareMonitorData;
  h.lCurrentLM75Temperature.lCurrent = 5;
  h.lCurrentQrvPcCPUTemperature.lCurrent = 5;
  h.lCurrentQrvPcSensor1Temperature = 5;
  h.lCurrentQrvPcSensor2Temperature = 5;
  h.lCurrentBatteryTemperature.lCurrent = static_cast<int32_t>(m_sUpsStaticData.uwBatteryTempMinLevel + 1);
  for (S_PicTemperature* t : {&h.lCurrentLM75Temperature, &h.lCurrentBatteryTemperature}) {
    if (m_bFirstDynamic || t->lCurrent < t->lMinimum) t->lMinimum = t->lCurrent;
    if (m_bFirstDynamic || t->lCurrent > t->lMaximum) t->lMaximum = t->lCurrent;
  }
  m_bFirstDynamic = false;
  if (m_PicState == tqPICRun) m_PicState = tqPICDataAvailable;
  if (bTaken) semGive(m_pSemUpsDynamicData);
  return 0;
}

// --- Test frame ----------------------------------------------------------------------------

int CL_PIC_old::PICTestFrame(int lCmd, int lAddress, int lData, int, char*) {
  int r = 0;
  switch (lCmd) {
    case 1: r = FlushRxFIFO(); break;
    case 2: r = StartCyclicTraffic(); break;
    case 3: r = StopCyclicTraffic(); break;
    case 0x20: r = ATXButtonShortClick(); break;
    case 0x21: r = ATXButtonLongClick(); break;
    case 0x22: r = ConfirmPower(); break;
    case 0x27: r = MicrocontrollerEnviromentalStatusDataUnload(); break;
    case 0x30: r = InternalEEPROMMemoryReading(); break;
    case 0x31:
      if (lAddress < 0 || lAddress > 253) {
        printf("PICTest 0x31: address 0x%X outside 0x0-0xFD, nothing sent\n", static_cast<unsigned>(lAddress));
        r = -1;
        break;
      }
      r = InternalEEPROMMemoryWriteAndApply(lAddress, static_cast<char>(lData));
      break;
    case 0x32: r = InternalEEPRMDefaultSettings(); break;
    case 0x40:
      r = ExternalEEPROMMemoryRead(lAddress);
      printf("m_sExternalEEPROMData = %.80s\n", m_sExternalEEPROMData);
      break;
    case 0x41:
      if (lData == 10) {
        std::memset(m_sDisplayString, ' ', kDisplayChars);
        for (int s = 1; s <= 32; ++s) r = ExternalEEPROMMemoryWrite(s);
      } else if (lData >= 0 && lData <= 7) {
        std::memcpy(m_sDisplayString, PicTestText(lData), kDisplayChars);
        m_sDisplayString[kDisplayChars] = '\0';
        printf("String(%d): %s\n", static_cast<int>(kDisplayChars + 1), m_sDisplayString);
        r = ExternalEEPROMMemoryWrite(lAddress);
      } else {
        r = ExternalEEPROMMemoryWrite(lAddress);
      }
      break;
    case 0x42: r = ExternalEEPROMMemoryShowMessageOnDisplay(lAddress); break;
    case 0x43: r = ShowMessageOnDisplay(m_sDisplayString); break;
    case 0x50: {
      uint8_t auc[8] = {};
      r = FlashMicrocontrollerInformation(auc);
      for (size_t i = 0; i < kIdentBytes; ++i) printf("Byte 0x%.2X = 0x%.2X\n", static_cast<unsigned>(i), auc[i]);
      break;
    }
    case 0x51: r = FlashMemoryBlockRead(); break;
    case 0x52: r = FlashMemoryBlockWrite(); break;
    case 0x63: r = PicSearchAndUpdate_M410M610N610(); break;
    default: break;
  }
  printf("ucByte = %X\n", static_cast<unsigned>(r & 0xFF));
  fflush(stdout);
  return 0;
}
