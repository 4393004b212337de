#include "NetUtility.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <sstream>

#include "GlobalDebug.h"
#include "ifLib.h"
#include "iosLib.h"
#include "muxLib.h"
#include "routeSock.h"
#include "taskLib.h"

// Taken by every route command, accepted or not; answers are matched by
// it and the task id together.
std::atomic<uint32_t> overallSeqenceNumber{0};

namespace {

constexpr int kDebugComponent = 88;
constexpr int kDebugModule = 1;
// The board stack's "operation not supported", which callers test for.
constexpr int kErrNotSupported = 35;
constexpr uint32_t kRouteFlagsAlways = RTF_UP | RTF_DONE | RTF_STATIC;
constexpr uint32_t kRequestMark = 254;
// Longer interface names than this are no interface's.
constexpr size_t kIfNameMax = 64;

void Trace(int lLine, const char* pc) {
  if (CL_GlobalDebug::m_bGlobalDebug)
    CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, lLine, "%s\n", pc);
}

// A dotted quad of four decimal octets in network order; false for any
// other text. A leading zero is decimal here, as everywhere in the
// firmware's address texts: the classic parsers would read "010" as 8.
bool ParseText(const char* pcText, uint32_t* pulNet) {
  uint32_t ul;
  if (pcText == nullptr || strnlen(pcText, INET_ADDR_LEN) >= INET_ADDR_LEN || !ipParseOctets(pcText, &ul))
    return false;
  *pulNet = htonl(ul);
  return true;
}

// As ParseText, without the limited broadcast address, which the
// single-result parser cannot tell from its error.
bool ParseTextNoBroadcast(const char* pcText, uint32_t* pulNet) {
  return ParseText(pcText, pulNet) && *pulNet != 0xFFFFFFFFu;
}

rt_sockaddr_in SockAddr(uint32_t ulNet) {
  rt_sockaddr_in s{};
  s.sin_len = sizeof s;
  s.sin_family = AF_INET;
  s.sin_addr = ulNet;
  return s;
}

// The class mask of a destination in host order; 0 for the default
// route, for class E and for a host address of its class.
uint32_t ClassMask(uint32_t ulHost) {
  if (ulHost == 0) return 0;
  const uint32_t ulFirst = ulHost >> 24;
  uint32_t ulMask = 0;
  if (ulFirst < 128) ulMask = 0xFF000000u;
  else if (ulFirst < 192) ulMask = 0xFFFF0000u;
  else if (ulFirst < 224) ulMask = 0xFFFFFF00u;
  else if (ulFirst < 240) ulMask = 0xF0000000u;
  return (ulHost & ~ulMask) != 0 ? 0 : ulMask;
}

int RouteTexts(int lCmd, const char* pcDest, const char* pcGateway) {
  uint32_t ulDest, ulGateway;
  if (!ParseText(pcDest, &ulDest) || !ParseText(pcGateway, &ulGateway)) return -1;
  return routeCmdExecute(lCmd, ulDest, htonl(ClassMask(ntohl(ulDest))), ulGateway, 0, 0, 1);
}

// Reads answers until the one to this request; its error code, or -1
// when none comes or it is cut short.
int AwaitAnswer(int lFd, const rt_msghdr& stSent) {
  uint8_t aucReply[RT_MSG_MAX];
  for (;;) {
    const ssize_t n = vx::read(lFd, aucReply, sizeof aucReply);
    if (n < 0) return -1;
    if (static_cast<size_t>(n) < sizeof(rt_msghdr)) continue;
    rt_msghdr stReply;
    memcpy(&stReply, aucReply, sizeof stReply);
    // Another task's request, seen by every routing socket: not ours to
    // judge, whatever its length.
    if (stReply.rtm_type != stSent.rtm_type || stReply.rtm_seq != stSent.rtm_seq ||
        stReply.rtm_pid != stSent.rtm_pid)
      continue;
    if (static_cast<size_t>(n) != stSent.rtm_msglen) return -1;
    return static_cast<int>(stReply.rtm_errno);
  }
}

}  // namespace

int ifGetDeviceNameAndUnit(const char* pcIfName, std::string& sDevName, int& lUnit) {
  if (pcIfName == nullptr) return -1;
  sDevName.assign(pcIfName, strnlen(pcIfName, kIfNameMax));
  const size_t pos = sDevName.find_first_of("0123456789");
  if (pos == std::string::npos || pos == 0) {
    Trace(__LINE__, "Token nicht gefunden");
    return -1;
  }
  std::istringstream is(sDevName.substr(pos));
  int lValue = 0;
  is >> lValue;
  lUnit = lValue;
  sDevName.resize(pos);
  return 0;
}

