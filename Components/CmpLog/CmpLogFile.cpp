/*
 * Writes the entries of each logger to a file of its own, as CSV or readable text.
 * LogFileBackendCreate attaches a logger and writes the header, LogFileBackendAdd rotates the file
 * if needed, then appends and flushes one line, and LogFileBackendDelete closes all files. The
 * state between calls is a linked list with one record per options address, plus one archive
 * counter shared by the loggers. Both are changed without a lock here, so calls into these
 * functions must not overlap.
 */
#include "CmpLogFile.h"

#include <cstdio>
#include <cstring>

#include "CM.h"
#include "SysFile.h"
#include "SysMem.h"
#include "SysTimeRtc.h"

#define LOGFILE_MEM_NAME "CmpLog"
#define LOGFILE_NAME_LEN 520

// One logger's file: loggers sharing the back-end object each write
// their own file, found by the logger's options record.
typedef struct tagLogFileRec {
  // Compared by address and not read through, so two loggers with equal settings still get
  // separate records.
  const LogOptions* pOptions;
  // RTS_INVALID_HANDLE means that the file is not open; the next entry tries to open it again.
  RTS_HANDLE hFile;
  struct tagLogFileRec* pNext;
} LogFileRec;

static LogFileRec* s_pLogFiles = nullptr;
// The archive number to replace when all numbers are taken. It starts at 0 with the program.
static RTS_I32 s_iLogFileNr = 0;

// Creates the clock object at the first call and keeps it. After a failure the pointer stays null
// and the next call tries again, so callers must check the result.
static ISysTimeRtc* logFileRtc(void) {
  static ISysTimeRtc* pRtc = nullptr;
  if (pRtc == nullptr) {
    RTS_RESULT r = ERR_OK;
    IBase* p = CMCreateInstance(CLASSID_CSysTimeRtc, &r);
    if (p != nullptr)
      pRtc = static_cast<ISysTimeRtc*>(
          p->QueryInterface(p, ITFID_ISysTimeRtc, &r));
  }
  return pRtc;
}

// The logger's name, with ".csv" when it has no extension.
static void logFileName(const LogOptions* o, char* pszName) {
  // Leaves room for the extension: at most 515 characters are copied, ".csv" makes 519, and the
  // terminator fills the 520 bytes.
  snprintf(pszName, LOGFILE_NAME_LEN - 4, "%s", o->szName);
  const char* pSep = strrchr(pszName, '/');
  const char* pSep2 = strrchr(pszName, '\\');
  if (pSep2 > pSep) pSep = pSep2;
  const char* pDot = strrchr(pszName, '.');
  // A dot in front of the last separator belongs to a folder: "logs.d/plc" becomes
  // "logs.d/plc.csv", while "run.log" stays as it is.
  if (pDot == nullptr || (pSep != nullptr && pDot < pSep)) strcat(pszName, ".csv");
}

// Splits at the last dot, so "run.log" gives "run" and ".log". Both buffers must be as large as
// the name. A name from logFileName has a dot behind its last separator, so a folder name is not
// cut.
static void logFileSplitExt(const char* pszName, char* pszBase, char* pszExt) {
  strcpy(pszBase, pszName);
  char* pDot = strrchr(pszBase, '.');
  pszExt[0] = '\0';
  if (pDot != nullptr) {
    strcpy(pszExt, pDot);
    *pDot = '\0';
  }
}

static void logFileWrite(RTS_HANDLE h, const char* pszLine) {
  RTS_RESULT r = ERR_OK;
  SysFileWrite(h, reinterpret_cast<const unsigned char*>(pszLine), strlen(pszLine), &r);
}

