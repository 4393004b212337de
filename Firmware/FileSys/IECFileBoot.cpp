// The IEC file object joins the objects the registry makes: a link from
// a module of its own, as the registry reads the file service's files.
#include <new>

#include "GlobalDebug.h"
#include "GlobalException.h"
#include "GlobalSeams.h"
#include "IECFile.h"
#include "ObjVerwObjektContr.h"

namespace {
GLOBAL_SEAM_LINK(CL_ObjVerwObjektContr, m_pfnErzeugeIECFile, [] {
  if (g_pIECFile != nullptr) return;
  // Without its lock there is no object: the IEC rows then answer -1,
  // and the registry's start goes on.
  try {
    new (std::nothrow) CL_IECFile();
  } catch (const CL_GlobalException&) {
    CL_GlobalDebug::InsertMsgInternalSoftwareError(__PRETTY_FUNCTION__, __LINE__);
  }
});
}  // namespace
