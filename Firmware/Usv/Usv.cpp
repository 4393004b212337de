// The generic UPS object: its task loop, the event checks towards the
// legacy layer's control task, the base parameters and the shell words.
#include "Usv.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalSeams.h"
#include "Kel7BitPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "QuorvaneHwType.h"
#include "TimeDiff.h"
#include "sysLib.h"

// Runs one UPS object as a periodic task and answers whether the legacy control task is still
// handling an event. Each period Run calls RunStep, which drives the derived class through the
// virtual PrepareMonitoringMembers and UsvWatch. RunStep does nothing while m_lTaskState has its
// initial 0, so watching starts only once other code moves it on. The event checks reach the
// control task through these three pointers, test them for null first and share one stopwatch.
GLOBAL_SEAM_DEFINE(CL_UsvNeighbours, m_pfnVezTaskGetControlTaskAktiv, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_UsvNeighbours, m_pfnVezTaskControlInfoGet, "legacy runtime", 28, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_UsvNeighbours, m_pfnVezTaskControlEventSetUsv, "legacy runtime", 28,
                   E_SeamNeed::WhenProviderBuilt);

CL_Usv* g_pUsv = nullptr;

// The stopwatch may be null when memory is short, so its users test the pointer.
CL_Usv::CL_Usv(int32_t lTypLogAdr, const char* pcTypName) : CL_Kel7ObjMitPar(kLogAdr, kParAnzahl, nullptr) {
  SchreibName(lTypLogAdr, pcTypName);
  g_pUsv = this;
  RegisterParameter(kBaseTypLogAdr);
  m_pTimeDiff = new (std::nothrow) CL_TimeDiff();
}

// A task deleting itself here would never finish the destructor, hence the test against
// taskIdSelf. The stopwatch is freed after the task has ended because the task's event checks use
// it.
CL_Usv::~CL_Usv() {
  // The task would go on with the object gone: it ends first.
  if (m_tidUsvTask != 0 && m_tidUsvTask != taskIdSelf() && taskIdVerify(m_tidUsvTask) == OK) taskDelete(m_tidUsvTask);
  m_tidUsvTask = 0;
  delete m_pTimeDiff;
  m_pTimeDiff = nullptr;
  // Cleared only if it still points here, so a later object's registration survives.
  if (g_pUsv == this) g_pUsv = nullptr;
}

void CL_Usv::RegisterBaseParameter() {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  // Registered while the object's address carries the base type byte.
  const int32_t lBase = GibLogAdr() & static_cast<int32_t>(0xFF000000u);
  // The parameter number is or-ed into the type byte: with base 0x5D000000, State gets 0x5D000003
  // and Name 0x5D000039. State and Name are bound to their members, while the two flags go through
  // a read method.
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 7, 0, lBase | kParState, "AD", "State", this, &m_lUsvState, kNone, kNone,
                                         nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BitPar(0, false, lBase | kParIActiveValue, "AF", "I_ActiveValue", this,
                                       Kel7Methode(&CL_Usv::ReadI_ActiveValueInterface), kNone, pSelf, nullptr));
  Neu(new (std::nothrow) CL_Kel7BitPar(0, false, lBase | kParIFailValue, "AF", "I_FailValue", this,
                                       Kel7Methode(&CL_Usv::ReadI_FailValueInterface), kNone, pSelf, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_acName, lBase | kParName, "ED", "Name", this, m_acName, kNone,
                                          kNone, nullptr, nullptr));
}

// This method belongs to the base class, and the virtual call inside it reaches the derived
// class's read.
int32_t CL_Usv::ReadI_ActiveValueInterface(void* pBuffer) { return ReadI_ActiveValue(pBuffer); }
int32_t CL_Usv::ReadI_FailValueInterface(void* pBuffer) { return ReadI_FailValue(pBuffer); }

// Returning 0 lets RunStep leave state 1 at once; an override returning anything else is called
// again next period.
int32_t CL_Usv::PrepareMonitoringMembers() { return 0; }

int32_t CL_Usv::TaskDelayTicks() const {
  // The product is formed in 64 bits before the division, which drops the fraction: at a rate of
  // 60, 100 ms gives 6 ticks and 10 ms gives 0.
  const int64_t llRate = QuorvaneSysClkRate(sysClkRateGet());
  return static_cast<int32_t>(llRate * m_ulUSVTaskDelayMS / 1000);
}

// The path is 1, 3, 4, then back and forth between 4 and 5. UsvWatch runs in both of the last two,
// so the state only records whether its last result was zero (4) or not (5).
void CL_Usv::RunStep() {
  switch (m_lTaskState) {
    case 1:
      if (PrepareMonitoringMembers() == 0) m_lTaskState = 3;
      break;
    case 3:
      m_lTaskState = 4;
      break;
    case 4:
      if (UsvWatch() != 0) m_lTaskState = 5;
      break;
    case 5:
      if (UsvWatch() == 0) m_lTaskState = 4;
      break;
    default:
      break;
  }
}

void CL_Usv::Run() {
  for (;;) {
    RunStep();
    taskDelay(TaskDelayTicks());
  }
}

int CL_Usv::UsvFunc(_Vx_usr_arg_t a1, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t,
                    _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t, _Vx_usr_arg_t) {
  auto* pThis = reinterpret_cast<CL_Usv*>(a1);
  if (pThis != nullptr) pThis->Run();
  return 0;
}

