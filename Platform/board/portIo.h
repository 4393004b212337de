#pragma once
// Processor port I/O of the board support package, dispatched to the chip
// on that port of the simulated board. A port no chip claims reads all
// ones and is recorded on the board as a violation, like a write to it.

#include <cstdint>

extern "C" {

// Stand in for sysInByte/sysInWord/sysInLong.
uint8_t sysInByte(uint32_t port);
uint16_t sysInWord(uint32_t port);
uint32_t sysInLong(uint32_t port);
// Stand in for sysOutByte/sysOutWord/sysOutLong.
void sysOutByte(uint32_t port, uint8_t data);
void sysOutWord(uint32_t port, uint16_t data);
void sysOutLong(uint32_t port, uint32_t data);

}  // extern "C"
