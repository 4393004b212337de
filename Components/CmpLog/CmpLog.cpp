/*
 * Keeps log entries in one memory ring per logger, passes them to back-ends and serves them to
 * online clients. LogAdd goes through LogAddArg, which filters, and AddEntry, which fills a slot
 * under the log lock; a dump may follow, then the log event. Dumps run from each back-end's own
 * position, right after an entry or in the communication cycle. Entries added before the component
 * starts collect in a static array that the standard logger takes over. The hooks set the order:
 * list lock and standard logger, imports, settings, event and service, and at exit the last dump
 * before the loggers go.
 */
#include "CmpLog.h"

#include <cstdio>
#include <cstring>

#include "CM.h"
#include "CMUtils.h"
#include "CmpEventMgr.h"
#include "CmpIecHandle.h"
#include "CmpLogFile.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpUserMgr.h"
#include "SysMem.h"
#include "SysInt.h"
#include "SysSem.h"
#include "SysTime.h"
#include "SysTimeRtc.h"

#define LOG_MEM_NAME "CmpLog"
#define LOG_USER_OBJECT "Device.Logger"
#define LOG_MAX_BACKENDS 3
#define CLASSID_CSysOut 267

// A position equal to the logger's write index means that this back-end has got everything in the
// ring.
typedef struct {
  ICmpLogBackend* pIBackend;  // null: free slot
  CLASSID ClassId;
  RTS_HANDLE hBackend;
  RTS_I32 iDumpPos;           // next ring index to pass; -1: from the oldest
} LogBackendSlot;

// The handle of a logger is its record; its options come first.
typedef struct tagLogger {
  // iMaxEntries in here is the modulus of the ring, so it may change only together with the array
  // and both indices, as logReshape does it.
  LogOptions options;
  RTS_UI32 ulCreationTime;
  // The slot the next entry goes to. When it equals iOldestIndex the ring is full, not empty;
  // empty is told by -1 in iOldestIndex alone.
  RTS_I32 iWriteIndex;
  RTS_I32 iOldestIndex;        // -1 while empty
  RTS_I32 iBackendCount;
  // Test-and-set flag that lets one caller at a time into LogDumpEntries.
  RTS_UI32 ulDumpBusy;
  LogEntry* pEntries;
  LogBackendSlot backends[LOG_MAX_BACKENDS];
  RTS_I32 iCapacity;           // entries the array holds
  struct tagLogger* pNext;     // logger order; the standard logger first
} Logger;

CMP_CM_STATICS

#define CMPLOG_IMPORTS(I) \
  I(CmpSettings) I(CmpBinTagUtil) I(CmpSrv) I(CmpUserMgr) I(SysTime) I(SysTimeRtc) I(CmpEventMgr) I(SysInt)
CMP_IMPORT_POINTERS(CMPLOG_IMPORTS)

static Logger s_StaticLoggerPool;
static bool s_bStaticLoggerUsed = false;
static Logger* s_pFirstLogger = nullptr;
// A valid handle here also tells that the component has started: without it LogCreate refuses and
// LogAddArg collects early entries.
static RTS_HANDLE s_hLoggerPool = RTS_INVALID_HANDLE;  // lock of the logger list
static RTS_HANDLE s_hStdLogger = RTS_INVALID_HANDLE;
static LogEntry s_StdLogEntries[LOG_STD_MAX_ENTRIES];
// The next slot for an early entry. It goes back to 0 at the end of the array, and
// s_bStdLogWrapped then tells that the slots from here on hold older entries.
static RTS_I32 s_iStdLogEntries = 0;
static bool s_bStdLogWrapped = false;
// Null, or pointing at the one copy below: a newer notification replaces one that was not fetched
// yet.
static LogEntry* s_pNotifyUser = nullptr;
static LogEntry s_logNotifyUser;
static RTS_HANDLE s_hSem = RTS_INVALID_HANDLE;
static RTS_I32 s_bUseInteruptLock = 0;
static RTS_HANDLE s_hEventLogAdd = RTS_INVALID_HANDLE;
static bool s_bLockLive = false;  // from CH_INIT_SYSTEM to CH_EXIT

/* ---- locks and memory ----------------------------------------------------- */

// How one entry into the log lock was made, so that it is left the same
// way even if the interrupt component came in between.
typedef struct {
  bool bIntLock;
  bool bSem;
  RTS_UI32 ulParam;
} LogLockState;

// The log lock: the global interrupt lock when the settings ask for it
// ("UseIntDisable") or no semaphore could be had, else the semaphore;
// none before the start and after the exit.
static LogLockState LogEnterCriticalSection(void) {
  LogLockState st = {false, false, 0};
  if (pISysInt != nullptr && s_bLockLive && (s_bUseInteruptLock || s_hSem == RTS_INVALID_HANDLE)) {
    // If interrupts can't be disabled, the semaphore below is tried instead. When neither is to be
    // had, both flags stay false and the caller goes on without a lock.
    st.bIntLock = pISysInt->ISysIntDisableAll(&st.ulParam) == ERR_OK;
    if (st.bIntLock) return st;
  }
  if (s_hSem != RTS_INVALID_HANDLE) st.bSem = SysSemEnter(s_hSem) == ERR_OK;
  return st;
}

static void LogLeaveCriticalSection(LogLockState st) {
  if (st.bIntLock && pISysInt != nullptr) pISysInt->ISysIntEnableAll(&st.ulParam);
  if (st.bSem && s_hSem != RTS_INVALID_HANDLE) SysSemLeave(s_hSem);
}

static void LogInitCriticalSection(void) {
  if (s_hSem == RTS_INVALID_HANDLE) s_hSem = SysSemCreate(nullptr);
  // Set even when no semaphore could be created: the interrupt lock then takes over as soon as the
  // interrupt component is imported.
  s_bLockLive = true;
}

static void LogExitCriticalSection(void) {
  // Loggers are still dumped and deleted in CH_EXIT_SYSTEM after this; with the flag off and the
  // handle invalid, those steps run without the log lock.
  s_bLockLive = false;
  if (s_hSem != RTS_INVALID_HANDLE) SysSemDelete(s_hSem);
  s_hSem = RTS_INVALID_HANDLE;
}

// Covers the links of the logger list, not the contents of a logger: callers give it back before
// they work with the record they found.
static void logListLock(void) {
  if (s_hLoggerPool != RTS_INVALID_HANDLE) SysSemEnter(s_hLoggerPool);
}

static void logListUnlock(void) {
  if (s_hLoggerPool != RTS_INVALID_HANDLE) SysSemLeave(s_hLoggerPool);
}

static void* logAlloc(size_t size) {
  RTS_RESULT r = ERR_OK;
  return SysMemAllocData(LOG_MEM_NAME, size, &r);
}

static void logFree(void* p) {
  if (p != nullptr) SysMemFreeData(LOG_MEM_NAME, p);
}

/* ---- loggers ---------------------------------------------------------------- */

static bool logPoolExists(void) { return s_hLoggerPool != RTS_INVALID_HANDLE; }

// Resolves 0 to the standard logger; null for -1, a handle that is no
// logger, or 0 while the standard logger does not exist.
static Logger* logGet(RTS_HANDLE hLogger) {
  if (hLogger == RTS_INVALID_HANDLE) return nullptr;
  if (hLogger == nullptr) hLogger = s_hStdLogger;
  if (hLogger == RTS_INVALID_HANDLE) return nullptr;
  logListLock();
  // The handle is only compared with the records in the list, never followed, so a stale or
  // foreign value gives null instead of an access through it.
  Logger* p = s_pFirstLogger;
  while (p != nullptr && p != static_cast<Logger*>(hLogger)) p = p->pNext;
  logListUnlock();
  return p;
}

static RTS_UI32 logRtcSeconds(void) {
  if (pISysTimeRtc == nullptr) return 0;
  RTS_RESULT r = ERR_OK;
  return pISysTimeRtc->ISysTimeRtcGet(&r);
}

// With 500 slots, oldest 490 and write index 3, the count is (3 - 490 + 500) % 500 = 13. Equal
// indices would come out as 0 in that formula, which is why the full ring is answered before it.
static RTS_I32 logEntryCount(const Logger* p) {
  if (p->iOldestIndex < 0) return 0;
  if (p->iOldestIndex == p->iWriteIndex) return p->options.iMaxEntries;
  return (p->iWriteIndex - p->iOldestIndex + p->options.iMaxEntries) % p->options.iMaxEntries;
}

static RTS_RESULT logAddOptions(Logger* p);

RTS_HANDLE LogOpen(const char* pszName, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (pszName == nullptr) {
    r = ERR_PARAMETER;
  } else {
    logListLock();
    for (Logger* p = s_pFirstLogger; p != nullptr; p = p->pNext) {
      // The settings can give the first logger another name. It must still be found under the
      // standard name and under an empty one, so its place in the list counts here.
      bool bStd = p == s_pFirstLogger &&
                  (pszName[0] == '\0' || strcmp(pszName, LOG_STD_LOGGER_NAME) == 0);
      if (bStd || strcmp(p->options.szName, pszName) == 0) {
        h = p;
        r = ERR_OK;
        break;
      }
    }
    logListUnlock();
  }
  if (pResult != nullptr) *pResult = r;
  return h;
}

