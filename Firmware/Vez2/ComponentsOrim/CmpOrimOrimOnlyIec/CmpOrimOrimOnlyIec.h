#pragma once
// The IEC library of the maker's own functions: each exported function
// takes one parameter record, calls a firmware operation and stores the
// result in the record's last field.

#include <cstddef>

#include "Addr32.h"
#include "CmpItf.h"
#include "CmpOrimIecLib.h"

#define CMPID_CmpOrimOrimOnlyIec 0x10032002
#define CLASSID_CCmpOrimOrimOnlyIec 0x2002
#define ITFID_ICmpOrimOrimOnlyIec 0x2002
#define CMP_VERSION_CmpOrimOrimOnlyIec 1

// Parameter records, a contract with compiled IEC code: each field at the
// next multiple of its size up to 4, addresses 32 bits wide, the size a
// multiple of 4; the last field is the result.
typedef struct {
  RTS_UI8 bEnable;
  RTS_I32 Result;
} EnableTestIecPouCall_struct;
static_assert(offsetof(EnableTestIecPouCall_struct, Result) == 4 && sizeof(EnableTestIecPouCall_struct) == 8,
              "IEC record");

typedef struct alignas(4) {
  RTS_UI8 bResult;
} GetEnableTestIecPouCall_struct;
static_assert(sizeof(GetEnableTestIecPouCall_struct) == 4, "IEC record");

typedef struct {
  RTS_I32 lLogAdr;
  Ptr32<char> pcBuffer;
  RTS_I32 lBufferSize;
  RTS_I32 Result;
} GetLastIecPouName_struct;
static_assert(offsetof(GetLastIecPouName_struct, Result) == 12 && sizeof(GetLastIecPouName_struct) == 16,
              "IEC record");

typedef struct {
  RTS_I32 lLogAdr;
  RTS_I32 Result;
} ClearIecPouList_struct;
static_assert(sizeof(ClearIecPouList_struct) == 8, "IEC record");

// The name is an IEC string of up to 83 characters stored inline.
typedef struct {
  RTS_I32 lLogAdr;
  char acName[84];
  RTS_I32 lNameSize;
  Ptr32<RTS_UI8> pValue;
  Ptr32<RTS_I32> plSize;
  RTS_I32 Result;
} CheckLastIecPouCall_struct;
static_assert(offsetof(CheckLastIecPouCall_struct, acName) == 4, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, lNameSize) == 88, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, pValue) == 92, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, plSize) == 96, "IEC record");
static_assert(offsetof(CheckLastIecPouCall_struct, Result) == 100, "IEC record");
static_assert(sizeof(CheckLastIecPouCall_struct) == 104, "IEC record");

// The debug log's global switch.
typedef struct alignas(4) {
  RTS_UI8 bResult;
} GlobalDebugGetGlobalDebug_struct;
static_assert(sizeof(GlobalDebugGetGlobalDebug_struct) == 4, "IEC record");

// Sets the switch to (bSwitch != 0); the result is the new switch.
typedef struct {
  RTS_UI8 bSwitch;
  RTS_I32 Result;
} GlobalDebugSetGlobalDebug_struct;
static_assert(offsetof(GlobalDebugSetGlobalDebug_struct, Result) == 4 && sizeof(GlobalDebugSetGlobalDebug_struct) == 8,
              "IEC record");

// Board temperatures, the debug log's levels, masks and file, event-log
// markers and the Sercos II debug transfer. STRING fields are STRING(80),
// 81 bytes.
typedef struct {
  Ptr32<RTS_I32> pdiValue1;
  Ptr32<RTS_I32> pdiValue2;
  Ptr32<RTS_I32> pdiValue3;
  RTS_I32 Result;
} LM75TempGet_struct, CPUTempGet_struct, BatteryTempGet_struct;
static_assert(offsetof(LM75TempGet_struct, pdiValue2) == 4, "IEC record");
static_assert(offsetof(LM75TempGet_struct, pdiValue3) == 8, "IEC record");
static_assert(offsetof(LM75TempGet_struct, Result) == 12 && sizeof(LM75TempGet_struct) == 16, "IEC record");

