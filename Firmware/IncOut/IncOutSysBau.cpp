// The system functions' master-encoder call for an incremental output, in
// the image: the system functions do not take the outputs' module.
#include "GlobalSeams.h"
#include "IncOutContr.h"
#include "SysBauObj.h"

GLOBAL_SEAM_LINK(CL_SysBauObjNeighbours, m_pfnIncOutSetMasterEncoder, &CL_IncOutContr::SetMasterEncoder);
