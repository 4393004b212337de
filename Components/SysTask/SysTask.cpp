// Common part of the task component: the task object of the interface,
// the IEC wrappers, hooks and entry. The tasks themselves are the
// operating-system part's (SysTaskOS.cpp).
#include "SysTask.h"

#include <new>

#include "CmpIecHandle.h"

CMP_CM_STATICS

// One object per instance; it carries one task.
class CSysTask final : public ISysTask {
 public:
  CSysTask() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysTask, ITFID_ISysTask)

  ISysTask* ISysTaskCreate(const char* pszTaskName, PFSYS_TASK_FUNCTION pFunction, void* pParam,
                           RTS_UI32 ulPriority, RTS_UI32 ulInterval, RTS_UI32 ulStackSize,
                           PFSYS_TASK_EXCEPTION_HANDLER pExceptionHandler,
                           RTS_RESULT* pResult) override {
    m_hInstance = SysTaskCreate(pszTaskName, pFunction, pParam, ulPriority, ulInterval,
                                ulStackSize, pExceptionHandler, pResult);
    if (m_hInstance != RTS_INVALID_HANDLE) {
      SYS_TASK_INFO* pInfo = static_cast<SYS_TASK_INFO*>(m_hInstance);
      pInfo->pItf.set(this);
      pInfo->tp.hTask = pInfo->pItf.raw();
    }
    return this;
  }
  RTS_RESULT ISysTaskExit(RTS_UI32 ulTimeoutMs) override {
    RTS_RESULT r = SysTaskExit(m_hInstance, ulTimeoutMs);
    m_hInstance = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_RESULT ISysTaskSetExit(void) override { return SysTaskSetExit(m_hInstance); }
  RTS_RESULT ISysTaskAutoReleaseOnExit(void) override { return SysTaskAutoReleaseOnExit(m_hInstance); }
  RTS_RESULT ISysTaskDestroy(void) override { return SysTaskDestroy(m_hInstance); }
  RTS_RESULT ISysTaskSuspend(void) override { return SysTaskSuspend(m_hInstance); }
  RTS_RESULT ISysTaskResume(void) override { return SysTaskResume(m_hInstance); }
  RTS_RESULT ISysTaskEnd(RTS_UI32 ulExitCode) override { return SysTaskEnd(m_hInstance, ulExitCode); }
  RTS_RESULT ISysTaskWaitInterval(void) override { return SysTaskWaitInterval(m_hInstance); }
  RTS_RESULT ISysTaskJoin(RTS_HANDLE hTaskToJoin, RTS_UI32 ulTimeoutMs) override {
    return SysTaskJoin(hTaskToJoin, ulTimeoutMs);
  }
  RTS_RESULT ISysTaskGetCurrent(RTS_HANDLE* phTask) override {
    RTS_HANDLE hTask = RTS_INVALID_HANDLE;
    RTS_RESULT r = SysTaskGetCurrent(phTask != nullptr ? &hTask : nullptr);
    if (r == ERR_OK) *phTask = static_cast<SYS_TASK_INFO*>(hTask)->pItf.get();
    return r;
  }
  RTS_RESULT ISysTaskGetCurrentOSHandle(RTS_UI32* pulOSHandle) override {
    return SysTaskGetCurrentOSHandle(pulOSHandle);
  }
  RTS_RESULT ISysTaskSetPriority(RTS_UI32 ulPriority) override {
    return SysTaskSetPriority(m_hInstance, ulPriority);
  }
  RTS_RESULT ISysTaskGetPriority(RTS_UI32* pulPriority) override {
    return SysTaskGetPriority(m_hInstance, pulPriority);
  }
  RTS_RESULT ISysTaskGetOSPriority(RTS_UI32* pulOSPriority) override {
    return SysTaskGetOSPriority(m_hInstance, pulOSPriority);
  }
  RTS_RESULT ISysTaskGetInfo(SYS_TASK_INFO** ppInfo) override {
    return SysTaskGetInfo(m_hInstance, ppInfo);
  }
  RTS_RESULT ISysTaskEnter(void) override { return SysTaskEnter(m_hInstance); }
  RTS_RESULT ISysTaskLeave(void) override { return SysTaskLeave(m_hInstance); }
  RTS_RESULT ISysTaskGetContext(RegContext* pContext) override {
    return SysTaskGetContext(m_hInstance, pContext);
  }
  RTS_RESULT ISysTaskGenerateException(RTS_UI32 ulTaskOSHandle, RTS_UI32 ulException,
                                       RegContext Context) override {
    return SysTaskGenerateException(ulTaskOSHandle, ulException, Context);
  }
  RTS_RESULT ISysTaskCheckStack(RTS_UI32* pulSize) override {
    return SysTaskCheckStack(m_hInstance, pulSize);
  }
  RTS_UI32 ISysTaskGetOSHandle(void) override { return SysTaskGetOSHandle(m_hInstance); }
  RTS_HANDLE ISysTaskGetByOSHandle(RTS_UI32 ulOSHandle) override {
    return SysTaskGetByOSHandle(ulOSHandle);
  }
  RTS_UI32 ISysTaskGetConfiguredPriority(RTS_UI32 ulPriority, RTS_RESULT* pResult) override {
    return SysTaskGetConfiguredPriority(ulPriority, pResult);
  }
  RTS_RESULT ISysTaskGetInterval(RTS_HANDLE hTask, RTS_UI32* pulInterval) override {
    return SysTaskGetInterval(hTask, pulInterval);
  }
  RTS_RESULT ISysTaskSetInterval(RTS_HANDLE hTask, RTS_UI32 ulInterval) override {
    return SysTaskSetInterval(hTask, ulInterval);
  }

  RTS_HANDLE m_hInstance;
};

