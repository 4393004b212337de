// Costs of the kernel's hand-over: semaphore give/take between two tasks
// and a message-queue round trip, so changes to the scheduler can be
// compared. The loops run inside layer tasks; times are wall-clock.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

struct PingPong {
  SEM_ID ping;
  SEM_ID pong;
  volatile bool stop;
};

int ponger(_Vx_usr_arg_t a) {
  auto* p = reinterpret_cast<PingPong*>(a);
  for (;;) {
    semTake(p->ping, WAIT_FOREVER);
    if (p->stop) break;
    semGive(p->pong);
  }
  semGive(p->pong);
  return 0;
}

void BM_SemaphorePingPong(benchmark::State& state) {
  host::runInTaskFn([&] {
    PingPong p{semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), semBCreate(SEM_Q_PRIORITY, SEM_EMPTY), false};
    taskSpawn("tPong", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(ponger), reinterpret_cast<_Vx_usr_arg_t>(&p));
    for (auto _ : state) {
      semGive(p.ping);
      semTake(p.pong, WAIT_FOREVER);
    }
    p.stop = true;
    semGive(p.ping);
    semTake(p.pong, WAIT_FOREVER);
    semDelete(p.ping);
    semDelete(p.pong);
  });
}
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();

void BM_SemaphoreGiveTakeSameTask(benchmark::State& state) {
  host::runInTaskFn([&] {
    SEM_ID s = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    for (auto _ : state) {
      semGive(s);
      semTake(s, WAIT_FOREVER);
    }
    semDelete(s);
  });
}
BENCHMARK(BM_SemaphoreGiveTakeSameTask)->UseRealTime();

struct Echo {
  MSG_Q_ID request;
  MSG_Q_ID reply;
};

int echoer(_Vx_usr_arg_t a) {
  auto* e = reinterpret_cast<Echo*>(a);
  char buf[64];
  for (;;) {
    ssize_t n = msgQReceive(e->request, buf, sizeof buf, WAIT_FOREVER);
    if (n <= 0) break;
    msgQSend(e->reply, buf, static_cast<size_t>(n), WAIT_FOREVER, MSG_PRI_NORMAL);
  }
  return 0;
}

void BM_MsgQRoundTrip(benchmark::State& state) {
  host::runInTaskFn([&] {
    Echo e{msgQCreate(4, 64, MSG_Q_FIFO), msgQCreate(4, 64, MSG_Q_FIFO)};
    TASK_ID t = taskSpawn("tEcho", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(echoer),
                          reinterpret_cast<_Vx_usr_arg_t>(&e));
    char msg[32] = "round trip";
    char back[64];
    for (auto _ : state) {
      msgQSend(e.request, msg, sizeof msg, WAIT_FOREVER, MSG_PRI_NORMAL);
      benchmark::DoNotOptimize(msgQReceive(e.reply, back, sizeof back, WAIT_FOREVER));
    }
    taskDelete(t);
    msgQDelete(e.request);
    msgQDelete(e.reply);
  });
}
BENCHMARK(BM_MsgQRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::TearDown); }
