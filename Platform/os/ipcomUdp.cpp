// The stack's UDP sockets on its attached interfaces. A socket keeps its
// host descriptor (the number the firmware holds, and the host's side
// when it is bound to any address); the stack's side is a record beside
// it, found by that number.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "checkedCopy.h"
#include "errnoLib.h"
#include "ifLib.h"
#include "ipcomNet.h"
#include "ipcomStack.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "semLib.h"
#include "sockLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

using host::ipstack::Datagram;

// Bound of each socket's queue: with 16 datagrams waiting, deliverUdp drops the 17th and counts it
// in s_drops.
constexpr size_t kQueueLength = 16;
constexpr uint16_t kEphemeralFirst = 49152;
// The largest IPv4 total length less both headers: 65535 - 20 - 8 = 65507. One byte more fails
// with EMSGSIZE before anything is built.
constexpr size_t kMaxUdpData = 65507;
// Options given at this level are translated by sockOptionToHost; those at other levels go to the
// host with their numbers unchanged.
constexpr int kBoardSol = 0xFFFF;

// The table holds one reference, and a call that found the record holds another while it works. A
// close in the middle of a receive therefore leaves the record and its semaphore alive until that
// receive has returned.
struct Sock {
  int fd = -1;
  // A raw IPv4 socket (SOCK_RAW): it only sends, of its protocol or, with
  // the header included, of the header's. Its host descriptor is a UDP
  // socket that carries a UDP datagram to the host's networks.
  bool raw = false;
  int protocol = 0;
  bool hdrIncl = false;
  bool reuse = false, broadcast = false;
  bool bound = false;      // the stack's side has a port
  uint32_t addr = 0;       // bound address, host order; 0 any
  uint16_t port = 0;
  bool hostBound = false;  // bound to any address: the host's side receives too
  bool hostOnly = false;   // bound to a host address: the stack stays out
  bool closed = false;
  // Groups joined on the board port's address (interface, group; host
  // order): the port's list holds them until dropped or closed.
  std::vector<std::pair<uint32_t, uint32_t>> groups;
  // Filled by deliverUdp and emptied by Receive, both under s_lock.
  std::deque<Datagram> queue;
  // Binary, and only a hint to look again: several datagrams may arrive for one give, so Receive
  // checks the queue before each wait and does not count gives.
  SEM_ID sem = nullptr;
  ~Sock() {
    if (sem != nullptr) semDelete(sem);
  }
};

// Guards the table, the port counter, the drop count and the queues. Receive lets it go before it
// waits; held there, it would keep deliverUdp from queueing the datagram waited for.
std::mutex s_lock;
// Only IPv4 UDP and raw sockets have an entry. For other descriptors Find gives null, and the
// calls below pass them on to the host.
std::map<int, std::shared_ptr<Sock>> s_socks;
uint16_t s_nextPort = kEphemeralFirst;
unsigned s_drops = 0;

std::shared_ptr<Sock> Find(int fd) {
  std::lock_guard<std::mutex> l(s_lock);
  auto it = s_socks.find(fd);
  return it != s_socks.end() ? it->second : nullptr;
}

// Sets the host's errno and the firmware's error status together, so both show the same cause. The
// -1 lets a caller fail in one return statement.
int Fail(int e) {
  errno = e;
  errnoSet(e);
  return -1;
}

// The host's record or the board stack's (length byte 16, family byte).
bool ToHost(const sockaddr* a, socklen_t len, sockaddr_in* out) {
  // A shorter length is refused before the copy, which reads the full 16 bytes whatever the caller
  // passed.
  if (a == nullptr || len < static_cast<socklen_t>(sizeof(sockaddr_in))) return false;
  std::memcpy(out, a, sizeof *out);
  const auto* b = reinterpret_cast<const unsigned char*>(a);
  // Port and address lie at the same offsets in both layouts; only the first two bytes differ. A
  // board record starts 16, 2, which a little-endian host reads as family 0x0210, so the family is
  // written anew.
  if (b[0] == 16 && b[1] == AF_INET) out->sin_family = AF_INET;
  return out->sin_family == AF_INET;
}

