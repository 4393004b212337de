// The master's cycle on the real clock at 4000 Hz, 1 ms in phase 4 on the
// simulated bus, with 8 and with 32 drives: the master's own run-up from
// phase 0 to 4 with a generic drive per slave (as the run-up test drives
// it; the time of each change printed), then the cycle in clock-hook mode
// as the motion task runs it, at the motion task's priority, with the
// master's cycle and DMA interrupt routines run from the clock when the
// core flags them (they bring the received telegrams into memory). Over 10000 cycles: the busy µs of CycleSync without its wait
// plus CycleEnd and CycleWriteCheck (mean, max), and each cycle start's
// lateness on the host's monotonic clock against the 1 ms grid through the
// earliest start (min, max, mean, 99.9th percentile). A cycle the task did not
// catch (the host stood still longer than a cycle) moves every later start
// of that measure by a whole cycle; beside it, each start against the
// slot of the core's own cycle it belongs to (slot_late_*), and the
// cycles the task missed against the core's count of its cycles
// (cycles_missed: the passes the task never made; of them cycles_lost,
// those the wait dropped as too old; cycles_late, the passes that began
// after their cycle had ended). Beside them, when cyclictest is installed,
// its thread at the same period in the same run: its wake-ups later than
// one cycle (cyclictest_late_beyond_cycle, what a thread woken once per
// cycle would have missed) and its largest latency.
//
// On the 32-drive ring also with 1, 8 and 32 encoder chains, each a
// virtual encoder followed by a logical encoder with a 10 ms delay filter,
// stepped between the wait and the cycle's end as the motion cycle's
// encoder steps do (with 32 chains also one multi-input sum encoder
// adding 31 of the virtual encoders' words through gears): their busy µs against the bare ring's of the same run
// (busy_to_bare; the goal at 32 chains at most 1.25), and the chains' steps
// timed by themselves (chain_work_mean_us, chain_work_p50_us), which do
// not move with the bare ring's share of the host's noise.
//
// On the 32-drive ring also with 1, 8 and 32 incremental inputs, each on a
// counter word in memory moving 4 counts a cycle, with a 10 ms filter,
// stepped where the motion cycle posts the inputs' event: busy_to_bare
// again, the goal at 32 inputs at most 1.3.
//
// On the 32-drive ring also with 1, 8 and 32 incremental outputs, each on
// a scripted encoder terminal's words (its telegram stepped before the
// output), following a word moving 4 counts a cycle in programmed mode,
// stepped where the motion cycle posts the outputs' event: busy_to_bare,
// the goal at 32 outputs at most 1.3.
//
// On the 32-drive ring also with 1, 8 and 32 physical encoders, each on
// channel 1 of a scripted encoder terminal whose sine/cosine encoder
// turns one revolution a second (its telegram's samples stepped before
// the encoder), stepped where the motion cycle posts the encoders' event
// (0x10004): busy_to_bare, the goal at 32 encoders at most 1.5.
//
// On the 32-drive ring also with one encoder terminal on telegrams in
// memory, each cycle's telegram in place (its counter one on) before the
// terminal's real-time wait and check: enc_terminal_to_bare, the goal at
// most 1.1, and no wait missed (enc_waits_missed 0).
//
// The drives' own cyclic work, on the 8- and 32-drive rings: the axis
// cycle and the read and write of their data, called on each drive
// directly (drive_work 1) or reached as in talo4 through the generic
// drive component's instances, the template's and the base's event
// handling with the counters (drive_work 2); each against the bare ring's
// busy µs of the same run (work_us, component_to_direct). On a shared
// host the busy means of separate runs differ by more than the drives'
// work, so the work is also timed on its own in each cycle (work_mean_us,
// work_p50_us; work_to_direct the medians' ratio). The goal: with 32
// drives the component's added time at most 1.1 times the direct calls'.
//
// On the 8- and 32-drive rings also with one IEC-like task bound to each
// of the five stages of the motion cycle (after the read, the master and
// the logical encoders, the axes, and at the MDT write), each woken by its
// stage's flush and reading every drive's position through the IEC
// position function: busy and the lateness's 99.9th percentile against
// the same run's ring without bound tasks (fast_busy_to_unbound, goal at
// most 1.2; fast_p999_to_unbound, goal at most 1.5), and each task's runs
// against the cycles (fast_runs_min, fast_runs_max: one per cycle). Beside
// them the host's own cost of five such wake-ups a cycle between plain
// threads (fast_floor_busy_us, fast_busy_to_floor).
//
// On the 8- and 32-drive rings also with generic axes in place of the
// drives (drive_work 3): each axis's read, axis and write steps every
// cycle, every axis running a positioning job (PosStart2) queued again
// when it ends, after a warm-up run in which the axes are enabled and
// start moving. Against the bare ring of the same run: t(n) / t0(n)
// (axes_to_bare; goals t(8) at most 2 x t0(8), t(32) at most 5 x t0(32))
// and the added time per axis (axis_us; goal: at 32 axes at most 1.25 x
// that at 8, axis_us_to_8). As the busy means of separate runs differ on
// a shared host, the axes' work is also timed in each cycle
// (axis_work_us per axis, axis_work_to_8).
//
// On the 8-drive ring also with 1 and 8 Sercos III I/O stations behind the
// drives, each exchanging 16 bytes each way: every cycle each station's
// AT read, the IEC copy of its 16 input bytes out of the AT and of 16
// output bytes into the MDT, and its MDT write, timed with the drives'
// work; against the bare 8-drive ring's busy µs of the same run
// (stations_to_bare; the goal at 8 stations at most 1.2) and the stations'
// work timed by itself (station_work_us).
//
// On the 8-drive ring also with 2 and 16 armed touch probes on integrated
// drives (two a drive, their words in the drives' images as the drives'
// connection binds them): the probes' controller's Cycle where the motion
// cycle calls it, each drive reporting a capture in one cycle of ten
// (re-armed after the cycle, as an IEC task does); busy against the bare
// ring of the same run (probes_to_bare; goal at most 1.1), and the
// probes' step timed by itself (probe_work_mean_us).
//
// The floor, in the same run: the motion cycle's loop on its double
// (Rtp_cycle_bench). The goal: with 32 drives the 99.9th percentile of the
// lateness at most 1.5 times the floor's.
#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "AxisCtrl.h"
#include "AxisMJob.h"
#include "AxisSercDrv.h"
#include "AxisSm.h"
#include "Board.h"
#include "Diag.h"
#include "DriveKMR48.h"
#include "DriveOrim.h"
#include "IncInQuorvanePC.h"
#include "IncOut.h"
#include "PhyGeb.h"
#include "PhyGebQuorvanePCMemory.h"
#include "ScriptedEncTerminal.h"
#include "Quorvane.h"
#include "LogGeb.h"
#include "LogGebContr.h"
#include "SumEnc.h"
#include "SumEncContr.h"
#include "SumEncIn.h"
#include "SumEncInContr.h"
#include "SumMEnc.h"
#include "SumMEncContr.h"
#include "SumMEncIn.h"
#include "SumMEncInContr.h"
#include "VirtGeb.h"
#include "VirtGebContr.h"
#include "DriverRunUp.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "Sercos3IODevice.h"
#include "Sercos3IntRoutines.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "SimSercos3Bus.h"
#include "SimSercos3Core.h"
#include "TimeDiff.h"
#include "TolbusVQ5Enc1.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
// Last: it brings the runtime's result macros.
#include "MasterRunUp.h"
#include "CmpOrimDriveSercDrv.h"
#include "Sercos3CaptureCheck.h"
#include "SysBauObj.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwObjektContr.h"
#include "Kel7NumPar.h"
#include "SercosIOMInContr.h"

