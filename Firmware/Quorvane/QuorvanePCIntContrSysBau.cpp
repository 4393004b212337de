// The fast inputs' semaphores for the IEC tasks bound to "INIRQ1" ..
// "INIRQ4" and "INIRQ1_4": the interrupt controller flushes them.
#include "GlobalSeams.h"
#include "QuorvanePCIntContr.h"
#include "SysBauFastTask.h"

GLOBAL_SEAM_LINK(CL_SysBauFastTaskNeighbours, m_pfnFastInputSem, &QuorvanePCIntContrFastInputSem);
