#pragma once
// A coefficient file of the line y = x through three points, as the card
// holds it: the header line, the header word, N, two records and the end
// mark.

#include <cstdint>
#include <string>

inline std::string ProfilLineFile(const std::string& sHeader = std::string(63, 'H') + "\n") {
  std::string s = sHeader;
  auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  const int32_t lWord = 7, lN = 3, lEnd = 0x5A5A5A5A;
  const double rec[2][4] = {{0, 1, 0, 0}, {0.5, 1, 0, 0}};
  put(&lWord, 4);
  put(&lN, 4);
  put(rec, sizeof rec);
  put(&lEnd, 4);
  return s;
}
