#pragma once
// The Sercos II master's list of additional slaves: the slaves themselves
// are its nodes, in the order they were added, and the list owns them from
// then on. Walking it with a type mask visits the slaves whose address
// class (m_lType) shares a bit with the mask; mask 0 visits all.

#include <cstddef>
#include <cstdint>

#include "GlobalParallelTasks.h"
#include "semLib.h"

class CL_ErrorController;
class CL_SercosHAL;
class CL_SercosSlave;

class CL_SercosAddSlaveList {
 public:
  // The drives: address class bit 0.
  static constexpr uint32_t kTypeMaskDrives = 1;
  // Drives and inactive slaves.
  static constexpr uint32_t kTypeMaskOnRing = 3;
  // Every slave with an address class.
  static constexpr uint32_t kTypeMaskAll = 0xFFFFFFFF;
  // The per-slave tasks of a phase.
  static constexpr int kTaskPriority = 251;
  static constexpr size_t kTaskStack = 10000;
  static constexpr int32_t kErrSpawn = -447;
  static constexpr int32_t kErrTasksTimeout = -466;
  static constexpr int32_t kErrLockTimeout = -469;
  static constexpr int32_t kErrCounter = -474;
  // How the per-slave tasks are started (a seam for tests).
  using SpawnFunction = CL_GlobalParallelTasks::SpawnFunction;
  static SpawnFunction m_pfnSpawn;

  explicit CL_SercosAddSlaveList(CL_ErrorController* pErrorController);
  // Takes every slave out of the list and deletes it.
  ~CL_SercosAddSlaveList();
  CL_SercosAddSlaveList(const CL_SercosAddSlaveList&) = delete;
  CL_SercosAddSlaveList& operator=(const CL_SercosAddSlaveList&) = delete;

  // Keeps the chip access; 0.
  int32_t Init(CL_SercosHAL* pHAL);
  // Appends a slave that is in no list; false (nothing changed) otherwise.
  bool Add(CL_SercosSlave* pSlave);
  // Takes a slave of this list out of it (the slave lives on); false for
  // one that is not in it.
  bool Remove(CL_SercosSlave* pSlave);
  // Takes every slave out (they live on).
  void RemoveAll();
  int Count() const;
  // The first slave with this address, or null.
  CL_SercosSlave* Find(uint32_t ulAddress) const;
  // The first slave matching the mask, or null; the next one after pSlave
  // (null for a null slave).
  CL_SercosSlave* Examine(uint32_t ulTypeMask) const;
  CL_SercosSlave* ExNext(uint32_t ulTypeMask, const CL_SercosSlave* pSlave) const;

  // One step of the service-channel engine of every drive, in list order
  // (from the master's cycle end).
  void ProcessServiceTransfers();

  // The run-up (SercosAddSlaveListPhase.cpp). Changes every slave's phase
  // in list order: 0, or the first failure, which ends the walk.
  int32_t ChangePhase(int lPhase);
  void ResetDiag();
  // The MDT real-time data of the drives and inactive slaves, in words.
  uint32_t GetTotalMDTRealTimeDataSize() const;
  // Runs the additional tasks of a phase of every slave with an address
  // class, one task per slave, all at once; waits for them at most 600 s.
  // 0, -447 when a task could not be started, else the first slave's
  // failure in list order.
  int32_t ExecuteAdditionalTasksInParallel(int lPreviousPhase, int lPhase);
  // The slaves' show functions, in list order; 0.
  int32_t Show();
  int32_t ATShow();
  int32_t DataContainerListShow();
  int32_t BugfixShow();

  CL_ErrorController* GetErrorController() const { return m_pErrorController; }
  CL_SercosHAL* GetHAL() const { return m_pHAL; }

 private:
  static bool Matches(const CL_SercosSlave* pSlave, uint32_t ulTypeMask);
  CL_ErrorController* m_pErrorController;
  CL_SercosHAL* m_pHAL = nullptr;
  CL_SercosSlave* m_pFirst = nullptr;
  CL_SercosSlave* m_pLast = nullptr;
};

// The body of one per-slave task: the slave's additional tasks, then,
// under the lock, the count of tasks still running; the last one gives
// the all-exited semaphore.
void SlaveTasks(CL_SercosSlave* pSlave, int lPreviousPhase, int lPhase, uint32_t& rulCounter, SEM_ID pLock,
                SEM_ID pAllExited);
