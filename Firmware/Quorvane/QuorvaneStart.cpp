// The controller's boot task body, found by name by the start hook. For
// now it brings up only the runtime: the clock at the firmware's rate and
// the runtime on the settings file when the card holds one.

#include <cstdio>

#include "CMMain.h"
#include "card.h"
#include "kernelLib.h"
#include "sysLib.h"

namespace {
constexpr int kClockRate = 4000;
constexpr const char* kSettingsFile = "ide0:\\QSYSTEM\\talo4.cfg";
}  // namespace

extern "C" void QuorvaneStart(void) {
  sysClkRateSet(kClockRate);
  kernelTimeSlice(1);
  struct stat st;
  if (vx::stat(kSettingsFile, &st) != 0) {
    printf("%s missing: runtime not started\n", kSettingsFile);
    return;
  }
  PlcStart(kSettingsFile);
}
