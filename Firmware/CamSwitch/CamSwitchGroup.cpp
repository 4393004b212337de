#include "CamSwitchGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "CamTrack.h"
#include "Diag.h"
#include "Global.h"
#include "GlobalSeams.h"
#include "GlobalTask.h"
#include "IOGrpBase.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "Kel7ParameterNeighbours.h"
#include "Kel7TSCPar.h"
#include "TimeDiff.h"
#include "TimeMess.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskHookLib.h"
#include "tickLib.h"

namespace {

constexpr unsigned kNameSize = 41;
constexpr int32_t par(int lNummer) { return CL_CamSwitchGroup::kTyp | lNummer; }

// How long each group's task has held the processor (time-stamp clocks),
// as the kernel hands it over: kept by a task switch hook. Between its
// passes the task only waits, so what it held there beyond the moments
// of its wait was the host not running its thread.
struct S_Held {
  volatile TASK_ID tid;
  volatile bool bIn;
  volatile uint64_t ullSinceTsc;
  volatile uint64_t ullHeldTsc;
};
S_Held s_aHeld[CAMGRP_OBJ_ANZMAX] = {};
bool s_bHeldHookAdded = false;

int HeldHook(WIND_TCB* pOld, WIND_TCB* pNew) {
  const auto tidOld = static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(pOld));
  const auto tidNew = static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(pNew));
  uint64_t ullNow = 0;
  for (S_Held& h : s_aHeld) {
    if (h.tid == 0 || (h.tid != tidOld && h.tid != tidNew)) continue;
    if (ullNow == 0) ullNow = CL_TimeDiff::GetTsc64();
    if (h.tid == tidOld && h.bIn) {
      h.ullHeldTsc = h.ullHeldTsc + (ullNow - h.ullSinceTsc);
      h.bIn = false;
    }
    if (h.tid == tidNew) {
      h.ullSinceTsc = ullNow;
      h.bIn = true;
    }
  }
  return 0;
}

// The time-stamp clocks the group's task has held the processor up to
// ullNow.
uint64_t HeldTsc(int32_t lSlot, uint64_t ullNow) {
  if (lSlot < 0) return 0;
  const S_Held& h = s_aHeld[lSlot];
  const uint64_t ull = h.ullHeldTsc;
  return h.bIn && ullNow > h.ullSinceTsc ? ull + (ullNow - h.ullSinceTsc) : ull;
}

// What the host took of talo4's time so far (ns): its holds of talo4's
// time-critical tasks and its late wakes of the clock.
uint64_t HostTakenNs() { return host::clockHeldNs() + host::clockWakeLateNs(); }

}  // namespace

GLOBAL_SEAM_DEFINE(CL_CamSwitchGroup, m_pfnFirstStartupTime10MS, "Sercos III master", 10, E_SeamNeed::AtBootEnd);

