#include "CmpBlkDrvUdp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysSem.h"
#include "SysSocket.h"
#include "SysTask.h"
#include "SysTime.h"

#define UDP_LOOPBACK 0x7F000001u
#define UDP_SELECT_TIMEOUT_US 97000
#define UDP_DATAGRAMS_PER_PASS 5
#define UDP_SELECT_WARNINGS 10
#define UDP_ERR_SOCK_INPROGRESS 517  // the stack's other "try later"

CMP_CM_STATICS

#define CMPBLKDRVUDP_IMPORTS(I) I(CmpLog) I(CmpSettings) I(SysTime)
CMP_IMPORT_POINTERS(CMPBLKDRVUDP_IMPORTS)

_UDPDDEVICEDESC s_uddDevices[UDD_MAX_DEVICES];

static ITFCFG s_aConfigs[UDP_MAX_CONFIGS];
static RTS_I32 s_nConfigs;
static RTS_HANDLE s_hSem = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hTask = RTS_INVALID_HANDLE;
static RTS_I32 s_bThreadMode;
static RTS_I32 s_bStarted;
static RTS_UI32 s_ulLastScan;
static RTS_I32 s_nPPPDevices;
static RTS_I32 s_nSelectFailures;

// Addresses whose mask could not be used, with that mask: every scan (5 s)
// meets them again, and one line says all there is to say.
struct UNUSABLEMASK {
  RTS_UI32 ulIpAddress;
  RTS_UI32 ulMask;
};
static UNUSABLEMASK s_aUnusable[UDD_MAX_DEVICES * 4];
static RTS_I32 s_nUnusable;

/* ---- helpers ------------------------------------------------------------- */

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpBlkDrvUdp, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

static RTS_UI32 NowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static void Lock(void) {
  if (s_bThreadMode && s_hSem != RTS_INVALID_HANDLE) SysSemEnter(s_hSem);
}
static void Unlock(void) {
  if (s_bThreadMode && s_hSem != RTS_INVALID_HANDLE) SysSemLeave(s_hSem);
}

static void IpText(RTS_UI32 ulHostOrder, char* psz, RTS_I32 nSize) {
  INADDR a = {SysSockHtonl(ulHostOrder)};
  SysSockInetNtoa(&a, psz, nSize);
}

// A dotted address in host order; false when the text is none.
static bool ParseIp(const char* psz, RTS_UI32* pul) {
  RTS_UI32 ulNet = 0;
  if (psz == nullptr || psz[0] == '\0' || SysSockInetAddr(psz, &ulNet) != ERR_OK) return false;
  *pul = SysSockNtohl(ulNet);
  return true;
}

static void ConfigKey(RTS_I32 n, const char* pszKey, char* pszOut, size_t nSize) {
  snprintf(pszOut, nSize, "%s.%d.%s", "itf", static_cast<int>(n), pszKey);
}

// "itf.<n>.<key>" of the section; false when absent or empty.
static bool ConfigString(RTS_I32 n, const char* pszKey, char* pszValue, int nSize) {
  if (pICmpSettings == nullptr) return false;
  char szKey[64];
  ConfigKey(n, pszKey, szKey, sizeof(szKey));
  int iLen = nSize;
  pszValue[0] = '\0';
  if (pICmpSettings->ISettgGetStringValue(UDP_SECTION, szKey, pszValue, &iLen, "", 0) != ERR_OK) return false;
  pszValue[nSize - 1] = '\0';
  return pszValue[0] != '\0';
}

static bool ConfigInt(RTS_I32 n, const char* pszKey, RTS_I32* pi) {
  if (pICmpSettings == nullptr) return false;
  char szKey[64];
  ConfigKey(n, pszKey, szKey, sizeof(szKey));
  return pICmpSettings->ISettgGetIntValue(UDP_SECTION, szKey, pi, -1, 0) == ERR_OK;
}

static void CloseSocket(RTS_HANDLE* ph) {
  if (*ph != RTS_INVALID_HANDLE) SysSockClose(*ph);
  *ph = RTS_INVALID_HANDLE;
}

static void ClearDevice(_UDPDDEVICEDESC* d) {
  memset(d, 0, sizeof(*d));
  d->hInterface = RTS_INVALID_HANDLE;
  d->hSocket = RTS_INVALID_HANDLE;
  d->hBroadcastSocket = RTS_INVALID_HANDLE;
  d->iPortIndex = -1;
  d->iConfigIndex = -1;
}

