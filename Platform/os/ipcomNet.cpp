/*
 * Joins Ethernet drivers to a small IPv4 stack. Receive copies each incoming frame out of its mBlk
 * chain, answers ARP and echo requests for the interface, and gives other frames to Classify,
 * which learns ARP answers, wakes waiting pings and collects UDP datagrams. In the other direction
 * route picks an interface, SendIp resolves the MAC and builds the headers, and SendThrough passes
 * the frame on. One mutex guards the shared state; it is not recursive, so functions that take it,
 * such as RefreshPort, must be called with it free. A driver attached by ipcom_drv_eth_init stays
 * down until ifconfig brings it up.
 */
#include "ipcomNet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "ifLib.h"
#include "ipcomStack.h"
#include "kernelHost.h"
#include "muxLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Bounds the taken queue of each interface: when a 1025th frame comes in, the oldest is discarded.
constexpr size_t kTakenKept = 1024;
constexpr uint32_t kDefaultNet = 0xAC140000u;  // 172.20.0.0
constexpr uint32_t kDefaultMask = 0xFFFFFC00u;  // /22
// Largest frame in either direction, Ethernet header included: Receive counts a longer one as
// dropped, SendThrough refuses it with ERROR.
constexpr size_t kMaxFrame = 1522;

struct Attached {
  host::IpIf ipIf;
  END_OBJ* pEnd;
  // For the port this is the IPv4 binding, through which SendThrough also sends ARP frames. A
  // loaded driver is sent to through its function table instead.
  void* cookie;
  // Frames the stack did not answer itself, oldest first, kept until ipIfTaken collects them.
  std::deque<std::vector<uint8_t>> taken;
  unsigned answered = 0;
  unsigned dropped = 0;  // short, oversized or damaged frames for the stack
  // The board's Ethernet port (no loaded driver): bound through the
  // multiplexer, its address the port's table address.
  bool port = false;
  // The port's second binding, for ARP; kept because detaching must undo both.
  void* arpCookie = nullptr;
};

// Guards s_ifs with the fields of its entries, s_arp, s_waiters, each waiter's done flag and the
// two id counters.
std::mutex s_lock;
// The order matters: route takes the first match and returns its index, and erasing an entry moves
// the later ones down by one.
std::vector<std::unique_ptr<Attached>> s_ifs;

// The ARP cache (address to MAC, host order), shared by the interfaces.
std::map<uint32_t, std::array<uint8_t, 6>> s_arp;

// A task waiting for an ARP answer from ip, or for the echo reply id/seq
// from ip; the receive routine marks it done and gives its semaphore.
struct Waiter {
  bool echo;
  uint32_t ip;
  // Compared for echo waiters only; an ARP waiter is matched by address and leaves both 0.
  uint16_t id, seq;
  SEM_ID sem;
  bool done = false;
};
// Wait adds an entry and Unwait removes and deletes it, so a pointer found here under s_lock is
// still alive.
std::vector<Waiter*> s_waiters;
uint16_t s_ident = 0;
uint16_t s_pingId = 0;

// Caller holds s_lock.
Attached* byName(const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& a : s_ifs)
    if (a->ipIf.name == name) return a.get();
  return nullptr;
}

Attached* byEnd(const END_OBJ* pEnd) {
  for (auto& a : s_ifs)
    if (a->pEnd == pEnd) return a.get();
  return nullptr;
}

uint16_t Checksum(const uint8_t* p, size_t n) { return host::ipstack::checksum(p, n); }

// One's complement sum of big-endian words, folded to 16 bits and inverted. Words FFFF and 0002
// add up to 10001, fold to 0002 and give FFFD. An odd last byte counts as the high half of a word.
// Over data that already holds its correct checksum the result is 0, which is how Classify
// verifies packets.
uint16_t Sum(const uint8_t* p, size_t n, uint32_t sum) {
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n & 1) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint32_t Get32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24), p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8), p[3] = static_cast<uint8_t>(v);
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v >> 8), p[1] = static_cast<uint8_t>(v); }

