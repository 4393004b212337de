#pragma once
// The 20 × 4 front display of the hardware type 0 boards: the board
// microcontroller puts it on the module, so every change of the screen is
// made in a text image and the whole 80 characters go to the
// microcontroller's driver. Draws the status screen, the boot state, the
// update, reset, shutdown, temperature and battery screens, and keeps the
// pages of a small system menu.

#include "Lcd.h"

class CL_LcdM410M610N610 : public CL_Lcd {
 public:
  static constexpr const char* kFirmwareRelease = "V1.34.1.4";
  static constexpr size_t kScreen = 80, kWidth = 20, kLines = 4, kPages = 5;

  explicit CL_LcdM410M610N610(CL_FastDeviceReplacementManager* pFDRManager);
  ~CL_LcdM410M610N610() override;

  int Init() override;
  int Show() override;
  int SetPredefinedDisplayMessages(E_Display_PredefinedMessages eMessage, int lArgument, const char* pcText) override;
  int BatteryEmptySync() override;
  int SetDisplayMessage(char cClearMask, char cWriteMask, const char* pcLine1, const char* pcLine2,
                        const char* pcLine3, const char* pcLine4) override;
  int SetDisplayMessage(char cClearMask, const char* pcText, int lLine, int lColumn, unsigned ulLength) override;
  int ChangeDisplayMode_IEC(int lMode) override;
  int ChangeDisplayMode_System(int lMode) override;
  int ShiftOneLineUp() override;
  int ShiftOneLineDown() override;
  int ClearCompleteDisplay() override;
  int ChangeMessageOnDisplay() override;
  int SetLine(int lLine, const char* pcText, unsigned ulLength) override;
  int Set(int lLine, int lColumn, const char* pcText, unsigned ulLength) override;
  int ClearLine(int lLine) override;
  int ButtonEnterClick() override;
  int ButtonUpClick() override;
  int ButtonDownClick() override;
  int ButtonEnterAndDownClick() override { return 0; }
  int ButtonEnterAndUpClick() override;
  int AllButtonsClick() override { return CL_Lcd::AllButtonsClick(); }
  int Softwarereset() override;
  int Shutdown() override;
  int RefreshIpAddress() override;
  int RefreshBootState(unsigned short usState) override;
  int SetDefaultDisplay() override;
  int TempWarning(const char* pcText1, const char* pcText2) override;
  int FGPAUpdateStart(const char* pcFile) override;
  int FGPAUpdateEnd() override;

  int FGPAUpdateFailed(int lError);
  int PICUpdateStart(const char* pcFile);
  int PICUpdateEnd();
  int RefreshDiagMessage();
  int ChangeMessageOnDisplaySynchronous();
  void AllowDisplayMessages() { m_bNoMoreDisplayCommunication = false; }
  int SetCharsFromLine(int lLine, int lColumn, const char* pcText, int lCount);
  int SetOneCharFromLine(int lLine, int lColumn, char cChar);
  int RotateOneLineUp();
  int RotateOneLineDown();

  // A text of the boot on line 1; an empty one gives the status screen's
  // line 1 back.
  int BootMessage(const char* pcText);

  int32_t GetPositionMenue() const { return m_lPositionMenue; }
  // The menu is entered with enter on the status screen (system mode, no
  // dialog); enter on a main-page line opens that line's page.
  std::string Page(size_t ulPage) const { return std::string(m_pMenuePage[ulPage], kScreen); }

 protected:
  // Hands the 80 characters to the microcontroller's driver.
  virtual int SendToDriver(const char* pcText, bool bSync);

 private:
  int Send(bool bSync);
  static std::string StatusLine1();
  void WriteStatusScreen();
  void FillPages();
  void PutPage(size_t ulPage, int lLine, int lColumn, const char* pcText);
  void ShowPage(size_t ulPage);
  void ClearAll() { ClearAllMessages(); }
  void Line(int lLine, const char* pcText, int lColumn = 1);
  int UpdateEnd(const char* pcWhat, bool bReset);
  int ResetOrShutdownScreen(const char* pcText);
  static std::string Param(uint32_t ulLogAdr);
  static std::string IpAddress();

  char m_cSelector = ' ';
  int32_t m_lPositionMenue = 0;
  char* m_pMenuePage[kPages];
  char m_sDisplayBeforeMenue[kScreen];
};
