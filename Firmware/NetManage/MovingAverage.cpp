/*
 * Keeps the mean of the last values in a window by adjusting a running sum instead of adding up
 * the queue each time. Init creates the queue and reports failure by throwing -1; until it has
 * succeeded, CalculateMovingAverage returns -1. The sum changes only after the queue has taken or
 * given a value, so the two stay in step.
 */
#include "MovingAverage.h"

#include <new>

#include "GlobalDebug.h"

namespace {

constexpr int kDebugModule = 68;
constexpr int kDebugSubmodule = 13;

void Log(const char* pcText) {
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::Insert(kDebugModule, kDebugSubmodule, 2, __LINE__, "%s", pcText);
}

}  // namespace

CL_MovingAverage::~CL_MovingAverage() { delete m_pValues; }

int32_t CL_MovingAverage::Init() {
  m_ddOldSum = 0;
  if (m_pValues != nullptr) {
    Log("CL_MovingAverage::Init: window exists already\n");
    throw int32_t{-1};
  }
  m_pValues = new (std::nothrow) CL_SyncQueue<int>(m_uwWindow, 1);
  if (m_pValues == nullptr) {
    Log("CL_MovingAverage::Init: cannot create the window\n");
    throw int32_t{-1};
  }
  if (m_pValues->Init() != 0) {
    Log("CL_MovingAverage::Init: cannot initialise the window\n");
    delete m_pValues;
    m_pValues = nullptr;
    throw int32_t{-1};
  }
  return 0;
}

void CL_MovingAverage::ClearBuffer() {
  if (m_pValues != nullptr) m_pValues->ClearQueue();
  m_ddOldSum = 0;
}

void CL_MovingAverage::MeanOfHeld(int32_t& rlAverage) const {
  const unsigned short uw = GetCount();
  // With nothing held the caller's value stays as it was, which also avoids dividing by zero.
  if (uw != 0) rlAverage = static_cast<int32_t>(m_ddOldSum / uw);
}

int32_t CL_MovingAverage::CalculateMovingAverage(int32_t lValue, int32_t& rlAverage, int32_t) {
  if (m_pValues == nullptr) return -1;
  // With a full window of 1, 2, 3 and a new 7, the sum goes 6 - 1 + 7 = 12 and the mean is 4.
  if (m_pValues->FullQueue()) {
    int lOldest = 0;
    if (m_pValues->FIFOExtract(lOldest) != 0) {
      MeanOfHeld(rlAverage);
      return -1;
    }
    m_ddOldSum -= lOldest;
  }
  if (m_pValues->InsertElement(lValue) != 0) {
    MeanOfHeld(rlAverage);
    return -1;
  }
  m_ddOldSum += lValue;
  MeanOfHeld(rlAverage);
  return 0;
}