// Creating a name that exists already returns that logger with ERR_OK and leaves its options as
// they are. A new logger needs the list lock to exist and at least one entry of room.
RTS_HANDLE LogCreate(LogOptions* pOptions, RTS_RESULT* pResult) {
  auto fail = [pResult](RTS_RESULT r) {
    if (pResult != nullptr) *pResult = r;
    return RTS_INVALID_HANDLE;
  };
  if (pOptions == nullptr) return fail(ERR_PARAMETER);
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = LogOpen(pOptions->szName, &r);
  if (h != RTS_INVALID_HANDLE) {
    if (pResult != nullptr) *pResult = ERR_OK;
    return h;
  }
  if (!logPoolExists()) return fail(ERR_NOTINITIALIZED);
  if (pOptions->iMaxEntries <= 0) return fail(ERR_PARAMETER);
  Logger* p;
  // The first logger takes the static record and needs no memory for it; later ones are allocated.
  // LogDelete tells the two apart by address and makes the static record available again.
  if (!s_bStaticLoggerUsed) {
    s_bStaticLoggerUsed = true;
    p = &s_StaticLoggerPool;
  } else {
    p = static_cast<Logger*>(logAlloc(sizeof(Logger)));
    if (p == nullptr) return fail(ERR_NOMEMORY);
  }
  memset(p, 0, sizeof(*p));
  p->iOldestIndex = -1;
  p->options = *pOptions;
  p->options.szName[sizeof(p->options.szName) - 1] = '\0';
  for (auto& s : p->backends) {
    s.hBackend = RTS_INVALID_HANDLE;
    s.iDumpPos = -1;
  }
  if (strcmp(p->options.szName, LOG_STD_LOGGER_NAME) == 0 &&
      p->options.iMaxEntries <= LOG_STD_MAX_ENTRIES) {
    // The entries added before the logger existed become its first ones.
    p->pEntries = s_StdLogEntries;
    p->iCapacity = LOG_STD_MAX_ENTRIES;
    // With 500 slots and 7 early entries the ring starts with oldest 0 and write index 7. If the
    // array had wrapped and 3 newer entries lie at its front, both indices become 3, which means a
    // full ring with the oldest entry in slot 3.
    p->iWriteIndex = s_iStdLogEntries % p->options.iMaxEntries;
    if (s_iStdLogEntries > 0 || s_bStdLogWrapped) {
      p->iOldestIndex = s_bStdLogWrapped ? p->iWriteIndex : 0;
      // Early entries were stored without a time, so they get the time of the takeover. Slots
      // still unused get it too, which does no harm since AddEntry clears a slot before filling
      // it.
      RTS_UI32 now = logRtcSeconds();
      for (auto& e : s_StdLogEntries) e.tTimestamp = now;
    }
  } else {
    p->pEntries = static_cast<LogEntry*>(
        logAlloc(sizeof(LogEntry) * static_cast<size_t>(p->options.iMaxEntries)));
    // Undoes what was done so far: the logger is not in the list yet, so only the record has to be
    // given back.
    if (p->pEntries == nullptr) {
      if (p == &s_StaticLoggerPool)
        s_bStaticLoggerUsed = false;
      else
        logFree(p);
      return fail(ERR_NOMEMORY);
    }
    p->iCapacity = p->options.iMaxEntries;
  }
  p->ulCreationTime = logRtcSeconds();
  logListLock();
  // Appends at the end, which keeps the standard logger first when it is created first. LogOpen
  // relies on that place, and AddBackend uses the place in the list as the logger's number in the
  // settings.
  Logger** pp = &s_pFirstLogger;
  while (*pp != nullptr) pp = &(*pp)->pNext;
  *pp = p;
  logListUnlock();
  // The options become the logger's own entries and pass its filter like others; a disabled logger
  // or one without LOG_INFO in its filter stores none of them.
  logAddOptions(p);
  if (pResult != nullptr) *pResult = ERR_OK;
  return p;
}

// A logger has no open count: closing changes nothing, and the record lives until LogDelete.
RTS_RESULT LogClose(RTS_HANDLE hLogger) {
  return hLogger == RTS_INVALID_HANDLE ? ERR_PARAMETER : ERR_OK;
}

static void logUnregisterAll(Logger* p);

// The standard logger can't be deleted through 0, only through its real handle. Disabling comes
// first so that no new entries arrive, then the last dump while the back-ends are still
// registered, then the back-ends, the list entry and the memory.
RTS_RESULT LogDelete(RTS_HANDLE hLogger) {
  if (hLogger == RTS_INVALID_HANDLE || hLogger == nullptr) return ERR_PARAMETER;
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  if (p->pEntries == nullptr) return ERR_NOMEMORY;
  p->options.bEnable = 0;
  if (p->options.uiType & LT_DUMP_ON_CLOSE) LogDumpEntries(p);
  logUnregisterAll(p);
  logListLock();
  for (Logger** pp = &s_pFirstLogger; *pp != nullptr; pp = &(*pp)->pNext)
    if (*pp == p) {
      *pp = p->pNext;
      break;
    }
  logListUnlock();
  if (p->pEntries != s_StdLogEntries) logFree(p->pEntries);
  if (p->pEntries == s_StdLogEntries) {
    // A later start collects its early entries afresh.
    memset(s_StdLogEntries, 0, sizeof(s_StdLogEntries));
    s_iStdLogEntries = 0;
    s_bStdLogWrapped = false;
  }
  // Without this, an entry for handle 0 would be looked up under the address of a record that is
  // gone. From here on such an entry fails while the list lock exists, and is collected as an
  // early one after that.
  if (p == static_cast<Logger*>(s_hStdLogger)) s_hStdLogger = RTS_INVALID_HANDLE;
  memset(p, 0, sizeof(*p));
  if (p == &s_StaticLoggerPool)
    s_bStaticLoggerUsed = false;
  else
    logFree(p);
  return ERR_OK;
}

// Hands out a pointer into the live record, not a copy: changes through it take effect at once,
// and it ends with LogDelete.
RTS_RESULT LogGetOptions(RTS_HANDLE hLogger, LogOptions** ppOptions) {
  Logger* p = logGet(hLogger);
  if (p == nullptr || ppOptions == nullptr) return ERR_PARAMETER;
  *ppOptions = &p->options;
  return ERR_OK;
}

// A logger with LT_NO_DISABLE refuses both this and LogDisable, so its enable flag stays as its
// options set it.
RTS_RESULT LogEnable(RTS_HANDLE hLogger) {
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  if (p->options.uiType & LT_NO_DISABLE) return ERR_FAILED;
  p->options.bEnable = 1;
  return ERR_OK;
}

RTS_RESULT LogDisable(RTS_HANDLE hLogger) {
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  if (p->options.uiType & LT_NO_DISABLE) return ERR_FAILED;
  p->options.bEnable = 0;
  return ERR_OK;
}

RTS_RESULT LogSetFilter(RTS_HANDLE hLogger, RTS_UI32 uiFilter) {
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  p->options.uiFilter = uiFilter;
  return ERR_OK;
}

// An unknown logger is answered with ERR_PARAMETER in place of a filter value.
RTS_UI32 LogGetFilter(RTS_HANDLE hLogger) {
  Logger* p = logGet(hLogger);
  return p != nullptr ? p->options.uiFilter : ERR_PARAMETER;
}

/* ---- adding entries ------------------------------------------------------------- */

static void logFormat(char* pszOut, size_t size, const char* pszInfo, va_list argList) {
  if (pszInfo == nullptr) {
    pszOut[0] = '\0';
    return;
  }
  // The same argument list is read again for the log event after the entry is stored. Formatting
  // uses up a va_list, so each reader works on its own copy.
  va_list ap;
  va_copy(ap, argList);
  vsnprintf(pszOut, size, pszInfo, ap);
  va_end(ap);
}

// The seconds are stored first and replaced when one of the other time bits is set and its clock
// answers; if that clock fails, the earlier value stays. With no time bit the stamp remains 0.
// Microseconds and nanoseconds are cut to 32 bits and so start again after about 71 minutes and
// 4.3 seconds.
static void logStamp(const Logger* p, LogEntry* e) {
  RTS_UI32 type = p->options.uiType;
  if ((type & LT_TIMESTAMP_RTC) && pISysTimeRtc != nullptr) e->tTimestamp = logRtcSeconds();
  RTS_UI64 t = 0;
  if (type & LT_TIMESTAMP_RTC_HIGHRES) {
    if (pISysTimeRtc != nullptr && pISysTimeRtc->ISysTimeRtcHighResGet(&t) == ERR_OK)
      e->tTimestamp = t;
  } else if (type & LT_TIMESTAMP_MS) {
    if (pISysTime != nullptr) e->tTimestamp = pISysTime->ISysTimeGetMs();
  } else if (type & LT_TIMESTAMP_US) {
    if (pISysTime != nullptr && pISysTime->ISysTimeGetUs(&t) == ERR_OK)
      e->tTimestamp = static_cast<RTS_UI32>(t);
  } else if (type & LT_TIMESTAMP_NS) {
    if (pISysTime != nullptr && pISysTime->ISysTimeGetNs(&t) == ERR_OK)
      e->tTimestamp = static_cast<RTS_UI32>(t);
  }
}

