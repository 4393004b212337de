#pragma once
// One line of a slave's service-channel log file, the same for both bus
// generations: "S0047,R,5,0004,12340000" and CR LF.

#include <cstddef>
#include <cstdint>

// The longest line with its CR LF; longer data lose their last words, so
// every line still ends and the next record starts a line of its own.
constexpr size_t kSvcLogLineMax = 511;

// Writes the line for a record into pcLine (at least kSvcLogLineMax + 1
// bytes): 'P' or 'S' and the number, 'R' or 'W' and the element or type,
// the length in bytes, then length / 2 words of pvData as hexadecimal.
// Returns the characters written.
size_t Sercos3SvcLogLine(char* pcLine, bool bP, unsigned uNumber, bool bRead, int iElement, unsigned uLength,
                         const void* pvData);
