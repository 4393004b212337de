/*
 * Moves packages between network interfaces and protocol handlers on behalf of one or more router
 * instances. A package comes in from a driver through RouterHandleData or from a layer above
 * through RouterSend2, and RoutePackage then delivers it locally, copies it as a broadcast, sends
 * it on one interface or hands it to a parallel instance. What a busy driver refuses can wait in a
 * queue per interface, which the communication cycle drains; the same cycle sends the address
 * requests and notifications from which instances learn their place below a parent. One lock
 * guards the shared tables of interfaces, instances and handlers. CH_INIT allocates the instances,
 * CH_INIT_TASKS configures them and CH_EXIT releases everything.
 */
#include "CmpRouterPriv.h"

#include <cstdio>
#include <cstring>

#include "CMUtils.h"
#include "CmpChecksum.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "RouterPkg.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"

using namespace router_pkg;

CMP_CM_STATICS

#define CMPROUTER_IMPORTS(I) I(SysMem) I(CmpMemPool) I(CmpSettings) I(CmpLog) I(SysTime)
CMP_IMPORT_POINTERS(CMPROUTER_IMPORTS)

static const char s_szCmpName[] = "CmpRouter";

#define ROUTER_QUEUE_MAX 3            // waiting packages per interface
// Fewer blocks than two full queues need: when one interface holds 3 packages, the others share
// the remaining 2, and Enqueue refuses more although their own queues have room.
#define ROUTER_QUEUE_POOL_BLOCKS 5    // waiting packages of all interfaces
#define ROUTER_QUEUE_TIMEOUT 3000     // ms a waiting package may wait
#define ROUTER_LOOP_ENTRIES 20
#define ROUTER_LOOP_TIMEOUT 10000     // ms a broadcast id is remembered
// Milliseconds between two passes of AddrSrvcUpdate. An interface's own update interval is looked
// at only in such a pass, so a shorter interval gains nothing.
#define ROUTER_ADDR_UPDATE_PERIOD 1000
// Selectors are multiples of 16, so this limit admits 14 * 16 = 224 and refuses 15 * 16 = 240.
#define ROUTER_MAX_SELECTOR 225
#define ROUTER_ADDR_NOTIFICATION_SIZE 42

// A broadcast id seen lately. The time is that of the first sight; a repeated id does not renew
// it.
typedef struct {
  RTS_UI16 usId;
  RTS_UI32 ulTime;
  RTS_I32 bUsed;
} LoopEntry;

// Null until EnsureLock first succeeds and again after Exit, which several functions read as "the
// router is not running". The thread that holds it must be able to enter it again:
// SendAddrNotification, for one, runs under it and calls functions that take it too.
static ISysSem* s_pLock;
// The table grows by moving to new memory, so a pointer into it does not outlive a call that may
// register an interface. Keep the index and the generation instead and look the record up again.
NETWORKINTERFACE* g_pRouterInterfaces;
static RTS_UI32 s_nInterfaces;
RTS_UI32 g_nRouterInterfaceCapacity;
ROUTER* g_pRouters;
RTS_I32 g_nNumRouters;
RTS_I32 g_nMaxRouters;
// Only the records below this count are valid as handles and visited by the routing loops; the
// array itself has room for g_nMaxRouters.
RTS_I32 g_nRoutersConfigured;
// Indexed directly with the protocol byte of a package, so it needs the full 256 entries.
static PFPROTOCOLHANDLER s_apfHandlers[256];
static RTS_HANDLE s_hQueuePool = RTS_INVALID_HANDLE;
alignas(8) static RTS_UI8 s_QueuePoolMemory[MEM_GET_STATIC_LEN(ROUTER_QUEUE_POOL_BLOCKS,
                                                               sizeof(RouterQueueBlock))];
// From this value on, the high nibble behind an instance's own address names a parallel instance
// instead of a subnet. 0 means that no such values are given out.
RTS_UI32 g_nRouterFirstParallelId;
static RTS_I32 s_bLoopDetection;
RTS_I32 g_bRouterParallelRouting;
// Bits an address may use in its highest word before the selector needs a word of its own: with 12
// used, the upper 4 of 16 remain free for it.
static RTS_UI32 s_nMaxAddressBits;
// Once set, a newly registered interface must find an owner at once, and an unregistered one is
// taken from its owner. Before that, interfaces are merely collected.
RTS_I32 g_bRouterConfigDone;
static RTS_UI32 s_ulLastAddrUpdate;
RTS_UI32 g_ulRouterReleaseCount;
static LoopEntry s_aLoop[ROUTER_LOOP_ENTRIES];
#define ROUTER_MAX_GONE_HANDLERS 4
static PFROUTERINTERFACEGONE s_apfGoneHandlers[ROUTER_MAX_GONE_HANDLERS];

// One package on its way through the router.
typedef struct {
  ROUTER* pRouter;
  RTS_I32 iIncoming;            // interface index, -1 for own packages
  PEERADDRESS receiver;
  // Both addresses describe words inside pdu once the header is parsed, so whoever replaces the
  // buffer has to set them anew, as ChangeAddressForParallelRouter does.
  PEERADDRESS sender;
  // Network address of the neighbour that passed the package on, not of its origin; zero for own
  // packages and after a hand-over to a parallel instance.
  NETWORKADDRESS senderNet;
  PROTOCOL_DATA_UNIT pdu;
  // Offset of the payload in pdu, padding included.
  RTS_UI32 nHeaderSize;
  // Nonzero lets a unicast package wait when the driver is busy. Broadcast copies may wait
  // regardless of it.
  int bQueue;
} RoutePkg;

// Where a package goes next.
typedef struct {
  // After a successful GetRoute either this is a valid index or pParallel is set; with pParallel
  // set it stays -1 and addr stays empty.
  RTS_I32 iInterface;
  ROUTER* pParallel;
  NETWORKADDRESS addr;
} RouteTarget;

static RTS_RESULT RoutePackage(RoutePkg* pkg);

// Access for the router's other code to the imported components; null when the component was not
// imported.
ICmpMemPool* RouterMemPool(void) { return pICmpMemPool; }
ICmpSettings* RouterSettings(void) { return pICmpSettings; }

/* ---- helpers ---------------------------------------------------------- */

RouterLockGuard::RouterLockGuard() {
  // Without a lock object the guard does nothing; callers then depend on the null tables to refuse
  // their handles.
  if (s_pLock != nullptr) s_pLock->ISysSemEnter();
}
RouterLockGuard::~RouterLockGuard() {
  if (s_pLock != nullptr) s_pLock->ISysSemLeave();
}

// Creates the lock on first use, because a driver may register an interface or a layer its handler
// before CH_INIT has run Start.
static RTS_RESULT EnsureLock(void) {
  if (s_pLock != nullptr) return ERR_OK;
  s_pLock = SysSemCreateObject(s_pfCMCreateInstance, nullptr);
  return s_pLock != nullptr ? ERR_OK : ERR_FAILED;
}

void RouterLog(int iClass, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list args;
  va_start(args, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpRouter, iClass, 0, 0, pszFormat, args);
  va_end(args);
}

// The counter wraps, so times are compared by unsigned difference: a stamp of 0xFFFFFFFB read at 5
// gives an age of 10. Without SysTime the clock stands at 0 and nothing ages.
RTS_UI32 RouterNowMs(void) { return pISysTime != nullptr ? pISysTime->ISysTimeGetMs() : 0; }

// The one check for interface indices: -1, an index past the table and a free slot all give null,
// so iMainNet and the entries of aiSubnets can be passed in unchecked. An interface that is being
// unregistered is still returned; test bGoing where that matters.
NETWORKINTERFACE* RouterIfAt(RTS_I32 i) {
  if (i < 0 || static_cast<RTS_UI32>(i) >= g_nRouterInterfaceCapacity || g_pRouterInterfaces == nullptr) return nullptr;
  NETWORKINTERFACE* p = &g_pRouterInterfaces[i];
  return p->bInUse ? p : nullptr;
}

// An interface handle is the table index itself, so the first interface has the handle 0 and a
// null handle is valid here. The range is tested before the cast, which could otherwise cut a
// large value down to a valid index.
static NETWORKINTERFACE* IfByHandle(RTS_HANDLE h) {
  RTS_UINTPTR v = reinterpret_cast<RTS_UINTPTR>(h);
  return v < g_nRouterInterfaceCapacity ? RouterIfAt(static_cast<RTS_I32>(v)) : nullptr;
}

// A router handle is the address of a configured instance's record.
static ROUTER* RouterByHandle(RTS_HANDLE h) {
  if (g_pRouters == nullptr || h == nullptr || h == RTS_INVALID_HANDLE) return nullptr;
  RTS_UINTPTR v = reinterpret_cast<RTS_UINTPTR>(h);
  RTS_UINTPTR b = reinterpret_cast<RTS_UINTPTR>(g_pRouters);
  // Below the base the difference would wrap to a huge number, so that test comes first. The
  // remainder refuses an address in the middle of a record.
  if (v < b || (v - b) % sizeof(ROUTER) != 0) return nullptr;
  RTS_UINTPTR i = (v - b) / sizeof(ROUTER);
  return i < static_cast<RTS_UINTPTR>(g_nRoutersConfigured) ? &g_pRouters[i] : nullptr;
}

static RTS_HANDLE RouterHandle(ROUTER* r) { return static_cast<RTS_HANDLE>(r); }

// Either part is enough: a notification may carry an empty parent node address and still come from
// a parent with a network address. An instance without a parent is a root and takes its address
// from its main network.
static bool HasParent(const ROUTER* r) { return r->parentAddr.nCount > 0 || r->parentNetworkAddr.nLength > 0; }

// Leading bytes of an interface for its word count; a driver whose
// address is longer than its words gets none rather than a negative count.
void RouterSetInterfaceWords(NETWORKINTERFACE* p, RTS_UI32 nWords, bool bSubnet) {
  p->nAddressWords = nWords;
  RTS_UI32 n = p->info.ownAddress.nLength;
  // With 2 words and a 3-byte own address 1 leading byte is left; with 4 bytes there is none.
  p->nLeadingBytes = 2 * nWords > n ? 2 * nWords - n : 0;
  // Where no leading byte is left, the subnet index shares the first address byte, in its high
  // nibble. The mask records that, so that the nibble can be cut out again.
  p->bySubnetMask = bSubnet && p->nLeadingBytes == 0 ? 0xF0 : 0;
}

// Back to an interface without an owner. It reads p->info, so the driver's data must be in place
// before the call. The word count is rounded up: 16 address bits take 1 word, 17 take 2.
static void ResetInterfaceRole(NETWORKINTERFACE* p) {
  p->iOwner = -1;
  memset(p->subnetId, 0, sizeof(p->subnetId));
  RouterSetInterfaceWords(p, (p->info.nAddressBits + 15) / 16, false);
}

// The network address of a node reached through an interface: nLength
// bytes of the address words behind the interface's leading bytes, the
// subnet index cleared. 6 when it does not fit a network address, 259
// when the words do not hold it.
static RTS_RESULT ExtractNetworkAddress(const NETWORKINTERFACE* p, const RTS_UI8* pWords,
                                        RTS_UI32 nBytes, NETWORKADDRESS* pOut) {
  RTS_UI32 n = p->info.ownAddress.nLength;
  memset(pOut, 0, sizeof(*pOut));
  if (n > MAX_NETWORKADDR_LEN) return ERR_NOBUFFER;
  if (p->nLeadingBytes + n > nBytes) return ERR_ROUTER_NOROUTE;
  pOut->nLength = n;
  memcpy(pOut->address, pWords + p->nLeadingBytes, n);
  // With the mask 0xF0 the bytes 3A 05 become the network address 0A 05; the 3 was the subnet
  // index.
  if (n > 0) pOut->address[0] &= static_cast<RTS_UI8>(~p->bySubnetMask);
  return ERR_OK;
}

