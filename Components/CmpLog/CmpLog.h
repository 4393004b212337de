/*
 * Declares the logger's data records, its table of calls and the parameter records for IEC code.
 * An entry starts at LogAdd as a format with arguments, goes on to the va_list form LogAddArg, and
 * reaches a back-end as a LogEntry together with the logger's LogOptions. CMPLOG_API lists the
 * calls once; the declaring macros and the test stub expand that same list. Records with a size
 * assertion have a fixed layout, so changing a field or an array length in them stops the build.
 */
#pragma once
// Loggers: every component reports events, warnings and errors as log
// entries; a logger keeps its newest entries in a ring and passes them to
// up to three back-ends (console, log files, diagnosis). Logger handle 0
// is the standard logger "PlcLog". Service group 5 reads the entries.

#include "Addr32.h"
#include "CmpBinTagUtil.h"
#include "CmpItf.h"

#define CMPID_CmpLog 19
#define CLASSID_CCmpLog 21
#define ITFID_ICmpLog 10
#define ITFID_ICmpLogBackend 22
#define CMP_VERSION_CmpLog 0x03040300

#define SRV_GROUP_LOG 5
#define LOG_STD_LOGGER_NAME "PlcLog"
#define LOG_STD_MAX_ENTRIES 500
// Size of the text field in an entry, not a promise of a terminator: the log-file back-end adds
// its own zero byte before it prints the text.
#define LOG_INFO_LEN 128

// Classes of an entry (bits); a logger's filter is a mask of them.
#define LOG_INFO 0x1
#define LOG_WARNING 0x2
#define LOG_ERROR 0x4
#define LOG_EXCEPTION 0x8
// Example: a filter of 0xF is 1 + 2 + 4 + 8, so it covers info, warning, error and exception but
// leaves this bit out.
#define LOG_DEBUG 0x10
#define LOG_PRINT 0x20
#define LOG_INFO_TIMESTAMP_RELATIVE 0x80
#define LOG_USER_NOTIFY 0x10000

// Option bits of a logger's type.
#define LT_HIGHSPEED 0x1
#define LT_SAFE 0x2
#define LT_NORMAL 0x4
// The type bits combine: 0x514 is 0x400 + 0x100 + 0x10 + 0x4, which means dump always, cannot be
// disabled, clock timestamps and normal speed.
#define LT_TIMESTAMP_RTC 0x10
#define LT_TIMESTAMP_MS 0x20
#define LT_TIMESTAMP_US 0x40
#define LT_TIMESTAMP_NS 0x80
#define LT_NO_DISABLE 0x100
#define LT_DUMP_ASYNC 0x200
#define LT_DUMP_ALWAYS 0x400
#define LT_DUMP_ON_CLOSE 0x800
#define LT_DUMP_ON_REQUEST 0x1000
// Makes the log file print the full 64-bit timestamp; without it just the low 32 bits are written.
#define LT_TIMESTAMP_RTC_HIGHRES 0x2000
// Selects readable lines with a time and a class prefix, and a shorter file header. The component,
// error and info ids are then not written to the file.
#define LT_TEXTFILE 0x4000

// The log-file back-end recognizes a logger by the address of this record, so the record has to
// stay in place while the logger is attached.
typedef struct tagLogOptions {
  // Also the name of the log file. It may hold a path, and ".csv" is added when the file name has
  // no extension.
  char szName[512];
  RTS_I32 bEnable;
  RTS_UI32 uiType;
  RTS_UI32 uiFilter;
  RTS_I32 iMaxEntries;
  // In bytes. Zero or a negative value turns rotation of the log file off.
  RTS_I32 iMaxFileSize;
  // Number of archive files kept by rotation, numbered from 0. With 0 the archives are named by
  // date and time instead.
  RTS_I32 iMaxFiles;
} LogOptions;
// 512 bytes of name and six fields of 4 bytes give 536. IEC code passes a pointer to this record
// in logcreate_struct, so the layout must not move.
static_assert(sizeof(LogOptions) == 536, "logger options record");

