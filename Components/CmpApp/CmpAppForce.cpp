// Forcing. Each application's force list is a pool without blocks of its
// own whose used list holds records of the shared force pool; the slot
// callback holds its lock for its whole walk.
#include "CmpAppForce.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "CmpIecTask.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSrv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysMem.h"

CMP_CM_STATICS

#define CMPAPPFORCE_IMPORTS(I) \
  I(CmpLog)                    \
  I(CmpBinTagUtil)             \
  I(CmpSrv)                    \
  I(CmpMemPool)                \
  I(SysCpuHandling)            \
  I(SysMem)                    \
  I(CmpIecTask)
CMP_IMPORT_POINTERS(CMPAPPFORCE_IMPORTS)

#define FORCE_TAG_COUNT 0xC30
#define FORCE_TAG_ENTRY 0xC31
#define FORCE_FILE_BUFFER 100
#define FORCE_FILE_WRITER_ROOM 80
#define FORCE_NAME_CHARS 95
#define FORCE_ERR_LIST_FULL 771
#define FORCE_ERR_DATA_GUID 1283
#define FORCE_RESULT_ROOM 8  // tag 0x01 with its fill

alignas(8) static RTS_UI8 s_StaticForcePool[MEM_GET_STATIC_LEN(APPFORCE_STATIC_RECORDS, sizeof(tagForceVarDesc))];
static RTS_HANDLE s_hForcePool = RTS_INVALID_HANDLE;

static RTS_BCB* FirstOf(RTS_HANDLE h) { return static_cast<RTS_PCB*>(h)->pUsed.get(); }
static RTS_BCB* HeaderOf(void* p) { return reinterpret_cast<RTS_BCB*>(static_cast<RTS_UI8*>(p) - sizeof(RTS_BCB)); }
static tagForceVarDesc* DataOf(RTS_BCB* b) {
  return reinterpret_cast<tagForceVarDesc*>(reinterpret_cast<RTS_UI8*>(b) + sizeof(RTS_BCB));
}
static RTS_HANDLE ForceList(APPLICATION* pApp) {
  RTS_UI32 ul = pApp->hForceList;
  return ul == 0 || ul == RTS_IEC_INVALID_HANDLE ? RTS_INVALID_HANDLE : FromIecHandle(ul);
}
static void Lock(RTS_HANDLE h) {
  if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolLock(h);
}
static void Unlock(RTS_HANDLE h) {
  if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolUnlock(h);
}

static RTS_UI32 ForceSize(const tagVarDataRef* pRef) {
  return pRef->ulKind == FORCE_KIND_VARIABLE ? pRef->usSize : pRef->usPropSize;
}

// The 32-bit pointer kept in the first four bytes of a value field.
static RTS_UI8* PointerIn(const RTS_UI8* ab) {
  RTS_UI32 ul;
  memcpy(&ul, ab, sizeof(ul));
  return reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(ul));
}
static bool PutPointer(RTS_UI8* ab, const void* p) {
  RTS_UI32 ul = 0;
  if (!Addr32From(p, &ul)) return false;
  memcpy(ab, &ul, sizeof(ul));
  return true;
}

static RTS_UI8* ValueOf(tagForceVarDesc* p) { return p->usValueOnHeap != 0 ? PointerIn(p->Value) : p->Value; }
static RTS_UI8* SavedOf(tagForceVarDesc* p) {
  return p->usSavedOnHeap != 0 ? PointerIn(p->SavedValue) : p->SavedValue;
}

static void FreeValues(tagForceVarDesc* p) {
  if (pISysMem == nullptr) return;
  if (p->usValueOnHeap != 0 && PointerIn(p->Value) != nullptr)
    pISysMem->ISysMemFreeData(APPFORCE_COMPONENT_NAME, PointerIn(p->Value));
  if (p->usSavedOnHeap != 0 && PointerIn(p->SavedValue) != nullptr)
    pISysMem->ISysMemFreeData(APPFORCE_COMPONENT_NAME, PointerIn(p->SavedValue));
  memset(p->Value, 0, sizeof(p->Value));
  memset(p->SavedValue, 0, sizeof(p->SavedValue));
}

static ISysFile* NewFile(void) { return SysFileCreateObject(s_pfCMCreateInstance); }
static ISysFile* OpenFile(const char* pszName, RTS_ACCESS_MODE am) {
  return SysFileOpenObject(s_pfCMCreateInstance, pszName, am);
}

// Bytes [offset, offset + size) of an allocated area, or null.
static RTS_UI8* InArea(APPLICATION* pApp, RTS_UI16 usArea, RTS_UI32 ulOffset, RTS_UI32 ulSize) {
  if (usArea >= APP_NUM_OF_AREAS) return nullptr;
  RTS_UI8* pBase = pApp->apArea[usArea].get();
  RTS_UI32 ulAreaSize = pApp->aulAreaSize[usArea];
  if (pBase == nullptr || ulSize > ulAreaSize || ulOffset > ulAreaSize - ulSize) return nullptr;
  return pBase + ulOffset;
}

