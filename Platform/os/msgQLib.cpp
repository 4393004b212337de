// Message queues: a ring of fixed-size slots; a waiting receiver gets a
// message straight into its buffer, a waiting sender's message goes into
// the slot a receiver frees. Callers' buffers are copied under the kernel
// lock, checked: a bad buffer fails its own call, never the kernel.
#include "msgQLib.h"

#include <cerrno>
#include <cstring>

#include "checkedCopy.h"
#include "kernelCore.h"

using namespace kern;

struct msg_q {
  uint32_t magic;
  int options;
  int maxMsgs;
  int count;
  int head;  // slot of the oldest message
  size_t maxLen;
  size_t slotBytes;
  size_t bufBytes;
  char* buf;
  PendQ recvQ;
  PendQ sendQ;
};

namespace {

msg_q* qFromId(MSG_Q_ID id) {
  if (!id || (reinterpret_cast<uintptr_t>(id) & 63) != 0 || !kobjContains(id) || id->magic != kMagicMsgQ) {
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  return id;
}

char* slot(msg_q* q, int i) { return q->buf + static_cast<size_t>(i) * q->slotBytes; }

// False (nothing queued) when the sender's bytes cannot be read.
bool put(msg_q* q, const char* data, size_t n, int priority) {
  int i = priority == MSG_PRI_URGENT ? (q->head + q->maxMsgs - 1) % q->maxMsgs : (q->head + q->count) % q->maxMsgs;
  char* s = slot(q, i);
  if (n && !host::copyChecked(s + sizeof n, data, n)) return false;
  std::memcpy(s, &n, sizeof n);
  if (priority == MSG_PRI_URGENT) q->head = i;
  ++q->count;
  return true;
}

// The oldest message into out; -1 (the message stays) when out cannot be
// written.
ssize_t take(msg_q* q, char* out, size_t max) {
  char* s = slot(q, q->head);
  size_t n;
  std::memcpy(&n, s, sizeof n);
  size_t c = n < max ? n : max;
  if (c && !host::copyChecked(out, s + sizeof n, c)) return -1;
  q->head = (q->head + 1) % q->maxMsgs;
  --q->count;
  return static_cast<ssize_t>(c);
}

STATUS fail(int err) {
  unlockK();
  errno = err;
  return ERROR;
}

}  // namespace

MSG_Q_ID msgQCreate(int maxMsgs, size_t maxMsgLength, int options) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return nullptr;
  }
  host::preemptPoint();
  if (maxMsgs <= 0 || maxMsgLength > (size_t(1) << 30)) {
    errno = S_msgQLib_INVALID_MSG_LENGTH;
    return nullptr;
  }
  if (options & ~(MSG_Q_TYPE_MASK | MSG_Q_EVENTSEND_ERR_NOTIFY | MSG_Q_INTERRUPTIBLE)) {
    errno = S_msgQLib_ILLEGAL_OPTIONS;
    return nullptr;
  }
  size_t slotBytes = (sizeof(size_t) + maxMsgLength + 7) & ~size_t(7);
  if (slotBytes * static_cast<size_t>(maxMsgs) / static_cast<size_t>(maxMsgs) != slotBytes) {
    errno = ENOMEM;
    return nullptr;
  }
  auto* q = static_cast<msg_q*>(kobjAlloc(sizeof(msg_q)));
  char* buf = q ? static_cast<char*>(kobjAlloc(slotBytes * static_cast<size_t>(maxMsgs))) : nullptr;
  if (!buf) {
    if (q) kobjFree(q, sizeof(msg_q));
    errno = ENOMEM;
    return nullptr;
  }
  q->options = options;
  q->maxMsgs = maxMsgs;
  q->maxLen = maxMsgLength;
  q->slotBytes = slotBytes;
  q->bufBytes = slotBytes * static_cast<size_t>(maxMsgs);
  q->buf = buf;
  q->recvQ.byPriority = q->sendQ.byPriority = (options & MSG_Q_TYPE_MASK) == MSG_Q_PRIORITY;
  q->magic = kMagicMsgQ;
  return q;
}

STATUS msgQDelete(MSG_Q_ID msgQId) {
  if (t_isr) {
    errno = S_intLib_NOT_ISR_CALLABLE;
    return ERROR;
  }
  host::preemptPoint();
  lockK();
  msg_q* q = qFromId(msgQId);
  if (!q) return fail(S_objLib_OBJ_ID_ERROR);
  q->magic = 0;
  pendQWakeAll(&q->recvQ, Wake::Deleted);
  pendQWakeAll(&q->sendQ, Wake::Deleted);
  kobjFree(q->buf, q->bufBytes);
  kobjFree(q, sizeof(msg_q));
  schedule();
  unlockK();
  return OK;
}

