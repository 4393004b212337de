// Operating-system part of the serial-port component: the tty devices of
// the I/O system, their FIO requests, and reads and writes with a time-out
// measured in milliseconds of the time base.
#include "SysCom.h"

#include <fcntl.h>

#include <climits>

#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "SysTime.h"
#include "iosLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"
#include "ttyDrv.h"

// Carries out the port operations on tty devices of the VxWorks I/O system. A port handle is the
// device's descriptor in pointer form, and the operations turn it back through FdOf before
// touching the device. Reads and writes without a time-out make a single I/O call, while those
// with one loop against the millisecond clock of ComTimeMs. SysComOSInit must run first and the
// CH_INIT_SYSTEM hook after it; until then the clock falls back on the system ticks.
static PF_CREATEINSTANCE s_pfCMCreateInstance = nullptr;

static ICmpLog* pICmpLog = nullptr;
static ICmpSettings* pICmpSettings = nullptr;
static ICmpEventMgr* pICmpEventMgr = nullptr;
static ICM* pICM = nullptr;
// Separate from the pointer of the same name in SysCom.cpp, as both are static. ComTimeMs accepts
// null here.
static ISysTime* pISysTime = nullptr;

// One tick is the shortest useful sleep; at 60 ticks per second it is about 17 ms, which is also
// how finely a read time-out is kept.
#define SYSCOM_POLL_TICKS 1

// Accepts values from 0 to INT_MAX, so a wider handle is refused instead of being cut to some
// other descriptor. On false *pFd is not written, and callers must return without using it.
static bool FdOf(RTS_HANDLE hCom, int* pFd) {
  if (hCom == RTS_INVALID_HANDLE) return false;
  intptr_t v = reinterpret_cast<intptr_t>(hCom);
  if (v < 0 || v > INT_MAX) return false;
  *pFd = static_cast<int>(v);
  return true;
}

static void SetResult(RTS_RESULT* pResult, RTS_RESULT r) {
  if (pResult != nullptr) *pResult = r;
}

// Milliseconds of the time base; without it the same count from the
// system ticks, so that a time-out always ends.
static RTS_UI32 ComTimeMs(void) {
  if (pISysTime != nullptr) return pISysTime->ISysTimeGetMs();
  int rate = sysClkRateGet();
  // Multiplying in 64 bits before dividing keeps the fraction of a second: 5 ticks at rate 60 give
  // 5000 / 60 = 83 ms. A rate that is not positive counts as 1 to avoid dividing by zero.
  return static_cast<RTS_UI32>(tick64Get() * 1000 / static_cast<UINT64>(rate > 0 ? rate : 1));
}

RTS_HANDLE SysComOSOpenDevice(const char* pszDevice) {
  int fd = vx::open(pszDevice, O_RDWR, 0);
  if (fd < 0) return RTS_INVALID_HANDLE;
  // Descriptor 0 becomes a handle of value 0, so a null handle does not mean "none".
  return reinterpret_cast<RTS_HANDLE>(static_cast<intptr_t>(fd));
}

RTS_RESULT SysComSetSettings(RTS_HANDLE hCom, COM_Settings* pSettings, COM_SettingsEx*) {
  int fd;
  if (!FdOf(hCom, &fd) || pSettings == nullptr) return ERR_FAILED;
  // Stops at the first request that fails and leaves the earlier ones in effect; SysComOpen2
  // therefore closes the port on any error.
  if (vx::ioctl(fd, FIOBAUDRATE, static_cast<intptr_t>(pSettings->ulBaudrate)) < 0) return ERR_FAILED;
  if (vx::ioctl(fd, FIORBUFSET, SYSCOM_BUFFER_SIZE) < 0) return ERR_FAILED;
  if (vx::ioctl(fd, FIOWBUFSET, SYSCOM_BUFFER_SIZE) < 0) return ERR_FAILED;
  // Only checks that the device is a tty.
  if (vx::ioctl(fd, FIOGETOPTIONS, 0) < 0) return ERR_FAILED;
  // Raw: no echo, no line editing, no software flow control.
  if (vx::ioctl(fd, FIOSETOPTIONS, OPT_RAW) < 0) return ERR_FAILED;
  return ERR_OK;
}

RTS_RESULT SysComClose(RTS_HANDLE hCom) {
  int fd;
  if (!FdOf(hCom, &fd)) return ERR_FAILED;
  // The system may give the same descriptor number to a later open, so a handle must not be used
  // after its close.
  return vx::close(fd) == 0 ? ERR_OK : ERR_FAILED;
}

RTS_RESULT SysComPurge(RTS_HANDLE hCom) {
  int fd;
  if (!FdOf(hCom, &fd)) return ERR_FAILED;
  // Discards what is waiting in both the input and the output buffer.
  return vx::ioctl(fd, FIOFLUSH, 0) < 0 ? ERR_FAILED : ERR_OK;
}

