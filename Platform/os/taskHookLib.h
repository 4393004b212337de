#pragma once
// Task create, delete and switch hooks.

#include "taskLib.h"
#include "vxWorks.h"

// Entries per hook table.
#define VX_MAX_TASK_CREATE_RTNS 16
#define VX_MAX_TASK_DELETE_RTNS 16
#define VX_MAX_TASK_SWITCH_RTNS 16

#define S_taskLib_TASK_HOOK_TABLE_FULL (M_taskLib | 102)
#define S_taskLib_TASK_HOOK_NOT_FOUND (M_taskLib | 103)

// Stands in for taskCreateHookAdd / taskCreateHookDelete: hook(WIND_TCB*
// pNewTcb) runs in the creator's context once the task exists, before it
// first runs. ERROR when the table is full or the hook is not in it.
STATUS taskCreateHookAdd(FUNCPTR createHook);
STATUS taskCreateHookDelete(FUNCPTR createHook);
// Stands in for taskDeleteHookAdd / taskDeleteHookDelete: hook(WIND_TCB*
// pTcb) runs once for each task that ends, before it is gone: in the
// deleter's context, or in the task's own when it ends itself.
STATUS taskDeleteHookAdd(FUNCPTR deleteHook);
STATUS taskDeleteHookDelete(FUNCPTR deleteHook);
// Stands in for taskSwitchHookAdd / taskSwitchHookDelete: hook(WIND_TCB*
// pOldTcb, WIND_TCB* pNewTcb) runs inside the scheduler at every change of
// the task holding the processor. While no task is ready the last one
// stays current and leaves at the next switch; pOldTcb is null when that
// task has ended meanwhile. A hook may read the time-stamp counter and
// give a binary or counting semaphore, and make no other layer call. Once
// taskSwitchHookDelete returned, the hook runs no more.
STATUS taskSwitchHookAdd(FUNCPTR switchHook);
STATUS taskSwitchHookDelete(FUNCPTR switchHook);
