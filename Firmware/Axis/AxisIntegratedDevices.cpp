// The integrated drives' axes that their device components make, one per
// drive connector of the I/O configuration, without type controller: the
// containers adopt them later through the component manager.
#include "AxisDx9.h"
#include "AxisKMR48.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosDevices.h"
#include "GlobalSeams.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
template <class Axis>
CL_Kel7ObjMitPar* NewAxis(S_LogicalAddress stLogAdr) {
  return new Axis(stLogAdr, nullptr);
}

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewAxisKMR48, &NewAxis<CL_AxisKMR48>);
GLOBAL_SEAM_LINK(CL_CmpOrimSercosDeviceNeighbours, m_pfnNewAxisDx9, &NewAxis<CL_AxisDx9>);
