#pragma once
// The firmware's environment: variables the firmware and the shell set
// with putenv and read with getenv. It starts empty and never holds or
// shows the host process's variables.

namespace vx {

// Longest "NAME=value" string taken, and how many variables are kept.
constexpr unsigned kEnvStringMax = 1023;
constexpr unsigned kEnvCountMax = 256;

// Stands in for putenv: "NAME=value" sets NAME (the string is copied; an
// empty value is kept as empty). 0, or -1 with errno EINVAL for a null
// pointer, no "=", an empty name or a string longer than kEnvStringMax,
// ENOMEM when kEnvCountMax variables are already set.
int putenv(char* pszString);
// Stands in for getenv: the value of NAME, or null when it is not set.
// The pointer stays valid until NAME is set again.
char* getenv(const char* pszName);

}  // namespace vx
