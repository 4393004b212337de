#pragma once
// Binary, counting and mutual-exclusion semaphores.

#include "vxWorks.h"

// Options.
#define SEM_Q_MASK 0x03
#define SEM_Q_FIFO 0x00
#define SEM_Q_PRIORITY 0x01
#define SEM_DELETE_SAFE 0x04
#define SEM_INVERSION_SAFE 0x08
#define SEM_EVENTSEND_ERR_NOTIFY 0x10
#define SEM_INTERRUPTIBLE 0x20

typedef enum { SEM_EMPTY = 0, SEM_FULL = 1 } SEM_B_STATE;

// Stands in for semBCreate.
SEM_ID semBCreate(int options, SEM_B_STATE initialState);
// Stands in for semCCreate.
SEM_ID semCCreate(int options, int initialCount);
// Stands in for semMCreate: recursive, owned; SEM_INVERSION_SAFE (needs
// SEM_Q_PRIORITY) raises the owner to its highest waiter, transitively;
// SEM_DELETE_SAFE keeps the owner from being deleted.
SEM_ID semMCreate(int options);
// Stands in for semTake: NO_WAIT, WAIT_FOREVER or a time-out in ticks;
// ERROR with S_objLib_OBJ_TIMEOUT / _UNAVAILABLE / _DELETED / _ID_ERROR.
STATUS semTake(SEM_ID semId, _Vx_ticks_t timeout);
// Stands in for semGive.
STATUS semGive(SEM_ID semId);
// Stands in for semFlush: readies every waiter (not for mutexes).
STATUS semFlush(SEM_ID semId);
// Stands in for semDelete: waiters return ERROR with S_objLib_OBJ_DELETED.
STATUS semDelete(SEM_ID semId);
// Stands in for semShow: kind, queueing, count or owner; at level 1 also
// the pended tasks. ERROR for an id that names no semaphore.
STATUS semShow(SEM_ID semId, int level);
