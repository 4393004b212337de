// Request/reply round trips through the TCP block driver, the router, the
// channel layer and the service server of a running talo4, over
// loopback: a service group nobody registered and an identification, on
// one channel and on ten channels on ten connections at once; beside them
// a bare TCP echo of a frame of the same size on the same loopback, the
// floor that the network alone sets (x_echo: the ratio to it).
//
// Ten clients are also set beside a forking echo server (a process per
// connection, as a plain network service would be written): rate_to_fork
// is talo4's requests per second over the forking echo's; and beside an
// echo whose one thread serves every connection (talo4's block driver
// serves all its sockets from one task): rate_to_one_thread.
//
// Also the wait of a new client: a new connection until its channel is
// open, beside a bare TCP connect and one echo on the same loopback.
//
// And a read of a list of 100 variables of a downloaded application,
// beside an echo whose request and reply have the sizes of the read's
// frames (x_echo: the read's time over that echo's).
//
// Run by hand: build/Tools/OnlineClient/talo4online_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineApp.h"
#include "OnlineClient.h"
#include "OnlineVarAccess.h"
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

// The floors' frame: the size of a request package (frame, router
// header, first block, service header).
const size_t kEchoFrame = 4 + 12 + 20 + 20;

// Seconds per echo of the bare floor, once it ran: the talo4 cases print
// their ratio to it.
double g_echoSeconds = 0;
// Requests per second of the forking and the one-thread echo with ten
// clients, once they ran.
double g_forkRate = 0;
double g_oneThreadRate = 0;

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
  // Summed over the threads: all clients' requests per second.
  if (state.threads() > 1 && g_forkRate > 0 && seconds > 0)
    state.counters["rate_to_fork"] = static_cast<double>(state.iterations()) / seconds / g_forkRate;
  if (state.threads() > 1 && g_oneThreadRate > 0 && seconds > 0)
    state.counters["rate_to_one_thread"] = static_cast<double>(state.iterations()) / seconds / g_oneThreadRate;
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

// An echo over loopback: a thread answers each frame of `in` bytes with one
// of `out` bytes; *pSeconds gets the seconds per round trip.
void EchoOfSizes(benchmark::State& state, size_t in, size_t out, double* pSeconds) {
  sockaddr_in sa;
  int listenFd = LoopbackListener(1, &sa);
  std::thread echo([listenFd, in, out] {
    int fd = accept(listenFd, nullptr, nullptr);
    std::vector<char> req(in), rep(out);
    while (RecvAll(fd, req.data(), in)) send(fd, rep.data(), out, MSG_NOSIGNAL);
    close(fd);
  });
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  std::vector<char> req(in), rep(out);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    send(fd, req.data(), in, MSG_NOSIGNAL);
    RecvAll(fd, rep.data(), out);
  }
  if (state.iterations() > 0) *pSeconds = SecondsSince(t0) / static_cast<double>(state.iterations());
  close(fd);
  echo.join();
  close(listenFd);
}

// The floor: a frame of the size of a request package echoed by a thread
// over loopback.
void BareTcpEcho(benchmark::State& state) {
  EchoOfSizes(state, kEchoFrame, kEchoFrame, &g_echoSeconds);
  state.SetItemsProcessed(state.iterations());
}
// A forking echo server on a loopback port: one process accepts, a child
// per connection echoes frames until its client leaves. Started on first
// use, stopped at the end of the run.
class ForkingEcho {
 public:
  static ForkingEcho& Get() {
    static ForkingEcho e;
    return e;
  }
  const sockaddr_in& Address() const { return m_sa; }
  ~ForkingEcho() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    close(m_listenFd);
  }

 private:
  ForkingEcho() {
    m_listenFd = LoopbackListener(64, &m_sa);
    m_pid = fork();
    if (m_pid != 0) return;
    signal(SIGCHLD, SIG_IGN);  // children reaped by the system
    for (;;) {
      int fd = accept(m_listenFd, nullptr, nullptr);
      if (fd < 0) continue;
      if (fork() == 0) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char buf[kEchoFrame];
        while (RecvAll(fd, buf, kEchoFrame)) send(fd, buf, kEchoFrame, MSG_NOSIGNAL);
        _exit(0);
      }
      close(fd);
    }
  }
  int m_listenFd = -1;
  pid_t m_pid = -1;
  sockaddr_in m_sa{};
};

