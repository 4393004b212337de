#include "CmpNameServiceClient.h"

#include <cstdarg>
#include <cstring>

#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"

CMP_CM_STATICS

#define CMPNAMESERVICECLIENT_IMPORTS(I) I(CmpLog) I(CmpSettings) I(SysTime)
CMP_IMPORT_POINTERS(CMPNAMESERVICECLIENT_IMPORTS)

static const char s_szCmpName[] = "CmpNameServiceClient";

// Requests go to nodes whose address may have up to 15 words.
#define NSC_REQUEST_ADDRESS_WORDS 15
#define NSC_FORM1_HEADER 22
#define NSC_FORM2_HEADER 32

typedef struct {
  RTS_UI32 ulRequestId;
  RTS_UI32 ulUserData;
  RTS_UI32 ulStartTime;
  RTS_I32 iType;
  PFNSCALLBACK pfCallback;
  PFNSCALLBACK2 pfCallback2;
  NODEADDRESS* pAddress;  // by block driver address: the node computed for it
} NSCREQUEST;

static NSCREQUEST s_aRequests[NSC_MAX_REQUESTS];
static RTS_I32 s_nRequests;
static RTS_UI32 s_ulNextRequestId;
static RTS_UI32 s_ulScanTimeMs;
static RTS_HANDLE s_hSem = RTS_INVALID_HANDLE;
static RTS_I32 s_bStarted;

/* ---- helpers ------------------------------------------------------------- */

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpNameServiceClient, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

static RTS_UI32 NowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

static void Lock(void) {
  if (s_hSem != RTS_INVALID_HANDLE) SysSemEnter(s_hSem);
}
static void Unlock(void) {
  if (s_hSem != RTS_INVALID_HANDLE) SysSemLeave(s_hSem);
}

static RTS_UI16 Get16(const RTS_UI8* p) { return static_cast<RTS_UI16>(p[0] | (p[1] << 8)); }

static void FreeAddress(NODEADDRESS* p) {
  if (p != nullptr) SysMemFreeData(s_szCmpName, p);
}

// Records a request; its id, or 0 when the list is full or not set up.
static bool AddRequest(RTS_I32 iType, RTS_UI32 ulUserData, PFNSCALLBACK pf, PFNSCALLBACK2 pf2,
                       NODEADDRESS* pAddress, RTS_UI32* pulId) {
  Lock();
  if (!s_bStarted || s_nRequests >= NSC_MAX_REQUESTS) {
    Unlock();
    return false;
  }
  NSCREQUEST* r = &s_aRequests[s_nRequests++];
  r->ulRequestId = s_ulNextRequestId++;
  r->ulUserData = ulUserData;
  r->ulStartTime = NowMs();
  r->iType = iType;
  r->pfCallback = pf;
  r->pfCallback2 = pf2;
  r->pAddress = pAddress;
  *pulId = r->ulRequestId;
  Unlock();
  return true;
}

// Under the lock: the last entry takes the place of the removed one.
static void RemoveRequestLocked(RTS_I32 i) {
  if (i < 0 || i >= s_nRequests) {
    Log(LOG_ERROR, ERR_PARAMETER, "Invalid index into the request list in <file>%s</file> (<line>%d</line>)",
        s_szCmpName, __LINE__);
    return;
  }
  s_aRequests[i] = s_aRequests[--s_nRequests];
  memset(&s_aRequests[s_nRequests], 0, sizeof(NSCREQUEST));
}

// The default instance and whether a request of that size fits a package.
static RTS_RESULT PrepareSend(RTS_UI32 ulSize, RTS_HANDLE* phRouter) {
  RTS_UI16 wMax = 0;
  if (RouterGetInstanceByName(nullptr, phRouter) != ERR_OK ||
      RouterGetMaxMessageSizeByAddressLength(*phRouter, NSC_REQUEST_ADDRESS_WORDS, &wMax) != ERR_OK ||
      ulSize > wMax)
    return ERR_FAILED;
  return ERR_OK;
}

