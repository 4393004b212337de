#include "CmpChannelClient.h"

#include <cstring>

#include "CmpLog.h"
#include "CmpRouter.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"

#define NETCLIENT_CMP_NAME "CmpChannelClient"
#define NETCLIENT_ERR_NO_CHANNEL 417   // NetClientGetStatus: no such handle

// Bits of a channel record's closing byte.
#define NETCLIENT_CLOSING 0x01     // no new users; freed with the last reference
#define NETCLIENT_APP_GONE 0x02    // the application gave back its reference

CMP_CM_STATICS

#define CMPCHANNELCLIENT_IMPORTS(I) \
  I(CmpChannelMgr)                  \
  I(CmpRouter)                      \
  I(CmpLog)
CMP_IMPORT_POINTERS(CMPCHANNELCLIENT_IMPORTS)

static RTS_HANDLE s_hSem = RTS_INVALID_HANDLE;
static PENDINGREQUEST* s_pRequestList = nullptr;
static CHANNELBUFFERSTATUS* s_pChannelBufferList = nullptr;
static RTS_UI16 s_wLastChannelHandle = 0;
static RTS_UI32 s_dwLastRequestId = 0;

/* ---- helpers --------------------------------------------------------------- */

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpChannelClient, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

#define NETCLIENT_FATAL(text) \
  Log(LOG_ERROR, ERR_FAILED, "<file>%s</file> (<line>%d</line>) FATAL ERROR: " text, __FILE__, __LINE__)

static void Lock(void) { SysSemEnter(s_hSem); }
static void Unlock(void) { SysSemLeave(s_hSem); }

static void InitMeta(L4METAPACKAGE* h, RTS_UI8 byType) {
  h->byType = byType;
  h->byReserved = 0;
  h->wVersion = L4_META_VERSION;
  h->ulChecksum = 0;
}

static RTS_RESULT SendClose(RTS_HANDLE hRouter, PEERADDRESS addrPeer, RTS_UI16 wChannelId, RTS_UI16 wReason) {
  if (pICmpChannelMgr == nullptr) return ERR_NOTINITIALIZED;
  L4CLOSECHANNEL_REQ c;
  InitMeta(&c.hdr, L4_CLOSECHANNEL_REQ);
  c.wChannelId = wChannelId;
  c.wReason = wReason;
  return pICmpChannelMgr->INetworkSendMetaPkg(hRouter, addrPeer, &c.hdr, sizeof(c));
}

// The peer recorded in a channel, with a copy of its words.
static PEERADDRESS ChannelPeer(const CHANNELBUFFER* ch, ADDRESSCOMPONENT* pCopy) {
  memcpy(pCopy, ch->awPeerAddr, sizeof(ch->awPeerAddr));
  PEERADDRESS a = {ADDR_TYPE_ABSOLUTE, 0, ch->byPeerAddrLen, pCopy};
  return a;
}

static PEERADDRESS RequestPeer(PENDINGREQUEST* r) {
  PEERADDRESS a = {r->ulPeerKind, static_cast<RTS_I16>(r->wPeerOffset), r->wPeerCount, r->awPeer};
  return a;
}

/* ---- the two lists (under the semaphore) ------------------------------------ */

static void LinkRequest(PENDINGREQUEST* r) {
  r->pPrev = nullptr;
  r->pNext = s_pRequestList;
  if (s_pRequestList != nullptr) s_pRequestList->pPrev = r;
  s_pRequestList = r;
}

static bool UnlinkRequest(PENDINGREQUEST* r) {
  if ((r->pPrev == nullptr) != (s_pRequestList == r) || (r->pNext != nullptr && r->pNext->pPrev != r) ||
      (r->pPrev != nullptr && r->pPrev->pNext != r)) {
    NETCLIENT_FATAL("Invalid list pointers");
    return false;
  }
  if (r->pPrev != nullptr) r->pPrev->pNext = r->pNext;
  else s_pRequestList = r->pNext;
  if (r->pNext != nullptr) r->pNext->pPrev = r->pPrev;
  r->pNext = r->pPrev = nullptr;
  return true;
}

static PENDINGREQUEST* FindRequest(RTS_UI32 ulId) {
  for (PENDINGREQUEST* r = s_pRequestList; r != nullptr; r = r->pNext)
    if (r->ulRequestId == ulId || r->ulWireRequestId == ulId) return r;
  return nullptr;
}

