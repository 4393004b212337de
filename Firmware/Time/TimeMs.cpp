#include "TimeMs.h"

#include <cstdio>

int64_t (*CL_TimeMs::m_pfnRtpZeitInMs)() = nullptr;

// The real-time clock controller is not in this image yet.
CL_TimeMs::CL_TimeMs() {
  int64_t (*pfn)() = m_pfnRtpZeitInMs;
  m_udlTimeMs = pfn != nullptr ? static_cast<uint64_t>(pfn()) : 0;
}

void CL_TimeMs::GetString(char* pcBuffer, int lSize) const {
  if (pcBuffer == nullptr || lSize <= 0) return;
  snprintf(pcBuffer, static_cast<size_t>(lSize), "%u", static_cast<unsigned>(m_udlTimeMs));
}

GlobalSeamList CL_TimeMs::Seams() {
  static constexpr S_GlobalSeam kSeams[] = {
      GLOBAL_SEAM(CL_TimeMs, m_pfnRtpZeitInMs, "real-time cycle", 8),
  };
  return kSeams;
}
