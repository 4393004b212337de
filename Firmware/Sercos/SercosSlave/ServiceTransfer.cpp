#include "ServiceTransfer.h"

#include <algorithm>
#include <cstring>

#include "GlobalException.h"
#include "semLib.h"

CL_ServiceTransfer::CL_ServiceTransfer(CL_ErrorController* pErrorController)
    : m_pErrorController(pErrorController), m_pSemaphore(semBCreate(SEM_Q_FIFO, SEM_EMPTY)) {
  if (m_pSemaphore == nullptr)
    throw CL_GlobalException(-1, "semBCreate failed", __PRETTY_FUNCTION__, __LINE__, "CL_ServiceTransfer");
}

CL_ServiceTransfer::~CL_ServiceTransfer() { semDelete(m_pSemaphore); }

void CL_ServiceTransfer::Set(int32_t lDirection, uint16_t uwIDN, int32_t lType, uint16_t uwLength) {
  m_lDirection = lDirection;
  m_uwIDN = uwIDN;
  m_lType = lType;
  m_uwLength = m_uwActLength = m_uwMaxLength = uwLength;
}

int32_t CL_ServiceTransfer::InitRead(int32_t lDirection, uint16_t uwIDN, int32_t lType, uint16_t uwLength) {
  if (uwLength > kMaxBytes) return kErrLength;
  m_ulSequence = m_ulSequence + 1;
  Set(lDirection, uwIDN, lType, uwLength);
  semTake(m_pSemaphore, NO_WAIT);
  return 0;
}

int32_t CL_ServiceTransfer::InitWrite(const uint16_t* puwData, int32_t lDirection, uint16_t uwIDN, int32_t lType,
                                      uint16_t uwLength) {
  if (uwLength > kMaxBytes) return kErrLength;
  m_ulSequence = m_ulSequence + 1;
  semTake(m_pSemaphore, NO_WAIT);
  Set(lDirection, uwIDN, lType, uwLength);
  if (puwData != nullptr && uwLength > 0) memcpy(m_auwData, puwData, uwLength);
  return 0;
}

int32_t CL_ServiceTransfer::Wait(int32_t lTicks) {
  const _Vx_ticks_t t = lTicks < 0 ? WAIT_FOREVER : static_cast<_Vx_ticks_t>(lTicks);
  return semTake(m_pSemaphore, t);
}

void CL_ServiceTransfer::Signal() { semGive(m_pSemaphore); }

void CL_ServiceTransfer::DoneRead(uint16_t* puwBuffer, uint16_t* puwActLength, uint16_t* puwMaxLength,
                                  int32_t* plError) const {
  if (m_lError == 0 && puwBuffer != nullptr) {
    // The engine never reports more than the record holds; the bound
    // keeps a wrong length from a slave inside it all the same.
    const size_t n = std::min<size_t>({m_uwLength, m_uwActLength, sizeof m_auwData});
    memcpy(puwBuffer, m_auwData, n);
  }
  if (puwActLength != nullptr) *puwActLength = m_uwActLength;
  if (puwMaxLength != nullptr) *puwMaxLength = m_uwMaxLength;
  if (plError != nullptr) *plError = m_lError;
}

void CL_ServiceTransfer::DoneWrite(int32_t* plError) const {
  if (plError != nullptr) *plError = m_lError;
}