// The header block; write errors are ignored.
static void WriteLogOptions(RTS_HANDLE h, const LogOptions* o) {
  static const char* kSep = ";****************************************************************\r\n";
  bool bText = (o->uiType & LT_TEXTFILE) != 0;
  RTS_UI32 t = o->uiType;
  // The longest line is the one with the name: 511 characters, 28 of tags and line end, and the
  // terminator need 540 bytes.
  char line[600];
  logFileWrite(h, kSep);
  snprintf(line, sizeof(line), ";<loggername>%s</loggername>\r\n", o->szName);
  logFileWrite(h, line);
  logFileWrite(h, ";<logoptions>\r\n");
  // A text log gets just the name and the file limits in its header.
  if (!bText) {
    snprintf(line, sizeof(line), ";\t<enable>%ld</enable>\r\n", static_cast<long>(o->bEnable));
    logFileWrite(h, line);
    // If several bits are set, the first match counts: high speed before safe, and normal when
    // neither is set.
    logFileWrite(h, (t & LT_HIGHSPEED) ? ";\t<type>highspeed</type>\r\n"
                    : (t & LT_SAFE)    ? ";\t<type>safe</type>\r\n"
                                       : ";\t<type>normal</type>\r\n");
    logFileWrite(h, (t & LT_TIMESTAMP_RTC_HIGHRES)
                        ? ";\t<timestamp>rtc high resolution</timestamp>\r\n"
                    : (t & LT_TIMESTAMP_MS) ? ";\t<timestamp>milliseconds</timestamp>\r\n"
                    : (t & LT_TIMESTAMP_US) ? ";\t<timestamp>microseconds</timestamp>\r\n"
                    : (t & LT_TIMESTAMP_NS) ? ";\t<timestamp>nanoseconds</timestamp>\r\n"
                                            : ";\t<timestamp>rtc</timestamp>\r\n");
    // The tag has the opposite sense of the option bit, hence 0 when the bit is set.
    logFileWrite(h, (t & LT_NO_DISABLE) ? ";\t<deactivatable>0</deactivatable>\r\n"
                                        : ";\t<deactivatable>1</deactivatable>\r\n");
    // "Always" is the fallback; LT_DUMP_ALWAYS itself is not tested.
    logFileWrite(h, (t & LT_DUMP_ON_CLOSE)     ? ";\t<dump>on close</dump>\r\n"
                    : (t & LT_DUMP_ON_REQUEST) ? ";\t<dump>on request</dump>\r\n"
                                               : ";\t<dump>always</dump>\r\n");
    snprintf(line, sizeof(line), ";\t<filter>0x%08lx<filter>\r\n",
             static_cast<unsigned long>(o->uiFilter));
    logFileWrite(h, line);
    snprintf(line, sizeof(line), ";\t<maxentries>%ld</maxentries>\r\n",
             static_cast<long>(o->iMaxEntries));
    logFileWrite(h, line);
  }
  snprintf(line, sizeof(line), ";\t<maxfiles>%ld</maxfiles>\r\n", static_cast<long>(o->iMaxFiles));
  logFileWrite(h, line);
  snprintf(line, sizeof(line), ";\t<maxfilesize>%ld</maxfilesize>\r\n",
           static_cast<long>(o->iMaxFileSize));
  logFileWrite(h, line);
  logFileWrite(h, ";</logoptions>\r\n");
  if (!bText) {
    logFileWrite(h, ";<entries>\r\n");
    logFileWrite(h, ";Timestamp, CmpId, ClassId, ErrorId, InfoId, InfoText\r\n");
    logFileWrite(h, ";</entries>\r\n");
  }
  logFileWrite(h, kSep);
  SysFileFlush(h);
}

// Opening for writing empties an existing file. Call this only when the file could not be opened
// for appending or has just been renamed away.
static RTS_HANDLE CreateLogFile(const char* pszName, const LogOptions* o) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszName, AM_WRITE, &r);
  if (r != ERR_OK) return RTS_INVALID_HANDLE;
  WriteLogOptions(h, o);
  return h;
}

// logFileAttach takes a failure here as the sign that the file must be created, and then writes a
// header.
static RTS_HANDLE logFileOpenAppend(const char* pszName) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszName, AM_APPEND, &r);
  return r == ERR_OK ? h : RTS_INVALID_HANDLE;
}

