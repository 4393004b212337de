#pragma once
// What the device replacement's classes share: the debug log's module
// and submodules with its lines, and the clock rate its waits count in.

#include <cstddef>
#include <cstring>
#include <string>

namespace fdr {

constexpr int kDebugModule = 107;
constexpr int kDebugBase = 2;
constexpr int kDebugBaseFile = 3;
constexpr int kDebugD1D2 = 4;
constexpr int kDebugD1D2File = 5;
constexpr int kDebugD3D4 = 6;
constexpr int kDebugD3D4File = 7;
constexpr int kDebugUtility = 8;
constexpr int kDebugException = 9;
constexpr int kDebugSlave = 10;
constexpr int kDebugExchange = 11;

// The global switch and the submodule's level: 8 on, 0 off.
int DebugSwitch(int lSubmodule, bool bOn);

// One line of the submodule's debug log at the level, while the global
// switch is on.
void Trace(int lSubmodule, int lLevel, int lLine, const char* pcFormat, ...) __attribute__((format(printf, 4, 5)));

// A text field of a configuration-information entry, which need not end
// in a NUL.
template <size_t N>
std::string EntryText(const char (&ac)[N]) {
  return std::string(ac, strnlen(ac, N));
}

// The controller object's clock rate in ticks per second, the operating
// system's without it.
int ClockRate();

}  // namespace fdr
