#pragma once
// The master's list of its slaves, in the order they were added (the order
// of their topological addresses). It owns them: destroying the list
// deletes them. It offers the walks and look-ups by which device objects
// find their slave, the phase change of all slaves, the stepping of every
// service transfer once per cycle and the slaves' phase tasks in parallel,
// one task each.

#include <cstddef>
#include <cstdint>

#include "GlobalParallelTasks.h"
#include "vxWorks.h"

class CL_ErrorController;
class CL_Sercos3Slave;
struct S_Sercos3SlaveNode;

// A search as the device binding fills it.
struct T_Sercos3SlaveListFind {
  int32_t lKind;  // 0 controller serial number, 2 topological address, 3 application type, 4 Sercos address
  int32_t lError;  // -1 for an unknown kind
  int32_t lCount;  // matching slaves
  uint16_t uwTopologicalAddress;
  uint16_t uwSercosAddress;
  char* pszSerialNumberController;
  char* pszSerialNumberMotor;
  char* pszApplicationType;
  char* pszDeviceType;  // expected beginning of the vendor device id
  int32_t lDeviceTypeLength;
  uint16_t uwDeviceInfo;
  bool bCheckDeviceType;
};

class CL_Sercos3SlaveList {
 public:
  static constexpr int kTaskPriority = 251;
  static constexpr size_t kTaskStack = 10000;
  static constexpr int32_t kErrSpawn = -447;
  static constexpr int32_t kErrTasksTimeout = -466;
  static constexpr int32_t kErrLockTimeout = -469;
  static constexpr int32_t kErrCounter = -474;

  // How the phase tasks are started; tests put a failing one in.
  using SpawnFunction = CL_GlobalParallelTasks::SpawnFunction;
  static SpawnFunction m_pfnSpawn;

  explicit CL_Sercos3SlaveList(CL_ErrorController* pErrorController);
  ~CL_Sercos3SlaveList();
  CL_Sercos3SlaveList(const CL_Sercos3SlaveList&) = delete;
  CL_Sercos3SlaveList& operator=(const CL_Sercos3SlaveList&) = delete;

  int32_t Init() { return 0; }

  // The list proper. Add appends a slave that is in no list; Remove
  // unlinks it (false when it is not in this list).
  void Add(CL_Sercos3Slave* pSlave);
  bool Remove(CL_Sercos3Slave* pSlave);
  int Count() const { return m_iCount; }

  // Walks; the selection is accepted and every slave visited.
  CL_Sercos3Slave* Examine(uint32_t ulSelection = 0) const;
  CL_Sercos3Slave* ExNext(uint32_t ulSelection, const CL_Sercos3Slave* pSlave) const;

  // Without a count pointer the first match in list order; with one the
  // last match and the number of matches.
  CL_Sercos3Slave* FindByTopologicalAddress(uint16_t uwAddress, int32_t* plCount = nullptr) const;
  CL_Sercos3Slave* FindBySercosAddress(uint16_t uwAddress, int32_t* plCount = nullptr) const;
  CL_Sercos3Slave* FindBySerialNumberController(const char* pcText, int32_t* plCount = nullptr) const;
  CL_Sercos3Slave* FindByApplicationType(const char* pcText, int32_t* plCount = nullptr) const;
  // The list keeps no motor serial numbers: always null.
  CL_Sercos3Slave* FindBySerialNumberMotor(const char* pcText, int32_t* plCount = nullptr) const;
  CL_Sercos3Slave* Find(T_Sercos3SlaveListFind* pFind) const;
  CL_Sercos3Slave* GetSlaveFromTAdr(uint16_t uwAddress) const { return FindByTopologicalAddress(uwAddress); }

  int32_t ChangePhase(int32_t lPhase);
  void ResetDiag();
  void Show() const;
  uint32_t GetTotalMDTRealTimeDataSize() const;
  // Once per bus cycle, from the real-time task.
  void ProcessServiceTransfers();
  // The slaves' phase tasks, one task each; the first slave's non-zero
  // result, -447 when a task could not be started, else 0.
  int32_t ExecuteAdditionalTasksInParallel(int32_t lPreviousPhase, int32_t lPhase);

  CL_ErrorController* m_pErrorController;

 private:
  template <class Match>
  CL_Sercos3Slave* FindBy(Match match, int32_t* plCount) const;

  S_Sercos3SlaveNode* m_pHead = nullptr;
  S_Sercos3SlaveNode* m_pTail = nullptr;
  int m_iCount = 0;
};

extern "C" {
// One slave's phase task: its phase dispatch, then its share of the
// bookkeeping under the lock (the counter counted down, the exit
// semaphore given by the task that reaches 0).
void S3SlaveTasks(CL_Sercos3Slave* pSlave, int32_t lPreviousPhase, int32_t lPhase, uint32_t& ulCounter,
                  SEM_ID pLockSemaphore, SEM_ID pExitSemaphore);
}
