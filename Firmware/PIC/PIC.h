#pragma once
// The board microcontroller's driver (hardware type 0). The controller
// reaches the microcontroller only through a UART inside the board FPGA
// (its block at GetBaseAddr() + 0xE30): a transmit and a receive FIFO and
// a record FIFO into which the FPGA collects the status record the
// microcontroller sends on its own (cyclic traffic). Every command is a
// frame in direct mode: cyclic traffic stopped, the sync byte 0x55, the
// code, its bytes, the answer and the status 0x55; one semaphore orders
// all users of the link.
//
// The virtual operations keep their slot order; those whose behaviour is
// not built here answer -1 (false, 0 where noted).

#include <cstddef>
#include <cstdint>
#include <string>

#include "semLib.h"
#include "taskLib.h"

// The UPS object's state (set by it and, for tqPICFail and tqWatching, by
// this driver's failure bookkeeping).
enum E_USV_STATE : int32_t {
  tqIdle = 0,
  tqWatching = 1,
  tqFail = 2,
  tqActive = 3,
  tqShutdown = 4,
  tqPICFail = 5,
  tqTempControlActive = 6,
  tqWaitingForControlTaskEnd = 7,
};

enum E_PIC_STATE : int32_t {
  tqPICOff = 0,
  tqPICInit = 1,
  tqPICRun = 2,
  tqPICDataAvailable = 3,
};

// The UPS object as the driver's failure bookkeeping reaches it.
struct CL_PICNeighbours {
  static bool (*m_pfnUsvObjectConfigured)();
  // Sets the UPS object's state and its fail flag.
  static void (*m_pfnUsvSetStateAndFail)(E_USV_STATE eState, bool bFail);
  // Its own bookkeeping once the timers it asked for are written.
  static void (*m_pfnUsvShutdownDelayWritten)();
  // The front display: a character as its table codes it (null: sent as
  // it is), and one of its predefined messages.
  static char (*m_pfnLcdHexCode)(char cAscii);
  static void (*m_pfnLcdSetPredefinedDisplayMessages)(int lMessage, int lValue, const char* pcText);
  // The controller's millisecond timer; false while the controller
  // object (and with it the timer) does not exist.
  static bool (*m_pfnControllerTimer1)(uint32_t* pulMs);
  // Four lines on the front display: the lines of the clear mask blanked,
  // those of the write mask written.
  static int (*m_pfnLcdSetDisplayMessage)(char cClearMask, char cWriteMask, const char* pcLine1,
                                          const char* pcLine2, const char* pcLine3, const char* pcLine4);
  // The UPS object's member dump, and its limits read again from this
  // driver's settings (both only when the object is configured).
  static void (*m_pfnUsvShow)();
  static int (*m_pfnUsvUpdateLimits)();
  // The front display's IEC mode on (1) or off (0).
  static int (*m_pfnLcdDisplayModeSetIec)(int lMode);
};

// The limits the UPS object watches (volts, degrees Celsius, seconds).
struct S_UpsMonitoringLimits {
  double dMainPowerVoltMinLevel;
  double dMainPowerVoltMaxLevel;
  double dMainPowerVoltShutdownLevel;
  double dBatteryVoltMinLevel;
  double dBatteryVoltMaxLevel;
  double dBatteryVoltShutdownLevel;
  double dATX_P3_3VoltMinLevel;
  double dATX_P3_3VoltMaxLevel;
  double dATX_P5VoltMinLevel;
  double dATX_P5VoltMaxLevel;
  double dATX_P12VoltMinLevel;
  double dATX_P12VoltMaxLevel;
  double dATX_M12VoltMinLevel;
  double dATX_M12VoltMaxLevel;
  double dQrvPc_CpuCoreVoltMinLevel;
  double dQrvPc_CpuCoreVoltMaxLevel;
  double dQrvPc_CpuIOVoltMinLevel;
  double dQrvPc_CpuIOVoltMaxLevel;
  double dQrvPc_P2_5VoltMinLevel;
  double dQrvPc_P2_5VoltMaxLevel;
  double dQrvPc_P3_3VoltMinLevel;
  double dQrvPc_P3_3VoltMaxLevel;
  double dQrvPc_P5VoltMinLevel;
  double dQrvPc_P5VoltMaxLevel;
  double dQrvPc_P12VoltMinLevel;
  double dQrvPc_P12VoltMaxLevel;
  double dQrvPc_M12VoltMinLevel;
  double dQrvPc_M12VoltMaxLevel;
  double dBatteryTempMinLevel;
  double dBatteryTempShutdownLevel;
  double dBatteryTempMaxLevel;
  double dLM75TempMinLevel;
  double dLM75TempShutdownLevel;
  double dLM75TempMaxLevel;
  double dCPUTempMinLevel;
  double dCPUTempShutdownLevel;
  double dCPUTempMaxLevel;
  double dQrvPc1_TempMinLevel;
  double dQrvPc1_TempShutdownLevel;
  double dQrvPc1_TempMaxLevel;
  double dQrvPc2_TempMinLevel;
  double dQrvPc2_TempShutdownLevel;
  double dQrvPc2_TempMaxLevel;
  int32_t lShutdownTimerSec;
  int32_t lBatterieShutdownTimerSec;
};
static_assert(sizeof(S_UpsMonitoringLimits) == 43 * 8 + 8, "43 doubles, two 32-bit timers");

