// The boot creates the file service at its managers' step through its
// seam: the controller's module, which runs the boot, cannot name this one.
#include "FileSys.h"
#include "GlobalSeams.h"
#include "QuorvaneStart.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFileSysCreate, [] {
  if (g_pFileSys == nullptr) new CL_FileSys();
});
}  // namespace