namespace {

constexpr size_t kCycles = 10000;
// Each I/O station's data each way.
constexpr uint16_t kStationBytes = 16;
constexpr uint32_t kCore = 0x10000;
constexpr int kCyclePriority = 32;

int64_t MonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// Each tick: the master's interrupt routines, as the board's interrupt
// controller runs them in talo4 when the core flags the end of its cycle
// or the DMA engine the end of its transfer (with DMA the received
// telegrams reach their host copy only by the transfer the cycle
// interrupt starts: without it the axes would read the telegrams of the
// run-up for ever); then the clock hook, which wakes the cycle.
void ClockHook(uint64_t, void*) {
  CL_Sercos3Interrupt* pInt = g_pSercos3Interrupt;
  if (pInt == nullptr) return;
  if (CL_Sercos3* pMaster = g_pSercos3; pMaster != nullptr && pMaster->IsSerconInitialised()) {
    QSMD_INSTANCE* prInst = &pMaster->m_QSMD_Instance;
    uint32_t ulPending = 0;
    if (QSMD_HAL_CheckDMAInt(&prInst->rQSMD_HAL) != 0) Sercos3IntDMA(pInt, prInst);
    if (QSMD_CheckInt(prInst, &ulPending) == QSMD_NO_ERROR && ulPending != 0) Sercos3IntCycle(pInt, prInst);
  }
  pInt->ClockHook();
}

// One run's measurements, filled by the cycle task.
struct Samples {
  CL_Sercos3* pMaster = nullptr;
  SimSercos3Core* pCore = nullptr;
  int64_t allStartNs[kCycles] = {};
  uint64_t aullCycle[kCycles] = {};
  double adBusyUs[kCycles] = {};
  // The touch probes' drives and the busy µs of their step.
  struct ProbeRig* pProbes = nullptr;
  double adProbeUs[kCycles] = {};
  double adWorkUs[kCycles] = {};  // the drives' own work, within the busy time
  double adChainUs[kCycles] = {};  // the encoder chains' steps, within the busy time
  size_t nLate = 0;
  uint32_t ulLost = 0;
  double dCyclictestLate = -1, dCyclictestMaxUs = -1;
  bool bChains = false;
  // 0 none, 1 each drive's cyclic work called directly, 2 through the
  // component's instances.
  int iDriveWork = 0;
  std::vector<CL_AxisSercDrv*> vDrives;
  // Drive work 3: generic axes, each running a positioning job queued
  // again when it ends.
  std::vector<CL_AxisSercDrv*> vAxes;
  std::vector<bool> vAtFar;  // each axis's last job: to the stroke's far end
  int32_t lJobId = 0;
  uint64_t ullJobsQueued = 0;
  std::vector<ICmpEventCallback*> vInstances;
  // The I/O stations and the IEC side of their data.
  std::vector<CL_Sercos3IODevice*> vStations;
  uint8_t aucIecIn[16] = {}, aucIecOut[16] = {};
  std::vector<std::unique_ptr<CL_IncInQuorvanePC>> vIncIn;
  volatile uint16_t auwCounter[32] = {};
  // Each output below its own terminal's X4.
  std::vector<std::unique_ptr<ScriptedEncTerminal>> vTerminals;
  std::vector<std::unique_ptr<ScriptedEncConnector>> vX4;
  std::vector<std::unique_ptr<CL_IncOut>> vIncOut;
  // Each physical encoder on channel 1 of its own terminal, its encoder
  // turning one revolution a second.
  std::vector<std::unique_ptr<ScriptedEncTerminal>> vEncTerminals;
  std::vector<std::unique_ptr<ScriptedEncConnector>> vX2;
  std::vector<std::unique_ptr<CL_PhyGeb>> vPhyGeb;
  int32_t lOutWord = 4 * 4096;  // 4 counts a cycle at 8192 lines
  // An encoder terminal on telegrams in memory, each cycle's telegram in
  // place before its wait (the counter one on).
  std::unique_ptr<CL_TolbusVQ5Enc1> pEncTerminal;
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag aEncTx[3] = {}, aEncRx[3] = {};
  uint16_t uwEncConfig = 1, uwEncError = 0;
  uint8_t ucEncCounter = 0;
  uint64_t ullEncWaitsMissed = 0;
  // The stages' semaphores while tasks are bound to them, and each
  // task's runs.
  SEM_ID asemStage[5] = {};
  volatile uint64_t aullFastRuns[5] = {};
  volatile bool bFastStop = false;
  unsigned nFastDrives = 0;
  volatile double dFastSum = 0;
  volatile bool bDone = false;
};

// A task bound to a stage: every drive's position at each flush.
Samples* g_pFastSamples = nullptr;
int FastTask(_Vx_usr_arg_t a) {
  const int k = static_cast<int>(a);
  Samples* s = g_pFastSamples;
  while (true) {
    semTake(s->asemStage[k], WAIT_FOREVER);
    if (s->bFastStop) break;
    double d = 0;
    for (unsigned i = 0; i < s->nFastDrives; i++) d += GetPositionIec(S_LogicalAddress{0x8066, i, 0});
    s->dFastSum = s->dFastSum + d;
    s->aullFastRuns[k] = s->aullFastRuns[k] + 1;
  }
  return 0;
}

// The host's own floor for the bound tasks' hand-overs, in the same run:
// plain threads on a 1 ms grid, each cycle waking five threads asleep on
// a futex one after another, each answering at once; the waker looks for
// the answer 20 us (as the layer's hand-over does) before it sleeps. The
// mean µs per cycle from its wake to the fifth answer.
void FutexWake(std::atomic<uint32_t>* p) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(p), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
void FutexWait(std::atomic<uint32_t>* p, uint32_t seen) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(p), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

double HostHandOverFloorUs(size_t nCycles) {
  constexpr int kWorkers = 5;
  std::atomic<uint32_t> aulAsk[kWorkers] = {}, aulAnswer[kWorkers] = {};
  std::atomic<bool> bStop{false};
  std::vector<std::thread> vWorkers;
  for (int k = 0; k < kWorkers; k++)
    vWorkers.emplace_back([&, k] {
      for (uint32_t ul = 0;;) {
        while (aulAsk[k].load() == ul) FutexWait(&aulAsk[k], ul);
        ul = aulAsk[k].load();
        if (bStop) return;
        aulAnswer[k].store(ul);
        FutexWake(&aulAnswer[k]);
      }
    });
  double dBusy = 0;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (size_t i = 0; i < nCycles; i++) {
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      next.tv_sec++;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    const int64_t t0 = MonoNs();
    for (int k = 0; k < kWorkers; k++) {
      const uint32_t ul = aulAsk[k].load() + 1;
      aulAsk[k].store(ul);
      FutexWake(&aulAsk[k]);
      const int64_t tLook = MonoNs();
      while (aulAnswer[k].load() != ul && MonoNs() - tLook < 20000) __builtin_ia32_pause();
      for (uint32_t ulSeen; (ulSeen = aulAnswer[k].load()) != ul;) FutexWait(&aulAnswer[k], ulSeen);
    }
    dBusy += static_cast<double>(MonoNs() - t0) / 1000.0;
  }
  bStop = true;
  for (int k = 0; k < kWorkers; k++) {
    aulAsk[k].fetch_add(1);
    FutexWake(&aulAsk[k]);
  }
  for (std::thread& t : vWorkers) t.join();
  return dBusy / static_cast<double>(nCycles);
}

void FlushStage(Samples* s, int k) {
  if (s->asemStage[k] != nullptr) semFlush(s->asemStage[k]);
}

// The real-time events of one cycle as the real-time cycle posts them.
EventParam RtpEvent(RTS_UI32 ulEvent) {
  EventParam ep{};
  ep.ulEvent = ulEvent;
  ep.ulProvider = CLASSID_CCmpOrimRtp;
  return ep;
}

// A positioning job for an axis that stands under control with none
// queued: to the other end of a stroke of 360 units at a quarter of its
// drive's speed and acceleration (some tens of cycles with the ring
// example's drives, most of them at the constant speed).
void QueueMove(Samples* s, size_t i) {
  CL_AxisSercDrv* a = s->vAxes[i];
  if (a->m_pAxisSm->m_eState != AXIS_STATE_READY || a->m_pAxisMJob->GetActualEntries() != 0) return;
  const CL_DriveOrim* d = a->m_pDriveOrim;
  const double dVel = 0.25 * 100.0 * d->GetIntMaxVel() / CL_DriveOrim::Vel_UpS2UpT(1.0);
  const double dAcc = 0.25 * 100.0 * d->GetIntMaxAcc() / CL_DriveOrim::Acc_UpSS2UpTT(1.0);
  s->vAtFar[i] = !s->vAtFar[i];
  const double dTarget = s->vAtFar[i] ? 360.0 : 0.0;
  if (a->m_pAxisMJob->PosStart2(dTarget, dVel, 0.0, dAcc, dAcc, 0.0, 0, ++s->lJobId) == 0) s->ullJobsQueued++;
}

void DriveWork(Samples* s) {
  // The stations as the real-time cycle and the IEC copy reach them.
  for (CL_Sercos3IODevice* p : s->vStations) p->RTDataReadCycle();
  for (CL_Sercos3IODevice* p : s->vStations) {
    p->InBitCopy(s->aucIecIn, 0, 0, 8 * sizeof s->aucIecIn);
    p->OutBitCopy(s->aucIecOut, 0, 0, 8 * sizeof s->aucIecOut);
  }
  for (CL_Sercos3IODevice* p : s->vStations) p->RTDataWriteCycle();
  if (s->iDriveWork == 3) {
    for (CL_AxisSercDrv* a : s->vAxes) a->RTDataReadCycle();
    for (size_t i = 0; i < s->vAxes.size(); i++) {
      QueueMove(s, i);
      s->vAxes[i]->Cycle();
    }
    for (CL_AxisSercDrv* a : s->vAxes) a->RTDataWriteCycle();
  } else if (s->iDriveWork == 1) {
    for (CL_AxisSercDrv* d : s->vDrives) d->Cycle();
    for (CL_AxisSercDrv* d : s->vDrives) d->RTDataReadCycle();
    for (CL_AxisSercDrv* d : s->vDrives) d->RTDataWriteCycle();
  } else if (s->iDriveWork == 2) {
    static EventParam s_aEvents[3] = {RtpEvent(EVT_CmpOrimRtp_AxisCycle), RtpEvent(EVT_CmpOrimRtp_RTDataReadCycle),
                                      RtpEvent(EVT_CmpOrimRtp_RTDataWriteCycle)};
    for (EventParam& ep : s_aEvents)
      for (ICmpEventCallback* p : s->vInstances) p->IEventCallback(&ep);
  }
}

// The rig's drives, handed to the component's instances as their objects.
std::vector<CL_AxisSercDrv*>* g_pvRigDrives = nullptr;
CL_Kel7ObjMitPar* RigDrive(S_LogicalAddress st) {
  return st.ulInstance < g_pvRigDrives->size() ? (*g_pvRigDrives)[st.ulInstance] : nullptr;
}

// One instance of the generic drive component per drive, made as its hook
// makes them; the callbacks the real-time cycle would post to.
std::vector<ICmpEventCallback*> ComponentInstances(std::vector<CL_AxisSercDrv*>& vDrives) {
  std::vector<ICmpEventCallback*> v;
  g_pvRigDrives = &vDrives;
  PF_CMP_ORIM_DEVICE_NEW pfSaved = CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive;
  CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = RigDrive;
  using Cmp = CL_CmpOrimDevice<CmpOrimDriveSercDrvRow>;
  for (size_t i = 0; i < vDrives.size(); i++) {
    RTS_RESULT r = ERR_OK;
    IBase* pBase = Cmp::CreateInstance(CLASSID_CCmpOrimDriveSercDrv, &r);
    auto* pDrv =
        pBase != nullptr ? static_cast<ICmpIoDrv*>(pBase->QueryInterface(pBase, ITFID_ICmpIoDrv, &r)) : nullptr;
    if (pDrv == nullptr) break;
    pDrv->IIoDrvCreate(nullptr, CLASSID_CCmpOrimDriveSercDrv, static_cast<int>(i), &r);
    v.push_back(static_cast<ICmpEventCallback*>(pBase->QueryInterface(pBase, ITFID_ICmpEventCallback, &r)));
  }
  CL_CmpOrimDriveSercDrvNeighbours::m_pfnNewDrive = pfSaved;
  g_pvRigDrives = nullptr;
  return v;
}

// The bare 32-drive ring's busy mean of this run, for the chains' runs.
double g_dBare32BusyUs = -1;
// Per ring size (8, 32): the bare ring's busy mean and the direct calls'.
double g_adBareBusyUs[2] = {-1, -1};
double g_adDirectBusyUs[2] = {-1, -1};
double g_adDirectWorkP50Us[2] = {-1, -1};
double g_adBareP999Us[2] = {-1, -1};
int RingIndex(unsigned nDrives) { return nDrives == 8 ? 0 : nDrives == 32 ? 1 : -1; }

// n chains: virtual encoder i drives logical encoder i, whose delay
// filter runs (10 ms) with the master's word moving; every other one
// with its engage stage and a phase move. Each group of 8 logical
// encoders feeds one sum encoder. With 32 chains one multi-input sum
// encoder adds 31 of the virtual encoders' words, each through a gear.
void CreateChains(int n) {
  auto* pVirt = new CL_VirtGebContr(n);
  auto* pLog = new CL_LogGebContr(n);
  pVirt->Init();
  pLog->Init();
  for (int i = 0; i < n; i++) {
    double dRef = 360.0 + i;
    g_pVirtGeb[i]->SchreibPar(3, &dRef);
    pLog->SetMasterEncoder(CL_LogGebContr::kLogAdr | ((i + 1) << 16), CL_VirtGebContr::kLogAdr | ((i + 1) << 16));
    int32_t lFilter = 10;
    g_pLogGeb[i]->SchreibPar(0x24, &lFilter);
    if (i % 2 == 0) {
      // Half the chains engage at their counter and run a long phase move.
      uint8_t ucOn = 1;
      g_pLogGeb[i]->SchreibPar(0x1B, &ucOn);
      g_pLogGeb[i]->SchreibPar(0x0E, &ucOn);
      double dVel = 1000.0, dTarget = 9999999.0;
      g_pLogGeb[i]->SchreibPar(0x11, &dVel);
      g_pLogGeb[i]->SchreibPar(0x0F, &dTarget);
    }
  }
  if (n == 32) {
    auto* pSumM = new CL_SumMEncContr(1);
    auto* pInM = new CL_SumMEncInContr(31);
    for (int i = 0; i < 31; i++) pInM->At(i)->SetObjParent(pSumM->At(0));
    pSumM->InitAfterNewObject();
    pInM->InitAfterSetFatherObject();
    for (int i = 0; i < 31; i++) {
      pInM->SetSMEncIn(CL_SumMEncInContr::kLogAdr | ((i + 1) << 16), CL_VirtGebContr::kLogAdr | ((i + 1) << 16));
      int32_t lGearOut = 3 + i;
      pInM->At(i)->SchreibPar(4, &lGearOut);
    }
  }
  const int nSum = n / SENCIN_OBJ_ANZMAX;
  if (nSum == 0) return;
  new CL_SumEncContr(nSum);
  auto* pIn = new CL_SumEncInContr(nSum * SENCIN_OBJ_ANZMAX);
  for (int i = 0; i < nSum * SENCIN_OBJ_ANZMAX; i++) g_pSumEncIn[i]->SetObjParent(g_pSumEnc[i / SENCIN_OBJ_ANZMAX]);
  pIn->Init();
  g_pSumEncContr->Init();
  for (int i = 0; i < nSum * SENCIN_OBJ_ANZMAX; i++)
    pIn->SetSEncIn(CL_SumEncInContr::kLogAdr | ((i + 1) << 16), CL_LogGebContr::kLogAdr | ((i + 1) << 16));
}

// n enabled inputs with 1000 lines and a 10 ms filter, each bound to its
// counter word as the board's start-up binds the FPGA's, running.
void CreateIncIns(Samples* s, int n) {
  CL_Quorvane::m_bSercosSyncState = true;
  for (int i = 0; i < n && i < static_cast<int>(std::size(s->auwCounter)); i++) {
    auto p = std::make_unique<CL_IncInQuorvanePC>(S_LogicalAddress{0x8027, static_cast<uint32_t>(i), 0});
    uint8_t ucOn = 1;
    int32_t lLines = 1000, lFilter = 10;
    p->SchreibPar(CL_IncIn::kTyp | 0x01, &ucOn);
    p->SchreibPar(CL_IncIn::kTyp | 0x06, &lLines);
    p->SchreibPar(CL_IncIn::kTyp | 0x04, &lFilter);
    p->CL_IncIn::InitAfterSetPar();
    p->SetRegisterAddress(&s->auwCounter[i]);
    p->m_lState = 3;
    s->vIncIn.push_back(std::move(p));
  }
}

// n enabled outputs in programmed mode, each set up on its own scripted
// terminal as the start-up sets it up, following the moving word.
void CreateIncOuts(Samples* s, int n) {
  CL_Quorvane::m_bSercosSyncState = true;
  for (int i = 0; i < n; i++) {
    const auto lTerminal = static_cast<int32_t>(0x72000000u | ((static_cast<uint32_t>(i) + 1u) << 16));
    s->vTerminals.push_back(std::make_unique<ScriptedEncTerminal>(lTerminal));
    s->vX4.push_back(std::make_unique<ScriptedEncConnector>(s->vTerminals.back().get(), 3));
    auto p = std::make_unique<CL_IncOut>(S_LogicalAddress{0x8028, static_cast<uint32_t>(i), 0});
    p->SetObjParent(s->vX4.back().get());
    p->InitAfterSetFatherObject();
    p->InitAfterSetPar();
    p->InitAfterIecProgLoaded();
    p->PutMasterAdr(&s->lOutWord);
    s->vIncOut.push_back(std::move(p));
  }
}

// n enabled physical encoders of type 0x27, ready, each bound to its own
// scripted terminal's channel 1 with its register access.
void CreatePhyGebs(Samples* s, int n) {
  CL_Quorvane::m_bSercosSyncState = true;
  for (int i = 0; i < n; i++) {
    const auto lTerminal = static_cast<int32_t>(0x72000000u | ((static_cast<uint32_t>(i) + 1u) << 16));
    s->vEncTerminals.push_back(std::make_unique<ScriptedEncTerminal>(lTerminal));
    s->vEncTerminals.back()->m_aEncoder[0].setSpeed(1.0);
    s->vX2.push_back(std::make_unique<ScriptedEncConnector>(s->vEncTerminals.back().get(), 1));
    auto p = std::make_unique<CL_PhyGeb>(S_LogicalAddress{0x800C, static_cast<uint32_t>(i), 0});
    p->InitAfterNewObject();
    p->SetObjParent(s->vX2.back().get());
    p->InitAfterSetFatherObject();
    p->m_pPhyGebMemory = new CL_PhyGebQuorvanePCMemory(p.get());
    p->m_lEncoderType = 0x27;
    p->CalcEncPara(false);
    p->m_lState = 10;
    s->vPhyGeb.push_back(std::move(p));
  }
}

void CreateEncTerminal(Samples* s) {
  CL_Quorvane::m_bSercosSyncState = true;
  s->pEncTerminal = std::make_unique<CL_TolbusVQ5Enc1>(S_LogicalAddress{0x8072, 0, 0});
  CL_TolbusVQ5Enc1* p = s->pEncTerminal.get();
  p->InitAfterNewObject();
  p->m_lBusAddr = 2;
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* apTx[3] = {&s->aEncTx[0], &s->aEncTx[1], &s->aEncTx[2]};
  QUORVANE_P_C_FPGA_TOLBUS_DATA_tag* apRx[3] = {&s->aEncRx[0], &s->aEncRx[1], &s->aEncRx[2]};
  p->SetModuleTransmitReceiveRef(&s->uwEncConfig, &s->uwEncError, apTx, apRx);
  p->m_lState = VQ_STATE_OPERATIONAL;
  p->m_bTolbusActiv = true;
}

// Status register 2 of the terminal's receive telegram 1 (data byte 3).
void StepEncTelegram(Samples* s) {
  s->ucEncCounter = static_cast<uint8_t>((s->ucEncCounter + 1) & 31);
  reinterpret_cast<volatile uint8_t*>(&s->aEncRx[1])[7] = s->ucEncCounter;
}

void DeletePhyGebs(Samples* s) {
  s->vPhyGeb.clear();
  s->vX2.clear();
  s->vEncTerminals.clear();
}

void DeleteIncOuts(Samples* s) {
  s->vIncOut.clear();
  s->vX4.clear();
  s->vTerminals.clear();
}

void DeleteChains() {
  delete g_pSumMEncInContr;
  delete g_pSumMEncContr;
  delete g_pSumEncInContr;
  delete g_pSumEncContr;
  delete g_pLogGebContr;
  delete g_pVirtGebContr;
}

// The probes' source: a logical encoder's position (0x09) and velocity
// (0x07) in the registry.
class ProbeSource final : public CL_Kel7ObjMitPar {
 public:
  explicit ProbeSource(CL_ObjVerwIdContr* pContr)
      : CL_Kel7ObjMitPar(0x0D010000, 0x10, pContr),
        m_Pos(-1e300, 1e300, 100.0, 0x0D000009, "AD", "Pos", this, &m_dPos, nullptr, nullptr, nullptr, nullptr),
        m_Vel(-1e300, 1e300, 360.0, 0x0D000007, "AD", "Vel", this, &m_dVel, nullptr, nullptr, nullptr, nullptr) {}
  double m_dPos = 0.0, m_dVel = 0.0;
  CL_Kel7DFloatPar m_Pos, m_Vel;
};

class ProbeAxis final : public CL_Axis {
 public:
  explicit ProbeAxis(int32_t lLogAdr)
      : CL_Axis(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr), 0x100, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return m_pSercosSlave; }
};

