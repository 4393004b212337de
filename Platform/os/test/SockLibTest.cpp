// Sockets of the firmware: connecting with a time-out, and blocking reads
// and writes that give up the processor.
#include "sockLib.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

int s_fdPeer = -1;

int Writer() {
  vx::write(s_fdPeer, "ok", 2);
  return 0;
}

TEST(SockLib, ABlockingReadLetsLowerTasksRunUntilItsDataComes) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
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
  ::close(sv[0]);
  ::close(sv[1]);
}

TEST(SockLib, AWriteToAClosedPeerFailsWithoutASignal) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  ::close(sv[1]);
  host::runInTaskFn([&] {
    EXPECT_EQ(vx::write(sv[0], "x", 1), -1);
    EXPECT_EQ(errnoGet(), EPIPE);
  });
  ::close(sv[0]);
  // A non-blocking read of an empty socket: the would-block error.
  int sp[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sp), 0);
  host::runInTaskFn([&] {
    int on = 1;
    vx::ioctl(sp[0], FIONBIO, reinterpret_cast<intptr_t>(&on));
    char c;
    EXPECT_EQ(vx::read(sp[0], &c, 1), -1);
    EXPECT_EQ(errnoGet(), EWOULDBLOCK);
  });
  ::close(sp[0]);
  ::close(sp[1]);
}

}  // namespace
