#pragma once
// The PCI configuration routines the PCI and SMBus classes call: the
// platform's, unless a test has put a double of the configuration space
// in their place (a function the board cannot build, or a count of the
// configuration cycles).

#include <cstdint>

#include "pciConfigLib.h"

struct S_PciConfigRoutines {
  int (*pfnFindDevice)(int lVendorId, int lDeviceId, int lIndex, int* plBus, int* plDevice, int* plFunction);
  int (*pfnInByte)(int lBus, int lDevice, int lFunction, int lOffset, uint8_t* pucData);
  int (*pfnInWord)(int lBus, int lDevice, int lFunction, int lOffset, uint16_t* puwData);
  int (*pfnInLong)(int lBus, int lDevice, int lFunction, int lOffset, uint32_t* pulData);
  int (*pfnOutByte)(int lBus, int lDevice, int lFunction, int lOffset, uint8_t ucData);
  int (*pfnOutLong)(int lBus, int lDevice, int lFunction, int lOffset, uint32_t ulData);
  int (*pfnForeachFunc)(uint8_t ucBus, bool bRecurse, PCI_FOREACH_FUNC pfnRoutine, void* pArg);
};

// The routines in force.
const S_PciConfigRoutines& PciConfig();
// Tests: the double's routines, or null for the platform's again.
void PciConfigSetDouble(const S_PciConfigRoutines* pRoutines);