CL_CamSwitchGroup::CL_CamSwitchGroup(int32_t lLogAdr, int32_t /*lIndex*/, CL_ObjVerwIdContr* pContr)
    : CL_Kel7ObjMitPar(lLogAdr, kParAnzahl, pContr) {
  SchreibName(kTyp, "CAMGRP");
  SemCamGroupAktiv = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_semTrigger = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
  m_pTimeMess = new (std::nothrow) CL_TimeMess();
  m_pTimeDiff = new (std::nothrow) CL_TimeDiff();
  const Kel7ParMethode kNone = nullptr;
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(1), "EF", "Enable", this, &m_ucEnable, kNone,
                                        Kel7Methode(&CL_CamSwitchGroup::SchreibParEnable), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(0.05, 10000.0, 10.0, par(2), "EF", "Interval", this, &m_dInterval, kNone,
                                          Kel7Methode(&CL_CamSwitchGroup::SchreibParInterval), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 2, 0, par(3), "EF", "Priority", this, &m_lPriority, kNone,
                                         Kel7Methode(&CL_CamSwitchGroup::SchreibParPriority), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 31, 31, par(4), "EF", "IECTaskPriority", this, &m_lIecTaskPriority,
                                         kNone, Kel7Methode(&CL_CamSwitchGroup::SchreibParIecTaskPriority), nullptr,
                                         this));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(5), "EF", "CamTrackEnable", this,
                                          &m_ulCamTrackEnable, kNone,
                                          Kel7Methode(&CL_CamSwitchGroup::SchreibParCamTrackEnable), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(6), "EF", "CamTrackCheck", this,
                                          &m_ulCamTrackCheck, kNone,
                                          Kel7Methode(&CL_CamSwitchGroup::SchreibParCamTrackCheck), nullptr, this));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0u, 0xFFFFFFFFu, 0u, par(7), "AD", "CamTrackValid", this,
                                          &m_ulCamTrackValid, kNone, kNone, nullptr, nullptr));
  // Without the measurement the group is not added; its parameters then
  // bind nowhere and are never read.
  if (m_pTimeMess != nullptr) {
    Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(8), "EF", "EnableLoad", this,
                                          reinterpret_cast<uint8_t*>(&m_pTimeMess->m_bEnableLoad), kNone,
                                          Kel7Methode(&CL_CamSwitchGroup::SchreibParEnableLoad), nullptr, this));
    uint64_t* const apudl[] = {&m_pTimeMess->m_udlLoad, &m_pTimeMess->m_udlCycle, &m_pTimeMess->m_udlMaxLoad,
                               &m_pTimeMess->m_LoadEff.m_udlLoadEff, &m_pTimeMess->m_LoadEff.m_udlLoadMaxEff};
    static const char* const kLoad[] = {"Load", "Cycle", "MaxLoad", "LoadEff", "MaxLoadEff"};
    for (int i = 0; i < 5; i++)
      Neu(new (std::nothrow) CL_Kel7TSCPar(0u, 0xFFFFFFFFu, 0u, par(9 + i), "AF", kLoad[i], this, apudl[i], kNone,
                                           kNone, nullptr, nullptr));
  }
  Neu(new (std::nothrow) CL_Kel7StringPar(kNameSize, par(14), "ED", "Name", this, const_cast<char*>(GibName()),
                                          kNone, kNone, nullptr, nullptr));
}

CL_CamSwitchGroup::~CL_CamSwitchGroup() {
  if (m_lHeldSlot >= 0) s_aHeld[m_lHeldSlot].tid = 0;
  // The task works on this object: it goes first.
  if (m_tid != 0) taskDelete(m_tid);
  if (SemCamGroupAktiv != nullptr) semDelete(SemCamGroupAktiv);
  if (m_semTrigger != nullptr) semDelete(m_semTrigger);
  delete m_pTimeMess;
  delete m_pTimeDiff;
}

bool CL_CamSwitchGroup::Usable() const {
  return SemCamGroupAktiv != nullptr && m_semTrigger != nullptr && m_pTimeMess != nullptr && m_pTimeDiff != nullptr;
}

int32_t CL_CamSwitchGroup::ClkRate() {
  const auto pfn = CL_Kel7ParameterNeighbours::m_pfnGetSysClkRate;
  const int l = pfn != nullptr ? pfn() : sysClkRateGet();
  return l > 0 ? l : sysClkRateGet();
}

// The configuration wrote the interval into the latch: now it counts.
int32_t CL_CamSwitchGroup::InitAfterSetPar() {
  SchreibParInterval(m_dIntervalLatch);
  return 0;
}

void CL_CamSwitchGroup::Init() {
  CleanSROut();
  // The interval is a whole number of ticks, kept as milliseconds: at a
  // rate such as 60 the product lands just below it (31 ticks give
  // 30.999...), and truncating it would lose a tick. No interval is
  // shorter than one tick: the task would never sleep.
  const int32_t lRate = ClkRate();
  m_ulTaskIntervalTicks =
      std::max<uint32_t>(1u, static_cast<uint32_t>(std::trunc(lRate * m_dInterval / 1000.0 + 1e-6)));
  SetTaskPriority();
  ReadCamTrackState();
  CreateTask();
  m_bInitDone = true;
  if (m_ucEnableBuffered == 1) SchreibParEnable(static_cast<uint8_t>(1));
}

void CL_CamSwitchGroup::CreateTask() {
  if (m_tid != 0 || !Usable()) return;
  const TASK_ID tid = taskSpawn("TskCamSwitchGroup", 251, VX_FP_TASK, 10000,
                                reinterpret_cast<FUNCPTR>(&CL_CamSwitchGroup::CamSwitchGroupFunc),
                                reinterpret_cast<_Vx_usr_arg_t>(this));
  if (tid == TASK_ID_ERROR) {
    printf("CL_CamSwitchGroup: task \"TskCamSwitchGroup\" of 0x%08x not created\n",
           static_cast<unsigned>(GibLogAdr()));
    return;
  }
  m_tid = tid;
  for (int32_t i = 0; i < CAMGRP_OBJ_ANZMAX && m_lHeldSlot < 0; i++) {
    if (s_aHeld[i].tid != 0) continue;
    s_aHeld[i].bIn = false;
    s_aHeld[i].ullHeldTsc = 0;
    s_aHeld[i].tid = tid;
    m_lHeldSlot = i;
  }
  if (!s_bHeldHookAdded) s_bHeldHookAdded = taskSwitchHookAdd(reinterpret_cast<FUNCPTR>(&HeldHook)) == OK;
}

