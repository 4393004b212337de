/*
 * Carries messages over channels: an outgoing message is cut into numbered blocks that are
 * repeated until acknowledged, and incoming blocks are put together in the channel's own memory
 * and handed over once the CRC matches. Packages enter through HandleData, which passes meta
 * packages to the channel server or client and the rest to HandleL4Data. There the acknowledgement
 * is processed first, then the data, then the send step runs. The communication cycle drives
 * time-outs, retransmissions, late acknowledgements and keepalives. CF_SENDMODE lets one side
 * speak at a time. s_Semaphore guards the channel fields and is released before the router or an
 * owner is called.
 */
#include "CmpChannelMgr.h"

#include <cstdio>
#include <cstring>

#include "CmpChannelServer.h"
#include "CmpChecksum.h"
#include "CmpIecHandle.h"
#include "CmpLog.h"
#include "CmpRouter.h"
#include "CmpSettings.h"
#include "SysCpuHandling.h"
#include "SysSem.h"
#include "SysTime.h"
#ifdef CHMGR_WITH_CLIENT
#include "CmpChannelClient.h"
#endif

#define CHMGR_SECTION "CmpChannelMgr"
#define CHMGR_DEFAULT_TIMEOUT 30000
#define CHMGR_MIN_TIMEOUT 5000
#define CHMGR_MAX_TIMEOUT 600000
#define CHMGR_DEFAULT_WINDOW 2
#define CHMGR_DEFAULT_RTO 2000
#define CHMGR_MIN_RTO 400
#define CHMGR_MAX_RTO 4000
// Bounds the growth of the adaptive window and the send loop in HandleL4Data. A configured
// WindowSize may be larger.
#define CHMGR_MAX_WINDOW 15
// A special value of wLossState, which otherwise counts losses from 0 to 2.
#define CHMGR_FROZEN 0xFFFF
#define CHMGR_FREEZE_MS 60000
// Ages are compared with >, so 199 and 999 make an acknowledgement due from 200 ms and a keepalive
// from 1000 ms.
#define CHMGR_ACK_DELAY_MS 199
#define CHMGR_KEEPALIVE_MS 999
// Block counts are 16-bit: the largest power of two that fits.
#define CHMGR_MAX_BLOCKS 32768

CMP_CM_STATICS

#ifdef CHMGR_WITH_CLIENT
#define CHMGR_CLIENT_IMPORT(I) I(CmpChannelClient)
#else
#define CHMGR_CLIENT_IMPORT(I)
#endif
#define CMPCHANNELMGR_IMPORTS(I) \
  I(CmpChannelServer)            \
  CHMGR_CLIENT_IMPORT(I)         \
  I(CmpRouter)                   \
  I(CmpLog)                      \
  I(CmpSettings)
CMP_IMPORT_POINTERS(CMPCHANNELMGR_IMPORTS)

static RTS_HANDLE s_Semaphore = RTS_INVALID_HANDLE;
static RTS_UI32 s_ulInSendNextBlocks = 0;
static RTS_UI32 s_ulChannelTimeoutMs = CHMGR_DEFAULT_TIMEOUT;
static int bServerEnabled = 0;
static int bClientEnabled = 0;
// This flag and the next are set when a channel is laid out and the setting can be read. They then
// hold for all channels, until EntryInit clears them.
static int s_bFixedWindow = 0;
static int s_bFixedRto = 0;
// HandleAcknowledge logs the block numbers divisible by this value, and 0 turns the log off. With
// the default, no number below 0xFFFFFFFF is logged.
static RTS_UI32 s_ulRtoPrintInterval = 0xFFFFFFFF;

/* ---- helpers --------------------------------------------------------------- */

static void Log(int iClass, RTS_RESULT iError, const char* pszFormat, ...) {
  if (pICmpLog == nullptr) return;
  va_list ap;
  va_start(ap, pszFormat);
  pICmpLog->ILogAddArg(nullptr, CMPID_CmpChannelMgr, iClass, iError, 0, pszFormat, ap);
  va_end(ap);
}

static RTS_UI32 Now(void) { return SysTimeGetMs(); }

// Before Init2 has created the semaphore and after Exit2 has deleted it, Lock and Unlock do
// nothing.
static void Lock(void) {
  if (s_Semaphore != RTS_INVALID_HANDLE) SysSemEnter(s_Semaphore);
}

static void Unlock(void) {
  if (s_Semaphore != RTS_INVALID_HANDLE) SysSemLeave(s_Semaphore);
}

// memcpy reads the field at any address, aligned or not, in the byte order of the CPU.
static RTS_UI16 GetU16(const RTS_UI8* p) {
  RTS_UI16 v;
  memcpy(&v, p, sizeof(v));
  return v;
}

static RTS_UI32 GetU32(const RTS_UI8* p) {
  RTS_UI32 v;
  memcpy(&v, p, sizeof(v));
  return v;
}

// The mask works because wBlockCount is a power of two. With 8 slots, blocks 5 and 13 share slot
// 5, so the ulBlockNr stored in the slot tells whose entry it is.
static BLOCKINFO* Slot(CHANNELBUFFER* ch, RTS_UI32 ulBlockNr) {
  return &ChannelBlockTable(ch)[ulBlockNr & (static_cast<RTS_UI32>(ch->wBlockCount) - 1)];
}

static bool IsServer(const CHANNELBUFFER* ch) { return (ch->wFlags & CF_SERVER) != 0; }

// A time stamp ahead of now (a clock set back) counts as now.
static RTS_UI32 Age(BLOCKINFO* b, RTS_UI32 now) {
  // The signed difference also works when the counter wraps: a stamp of 0xFFFFFFFB at time 5 gives
  // -10, so it is in the past and its age is 10 ms. The corrected stamp is written back, so the
  // caller must hold the lock.
  if (static_cast<RTS_I32>(b->ulTimeStamp - now) > 0) b->ulTimeStamp = now;
  return now - b->ulTimeStamp;
}

// ERR_OK tells the caller that the value was configured. Without a settings component the default
// comes with ERR_FAILED, which keeps window and retransmission time adaptive.
static RTS_RESULT SettgInt(const char* pszKey, RTS_I32* piValue, RTS_I32 iDefault) {
  if (pICmpSettings == nullptr) {
    *piValue = iDefault;
    return ERR_FAILED;
  }
  return pICmpSettings->ISettgGetIntValue(CHMGR_SECTION, pszKey, piValue, iDefault, 0);
}

// The address is copied so that it can be used after the lock is released, as SendNextBlocks does.
// pCopy must hold the complete awPeerAddr array and must live as long as the returned address.
static PEERADDRESS ChannelPeer(CHANNELBUFFER* ch, ADDRESSCOMPONENT* pCopy) {
  memcpy(pCopy, ch->awPeerAddr, sizeof(ch->awPeerAddr));
  PEERADDRESS a;
  a.addressType = ADDR_TYPE_ABSOLUTE;
  a.addressOffset = 0;
  a.addressLength = ch->byPeerAddrLen;
  a.pAddress = pCopy;
  return a;
}

static void FormatPeer(const CHANNELBUFFER* ch, char* psz, size_t size) {
  psz[0] = '\0';
  size_t pos = 0;
  const RTS_UI8* b = reinterpret_cast<const RTS_UI8*>(ch->awPeerAddr);
  // Leaves room for a colon, four digits and the terminator, so an address too long for the buffer
  // is cut between two components. The bytes are printed in memory order.
  for (int i = 0; i < ch->byPeerAddrLen && pos + 6 < size; i++) {
    pos += static_cast<size_t>(snprintf(psz + pos, size - pos, "%s%02x%02x", i > 0 ? ":" : "",
                                        b[2 * i], b[2 * i + 1]));
  }
}

RTS_HANDLE ChannelRouterHandle(const CHANNELBUFFER* pChBuffer) {
  return FromIecHandle(pChBuffer->hRouter);
}

// Router handles are records in firmware memory, below 4 GiB.
RTS_UI32 ChannelRouterHandle32(RTS_HANDLE hRouter) {
  return ToIecHandle(hRouter);
}

// The standard CRC-32 (reflected 0xEDB88320), eight bytes a step: every
// message is checked whole on both sides.
RTS_UI32 NetworkCrc32(const RTS_UI8* pData, RTS_UI32 ulLength) {
  return CRC32Finish2(CRC32Update2(CRC32Init(), pData, ulLength));
}

