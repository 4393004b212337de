#pragma once
// Heap memory for the runtime's components, allocated under the owner's
// component name and routed through the memory tracker while it runs;
// the readable-range probe; byte-order functions; and the byte-block
// functions IEC applications call.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysMem 264
#define CLASSID_CSysMem 264
#define ITFID_ISysMem 264
#define CMP_VERSION_SysMem 0x03040300

#define SYSMEM_API(X)                                                                       \
  X(void*, SysMemAllocData, (const char* pszComponentName, RTS_SIZE ulSize,                 \
                             RTS_RESULT* pResult),                                          \
    (pszComponentName, ulSize, pResult))                                                    \
  X(void*, SysMemReallocData, (const char* pszComponentName, void* pData, RTS_SIZE ulSize,  \
                               RTS_RESULT* pResult),                                        \
    (pszComponentName, pData, ulSize, pResult))                                             \
  X(RTS_RESULT, SysMemFreeData, (const char* pszComponentName, void* pData),                \
    (pszComponentName, pData))                                                              \
  X(void*, SysMemAllocArea, (const char* pszComponentName, RTS_UI16 usType, RTS_SIZE ulSize,\
                             RTS_RESULT* pResult),                                          \
    (pszComponentName, usType, ulSize, pResult))                                            \
  X(RTS_RESULT, SysMemFreeArea, (const char* pszComponentName, void* pData),                \
    (pszComponentName, pData))                                                              \
  X(void*, SysMemAllocCode, (const char* pszComponentName, RTS_SIZE ulSize,                 \
                             RTS_RESULT* pResult),                                          \
    (pszComponentName, ulSize, pResult))                                                    \
  X(RTS_RESULT, SysMemFreeCode, (const char* pszComponentName, void* pCode),                \
    (pszComponentName, pCode))                                                              \
  X(RTS_RESULT, SysMemIsValidPointer, (void* ptr, RTS_SIZE ulSize, int bWrite),             \
    (ptr, ulSize, bWrite))                                                                  \
  X(int, SysMemSwap, (RTS_UI8* pbyBuffer, int iSize, int iCount), (pbyBuffer, iSize, iCount))\
  X(int, SysMemForceSwap, (RTS_UI8* pbyBuffer, int iSize, int iCount),                      \
    (pbyBuffer, iSize, iCount))

CMP_DECLARE_API(SYSMEM_API)
CMP_DECLARE_ITF(ISysMem, SYSMEM_API)
CMP_DECLARE_ENTRY(SysMem)

// Memory for an IEC code area, not in the interface: zeroed pages of the
// firmware's low memory, executable and registered with the host layer as
// IEC code, so that a task running in it can be preempted, caught by the
// watchdog and ended. Null (result 17) when none is left; the free
// answers 2 for a block that is no code area.
void* SysMemAllocCodeArea(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT* pResult);
RTS_RESULT SysMemFreeCodeArea(const char* pszComponentName, void* pCode);

// Memory whose size comes from outside (a client, a file, a downloaded
// application), not in the interface: as SysMemAllocData, but refused
// with ERR_NOMEMORY, never halting the controller, when the heap cannot
// give it and still keep SYSMEM_OUTSIDE_RESERVE bytes free for the
// firmware's own needs. Freed with SysMemFreeData.
#define SYSMEM_OUTSIDE_RESERVE (static_cast<RTS_SIZE>(32) << 20)
void* SysMemTryAllocData(const char* pszComponentName, RTS_SIZE ulSize, RTS_RESULT* pResult);
// Whether the heap could give ulSize bytes now and keep its reserve: the
// check for an outside size that goes on to another allocator.
bool SysMemOutsideSizeFits(RTS_SIZE ulSize);

// Operating-system part.
void* SysMemOSAlloc(RTS_SIZE ulSize);  // zero-filled
void* SysMemOSTryAlloc(RTS_SIZE ulSize);  // zero-filled, outside-sized
void* SysMemOSRealloc(void* pData, RTS_SIZE ulSize);
void SysMemOSFree(void* pData);
// 0 when one byte at p can be read, 1 when not.
RTS_RESULT SysMemOSProbeRead(const void* p);
RTS_RESULT SysMemOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysMemOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: the arguments as 32-bit fields in order, then
// the result.
typedef struct {
  Ptr32<const char> pszComponentName;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<void> SysMemAllocData;
} sysmemallocdata_struct;

