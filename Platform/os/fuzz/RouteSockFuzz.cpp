// The routing socket on arbitrary messages. Properties: a write either
// refuses the bytes (-1, EINVAL) and answers nothing and leaves the route
// table alone, or takes them whole and answers once, with the same bytes
// but for the done flag and an error code the stack knows, having changed
// the table by at most one route, and only when the answer says 0.
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ifLib.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "routeSock.h"

namespace {

int g_fd = -1;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::muxReset();
  Check(ifAddrSet("fei0", "192.168.0.10") == OK);
  Check(ifMaskSet("fei0", static_cast<int>(0xFFFFFF00u)) == OK);
  g_fd = vx::socket(PF_ROUTE, SOCK_RAW, 0);
  Check(g_fd >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_fd < 0) LLVMFuzzerInitialize(nullptr, nullptr);
  host::netTablesReset();
  // One route there already, so that deletes and repeated adds meet one.
  static const uint8_t kDefault[] = {108, 0, 4, 1, 0, 0, 0, 0, 0x43, 8, 0, 0, 7, 0, 0, 0};
  std::vector<uint8_t> seed(108, 0);
  memcpy(seed.data(), kDefault, sizeof kDefault);
  const uint8_t kAddrs[3][8] = {{16, 2, 0, 0, 0, 0, 0, 0}, {16, 2, 0, 0, 192, 168, 0, 1}, {16, 2, 0, 0, 0, 0, 0, 0}};
  for (int i = 0; i < 3; i++) memcpy(seed.data() + 60 + 16 * i, kAddrs[i], 8);
  Check(vx::write(g_fd, seed.data(), seed.size()) == 108);
  uint8_t reply[RT_MSG_MAX + 8];
  Check(vx::read(g_fd, reply, sizeof reply) == 108 && reply[24] == 0);
  const size_t before = host::routeList().size();

  errno = 0;
  const ssize_t n = vx::write(g_fd, data, size);
  const int e = errno;
  const ssize_t r = vx::read(g_fd, reply, sizeof reply);
  const size_t after = host::routeList().size();
  if (n < 0) {
    Check(e == EINVAL && r < 0 && after == before);
    return 0;
  }
  Check(static_cast<size_t>(n) == size && static_cast<size_t>(r) == size && size <= RT_MSG_MAX);
  Check(vx::read(g_fd, reply + 0, 0) < 0);  // one answer only
  rt_msghdr sent, answer;
  memcpy(&sent, data, sizeof sent);
  memcpy(&answer, reply, sizeof answer);
  Check(answer.rtm_flags == (sent.rtm_flags | RTF_DONE));
  Check(memcmp(data + 28, reply + 28, size - 28) == 0 && memcmp(data, reply, 8) == 0);
  Check(memcmp(data + 12, reply + 12, 12) == 0);
  const uint32_t err = answer.rtm_errno;
  Check(err == 0 || err == EEXIST || err == ESRCH || err == ENETUNREACH || err == EOPNOTSUPP);
  if (err != 0) Check(after == before);
  else if (sent.rtm_type == RTM_ADD) Check(after == before + 1);
  else Check(after + 1 == before);
  return 0;
}