// An echo server whose one thread waits on every connection at once and
// echoes what each ready one brought. Started on first use, stopped at
// the end of the run.
class OneThreadEcho {
 public:
  static OneThreadEcho& Get() {
    static OneThreadEcho e;
    return e;
  }
  const sockaddr_in& Address() const { return m_sa; }
  ~OneThreadEcho() {
    char c = 0;
    if (write(m_wake[1], &c, 1) != 1) return;  // the thread cannot be stopped: leave it to the exit
    m_thread.join();
    close(m_wake[0]);
    close(m_wake[1]);
    close(m_listenFd);
  }

 private:
  OneThreadEcho() {
    m_listenFd = LoopbackListener(64, &m_sa);
    if (pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { Serve(); });
  }
  void Serve() {
    std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
    char buf[4096];
    while (poll(fds.data(), fds.size(), -1) >= 0 || errno == EINTR) {
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        int fd = accept(m_listenFd, nullptr, nullptr);
        int one = 1;
        if (fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0)
          fds.push_back({fd, POLLIN, 0});
        else if (fd >= 0)
          close(fd);
      }
      for (size_t i = 2; i < fds.size();) {
        ssize_t n = fds[i].revents ? recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT) : -1;
        if (fds[i].revents && (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))) {
          close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        if (n > 0) send(fds[i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
        ++i;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) close(fds[i].fd);
  }
  int m_listenFd = -1;
  int m_wake[2] = {-1, -1};
  sockaddr_in m_sa{};
  std::thread m_thread;
};

// The floors of ten clients: each thread a client of the echo server;
// *pRate gets the requests per second of all of them.
template <class Server>
void EchoClients(benchmark::State& state, double* pRate) {
  static std::mutex s_lock;
  sockaddr_in sa;
  {
    std::lock_guard<std::mutex> g(s_lock);
    sa = Server::Get().Address();
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    state.SkipWithError("no echo server");
    close(fd);
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  char buf[kEchoFrame] = {};
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    send(fd, buf, kEchoFrame, MSG_NOSIGNAL);
    if (!RecvAll(fd, buf, kEchoFrame)) {
      state.SkipWithError("echo lost");
      break;
    }
  }
  double seconds = SecondsSince(t0);
  state.SetItemsProcessed(state.iterations());
  close(fd);
  {
    // Each thread adds its own rate; the first resets the sum.
    std::lock_guard<std::mutex> g(s_lock);
    static double s_sum = 0;
    static int s_done = 0;
    if (s_done % state.threads() == 0) s_sum = 0;
    if (seconds > 0) s_sum += static_cast<double>(state.iterations()) / seconds;
    ++s_done;
    if (s_done % state.threads() == 0) *pRate = s_sum;
  }
}

void ForkingEchoClients(benchmark::State& state) { EchoClients<ForkingEcho>(state, &g_forkRate); }
void OneThreadEchoClients(benchmark::State& state) { EchoClients<OneThreadEcho>(state, &g_oneThreadRate); }

// The floors first: the cases after them print their ratio to them.
BENCHMARK(BareTcpEcho)->Name("OnlineRoundTrip/BareTcpEcho")->UseRealTime();
BENCHMARK(ForkingEchoClients)
    ->Name("OnlineRoundTrip/ForkingEcho/TenClients")
    ->Threads(kChannels)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(OneThreadEchoClients)
    ->Name("OnlineRoundTrip/OneThreadEcho/TenClients")
    ->Threads(kChannels)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(RoundTrips)->Name("OnlineRoundTrip/Unregistered/OneChannel")->Arg(0)->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrips)->Name("OnlineRoundTrip/Identify/OneChannel")->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrips)
    ->Name("OnlineRoundTrip/Unregistered/TenChannels")
    ->Arg(0)
    ->Threads(kChannels)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(RoundTrips)->Name("OnlineRoundTrip/Identify/TenChannels")->Arg(1)->Threads(kChannels)->UseRealTime()->MinTime(2.0);

// A list of 100 variables (UDINTs a cyclic task counts up) of a
// downloaded and started application, read on one channel. Made on first
// use; the request's and the reply's content sizes once it was read.
const int kVars = 100;
struct VarList {
  std::unique_ptr<OnlineClient> c;
  uint32_t list = 0;
  Bytes request;
  size_t replyBytes = 0;
};

