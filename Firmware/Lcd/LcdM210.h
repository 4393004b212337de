#pragma once
// The 16 × 2 character display written directly through a command and a
// data register (the common character-module instructions). Keys, modes,
// frames and the IEC functions are the base's.

#include "Lcd.h"

class CL_LcdM210 : public CL_Lcd {
 public:
  static constexpr uint32_t kWidth = 16, kLines = 2;
  // Its command and data registers in the ISA window of hardware type 1.
  static constexpr uint32_t kRegOffset = 0x6000;

  CL_LcdM210(volatile uint8_t* pucCommandReg, volatile uint8_t* pucDataReg, CL_FastDeviceReplacementManager* pFDR);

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
  int SetLine(int lLine, const char* pcText, unsigned ulLength) override;
  int Set(int lLine, int lColumn, const char* pcText, unsigned ulLength) override;
  int ClearLine(int lLine) override;
  int Softwarereset() override;
  int Shutdown() override;
  int RefreshIpAddress() override;
  int RefreshBootState(unsigned short usState) override;
  int SetDefaultDisplay() override;

  // Busy-waits at least twice us microseconds; the microseconds measured.
  static uint32_t WaitUs(uint32_t ulUs);
  void SetPos(int lLine, int lColumn);
  void SetPosLineBegin(int lLine) { SetPos(lLine, 1); }
  void ChangeMessageInLine(int lLine, int lColumn, const char* pcText, unsigned ulCount);
  void ChangeMessageOnDisplay(int lLine, int lColumn, const char* pcText, unsigned ulCount);

 private:
  void Command(uint8_t uc);
  void Data(char c);
  void WriteImage(const char* pcImage);
  int ResetScreen(const char* pcText);
  std::string FirmwareVersion9() const;

  volatile uint8_t* m_pucCommandReg;
  volatile uint8_t* m_pucDataReg;
};
