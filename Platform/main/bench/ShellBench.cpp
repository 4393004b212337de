// One call through the kernel shell on TCP, from the line sent to the
// next prompt, beside the floor: the same line echoed with a prompt by a
// bare thread on loopback.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

void ShellCall(benchmark::State& state) {
  Talo4Process t({"--serial-ports", "0"});
  if (!t.started()) {
    state.SkipWithError("talo4 did not start");
    return;
  }
  for (auto _ : state) {
    std::string r = t.shell("strlen \"abc\"");
    if (r != "value = 3 = 0x3\n") {
      state.SkipWithError(("unexpected answer: " + r).c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ShellCall)->Name("Shell/TcpCall")->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The floor: a thread answering each line with a reply and a prompt.
void BareLineEcho(benchmark::State& state) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  socklen_t len = sizeof sa;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(lfd, 1) != 0 ||
      getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    state.SkipWithError("no loopback socket");
    return;
  }
  std::thread server([lfd] {
    int c = accept(lfd, nullptr, nullptr);
    char buf[256];
    const char reply[] = "value = 3 = 0x3\n-> ";
    while (recv(c, buf, sizeof buf, 0) > 0) send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
    close(c);
  });
  int s = socket(AF_INET, SOCK_STREAM, 0);
  connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  const std::string line = "strlen \"abc\"\n";
  char buf[256];
  for (auto _ : state) {
    send(s, line.data(), line.size(), MSG_NOSIGNAL);
    std::string got;
    while (got.size() < 3 || got.compare(got.size() - 3, 3, "-> ") != 0) {
      ssize_t n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  }
  close(s);
  server.join();
  close(lfd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareLineEcho)->Name("Shell/BareLineEcho")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
