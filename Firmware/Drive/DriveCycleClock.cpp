// The drive's position record takes its stamp from the real-time cycle.
#include "DriveOrim.h"
#include "Rtp.h"

namespace {

uint32_t RtpClockBegin() { return g_pRtp != nullptr ? g_pRtp->m_ulClockBegin : 0; }

}  // namespace

GLOBAL_SEAM_LINK(CL_DriveOrim, m_pfnCycleClockBegin, RtpClockBegin);
