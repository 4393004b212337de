#include "Lcd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "FastDeviceReplacementManager.h"
#include "Frame.h"
#include "FrameHandlerMainDisplay.h"
#include "GlobalDebug.h"
#include "LanguageHandler.h"
#include "ObjVerwBootStatus.h"
#include "PIC.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "regAccess.h"
#include "sysLib.h"
#include "taskLib.h"
#include "XmlLanguageReader.h"

CL_Lcd* g_pLcd = nullptr;
SEM_ID CL_Lcd::m_pSemIECDisplay = nullptr;

namespace {

constexpr int kTaskPriority = 251;
constexpr int kDebugComponent = 53;
constexpr size_t kTaskStack = 10000;
// The longest text a display function builds: the whole screen.
constexpr size_t kScreenMax = 80;

int LcdFunc(CL_Lcd* pLcd) {
  pLcd->Run();
  return 0;
}

int BatteryEmptyTask(CL_Lcd* pLcd) { return pLcd->BatteryEmptySyncCall(); }

const char* Bool(bool b) { return b ? "true" : "false"; }

}  // namespace

CL_Lcd::CL_Lcd(uint32_t ulLineWidth, uint32_t ulNumberOfLines, CL_FastDeviceReplacementManager* pFDRManager)
    : m_ulLineWidth(ulLineWidth), m_ulNumberOfLines(ulNumberOfLines), m_pFDRManager(pFDRManager) {
  m_pSystemDisplayText = new char[Size()];
  m_pIECDisplayText = new char[Size()];
  std::memset(m_pSystemDisplayText, ' ', Size());
  std::memset(m_pIECDisplayText, ' ', Size());
  m_pSemDisplayMode = semBCreate(SEM_Q_FIFO, SEM_FULL);
  m_pSemDisplay = semBCreate(SEM_Q_FIFO, SEM_FULL);
  m_pSemFrames = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
  if (m_pSemIECDisplay == nullptr) m_pSemIECDisplay = semBCreate(SEM_Q_FIFO, SEM_FULL);
  if (m_pSemDisplayMode == nullptr || m_pSemDisplay == nullptr || m_pSemIECDisplay == nullptr ||
      m_pSemFrames == nullptr)
    throw std::bad_alloc();
  m_pXmlLanguageReader = new CL_XmlLanguageReader();
  m_pLanguageHandler = new CL_LanguageHandler(m_pXmlLanguageReader);
  m_pFrameHandler = new CL_FrameHandlerMainDisplay(this);
  if (m_pFDRManager != nullptr)
    m_pFDRManager->SetLcd(this);
  else if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, 1, 8, __LINE__, "CL_Lcd::CL_Lcd: no device-replacement manager\n");
  g_pLcd = this;
  m_bConstructed = true;
}

CL_Lcd::~CL_Lcd() {
  if (g_pLcd == this) g_pLcd = nullptr;
  // The key task works on this object: it goes first.
  if (m_tidButton != TASK_ID_NULL) taskDelete(m_tidButton);
  if (m_pFDRManager != nullptr) m_pFDRManager->SetLcd(nullptr);
  delete m_pFrameHandler;
  delete m_pLanguageHandler;
  delete m_pXmlLanguageReader;
  delete[] m_pSystemDisplayText;
  delete[] m_pIECDisplayText;
  semDelete(m_pSemDisplayMode);
  semDelete(m_pSemDisplay);
  semDelete(m_pSemFrames);
}

bool CL_Lcd::HasDriver() const { return g_pPIC != nullptr; }

int CL_Lcd::TickRate() {
  const int lRate = QuorvaneSysClkRate(sysClkRateGet());
  return lRate > 0 ? lRate : 1000;
}

bool CL_Lcd::Take(SEM_ID sem) { return sem != nullptr && semTake(sem, TickRate()) == OK; }

uint32_t CL_Lcd::NowMs() { return static_cast<uint32_t>(QuorvaneGetTimer1Iec()); }

