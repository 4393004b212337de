// The registry sets the system RAM disk up once the stored parameters
// have given its size: a link from a module of its own, as the registry
// reads the file service's files.
#include "FileSysRam.h"
#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"

namespace {
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnRamDiskInit, [] {
  if (g_pFileSysRam != nullptr && !g_pFileSysRam->IsInitialised()) g_pFileSysRam->Init();
});
}  // namespace
