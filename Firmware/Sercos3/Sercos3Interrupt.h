#pragma once
// The Sercos III cycle interrupt: signals the end of each bus cycle to the
// real-time cycle, from the core's cycle interrupt (interrupt mode) or
// from the system clock hook once per cycle time (clock-hook mode). One
// object, g_pSercos3Interrupt; null while none exists.

#include <cstdint>

#include "semLib.h"

class CL_Sercos3Interrupt {
 public:
  CL_Sercos3Interrupt();
  ~CL_Sercos3Interrupt();
  CL_Sercos3Interrupt(const CL_Sercos3Interrupt&) = delete;
  CL_Sercos3Interrupt& operator=(const CL_Sercos3Interrupt&) = delete;

  // Every system clock tick: in clock-hook mode gives the clock-hook
  // semaphore once per cycle time.
  void ClockHook();
  // True when the end of a cycle was signalled within the time-out;
  // then carries out the mode requests. Hands out every cycle the source
  // in force signalled, one per call: a cycle whose end came before the
  // wait ends it at once (late); when more than MaxCyclesBehind() are
  // waiting the oldest are dropped and counted as lost.
  bool WaitEndOfCycle(int32_t lTimeOutTicks);
  // The interrupt routines: one cycle ended.
  void SignalEndOfCycle();
  // Cycles the source in force signalled so far.
  uint32_t CyclesSignalled() const { return m_bUseSystemTickCycleSemaphore ? m_ulTickCycles : m_ulIntCycles; }
  // Forget the cycles signalled so far: the next wait waits for a new one.
  void DropPendingCycles() { m_bCountSynced = false; }
  static int32_t GetInt0Count();
  // Remembers the core's reload event (the last type-62 entry of its event
  // table); sets its time to ulNs - 100 ns, keeping its type.
  void SaveReloadEventAddr();
  void SetReloadEventCounter(uint32_t ulNs);
  // Flags, semaphores and, with the controller object, the core's registers.
  void Show();

  bool m_bEnabled = false;
  bool m_bUseSystemTickCycleSemaphore = false;
  // Requests, written by other tasks, read and cleared by WaitEndOfCycle.
  volatile bool m_bChangeToSystemTickCycleSemaphore = false;
  volatile bool m_bChangeToEndOfCycleSemaphore = false;
  bool m_bUseDMA = false;
  bool m_bWaitForRxDMA = false;
  int32_t m_lTickCycleCounter = 0;
  SEM_ID m_pSystemTickCycleSemaphore = nullptr;
  SEM_ID m_pEndOfCycleSemaphore = nullptr;
  uint32_t* m_pReloadEventAddr = nullptr;

  // Cycles a late task still runs one after the other, those of the last
  // kMaxBehindNs at the master's cycle time; older ones are lost.
  static constexpr int64_t kMaxBehindNs = 100000000;
  static uint32_t MaxCyclesBehind();
  // Cycles signalled by the core's interrupt and by the clock hook; only
  // incremented, in interrupt context.
  volatile uint32_t m_ulIntCycles = 0;
  volatile uint32_t m_ulTickCycles = 0;
  // The last wait: whether the cycle it handed out was late (its end came
  // before the wait, or the next one's had come too); all cycles dropped.
  bool m_bLateCycle = false;
  // How long before the last wait's end the cycle it handed out had been
  // signalled, when it was late (ns, 0 otherwise): to the wait where the
  // signal came before it, to the wake where the next one's came too.
  int64_t m_llLateNs = 0;
  uint32_t m_ulLostCycles = 0;

 private:
  // The time stamp (ns) of the last signals of each source, by their
  // number modulo kStamps.
  static constexpr uint32_t kStamps = 8;
  volatile uint64_t m_aullIntStampNs[kStamps] = {};
  volatile uint64_t m_aullTickStampNs[kStamps] = {};
  static uint64_t NowNs();
  // Cycles of the source in force handed out by the waits; valid while
  // synced with that source.
  uint32_t m_ulCyclesTaken = 0;
  bool m_bCountSynced = false;
  bool m_bCountTickSource = false;
};

extern CL_Sercos3Interrupt* g_pSercos3Interrupt;
// The controller's system clock rate, the system's own without
// controller object.
int Sercos3ClockRate();
// Cycle interrupts and DMA interrupts; only incremented.
extern volatile uint32_t g_S3Int0Count;
extern volatile uint32_t g_S3IntDMACount;
// The interrupt routines of the master core's cycle and DMA interrupts,
// run by the board's interrupt routine while the object exists.
void Sercos3_InterruptHandler(CL_Sercos3Interrupt* pInterrupt);
void Sercos3_InterruptHandlerDMA(CL_Sercos3Interrupt* pInterrupt);