int32_t CL_Lcd::ReadKeys() {
  if (g_pQuorvanePCFpga == nullptr) return -1;
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  if (ulBase == 0) return -1;
  return static_cast<int32_t>(RegWindow(ulBase + CL_PIC::kBlockOffset).read32(CL_PIC::kKeyboard) & kKeysAll);
}

int CL_Lcd::Init() {
  if (m_tidButton != TASK_ID_NULL) return 0;
  // The defaults of the parameters the board object binds to these.
  m_ulTimeCombiButtonsPressedMS = 0;
  m_ulTimeAllButtonsPressedMS = 5000;
  m_ulTimeToLockDisplayS = 30;
  const TASK_ID tid = taskSpawn("TaskLcdButton", kTaskPriority, VX_FP_TASK, kTaskStack,
                                reinterpret_cast<FUNCPTR>(&LcdFunc), reinterpret_cast<_Vx_usr_arg_t>(this));
  if (tid == TASK_ID_ERROR) return -1;
  m_tidButton = tid;
  return 0;
}

void CL_Lcd::Run() {
  for (;;) {
    PollButtons();
    taskDelay(std::max(1, TickRate() / 20));
  }
}

void CL_Lcd::PollButtons() {
  const int32_t lKeys = ReadKeys();
  if (lKeys >= 0) m_lButtonReg = lKeys;
  if (m_bSystemMenueDisabled) return;
  switch (m_lButtonReg & kKeysAll) {
    case 0:
      m_bSingleButtonPressed = m_bCombiButtonPressed = m_bAllButtonPressed = false;
      break;
    case kKeyUp:
    case kKeyDown:
    case kKeyEnter:
      if (!m_bSingleButtonPressed) {
        const int32_t k = m_lButtonReg & kKeysAll;
        if (k == kKeyUp)
          ButtonUpClick();
        else if (k == kKeyDown)
          ButtonDownClick();
        else
          ButtonEnterClick();
        m_bSingleButtonPressed = true;
      }
      m_bCombiButtonPressed = m_bAllButtonPressed = false;
      break;
    case kKeyUp | kKeyDown:
    case kKeyUp | kKeyEnter:
    case kKeyDown | kKeyEnter:
      if (!m_bCombiButtonPressed) {
        m_bCombiButtonPressed = true;
        const int32_t k = m_lButtonReg & kKeysAll;
        if (k == (kKeyUp | kKeyEnter))
          ButtonEnterAndUpClick();
        else if (k == (kKeyDown | kKeyEnter))
          ButtonEnterAndDownClick();
      }
      m_bSingleButtonPressed = m_bAllButtonPressed = false;
      break;
    default:  // all three
      if (!m_bAllButtonPressed) {
        m_bAllButtonPressed = true;
        m_lStateAllButtonPressed = 0;
      } else if (m_lStateAllButtonPressed == 0) {
        m_ulStartTimerAllButtonsPressed = NowMs();
        m_lStateAllButtonPressed = 1;
      } else if (m_lStateAllButtonPressed == 1) {
        m_ulActualTimerAllButtonsPressed = NowMs();
        m_ulDiffTimerAllButtonsPressed = m_ulActualTimerAllButtonsPressed - m_ulStartTimerAllButtonsPressed;
        if (m_ulDiffTimerAllButtonsPressed > m_ulTimeAllButtonsPressedMS) {
          AllButtonsClick();
          m_lStateAllButtonPressed = 2;
        }
      }
      m_bSingleButtonPressed = m_bCombiButtonPressed = false;
      break;
  }
}

