#pragma once
// The extended diagnosis scan of the Sercos II ring: at chosen moments a
// scan records each drive's error word from its AT and how far seven
// error counters of the interrupt object rose since their last reset; the
// task "TskSercosExtDiag" turns the collected sets into short diagnosis
// messages once the requested output time has come. The master owns it.

#include <atomic>
#include <cstdint>

#include "semLib.h"
#include "taskLib.h"

struct S_CycleScanData {
  static constexpr int kEntries = 100;
  // FIBBR, MSTEARLY, MSTLATE, MSTMISS, RERR, RMISS, RDISTR.
  enum : int { kFIBBR, kMSTEARLY, kMSTLATE, kMSTMISS, kRERR, kRMISS, kRDISTR, kCounters };
  struct {
    uint32_t ulLogAdr;
    uint16_t uwNERR;
  } aEntry[kEntries];
  int32_t alCounterIncrease[kCounters];
  uint32_t ulTimeStampMs;
  // Not 0: the set waits for output. The scan writes it last, the output
  // clears it last; nothing else passes the set between them.
  std::atomic<uint16_t> ulEntries;
  char acName[10];
  char cLetter;
};

class CL_SercosExtDiag {
 public:
  static constexpr int kTaskPriority = 252;
  static constexpr int kTaskStack = 10000;
  static constexpr int kDiagCode = 51;
  static constexpr uint16_t kErrorBit = 0x2000;
  static constexpr int kDebugModule = 5;
  static constexpr int kDebugSubmodule = 17;

  CL_SercosExtDiag();
  ~CL_SercosExtDiag();
  CL_SercosExtDiag(const CL_SercosExtDiag&) = delete;
  CL_SercosExtDiag& operator=(const CL_SercosExtDiag&) = delete;

  // The semaphore, the output task and the three sets.
  void Init();
  bool IsInitialised() const { return m_tidTask != TASK_ID_ERROR && m_pDiagOutSemaphore != nullptr; }

  void CycleSoftErrorScan();
  void CycleHardErrorScan();
  void CycleChangeToCP0Scan();
  // Output from now + uwDelay (units of 10 ms) on.
  void CycleErrorScanDataToDiag(uint16_t uwDelay);
  void ResetIntErrorCounter();
  void StoreIntErrorCounter(S_CycleScanData* pData);
  void CycleScan(S_CycleScanData* pData, bool bEveryDrive);
  void DataToDiag(S_CycleScanData* pData);
  static int SercosExtDiagTask(CL_SercosExtDiag* pThis);

  bool HardErrorScanActive() const { return m_bHardErrorScan; }
  void ClearHardErrorScan() { m_bHardErrorScan = false; }

  // How the task is spawned (a test makes it fail).
  static TASK_ID (*m_pfnSpawn)(const char* pcName, int iPriority, int iOptions, size_t nStack, FUNCPTR pfnEntry,
                               _Vx_usr_arg_t arg);

  SEM_ID m_pDiagOutSemaphore = nullptr;
  S_CycleScanData m_SoftErrorData{};
  S_CycleScanData m_HardErrorData{};
  S_CycleScanData m_BeforeCP0Data{};
  std::atomic<uint32_t> m_ulOutputTime{0};
  TASK_ID m_tidTask = TASK_ID_ERROR;
  bool m_bHardErrorScan = false;
  uint32_t m_aulReferenceCounters[S_CycleScanData::kCounters] = {};

 private:
  void SetUp(S_CycleScanData& rData, const char* pcName, char cLetter);
};
