// The IEC file object joins the objects the registry makes: a link from
// a module of its own, as the registry reads the file service's files.
#include <new>

#include "GlobalSeams.h"
#include "IECFile.h"
#include "ObjVerwObjektContr.h"

namespace {
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnErzeugeIECFile, [] {
  if (g_pIECFile == nullptr) new CL_IECFile();
});
}  // namespace
