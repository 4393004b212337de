#pragma once
// The floating-point context of tasks. Each task keeps its own x87
// control word (0x037F, every exception masked, when it is created). The
// exception masks of invalid operation, division by zero and overflow
// (bits 0, 2 and 3) go to the SSE control register as well whenever a
// context is applied: double arithmetic runs in the SSE unit here, so a
// task whose masks are cleared faults on 1.0 / 0.0 in either unit, and the
// fault takes the road of every task fault (excLib.h).

#include "vxWorks.h"

// The part of a task's floating-point context the layer keeps.
typedef struct fpregSet {
  UINT32 fpcr;  // x87 control word (low 16 bits)
} FPREG_SET;

// Stands in for fppTaskRegsGet: the task's control word; 0 is the
// caller. ERROR (errno S_objLib_OBJ_ID_ERROR) for an id of no task or a
// null record.
STATUS fppTaskRegsGet(TASK_ID tid, FPREG_SET* pFpRegSet);
// Stands in for fppTaskRegsSet: the caller's own context is applied at
// once; another task's when it next takes the processor (its start, or
// its return from a suspension or a wait), so call it before the task
// first runs or while it stands still. ERROR as fppTaskRegsGet, nothing
// written.
STATUS fppTaskRegsSet(TASK_ID tid, FPREG_SET* pFpRegSet);