// Caller holds s_lock. Whether the stack's port may be taken for addr.
bool PortFree(uint16_t port, uint32_t addr, bool reuse) {
  for (auto& [fd, s] : s_socks) {
    if (!s->bound || s->port != port) continue;
    if (s->addr != 0 && addr != 0 && s->addr != addr) continue;
    // Sharing needs the reuse option on both sockets; one that did not ask for it keeps its port
    // to itself.
    if (!(reuse && s->reuse)) return false;
  }
  return true;
}

// Caller holds s_lock, and must mark the port as bound before letting it go, or the next caller
// could be given the same one. Returns 0 when no port is free.
uint16_t Ephemeral() {
  // One full round of 65536 - 49152 = 16384 ports, so the search ends even when all are taken.
  for (unsigned n = 0; n < 65536u - kEphemeralFirst; ++n) {
    const uint16_t p = s_nextPort;
    // Goes on from the last port handed out, so a port just released is not given again at once.
    // After 65535 it wraps to 49152, never into the lower ports.
    s_nextPort = s_nextPort == 65535 ? kEphemeralFirst : static_cast<uint16_t>(s_nextPort + 1);
    // Asked for address 0 without reuse, the strictest case: the port is then unused on every
    // address of the stack.
    if (PortFree(p, 0, false)) return p;
  }
  return 0;
}

// The mode is read from the host descriptor, so O_NONBLOCK set there also governs waits on the
// stack's queue. If fcntl fails, the socket counts as blocking.
bool NonBlocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && (fl & O_NONBLOCK) != 0;
}

void FillFrom(uint32_t src, uint16_t port, sockaddr* from, socklen_t* fromLen) {
  if (from == nullptr || fromLen == nullptr) return;
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(src);
  // A short buffer gets only the leading bytes, but the length reported afterwards is the full 16,
  // which tells the caller that the address was cut.
  const size_t n = std::min<size_t>(static_cast<size_t>(*fromLen), sizeof in);
  std::memcpy(from, &in, n);
  *fromLen = sizeof in;
}

// Waits on a host socket with the processor given up.
bool HostWait(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  host::hostWaitBegin();
  const int r = ::poll(&p, 1, ms);
  host::hostWaitEnd();
  return r > 0;
}

