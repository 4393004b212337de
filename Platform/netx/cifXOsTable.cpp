// The table of host functions the toolkit calls through.
#include "cifXToolkit.h"

namespace {
const CIFX_OS_TABLE* s_ptOsTable = nullptr;
}  // namespace

uint32_t g_ulTraceLevel = 0;

void cifXTKitSetOsTable(const CIFX_OS_TABLE* ptTable) { s_ptOsTable = ptTable; }

const CIFX_OS_TABLE* cifXTKitGetOsTable(void) { return s_ptOsTable; }
