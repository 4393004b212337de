// Common part of the shared-memory component: the object per shared
// memory, the IEC wrappers, hooks and entry.
#include "SysShm.h"

#include "CmpIecHandle.h"

// Gives shared memory an object form and an IEC form on top of the SysSharedMemory functions,
// which do the real work. An object gets its handle from create or open, passes it to every read
// and write, and ends with either close or delete, after which the pointer to it must not be used.
// The IEC wrappers keep no state: they turn the 32-bit handle and pointers of a record into native
// ones, call the function and store what it returns.
CMP_CM_STATICS

static RTS_RESULT DeleteInstance(IBase* pIBase);

// One object per instance; it carries at most one shared memory.
class CSysShm final : public ISysShm {
 public:
  // Until create or open succeeds, the handle passed on by the other methods is the invalid one.
  CSysShm() : m_hInstance(RTS_INVALID_HANDLE), m_hShm(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysShm, ITFID_ISysShm)

  ISysShm* ISysSharedMemoryCreate(const char* pszName, RTS_UINTPTR ulPhysicalAddress, RTS_UI32* pulSize,
                                  RTS_RESULT* pResult) override {
    // The object comes back whether or not this worked, so a caller has to look at the result or
    // the handle, not at the returned pointer. The handle is replaced without closing an earlier
    // one; use one create or open per object.
    m_hShm = SysSharedMemoryCreate(pszName, ulPhysicalAddress, pulSize, pResult);
    return this;
  }
  ISysShm* ISysSharedMemoryOpen(const char* pszName, RTS_UINTPTR ulPhysicalAddress, RTS_UI32* pulSize,
                                RTS_RESULT* pResult) override {
    m_hShm = SysSharedMemoryOpen(pszName, ulPhysicalAddress, pulSize, pResult);
    return this;
  }
  RTS_RESULT ISysSharedMemoryDelete(void) override {
    RTS_RESULT r = SysSharedMemoryDelete(m_hShm);
    m_hShm = RTS_INVALID_HANDLE;
    // Comes last, with the result already in a local, because the object may be gone afterwards.
    // The function is declared ahead of the class since its definition follows later.
    DeleteInstance(this);
    return r;
  }
  RTS_RESULT ISysSharedMemoryClose(void) override {
    RTS_RESULT r = SysSharedMemoryClose(m_hShm);
    m_hShm = RTS_INVALID_HANDLE;
    // As in delete, no member may be used after this call; the two methods differ in what happens
    // to the memory, not in what happens to the object.
    DeleteInstance(this);
    return r;
  }
  void* ISysSharedMemoryGetPointer(RTS_RESULT* pResult) override {
    return SysSharedMemoryGetPointer(m_hShm, pResult);
  }
  RTS_UI32 ISysSharedMemoryRead(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                RTS_RESULT* pResult) override {
    return SysSharedMemoryRead(m_hShm, ulOffset, pbyData, ulSize, pResult);
  }
  RTS_UI32 ISysSharedMemoryReadByte(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                    RTS_RESULT* pResult) override {
    return SysSharedMemoryReadByte(m_hShm, ulOffset, pbyData, ulSize, pResult);
  }
  RTS_UI32 ISysSharedMemoryWrite(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                 RTS_RESULT* pResult) override {
    return SysSharedMemoryWrite(m_hShm, ulOffset, pbyData, ulSize, pResult);
  }
  RTS_UI32 ISysSharedMemoryWriteByte(RTS_UI32 ulOffset, RTS_UI8* pbyData, RTS_UI32 ulSize,
                                     RTS_RESULT* pResult) override {
    return SysSharedMemoryWriteByte(m_hShm, ulOffset, pbyData, ulSize, pResult);
  }

  RTS_HANDLE m_hInstance;
  RTS_HANDLE m_hShm;
};

/* ---- IEC wrappers ---- */

