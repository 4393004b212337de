#include "crc32Lib.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace host {

// Reflected CRC-32 table (polynomial 0x04C11DB7, reflected 0xEDB88320),
// built by the compiler: nothing is computed at start.
// Seven more tables give the register after 2 to 8 bytes at once: whole
// files are checked on every transfer, every bus frame at every slave.
struct Crc32Table {
  uint32_t aul[256];
  uint32_t aulBy[7][256];
};
static constexpr Crc32Table MakeCrc32Table() {
  Crc32Table t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    t.aul[i] = c;
  }
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = t.aul[i];
    for (int s = 0; s < 7; s++) {
      c = (c >> 8) ^ t.aul[c & 0xFFu];
      t.aulBy[s][i] = c;
    }
  }
  return t;
}
static constexpr Crc32Table s_crc32Table = MakeCrc32Table();
static_assert(s_crc32Table.aul[1] == 0x77073096u, "CRC-32 table");
static_assert(s_crc32Table.aul[255] == 0x2D02EF8Du, "CRC-32 table");

// Eight bytes a step through the tables: any length, any processor;
// pieces under 64 bytes (headers, the fold's rest) always.
uint32_t crc32RegisterByTable(uint32_t reg, const uint8_t* pData, size_t ulSize) {
  if (pData == nullptr) return reg;
  const Crc32Table& t = s_crc32Table;
  size_t i = 0;
  for (; i + 8 <= ulSize; i += 8) {
    const uint8_t* p = pData + i;
    uint32_t lo = reg ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    reg = t.aulBy[6][lo & 0xFFu] ^ t.aulBy[5][(lo >> 8) & 0xFFu] ^ t.aulBy[4][(lo >> 16) & 0xFFu] ^
          t.aulBy[3][lo >> 24] ^ t.aulBy[2][p[4]] ^ t.aulBy[1][p[5]] ^ t.aulBy[0][p[6]] ^ t.aul[p[7]];
  }
  for (; i < ulSize; i++) reg = t.aul[(reg ^ pData[i]) & 0xFFu] ^ (reg >> 8);
  return reg;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Carry-less multiplication folds 64 bytes a step into four 128-bit
// remainders of the reflected polynomial, then one, then Barrett-reduces
// it to the 32-bit register: several times the tables' speed on a whole
// file. The constants are x^k mod P (reflected) for the fold distances
// 512+64/512, 128+64/128, 64 and the Barrett pair mu/P.
// acc moved 128 bits on, with the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) static inline __m128i Fold16(__m128i acc, __m128i next, __m128i k) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x11), next), lo);
}

__attribute__((target("pclmul,sse4.1"))) static uint32_t Crc32FoldBlocks(uint32_t reg, const uint8_t* p, size_t n) {
  alignas(16) static const uint64_t k1k2[2] = {0x0154442BD4ull, 0x01C6E41596ull};
  alignas(16) static const uint64_t k3k4[2] = {0x01751997D0ull, 0x00CCAA009Eull};
  alignas(16) static const uint64_t k5k0[2] = {0x0163CD6124ull, 0};
  alignas(16) static const uint64_t poly[2] = {0x01DB710641ull, 0x01F7011641ull};
  // n >= 64, a multiple of 16.
  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  n -= 64;
  while (n >= 64) {
    __m128i l1 = _mm_clmulepi64_si128(x1, k, 0x00), l2 = _mm_clmulepi64_si128(x2, k, 0x00);
    __m128i l3 = _mm_clmulepi64_si128(x3, k, 0x00), l4 = _mm_clmulepi64_si128(x4, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, l1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, l2), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, l3), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, l4), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    p += 64;
    n -= 64;
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold16(x1, x2, k);
  x1 = Fold16(x1, x3, k);
  x1 = Fold16(x1, x4, k);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold16(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k);
  // 128 bits to 64, then Barrett to 32.
  const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Read once at start; a CRC asked for before (another file's static
// set-up) finds it false and takes the tables, with the same result.
static bool HasFold() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
static const bool s_bFold = HasFold();

bool crc32HasFold() { return s_bFold; }

uint32_t crc32RegisterByFold(uint32_t reg, const uint8_t* pData, size_t ulSize) {
  if (pData == nullptr) return reg;
  if (!s_bFold || ulSize < 64) return crc32RegisterByTable(reg, pData, ulSize);
  const size_t ulBlocks = ulSize & ~size_t{15};
  reg = Crc32FoldBlocks(reg, pData, ulBlocks);
  return crc32RegisterByTable(reg, pData + ulBlocks, ulSize - ulBlocks);
}
#else
bool crc32HasFold() { return false; }

uint32_t crc32RegisterByFold(uint32_t reg, const uint8_t* pData, size_t ulSize) {
  return crc32RegisterByTable(reg, pData, ulSize);
}
#endif

uint32_t crc32Register(uint32_t reg, const uint8_t* p, size_t n) { return crc32RegisterByFold(reg, p, n); }

}  // namespace host
