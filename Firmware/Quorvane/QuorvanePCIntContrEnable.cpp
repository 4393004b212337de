#include "QuorvanePCIntContrEnable.h"

#include "QuorvanePCFpga.h"
#include "intLib.h"
#include "regAccess.h"

int CL_QuorvanePCIntContrEnable::EnableInt(uint32_t ulMask, bool bEnable) {
  const RegWindow fpga(CL_QuorvanePCFpga::GetBaseAddr());
  if (!fpga) return 0;
  // The word is shared with the interrupt routine's sources.
  const int lKey = intLock();
  const uint32_t ulEnable = fpga.read32(CL_QuorvanePCFpga::kIntEnable);
  fpga.write32(CL_QuorvanePCFpga::kIntEnable, bEnable ? (ulEnable | ulMask) : (ulEnable & ~ulMask));
  intUnlock(lKey);
  return 0;
}