bool MakeVarList(VarList* pL, std::string* pErr) {
  std::string desc =
      "application Vars\narea 0 code\narea 1 data\nsource vars.c\n"
      "task MainTask kind=cyclic interval=10000 priority=5 body=vars_cycle\n";
  std::string src = "#include \"talo4app.h\"\n", body;
  std::vector<std::string> names;
  for (int i = 0; i < kVars; i++) {
    const std::string v = "v" + std::to_string(i);
    names.push_back("PLC_PRG." + v);
    desc += "symbol " + names.back() + " " + v + " UDINT\n";
    src += "uint32_t " + v + ";\n";
    body += " " + v + " += " + std::to_string(i + 1) + "u;";
  }
  src += "void vars_cycle(const TALO4_TASK_PARAMS* p) { (void)p;" + body + " }\n";
  auto dir = std::filesystem::temp_directory_path() / ("talo4-vars-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "vars.c") << src;
  appbuild::AppDesc app;
  appbuild::Image img;
  const bool bBuilt = appbuild::ParseDesc(desc, dir.string(), &app, pErr) && appbuild::Build(app, {}, &img, pErr);
  std::filesystem::remove_all(dir);
  if (!bBuilt) return false;
  pL->c = OpenClient();
  LoginReply user;
  if (!pL->c || !pL->c->Login("Everyone", "", &user)) return (*pErr = "no channel"), false;
  AppReply r;
  AppLogin login;
  if (!AppCreate(*pL->c, "Vars", "", &r) || !r.Ok())
    return (*pErr = "the application was not created: " + std::to_string(r.result)), false;
  if (!AppLoginTo(*pL->c, "Vars", &r, &login) || !r.Ok())
    return (*pErr = "no login to the application: " + std::to_string(r.result)), false;
  if (!AppDownloadContents(*pL->c, kAppDownload, appbuild::DownloadContents(img, login.session), &r) || !r.Ok())
    return (*pErr = "the application did not download: " + std::to_string(r.result) + " " + r.notification + " " + pL->c->Error()), false;
  if (!AppLoginTo(*pL->c, "Vars", &r, &login) || !AppStartStop(*pL->c, kAppStart, login.session, &r) || !r.Ok())
    return (*pErr = "the application did not start"), false;
  VarReply vr;
  std::vector<VarEntry> entries;
  if (!VarMakeList(*pL->c, names, 0, &vr, &pL->list, &entries) || pL->list == 0xFFFFFFFF)
    return (*pErr = "no list"), false;
  Bytes list;
  Put32(&list, pL->list);
  pL->request = EncodeTags({DataTag(0x10, list)});
  Bytes reply;
  std::vector<Tag> tags;
  if (!pL->c->Call(kGroupVarAccess, kVarRead, pL->request, &reply) || !DecodeTags(reply, &tags))
    return (*pErr = "no read"), false;
  int values = 0;
  for (const Tag& t : tags) values += t.id == 0x1D ? 1 : 0;
  if (values != kVars) return (*pErr = "the read gave " + std::to_string(values) + " values"), false;
  pL->replyBytes = reply.size();
  return true;
}

// The list, or null with why not in *pErr.
VarList* Vars(std::string* pErr) {
  static VarList s_list;
  static std::string s_err;
  static const bool s_bMade = Controller::Get().Ready() ? MakeVarList(&s_list, &s_err)
                                                        : ((s_err = "talo4 did not come up"), false);
  *pErr = "no list of variables: " + s_err;
  return s_bMade ? &s_list : nullptr;
}

// Seconds per echo of the read's sizes, once it ran.
double g_varEchoSeconds = 0;

// The floor: a frame of the read request's size answered by one of the
// read reply's size, by a thread over loopback.
void VarSizedEcho(benchmark::State& state) {
  std::string err;
  VarList* pL = Vars(&err);
  if (pL == nullptr) return state.SkipWithError(err.c_str());
  const VarList& l = *pL;
  const size_t kIn = kEchoFrame + l.request.size(), kOut = kEchoFrame + l.replyBytes;
  EchoOfSizes(state, kIn, kOut, &g_varEchoSeconds);
  state.counters["request_bytes"] = static_cast<double>(kIn);
  state.counters["reply_bytes"] = static_cast<double>(kOut);
}

void VarRead(benchmark::State& state) {
  std::string err;
  VarList* pL = Vars(&err);
  if (pL == nullptr) return state.SkipWithError(err.c_str());
  VarList& l = *pL;
  Bytes reply;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!l.c->Call(kGroupVarAccess, kVarRead, l.request, &reply) || reply.size() != l.replyBytes) {
      state.SkipWithError("read failed");
      break;
    }
  }
  const double seconds = SecondsSince(t0);
  if (g_varEchoSeconds > 0 && state.iterations() > 0)
    state.counters["x_echo"] = seconds / static_cast<double>(state.iterations()) / g_varEchoSeconds;
}
BENCHMARK(VarSizedEcho)->Name("OnlineVarRead/SizedEcho")->UseRealTime()->MinTime(1.0);
BENCHMARK(VarRead)->Name("OnlineVarRead/Vars100")->UseRealTime()->MinTime(2.0);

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
