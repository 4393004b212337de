#pragma once
// The message type of a log entry (the logger's filter bit).

#include <cstdint>

class CL_NvramType {
 public:
  CL_NvramType() : m_lType(0) {}
  explicit CL_NvramType(int32_t lType) : m_lType(lType) {}
  void Reset() { m_lType = 0; }
  int32_t m_lType;
};