typedef struct tagLogEntry {
  RTS_UI64 tTimestamp;
  RTS_UI32 CmpId;       // 0 marks an empty ring slot
  RTS_I32 iClassId;
  // Holds an RTS_RESULT as unsigned bits; the log file prints it as a signed number.
  RTS_UI32 iErrorId;
  RTS_I32 iInfoId;
  char szInfo[LOG_INFO_LEN];
} LogEntry;
// 8 bytes of timestamp, four fields of 4 bytes and 128 of text give 152, a multiple of 8, so there
// is no padding at the end.
static_assert(sizeof(LogEntry) == 152, "log entry record");

// The log event, posted in the adding task for every entry a logger
// stores (parameter id 1, version 2).
#define EVT_LogAdd 0x00010001
#define EVTPARAMID_CmpLog_LogAdd 1
#define EVTVERSION_CmpLog_LogAdd 2
typedef struct {
  RTS_HANDLE hLogger;
  CMPID CmpId;
  int iClassID;
  RTS_RESULT iErrorID;
  int iInfoID;
  // The format, not the finished text. A receiver that wants to keep the message has to format it
  // while it handles the event, because the argument list ends with the adding call.
  const char* pszInfo;
  va_list* pArgList;  // the arguments of the format; va_copy before use
} EVTPARAM_CmpLogAdd;

// A log back-end: console output, log files, diagnosis.
struct ICmpLogBackend : public IBase {
  virtual RTS_HANDLE ILogBackendCreate(IBase* pIBase, CLASSID ClassId, LogOptions* pOptions) = 0;
  // Gets no options, so an object shared by several loggers must be ready for further
  // ILogBackendAdd calls from the others.
  virtual RTS_RESULT ILogBackendDelete(void) = 0;
  // The options come with the entry, which lets one object serve several loggers. The handle and
  // the result are separate: a valid handle does not mean that the entry was written.
  virtual RTS_HANDLE ILogBackendAdd(LogOptions* pOptions, LogEntry* pEntry,
                                    RTS_RESULT* pResult) = 0;
};

// A row holds the return type, the name, the parameters and the arguments to pass on. LogAdd has
// two more items: the va_list call that does its work and the last named parameter, which va_start
// needs.
#define CMPLOG_API(X)                                                                          \
  X(RTS_HANDLE, LogCreate, (LogOptions * pOptions, RTS_RESULT* pResult), (pOptions, pResult)) \
  X(RTS_HANDLE, LogOpen, (const char* pszName, RTS_RESULT* pResult), (pszName, pResult))      \
  X(RTS_RESULT, LogClose, (RTS_HANDLE hLogger), (hLogger))                                    \
  X(RTS_RESULT, LogDelete, (RTS_HANDLE hLogger), (hLogger))                                   \
  X(RTS_RESULT, LogGetOptions, (RTS_HANDLE hLogger, LogOptions * *ppOptions),                 \
    (hLogger, ppOptions))                                                                     \
  X(RTS_RESULT, LogEnable, (RTS_HANDLE hLogger), (hLogger))                                   \
  X(RTS_RESULT, LogDisable, (RTS_HANDLE hLogger), (hLogger))                                  \
  X(RTS_RESULT, LogSetFilter, (RTS_HANDLE hLogger, RTS_UI32 uiFilter), (hLogger, uiFilter))   \
  X(RTS_UI32, LogGetFilter, (RTS_HANDLE hLogger), (hLogger))                                  \
  X(RTS_RESULT, LogAdd,                                                                       \
    (RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID, int iInfoID,         \
     const char* pszInfo, ...),                                                               \
    (hLogger, CmpId, iClassID, iErrorID, iInfoID, pszInfo), LogAddArg, pszInfo)               \
  X(RTS_RESULT, LogAddArg,                                                                    \
    (RTS_HANDLE hLogger, CMPID CmpId, int iClassID, RTS_RESULT iErrorID, int iInfoID,         \
     const char* pszInfo, va_list argList),                                                   \
    (hLogger, CmpId, iClassID, iErrorID, iInfoID, pszInfo, argList))                          \
  X(RTS_RESULT, LogDumpAll, (RTS_UI32 ulMask), (ulMask))                                      \
  X(RTS_RESULT, LogDumpEntries, (RTS_HANDLE hLogger), (hLogger))                              \
  X(RTS_RESULT, LogRegisterInterface,                                                         \
    (RTS_HANDLE hLogger, CLASSID ClassId, ICmpLogBackend * pIBackend),                        \
    (hLogger, ClassId, pIBackend))                                                            \
  X(RTS_RESULT, LogUnregisterInterface, (RTS_HANDLE hLogger, ICmpLogBackend * pIBackend),    \
    (hLogger, pIBackend))                                                                     \
  X(int, LogGetEntryByIndex,                                                                  \
    (RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry, RTS_RESULT* pResult),                  \
    (hLogger, iIndex, pEntry, pResult))                                                       \
  X(int, LogGetEntryByQueueIndex,                                                             \
    (RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry, RTS_RESULT* pResult),                  \
    (hLogger, iIndex, pEntry, pResult))                                                       \
  X(int, LogGetFirstEntry, (RTS_HANDLE hLogger, LogEntry * pEntry, RTS_RESULT * pResult),     \
    (hLogger, pEntry, pResult))                                                               \
  X(int, LogGetNextEntry,                                                                     \
    (RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry, RTS_RESULT* pResult),                  \
    (hLogger, iIndex, pEntry, pResult))                                                       \
  X(RTS_RESULT, LogGetEntry, (RTS_HANDLE hLogger, int iIndex, LogEntry* pEntry),              \
    (hLogger, iIndex, pEntry))                                                                \
  X(RTS_HANDLE, LogGetFirstLogger, (RTS_RESULT * pResult), (pResult))                         \
  X(RTS_HANDLE, LogGetNextLogger, (RTS_HANDLE hPrevLogger, RTS_RESULT * pResult),             \
    (hPrevLogger, pResult))                                                                   \
  X(RTS_RESULT, LogGetName, (RTS_HANDLE hLogger, char* pszName, int iLen),                    \
    (hLogger, pszName, iLen))                                                                 \
  X(RTS_RESULT, LogGetUserNotify, (LogEntry * pEntry), (pEntry))

