#pragma once
// The toolkit's own state and helpers, shared by its files (devices and
// the system channel in cifXToolkit.cpp, the communication channels in
// cifXChannel.cpp). Nothing outside this folder includes it.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cifXErrors.h"
#include "cifXToolkit.h"
#include "netXDpm.h"

namespace cifxtk {

namespace dpm = netxdpm;

constexpr uint32_t kMaxDevices = 8;
constexpr uint32_t kMaxHandles = 32;
constexpr uint32_t kMaxChannels = 2;  // communication channels a device may have
constexpr uint32_t kTransferTimeoutMs = 1000;
constexpr uint32_t kHeaderBytes = sizeof(CIFX_PACKET_HEADER);

// What the toolkit keeps of one communication channel of a device.
struct Channel {
  void* pvSendMutex = nullptr;
  void* pvRecvMutex = nullptr;
  void* pvIoMutex = nullptr;  // the process-data handshakes and the channel's states
  uint32_t ulOpenCnt = 0;
  uint32_t ulPutCnt = 0;
  uint32_t ulGetCnt = 0;
};

struct Device {
  PDEVICEINSTANCE ptInst = nullptr;
  uint8_t* pbDpm = nullptr;
  uint32_t ulDpmSize = 0;
  bool fIrq = false;
  int32_t lDmaMode = 0;
  int32_t lStartError = 0;
  void* pvMutex = nullptr;  // the system channel's send mailbox
  void* pvRecvMutex = nullptr;  // its receive mailbox
  void* pvEvent = nullptr;
  uint32_t ulOpenCnt = 0;
  Channel atChannels[kMaxChannels];
};

struct Handle {
  bool fUsed = false;
  uint32_t ulDevice = 0;
  uint32_t ulChannel = 0;
};

extern Device s_atDevices[kMaxDevices];
extern uint32_t s_ulDeviceCnt;
extern bool s_fInit;

inline const CIFX_OS_TABLE* Os() { return cifXTKitGetOsTable(); }

void Trace(const Device& d, uint32_t ulLevel, const char* szFormat, ...) __attribute__((format(printf, 3, 4)));

// The handle tables change under one mutex: every change is a few words.
class TableLock {
 public:
  TableLock();
  ~TableLock();
  explicit operator bool() const { return m_fTaken; }