// A receive on a socket of the stack: queued datagrams first, then (bound
// to any address) the host's; ticks < 0 waits without limit.
long Receive(const std::shared_ptr<Sock>& s, void* buf, size_t len, int flags, uint32_t* pSrc, uint16_t* pPort,
             sockaddr* from, socklen_t* fromLen, long ticks) {
  const bool bNoWait = (flags & MSG_DONTWAIT) != 0 || NonBlocking(s->fd);
  // The limit is measured from here over the whole call, so wake-ups that bring no datagram do not
  // extend it.
  const ULONG ulStart = tickGet();
  // About 10 ms in ticks: 10 at a rate of 1000 per second. At 60 the division gives 0, and the
  // lower bound of 1 keeps the loop from spinning without a sleep.
  const int slice = std::max(1, sysClkRateGet() / 100);
  for (;;) {
    Datagram d;
    bool bGot = false;
    {
      std::lock_guard<std::mutex> l(s_lock);
      // Tested before the queue, so once the socket is closed even datagrams already queued are no
      // longer handed out.
      if (s->closed) return Fail(EBADF);
      if (!s->queue.empty()) {
        d = std::move(s->queue.front());
        if (!(flags & MSG_PEEK)) s->queue.pop_front();
        bGot = true;
      }
    }
    if (bGot) {
      // A datagram longer than the buffer is cut without an error: 100 bytes into a buffer of 40
      // return 40.
      const size_t n = std::min(len, d.data.size());
      if (n > 0) std::memcpy(buf, d.data.data(), n);
      if (pSrc != nullptr) *pSrc = d.src;
      if (pPort != nullptr) *pPort = d.srcPort;
      FillFrom(d.src, d.srcPort, from, fromLen);
      return static_cast<long>(n);
    }
    if (s->hostBound) {
      sockaddr_in in{};
      socklen_t inLen = sizeof in;
      const ssize_t n = ::recvfrom(s->fd, buf, len, (flags & MSG_PEEK) | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&in),
                                   &inLen);
      if (n >= 0) {
        if (pSrc != nullptr) *pSrc = ntohl(in.sin_addr.s_addr);
        if (pPort != nullptr) *pPort = ntohs(in.sin_port);
        FillFrom(ntohl(in.sin_addr.s_addr), ntohs(in.sin_port), from, fromLen);
        return n;
      }
      // An empty host socket is no failure, just the sign to go on to the wait; other errors end
      // the receive.
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(errno);
    }
    if (bNoWait) return Fail(EWOULDBLOCK);
    long wait = WAIT_FOREVER;
    if (ticks >= 0) {
      const ULONG ulGone = tickGet() - ulStart;
      // Comes after both sources were looked at, so a limit of 0 still takes a datagram that is
      // already there and otherwise fails with ETIMEDOUT.
      if (ulGone >= static_cast<ULONG>(ticks)) return Fail(ETIMEDOUT);
      wait = ticks - static_cast<long>(ulGone);
    }
    // A datagram arriving at the host's socket does not give the semaphore. The wait is therefore
    // cut into slices, and the host socket is looked at again after each; a socket of the stack
    // alone can sleep its whole limit.
    if (s->hostBound && (wait < 0 || wait > slice)) wait = slice;
    semTake(s->sem, static_cast<_Vx_ticks_t>(wait));
  }
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The top byte is widened before its shift, since as an int a value of 0x80 or more would run into
// the sign bit. The other bytes fit.
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A raw socket's send: one IPv4 datagram, of the header given (header
// included: its total length in host order, as the stack's raw sockets
// take it) or of the socket's protocol. Into an attached network it
// leaves with its own time to live, protocol and addresses; the stack
// fills the identification and the header checksum. Anywhere else only a
// UDP datagram can be carried: its data goes out of the host socket from
// the listen address (the host's source port) to the header's address and
// port, with the header's time to live. The whole length, or -1.
ssize_t SendRaw(const std::shared_ptr<Sock>& s, const void* buf, size_t len, const sockaddr_in& to) {
  const auto* p = static_cast<const uint8_t*>(buf);
  bool bHdrIncl;
  uint8_t protocol;
  {
    std::lock_guard<std::mutex> l(s_lock);
    // Both are copied under the lock, so one send works with one setting even if setsockopt
    // changes it meanwhile.
    bHdrIncl = s->hdrIncl;
    protocol = static_cast<uint8_t>(s->protocol);
  }
  if (len > 0xFFFF) return Fail(EMSGSIZE);
  uint32_t src = 0, dst = ntohl(to.sin_addr.s_addr);
  uint8_t ttl = 64;
  std::vector<uint8_t> seg;
  if (bHdrIncl) {
    if (len < 20) return Fail(EINVAL);
    // The low four bits count 32-bit words: a first byte of 0x45 means version 4 and 5 * 4 = 20
    // bytes of header; 0x46 means 24, with 4 bytes of options.
    const size_t ihl = (p[0] & 0x0Fu) * 4u;
    uint16_t total;
    std::memcpy(&total, p + 2, sizeof total);
    if ((p[0] >> 4) != 4 || ihl < 20 || ihl > len || total != len) return Fail(EINVAL);
    ttl = p[8];
    protocol = p[9];
    src = Be32(p + 12);
    // With the header included, its destination replaces the one in the caller's address.
    dst = Be32(p + 16);
    // Only the payload is kept. Options in the given header are skipped and do not go out.
    seg.assign(p + ihl, p + len);
  } else {
    seg.assign(p, p + len);
  }
  // The UDP length field must match the payload exactly. Tested here, it lets the code below read
  // the ports and skip 8 bytes without further checks.
  const bool bUdp = protocol == IPPROTO_UDP && seg.size() >= 8 && Be16(&seg[4]) == seg.size();
  host::ipstack::Route r;
  if (host::ipstack::route(dst, src, &r)) {
    if (r.local) {
      // For the stack itself: a UDP datagram reaches its sockets.
      if (!bUdp) return Fail(EOPNOTSUPP);
      Datagram d{r.src, dst, Be16(&seg[0]), Be16(&seg[2]), false, {seg.begin() + 8, seg.end()}};
      host::ipstack::deliverUdp(std::move(d));
      return static_cast<ssize_t>(len);
    }
    if (const int e = host::ipstack::sendIp(r, dst, protocol, seg, ttl)) return Fail(e);
    return static_cast<ssize_t>(len);
  }
  if (!bUdp) return Fail(protocol == IPPROTO_UDP ? EINVAL : EPROTONOSUPPORT);
  const uint16_t dstPort = Be16(&seg[2]);
  if (dstPort == 0) return Fail(EINVAL);
  if (const int e = host::ipSocketRefusal(dst, false)) return Fail(e);
  sockaddr_in own{};
  socklen_t ownLen = sizeof own;
  if (::getsockname(s->fd, reinterpret_cast<sockaddr*>(&own), &ownLen) != 0) return Fail(errno);
  // Port 0 means that the host socket was not bound yet. The first such send binds it, and later
  // ones keep the same source port.
  if (own.sin_port == 0) {
    own = sockaddr_in{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr =
        htonl(host::netListenAddress() != 0 ? host::netListenAddress() : static_cast<uint32_t>(INADDR_LOOPBACK));
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) return Fail(errno);
  }
  const int lTtl = ttl, lOn = 1;
  // Set anew for each datagram, as each header may bring another time to live. Without the
  // broadcast option the host would refuse a broadcast destination.
  if (::setsockopt(s->fd, IPPROTO_IP, IP_TTL, &lTtl, sizeof lTtl) != 0 ||
      ::setsockopt(s->fd, SOL_SOCKET, SO_BROADCAST, &lOn, sizeof lOn) != 0)
    return Fail(errno);
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(dstPort);
  out.sin_addr.s_addr = htonl(dst);
  // The 8 header bytes are left out because the host's socket writes its own UDP header. The
  // result is still the caller's full length, headers included.
  const ssize_t n = ::sendto(s->fd, seg.data() + 8, seg.size() - 8, MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&out), sizeof out);
  return n >= 0 ? static_cast<ssize_t>(len) : Fail(errno);
}

}  // namespace

