#pragma once
// A Sercos II ring master for tests of the Sercos device model. It has no
// ring: the test sets what the model reads of a master and reads back what
// the model asked of it.
//
// - a hardware access layer over a plain register block whose ID register
//   reads 16 (a SERCON816 with a 2048-word dual-port RAM) and plain RAM,
//   the MDT allocated there (Layout) and the RAM counted as set up; the
//   slaves' ATs come from the same allocator;
// - SetPhase (0..6) and SetCycleTimeMs, as the run-up would leave them;
// - its interrupt object and its application object, registered as
//   g_pSercosInterrupt and g_pSercosApp (and itself as g_pSercos) while it
//   lives;
// - Events(): the phase-2 telegram-processing starts and stops the model
//   called, with the preparations and starts inside them; FailPreparation
//   makes the preparations fail with a code;
// - WatchSignals() / Signals(): every give or flush of the cycle semaphore
//   and of the interrupt object's three semaphores, once watched (a
//   watcher takes each signal, so watch only where nobody else waits);
// - RunCycle(): one bus cycle as the master's cycle end would make it: the
//   drives' service-channel step, then the cycle semaphore flushed.

#include <cstdint>
#include <string>
#include <vector>

#include "Sercos.h"
#include "SercosApp.h"
#include "SercosHAL.h"
#include "SercosInterrupt.h"
#include "SercosMDT.h"

// The MDT's data words (behind its 4 header words): room for the
// slaves' parts at the offsets the tests give them.
struct S_SercosTestMasterLayout {
  uint16_t uwMDTDataWords = 1340;
};

class CL_SercosTestMaster : public CL_Sercos {
 public:
  using Layout = S_SercosTestMasterLayout;
  struct Event {
    std::string sWhat;  // "Phase2Start", "Phase2Stop", "Prepare", "Start"
    const CL_SercosSlave* pSlave;
    int lResult;
    uint64_t ullTick;
  };
  struct Signal {
    std::string sWhich;  // "Cycle", "EndOfMDT", "EndOfAT", "EndOfCycle"
    uint64_t ullTick;
  };

  // Create and delete it in a layer task.
  explicit CL_SercosTestMaster(CL_ErrorController* pErrorContr = nullptr, const Layout& rLayout = Layout());
  ~CL_SercosTestMaster() override;

  void SetCycleTimeMs(int32_t lMs) { m_lActiveCycleTimeMs = lMs; }
  // The chip's RAM (the telegrams' words live in the allocator's shadow
  // until they are prepared).
  std::vector<uint16_t>& Memory() { return m_auwDPM; }
  std::vector<uint16_t>& Registers() { return m_auwRegisters; }
  CL_SercosHAL& HAL() { return m_HAL; }
  CL_SercosMDT& MDT() { return m_MDT; }
  CL_SercosInterrupt& Interrupt() { return m_Interrupt; }
  CL_SercosApp& App() { return m_App; }

  // Every later preparation returns lCode (0: they succeed again).
  void FailPreparation(int lCode) { m_lPrepareResult = lCode; }
  std::vector<Event> Events();
  void ClearEvents();

  void WatchSignals();
  std::vector<Signal> Signals();
  void ClearSignals();

  void RunCycle();

  int PrepareTelegramProcessing(CL_SercosSlave* pOnly = nullptr) override;
  void StartTelegramProcessing() override;
  int SercosPhase2StartTelegramProcessing(CL_SercosSlave* pSlave) override;
  void SercosPhase2StopTelegramProcessing() override;

 private:
  struct Watch {
    CL_SercosTestMaster* pMaster;
    SEM_ID sem;
    const char* pcWhich;
    TASK_ID tid;
  };
  static int WatchTask(Watch* pWatch);
  void Record(const char* pcWhat, const CL_SercosSlave* pSlave, int lResult);

  std::vector<uint16_t> m_auwRegisters;
  std::vector<uint16_t> m_auwDPM;
  CL_SercosHAL m_HAL;
  CL_SercosMDT m_MDT;
  CL_SercosInterrupt m_Interrupt;
  CL_SercosApp m_App;
  int m_lPrepareResult = 0;
  std::vector<Event> m_events;
  std::vector<Signal> m_signals;
  Watch m_aWatch[4] = {};
  bool m_bWatching = false;
};