static void LinkChannel(CHANNELBUFFERSTATUS* c) {
  c->pPrev = nullptr;
  c->pNext = s_pChannelBufferList;
  if (s_pChannelBufferList != nullptr) s_pChannelBufferList->pPrev = c;
  s_pChannelBufferList = c;
}

static bool UnlinkChannel(CHANNELBUFFERSTATUS* c) {
  if (s_pChannelBufferList == nullptr) {
    NETCLIENT_FATAL("Channel list is empty");
    return false;
  }
  if ((c->pPrev == nullptr) != (s_pChannelBufferList == c) || (c->pNext != nullptr && c->pNext->pPrev != c) ||
      (c->pPrev != nullptr && c->pPrev->pNext != c)) {
    NETCLIENT_FATAL("Invalid list pointers in channel list");
    return false;
  }
  if (c->pPrev != nullptr) c->pPrev->pNext = c->pNext;
  else s_pChannelBufferList = c->pNext;
  if (c->pNext != nullptr) c->pNext->pPrev = c->pPrev;
  c->pNext = c->pPrev = nullptr;
  return true;
}

static CHANNELBUFFERSTATUS* FindByHandle(RTS_UI16 wHandle) {
  for (CHANNELBUFFERSTATUS* c = s_pChannelBufferList; c != nullptr; c = c->pNext)
    if (c->wChannelHandle == wHandle) return c;
  return nullptr;
}

static CHANNELBUFFERSTATUS* FindByChannel(RTS_UI16 wChannelId, const PEERADDRESS* pPeer) {
  for (CHANNELBUFFERSTATUS* c = s_pChannelBufferList; c != nullptr; c = c->pNext)
    if (c->pChBuffer->wChannelId == wChannelId && NetworkChannelMatchesPeer(c->pChBuffer, pPeer)) return c;
  return nullptr;
}

static CHANNELBUFFERSTATUS* FindByBuffer(const CHANNELBUFFER* pChBuffer) {
  if (pChBuffer == nullptr) return nullptr;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  PEERADDRESS peer = ChannelPeer(pChBuffer, aw);
  return FindByChannel(pChBuffer->wChannelId, &peer);
}

// The next handle after the last one that no channel uses; 0xFFFF when
// every value is taken.
static RTS_UI16 NewChannelHandle(void) {
  RTS_UI16 w = s_wLastChannelHandle;
  for (RTS_UI32 n = 0; n < NETCLIENT_NO_HANDLE; n++) {
    w = static_cast<RTS_UI16>(w + 1);
    if (w == NETCLIENT_NO_HANDLE) w = 0;
    if (FindByHandle(w) == nullptr) {
      s_wLastChannelHandle = w;
      return w;
    }
  }
  return NETCLIENT_NO_HANDLE;
}

// Drops one reference; a closing channel goes with its last one.
static void ReleaseLocked(CHANNELBUFFERSTATUS* c) {
  if (c->wRefCount == 0) {
    NETCLIENT_FATAL("Channel references already 0");
    return;
  }
  c->wRefCount--;
  if (c->wRefCount == 0 && (c->byClosing & NETCLIENT_CLOSING) != 0) {
    if (UnlinkChannel(c)) SysMemFreeData(NETCLIENT_CMP_NAME, c);
  }
}

static RTS_UI32 NewRequestId(void) { return ++s_dwLastRequestId; }

/* ---- opening ------------------------------------------------------------------ */

static RTS_RESULT SendOpen(PEERADDRESS addrPeer, RTS_UI32 ulWireId, RTS_UI32 ulCapacity) {
  if (pICmpRouter == nullptr || pICmpChannelMgr == nullptr) return ERR_FAILED;
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  if (pICmpRouter->IRouterGetInstanceByName(nullptr, &hRouter) != ERR_OK || hRouter == RTS_INVALID_HANDLE)
    return ERR_FAILED;
  RTS_UI8 byAddrSize = 0;
  if (pICmpRouter->IRouterGetMaxAddressSize(hRouter, addrPeer, &byAddrSize) != ERR_OK) byAddrSize = 0;
  L4OPENCHANNEL_REQ req;
  memset(&req, 0, sizeof(req));
  InitMeta(&req.hdr, L4_OPENCHANNEL_REQ);
  req.ulRequestId = ulWireId;
  req.ulMaxCommBuffer = ulCapacity;
  req.byMaxAddrSize = byAddrSize;
  return pICmpChannelMgr->INetworkSendMetaPkg(hRouter, addrPeer, &req.hdr, sizeof(req));
}

