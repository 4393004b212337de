// The driver object, the byte link over the FPGA's UART block, the two
// traffic modes, the command frame and the failure bookkeeping.
#include "PIC.h"

#include <cerrno>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "sysLib.h"

GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvObjectConfigured, "UPS object", 19, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_PICNeighbours, m_pfnUsvSetStateAndFail, "UPS object", 19, E_SeamNeed::WhenProviderBuilt);

CL_PIC* g_pPIC = nullptr;
CL_PIC* g_pPIC_PointerBootloaderAndFwImageMode = nullptr;

#define PIC_DEBUG(...)                                                                                   \
  do {                                                                                                   \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                  \
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 5, 0x80000000, __LINE__, __VA_ARGS__);      \
  } while (0)

namespace {

void Delay(int lMs) { taskDelay(CL_PIC::MsToTicks(lMs)); }

}  // namespace

int CL_PIC::MsToTicks(int lMs) {
  const int64_t llRate = QuorvaneSysClkRate(sysClkRateGet());
  return static_cast<int>(static_cast<int64_t>(lMs) * llRate / 1000);
}

CL_PIC::CL_PIC() {
  m_pSemPicCommunicationActiv = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  m_pSemUpsDynamicData = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  m_pSemUpsStaticData = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  if (m_pSemPicCommunicationActiv == nullptr || m_pSemUpsDynamicData == nullptr || m_pSemUpsStaticData == nullptr) {
    const int lError = errnoGet() != 0 ? errnoGet() : ENOMEM;
    if (m_pSemPicCommunicationActiv != nullptr) semDelete(m_pSemPicCommunicationActiv);
    if (m_pSemUpsDynamicData != nullptr) semDelete(m_pSemUpsDynamicData);
    if (m_pSemUpsStaticData != nullptr) semDelete(m_pSemUpsStaticData);
    throw lError;
  }
  g_pPIC_PointerBootloaderAndFwImageMode = this;
}

CL_PIC::~CL_PIC() {
  if (g_pPIC == this) g_pPIC = nullptr;
  if (g_pPIC_PointerBootloaderAndFwImageMode == this) g_pPIC_PointerBootloaderAndFwImageMode = nullptr;
  semDelete(m_pSemPicCommunicationActiv);
  semDelete(m_pSemUpsDynamicData);
  semDelete(m_pSemUpsStaticData);
}

uintptr_t CL_PIC::Block() {
  if (g_pQuorvanePCFpga == nullptr) return 0;
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  return ulBase != 0 ? ulBase + kBlockOffset : 0;
}

uint16_t CL_PIC::CtrlState(uintptr_t ulBlock) { return RegWindow(ulBlock).read16(kCtrlState); }

// --- Byte level --------------------------------------------------------------

int CL_PIC::WriteByte(char cValue, int lTag) {
  const uintptr_t ulBlock = Block();
  if (ulBlock != 0) RegWindow(ulBlock).write8(kTxRx, static_cast<uint8_t>(cValue));
  Delay(1);
  if (ulBlock == 0) return -1;
  char cEcho = 0;
  if (ReadByte(&cEcho, lTag) != 0) return -1;
  if (cEcho != cValue) {
    PIC_DEBUG("WriteByte[%d]: 0x%02X echoed as 0x%02X\n", lTag, static_cast<uint8_t>(cValue),
              static_cast<uint8_t>(cEcho));
    return -1;
  }
  return 0;
}

int CL_PIC::ReadByte(char* pcOut, int lTag) {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kReadPolls; ++i) {
    if (!(CtrlState(ulBlock) & kCtrlRxEmpty)) {
      *pcOut = static_cast<char>(RegWindow(ulBlock).read8(kTxRx));
      return 0;
    }
    Delay(1);
  }
  PIC_DEBUG("ReadByte[%d]: nothing received\n", lTag);
  return -1;
}

int CL_PIC::ReadByteDirectFromUART(char* pcOut, int) {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  *pcOut = static_cast<char>(RegWindow(ulBlock).read8(kTxRx));
  return 0;
}

int CL_PIC::FlushRxFIFO() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  int n = 0;
  while (n < kFlushMax && !(CtrlState(ulBlock) & kCtrlRxEmpty)) {
    RegWindow(ulBlock).read8(kTxRx);
    ++n;
  }
  return n;
}

int CL_PIC::WaitForTxFIFOAndUARTEmpty() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kTxPolls; ++i) {
    if (CtrlState(ulBlock) & kCtrlTxEmpty) return 0;
    Delay(40);
  }
  return -1;
}

int CL_PIC::WaitForTxFIFO() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kTxPolls; ++i) {
    if (!(CtrlState(ulBlock) & kCtrlTxFull)) return 0;
    Delay(10);
  }
  return -1;
}

