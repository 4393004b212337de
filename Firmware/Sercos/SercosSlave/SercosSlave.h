#pragma once
// The bus side of every device on a Sercos bus (drives, power supplies,
// I/O stations, the safety controller derive from it), for both bus
// generations. It holds the slave's address and kind, the images of the
// cyclic data it receives and sends with the drive status and control
// words, the Sercos II timing and telegram values, the identification
// read in phase 2, its error controller and its service channel.
//
// On Sercos III the slave does not drive the bus: its service data go to
// the Sercos III slave the master found for its device, and the master
// copies the images in and out. On Sercos II the slave owns its AT
// telegram, lies in the master's MDT and serves its service transfers
// through its own queue, record and gate.

#include <cstddef>
#include <cstdint>

#include "ErrorController.h"
#include "GlobalSeams.h"
#include "ServiceTransfer.h"
#include "vxWorks.h"

class CL_Moni;
class CL_Sercos3Slave;
class CL_Sercos;
class CL_SercosAT;
class CL_SercosDevice;
class CL_SercosHAL;
class CL_SercosMDT;
class CL_SercosTelegram;
struct QSMD_CONNECTION;
struct EVTPARAM_CmpOrimSercos3_TasksBeforePhase0;
struct EVTPARAM_CmpOrimSercos3_TasksPhase0;
struct EVTPARAM_CmpOrimSercos3_TasksPhase1;
struct EVTPARAM_CmpOrimSercos3_TasksPhase2;
struct EVTPARAM_CmpOrimSercos3_TasksPhase3;
struct EVTPARAM_CmpOrimSercos3_TasksPhase4;

// The list links of a slave: a slave is a member of at most one list
// (the Sercos II master's additional-slave list).
struct S_SercosSlaveNode {
  S_SercosSlaveNode* next = nullptr;
  S_SercosSlaveNode* previous = nullptr;
};

// One cyclic image: the connection's control word, the drive word (status
// received, control sent) and the real-time data, one after the other,
// so that the master copies a whole connection in or out at once.
struct S_SercosSlaveImage {
  static constexpr size_t kDataBytes = 1500;
  uint16_t uwConnectionControl;
  uint16_t uwDriveWord;
  uint8_t aucData[kDataBytes];
};
static_assert(sizeof(S_SercosSlaveImage) == 1504, "two words and 1500 bytes");
static_assert(offsetof(S_SercosSlaveImage, uwDriveWord) == 2 && offsetof(S_SercosSlaveImage, aucData) == 4,
              "contiguous image");

// One record of the service-channel log queue; IDN word 0 closes the log.
struct S_SercosSlaveLogRecord {
  uint16_t uwIdn;      // bit 15 a P parameter, bits 0..10 the number
  uint16_t uwFlags;    // bit 0 a read
  uint16_t uwElement;
  uint16_t uwLength;   // data bytes
  uint8_t aucData[512];
};
static_assert(sizeof(S_SercosSlaveLogRecord) == 520, "a log record is 520 bytes");

// The slave's error table: 19 of 32 rows used, bit 16 the only blocking one.
extern const UserError ERROR_SERCOS_SLAVE_ERRORS[32];
// Consecutive cycles without valid received data that count as a lost
// connection.
extern unsigned int g_uiRMISSTimeout;
// Duration of the last service read and the longest seen, in µs (kept
// only while the slave code's debug log measures).
extern uint32_t g_ulSercosSlaveServiceDataReadAct;
extern uint32_t g_ulSercosSlaveServiceDataReadMax;