RTS_RESULT NetClientOpenChannel(PEERADDRESS addrPeer, RTS_UI32 ulMaxCommBuffer, RTS_UI32* pulRequestId) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  if (addrPeer.addressLength == 0 || addrPeer.addressLength > MAX_NODEADDR_LEN || addrPeer.pAddress == nullptr)
    return ERR_PARAMETER;
  RTS_RESULT r = ERR_OK;
  auto* req = static_cast<PENDINGREQUEST*>(SysMemAllocData(NETCLIENT_CMP_NAME, sizeof(PENDINGREQUEST), &r));
  if (req == nullptr) return ERR_NOBUFFER;
  memset(req, 0, sizeof(*req));
  req->byRequestType = L4_OPENCHANNEL_REQ;
  req->ulStatus = ERR_PENDING;
  req->ulCapacity = ulMaxCommBuffer;
  req->ulPeerKind = addrPeer.addressType;
  req->wPeerOffset = static_cast<RTS_UI16>(addrPeer.addressOffset);
  req->wPeerCount = static_cast<RTS_UI16>(addrPeer.addressLength);
  memcpy(req->awPeer, addrPeer.pAddress, 2 * addrPeer.addressLength);
  req->wChannelHandle = NETCLIENT_NO_HANDLE;
  Lock();
  req->ulRequestId = req->ulWireRequestId = NewRequestId();
  req->ulLastSend = SysTimeGetMs();
  RTS_UI32 ulId = req->ulRequestId;
  LinkRequest(req);
  Unlock();

  SysTaskWaitSleep(RTS_INVALID_HANDLE, NETCLIENT_OPEN_DELAY_MS);
  r = SendOpen(RequestPeer(req), ulId, ulMaxCommBuffer);
  if (r != ERR_OK) {
    Lock();
    bool bUnlinked = UnlinkRequest(req);
    Unlock();
    if (bUnlinked) SysMemFreeData(NETCLIENT_CMP_NAME, req);
    return r;
  }
  if (pulRequestId != nullptr) *pulRequestId = ulId;
  return ERR_PENDING;
}

RTS_RESULT NetClientOpenChannelResult(RTS_UI32 ulRequestId, RTS_UI16* pwChannelHandle, RTS_UI32* pulCommBufferSize,
                                      RTS_BOOL* pbFlag) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  PENDINGREQUEST* req = FindRequest(ulRequestId);
  if (req == nullptr) {
    Unlock();
    return ERR_PARAMETER;
  }
  bool bResend = false;
  RTS_UI32 now = SysTimeGetMs();
  if (req->ulStatus == ERR_PENDING && now - req->ulLastSend >= NETCLIENT_RESEND_MS) {
    if (req->ulResendCount < NETCLIENT_MAX_RESENDS) {
      req->ulResendCount++;
      req->ulLastSend = now;
      bResend = true;
    } else {
      req->ulStatus = ERR_L4_CLT_CHANNEL_TIMEOUT;
    }
  }
  if (bResend) {
    PEERADDRESS peer = RequestPeer(req);
    ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
    memcpy(aw, req->awPeer, sizeof(aw));
    peer.pAddress = aw;
    RTS_UI32 ulWire = req->ulWireRequestId;
    RTS_UI32 ulCap = req->ulCapacity;
    Unlock();
    SendOpen(peer, ulWire, ulCap);
    return ERR_PENDING;
  }
  RTS_RESULT r = static_cast<RTS_RESULT>(req->ulStatus);
  if (r == ERR_PENDING) {
    Unlock();
    return r;
  }
  if (r == ERR_OK) {
    // The application's own reference. A channel that went before it was
    // ever collected is reported as a failed open.
    CHANNELBUFFERSTATUS* c = FindByHandle(req->wChannelHandle);
    if (c != nullptr && (c->byClosing & NETCLIENT_CLOSING) == 0) c->wRefCount++;
    else r = ERR_FAILED;
  }
  bool bUnlinked = UnlinkRequest(req);
  Unlock();
  if (r == ERR_OK) {
    if (pwChannelHandle != nullptr) *pwChannelHandle = req->wChannelHandle;
    if (pulCommBufferSize != nullptr) *pulCommBufferSize = req->ulCapacity;
    if (pbFlag != nullptr) *pbFlag = (req->byResponseFlags & 1) != 0;
  }
  if (bUnlinked) SysMemFreeData(NETCLIENT_CMP_NAME, req);
  return r;
}

