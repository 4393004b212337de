#pragma once
// The Sercos III cycle as tests run it until the master's own cycle
// exists: a task at the real-time task's priority, woken once per cycle
// after the core's cycle interrupt, reads the ATs, steps the service
// channel, writes the MDTs and calls a hook, recording each result with
// its cycle number. With a slave list it steps every slave's service
// transfer after the MDTs, as the master's cycle end does. Until the cycle interrupt object exists a layer tick
// hook watches INT0 bit 0 of the core and wakes the task.

#include <cstdint>
#include <vector>

#include "semLib.h"
#include "taskLib.h"

struct QSMD_INSTANCE;
class CL_Sercos3SlaveList;

class CyclePump {
 public:
  struct Record {
    uint64_t ullCycle;
    uint32_t ulReadAT;
    uint32_t ulTxRxSoftCont;
    uint32_t ulWriteMDT;
  };
  // What runs after the MDTs each cycle (the slave list's service transfers).
  using Hook = void (*)(void* pvArg, uint64_t ullCycle);
  static constexpr int kPriority = 32;

  CyclePump(QSMD_INSTANCE* prInst, size_t uMaxRecords = 4096);
  ~CyclePump();
  CyclePump(const CyclePump&) = delete;
  CyclePump& operator=(const CyclePump&) = delete;

  // The connection lists' targets and sources (may be null), the hook.
  void setConnections(uint16_t* const* papusTargets, const uint16_t* const* papusSources);
  void setHook(Hook fn, void* pvArg);
  // The slaves whose service transfers each cycle steps (null: none).
  void setSlaveList(CL_Sercos3SlaveList* pSlaveList) { m_pSlaveList = pSlaveList; }
  // From a layer task: spawns the task and adds the tick hook.
  bool start();
  // Removes the hook and ends the task; returns once it has ended.
  void stop();
  // Copies of the records so far (from a task, while running too).
  std::vector<Record> records();
  uint64_t cycles() const { return m_ullCycle; }

 private:
  static void tickHook(uint64_t ullTick, void* pvArg);
  static int taskEntry(CyclePump* p);
  void run();

  QSMD_INSTANCE* m_prInst;
  uint16_t* const* m_papusTargets = nullptr;
  const uint16_t* const* m_papusSources = nullptr;
  Hook m_fnHook = nullptr;
  void* m_pvHookArg = nullptr;
  CL_Sercos3SlaveList* volatile m_pSlaveList = nullptr;
  SEM_ID m_semCycle = nullptr;
  SEM_ID m_semDone = nullptr;
  SEM_ID m_semRecords = nullptr;
  TASK_ID m_tid = TASK_ID_ERROR;
  volatile bool m_boStop = false;
  uint64_t m_ullCycle = 0;
  // Cycle ends the tick hook saw, and those the task has run for.
  volatile uint64_t m_ullCycleEnds = 0;
  uint64_t m_ullCycleEndsRun = 0;
  std::vector<Record> m_records;  // reserved up front: the cycle never allocates
};