// Closes the device's sockets and frees its entry; with bUnregister its
// router network goes too.
static void ReleaseDevice(_UDPDDEVICEDESC* d, bool bUnregister) {
  if (bUnregister && d->hInterface != RTS_INVALID_HANDLE) RouterUnregisterNetworkInterface(d->hInterface);
  CloseSocket(&d->hSocket);
  CloseSocket(&d->hBroadcastSocket);
  ClearDevice(d);
}

/* ---- address forming ------------------------------------------------------ */

RTS_I32 UdpHostBits(RTS_UI32 ulNetworkMask) {
  RTS_UI32 ulHost = ~ulNetworkMask;
  if ((ulHost & (ulHost + 1)) != 0) return -1;
  return static_cast<RTS_I32>(__builtin_popcount(ulHost));
}

RTS_UI32 UdpClassMask(RTS_UI32 ulIpAddress) {
  RTS_UI32 b = ulIpAddress >> 24;
  if (b <= 126) return 0xFF000000u;
  if (b == 127) return 0xFFFFFF00u;
  if (b <= 191) return 0xFFFF0000u;
  return 0xFFFFFF00u;
}

void UdpNetworkAddress(RTS_UI32 ulIpAddress, RTS_UI32 ulHostBits, RTS_I32 iPortIndex, NETWORKADDRESS* pAddr) {
  memset(pAddr, 0, sizeof(*pAddr));
  RTS_UI64 ullHostMask = (1ull << ulHostBits) - 1;
  RTS_UI64 v = (static_cast<RTS_UI64>(iPortIndex & 3) << ulHostBits) | (ulIpAddress & ullHostMask);
  RTS_UI32 n = (ulHostBits + 9) / 8;
  pAddr->nLength = n;
  for (RTS_UI32 i = 0; i < n; i++) pAddr->address[i] = static_cast<RTS_UI8>(v >> (8 * (n - 1 - i)));
}

static RTS_UI64 AddressValue(const NETWORKADDRESS* pAddr) {
  RTS_UI64 v = 0;
  for (RTS_UI32 i = 0; i < pAddr->nLength && i < MAX_NETWORKADDR_LEN; i++) v = (v << 8) | pAddr->address[i];
  return v;
}

bool UdpIsBroadcast(const NETWORKADDRESS* pAddr, RTS_UI32 ulHostBits) {
  if (pAddr->nLength == 0) return true;
  RTS_UI64 ullBits = (1ull << (ulHostBits + 2)) - 1;
  return (AddressValue(pAddr) & ullBits) == ullBits;
}

void UdpDestination(const _UDPDDEVICEDESC* pDevice, const NETWORKADDRESS* pAddr, RTS_UI32* pulIpAddress,
                    RTS_UI16* pusPort) {
  RTS_UI64 v = AddressValue(pAddr);
  *pulIpAddress = (pDevice->ulIpAddress & ~pDevice->ulHostMask) | (static_cast<RTS_UI32>(v) & pDevice->ulHostMask);
  *pusPort = static_cast<RTS_UI16>(UDP_BASE_PORT + ((v >> pDevice->usHostBits) & 3));
}

/* ---- configurations --------------------------------------------------------- */

static void PrefetchInterfaceConfigs(void) {
  memset(s_aConfigs, 0, sizeof(s_aConfigs));
  s_nConfigs = 0;
  for (RTS_I32 n = 0; n < UDP_MAX_CONFIGS; n++) {
    char sz[65];
    if (!ConfigString(n, "ipaddress", sz, sizeof(sz))) continue;
    ITFCFG* c = &s_aConfigs[s_nConfigs];
    if (!ParseIp(sz, &c->ulIpAddress)) {
      Log(LOG_ERROR, ERR_PARAMETER,
          "Invalid ip address <ipaddress>%s</ipaddress> in configuration of interface <interface>%d</interface>",
          sz, static_cast<int>(n));
      c->ulIpAddress = 0;
    }
    char szName[UDP_NAME_CHARS + 1];
    if (ConfigString(n, "name", szName, sizeof(szName))) snprintf(c->szName, sizeof(c->szName), "%.23s", szName);
    c->ulNetworkMask = 0xFFFFFFFFu;
    c->bMaskNotGiven = 1;
    if (ConfigString(n, "networkmask", sz, sizeof(sz))) {
      if (ParseIp(sz, &c->ulNetworkMask)) {
        c->bMaskNotGiven = 0;
      } else {
        c->ulNetworkMask = 0xFFFFFFFFu;
        Log(LOG_ERROR, ERR_PARAMETER,
            "Invalid network mask <subnetmask>%s</subnetmask> in configuration of interface <interface>%d</interface>",
            sz, static_cast<int>(n));
      }
    }
    c->iPortIndex = -1;
    RTS_I32 iPort = -1;
    if (ConfigInt(n, "portindex", &iPort)) {
      if (iPort < 0 || iPort >= UDP_PORT_INDEXES) {
        Log(LOG_ERROR, ERR_PARAMETER, "Invalid port index <index>%d</index> in configuration file",
            static_cast<int>(iPort));
      } else {
        c->iPortIndex = iPort;
      }
    }
    c->ulPPPRemoteAddress = 0;
    if (ConfigString(n, "PPPRemoteAddress", sz, sizeof(sz)) && ParseIp(sz, &c->ulPPPRemoteAddress))
      Log(LOG_INFO, 0, "PPP remote address set to: <ipaddress>%s</ipaddress>", sz);
    s_nConfigs++;
  }
}