static void FormatAddress(const NODEADDRESS& a, char* psz, size_t size) {
  psz[0] = 0;
  size_t pos = 0;
  const RTS_UI8* b = Bytes(a.address);
  for (RTS_UI32 i = 0; i < a.nCount && i < MAX_NODEADDR_LEN && pos < size; i++) {
    // snprintf returns the length it wanted, which may carry pos past the buffer. The loop
    // condition then ends the walk before size - pos could wrap.
    int w = snprintf(psz + pos, size - pos, i == 0 ? "%02lx%02lx" : ":%02lx%02lx",
                     static_cast<unsigned long>(b[2 * i]), static_cast<unsigned long>(b[2 * i + 1]));
    if (w < 0) break;
    pos += static_cast<size_t>(w);
  }
}

void RouterLogAddress(const ROUTER* r) {
  char sz[16 * MAX_NODEADDR_LEN];
  FormatAddress(r->nodeAddr, sz, sizeof(sz));
  RouterLog(LOG_INFO, "Setting router <instance>%d</instance> address to <address>(%s)</address>",
            static_cast<int>(r->nIndex), sz);
}

// The address a root instance derives from its main network: the own
// network address right-aligned in whole words.
static RTS_RESULT GetInitialAddress(const ROUTER* r, NODEADDRESS* pAddr) {
  const NETWORKINTERFACE* p = RouterIfAt(r->iMainNet);
  if (p == nullptr) return ERR_FAILED;
  RTS_UI32 n = p->info.ownAddress.nLength;
  if (n > MAX_NETWORKADDR_LEN || (n + 1) / 2 > MAX_NODEADDR_LEN) return ERR_FAILED;
  memset(pAddr, 0, sizeof(*pAddr));
  pAddr->nCount = (n + 1) / 2;
  // An odd length leaves a zero byte in front: 0A 0B 0C becomes the two words 000A 0B0C.
  memcpy(Bytes(pAddr->address) + (n % 2), p->info.ownAddress.address, n);
  return ERR_OK;
}

// An instance without a usable main network gets one zero word rather than an empty address,
// because an address without words stands for a broadcast elsewhere.
void RouterSetInitialAddress(ROUTER* r) {
  if (GetInitialAddress(r, &r->nodeAddr) != ERR_OK) {
    memset(&r->nodeAddr, 0, sizeof(r->nodeAddr));
    r->nodeAddr.nCount = 1;
  }
}

/* ---- queues ----------------------------------------------------------- */

static RTS_RESULT Enqueue(NETWORKINTERFACE* p, const NETWORKADDRESS& addr, PROTOCOL_DATA_UNIT pdu) {
  // All refusals use the code of a busy driver, so the sender sees one kind of "try later" whether
  // the queue, the pool or the driver is full.
  if (p->bGoing || p->nQueueLength >= ROUTER_QUEUE_MAX || pdu.ulCount > ROUTER_MAX_PACKAGE ||
      pICmpMemPool == nullptr || s_hQueuePool == RTS_INVALID_HANDLE)
    return ERR_NOBUFFER;
  RouterQueueBlock* b = static_cast<RouterQueueBlock*>(pICmpMemPool->IMemPoolGetBlock(s_hQueuePool, nullptr));
  if (b == nullptr) return ERR_NOBUFFER;
  b->addrReceiver = addr;
  b->ulTime = RouterNowMs();
  b->ulLength = pdu.ulCount;
  // The bytes are copied because the caller's buffer is often on its stack and gone before the
  // queue is drained.
  memcpy(b->data, pdu.pData, pdu.ulCount);
  b->pNext = nullptr;
  // Walks the links themselves, not the blocks, so that an empty queue needs no case of its own.
  // Appending at the end keeps the oldest package first.
  RouterQueueBlock** pp = &p->pQueue;
  while (*pp != nullptr) pp = &(*pp)->pNext;
  *pp = b;
  p->nQueueLength++;
  return ERR_OK;
}

// Gives a package to an interface; a busy driver's package waits in the
// interface's queue when queueing is allowed. Called under the lock.
static RTS_RESULT SendOnInterface(RTS_I32 iIf, const NETWORKADDRESS& addr, PROTOCOL_DATA_UNIT pdu, int bQueue) {
  NETWORKINTERFACE* p = RouterIfAt(iIf);
  if (p == nullptr || p->bGoing) return ERR_ROUTER_NOROUTE;
  // While older packages wait, a new one must not overtake them: it lines up behind them, or is
  // refused when it may not wait.
  if (p->nQueueLength > 0) return bQueue ? Enqueue(p, addr, pdu) : ERR_NOBUFFER;
  // The slot may be given to another interface during the send. The generation tells the two apart
  // where the index alone cannot.
  RTS_UI32 gen = p->ulGeneration;
  RTS_RESULT r = p->info.pfSend(p->info.hDriver, addr, pdu);
  // Only ERR_NOBUFFER means a busy driver and a package worth keeping; other failures go back to
  // the caller at once.
  if (r == ERR_NOBUFFER && bQueue) {
    // The driver may have unregistered the interface meanwhile.
    p = RouterIfAt(iIf);
    r = p != nullptr && p->ulGeneration == gen ? Enqueue(p, addr, pdu) : ERR_NOBUFFER;
  }
  return r;
}

// Gives null past the end, which ends the walk in DrainQueues. Positions are used because the
// queue may grow during a send.
static RouterQueueBlock* NthBlock(RouterQueueBlock* b, RTS_UI32 k) {
  while (b != nullptr && k-- > 0) b = b->pNext;
  return b;
}

// Sends what waits, oldest first. A package that went out, or that could
// not go out for longer than the time-out, leaves the queue and the walk
// starts again; a younger one that failed stays. The driver may register
// or unregister interfaces from its send function, so the record is
// looked up again after each call.
static void DrainQueues(void) {
  RouterLockGuard lock;
  for (RTS_UI32 i = 0; i < g_nRouterInterfaceCapacity; i++) {
    NETWORKINTERFACE* p = RouterIfAt(static_cast<RTS_I32>(i));
    if (p == nullptr) continue;
    RTS_UI32 gen = p->ulGeneration;
    // Each removal starts the walk at the head again. With A, B and C waiting, where A is refused
    // and B goes out, A is tried once more before C.
    bool bRemoved = true;
    while (bRemoved) {
      bRemoved = false;
      // A refused package does not stop those behind it, so one unreachable receiver cannot hold
      // up the whole interface; packages can change their order here.
      for (RTS_UI32 k = 0;; k++) {
        p = RouterIfAt(static_cast<RTS_I32>(i));
        if (p == nullptr || p->ulGeneration != gen) break;
        RouterQueueBlock* b = NthBlock(p->pQueue, k);
        if (b == nullptr) break;
        PROTOCOL_DATA_UNIT pdu = {b->data, b->ulLength};
        RTS_RESULT r = p->info.pfSend(p->info.hDriver, b->addrReceiver, pdu);
        p = RouterIfAt(static_cast<RTS_I32>(i));
        if (p == nullptr || p->ulGeneration != gen) break;  // its queue went with it
        if (r == ERR_OK || RouterNowMs() - b->ulTime > ROUTER_QUEUE_TIMEOUT) {
          // The block is unlinked before it returns to the pool, so the queue does not keep a
          // pointer to memory the pool may hand out again.
          RouterQueueBlock** pp = &p->pQueue;
          while (*pp != b) pp = &(*pp)->pNext;
          *pp = b->pNext;
          p->nQueueLength--;
          if (pICmpMemPool != nullptr) pICmpMemPool->IMemPoolPutBlock(b);
          bRemoved = true;
          break;
        }
      }
    }
  }
}

/* ---- loop detection and broadcast ids --------------------------------- */

static bool IsDuplicateBroadcast(RTS_UI16 usId) {
  // Answers true for an id seen within the time-out; an unknown id is entered and answered with
  // false. Asking therefore changes the table, and a package must be checked only once.
  RTS_UI32 now = RouterNowMs();
  LoopEntry* pFree = nullptr;
  LoopEntry* pOldest = nullptr;
  bool bMatch = false;
  for (LoopEntry& e : s_aLoop) {
    // Freed by the age of the first sight, so an id that keeps coming back is let through again
    // after 10 seconds.
    if (e.bUsed && now - e.ulTime > ROUTER_LOOP_TIMEOUT) e.bUsed = 0;
    if (!e.bUsed) {
      pFree = &e;
      continue;
    }
    // Compares ages rather than time stamps, which stays right when the clock wraps.
    if (pOldest == nullptr || now - e.ulTime > now - pOldest->ulTime) pOldest = &e;
    if (e.usId == usId) bMatch = true;
  }
  if (bMatch) return true;
  // With no free entry left all 20 are in use, so pOldest is set, and the id remembered longest
  // gives way.
  LoopEntry* e = pFree != nullptr ? pFree : pOldest;
  e->usId = usId;
  e->ulTime = now;
  e->bUsed = 1;
  return false;
}

// The clock tells apart successive broadcasts of one node, the node address those that several
// nodes send in the same millisecond. The checksum folds both into the 16 bits the header has for
// the id.
static RTS_UI16 CreateNewBroadcastID(const ROUTER* r) {
  RTS_UI8 buf[4 + 2 * MAX_NODEADDR_LEN];
  RTS_UI32 now = RouterNowMs();
  for (int i = 0; i < 4; i++) buf[i] = static_cast<RTS_UI8>(now >> (8 * i));
  // An oversized address contributes nothing, as it would not fit into buf.
  RTS_UI32 n = r->nodeAddr.nCount <= MAX_NODEADDR_LEN ? 2 * r->nodeAddr.nCount : 0;
  memcpy(buf + 4, r->nodeAddr.address, n);
  return CRC16Update(CRC16Init(), buf, 4 + n);
}

/* ---- parallel routing ------------------------------------------------- */

static RTS_UI32 Selector(const ROUTER* r) { return (r->nIndex + g_nRouterFirstParallelId) * 16; }

// Decides whether the selector gets a word of its own or the high nibble of the next word. An
// instance with a parent goes by the free bits the parent granted, a root by the size of its main
// network address.
static bool NeedsSelectorWord(const ROUTER* r) {
  if (HasParent(r)) return r->nAvailableBits < 4;
  // Zero bits count as one, since 0 - 1 would wrap.
  RTS_UI32 bits = r->nMainNetAddrBits > 0 ? r->nMainNetAddrBits : 1;
  // 28 bits fill 12 bits of the highest word, and the nibble fits; 29 bits fill 13, and the
  // selector needs its own word.
  return ((bits - 1) % 16) + 1 > s_nMaxAddressBits;
}