// The server's answer to an open request.
static void HandleOpenResponse(RTS_HANDLE hRouter, PEERADDRESS addrSender, const RTS_UI8* pkg, RTS_UI32 ulLen) {
  L4OPENCHANNEL_RESP resp;
  memset(&resp, 0, sizeof(resp));
  if (ulLen >= sizeof(resp)) {
    memcpy(&resp, pkg, sizeof(resp));
  } else if (ulLen == L4_OPENRESP_SIZE_OLD) {
    memcpy(&resp, pkg, L4_OPENRESP_SIZE_OLD);
    if (resp.hdr.wVersion != L4_META_VERSION_OLD) return;
  } else {
    return;
  }

  bool bCloseAnswered = false;   // the server's channel is not taken: tell it
  bool bStale = false;
  RTS_UI32 ulNewWire = 0;
  PEERADDRESS peer = {};
  ADDRESSCOMPONENT awPeer[MAX_NODEADDR_LEN];
  RTS_UI32 ulCap = 0;

  Lock();
  PENDINGREQUEST* req = nullptr;
  for (PENDINGREQUEST* r = s_pRequestList; r != nullptr; r = r->pNext) {
    if (r->byRequestType != L4_OPENCHANNEL_REQ || r->ulWireRequestId != resp.ulRequestId) continue;
    if (r->ulPeerKind != ADDR_TYPE_ABSOLUTE || addrSender.addressType != ADDR_TYPE_ABSOLUTE ||
        r->wPeerCount != addrSender.addressLength ||
        memcmp(r->awPeer, addrSender.pAddress, 2 * r->wPeerCount) != 0)
      continue;
    req = r;
    break;
  }
  if (req == nullptr) {
    Unlock();
    return;
  }
  if (resp.wResult != 0 && req->ulStatus != ERR_PENDING) {
    // A refusal after the open ended changes nothing: a channel it made
    // stays the application's.
  } else if (resp.wResult == 1) {
    req->ulStatus = ERR_L4_CLT_REFUSED;
  } else if (resp.wResult == 2) {
    req->ulStatus = ERR_L4_CLT_SERVER_RESULT2;
  } else if (resp.wResult != 0) {
    req->ulStatus = ERR_FAILED;
  } else if (FindByChannel(resp.wChannelId, &addrSender) != nullptr) {
    // A stale answer: that channel is ours already. The server drops it
    // and the open is tried again under a new id.
    if (req->ulStatus == ERR_PENDING) {
      bStale = true;
      req->ulWireRequestId = ulNewWire = NewRequestId();
      req->ulLastSend = SysTimeGetMs();
      ulCap = req->ulCapacity;
    }
  } else if (req->ulStatus != ERR_PENDING) {
    // Answered after the request gave up: nobody will use the channel.
    bCloseAnswered = true;
  } else if (resp.ulCommBufferSize > req->ulCapacity) {
    Log(LOG_ERROR, ERR_L4_CLT_TOO_LARGE,
        "Response to open channel request: Reserved commbuffer is greater then requested (<request>%d</request>, "
        "<assigned>%d</assigned>)",
        static_cast<int>(req->ulCapacity), static_cast<int>(resp.ulCommBufferSize));
    req->ulStatus = ERR_L4_CLT_TOO_LARGE;
    bCloseAnswered = true;
  } else {
    RTS_UI16 wBlockSize = 0;
    RTS_UI8 byOwnAddrSize = 0;
    RTS_RESULT r = pICmpRouter != nullptr ? pICmpRouter->IRouterGetMaxMessageSize(hRouter, addrSender, &wBlockSize)
                                          : ERR_NOTINITIALIZED;
    if (r == ERR_OK && pICmpRouter->IRouterGetMaxAddressSize(hRouter, addrSender, &byOwnAddrSize) != ERR_OK)
      byOwnAddrSize = 0;
    if (r == ERR_OK && resp.byAddrSize > byOwnAddrSize)
      r = pICmpRouter->IRouterGetMaxMessageSizeByAddressLength(hRouter, resp.byAddrSize, &wBlockSize);
    int nBlocks = 0;
    RTS_UI32 ulSize = r == ERR_OK && pICmpChannelMgr != nullptr
                          ? pICmpChannelMgr->INetworkGetChBufferSize(resp.ulCommBufferSize, wBlockSize, &nBlocks)
                          : 0;
    if (ulSize == 0) {
      req->ulStatus = ERR_FAILED;
      bCloseAnswered = true;
    } else {
      RTS_RESULT rMem = ERR_OK;
      auto* c = static_cast<CHANNELBUFFERSTATUS*>(
          SysMemAllocData(NETCLIENT_CMP_NAME, sizeof(CHANNELBUFFERSTATUS) + ulSize, &rMem));
      if (c == nullptr) {
        req->ulStatus = ERR_L4_CLT_NO_MEMORY;
        bCloseAnswered = true;
      } else {
        memset(c, 0, sizeof(*c));
        c->pChBuffer = reinterpret_cast<CHANNELBUFFER*>(c + 1);
        c->wChannelHandle = NewChannelHandle();
        c->ulRequestId = req->ulWireRequestId;
        RTS_UI32 ulGot = pICmpChannelMgr->INetworkInitChannelBuffer2(c->pChBuffer, hRouter, ulSize, resp.wChannelId,
                                                                     addrSender, CF_SENDMODE,
                                                                     resp.ulCommBufferSize, wBlockSize);
        if (c->wChannelHandle == NETCLIENT_NO_HANDLE || ulGot < resp.ulCommBufferSize) {
          SysMemFreeData(NETCLIENT_CMP_NAME, c);
          req->ulStatus = ERR_FAILED;
          bCloseAnswered = true;
        } else {
          LinkChannel(c);
          req->ulStatus = ERR_OK;
          req->wChannelHandle = c->wChannelHandle;
          req->ulCapacity = resp.ulCommBufferSize;
          req->byResponseFlags = resp.byReserved;
        }
      }
    }
  }
  if (bStale) {
    memcpy(awPeer, req->awPeer, sizeof(awPeer));
    peer = RequestPeer(req);
    peer.pAddress = awPeer;
  }
  Unlock();

  if (bCloseAnswered || bStale) SendClose(hRouter, addrSender, resp.wChannelId, 1);
  if (bStale) SendOpen(peer, ulNewWire, ulCap);
}

