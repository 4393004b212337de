#pragma once
// Work that runs in a task of its own through a fixed life cycle: init,
// run until a result, ready, idle. A derived class fills in the steps;
// the base owns the task, the state machine, the optional time-out and
// the lock that lets other tasks query the state and the result. Jobs
// started through the job controller get an id any task can use.

#include <atomic>
#include <cstdint>

#include "semLib.h"

class CL_AsyncJob {
 public:
  enum : int16_t { kInit = 0, kRun = 1, kReady = 2, kError = 3, kIdle = 4 };
  static constexpr int32_t kNoResult = -3;

  CL_AsyncJob();
  virtual ~CL_AsyncJob();
  CL_AsyncJob(const CL_AsyncJob&) = delete;
  CL_AsyncJob& operator=(const CL_AsyncJob&) = delete;

  // The job id (or the instance without the controller), OnStart's error
  // (the job is then deleted) or -1.
  int32_t StartInInstance(uint32_t ulTimeOutMs, char* pcTaskName, uint16_t uwPriority, uint32_t ulTaskDelayMs,
                          int32_t lStackSize, void* pArg, int32_t lInstance, bool bUseController);
  int32_t Start(uint32_t ulTimeOutMs, char* pcTaskName, uint16_t uwPriority, uint32_t ulTaskDelayMs,
                int32_t lStackSize, void* pArg);

  int32_t Finish();
  static int32_t Finish(int32_t lJobId);
  int32_t GetStateInInstance(void* pBuffer);
  static int32_t GetState(int32_t lJobId, void* pBuffer);
  int32_t GetResultInInstance(void* pBuffer);
  static int32_t GetResult(int32_t lJobId, void* pBuffer);

  int32_t GetJobId() const { return m_lJobId; }
  int32_t GetError() const { return m_lError.load(); }
  void SetError(int32_t lError) { m_lError.store(lError); }
  uint32_t GetTaskDelay() const { return m_ulTaskDelayMs; }
  void SetTaskDelay(uint32_t ulMs) { m_ulTaskDelayMs = ulMs; }
  void SetState(int16_t wState) { m_wState.store(wState); }
  int16_t GetStateValue() const { return m_wState.load(); }
  bool IsIdle() const { return m_wState.load() == kIdle; }
  int32_t GetTaskId() const { return m_lTaskId.load(); }
  int32_t GetPriority();
  bool SetPriority(int32_t lPriority);

  static void LaunchRunWrapper(CL_AsyncJob* pJob);

 protected:
  virtual void OnStart(int32_t* plError, void* pArg);
  virtual void OnInit(int32_t* plError);
  virtual void OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwStatus);
  virtual void OnFinish();
  virtual void OnIdle();
  virtual void OnReady();
  virtual void OnError();
  virtual void OnTimeout();
  virtual void OnGetState(void* pBuffer);
  virtual void OnGetResult(void* pBuffer);

 private:
  void RunWrapper();
  bool Finished();
  void ArmTimeOut();
  bool TimedOut() const;
  void SetDone();
  void Sleep() const;

  std::atomic<int16_t> m_wState{kInit};
  std::atomic<int32_t> m_lError{0};
  std::atomic<int32_t> m_lResult{kNoResult};
  int32_t m_lJobId = -1;
  std::atomic<int32_t> m_lTaskId{-1};
  uint32_t m_ulTimeOutMs = 1;
  uint16_t m_uwPriority = 0;
  uint32_t m_ulTaskDelayMs = 0;
  int32_t m_lStackSize = 0;
  std::atomic<uint64_t> m_udlDeadlineMs{0};
  std::atomic<bool> m_bDeadlineArmed{false};
  std::atomic<bool> m_bFinishRequest{false};
  uint16_t m_uwStatus = 0;
  std::atomic<bool> m_bDone{false};
  SEM_ID m_pSem = nullptr;
};

class CL_AsyncJobContr {
 public:
  static constexpr uint32_t kDefaultJobs = 100;
  static constexpr uint32_t kMaxJobs = 1000;

  explicit CL_AsyncJobContr(uint32_t ulMaxJobs);
  ~CL_AsyncJobContr();
  CL_AsyncJobContr(const CL_AsyncJobContr&) = delete;
  CL_AsyncJobContr& operator=(const CL_AsyncJobContr&) = delete;

  // The new controller, or null when one exists already.
  static CL_AsyncJobContr* CreateJobController(uint32_t ulMaxJobs);

  int32_t AddJob(CL_AsyncJob* pJob);
  int32_t GetJobId(int32_t lUnused = 0);
  int32_t GetFreeJobIndex() const;
  int32_t FindJobIndex(int32_t lJobId) const;
  CL_AsyncJob* LockInstance(int32_t lJobId);
  void UnlockInstance(int32_t lJobId);
  void CleanUp();
  void RemoveJob(CL_AsyncJob* pJob);
  // Frees the job's slot, leaving the job to its caller.
  void ReleaseJob(CL_AsyncJob* pJob);
  uint32_t GetSlotCount() const { return m_ulSlots; }
  // For tests: the id the next job gets.
  void SetNextJobId(int32_t lJobId) { m_lNextJobId = lJobId; }

  struct S_Slot {
    int32_t lJobId;
    CL_AsyncJob* pJob;
    uint32_t ulLockCounter;
  };

 private:
  S_Slot* m_pSlots = nullptr;
  uint32_t m_ulSlots = 0;
  int32_t m_lNextJobId = 0;
  SEM_ID m_pSem = nullptr;
};

extern CL_AsyncJobContr* g_pAsyncJobContr;
