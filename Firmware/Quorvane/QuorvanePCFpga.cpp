#include "QuorvanePCFpga.h"

#include "sysOrim.h"

uintptr_t CL_QuorvanePCFpga::GetBaseAddr() {
  if (g_iOrimPciFindDeviceMx03 != 0) return 0;
  return static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr1));
}
