#include "IOGrpBase.h"

#include "regAccess.h"
#include "taskLib.h"

void CL_IOGrpBase::Set16Bits(uint16_t uwMask, int32_t lOffset) {
  if (!Usable(lOffset)) return;
  taskLock();
  regWrite16(m_puwGroupData, static_cast<uint16_t>(regRead16(m_puwGroupData) | uwMask));
  taskUnlock();
}

void CL_IOGrpBase::Reset16Bits(uint16_t uwMask, int32_t lOffset) {
  if (!Usable(lOffset)) return;
  taskLock();
  regWrite16(m_puwGroupData, static_cast<uint16_t>(regRead16(m_puwGroupData) & ~uwMask));
  taskUnlock();
}