static RTS_RESULT AddEntry(Logger* p, CMPID CmpId, int iClassID, RTS_RESULT iErrorID,
                           int iInfoID, const char* pszInfo, va_list argList) {
  if (p->pEntries == nullptr) return ERR_NOMEMORY;
  LogLockState lock = LogEnterCriticalSection();
  RTS_I32 max = p->options.iMaxEntries;
  RTS_I32 idx = p->iWriteIndex;
  // The slot is reserved before it is filled. In a full ring of 4 with both indices at 2, the new
  // entry overwrites slot 2 and both indices move to 3, so the oldest entry is lost and the ring
  // stays full. In an empty ring the new slot becomes the oldest.
  p->iWriteIndex = (p->iWriteIndex + 1) % max;
  LogEntry* e = &p->pEntries[idx];
  memset(e, 0, sizeof(*e));
  if (p->iOldestIndex < 0)
    p->iOldestIndex = idx;
  else if (p->iOldestIndex == idx)
    p->iOldestIndex = (p->iOldestIndex + 1) % max;
  logStamp(p, e);
  e->iClassId = iClassID;
  e->iErrorId = iErrorID;
  e->iInfoId = iInfoID;
  size_t n = 0;
  if (iClassID == LOG_INFO_TIMESTAMP_RELATIVE) {
    const LogEntry* prev = &p->pEntries[idx == 0 ? max - 1 : idx - 1];
    // The difference is taken in 32 bits and then read as signed, so a counter that started again
    // in between still gives the right distance: from 0xFFFFFFF0 to 0x10 are 32 units.
    long diff = static_cast<long>(static_cast<RTS_I32>(static_cast<RTS_UI32>(e->tTimestamp) -
                                                       static_cast<RTS_UI32>(prev->tTimestamp)));
    int m = snprintf(e->szInfo, sizeof(e->szInfo), "<TimeRel>%ld</TimeRel>", diff);
    n = m > 0 ? static_cast<size_t>(m) : 0;
    // snprintf returns the length it wanted, which may exceed the field; the limit keeps the start
    // of the text that follows inside szInfo.
    if (n >= sizeof(e->szInfo)) n = sizeof(e->szInfo) - 1;
  }
  logFormat(e->szInfo + n, sizeof(e->szInfo) - n, pszInfo, argList);
  // Written last, because a dump skips slots whose component id is 0: an entry still being filled
  // is not passed on half done.
  e->CmpId = CmpId;
  // The notification is a copy: the ring may be freed (the logger
  // deleted, its array resized) before it is fetched.
  if (iClassID & LOG_USER_NOTIFY) {
    s_logNotifyUser = *e;
    s_pNotifyUser = &s_logNotifyUser;
  }
  LogLeaveCriticalSection(lock);
  return ERR_OK;
}

// The log event, outside the lock, in the adding task.
static void logPostAdd(Logger* p, CMPID CmpId, int iClassID, RTS_RESULT iErrorID, int iInfoID,
                       const char* pszInfo, va_list argList) {
  if (pICmpEventMgr == nullptr || s_hEventLogAdd == RTS_INVALID_HANDLE) return;
  va_list args;
  va_copy(args, argList);
  // The record and the argument copy lie on this stack, so a handler can use them only while the
  // post runs.
  EVTPARAM_CmpLogAdd rec = {p, CmpId, iClassID, iErrorID, iInfoID, pszInfo, &args};
  pICmpEventMgr->IEventPost2(s_hEventLogAdd, EVTPARAMID_CmpLog_LogAdd, EVTVERSION_CmpLog_LogAdd, &rec);
  va_end(args);
}

RTS_RESULT LogAddArg(RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID,
                     int iInfoID, const char* pszInfo, va_list argList) {
  if (hLogger == RTS_INVALID_HANDLE) return ERR_PARAMETER;
  // There are two cases without a standard logger: with the list lock present the entry is
  // refused, and before the start it goes into the static array.
  if (hLogger == nullptr && s_hStdLogger == RTS_INVALID_HANDLE) {
    if (logPoolExists()) return ERR_FAILED;
    // Before the logger component runs: keep the newest 500 entries.
    LogEntry* e = &s_StdLogEntries[s_iStdLogEntries];
    memset(e, 0, sizeof(*e));
    e->CmpId = CmpId;
    e->iClassId = iClassID;
    e->iErrorId = iErrorID;
    e->iInfoId = iInfoID;
    logFormat(e->szInfo, sizeof(e->szInfo), pszInfo, argList);
    // After the last slot the next entry overwrites the first one, and the wrap flag tells
    // LogCreate that the whole array is filled.
    if (++s_iStdLogEntries >= LOG_STD_MAX_ENTRIES) {
      s_iStdLogEntries = 0;
      s_bStdLogWrapped = true;
    }
    return ERR_OK;
  }
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  if (!p->options.bEnable) return ERR_FAILED;
  // The class is a bit mask, and one bit in common with the filter is enough to store the entry. A
  // filtered entry with LOG_USER_NOTIFY is still kept for LogGetUserNotify, though it does not
  // reach the ring, the back-ends or the event; the caller gets ERR_PARAMETER either way.
  if ((p->options.uiFilter & static_cast<RTS_UI32>(iClassID)) == 0) {
    if (iClassID & LOG_USER_NOTIFY) {
      memset(&s_logNotifyUser, 0, sizeof(s_logNotifyUser));
      s_logNotifyUser.CmpId = CmpId;
      s_logNotifyUser.iClassId = iClassID;
      s_logNotifyUser.iErrorId = iErrorID;
      s_logNotifyUser.iInfoId = iInfoID;
      logFormat(s_logNotifyUser.szInfo, sizeof(s_logNotifyUser.szInfo), pszInfo, argList);
      s_pNotifyUser = &s_logNotifyUser;
    }
    return ERR_PARAMETER;
  }
  RTS_RESULT r = AddEntry(p, CmpId, iClassID, iErrorID, iInfoID, pszInfo, argList);
  if (r != ERR_OK) return r;
  // The back-ends run in the task that adds the entry and before the event is posted. A dump of
  // the same logger that is asked for from inside a back-end returns at the busy flag, so dumps
  // don't nest.
  if (p->options.uiType & LT_DUMP_ALWAYS) LogDumpEntries(p);
  logPostAdd(p, CmpId, iClassID, iErrorID, iInfoID, pszInfo, argList);
  return ERR_OK;
}

RTS_RESULT LogAdd(RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID,
                  int iInfoID, const char* pszInfo, ...) {
  va_list ap;
  va_start(ap, pszInfo);
  RTS_RESULT r = LogAddArg(hLogger, CmpId, iClassID, iErrorID, iInfoID, pszInfo, ap);
  va_end(ap);
  return r;
}

static void logAddText(Logger* p, const char* pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  LogAddArg(p, CMPID_CmpLog, LOG_INFO, 0, 0, pszFormat, ap);
  va_end(ap);
}

// The options block every logger gets on creation and reconfiguration.
static RTS_RESULT logAddOptions(Logger* p) {
  const LogOptions& o = p->options;
  // In each group below only the first bit that matches is reported, so the order of the tests
  // decides when several are set.
  RTS_UI32 t = o.uiType;
  logAddText(p, "<logoptions>");
  logAddText(p, "<bEnable>%d</bEnable>", o.bEnable);
  if (t & LT_NORMAL)
    logAddText(p, "<type>normal</type>");
  else if (t & LT_HIGHSPEED)
    logAddText(p, "<type>highspeed</type>");
  else if (t & LT_SAFE)
    logAddText(p, "<type>safe</type>");
  if (t & LT_TIMESTAMP_RTC)
    logAddText(p, "<timestamp>rtc</timestamp>");
  else if (t & LT_TIMESTAMP_RTC_HIGHRES)
    logAddText(p, "<timestamp>rtc high resolution</timestamp>");
  else if (t & LT_TIMESTAMP_MS)
    logAddText(p, "<timestamp>milliseconds</timestamp>");
  else if (t & LT_TIMESTAMP_US)
    logAddText(p, "<timestamp>microseconds</timestamp>");
  else if (t & LT_TIMESTAMP_NS)
    logAddText(p, "<timestamp>nanoseconds</timestamp>");
  logAddText(p, (t & LT_NO_DISABLE) ? "<disableable>0</disableable>"
                                    : "<disableable>1</disableable>");
  if (t & LT_DUMP_ALWAYS)
    logAddText(p, "<dump>always</dump>");
  else if (t & LT_DUMP_ON_CLOSE)
    logAddText(p, "<dump>on close</dump>");
  else if (t & LT_DUMP_ON_REQUEST)
    logAddText(p, "<dump>on request</dump>");
  logAddText(p, "<Filter>0x%08x<Filter>", o.uiFilter);
  logAddText(p, "<MaxEntries>%d</MaxEntries>", o.iMaxEntries);
  logAddText(p, "<MaxFiles>%d</MaxFiles>", o.iMaxFiles);
  logAddText(p, "<MaxFileSize>%d</MaxFileSize>", o.iMaxFileSize);
  logAddText(p, "</logoptions>");
  return ERR_OK;
}

/* ---- reading entries ----------------------------------------------------------- */

int LogGetFirstEntry(RTS_HANDLE hLogger, LogEntry* pEntry, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  int idx = -1;
  Logger* p = logGet(hLogger);
  if (p == nullptr || pEntry == nullptr)
    r = ERR_PARAMETER;
  else if (p->pEntries == nullptr)
    r = ERR_NOMEMORY;
  else if (p->iOldestIndex >= 0) {
    idx = p->iOldestIndex;
    *pEntry = p->pEntries[idx];
  }
  if (pResult != nullptr) *pResult = r;
  return idx;
}