// Rewrites a unicast package of instance a for instance b into out (512
// bytes) and updates the package description.
static RTS_RESULT ChangeAddressForParallelRouter(RoutePkg* pkg, ROUTER* b, RTS_UI8* out) {
  // The receiver loses the address of a and the selector of b. The sender is put behind the
  // address of b and the selector of a, so that an answer sent to it through b finds its way back
  // to a.
  ROUTER* a = pkg->pRouter;
  if (Selector(a) >= ROUTER_MAX_SELECTOR) return ERR_FAILED;
  if (pkg->receiver.addressType == ADDR_TYPE_RELATIVE) return ERR_NOT_SUPPORTED;
  RTS_UI32 h = a->nodeAddr.nCount;
  RTS_UI32 n = pkg->receiver.addressLength;
  // The receiver has to be longer than the address of a, or there is no word that could hold a
  // selector.
  if (n <= h) return ERR_FAILED;
  RTS_UI8 recv[2 * MAX_NODEADDR_LEN];
  RTS_UI32 nRecv = n - h;
  memcpy(recv, Bytes(pkg->receiver.pAddress) + 2 * h, 2 * nRecv);
  RTS_UI8* pRecv = recv;
  // Removes the selector in the form GetRoute found it: a whole word is skipped, a shared one
  // keeps its low 12 bits.
  if (NeedsSelectorWord(b)) {
    pRecv += 2;
    nRecv--;
  } else {
    recv[0] &= 0x0F;
  }
  RTS_UI8 send[2 * 32];
  RTS_UI32 nSend = b->nodeAddr.nCount;
  memcpy(send, b->nodeAddr.address, 2 * nSend);
  // Makes room for the selector of a; the word must be zero because the selector is only ORed in
  // below.
  if (NeedsSelectorWord(a)) {
    send[2 * nSend] = 0;
    send[2 * nSend + 1] = 0;
    nSend++;
  }
  memcpy(send + 2 * nSend, pkg->sender.pAddress, 2 * pkg->sender.addressLength);
  // First byte behind the address of b: either the start of the zero word or the first byte of the
  // old sender address, whose high nibble is then free.
  RTS_UI32 nSelectorByte = 2 * b->nodeAddr.nCount;
  nSend += pkg->sender.addressLength;
  // Both lengths share byte 5 of the header, four bits each: 3 receiver and 5 sender words are
  // stored as 0x53. 16 would not fit.
  if (nRecv >= 16 || nSend >= 16) return ERR_FAILED;
  if (nSelectorByte < 2 * nSend) send[nSelectorByte] |= static_cast<RTS_UI8>(Selector(a));
  RTS_UI32 nHeader = PaddedHeaderSize(6, nRecv + nSend);
  RTS_UI32 nPayload = pkg->pdu.ulCount - pkg->nHeaderSize;
  if (nHeader + nPayload > ROUTER_MAX_PACKAGE) return ERR_FAILED;
  memcpy(out, pkg->pdu.pData, 5);
  // The length field counts in units of two bytes, so 3 stands for the 6 fixed bytes written here.
  out[1] = static_cast<RTS_UI8>((out[1] & ~RPH_HEADERLEN_MASK) | 3);
  out[5] = static_cast<RTS_UI8>(nRecv | (nSend << 4));
  memcpy(out + 6, pRecv, 2 * nRecv);
  memcpy(out + 6 + 2 * nRecv, send, 2 * nSend);
  // With 4 address words the header has 14 bytes and gets two zero bytes to reach a multiple of 4;
  // with 3 words it has 12 and needs none.
  if ((6 + 2 * (nRecv + nSend)) % 4 != 0) {
    out[nHeader - 2] = 0;
    out[nHeader - 1] = 0;
  }
  memmove(out + nHeader, pkg->pdu.pData + pkg->nHeaderSize, nPayload);
  // From here the package lives in out, which must stay valid until routing is over. RoutePackage
  // keeps it on its stack around the nested call.
  pkg->pdu.pData = out;
  pkg->pdu.ulCount = nHeader + nPayload;
  pkg->nHeaderSize = nHeader;
  pkg->receiver.addressLength = nRecv;
  pkg->receiver.pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(out + 6);
  pkg->sender.addressLength = nSend;
  pkg->sender.pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(out + 6 + 2 * nRecv);
  return ERR_OK;
}

// A copy of a broadcast of instance a for instance b, built in out.
static RTS_RESULT ChangeAddressForParallelBroadcast(const RoutePkg* pkg, ROUTER* b, RTS_UI8* out,
                                                    RTS_UI32* pnLength) {
  // Leaves the package itself untouched, because further instances and their copies are built from
  // the same original.
  ROUTER* a = pkg->pRouter;
  if (Selector(a) >= ROUTER_MAX_SELECTOR) return ERR_FAILED;
  if (pkg->receiver.addressType == ADDR_TYPE_RELATIVE) return ERR_NOT_SUPPORTED;
  // A header with the length field 4 has 8 fixed bytes, the last two being the broadcast id. The
  // copy keeps the id, so a node that gets both versions recognises the second as a duplicate.
  RTS_UI32 nFixed = 2 * (pkg->pdu.pData[1] & RPH_HEADERLEN_MASK) == 8 ? 8 : 6;
  RTS_UI32 nSend = b->nodeAddr.nCount + (NeedsSelectorWord(a) ? 1 : 0) + pkg->sender.addressLength;
  if (nSend >= 16) return ERR_FAILED;
  RTS_UI32 nHeader = PaddedHeaderSize(nFixed, nSend);
  RTS_UI32 nPayload = pkg->pdu.ulCount - pkg->nHeaderSize;
  if (nHeader + nPayload > ROUTER_MAX_PACKAGE) return ERR_FAILED;
  // Clears the padding and the possible selector word in one go; the steps below count on those
  // zeros.
  memset(out, 0, nHeader);
  memcpy(out, pkg->pdu.pData, 5);
  out[1] = static_cast<RTS_UI8>((out[1] & ~RPH_HEADERLEN_MASK) | (nFixed / 2));
  if (nFixed == 8) {
    out[6] = pkg->pdu.pData[6];
    out[7] = pkg->pdu.pData[7];
  }
  // The receiver's nibble stays 0, which marks a broadcast: 5 sender words give 0x50.
  out[5] = static_cast<RTS_UI8>(nSend << 4);
  RTS_UI8* s = out + nFixed;
  RTS_UI32 nb = b->nodeAddr.nCount;
  memcpy(s, b->nodeAddr.address, 2 * nb);
  RTS_UI32 pos = 2 * nb;
  if (NeedsSelectorWord(a)) pos += 2;
  memcpy(s + pos, pkg->sender.pAddress, 2 * pkg->sender.addressLength);
  // Sets the selector of a as in the unicast case, unless no byte follows the address of b.
  if (2 * nb < 2 * nSend) s[2 * nb] |= static_cast<RTS_UI8>(Selector(a));
  memcpy(out + nHeader, pkg->pdu.pData + pkg->nHeaderSize, nPayload);
  *pnLength = nHeader + nPayload;
  return ERR_OK;
}

/* ---- routing ---------------------------------------------------------- */

static RTS_RESULT GetRoute(RoutePkg* pkg, RouteTarget* t) {
  // Finds the next hop of an absolute address without changing the package. A receiver below the
  // own address goes down, to a parallel instance or a subnet; anything else goes up through the
  // main network. RouterPeerBehindInterface uses it as a dry run.
  ROUTER* r = pkg->pRouter;
  RTS_UI32 n = pkg->receiver.addressLength;
  RTS_UI32 h = r->nodeAddr.nCount;
  const RTS_UI8* recv = Bytes(pkg->receiver.pAddress);
  t->iInterface = -1;
  t->pParallel = nullptr;
  memset(&t->addr, 0, sizeof(t->addr));
  // A longer address that begins with the own one lies below this node. The next nibble names the
  // branch.
  if (n > h && memcmp(recv, r->nodeAddr.address, 2 * h) == 0) {
    RTS_UI32 s = recv[2 * h] >> 4;
    // Parallel ids are tested before subnets. With a first id of 12, a byte 0xD0 has the nibble 13
    // and selects instance 1.
    if (g_bRouterParallelRouting && g_nRouterFirstParallelId != 0 && s >= g_nRouterFirstParallelId) {
      RTS_UI32 k = s - g_nRouterFirstParallelId;
      if (k >= static_cast<RTS_UI32>(g_nRoutersConfigured)) return ERR_ROUTER_NOROUTE;
      if (g_pRouters[k].nMainNetAddrLen > MAX_NETWORKADDR_LEN) return ERR_NOBUFFER;
      t->pParallel = &g_pRouters[k];
      return ERR_OK;
    }
    if (s >= r->nSubnets) return ERR_ROUTER_NOROUTE;
    NETWORKINTERFACE* p = RouterIfAt(r->aiSubnets[s]);
    // The receiver must hold all words this interface uses, or the address would be read past its
    // end.
    if (p == nullptr || h + p->nAddressWords > n) return ERR_ROUTER_NOROUTE;
    t->iInterface = r->aiSubnets[s];
    return ExtractNetworkAddress(p, recv + 2 * h, 2 * (n - h), &t->addr);
  }
  NETWORKINTERFACE* m = RouterIfAt(r->iMainNet);
  if (m == nullptr) return ERR_ROUTER_NOROUTE;
  t->iInterface = r->iMainNet;
  // With a parent, everything not below this node is the parent's business. A root has nobody
  // above it and looks for the receiver directly on its main network.
  if (r->parentNetworkAddr.nLength > 0) {
    t->addr = r->parentNetworkAddr;
    return ERR_OK;
  }
  RTS_RESULT res = ExtractNetworkAddress(m, recv, 2 * n, &t->addr);
  if (res != ERR_OK) return res;
  // A unicast to the network's broadcast address would reach every node.
  if (IsNetworkBroadcast(t->addr.address, t->addr.nLength, m->info.nAddressBits)) return ERR_ROUTER_NOROUTE;
  return ERR_OK;
}

static RTS_RESULT AddrSrvcHandleData(ROUTER* r, RTS_I32 iIf, const NETWORKADDRESS& senderNet,
                                     int nProtocolId, PROTOCOL_DATA_UNIT payload);

static RTS_RESULT HandleLocally(RoutePkg* pkg) {
  PROTOCOL_DATA_UNIT payload = {pkg->pdu.pData + pkg->nHeaderSize, pkg->pdu.ulCount - pkg->nHeaderSize};
  RTS_UI32 ulValue = 0;
  // A prefixed payload starts with a 16-bit value, low byte first: 34 12 is passed on as 0x1234
  // and taken off the payload. A payload too short for it gives the value 1 and no data.
  if (pkg->pdu.pData[2] & RPH_FLAG_PREFIXED) {
    if (payload.ulCount < 2) {
      ulValue = 1;
      payload.ulCount = 0;
    } else {
      ulValue = static_cast<RTS_UI32>(payload.pData[0] | (payload.pData[1] << 8));
      payload.pData += 2;
      payload.ulCount -= 2;
    }
  }
  int nProtocolId = pkg->pdu.pData[3];
  // These two protocols are served by the router itself; RouterRegisterProtocolHandler refuses
  // handlers for them.
  if (nProtocolId == ROUTER_PROTOCOL_ADDR_REQUEST || nProtocolId == ROUTER_PROTOCOL_ADDR_NOTIFICATION) {
    // The service needs the interface the package came through, so an own package that ends up
    // here is ignored.
    if (RouterIfAt(pkg->iIncoming) == nullptr) return ERR_OK;
    return AddrSrvcHandleData(pkg->pRouter, pkg->iIncoming, pkg->senderNet, nProtocolId, payload);
  }
  // Handlers run with the router lock held, as both callers of RoutePackage take it. A handler
  // that waits for another thread which needs the router would block.
  PFPROTOCOLHANDLER pf = s_apfHandlers[nProtocolId];
  if (pf == nullptr) return ERR_ROUTER_NOHANDLER;
  return pf(RouterHandle(pkg->pRouter), nProtocolId, pkg->sender, pkg->receiver, payload,
            pkg->pdu.pData[4], ulValue);
}

// Sends the same package to all subnets and the main network of an instance, except where it came
// from. The empty network address is the broadcast for a driver. Results are not looked at, so one
// failing interface does not keep the others from their copy.
static void SendBroadcastCopy(ROUTER* r, RTS_I32 iExcept, PROTOCOL_DATA_UNIT pdu) {
  NETWORKADDRESS none;
  memset(&none, 0, sizeof(none));
  for (RTS_UI32 m = 0; m < ROUTER_MAX_SUBNETS; m++) {
    RTS_I32 i = r->aiSubnets[m];
    if (i >= 0 && i != iExcept) SendOnInterface(i, none, pdu, 1);
  }
  if (r->iMainNet >= 0 && r->iMainNet != iExcept) SendOnInterface(r->iMainNet, none, pdu, 1);
}