static RTS_I32 FindConfigByIp(RTS_UI32 ulIpAddress, RTS_UI32 ulOsMask) {
  for (RTS_I32 i = 0; i < s_nConfigs; i++) {
    const ITFCFG* c = &s_aConfigs[i];
    RTS_UI32 ulMask = c->bMaskNotGiven ? ulOsMask : c->ulNetworkMask;
    if (c->ulIpAddress == ulIpAddress || c->ulIpAddress == (ulIpAddress & ulMask)) return i;
  }
  return -1;
}

// The operating system's mask of an interface address; false when unknown.
static bool OsSubnetMask(RTS_UI32 ulIpAddress, RTS_UI32* pulMask) {
  char szIp[32], szMask[32];
  IpText(ulIpAddress, szIp, sizeof(szIp));
  if (SysSockGetSubnetMask(szIp, szMask, sizeof(szMask)) != ERR_OK) return false;
  return ParseIp(szMask, pulMask);
}

static const ITFCFG* ConfigOf(const _UDPDDEVICEDESC* d) {
  return d->iConfigIndex >= 0 && d->iConfigIndex < s_nConfigs ? &s_aConfigs[d->iConfigIndex] : nullptr;
}

// True the first time an address meets this unusable mask.
static bool FirstUnusable(RTS_UI32 ulIpAddress, RTS_UI32 ulMask) {
  const RTS_I32 nMax = static_cast<RTS_I32>(sizeof(s_aUnusable) / sizeof(s_aUnusable[0]));
  for (RTS_I32 i = 0; i < s_nUnusable; i++)
    if (s_aUnusable[i].ulIpAddress == ulIpAddress && s_aUnusable[i].ulMask == ulMask) return false;
  // Full: the oldest makes room.
  if (s_nUnusable == nMax) memmove(&s_aUnusable[0], &s_aUnusable[1], sizeof(s_aUnusable) - sizeof(s_aUnusable[0]));
  else s_nUnusable++;
  s_aUnusable[s_nUnusable - 1] = UNUSABLEMASK{ulIpAddress, ulMask};
  return true;
}

static bool SetNetworkMask(_UDPDDEVICEDESC* d, bool bOsMaskKnown, RTS_UI32 ulOsMask) {
  const ITFCFG* c = ConfigOf(d);
  const bool bConfigured = c != nullptr && !c->bMaskNotGiven;
  RTS_UI32 ulMask = bConfigured ? c->ulNetworkMask : bOsMaskKnown ? ulOsMask : UdpClassMask(d->ulIpAddress);
  RTS_I32 k = UdpHostBits(ulMask);
  if (k < 0 || k > 30) {
    if (!FirstUnusable(d->ulIpAddress, ulMask)) return false;
    if (bConfigured) {
      // The card's configuration is wrong: the user must hear of it.
      Log(LOG_ERROR, ERR_PARAMETER, "Invalid network mask in interface <configId>%d</configId>",
          static_cast<int>(d->iConfigIndex));
    } else {
      // A host interface the driver cannot address nodes on (no mask, or
      // one of fewer than two host bits) is no fault of the controller.
      char szIp[32], szMask[32];
      IpText(d->ulIpAddress, szIp, sizeof(szIp));
      IpText(ulMask, szMask, sizeof(szMask));
      Log(LOG_INFO, 0,
          "Network interface <ipaddress>%s</ipaddress> not used: its network mask <subnetmask>%s</subnetmask> "
          "leaves no room for node addresses",
          szIp, szMask);
    }
    return false;
  }
  d->ulHostMask = ~ulMask;
  d->usHostBits = static_cast<RTS_UI16>(k);
  d->usAddressLength = static_cast<RTS_UI16>((k + 9) / 8);
  return true;
}

