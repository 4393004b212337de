#include "NetForwarder.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "errnoLib.h"
#include "iosLib.h"
#include "routeSock.h"

S_NetForwarderIf g_NetForwarderIfs[NETFORWARDER_IF_COUNT] = {
    {0, "fei", 0, nullptr, nullptr, nullptr, "NetForwarder(fei0)", 16, 0, 0, 0, 0},
    {1, "serc", 0, nullptr, nullptr, nullptr, "NetForwarder(serc0)", 16, 0, 0, 0, 0},
};

namespace {

constexpr int kDebugComponent = 121;
constexpr int kDebugModule = 1;
constexpr int kLevelError = 1;
constexpr int kLevelInfo = 4;
constexpr int kLevelFrame = 8;  // per frame: only with the low debug level
constexpr long kProtoType = MUX_PROTO_SNARF;
constexpr const char* kProtoName = "NetForwarder";
constexpr unsigned kSiocgifbrdaddr = 0xC0200503u;
constexpr unsigned kPoolAttributes = 0x0C02;
constexpr int kTypeIp = 0x0800;
constexpr int kTypeArp = 0x0806;
// The bytes a frame must hold before its addresses are read: up to the
// IPv4 destination, up to the ARP target address.
constexpr int kIpAddrEnd = 34;
constexpr int kArpAddrEnd = 42;

#define NF_LOG(level, ...)                                                                    \
  do {                                                                                        \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                       \
      CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, (level), __LINE__, __VA_ARGS__); \
  } while (0)

const char* Bool(int32_t b) { return b ? "true" : "false"; }

S_NetForwarderIf* IfOfCookie(void* pCookie) {
  if (pCookie == nullptr) return nullptr;
  for (S_NetForwarderIf& r : g_NetForwarderIfs)
    if (r.pCookie == pCookie) return &r;
  return nullptr;
}

void LogSettings(const S_NetForwarderIf& r) {
  NF_LOG(kLevelInfo, "interface %s%d bound: pCookie=%p, pEnd=%p, pNetpoolId=%p, pNetpoolName=\"%s\", "
         "lNetpoolTupleCount=%d;\n", r.acDevName, r.lUnit, r.pCookie, static_cast<void*>(r.pEnd),
         static_cast<void*>(r.pNetpoolId), r.pNetpoolName != nullptr ? r.pNetpoolName : "NULL", r.lNetpoolTupleCount);
  NF_LOG(kLevelInfo, "bForwardToTunnels=%s, bForwardingBroadcasts=%s, bForwardAllPackets=%s;\n",
         Bool(r.bForwardToTunnels), Bool(r.bForwardingBroadcasts), Bool(r.bForwardAllPackets));
}

void TunnelWarning() { NF_LOG(kLevelError, "warning: bForwardToTunnels not implemented yet!\n"); }

// One copy of the frame out of the target's binding; the received frame
// is never touched.
void ForwardTo(S_NetForwarderIf& t, M_BLK_ID pNetBuff, int lLen) {
  if (lLen > NETFORWARDER_PACKETMAXSIZE) {
    NF_LOG(kLevelError, "error: packetsize=%d => >NETFORWARDER_PACKETMAXSIZE(%d).\n", lLen,
           static_cast<int>(NETFORWARDER_PACKETMAXSIZE));
    return;
  }
  M_BLK_ID m = netTupleGet(t.pNetpoolId, lLen, M_DONTWAIT, MT_DATA, TRUE);
  if (m == nullptr) {
    NF_LOG(kLevelError, "error: netTupleGet() failed. errno=%d.\n", errnoGet());
    return;
  }
  if (NetForwarderMblkCopy(pNetBuff, m) != 0) {
    netMblkClChainFree(m);
    return;
  }
  const int r = muxSend(t.pCookie, m);
  if (r == 0) {
    NF_LOG(kLevelFrame, " --> FORWARDED to %s%d;\n", t.acDevName, t.lUnit);
  } else if (r == END_ERR_BLOCK) {
    // Refused for now: the buffer is still ours.
    t.bBlocked = 1;
    netMblkClChainFree(m);
  } else {
    NF_LOG(kLevelError, " --> forwarding to %s%d FAILED (res=%d);\n", t.acDevName, t.lUnit, r);
  }
}

}  // namespace

