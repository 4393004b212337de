#include "QuorvanePCOrfbusQk1Serc.h"

#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"

// The Sercos III master core sits in the window of hardware type 0's FPGA
// only.
uintptr_t CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3() {
  if (!TestHwType(GLOBAL_HW_TYPE_0)) return 0;
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  return ulBase != 0 ? ulBase + kSerc3Offset : 0;
}
