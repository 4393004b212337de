/*
 * Carries one service-channel request at a time between a requester and the side that answers it.
 * InitRead or InitWrite fills the record, Wait blocks on the semaphore until Signal, and DoneRead
 * or DoneWrite hands out the result. The record itself has no lock, so the calls must come in that
 * order, with no second requester in between.
 */
#include "Sercos3ServiceTransfer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "semLib.h"

CL_Sercos3ServiceTransfer::CL_Sercos3ServiceTransfer(CL_ErrorController* pErrorController)
    : m_pErrorController(pErrorController) {
  // Created empty, so a Wait before the first Signal blocks instead of returning at once.
  m_pSemaphore = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
  if (m_pSemaphore == nullptr) throw std::bad_alloc();
}

CL_Sercos3ServiceTransfer::~CL_Sercos3ServiceTransfer() { semDelete(m_pSemaphore); }

int32_t CL_Sercos3ServiceTransfer::InitRead(int32_t lDirection, uint32_t ulIDN, int32_t lType, uint16_t uwLength) {
  if (uwLength > kMaxDataBytes) return kErrLength;
  m_lDirection = lDirection;
  m_ulIDN = ulIDN;
  m_lType = lType;
  m_uwLength = m_uwActLength = m_uwMaxLength = uwLength;
  // A binary semaphore holds at most one signal, so a single take without waiting clears it. Left
  // in place, it would end the next Wait before the new answer is there.
  semTake(m_pSemaphore, NO_WAIT);
  std::memset(m_auwData, 0, sizeof(m_auwData));
  return 0;
}

int32_t CL_Sercos3ServiceTransfer::InitWrite(const uint16_t* puwData, int32_t lDirection, uint32_t ulIDN, int32_t lType,
                                             uint16_t uwLength) {
  if (uwLength > kMaxDataBytes) return kErrLength;
  semTake(m_pSemaphore, NO_WAIT);
  m_lDirection = lDirection;
  m_ulIDN = ulIDN;
  m_lType = lType;
  m_uwLength = m_uwActLength = m_uwMaxLength = uwLength;
  if (puwData != nullptr && uwLength > 0) std::memcpy(m_auwData, puwData, uwLength);
  return 0;
}

STATUS CL_Sercos3ServiceTransfer::Wait(int32_t lTimeout) { return semTake(m_pSemaphore, lTimeout); }

STATUS CL_Sercos3ServiceTransfer::Signal() { return semGive(m_pSemaphore); }

size_t CL_Sercos3ServiceTransfer::DoneRead(uint16_t* puwData, uint16_t* puwActLength, uint16_t* puwMaxLength,
                                           int32_t* plError) {
  size_t uBytes = 0;
  if (m_lType == 6) {
    // An answer of this type starts with its own two lengths, so the data begin at word 2 and at
    // most 2052 - 4 = 2048 bytes remain. With 100 bytes requested and 60 reported, 60 are copied.
    m_uwActLength = m_auwData[0];
    m_uwMaxLength = m_auwData[1];
    if (m_lError == 0 && puwData != nullptr) {
      // The list's own length is the slave's word: never past the record.
      uBytes = std::min<size_t>({m_uwLength, m_uwActLength, kMaxDataBytes - 4});
      std::memcpy(puwData, &m_auwData[2], uBytes);
    }
  } else if (m_lError == 0 && puwData != nullptr) {
    uBytes = std::min<size_t>({m_uwLength, m_uwActLength, kMaxDataBytes});
    std::memcpy(puwData, m_auwData, uBytes);
  }
  if (puwActLength != nullptr) *puwActLength = m_uwActLength;
  if (puwMaxLength != nullptr) *puwMaxLength = m_uwMaxLength;
  if (plError != nullptr) *plError = m_lError;
  return uBytes;
}

void CL_Sercos3ServiceTransfer::DoneWrite(int32_t* plError) {
  if (plError != nullptr) *plError = m_lError;
}
