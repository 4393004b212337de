// Costs of the kernel's hand-over: semaphore give/take between two tasks
// and a message-queue round trip, so changes to the scheduler can be
// compared. The loops run inside layer tasks; times are wall-clock.
//
// The floor, measured first in the same run: two host threads handing a
// word to and fro, each looking for it a while and then sleeping on it
// (a spinning futex). The hand-over cases print x_floor, their time per
// round trip over the floor's.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "BenchMain.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

// Seconds per round trip of the floor, once it ran.
double g_floorSeconds = 0;

// One side of the floor's hand-over: the word it waits to see and whether
// it sleeps on it.
struct FloorSide {
  alignas(64) std::atomic<uint32_t> word{0};
  std::atomic<int> sleeping{0};
};

void floorGive(FloorSide& s, uint32_t v) {
  s.word.store(v, std::memory_order_release);
  if (s.sleeping.load(std::memory_order_seq_cst) != 0)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s.word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Looks for v for a while (as the layer's hand-over does), then sleeps.
void floorTake(FloorSide& s, uint32_t v) {
  for (int i = 0; i < 20000; ++i) {
    if (s.word.load(std::memory_order_acquire) == v) return;
    __builtin_ia32_pause();
  }
  for (;;) {
    s.sleeping.store(1, std::memory_order_seq_cst);
    const uint32_t seen = s.word.load(std::memory_order_acquire);
    if (seen == v) break;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&s.word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  }
  s.sleeping.store(0, std::memory_order_relaxed);
}

void BM_FloorSpinningFutexPingPong(benchmark::State& state) {
  FloorSide ping, pong;
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    for (uint32_t n = 1;; ++n) {
      floorTake(ping, n);
      if (stop.load(std::memory_order_acquire)) break;
      floorGive(pong, n);
    }
  });
  uint32_t n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++n;
    floorGive(ping, n);
    floorTake(pong, n);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  stop.store(true, std::memory_order_release);
  floorGive(ping, n + 1);
  peer.join();
  if (state.iterations() > 0) g_floorSeconds = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FloorSpinningFutexPingPong)->UseRealTime();

// The ratio of a hand-over case to the floor of the same run.
void floorRatio(benchmark::State& state, std::chrono::steady_clock::time_point t0) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (g_floorSeconds > 0 && state.iterations() > 0)
    state.counters["x_floor"] = seconds / static_cast<double>(state.iterations()) / g_floorSeconds;
}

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
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
      semGive(p.ping);
      semTake(p.pong, WAIT_FOREVER);
    }
    floorRatio(state, t0);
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
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
      msgQSend(e.request, msg, sizeof msg, WAIT_FOREVER, MSG_PRI_NORMAL);
      benchmark::DoNotOptimize(msgQReceive(e.reply, back, sizeof back, WAIT_FOREVER));
    }
    floorRatio(state, t0);
    taskDelete(t);
    msgQDelete(e.request);
    msgQDelete(e.reply);
  });
}
BENCHMARK(BM_MsgQRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::TearDown); }