int CL_PIC::WaitForRxFIFOIn() {
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  for (int i = 0; i < kTxPolls; ++i) {
    if (!(CtrlState(ulBlock) & kCtrlRxEmpty)) return 0;
    Delay(1);
  }
  return -1;
}

// --- Traffic modes and the bracket ---------------------------------------

int CL_PIC::InitiateNewCommand() {
  FlushRxFIFO();
  if (WriteByte(kSync, -1) == 0) return 0;
  for (int i = 1; i < kSyncAttempts; ++i) {
    Delay(11);
    FlushRxFIFO();
    if (WriteByte(kSync, -1) == 0) return 0;
  }
  PIC_DEBUG("InitiateNewCommand: sync byte not echoed\n");
  return -1;
}

int CL_PIC::StopCyclicTraffic() {
  m_lCount = 0;
  const int r = WaitForTxFIFOAndUARTEmpty();
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0) return -1;
  if (!(CtrlState(ulBlock) & kCtrlDirectMode)) {
    RegWindow(ulBlock).write16(kCtrlState, kStopCyclic);
    while (!(CtrlState(ulBlock) & kCtrlDirectMode)) {
      if (m_lCount >= kModeWaits) return -1;
      Delay(10);
      ++m_lCount;
    }
  }
  return InitiateNewCommand() == -1 ? -1 : r;
}

int CL_PIC::StartCyclicTraffic() {
  m_lCount = 0;
  FlushRxFIFO();
  const uintptr_t ulBlock = Block();
  if (ulBlock == 0 || !m_bEnableActivatingCyclicTraffic) return 0;
  Delay(100);
  if (CtrlState(ulBlock) & kCtrlDirectMode) {
    RegWindow(ulBlock).write16(kCtrlState, kStartCyclic);
    while ((CtrlState(ulBlock) & kCtrlDirectMode) && m_lCount < kModeWaits) {
      Delay(10);
      ++m_lCount;
    }
  }
  return 0;
}

int CL_PIC::SemTakePicCommunication(int lTag) {
  if (semTake(m_pSemPicCommunicationActiv, MsToTicks(kSemTimeoutMs)) != OK) {
    PIC_DEBUG("SemTakePicCommunication(%d): not obtained\n", lTag);
    return -1;
  }
  m_tidPicCommunication = taskIdSelf();
  return 0;
}

int CL_PIC::SemGivePicCommunication(int) {
  m_tidPicCommunication = 0;
  return semGive(m_pSemPicCommunicationActiv) == OK ? 0 : -1;
}

int CL_PIC::BeginDirectModeCommand(int lTag) {
  if (SemTakePicCommunication(lTag) != 0) return -1;
  for (int i = 0; i < kStopAttempts; ++i) {
    if (StopCyclicTraffic() == 0) return 0;
    if (i + 1 < kStopAttempts) Delay(10);
  }
  PIC_DEBUG("BeginDirectModeCommand(%d): direct mode not entered\n", lTag);
  return -1;
}

int CL_PIC::EndDirectModeCommand(int lTag) {
  // A caller refused the semaphore must leave the holder's frame alone.
  if (m_tidPicCommunication == 0 || m_tidPicCommunication != taskIdSelf()) return -1;
  Delay(10);
  StartCyclicTraffic();
  if (SemGivePicCommunication(lTag) != 0) return -1;
  return 0;
}

int CL_PIC::CommandFrame(E_Frame eOpening, const char* pcName, uint8_t ucCode, const uint8_t* pSend, size_t nSend,
                         uint8_t* pAnswer, size_t nAnswer, int lWaitMs, bool bCodeEcho) {
  PIC_DEBUG("ENTRY %s\n", pcName);
  const bool bBracket = eOpening != E_Frame::S;
  const bool bClose = eOpening == E_Frame::B;
  int lTag = 0;
  if (bBracket) {
    lTag = ++m_lSemCount;
    if (BeginDirectModeCommand(lTag) == -1) {
      EndDirectModeCommand(lTag);
      return -1;
    }
  } else if (InitiateNewCommand() != 0) {
    return -1;
  }
  if (WriteByte(static_cast<char>(ucCode), -1) != 0 && bCodeEcho) {
    if (bClose) EndDirectModeCommand(lTag);
    return -10;
  }
  for (size_t i = 0; i < nSend; ++i) WriteByte(static_cast<char>(pSend[i]), static_cast<int>(i));
  if (m_bCommandDelay && lWaitMs > 0) Delay(lWaitMs);
  for (size_t i = 0; i < nAnswer; ++i) {
    char c = 0;
    if (ReadByte(&c, static_cast<int>(i)) == 0) pAnswer[i] = static_cast<uint8_t>(c);
  }
  char cStatus = 0;
  ReadByte(&cStatus, -1);
  if (bClose) EndDirectModeCommand(lTag);
  PIC_DEBUG("Status %s = 0x%X\n", pcName, static_cast<uint8_t>(cStatus));
  PIC_DEBUG("EXIT  %s\n", pcName);
  return static_cast<uint8_t>(cStatus) == kStatusOk ? 0 : -1;
}