// The stack's answer to a frame for the interface itself; empty when the
// frame is not an ARP request or echo request for its address.
std::vector<uint8_t> Answer(const host::IpIf& i, const std::vector<uint8_t>& f) {
  if (i.addr == 0 || f.size() < 14) return {};
  const uint16_t type = static_cast<uint16_t>(f[12] << 8 | f[13]);
  // An ARP request fills 42 bytes: 14 of Ethernet header and 28 of ARP. Operation 1 at offset 20
  // is a request, and offset 38 holds the address asked for.
  if (type == 0x0806 && f.size() >= 42 && f[20] == 0 && f[21] == 1 && Get32(&f[38]) == i.addr) {
    std::vector<uint8_t> r(42);
    std::memcpy(&r[0], &f[6], 6);
    std::memcpy(&r[6], i.mac, 6);
    r[12] = 0x08, r[13] = 0x06;
    std::memcpy(&r[14], &f[14], 6);  // hardware and protocol types and sizes
    r[20] = 0, r[21] = 2;
    std::memcpy(&r[22], i.mac, 6);
    Put32(&r[28], i.addr);
    std::memcpy(&r[32], &f[22], 10);  // the requester's MAC and address
    return r;
  }
  if (type != 0x0800 || f.size() < 34) return {};
  const size_t ihl = (f[14] & 0x0F) * 4u;
  const size_t total = static_cast<size_t>(f[16] << 8 | f[17]);
  // The lengths come from the sender, so they are checked against the real frame before they are
  // used as offsets. The 8 bytes beyond the header leave room for the ICMP header.
  if ((f[14] >> 4) != 4 || ihl < 20 || total < ihl + 8 || 14 + total > f.size()) return {};
  if (f[23] != 1 || Get32(&f[30]) != i.addr || f[14 + ihl] != 8) return {};
  // Copies only what the IP total length covers, which cuts off Ethernet padding: a 60-byte frame
  // with a total of 32 gives a 46-byte reply. IP options and the echo data are carried over.
  std::vector<uint8_t> r(f.begin(), f.begin() + 14 + total);
  std::memcpy(&r[0], &f[6], 6);
  std::memcpy(&r[6], i.mac, 6);
  Put32(&r[26], i.addr);
  std::memcpy(&r[30], &f[26], 4);
  r[22] = 64;
  // A checksum field must be zero while its own sum is computed; the ICMP field below is cleared
  // for the same reason.
  r[24] = r[25] = 0;
  const uint16_t ipSum = Checksum(&r[14], ihl);
  r[24] = static_cast<uint8_t>(ipSum >> 8), r[25] = static_cast<uint8_t>(ipSum);
  uint8_t* icmp = &r[14 + ihl];
  icmp[0] = 0;
  icmp[2] = icmp[3] = 0;
  const uint16_t s = Checksum(icmp, total - ihl);
  icmp[2] = static_cast<uint8_t>(s >> 8), icmp[3] = static_cast<uint8_t>(s);
  return r;
}

// Sends through a loaded driver, or (no function table: the board's
// port) through the multiplexer's binding cookie.
int SendThrough(END_OBJ* pEnd, const std::vector<uint8_t>& frame, void* pCookie = nullptr) {
  const bool bMux = pEnd->pFuncTable == nullptr;
  if (frame.size() < 14 || frame.size() > kMaxFrame || (bMux ? pCookie == nullptr : pEnd->pFuncTable->send == nullptr))
    return ERROR;
  // M_DONTWAIT makes an exhausted pool fail the send at once instead of blocking the caller.
  M_BLK_ID m = netTupleGet(pEnd->pNetPool, static_cast<int>(frame.size()), M_DONTWAIT, MT_DATA, 1);
  if (m == nullptr) return ERROR;
  std::memcpy(m->mBlkHdr.mData, frame.data(), frame.size());
  m->mBlkHdr.mLen = static_cast<int>(frame.size());
  m->mBlkHdr.mFlags |= M_PKTHDR;
  m->mBlkPktHdr.len = m->mBlkHdr.mLen;
  if (bMux) {
    const int r = muxSend(pCookie, m);
    if (r != OK) netMblkClChainFree(m);  // refused: the frame is still ours
    return r;
  }
  // Unlike the multiplexer path, only END_ERR_BLOCK leaves the chain with the caller; after any
  // other result it is not touched again.
  const int r = pEnd->pFuncTable->send(pEnd, m);
  if (r == END_ERR_BLOCK) netMblkClChainFree(m);  // refused for now: the frame is still ours
  return r;
}

// Whether dst is for the interface: its address, its network's broadcast
// or the limited broadcast; *pBroadcast tells which.
bool ForUs(const host::IpIf& i, uint32_t dst, bool* pBroadcast) {
  *pBroadcast = dst == 0xFFFFFFFFu || (i.mask != 0 && dst == (i.addr | ~i.mask));
  return i.addr != 0 && (dst == i.addr || *pBroadcast);
}

