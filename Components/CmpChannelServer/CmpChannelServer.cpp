/*
 * Keeps a fixed table of server channels: clients open and close them by meta packages, the
 * channel layer looks them up and hands over complete requests, and the service server fetches
 * requests and sends replies. Status, channel buffer and send buffer of a channel share one slot
 * index, which is the channel id modulo the table size. The semaphore guards the table but is
 * released before services are called or packages are sent. A reference keeps a slot taken
 * meanwhile, and a close during that time only marks it until the last release. Init2 has to run
 * before channels are opened, since it prepares the semaphore, the event and the first ids.
 */
#include "CmpChannelServer.h"

#include <cstring>

#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpRouter.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "SysSem.h"

#define NETSERVER_SECTION "CmpChannelServer"
#define NETSERVER_FILE_CLASS 260  // the file component's objects
// Answers a refused open request in place of a channel id, so NextChannelId must never hand it
// out.
#define NETSERVER_NO_ID 0xFFFF

CMP_CM_STATICS

#define CMPCHANNELSERVER_IMPORTS(I) \
  I(CmpChannelMgr)                  \
  I(CmpRouter)                      \
  I(CmpSrv)                         \
  I(CmpEventMgr)                    \
  I(CmpLog)                         \
  I(CmpSettings)
CMP_IMPORT_POINTERS(CMPCHANNELSERVER_IMPORTS)

alignas(4) static RTS_UI8 ChannelBuffer[NETSERVER_MAX_CHANNELS][NETSERVER_BUFFER_SIZE];
// One block of memory for the replies of all channels; Init2 sets the pointers in SendBuffer into
// it, one slot each.
alignas(4) static RTS_UI8 StaticSendBuffer[NETSERVER_MAX_CHANNELS * NETSERVER_SENDSLOT_SIZE];
static RTS_UI8* SendBuffer[NETSERVER_MAX_CHANNELS];
// The channel id in an entry outlives the channel, because NextChannelId derives the next id of
// the slot from it.
static ChannelBufferStatus s_Status[NETSERVER_MAX_CHANNELS];
// When each channel was last used (opened or asked), by a counter: the
// least recently used channel of a crowding connection gives way.
static RTS_UI32 s_aulLastUse[NETSERVER_MAX_CHANNELS];
// Counts uses instead of time and may wrap around; ChannelToGiveWay compares its values so that a
// wrap does no harm.
static RTS_UI32 s_ulUseCount = 0;
// How many channels one connection may hold before it has to give way when the table is full. Zero
// or less turns the rule off.
static RTS_I32 s_iMaxPerConnection = NETSERVER_MAX_CHANNELS / 2;
static RTS_HANDLE s_hSemaphore = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hEventClosed = RTS_INVALID_HANDLE;
static RTS_HANDLE s_hLogger = RTS_INVALID_HANDLE;
// Kept so that Exit2 can unregister and release the instance CreateLogger made.
static IBase* s_pFileInstance = nullptr;

/* ---- helpers --------------------------------------------------------------- */

static void Lock(void) {
  // Before Init2 and after Exit2 there is no semaphore, and Lock and Unlock do nothing.
  if (s_hSemaphore != RTS_INVALID_HANDLE) SysSemEnter(s_hSemaphore);
}

static void Unlock(void) {
  if (s_hSemaphore != RTS_INVALID_HANDLE) SysSemLeave(s_hSemaphore);
}

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpChannelServer, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

// Entries of the server's own logger; without it they are not kept.
static void ServerLog(const char* pszFormat, ...) {
  // The logger exists only when the settings enable it, so normally these entries cost no more
  // than this test.
  if (pICmpLog == nullptr || s_hLogger == RTS_INVALID_HANDLE) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(s_hLogger, CMPID_CmpChannelServer, LOG_INFO, 0, 0, pszFormat, ap);
  va_end(ap);
}

static CHANNELBUFFER* Buffer(int i) { return reinterpret_cast<CHANNELBUFFER*>(ChannelBuffer[i]); }

// The slot of a channel buffer of this server, or -1.
static int SlotOf(const CHANNELBUFFER* ch) {
  // The addresses are compared as integers because the pointer may come from outside the table.
  // Null lies below the table, an address inside a slot leaves a remainder, and one behind the
  // table gives too high an index; all three return -1.
  uintptr_t p = reinterpret_cast<uintptr_t>(ch);
  uintptr_t b = reinterpret_cast<uintptr_t>(ChannelBuffer);
  if (p < b || (p - b) % NETSERVER_BUFFER_SIZE != 0) return -1;
  uintptr_t i = (p - b) / NETSERVER_BUFFER_SIZE;
  return i < NETSERVER_MAX_CHANNELS ? static_cast<int>(i) : -1;
}