class CL_SercosSlave : public S_SercosSlaveNode {
 public:
  // Address classes.
  enum : int32_t { ADDRESS_DRIVE = 1, ADDRESS_VIRTUAL = 3, ADDRESS_DISABLED = 8 };
  // Slave types (state on the bus).
  enum : int32_t {
    SLAVETYPE_NONE = 0,
    SLAVETYPE_ACTIVE = 1,
    SLAVETYPE_INACTIVE = 2,
    SLAVETYPE_VIRTUAL = 4,
    SLAVETYPE_DISABLED = 8,
  };
  // Kinds of device deriving from the slave.
  enum E_SercosDeviceType : int32_t {
    DEVICE_NONE = 0,
    DEVICE_SERCOS_DRIVE = 4,
    DEVICE_DRIVE_MODEL_7 = 7,
    DEVICE_POWER_SUPPLY = 8,
    DEVICE_DRIVE_MODEL_11 = 11,
    DEVICE_PHYSICAL_DETECTION = 97,
    DEVICE_LOGICAL_DETECTION = 98,
  };
  // Service data types.
  enum : int32_t {
    TYPE_NAME = 0,
    TYPE_ATTRIBUTE = 1,
    TYPE_UNIT = 2,
    TYPE_MIN = 3,
    TYPE_MAX = 4,
    TYPE_DATA = 5,
    TYPE_VARIABLE = 6,
    TYPE_COMMAND = 7,
    TYPE_COMMAND_SET = 8,
    TYPE_COMMAND_ACK = 9,
    TYPE_COMMAND_CLEAR = 10,
    TYPE_COMMAND_CHECK = 11,
  };
  // States of the handshake engine (m_FSM.lState); 2 is not used.
  enum : int32_t {
    FSMSTATE_IDLE = 0,
    FSMSTATE_START = 1,
    FSMSTATE_SEND_IDN = 3,
    FSMSTATE_SEND_IDN_ACK = 4,
    FSMSTATE_LEN = 5,
    FSMSTATE_LEN_ACK = 6,
    FSMSTATE_MAX_LEN = 7,
    FSMSTATE_MAX_LEN_ACK = 8,
    FSMSTATE_DATA = 9,
    FSMSTATE_DATA_ACK = 10,
    FSMSTATE_COMMAND_SET = 11,
    FSMSTATE_COMMAND_SET_ACK = 12,
    FSMSTATE_COMMAND_WAIT = 13,
    FSMSTATE_COMMAND_CHECK = 14,
    FSMSTATE_COMMAND_CLEAR = 15,
    FSMSTATE_COMMAND_CLEAR_ACK = 16,
    FSMSTATE_ERROR = 17,
    FSMSTATE_ERROR_ACK = 18,
    FSMSTATE_TERMINATE = 19,
    FSMSTATE_TERMINATE_ACK = 20,
    FSMSTATE_HANDSHAKE_ERROR = 21,
    FSMSTATE_HANDSHAKE_ERROR_ACK = 22,
    FSMSTATE_RESPONSE_TIMEOUT = 23,
    FSMSTATE_BUSY_TIMEOUT = 24,
    FSMSTATE_TIMEOUT_ACK = 25,
    FSMSTATE_END = 26,
  };
  // The engine's fixed wait for a valid AT and for the slave's handshake, in cycles.
  static constexpr uint32_t kResponseLimitCycles = 10;
  // Result codes.
  enum : int32_t {
    ERR_NOT_IMPLEMENTED = -411,
    ERR_OUT_OF_MEMORY = -415,
    ERR_CLOSE = -426,
    ERR_HANDSHAKE = -427,
    ERR_ELEMENT_INVALID_DATA = -428,
    ERR_GATE = -431,
    ERR_TELEGRAM = -432,
    ERR_SLAVE_FIRST = -434,
    ERR_QUEUE = -444,
    ERR_TIMEOUT = -445,
    ERR_PHASE = -461,
    ERR_UNHANDLED = -463,
    ERR_STATE = -464,
    ERR_INTERNAL = -467,
    ERR_FIRMWARE = -480,
    ERR_DUPLICATE_ADDRESS = -481,
    ERR_NULL = -468,
  };
  static constexpr uint16_t kCtrlMask = 0xE4C5;
  static constexpr uint16_t kDriveEnable = 0x4000;
  static constexpr int kQueueMessages = 16;
  static constexpr int kIdTextSize = 41;
  static constexpr int kIdnListTextSize = 256;
  static constexpr int kAddressListEntries = 100;
  static constexpr uint32_t kDefaultLimitCycles = 100;
  static constexpr int kCommandAttempts = 11;

