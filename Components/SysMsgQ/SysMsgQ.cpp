// Common part of the message-queue component: the queue object, hooks and
// entry. The component offers no IEC functions.
#include "SysMsgQ.h"

CMP_CM_STATICS

// One object per instance; it owns at most one queue.
class CSysMsgQ final : public ISysMsgQ {
 public:
  CSysMsgQ() : m_hInstance(RTS_INVALID_HANDLE) {}
  CMP_IBASE_COUNTING(ISysMsgQ, ITFID_ISysMsgQ)

  ISysMsgQ* ISysMsgQCreate(RTS_UI32 ulMaxMsgs, RTS_UI32 ulMaxMsgLength, RTS_UI32 ulOrder,
                           RTS_RESULT* pResult) override {
    m_hInstance = SysMsgQCreate(ulMaxMsgs, ulMaxMsgLength, ulOrder, pResult);
    return this;
  }
  RTS_RESULT ISysMsgQDelete(void) override {
    RTS_RESULT r = SysMsgQDelete(m_hInstance);
    m_hInstance = RTS_INVALID_HANDLE;
    Release(this);
    return r;
  }
  RTS_UI32 ISysMsgQSend(const void* pBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeoutMs,
                        RTS_UI32 ulPriority, RTS_RESULT* pResult) override {
    return SysMsgQSend(m_hInstance, pBuffer, ulSize, ulTimeoutMs, ulPriority, pResult);
  }
  RTS_UI32 ISysMsgQRecv(void* pBuffer, RTS_UI32 ulBufferSize, RTS_UI32 ulTimeoutMs,
                        RTS_RESULT* pResult) override {
    return SysMsgQRecv(m_hInstance, pBuffer, ulBufferSize, ulTimeoutMs, pResult);
  }
  RTS_UI32 ISysMsgQGetNumOfMsgs(RTS_RESULT* pResult) override {
    return SysMsgQGetNumOfMsgs(m_hInstance, pResult);
  }

  RTS_HANDLE m_hInstance;
};

static RTS_RESULT HookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2) {
  return SysMsgQOSHookFunction(ulHook, ulParam1, ulParam2);
}

static RTS_RESULT ImportFunctions(void) { return ERR_OK; }

// Every request makes a new object: each one carries its own queue.
CMP_OBJECT_PER_INSTANCE(CSysMsgQ, ISysMsgQ, CLASSID_CSysMsgQ)

CMP_NO_EXPORTS
CMP_VERSION(CMP_VERSION_SysMsgQ)

RTS_RESULT SysMsgQ__Entry(INIT_STRUCT* pInitStruct)
    CMP_ENTRY_BODY(CMPID_SysMsgQ, CLASSID_CSysMsgQ, SysMsgQOSInit(pInitStruct))
