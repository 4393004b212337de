// Event logging and its ring buffers. One host lock guards every buffer,
// list, log and upload; it is held only over plain memory work, never
// across a layer call (a switch while holding it would stall the task
// that takes the processor next) and never across file writes; a caller's
// names and records are copied before it, its event bytes copied checked
// under it. Events may come from interrupt routines, which run beside the
// task thread.
#include "wvLib.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "checkedCopy.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "taskLib.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

// Blocks are sized by programs: each leaves this much of the heap free
// for the firmware's own needs.
constexpr size_t kHeapReserve = size_t(32) << 20;

// The board's open flags.
constexpr int kAccessMask = 0x3;
constexpr int kAppend = 0x8;
constexpr int kCreate = 0x200;
constexpr int kTruncate = 0x400;
constexpr int kExclusive = 0x800;

struct EventHeader {
  uint16_t id;
  uint16_t pad;
  int32_t task;
  uint64_t tick;
  uint64_t tsc;
  uint32_t length;
  uint32_t pad2;
};

struct Block {
  size_t used;
  uint32_t events;
  // the block's bytes follow
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

}  // namespace

struct rbuff {
  rBuffCreateParamsType params;
  std::deque<Block*> filled;  // oldest first; the last one is written
  std::deque<Block*> spare;
  int allocated = 0;
  uint64_t dropped = 0;
  wv_log* log = nullptr;
};

struct wv_log_list {
  std::deque<wv_log*> logs;
};

struct wv_log {
  wv_log_list* list;
  rbuff* buffer;
  UINT32 evtClass = 0;
  wv_upload* upload = nullptr;  // a continuous upload in progress
};

struct wv_upload_path {
  int fd;
};

struct wv_upload {
  wv_upload_path* path;
  wv_log* log;  // null once the upload has ended or its log is gone
  bool ok;
};

namespace {

std::recursive_mutex s_lock;
std::deque<rbuff*> s_buffers;
std::deque<wv_log_list*> s_lists;
std::deque<wv_log*> s_logs;
std::deque<wv_upload_path*> s_paths;
std::deque<wv_upload*> s_uploads;
wv_log* s_current = nullptr;
bool s_logging = false;
UINT32 s_class = 0;
int s_mgrPriority = 0;
int s_uploadStack = 0;
int s_uploadPriority = 0;

// What wvOn started, for wvOff.
struct {
  bool on = false;     // claimed by a wvOn, also while it starts
  bool ready = false;  // started: wvOff may take it
  wv_log_list* list = nullptr;
  wv_log* log = nullptr;
  rbuff* buffer = nullptr;
  wv_upload_path* path = nullptr;
} s_on;

// Test side.
// The newest calls only: programs may log an event every cycle for as
// long as talo4 runs.
constexpr size_t kCallsKept = 4096;
std::deque<host::WvCall> s_calls;
uint64_t s_callsTotal = 0;  // calls recorded since the start; the front is s_callsTotal - size
std::string s_failNext;
void (*s_hook)(const char*, void*) = nullptr;
void* s_hookCtx = nullptr;

template <class T>
bool Live(const std::deque<T*>& all, const T* p) {
  return p != nullptr && std::find(all.begin(), all.end(), p) != all.end();
}

template <class T>
void Forget(std::deque<T*>& all, const T* p) {
  all.erase(std::remove(all.begin(), all.end(), p), all.end());
}

long long Num(const void* p) { return static_cast<long long>(reinterpret_cast<uintptr_t>(p)); }
long long Num(long long v) { return v; }

// One recorded call: made first, without the lock (the test side's hook
// may switch tasks); Record under the lock; the result on every return.
class Call {
 public:
  explicit Call(const char* pcName) : m_pcName(pcName) {
    void (*hook)(const char*, void*) = nullptr;
    void* ctx = nullptr;
    {
      std::lock_guard<std::recursive_mutex> g(s_lock);
      hook = s_hook;
      ctx = s_hookCtx;
    }
    if (hook != nullptr) hook(pcName, ctx);
  }
  // Says whether the test side wants the call to fail.
  bool Record(std::initializer_list<long long> args, const char* pText = nullptr, size_t textLen = 0) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    host::WvCall c{m_pcName, std::vector<long long>(args), {}, 0};
    if (pText != nullptr) c.text.assign(pText, textLen);
    if (s_calls.size() == kCallsKept) s_calls.pop_front();
    s_calls.push_back(std::move(c));
    m_seq = s_callsTotal++;
    if (!s_failNext.empty() && s_failNext == m_pcName) {
      s_failNext.clear();
      return true;
    }
    return false;
  }
  // The event's bytes, once it is recorded.
  void Text(const char* p, size_t n) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (host::WvCall* pCall = Mine()) pCall->text.assign(p, n);
  }
  template <class T>
  T operator()(T value) {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (host::WvCall* pCall = Mine()) pCall->result = Num(value);
    return value;
  }

 private:
  const char* m_pcName;
  // Under the lock: this call's record, unless it was cleared or dropped.
  host::WvCall* Mine() {
    const uint64_t front = s_callsTotal - s_calls.size();
    if (m_seq == UINT64_MAX || m_seq < front) return nullptr;
    return &s_calls[static_cast<size_t>(m_seq - front)];
  }
  uint64_t m_seq = UINT64_MAX;
};


