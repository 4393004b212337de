#pragma once
// The on-board outputs as the board's error register reaches them: every
// output in creation order, the drivers' overload and open-load words
// handed to each, and the outputs' supply failure.

#include <cstdint>

class CL_QuorvaneOut;

class CL_QuorvaneOutContr {
 public:
  static constexpr int32_t kMaxOutputs = 64;
  // The controller's user error of the outputs' supply.
  static constexpr unsigned kErrorPowerFail = 4;
  static constexpr int32_t kGrpLogAdr = 0x3E010000;
  static constexpr int kCodeNoErrorController = 308;

  // An output joins (its constructor) or leaves (its destructor); false
  // when the list is full.
  static bool AddObject(CL_QuorvaneOut* p);
  static void RemoveObject(CL_QuorvaneOut* p);
  static int32_t Count();

  // After the error register's output-status bit: each output whose bit
  // is set in the overload or open-load word; nothing without the
  // controller's error controller.
  static void ProcessOutputStatus();
  // After its output power-fail bit.
  static void ProcessPowerFail();
};