struct ProbeRig {
  bool bOwnRegistry = false;
  std::unique_ptr<CL_ObjVerwIdContr> pEncContr;
  std::unique_ptr<ProbeSource> pSource;
  std::vector<std::unique_ptr<ProbeAxis>> vAxes;
  std::vector<std::unique_ptr<CL_DriveKMR48>> vDrives;
  std::unique_ptr<CL_SercosIOMInContr> pContr;
  uint64_t ullCaptures = 0;
};

// n probes in touch-probe mode, two on each of n / 2 integrated drives
// beside the ring, taken through the run-up as the drive I/O takes them,
// and armed on the rising edge.
ProbeRig* CreateProbes(int n) {
  auto* r = new ProbeRig;
  if (g_pObjVerwObjektContr == nullptr) {
    new CL_ObjVerwObjektContr(0);
    r->bOwnRegistry = true;
  }
  r->pEncContr = std::make_unique<CL_ObjVerwIdContr>(0x0D000000, 4);
  g_pObjVerwObjektContr->AddObjekt(r->pEncContr.get(), 0x0D000000u);
  r->pSource = std::make_unique<ProbeSource>(r->pEncContr.get());
  r->pEncContr->AddObjekt(r->pSource.get());
  r->pContr = std::make_unique<CL_SercosIOMInContr>(n, CL_SercosIOMInContr::kLogAdr, 0x19);
  for (int k = 0; k < n / 2; k++) {
    const auto lLogAdr = static_cast<int32_t>(0x84000000u | (static_cast<uint32_t>(k + 1) << 16));
    r->vAxes.push_back(std::make_unique<ProbeAxis>(lLogAdr));
    r->vDrives.push_back(std::make_unique<CL_DriveKMR48>(lLogAdr));
    ProbeAxis& a = *r->vAxes.back();
    CL_DriveKMR48& d = *r->vDrives.back();
    a.m_pSercosSlave = &d;
    a.m_pDriveOrim = &d;
    d.Init(&a);
    d.m_lSlaveType = 1;
    d.m_bPosDelayDataFromSercos = 0;
    d.m_dPositionToSercosDelayMsConst = 0.25;
  }
  int32_t lMode = CL_SercosIOMIn::kModeTouchProbe;
  for (int i = 0; i < n; i++) {
    CL_SercosIOMIn* p = r->pContr->Objekt(i);
    p->m_pkel7parzugrParent = r->vAxes[static_cast<size_t>(i / 2)].get();
    p->SetUserMode(&lMode);
  }
  r->pContr->InitAfterSetFatherObject();
  r->pContr->ChangeToPhase0Callback();
  r->pContr->ChangeToPhase1Callback();
  for (auto& d : r->vDrives) {
    QSMD_CONNECTION mdt{}, at{};
    bool bFlag = true;
    d->ConfigureConnection(true, &mdt, &at, &bFlag);
  }
  r->pContr->ChangeToPhase4Callback();
  for (int i = 0; i < n; i++)
    r->pContr->TPEdge(r->pContr->Objekt(i)->GibLogAdr(), 0x0D010000, 0, true, -1e9, 1e9);
  return r;
}