static RTS_RESULT Send(RTS_HANDLE hRouter, const NODEADDRESS* pTo, RTS_UI8* pRequest, RTS_UI32 ulSize) {
  NODEADDRESS to;
  memset(&to, 0, sizeof(to));
  if (pTo != nullptr) to = *pTo;
  PEERADDRESS addr;
  addr.addressType = ADDR_TYPE_ABSOLUTE;
  addr.addressOffset = 0;
  addr.addressLength = to.nCount;  // 0: all nodes
  addr.pAddress = to.address;
  PROTOCOL_DATA_UNIT pdu = {pRequest, ulSize};
  return RouterSend2(hRouter, addr, ROUTER_PROTOCOL_NS_REQUEST, 0, RP_NORMAL, pdu, 1);
}

static void PutHeader(RTS_UI8* p, RTS_UI16 wKind, RTS_UI32 ulRequestId) {
  NSREQUEST h = {wKind, NS_VERSION, ulRequestId};
  memcpy(p, &h, sizeof(h));
}

// A resolve-address request to one node (null: all nodes).
// *pbRecorded tells whether the request (and with it pBlock) was taken.
static RTS_RESULT ResolveAddress(RTS_I32 iType, const NODEADDRESS* pTo, RTS_UI32 ulUserData, PFNSCALLBACK pf,
                                 PFNSCALLBACK2 pf2, NODEADDRESS* pBlock, bool* pbRecorded = nullptr) {
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  if (pbRecorded != nullptr) *pbRecorded = false;
  if (pTo != nullptr && pTo->nCount > MAX_NODEADDR_LEN) return ERR_PARAMETER;
  if (PrepareSend(NS_REQUEST_SIZE, &hRouter) != ERR_OK) return ERR_FAILED;
  RTS_UI32 ulId = 0;
  if (!AddRequest(iType, ulUserData, pf, pf2, pBlock, &ulId)) return ERR_NSC_LIST_FULL;
  if (pbRecorded != nullptr) *pbRecorded = true;
  RTS_UI8 ab[NS_REQUEST_SIZE];
  PutHeader(ab, NS_RESOLVE_ADDRESS, ulId);
  return Send(hRouter, pTo, ab, sizeof(ab));
}

/* ---- the API ------------------------------------------------------------------ */

RTS_RESULT NSResolveName(const RTS_WCHAR* pwszName, RTS_UI32 ulUserData, PFNSCALLBACK pfCallback) {
  if (pwszName == nullptr) return ERR_PARAMETER;
  RTS_UI32 n = 0;
  while (n < ROUTER_MAX_PACKAGE && pwszName[n] != 0) n++;
  RTS_UI32 ulSize = NS_REQUEST_SIZE + 2 * (n + 1);
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  if (PrepareSend(ulSize, &hRouter) != ERR_OK) return ERR_FAILED;
  RTS_UI32 ulId = 0;
  if (!AddRequest(NSC_BY_NAME, ulUserData, pfCallback, nullptr, nullptr, &ulId)) return ERR_NSC_LIST_FULL;
  RTS_UI8 ab[ROUTER_MAX_PACKAGE];
  PutHeader(ab, NS_RESOLVE_NAME, ulId);
  for (RTS_UI32 i = 0; i <= n; i++) {
    RTS_WCHAR c = i < n ? pwszName[i] : 0;
    ab[NS_REQUEST_SIZE + 2 * i] = static_cast<RTS_UI8>(c);
    ab[NS_REQUEST_SIZE + 2 * i + 1] = static_cast<RTS_UI8>(c >> 8);
  }
  return Send(hRouter, nullptr, ab, ulSize);
}

RTS_RESULT NSResolveAddress(NODEADDRESS addrNode, RTS_UI32 ulUserData, PFNSCALLBACK pfCallback) {
  return ResolveAddress(NSC_BY_ADDRESS, &addrNode, ulUserData, pfCallback, nullptr, nullptr);
}

RTS_RESULT NSResolveAddress2(NODEADDRESS addrNode, RTS_UI32 ulUserData, PFNSCALLBACK2 pfCallback) {
  return ResolveAddress(NSC_BY_ADDRESS, &addrNode, ulUserData, nullptr, pfCallback, nullptr);
}