RTS_UI32 SysComWrite(RTS_HANDLE hCom, const RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout,
                     RTS_RESULT* pResult) {
  RTS_UI32 ulStart = ComTimeMs();
  int fd;
  if (!FdOf(hCom, &fd) || (pbyBuffer == nullptr && ulSize > 0)) {
    SetResult(pResult, ERR_PARAMETER);
    return 0;
  }
  if (ulTimeout == 0) {
    ssize_t n = vx::write(fd, pbyBuffer, ulSize);
    if (n < 0) {
      SetResult(pResult, ERR_FAILED);
      return 0;
    }
    // One write without a time-out has to take everything: a short count is returned together with
    // ERR_FAILED.
    SetResult(pResult, static_cast<RTS_UI32>(n) < ulSize ? ERR_FAILED : ERR_OK);
    return static_cast<RTS_UI32>(n);
  }
  RTS_UI32 ulDone = 0;
  // The unsigned difference stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. With ulSize 0 the loop is skipped and the result is ERR_OK.
  while (ulDone < ulSize && static_cast<RTS_UI32>(ComTimeMs() - ulStart) < ulTimeout) {
    ssize_t n = vx::write(fd, pbyBuffer + ulDone, ulSize - ulDone);
    if (n <= 0) {
      SetResult(pResult, ERR_FAILED);
      // Bytes already written are still reported, so that the caller knows where the transfer
      // stopped.
      return ulDone;
    }
    ulDone += static_cast<RTS_UI32>(n);
  }
  SetResult(pResult, ulDone < ulSize ? ERR_TIMEOUT : ERR_OK);
  return ulDone;
}

// With a time-out the port is polled; between polls the task sleeps one
// tick, so that tasks of lower priority run while it waits.
RTS_UI32 SysComRead(RTS_HANDLE hCom, RTS_UI8* pbyBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeout,
                    RTS_RESULT* pResult) {
  RTS_UI32 ulStart = ComTimeMs();
  int fd;
  if (!FdOf(hCom, &fd) || (pbyBuffer == nullptr && ulSize > 0)) {
    SetResult(pResult, ERR_PARAMETER);
    return 0;
  }
  if (ulTimeout == 0) {
    ssize_t n = vx::read(fd, pbyBuffer, ulSize);
    if (n <= 0) {
      SetResult(pResult, ERR_FAILED);
      return 0;
    }
    // Unlike in a write, fewer bytes than asked for are a success here: a tty read returns what is
    // there.
    SetResult(pResult, ERR_OK);
    return static_cast<RTS_UI32>(n);
  }
  RTS_UI32 ulDone = 0;
  while (ulDone < ulSize && static_cast<RTS_UI32>(ComTimeMs() - ulStart) < ulTimeout) {
    int iWaiting = 0;
    // Asking first keeps the read below from blocking past the time-out. A failing request counts
    // as "nothing waiting" and so ends in ERR_TIMEOUT.
    if (vx::ioctl(fd, FIONREAD, reinterpret_cast<intptr_t>(&iWaiting)) < 0 || iWaiting <= 0) {
      taskDelay(SYSCOM_POLL_TICKS);
      continue;
    }
    RTS_UI32 ulWant = ulSize - ulDone;
    // With 10 bytes wanted and 4 waiting, this reads 4 and leaves 6 for later rounds.
    if (static_cast<RTS_UI32>(iWaiting) < ulWant) ulWant = static_cast<RTS_UI32>(iWaiting);
    ssize_t n = vx::read(fd, pbyBuffer + ulDone, ulWant);
    if (n <= 0) {
      SetResult(pResult, ERR_FAILED);
      return ulDone;
    }
    ulDone += static_cast<RTS_UI32>(n);
  }
  SetResult(pResult, ulDone < ulSize ? ERR_TIMEOUT : ERR_OK);
  return ulDone;
}

RTS_RESULT SysComOSInit(INIT_STRUCT* pInit) {
  s_pfCMCreateInstance = pInit != nullptr ? pInit->pfCMCreateInstance : nullptr;
  pICmpLog = nullptr;
  pICmpSettings = nullptr;
  pICmpEventMgr = nullptr;
  pICM = nullptr;
  pISysTime = nullptr;
  return ERR_OK;
}

RTS_RESULT SysComOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  // The other hooks need nothing here and are answered with ERR_OK.
  if (ulHook == CH_INIT_SYSTEM) {
    CMP_IMPORT(pICmpLog, ICmpLog, CLASSID_CCmpLog, ITFID_ICmpLog);
    CMP_IMPORT(pICmpSettings, ICmpSettings, CLASSID_CCmpSettings, ITFID_ICmpSettings);
    CMP_IMPORT(pICmpEventMgr, ICmpEventMgr, CLASSID_CCmpEventMgr, ITFID_ICmpEventMgr);
    CMP_IMPORT(pICM, ICM, CLASSID_CCM, ITFID_ICM);
    CMP_IMPORT(pISysTime, ISysTime, CLASSID_CSysTime, ITFID_ISysTime);
  }
  return ERR_OK;
}