// Under the lock.
void DeleteLog(wv_log* log) {
  if (log == s_current) {
    s_current = nullptr;
    s_logging = false;
  }
  if (log->buffer != nullptr) log->buffer->log = nullptr;
  Forget(log->list->logs, log);
  for (wv_upload* u : s_uploads)
    if (u->log == log) u->log = nullptr;
  if (s_on.log == log) s_on.log = nullptr;
  Forget(s_logs, log);
  delete log;
}

// Under the lock: a block to write into, or null when none can be had.
// Reuses the oldest block once the ring has its maximum; bDropped says so.
Block* FreshBlock(rbuff* r, bool* pbDropped) {
  Block* b = nullptr;
  if (!r->spare.empty()) {
    b = r->spare.front();
    r->spare.pop_front();
  } else if (r->allocated < r->params.maximum) {
    b = static_cast<Block*>(
        lowmem::heapTryAllocate(sizeof(Block) + static_cast<size_t>(r->params.buffSize), kHeapReserve));
    if (b != nullptr) ++r->allocated;
  }
  if (b == nullptr && !r->filled.empty()) {
    b = r->filled.front();
    r->filled.pop_front();
    r->dropped += b->events;
    *pbDropped = true;
  }
  if (b == nullptr) return nullptr;
  b->used = 0;
  b->events = 0;
  r->filled.push_back(b);
  return b;
}

void FreeBuffer(rbuff* r) {
  for (Block* b : r->filled) free(b);
  for (Block* b : r->spare) free(b);
  delete r;
}

void Quote(std::string* pOut, const char* p, size_t n) {
  pOut->push_back('"');
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      pOut->push_back(static_cast<char>(c));
    } else {
      char ac[5];
      snprintf(ac, sizeof ac, "\\x%02x", c);
      pOut->append(ac);
    }
  }
  pOut->push_back('"');
}

// Under the lock: takes the log's events out of its buffer as text lines;
// the header line first when bHeader.
std::string TakeEvents(wv_log* log, bool bHeader) {
  std::string lines;
  rbuff* r = log->buffer;
  uint64_t events = 0;
  if (r != nullptr)
    for (Block* b : r->filled) events += b->events;
  if (bHeader) {
    char ac[128];
    snprintf(ac, sizeof ac, "# event log: class 0x%08x, %" PRIu64 " events, %" PRIu64 " dropped\n", log->evtClass,
             events, r != nullptr ? r->dropped : 0);
    lines += ac;
  }
  if (r == nullptr) return lines;
  for (Block* b : r->filled) {
    size_t off = 0;
    for (uint32_t e = 0; e < b->events; ++e) {
      EventHeader h;
      memcpy(&h, b->data() + off, sizeof h);
      char ac[160];
      snprintf(ac, sizeof ac, "event %u tick %" PRIu64 " tsc %" PRIu64 " task 0x%08x len %u ", h.id, h.tick, h.tsc,
               static_cast<unsigned>(h.task), h.length);
      lines += ac;
      Quote(&lines, b->data() + off + sizeof h, h.length);
      lines.push_back('\n');
      off += sizeof h + h.length;
    }
  }
  // The blocks are empty again; the last stays in place to be written.
  while (r->filled.size() > 1) {
    r->spare.push_back(r->filled.front());
    r->filled.pop_front();
  }
  if (!r->filled.empty()) {
    r->filled.front()->used = 0;
    r->filled.front()->events = 0;
  }
  r->dropped = 0;
  return lines;
}

