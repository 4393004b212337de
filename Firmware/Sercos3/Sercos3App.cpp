// The application object's pointer: the object registry polls it before
// it starts the applications, without the master's module.
#include "Sercos3App.h"

#include "GlobalSeams.h"
#include "ObjVerwObjektContr.h"

CL_Sercos3App* g_pSercos3App = nullptr;

namespace {

// Only the flag is read: programs without the application task's module
// (the fuzz targets) must not need its type information.
__attribute__((no_sanitize("vptr"))) bool RunUpInProgress() {
  return g_pSercos3App != nullptr && g_pSercos3App->m_bFirstStartupInProgress;
}

}  // namespace

GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnSercosRunUpInProgress, &RunUpInProgress);
