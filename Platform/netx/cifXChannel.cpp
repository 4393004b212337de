// The card toolkit's communication channels: handles, the channel's
// mailboxes, its process-data images (in the card's memory or, with DMA
// on, in the device record's DMA buffers), its states and blocks, the PLC
// images and the channel's files. Everything the card's memory says about
// a channel (where its area lies, where its images lie and how large they
// are) is checked against the memory before it is used; the caller's
// areas, offsets, lengths and buffer sizes are checked before any copy.
#include <cstring>
#include <initializer_list>

#include "cifXErrors.h"
#include "cifXInternal.h"
#include "cifXToolkit.h"
#include "netXDpm.h"

namespace cifxtk {

namespace {

namespace ch = netxdpm::ch;

static_assert(NETX_COMM_COS_READY == ch::kCosReady && NETX_COMM_COS_RUN == ch::kCosRun &&
                  NETX_COMM_COS_BUS_ON == ch::kCosBusOn && NETX_COMM_COS_CONFIG_LOCKED == ch::kCosConfigLocked &&
                  NETX_COMM_COS_COMMUNICATING == ch::kCosCommunicating && NETX_COMM_COS_DMA == ch::kCosDma,
              "change-of-state bits");
static_assert(sizeof(NETX_COMMON_STATUS_BLOCK) == ch::kCommonStatusBytes &&
                  sizeof(NETX_EXTENDED_STATUS_BLOCK) == ch::kExtendedStatusBytes &&
                  NETX_CONTROL_BLOCK_SIZE == ch::kControlBlockBytes,
              "block sizes");
static_assert(offsetof(NETX_COMMON_STATUS_BLOCK, ulCommunicationError) == ch::kCsCommunicationError &&
                  offsetof(NETX_COMMON_STATUS_BLOCK, usWatchdogTime) == ch::kCsWatchdogTime &&
                  offsetof(NETX_COMMON_STATUS_BLOCK, ulProtocolStack) == ch::kCsProtocolStack,
              "common status block");
static_assert(CIFX_CMD_ECHO_REQ == ch::kCmdEchoReq, "echo request");
static_assert(DOWNLOAD_MODE_CONFIG == dpm::kModeConfig && DOWNLOAD_MODE_FILE == dpm::kModeFile, "download modes");

constexpr uint32_t kChannelTag = 0x43480000u;  // "CH"
constexpr uint32_t kPlcTag = 0x504C0000u;  // "PL"
constexpr uint32_t kStateTimeoutMs = 100;  // a DMA switch
constexpr uint32_t kIoLockMs = 1000;

Handle s_atChannels[kMaxHandles];
// A PLC image's id belongs to the channel handle that opened it.
struct PlcId {
  bool fUsed = false;
  int iHandle = -1;
};
PlcId s_atPlc[kMaxHandles];

// An open channel as one call sees it.
struct Ctx {
  const Device* pd = nullptr;
  Channel* pc = nullptr;
  uint32_t ulChannel = 0;
  uint32_t ulStart = 0;  // the channel's area
  uint32_t ulBytes = 0;
};

bool HasModule(const Device& d, uint32_t c) {
  return d.pbDpm[dpm::kChannelBlocks + c * dpm::kChannelBlockBytes + dpm::kBlockType] == dpm::kBlockTypeCommunication;
}

// Where channel c's area lies, as the card says, if it lies inside the
// memory and holds the channel's fixed part.
bool ChannelArea(const Device& d, uint32_t c, uint32_t* pulStart, uint32_t* pulBytes) {
  if (c >= kMaxChannels || !Running(d) || c >= Rd32(d, dpm::kChannelCount)) return false;
  const uint32_t ulStart = Rd32(d, dpm::kChannelAreas + 8 * c);
  const uint32_t ulBytes = Rd32(d, dpm::kChannelAreas + 8 * c + 4);
  const uint32_t ulLimit = d.ulDpmSize - dpm::kRegisterPageBytes;
  if (ulBytes < ch::kImages || ulStart < dpm::kRecvMailbox + dpm::kMailboxPacketBytes || ulStart > ulLimit ||
      ulBytes > ulLimit - ulStart)
    return false;
  *pulStart = ulStart;
  *pulBytes = ulBytes;
  return true;
}

uint32_t NetX(const Ctx& c) { return Flags(*c.pd, c.ulStart + ch::kNetxFlags); }
uint32_t Host(const Ctx& c) { return Flags(*c.pd, c.ulStart + ch::kHostFlags); }
void ToggleHost(const Ctx& c, uint32_t ulBit) { ToggleFlags(*c.pd, c.ulStart + ch::kHostFlags, ulBit); }
bool ChannelReady(const Ctx& c) { return (NetX(c) & ch::kReady) != 0; }

// A handle this toolkit gave out, on a channel whose stack still runs
// (a system reset takes the modules away: the channel is then not
// ready); with fReady the stack must answer now (not in a restart).
int32_t Resolve(CIFXHANDLE h, Ctx* ptCtx, bool fReady = true) {
  const int i = HandleIndex(h, kChannelTag);
  if (i < 0 || !s_atChannels[i].fUsed) return CIFX_INVALID_HANDLE;
  Device& d = s_atDevices[s_atChannels[i].ulDevice];
  Ctx c;
  c.pd = &d;
  c.ulChannel = s_atChannels[i].ulChannel;
  c.pc = &d.atChannels[c.ulChannel];
  if (!ChannelArea(d, c.ulChannel, &c.ulStart, &c.ulBytes) || !HasModule(d, c.ulChannel)) return CIFX_DEV_NOT_READY;
  if (fReady && !ChannelReady(c)) return CIFX_DEV_NOT_READY;
  *ptCtx = c;
  return CIFX_NO_ERROR;
}

Mailbox ChannelMailbox(const Ctx& c) {
  return Mailbox{c.ulStart + ch::kHostFlags,   c.ulStart + ch::kNetxFlags, c.ulStart + ch::kRecvMailboxCount,
                 c.ulStart + ch::kSendMailbox, c.ulStart + ch::kRecvMailbox, ch::kReady,
                 c.pc->pvSendMutex,            c.pc->pvRecvMutex};
}

// Area 0 of one direction: where its bytes are now (the card's memory,
// or the DMA buffer while the card runs the channel with DMA) and how
// many there are. Null when the card's numbers do not fit its memory or
// the device record's buffer.
uint8_t* Image(const Ctx& c, bool fInput, uint32_t* pulBytes) {
  const Device& d = *c.pd;
  const uint32_t ulOff = Rd32(d, c.ulStart + (fInput ? ch::kInOffset : ch::kOutOffset));
  const uint32_t ulBytes = Rd32(d, c.ulStart + (fInput ? ch::kInBytes : ch::kOutBytes));
  if (ulOff < ch::kImages || ulOff > c.ulBytes || ulBytes > c.ulBytes - ulOff) return nullptr;
  *pulBytes = ulBytes;
  if ((NetX(c) & ch::kDmaOn) == 0) return d.pbDpm + c.ulStart + ulOff;
  const uint32_t ulBuffer = 2 * c.ulChannel + (fInput ? 0 : 1);
  if (d.ptInst->ulDMABufferCount > CIFX_MAX_DMA_BUFFERS || ulBuffer >= d.ptInst->ulDMABufferCount) return nullptr;
  const CIFX_DMABUFFER_T& b = d.ptInst->atDmaBuffers[ulBuffer];
  if (b.pvBuffer == nullptr || b.ulSize < ulBytes) return nullptr;
  return static_cast<uint8_t*>(b.pvBuffer);
}

// The checks of every process-data call: the area number, then offset
// and length against the area.
int32_t IoRange(const Ctx& c, bool fInput, uint32_t ulArea, uint32_t ulOffset, uint32_t ulLen, const void* pvData,
                uint8_t** ppbImage) {
  if (ulArea != 0) return CIFX_INVALID_IO_AREA;
  if (pvData == nullptr) return CIFX_INVALID_POINTER;
  uint32_t ulBytes = 0;
  uint8_t* pbImage = Image(c, fInput, &ulBytes);
  if (pbImage == nullptr) return CIFX_DEV_NOT_READY;
  if (ulOffset > ulBytes || ulLen > ulBytes - ulOffset) return CIFX_INVALID_ACCESS_SIZE;
  *ppbImage = pbImage + ulOffset;
  return CIFX_NO_ERROR;
}

// A level request: the host's bit, then (with a time-out) until the
// stack shows it too.
int32_t Level(const Ctx& c, uint32_t ulBit, bool fOn, uint32_t ulTimeout, int32_t lOnTimeout, int32_t lOffTimeout) {
  {
    MutexLock tLock(c.pc->pvIoMutex, kIoLockMs);
    if (!tLock) return CIFX_FUNCTION_FAILED;
    SetFlagBits(*c.pd, c.ulStart + ch::kHostFlags, ulBit, fOn);
  }
  if (ulTimeout == 0) return CIFX_NO_ERROR;
  const bool fDone = WaitFor(*c.pd, ulTimeout, [&] { return ((NetX(c) & ulBit) != 0) == fOn || !ChannelReady(c); });
  if (!ChannelReady(c)) return CIFX_DEV_NOT_READY;
  return fDone ? CIFX_NO_ERROR : (fOn ? lOnTimeout : lOffTimeout);
}

// Runs f on the channel the handle names (see Resolve), or gives
// Resolve's error.
template <class F>
int32_t OnChannel(CIFXHANDLE h, bool fReady, F f) {
  Ctx c;
  const int32_t lRet = Resolve(h, &c, fReady);
  return lRet != CIFX_NO_ERROR ? lRet : f(c);
}
template <class F>
int32_t OnChannel(CIFXHANDLE h, F f) {
  return OnChannel(h, true, f);
}

// The block operations: the block's bytes in the channel's area.
int32_t Block(CIFXHANDLE hChannel, uint32_t ulBlock, uint32_t ulBlockBytes, bool fWritable, uint32_t ulCmd,
              uint32_t ulOffset, uint32_t ulLen, void* pvData) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (ulCmd != CIFX_CMD_READ_DATA && (ulCmd != CIFX_CMD_WRITE_DATA || !fWritable)) return CIFX_INVALID_COMMAND;
    if (pvData == nullptr) return CIFX_INVALID_POINTER;
    if (ulOffset > ulBlockBytes || ulLen > ulBlockBytes - ulOffset) return CIFX_INVALID_ACCESS_SIZE;
    uint8_t* pb = c.pd->pbDpm + c.ulStart + ulBlock + ulOffset;
    if (ulCmd == CIFX_CMD_READ_DATA)
      std::memcpy(pvData, pb, ulLen);
    else
      std::memcpy(pb, pvData, ulLen);
    return CIFX_NO_ERROR;
  });
}