// Without the lock: the whole text to the file.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = vx::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool HostUploadFlags(int lFlags, int* pHostFlags) {
  if ((lFlags & ~(kAccessMask | kAppend | kCreate | kTruncate | kExclusive)) != 0) return false;
  int f = O_WRONLY;
  if (lFlags & kAppend) f |= O_APPEND;
  else f |= O_TRUNC;
  if (lFlags & kCreate) f |= O_CREAT;
  if (lFlags & kTruncate) f |= O_TRUNC;
  if (lFlags & kExclusive) f |= O_EXCL;
  *pHostFlags = f;
  return true;
}

}  // namespace

RBUFF_ID rBuffCreate(const rBuffCreateParamsType* pParams) {
  Call c("rBuffCreate");
  host::preemptPoint();
  rBuffCreateParamsType params;
  const rBuffCreateParamsType* p = nullptr;
  if (pParams != nullptr) {
    if (!host::copyChecked(&params, pParams, sizeof params)) return c(nullptr);
    p = &params;
  }
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const bool bFail = p == nullptr ? c.Record({})
                                  : c.Record({Num(p->sourcePartition), p->minimum, p->maximum, p->buffSize,
                                              p->threshold, Num(reinterpret_cast<void*>(p->errorHandler)),
                                              p->options});
  if (p == nullptr || p->sourcePartition != memSysPartId || p->buffSize < 1 || p->minimum < 1 ||
      p->maximum < p->minimum) {
    errno = S_rBuffLib_INVALID_PARAMS;
    return c(nullptr);
  }
  if (bFail) {
    errno = ENOMEM;
    return c(nullptr);
  }
  auto* r = new rbuff;
  r->params = *p;
  for (int i = 0; i < p->minimum; ++i) {
    void* b = lowmem::heapTryAllocate(sizeof(Block) + static_cast<size_t>(p->buffSize), kHeapReserve);
    if (b == nullptr) {
      FreeBuffer(r);
      errno = ENOMEM;
      return c(nullptr);
    }
    r->spare.push_back(static_cast<Block*>(b));
    ++r->allocated;
  }
  s_buffers.push_back(r);
  return c(r);
}

STATUS rBuffDestroy(RBUFF_ID rBuffId) {
  Call c("rBuffDestroy");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({Num(rBuffId)});
  if (!Live(s_buffers, rBuffId)) {
    errno = S_objLib_OBJ_ID_ERROR;
    return c(ERROR);
  }
  if (rBuffId->log != nullptr) DeleteLog(rBuffId->log);
  if (s_on.buffer == rBuffId) s_on.buffer = nullptr;
  Forget(s_buffers, rBuffId);
  FreeBuffer(rBuffId);
  return c(OK);
}

STATUS wvRBuffMgrPrioritySet(int priority) {
  Call c("wvRBuffMgrPrioritySet");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const bool bFail = c.Record({priority});
  if (bFail || priority < 0 || priority > 255) {
    errno = S_wvLib_BAD_ARGUMENT;
    return c(ERROR);
  }
  s_mgrPriority = priority;
  return c(OK);
}

STATUS wvUploadTaskConfig(int stackSize, int priority) {
  Call c("wvUploadTaskConfig");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const bool bFail = c.Record({stackSize, priority});
  if (bFail || stackSize < 1 || priority < 0 || priority > 255) {
    errno = S_wvLib_BAD_ARGUMENT;
    return c(ERROR);
  }
  s_uploadStack = stackSize;
  s_uploadPriority = priority;
  return c(OK);
}

STATUS wvPartitionSet(PART_ID partId) {
  Call c("wvPartitionSet");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const bool bFail = c.Record({Num(partId)});
  if (bFail || partId != memSysPartId) {
    errno = S_wvLib_BAD_ARGUMENT;
    return c(ERROR);
  }
  return c(OK);
}

WV_LOG_LIST_ID wvLogListCreate(void) {
  Call c("wvLogListCreate");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (c.Record({})) {
    errno = ENOMEM;
    return c(nullptr);
  }
  auto* l = new wv_log_list;
  s_lists.push_back(l);
  return c(l);
}

WV_LOG_ID wvLogCreate(WV_LOG_LIST_ID logList, RBUFF_ID rBuffId) {
  Call c("wvLogCreate");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const bool bFail = c.Record({Num(logList), Num(rBuffId)});
  if (!Live(s_lists, logList) || !Live(s_buffers, rBuffId) || rBuffId->log != nullptr) {
    errno = S_objLib_OBJ_ID_ERROR;
    return c(nullptr);
  }
  if (bFail) {
    errno = ENOMEM;
    return c(nullptr);
  }
  auto* log = new wv_log{logList, rBuffId, s_class, nullptr};
  rBuffId->log = log;
  logList->logs.push_back(log);
  s_logs.push_back(log);
  // A new log takes the events from now on.
  s_current = log;
  return c(log);
}

