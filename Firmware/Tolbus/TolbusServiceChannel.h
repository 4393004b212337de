#pragma once
// The service channel of one Tolbus channel: request/reply transfers
// between the master and one terminal through the FPGA's service slot
// (transmit and receive bytes 0-31, the service control and status
// words). The bus master derives from it.
//
// Callers are serialised by two locks. A caller whose task priority
// number is 0 to 101 (or who asks for priority) takes m_pSemSequenceCall
// and runs the transfer itself, building its request in the FPGA slot;
// any other caller takes m_pSemNormalCall, builds in the shadow telegram
// and hands the transfer to the channel task TolbusSC_Async (priority 33,
// so above every such caller), which takes m_pSemSequenceCall, copies the
// shadow into the slot, runs the transfer with 200 us and copies the
// reply back before the caller goes on. A lock not obtained within four
// seconds is reported (307) and the transaction answers -1151 without
// sending. A transfer polls the status word on the time-stamp counter,
// never sleeping; it sends again (five sends at most) while the FPGA
// reports its own time-out (-1157). A terminal that does not answer is
// reported on the master's error controller (bit 0, "M=%d n.res SC").
// A terminal above bus address 99 has no bus address: every transaction
// answers 0 without touching the bus.
//
// Results: 0, -1151 no reply within the time-out, -1157 the FPGA's
// time-out after five sends, -1154 a reply of another type, -1150 of
// another length, -1 see the operation.

#include <cstdint>

#include "TolbusProtocol.h"
#include "semLib.h"
#include "taskLib.h"

class CL_ErrorController;

// The bus master as its service channel uses it.
class CL_TolbusServiceMaster {
 public:
  virtual ~CL_TolbusServiceMaster() = default;
  // The master's copy of the error word, whose bit 7 (the FPGA's service
  // time-out) one wait consumes.
  virtual uint16_t& GetTolbusStateRegisterRef() = 0;
  // The channel's control and error words; null without the register area.
  virtual volatile uint16_t* GetTolbusControlRef() = 0;
  virtual volatile uint16_t* GetTolbusErrorRef() = 0;
  // Null when the master has none.
  virtual CL_ErrorController* GetTolbusPCErrorControllerRef() = 0;
  // The bus-error evaluation whatever the terminals' addresses.
  virtual void AnalyzeTolbusRegisterNoRealModulTest() = 0;
};

// The service status word.
class CL_TolbusServiceStatus {
 public:
  static constexpr uint16_t kReply = 0x01;
  // Bit 0 under intLock; false without the word.
  bool GetReceiveServiceCanal();
  void SetServiceStatusRef(volatile uint16_t* puwStatus) { m_puwServiceStatus = puwStatus; }
  volatile uint16_t* m_puwServiceStatus = nullptr;
};

// The service control word and the master's copy of the error word.
class CL_TolbusServiceControl {
 public:
  static constexpr uint16_t kStart = 0x01;
  static constexpr uint16_t kEventEnable = 0x02;
  static constexpr uint16_t kErrorTimeOut = 0x80;
  // Each a read-modify-write of the control word; nothing without it.
  void StartSendServiceCanal();
  void SetServiceCanalEventDisable();
  void SetServiceCanalEventEnable();
  // Under intLock: bit 7 of the master's copy, else of a fresh copy of
  // the error word; a bit found is cleared in the copy. False without
  // master or error word.
  bool GetServiceControlTimeout();
  void SetServiceControlRef(volatile uint16_t* puwControl, CL_TolbusServiceMaster* pMaster) {
    m_puwServiceControl = puwControl;
    m_pTolbusPC = pMaster;
  }
  CL_TolbusServiceMaster* m_pTolbusPC = nullptr;
  volatile uint16_t* m_puwServiceControl = nullptr;
};