static void SetPPPRemoteAddress(_UDPDDEVICEDESC* d) {
  const ITFCFG* c = ConfigOf(d);
  RTS_UI32 ulRemote = c != nullptr ? c->ulPPPRemoteAddress : 0;
  if (ulRemote != 0 && ((ulRemote ^ d->ulIpAddress) & ~d->ulHostMask) != 0) {
    Log(LOG_ERROR, ERR_PARAMETER, "PPPRemoteAddress does not match with IP address and network mask");
    ulRemote = 0;
  }
  d->ulPPPRemoteAddress = ulRemote;
}

static bool NameTaken(const char* psz) {
  for (const auto& d : s_uddDevices)
    if (d.ulIpAddress != 0 && strcmp(d.szName, psz) == 0) return true;
  for (RTS_I32 i = 0; i < s_nConfigs; i++)
    if (strcmp(s_aConfigs[i].szName, psz) == 0) return true;
  return false;
}

static void GenerateDeviceName(_UDPDDEVICEDESC* d) {
  d->szName[0] = '\0';
  const ITFCFG* c = ConfigOf(d);
  if (c != nullptr) snprintf(d->szName, sizeof(d->szName), "%s", c->szName);
  if (d->szName[0] != '\0') return;
  for (int i = 0; i < 10; i++) {
    char sz[UDP_NAME_CHARS];
    snprintf(sz, sizeof(sz), "ether %d", i);
    if (!NameTaken(sz)) {
      snprintf(d->szName, sizeof(d->szName), "%s", sz);
      return;
    }
  }
}

/* ---- sockets ------------------------------------------------------------------ */

static RTS_HANDLE UdpSocket(bool bReuse, RTS_RESULT* pr) {
  RTS_HANDLE h = SysSockCreate(SOCKET_AF_INET, SOCKET_DGRAM, SOCKET_IPPROTO_UDP, pr);
  if (h == RTS_INVALID_HANDLE) return h;
  RTS_I32 iOn = 1;
  SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_BROADCAST, reinterpret_cast<const char*>(&iOn), sizeof(iOn));
  if (bReuse)
    SysSockSetOption(h, SOCKET_SOL, SOCKET_SO_REUSEADDR, reinterpret_cast<const char*>(&iOn), sizeof(iOn));
  return h;
}

static bool Bind(RTS_HANDLE h, RTS_UI32 ulIpAddress, RTS_I32 iPortIndex) {
  SOCKADDRESS sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = SOCKET_AF_INET;
  sa.sin_port = SysSockHtons(static_cast<RTS_UI16>(UDP_BASE_PORT + iPortIndex));
  sa.sin_addr.ulAddr = SysSockHtonl(ulIpAddress);
  if (SysSockBind(h, &sa, sizeof(sa)) != ERR_OK) return false;
  // Receiving never waits: the task selects first, the cycle only polls.
  RTS_I32 iNonBlocking = 1;
  return SysSockIoctl(h, SOCKET_FIONBIO, &iNonBlocking) == ERR_OK;
}

static bool HasBroadcastSocket(const _UDPDDEVICEDESC* d) {
  return d->ulPPPRemoteAddress == 0 && d->ulIpAddress != UDP_LOOPBACK;
}

static bool UdpOpenSocket(_UDPDDEVICEDESC* d) {
  const ITFCFG* c = ConfigOf(d);
  RTS_I32 iFirst = 0, iLast = UDP_PORT_INDEXES - 1;
  if (c != nullptr && c->iPortIndex >= 0) iFirst = iLast = c->iPortIndex;
  for (RTS_I32 p = iFirst; p <= iLast; p++) {
    RTS_RESULT r = ERR_FAILED;
    // A probe without reuse: its bind fails while another holds the port.
    RTS_HANDLE hProbe = UdpSocket(false, &r);
    if (hProbe == RTS_INVALID_HANDLE) {
      Log(LOG_ERROR, r, "Failed to create a receive socket");
      return false;
    }
    bool bFree = Bind(hProbe, d->ulIpAddress, p);
    CloseSocket(&hProbe);
    if (!bFree) continue;
    d->hSocket = UdpSocket(true, &r);
    if (d->hSocket == RTS_INVALID_HANDLE) {
      Log(LOG_ERROR, r, "Failed to create a receive socket");
      return false;
    }
    bool bOk = Bind(d->hSocket, d->ulIpAddress, p);
    if (bOk && HasBroadcastSocket(d)) {
      d->hBroadcastSocket = UdpSocket(true, &r);
      if (d->hBroadcastSocket == RTS_INVALID_HANDLE) {
        CloseSocket(&d->hSocket);
        Log(LOG_ERROR, r, "Failed to create a receive socket");
        return false;
      }
      bOk = Bind(d->hBroadcastSocket, d->ulIpAddress | d->ulHostMask, p);
    }
    if (bOk) {
      d->iPortIndex = p;
      return true;
    }
    CloseSocket(&d->hSocket);
    CloseSocket(&d->hBroadcastSocket);
  }
  Log(LOG_ERROR, ERR_FAILED, "No free receive-port found! Cannot listen on this network interface");
  return false;
}

