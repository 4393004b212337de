// The Sercos III master's cycle operations while its core is not
// initialised: talo4 has no master yet, so g_pSercos3 stays null and these
// only pace a caller by a millisecond.
#include "Sercos3.h"

#include "Sercos3Interrupt.h"
#include "taskLib.h"

void CL_Sercos3::CycleSync(bool, uint32_t* pulWaitForEndOfMST, uint32_t* pulWaitForAT) {
  m_ulActiveCycleTimeNs = 1000000;
  const int lRate = Sercos3ClockRate();
  taskDelay(lRate / 1000 > 0 ? lRate / 1000 : 1);
  if (pulWaitForEndOfMST != nullptr) *pulWaitForEndOfMST = 0;
  if (pulWaitForAT != nullptr) *pulWaitForAT = 0;
}

uint32_t CL_Sercos3::CycleEnd(bool) { return 0; }

int32_t CL_Sercos3::CycleWriteCheck(uint32_t) { return 0; }