// The values the UPS object watches, as last received.
struct S_UpsMonitoringCurrentValues {
  double dCurrentMainPowerVoltage;
  double dCurrentBatteryPowerVoltage;
  double dCurrentATX_P3_3Voltage;
  double dCurrentATX_P5Voltage;
  double dCurrentATX_P12Voltage;
  double dCurrentATX_M12Voltage;
  double dCurrentQrvPc_CpuCoreVoltage;
  double dCurrentQrvPc_CpuIOVoltage;
  double dCurrentQrvPc_P2_5Voltage;
  double dCurrentQrvPc_P3_3Voltage;
  double dCurrentQrvPc_P5Voltage;
  double dCurrentQrvPc_P12Voltage;
  double dCurrentQrvPc_M12Voltage;
  int32_t lCurrentBatteryTemperature;
  int32_t lCurrentLM75Temperature;
  int32_t lCurrentCPUTemperature;
  int32_t lCurrentQrvPc1_Temperature;
  int32_t lCurrentQrvPc2_Temperature;
  bool bWinbondValuesAvailable;
  bool bWinbondValuesInitialized;
  char cCurrentOperatingFlags;
};

// The newest entry of the microcontroller's error log, as texts.
struct S_EEPROMErrorRecord {
  int32_t m_lErrorPosition;
  bool m_bErrorLastCycle;
  bool m_bErrorAlreadyRead;
  char m_szGlobalErrorInfo[20];
  char m_szEnvErrorInfo[20];
  char m_szVoltageErrorInfo[20];
  char m_szTempErrorInfo[20];
};

// One row of the record and EEPROM description tables.
struct S_PICDataDescription {
  char acDescription[71];
  char acUnit[7];
  int32_t lType;
};

// A temperature as the getters hand it out: current, minimum, maximum.
struct S_PicTemperature {
  int32_t lCurrent;
  int32_t lMinimum;
  int32_t lMaximum;
};
static_assert(sizeof(S_PicTemperature) == 12, "three signed 32-bit values");

struct S_UpsDynamicData {
  int32_t lCurrentOperatingMode;
  int32_t lCurrentOperatingFlags;
  int32_t lPowerConfirmationTimerStatus;
  int32_t lPowerConfirmationTimer;
  int32_t lShutdownTimerStatus;
  int32_t lShutdownTimer;
  int32_t lBatteryShutdownTimerStatus;
  int32_t lBatteryShutdownTimer;
  double dCurrentMainPowerVoltage;
  double dCurrentBatteryPowerVoltage;
  double dCurrentATX_P3_3Voltage;
  double dCurrentATX_P5Voltage;
  double dCurrentATX_P12Voltage;
  double dCurrentATX_M12Voltage;
  double dCurrentQrvPc_CpuCoreVoltage;
  double dCurrentQrvPc_CpuIOVoltage;
  double dCurrentQrvPc_P2_5Voltage;
  double dCurrentQrvPc_P3_3Voltage;
  double dCurrentQrvPc_P5Voltage;
  double dCurrentQrvPc_P12Voltage;
  double dCurrentQrvPc_M12Voltage;
  bool bWinbondValuesAvailable;
};

struct S_HardwareMonitorData {
  S_PicTemperature lCurrentLM75Temperature;
  S_PicTemperature lCurrentBatteryTemperature;
  S_PicTemperature lCurrentQrvPcCPUTemperature;
  int32_t lCurrentQrvPcSensor1Temperature;
  int32_t lCurrentQrvPcSensor2Temperature;
  int32_t lCurrentHardwareMonitorStatus;
  int32_t lCurrentQrvPcCpuFanRotationSpeed;
  int32_t lCurrentQrvPcFan1RotationSpeed;
  int32_t lCurrentQrvPcFan2RotationSpeed;
  int32_t lCurrentQrvPcFansOperatingMode;
  int32_t lCurrentQrvPcFan1TempDependency;
  int32_t lCurrentQrvPcFan2TempDependency;
  int32_t lCurrentQrvPcFan1CalculatedDutyCycle;
  int32_t lCurrentQrvPcFan2CalculatedDutyCycle;
};

