#include "routeSock.h"

#include "ipcomNet.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "checkedCopy.h"
#include "ifLib.h"
#include "iosLib.h"
#include "kernelHost.h"

namespace {

constexpr size_t kAnswersKept = 64;
constexpr size_t kWrittenKept = 256;

struct RouteSock {
  std::deque<std::vector<uint8_t>> answers;
};

std::mutex s_lock;  // the open sockets, their answers, the written log
std::set<RouteSock*> s_socks;
std::deque<std::vector<uint8_t>> s_written;
int s_drvNum = -1;

// The addresses of a message by kind, host order; false for a form the
// stack does not take.
struct Parsed {
  rt_msghdr hdr;
  uint32_t addr[RTAX_MAX];
};

bool parse(const std::vector<uint8_t>& msg, Parsed* p) {
  if (msg.size() < sizeof(rt_msghdr)) return false;
  std::memcpy(&p->hdr, msg.data(), sizeof p->hdr);
  const rt_msghdr& h = p->hdr;
  if (h.rtm_version != RTM_VERSION || h.rtm_msglen != msg.size() || (h.rtm_addrs & ~0xFFu) != 0 ||
      (h.rtm_addrs & RTA_DST) == 0)
    return false;
  const size_t count = static_cast<size_t>(std::popcount(h.rtm_addrs));
  if (msg.size() != sizeof(rt_msghdr) + count * sizeof(rt_sockaddr_in)) return false;
  const uint8_t* at = msg.data() + sizeof(rt_msghdr);
  for (int k = 0; k < RTAX_MAX; k++) {
    p->addr[k] = 0;
    if ((h.rtm_addrs & (1u << k)) == 0) continue;
    rt_sockaddr_in sa;
    std::memcpy(&sa, at, sizeof sa);
    at += sizeof sa;
    if (sa.sin_len != sizeof sa || sa.sin_family != AF_INET) return false;
    p->addr[k] = ntohl(sa.sin_addr);
  }
  return true;
}

// The table's change a message asks for; its error code.
int apply(const Parsed& p) {
  const rt_msghdr& h = p.hdr;
  if (h.rtm_type != RTM_ADD && h.rtm_type != RTM_DELETE) return EOPNOTSUPP;
  const bool bHost = (h.rtm_flags & RTF_HOST) != 0 || (h.rtm_addrs & RTA_NETMASK) == 0;
  const uint32_t mask = bHost ? 0xFFFFFFFFu : p.addr[2];
  const uint32_t gateway = (h.rtm_addrs & RTA_GATEWAY) != 0 ? p.addr[1] : 0;
  // Up, done and static are what every route through here is.
  const int flags = static_cast<int>(h.rtm_flags & ~static_cast<uint32_t>(RTF_UP | RTF_DONE | RTF_STATIC)) |
                    (bHost ? RTF_HOST : 0);
  return host::routeTableChange(h.rtm_type, p.addr[0], mask, gateway, h.rtm_index, flags);
}

ssize_t sockWrite(intptr_t, const char* buffer, size_t nBytes) {
  if (buffer == nullptr || nBytes > RT_MSG_MAX) {
    errno = EINVAL;
    return -1;
  }
  std::vector<uint8_t> msg(nBytes);
  if (!host::copyChecked(msg.data(), buffer, nBytes)) return -1;
  {
    std::lock_guard<std::mutex> l(s_lock);
    s_written.push_back(msg);
    if (s_written.size() > kWrittenKept) s_written.pop_front();
  }
  Parsed p;
  if (!parse(msg, &p)) {
    errno = EINVAL;
    return -1;
  }
  const int err = apply(p);
  rt_msghdr answer = p.hdr;
  answer.rtm_errno = static_cast<uint32_t>(err);
  answer.rtm_flags |= RTF_DONE;
  std::memcpy(msg.data(), &answer, sizeof answer);
  std::lock_guard<std::mutex> l(s_lock);
  for (RouteSock* s : s_socks) {
    s->answers.push_back(msg);
    if (s->answers.size() > kAnswersKept) s->answers.pop_front();
  }
  return static_cast<ssize_t>(nBytes);
}

ssize_t sockRead(intptr_t value, char* buffer, size_t maxBytes) {
  std::vector<uint8_t> msg;
  {
    std::lock_guard<std::mutex> l(s_lock);
    auto* s = reinterpret_cast<RouteSock*>(value);
    if (s->answers.empty()) {
      errno = EWOULDBLOCK;
      return -1;
    }
    msg = std::move(s->answers.front());
    s->answers.pop_front();
  }
  const size_t n = std::min(maxBytes, msg.size());
  if (n > 0 && (buffer == nullptr || !host::copyChecked(buffer, msg.data(), n))) {
    errno = EFAULT;
    return -1;
  }
  return static_cast<ssize_t>(n);
}

int sockClose(intptr_t value) {
  auto* s = reinterpret_cast<RouteSock*>(value);
  {
    std::lock_guard<std::mutex> l(s_lock);
    s_socks.erase(s);
  }
  delete s;
  return 0;
}

int routeSockOpen() {
  static std::once_flag once;
  std::call_once(once, [] {
    s_drvNum = iosDrvInstall(nullptr, nullptr, nullptr, &sockClose, &sockRead, &sockWrite, nullptr);
  });
  if (s_drvNum < 0) {
    errno = ENFILE;
    return -1;
  }
  auto* s = new RouteSock;
  {
    std::lock_guard<std::mutex> l(s_lock);
    s_socks.insert(s);
  }
  const int fd = host::iosDriverFdOpen(s_drvNum, reinterpret_cast<intptr_t>(s));
  if (fd < 0) sockClose(reinterpret_cast<intptr_t>(s));
  return fd;
}

}  // namespace

namespace vx {

int socket(int domain, int type, int protocol) {
  host::preemptPoint();
  if (domain == PF_ROUTE) {
    if (type != SOCK_RAW) {
      errno = EPROTONOSUPPORT;
      return -1;
    }
    return routeSockOpen();
  }
  return host::ipSocketOpen(domain, type, protocol);
}

}  // namespace vx

namespace host {

std::vector<std::vector<uint8_t>> routeSockWritten() {
  std::lock_guard<std::mutex> l(s_lock);
  std::vector<std::vector<uint8_t>> v(s_written.begin(), s_written.end());
  s_written.clear();
  return v;
}

}  // namespace host
