#include "QuorvanePCFpga.h"

#include "QuorvaneHwType.h"
#include "sysOrim.h"

uintptr_t CL_QuorvanePCFpga::GetBaseAddr() {
  if (g_iOrimPciFindDeviceMx03 != 0) return 0;
  return static_cast<uintptr_t>(static_cast<uint32_t>(g_iOrimDevBaseAddr1));
}

namespace {
uintptr_t Block(uint32_t ulOffset, bool bType0Only) {
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  if (ulBase == 0 || (bType0Only && GetHwType() != GLOBAL_HW_TYPE_0)) return 0;
  return ulBase + ulOffset;
}
}  // namespace

uintptr_t CL_QuorvanePCFpga::GetMasterEncReg() { return Block(kMasterEncBlock, true); }
uintptr_t CL_QuorvanePCFpga::GetErrorReg() { return Block(kErrorBlock, false); }
uintptr_t CL_QuorvanePCFpga::GetEventReg() { return Block(kEventBlock, false); }
uintptr_t CL_QuorvanePCFpga::GetAnalogReg() { return Block(kAnalogBlock, true); }