ISysTask* SysTaskNewInterface(RTS_HANDLE hTask) {
  CSysTask* pObj = new (std::nothrow) CSysTask();
  if (pObj == nullptr) return nullptr;
  pObj->AddRef(pObj);
  pObj->m_hInstance = hTask;
  return pObj;
}

// IEC wrappers: handles, pointers and functions sit in 32-bit fields.
static void systaskgettaskhandle(systaskgettaskhandle_struct* p) {
  p->SysTaskGetTaskHandle = p->hTask;
}

static void systaskgetospriority(systaskgetospriority_struct* p) {
  p->Result = SysTaskGetOSPriority(FromIecHandle(p->hTask), p->pulValue.get());
}

static void systaskdestroy(systaskdestroy_struct* p) {
  p->Result = SysTaskDestroy(FromIecHandle(p->hTask));
}

static void systaskend(systaskend_struct* p) {
  p->Result = SysTaskEnd(FromIecHandle(p->hTask), p->ulValue);
}

static void systaskgetcontext(systaskgetcontext_struct* p) {
  p->SysTaskGetContext = SysTaskGetContext(FromIecHandle(p->hTask), p->pContext.get());
}

static void systaskresume(systaskresume_struct* p) {
  p->Result = SysTaskResume(FromIecHandle(p->hTask));
}

static void systaskjoin(systaskjoin_struct* p) {
  p->Result = SysTaskJoin(FromIecHandle(p->hTask), p->ulValue);
}

static void systaskgetcurrent(systaskgetcurrent_struct* p) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RTS_UI32* ph = p->phTask.get();
  p->SysTaskGetCurrent = SysTaskGetCurrent(ph != nullptr ? &h : nullptr);
  if (ph != nullptr && p->SysTaskGetCurrent == ERR_OK) *ph = ToIecHandle(h);
}

static void systaskgetpriority(systaskgetpriority_struct* p) {
  p->Result = SysTaskGetPriority(FromIecHandle(p->hTask), p->pulValue.get());
}

static void systaskenter(systaskenter_struct* p) {
  p->Result = SysTaskEnter(FromIecHandle(p->hTask));
}

static void systaskwaitsleep(systaskwaitsleep_struct* p) {
  p->Result = SysTaskWaitSleep(FromIecHandle(p->hTask), p->ulValue);
}

static void systaskgetcurrentoshandle(systaskgetcurrentoshandle_struct* p) {
  p->SysTaskGetCurrentOSHandle = SysTaskGetCurrentOSHandle(p->pulOSHandle.get());
}

static void systaskexit(systaskexit_struct* p) {
  p->Result = SysTaskExit(FromIecHandle(p->hTask), p->ulValue);
}

static void systasksuspend(systasksuspend_struct* p) {
  p->Result = SysTaskSuspend(FromIecHandle(p->hTask));
}

// The task function is the value its cell holds.
static PFSYS_TASK_FUNCTION IecTaskFunction(const Ptr32<RTS_UI32>& cell) {
  const RTS_UI32* pCell = cell.get();
  if (pCell == nullptr || *pCell == 0) return nullptr;
  return reinterpret_cast<PFSYS_TASK_FUNCTION>(static_cast<uintptr_t>(*pCell));
}

