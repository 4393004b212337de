#pragma once
// The IEC function library of the Sercos III devices. Each function takes
// its parameter record, finds the devices the record's logical address
// names by walking the I/O configuration's connectors of the Sercos
// device types, and calls the handler of its name on each device found.
// Without a device the record keeps the failure value.
//
// Addresses: {type, instance} one device; {type, -1} every device of the
// type; {0, -1} every device the function's selection serves. Each
// function admits some of these kinds (admission bits 1, 2, 4) and serves
// some device types (selection bits of the device-type table).
//
// The walk is the device registry's, which serves its system-wide
// operations the same way.

#include <cstdint>

#include "Kel7LogicalAddress.h"
#include "Sercos3DeviceSystemInterfaceIecItf.h"
// The device-type table, the admission test, the device behind a
// connector and the walk itself.
#include "SercosDeviceStaticContr.h"

// The IEC functions; the outcome is in the record.
#define SERCOS3_DEVICE_IEC_DECLARE(Name, Access, Selection, Combine) void Name(Name##_struct* p);
SERCOS3_DEVICE_IEC_FUNCTIONS(SERCOS3_DEVICE_IEC_DECLARE)
#undef SERCOS3_DEVICE_IEC_DECLARE

// The diagnosis manager's per-object sub-class of a display number on the
// devices the address names: the record's result (-1 when no device took
// it, else 0 or the first error).
int Sercos3DeviceDiagConfigSubClassSet(S_LogicalAddress stLogAdr, int lDisplayNumber, int lSubClass);
int Sercos3DeviceDiagConfigSubClassRead(S_LogicalAddress stLogAdr, int lDisplayNumber, int* plSubClass);
