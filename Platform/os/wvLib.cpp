// Event logging and its ring buffers. One host lock guards every buffer,
// list, log and upload; it is held only over plain memory work, never
// across a layer call (a switch while holding it would stall the task
// that takes the processor next) and never across file writes. Events
// may come from interrupt routines, which run beside the task thread.
#include "wvLib.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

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

std::mutex s_lock;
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
  bool on = false;
  wv_log_list* list = nullptr;
  wv_log* log = nullptr;
  rbuff* buffer = nullptr;
  wv_upload_path* path = nullptr;
} s_on;

// Test side.
std::vector<host::WvCall> s_calls;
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

// Called first by every recorded function, without the lock.
void Hook(const char* pcName) {
  void (*hook)(const char*, void*) = nullptr;
  void* ctx = nullptr;
  {
    std::lock_guard<std::mutex> g(s_lock);
    hook = s_hook;
    ctx = s_hookCtx;
  }
  if (hook != nullptr) hook(pcName, ctx);
}

// Under the lock: records the call and says whether the test side wants
// it to fail.
bool Record(const char* pcName, std::initializer_list<long long> args, const char* pText = nullptr,
            size_t textLen = 0) {
  host::WvCall c{pcName, std::vector<long long>(args), {}};
  if (pText != nullptr) c.text.assign(pText, textLen);
  s_calls.push_back(std::move(c));
  if (!s_failNext.empty() && s_failNext == pcName) {
    s_failNext.clear();
    return true;
  }
  return false;
}

long long Num(const void* p) { return static_cast<long long>(reinterpret_cast<uintptr_t>(p)); }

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

RBUFF_ID rBuffCreate(const rBuffCreateParamsType* p) {
  Hook("rBuffCreate");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  bool bFail = p == nullptr ? Record("rBuffCreate", {})
                            : Record("rBuffCreate", {Num(p->sourcePartition), p->minimum, p->maximum, p->buffSize,
                                                     p->threshold, Num(reinterpret_cast<void*>(p->errorHandler)),
                                                     p->options});
  if (p == nullptr || p->sourcePartition != memSysPartId || p->buffSize < 1 || p->minimum < 1 ||
      p->maximum < p->minimum) {
    errno = S_rBuffLib_INVALID_PARAMS;
    return nullptr;
  }
  if (bFail) {
    errno = ENOMEM;
    return nullptr;
  }
  auto* r = new rbuff;
  r->params = *p;
  for (int i = 0; i < p->minimum; ++i) {
    void* b = lowmem::heapTryAllocate(sizeof(Block) + static_cast<size_t>(p->buffSize), kHeapReserve);
    if (b == nullptr) {
      FreeBuffer(r);
      errno = ENOMEM;
      return nullptr;
    }
    r->spare.push_back(static_cast<Block*>(b));
    ++r->allocated;
  }
  s_buffers.push_back(r);
  return r;
}

STATUS rBuffDestroy(RBUFF_ID rBuffId) {
  Hook("rBuffDestroy");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("rBuffDestroy", {Num(rBuffId)});
  if (!Live(s_buffers, rBuffId)) {
    errno = S_objLib_OBJ_ID_ERROR;
    return ERROR;
  }
  if (rBuffId->log != nullptr) DeleteLog(rBuffId->log);
  if (s_on.buffer == rBuffId) s_on.buffer = nullptr;
  Forget(s_buffers, rBuffId);
  FreeBuffer(rBuffId);
  return OK;
}

STATUS wvRBuffMgrPrioritySet(int priority) {
  Hook("wvRBuffMgrPrioritySet");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  const bool bFail = Record("wvRBuffMgrPrioritySet", {priority});
  if (bFail || priority < 0 || priority > 255) {
    errno = S_wvLib_BAD_ARGUMENT;
    return ERROR;
  }
  s_mgrPriority = priority;
  return OK;
}

STATUS wvUploadTaskConfig(int stackSize, int priority) {
  Hook("wvUploadTaskConfig");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  const bool bFail = Record("wvUploadTaskConfig", {stackSize, priority});
  if (bFail || stackSize < 1 || priority < 0 || priority > 255) {
    errno = S_wvLib_BAD_ARGUMENT;
    return ERROR;
  }
  s_uploadStack = stackSize;
  s_uploadPriority = priority;
  return OK;
}