/* ---- interface scan -------------------------------------------------------------- */

static _UDPDDEVICEDESC* FindDevice(RTS_UI32 ulIpAddress) {
  for (auto& d : s_uddDevices)
    if (d.ulIpAddress == ulIpAddress) return &d;
  return nullptr;
}

static bool VerifyOsSubnetMask(const _UDPDDEVICEDESC* d) {
  const ITFCFG* c = ConfigOf(d);
  if (c != nullptr && !c->bMaskNotGiven) return true;
  RTS_UI32 ulMask = 0;
  if (!OsSubnetMask(d->ulIpAddress, &ulMask)) return true;
  return ~ulMask == d->ulHostMask;
}

// Sets a free entry up for the address; false when it stays free.
static bool SetUpDevice(_UDPDDEVICEDESC* d, RTS_UI32 ulIpAddress) {
  ClearDevice(d);
  d->ulIpAddress = ulIpAddress;
  RTS_UI32 ulOsMask = 0;
  bool bOsMask = OsSubnetMask(ulIpAddress, &ulOsMask);
  d->iConfigIndex = FindConfigByIp(ulIpAddress, bOsMask ? ulOsMask : UdpClassMask(ulIpAddress));
  d->ulDeviceIndex = static_cast<RTS_UI32>(d - s_uddDevices);
  GenerateDeviceName(d);
  if (!SetNetworkMask(d, bOsMask, ulOsMask)) {
    ClearDevice(d);
    return false;
  }
  SetPPPRemoteAddress(d);
  char szIp[32], szMask[32];
  IpText(d->ulIpAddress, szIp, sizeof(szIp));
  IpText(~d->ulHostMask, szMask, sizeof(szMask));
  Log(LOG_INFO, 0, "Network interface: <ipaddress>%s</ipaddress> <subnetmask>%s</subnetmask>", szIp, szMask);
  if (!UdpOpenSocket(d)) {
    ReleaseDevice(d, false);
    return false;
  }
  _UDPDDEVICEDESC* pLoopback = FindDevice(UDP_LOOPBACK);
  if (pLoopback != nullptr && pLoopback != d && d->ulPPPRemoteAddress == 0) ReleaseDevice(pLoopback, true);
  if (d->ulPPPRemoteAddress != 0) s_nPPPDevices++;

  NETWORKINTERFACEINFO info;
  memset(&info, 0, sizeof(info));
  info.pfSend = BdSend;
  info.hDriver = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(d->ulDeviceIndex));
  info.nMaxBlockSize = UDP_BLOCK_SIZE;
  info.nAddressBits = d->usHostBits + 2u;
  info.ulReserved = 0;
  UdpNetworkAddress(d->ulIpAddress, d->usHostBits, d->iPortIndex, &info.ownAddress);
  snprintf(info.szName, sizeof(info.szName), "%.19s", d->szName);
  RTS_HANDLE hInterface = RTS_INVALID_HANDLE;
  if (RouterRegisterNetworkInterface(&info, &hInterface) == ERR_OK) d->hInterface = hInterface;
  return true;
}

