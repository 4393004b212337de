#include "CmpChecksum.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

CMP_CM_STATICS

// Reflected CRC-32 table (polynomial 0x04C11DB7, reflected 0xEDB88320),
// built by the compiler: nothing is computed at start.
// Seven more tables give the register after 2 to 8 bytes at once: whole
// files are checked on every transfer.
struct Crc32Table {
  RTS_UI32 aul[256];
  RTS_UI32 aulBy[7][256];
};
static constexpr Crc32Table MakeCrc32Table() {
  Crc32Table t{};
  for (RTS_UI32 i = 0; i < 256; i++) {
    RTS_UI32 c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    t.aul[i] = c;
  }
  for (RTS_UI32 i = 0; i < 256; i++) {
    RTS_UI32 c = t.aul[i];
    for (int s = 0; s < 7; s++) {
      c = (c >> 8) ^ t.aul[c & 0xFFu];
      t.aulBy[s][i] = c;
    }
  }
  return t;
}
static constexpr Crc32Table s_aulCrc32Table = MakeCrc32Table();
static_assert(s_aulCrc32Table.aul[1] == 0x77073096u, "CRC-32 table");
static_assert(s_aulCrc32Table.aul[255] == 0x2D02EF8Du, "CRC-32 table");

// Fed in by the 16-bit finish step.
static const RTS_UI8 s_aucMessageAugment[2] = {0, 0};

RTS_UI16 CRC16Init(void) { return 0xFFFF; }

// Bitwise, without a table: each data bit enters at bit 0.
RTS_UI16 CRC16Update(RTS_UI16 usCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  if (pData == nullptr) return usCRC;
  RTS_UI32 reg = usCRC;
  for (RTS_UI32 i = 0; i < ulSize; i++) {
    RTS_UI8 by = pData[i];
    for (int bit = 7; bit >= 0; bit--) {
      RTS_UI32 top = reg & 0x8000u;
      reg = ((reg << 1) | ((by >> bit) & 1u)) & 0xFFFFu;
      if (top != 0) reg ^= 0x1021u;
    }
  }
  return static_cast<RTS_UI16>(reg);
}

RTS_UI16 CRC16Finish(RTS_UI16 usCRC) {
  return CRC16Update(usCRC, s_aucMessageAugment, sizeof(s_aucMessageAugment));
}

RTS_UI32 CRC32Init(void) { return 0xFFFFFFFFu; }

// Eight bytes a step through the tables: any length, any processor;
// pieces under 64 bytes (channel headers, the fold's rest) always.
RTS_UI32 Crc32RegisterByTable(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  if (pData == nullptr) return reg;
  const Crc32Table& t = s_aulCrc32Table;
  RTS_UI32 i = 0;
  for (; i + 8 <= ulSize; i += 8) {
    const RTS_UI8* p = pData + i;
    RTS_UI32 lo = reg ^ (static_cast<RTS_UI32>(p[0]) | static_cast<RTS_UI32>(p[1]) << 8 |
                         static_cast<RTS_UI32>(p[2]) << 16 | static_cast<RTS_UI32>(p[3]) << 24);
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

__attribute__((target("pclmul,sse4.1"))) static RTS_UI32 Crc32FoldBlocks(RTS_UI32 reg, const RTS_UI8* p,
                                                                           RTS_UI32 n) {
  alignas(16) static const RTS_UI64 k1k2[2] = {0x0154442BD4ull, 0x01C6E41596ull};
  alignas(16) static const RTS_UI64 k3k4[2] = {0x01751997D0ull, 0x00CCAA009Eull};
  alignas(16) static const RTS_UI64 k5k0[2] = {0x0163CD6124ull, 0};
  alignas(16) static const RTS_UI64 poly[2] = {0x01DB710641ull, 0x01F7011641ull};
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
  return static_cast<RTS_UI32>(_mm_extract_epi32(x1, 1));
}

// Read once at start; a CRC asked for before (another component's static
// set-up) finds it false and takes the tables, with the same result.
static bool HasFold(void) {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}
static const bool s_bFold = HasFold();

bool Crc32HasFold(void) { return s_bFold; }

RTS_UI32 Crc32RegisterByFold(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  if (pData == nullptr) return reg;
  if (!s_bFold || ulSize < 64) return Crc32RegisterByTable(reg, pData, ulSize);
  const RTS_UI32 ulBlocks = ulSize & ~15u;
  reg = Crc32FoldBlocks(reg, pData, ulBlocks);
  return Crc32RegisterByTable(reg, pData + ulBlocks, ulSize - ulBlocks);
}
#else
bool Crc32HasFold(void) { return false; }

RTS_UI32 Crc32RegisterByFold(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return Crc32RegisterByTable(reg, pData, ulSize);
}
#endif

static RTS_UI32 Crc32Register(RTS_UI32 reg, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return Crc32RegisterByFold(reg, pData, ulSize);
}

// Inverts at the end of every call: the standard CRC only over data
// passed in one call.
RTS_UI32 CRC32Update(RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return ~Crc32Register(ulCRC, pData, ulSize);
}

RTS_UI32 CRC32Finish(RTS_UI32 ulCRC) { return ulCRC; }

RTS_UI32 CRC32Update2(RTS_UI32 ulCRC, const RTS_UI8* pData, RTS_UI32 ulSize) {
  return Crc32Register(ulCRC, pData, ulSize);
}

RTS_UI32 CRC32Finish2(RTS_UI32 ulCRC) { return ~ulCRC; }

static void crc32finish(crc32finish_struct* p) { p->CRC32Finish = CRC32Finish(p->ulValue); }
static void crc32init(crc32init_struct* p) { p->CRC32Init = CRC32Init(); }
static void crc32update(crc32update_struct* p) {
  p->CRC32Update = CRC32Update(p->ulCRC, p->pData.get(), p->ulSize);
}
static void crc16update(crc16update_struct* p) {
  p->CRC16Update = CRC16Update(p->usCRC, p->pData.get(), p->ulSize);
}
static void crc16init(crc16init_struct* p) { p->CRC16Init = CRC16Init(); }
static void crc32update2(crc32update2_struct* p) {
  p->CRC32Update2 = CRC32Update2(p->ulCRC, p->pData.get(), p->ulSize);
}
static void crc16finish(crc16finish_struct* p) { p->CRC16Finish = CRC16Finish(p->usCRC); }

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(CMPCHECKSUM_EXPORTS)
CMP_WRAPPER_CLASS(CCmpChecksum, ICmpChecksum, ITFID_ICmpChecksum, CMPCHECKSUM_ITF)
CMP_SINGLETON(CCmpChecksum, ICmpChecksum, CLASSID_CCmpChecksum)
CMP_VERSION(CMP_VERSION_CmpChecksum)
CMP_ENTRY(CmpChecksum, CMPID_CmpChecksum, CLASSID_CCmpChecksum)
