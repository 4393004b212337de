#pragma once
// Processor exceptions of tasks: a fault (bad address, division by zero,
// invalid instruction) in a task calls the exception hook and suspends
// that task; the others go on.

#include "vxWorks.h"

// Stands in for excHookAdd: hook(TASK_ID tid, int vector, ESF* pEsf) is
// called in the faulting task with the exception registers stored in its
// control block (taskTcb); one hook, a later call replaces it.
void excHookAdd(FUNCPTR excepHook);
