// The IEC file object joins the objects the registry makes, and the end
// of an IEC program closes its files: links from the boot's side, as the
// registry and the controller lie above the file service.
#include <new>

#include "GlobalSeams.h"
#include "IECFile.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"

namespace {
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnErzeugeIECFile, [] {
  if (g_pIECFile == nullptr) new CL_IECFile();
});
GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnIecCloseAllFiles, [] {
  if (g_pIECFile != nullptr) g_pIECFile->CloseIECFiles();
});
}  // namespace