static void UdpSysSocketUpdate(void) {
  s_ulLastScan = NowMs();
  char szHost[256];
  SOCK_HOSTENT host;
  if (SysSockGetHostName(szHost, sizeof(szHost)) != ERR_OK || SysSockGetHostByName(szHost, &host) != ERR_OK)
    return;
  RTS_UI32 aulHost[UDD_MAX_DEVICES * 4];
  RTS_I32 nHost = 0;
  Ptr32<RTS_UI32>* pList = host.h_addr_list.get();
  for (RTS_I32 i = 0; pList != nullptr && pList[i].get() != nullptr && nHost < static_cast<RTS_I32>(sizeof(aulHost) / 4);
       i++) {
    RTS_UI32 ul = SysSockNtohl(*pList[i].get());
    if (ul != 0) aulHost[nHost++] = ul;
  }

  _UDPDDEVICEDESC* pLoopback = s_nPPPDevices > 0 ? FindDevice(UDP_LOOPBACK) : nullptr;
  for (auto& d : s_uddDevices) {
    if (d.ulIpAddress == 0) continue;
    bool bListed = false;
    for (RTS_I32 i = 0; i < nHost; i++) bListed = bListed || aulHost[i] == d.ulIpAddress;
    bool bStays = (bListed && VerifyOsSubnetMask(&d)) || (&d == pLoopback && s_nPPPDevices > 0);
    if (bStays) continue;
    bool bPPP = d.ulPPPRemoteAddress != 0;
    ReleaseDevice(&d, true);
    if (bPPP && --s_nPPPDevices == 0 && pLoopback != nullptr && pLoopback->ulIpAddress != 0) {
      ReleaseDevice(pLoopback, true);
      pLoopback = nullptr;
    }
  }
  for (RTS_I32 i = 0; i < nHost; i++) {
    if (FindDevice(aulHost[i]) != nullptr) continue;
    _UDPDDEVICEDESC* pFree = FindDevice(0);
    if (pFree == nullptr) return;
    SetUpDevice(pFree, aulHost[i]);
  }
  if (s_nPPPDevices == 0) return;
  for (const auto& d : s_uddDevices)
    if (d.ulIpAddress != 0 && d.ulPPPRemoteAddress == 0) return;
  _UDPDDEVICEDESC* pFree = FindDevice(0);
  if (pFree != nullptr) SetUpDevice(pFree, UDP_LOOPBACK);
}

static bool ScanDue(void) { return NowMs() - s_ulLastScan > UDP_SCAN_INTERVAL_MS; }

/* ---- sending ------------------------------------------------------------------------ */

static RTS_RESULT SendOne(RTS_HANDLE hSocket, RTS_UI32 ulIpAddress, RTS_UI16 usPort, PROTOCOL_DATA_UNIT pdu) {
  SOCKADDRESS sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = SOCKET_AF_INET;
  sa.sin_port = SysSockHtons(usPort);
  sa.sin_addr.ulAddr = SysSockHtonl(ulIpAddress);
  RTS_RESULT r = ERR_FAILED;
  RTS_I32 n = SysSockSendTo(hSocket, reinterpret_cast<const char*>(pdu.pData), static_cast<RTS_I32>(pdu.ulCount),
                            0, &sa, sizeof(sa), &r);
  if (r == ERR_SOCK_WOULDBLOCK || r == UDP_ERR_SOCK_INPROGRESS) return ERR_NOBUFFER;
  if (r != ERR_OK || n != static_cast<RTS_I32>(pdu.ulCount)) return ERR_FAILED;
  return ERR_OK;
}

RTS_RESULT BdSend(RTS_HANDLE hDevice, NETWORKADDRESS addrReceiver, PROTOCOL_DATA_UNIT pduData) {
  RTS_UINTPTR i = reinterpret_cast<RTS_UINTPTR>(hDevice);
  if (i >= UDD_MAX_DEVICES) return ERR_PARAMETER;
  _UDPDDEVICEDESC d = s_uddDevices[i];
  if (d.ulIpAddress == 0 || d.hSocket == RTS_INVALID_HANDLE ||
      (addrReceiver.nLength != 0 && addrReceiver.nLength != d.usAddressLength))
    return ERR_PARAMETER;
  if (pduData.pData == nullptr && pduData.ulCount != 0) return ERR_PARAMETER;
  if (!UdpIsBroadcast(&addrReceiver, d.usHostBits)) {
    RTS_UI32 ulIp = 0;
    RTS_UI16 usPort = 0;
    UdpDestination(&d, &addrReceiver, &ulIp, &usPort);
    return SendOne(d.hSocket, ulIp, usPort, pduData);
  }
  RTS_UI32 aulDest[2];
  int nDest = 0;
  if (d.ulIpAddress == UDP_LOOPBACK) {
    aulDest[nDest++] = UDP_LOOPBACK;
  } else if (d.ulPPPRemoteAddress != 0) {
    aulDest[nDest++] = d.ulPPPRemoteAddress;
  } else {
    aulDest[nDest++] = d.ulIpAddress | d.ulHostMask;
    aulDest[nDest++] = d.ulIpAddress;
  }
  RTS_RESULT rResult = ERR_OK;
  for (int k = 0; k < nDest; k++) {
    for (int p = 0; p < UDP_PORT_INDEXES; p++) {
      RTS_RESULT r = SendOne(d.hSocket, aulDest[k], static_cast<RTS_UI16>(UDP_BASE_PORT + p), pduData);
      if (r != ERR_OK) rResult = r;
    }
  }
  return rResult;
}