// A channel marked for closing is no longer found by lookups, though its slot stays taken until
// the last reference is released.
static bool IsOpen(int i) { return s_Status[i].ulInUse != 0 && s_Status[i].ulClosePending == 0; }

// A peer is its node address and the router instance it is reached
// through: two clients behind two connections may well have the same
// node address, and each must keep to its own channels.
static bool IsPeerOf(int i, RTS_HANDLE hRouter, const PEERADDRESS* pPeer) {
  // The buffer stores the router handle in its 32-bit form, so the handle passed in is converted
  // before the comparison.
  return Buffer(i)->hRouter == ChannelRouterHandle32(hRouter) && NetworkChannelMatchesPeer(Buffer(i), pPeer);
}

// The open channel with that id; under the semaphore. With a peer, only
// that peer's channel. A lookup without router handle compares the node
// address alone: the channel layer checks the router of data packages.
static int FindChannel(RTS_UI16 wChannelId, const PEERADDRESS* pPeer, const RTS_HANDLE* phRouter = nullptr) {
  // The id gives the slot directly, but it must also be compared in full. With ten slots, 13 and
  // 23 both lead to slot 3, and a late package for the closed channel 13 must not find its
  // successor.
  int i = wChannelId % NETSERVER_MAX_CHANNELS;
  if (!IsOpen(i) || s_Status[i].wChannelId != wChannelId) return -1;
  // The service server knows a channel by its id alone and passes no peer.
  if (pPeer == nullptr) return i;
  bool bMatch = phRouter != nullptr ? IsPeerOf(i, *phRouter, pPeer) : NetworkChannelMatchesPeer(Buffer(i), pPeer);
  return bMatch ? i : -1;
}

// The id of the next channel in a slot: 10 higher, congruent to the slot
// modulo 10, never the failure marker 0xFFFF. Past the 16-bit range it
// starts again at the slot's first id.
static RTS_UI16 NextChannelId(int i) {
  // The sum is formed in 32 bits so that it cannot wrap before the test. In slot 5, 65525 + 10 =
  // 65535 is the failure marker, so the slot starts again at 15; in slot 0, 65530 + 10 is beyond
  // 16 bits and 10 follows.
  RTS_UI32 id = static_cast<RTS_UI32>(s_Status[i].wChannelId) + NETSERVER_MAX_CHANNELS;
  if (id >= NETSERVER_NO_ID) id = static_cast<RTS_UI32>(i) + NETSERVER_MAX_CHANNELS;
  return static_cast<RTS_UI16>(id);
}

// Closes the open channel with that id for the peer; under the semaphore.
// A channel still referenced is only marked and freed by the last release.
static bool CloseForPeer(RTS_UI16 wChannelId, RTS_HANDLE hRouter, const PEERADDRESS* pPeer) {
  // Id, node address and router must all match, so a client cannot close a channel that belongs to
  // another one.
  int i = FindChannel(wChannelId, pPeer, &hRouter);
  if (i < 0) return false;
  if (s_Status[i].wRefCount == 0) {
    s_Status[i].ulInUse = 0;
    s_Status[i].ulClosePending = 0;
  } else {
    // Somebody still works with the buffer. Freeing the slot now would let a new open request lay
    // out the buffer anew beneath that user.
    s_Status[i].ulClosePending = 1;
  }
  ServerLog("Channel closed with id <channelid>%x</channelid>", static_cast<unsigned>(wChannelId));
  return true;
}

// Callers release the semaphore first, so event handlers do not run or wait under it. The handle
// has its upper half set to ones: channel 10 is posted as 0xFFFF000A.
static void RaiseClosed(RTS_UI16 wChannelId, RTS_UI32 ulReason) {
  if (pICmpEventMgr == nullptr || s_hEventClosed == RTS_INVALID_HANDLE) return;
  EVTPARAM_CmpChannelServer_ChannelClosed p;
  p.ulChannelHandle = 0xFFFF0000u | wChannelId;
  p.ulReason = ulReason;
  pICmpEventMgr->IEventPost2(s_hEventClosed, EVTPARAMID_ChannelClosed, EVTVERSION_ChannelClosed, &p);
}

