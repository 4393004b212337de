#pragma once
// The card toolkit's operating-system functions on this system, and the
// measurement of one copy they offer the shell.

#include <cstdint>

#include "cifXToolkit.h"

// The table of every OS_ and USER_ function, for cifXTKitSetOsTable.
const CIFX_OS_TABLE& NetXOsTable();

// Ticks of a wait or sleep of so many milliseconds at the current clock
// rate, rounded down (at most the longest finite wait).
int NetXMsToTicks(uint32_t ulMs);
// The millisecond counter of a time-stamp count at so many nanoseconds
// per count: truncated to 32 bits, so it wraps after 2^32 ms.
uint32_t NetXMilliSecFromTsc(uint64_t ullTsc, double dNsPerClock);

// Arms one measurement: the next OS_Memcpy times its copy and a copy
// back, and clears it.
extern int g_iMeasureOs_Memcpy;
extern double dDiffTimeNsOS_MemcpyWrite;
extern double dDiffTimeNsOS_MemcpyRead;

// Offsets of the two 60-byte spans the shell's copy measurement writes:
// in the on-board netX's dual-port memory and in the communication
// window. The card leaves both unused.
constexpr uint32_t kMeasureDpmOffset = 0x4204;
constexpr uint32_t kMeasureCommWindowOffset = 0x420;
constexpr uint32_t kMeasureBytes = 60;

extern "C" {
// Shell: one measured copy to each of the two spans, each printed; -1
// without the on-board netX (nothing copied).
int ExecOs_memcpy(void);
// Shell: the last measurement: "write" and "read" with their addresses
// and durations.
int ExecPrintMeasureOS_memcpy(void);
}
