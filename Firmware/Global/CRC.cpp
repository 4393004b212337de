#include "CRC.h"

#include <array>

namespace {

// One step is w' = x * w + (previous byte * x^8 + byte) modulo the
// polynomial x^16 + 0x8005: linear, so eight steps fold into one with
// tables, which spares the hot paths (log entries, retain images) seven
// dependent steps in eight. The result is exactly that of the single steps.
constexpr uint16_t TimesX(uint16_t w, int n) {
  for (int i = 0; i < n; i++) w = static_cast<uint16_t>((w << 1) ^ ((w & 0x8000) != 0 ? 0x8005 : 0));
  return w;
}

struct Tables {
  // x^8 * (high byte * x^8): the part of x^8 * w beyond 16 bits.
  std::array<uint16_t, 256> high{};
  // What the byte at window offset i (0 to 8) adds over eight steps:
  // offset 0 times x^15, 1 to 7 times x^(15-i) + x^(8-i), offset 8 once.
  std::array<std::array<uint16_t, 256>, 9> at{};
};

constexpr Tables MakeTables() {
  Tables t;
  for (int b = 0; b < 256; b++) {
    const auto u = static_cast<uint16_t>(b);
    t.high[b] = TimesX(static_cast<uint16_t>(u << 8), 8);
    t.at[0][b] = TimesX(u, 15);
    for (int i = 1; i < 8; i++) t.at[i][b] = static_cast<uint16_t>(TimesX(u, 15 - i) ^ TimesX(u, 8 - i));
    t.at[8][b] = u;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

CL_CRC::CL_CRC(const unsigned char* pucData, unsigned int ulLength) {
  if (pucData == nullptr || ulLength == 0) return;
  uint16_t w = pucData[0];
  unsigned int k = 0;
  for (; k + 8 < ulLength; k += 8) {
    const unsigned char* p = pucData + k;
    uint16_t s = static_cast<uint16_t>(kTables.at[0][p[0]] ^ kTables.at[1][p[1]] ^ kTables.at[2][p[2]] ^
                                       kTables.at[3][p[3]] ^ kTables.at[4][p[4]] ^ kTables.at[5][p[5]] ^
                                       kTables.at[6][p[6]] ^ kTables.at[7][p[7]] ^ kTables.at[8][p[8]]);
    w = static_cast<uint16_t>((w << 8) ^ kTables.high[w >> 8] ^ s);
  }
  for (k++; k < ulLength; ++k) {
    uint16_t t = static_cast<uint16_t>(w << 1);
    if (w & 0x8000) t ^= 0x8005;
    w = static_cast<uint16_t>(t ^ ((pucData[k - 1] << 8) | pucData[k]));
  }
  m_uwCrc = w;
}
