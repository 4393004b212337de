// The card toolkit: starts each netX device (its boot loader and base
// firmware through the user callbacks), hands out driver, system-device
// and memory handles, and talks to the system channel through its
// mailboxes. It reaches the operating system only through the table the
// host installed, and the chip's registers only through the register
// layer; the dual-port memory is plain memory. Every wait sleeps or waits
// for the device's event (set by the interrupt's deferred part); nothing
// spins on the memory.
#include "cifXToolkit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cifXErrors.h"
#include "cifXInternal.h"
#include "netXDpm.h"
#include "regAccess.h"

namespace cifxtk {

namespace {

// A handle is one of these tags with the slot index plus one in its low 16 bits, so the tags must
// leave those bits zero. The tag also stops a handle of one kind from being accepted where another
// kind is expected.
constexpr uint32_t kDriverTag = 0x44520000u;  // "DR"
constexpr uint32_t kSysdeviceTag = 0x53590000u;  // "SY"
constexpr uint32_t kMemoryTag = 0x4D450000u;  // "ME"
constexpr uint32_t kRomLoadTimeoutMs = 1000;
constexpr uint32_t kStartTimeoutMs = 2000;
// Smallest window cifXTKitAddDevice accepts, checked there before anything is read from the
// memory.
constexpr uint32_t kMinDpmBytes = 0x2000;

// Exists from cifXTKitInit to cifXTKitDeinit. While it is null a TableLock reports that it was not
// taken.
void* s_pvTableLock = nullptr;
// A driver handle has no data of its own, just this open flag. The two arrays below also record
// the index of the device the handle belongs to.
bool s_afDriverOpen[kMaxHandles];
Handle s_atSysdevices[kMaxHandles];
Handle s_atMemory[kMaxHandles];

}  // namespace

// Entries below s_ulDeviceCnt are in use, and the index is the board number callers pass in.
// Devices are appended and then cleared together in cifXTKitDeinit, so an index or pointer into
// this array stays good until then.
Device s_atDevices[kMaxDevices];
uint32_t s_ulDeviceCnt = 0;
bool s_fInit = false;

// The text is formatted here, cut at 199 characters, and handed on as an argument to "%s". A
// percent sign that came in with a file name is therefore not read as a format a second time.
void Trace(const Device& d, uint32_t ulLevel, const char* szFormat, ...) {
  if ((g_ulTraceLevel & ulLevel) == 0 || Os() == nullptr || Os()->pfnTrace == nullptr) return;
  char szText[200];
  va_list ap;
  va_start(ap, szFormat);
  std::vsnprintf(szText, sizeof szText, szFormat, ap);
  va_end(ap);
  Os()->pfnTrace(d.ptInst, ulLevel, "%s", szText);
}

// Waits up to a second and then gives up, so whoever changes a table has to test the lock before
// going on.
TableLock::TableLock() : m_fTaken(s_pvTableLock != nullptr && Os()->pfnWaitMutex(s_pvTableLock, 1000) != 0) {}
TableLock::~TableLock() {
  if (m_fTaken) Os()->pfnReleaseMutex(s_pvTableLock);
}

// The index is stored plus one, which keeps the low half from being zero: slot 0 of the driver
// table becomes 0x44520001.
CIFXHANDLE MakeHandle(uint32_t ulTag, uint32_t ulIndex) {
  return reinterpret_cast<CIFXHANDLE>(static_cast<uintptr_t>(ulTag | (ulIndex + 1)));
}

// Undoes MakeHandle and returns -1 for a value that cannot be a handle of this kind. With the
// system-device tag, 0x53590003 gives index 2, while 0x44520003 fails on the tag and 0x53590000 on
// the zero index. The result says nothing about whether the slot is in use; callers check that
// themselves.
int HandleIndex(CIFXHANDLE h, uint32_t ulTag) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // On a 64-bit host the mask looks at the low 32 bits alone, so the second test turns away larger
  // values whose low half happens to look like a handle.
  if ((v & 0xFFFF0000u) != ulTag || v > 0xFFFFFFFFu) return -1;
  const uint32_t ulIndex = static_cast<uint32_t>(v & 0xFFFF);
  if (ulIndex == 0 || ulIndex > kMaxHandles) return -1;
  return static_cast<int>(ulIndex - 1);
}

bool DriverOpen(CIFXHANDLE h) {
  const int i = HandleIndex(h, kDriverTag);
  return i >= 0 && s_afDriverOpen[i];
}

// Compares four bytes with no terminator. The cookie tells the start stages apart: "BOOT" while
// the boot loader runs, "netX" once the base firmware does.
bool CookieIs(const Device& d, const char* szCookie) { return std::memcmp(d.pbDpm + dpm::kCookie, szCookie, 4) == 0; }
// Both tests are needed, because the boot loader raises the same ready bit for its own mailbox.
bool Running(const Device& d) { return CookieIs(d, "netX") && (Flags(d, dpm::kNetxFlags) & dpm::kNetxReady) != 0; }

// Gathers the offsets, ready bit and mutexes of the system mailbox, so that the put, get and lock
// code below works on whatever mailbox it is given and knows no fixed offsets.
Mailbox SystemMailbox(const Device& d) {
  return Mailbox{dpm::kHostFlags, dpm::kNetxFlags,  dpm::kRecvMailboxCount, dpm::kSendMailbox,
                 dpm::kRecvMailbox, dpm::kNetxReady, d.pvMutex,              d.pvRecvMutex};
}

bool MailboxReady(const Device& d, const Mailbox& m) { return (Flags(d, m.ulNetxFlags) & m.ulReadyBit) != 0; }
// The two sides hand the mailbox over by toggling, not by setting and clearing. Equal bits mean it
// is empty. With both at 0, PutLocked turns the host's bit to 1 and the mailbox counts as full
// until the device's bit becomes 1 too; the next packet goes through the same steps from 1 back to
// 0.
bool SendFree(const Device& d, const Mailbox& m) {
  return ((Flags(d, m.ulNetxFlags) ^ Flags(d, m.ulHostFlags)) & dpm::kHostSendMailbox) == 0;
}
// The reverse of SendFree: here differing bits mean that the device has left a packet, and
// GetLocked makes them equal again by toggling the host's side.
bool RecvWaiting(const Device& d, const Mailbox& m) {
  return ((Flags(d, m.ulNetxFlags) ^ Flags(d, m.ulHostFlags)) & dpm::kNetxRecvMailbox) != 0;
}
namespace {
void ToggleHostFlag(const Device& d, const Mailbox& m, uint32_t ulBit) { ToggleFlags(d, m.ulHostFlags, ulBit); }
}  // namespace

// The caller holds the send mutex of this mailbox; without it two senders could both find the
// mailbox free and overwrite each other's packet.
int32_t PutLocked(const Device& d, const Mailbox& m, const CIFX_PACKET* ptPacket, uint32_t ulTimeout) {
  if (!MailboxReady(d, m)) return CIFX_DEV_NOT_READY;
  const uint32_t ulLen = ptPacket->tHeader.ulLen;
  // Also bounds the copy below, which takes its length from the packet's own header.
  if (ulLen > CIFX_MAX_DATA_SIZE) return CIFX_INVALID_BUFFERSIZE;
  // The wait also ends when the ready bit drops, so a device that restarts is reported at once
  // instead of after the full timeout. With a timeout of 0 a full mailbox is an ordinary answer
  // and gets its own code.
  if (!WaitFor(d, ulTimeout, [&] { return SendFree(d, m) || !MailboxReady(d, m); }))
    return ulTimeout == 0 ? CIFX_DEV_MAILBOX_FULL : CIFX_DEV_PUT_TIMEOUT;
  // The wait may have ended for either reason, so readiness is looked at again before the memory
  // is written.
  if (!MailboxReady(d, m)) return CIFX_DEV_NOT_READY;
  // The packet must be complete before the flag is toggled, since the toggle gives the mailbox to
  // the device.
  std::memcpy(d.pbDpm + m.ulSend, ptPacket, kHeaderBytes + ulLen);
  ToggleHostFlag(d, m, dpm::kHostSendMailbox);
  return CIFX_NO_ERROR;
}