static bool SameVariable(const tagVarDataRef* a, const tagVarDataRef* b) {
  if (a->ulKind != b->ulKind) return false;
  if (a->ulKind == FORCE_KIND_VARIABLE) return a->usArea == b->usArea && a->ulOffset == b->ulOffset;
  return a->usInstanceArea == b->usInstanceArea && a->usMethodArea == b->usMethodArea &&
         a->ulInstanceOffset == b->ulInstanceOffset && a->ulGetterOffset == b->ulGetterOffset &&
         a->ulSetterOffset == b->ulSetterOffset;
}

tagForceVarDesc* GetForceDesc(APPLICATION* pApp, const tagVarDataRef* pRef) {
  RTS_HANDLE h = ForceList(pApp);
  if (h == RTS_INVALID_HANDLE || pRef == nullptr) return nullptr;
  tagForceVarDesc* pFound = nullptr;
  Lock(h);
  for (RTS_BCB* b = FirstOf(h); b != nullptr && pFound == nullptr; b = b->pNext.get())
    if (SameVariable(&DataOf(b)->Ref, pRef)) pFound = DataOf(b);
  Unlock(h);
  return pFound;
}

/* ---- writing values ---------------------------------------------------------- */

// A bit: the byte's bit within its aligned word, atomically, so that
// other writers of the word keep their bits.
static void WriteBit(RTS_UI8* pByte, RTS_UI32 ulBit, bool bSet) {
  uintptr_t p = reinterpret_cast<uintptr_t>(pByte);
  RTS_UI32* pWord = reinterpret_cast<RTS_UI32*>(p - (p % 4));
  int iBit = static_cast<int>(ulBit + 8 * (p % 4));
  if (pISysCpuHandling == nullptr) return;
  if (bSet)
    pISysCpuHandling->ISysCpuTestAndSet(pWord, iBit);
  else
    pISysCpuHandling->ISysCpuTestAndReset(pWord, iBit);
}

// The variable of a kind-0 reference, null when it lies outside its area.
static RTS_UI8* VariableAddress(APPLICATION* pApp, const tagVarDataRef* pRef) {
  if (pRef->usSize == 0) return InArea(pApp, pRef->usArea, pRef->ulOffset / 8, 1);
  return InArea(pApp, pRef->usArea, pRef->ulOffset, pRef->usSize);
}

static void WriteVariable(APPLICATION* pApp, const tagVarDataRef* pRef, const RTS_UI8* pValue) {
  RTS_UI8* p = VariableAddress(pApp, pRef);
  if (p == nullptr) return;
  if (pRef->usSize == 0)
    WriteBit(p, pRef->ulOffset % 8, pValue[0] == 1);
  else
    memcpy(p, pValue, pRef->usSize);
}

// Instance, getter and setter cells of a kind-1 reference, each inside its
// area; false when one is not.
static bool PropertyCells(APPLICATION* pApp, const tagVarDataRef* pRef, RTS_UI8** ppInstance, RTS_UI32** ppGetter,
                          RTS_UI32** ppSetter) {
  *ppInstance = InArea(pApp, pRef->usInstanceArea, pRef->ulInstanceOffset, pRef->usPropSize);
  *ppGetter = reinterpret_cast<RTS_UI32*>(InArea(pApp, pRef->usMethodArea, pRef->ulGetterOffset, 4));
  *ppSetter = reinterpret_cast<RTS_UI32*>(InArea(pApp, pRef->usMethodArea, pRef->ulSetterOffset, 4));
  if (*ppInstance == nullptr || *ppGetter == nullptr || *ppSetter == nullptr) return false;
  // The functions the cells name must be code of the application.
  return AppGetApplicationByAreaAddress(reinterpret_cast<void*>(static_cast<uintptr_t>(**ppGetter)), nullptr) == pApp &&
         AppGetApplicationByAreaAddress(reinterpret_cast<void*>(static_cast<uintptr_t>(**ppSetter)), nullptr) == pApp;
}

static void ForceOne(APPLICATION* pApp, tagForceVarDesc* p) {
  tagVarDataRef* pRef = &p->Ref;
  if (pRef->ulKind == FORCE_KIND_VARIABLE) {
    RTS_UI8* pVar = VariableAddress(pApp, pRef);
    if (pVar == nullptr) return;
    if (p->ulSaved == 0) {
      p->ulSaved = 1;
      if (pRef->usSize == 0)
        SavedOf(p)[0] = static_cast<RTS_UI8>((pVar[0] >> (pRef->ulOffset % 8)) & 1);
      else
        memcpy(SavedOf(p), pVar, pRef->usSize);
    }
    WriteVariable(pApp, pRef, ValueOf(p));
  } else if (pRef->ulKind == FORCE_KIND_PROPERTY) {
    RTS_UI32 ulSize = pRef->usPropSize;
    RTS_UI8* pInstance;
    RTS_UI32 *pGetter, *pSetter;
    if (ulSize < 1 || ulSize > 8 || !PropertyCells(pApp, pRef, &pInstance, &pGetter, &pSetter)) return;
    if (p->ulSaved == 0) {
      RTS_UI8 aby[8];
      if (AppCallGetProperty(pInstance, pGetter, aby, ulSize) != ERR_OK) return;
      p->ulSaved = 1;
      memcpy(SavedOf(p), aby, ulSize);
    }
    AppCallSetProperty(pInstance, pSetter, ValueOf(p), ulSize);
  }
}

