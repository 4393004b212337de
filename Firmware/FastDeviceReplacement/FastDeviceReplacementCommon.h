#pragma once
// What the device replacement's classes share: the debug log's module,
// its submodules and its lines, and the clock rate its waits count in.

namespace fdr {

constexpr int kDebugModule = 107;
constexpr int kDebugUtility = 8;
constexpr int kDebugException = 9;
constexpr int kDebugSlave = 10;
constexpr int kDebugExchange = 11;

// The global switch and the submodule's level: 8 on, 0 off.
int DebugSwitch(int lSubmodule, bool bOn);

// A debug log line of the submodule, written when the global switch is on.
void Trace(int lSubmodule, int lLine, const char* pcFormat, ...) __attribute__((format(printf, 3, 4)));

// The controller object's clock rate in ticks per second, the operating
// system's without it.
int ClockRate();

}  // namespace fdr
