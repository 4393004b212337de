#include "QuorvanePCIntContrEnable.h"

#include "QuorvanePCFpga.h"
#include "intLib.h"
#include "regAccess.h"

int CL_QuorvanePCIntContrEnable::EnableInt(uint32_t ulMask, bool bEnable) {
  const RegWindow block(CL_QuorvanePCFpga::GetInterruptReg());
  if (!block) return 0;
  // The word is shared with the interrupt routine's sources.
  const int lKey = intLock();
  const uint32_t ulEnable = block.read32(CL_QuorvanePCFpga::kInterruptEnable);
  block.write32(CL_QuorvanePCFpga::kInterruptEnable, bEnable ? (ulEnable | ulMask) : (ulEnable & ~ulMask));
  intUnlock(lKey);
  return 0;
}