typedef struct {
  RTS_UI8 byLevel;
  RTS_I32 Result;
} GlobalDebugSetLevel_struct;
static_assert(offsetof(GlobalDebugSetLevel_struct, Result) == 4 && sizeof(GlobalDebugSetLevel_struct) == 8,
              "IEC record");

typedef struct {
  RTS_I32 diMask;
  RTS_I32 Result;
} GlobalDebugSetMask_struct;
static_assert(offsetof(GlobalDebugSetMask_struct, Result) == 4 && sizeof(GlobalDebugSetMask_struct) == 8,
              "IEC record");

typedef struct {
  RTS_UI8 byComponent;
  RTS_UI8 byLevel;
  RTS_I32 Result;
} GlobalDebugSetComponentLevel_struct;
static_assert(offsetof(GlobalDebugSetComponentLevel_struct, byLevel) == 1, "IEC record");
static_assert(offsetof(GlobalDebugSetComponentLevel_struct, Result) == 4 &&
                  sizeof(GlobalDebugSetComponentLevel_struct) == 8,
              "IEC record");

typedef struct {
  RTS_UI8 byComponent;
  RTS_I32 diMask;
  RTS_I32 Result;
} GlobalDebugSetComponentMask_struct;
static_assert(offsetof(GlobalDebugSetComponentMask_struct, diMask) == 4, "IEC record");
static_assert(offsetof(GlobalDebugSetComponentMask_struct, Result) == 8 &&
                  sizeof(GlobalDebugSetComponentMask_struct) == 12,
              "IEC record");

typedef struct {
  RTS_UI8 byComponent;
  RTS_UI8 byModule;
  RTS_UI8 byLevel;
  RTS_I32 Result;
} GlobalDebugSetModuleLevel_struct;
static_assert(offsetof(GlobalDebugSetModuleLevel_struct, byModule) == 1, "IEC record");
static_assert(offsetof(GlobalDebugSetModuleLevel_struct, byLevel) == 2, "IEC record");
static_assert(offsetof(GlobalDebugSetModuleLevel_struct, Result) == 4 && sizeof(GlobalDebugSetModuleLevel_struct) == 8,
              "IEC record");

typedef struct {
  RTS_UI8 byComponent;
  RTS_UI8 byModule;
  RTS_I32 diMask;
  RTS_I32 Result;
} GlobalDebugSetModuleMask_struct;
static_assert(offsetof(GlobalDebugSetModuleMask_struct, byModule) == 1, "IEC record");
static_assert(offsetof(GlobalDebugSetModuleMask_struct, diMask) == 4, "IEC record");
static_assert(offsetof(GlobalDebugSetModuleMask_struct, Result) == 8 && sizeof(GlobalDebugSetModuleMask_struct) == 12,
              "IEC record");

// The result is one byte: the function writes byte 2 and nothing after it.
typedef struct alignas(4) {
  RTS_UI8 byComponent;
  RTS_UI8 byModule;
  RTS_UI8 byResult;
} GlobalDebugGetModuleLevel_struct;
static_assert(offsetof(GlobalDebugGetModuleLevel_struct, byModule) == 1, "IEC record");
static_assert(offsetof(GlobalDebugGetModuleLevel_struct, byResult) == 2 && sizeof(GlobalDebugGetModuleLevel_struct) == 4,
              "IEC record");

typedef struct {
  RTS_UI8 byComponent;
  RTS_UI8 byModule;
  RTS_I32 Result;
} GlobalDebugGetModuleMask_struct;
static_assert(offsetof(GlobalDebugGetModuleMask_struct, byModule) == 1, "IEC record");
static_assert(offsetof(GlobalDebugGetModuleMask_struct, Result) == 4 && sizeof(GlobalDebugGetModuleMask_struct) == 8,
              "IEC record");

typedef struct {
  char sFileName[81];
  RTS_I32 Result;
} GlobalDebugFileOpen_struct, wvOff1_struct;
static_assert(offsetof(GlobalDebugFileOpen_struct, Result) == 84 && sizeof(GlobalDebugFileOpen_struct) == 88,
              "IEC record");

// 0, or 1 when no debug file was open: one byte written.
typedef struct alignas(4) {
  RTS_UI8 byResult;
} GlobalDebugFileClose_struct;
static_assert(offsetof(GlobalDebugFileClose_struct, byResult) == 0 && sizeof(GlobalDebugFileClose_struct) == 4,
              "IEC record");