void AppForceValuesCallback(RTS_HANDLE hTask) {
  Task_Desc* pTask = static_cast<Task_Desc*>(hTask);
  if (pTask == nullptr || hTask == RTS_INVALID_HANDLE || pTask->pAppl == nullptr) return;
  APPLICATION* pApp = pTask->pAppl;
  RTS_HANDLE h = ForceList(pApp);
  if (h == RTS_INVALID_HANDLE) return;
  Lock(h);
  for (RTS_BCB* b = FirstOf(h); b != nullptr; b = b->pNext.get())
    if (DataOf(b)->ulActive == 1) ForceOne(pApp, DataOf(b));
  Unlock(h);
}

/* ---- the list ---------------------------------------------------------------- */

RTS_RESULT AppForceInit(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pApp->hForceList != 0 && pApp->hForceList != RTS_IEC_INVALID_HANDLE) return ERR_OK;
  if (pICmpMemPool == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = pICmpMemPool->IMemPoolCreateStatic(0, APP_LIST_POOL_LEN, pApp->ForceListPool, &r);
  if (h == RTS_INVALID_HANDLE) return r != ERR_OK ? r : ERR_FAILED;
  pApp->hForceList = ToIecHandle(h);
  return ERR_OK;
}

RTS_RESULT AppForceExit(APPLICATION* pApp, RTS_I32 bKeepFile) {
  if (pApp == nullptr || pApp->hForceList == RTS_IEC_INVALID_HANDLE) return ERR_OK;
  AppReleaseAllForceValues(pApp, bKeepFile);
  RTS_HANDLE h = ForceList(pApp);
  if (h != RTS_INVALID_HANDLE && pICmpMemPool != nullptr) pICmpMemPool->IMemPoolDelete(h, APPFORCE_COMPONENT_NAME);
  pApp->hForceList = RTS_IEC_INVALID_HANDLE;
  return ERR_OK;
}

static bool ListEmpty(RTS_HANDLE h) {
  Lock(h);
  bool b = FirstOf(h) == nullptr;
  Unlock(h);
  return b;
}

static void SlotCallbacks(APPLICATION* pApp, bool bRegister) {
  if (pICmpIecTask == nullptr) return;
  void* pf = reinterpret_cast<void*>(AppForceValuesCallback);
  for (RTS_I32 iSlot : {IECTASK_SLOT_AFTER_READ_INPUTS, IECTASK_SLOT_BEFORE_WRITE_OUTPUTS}) {
    if (bRegister)
      pICmpIecTask->IIecTaskRegisterSlotCallbacks(pApp, iSlot, pf, 0);
    else
      pICmpIecTask->IIecTaskUnregisterSlotCallbacks(pApp, iSlot, pf, 0);
  }
}

static void PutRecord(tagForceVarDesc* p) {
  FreeValues(p);
  if (pICmpMemPool != nullptr) pICmpMemPool->IMemPoolPutBlock(p);
}