int LogGetNextEntry(RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  int idx = -1;
  Logger* p = logGet(hLogger);
  if (p == nullptr || pEntry == nullptr) {
    r = ERR_PARAMETER;
  } else if (p->pEntries == nullptr) {
    r = ERR_NOMEMORY;
  } else {
    // The slot after the index, modulo the ring: -1 is followed by 0.
    int max = p->options.iMaxEntries;
    // With 500 slots, 499 is followed by 0, and -2 gives 499: the second modulo brings a negative
    // remainder back into the range.
    int i = ((iIndex + 1) % max + max) % max;
    // The walk ends at the write index. In a full ring that is also the oldest slot, so a walk
    // from the first entry makes one whole round before it stops.
    if (i == p->iWriteIndex || p->iOldestIndex < 0) {
      r = ERR_END_OF_OBJECT;
    } else {
      idx = i;
      *pEntry = p->pEntries[i];
    }
  }
  if (pResult != nullptr) *pResult = r;
  return idx;
}

// The index is a slot of the ring, not an age. A slot within the range is copied as it is, even
// when nothing has been written to it yet.
RTS_RESULT LogGetEntry(RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry) {
  Logger* p = logGet(hLogger);
  if (p == nullptr || pEntry == nullptr) return ERR_PARAMETER;
  if (p->pEntries == nullptr) return ERR_NOMEMORY;
  if (iIndex < 0 || iIndex >= p->options.iMaxEntries) return ERR_PARAMETER;
  *pEntry = p->pEntries[iIndex];
  return ERR_OK;
}

// Here the index counts from the oldest entry: with the oldest in slot 490, index 2 returns slot
// 492. It walks there step by step, and an index past the newest entry ends with -1 and
// ERR_END_OF_OBJECT.
int LogGetEntryByIndex(RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  int idx = LogGetFirstEntry(hLogger, pEntry, &r);
  for (int n = 0; n < iIndex && idx >= 0 && r == ERR_OK; n++)
    idx = LogGetNextEntry(hLogger, idx, pEntry, &r);
  if (r != ERR_OK) idx = -1;
  if (pResult != nullptr) *pResult = r;
  return idx;
}

// Copies the entry in the given slot but returns the slot after it. With the write index at 7,
// slot 5 returns 6; slot 6 is still copied, yet the result is -1 with ERR_END_OF_OBJECT as nothing
// follows. A negative index starts at the oldest entry and returns that entry's own slot.
int LogGetEntryByQueueIndex(RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry,
                            RTS_RESULT* pResult) {
  if (iIndex < 0) return LogGetFirstEntry(hLogger, pEntry, pResult);
  RTS_RESULT r = LogGetEntry(hLogger, iIndex, pEntry);
  int idx = -1;
  if (r == ERR_OK) {
    Logger* p = logGet(hLogger);
    int i = (iIndex + 1) % p->options.iMaxEntries;
    if (i == p->iWriteIndex)
      r = ERR_END_OF_OBJECT;
    else
      idx = i;
  }
  if (pResult != nullptr) *pResult = r;
  return idx;
}

RTS_HANDLE LogGetFirstLogger(RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (!logPoolExists()) {
    r = ERR_NOTINITIALIZED;
  } else {
    logListLock();
    if (s_pFirstLogger != nullptr)
      h = s_pFirstLogger;
    else
      r = ERR_PARAMETER;
    logListUnlock();
  }
  if (pResult != nullptr) *pResult = r;
  return h;
}

// The previous logger must still be in the list, or the walk ends with ERR_PARAMETER; take the
// next handle before deleting a logger. The regular end of the list is ERR_NO_OBJECT.
RTS_HANDLE LogGetNextLogger(RTS_HANDLE hPrevLogger, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_NO_OBJECT;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  Logger* p = logGet(hPrevLogger);
  if (p == nullptr) {
    r = ERR_PARAMETER;
  } else {
    logListLock();
    if (p->pNext != nullptr) {
      h = p->pNext;
      r = ERR_OK;
    }
    logListUnlock();
  }
  if (pResult != nullptr) *pResult = r;
  return h;
}

RTS_RESULT LogGetName(RTS_HANDLE hLogger, char* pszName, int iLen) {
  Logger* p = logGet(hLogger);
  if (p == nullptr || pszName == nullptr || iLen <= 0) return ERR_PARAMETER;
  return CMUtlSafeStrCpy(pszName, static_cast<RTS_SIZE>(iLen), p->options.szName);
}

// Hands the pending notification out once (as a copy: the ring slot may
// be reused by then).
RTS_RESULT LogGetUserNotify(LogEntry* pEntry) {
  if (pEntry == nullptr) return ERR_PARAMETER;
  // Copying and clearing happen under one lock, so two callers can't both get the same
  // notification.
  LogLockState lock = LogEnterCriticalSection();
  LogEntry* e = s_pNotifyUser;
  if (e != nullptr) *pEntry = *e;
  s_pNotifyUser = nullptr;
  LogLeaveCriticalSection(lock);
  return e != nullptr ? ERR_OK : ERR_NO_OBJECT;
}

/* ---- back-ends and dumping ----------------------------------------------------- */

RTS_RESULT LogRegisterInterface(RTS_HANDLE hLogger, CLASSID ClassId, ICmpLogBackend* pIBackend) {
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  LogBackendSlot* pFree = nullptr;
  for (auto& s : p->backends) {
    // A logger takes a class only once, whichever instance brings it. This lets the settings and a
    // newly registered instance both try to register the same back-end.
    if (s.pIBackend != nullptr && (s.pIBackend == pIBackend || s.ClassId == ClassId))
      return ERR_DUPLICATE;
    if (s.pIBackend == nullptr && pFree == nullptr) pFree = &s;
  }
  if (pFree == nullptr) return ERR_FAILED;
  // A new back-end starts at the oldest entry, so it also gets what was logged before it came.
  pFree->iDumpPos = -1;
  pFree->hBackend = RTS_INVALID_HANDLE;
  if (pIBackend != nullptr) {
    IBase* pBase = static_cast<IBase*>(pIBackend->QueryInterface(pIBackend, ITFID_IBase, nullptr));
    pFree->hBackend = pIBackend->ILogBackendCreate(pBase, ClassId, &p->options);
  }
  // The pointer marks the slot as taken and is stored after the handle and the position, so a dump
  // that sees it finds both set.
  pFree->pIBackend = pIBackend;
  pFree->ClassId = ClassId;
  p->iBackendCount++;
  return ERR_OK;
}

RTS_RESULT LogUnregisterInterface(RTS_HANDLE hLogger, ICmpLogBackend* pIBackend) {
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  for (auto& s : p->backends)
    if (s.pIBackend != nullptr && s.pIBackend == pIBackend) {
      // The slot is emptied before the back-end is told to close, so a dump starting from then on
      // does not call it any more.
      s.pIBackend = nullptr;
      s.hBackend = RTS_INVALID_HANDLE;
      p->iBackendCount--;
      pIBackend->ILogBackendDelete();
      return ERR_OK;
    }
  return ERR_FAILED;
}

static void logUnregisterAll(Logger* p) {
  for (auto& s : p->backends)
    if (s.pIBackend != nullptr) LogUnregisterInterface(p, s.pIBackend);
}

RTS_RESULT LogDumpEntries(RTS_HANDLE hLogger) {
  if (hLogger == RTS_INVALID_HANDLE || hLogger == nullptr) return ERR_PARAMETER;
  Logger* p = logGet(hLogger);
  if (p == nullptr) return ERR_PARAMETER;
  if (p->pEntries == nullptr) return ERR_NOMEMORY;
  // Another task is dumping this logger: the entries follow next time.
  if (__atomic_test_and_set(&p->ulDumpBusy, __ATOMIC_ACQUIRE)) return ERR_OK;
  bool bAlways = (p->options.uiType & LT_DUMP_ALWAYS) != 0;
  bool bAsync = (p->options.uiType & LT_DUMP_ASYNC) != 0;
  for (auto& s : p->backends) {
    LogLockState lock = LogEnterCriticalSection();
    // Looked at under the lock, as a back-end may go or an entry come in at the same time. An
    // empty ring leaves the position at -1.
    if (s.pIBackend == nullptr || p->iOldestIndex < 0) {
      LogLeaveCriticalSection(lock);
      continue;
    }
    if (s.iDumpPos < 0) {
      s.iDumpPos = p->iOldestIndex;
    } else if (s.iDumpPos == p->iWriteIndex) {
      LogLeaveCriticalSection(lock);
      continue;
    }
    // With LT_DUMP_ALWAYS the lock is held for the whole pass to this back-end. In the other modes
    // it is given back first, so a slow back-end does not hold up tasks that add entries.
    if (!bAlways) LogLeaveCriticalSection(lock);
    RTS_I32 max = p->options.iMaxEntries;
    RTS_I32 i = s.iDumpPos;
    int passed = 0;
    // The test has to come after the body: in a full ring a back-end that starts at the oldest
    // slot starts at the write index as well, and a test before the first entry would pass
    // nothing.
    do {
      LogEntry* e = &p->pEntries[i];
      bool bPassed = false;
      if (e->CmpId != 0) {
        if (s.pIBackend == nullptr) break;
        RTS_RESULT r = ERR_OK;
        s.hBackend = s.pIBackend->ILogBackendAdd(&p->options, e, &r);
        if (r != ERR_OK) break;  // offered again at the next dump
        bPassed = true;
        passed++;
      }
      i = (i + 1) % max;
      // Moves on only past entries that were accepted. Skipped slots at the end of the pass are
      // therefore looked at again next time, when the entry in them may be complete.
      if (bPassed) s.iDumpPos = i;
      // Limits the work of one call to four entries per back-end. Ten waiting entries take three
      // calls: 4, 4 and 2.
      if (bAsync && passed >= 4) break;
    } while (i != p->iWriteIndex);
    if (bAlways) LogLeaveCriticalSection(lock);
  }
  __atomic_clear(&p->ulDumpBusy, __ATOMIC_RELEASE);
  return ERR_OK;
}