static RTS_RESULT SendMeta(RTS_HANDLE hRouter, PEERADDRESS addr, void* pPkg, int nLength) {
  if (pICmpChannelMgr == nullptr) return ERR_NOTINITIALIZED;
  return pICmpChannelMgr->INetworkSendMetaPkg(hRouter, addr, static_cast<L4METAPACKAGE*>(pPkg), nLength);
}

static void InitMeta(L4METAPACKAGE* h, RTS_UI8 byType) {
  h->byType = byType;
  h->byReserved = 0;
  h->wVersion = L4_META_VERSION;
  h->ulChecksum = 0;
}

/* ---- the channel layer's operations ------------------------------------------- */

RTS_RESULT NetServerGetMaxChannels(RTS_UI16* pwMaxChannels) {
  if (pwMaxChannels == nullptr) return ERR_PARAMETER;
  *pwMaxChannels = NETSERVER_MAX_CHANNELS;
  return ERR_OK;
}

// On success the caller holds a reference and must give it back with NetServerReleaseChannel, or
// the slot can never be reused after a close. On failure the output is null and there is nothing
// to release.
RTS_RESULT NetServerGetChannel(PEERADDRESS addrPeer, RTS_UI16 wChannelId, CHANNELBUFFER** ppChBuffer) {
  if (ppChBuffer == nullptr) return ERR_PARAMETER;
  *ppChBuffer = nullptr;
  Lock();
  int i = FindChannel(wChannelId, &addrPeer);
  if (i >= 0) {
    // Counted before the semaphore is released, so that no close can free the slot between lookup
    // and use.
    s_Status[i].wRefCount++;
    *ppChBuffer = Buffer(i);
  }
  Unlock();
  return i >= 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT NetServerReleaseChannel(CHANNELBUFFER* pChBuffer) {
  int i = SlotOf(pChBuffer);
  if (i < 0) return ERR_PARAMETER;
  Lock();
  // A release without a matching reference is refused, since the count must not go below zero. The
  // semaphore is left before logging.
  if (s_Status[i].wRefCount == 0) {
    Unlock();
    Log(LOG_ERROR, ERR_FAILED,
        "FATAL ERROR in L4MetaServ - ReleaseChannel: reference count already less or equal to zero: "
        "<reference>%d</reference>",
        0);
    return ERR_FAILED;
  }
  s_Status[i].wRefCount--;
  // The last user completes a close that came in while the buffer was in use.
  if (s_Status[i].wRefCount == 0 && s_Status[i].ulClosePending != 0) {
    s_Status[i].ulInUse = 0;
    s_Status[i].ulClosePending = 0;
  }
  Unlock();
  return ERR_OK;
}

// The semaphore is held only to take the reference. The callback runs outside it and may close the
// channel through NetServerChannelError, which enters the semaphore itself; the slot is then freed
// by the release that follows.
RTS_RESULT NetServerForEachChannel(PFCHANNELFUNCTION pfChannelFunction, void* pParam) {
  if (pfChannelFunction == nullptr) return ERR_PARAMETER;
  for (int i = 0; i < NETSERVER_MAX_CHANNELS; i++) {
    Lock();
    bool bOpen = IsOpen(i);
    if (bOpen) s_Status[i].wRefCount++;
    Unlock();
    if (!bOpen) continue;
    pfChannelFunction(Buffer(i), pParam);
    NetServerReleaseChannel(Buffer(i));
  }
  return ERR_OK;
}

// Closes a channel from this side, then tells the peer and posts the event. A repeated call for
// the same channel finds nothing open and returns ERR_OK without a second notification.
RTS_RESULT NetServerChannelError(CHANNELBUFFER* pChBuffer, RTS_RESULT nError) {
  int i = SlotOf(pChBuffer);
  if (i < 0) return ERR_PARAMETER;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  Lock();
  RTS_UI16 wChannelId = pChBuffer->wChannelId;
  RTS_HANDLE hRouter = ChannelRouterHandle(pChBuffer);
  // Id, router and address are copied while the semaphore is held. Once the channel is closed its
  // slot may go to another client, and the notification must still reach the old one.
  memcpy(aw, pChBuffer->awPeerAddr, sizeof(aw));
  PEERADDRESS peer = {ADDR_TYPE_ABSOLUTE, 0, pChBuffer->byPeerAddrLen, aw};
  bool bClosed = CloseForPeer(wChannelId, hRouter, &peer);
  Unlock();
  // A channel already closed is not announced twice.
  if (!bClosed) return ERR_OK;

  L4CLOSECHANNEL_REQ n;
  InitMeta(&n.hdr, L4_CLOSECHANNEL_NOTIFY);
  n.wChannelId = wChannelId;
  // The package has 16 bits for the reason, while the event below gets the full value.
  n.wReason = static_cast<RTS_UI16>(nError);
  SendMeta(hRouter, peer, &n, sizeof(n));
  RaiseClosed(wChannelId, nError);
  Log(LOG_DEBUG, nError, "Channel <channelid>%d</channelid> closed locally, <error>%d</error>",
      static_cast<int>(wChannelId), static_cast<int>(nError));
  return ERR_OK;
}

RTS_RESULT NetServerMessageReceived2(RTS_HANDLE hRouter, CHANNELBUFFER* pChBuffer, PROTOCOL_DATA_UNIT pduData) {
  int i = SlotOf(pChBuffer);
  if (i < 0) return ERR_PARAMETER;
  RTS_UI16 wChannelId = pChBuffer->wChannelId;
  ServerLog("Request received on channel <channelid>%x</channelid>", static_cast<unsigned>(wChannelId));
  // The reply may use the slot's send buffer up to the capacity agreed for the channel.
  // NetServerGetRequest hands out the same buffer for a pending request.
  PROTOCOL_DATA_UNIT pduReply = {SendBuffer[i], pChBuffer->ulCommBufferSize};
  // Without a service server no reply would ever come: the channel
  // closes instead of waiting for nothing.
  RTS_RESULT r = pICmpSrv != nullptr ? pICmpSrv->IServerAppHandleRequest2(hRouter, wChannelId, pduData, pduReply)
                                     : ERR_NOTINITIALIZED;
  // With ERR_PENDING the reply comes later through NetServerFinishRequest. A result other than the
  // two tested here closes the channel, so the client learns of the failure and does not wait for
  // its timeout.
  if (r != ERR_OK && r != ERR_PENDING) {
    Log(LOG_ERROR, r, "NetServer: ServerAppHandleMessage returned unexpected result");
    NetServerChannelError(pChBuffer, ERR_L4_SRV_UNEXPECTED);
  }
  // The channel layer gets ERR_OK here too, because the failure has been dealt with by the close.
  return ERR_OK;
}

RTS_RESULT NetServerMessageReceived(CHANNELBUFFER* pChBuffer, PROTOCOL_DATA_UNIT pduData) {
  return NetServerMessageReceived2(RTS_INVALID_HANDLE, pChBuffer, pduData);
}

/* ---- the service server's operations ----------------------------------------- */

RTS_RESULT NetServerGetRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT* pduRequest, PROTOCOL_DATA_UNIT* pduReply) {
  // Gives a service the request again when it answers later. No reference is taken, so both
  // pointers are good only as long as the channel stays open.
  if (pduRequest == nullptr || pduReply == nullptr) return ERR_PARAMETER;
  // Ids have 16 bits. Without this test the cast would cut a handle such as 0xFFFF000A down to
  // channel 10.
  if (ulChannelId > 0xFFFF) return ERR_FAILED;
  RTS_RESULT r = ERR_FAILED;
  Lock();
  int i = FindChannel(static_cast<RTS_UI16>(ulChannelId), nullptr);
  // A channel in send mode has a complete request and owes the reply. Before that the receive
  // buffer may hold part of a message.
  if (i >= 0 && (Buffer(i)->wFlags & CF_SENDMODE) != 0) {
    CHANNELBUFFER* ch = Buffer(i);
    pduRequest->pData = ch->pRecvData.get();
    pduRequest->ulCount = ch->ulRecvMsgSize;
    pduReply->pData = SendBuffer[i];
    pduReply->ulCount = ch->ulCommBufferSize;
    r = ERR_OK;
  }
  Unlock();
  return r;
}