// The settings converted from the EEPROM image (volts and degrees
// Celsius are doubles, whatever their names say).
struct S_UpsStaticData {
  uint8_t ucPowerTimerOption;
  uint16_t uwShutdownTimerSec;
  uint16_t uwBatterieShutdownTimerSec;
  double uwMainPowerVoltMinLevel;
  double uwMainPowerVoltMaxLevel;
  double uwMainPowerVoltShutdownLevel;
  double uwBatteryVoltMinLevel;
  double uwBatteryVoltMaxLevel;
  double uwBatteryVoltShutdownLevel;
  double uwATX_P3_3VoltMinLevel;
  double uwATX_P3_3VoltMaxLevel;
  double uwATX_P5VoltMinLevel;
  double uwATX_P5VoltMaxLevel;
  double uwATX_P12VoltMinLevel;
  double uwATX_P12VoltMaxLevel;
  double uwATX_M12VoltMinLevel;
  double uwATX_M12VoltMaxLevel;
  double uwQrvPc_CpuCoreVoltMinLevel;
  double uwQrvPc_CpuCoreVoltMaxLevel;
  double uwQrvPc_CpuIOVoltMinLevel;
  double uwQrvPc_CpuIOVoltMaxLevel;
  double uwQrvPc_P2_5VoltMinLevel;
  double uwQrvPc_P2_5VoltMaxLevel;
  double uwQrvPc_P3_3VoltMinLevel;
  double uwQrvPc_P3_3VoltMaxLevel;
  double uwQrvPc_P5VoltMinLevel;
  double uwQrvPc_P5VoltMaxLevel;
  double uwQrvPc_P12VoltMinLevel;
  double uwQrvPc_P12VoltMaxLevel;
  double uwQrvPc_M12VoltMinLevel;
  double uwQrvPc_M12VoltMaxLevel;
  char cTempConfigMinLevel;
  char cTempConfigShutdLevel;
  char cTempConfigMaxLevel;
  double uwBatteryTempMinLevel;
  double uwBatteryTempShutdownLevel;
  double uwBatteryTempPowerOffLevel;
  double uwLM75TempMinLevel;
  double uwLM75TempShutdownLevel;
  double uwLM75TempPowerOffLevel;
  double uwCPUTempMinLevel;
  double uwCPUTempShutdownLevel;
  double uwCPUTempPowerOffLevel;
  double uwQrvPcSensor1TempMinLevel;
  double uwQrvPcSensor1TempShutdownLevel;
  double uwQrvPcSensor1TempPowerOffLevel;
  double uwQrvPcSensor2TempMinLevel;
  double uwQrvPcSensor2TempShutdownLevel;
  double uwQrvPcSensor2TempPowerOffLevel;
};

// One setting to write: its EEPROM address and value.
struct S_InternalEEPROMDataElement {
  uint8_t ucAddress;
  char cValue;
};
static_assert(sizeof(S_InternalEEPROMDataElement) == 2, "address byte, value byte");

constexpr int PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_YES = 1;
constexpr int PIC_WRITE_INTERNAL_EERPOM_NEXT_CYCLE_NO = 2;

