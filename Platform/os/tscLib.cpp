// The time-stamp counter over the tick count and the counter within the
// tick.
#include "tscLib.h"

#include <pthread.h>

#include "kernelCore.h"
#include "sysLib.h"

using namespace kern;

namespace {

// Counts of the ticks before s_baseTick; the ticks from there on count
// at s_basePeriod. Re-based at every read, so after a change of the
// clock rate only the ticks before the next read count at the old period.
pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
uint64_t s_baseCount = 0;
uint64_t s_baseTick = 0;
uint32_t s_basePeriod = 0;
uint64_t s_last = 0;

uint64_t read64() {
  uint64_t n;
  uint32_t within;
  // A tick between the two reads of the tick count restarts the counter
  // within the tick: read again.
  for (;;) {
    n = clockIntCount();
    within = sysTimestamp();
    if (clockIntCount() == n) break;
  }
  // Virtual ticks run while the tasks stand still: the layer calls of the
  // last tick are not yet cleared, and the new tick has just begun.
  if (g_mode == host::ClockMode::Virtual && g_vHalt) within = 0;
  uint32_t period = sysTimestampPeriod();
  pthread_mutex_lock(&s_lock);
  if (s_basePeriod == 0) {
    s_baseTick = n;
    s_baseCount = n * period;
  } else if (n > s_baseTick) {
    s_baseCount += (n - s_baseTick) * s_basePeriod;
    s_baseTick = n;
  }
  if (n == s_baseTick) s_basePeriod = period;
  // A reader overtaken by a tick and another reader counts back to its own.
  uint64_t c = s_baseCount - (s_baseTick - n) * period + within + clockLostCounts();
  // A tick that has restarted the counter within it but is not counted
  // yet would look like a step back.
  if (c < s_last) c = s_last;
  s_last = c;
  pthread_mutex_unlock(&s_lock);
  return c;
}

}  // namespace

void pentiumTscGet64(long long* pTsc) {
  uint64_t c = read64();
  if (pTsc) *pTsc = static_cast<long long>(c);
}

UINT32 pentiumTscGet32() { return static_cast<UINT32>(read64()); }
