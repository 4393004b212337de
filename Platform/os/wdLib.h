#pragma once
// Watchdog timers: a routine called in interrupt context after a number
// of ticks.

#include "vxWorks.h"

// Stands in for wdCreate.
WDOG_ID wdCreate();
// Stands in for wdStart: routine(parameter) runs once, delay ticks from
// now (at least one), in interrupt context; restarting replaces the
// pending start.
STATUS wdStart(WDOG_ID wdId, int delay, FUNCPTR pRoutine, _Vx_usr_arg_t parameter);
// Stands in for wdCancel.
STATUS wdCancel(WDOG_ID wdId);
// Stands in for wdDelete.
STATUS wdDelete(WDOG_ID wdId);
