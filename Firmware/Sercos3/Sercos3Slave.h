#pragma once
// The master's record of one slave it found on the bus: its place on the
// line or ring (topological address) and Sercos address, the
// identification it reads from the device in phase 2, its AT and MDT
// connection indexes, its phase, and its service channel: a gate that
// admits one requester, a queue of requested transfers, the one transfer
// record and the transfer machine that the real-time task steps once per
// bus cycle. Device objects bind to it for service data, the device status
// and control words and identification blinking.

#include <cstdint>

#include "vxWorks.h"

class CL_ErrorController;
class CL_Sercos3;
class CL_Sercos3ServiceTransfer;
class CL_SercosDevice;
struct QSMD_INSTANCE;
struct QSMD_SVCH_MACRO_STRUCT;
struct S_Sercos3TelMgmt;

// The link by which the slave list chains its slaves; a slave is in at
// most one list at a time (both pointers null while in none).
struct S_Sercos3SlaveNode {
  S_Sercos3SlaveNode* next = nullptr;
  S_Sercos3SlaveNode* previous = nullptr;
};

// One record of the service-channel log (written by the master's debug
// task); a record with IDN 0 closes the file.
struct S_Sercos3SvcLogRecord {
  uint32_t ulIdn;
  uint16_t uwAccess;  // 1 read, 2 write
  uint16_t uwType;
  uint16_t uwLength;  // data bytes in aucData
  uint8_t aucData[514];
};
static_assert(sizeof(S_Sercos3SvcLogRecord) == 524, "a log record is 524 bytes");

class CL_Sercos3Slave : public S_Sercos3SlaveNode {
 public:
  // Slave types.
  static constexpr int32_t SERCOS_SLAVETYPE_NONE = 0;
  static constexpr int32_t SERCOS_SLAVETYPE_ACTIVE = 1;
  static constexpr int32_t SERCOS_SLAVETYPE_INACTIVE = 2;
  static constexpr int32_t SERCOS_SLAVETYPE_VIRTUAL = 4;
  static constexpr int32_t SERCOS_SLAVETYPE_DISABLED = 8;

  // Service data types.
  static constexpr int32_t SERCOS_SERVICEDATATYPE_NAME = 0;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_ATTRIBUTE = 1;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_UNIT = 2;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_MIN = 3;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_MAX = 4;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_DATA = 5;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_VARIABLE = 6;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_COMMAND = 7;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_COMMAND_SET = 8;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_COMMAND_CHECK = 9;
  static constexpr int32_t SERCOS_SERVICEDATATYPE_COMMAND_CLEAR = 10;

  // Transfer machine states.
  static constexpr int32_t FSMSTATE_IDLE = 0;
  static constexpr int32_t FSMSTATE_START = 1;
  static constexpr int32_t FSMSTATE_ACTIVE_TRANSMISSION = 2;
  static constexpr int32_t FSMSTATE_ERROR = 18;
  static constexpr int32_t FSMSTATE_END = 27;

  // Result codes.
  static constexpr int32_t kErrNotSupported = -411;
  static constexpr int32_t kErrNoSlave = -429;
  static constexpr int32_t kErrGate = -431;
  static constexpr int32_t kErrQueueSend = -444;
  static constexpr int32_t kErrTimeout = -445;
  static constexpr int32_t kErrPhase = -461;
  static constexpr int32_t kErrSlaveType = -463;
  static constexpr int32_t kErrType = -464;
  static constexpr int32_t kErrInternal = -467;
  static constexpr int32_t kErrNull = -468;
  static constexpr int32_t kErrNoScpNrt = -472;
  // The bits of a bound device's slave part that take a failed read and
  // a failed write or command.
  static constexpr unsigned kDeviceErrBitRead = 3;
  static constexpr unsigned kDeviceErrBitWrite = 4;

  static constexpr int kQueueMessages = 16;
  static constexpr int kLogRecords = 100;
  static constexpr uint32_t kScpNrt = 0x80;

  // The identification read in phase 2, in order.
  struct S_IdentItem {
    uint32_t ulIdn;
    uint16_t uwBytes;      // text field size without the terminator; 0: the vendor code
    bool bShowAlways;      // messages shown even when the vendor code is not 1
    bool bShowIfVendor1;   // messages shown when the vendor code is 1
  };