// Block size 0: 32768; priorities 0: unchanged.
typedef struct {
  RTS_I32 diEvtClass;
  RTS_I32 diBufferSize;
  RTS_I32 diMgrPriority;
  RTS_I32 diUploadPriority;
  RTS_I32 Result;
} wvOn1_struct;
static_assert(offsetof(wvOn1_struct, diBufferSize) == 4, "IEC record");
static_assert(offsetof(wvOn1_struct, diMgrPriority) == 8, "IEC record");
static_assert(offsetof(wvOn1_struct, diUploadPriority) == 12, "IEC record");
static_assert(offsetof(wvOn1_struct, Result) == 16 && sizeof(wvOn1_struct) == 20, "IEC record");

typedef struct {
  RTS_I32 Result;
} wvEvtLogStart_struct, wvEvtLogStop_struct, wvEvtClassGet_struct, wvDoc_struct, wvBuffCreate_struct,
    SercosEnableDbg_struct, SercosDisableDbg_struct;
static_assert(sizeof(wvEvtLogStart_struct) == 4, "IEC record");

// The buffer's address as the program gives it, below 4 GiB.
typedef struct {
  RTS_I32 diEventId;
  RTS_I32 diBuffer;
  RTS_I32 diLength;
  RTS_I32 Result;
} wvEvent_struct;
static_assert(offsetof(wvEvent_struct, diBuffer) == 4, "IEC record");
static_assert(offsetof(wvEvent_struct, diLength) == 8, "IEC record");
static_assert(offsetof(wvEvent_struct, Result) == 12 && sizeof(wvEvent_struct) == 16, "IEC record");

typedef struct {
  RTS_I32 diBufferId;
  RTS_I32 Result;
} wvBuffDestroy_struct;
static_assert(offsetof(wvBuffDestroy_struct, Result) == 4 && sizeof(wvBuffDestroy_struct) == 8, "IEC record");

// Tasks, locks, registers and modules. STRING fields are STRING(80), 81
// bytes; LREAL at 4.
#pragma pack(push, 4)
typedef struct {
  char sName[81];
  RTS_I32 diPriority;
  RTS_I32 diOptions;
  RTS_I32 diStackSize;
  Ptr32<void> pEntry;
  RTS_I32 adiArgs[10];
  RTS_I32 Result;
} SysTaskSpawn_struct;
static_assert(offsetof(SysTaskSpawn_struct, diPriority) == 84, "IEC record");
static_assert(offsetof(SysTaskSpawn_struct, diOptions) == 88, "IEC record");
static_assert(offsetof(SysTaskSpawn_struct, diStackSize) == 92, "IEC record");
static_assert(offsetof(SysTaskSpawn_struct, pEntry) == 96, "IEC record");
static_assert(offsetof(SysTaskSpawn_struct, adiArgs) == 100, "IEC record");
static_assert(offsetof(SysTaskSpawn_struct, adiArgs[9]) == 136, "IEC record");
static_assert(offsetof(SysTaskSpawn_struct, Result) == 140 && sizeof(SysTaskSpawn_struct) == 144, "IEC record");

typedef struct {
  RTS_I32 diValue;  // task id, lock key, semaphore, register value or NVRAM log entry
  RTS_I32 Result;
} SysTaskDelete_struct, IntUnlock_struct, SemGive_struct, SemFlush_struct, SetCpuCr0_struct,
    NvramDestroyEntry_struct;
static_assert(offsetof(SysTaskDelete_struct, Result) == 4 && sizeof(SysTaskDelete_struct) == 8, "IEC record");

typedef struct {
  char sName[81];
  RTS_I32 Result;
} SysTaskNameToId_struct;
static_assert(offsetof(SysTaskNameToId_struct, Result) == 84 && sizeof(SysTaskNameToId_struct) == 88, "IEC record");

typedef struct {
  char sName[81];
  RTS_UI8 byPriority;
  RTS_I32 Result;
} SysTaskPrioritySet_struct;
static_assert(offsetof(SysTaskPrioritySet_struct, byPriority) == 81, "IEC record");
static_assert(offsetof(SysTaskPrioritySet_struct, Result) == 84 && sizeof(SysTaskPrioritySet_struct) == 88,
              "IEC record");