// Cycle i's reports: each drive's probes report a rising capture in one
// cycle of ten, none in the others.
void ReportCaptures(ProbeRig* r, size_t i) {
  const uint16_t uw = (i % 10) == 0 ? 0xA123 : 0x0000;
  for (int k = 0; k < static_cast<int>(r->vDrives.size()); k++)
    for (int iSlot = 0; iSlot < 2; iSlot++) {
      CL_SercosIOMIn* p = r->pContr->Objekt(2 * k + iSlot);
      if (p != nullptr && p->m_puwATRef != nullptr) *p->m_puwATRef = uw;
    }
}

// What an IEC task does between cycles: a captured probe armed again.
void RearmProbes(ProbeRig* r) {
  for (int i = 0; CL_SercosIOMIn* p = r->pContr->Objekt(i); i++)
    if (p->m_lCaptureState == CL_IOMInBase::kStateCaptured) {
      r->ullCaptures++;
      r->pContr->TPEdge(p->GibLogAdr(), 0x0D010000, 0, true, -1e9, 1e9);
    }
}

void DeleteProbes(ProbeRig* r) {
  r->pContr.reset();
  for (auto& a : r->vAxes) {
    a->m_pDriveOrim = nullptr;
    a->m_pSercosSlave = nullptr;
  }
  r->vDrives.clear();
  r->vAxes.clear();
  r->pSource.reset();
  r->pEncContr.reset();
  if (r->bOwnRegistry) delete g_pObjVerwObjektContr;
  delete r;
}

