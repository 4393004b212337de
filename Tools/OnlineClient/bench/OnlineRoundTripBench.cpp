// Request/reply round trips through the TCP block driver, the router, the
// channel layer and the service server of a running talo4, over
// loopback: a service group nobody registered and an identification, on
// one channel and on ten channels on ten connections at once; beside them
// a bare TCP echo of a frame of the same size on the same loopback, the
// floor that the network alone sets (x_echo: the ratio to it).
//
// Also the wait of a new client: a new connection until its channel is
// open, beside a bare TCP connect and one echo on the same loopback.
//
// Run by hand: build/Tools/OnlineClient/talo4online_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "OnlineClient.h"
#include "Talo4Process.h"

using namespace talo4client;

namespace {

const int kChannels = 10;

// One talo4 for the whole run, with a router instance for every
// connection; started on first use.
class Controller {
 public:
  static Controller& Get() {
    static Controller c;
    return c;
  }
  bool Ready() const { return m_bReady; }
  uint16_t Port() const { return static_cast<uint16_t>(m_port); }

 private:
  Controller() {
    m_port = FreeTcpPort();
    m_process = std::make_unique<Talo4Process>(
        std::vector<std::string>{},
        std::vector<CardSetting>{{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)},
                                 {"CmpRouter", "MaxRouters", "14"}});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string ready = "Server successfully created on port " + std::to_string(m_port);
    while (m_process->started() && std::chrono::steady_clock::now() < until) {
      if (m_process->output().find(ready) != std::string::npos) {
        m_bReady = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int m_port = -1;
  bool m_bReady = false;
  std::unique_ptr<Talo4Process> m_process;
};

// A client with an open channel; each benchmark thread opens its own and
// closes it at the end of its run, so that no case leaves connections
// behind for the next one (the controller has ten).
std::unique_ptr<OnlineClient> OpenClient() {
  auto c = std::make_unique<OnlineClient>();
  OpenResponse open;
  if (!c->Connect("127.0.0.1", Controller::Get().Port()) || !c->OpenChannel(0x20000, &open) ||
      open.result != 0)
    return nullptr;
  // Request after request: each acknowledges the reply before it.
  c->SetAckWithNextRequest(true);
  return c;
}

// Seconds per echo of the bare floor, once it ran: the talo4 cases print
// their ratio to it.
double g_echoSeconds = 0;

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// range(0): 0 a service group nobody registered (the service server
// answers at once), 1 an identification (the device service's real work).
void RoundTrips(benchmark::State& state) {
  if (!Controller::Get().Ready()) {
    state.SkipWithError("talo4 did not come up");
    return;
  }
  std::unique_ptr<OnlineClient> c = OpenClient();
  if (!c) {
    state.SkipWithError("no channel");
    return;
  }
  ServiceHeader h;
  h.serviceGroup = state.range(0) == 0 ? 0x55 : 1;
  h.serviceId = state.range(0) == 0 ? 3 : 1;
  ServiceHeader rh;
  Bytes content;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!c->Request(h, {}, &rh, &content)) {
      state.SkipWithError(c->Error().c_str());
      break;
    }
  }
  double seconds = SecondsSince(t0);
  state.SetItemsProcessed(state.iterations());
  if (g_echoSeconds > 0 && state.iterations() > 0)
    state.counters["x_echo"] = benchmark::Counter(seconds / static_cast<double>(state.iterations()) / g_echoSeconds,
                                                  benchmark::Counter::kAvgThreads);
  c->CloseChannel();
}

// The floors' parts: a listening socket on a free loopback port, and a
// receive of exactly n bytes.
int LoopbackListener(int backlog, sockaddr_in* pSa) {
  int listenFd = socket(AF_INET, SOCK_STREAM, 0);
  *pSa = sockaddr_in{};
  pSa->sin_family = AF_INET;
  pSa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listenFd, reinterpret_cast<sockaddr*>(pSa), sizeof(*pSa));
  listen(listenFd, backlog);
  socklen_t len = sizeof(*pSa);
  getsockname(listenFd, reinterpret_cast<sockaddr*>(pSa), &len);
  return listenFd;
}

