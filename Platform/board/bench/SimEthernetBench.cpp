// Frames per second through the Ethernet segment: fei0 sends, the frame
// is carried to a member that echoes it, and the echo comes back through
// the card's filter to a binding, a window of frames in flight; beside it
// a bare loopback UDP echo with the same window in the same run. The
// ratio of the two is the figure to watch (goal: 0.3 or more).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Board.h"
#include "SimEthernet.h"
#include "jobQueueLib.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "taskLib.h"

namespace {

// Both rates echo this many frames, so the ratio compares equal work. No frame is sent twice: a
// single lost one keeps the returned count below 20000, and the loop then runs until its 60-second
// limit.
constexpr int kFrames = 20000;
constexpr int kWindow = 32;

// Binding to port 0 lets the kernel pick a free port, and getsockname reads the choice back for
// the caller, who owns the descriptor.
int LoopbackSocket(uint16_t* pPort) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  *pPort = ntohs(a.sin_port);
  return fd;
}

// Echoes every datagram on fd back to port until stopped.
std::thread Echo(int fd, uint16_t port, std::atomic<bool>& stop) {
  // stop is captured by reference, so it must outlive the thread; the callers join before it
  // leaves scope.
  return std::thread([fd, port, &stop] {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    uint8_t buf[2048];
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // The 20 ms timeout lets the thread see stop when no traffic arrives; a plain blocking recv
      // could hold up the join for good.
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) ::sendto(fd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  });
}

std::atomic<int> s_back{0};
int Count(void*, long, M_BLK_ID m, LL_HDR_INFO*, void*) {
  // Returning 1 tells the MUX that the frame was consumed, so the chain has to be freed here.
  netMblkClChainFree(m);
  s_back++;
  return 1;
}

double SegmentRate() {
  const std::string nvram = "/tmp/simeth-bench-nvram-" + std::to_string(getpid());
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), nvram.c_str());
  SimEthernet* eth = board ? board->chip<SimEthernet>("Ethernet segment") : nullptr;
  if (!eth) return 0;
  // own is only a port number: its socket is closed at once so that the segment can take the port,
  // while member stays open for the echo thread.
  uint16_t memberPort = 0, own = 0;
  const int member = LoopbackSocket(&memberPort);
  ::close(LoopbackSocket(&own));
  SimEthernet::Description d;
  d.segment = own;
  d.peers = {memberPort};
  if (!eth->configure(d)) return 0;
  std::atomic<bool> stop{false};
  std::thread echo = Echo(member, own, stop);
  double rate = 0;
  host::runInTaskFn([&] {
    SimEthernet::startReceiving();
    void* cookie = muxBind("fei", 0, &Count, nullptr, nullptr, nullptr, 0x9000, "bench", nullptr);
    std::vector<uint8_t> f(64, 0);
    // Six 0xFF bytes make the destination broadcast. Bytes 12 and 13 become 0x90 0x00, the type
    // 0x9000 that the binding asks for.
    std::memset(f.data(), 0xFF, 6);
    f[12] = 0x90;
    // The counter is file-wide and would otherwise carry over frames from an earlier run.
    s_back = 0;
    const auto t0 = std::chrono::steady_clock::now();
    int sent = 0;
    while (s_back < kFrames) {
      // With 40 sent and 8 back, 32 are in flight and nothing goes out; the ninth echo opens one
      // slot.
      if (sent < kFrames && sent - s_back < kWindow) {
        M_BLK_ID m = netTupleGet(endFindByName("fei", 0)->pNetPool, 64, M_DONTWAIT, MT_DATA, 1);
        if (m) {
          std::memcpy(m->mBlkHdr.mData, f.data(), 64);
          m->mBlkHdr.mLen = 64;
          if (muxSend(cookie, m) == OK) ++sent;
          continue;
        }
      }
      // Reached when the window is full, all frames are sent or the pool has no buffer; the zero
      // delay yields to other ready tasks of the same priority.
      taskDelay(0);
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(60)) break;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Only returned frames count, so a run cut short by the limit still gives a rate.
    rate = s_back / s;
    muxUnbind(cookie, 0x9000, reinterpret_cast<void*>(&Count));
  });
  // The thread must have ended before its socket is closed, and eth belongs to the board, so it is
  // configured empty before the board goes.
  stop = true;
  echo.join();
  ::close(member);
  eth->configure(SimEthernet::Description{});
  board.reset();
  std::remove(nvram.c_str());
  std::remove((nvram + ".cmos").c_str());
  return rate;
}

double BareRate() {
  uint16_t aPort = 0, bPort = 0;
  const int a = LoopbackSocket(&aPort), b = LoopbackSocket(&bPort);
  std::atomic<bool> stop{false};
  std::thread echo = Echo(b, aPort, stop);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(bPort);
  uint8_t f[64] = {};
  int sent = 0, back = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (back < kFrames) {
    if (sent < kFrames && sent - back < kWindow) {
      ::sendto(a, f, sizeof f, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      ++sent;
      continue;
    }
    pollfd p{a, POLLIN, 0};
    // Only a datagram actually received counts; a timeout just leads on to the limit check.
    if (::poll(&p, 1, 100) > 0 && ::recv(a, f, sizeof f, 0) > 0) ++back;
    if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(60)) break;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  stop = true;
  echo.join();
  ::close(a);
  ::close(b);
  return back / s;
}

void SegmentFrames(benchmark::State& state) {
  double segment = 0, bare = 0;
  for (auto _ : state) {
    // The two measurements run one after the other, so they do not compete for the processor.
    bare = BareRate();
    segment = SegmentRate();
  }
  state.counters["segment_fps"] = segment;
  state.counters["bare_udp_fps"] = bare;
  // A bare rate of zero gives ratio 0 instead of a division by zero.
  state.counters["ratio"] = bare > 0 ? segment / bare : 0;
}
// Much of the work happens in other threads, so wall-clock time is used rather than the main
// thread's CPU time.
BENCHMARK(SegmentFrames)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return benchmain::runRealClock(argc, argv, benchmain::End::TearDown); }