// Tests by opening for reading, so a file that cannot be read counts as absent.
static bool logFileExists(const char* pszName) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysFileOpen(pszName, AM_READ, &r);
  if (r != ERR_OK || h == RTS_INVALID_HANDLE) return false;
  SysFileClose(h);
  return true;
}

// Rotates the file past the size limit. *pbHeader: a header is still
// needed (no new file was started).
static RTS_HANDLE SplitLogFile(RTS_HANDLE h, const LogOptions* o, bool* pbHeader) {
  *pbHeader = true;
  RTS_RESULT r = ERR_OK;
  // The size is tested before the next line is written, so a file may end up one line above the
  // limit, and one exactly at the limit is kept. Without the first test, a limit of 0 would rotate
  // at every entry.
  if (o->iMaxFileSize <= 0 ||
      SysFileGetSizeByHandle(h, &r) <= static_cast<RTS_SIZE>(o->iMaxFileSize))
    return h;
  char szName[LOGFILE_NAME_LEN], szBase[LOGFILE_NAME_LEN], szExt[LOGFILE_NAME_LEN];
  char szTarget[LOGFILE_NAME_LEN + 64];
  logFileName(o, szName);
  logFileSplitExt(szName, szBase, szExt);
  // Closed before the rename because some systems refuse to rename an open file. From here on the
  // old handle is dead, and the caller must store the returned one.
  SysFileClose(h);
  if (o->iMaxFiles != 0) {
    RTS_I32 idx = s_iLogFileNr;
    // Takes the lowest free number: with three archives and only "_0" present, the file becomes
    // "_1". If none is free, the number from the counter stays in idx.
    for (RTS_I32 i = 0; i < o->iMaxFiles; i++) {
      snprintf(szTarget, sizeof(szTarget), "%s_%d%s", szBase, static_cast<int>(i), szExt);
      if (!logFileExists(szTarget)) {
        idx = i;
        break;
      }
    }
    snprintf(szTarget, sizeof(szTarget), "%s_%d%s", szBase, static_cast<int>(idx), szExt);
    s_iLogFileNr = o->iMaxFiles == 1 ? 0 : (idx + 1) % (o->iMaxFiles - 1);
    // Clears the name for the rename. The result is not needed: there may be nothing to delete,
    // and an obstacle that remains makes the rename fail below.
    SysFileDelete(szTarget);
  } else {
    // Archives named by time are not deleted here, so their number is not limited. The time has
    // dots between its parts because Windows does not allow colons in file names.
    ISysTimeRtc* pRtc = logFileRtc();
    RTS_UI64 ms = 0;
    RTS_SYSTIMEDATE d;
    memset(&d, 0, sizeof(d));
    if (pRtc != nullptr && pRtc->ISysTimeRtcHighResGet(&ms) == ERR_OK &&
        pRtc->ISysTimeRtcConvertHighResToDate(&ms, &d) == ERR_OK)
      snprintf(szTarget, sizeof(szTarget), "%s_%04u-%02u-%02u_%02u.%02u.%02u%s", szBase, d.wYear,
               d.wMonth, d.wDay, d.wHour, d.wMinute, d.wSecond, szExt);
    else
      snprintf(szTarget, sizeof(szTarget), "%s", szBase);
  }
  if (SysFileRename(szName, szTarget) != ERR_OK) {
    // Starting a new file now would empty the current one: keep
    // appending to it and try again at the next entry.
    return logFileOpenAppend(szName);
  }
  *pbHeader = false;
  // Writes the header itself, which is why the flag was cleared: logFileAttach would otherwise add
  // a second one.
  return CreateLogFile(szName, o);
}

