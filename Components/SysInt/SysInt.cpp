// Common part of the interrupt component: one object per opened line,
// the IEC wrappers, hooks and entry.
#include "SysInt.h"

#include "CmpIecHandle.h"

CMP_CM_STATICS

class CSysInt final : public ISysInt {
 public:
  CSysInt() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysInt, ITFID_ISysInt)

  ISysInt* ISysIntOpen(RTS_UI32 ulInterrupt, SYS_INT_DESCRIPTION* pDesc, RTS_RESULT* pResult) override {
    m_hInstance = SysIntOpen(ulInterrupt, pDesc, pResult);
    return this;
  }
  ISysInt* ISysIntOpenByName(const char* pszName, RTS_RESULT* pResult) override {
    m_hInstance = SysIntOpenByName(pszName, pResult);
    return this;
  }
  RTS_RESULT ISysIntClose(void) override {
    RTS_RESULT r = SysIntClose(m_hInstance);
    m_hInstance = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_RESULT ISysIntEnable(void) override { return SysIntEnable(m_hInstance); }
  RTS_RESULT ISysIntDisable(void) override { return SysIntDisable(m_hInstance); }
  RTS_RESULT ISysIntRegister(RTS_UI32 ulKind, void* pRoutine, RTS_UINTPTR ulParam) override {
    return SysIntRegister(m_hInstance, ulKind, pRoutine, ulParam);
  }
  RTS_RESULT ISysIntUnregister(void* pRoutine) override { return SysIntUnregister(m_hInstance, pRoutine); }
  RTS_RESULT ISysIntEnableAll(RTS_UI32* pulParam) override { return SysIntEnableAll(pulParam); }
  RTS_RESULT ISysIntDisableAll(RTS_UI32* pulParam) override { return SysIntDisableAll(pulParam); }
  RTS_RESULT ISysIntLevel(void) override { return SysIntLevel(); }

  RTS_HANDLE m_hInstance;
};

static void sysintopen(sysintopen_struct* p) {
  RTS_HANDLE h = SysIntOpen(p->ulInterrupt, p->pIntDescription.get(), p->pResult.get());
  p->SysIntOpen = ToIecHandle(h);
}

static void sysintopenbyname(sysintopenbyname_struct* p) {
  p->SysIntOpenByName = ToIecHandle(SysIntOpenByName(p->pszName.get(), p->pResult.get()));
}

static void sysintclose(sysintclose_struct* p) { p->Result = SysIntClose(FromIecHandle(p->hInterrupt)); }

static void sysintenable(sysintenable_struct* p) { p->Result = SysIntEnable(FromIecHandle(p->hInterrupt)); }

static void sysintdisable(sysintdisable_struct* p) {
  p->Result = SysIntDisable(FromIecHandle(p->hInterrupt));
}

static void sysintregister(sysintregister_struct* p) {
  p->SysIntRegister =
      SysIntRegister(FromIecHandle(p->hInterrupt), SYSINT_ROUTINE_IEC, p->pRoutine.get(), p->ulParam);
}

static void sysintunregister(sysintunregister_struct* p) {
  p->SysIntUnregister = SysIntUnregister(FromIecHandle(p->hInterrupt), p->pRoutine.get());
}

// The second entry of the object's method table is the routine's cell.
static RTS_UI32* MethodCell(Ptr32<Ptr32<Ptr32<RTS_UI32>>>& pObject) {
  Ptr32<Ptr32<RTS_UI32>>* pObj = pObject.get();
  if (pObj == nullptr) return nullptr;
  Ptr32<RTS_UI32>* pTable = pObj->get();
  return pTable != nullptr ? pTable[1].get() : nullptr;
}

static void sysintregisterinstance(sysintregisterinstance_struct* p) {
  if (p->ulCheck != CLASSID_CSysInt) {
    p->SysIntRegisterInstance = ERR_FAILED;
    return;
  }
  p->SysIntRegisterInstance =
      SysIntRegister(FromIecHandle(p->hInterrupt), SYSINT_ROUTINE_IEC, MethodCell(p->pObject), p->ulParam);
}

static void sysintunregisterinstance(sysintunregisterinstance_struct* p) {
  if (!p->pObject) {
    p->SysIntUnregisterInstance = ERR_PARAMETER;
    return;
  }
  p->SysIntUnregisterInstance = SysIntUnregister(FromIecHandle(p->hInterrupt), MethodCell(p->pObject));
}

static void sysintenableall(sysintenableall_struct* p) { p->Result = SysIntEnableAll(p->pulParam.get()); }

static void sysintdisableall(sysintdisableall_struct* p) { p->Result = SysIntDisableAll(p->pulParam.get()); }

static void sysintlevel(sysintlevel_struct* p) { p->SysIntLevel = SysIntLevel(); }

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysIntOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object, which carries one opened line.
CMP_OBJECT_PER_INSTANCE(CSysInt, ISysInt, CLASSID_CSysInt)

CMP_EXPORTS(SYSINT_EXPORTS)
CMP_VERSION(CMP_VERSION_SysInt)

RTS_RESULT SysInt__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysInt, CLASSID_CSysInt, SysIntOSInit(pInitStruct))
