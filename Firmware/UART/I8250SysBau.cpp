// The priority of the serial server tasks by kind, from the system
// functions: they do not take the UART driver's module.
#include "GlobalSeams.h"
#include "I8250.h"
#include "SysBauFastTask.h"

GLOBAL_SEAM_LINK(CL_SysBauFastTaskNeighbours, m_pfnI8250SetComServerPrio, &I8250SetComServerPrio);