// The checksum of a meta package: its own four bytes count as zero.
static RTS_UI32 MetaChecksum(const RTS_UI8* p, RTS_UI32 ulLength) {
  RTS_UI8 head[8];
  // Reads eight bytes whatever ulLength says, so p must have that many. Both callers check the
  // length against the meta package header first.
  memcpy(head, p, 8);
  memset(head + 4, 0, 4);
  RTS_UI32 ulHead = ulLength < 8 ? ulLength : 8;
  RTS_UI32 crc = CRC32Update2(CRC32Init(), head, ulHead);
  crc = CRC32Update2(crc, p + ulHead, ulLength - ulHead);
  return CRC32Finish2(crc);
}

RTS_BOOL NetworkChannelMatchesPeer(const CHANNELBUFFER* pChBuffer, const PEERADDRESS* pAddr) {
  if (pChBuffer == nullptr || pAddr == nullptr || pAddr->addressType != ADDR_TYPE_ABSOLUTE) return 0;
  if (pAddr->addressLength != pChBuffer->byPeerAddrLen) return 0;
  // Two empty addresses match, even when pAddress is null; the null check below therefore has to
  // come second.
  if (pAddr->addressLength == 0) return 1;
  if (pAddr->pAddress == nullptr) return 0;
  return memcmp(pAddr->pAddress, pChBuffer->awPeerAddr, 2 * pAddr->addressLength) == 0;
}

/* ---- the owners: channel server and channel client ------------------------- */

static RTS_RESULT OwnerGetChannel(bool bServer, PEERADDRESS addr, RTS_UI16 wChannelId,
                                  CHANNELBUFFER** ppCh) {
  *ppCh = nullptr;
  // A channel obtained here must be given back with OwnerRelease. HandleL4Data does so on each
  // path that follows a successful lookup.
  if (bServer) {
    if (!bServerEnabled || pICmpChannelServer == nullptr) return ERR_FAILED;
    return pICmpChannelServer->INetServerGetChannel(addr, wChannelId, ppCh);
  }
#ifdef CHMGR_WITH_CLIENT
  if (bClientEnabled && pICmpChannelClient != nullptr)
    return pICmpChannelClient->INetClientGetChannel(addr, wChannelId, ppCh);
#endif
  return ERR_FAILED;
}

// CF_SERVER in the channel decides which owner is called, here and in the next two functions, so
// later changes to wFlags must keep that bit.
static void OwnerRelease(CHANNELBUFFER* ch) {
  if (IsServer(ch)) {
    if (pICmpChannelServer != nullptr) pICmpChannelServer->INetServerReleaseChannel(ch);
    return;
  }
#ifdef CHMGR_WITH_CLIENT
  if (pICmpChannelClient != nullptr) pICmpChannelClient->INetClientReleaseChannel(ch);
#endif
}

static void OwnerMessageReceived(RTS_HANDLE hRouter, CHANNELBUFFER* ch, PROTOCOL_DATA_UNIT pdu) {
  if (IsServer(ch)) {
    if (pICmpChannelServer != nullptr) pICmpChannelServer->INetServerMessageReceived2(hRouter, ch, pdu);
    return;
  }
#ifdef CHMGR_WITH_CLIENT
  if (pICmpChannelClient != nullptr) pICmpChannelClient->INetClientMessageReceived(ch, pdu);
#endif
}

// Takes one error code for each side and passes on the one that fits the owner of the channel.
static void OwnerChannelError(CHANNELBUFFER* ch, RTS_RESULT errServer, RTS_RESULT errClient) {
  if (IsServer(ch)) {
    if (pICmpChannelServer != nullptr) pICmpChannelServer->INetServerChannelError(ch, errServer);
    return;
  }
#ifdef CHMGR_WITH_CLIENT
  if (pICmpChannelClient != nullptr) pICmpChannelClient->INetClientChannelError(ch, errClient);
#else
  (void)errClient;
#endif
}

/* ---- sizing ------------------------------------------------------------------ */

// Capacity of a channel laid into ulMemSize bytes with that block size,
// and its block count: the slot count doubles while the capacity grows.
static RTS_UI32 GetCommBufferSize(RTS_UI32 ulMemSize, RTS_UI16 wBlockSize, RTS_UI32* pulBlocks) {
  // More slots carry more blocks but leave less room for data. Say a block carries 100 bytes, a
  // table entry takes 16 and 1000 bytes remain behind the fixed part: 2, 4 and 8 slots give 200,
  // 400 and 800 bytes, 16 slots leave 744. The loop stops there and returns 800 with 8 slots.
  // wBlockSize must exceed L4_FIRST_HEADER.
  RTS_UI64 p = static_cast<RTS_UI16>(wBlockSize - L4_FIRST_HEADER);
  RTS_UI64 prev = 0;
  RTS_UI64 n = 2;
  for (;;) {
    RTS_UI64 overhead = L4_CHANNEL_FIXED + L4_BLOCKINFO_SIZE * n;
    RTS_UI64 cap = 0;
    if (overhead < ulMemSize) {
      cap = p * n;
      if (ulMemSize - overhead < cap) cap = ulMemSize - overhead;
    }
    if (cap <= prev) break;
    prev = cap;
    if (n == CHMGR_MAX_BLOCKS) {
      // Doubled once more so that n / 2 below gives the full 32768. After the other exit, n is
      // already one doubling past the best count.
      n *= 2;
      break;
    }
    n *= 2;
  }
  *pulBlocks = static_cast<RTS_UI32>(n / 2);
  return static_cast<RTS_UI32>(prev);
}

// 5 becomes 8 and 8 stays 8. Above 0x40000000 the result is 0, which the caller treats as too
// large.
static RTS_UI32 RoundToNextPowerOf2(RTS_UI32 n) {
  if (n <= 1) return 1;
  if (n > 0x40000000u) return 0;
  RTS_UI32 p = 1;
  while (p < n) p <<= 1;
  return p;
}

RTS_UI32 NetworkGetChBufferSize(RTS_UI32 ulMessageSize, RTS_UI16 wBlockSize, int* pnBlocks) {
  if (pnBlocks != nullptr) *pnBlocks = 0;
  // A block must carry data behind the first block's header.
  if (wBlockSize <= L4_FIRST_HEADER) return 0;
  // Counts each block with the longer first header, so the slots also suffice for later blocks,
  // which carry more. With 100 bytes a block, a message of 1000 bytes needs 10 blocks and gets 16
  // slots. A return of 0 means that no such channel can be laid out.
  RTS_UI32 per = wBlockSize - L4_FIRST_HEADER;
  RTS_UI32 blocks = ulMessageSize / per + (ulMessageSize % per != 0 ? 1 : 0);
  RTS_UI32 slots = RoundToNextPowerOf2(blocks);
  if (slots == 0 || slots > CHMGR_MAX_BLOCKS) return 0;
  if (slots < 2) slots = 2;
  // Summed in 64 bits, because a message size near 4 GiB plus the table would wrap in 32 bits and
  // pass as a small buffer.
  RTS_UI64 size = L4_CHANNEL_FIXED + static_cast<RTS_UI64>(L4_BLOCKINFO_SIZE) * slots + ulMessageSize;
  if (size > 0xFFFFFFFFu) return 0;
  if (pnBlocks != nullptr) *pnBlocks = static_cast<int>(slots);
  return static_cast<RTS_UI32>(size);
}

/* ---- laying out a channel ---------------------------------------------------- */

