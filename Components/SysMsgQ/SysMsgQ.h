#pragma once
// Message queues: bounded queues of fixed-size messages between tasks,
// with urgent messages put at the head.

#include "CmpItf.h"

#define CMPID_SysMsgQ 266
#define CLASSID_CSysMsgQ 266
#define ITFID_ISysMsgQ 266
#define CMP_VERSION_SysMsgQ 0x03040300

// Order of waiting tasks.
#define SYSMSGQ_ORDER_FIFO 0
#define SYSMSGQ_ORDER_PRIORITY 1
// Send priority that puts the message at the head of the queue.
#define SYSMSGQ_PRIO_URGENT 2

#define SYSMSGQ_API(X)                                                                       \
  X(RTS_HANDLE, SysMsgQCreate,                                                               \
    (RTS_UI32 ulMaxMsgs, RTS_UI32 ulMaxMsgLength, RTS_UI32 ulOrder, RTS_RESULT* pResult),    \
    (ulMaxMsgs, ulMaxMsgLength, ulOrder, pResult))                                           \
  X(RTS_RESULT, SysMsgQDelete, (RTS_HANDLE hMsgQ), (hMsgQ))                                  \
  X(RTS_UI32, SysMsgQSend,                                                                   \
    (RTS_HANDLE hMsgQ, const void* pBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeoutMs,           \
     RTS_UI32 ulPriority, RTS_RESULT* pResult),                                              \
    (hMsgQ, pBuffer, ulSize, ulTimeoutMs, ulPriority, pResult))                              \
  X(RTS_UI32, SysMsgQRecv,                                                                   \
    (RTS_HANDLE hMsgQ, void* pBuffer, RTS_UI32 ulBufferSize, RTS_UI32 ulTimeoutMs,           \
     RTS_RESULT* pResult),                                                                   \
    (hMsgQ, pBuffer, ulBufferSize, ulTimeoutMs, pResult))                                    \
  X(RTS_UI32, SysMsgQGetNumOfMsgs, (RTS_HANDLE hMsgQ, RTS_RESULT* pResult), (hMsgQ, pResult))

CMP_DECLARE_API(SYSMSGQ_API)

// The queue object: one per instance (class 266); it carries one queue.
struct ISysMsgQ : public IBase {
  // Creates the object's queue and returns the object itself; on failure
  // its handle stays invalid (see the result).
  virtual ISysMsgQ* ISysMsgQCreate(RTS_UI32 ulMaxMsgs, RTS_UI32 ulMaxMsgLength,
                                   RTS_UI32 ulOrder, RTS_RESULT* pResult) = 0;
  // Deletes the queue and releases the object.
  virtual RTS_RESULT ISysMsgQDelete(void) = 0;
  virtual RTS_UI32 ISysMsgQSend(const void* pBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeoutMs,
                                RTS_UI32 ulPriority, RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysMsgQRecv(void* pBuffer, RTS_UI32 ulBufferSize, RTS_UI32 ulTimeoutMs,
                                RTS_RESULT* pResult) = 0;
  virtual RTS_UI32 ISysMsgQGetNumOfMsgs(RTS_RESULT* pResult) = 0;
};

CMP_DECLARE_ENTRY(SysMsgQ)

// Operating-system part.
RTS_RESULT SysMsgQOSInit(INIT_STRUCT* pInit);
RTS_RESULT SysMsgQOSHookFunction(RTS_UI32 ulHook, RTS_UINTPTR ulParam1, RTS_UINTPTR ulParam2);