  CL_Sercos3Slave(CL_Sercos3* pSercos3, uint16_t uwTopologicalAddress, uint16_t uwSercosAddress,
                  CL_ErrorController* pErrorController);
  virtual ~CL_Sercos3Slave();
  CL_Sercos3Slave(const CL_Sercos3Slave&) = delete;
  CL_Sercos3Slave& operator=(const CL_Sercos3Slave&) = delete;

  // Cyclic hooks and phase tasks (the phase tasks only log and give 0).
  virtual void CycleRead();
  virtual void CycleWrite();
  virtual int32_t TasksBeforePhase0(int32_t lPreviousPhase);
  virtual int32_t TasksPhase0(int32_t lPreviousPhase);
  virtual int32_t TasksPhase1();
  virtual int32_t TasksPhase2();
  virtual int32_t TasksPhase3();
  virtual int32_t TasksPhase4();

  // Set-up.
  void ReinitMembers();
  int32_t InitSlave();

  // Phases.
  int32_t ChangePhase(int32_t lPhase);
  // Phase 10 stands for the step before phase 0.
  void ExecuteAdditionalTasks(int32_t lPreviousPhase, int32_t lPhase);
  int32_t GetTaskResult() const { return m_lTaskResult; }
  int32_t SercosDriverTasksPhase0();
  int32_t SercosDriverTasksPhase2();
  int32_t SercosDriverTasksPhase3();

  // Cyclic access (real-time task, no locks).
  S_Sercos3TelMgmt* GetAtManagementRef() const;
  S_Sercos3TelMgmt* GetMdtManagementRef() const;
  uint16_t GetAtCyclicDataRef(int32_t i) const;
  uint16_t GetDeviceStatusWord() const;
  uint16_t GetDeviceCtrlWord() const;
  int32_t EnableRealTimeDataAccess();
  int32_t DisableRealTimeDataAccess();

  // Identity and diagnosis.
  // Binds the device the run-up connected to this slave (null unbinds):
  // its logical address goes with every report of the slave, and its slave
  // part's controller takes the service-channel diagnosis.
  void BindDevice(CL_SercosDevice* pDevice, int32_t lLogAdr, CL_ErrorController* pDeviceErrors);
  // The bound device's logical address; 0 while none is bound.
  int32_t GetDeviceLogAdr() const;
  bool TestSCP(uint32_t ulMask) const;
  uint32_t Identify(bool bOn);
  static int32_t VersionToInt32(const char* pcText);
  int32_t WriteNRTChannelMTUIDN(uint16_t uwNRTChannelMTU);
  void ResetDiag() {}
  void Show() const;
  // Reports a pair on the error controller: bit 0 "Err %d" with the code,
  // bit 1 the formatted place; both for the bound device's address.
  void ReportError(int32_t lCode, const char* pcFormat, ...) __attribute__((format(printf, 3, 4)));

  // Service channel: the gate.
  int32_t ServiceChannelReserve(int32_t lTimeout);
  int32_t ServiceChannelDisable(int32_t lTimeout);
  int32_t ServiceChannelRelease();
  int32_t ServiceChannelEnable();

  // Requests and their ends.
  CL_Sercos3ServiceTransfer* ServiceTransferRequestReadInit(uint32_t ulIDN, int32_t lType, uint16_t uwLength);
  CL_Sercos3ServiceTransfer* ServiceTransferRequestWriteInit(uint32_t ulIDN, int32_t lType, const uint16_t* puwData,
                                                             uint16_t uwLength);
  bool ServiceTransferWait(CL_Sercos3ServiceTransfer* pTransfer, int32_t lTimeout);
  void ServiceTransferRequestReadDone(CL_Sercos3ServiceTransfer* pTransfer, uint16_t* puwData,
                                      uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t* plError);
  void ServiceTransferRequestWriteDone(CL_Sercos3ServiceTransfer* pTransfer, int32_t* plError);

  // The transfer machine (real-time task only: no lock, no allocation).
  void ServiceTransferEnd();
  bool StartNextServiceTransfer();
  void ProcessServiceTransfer();
  static uint32_t CheckSVCHBusy(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro);
  int32_t ServiceTransferTimeoutGet() const { return static_cast<int32_t>(m_ulMaxServiceBusyCycles); }
  int32_t ServiceTransferTimeoutSet(int32_t lCycles);

