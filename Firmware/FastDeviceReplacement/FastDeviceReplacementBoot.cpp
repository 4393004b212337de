// The boot makes the replacement manager right after the real-time cycle
// object, through the controller start's seam; the display made later
// links itself to it.
#include <new>

#include "FastDeviceReplacementManager.h"
#include "QuorvaneStart.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFdrManagerCreate, []() -> CL_FastDeviceReplacementManager* {
  if (g_pFastDeviceReplacementManager != nullptr) return g_pFastDeviceReplacementManager;
  return new (std::nothrow) CL_FastDeviceReplacementManager();
});
}  // namespace