bool RecvAll(int fd, char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = recv(fd, buf + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// The floor: a frame of the size of a request package echoed by a thread
// over loopback.
void BareTcpEcho(benchmark::State& state) {
  sockaddr_in sa;
  int listenFd = LoopbackListener(1, &sa);
  const size_t kFrame = 4 + 12 + 20 + 20;  // frame, router header, first block, service header
  std::thread echo([listenFd] {
    int fd = accept(listenFd, nullptr, nullptr);
    char buf[kFrame];
    while (RecvAll(fd, buf, kFrame)) send(fd, buf, kFrame, MSG_NOSIGNAL);
    close(fd);
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  char buf[kFrame] = {};
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    send(fd, buf, kFrame, MSG_NOSIGNAL);
    RecvAll(fd, buf, kFrame);
  }
  if (state.iterations() > 0) g_echoSeconds = SecondsSince(t0) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  close(fd);
  echo.join();
  close(listenFd);
}
// The floor first: the cases after it print their ratio to it.
BENCHMARK(BareTcpEcho)->Name("OnlineRoundTrip/BareTcpEcho")->UseRealTime();
BENCHMARK(RoundTrips)->Name("OnlineRoundTrip/Unregistered/OneChannel")->Arg(0)->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrips)->Name("OnlineRoundTrip/Identify/OneChannel")->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrips)
    ->Name("OnlineRoundTrip/Unregistered/TenChannels")
    ->Arg(0)
    ->Threads(kChannels)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(RoundTrips)->Name("OnlineRoundTrip/Identify/TenChannels")->Arg(1)->Threads(kChannels)->UseRealTime()->MinTime(2.0);

// Medians of per-iteration times, in ms, as counters: the mean hides
// what a typical client sees.
void SetMedian(benchmark::State& state, std::vector<double>* pMs) {
  if (pMs->empty()) return;
  std::sort(pMs->begin(), pMs->end());
  state.counters["p50_ms"] = (*pMs)[pMs->size() / 2];
  state.counters["p90_ms"] = (*pMs)[pMs->size() * 9 / 10];
}

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A new client: connect, then open a channel; the connection closes
// with the client. Another client stays connected meanwhile, idle, as a
// programming system online beside it would.
void ConnectToChannel(benchmark::State& state) {
  if (!Controller::Get().Ready()) {
    state.SkipWithError("talo4 did not come up");
    return;
  }
  std::unique_ptr<OnlineClient> idle = OpenClient();
  if (!idle) {
    state.SkipWithError("no idle client");
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    // Clients come one at a time, not on the heels of the last one's
    // close.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    OnlineClient c;
    OpenResponse open;
    if (!c.Connect("127.0.0.1", Controller::Get().Port()) || !c.OpenChannel(0x20000, &open) ||
        open.result != 0) {
      state.SkipWithError("no channel");
      break;
    }
    ms.push_back(MsSince(t0));
    c.CloseChannel();
  }
  SetMedian(state, &ms);
  idle->CloseChannel();
}
BENCHMARK(ConnectToChannel)->Name("OnlineConnect/ToChannelOpen")->UseRealTime()->Iterations(50);

// The floor: a connect to a thread that accepts and echoes one frame.
void BareConnectEcho(benchmark::State& state) {
  sockaddr_in sa;
  int listenFd = LoopbackListener(16, &sa);
  const size_t kFrame = 4 + 12 + 24;  // frame, router header, open request
  std::thread echo([listenFd] {
    for (;;) {
      int fd = accept(listenFd, nullptr, nullptr);
      if (fd < 0) return;
      char buf[kFrame];
      if (RecvAll(fd, buf, kFrame)) send(fd, buf, kFrame, MSG_NOSIGNAL);
      close(fd);
    }
  });
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    char buf[kFrame] = {};
    send(fd, buf, kFrame, MSG_NOSIGNAL);
    RecvAll(fd, buf, kFrame);
    close(fd);
    ms.push_back(MsSince(t0));
  }
  SetMedian(state, &ms);
  shutdown(listenFd, SHUT_RDWR);
  close(listenFd);
  echo.join();
}
BENCHMARK(BareConnectEcho)->Name("OnlineConnect/BareConnectEcho")->UseRealTime()->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