RTS_UI32 NetworkInitChannelBuffer2(CHANNELBUFFER* pChBuffer, RTS_HANDLE hRouter, RTS_UI32 ulBufferSize,
                                   RTS_UI16 wChannelId, PEERADDRESS addrPeer, RTS_UI8 byFlags,
                                   RTS_UI32 ulMaxCommBuffer, RTS_UI16 wBlockSize) {
  // Returns the granted capacity, or 0 when refused. The caller's memory is not written before the
  // last check has passed. It then holds the fixed part, the block table and the receive area, in
  // this order.
  if (pChBuffer == nullptr) return 0;
  if ((reinterpret_cast<uintptr_t>(pChBuffer) & 3) != 0) {
    Log(LOG_ERROR, ERR_PARAMETER,
        "pChBuffer not aligned on a <boundary>%d</boundary> boundary. Refusing to create the channel", 4);
    return 0;
  }
  if (addrPeer.addressLength > MAX_NODEADDR_LEN) return 0;
  if (addrPeer.addressLength > 0 && addrPeer.pAddress == nullptr) return 0;
  if (ulBufferSize < L4_CHANNEL_FIXED) return 0;
  // The channel refers to its receive area through a 32-bit pointer, so the end of the buffer must
  // be addressable that way.
  if (!Addr32Fits(reinterpret_cast<RTS_UI8*>(pChBuffer) + ulBufferSize)) return 0;

  // Block size 0 asks the router for the largest message on the way to this peer;
  // NetworkInitChannelBuffer uses this form.
  if (wBlockSize == 0) {
    if (pICmpRouter == nullptr) return 0;
    RTS_UI16 w = 0;
    if (pICmpRouter->IRouterGetMaxMessageSize(hRouter, addrPeer, &w) != ERR_OK) return 0;
    wBlockSize = w;
  }
  // A block of no more than a header carries nothing; one larger than a
  // router package never leaves.
  if (wBlockSize <= L4_FIRST_HEADER) return 0;
  if (wBlockSize > L4_MAX_PACKAGE) wBlockSize = L4_MAX_PACKAGE;

  RTS_UI32 ulBlocks = 0;
  RTS_UI32 ulCap = GetCommBufferSize(ulBufferSize, wBlockSize, &ulBlocks);
  // The limit cuts the capacity alone. The block table keeps the slot count computed for the whole
  // memory.
  if (ulCap > ulMaxCommBuffer) ulCap = ulMaxCommBuffer;
  if (ulCap == 0) return 0;

  RTS_I32 iWindow = CHMGR_DEFAULT_WINDOW;
  if (SettgInt("WindowSize", &iWindow, CHMGR_DEFAULT_WINDOW) == ERR_OK) s_bFixedWindow = 1;
  RTS_I32 iRto = CHMGR_DEFAULT_RTO;
  if (SettgInt("RetransmissionTimeout", &iRto, CHMGR_DEFAULT_RTO) == ERR_OK) s_bFixedRto = 1;
  RTS_I32 iPrint = static_cast<RTS_I32>(0xFFFFFFFF);
  SettgInt("RtoPrintInterval", &iPrint, static_cast<RTS_I32>(0xFFFFFFFF));
  s_ulRtoPrintInterval = static_cast<RTS_UI32>(iPrint);
  // A window of 0 would never send a block.
  if (iWindow < 1) iWindow = 1;
  // wWindowSize has 16 bits. SendNextBlocks also limits the window to the number of slots.
  if (iWindow > 0xFFFF) iWindow = 0xFFFF;
  if (iRto < 0) iRto = 0;

  RTS_UI32 now = Now();
  // GetCommBufferSize chose slots and capacity so that this sum stays within ulBufferSize. The
  // zeros matter: a slot without flags is free, and ulLastInOrder 0 means that nothing has been
  // received.
  memset(static_cast<void*>(pChBuffer), 0, L4_CHANNEL_FIXED + L4_BLOCKINFO_SIZE * ulBlocks + ulCap);
  pChBuffer->byPeerAddrLen = static_cast<RTS_UI8>(addrPeer.addressLength);
  if (addrPeer.addressLength > 0)
    memcpy(pChBuffer->awPeerAddr, addrPeer.pAddress, 2 * addrPeer.addressLength);
  pChBuffer->wChannelId = wChannelId;
  pChBuffer->hRouter = ChannelRouterHandle32(hRouter);
  pChBuffer->ulCommBufferSize = ulCap;
  pChBuffer->wBlockCount = static_cast<RTS_UI16>(ulBlocks);
  pChBuffer->wMaxBlockSize = wBlockSize;
  // NetworkSendMessage refuses a channel without CF_SENDMODE, so the side that speaks first must
  // get this flag through byFlags.
  pChBuffer->wFlags = byFlags;
  pChBuffer->wWindowSize = static_cast<RTS_UI16>(iWindow);
  pChBuffer->ulRto = static_cast<RTS_UI32>(iRto);
  // Blocks are numbered from 1, which leaves 0 as an acknowledgement that confirms nothing.
  pChBuffer->ulFirstUnacked = 1;
  pChBuffer->ulNextBlock = 1;
  pChBuffer->ulLastSendTime = now;
  pChBuffer->ulLastRecvTime = now;
  pChBuffer->pRecvData.set(reinterpret_cast<RTS_UI8*>(ChannelBlockTable(pChBuffer) + ulBlocks));
  return ulCap;
}

RTS_UI32 NetworkInitChannelBuffer(CHANNELBUFFER* pChBuffer, RTS_HANDLE hRouter, RTS_UI32 ulBufferSize,
                                  RTS_UI16 wChannelId, PEERADDRESS addrPeer, RTS_UI8 byFlags,
                                  RTS_UI32 ulMaxCommBuffer) {
  return NetworkInitChannelBuffer2(pChBuffer, hRouter, ulBufferSize, wChannelId, addrPeer, byFlags,
                                   ulMaxCommBuffer, 0);
}

/* ---- sending ------------------------------------------------------------------ */

RTS_RESULT NetworkSendMetaPkg(RTS_HANDLE hRouter, PEERADDRESS addrPeer, L4METAPACKAGE* pPkg, int nLength) {
  if (pPkg == nullptr || nLength < static_cast<int>(sizeof(L4METAPACKAGE)) || nLength > L4_MAX_PACKAGE)
    return ERR_PARAMETER;
  if (pICmpRouter == nullptr) return ERR_NOTINITIALIZED;
  RTS_UI8* p = reinterpret_cast<RTS_UI8*>(pPkg);
  RTS_UI32 crc = MetaChecksum(p, static_cast<RTS_UI32>(nLength));
  // The checksum is written into the caller's package at offset 4, so the package must be writable
  // and what stood there is lost.
  memcpy(p + 4, &crc, 4);
  PROTOCOL_DATA_UNIT pdu = {p, static_cast<RTS_UI32>(nLength)};
  return pICmpRouter->IRouterSend2(hRouter, addrPeer, L4_PROTOCOL_ID, 0, RP_NORMAL, pdu, 1);
}

// Window adaptation after each data block: grow by one for every three
// windows of blocks, halve on a retransmission, freeze for a minute when
// losses keep striking right after the window grew from the same size.
static void UpdateWindowSize(CHANNELBUFFER* ch, bool bResent, RTS_UI32 now) {
  if (ch->wLossState == CHMGR_FROZEN && now - ch->ulFreezeTime > CHMGR_FREEZE_MS) {
    // Thaws to 2 and not to 0, so one more loss after growing from the same size freezes the
    // window again at once.
    ch->wLossState = 2;
    ch->wBlocksSinceChange = 0;
  }
  if (!bResent) {
    // With a window of 2, six new blocks bring the count to 6; the seventh finds 6 >= 6 and widens
    // the window to 3. A frozen window does not grow.
    if (ch->wBlocksSinceChange >= 3 * ch->wWindowSize && ch->wLossState != CHMGR_FROZEN) {
      ch->wBlocksSinceChange = 0;
      ch->wPrevWindowSize = ch->wWindowSize;
      if (ch->wWindowSize < CHMGR_MAX_WINDOW) ch->wWindowSize++;
    }
  } else if (ch->wBlocksSinceChange >= ch->wWindowSize) {
    // Reached when at least a window's worth of blocks has gone out since the last change, so
    // several losses in a row halve the window once.
    ch->wBlocksSinceChange = 0;
    // Suppose the window grows from 4 to 5 and a block is lost: state 1, remembered size 4, window
    // 3. The same loss after growing back to 5 gives state 2. The third time, the window is frozen
    // at 4, the size that had worked.
    if (ch->wLossState == 2 && ch->wPrevWindowSize == ch->wLossWindowSize) {
      ch->wLossState = CHMGR_FROZEN;
      ch->wWindowSize = ch->wLossWindowSize > 0 ? ch->wLossWindowSize : 1;
      ch->ulFreezeTime = now;
    } else {
      // A loss while frozen, or after growing from 1, forgets the history, so counting starts
      // again with the next loss.
      if (ch->wLossState == CHMGR_FROZEN || ch->wPrevWindowSize == 1) {
        ch->wLossState = 0;
        ch->wLossWindowSize = 0;
      } else if (ch->wPrevWindowSize == ch->wLossWindowSize) {
        ch->wLossState++;
      } else {
        ch->wLossState = 1;
        ch->wLossWindowSize = ch->wPrevWindowSize;
      }
      ch->wPrevWindowSize = ch->wWindowSize;
      // Rounds up when halving: 5 becomes 3, and 1 stays 1.
      ch->wWindowSize = static_cast<RTS_UI16>((ch->wWindowSize + 1) / 2);
      if (ch->wWindowSize < 1) ch->wWindowSize = 1;
    }
  }
  ch->wBlocksSinceChange++;
}