static RTS_RESULT RoutePackage(RoutePkg* pkg) {
  // First the target is determined, by offset for relative and by address for absolute receivers;
  // then the hop count is taken down; then the package is delivered, spread or forwarded. The
  // header is changed in place on the way, before anything is sent.
  ROUTER* r = pkg->pRouter;
  PEERADDRESS& recv = pkg->receiver;
  RouteTarget target;
  target.iInterface = -1;
  target.pParallel = nullptr;
  memset(&target.addr, 0, sizeof(target.addr));
  bool bLocal = false;
  bool bBroadcast = false;
  // RouterSend2 passes unknown types through to this check, so that they are logged and refused
  // here.
  if (recv.addressType != ADDR_TYPE_ABSOLUTE && recv.addressType != ADDR_TYPE_RELATIVE) {
    RouterLog(LOG_WARNING, "Invalid addressType <type>%d</type>", static_cast<int>(recv.addressType));
    return ERR_FAILED;
  }
  if (recv.addressType == ADDR_TYPE_RELATIVE) {
    // The offset counts the receiver words already used up. Negative, it tells how many words the
    // package still has to climb before it turns downward.
    RTS_I32 o = recv.addressOffset;
    RTS_I32 n = static_cast<RTS_I32>(recv.addressLength);
    if (pkg->iIncoming >= 0 && o < 0) {
      NETWORKINTERFACE* in = RouterIfAt(pkg->iIncoming);
      if (in == nullptr) return ERR_PARAMETER;
      // Arriving here took the package up by the words of the interface. An offset of -3 through a
      // 2-word interface becomes -1 and climbs on, -2 becomes 0 and turns here, -1 becomes 1 and
      // is dropped.
      o += static_cast<RTS_I32>(in->nAddressWords);
      if (o > 0) return ERR_OK;  // rose above the common ancestor
    }
    if (o < 0) {
      if (r->parentNetworkAddr.nLength == 0 || RouterIfAt(r->iMainNet) == nullptr) return ERR_ROUTER_NOROUTE;
      target.iInterface = r->iMainNet;
      target.addr = r->parentNetworkAddr;
    } else if (o == n) {
      // All receiver words are used up, so this node is the target.
      bLocal = true;
    } else if (o > n) {
      return ERR_ROUTER_NOROUTE;
    } else {
      const RTS_UI8* w = Bytes(recv.pAddress) + 2 * o;
      RTS_UI32 s = w[0] >> 4;
      if (s >= r->nSubnets) return ERR_ROUTER_NOROUTE;
      NETWORKINTERFACE* p = RouterIfAt(r->aiSubnets[s]);
      if (p == nullptr || o + static_cast<RTS_I32>(p->nAddressWords) > n) return ERR_ROUTER_NOROUTE;
      RTS_RESULT res = ExtractNetworkAddress(p, w, 2 * static_cast<RTS_UI32>(n - o), &target.addr);
      if (res != ERR_OK) return res;
      target.iInterface = r->aiSubnets[s];
      // The next node starts behind the words used here: offset 1 and a 2-word interface give 3.
      o += static_cast<RTS_I32>(p->nAddressWords);
    }
    recv.addressOffset = o;
    // Relative packages keep the offset where absolute ones have their hop count. Five bits are
    // stored, so -1 is written as 0x1F.
    pkg->pdu.pData[1] = static_cast<RTS_UI8>((pkg->pdu.pData[1] & RPH_HEADERLEN_MASK) | ((o & 0x1F) << RPH_HOP_SHIFT));
  } else if (RouterAddrEquals(recv.pAddress, recv.addressLength, r->nodeAddr.address, r->nodeAddr.nCount) ||
             ReceiverAddrEqualsLocalBroadcast(recv, r->nodeAddr.nCount, r->nMainNetAddrBits)) {
    bLocal = true;
  } else if (recv.addressLength == 0) {
    bBroadcast = true;
  } else {
    RTS_RESULT res = GetRoute(pkg, &target);
    if (res != ERR_OK) return res;
  }

  // A relative package has no hop count, so this stays true for it.
  bool bMayForward = true;
  if (recv.addressType == ADDR_TYPE_ABSOLUTE) {
    RTS_UI8 hop = pkg->pdu.pData[1] >> RPH_HOP_SHIFT;
    // A count of 1 reaches 0 here: the package is still delivered locally but goes no further. A
    // count of 0 stays 0 instead of wrapping.
    if (hop > 0) hop--;
    pkg->pdu.pData[1] = static_cast<RTS_UI8>((pkg->pdu.pData[1] & RPH_HEADERLEN_MASK) | (hop << RPH_HOP_SHIFT));
    bMayForward = hop != 0;
  }

  // Comes before the hop test, so a package that arrives with its last hop still reaches its
  // target.
  if (bLocal) return HandleLocally(pkg);

  if (bBroadcast) {
    // Only the header with 8 fixed bytes carries an id, high byte first. Own broadcasts pass this
    // point too, so their id is already known when an echo returns from the network.
    if (s_bLoopDetection && (pkg->pdu.pData[1] & RPH_HEADERLEN_MASK) == 4) {
      RTS_UI16 id = static_cast<RTS_UI16>((pkg->pdu.pData[6] << 8) | pkg->pdu.pData[7]);
      if (IsDuplicateBroadcast(id)) return ERR_OK;
    }
    if (bMayForward) SendBroadcastCopy(r, pkg->iIncoming, pkg->pdu);
    // A broadcast nobody handles here is no failure, so the result is dropped.
    RTS_RESULT res = HandleLocally(pkg);
    (void)res;
    if (g_bRouterParallelRouting && bMayForward) {
      for (RTS_I32 k = 0; k < g_nRoutersConfigured; k++) {
        ROUTER* b = &g_pRouters[k];
        // An instance on the same main network is left out, since that network already has the
        // broadcast.
        if (b == r || b->iMainNet == r->iMainNet) continue;
        RTS_UI8 copy[ROUTER_MAX_PACKAGE];
        RTS_UI32 nCopy = 0;
        // An instance for which no copy can be built is passed over; the others still get theirs.
        if (ChangeAddressForParallelBroadcast(pkg, b, copy, &nCopy) != ERR_OK) continue;
        PROTOCOL_DATA_UNIT pdu = {copy, nCopy};
        SendBroadcastCopy(b, pkg->iIncoming, pdu);
      }
    }
    return ERR_OK;
  }

  // The hop count is used up; the package is dropped without an error to its sender.
  if (!bMayForward) return ERR_OK;
  if (target.pParallel != nullptr) {
    RTS_UI8 out[ROUTER_MAX_PACKAGE];
    if (ChangeAddressForParallelRouter(pkg, target.pParallel, out) != ERR_OK) return ERR_ROUTER_NOROUTE;
    pkg->pRouter = target.pParallel;
    // The package now comes from inside: no interface has to be spared and there is no neighbour
    // address.
    pkg->iIncoming = -1;
    memset(&pkg->senderNet, 0, sizeof(pkg->senderNet));
    // The nested call counts the hop down once more, so instances that point at each other cannot
    // pass a package back and forth for ever.
    return RoutePackage(pkg);
  }
  return SendOnInterface(target.iInterface, target.addr, pkg->pdu, pkg->bQueue);
}

/* ---- address service -------------------------------------------------- */

RTS_RESULT RouterGetSubnetId(RTS_HANDLE hRouter, RTS_HANDLE hInterface, RTS_UI8* pbySubnetId,
                             RTS_UI32* pnBits, RTS_UI32 nBufferSize) {
  (void)hRouter;
  RouterLockGuard lock;
  NETWORKINTERFACE* p = IfByHandle(hInterface);
  if (p == nullptr || pbySubnetId == nullptr) return ERR_PARAMETER;
  // Rounds the bits up to whole bytes, which is what the buffer must hold.
  RTS_UI32 n = (ROUTER_SUBNET_ID_BITS + 7) / 8;
  if (nBufferSize < n) return ERR_NOBUFFER;
  memcpy(pbySubnetId, p->subnetId, n);
  if (pnBits != nullptr) *pnBits = ROUTER_SUBNET_ID_BITS;
  return ERR_OK;
}

RTS_UI32 RouterGetAvailableSubnetBits(RTS_HANDLE hRouter) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr) return 0;
  if (HasParent(r)) return r->nAvailableBits;
  // A root has the bits of its address words that the main network leaves over: 2 words and 24
  // bits leave 8.
  RTS_UI32 nAll = 16 * r->nodeAddr.nCount;
  return nAll > r->nMainNetAddrBits ? nAll - r->nMainNetAddrBits : 0;
}

// Tells the nodes of a subnet the address of their parent. The layout is fixed and shared with
// AddrSrvcHandleData: word count at 3, address from 4, subnet id from 34, its bits at 38, free
// bits at 39.
static void SendAddrNotification(ROUTER* r, RTS_I32 iIf) {
  RTS_UI8 pl[ROUTER_ADDR_NOTIFICATION_SIZE];
  memset(pl, 0, sizeof(pl));
  RTS_UI32 nBits = 0;
  RTS_HANDLE hIf = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(iIf));
  if (RouterGetSubnetId(RouterHandle(r), hIf, pl + 34, &nBits, 4) != ERR_OK) return;
  pl[0] = 1;
  pl[1] = 1;
  pl[2] = 4;
  pl[3] = static_cast<RTS_UI8>(r->nodeAddr.nCount);
  memcpy(pl + 4, r->nodeAddr.address, 2 * r->nodeAddr.nCount);
  pl[38] = static_cast<RTS_UI8>(nBits);
  pl[39] = static_cast<RTS_UI8>(RouterGetAvailableSubnetBits(RouterHandle(r)));
  PROTOCOL_DATA_UNIT pdu = {pl, sizeof(pl)};
  RouterBroadcastToNetwork2(RouterHandle(r), hIf, ROUTER_PROTOCOL_ADDR_NOTIFICATION, 0, RP_NORMAL, pdu, 1);
}

