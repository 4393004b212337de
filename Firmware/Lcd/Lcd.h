#pragma once
// The front display: a text screen of m_ulNumberOfLines lines of
// m_ulLineWidth characters with three keys (up, down, enter). It keeps a
// text image for each owner of the screen (system and IEC mode), decides
// who may write, runs the key task and offers the IEC display functions.
// The concrete displays put the images on their hardware.

#include <cstdint>
#include <string>
#include <vector>

#include "semLib.h"
#include "taskLib.h"

class CL_FastDeviceReplacementManager;
class CL_XmlLanguageReader;
class CL_LanguageHandler;
class CL_FrameHandler;
class CL_Frame;

enum E_Display_PredefinedMessages {
  eClearCompleteDisplay = 0,
  eClearLine = 1,
  eDefaultDisplay = 2,
  eReserved = 3,
  eSoftwareReset = 4,
  eShutdown = 5,
  eRefreshIpAdress = 6,
  eRefreshBootState = 7,
  eBatteryEmpty = 8,
  eTempWarning = 9,
  eFPGAUpdateStart = 10,
  eFPGAUpdateEnd = 11,
  eFPGAUpdateFailed = 12,
};

constexpr int ERR_LCD_WRONG_PARAMETER = -6501;
constexpr int ERR_LCD_INTERNAL_NULLPOINTER = -6502;
constexpr int ERR_LCD_NO_DISPLAY = -6504;
constexpr int ERR_LCD_FRAME_ALREADY_REGISTERED = -6521;
constexpr int ERR_LCD_FRAME_NOT_FOUND = -6522;
constexpr int ERR_LCD_NO_CURRENT_FRAME = -6523;
constexpr int ERR_LCD_FRAME_NO_SELECTION_TO_ENTER = -6524;
constexpr int ERR_LCD_FRAME_NO_PREVIOUS_FRAME = -6525;
constexpr int ERR_LCD_SELECTION_NOCURRENTSELECTION = -6541;
constexpr int ERR_LCD_SELECTION_INVALID_ENTRY = -6542;

class CL_Lcd {
 public:
  enum E_DisplayMode : int32_t { eSystemMode = 0, eIECMode = 1 };
  // The key bits of the front panel register.
  static constexpr int32_t kKeyUp = 1, kKeyDown = 2, kKeyEnter = 4, kKeysAll = 7;
  // The key task's time-outs and results.
  static constexpr int kPosError = -10, kAlreadySet = 99;
  static constexpr int kSemError = -1;

  CL_Lcd(uint32_t ulLineWidth, uint32_t ulNumberOfLines, CL_FastDeviceReplacementManager* pFDRManager);
  virtual ~CL_Lcd();

  virtual int Init();
  virtual int Show();
  virtual int SetPredefinedDisplayMessages(E_Display_PredefinedMessages eMessage, int lArgument,
                                           const char* pcText) = 0;
  virtual int BatteryEmptyAsync();
  virtual int BatteryEmptySync() = 0;
  virtual int SetDisplayMessage(char cClearMask, char cWriteMask, const char* pcLine1, const char* pcLine2,
                                const char* pcLine3, const char* pcLine4) = 0;
  virtual int SetDisplayMessage(char cClearMask, const char* pcText, int lLine, int lColumn, unsigned ulLength) = 0;
  // Keeps the screen now shown until the controller restarts: no further
  // display command goes out (an update's final screen).
  void KeepScreen() { m_bNoMoreDisplayCommunication = true; }
  bool ScreenKept() const { return m_bNoMoreDisplayCommunication; }
  virtual int ChangeDisplayMode_IEC(int lMode);
  virtual int ChangeDisplayMode_System(int lMode);
  virtual int ShiftOneLineUp() = 0;
  virtual int ShiftOneLineDown() = 0;
  virtual int ClearCompleteDisplay() = 0;
  virtual int ChangeMessageOnDisplay() { return 0; }
  virtual int SetLine(int lLine, const char* pcText, unsigned ulLength) = 0;
  virtual int Set(int lLine, int lColumn, const char* pcText, unsigned ulLength) = 0;
  virtual int ClearLine(int lLine) = 0;
  virtual int ButtonEnterClick();
  virtual int ButtonUpClick();
  virtual int ButtonDownClick();
  virtual int ButtonEnterAndDownClick() { return 0; }
  virtual int ButtonEnterAndUpClick() { return 0; }
  virtual int AllButtonsClick();
  virtual int Softwarereset() = 0;
  virtual int Shutdown() = 0;
  virtual int RefreshIpAddress() = 0;
  virtual int RefreshBootState(unsigned short usState) = 0;
  virtual int SetDefaultDisplay();
  virtual int TempWarning(const char*, const char*) { return 0; }
  virtual int FGPAUpdateStart(const char*) { return 0; }
  virtual int FGPAUpdateEnd() { return 0; }