TASK_ID CL_Usv::CreateTask() {
  // The object travels as the first task argument, since the entry function is static. In VxWorks
  // 255 is the lowest priority, so 251 yields to nearly everything else.
  const TASK_ID tid = taskSpawn("TskUsv", kTaskPriority, VX_FP_TASK, kTaskStack,
                                reinterpret_cast<FUNCPTR>(&CL_Usv::UsvFunc), reinterpret_cast<_Vx_usr_arg_t>(this));
  // After a failed spawn the old id stays, so the destructor never handles TASK_ID_ERROR.
  if (tid != TASK_ID_ERROR) m_tidUsvTask = tid;
  return tid;
}

// --- Event checks -------------------------------------------------------------

bool CL_Usv::ControlTaskRunning() {
  return CL_UsvNeighbours::m_pfnVezTaskGetControlTaskAktiv != nullptr &&
         CL_UsvNeighbours::m_pfnVezTaskGetControlTaskAktiv();
}

bool CL_Usv::ControlTaskEvent(int32_t lEvent) {
  if (!ControlTaskRunning() || CL_UsvNeighbours::m_pfnVezTaskControlInfoGet == nullptr) return false;
  int32_t lCode = 0;
  // The code counts only when the call returned 0.
  return CL_UsvNeighbours::m_pfnVezTaskControlInfoGet(&lCode) == 0 && lCode == lEvent;
}

bool CL_Usv::IsUSVControlTaskActive() { return ControlTaskEvent(kEventUsv); }
bool CL_Usv::IsWinShutDownControlTaskActive() { return ControlTaskEvent(kEventWinShutDown); }
bool CL_Usv::IsUSVOrWinShutDownControlTaskActive() {
  return IsUSVControlTaskActive() || IsWinShutDownControlTaskActive();
}

// Each check raises its event once: bEventSent is set even when the pointer is null, and nothing
// here resets it. With bLookAtControlTask, sending waits until no control task runs. Sending
// restarts the shared stopwatch, and so also the time the other checks measure.
bool CL_Usv::EventTaskActive(S_UsvEventCheck& rCheck, bool bLookAtControlTask) {
  if (!rCheck.bEventSent && (!bLookAtControlTask || !ControlTaskRunning())) {
    if (CL_UsvNeighbours::m_pfnVezTaskControlEventSetUsv != nullptr) CL_UsvNeighbours::m_pfnVezTaskControlEventSetUsv();
    rCheck.bEventSent = true;
    if (m_pTimeDiff != nullptr) m_pTimeDiff->m_udlClockBegin = CL_TimeDiff::GetTsc64();
  }
  rCheck.m_bTaskActiv = ControlTaskRunning();
  if (m_pTimeDiff != nullptr) {
    m_pTimeDiff->m_udlClockEnd = CL_TimeDiff::GetTsc64();
    // -1 (beyond 32 bits) reads as a time-out.
    m_TimeDiff = static_cast<uint32_t>(m_pTimeDiff->GetClockDiffInMsINT());
  }
  // Exactly 15000 ms is still in time, 15001 is not. Without a stopwatch m_TimeDiff keeps its
  // value, initially 0.
  rCheck.m_bTimeOut = m_TimeDiff > USV_CONTROL_TASK_TIMEOUT;
  return rCheck.m_bTaskActiv && !rCheck.m_bTimeOut;
}

bool CL_Usv::ActiveEventTaskActive() { return EventTaskActive(m_tActiveCheck, false); }
bool CL_Usv::TempEventTaskActive() { return EventTaskActive(m_tTempCheck, true); }
bool CL_Usv::Shutd_EventTaskActive() { return EventTaskActive(m_tShutdCheck, true); }
bool CL_Usv::N610_Shutd_EventTaskActive() {
  // Tested before the shared check, so no event is raised in other states.
  if (m_lUsvState != tqShutdown && m_lUsvState != tqWaitingForControlTaskEnd) return false;
  return EventTaskActive(m_tN610ShutdCheck, true);
}

void CL_Usv::Show() {
  printf("==================================\n");
  printf("CL_Usv-Members\n");
  printf("m_lUsvState = %d\n", m_lUsvState);
  printf("m_lTaskState = %d\n", m_lTaskState);
  printf("m_lShutDownDelay = %d\n", m_lShutDownDelay);
  printf("m_ulShutDownTimer = %u\n", m_ulShutDownTimer);
  printf("m_ulUSVTaskDelayMS = %u\n", m_ulUSVTaskDelayMS);
  printf("USV_SHUTDOWN_TIMEOUT = %d\n", USV_SHUTDOWN_TIMEOUT);
  printf("USV_CONTROL_TASK_TIMEOUT = %u\n", USV_CONTROL_TASK_TIMEOUT);
  printf("VEZ_TASK_CONTROLTASK_MAX_TIMEOUT = %d\n", VEZ_TASK_CONTROLTASK_MAX_TIMEOUT);
}

// --- Configured? and the shell ------------------------------------------------

bool UsvObjectConfigured() {
  // The registry pointer is tested before its use, and g_pUsv is included so that callers may
  // dereference it after a true result.
  return g_pObjVerwObjektContr != nullptr && TestHwType(GLOBAL_HW_TYPE_0) &&
         g_pObjVerwObjektContr->GetActualCountByLogAddr(0x5E000000) >= 1 && g_pUsv != nullptr;
}

int ShowUsvMembers(void) {
  if (!UsvObjectConfigured()) {
    printf("g_pUsv ungueltig\n");
    return 0;
  }
  g_pUsv->Show();
  return 0;
}
