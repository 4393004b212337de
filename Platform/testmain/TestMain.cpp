// Test binaries start the host layer in virtual-clock mode unless
// TALO4_CLOCK=real asks otherwise; firmware code then runs in layer tasks
// via runInTask.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernelHost.h"

namespace {

bool writeFile(const char* path, const char* text) {
  int fd = ::open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = ::write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
  ::close(fd);
  return ok;
}

// A test that starts controllers, or binds the runtime's fixed UDP ports,
// gets a loopback network of its own when CTest asks for one
// (TALO4_TEST_NETNS=1): its controllers then meet no other test's, so such
// tests run side by side. As root a network namespace is enough; otherwise
// a user namespace carries it, the user mapped to itself. The talo4s a
// test starts inherit the network.
bool enterOwnNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    char map[64];
    writeFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(uid), static_cast<unsigned>(uid));
    if (!writeFile("/proc/self/uid_map", map)) return false;
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(gid), static_cast<unsigned>(gid));
    if (!writeFile("/proc/self/gid_map", map)) return false;
  }
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  ::close(s);
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything starts a thread: a user namespace takes only a
  // process of one thread.
  const char* netns = std::getenv("TALO4_TEST_NETNS");
  if (netns && std::strcmp(netns, "1") == 0 && !enterOwnNetwork()) {
    std::fprintf(stderr, "test: no network of its own (%s); run it without TALO4_TEST_NETNS\n",
                 std::strerror(errno));
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const char* c = std::getenv("TALO4_CLOCK");
  host::kernelStart(c && std::strcmp(c, "real") == 0 ? host::ClockMode::Real
                                                     : host::ClockMode::Virtual);
  int rc = RUN_ALL_TESTS();
  host::kernelShutdown();
  return rc;
}
