// Operating-system part of the message-queue component: one message queue
// of the operating system per handle.
#include "SysMsgQ.h"

#include <climits>

#include "msgQLib.h"
#include "sysLib.h"

RTS_RESULT SysMsgQOSInit(INIT_STRUCT*) { return ERR_OK; }

RTS_RESULT SysMsgQOSHookFunction(RTS_UI32, RTS_UINTPTR, RTS_UINTPTR) { return ERR_OK; }

// Milliseconds to ticks: 0 no waiting, all bits set without limit; a wait
// too long for the tick counter is cut to the longest one it can express.
static _Vx_ticks_t QueueTicks(RTS_UI32 ulMs) {
  if (ulMs == 0) return NO_WAIT;
  if (ulMs == 0xFFFFFFFFu) return WAIT_FOREVER;
  RTS_UI64 ullTicks = static_cast<RTS_UI64>(ulMs) * static_cast<RTS_UI64>(sysClkRateGet()) / 1000;
  if (ullTicks > static_cast<RTS_UI64>(INT_MAX)) return INT_MAX;
  return static_cast<_Vx_ticks_t>(ullTicks);
}

static MSG_Q_ID ToQueue(RTS_HANDLE h) { return reinterpret_cast<MSG_Q_ID>(h); }

static bool IsInvalid(RTS_HANDLE h) { return h == RTS_INVALID_HANDLE || h == nullptr; }

static RTS_UI32 Answer(RTS_RESULT* pResult, RTS_RESULT r, RTS_UI32 ulValue) {
  if (pResult != nullptr) *pResult = r;
  return ulValue;
}

RTS_HANDLE SysMsgQCreate(RTS_UI32 ulMaxMsgs, RTS_UI32 ulMaxMsgLength, RTS_UI32 ulOrder,
                         RTS_RESULT* pResult) {
  if (ulOrder != SYSMSGQ_ORDER_FIFO && ulOrder != SYSMSGQ_ORDER_PRIORITY) {
    Answer(pResult, ERR_PARAMETER, 0);
    return RTS_INVALID_HANDLE;
  }
  MSG_Q_ID q = nullptr;
  if (ulMaxMsgs <= static_cast<RTS_UI32>(INT_MAX))
    q = msgQCreate(static_cast<int>(ulMaxMsgs), ulMaxMsgLength,
                   ulOrder == SYSMSGQ_ORDER_PRIORITY ? MSG_Q_PRIORITY : MSG_Q_FIFO);
  if (q == nullptr) {
    Answer(pResult, ERR_FAILED, 0);
    return RTS_INVALID_HANDLE;
  }
  Answer(pResult, ERR_OK, 0);
  return reinterpret_cast<RTS_HANDLE>(q);
}

RTS_RESULT SysMsgQDelete(RTS_HANDLE hMsgQ) {
  if (IsInvalid(hMsgQ)) return ERR_PARAMETER;
  return msgQDelete(ToQueue(hMsgQ)) == OK ? ERR_OK : ERR_FAILED;
}

// A message of some bytes from or to no buffer is refused before the
// queue copies through a null pointer.
RTS_UI32 SysMsgQSend(RTS_HANDLE hMsgQ, const void* pBuffer, RTS_UI32 ulSize, RTS_UI32 ulTimeoutMs,
                     RTS_UI32 ulPriority, RTS_RESULT* pResult) {
  if (IsInvalid(hMsgQ) || (pBuffer == nullptr && ulSize > 0)) return Answer(pResult, ERR_PARAMETER, 0);
  int prio = ulPriority == SYSMSGQ_PRIO_URGENT ? MSG_PRI_URGENT : MSG_PRI_NORMAL;
  if (msgQSend(ToQueue(hMsgQ), static_cast<const char*>(pBuffer), ulSize, QueueTicks(ulTimeoutMs),
               prio) != OK)
    return Answer(pResult, ERR_FAILED, 0);
  return Answer(pResult, ERR_OK, ulSize);
}

RTS_UI32 SysMsgQRecv(RTS_HANDLE hMsgQ, void* pBuffer, RTS_UI32 ulBufferSize, RTS_UI32 ulTimeoutMs,
                     RTS_RESULT* pResult) {
  if (IsInvalid(hMsgQ) || (pBuffer == nullptr && ulBufferSize > 0))
    return Answer(pResult, ERR_PARAMETER, 0);
  ssize_t n = msgQReceive(ToQueue(hMsgQ), static_cast<char*>(pBuffer), ulBufferSize,
                          QueueTicks(ulTimeoutMs));
  if (n <= 0) return Answer(pResult, ERR_FAILED, 0);
  return Answer(pResult, ERR_OK, static_cast<RTS_UI32>(n));
}

RTS_UI32 SysMsgQGetNumOfMsgs(RTS_HANDLE hMsgQ, RTS_RESULT* pResult) {
  if (IsInvalid(hMsgQ)) return Answer(pResult, ERR_PARAMETER, 0);
  int n = msgQNumMsgs(ToQueue(hMsgQ));
  if (n <= 0) return Answer(pResult, ERR_FAILED, 0);
  return Answer(pResult, ERR_OK, static_cast<RTS_UI32>(n));
}