// The caller holds the receive mutex. fKeepShort decides what happens to a packet larger than
// ulSize: when set, the packet stays in the mailbox and can be fetched again with a larger buffer;
// otherwise it is cut to fit and acknowledged, and the rest is lost. Both cases return
// CIFX_BUFFER_TOO_SHORT.
int32_t GetLocked(const Device& d, const Mailbox& m, uint32_t ulSize, CIFX_PACKET* ptPacket, uint32_t ulTimeout,
                  bool fKeepShort) {
  if (!MailboxReady(d, m)) return CIFX_DEV_NOT_READY;
  if (!WaitFor(d, ulTimeout, [&] { return RecvWaiting(d, m) || !MailboxReady(d, m); }))
    return ulTimeout == 0 ? CIFX_DEV_GET_NO_PACKET : CIFX_DEV_GET_TIMEOUT;
  if (!MailboxReady(d, m)) return CIFX_DEV_NOT_READY;
  uint32_t ulLen = Rd32(d, m.ulRecv + offsetof(CIFX_PACKET_HEADER, ulLen));
  // The length comes from the device's memory, so it is limited before it sizes a copy.
  if (ulLen > CIFX_MAX_DATA_SIZE) ulLen = CIFX_MAX_DATA_SIZE;
  const uint32_t ulTotal = kHeaderBytes + ulLen;
  // Leaves before the acknowledge, which is what keeps the packet waiting.
  if (ulTotal > ulSize && fKeepShort) return CIFX_BUFFER_TOO_SHORT;
  // A packet with 100 data bytes read into a buffer of kHeaderBytes + 60 delivers the header and
  // the first 60 bytes; the header still names 100.
  std::memcpy(ptPacket, d.pbDpm + m.ulRecv, ulTotal <= ulSize ? ulTotal : ulSize);
  // Comes after the copy, because from here on the device may put its next packet in the same
  // place.
  ToggleHostFlag(d, m, dpm::kHostRecvAck);
  return ulTotal <= ulSize ? CIFX_NO_ERROR : CIFX_BUFFER_TOO_SHORT;
}

namespace {
// Returns the mutex when it was taken and null when it does not exist or the wait ran out, so the
// lock classes can use the pointer itself as the record of what they must release.
void* Take(void* pvMutex, uint32_t ulTimeout) {
  return pvMutex != nullptr && Os()->pfnWaitMutex(pvMutex, ulTimeout) != 0 ? pvMutex : nullptr;
}
}  // namespace

// For both directions the send mutex is taken first and the receive mutex only after it. Keeping
// this order everywhere stops two such callers from each holding the mutex the other needs. The
// two waits each have the full timeout, so together they can last twice as long.
MailboxLock::MailboxLock(const Mailbox& m, uint32_t ulTimeout, Which e) {
  if (e != Which::Recv) m_pvSend = Take(m.pvSendMutex, ulTimeout);
  if (e != Which::Send && (e == Which::Recv || m_pvSend != nullptr)) m_pvRecv = Take(m.pvRecvMutex, ulTimeout);
  // When both were asked for and only the send mutex was obtained, the lock counts as not taken,
  // yet m_pvSend stays set so that the destructor gives it back.
  m_fTaken = e == Which::Send   ? m_pvSend != nullptr
             : e == Which::Recv ? m_pvRecv != nullptr
                                : (m_pvSend != nullptr && m_pvRecv != nullptr);
}
MailboxLock::~MailboxLock() {
  if (m_pvRecv != nullptr) Os()->pfnReleaseMutex(m_pvRecv);
  if (m_pvSend != nullptr) Os()->pfnReleaseMutex(m_pvSend);
}

MutexLock::MutexLock(void* pvMutex, uint32_t ulTimeout) : m_pvMutex(Take(pvMutex, ulTimeout)) {}
MutexLock::~MutexLock() {
  if (m_pvMutex != nullptr) Os()->pfnReleaseMutex(m_pvMutex);
}

namespace {

// Turns a system-device handle into its device, or null if the handle is malformed or closed. It
// does not ask whether the device runs; the calls that need that check it themselves.
Device* SysDevice(CIFXHANDLE h) {
  const int i = HandleIndex(h, kSysdeviceTag);
  if (i < 0 || !s_atSysdevices[i].fUsed) return nullptr;
  return &s_atDevices[s_atSysdevices[i].ulDevice];
}

// The chip's registers occupy the last page of the mapped window, so their address follows from
// the window's size. That is why cifXTKitAddDevice insists on a size that is a multiple of the
// register page.
uintptr_t Registers(const Device& d) { return reinterpret_cast<uintptr_t>(d.pbDpm) + d.ulDpmSize - dpm::kRegisterPageBytes; }
uint32_t RegRead(const Device& d, uint32_t ulOff) {
  return regRead32(reinterpret_cast<const volatile void*>(Registers(d) + ulOff));
}
void RegWrite(const Device& d, uint32_t ulOff, uint32_t v) {
  regWrite32(reinterpret_cast<volatile void*>(Registers(d) + ulOff), v);
}
bool MailboxReady(const Device& d) { return MailboxReady(d, SystemMailbox(d)); }

// One request and its answer (the request's command + 1) on the system
// channel; other packets that come meanwhile go to the caller's callback.
int32_t Exchange(const Device& d, CIFX_PACKET* ptPacket, PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser) {
  // The caller holds both mailbox locks, otherwise another reader could take the answer away. The
  // answer replaces the request in ptPacket, so a caller that sends several requests has to build
  // each one anew.
  const Mailbox m = SystemMailbox(d);
  // Worked out before the exchange, because the first packet received overwrites the request's
  // command.
  const uint32_t ulAnswer = ptPacket->tHeader.ulCmd + dpm::kAnswerBit;
  int32_t lRet = PutLocked(d, m, ptPacket, kTransferTimeoutMs);
  if (lRet != CIFX_NO_ERROR) return lRet;
  // At most 16 packets are looked at, which keeps a device that sends a steady stream of other
  // packets from holding the caller here without end.
  for (int i = 0; i < 16; i++) {
    lRet = GetLocked(d, m, sizeof(CIFX_PACKET), ptPacket, kTransferTimeoutMs, false);
    if (lRet != CIFX_NO_ERROR) return lRet;
    if (ptPacket->tHeader.ulCmd == ulAnswer) return CIFX_NO_ERROR;
    // The callback sees the same buffer the next packet will be read into, so it must copy what it
    // wants to keep. It runs while the mailbox locks are still held.
    if (pfnRecv != nullptr) pfnRecv(ptPacket, pvUser);
  }
  return CIFX_DEV_GET_TIMEOUT;
}

// Clears the header but leaves the data bytes as they were, so the caller has to fill the ulLen
// bytes it announces.
void Request(CIFX_PACKET* ptPacket, uint32_t ulCmd, uint32_t ulLen) {
  std::memset(&ptPacket->tHeader, 0, sizeof ptPacket->tHeader);
  ptPacket->tHeader.ulCmd = ulCmd;
  ptPacket->tHeader.ulLen = ulLen;
}

}  // namespace

// Copies a name into a fixed field of CIFX_MAX_SHORT_FILE_NAME_LENGTH bytes, padded with zeros, as
// the card's requests carry it. Null, empty and overlong names are refused, not shortened; the
// longest accepted name leaves one byte for the terminator.
bool ShortName(const char* szName, char* abOut) {
  if (szName == nullptr) return false;
  const size_t n = strnlen(szName, CIFX_MAX_SHORT_FILE_NAME_LENGTH);
  if (n == 0 || n >= CIFX_MAX_SHORT_FILE_NAME_LENGTH) return false;
  std::memset(abOut, 0, CIFX_MAX_SHORT_FILE_NAME_LENGTH);
  std::memcpy(abOut, szName, n);
  return true;
}