static RTS_RESULT AddrSrvcHandleData(ROUTER* r, RTS_I32 iIf, const NETWORKADDRESS& senderNet,
                                     int nProtocolId, PROTOCOL_DATA_UNIT payload) {
  // Addresses are handed down only. Requests are answered on subnets, where this node is the
  // parent, and notifications are accepted on the main network, where the parent is.
  bool bMain = r->iMainNet == iIf;
  if (nProtocolId == ROUTER_PROTOCOL_ADDR_REQUEST) {
    if (!bMain) SendAddrNotification(r, iIf);
    return ERR_OK;
  }
  if (!bMain) {
    RouterLog(LOG_WARNING,
              "Received an addressnotification from subnet <name>%s</name>. => Multiple parent nodes in this subnet!",
              g_pRouterInterfaces[iIf].info.szName);
    return ERR_OK;
  }
  const RTS_UI8* pl = payload.pData;
  if (payload.ulCount < ROUTER_ADDR_NOTIFICATION_SIZE || pl[0] != 1) return ERR_OK;
  // Only the parent re-homes an instance that has one: any other sender
  // on the main network could take its traffic. The parent is known by its
  // network address, which stays when its own node address changes.
  if (HasParent(r) && (senderNet.nLength != r->parentNetworkAddr.nLength ||
                       memcmp(senderNet.address, r->parentNetworkAddr.address, senderNet.nLength) != 0))
    return ERR_OK;
  // P is the number of parent address words, S the bits of the subnet id and B the bits of the own
  // address on the main network. The new node address is the parent's words followed by S and B in
  // as few whole words as hold them.
  RTS_UI32 P = pl[3];
  RTS_UI32 S = pl[38];
  RTS_UI32 B = r->nMainNetAddrBits;
  // These limits come from the package, so they are checked before anything is copied by them; own
  // below has room for the 8 bytes that 64 bits need.
  if (P > MAX_NODEADDR_LEN || S > 32 || B > 64) return ERR_OK;
  // Bytes behind the parent's words: S = 4 and B = 12 give one word, so W is 2, while SB is 1 and
  // NB is 2.
  RTS_UI32 W = ((S + B + 15) / 16) * 2;
  RTS_UI32 SB = (S + 7) / 8;
  RTS_UI32 NB = (B + 7) / 8;
  if (P + W / 2 > MAX_NODEADDR_LEN || SB > W) return ERR_OK;
  NODEADDRESS a;
  memset(&a, 0, sizeof(a));
  RTS_UI8* d = Bytes(a.address);
  memcpy(d, pl + 4, 2 * P);
  memcpy(d + 2 * P, pl + 34, SB);
  // The own network address, right-aligned in NB bytes.
  RTS_UI8 own[16];
  memset(own, 0, sizeof(own));
  RTS_UI32 nLen = r->nMainNetAddrLen <= MAX_NETWORKADDR_LEN ? r->nMainNetAddrLen : MAX_NETWORKADDR_LEN;
  // Keeps the low end of the address: a 4-byte address with B = 8 contributes its last byte, a
  // shorter one is filled with zeros in front.
  if (nLen >= NB) memcpy(own, r->mainNetAddr + (nLen - NB), NB);
  else memcpy(own + (NB - nLen), r->mainNetAddr, nLen);
  // The two parts share a byte. With S = 4 and B = 12 the id 30 and the own address 0A 05 combine
  // to 3A 05, which ExtractNetworkAddress takes apart again at the parent.
  if (NB + SB > W) {
    if (SB == 0 || SB + NB - 1 > W) return ERR_OK;
    d[2 * P + SB - 1] |= own[0];
    memcpy(d + 2 * P + SB, own + 1, NB - 1);
  } else {
    // The parts do not touch: the own address ends with the last word and any gap stays zero from
    // the memset.
    memcpy(d + 2 * P + W - NB, own, NB);
  }
  a.nCount = P + W / 2;
  NODEADDRESS parent;
  memset(&parent, 0, sizeof(parent));
  parent.nCount = P;
  memcpy(parent.address, pl + 4, 2 * P);
  // The neighbour that sent the notification becomes the next hop for everything that has to go
  // up.
  NETWORKADDRESS parentNet = senderNet;
  RouterSetHostAddress2(RouterHandle(r), &a, &parent, &parentNet, pl[1] ? pl[39] : 0);
  return ERR_OK;
}

// Collects the due interfaces under the lock and sends afterwards. A main network gets a request
// for an address, a subnet a notification about the own one.
static void AddrSrvcUpdate(RTS_UI32 now) {
  struct Pair {
    ROUTER* r;
    RTS_I32 i;
  };
  Pair checks[15];
  Pair notes[15];
  int nChecks = 0;
  int nNotes = 0;
  {
    RouterLockGuard lock;
    // An interval of 0 switches the updates off. The time is set as soon as an interface is due,
    // so a failed send is tried again only after a full interval.
    auto due = [now](NETWORKINTERFACE* p) {
      if (p == nullptr || p->ulAddrUpdateInterval == 0 || now - p->ulLastAddrUpdate <= p->ulAddrUpdateInterval)
        return false;
      p->ulLastAddrUpdate = now;
      return true;
    };
    for (RTS_I32 n = 0; n < g_nRoutersConfigured && nChecks < 15 && nNotes < 15; n++) {
      ROUTER* r = &g_pRouters[n];
      if (due(RouterIfAt(r->iMainNet))) checks[nChecks++] = {r, r->iMainNet};
      // The space is tested before due is called, so an interface that does not fit keeps its old
      // time and is still due in the next pass.
      for (RTS_UI32 m = 0; m < ROUTER_MAX_SUBNETS && nChecks < 15 && nNotes < 15; m++)
        if (due(RouterIfAt(r->aiSubnets[m]))) notes[nNotes++] = {r, r->aiSubnets[m]};
    }
  }
  PROTOCOL_DATA_UNIT empty = {nullptr, 0};
  for (int k = 0; k < nChecks; k++)
    RouterBroadcastToNetwork2(RouterHandle(checks[k].r),
                              reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(checks[k].i)),
                              ROUTER_PROTOCOL_ADDR_REQUEST, 0, RP_NORMAL, empty, 1);
  for (int k = 0; k < nNotes; k++) {
    RouterLockGuard lock;
    // The interface may have gone since it was collected.
    if (RouterIfAt(notes[k].i) != nullptr) SendAddrNotification(notes[k].r, notes[k].i);
  }
}

RTS_RESULT RouterSetHostAddress2(RTS_HANDLE hRouter, NODEADDRESS* pNodeAddr, NODEADDRESS* pParentAddr,
                                 NETWORKADDRESS* pParentNetworkAddr, RTS_UI8 byAvailableBits) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || pNodeAddr == nullptr || pNodeAddr->nCount > MAX_NODEADDR_LEN ||
      (pParentAddr != nullptr && pParentAddr->nCount > MAX_NODEADDR_LEN) ||
      (pParentNetworkAddr != nullptr && pParentNetworkAddr->nLength > MAX_NETWORKADDR_LEN))
    return ERR_PARAMETER;
  // A missing parent argument means an empty parent, which turns the instance into a root again.
  NODEADDRESS parent;
  memset(&parent, 0, sizeof(parent));
  if (pParentAddr != nullptr) parent = *pParentAddr;
  NETWORKADDRESS parentNet;
  memset(&parentNet, 0, sizeof(parentNet));
  if (pParentNetworkAddr != nullptr) parentNet = *pParentNetworkAddr;
  // The comparison serves the log only, so that periodic notifications without news do not fill
  // it. The values are stored in either case.
  bool bChanged = !RouterAddrEquals(r->nodeAddr.address, r->nodeAddr.nCount, pNodeAddr->address, pNodeAddr->nCount) ||
                  !RouterAddrEquals(r->parentAddr.address, r->parentAddr.nCount, parent.address, parent.nCount) ||
                  r->parentNetworkAddr.nLength != parentNet.nLength ||
                  memcmp(r->parentNetworkAddr.address, parentNet.address, parentNet.nLength) != 0;
  r->parentAddr = parent;
  r->nodeAddr = *pNodeAddr;
  r->parentNetworkAddr = parentNet;
  r->nAvailableBits = byAvailableBits;
  if (bChanged) RouterLogAddress(r);
  return ERR_OK;
}

RTS_RESULT RouterSetHostAddress(RTS_HANDLE hRouter, NODEADDRESS* pNodeAddr, NODEADDRESS* pParentAddr,
                                NETWORKADDRESS* pParentNetworkAddr) {
  // Grants no free bits, so an instance with a parent then needs a whole word for a selector.
  return RouterSetHostAddress2(hRouter, pNodeAddr, pParentAddr, pParentNetworkAddr, 0);
}

/* ---- API -------------------------------------------------------------- */

// An interface slot given up: cleared, but it keeps its index and its
// generation, so that a send still under way through the old interface
// sees that the slot has changed hands.
static void FreeInterfaceSlot(NETWORKINTERFACE* p) {
  RTS_UI32 i = p->nIndex;
  RTS_UI32 gen = p->ulGeneration;
  memset(p, 0, sizeof(*p));
  p->nIndex = i;
  p->iOwner = -1;
  p->ulGeneration = gen;
  s_nInterfaces--;
}

RTS_RESULT RouterRegisterNetworkInterface2(NETWORKINTERFACEINFO2* pInterfaceInfo, RTS_HANDLE* phInterface) {
  // A driver without a send function or with an oversized own address
  // would be called through null or read past its address later.
  if (pInterfaceInfo == nullptr || phInterface == nullptr || pInterfaceInfo->pfSend == nullptr ||
      pInterfaceInfo->ownAddress.nLength > MAX_NETWORKADDR_LEN)
    return ERR_PARAMETER;
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  RouterLockGuard lock;
  // The table grows from 0 to 5 and then doubles: 10, 20 and so on. Pointers into the old table
  // are dead afterwards, but indices, and with them the handles, stay valid.
  if (s_nInterfaces >= g_nRouterInterfaceCapacity) {
    if (pISysMem == nullptr) return ERR_NOMEMORY;
    RTS_UI32 nCap = g_nRouterInterfaceCapacity * 2 > 5 ? g_nRouterInterfaceCapacity * 2 : 5;
    NETWORKINTERFACE* pNew = static_cast<NETWORKINTERFACE*>(
        pISysMem->ISysMemAllocData(s_szCmpName, nCap * sizeof(NETWORKINTERFACE), nullptr));
    if (pNew == nullptr) return ERR_NOBUFFER;
    memset(pNew, 0, nCap * sizeof(NETWORKINTERFACE));
    if (g_pRouterInterfaces != nullptr) {
      memcpy(pNew, g_pRouterInterfaces, g_nRouterInterfaceCapacity * sizeof(NETWORKINTERFACE));
      pISysMem->ISysMemFreeData(s_szCmpName, g_pRouterInterfaces);
    }
    for (RTS_UI32 i = g_nRouterInterfaceCapacity; i < nCap; i++) {
      pNew[i].nIndex = i;
      pNew[i].iOwner = -1;
    }
    g_pRouterInterfaces = pNew;
    g_nRouterInterfaceCapacity = nCap;
  }
  RTS_UI32 i = 0;
  while (g_pRouterInterfaces[i].bInUse) i++;
  NETWORKINTERFACE* p = &g_pRouterInterfaces[i];
  // Read before the record is cleared and raised by one, so that whoever remembers the slot's
  // former interface notices the change.
  RTS_UI32 gen = p->ulGeneration + 1;
  memset(p, 0, sizeof(*p));
  p->info = *pInterfaceInfo;
  p->info.szName[sizeof(p->info.szName) - 1] = 0;
  // Rounds down to a multiple of 32: 500 becomes 480.
  p->info.nMaxBlockSize &= ~31u;
  p->nIndex = i;
  p->ulGeneration = gen;
  // Needs p->info and must come before the owner is assigned, as it clears owner, subnet id and
  // word count.
  ResetInterfaceRole(p);
  // Set before the assignment below, because RouterIfAt hides a slot that is not in use.
  p->bInUse = 1;
  s_nInterfaces++;
  RouterLog(LOG_INFO, "Network interface <interface>%s</interface> registered", p->info.szName);
  if (g_bRouterConfigDone && !RouterAssignLateInterface(static_cast<RTS_I32>(i))) {
    // Its packages would all be dropped and the peer would wait forever:
    // refuse it, so the driver closes the connection at once.
    RouterLog(LOG_ERROR, "No router instance free for network interface <interface>%s</interface>: refused",
              p->info.szName);
    FreeInterfaceSlot(p);
    return ERR_NOBUFFER;
  }
  *phInterface = reinterpret_cast<RTS_HANDLE>(static_cast<RTS_UINTPTR>(i));
  return ERR_OK;
}

RTS_RESULT RouterRegisterNetworkInterface(NETWORKINTERFACEINFO* pInterfaceInfo, RTS_HANDLE* phInterface) {
  if (pInterfaceInfo == nullptr) return ERR_PARAMETER;
  // The older structure has no driver type. It stays 0 here, a value RouterCalculateNodeAddr
  // refuses, so such an interface is not found by type.
  NETWORKINTERFACEINFO2 info;
  memset(&info, 0, sizeof(info));
  info.pfSend = pInterfaceInfo->pfSend;
  info.hDriver = pInterfaceInfo->hDriver;
  info.nMaxBlockSize = pInterfaceInfo->nMaxBlockSize;
  info.nAddressBits = pInterfaceInfo->nAddressBits;
  info.ulReserved = pInterfaceInfo->ulReserved;
  info.ownAddress = pInterfaceInfo->ownAddress;
  memcpy(info.szName, pInterfaceInfo->szName, sizeof(info.szName));
  return RouterRegisterNetworkInterface2(&info, phInterface);
}

RTS_RESULT RouterRegisterOnDemandNWInterface(NETWORKINTERFACEINFO* pInterfaceInfo, ONDEMANDNETWORKINTERFACE*,
                                             RTS_HANDLE* phInterface) {
  return RouterRegisterNetworkInterface(pInterfaceInfo, phInterface);
}

