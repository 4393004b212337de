/*
 * Answers the calls about network interfaces and keeps the route and host tables in memory. Each
 * call looks its interface up afresh: ifAt builds a record from the loopback, the adapters of
 * netIfList or the interfaces of ipIfList, getters read that record, and setters write to the
 * table the interface came from. Flags and broadcast addresses changed by a caller are laid over
 * it from s_ifState. Addresses are held in host byte order and turned to network order on the way
 * out.
 */
#include "ifLib.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <new>

#include "bootLine.h"
#include "checkedCopy.h"
#include "ipcomNet.h"
#include "kernelHost.h"
#include "muxLib.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// It guards s_ifState and s_hostsSeeded as well. It is not recursive, and ifAt, flagsOf and
// broadcastOf take it themselves, so look an interface up before locking.
std::mutex s_lock;  // lo0's mask, routes and hosts
uint32_t s_loopbackMask = 0xFF000000u;
std::vector<host::Route> s_routes;
std::vector<std::pair<std::string, uint32_t>> s_hosts;
bool s_hostsSeeded = false;

// A snapshot taken at the lookup: writing to it changes no interface.
struct IfRecord {
  char name[END_NAME_MAX + 8];
  uint32_t addr;  // 0 when none
  uint32_t mask;
  uint8_t mac[6];
  bool attached;  // by the stack to a loaded driver
  bool up;        // attached ones: their state in the stack
};

// What was changed of an interface's flags and broadcast address, by
// name; an interface without entry has its first flags and the broadcast
// address of its network.
struct IfState {
  int flags;
  uint32_t broadcast;  // 0: that of the network
};
std::map<std::string, IfState> s_ifState;

// Interface idx counted from 1, lo0 first.
bool ifAt(int idx, IfRecord* p) {
  if (idx == 1) {
    snprintf(p->name, sizeof(p->name), "lo0");
    p->addr = kLoopback;
    std::lock_guard<std::mutex> l(s_lock);
    p->mask = s_loopbackMask;
    memset(p->mac, 0, sizeof(p->mac));
    p->attached = false;
    p->up = true;
    return true;
  }
  if (idx < 2) return false;
  std::vector<host::NetIf> list = host::netIfList();
  // With two adapters, lo0 is 1, the adapters are 2 and 3, and the first attached interface is 4:
  // 4 - 2 - 2 gives entry 0.
  if (idx - 2 >= static_cast<int>(list.size())) {
    // Then the interfaces the stack attached to loaded drivers.
    std::vector<host::IpIf> ips = host::ipIfList();
    const size_t at = static_cast<size_t>(idx - 2) - list.size();
    if (at >= ips.size()) return false;
    snprintf(p->name, sizeof(p->name), "%s", ips[at].name.c_str());
    p->addr = ips[at].addr;
    p->mask = ips[at].mask;
    memcpy(p->mac, ips[at].mac, sizeof(p->mac));
    p->attached = true;
    p->up = ips[at].up;
    return true;
  }
  const host::NetIf& n = list[idx - 2];
  snprintf(p->name, sizeof(p->name), "%s%d", n.name, n.unit);
  p->addr = n.ipAddr;
  p->mask = n.netmask;
  memcpy(p->mac, n.mac, sizeof(p->mac));
  p->attached = false;
  p->up = true;
  return true;
}

// The index of the interface of that name (its record in *p), 0 when
// none.
int indexOf(const char* name, IfRecord* p) {
  if (name == nullptr) return 0;
  // The walk ends at the first index without an interface. *p is overwritten at each step, so it
  // means something only when the result is not 0.
  for (int i = 1; ifAt(i, p); i++)
    if (strcmp(p->name, name) == 0) return i;
  return 0;
}

bool ifByName(const char* name, IfRecord* p) { return indexOf(name, p) != 0; }

// The flags an interface starts with.
int baseFlags(const IfRecord& r) {
  if (strcmp(r.name, "lo0") == 0) return IFF_UP | IFF_LOOPBACK | IFF_RUNNING | IFF_MULTICAST;
  return IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_SIMPLEX | IFF_MULTICAST;
}