// The PLC images' handshakes: inputs may be read while no request for
// new ones is outstanding; outputs may be written once the card took the
// last ones.
bool ReadReady(const Ctx& c) { return ((Host(c) ^ NetX(c)) & ch::kPdIn) == 0; }
bool WriteReady(const Ctx& c) { return ((Host(c) ^ NetX(c)) & ch::kPdOut) == 0; }

// A state the host sets or clears and the stack follows: the commands
// that set, clear or read it, the stack's bit and each way's time-out,
// and the caller's words for on and off. With fGetFromHost a read gives
// the host's own request.
struct StateCmd {
  uint32_t ulOn, ulOff, ulGet, ulBit;
  int32_t lOnTimeout, lOffTimeout;
  uint32_t ulShownOn, ulShownOff;
  bool fGetFromHost;
};

int32_t SwitchState(CIFXHANDLE hChannel, const StateCmd& k, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (pulState == nullptr) return CIFX_INVALID_POINTER;
    const bool fGet = ulCmd == k.ulGet;
    if (!fGet && ulCmd != k.ulOn && ulCmd != k.ulOff) return CIFX_INVALID_COMMAND;
    const int32_t lRet =
        fGet ? CIFX_NO_ERROR : Level(c, k.ulBit, ulCmd == k.ulOn, ulTimeout, k.lOnTimeout, k.lOffTimeout);
    const uint32_t ulFlags = fGet && k.fGetFromHost ? Host(c) : NetX(c);
    *pulState = (ulFlags & k.ulBit) != 0 ? k.ulShownOn : k.ulShownOff;
    return lRet;
  });
}