// Works in three steps: mark the interface as going under the lock, tell the layers above without
// it, then take the lock again and free the slot. The handle stays taken until the end, so no new
// interface can receive it in between.
RTS_RESULT RouterUnregisterNetworkInterface(RTS_HANDLE hInterface) {
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  RTS_I32 iIf = -1;
  RTS_HANDLE hOwner = RTS_INVALID_HANDLE;
  PFROUTERINTERFACEGONE apf[ROUTER_MAX_GONE_HANDLERS];
  {
    RouterLockGuard lock;
    NETWORKINTERFACE* p = IfByHandle(hInterface);
    // An interface already going is refused too, so two callers cannot both free the slot.
    if (p == nullptr || p->bGoing) {
      RouterLog(LOG_WARNING, "Tried to unregister an invalid network interface <interface>0x%x</interface>",
                static_cast<unsigned>(reinterpret_cast<RTS_UINTPTR>(hInterface)));
      return ERR_NO_OBJECT;
    }
    // From here it carries nothing, but stays with its owner: the owner
    // is handed to no other interface while the layers above close what
    // came through this one.
    p->bGoing = 1;
    RouterDropQueue(p);
    iIf = static_cast<RTS_I32>(p->nIndex);
    if (g_bRouterConfigDone && p->iOwner >= 0 && p->iOwner < g_nRoutersConfigured)
      hOwner = RouterHandle(&g_pRouters[p->iOwner]);
    // A copy, because the handlers are called without the lock and the table may change meanwhile.
    memcpy(apf, s_apfGoneHandlers, sizeof(apf));
  }
  if (hOwner != RTS_INVALID_HANDLE) {
    for (PFROUTERINTERFACEGONE pf : apf)
      if (pf != nullptr) pf(hOwner, hInterface);
  }
  RouterLockGuard lock;
  // The router may have stopped meanwhile.
  if (g_pRouterInterfaces == nullptr || static_cast<RTS_UI32>(iIf) >= g_nRouterInterfaceCapacity) return ERR_OK;
  // Looked up again by index: the table may have moved while the handlers ran.
  NETWORKINTERFACE* p = &g_pRouterInterfaces[iIf];
  // Cleared first, so that lookups made while the owner lets go no longer find the interface.
  p->bInUse = 0;
  // The owner keeps its other interfaces and its handle: no interface
  // moves to another instance, so nothing in flight is misdelivered.
  if (g_bRouterConfigDone) RouterRemoveFromOwner(p);
  RouterLog(LOG_INFO, "Network interface <interface>%s</interface> unregistered", p->info.szName);
  RouterDropQueue(p);
  FreeInterfaceSlot(p);
  return ERR_OK;
}

RTS_RESULT RouterRegisterInterfaceGoneHandler(PFROUTERINTERFACEGONE pfHandler) {
  if (pfHandler == nullptr) return ERR_PARAMETER;
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  RouterLockGuard lock;
  // The whole table is searched before a free entry is taken, since a gap may lie in front of the
  // handler's existing entry. Registering twice is no error and leaves one entry.
  for (PFROUTERINTERFACEGONE pf : s_apfGoneHandlers)
    if (pf == pfHandler) return ERR_OK;
  for (PFROUTERINTERFACEGONE& pf : s_apfGoneHandlers) {
    if (pf == nullptr) {
      pf = pfHandler;
      return ERR_OK;
    }
  }
  return ERR_NOBUFFER;
}

RTS_RESULT RouterUnregisterInterfaceGoneHandler(PFROUTERINTERFACEGONE pfHandler) {
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  RouterLockGuard lock;
  for (PFROUTERINTERFACEGONE& pf : s_apfGoneHandlers) {
    // Without the second test a null handler would match a free entry and be reported as removed.
    if (pf == pfHandler && pf != nullptr) {
      pf = nullptr;
      return ERR_OK;
    }
  }
  return ERR_NO_OBJECT;
}

// Tells whether a package to the peer would leave through this very interface, by asking GetRoute
// without sending anything. Relative addresses, broadcasts and the node's own address are answered
// with 0.
RTS_BOOL RouterPeerBehindInterface(RTS_HANDLE hRouter, RTS_HANDLE hInterface, const PEERADDRESS* pPeer) {
  if (pPeer == nullptr || pPeer->addressType != ADDR_TYPE_ABSOLUTE || s_pLock == nullptr) return 0;
  if (pPeer->addressLength > MAX_NODEADDR_LEN || (pPeer->addressLength > 0 && pPeer->pAddress == nullptr)) return 0;
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  RTS_UINTPTR v = reinterpret_cast<RTS_UINTPTR>(hInterface);
  NETWORKINTERFACE* p = v < g_nRouterInterfaceCapacity ? RouterIfAt(static_cast<RTS_I32>(v)) : nullptr;
  // The interface must belong to the instance asked for; being routed by another one does not
  // count.
  if (r == nullptr || p == nullptr || p->iOwner != static_cast<RTS_I32>(r->nIndex)) return 0;
  if (pPeer->addressLength == 0 ||
      RouterAddrEquals(pPeer->pAddress, pPeer->addressLength, r->nodeAddr.address, r->nodeAddr.nCount))
    return 0;
  RoutePkg pkg;
  memset(&pkg, 0, sizeof(pkg));
  pkg.pRouter = r;
  pkg.iIncoming = -1;
  pkg.receiver = *pPeer;
  RouteTarget t;
  return GetRoute(&pkg, &t) == ERR_OK && t.pParallel == nullptr && t.iInterface == static_cast<RTS_I32>(v);
}

RTS_RESULT RouterSetInterfacePeer(RTS_HANDLE hInterface, const char* pszPeer) {
  if (pszPeer == nullptr || s_pLock == nullptr) return ERR_PARAMETER;
  RouterLockGuard lock;
  NETWORKINTERFACE* p = IfByHandle(hInterface);
  if (p == nullptr) return ERR_PARAMETER;
  return CMUtlSafeStrCpy(p->szPeer, sizeof(p->szPeer), pszPeer);
}

RTS_RESULT RouterGetPeerName(RTS_HANDLE hRouter, char* pszPeer, RTS_SIZE nMaxLen) {
  if (pszPeer == nullptr || nMaxLen == 0) return ERR_PARAMETER;
  // Emptied first, so the caller has a valid string on the failures below.
  pszPeer[0] = 0;
  if (s_pLock == nullptr) return ERR_NOTINITIALIZED;
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  NETWORKINTERFACE* p = r != nullptr ? RouterIfAt(r->iMainNet) : nullptr;
  if (p == nullptr) return ERR_NO_OBJECT;
  // Without a peer name set, the name of the interface stands in for it.
  return CMUtlSafeStrCpy(pszPeer, nMaxLen, p->szPeer[0] != 0 ? p->szPeer : p->info.szName);
}

// Gives the invalid handle for an interface that has no owner yet, as before configuration.
RTS_HANDLE RouterInstanceOfInterface(RTS_HANDLE hInterface) {
  if (s_pLock == nullptr) return RTS_INVALID_HANDLE;
  RouterLockGuard lock;
  NETWORKINTERFACE* p = IfByHandle(hInterface);
  if (p == nullptr || p->iOwner < 0 || p->iOwner >= g_nRoutersConfigured) return RTS_INVALID_HANDLE;
  return RouterHandle(&g_pRouters[p->iOwner]);
}

// Entry point for drivers. The answer is ERR_OK even for a package that is dropped: a driver could
// do nothing about a malformed, oversized or undeliverable one.
RTS_RESULT RouterHandleData(RTS_HANDLE hInterface, NETWORKADDRESS addrSender, PROTOCOL_DATA_UNIT pduData, int) {
  if (s_pLock == nullptr) return ERR_OK;
  RouterLockGuard lock;
  NETWORKINTERFACE* p = IfByHandle(hInterface);
  if (p == nullptr || p->bGoing || p->iOwner < 0 || p->iOwner >= g_nRoutersConfigured) return ERR_OK;
  // Nothing longer than one package is a router package.
  if (pduData.ulCount > ROUTER_MAX_PACKAGE) return ERR_OK;
  RoutePkg pkg;
  int nHeader = 0;
  if (RouterGetBlkAddresses(pduData, &pkg.receiver, &pkg.sender, &nHeader) != ERR_OK) return ERR_OK;
  // The length is used later to compare bytes of the address, so it is cut to what the structure
  // holds.
  if (addrSender.nLength > MAX_NETWORKADDR_LEN) addrSender.nLength = MAX_NETWORKADDR_LEN;
  pkg.pRouter = &g_pRouters[p->iOwner];
  pkg.iIncoming = static_cast<RTS_I32>(p->nIndex);
  pkg.senderNet = addrSender;
  // Not a copy: hop count or offset are rewritten in the driver's own receive buffer.
  pkg.pdu = pduData;
  pkg.nHeaderSize = static_cast<RTS_UI32>(nHeader);
  // Nobody here could repeat a forwarded package, so it may wait for a busy interface.
  pkg.bQueue = 1;
  RoutePackage(&pkg);
  return ERR_OK;
}

RTS_RESULT RouterRegisterProtocolHandler(int nProtocolId, PFPROTOCOLHANDLER pfProtocolHandler) {
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  RouterLockGuard lock;
  // A taken id is refused even for the same handler, so the first registration stays in force.
  if (nProtocolId < 0 || nProtocolId > 255 || nProtocolId == ROUTER_PROTOCOL_ADDR_REQUEST ||
      nProtocolId == ROUTER_PROTOCOL_ADDR_NOTIFICATION || pfProtocolHandler == nullptr ||
      s_apfHandlers[nProtocolId] != nullptr)
    return ERR_PARAMETER;
  s_apfHandlers[nProtocolId] = pfProtocolHandler;
  return ERR_OK;
}

// Appends a network address right-aligned in whole words, the selector in
// the high nibble of its first byte or in a word of its own.
static bool AppendWithSelector(RTS_UI8* d, RTS_UI32* pPos, const NETWORKADDRESS& a, RTS_UI32 nBits,
                               RTS_UI32 nSelector) {
  RTS_UI32 nWords = (a.nLength + 1) / 2;
  // nBits must be at least 1, which the caller has checked.
  bool bOwnWord = ((nBits - 1) % 16) + 1 > s_nMaxAddressBits;
  RTS_UI32 need = 2 * nWords + (bOwnWord ? 2 : 0);
  if (*pPos + need > 2 * MAX_NODEADDR_LEN) return false;
  if (bOwnWord) {
    // With 16 address bits the highest word is full, so the selector 0x90 takes the word 90 00 in
    // front of the address.
    d[(*pPos)++] = static_cast<RTS_UI8>(nSelector);
    d[(*pPos)++] = 0;
  }
  memcpy(d + *pPos + (a.nLength % 2), a.address, a.nLength);
  // With 24 bits there is room: the selector 0x90 and the address 0A 0B 0C give 90 0A 0B 0C. The
  // target bytes must be zero beforehand.
  if (!bOwnWord) d[*pPos] |= static_cast<RTS_UI8>(nSelector);
  *pPos += 2 * nWords;
  return true;
}

