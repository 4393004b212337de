// The one replacement manager; the master, the devices and the display
// reach it through this pointer, null until the boot has made it.
#include "FastDeviceReplacementManager.h"

CL_FastDeviceReplacementManager* g_pFastDeviceReplacementManager = nullptr;