RTS_RESULT NetServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pduData) {
  ServerLog("Reply sent on channel <channelid>%x</channelid>", static_cast<unsigned>(ulChannelId));
  if (ulChannelId > 0xFFFF) return ERR_FAILED;
  Lock();
  int i = FindChannel(static_cast<RTS_UI16>(ulChannelId), nullptr);
  if (i >= 0) {
    // The reference keeps the slot while the message is sent outside the semaphore, even if the
    // client closes the channel meanwhile.
    s_Status[i].wRefCount++;
    s_aulLastUse[i] = ++s_ulUseCount;  // a request answered
  }
  Unlock();
  if (i < 0) return ERR_FAILED;
  RTS_RESULT r = pICmpChannelMgr != nullptr ? pICmpChannelMgr->INetworkSendMessage(Buffer(i), pduData)
                                            : ERR_NOTINITIALIZED;
  // Released on failure as well; this call frees the slot if a close came in during the send.
  NetServerReleaseChannel(Buffer(i));
  if (r != ERR_OK) Log(LOG_ERROR, r, "NetServer: Send failed in NetServerMessageReceived");
  return r;
}

/* ---- meta requests --------------------------------------------------------------- */

// The slot for an open request: a free one, or the sender's own channel
// whose response was lost (bRepeated); -1 when none. Under the semaphore.
static int FindOpenSlot(RTS_HANDLE hRouter, const PEERADDRESS* pSender, RTS_UI32 ulRequestId, bool* pbRepeated) {
  *pbRepeated = false;
  for (int i = 0; i < NETSERVER_MAX_CHANNELS; i++) {
    if (s_Status[i].ulInUse == 0) return i;
    // The request id alone is not enough, since clients choose it themselves and two may pick the
    // same one; the peer has to match too.
    if (s_Status[i].ulRequestId == ulRequestId && s_Status[i].ulClosePending == 0 &&
        IsPeerOf(i, hRouter, pSender)) {
      *pbRepeated = true;
      return i;
    }
  }
  return -1;
}