class CL_TolbusServiceChannel : public CL_TolbusProtocol,
                                public CL_TolbusServiceStatus,
                                public CL_TolbusServiceControl {
 public:
  static constexpr int32_t kErrNoReply = -1151;
  static constexpr int32_t kErrServiceTimeOut = -1157;
  static constexpr int32_t kMaxSends = 5;
  static constexpr int kTaskPriority = 33;
  static constexpr size_t kTaskStack = 10000;
  // Task priority numbers up to this one take the priority path.
  static constexpr int kPrioPathMax = 101;
  static constexpr double kTaskTimeOutUs = 200.0;
  static constexpr int32_t kControllerLogAdr = 0x53000000;
  // The controller's software error (307) and the master's bus error.
  static constexpr unsigned kBitSoftware = 14;
  static constexpr unsigned kBitNoReply = 0;
  static constexpr int32_t kMaxRealAddress = 99;

  // Creates the semaphores (a failed creation throws CL_GlobalException)
  // and starts the channel task; pTolbusState: the master's state.
  explicit CL_TolbusServiceChannel(int32_t* pTolbusState);
  // Ends the channel task (it lives as long as the system otherwise).
  ~CL_TolbusServiceChannel();
  CL_TolbusServiceChannel(const CL_TolbusServiceChannel&) = delete;
  CL_TolbusServiceChannel& operator=(const CL_TolbusServiceChannel&) = delete;

  // Binds the words, the slots and the master when the board FPGA's check
  // accepts the four addresses; else binds nothing, reports "SC not
  // bound" (307) and every transfer waits its time-out. Answers 0.
  int32_t SetServiceChannelTransmitReceiveRef(volatile uint16_t* puwControl, volatile uint16_t* puwStatus,
                                              QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pTransmit,
                                              QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* pReceive,
                                              CL_TolbusServiceMaster* pMaster);

  // The lock of the caller's path; false (reported 307) when not
  // obtained within four seconds. m_bPrioAccess is set on the priority
  // path only once its lock is held.
  bool SemTakeSC(int32_t lModule, int32_t lId, bool bPrio);
  void SemGiveSC(int32_t lModule, int32_t lId);
  int32_t SendServiceChannel(int32_t lModule, double dTimeOutUs, bool bPrio);
  int32_t WaitForDataReceived(double dTimeOutUs);
  // The channel task's loop, until the destructor ends it.
  void HandleAsyncSCTransfer();
  static int HandleAsyncSCTransferCall(CL_TolbusServiceChannel* pThis);
  // The board's event evaluation: a reply is there.
  void TelegrammReceived();

  // Transactions (module = bus address, time-out in us).
  int32_t GetModulFirmware(int32_t lModule, uint16_t* puwIdent, uint8_t ucTypeCode, double dTimeOutUs);
  int32_t GetEnc1StatusReg1(int32_t lModule, uint8_t* pucValue, double dTimeOutUs);
  int32_t GetEnc1StatusReg3(int32_t lModule, uint16_t* puwValue, double dTimeOutUs);
  int32_t GetEnc1BoardInfo(int32_t lModule, uint16_t* puwValue, double dTimeOutUs);
  int32_t GetEnc1ContrRegPosGatheringZeroTrackContr(int32_t lModule, uint8_t* pucValue, double dTimeOutUs);
  int32_t GetEnc1ContrRegIncInIncOutSave(int32_t lModule, uint16_t* puwValue, double dTimeOutUs);
  // Without a lock: its callers hold one.
  int32_t GetEnc1ContrRegIncInIncOutNotSave(int32_t lModule, uint16_t* puwValue, double dTimeOutUs);
  // Channel 1 to 3 (else -1, nothing sent).
  int32_t GetEnc1TrackErrRegIncTrackA(int32_t lModule, int32_t lChannel, uint16_t* puwValue, double dTimeOutUs);
  int32_t GetEnc1TrackErrRegIncTrackB(int32_t lModule, int32_t lChannel, uint16_t* puwValue, double dTimeOutUs);
  int32_t SetEnc1IncOutIncPerRev(int32_t lModule, uint16_t uwValue, double dTimeOutUs);
  int32_t SetEnc1IncOutDivider(int32_t lModule, uint8_t ucDivider, double dTimeOutUs);
  int32_t SetEnc1ContrRegIncInIncOut(int32_t lModule, uint16_t uwValue, double dTimeOutUs);
  // Under one lock: reads the register (200 us), writes (old & ~mask) |
  // value with the caller's time-out. A failed read writes nothing and
  // is the answer.
  int32_t ResetEnc1ContrRegIncInIncOut(int32_t lModule, uint16_t uwValue, uint16_t uwChangeMask, double dTimeOutUs);
  // Waits (1 ms polls, time-out/1000 of them) until the terminal has
  // cleared the gathering bits that value clears (-1 when it does not),
  // then writes value; the write's result is the answer.
  int32_t SetEnc1ContrRegPosGathering(int32_t lModule, uint8_t ucValue, double dTimeOutUs);
  // Interface 1 or 2 (else -1, nothing sent).
  int32_t SetEnc1UartPkData(int32_t lModule, uint8_t ucData, int32_t lInterface, uint8_t* pucLineStatus,
                            double dTimeOutUs);
  int32_t GetEnc1UartPkData(int32_t lModule, int32_t lInterface, uint8_t* pucValue, double dTimeOutUs);
  int32_t GetEnc1UartPkGetLineStatus(int32_t lModule, int32_t lInterface, uint8_t* pucValue, double dTimeOutUs);
  // The JTAG pins, built in the FPGA slot on the priority path with 200 us.
  int32_t SendJtagSignal(int32_t lModule, uint8_t ucPins, uint8_t ucTargetType, uint8_t* pucReturn);
  // Reads the register, writes ((old & ~mask) | value) & 0xFC (the
  // gathering bits 0); a failed read writes nothing and is the answer,
  // else the write's result.
  int32_t SetEnc1ContrRegZeroTrackContr(int32_t lModule, uint8_t ucValue, uint8_t ucChangeMask, double dTimeOutUs);

  void SCShow();

  // Seams to the board and the controller: the FPGA's check of the
  // channel's addresses (null: nothing is bound), the controller object's
  // error controller (null or answering null: nothing is reported) and
  // its clock rate (null: the operating system's).
  static bool (*m_pfnCheckTolbus)(uintptr_t ulControl, uintptr_t ulStatus, uintptr_t ulTransmit,
                                  uintptr_t ulReceive);
  static CL_ErrorController* (*m_pfnControllerErrorController)();
  static int (*m_pfnGetSysClkRate)();

  SEM_ID m_pSemReceiveTel = nullptr;
  SEM_ID m_pSemAsyncTransfer = nullptr;
  SEM_ID m_pSemNormalCall = nullptr;
  SEM_ID m_pSemSequenceCall = nullptr;
  SEM_ID m_pSemGatheringRegAccess = nullptr;
  int32_t* m_pTolbusState;
  volatile int32_t m_lAsyncResult = 0;

 protected:
  // The controller object's clock rate, else the operating system's.
  static int ClockRate();

 private:
  template <class Build, class Read>
  int32_t Transaction(int32_t lModule, int32_t lId, double dTimeOutUs, Build&& build, Read&& read);
  template <class Build>
  int32_t Write(int32_t lModule, int32_t lId, double dTimeOutUs, Build&& build);
  // The gathering register's lock: false (reported) when not obtained.
  bool TakeGathering(int32_t lModule, int32_t lId);
  static bool Virtual(int32_t lModule) { return lModule < 0 || lModule > kMaxRealAddress; }
  void ReportSoftware(const char* pcFormat, int lA, int lB, int lC, int lArgs);
  void DeleteSemaphores();

  TASK_ID m_tidAsync = TASK_ID_NULL;
  volatile bool m_bStop = false;
  SEM_ID m_pSemTaskEnded = nullptr;
};