  // Error bits of the table.
  enum : unsigned int {
    ERRBIT_CODE = 0,
    ERRBIT_DETAIL = 1,
    ERRBIT_NOT_FOUND = 2,
    ERRBIT_SERVICE_WRITE = 4,
    ERRBIT_TIMING_READ = 5,
    ERRBIT_TIMING_WRITE = 6,
    ERRBIT_CYCLE_TIME_WRITE = 7,
    ERRBIT_TELEGRAM_WRITE = 8,
    ERRBIT_ADDRESS = 10,
    ERRBIT_FIRMWARE = 11,
    ERRBIT_DEVICE_TYPE = 12,
    ERRBIT_TELEGRAM_LOST = 14,
    ERRBIT_CONNECTION_LOST = 16,
    ERRBIT_IDENT_MODE = 17,
    ERRBIT_SEVERAL_SLAVES = 18,
  };

  CL_SercosSlave(int lLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
                 int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion, bool bRejectBuildFirmware,
                 E_SercosDeviceType eDeviceType, CL_SercosDevice* pSercosDevice);
  virtual ~CL_SercosSlave();
  CL_SercosSlave(const CL_SercosSlave&) = delete;
  CL_SercosSlave& operator=(const CL_SercosSlave&) = delete;

  // Virtual operations in slot order, with the base behaviour.
  virtual void SetResetDeviceDiagState(bool) {}
  virtual int32_t ResetIdentifyDevice() { return 0; }
  // The slave's pair of connections, one the master produces (MDT) and
  // one the slave produces (AT), for a fixed or variable configuration
  // (SercosSlaveConnection.cpp). A device type may clear *pbMasterFirst
  // to have its AT connection listed before its MDT connection.
  virtual int32_t ConfigureConnection(bool bFixed, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                      bool* pbMasterFirst);
  virtual int32_t ConfigureCrossCommunication(int) { return 0; }
  virtual void CalculateRealTimeDataSize();
  virtual void CycleRead();
  virtual void CycleWrite();
  virtual int32_t TasksBeforePhase0(int) { return 0; }
  virtual int32_t TasksPhase0(int) { return 0; }
  virtual int32_t TasksPhase1() { return 0; }
  virtual int32_t TasksPhase2();
  virtual int32_t TasksPhase3() { return 0; }
  virtual int32_t TasksPhase4() { return 0; }
  virtual int32_t TasksPhase5() { return 0; }
  virtual int32_t TasksPhase6() { return 0; }
  virtual uint16_t GetVirtualSercosStatusWord() { return 0; }
  virtual int32_t DiagResetControllerEnableBlocked() { return 0; }
  virtual void DoAdditionalDiag(int) {}
  virtual int32_t GetReadBuffer1(short**) { return 0; }
  virtual int32_t GetReadBuffer2(short**) { return 0; }
  virtual void SetTraceStart() {}
  virtual void ResetTraceStart() {}
  virtual int32_t SetMeasureTime(uint32_t&, bool) { return 0; }
  virtual int32_t SetSignalBuffer1(int) { return 0; }
  virtual int32_t SetSignalBuffer2(int) { return 0; }
  // What only a drive answers, asked of every slave by the device layer:
  // its position delays in ms (0.0), its motor's type and serial number
  // as the run-up read them (null), whether its family skips the
  // device-type check of the identification (false).
  virtual double GetDrivePosDelayMS() { return 0.0; }
  virtual double GetDriveRefPosDelayMS() { return 0.0; }
  virtual const char* GetMotorType() const { return nullptr; }
  virtual const char* GetSerialNumberMotor() const { return nullptr; }
  virtual bool SkipsDeviceTypeCheck() const { return false; }

