// Display texts through the microcontroller: the direct send, the queue
// the driver's task empties, the counters the IEC program reads, and the
// message slots of the external EEPROM.
#include <cstring>

#include "ObjVerwBootStatus.h"
#include "PIC.h"
#include "taskLib.h"

namespace {

// Task switching locked for the life of the object.
struct TaskLocked {
  TaskLocked() { taskLock(); }
  ~TaskLocked() { taskUnlock(); }
  TaskLocked(const TaskLocked&) = delete;
  TaskLocked& operator=(const TaskLocked&) = delete;
};

}  // namespace

uint16_t CL_PIC::TranslateText(const char* pcText, uint8_t* pucOut) const {
  uint16_t uwSum = 0;
  for (size_t i = 0; i < kDisplayChars; ++i) {
    const char c = CL_PICNeighbours::m_pfnLcdHexCode != nullptr ? CL_PICNeighbours::m_pfnLcdHexCode(pcText[i])
                                                                 : pcText[i];
    pucOut[i] = static_cast<uint8_t>(c);
    uwSum = static_cast<uint16_t>(uwSum + pucOut[i]);
  }
  return uwSum;
}

int CL_PIC::ShowMessageOnDisplay(const char* pcText) {
  uint8_t auc[kDisplayChars + 2];
  const uint16_t uwSum = TranslateText(pcText, auc);
  auc[kDisplayChars] = static_cast<uint8_t>(uwSum >> 8);
  auc[kDisplayChars + 1] = static_cast<uint8_t>(uwSum);
  const int r = CommandFrame(E_Frame::B, "ShowMessageOnDisplay", 0x43, auc, sizeof auc, nullptr, 0, 20, true);
  m_bDisplayMessageWriteActive = false;
  return r;
}

int CL_PIC::ChangeMessageOnDisplay(const char* pcText, bool bSync) {
  if (pcText == nullptr) return -1;
  if (m_bFwImageModeActive) return 0;
  const bool bQueued = m_bForceAsyncOutput != 0 || (!bSync && CL_ObjVerwBootStatus::GetQuorvaneBootState());
  if (!bQueued) {
    {
      TaskLocked l;
      m_ulIECActualDisplayMessageCount = m_ulIECSetDisplayMessageCount;
      m_cIECDisplayState = 0;
      m_bIECDisplayTransferRunning = false;
    }
    return ShowMessageOnDisplay(pcText);
  }
  // The caller's text may be shorter than a screen: what follows its end
  // counts as blanks.
  char ac[kDisplayChars];
  const size_t n = strnlen(pcText, kDisplayChars);
  std::memcpy(ac, pcText, n);
  std::memset(ac + n, ' ', kDisplayChars - n);
  TaskLocked l;
  if (std::memcmp(ac, m_sIECDisplayString, kDisplayChars) == 0) {
    if (m_cIECDisplayState == 0) m_ulIECActualDisplayMessageCount = m_ulIECSetDisplayMessageCount;
    return 0;
  }
  m_cIECDisplayState = m_bIECDisplayTransferRunning ? 3 : 1;
  m_bDisplayMessageWriteActive = true;
  std::memcpy(m_sIECDisplayString, ac, kDisplayChars);
  return 0;
}

int CL_PIC::QueuedDisplayTransfer() {
  if (m_cIECDisplayState == 0 || m_bFwImageModeActive) return 0;
  uint32_t ulMs = 0;
  if (CL_PICNeighbours::m_pfnControllerTimer1 == nullptr || !CL_PICNeighbours::m_pfnControllerTimer1(&ulMs) ||
      ulMs <= kDisplayHoldMs)
    return 0;
  uint32_t ulCountSent = 0;
  {
    TaskLocked l;
    std::memcpy(m_sIECDisplayStringSent, m_sIECDisplayString, kDisplayChars);
    m_bIECDisplayTransferRunning = true;
    ulCountSent = m_ulIECSetDisplayMessageCount;
  }
  const int r = ShowMessageOnDisplay(m_sIECDisplayStringSent);
  TaskLocked l;
  if (r != 0) {
    // Sent again next cycle; the text is still pending.
    m_bIECDisplayTransferRunning = false;
    m_bDisplayMessageWriteActive = true;
    return r;
  }
  // A text queued during the send is not on the display yet: the count
  // stands where it stood when this one was taken.
  m_ulIECActualDisplayMessageCount = m_cIECDisplayState == 1 ? m_ulIECSetDisplayMessageCount : ulCountSent;
  m_bIECDisplayTransferRunning = false;
  m_cIECDisplayState = m_cIECDisplayState == 1 ? 0 : 1;
  if (m_cIECDisplayState != 0) m_bDisplayMessageWriteActive = true;
  return 0;
}