WV_LOG_ID wvCurrentLogGet(void) {
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return s_current;
}

STATUS wvLogDelete(WV_LOG_LIST_ID logList, WV_LOG_ID log) {
  Call c("wvLogDelete");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({Num(logList), Num(log)});
  if (!Live(s_lists, logList) || !Live(s_logs, log) || log->list != logList) {
    errno = S_objLib_OBJ_ID_ERROR;
    return c(ERROR);
  }
  DeleteLog(log);
  return c(OK);
}

STATUS wvEvtClassSet(UINT32 classDescription) {
  Call c("wvEvtClassSet");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({static_cast<long long>(classDescription)});
  s_class = classDescription;
  if (s_current != nullptr) s_current->evtClass = classDescription;
  return c(OK);
}

UINT32 wvEvtClassGet(void) {
  Call c("wvEvtClassGet");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({});
  return c(s_class);
}

STATUS wvEvtLogStart(void) {
  Call c("wvEvtLogStart");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  const bool bFail = c.Record({});
  if (bFail || s_current == nullptr || s_current->buffer == nullptr) {
    errno = S_wvLib_NO_LOG;
    return c(ERROR);
  }
  s_current->evtClass = s_class;
  s_logging = true;
  return c(OK);
}

STATUS wvEvtLogStop(void) {
  Call c("wvEvtLogStop");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({});
  s_logging = false;
  return c(OK);
}

STATUS wvEvent(event_t usrEventId, char* buffer, size_t bufSize) {
  Call c("wvEvent");
  // Read before the lock: these are layer calls.
  EventHeader h{};
  h.id = usrEventId;
  h.task = taskIdSelf();
  h.tick = tick64Get();
  long long tsc = 0;
  pentiumTscGet64(&tsc);
  h.tsc = static_cast<uint64_t>(tsc);
  // What the test side keeps of the bytes, read before the lock.
  char acText[256];
  const size_t nText = std::min(bufSize, sizeof acText);
  const bool bReadable = buffer != nullptr && host::copyChecked(acText, buffer, nText);
  FUNCPTR pfnDropped = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    c.Record({usrEventId, static_cast<long long>(bufSize)});
    if (buffer == nullptr && bufSize > 0) {
      errno = S_wvLib_BAD_ARGUMENT;
      return c(ERROR);
    }
    if (bufSize > 0 && !bReadable) {
      errno = EFAULT;
      return c(ERROR);
    }
    if (!s_logging || s_current == nullptr || s_current->buffer == nullptr) return c(OK);
    rbuff* r = s_current->buffer;
    const size_t blockBytes = static_cast<size_t>(r->params.buffSize);
    if (bufSize > blockBytes || sizeof h + bufSize > blockBytes) {
      errno = S_wvLib_EVENT_TOO_BIG;
      return c(ERROR);
    }
    h.length = static_cast<uint32_t>(bufSize);
    if (bufSize > 0) c.Text(acText, nText);
    Block* b = r->filled.empty() ? nullptr : r->filled.back();
    bool bDropped = false;
    if (b == nullptr || b->used + sizeof h + bufSize > blockBytes) b = FreshBlock(r, &bDropped);
    if (b == nullptr) {
      ++r->dropped;
      bDropped = true;
    } else {
      // Beyond its first bytes the caller's block may still end in an
      // unreadable page: then nothing of the event is kept.
      if (bufSize > 0 && !host::copyChecked(b->data() + b->used + sizeof h, buffer, bufSize)) return c(ERROR);
      memcpy(b->data() + b->used, &h, sizeof h);
      b->used += sizeof h + bufSize;
      ++b->events;
    }
    if (bDropped) pfnDropped = r->params.errorHandler;
  }
  // The handler is the owner's code: called without the lock.
  if (pfnDropped != nullptr) pfnDropped();
  return c(OK);
}

STATUS wvObjInstModeSet(int mode) {
  Call c("wvObjInstModeSet");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({mode});
  return c(OK);
}

STATUS wvObjInst(int objType, void* objId, BOOL evtLoggingOn) {
  Call c("wvObjInst");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({objType, Num(objId), evtLoggingOn});
  return c(OK);
}

