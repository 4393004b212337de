// Deflate64 members (method 9): the deflate format with a 64 KiB window,
// length code 285 as base 3 with 16 extra bits and distance codes 30 and
// 31. Every code, length and distance is checked against its table and
// the output written so far before it is used; the output goes through
// flush in window blocks.
#include <cstring>
#include <memory>
#include <new>

#include "Unzip.h"

namespace unzip {

namespace {

constexpr size_t kWindow = 65536;
constexpr int kMaxBits = 15;

// Canonical codes: how many codes of each length, and the symbols in
// code order.
struct Huffman {
  uint16_t count[kMaxBits + 1];
  uint16_t symbol[320];
};

// The codes of the lengths; the number of codes left unused: 0 a
// complete code, above 0 an incomplete one, below 0 an over-subscribed
// one.
int huft_build(Huffman* h, const uint8_t* pLen, int n) {
  memset(h->count, 0, sizeof h->count);
  for (int i = 0; i < n; ++i) ++h->count[pLen[i]];
  if (h->count[0] == n) return 1;  // no codes at all
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left <<= 1;
    left -= h->count[len];
    if (left < 0) return left;
  }
  uint16_t offs[kMaxBits + 1];
  offs[1] = 0;
  for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = static_cast<uint16_t>(offs[len] + h->count[len]);
  for (int i = 0; i < n; ++i)
    if (pLen[i] != 0) h->symbol[offs[pLen[i]]++] = static_cast<uint16_t>(i);
  return left;
}

struct BadData {};
struct OutputStopped {};

class Inflater {
 public:
  Inflater(UzGlobals& G, const DecoderInput& in, uint8_t* pWindow) : G(G), m_in(in), m_win(pWindow) {}

  // Decodes the whole stream; throws BadData or OutputStopped.
  void Run() {
    bool bLast = false;
    while (!bLast) {
      G.CheckStop();
      bLast = Bits(1) != 0;
      switch (Bits(2)) {
        case 0: Stored(); break;
        case 1: Fixed(); break;
        case 2: Dynamic(); break;
        default: throw BadData{};
      }
    }
    FlushWindow();
  }

  bool m_bIncompleteL = false, m_bIncompleteD = false;

