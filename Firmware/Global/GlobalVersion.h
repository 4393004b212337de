#pragma once
// Firmware version texts as numbers, shared by the controller and the
// Sercos slaves it checks.

#include <cstdint>

// The firmware's version word, one byte per part in the order major,
// minor, third, fourth: the controller object's and the runtime adapter's
// device version.
constexpr uint32_t kGlobalFWVersion = 0x01220104;

// "Vaa.bb.cc…" as (aa × 100 + bb) × 100 + cc: the characters at 0, 3, 6
// and 9 (those inside the text) count as separators, then three decimal
// numbers follow; -1 when one is missing or lies outside 0..99. At most
// 23 characters are read.
int32_t GlobalVersionToInt32(const char* pcText);