RTS_RESULT AppAddForceValue(APPLICATION* pApp, tagVarDataRef* pRef, tagVarValue* pValue) {
  if (pApp == nullptr || pRef == nullptr || pValue == nullptr ||
      (pValue->usByReference == 1 && PointerIn(pValue->abyValue) == nullptr))
    return ERR_PARAMETER;
  RTS_HANDLE h = ForceList(pApp);
  if (h == RTS_INVALID_HANDLE) return ERR_NOT_SUPPORTED;
  bool bWasEmpty = ListEmpty(h);
  tagForceVarDesc* p = GetForceDesc(pApp, pRef);
  bool bNew = p == nullptr;
  if (bNew) {
    if (pICmpMemPool == nullptr || s_hForcePool == RTS_INVALID_HANDLE) return ERR_FAILED;
    p = static_cast<tagForceVarDesc*>(pICmpMemPool->IMemPoolGetBlock(s_hForcePool, nullptr));
    if (p == nullptr) {
      if (pICmpMemPool->IMemPoolExtendDynamic(s_hForcePool, APPFORCE_COMPONENT_NAME, 1) != ERR_OK) return ERR_NOMEMORY;
      p = static_cast<tagForceVarDesc*>(pICmpMemPool->IMemPoolGetBlock(s_hForcePool, nullptr));
      if (p == nullptr) return ERR_FAILED;
    }
    memset(static_cast<void*>(p), 0, sizeof(*p));
    p->Ref = *pRef;
  }
  if (p->Ref.ulKind != FORCE_KIND_VARIABLE && p->Ref.ulKind != FORCE_KIND_PROPERTY) {
    if (bNew) PutRecord(p);
    return ERR_FAILED;
  }
  RTS_UI32 ulSize = ForceSize(&p->Ref);
  if (bNew && ulSize > 8) {
    RTS_UI8* pv = pISysMem != nullptr
                      ? static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(APPFORCE_COMPONENT_NAME, ulSize, nullptr))
                      : nullptr;
    p->usValueOnHeap = 1;
    if (pv == nullptr || !PutPointer(p->Value, pv)) {
      if (pv != nullptr) pISysMem->ISysMemFreeData(APPFORCE_COMPONENT_NAME, pv);
      PutRecord(p);
      return ERR_NOMEMORY;
    }
    RTS_UI8* ps = static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(APPFORCE_COMPONENT_NAME, ulSize, nullptr));
    p->usSavedOnHeap = 1;
    if (ps == nullptr || !PutPointer(p->SavedValue, ps)) {
      if (ps != nullptr) pISysMem->ISysMemFreeData(APPFORCE_COMPONENT_NAME, ps);
      PutRecord(p);
      return ERR_NOMEMORY;
    }
  }
  if (ulSize == 0)
    p->Value[0] = pValue->usByReference == 0 ? pValue->abyValue[0] : PointerIn(pValue->abyValue)[0];
  else if (ulSize <= 8 && pValue->usByReference == 0)
    memcpy(p->Value, pValue->abyValue, ulSize);
  else if (ulSize > 8 && pValue->usByReference == 1)
    memcpy(PointerIn(p->Value), PointerIn(pValue->abyValue), ulSize);
  p->ulActive = 1;
  if (bNew) pICmpMemPool->IMemPoolAddUsedBlockToPool(p, h);
  if (bWasEmpty) {
    AppSetOperatingState(pApp, PLC_STATE_FORCE_ACTIVE);
    SlotCallbacks(pApp, true);
  }
  return pApp->bPersistentForce != 0 ? AppCreatePersistentForce(pApp) : ERR_OK;
}

RTS_RESULT AppReleaseForceValue(APPLICATION* pApp, tagVarDataRef* pRef, RTS_I32 bRestore) {
  if (pApp == nullptr || pRef == nullptr) return ERR_PARAMETER;
  RTS_HANDLE h = ForceList(pApp);
  tagForceVarDesc* p = GetForceDesc(pApp, pRef);
  if (p == nullptr || pICmpMemPool == nullptr) return ERR_PARAMETER;
  pICmpMemPool->IMemPoolRemoveUsedBlockFromPool(p, h);
  p->ulActive = 0;
  tagForceVarDesc copy = *p;
  pICmpMemPool->IMemPoolPutBlock(p);
  RTS_RESULT r = ERR_OK;
  if (copy.ulSaved == 1 && bRestore != 0) {
    if (copy.Ref.ulKind == FORCE_KIND_VARIABLE) {
      if (VariableAddress(pApp, &copy.Ref) == nullptr) r = ERR_FAILED;
      WriteVariable(pApp, &copy.Ref, SavedOf(&copy));
    } else {
      RTS_UI8* pInstance;
      RTS_UI32 *pGetter, *pSetter;
      RTS_UI32 ulSize = copy.Ref.usPropSize;
      if (ulSize < 1 || !PropertyCells(pApp, &copy.Ref, &pInstance, &pGetter, &pSetter) ||
          (pISysMem != nullptr && pISysMem->ISysMemIsValidPointer(pInstance, ulSize, 0) != ERR_OK) ||
          AppCallSetProperty(pInstance, pSetter, SavedOf(&copy), ulSize) != ERR_OK)
        r = ERR_FAILED;
    }
  }
  FreeValues(&copy);
  if (ListEmpty(h)) {
    SlotCallbacks(pApp, false);
    AppResetOperatingState(pApp, PLC_STATE_FORCE_ACTIVE);
  }
  return pApp->bPersistentForce != 0 ? AppCreatePersistentForce(pApp) : r;
}

RTS_RESULT AppReleaseAllForceValues(APPLICATION* pApp, RTS_I32 bKeepFile) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE h = ForceList(pApp);
  if (h == RTS_INVALID_HANDLE) return ERR_NOT_SUPPORTED;
  Lock(h);
  bool bReleased = true;
  while (bReleased) {
    bReleased = false;
    for (RTS_BCB* b = FirstOf(h); b != nullptr && !bReleased; b = b->pNext.get()) {
      tagVarDataRef ref = DataOf(b)->Ref;
      RTS_I32 bPersistent = pApp->bPersistentForce;
      if (bKeepFile != 0) pApp->bPersistentForce = 0;
      RTS_RESULT r = AppReleaseForceValue(pApp, &ref, 0);
      pApp->bPersistentForce = bPersistent;
      // A file that could not be rewritten still lets the force go.
      bReleased = r == ERR_OK || GetForceDesc(pApp, &ref) == nullptr;
    }
  }
  Unlock(h);
  return ERR_OK;
}

