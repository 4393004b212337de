// Frames per second through the packet forwarder: a member of fei0's
// segment sends, fei0 receives and the forwarder sends every frame out of
// a stand-in of serc0; beside it, in the same run, the segment's own rate
// into a binding that only counts, with the same window of frames in
// flight. The ratio of the two is the figure to watch (goal: 0.5 or
// more).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "Board.h"
#include "NetForwarder.h"
#include "SimEthernet.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "taskLib.h"

namespace {

constexpr int kFrames = 20000;
constexpr int kWindow = 16;

std::atomic<int> s_arrived{0};

// serc0's stand-in: a loaded driver that takes every frame.
END_OBJ s_end;
int Send(END_OBJ*, M_BLK_ID m) {
  netMblkClChainFree(m);
  s_arrived++;
  return OK;
}
int NoOp(END_OBJ*) { return OK; }
const NET_FUNCS kFuncs = {.start = &NoOp, .stop = &NoOp, .unload = &NoOp, .send = &Send};
END_OBJ* Load(char* init, void*) {
  if (init[0] == 0) {
    std::strcpy(init, "serc");
    return nullptr;
  }
  return endObjInit(&s_end, nullptr, "serc", 0, &kFuncs, "bench") == OK ? &s_end : nullptr;
}

int Count(void*, long, M_BLK_ID, LL_HDR_INFO*, void*) {
  s_arrived++;
  return 0;
}

// Frames per second from the member's socket to where s_arrived counts.
double Rate(int member, uint16_t own) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(own);
  std::vector<uint8_t> f(64, 0);
  std::memset(f.data(), 0xFF, 6);
  f[6] = 0x02;
  f[12] = 0x90;
  s_arrived = 0;
  int sent = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (s_arrived < kFrames && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
    if (sent < kFrames && sent - s_arrived < kWindow) {
      ::sendto(member, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      ++sent;
    } else {
      taskDelay(0);  // the network task receives meanwhile
      // A frame lost on loopback must not stall the window.
      if (sent - s_arrived >= kWindow && std::chrono::steady_clock::now() - t0 > std::chrono::seconds(1)) sent = s_arrived;
    }
  }
  return s_arrived / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ForwarderFrames(benchmark::State& state) {
  const std::string nvram = "/tmp/netfwd-bench-nvram-" + std::to_string(getpid());
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), nvram.c_str());
  SimEthernet* eth = board ? board->chip<SimEthernet>("Ethernet segment") : nullptr;
  if (!eth) {
    state.SkipWithError("no Ethernet segment");
    return;
  }
  const int member = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(member, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  ::getsockname(member, reinterpret_cast<sockaddr*>(&a), &l);
  // fei0's own port: one the host just gave out.
  uint16_t own = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in b = a;
    b.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b);
    socklen_t lb = sizeof b;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&b), &lb);
    own = ntohs(b.sin_port);
    ::close(fd);
  }
  SimEthernet::Description d;
  d.segment = own;
  d.peers = {ntohs(a.sin_port)};
  if (!eth->configure(d)) {
    state.SkipWithError("segment not configured");
    return;
  }
  double segment = 0, forwarded = 0;
  host::runInTaskFn([&] {
    SimEthernet::startReceiving();
    muxDevLoad(0, &Load, nullptr, FALSE, nullptr);
    for (auto _ : state) {
      void* cookie = muxBind("fei", 0, &Count, nullptr, nullptr, nullptr, MUX_PROTO_SNARF, "bench", nullptr);
      segment = Rate(member, own);
      muxUnbind(cookie, MUX_PROTO_SNARF, reinterpret_cast<void*>(&Count));
      if (NetForwarderBindProto() != 0) {
        state.SkipWithError("forwarder not bound");
        break;
      }
      NetForwarderSetForwardAllPackets(1);
      forwarded = Rate(member, own);
      NetForwarderUnbindProto();
    }
    muxDevUnload(const_cast<char*>("serc"), 0);
  });
  ::close(member);
  eth->configure(SimEthernet::Description{});
  board.reset();
  std::remove(nvram.c_str());
  std::remove((nvram + ".cmos").c_str());
  state.counters["segment_fps"] = segment;
  state.counters["forwarded_fps"] = forwarded;
  state.counters["ratio"] = segment > 0 ? forwarded / segment : 0;
}
BENCHMARK(ForwarderFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::TearDown); }
