// Common part of the semaphore component: the semaphore object, the IEC
// wrappers, hooks and entry.
#include "SysSem.h"

#include <new>

CMP_CM_STATICS

// One object per instance; it owns at most one semaphore.
class CSysSem final : public ISysSem {
 public:
  CSysSem() : m_hInstance(RTS_INVALID_HANDLE), m_iRefCount(0), m_hSem(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysSem, ITFID_ISysSem)

  ISysSem* ISysSemCreate(RTS_RESULT* pResult) override {
    m_hSem = SysSemCreate(pResult);
    return this;
  }
  RTS_RESULT ISysSemDelete(void) override {
    RTS_RESULT r = SysSemDelete(m_hSem);
    m_hSem = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_RESULT ISysSemTry(void) override { return SysSemTry(m_hSem); }
  RTS_RESULT ISysSemEnter(void) override { return SysSemEnter(m_hSem); }
  RTS_RESULT ISysSemLeave(void) override { return SysSemLeave(m_hSem); }

  RTS_HANDLE m_hInstance;
  RTS_I32 m_iRefCount;
  RTS_HANDLE m_hSem;
};

// IEC handles are 32 bits wide; all bits set stays the invalid handle.
static RTS_UI32 ToIecHandle(RTS_HANDLE h) {
  RTS_UI32 ul = 0;
  if (h == RTS_INVALID_HANDLE || !Addr32From(h, &ul)) return 0xFFFFFFFFu;
  return ul;
}

static RTS_HANDLE FromIecHandle(RTS_UI32 ul) {
  if (ul == 0xFFFFFFFFu) return RTS_INVALID_HANDLE;
  return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ul));
}

static void syssemcreate(syssemcreate_struct* p) {
  RTS_HANDLE h = SysSemCreate(p->pResult.get());
  RTS_UI32 ul = ToIecHandle(h);
  if (ul == 0xFFFFFFFFu && h != RTS_INVALID_HANDLE) {
    // Cannot be named in the record: give it back and report failure.
    SysSemDelete(h);
    if (p->pResult.get() != nullptr) *p->pResult.get() = ERR_FAILED;
  }
  p->SysSemCreate = ul;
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
static IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult) {
  if (cid != static_cast<CLASSID>(CLASSID_CSysSem)) return nullptr;
  CSysSem* pObj = new (std::nothrow) CSysSem();
  if (pObj == nullptr) return nullptr;
  IBase* pBase = static_cast<ISysSem*>(pObj);
  return static_cast<IBase*>(
      static_cast<ISysSem*>(pBase->QueryInterface(pBase, ITFID_IBase, pResult)));
}

static RTS_RESULT DeleteInstance(IBase* pIBase) {
  if (pIBase != nullptr) pIBase->Release(pIBase);
  return ERR_OK;
}

CMP_EXPORTS(SYSSEM_EXPORTS)
CMP_VERSION(CMP_VERSION_SysSem)

RTS_RESULT SysSem__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysSem, CLASSID_CSysSem, SysSemOSInit(pInitStruct))