namespace host {

// Has to run before the descriptor is closed: the host may give the number out again at once, and
// a new socket would then meet the old record.
void ipSocketClosing(int fd) {
  std::shared_ptr<Sock> s;
  {
    std::lock_guard<std::mutex> l(s_lock);
    auto it = s_socks.find(fd);
    if (it == s_socks.end()) return;
    s = it->second;
    s->closed = true;
    s_socks.erase(it);
  }
  // Runs after s_lock was let go, on the reference taken above, since the table no longer holds
  // the record.
  for (const auto& [ifAddr, group] : s->groups) host::ipPortGroup(ifAddr, group, false);
  semGive(s->sem);  // a waiting receive sees the close
}

unsigned ipUdpQueueDrops() {
  std::lock_guard<std::mutex> l(s_lock);
  return s_drops;
}

namespace ipstack {

void deliverUdp(Datagram&& d) {
  std::vector<SEM_ID> wake;
  {
    std::lock_guard<std::mutex> l(s_lock);
    std::vector<Sock*> to;
    Sock* any = nullptr;
    for (auto& [fd, s] : s_socks) {
      if (!s->bound || s->closed || s->port != d.dstPort) continue;
      if (d.broadcast) {
        // A broadcast goes to each socket bound to any address with this port; a socket bound to
        // one address does not get it.
        if (s->addr == 0) to.push_back(s.get());
      } else if (s->addr == d.dst) {
        // An exact address match wins over a socket bound to any address, whichever the table
        // lists first, and ends the search. Otherwise the first "any" socket in descriptor order
        // gets the datagram.
        to.assign(1, s.get());
        break;
      } else if (s->addr == 0 && any == nullptr) {
        any = s.get();
      }
    }
    if (to.empty() && any != nullptr) to.push_back(any);
    for (Sock* s : to) {
      if (s->queue.size() >= kQueueLength) {
        // Counted per socket: a broadcast that finds two full queues adds 2. The newest datagram
        // is lost and the queued ones stay.
        ++s_drops;
        continue;
      }
      // A copy, not a move, because a broadcast may have more receivers in the list.
      s->queue.push_back(d);
      wake.push_back(s->sem);
    }
  }
  for (SEM_ID sem : wake) semGive(sem);
}

long recvFor(int fd, void* buf, size_t len, uint32_t* pSrc, uint16_t* pSrcPort, unsigned long ticks) {
  std::shared_ptr<Sock> s = Find(fd);
  if (s == nullptr) return Fail(EBADF);
  // A tick count that turns negative in the cast waits without limit.
  return Receive(s, buf, len, 0, pSrc, pSrcPort, nullptr, nullptr, static_cast<long>(ticks));
}

}  // namespace ipstack
}  // namespace host

