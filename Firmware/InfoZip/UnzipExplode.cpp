// Imploded members (method 6): a sliding window of 4 KiB (6 low distance
// bits) or 8 KiB (7), general purpose bit 1; two Shannon-Fano trees
// (lengths and distances, literals as 8 plain bits, matches from 2) or
// three (a literal tree as well, matches from 3), bit 2. Each tree comes
// as a compressed list of bit lengths; its codes are given out from the
// longest lengths up, as the format describes. A match reaching before
// the output's start copies zeros.
#include <algorithm>
#include <memory>
#include <new>

#include "Unzip.h"

namespace unzip {

namespace {

constexpr size_t kOutBlock = 65536;
constexpr size_t kWin = 8192;

// A tree: per bit length, the first code (its top bits) and the values
// in code order.
struct SfTree {
  uint32_t first[17];
  uint16_t count[17];
  uint16_t start[17];
  uint16_t value[256];
};

struct ExplodeState {
  SfTree lit, len, dist;
  uint8_t win[kWin];
  uint8_t out[kOutBlock];
};

struct Stop {
  bool bBad;
};

}  // namespace

class ExplodeReader {
 public:
  explicit ExplodeReader(const DecoderInput& in) : m_in(in) {}
  uint8_t Byte() {
    if (m_ulAt == m_ulHave) {
      m_ulHave = m_in.pfnRead(m_in.pCtx, m_buf, sizeof m_buf);
      m_ulAt = 0;
      if (m_ulHave == 0) throw Stop{true};  // the member's bytes end first
    }
    return m_buf[m_ulAt++];
  }
  unsigned Bits(int n) {
    while (m_iCnt < n) {
      m_ulBits |= static_cast<uint32_t>(Byte()) << m_iCnt;
      m_iCnt += 8;
    }
    const unsigned v = m_ulBits & ((1u << n) - 1);
    m_ulBits >>= n;
    m_iCnt -= n;
    return v;
  }

 private:
  DecoderInput m_in;
  uint8_t m_buf[4096];
  size_t m_ulHave = 0, m_ulAt = 0;
  uint32_t m_ulBits = 0;
  int m_iCnt = 0;
};

namespace {

// Reads a tree of n values from its description; bad data when the
// description holds more or fewer values, or codes that do not fit.
void get_tree(ExplodeReader& r, SfTree* t, unsigned n) {
  uint8_t lens[256];
  const unsigned uBytes = r.Byte() + 1u;
  unsigned k = 0;
  for (unsigned i = 0; i < uBytes; ++i) {
    const uint8_t b = r.Byte();
    const unsigned uCount = (b >> 4) + 1u, uLen = (b & 0x0F) + 1u;
    if (k + uCount > n) throw Stop{true};
    for (unsigned j = 0; j < uCount; ++j) lens[k++] = static_cast<uint8_t>(uLen);
  }
  if (k != n) throw Stop{true};
  // Sorted by length, values in order within a length; the codes go out
  // from the last (longest) entry up.
  uint16_t order[256];
  for (unsigned i = 0; i < n; ++i) order[i] = static_cast<uint16_t>(i);
  std::stable_sort(order, order + n, [&](uint16_t a, uint16_t b) { return lens[a] < lens[b]; });
  uint32_t code = 0, inc = 0;
  unsigned uLast = 0;
  std::fill(std::begin(t->count), std::end(t->count), 0);
  uint32_t codes[256];
  for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
    code += inc;
    if (code > 0xFFFF) throw Stop{true};  // more codes than the lengths allow
    const unsigned l = lens[order[i]];
    if (l != uLast) {
      uLast = l;
      inc = 1u << (16 - l);
    }
    codes[i] = code;
  }
  // Within one length the codes fall as the index rises: in code order,
  // the values of a length are those entries read backwards.
  uint16_t k2 = 0;
  for (unsigned l = 1; l <= 16; ++l) {
    t->start[l] = k2;
    bool bFirst = true;
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      if (lens[order[i]] != l) continue;
      if (bFirst) t->first[l] = codes[i] >> (16 - l);
      bFirst = false;
      t->value[k2++] = order[i];
      ++t->count[l];
    }
  }
}

unsigned Decode(ExplodeReader& r, const SfTree& t) {
  uint32_t acc = 0;
  for (unsigned l = 1; l <= 16; ++l) {
    acc = (acc << 1) | r.Bits(1);
    if (t.count[l] != 0 && acc >= t.first[l] && acc - t.first[l] < t.count[l])
      return t.value[t.start[l] + (acc - t.first[l])];
  }
  throw Stop{true};  // no value has this code
}

}  // namespace

int explode(UzGlobals& G, const DecoderInput& in, uint16_t usFlags, uint32_t ulUcsize) {
  if (g_pfnDecoderAllocLimit != nullptr && g_pfnDecoderAllocLimit() < sizeof(ExplodeState)) return PK_MEM;
  std::unique_ptr<ExplodeState> st(new (std::nothrow) ExplodeState);
  if (!st) return PK_MEM;
  ExplodeState& S = *st;
  const bool b8k = (usFlags & 2) != 0, bLitTree = (usFlags & 4) != 0;
  const int iLowBits = b8k ? 7 : 6;
  const unsigned uMinLen = bLitTree ? 3 : 2;
  std::fill(std::begin(S.win), std::end(S.win), 0);  // older archivers rely on the zeros
  ExplodeReader r(in);
  size_t ulOut = 0, ulPos = 0;
  uint64_t ullTotal = 0;
  auto put = [&](uint8_t c) {
    S.win[ulPos] = c;
    ulPos = (ulPos + 1) % kWin;
    S.out[ulOut++] = c;
    ++ullTotal;
    if (ulOut == kOutBlock) {
      const int rf = flush(G, S.out, ulOut, false);
      ulOut = 0;
      if (rf != PK_OK || G.bSizeExceeded || G.bDiskFull) throw Stop{false};
    }
  };
  try {
    if (bLitTree) get_tree(r, &S.lit, 256);
    get_tree(r, &S.len, 64);
    get_tree(r, &S.dist, 64);
    while (ullTotal < ulUcsize) {
      G.CheckStop();
      if (r.Bits(1)) {
        put(static_cast<uint8_t>(bLitTree ? Decode(r, S.lit) : r.Bits(8)));
        continue;
      }
      const unsigned uLow = r.Bits(iLowBits);
      const unsigned uDist = ((Decode(r, S.dist) << iLowBits) | uLow) + 1;
      unsigned uLen = Decode(r, S.len);
      if (uLen == 63) uLen += r.Bits(8);
      uLen += uMinLen;
      size_t ulFrom = (ulPos + kWin - uDist) % kWin;
      for (unsigned i = 0; i < uLen && ullTotal < ulUcsize; ++i) {
        put(S.win[ulFrom]);
        ulFrom = (ulFrom + 1) % kWin;
      }
    }
    if (ulOut > 0) {
      const int rf = flush(G, S.out, ulOut, false);
      if (rf != PK_OK) return PK_OK;
    }
  } catch (const Stop& s) {
    if (s.bBad) return PK_ERR;
  }
  return PK_OK;
}

}  // namespace unzip
