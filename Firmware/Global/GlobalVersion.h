#pragma once
// Firmware version texts as numbers, shared by the controller and the
// Sercos slaves it checks.

#include <cstdint>

// "Vaa.bb.cc…" as (aa × 100 + bb) × 100 + cc: the characters at 0, 3, 6
// and 9 (those inside the text) count as separators, then three decimal
// numbers follow; -1 when one is missing or lies outside 0..99. At most
// 23 characters are read.
int32_t GlobalVersionToInt32(const char* pcText);