  // The character table of the display module (Latin-1 in).
  static char GetDisplayHexCodeFromAsciiCode(char cAscii);

  // Screen text; lines and columns count from 1.
  int CheckPositionInDisplay(int lLine, int lColumn, unsigned ulLength) const;
  int SetMessage(int lLine, int lColumn, const char* pcText, unsigned ulLength);
  int ClearMessage(int lLine, int lColumn, unsigned ulCount);
  int ClearMessageLine(int lLine);
  int ClearAllMessages();
  int SetLine1(const char* pcText, unsigned ulLength);
  int SetLine2(const char* pcText, unsigned ulLength);
  int SetLine3(const char* pcText, unsigned ulLength);
  int SetLine4(const char* pcText, unsigned ulLength);
  int ClearLine1() { return ClearLine(1); }
  int ClearLine2() { return ClearLine(2); }
  int ClearLine3() { return ClearLine(3); }
  int ClearLine4() { return ClearLine(4); }
  int SetDisplayLine(int lLine, int lColumn, const char* pcText, unsigned ulLength);
  int SetDisplayText(int lLine, int lColumn, const char* pcText, unsigned ulLength);
  int SetInt32(int lLine, int lColumn, int32_t lValue);

  bool IsDiagMessageActive() const { return m_bDiagMessageActive; }
  int ResetDiag();
  int GetInternalDisplayMode() const { return m_eDisplayMode; }

  // The frames' output path and the screen a device-replacement dialog
  // gives back.
  int ShowCurrentFrame();
  int SetDisplayOutput(std::vector<std::string>* pStrings, uint32_t ulFirst, uint32_t ulCount);

  void SetFDRInProgress(bool b) { m_bFDRInProgress = b; }
  bool GetFDRInProgress() const { return m_bFDRInProgress; }
  void SetCurrentFrame(CL_Frame* p) { m_pCurrentFrame = p; }
  CL_Frame* GetCurrentFrame() const { return m_pCurrentFrame; }
  void SetFrameHandler(CL_FrameHandler* p) { m_pFrameHandler = p; }
  CL_FrameHandler* GetFrameHandler() const { return m_pFrameHandler; }
  void SetLanguageHandler(CL_LanguageHandler* p) { m_pLanguageHandler = p; }
  CL_LanguageHandler* GetLanguageHandler() const { return m_pLanguageHandler; }
  void SetXmlLanguageReader(CL_XmlLanguageReader* p) { m_pXmlLanguageReader = p; }
  CL_XmlLanguageReader* GetXmlLanguageReader() const { return m_pXmlLanguageReader; }
  CL_FastDeviceReplacementManager* GetFDRManager() const { return m_pFDRManager; }
  // The lock that keeps the frame operations of the key task, the shell
  // and the device-replacement manager apart (recursive; taken before the
  // display's semaphores, with their one-second bound).
  bool TakeFrameLock() { return Take(m_pSemFrames); }
  void GiveFrameLock() { semGive(m_pSemFrames); }
  // A frame shown for service from the shell (no replacement running):
  // frame 0 gives the status screen back. 0, or the frame's error.
  int ShowFrameForService(int32_t lFrameId);
  void SetNumberOfLines(uint32_t ul) { m_ulNumberOfLines = ul; }
  uint32_t GetNumberOfLines() const { return m_ulNumberOfLines; }
  void SetLineWidth(uint32_t ul) { m_ulLineWidth = ul; }
  uint32_t GetLineWidth() const { return m_ulLineWidth; }

  // The key-timing fields the controller board's parameters are bound to.
  uint32_t* Delay2ButtonsPressRef() { return &m_ulTimeCombiButtonsPressedMS; }
  uint32_t* Delay3ButtonsPressRef() { return &m_ulTimeAllButtonsPressedMS; }
  uint32_t* ModeChangeLockRef() { return &m_ulTimeToLockDisplayS; }

  // The key task's body: one poll of the keys (the task calls it every
  // clock rate / 20 ticks).
  void PollButtons();
  void Run();
  int BatteryEmptySyncCall() { return BatteryEmptySync(); }