// Builds the data block that starts at ulStartByte of the outgoing
// message; returns the package length, 0 when refused.
static RTS_UI32 PrepareBlockChecked(CHANNELBUFFER* ch, RTS_UI8* pPkg, RTS_UI32 ulStartByte,
                                    RTS_UI32 ulBlockNr, bool bResent, RTS_UI32 now) {
  // The first block has the longer header and carries eight bytes less, for example 100 where
  // later ones carry 108. A retransmission starts at the same byte and is cut to the same length,
  // since block size and message do not change. The caller must hold the lock, as the slot is
  // rewritten.
  bool bFirst = ulStartByte == 0;
  RTS_UI32 ulHeader = bFirst ? L4_FIRST_HEADER : L4_DATA_HEADER;
  RTS_UI32 ulUsable = ch->wMaxBlockSize > ulHeader ? ch->wMaxBlockSize - ulHeader : 0;
  RTS_UI32 ulLeft = ulStartByte < ch->ulSendMsgSize ? ch->ulSendMsgSize - ulStartByte : 0;
  RTS_UI32 ulSize = ulUsable < ulLeft ? ulUsable : ulLeft;
  if (ulUsable == 0) {
    Log(LOG_INFO, 0,
        "L4Base-PrepareBlock: Invalid ulSendSize (<maxblock>%hu</maxblock>, <msgsize>%lu</msgsize>, "
        "<startbyte>%lu</startbyte>)",
        static_cast<unsigned short>(ch->wMaxBlockSize), static_cast<unsigned long>(ch->ulSendMsgSize),
        static_cast<unsigned long>(ulStartByte));
    return 0;
  }
  if (ulStartByte >= ch->ulSendMsgSize) {
    Log(LOG_INFO, 0,
        "L4Base-PrepareBlock: <startbyte>%lu</startbyte> is greater then the message size <size>%lu</size>",
        static_cast<unsigned long>(ulStartByte), static_cast<unsigned long>(ch->ulSendMsgSize));
    return 0;
  }
  if (ulHeader + ulSize > L4_MAX_PACKAGE) {
    Log(LOG_INFO, 0,
        "L4Base-PrepareBlock: BufferSize <buffersize>%lu</buffersize> to small for send size "
        "<sendsize>%lu</sendsize>",
        static_cast<unsigned long>(L4_MAX_PACKAGE), static_cast<unsigned long>(ulHeader + ulSize));
    return 0;
  }
  L4DATA h;
  memset(&h, 0, sizeof(h));
  h.byType = L4_DATA;
  h.byFlags = static_cast<RTS_UI8>((bFirst ? PTF_FIRSTPACKAGE : 0) | (IsServer(ch) ? 0 : PTF_TOSERVER));
  h.wChannelId = ch->wChannelId;
  h.ulBlockNr = ulBlockNr;
  h.ulAck = ch->ulLastInOrder;
  if (bFirst) {
    h.ulMessageSize = ch->ulSendMsgSize;
    h.ulMessageCrc = NetworkCrc32(ch->pSendMsg.get(), ch->ulSendMsgSize);
  }
  // A later block copies just the front part of the structure, without message size and CRC.
  memcpy(pPkg, &h, ulHeader);
  memcpy(pPkg + ulHeader, ch->pSendMsg.get() + ulStartByte, ulSize);
  BLOCKINFO* b = Slot(ch, ulBlockNr);
  b->ulBlockNr = ulBlockNr;
  b->ulStartByte = ulStartByte;
  // BIF_RESENT keeps the block out of the round-trip measurement, because its acknowledgement
  // could belong to either transmission.
  b->wFlags = static_cast<RTS_UI16>(BIF_SENT | (bResent ? BIF_RESENT : 0));
  b->wSize = static_cast<RTS_UI16>(ulSize);
  b->ulTimeStamp = now;
  return ulHeader + ulSize;
}

// Whether the peer is owed an acknowledgement: at once for two blocks or
// more, after 200 ms for a single block.
static bool OutstandingAckChecked(CHANNELBUFFER* ch, RTS_UI32 now) {
  if (ch->ulLastAckSent == ch->ulLastInOrder) return false;
  if (ch->ulLastInOrder - ch->ulLastAckSent >= 2) return true;
  BLOCKINFO* b = Slot(ch, ch->ulLastInOrder);
  // Without a received entry there is no time to count from. NetworkSendMessage clears the entry
  // on purpose when a message is about to carry the acknowledgement.
  if (b->ulBlockNr != ch->ulLastInOrder || (b->wFlags & BIF_RECEIVED) == 0) return false;
  return Age(b, now) > CHMGR_ACK_DELAY_MS;
}

// The send step: at most one package for the channel. Single-entry for
// the whole layer: a task that finds it taken leaves the work to the next
// acknowledgement or communication cycle instead of waiting.
static void SendNextBlocks(CHANNELBUFFER* ch, int* pbNewBlock) {
  if (pbNewBlock != nullptr) *pbNewBlock = 0;
  if (SysCpuTestAndSet(&s_ulInSendNextBlocks, 0) != ERR_OK) return;

  alignas(4) RTS_UI8 pkg[L4_MAX_PACKAGE];
  RTS_UI32 ulLen = 0;
  bool bNew = false;
  RTS_UI32 ulBlockStart = 0;
  RTS_UI32 ulBlockNr = 0;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  PEERADDRESS peer;
  RTS_HANDLE hRouter = RTS_INVALID_HANDLE;
  RTS_UI32 ulOldSendTime = 0;

  Lock();
  RTS_UI32 now = Now();
  bool bData = false;
  if ((ch->wFlags & CF_SENDMODE) != 0 && ch->pSendMsg) {
    bool bResend = false;
    // The oldest open block is the one checked for retransmission: acknowledgements are
    // cumulative, so nothing behind it can be confirmed before it. The resent block gets a new
    // time stamp and waits another ulRto.
    if (ch->ulFirstUnacked < ch->ulNextBlock) {
      BLOCKINFO* b = Slot(ch, ch->ulFirstUnacked);
      if (b->ulBlockNr == ch->ulFirstUnacked && (b->wFlags & BIF_SENT) != 0 && Age(b, now) > ch->ulRto) {
        bResend = true;
        ulLen = PrepareBlockChecked(ch, pkg, b->ulStartByte, ch->ulFirstUnacked, true, now);
        bData = ulLen > 0;
      }
    }
    // Never more blocks in flight than slots to keep them in.
    RTS_UI32 ulWindow = ch->wWindowSize < ch->wBlockCount ? ch->wWindowSize : ch->wBlockCount;
    // With a window of 4, oldest open block 3 and next block 7, four blocks are in flight and none
    // is cut. Once block 3 is acknowledged, the difference is 3 and block 7 may go.
    if (!bResend && ch->ulNextBlock - ch->ulFirstUnacked < ulWindow && ch->ulSendOffset < ch->ulSendMsgSize) {
      ulBlockStart = ch->ulSendOffset;
      ulBlockNr = ch->ulNextBlock;
      ulLen = PrepareBlockChecked(ch, pkg, ulBlockStart, ulBlockNr, false, now);
      if (ulLen > 0) {
        bData = true;
        bNew = true;
        ch->ulSendOffset += Slot(ch, ulBlockNr)->wSize;
        ch->ulNextBlock++;
      }
    }
    if (bData) {
      if (!s_bFixedWindow) UpdateWindowSize(ch, !bNew, now);
      // A data block carries ulLastInOrder in its header, so no separate acknowledgement is owed
      // after it.
      ch->ulLastAckSent = ch->ulLastInOrder;
    }
  }
  if (!bData && OutstandingAckChecked(ch, now)) {
    L4ACKNOWLEDGE a;
    a.byType = L4_ACKNOWLEDGE;
    a.byFlags = IsServer(ch) ? 0 : PTF_TOSERVER;
    a.wChannelId = ch->wChannelId;
    a.ulAck = ch->ulLastInOrder;
    memcpy(pkg, &a, sizeof(a));
    ulLen = sizeof(a);
    ch->ulLastAckSent = ch->ulLastInOrder;
  } else if (!bData && now - ch->ulLastSendTime > CHMGR_KEEPALIVE_MS) {
    L4KEEPALIVE k;
    k.byType = L4_KEEPALIVE;
    k.byFlags = IsServer(ch) ? 0 : PTF_TOSERVER;
    k.wChannelId = ch->wChannelId;
    memcpy(pkg, &k, sizeof(k));
    ulLen = sizeof(k);
  }
  if (ulLen > 0) {
    peer = ChannelPeer(ch, aw);
    hRouter = ChannelRouterHandle(ch);
    ulOldSendTime = ch->ulLastSendTime;
    ch->ulLastSendTime = now;
  }
  Unlock();

  if (ulLen > 0) {
    RTS_RESULT r = ERR_NOTINITIALIZED;
    PROTOCOL_DATA_UNIT pdu = {pkg, ulLen};
    if (pICmpRouter != nullptr) r = pICmpRouter->IRouterSend2(hRouter, peer, L4_PROTOCOL_ID, 0, RP_NORMAL, pdu, 0);
    if (r != ERR_OK) {
      Lock();
      // A package that did not leave must not postpone the next keepalive.
      ch->ulLastSendTime = ulOldSendTime;
      // The driver was busy and nothing was queued: cut the block again
      // later. Other failures leave it in flight for the retransmission.
      if (r == ERR_NOBUFFER && bNew) {
        // The block can be taken back because the single-entry flag has kept other tasks from
        // cutting another one since, so ulBlockNr is still the newest.
        ch->ulSendOffset = ulBlockStart;
        ch->ulNextBlock = ulBlockNr;
        memset(Slot(ch, ulBlockNr), 0, sizeof(BLOCKINFO));
      }
      Unlock();
      if (r == ERR_ROUTER_MSGSIZE) Log(LOG_INFO, r, "L4Base-CheckSendBuffer: Router refused package (ERR_MSGSIZE)");
    } else if (pbNewBlock != nullptr) {
      *pbNewBlock = bNew ? 1 : 0;
    }
  }
  // Every path behind the test-and-set must come through here. An early return in between would
  // stop sending on all channels.
  SysCpuTestAndReset(&s_ulInSendNextBlocks, 0);
}