int CL_Lcd::Show() {
  printf("m_ulLineWidth =%u\n", m_ulLineWidth);
  printf("m_ulNumberOfLines =%u\n", m_ulNumberOfLines);
  printf("m_eDisplayMode =%d\n", m_eDisplayMode);
  printf("m_bSingleButtonPressed =%s\n", Bool(m_bSingleButtonPressed));
  printf("m_bCombiButtonPressed =%s\n", Bool(m_bCombiButtonPressed));
  printf("m_bAllButtonPressed =%s\n", Bool(m_bAllButtonPressed));
  printf("m_lButtonReg =0x%X\n", static_cast<unsigned>(m_lButtonReg));
  printf("m_ulStartTimerAllButtonsPressed =%u\n", m_ulStartTimerAllButtonsPressed);
  printf("m_ulActualTimerAllButtonsPressed =%u\n", m_ulActualTimerAllButtonsPressed);
  printf("m_ulDiffTimerAllButtonsPressed =%u\n", m_ulDiffTimerAllButtonsPressed);
  printf("m_bChangeDisplayModeLocked =%s\n", Bool(m_bChangeDisplayModeLocked));
  printf("m_ulStartTimerDisplayChangeLock =%u\n", m_ulStartTimerDisplayChangeLock);
  printf("m_ulActualTimerDisplayChangeLock =%u\n", m_ulActualTimerDisplayChangeLock);
  printf("m_ulDiffTimerDisplayChangeLock =%u\n", m_ulDiffTimerDisplayChangeLock);
  printf("m_ulTimeToLockDisplayMS =%u\n", m_ulTimeToLockDisplayMS);
  printf("m_lStateAllButtonPressed =%d\n", m_lStateAllButtonPressed);
  printf("m_lNumberOfAccuChargingChanges =%d\n", m_lNumberOfAccuChargingChanges);
  printf("m_bChargingActive =%s\n", Bool(m_bChargingActive));
  printf("m_bNoMoreDisplayCommunication =%s\n", Bool(m_bNoMoreDisplayCommunication));
  if (g_pPIC != nullptr) {
    printf("AccuConnected     =%s\n", Bool(g_pPIC->AccuConnected() != 0));
    printf("AccuCharging      =%s\n", Bool(g_pPIC->AccuCharging() != 0));
  }
  if (g_pQuorvanePCFpga != nullptr && CL_QuorvanePCFpga::GetBaseAddr() != 0) {
    const uint16_t uw =
        RegWindow(CL_QuorvanePCFpga::GetBaseAddr() + CL_PIC::kBlockOffset).read16(CL_PIC::kCtrlState);
    printf("PICStatus = 0x%X\n", static_cast<unsigned>(uw & 0xFFF));
  }
  fflush(stdout);
  return 0;
}

// --- Character table --------------------------------------------------------

char CL_Lcd::GetDisplayHexCodeFromAsciiCode(char cAscii) {
  static constexpr uint8_t kMap[][2] = {
      {0x00, 0x20}, {0x0A, 0x20}, {0x80, 0x20}, {0x24, 0xA2}, {0x40, 0xA0}, {0x5B, 0xFA}, {0x5C, 0xFB},
      {0x5D, 0xFC}, {0x5E, 0x1D}, {0x5F, 0xC4}, {0x60, 0x27}, {0x7B, 0xFD}, {0x7C, 0xFE}, {0x7D, 0xFF},
      {0x7E, 0xCE}, {0xA7, 0x5F}, {0xB0, 0x80}, {0xB2, 0x82}, {0xB3, 0x83}, {0xB4, 0x27}, {0xB5, 0x8F},
      {0xC4, 0x5B}, {0xD6, 0x5C}, {0xDC, 0x5E}, {0xE4, 0x7B}, {0xF6, 0x7C}, {0xFC, 0x7E},
  };
  const uint8_t in = static_cast<uint8_t>(cAscii);
  for (const auto& row : kMap)
    if (row[0] == in) return static_cast<char>(row[1]);
  return cAscii;
}

// --- Screen text ------------------------------------------------------------

int CL_Lcd::CheckPositionInDisplay(int lLine, int lColumn, unsigned ulLength) const {
  if (lColumn < 1 || static_cast<uint32_t>(lColumn) > m_ulLineWidth) return kPosError;
  if (lLine < 1 || static_cast<uint32_t>(lLine) > m_ulNumberOfLines) return kPosError;
  const uint64_t ullEnd = static_cast<uint64_t>(lLine - 1) * m_ulLineWidth + lColumn + ulLength - 1;
  if (ullEnd > Size()) return kPosError;
  return 0;
}