STATUS wvSigInst(int mode) {
  Call c("wvSigInst");
  host::preemptPoint();
  std::lock_guard<std::recursive_mutex> g(s_lock);
  c.Record({mode});
  return c(OK);
}

UPLOAD_ID wvFileUploadPathCreate(const char* fname, int openFlags) {
  Call c("wvFileUploadPathCreate");
  int lHostFlags = 0;
  bool bFail = false;
  char acName[PATH_MAX];
  const bool bName = fname != nullptr && host::textChecked(acName, sizeof acName, fname) >= 0;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    bFail = bName ? c.Record({openFlags}, acName, strnlen(acName, 256)) : c.Record({openFlags});
  }
  if (!bName || !HostUploadFlags(openFlags, &lHostFlags)) {
    errno = S_wvLib_BAD_ARGUMENT;
    return c(nullptr);
  }
  if (bFail) {
    errno = ENOENT;
    return c(nullptr);
  }
  // The name comes from programs: the card layer keeps it on its volume.
  const int fd = vx::open(acName, lHostFlags, 0644);
  if (fd < 0) return c(nullptr);
  auto* path = new wv_upload_path{fd};
  std::lock_guard<std::recursive_mutex> g(s_lock);
  s_paths.push_back(path);
  return c(path);
}

STATUS fileUploadPathClose(UPLOAD_ID pathId) {
  Call c("fileUploadPathClose");
  int fd = -1;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    c.Record({Num(pathId)});
    if (!Live(s_paths, pathId)) {
      errno = S_objLib_OBJ_ID_ERROR;
      return c(ERROR);
    }
    for (wv_upload* u : s_uploads)
      if (u->path == pathId) u->path = nullptr;
    if (s_on.path == pathId) s_on.path = nullptr;
    Forget(s_paths, pathId);
    fd = pathId->fd;
    delete pathId;
  }
  return c(vx::close(fd) == 0 ? OK : ERROR);
}

WV_UPLOADTASK_ID wvUploadStart(UPLOAD_ID pathId, BOOL uploadContinuously) {
  Call c("wvUploadStart");
  host::preemptPoint();
  std::string text;
  int fd = -1;
  wv_upload* u = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    const bool bFail = c.Record({Num(pathId), uploadContinuously});
    if (!Live(s_paths, pathId)) {
      errno = S_objLib_OBJ_ID_ERROR;
      return c(nullptr);
    }
    if (bFail || s_current == nullptr) {
      errno = S_wvLib_NO_LOG;
      return c(nullptr);
    }
    u = new wv_upload{pathId, uploadContinuously ? s_current : nullptr, true};
    if (uploadContinuously) {
      if (s_current->upload != nullptr) s_current->upload->log = nullptr;
      s_current->upload = u;
    }
    s_uploads.push_back(u);
    text = TakeEvents(s_current, true);
    fd = pathId->fd;
  }
  const bool ok = WriteAll(fd, text);
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (Live(s_uploads, u)) u->ok = u->ok && ok;
  return c(u);
}

STATUS wvUploadStop(WV_UPLOADTASK_ID upTaskId) {
  Call c("wvUploadStop");
  host::preemptPoint();
  std::string text;
  int fd = -1;
  bool ok = true;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    c.Record({Num(upTaskId)});
    if (!Live(s_uploads, upTaskId)) {
      errno = S_objLib_OBJ_ID_ERROR;
      return c(ERROR);
    }
    wv_upload* u = upTaskId;
    if (u->log != nullptr) {
      if (u->path != nullptr) {
        text = TakeEvents(u->log, false);
        fd = u->path->fd;
      } else {
        u->ok = false;
      }
      u->log->upload = nullptr;
    }
    ok = u->ok;
    Forget(s_uploads, u);
    delete u;
  }
  if (fd >= 0 && !WriteAll(fd, text)) ok = false;
  if (!ok) {
    errno = S_wvLib_UPLOAD_FAILED;
    return c(ERROR);
  }
  return c(OK);
}

