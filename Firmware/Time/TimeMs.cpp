#include "TimeMs.h"

#include <cstdio>

int64_t (*CL_TimeMs::m_pfnRtpZeitInMs)() = nullptr;
uint64_t (*CL_TimeMs::m_pfnDateTimeMilliSec)() = nullptr;

namespace {
constexpr uint64_t kNotSet = 0x40000000000ull;
}

// A clock never set counts from 1970 without its not-set mark.
CL_TimeMs::CL_TimeMs() {
  if (uint64_t (*pfnDate)() = m_pfnDateTimeMilliSec; pfnDate != nullptr) {
    m_udlTimeMs = pfnDate() & ~kNotSet;
    return;
  }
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
      GLOBAL_SEAM(CL_TimeMs, m_pfnDateTimeMilliSec, "real-time clock controller", 18),
  };
  return kSeams;
}
