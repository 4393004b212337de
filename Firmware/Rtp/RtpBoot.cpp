// The boot's real-time cycle step creates the object through its seam: the
// controller's module, which runs the boot, cannot name this one.
#include "QuorvaneStart.h"
#include "Rtp.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnRtpCreate, [] { RtpBootCreate(); });
}  // namespace
