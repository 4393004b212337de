#pragma once
// A Deflate64 writer for the tests: stored, fixed and dynamic blocks of
// literals and matches the test chooses, so that a member can hold the
// window's largest distance, the longest match, or a broken code.
#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

class BitWriter {
 public:
  void Bits(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
  }
  // A code of the given length, its first bit the code's highest.
  void Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  void Align() {
    while (m_n != 0) Bit(0);
  }
  void Byte(uint8_t c) { m_s.push_back(static_cast<char>(c)); }
  std::string Done() {
    Align();
    return m_s;
  }

 private:
  void Bit(unsigned b) {
    m_cur |= b << m_n;
    if (++m_n == 8) {
      m_s.push_back(static_cast<char>(m_cur));
      m_cur = 0;
      m_n = 0;
    }
  }
  std::string m_s;
  unsigned m_cur = 0;
  int m_n = 0;
};

// Canonical codes of the lengths.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lens) {
  int count[16] = {};
  for (uint8_t l : lens) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  std::vector<uint32_t> codes(lens.size());
  for (size_t i = 0; i < lens.size(); ++i)
    if (lens[i] != 0) codes[i] = next[lens[i]]++;
  return codes;
}

struct Token {
  int iLiteral;     // -1 for a match
  uint32_t ulLen;   // 3..65538
  uint32_t ulDist;  // 1..65536
};
inline Token Lit(uint8_t c) { return {c, 0, 0}; }
inline Token Match(uint32_t ulLen, uint32_t ulDist) { return {-1, ulLen, ulDist}; }

class Deflate64Writer {
 public:
  enum Broken { kSound, kIncompleteLiterals, kIncompleteDistances };

  void Stored(const std::string& s, bool bLast = false) {
    m_w.Bits(bLast ? 1 : 0, 1);
    m_w.Bits(0, 2);
    m_w.Align();
    for (uint8_t c : {s.size() & 0xFF, (s.size() >> 8) & 0xFF, ~s.size() & 0xFF, (~s.size() >> 8) & 0xFF})
      m_w.Byte(c);
    for (char c : s) m_w.Byte(static_cast<uint8_t>(c));
  }
  void Fixed(const std::vector<Token>& tokens, bool bLast = false) {
    m_w.Bits(bLast ? 1 : 0, 1);
    m_w.Bits(1, 2);
    Tokens(tokens, FixedLit(), std::vector<uint8_t>(32, 5));
  }
  // A dynamic block whose codes are those of the fixed block, told in
  // the dynamic form; a broken variant leaves one code out.
  void Dynamic(const std::vector<Token>& tokens, bool bLast = false, Broken e = kSound) {
    m_w.Bits(bLast ? 1 : 0, 1);
    m_w.Bits(2, 2);
    std::vector<uint8_t> lit = FixedLit();
    // Without the two codes the format never uses, two of the longest
    // length codes get one bit less to keep the code complete.
    lit.resize(286);
    lit[284] = lit[285] = 7;
    std::vector<uint8_t> dist(32, 5);
    if (e == kIncompleteLiterals) lit[0] = 9;
    if (e == kIncompleteDistances) dist[31] = 0;
    m_w.Bits(286 - 257, 5);
    m_w.Bits(32 - 1, 5);
    m_w.Bits(19 - 4, 4);
    // The code-length code: symbols 0-15 of four bits each.
    static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl(19, 0);
    for (int i = 0; i < 16; ++i) cl[i] = 4;
    for (uint8_t o : kOrder) m_w.Bits(cl[o], 3);
    const std::vector<uint32_t> clCodes = CanonicalCodes(cl);
    for (uint8_t l : lit) m_w.Code(clCodes[l], 4);
    for (uint8_t l : dist) m_w.Code(clCodes[l], 4);
    Tokens(tokens, lit, dist);
  }
  std::string Done() { return m_w.Done(); }

 private:
  static std::vector<uint8_t> FixedLit() {
    std::vector<uint8_t> l(288);
    for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
  }
  void Tokens(const std::vector<Token>& tokens, const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist) {
    static const uint32_t kLenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
    static const int kLenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
    static const uint32_t kDistBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
                                         49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
                                         2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
    static const int kDistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
    const std::vector<uint32_t> lc = CanonicalCodes(lit), dc = CanonicalCodes(dist);
    for (const Token& t : tokens) {
      if (t.iLiteral >= 0) {
        m_w.Code(lc[t.iLiteral], lit[t.iLiteral]);
        continue;
      }
      // Code 285 carries every length from 3 with its 16 extra bits;
      // the other codes are used for the lengths 3 to 258 they cover.
      int li = 28;
      if (t.ulLen <= 258)
        for (int i = 27; i >= 0; --i)
          if (t.ulLen >= kLenBase[i]) {
            li = i;
            break;
          }
      m_w.Code(lc[257 + li], lit[257 + li]);
      m_w.Bits(t.ulLen - kLenBase[li], kLenExtra[li]);
      int di = 0;
      for (int i = 31; i >= 0; --i)
        if (t.ulDist >= kDistBase[i]) {
          di = i;
          break;
        }
      m_w.Code(dc[di], dist[di]);
      m_w.Bits(t.ulDist - kDistBase[di], kDistExtra[di]);
    }
    m_w.Code(lc[256], lit[256]);
  }
  BitWriter m_w;
};

}  // namespace ziptest
