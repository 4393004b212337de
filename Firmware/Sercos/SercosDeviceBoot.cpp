// The boot's step for the Sercos devices makes the registry through its
// seam: the controller's module, which runs the boot, cannot name it.
#include "QuorvaneStart.h"
#include "SercosDeviceStaticContr.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnSercosDeviceStaticContrCreate, CL_SercosDeviceStaticContr::Create);
}  // namespace
