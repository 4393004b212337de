#pragma once
// Named shared memory: a block that one party creates under a name (or
// maps at a physical address of the board) and others open by that name,
// read and written as blocks or byte by byte. Ordinary shared memory is
// entered in the named-object table "g_PlcObjTab", so every runtime and
// module of the address space finds it, and stays until the end of the
// system.

#include "Addr32.h"
#include "CmpItf.h"

#define CMPID_SysShm 272
#define CLASSID_CSysShm 272
#define ITFID_ISysShm 272
#define CMP_VERSION_SysShm 0x03040300

#define SYSSHM_MEM_NAME "SysShm"

// One shared memory known to this component; a handle is its address.
typedef struct tagSHM_DESC {
  Ptr32<char> pszName;  // copy of the name
  RTS_UI32 ulPhysicalAddress;  // 0 for ordinary memory
  Ptr32<RTS_UI8> pMemory;  // base address
  RTS_UI32 ulSize;
  RTS_I32 iOpenCount;  // 0 after creation, raised by every open
  Ptr32<RTS_UI8> pOwnBlock;  // allocated here; 0 for a mapping
} SHM_DESC;
static_assert(sizeof(SHM_DESC) == 24, "shared-memory descriptor");

#define SYSSHM_API(X)                                                                        \
  X(RTS_HANDLE, SysSharedMemoryCreate,                                                       \
    (const char* pszName, RTS_UINTPTR ulPhysicalAddress, RTS_UI32* pulSize,                  \
     RTS_RESULT* pResult),                                                                   \
    (pszName, ulPhysicalAddress, pulSize, pResult))                                          \
  X(RTS_RESULT, SysSharedMemoryDelete, (RTS_HANDLE hShm), (hShm))                            \
  X(RTS_HANDLE, SysSharedMemoryOpen,                                                         \
    (const char* pszName, RTS_UINTPTR ulPhysicalAddress, RTS_UI32* pulSize,                  \
     RTS_RESULT* pResult),                                                                   \
    (pszName, ulPhysicalAddress, pulSize, pResult))                                          \
  X(RTS_RESULT, SysSharedMemoryClose, (RTS_HANDLE hShm), (hShm))                             \
  X(void*, SysSharedMemoryGetPointer, (RTS_HANDLE hShm, RTS_RESULT* pResult),                \
    (hShm, pResult))                                                                         \
  X(RTS_UI32, SysSharedMemoryRead,                                                           \
    (RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,                  \
     RTS_RESULT* pResult),                                                                   \
    (hShm, ulOffset, pbyData, ulSize, pResult))                                              \
  X(RTS_UI32, SysSharedMemoryReadByte,                                                       \
    (RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,                  \
     RTS_RESULT* pResult),                                                                   \
    (hShm, ulOffset, pbyData, ulSize, pResult))                                              \
  X(RTS_UI32, SysSharedMemoryWrite,                                                          \
    (RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,                  \
     RTS_RESULT* pResult),                                                                   \
    (hShm, ulOffset, pbyData, ulSize, pResult))                                              \
  X(RTS_UI32, SysSharedMemoryWriteByte,                                                      \
    (RTS_HANDLE hShm, RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,                  \
     RTS_RESULT* pResult),                                                                   \
    (hShm, ulOffset, pbyData, ulSize, pResult))

CMP_DECLARE_API(SYSSHM_API)

// The shared-memory object: one per create-instance request (class 272),
// carrying one shared memory. Create and open store the handle and return
// the object itself; close and delete act on it and release the object.
struct ISysShm : public IBase {
  virtual ISysShm* ISysSharedMemoryCreate(const char* pszName, RTS_UINTPTR ulPhysicalAddress,
                                          RTS_UI32* pulSize, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysSharedMemoryDelete(void) = 0;
  virtual ISysShm* ISysSharedMemoryOpen(const char* pszName, RTS_UINTPTR ulPhysicalAddress,
                                        RTS_UI32* pulSize, RTS_RESULT* pResult) = 0;
  virtual RTS_RESULT ISysSharedMemoryClose(void) = 0;
  virtual void* ISysSharedMemoryGetPointer(RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysSharedMemoryRead(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                        RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysSharedMemoryReadByte(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                            RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysSharedMemoryWrite(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                         RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysSharedMemoryWriteByte(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                             RTS_RESULT* pResult) = 0;
};

CMP_DECLARE_ENTRY(SysShm)

// Operating-system part.
RTS_RESULT SysShmOSInit(INIT_STRUCT* pInit);
// Obtains the interfaces the part uses (at import and again at CH_INIT_SYSTEM).
RTS_RESULT SysShmOSImport(void);
RTS_RESULT SysShmOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);

// IEC-callable wrappers: 32-bit members, the arguments in order, then the
// result. A handle is a 32-bit field; all bits set is the invalid handle.
typedef struct {
  Ptr32<const char> pszName;
  RTS_UI32 ulPhysicalAddress;
  Ptr32<RTS_UI32> pulSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 SysSharedMemoryCreate;
} syssharedmemorycreate_struct;

typedef syssharedmemorycreate_struct syssharedmemoryopen_struct;
typedef syssharedmemorycreate_struct syssharedmemoryopen2_struct;

typedef struct {
  RTS_UI32 hShm;
  RTS_RESULT Result;
} syssharedmemoryclose_struct;
typedef syssharedmemoryclose_struct syssharedmemorydelete_struct;

typedef struct {
  RTS_UI32 hShm;
  Ptr32<RTS_RESULT> pResult;
  Ptr32<void> SysSharedMemoryGetPointer;
} syssharedmemorygetpointer_struct;

// Read, read-byte, write and write-byte.
typedef struct {
  RTS_UI32 hShm;
  RTS_UI32 ulOffset;
  Ptr32<RTS_UI8> pbyData;
  RTS_UI32 ulSize;
  Ptr32<RTS_RESULT> pResult;
  RTS_UI32 Result;
} syssharedmemoryread_struct;
typedef syssharedmemoryread_struct syssharedmemoryreadbyte_struct;
typedef syssharedmemoryread_struct syssharedmemorywrite_struct;
typedef syssharedmemoryread_struct syssharedmemorywritebyte_struct;

static_assert(sizeof(syssharedmemorycreate_struct) == 20, "IEC record of syssharedmemorycreate");
static_assert(sizeof(syssharedmemoryread_struct) == 24, "IEC record of syssharedmemoryread");

#define SYSSHM_EXPORTS(E)            \
  E(syssharedmemorywrite, 0, 0)      \
  E(syssharedmemoryreadbyte, 0, 0)   \
  E(syssharedmemorycreate, 0, 0)     \
  E(syssharedmemorydelete, 0, 0)     \
  E(syssharedmemorygetpointer, 0, 0) \
  E(syssharedmemoryopen2, 0, 0)      \
  E(syssharedmemoryread, 0, 0)       \
  E(syssharedmemoryclose, 0, 0)      \
  E(syssharedmemoryopen, 0, 0)       \
  E(syssharedmemorywritebyte, 0, 0)