// What a received frame means to the stack beyond its answers: an ARP
// entry learned (waiters woken), an echo reply for a waiting ping, or a
// UDP datagram for the sockets. Caller holds s_lock; the semaphores to
// give and the datagram to deliver are handed out, to act on unlocked.
void Classify(Attached& a, const std::vector<uint8_t>& f, std::vector<SEM_ID>& wake,
              std::vector<host::ipstack::Datagram>& udp) {
  const uint16_t type = Get16(&f[12]);
  auto wakeFor = [&](bool echo, uint32_t ip, uint16_t id, uint16_t seq) {
    for (Waiter* w : s_waiters) {
      // A waiter already done is skipped, so a repeated answer does not give its semaphore twice.
      if (w->done || w->echo != echo || w->ip != ip || (echo && (w->id != id || w->seq != seq))) continue;
      w->done = true;
      wake.push_back(w->sem);
    }
  };
  if (type == 0x0806) {
    if (f.size() < 42 || Get16(&f[14]) != 1 || Get16(&f[16]) != 0x0800 || f[18] != 6 || f[19] != 4) {
      a.dropped++;
      return;
    }
    const uint32_t sender = Get32(&f[28]);
    // Only ARP answers (operation 2) are learned here; the sender of a request for our own address
    // is learned in Receive.
    if (sender == 0 || Get16(&f[20]) != 2) return;
    std::array<uint8_t, 6> mac;
    std::memcpy(mac.data(), &f[22], 6);
    s_arp[sender] = mac;
    wakeFor(false, sender, 0, 0);
    return;
  }
  if (type != 0x0800) return;
  if (f.size() < 34) {
    a.dropped++;
    return;
  }
  const uint8_t* ip = &f[14];
  const size_t ihl = (ip[0] & 0x0F) * 4u;
  const size_t total = Get16(&ip[2]);
  // A header with a correct checksum sums to 0. The total length may be shorter than the frame,
  // since short frames are padded, but never longer.
  if ((ip[0] >> 4) != 4 || ihl < 20 || total < ihl || 14 + total > f.size() || Sum(ip, ihl, 0) != 0) {
    a.dropped++;
    return;
  }
  bool bBroadcast = false;
  if (!ForUs(a.ipIf, Get32(&ip[16]), &bBroadcast)) return;
  // The mask covers the more-fragments bit and the 13-bit offset but leaves out don't-fragment:
  // 0x4000 passes, 0x2000 is dropped.
  if ((Get16(&ip[6]) & 0x3FFF) != 0) {
    a.dropped++;  // fragments are not put together here
    return;
  }
  const uint8_t* pl = ip + ihl;
  const size_t n = total - ihl;
  const uint32_t src = Get32(&ip[12]);
  if (ip[9] == 1) {
    if (n < 8) {
      a.dropped++;
      return;
    }
    // Type 0 is an echo reply; its id and sequence number must both match the request a waiter
    // sent.
    if (pl[0] == 0 && Sum(pl, n, 0) == 0) wakeFor(true, src, Get16(&pl[4]), Get16(&pl[6]));
    return;
  }
  if (ip[9] != 17) return;
  // The UDP header has a length of its own, which may be less than the IP payload; the checksum
  // and the data below follow it.
  const size_t udpLen = n >= 8 ? Get16(&pl[4]) : 0;
  if (n < 8 || udpLen < 8 || udpLen > n) {
    a.dropped++;
    return;
  }
  // In UDP over IPv4 a checksum field of 0 means the sender computed none, so there is nothing to
  // verify.
  if (Get16(&pl[6]) != 0) {
    // The pseudo header: addresses, protocol and length.
    uint32_t seed = (src >> 16) + (src & 0xFFFF) + (Get32(&ip[16]) >> 16) + (Get32(&ip[16]) & 0xFFFF) + 17 + udpLen;
    if (Sum(pl, udpLen, seed) != 0) {
      a.dropped++;
      return;
    }
  }
  host::ipstack::Datagram d;
  d.src = src;
  d.dst = Get32(&ip[16]);
  d.srcPort = Get16(&pl[0]);
  d.dstPort = Get16(&pl[2]);
  d.broadcast = bBroadcast;
  d.data.assign(pl + 8, pl + udpLen);
  udp.push_back(std::move(d));
}

void RefreshPort();

// The receive routine the stack gives an attached driver.
void Receive(END_OBJ* pEnd, M_BLK_ID m) {
  std::vector<uint8_t> frame;
  const int len = netMblkChainLength(m);
  // The copy takes the whole chain: only a chain that fits is copied.
  if (len > 0 && len <= static_cast<int>(kMaxFrame)) {
    frame.resize(static_cast<size_t>(len));
    netMblkToBufCopy(m, reinterpret_cast<char*>(frame.data()), nullptr);
  }
  // The chain is freed on every path from here on, because the rest works on the copy alone.
  netMblkClChainFree(m);
  // Brings the port's address up to date before the frame is matched against it. It takes s_lock
  // itself and so has to run before the block below.
  RefreshPort();
  std::vector<uint8_t> answer;
  std::vector<SEM_ID> wake;
  std::vector<host::ipstack::Datagram> udp;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byEnd(pEnd);
    // Frames for a detached or downed interface vanish without being counted as dropped.
    if (a == nullptr || !a->ipIf.up) return;
    if (len > static_cast<int>(kMaxFrame)) {
      a->dropped++;
      return;
    }
    // A frame answered here goes neither to Classify nor into taken. An empty frame, from a chain
    // without data, gets no answer and is counted as dropped below.
    answer = Answer(a->ipIf, frame);
    if (answer.empty()) {
      if (frame.size() < 14)
        a->dropped++;
      else
        Classify(*a, frame, wake, udp);
      a->taken.push_back(std::move(frame));
      if (a->taken.size() > kTakenKept) a->taken.pop_front();
    } else {
      a->answered++;
      if (frame[12] == 0x08 && frame[13] == 0x06) {
        // A request for our address also tells us the requester's MAC.
        std::array<uint8_t, 6> mac;
        std::memcpy(mac.data(), &frame[22], 6);
        if (Get32(&frame[28]) != 0) s_arp[Get32(&frame[28])] = mac;
      }
    }
  }
  // Done after s_lock is released, because a woken task takes that lock at once in Await to read
  // its done flag.
  for (SEM_ID s : wake) semGive(s);
  for (auto& d : udp) host::ipstack::deliverUdp(std::move(d));
  if (!answer.empty()) {
    void* cookie = nullptr;
    {
      std::lock_guard<std::mutex> l(s_lock);
      // Looked up again because the lock was free in between; if the port has gone, the cookie
      // stays null and SendThrough refuses.
      if (Attached* a = byEnd(pEnd)) cookie = a->cookie;
    }
    SendThrough(pEnd, answer, cookie);
  }
}

// The board port's binding: every ARP and IPv4 frame is the stack's.
int PortReceive(void*, long, M_BLK_ID m, LL_HDR_INFO*, void* pSpare) {
  Receive(static_cast<END_OBJ*>(pSpare), m);
  // Receive has already freed the chain, so the frame is reported as consumed.
  return 1;
}

