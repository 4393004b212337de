/*
 * Takes the current time once, at construction, from the first source that is registered.
 */
#include "TimeMs.h"

#include <cstdio>

#include "GlobalSeams.h"

GLOBAL_SEAM_DEFINE(CL_TimeMs, m_pfnRtpZeitInMs, "real-time cycle", 8, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_TimeMs, m_pfnDateTimeMilliSec, "real-time clock controller", 18, E_SeamNeed::AtBootEnd);

namespace {
constexpr uint64_t kNotSet = 0x40000000000ull;
}

// A clock never set counts from 1970 without its not-set mark.
CL_TimeMs::CL_TimeMs() {
  // The pointer is copied before the test, so test and call use the same value even if its owner
  // clears it in between.
  if (uint64_t (*pfnDate)() = m_pfnDateTimeMilliSec; pfnDate != nullptr) {
    m_udlTimeMs = pfnDate() & ~kNotSet;
    return;
  }
  int64_t (*pfn)() = m_pfnRtpZeitInMs;
  m_udlTimeMs = pfn != nullptr ? static_cast<uint64_t>(pfn()) : 0;
}

// The number starts again at 0 about every 49.7 days.
void CL_TimeMs::GetString(char* pcBuffer, int lSize) const {
  if (pcBuffer == nullptr || lSize <= 0) return;
  snprintf(pcBuffer, static_cast<size_t>(lSize), "%u", static_cast<unsigned>(m_udlTimeMs));
}
