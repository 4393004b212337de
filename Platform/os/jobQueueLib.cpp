#include "jobQueueLib.h"

#include <atomic>

#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

constexpr int kJobs = 1024;
constexpr int kNetTaskPriority = 50;
constexpr size_t kNetTaskStack = 64 * 1024;

}  // namespace

struct JOB_QUEUE {
  MSG_Q_ID msgQ;
  std::atomic<int> busy{0};  // posted and not yet finished
};

namespace {

JOB_QUEUE s_netQueue;
std::atomic<unsigned> s_posted{0};

// Jobs of jobQueueStdPost.
struct StdJob {
  QJOB job;
  void (*func)(void*);
  void* arg;
  std::atomic<int> used;
};
constexpr int kStdJobs = 64;
StdJob s_stdJobs[kStdJobs];

void RunStd(void* p) {
  StdJob* j = static_cast<StdJob*>(p);
  void (*func)(void*) = j->func;
  void* arg = j->arg;
  j->used.store(0);
  func(arg);
}

// How long the net task waits for a job before it looks again.
constexpr int kServeWaitSeconds = 10;

int Serve(_Vx_usr_arg_t arg) {
  JOB_QUEUE* q = reinterpret_cast<JOB_QUEUE*>(arg);
  for (;;) {
    QJOB* pJob = nullptr;
    // Jobs come from interrupts, a bus cycle or more apart: a wait with a
    // time-out sleeps until one comes, where an endless one would first
    // spin a while for a hand-over that does not happen here.
    if (msgQReceive(q->msgQ, reinterpret_cast<char*>(&pJob), sizeof pJob, kServeWaitSeconds * sysClkRateGet()) !=
        sizeof pJob)
      continue;
    if (pJob != nullptr && pJob->func != nullptr) pJob->func(pJob);
    q->busy.fetch_sub(1);
  }
  return 0;
}

}  // namespace

extern "C" {

JOB_QUEUE_ID netJobQueueId = nullptr;

STATUS netJobQueueInit(void) {
  static int s_lDone = 0;
  if (netJobQueueId != nullptr) return OK;
  if (s_lDone) return ERROR;
  s_lDone = 1;
  s_netQueue.msgQ = msgQCreate(kJobs, sizeof(QJOB*), MSG_Q_FIFO);
  if (s_netQueue.msgQ == nullptr) return ERROR;
  if (taskSpawn("tNet0", kNetTaskPriority, 0, kNetTaskStack, reinterpret_cast<FUNCPTR>(Serve),
                reinterpret_cast<_Vx_usr_arg_t>(&s_netQueue), 0, 0, 0, 0, 0, 0, 0, 0, 0) == TASK_ID_ERROR)
    return ERROR;
  netJobQueueId = &s_netQueue;
  return OK;
}

STATUS jobQueuePost(JOB_QUEUE_ID queue, QJOB* pJob) {
  if (queue == nullptr || pJob == nullptr) return ERROR;
  queue->busy.fetch_add(1);
  if (queue == &s_netQueue) s_posted.fetch_add(1);
  if (msgQSend(queue->msgQ, reinterpret_cast<const char*>(&pJob), sizeof pJob, NO_WAIT, 0) != OK) {
    queue->busy.fetch_sub(1);
    return ERROR;
  }
  return OK;
}

STATUS jobQueueStdPost(JOB_QUEUE_ID queue, unsigned priority, void (*func)(void*), void* arg1) {
  if (queue == nullptr || func == nullptr) return ERROR;
  for (StdJob& j : s_stdJobs) {
    int expected = 0;
    if (!j.used.compare_exchange_strong(expected, 1)) continue;
    j.job = QJOB{nullptr, &RunStd, priority};
    j.func = func;
    j.arg = arg1;
    if (jobQueuePost(queue, &j.job) == OK) return OK;
    j.used.store(0);
    return ERROR;
  }
  return ERROR;
}

}  // extern "C"

namespace host {

unsigned netJobQueuePosted() { return s_posted.load(); }


bool netJobQueueDrain(int maxTicks) {
  if (netJobQueueId == nullptr) return true;
  for (int i = 0; i <= maxTicks; ++i) {
    if (netJobQueueId->busy.load() == 0) return true;
    taskDelay(1);
  }
  return false;
}

}  // namespace host
