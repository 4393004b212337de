#pragma once
// The moving average of the clock slave: the mean of the last values, as
// many as the window holds (of all values while fewer were given), kept
// as a running 64-bit sum so that each value costs one removal and one
// insertion. The window's queue is allocated once in Init; the real-time
// step only adds values and clears it.

#include <cstdint>

#include "SyncQueue.h"

class CL_MovingAverage {
 public:
  explicit CL_MovingAverage(unsigned short uwWindow) : m_uwWindow(uwWindow) {}
  ~CL_MovingAverage();
  CL_MovingAverage(const CL_MovingAverage&) = delete;
  CL_MovingAverage& operator=(const CL_MovingAverage&) = delete;

  // Creates and initialises the window: 0. Raises the integer -1 when the
  // window exists already or cannot be created or initialised.
  int32_t Init();
  // Empties the window; the sum starts again at 0.
  void ClearBuffer();
  // Puts v into the window and gives the mean of its values in rlAverage
  // (truncated toward zero): 0, or -1 when v could not be taken (the mean
  // is then that of the values held). The third argument is not used.
  int32_t CalculateMovingAverage(int32_t lValue, int32_t& rlAverage, int32_t lUnused = 0);

  unsigned short GetWindow() const { return m_uwWindow; }
  unsigned short GetCount() const { return m_pValues != nullptr ? m_pValues->GetNumUsedCells() : 0; }

 private:
  void MeanOfHeld(int32_t& rlAverage) const;

  int64_t m_ddOldSum = 0;
  CL_SyncQueue<int>* m_pValues = nullptr;
  unsigned short m_uwWindow;
};