  // Service data; time-outs in system-clock ticks, -1 waits for ever.
  int32_t ServiceDataRead(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                          uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataWrite(uint32_t ulIDN, int32_t lType, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                           bool bDisableErrorMsg);
  int32_t ServiceDataReadUser(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                              bool bDisableErrorMsg);
  int32_t ServiceDataReadUser8(uint32_t ulIDN, uint64_t* pullValue, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadUser4(uint32_t ulIDN, uint32_t* pulValue, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadUser2(uint32_t ulIDN, uint16_t* puwValue, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadVariableUser(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, uint16_t* puwActLength,
                                      uint16_t* puwMaxLength, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataReadMin(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                             bool bDisableErrorMsg);
  int32_t ServiceDataReadMax(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                             bool bDisableErrorMsg);
  int32_t ServiceDataReadAttribute(uint32_t ulIDN, uint32_t& ulAttribute, int32_t lTimeout, bool bDisableErrorMsg);
  int32_t ServiceDataWriteUser(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteVariableUser(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteUser8(uint32_t ulIDN, uint64_t ullValue, int32_t lTimeout);
  int32_t ServiceDataWriteUser4(uint32_t ulIDN, uint32_t ulValue, int32_t lTimeout);
  int32_t ServiceDataWriteUser2(uint32_t ulIDN, uint16_t uwValue, int32_t lTimeout);
  int32_t ServiceDataWriteMin(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteMax(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteAttribute(uint32_t ulIDN, uint32_t ulValue, int32_t lTimeout);
  int32_t ExecuteCommand(uint32_t ulIDN, int32_t lTimeout, bool bDisableErrorMsg);
  // -461 unless the master is in phase 2, 3 or 4.
  int32_t ServiceDataExternRead(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                bool bDisableErrorMsg);
  int32_t ServiceDataExternWrite(uint32_t ulIDN, int32_t lType, const uint16_t* puwData, uint16_t uwLength,
                                 int32_t lTimeout, bool bDisableErrorMsg);
  // Names and units are not transferred: -1 after a report of -411.
  int32_t ServiceDataReadName(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                              bool bDisableErrorMsg);
  int32_t ServiceDataReadUnit(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                              bool bDisableErrorMsg);
  int32_t ServiceDataWriteName(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout);
  int32_t ServiceDataWriteUnit(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength, int32_t lTimeout);

  // Diagnosis of a failed access: 'R' read, 'W' write, 'C' command.
  void InsertSvcDiagMsg(char cAccess, uint32_t ulIDN, int32_t lError);
  // The service-channel log; 0 or -1. The file name is copied.
  int32_t SvcStartLog(uint32_t ulLowestIdn, uint32_t ulHighestIdn, const char* pcFileName);
  int32_t SvcStopLog();
  // Ends the log: closes its file, forgets its name and range and deletes
  // its queue (the master's log writer).
  void SvcLogClose();

  // Fields.
  CL_SercosDevice* m_pDevice = nullptr;
  int32_t m_lDeviceLogAdr = 0;
  CL_ErrorController* m_pDeviceErrorController = nullptr;
  // A configured device identified this slave in the last connection
  // run (also in a run that only checks the devices to be replaced).
  bool m_bMatched = false;
  int32_t m_lSlaveType = SERCOS_SLAVETYPE_NONE;
  uint16_t m_uwTopologicalAddress = 0;
  uint16_t m_uwSercosAddress = 0;
  int16_t m_wAtConnectionIndex = -1;
  int16_t m_wMdtConnectionIndex = -1;
  uint16_t m_uwVendorCode = 0;
  char m_szControllerType[41] = {};
  char m_szVendorDeviceId[41] = {};
  char m_szFW_Version[41] = {};
  char m_szHW_Version[41] = {};
  char m_szBootloaderVersion[41] = {};
  char m_szSerialNumberController[81] = {};
  char m_szApplicationType[41] = {};
  char m_szFPGA_Version[41] = {};
  int32_t m_lFWVersion = 0;
  bool m_bRealTimeDataAccess = false;
  int32_t m_lTaskResult = 0;
  CL_Sercos3* m_pSercos3 = nullptr;
  CL_ErrorController* m_pErrorController = nullptr;
  int32_t m_lPhase = -1;
  // The service-channel log: the file name (a copy; null while no log
  // runs), the IDN range, the record queue and the open file.
  struct S_SvcLog {
    char* pcFileName = nullptr;
    uint32_t ulLowestIdn = 0;
    uint32_t ulHighestIdn = 0;
    MSG_Q_ID pMsgQueue = nullptr;
    int iFile = -1;
  } m_rSvcLog;
  volatile bool m_bServiceAccessActive = false;
  SEM_ID m_pServiceChannelSem = nullptr;
  MSG_Q_ID m_pServiceTransferMsgQueue = nullptr;
  CL_Sercos3ServiceTransfer* m_pServiceTransfer = nullptr;
  QSMD_SVCH_MACRO_STRUCT* m_pQSMD_svcMacro = nullptr;
  uint32_t m_ulMaxCommandExecutionCycles = 60000;
  uint32_t m_ulMaxServiceBusyCycles = 100;
  uint32_t m_ulServiceTransferQueued = 0;
  uint32_t m_ulServiceTransferTaken = 0;
  struct S_FSM {
    CL_Sercos3ServiceTransfer* pServiceTransfer = nullptr;
    int32_t lState = FSMSTATE_IDLE;
    uint32_t ulCycles = 0;
  } m_FSM;
  uint32_t m_ulSvcRetryCount = 0;
  int32_t m_eScvLastRetError = 0;
  uint32_t m_ulInternalRequestPendingCount = 0;

 private:
  void ReadIdentification();
  // The checks every access starts with and the gate: 0 with the gate
  // taken, 1 for a slave with nothing to transfer, else the result. A
  // request the channel cannot carry is refused and reported for its IDN.
  int32_t ServiceAccessBegin(uint32_t ulIDN, int32_t lType, uint16_t uwLength, char cAccess);
  // Queues the initialised record; null after a report.
  CL_Sercos3ServiceTransfer* QueueTransfer(int32_t lInitResult, uint32_t ulIDN, uint16_t uwLength,
                                           const char* pcRefused);
  // True when the transfer ended within the time-out; else the record is
  // left to the machine, which ends it and gives the gate back.
  bool ServiceTransferAwait(CL_Sercos3ServiceTransfer* pTransfer, int32_t lTimeout);
  // Closes and frees what a log left (file, name, record queue).
  void SvcLogFree();
  void SendLogRecord(uint32_t ulIDN, uint16_t uwAccess, int32_t lType, uint16_t uwLength, const void* pvData);
  // The machine's steps; each returns true to go on at once with the
  // state it set, false to stop until the next cycle.
  bool FsmStart();
  bool FsmActiveTransmission();
  bool FsmError();
  void FsmAbort();
  // Ends a transfer whose requester gave up, without bus traffic.
  void FsmCancelAbandoned();
};

// Retries of a failed transfer, and request-pending results of the driver
// in a row before the slave's channel is reset.
extern uint32_t g_ulSvcRetryCountMax;
extern uint32_t g_ulCountInternalRequestPendingMax;

extern "C" {
// Reads service data of the slave at a topological address, messages
// shown; -429 without such a slave.
int32_t SercosReadServiceDataTopologyAddr(uint16_t uwTopologicalAddress, uint32_t ulIDN, int32_t lType,
                                          uint16_t* puwData, uint16_t uwLength, uint16_t* puwActLength,
                                          uint16_t* puwMaxLength, int32_t lTimeout);
// Shell: the IDN as 'S' or 'P', number, structure instance and element.
int s3ReadIDN(int iTopAdr, int iSP, int iNumber, int iSI, int iSE, int iType, int iLength);
int s3WriteIDN(int iTopAdr, int iSP, int iNumber, int iSI, int iSE, int iType, int iLength, int iData1, int iData2,
               int iData3);
int s3CmdIDN(int iTopAdr, int iSP, int iNumber, int iSI, int iSE);
int s3SlaveResetDefault(int iTopAdr);
}