namespace {

// A file goes to the card in blocks through the system mailbox; the card
// checks the whole image at the end and keeps what it ran when it refuses
// it or the transfer stops. The caller holds both mailbox locks.
int32_t Transfer(const Device& d, uint32_t ulChannel, uint32_t ulMode, const char* szName, const uint8_t* pabData,
                 uint32_t ulSize, PFN_PROGRESS_CALLBACK pfnProgress, PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser) {
  char abName[CIFX_MAX_SHORT_FILE_NAME_LENGTH];
  if (!ShortName(szName, abName)) return CIFX_FILE_NAME_INVALID;
  if (ulSize == 0) return CIFX_FILE_SIZE_ZERO;
  // Refuses the file before the card is asked, using the amount of module memory it publishes.
  if (ulSize > Rd32(d, dpm::kModuleMemoryBytes)) return CIFX_FILE_LOAD_INSUFF_MEM;
  CIFX_PACKET tPacket;
  // 28 bytes are three 32-bit words (mode, channel, size) and the 16-byte name field.
  Request(&tPacket, dpm::kCmdDownloadReq, 28);
  Put32(tPacket.abData, ulMode);
  Put32(tPacket.abData + 4, ulChannel);
  Put32(tPacket.abData + 8, ulSize);
  std::memcpy(tPacket.abData + 12, abName, sizeof abName);
  int32_t lRet = Exchange(d, &tPacket, pfnRecv, pvUser);
  // An exchange can succeed while the card says no. Its reason stands in the answer's ulState and
  // is passed on unchanged as the result.
  if (lRet == CIFX_NO_ERROR && tPacket.tHeader.ulState != 0) lRet = static_cast<int32_t>(tPacket.tHeader.ulState);
  // The block size read below takes four bytes, so a shorter answer cannot be used.
  if (lRet == CIFX_NO_ERROR && tPacket.tHeader.ulLen < 4) lRet = CIFX_FILE_TRANSFER_FAILED;
  if (lRet != CIFX_NO_ERROR) {
    Trace(d, TRACE_LEVEL_ERROR, "Download of %s refused: 0x%08X", abName, static_cast<unsigned>(lRet));
    return lRet;
  }
  uint32_t ulBlock = Get32(tPacket.abData);
  // The card proposes the block size. Each data packet starts with a 4-byte sequence number, so a
  // block may be at most CIFX_MAX_DATA_SIZE - 4; a proposal of 0 or more than that is replaced by
  // this maximum, which also keeps the loop moving.
  if (ulBlock == 0 || ulBlock > CIFX_MAX_DATA_SIZE - 4) ulBlock = CIFX_MAX_DATA_SIZE - 4;
  uint32_t ulSequence = 0;
  // With 2500 bytes and a block of 1000 the loop sends 1000, 1000 and 500 bytes under the sequence
  // numbers 0, 1 and 2. The number counts blocks, not bytes.
  for (uint32_t ulDone = 0; ulDone < ulSize; ulSequence++) {
    const uint32_t n = ulSize - ulDone < ulBlock ? ulSize - ulDone : ulBlock;
    Request(&tPacket, dpm::kCmdDownloadDataReq, 4 + n);
    Put32(tPacket.abData, ulSequence);
    std::memcpy(tPacket.abData + 4, pabData + ulDone, n);
    lRet = Exchange(d, &tPacket, pfnRecv, pvUser);
    if (lRet == CIFX_NO_ERROR && tPacket.tHeader.ulState != 0) lRet = static_cast<int32_t>(tPacket.tHeader.ulState);
    ulDone += n;
    // The fourth argument is 1 on the last call, be it the end of the file or a failure, and the
    // fifth gives the result so far. ulDone already includes the block just sent, even when the
    // card refused it.
    if (pfnProgress != nullptr) pfnProgress(ulDone, ulSize, pvUser, lRet != CIFX_NO_ERROR || ulDone == ulSize ? 1 : 0, lRet);
    if (lRet != CIFX_NO_ERROR) {
      Trace(d, TRACE_LEVEL_ERROR, "Download of %s stopped at byte %u: 0x%08X", abName, ulDone,
            static_cast<unsigned>(lRet));
      return lRet;
    }
  }
  return CIFX_NO_ERROR;
}

// Reads a file the user callbacks named: its size is checked against the
// room the card has before a byte is read.
int32_t ReadFile(const Device& d, CIFX_FILE_INFORMATION* ptFile, uint32_t ulRoom, uint8_t** ppabData, uint32_t* pulSize) {
  const CIFX_OS_TABLE* os = Os();
  // The names were filled in by a host callback, so both are terminated here before they are used
  // as strings.
  ptFile->szFullFileName[CIFX_MAX_FILE_NAME_LENGTH - 1] = '\0';
  ptFile->szShortFileName[CIFX_MAX_SHORT_FILE_NAME_LENGTH - 1] = '\0';
  uint32_t ulSize = 0;
  void* pvFile = os->pfnFileOpen(ptFile->szFullFileName, &ulSize);
  if (pvFile == nullptr) {
    Trace(d, TRACE_LEVEL_ERROR, "Cannot open %s", ptFile->szFullFileName);
    return CIFX_FILE_OPEN_FAILED;
  }
  int32_t lRet = CIFX_NO_ERROR;
  uint8_t* pabData = nullptr;
  // The order matters: the size is judged first, then memory is allocated, then the file is read.
  // A short read counts as an error and gives the buffer back at once.
  if (ulSize == 0) {
    lRet = CIFX_FILE_SIZE_ZERO;
  } else if (ulSize > ulRoom) {
    Trace(d, TRACE_LEVEL_ERROR, "%s: %u bytes, more than the card's %u", ptFile->szFullFileName, ulSize, ulRoom);
    lRet = CIFX_FILE_LOAD_INSUFF_MEM;
  } else if ((pabData = static_cast<uint8_t*>(os->pfnMemalloc(ulSize))) == nullptr) {
    lRet = CIFX_FILE_LOAD_INSUFF_MEM;
  } else if (os->pfnFileRead(pvFile, 0, ulSize, pabData) != ulSize) {
    lRet = CIFX_FILE_READ_ERROR;
    os->pfnMemfree(pabData);
    pabData = nullptr;
  }
  // Reached on success and on the failures above alike, so a file that was opened is also closed.
  os->pfnFileClose(pvFile);
  *ppabData = pabData;
  *pulSize = ulSize;
  return lRet;
}

// The ROM loader takes the boot loader from its load area.
int32_t LoadBootloader(Device& d, CIFX_DEVICE_INFORMATION* ptInfo) {
  CIFX_FILE_INFORMATION tFile = {};
  Os()->pfnGetBootloaderFile(ptInfo->ptDeviceInstance, &tFile);
  const uint32_t ulRoom = dpm::kLoadAreaBytes;
  uint8_t* pabData = nullptr;
  uint32_t ulSize = 0;
  int32_t lRet = ReadFile(d, &tFile, ulRoom, &pabData, &ulSize);
  if (lRet != CIFX_NO_ERROR) return lRet;
  // The whole image has to lie in the load area before the register write below, which tells the
  // ROM loader its size and sets it to work.
  std::memcpy(d.pbDpm + dpm::kLoadArea, pabData, ulSize);
  Os()->pfnMemfree(pabData);
  RegWrite(d, dpm::kRegRomLoad, ulSize);
  // The register that took the size now reports progress: it reads busy until the loader has
  // accepted or refused the image.
  if (!WaitFor(d, kRomLoadTimeoutMs, [&] { return RegRead(d, dpm::kRegRomLoad) != dpm::kRomBusy; }))
    return CIFX_DEV_START_TIMEOUT;
  if (RegRead(d, dpm::kRegRomLoad) != dpm::kRomDone) {
    const uint32_t ulStatus = Rd32(d, dpm::kLoadStatus);
    Trace(d, TRACE_LEVEL_ERROR, "Boot loader %s refused: 0x%08X", tFile.szShortFileName, ulStatus);
    // The card's own status is preferred; the general code stands in when the card gives none, so
    // a refusal cannot be returned as success.
    return ulStatus != 0 ? static_cast<int32_t>(ulStatus) : CIFX_FILE_TYPE_INVALID;
  }
  // Acceptance by the ROM loader is not yet a running boot loader. The base firmware goes through
  // the mailbox, so both the cookie and the ready bit are awaited.
  return WaitFor(d, kStartTimeoutMs, [&] { return CookieIs(d, "BOOT") && MailboxReady(d); }) ? CIFX_NO_ERROR
                                                                                            : CIFX_DEV_START_TIMEOUT;
}

// Reads the file before taking the mailbox locks, so slow file access does not keep others from
// the mailbox. ulMode decides whether the card treats the image as base firmware or as a module.
int32_t LoadFileAsModule(Device& d, CIFX_FILE_INFORMATION* ptFile, uint32_t ulChannel, uint32_t ulMode) {
  uint8_t* pabData = nullptr;
  uint32_t ulSize = 0;
  int32_t lRet = ReadFile(d, ptFile, Rd32(d, dpm::kModuleMemoryBytes), &pabData, &ulSize);
  if (lRet != CIFX_NO_ERROR) return lRet;
  {
    MailboxLock tLock(SystemMailbox(d), kTransferTimeoutMs);
    lRet = tLock ? Transfer(d, ulChannel, ulMode, ptFile->szShortFileName, pabData, ulSize, nullptr, nullptr, nullptr)
                 : CIFX_DEV_NOT_READY;
  }
  Os()->pfnMemfree(pabData);
  return lRet;
}

// Picks up the device at whatever stage it is in. A PCI card without a known cookie gets the boot
// loader, a device at its boot loader gets the base firmware, and one that already shows "netX"
// skips both. The modules follow once the firmware runs.
int32_t StartDevice(Device& d, CIFX_DEVICE_INFORMATION* ptInfo) {
  const CIFX_OS_TABLE* os = Os();
  int32_t lRet = CIFX_NO_ERROR;
  if (d.ptInst->fPCICard != 0 && !CookieIs(d, "BOOT") && !CookieIs(d, "netX")) {
    lRet = LoadBootloader(d, ptInfo);
    if (lRet != CIFX_NO_ERROR) return lRet;
  }
  // True both right after LoadBootloader and for a device that was found waiting at its boot
  // loader.
  if (CookieIs(d, "BOOT")) {
    if (!WaitFor(d, kStartTimeoutMs, [&] { return MailboxReady(d); })) return CIFX_DEV_START_TIMEOUT;
    CIFX_FILE_INFORMATION tFile = {};
    // 0 means the host has no base firmware to offer. The boot loader is then left running and the
    // device is reported as not ready.
    if (os->pfnGetOSFile(ptInfo, &tFile) == 0) {
      Trace(d, TRACE_LEVEL_WARNING, "No base firmware for %s: it stays at its boot loader", d.ptInst->szName);
      return CIFX_DEV_NOT_READY;
    }
    lRet = LoadFileAsModule(d, &tFile, CIFX_SYSTEM_DEVICE, DOWNLOAD_MODE_FIRMWARE);
    if (lRet != CIFX_NO_ERROR) return lRet;
  }
  // Devices that needed no loading come here too, including one that is not a PCI card and shows
  // no cookie yet: it has this time to come up by itself.
  if (!WaitFor(d, kStartTimeoutMs, [&] { return Running(d); })) return CIFX_DEV_START_TIMEOUT;
  // Protocol firmware the callbacks ask for by themselves (none by
  // default: the driver object downloads its modules).
  const uint32_t ulChannels = Rd32(d, dpm::kChannelCount);
  // The channel count is read from the device, so it is also held to the number of channel blocks
  // the layout has.
  for (uint32_t c = 0; c < ulChannels && c < dpm::kChannelBlockCount; c++) {
    ptInfo->ulChannel = c;
    const int32_t lCount = os->pfnGetFirmwareFileCount(ptInfo);
    // At most eight files are taken for a channel, whatever count the callback returns.
    for (int32_t i = 0; i < lCount && i < 8; i++) {
      CIFX_FILE_INFORMATION tFile = {};
      if (os->pfnGetFirmwareFile(ptInfo, static_cast<uint32_t>(i), &tFile) == 0) continue;
      const int32_t lModule = LoadFileAsModule(d, &tFile, c, DOWNLOAD_MODE_MODULE);
      // A module that fails is only traced. The device still counts as started, and the remaining
      // files are tried.
      if (lModule != CIFX_NO_ERROR)
        Trace(d, TRACE_LEVEL_ERROR, "Module %s on channel %u: 0x%08X", tFile.szShortFileName, c,
              static_cast<unsigned>(lModule));
    }
    if (os->pfnGetConfigurationFileCount(ptInfo) > 0)
      Trace(d, TRACE_LEVEL_WARNING, "Channel %u: configuration files are not downloaded", c);
  }
  // The same structure was passed to the callbacks for every channel, so its channel number is put
  // back.
  ptInfo->ulChannel = 0;
  return CIFX_NO_ERROR;
}

// Checks the driver handle first and the board number second. *plRet is written only when null is
// returned.
Device* BoardOf(CIFXHANDLE hDriver, uint32_t ulBoard, int32_t* plRet) {
  if (!DriverOpen(hDriver)) {
    *plRet = CIFX_INVALID_HANDLE;
    return nullptr;
  }
  if (ulBoard >= s_ulDeviceCnt) {
    *plRet = CIFX_INVALID_BOARD;
    return nullptr;
  }
  return &s_atDevices[ulBoard];
}

}  // namespace