// Handles the enabled loggers whose type shares a bit with the mask: the asynchronous ones in the
// communication cycle, those that dump at once or on closing at the exit.
RTS_RESULT LogDumpAll(RTS_UI32 ulMask) {
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE h = LogGetFirstLogger(&r); h != RTS_INVALID_HANDLE;
       h = LogGetNextLogger(h, &r)) {
    Logger* p = static_cast<Logger*>(h);
    if (p->options.bEnable && (p->options.uiType & ulMask)) LogDumpEntries(h);
  }
  return ERR_OK;
}

/* ---- configuration from the settings ---------------------------------------------- */

static RTS_RESULT logSettgInt(const char* pszKey, RTS_I32* piValue, int iDefault) {
  if (pICmpSettings == nullptr) {
    *piValue = iDefault;
    return ERR_FAILED;
  }
  return pICmpSettings->ISettgGetIntValue("CmpLog", pszKey, piValue, iDefault, 0);
}

static RTS_RESULT logSettgName(int n, char* pszName, int iSize) {
  if (pICmpSettings == nullptr) return ERR_FAILED;
  char szKey[64];
  // Builds keys such as "Logger.0.Name". The numbers start at 0 and must have no gap, because the
  // callers stop at the first name they can't read.
  snprintf(szKey, sizeof(szKey), "%s.%d.%s", "Logger", n, "Name");
  int len = iSize;
  return pICmpSettings->ISettgGetStringValue("CmpLog", szKey, pszName, &len, nullptr, 0);
}

static void logRegisterFromInstance(Logger* p, CLASSID ClassId) {
  RTS_RESULT r = ERR_OK;
  IBase* pBase = CMGetInstance(ClassId, 0, &r);
  // A class without an instance is passed over without an error. If the instance is registered
  // later, AddBackend finds the same setting and connects it then.
  if (pBase == nullptr) return;
  auto* pItf = static_cast<ICmpLogBackend*>(pBase->QueryInterface(pBase, ITFID_ICmpLogBackend, &r));
  if (pItf == nullptr) return;
  LogRegisterInterface(p, ClassId, pItf);
  // The slots keep the plain pointer. It stays usable because logOnInstance takes it out of the
  // loggers when the instance is unregistered.
  pItf->Release(pItf);
}

static RTS_RESULT logBackendClassId(int n, int m, RTS_I32* piClassId) {
  char szKey[80];
  // Gives keys such as "Logger.0.Backend.1.ClassId"; as with the loggers, the first missing number
  // ends the list.
  snprintf(szKey, sizeof(szKey), "%s.%d.%s.%d.%s", "Logger", n, "Backend", m, "ClassId");
  return logSettgInt(szKey, piClassId, 0);
}

// Moves the ring into a new array of iNewMax entries, oldest first,
// keeping the newest ones and each back-end's place among them.
static RTS_RESULT logReshape(Logger* p, RTS_I32 iNewMax) {
  RTS_I32 oldMax = p->options.iMaxEntries;
  RTS_I32 count = logEntryCount(p);
  RTS_I32 keep = count < iNewMax ? count : iNewMax;
  // The number of oldest entries that no longer fit: 300 entries in a new ring of 100 keep 100 and
  // skip 200.
  RTS_I32 skip = count - keep;
  LogEntry* pNew = static_cast<LogEntry*>(logAlloc(sizeof(LogEntry) * static_cast<size_t>(iNewMax)));
  // Nothing has been changed yet, so the logger goes on with its old ring.
  if (pNew == nullptr) return ERR_NOMEMORY;
  for (RTS_I32 k = 0; k < keep; k++)
    pNew[k] = p->pEntries[(p->iOldestIndex + skip + k) % oldMax];
  for (auto& s : p->backends) {
    if (s.pIBackend == nullptr || s.iDumpPos < 0) continue;
    // A position at the write index has passed every entry.
    RTS_I32 age = s.iDumpPos == p->iWriteIndex ? count
                                                : (s.iDumpPos - p->iOldestIndex + oldMax) % oldMax;
    // From here the age counts from the first entry that is kept. With 300 entries and 200
    // skipped, age 250 becomes 50. Age 120 becomes -80 and so -1, which starts at the new oldest
    // entry, and a back-end that had everything goes from 300 to 100 and then to 100 % 100 = 0,
    // the new write index.
    age -= skip;
    s.iDumpPos = age < 0 ? -1 : (age >= keep ? keep % iNewMax : age);
  }
  bool bStatic = p->pEntries == s_StdLogEntries;
  if (bStatic && iNewMax <= LOG_STD_MAX_ENTRIES) {
    // The standard logger keeps its static array when it does not grow.
    memcpy(s_StdLogEntries, pNew, sizeof(LogEntry) * static_cast<size_t>(keep));
    memset(s_StdLogEntries + keep, 0,
           sizeof(LogEntry) * static_cast<size_t>(LOG_STD_MAX_ENTRIES - keep));
    logFree(pNew);
  } else {
    // The static array does not come from the allocator and must not be freed. It is left behind
    // when the standard logger grows beyond it.
    if (!bStatic) logFree(p->pEntries);
    p->pEntries = pNew;
    p->iCapacity = iNewMax;
  }
  p->options.iMaxEntries = iNewMax;
  p->iOldestIndex = keep > 0 ? 0 : -1;
  // When the new ring is filled completely this gives 0, equal to the oldest index, which is the
  // sign for full.
  p->iWriteIndex = keep % iNewMax;
  return ERR_OK;
}

static RTS_RESULT LogReadSettings(Logger* p, LogOptions* pNew, int* pn) {
  char szName[512];
  int n = 0;
  // The number of the logger is found by its name in the settings, not by its place in the list. A
  // logger the settings don't name ends in ERR_FAILED, and its number is then not set.
  for (;; n++) {
    if (logSettgName(n, szName, sizeof(szName)) != ERR_OK) return ERR_FAILED;
    if (strcmp(szName, p->options.szName) == 0) break;
  }
  *pn = n;
  *pNew = p->options;
  struct {
    const char* pszKey;
    RTS_I32* pValue;
  } keys[] = {{"Enable", &pNew->bEnable},
              {"Filter", reinterpret_cast<RTS_I32*>(&pNew->uiFilter)},
              {"Type", reinterpret_cast<RTS_I32*>(&pNew->uiType)},
              {"MaxEntries", &pNew->iMaxEntries},
              {"MaxFileSize", &pNew->iMaxFileSize},
              {"MaxFiles", &pNew->iMaxFiles}};
  for (auto& k : keys) {
    char szKey[64];
    snprintf(szKey, sizeof(szKey), "%s.%d.%s", "Logger", n, k.pszKey);
    // The current value is the default, so a key that is missing leaves that option unchanged.
    logSettgInt(szKey, k.pValue, *k.pValue);
  }
  return memcmp(pNew, &p->options, sizeof(*pNew)) == 0 ? ERR_NO_CHANGE : ERR_OK;
}

// Applies logger n's settings to an existing logger.
static void logApplySettings(Logger* p) {
  LogOptions o;
  int n = 0;
  RTS_RESULT r = LogReadSettings(p, &o, &n);
  if (r == ERR_FAILED) return;
  if (r == ERR_OK) {
    RTS_I32 newMax = o.iMaxEntries;
    // The old size goes back in before the options are taken over, because logReshape needs it as
    // the modulus of the existing ring. It sets the new size itself once the entries have moved;
    // if it fails, the other new options still apply.
    o.iMaxEntries = p->options.iMaxEntries;
    p->options = o;
    if (newMax > 0 && newMax != p->options.iMaxEntries && logReshape(p, newMax) != ERR_OK)
      LogAdd(p, CMPID_CmpLog, LOG_ERROR, ERR_NOMEMORY, 0,
             "Could not allocate new log buffer, the old settings are used!");
    logAddOptions(p);
  }
  // Runs even when no option has changed, since the back-ends are not part of the comparison.
  // Those already registered are refused as duplicates.
  for (int m = 0;; m++) {
    RTS_I32 cid = 0;
    if (logBackendClassId(n, m, &cid) != ERR_OK) break;
    logRegisterFromInstance(p, static_cast<CLASSID>(cid));
  }
}