// One handshaked transfer of area 0. A read asks the card for the inputs
// of its next bus cycle and waits for them (a request a read left behind
// when it timed out is answered to the next read); a write waits until
// the card took the last outputs, then hands over the new ones. DMA may
// be switched while it waits: the image is looked up again.
int32_t Exchange(CIFXHANDLE hChannel, bool fInput, uint32_t ulArea, uint32_t ulOffset, uint32_t ulLen, void* pvData,
                 uint32_t ulTimeout) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    uint8_t* pb = nullptr;
    int32_t lRet = IoRange(c, fInput, ulArea, ulOffset, ulLen, pvData, &pb);
    if (lRet != CIFX_NO_ERROR) return lRet;
    MutexLock tLock(c.pc->pvIoMutex, ulTimeout > kIoLockMs ? ulTimeout : kIoLockMs);
    if (!tLock) return CIFX_DEV_EXCHANGE_TIMEOUT;
    bool (*const pfnReady)(const Ctx&) = fInput ? ReadReady : WriteReady;
    if (fInput && ReadReady(c)) ToggleHost(c, ch::kPdIn);
    if (!WaitFor(*c.pd, ulTimeout, [&] { return pfnReady(c) || !ChannelReady(c); })) return CIFX_DEV_EXCHANGE_TIMEOUT;
    if (!ChannelReady(c)) return CIFX_DEV_NOT_READY;
    lRet = IoRange(c, fInput, ulArea, ulOffset, ulLen, pvData, &pb);
    if (lRet != CIFX_NO_ERROR) return lRet;
    if (fInput) {
      std::memcpy(pvData, pb, ulLen);
    } else {
      std::memcpy(pb, pvData, ulLen);
      ToggleHost(c, ch::kPdOut);
    }
    return CIFX_NO_ERROR;
  });
}

// A PLC image's handshake: whether it may be used now, and the hand-over
// once it was (ulBit of the host's flags).
int32_t PlcReady(CIFXHANDLE hChannel, uint32_t ulArea, uint32_t* pulState, bool (*pfnReady)(const Ctx&)) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (ulArea != 0) return CIFX_INVALID_IO_AREA;
    if (pulState == nullptr) return CIFX_INVALID_POINTER;
    *pulState = pfnReady(c) ? 1 : 0;
    return CIFX_NO_ERROR;
  });
}

