#pragma once
// The safety logic controller's logbook: the device sends each logbook
// entry as a UDP datagram to port 35021 of the controller; the task
// TskSafetyLog acknowledges it, keeps it in a ring of 200 slots (at most
// 199 entries, the oldest dropped) and in gLastEntry, and a request writes
// every kept entry into an XML file, emptying the ring.
//
// Entry datagram (little-endian, at most 500 bytes read): UINT32 first
// word (returned in the acknowledgement), UINT32 type 0x53, UINT32 not
// used, UINT32 station word (low 24 bits 0x0385DC), UINT32 entry length
// 32, then the entry from sercosTimeStamp on. Acknowledgement: the first
// word and 0x54, to the sender's address, port 35021.

#include <cstddef>
#include <cstdint>

#include "semLib.h"

#pragma pack(push, 1)
struct safe_logbook {
  uint32_t station;  // P-0-1500.s.3 of the sender: slave number in bits 24..31
  uint64_t sercosTimeStamp;  // low word nanoseconds, high word seconds
  uint8_t messageIdent;
  uint8_t SI;
  uint8_t flags;
  uint8_t formatID;  // 2 or 3: the layout of the next 12 bytes
  union {
    struct {
      uint32_t entryNumber;
      uint64_t timeStamp;  // ms
    } format2;
    struct {
      uint16_t bootCount;
      uint16_t entryNumber;
      uint64_t operationTime;
    } format3;
  } u;
  uint16_t errorCode;
  uint16_t errorInfo1;
  uint32_t errorInfo2;
};
#pragma pack(pop)
static_assert(sizeof(safe_logbook) == 36);
static_assert(offsetof(safe_logbook, sercosTimeStamp) == 4 && offsetof(safe_logbook, messageIdent) == 12 &&
              offsetof(safe_logbook, formatID) == 15 && offsetof(safe_logbook, u) == 16 &&
              offsetof(safe_logbook, errorCode) == 28 && offsetof(safe_logbook, errorInfo2) == 32);

// The last entry received, for the shell.
extern safe_logbook gLastEntry;

class CL_SafetyLoggerBuffer {
 public:
  static constexpr int32_t kSlots = 200;

  bool IsEmpty() const;
  // A full ring drops its oldest entry.
  void AddEntry(safe_logbook stEntry);
  // Only for a ring that is not empty.
  safe_logbook GetEntry();

 private:
  // The receiving task adds while a file request takes: each side changes
  // the indexes under the task lock.
  int32_t m_lReadIndex = 0;
  int32_t m_lWriteIndex = 0;
  safe_logbook m_aEntries[kSlots] = {};
};

class CL_SafetyLogger {
 public:
  static constexpr uint16_t kPort = 35021;
  static constexpr uint32_t kTypeEntry = 0x53;
  static constexpr uint32_t kTypeAcknowledge = 0x54;
  static constexpr uint32_t kStationLow = 0x0385DC;
  static constexpr uint32_t kEntryLength = 32;
  static constexpr size_t kHeaderBytes = 20;
  static constexpr size_t kReceiveMax = 500;
  // Debug log: module 119, submodule 4 (logbook).
  static constexpr int kDebugModule = 119;
  static constexpr int kDebugSubmodule = 4;

  // The ports are the logbook's own; another pair lets tests run beside a
  // booted controller.
  explicit CL_SafetyLogger(uint16_t uwPort = kPort, uint16_t uwAckPort = kPort);
  ~CL_SafetyLogger();
  CL_SafetyLogger(const CL_SafetyLogger&) = delete;
  CL_SafetyLogger& operator=(const CL_SafetyLogger&) = delete;

  void CreateLoggerTask();
  bool IsLoggerActive() const { return m_tid != 0; }
  // Ends the task and closes both sockets.
  void SuspendLoggerTask();
  static int SafetyLoggerStartFunction(long lLogger, long, long, long, long, long, long, long, long, long);
  // A UDP socket with address reuse as given, bound to the port on the
  // address (host order, 0 any); 0 on failure.
  static int32_t createSocket(uint16_t uwPort, int32_t lReuse, uint32_t ulAddress = 0);
  void LoggerTask();
  // 1 written, 0 when the file cannot be opened (the entries stay).
  int32_t SafeLoggerToFile(const char* pcFileName, uint32_t ulUnused);

  // Only datagrams from this address (host order) are taken: the
  // connected safety controller's; 0 takes none.
  void SetSender(uint32_t ulAddress) { m_ulSender = ulAddress; }
  // The address the receive socket binds to (host order, 0 any), taken
  // when the task starts.
  void SetBindAddress(uint32_t ulAddress) { m_ulBindAddress = ulAddress; }
  // One datagram from ulFrom (host order): true when it is to be
  // acknowledged; its entry is stored when complete.
  bool TakeDatagram(const uint8_t* pucData, size_t ulBytes, uint32_t ulFrom);

  CL_SafetyLoggerBuffer* GetBuffer() const { return m_pBuffer; }
  uint32_t GetDropped() const { return m_ulDropped; }

 private:
  void CloseSockets();
  [[noreturn]] static void Park();

  int32_t m_tid = 0;
  int32_t m_lReceiveSocket = 0;
  int32_t m_lSendSocket = 0;
  CL_SafetyLoggerBuffer* m_pBuffer = nullptr;
  uint16_t m_uwPort;
  uint16_t m_uwAckPort;
  volatile uint32_t m_ulSender = 0;
  uint32_t m_ulBindAddress = 0;
  uint32_t m_ulDropped = 0;
};

extern "C" {
// Shell: the last logbook entry received.
int s3ShowLastSafeLog();
}