// Returns the index of the first device with this name, or kMaxDevices if there is none. The
// lengths must agree as well, so "cifX1" does not find "cifX10".
uint32_t FindDevice(const char* szBoard) {
  for (uint32_t i = 0; i < s_ulDeviceCnt; i++) {
    const char* szName = s_atDevices[i].ptInst->szName;
    if (strnlen(szBoard, CIFX_MAX_DEVICE_NAME_LENGTH) == strnlen(szName, CIFX_MAX_DEVICE_NAME_LENGTH) &&
        Os()->pfnStrnicmp(szBoard, szName, CIFX_MAX_DEVICE_NAME_LENGTH) == 0)
      return i;
  }
  return kMaxDevices;
}

// Zero-fills the field and copies at most one byte less than it holds, so the result is terminated
// and carries no leftover bytes.
void CopyName(char* abOut, const char* szIn) {
  std::memset(abOut, 0, CIFX_MAX_DEVICE_NAME_LENGTH);
  std::memcpy(abOut, szIn, strnlen(szIn, CIFX_MAX_DEVICE_NAME_LENGTH - 1));
}

// Reads the version, name and date from the channel's ident block. The firmware name is copied
// without clearing the rest of its field, so the caller passes in a zeroed structure.
void FillChannelInfo(const Device& d, uint32_t ulChannel, CHANNEL_INFORMATION* ptInfo) {
  CHANNEL_INFORMATION& tInfo = *ptInfo;
  CopyName(tInfo.abBoardName, d.ptInst->szName);
  CopyName(tInfo.abBoardAlias, d.ptInst->szAlias);
  tInfo.ulDeviceNumber = Rd32(d, dpm::kDeviceNumber);
  tInfo.ulSerialNumber = Rd32(d, dpm::kSerialNumber);
  // The channels' ident blocks start at the second one: channel 0 reads block 1, channel 1 reads
  // block 2.
  const uint32_t ulIdent = dpm::kIdents + (1 + ulChannel) * dpm::kIdentBytes;
  tInfo.usFWMajor = Rd16(d, ulIdent + dpm::kIdentVersion);
  tInfo.usFWMinor = Rd16(d, ulIdent + dpm::kIdentVersion + 2);
  tInfo.usFWBuild = Rd16(d, ulIdent + dpm::kIdentVersion + 4);
  tInfo.usFWRevision = Rd16(d, ulIdent + dpm::kIdentVersion + 6);
  uint8_t bLen = d.pbDpm[ulIdent + dpm::kIdentNameLength];
  // The length byte comes from the device; limiting it keeps the copy inside the ident's name
  // field.
  if (bLen > dpm::kIdentNameBytes - 1) bLen = dpm::kIdentNameBytes - 1;
  tInfo.bFWNameLength = bLen;
  std::memcpy(tInfo.abFWName, d.pbDpm + ulIdent + dpm::kIdentName, bLen);
  tInfo.usFWYear = Rd16(d, ulIdent + dpm::kIdentYear);
  tInfo.bFWMonth = d.pbDpm[ulIdent + dpm::kIdentMonth];
  tInfo.bFWDay = d.pbDpm[ulIdent + dpm::kIdentDay];
  tInfo.ulMailboxSize = CIFX_MAX_DATA_SIZE;
}

int32_t DownloadFile(const Device& d, uint32_t ulChannel, uint32_t ulMode, const char* szName, const uint8_t* pabData,
                     uint32_t ulSize, PFN_PROGRESS_CALLBACK pfnProgress, PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser) {
  if (!Running(d)) return CIFX_DEV_NOT_READY;
  // Holds both directions for the whole transfer, since the answers must reach Exchange. Meanwhile
  // a put or get on the system channel waits for its mutex.
  MailboxLock tLock(SystemMailbox(d), kTransferTimeoutMs);
  if (!tLock) return CIFX_DEV_PUT_TIMEOUT;
  return Transfer(d, ulChannel, ulMode, szName, pabData, ulSize, pfnProgress, pfnRecv, pvUser);
}