// --- Failure bookkeeping ---------------------------------------------------

void CL_PIC::SetPICCommunicationFailed(short sCauses) {
  m_sPICCommunicationFailed = static_cast<int16_t>(m_sPICCommunicationFailed | sCauses);
  if (CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured() &&
      CL_PICNeighbours::m_pfnUsvSetStateAndFail != nullptr)
    CL_PICNeighbours::m_pfnUsvSetStateAndFail(tqPICFail, true);
}

void CL_PIC::ResetPICCommunicationFailed(short sCauses) {
  m_sPICCommunicationFailed = static_cast<int16_t>(m_sPICCommunicationFailed & ~sCauses);
  if (CL_PICNeighbours::m_pfnUsvObjectConfigured != nullptr && CL_PICNeighbours::m_pfnUsvObjectConfigured() &&
      CL_PICNeighbours::m_pfnUsvSetStateAndFail != nullptr)
    CL_PICNeighbours::m_pfnUsvSetStateAndFail(tqWatching, false);
}

void CL_PIC::PICErrorController(int lResult, short sCauses) {
  if (lResult == -1) {
    SetPICCommunicationFailed(sCauses);
  } else if ((m_sPICCommunicationFailed & sCauses) == sCauses) {
    ResetPICCommunicationFailed(sCauses);
  }
}

// --- Slots of the operations built elsewhere -------------------------------

int CL_PIC::Init() { return -1; }
int CL_PIC::InitAfterNewObject() { return -1; }
int CL_PIC::PICTestFrame(int, int, int, int, char*) { return -1; }
int CL_PIC::InitExternalEEPROMDisplayMessage() { return -1; }
bool CL_PIC::IsNewPinOutActive() { return true; }
int CL_PIC::PicSearchAndUpdate_M410M610N610() { return -1; }
int CL_PIC::VerifyPicFirmware() { return -1; }
int CL_PIC::SetPICVersionInteralMember() { return -1; }
int CL_PIC::ReadFWImage() { return -1; }
int CL_PIC::CheckTempValues() { return -1; }
int CL_PIC::GetAkkuTestDelay_MS() { return 1000; }
int CL_PIC::PowerOffWithDisplayMessage(int) { return -1; }
int CL_PIC::PowerOffWithDisplayMessageAndWaitForResetButton(int) { return -1; }
int CL_PIC::ConfirmPower() {
  return CommandFrame(E_Frame::B, "ConfirmPower", 0x22, nullptr, 0, nullptr, 0, 0, false);
}
int CL_PIC::HardwareMonitorSupport(bool) { return -1; }
int CL_PIC::ChassisFan1TemperatureDependencyMode(int) { return -1; }
int CL_PIC::ChassisFan2TemperatureDependencyMode(int) { return -1; }
int CL_PIC::ChassisFansOperatingMode(int) { return 0; }
int CL_PIC::ExternalEEPROMMemoryRead(int) { return -1; }
int CL_PIC::ExternalEEPROMMemoryWrite(int, const char*) { return -1; }
int CL_PIC::ExternalEEPROMMemoryShowMessageOnDisplay(int) { return -1; }
int CL_PIC::ShowMessageOnDisplay(const char*) { return -1; }
int CL_PIC::UpdateRequestTrigger(uint16_t, uint16_t, uint16_t) { return -1; }
int CL_PIC::ExternalEEPROMErrorAreaCurrentLogPointer() { return -1; }
int CL_PIC::ExternalEEPROMErrorAreaReadErrorRecord(int) { return -1; }
int CL_PIC::ExternalEEPROMErrorAreaClearAllErrors() { return -1; }
int CL_PIC::FlashMicrocontrollerInformation() { return -1; }
int CL_PIC::ImageBlockRead(int) { return -1; }
int CL_PIC::ImageBlockWrite(int) { return -1; }
int CL_PIC::FinalizeUpdate() { return -1; }
int CL_PIC::ColdReset() { return -1; }
int CL_PIC::DisplayMessage(int) { return -1; }
int CL_PIC::ProgramPic() { return -1; }
int CL_PIC::AnalyzeErrorLogger() { return -1; }
int CL_PIC::PICCycleDataReadWrite() { return -1; }
