#pragma once
// The process interface of the adaptation layer. The whole controller
// runs in one address space, so every process operation is refused with
// ERR_NOTIMPLEMENTED; the settings "BasePriority" and "ProcessorId" of
// section "SysProcess" are still read at CH_INIT and applied through
// these (refusing) functions.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysProcess 270
#define CLASSID_CSysProcess 270
#define ITFID_ISysProcess 270
#define CMP_VERSION_SysProcess 0x03040300

#define SYSPROCESS_SECTION "SysProcess"
#define SYSPROCESS_KEY_BASEPRIORITY "BasePriority"
#define SYSPROCESS_KEY_PROCESSORID "ProcessorId"

// Process priorities by the names of "BasePriority".
#define SYSPROCESS_PRIORITY_REALTIME 32
#define SYSPROCESS_PRIORITY_HIGH 64
#define SYSPROCESS_PRIORITY_NORMAL 128
#define SYSPROCESS_PRIORITY_LOW 192

// Flag of SysProcessCreate.
#define SYSPROCESS_CREATEFLAG_HIDDEN 0x00000001

// The interface's operations, in slot order.
#define SYSPROCESS_API(X)                                                                      \
  X(RTS_I32, SysProcessExecuteCommand, (const char* pszCommand, RTS_RESULT* pResult),          \
    (pszCommand, pResult))                                                                     \
  X(RTS_HANDLE, SysProcessCreate,                                                              \
    (const char* pszApplication, const char* pszCommandLine, RTS_UI32 ulFlags,                 \
     RTS_RESULT* pResult),                                                                     \
    (pszApplication, pszCommandLine, ulFlags, pResult))                                        \
  X(RTS_RESULT, SysProcessResume, (RTS_HANDLE hProcess), (hProcess))                           \
  X(RTS_RESULT, SysProcessTerminate, (RTS_HANDLE hProcess), (hProcess))                        \
  X(RTS_HANDLE, SysProcessGetCurrentHandle, (RTS_RESULT* pResult), (pResult))                  \
  X(RTS_RESULT, SysProcessFreeHandle, (RTS_HANDLE hProcess), (hProcess))                       \
  X(RTS_RESULT, SysProcessGetState, (RTS_HANDLE hProcess, RTS_I32* piState),                   \
    (hProcess, piState))                                                                       \
  X(RTS_RESULT, SysProcessSetPriority, (RTS_HANDLE hProcess, RTS_UI32 ulPriority),             \
    (hProcess, ulPriority))                                                                    \
  X(RTS_RESULT, SysProcessGetPriority, (RTS_HANDLE hProcess, RTS_UI32* pulPriority),           \
    (hProcess, pulPriority))                                                                   \
  X(RTS_UINTPTR, SysProcessGetOSId, (RTS_HANDLE hProcess, RTS_RESULT* pResult),                \
    (hProcess, pResult))                                                                       \
  X(RTS_RESULT, SysProcessSetProcessorId, (RTS_HANDLE hProcess, RTS_UI32 ulProcessorId),       \
    (hProcess, ulProcessorId))

// Named mutexes between processes; not in the interface.
#define SYSPROCESS_MUTEX_API(X)                                                                \
  X(RTS_HANDLE, SysProcessMutexOpen, (const char* pszName, RTS_RESULT* pResult),               \
    (pszName, pResult))                                                                        \
  X(RTS_RESULT, SysProcessMutexClose, (RTS_HANDLE hMutex), (hMutex))                           \
  X(RTS_RESULT, SysProcessMutexEnter, (RTS_HANDLE hMutex, RTS_UI32 ulTimeout),                 \
    (hMutex, ulTimeout))                                                                       \
  X(RTS_RESULT, SysProcessMutexLeave, (RTS_HANDLE hMutex), (hMutex))

CMP_DECLARE_API(SYSPROCESS_API)
CMP_DECLARE_API(SYSPROCESS_MUTEX_API)
CMP_DECLARE_ITF(ISysProcess, SYSPROCESS_API)
CMP_DECLARE_ENTRY(SysProcess)

// The priority a "BasePriority" value names (null: the key is absent,
// which names 64). 0 when a priority is to be set; 1 for any other text,
// which sets none.
RTS_RESULT SysProcessBasePriority(const char* pszValue, RTS_UI32* pulPriority);

// Operating-system part.
RTS_RESULT SysProcessOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysProcessOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: 32-bit members, the arguments in order, then the
// result; handles are 32-bit fields.
typedef struct {
  RTS_UI32 hProcess;
  RTS_UI32 ulPriority;
  RTS_RESULT SysProcessSetPriority;
} sysprocesssetpriority_struct;

typedef struct {
  Ptr32<const char> pszCommand;
  Ptr32<RTS_RESULT> pResult;
  RTS_I32 SysProcessExecuteCommand;
} sysprocessexecutecommand_struct;

// sysprocesscreate: a truth value in the flags place.
typedef struct {
  Ptr32<const char> pszApplication;
  Ptr32<const char> pszCommandLine;
  RTS_UI32 ulFlags;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysProcessCreate;
} sysprocesscreate_struct;
typedef sysprocesscreate_struct sysprocesscreate2_struct;

typedef struct {
  RTS_UI32 hProcess;
  RTS_RESULT Result;
} sysprocesshandle_struct;  // freehandle, terminate, resume

typedef struct {
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysProcessGetCurrentHandle;
} sysprocessgetcurrenthandle_struct;

typedef struct {
  RTS_UI32 hProcess;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysProcessGetOSId;
} sysprocessgetosid_struct;

typedef struct {
  RTS_UI32 hProcess;
  Ptr32<RTS_I32> piState;
  RTS_RESULT SysProcessGetState;
} sysprocessgetstate_struct;

typedef struct {
  RTS_UI32 hProcess;
  Ptr32<RTS_UI32> pulPriority;
  RTS_RESULT SysProcessGetPriority;
} sysprocessgetpriority_struct;

static_assert(sizeof(sysprocesscreate_struct) == 20, "IEC record of sysprocesscreate");

#define SYSPROCESS_EXPORTS(E)          \
  E(sysprocesssetpriority, 0, 0)       \
  E(sysprocessexecutecommand, 0, 0)    \
  E(sysprocesscreate, 0, 0)            \
  E(sysprocesscreate2, 0, 0)           \
  E(sysprocessfreehandle, 0, 0)        \
  E(sysprocessgetcurrenthandle, 0, 0)  \
  E(sysprocessgetosid, 0, 0)           \
  E(sysprocessterminate, 0, 0)         \
  E(sysprocessresume, 0, 0)            \
  E(sysprocessgetstate, 0, 0)          \
  E(sysprocessgetpriority, 0, 0)
