#include "ifLib.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "bootLine.h"
#include "checkedCopy.h"
#include "ipcomNet.h"
#include "kernelHost.h"
#include "muxLib.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

std::mutex s_lock;  // lo0's mask, routes and hosts
uint32_t s_loopbackMask = 0xFF000000u;
std::vector<host::Route> s_routes;
std::vector<std::pair<std::string, uint32_t>> s_hosts;
bool s_hostsSeeded = false;

struct IfRecord {
  char name[END_NAME_MAX + 8];
  uint32_t addr;  // 0 when none
  uint32_t mask;
  uint8_t mac[6];
};

// Interface idx counted from 1, lo0 first.
bool ifAt(int idx, IfRecord* p) {
  if (idx == 1) {
    snprintf(p->name, sizeof(p->name), "lo0");
    p->addr = kLoopback;
    std::lock_guard<std::mutex> l(s_lock);
    p->mask = s_loopbackMask;
    memset(p->mac, 0, sizeof(p->mac));
    return true;
  }
  if (idx < 2) return false;
  std::vector<host::NetIf> list = host::netIfList();
  if (idx - 2 >= static_cast<int>(list.size())) {
    // Then the interfaces the stack attached to loaded drivers.
    std::vector<host::IpIf> ips = host::ipIfList();
    const size_t at = static_cast<size_t>(idx - 2) - list.size();
    if (at >= ips.size()) return false;
    snprintf(p->name, sizeof(p->name), "%s", ips[at].name.c_str());
    p->addr = ips[at].addr;
    p->mask = ips[at].mask;
    memcpy(p->mac, ips[at].mac, sizeof(p->mac));
    return true;
  }
  const host::NetIf& n = list[idx - 2];
  snprintf(p->name, sizeof(p->name), "%s%d", n.name, n.unit);
  p->addr = n.ipAddr;
  p->mask = n.netmask;
  memcpy(p->mac, n.mac, sizeof(p->mac));
  return true;
}

bool ifByName(const char* name, IfRecord* p) {
  if (name == nullptr) return false;
  for (int i = 1; ifAt(i, p); i++)
    if (strcmp(p->name, name) == 0) return true;
  return false;
}

std::string targetName() {
  char line[BOOT_LINE_SIZE + 1];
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
  strcpy(ifName, r.name);
  return OK;
}

STATUS ifAddrSet(const char* interfaceName, const char* interfaceAddress) {
  host::preemptPoint();
  IfRecord r;
  uint32_t addr;
  if (!ifByName(interfaceName, &r) || strcmp(r.name, "lo0") == 0) return ERROR;
  if (!ipParseOctets(interfaceAddress, &addr) || addr == 0) return ERROR;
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
  if (!ifByName(interfaceName, &r) || r.addr == 0) return ERROR;
  uint32_t mask = static_cast<uint32_t>(netMask);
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

STATUS ifGetMacAddress(const char* interfaceName, unsigned char* pMac) {
  IfRecord r;
  if (pMac == nullptr || !ifByName(interfaceName, &r)) return ERROR;
  static const uint8_t kNone[6] = {};
  if (memcmp(r.mac, kNone, sizeof(kNone)) == 0) return ERROR;
  memcpy(pMac, r.mac, sizeof(r.mac));
  return OK;
}

STATUS mRouteAdd(const char* destination, const char* gateway, long mask, int tos, int flags) {
  host::preemptPoint();
  uint32_t dest, gw;
  if (!ipParseOctets(destination, &dest) || !ipParseOctets(gateway, &gw)) return ERROR;
  // A gateway must be reachable on one of the interfaces' networks.
  bool reachable = false;
  IfRecord r;
  for (int i = 1; ifAt(i, &r) && !reachable; i++) reachable = r.addr != 0 && ((r.addr ^ gw) & r.mask) == 0;
  if (!reachable) return ERROR;
  uint32_t m = static_cast<uint32_t>(mask);
  std::lock_guard<std::mutex> l(s_lock);
  for (const host::Route& x : s_routes)
    if (x.dest == (dest & m) && x.mask == m && x.gateway == gw) return ERROR;
  s_routes.push_back({dest & m, m, gw, tos, flags});
  return OK;
}

STATUS routeDelete(const char* destination, const char* gateway) {
  host::preemptPoint();
  uint32_t dest, gw;
  if (!ipParseOctets(destination, &dest) || !ipParseOctets(gateway, &gw)) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  auto it = std::find_if(s_routes.begin(), s_routes.end(),
                         [&](const host::Route& x) { return x.dest == dest && x.gateway == gw; });
  if (it == s_routes.end()) return ERROR;
  s_routes.erase(it);
  return OK;
}

STATUS hostAdd(const char* hostName, const char* hostAddr) {
  uint32_t addr;
  std::string name;
  if (!hostText(hostName, &name) || name.empty() || !ipParseOctets(hostAddr, &addr)) return ERROR;
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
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
  s_hosts.erase(it);
  return OK;
}

int hostGetByName(const char* hostName) {
  std::string name;
  if (!hostText(hostName, &name)) return ERROR;
  host::preemptPoint();
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
  for (const auto& h : s_hosts)
    if (h.first == name) return static_cast<int>(htonl(h.second));
  if (name == "localhost") return static_cast<int>(htonl(kLoopback));
  return ERROR;
}

void inet_ntoa_b(struct in_addr inetAddress, char* pString) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&inetAddress.s_addr);
  snprintf(pString, INET_ADDR_LEN, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // extern "C"

namespace vx {

int gethostname(char* name, int nameLen) {
  if (name == nullptr || nameLen <= 0) return ERROR;
  std::string s = targetName();
  if (s.empty()) s = "vxTarget";
  if (s.size() + 1 > static_cast<size_t>(nameLen)) return ERROR;
  memcpy(name, s.c_str(), s.size() + 1);
  return OK;
}

}  // namespace vx

namespace host {

std::vector<Route> routeList() {
  std::lock_guard<std::mutex> l(s_lock);
  return s_routes;
}

std::vector<std::pair<std::string, uint32_t>> hostList() {
  std::lock_guard<std::mutex> l(s_lock);
  seedOnce();
  return s_hosts;
}

void netTablesReset() {
  std::lock_guard<std::mutex> l(s_lock);
  s_routes.clear();
  s_loopbackMask = 0xFF000000u;
  seedHostsLocked();
}

}  // namespace host