  // The Sercos III master's phase events (SercosSlavePhase.cpp), one
  // handler per step: each counts the slave in the record and every
  // failing step as an error with its code; the last failing step's code,
  // else 0.
  int32_t TasksBeforePhase0(EVTPARAM_CmpOrimSercos3_TasksBeforePhase0* pRecord);
  int32_t TasksPhase0(EVTPARAM_CmpOrimSercos3_TasksPhase0* pRecord);
  int32_t TasksPhase1(EVTPARAM_CmpOrimSercos3_TasksPhase1* pRecord);
  int32_t TasksPhase2(EVTPARAM_CmpOrimSercos3_TasksPhase2* pRecord);
  int32_t TasksPhase3(EVTPARAM_CmpOrimSercos3_TasksPhase3* pRecord);
  int32_t TasksPhase4(EVTPARAM_CmpOrimSercos3_TasksPhase4* pRecord);
  // The slave's own tasks of a phase (10: before phase 0); the result
  // into m_lTaskResult.
  void ExecuteAdditionalTasks(int lPreviousPhase, int lPhase);
  // The base's share: phase 0 forgets the last run-up; phase 2 takes the
  // identification from the Sercos III slave and checks the firmware
  // (-480); phase 3 checks the slave's address list (-481).
  int32_t SercosDriverTasksPhase0();
  int32_t SercosDriverTasksPhase2();
  int32_t SercosDriverTasksPhase3();

  // Connections (SercosSlaveConnection.cpp). The IDN list of the text
  // ("S-0-0047.0.0;P-0-1040.0.0") appended to the connection: the number
  // of IDNs added, -1 for a syntax error with a preset length (then the
  // lengths grow by the preset length once, else by each IDN's length
  // read from the slave). The result text gets each length or error.
  int32_t AddIDNFromString(QSMD_CONNECTION* pConnection, const char* pcList, char* pcResult, uint16_t uwPresetLength);
  // The additional MDT and AT lists into the two connections; their data
  // then lie at the connections' former lengths in the images.
  void AddAdditionalIDNList(QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT);

  // Binding to a Sercos II master: 0, -468 for a null chip access or
  // master, -415 or the AT's code when the AT cannot be set up.
  int32_t InitSlave(CL_SercosHAL* pHAL, CL_ErrorController* pHighErrorController, CL_Sercos* pSercos);
  // The master that bound the slave ends: its AT (a block of the master's
  // dual-port RAM) and the link to the master's messages go first.
  void ReleaseBinding();
  void ReinitMembers();
  static int32_t ComputeSercosAddressType(uint32_t ulAddress);
  static int32_t ComputeSlaveType(uint32_t ulAddress);
  int32_t SetType(int lType) {
    m_lType = lType;
    return 0;
  }
  void SetSlaveType(int lSlaveType) { m_lSlaveType = lSlaveType; }

  void SetRealTimeDataSize(uint16_t uw) { m_uwATRealTimeDataSize = uw; }
  uint16_t GetRealTimeDataSize() const { return m_uwATRealTimeDataSize; }
  void SetMDTRealTimeDataSize(uint16_t uw) { m_uwMDTRealTimeDataSize = uw; }
  uint16_t GetMDTRealTimeDataSize() const { return m_uwMDTRealTimeDataSize; }
  void SetDataContainerSize(uint16_t uw) { m_uwATDataContainerSize = uw; }
  uint16_t GetDataContainerSize() const { return m_uwATDataContainerSize; }
  void SetMDTDataContainerSize(uint16_t uw) { m_uwMDTDataContainerSize = uw; }
  uint16_t GetMDTDataContainerSize() const { return m_uwMDTDataContainerSize; }
  void SetT_Ncyc(uint16_t uw) { T_Ncyc = uw; }
  void SetT_Scyc(uint16_t uw) { T_Scyc = uw; }
  void SetT_1(uint16_t uw) { t_1 = uw; }
  void SetT_2(uint16_t uw) { t_2 = uw; }
  void SetT_3(uint16_t uw) { t_3 = uw; }
  void SetT_4(uint16_t uw) { t_4 = uw; }
  CL_SercosAT* GetTelegram() const { return m_pAT; }
  uint16_t GetSercosStatusWord() const { return m_ReceiveImage.uwDriveWord; }
  int32_t GetTaskResult() const { return m_lTaskResult; }
  uint32_t GetUserAddress() const { return m_ulUserAddress; }
  CL_ErrorController* GetErrorController() const { return m_pErrorController; }

  // Cyclic data and drive control.
  int32_t EnableRealTimeDataAccess();
  int32_t DisableRealTimeDataAccess() {
    m_bRealTimeDataAccess = false;
    return 0;
  }
  // True when the slave is expected to be a generic Sercos drive.
  bool IsExpectedDeviceTypeSercDrv() const { return E_DeviceType == DEVICE_SERCOS_DRIVE; }
  void SetCtrlBits(uint16_t uwBits);
  void ClearCtrlBits(uint16_t uwBits);
  void SetOperationMode(int lMode);
  int GetOperationMode();

