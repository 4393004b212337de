#pragma once
// Interrupts: the lock that keeps interrupt routines out, vectors and the
// board's interrupt controller. Interrupt routines run on the clock
// thread, beside the running task, excluded from it only by intLock.

#include "vxWorks.h"
#include "spinLockLib.h"

// Vector numbers and the vector table addresses intConnect takes.
#define INUM_TO_IVEC(intNum) ((VOIDFUNCPTR*)(((uintptr_t)(intNum)) << 3))
#define IVEC_TO_INUM(intVec) ((int)(((uintptr_t)(intVec)) >> 3))
#define INT_NUM_IRQ0 0x20
#define NUM_VECTORS 256

// Controller lines start at this vector.
extern int sysVectorIRQ0;

// Stands in for intLock: keeps interrupt routines, the tick included, and
// every other task out until the matching intUnlock (unless the caller
// blocks); nests. Returns the key for intUnlock.
int intLock();
// Stands in for intUnlock.
void intUnlock(int lockKey);
// Stands in for intCpuLock / intCpuUnlock and the micro variants.
int intCpuLock();
void intCpuUnlock(int lockKey);
int intCpuMicroLock();
void intCpuMicroUnlock(int lockKey);
// Stands in for intContext: true inside an interrupt routine.
BOOL intContext();
// Stands in for intCount: interrupt nesting depth.
int intCount();
// Stands in for intConnect: routine(parameter) runs when the vector's
// interrupt occurs; several routines may share a vector.
STATUS intConnect(VOIDFUNCPTR* vector, VOIDFUNCPTR routine, _Vx_usr_arg_t parameter);
// Stands in for intDisconnect: removes that routine with that parameter.
STATUS intDisconnect(VOIDFUNCPTR* vector, VOIDFUNCPTR routine, _Vx_usr_arg_t parameter);
// Stands in for intVecGet: the first routine connected, or null.
VOIDFUNCPTR intVecGet(VOIDFUNCPTR* vector);
// Stands in for sysIntEnablePIC / sysIntDisablePIC: switch a controller
// line (vector sysVectorIRQ0 + irq) on or off. Lines start off; an
// interrupt raised on a line that is off waits until it is switched on.
STATUS sysIntEnablePIC(int irqNo);
STATUS sysIntDisablePIC(int irqNo);
// Stands in for vxCpuConfigured: one processor.
unsigned int vxCpuConfigured();
// Stands in for vxCpuIndexGet.
unsigned int vxCpuIndexGet();