int CL_Lcd::SetMessage(int lLine, int lColumn, const char* pcText, unsigned ulLength) {
  if (pcText == nullptr) return kPosError;
  if (CheckPositionInDisplay(lLine, lColumn, ulLength) != 0) return kPosError;
  const size_t ulStart = static_cast<size_t>(lLine - 1) * m_ulLineWidth + lColumn - 1;
  size_t n = ulLength != 0 ? ulLength : std::strlen(pcText);
  // What would fall beyond the image is never shown: dropped.
  n = std::min(n, Size() - ulStart);
  // A text shorter than the length it came with is filled with blanks,
  // never read past its end.
  const size_t ulText = strnlen(pcText, n);
  std::memcpy(CurrentText() + ulStart, pcText, ulText);
  std::memset(CurrentText() + ulStart + ulText, ' ', n - ulText);
  return 0;
}

int CL_Lcd::ClearMessage(int lLine, int lColumn, unsigned ulCount) {
  if (CheckPositionInDisplay(lLine, lColumn, ulCount) != 0) return kPosError;
  const size_t ulStart = static_cast<size_t>(lLine - 1) * m_ulLineWidth + lColumn - 1;
  std::memset(CurrentText() + ulStart, ' ', ulCount);
  return 0;
}

int CL_Lcd::ClearMessageLine(int lLine) { return ClearMessage(lLine, 1, m_ulLineWidth); }

int CL_Lcd::ClearAllMessages() {
  std::memset(CurrentText(), ' ', Size());
  return 0;
}

int CL_Lcd::SetLine1(const char* pcText, unsigned ulLength) { return SetLine(1, pcText, ulLength); }
int CL_Lcd::SetLine2(const char* pcText, unsigned ulLength) {
  return m_ulNumberOfLines >= 2 ? SetLine(2, pcText, ulLength) : 0;
}
int CL_Lcd::SetLine3(const char* pcText, unsigned ulLength) {
  return m_ulNumberOfLines >= 3 ? SetLine(3, pcText, ulLength) : 0;
}
int CL_Lcd::SetLine4(const char* pcText, unsigned ulLength) {
  return m_ulNumberOfLines >= 4 ? SetLine(4, pcText, ulLength) : 0;
}

int CL_Lcd::SetDisplayLine(int lLine, int lColumn, const char* pcText, unsigned ulLength) {
  if (pcText == nullptr) return kPosError;
  if (lColumn < 1 || static_cast<uint32_t>(lColumn) > m_ulLineWidth) return kPosError;
  unsigned n = ulLength != 0 ? ulLength : static_cast<unsigned>(std::strlen(pcText));
  n = std::min<unsigned>(n, m_ulLineWidth - lColumn + 1);
  if (n == 0) return 0;
  return Set(lLine, lColumn, pcText, n);
}

int CL_Lcd::SetDisplayText(int lLine, int lColumn, const char* pcText, unsigned ulLength) {
  return Set(lLine, lColumn, pcText, ulLength);
}

int CL_Lcd::SetInt32(int lLine, int lColumn, int32_t lValue) {
  char ac[16];
  snprintf(ac, sizeof ac, "%d", lValue);
  // Never more than a line.
  const size_t n = std::min<size_t>(std::strlen(ac), m_ulLineWidth);
  ac[n] = '\0';
  return Set(lLine, lColumn, ac, 0);
}

int CL_Lcd::SetDefaultDisplay() {
  if (m_eDisplayMode == eIECMode) ChangeDisplayMode_System(eSystemMode);
  m_bBatteryEmptyShown = false;
  m_bTempWarningShown = false;
  m_bDiagMessageActive = false;
  m_bNoMoreDisplayCommunication = false;
  return 0;
}

