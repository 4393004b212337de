#pragma once
// PCI configuration access of the board support package, over the
// simulated board's configuration space. Results: 0 (OK) or -1 (ERROR).
//
// A function that is not present reads all ones with result 0, as a
// configuration cycle that nobody claims; a bus above 255, a device above
// 31, a function above 7, an offset outside 0..255 or not aligned to the
// access width, or a null result pointer give -1 (reads then hold all
// ones).

#include <cstdint>

extern "C" {

// Stands in for pciFindDevice: the index-th function (from 0, in bus,
// device, function order) with these ids.
int pciFindDevice(int vendorId, int deviceId, int index, int* pBusNo, int* pDeviceNo,
                  int* pFuncNo);
// Stands in for pciFindClass: the same by the 24-bit class code (class,
// sub-class, programming interface).
int pciFindClass(int classCode, int index, int* pBusNo, int* pDeviceNo, int* pFuncNo);

// Stand in for pciConfigInByte/Word/Long.
int pciConfigInByte(int busNo, int deviceNo, int funcNo, int offset, uint8_t* pData);
int pciConfigInWord(int busNo, int deviceNo, int funcNo, int offset, uint16_t* pData);
int pciConfigInLong(int busNo, int deviceNo, int funcNo, int offset, uint32_t* pData);

// Stand in for pciConfigOutByte/Word/Long. Read-only registers keep
// their value, as on a real function; writing all ones to a BAR sizes it.
int pciConfigOutByte(int busNo, int deviceNo, int funcNo, int offset, uint8_t data);
int pciConfigOutWord(int busNo, int deviceNo, int funcNo, int offset, uint16_t data);
int pciConfigOutLong(int busNo, int deviceNo, int funcNo, int offset, uint32_t data);

// A routine called for each function a walk visits; ERROR (-1) ends the
// walk.
typedef int (*PCI_FOREACH_FUNC)(int busNo, int deviceNo, int funcNo, void* pArg);

// Stands in for pciConfigForeachFunc: calls the routine for every function
// present on the bus in device and function order and, with recurse, for
// the functions on the buses behind that bus's PCI-to-PCI bridges, each
// right after its bridge. 0 once all were visited; -1 when a routine gave
// -1 (the walk stops there) or the routine is null.
int pciConfigForeachFunc(uint8_t bus, bool recurse, PCI_FOREACH_FUNC routine, void* pArg);

}  // extern "C"
