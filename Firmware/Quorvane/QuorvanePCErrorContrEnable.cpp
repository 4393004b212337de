#include "QuorvanePCErrorContrEnable.h"

#include "QuorvanePCFpga.h"
#include "intLib.h"
#include "regAccess.h"

uintptr_t CL_QuorvanePCErrorContrEnable::ErrorBlock() {
  const CL_QuorvanePCFpga* pFpga = g_pQuorvanePCFpga;
  return pFpga != nullptr ? reinterpret_cast<uintptr_t>(pFpga->m_pErrorReg) : 0;
}

void CL_QuorvanePCErrorContrEnable::SetEnable(bool bEnable, uint32_t ulMask) {
  const RegWindow block(ErrorBlock());
  if (!block) return;
  const int lKey = intLock();
  const uint32_t ulEnable = block.read32(CL_QuorvanePCFpga::kErrorEnable);
  block.write32(CL_QuorvanePCFpga::kErrorEnable, bEnable ? (ulEnable | ulMask) : (ulEnable & ~ulMask));
  intUnlock(lKey);
}

bool CL_QuorvanePCErrorContrEnable::GetEnable(uint32_t ulMask) {
  const RegWindow block(ErrorBlock());
  if (!block) return false;
  return (block.read32(CL_QuorvanePCFpga::kErrorEnable) & ulMask) == ulMask;
}
