#pragma once
// A 16-bit value kept four times in NVRAM, as pairs A and B, with a guard
// byte naming the pair completed last. An update writes the pair the
// guard does not name, turns the guard, then writes the other pair, so at
// every moment one complete pair is marked. An accessor over the nine
// bytes; nothing is constructed in NVRAM.

#include <cstddef>
#include <cstdint>

#include "NvramSecureBool.h"

struct __attribute__((packed)) S_NvramSecureInt {
  uint16_t m_wValueA1;
  uint16_t m_wValueA2;
  uint16_t m_wValueB1;
  uint16_t m_wValueB2;
  S_NvramSecureBool m_Guard;  // 0xAA: pair A completed last; 0x55: pair B
};
static_assert(sizeof(S_NvramSecureInt) == 9, "four copies and the guard");
static_assert(offsetof(S_NvramSecureInt, m_wValueA2) == 2 && offsetof(S_NvramSecureInt, m_wValueB1) == 4 &&
                  offsetof(S_NvramSecureInt, m_wValueB2) == 6 && offsetof(S_NvramSecureInt, m_Guard) == 8,
              "copies A1, A2, B1, B2, then the guard");

class CL_NvramSecureInt {
 public:
  static constexpr size_t kSize = sizeof(S_NvramSecureInt);

  explicit CL_NvramSecureInt(unsigned char* pucAt) : m_pucAt(pucAt) {}

  // Five stores in a fixed order: guard 0xAA: B2, B1, guard 0x55, A2, A1;
  // otherwise A2, A1, guard 0xAA, B2, B1.
  void Set(short wValue);
  void Reset() { Set(0); }
  // All four copies equal and the guard intact.
  bool IsOK() const;
  // Copies the pair the guard names over the other pair; false when the
  // guard is damaged (nothing changed) or that pair's copies differ.
  bool Recover();
  void Show() const;

  // The value, from copy A1.
  short Get() const;

 private:
  unsigned char* At(size_t ulOffset) const { return m_pucAt + ulOffset; }
  uint16_t Load(size_t ulOffset) const;
  CL_NvramSecureBool Guard() const { return CL_NvramSecureBool(At(offsetof(S_NvramSecureInt, m_Guard))); }

  unsigned char* m_pucAt;
};