// The board port's address on the segment: its table address, unless
// that is still the host's listen address (or a loopback one).
void RefreshPort() {
  const std::vector<host::NetIf> list = host::netIfList();
  if (list.empty()) return;
  const uint32_t listen = host::netListenAddress();
  uint32_t addr = list.front().ipAddr;
  // Address 0 marks the port as unconfigured: Answer, ForUs, route and ipSocketRefusal then all
  // pass over it.
  if (addr == listen || (addr >> 24) == 127) addr = 0;
  std::lock_guard<std::mutex> l(s_lock);
  for (auto& a : s_ifs) {
    if (!a->port) continue;
    a->ipIf.addr = addr;
    a->ipIf.mask = list.front().netmask;
    std::memcpy(a->ipIf.mac, list.front().mac, 6);
  }
}

bool ParseMac(const char* t, uint8_t* mac) {
  for (int i = 0; i < 6; ++i) {
    if (i > 0 && *t++ != ':') return false;
    unsigned v = 0;
    int digits = 0;
    // Takes up to three digits so that a group such as "123" is seen as too long and refused
    // below; one digit is enough, so "0:1:2:a:b:c" parses.
    for (; std::isxdigit(static_cast<unsigned char>(*t)) && digits < 3; ++t, ++digits)
      v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(*t)) ? *t - '0' : (*t | 0x20) - 'a' + 10);
    if (digits == 0 || digits > 2) return false;
    mac[i] = static_cast<uint8_t>(v);
  }
  return *t == 0;
}

bool IsNetmask(uint32_t m) { return m == 0 || ((~m + 1) & ~m) == 0; }

}  // namespace

extern "C" {

int ipcom_drv_eth_init(const char* drvname, int drvunit, void*) {
  host::preemptPoint();
  END_OBJ* pEnd = endFindByName(drvname, drvunit);
  void* cookie = muxTkCookieGet(drvname, drvunit);
  if (pEnd == nullptr || cookie == nullptr || pEnd->pFuncTable == nullptr) return -1;
  char name[END_NAME_MAX + 12];
  std::snprintf(name, sizeof name, "%s%d", drvname, drvunit);
  auto a = std::make_unique<Attached>();
  // Starts down and without address or mask; the MTU comes from the driver's MIB table and the MAC
  // from the ioctl below, staying zero if the driver has none.
  a->ipIf = host::IpIf{name, 0, 0, {}, pEnd->mib2Tbl.ifMtu, false};
  if (pEnd->pFuncTable->ioctl != nullptr)
    pEnd->pFuncTable->ioctl(pEnd, static_cast<int>(EIOCGADDR), reinterpret_cast<char*>(a->ipIf.mac));
  a->pEnd = pEnd;
  a->cookie = cookie;
  {
    std::lock_guard<std::mutex> l(s_lock);
    // A name or driver already attached is refused, since byName and byEnd each return one entry.
    if (byName(name) != nullptr || byEnd(pEnd) != nullptr) return -1;
    s_ifs.push_back(std::move(a));
  }
  // Hooked up last, so that the first frame delivered already finds its interface in the list.
  host::muxEndStackAttach(pEnd, &Receive);
  return 0;
}

// Accepts exactly three forms: "name up" or "name down", "name MTU value", and "name address
// netmask mask lladdr mac up" (or down). Anything else returns -1. In the two longer forms the
// driver is set first, and the stack's record changes only if the driver accepted.
int ifconfig(const char* pcArgs) {
  host::preemptPoint();
  if (pcArgs == nullptr) return -1;
  char buf[256];
  if (std::strlen(pcArgs) >= sizeof buf) return -1;
  std::snprintf(buf, sizeof buf, "%s", pcArgs);
  const char* tok[8];
  int n = 0;
  for (char* save = nullptr; n < 8; ++n) {
    tok[n] = strtok_r(n == 0 ? buf : nullptr, " ", &save);
    if (tok[n] == nullptr) break;
  }
  // The loop reaches 8 only when an eighth word was found, one more than the longest form has.
  if (n < 2 || n == 8) return -1;
  END_OBJ* pEnd = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byName(tok[0]);
    if (a == nullptr) return -1;
    pEnd = a->pEnd;
  }
  auto upDown = [](const char* t, bool* pUp) {
    // The comma stores the state and then returns true, so the result tells whether the word was
    // known.
    if (std::strcmp(t, "up") == 0) return *pUp = true, true;
    if (std::strcmp(t, "down") == 0) return *pUp = false, true;
    return false;
  };
  bool up = false;
  if (n == 2) {
    if (!upDown(tok[1], &up)) return -1;
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byName(tok[0]);
    if (a == nullptr) return -1;
    a->ipIf.up = up;
    return 0;
  }
  if (n == 3) {
    if (std::strcmp(tok[1], "MTU") != 0) return -1;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(tok[2], &end, 10);
    // strtol would accept leading blanks and a sign, so the first character must be a digit; the
    // end check refuses trailing text such as "1500x".
    if (*tok[2] < '0' || *tok[2] > '9' || *end != 0 || errno != 0 || v < 0 || v > 0xFFFF) return -1;
    const int mtu = static_cast<int>(v);
    // Set commands carry their value in the data pointer.
    if (pEnd->pFuncTable->ioctl == nullptr ||
        pEnd->pFuncTable->ioctl(pEnd, static_cast<int>(EIOCSIFMTU), reinterpret_cast<char*>(static_cast<intptr_t>(mtu))) != 0)
      return -1;
    std::lock_guard<std::mutex> l(s_lock);
    if (Attached* a = byName(tok[0])) a->ipIf.mtu = mtu;
    return 0;
  }
  uint32_t addr, mask;
  uint8_t mac[6];
  if (n != 7 || std::strcmp(tok[2], "netmask") != 0 || std::strcmp(tok[4], "lladdr") != 0 ||
      !ipParseOctets(tok[1], &addr) || addr == 0 || !ipParseOctets(tok[3], &mask) || !IsNetmask(mask) ||
      !ParseMac(tok[5], mac) || !upDown(tok[6], &up))
    return -1;
  if (pEnd->pFuncTable->ioctl == nullptr ||
      pEnd->pFuncTable->ioctl(pEnd, static_cast<int>(EIOCSADDR), reinterpret_cast<char*>(mac)) != 0)
    return -1;
  std::lock_guard<std::mutex> l(s_lock);
  // Looked up again because the lock was not held during the driver call, and the interface may
  // have been detached meanwhile.
  Attached* a = byName(tok[0]);
  if (a == nullptr) return -1;
  a->ipIf.addr = addr;
  a->ipIf.mask = mask;
  std::memcpy(a->ipIf.mac, mac, 6);
  a->ipIf.up = up;
  return 0;
}

}  // extern "C"

