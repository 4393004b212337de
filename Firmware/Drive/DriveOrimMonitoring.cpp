// The drive's monitoring values, read as parameters of its axis.
#include "DriveOrim.h"

int32_t CL_DriveOrim::GetRefAccelerationInUnitsPerS2(void*) { return 0; }
