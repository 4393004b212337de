#pragma once
// The motion cycle: the task TskRtp runs once per Sercos III cycle and
// lets every part of the motion system do its share in a fixed order,
// mostly through the real-time cycle component's events; it keeps the
// system's millisecond time base and supervises the cycle's load.

#include <atomic>
#include <cstdint>

#include "RtpParCycleLoad.h"
#include "semLib.h"

class CL_Rtp {
 public:
  CL_Rtp();
  ~CL_Rtp();
  CL_Rtp(const CL_Rtp&) = delete;
  CL_Rtp& operator=(const CL_Rtp&) = delete;

  // Starts the cycle: 0 or the semaphore's result; -1 without Sercos III
  // master, the task then keeps waiting.
  int Init();
  // The task body; returns only on hardware types other than 0.
  void Cycle();
  static void RtpStart(int lObject);
  // True once the runtime has begun its exit (the component manager's
  // exit flag): the bus cycle's timing is no longer checked or reported,
  // as the exit's work and the components going down hold the cycle back
  // by their nature. Tests put their own in place.
  static bool (*m_pfnRuntimeExiting)();
  // The synchronisation output's step, after the incremental outputs and
  // before the axes; linked by the controller synchronisation.
  static void (*m_pfnSyncDataOutCycle)();
  // The synchronisation input's step, after the physical encoders and the
  // incremental inputs, before the slave encoders; linked by the
  // controller synchronisation.
  static void (*m_pfnSyncDataInCycle)();

  // Consistent for every reader: written only by TskRtp.
  int64_t GibZeitInMs() const { return m_dlZeitInMs.load(std::memory_order_relaxed); }
  void SetZeitInMs(int64_t dlMs) { m_dlZeitInMs.store(dlMs, std::memory_order_relaxed); }
  double GibZeitProClock() const { return m_dZeitProClock; }
  double GibClockTestDif() const { return static_cast<double>(m_udlClockEndeTest - m_udlClockBeginTest); }
  double MesseCpu();
  void BerechneSemTimeOut();
  int ConvClockToProz(int lClocks) const;
  int ConvProzToClock(int lProz) const;
  void ResetDiag();
  void Show();
  // The ms the millisecond clock goes on by at a pass of the cycle at
  // ullNowNs (the monotonic clock): the whole cycles of ulCycleNs that
  // really passed since the last pass, so a late pass loses none; the
  // first pass and a change of the cycle time count one cycle.
  int64_t CyclesPassedMs(uint64_t ullNowNs, uint32_t ulCycleNs);

  CL_RtpParCycleLoad* m_pParCycleLoad = nullptr;
  int m_lTaskId = 0;
  uint64_t m_udlClockBeginTest = 0;
  uint64_t m_udlClockEndeTest = 0;
  double m_dZeitProClock = 1.0;
  SEM_ID m_pSemStart = nullptr;
  std::atomic<int64_t> m_dlZeitInMs{0};
  int32_t m_lTimeOut = 10;
  int32_t m_lCycleTime = 1;
  bool m_bWatchDogEin = false;
  int32_t m_lZeitReadReserve = 0;
  int32_t m_lZeitWriteReserve = 0;
  bool m_bFastTaskSemTriggerEnable = false;
  volatile bool m_bRunning = false;
  int32_t m_lActivCycleTimeClocks = 0;
  uint32_t m_ulClockBegin = 0;
  uint32_t m_ulClockDiff = 0;
  bool m_bErrTimeOutSchalter = true;
  uint32_t m_ulMaxClockTicks = 0;
  int32_t m_bCycleLoadUeberschreitungAnz = 0;
  bool m_bCycleLoadUeberschreitung = false;
  // Flushed after reading, the master encoders, the slave encoders, the
  // axes and the writing.
  SEM_ID m_pSemStage[5] = {};
  SEM_ID m_pSemSync = nullptr;
  // Passes of the cycle since the start; of them, those that began after
  // their bus cycle had ended; bus cycles that never got a pass (the task
  // was too far behind); late passes in a row, and whether such a row was
  // reported (once until the diagnosis acknowledgement).
  uint64_t m_ullCyclesRun = 0;
  uint64_t m_ullCyclesLate = 0;
  uint64_t m_ullCyclesLost = 0;
  int32_t m_lLateInRow = 0;
  bool m_bLateReported = false;
  // Counts the bus cycle the last wait handed out: late or not, and the
  // bus cycles lost before it (the wait's count of them, all so far); five
  // late in a row in phase 4 are reported (215) once until acknowledged.
  // bHostLate: the host held talo4 back a cycle or more since the previous
  // pass (the layer's measure: its clock thread or the cycle task's thread
  // woken late, a lower task the cycle waited for or the cycle task's own
  // thread not run), or as long as the cycle came late.
  void CountCycle(bool bLate, uint32_t ulLostSoFar, bool bHostLate = false);

