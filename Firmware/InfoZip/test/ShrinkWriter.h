#pragma once
// A shrinker for the tests: greedy LZW over the same table the format's
// decoder keeps, with code-size raises when a code needs them and
// partial clears where the test asks for them.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Deflate64Writer.h"

namespace ziptest {

class Shrinker {
 public:
  // Clears at these input positions (ascending).
  explicit Shrinker(std::vector<size_t> clears = {}) : m_clears(std::move(clears)) {
    for (unsigned i = 0; i < 8192; ++i) {
      m_prefix[i] = 0;
      m_suffix[i] = static_cast<uint8_t>(i);
      m_inuse[i] = i < 256;
    }
  }
  std::string Shrink(const std::string& s) {
    size_t i = 0, ulClear = 0;
    int prev = -1;
    while (i < s.size()) {
      if (ulClear < m_clears.size() && i >= m_clears[ulClear]) {
        ++ulClear;
        Emit(256);
        Emit(2);
        PartialClear();
      }
      const uint8_t c0 = static_cast<uint8_t>(s[i]);
      if (prev >= 0 && m_free < 8192) {
        // The entry the decoder makes on the next code: the previous
        // string and this code's first byte.
        m_prefix[m_free] = static_cast<uint16_t>(prev);
        m_suffix[m_free] = c0;
        m_inuse[m_free] = true;
        if (m_free < m_lowestBefore) m_bReused = true;
        m_map.emplace(std::make_pair(prev, c0), m_free);
        m_free = NextFree(m_free + 1);
      }
      unsigned code = c0;
      size_t j = i + 1;
      for (; j < s.size(); ++j) {
        auto it = m_map.find({code, static_cast<uint8_t>(s[j])});
        if (it == m_map.end()) break;
        code = it->second;
      }
      while (code >= (1u << m_size)) {
        Emit(256);
        Emit(1);
        ++m_size;
        m_ulMaxSize = m_size;
      }
      Emit(code);
      prev = static_cast<int>(code);
      i = j;
    }
    return m_w.Done();
  }
  // Writes a raw code at the current size (for broken streams).
  void Raw(unsigned code) { Emit(code); }
  std::string Done() { return m_w.Done(); }
  int MaxSize() const { return m_size; }
  bool Reused() const { return m_bReused; }

 private:
  void Emit(unsigned code) { m_w.Bits(code, m_size); }
  unsigned NextFree(unsigned from) const {
    while (from < 8192 && m_inuse[from]) ++from;
    return from;
  }
  void PartialClear() {
    std::vector<bool> child(8192, false);
    for (unsigned i = 257; i < 8192; ++i)
      if (m_inuse[i]) child[m_prefix[i]] = true;
    m_lowestBefore = m_free;
    for (unsigned i = 257; i < 8192; ++i)
      if (m_inuse[i] && !child[i]) m_inuse[i] = false;
    m_map.clear();
    for (unsigned i = 257; i < 8192; ++i)
      if (m_inuse[i]) m_map.emplace(std::make_pair(static_cast<int>(m_prefix[i]), m_suffix[i]), i);
    m_free = NextFree(257);
  }
  std::vector<size_t> m_clears;
  uint16_t m_prefix[8192];
  uint8_t m_suffix[8192];
  bool m_inuse[8192];
  std::map<std::pair<int, uint8_t>, unsigned> m_map;
  unsigned m_free = 257;
  unsigned m_lowestBefore = 0;
  bool m_bReused = false;
  int m_size = 9;
  int m_ulMaxSize = 9;
  BitWriter m_w;
};

}  // namespace ziptest