RTS_RESULT RouterCalculateNodeAddr(RTS_UI16 wDriverType, RTS_UI8 byAddrBitCount, NETWORKADDRESS* pNetworkAddr,
                                   NODEADDRESS* pNodeAddr) {
  if (wDriverType == 0 || byAddrBitCount == 0 || pNetworkAddr == nullptr || pNodeAddr == nullptr ||
      pNetworkAddr->nLength == 0)
    return ERR_PARAMETER;
  if (pNetworkAddr->nLength > MAX_NETWORKADDR_LEN) return ERR_FAILED;
  RouterLockGuard lock;
  // Without parallel routing only the first instance is searched, as no address leads to the
  // others through it.
  RTS_I32 nSearch = g_bRouterParallelRouting ? g_nRoutersConfigured : (g_nRoutersConfigured > 0 ? 1 : 0);
  RTS_I32 k = -1;
  RTS_I32 j = -1;  // subnet index, -1 for the main network
  NETWORKINTERFACE* match = nullptr;
  // Takes the first interface with this driver type, in the order of the instances and in each the
  // main network before the subnets.
  for (RTS_I32 n = 0; n < nSearch && match == nullptr; n++) {
    ROUTER* r = &g_pRouters[n];
    NETWORKINTERFACE* p = RouterIfAt(r->iMainNet);
    if (p != nullptr && p->info.wDriverType == wDriverType) {
      k = n;
      match = p;
      break;
    }
    for (RTS_UI32 m = 0; m < ROUTER_MAX_SUBNETS; m++) {
      p = RouterIfAt(r->aiSubnets[m]);
      if (p != nullptr && p->info.wDriverType == wDriverType) {
        k = n;
        j = static_cast<RTS_I32>(m);
        match = p;
        break;
      }
    }
  }
  // The first match decides: if its bit count differs, no further interface of the type is tried.
  if (match == nullptr || match->info.nAddressBits != byAddrBitCount) return ERR_FAILED;
  RTS_UI8 d[2 * MAX_NODEADDR_LEN];
  memset(d, 0, sizeof(d));
  RTS_UI32 pos = 0;
  const NETWORKADDRESS& a = *pNetworkAddr;
  // On the main network of the first instance the node address is just the network address in
  // whole words.
  if (k == 0 && j < 0) {
    RTS_UI32 nWords = (a.nLength + 1) / 2;
    memcpy(d + (a.nLength % 2), a.address, a.nLength);
    pos = 2 * nWords;
  } else {
    const NODEADDRESS& first = g_pRouters[0].nodeAddr;
    if (first.nCount > MAX_NODEADDR_LEN) return ERR_FAILED;
    memcpy(d, first.address, 2 * first.nCount);
    pos = 2 * first.nCount;
    RTS_UI32 nSelector = 0;
    if (j < 0) {
      // The main network of a further instance is reached through the first one, so its selector
      // follows the first instance's address.
      nSelector = Selector(&g_pRouters[k]);
      if (nSelector >= ROUTER_MAX_SELECTOR) return ERR_FAILED;
    } else if (k == 0) {
      // Subnet 2 gives 0x20, the nibble GetRoute reads back as the subnet index.
      nSelector = static_cast<RTS_UI32>(j) * 16;
    } else {
      return ERR_FAILED;  // a subnet of a further instance: no address form for it
    }
    if (!AppendWithSelector(d, &pos, a, byAddrBitCount, nSelector)) return ERR_FAILED;
  }
  memset(pNodeAddr, 0, sizeof(*pNodeAddr));
  pNodeAddr->nCount = pos / 2;
  memcpy(pNodeAddr->address, d, pos);
  return ERR_OK;
}

RTS_RESULT RouterGetInstanceByName(const char* pszName, RTS_HANDLE* phRouter) {
  if (phRouter == nullptr) return ERR_PARAMETER;
  RouterLockGuard lock;
  *phRouter = RTS_INVALID_HANDLE;
  if (g_pRouters == nullptr || g_nRoutersConfigured == 0) return ERR_FAILED;
  // No name asks for the first instance.
  if (pszName == nullptr) {
    *phRouter = RouterHandle(&g_pRouters[0]);
    return ERR_OK;
  }
  for (RTS_I32 n = 0; n < g_nRoutersConfigured; n++) {
    if (strcmp(g_pRouters[n].szName, pszName) == 0) {
      *phRouter = RouterHandle(&g_pRouters[n]);
      return ERR_OK;
    }
  }
  return ERR_FAILED;
}

RTS_RESULT RouterGetName(RTS_HANDLE hRouter, char* pszName, RTS_SIZE nMaxLen) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || pszName == nullptr) return ERR_PARAMETER;
  if (nMaxLen > 0) memset(pszName, 0, nMaxLen);
  return CMUtlSafeStrCpy(pszName, nMaxLen, r->szName);
}

RTS_RESULT RouterGetMaxMessageSize(RTS_HANDLE hRouter, PEERADDRESS addrReceiver, RTS_UI16* pnMaxSize) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || pnMaxSize == nullptr) return ERR_PARAMETER;
  RTS_UI32 nBlock = ROUTER_MAX_PACKAGE;
  // Own words, offset and receiver words add up to the length of the target's address: 3 own
  // words, offset -1 and 2 receiver words give 4. A target too deep for a node address leaves no
  // space for a message.
  if (addrReceiver.addressType == ADDR_TYPE_RELATIVE &&
      static_cast<RTS_I32>(r->nodeAddr.nCount) + addrReceiver.addressOffset +
              static_cast<RTS_I32>(addrReceiver.addressLength) > MAX_NODEADDR_LEN)
    nBlock = 0;
  RTS_UI32 nHeader = CalculateHeaderSize(r->nodeAddr.nCount, addrReceiver);
  if (nHeader >= nBlock) {
    *pnMaxSize = 0;
    return ERR_ROUTER_MSGSIZE;
  }
  *pnMaxSize = static_cast<RTS_UI16>(nBlock - nHeader);
  return ERR_OK;
}

RTS_RESULT RouterGetMaxMessageSizeByAddressLength(RTS_HANDLE hRouter, RTS_UI16 nAddrWords, RTS_UI16* pnMaxSize) {
  RouterLockGuard lock;
  if (RouterByHandle(hRouter) == nullptr || pnMaxSize == nullptr) return ERR_PARAMETER;
  RTS_UI32 nHeader = CalculateHeaderSizeByAddressLength(nAddrWords, 6);
  if (nHeader >= ROUTER_MAX_PACKAGE) {
    *pnMaxSize = 0;
    return ERR_ROUTER_MSGSIZE;
  }
  *pnMaxSize = static_cast<RTS_UI16>(ROUTER_MAX_PACKAGE - nHeader);
  return ERR_OK;
}

RTS_RESULT RouterGetMaxAddressSize(RTS_HANDLE hRouter, PEERADDRESS addrPeer, RTS_UI8* pnMaxAddrSize) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || pnMaxAddrSize == nullptr) return ERR_PARAMETER;
  RTS_UI32 n = r->nodeAddr.nCount + addrPeer.addressLength;
  *pnMaxAddrSize = static_cast<RTS_UI8>(n);
  return n < 2 ? ERR_FAILED : ERR_OK;
}

// Builds a complete package and sends it through RoutePackage as if it had been received, so own
// and foreign packages follow the same rules. This also lets an instance send to itself.
RTS_RESULT RouterSend2(RTS_HANDLE hRouter, PEERADDRESS addrReceiver, int nProtocolId, RTS_UI8 byMessageId,
                       RouterPriority prio, PROTOCOL_DATA_UNIT pduData, int bQueue) {
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || nProtocolId < 0 || nProtocolId > 255 || (pduData.ulCount > 0 && pduData.pData == nullptr))
    return ERR_PARAMETER;
  // Larger than a package by one header, because the header is written before the total length is
  // known to fit.
  RTS_UI8 pkg[ROUTER_MAX_PACKAGE + kMaxHeader];
  RTS_UI32 nHeader;
  // Only an absolute receiver without words is a broadcast; a relative
  // one without words names an ancestor of this node.
  if (addrReceiver.addressType == ADDR_TYPE_ABSOLUTE && addrReceiver.addressLength == 0)
    nHeader = InitializeBroadcastHeader(pkg, r->nodeAddr, nProtocolId, byMessageId, prio, CreateNewBroadcastID(r),
                                        nullptr);
  else
    nHeader = InitializeHeader(pkg, r->nodeAddr, addrReceiver, nProtocolId, byMessageId, prio, nullptr);
  if (nHeader == 0) return ERR_PARAMETER;
  if (nHeader + pduData.ulCount > ROUTER_MAX_PACKAGE) return ERR_ROUTER_MSGSIZE;
  if (pduData.ulCount > 0) memcpy(pkg + nHeader, pduData.pData, pduData.ulCount);
  RoutePkg rp;
  int n = 0;
  rp.pdu.pData = pkg;
  rp.pdu.ulCount = nHeader + pduData.ulCount;
  // Reads the finished header back, so that the addresses refer to the words inside pkg, as for a
  // received package.
  if (RouterGetBlkAddresses(rp.pdu, &rp.receiver, &rp.sender, &n) != ERR_OK) return ERR_PARAMETER;
  // The header cannot carry an unknown type. It is put back here for RoutePackage to refuse.
  if (addrReceiver.addressType != ADDR_TYPE_ABSOLUTE && addrReceiver.addressType != ADDR_TYPE_RELATIVE)
    rp.receiver.addressType = addrReceiver.addressType;
  rp.pRouter = r;
  // No interface is spared in a broadcast, and a negative offset is taken as it stands.
  rp.iIncoming = -1;
  memset(&rp.senderNet, 0, sizeof(rp.senderNet));
  rp.nHeaderSize = static_cast<RTS_UI32>(n);
  rp.bQueue = bQueue;
  return RoutePackage(&rp);
}

RTS_RESULT RouterSend(RTS_HANDLE hRouter, PEERADDRESS addrReceiver, int nProtocolId, RTS_UI8 byMessageId,
                      RouterPriority prio, PROTOCOL_DATA_UNIT pduData) {
  // Nothing waits: a busy driver is reported to the caller, who has to repeat the package.
  return RouterSend2(hRouter, addrReceiver, nProtocolId, byMessageId, prio, pduData, 0);
}

RTS_RESULT RouterBroadcastToNetwork2(RTS_HANDLE hRouter, RTS_HANDLE hInterface, int nProtocolId,
                                     RTS_UI8 byMessageId, RouterPriority prio, PROTOCOL_DATA_UNIT pduData,
                                     int bQueue) {
  if (EnsureLock() != ERR_OK) return ERR_FAILED;
  if (pduData.ulCount > 0 && pduData.pData == nullptr) return ERR_PARAMETER;
  RTS_UI8 pkg[ROUTER_MAX_PACKAGE + kMaxHeader];
  PFNETWORKSEND pfSend = nullptr;
  RTS_HANDLE hDriver = nullptr;
  RTS_I32 iIf = -1;
  RTS_UI32 gen = 0;
  RTS_UI32 nTotal = 0;
  {
    RouterLockGuard lock;
    ROUTER* r = RouterByHandle(hRouter);
    NETWORKINTERFACE* p = IfByHandle(hInterface);
    if (r == nullptr || p == nullptr || p->bGoing || p->iOwner != static_cast<RTS_I32>(r->nIndex))
      return ERR_PARAMETER;
    iIf = static_cast<RTS_I32>(p->nIndex);
    // A subnet is reached with a relative package from this node whose address is all ones behind
    // the subnet index, so the ordinary routing finds the interface.
    if (r->iMainNet != iIf) {
      RTS_UI8 words[2 * MAX_NODEADDR_LEN];
      RTS_UI32 nWords = p->nAddressWords <= MAX_NODEADDR_LEN ? p->nAddressWords : MAX_NODEADDR_LEN;
      memset(words, 0xFF, sizeof(words));
      for (RTS_UI32 k = 0; k < p->nLeadingBytes && k < 4 && k < 2 * nWords; k++) words[k] = p->subnetId[k];
      // Index and address share a byte: 0xFF with the subnet id 20 and the mask 0xF0 becomes 2F.
      if (p->nLeadingBytes < 2 * nWords && p->bySubnetMask != 0)
        words[p->nLeadingBytes] = static_cast<RTS_UI8>((words[p->nLeadingBytes] & ~p->bySubnetMask) |
                                                       (p->subnetId[0] & p->bySubnetMask));
      PEERADDRESS recv = {ADDR_TYPE_RELATIVE, 0, nWords, reinterpret_cast<ADDRESSCOMPONENT*>(words)};
      return RouterSend2(hRouter, recv, nProtocolId, byMessageId, prio, pduData, bQueue);
    }
    PEERADDRESS recv = {ADDR_TYPE_ABSOLUTE, 0, 0, nullptr};
    RTS_UI32 nHeader = InitializeHeader(pkg, r->nodeAddr, recv, nProtocolId, byMessageId, prio, nullptr);
    if (nHeader == 0) return ERR_PARAMETER;
    if (nHeader + pduData.ulCount > ROUTER_MAX_PACKAGE) return ERR_ROUTER_MSGSIZE;
    if (pduData.ulCount > 0) memcpy(pkg + nHeader, pduData.pData, pduData.ulCount);
    // One hop: the neighbours count it down to 0, handle the package themselves and forward it to
    // nobody.
    pkg[1] = static_cast<RTS_UI8>((pkg[1] & RPH_HEADERLEN_MASK) | (1 << RPH_HOP_SHIFT));
    nTotal = nHeader + pduData.ulCount;
    // Packages already waiting go first, so this one lines up behind them.
    if (p->nQueueLength > 0) {
      NETWORKADDRESS none;
      memset(&none, 0, sizeof(none));
      return Enqueue(p, none, PROTOCOL_DATA_UNIT{pkg, nTotal});
    }
    // What the send needs is copied here, as the record may change once the lock is released.
    pfSend = p->info.pfSend;
    hDriver = p->info.hDriver;
    gen = p->ulGeneration;
  }
  // The main network's broadcast goes to the driver outside the lock.
  NETWORKADDRESS none;
  memset(&none, 0, sizeof(none));
  PROTOCOL_DATA_UNIT pdu = {pkg, nTotal};
  RTS_RESULT r = pfSend(hDriver, none, pdu);
  if (r == ERR_NOBUFFER) {
    RouterLockGuard lock;
    NETWORKINTERFACE* p = RouterIfAt(iIf);
    // Kept for the same interface only; a slot taken over by another one must not inherit the
    // package.
    r = p != nullptr && p->ulGeneration == gen ? Enqueue(p, none, pdu) : ERR_NOBUFFER;
  }
  return r;
}