STATUS wvPartitionSet(PART_ID partId) {
  Hook("wvPartitionSet");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  const bool bFail = Record("wvPartitionSet", {Num(partId)});
  if (bFail || partId != memSysPartId) {
    errno = S_wvLib_BAD_ARGUMENT;
    return ERROR;
  }
  return OK;
}

WV_LOG_LIST_ID wvLogListCreate(void) {
  Hook("wvLogListCreate");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  if (Record("wvLogListCreate", {})) {
    errno = ENOMEM;
    return nullptr;
  }
  auto* l = new wv_log_list;
  s_lists.push_back(l);
  return l;
}

WV_LOG_ID wvLogCreate(WV_LOG_LIST_ID logList, RBUFF_ID rBuffId) {
  Hook("wvLogCreate");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  const bool bFail = Record("wvLogCreate", {Num(logList), Num(rBuffId)});
  if (!Live(s_lists, logList) || !Live(s_buffers, rBuffId) || rBuffId->log != nullptr) {
    errno = S_objLib_OBJ_ID_ERROR;
    return nullptr;
  }
  if (bFail) {
    errno = ENOMEM;
    return nullptr;
  }
  auto* log = new wv_log{logList, rBuffId, s_class, nullptr};
  rBuffId->log = log;
  logList->logs.push_back(log);
  s_logs.push_back(log);
  // A new log takes the events from now on.
  s_current = log;
  return log;
}

WV_LOG_ID wvCurrentLogGet(void) {
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  return s_current;
}

STATUS wvLogDelete(WV_LOG_LIST_ID logList, WV_LOG_ID log) {
  Hook("wvLogDelete");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvLogDelete", {Num(logList), Num(log)});
  if (!Live(s_lists, logList) || !Live(s_logs, log) || log->list != logList) {
    errno = S_objLib_OBJ_ID_ERROR;
    return ERROR;
  }
  DeleteLog(log);
  return OK;
}

STATUS wvEvtClassSet(UINT32 classDescription) {
  Hook("wvEvtClassSet");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvEvtClassSet", {static_cast<long long>(classDescription)});
  s_class = classDescription;
  if (s_current != nullptr) s_current->evtClass = classDescription;
  return OK;
}

UINT32 wvEvtClassGet(void) {
  Hook("wvEvtClassGet");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvEvtClassGet", {});
  return s_class;
}

STATUS wvEvtLogStart(void) {
  Hook("wvEvtLogStart");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  const bool bFail = Record("wvEvtLogStart", {});
  if (bFail || s_current == nullptr || s_current->buffer == nullptr) {
    errno = S_wvLib_NO_LOG;
    return ERROR;
  }
  s_current->evtClass = s_class;
  s_logging = true;
  return OK;
}

STATUS wvEvtLogStop(void) {
  Hook("wvEvtLogStop");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvEvtLogStop", {});
  s_logging = false;
  return OK;
}