namespace host {

// False means that the request is not handled here and pResult is untouched. True means that it
// was handled, successfully or not, with the outcome in pResult.
bool ipSocketIfRequest(int fd, int function, intptr_t arg, int* pResult) {
  constexpr unsigned kSiocgifbrdaddr = 0xC0200503u;
  if (static_cast<unsigned>(function) != kSiocgifbrdaddr) return false;
  std::shared_ptr<Sock> s = Find(fd);
  if (s == nullptr || !s->raw) return false;
  struct {
    char name[16];
    uint8_t addr[16];  // length, family, port, address
  } req;
  static_assert(sizeof req == 32);
  void* p = reinterpret_cast<void*>(arg);
  if (p == nullptr || !host::copyChecked(&req, p, sizeof req)) {
    *pResult = Fail(EFAULT);
    return true;
  }
  // The name comes from the caller and may fill all 16 bytes; the zero ends it before it is used
  // as a string.
  req.name[sizeof req.name - 1] = 0;
  char dotted[INET_ADDR_LEN];
  in_addr a;
  if (ifBroadcastGet(req.name, dotted) != OK || inet_pton(AF_INET, dotted, &a) != 1) {
    *pResult = Fail(ENXIO);
    return true;
  }
  std::memset(req.addr, 0, sizeof req.addr);
  req.addr[0] = 16;
  req.addr[1] = AF_INET;
  // Already in network order from inet_pton, so it is copied bytewise behind length, family and
  // port, the last left 0.
  std::memcpy(req.addr + 4, &a.s_addr, 4);
  *pResult = host::copyChecked(p, &req, sizeof req) ? 0 : Fail(EFAULT);
  return true;
}

int ipSocketOpen(int domain, int type, int protocol) {
  // The host gives no raw socket to an unprivileged process: a raw IPv4
  // socket is the stack's alone, over a host UDP socket.
  const bool bRaw = domain == AF_INET && type == SOCK_RAW;
  // The IPv4 header has one byte for the protocol, and SendRaw narrows the number to that.
  if (bRaw && (protocol < 0 || protocol > 255)) return Fail(EPROTONOSUPPORT);
  const int fd = bRaw ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) : ::socket(domain, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return Fail(errno);
  if (bRaw || (domain == AF_INET && type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP))) {
    auto s = std::make_shared<Sock>();
    s->fd = fd;
    s->raw = bRaw;
    s->protocol = protocol;
    // Created empty, so a first receive sleeps until a datagram or the close gives it.
    s->sem = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    if (s->sem == nullptr) {
      ::close(fd);
      return Fail(ENOBUFS);
    }
    std::lock_guard<std::mutex> l(s_lock);
    s_socks[fd] = std::move(s);
  }
  return fd;
}

}  // namespace host

