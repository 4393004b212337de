#pragma once
// Test double of the file component's C functions, over the card
// stand-ins, until the real component is in the tree. Test binaries only.

#include "CmpItf.h"

typedef enum {
  AM_READ = 0,
  AM_WRITE = 1,
  AM_APPEND = 2,
  AM_READ_PLUS = 3,
  AM_WRITE_PLUS = 4,
  AM_APPEND_PLUS = 5
} RTS_ACCESS_MODE;

RTS_HANDLE SysFileOpen(const char* pszFile, RTS_ACCESS_MODE am, RTS_RESULT* pResult);
RTS_RESULT SysFileClose(RTS_HANDLE hFile);
RTS_SIZE SysFileRead(RTS_HANDLE hFile, unsigned char* pbyBuffer, RTS_SIZE ulSize,
                     RTS_RESULT* pResult);
RTS_SIZE SysFileWrite(RTS_HANDLE hFile, const unsigned char* pbyBuffer, RTS_SIZE ulSize,
                      RTS_RESULT* pResult);
RTS_RESULT SysFileFlush(RTS_HANDLE hFile);
RTS_RESULT SysFileDelete(const char* pszFile);
RTS_RESULT SysFileRename(const char* pszOldFile, const char* pszNewFile);
RTS_SIZE SysFileGetSize(const char* pszFile, RTS_RESULT* pResult);
RTS_SIZE SysFileGetSizeByHandle(RTS_HANDLE hFile, RTS_RESULT* pResult);
RTS_RESULT SysFileCopy(const char* pszDestFile, const char* pszSourceFile, RTS_SIZE* pulCopySize);

struct tagLogOptions;
struct tagLogEntry;
typedef struct {
  RTS_HANDLE (*pfCreate)(RTS_HANDLE hFile, tagLogOptions* pOptions);
  RTS_HANDLE (*pfAdd)(RTS_HANDLE hFile, tagLogOptions* pOptions, tagLogEntry* pEntry,
                      RTS_RESULT* pResult);
  RTS_RESULT (*pfDelete)(RTS_HANDLE hFile);
} SYSFILE_LOGBACKEND;
void SysFileSetLogBackend(const SYSFILE_LOGBACKEND* pBackend);