// The message is not copied: pData must stay valid and unchanged until the last block is
// acknowledged, since retransmissions read from it again. One message at a time is accepted, and
// only in send mode.
RTS_RESULT NetworkSendMessage(CHANNELBUFFER* pChBuffer, PROTOCOL_DATA_UNIT pduMessage) {
  if (pChBuffer == nullptr) return ERR_PARAMETER;
  bool bServer = IsServer(pChBuffer);
  // An empty message has no first block to carry it.
  if (pduMessage.pData == nullptr || pduMessage.ulCount == 0 || !Addr32Fits(pduMessage.pData + pduMessage.ulCount))
    return ERR_PARAMETER;
  Lock();
  if ((pChBuffer->wFlags & CF_SENDMODE) == 0 || pChBuffer->pSendMsg) {
    Unlock();
    return bServer ? ERR_L4_SRV_NOT_READY : ERR_L4_CLT_NOT_READY;
  }
  if (pduMessage.ulCount > pChBuffer->ulCommBufferSize) {
    Unlock();
    return bServer ? ERR_L4_SRV_MSG_TOO_LARGE : ERR_L4_CLT_MSG_TOO_LARGE;
  }
  // The first block of the message carries the acknowledgement instead.
  BLOCKINFO* b = Slot(pChBuffer, pChBuffer->ulLastInOrder);
  if (b->ulBlockNr == pChBuffer->ulLastInOrder && (b->wFlags & BIF_RECEIVED) != 0) memset(b, 0, sizeof(*b));
  pChBuffer->pSendMsg.set(pduMessage.pData);
  pChBuffer->ulSendMsgSize = pduMessage.ulCount;
  pChBuffer->ulSendOffset = 0;
  Unlock();
  // Tries the first block at once; the rest follows with acknowledgements and communication
  // cycles. ERR_OK therefore means accepted, not delivered.
  SendNextBlocks(pChBuffer, nullptr);
  return ERR_OK;
}

/* ---- receiving ---------------------------------------------------------------- */

static void HandleAcknowledge(CHANNELBUFFER* ch, RTS_UI32 a, RTS_UI8 byFlags) {
  Lock();
  RTS_UI32 now = Now();
  // An acknowledgement covers all blocks up to a. With blocks 3 to 6 in flight, 6 frees all four,
  // 7 names a block not yet sent and 2 is old news; the last two change nothing.
  if (a >= ch->ulNextBlock) {
    Unlock();
    return;
  }
  if ((byFlags & PTF_MISSINGPACKAGE) != 0 && a + 1 >= ch->ulNextBlock)
    Log(LOG_INFO, 0, "L4Base-HandleAcknowledge: Detected a 'missing package' request for an unsent package");
  if (a < ch->ulFirstUnacked) {
    Unlock();
    return;
  }
  BLOCKINFO* s = Slot(ch, a);
  if (!s_bFixedRto && s->ulBlockNr == a && (s->wFlags & BIF_SENT) != 0 && (s->wFlags & BIF_RESENT) == 0) {
    ch->ulLastRtt = now - s->ulTimeStamp;
    // Only full blocks measure the path; small ones return early.
    if (s->wSize >= (3 * static_cast<RTS_UI32>(ch->wMaxBlockSize)) / 4) {
      // The time-out is three times a smoothed round trip in which the old value counts four parts
      // and the new one a single part. From 2000 ms and a measured 100 ms: 2000 / 3 = 666, (4 *
      // 666 + 100) / 5 = 552, times 3 is 1656 ms.
      RTS_UI32 rto = 3 * ((4 * (ch->ulRto / 3) + ch->ulLastRtt) / 5);
      if (rto < CHMGR_MIN_RTO) rto = CHMGR_MIN_RTO;
      if (rto > CHMGR_MAX_RTO) rto = CHMGR_MAX_RTO;
      ch->ulRto = rto;
    }
    if (s_ulRtoPrintInterval != 0 && a % s_ulRtoPrintInterval == 0)
      Log(LOG_INFO, 0, "# Received ACK for block <block>%d</block>: RTT <rtt>%d</rtt> ms, new RTO <rto>%d</rto> ms",
          static_cast<int>(a), static_cast<int>(ch->ulLastRtt), static_cast<int>(ch->ulRto));
  }
  for (RTS_UI32 n = ch->ulFirstUnacked; n <= a; n++) {
    BLOCKINFO* b = Slot(ch, n);
    // Both directions share the block table, so the slot may hold a received block instead; the
    // flag test spares it.
    if ((b->wFlags & BIF_SENT) != 0) memset(b, 0, sizeof(*b));
  }
  ch->ulFirstUnacked = a + 1;
  // The whole message is cut and confirmed. Send mode ends, the sender's memory is no longer
  // referenced, and the cleared receive counters make the next block in order have to be a first
  // one.
  if (ch->ulNextBlock == ch->ulFirstUnacked && ch->ulSendOffset == ch->ulSendMsgSize) {
    ch->wFlags = static_cast<RTS_UI16>(ch->wFlags & ~CF_SENDMODE);
    ch->pSendMsg.setRaw(0);
    ch->ulRecvBytes = 0;
    ch->ulRecvMsgSize = 0;
  }
  Unlock();
}

// Frees the slot of block n - 1 once block n joins it in order; its time
// stamp counts while its acknowledgement is still owed.
static void TakeOverPrevious(CHANNELBUFFER* ch, RTS_UI32 n, RTS_UI32* pt) {
  BLOCKINFO* p = Slot(ch, n - 1);
  if (p->ulBlockNr != n - 1 || (p->wFlags & BIF_RECEIVED) == 0) return;
  // The earliest stamp among the blocks still unacknowledged is kept, so the 200 ms delay runs
  // from the first of them.
  if (n - 1 > ch->ulLastAckSent && p->ulTimeStamp < *pt) *pt = p->ulTimeStamp;
  memset(p, 0, sizeof(*p));
}

