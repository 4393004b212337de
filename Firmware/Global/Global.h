#pragma once
// The global module's empty class, the board's register window base and
// the assertion end that suspends the failing task.

#include <cstdint>

class CL_Global {
 public:
  CL_Global();
};

// Base of the board's register window; 0 until the boot sets it.
extern "C" uint32_t g_lHwAdrBaseKel7;

// Writes the text to standard error and suspends the calling task; the
// rest of the system runs on.
extern "C" void _assert_suspend(const char* pcText);