// With every channel taken, one connection (router instance) holding
// more than its share gives way to a client of another: its least
// recently used channel without a request in service; -1 when none.
// Under the semaphore.
static int ChannelToGiveWay(RTS_HANDLE hRouter) {
  if (s_iMaxPerConnection <= 0) return -1;
  const RTS_UI32 hAsker = ChannelRouterHandle32(hRouter);
  int victim = -1;
  for (int i = 0; i < NETSERVER_MAX_CHANNELS; i++) {
    // Passed over are channels already closing, those of the asking connection itself, those in
    // use at this moment and those whose client still waits for a reply.
    if (!IsOpen(i) || Buffer(i)->hRouter == hAsker || s_Status[i].wRefCount != 0 ||
        (Buffer(i)->wFlags & CF_SENDMODE) != 0)
      continue;
    // Held channels are counted per connection. With ten channels and a limit of 5, a split of 6
    // and 4 makes the first connection give way, while 5 and 5 leaves nobody over the limit and
    // the newcomer is refused.
    RTS_I32 nHeld = 0;
    for (int k = 0; k < NETSERVER_MAX_CHANNELS; k++)
      if (IsOpen(k) && Buffer(k)->hRouter == Buffer(i)->hRouter) nHeld++;
    if (nHeld <= s_iMaxPerConnection) continue;
    // The unsigned difference shows which use is older, even across a wrap of the counter: 5 - 9
    // gives 0xFFFFFFFC, so 5 is older, and 0xFFFFFFFE - 2 gives the same, so the value from before
    // the wrap is older.
    if (victim < 0 || s_aulLastUse[i] - s_aulLastUse[victim] > 0x80000000u) victim = i;
  }
  return victim;
}