namespace vx {

// Three outcomes for a socket with a record. An address of the stack binds only the record,
// another address only the host's socket, and address 0 binds both under one port number.
int bind(int fd, const struct sockaddr* addr, socklen_t addrLen) {
  host::preemptPoint();
  std::shared_ptr<Sock> s = Find(fd);
  sockaddr_in in;
  if (!ToHost(addr, addrLen, &in)) return Fail(addr == nullptr ? EFAULT : EAFNOSUPPORT);
  const uint32_t a = ntohl(in.sin_addr.s_addr);
  const uint16_t port = ntohs(in.sin_port);
  // The board's "any" is its own interfaces: on the host the address given
  // at start, never every interface of the machine.
  const uint32_t listen = host::netListenAddress() != 0 ? host::netListenAddress() : INADDR_LOOPBACK;
  if (s != nullptr && s->raw) return Fail(EOPNOTSUPP);
  if (s == nullptr) {
    if (const int e = host::ipSocketRefusal(a, true)) return Fail(e);
    if (a == 0) in.sin_addr.s_addr = htonl(listen);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 ? 0 : Fail(errno);
  }
  // A socket bound implicitly by its first sendto counts as bound too, so a later bind fails.
  if (s->bound || s->hostOnly) return Fail(EINVAL);
  if (a != 0 && host::ipstack::isOwnAddress(a)) {
    std::lock_guard<std::mutex> l(s_lock);
    // Chosen and recorded under one hold of the lock, so no other socket can take the port in
    // between.
    const uint16_t p = port != 0 ? port : Ephemeral();
    if (p == 0 || !PortFree(p, a, s->reuse)) return Fail(EADDRINUSE);
    s->bound = true, s->addr = a, s->port = p;
    return 0;
  }
  if (a != 0) {
    if (const int e = host::ipSocketRefusal(a, true)) return Fail(e);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return Fail(errno);
    s->hostOnly = true;
    return 0;
  }
  {
    std::lock_guard<std::mutex> l(s_lock);
    // Asked before the host bind, which could not be undone on this descriptor if the stack's port
    // turned out to be taken.
    if (port != 0 && !PortFree(port, 0, s->reuse)) return Fail(EADDRINUSE);
  }
  in.sin_addr.s_addr = htonl(listen);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return Fail(errno);
  sockaddr_in got{};
  socklen_t gotLen = sizeof got;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &gotLen);
  std::lock_guard<std::mutex> l(s_lock);
  // Recorded only after the host accepted the bind; a refusal leaves the record unbound, and the
  // caller may try again.
  s->bound = s->hostBound = true;
  s->addr = 0;
  // For port 0 the stack's side takes the number the host chose, so both sides answer on the same
  // port.
  s->port = port != 0 ? port : ntohs(got.sin_port);
  return 0;
}