STATUS wvEvent(event_t usrEventId, char* buffer, size_t bufSize) {
  Hook("wvEvent");
  // Read before the lock: these are layer calls.
  EventHeader h{};
  h.id = usrEventId;
  h.task = taskIdSelf();
  h.tick = tick64Get();
  long long tsc = 0;
  pentiumTscGet64(&tsc);
  h.tsc = static_cast<uint64_t>(tsc);
  FUNCPTR pfnDropped = nullptr;
  {
    std::lock_guard<std::mutex> g(s_lock);
    Record("wvEvent", {usrEventId, static_cast<long long>(bufSize)});
    if (buffer == nullptr && bufSize > 0) {
      errno = S_wvLib_BAD_ARGUMENT;
      return ERROR;
    }
    if (!s_logging || s_current == nullptr || s_current->buffer == nullptr) return OK;
    rbuff* r = s_current->buffer;
    const size_t blockBytes = static_cast<size_t>(r->params.buffSize);
    if (bufSize > blockBytes || sizeof h + bufSize > blockBytes) {
      errno = S_wvLib_EVENT_TOO_BIG;
      return ERROR;
    }
    h.length = static_cast<uint32_t>(bufSize);
    if (bufSize > 0) s_calls.back().text.assign(buffer, std::min<size_t>(bufSize, 256));
    Block* b = r->filled.empty() ? nullptr : r->filled.back();
    bool bDropped = false;
    if (b == nullptr || b->used + sizeof h + bufSize > blockBytes) b = FreshBlock(r, &bDropped);
    if (b == nullptr) {
      ++r->dropped;
      bDropped = true;
    } else {
      memcpy(b->data() + b->used, &h, sizeof h);
      if (bufSize > 0) memcpy(b->data() + b->used + sizeof h, buffer, bufSize);
      b->used += sizeof h + bufSize;
      ++b->events;
    }
    if (bDropped) pfnDropped = r->params.errorHandler;
  }
  // The handler is the owner's code: called without the lock.
  if (pfnDropped != nullptr) pfnDropped();
  return OK;
}

STATUS wvObjInstModeSet(int mode) {
  Hook("wvObjInstModeSet");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvObjInstModeSet", {mode});
  return OK;
}

STATUS wvObjInst(int objType, void* objId, BOOL evtLoggingOn) {
  Hook("wvObjInst");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvObjInst", {objType, Num(objId), evtLoggingOn});
  return OK;
}

STATUS wvSigInst(int mode) {
  Hook("wvSigInst");
  host::preemptPoint();
  std::lock_guard<std::mutex> g(s_lock);
  Record("wvSigInst", {mode});
  return OK;
}

UPLOAD_ID wvFileUploadPathCreate(const char* fname, int openFlags) {
  Hook("wvFileUploadPathCreate");
  int lHostFlags = 0;
  bool bFail = false;
  {
    std::lock_guard<std::mutex> g(s_lock);
    bFail = Record("wvFileUploadPathCreate", {openFlags}, fname, fname != nullptr ? strnlen(fname, 256) : 0);
  }
  if (fname == nullptr || !HostUploadFlags(openFlags, &lHostFlags)) {
    errno = S_wvLib_BAD_ARGUMENT;
    return nullptr;
  }
  if (bFail) {
    errno = ENOENT;
    return nullptr;
  }
  // The name comes from programs: the card layer keeps it on its volume.
  const int fd = vx::open(fname, lHostFlags, 0644);
  if (fd < 0) return nullptr;
  auto* path = new wv_upload_path{fd};
  std::lock_guard<std::mutex> g(s_lock);
  s_paths.push_back(path);
  return path;
}

STATUS fileUploadPathClose(UPLOAD_ID pathId) {
  Hook("fileUploadPathClose");
  int fd = -1;
  {
    std::lock_guard<std::mutex> g(s_lock);
    Record("fileUploadPathClose", {Num(pathId)});
    if (!Live(s_paths, pathId)) {
      errno = S_objLib_OBJ_ID_ERROR;
      return ERROR;
    }
    for (wv_upload* u : s_uploads)
      if (u->path == pathId) u->path = nullptr;
    if (s_on.path == pathId) s_on.path = nullptr;
    Forget(s_paths, pathId);
    fd = pathId->fd;
    delete pathId;
  }
  return vx::close(fd) == 0 ? OK : ERROR;
}