static void syssharedmemorycreate(syssharedmemorycreate_struct* p) {
  // ToIecHandle turns RTS_INVALID_HANDLE into all bits set, so an IEC caller tests the field for
  // 0xFFFFFFFF and not for 0.
  p->SysSharedMemoryCreate =
      ToIecHandle(SysSharedMemoryCreate(p->pszName.get(), p->ulPhysicalAddress, p->pulSize.get(), p->pResult.get()));
}

static void syssharedmemoryopen2(syssharedmemoryopen2_struct* p) {
  // Opens without falling back to a creation, unlike syssharedmemoryopen. The handle lands in a
  // field named after create because the three wrappers share one record type.
  p->SysSharedMemoryCreate =
      ToIecHandle(SysSharedMemoryOpen(p->pszName.get(), p->ulPhysicalAddress, p->pulSize.get(), p->pResult.get()));
}

// Opens, and creates with the same arguments when there is nothing to open.
static void syssharedmemoryopen(syssharedmemoryopen_struct* p) {
  RTS_HANDLE h = SysSharedMemoryOpen(p->pszName.get(), p->ulPhysicalAddress, p->pulSize.get(), p->pResult.get());
  // The handle alone decides: whatever the reason for the failed open, a creation is tried. Both
  // calls write through the same pulSize and pResult, so the caller cannot tell from the record
  // which of them supplied the handle.
  if (h == RTS_INVALID_HANDLE)
    h = SysSharedMemoryCreate(p->pszName.get(), p->ulPhysicalAddress, p->pulSize.get(), p->pResult.get());
  p->SysSharedMemoryCreate = ToIecHandle(h);
}

static void syssharedmemoryclose(syssharedmemoryclose_struct* p) {
  p->Result = SysSharedMemoryClose(FromIecHandle(p->hShm));
}

static void syssharedmemorydelete(syssharedmemorydelete_struct* p) {
  p->Result = SysSharedMemoryDelete(FromIecHandle(p->hShm));
}

static void syssharedmemorygetpointer(syssharedmemorygetpointer_struct* p) {
  // The address goes back in a 32-bit pointer field, as IEC code expects it.
  p->SysSharedMemoryGetPointer.set(SysSharedMemoryGetPointer(FromIecHandle(p->hShm), p->pResult.get()));
}

static void syssharedmemoryread(syssharedmemoryread_struct* p) {
  // Two outputs: the function's return value goes into the record, while the error code travels
  // separately through pResult.
  p->Result = SysSharedMemoryRead(FromIecHandle(p->hShm), p->ulOffset, p->pbyData.get(), p->ulSize, p->pResult.get());
}

static void syssharedmemoryreadbyte(syssharedmemoryreadbyte_struct* p) {
  p->Result =
      SysSharedMemoryReadByte(FromIecHandle(p->hShm), p->ulOffset, p->pbyData.get(), p->ulSize, p->pResult.get());
}

static void syssharedmemorywrite(syssharedmemorywrite_struct* p) {
  // Uses the same record layout as the reads; here pbyData is the source of the data and not its
  // destination.
  p->Result = SysSharedMemoryWrite(FromIecHandle(p->hShm), p->ulOffset, p->pbyData.get(), p->ulSize, p->pResult.get());
}

static void syssharedmemorywritebyte(syssharedmemorywritebyte_struct* p) {
  p->Result =
      SysSharedMemoryWriteByte(FromIecHandle(p->hShm), p->ulOffset, p->pbyData.get(), p->ulSize, p->pResult.get());
}

/* ---- component ---- */

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  // The result of the operating-system part is dropped, so every hook is reported as done.
  SysShmOSHookFunction(ulHook, ulParam1, ulParam2);
  return ERR_OK;
}

// Its result is passed on, unlike that of the hooks, so a failed import reaches the caller.
static RTS_RESULT ImportFunctions(void) { return SysShmOSImport(); }

// Every request makes a new object.
CMP_OBJECT_PER_INSTANCE(CSysShm, ISysShm, CLASSID_CSysShm)

CMP_EXPORTS(SYSSHM_EXPORTS)
CMP_VERSION(CMP_VERSION_SysShm)

RTS_RESULT SysShm__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysShm, CLASSID_CSysShm, SysShmOSInit(pInitStruct))