  // Whose a late cycle was: the late passes during which the host held
  // talo4 back a cycle or more; and, for the reported missed
  // cycle, row of late passes and overload and for the first write after
  // its bus cycle, whether the host was late in it (kHost) or not (kOwn).
  enum E_Whose : int8_t { kNone = 0, kHost, kOwn };
  uint64_t m_ullCyclesLateHost = 0;
  E_Whose m_eMissedWhose = kNone;
  E_Whose m_eLateRowWhose = kNone;
  E_Whose m_eOverloadWhose = kNone;
  E_Whose m_eLateWriteWhose = kNone;
  // Passes over the load limit that the host held back: not counted as
  // load.
  uint64_t m_ullPassesHostHeld = 0;
  // The reported row of late passes: how long the host held talo4's
  // tasks back, woke the clock thread late in all, and lower tasks held
  // the processor, from the wait before its first pass to the report (us).
  uint32_t m_ulLateRowHeldUs = 0;
  uint32_t m_ulLateRowWokeLateUs = 0;
  uint32_t m_ulLateRowLowerHoldUs = 0;
  // The pass that reported the overload: its work, and the host's hold in it (us).
  uint32_t m_ulOverloadPassUs = 0;
  uint32_t m_ulOverloadPassHeldUs = 0;
  // Of the first late write: how long lower tasks held the processor
  // since the pass before began.
  uint64_t m_ullLateWriteLowerHoldNs = 0;
  char m_acLateWriteHolder[32] = "";

 private:
  void MotionSteps();
  void LoadCheck();
  void FlushStage(int lStage);
  bool m_bCycled = false;
  // The runtime's exit has begun (m_pfnRuntimeExiting, read each pass).
  bool m_bExiting = false;
  // The monotonic time up to which cycles were counted, the cycle time
  // they were counted at and the ns not yet a whole ms.
  uint64_t m_ullCountedNs = 0;
  uint32_t m_ulCountedCycleNs = 0;
  uint64_t m_ullRestNs = 0;
  uint32_t m_ulLostSeen = 0;
  bool m_bLostSeen = false;
  // The host's late clock ticks seen at the start of this pass; whether
  // the host was late in the current row of late passes and of overlong
  // ones.
  uint64_t m_ullClockLateAtPass = 0;
  bool m_bClockLateSeen = false;
  bool m_bLateRowHost = false;
  // The last pass in time came in phase 4: late passes count into a row.
  bool m_bRowArmed = false;
  bool m_bOverloadRowHost = false;
  // What the host took from talo4 so far (ns, the layer's sums): its hold
  // of talo4's tasks and its late wakes of the clock thread, which runs
  // the bus the cycle waits for.
  struct HostTaken {
    uint64_t ullHeldNs = 0;
    uint64_t ullWokeLateNs = 0;
    static HostTaken Now();
    // Both since `before`.
    uint64_t Since(const HostTaken& before) const;
  };
  // At the start of this pass and of the one before.
  HostTaken m_TakenAtBegin;
  HostTaken m_TakenAtPrevBegin;
  // Before this pass's wait for its bus cycle and the one before.
  HostTaken m_TakenAtWait;
  HostTaken m_TakenAtPrevWait;
  // Where the current row of late passes began.
  HostTaken m_TakenAtRowStart;
  uint64_t m_ullRowOwnHoldNsAtStart = 0;
  // The same for lower tasks that computed on while a time-critical one
  // waited for the processor (talo4's own, up to their next layer call).
  uint64_t m_ullOwnHoldNsAtBegin = 0;
  uint64_t m_ullOwnHoldNsAtPrevBegin = 0;
  // Passes left to tell whose the first late write was.
  int32_t m_lLateWriteUndecided = 0;
  // The host woke the clock thread late by at least ullTicks ticks since
  // the count of m_ullClockLateAtPass; bNewPass moves that count on.
  bool ClockLateSince(uint64_t ullTicks, bool bNewPass);
  uint64_t TicksPerCycle() const;
};

extern CL_Rtp* g_pRtp;
extern double g_dZeitProClock;

// Time stamps of the last cycle, in µs of the master's cycle timer while
// g_bRtpEnableTimeMeasurement is set.
extern bool g_bRtpEnableTimeMeasurement;
extern uint32_t g_ulRtpStartOfRealTimeCycle, g_ulRtpEndOfReadProcessing, g_ulRtpEndOfMasterEncoderProcessing,
    g_ulRtpEndOfSlaveEncoderProcessing, g_ulRtpEndOfAxisProcessing, g_ulRtpEndOfFieldbusProcessing,
    g_ulRtpEndOfRealTimeCycle;
extern uint32_t g_ulRtpWaitForEndOfMST, g_ulRtpWaitForAT, g_ulRtpWaitForMDT, g_ulRtpTSCStartOfRealTimeCycle;

// Boot: creates the cycle object and connects it to the controller
// object (cycle load, semaphore time-outs), the diagnosis acknowledgement
// and the clock hook of the Sercos III cycle interrupt.
CL_Rtp* RtpBootCreate();

extern "C" {
void RtpShow(void);
void TestRtpFastSemEnable(int bEnable);
}
