#include "QuorvanePCOrfbusQk1Serc.h"

#include "QuorvanePCFpga.h"

uintptr_t CL_QuorvanePCOrfbusQk1Serc::GetBaseAddrSerc3() {
  const uintptr_t ulBase = CL_QuorvanePCFpga::GetBaseAddr();
  return ulBase != 0 ? ulBase + kSerc3Offset : 0;
}