static void CreateLoggerFromSettings(void) {
  logSettgInt("UseIntDisable", &s_bUseInteruptLock, 0);
  for (int n = 0;; n++) {
    char szName[512];
    if (logSettgName(n, szName, sizeof(szName)) != ERR_OK) {
      // Without a single logger in the settings the standard logger still gets the console as its
      // back-end, provided that class has an instance by now.
      if (n == 0) {
        Logger* pStd = logGet(nullptr);
        if (pStd != nullptr) logRegisterFromInstance(pStd, CLASSID_CSysOut);
      }
      return;
    }
    // Entry 0 describes the standard logger. It takes over the name from the settings, as
    // logApplySettings looks for its entry by name and would not find it otherwise.
    if (n == 0) {
      Logger* pStd = logGet(nullptr);
      if (pStd != nullptr && strcmp(szName, pStd->options.szName) != 0)
        CMUtlSafeStrCpy(pStd->options.szName, sizeof(pStd->options.szName), szName);
    }
    RTS_RESULT r = ERR_OK;
    RTS_HANDLE h = LogOpen(szName, &r);
    if (n == 0 && h == RTS_INVALID_HANDLE) h = s_hStdLogger;
    if (h == RTS_INVALID_HANDLE) {
      LogOptions o;
      memset(&o, 0, sizeof(o));
      CMUtlSafeStrCpy(o.szName, sizeof(o.szName), szName);
      o.bEnable = 1;
      o.uiType = LT_NORMAL | LT_TIMESTAMP_RTC | LT_NO_DISABLE | LT_DUMP_ALWAYS;
      o.uiFilter = LOG_INFO | LOG_WARNING | LOG_ERROR | LOG_EXCEPTION;
      o.iMaxEntries = LOG_STD_MAX_ENTRIES;
      o.iMaxFileSize = 100000;
      o.iMaxFiles = 3;
      LogCreate(&o, &r);
      continue;
    }
    logApplySettings(static_cast<Logger*>(h));
  }
}

// A new instance that is a back-end: register it on every logger whose
// settings name its class, and the console on the standard logger when
// the standard logger names no back-end at all.
static void AddBackend(CLASSID ClassId, ICmpLogBackend* pItf) {
  // Counts along with the list and serves as the number in the settings keys, so it has to advance
  // for each logger, also for one that takes nothing.
  int n = 0;
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE h = LogGetFirstLogger(&r); h != RTS_INVALID_HANDLE;
       h = LogGetNextLogger(h, &r), n++) {
    RTS_I32 cid = 0;
    bool bAny = false;
    for (int m = 0; logBackendClassId(n, m, &cid) == ERR_OK; m++) {
      bAny = true;
      if (static_cast<CLASSID>(cid) == ClassId) LogRegisterInterface(h, ClassId, pItf);
    }
    if (n == 0 && !bAny && ClassId == CLASSID_CSysOut) LogRegisterInterface(h, ClassId, pItf);
  }
}

static void RemoveBackend(ICmpLogBackend* pItf) {
  RTS_RESULT r = ERR_OK;
  // Loggers that don't have this back-end answer ERR_FAILED, which is of no interest here.
  for (RTS_HANDLE h = LogGetFirstLogger(&r); h != RTS_INVALID_HANDLE; h = LogGetNextLogger(h, &r))
    LogUnregisterInterface(h, pItf);
}

static void logOnInstance(RTS_UINTPTR ulClassId, RTS_UINTPTR ulBase, bool bAdded) {
  IBase* pBase = reinterpret_cast<IBase*>(ulBase);
  if (pBase == nullptr) return;
  RTS_RESULT r = ERR_OK;
  // The hook brings instances of other kinds too; those that don't offer the back-end interface
  // are left alone.
  auto* pItf = static_cast<ICmpLogBackend*>(pBase->QueryInterface(pBase, ITFID_ICmpLogBackend, &r));
  if (pItf == nullptr) return;
  if (bAdded)
    AddBackend(static_cast<CLASSID>(ulClassId), pItf);
  else
    RemoveBackend(pItf);
  pItf->Release(pItf);
}

/* ---- start and exit ------------------------------------------------------------------ */

static RTS_HANDLE CreateStdLogger(void) {
  LogOptions o;
  memset(&o, 0, sizeof(o));
  strcpy(o.szName, LOG_STD_LOGGER_NAME);
  o.bEnable = 1;
  o.uiType = LT_NORMAL | LT_TIMESTAMP_RTC | LT_NO_DISABLE | LT_DUMP_ASYNC;
  o.uiFilter = 0xFFFEFFEF;
  o.iMaxEntries = LOG_STD_MAX_ENTRIES;
  o.iMaxFileSize = 100000;
  o.iMaxFiles = 3;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = LogCreate(&o, &r);
  // The log lock comes into use only after the logger exists, so the entries with its options were
  // written without it.
  LogInitCriticalSection();
  return h;
}

static void logInitSystem(void) {
  if (s_hLoggerPool == RTS_INVALID_HANDLE) s_hLoggerPool = SysSemCreate(nullptr);
  // Without the list lock no logger is created, and entries for the standard logger go on
  // collecting in the static array.
  if (s_hLoggerPool == RTS_INVALID_HANDLE) return;
  s_hStdLogger = CreateStdLogger();
}

static void logExitSystem(void) {
  // The last chance for waiting entries. CH_EXIT has switched the standard logger to
  // LT_DUMP_ALWAYS, so it is covered by this mask and is not held to four entries per call.
  LogDumpAll(LT_DUMP_ALWAYS | LT_DUMP_ON_CLOSE);
  RTS_RESULT r = ERR_OK;
  for (RTS_HANDLE h = LogGetFirstLogger(&r); h != RTS_INVALID_HANDLE; h = LogGetNextLogger(h, &r))
    for (auto& s : static_cast<Logger*>(h)->backends)
      if (s.pIBackend != nullptr && s.hBackend != RTS_INVALID_HANDLE) {
        // The pointer is kept aside so that the slot is already free when the back-end closes.
        // LogDelete then finds no back-end left to close a second time.
        ICmpLogBackend* pItf = s.pIBackend;
        s.hBackend = RTS_INVALID_HANDLE;
        s.pIBackend = nullptr;
        pItf->ILogBackendDelete();
      }
  if (s_hStdLogger != RTS_INVALID_HANDLE) LogDelete(s_hStdLogger);
  // Loggers nobody deleted go with the pool.
  while (s_pFirstLogger != nullptr) LogDelete(s_pFirstLogger);
  // Comes last because LogDelete takes this lock to change the list. Afterwards entries for the
  // standard logger are collected as early ones again.
  if (s_hLoggerPool != RTS_INVALID_HANDLE) SysSemDelete(s_hLoggerPool);
  s_hLoggerPool = RTS_INVALID_HANDLE;
}

/* ---- the log service (group 5) ---------------------------------------------------- */

#define LOG_ALIGN_A BTAG_ALIGN(4, 2)
#define LOG_ALIGN_B BTAG_ALIGN(4, 0)

// Lowest byte first, whatever the order of the CPU: 0x12345678 becomes 78 56 34 12. logGet32 is
// the way back.
static void logPut32(RTS_UI8* p, RTS_UI32 v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<RTS_UI8>(v >> (8 * i));
}

// Tag 1 with a 16-bit code and, when given, a 32-bit value.
static RTS_RESULT logStatusTag(BINTAGWRITER* w, RTS_UI16 usCode, const RTS_UI32* pulValue) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_UI8 b[6] = {static_cast<RTS_UI8>(usCode), static_cast<RTS_UI8>(usCode >> 8)};
  // The value follows the two bytes of the code directly, which makes 6 bytes with it and 2
  // without.
  if (pulValue != nullptr) logPut32(b + 2, *pulValue);
  RTS_RESULT r = bt->IBTagWriterStartTag(w, 1, LOG_ALIGN_A, 1);
  if (r == ERR_OK) r = bt->IBTagWriterAppendBlob(w, b, pulValue != nullptr ? 6 : 2);
  if (r == ERR_OK) r = bt->IBTagWriterEndTag(w, 1);
  return r;
}

static RTS_RESULT logDataTag(BINTAGWRITER* w, RTS_UI32 ulTag, BTAG_ALIGNMENT align,
                             const void* pData, RTS_UI32 ulSize) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_RESULT r = bt->IBTagWriterStartTag(w, ulTag, align, 1);
  if (r == ERR_OK) r = bt->IBTagWriterAppendBlob(w, pData, ulSize);
  if (r == ERR_OK) r = bt->IBTagWriterEndTag(w, ulTag);
  return r;
}

// A text with its terminator, filled up to the next multiple of 4.
static RTS_RESULT logTextTag(BINTAGWRITER* w, RTS_UI32 ulTag, const char* psz) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_RESULT r = bt->IBTagWriterStartTag(w, ulTag, LOG_ALIGN_A, 1);
  if (r == ERR_OK)
    r = bt->IBTagWriterAppendBlob(w, psz, static_cast<RTS_UI32>(strlen(psz) + 1));
  if (r == ERR_OK) r = bt->IBTagWriterAppendFillBytes(w, 0, LOG_ALIGN_B);
  if (r == ERR_OK) r = bt->IBTagWriterEndTag(w, ulTag);
  return r;
}

