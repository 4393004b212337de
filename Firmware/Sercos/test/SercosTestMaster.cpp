/*
 * Runs the inherited master code against plain vectors and records what passes through it. The
 * constructor points the base's pointers at this object's own members, and the overrides log their
 * calls. Once watching starts, four tasks turn semaphore signals into list entries. Both lists are
 * shared between tasks, so they are touched only under intLock and read as copies.
 */
#include "SercosTestMaster.h"

#include "intLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {
// The register window reaches the highest register the layer knows.
constexpr size_t kRegisters = 129;
constexpr size_t kDPMWords = 2048;
// Register 0 of a SERCON816 with the large dual-port RAM.
std::vector<uint16_t> Registers816() {
  std::vector<uint16_t> v(kRegisters, 0);
  v[0] = 16;
  return v;
}
}  // namespace

// The HAL gets raw pointers into both vectors, so they must be declared before it and keep their
// size afterwards.
CL_SercosTestMaster::CL_SercosTestMaster(CL_ErrorController* pErrorContr, const Layout& rLayout)
    : CL_Sercos(pErrorContr),
      m_auwRegisters(Registers816()),
      m_auwDPM(kDPMWords, 0),
      m_HAL(m_auwRegisters.data(), m_auwDPM.data(), pErrorContr) {
  m_MDT.Init(&m_HAL, rLayout.uwMDTDataWords, pErrorContr);
  m_pHAL = &m_HAL;
  m_pMDT = &m_MDT;
  m_pInterrupt = &m_Interrupt;
  m_bDPMInitialised = true;
  g_pSercosInterrupt = &m_Interrupt;
  g_pSercosApp = &m_App;
}

CL_SercosTestMaster::~CL_SercosTestMaster() {
  // The watchers use the watch array, the signal list and the semaphores, so they go before the
  // members are destroyed.
  if (m_bWatching)
    for (Watch& w : m_aWatch) taskDelete(w.tid);
  // Cleared only if still this object's, so another master's registration survives.
  if (g_pSercosInterrupt == &m_Interrupt) g_pSercosInterrupt = nullptr;
  if (g_pSercosApp == &m_App) g_pSercosApp = nullptr;
}

void CL_SercosTestMaster::Record(const char* pcWhat, const CL_SercosSlave* pSlave, int lResult) {
  const int lKey = intLock();
  m_events.push_back({pcWhat, pSlave, lResult, tick64Get()});
  intUnlock(lKey);
}

std::vector<CL_SercosTestMaster::Event> CL_SercosTestMaster::Events() {
  const int lKey = intLock();
  std::vector<Event> v = m_events;
  intUnlock(lKey);
  return v;
}

void CL_SercosTestMaster::ClearEvents() {
  const int lKey = intLock();
  m_events.clear();
  intUnlock(lKey);
}

// Doesn't call the base: the preset code alone decides whether a start goes on.
int CL_SercosTestMaster::PrepareTelegramProcessing(CL_SercosSlave* pOnly) {
  Record("Prepare", pOnly, m_lPrepareResult);
  return m_lPrepareResult;
}

void CL_SercosTestMaster::StartTelegramProcessing() {
  Record("Start", nullptr, 0);
  CL_Sercos::StartTelegramProcessing();
}

int CL_SercosTestMaster::SercosPhase2StartTelegramProcessing(CL_SercosSlave* pSlave) {
  // Logged after the base returns, so nested steps come first: Phase2Stop, Prepare, Start,
  // Phase2Start.
  const int lResult = CL_Sercos::SercosPhase2StartTelegramProcessing(pSlave);
  Record("Phase2Start", pSlave, lResult);
  return lResult;
}

void CL_SercosTestMaster::SercosPhase2StopTelegramProcessing() {
  CL_Sercos::SercosPhase2StopTelegramProcessing();
  Record("Phase2Stop", nullptr, 0);
}

int CL_SercosTestMaster::WatchTask(Watch* pWatch) {
  for (;;) {
    // A failed take, as after the semaphore's deletion, ends the task.
    if (semTake(pWatch->sem, WAIT_FOREVER) != OK) return 0;
    const int lKey = intLock();
    pWatch->pMaster->m_signals.push_back({pWatch->pcWhich, tick64Get()});
    intUnlock(lKey);
  }
}

void CL_SercosTestMaster::WatchSignals() {
  if (m_bWatching) return;
  // All entries are filled before the first spawn, because a priority 1 task may run at once and
  // reads its entry through the pointer.
  m_aWatch[0] = {this, m_pSimulationSem, "Cycle", TASK_ID_NULL};
  m_aWatch[1] = {this, m_Interrupt.m_pEndOfMdtTransmitSemaphore, "EndOfMDT", TASK_ID_NULL};
  m_aWatch[2] = {this, m_Interrupt.m_pEndOfAtTransmitSemaphore, "EndOfAT", TASK_ID_NULL};
  m_aWatch[3] = {this, m_Interrupt.m_pEndOfCycleSemaphore, "EndOfCycle", TASK_ID_NULL};
  for (Watch& w : m_aWatch)
    w.tid = taskSpawn("tS2Watch", 1, 0, 16384, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&WatchTask)),
                      static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&w)));
  m_bWatching = true;
}

std::vector<CL_SercosTestMaster::Signal> CL_SercosTestMaster::Signals() {
  const int lKey = intLock();
  std::vector<Signal> v = m_signals;
  intUnlock(lKey);
  return v;
}

void CL_SercosTestMaster::ClearSignals() {
  const int lKey = intLock();
  m_signals.clear();
  intUnlock(lKey);
}

void CL_SercosTestMaster::RunCycle() {
  // Stepping first lets a task woken by the flush find the step done. A flush with no waiter
  // leaves nothing behind.
  ProcessServiceTransfers();
  semFlush(m_pSimulationSem);
}
