// Event logging started and stopped in one call each.
#include "SysBauWv.h"

#include "memPartLib.h"
#include "semLib.h"
#include "taskLib.h"
#include "wvLib.h"

namespace {

constexpr int kDefaultSize = 32768;
constexpr int kUploadStack = 10000;
constexpr int kShellUploadStack = 5000;
constexpr int kShellUploadPriority = 255;
constexpr int kCreateFlag = 0x200;  // the board's create flag

// The buffer of the last wvOn1 and the log list made by the first.
RBUFF_ID s_pWvBuffId = nullptr;
WV_LOG_LIST_ID s_pWvLogList = nullptr;
SEM_ID s_semWv = nullptr;

// Serialises wvOn1 and wvOff1 over s_pWvBuffId and the settings.
class WvLock {
 public:
  WvLock() {
    if (s_semWv == nullptr) {
      // Made once, before a second task can get here: under the CPU lock.
      taskCpuLock();
      if (s_semWv == nullptr) s_semWv = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE);
      taskCpuUnlock();
    }
    m_bHeld = s_semWv != nullptr && semTake(s_semWv, WAIT_FOREVER) == OK;
  }
  ~WvLock() {
    if (m_bHeld) semGive(s_semWv);
  }
  bool Held() const { return m_bHeld; }

 private:
  bool m_bHeld = false;
};

}  // namespace

extern "C" {

int g_WvDefaultBufSize = kDefaultSize;
int g_WvDefaultBufMax = 10;
int g_WvDefaultBufMin = 4;
int g_WvDefaultBufThresh = kDefaultSize / 2;
int g_WvDefaultBufOptions = 1;
rBuffCreateParamsType g_WvDefaultRBuffParams = {};

int wvRBuffErrorHandler(void) { return 0; }

int wvConfig(int lSize, int lOptions) {
  g_WvDefaultBufSize = lSize == 0 ? kDefaultSize : lSize;
  g_WvDefaultBufMax = 10;
  g_WvDefaultBufMin = 4;
  g_WvDefaultBufThresh = g_WvDefaultBufSize / 2;
  g_WvDefaultBufOptions = lOptions == -1 ? 1 : lOptions;
  g_WvDefaultRBuffParams.sourcePartition = memSysPartId;
  g_WvDefaultRBuffParams.minimum = g_WvDefaultBufMin;
  g_WvDefaultRBuffParams.maximum = g_WvDefaultBufMax;
  g_WvDefaultRBuffParams.buffSize = g_WvDefaultBufSize;
  g_WvDefaultRBuffParams.threshold = g_WvDefaultBufThresh;
  g_WvDefaultRBuffParams.errorHandler = reinterpret_cast<FUNCPTR>(&wvRBuffErrorHandler);
  g_WvDefaultRBuffParams.options = g_WvDefaultBufOptions;
  return 0;
}

RBUFF_ID wvBuffCreate(void) {
  wvConfig(0, -1);
  return rBuffCreate(&g_WvDefaultRBuffParams);
}

int wvBuffDestroy(RBUFF_ID pBuffId) {
  if (pBuffId != nullptr) rBuffDestroy(pBuffId);
  return 0;
}

int wvSysBauEvtLogStop(void) {
  wvEvtLogStop();
  return 0;
}

int wvDoc(void) { return 0; }

int wvOn1(int lEvtClass, int lSize, int lMgrPriority, int lUploadPriority) {
  WvLock lock;
  if (!lock.Held()) return -1;
  if (lMgrPriority != 0) wvRBuffMgrPrioritySet(lMgrPriority);
  if (lUploadPriority != 0) wvUploadTaskConfig(kUploadStack, lUploadPriority);
  if (s_pWvBuffId != nullptr) {
    wvBuffDestroy(s_pWvBuffId);
    s_pWvBuffId = nullptr;
  }
  wvPartitionSet(memSysPartId);
  if (s_pWvLogList == nullptr) s_pWvLogList = wvLogListCreate();
  wvConfig(lSize, 1);
  s_pWvBuffId = rBuffCreate(&g_WvDefaultRBuffParams);
  if (s_pWvBuffId == nullptr) return -1;
  // A recording that did not start holds nothing: its buffer goes (the
  // log with it).
  WV_LOG_ID log = wvLogCreate(s_pWvLogList, s_pWvBuffId);
  if (log != nullptr) wvEvtClassSet(static_cast<UINT32>(lEvtClass));
  if (log == nullptr || wvEvtLogStart() != OK) {
    wvBuffDestroy(s_pWvBuffId);
    s_pWvBuffId = nullptr;
    return -1;
  }
  return 0;
}

int wvOn1Iec(int lEvtClass, int lSize, int lMgrPriority, int lUploadPriority) {
  return wvOn1(lEvtClass, lSize, lMgrPriority, lUploadPriority);
}

int wvOff1(const char* pcFile) {
  WvLock lock;
  if (!lock.Held()) return -1;
  wvEvtLogStop();
  // The log stays when no file opens: a second call with another name
  // still finds it.
  UPLOAD_ID path = wvFileUploadPathCreate(pcFile, kCreateFlag);
  if (path == nullptr) return -1;
  WV_UPLOADTASK_ID upload = wvUploadStart(path, FALSE);
  const bool bUploaded = upload != nullptr && wvUploadStop(upload) == OK;
  const bool bClosed = fileUploadPathClose(path) == OK;
  WV_LOG_ID log = wvCurrentLogGet();
  if (log != nullptr) wvLogDelete(s_pWvLogList, log);
  return bUploaded && bClosed ? 0 : -1;
}

int wvOff1Iec(const char* pcFile) { return wvOff1(pcFile); }

int wvEvtLogEnableT(int lEvtClass, const char* pcFile, int lSize) {
  wvUploadTaskConfig(kShellUploadStack, kShellUploadPriority);
  return wvOn(static_cast<UINT32>(lEvtClass), pcFile, lSize, 0);
}

int wvEvtLogDisableT(void) { return wvOff(); }

int Dummy(void) { return wvOn(0, "ide0:log.wvr", 512, 0); }

}  // extern "C"

int wvEvent(int lEventId, int lBuffer, int lLength) {
  // Programs hand over addresses as 32-bit numbers: all their memory lies
  // below 2 GiB.
  char* pBuffer = reinterpret_cast<char*>(static_cast<uintptr_t>(static_cast<uint32_t>(lBuffer)));
  if (lLength < 0) return ERROR;
  return ::wvEvent(static_cast<event_t>(lEventId), pBuffer, static_cast<size_t>(lLength));
}
