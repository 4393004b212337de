// The file service's operations that the IEC library calls by name,
// linked from a module of their own: the library lies above the file
// service, which must not name it.
#include "CmpOrimIecNeighbours.h"
#include "FileSysDir.h"
#include "GlobalSeams.h"

GLOBAL_SEAM_LINK(CL_CmpOrimIecNeighbours, m_pfnExistIECDir, &CL_FileSysDir::ExistIECDir);