tagForceVarDesc* AppGetFirstForce(APPLICATION* pApp, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_PARAMETER;
  tagForceVarDesc* p = nullptr;
  if (pApp != nullptr) {
    RTS_HANDLE h = ForceList(pApp);
    RTS_BCB* b = nullptr;
    if (h != RTS_INVALID_HANDLE) {
      Lock(h);
      b = FirstOf(h);
      Unlock(h);
    }
    p = b != nullptr ? DataOf(b) : nullptr;
    r = p != nullptr ? ERR_OK : ERR_FAILED;
  }
  if (pResult != nullptr) *pResult = r;
  return p;
}

tagForceVarDesc* AppGetNextForce(APPLICATION* pApp, tagForceVarDesc* pForce, RTS_RESULT* pResult) {
  RTS_RESULT r = ERR_PARAMETER;
  tagForceVarDesc* p = nullptr;
  if (pApp != nullptr && pForce != nullptr) {
    RTS_HANDLE h = ForceList(pApp);
    Lock(h);
    RTS_BCB* b = HeaderOf(pForce)->pNext.get();
    Unlock(h);
    p = b != nullptr ? DataOf(b) : nullptr;
    r = p != nullptr ? ERR_OK : ERR_END_OF_OBJECT;
  }
  if (pResult != nullptr) *pResult = r;
  return p;
}

/* ---- the force file ---------------------------------------------------------- */

static void FileName(APPLICATION* pApp, char* psz, size_t n) {
  snprintf(psz, n, "%.*s%s", FORCE_NAME_CHARS, pApp->szName, APPFORCE_FILE_EXT);
}

// Writes one tag built in a buffer of its own; a tag that does not fit is
// left out.
template <class F>
static RTS_RESULT WriteFileTag(ISysFile* pFile, RTS_UI32 ulTag, F fill) {
  alignas(4) RTS_UI8 abyBuffer[FORCE_FILE_BUFFER];
  BINTAGWRITER w;
  pICmpBinTagUtil->IBTagWriterInit(&w, abyBuffer, FORCE_FILE_WRITER_ROOM);
  pICmpBinTagUtil->IBTagWriterStartTag(&w, ulTag, BTAG_ALIGN(4, 0), 1);
  fill(&w);
  pICmpBinTagUtil->IBTagWriterAppendFillBytes(&w, 0, BTAG_ALIGN(4, 0));
  pICmpBinTagUtil->IBTagWriterEndTag(&w, ulTag);
  RTS_UI8* p = nullptr;
  RTS_UI32 ulSize = 0;
  if (pICmpBinTagUtil->IBTagWriterFinish(&w, &p, &ulSize) != ERR_OK || w.bError != 0) return ERR_OK;
  RTS_RESULT r = ERR_OK;
  pFile->ISysFileWrite(abyBuffer, ulSize, &r);
  return r;
}

RTS_RESULT AppCreatePersistentForce(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  RTS_HANDLE h = ForceList(pApp);
  if (h == RTS_INVALID_HANDLE) return ERR_NOT_SUPPORTED;
  if (s_pfCMCreateInstance == nullptr || pICmpBinTagUtil == nullptr) return ERR_NOTIMPLEMENTED;
  RTS_UI32 ulCount = 0;
  Lock(h);
  for (RTS_BCB* b = FirstOf(h); b != nullptr; b = b->pNext.get()) ulCount++;
  if (ulCount == 0) {
    Unlock(h);
    return AppDeletePersistentForce(pApp);
  }
  char szFile[FORCE_NAME_CHARS + 8];
  FileName(pApp, szFile, sizeof(szFile));
  ISysFile* pFile = OpenFile(szFile, AM_WRITE);
  if (pFile == nullptr) {
    Unlock(h);
    return ERR_FAILED;
  }
  RTS_RESULT r = WriteFileTag(pFile, FORCE_TAG_COUNT, [&](BINTAGWRITER* w) {
    pICmpBinTagUtil->IBTagWriterAppendBlob(w, &ulCount, sizeof(ulCount));
  });
  for (RTS_BCB* b = FirstOf(h); b != nullptr && r == ERR_OK; b = b->pNext.get()) {
    tagForceVarDesc* p = DataOf(b);
    RTS_UI32 ulSize = ForceSize(&p->Ref);
    r = WriteFileTag(pFile, FORCE_TAG_ENTRY, [&](BINTAGWRITER* w) {
      pICmpBinTagUtil->IBTagWriterAppendBlob(w, p, sizeof(*p));
      if (p->usValueOnHeap != 0) pICmpBinTagUtil->IBTagWriterAppendBlob(w, ValueOf(p), ulSize);
      if (p->usSavedOnHeap != 0) pICmpBinTagUtil->IBTagWriterAppendBlob(w, SavedOf(p), ulSize);
    });
  }
  Unlock(h);
  RTS_RESULT rClose = pFile->ISysFileClose();
  return r != ERR_OK ? r : rClose;
}