class CL_PIC {
 public:
  // The UART block, offsets from the FPGA's 0xE30.
  static constexpr uint32_t kBlockOffset = 0xE30;
  static constexpr uint32_t kTxRx = 0, kCtrlState = 1, kKeyboard = 4, kEnvData = 8, kEnvState = 9;
  static constexpr uint16_t kCtrlDirectMode = 0x001, kCtrlTxFull = 0x002, kCtrlTxEmpty = 0x004,
                            kCtrlRxEmpty = 0x008, kCtrlPowerOK = 0x010, kCtrlAccuConnected = 0x020,
                            kCtrlAccuCharging = 0x040, kCtrlBatShutdownTimer = 0x080, kCtrlPowerOffTimer = 0x100;
  static constexpr uint16_t kStopCyclic = 2, kStartCyclic = 0;
  static constexpr uint8_t kEnvByteWaiting = 0x02, kEnvEmpty = 0x01;
  static constexpr char kSync = 0x55;
  static constexpr uint8_t kStatusOk = 0x55;
  static constexpr int kReadPolls = 5000;
  static constexpr int kFlushMax = 64;
  static constexpr int kTxPolls = 99;
  static constexpr int kSyncAttempts = 11;
  static constexpr int kModeWaits = 500;
  static constexpr int kStopAttempts = 4;
  static constexpr int kSemTimeoutMs = 10000;
  // A record byte, and the end of a record, wait at most this long.
  static constexpr int kRecordByteWaitMs = 20;
  static constexpr size_t kEnvStatusBytes = 47;
  static constexpr size_t kCyclicRecordBytes = 45;
  static constexpr size_t kEEPROMBytes = 256;
  static constexpr size_t kEEPROMDataBytes = 254;
  // Failure causes.
  static constexpr short kFailEEPROMRead = 1, kFailEEPROMWrite = 2, kFailEnvData = 4;
  // The debug log's pair.
  static constexpr int kDebugComponent = 51, kDebugModule = 1;

  // Makes the three semaphores; one that cannot be made is thrown as the
  // system's error number, for the boot step that makes the driver.
  CL_PIC();
  // 1.
  virtual ~CL_PIC();
  // 2.
  virtual int Init();
  virtual int InitAfterNewObject();
  virtual int PICTestFrame(int lCmd, int lAddress, int lData, int lCount, char* pcText);
  virtual int InitShutdownTimerWithoutUSV();
  virtual int InitExternalEEPROMDisplayMessage(int lSlot, const char* pcText);
  virtual bool IsNewPinOutActive();
  virtual int PicSearchAndUpdate_M410M610N610();
  virtual int VerifyPicFirmware();
  virtual int SetPICVersionInteralMember(const uint8_t* pucInfo);
  virtual int ReadFWImage();
  virtual int StopCyclicTraffic();
  virtual int StartCyclicTraffic();
  // 3.
  virtual int PowerOK();
  virtual int AccuConnected();
  virtual int AccuCharging();
  virtual int BatShutdownTimerAcive();
  virtual int PowerOffTimerAcive();
  virtual int CheckTempValues();
  virtual int GetAkkuTestDelay_MS();
  virtual int PowerOffWithDisplayMessage(int lMessage);
  virtual int PowerOffWithDisplayMessageAndWaitForResetButton(int lMessage);
  virtual int ConfirmPower();
  virtual int HardwareMonitorSupport(bool bOn);
  virtual int ChassisFan1TemperatureDependencyMode(int lMode);
  virtual int ChassisFan2TemperatureDependencyMode(int lMode);
  virtual int ChassisFansOperatingMode(int lMode);
  // 4.
  virtual int InternalEEPROMMemoryReading_InDirectMode();
  virtual int InternalEEPROMMemoryReading();
  virtual int InternalMemoryWriting();
  virtual int InternalEEPROMMemoryWriteAndApply();
  virtual int InternalEEPROMMemoryWriteAndApply(int lAddress, char cValue);
  virtual int InternalEEPROMMemoryWriteAndApply(S_InternalEEPROMDataElement* pList, int lCount);
  virtual int InternalEEPRMDefaultSettings();
  // 5.
  virtual int ExternalEEPROMMemoryRead(int lMessage);
  virtual int ExternalEEPROMMemoryWrite(int lMessage);
  virtual int ExternalEEPROMMemoryShowMessageOnDisplay(int lMessage);
  virtual int ShowMessageOnDisplay(const char* pcText);
  virtual int UpdateRequestTrigger(uint16_t uwCodeSize, uint16_t uwVersion, uint16_t uwCheck);
  virtual int ExternalEEPROMErrorAreaCurrentLogPointer(int* plSlot);
  virtual int ExternalEEPROMErrorAreaReadErrorRecord(int lSlot);
  virtual int ExternalEEPROMErrorAreaClearAllErrors();
  virtual int FlashMicrocontrollerInformation(uint8_t* pucOut);
  // 6.
  virtual int ImageBlockRead(int lBlock);
  virtual int ImageBlockWrite(int lBlock);
  virtual int FinalizeUpdate();
  virtual int ColdReset();
  virtual int DisplayMessage(int lMessage);
  virtual int MicrocontrollerEnviromentalStatusDataUnload();
  virtual int ProgramPic(const char* pcPath, int lUnused);
  virtual int AnalyzeErrorLogger();
  // 7.
  virtual int WriteByte(char cValue, int lTag);
  virtual int ReadByte(char* pcOut, int lTag);
  virtual int PICCycleDataReadWrite();
  virtual int BeginDirectModeCommand(int lTag);
  virtual int EndDirectModeCommand(int lTag);
  virtual int InitiateNewCommand();
  virtual int CopyUpsDynamicDataFromMicEnvStatusData();
  virtual int CopyUpsStaticDataFromInternalEEPROMData();
  // 8.
  virtual int GetBatteryTempFromADValue(char cMSB, char cLSB);
  virtual double GetMainPowerVoltageFromADValue(char cMSB, char cLSB);
  virtual double GetBatteryVoltageFromADValue(char cMSB, char cLSB);
  virtual double GetATX_3_3VoltageFromADValue(char cMSB, char cLSB);
  virtual double GetATX_5VoltageFromADValue(char cMSB, char cLSB);
  virtual double GetATX_12VoltageFromADValue(char cMSB, char cLSB);
  virtual double GetATX_Minus12VoltageFromADValue(char cMSB, char cLSB);
  virtual double GetMainboard_Under4_1VoltageFromADValue(char cByte);
  virtual double GetMainboard_5VoltageFromADValue(char cByte);
  virtual double GetMainboard_12VoltageFromADValue(char cByte);
  virtual double GetMainboard_Minus_12VoltageFromADValue(char cByte);
  // 9. Cyclic traffic allowed (and started) or stopped for good.
  virtual int ControlCyclicTrafficFunctionality(bool bEnable);