/* ---- the application's operations --------------------------------------------------- */

// Takes a reference on the open channel with that handle, under the
// semaphore; nullptr when there is none or it is closing.
static CHANNELBUFFERSTATUS* UseByHandle(RTS_UI16 wHandle) {
  CHANNELBUFFERSTATUS* c = FindByHandle(wHandle);
  if (c == nullptr || (c->byClosing & NETCLIENT_CLOSING) != 0) return nullptr;
  c->wRefCount++;
  return c;
}

static void Release(CHANNELBUFFERSTATUS* c) {
  Lock();
  ReleaseLocked(c);
  Unlock();
}

RTS_RESULT NetClientCloseChannel(RTS_UI16 wChannelHandle) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByHandle(wChannelHandle);
  if (c == nullptr || (c->byClosing & NETCLIENT_APP_GONE) != 0) {
    Unlock();
    return ERR_FAILED;
  }
  // A channel that an error closed already only loses the application's
  // reference: the server was told then.
  bool bSend = (c->byClosing & NETCLIENT_CLOSING) == 0;
  c->byClosing |= NETCLIENT_CLOSING | NETCLIENT_APP_GONE;
  if (!bSend) {
    ReleaseLocked(c);
    Unlock();
    return ERR_OK;
  }
  c->wRefCount++;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  PEERADDRESS peer = ChannelPeer(c->pChBuffer, aw);
  RTS_HANDLE hRouter = ChannelRouterHandle(c->pChBuffer);
  RTS_UI16 wChannelId = c->pChBuffer->wChannelId;
  Unlock();
  SendClose(hRouter, peer, wChannelId, 0);
  Lock();
  ReleaseLocked(c);
  ReleaseLocked(c);
  Unlock();
  return ERR_OK;
}

RTS_RESULT NetClientSend(RTS_UI16 wChannelHandle, PROTOCOL_DATA_UNIT pduData) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = UseByHandle(wChannelHandle);
  Unlock();
  if (c == nullptr) return ERR_FAILED;
  RTS_RESULT r = pICmpChannelMgr != nullptr ? pICmpChannelMgr->INetworkSendMessage(c->pChBuffer, pduData)
                                            : ERR_NOTINITIALIZED;
  Release(c);
  return r;
}