int CL_Lcd::ResetDiag() {
  if (!m_bDiagMessageActive) return 0;
  if (!Take(m_pSemDisplay)) return kSemError;
  const int r = SetDefaultDisplay();
  semGive(m_pSemDisplay);
  return r;
}

int CL_Lcd::BatteryEmptyAsync() {
  if (m_bBatteryEmptyShown || !CL_ObjVerwBootStatus::GetQuorvaneBootState()) return 0;
  m_bBatteryEmptyShown = true;
  const TASK_ID tid = taskSpawn("TaskLcdOut", kTaskPriority, VX_FP_TASK, kTaskStack,
                                reinterpret_cast<FUNCPTR>(&BatteryEmptyTask), reinterpret_cast<_Vx_usr_arg_t>(this));
  return tid == TASK_ID_ERROR ? -1 : 0;
}

// --- Modes ------------------------------------------------------------------

int CL_Lcd::ChangeDisplayMode_System(int) {
  m_eDisplayMode = eSystemMode;
  return 0;
}

int CL_Lcd::ChangeDisplayMode_IEC(int lMode) {
  if ((lMode == eSystemMode || lMode == eIECMode) && lMode == m_eDisplayMode) return kAlreadySet;
  if (m_bDiagMessageActive || m_bNoMoreDisplayCommunication) return -1;
  if (m_bChangeDisplayModeLocked) {
    m_ulActualTimerDisplayChangeLock = NowMs();
    m_ulDiffTimerDisplayChangeLock = m_ulActualTimerDisplayChangeLock - m_ulStartTimerDisplayChangeLock;
    if (m_ulDiffTimerDisplayChangeLock <= m_ulTimeToLockDisplayMS) return -1;
    m_bChangeDisplayModeLocked = false;
  }
  if (lMode == eSystemMode || lMode == eIECMode) m_eDisplayMode = lMode;
  return 0;
}

int CL_Lcd::AllButtonsClick() {
  m_bChangeDisplayModeLocked = false;
  DisplayModeSet_IEC(m_eDisplayMode == eSystemMode ? eIECMode : eSystemMode);
  m_ulStartTimerDisplayChangeLock = NowMs();
  m_ulTimeToLockDisplayMS = 1000u * m_ulTimeToLockDisplayS;
  m_bChangeDisplayModeLocked = true;
  return 0;
}

// --- Keys and frames ----------------------------------------------------------

int CL_Lcd::FrameKey(int32_t lKey, const char* pcFunction) {
  if (m_pCurrentFrame == nullptr) return 0;
  if (!TakeFrameLock()) return kSemError;
  int r = 0;
  if (m_pCurrentFrame != nullptr) {
    if (lKey == kKeyUp)
      r = m_pCurrentFrame->ScrollUp();
    else if (lKey == kKeyDown)
      r = m_pCurrentFrame->ScrollDown();
    else
      r = m_pCurrentFrame->Enter();
  }
  const bool bService = m_bServiceFrame;
  GiveFrameLock();
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::Insert(kDebugComponent, 1, 8, __LINE__, "%s: frame key %d gave %d\n", pcFunction, lKey, r);
  if (m_pFDRManager != nullptr)
    m_pFDRManager->FDRTimeoutTrigger();
  else if (!bService)
    CL_GlobalDebug::InsertMsgInternalSoftwareError(pcFunction, __LINE__);
  return r;
}

int CL_Lcd::ButtonEnterClick() { return FrameKey(kKeyEnter, "CL_Lcd::ButtonEnterClick"); }
int CL_Lcd::ButtonUpClick() { return FrameKey(kKeyUp, "CL_Lcd::ButtonUpClick"); }
int CL_Lcd::ButtonDownClick() { return FrameKey(kKeyDown, "CL_Lcd::ButtonDownClick"); }

