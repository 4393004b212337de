#pragma once
// The driver for the microcontroller's older firmware. Its requests are
// opened by switching the microcontroller into direct mode through the
// UART (0x00 until nothing comes back), a header 0x31 0x31 and the code,
// most answered by a status 0x55 and closed by 0x32; direct mode is left
// with 0x31 0x31 0x60 and 0x01. Nothing is echoed. Cyclic traffic is
// stopped by writing 1 to the FPGA's control word and started by 0. The
// firmware knows no update, error log, fan or power-off commands: those
// operations do nothing here. The boot makes the current driver only.

#include "PIC.h"

class CL_PIC_old : public CL_PIC {
 public:
  static constexpr int kSwitchAttempts = 12;
  static constexpr int kStepsMax = 100;
  static constexpr uint8_t kHeader = 0x31, kClose = 0x32, kExit = 0x60, kLeave = 0x01, kDirect = 0x00;
  static constexpr size_t kIdentBytes = 5;

  CL_PIC_old();

  int Init() override;
  int InitAfterNewObject() override;
  int PICTestFrame(int lCmd, int lAddress, int lData, int lCount, char* pcText) override;
  int InitShutdownTimerWithoutUSV() override;
  int InitExternalEEPROMDisplayMessage(int, const char*) override { return 0; }
  bool IsNewPinOutActive() override { return false; }
  int PicSearchAndUpdate_M410M610N610() override { return 0; }
  int VerifyPicFirmware() override { return 0; }
  int SetPICVersionInteralMember(const uint8_t* pucInfo) override;
  int ReadFWImage() override { return 0; }
  int StopCyclicTraffic() override;
  int StartCyclicTraffic() override;
  int PowerOK() override;
  int AccuConnected() override { return 1; }
  int AccuCharging() override { return 0; }
  int BatShutdownTimerAcive() override { return 0; }
  int PowerOffTimerAcive() override { return 0; }
  int CheckTempValues() override { return 0; }
  int GetAkkuTestDelay_MS() override { return 100000; }
  int PowerOffWithDisplayMessage(int) override { return 0; }
  int PowerOffWithDisplayMessageAndWaitForResetButton(int) override { return 0; }
  int ConfirmPower() override;
  int HardwareMonitorSupport(bool) override { return 0; }
  int ChassisFan1TemperatureDependencyMode(int) override { return 0; }
  int ChassisFan2TemperatureDependencyMode(int) override { return 0; }
  int ChassisFansOperatingMode(int) override { return 0; }
  int InternalEEPROMMemoryReading_InDirectMode() override;
  int InternalMemoryWriting() override;
  int InternalEEPROMMemoryWriteAndApply() override;
  int InternalEEPROMMemoryWriteAndApply(int lAddress, char cValue) override;
  using CL_PIC::InternalEEPROMMemoryWriteAndApply;
  int InternalEEPRMDefaultSettings() override;
  int ExternalEEPROMMemoryRead(int lSlot) override;
  int ExternalEEPROMMemoryWrite(int lSlot) override;
  int ExternalEEPROMMemoryShowMessageOnDisplay(int lSlot) override;
  int ShowMessageOnDisplay(const char* pcText) override;
  int UpdateRequestTrigger(uint16_t, uint16_t, uint16_t) override { return 0; }
  int ExternalEEPROMErrorAreaCurrentLogPointer(int*) override { return 0; }
  int ExternalEEPROMErrorAreaReadErrorRecord(int) override { return 0; }
  int ExternalEEPROMErrorAreaClearAllErrors() override { return 0; }
  int FlashMicrocontrollerInformation(uint8_t* pucOut) override;
  int ImageBlockRead(int) override { return 0; }
  int ImageBlockWrite(int) override { return 0; }
  int FinalizeUpdate() override { return 0; }
  int ColdReset() override { return 0; }
  int DisplayMessage(int) override { return 0; }
  int MicrocontrollerEnviromentalStatusDataUnload() override;
  int ProgramPic(const char*, int) override { return 0; }
  int AnalyzeErrorLogger() override { return 0; }
  int WriteByte(char cValue, int lTag) override;
  int ReadByte(char* pcOut, int lTag) override;
  int PICCycleDataReadWrite() override;
  int BeginDirectModeCommand(int lTag) override;
  int EndDirectModeCommand(int lTag) override;
  int CopyUpsDynamicDataFromMicEnvStatusData() override;
  int CopyUpsStaticDataFromInternalEEPROMData() override;
  int GetBatteryTempFromADValue(char cMSB, char cLSB) override;
  double GetMainPowerVoltageFromADValue(char cMSB, char cLSB) override;
  double GetBatteryVoltageFromADValue(char cMSB, char cLSB) override;
  int ControlCyclicTrafficFunctionality(bool bEnable) override;

  // The older firmware's own requests.
  int SwitchIntoDirectMode();
  int IORequest(uint8_t ucCode);
  int ExitFromDirectMode();
  int ATXButtonShortClick();
  int ATXButtonLongClick();
  int MicrocontrollerEnviromentalStatusDataUnload_InDirectMode();
  int FlashMemoryBlockRead();
  int FlashMemoryBlockWrite();
  int FlashMemoryVersionWrite(uint8_t ucVersion);
  int FlashMemoryChecksumTest(uint16_t uwCount);
  int FlashMemoryProgramActivationAndRestart(uint8_t ucMode);

  uint8_t m_abFlashBlock[66] = {};
  uint8_t m_abFlashRequest[64] = {};

 private:
  // A request entered and left: the header, the payload, the wait, the
  // answer bytes and (bStatus) the status with the closing byte.
  int Request(uint8_t ucCode, const uint8_t* pSend, size_t nSend, uint8_t* pAnswer, size_t nAnswer, int lWaitMs,
              bool bStatus, bool bWithin);
  int StatusAndClose();
  bool m_bFirstDynamic = true;
};
