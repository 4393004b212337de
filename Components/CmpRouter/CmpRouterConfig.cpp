// The router's instances and interfaces as section "CmpRouter" of the
// settings configures them: each instance's main network and subnets by
// interface name, the parallel routers' first id, and an interface
// registered late given to the instance waiting for it.
#include "CmpRouterPriv.h"

#include <cstdio>
#include <cstring>

#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"

static const char s_szCmpName[] = "CmpRouter";

RTS_I32 RouterGetIntSetting(const char* pszKey, RTS_I32 iDefault) {
  RTS_I32 v = iDefault;
  if (RouterSettings() == nullptr ||
      RouterSettings()->ISettgGetIntValue(s_szCmpName, pszKey, &v, iDefault, 0) != ERR_OK)
    v = iDefault;
  return v;
}

// True when the key exists; the buffer then holds its text, else "".
static bool GetStringSetting(const char* pszKey, char* pszValue, int nSize) {
  pszValue[0] = 0;
  if (RouterSettings() == nullptr) return false;
  int n = nSize;
  RTS_RESULT r = RouterSettings()->ISettgGetStringValue(s_szCmpName, pszKey, pszValue, &n, "", 0);
  pszValue[nSize - 1] = 0;
  if (r != ERR_OK) pszValue[0] = 0;
  return r == ERR_OK;
}

static RTS_I32 InstanceInt(RTS_I32 n, const char* pszKey, RTS_I32 iDefault) {
  char szKey[64];
  snprintf(szKey, sizeof(szKey), "%d.%s", static_cast<int>(n), pszKey);
  return RouterGetIntSetting(szKey, iDefault);
}

static bool InstanceString(RTS_I32 n, const char* pszKey, char* pszValue, int nSize) {
  char szKey[64];
  snprintf(szKey, sizeof(szKey), "%d.%s", static_cast<int>(n), pszKey);
  return GetStringSetting(szKey, pszValue, nSize);
}

static bool SubnetString(RTS_I32 n, RTS_UI32 m, char* pszValue, int nSize) {
  char szKey[64];
  snprintf(szKey, sizeof(szKey), "%d.Subnet.%u.Interface", static_cast<int>(n), m);
  return GetStringSetting(szKey, pszValue, nSize);
}

static RTS_UI32 SubnetIntervalMs(RTS_I32 n, RTS_UI32 m) {
  char szKey[64];
  snprintf(szKey, sizeof(szKey), "%d.Subnet.%u.AddressUpdateInterval", static_cast<int>(n), m);
  RTS_I32 s = RouterGetIntSetting(szKey, 60);
  return s > 0 ? static_cast<RTS_UI32>(s) * 1000 : 0;
}

// "ether x" stands for the first interface whose name begins with "ether ".
static bool NameMatches(const char* pszSetting, const char* pszInterface) {
  if (pszSetting[0] == 0) return false;
  if (strcmp(pszSetting, "ether x") == 0) return strncmp(pszInterface, "ether ", 6) == 0;
  return strcmp(pszSetting, pszInterface) == 0;
}

/* ---- instances and interfaces ----------------------------------------- */

void RouterClearInstance(ROUTER* r, RTS_I32 n) {
  memset(r, 0, sizeof(*r));
  r->nIndex = static_cast<RTS_UI32>(n);
  r->iMainNet = -1;
  for (RTS_I32& s : r->aiSubnets) s = -1;
  r->nSubnetIdBits = ROUTER_SUBNET_ID_BITS;
  r->nMainNetAddrBits = 1;
  r->nMainNetAddrLen = 1;
}

static void TakeMainNet(ROUTER* r, RTS_I32 iIf) {
  NETWORKINTERFACE* p = RouterIfAt(iIf);
  RTS_I32 n = static_cast<RTS_I32>(r->nIndex);
  r->iMainNet = iIf;
  r->bHadMainNet = 1;
  p->iOwner = n;
  RTS_I32 s = InstanceInt(n, "MainNet.AddressUpdateInterval", 60);
  p->ulAddrUpdateInterval = s > 0 ? static_cast<RTS_UI32>(s) * 1000 : 0;
  p->ulLastAddrUpdate = RouterNowMs() - p->ulAddrUpdateInterval;
  RouterSetInterfaceWords(p, (p->info.nAddressBits + 15) / 16, false);
  r->nMainNetAddrBits = p->info.nAddressBits;
  r->nMainNetAddrLen = p->info.ownAddress.nLength;
  memcpy(r->mainNetAddr, p->info.ownAddress.address, sizeof(r->mainNetAddr));
}

