// The simulated control register 0.
#include <atomic>

#include "sysLib.h"

namespace {
std::atomic<UINT32> s_ulCr0{0x80050033u};
}  // namespace

UINT32 sysCpuCr0Get() { return s_ulCr0.load(); }

void sysCpuCr0Set(UINT32 value) { s_ulCr0.store(value); }
