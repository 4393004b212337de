// The table of host functions the toolkit calls through.
#include "cifXToolkit.h"

namespace {
const CIFX_OS_TABLE* s_ptOsTable = nullptr;
}  // namespace

uint32_t g_ulTraceLevel = 0;

void cifXTKitSetOsTable(const CIFX_OS_TABLE* ptTable) { s_ptOsTable = ptTable; }

const CIFX_OS_TABLE* cifXTKitGetOsTable(void) { return s_ptOsTable; }

// Until the toolkit handles a device's dual-port memory, its interrupt
// entry claims no interrupt: nothing on the card raises one yet. The
// toolkit's own definitions take their place.
__attribute__((weak)) int cifXTKitISRHandler(PDEVICEINSTANCE, int) { return CIFX_TKIT_IRQ_OTHERDEVICE; }
__attribute__((weak)) void cifXTKitDSRHandler(PDEVICEINSTANCE) {}