// Block n = ulLastInOrder + 1. Returns whether the block was taken in.
static bool StoreInOrderDataChecked(CHANNELBUFFER* ch, const RTS_UI8* pkg, RTS_UI32 ulLen, RTS_UI32 n,
                                    RTS_UI32 now) {
  RTS_UI8 byFlags = pkg[1];
  RTS_UI32 ulHeader = L4_DATA_HEADER;
  if ((byFlags & PTF_FIRSTPACKAGE) != 0) {
    // Received bytes other than 0 mean that a message is under way, and a second first block would
    // restart it in the middle.
    if (ch->ulRecvBytes != 0) {
      Log(LOG_INFO, 0,
          "L4Base-StoreInOrderDataChecked: Unexpected flag PTF_FIRSTPACKAGE for block nr <block>%d<block>",
          static_cast<int>(n));
      return false;
    }
    // HandleL4Data has checked the length against the shorter data header, so the longer first
    // header needs its own check before size and CRC are read.
    if (ulLen < L4_FIRST_HEADER) {
      Log(LOG_INFO, 0, "L4Base-StoreInOrderDataChecked: Invalid package size <size>%d</size> for the first package",
          static_cast<int>(ulLen));
      return false;
    }
    ch->ulRecvMsgSize = GetU32(pkg + 12);
    ch->ulRecvCrc = GetU32(pkg + 16);
    if (ch->ulRecvMsgSize > ch->ulCommBufferSize) {
      Log(LOG_INFO, 0, "L4Base->StoreInOrderDataChecked: Message size <size>%d</size> exceeds communication buffer",
          static_cast<int>(ch->ulRecvMsgSize));
      return false;
    }
    ulHeader = L4_FIRST_HEADER;
  } else if (ch->ulRecvBytes == 0) {
    Log(LOG_INFO, 0,
        "L4Base-StoreInOrderDataChecked: Expected flag PTF_FIRSTPACKAGE not set for block nr <block>%d</block>",
        static_cast<int>(n));
    return false;
  }
  RTS_UI32 ulData = ulLen - ulHeader;
  // Since the first block has held ulRecvMsgSize to the capacity, this test also keeps the copy
  // inside the receive area. The sum is formed in 64 bits so that it cannot wrap.
  if (static_cast<RTS_UI64>(ch->ulRecvBytes) + ulData > ch->ulRecvMsgSize) {
    Log(LOG_INFO, 0, "L4Base-StoreInOrderDataChecked: Block <block>%d</block> exceeds message size <size>%d</size>",
        static_cast<int>(n), static_cast<int>(ch->ulRecvMsgSize));
    return false;
  }
  RTS_UI8* pArea = ch->pRecvData.get();
  memcpy(pArea + ch->ulRecvBytes, pkg + ulHeader, ulData);
  RTS_UI32 t = 0xFFFFFFFFu;
  TakeOverPrevious(ch, n, &t);
  RTS_UI32 ulRunStart = ch->ulRecvBytes;
  ch->ulLastInOrder++;
  ch->ulRecvBytes += ulData;

  // Blocks that came early join the run as long as no gap is left.
  for (RTS_UI32 b = n + 1;; b++) {
    BLOCKINFO* s = Slot(ch, b);
    if (s->ulBlockNr != b || (s->wFlags & BIF_RECEIVED) == 0) break;
    if (s->ulStartByte < ch->ulRecvBytes) {
      Log(LOG_INFO, 0,
          "L4Base-StoreInOrderDataChecked: Fatal error - startbyte of out of order block overlaps with data of "
          "previous received block");
      break;
    }
    // An early block was stored at a guessed place. If the blocks before it turned out shorter, it
    // slides down to the true end of the data. memmove is needed because the move can be shorter
    // than the block.
    if (s->ulStartByte > ch->ulRecvBytes) memmove(pArea + ch->ulRecvBytes, pArea + s->ulStartByte, s->wSize);
    ulRunStart = ch->ulRecvBytes;
    ch->ulLastInOrder++;
    ch->ulRecvBytes += s->wSize;
    TakeOverPrevious(ch, b, &t);
    if (ch->ulRecvBytes > ch->ulRecvMsgSize) {
      Log(LOG_INFO, 0,
          "L4Base-StoreInOrderDataChecked: Block <block>%d</block> exceeds message size <size>%d</size>",
          static_cast<int>(n), static_cast<int>(ch->ulRecvMsgSize));
      break;
    }
  }
  // One entry remains for the whole run: the newest block in order, with the earliest stamp still
  // owed. OutstandingAckChecked measures the delay from it.
  BLOCKINFO* r = Slot(ch, ch->ulLastInOrder);
  r->ulBlockNr = ch->ulLastInOrder;
  r->ulStartByte = ulRunStart;
  r->wFlags = BIF_RECEIVED;
  r->wSize = static_cast<RTS_UI16>(ch->ulRecvBytes - ulRunStart);
  r->ulTimeStamp = now < t ? now : t;
  return true;
}

// Block n beyond ulLastInOrder + 1: kept at the place it will most likely
// have, assuming the peer fills every block.
static void StoreOutOfOrderDataChecked(CHANNELBUFFER* ch, const RTS_UI8* pkg, RTS_UI32 ulLen, RTS_UI32 n,
                                       RTS_UI32 now) {
  if ((pkg[1] & PTF_FIRSTPACKAGE) != 0)
    Log(LOG_INFO, 0, "L4Base-StoreOutOfOrderDataChecked: Unexpected flag PTF_FIRSTPACKAGE for block nr <block>%d</block>",
        static_cast<int>(n));
  RTS_UI32 ulData = ulLen - L4_DATA_HEADER;
  RTS_UI64 k = n - ch->ulLastInOrder - 1;
  // Say a full block carries 108 bytes and a first one 100. With 316 bytes received up to block 3,
  // block 5 goes to 316 + 108 = 424. With nothing received, block 3 goes to 2 * 108 - 8 = 208,
  // where the 8 makes up for the longer first header.
  RTS_UI64 pos = ch->ulRecvBytes + k * (ch->wMaxBlockSize - L4_DATA_HEADER);
  if (ch->ulRecvBytes == 0) pos -= 8;
  // With 8 slots and ulLastInOrder 3, block 10 is the last one accepted. Block 11 would fall into
  // the slot of block 3, which can still hold the end of the run.
  if (n - ch->ulLastInOrder >= ch->wBlockCount) {
    Log(LOG_INFO, 0,
        "L4Base-StoreOutOfOrderDataChecked: Sender exceeded window of <blocks>%d<blocks> unacknowledged blocks",
        static_cast<int>(ch->wBlockCount));
    return;
  }
  // The message size may not be known yet, so the capacity is the limit here. A dropped block
  // comes again when the peer's retransmission time runs out.
  if (pos + ulData > ch->ulCommBufferSize) return;
  memcpy(ch->pRecvData.get() + pos, pkg + L4_DATA_HEADER, ulData);
  BLOCKINFO* s = Slot(ch, n);
  s->ulBlockNr = n;
  s->ulStartByte = static_cast<RTS_UI32>(pos);
  s->ulTimeStamp = now;
  s->wFlags = BIF_RECEIVED;
  s->wSize = static_cast<RTS_UI16>(ulData);
}