static void TakeSubnet(ROUTER* r, RTS_UI32 m, RTS_I32 iIf) {
  NETWORKINTERFACE* p = RouterIfAt(iIf);
  r->aiSubnets[m] = iIf;
  p->iOwner = static_cast<RTS_I32>(r->nIndex);
  memset(p->subnetId, 0, sizeof(p->subnetId));
  p->subnetId[0] = static_cast<RTS_UI8>(m * 16);
  RouterSetInterfaceWords(p, (p->info.nAddressBits + 19) / 16, true);
  p->ulAddrUpdateInterval = SubnetIntervalMs(static_cast<RTS_I32>(r->nIndex), m);
  p->ulLastAddrUpdate = RouterNowMs() - p->ulAddrUpdateInterval;
}

// First registered interface, in table order, that no instance uses and
// whose name the setting names (any free one for an empty setting).
static RTS_I32 FindFreeInterface(const char* pszSetting, bool bAnyName) {
  for (RTS_UI32 i = 0; i < g_nRouterInterfaceCapacity; i++) {
    NETWORKINTERFACE* p = &g_pRouterInterfaces[i];
    if (!p->bInUse || p->iOwner >= 0) continue;
    if (bAnyName || NameMatches(pszSetting, p->info.szName)) return static_cast<RTS_I32>(i);
  }
  return -1;
}

static void ConfigureSubnets(ROUTER* r) {
  RTS_I32 n = static_cast<RTS_I32>(r->nIndex);
  RTS_I32 nSub = InstanceInt(n, "NumSubnets", 0);
  if (nSub < 0) nSub = 0;
  if (nSub > ROUTER_MAX_SUBNETS) {
    RouterLog(LOG_ERROR,
              "Number of subnets for router <router>%d</router> exceeds the maximum number of "
              "<subnets>%d</subnets> subnets. Ignoring <subnet>%d</subnet> subnet declarations",
              static_cast<int>(n), static_cast<int>(nSub), static_cast<int>(nSub - ROUTER_MAX_SUBNETS));
    nSub = ROUTER_MAX_SUBNETS;
  }
  r->nSubnets = static_cast<RTS_UI32>(nSub);
  for (RTS_UI32 m = 0; m < r->nSubnets; m++) {
    char szName[101];
    SubnetString(n, m, szName, sizeof(szName));
    RTS_I32 i = FindFreeInterface(szName, false);
    if (i >= 0) TakeSubnet(r, m, i);
    else
      RouterLog(LOG_INFO, "Network interface for subnet <subnet>%s</subnet> not found", szName);
  }
}

// Configures instance n: its name, its main network (iGiven, or chosen by
// the settings when iGiven is -2), its subnets and its address. Returns
// false when the settings leave nothing to configure.
static bool ConfigureInstance(RTS_I32 n, RTS_I32 iGiven) {
  ROUTER* r = &g_pRouters[n];
  RouterClearInstance(r, n);
  char szMainNet[101];
  InstanceString(n, "Name", r->szName, sizeof(r->szName));
  InstanceString(n, "MainNet", szMainNet, sizeof(szMainNet));
  RTS_I32 iMain = iGiven;
  if (iGiven == -2) {
    if (szMainNet[0] == 0) {
      iMain = FindFreeInterface("", true);
      if (iMain < 0 && g_nRoutersConfigured >= g_nNumRouters) return false;
    } else {
      iMain = FindFreeInterface(szMainNet, false);
    }
  }
  if (g_nRoutersConfigured < n + 1) g_nRoutersConfigured = n + 1;
  if (iMain >= 0) TakeMainNet(r, iMain);
  else if (iGiven == -2)
    RouterLog(LOG_INFO, "Network interface for mainnet=<mainnet>%s</mainnet> not found", szMainNet);
  ConfigureSubnets(r);
  RouterSetInitialAddress(r);
  RouterLogAddress(r);
  return true;
}

static void FixFirstParallelId(void) {
  g_nRouterFirstParallelId = 0;
  if (!g_bRouterParallelRouting) return;
  RTS_UI32 S = 0;
  for (RTS_I32 n = 0; n < g_nRoutersConfigured; n++)
    if (g_pRouters[n].nSubnets > S) S = g_pRouters[n].nSubnets;
  RTS_UI32 R = static_cast<RTS_UI32>(g_nRoutersConfigured);
  if (S + R > 15) {
    g_bRouterParallelRouting = 0;
    RouterLog(LOG_WARNING, "Disabling parallel routing. All available subnet IDs are taken by real subnets");
  } else if (R <= 7 && S <= 8) {
    g_nRouterFirstParallelId = 8;
  } else {
    g_nRouterFirstParallelId = S;
  }
}

void RouterConfigure(void) {
  RouterLockGuard lock;
  g_bRouterConfigDone = 1;
  g_nRoutersConfigured = 0;
  for (RTS_I32 n = 0; n < g_nMaxRouters; n++)
    if (!ConfigureInstance(n, -2)) break;
  FixFirstParallelId();
  for (RTS_UI32 i = 0; i < g_nRouterInterfaceCapacity; i++) {
    if (g_pRouterInterfaces[i].bInUse && g_pRouterInterfaces[i].iOwner < 0)
      RouterLog(LOG_WARNING, "Network interface <interface>%s</interface> has no router instance",
                g_pRouterInterfaces[i].info.szName);
  }
}