int32_t PlcActivate(CIFXHANDLE hChannel, uint32_t ulArea, bool (*pfnReady)(const Ctx&), uint32_t ulBit) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (ulArea != 0) return CIFX_INVALID_IO_AREA;
    MutexLock tLock(c.pc->pvIoMutex, kIoLockMs);
    if (!tLock) return CIFX_FUNCTION_FAILED;
    if (!pfnReady(c)) return CIFX_DEV_EXCHANGE_FAILED;
    ToggleHost(c, ulBit);
    return CIFX_NO_ERROR;
  });
}

}  // namespace

bool CreateChannels(Device& d) {
  const CIFX_OS_TABLE* os = Os();
  for (Channel& c : d.atChannels) {
    c = Channel{};
    c.pvSendMutex = os->pfnCreateMutex();
    c.pvRecvMutex = os->pfnCreateMutex();
    c.pvIoMutex = os->pfnCreateMutex();
    if (c.pvSendMutex == nullptr || c.pvRecvMutex == nullptr || c.pvIoMutex == nullptr) {
      DeleteChannels(d);
      return false;
    }
  }
  return true;
}

void DeleteChannels(Device& d) {
  const CIFX_OS_TABLE* os = Os();
  for (Channel& c : d.atChannels) {
    for (void* pv : {c.pvSendMutex, c.pvRecvMutex, c.pvIoMutex})
      if (pv != nullptr) os->pfnDeleteMutex(pv);
    c = Channel{};
  }
}

void ForgetChannelHandles() {
  for (uint32_t i = 0; i < kMaxHandles; i++) {
    s_atChannels[i] = Handle{};
    s_atPlc[i] = PlcId{};
  }
}

}  // namespace cifxtk

using namespace cifxtk;

extern "C" {

int32_t xChannelOpen(CIFXHANDLE hDriver, char* szBoard, uint32_t ulChannel, CIFXHANDLE* phChannel) {
  if (!s_fInit) return CIFX_DRV_NOT_INITIALIZED;
  if (hDriver != nullptr && !DriverOpen(hDriver)) return CIFX_INVALID_HANDLE;
  if (szBoard == nullptr || phChannel == nullptr) return CIFX_INVALID_POINTER;
  TableLock tLock;
  if (!tLock) return CIFX_FUNCTION_FAILED;
  const uint32_t ulDevice = FindDevice(szBoard);
  if (ulDevice == kMaxDevices) return CIFX_INVALID_BOARD;
  Device& d = s_atDevices[ulDevice];
  uint32_t ulStart = 0, ulBytes = 0;
  if (!ChannelArea(d, ulChannel, &ulStart, &ulBytes) || !HasModule(d, ulChannel)) return CIFX_INVALID_CHANNEL;
  for (uint32_t i = 0; i < kMaxHandles; i++) {
    if (s_atChannels[i].fUsed) continue;
    s_atChannels[i] = Handle{true, ulDevice, ulChannel};
    d.atChannels[ulChannel].ulOpenCnt++;
    *phChannel = MakeHandle(kChannelTag, i);
    return CIFX_NO_ERROR;
  }
  return CIFX_DRV_TOO_MANY_HANDLES;
}

// The channel stays open while another handle holds it.
int32_t xChannelClose(CIFXHANDLE hChannel) {
  TableLock tLock;
  const int i = HandleIndex(hChannel, kChannelTag);
  if (i < 0 || !s_atChannels[i].fUsed) return CIFX_INVALID_HANDLE;
  Channel& c = s_atDevices[s_atChannels[i].ulDevice].atChannels[s_atChannels[i].ulChannel];
  if (c.ulOpenCnt > 0) c.ulOpenCnt--;
  s_atChannels[i] = Handle{};
  // Its PLC ids go with it: the next open that gets this handle has none.
  for (PlcId& t : s_atPlc)
    if (t.fUsed && t.iHandle == i) t = PlcId{};
  return CIFX_NO_ERROR;
}

int32_t xChannelInfo(CIFXHANDLE hChannel, uint32_t ulSize, void* pvChannelInfo) {
  return OnChannel(hChannel, false, [&](const Ctx& c) -> int32_t {
    if (pvChannelInfo == nullptr) return CIFX_INVALID_POINTER;
    if (ulSize < sizeof(CHANNEL_INFORMATION)) return CIFX_INVALID_BUFFERSIZE;
    CHANNEL_INFORMATION tInfo = {};
    FillChannelInfo(*c.pd, c.ulChannel, &tInfo);
    tInfo.ulChannelError = Rd32(*c.pd, c.ulStart + ch::kCommonStatus + ch::kCsCommunicationError);
    tInfo.ulOpenCnt = c.pc->ulOpenCnt;
    tInfo.ulPutPacketCnt = c.pc->ulPutCnt;
    tInfo.ulGetPacketCnt = c.pc->ulGetCnt;
    tInfo.ulIOInAreaCnt = 1;
    tInfo.ulIOOutAreaCnt = 1;
    tInfo.ulHskSize = 8;
    tInfo.ulNetxFlags = NetX(c);
    tInfo.ulHostFlags = Host(c);
    std::memcpy(pvChannelInfo, &tInfo, sizeof tInfo);
    return CIFX_NO_ERROR;
  });
}

int32_t xChannelIOInfo(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulAreaNumber, uint32_t ulSize, void* pvData) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (ulCmd != CIFX_IO_INPUT_AREA && ulCmd != CIFX_IO_OUTPUT_AREA) return CIFX_INVALID_COMMAND;
    if (ulAreaNumber != 0) return CIFX_INVALID_IO_AREA;
    if (pvData == nullptr) return CIFX_INVALID_POINTER;
    if (ulSize < sizeof(CHANNEL_IO_INFORMATION)) return CIFX_INVALID_BUFFERSIZE;
    uint32_t ulBytes = 0;
    if (Image(c, ulCmd == CIFX_IO_INPUT_AREA, &ulBytes) == nullptr) return CIFX_DEV_NOT_READY;
    const CHANNEL_IO_INFORMATION tInfo = {ulBytes, 0, (NetX(c) & ch::kDmaOn) != 0 ? 1u : 0u};
    std::memcpy(pvData, &tInfo, sizeof tInfo);
    return CIFX_NO_ERROR;
  });
}