  // Identification (0x60 inside an open direct mode; 0x60 bracketed),
  // the version text, the boot-loader state.
  int FlashMicrocontrollerInformation_InDirectMode(uint8_t* pucOut);
  int GetPICVersion(char* pcOut);
  const char* GetPICVersionString() const { return m_szPICVersion; }
  // 1 while the boot loader runs; 0 with the application or without a
  // microcontroller object (nothing to wait for then).
  static int IsBootloaderActive();
  static int ShutdownController();
  static int DisplayMessageToShutdownWindows();

  // Firmware update from the card (files "M6N_HHVV.BIN": a header line
  // of 74 bytes, then the image). The name of the newest file for this
  // hardware index, empty when none; *plCount the number of files listed,
  // *pbSameVersion whether the chosen version is the running one.
  std::string SearchForNewPicFirmware(int* plCount, bool* pbSameVersion);
  // Removes the first lCount listed firmware files; 0.
  int DeletePicFile(int lCount);
  // The image's size and check number as they are sent: padded with 0xFF
  // to whole blocks. 0, or -1 when the file cannot be read or its image
  // is shorter than a block or longer than a 16-bit size holds (outputs
  // then 0).
  int GetFileInfoForUpdateFW(const char* pcPath, uint16_t* puwCodeSize, uint16_t* puwCheck);
  int ImageBlockRead_InDirectMode(int lBlock);
  int ImageBlockRead_InFwImage(int lBlock);
  // The class-wide results of this boot's update.
  static bool ResetAfterPICUpdateNeeded() { return m_bResetAfterPICUpdateNeeded; }
  static bool IsPICUpdated() { return m_bPICUpdated; }
  // Command 0x65 on the constructed object; 0 without one.
  static int ColdResetInBootloaderMode();
  // Step mode: the stage's prompt, one key, its start line.
  void waitForUserInterrupt(const char* pcStage);
  // The constructor's part when the boot loader answered.
  void UpdateInBootloader();

  static constexpr int kHeaderBytes = 74;
  static constexpr int kBlockBytes = 64;
  static constexpr int kBlockTries = 10;
  static constexpr int kBootloaderTries = 11;
  static constexpr int kBootloaderRetryMs = 2000;
  // The largest image whose padded size fits the 16-bit code size.
  static constexpr int kMaxImageBytes = 0xFFFF / kBlockBytes * kBlockBytes;
  static constexpr int kDiagUpdate = 301;
  static constexpr int kDiagProgramming = 47;
  static constexpr int kBootloaderMessageNoFile = 2;
  uint8_t m_abBlockWrite[kBlockBytes] = {};
  uint8_t m_abBlockRead[kBlockBytes] = {};
  int32_t m_lDebugStepMode = 0;
  int32_t m_lDebugDelayMS = 0;
  static bool m_bPICUpdated;
  static bool m_bResetAfterPICUpdateNeeded;

  // Task and cycle.
  int StartPICTask();
  static int PICFunc(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                     _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t);
  void Run();
  int PicUpdateNextCycle();