int CL_CamSwitchGroup::CamSwitchGroupFunc(_Vx_usr_arg_t arg) {
  reinterpret_cast<CL_CamSwitchGroup*>(arg)->Run();
  return 0;
}

int32_t CL_CamSwitchGroup::SetTaskPriority() {
  if (m_lPriority == 1)
    m_lTaskPriority = 34;
  else if (m_lPriority == 2)
    m_lTaskPriority = 31;
  else
    m_lTaskPriority = GlobalTaskIecPrioToVxWorks(m_lIecTaskPriority);
  if (m_ucEnable == 1 && m_tid != 0) taskPrioritySet(m_tid, m_lTaskPriority);
  return m_lTaskPriority;
}

int32_t CL_CamSwitchGroup::SchreibParPriority(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  if (static_cast<uint32_t>(l) > 2) return -103;
  m_lPriority = l;
  SetTaskPriority();
  return 0;
}

int32_t CL_CamSwitchGroup::SchreibParIecTaskPriority(void* pBuffer) {
  int32_t l;
  std::memcpy(&l, pBuffer, sizeof l);
  if (static_cast<uint32_t>(l) > 31) return -103;
  m_lIecTaskPriority = l;
  SetTaskPriority();
  return 0;
}

int32_t CL_CamSwitchGroup::SchreibParInterval(void* pBuffer) {
  double d;
  std::memcpy(&d, pBuffer, sizeof d);
  return SchreibParInterval(d);
}

// The first write only latches the value (the configuration's, applied by
// InitAfterSetPar); until then the group runs every tick.
int32_t CL_CamSwitchGroup::SchreibParInterval(double dValue) {
  const double dRate = ClkRate();
  if (m_dIntervalLatch == 0.0) {
    m_dIntervalLatch = dValue;
    m_dInterval = 1000.0 / dRate;
    m_ulTaskIntervalTicks = static_cast<uint32_t>(dRate * m_dInterval / 1000.0);
    return 0;
  }
  // A NaN fails every comparison and is refused with the rest.
  if (!(dValue >= 0.05 && dValue >= 1000.0 / dRate && dValue <= 10000.0)) return -103;
  const auto ulTicks = static_cast<uint32_t>(dRate * dValue / 1000.0);
  m_dInterval = ulTicks * 1000.0 / dRate;
  m_ulTaskIntervalTicks = ulTicks;
  return 0;
}

int32_t CL_CamSwitchGroup::SchreibParEnable(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, sizeof uc);
  return SchreibParEnable(uc);
}

int32_t CL_CamSwitchGroup::SchreibParEnable(uint8_t ucValue) {
  if (!m_bInitDone) {
    m_ucEnableBuffered = ucValue;
    return 0;
  }
  if (ucValue == 1 && m_ucEnable != 1) {
    // The last pass after a stop must have run before a new start. At
    // least one tick per step: a writer above the group's priority would
    // otherwise never let it run. Without a task no last pass comes.
    const int lStep = std::max(1, static_cast<int>(ClkRate() / 1000));
    while (m_bLast && m_tid != 0) taskDelay(lStep);
    SetEnableXchg(true);
    taskLock();
    m_ucEnable = 1;
    StartTask();
    taskUnlock();
    semGive(SemCamGroupAktiv);
  } else if (ucValue != 1 && m_ucEnable == 1) {
    taskLock();
    StopTask();
    m_ucEnable = ucValue;
    taskUnlock();
  }
  return 0;
}

int32_t CL_CamSwitchGroup::SchreibParEnableLoad(void* pBuffer) {
  uint8_t uc;
  std::memcpy(&uc, pBuffer, sizeof uc);
  m_pTimeMess->Enable(uc);
  return 0;
}

void CL_CamSwitchGroup::StartTask() {
  if (m_tid == 0) return;
  taskPrioritySet(m_tid, m_lTaskPriority);
  m_ulRunLetzterDurchlauf = 0;
  m_bStart = true;
}

void CL_CamSwitchGroup::StopTask() { m_bLast = true; }