namespace host {

bool ipAttachEthernetPort() {
  const std::vector<NetIf> list = netIfList();
  if (list.empty()) return false;
  const NetIf& n = list.front();
  END_OBJ* pEnd = endFindByName(n.name, n.unit);
  if (pEnd == nullptr) return false;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (byEnd(pEnd) != nullptr) return false;
  }
  // pEnd is passed as the spare argument, which PortReceive casts back to find the interface.
  void* ip = muxBind(n.name, n.unit, &PortReceive, nullptr, nullptr, nullptr, 0x0800, "IPv4", pEnd);
  void* arp = muxBind(n.name, n.unit, &PortReceive, nullptr, nullptr, nullptr, 0x0806, "ARP", pEnd);
  // Both bindings are needed; if one failed, the other is undone so that nothing stays half
  // attached.
  if (ip == nullptr || arp == nullptr) {
    if (ip != nullptr) muxUnbind(ip, 0x0800, reinterpret_cast<void*>(&PortReceive));
    if (arp != nullptr) muxUnbind(arp, 0x0806, reinterpret_cast<void*>(&PortReceive));
    return false;
  }
  auto a = std::make_unique<Attached>();
  a->ipIf = IpIf{std::string(n.name) + std::to_string(n.unit), 0, 0, {}, pEnd->mtu > 0 ? pEnd->mtu : 1500, true};
  a->pEnd = pEnd;
  a->cookie = ip;
  a->arpCookie = arp;
  a->port = true;
  {
    std::lock_guard<std::mutex> l(s_lock);
    s_ifs.push_back(std::move(a));
  }
  // Fills in the address, mask and MAC, which were left zero above.
  RefreshPort();
  return true;
}

// Joins or leaves a multicast group on the board's port: -1 when ifAddr is not the port's address,
// otherwise 0 or an errno value.
int ipPortGroup(uint32_t ifAddr, uint32_t group, bool join) {
  RefreshPort();
  void* cookie = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    for (auto& a : s_ifs)
      if (a->port && a->ipIf.addr != 0 && a->ipIf.addr == ifAddr) cookie = a->cookie;
  }
  if (cookie == nullptr) return -1;
  if ((group >> 28) != 0xE) return EINVAL;
  char mac[6] = {0x01, 0x00, 0x5E, static_cast<char>((group >> 16) & 0x7F), static_cast<char>(group >> 8),
                 static_cast<char>(group)};
  const STATUS r = join ? muxMCastAddrAdd(cookie, mac) : muxMCastAddrDel(cookie, mac);
  return r == OK ? 0 : (join ? ENOBUFS : EADDRNOTAVAIL);
}

void ipDetachEthernetPort() {
  std::unique_ptr<Attached> gone;
  {
    std::lock_guard<std::mutex> l(s_lock);
    for (auto it = s_ifs.begin(); it != s_ifs.end(); ++it) {
      if (!(*it)->port) continue;
      // The entry leaves the list first, so a frame arriving before the unbinding finds no
      // interface. The unbinding then runs without s_lock, which PortReceive needs.
      gone = std::move(*it);
      s_ifs.erase(it);
      break;
    }
  }
  if (!gone) return;
  muxUnbind(gone->cookie, 0x0800, reinterpret_cast<void*>(&PortReceive));
  muxUnbind(gone->arpCookie, 0x0806, reinterpret_cast<void*>(&PortReceive));
}

void ipIfDetachEnd(const END_OBJ* pEnd) {
  std::lock_guard<std::mutex> l(s_lock);
  for (auto it = s_ifs.begin(); it != s_ifs.end(); ++it) {
    if ((*it)->pEnd == pEnd) {
      s_ifs.erase(it);
      return;
    }
  }
}

std::vector<IpIf> ipIfList() {
  std::lock_guard<std::mutex> l(s_lock);
  std::vector<IpIf> out;
  for (auto& a : s_ifs)
    if (!a->port) out.push_back(a->ipIf);  // the port is listed as the adapter it is
  return out;
}

// Changes the stack's record only, without telling the driver; a null pointer leaves that value as
// it was.
bool ipIfSetTable(const char* ifName, const uint32_t* pAddr, const uint32_t* pMask) {
  std::lock_guard<std::mutex> l(s_lock);
  Attached* a = byName(ifName);
  if (a == nullptr) return false;
  if (pAddr != nullptr) a->ipIf.addr = *pAddr;
  if (pMask != nullptr) a->ipIf.mask = *pMask;
  return true;
}

