#pragma once
// The NVRAM log's header: read index, write index and empty flag, each
// kept redundantly. An accessor over the 19 bytes; nothing is
// constructed in NVRAM.

#include <cstddef>

#include "NvramSecureBool.h"
#include "NvramSecureInt.h"

struct __attribute__((packed)) S_NvramSecure {
  S_NvramSecureInt m_ReadIndex;   // the oldest entry
  S_NvramSecureInt m_WriteIndex;  // the slot the next entry goes to
  S_NvramSecureBool m_Empty;      // 0xAA: the log is empty
};
static_assert(sizeof(S_NvramSecure) == 19, "two indices and the flag");
static_assert(offsetof(S_NvramSecure, m_WriteIndex) == 9 && offsetof(S_NvramSecure, m_Empty) == 18,
              "read index, write index, empty flag");

class CL_NvramSecure {
 public:
  static constexpr size_t kSize = sizeof(S_NvramSecure);

  explicit CL_NvramSecure(unsigned char* pucAt) : m_pucAt(pucAt) {}

  CL_NvramSecureInt ReadIndex() const { return CL_NvramSecureInt(m_pucAt + offsetof(S_NvramSecure, m_ReadIndex)); }
  CL_NvramSecureInt WriteIndex() const { return CL_NvramSecureInt(m_pucAt + offsetof(S_NvramSecure, m_WriteIndex)); }
  CL_NvramSecureBool Empty() const { return CL_NvramSecureBool(m_pucAt + offsetof(S_NvramSecure, m_Empty)); }

  // Both indices 0, the log empty.
  void Reset();
  // Read index, write index, empty flag in this order, stopping at the
  // first that fails.
  bool IsOK() const;
  bool Recover();
  void Show() const;

 private:
  unsigned char* m_pucAt;
};
