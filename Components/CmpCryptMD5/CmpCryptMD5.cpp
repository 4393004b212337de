/*
 * Computes MD5 digests, either piecewise through a context or in one call, and can write the
 * digest as lowercase hex text. The context holds the four state words, the message length in bits
 * and a buffer for an unfinished 64-byte block. Init must come first, then any number of updates,
 * then the final step, which pads through the same update path. The one-call functions run that
 * sequence on a local context.
 */
#include "CmpCryptMD5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

CMP_CM_STATICS

namespace {


// The count must be 1 to 31, as a shift by 32 is undefined; the table's amounts run from 4 to 23.
inline uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Per-step shift amounts and the sine-derived constants of the four rounds.
const uint8_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Mixes one 64-byte block into the state. Each group of 16 steps has its own mixing function and
// its own order of visiting the 16 words.
void md5Block(RTS_UI32 s[4], const uint8_t* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are little-endian whatever the host: read byte by byte.
    x[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
  }
  uint32_t a = s[0], b = s[1], c = s[2], d = s[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // Step 16 reads word 81 % 16 = 1 and step 17 reads word 6, so the round still uses each word
      // once.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The old d is kept because the rotation of the four variables overwrites it before it becomes
    // the new a.
    uint32_t t = d;
    d = c;
    c = b;
    b = b + rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = t;
  }
  // The block's result is added to the previous state, which chains the blocks together.
  s[0] += a;
  s[1] += b;
  s[2] += c;
  s[3] += d;
}

}  // namespace

void CryptMD5Init(CRYPTMD5_CONTEXT* pCtx) {
  pCtx->state[0] = 0x67452301;
  pCtx->state[1] = 0xefcdab89;
  pCtx->state[2] = 0x98badcfe;
  pCtx->state[3] = 0x10325476;
  pCtx->count[0] = pCtx->count[1] = 0;
  std::memset(pCtx->buffer, 0, sizeof pCtx->buffer);
}

void CryptMD5Update(CRYPTMD5_CONTEXT* pCtx, const void* pData, RTS_SIZE len) {
  const uint8_t* p = static_cast<const uint8_t*>(pData);
  // The fill level of the buffer is derived from the bit count: 70 bytes are 560 bits, and 560 >>
  // 3 & 63 gives 6 waiting bytes.
  size_t used = (pCtx->count[0] >> 3) & 63;
  // The two halves are joined for the addition so that a carry reaches the high word.
  uint64_t bits = (uint64_t(pCtx->count[1]) << 32 | pCtx->count[0]) + uint64_t(len) * 8;
  pCtx->count[0] = uint32_t(bits);
  pCtx->count[1] = uint32_t(bits >> 32);
  if (used != 0) {
    size_t take = std::min<size_t>(64 - used, len);
    std::memcpy(pCtx->buffer + used, p, take);
    p += take;
    len -= take;
    // The block is still incomplete, so its bytes wait in the buffer for the next call.
    if (used + take < 64) return;
    md5Block(pCtx->state, pCtx->buffer);
  }
  // Whole blocks are hashed straight from the caller's data; only the remainder is copied.
  for (; len >= 64; p += 64, len -= 64) md5Block(pCtx->state, p);
  if (len != 0) std::memcpy(pCtx->buffer, p, len);
}

void CryptMD5Final(CRYPTMD5_CONTEXT* pCtx, RTS_UI8 digest[16]) {
  // Padding: a 1 bit, zeros up to 56 mod 64, then the bit length (64 bits,
  // little-endian).
  uint8_t length[8];
  // The length is saved before padding, because the updates below also advance the count.
  for (int i = 0; i < 4; ++i) {
    length[i] = uint8_t(pCtx->count[0] >> (8 * i));
    length[4 + i] = uint8_t(pCtx->count[1] >> (8 * i));
  }
  size_t used = (pCtx->count[0] >> 3) & 63;
  static const uint8_t kPad[64] = {0x80};
  // With 3 bytes waiting, 53 are added to reach 56. With 60 waiting the length no longer fits, so
  // 60 are added, reaching 56 in the following block.
  CryptMD5Update(pCtx, kPad, used < 56 ? 56 - used : 120 - used);
  // These eight bytes complete the block and trigger the last mixing. The context then counts the
  // padding too, so it needs a new init before reuse.
  CryptMD5Update(pCtx, length, 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(pCtx->state[i] >> (8 * j));
}

void CryptMD5Digest(const void* pData, RTS_SIZE len, RTS_UI8 digest[16]) {
  CRYPTMD5_CONTEXT ctx;
  CryptMD5Init(&ctx);
  CryptMD5Update(&ctx, pData, len);
  CryptMD5Final(&ctx, digest);
}

RTS_RESULT CryptMD5Calculate(const RTS_UI8* pData, RTS_I32 lDataLen, char* pszBuffer,
                             RTS_I32 lBufferSize) {
  // A negative length, or bytes promised behind a null pointer, would read
  // memory that is not the caller's.
  if (lDataLen < 0 || (pData == nullptr && lDataLen > 0)) return ERR_PARAMETER;
  if (pszBuffer == nullptr) return ERR_PARAMETER;
  RTS_UI8 digest[16];
  CryptMD5Digest(pData, static_cast<RTS_SIZE>(lDataLen), digest);
  char szText[CRYPTMD5_TEXT_SIZE];
  // Each call writes two digits and a terminator, which the next call overwrites.
  for (int i = 0; i < 16; ++i) snprintf(szText + 2 * i, 3, "%02x", digest[i]);
  // The runtime's safe copy: cut to the buffer less one, always terminated.
  if (lBufferSize <= 0) return ERR_BUFFERSIZE;
  RTS_I32 lCopy = CRYPTMD5_TEXT_SIZE - 1;
  RTS_RESULT r = ERR_OK;
  // A buffer of 10 receives 9 digits and the terminator, and the caller gets ERR_BUFFERSIZE along
  // with the shortened text.
  if (lCopy > lBufferSize - 1) {
    lCopy = lBufferSize - 1;
    r = ERR_BUFFERSIZE;
  }
  std::memcpy(pszBuffer, szText, static_cast<size_t>(lCopy));
  pszBuffer[lCopy] = '\0';
  return r;
}

static RTS_RESULT HookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpCryptMD5, ICmpCryptMD5, ITFID_ICmpCryptMD5, CMPCRYPTMD5_API)
CMP_SINGLETON(CCmpCryptMD5, ICmpCryptMD5, CLASSID_CCmpCryptMD5)
CMP_VERSION(CMP_VERSION_CmpCryptMD5)
CMP_ENTRY(CmpCryptMD5, CMPID_CmpCryptMD5, CLASSID_CCmpCryptMD5)