// The card names the file's length first; the caller's buffer must hold
// it before a block is asked for.
int32_t UploadFile(const Device& d, uint32_t ulChannel, const char* szName, uint8_t* pabData, uint32_t* pulSize,
                   PFN_PROGRESS_CALLBACK pfnProgress, PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser) {
  char abName[CIFX_MAX_SHORT_FILE_NAME_LENGTH];
  if (!ShortName(szName, abName)) return CIFX_FILE_NAME_INVALID;
  if (!Running(d)) return CIFX_DEV_NOT_READY;
  MailboxLock tLock(SystemMailbox(d), kTransferTimeoutMs);
  if (!tLock) return CIFX_DEV_PUT_TIMEOUT;
  CIFX_PACKET tPacket;
  // 20 bytes are the channel word and the 16-byte name field.
  Request(&tPacket, dpm::kCmdUploadReq, 20);
  Put32(tPacket.abData, ulChannel);
  std::memcpy(tPacket.abData + 4, abName, sizeof abName);
  int32_t lRet = Exchange(d, &tPacket, pfnRecv, pvUser);
  if (lRet != CIFX_NO_ERROR) return lRet;
  if (tPacket.tHeader.ulState != 0) return static_cast<int32_t>(tPacket.tHeader.ulState);
  // Eight bytes are needed for the two words read next, the file's length and the card's block
  // size.
  if (tPacket.tHeader.ulLen < 8) return CIFX_FILE_TRANSFER_FAILED;
  const uint32_t ulTotal = Get32(tPacket.abData);
  uint32_t ulBlock = Get32(tPacket.abData + 4);
  if (ulBlock == 0 || ulBlock > CIFX_MAX_DATA_SIZE) ulBlock = CIFX_MAX_DATA_SIZE;
  // Nothing has been copied yet. The caller finds the needed size in *pulSize and can call again
  // with a larger buffer.
  if (ulTotal > *pulSize) {
    *pulSize = ulTotal;
    return CIFX_BUFFER_TOO_SHORT;
  }
  // A file of 3000 bytes in blocks of 1400 is asked for at the offsets 0, 1400 and 2800, the last
  // time for 200 bytes. An empty file skips the loop and succeeds with a size of 0 and no progress
  // call.
  for (uint32_t ulDone = 0; ulDone < ulTotal;) {
    const uint32_t n = ulTotal - ulDone < ulBlock ? ulTotal - ulDone : ulBlock;
    // Built afresh on each pass because the previous answer lies in the same packet. Unlike a
    // download, each request names the file and the byte offset it wants.
    Request(&tPacket, dpm::kCmdUploadDataReq, 28);
    Put32(tPacket.abData, ulChannel);
    Put32(tPacket.abData + 4, ulDone);
    Put32(tPacket.abData + 8, n);
    std::memcpy(tPacket.abData + 12, abName, sizeof abName);
    lRet = Exchange(d, &tPacket, pfnRecv, pvUser);
    if (lRet == CIFX_NO_ERROR && tPacket.tHeader.ulState != 0) lRet = static_cast<int32_t>(tPacket.tHeader.ulState);
    // The answer must hold exactly what was asked for; with fewer bytes the copy would take in
    // what was left in the packet.
    if (lRet == CIFX_NO_ERROR && tPacket.tHeader.ulLen != n) lRet = CIFX_FILE_TRANSFER_FAILED;
    if (lRet == CIFX_NO_ERROR) std::memcpy(pabData + ulDone, tPacket.abData, n);
    ulDone += n;
    if (pfnProgress != nullptr)
      pfnProgress(ulDone, ulTotal, pvUser, lRet != CIFX_NO_ERROR || ulDone == ulTotal ? 1 : 0, lRet);
    // After a failure the buffer may hold the first part of the file, but *pulSize still has the
    // caller's value.
    if (lRet != CIFX_NO_ERROR) return lRet;
  }
  *pulSize = ulTotal;
  return CIFX_NO_ERROR;
}

// Fetches one directory entry by its position. The card is asked anew on each call, and the
// toolkit keeps no state about a listing between calls.
int32_t DirEntry(const Device& d, uint32_t ulChannel, uint32_t ulIndex, CIFX_DIRECTORYENTRY* ptEntry,
                 PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser) {
  if (!Running(d)) return CIFX_DEV_NOT_READY;
  MailboxLock tLock(SystemMailbox(d), kTransferTimeoutMs);
  if (!tLock) return CIFX_DEV_NOT_READY;
  CIFX_PACKET tPacket;
  Request(&tPacket, dpm::kCmdDirListReq, 8);
  Put32(tPacket.abData, ulChannel);
  Put32(tPacket.abData + 4, ulIndex);
  int32_t lRet = Exchange(d, &tPacket, pfnRecv, pvUser);
  if (lRet != CIFX_NO_ERROR) return lRet;
  if (tPacket.tHeader.ulState != 0) return static_cast<int32_t>(tPacket.tHeader.ulState);
  // An entry is 24 bytes: the name in the first 16, the size at 16 and the type at 20.
  if (tPacket.tHeader.ulLen < 24) return CIFX_FILE_TRANSFER_FAILED;
  // Stores the position to ask for next: the entry at index 0 leaves 1 here, which
  // xSysdeviceFindNextFile then uses as its index.
  ptEntry->hList = ulIndex + 1;
  std::memset(ptEntry->szFilename, 0, sizeof ptEntry->szFilename);
  std::memcpy(ptEntry->szFilename, tPacket.abData, CIFX_MAX_SHORT_FILE_NAME_LENGTH - 1);
  ptEntry->ulFilesize = Get32(tPacket.abData + 16);
  ptEntry->bFiletype = static_cast<uint8_t>(Get32(tPacket.abData + 20));
  return CIFX_NO_ERROR;
}

// The base firmware restarts without its modules; the call returns once
// the system channel answers again.
int32_t ResetDevice(const Device& d, uint32_t ulTimeout) {
  // With both locks held no request is half done when the device goes down. The wait after the
  // reset has the same timeout again, apart from the time spent here.
  MailboxLock tLock(SystemMailbox(d), ulTimeout);
  if (!tLock) return CIFX_DEV_RESET_TIMEOUT;
  // What ran before comes back: the base firmware, the boot loader's
  // mailbox, or (the ROM loader) nothing to wait for.
  const bool fRunning = Running(d);
  const bool fMailbox = MailboxReady(d);
  // The two states above must be read before this write, as the memory no longer shows afterwards
  // what was running.
  RegWrite(d, dpm::kRegReset, dpm::kResetSystem);
  // If the firmware ran, it must run again; if just the boot loader's mailbox was ready, that must
  // return; if neither, the condition holds at once.
  const bool fUp = WaitFor(d, ulTimeout, [&] { return fRunning ? Running(d) : !fMailbox || MailboxReady(d); });
  return fUp ? CIFX_NO_ERROR : CIFX_DEV_RESET_TIMEOUT;
}

}  // namespace cifxtk

using namespace cifxtk;

