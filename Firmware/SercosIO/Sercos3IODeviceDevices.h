#pragma once
// What the station and the safety controller share in joining their
// device components.

#include <cstdint>

// The diagnosis state of the component instance of that class and
// instance number; its hook's result, 0 without one.
int32_t Sercos3SetResetDeviceDiagState(uint32_t ulClassId, uint32_t ulInstance, uint32_t ulState, bool bSet);