RTS_RESULT AppDeletePersistentForce(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  ISysFile* pFile = NewFile();
  if (pFile == nullptr) return ERR_NOTIMPLEMENTED;
  char szFile[FORCE_NAME_CHARS + 8];
  FileName(pApp, szFile, sizeof(szFile));
  RTS_RESULT r = pFile->ISysFileDelete(szFile);
  pFile->Release(pFile);
  return r;
}

RTS_RESULT AppLoadPersistentForce(APPLICATION* pApp) {
  if (pApp == nullptr) return ERR_PARAMETER;
  if (pICmpBinTagUtil == nullptr || pISysMem == nullptr) return ERR_NOTIMPLEMENTED;
  ISysFile* pNamed = NewFile();
  if (pNamed == nullptr) return ERR_NOTIMPLEMENTED;
  char szFile[FORCE_NAME_CHARS + 8];
  FileName(pApp, szFile, sizeof(szFile));
  RTS_RESULT r = ERR_OK;
  RTS_SIZE ulFileSize = pNamed->ISysFileGetSize(szFile, &r);
  pNamed->Release(pNamed);
  if (r != ERR_OK || ulFileSize == 0) return ERR_NO_OBJECT;
  if (ulFileSize > 0x7FFFFFFFu) return ERR_NOMEMORY;
  RTS_UI8* pBuffer = static_cast<RTS_UI8*>(pISysMem->ISysMemAllocData(APPFORCE_COMPONENT_NAME, ulFileSize, nullptr));
  if (pBuffer == nullptr) return ERR_NOMEMORY;
  ISysFile* pFile = OpenFile(szFile, AM_READ);
  if (pFile == nullptr) {
    pISysMem->ISysMemFreeData(APPFORCE_COMPONENT_NAME, pBuffer);
    return ERR_FAILED;
  }
  RTS_SIZE ulRead = pFile->ISysFileRead(pBuffer, ulFileSize, nullptr);
  BINTAGREADER reader;
  pICmpBinTagUtil->IBTagReaderInit(&reader, pBuffer, static_cast<RTS_UI32>(ulRead));
  RTS_UI32 ulTag = 0;
  RTS_RESULT rWalk = ERR_OK;
  while (rWalk == ERR_OK && BTagEnterNext(pICmpBinTagUtil, &reader, 0, &ulTag)) {
    RTS_UI8* pc = nullptr;
    RTS_UI32 ulLen = 0;
    if (ulTag != FORCE_TAG_ENTRY || pICmpBinTagUtil->IBTagReaderGetContent(&reader, &pc, &ulLen) != ERR_OK ||
        pc == nullptr || ulLen < sizeof(tagForceVarDesc))
      continue;
    tagForceVarDesc rec;
    memcpy(&rec, pc, sizeof(rec));
    if (rec.Ref.ulKind != FORCE_KIND_VARIABLE && rec.Ref.ulKind != FORCE_KIND_PROPERTY) {
      rWalk = ERR_FAILED;
      break;
    }
    RTS_UI32 ulSize = ForceSize(&rec.Ref);
    tagVarValue value;
    memset(&value, 0, sizeof(value));
    if (rec.usValueOnHeap != 0) {
      // The value follows the record inside the tag.
      if (ulLen - sizeof(rec) < ulSize) continue;
      value.usByReference = 1;
      PutPointer(value.abyValue, pc + sizeof(rec));
    } else {
      memcpy(value.abyValue, rec.Value, ulSize == 0 ? 1 : (ulSize <= 8 ? ulSize : 8));
    }
    AppAddForceValue(pApp, &rec.Ref, &value);
  }
  pISysMem->ISysMemFreeData(APPFORCE_COMPONENT_NAME, pBuffer);
  RTS_RESULT rClose = pFile->ISysFileClose();
  return rWalk != ERR_OK ? rWalk : rClose;
}

/* ---- services ------------------------------------------------------------------ */

static void Finish(BINTAGWRITER* w, PROTOCOL_DATA_UNIT* pduReply) {
  RTS_UI8* p = nullptr;
  pICmpBinTagUtil->IBTagWriterFinish(w, &p, &pduReply->ulCount);
}

static void WriteWord(BINTAGWRITER* w, RTS_UI32 ulTag, RTS_UI16 us) {
  pICmpBinTagUtil->IBTagWriteSingleTag(w, ulTag, BTAG_ALIGN(4, 2), 0, &us, sizeof(us));
}