int setsockopt(int fd, int level, int option, const void* value, socklen_t valueLen) {
  host::preemptPoint();
  int hostLevel = level, hostOption = option;
  if (level == kBoardSol && !host::sockOptionToHost(level, option, &hostLevel, &hostOption)) return Fail(ENOPROTOOPT);
  if (std::shared_ptr<Sock> s = Find(fd); s != nullptr && s->raw && hostLevel == IPPROTO_IP && hostOption == IP_HDRINCL) {
    if (value == nullptr || valueLen < static_cast<socklen_t>(sizeof(int))) return Fail(EINVAL);
    int v;
    std::memcpy(&v, value, sizeof v);
    std::lock_guard<std::mutex> l(s_lock);
    // Kept in the record alone and read by SendRaw; the host descriptor is a UDP socket and is not
    // told.
    s->hdrIncl = v != 0;
    return 0;
  }
  // Noted for the stack's side, then passed on below as well, because the host's socket needs the
  // same setting.
  if (std::shared_ptr<Sock> s = Find(fd); s != nullptr && hostLevel == SOL_SOCKET &&
                                           (hostOption == SO_REUSEADDR || hostOption == SO_BROADCAST)) {
    if (value == nullptr || valueLen < static_cast<socklen_t>(sizeof(int))) return Fail(EINVAL);
    int v;
    std::memcpy(&v, value, sizeof v);
    std::lock_guard<std::mutex> l(s_lock);
    (hostOption == SO_REUSEADDR ? s->reuse : s->broadcast) = v != 0;
  }
  if (std::shared_ptr<Sock> s = Find(fd); s != nullptr && hostLevel == IPPROTO_IP &&
                                           (hostOption == IP_ADD_MEMBERSHIP || hostOption == IP_DROP_MEMBERSHIP)) {
    // A membership on the board port's address is the stack's, never the host's.
    ip_mreq m;
    if (value == nullptr || valueLen < static_cast<socklen_t>(sizeof m)) return Fail(EINVAL);
    std::memcpy(&m, value, sizeof m);
    const uint32_t ifAddr = ntohl(m.imr_interface.s_addr), group = ntohl(m.imr_multiaddr.s_addr);
    const bool join = hostOption == IP_ADD_MEMBERSHIP;
    const std::pair<uint32_t, uint32_t> entry{ifAddr, group};
    const bool own = host::ipstack::isOwnAddress(ifAddr);
    {
      std::lock_guard<std::mutex> l(s_lock);
      const bool held = std::find(s->groups.begin(), s->groups.end(), entry) != s->groups.end();
      // A second join of the same group on the same interface is refused, which keeps each pair in
      // the list once.
      if (held && join) return Fail(EADDRINUSE);
      if (!held && !join && own) return Fail(EADDRNOTAVAIL);
    }
    const int r = host::ipPortGroup(ifAddr, group, join);
    // A positive result is an error number and 0 means that the stack took the request. A negative
    // one falls through to the host's setsockopt.
    if (r > 0) return Fail(r);
    if (r == 0) {
      std::lock_guard<std::mutex> l(s_lock);
      if (join)
        s->groups.push_back(entry);
      else
        s->groups.erase(std::find(s->groups.begin(), s->groups.end(), entry));
      return 0;
    }
  }
  return ::setsockopt(fd, hostLevel, hostOption, value, valueLen) == 0 ? 0 : Fail(errno);
}

int getsockopt(int fd, int level, int option, void* value, socklen_t* valueLen) {
  host::preemptPoint();
  int hostLevel = level, hostOption = option;
  if (level == kBoardSol && !host::sockOptionToHost(level, option, &hostLevel, &hostOption)) return Fail(ENOPROTOOPT);
  if (std::shared_ptr<Sock> s = Find(fd); s != nullptr && s->raw && hostLevel == IPPROTO_IP && hostOption == IP_HDRINCL) {
    if (value == nullptr || valueLen == nullptr || *valueLen < static_cast<socklen_t>(sizeof(int))) return Fail(EINVAL);
    int v;
    {
      std::lock_guard<std::mutex> l(s_lock);
      v = s->hdrIncl ? 1 : 0;
    }
    std::memcpy(value, &v, sizeof v);
    *valueLen = sizeof v;
    return 0;
  }
  return ::getsockopt(fd, hostLevel, hostOption, value, valueLen) == 0 ? 0 : Fail(errno);
}

