// Sockets of the firmware: connecting with a time-out, and blocking reads
// and writes that give up the processor.
#include "sockLib.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cstring>

#include <cerrno>

#include "iosLib.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

// A listening socket on a free loopback port.
int Listener(sockaddr_in* pAddr) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *pAddr = sa;
  return fd;
}

TEST(SockLib, ConnectWithTimeoutReachesAListenerAndReportsARefusal) {
  host::runInTaskFn([] {
    sockaddr_in sa;
    int l = Listener(&sa);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{10, 0};
    EXPECT_EQ(connectWithTimeout(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa, &tv), OK);
    vx::close(fd);
    ::close(l);
    // Nothing listens there any more.
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connectWithTimeout(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa, &tv), ERROR);
    EXPECT_EQ(errnoGet(), ECONNREFUSED);
    vx::close(fd);
  });
}

TEST(SockLib, ConnectWithTimeoutTakesTheBoardsAddressRecord) {
  host::runInTaskFn([] {
    sockaddr_in sa;
    int l = Listener(&sa);
    // Length 16, family, port and address in network order, eight zeros.
    unsigned char ab[16] = {16, AF_INET};
    std::memcpy(ab + 2, &sa.sin_port, 2);
    std::memcpy(ab + 4, &sa.sin_addr, 4);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{10, 0};
    EXPECT_EQ(connectWithTimeout(fd, reinterpret_cast<sockaddr*>(ab), sizeof ab, &tv), OK);
    vx::close(fd);
    ::close(l);
  });
}

TEST(SockLib, BoardOptionsAndFlagsMapToTheHostsOrAreRefused) {
  const struct {
    int level, option;
    bool known;
    int hostLevel, hostOption;
  } options[] = {
      {0xFFFF, 0x0004, true, SOL_SOCKET, SO_REUSEADDR},  {0xFFFF, 0x1002, true, SOL_SOCKET, SO_RCVBUF},
      {6, 0x01, true, IPPROTO_TCP, TCP_NODELAY},          {0, 4, true, IPPROTO_IP, IP_TTL},
      {0xFFFF, 0x4000, false, 0, 0},                      {SOL_SOCKET, SO_REUSEADDR, false, 0, 0},
  };
  for (const auto& o : options) {
    int level = -1, option = -1;
    EXPECT_EQ(host::sockOptionToHost(o.level, o.option, &level, &option), o.known) << o.level << " " << o.option;
    if (o.known) {
      EXPECT_EQ(level, o.hostLevel);
      EXPECT_EQ(option, o.hostOption);
    }
  }
  const struct {
    int flags;
    bool known;
    int hostFlags;
  } flags[] = {{0, true, 0},
               {0x01 | 0x02, true, MSG_OOB | MSG_PEEK},
               {0x40 | 0x80, true, MSG_WAITALL | MSG_DONTWAIT},
               {0x02 | 0x100, false, MSG_PEEK},
               {static_cast<int>(0x80000000u), false, 0}};
  for (const auto& f : flags) {
    int host = -1;
    EXPECT_EQ(host::sockFlagsToHost(f.flags, &host), f.known) << f.flags;
    EXPECT_EQ(host, f.hostFlags) << f.flags;
  }
}

int s_fdPeer = -1;

int Writer() {
  vx::write(s_fdPeer, "ok", 2);
  return 0;
}

TEST(SockLib, ABlockingReadLetsLowerTasksRunUntilItsDataComes) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  iosSocketAdd(sv[0]);
  iosSocketAdd(sv[1]);
  s_fdPeer = sv[1];
  host::runInTaskFn(
      [&] {
        // The writer is below this task: it runs only while the read waits.
        taskSpawn("tWriter", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Writer));
        char ac[4] = {};
        EXPECT_EQ(vx::read(sv[0], ac, sizeof ac), 2);
        EXPECT_STREQ(ac, "ok");
      },
      50);
  vx::close(sv[0]);
  vx::close(sv[1]);
}

TEST(SockLib, AWriteToAClosedPeerFailsWithoutASignal) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  iosSocketAdd(sv[0]);
  iosSocketAdd(sv[1]);
  vx::close(sv[1]);
  host::runInTaskFn([&] {
    EXPECT_EQ(vx::write(sv[0], "x", 1), -1);
    EXPECT_EQ(errnoGet(), EPIPE);
  });
  vx::close(sv[0]);
  // A non-blocking read of an empty socket: the would-block error.
  int sp[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp), 0);
  iosSocketAdd(sp[0]);
  iosSocketAdd(sp[1]);
  host::runInTaskFn([&] {
    int on = 1;
    vx::ioctl(sp[0], FIONBIO, reinterpret_cast<intptr_t>(&on));
    char c;
    EXPECT_EQ(vx::read(sp[0], &c, 1), -1);
    EXPECT_EQ(errnoGet(), EWOULDBLOCK);
  });
  vx::close(sp[0]);
  vx::close(sp[1]);
}

}  // namespace
