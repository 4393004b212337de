#pragma once
// The system functions' caller: the application of the calling IEC task,
// or none for every caller outside applications (the shell, the
// firmware's tasks).
//
// Its descriptors are its own, and are closed with it: when it is
// deleted (a reset to origin deletes it too) or downloaded anew. Its
// waits end once it stops (a reset, download or delete stops it first),
// so that the stop never waits for a program's wait to run out.

#include <cstddef>
#include <cstdint>

#include "iosLib.h"

// Whose descriptors a call reaches: the application, 0 outside one.
IOS_OWNER SysBauOwner();

// Whether a range a program hands over is its own memory: one of its
// application's areas (AppCheckRange) or the calling task's stack. True
// outside applications: the shell and the firmware pass their own.
bool SysBauCallerOwns(const void* p, size_t ulSize);

// False once the calling task's application has stopped; always true
// outside applications, which nothing stops.
bool SysBauCallerRuns();

// The ticks of one slice of a wait: 10 ms of the system clock.
int SysBauWaitSliceTicks();

// Waits up to ullTicks (UINT64_MAX: without end) in slices: fnSlice(n)
// waits at most n ticks and says whether the wait is over (what it waited
// for came). False when the time ran out or the caller's application
// stopped meanwhile.
template <class F>
bool SysBauWaitSliced(uint64_t ullTicks, F fnSlice) {
  const uint64_t ullSlice = static_cast<uint64_t>(SysBauWaitSliceTicks());
  for (uint64_t ullLeft = ullTicks; ullLeft > 0 && SysBauCallerRuns();) {
    const uint64_t n = ullLeft < ullSlice ? ullLeft : ullSlice;
    if (fnSlice(static_cast<int>(n))) return true;
    if (ullTicks != UINT64_MAX) ullLeft -= n;
  }
  return false;
}