static void HandleOpen(RTS_HANDLE hRouter, PEERADDRESS addrSender, const RTS_UI8* pkg, RTS_UI32 ulLen) {
  L4OPENCHANNEL_REQ req;
  // Old clients send a shorter request. The fields it lacks read as zero, and the copy is limited
  // to the structure when more bytes arrive.
  memset(&req, 0, sizeof(req));
  memcpy(&req, pkg, ulLen < sizeof(req) ? ulLen : sizeof(req));
  bool bNew = req.hdr.wVersion > L4_META_VERSION_OLD;
  // The minimum length depends on the version in the request, which is why the version is read
  // from the zeroed copy first.
  if (ulLen < (bNew ? sizeof(L4OPENCHANNEL_REQ) : L4_OPENREQ_SIZE_OLD)) return;

  // The block size rests on the larger of the router's and the client's
  // node-address size toward each other.
  RTS_UI16 wBlockSize = 0;
  RTS_UI8 byAddrSize = 0;
  if (bNew && pICmpRouter != nullptr) {
    RTS_UI8 byRouterSize = 0;
    if (pICmpRouter->IRouterGetMaxAddressSize(hRouter, addrSender, &byRouterSize) != ERR_OK) byRouterSize = 0;
    RTS_UI16 w = 0;
    if (pICmpRouter->IRouterGetMaxMessageSize(hRouter, addrSender, &w) == ERR_OK) {
      // A larger address means a larger router header and a smaller block. A client size of 9
      // gives 488 bytes in a 512-byte package, so taking the larger of the two sizes yields a
      // block that fits on both sides. If a router call fails, the block size stays 0 and the
      // channel layer chooses it below.
      if (req.byMaxAddrSize > byRouterSize) {
        if (pICmpRouter->IRouterGetMaxMessageSizeByAddressLength(hRouter, req.byMaxAddrSize, &w) == ERR_OK) {
          wBlockSize = w;
          byAddrSize = req.byMaxAddrSize;
        }
      } else {
        wBlockSize = w;
        byAddrSize = byRouterSize;
      }
    }
  }

  L4OPENCHANNEL_RESP resp;
  memset(&resp, 0, sizeof(resp));
  InitMeta(&resp.hdr, L4_OPENCHANNEL_RESP);
  resp.ulRequestId = req.ulRequestId;
  // The response starts out as a refusal and is turned into a success only after the channel is
  // laid out, so the failing paths need no code of their own.
  resp.wResult = 1;
  resp.wChannelId = NETSERVER_NO_ID;
  resp.ulCommBufferSize = 0;
  // Zero tells the client that no block size was worked out from the address sizes.
  resp.byAddrSize = wBlockSize != 0 ? byAddrSize : 0;

  Lock();
  bool bRepeated = false;
  int slot = FindOpenSlot(hRouter, &addrSender, req.ulRequestId, &bRepeated);
  const int victim = slot < 0 ? ChannelToGiveWay(hRouter) : -1;
  if (victim >= 0) {
    // Copied for the log entry, because the slot may change once the semaphore is released.
    const RTS_UI16 wVictimId = s_Status[victim].wChannelId;
    Unlock();
    Log(LOG_WARNING, ERR_NOBUFFER,
        "Channel <channelid>%d</channelid> closed for a new client: its connection held more than %d channels",
        static_cast<int>(wVictimId), static_cast<int>(s_iMaxPerConnection));
    // Called without the semaphore, as it enters the semaphore itself and sends a notification to
    // the client that loses its channel.
    NetServerChannelError(Buffer(victim), ERR_NOBUFFER);
    Lock();
    // The table may have changed while the semaphore was free. Another request may have taken the
    // slot, or a new reference may hold it, so the search is repeated; if it finds nothing the
    // request is refused.
    slot = FindOpenSlot(hRouter, &addrSender, req.ulRequestId, &bRepeated);
  }
  RTS_UI32 ulCap = 0;
  if (slot >= 0 && bRepeated) {
    // Its response was lost: the same channel is answered again.
    ulCap = Buffer(slot)->ulCommBufferSize;
  } else if (slot >= 0) {
    // The id moves on with each attempt to lay out the slot, so packages for the previous channel
    // no longer match.
    s_Status[slot].wChannelId = NextChannelId(slot);
    s_Status[slot].ulClosePending = 0;
    if (pICmpChannelMgr != nullptr) {
      ulCap = wBlockSize != 0
                  ? pICmpChannelMgr->INetworkInitChannelBuffer2(Buffer(slot), hRouter, NETSERVER_BUFFER_SIZE,
                                                                s_Status[slot].wChannelId, addrSender, CF_SERVER,
                                                                req.ulMaxCommBuffer, wBlockSize)
                  : pICmpChannelMgr->INetworkInitChannelBuffer(Buffer(slot), hRouter, NETSERVER_BUFFER_SIZE,
                                                               s_Status[slot].wChannelId, addrSender, CF_SERVER,
                                                               req.ulMaxCommBuffer);
    }
  }
  // A capacity of 0 means the channel layer refused the layout. The slot is then not marked as
  // used and stays free for the next request.
  if (slot >= 0 && ulCap > 0) {
    s_aulLastUse[slot] = ++s_ulUseCount;
    s_Status[slot].ulRequestId = req.ulRequestId;
    s_Status[slot].ulInUse = 1;
    resp.wResult = 0;
    resp.wChannelId = s_Status[slot].wChannelId;
    resp.ulCommBufferSize = ulCap;
    Log(LOG_DEBUG, 0, "Channel <channelid>%d</channelid> connected", static_cast<int>(resp.wChannelId));
  }
  Unlock();

  // Sent after the semaphore is released; the response holds its own copies of id and capacity. If
  // it gets lost, the client repeats the request and FindOpenSlot finds the same channel.
  if (SendMeta(hRouter, addrSender, &resp, sizeof(resp)) == ERR_OK && resp.wResult == 0)
    ServerLog("Channel created with id <channelid>%x</channelid>", static_cast<unsigned>(resp.wChannelId));
}