int CycleTask(_Vx_usr_arg_t a) {
  auto* s = reinterpret_cast<Samples*>(a);
  for (size_t i = 0; i < kCycles; i++) {
    uint32_t ulWaitUs = 0, ulAt = 0;
    const int64_t t0 = MonoNs();
    s->pMaster->CycleSync(true, &ulWaitUs, &ulAt);
    const int64_t t1 = MonoNs();
    if (s->pMaster->m_bCycleReceived && g_pSercos3Interrupt->m_bLateCycle) s->nLate++;
    s->aullCycle[i] = s->pCore->cycles();
    FlushStage(s, 0);
    const uint32_t ulInts = static_cast<uint32_t>(CL_Sercos3Interrupt::GetInt0Count());
    if (!s->vIncIn.empty()) {
      // The encoders turn; then the inputs' event.
      for (size_t k = 0; k < s->vIncIn.size(); k++) s->auwCounter[k] = static_cast<uint16_t>(s->auwCounter[k] + 4);
      for (const auto& p : s->vIncIn) p->Cycle();
    }
    int64_t llSimNs = 0;
    if (!s->vPhyGeb.empty()) {
      // The terminals' telegrams with the encoders' samples (the
      // simulated hardware's time, not counted as busy); then the
      // encoders' event.
      const int64_t tSim = MonoNs();
      for (const auto& p : s->vEncTerminals) {
        p->m_aEncoder[0].advance(0.001);
        p->SampleEncoder(1);
      }
      llSimNs = MonoNs() - tSim;
      for (const auto& p : s->vPhyGeb) p->Cycle();
    }
    if (s->pEncTerminal) {
      // This cycle's telegram is there (the bus's part, not counted as
      // busy); then the terminal's wait and check.
      const int64_t tSim = MonoNs();
      StepEncTelegram(s);
      llSimNs += MonoNs() - tSim;
      if (s->pEncTerminal->WaitOnRealtimeDataReceivied() != 0) s->ullEncWaitsMissed++;
      s->pEncTerminal->VerifyRealtimeData();
    }
    if (!s->vIncOut.empty()) {
      // The terminals' telegrams; then the outputs' event.
      for (const auto& p : s->vTerminals) p->Step(1);
      for (const auto& p : s->vIncOut) p->Cycle();
    }
    if (s->bChains) {
      // The motion cycle's order: the masters, the multi-input sum
      // encoders, the logical encoders, the sum encoders.
      const int64_t tChain = MonoNs();
      g_pVirtGebContr->Cycle();
      if (g_pSumMEncContr != nullptr) g_pSumMEncContr->Cycle();
      g_pLogGebContr->Cycle();
      if (g_pSumEncContr != nullptr) g_pSumEncContr->Cycle();
      s->adChainUs[i] = static_cast<double>(MonoNs() - tChain) / 1000.0;
    }
    FlushStage(s, 1);
    FlushStage(s, 2);
    const int64_t tWork = MonoNs();
    DriveWork(s);
    s->adWorkUs[i] = static_cast<double>(MonoNs() - tWork) / 1000.0;
    FlushStage(s, 3);
    if (s->pProbes != nullptr) {
      // The drives' reports came with the AT (the simulated drives' part,
      // not counted as busy); then the probes' step.
      ReportCaptures(s->pProbes, i);
      const int64_t tProbe = MonoNs();
      g_pSercosIOMInContrM_IN3->Cycle();
      s->adProbeUs[i] = static_cast<double>(MonoNs() - tProbe) / 1000.0;
    }
    FlushStage(s, 4);
    s->pMaster->CycleEnd(false);
    s->pMaster->CycleWriteCheck(ulInts);
    const int64_t t2 = MonoNs();
    s->allStartNs[i] = t1;
    const double dSync = static_cast<double>(t1 - t0) / 1000.0 - ulWaitUs;
    s->adBusyUs[i] = std::max(0.0, dSync) + static_cast<double>(t2 - t1 - llSimNs) / 1000.0;
    if (s->pProbes != nullptr) RearmProbes(s->pProbes);
  }
  s->bDone = true;
  return 0;
}

std::string Output(const std::string& cmd) { return sercos3test::RunCommand(cmd); }

// A number cyclictest printed after the label, -1 when absent.
double CyclictestField(const std::string& sOut, const char* pcLabel) {
  const size_t at = sOut.find(pcLabel);
  return at == std::string::npos ? -1 : std::atof(sOut.c_str() + at + std::strlen(pcLabel));
}

bool HaveCyclictest() { return std::system("command -v cyclictest >/dev/null 2>&1") == 0; }

// The core's cycles the task made no pass for. A pass reads the core's
// count once its cycle has ended, before or after the next one began, so
// a read may be one ahead: the count less the pass number, at its least
// over the first and over the last few passes, moves only by the cycles
// missed in between.
double CyclesMissed(const uint64_t (&aullCycle)[kCycles]) {
  constexpr size_t kEdge = 11;
  auto least = [&](size_t from) {
    double d = 1e18;
    for (size_t i = from; i < from + kEdge; ++i)
      d = std::min(d, static_cast<double>(aullCycle[i] - aullCycle[0]) - static_cast<double>(i));
    return d;
  };
  return least(kCycles - kEdge) - least(0);
}

// The lateness percentile the floor reported, from its JSON; negative
// when it could not be run.
double g_dFloorP999 = -1;

// A generic axis at (0x8066, i, 0) on the rig, configured as the ring
// example configures its drives; the caller deletes it after the rig.
CL_AxisSercDrv* RingAxis(MasterRunUp& rig, unsigned i) {
  bool bOk = false;
  CL_AxisSercDrv* p = rig.MakeAxis(i, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS,
                                   static_cast<uint16_t>(i + 1), &bOk);
  if (p != nullptr) rig.AddDevice(p, 0x8066, i);
  return bOk ? p : nullptr;
}

// The generic axes' run per ring size (8, 32): the added busy time per
// axis, and the axes' own work per axis as timed in each cycle.
double g_adAxisUs[2] = {-1, -1};
double g_adAxisWorkUs[2] = {-1, -1};
double g_adBareMaxUs[2] = {-1, -1};

