#pragma once
// One slave's service-channel transfer: what a requester asks for (read or
// write, IDN, data type, length, data), what the slave's transfer machine
// answers (lengths, data, result) and the semaphore the requester waits
// on. Each slave owns exactly one; its gate admits one requester at a
// time, and between queuing and the signal the record belongs to the
// transfer machine in the real-time task.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vxWorks.h"

class CL_ErrorController;

class CL_Sercos3ServiceTransfer {
 public:
  static constexpr uint16_t kMaxDataBytes = 2052;
  static constexpr int32_t kDirectionRead = 1;
  static constexpr int32_t kDirectionWrite = 2;
  static constexpr int32_t kErrLength = -484;

  // Who holds the record between the queuing and the signal. A requester
  // whose wait runs out marks it abandoned; the machine then ends it and
  // gives the gate back itself. Both sides change it by one exchange, so
  // exactly one of them sees the other's mark.
  enum E_Ownership : uint32_t {
    OWNERSHIP_IDLE = 0,
    OWNERSHIP_RUNNING = 1,
    OWNERSHIP_ENDED = 2,
    OWNERSHIP_ABANDONED = 3,
  };

  // Throws std::bad_alloc when the semaphore cannot be created.
  explicit CL_Sercos3ServiceTransfer(CL_ErrorController* pErrorController);
  virtual ~CL_Sercos3ServiceTransfer();
  CL_Sercos3ServiceTransfer(const CL_Sercos3ServiceTransfer&) = delete;
  CL_Sercos3ServiceTransfer& operator=(const CL_Sercos3ServiceTransfer&) = delete;

  // -484 above 2052 bytes; else the record is set for a new transfer
  // (a stale signal is taken back) and 0.
  int32_t InitRead(int32_t lDirection, uint32_t ulIDN, int32_t lType, uint16_t uwLength);
  int32_t InitWrite(const uint16_t* puwData, int32_t lDirection, uint32_t ulIDN, int32_t lType, uint16_t uwLength);
  // The semaphore take's status (OK when signalled within the ticks).
  STATUS Wait(int32_t lTimeout);
  STATUS Signal();
  // Copies the answer to the pointers given (each may be null); data only
  // when the transfer succeeded, at most the requested length.
  // The bytes it wrote to puwData.
  size_t DoneRead(uint16_t* puwData, uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t* plError);
  void DoneWrite(int32_t* plError);

  // The ownership protocol (see E_Ownership); each returns the state it
  // replaced.
  uint32_t MarkRunning() { return m_ulOwnership.exchange(OWNERSHIP_RUNNING); }
  uint32_t MarkEnded() { return m_ulOwnership.exchange(OWNERSHIP_ENDED); }
  uint32_t MarkAbandoned() { return m_ulOwnership.exchange(OWNERSHIP_ABANDONED); }
  uint32_t MarkIdle() { return m_ulOwnership.exchange(OWNERSHIP_IDLE); }
  bool IsAbandoned() const { return m_ulOwnership.load() == OWNERSHIP_ABANDONED; }

  CL_ErrorController* m_pErrorController;
  int32_t m_lDirection = 0;
  int32_t m_lType = 0;
  uint32_t m_ulIDN = 0;
  uint16_t m_uwLength = 0;
  // Current length, maximum length and data form one Sercos list.
  uint16_t m_uwActLength = 0;
  uint16_t m_uwMaxLength = 0;
  uint16_t m_auwData[kMaxDataBytes / 2] = {};
  int32_t m_lError = 0;
  SEM_ID m_pSemaphore = nullptr;

 private:
  std::atomic<uint32_t> m_ulOwnership{OWNERSHIP_IDLE};
};

// The class has a virtual destructor, so offsetof is only conditionally
// supported; GCC gives the plain offsets that the list layout needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CL_Sercos3ServiceTransfer, m_uwMaxLength) ==
                  offsetof(CL_Sercos3ServiceTransfer, m_uwActLength) + 2,
              "the maximum length follows the current length");
static_assert(offsetof(CL_Sercos3ServiceTransfer, m_auwData) ==
                  offsetof(CL_Sercos3ServiceTransfer, m_uwActLength) + 4,
              "the data follow the two lengths without a gap");
#pragma GCC diagnostic pop
static_assert(sizeof(CL_Sercos3ServiceTransfer::m_auwData) == 2052, "2052 data bytes");