RTS_RESULT NetClientGetStatus(RTS_UI16 wChannelHandle, RTS_UI16* pusStatus, RTS_UI8* pbyScale, RTS_I32* plProgress,
                              RTS_I32* plTotal) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByHandle(wChannelHandle);
  RTS_RESULT r = ERR_OK;
  if (c == nullptr) r = NETCLIENT_ERR_NO_CHANNEL;
  else if ((c->byClosing & NETCLIENT_CLOSING) != 0) r = ERR_FAILED;
  else c->wRefCount++;
  Unlock();
  if (r != ERR_OK) return r;
  r = NetworkGetStatus(c->pChBuffer, pusStatus, pbyScale, plProgress, plTotal);
  Release(c);
  return r;
}

static RTS_RESULT SetApp(RTS_UI16 wChannelHandle, ICmpChannelClientApp* pApp, bool bRegister) {
  if (pApp == nullptr || s_hSem == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByHandle(wChannelHandle);
  if (c != nullptr) {
    if (bRegister) c->pApp = pApp;
    else if (c->pApp == pApp) c->pApp = nullptr;
  }
  Unlock();
  return c != nullptr ? ERR_OK : ERR_PARAMETER;
}

RTS_RESULT NetClientRegisterAppInterface(RTS_UI16 wChannelHandle, ICmpChannelClientApp* pApp) {
  return SetApp(wChannelHandle, pApp, true);
}

RTS_RESULT NetClientUnregisterAppInterface(RTS_UI16 wChannelHandle, ICmpChannelClientApp* pApp) {
  return SetApp(wChannelHandle, pApp, false);
}

/* ---- the channel layer's operations --------------------------------------------------- */

RTS_RESULT NetClientGetChannel(PEERADDRESS addrPeer, RTS_UI16 wChannelId, CHANNELBUFFER** ppChBuffer) {
  if (ppChBuffer == nullptr) return ERR_PARAMETER;
  *ppChBuffer = nullptr;
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByChannel(wChannelId, &addrPeer);
  if (c != nullptr && (c->byClosing & NETCLIENT_CLOSING) == 0) {
    c->wRefCount++;
    *ppChBuffer = c->pChBuffer;
  }
  Unlock();
  return *ppChBuffer != nullptr ? ERR_OK : ERR_FAILED;
}

RTS_RESULT NetClientReleaseChannel(CHANNELBUFFER* pChBuffer) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByBuffer(pChBuffer);
  if (c == nullptr) NETCLIENT_FATAL("Channel to release does not exist");
  else ReleaseLocked(c);
  Unlock();
  return ERR_OK;
}

RTS_RESULT NetClientForEachChannel(PFCHANNELFUNCTION pfChannelFunction, void* pParam) {
  if (pfChannelFunction == nullptr) return ERR_PARAMETER;
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = s_pChannelBufferList;
  while (c != nullptr && (c->byClosing & NETCLIENT_CLOSING) != 0) c = c->pNext;
  if (c != nullptr) c->wRefCount++;
  while (c != nullptr) {
    Unlock();
    pfChannelFunction(c->pChBuffer, pParam);
    Lock();
    // The next one is held before this one is let go: the release may
    // free this record and its links.
    CHANNELBUFFERSTATUS* n = c->pNext;
    while (n != nullptr && (n->byClosing & NETCLIENT_CLOSING) != 0) n = n->pNext;
    if (n != nullptr) n->wRefCount++;
    ReleaseLocked(c);
    c = n;
  }
  Unlock();
  return ERR_OK;
}

RTS_RESULT NetClientMessageReceived(CHANNELBUFFER* pChBuffer, PROTOCOL_DATA_UNIT pduData) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByBuffer(pChBuffer);
  ICmpChannelClientApp* pApp = c != nullptr ? c->pApp : nullptr;
  if (pApp != nullptr) c->wRefCount++;
  RTS_UI16 wHandle = c != nullptr ? c->wChannelHandle : NETCLIENT_NO_HANDLE;
  Unlock();
  if (pApp == nullptr) return ERR_FAILED;
  pApp->IClientAppHandleMessage(wHandle, pduData);
  Release(c);
  return ERR_OK;
}