ssize_t sendto(int fd, const void* buf, size_t len, int flags, const struct sockaddr* to, socklen_t toLen) {
  host::preemptPoint();
  if (buf == nullptr && len > 0) return Fail(EFAULT);
  std::shared_ptr<Sock> s = Find(fd);
  sockaddr_in in;
  if (to == nullptr) {
    // Sockets with a record keep no peer address, so each send must name its destination.
    if (s != nullptr) return Fail(EDESTADDRREQ);
    const ssize_t n = ::send(fd, buf, len, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
    return n >= 0 ? n : Fail(errno);
  }
  if (!ToHost(to, toLen, &in)) return Fail(EAFNOSUPPORT);
  if (s != nullptr && s->raw) return SendRaw(s, buf, len, in);
  const uint32_t dst = ntohl(in.sin_addr.s_addr);
  host::ipstack::Route r;
  // A bound address goes in as the wanted source. Without a route the datagram leaves through the
  // host's socket, unless it is bound to an address of the stack.
  if (s != nullptr && !s->hostOnly && host::ipstack::route(dst, s->bound ? s->addr : 0, &r)) {
    if (r.broadcast && !s->broadcast) return Fail(EACCES);
    if (len > kMaxUdpData) return Fail(EMSGSIZE);
    uint16_t srcPort;
    {
      std::lock_guard<std::mutex> l(s_lock);
      // A first send without a bind takes an ephemeral port on any address, so replies through the
      // stack find the socket. Only the stack's side is bound; hostBound stays false.
      if (!s->bound) {
        const uint16_t p = Ephemeral();
        if (p == 0) return Fail(EADDRINUSE);
        s->bound = true, s->addr = 0, s->port = p;
      }
      srcPort = s->port;
    }
    const uint16_t dstPort = ntohs(in.sin_port);
    // For the stack's own address the data goes straight into the receiver's queue, with no UDP
    // header or checksum built.
    if (r.local) {
      Datagram d{r.src, dst, srcPort, dstPort, false, {}};
      d.data.assign(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + len);
      host::ipstack::deliverUdp(std::move(d));
      return static_cast<ssize_t>(len);
    }
    std::vector<uint8_t> u(8 + len);
    u[0] = static_cast<uint8_t>(srcPort >> 8), u[1] = static_cast<uint8_t>(srcPort);
    u[2] = static_cast<uint8_t>(dstPort >> 8), u[3] = static_cast<uint8_t>(dstPort);
    u[4] = static_cast<uint8_t>(u.size() >> 8), u[5] = static_cast<uint8_t>(u.size());
    if (len > 0) std::memcpy(&u[8], buf, len);
    const uint32_t seed = (r.src >> 16) + (r.src & 0xFFFF) + (dst >> 16) + (dst & 0xFFFF) + 17 + u.size();
    uint16_t sum = host::ipstack::checksum(u.data(), u.size(), seed);
    // In UDP over IPv4 a field of 0 says that no checksum was computed, so a computed 0 is sent as
    // its equivalent 0xFFFF.
    if (sum == 0) sum = 0xFFFF;
    u[6] = static_cast<uint8_t>(sum >> 8), u[7] = static_cast<uint8_t>(sum);
    if (const int e = host::ipstack::sendIp(r, dst, 17, u)) return Fail(e);
    return static_cast<ssize_t>(len);
  }
  // Bound to an interface of the stack: nothing of it reaches the host.
  if (s != nullptr && s->bound && s->addr != 0) return Fail(ENETUNREACH);
  if (const int e = host::ipSocketRefusal(dst, false)) return Fail(e);
  const ssize_t n = ::sendto(fd, buf, len, flags | MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&in),
                             sizeof in);
  return n >= 0 ? n : Fail(errno);
}

ssize_t recvfrom(int fd, void* buf, size_t len, int flags, struct sockaddr* from, socklen_t* fromLen) {
  host::preemptPoint();
  if (buf == nullptr && len > 0) return Fail(EFAULT);
  if (std::shared_ptr<Sock> s = Find(fd)) {
    if (s->raw) return Fail(EOPNOTSUPP);
    return Receive(s, buf, len, flags, nullptr, nullptr, from, fromLen, -1);
  }
  for (;;) {
    // Never blocks inside the host call, which would keep the processor from other tasks; the
    // waiting is left to HostWait.
    const ssize_t n = ::recvfrom(fd, buf, len, flags | MSG_DONTWAIT, from, fromLen);
    if (n >= 0) return n;
    // The descriptor's mode is read again on each round, so a switch to non-blocking during the
    // wait takes effect within about 100 ms.
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || (flags & MSG_DONTWAIT) || NonBlocking(fd)) return Fail(errno);
    // The result is not needed: after data, an error or the time-out alike, the next recvfrom
    // decides.
    HostWait(fd, 100);
  }
}

}  // namespace vx
