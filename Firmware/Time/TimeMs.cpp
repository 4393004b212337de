#include "TimeMs.h"

#include <cstdio>

// Neither the real-time clock controller nor the real-time cycle is in
// this image yet.
CL_TimeMs::CL_TimeMs() : m_udlTimeMs(0) {}

void CL_TimeMs::GetString(char* pcBuffer, int lSize) const {
  if (pcBuffer == nullptr || lSize <= 0) return;
  snprintf(pcBuffer, static_cast<size_t>(lSize), "%u", static_cast<unsigned>(m_udlTimeMs));
}
