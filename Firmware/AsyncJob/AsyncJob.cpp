// Jobs in tasks of their own and the controller that gives them ids.
#include "AsyncJob.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalException.h"
#include "QuorvaneHwType.h"
#include "Rtp.h"
#include "sysLib.h"
#include "taskLib.h"

CL_AsyncJobContr* g_pAsyncJobContr = nullptr;

namespace {

constexpr uint32_t kTraceBit = 0x800;

bool Tracing() { return (g_ulKel7TestSwitch & kTraceBit) != 0; }

void Trace(const char* pcSignature) {
  if (Tracing()) printf("%s\n", pcSignature);
}

// The controller object's clock rate, the system's own without it.
int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

// Holds a binary semaphore for a scope.
class SemHold {
 public:
  explicit SemHold(SEM_ID p) : m_p(p) { semTake(m_p, WAIT_FOREVER); }
  ~SemHold() { semGive(m_p); }
  SemHold(const SemHold&) = delete;
  SemHold& operator=(const SemHold&) = delete;

 private:
  SEM_ID m_p;
};

// A job of the controller held against CleanUp for a scope.
class JobLock {
 public:
  explicit JobLock(int32_t lJobId) : m_lJobId(lJobId), m_pJob(g_pAsyncJobContr->LockInstance(lJobId)) {}
  ~JobLock() {
    if (m_pJob != nullptr) g_pAsyncJobContr->UnlockInstance(m_lJobId);
  }
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;
  CL_AsyncJob* Job() const { return m_pJob; }

 private:
  int32_t m_lJobId;
  CL_AsyncJob* m_pJob;
};

// f on the running job of that id: -1 without controller, -2 without
// such a job.
template <class F>
int32_t ByJobId(int32_t lJobId, F f) {
  if (g_pAsyncJobContr == nullptr) return -1;
  JobLock lock(lJobId);
  if (lock.Job() == nullptr) return -2;
  return f(lock.Job());
}

}  // namespace

// ---------------------------------------------------------------- job

CL_AsyncJob::CL_AsyncJob() {
  Trace("CL_AsyncJob::CL_AsyncJob()");
  m_pSem = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  if (m_pSem == nullptr) throw CL_GlobalException("semBCreate failed");
}

CL_AsyncJob::~CL_AsyncJob() {
  Trace("virtual CL_AsyncJob::~CL_AsyncJob()");
  const int32_t lTaskId = m_lTaskId.load();
  if (lTaskId != -1 && taskIdVerify(lTaskId) == OK) taskDelete(lTaskId);
  if (m_pSem != nullptr) semDelete(m_pSem);
}

int32_t CL_AsyncJob::Start(uint32_t ulTimeOutMs, char* pcTaskName, uint16_t uwPriority, uint32_t ulTaskDelayMs,
                           int32_t lStackSize, void* pArg) {
  Trace("INT32 CL_AsyncJob::Start(UINT32, INT8*, UINT16, UINT32, INT32, void*)");
  return StartInInstance(ulTimeOutMs, pcTaskName, uwPriority, ulTaskDelayMs, lStackSize, pArg, -1, true);
}

int32_t CL_AsyncJob::StartInInstance(uint32_t ulTimeOutMs, char* pcTaskName, uint16_t uwPriority,
                                     uint32_t ulTaskDelayMs, int32_t lStackSize, void* pArg, int32_t lInstance,
                                     bool bUseController) {
  Trace("INT32 CL_AsyncJob::StartInInstance(UINT32, INT8*, UINT16, UINT32, INT32, void*, INT32, bool)");
  m_ulTimeOutMs = ulTimeOutMs;
  m_uwPriority = uwPriority;
  m_ulTaskDelayMs = ulTaskDelayMs;
  m_lStackSize = lStackSize;
  if (bUseController) {
    if (g_pAsyncJobContr == nullptr) CL_AsyncJobContr::CreateJobController(CL_AsyncJobContr::kDefaultJobs);
    if (g_pAsyncJobContr == nullptr) return -1;
    g_pAsyncJobContr->CleanUp();
  }
  int32_t lError = 0;
  try {
    OnStart(&lError, pArg);
  } catch (...) {
    delete this;
    return -1;
  }
  if (lError != 0) {
    delete this;
    return lError;
  }
  if (bUseController) {
    const int32_t lJobId = g_pAsyncJobContr->AddJob(this);
    if (lJobId == -1) return -1;
    m_lJobId = lJobId;
  } else {
    m_lJobId = lInstance;
  }
  char acName[32];
  const char* pcName = pcTaskName;
  if (pcTaskName != nullptr && strcmp(pcTaskName, "AJob") == 0) {
    snprintf(acName, sizeof acName, "AJob%d", static_cast<int>(m_lJobId));
    pcName = acName;
  }
  if (Tracing()) printf("pcTmpTaskName=%s\n", pcName != nullptr ? pcName : "");
  const int32_t lJobId = m_lJobId;
  // Firmware memory lies below 2 GiB: the job fits the task's argument.
  const TASK_ID tid = taskSpawn(pcName, m_uwPriority, VX_FP_TASK, static_cast<size_t>(m_lStackSize),
                                reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(LaunchRunWrapper)),
                                static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this)));
  if (tid == TASK_ID_ERROR) {
    // The slot must not point at a job its caller may now delete.
    if (bUseController) g_pAsyncJobContr->ReleaseJob(this);
    return -1;
  }
  // The task stores its own id; it may have ended and the job been
  // deleted already, so the job is not touched here.
  if (Tracing()) printf("m_lTaskId=%d m_lJobId=%d\n", static_cast<int>(tid), static_cast<int>(lJobId));
  return lJobId;
}