 private:
  uint8_t Byte() {
    if (m_ulAt == m_ulHave) {
      m_ulHave = m_in.pfnRead(m_in.pCtx, m_buf, sizeof m_buf);
      m_ulAt = 0;
      if (m_ulHave == 0) throw BadData{};  // the stream ends before its last block
    }
    return m_buf[m_ulAt++];
  }
  unsigned Bits(int n) {
    while (m_iBitCnt < n) {
      m_ulBitBuf |= static_cast<uint32_t>(Byte()) << m_iBitCnt;
      m_iBitCnt += 8;
    }
    const unsigned v = m_ulBitBuf & ((1u << n) - 1);
    m_ulBitBuf >>= n;
    m_iBitCnt -= n;
    return v;
  }
  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(Bits(1));
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    throw BadData{};  // a code the table does not hold
  }
  void Put(uint8_t c) {
    m_win[m_ulPos++] = c;
    ++m_ullTotal;
    if (m_ulPos == kWindow) FlushWindow();
  }
  void FlushWindow() {
    if (m_ulPos == 0) return;
    const int r = flush(G, m_win, m_ulPos, false);
    m_ulPos = 0;
    if (r != PK_OK || G.bSizeExceeded || G.bDiskFull) throw OutputStopped{};
  }
  void Stored() {
    m_ulBitBuf = 0;
    m_iBitCnt = 0;
    const unsigned uLen = Byte() | (Byte() << 8);
    const unsigned uNLen = Byte() | (Byte() << 8);
    if (uLen != (~uNLen & 0xFFFF)) throw BadData{};
    for (unsigned i = 0; i < uLen; ++i) Put(Byte());
  }
  void Codes(const Huffman& lit, const Huffman& dist) {
    static const uint16_t kLenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
    static const uint8_t kLenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
    static const uint32_t kDistBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
                                         49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
                                         2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
    static const uint8_t kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
    for (;;) {
      const int sym = Decode(lit);
      if (sym < 256) {
        Put(static_cast<uint8_t>(sym));
        continue;
      }
      if (sym == 256) return;
      const int li = sym - 257;
      if (li >= 29) throw BadData{};
      const uint32_t ulLen = kLenBase[li] + Bits(kLenExtra[li]);
      const int di = Decode(dist);
      if (di >= 32) throw BadData{};
      const uint32_t ulDist = kDistBase[di] + Bits(kDistExtra[di]);
      // A reference before the output's start is bad data.
      if (ulDist > m_ullTotal || ulDist > kWindow) throw BadData{};
      size_t ulFrom = (m_ulPos + kWindow - ulDist) % kWindow;
      for (uint32_t i = 0; i < ulLen; ++i) {
        Put(m_win[ulFrom]);
        ulFrom = (ulFrom + 1) % kWindow;
      }
    }
  }
  void Fixed() {
    uint8_t len[320];
    int i = 0;
    for (; i < 144; ++i) len[i] = 8;
    for (; i < 256; ++i) len[i] = 9;
    for (; i < 280; ++i) len[i] = 7;
    for (; i < 288; ++i) len[i] = 8;
    Huffman lit, dist;
    huft_build(&lit, len, 288);
    for (i = 0; i < 32; ++i) len[i] = 5;
    huft_build(&dist, len, 32);
    Codes(lit, dist);
  }
  void Dynamic() {
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = static_cast<int>(Bits(5)) + 257;
    const int ndist = static_cast<int>(Bits(5)) + 1;
    const int ncode = static_cast<int>(Bits(4)) + 4;
    if (nlen > 286) throw BadData{};
    uint8_t len[320] = {};
    for (int i = 0; i < ncode; ++i) len[kOrder[i]] = static_cast<uint8_t>(Bits(3));
    Huffman lencode;
    if (huft_build(&lencode, len, 19) != 0) throw BadData{};
    memset(len, 0, sizeof len);
    for (int i = 0; i < nlen + ndist;) {
      const int sym = Decode(lencode);
      if (sym < 16) {
        len[i++] = static_cast<uint8_t>(sym);
        continue;
      }
      uint8_t v = 0;
      int rep;
      if (sym == 16) {
        if (i == 0) throw BadData{};
        v = len[i - 1];
        rep = 3 + static_cast<int>(Bits(2));
      } else if (sym == 17) {
        rep = 3 + static_cast<int>(Bits(3));
      } else {
        rep = 11 + static_cast<int>(Bits(7));
      }
      if (i + rep > nlen + ndist) throw BadData{};
      while (rep-- > 0) len[i++] = v;
    }
    if (len[256] == 0) throw BadData{};  // no end-of-block code
    Huffman lit, dist;
    const int l = huft_build(&lit, len, nlen);
    if (l != 0) {
      m_bIncompleteL = l > 0;
      throw BadData{};
    }
    const int d = huft_build(&dist, len + nlen, ndist);
    // A distance code of one code or none is allowed incomplete.
    const int nDistCodes = ndist - dist.count[0];
    if (d < 0 || (d > 0 && nDistCodes > 1)) {
      m_bIncompleteD = d > 0;
      throw BadData{};
    }
    Codes(lit, dist);
  }

  UzGlobals& G;
  DecoderInput m_in;
  uint8_t* m_win;
  size_t m_ulPos = 0;
  uint64_t m_ullTotal = 0;
  uint8_t m_buf[4096];
  size_t m_ulHave = 0, m_ulAt = 0;
  uint32_t m_ulBitBuf = 0;
  int m_iBitCnt = 0;
};

}  // namespace

size_t (*g_pfnDecoderAllocLimit)() = nullptr;

int inflate64(UzGlobals& G, const DecoderInput& in) {
  const size_t ulNeed = kWindow + sizeof(Inflater);
  if (g_pfnDecoderAllocLimit != nullptr && g_pfnDecoderAllocLimit() < ulNeed) return PK_MEM;
  std::unique_ptr<uint8_t[]> win(new (std::nothrow) uint8_t[kWindow]);
  std::unique_ptr<Inflater> inf(win ? new (std::nothrow) Inflater(G, in, win.get()) : nullptr);
  if (!inf) return PK_MEM;
  try {
    inf->Run();
  } catch (const BadData&) {
    if (G.qflag == 0) {
      if (inf->m_bIncompleteL) G.Info(true, "(incomplete l-tree)  ");
      if (inf->m_bIncompleteD) G.Info(true, "(incomplete d-tree)  ");
    }
    return PK_ERR;
  } catch (const OutputStopped&) {
  }
  return PK_OK;
}

}  // namespace unzip