int32_t xChannelPutPacket(CIFXHANDLE hChannel, CIFX_PACKET* ptSendPkt, uint32_t ulTimeout) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (ptSendPkt == nullptr) return CIFX_INVALID_POINTER;
    if (ptSendPkt->tHeader.ulLen > CIFX_MAX_DATA_SIZE) return CIFX_INVALID_BUFFERSIZE;
    const Mailbox m = ChannelMailbox(c);
    MailboxLock tLock(m, ulTimeout, Which::Send);
    if (!tLock) return ulTimeout == 0 ? CIFX_DEV_MAILBOX_FULL : CIFX_DEV_PUT_TIMEOUT;
    const int32_t lPut = PutLocked(*c.pd, m, ptSendPkt, ulTimeout);
    if (lPut == CIFX_NO_ERROR) c.pc->ulPutCnt++;
    return lPut;
  });
}

// A packet longer than the caller's buffer stays in the mailbox for a
// get with a buffer that holds it.
int32_t xChannelGetPacket(CIFXHANDLE hChannel, uint32_t ulSize, CIFX_PACKET* ptRecvPkt, uint32_t ulTimeout) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (ptRecvPkt == nullptr) return CIFX_INVALID_POINTER;
    if (ulSize < kHeaderBytes) return CIFX_INVALID_BUFFERSIZE;
    const Mailbox m = ChannelMailbox(c);
    MailboxLock tLock(m, ulTimeout, Which::Recv);
    if (!tLock) return ulTimeout == 0 ? CIFX_DEV_GET_NO_PACKET : CIFX_DEV_GET_TIMEOUT;
    const int32_t lGet = GetLocked(*c.pd, m, ulSize, ptRecvPkt, ulTimeout, true);
    if (lGet == CIFX_NO_ERROR) c.pc->ulGetCnt++;
    return lGet;
  });
}

// The packet the send mailbox holds (the last one put).
int32_t xChannelGetSendPacket(CIFXHANDLE hChannel, uint32_t ulSize, CIFX_PACKET* ptRecvPkt) {
  return OnChannel(hChannel, false, [&](const Ctx& c) -> int32_t {
    if (ptRecvPkt == nullptr) return CIFX_INVALID_POINTER;
    const Mailbox m = ChannelMailbox(c);
    MailboxLock tLock(m, kIoLockMs, Which::Send);
    if (!tLock) return CIFX_DEV_PUT_TIMEOUT;
    uint32_t ulLen = Rd32(*c.pd, m.ulSend + offsetof(CIFX_PACKET_HEADER, ulLen));
    if (ulLen > CIFX_MAX_DATA_SIZE) ulLen = CIFX_MAX_DATA_SIZE;
    if (ulSize < kHeaderBytes + ulLen) return CIFX_BUFFER_TOO_SHORT;
    std::memcpy(ptRecvPkt, c.pd->pbDpm + m.ulSend, kHeaderBytes + ulLen);
    return CIFX_NO_ERROR;
  });
}

int32_t xChannelGetMBXState(CIFXHANDLE hChannel, uint32_t* pulRecvPktCount, uint32_t* pulSendMbxState) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (pulRecvPktCount == nullptr || pulSendMbxState == nullptr) return CIFX_INVALID_POINTER;
    const Mailbox m = ChannelMailbox(c);
    const uint16_t usCount = Rd16(*c.pd, m.ulRecvCount);
    *pulRecvPktCount = RecvWaiting(*c.pd, m) ? (usCount > 0 ? usCount : 1) : 0;
    *pulSendMbxState = SendFree(*c.pd, m) ? 1 : 0;
    return CIFX_NO_ERROR;
  });
}

