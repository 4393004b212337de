#pragma once
// Job queues of the network stack: jobs posted from tasks or interrupt
// routines run one at a time, in posting order, in the queue's task. The
// network stack's own queue (netJobQueueId) is served by tNet0 at
// priority 50; it exists once netJobQueueInit has run (in task context).
// A job must not be posted again before it has run.

#include "vxWorks.h"

struct JOB_QUEUE;
using JOB_QUEUE_ID = JOB_QUEUE*;

struct QJOB;
using QJOB_FUNC = void (*)(void* pJob);
struct QJOB {
  QJOB* pNext;
  QJOB_FUNC func;
  unsigned priInfo;  // priority (0..31); kept, the queue runs in order
};
enum : unsigned { NET_TASK_QJOB_PRI = 16 };

extern "C" {

extern JOB_QUEUE_ID netJobQueueId;

// Creates the network job queue and its task once; OK when it exists.
STATUS netJobQueueInit(void);
// Stands in for jobQueuePost: OK, or ERROR for a null queue or job or a
// full queue (1024 jobs waiting).
STATUS jobQueuePost(JOB_QUEUE_ID queue, QJOB* pJob);
// Stands in for jobQueueStdPost: func(arg1) as a job of the queue's own
// (64 of them); ERROR when none is free.
STATUS jobQueueStdPost(JOB_QUEUE_ID queue, unsigned priority, void (*func)(void*), void* arg1);

}  // extern "C"

namespace host {

// Test side: waits until the network job queue is empty and its task
// idle (the caller's task sleeps meanwhile); false after maxTicks.
bool netJobQueueDrain(int maxTicks);
// Test side: jobs posted to the network job queue so far.
unsigned netJobQueuePosted();

}  // namespace host