void BM_Sercos3Cycle1ms(benchmark::State& state) {
  const unsigned nDrives = static_cast<unsigned>(state.range(0));
  const int nChains = static_cast<int>(state.range(1));
  const int iDriveWork = static_cast<int>(state.range(2));
  const int nIncIn = static_cast<int>(state.range(3));
  const int nIncOut = static_cast<int>(state.range(4));
  const int nPhyGeb = static_cast<int>(state.range(5));
  const bool bFast = state.range(6) != 0;
  const unsigned nStations = static_cast<unsigned>(state.range(7));
  const int nProbes = static_cast<int>(state.range(8));
  const int nEncTerminals = static_cast<int>(state.range(9));
  auto samples = std::make_unique<Samples>();
  int nAxesReady = -1;  // the axes under control after the warm-up
  for (auto _ : state) {
    const std::string nvram = "/tmp/s3-cycle-bench-" + std::to_string(getpid());
    std::unique_ptr<Board> board = Board::create(*boardVariant(0), nvram.c_str());
    if (!board) {
      state.SkipWithError("no board");
      return;
    }
    SimSercos3Bus::Description ring = DriverRunUp::Drives(nDrives);
    for (unsigned k = 0; k < nStations; ++k) {
      SimSercos3Bus::SlaveSpec st;
      st.section = "S" + std::to_string(k + 1);
      st.kind = SimSercos3Slave::Kind::IoStation;
      st.address = static_cast<uint16_t>(nDrives + k + 1);
      st.firmware = "0.54";
      st.station.inputBytes = st.station.outputBytes = kStationBytes;
      ring.slaves.push_back(st);
    }
    board->chip<SimSercos3Bus>("Sercos III bus")->configure(ring);
    const uintptr_t bar1 = board->windowBase(0x10EE, 0x0302, 1);
    // The run-up at one tick a millisecond, as its waits expect; the
    // cycle then at the system's 4000 Hz.
    sysClkRateSet(1000);
    host::runInTaskFn([&] {
      iaTimestampFreqUpdate();
      CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
    });
    auto rig = std::make_unique<MasterRunUp>();
    bool bUp = rig->Open(bar1, "/tmp/s3-cycle-bench-card-" + std::to_string(getpid()));
    CL_Sercos3* pMaster = rig->m_pMaster;
    if (bUp) {
      rig->m_pController->m_iAxisMax = static_cast<int>(nDrives);
      bUp = rig->InitCore() == 0 && rig->StartPump();
    }
    std::vector<CL_AxisSercDrv*> vAxes;
    for (unsigned i = 0; bUp && i < nDrives; ++i) {
      if (iDriveWork == 3) {
        vAxes.push_back(RingAxis(*rig, i));
        bUp = vAxes.back() != nullptr;
      } else {
        bUp = rig->AddDrive(i, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS,
                            static_cast<uint16_t>(i + 1)) != nullptr;
      }
    }
    std::vector<CL_Sercos3IODevice*> vStations;
    for (unsigned k = 0; bUp && k < nStations; ++k) {
      // Found by its topology address, without modules, its data as long
      // as a layout of 16 bytes each way makes them.
      host::runInTaskFn([&] {
        auto* p = new CL_Sercos3IODevice(S_LogicalAddress{CL_Sercos3IODevice::kModuleType, k, 0}, 0, nullptr, 1);
        rig->AddDevice(p, CL_Sercos3IODevice::kModuleType, k);
        p->InitAfterNewObject();
        p->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
        p->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
        p->m_uwConfiguredTopologyAddress = static_cast<uint16_t>(nDrives + k + 1);
        p->m_uwByteSizeInputConnection = p->m_uwByteSizeOutputConnection = 4 + kStationBytes;
        vStations.push_back(p);
      });
    }
    for (int iPhase = 0; bUp && iPhase <= 4; ++iPhase) {
      const int64_t t0 = MonoNs();
      const int32_t l = rig->Change(iPhase);
      const double dS = static_cast<double>(MonoNs() - t0) / 1e9;
      std::printf("%u drives: change to phase %d: 0x%X in %.2f s%s\n", nDrives, iPhase, static_cast<unsigned>(l), dS,
                  rig->m_iUnendedPhase == iPhase ? " (did not end)" : "");
      bUp = l == 0 && rig->m_iUnendedPhase < 0;
    }
    if (bUp) {
      host::runInTaskFn([&] {
        // From here the master's own cycle runs the driver.
        rig->StopPump();
        // In clock-hook mode the cycle keeps the run-up's cycle time
        // (phases 0 to 2 ran at a slower one): the configured 1 ms.
        std::printf("%u drives: run-up cycle %u ns, phase 4 cycle %d ns\n", nDrives,
                    static_cast<unsigned>(pMaster->m_rHwInit.ulQSMD_CycleTimeP0_P2),
                    static_cast<int>(pMaster->m_lCycleTimeNs));
        pMaster->m_rHwInit.ulQSMD_CycleTimeP0_P2 = 1000000;
        // Through the controller, whose rate the clock hook reads.
        bUp = rig->m_pController->SetSysClockRate(4000) == 0;
        // The run-up left its request for interrupt mode (phases 3 and
        // 4), which the first wait would take up; the cycle interrupt is
        // not connected here, so every wait would end in its time-out.
        g_pSercos3Interrupt->m_bChangeToEndOfCycleSemaphore = false;
        g_pSercos3Interrupt->m_bChangeToSystemTickCycleSemaphore = false;
        g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore = true;
        g_pSercos3Interrupt->m_lTickCycleCounter = 1;
      });
      bUp = bUp && pMaster->m_lPhase == 4 &&
            pMaster->m_lRecognizedDevices == static_cast<int32_t>(nDrives + nStations);
    }
    if (!bUp) {
      host::runInTaskFn([&] { rig->StopPump(); });
      rig->Close();
      host::runInTaskFn([&] {
        for (CL_AxisSercDrv* a : vAxes) delete a;
        for (CL_Sercos3IODevice* p : vStations) delete p;
      });
      board.reset();
      std::remove(nvram.c_str());
      state.SkipWithError("run-up to phase 4 failed");
      return;
    }
    samples->pMaster = pMaster;
    samples->bChains = nChains > 0;
    samples->iDriveWork = iDriveWork;
    samples->vDrives = rig->m_mgr.drives;
    samples->vAxes = vAxes;
    samples->vAtFar.assign(vAxes.size(), false);
    samples->vStations = vStations;
    if (iDriveWork == 2) host::runInTaskFn([&] { samples->vInstances = ComponentInstances(samples->vDrives); });
    if (nChains > 0) host::runInTaskFn([&] { CreateChains(nChains); });
    if (nIncIn > 0) host::runInTaskFn([&] { CreateIncIns(samples.get(), nIncIn); });
    if (nIncOut > 0) host::runInTaskFn([&] { CreateIncOuts(samples.get(), nIncOut); });
    if (nPhyGeb > 0) host::runInTaskFn([&] { CreatePhyGebs(samples.get(), nPhyGeb); });
    if (nEncTerminals > 0) host::runInTaskFn([&] { CreateEncTerminal(samples.get()); });
    if (nProbes > 0) host::runInTaskFn([&] { samples->pProbes = CreateProbes(nProbes); });
    samples->pCore = board->chip<SimSercos3Core>("Sercos III master core");
    std::vector<TASK_ID> vFast;
    if (bFast) {
      // As the motion cycle flushes them: with the stages' trigger on.
      g_pFastSamples = samples.get();
      samples->nFastDrives = nDrives;
      for (SEM_ID& sem : samples->asemStage) sem = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
      host::runInTaskFn([&] {
        for (int k = 0; k < 5; k++)
          vFast.push_back(taskSpawn("tFastTask", 17 + std::min(k, 3), VX_FP_TASK, 100000,
                                    reinterpret_cast<FUNCPTR>(&FastTask), static_cast<_Vx_usr_arg_t>(k)));
      });
    }
    host::tickHookAdd(&ClockHook, nullptr);
    if (iDriveWork == 3) {
      // The warm-up: the axes enabled, standing and on their first jobs;
      // its samples are overwritten by the run measured.
      host::runInTaskFn([&] {
        const uint8_t ucOn = 1;
        for (CL_AxisSercDrv* a : vAxes) {
          // What the controller object's boot and the bus's run-up release
          // in talo4, then the user's enable.
          CL_AxisCtrl* pCtrl = a->GetAxisCtrlRef();
          pCtrl->SysSetControllerEnable();
          pCtrl->SysResetControllerStop();
          pCtrl->SercosSetControllerEnable();
          pCtrl->SetControllerEnableSet(const_cast<uint8_t*>(&ucOn));
        }
        taskSpawn("tS3Cycle", kCyclePriority, VX_FP_TASK, 100000, reinterpret_cast<FUNCPTR>(&CycleTask),
                  reinterpret_cast<_Vx_usr_arg_t>(samples.get()));
        while (!samples->bDone) taskDelay(40);
      });
      samples->bDone = false;
      samples->nLate = 0;
      nAxesReady = 0;
      for (CL_AxisSercDrv* a : vAxes) {
        const E_AxisState e = a->m_pAxisSm->m_eState;
        nAxesReady += e == AXIS_STATE_READY || e == AXIS_STATE_MASTER_JOB ? 1 : 0;
      }
      std::printf("%u axes: %d under control after the warm-up, standing or on a job (the first's status word "
                  "0x%04X), %llu jobs queued\n",
                  nDrives, nAxesReady, vAxes[0]->m_pDriveOrim->GetSercosStatusWord(),
                  static_cast<unsigned long long>(samples->ullJobsQueued));
      samples->ullJobsQueued = 0;
    }
    // cyclictest beside the cycle, for as many cycles of the same period;
    // its histogram's overflows are the wake-ups later than one cycle.
    std::string sCyclictest;
    std::thread cyclictest;
    if (HaveCyclictest())
      cyclictest = std::thread([&] {
        sCyclictest = Output("cyclictest -q -i 1000 -l " + std::to_string(kCycles) + " -h 1000 2>&1");
      });
    const uint32_t ulLost0 = g_pSercos3Interrupt->m_ulLostCycles;
    host::runInTaskFn([&] {
      taskSpawn("tS3Cycle", kCyclePriority, VX_FP_TASK, 100000, reinterpret_cast<FUNCPTR>(&CycleTask),
                reinterpret_cast<_Vx_usr_arg_t>(samples.get()));
      while (!samples->bDone) taskDelay(40);
    });
    samples->ulLost = g_pSercos3Interrupt->m_ulLostCycles - ulLost0;
    if (bFast) {
      samples->bFastStop = true;
      for (SEM_ID sem : samples->asemStage) semFlush(sem);
      host::runInTaskFn([] { taskDelay(40); });
    }
    host::tickHookRemove(&ClockHook, nullptr);
    if (cyclictest.joinable()) cyclictest.join();
    samples->dCyclictestLate = CyclictestField(sCyclictest, "# Histogram Overflows:");
    samples->dCyclictestMaxUs = CyclictestField(sCyclictest, "# Max Latencies:");
    host::runInTaskFn([&] { pMaster->m_bSerconInitialised = false; });
    if (nChains > 0) host::runInTaskFn([] { DeleteChains(); });
    if (nIncIn > 0) host::runInTaskFn([&] { samples->vIncIn.clear(); });
    if (nIncOut > 0) host::runInTaskFn([&] { DeleteIncOuts(samples.get()); });
    if (nPhyGeb > 0) host::runInTaskFn([&] { DeletePhyGebs(samples.get()); });
    if (nEncTerminals > 0) host::runInTaskFn([&] { samples->pEncTerminal.reset(); });
    if (samples->pProbes != nullptr) {
      std::printf("%d probes: %llu captures taken and armed again\n", nProbes,
                  static_cast<unsigned long long>(samples->pProbes->ullCaptures));
      host::runInTaskFn([&] { DeleteProbes(samples->pProbes); });
      samples->pProbes = nullptr;
    }
    rig->Close();
    host::runInTaskFn([&] {
      for (CL_AxisSercDrv* a : vAxes) delete a;
      for (CL_Sercos3IODevice* p : vStations) delete p;
    });
    samples->vAxes.clear();
    samples->vStations.clear();
    board.reset();
    std::remove(nvram.c_str());
  }
  std::vector<double> busy(samples->adBusyUs, samples->adBusyUs + kCycles), late, slotLate;
  for (size_t i = 0; i < kCycles; i++) {
    const int64_t llSince = samples->allStartNs[i] - samples->allStartNs[0];
    late.push_back(static_cast<double>(llSince - static_cast<int64_t>(i) * 1000000) / 1000.0);
    const auto llSlots = static_cast<int64_t>(samples->aullCycle[i] - samples->aullCycle[0]);
    slotLate.push_back(static_cast<double>(llSince - llSlots * 1000000) / 1000.0);
  }
  // Both against their grid through the earliest start, as the floor: a
  // late first start would make every later one look early.
  for (std::vector<double>* pv : {&late, &slotLate}) {
    const double dEarliest = *std::min_element(pv->begin(), pv->end());
    for (double& d : *pv) d -= dEarliest;
  }
  double dBusy = 0, dLate = 0;
  for (double d : busy) dBusy += d;
  for (double d : late) dLate += d;
  state.counters["drives"] = nDrives;
  state.counters["chains"] = nChains;
  state.counters["inputs"] = nIncIn;
  state.counters["outputs"] = nIncOut;
  state.counters["phys_encoders"] = nPhyGeb;
  state.counters["probes"] = nProbes;
  state.counters["enc_terminals"] = nEncTerminals;
  if (nEncTerminals > 0) {
    state.counters["enc_waits_missed"] = static_cast<double>(samples->ullEncWaitsMissed);
    if (g_dBare32BusyUs > 0 && nDrives == 32) state.counters["enc_terminal_to_bare"] = dBusy / kCycles / g_dBare32BusyUs;
  }
  if (nProbes > 0) {
    double dProbe = 0;
    for (double d : samples->adProbeUs) dProbe += d;
    state.counters["probe_work_mean_us"] = dProbe / kCycles;
    const int iProbeRing = RingIndex(nDrives);
    if (iProbeRing >= 0 && g_adBareBusyUs[iProbeRing] > 0)
      state.counters["probes_to_bare"] = dBusy / kCycles / g_adBareBusyUs[iProbeRing];
  }
  state.counters["busy_mean_us"] = dBusy / kCycles;
  if (nDrives == 32 && nChains == 0 && iDriveWork == 0 && nIncIn == 0 && nIncOut == 0 && nPhyGeb == 0 && !bFast &&
      nProbes == 0 && nEncTerminals == 0)
    g_dBare32BusyUs = dBusy / kCycles;
  state.counters["drive_work"] = iDriveWork;
  const double dP999 = Percentile(late, 0.999);
  if (const int iRing = RingIndex(nDrives); iRing >= 0 && bFast) {
    uint64_t ullMin = UINT64_MAX, ullMax = 0;
    for (uint64_t ull : samples->aullFastRuns) {
      ullMin = std::min<uint64_t>(ullMin, ull);
      ullMax = std::max<uint64_t>(ullMax, ull);
    }
    state.counters["fast_runs_min"] = static_cast<double>(ullMin);
    state.counters["fast_runs_max"] = static_cast<double>(ullMax);
    const double dFloorUs = HostHandOverFloorUs(2000);
    state.counters["fast_floor_busy_us"] = dFloorUs;
    state.counters["fast_busy_to_floor"] = dBusy / kCycles / dFloorUs;
    if (g_adBareBusyUs[iRing] > 0) state.counters["fast_busy_to_unbound"] = dBusy / kCycles / g_adBareBusyUs[iRing];
    if (g_adBareP999Us[iRing] > 0) state.counters["fast_p999_to_unbound"] = dP999 / g_adBareP999Us[iRing];
    std::printf("%u drives, fast tasks: busy %.2f us (unbound %.2f), p99.9 lateness %.1f us (unbound %.1f), "
                "runs per task %llu..%llu of %zu cycles\n",
                nDrives, dBusy / kCycles, g_adBareBusyUs[iRing], dP999, g_adBareP999Us[iRing],
                static_cast<unsigned long long>(ullMin), static_cast<unsigned long long>(ullMax), kCycles);
  } else if (nStations > 0) {
    const std::vector<double> vWork(samples->adWorkUs, samples->adWorkUs + kCycles);
    double dWork = 0;
    for (double d : vWork) dWork += d;
    state.counters["stations"] = nStations;
    state.counters["station_work_us"] = dWork / kCycles;
    if (g_adBareBusyUs[0] > 0 && nDrives == 8) state.counters["stations_to_bare"] = dBusy / kCycles / g_adBareBusyUs[0];
    std::printf("%u drives, %u stations: busy %.2f us (bare %.2f), stations' work %.2f us\n", nDrives, nStations,
                dBusy / kCycles, g_adBareBusyUs[0], dWork / kCycles);
  } else if (const int iRing = RingIndex(nDrives);
             iRing >= 0 && nChains == 0 && nIncIn == 0 && nIncOut == 0 && nPhyGeb == 0 && nProbes == 0 &&
             nEncTerminals == 0) {
    const double dMean = dBusy / kCycles;
    if (iDriveWork == 0) g_adBareBusyUs[iRing] = dMean;
    if (iDriveWork == 0) g_adBareP999Us[iRing] = dP999;
    if (iDriveWork == 0) g_adBareMaxUs[iRing] = *std::max_element(busy.begin(), busy.end());
    if (iDriveWork == 1) g_adDirectBusyUs[iRing] = dMean;
    if (iDriveWork != 0 && g_adBareBusyUs[iRing] > 0) state.counters["work_us"] = dMean - g_adBareBusyUs[iRing];
    const double dDirect = g_adDirectBusyUs[iRing] - g_adBareBusyUs[iRing];
    if (iDriveWork == 3 && g_adBareBusyUs[iRing] > 0) {
      g_adAxisUs[iRing] = (dMean - g_adBareBusyUs[iRing]) / nDrives;
      state.counters["axes_to_bare"] = dMean / g_adBareBusyUs[iRing];
      state.counters["axis_us"] = g_adAxisUs[iRing];
      state.counters["jobs_queued"] = static_cast<double>(samples->ullJobsQueued);
      state.counters["axes_ready"] = nAxesReady;
      if (iRing == 1 && g_adAxisUs[0] > 0) state.counters["axis_us_to_8"] = g_adAxisUs[1] / g_adAxisUs[0];
    }
    if (iDriveWork == 2 && g_adBareBusyUs[iRing] > 0 && g_adDirectBusyUs[iRing] > 0 && dDirect > 0)
      state.counters["component_to_direct"] = (dMean - g_adBareBusyUs[iRing]) / dDirect;
    if (iDriveWork != 0) {
      const std::vector<double> vWork(samples->adWorkUs, samples->adWorkUs + kCycles);
      double dWork = 0;
      for (double d : vWork) dWork += d;
      const double dP50 = Percentile(vWork, 0.5);
      state.counters["work_mean_us"] = dWork / kCycles;
      state.counters["work_p50_us"] = dP50;
      if (iDriveWork == 1) g_adDirectWorkP50Us[iRing] = dP50;
      if (iDriveWork == 2 && g_adDirectWorkP50Us[iRing] > 0)
        state.counters["work_to_direct"] = dP50 / g_adDirectWorkP50Us[iRing];
      if (iDriveWork == 3) {
        g_adAxisWorkUs[iRing] = dWork / kCycles / nDrives;
        state.counters["axis_work_us"] = g_adAxisWorkUs[iRing];
        if (iRing == 1 && g_adAxisWorkUs[0] > 0)
          state.counters["axis_work_to_8"] = g_adAxisWorkUs[1] / g_adAxisWorkUs[0];
        std::printf("%u axes: busy t %.2f us (max %.2f), bare t0 %.2f us (max %.2f), t/t0 %.2f; per axis %.3f us "
                    "from the busy means, %.3f us timed in the cycle\n",
                    nDrives, dMean, *std::max_element(busy.begin(), busy.end()), g_adBareBusyUs[iRing],
                    g_adBareMaxUs[iRing], g_adBareBusyUs[iRing] > 0 ? dMean / g_adBareBusyUs[iRing] : -1.0,
                    g_adAxisUs[iRing], g_adAxisWorkUs[iRing]);
      }
    }
  }
  if ((nChains > 0 || nIncIn > 0 || nIncOut > 0 || nPhyGeb > 0) && g_dBare32BusyUs > 0)
    state.counters["busy_to_bare"] = dBusy / kCycles / g_dBare32BusyUs;
  if (nChains > 0) {
    const std::vector<double> vChain(samples->adChainUs, samples->adChainUs + kCycles);
    double dChain = 0;
    for (double d : vChain) dChain += d;
    state.counters["chain_work_mean_us"] = dChain / kCycles;
    state.counters["chain_work_p50_us"] = Percentile(vChain, 0.5);
  }
  state.counters["busy_max_us"] = *std::max_element(busy.begin(), busy.end());
  state.counters["late_min_us"] = *std::min_element(late.begin(), late.end());
  state.counters["late_max_us"] = *std::max_element(late.begin(), late.end());
  state.counters["late_mean_us"] = dLate / kCycles;
  state.counters["late_p999_us"] = dP999;
  state.counters["slot_late_max_us"] = *std::max_element(slotLate.begin(), slotLate.end());
  state.counters["slot_late_p999_us"] = Percentile(slotLate, 0.999);
  state.counters["cycles_missed"] = CyclesMissed(samples->aullCycle);
  state.counters["cycles_lost"] = samples->ulLost;
  state.counters["cycles_late"] = static_cast<double>(samples->nLate);
  if (samples->dCyclictestLate >= 0) {
    state.counters["cyclictest_late_beyond_cycle"] = samples->dCyclictestLate;
    state.counters["cyclictest_max_us"] = samples->dCyclictestMaxUs;
  }
  if (bFast) {
    for (SEM_ID& sem : samples->asemStage) {
      semDelete(sem);
      sem = nullptr;
    }
  }
  if (g_dFloorP999 > 0) {
    state.counters["floor_p999_us"] = g_dFloorP999;
    state.counters["p999_to_floor"] = dP999 / g_dFloorP999;
  }
}
BENCHMARK(BM_Sercos3Cycle1ms)
    ->Args({8, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    ->Args({8, 0, 1, 0, 0, 0, 0, 0, 0, 0})
    ->Args({8, 0, 2, 0, 0, 0, 0, 0, 0, 0})
    ->Args({8, 0, 0, 0, 0, 0, 1, 0, 0, 0})
    ->Args({8, 0, 0, 0, 0, 0, 0, 0, 2, 0})
    ->Args({8, 0, 0, 0, 0, 0, 0, 0, 16, 0})
    ->Args({32, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 1, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 2, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 0, 0, 1, 0, 0, 0})
    ->Args({32, 1, 0, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 8, 0, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 32, 0, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 1, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 8, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 32, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 1, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 8, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 32, 0, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 0, 1, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 0, 8, 0, 0, 0, 0})
    ->Args({32, 0, 0, 0, 0, 32, 0, 0, 0, 0})
    ->Args({8, 0, 3, 0, 0, 0, 0, 0, 0, 0})
    ->Args({32, 0, 3, 0, 0, 0, 0, 0, 0, 0})
    ->Args({8, 0, 0, 0, 0, 0, 0, 1, 0, 0})
    ->Args({8, 0, 0, 0, 0, 0, 0, 8, 0, 0})
    ->Args({32, 0, 0, 0, 0, 0, 0, 0, 0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The floor's 99.9th percentile of lateness, run before the master's.
void RunFloor() {
#ifdef SERCOS3_BENCH_FLOOR
  const std::string json = Output(std::string(SERCOS3_BENCH_FLOOR) + " --benchmark_format=json 2>/dev/null");
  const size_t at = json.find("\"late_p999_us\":");
  if (at != std::string::npos) g_dFloorP999 = std::atof(json.c_str() + at + 15);
  std::printf("floor (motion cycle on its double): late_p999_us=%.1f\n", g_dFloorP999);
#else
  std::printf("floor: not built\n");
#endif
}

}  // namespace

static void PrintGoals() {
  if (g_dFloorP999 > 0)
    std::printf("goal: 99.9th percentile of lateness with 32 drives at most 1.5 x the floor's (%.1f us)\n",
                1.5 * g_dFloorP999);
  if (g_dBare32BusyUs > 0)
    std::printf("goal: busy mean with 32 encoder chains at most 1.25 x the bare 32-drive ring's (%.2f us)\n",
                1.25 * g_dBare32BusyUs);
  if (g_dBare32BusyUs > 0)
    std::printf("goal: busy mean with 32 incremental inputs or outputs at most 1.3 x the bare 32-drive ring's "
                "(%.2f us)\n",
                1.3 * g_dBare32BusyUs);
  if (g_dBare32BusyUs > 0)
    std::printf("goal: busy mean with 32 physical encoders at most 1.5 x the bare 32-drive ring's (%.2f us)\n",
                1.5 * g_dBare32BusyUs);
  printf("goal: with a task bound to each of the five stages, busy mean at most 1.2 x and the 99.9th percentile of "
         "lateness at most 1.5 x the same ring's without (fast_busy_to_unbound, fast_p999_to_unbound); one run per "
         "cycle each\n");
  printf("goal: with 32 drives the component's added busy time at most 1.1 x the direct calls' "
         "(component_to_direct, work_to_direct <= 1.1)\n");
  printf("goal: with generic axes running positioning jobs t(8) at most 2 x and t(32) at most 5 x the bare ring's "
         "(axes_to_bare), the time per axis at 32 at most 1.25 x that at 8 (axis_us_to_8; timed in the cycle "
         "axis_work_to_8)\n");
  if (g_dBare32BusyUs > 0)
    std::printf("goal: busy mean with one encoder terminal whose telegram is in place at most 1.1 x the bare 32-drive "
                "ring's (%.2f us; enc_terminal_to_bare), no wait missed (enc_waits_missed 0)\n",
                1.1 * g_dBare32BusyUs);
  printf("goal: with 8 I/O stations of 16 bytes each way the 8-drive ring's busy mean at most 1.2 x the bare "
         "ring's (stations_to_bare)\n");
}

int main(int argc, char** argv) {
  RunFloor();
  // The bus task never ends: leave without tearing the layer down.
  return benchmain::runRealClock(argc, argv, benchmain::End::Leave, PrintGoals);
}