int flagsOf(const IfRecord& r) {
  int flags = baseFlags(r);
  {
    // The lock covers just the lookup; the record itself is the caller's copy.
    std::lock_guard<std::mutex> l(s_lock);
    auto it = s_ifState.find(r.name);
    if (it != s_ifState.end()) flags = it->second.flags;
  }
  // For an attached interface the stack's own state decides these two flags, whatever s_ifState
  // holds.
  if (r.attached) flags = (flags & ~(IFF_UP | IFF_RUNNING)) | (r.up ? IFF_UP | IFF_RUNNING : 0);
  return flags;
}

uint32_t broadcastOf(const IfRecord& r) {
  std::lock_guard<std::mutex> l(s_lock);
  auto it = s_ifState.find(r.name);
  if (it != s_ifState.end() && it->second.broadcast != 0) return it->second.broadcast;
  return r.addr | ~r.mask;
}

// Whether an address lies on the network of an interface with address.
bool onNetwork(const IfRecord& r, uint32_t addr) { return r.addr != 0 && ((r.addr ^ addr) & r.mask) == 0; }

std::string targetName() {
  char line[BOOT_LINE_SIZE + 1];
  // A copy is parsed, so the boot line itself stays untouched; a null one counts as empty.
  snprintf(line, sizeof(line), "%s", sysBootLine != nullptr ? sysBootLine : "");
  BOOT_PARAMS params;
  bootStringToStruct(line, &params);
  return params.targetName;
}

// As the stack does at boot: the target's own name with its address.
void seedHostsLocked() {
  s_hosts.clear();
  s_hostsSeeded = true;
  std::string name = targetName();
  if (name.empty()) return;
  std::vector<host::NetIf> list = host::netIfList();
  if (!list.empty() && list[0].ipAddr != 0) s_hosts.emplace_back(name, list[0].ipAddr);
}

// The caller holds s_lock. Every access to the host table goes through here first, so the target's
// own entry is there before the first lookup or change.
void seedOnce() {
  if (!s_hostsSeeded) seedHostsLocked();
}

// A caller's host name, read before the tables' lock; false for none or
// one that cannot be read or is longer than a host name can be.
bool hostText(const char* pcName, std::string* pName) {
  char ac[256];
  if (pcName == nullptr || host::textChecked(ac, sizeof ac, pcName) < 0) return false;
  *pName = ac;
  return true;
}

}  // namespace

bool ipParseOctets(const char* text, uint32_t* pAddr) {
  if (text == nullptr) return false;
  uint32_t addr = 0;
  const char* p = text;
  for (int i = 0; i < 4; i++) {
    if (i > 0 && *p++ != '.') return false;
    unsigned v = 0;
    int digits = 0;
    // Up to four digits are read so that a fourth is seen and refused below, while v stays small
    // enough not to overflow.
    while (*p >= '0' && *p <= '9' && digits < 4) {
      v = v * 10 + static_cast<unsigned>(*p++ - '0');
      digits++;
    }
    if (digits == 0 || digits > 3 || v > 255) return false;
    addr = addr << 8 | v;
  }
  if (*p != '\0') return false;
  *pAddr = addr;
  return true;
}