void CL_AsyncJob::LaunchRunWrapper(CL_AsyncJob* pJob) {
  Trace("static void CL_AsyncJob::LaunchRunWrapper(CL_AsyncJob*)");
  pJob->RunWrapper();
}

void CL_AsyncJob::SetDone() {
  SemHold hold(m_pSem);
  m_bDone.store(true);
}

void CL_AsyncJob::RunWrapper() {
  Trace("void CL_AsyncJob::RunWrapper()");
  // Once the task id is cleared and the state Idle, CleanUp may delete
  // the job at once: nothing touches it after that.
  m_lTaskId.store(static_cast<int32_t>(taskIdSelf()));
  for (;;) {
    bool bSleep = true;
    try {
      const int16_t wState = m_wState.load();
      const bool bLate = wState == kReady || wState == kError;
      if (m_bFinishRequest.load() && !bLate) {
        SetDone();
        OnFinish();
        OnIdle();
        m_lTaskId.store(-1);
        m_wState.store(kIdle);
        return;
      }
      if (wState == kInit) {
        int32_t lError = 0;
        OnInit(&lError);
        if (lError != 0) {
          m_lError.store(lError);
          OnError();
          m_wState.store(kError);
        } else {
          m_wState.store(kRun);
        }
      } else if (wState == kRun) {
        int32_t lError = 0;
        int32_t lResult = kNoResult;
        OnRun(&lError, &lResult, &m_uwStatus);
        if (lError != 0) {
          m_lError.store(lError);
          OnError();
          m_wState.store(kError);
        } else if (lResult != kNoResult) {
          m_lResult.store(lResult);
          ArmTimeOut();
          OnReady();
          m_wState.store(kReady);
        }
      } else if (bLate) {
        // A failed job that nobody asks about times out like a ready one:
        // its task and slot must come back.
        if (!m_bDeadlineArmed.load()) ArmTimeOut();
        if (wState == kReady) {
          if (Finished()) {
            m_lTaskId.store(-1);
            m_wState.store(kIdle);
            return;
          }
          if (m_lError.load() != 0) {
            SemHold hold(m_pSem);
            if (!m_bDone.load()) {
              try {
                OnError();
              } catch (...) {
              }
              m_wState.store(kError);
            }
          }
        }
        if (Finished()) {
          m_lTaskId.store(-1);
          m_wState.store(kIdle);
          return;
        }
      }
    } catch (...) {
      m_lError.store(-1);
      bSleep = false;
    }
    if (bSleep) Sleep();
  }
}

void CL_AsyncJob::Sleep() const {
  const uint64_t udlTicks = static_cast<uint64_t>(ClockRate()) * m_ulTaskDelayMs / 1000;
  taskDelay(static_cast<_Vx_ticks_t>(udlTicks));
}

bool CL_AsyncJob::Finished() {
  Trace("bool CL_AsyncJob::Finished()");
  if (m_bFinishRequest.load()) {
    SetDone();
  } else if (TimedOut()) {
    SetDone();
    OnTimeout();
  } else {
    return false;
  }
  OnIdle();
  return true;
}

void CL_AsyncJob::ArmTimeOut() {
  if (g_pRtp == nullptr) return;
  m_udlDeadlineMs.store(static_cast<uint64_t>(g_pRtp->GibZeitInMs()) + m_ulTimeOutMs);
  m_bDeadlineArmed.store(true);
}

bool CL_AsyncJob::TimedOut() const {
  if (m_ulTimeOutMs == 0 || !m_bDeadlineArmed.load() || g_pRtp == nullptr) return false;
  const uint64_t udlNow = static_cast<uint64_t>(g_pRtp->GibZeitInMs());
  return static_cast<int32_t>(static_cast<uint32_t>(udlNow - m_udlDeadlineMs.load())) >= 0;
}

int32_t CL_AsyncJob::Finish() {
  Trace("INT32 CL_AsyncJob::Finish()");
  m_bFinishRequest.store(true);
  return 0;
}

