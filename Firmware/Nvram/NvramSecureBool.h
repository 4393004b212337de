#pragma once
// A guarded boolean of one NVRAM byte: 0xAA true, 0x55 false, any other
// value damaged. An accessor over the byte; nothing is constructed in
// NVRAM, so the byte is the stored format.

#include <cstddef>

struct S_NvramSecureBool {
  unsigned char m_ucValue;
};
static_assert(sizeof(S_NvramSecureBool) == 1, "one byte");

class CL_NvramSecureBool {
 public:
  static constexpr unsigned char kTrue = 0xAA;
  static constexpr unsigned char kFalse = 0x55;
  static constexpr size_t kSize = sizeof(S_NvramSecureBool);

  explicit CL_NvramSecureBool(unsigned char* pucAt) : m_pucAt(pucAt) {}

  void Set(bool bValue);
  void Reset() { Set(false); }
  bool IsOK() const;
  // A damaged flag cannot be repaired: the same as IsOK.
  bool Recover() const { return IsOK(); }
  void Show() const;

  // True only for 0xAA.
  bool Get() const;
  unsigned char GetRaw() const;

 private:
  unsigned char* m_pucAt;
};