typedef struct {
  RTS_I32 Result;
} SysTaskLock_struct, SysTaskUnlock_struct, IntLock_struct, GetCpuCr0_struct, GetRtpLoad_struct, NvramReset_struct,
    NvramRecover_struct, NvramIsOK_struct, NvramGetFirst_struct, NvramGetNext_struct, NvramDestroyFirst_struct,
    NvramDestroyNext_struct;
static_assert(sizeof(SysTaskLock_struct) == 4, "IEC record");

typedef struct {
  RTS_I32 diSemaphore;
  RTS_I32 diTimeout;
  RTS_I32 Result;
} SemTake_struct;
static_assert(offsetof(SemTake_struct, diTimeout) == 4 && offsetof(SemTake_struct, Result) == 8, "IEC record");

typedef struct alignas(4) {
  RTS_UI16 wResult;
} GetFpuCw_struct, GetFpuSw_struct;
static_assert(sizeof(GetFpuCw_struct) == 4, "IEC record");

typedef struct {
  RTS_UI16 wControlWord;
  RTS_UI16 wResult;
} SetFpuCw_struct;
static_assert(offsetof(SetFpuCw_struct, wResult) == 2 && sizeof(SetFpuCw_struct) == 4, "IEC record");

typedef struct {
  Ptr32<void> pDest;
  RTS_I32 diDestSize;
  Ptr32<const void> pSrc;
  RTS_I32 diLength;
  RTS_I32 Result;
} ByteCopy_struct;
static_assert(offsetof(ByteCopy_struct, diDestSize) == 4, "IEC record");
static_assert(offsetof(ByteCopy_struct, pSrc) == 8, "IEC record");
static_assert(offsetof(ByteCopy_struct, diLength) == 12, "IEC record");
static_assert(offsetof(ByteCopy_struct, Result) == 16 && sizeof(ByteCopy_struct) == 20, "IEC record");

typedef struct {
  RTS_I32 diSymbolMode;
  RTS_UI8 byNoAbort;
  char sFileName[81];
  RTS_I32 Result;
} SysModuleLoad_struct;
static_assert(offsetof(SysModuleLoad_struct, byNoAbort) == 4, "IEC record");
static_assert(offsetof(SysModuleLoad_struct, sFileName) == 5, "IEC record");
static_assert(offsetof(SysModuleLoad_struct, Result) == 88 && sizeof(SysModuleLoad_struct) == 92, "IEC record");

typedef struct {
  char sName[81];
  RTS_I32 diOptions;
  RTS_I32 Result;
} SysModuleUnload_struct;
static_assert(offsetof(SysModuleUnload_struct, diOptions) == 84, "IEC record");
static_assert(offsetof(SysModuleUnload_struct, Result) == 88 && sizeof(SysModuleUnload_struct) == 92, "IEC record");

// Ticks per second of the system clock.
typedef struct {
  RTS_I32 diRate;
  RTS_I32 Result;
} SetSysClockRate_struct;
static_assert(offsetof(SetSysClockRate_struct, Result) == 4 && sizeof(SetSysClockRate_struct) == 8, "IEC record");
#pragma pack(pop)

// Not exported to IEC: the symbol table's entries for the shell and for
// calls by name. Suspend and resume through the runtime's task service;
// the update through the update tools (-1 while they are missing).
extern "C" {
int SysTaskSuspendOrimIec(int lTaskId);
int SysTaskResumeOrimIec(int lTaskId);
int startQuorvanePCUpdateIec(int lAddress);
}

// The library's export table.
CmpOrimIecRows CmpOrimOrimOnlyIecRows();

// No operations of its own.
#define CMPORIMORIMONLYIEC_API(X)
CMP_DECLARE_ITF(ICmpOrimOrimOnlyIec, CMPORIMORIMONLYIEC_API)
CMP_DECLARE_ENTRY(CmpOrimOrimOnlyIec)

class CCmpOrimOrimOnlyIec final : public CCmpOrimIecObject<ICmpOrimOrimOnlyIec, ITFID_ICmpOrimOrimOnlyIec> {};