// Mode 2 restarts the channel's stack: the call returns once the card
// began the restart and the stack answers again; meanwhile the channel
// is not ready. Mode 1 is the device's system reset.
int32_t xChannelReset(CIFXHANDLE hChannel, uint32_t ulResetMode, uint32_t ulTimeout) {
  return OnChannel(hChannel, ulResetMode == CIFX_CHANNELINIT, [&](const Ctx& c) -> int32_t {
    if (ulResetMode == CIFX_SYSTEMSTART) return ResetDevice(*c.pd, ulTimeout);
    if (ulResetMode != CIFX_CHANNELINIT) return CIFX_INVALID_PARAMETER;
    uint32_t ulAsked = 0;
    {
      MutexLock tLock(c.pc->pvIoMutex, kIoLockMs);
      if (!tLock) return CIFX_FUNCTION_FAILED;
      ToggleHost(c, ch::kChannelInit);
      ulAsked = Host(c) & ch::kChannelInit;
    }
    const bool fUp =
        WaitFor(*c.pd, ulTimeout, [&] { return (NetX(c) & ch::kChannelInit) == ulAsked && ChannelReady(c); });
    return fUp ? CIFX_NO_ERROR : CIFX_DEV_RESET_TIMEOUT;
  });
}

int32_t xChannelConfigLock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout) {
  static constexpr StateCmd k = {CIFX_CONFIGURATION_LOCK, CIFX_CONFIGURATION_UNLOCK, CIFX_CONFIGURATION_GETLOCKSTATE,
                                 ch::kConfigLock, CIFX_DEV_CONFIG_LOCK_TIMEOUT, CIFX_DEV_CONFIG_UNLOCK_TIMEOUT, 1, 0,
                                 false};
  return SwitchState(hChannel, k, ulCmd, pulState, ulTimeout);
}

// Start arms the watchdog and is each trigger after: the stack's cell is
// copied into the host's. Stop disarms it.
int32_t xChannelWatchdog(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulTrigger) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    if (pulTrigger == nullptr) return CIFX_INVALID_POINTER;
    uint32_t v = 0;
    if (ulCmd == CIFX_WATCHDOG_START)
      v = Rd32(*c.pd, c.ulStart + ch::kDeviceWatchdog);
    else if (ulCmd != CIFX_WATCHDOG_STOP)
      return CIFX_INVALID_COMMAND;
    Wr32(*c.pd, c.ulStart + ch::kHostWatchdog, v);
    *pulTrigger = v;
    return CIFX_NO_ERROR;
  });
}

int32_t xChannelHostState(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout) {
  static constexpr StateCmd k = {CIFX_HOST_STATE_READY, CIFX_HOST_STATE_NOT_READY, CIFX_HOST_STATE_READ,
                                 ch::kHostReady, CIFX_DEV_HOST_STATE_SET_TIMEOUT, CIFX_DEV_HOST_STATE_CLEAR_TIMEOUT,
                                 CIFX_HOST_STATE_READY, CIFX_HOST_STATE_NOT_READY, true};
  return SwitchState(hChannel, k, ulCmd, pulState, ulTimeout);
}

int32_t xChannelBusState(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState, uint32_t ulTimeout) {
  static constexpr StateCmd k = {CIFX_BUS_STATE_ON, CIFX_BUS_STATE_OFF, CIFX_BUS_STATE_GETSTATE, ch::kBusOn,
                                 CIFX_DEV_BUS_STATE_ON_TIMEOUT, CIFX_DEV_BUS_STATE_OFF_TIMEOUT, CIFX_BUS_STATE_ON,
                                 CIFX_BUS_STATE_OFF, false};
  return SwitchState(hChannel, k, ulCmd, pulState, ulTimeout);
}