  // Error log.
  void SearchErrorAndCreateMsg(int lByte, char cMask, const char* pcHeading, uint32_t eType, const char* pcText,
                               char cFlag);

  // Display texts.
  int ChangeMessageOnDisplay(const char* pcText, bool bSync);
  int IncrementIECSetDisplayMessageCount();
  bool DisplayRefreshed();
  bool GetDisplayMessageWriteActive() const { return m_bDisplayMessageWriteActive; }
  int SetForceAsyncOutput(int lOn);
  // One cycle's queued transfer.
  int QueuedDisplayTransfer();

  // Service dumps for the shell.
  void ShowMicEnvData();
  void ShowInternalEEPROMData();
  void ShowAllExternalErrorLogs(int lSlot);
  void ShowAllExternalEEPROMMessages();
  void ShowErrorLogData();
  void ShowCurrentLimits();
  int Show(int n);
  void ShowCalcEnvData();
  void ShowCalcInternalEEPROMData();
  void ShowTempErrorFlags();
  void ShowPICVersion();
  // The record read by command 0x27 against the cyclic one, differing
  // bytes printed; 0 when equal, -2 otherwise.
  int CompareMicEnvData();
  static const char* const parrayPICVersion[8];
  // The console the service dialogues read: up to n bytes into pc, the
  // number read, 0 at its end. The shell's standard input unless replaced.
  static int (*m_pfnConsoleRead)(char* pc, int n);
  // Discards console input already waiting.
  static void (*m_pfnConsoleFlush)();
  // The identification as the test frame's 0x60 reads it.
  uint8_t m_abTestInfo[8] = {};

  // Records for the UPS object.
  int GetUpsMonitoringLimits(S_UpsMonitoringLimits* p);
  int GetCurrentUpsMonitoringValues(S_UpsMonitoringCurrentValues* p);
  int GetEEPROMErrorRecord(S_EEPROMErrorRecord* p);

  // Byte level.
  int ReadByteDirectFromUART(char* pcOut, int lTag);
  int FlushRxFIFO();
  int WaitForTxFIFOAndUARTEmpty();
  int WaitForTxFIFO();
  int WaitForRxFIFOIn();

  // Direct-mode level.
  int SemTakePicCommunication(int lTag);
  int SemGivePicCommunication(int lTag);
  void PICErrorController(int lResult, short sCauses);
  void SetPICCommunicationFailed(short sCauses);
  void ResetPICCommunicationFailed(short sCauses);

  // Environmental status data.
  int GetCyclicEnviromentalData();
  int GetMicrocontrollerEnviromentalStatusDataUnload();
  int MicrocontrollerEnviromentalStatusDataUnload_Command();
  S_PicTemperature* GetCurrentLM75TemperatureRef() { return &m_sHardwareMonitorData.lCurrentLM75Temperature; }
  S_PicTemperature* GetCurrentBatteryTemperatureRef() { return &m_sHardwareMonitorData.lCurrentBatteryTemperature; }
  S_PicTemperature* GetCurrentCPUTemperatureRef() { return &m_sHardwareMonitorData.lCurrentQrvPcCPUTemperature; }
  int GetCurrentLM75Temp(int* plCurrent, int* plMin, int* plMax);
  int GetCurrentBatteryTemp(int* plCurrent, int* plMin, int* plMax);
  int GetCurrentCPUTemp(int* plCurrent, int* plMin, int* plMax);
  static int LM75TempGet(int32_t* plCurrent, int32_t* plMin, int32_t* plMax);
  static int BatteryTempGet(int32_t* plCurrent, int32_t* plMin, int32_t* plMax);
  static int CPUTempGet(int32_t* plCurrent, int32_t* plMin, int32_t* plMax);
  int32_t* GetCurrentOperationModeRef() { return &m_sUpsDynamicData.lCurrentOperatingMode; }
  int32_t* GetCurrentOperationFlagsRef() { return &m_sUpsDynamicData.lCurrentOperatingFlags; }
  int32_t* GetPowerConfirmationTimerStatusRef() { return &m_sUpsDynamicData.lPowerConfirmationTimerStatus; }
  int32_t* GetPowerConfirmationTimerRef() { return &m_sUpsDynamicData.lPowerConfirmationTimer; }
  int32_t* GetShutdownTimerStatusRef() { return &m_sUpsDynamicData.lShutdownTimerStatus; }
  int32_t* GetShutdownTimerRef() { return &m_sUpsDynamicData.lShutdownTimer; }
  int32_t* GetBatteryShutdownTimerStatusRef() { return &m_sUpsDynamicData.lBatteryShutdownTimerStatus; }
  int32_t* GetBatteryShutdownTimerRef() { return &m_sUpsDynamicData.lBatteryShutdownTimer; }
  int32_t GetShutdownTimerStatus() const { return m_sUpsDynamicData.lShutdownTimerStatus; }
  int32_t GetShutdownTimer() const { return m_sUpsDynamicData.lShutdownTimer; }
  int32_t GetBatteryShutdownTimerStatus() const { return m_sUpsDynamicData.lBatteryShutdownTimerStatus; }
  int32_t GetBatteryShutdownTimer() const { return m_sUpsDynamicData.lBatteryShutdownTimer; }
  void SetShortStatus();
  uint16_t* GetShortStatusRef() { return &m_uwShortStatus; }
  E_PIC_STATE GetPICState() const { return m_PicState; }