int CL_PIC::IncrementIECSetDisplayMessageCount() {
  TaskLocked l;
  ++m_ulIECSetDisplayMessageCount;
  return 0;
}

bool CL_PIC::DisplayRefreshed() {
  TaskLocked l;
  return m_ulIECSetDisplayMessageCount == m_ulIECActualDisplayMessageCount;
}

int CL_PIC::SetForceAsyncOutput(int lOn) {
  m_bForceAsyncOutput = lOn;
  uint32_t ulMs = 0;
  if (CL_PICNeighbours::m_pfnControllerTimer1 == nullptr || !CL_PICNeighbours::m_pfnControllerTimer1(&ulMs))
    return -6502;
  return 0;
}

int CL_PIC::ExternalEEPROMMemoryWrite(int lMessage) {
  if (lMessage < 0 || lMessage > 0xFF) return -1;
  uint8_t auc[1 + kDisplayChars + 2];
  auc[0] = static_cast<uint8_t>(lMessage);
  const uint16_t uwSum = TranslateText(m_sDisplayString, auc + 1);
  auc[1 + kDisplayChars] = static_cast<uint8_t>(uwSum >> 8);
  auc[2 + kDisplayChars] = static_cast<uint8_t>(uwSum);
  return InDirectMode([&] {
    WriteByte(0x41, -1);
    for (size_t i = 0; i < sizeof auc; ++i) WriteByte(static_cast<char>(auc[i]), static_cast<int>(i));
    if (m_bCommandDelay) taskDelay(MsToTicks(20));
    char cStatus = 0;
    ReadByte(&cStatus, -1);
    WaitForTxFIFOAndUARTEmpty();
    return static_cast<uint8_t>(cStatus) == kStatusOk ? 0 : -1;
  });
}

int CL_PIC::ExternalEEPROMMemoryRead(int lMessage) {
  if (lMessage < 0 || lMessage > 0xFF) return -1;
  const uint8_t uc = static_cast<uint8_t>(lMessage);
  uint8_t auc[kDisplayChars + 2];
  std::memcpy(auc, m_sExternalEEPROMData, kDisplayChars);
  const int r = CommandFrame(E_Frame::B, "ExternalEEPROMMemoryRead", 0x40, &uc, 1, auc, sizeof auc, 20, false);
  std::memcpy(m_sExternalEEPROMData, auc, kDisplayChars);
  return r;
}

int CL_PIC::ExternalEEPROMMemoryShowMessageOnDisplay(int lMessage) {
  if (lMessage < 0 || lMessage > 0xFF) return -1;
  const uint8_t uc = static_cast<uint8_t>(lMessage);
  return CommandFrame(E_Frame::B, "ExternalEEPROMMemoryShowMessageOnDisplay", 0x42, &uc, 1, nullptr, 0, 30, false);
}

int CL_PIC::InitExternalEEPROMDisplayMessage(int lSlot, const char* pcText) {
  if (pcText == nullptr) return -1;
  const size_t n = strnlen(pcText, kDisplayChars + 1);
  if (n > kDisplayChars) return -1;
  std::memcpy(m_sDisplayString, pcText, n);
  std::memset(m_sDisplayString + n, ' ', kDisplayChars + 1 - n);
  ExternalEEPROMMemoryWrite(lSlot);
  return 0;
}