extern "C" {

NET_POOL_ID NetForwarderPoolCreate(int lTupleCount, int lBufSize, const char* pcName) {
  if (lTupleCount < 1 || lBufSize < 0) return nullptr;
  M_CL_CONFIG mConfig{lTupleCount, lTupleCount};
  CL_DESC clDesc{lBufSize, lTupleCount};
  NETPOOL_CONFIG config{pcName, kPoolAttributes, &mConfig, &clDesc, lBufSize > 0 ? 1 : 0};
  return netPoolCreate(&config, _pLinkPoolFuncTbl);
}

int NetForwarderUnbindProto(void) {
  for (S_NetForwarderIf& r : g_NetForwarderIfs) {
    if (r.pCookie == nullptr) {
      NF_LOG(kLevelInfo, "protocol not bound. unbinding is not necessary.\n");
    } else if (muxUnbind(r.pCookie, kProtoType, reinterpret_cast<void*>(&NetForwarderReceiveRtn)) != OK) {
      // The receive routine may still run on the pool: it stays.
      NF_LOG(kLevelError, "error: failed unbinding protocol.\n");
      continue;
    } else {
      r.pCookie = nullptr;
      r.pEnd = nullptr;
      r.bForwardToTunnels = 0;
      r.bForwardingBroadcasts = 0;
      r.bBlocked = 0;
      NF_LOG(kLevelInfo, "protocol unbound.\n");
    }
    if (r.pNetpoolId == nullptr) {
      NF_LOG(kLevelInfo, "netpool not created. releasing is not necessary.\n");
    } else if (netPoolRelease(r.pNetpoolId, 0) == OK) {
      r.pNetpoolId = nullptr;
      NF_LOG(kLevelInfo, "netpool released.\n");
    } else {
      NF_LOG(kLevelError, "error: netpool %p can not be released. errno=%d.\n", static_cast<void*>(r.pNetpoolId),
             errnoGet());
    }
  }
  return 0;
}

int NetForwarderBindProto(void) {
  for (S_NetForwarderIf& r : g_NetForwarderIfs) {
    NF_LOG(kLevelInfo, "try to bind network interface: %s%d...\n", r.acDevName, r.lUnit);
    if (r.pCookie != nullptr) {
      // A second binding would leave the first one behind, unreachable.
      NF_LOG(kLevelInfo, "interface %s%d is bound already.\n", r.acDevName, r.lUnit);
      continue;
    }
    r.pEnd = endFindByName(r.acDevName, r.lUnit);
    if (r.pEnd == nullptr) {
      NF_LOG(kLevelError, "error: interface %s%d not found (endFindByName).\n", r.acDevName, r.lUnit);
      NetForwarderUnbindProto();
      r.pEnd = nullptr;
      return -1;
    }
    const int lModel = muxTkDrvCheck(r.acDevName);
    if (lModel == -1) {
      NF_LOG(kLevelError, "error: interface %s%d not found (muxTkDrvCheck).\n", r.acDevName, r.lUnit);
      NetForwarderUnbindProto();
      r.pEnd = nullptr;
      return -1;
    }
    if (lModel == 1) {
      NF_LOG(kLevelError, "error: device is NPT device => using muxTkBind() NOT implemented!\n");
    } else {
      NF_LOG(kLevelInfo, "device is END device => using muxBind()\n");
      r.pCookie = muxBind(r.acDevName, r.lUnit, &NetForwarderReceiveRtn, &NetForwarderShutdownRtn,
                          &NetForwarderRestartRtn, &NetForwarderErrorRtn, kProtoType, kProtoName, nullptr);
    }
    if (r.pCookie == nullptr) {
      NF_LOG(kLevelError, "error: unable to bind.\n");
      NetForwarderUnbindProto();
      r.pEnd = nullptr;
      return -1;
    }
    r.pNetpoolId = NetForwarderPoolCreate(r.lNetpoolTupleCount, NETFORWARDER_PACKETMAXSIZE, r.pNetpoolName);
    if (r.pNetpoolId == nullptr) {
      NF_LOG(kLevelError, "error: unable to create netpool. errnoGet()=%d.\n", errnoGet());
      NetForwarderUnbindProto();
      return -1;
    }
    LogSettings(r);
  }
  return 0;
}

void NetForwarderSetForwardBroadcasts(unsigned char ucFlag) {
  for (S_NetForwarderIf& r : g_NetForwarderIfs) r.bForwardingBroadcasts = ucFlag != 0;
}

void NetForwarderSetForwardAllPackets(unsigned char ucFlag) {
  for (S_NetForwarderIf& r : g_NetForwarderIfs) r.bForwardAllPackets = ucFlag != 0;
}

void NetForwarderSetForwardToTunnels(unsigned char ucFlag) {
  for (S_NetForwarderIf& r : g_NetForwarderIfs) r.bForwardToTunnels = ucFlag != 0;
  TunnelWarning();
}

int NetForwarderShow(void) {
  static const char kLong[] =
      "-----------------------------------------------------------------------------------------";
  static const char kShort[] = "----------------------------";
  static_assert(sizeof kLong - 1 == 89 && sizeof kShort - 1 == 28);
  std::printf("%s\n", kLong);
  std::printf("number of interfaces = %d;\n", static_cast<int>(NETFORWARDER_IF_COUNT));
  std::printf("%s\n", kLong);
  for (const S_NetForwarderIf& r : g_NetForwarderIfs) {
    std::printf("network interface: %s%d, lIfId=%d, pCookie=%p, pEnd=%p, bBlocked=%s;\n", r.acDevName, r.lUnit,
                r.lIfId, r.pCookie, static_cast<void*>(r.pEnd), Bool(r.bBlocked));
    std::printf("netpoolsettings: pNetpoolId=%p, pNetpoolName=\"%s\", lNetpoolTupleCount=%d;\n",
                static_cast<void*>(r.pNetpoolId), r.pNetpoolName != nullptr ? r.pNetpoolName : "NULL",
                r.lNetpoolTupleCount);
    std::printf("forward-packets: bForwardToTunnels=%s, bForwardingBroadcasts=%s, bForwardAllPackets=%s;\n",
                Bool(r.bForwardToTunnels), Bool(r.bForwardingBroadcasts), Bool(r.bForwardAllPackets));
    if (r.bForwardToTunnels) std::printf("warning: bForwardToTunnels not implemented yet!\n");
    for (const S_NetForwarderIf& o : g_NetForwarderIfs)
      if (o.pCookie != r.pCookie) std::printf("forward-to: %s%d (pCookie=%p);\n", o.acDevName, o.lUnit, o.pCookie);
    std::printf("%s\n", kShort);
  }
  std::printf("#ifdef IP_LITTLE_ENDIAN == TRUE;\n");
  std::printf("#ifdef IP_BIG_ENDIAN == FALSE;\n");
  std::printf("%s\n", kLong);
  std::fflush(stdout);
  return 0;
}

void NetForwarderDebugLowOn(void) {
  CL_GlobalDebug::SetModuleLevel(kDebugComponent, kDebugModule, 8);
  CL_GlobalDebug::SetGlobalDebug(true);
}

void NetForwarderDebugOff(void) {
  CL_GlobalDebug::SetComponentMask(kDebugComponent, 0);
  CL_GlobalDebug::SetComponentLevel(kDebugComponent, 0);
  CL_GlobalDebug::SetGlobalDebug(false);
}

int NetForwarderReceiveRtn(void* pCookie, long lType, M_BLK_ID pNetBuff, LL_HDR_INFO*, void*) {
  S_NetForwarderIf* pIf = IfOfCookie(pCookie);
  if (pIf == nullptr) {
    NF_LOG(kLevelError, "error: interface with .pCookie=%p not found. Packet can not be forwarded.\n", pCookie);
    return 0;
  }
  if (pNetBuff == nullptr) return 0;
  // Read once: the shell changes them without a lock.
  const int32_t bAll = pIf->bForwardAllPackets;
  const int32_t bBroadcasts = pIf->bForwardingBroadcasts;
  const int lLen = netMblkChainLength(pNetBuff);
  const int lType16 = static_cast<int>(lType & 0xFFFF);
  // Only the bytes the frame holds are read: a short frame has no
  // addresses.
  uint8_t aucHdr[kArpAddrEnd];
  const int lHave = lLen > 0 ? netMblkOffsetToBufCopy(pNetBuff, 0, reinterpret_cast<char*>(aucHdr),
                                                      static_cast<int>(sizeof aucHdr), nullptr)
                             : 0;
  bool bHasAddr = false;
  uint32_t ulSrc = 0, ulDst = 0;
  if (lType16 == kTypeIp && lHave >= kIpAddrEnd) {
    std::memcpy(&ulSrc, aucHdr + 26, 4);
    std::memcpy(&ulDst, aucHdr + 30, 4);
    bHasAddr = true;
  } else if (lType16 == kTypeArp && lHave >= kArpAddrEnd) {
    std::memcpy(&ulSrc, aucHdr + 28, 4);
    std::memcpy(&ulDst, aucHdr + 38, 4);
    bHasAddr = true;
  }
  bool bForward = false;
  if (bAll) {
    // Asked of the stack only for the debug line: every frame goes.
    const bool bBroadcast = CL_GlobalDebug::m_bGlobalDebug && bHasAddr && NetForwarderIPAddressIsBroadcast(ulDst);
    NF_LOG(kLevelFrame,
           bBroadcast ? "-- BROADCAST message: packetlength=%i, type=0x%04x, srcaddr=0x%08x, destaddr=0x%08x;\n"
                      : "-- normal message: packetlength=%i, type=0x%04x, srcaddr=0x%08x, destaddr=0x%08x;\n",
           lLen, lType16, ulSrc, ulDst);
    bForward = true;
  } else if (bBroadcasts) {
    if (lType16 != kTypeIp && lType16 != kTypeArp) {
      NF_LOG(kLevelFrame, "-- PROTOCOL unknown! Can not scan addresses: type=0x%04x;\n", lType16);
    } else if (!bHasAddr) {
      NF_LOG(kLevelFrame, "-- packet too short! Can not scan addresses: packetlength=%i, type=0x%04x;\n", lLen,
             lType16);
    } else if (NetForwarderIPAddressIsBroadcast(ulDst)) {
      NF_LOG(kLevelFrame, "-- BROADCAST message: packetlength=%i, type=0x%04x, srcaddr=0x%08x, destaddr=0x%08x;\n",
             lLen, lType16, ulSrc, ulDst);
      bForward = true;
    }
  }
  if (bForward)
    for (S_NetForwarderIf& t : g_NetForwarderIfs)
      if (t.pCookie != pIf->pCookie && t.pCookie != nullptr) ForwardTo(t, pNetBuff, lLen);
  if (pIf->bForwardToTunnels) TunnelWarning();
  return 0;
}

int NetForwarderShutdownRtn(void*, void*) { return NetForwarderUnbindProto(); }

int NetForwarderRestartRtn(void* pEnd, void*) {
  for (S_NetForwarderIf& r : g_NetForwarderIfs)
    if (pEnd != nullptr && r.pEnd == pEnd) r.bBlocked = 0;
  return 0;
}

void NetForwarderErrorRtn(END_OBJ*, void*, void*) { NF_LOG(kLevelFrame, "NetForwarderErrorRtn() called...\n"); }

int32_t NetForwarderGetBroadcastIPAddr(const char* pcIfName) {
  if (pcIfName == nullptr) return -1;
  struct {
    char acName[16];
    uint8_t aucAddr[16];  // length, family, port, address
  } req = {};
  static_assert(sizeof req == 32);
  std::snprintf(req.acName, sizeof req.acName, "%s", pcIfName);
  const int fd = vx::socket(AF_INET, SOCK_RAW, 0);
  if (fd < 0) return -1;
  iosSocketAdd(fd);  // closed through the layer
  const int r = vx::ioctl(fd, static_cast<int>(kSiocgifbrdaddr), reinterpret_cast<intptr_t>(&req));
  vx::close(fd);
  if (r != 0) return -1;
  int32_t l;
  std::memcpy(&l, req.aucAddr + 4, 4);
  return l;
}

int NetForwarderIPAddressIsBroadcast(uint32_t ulIPAddr) {
  if (ulIPAddr == 0xFFFFFFFFu) return 1;
  int bFound = 0;
  for (const S_NetForwarderIf& r : g_NetForwarderIfs) {
    char acName[40];
    std::snprintf(acName, sizeof acName, "%s%d", r.acDevName, r.lUnit);
    const int32_t lBcast = NetForwarderGetBroadcastIPAddr(acName);
    NF_LOG(kLevelFrame, "interface %s%d has bcastaddr 0x%x, parameter ulIPAddr is 0x%x;\n", r.acDevName, r.lUnit,
           static_cast<unsigned>(lBcast), ulIPAddr);
    if (lBcast != -1 && static_cast<uint32_t>(lBcast) == ulIPAddr) bFound = 1;
  }
  return bFound;
}

int NetForwarderMblkCopy(M_BLK_ID pSrc, M_BLK_ID pDst) {
  if (pSrc == nullptr || pDst == nullptr) return -1;
  const int lLen = netMblkChainLength(pSrc);
  // The destination's cluster must hold the whole frame.
  if (lLen < 0 || pDst->pClBlk == nullptr || static_cast<unsigned>(lLen) > pDst->pClBlk->clSize ||
      pDst->mBlkHdr.mData == nullptr)
    return -1;
  if (netMblkToBufCopy(pSrc, pDst->mBlkHdr.mData, nullptr) != lLen) return -1;
  pDst->mBlkHdr.mLen = lLen;
  pDst->mBlkPktHdr.len = lLen;
  pDst->mBlkHdr.mType = pSrc->mBlkHdr.mType;
  pDst->mBlkHdr.mFlags = static_cast<uint8_t>(pSrc->mBlkHdr.mFlags | M_PKTHDR | M_EXT);
  return 0;
}

}  // extern "C"