RTS_RESULT NSResolveBlkDrvAddress2(RTS_UI8 byBlkDrvType, RTS_UI8, RTS_UI8 byAddrBitCount,
                                   NETWORKADDRESS* pNetworkAddr, RTS_UI32 ulUserData, PFNSCALLBACK2 pfCallback) {
  if (pNetworkAddr == nullptr) return ERR_PARAMETER;
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  if (RouterGetInstanceByName(nullptr, &hRouter) != ERR_OK) return ERR_FAILED;
  if (pNetworkAddr->nLength == 0) pNetworkAddr->nLength = (byAddrBitCount + 7u) / 8u;
  NODEADDRESS* pBlock = static_cast<NODEADDRESS*>(SysMemAllocData(s_szCmpName, sizeof(NODEADDRESS), nullptr));
  if (pBlock == nullptr) return ERR_NOMEMORY;
  memset(pBlock, 0, sizeof(*pBlock));
  if (RouterCalculateNodeAddr(byBlkDrvType, byAddrBitCount, pNetworkAddr, pBlock) != ERR_OK) {
    FreeAddress(pBlock);
    return ERR_FAILED;
  }
  NODEADDRESS to = *pBlock;
  bool bRecorded = false;
  RTS_RESULT r = ResolveAddress(NSC_BY_BLKDRV_ADDRESS, &to, ulUserData, nullptr, pfCallback, pBlock, &bRecorded);
  // A recorded request frees its block when it ends.
  if (!bRecorded) FreeAddress(pBlock);
  return r;
}

RTS_RESULT NSResolveAll(RTS_UI32 ulUserData, PFNSCALLBACK pfCallback) {
  return ResolveAddress(NSC_ALL, nullptr, ulUserData, pfCallback, nullptr, nullptr);
}

RTS_RESULT NSResolveAll2(RTS_UI32 ulUserData, PFNSCALLBACK2 pfCallback) {
  return ResolveAddress(NSC_ALL, nullptr, ulUserData, nullptr, pfCallback, nullptr);
}

/* ---- answers --------------------------------------------------------------------- */

// True when the name at p (within end) is zero-ended exactly at its length.
static bool NameEndsAt(const RTS_UI8* p, RTS_UI32 ulChars) {
  for (RTS_UI32 i = 0; i < ulChars; i++)
    if (Get16(p + 2 * i) == 0) return false;
  return Get16(p + 2 * ulChars) == 0;
}

static bool NamesEndAt(const RTS_UI8* p, const RTS_UI32* pulLengths, int nNames) {
  for (int k = 0; k < nNames; k++) {
    if (!NameEndsAt(p, pulLengths[k])) return false;
    p += 2 * (pulLengths[k] + 1);
  }
  return true;
}