extern "C" {

int ifGetMacAddress(const char* pcIfName, ST_MAC_ADDRESS pMac) {
  std::string sDev;
  int lUnit = 0;
  if (ifGetDeviceNameAndUnit(pcIfName, sDev, lUnit) != 0) return -1;
  void* pCookie = muxTkCookieGet(sDev.c_str(), lUnit);
  if (pCookie == nullptr) {
    Trace(__LINE__, "pCookie == NULL");
    return -1;
  }
  // Asked into a copy: a driver without hardware address answers zeros,
  // which is no address to hand on (the adapter vnet0 has none).
  ST_MAC_ADDRESS aucMac = {};
  const int lResult = muxIoctl(pCookie, EIOCGADDR, reinterpret_cast<char*>(aucMac));
  if (lResult != 0) {
    if (CL_GlobalDebug::m_bGlobalDebug)
      CL_GlobalDebug::InsertM(kDebugComponent, kDebugModule, 8, 0x1, __LINE__, "muxIoctl: %i\n", lResult);
    return lResult;
  }
  static const ST_MAC_ADDRESS kNone = {};
  if (memcmp(aucMac, kNone, sizeof aucMac) == 0) return -1;
  memcpy(pMac, aucMac, sizeof aucMac);
  return 0;
}

int ifIndexWithAddr(const struct sockaddr* pAddr) {
  if (pAddr == nullptr) return 0;
  rt_sockaddr_in stWanted;
  memcpy(&stWanted, pAddr, sizeof stWanted);
  if (stWanted.sin_family != AF_INET) return 0;
  ifaddrs* pList = nullptr;
  if (vx::getifaddrs(&pList) != 0) return 0;
  int lIndex = 0;
  for (const ifaddrs* p = pList; p != nullptr && lIndex == 0; p = p->ifa_next) {
    if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) continue;
    if (reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr == stWanted.sin_addr)
      lIndex = static_cast<int>(vx::if_nametoindex(p->ifa_name));
  }
  vx::freeifaddrs(pList);
  return lIndex;
}

int routeCmdExecute(int lCmd, uint32_t ulDest, uint32_t ulMask, uint32_t ulGateway, int, int lFlags, int) {
  const uint32_t ulSeq = overallSeqenceNumber.fetch_add(1);
  if (lCmd != RTM_ADD && lCmd != RTM_DELETE) {
    errnoSet(kErrNotSupported);
    return -1;
  }
  const int lFd = vx::socket(PF_ROUTE, SOCK_RAW, 0);
  if (lFd < 0) return -1;

  uint8_t aucMsg[RT_MSG_MAX] = {};
  rt_msghdr stHdr{};
  stHdr.rtm_version = RTM_VERSION;
  stHdr.rtm_type = static_cast<uint8_t>(lCmd);
  stHdr.rtm_flags = static_cast<uint32_t>(lFlags) | kRouteFlagsAlways;
  stHdr.rtm_addrs = RTA_DST;
  stHdr.rtm_pid = static_cast<uint32_t>(taskIdSelf());
  stHdr.rtm_seq = ulSeq;
  stHdr.rtm_mark = kRequestMark;
  size_t at = sizeof stHdr;
  auto append = [&](uint32_t ulNet) {
    const rt_sockaddr_in s = SockAddr(ulNet);
    memcpy(aucMsg + at, &s, sizeof s);
    at += sizeof s;
  };
  append(ulDest);
  if (ulGateway != 0) {
    const rt_sockaddr_in stGateway = SockAddr(ulGateway);
    const int lIndex = ifIndexWithAddr(reinterpret_cast<const sockaddr*>(&stGateway));
    if (lIndex != 0) {
      // A local address: the route leads out of that interface itself.
      stHdr.rtm_index = static_cast<uint16_t>(lIndex);
    } else {
      append(ulGateway);
      stHdr.rtm_addrs |= RTA_GATEWAY;
    }
  }
  if (ulMask != 0 || ulDest == 0) {
    append(ulMask);
    stHdr.rtm_addrs |= RTA_NETMASK;
  } else {
    stHdr.rtm_flags |= RTF_HOST;
  }
  stHdr.rtm_msglen = static_cast<uint16_t>(at);
  memcpy(aucMsg, &stHdr, sizeof stHdr);

  if (vx::write(lFd, aucMsg, at) != static_cast<ssize_t>(at)) {
    vx::close(lFd);
    return -1;
  }
  const int lErr = AwaitAnswer(lFd, stHdr);
  vx::close(lFd);
  if (lErr == 0) return 0;
  if (lErr > 0) errnoSet(lErr);
  return -1;
}

int mRouteEntryAdd(uint32_t ulDest, uint32_t ulGateway, uint32_t ulMask, int lTos, int lFlags, int lProto) {
  return routeCmdExecute(RTM_ADD, ulDest, ulMask, ulGateway, lTos, lFlags, lProto);
}

int mRouteEntryDelete(uint32_t ulDest, uint32_t ulGateway, uint32_t ulMask, int lTos, int lFlags, int lProto) {
  return routeCmdExecute(RTM_DELETE, ulDest, ulMask, ulGateway, lTos, lFlags, lProto);
}

int mRouteAdd(const char* pcDest, const char* pcGateway, long lMask, int lTos, int lFlags) {
  uint32_t ulDest, ulGateway;
  if (!ParseText(pcDest, &ulDest) || !ParseText(pcGateway, &ulGateway)) return -1;
  return mRouteEntryAdd(ulDest, ulGateway, htonl(static_cast<uint32_t>(lMask)), lTos, lFlags, 1);
}

int mRouteDelete(const char* pcDest, long lMask, int lTos, int lFlags) {
  uint32_t ulDest;
  if (!ParseTextNoBroadcast(pcDest, &ulDest)) return -1;
  return mRouteEntryDelete(ulDest, 0, htonl(static_cast<uint32_t>(lMask)), lTos, lFlags, 0);
}

int routeNetAdd(const char* pcDest, const char* pcGateway) { return RouteTexts(RTM_ADD, pcDest, pcGateway); }

int routeAdd(const char* pcDest, const char* pcGateway) { return RouteTexts(RTM_ADD, pcDest, pcGateway); }

int routeDelete(const char* pcDest, const char* pcGateway) { return RouteTexts(RTM_DELETE, pcDest, pcGateway); }

int wdbEndIfAddrSet(const char* pcAddr) {
  if (pcAddr == nullptr) {
    errnoSet(EINVAL);
    return -1;
  }
  // talo4's target agent has no network packet device to give it to.
  errnoSet(ENXIO);
  return -1;
}

}  // extern "C"