CMP_DECLARE_API(CMPLOG_API)
CMP_DECLARE_ITF(ICmpLog, CMPLOG_API)
CMP_DECLARE_ENTRY(CmpLog)

// The handler of service group 5, registered with the service server.
RTS_RESULT LogServiceHandler(RTS_UI32 ulChannelId, HEADER_TAG* pHeaderTag,
                             PROTOCOL_DATA_UNIT pduData, PROTOCOL_DATA_UNIT pduSendBuffer);

// IEC-callable wrappers: arguments as 32-bit fields, then the result.
typedef struct {
  RTS_UI32 hLogger;
  RTS_UI32 CmpId;
  RTS_I32 iClassID;
  RTS_UI32 iErrorID;
  RTS_I32 iInfoID;
  Ptr32<const char> pszInfo;
  RTS_RESULT LogAdd2;
} logadd2_struct;

// Carries the text inside the record, unlike logadd2_struct with its pointer, and has no field for
// the component id.
typedef struct {
  RTS_UI32 hLogger;
  // Keeps iClassID at offset 88 (4 + 84). The rest adds 12, 256 and 4 bytes and ends at 360.
  RTS_UI8 byUnused[84];
  RTS_I32 iClassID;
  RTS_UI32 iErrorID;
  RTS_I32 iInfoID;
  char szInfo[256];
  RTS_RESULT LogAdd;
} logadd_struct;
static_assert(sizeof(logadd_struct) == 360, "IEC record of logadd");

typedef struct {
  RTS_UI32 hLogger;
  RTS_RESULT LogDelete;
} logdelete_struct;

typedef struct {
  RTS_UI32 hLogger;
  RTS_RESULT LogClose;
} logclose_struct;

typedef struct {
  Ptr32<const char> pszName;
  Ptr32<RTS_RESULT> pResult;
  // The handle comes back in 32 bits, the same width as the hLogger fields that take it in the
  // other records.
  RTS_UI32 LogOpen;
} logopen_struct;

typedef struct {
  Ptr32<LogOptions> pOptions;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 LogCreate;
} logcreate_struct;

// One row for each wrapper; the name with "_struct" added is its parameter record above.
#define CMPLOG_EXPORTS(E) \
  E(logadd2, 0, 0)        \
  E(logadd, 0, 0)         \
  E(logdelete, 0, 0)      \
  E(logclose, 0, 0)       \
  E(logopen, 0, 0)        \
  E(logcreate, 0, 0)
