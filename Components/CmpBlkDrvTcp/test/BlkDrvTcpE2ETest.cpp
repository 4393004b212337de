// The runtime TCP block driver in a running talo4: one connection sends
// packages from ever new sender addresses, as an unauthenticated peer may.
// The memory the kernel shell's memShow counts stays within the per
// connection bound while it sends, and is back after the close.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Talo4Process.h"

namespace {

typedef std::vector<uint8_t> Bytes;

const int kFrames = 30000;
const int kMaxPeers = 1000;
// Generous heap cost of one entry: the entry and the allocator's header.
const size_t kEntryCost = 128;

// memShow's allocated bytes ("  alloc <bytes> <blocks> ..."); 0 if absent.
// memShow prints on talo4's standard output, after the shell's answer.
size_t AllocBytes(Talo4Process& t) {
  size_t from = t.output().size();
  std::string r = t.shell("memShow");
  if (r.find("alloc") == std::string::npos && !t.waitForOutput("  alloc", 20000, from)) return 0;
  if (r.find("alloc") == std::string::npos) r = t.output().substr(from);
  size_t p = r.find("  alloc");
  return p == std::string::npos ? 0 : std::stoul(r.substr(p + 7));
}

Bytes Node(int port, uint32_t ip) {
  return {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), static_cast<uint8_t>(ip >> 24),
          static_cast<uint8_t>(ip >> 16), static_cast<uint8_t>(ip >> 8), static_cast<uint8_t>(ip)};
}

// A frame holding a router package (3-word receiver and sender) without
// data, from the sender.
Bytes Frame(const Bytes& receiver, const Bytes& sender) {
  Bytes pkg = {0xC5, static_cast<uint8_t>((31 << 3) | 3), static_cast<uint8_t>(1 << 6), 0x41, 0, 0x33};
  pkg.insert(pkg.end(), receiver.begin(), receiver.end());
  pkg.insert(pkg.end(), sender.begin(), sender.end());
  pkg.insert(pkg.end(), {0, 0});
  uint32_t n = static_cast<uint32_t>(pkg.size() + 8);
  Bytes f = {0x00, 0x01, 0x17, 0xE8, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
  f.insert(f.end(), pkg.begin(), pkg.end());
  return f;
}

// Bytes talo4 has not yet read from its end of the connection (the
// receive queue of the socket bound to listenPort with the peer's port);
// -1 when the socket is not found.
long UnreadAtTalo4(int listenPort, int peerPort) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string sl, local, remote, st, queues;
    s >> sl >> local >> remote >> st >> queues;
    if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) != listenPort ||
        std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) != peerPort)
      continue;
    return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return -1;
}

}  // namespace

TEST(BlkDrvTcpE2E, DistinctSendersHoldAtMostTheBoundAndNothingOnceTheConnectionCloses) {
  int port = FreeTcpPort();
  Talo4Process t({"--shell-port", "0"},
                 // The first number after the default card's own list.
                 {{"ComponentManager", "Component.64", "CmpBlkDrvTcp"},
                  {"CmpBlkDrvTcp", "ListenPort", std::to_string(port)},
                  {"CmpBlkDrvTcp", "ipaddress", "127.0.0.1"},
                  {"CmpBlkDrvTcp", "MaxPeerAddresses", std::to_string(kMaxPeers)},
                  // The connection only sends: the idle time-out must not end it.
                  {"CmpBlkDrvTcp", "InactivityTimeout", "3600"},
                  {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(FreeTcpPort())}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitForOutput("Local network address")) << t.output();

  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Every send gives up after a while: a stuck driver fails the test.
  timeval tv{300, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The listening socket follows the log line: wait for it by time, as a
  // busy host may take its while.
  const auto connectFrom = std::chrono::steady_clock::now();
  bool connected = false;
  int lastErrno = 0;
  while (!connected && std::chrono::steady_clock::now() < connectFrom + std::chrono::seconds(60)) {
    connected = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
    if (connected) break;
    lastErrno = errno;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(connected) << "no connection to port " << port << " within "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  connectFrom)
                                .count()
                         << " ms (last errno " << lastErrno << ")\n"
                         << t.output();
  ASSERT_TRUE(t.waitForOutput("Accept connection from address")) << t.output();
  socklen_t len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  int peerPort = ntohs(sa.sin_port);

  // The boot allocates on for a while after the driver is up: the start
  // is taken once two readings a second apart agree.
  ASSERT_TRUE(t.waitForOutput("Server successfully created", 60000)) << t.output();
  // The boot waits for the board hardware on the way: a reading in that
  // wait is no settled start.
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t start = AllocBytes(t);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    size_t now = AllocBytes(t);
    bool settled = now + 4096 > start && now < start + 4096;
    start = now;
    if (settled) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "talo4's memory did not settle";
  }
  ASSERT_GT(start, 0u);
  size_t peak = start;
  Bytes receiver = Node(port, 0x7F000001);
  Bytes batch;
  for (int i = 0; i < kFrames; i++) {
    Bytes f = Frame(receiver, Node(1 + i % 60000, 0x0A000000u + static_cast<uint32_t>(i)));
    batch.insert(batch.end(), f.begin(), f.end());
    if (i % 1000 != 999) continue;
    ASSERT_EQ(static_cast<ssize_t>(batch.size()), send(fd, batch.data(), batch.size(), MSG_NOSIGNAL)) << i;
    batch.clear();
    if (i % 5000 == 4999) peak = std::max(peak, AllocBytes(t));
  }
  // All of it read by talo4: nothing unsent here, nothing unread there.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(400);
  for (;;) {
    int unsent = -1;
    ioctl(fd, SIOCOUTQ, &unsent);
    long unread = UnreadAtTalo4(port, peerPort);
    ASSERT_GE(unread, 0) << "the connection went\n" << t.output();
    if (unsent == 0 && unread == 0) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until)
        << "talo4 did not read the frames: " << unsent << " unsent, " << UnreadAtTalo4(port, peerPort) << " unread\n"
        << t.output().substr(t.output().size() > 2000 ? t.output().size() - 2000 : 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  peak = std::max(peak, AllocBytes(t));
  EXPECT_LT(peak - start, kMaxPeers * kEntryCost) << "start " << start << " peak " << peak;

  close(fd);
  std::string closed = "Connection to <ipaddress>127.0.0.1</ipaddress>, port <port>" + std::to_string(peerPort) +
                       "</port> closed";
  ASSERT_TRUE(t.waitForOutput(closed)) << t.output();
  // The log line comes first, then the entries go back: give it time.
  size_t end = AllocBytes(t);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       end >= start + 64 * 1024 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    end = AllocBytes(t);
  }
  EXPECT_LT(end, start + 64 * 1024) << "start " << start << " end " << end;
  EXPECT_EQ(t.output().find("Could not allocate memory"), std::string::npos);
}