STATUS msgQSend(MSG_Q_ID msgQId, const char* buffer, size_t nBytes, _Vx_ticks_t timeout, int priority) {
  if (t_isr && timeout != NO_WAIT) {
    errno = S_msgQLib_NON_ZERO_TIMEOUT_AT_INT_LEVEL;
    return ERROR;
  }
  if (priority != MSG_PRI_NORMAL && priority != MSG_PRI_URGENT) {
    errno = S_msgQLib_ILLEGAL_PRIORITY;
    return ERROR;
  }
  host::preemptPoint();
  lockK();
  msg_q* q = qFromId(msgQId);
  if (!q) return fail(S_objLib_OBJ_ID_ERROR);
  if (nBytes > q->maxLen || (nBytes && !buffer)) return fail(S_msgQLib_INVALID_MSG_LENGTH);
  if (Tcb* r = pendQHead(&q->recvQ)) {
    size_t c = nBytes < r->msgLen ? nBytes : r->msgLen;
    if (c && !host::copyChecked(r->msgBuf, buffer, c)) {
      // Whose buffer failed: a message that can be read is queued (a
      // waiting receiver leaves the queue empty) and waits for a receiver
      // whose buffer takes it.
      if (!put(q, buffer, nBytes, priority)) return fail(EFAULT);
      wakeTask(r, Wake::Fault);
      while (q->count > 0 && (r = pendQHead(&q->recvQ)) != nullptr) {
        const ssize_t n = take(q, r->msgBuf, r->msgLen);
        if (n >= 0) r->msgLen = static_cast<size_t>(n);
        wakeTask(r, n >= 0 ? Wake::Ok : Wake::Fault);
      }
      schedule();
      unlockK();
      return OK;
    }
    r->msgLen = c;
    wakeTask(r, Wake::Ok);
    schedule();
    unlockK();
    return OK;
  }
  if (q->count < q->maxMsgs) {
    const bool ok = put(q, buffer, nBytes, priority);
    unlockK();
    if (ok) return OK;
    errno = EFAULT;
    return ERROR;
  }
  if (timeout == NO_WAIT || !callerIsRunningTask()) return fail(S_objLib_OBJ_UNAVAILABLE);
  Tcb* self = t_self;
  self->msgBuf = const_cast<char*>(buffer);
  self->msgLen = nBytes;
  self->msgPri = priority;
  Wake w = pend(self, &q->sendQ, q, PendKind::MsgSend, timeout);
  unlockK();
  if (w == Wake::Ok) return OK;
  errno = w == Wake::Timeout ? S_objLib_OBJ_TIMEOUT : w == Wake::Fault ? EFAULT : S_objLib_OBJ_DELETED;
  return ERROR;
}

ssize_t msgQReceive(MSG_Q_ID msgQId, char* buffer, size_t maxNBytes, _Vx_ticks_t timeout) {
  if (t_isr && timeout != NO_WAIT) {
    errno = S_msgQLib_NON_ZERO_TIMEOUT_AT_INT_LEVEL;
    return ERROR;
  }
  host::preemptPoint();
  lockK();
  msg_q* q = qFromId(msgQId);
  if (!q) return fail(S_objLib_OBJ_ID_ERROR);
  if (maxNBytes && !buffer) return fail(S_msgQLib_INVALID_MSG_LENGTH);
  if (q->count > 0) {
    ssize_t c = take(q, buffer, maxNBytes);
    if (c < 0) return fail(EFAULT);
    // The slot freed takes the first waiting sender's message; a sender
    // whose bytes cannot be read is woken with its fault.
    if (Tcb* s = pendQHead(&q->sendQ)) {
      wakeTask(s, put(q, s->msgBuf, s->msgLen, s->msgPri) ? Wake::Ok : Wake::Fault);
      schedule();
    }
    unlockK();
    return c;
  }
  if (timeout == NO_WAIT || !callerIsRunningTask()) return fail(S_objLib_OBJ_UNAVAILABLE);
  Tcb* self = t_self;
  self->msgBuf = buffer;
  self->msgLen = maxNBytes;
  Wake w = pend(self, &q->recvQ, q, PendKind::MsgRecv, timeout);
  size_t got = self->msgLen;
  unlockK();
  if (w == Wake::Ok) return static_cast<ssize_t>(got);
  errno = w == Wake::Timeout ? S_objLib_OBJ_TIMEOUT : w == Wake::Fault ? EFAULT : S_objLib_OBJ_DELETED;
  return ERROR;
}

int msgQNumMsgs(MSG_Q_ID msgQId) {
  host::preemptPoint();
  lockK();
  msg_q* q = qFromId(msgQId);
  int n = q ? q->count : ERROR;
  unlockK();
  return n;
}