extern "C" {

// The function table has to be installed first. A repeated call succeeds without being counted, so
// a single cifXTKitDeinit ends the toolkit however often this was called.
int32_t cifXTKitInit(void) {
  const CIFX_OS_TABLE* os = Os();
  if (os == nullptr) return CIFX_DRV_NO_OS_TABLE;
  if (s_fInit) return CIFX_NO_ERROR;
  const int32_t lRet = os->pfnInit();
  if (lRet != 0) return lRet;
  s_pvTableLock = os->pfnCreateMutex();
  if (s_pvTableLock == nullptr) return CIFX_FUNCTION_FAILED;
  s_fInit = true;
  return CIFX_NO_ERROR;
}

// Takes every device away (their interrupts first) and forgets every
// handle.
void cifXTKitDeinit(void) {
  // Takes no lock and deletes the mutexes themselves, so no other toolkit call may be running or
  // waiting.
  const CIFX_OS_TABLE* os = Os();
  if (!s_fInit || os == nullptr) return;
  for (uint32_t i = 0; i < s_ulDeviceCnt; i++) {
    Device& d = s_atDevices[i];
    // The chip's interrupt is switched off before the host's routine is disconnected, and both
    // before the event is deleted, because the deferred handler sets that event.
    if (d.fIrq) {
      RegWrite(d, dpm::kRegIrqEnable, 0);
      os->pfnDisableInterrupts(d.ptInst->pvOSDependent);
    }
    if (d.pvMutex != nullptr) os->pfnDeleteMutex(d.pvMutex);
    if (d.pvRecvMutex != nullptr) os->pfnDeleteMutex(d.pvRecvMutex);
    if (d.pvEvent != nullptr) os->pfnDeleteEvent(d.pvEvent);
    DeleteChannels(d);
    // Clears the toolkit's entry only; the device instance belongs to the host and is not freed.
    d = Device{};
  }
  s_ulDeviceCnt = 0;
  ForgetChannelHandles();
  for (uint32_t i = 0; i < kMaxHandles; i++) {
    s_afDriverOpen[i] = false;
    s_atSysdevices[i] = Handle{};
    s_atMemory[i] = Handle{};
  }
  os->pfnDeleteMutex(s_pvTableLock);
  s_pvTableLock = nullptr;
  s_fInit = false;
  // Comes last, since deleting the mutexes and events above still goes through the host's
  // functions.
  os->pfnDeinit();
}

// Registers a device and then starts it. A start error is returned but does not take the device
// out again: it stays in the table with lStartError set, and xDriverEnumBoards lists it. Errors
// found before the entry is counted leave the table as it was.
int32_t cifXTKitAddDevice(PDEVICEINSTANCE ptDevInstance) {
  const CIFX_OS_TABLE* os = Os();
  if (!s_fInit || os == nullptr) return CIFX_DRV_NOT_INITIALIZED;
  if (ptDevInstance == nullptr || ptDevInstance->pbDPM == nullptr) return CIFX_INVALID_POINTER;
  // The name must end within its field and not be empty, as boards are later looked up by it.
  if (ptDevInstance->ulDPMSize < kMinDpmBytes || ptDevInstance->ulDPMSize % dpm::kRegisterPageBytes != 0 ||
      std::memchr(ptDevInstance->szName, 0, CIFX_MAX_DEVICE_NAME_LENGTH) == nullptr ||
      ptDevInstance->szName[0] == '\0')
    return CIFX_INVALID_PARAMETER;
  Device* pd = nullptr;
  {
    TableLock tLock;
    if (!tLock) return CIFX_FUNCTION_FAILED;
    if (s_ulDeviceCnt >= kMaxDevices) return CIFX_DRV_TOO_MANY_DEVICES;
    for (uint32_t i = 0; i < s_ulDeviceCnt; i++)
      if (s_atDevices[i].ptInst == ptDevInstance) return CIFX_INVALID_PARAMETER;
    // The entry is filled in beyond the current count and becomes visible when the count goes up,
    // so loops over the table, the interrupt handler's among them, do not meet a half-built
    // device.
    pd = &s_atDevices[s_ulDeviceCnt];
    *pd = Device{};
    pd->ptInst = ptDevInstance;
    pd->pbDpm = ptDevInstance->pbDPM;
    pd->ulDpmSize = ptDevInstance->ulDPMSize;
    pd->pvMutex = os->pfnCreateMutex();
    pd->pvRecvMutex = os->pfnCreateMutex();
    pd->pvEvent = os->pfnCreateEvent();
    const bool fChannels = CreateChannels(*pd);
    if (!fChannels) {
      if (pd->pvMutex != nullptr) os->pfnDeleteMutex(pd->pvMutex);
      if (pd->pvRecvMutex != nullptr) os->pfnDeleteMutex(pd->pvRecvMutex);
      if (pd->pvEvent != nullptr) os->pfnDeleteEvent(pd->pvEvent);
      *pd = Device{};
      return CIFX_FUNCTION_FAILED;
    }
    s_ulDeviceCnt++;
  }
  // The table lock has been released by now: loading firmware can take seconds, and opening
  // handles should not have to wait for it.
  Device& d = *pd;
  ptDevInstance->pvToolkit = pd;
  CIFX_DEVICE_INFORMATION tInfo = {};
  tInfo.ulDeviceNumber = Rd32(d, dpm::kDeviceNumber);
  tInfo.ulSerialNumber = Rd32(d, dpm::kSerialNumber);
  tInfo.ptDeviceInstance = ptDevInstance;
  char szAlias[CIFX_MAX_DEVICE_NAME_LENGTH];
  // The callback works on a copy that already holds the present alias, so a host that changes
  // nothing keeps it. The copy is terminated before and after the call.
  std::memcpy(szAlias, ptDevInstance->szAlias, sizeof szAlias);
  szAlias[sizeof szAlias - 1] = '\0';
  os->pfnGetAliasName(&tInfo, sizeof szAlias, szAlias);
  szAlias[sizeof szAlias - 1] = '\0';
  std::memcpy(ptDevInstance->szAlias, szAlias, sizeof szAlias);
  d.lDmaMode = os->pfnGetDMAMode(&tInfo);
  // Without an event the deferred handler would have nothing to signal, so interrupts stay off
  // even if the host asks for them.
  if (os->pfnGetInterruptEnable(&tInfo) != 0 && d.pvEvent != nullptr) {
    // The routine is connected before the chip may raise its line.
    d.fIrq = true;
    ptDevInstance->fIrqEnabled = 1;
    os->pfnEnableInterrupts(ptDevInstance->pvOSDependent);
    RegWrite(d, dpm::kRegIrqEnable, 1);
  } else {
    ptDevInstance->fIrqEnabled = 0;
  }
  // Without its mutexes the system mailbox could never be locked, so no start is attempted.
  d.lStartError = d.pvMutex == nullptr || d.pvRecvMutex == nullptr ? CIFX_FUNCTION_FAILED : StartDevice(d, &tInfo);
  Trace(d, TRACE_LEVEL_INFO, "Device %s: %s (0x%08X)", ptDevInstance->szName,
        d.lStartError == CIFX_NO_ERROR ? "running" : "not ready", static_cast<unsigned>(d.lStartError));
  return d.lStartError;
}

// Runs in interrupt context: one register read and one write, no wait.
// Both entries are weak: a test's recording double of the interrupt
// entry takes their place.
__attribute__((weak)) int cifXTKitISRHandler(PDEVICEINSTANCE ptDevInstance, int) {
  for (uint32_t i = 0; i < s_ulDeviceCnt && i < kMaxDevices; i++) {
    Device& d = s_atDevices[i];
    // A device added without interrupts is passed over, even if its instance matches.
    if (d.ptInst != ptDevInstance || !d.fIrq) continue;
    const uint32_t ulStatus = RegRead(d, dpm::kRegIrqStatus);
    // No cause is pending, so on a shared line the interrupt came from another device.
    if (ulStatus == 0) return CIFX_TKIT_IRQ_OTHERDEVICE;
    // Writes back exactly the bits that were read, so a cause that appears in between is not part
    // of the written value.
    RegWrite(d, dpm::kRegIrqStatus, ulStatus);
    return CIFX_TKIT_IRQ_DSR_REQUESTED;
  }
  return CIFX_TKIT_IRQ_OTHERDEVICE;
}

// The second half of the interrupt, called by the host after the handler above asked for it. It
// only sets the device's event; whoever waits then checks its own condition in the memory again.
__attribute__((weak)) void cifXTKitDSRHandler(PDEVICEINSTANCE ptDevInstance) {
  for (uint32_t i = 0; i < s_ulDeviceCnt && i < kMaxDevices; i++) {
    if (s_atDevices[i].ptInst == ptDevInstance && s_atDevices[i].pvEvent != nullptr) {
      Os()->pfnSetEvent(s_atDevices[i].pvEvent);
      return;
    }
  }
}

// Takes the lowest free slot, so the first handle is 0x44520001 and the value of a closed handle
// is given out again later.
int32_t xDriverOpen(CIFXHANDLE* phDriver) {
  if (!s_fInit) return CIFX_DRV_NOT_INITIALIZED;
  if (phDriver == nullptr) return CIFX_INVALID_POINTER;
  TableLock tLock;
  if (!tLock) return CIFX_FUNCTION_FAILED;
  for (uint32_t i = 0; i < kMaxHandles; i++) {
    if (!s_afDriverOpen[i]) {
      s_afDriverOpen[i] = true;
      *phDriver = MakeHandle(kDriverTag, i);
      return CIFX_NO_ERROR;
    }
  }
  return CIFX_DRV_TOO_MANY_HANDLES;
}

// Frees the driver slot and nothing else. System-device handles opened through it are looked up
// without it and go on working until they are closed themselves.
int32_t xDriverClose(CIFXHANDLE hDriver) {
  TableLock tLock;
  const int i = HandleIndex(hDriver, kDriverTag);
  if (i < 0 || !s_afDriverOpen[i]) return CIFX_INVALID_HANDLE;
  s_afDriverOpen[i] = false;
  return CIFX_NO_ERROR;
}

int32_t xDriverGetInformation(CIFXHANDLE hDriver, uint32_t ulSize, void* pvDriverInfo) {
  if (!DriverOpen(hDriver)) return CIFX_INVALID_HANDLE;
  if (pvDriverInfo == nullptr) return CIFX_INVALID_POINTER;
  if (ulSize < sizeof(DRIVER_INFORMATION)) return CIFX_INVALID_BUFFERSIZE;
  DRIVER_INFORMATION tInfo = {};
  std::snprintf(tInfo.abDriverVersion, sizeof tInfo.abDriverVersion, "talo4 netX toolkit 1.0.1.0");
  tInfo.ulBoardCnt = s_ulDeviceCnt;
  // The structure is built locally and copied as bytes, so the caller's buffer needs no particular
  // alignment, and anything beyond the structure's size is left alone.
  std::memcpy(pvDriverInfo, &tInfo, sizeof tInfo);
  return CIFX_NO_ERROR;
}

// Meant to be called with board numbers from 0 upwards until it returns CIFX_NO_MORE_ENTRIES.
// Boards that failed to start are included; lBoardError tells why.
int32_t xDriverEnumBoards(CIFXHANDLE hDriver, uint32_t ulBoard, uint32_t ulSize, void* pvBoardInfo) {
  if (!DriverOpen(hDriver)) return CIFX_INVALID_HANDLE;
  if (pvBoardInfo == nullptr) return CIFX_INVALID_POINTER;
  if (ulBoard >= s_ulDeviceCnt) return CIFX_NO_MORE_ENTRIES;
  if (ulSize < sizeof(BOARD_INFORMATION)) return CIFX_INVALID_BUFFERSIZE;
  const Device& d = s_atDevices[ulBoard];
  BOARD_INFORMATION tInfo = {};
  tInfo.lBoardError = d.lStartError;
  CopyName(tInfo.abBoardName, d.ptInst->szName);
  CopyName(tInfo.abBoardAlias, d.ptInst->szAlias);
  tInfo.ulBoardID = ulBoard;
  tInfo.ulSystemError = Rd32(d, dpm::kSystemError);
  tInfo.ulPhysicalAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d.pbDpm));
  tInfo.ulIrqNumber = d.ptInst->bIrqNumber;
  tInfo.bIrqEnabled = d.fIrq ? 1 : 0;
  tInfo.ulChannelCnt = Rd32(d, dpm::kChannelCount);
  tInfo.ulDpmTotalSize = d.ulDpmSize;
  // The system information block lies at the very start of the memory, hence no offset.
  std::memcpy(&tInfo.tSystemInfo, d.pbDpm, sizeof tInfo.tSystemInfo);
  std::memcpy(pvBoardInfo, &tInfo, sizeof tInfo);
  return CIFX_NO_ERROR;
}

