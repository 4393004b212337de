#pragma once
// A controller object for tests of the classes that ask it: a board
// without a Sercos chip of its own (no registers, no interrupt line) whose
// hardware reset does nothing. A test derives from it to record what it
// looks at.

#include <cstdint>

#include "Quorvane.h"

class QuorvaneTestController : public CL_Quorvane {
 public:
  QuorvaneTestController() : CL_Quorvane(0x3A010000, "QUORVANE") {}
  const char* GetTypeName() override { return "TEST"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return -1; }
  void ResetHardware() override {}
};