extern "C" {

STATUS ifIndexToIfName(unsigned short ifIndex, char* ifName) {
  IfRecord r;
  if (ifName == nullptr || !ifAt(ifIndex, &r)) return ERROR;
  // The caller's buffer must have room for the longest record name, END_NAME_MAX + 8 bytes with
  // its terminator.
  strcpy(ifName, r.name);
  return OK;
}

STATUS ifAddrSet(const char* interfaceName, const char* interfaceAddress) {
  host::preemptPoint();
  IfRecord r;
  uint32_t addr;
  if (!ifByName(interfaceName, &r) || strcmp(r.name, "lo0") == 0) return ERROR;
  // Zero stands for "no address" in the records, so it cannot be set as one.
  if (!ipParseOctets(interfaceAddress, &addr) || addr == 0) return ERROR;
  // The adapters' table is asked first, the attached interfaces only when it does not take the
  // name.
  return host::netIfSetTable(r.name, &addr, nullptr) || host::ipIfSetTable(r.name, &addr, nullptr) ? OK : ERROR;
}

STATUS ifAddrGet(const char* interfaceName, char* interfaceAddress) {
  host::preemptPoint();
  IfRecord r;
  if (interfaceAddress == nullptr || !ifByName(interfaceName, &r) || r.addr == 0) return ERROR;
  inet_ntoa_b(in_addr{htonl(r.addr)}, interfaceAddress);
  return OK;
}

STATUS ifMaskSet(const char* interfaceName, int netMask) {
  host::preemptPoint();
  IfRecord r;
  // An interface without an address has no mask to set, so ifAddrSet comes before this call.
  if (!ifByName(interfaceName, &r) || r.addr == 0) return ERROR;
  uint32_t mask = static_cast<uint32_t>(netMask);
  // lo0 is in neither interface table; its mask lives here.
  if (strcmp(r.name, "lo0") == 0) {
    std::lock_guard<std::mutex> l(s_lock);
    s_loopbackMask = mask;
    return OK;
  }
  return host::netIfSetTable(r.name, nullptr, &mask) || host::ipIfSetTable(r.name, nullptr, &mask) ? OK : ERROR;
}

STATUS ifMaskGet(const char* interfaceName, int* netMask) {
  host::preemptPoint();
  IfRecord r;
  if (netMask == nullptr || !ifByName(interfaceName, &r) || r.addr == 0) return ERROR;
  *netMask = static_cast<int>(r.mask);
  return OK;
}

STATUS ifFlagGet(const char* interfaceName, int* flags) {
  host::preemptPoint();
  IfRecord r;
  if (flags == nullptr || !ifByName(interfaceName, &r)) return ERROR;
  *flags = flagsOf(r);
  return OK;
}

STATUS ifFlagChange(const char* interfaceName, int flags, BOOL on) {
  host::preemptPoint();
  IfRecord r;
  if (!ifByName(interfaceName, &r)) return ERROR;
  if (r.attached && (flags & IFF_UP) != 0) {
    // The stack keeps an attached interface's state: it goes up or down
    // as through ifconfig, its running flag with it.
    char ac[sizeof(r.name) + 8];
    // This runs before s_lock is taken and before anything is recorded, so a refusal leaves the
    // stored flags as they were.
    snprintf(ac, sizeof ac, "%s %s", r.name, on ? "up" : "down");
    if (ifconfig(ac) != 0) return ERROR;
  }
  // flagsOf takes these two from the stack, so storing them for an attached interface would have
  // no effect.
  const int kept = r.attached ? flags & ~(IFF_UP | IFF_RUNNING) : flags;
  std::lock_guard<std::mutex> l(s_lock);
  // The first change starts from the base flags, later ones build on the stored value. Broadcast 0
  // keeps the address derived from the network.
  auto it = s_ifState.try_emplace(r.name, IfState{baseFlags(r), 0}).first;
  if (on) it->second.flags |= kept;
  else it->second.flags &= ~kept;
  return OK;
}

STATUS ifBroadcastGet(const char* interfaceName, char* broadcastAddress) {
  host::preemptPoint();
  IfRecord r;
  if (broadcastAddress == nullptr || !ifByName(interfaceName, &r) || r.addr == 0) return ERROR;
  inet_ntoa_b(in_addr{htonl(broadcastOf(r))}, broadcastAddress);
  return OK;
}

STATUS ifBroadcastSet(const char* interfaceName, const char* broadcastAddress) {
  host::preemptPoint();
  IfRecord r;
  uint32_t addr;
  if (!ifByName(interfaceName, &r) || r.addr == 0 || !ipParseOctets(broadcastAddress, &addr)) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  s_ifState.try_emplace(r.name, IfState{baseFlags(r), 0}).first->second.broadcast = addr;
  return OK;
}

int ifAllRoutesDelete(const char* ifName, int unit) {
  host::preemptPoint();
  char ac[END_NAME_MAX];
  if (ifName == nullptr || host::textChecked(ac, sizeof ac, ifName) < 0 || unit < 0) return ERROR;
  char acIf[END_NAME_MAX + 16];
  snprintf(acIf, sizeof acIf, "%s%d", ac, unit);
  IfRecord r;
  // Looked up before the lock, because ifAt locks for lo0.
  const int idx = indexOf(acIf, &r);
  if (idx == 0) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  const size_t before = s_routes.size();
  s_routes.erase(std::remove_if(s_routes.begin(), s_routes.end(),
                                [&](const host::Route& x) {
                                  return x.ifIndex == idx || (x.gateway != 0 && onNetwork(r, x.gateway));
                                }),
                 s_routes.end());
  // The number of routes removed; 0 is a success.
  return static_cast<int>(before - s_routes.size());
}

STATUS hostAdd(const char* hostName, const char* hostAddr) {
  uint32_t addr;
  std::string name;
  if (!hostText(hostName, &name) || name.empty() || !ipParseOctets(hostAddr, &addr)) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
  // A name may have several addresses; only the same pair twice is refused.
  for (const auto& h : s_hosts)
    if (h.first == name && h.second == addr) return ERROR;
  s_hosts.emplace_back(name, addr);
  return OK;
}

STATUS hostDelete(const char* hostName, const char* addr) {
  uint32_t a;
  std::string name;
  if (!hostText(hostName, &name) || !ipParseOctets(addr, &a)) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
  auto it =
      std::find_if(s_hosts.begin(), s_hosts.end(), [&](const auto& h) { return h.first == name && h.second == a; });
  if (it == s_hosts.end()) return ERROR;
  // The target's own entry can be deleted too. It stays gone until netTablesReset, since seeding
  // happens once.
  s_hosts.erase(it);
  return OK;
}

int hostGetByName(const char* hostName) {
  std::string name;
  if (!hostText(hostName, &name)) return ERROR;
  host::preemptPoint();
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
  // The first entry of the name wins, and its address is returned in network byte order.
  for (const auto& h : s_hosts)
    if (h.first == name) return static_cast<int>(htonl(h.second));
  // Asked last, so a table entry named "localhost" takes precedence over the built-in address.
  if (name == "localhost") return static_cast<int>(htonl(kLoopback));
  return ERROR;
}

void inet_ntoa_b(struct in_addr inetAddress, char* pString) {
  // s_addr is in network order, so its bytes lie in memory in the order they are printed. pString
  // needs INET_ADDR_LEN bytes.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&inetAddress.s_addr);
  snprintf(pString, INET_ADDR_LEN, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // extern "C"

namespace vx {

namespace {

// One block per entry: the entry, its name and its three addresses.
struct IfAddrsBlock {
  ifaddrs entry;
  char name[END_NAME_MAX + 8];
  sockaddr_in addr, mask, broadcast;
};

sockaddr_in hostSockaddr(uint32_t addr) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(addr);
  return s;
}

}  // namespace

int getifaddrs(struct ifaddrs** ppList) {
  if (ppList == nullptr) {
    errno = EINVAL;
    return -1;
  }
  host::preemptPoint();
  ifaddrs* pFirst = nullptr;
  // The link to fill next: the list keeps the index order, and the first entry needs no special
  // case.
  ifaddrs** ppNext = &pFirst;
  IfRecord r;
  for (int i = 1; ifAt(i, &r); i++) {
    // Zeroed, so the last ifa_next ends the list and an interface without an address has null
    // address pointers.
    auto* b = new (std::nothrow) IfAddrsBlock{};
    if (b == nullptr) {
      // What was built so far is freed and *ppList stays untouched. errno is set afterwards, so
      // that freeing cannot change it.
      vx::freeifaddrs(pFirst);
      errno = ENOMEM;
      return -1;
    }
    snprintf(b->name, sizeof b->name, "%s", r.name);
    b->entry.ifa_name = b->name;
    b->entry.ifa_flags = static_cast<unsigned>(flagsOf(r));
    if (r.addr != 0) {
      b->addr = hostSockaddr(r.addr);
      b->mask = hostSockaddr(r.mask);
      b->broadcast = hostSockaddr(broadcastOf(r));
      b->entry.ifa_addr = reinterpret_cast<sockaddr*>(&b->addr);
      b->entry.ifa_netmask = reinterpret_cast<sockaddr*>(&b->mask);
      // lo0 starts without this flag, so its broadcast pointer stays null unless a caller sets the
      // flag.
      if (flagsOf(r) & IFF_BROADCAST) b->entry.ifa_broadaddr = reinterpret_cast<sockaddr*>(&b->broadcast);
    }
    *ppNext = &b->entry;
    ppNext = &b->entry.ifa_next;
  }
  *ppList = pFirst;
  return 0;
}

void freeifaddrs(struct ifaddrs* pList) {
  while (pList != nullptr) {
    ifaddrs* pNext = pList->ifa_next;
    // The entry is the block's first member.
    delete reinterpret_cast<IfAddrsBlock*>(pList);
    pList = pNext;
  }
}

unsigned if_nametoindex(const char* ifName) {
  char ac[END_NAME_MAX + 8];
  if (ifName == nullptr || host::textChecked(ac, sizeof ac, ifName) < 0) return 0;
  IfRecord r;
  // 0 means no such interface; it cannot be mistaken for an index, as lo0 is 1.
  return static_cast<unsigned>(indexOf(ac, &r));
}

int gethostname(char* name, int nameLen) {
  if (name == nullptr || nameLen <= 0) return ERROR;
  std::string s = targetName();
  if (s.empty()) s = "vxTarget";
  // A name that does not fit is refused, not cut: "vxTarget" needs a nameLen of at least 9.
  if (s.size() + 1 > static_cast<size_t>(nameLen)) return ERROR;
  memcpy(name, s.c_str(), s.size() + 1);
  return OK;
}

}  // namespace vx

namespace host {

std::vector<Route> routeList() {
  std::lock_guard<std::mutex> l(s_lock);
  // A copy made under the lock, so the caller can walk it while the table changes.
  return s_routes;
}

std::vector<std::pair<std::string, uint32_t>> hostList() {
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
  return s_hosts;
}

// Type 1 adds a route, other values delete one. The result is 0 or an error number; errno is not
// set.
int routeTableChange(int type, uint32_t dest, uint32_t mask, uint32_t gateway, int ifIndex, int flags) {
  if (type == 1) {
    // A route must lead somewhere: a gateway on one of the interfaces'
    // networks, or an interface that exists.
    IfRecord r;
    // Checked before s_lock is taken, because ifAt may lock it.
    bool reachable = false;
    if (gateway != 0)
      for (int i = 1; ifAt(i, &r) && !reachable; i++) reachable = onNetwork(r, gateway);
    else
      reachable = ifIndex > 0 && ifAt(ifIndex, &r);
    if (!reachable) return ENETUNREACH;
  }
  std::lock_guard<std::mutex> l(s_lock);
  auto it = std::find_if(s_routes.begin(), s_routes.end(), [&](const host::Route& x) {
    return x.dest == (dest & mask) && x.mask == mask && (type == 1 || gateway == 0 || x.gateway == gateway);
  });
  if (type == 1) {
    if (it != s_routes.end()) return EEXIST;
    // A route through a gateway stores interface index 0, so ifAllRoutesDelete finds it by its
    // gateway's network.
    s_routes.push_back({dest & mask, mask, gateway, 0, flags, gateway != 0 ? 0 : ifIndex});
    return 0;
  }
  if (it == s_routes.end()) return ESRCH;
  s_routes.erase(it);
  return 0;
}

void netTablesReset() {
  std::lock_guard<std::mutex> l(s_lock);
  s_routes.clear();
  s_ifState.clear();
  s_loopbackMask = 0xFF000000u;
  // Seeded at once under the lock already held, whatever s_hostsSeeded says, so entries added by
  // callers are gone and the target's own is back.
  seedHostsLocked();
}

}  // namespace host