RTS_RESULT NSCheckAnswer(const RTS_UI8* pAnswer, RTS_UI32 ulSize, const PEERADDRESS* pSender, RTS_UI8* pCopy,
                         const RTS_UI8** ppInfo) {
  *ppInfo = nullptr;
  if (pAnswer == nullptr || ulSize < NS_REQUEST_SIZE || Get16(pAnswer) != NS_IDENTIFICATION || ulSize < 24)
    return ERR_NO_OBJECT;
  RTS_UI16 wVersion = Get16(pAnswer + 2);
  if (wVersion < NS_VERSION_FORM2) {
    RTS_UI32 A = Get16(pAnswer + 16);
    RTS_UI32 aul[2] = {Get16(pAnswer + 18), Get16(pAnswer + 20)};
    if (A >= 16 || ulSize < NSC_FORM1_HEADER + 2 * A + 2 * (aul[0] + aul[1]) + 4) return ERR_FAILED;
    if (!NamesEndAt(pAnswer + NSC_FORM1_HEADER + 2 * A, aul, 2)) return ERR_FAILED;
    *ppInfo = pAnswer + NS_REQUEST_SIZE;
    return ERR_OK;
  }
  RTS_UI32 A = Get16(pAnswer + 12);
  RTS_UI32 aul[3] = {Get16(pAnswer + 14), Get16(pAnswer + 16), Get16(pAnswer + 18)};
  if (A >= 16 || ulSize > NSC_ANSWER_BUFFER ||
      ulSize < NSC_FORM2_HEADER + 2 * A + 2 * (aul[0] + aul[1] + aul[2]) + 6)
    return ERR_FAILED;
  if (!NamesEndAt(pAnswer + NSC_FORM2_HEADER + 2 * A, aul, 3)) return ERR_FAILED;
  memcpy(pCopy, pAnswer, ulSize);
  RTS_UI32 B = pCopy[11];
  pCopy[11] = 0;
  if (wVersion > NS_VERSION_FORM2 && A != 0 && B != 0 && pSender != nullptr) {
    // The parent as seen from here: the sender's address less the
    // answering node's own words below its parent.
    RTS_UI32 K = (pSender->addressLength - B) & 0xFF;
    if (K >= 1 && K <= 13) {
      RTS_UI32 ulNames = 2 * (aul[0] + aul[1] + aul[2] + 3);
      memmove(pCopy + NSC_FORM2_HEADER + 2 * K, pAnswer + NSC_FORM2_HEADER + 2 * A, ulNames);
      memcpy(pCopy + NSC_FORM2_HEADER, pSender->pAddress, 2 * K);
      pCopy[12] = static_cast<RTS_UI8>(K);
      pCopy[13] = 0;
    }
  }
  *ppInfo = pCopy + NS_REQUEST_SIZE;
  return ERR_OK;
}

RTS_RESULT NSClientHandleData(RTS_HANDLE, int nProtocolId, PEERADDRESS addrSender, PEERADDRESS,
                              PROTOCOL_DATA_UNIT pduData, RTS_UI8, RTS_UI32) {
  if (!s_bStarted) return ERR_FAILED;
  if (nProtocolId != ROUTER_PROTOCOL_NS_ANSWER) return ERR_PARAMETER;
  RTS_UI8 abyCopy[NSC_ANSWER_BUFFER];
  const RTS_UI8* pInfo = nullptr;
  RTS_RESULT r = NSCheckAnswer(pduData.pData, pduData.ulCount, &addrSender, abyCopy, &pInfo);
  if (r == ERR_NO_OBJECT) return ERR_OK;
  if (r != ERR_OK) return ERR_FAILED;
  RTS_UI32 ulId = 0;
  memcpy(&ulId, pduData.pData + 4, 4);

  Lock();
  RTS_I32 i = 0;
  while (i < s_nRequests && s_aRequests[i].ulRequestId != ulId) i++;
  if (i == s_nRequests) {
    Unlock();
    return ERR_FAILED;
  }
  NSCREQUEST req = s_aRequests[i];
  int bComplete = 0;
  if (req.iType == NSC_BY_ADDRESS || req.iType == NSC_BY_BLKDRV_ADDRESS) {
    RemoveRequestLocked(i);
    bComplete = 1;
  } else if (req.iType != NSC_BY_NAME && req.iType != NSC_ALL) {
    Unlock();
    Log(LOG_WARNING, ERR_FAILED, "Unhandled request type <type>%d</type> in <file>%s</file> (<line>%d</line>)",
        static_cast<int>(req.iType), s_szCmpName, __LINE__);
    return ERR_FAILED;
  }
  Unlock();

  NODEADDRESS node;
  memset(&node, 0, sizeof(node));
  if (req.iType == NSC_BY_BLKDRV_ADDRESS && req.pAddress != nullptr) {
    node = *req.pAddress;
    FreeAddress(req.pAddress);
  } else {
    node.nCount = addrSender.addressLength <= MAX_NODEADDR_LEN ? addrSender.addressLength : MAX_NODEADDR_LEN;
    memcpy(node.address, addrSender.pAddress, 2 * node.nCount);
  }
  RTS_UI16 wVersion = Get16(pduData.pData + 2);
  NODEINFOPACKED* p = reinterpret_cast<NODEINFOPACKED*>(const_cast<RTS_UI8*>(pInfo));
  if (req.pfCallback2 != nullptr)
    req.pfCallback2(ERR_OK, node, reinterpret_cast<NODEINFOPACKED2*>(p), wVersion, req.ulUserData, bComplete);
  else if (req.pfCallback != nullptr)
    req.pfCallback(ERR_OK, node, p, wVersion, req.ulUserData, bComplete);
  else
    return ERR_FAILED;
  return ERR_OK;
}