RTS_RESULT BdOpen(void) { return ERR_OK; }
RTS_RESULT BdClose(void) { return ERR_OK; }

/* ---- receiving ------------------------------------------------------------------------ */

// One datagram of a device: 0 taken or dropped, 10 nothing waiting, 1 no
// socket.
static RTS_RESULT UdpReceiveBlock(RTS_I32 i) {
  RTS_UI8 abyBuffer[UDP_RECEIVE_BUFFER];
  SOCKADDRESS from;
  RTS_I32 n = 0;
  Lock();
  _UDPDDEVICEDESC d = s_uddDevices[i];
  if (d.ulIpAddress == 0 || d.hSocket == RTS_INVALID_HANDLE) {
    Unlock();
    return ERR_FAILED;
  }
  RTS_RESULT r = ERR_FAILED;
  if (d.hBroadcastSocket != RTS_INVALID_HANDLE)
    n = SysSockRecvFrom(d.hBroadcastSocket, reinterpret_cast<char*>(abyBuffer), sizeof(abyBuffer), 0, &from,
                        sizeof(from), &r);
  if (n <= 0)
    n = SysSockRecvFrom(d.hSocket, reinterpret_cast<char*>(abyBuffer), sizeof(abyBuffer), 0, &from, sizeof(from),
                        &r);
  Unlock();
  if (n <= 0) return ERR_PENDING;
  RTS_I32 iSenderPort = static_cast<RTS_I32>(SysSockNtohs(from.sin_port)) - UDP_BASE_PORT;
  RTS_UI32 ulSender = SysSockNtohl(from.sin_addr.ulAddr);
  // Only the four ports of the driver carry router packages; and a
  // broadcast of this device comes back to it.
  if (iSenderPort < 0 || iSenderPort >= UDP_PORT_INDEXES) return ERR_OK;
  if (ulSender == d.ulIpAddress && iSenderPort == d.iPortIndex) return ERR_OK;
  NETWORKADDRESS sender;
  UdpNetworkAddress(ulSender, d.usHostBits, iSenderPort, &sender);
  PROTOCOL_DATA_UNIT pdu = {abyBuffer, static_cast<RTS_UI32>(n)};
  RouterHandleData(d.hInterface, sender, pdu, 0);
  return ERR_OK;
}

void UdpReceiveBlocks(void) {
  for (RTS_I32 i = 0; i < UDD_MAX_DEVICES; i++) {
    if (s_uddDevices[i].ulIpAddress == 0) continue;
    for (int k = 0; k < UDP_DATAGRAMS_PER_PASS && UdpReceiveBlock(i) == ERR_OK; k++) {
    }
  }
}

/* ---- task ------------------------------------------------------------------------------ */

static void CommunicationThread(SYS_TASK_PARAM* ptp) {
  RTS_HANDLE hTask = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(ptp->hTask));
  SysTaskEnter(hTask);
  while (__atomic_load_n(&ptp->bExit, __ATOMIC_SEQ_CST) == 0) {
    SOCKET_FD_SET fdRead;
    SysSockFdZero(&fdRead);
    Lock();
    if (ScanDue()) UdpSysSocketUpdate();
    for (const auto& d : s_uddDevices) {
      if (d.ulIpAddress == 0) continue;
      if (d.hSocket != RTS_INVALID_HANDLE) SysSockFdInit(d.hSocket, &fdRead);
      if (d.hBroadcastSocket != RTS_INVALID_HANDLE) SysSockFdInit(d.hBroadcastSocket, &fdRead);
    }
    Unlock();
    if (fdRead.fd_count == 0) {
      SysTaskWaitSleep(hTask, 100);
      continue;
    }
    SOCKET_TIMEVAL tv = {0, UDP_SELECT_TIMEOUT_US};
    RTS_I32 nReady = 0;
    RTS_RESULT r = SysSockSelect(0, &fdRead, nullptr, nullptr, &tv, &nReady);
    if (r == ERR_OK) {
      UdpReceiveBlocks();
    } else if (r != ERR_SOCK_TIMEDOUT && __atomic_load_n(&ptp->bExit, __ATOMIC_SEQ_CST) == 0) {
      // At the exit the sockets are closed under the waiting select: no
      // fault worth a warning.
      if (s_nSelectFailures < UDP_SELECT_WARNINGS) {
        s_nSelectFailures++;
        Log(LOG_WARNING, r, "CAL_SysSockSelect failed, this may decrease the communication performance");
      }
      SysTaskWaitSleep(hTask, 20);
    }
  }
  SysTaskLeave(hTask);
  SysTaskEnd(hTask, 0);
}

