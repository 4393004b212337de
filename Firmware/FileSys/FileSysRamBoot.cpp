// The system RAM disk "ram0:": the controller makes it with its first
// size when it registers the size parameter at the runtime's start, and
// the registry sets it up once the stored parameters gave the size.
#include "FileSysRam.h"
#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"

namespace {
constexpr unsigned int kFirstSizeKiB = 128;

GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRamDiskSizeRef, []() -> int32_t* {
  if (g_pFileSysRam == nullptr) new CL_FileSysRam("ram0:", kFirstSizeKiB);
  return g_pFileSysRam->SizeRef();
});
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnRamDiskInit, [] {
  if (g_pFileSysRam != nullptr && !g_pFileSysRam->IsInitialised()) g_pFileSysRam->Init();
});
}  // namespace