int32_t CL_AsyncJob::Finish(int32_t lJobId) {
  Trace("static INT32 CL_AsyncJob::Finish(INT32)");
  return ByJobId(lJobId, [](CL_AsyncJob* p) { return p->Finish(); });
}

int32_t CL_AsyncJob::GetStateInInstance(void* pBuffer) {
  Trace("INT32 CL_AsyncJob::GetStateInInstance(void*)");
  if (m_bDone.load()) return -2;
  {
    SemHold hold(m_pSem);
    if (m_bDone.load()) return -2;
    OnGetState(pBuffer);
  }
  ArmTimeOut();
  if (m_lError.load() != 0) return -1;
  switch (m_wState.load()) {
    case kInit:
    case kRun:
      return 0;
    case kReady:
      return 1;
    default:
      return -1;
  }
}

int32_t CL_AsyncJob::GetState(int32_t lJobId, void* pBuffer) {
  Trace("static INT32 CL_AsyncJob::GetState(INT32, void*)");
  return ByJobId(lJobId, [pBuffer](CL_AsyncJob* p) { return p->GetStateInInstance(pBuffer); });
}

int32_t CL_AsyncJob::GetResultInInstance(void* pBuffer) {
  Trace("INT32 CL_AsyncJob::GetResultInInstance(void*)");
  const int16_t wState = m_wState.load();
  if (wState == kError) return -1;
  if (wState != kReady) return kNoResult;
  SemHold hold(m_pSem);
  if (m_bDone.load()) return -2;
  OnGetResult(pBuffer);
  return m_lError.load() != 0 ? -1 : m_lResult.load();
}

int32_t CL_AsyncJob::GetResult(int32_t lJobId, void* pBuffer) {
  Trace("static INT32 CL_AsyncJob::GetResult(INT32, void*)");
  return ByJobId(lJobId, [pBuffer](CL_AsyncJob* p) { return p->GetResultInInstance(pBuffer); });
}

int32_t CL_AsyncJob::GetPriority() {
  Trace("INT32 CL_AsyncJob::GetPriority()");
  const int32_t lTaskId = m_lTaskId.load();
  if (lTaskId == -1) return 0;
  int lPriority = 0;
  if (taskPriorityGet(lTaskId, &lPriority) != OK) return -1;
  return lPriority;
}

bool CL_AsyncJob::SetPriority(int32_t lPriority) {
  Trace("bool CL_AsyncJob::SetPriority(INT32)");
  const int32_t lTaskId = m_lTaskId.load();
  return lTaskId != -1 && taskPrioritySet(lTaskId, lPriority) == OK;
}

void CL_AsyncJob::OnStart(int32_t*, void*) { Trace("virtual void CL_AsyncJob::OnStart(INT32*, void*)"); }
void CL_AsyncJob::OnInit(int32_t*) { Trace("virtual void CL_AsyncJob::OnInit(INT32*)"); }
void CL_AsyncJob::OnRun(int32_t*, int32_t*, uint16_t*) {
  Trace("virtual void CL_AsyncJob::OnRun(INT32*, INT32*, UINT16*)");
}
void CL_AsyncJob::OnFinish() { Trace("virtual void CL_AsyncJob::OnFinish()"); }
void CL_AsyncJob::OnIdle() { Trace("virtual void CL_AsyncJob::OnIdle()"); }
void CL_AsyncJob::OnReady() { Trace("virtual void CL_AsyncJob::OnReady()"); }
void CL_AsyncJob::OnError() { Trace("virtual void CL_AsyncJob::OnError()"); }
void CL_AsyncJob::OnTimeout() { Trace("virtual void CL_AsyncJob::OnTimeout()"); }
void CL_AsyncJob::OnGetState(void*) { Trace("virtual void CL_AsyncJob::OnGetState(void*)"); }
void CL_AsyncJob::OnGetResult(void*) { Trace("virtual void CL_AsyncJob::OnGetResult(void*)"); }

// ---------------------------------------------------------- controller

CL_AsyncJobContr::CL_AsyncJobContr(uint32_t ulMaxJobs) {
  Trace("CL_AsyncJobContr::CL_AsyncJobContr(UINT32)");
  m_pSem = semBCreate(SEM_Q_PRIORITY, SEM_FULL);
  m_pSlots = new (std::nothrow) S_Slot[ulMaxJobs];
  if (m_pSlots != nullptr) {
    m_ulSlots = ulMaxJobs;
    for (uint32_t i = 0; i < m_ulSlots; i++) m_pSlots[i] = {-1, nullptr, 0};
  }
  g_pAsyncJobContr = this;
}

CL_AsyncJobContr::~CL_AsyncJobContr() {
  Trace("CL_AsyncJobContr::~CL_AsyncJobContr()");
  delete[] m_pSlots;
  if (m_pSem != nullptr) semDelete(m_pSem);
  if (g_pAsyncJobContr == this) g_pAsyncJobContr = nullptr;
}