  // The two text images (lines × width characters each).
  std::string SystemText() const { return std::string(m_pSystemDisplayText, Size()); }
  std::string IECText() const { return std::string(m_pIECDisplayText, Size()); }

  // IEC display functions; results 0, -2 without display, -3 outside IEC mode.
  static int DisplayModeSet_IEC(int lMode);
  static int DisplayModeGet();
  static int DisplayLineWrite(int16_t sLine, int16_t sColumn, const char* pcText);
  static int DisplayMessageWrite(int16_t sLine, int16_t sColumn, const char* pcText, uint8_t byClear);
  static int DisplayClearLine(int16_t sLine);
  static int DisplayClear();
  static int DisplayCharWrite(int16_t sLine, int16_t sColumn, char cChar, int16_t sCount);
  static int DisplayLineShift(uint8_t byDirection);
  static int DisplayRefreshed(uint8_t* pbyRefreshed);
  static int DisplayButtonsGet(uint8_t* pbyButtons);
  static int GetButtonUp(char* pcButton);
  static int GetButtonDown(char* pcButton);
  static int GetButtonEnter(char* pcButton);
  static int DisplayMessageGet(char* pcText);

  static SEM_ID m_pSemIECDisplay;

  bool m_bSystemMenueDisabled = false;
  int32_t m_lNumberOfAccuChargingChanges = 0;
  bool m_bChargingActive = false;

 protected:
  // Whether the board microcontroller's driver is there to take screens.
  virtual bool HasDriver() const;
  size_t Size() const { return static_cast<size_t>(m_ulLineWidth) * m_ulNumberOfLines; }
  char* CurrentText() { return m_eDisplayMode == eIECMode ? m_pIECDisplayText : m_pSystemDisplayText; }
  // Takes a semaphore with the one-second bound; false when it timed out.
  static bool Take(SEM_ID sem);
  static uint32_t NowMs();
  // The key bits of the front panel, or -1 without the board FPGA.
  static int32_t ReadKeys();
  static int TickRate();

  bool m_bDiagMessageActive = false;
  int32_t m_eDisplayMode = eSystemMode;
  uint32_t m_ulLineWidth;
  uint32_t m_ulNumberOfLines;
  bool m_bSingleButtonPressed = false, m_bCombiButtonPressed = false, m_bAllButtonPressed = false;
  char* m_pSystemDisplayText = nullptr;
  char* m_pIECDisplayText = nullptr;
  bool m_bNoMoreDisplayCommunication = false;
  bool m_bBatteryEmptyShown = false;
  bool m_bTempWarningShown = false;
  SEM_ID m_pSemDisplay = nullptr;
  SEM_ID m_pSemDisplayMode = nullptr;
  bool m_bChangeDisplayModeLocked = false;
  int32_t m_lStateAllButtonPressed = 0;
  uint32_t m_ulStartTimerAllButtonsPressed = 0, m_ulActualTimerAllButtonsPressed = 0,
           m_ulDiffTimerAllButtonsPressed = 0;
  uint32_t m_ulTimeCombiButtonsPressedMS = 0;
  uint32_t m_ulTimeAllButtonsPressedMS = 0;
  int32_t m_lButtonReg = 0;
  uint32_t m_ulStartTimerDisplayChangeLock = 0, m_ulActualTimerDisplayChangeLock = 0,
           m_ulDiffTimerDisplayChangeLock = 0;
  uint32_t m_ulTimeToLockDisplayMS = 0;
  uint32_t m_ulTimeToLockDisplayS = 30;
  CL_FastDeviceReplacementManager* m_pFDRManager;
  bool m_bFDRInProgress = false;
  CL_XmlLanguageReader* m_pXmlLanguageReader = nullptr;
  CL_LanguageHandler* m_pLanguageHandler = nullptr;
  CL_FrameHandler* m_pFrameHandler = nullptr;
  CL_Frame* m_pCurrentFrame = nullptr;
  SEM_ID m_pSemFrames = nullptr;
  // Set once the constructor is done: the frames show nothing before.
  bool m_bConstructed = false;
  // A frame shown by the shell, not by the replacement manager.
  bool m_bServiceFrame = false;

 private:
  // One key on the current frame: its operation under the frame lock, then
  // the waiting replacement dialog woken.
  int FrameKey(int32_t lKey, const char* pcFunction);
  TASK_ID m_tidButton = TASK_ID_NULL;
};

extern CL_Lcd* g_pLcd;