static void HandleClose(RTS_HANDLE hRouter, PEERADDRESS addrSender, const RTS_UI8* pkg, RTS_UI32 ulLen) {
  // A close request has one fixed size, so a longer or shorter package is ignored.
  if (ulLen != sizeof(L4CLOSECHANNEL_REQ)) return;
  L4CLOSECHANNEL_REQ req;
  // Copied instead of cast, since the package data need not be aligned for the structure.
  memcpy(&req, pkg, sizeof(req));
  Lock();
  bool bClosed = CloseForPeer(req.wChannelId, hRouter, &addrSender);
  Unlock();
  // Posted only when this request really closed a channel. An unknown id, or one of another
  // client, raises no event.
  if (bClosed) RaiseClosed(req.wChannelId, req.wReason);
  Log(LOG_DEBUG, 0, "Channel <channelid>%d</channelid> closed by request, <error>%d</error>",
      static_cast<int>(req.wChannelId), static_cast<int>(req.wReason));
}

static void HandleInfo(RTS_HANDLE hRouter, PEERADDRESS addrSender) {
  L4INFO_RESP resp;
  memset(&resp, 0, sizeof(resp));
  InitMeta(&resp.hdr, L4_INFO_RESP);
  resp.wValue = L4_INFO_VALUE;
  SendMeta(hRouter, addrSender, &resp, L4_INFORESP_SIZE);
}

RTS_RESULT NetServerHandleMetaRequest(RTS_HANDLE hRouter, PEERADDRESS addrSender, PROTOCOL_DATA_UNIT pduData) {
  // The package must hold at least the common header; the handlers check the length of their own
  // part.
  if (pduData.pData == nullptr || pduData.ulCount < sizeof(L4METAPACKAGE)) return ERR_FAILED;
  switch (pduData.pData[0]) {
    case L4_OPENCHANNEL_REQ:
      HandleOpen(hRouter, addrSender, pduData.pData, pduData.ulCount);
      break;
    case L4_CLOSECHANNEL_REQ:
      HandleClose(hRouter, addrSender, pduData.pData, pduData.ulCount);
      break;
    case L4_INFO_REQ:
      HandleInfo(hRouter, addrSender);
      break;
    // Unknown types are ignored and still count as handled.
    default:
      break;
  }
  return ERR_OK;
}

/* ---- hooks ------------------------------------------------------------------------ */

static void CreateLogger(void) {
  // The logger is off by default. Settings that cannot be read have the same effect as a value of
  // 0.
  RTS_I32 iEnable = 0;
  if (pICmpSettings != nullptr) pICmpSettings->ISettgGetIntValue(NETSERVER_SECTION, "EnableLogger", &iEnable, 0, 0);
  if (iEnable == 0 || pICmpLog == nullptr) return;
  LogOptions o;
  memset(&o, 0, sizeof(o));
  strcpy(o.szName, NETSERVER_LOGGER_NAME);
  o.bEnable = 1;
  o.uiType = LT_HIGHSPEED | LT_TIMESTAMP_MS | LT_DUMP_ALWAYS;
  o.uiFilter = 0xFFFFFFFF;
  // Bounds the memory and disk space the logger takes: 500 entries, and three files of up to
  // 100000.
  o.iMaxEntries = 500;
  o.iMaxFileSize = 100000;
  o.iMaxFiles = 3;
  RTS_RESULT r = ERR_OK;
  s_hLogger = pICmpLog->ILogCreate(&o, &r);
  // A null handle is turned into the invalid one, so the other functions need to compare with a
  // single value. Init2 does the same for the event.
  if (s_hLogger == nullptr) s_hLogger = RTS_INVALID_HANDLE;
  // The logger's file back-end writes through the file component's
  // instance 0.
  if (s_pfCMCreateInstance != nullptr) {
    s_pFileInstance = s_pfCMCreateInstance(NETSERVER_FILE_CLASS, &r);
    if (s_pFileInstance != nullptr) CMRegisterInstance(NETSERVER_FILE_CLASS, 0, s_pFileInstance);
  }
}

