#include "ipcomNet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "ifLib.h"
#include "kernelHost.h"
#include "muxLib.h"

namespace {

constexpr size_t kTakenKept = 1024;
constexpr uint32_t kDefaultNet = 0xAC140000u;  // 172.20.0.0
constexpr uint32_t kDefaultMask = 0xFFFFFC00u;  // /22
constexpr size_t kMaxFrame = 1522;

struct Attached {
  host::IpIf ipIf;
  END_OBJ* pEnd;
  void* cookie;
  std::deque<std::vector<uint8_t>> taken;
  unsigned answered = 0;
};

std::mutex s_lock;
std::vector<std::unique_ptr<Attached>> s_ifs;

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

uint16_t Checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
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

// The stack's answer to a frame for the interface itself; empty when the
// frame is not an ARP request or echo request for its address.
std::vector<uint8_t> Answer(const host::IpIf& i, const std::vector<uint8_t>& f) {
  if (i.addr == 0 || f.size() < 14) return {};
  const uint16_t type = static_cast<uint16_t>(f[12] << 8 | f[13]);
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
  if ((f[14] >> 4) != 4 || ihl < 20 || total < ihl + 8 || 14 + total > f.size()) return {};
  if (f[23] != 1 || Get32(&f[30]) != i.addr || f[14 + ihl] != 8) return {};
  std::vector<uint8_t> r(f.begin(), f.begin() + 14 + total);
  std::memcpy(&r[0], &f[6], 6);
  std::memcpy(&r[6], i.mac, 6);
  Put32(&r[26], i.addr);
  std::memcpy(&r[30], &f[26], 4);
  r[22] = 64;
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

int SendThrough(END_OBJ* pEnd, const std::vector<uint8_t>& frame) {
  if (frame.size() < 14 || frame.size() > kMaxFrame || pEnd->pFuncTable->send == nullptr) return ERROR;
  M_BLK_ID m = netTupleGet(pEnd->pNetPool, static_cast<int>(frame.size()), M_DONTWAIT, MT_DATA, 1);
  if (m == nullptr) return ERROR;
  std::memcpy(m->mBlkHdr.mData, frame.data(), frame.size());
  m->mBlkHdr.mLen = static_cast<int>(frame.size());
  m->mBlkHdr.mFlags |= M_PKTHDR;
  m->mBlkPktHdr.len = m->mBlkHdr.mLen;
  const int r = pEnd->pFuncTable->send(pEnd, m);
  if (r == END_ERR_BLOCK) netMblkClChainFree(m);  // refused for now: the frame is still ours
  return r;
}

// The receive routine the stack gives an attached driver.
void Receive(END_OBJ* pEnd, M_BLK_ID m) {
  std::vector<uint8_t> frame;
  frame.resize(static_cast<size_t>(std::min(netMblkChainLength(m), 2048)));
  if (!frame.empty()) netMblkToBufCopy(m, reinterpret_cast<char*>(frame.data()), nullptr);
  netMblkClChainFree(m);
  std::vector<uint8_t> answer;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byEnd(pEnd);
    if (a == nullptr || !a->ipIf.up) return;
    answer = Answer(a->ipIf, frame);
    if (answer.empty()) {
      a->taken.push_back(std::move(frame));
      if (a->taken.size() > kTakenKept) a->taken.pop_front();
      return;
    }
    a->answered++;
  }
  SendThrough(pEnd, answer);
}

bool ParseMac(const char* t, uint8_t* mac) {
  for (int i = 0; i < 6; ++i) {
    if (i > 0 && *t++ != ':') return false;
    unsigned v = 0;
    int digits = 0;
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
  a->ipIf = host::IpIf{name, 0, 0, {}, pEnd->mib2Tbl.ifMtu, false};
  if (pEnd->pFuncTable->ioctl != nullptr)
    pEnd->pFuncTable->ioctl(pEnd, static_cast<int>(EIOCGADDR), reinterpret_cast<char*>(a->ipIf.mac));
  a->pEnd = pEnd;
  a->cookie = cookie;
  {
    std::lock_guard<std::mutex> l(s_lock);
    if (byName(name) != nullptr || byEnd(pEnd) != nullptr) return -1;
    s_ifs.push_back(std::move(a));
  }
  pEnd->receiveRtn = &Receive;
  return 0;
}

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
  if (n < 2 || n == 8) return -1;
  END_OBJ* pEnd = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byName(tok[0]);
    if (a == nullptr) return -1;
    pEnd = a->pEnd;
  }
  auto upDown = [](const char* t, bool* pUp) {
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
  for (auto& a : s_ifs) out.push_back(a->ipIf);
  return out;
}

bool ipIfSetTable(const char* ifName, const uint32_t* pAddr, const uint32_t* pMask) {
  std::lock_guard<std::mutex> l(s_lock);
  Attached* a = byName(ifName);
  if (a == nullptr) return false;
  if (pAddr != nullptr) a->ipIf.addr = *pAddr;
  if (pMask != nullptr) a->ipIf.mask = *pMask;
  return true;
}

int ipSocketRefusal(uint32_t addr, bool bBind) {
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
  out.assign(a->taken.begin(), a->taken.end());
  a->taken.clear();
  return out;
}

int ipIfSend(const char* ifName, const std::vector<uint8_t>& frame) {
  END_OBJ* pEnd = nullptr;
  {
    std::lock_guard<std::mutex> l(s_lock);
    Attached* a = byName(ifName);
    if (a == nullptr || !a->ipIf.up) return ERROR;
    pEnd = a->pEnd;
  }
  return SendThrough(pEnd, frame);
}

unsigned ipIfAnswered(const char* ifName) {
  std::lock_guard<std::mutex> l(s_lock);
  Attached* a = byName(ifName);
  return a != nullptr ? a->answered : 0;
}

}  // namespace host
