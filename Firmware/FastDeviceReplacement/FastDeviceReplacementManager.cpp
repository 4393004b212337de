#include "FastDeviceReplacementManager.h"

// Filled once device replacement is built into the controller.
CL_FastDeviceReplacementManager* g_pFastDeviceReplacementManager = nullptr;
