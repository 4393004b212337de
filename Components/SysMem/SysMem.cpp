// Common part of the memory component: byte order, the IEC wrappers,
// the component object, hooks and entry.
#include "SysMem.h"

#include <cstring>

CMP_CM_STATICS

// This target is little-endian: nothing to swap.
int SysMemSwap(RTS_UI8*, int, int) { return 0; }

// Reverses the bytes of each element in place. Sizes 2, 4 and 8 work;
// 6 passes the first check and fails at the first element.
int SysMemForceSwap(RTS_UI8* pbyBuffer, int iSize, int iCount) {
  if (iSize < 1 || iSize > 8 || (iSize % 2) != 0) return -1;
  for (int i = 0; i < iCount; i++) {
    if (iSize != 2 && iSize != 4 && iSize != 8) return -1;
    if (pbyBuffer == nullptr) return -1;
    RTS_UI8* p = pbyBuffer + static_cast<RTS_SIZE>(i) * iSize;
    for (int lo = 0, hi = iSize - 1; lo < hi; lo++, hi--) {
      RTS_UI8 t = p[lo];
      p[lo] = p[hi];
      p[hi] = t;
    }
  }
  return iSize * iCount;
}

// A pointer handed back to IEC code; a block above 4 GiB cannot be named
// in a 32-bit field and is given back instead.
static void SetIecBlock(Ptr32<void>& field, const char* pszComponentName, void* p) {
  if (!field.set(p) && p != nullptr) SysMemFreeData(pszComponentName, p);
}

static void sysmemallocdata(sysmemallocdata_struct* p) {
  void* pData = SysMemAllocData(p->pszComponentName.get(), p->ulSize, p->pResult.get());
  SetIecBlock(p->SysMemAllocData, p->pszComponentName.get(), pData);
}

static void sysmemreallocdata(sysmemreallocdata_struct* p) {
  void* pData = SysMemReallocData(p->pszComponentName.get(), p->pData.get(), p->ulSize,
                                  p->pResult.get());
  SetIecBlock(p->SysMemReallocData, p->pszComponentName.get(), pData);
}

static void sysmemfreedata(sysmemfreedata_struct* p) {
  p->SysMemFreeData = SysMemFreeData(p->pszComponentName.get(), p->pData.get());
}

static void sysmemallocarea(sysmemallocarea_struct* p) {
  p->SysMemAllocArea.set(
      SysMemAllocArea(p->pszComponentName.get(), p->usType, p->ulSize, p->pResult.get()));
}

static void sysmemfreearea(sysmemfreearea_struct* p) {
  p->SysMemFreeArea = SysMemFreeArea(p->pszComponentName.get(), p->pData.get());
}

static void sysmemalloccode(sysmemalloccode_struct* p) {
  void* pCode = SysMemAllocCode(p->pszComponentName.get(), p->ulSize, p->pResult.get());
  SetIecBlock(p->SysMemAllocCode, p->pszComponentName.get(), pCode);
}

static void sysmemfreecode(sysmemfreecode_struct* p) {
  p->SysMemFreeCode = SysMemFreeCode(p->pszComponentName.get(), p->pCode.get());
}

static void sysmemisvalidpointer(sysmemisvalidpointer_struct* p) {
  p->SysMemIsValidPointer = SysMemIsValidPointer(p->ptr.get(), p->ulSize, p->bWrite);
}

static void sysmemswap(sysmemswap_struct* p) {
  p->SysMemSwap = SysMemSwap(p->pbyBuffer.get(), p->iSize, p->iCount);
}

static void sysmemforceswap(sysmemforceswap_struct* p) {
  p->SysMemForceSwap = SysMemForceSwap(p->pbyBuffer.get(), p->iSize, p->iCount);
}

// Byte by byte from the first byte upwards, as IEC code expects of an
// overlapping copy to a higher address (the pattern repeats).
static void sysmemcpy(sysmemcpy_struct* p) {
  RTS_UI8* pDest = static_cast<RTS_UI8*>(p->pDest.get());
  const RTS_UI8* pSrc = static_cast<const RTS_UI8*>(p->pSrc.get());
  if (p->ulCount != 0 && (pDest == nullptr || pSrc == nullptr)) {
    p->SysMemCpy.setRaw(0);  // refused: a null range would fault the task
    return;
  }
  volatile RTS_UI8* d = pDest;
  for (RTS_UI32 i = 0; i < p->ulCount; i++) d[i] = pSrc[i];
  p->SysMemCpy = p->pDest;
}

static void sysmemmove(sysmemmove_struct* p) {
  if (p->ulCount != 0 && (p->pDest.get() == nullptr || p->pSrc.get() == nullptr)) {
    p->SysMemMove.setRaw(0);
    return;
  }
  if (p->ulCount != 0) memmove(p->pDest.get(), p->pSrc.get(), p->ulCount);
  p->SysMemMove = p->pDest;
}

static void sysmemcmp(sysmemcmp_struct* p) {
  const RTS_UI8* a = static_cast<const RTS_UI8*>(p->pBuffer1.get());
  const RTS_UI8* b = static_cast<const RTS_UI8*>(p->pBuffer2.get());
  p->SysMemCmp = 0;
  if (p->ulCount == 0 || a == b) return;
  if (a == nullptr || b == nullptr) {
    p->SysMemCmp = a == nullptr ? -1 : 1;  // a null range sorts first
    return;
  }
  for (RTS_UI32 i = 0; i < p->ulCount; i++) {
    if (a[i] != b[i]) {
      p->SysMemCmp = a[i] < b[i] ? -1 : 1;
      return;
    }
  }
}

static void sysmemset(sysmemset_struct* p) {
  if (p->ulCount != 0 && p->pDest.get() == nullptr) {
    p->SysMemSet.setRaw(0);
    return;
  }
  if (p->ulCount != 0) memset(p->pDest.get(), p->byValue, p->ulCount);
  p->SysMemSet = p->pDest;
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysMemOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

CMP_EXPORTS(SYSMEM_EXPORTS)
CMP_WRAPPER_CLASS(CSysMem, ISysMem, ITFID_ISysMem, SYSMEM_API)
CMP_SINGLETON(CSysMem, ISysMem, CLASSID_CSysMem)
CMP_VERSION(CMP_VERSION_SysMem)

RTS_RESULT SysMem__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysMem, CLASSID_CSysMem, SysMemOSInit(pInitStruct))