// One entry is a group of nested tags: slot index, time, the four numbers, text. Each step runs
// only if the ones before it succeeded, and a failure is left to the caller, which takes the
// unfinished group back.
static RTS_RESULT logWriteEntry(BINTAGWRITER* w, const Logger* p, int idx, const LogEntry* e) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_RESULT r = bt->IBTagWriterStartTag(w, 0x82, LOG_ALIGN_B, 1);
  RTS_UI8 b[16];
  logPut32(b, static_cast<RTS_UI32>(idx));
  if (r == ERR_OK) r = logDataTag(w, 1, LOG_ALIGN_B, b, 4);
  RTS_UI32 t = p->options.uiType;
  // The tag number tells the client the unit of the time, so the logger's type decides it. Without
  // a time bit no time is sent at all.
  RTS_UI32 ulTsTag = (t & LT_TIMESTAMP_RTC)           ? 2
                     : (t & LT_TIMESTAMP_RTC_HIGHRES) ? 9
                     : (t & LT_TIMESTAMP_MS)          ? 6
                     : (t & LT_TIMESTAMP_US)          ? 7
                     : (t & LT_TIMESTAMP_NS)          ? 8
                                                      : 0;
  if (r == ERR_OK && ulTsTag == 9) {
    // Only the high-resolution time needs 64 bits; it goes out as two words, the lower one first.
    logPut32(b, static_cast<RTS_UI32>(e->tTimestamp));
    logPut32(b + 4, static_cast<RTS_UI32>(e->tTimestamp >> 32));
    r = logDataTag(w, 9, LOG_ALIGN_B, b, 8);
  } else if (r == ERR_OK && ulTsTag != 0) {
    logPut32(b, static_cast<RTS_UI32>(e->tTimestamp));
    r = logDataTag(w, ulTsTag, LOG_ALIGN_B, b, 4);
  }
  logPut32(b, e->CmpId);
  logPut32(b + 4, static_cast<RTS_UI32>(e->iClassId));
  logPut32(b + 8, e->iErrorId);
  logPut32(b + 12, static_cast<RTS_UI32>(e->iInfoId));
  if (r == ERR_OK) r = logDataTag(w, 3, LOG_ALIGN_B, b, 16);
  char szText[LOG_INFO_LEN + 1];
  // A text that fills the whole field may have no terminator, so it is copied and closed before
  // its length is taken.
  memcpy(szText, e->szInfo, LOG_INFO_LEN);
  szText[LOG_INFO_LEN] = '\0';
  if (r == ERR_OK) r = logTextTag(w, 4, szText);
  if (r == ERR_OK) r = bt->IBTagWriterEndTag(w, 0x82);
  return r;
}

static bool logClassServed(RTS_I32 iClass) {
  // Compares whole values, not bits: a class that carries a further bit such as LOG_USER_NOTIFY is
  // stored in the ring but not sent to clients.
  return iClass == LOG_INFO || iClass == LOG_WARNING || iClass == LOG_ERROR ||
         iClass == LOG_EXCEPTION || iClass == LOG_INFO_TIMESTAMP_RELATIVE;
}

struct LogReadRequest {
  const char* pszName = nullptr;
  bool bIndex = false;
  RTS_I32 iIndex = 0;
  RTS_UI32 ulStamp = 0;
  bool bStamp = false;
  bool bMax = false;
  RTS_UI32 ulMax = 0;
  RTS_UI32 aulIds[64];
  int nIds = 0;
  bool bTooMany = false;
};

static RTS_UI32 logGet32(const RTS_UI8* p) {
  return static_cast<RTS_UI32>(p[0]) | (static_cast<RTS_UI32>(p[1]) << 8) |
         (static_cast<RTS_UI32>(p[2]) << 16) | (static_cast<RTS_UI32>(p[3]) << 24);
}

// The request's top-level data tags; a text counts only with its
// terminator inside the tag, a number only with four bytes.
static void logReadRequest(BINTAGREADER* pReader, LogReadRequest* q) {
  // The name is not copied but points into the request, so it can be used only while that buffer
  // exists. Of a repeated name, index, time or limit the last one counts, whereas component ids
  // add up to the size of the array.
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_I32 moved = 0;
  while (bt->IBTagReaderMoveNext(pReader, &moved) == ERR_OK && moved != BTAG_MOVE_END) {
    if (moved != BTAG_MOVE_ENTERED) continue;
    RTS_UI32 ulTag = 0;
    bt->IBTagReaderGetTagId(pReader, &ulTag);
    RTS_UI8* pc = nullptr;
    RTS_UI32 len = 0;
    if (BTagIsDataTag(ulTag) && pReader->iDepth == 0 &&
        bt->IBTagReaderGetContent(pReader, &pc, &len) == ERR_OK) {
      if (ulTag == 1 && pc != nullptr && memchr(pc, 0, len) != nullptr)
        q->pszName = reinterpret_cast<const char*>(pc);
      else if (len == 4 && ulTag == 2) {
        q->bIndex = true;
        q->iIndex = static_cast<RTS_I32>(logGet32(pc));
      } else if (len == 4 && ulTag == 3) {
        q->bStamp = true;
        q->ulStamp = logGet32(pc);
      } else if (len == 4 && ulTag == 4) {
        q->bMax = true;
        q->ulMax = logGet32(pc);
      } else if (len == 4 && ulTag == 5) {
        if (q->nIds < static_cast<int>(sizeof(q->aulIds) / sizeof(q->aulIds[0])))
          q->aulIds[q->nIds++] = logGet32(pc);
        else
          q->bTooMany = true;
      }
    }
    bt->IBTagReaderSkipContent(pReader);
  }
}

static void logServiceEntries(BINTAGWRITER* w, const LogReadRequest& q) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = LogOpen(q.pszName, &r);
  Logger* p = logGet(h);
  // An unknown or missing logger name is answered with the error and then the end mark, so the
  // client does not ask for more.
  if (p == nullptr) {
    logStatusTag(w, static_cast<RTS_UI16>(r != ERR_OK ? r : ERR_FAILED), nullptr);
    logStatusTag(w, ERR_END_OF_OBJECT, nullptr);
    return;
  }
  LogEntry e;
  int idx = -1;
  if (q.bIndex) {
    if (LogGetEntry(h, q.iIndex, &e) == ERR_OK) {
      // The ring may have moved on since the client's last request. A different time in the slot
      // means that it now holds another entry, and the client is told so before the entries that
      // follow.
      if (q.bStamp && q.ulStamp != 0 && q.ulStamp != static_cast<RTS_UI32>(e.tTimestamp))
        logStatusTag(w, 14, nullptr);
      // The index names the last entry the client has, so index 41 goes on with 42. Index 0 is the
      // exception and sends slot 0 itself, which LogGetEntry has already copied.
      idx = q.iIndex == 0 ? 0 : LogGetNextEntry(h, q.iIndex, &e, &r);
    }
  } else {
    idx = LogGetFirstEntry(h, &e, &r);
  }
  RTS_UI32 written = 0;
  while (idx >= 0) {
    // Leaves without the end mark when space runs low, and that missing mark tells the client that
    // there is more. Reaching the client's own limit does write the mark.
    if (bt->IBTagWriterGetAvailableBuffer(w) <= 183) return;  // the client asks again
    if (q.bMax && written >= q.ulMax) break;
    if (logClassServed(e.iClassId)) {
      BINTAGSAVEPOINT save;
      bt->IBTagWriterCreateSavepoint(w, &save);
      if (logWriteEntry(w, p, idx, &e) != ERR_OK) {
        // Removes the part that was written of this entry, so the answer ends after the last
        // complete one.
        bt->IBTagWriterRestoreSavepoint(w, &save);
        return;
      }
      written++;
    }
    idx = LogGetNextEntry(h, idx, &e, &r);
  }
  logStatusTag(w, ERR_END_OF_OBJECT, nullptr);
}

static RTS_UI32 logSpaceLeft(BINTAGWRITER* w) {
  RTS_UI32 n = pICmpBinTagUtil->IBTagWriterGetAvailableBuffer(w);
  // Tested first because the numbers are unsigned: with 4 bytes left, 4 - 6 would turn into a huge
  // size.
  return n > 6 ? n - 6 : 0;
}

static void logServiceCmpNames(BINTAGWRITER* w, const LogReadRequest& q) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  // Each id gets exactly one answer in the order of the request, a name or a status, so the client
  // can match them by position.
  for (int i = 0; i < q.nIds; i++) {
    BINTAGSAVEPOINT save;
    bt->IBTagWriterCreateSavepoint(w, &save);
    char szName[256];
    RTS_UI32 room = logSpaceLeft(w);
    RTS_SIZE size = room < sizeof(szName) ? room : sizeof(szName);
    RTS_RESULT r = size > 0 ? CMGetCmpName(q.aulIds[i], szName, size) : ERR_BUFFERSIZE;
    if (r == ERR_OK && logTextTag(w, 5, szName) == ERR_OK) continue;
    bt->IBTagWriterRestoreSavepoint(w, &save);
    // ERR_OK here means that the name was found but its tag did not fit, so it counts as lack of
    // space along with ERR_BUFFERSIZE.
    logStatusTag(w, r == ERR_BUFFERSIZE || r == ERR_OK ? 27 : ERR_NO_OBJECT, nullptr);
  }
}

static void logServiceLoggerNames(BINTAGWRITER* w, const LogReadRequest& q) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = LogGetFirstLogger(&r);
  if (q.bIndex) {
    // The index is a handle from the client, so it goes through logGet, which accepts only records
    // in the list. As 0 would resolve to the standard logger there, it is ruled out separately.
    h = logGet(reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(static_cast<RTS_UI32>(q.iIndex))));
    if (h == nullptr || static_cast<RTS_UI32>(q.iIndex) == 0) h = RTS_INVALID_HANDLE;
  }
  bool bFirst = true;
  for (; h != RTS_INVALID_HANDLE; h = LogGetNextLogger(h, &r), bFirst = false) {
    BINTAGSAVEPOINT save;
    bt->IBTagWriterCreateSavepoint(w, &save);
    char szName[512];
    RTS_UI32 room = logSpaceLeft(w);
    int size = static_cast<int>(room < sizeof(szName) ? room : sizeof(szName));
    RTS_RESULT rn = size > 0 ? LogGetName(h, szName, size) : ERR_BUFFERSIZE;
    if (rn == ERR_OK && logTextTag(w, 1, szName) == ERR_OK) continue;
    bt->IBTagWriterRestoreSavepoint(w, &save);
    if (bFirst) break;
    // The list is broken off for lack of space, and the status carries the handle of the logger
    // whose name was not sent. A name that fails for another reason is left out and the list goes
    // on.
    if (rn == ERR_BUFFERSIZE || rn == ERR_OK) {
      RTS_UI32 ulHandle = ToIecHandle(h);
      logStatusTag(w, 27, &ulHandle);
      return;
    }
  }
  if (bFirst) logStatusTag(w, ERR_NO_OBJECT, nullptr);
}

