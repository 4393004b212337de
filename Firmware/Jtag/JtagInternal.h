#pragma once
// Between the player and its transports.

#include <cstdio>

constexpr short kPinTck = 0;
constexpr short kPinTms = 1;
constexpr short kPinTdi = 2;

// The open file the player reads.
extern FILE* g_pXsvfIn;
// Progress shown by the bus-terminal update (per cent in steps of 10);
// set by that update.
extern void (*g_pfnJtagShowProgress)(long lPercent);