// Returns null when memory runs out, or when the logger is unknown and bCreate is false.
static LogFileRec* logFileRec(const LogOptions* o, bool bCreate) {
  for (LogFileRec* p = s_pLogFiles; p != nullptr; p = p->pNext)
    if (p->pOptions == o) return p;
  if (!bCreate) return nullptr;
  RTS_RESULT r = ERR_OK;
  auto* p = static_cast<LogFileRec*>(SysMemAllocData(LOGFILE_MEM_NAME, sizeof(LogFileRec), &r));
  if (p == nullptr) return nullptr;
  p->pOptions = o;
  // Must be set before the record is used, as LogFileBackendCreate closes any handle other than
  // this value.
  p->hFile = RTS_INVALID_HANDLE;
  p->pNext = s_pLogFiles;
  s_pLogFiles = p;
  return p;
}

// Opens the logger's file for appending, or creates it with a header.
static RTS_HANDLE logFileAttach(const LogOptions* o, bool bHeaderOnAppend) {
  char szName[LOGFILE_NAME_LEN];
  logFileName(o, szName);
  RTS_HANDLE h = logFileOpenAppend(szName);
  if (h == RTS_INVALID_HANDLE) return CreateLogFile(szName, o);
  bool bHeader = true;
  h = SplitLogFile(h, o, &bHeader);
  if (bHeader && bHeaderOnAppend && h != RTS_INVALID_HANDLE) WriteLogOptions(h, o);
  return h;
}

// A second call for the same options closes the old handle first. If the file cannot be opened,
// the record stays in the list and later entries try again.
RTS_HANDLE LogFileBackendCreate(RTS_HANDLE, LogOptions* pOptions) {
  if (pOptions == nullptr) return RTS_INVALID_HANDLE;
  LogFileRec* rec = logFileRec(pOptions, true);
  if (rec == nullptr) return RTS_INVALID_HANDLE;
  if (rec->hFile != RTS_INVALID_HANDLE) SysFileClose(rec->hFile);
  rec->hFile = logFileAttach(pOptions, true);
  return rec->hFile;
}

static int logFileLine(const LogOptions* o, const LogEntry* e, char* pszLine, size_t size) {
  // The entry's text may fill all 128 bytes, so the copy has one more byte for the terminator.
  char szInfo[LOG_INFO_LEN + 1];
  memcpy(szInfo, e->szInfo, LOG_INFO_LEN);
  szInfo[LOG_INFO_LEN] = '\0';
  bool bHigh = (o->uiType & LT_TIMESTAMP_RTC_HIGHRES) != 0;
  if (!(o->uiType & LT_TEXTFILE)) {
    if (bHigh)
      return snprintf(pszLine, size, "%020llu, 0x%08lx, %ld, %d, %lu, %s\r\n",
                      static_cast<unsigned long long>(e->tTimestamp),
                      static_cast<unsigned long>(e->CmpId), static_cast<long>(e->iClassId),
                      static_cast<int>(e->iErrorId), static_cast<unsigned long>(static_cast<RTS_UI32>(e->iInfoId)),
                      szInfo);
    // The casts to RTS_UI32 fix the width before the value is widened: where long has 64 bits, an
    // info id of -1 would otherwise print as 18446744073709551615. The timestamp 42 becomes
    // 00000042.
    return snprintf(pszLine, size, "%08lu, 0x%08lx, %ld, %d, %lu, %s\r\n",
                    static_cast<unsigned long>(static_cast<RTS_UI32>(e->tTimestamp)),
                    static_cast<unsigned long>(e->CmpId), static_cast<long>(e->iClassId),
                    static_cast<int>(e->iErrorId), static_cast<unsigned long>(static_cast<RTS_UI32>(e->iInfoId)), szInfo);
  }
  char szTime[64];
  ISysTimeRtc* pRtc = bHigh ? logFileRtc() : nullptr;
  RTS_SYSTIMEDATE d;
  RTS_UI64 ts = e->tTimestamp;
  // The date is read only after a successful conversion; otherwise the raw timestamp is printed in
  // brackets.
  if (bHigh && pRtc != nullptr && pRtc->ISysTimeRtcConvertHighResToDate(&ts, &d) == ERR_OK)
    snprintf(szTime, sizeof(szTime), "(%02u.%02u.%04u, %02u:%02u:%02u.%03u) ", d.wDay, d.wMonth,
             d.wYear, d.wHour, d.wMinute, d.wSecond, d.wMilliseconds);
  else if (bHigh)
    snprintf(szTime, sizeof(szTime), "(%020llu) ", static_cast<unsigned long long>(ts));
  else
    snprintf(szTime, sizeof(szTime), "(%08lu) ",
             static_cast<unsigned long>(static_cast<RTS_UI32>(ts)));
  // The class is compared as a whole value, not bit by bit. LOG_INFO and other values not listed
  // get no prefix.
  const char* pszClass = e->iClassId == LOG_ERROR       ? "**** ERROR: "
                         : e->iClassId == LOG_EXCEPTION ? "#### Exception: "
                         : e->iClassId == LOG_WARNING   ? "!!!! Warning: "
                                                        : "";
  return snprintf(pszLine, size, "%s%s%s\r\n", szTime, pszClass, szInfo);
}