// The session tag's application with the rights checked; null when the
// reply has become the error of a check (it is finished then).
static APPLICATION* SessionApp(HEADER_TAG* pHeader, BINTAGREADER* r, BINTAGWRITER* w, PROTOCOL_DATA_UNIT* pduReply,
                               RTS_UI32 ulRights, RTS_UI8** ppContent, RTS_UI32* pulLen) {
  RTS_UI32 ulTop = 0, ulTag = 0;
  while (BTagEnterNext(pICmpBinTagUtil, r, 0, &ulTop)) {
    if (ulTop != 0x81) continue;
    while (BTagEnterNext(pICmpBinTagUtil, r, 1, &ulTag)) {
      if (ulTag != 0x11 || pICmpBinTagUtil->IBTagReaderGetContent(r, ppContent, pulLen) != ERR_OK ||
          *ppContent == nullptr || *pulLen < 4)
        continue;
      RTS_UI32 ulSession;
      memcpy(&ulSession, *ppContent, 4);
      APPLICATION* pApp = AppSrvGetApplication(pduReply, r, w, ulSession);
      if (pApp == nullptr) return nullptr;
      if (AppHasAccessRights(pApp->szName, nullptr, ulRights, pHeader->ulSessionId, w) != ERR_OK) {
        Finish(w, pduReply);
        return nullptr;
      }
      return pApp;
    }
  }
  Finish(w, pduReply);
  return nullptr;
}

// One record as an upload tag; false when it did not fit.
static bool WriteUploadEntry(BINTAGWRITER* w, tagForceVarDesc* p) {
  ICmpBinTagUtil* bt = pICmpBinTagUtil;
  BINTAGSAVEPOINT save;
  bt->IBTagWriterCreateSavepoint(w, &save);
  tagVarDataRef* pRef = &p->Ref;
  RTS_UI32 ulSize = ForceSize(pRef);
  RTS_UI32 ulTag = pRef->ulKind == FORCE_KIND_VARIABLE ? 0x11 : 0x20;
  RTS_RESULT r = bt->IBTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 1);
  if (pRef->ulKind == FORCE_KIND_VARIABLE) {
    RTS_UI8 ab[8];
    memcpy(ab, &pRef->usArea, 2);
    memcpy(ab + 2, &pRef->ulOffset, 4);
    memcpy(ab + 6, &pRef->usSize, 2);
    if (r == ERR_OK) r = bt->IBTagWriterAppendBlob(w, ab, 8);
  } else {
    RTS_UI8 ab[18];
    memcpy(ab, &pRef->usPropSize, 2);
    memcpy(ab + 2, &pRef->usInstanceArea, 2);
    memcpy(ab + 4, &pRef->usMethodArea, 2);
    memcpy(ab + 6, &pRef->ulInstanceOffset, 4);
    memcpy(ab + 10, &pRef->ulGetterOffset, 4);
    memcpy(ab + 14, &pRef->ulSetterOffset, 4);
    if (r == ERR_OK) r = bt->IBTagWriterAppendBlob(w, ab, 18);
  }
  if (r == ERR_OK && ulSize > 0) r = bt->IBTagWriterAppendBlob(w, ValueOf(p), ulSize);
  if (r == ERR_OK) r = bt->IBTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0));
  if (r == ERR_OK) r = bt->IBTagWriterEndTag(w, ulTag);
  // The result tag that closes the list must still fit behind it.
  if (r != ERR_OK || w->bError != 0 || bt->IBTagWriterGetAvailableBuffer(w) < FORCE_RESULT_ROOM) {
    bt->IBTagWriterRestoreSavepoint(w, &save);
    return false;
  }
  return true;
}

static void AppSrvUploadForceList(HEADER_TAG* pHeader, BINTAGREADER* r, BINTAGWRITER* w, PROTOCOL_DATA_UNIT* pduReply) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  pICmpBinTagUtil->IBTagWriterStartTag(w, 0x81, BTAG_ALIGN(4, 0), 0);
  APPLICATION* pApp = SessionApp(pHeader, r, w, pduReply, APP_RIGHT_LOGIN, &pc, &ulLen);
  if (pApp == nullptr) return;
  RTS_UI16 usResult = ERR_OK;
  RTS_GUID guid;
  tagForceVarDesc* p = AppGetFirstForce(pApp, nullptr);
  if (p == nullptr) {
    usResult = ERR_PARAMETER;
  } else if (ulLen < 24 || AppGetDataGuid(pApp, &guid) != ERR_OK || memcmp(&guid, pc + 4, sizeof(guid)) != 0) {
    usResult = FORCE_ERR_DATA_GUID;
  } else {
    RTS_UI32 ulStart;
    memcpy(&ulStart, pc + 20, 4);
    for (RTS_UI32 i = 0; p != nullptr; i++, p = AppGetNextForce(pApp, p, nullptr)) {
      if (p->Ref.ulKind != FORCE_KIND_VARIABLE && p->Ref.ulKind != FORCE_KIND_PROPERTY) break;
      if (i < ulStart) continue;
      if (!WriteUploadEntry(w, p)) {
        usResult = FORCE_ERR_LIST_FULL;
        break;
      }
    }
  }
  WriteWord(w, 0x01, usResult);
  pICmpBinTagUtil->IBTagWriterEndTag(w, 0x81);
  Finish(w, pduReply);
}