void CL_CamSwitchGroup::ResetDiag() { m_bOverrunReported = false; }

void CL_CamSwitchGroup::RunPass() {
  m_ulTsc = CL_TimeDiff::GetTsc();
  const double dT = 0.001 * m_dInterval;
  CleanSROut();
  m_ulRunLetzterDurchlauf |= m_ulCamTrackValid & m_ulCamTrackEnable;
  for (int32_t i = 0; i < kCamTracksPerGroup; i++)
    if (((m_ulRunLetzterDurchlauf >> i) & 1u) != 0 && m_apTrack[i] != nullptr)
      m_apTrack[i]->Run(m_ulTsc, dT, m_bLastWork);
  WriteOutputs();
  semFlush(m_semTrigger);
}

void CL_CamSwitchGroup::Run() {
  m_pTimeMess->Init();
  m_pTimeMess->Enable(m_pTimeMess->m_bEnableLoad ? 1 : 0);
  for (;;) {
    m_pTimeMess->Start();
    taskLock();
    m_bLastWork = m_bLast;
    if (m_ucEnable != 1 && !m_bLastWork) {
      taskUnlock();
      m_pTimeMess->End();
      semTake(SemCamGroupAktiv, WAIT_FOREVER);
      continue;
    }
    taskUnlock();
    if (m_bStart) {
      m_ulBeginTimeTicks = static_cast<uint32_t>(tickGet());
      m_bStart = false;
      // The start's give may still be pending when the task had not yet
      // reached its wait: left there, it would end the first sleep at once
      // and count as an overrun.
      semTake(SemCamGroupAktiv, NO_WAIT);
    }
    const uint64_t ullBeginTsc = CL_TimeDiff::GetTsc64();
    RunPass();
    const uint64_t ullEndTsc = CL_TimeDiff::GetTsc64();
    const uint32_t ulEnd = static_cast<uint32_t>(tickGet());
    const uint32_t ulGone = ulEnd - m_ulBeginTimeTicks;
    const uint32_t ulRate = static_cast<uint32_t>(ClkRate());
    uint32_t ulSleep;
    if (ulGone >= m_ulTaskIntervalTicks) {
      // An overrun: the schedule starts again after a short pause.
      ulSleep = m_ulTaskIntervalTicks >= ulRate / 2000 ? ulRate / 1000 : 2 * m_ulTaskIntervalTicks;
      m_ulBeginTimeTicks = ulEnd + ulSleep;
      if (!m_bOverrunReported && ulGone != 0 && LateByOwnWork(ulGone, ullBeginTsc, ullEndTsc)) {
        const uint32_t ul10Ms = m_pfnFirstStartupTime10MS != nullptr ? m_pfnFirstStartupTime10MS() : 0;
        if (ul10Ms > 100 && g_pDiag != nullptr) {
          char ac[32];
          snprintf(ac, sizeof ac, "%u/%u", static_cast<unsigned>(ulGone * 1000ull / ulRate),
                   static_cast<unsigned>(m_ulTaskIntervalTicks * 1000ull / ulRate));
          g_pDiag->InsertMsg(175, GibStLogAdr(), ac);
          m_bOverrunReported = true;
        }
      }
    } else {
      ulSleep = m_ulTaskIntervalTicks - ulGone;
      m_ulBeginTimeTicks += m_ulTaskIntervalTicks;
    }
    m_pTimeMess->End();
    NoteHostAtPassEnd();
    if (m_bLastWork) {
      SetEnableXchg(false);
      m_bLast = false;
      semTake(SemCamGroupAktiv, WAIT_FOREVER);
      continue;
    }
    semTake(SemCamGroupAktiv, static_cast<int>(ulSleep));
  }
}

// On the host a pass also comes late where the host did not run talo4:
// it may leave the task's thread unrun long after the kernel handed it the
// processor, wake the clock late, or hold the time-critical tasks that
// come before the group. That is no overrun of the program: what remains
// of the lateness without it must still reach the interval. The pass's
// own run counts whole. On the board the host takes nothing.
bool CL_CamSwitchGroup::LateByOwnWork(uint32_t ulGoneTicks, uint64_t ullBeginTsc, uint64_t ullEndTsc) const {
  const double dNsPerClock = CL_TimeDiff::GetNsPerClock();
  const double dTickNs = 1e9 / ClkRate();
  const double dPassNs = static_cast<double>(ullEndTsc - ullBeginTsc) * dNsPerClock;
  const double dThreadNs = static_cast<double>(HeldTsc(m_lHeldSlot, ullBeginTsc) - m_ullHeldTscAtEnd) * dNsPerClock;
  const double dTakenNs = static_cast<double>(HostTakenNs() - m_ullHostNsAtEnd);
  const double dWaitOwnNs = std::max(0.0, ulGoneTicks * dTickNs - dPassNs - dThreadNs - dTakenNs);
  return dWaitOwnNs + dPassNs >= m_ulTaskIntervalTicks * dTickNs;
}

