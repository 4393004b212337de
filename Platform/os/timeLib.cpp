// The calendar clock over the time-stamp counter.
#include "timeLib.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "kernelCore.h"

#include "intLib.h"
#include "timeLibInternal.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tscLib.h"

namespace {

// The calendar at the last set and the time base then, both in ns.
uint64_t s_ullBaseNs = 0;
uint64_t s_ullBaseTimeNs = 0;

// The clock ticks since the start, in epochs of one clock rate each.
std::mutex s_epochLock;
uint64_t s_ullEpochNs = 0;
uint64_t s_ullEpochTick = 0;
int s_lEpochRate = 0;  // 0: the rate has not changed yet

uint64_t tickNs() {
  const uint64_t n = kern::clockIntCount();
  std::lock_guard<std::mutex> g(s_epochLock);
  const int lRate = s_lEpochRate != 0 ? s_lEpochRate : sysClkRateGet();
  return s_ullEpochNs + (n - s_ullEpochTick) * 1000000000u / static_cast<uint64_t>(lRate);
}

// On the virtual clock the count within a tick follows the layer calls
// made in it, not time: the calendar moves by whole ticks there, counted
// exactly at their rate.
uint64_t timeBaseNs() {
  if (host::kernelClockMode() == host::ClockMode::Virtual) return tickNs();
  long long tsc = 0;
  pentiumTscGet64(&tsc);
  return static_cast<uint64_t>(static_cast<unsigned __int128>(static_cast<uint64_t>(tsc)) * 1000000000u /
                               sysTimestampFreq());
}

uint64_t realtimeNs() {
  const uint64_t ullNow = timeBaseNs();
  const int lKey = intLock();
  const uint64_t ullBase = s_ullBaseNs, ullBaseTime = s_ullBaseTimeNs;
  intUnlock(lKey);
  return ullBase + (ullNow > ullBaseTime ? ullNow - ullBaseTime : 0);
}


}  // namespace

void timeLibClockRateChanging(int lOldRate, int lNewRate) {
  const uint64_t n = kern::clockIntCount();
  std::lock_guard<std::mutex> g(s_epochLock);
  const int lRate = s_lEpochRate != 0 ? s_lEpochRate : lOldRate;
  s_ullEpochNs += (n - s_ullEpochTick) * 1000000000u / static_cast<uint64_t>(lRate > 0 ? lRate : 1);
  s_ullEpochTick = n;
  s_lEpochRate = lNewRate;
}

namespace vx {

int clock_gettime(clockid_t clockId, struct timespec* pTp) {
  if (pTp == nullptr || (clockId != CLOCK_REALTIME && clockId != CLOCK_MONOTONIC)) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t ull = clockId == CLOCK_REALTIME ? realtimeNs() : timeBaseNs();
  pTp->tv_sec = static_cast<time_t>(ull / 1000000000u);
  pTp->tv_nsec = static_cast<long>(ull % 1000000000u);
  return 0;
}

int clock_settime(clockid_t clockId, const struct timespec* pTp) {
  if (clockId != CLOCK_REALTIME || pTp == nullptr || pTp->tv_sec < 0 || pTp->tv_nsec < 0 ||
      pTp->tv_nsec > 999999999) {
    errno = EINVAL;
    return -1;
  }
  const uint64_t ullNow = timeBaseNs();
  const int lKey = intLock();
  s_ullBaseNs = static_cast<uint64_t>(pTp->tv_sec) * 1000000000u + static_cast<uint64_t>(pTp->tv_nsec);
  s_ullBaseTimeNs = ullNow;
  intUnlock(lKey);
  return 0;
}

time_t time(time_t* pt) {
  const time_t t = static_cast<time_t>(realtimeNs() / 1000000000u);
  if (pt != nullptr) *pt = t;
  return t;
}

struct tm* gmtime_r(const time_t* pt, struct tm* ptm) {
  if (pt == nullptr || ptm == nullptr) return nullptr;
  return ::gmtime_r(pt, ptm);
}

struct tm* localtime_r(const time_t* pt, struct tm* ptm) {
  struct tm* p = vx::gmtime_r(pt, ptm);
  if (p != nullptr) p->tm_isdst = 0;
  return p;
}

}  // namespace vx