// A late main network: the settings, the address, and the subnets told
// at once.
static void TakeLateMainNet(ROUTER* r, RTS_I32 iIf) {
  TakeMainNet(r, iIf);
  RouterSetInitialAddress(r);
  RTS_UI32 now = RouterNowMs();
  for (RTS_UI32 m = 0; m < r->nSubnets; m++) {
    NETWORKINTERFACE* s = RouterIfAt(r->aiSubnets[m]);
    if (s != nullptr) s->ulLastAddrUpdate = now - s->ulAddrUpdateInterval;
  }
  RouterLogAddress(r);
}

static bool TakeAsNamedSubnet(ROUTER* r, RTS_I32 iIf) {
  const char* pszName = g_pRouterInterfaces[iIf].info.szName;
  for (RTS_UI32 m = 0; m < r->nSubnets; m++) {
    char szSetting[101];
    if (r->aiSubnets[m] >= 0 || !SubnetString(static_cast<RTS_I32>(r->nIndex), m, szSetting, sizeof(szSetting)))
      continue;
    if (NameMatches(szSetting, pszName)) {
      TakeSubnet(r, m, iIf);
      return true;
    }
  }
  return false;
}

// Assigns an interface registered after the configuration. The fixed
// instances come first, as configured. A further instance takes it
// without moving any other interface: an instance keeps the interfaces it
// has for as long as they are registered, so replies through its handle
// never reach a network another client arrived on. Among the further
// instances one that never had a main network is preferred, then the one
// that lost its main network longest ago. Returns false when no instance
// takes the interface.
bool RouterAssignLateInterface(RTS_I32 iIf) {
  const char* pszName = g_pRouterInterfaces[iIf].info.szName;
  RTS_I32 nFixed = g_nNumRouters < g_nRoutersConfigured ? g_nNumRouters : g_nRoutersConfigured;
  for (RTS_I32 n = 0; n < nFixed; n++) {
    ROUTER* r = &g_pRouters[n];
    if (r->iMainNet < 0) {
      char szSetting[101];
      if (!InstanceString(n, "MainNet", szSetting, sizeof(szSetting)) || NameMatches(szSetting, pszName)) {
        TakeLateMainNet(r, iIf);
        return true;
      }
    }
    if (TakeAsNamedSubnet(r, iIf)) return true;
  }
  for (RTS_I32 n = nFixed; n < g_nRoutersConfigured; n++) {
    if (g_pRouters[n].iMainNet >= 0 && TakeAsNamedSubnet(&g_pRouters[n], iIf)) return true;
  }
  RTS_I32 best = -1;
  for (RTS_I32 n = g_nNumRouters; n < g_nMaxRouters; n++) {
    ROUTER* r = &g_pRouters[n];
    if (n < g_nRoutersConfigured && r->iMainNet >= 0) continue;
    char szSetting[101];
    InstanceString(n, "MainNet", szSetting, sizeof(szSetting));
    if (szSetting[0] != 0 && !NameMatches(szSetting, pszName)) continue;
    bool bFresh = n >= g_nRoutersConfigured || !r->bHadMainNet;
    if (best < 0) {
      best = n;
      if (bFresh) break;
      continue;
    }
    if (bFresh || r->ulReleased < g_pRouters[best].ulReleased) {
      best = n;
      if (bFresh) break;
    }
  }
  if (best < 0) return false;
  if (best >= g_nRoutersConfigured) {
    // Instances skipped on the way count as configured, without network.
    for (RTS_I32 n = g_nRoutersConfigured; n < best; n++) ConfigureInstance(n, -1);
    ConfigureInstance(best, iIf);
  } else {
    TakeLateMainNet(&g_pRouters[best], iIf);
  }
  return true;
}

void RouterDropQueue(NETWORKINTERFACE* p) {
  RouterQueueBlock* b = p->pQueue;
  while (b != nullptr) {
    RouterQueueBlock* next = b->pNext;
    if (RouterMemPool() != nullptr) RouterMemPool()->IMemPoolPutBlock(b);
    b = next;
  }
  p->pQueue = nullptr;
  p->nQueueLength = 0;
}

void RouterRemoveFromOwner(NETWORKINTERFACE* p) {
  if (p->iOwner < 0 || p->iOwner >= g_nMaxRouters || g_pRouters == nullptr) return;
  ROUTER* r = &g_pRouters[p->iOwner];
  RTS_I32 i = static_cast<RTS_I32>(p->nIndex);
  if (r->iMainNet == i) {
    r->iMainNet = -1;
    r->ulReleased = ++g_ulRouterReleaseCount;
  }
  for (RTS_I32& s : r->aiSubnets)
    if (s == i) s = -1;
  p->iOwner = -1;
}
