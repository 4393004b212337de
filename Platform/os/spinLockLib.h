#pragma once
// Interrupt-safe spin locks: on the one processor, taking one locks
// interrupts (intLock) until it is given back.

#include "vxWorks.h"

typedef struct spinlockIsr {
  volatile int owner;  // host thread holding it, 0 when free
  int key;
  int flags;
  int pad;
} spinlockIsr_t;

// Stands in for spinLockIsrInit.
void spinLockIsrInit(spinlockIsr_t* pLock, int flags);
// Stands in for spinLockIsrTake / spinLockIsrGive.
void spinLockIsrTake(spinlockIsr_t* pLock);
void spinLockIsrGive(spinlockIsr_t* pLock);