void CL_CamSwitchGroup::NoteHostAtPassEnd() {
  m_ullHostNsAtEnd = HostTakenNs();
  m_ullHeldTscAtEnd = HeldTsc(m_lHeldSlot, CL_TimeDiff::GetTsc64());
}

int32_t CL_CamSwitchGroup::SetCamTrack(CL_CamTrack* pTrack) {
  if (m_lTrackCount >= kCamTracksPerGroup) return -1;
  m_apTrack[m_lTrackCount] = pTrack;
  return m_lTrackCount++;
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackEnable(void* pBuffer) {
  uint32_t ul;
  std::memcpy(&ul, pBuffer, sizeof ul);
  return SchreibParCamTrackEnable(ul);
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackEnable(uint32_t ulMask) {
  const uint32_t ulChanged = m_ulCamTrackEnable ^ ulMask;
  for (int32_t i = 0; i < kCamTracksPerGroup; i++) {
    if (((ulChanged >> i) & 1u) == 0 || m_apTrack[i] == nullptr) continue;
    if (m_apTrack[i]->SchreibEnable((ulMask >> i) & 1u) == -1) ulMask &= ~(1u << i);
  }
  m_ulCamTrackEnable = ulMask;
  return 0;
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackCheck(void* pBuffer) {
  uint32_t ul;
  std::memcpy(&ul, pBuffer, sizeof ul);
  return SchreibParCamTrackCheck(ul);
}

int32_t CL_CamSwitchGroup::SchreibParCamTrackCheck(uint32_t ulMask) {
  for (int32_t i = 0; i < kCamTracksPerGroup; i++)
    if (m_apTrack[i] != nullptr) m_apTrack[i]->SchreibCheck((ulMask >> i) & 1u);
  m_ulCamTrackCheck = ulMask;
  return 0;
}

void CL_CamSwitchGroup::ReadCamTrackState() {
  uint32_t ul = 0;
  for (int32_t i = 0; i < kCamTracksPerGroup && m_apTrack[i] != nullptr; i++)
    if (m_apTrack[i]->m_lState == 0) ul |= 1u << i;
  m_ulCamTrackValid = ul;
}

void CL_CamSwitchGroup::WriteIOGrpAdr(int32_t lSlot, CL_IOGrpBase* pGrp) {
  if (lSlot >= 0 && lSlot < kCamOutSlots) m_apOutGrp[lSlot] = pGrp;
}

void CL_CamSwitchGroup::SetSetOutBit(int32_t lSlot, uint32_t ulBit) {
  if (lSlot >= 0 && lSlot < kCamOutSlots) m_auwSetMask[lSlot] |= static_cast<uint16_t>(1u << (ulBit % 32u));
}

void CL_CamSwitchGroup::SetResetOutBit(int32_t lSlot, uint32_t ulBit) {
  if (lSlot >= 0 && lSlot < kCamOutSlots) m_auwResetMask[lSlot] |= static_cast<uint16_t>(1u << (ulBit % 32u));
}

void CL_CamSwitchGroup::CleanSROut() {
  std::memset(m_auwSetMask, 0, sizeof m_auwSetMask);
  std::memset(m_auwResetMask, 0, sizeof m_auwResetMask);
}

// Sets before resets: two tracks disagreeing on one bit leave it cleared.
void CL_CamSwitchGroup::WriteOutputs() {
  for (int32_t i = 0; i < kCamOutSlots; i++) {
    if (m_apOutGrp[i] == nullptr) continue;
    if (m_auwSetMask[i] != 0) m_apOutGrp[i]->Set16Bits(m_auwSetMask[i], 0);
    if (m_auwResetMask[i] != 0) m_apOutGrp[i]->Reset16Bits(m_auwResetMask[i], 0);
  }
}

void CL_CamSwitchGroup::SetEnableXchg(bool bOn) {
  for (int32_t i = 0; i < m_lTrackCount; i++)
    if (m_apTrack[i] != nullptr) m_apTrack[i]->SetEnableXchg(bOn);
}