// Gives the errno with which a socket call on addr is to be refused, or 0 when no interface here
// claims it. Binding is refused for an interface's own address, other use for any address on its
// network.
int ipSocketRefusal(uint32_t addr, bool bBind) {
  RefreshPort();
  std::lock_guard<std::mutex> l(s_lock);
  bool bAny = false;
  for (auto& a : s_ifs) {
    if (a->ipIf.addr == 0) continue;
    bAny = true;
    if (bBind && addr == a->ipIf.addr) return EADDRNOTAVAIL;
    if (!bBind && ((addr ^ a->ipIf.addr) & a->ipIf.mask) == 0) return ENETUNREACH;
  }
  // The bus network before its interface has an address.
  if (!bAny && !s_ifs.empty() && ((addr ^ kDefaultNet) & kDefaultMask) == 0) return bBind ? EADDRNOTAVAIL : ENETUNREACH;
  return 0;
}

std::vector<std::vector<uint8_t>> ipIfTaken(const char* ifName) {
  std::lock_guard<std::mutex> l(s_lock);
  std::vector<std::vector<uint8_t>> out;
  Attached* a = byName(ifName);
  if (a == nullptr) return out;
  // Hands the frames over and empties the queue, so the next call returns only later ones.
  out.assign(a->taken.begin(), a->taken.end());
  a->taken.clear();
  return out;
}

int ipIfSend(const char* ifName, const std::vector<uint8_t>& frame) {
  END_OBJ* pEnd = nullptr;
  void* cookie = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byName(ifName);
    if (a == nullptr || !a->ipIf.up) return ERROR;
    pEnd = a->pEnd;
    cookie = a->cookie;
  }
  return SendThrough(pEnd, frame, cookie);
}

unsigned ipIfAnswered(const char* ifName) {
  std::lock_guard<std::mutex> l(s_lock);
  Attached* a = byName(ifName);
  return a != nullptr ? a->answered : 0;
}

}  // namespace host

namespace host {

unsigned ipIfDropped(const char* ifName) {
  std::lock_guard<std::mutex> l(s_lock);
  Attached* a = byName(ifName);
  return a != nullptr ? a->dropped : 0;
}

void arpCacheFlush() {
  std::lock_guard<std::mutex> l(s_lock);
  s_arp.clear();
}

}  // namespace host

