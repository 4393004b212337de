/*
 * Hands out one table of PCI configuration routines through a pointer that PciConfigSetDouble can
 * swap at run time.
 */
#include "PciConfigAccess.h"

namespace {

constexpr S_PciConfigRoutines s_stPlatform = {&pciFindDevice,    &pciConfigInByte,  &pciConfigInWord,
                                              &pciConfigInLong,  &pciConfigOutByte, &pciConfigOutLong,
                                              &pciConfigForeachFunc};
// Never null. A double is held by address, so it must outlive its use.
const S_PciConfigRoutines* s_pRoutines = &s_stPlatform;

}  // namespace

const S_PciConfigRoutines& PciConfig() { return *s_pRoutines; }

void PciConfigSetDouble(const S_PciConfigRoutines* pRoutines) {
  s_pRoutines = pRoutines != nullptr ? pRoutines : &s_stPlatform;
}
