#pragma once
// The entry points through which the board's error handling and the
// terminals' error analysis reach every incremental input, and the lookup
// of an input on a terminal. The inputs enter themselves when made, in
// the order the device component makes them (connector order).

#include <cstdint>

class CL_IncIn;

class CL_IncInContr {
 public:
  CL_IncInContr() = delete;

  // The board's master-encoder track error (error bit 0x400).
  static void ProcessTrackPowerStatusQuorvane();
  // After the terminals' error analysis.
  static void ProcessTrackPowerStatusVq5();
  // The first input on the terminal at lBusAddr with number lNummer.
  static CL_IncIn* GetIncInByNumberFromVq5(int32_t lBusAddr, int32_t lNummer);

  static void Enter(CL_IncIn* pIncIn);
  static void Leave(CL_IncIn* pIncIn);
  static int32_t Count();
  static CL_IncIn* At(int32_t lIndex);
};

// Shell: every incremental input's state and registers.
int IncInShow(void);