namespace {

// The ARP request for target from the interface, as a whole frame.
std::vector<uint8_t> ArpRequest(const host::IpIf& i, uint32_t target) {
  // 60 bytes is the shortest Ethernet frame without its check sequence; the ARP data ends at 42
  // and the rest is zero padding. The target's MAC field also stays zero, being what is asked for.
  std::vector<uint8_t> f(60, 0);
  std::memset(&f[0], 0xFF, 6);
  std::memcpy(&f[6], i.mac, 6);
  Put16(&f[12], 0x0806);
  Put16(&f[14], 1);
  Put16(&f[16], 0x0800);
  f[18] = 6, f[19] = 4;
  Put16(&f[20], 1);
  std::memcpy(&f[22], i.mac, 6);
  Put32(&f[28], i.addr);
  Put32(&f[38], target);
  return f;
}

// Adds a waiter; the caller removes it with Unwait before its semaphore
// goes.
Waiter* Wait(bool echo, uint32_t ip, uint16_t id, uint16_t seq) {
  // The waiter must be registered before the request goes out, or a quick answer would find nobody
  // waiting. The semaphore starts empty, so the first semTake blocks until Classify's match gives
  // it.
  auto* w = new Waiter{echo, ip, id, seq, semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
  if (w->sem == nullptr) {
    delete w;
    return nullptr;
  }
  std::lock_guard<std::mutex> l(s_lock);
  s_waiters.push_back(w);
  return w;
}

bool Unwait(Waiter* w) {
  bool done;
  {
    std::lock_guard<std::mutex> l(s_lock);
    // Once the entry is out of the list no new match can reach it; done is read under the same
    // lock, so an answer that came just after the timeout still counts.
    s_waiters.erase(std::remove(s_waiters.begin(), s_waiters.end(), w), s_waiters.end());
    done = w->done;
  }
  semDelete(w->sem);
  delete w;
  return done;
}

// Waits until the waiter is done or the tick count passes.
bool Await(Waiter* w, ULONG ulStart, ULONG ulTicks) {
  for (;;) {
    {
      std::lock_guard<std::mutex> l(s_lock);
      if (w->done) return true;
    }
    // Unsigned subtraction stays right when the tick counter wraps. Each round waits only for what
    // is left: 30 of 60 ticks gone leaves 30.
    const ULONG ulGone = tickGet() - ulStart;
    if (ulGone >= ulTicks) return false;
    semTake(w->sem, static_cast<_Vx_ticks_t>(ulTicks - ulGone));
  }
}

// The MAC of target on the route's interface: cached, else by ARP.
bool Resolve(const host::ipstack::Route& r, uint32_t target, uint8_t* mac, int tries, ULONG ulTicks) {
  host::IpIf i;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (r.ifIndex < 0 || static_cast<size_t>(r.ifIndex) >= s_ifs.size()) return false;
    // Works on a copy, because s_lock is free while the request is sent and awaited.
    i = s_ifs[static_cast<size_t>(r.ifIndex)]->ipIf;
    if (target == i.addr) {
      std::memcpy(mac, i.mac, 6);
      return true;
    }
    // Entries do not age: one stays until a newer answer replaces it or arpCacheFlush clears the
    // cache.
    auto it = s_arp.find(target);
    if (it != s_arp.end()) {
      std::memcpy(mac, it->second.data(), 6);
      return true;
    }
  }
  for (int t = 0; t < tries; ++t) {
    Waiter* w = Wait(false, target, 0, 0);
    if (w == nullptr) return false;
    const ULONG ulStart = tickGet();
    // The send result is not needed: a request that could not go out ends as a timeout of this
    // try.
    host::ipIfSend(i.name.c_str(), ArpRequest(i, target));
    Await(w, ulStart, ulTicks);
    if (Unwait(w)) {
      std::lock_guard<std::mutex> l(s_lock);
      // The waiter carries no MAC, so it is read from the cache; a flush in between makes the call
      // fail.
      auto it = s_arp.find(target);
      if (it == s_arp.end()) return false;
      std::memcpy(mac, it->second.data(), 6);
      return true;
    }
  }
  return false;
}

int SendIp(const host::ipstack::Route& r, uint32_t dst, uint8_t protocol, const std::vector<uint8_t>& payload,
           ULONG ulArpTicks, uint8_t ttl = 64) {
  // Packets are not split: with an MTU of 1500 the payload may be 1480 bytes at most.
  if (payload.size() + 20 > static_cast<size_t>(r.mtu > 0 ? r.mtu : 1500)) return EMSGSIZE;
  uint8_t mac[6];
  if (r.broadcast) {
    std::memset(mac, 0xFF, 6);
  } else if (!Resolve(r, dst, mac, 1, ulArpTicks)) {
    return EHOSTUNREACH;
  }
  std::string name;
  std::vector<uint8_t> f(14 + 20);
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (r.ifIndex < 0 || static_cast<size_t>(r.ifIndex) >= s_ifs.size()) return ENETDOWN;
    const host::IpIf& i = s_ifs[static_cast<size_t>(r.ifIndex)]->ipIf;
    // The route was chosen under an earlier hold of the lock. If the interface went down, changed
    // its address or moved in the list since then, the source no longer fits and the packet is
    // refused.
    if (!i.up || i.addr != r.src) return ENETDOWN;
    name = i.name;
    std::memcpy(&f[0], mac, 6);
    std::memcpy(&f[6], i.mac, 6);
    Put16(&f[14 + 4], ++s_ident);
  }
  Put16(&f[12], 0x0800);
  uint8_t* ip = &f[14];
  ip[0] = 0x45;
  Put16(&ip[2], static_cast<uint16_t>(20 + payload.size()));
  ip[8] = ttl;
  ip[9] = protocol;
  Put32(&ip[12], r.src);
  Put32(&ip[16], dst);
  // Computed once the other header fields are set, while the checksum field itself is still zero.
  Put16(&ip[10], Checksum(ip, 20));
  f.insert(f.end(), payload.begin(), payload.end());
  // Padding to the Ethernet minimum is not part of the IP total length, so the receiver can cut it
  // off.
  if (f.size() < 60) f.resize(60, 0);
  return host::ipIfSend(name.c_str(), f) == OK ? 0 : ENOBUFS;
}

// A dotted address, or a name of the host table; host order.
bool AddressOf(const char* text, uint32_t* pAddr) {
  if (text == nullptr) return false;
  if (ipParseOctets(text, pAddr)) return true;
  // hostGetByName returns the address in network order, hence the conversion below.
  const int a = hostGetByName(text);
  if (a == ERROR) return false;
  *pAddr = ntohl(static_cast<uint32_t>(a));
  return true;
}

// Ticks per second, at least 1, because ping divides by it.
ULONG OneSecond() { return static_cast<ULONG>(sysClkRateGet() > 0 ? sysClkRateGet() : 1); }

constexpr size_t kPingData = 56;

// One echo request to dst, its reply awaited for a second (the address
// resolution included); true when the matching reply came.
bool EchoOnce(uint32_t dst, uint16_t id, uint16_t seq, ULONG* pElapsed) {
  host::ipstack::Route r;
  if (!host::ipstack::route(dst, 0, &r) || r.broadcast) return false;
  const ULONG ulStart = tickGet();
  // Our own address counts as answered at once, with no frame sent.
  if (r.local) {
    *pElapsed = 0;
    return true;
  }
  std::vector<uint8_t> icmp(8 + kPingData);
  icmp[0] = 8;
  Put16(&icmp[4], id);
  Put16(&icmp[6], seq);
  for (size_t k = 0; k < kPingData; ++k) icmp[8 + k] = static_cast<uint8_t>(k);
  Put16(&icmp[2], Checksum(icmp.data(), icmp.size()));
  Waiter* w = Wait(true, dst, id, seq);
  if (w == nullptr) return false;
  // Await counts from ulStart, taken before the address was resolved, so ticks spent on ARP
  // shorten the wait for the reply.
  if (SendIp(r, dst, 1, icmp, OneSecond()) == 0) Await(w, ulStart, OneSecond());
  *pElapsed = tickGet() - ulStart;
  return Unwait(w);
}

}  // namespace