/* ---- life cycle -------------------------------------------------------------------- */

// Ends the first request past its scan time; one per cycle.
static void EndRequestsByTime(void) {
  Lock();
  RTS_UI32 now = NowMs();
  RTS_I32 i = 0;
  while (i < s_nRequests && now - s_aRequests[i].ulStartTime <= s_ulScanTimeMs) i++;
  if (i == s_nRequests) {
    Unlock();
    return;
  }
  NSCREQUEST req = s_aRequests[i];
  RemoveRequestLocked(i);
  Unlock();
  FreeAddress(req.pAddress);
  NODEADDRESS none;
  memset(&none, 0, sizeof(none));
  if (req.pfCallback2 != nullptr) req.pfCallback2(ERR_NSC_NO_ANSWER, none, nullptr, 0, req.ulUserData, 1);
  else if (req.pfCallback != nullptr) req.pfCallback(ERR_NSC_NO_ANSWER, none, nullptr, 0, req.ulUserData, 1);
}

static void Init2(void) {
  RTS_I32 iSeconds = NSC_DEFAULT_SCAN_TIME;
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(NSC_SECTION, NSC_KEY_SCAN_TIME, &iSeconds, NSC_DEFAULT_SCAN_TIME, 0);
  if (iSeconds <= 0 || iSeconds > NSC_MAX_SCAN_TIME) iSeconds = NSC_DEFAULT_SCAN_TIME;
  s_ulScanTimeMs = static_cast<RTS_UI32>(iSeconds) * 1000u;
  s_hSem = SysSemCreate(nullptr);
  memset(s_aRequests, 0, sizeof(s_aRequests));
  s_nRequests = 0;
  s_ulNextRequestId = NowMs();
  s_bStarted = 1;
}

static void Exit3(void) {
  Lock();
  s_bStarted = 0;
  for (RTS_I32 i = 0; i < s_nRequests; i++) FreeAddress(s_aRequests[i].pAddress);
  memset(s_aRequests, 0, sizeof(s_aRequests));
  s_nRequests = 0;
  Unlock();
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT2:
      Init2();
      break;
    case CH_INIT3:
      RouterRegisterProtocolHandler(ROUTER_PROTOCOL_NS_ANSWER, NSClientHandleData);
      break;
    case CH_COMM_CYCLE:
      if (s_bStarted) EndRequestsByTime();
      break;
    case CH_EXIT3:
      Exit3();
      break;
    case CH_EXIT2:
      if (s_hSem != RTS_INVALID_HANDLE) SysSemDelete(s_hSem);
      s_hSem = RTS_INVALID_HANDLE;
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPNAMESERVICECLIENT_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPNAMESERVICECLIENT_IMPORTS);
  memset(s_aRequests, 0, sizeof(s_aRequests));
  s_nRequests = 0;
  s_ulNextRequestId = 0;
  s_ulScanTimeMs = NSC_DEFAULT_SCAN_TIME * 1000u;
  s_hSem = RTS_INVALID_HANDLE;
  s_bStarted = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpNameServiceClient, ICmpNameServiceClient, ITFID_ICmpNameServiceClient,
                  CMPNAMESERVICECLIENT_API)
CMP_SINGLETON(CCmpNameServiceClient, ICmpNameServiceClient, CLASSID_CCmpNameServiceClient)
CMP_VERSION(CMP_VERSION_CmpNameServiceClient)
CMP_ENTRY_WITH(CmpNameServiceClient, CMPID_CmpNameServiceClient, CLASSID_CCmpNameServiceClient, EntryInit)