static void AppSrvReleaseForceList(HEADER_TAG* pHeader, BINTAGREADER* r, BINTAGWRITER* w,
                                   PROTOCOL_DATA_UNIT* pduReply) {
  RTS_UI8* pc = nullptr;
  RTS_UI32 ulLen = 0;
  APPLICATION* pApp = SessionApp(pHeader, r, w, pduReply, APP_RIGHT_MODIFY, &pc, &ulLen);
  if (pApp == nullptr) return;
  if (AppReleaseAllForceValues(pApp, 0) != ERR_OK)
    WriteWord(w, 0x01, 1);
  else
    WriteWord(w, 0x00, 0);
  Finish(w, pduReply);
}

RTS_RESULT AppForceServiceHandler2(RTS_HANDLE, RTS_UI32, HEADER_TAG* pHeader, PROTOCOL_DATA_UNIT pduRequest,
                                   PROTOCOL_DATA_UNIT* pduReply) {
  if (pHeader == nullptr || pduReply == nullptr || pduRequest.ulCount < pHeader->ulContentSize) return ERR_PARAMETER;
  if (pHeader->usServiceId != APPFORCE_SRV_RELEASE && pHeader->usServiceId != APPFORCE_SRV_UPLOAD)
    return ERR_NOT_SUPPORTED;
  if (pICmpBinTagUtil == nullptr) return ERR_NOTINITIALIZED;
  BINTAGREADER r;
  BINTAGWRITER w;
  pICmpBinTagUtil->IBTagWriterInit(&w, pduReply->pData, pduReply->ulCount);
  pICmpBinTagUtil->IBTagReaderInit(&r, pduRequest.pData, pHeader->ulContentSize);
  if (pHeader->usServiceId == APPFORCE_SRV_UPLOAD)
    AppSrvUploadForceList(pHeader, &r, &w, pduReply);
  else
    AppSrvReleaseForceList(pHeader, &r, &w, pduReply);
  return ERR_OK;
}

RTS_RESULT AppForceServiceHandler(RTS_HANDLE hContext, RTS_UI32 ulChannelId, HEADER_TAG* pHeader,
                                  PROTOCOL_DATA_UNIT pduRequest, PROTOCOL_DATA_UNIT pduReply) {
  PROTOCOL_DATA_UNIT pduLocal = pduReply;
  RTS_RESULT r = AppForceServiceHandler2(hContext, ulChannelId, pHeader, pduRequest, &pduLocal);
  if (r == ERR_OK && pICmpSrv != nullptr) pICmpSrv->IServerFinishRequest(ulChannelId, pduLocal);
  return r;
}

/* ---- hooks and entry ---------------------------------------------------------- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR, RTS_UINTPTR) {
  switch (ulHook) {
    case CH_INIT: {
      RTS_RESULT r = ERR_FAILED;
      if (pICmpMemPool != nullptr && s_hForcePool == RTS_INVALID_HANDLE)
        s_hForcePool =
            pICmpMemPool->IMemPoolCreateStatic(sizeof(tagForceVarDesc), sizeof(s_StaticForcePool), s_StaticForcePool, &r);
      if (s_hForcePool == RTS_INVALID_HANDLE && pICmpLog != nullptr)
        pICmpLog->ILogAdd(nullptr, CMPID_CmpAppForce, LOG_ERROR, r, 1, "Could not create force pool!");
      return ERR_OK;
    }
    case CH_INIT2:
      if (pICmpSrv != nullptr) pICmpSrv->IServerRegisterServiceHandler3(APPFORCE_SRV_GROUP, AppForceServiceHandler);
      return ERR_OK;
    case CH_EXIT2:
      // The server matches the extended handler by its address.
      if (pICmpSrv != nullptr)
        pICmpSrv->IServerUnRegisterServiceHandler(
            APPFORCE_SRV_GROUP,
            reinterpret_cast<PFServiceHandler>(reinterpret_cast<RTS_VOID_FCTPTR>(AppForceServiceHandler)));
      if (pICmpMemPool != nullptr && s_hForcePool != RTS_INVALID_HANDLE)
        pICmpMemPool->IMemPoolDelete(s_hForcePool, APPFORCE_COMPONENT_NAME);
      s_hForcePool = RTS_INVALID_HANDLE;
      return ERR_OK;
    default:
      return ERR_OK;
  }
}

static RTS_RESULT ImportFunctions(void) {
  CMP_IMPORT_ALL(CMPAPPFORCE_IMPORTS);
  return ERR_OK;
}

static void EntryInit(void) {
  CMP_IMPORT_RESET(CMPAPPFORCE_IMPORTS);
  s_hForcePool = RTS_INVALID_HANDLE;
}

CMP_NO_EXPORTS
CMP_WRAPPER_CLASS(CCmpAppForce, ICmpAppForce, ITFID_ICmpAppForce, CMPAPPFORCE_API)
CMP_SINGLETON(CCmpAppForce, ICmpAppForce, CLASSID_CCmpAppForce)
CMP_VERSION(CMP_VERSION_CmpAppForce)
CMP_ENTRY_WITH(CmpAppForce, CMPID_CmpAppForce, CLASSID_CCmpAppForce, EntryInit)