  // Diagnosis and commands.
  void ResetDiag();
  int32_t ResetZK1();
  // Runs a procedure command on the slave (by its slave type).
  int32_t ExecuteCommand(uint32_t ulIDN, int lTimeout, bool bDisableErrorMsg);
  int32_t ResetDriveAddress();
  int32_t GetDriveAddress();
  void ShowDriveAddress(int lLevel);
  static int32_t VersionToInt32(const char* pcText);

  // Bug-fix options of the old drive generation.
  void SlaveBugfixReset();
  void SlaveBugfixSet();
  void BugfixOldDX7Set(bool bSet);
  int32_t SlaveBugfixShow();

  // The service-channel log (SercosSlaveLog.cpp): 0 or -1. The file name
  // is copied.
  int32_t SercosStartLog(uint16_t uwFirstIdn, uint16_t uwLastIdn, const char* pcFileName);
  int32_t SercosStopLog();
  // The log writer's step: one queued record into the file; a close
  // record or a failed write ends the log. False when nothing was queued.
  bool SercosLogWriteNext();
  // The drive's behaviour on a shut-down (P-0-0665, P-0-0670): 0, or -2 …
  // -5 for the failed write.
  int32_t ShutdownModeSet(uint16_t uwMode, uint32_t ulParameter);
  // One trace monitor at a time: the monitor, or null while another holds
  // the slave.
  CL_Moni* TraceReserve(CL_Moni* pMoni);
  void TraceRelease();

  // Show functions (SercosSlaveShow.cpp), to the console.
  int32_t Show();
  int32_t ATShow();
  int32_t DataContainerListShow();

  // The Sercos II run-up of one slave (SercosSlaveRing.cpp): its phase
  // change, its place in the master's MDT, the preparation of its
  // telegram words and the timing values over its service channel.
  // Changes the slave to a phase: 0, -468 without AT or the code of a
  // failed container set-up.
  int32_t ChangePhase(int lPhase);
  // Attaches the slave to the master's MDT: its data offset, memory
  // offset and length, in words.
  void SetMDT(CL_SercosMDT* pMDT, uint16_t uwDataOffset, uint16_t uwMemoryOffset, uint16_t uwLength);
  // The slave's AT and service words before the telegram processing
  // starts, the AT linked to pTelegram (the next entry of the list) and
  // copied to the chip; *puwIndex the AT's DPM index. 0, -468 without AT
  // or the AT's code.
  int32_t PrepareTelegramProcessing(CL_SercosTelegram* pTelegram, uint16_t* puwIndex);
  // Writes S-0-0001 and S-0-0002 (drives only): 0 or the failed write's code.
  int32_t SetCycleTimeParameters();
  // Writes S-0-0006, S-0-0089, S-0-0008 and S-0-0007 (drives only): 0 or the code.
  int32_t SetTimingParameters();
  // Writes S-0-0009 and S-0-0010 (drives only): 0 or -432.
  int32_t SetTelegramParameters();
  // Reads the drive's timing limits (S-0-0003, 4, 88, 90, 5): 0 or the code.
  int32_t GetTimingParameters();