int CL_Lcd::ShowCurrentFrame() {
  if (!m_bConstructed) return ERR_LCD_NO_DISPLAY;
  if (!m_bFDRInProgress) {
    if (g_pLcd == nullptr || !HasDriver()) return ERR_LCD_NO_DISPLAY;
    return SetPredefinedDisplayMessages(eDefaultDisplay, 0, "");
  }
  if (m_pCurrentFrame == nullptr) return ERR_LCD_NO_CURRENT_FRAME;
  return m_pCurrentFrame->Show();
}

int CL_Lcd::ShowFrameForService(int32_t lFrameId) {
  if (!TakeFrameLock()) return kSemError;
  int r = 0;
  if (lFrameId == 0) {
    // Only a frame the shell opened is closed here: a running replacement
    // keeps the screen.
    if (m_bServiceFrame) {
      m_bServiceFrame = false;
      m_bFDRInProgress = false;
    }
    r = ShowCurrentFrame();
  } else {
    CL_Frame* pFrame = nullptr;
    r = m_pFrameHandler != nullptr ? m_pFrameHandler->GetFrame(lFrameId, &pFrame) : ERR_LCD_INTERNAL_NULLPOINTER;
    if (r == 0 && m_bFDRInProgress && !m_bServiceFrame) r = -1;
    if (r == 0) {
      CL_Frame* pBefore = m_pCurrentFrame;
      const bool bServiceBefore = m_bServiceFrame, bFdrBefore = m_bFDRInProgress;
      pFrame->ResetViewPosition();
      m_pCurrentFrame = pFrame;
      m_bServiceFrame = true;
      m_bFDRInProgress = true;
      r = ShowCurrentFrame();
      // A frame that cannot be shown leaves the screen as it was.
      if (r != 0) {
        m_pCurrentFrame = pBefore;
        m_bServiceFrame = bServiceBefore;
        m_bFDRInProgress = bFdrBefore;
      }
    }
  }
  GiveFrameLock();
  return r;
}

int CL_Lcd::SetDisplayOutput(std::vector<std::string>* pStrings, uint32_t ulFirst, uint32_t ulCount) {
  if (pStrings == nullptr) return ERR_LCD_WRONG_PARAMETER;
  if (g_pLcd == nullptr || !HasDriver()) return 0;
  SetPredefinedDisplayMessages(eClearCompleteDisplay, 0, "");
  const size_t n = pStrings->size();
  if (n <= ulFirst || ulCount == 0) return 0;
  for (uint32_t i = 1; i <= m_ulNumberOfLines; ++i) {
    std::string& s = (*pStrings)[ulFirst + i - 1];
    if (s.size() < m_ulLineWidth) s.append(m_ulLineWidth - s.size(), ' ');
    SetLine(static_cast<int>(i), s.c_str(), m_ulLineWidth);
    if (i == n - ulFirst || i == ulCount) break;
  }
  return 0;
}

// --- IEC display functions --------------------------------------------------

namespace {

// Holds the IEC functions' semaphore for one call.
class IecLock {
 public:
  IecLock() : m_bTaken(CL_Lcd::m_pSemIECDisplay != nullptr &&
                       semTake(CL_Lcd::m_pSemIECDisplay, QuorvaneSysClkRate(sysClkRateGet())) == OK) {}
  ~IecLock() {
    if (m_bTaken) semGive(CL_Lcd::m_pSemIECDisplay);
  }
  bool Taken() const { return m_bTaken; }

 private:
  bool m_bTaken;
};

constexpr int kNoDisplay = -2, kNotIec = -3, kModeRefused = -11;

}  // namespace

int CL_Lcd::DisplayModeSet_IEC(int lMode) {
  if (g_pLcd == nullptr) return kNoDisplay;
  return g_pLcd->ChangeDisplayMode_IEC(lMode) == -1 ? kModeRefused : 0;
}

int CL_Lcd::DisplayModeGet() {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  return g_pLcd->m_eDisplayMode;
}