STATUS wvOn(UINT32 evtClass, const char* fileName, int bufferSize, int mode) {
  Call c("wvOn");
  char acName[PATH_MAX];
  const bool bName = fileName != nullptr && host::textChecked(acName, sizeof acName, fileName) >= 0;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (bName)
      c.Record({static_cast<long long>(evtClass), bufferSize, mode}, acName, strnlen(acName, 256));
    else
      c.Record({static_cast<long long>(evtClass), bufferSize, mode});
    if (s_on.on || mode != 0 || !bName) {
      errno = S_wvLib_BAD_ARGUMENT;
      return c(ERROR);
    }
    // Claimed now, so that a second wvOn meanwhile is refused.
    s_on.on = true;
  }
  rBuffCreateParamsType params = {memSysPartId, 4, 10, bufferSize, bufferSize / 2, nullptr, 1};
  RBUFF_ID r = rBuffCreate(&params);
  WV_LOG_LIST_ID list = r != nullptr ? wvLogListCreate() : nullptr;
  WV_LOG_ID log = list != nullptr ? wvLogCreate(list, r) : nullptr;
  UPLOAD_ID path = log != nullptr ? wvFileUploadPathCreate(acName, kCreate) : nullptr;
  if (path != nullptr) wvEvtClassSet(evtClass);
  if (path == nullptr || wvEvtLogStart() != OK) {
    const int err = errno;
    if (path != nullptr) fileUploadPathClose(path);
    if (r != nullptr) rBuffDestroy(r);  // its log with it
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (list != nullptr) {
      Forget(s_lists, list);
      delete list;
    }
    s_on.on = false;
    errno = err;
    return c(ERROR);
  }
  std::lock_guard<std::recursive_mutex> g(s_lock);
  s_on.list = list;
  s_on.log = log;
  s_on.buffer = r;
  s_on.path = path;
  s_on.ready = true;
  return c(OK);
}

STATUS wvOff(void) {
  Call c("wvOff");
  wv_log_list* list = nullptr;
  wv_log* log = nullptr;
  rbuff* r = nullptr;
  wv_upload_path* path = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    c.Record({});
    if (!s_on.ready) {
      errno = S_wvLib_NO_LOG;
      return c(ERROR);
    }
    list = s_on.list;
    log = s_on.log;
    r = s_on.buffer;
    path = s_on.path;
    s_on = {};
  }
  wvEvtLogStop();
  STATUS st = ERROR;
  int err = S_wvLib_NO_LOG;
  // The upload takes the current log: the wvOn log, unless it has gone.
  bool bCurrent = false;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    if (log != nullptr && Live(s_logs, log)) {
      s_current = log;
      bCurrent = true;
    }
  }
  if (bCurrent && path != nullptr) {
    WV_UPLOADTASK_ID u = wvUploadStart(path, FALSE);
    st = u != nullptr ? wvUploadStop(u) : ERROR;
    err = errno;
  }
  if (path != nullptr && fileUploadPathClose(path) != OK && st == OK) {
    st = ERROR;
    err = errno;
  }
  if (bCurrent) wvLogDelete(list, log);
  if (r != nullptr) rBuffDestroy(r);
  std::lock_guard<std::recursive_mutex> g(s_lock);
  if (Live(s_lists, list)) {
    Forget(s_lists, list);
    delete list;
  }
  if (st != OK) errno = err;
  return c(st);
}

namespace host {

std::vector<WvCall> wvCalls() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return std::vector<WvCall>(s_calls.begin(), s_calls.end());
}

void wvCallsClear() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  s_calls.clear();
}

void wvFailNext(const char* name) {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  s_failNext = name != nullptr ? name : "";
}

void wvCallHookSet(void (*hook)(const char*, void*), void* ctx) {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  s_hook = hook;
  s_hookCtx = ctx;
}

int rBuffLiveCount() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return static_cast<int>(s_buffers.size());
}

int wvUploadTaskStackGet() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return s_uploadStack;
}

int wvUploadTaskPriorityGet() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return s_uploadPriority;
}

int wvRBuffMgrPriorityGet() {
  std::lock_guard<std::recursive_mutex> g(s_lock);
  return s_mgrPriority;
}

void wvReset() {
  std::vector<int> fds;
  {
    std::lock_guard<std::recursive_mutex> g(s_lock);
    for (wv_upload* u : s_uploads) delete u;
    s_uploads.clear();
    for (wv_log* l : s_logs) delete l;
    s_logs.clear();
    for (wv_log_list* l : s_lists) delete l;
    s_lists.clear();
    for (rbuff* r : s_buffers) FreeBuffer(r);
    s_buffers.clear();
    for (wv_upload_path* p : s_paths) {
      fds.push_back(p->fd);
      delete p;
    }
    s_paths.clear();
    s_current = nullptr;
    s_logging = false;
    s_class = 0;
    s_on = {};
    s_failNext.clear();
  }
  for (int fd : fds) vx::close(fd);
}

}  // namespace host