RTS_HANDLE LogFileBackendAdd(RTS_HANDLE, LogOptions* pOptions, LogEntry* pEntry,
                             RTS_RESULT* pResult) {
  // Stays a failure until the whole line is written, which covers null arguments, lack of memory
  // and a file that does not open.
  RTS_RESULT r = ERR_FAILED;
  LogFileRec* rec = pOptions != nullptr && pEntry != nullptr ? logFileRec(pOptions, true) : nullptr;
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  if (rec != nullptr) {
    // A file closed by a detach of another logger is opened again.
    if (rec->hFile == RTS_INVALID_HANDLE) rec->hFile = logFileAttach(pOptions, false);
    if (rec->hFile != RTS_INVALID_HANDLE) {
      bool bHeader = true;
      // The header flag is not looked at here: a new file already has its header, and a continued
      // one needs none.
      rec->hFile = SplitLogFile(rec->hFile, pOptions, &bHeader);
    }
    h = rec->hFile;
    if (h != RTS_INVALID_HANDLE) {
      // Must hold the longest line, since n is used as the number of bytes to write and snprintf
      // returns the full length even if it cuts. A CSV line needs at most 202 characters here.
      char szLine[LOG_INFO_LEN + 128];
      int n = logFileLine(pOptions, pEntry, szLine, sizeof(szLine));
      RTS_RESULT rw = ERR_OK;
      if (n > 0 && SysFileWrite(h, reinterpret_cast<const unsigned char*>(szLine),
                                static_cast<RTS_SIZE>(n), &rw) == static_cast<RTS_SIZE>(n))
        r = ERR_OK;
      // On the medium at once: the log must tell what happened before a
      // power failure.
      SysFileFlush(h);
    }
  }
  if (pResult != nullptr) *pResult = r;
  return h;
}

// The object is shared by all loggers and cannot tell which one detaches:
// every file is closed; the loggers still attached open theirs again.
RTS_RESULT LogFileBackendDelete(RTS_HANDLE) {
  while (s_pLogFiles != nullptr) {
    LogFileRec* p = s_pLogFiles;
    // Unlinked before it is freed, so the list head does not point to released memory.
    s_pLogFiles = p->pNext;
    if (p->hFile != RTS_INVALID_HANDLE) SysFileClose(p->hFile);
    SysMemFreeData(LOGFILE_MEM_NAME, p);
  }
  return ERR_OK;
}

void LogFileBackendInstall(void) {
  // Static, so that the table passed by address is still valid after this function returns.
  static const SYSFILE_LOGBACKEND s_backend = {LogFileBackendCreate, LogFileBackendAdd,
                                                LogFileBackendDelete};
  SysFileSetLogBackend(&s_backend);
}
