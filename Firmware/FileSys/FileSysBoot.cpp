// The boot creates the file service at its managers' step through its
// seam: the controller's module, which runs the boot, cannot name this one.
#include "FileSys.h"
#include "FileSysDir.h"
#include "GlobalSeams.h"
#include "QuorvaneStart.h"

namespace {
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFileSysCreate, [] {
  if (g_pFileSys == nullptr) new CL_FileSys();
});
GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnFileSysDirInit, &CL_FileSysDir::Init);
// A restore's cold reset is the boot's own: the board devices link it there.
GLOBAL_SEAM_LINK(CL_FileSysNeighbours, m_pfnColdReset, [] {
  if (CL_QuorvaneStartNeighbours::m_pfnColdReset != nullptr) CL_QuorvaneStartNeighbours::m_pfnColdReset();
});
}  // namespace
