// Common part of the event component: the event object, the IEC wrappers,
// hooks and entry.
#include "SysEvent.h"

#include "CmpIecHandle.h"

CMP_CM_STATICS

// One object per instance; it owns at most one event.
class CSysEvent final : public ISysEvent {
 public:
  CSysEvent() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysEvent, ITFID_ISysEvent)

  ISysEvent* ISysEventCreate(const char* pszName, RTS_RESULT* pResult) override {
    m_hInstance = SysEventCreate(pszName, pResult);
    return this;
  }
  RTS_RESULT ISysEventDelete(void) override {
    RTS_RESULT r = SysEventDelete(m_hInstance);
    m_hInstance = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_RESULT ISysEventSet(void) override { return SysEventSet(m_hInstance); }
  RTS_RESULT ISysEventWait(RTS_I32 iTimeoutMs) override {
    return SysEventWait(m_hInstance, iTimeoutMs);
  }

  RTS_HANDLE m_hInstance;
};

static void syseventwait(syseventwait_struct* p) {
  p->SysEventWait = SysEventWait(FromIecHandle(p->hEvent), p->iTimeoutMs);
}

static void syseventset(syseventset_struct* p) {
  p->SysEventSet = SysEventSet(FromIecHandle(p->hEvent));
}

static void syseventdelete(syseventdelete_struct* p) {
  p->SysEventDelete = SysEventDelete(FromIecHandle(p->hEvent));
}

static void syseventcreate(syseventcreate_struct* p) {
  p->SysEventCreate = ToIecHandle(SysEventCreate(p->pszName.get(), p->pResult.get()));
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysEventOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object: each one carries its own event.
CMP_OBJECT_PER_INSTANCE(CSysEvent, ISysEvent, CLASSID_CSysEvent)

CMP_EXPORTS(SYSEVENT_EXPORTS)
CMP_VERSION(CMP_VERSION_SysEvent)

RTS_RESULT SysEvent__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysEvent, CLASSID_CSysEvent, SysEventOSInit(pInitStruct))
