#pragma once
// The log-file back end: each logger that names the file component as a
// back-end writes its own file, named after the logger, with a header
// of its options and one line per entry, rotated past its size limit.
// The file component's object calls these (see SysFileSetLogBackend).

#include "CmpLog.h"

RTS_HANDLE LogFileBackendCreate(RTS_HANDLE hFile, LogOptions* pOptions);
RTS_HANDLE LogFileBackendAdd(RTS_HANDLE hFile, LogOptions* pOptions, LogEntry* pEntry,
                             RTS_RESULT* pResult);
RTS_RESULT LogFileBackendDelete(RTS_HANDLE hFile);

// Plugs the functions above into the file component.
void LogFileBackendInstall(void);