int32_t xDriverEnumChannels(CIFXHANDLE hDriver, uint32_t ulBoard, uint32_t ulChannel, uint32_t ulSize,
                            void* pvChannelInfo) {
  int32_t lRet = CIFX_NO_ERROR;
  const Device* pd = BoardOf(hDriver, ulBoard, &lRet);
  if (pd == nullptr) return lRet;
  if (pvChannelInfo == nullptr) return CIFX_INVALID_POINTER;
  const Device& d = *pd;
  // A device whose base firmware is not running counts as having no channels, so the enumeration
  // ends at once and no ident data is read.
  const uint32_t ulCount = Running(d) ? Rd32(d, dpm::kChannelCount) : 0;
  if (ulChannel >= ulCount || ulChannel >= 2) return CIFX_NO_MORE_ENTRIES;
  if (ulSize < sizeof(CHANNEL_INFORMATION)) return CIFX_INVALID_BUFFERSIZE;
  CHANNEL_INFORMATION tInfo = {};
  FillChannelInfo(d, ulChannel, &tInfo);
  tInfo.ulMailboxSize = CIFX_MAX_DATA_SIZE;
  std::memcpy(pvChannelInfo, &tInfo, sizeof tInfo);
  return CIFX_NO_ERROR;
}

// Opens or closes direct access to a board's memory. pvMemoryID points to a 32-bit number that
// receives the handle on opening and must be passed back for closing.
int32_t xDriverMemoryPointer(CIFXHANDLE hDriver, uint32_t ulBoard, uint32_t ulCmd, void* pvMemoryInfo) {
  int32_t lRet = CIFX_NO_ERROR;
  const Device* pd = BoardOf(hDriver, ulBoard, &lRet);
  if (pd == nullptr) return lRet;
  auto* ptMem = static_cast<MEMORY_INFORMATION*>(pvMemoryInfo);
  if (ptMem == nullptr || ptMem->pvMemoryID == nullptr) return CIFX_INVALID_POINTER;
  auto* pulId = static_cast<uint32_t*>(ptMem->pvMemoryID);
  TableLock tLock;
  if (!tLock) return CIFX_FUNCTION_FAILED;
  if (ulCmd == CIFX_MEM_PTR_CLOSE) {
    const int i = HandleIndex(reinterpret_cast<CIFXHANDLE>(static_cast<uintptr_t>(*pulId)), kMemoryTag);
    // The id must also belong to the board named in this call, so a mapping cannot be closed
    // through another board.
    if (i < 0 || !s_atMemory[i].fUsed || s_atMemory[i].ulDevice != ulBoard) return CIFX_INVALID_HANDLE;
    s_atMemory[i] = Handle{};
    *pulId = 0;
    return CIFX_NO_ERROR;
  }
  if (ulCmd != CIFX_MEM_PTR_OPEN) return CIFX_INVALID_COMMAND;
  if (ptMem->ppvMemoryPtr == nullptr || ptMem->pulMemorySize == nullptr || ptMem->pulChannelStartOffset == nullptr ||
      ptMem->pulChannelSize == nullptr)
    return CIFX_INVALID_POINTER;
  const Device& d = *pd;
  // Each channel has two 32-bit words in this table, its start offset and then its size: channel 1
  // has them at 8 and 12. A size of 0 means the channel has no area.
  if (ptMem->ulChannel >= 2 || Rd32(d, dpm::kChannelAreas + 8 * ptMem->ulChannel + 4) == 0) return CIFX_INVALID_CHANNEL;
  for (uint32_t i = 0; i < kMaxHandles; i++) {
    if (s_atMemory[i].fUsed) continue;
    // The slot records the opening only. The pointer handed out is the mapped memory itself, not a
    // copy, and it does not change when the slot is freed.
    s_atMemory[i].fUsed = true;
    s_atMemory[i].ulDevice = ulBoard;
    *pulId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(MakeHandle(kMemoryTag, i)));
    *ptMem->ppvMemoryPtr = d.pbDpm;
    *ptMem->pulMemorySize = d.ulDpmSize;
    *ptMem->pulChannelStartOffset = Rd32(d, dpm::kChannelAreas + 8 * ptMem->ulChannel);
    *ptMem->pulChannelSize = Rd32(d, dpm::kChannelAreas + 8 * ptMem->ulChannel + 4);
    return CIFX_NO_ERROR;
  }
  return CIFX_DRV_TOO_MANY_HANDLES;
}

// Does not ask for a running device, so a board that failed to start can still be opened, queried
// and reset.
int32_t xSysdeviceOpen(CIFXHANDLE hDriver, char* szBoard, CIFXHANDLE* phSysdevice) {
  if (!DriverOpen(hDriver)) return CIFX_INVALID_HANDLE;
  if (szBoard == nullptr || phSysdevice == nullptr) return CIFX_INVALID_POINTER;
  TableLock tLock;
  if (!tLock) return CIFX_FUNCTION_FAILED;
  const uint32_t ulDevice = FindDevice(szBoard);
  if (ulDevice == kMaxDevices) return CIFX_INVALID_BOARD;
  for (uint32_t i = 0; i < kMaxHandles; i++) {
    if (s_atSysdevices[i].fUsed) continue;
    s_atSysdevices[i].fUsed = true;
    s_atSysdevices[i].ulDevice = ulDevice;
    s_atDevices[ulDevice].ulOpenCnt++;
    *phSysdevice = MakeHandle(kSysdeviceTag, i);
    return CIFX_NO_ERROR;
  }
  return CIFX_DRV_TOO_MANY_HANDLES;
}