static void HandleL4DataPackage2(RTS_HANDLE hRouter, CHANNELBUFFER* ch, const RTS_UI8* pkg, RTS_UI32 ulLen) {
  RTS_UI32 n = GetU32(pkg + 4);
  bool bComplete = false;
  Lock();
  RTS_UI32 now = Now();
  // Comes before the send mode test, because the peer may repeat the end of its request while the
  // reply is already on its way.
  if (n <= ch->ulLastInOrder) {
    // Makes the acknowledgement owed again. With 5 blocks in order, a repeat of block 4 sets this
    // to 3, and the difference of 2 lets OutstandingAckChecked answer without delay.
    ch->ulLastAckSent = n - 1;
    Log(LOG_INFO, 0, "Received duplicate of block <block>%d</block>, last ack=<lastack>%d</lastack>, ts=<ts>%d</ts>",
        static_cast<int>(n), static_cast<int>(ch->ulLastAckSent), static_cast<int>(now));
  } else if ((ch->wFlags & CF_SENDMODE) != 0) {
    Log(LOG_INFO, 0,
        "Received block <block>%d</block> while in sendmode. Dropping package. (Last ack=<lastack>%d</lastack>, "
        "ts=<ts>%d</ts>)",
        static_cast<int>(n), static_cast<int>(ch->ulLastAckSent), static_cast<int>(now));
  } else if (n == ch->ulLastInOrder + 1) {
    // Only a block taken in can complete a message: a refused one must
    // never hand over a message that has not even begun.
    if (StoreInOrderDataChecked(ch, pkg, ulLen, n, now) && ch->ulRecvBytes >= ch->ulRecvMsgSize) {
      bComplete = true;
      // From here the message area stays as it is until the reply is
      // acknowledged: later blocks are dropped in send mode.
      ch->wFlags = static_cast<RTS_UI16>(ch->wFlags | CF_SENDMODE);
    }
  } else {
    StoreOutOfOrderDataChecked(ch, pkg, ulLen, n, now);
  }
  Unlock();
  if (!bComplete) return;

  PROTOCOL_DATA_UNIT msg = {ch->pRecvData.get(), ch->ulRecvMsgSize};
  // Runs over the whole message without the lock; the send mode set above keeps the area unchanged
  // meanwhile.
  RTS_UI32 crc = NetworkCrc32(msg.pData, msg.ulCount);
  if (crc != ch->ulRecvCrc) {
    // A message that does not match its checksum is never handed over;
    // the peer learns of it through the close.
    Log(LOG_ERROR, IsServer(ch) ? ERR_L4_SRV_CRC : ERR_L4_CLT_CRC,
        "L4Base: CRC error in message of <size>%d</size> bytes on channel <channelid>%d</channelid> "
        "(expected <expected>0x%x</expected>, computed <computed>0x%x</computed>). Closing the channel",
        static_cast<int>(msg.ulCount), static_cast<int>(ch->wChannelId), ch->ulRecvCrc, crc);
    OwnerChannelError(ch, ERR_L4_SRV_CRC, ERR_L4_CLT_CRC);
    return;
  }
  OwnerMessageReceived(hRouter, ch, msg);
}

static void HandleL4Data(RTS_HANDLE hRouter, PEERADDRESS addrSender, const RTS_UI8* pkg, RTS_UI32 ulLen) {
  RTS_UI8 byType = pkg[0];
  // The smallest length for each type, checked before further fields are read. An unknown type
  // gives 0 and is dropped.
  RTS_UI32 ulMin = byType == L4_DATA ? L4_DATA_HEADER
                   : byType == L4_ACKNOWLEDGE ? sizeof(L4ACKNOWLEDGE)
                   : byType == L4_KEEPALIVE ? sizeof(L4KEEPALIVE)
                                            : 0;
  if (ulMin == 0) {
    Log(LOG_INFO, 0, "L4Base-HandleL4Data: Unexpected package type <type>%d</type>", static_cast<int>(byType));
    return;
  }
  if (ulLen < ulMin) return;
  RTS_UI8 byFlags = pkg[1];
  CHANNELBUFFER* ch = nullptr;
  if (OwnerGetChannel((byFlags & PTF_TOSERVER) != 0, addrSender, GetU16(pkg + 2), &ch) != ERR_OK || ch == nullptr)
    return;
  // The owner's lookup knows the node address only: a client with the
  // same address behind another connection must not reach this channel.
  if (ch->hRouter != ChannelRouterHandle32(hRouter)) {
    OwnerRelease(ch);
    return;
  }
  Lock();
  // Any of the three package types counts as a sign of life. For a keepalive this is the whole
  // effect on the receiving state.
  ch->ulLastRecvTime = Now();
  Unlock();
  if (byType == L4_DATA) {
    // The acknowledgement has to come first: it can end send mode, and a reply in the same package
    // would otherwise be dropped.
    HandleAcknowledge(ch, GetU32(pkg + 8), byFlags);
    HandleL4DataPackage2(hRouter, ch, pkg, ulLen);
  } else if (byType == L4_ACKNOWLEDGE) {
    HandleAcknowledge(ch, GetU32(pkg + 4), byFlags);
  }
  // An acknowledgement may free several blocks of the window at once: the
  // send step repeats while new blocks leave, so the window refills at
  // once rather than one block per package received. Bounded by the
  // largest adaptive window.
  int bNew = 1;
  for (int i = 0; bNew != 0 && i < CHMGR_MAX_WINDOW; i++) SendNextBlocks(ch, &bNew);
  OwnerRelease(ch);
}

// The router's protocol handler for 0x40.
static RTS_RESULT HandleData(RTS_HANDLE hRouter, int, PEERADDRESS addrSender, PEERADDRESS, PROTOCOL_DATA_UNIT pduData,
                             RTS_UI8, RTS_UI32) {
  if (pduData.pData == nullptr || pduData.ulCount < 2) return ERR_FAILED;
  // Channels exist toward absolute addresses only.
  if (addrSender.addressType != ADDR_TYPE_ABSOLUTE) return ERR_FAILED;
  const RTS_UI8* pkg = pduData.pData;
  // Meta packages carry a checksum of their own and are refused here when it does not match. The
  // other packages have none; message data is checked as a whole when complete.
  if ((pkg[0] & L4_META_MASK) != 0) {
    if (pduData.ulCount < sizeof(L4METAPACKAGE)) return ERR_FAILED;
    if (MetaChecksum(pkg, pduData.ulCount) != GetU32(pkg + 4)) return ERR_FAILED;
    if ((pkg[0] & L4_META_TOSERVER) == L4_META_TOSERVER) {
      if (bServerEnabled && pICmpChannelServer != nullptr)
        pICmpChannelServer->INetServerHandleMetaRequest(hRouter, addrSender, pduData);
    } else {
#ifdef CHMGR_WITH_CLIENT
      if (bClientEnabled && pICmpChannelClient != nullptr)
        pICmpChannelClient->INetClientHandleMetaResponse(hRouter, addrSender, pduData);
#endif
    }
    return ERR_OK;
  }
  HandleL4Data(hRouter, addrSender, pkg, pduData.ulCount);
  return ERR_OK;
}

/* ---- status ------------------------------------------------------------------- */

RTS_RESULT NetworkGetStatus(CHANNELBUFFER* pChBuffer, RTS_UI16* pusStatus, RTS_UI8* pbyScale, RTS_I32* plProgress,
                            RTS_I32* plTotal) {
  // These values are returned for a null channel, together with ERR_PARAMETER. Each output pointer
  // may be null.
  RTS_UI16 usStatus = 0xFFFF;
  RTS_UI8 byScale = 0;
  RTS_I64 progress = -1;
  RTS_I64 total = -1;
  RTS_RESULT r = ERR_PARAMETER;
  if (pChBuffer != nullptr) {
    Lock();
    bool bServer = IsServer(pChBuffer);
    if ((pChBuffer->wFlags & CF_SENDMODE) != 0) {
      if (pChBuffer->pSendMsg) {
        usStatus = L4_STATUS_TRANSFER;
        progress = pChBuffer->ulSendOffset;
        total = pChBuffer->ulSendMsgSize;
      } else {
        // Send mode without a message means that this side has the turn: a server still owes its
        // reply, a client may send its next request.
        usStatus = bServer ? L4_STATUS_WAITING : L4_STATUS_READY;
        progress = 0;
        total = -1;
      }
    } else if (pChBuffer->ulRecvMsgSize != 0) {
      usStatus = L4_STATUS_TRANSFER;
      progress = pChBuffer->ulRecvBytes;
      total = pChBuffer->ulRecvMsgSize;
    } else {
      usStatus = bServer ? L4_STATUS_READY : L4_STATUS_WAITING;
      progress = 0;
      total = -1;
    }
    Unlock();
    // Large counts are divided by 8 to fit the signed 32-bit results: 0x80000000 bytes are
    // reported as 0x10000000 with scale 3.
    if (total >= 0x40000000) {
      byScale = 3;
      progress >>= 3;
      total >>= 3;
    }
    r = ERR_OK;
  }
  if (pusStatus != nullptr) *pusStatus = usStatus;
  if (pbyScale != nullptr) *pbyScale = byScale;
  if (plProgress != nullptr) *plProgress = static_cast<RTS_I32>(progress);
  if (plTotal != nullptr) *plTotal = static_cast<RTS_I32>(total);
  return r;
}

/* ---- supervision ----------------------------------------------------------------- */

