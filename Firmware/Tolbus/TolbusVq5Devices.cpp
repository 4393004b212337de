// The digital terminal that the device components of both its module
// types (0x802B, 0x802C) make for a connector of the I/O configuration,
// and the encoder evaluations that follow the terminals' error analysis.
#include "CmpOrimTolbus.h"
#include "GlobalSeams.h"
#include "IncInContr.h"
#include "PhyGeb.h"
#include "TolbusVq5Dio.h"

namespace {

// A failed allocation throws; the component logs it and makes no object.
CL_Kel7ObjMitPar* NewTolbusVq5Dio(S_LogicalAddress stLogAdr) { return new CL_TolbusVq5Dio(stLogAdr); }

}  // namespace

GLOBAL_SEAM_LINK(CL_CmpOrimTolbusNeighbours, m_pfnNewTolbusVq5Dio, &NewTolbusVq5Dio);
GLOBAL_SEAM_LINK(CL_TolbusVQ5ContrStatic, m_pfnProcessTrackPowerStatusVq5, &CL_IncInContr::ProcessTrackPowerStatusVq5);
GLOBAL_SEAM_LINK(CL_TolbusVQ5ContrStatic, m_pfnProcessPowerStatusADConverterStatus,
                 &CL_PhyGebContr::ProcessPowerStatusADConverterStatus);
