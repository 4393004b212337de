// Files moved to and from a running talo4's card through the file
// services, over the TCP block driver on loopback, 1 MB and 20 MB each
// way; beside them the floor: the same bytes copied over a bare loopback
// TCP connection in the same run. Each transfer checks the bytes it got
// back. The counter MBps is megabytes a second; ratio_to_tcp compares a
// transfer with the copy of the same size measured last.
//
// Run by hand: build/Tools/OnlineClient/talo4online_file_bench
// (in a network namespace of its own).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "OnlineClient.h"
#include "OnlineController.h"
#include "OnlineFile.h"

using namespace talo4client;

namespace {

Controller& Ctl() {
  static Controller c({}, UserCard());
  return c;
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return b;
}

// Seconds per byte count of the bare copy, for the ratios.
std::map<size_t, double> g_tcpSeconds;

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State& state, size_t bytes, double seconds, int n) {
  if (n == 0) return;
  const double perRun = seconds / n;
  state.counters["MBps"] = static_cast<double>(bytes) / perRun / 1e6;
  auto it = g_tcpSeconds.find(bytes);
  if (it != g_tcpSeconds.end() && perRun > 0) state.counters["ratio_to_tcp"] = it->second / perRun;
}

// The floor: a thread receives the bytes on a loopback connection and
// answers one byte once it has them all.
void BareTcpCopy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  Bytes data = Pattern(bytes);
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    int listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    listen(listenFd, 1);
    socklen_t len = sizeof(sa);
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    auto t0 = std::chrono::steady_clock::now();
    std::thread sink([listenFd, bytes] {
      int fd = accept(listenFd, nullptr, nullptr);
      Bytes in(bytes);
      size_t got = 0;
      while (got < bytes) {
        ssize_t r = recv(fd, in.data() + got, bytes - got, 0);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      char c = 1;
      send(fd, &c, 1, MSG_NOSIGNAL);
      close(fd);
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    size_t sent = 0;
    while (sent < bytes) {
      ssize_t r = send(fd, data.data() + sent, bytes - sent, MSG_NOSIGNAL);
      if (r <= 0) break;
      sent += static_cast<size_t>(r);
    }
    char c = 0;
    recv(fd, &c, 1, 0);
    sink.join();
    total += Seconds(t0);
    n++;
    close(fd);
    close(listenFd);
  }
  g_tcpSeconds[bytes] = n > 0 ? total / n : 0;
  Report(state, bytes, total, n);
}

// One channel per run, logged in, moving the file one way (range 1: 0 to
// the card, 1 from it).
void FileTransfer(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const bool bUpload = state.range(1) != 0;
  if (!Ctl().Ready()) {
    state.SkipWithError("talo4 did not come up");
    return;
  }
  auto c = OpenAsAlice(Ctl());
  if (!c) {
    state.SkipWithError("no channel");
    return;
  }
  FileSession fs(*c);
  Bytes data = Pattern(bytes);
  const std::string name = "bench" + std::to_string(bytes) + ".bin";
  uint16_t r = 0xFFFF;
  if (bUpload && (!fs.Download(name, data, &r) || r != 0)) {
    state.SkipWithError("could not place the file");
    return;
  }
  double total = 0;
  int n = 0;
  // The bytes from the card land in one buffer touched before the first
  // run and kept, as the bare copy's land in memory its allocator hands
  // back warm: a first touch of 20 MB costs page faults (about 0.1 s on a
  // paravirtualised host) that are no part of moving the file, and a slow
  // host measures a single run.
  static Bytes s_back;
  Bytes& back = s_back;
  if (back.capacity() < bytes) {
    back.resize(bytes);
    back.clear();
  }
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = bUpload ? fs.Upload(name, &back, &r) : fs.Download(name, data, &r);
    total += Seconds(t0);
    n++;
    if (!ok || r != 0 || (bUpload && back != data)) {
      state.SkipWithError(("transfer failed: " + fs.Error()).c_str());
      break;
    }
  }
  Report(state, bytes, total, n);
}

const int64_t kMB = 1000000;

BENCHMARK(BareTcpCopy)->Name("File/BareTcpCopy")->Arg(1 * kMB)->Arg(20 * kMB)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FileTransfer)
    ->Name("File/ToCard")
    ->Args({1 * kMB, 0})
    ->Args({20 * kMB, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FileTransfer)
    ->Name("File/FromCard")
    ->Args({1 * kMB, 1})
    ->Args({20 * kMB, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