namespace host::ipstack {

uint16_t checksum(const uint8_t* p, size_t n, uint32_t seed) { return Sum(p, n, seed); }

bool route(uint32_t dst, uint32_t src, Route* out) {
  RefreshPort();
  std::lock_guard<std::mutex> l(s_lock);
  for (size_t k = 0; k < s_ifs.size(); ++k) {
    const IpIf& i = s_ifs[k]->ipIf;
    // A nonzero src restricts the choice to the interface with that address; 0 leaves every
    // interface that is up and has an address open.
    if (!i.up || i.addr == 0 || (src != 0 && src != i.addr)) continue;
    const bool bLimited = dst == 0xFFFFFFFFu;
    // There is no gateway: apart from the limited broadcast, only destinations on an interface's
    // own network have a route.
    const bool bNet = ((dst ^ i.addr) & i.mask) == 0;
    if (!bLimited && !bNet) continue;
    *out = Route{static_cast<int>(k), i.addr, i.mask, i.mtu, bLimited || dst == (i.addr | ~i.mask), dst == i.addr};
    return true;
  }
  return false;
}

bool isOwnAddress(uint32_t addr) {
  RefreshPort();
  std::lock_guard<std::mutex> l(s_lock);
  for (auto& a : s_ifs)
    if (a->ipIf.addr != 0 && a->ipIf.addr == addr) return true;
  return false;
}

int sendIp(const Route& r, uint32_t dst, uint8_t protocol, const std::vector<uint8_t>& payload, uint8_t ttl) {
  return SendIp(r, dst, protocol, payload, OneSecond(), ttl);
}

}  // namespace host::ipstack

extern "C" {

STATUS arpResolve(const char* targetAddr, char* pHwAddr, int numTries, int numTicks) {
  host::preemptPoint();
  uint32_t target;
  host::ipstack::Route r;
  if (pHwAddr == nullptr || !AddressOf(targetAddr, &target) || !host::ipstack::route(target, 0, &r) ||
      r.broadcast)
    return ERROR;
  uint8_t mac[6];
  // Zero or negative counts are raised to one try and one tick.
  if (!Resolve(r, target, mac, std::max(numTries, 1), static_cast<ULONG>(std::max(numTicks, 1)))) return ERROR;
  std::memcpy(pHwAddr, mac, 6);
  return OK;
}

STATUS ping(const char* host, int numPackets, ULONG options) {
  host::preemptPoint();
  if (host == nullptr || numPackets < 0) return ERROR;
  bool bSilent = (options & PING_OPT_SILENT) != 0;
  static const char kSilent[] = "-silent ";
  // The option may also be given in front of the host name; the length leaves out the terminating
  // zero but includes the blank, so the name starts right after it.
  if (std::strncmp(host, kSilent, sizeof kSilent - 1) == 0) {
    bSilent = true;
    host += sizeof kSilent - 1;
  }
  if (numPackets == 0) numPackets = 1;
  uint32_t dst;
  if (!AddressOf(host, &dst)) {
    if (!bSilent) std::printf("ping: unknown host %s\n", host);
    return ERROR;
  }
  uint16_t id;
  {
    std::lock_guard<std::mutex> l(s_lock);
    // One id serves the whole run and n is the sequence number, so a late reply to an earlier
    // request does not count for the current one.
    id = ++s_pingId;
  }
  char text[INET_ADDR_LEN];
  struct in_addr in;
  in.s_addr = htonl(dst);
  inet_ntoa_b(in, text);
  if (!bSilent) std::printf("PING %s: %u data bytes\n", host, static_cast<unsigned>(kPingData));
  int received = 0;
  for (int n = 0; n < numPackets; ++n) {
    const ULONG ulStart = tickGet();
    ULONG ulElapsed = 0;
    if (EchoOnce(dst, id, static_cast<uint16_t>(n), &ulElapsed)) {
      ++received;
      if (!bSilent)
        std::printf("%u bytes from %s: icmp_seq=%d. time=%lu. ms\n", static_cast<unsigned>(kPingData + 8), text, n,
                    ulElapsed * 1000 / OneSecond());
    }
    // One request a second.
    const ULONG ulGone = tickGet() - ulStart;
    // Only the rest of the second is slept: at 60 ticks a second, a reply after 10 ticks leaves
    // 50. After the last request there is no pause.
    if (n + 1 < numPackets && ulGone < OneSecond()) taskDelay(static_cast<_Vx_ticks_t>(OneSecond() - ulGone));
  }
  if (!bSilent) {
    std::printf("----%s PING Statistics----\n%d packets transmitted, %d packets received, %d%% packet loss\n", host,
                numPackets, received, (numPackets - received) * 100 / numPackets);
    if (received == 0) std::printf("no answer from %s\n", host);
  }
  std::fflush(stdout);
  // One reply is enough for OK, whatever the loss.
  return received > 0 ? OK : ERROR;
}

int ipnet_cmd_ping(int argc, char** argv) {
  host::preemptPoint();
  if (argv == nullptr) return -1;
  const char* host = nullptr;
  bool bSilent = false;
  // Starts at 1 because argv[0] is the command itself. A second host or an unknown option prints
  // the usage line and returns -1.
  for (int k = 1; k < argc; ++k) {
    const char* a = argv[k];
    if (a == nullptr) return -1;
    if (std::strcmp(a, "-silent") == 0) {
      bSilent = true;
    } else if (a[0] == '-' || host != nullptr) {
      std::printf("usage: ping [-silent] host\n");
      return -1;
    } else {
      host = a;
    }
  }
  if (host == nullptr) {
    std::printf("usage: ping [-silent] host\n");
    return -1;
  }
  return ping(host, 1, bSilent ? static_cast<ULONG>(PING_OPT_SILENT) : 0ul) == OK ? 0 : -1;
}

}  // extern "C"