int32_t xSysdeviceClose(CIFXHANDLE hSysdevice) {
  TableLock tLock;
  const int i = HandleIndex(hSysdevice, kSysdeviceTag);
  if (i < 0 || !s_atSysdevices[i].fUsed) return CIFX_INVALID_HANDLE;
  Device& d = s_atDevices[s_atSysdevices[i].ulDevice];
  // Counted down only while above zero, so the counter cannot wrap round to a huge value.
  if (d.ulOpenCnt > 0) d.ulOpenCnt--;
  s_atSysdevices[i] = Handle{};
  return CIFX_NO_ERROR;
}

int32_t xSysdeviceReset(CIFXHANDLE hSysdevice, uint32_t ulTimeout) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  return ResetDevice(*pd, ulTimeout);
}

// The first command assembles its answer from single fields; the others copy a whole block of the
// memory as it stands. A buffer that is too small is refused, never partly filled.
int32_t xSysdeviceInfo(CIFXHANDLE hSysdevice, uint32_t ulCmd, uint32_t ulSize, void* pvInfo) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (pvInfo == nullptr) return CIFX_INVALID_POINTER;
  const Device& d = *pd;
  switch (ulCmd) {
    case CIFX_INFO_CMD_SYSTEM_INFORMATION: {
      if (ulSize < sizeof(SYSTEM_CHANNEL_INFORMATION)) return CIFX_INVALID_BUFFERSIZE;
      // Filled by position, so the values must stay in the order of the structure's members. The
      // last one is the number of open system-device handles, this one included.
      SYSTEM_CHANNEL_INFORMATION tInfo = {Rd32(d, dpm::kSystemError), d.ulDpmSize, Rd32(d, dpm::kMailboxBytes),
                                          Rd32(d, dpm::kDeviceNumber), Rd32(d, dpm::kSerialNumber), d.ulOpenCnt};
      std::memcpy(pvInfo, &tInfo, sizeof tInfo);
      return CIFX_NO_ERROR;
    }
    case CIFX_INFO_CMD_SYSTEM_INFO_BLOCK:
      if (ulSize < dpm::kSystemInfoBytes) return CIFX_INVALID_BUFFERSIZE;
      std::memcpy(pvInfo, d.pbDpm, dpm::kSystemInfoBytes);
      return CIFX_NO_ERROR;
    case CIFX_INFO_CMD_SYSTEM_CHANNEL_BLOCK:
      if (ulSize < dpm::kChannelBlockBytes * dpm::kChannelBlockCount) return CIFX_INVALID_BUFFERSIZE;
      std::memcpy(pvInfo, d.pbDpm + dpm::kChannelBlocks, dpm::kChannelBlockBytes * dpm::kChannelBlockCount);
      return CIFX_NO_ERROR;
    case CIFX_INFO_CMD_SYSTEM_STATUS_BLOCK:
      if (ulSize < dpm::kSystemStatusBytes) return CIFX_INVALID_BUFFERSIZE;
      std::memcpy(pvInfo, d.pbDpm + dpm::kSystemError, dpm::kSystemStatusBytes);
      return CIFX_NO_ERROR;
    default:
      return CIFX_INVALID_COMMAND;
  }
}

// Takes no lock, so the numbers are a snapshot that may be outdated by the time the caller acts on
// them. The handshake bits decide, not the counter: with a packet waiting and a counter of 0 the
// result is 1, and with none waiting it is 0 whatever the counter says. The send side reports 1
// for free and 0 for full.
int32_t xSysdeviceGetMBXState(CIFXHANDLE hSysdevice, uint32_t* pulRecvPktCount, uint32_t* pulSendPktCount) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (pulRecvPktCount == nullptr || pulSendPktCount == nullptr) return CIFX_INVALID_POINTER;
  const Mailbox m = SystemMailbox(*pd);
  if (!MailboxReady(*pd, m)) return CIFX_DEV_NOT_READY;
  *pulRecvPktCount = RecvWaiting(*pd, m) ? (Rd16(*pd, m.ulRecvCount) > 0 ? Rd16(*pd, m.ulRecvCount) : 1) : 0;
  *pulSendPktCount = SendFree(*pd, m) ? 1 : 0;
  return CIFX_NO_ERROR;
}

// Locks the send direction alone, so another thread can wait for a packet at the same time. The
// timeout applies to the lock and then again to the mailbox.
int32_t xSysdevicePutPacket(CIFXHANDLE hSysdevice, CIFX_PACKET* ptSendPkt, uint32_t ulTimeout) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (ptSendPkt == nullptr) return CIFX_INVALID_POINTER;
  if (ptSendPkt->tHeader.ulLen > CIFX_MAX_DATA_SIZE) return CIFX_INVALID_BUFFERSIZE;
  const Mailbox m = SystemMailbox(*pd);
  MailboxLock tLock(m, ulTimeout, Which::Send);
  if (!tLock) return CIFX_DEV_PUT_TIMEOUT;
  return PutLocked(*pd, m, ptSendPkt, ulTimeout);
}

int32_t xSysdeviceGetPacket(CIFXHANDLE hSysdevice, uint32_t ulSize, CIFX_PACKET* ptRecvPkt, uint32_t ulTimeout) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (ptRecvPkt == nullptr) return CIFX_INVALID_POINTER;
  // A smaller buffer could not even take the header, which the caller needs to make sense of the
  // packet.
  if (ulSize < kHeaderBytes) return CIFX_INVALID_BUFFERSIZE;
  const Mailbox m = SystemMailbox(*pd);
  MailboxLock tLock(m, ulTimeout, Which::Recv);
  if (!tLock) return CIFX_DEV_GET_TIMEOUT;
  // Passing false means a packet too large for the buffer is cut and removed from the mailbox, so
  // it cannot be fetched a second time.
  return GetLocked(*pd, m, ulSize, ptRecvPkt, ulTimeout, false);
}

int32_t xSysdeviceDownload(CIFXHANDLE hSysdevice, uint32_t ulChannel, uint32_t ulMode, char* szFileName,
                           uint8_t* pabFileData, uint32_t ulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                           PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (szFileName == nullptr || pabFileData == nullptr) return CIFX_INVALID_POINTER;
  // Callers may load modules only; the base firmware is loaded by StartDevice with its own mode.
  if (ulMode != DOWNLOAD_MODE_MODULE) return CIFX_INVALID_PARAMETER;
  return DownloadFile(*pd, ulChannel, ulMode, szFileName, pabFileData, ulFileSize, pfnCallback, pfnRecvPktCallback,
                      pvUser);
}

// The unnamed mode argument is ignored. *pulFileSize holds the buffer's size on entry and, on
// success, the file's length on return.
int32_t xSysdeviceUpload(CIFXHANDLE hSysdevice, uint32_t ulChannel, uint32_t, char* szFileName,
                         uint8_t* pabFileData, uint32_t* pulFileSize, PFN_PROGRESS_CALLBACK pfnCallback,
                         PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (szFileName == nullptr || pabFileData == nullptr || pulFileSize == nullptr) return CIFX_INVALID_POINTER;
  return UploadFile(*pd, ulChannel, szFileName, pabFileData, pulFileSize, pfnCallback, pfnRecvPktCallback, pvUser);
}

int32_t xSysdeviceFindFirstFile(CIFXHANDLE hSysdevice, uint32_t ulChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                                PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (ptDirectoryInfo == nullptr) return CIFX_INVALID_POINTER;
  return DirEntry(*pd, ulChannel, 0, ptDirectoryInfo, pfnRecvPktCallback, pvUser);
}

int32_t xSysdeviceFindNextFile(CIFXHANDLE hSysdevice, uint32_t ulChannel, CIFX_DIRECTORYENTRY* ptDirectoryInfo,
                               PFN_RECV_PKT_CALLBACK pfnRecvPktCallback, void* pvUser) {
  const Device* pd = SysDevice(hSysdevice);
  if (pd == nullptr) return CIFX_INVALID_HANDLE;
  if (ptDirectoryInfo == nullptr) return CIFX_INVALID_POINTER;
  // hList is what the previous call left there, at least 1. A 0 means that no first entry was
  // fetched with this structure. As the position lives in the caller's structure, several listings
  // can go on side by side.
  if (ptDirectoryInfo->hList == 0 || ptDirectoryInfo->hList > 0xFFFF) return CIFX_INVALID_PARAMETER;
  return DirEntry(*pd, ulChannel, ptDirectoryInfo->hList, ptDirectoryInfo, pfnRecvPktCallback, pvUser);
}

}  // extern "C"