// DMA on: channel c's images move to the device record's buffers 2c
// (inputs) and 2c + 1 (outputs), which must hold them; the card is told
// their 32-bit bus addresses.
int32_t xChannelDMAState(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t* pulState) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    int32_t lRet = CIFX_NO_ERROR;
    if (ulCmd == CIFX_DMA_STATE_ON) {
      const DEVICEINSTANCE& t = *c.pd->ptInst;
      const uint32_t ulIn = 2 * c.ulChannel, ulOut = ulIn + 1;
      if (t.ulDMABufferCount > CIFX_MAX_DMA_BUFFERS || ulOut >= t.ulDMABufferCount)
        return CIFX_DEV_DMA_INSUFF_BUF_COUNT;
      uint32_t ulInBytes = 0, ulOutBytes = 0;
      const Device& d = *c.pd;
      ulInBytes = Rd32(d, c.ulStart + ch::kInBytes);
      ulOutBytes = Rd32(d, c.ulStart + ch::kOutBytes);
      const CIFX_DMABUFFER_T& tIn = t.atDmaBuffers[ulIn];
      const CIFX_DMABUFFER_T& tOut = t.atDmaBuffers[ulOut];
      if (tIn.pvBuffer == nullptr || tOut.pvBuffer == nullptr || tIn.ulPhysicalAddress == 0 ||
          tOut.ulPhysicalAddress == 0)
        return CIFX_DEV_DMA_INSUFF_BUF_COUNT;
      if (tIn.ulSize < ulInBytes || tOut.ulSize < ulOutBytes) return CIFX_DEV_DMA_BUFFER_TOO_SMALL;
      {
        MutexLock tLock(c.pc->pvIoMutex, kIoLockMs);
        if (!tLock) return CIFX_FUNCTION_FAILED;
        Wr32(d, c.ulStart + ch::kDmaInAddress, tIn.ulPhysicalAddress);
        Wr32(d, c.ulStart + ch::kDmaInBytes, tIn.ulSize);
        Wr32(d, c.ulStart + ch::kDmaOutAddress, tOut.ulPhysicalAddress);
        Wr32(d, c.ulStart + ch::kDmaOutBytes, tOut.ulSize);
      }
      lRet = Level(c, ch::kDmaOn, true, kStateTimeoutMs, CIFX_DEV_DMA_STATE_TIMEOUT, CIFX_DEV_DMA_STATE_TIMEOUT);
    } else if (ulCmd == CIFX_DMA_STATE_OFF) {
      lRet = Level(c, ch::kDmaOn, false, kStateTimeoutMs, CIFX_DEV_DMA_STATE_TIMEOUT, CIFX_DEV_DMA_STATE_TIMEOUT);
    } else if (ulCmd != CIFX_DMA_STATE_GETSTATE) {
      return CIFX_INVALID_COMMAND;
    } else if (pulState == nullptr) {
      return CIFX_INVALID_POINTER;
    }
    if (pulState != nullptr) *pulState = (NetX(c) & ch::kDmaOn) != 0 ? CIFX_DMA_STATE_ON : CIFX_DMA_STATE_OFF;
    return lRet;
  });
}

int32_t xChannelIORead(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t ulOffset, uint32_t ulDataLen,
                       void* pvData, uint32_t ulTimeout) {
  return Exchange(hChannel, true, ulAreaNumber, ulOffset, ulDataLen, pvData, ulTimeout);
}

int32_t xChannelIOWrite(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t ulOffset, uint32_t ulDataLen,
                        void* pvData, uint32_t ulTimeout) {
  return Exchange(hChannel, false, ulAreaNumber, ulOffset, ulDataLen, pvData, ulTimeout);
}

// The outputs as they stand, without a handshake.
int32_t xChannelIOReadSendData(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t ulOffset, uint32_t ulDataLen,
                               void* pvData) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    int32_t lRet = CIFX_NO_ERROR;
    uint8_t* pb = nullptr;
    lRet = IoRange(c, false, ulAreaNumber, ulOffset, ulDataLen, pvData, &pb);
    if (lRet != CIFX_NO_ERROR) return lRet;
    std::memcpy(pvData, pb, ulDataLen);
    return CIFX_NO_ERROR;
  });
}

int32_t xChannelControlBlock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulOffset, uint32_t ulDataLen,
                             void* pvData) {
  return Block(hChannel, ch::kControlBlock, ch::kControlBlockBytes, true, ulCmd, ulOffset, ulDataLen, pvData);
}

int32_t xChannelCommonStatusBlock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulOffset, uint32_t ulDataLen,
                                  void* pvData) {
  return Block(hChannel, ch::kCommonStatus, ch::kCommonStatusBytes, false, ulCmd, ulOffset, ulDataLen, pvData);
}

int32_t xChannelExtendedStatusBlock(CIFXHANDLE hChannel, uint32_t ulCmd, uint32_t ulOffset, uint32_t ulDataLen,
                                    void* pvData) {
  return Block(hChannel, ch::kExtendedStatus, ch::kExtendedStatusBytes, false, ulCmd, ulOffset, ulDataLen, pvData);
}