  // Internal EEPROM settings.
  int CopyInternalEEPROMDataFromUpsStaticData();
  int CopyInternalEEPROMDataFromUpsBatterieShutdownTimer();
  int WriteInternalEEPOM_ShutdownTimerSecNextCycle(unsigned short uwSeconds);
  int GetInternalEEPROMValues();
  int SetInternalEEPROMValues();

  // How a command frame is opened: B with BeginDirectModeCommand and
  // closed with EndDirectModeCommand; S inside a direct mode already open,
  // with a sync byte of its own, nothing closed; C as B but left open
  // (direct mode and the semaphore stay).
  enum class E_Frame { B, S, C };
  // One command frame: the code, the bytes sent after it, the answer
  // bytes, the wait before the answer (with m_bCommandDelay). 0 on status
  // 0x55, -10 when bCodeEcho and the code was not echoed, else -1.
  int CommandFrame(E_Frame eOpening, const char* pcName, uint8_t ucCode, const uint8_t* pSend, size_t nSend,
                   uint8_t* pAnswer, size_t nAnswer, int lWaitMs, bool bCodeEcho);

  // Delays in milliseconds as the controller's clock counts them.
  static int MsToTicks(int lMs);

  // The tables of the record bytes and of the EEPROM map.
  static const S_PICDataDescription parrayMicEnvStatusData[kEnvStatusBytes];
  static const S_PICDataDescription parrayInternalEEPROMMessages[kEEPROMBytes];
  static constexpr size_t kErrorRecordBytes = 51;
  static constexpr int kErrorSlots = 30;
  static const S_PICDataDescription parrayEEPROMErrorRecordDescriptionMessages[kErrorRecordBytes];
  static const char* const parrayTempWarnings[5];
  static constexpr size_t kDisplayChars = 80;
  static constexpr int32_t kLogAdr = 0x3A010000;
  static constexpr int kInitReadTries = 101;
  static constexpr int kIdentTries = 10;
  static constexpr int kIdentWaitTicks = 40;
  static constexpr int kTaskPriority = 251;
  static constexpr int kTaskStack = 10000;
  static constexpr uint32_t kDisplayHoldMs = 3000;

  // Link.
  SEM_ID m_pSemPicCommunicationActiv = nullptr;
  SEM_ID m_pSemUpsDynamicData = nullptr;
  SEM_ID m_pSemUpsStaticData = nullptr;
  int32_t m_lSemCount = 0;
  int32_t m_lCount = 0;
  bool m_bEnableActivatingCyclicTraffic = true;
  bool m_bCommandDelay = true;
  int16_t m_sPICCommunicationFailed = 0;
  bool m_bEnvDataCycleStarted = false;

  // Environmental status data.
  uint8_t m_sMicrocontrollerEnviromentalStatusData[kEnvStatusBytes] = {};
  uint8_t m_sMicEnvStatusDataCmd[kEnvStatusBytes] = {};
  int32_t m_lCountMicEnvCycle = 0;
  uint16_t m_uwShortStatus = 0;
  E_PIC_STATE m_PicState = tqPICOff;
  bool m_bWinbondValuesInitialized = false;
  S_UpsDynamicData m_sUpsDynamicData = {};
  S_HardwareMonitorData m_sHardwareMonitorData = {};
  // The shell's record output: on, and the one byte (1-based; 0 all).
  bool m_bCyclicEnvDataOutput = false;
  int32_t m_lCyclicEnvDataOutputIndex = 0;

  // Internal EEPROM settings.
  uint8_t m_sInternalEEPROMData[kEEPROMBytes] = {};
  S_UpsStaticData m_sUpsStaticData = {};
  bool m_bWriteInternalEEPROMDataNextCycle = false;