CL_AsyncJobContr* CL_AsyncJobContr::CreateJobController(uint32_t ulMaxJobs) {
  Trace("static CL_AsyncJobContr* CL_AsyncJobContr::CreateJobController(UINT32)");
  if (g_pAsyncJobContr != nullptr) return nullptr;
  uint32_t ulJobs = ulMaxJobs;
  if (ulJobs < 1) ulJobs = kDefaultJobs;
  if (ulJobs > kMaxJobs) ulJobs = kMaxJobs;
  if (Tracing()) printf("lMaxJobs=%u\n", ulJobs);
  return new (std::nothrow) CL_AsyncJobContr(ulJobs);
}

int32_t CL_AsyncJobContr::GetJobId(int32_t) {
  Trace("INT32 CL_AsyncJobContr::GetJobId(INT32)");
  const int32_t lId = m_lNextJobId;
  m_lNextJobId = lId >= 0x7FFFFFFE ? 0 : lId + 1;
  return lId;
}

int32_t CL_AsyncJobContr::GetFreeJobIndex() const {
  for (uint32_t i = 0; i < m_ulSlots; i++)
    if (m_pSlots[i].pJob == nullptr) return static_cast<int32_t>(i);
  return -1;
}

int32_t CL_AsyncJobContr::FindJobIndex(int32_t lJobId) const {
  for (uint32_t i = 0; i < m_ulSlots; i++)
    if (m_pSlots[i].pJob != nullptr && m_pSlots[i].lJobId == lJobId) return static_cast<int32_t>(i);
  return -1;
}

int32_t CL_AsyncJobContr::AddJob(CL_AsyncJob* pJob) {
  Trace("INT32 CL_AsyncJobContr::AddJob(CL_AsyncJob*)");
  SemHold hold(m_pSem);
  const int32_t lIndex = GetFreeJobIndex();
  if (lIndex < 0) return -1;
  const int32_t lJobId = GetJobId();
  m_pSlots[lIndex] = {lJobId, pJob, 0};
  return lJobId;
}

CL_AsyncJob* CL_AsyncJobContr::LockInstance(int32_t lJobId) {
  Trace("CL_AsyncJob* CL_AsyncJobContr::LockInstance(INT32)");
  SemHold hold(m_pSem);
  const int32_t lIndex = FindJobIndex(lJobId);
  if (lIndex < 0 || m_pSlots[lIndex].pJob->IsIdle()) return nullptr;
  S_Slot& st = m_pSlots[lIndex];
  st.ulLockCounter++;
  if (Tracing())
    printf("lIndex=%d lJobId=%d ulLockCounter=%u\n", static_cast<int>(lIndex), static_cast<int>(lJobId),
           st.ulLockCounter);
  return st.pJob;
}

void CL_AsyncJobContr::UnlockInstance(int32_t lJobId) {
  Trace("void CL_AsyncJobContr::UnlockInstance(INT32)");
  SemHold hold(m_pSem);
  const int32_t lIndex = FindJobIndex(lJobId);
  if (lIndex < 0) return;
  S_Slot& st = m_pSlots[lIndex];
  if (st.ulLockCounter > 0) st.ulLockCounter--;
  if (Tracing())
    printf("lIndex=%d lJobId=%d ulLockCounter=%u\n", static_cast<int>(lIndex), static_cast<int>(lJobId),
           st.ulLockCounter);
}

void CL_AsyncJobContr::CleanUp() {
  Trace("void CL_AsyncJobContr::CleanUp()");
  SemHold hold(m_pSem);
  for (uint32_t i = 0; i < m_ulSlots; i++) {
    S_Slot& st = m_pSlots[i];
    if (st.pJob == nullptr || !st.pJob->IsIdle() || st.ulLockCounter != 0) continue;
    delete st.pJob;
    st = {-1, nullptr, 0};
  }
}

void CL_AsyncJobContr::ReleaseJob(CL_AsyncJob* pJob) {
  SemHold hold(m_pSem);
  for (uint32_t i = 0; i < m_ulSlots; i++)
    if (m_pSlots[i].pJob == pJob) m_pSlots[i] = {-1, nullptr, 0};
}

void CL_AsyncJobContr::RemoveJob(CL_AsyncJob* pJob) {
  Trace("void CL_AsyncJobContr::RemoveJob(CL_AsyncJob*)");
  {
    SemHold hold(m_pSem);
    for (uint32_t i = 0; i < m_ulSlots; i++) {
      if (m_pSlots[i].pJob != pJob) continue;
      if (Tracing()) printf("Delete JobIndex=%u\n", i);
      m_pSlots[i] = {-1, nullptr, 0};
    }
  }
  delete pJob;
}