// Where an image lies now (the card's memory or the DMA buffer); the
// offset is from the memory's start (0 in a DMA buffer).
int32_t xChannelPLCMemoryPtr(CIFXHANDLE hChannel, uint32_t ulCmd, void* pvMemoryInfo) {
  return OnChannel(hChannel, [&](const Ctx& c) -> int32_t {
    auto* ptMem = static_cast<PLC_MEMORY_INFORMATION*>(pvMemoryInfo);
    if (ptMem == nullptr || ptMem->pvMemoryID == nullptr) return CIFX_INVALID_POINTER;
    auto* pulId = static_cast<uint32_t*>(ptMem->pvMemoryID);
    const int iHandle = HandleIndex(hChannel, kChannelTag);
    TableLock tLock;
    if (!tLock) return CIFX_FUNCTION_FAILED;
    if (ulCmd == CIFX_MEM_PTR_CLOSE) {
      const int i = HandleIndex(reinterpret_cast<CIFXHANDLE>(static_cast<uintptr_t>(*pulId)), kPlcTag);
      if (i < 0 || !s_atPlc[i].fUsed || s_atPlc[i].iHandle != iHandle) return CIFX_INVALID_HANDLE;
      s_atPlc[i] = PlcId{};
      *pulId = 0;
      return CIFX_NO_ERROR;
    }
    if (ulCmd != CIFX_MEM_PTR_OPEN) return CIFX_INVALID_COMMAND;
    if (ptMem->ppvMemoryPtr == nullptr || ptMem->pulIOAreaStartOffset == nullptr || ptMem->pulIOAreaSize == nullptr)
      return CIFX_INVALID_POINTER;
    if (ptMem->ulAreaDefinition != CIFX_IO_INPUT_AREA && ptMem->ulAreaDefinition != CIFX_IO_OUTPUT_AREA)
      return CIFX_INVALID_PARAMETER;
    if (ptMem->ulAreaNumber != 0) return CIFX_INVALID_IO_AREA;
    uint32_t ulBytes = 0;
    uint8_t* pb = Image(c, ptMem->ulAreaDefinition == CIFX_IO_INPUT_AREA, &ulBytes);
    if (pb == nullptr) return CIFX_DEV_NOT_READY;
    for (uint32_t i = 0; i < kMaxHandles; i++) {
      if (s_atPlc[i].fUsed) continue;
      s_atPlc[i] = PlcId{true, iHandle};
      *pulId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(MakeHandle(kPlcTag, i)));
      *ptMem->ppvMemoryPtr = pb;
      const bool fInDpm = pb >= c.pd->pbDpm && pb < c.pd->pbDpm + c.pd->ulDpmSize;
      *ptMem->pulIOAreaStartOffset = fInDpm ? static_cast<uint32_t>(pb - c.pd->pbDpm) : 0;
      *ptMem->pulIOAreaSize = ulBytes;
      return CIFX_NO_ERROR;
    }
    return CIFX_DRV_TOO_MANY_HANDLES;
  });
}

int32_t xChannelPLCIsReadReady(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t* pulReadState) {
  return PlcReady(hChannel, ulAreaNumber, pulReadState, ReadReady);
}

int32_t xChannelPLCIsWriteReady(CIFXHANDLE hChannel, uint32_t ulAreaNumber, uint32_t* pulWriteState) {
  return PlcReady(hChannel, ulAreaNumber, pulWriteState, WriteReady);
}

// The host wrote the output image: the card takes it at its next cycle.
int32_t xChannelPLCActivateWrite(CIFXHANDLE hChannel, uint32_t ulAreaNumber) {
  return PlcActivate(hChannel, ulAreaNumber, WriteReady, ch::kPdOut);
}

// The host read the input image: the card fills it anew at its next
// cycle.
int32_t xChannelPLCActivateRead(CIFXHANDLE hChannel, uint32_t ulAreaNumber) {
  return PlcActivate(hChannel, ulAreaNumber, ReadReady, ch::kPdIn);
}

// The channel's files go through the system channel, named by the
// channel's number.
int32_t xChannelDownload(CIFXHANDLE hChannel, uint32_t ulMode, char* szFileName, uint8_t* pabFileData,
                         uint32_t ulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                         PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  return OnChannel(hChannel, false, [&](const Ctx& c) -> int32_t {
    if (szFileName == nullptr || pabFileData == nullptr) return CIFX_INVALID_POINTER;
    if (ulMode != DOWNLOAD_MODE_CONFIG && ulMode != DOWNLOAD_MODE_FILE) return CIFX_INVALID_PARAMETER;
    return DownloadFile(*c.pd, c.ulChannel, ulMode, szFileName, pabFileData, ulFileSize, pfnCallback,
                        pfnRecvPktCallback, pvUser);
  });
}

int32_t xChannelUpload(CIFXHANDLE hChannel, uint32_t, char* szFileName, uint8_t* pabFileData, uint32_t* pulFileSize,
                       PFN_PROGRESS_CALLBACK pfnCallback, PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  return OnChannel(hChannel, false, [&](const Ctx& c) -> int32_t {
    if (szFileName == nullptr || pabFileData == nullptr || pulFileSize == nullptr) return CIFX_INVALID_POINTER;
    return UploadFile(*c.pd, c.ulChannel, szFileName, pabFileData, pulFileSize, pfnCallback, pfnRecvPktCallback,
                      pvUser);
  });
}

int32_t xChannelFindFirstFile(CIFXHANDLE hChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                              PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  return OnChannel(hChannel, false, [&](const Ctx& c) -> int32_t {
    if (ptDirectoryInfo == nullptr) return CIFX_INVALID_POINTER;
    return DirEntry(*c.pd, c.ulChannel, 0, ptDirectoryInfo, pfnRecvPktCallback, pvUser);
  });
}

int32_t xChannelFindNextFile(CIFXHANDLE hChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                             PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  return OnChannel(hChannel, false, [&](const Ctx& c) -> int32_t {
    if (ptDirectoryInfo == nullptr) return CIFX_INVALID_POINTER;
    if (ptDirectoryInfo->hList == 0 || ptDirectoryInfo->hList > 0xFFFF) return CIFX_INVALID_PARAMETER;
    return DirEntry(*c.pd, c.ulChannel, ptDirectoryInfo->hList, ptDirectoryInfo, pfnRecvPktCallback, pvUser);
  });
}

}  // extern "C"
