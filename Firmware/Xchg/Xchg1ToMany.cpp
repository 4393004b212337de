/*
 * Changes mask and flag under one taskLock, so two tasks cannot lose each other's bits.
 */
#include "Xchg1ToMany.h"

#include "taskLib.h"

bool XchgSetEnable(uint32_t& ulMask, bool& bEnabled, bool bOn, int iBits) {
  taskLock();
  const bool bWas = bEnabled;
  if (bOn)
    ulMask |= static_cast<uint32_t>(iBits);
  else
    ulMask &= ~static_cast<uint32_t>(iBits);
  bEnabled = ulMask != 0;
  taskUnlock();
  return bWas;
}
