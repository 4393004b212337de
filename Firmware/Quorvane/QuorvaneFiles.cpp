// The controller's part in the file service: it makes the system RAM
// disk "ram0:" with its first size when it registers the disk's size
// parameter at the runtime's start, and the end of an IEC program closes
// the program's files.
#include <new>

#include "FileSysRam.h"
#include "GlobalSeams.h"
#include "IECFile.h"
#include "Quorvane.h"

namespace {
constexpr unsigned int kRamDiskFirstSizeKiB = 128;

GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnRamDiskSizeRef, []() -> int32_t* {
  if (g_pFileSysRam == nullptr) new (std::nothrow) CL_FileSysRam("ram0:", kRamDiskFirstSizeKiB);
  return g_pFileSysRam != nullptr ? g_pFileSysRam->SizeRef() : nullptr;
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnIecCloseAllFiles, [] {
  if (g_pIECFile != nullptr) g_pIECFile->CloseIECFiles();
});
}  // namespace
