#include "jobQueueLib.h"

#include <atomic>

#include "msgQLib.h"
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

int Serve(_Vx_usr_arg_t arg) {
  JOB_QUEUE* q = reinterpret_cast<JOB_QUEUE*>(arg);
  for (;;) {
    QJOB* pJob = nullptr;
    if (msgQReceive(q->msgQ, reinterpret_cast<char*>(&pJob), sizeof pJob, WAIT_FOREVER) != sizeof pJob) continue;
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
  if (msgQSend(queue->msgQ, reinterpret_cast<const char*>(&pJob), sizeof pJob, NO_WAIT, 0) != OK) {
    queue->busy.fetch_sub(1);
    return ERROR;
  }
  return OK;
}

}  // extern "C"

namespace host {

bool netJobQueueDrain(int maxTicks) {
  if (netJobQueueId == nullptr) return true;
  for (int i = 0; i <= maxTicks; ++i) {
    if (netJobQueueId->busy.load() == 0) return true;
    taskDelay(1);
  }
  return false;
}

}  // namespace host