static void Init2(void) {
  // Created only when there is none, so a second run of the hook keeps the existing semaphore.
  if (s_hSemaphore == RTS_INVALID_HANDLE) s_hSemaphore = SysSemCreate(nullptr);
  CreateLogger();
  RTS_RESULT r = ERR_FAILED;
  if (pICmpEventMgr != nullptr) s_hEventClosed = pICmpEventMgr->IEventCreate(EVT_ChannelClosed, CMPID_CmpChannelServer, &r);
  if (s_hEventClosed == nullptr) s_hEventClosed = RTS_INVALID_HANDLE;
  if (s_hEventClosed == RTS_INVALID_HANDLE) Log(LOG_ERROR, r, "Failed to create the CloseChannel event");
  memset(s_Status, 0, sizeof(s_Status));
  memset(s_aulLastUse, 0, sizeof(s_aulLastUse));
  // Set first so that the limit holds without a settings component as well.
  s_iMaxPerConnection = NETSERVER_MAX_CHANNELS / 2;
  if (pICmpSettings != nullptr)
    pICmpSettings->ISettgGetIntValue(NETSERVER_SECTION, "MaxChannelsPerConnection", &s_iMaxPerConnection,
                                     NETSERVER_MAX_CHANNELS / 2, 0);
  for (int i = 0; i < NETSERVER_MAX_CHANNELS; i++) {
    // Each send buffer starts 4 bytes into its slot, which keeps the alignment of 4 as long as the
    // slot size is a multiple of it.
    SendBuffer[i] = StaticSendBuffer + i * NETSERVER_SENDSLOT_SIZE + 4;
    // The id starts as the slot index, so the first channel in slot 0 gets 10 and in slot 3 gets
    // 13. FindChannel depends on the id staying congruent to its slot.
    s_Status[i].wChannelId = static_cast<RTS_UI16>(i);
  }
}

static void Exit2(void) {
  // The logger goes before the file instance, since its file back-end writes through that
  // instance.
  if (s_hLogger != RTS_INVALID_HANDLE && pICmpLog != nullptr) pICmpLog->ILogDelete(s_hLogger);
  s_hLogger = RTS_INVALID_HANDLE;
  if (s_pFileInstance != nullptr) {
    // Unregistered before the release, so that the registry does not hold an instance that is
    // gone.
    CMUnregisterInstance(s_pFileInstance);
    s_pFileInstance->Release(s_pFileInstance);
    s_pFileInstance = nullptr;
  }
  if (s_hSemaphore != RTS_INVALID_HANDLE) SysSemDelete(s_hSemaphore);
  s_hSemaphore = RTS_INVALID_HANDLE;
  if (s_hEventClosed != RTS_INVALID_HANDLE && pICmpEventMgr != nullptr) pICmpEventMgr->IEventDelete(s_hEventClosed);
  s_hEventClosed = RTS_INVALID_HANDLE;
  memset(s_Status, 0, sizeof(s_Status));
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT2:
      Init2();
      return ERR_OK;
    case CH_EXIT2:
      Exit2();
      return ERR_OK;
    // Hooks without work for this component are answered with success.
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPCHANNELSERVER_IMPORTS);
  return ERR_OK;
}

// Puts the handles and the table into their empty state when the component is entered. Nothing is
// deleted here; that is left to Exit2.
static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPCHANNELSERVER_IMPORTS);
  s_hSemaphore = RTS_INVALID_HANDLE;
  s_hEventClosed = RTS_INVALID_HANDLE;
  s_hLogger = RTS_INVALID_HANDLE;
  s_pFileInstance = nullptr;
  memset(s_Status, 0, sizeof(s_Status));
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpChannelServer, ICmpChannelServer, ITFID_ICmpChannelServer, CMPCHANNELSERVER_API)
CMP_SINGLETON(CCmpChannelServer, ICmpChannelServer, CLASSID_CCmpChannelServer)
CMP_VERSION(CMP_VERSION_CmpChannelServer)
CMP_ENTRY_WITH(CmpChannelServer, CMPID_CmpChannelServer, CLASSID_CCmpChannelServer, EntryInit)