int CL_Lcd::DisplayLineWrite(int16_t sLine, int16_t sColumn, const char* pcText) {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  if (g_pLcd->m_eDisplayMode != eIECMode) return kNotIec;
  if (pcText == nullptr || g_pLcd->CheckPositionInDisplay(sLine, sColumn, 0) != 0) return kPosError;
  g_pLcd->ClearMessageLine(sLine);
  return g_pLcd->SetDisplayLine(sLine, sColumn, pcText, 0);
}

int CL_Lcd::DisplayMessageWrite(int16_t sLine, int16_t sColumn, const char* pcText, uint8_t byClear) {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  if (g_pLcd->m_eDisplayMode != eIECMode) return kNotIec;
  if (pcText == nullptr || g_pLcd->CheckPositionInDisplay(sLine, sColumn, 0) != 0) return kPosError;
  if (byClear == 1) g_pLcd->ClearAllMessages();
  return g_pLcd->SetDisplayText(sLine, sColumn, pcText, 0);
}

int CL_Lcd::DisplayClearLine(int16_t sLine) {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  if (g_pLcd->m_eDisplayMode != eIECMode) return kNotIec;
  if (sLine >= 1 && static_cast<uint32_t>(sLine) <= std::min<uint32_t>(4, g_pLcd->m_ulNumberOfLines))
    return g_pLcd->ClearLine(sLine);
  return 0;
}

int CL_Lcd::DisplayClear() {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  if (g_pLcd->m_eDisplayMode != eIECMode) return kNotIec;
  return g_pLcd->ClearCompleteDisplay();
}

int CL_Lcd::DisplayCharWrite(int16_t sLine, int16_t sColumn, char cChar, int16_t sCount) {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  if (g_pLcd->m_eDisplayMode != eIECMode) return kNotIec;
  if (sCount <= 0) return 0;
  // The text never grows past the screen: a larger count is cut there.
  char ac[kScreenMax + 1];
  const size_t n = std::min<size_t>({static_cast<size_t>(sCount), kScreenMax, g_pLcd->Size()});
  std::memset(ac, cChar, n);
  ac[n] = '\0';
  return g_pLcd->SetDisplayText(sLine, sColumn, ac, 0);
}

int CL_Lcd::DisplayLineShift(uint8_t byDirection) {
  if (g_pLcd == nullptr) return kNoDisplay;
  IecLock lock;
  if (!lock.Taken()) return kSemError;
  if (g_pLcd->m_eDisplayMode != eIECMode) return kNotIec;
  return byDirection != 0 ? g_pLcd->ShiftOneLineDown() : g_pLcd->ShiftOneLineUp();
}

int CL_Lcd::DisplayRefreshed(uint8_t* pbyRefreshed) {
  if (g_pLcd == nullptr) return kNoDisplay;
  if (pbyRefreshed == nullptr) return kPosError;
  if (g_pLcd->m_eDisplayMode != eIECMode) {
    *pbyRefreshed = 1;
    return kNotIec;
  }
  *pbyRefreshed = g_pPIC != nullptr ? (g_pPIC->DisplayRefreshed() ? 1 : 0) : 1;
  return 0;
}

int CL_Lcd::DisplayButtonsGet(uint8_t* pbyButtons) {
  const int32_t lKeys = ReadKeys();
  if (lKeys < 0) return kNoDisplay;
  if (pbyButtons != nullptr) *pbyButtons = static_cast<uint8_t>(lKeys);
  return 0;
}

namespace {
int OneKey(char* pc, int32_t lBit) {
  uint8_t by = 0;
  const int r = CL_Lcd::DisplayButtonsGet(&by);
  if (r != 0) return r;
  if (pc != nullptr) *pc = (by & lBit) != 0 ? 1 : 0;
  return 0;
}
}  // namespace

int CL_Lcd::GetButtonUp(char* pc) { return OneKey(pc, kKeyUp); }
int CL_Lcd::GetButtonDown(char* pc) { return OneKey(pc, kKeyDown); }
int CL_Lcd::GetButtonEnter(char* pc) { return OneKey(pc, kKeyEnter); }
int CL_Lcd::DisplayMessageGet(char*) { return 0; }
