#pragma once
// One service-channel transfer of a Sercos II slave: what to read or
// write, its data (at most 1024 bytes, so a transfer never allocates),
// the lengths and the result. Each slave owns one and reuses it; the
// requester fills it and queues it, the slave's handshake engine carries
// it out and gives the semaphore when it ends.

#include <cstdint>

#include "vxWorks.h"

class CL_ErrorController;

class CL_ServiceTransfer {
 public:
  static constexpr int32_t kDirectionRead = 1;
  static constexpr int32_t kDirectionWrite = 2;
  static constexpr uint16_t kMaxBytes = 1024;
  static constexpr int32_t kErrLength = -484;

  // Throws CL_GlobalException when the semaphore cannot be made.
  explicit CL_ServiceTransfer(CL_ErrorController* pErrorController);
  virtual ~CL_ServiceTransfer();
  CL_ServiceTransfer(const CL_ServiceTransfer&) = delete;
  CL_ServiceTransfer& operator=(const CL_ServiceTransfer&) = delete;

  // -484 for more than 1024 bytes (nothing changed), else 0. A stale
  // signal of an earlier transfer that ended after its wait is taken away.
  int32_t InitRead(int32_t lDirection, uint16_t uwIDN, int32_t lType, uint16_t uwLength);
  int32_t InitWrite(const uint16_t* puwData, int32_t lDirection, uint16_t uwIDN, int32_t lType, uint16_t uwLength);
  // Ticks: 0 no wait, negative for ever. 0 when given.
  int32_t Wait(int32_t lTicks);
  void Signal();
  // The data only for a result of 0 and a buffer, at most the requested
  // and the actual length; the outputs that are given in every case.
  void DoneRead(uint16_t* puwBuffer, uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t* plError) const;
  void DoneWrite(int32_t* plError) const;

  CL_ErrorController* m_pErrorController;
  int32_t m_lDirection = 0;
  int32_t m_lType = 0;
  uint16_t m_uwIDN = 0;
  uint16_t m_auwData[kMaxBytes / 2] = {};
  uint16_t m_uwLength = 0;
  uint16_t m_uwActLength = 0;
  uint16_t m_uwMaxLength = 0;
  int32_t m_lError = 0;
  SEM_ID m_pSemaphore = nullptr;
  // Counts the initialisations: the engine ends a transfer only for the
  // request it took, so a requester that gave up and whose record was
  // reused never gets a late result, and a record queued twice runs once.
  volatile uint32_t m_ulSequence = 0;

 private:
  void Set(int32_t lDirection, uint16_t uwIDN, int32_t lType, uint16_t uwLength);
};