static void CheckAlive(CHANNELBUFFER* ch, void*) {
  Lock();
  RTS_UI32 now = Now();
  RTS_UI32 ulLast = ch->ulLastRecvTime;
  // A living peer refreshes ulLastRecvTime at least through its keepalives, so this limit is
  // reached when the peer has gone silent.
  bool bDead = now - ulLast > s_ulChannelTimeoutMs;
  Unlock();
  if (!bDead) return;
  char szPeer[96];
  FormatPeer(ch, szPeer, sizeof(szPeer));
  Log(LOG_INFO, 0,
      "Channel timeout (<curtime>0x%x</curtime>, <lasttime>0x%x</lasttime>). Closing connection to "
      "<address>%s</address>",
      now, ulLast, szPeer);
  OwnerChannelError(ch, ERR_L4_SRV_CHANNEL_TIMEOUT, ERR_L4_CLT_CHANNEL_TIMEOUT);
}

static void SendStep(CHANNELBUFFER* ch, void* pParam) {
  int bNew = 0;
  SendNextBlocks(ch, &bNew);
  // Raises the flag but does not clear it, because one flag serves all channels of a round.
  if (bNew) *static_cast<int*>(pParam) = 1;
}

// The owner pointer of the chosen side must not be null; CommCycle checks it before the call.
static void Supervise(bool bServer) {
  auto forEach = [bServer](PFCHANNELFUNCTION pf, void* pParam) {
    if (bServer) {
      pICmpChannelServer->INetServerForEachChannel(pf, pParam);
      return;
    }
#ifdef CHMGR_WITH_CLIENT
    pICmpChannelClient->INetClientForEachChannel(pf, pParam);
#endif
  };
  forEach(CheckAlive, nullptr);
  RTS_UI32 t0 = Now();
  int bSent;
  // A round gives each channel at most one package, so none holds up the others. Rounds go on
  // while new data blocks leave and no more than 1 ms has passed; acknowledgements and keepalives
  // alone do not start another.
  do {
    bSent = 0;
    forEach(SendStep, &bSent);
  } while (bSent && Now() - t0 <= 1);
}

/* ---- networks that go ------------------------------------------------------------- */

typedef struct {
  RTS_HANDLE hRouter;
  RTS_HANDLE hInterface;
} GoneNetwork;

static void CloseIfBehind(CHANNELBUFFER* ch, void* pParam) {
  const GoneNetwork* g = static_cast<const GoneNetwork*>(pParam);
  // Another router instance may know the same node address, so the instance is compared before the
  // peer's address is looked up behind the interface.
  if (ch->hRouter != ChannelRouterHandle32(g->hRouter)) return;
  ADDRESSCOMPONENT aw[MAX_NODEADDR_LEN];
  PEERADDRESS peer = ChannelPeer(ch, aw);
  if (!RouterPeerBehindInterface(g->hRouter, g->hInterface, &peer)) return;
  char szPeer[96];
  FormatPeer(ch, szPeer, sizeof(szPeer));
  Log(LOG_INFO, 0, "Network of channel <channelid>%d</channelid> gone. Closing connection to <address>%s</address>",
      static_cast<int>(ch->wChannelId), szPeer);
  OwnerChannelError(ch, ERR_L4_SRV_NETWORK_GONE, ERR_L4_CLT_NETWORK_GONE);
}

// A network interface went away (a connection closed, a driver stopped):
// its channels close at once, before the router hands their instance to
// the next connection. Left open, they would keep their slots until the
// time-out, and whoever came next through the same instance with the
// same node address would get their blocks and could use their sessions.
static void InterfaceGone(RTS_HANDLE hRouter, RTS_HANDLE hInterface) {
  GoneNetwork g = {hRouter, hInterface};
  if (bServerEnabled && pICmpChannelServer != nullptr) pICmpChannelServer->INetServerForEachChannel(CloseIfBehind, &g);
#ifdef CHMGR_WITH_CLIENT
  if (bClientEnabled && pICmpChannelClient != nullptr) pICmpChannelClient->INetClientForEachChannel(CloseIfBehind, &g);
#endif
}

/* ---- hooks ------------------------------------------------------------------------ */

static RTS_RESULT Init2(void) {
  bServerEnabled = pICmpChannelServer != nullptr;
#ifdef CHMGR_WITH_CLIENT
  bClientEnabled = pICmpChannelClient != nullptr;
#else
  bClientEnabled = 0;
#endif
  if (bServerEnabled) Log(LOG_INFO, 0, "Running as network server");
  if (bClientEnabled) Log(LOG_INFO, 0, "Running as network client");
  if (!bServerEnabled && !bClientEnabled) {
    Log(LOG_ERROR, ERR_FAILED,
        "L4Base: Neither a network client nor a server has been loaded. The network component has nothing to "
        "work on");
    return ERR_FAILED;
  }
  RTS_I32 iTimeout = CHMGR_DEFAULT_TIMEOUT;
  s_ulChannelTimeoutMs = CHMGR_DEFAULT_TIMEOUT;
  if (SettgInt("ChannelTimeoutMs", &iTimeout, CHMGR_DEFAULT_TIMEOUT) == ERR_OK) {
    // A value out of range is replaced by the default and not moved to the nearest limit: 3000
    // gives 30000 ms, not 5000.
    if (iTimeout >= CHMGR_MIN_TIMEOUT && iTimeout <= CHMGR_MAX_TIMEOUT) {
      s_ulChannelTimeoutMs = static_cast<RTS_UI32>(iTimeout);
      Log(LOG_INFO, 0, "Setting custom channel timeout to <timeout>%d</timeout> ms", iTimeout);
    } else {
      Log(LOG_INFO, 0, "Invalid configuration of channel timeout. Using default of <timeout>%d</timeout> ms",
          CHMGR_DEFAULT_TIMEOUT);
    }
  }
  // The semaphore must exist before the protocol handler is registered, because packages can
  // arrive from then on and Lock would do nothing.
  if (s_Semaphore == RTS_INVALID_HANDLE) s_Semaphore = SysSemCreate(nullptr);
  RTS_RESULT r = pICmpRouter != nullptr ? pICmpRouter->IRouterRegisterProtocolHandler(L4_PROTOCOL_ID, HandleData)
                                        : ERR_NOTINITIALIZED;
  if (r != ERR_OK) {
    Log(LOG_ERROR, r, "L4Base: Could not register as protocol handler");
    return ERR_FAILED;
  }
  r = RouterRegisterInterfaceGoneHandler(InterfaceGone);
  if (r != ERR_OK) {
    Log(LOG_ERROR, r, "L4Base: Could not register for networks that go");
    return ERR_FAILED;
  }
  return ERR_OK;
}

static void CommCycle(void) {
  if (bServerEnabled && pICmpChannelServer != nullptr) Supervise(true);
#ifdef CHMGR_WITH_CLIENT
  if (bClientEnabled && pICmpChannelClient != nullptr) Supervise(false);
#endif
}

static void Exit2(void) {
  // The router keeps the handler: with no side left, packages are dropped.
  bServerEnabled = 0;
  bClientEnabled = 0;
  // Both sides are switched off and this handler is withdrawn before the semaphore is deleted, so
  // packages and interface events that follow find no channels to work on.
  RouterUnregisterInterfaceGoneHandler(InterfaceGone);
  if (s_Semaphore != RTS_INVALID_HANDLE) SysSemDelete(s_Semaphore);
  s_Semaphore = RTS_INVALID_HANDLE;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT:
      return ERR_OK;
    case CH_INIT2:
      return Init2();
    case CH_COMM_CYCLE:
      CommCycle();
      return ERR_OK;
    case CH_EXIT2:
      Exit2();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPCHANNELMGR_IMPORTS);
  return ERR_OK;
}

// Statics start over with every load (the tests load the component again).
static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPCHANNELMGR_IMPORTS);
  s_Semaphore = RTS_INVALID_HANDLE;
  s_ulInSendNextBlocks = 0;
  s_ulChannelTimeoutMs = CHMGR_DEFAULT_TIMEOUT;
  bServerEnabled = 0;
  bClientEnabled = 0;
  s_bFixedWindow = 0;
  s_bFixedRto = 0;
  s_ulRtoPrintInterval = 0xFFFFFFFF;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpChannelMgr, ICmpChannelMgr, ITFID_ICmpChannelMgr, CMPCHANNELMGR_API)
CMP_SINGLETON(CCmpChannelMgr, ICmpChannelMgr, CLASSID_CCmpChannelMgr)
CMP_VERSION(CMP_VERSION_CmpChannelMgr)
CMP_ENTRY_WITH(CmpChannelMgr, CMPID_CmpChannelMgr, CLASSID_CCmpChannelMgr, EntryInit)
