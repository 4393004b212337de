// Shrunk members (method 1): LZW codes of 9 to 13 bits, least
// significant bit first. Code 256 is followed by 1 (one bit more per
// code, at most 13) or 2 (a partial clear: every entry that is no other
// entry's prefix becomes free; free entries are taken lowest first). A
// code must be a byte, an entry in use, or the next free entry (the
// previous string plus its own first byte); anything else is bad data.
// Every string is walked at most the table's size: a crafted table
// cannot loop.
#include <memory>
#include <new>
#include <vector>

#include "Unzip.h"

namespace unzip {

namespace {

constexpr unsigned kCodes = 8192;
constexpr int kMaxCodeBits = 13;
constexpr size_t kOutBlock = 65536;

struct UnshrinkTables {
  uint16_t prefix[kCodes];
  uint8_t suffix[kCodes];
  bool inuse[kCodes];
  bool haschild[kCodes];
  uint8_t stack[kCodes];
  uint8_t out[kOutBlock];
};

struct Stop {
  bool bBad;
};

}  // namespace

int unshrink(UzGlobals& G, const DecoderInput& in, uint32_t ulUcsize) {
  if (g_pfnDecoderAllocLimit != nullptr && g_pfnDecoderAllocLimit() < sizeof(UnshrinkTables)) return PK_MEM;
  std::unique_ptr<UnshrinkTables> t(new (std::nothrow) UnshrinkTables);
  if (!t) return PK_MEM;
  UnshrinkTables& T = *t;
  for (unsigned i = 0; i < kCodes; ++i) {
    T.prefix[i] = 0;
    T.suffix[i] = static_cast<uint8_t>(i);
    T.inuse[i] = i < 256;
  }
  uint8_t buf[4096];
  size_t ulHave = 0, ulAt = 0;
  uint32_t ulBits = 0;
  int iBits = 0;
  // A code of n bits; false when the member's bytes end first.
  auto code = [&](int n, unsigned* pu) {
    while (iBits < n) {
      if (ulAt == ulHave) {
        ulHave = in.pfnRead(in.pCtx, buf, sizeof buf);
        ulAt = 0;
        if (ulHave == 0) return false;
      }
      ulBits |= static_cast<uint32_t>(buf[ulAt++]) << iBits;
      iBits += 8;
    }
    *pu = ulBits & ((1u << n) - 1);
    ulBits >>= n;
    iBits -= n;
    return true;
  };
  size_t ulOut = 0;
  uint64_t ullTotal = 0;
  auto flushOut = [&] {
    if (ulOut == 0) return;
    const int r = flush(G, T.out, ulOut, true);
    ulOut = 0;
    if (r != PK_OK || G.bSizeExceeded || G.bDiskFull) throw Stop{false};
  };
  // The string of an entry, last byte first, on the stack; its length.
  auto walk = [&](unsigned c) {
    size_t n = 0;
    while (c >= 256) {
      if (n >= kCodes - 1) throw Stop{true};
      T.stack[n++] = T.suffix[c];
      c = T.prefix[c];
    }
    T.stack[n++] = static_cast<uint8_t>(c);
    return n;
  };
  unsigned uFree = 257;
  auto nextFree = [&](unsigned from) {
    while (from < kCodes && T.inuse[from]) ++from;
    return from;
  };
  int iSize = 9;
  int iPrev = -1;
  try {
    while (ullTotal < ulUcsize) {
      G.CheckStop();
      unsigned c;
      if (!code(iSize, &c)) break;
      if (c == 256) {
        unsigned c2;
        if (!code(iSize, &c2)) break;
        if (c2 == 1 && iSize < kMaxCodeBits) {
          ++iSize;
        } else if (c2 == 2) {
          for (unsigned i = 257; i < kCodes; ++i) T.haschild[i] = false;
          for (unsigned i = 257; i < kCodes; ++i)
            if (T.inuse[i]) T.haschild[T.prefix[i]] = true;
          for (unsigned i = 257; i < kCodes; ++i)
            if (T.inuse[i] && !T.haschild[i]) T.inuse[i] = false;
          uFree = nextFree(257);
        } else {
          throw Stop{true};
        }
        continue;
      }
      const bool bNew = iPrev >= 0 && uFree < kCodes;
      if (!T.inuse[c]) {
        // Only the next free entry may be used before it is made.
        if (!bNew || c != uFree) throw Stop{true};
        const size_t n = walk(static_cast<unsigned>(iPrev));
        T.prefix[uFree] = static_cast<uint16_t>(iPrev);
        T.suffix[uFree] = T.stack[n - 1];
        T.inuse[uFree] = true;
        uFree = nextFree(uFree + 1);
      } else if (bNew) {
        const size_t n = walk(c);
        T.prefix[uFree] = static_cast<uint16_t>(iPrev);
        T.suffix[uFree] = T.stack[n - 1];
        T.inuse[uFree] = true;
        uFree = nextFree(uFree + 1);
      }
      size_t n = walk(c);
      while (n > 0) {
        T.out[ulOut++] = T.stack[--n];
        ++ullTotal;
        if (ulOut == kOutBlock) flushOut();
      }
      iPrev = static_cast<int>(c);
    }
    flushOut();
  } catch (const Stop& s) {
    if (s.bBad) return PK_ERR;
  }
  return PK_OK;
}

}  // namespace unzip
