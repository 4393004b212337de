// Common part of the semaphore component: the semaphore object, the IEC
// wrappers, hooks and entry.
#include "SysSem.h"

#include "CmpIecHandle.h"

// Offers the operating system's lock in three forms that end in the same SysSem calls: the plain
// functions, an object that remembers its handle, and IEC wrappers that unpack a parameter record.
// The object must go through ISysSemCreate before it can lock; until then its invalid handle makes
// the calls return ERR_PARAMETER.
CMP_CM_STATICS

// One object per instance; it owns at most one semaphore.
class CSysSem final : public ISysSem {
 public:
  CSysSem() : m_hInstance(RTS_INVALID_HANDLE), m_hSem(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysSem, ITFID_ISysSem)

  ISysSem* ISysSemCreate(RTS_RESULT* pResult) override {
    m_hSem = SysSemCreate(pResult);
    return this;
  }
  RTS_RESULT ISysSemDelete(void) override {
    // The result is kept in a local because Release may destroy the object; after it no member may
    // be touched.
    RTS_RESULT r = SysSemDelete(m_hSem);
    m_hSem = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_RESULT ISysSemTry(void) override { return SysSemTry(m_hSem); }
  RTS_RESULT ISysSemEnter(void) override { return SysSemEnter(m_hSem); }
  RTS_RESULT ISysSemLeave(void) override { return SysSemLeave(m_hSem); }

  RTS_HANDLE m_hInstance;
  RTS_HANDLE m_hSem;
};

static void syssemcreate(syssemcreate_struct* p) {
  RTS_HANDLE h = SysSemCreate(p->pResult.get());
  // A new semaphore whose handle does not fit the 32-bit field is deleted again through
  // SysSemDelete, since the IEC caller could never name it; the field then holds all bits set and
  // the result ERR_FAILED.
  p->SysSemCreate = ToIecHandleOrUndo(h, SysSemDelete, p->pResult.get());
}

static void syssemdelete(syssemdelete_struct* p) {
  p->SysSemDelete = SysSemDelete(FromIecHandle(p->hSem));
}

static void syssementer(syssementer_struct* p) {
  p->SysSemEnter = SysSemEnter(FromIecHandle(p->hSem));
}

static void syssemleave(syssemleave_struct* p) {
  p->SysSemLeave = SysSemLeave(FromIecHandle(p->hSem));
}

static void syssemtry(syssemtry_struct* p) { p->SysSemTry = SysSemTry(FromIecHandle(p->hSem)); }

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysSemOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object.
CMP_OBJECT_PER_INSTANCE(CSysSem, ISysSem, CLASSID_CSysSem)

CMP_EXPORTS(SYSSEM_EXPORTS)
CMP_VERSION(CMP_VERSION_SysSem)

RTS_RESULT SysSem__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysSem, CLASSID_CSysSem, SysSemOSInit(pInitStruct))