static RTS_RESULT logFinish(RTS_UI32 ulChannelId, BINTAGWRITER* w) {
  PROTOCOL_DATA_UNIT pdu = {nullptr, 0};
  pICmpBinTagUtil->IBTagWriterFinish(w, &pdu.pData, &pdu.ulCount);
  if (pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pdu);
  return ERR_OK;
}

RTS_RESULT LogServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                             PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer) {
  // The content size comes from the request itself and is checked against the bytes received
  // before a reader is set up on it.
  if (pHeaderTag == nullptr || pHeaderTag->ulContentSize > pduData.ulCount) return ERR_PARAMETER;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  BINTAGREADER reader;
  BINTAGWRITER writer;
  pICmpBinTagUtil->IBTagWriterInit(&writer, pduSendBuffer.pData, pduSendBuffer.ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&reader, pduData.pData, pHeaderTag->ulContentSize);
  RTS_UI16 usService = pHeaderTag->usServiceId;
  // An unknown service returns before anything is finished, so no answer is sent from here.
  if (usService < 1 || usService > 3) return ERR_NO_APPLICATION_SERVICE;
  if (pICmpUserMgr != nullptr) {
    RTS_RESULT r = pICmpUserMgr->IUserMgrHasAccessRights(LOG_USER_OBJECT, pHeaderTag->ulSessionId,
                                                         USERDB_RIGHT_VIEW);
    // A refusal is also a complete answer: the error goes into the same writer and is sent, and
    // the handler returns ERR_OK. Without a user manager no rights are checked.
    if (r != ERR_OK) {
      pICmpUserMgr->IUserMgrAddOnlineAccessError(&writer, r, LOG_USER_OBJECT,
                                                 USERDB_RIGHT_VIEW,
                                                 pHeaderTag->ulSessionId);
      return logFinish(ulChannelId, &writer);
    }
  }
  LogReadRequest q;
  logReadRequest(&reader, &q);
  if (usService == 1)
    logServiceEntries(&writer, q);
  else if (usService == 2)
    logServiceCmpNames(&writer, q);
  else
    logServiceLoggerNames(&writer, q);
  return logFinish(ulChannelId, &writer);
}

static RTS_RESULT LogInitServer(void) {
  if (pICmpSrv == nullptr) return ERR_NOTIMPLEMENTED;
  return pICmpSrv->IServerRegisterServiceHandler(SRV_GROUP_LOG, LogServiceHandler);
}

static RTS_RESULT LogExitServer(void) {
  if (pICmpSrv == nullptr) return ERR_NOTIMPLEMENTED;
  return pICmpSrv->IServerUnRegisterServiceHandler(SRV_GROUP_LOG, LogServiceHandler);
}

static RTS_RESULT logUserObjectAdd(void) {
  if (pICmpUserMgr == nullptr) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  return pICmpUserMgr->IUserMgrObjectAdd(LOG_USER_OBJECT, &r) == RTS_INVALID_HANDLE ? ERR_FAILED
                                                                                  : ERR_OK;
}

static RTS_RESULT logUserObjectRemove(void) {
  if (pICmpUserMgr == nullptr) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = pICmpUserMgr->IUserMgrObjectOpen(LOG_USER_OBJECT, &r);
  if (h == RTS_INVALID_HANDLE || pICmpUserMgr->IUserMgrObjectRemove(h) != ERR_OK)
    return ERR_FAILED;
  return ERR_OK;
}


static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPLOG_IMPORTS);
  return ERR_OK;
}

static void logSetStdType(RTS_UI32 uiType) {
  Logger* p = logGet(nullptr);
  if (p != nullptr) p->options.uiType = uiType;
}

// Each step needs the ones before it: the settings are read only after CH_INIT has imported that
// component, and the standard logger exists before both, so entries from the early start are kept.
static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  switch (ulHook) {
    case CH_INIT_SYSTEM:
      logInitSystem();
      return ERR_OK;
    case CH_INIT:
      return ImportFunctions();
    case CH_INIT_SYSTEM2:
      CreateLoggerFromSettings();
      return ERR_OK;
    case CH_INIT2:
      if (pICmpEventMgr != nullptr && s_hEventLogAdd == RTS_INVALID_HANDLE)
        s_hEventLogAdd = pICmpEventMgr->IEventCreate(EVT_LogAdd, CMPID_CmpLog, nullptr);
      // The result is not looked at, so the logger also starts without a server and is then just
      // not reachable for clients.
      LogInitServer();
      return ERR_OK;
    case CH_INIT3:
      return logUserObjectAdd();
    case CH_COMM_CYCLE:
      return LogDumpAll(LT_DUMP_ASYNC);
    case CH_ON_REGISTER_INSTANCE:
      logOnInstance(ulParam1, ulParam2, true);
      return ERR_OK;
    case CH_ON_UNREGISTER_INSTANCE:
      logOnInstance(ulParam1, ulParam2, false);
      return ERR_OK;
    case CH_EXIT_COMM:
      // The standard logger relied on the communication cycle for its dumps. From here on each
      // entry is passed to the back-ends as it is added.
      logSetStdType(LT_NORMAL | LT_TIMESTAMP_RTC | LT_NO_DISABLE | LT_DUMP_ALWAYS);
      return ERR_OK;
    case CH_EXIT3:
      return logUserObjectRemove();
    case CH_EXIT2:
      LogExitServer();
      if (pICmpEventMgr != nullptr && s_hEventLogAdd != RTS_INVALID_HANDLE)
        pICmpEventMgr->IEventDelete(s_hEventLogAdd);
      s_hEventLogAdd = RTS_INVALID_HANDLE;
      return ERR_OK;
    case CH_EXIT:
      logSetStdType(LT_NORMAL | LT_TIMESTAMP_RTC | LT_NO_DISABLE | LT_DUMP_ALWAYS);
      LogExitCriticalSection();
      return ERR_OK;
    case CH_EXIT_SYSTEM:
      logExitSystem();
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

/* ---- IEC wrappers -------------------------------------------------------------------- */

// IEC texts are logged as they are, never applied as a format.
static void logadd2(logadd2_struct* p) {
  p->LogAdd2 = LogAdd(FromIecHandle(p->hLogger), p->CmpId, p->iClassID, p->iErrorID, p->iInfoID,
                      "%s", p->pszInfo.get() != nullptr ? p->pszInfo.get() : "");
}

static void logadd(logadd_struct* p) {
  // The text field may be filled to its last byte, so the copy has one more byte for the
  // terminator.
  char szInfo[sizeof(p->szInfo) + 1];
  memcpy(szInfo, p->szInfo, sizeof(p->szInfo));
  szInfo[sizeof(p->szInfo)] = '\0';
  p->LogAdd = LogAdd(FromIecHandle(p->hLogger), 0x1000, p->iClassID, p->iErrorID, p->iInfoID, "%s",
                     szInfo);
}

static void logdelete(logdelete_struct* p) { p->LogDelete = LogDelete(FromIecHandle(p->hLogger)); }

static void logclose(logclose_struct* p) { p->LogClose = LogClose(FromIecHandle(p->hLogger)); }

static void logopen(logopen_struct* p) {
  p->LogOpen = ToIecHandle(LogOpen(p->pszName.get(), p->pResult.get()));
}

static void logcreate(logcreate_struct* p) {
  p->LogCreate = ToIecHandle(LogCreate(p->pOptions.get(), p->pResult.get()));
}

// Puts the handles and flags back to the state before a start, as values from an earlier load
// would look like a running component. Early entries already collected are left in place.
static void logEntryInit(void) {
  CMP_IMPORT_RESET(CMPLOG_IMPORTS);
  s_hStdLogger = RTS_INVALID_HANDLE;
  s_hLoggerPool = RTS_INVALID_HANDLE;
  s_hSem = RTS_INVALID_HANDLE;
  s_pFirstLogger = nullptr;
  s_bStaticLoggerUsed = false;
  s_bUseInteruptLock = 0;
  s_pNotifyUser = nullptr;
  s_hEventLogAdd = RTS_INVALID_HANDLE;
  s_bLockLive = false;
  LogFileBackendInstall();
}

CMP_EXPORTS(CMPLOG_EXPORTS)
CMP_WRAPPER_CLASS(CCmpLog, ICmpLog, ITFID_ICmpLog, CMPLOG_API)
CMP_SINGLETON(CCmpLog, ICmpLog, CLASSID_CCmpLog)
CMP_VERSION(CMP_VERSION_CmpLog)
CMP_ENTRY_WITH(CmpLog, CMPID_CmpLog, CLASSID_CCmpLog, logEntryInit)