static RTS_RESULT BlkDrvUdpExceptionHandler(ISysTask*, RTS_UI32 ulException, RegContext Context);

static void StartCommunicationThread(void) {
  RTS_RESULT r = ERR_FAILED;
  s_hTask = SysTaskCreate(UDP_TASK_NAME, CommunicationThread, nullptr, UDP_TASK_PRIORITY, 0, 0,
                          BlkDrvUdpExceptionHandler, &r);
  if (s_hTask != RTS_INVALID_HANDLE && SysTaskResume(s_hTask) != ERR_OK) {
    SysTaskExit(s_hTask, 0);
    s_hTask = RTS_INVALID_HANDLE;
  }
  if (s_hTask == RTS_INVALID_HANDLE) {
    Log(LOG_ERROR, r, "Blockdriver UDP: Could not create the communication thread. Running in singletasking mode");
    s_bThreadMode = 0;
  }
}

// A task that died of an exception is replaced: the network stays served.
static RTS_RESULT BlkDrvUdpExceptionHandler(ISysTask*, RTS_UI32 ulException, RegContext Context) {
  Log(LOG_EXCEPTION, static_cast<RTS_RESULT>(ulException),
      "*EXCEPTION* <task>%s</task> <IP>0x%x</IP> <BP>0x%x</BP> <SP>0x%x</SP>", UDP_TASK_NAME,
      static_cast<unsigned>(Context.IP), static_cast<unsigned>(Context.BP), static_cast<unsigned>(Context.SP));
  if (s_bThreadMode) StartCommunicationThread();
  return ERR_OK;
}

static void ExitComm(void) {
  s_bStarted = 0;
  if (s_hTask != RTS_INVALID_HANDLE) {
    SysTaskSetExit(s_hTask);
    Lock();
    for (auto& d : s_uddDevices) ReleaseDevice(&d, false);
    Unlock();
    bool bEnded = false;
    for (int k = 0; k < 5 && !bEnded; k++) bEnded = SysTaskJoin(s_hTask, 1000) == ERR_OK;
    if (bEnded) SysTaskExit(s_hTask, 5000);
    else SysTaskDestroy(s_hTask);
    s_hTask = RTS_INVALID_HANDLE;
  }
  // Without the task the devices stay as they are, unguarded from here on.
  RTS_HANDLE hSem = s_hSem;
  s_hSem = RTS_INVALID_HANDLE;
  if (hSem != RTS_INVALID_HANDLE) SysSemDelete(hSem);
}

/* ---- life cycle ---------------------------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      if (s_bThreadMode) s_hSem = SysSemCreate(nullptr);
      for (auto& d : s_uddDevices) ClearDevice(&d);
      break;
    case CH_INIT2:
      s_nUnusable = 0;
      PrefetchInterfaceConfigs();
      UdpSysSocketUpdate();
      break;
    case CH_INIT_COMM:
      s_ulLastScan = NowMs() - (UDP_SCAN_INTERVAL_MS + 1);
      if (s_bThreadMode) StartCommunicationThread();
      s_bStarted = 1;
      break;
    case CH_COMM_CYCLE:
      if (!s_bStarted || s_bThreadMode) break;
      if (ScanDue()) UdpSysSocketUpdate();
      UdpReceiveBlocks();
      break;
    case CH_EXIT_COMM:
      ExitComm();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPBLKDRVUDP_IMPORTS);
  // The platform creates tasks: the driver runs its own.
  s_bThreadMode = 1;
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPBLKDRVUDP_IMPORTS);
  memset(s_aConfigs, 0, sizeof(s_aConfigs));
  s_nConfigs = 0;
  s_hSem = RTS_INVALID_HANDLE;
  s_hTask = RTS_INVALID_HANDLE;
  s_bThreadMode = 0;
  s_bStarted = 0;
  s_ulLastScan = 0;
  s_nPPPDevices = 0;
  s_nSelectFailures = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpBlkDrvUdp, ICmpBlkDrv, ITFID_ICmpBlkDrv, CMPBLKDRV_API)
CMP_SINGLETON(CCmpBlkDrvUdp, ICmpBlkDrv, CLASSID_CCmpBlkDrvUdp)
CMP_VERSION(CMP_VERSION_CmpBlkDrvUdp)
CMP_ENTRY_WITH(CmpBlkDrvUdp, CMPID_CmpBlkDrvUdp, CLASSID_CCmpBlkDrvUdp, EntryInit)
