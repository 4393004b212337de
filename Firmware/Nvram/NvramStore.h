#pragma once
// Stores into NVRAM. Each is one volatile store of its width, so the
// compiler neither merges nor reorders them: the order of the stores is
// what makes an update survive a power loss part-way. After each store a
// test hook may end the process, as a power loss would.

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "NVRAM values are stored little-endian");

// Where a change of NVRAM has made part of its stores.
typedef enum {
  NVRAM_STEP_STORE16 = 1,  // one 16-bit copy of a redundant value
  NVRAM_STEP_STORE8,       // one guard or flag byte
  NVRAM_STEP_ENTRY_HALF,   // the first half of a log entry's bytes
  NVRAM_STEP_ENTRY,        // all of a log entry's bytes
} E_NvramStep;
typedef void (*PF_NVRAM_STEP)(E_NvramStep step);
void NvramSetStepHook(PF_NVRAM_STEP pf);

namespace nvram {

void Step(E_NvramStep step);

// NVRAM values lie at any byte address.
typedef uint16_t __attribute__((aligned(1))) U16Unaligned;

inline void Store16(unsigned char* pucAt, uint16_t uwValue) {
  *reinterpret_cast<volatile U16Unaligned*>(pucAt) = uwValue;
  Step(NVRAM_STEP_STORE16);
}

inline uint16_t Load16(const unsigned char* pucAt) {
  return *reinterpret_cast<const volatile U16Unaligned*>(pucAt);
}

inline void Store8(unsigned char* pucAt, unsigned char ucValue) {
  *reinterpret_cast<volatile unsigned char*>(pucAt) = ucValue;
  Step(NVRAM_STEP_STORE8);
}

inline unsigned char Load8(const unsigned char* pucAt) { return *reinterpret_cast<const volatile unsigned char*>(pucAt); }

}  // namespace nvram