  // Service channel: the gate (the time-out in ticks; the second argument
  // is not used) and the request interface of the Sercos II engine.
  int32_t ServiceChannelReserve(int32_t lTicks, int32_t = 0);
  int32_t ServiceChannelDisable(int32_t lTicks, int32_t = 0) { return ServiceChannelReserve(lTicks); }
  int32_t ServiceChannelRelease(int32_t = 0);
  int32_t ServiceChannelEnable(int32_t = 0) { return ServiceChannelRelease(); }
  CL_ServiceTransfer* ServiceTransferRequestReadInit(uint16_t uwIDN, int32_t lType, uint16_t uwLength);
  CL_ServiceTransfer* ServiceTransferRequestWriteInit(uint16_t uwIDN, int32_t lType, const uint16_t* puwData,
                                                      uint16_t uwLength);
  // True when the transfer ended within the time-out, enlarged by the
  // engine's longest busy wait.
  bool ServiceTransferWait(CL_ServiceTransfer* pTransfer, int32_t lTicks);
  void ServiceTransferRequestReadDone(CL_ServiceTransfer* pTransfer, uint16_t* puwBuffer, uint16_t* puwActLength,
                                      uint16_t* puwMaxLength, int32_t* plError);
  void ServiceTransferRequestWriteDone(CL_ServiceTransfer* pTransfer, int32_t* plError, bool bDisableErrorMsg);
  bool ServiceTransferRunning() const { return m_FSM.lState != 0; }
  void ServiceTransferEnd();
  // The Sercos II handshake engine: one step of the service-channel
  // handshake per call (once per bus cycle), never waiting.
  void ProcessServiceTransfer();
  // Takes the next queued record: 1 when a transfer was started, else 0.
  int32_t StartNextServiceTransfer();
  void ServiceTransferSendIDN();
  void ServiceTransferTerminate();
  void ServiceTransferPrepareNextWriteData(uint16_t uwWord, bool bLengthWord);
  void ServiceTransferPrepareNextReadData();
  static int32_t ServiceTransferErrorcode(uint16_t uwCode);
  int32_t ServiceTransferTimeoutGet();
  int32_t ServiceTransferTimeoutSet(int32_t lCycles);

