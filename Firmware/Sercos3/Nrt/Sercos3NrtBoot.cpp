// The boot's hardware-bus step registers the driver through its seam.
#include "QuorvaneStart.h"
#include "Sercos3Nrt.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnHardwareBusInit, &Sercos3NrtRegister);
}  // namespace
