#pragma once
// Board clocks: the system clock (the tick), the auxiliary clock and the
// time-stamp counter. The time-stamp counter restarts at every tick and
// counts at sysTimestampFreq(); its period is one tick.

#include "vxWorks.h"

#define SYS_CLK_RATE_MIN 1
#define SYS_CLK_RATE_MAX 20000
#define AUX_CLK_RATE_MIN 1
#define AUX_CLK_RATE_MAX 20000

// Stands in for sysClkConnect: the routine the tick interrupt calls
// (usrClock, which announces the tick, until replaced).
STATUS sysClkConnect(FUNCPTR routine, _Vx_usr_arg_t arg);
// Stands in for sysClkRateGet / sysClkRateSet (ticks per second).
int sysClkRateGet();
STATUS sysClkRateSet(int ticksPerSecond);
// Stands in for sysClkEnable / sysClkDisable.
void sysClkEnable();
void sysClkDisable();
// Stands in for usrClock: the default clock routine.
void usrClock();

// Stands in for sysAuxClkConnect / RateSet / RateGet / Enable / Disable.
STATUS sysAuxClkConnect(FUNCPTR routine, _Vx_usr_arg_t arg);
STATUS sysAuxClkRateSet(int ticksPerSecond);
int sysAuxClkRateGet();
void sysAuxClkEnable();
void sysAuxClkDisable();

// Stands in for the time-stamp driver.
STATUS sysTimestampConnect(FUNCPTR routine, _Vx_usr_arg_t arg);
STATUS sysTimestampEnable();
STATUS sysTimestampDisable();
UINT32 sysTimestampPeriod();
UINT32 sysTimestampFreq();
UINT32 sysTimestamp();
UINT32 sysTimestampLock();

// Control register 0, which a host process cannot reach: a simulated one,
// starting as on a booted x86 board (0x80050033: paging, write protect,
// numeric error 0x20, protected mode). Reads and writes are whole-word
// and atomic; the value has no effect on the host's processor.
UINT32 sysCpuCr0Get();
void sysCpuCr0Set(UINT32 value);

// Stands in for sysMemTop: the top of the system's memory, the end of the
// low reservation.
char* sysMemTop();

namespace host {
// Test side: sysMemTop answers this address (null: the reservation's end).
void sysMemTopSet(char* pTop);
}  // namespace host
