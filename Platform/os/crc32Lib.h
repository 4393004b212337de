#pragma once
// The standard CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320, as
// Ethernet and zip use it) on the 32-bit register, without the inversions
// before and after: crc32Register(~0u, p, n) inverted is the checksum of
// p, and a register carried from one call into the next checks the pieces
// as one.

#include <cstddef>
#include <cstdint>

namespace host {

// The faster of the two ways the processor offers.
uint32_t crc32Register(uint32_t reg, const uint8_t* p, size_t n);
// Eight bytes a step through tables: any processor.
uint32_t crc32RegisterByTable(uint32_t reg, const uint8_t* p, size_t n);
// Carry-less multiplication, 64 bytes a step; the tables where the
// processor lacks it or for fewer than 64 bytes.
uint32_t crc32RegisterByFold(uint32_t reg, const uint8_t* p, size_t n);
// Whether the processor multiplies carry-less (else the fold is the table).
bool crc32HasFold();

}  // namespace host
