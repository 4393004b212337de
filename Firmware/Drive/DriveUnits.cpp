// The drive's unit conversions by the Sercos cycle time, apart from the
// drive object: the axes' controller logic, on which the drive builds,
// converts its stop values with them without linking the drive.

#include "DriveOrim.h"
#include "ObjVerwObjektContr.h"

namespace {

// The cycle in ms; 1 before the object registry exists.
double CycleTimeMs() {
  return g_pObjVerwObjektContr != nullptr ? static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime) : 1.0;
}

}  // namespace

double CL_DriveOrim::Vel_UpS2UpT(double dUnitsPerS) { return dUnitsPerS * CycleTimeMs() / 1000.0; }

double CL_DriveOrim::Acc_UpSS2UpTT(double dUnitsPerS2) {
  const double dT = CycleTimeMs();
  return dUnitsPerS2 * dT * dT / 1000000.0;
}