typedef struct {
  Ptr32<const char> pszComponentName;
  Ptr32<void> pData;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<void> SysMemReallocData;
} sysmemreallocdata_struct;

typedef struct {
  Ptr32<const char> pszComponentName;
  Ptr32<void> pData;
  RTS_RESULT SysMemFreeData;
} sysmemfreedata_struct;

typedef struct {
  Ptr32<const char> pszComponentName;
  RTS_UI16 usType;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<void> SysMemAllocArea;
} sysmemallocarea_struct;

typedef struct {
  Ptr32<const char> pszComponentName;
  Ptr32<void> pData;
  RTS_RESULT SysMemFreeArea;
} sysmemfreearea_struct;

typedef struct {
  Ptr32<const char> pszComponentName;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<void> SysMemAllocCode;
} sysmemalloccode_struct;

typedef struct {
  Ptr32<const char> pszComponentName;
  Ptr32<void> pCode;
  RTS_RESULT SysMemFreeCode;
} sysmemfreecode_struct;

typedef struct {
  Ptr32<void> ptr;
  RTS_UI32 ulSize;
  RTS_I32 bWrite;
  RTS_RESULT SysMemIsValidPointer;
} sysmemisvalidpointer_struct;

typedef struct {
  Ptr32<RTS_UI8> pbyBuffer;
  RTS_I32 iSize;
  RTS_I32 iCount;
  RTS_I32 SysMemSwap;
} sysmemswap_struct;

typedef struct {
  Ptr32<RTS_UI8> pbyBuffer;
  RTS_I32 iSize;
  RTS_I32 iCount;
  RTS_I32 SysMemForceSwap;
} sysmemforceswap_struct;

typedef struct {
  Ptr32<void> pDest;
  Ptr32<const void> pSrc;
  RTS_UI32 ulCount;
  Ptr32<void> SysMemCpy;
} sysmemcpy_struct;

typedef struct {
  Ptr32<void> pDest;
  Ptr32<const void> pSrc;
  RTS_UI32 ulCount;
  Ptr32<void> SysMemMove;
} sysmemmove_struct;

typedef struct {
  Ptr32<const void> pBuffer1;
  Ptr32<const void> pBuffer2;
  RTS_UI32 ulCount;
  RTS_I32 SysMemCmp;
} sysmemcmp_struct;

// The value is a byte; it is read from the low byte of its 4-byte slot.
typedef struct {
  Ptr32<void> pDest;
  RTS_UI8 byValue;
  RTS_UI32 ulCount;
  Ptr32<void> SysMemSet;
} sysmemset_struct;

static_assert(sizeof(sysmemallocdata_struct) == 16, "IEC record of sysmemallocdata");
static_assert(offsetof(sysmemallocarea_struct, ulSize) == 8, "IEC record of sysmemallocarea");
static_assert(sizeof(sysmemallocarea_struct) == 20, "IEC record of sysmemallocarea");
static_assert(offsetof(sysmemset_struct, ulCount) == 8, "IEC record of sysmemset");
static_assert(sizeof(sysmemcmp_struct) == 16, "IEC record of sysmemcmp");

// No signatures: registered with the external-library flag only.
#define SYSMEM_EXPORTS(E)          \
  E(sysmemallocdata, 0, 0)         \
  E(sysmemreallocdata, 0, 0)       \
  E(sysmemfreedata, 0, 0)          \
  E(sysmemallocarea, 0, 0)         \
  E(sysmemfreearea, 0, 0)          \
  E(sysmemalloccode, 0, 0)         \
  E(sysmemfreecode, 0, 0)          \
  E(sysmemisvalidpointer, 0, 0)    \
  E(sysmemswap, 0, 0)              \
  E(sysmemforceswap, 0, 0)         \
  E(sysmemcpy, 0, 0)               \
  E(sysmemmove, 0, 0)              \
  E(sysmemcmp, 0, 0)               \
  E(sysmemset, 0, 0)