RTS_RESULT RouterBroadcastToNetwork(RTS_HANDLE hRouter, RTS_HANDLE hInterface, int nProtocolId,
                                    RTS_UI8 byMessageId, RouterPriority prio, PROTOCOL_DATA_UNIT pduData) {
  return RouterBroadcastToNetwork2(hRouter, hInterface, nProtocolId, byMessageId, prio, pduData, 0);
}

RTS_RESULT RouterGetHostAddress(RTS_HANDLE hRouter, NODEADDRESS* pNodeAddr) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || pNodeAddr == nullptr) return ERR_PARAMETER;
  *pNodeAddr = r->nodeAddr;
  return ERR_OK;
}

RTS_RESULT RouterGetParentAddress(RTS_HANDLE hRouter, NODEADDRESS* pParentAddr) {
  RouterLockGuard lock;
  ROUTER* r = RouterByHandle(hRouter);
  if (r == nullptr || pParentAddr == nullptr) return ERR_PARAMETER;
  *pParentAddr = r->parentAddr;
  return ERR_OK;
}

/* ---- IEC functions ---------------------------------------------------- */

static RTS_RESULT IecCopyAddress(RTS_RESULT (*pf)(RTS_HANDLE, NODEADDRESS*), RTS_UI32 hRouter,
                                 tagRTR_NodeAddress* pOut) {
  if (pOut == nullptr) return ERR_PARAMETER;
  // Cleared first, so that the IEC program sees an empty address when the call fails.
  memset(pOut, 0, sizeof(*pOut));
  NODEADDRESS a;
  RTS_RESULT r = pf(FromIecHandle(hRouter), &a);
  if (r == ERR_OK && a.nCount <= MAX_NODEADDR_LEN) {
    pOut->nCount = a.nCount;
    memcpy(pOut->address, a.address, 2 * a.nCount);
  }
  return r;
}

static void routergethostaddress(routergethostaddress_struct* p) {
  p->RouterGetHostAddress = IecCopyAddress(RouterGetHostAddress, p->hRouter, p->pAddr.get());
}

static void routergetparentaddress(routergetparentaddress_struct* p) {
  p->RouterGetParentAddress = IecCopyAddress(RouterGetParentAddress, p->hRouter, p->pAddr.get());
}

static void routergetname(routergetname_struct* p) {
  p->RouterGetName = RouterGetName(FromIecHandle(p->hRouter), p->pszName.get(), p->nMaxLen);
}

static void routergetinstancebyname(routergetinstancebyname_struct* p) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RTS_RESULT r = RouterGetInstanceByName(p->pszName.get(), &h);
  // The result pointer is optional for the caller; the handle is returned either way and is the
  // invalid one on failure.
  if (p->pResult) *p->pResult.get() = r;
  p->RouterGetInstanceByName = ToIecHandle(h);
}

/* ---- life cycle ------------------------------------------------------- */

static void Start(void) {
  EnsureLock();
  RouterLockGuard lock;
  // The tables of interfaces and handlers are not touched here: what registered before CH_INIT
  // stays registered.
  g_nRoutersConfigured = 0;
  g_bRouterConfigDone = 0;
  g_nRouterFirstParallelId = 0;
  s_nMaxAddressBits = 12;
  g_ulRouterReleaseCount = 0;
  memset(s_aLoop, 0, sizeof(s_aLoop));
  g_nNumRouters = RouterGetIntSetting("NumRouters", 1);
  // NumRouters is held between 1 and ROUTER_MAX_INSTANCES, and MaxRouters is then raised to it if
  // it is smaller, so the array has room for every instance asked for.
  if (g_nNumRouters < 1) g_nNumRouters = 1;
  if (g_nNumRouters > ROUTER_MAX_INSTANCES) g_nNumRouters = ROUTER_MAX_INSTANCES;
  g_nMaxRouters = RouterGetIntSetting("MaxRouters", 8);
  if (g_nMaxRouters < g_nNumRouters) g_nMaxRouters = g_nNumRouters;
  if (g_nMaxRouters > ROUTER_MAX_INSTANCES) g_nMaxRouters = ROUTER_MAX_INSTANCES;
  s_bLoopDetection = RouterGetIntSetting("EnableLoopDetection", 1) != 0;
  g_bRouterParallelRouting = RouterGetIntSetting("EnableParallelRouting", 0) != 0;
  if (pICmpMemPool != nullptr && s_hQueuePool == RTS_INVALID_HANDLE)
    s_hQueuePool = pICmpMemPool->IMemPoolCreateStatic(sizeof(RouterQueueBlock), sizeof(s_QueuePoolMemory),
                                                      s_QueuePoolMemory, nullptr);
  g_pRouters = nullptr;
  if (pISysMem == nullptr) {
    RouterLog(LOG_ERROR, "No SysMemAllocData routine available to create <numrouter>%d</numrouter> router instances",
              static_cast<int>(g_nMaxRouters));
    // With no array the maximum must be 0 as well, so that no one counts on records that do not
    // exist.
    g_nMaxRouters = 0;
    return;
  }
  g_pRouters = static_cast<ROUTER*>(pISysMem->ISysMemAllocData(s_szCmpName, g_nMaxRouters * sizeof(ROUTER), nullptr));
  if (g_pRouters == nullptr) {
    RouterLog(LOG_ERROR, "Not enough memory to create <numrouter>%d</numrouter> router instances",
              static_cast<int>(g_nMaxRouters));
    g_nMaxRouters = 0;
    return;
  }
  // Clears the whole array, not just the first NumRouters records, since the rest may be needed
  // later.
  for (RTS_I32 n = 0; n < g_nMaxRouters; n++) RouterClearInstance(&g_pRouters[n], n);
}

static void CommCycle(void) {
  // No lock means that the router has not started or has already stopped.
  if (s_pLock == nullptr) return;
  RTS_UI32 now = RouterNowMs();
  if (now - s_ulLastAddrUpdate > ROUTER_ADDR_UPDATE_PERIOD) {
    AddrSrvcUpdate(now);
    s_ulLastAddrUpdate = now;
  }
  // Runs in every cycle, while the address service has its own slower period.
  DrainQueues();
}

static void Exit(void) {
  {
    RouterLockGuard lock;
    // The queues are emptied while the pool still exists, as their blocks belong to it.
    for (RTS_UI32 i = 0; i < g_nRouterInterfaceCapacity; i++)
      if (g_pRouterInterfaces[i].bInUse) RouterDropQueue(&g_pRouterInterfaces[i]);
    if (pICmpMemPool != nullptr && s_hQueuePool != RTS_INVALID_HANDLE)
      pICmpMemPool->IMemPoolDelete(s_hQueuePool, s_szCmpName);
    s_hQueuePool = RTS_INVALID_HANDLE;
    if (pISysMem != nullptr) {
      if (g_pRouters != nullptr) pISysMem->ISysMemFreeData(s_szCmpName, g_pRouters);
      if (g_pRouterInterfaces != nullptr) pISysMem->ISysMemFreeData(s_szCmpName, g_pRouterInterfaces);
    }
    g_pRouters = nullptr;
    g_pRouterInterfaces = nullptr;
    g_nRouterInterfaceCapacity = 0;
    s_nInterfaces = 0;
    g_nRoutersConfigured = 0;
    g_nMaxRouters = 0;
    g_bRouterConfigDone = 0;
  }
  // Deleted only after the block above has ended and its guard has left the lock.
  if (s_pLock != nullptr) s_pLock->ISysSemDelete();
  s_pLock = nullptr;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      Start();
      break;
    case CH_INIT_TASKS:
      // Comes later than CH_INIT, so interfaces registered between the two hooks are in the table
      // by then.
      RouterConfigure();
      break;
    case CH_COMM_CYCLE:
      CommCycle();
      break;
    case CH_EXIT:
      Exit();
      break;
    default:
      break;
  }
  return ERR_OK;
}

static RTS_RESULT ImportFunctions(void) {
  // The same import list declares the pointers, fills them here and resets them in EntryInit, so a
  // further component has to be added in one place only.
  CMP_IMPORT_ALL(CMPROUTER_IMPORTS);
  return ERR_OK;
}

// The manager may load the component again in one process (tests): start
// from a clean state; CH_EXIT has released what the last run held.
static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPROUTER_IMPORTS);
  s_pLock = nullptr;
  g_pRouterInterfaces = nullptr;
  s_nInterfaces = 0;
  g_nRouterInterfaceCapacity = 0;
  g_pRouters = nullptr;
  g_nNumRouters = 0;
  g_nMaxRouters = 0;
  g_nRoutersConfigured = 0;
  memset(s_apfHandlers, 0, sizeof(s_apfHandlers));
  memset(s_apfGoneHandlers, 0, sizeof(s_apfGoneHandlers));
  s_hQueuePool = RTS_INVALID_HANDLE;
  g_nRouterFirstParallelId = 0;
  s_bLoopDetection = 1;
  g_bRouterParallelRouting = 0;
  s_nMaxAddressBits = 12;
  g_bRouterConfigDone = 0;
  s_ulLastAddrUpdate = 0;
  g_ulRouterReleaseCount = 0;
  memset(s_aLoop, 0, sizeof(s_aLoop));
}

CMP_EXPORTS(CMPROUTER_EXPORTS)
CMP_WRAPPER_CLASS(CCmpRouter, ICmpRouter, ITFID_ICmpRouter, CMPROUTER_API)
CMP_SINGLETON(CCmpRouter, ICmpRouter, CLASSID_CCmpRouter)
CMP_VERSION(CMP_VERSION_CmpRouter)
CMP_ENTRY_WITH(CmpRouter, CMPID_CmpRouter, CLASSID_CCmpRouter, EntryInit)
