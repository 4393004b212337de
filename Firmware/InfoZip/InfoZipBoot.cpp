// The boot unpacks the firmware archive at its archive step through its
// seam: the controller's module, which runs the boot, cannot name this one.
#include "GlobalSeams.h"
#include "InfoZip.h"
#include "QuorvaneStart.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnInfoZipCreate, [] { new CL_InfoZip(); });
}  // namespace