  // Identification.
  uint8_t m_abPICInfo[8] = {};
  char m_szPICVersion[25] = {};
  int8_t m_cHWIndex = 0;
  uint16_t m_uwHWVersion = 0, m_uwBLVersion = 0, m_uwFIVersion = 0, m_uwImageSize = 0;
  bool m_bVersionRead = false;
  bool m_bFwImageModeActive = false;
  bool m_bUpdateFileFound = false;
  static bool m_bBootloaderActive;

  // Task.
  uint32_t m_ulPICTaskDelayMS = 0;
  TASK_ID m_tidPicTask = 0;
  bool m_bPicUpdateNextCycle = false;
  bool m_bShortStatusOutput = false;
  int32_t m_lShortStatusCycles = 0;
  int32_t m_lTimerWriteNoDirectMode = 0;

  // Error log.
  uint8_t m_sErrorLogRecord[kErrorRecordBytes] = {};
  uint8_t m_sNewestErrorLogRecord[kErrorRecordBytes] = {};
  int32_t m_lCurrentErrorLogPointer = 0;
  uint8_t m_cErrorFlags = 0;
  bool m_bDisableAnalyzeErrorLogger = false;
  bool m_bFirstErrorKindSet = false;
  int32_t m_lFirstErrorKind = 0;

  // Display texts.
  char m_sDisplayString[kDisplayChars + 1] = {};
  char m_sExternalEEPROMData[kDisplayChars] = {};
  char m_sIECDisplayString[kDisplayChars] = {};
  char m_sIECDisplayStringSent[kDisplayChars] = {};
  uint8_t m_cIECDisplayState = 0;
  bool m_bIECDisplayTransferRunning = false;
  bool m_bDisplayMessageWriteActive = false;
  uint32_t m_ulIECSetDisplayMessageCount = 0;
  uint32_t m_ulIECActualDisplayMessageCount = 0;
  int32_t m_bForceAsyncOutput = 0;

  // Temperature warning.
  char m_cTempWarning = 0;
  char m_cTempWarningState[5] = {};
  static int s_lCheckTempResult;

 protected:
  // f() inside one direct-mode command, which is closed again whatever f
  // gives; lNoDirectMode when direct mode could not be opened.
  template <class F>
  int InDirectMode(F f, int lNoDirectMode = -1) {
    const int lTag = ++m_lSemCount;
    if (BeginDirectModeCommand(lTag) != 0) {
      EndDirectModeCommand(lTag);
      return lNoDirectMode;
    }
    const int r = f();
    EndDirectModeCommand(lTag);
    return r;
  }
  // For a derived driver that identifies the microcontroller its own way:
  // the semaphores and the state only.
  struct NoIdentification {};
  explicit CL_PIC(NoIdentification);
  void Identify();
  // A frame sending one byte after the code (power and fan commands).
  int OneByteCommand(const char* pcName, uint8_t ucCode, uint8_t ucByte, int lWaitMs);
  // The 80 characters as the display codes them, and their sum.
  uint16_t TranslateText(const char* pcText, uint8_t* pucOut) const;
  // The block's base; 0 without the board FPGA object.
  static uintptr_t Block();
  static uint16_t CtrlState(uintptr_t ulBlock);
  // Bytes 0 to 44 of a record into pRecord; 0 when exactly that many came
  // and the FIFO then ran empty.
  int ReadCyclicRecord(uintptr_t ulBlock, uint8_t* pRecord);
  void PrintCyclicRecord() const;
  // The EEPROM's write command and its read, inside an open bracket.
  int WriteChangedImage(const char* pcCaller, int lNoSync);
  // The sensors' temperature levels of the EEPROM image (bytes 90 to 101,
  // signed degrees), the same in both protocol variants.
  static void CopySensorTempLevels(const uint8_t* pImage, S_UpsStaticData* pStatic);
  // One block of the image read back through ucCode into m_abBlockRead.
  int BlockRead(E_Frame eFrame, const char* pcName, uint8_t ucCode, int lBlock);
  int TakeStaticData();

  // The task that holds the link semaphore (0: none); only it ends
  // direct mode and gives it.
  TASK_ID m_tidPicCommunication = 0;
  bool m_bFirstConversionDone = false;
};

extern CL_PIC* g_pPIC;
extern CL_PIC* g_pPIC_PointerBootloaderAndFwImageMode;

// The short status and bytes 0 to 44 of the record of the constructed
// driver; -1 without it (or without a destination), else 0.
int GetShortStatus(void* pDest);
int GetMicEnvData(void* pDest);