static PFSYS_TASK_EXCEPTION_HANDLER IecHandler(RTS_UI32 ul) {
  return reinterpret_cast<PFSYS_TASK_EXCEPTION_HANDLER>(static_cast<uintptr_t>(ul));
}

// A task that cannot be named in a 32-bit field is ended again.
static RTS_UI32 IecTask(RTS_HANDLE h, RTS_RESULT* pResult) {
  return ToIecHandleOrUndo(h, [](RTS_HANDLE hTask) { SysTaskExit(hTask, 0); }, pResult);
}

static void systaskcreate(systaskcreate_struct* p) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysTaskCreate(p->pszTaskName.get(), IecTaskFunction(p->pFunction),
                               reinterpret_cast<void*>(static_cast<uintptr_t>(p->pParam)),
                               p->ulPriority, p->ulInterval, p->ulStackSize,
                               IecHandler(p->pExceptionHandler), &r);
  RTS_UI32 ul = IecTask(h, &r);
  if (p->phTask.get() != nullptr) *p->phTask.get() = ul;
  p->SysTaskCreate = r;
  // This form starts the task at once.
  if (ul != RTS_IEC_INVALID_HANDLE) SysTaskResume(h);
}

static void systaskcreate2(systaskcreate2_struct* p) {
  RTS_RESULT r = ERR_OK;
  RTS_HANDLE h = SysTaskCreate(p->pszTaskName.get(), IecTaskFunction(p->pFunction),
                               reinterpret_cast<void*>(static_cast<uintptr_t>(p->pParam)),
                               p->ulPriority, p->ulInterval, p->ulStackSize,
                               IecHandler(p->pExceptionHandler), &r);
  p->SysTaskCreate2 = IecTask(h, &r);
  if (p->pResult.get() != nullptr) *p->pResult.get() = r;
}

static void systaskleave(systaskleave_struct* p) {
  p->Result = SysTaskLeave(FromIecHandle(p->hTask));
}

static void systaskgetoshandle(systaskgetoshandle_struct* p) {
  p->SysTaskGetOSHandle = SysTaskGetOSHandle(FromIecHandle(p->hTask));
}

static void systasksetpriority(systasksetpriority_struct* p) {
  p->Result = SysTaskSetPriority(FromIecHandle(p->hTask), p->ulValue);
}

static void systaskcheckstack(systaskcheckstack_struct* p) {
  p->Result = SysTaskCheckStack(FromIecHandle(p->hTask), p->pulValue.get());
}

static void systasksetinterval(systasksetinterval_struct* p) {
  p->Result = SysTaskSetInterval(FromIecHandle(p->hTask), p->ulValue);
}

static void systaskgetinterval(systaskgetinterval_struct* p) {
  p->Result = SysTaskGetInterval(FromIecHandle(p->hTask), p->pulValue.get());
}

static void systaskgenerateexception(systaskgenerateexception_struct* p) {
  p->SysTaskGenerateException =
      SysTaskGenerateException(p->ulTaskOSHandle, p->ulException, p->Context);
}

static void systaskwaitinterval(systaskwaitinterval_struct* p) {
  p->Result = SysTaskWaitInterval(FromIecHandle(p->hTask));
}

static void systaskgetinfo(systaskgetinfo_struct* p) {
  Ptr32<SYS_TASK_INFO>* ppInfo = p->ppInfo.get();
  SYS_TASK_INFO* pInfo = nullptr;
  p->SysTaskGetInfo = SysTaskGetInfo(FromIecHandle(p->hTask), ppInfo != nullptr ? &pInfo : nullptr);
  if (ppInfo != nullptr && p->SysTaskGetInfo == ERR_OK) ppInfo->set(pInfo);
}

static void systaskwaitsleepus(systaskwaitsleepus_struct* p) {
  p->SysTaskWaitSleepUs = SysTaskWaitSleepUs(FromIecHandle(p->hTask), p->pullUs.get());
}

static void systasksetexit(systasksetexit_struct* p) {
  p->Result = SysTaskSetExit(FromIecHandle(p->hTask));
}

static void systaskautoreleaseonexit(systaskautoreleaseonexit_struct* p) {
  p->Result = SysTaskAutoReleaseOnExit(FromIecHandle(p->hTask));
}

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysTaskOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object: each one carries its own task.
CMP_OBJECT_PER_INSTANCE(CSysTask, ISysTask, CLASSID_CSysTask)

CMP_EXPORTS(SYSTASK_EXPORTS)
CMP_VERSION(CMP_VERSION_SysTask)

RTS_RESULT SysTask__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysTask, CLASSID_CSysTask, SysTaskOSInit(pInitStruct))