WV_UPLOADTASK_ID wvUploadStart(UPLOAD_ID pathId, BOOL uploadContinuously) {
  Hook("wvUploadStart");
  host::preemptPoint();
  std::string text;
  int fd = -1;
  wv_upload* u = nullptr;
  {
    std::lock_guard<std::mutex> g(s_lock);
    const bool bFail = Record("wvUploadStart", {Num(pathId), uploadContinuously});
    if (!Live(s_paths, pathId)) {
      errno = S_objLib_OBJ_ID_ERROR;
      return nullptr;
    }
    if (bFail || s_current == nullptr) {
      errno = S_wvLib_NO_LOG;
      return nullptr;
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
  std::lock_guard<std::mutex> g(s_lock);
  if (Live(s_uploads, u)) u->ok = u->ok && ok;
  return u;
}

STATUS wvUploadStop(WV_UPLOADTASK_ID upTaskId) {
  Hook("wvUploadStop");
  host::preemptPoint();
  std::string text;
  int fd = -1;
  bool ok = true;
  {
    std::lock_guard<std::mutex> g(s_lock);
    Record("wvUploadStop", {Num(upTaskId)});
    if (!Live(s_uploads, upTaskId)) {
      errno = S_objLib_OBJ_ID_ERROR;
      return ERROR;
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
    return ERROR;
  }
  return OK;
}

STATUS wvOn(UINT32 evtClass, const char* fileName, int bufferSize, int mode) {
  Hook("wvOn");
  {
    std::lock_guard<std::mutex> g(s_lock);
    Record("wvOn", {static_cast<long long>(evtClass), bufferSize, mode}, fileName,
           fileName != nullptr ? strnlen(fileName, 256) : 0);
    if (s_on.on || mode != 0 || fileName == nullptr) {
      errno = S_wvLib_BAD_ARGUMENT;
      return ERROR;
    }
    // Claimed now, so that a second wvOn meanwhile is refused.
    s_on.on = true;
  }
  rBuffCreateParamsType params = {memSysPartId, 4, 10, bufferSize, bufferSize / 2, nullptr, 1};
  RBUFF_ID r = rBuffCreate(&params);
  WV_LOG_LIST_ID list = r != nullptr ? wvLogListCreate() : nullptr;
  WV_LOG_ID log = list != nullptr ? wvLogCreate(list, r) : nullptr;
  UPLOAD_ID path = log != nullptr ? wvFileUploadPathCreate(fileName, kCreate) : nullptr;
  if (path != nullptr) wvEvtClassSet(evtClass);
  if (path == nullptr || wvEvtLogStart() != OK) {
    const int err = errno;
    if (path != nullptr) fileUploadPathClose(path);
    if (r != nullptr) rBuffDestroy(r);  // its log with it
    std::lock_guard<std::mutex> g(s_lock);
    if (list != nullptr) {
      Forget(s_lists, list);
      delete list;
    }
    s_on.on = false;
    errno = err;
    return ERROR;
  }
  std::lock_guard<std::mutex> g(s_lock);
  s_on.list = list;
  s_on.log = log;
  s_on.buffer = r;
  s_on.path = path;
  return OK;
}

STATUS wvOff(void) {
  Hook("wvOff");
  wv_log_list* list = nullptr;
  wv_log* log = nullptr;
  rbuff* r = nullptr;
  wv_upload_path* path = nullptr;
  {
    std::lock_guard<std::mutex> g(s_lock);
    Record("wvOff", {});
    if (!s_on.on) {
      errno = S_wvLib_NO_LOG;
      return ERROR;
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
    std::lock_guard<std::mutex> g(s_lock);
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
  std::lock_guard<std::mutex> g(s_lock);
  if (Live(s_lists, list)) {
    Forget(s_lists, list);
    delete list;
  }
  if (st != OK) errno = err;
  return st;
}

namespace host {

std::vector<WvCall> wvCalls() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_calls;
}

void wvCallsClear() {
  std::lock_guard<std::mutex> g(s_lock);
  s_calls.clear();
}

void wvFailNext(const char* name) {
  std::lock_guard<std::mutex> g(s_lock);
  s_failNext = name != nullptr ? name : "";
}

void wvCallHookSet(void (*hook)(const char*, void*), void* ctx) {
  std::lock_guard<std::mutex> g(s_lock);
  s_hook = hook;
  s_hookCtx = ctx;
}

int rBuffLiveCount() {
  std::lock_guard<std::mutex> g(s_lock);
  return static_cast<int>(s_buffers.size());
}

int wvUploadTaskStackGet() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_uploadStack;
}

int wvUploadTaskPriorityGet() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_uploadPriority;
}

int wvRBuffMgrPriorityGet() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_mgrPriority;
}

void wvReset() {
  std::vector<int> fds;
  {
    std::lock_guard<std::mutex> g(s_lock);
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
