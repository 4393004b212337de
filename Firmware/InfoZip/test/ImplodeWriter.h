#pragma once
// An imploder for the tests: chosen Shannon-Fano bit lengths, a chosen
// window and tree count, and literals and matches the test lists.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Deflate64Writer.h"

namespace ziptest {

// Bit lengths of n values whose codes fill the code space: most of the
// values get the middle length, a few one bit less or more.
inline std::vector<uint8_t> ImplodeLengths(unsigned n) {
  std::vector<uint8_t> l(n);
  const uint8_t mid = n == 256 ? 8 : 6;
  const unsigned uShort = n == 256 ? 64 : 16, uLong = n == 256 ? 32 : 8;
  for (unsigned v = 0; v < n; ++v)
    l[v] = v % uShort == 3 ? mid - 1 : v % uLong == 5 ? mid + 1 : mid;
  return l;
}

class ImplodeWriter {
 public:
  ImplodeWriter(bool b8k, bool bLitTree) : m_b8k(b8k), m_bLit(bLitTree) {
    if (m_bLit) m_lit = Tree(ImplodeLengths(256));
    m_len = Tree(ImplodeLengths(64));
    m_dist = Tree(ImplodeLengths(64));
  }
  uint16_t Flags() const { return static_cast<uint16_t>((m_b8k ? 2 : 0) | (m_bLit ? 4 : 0)); }
  unsigned MinLen() const { return m_bLit ? 3 : 2; }
  void Literal(uint8_t c) {
    m_tokens.push_back(Lit(c));
  }
  // A match of ulLen bytes (MinLen() to MinLen() + 318).
  void Copy(uint32_t ulLen, uint32_t ulDist) { m_tokens.push_back(Match(ulLen, ulDist)); }
  std::string Done() {
    BitWriter w;
    if (m_bLit) Describe(w, m_lit);
    Describe(w, m_len);
    Describe(w, m_dist);
    const int iLow = m_b8k ? 7 : 6;
    for (const Token& t : m_tokens) {
      if (t.iLiteral >= 0) {
        w.Bits(1, 1);
        if (m_bLit)
          Put(w, m_lit, static_cast<unsigned>(t.iLiteral));
        else
          w.Bits(static_cast<uint32_t>(t.iLiteral), 8);
        continue;
      }
      w.Bits(0, 1);
      const uint32_t d = t.ulDist - 1;
      w.Bits(d & ((1u << iLow) - 1), iLow);
      Put(w, m_dist, d >> iLow);
      const uint32_t l = t.ulLen - MinLen();
      if (l >= 63) {
        Put(w, m_len, 63);
        w.Bits(l - 63, 8);
      } else {
        Put(w, m_len, l);
      }
    }
    return w.Done();
  }

 private:
  struct Codes {
    std::vector<uint8_t> lens;
    std::vector<uint32_t> codes;
  };
  // The format's assignment: values sorted by length, codes counted up
  // from the last entry.
  static Codes Tree(std::vector<uint8_t> lens) {
    const unsigned n = static_cast<unsigned>(lens.size());
    std::vector<unsigned> order(n);
    for (unsigned i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return lens[a] < lens[b]; });
    Codes c{lens, std::vector<uint32_t>(n)};
    uint32_t code = 0, inc = 0;
    unsigned last = 0;
    for (int i = static_cast<int>(n) - 1; i >= 0; --i) {
      code += inc;
      const unsigned l = lens[order[i]];
      if (l != last) {
        last = l;
        inc = 1u << (16 - l);
      }
      c.codes[order[i]] = code >> (16 - l);
    }
    return c;
  }
  static void Describe(BitWriter& w, const Codes& c) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < c.lens.size();) {
      size_t j = i;
      while (j < c.lens.size() && c.lens[j] == c.lens[i] && j - i < 16) ++j;
      bytes.push_back(static_cast<uint8_t>(((j - i - 1) << 4) | (c.lens[i] - 1)));
      i = j;
    }
    w.Bits(static_cast<uint32_t>(bytes.size() - 1), 8);
    for (uint8_t b : bytes) w.Bits(b, 8);
  }
  static void Put(BitWriter& w, const Codes& c, unsigned v) { w.Code(c.codes[v], c.lens[v]); }
  bool m_b8k, m_bLit;
  Codes m_lit, m_len, m_dist;
  std::vector<Token> m_tokens;
};

}  // namespace ziptest