  // The service-data family. Time-outs in system-clock ticks (-1 waits
  // for ever); the 16-bit IDNs are widened with zeros.
  int32_t ServiceDataRead(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                          uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataWrite(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                           bool bDisableErrorMsg);
  int32_t ServiceDataWriteVariableUser(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteUser(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteUser8(uint16_t uwIDN, uint64_t ullValue, int32_t lTimeout);
  int32_t ServiceDataWriteUser4(uint16_t uwIDN, uint32_t ulValue, int32_t lTimeout);
  int32_t ServiceDataWriteUser2(uint16_t uwIDN, uint16_t uwValue, int32_t lTimeout);
  int32_t ServiceDataWriteMax(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteMin(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteAttribute(uint16_t uwIDN, uint32_t ulAttribute, int32_t lTimeout);
  int32_t ServiceDataReadVariableUser(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, uint16_t* puwActLength,
                                      uint16_t* puwMaxLength, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadUser(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, int32_t lTimeout,
                              bool bDisableErrorMsg);
  int32_t ServiceDataReadUser8(uint16_t uwIDN, double* pdValue, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadUser4(uint16_t uwIDN, uint32_t* pulValue, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadUser2(uint16_t uwIDN, uint16_t* puwValue, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadMax(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, int32_t lTimeout,
                             bool bDisableErrorMsg);
  int32_t ServiceDataReadMin(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, int32_t lTimeout,
                             bool bDisableErrorMsg);
  int32_t ServiceDataReadAttribute(uint16_t uwIDN, uint32_t& rulAttribute, int32_t lTimeout, bool bDisableErrorMsg);
  // Accesses from outside the slave's own tasks: they first bring the
  // Sercos II master into a state that allows a transfer.
  int32_t ServiceDataExternWrite(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                 int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataExternRead(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                bool bDisableErrorMsg);
  // Not implemented: -1 after reporting -411.
  int32_t ServiceDataWriteUnit(uint16_t uwIDN, const char* pcText, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteName(uint16_t uwIDN, const char* pcText, int32_t lTimeout);
  int32_t ServiceDataReadUnit(uint16_t uwIDN, char* pcText, uint16_t& ruwLength, uint16_t* puwMaxLength,
                              int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadName(uint16_t uwIDN, char* pcText, uint16_t& ruwLength, uint16_t* puwMaxLength,
                              int32_t lTimeout, bool bDisableErrorMsg);

  // Set by the Sercos III application task while it runs: asks it to shut
  // the bus down into the error state. Null until that task exists; a
  // lost connection is then only reported.
  static void (*m_pfnErrShutDownRequest)();

  int32_t m_lLogAdr;
  int32_t m_eDeviceType = 0;
  int32_t m_lType = 0;
  int32_t m_lSlaveType = 0;
  // 1: the slave gets telegrams of its own for its parameter steps and
  // for its tasks of phases 2, 5 and 6.
  uint32_t m_ulOwnTelegram = 1;
  uint32_t m_ulTaskTelegram = 1;
  uint32_t m_ulAddress = 0;
  uint32_t m_ulUserAddress = 0;
  CL_SercosDevice* m_pSercosDevice;
  bool m_bRealTimeDataAccess = false;
  // Service-channel log.
  char* m_pcLogFileName = nullptr;
  uint16_t m_uwLogIDNLow = 0;
  uint16_t m_uwLogIDNHigh = 0xFFFF;
  MSG_Q_ID m_pLogMsgQueue = nullptr;
  int m_iLogFile = -1;
  volatile bool m_bLogWriteInProgress = false;
  // Bug-fix options.
  bool bOldDX7 = false;
  uint32_t ulAllowedIDNTransferRetries = 0;
  bool bIgnoreIDNTransActualLengthFromSlave = false;
  CL_ErrorController* m_pErrorController = nullptr;
  // Timing limits read from a Sercos II slave, µs.
  uint16_t t_1min = 12;
  uint16_t t_atmt = 2;
  uint16_t t_atat = 0;
  uint16_t t_mtsy = 7;
  uint16_t t_mtsg = 0;
  uint16_t t_5 = 0;
  uint32_t m_ulConnectionErrorCounter = 0;
  S_SercosSlaveImage m_ReceiveImage{};
  S_SercosSlaveImage m_SendImage{};
  // The drive control word: the send image's drive word.
  uint16_t& m_uwCtrlWord = m_SendImage.uwDriveWord;
  uint8_t* m_pucReceiveData = nullptr;
  uint8_t* m_pucSendData = nullptr;
  // Additional IDN lists.
  char m_szAdditionalATList[kIdnListTextSize] = {};
  char m_szAdditionalMDTList[kIdnListTextSize] = {};
  char m_szAdditionalATListResult[kIdnListTextSize] = {};
  char m_szAdditionalMDTListResult[kIdnListTextSize] = {};
  uint8_t* m_pucAdditionalATData = nullptr;
  uint8_t* m_pucAdditionalMDTData = nullptr;
  // External source of received data for slaves not on the bus.
  const uint8_t* m_pucExternalReceiveData = nullptr;
  uint16_t m_uwExternalReceiveDataLength = 0;
  const uint8_t* m_pucExternalData2 = nullptr;
  uint16_t m_uwExternalData2Length = 0;
  // Sercos II binding.
  CL_SercosHAL* m_pHAL = nullptr;
  int32_t m_lPhase = -1;
  CL_SercosAT* m_pAT = nullptr;
  CL_SercosMDT* m_pMDT = nullptr;
  // Service channel.
  SEM_ID m_pServiceChannelSem = nullptr;
  MSG_Q_ID m_pServiceTransferMsgQueue = nullptr;
  CL_ServiceTransfer* m_pServiceTransfer = nullptr;
  // Sercos II telegram and timing values.
  uint16_t T_Ncyc = 0;
  uint16_t T_Scyc = 0;
  uint16_t t_1 = 100;
  uint16_t t_2 = 0;
  uint16_t t_3 = 0;
  uint16_t t_4 = 0;
  uint16_t m_uwATDataContainerSize = 0;
  uint16_t m_uwMDTDataContainerSize = 0;
  uint16_t m_uwMDTDataOffset = 0;
  uint16_t m_uwMDTMemoryOffset = 0;
  uint16_t m_uwMDTLength = 0;
  uint16_t m_uwATRealTimeDataSize = 0;
  uint16_t m_uwMDTRealTimeDataSize = 0;
  uint16_t m_uwATDataContainerSizeAct = 0;
  uint16_t m_uwMDTDataContainerSizeAct = 0;
  uint16_t m_uwMDTDataOffsetAct = 0;
  uint16_t m_uwMDTMemoryOffsetAct = 0;
  bool m_bRejectBuildFirmware;
  // Drive address check.
  uint16_t m_uwPhysicalPosition = 0;
  uint16_t m_auwDriveAddressList[kAddressListEntries] = {};
  uint16_t m_uwDriveAddressListLength = 0;
  int32_t m_lErrDuplicateAddress = 0;
  // Identification.
  char m_szControllerType[kIdTextSize] = {};
  char m_szVendorDeviceId[kIdTextSize] = {};
  char m_szFW_Version[kIdTextSize] = {};
  char m_szBootloaderVersion[kIdTextSize] = {};
  int32_t m_lFWVersion = 0;
  bool m_bCheckFirmwareVersion;
  char m_szExpectedVendorDeviceId[83] = {};
  int32_t m_lExpectedVendorDeviceIdLength;
  uint16_t m_uwIdentificationValue = 1;
  // The vendor code a device type expects of its slave (0: any).
  uint16_t m_uwExpectedVendorCode = 0;
  // The kind of device this slave belongs to (constructor argument).
  E_SercosDeviceType E_DeviceType;
  bool m_bNoDriveEnableBit = false;
  // Service-transfer bookkeeping and the engine's state.
  uint32_t m_ulServiceTransferQueued = 0;
  uint32_t m_ulServiceTransferTaken = 0;
  struct {
    CL_ServiceTransfer* pServiceTransfer;
    int32_t lState;
    uint32_t ulCycles;
    uint16_t uwHandshake;
    uint16_t uwDataIndex;
    uint16_t uwDataLen;
  } m_FSM{};
  // The record's sequence when the engine took it (CL_ServiceTransfer::m_ulSequence).
  uint32_t m_ulFSMSequence = 0;
  int32_t m_lTaskResult = 0;
  CL_Moni* m_pMoni = nullptr;
  uint32_t m_ulMaxCommandExecutionCycles = kDefaultLimitCycles;
  uint32_t m_ulMaxServiceBusyCycles = kDefaultLimitCycles;
  bool m_bFirmwareCheckSkipOnce = true;

 private:
  // The Sercos III slave the device is connected to, or null.
  CL_Sercos3Slave* Sercos3Slave() const;
  void SuperviseConnection();
  void ReportFailure(int32_t lCode, const char* pcDetail);
  void RecordIecCall(const char* pcName, int32_t lValue);
  void ReleaseServiceObjects();
  bool ServiceQueueMissing(const char* pcFunction);
  CL_ServiceTransfer* QueueRequest(int32_t lInitResult, uint16_t uwIDN, uint16_t uwLength, const char* pcQueueText);
  // The Sercos II path behind ServiceDataRead / ServiceDataWrite.
  int32_t ServiceDataOwnChannel(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                bool bDisableErrorMsg, bool bWrite);
  int32_t NotImplemented(const char* pcDetail, const char* pcFunction);
  // The handshake engine's parts (SercosSlaveSvc.cpp).
  enum E_Ack : int { ACK_OK, ACK_WAIT, ACK_MOVED };
  E_Ack ServiceTransferAck(const char* pcState, const char* pcWhat, bool bCheckError);
  bool ServiceTransferWithin(uint32_t ulLimit) const { return m_FSM.ulCycles <= ulLimit; }
  void ServiceTransferFinish(int32_t lResult);
  void ServiceTransferWriteRequest(uint16_t uwControl, const uint16_t* puwInfo);
  void ServiceTransferEngineFault(int32_t lCode, const char* pcDetail);
  uint16_t ServiceTransferATWord(uint32_t ulIndex) const;
  // A word of the slave's part of the MDT (shadow); without an MDT the
  // fault is reported and 0 read.
  uint16_t ServiceTransferMDTWord(uint32_t ulIndex);
  void ServiceTransferTraceMDT(const char* pcState);
  void ServiceTransferTrace(const char* pcFormat, ...) const __attribute__((format(printf, 2, 3)));
  // The requester of the current transfer gave up and reused the record.
  bool ServiceTransferAbandoned() const;
  int32_t ExternAccess(const char* pcName, const void* pArgs);
};

extern "C" {
// Shell: the slave code's debug log (module 5, submodule 2): off (level
// 0), errors (level 2), details (level 8).
int SercosSlaveDebugOff();
int SercosSlaveDebugErrorHighOn();
int SercosSlaveDebugInfoLowOn();
int SercosSlaveDebugLowOn();
}