 private:
  bool m_fTaken;
};

CIFXHANDLE MakeHandle(uint32_t ulTag, uint32_t ulIndex);
// The index of a handle this toolkit gave out with that tag, else -1; the
// handle is never dereferenced.
int HandleIndex(CIFXHANDLE h, uint32_t ulTag);
bool DriverOpen(CIFXHANDLE h);

inline uint32_t Rd32(const Device& d, uint32_t ulOff) {
  uint32_t v;
  std::memcpy(&v, d.pbDpm + ulOff, 4);
  return v;
}
inline uint16_t Rd16(const Device& d, uint32_t ulOff) {
  uint16_t v;
  std::memcpy(&v, d.pbDpm + ulOff, 2);
  return v;
}
inline void Wr32(const Device& d, uint32_t ulOff, uint32_t v) { std::memcpy(d.pbDpm + ulOff, &v, 4); }
inline uint32_t Flags(const Device& d, uint32_t ulOff) {
  return __atomic_load_n(reinterpret_cast<uint32_t*>(d.pbDpm + ulOff), __ATOMIC_ACQUIRE);
}
// The host's flag word is changed by tasks that hold different locks (a
// put, a get, a process-data exchange): each change is one atomic
// operation, so no task's toggle undoes another's.
inline void ToggleFlags(const Device& d, uint32_t ulOff, uint32_t ulBits) {
  __atomic_fetch_xor(reinterpret_cast<uint32_t*>(d.pbDpm + ulOff), ulBits, __ATOMIC_ACQ_REL);
}
inline void SetFlagBits(const Device& d, uint32_t ulOff, uint32_t ulBits, bool fOn) {
  if (fOn)
    __atomic_fetch_or(reinterpret_cast<uint32_t*>(d.pbDpm + ulOff), ulBits, __ATOMIC_ACQ_REL);
  else
    __atomic_fetch_and(reinterpret_cast<uint32_t*>(d.pbDpm + ulOff), ~ulBits, __ATOMIC_ACQ_REL);
}

bool CookieIs(const Device& d, const char* szCookie);
// The base firmware runs and its system channel answers.
bool Running(const Device& d);

// Until the condition holds or so many milliseconds pass. With the
// device's interrupt the deferred part's event wakes the wait; a polled
// device is looked at after each millisecond's sleep. The event is one
// per device: of two tasks waiting on it (two channels, or a channel and
// the system channel) one may take the other's wake-up, so each waits
// in slices and looks again after each.
constexpr uint32_t kEventSliceMs = 10;
template <class F>
bool WaitFor(const Device& d, uint32_t ulTimeout, F&& fReady) {
  const CIFX_OS_TABLE* os = Os();
  if (fReady()) return true;
  if (d.fIrq && d.pvEvent != nullptr) {
    // A slice that ran out counts whole; a wake-up counts the time it
    // took by the millisecond counter.
    uint32_t ulLeft = ulTimeout;
    while (ulLeft > 0) {
      const uint32_t ulSlice = ulLeft < kEventSliceMs ? ulLeft : kEventSliceMs;
      const uint32_t ulStart = os->pfnGetMilliSecCounter();
      const bool fTimedOut = os->pfnWaitEvent(d.pvEvent, ulSlice) != 0;
      if (fReady()) return true;
      const uint32_t ulUsed = fTimedOut ? ulSlice : os->pfnGetMilliSecCounter() - ulStart;
      ulLeft = ulUsed >= ulLeft ? 0 : ulLeft - ulUsed;
    }
    return false;
  }
  for (uint32_t ulWaited = 0; ulWaited < ulTimeout; ulWaited++) {
    os->pfnSleep(1);
    if (fReady()) return true;
  }
  return false;
}

// One pair of mailboxes with their handshake: the system channel's or a
// communication channel's. Offsets are from the memory's start.
struct Mailbox {
  uint32_t ulHostFlags;
  uint32_t ulNetxFlags;
  uint32_t ulRecvCount;
  uint32_t ulSend;
  uint32_t ulRecv;
  uint32_t ulReadyBit;
  void* pvSendMutex;
  void* pvRecvMutex;
};
Mailbox SystemMailbox(const Device& d);

bool MailboxReady(const Device& d, const Mailbox& m);
bool SendFree(const Device& d, const Mailbox& m);
bool RecvWaiting(const Device& d, const Mailbox& m);
int32_t PutLocked(const Device& d, const Mailbox& m, const CIFX_PACKET* ptPacket, uint32_t ulTimeout);
// fKeepShort: a packet longer than the caller's buffer stays in the
// mailbox (nothing copied); else the buffer takes what fits and the
// mailbox is freed.
int32_t GetLocked(const Device& d, const Mailbox& m, uint32_t ulSize, CIFX_PACKET* ptPacket, uint32_t ulTimeout,
                  bool fKeepShort);

// A mailbox's lock: a put and a get of two tasks do not wait for each
// other; an exchange (request and answer) holds both, the send mailbox's
// first.
enum class Which { Send, Recv, Both };
class MailboxLock {
 public:
  MailboxLock(const Mailbox& m, uint32_t ulTimeout, Which e = Which::Both);
  ~MailboxLock();
  explicit operator bool() const { return m_fTaken; }

 private:
  void* m_pvSend = nullptr;
  void* m_pvRecv = nullptr;
  bool m_fTaken = false;
};

// A mutex held for one scope (none taken: false).
class MutexLock {
 public:
  MutexLock(void* pvMutex, uint32_t ulTimeout);
  ~MutexLock();
  explicit operator bool() const { return m_pvMutex != nullptr; }

 private:
  void* m_pvMutex;
};

inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void CopyName(char* abOut, const char* szIn);
// The device of that board name (case-insensitive), else kMaxDevices.
uint32_t FindDevice(const char* szBoard);
bool ShortName(const char* szName, char* abOut);

// The system channel's file services, for a device's own files or a
// communication channel's (the caller holds no mailbox lock).
int32_t DownloadFile(const Device& d, uint32_t ulChannel, uint32_t ulMode, const char* szName, const uint8_t* pabData,
                     uint32_t ulSize, PFN_PROGRESS_CALLBACK pfnProgress, PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser);
int32_t UploadFile(const Device& d, uint32_t ulChannel, const char* szName, uint8_t* pabData, uint32_t* pulSize,
                   PFN_PROGRESS_CALLBACK pfnProgress, PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser);
int32_t DirEntry(const Device& d, uint32_t ulChannel, uint32_t ulIndex, CIFX_DIRECTORYENTRY* ptEntry,
                 PFN_RECV_PKT_CALLBACK pfnRecv, void* pvUser);

// A system reset of the device: the base firmware restarts without its
// modules.
int32_t ResetDevice(const Device& d, uint32_t ulTimeout);

// The channels' part of the start and the end of a device.
bool CreateChannels(Device& d);
void DeleteChannels(Device& d);
void ForgetChannelHandles();
// The identification of channel c's firmware into a channel information
// record (board name and alias, device and serial number, firmware).
void FillChannelInfo(const Device& d, uint32_t ulChannel, CHANNEL_INFORMATION* ptInfo);

}  // namespace cifxtk
