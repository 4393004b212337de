#pragma once
// The retain memory manager: named blocks of retain data for its clients
// (the application manager), in plain RAM (retain type None), in the
// battery-backed retain memory "SRAM" (InSRAM) or in RAM written to a
// retain file on request (OnPowerfail). A block is known by its name and
// its data pointer; its 24-byte header carries the data GUID.
//
// The SRAM is one chain of blocks, each a header and its data. Every
// change of the chain is ordered so that a process killed at any moment
// leaves a chain that walks to the end: at most the block being changed
// loses its data, the others keep theirs and the SRAM is never reformatted.

#include "CMUtils.h"
#include "CmpItf.h"

#define CMPID_CmpRetain 23
#define CLASSID_CCmpRetain 25
#define ITFID_ICmpRetain 27
#define CMP_VERSION_CmpRetain 0x0304030A

#define RETAIN_COMPONENT_NAME "CmpRetain"
#define RETAIN_SETTINGS_SECTION "CmpRetain"
#define RETAIN_SHM_NAME "RetainMemory"
#define RETAIN_SIMULATION_FILE "SRAMSimulation.ret"

typedef enum { RetainType_None = 0, RetainType_InSRAM = 1, RetainType_OnPowerfail = 2 } RetainType;

#define TAG_RETAIN_USED 0xABACADAEu
#define TAG_RETAIN_PERSISTENT_USED 0xABADAEAFu
#define TAG_RETAIN_RESERVED 0xFBFCFDFEu
#define TAG_RETAIN_PERSISTENT_RESERVED 0xFBFDFEFFu
#define TAG_RETAIN_FREE 0xEBECEDEEu
// The persistent bit of the area type word: selects the persistent tags.
#define RETAIN_AREA_PERSISTENT 0x100u

// The header in front of every block, in the SRAM, in RAM and in files;
// little-endian.
typedef struct {
  RTS_UI32 ulTag;
  RTS_I32 iSize;  // data bytes behind the header
  RTS_GUID DataGuid;
} RetainHeader;
static_assert(sizeof(RetainHeader) == 24, "retain header");
static_assert(offsetof(RetainHeader, iSize) == 4, "retain header");
static_assert(offsetof(RetainHeader, DataGuid) == 8, "retain header");

// EVT_GetSRAM: a platform component may answer with the SRAM's place.
#define EVT_GetSRAM 0x00010001
#define EVTPARAMID_CmpRetain_GetSRAM 1
#define EVTVERSION_CmpRetain_GetSRAM 1
typedef struct {
  RTS_UI32 ulAddress;
  RTS_UI32 ulAddressMapped;
  RTS_UI32 ulSize;
} EVTPARAM_CmpRetain_GetSRAM;
static_assert(sizeof(EVTPARAM_CmpRetain_GetSRAM) == 12, "GetSRAM record");

#define RETAIN_NAME_LEN 64
#define RETAIN_FILE_BASE_LEN 95
#define RETAIN_STATIC_ENTRIES 8

// One registered block.
typedef struct {
  RTS_I32 iSize;
  RTS_I32 bArea;  // memory from the system's area allocator
  RTS_UI32 ulRetainType;
  Ptr32<RTS_UI8> pData;  // 24 bytes behind the block's header
  char szName[RETAIN_NAME_LEN];
  RTS_UI16 usType;
  RTS_UI16 usFill;
} RetainEntry;
static_assert(sizeof(RetainEntry) == 84, "retain entry");

#define CMPRETAIN_API(X)                                                                          \
  X(RTS_RESULT, RetainAlloc,                                                                      \
    (const char* pszName, const RTS_GUID* pDataGuid, RTS_UI32 ulRetainType, RTS_UI16 usType,      \
     RTS_I32 iSize, int bKeepData, RTS_UI8** ppData),                                             \
    (pszName, pDataGuid, ulRetainType, usType, iSize, bKeepData, ppData))                         \
  X(RTS_RESULT, RetainFree, (const char* pszName, RTS_UI8* pData, int bDelete), (pszName, pData, bDelete)) \
  X(RTS_RESULT, RetainUpdateGuid,                                                                 \
    (const char* pszName, RTS_UI8* pData, const RTS_GUID* pOldGuid, const RTS_GUID* pNewGuid),    \
    (pszName, pData, pOldGuid, pNewGuid))                                                         \
  X(RTS_RESULT, RetainCheckGuid,                                                                  \
    (const char* pszName, RTS_UI8* pData, const RTS_GUID* pGuid, RTS_UI16 usType),                \
    (pszName, pData, pGuid, usType))                                                              \
  X(RTS_RESULT, RetainUpdate, (void), ())                                                         \
  X(RTS_RESULT, RetainStore,                                                                      \
    (const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid, int bForce),      \
    (pszName, pData, iSize, pGuid, bForce))                                                       \
  X(RTS_RESULT, RetainStoreInFile,                                                                \
    (const char* pszFile, const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid), \
    (pszFile, pszName, pData, iSize, pGuid))                                                      \
  X(RTS_RESULT, RetainRestore,                                                                    \
    (const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid, RTS_UI16 usType,  \
     int bForce),                                                                                 \
    (pszName, pData, iSize, pGuid, usType, bForce))                                               \
  X(RTS_RESULT, RetainRestoreFromFile,                                                            \
    (const char* pszFile, const char* pszName, RTS_UI8* pData, RTS_I32 iSize, const RTS_GUID* pGuid, \
     RTS_UI16 usType),                                                                            \
    (pszFile, pszName, pData, iSize, pGuid, usType))                                              \
  X(RTS_RESULT, RetainPrepareStore, (const char* pszFile), (pszFile))

CMP_DECLARE_API(CMPRETAIN_API)
CMP_DECLARE_ITF(ICmpRetain, CMPRETAIN_API)
CMP_DECLARE_ENTRY(CmpRetain)

/* ---- not in the interface ---------------------------------------------- */

// Unlinks the entry of that name and pointer and, with bDelete, removes
// "<name>.ret" once no entry of the name is left: 0, 1 no such entry.
RTS_RESULT RetainRemove(const char* pszName, RTS_UI8* pData, int bDelete);

// Bytes of the SRAM that retain blocks hold, headers included; 0 while
// the SRAM is not open.
RTS_UI32 RetainGetSramUsed(void);

// The steps at which a change of the SRAM chain has written part of its
// work; a test hook called at each lets a test end the process there.
typedef enum {
  RETAIN_STEP_SPLIT_TAIL = 1,  // split: the free tail's header written inside the block
  RETAIN_STEP_SPLIT_SIZE,      // split: the taken block's size cut
  RETAIN_STEP_ALLOC_DATA,      // allocation: GUID written and data zeroed, still free
  RETAIN_STEP_ALLOC_TAG,       // allocation: marked used
  RETAIN_STEP_FREE_TAG,        // free: marked free
  RETAIN_STEP_FREE_ZERO,       // free: GUID and data half zeroed
  RETAIN_STEP_MERGE_SIZE,      // merge: the first block grown over the second
  RETAIN_STEP_MERGE_ZERO,      // merge: the second block's old header half zeroed
} RETAIN_STEP;
typedef void (*PF_RETAIN_STEP)(RETAIN_STEP step);
void RetainSetStepHook(PF_RETAIN_STEP pf);
