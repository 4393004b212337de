#include "SercosDeviceControllerMacros.h"

CL_SercosDeviceControllerMacros::CL_SercosDeviceControllerMacros() = default;