RTS_RESULT NetClientChannelError(CHANNELBUFFER* pChBuffer, RTS_RESULT nError) {
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  Lock();
  CHANNELBUFFERSTATUS* c = FindByBuffer(pChBuffer);
  // A channel closing already was told to the server and its application.
  if (c == nullptr || (c->byClosing & NETCLIENT_CLOSING) != 0) {
    Unlock();
    return ERR_FAILED;
  }
  c->wRefCount++;
  c->byClosing |= NETCLIENT_CLOSING;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  PEERADDRESS peer = ChannelPeer(c->pChBuffer, aw);
  RTS_HANDLE hRouter = ChannelRouterHandle(c->pChBuffer);
  RTS_UI16 wChannelId = c->pChBuffer->wChannelId;
  ICmpChannelClientApp* pApp = c->pApp;
  RTS_UI16 wHandle = c->wChannelHandle;
  Unlock();
  SendClose(hRouter, peer, wChannelId, static_cast<RTS_UI16>(nError));
  if (pApp != nullptr) pApp->IClientAppOnChannelError(wHandle, nError);
  Release(c);
  return ERR_OK;
}

// The server closed a channel by itself.
static void HandleCloseNotification(PEERADDRESS addrSender, const RTS_UI8* pkg, RTS_UI32 ulLen) {
  if (ulLen < sizeof(L4CLOSECHANNEL_REQ)) return;
  L4CLOSECHANNEL_REQ n;
  memcpy(&n, pkg, sizeof(n));
  CHANNELBUFFER* ch = nullptr;
  if (NetClientGetChannel(addrSender, n.wChannelId, &ch) != ERR_OK) return;
  NetClientChannelError(ch, n.wReason);
  NetClientReleaseChannel(ch);
}

RTS_RESULT NetClientHandleMetaResponse(RTS_HANDLE hRouter, PEERADDRESS addrSender, PROTOCOL_DATA_UNIT pduData) {
  if (pduData.pData == nullptr || pduData.ulCount < sizeof(L4METAPACKAGE)) return ERR_FAILED;
  if (s_hSem == RTS_INVALID_HANDLE) return ERR_NOTINITIALIZED;
  switch (pduData.pData[0]) {
    case L4_OPENCHANNEL_RESP:
      HandleOpenResponse(hRouter, addrSender, pduData.pData, pduData.ulCount);
      break;
    case L4_CLOSECHANNEL_NOTIFY:
      HandleCloseNotification(addrSender, pduData.pData, pduData.ulCount);
      break;
    default:
      break;
  }
  return ERR_OK;
}

/* ---- hooks ---------------------------------------------------------------------------- */

static void Init(void) {
  if (s_hSem == RTS_INVALID_HANDLE) s_hSem = SysSemCreate(nullptr);
  s_dwLastRequestId = SysTimeGetMs();
}

static void Exit(void) {
  if (s_hSem == RTS_INVALID_HANDLE) return;
  for (;;) {
    Lock();
    CHANNELBUFFERSTATUS* c = s_pChannelBufferList;
    while (c != nullptr && (c->byClosing & NETCLIENT_APP_GONE) != 0) c = c->pNext;
    RTS_UI16 w = c != nullptr ? c->wChannelHandle : 0;
    Unlock();
    if (c == nullptr) break;
    NetClientCloseChannel(w);
  }
  Lock();
  while (s_pRequestList != nullptr) {
    PENDINGREQUEST* r = s_pRequestList;
    if (!UnlinkRequest(r)) break;
    SysMemFreeData(NETCLIENT_CMP_NAME, r);
  }
  Unlock();
  SysSemDelete(s_hSem);
  s_hSem = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      Init();
      return ERR_OK;
    case CH_EXIT:
      Exit();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPCHANNELCLIENT_IMPORTS);
  return ERR_OK;
}

// Statics start over with every load (the tests load the component again).
static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPCHANNELCLIENT_IMPORTS);
  s_hSem = RTS_INVALID_HANDLE;
  s_pRequestList = nullptr;
  s_pChannelBufferList = nullptr;
  s_wLastChannelHandle = 0;
  s_dwLastRequestId = 0;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpChannelClient, ICmpChannelClient, ITFID_ICmpChannelClient, CMPCHANNELCLIENT_API)
CMP_SINGLETON(CCmpChannelClient, ICmpChannelClient, CLASSID_CCmpChannelClient)
CMP_VERSION(CMP_VERSION_CmpChannelClient)
CMP_ENTRY_WITH(CmpChannelClient, CMPID_CmpChannelClient, CLASSID_CCmpChannelClient, EntryInit)
