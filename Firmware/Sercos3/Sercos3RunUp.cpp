// The master's run-up through the communication phases: each change
// drives the driver's phase functions until they are done, posts the
// phase events to the Sercos devices, runs the slaves' own tasks and
// reports its progress on bit 9. Inside a change a failure travels as a
// CL_GlobalException; the change catches it, reports "CP<phase>/<code>"
// and returns the code (some failures carry code 0).
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Axis.h"
#include "Diag.h"
#include "FastDeviceReplacementManager.h"
#include "GlobalDebug.h"
#include "GlobalException.h"
#include "GlobalSeams.h"
#include "ObjVerwBootStatus.h"
#include "ObjVerwObjektContr.h"
#include "QSMD.h"
#include "QSMD_Steps.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "Sercos3ConfigInfo.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Shell.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "SercosDevice.h"
#include "SercosDeviceStaticContr.h"
#include "SercosSlave.h"
#include "TimeMs.h"
#include "Vez2.h"
#include "taskLib.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "Sercos3PhaseEvent.h"

// The Sercos device registry's operations for every device.
GLOBAL_SEAM_DEFINE(CL_Sercos3, m_pfnSercosSetControllerEnable, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
// These pointers let the run-up reach the registry without a direct call. ChangeToPhase0 and
// ChangeToPhase4 test each of them for null before using it.
GLOBAL_SEAM_DEFINE(CL_Sercos3, m_pfnSercosResetControllerEnable, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_DEFINE(CL_Sercos3, m_pfnAxisBufClearAllAxisBoth, "Sercos device registry", 9, E_SeamNeed::AtBootEnd);
GLOBAL_SEAM_LINK(CL_Sercos3, m_pfnSercosSetControllerEnable, [] {
  return CL_SercosDeviceStaticContr::SercosSetControllerEnable(CL_SercosDeviceStaticContr::cstLogicalAddressAllTypes);
});
GLOBAL_SEAM_LINK(CL_Sercos3, m_pfnSercosResetControllerEnable, [] {
  return CL_SercosDeviceStaticContr::SercosResetControllerEnable(
      CL_SercosDeviceStaticContr::cstLogicalAddressAllTypes);
});
GLOBAL_SEAM_LINK(CL_Sercos3, m_pfnAxisBufClearAllAxisBoth,
                 [] { return CL_SercosDeviceStaticContr::AxisBufClearAllAxisBoth(); });
// ChangeToPhase3 calls this with the master object just before it declares the bus in sync, and
// skips the call when the pointer is null.
GLOBAL_SEAM_DEFINE(CL_Sercos3, m_pfnActivateDivClk, "Sercos III cycle", 10, E_SeamNeed::AtBootEnd);

namespace {

// Bit numbers for Report: 0 takes the error code, 1 its detail, 9 the progress of the phases and
// 10 what is wrong with the slaves found or connected.
constexpr unsigned kBitCode = 0;
constexpr unsigned kBitDetail = 1;
constexpr unsigned kBitInfo = 9;
constexpr unsigned kBitConnection = 10;

// This switch and the next three are tested in g_ulKel7TestSwitch1. kTestSwitchNoIdentification is
// tested in g_ulKel7TestSwitch, so the two groups must not be mixed.
constexpr uint32_t kTestSwitchCycle2ms = 1u << 20;
constexpr uint32_t kTestSwitchNoTimingData = 1u << 17;
constexpr uint32_t kTestSwitchCheckConnected = 1u << 19;
constexpr uint32_t kTestSwitchTransitionIdns = 1u << 16;
constexpr uint32_t kTestSwitchNoIdentification = 1u << 23;

constexpr uint32_t kTimer0Ns = 650000;
constexpr uint32_t kConClkSetNs = 600000;
constexpr uint32_t kConClkResetNs = 800000;
constexpr uint16_t kEventTimer0 = 0;
constexpr uint16_t kEventConClkSet = 4;
constexpr uint16_t kEventConClkReset = 5;
constexpr uint32_t kCycle2msNs = 2000000;
constexpr uint16_t kAllowedLosses = 10;
constexpr uint16_t kSlaveAllowedLosses = 10;
constexpr uint16_t kRingControlBit = 0x0800;
// Marks a connection in usConnSetup as produced by the participant whose list holds it. The same
// connection therefore stands in the master's and the slave's list with different setup words.
constexpr uint16_t kProducedByMe = 0x4000;
constexpr int kProfileWords = 14;
// The third duplicate-address result in a row fails the change, so the addresses are rewritten at
// most twice before that.
constexpr uint32_t kReconfigureRetries = 3;
constexpr uint32_t kFirstAddress = 1;
constexpr uint32_t kSercosAddressIdn = 1040;
constexpr uint32_t kTransitionIdnList = 21;
// Room for 100 IDNs of 4 bytes; ReportTransitionCheckIdns also caps the length it was given at
// this value.
constexpr uint16_t kTransitionListBytes = 400;
constexpr int kDiagSlaveText = 51;
// StartFDR's result when there was no device to replace; PostEvent_ConnectSlaves treats it like
// success.
constexpr int32_t kFdrNothingToReplace = -6601;

constexpr int32_t kErrNoConnection = -409;
constexpr int32_t kErrReconfigured = -410;
constexpr int32_t kErrExecuteTasks = -453;
constexpr int32_t kErrInternal = -467;
constexpr int32_t kErrCountsDiffer = -476;
constexpr int32_t kErrHardwareAxes = -477;
constexpr int32_t kErrWrongTopology = -487;

// The records of the phase events: firmware memory (the event carries
// 32-bit pointers), one run-up at a time.
EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp s_rPrepare;
EVTPARAM_CmpOrimSercos3_ConnectSlaves s_rConnect;
EVTPARAM_CmpOrimSercos3_DisconnectSlaves s_rDisconnect;
EVTPARAM_CmpOrimSercos3_TasksBeforePhase0 s_rBeforePhase0;
EVTPARAM_CmpOrimSercos3_TasksPhase0 s_rPhase0;
EVTPARAM_CmpOrimSercos3_TasksPhase1 s_rPhase1;
EVTPARAM_CmpOrimSercos3_TasksPhase2 s_rPhase2;
EVTPARAM_CmpOrimSercos3_TasksPhase3 s_rPhase3;
EVTPARAM_CmpOrimSercos3_TasksPhase4 s_rPhase4;

// The debug flag is tested before the arguments are evaluated, so a disabled log costs no
// formatting. The do/while makes the macro one statement, which the unbraced else in
// ChangeToPhase2 needs.
#define RUNUP_LOG(level, ...)                                                                        \
  do {                                                                                               \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                              \
      CL_GlobalDebug::InsertM(90, 1, level, static_cast<int>(0x80000000u), __LINE__, __VA_ARGS__); \
  } while (0)

// Declared separately because GCC does not accept the format attribute behind the declarator of a
// definition. It makes the compiler check the arguments from the fifth on against the format in
// the fourth.
[[noreturn]] void Fail(int32_t lCode, const char* pcFunction, int lLine, const char* pcFormat, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void Fail(int32_t lCode, const char* pcFunction, int lLine, const char* pcFormat, ...) {
  // vsnprintf cuts longer texts to 255 characters and the terminating zero.
  char ac[256];
  va_list args;
  va_start(args, pcFormat);
  std::vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  RUNUP_LOG(2, "%s: %s (%d)\n", pcFunction, ac, static_cast<int>(lCode));
  throw CL_GlobalException(lCode, ac, pcFunction, lLine, nullptr);
}
// A macro so that __func__ and __LINE__ name the place of the failure, not Fail itself.
#define RUNUP_FAIL(code, ...) Fail((code), __func__, __LINE__, __VA_ARGS__)

int ClockRate() { return Sercos3ClockRate(); }

// The configured Sercos cycle time (the registry's; 1 ms without one).
uint32_t CycleNs() {
  // The registry keeps the time as a signed value in nanoseconds; the fallback of 1000000 ns lets
  // the run-up work before the registry exists.
  return g_pObjVerwObjektContr != nullptr ? static_cast<uint32_t>(CL_ObjVerwObjektContr::s_lSercosCycleTimeNs)
                                          : 1000000u;
}

// Whole milliseconds, rounded down but at least 1: 2500000 ns gives 2, and 250000 ns gives 1
// instead of 0. Delays, timeouts and the axis limit are derived from it, and a zero would make the
// timeouts vanish.
uint32_t CycleMs() {
  const uint32_t ul = CycleNs() / 1000000u;
  return ul != 0 ? ul : 1;
}

// The cycle interrupt object's way of signalling the end of a cycle.
void RequestClockHookMode() {
  if (CL_Sercos3Interrupt* p = g_pSercos3Interrupt) {
    // The opposite request is withdrawn first, so that the two flags are not left set together.
    // RequestInterruptMode keeps the same order the other way round.
    p->m_bChangeToEndOfCycleSemaphore = false;
    p->m_bChangeToSystemTickCycleSemaphore = true;
  }
}
void RequestInterruptMode() {
  if (CL_Sercos3Interrupt* p = g_pSercos3Interrupt) {
    p->m_bChangeToSystemTickCycleSemaphore = false;
    p->m_bChangeToEndOfCycleSemaphore = true;
  }
}

// What a call-until-done loop watches: the steps at which the end of the
// cycle changes its signal, an optional early end, and whether clock-hook
// mode was asked for.
struct S_StepWatch {
  // 0xFFFF stands for "no such step", so a watch that is left at its defaults changes no signal
  // and stops nothing.
  uint16_t usClockHookStep = 0xFFFF;
  uint16_t usInterruptStep = 0xFFFF;
  int64_t* pllStartMs = nullptr;  // taken at the interrupt step
  uint16_t usStopAtStep = 0xFFFF;
  bool bClockHookRequested = false;
  bool bStopped = false;
  // Arguments for the step functions: phase 0 stores the address of its device list through
  // ppusList, phase 1 reads the finished list from pusList.
  uint16_t** ppusList = nullptr;
  const uint16_t* pusList = nullptr;
  QSMD_SVCH_MACRO_STRUCT* parMacro = nullptr;
};

// Looks at the step the driver's function has reached. The hook step asks for the clock-hook
// signal, because the registers are about to be rewritten, and the later step goes back to the
// interrupt. The stop step is tested on its own, so it may coincide with one of the others.
void WatchSteps(CL_Sercos3*, const QSMD_FUNC_STATE* prState, void* pArg) {
  auto* w = static_cast<S_StepWatch*>(pArg);
  if (prState->usStep == w->usClockHookStep) {
    RequestClockHookMode();
    w->bClockHookRequested = true;
  } else if (prState->usStep == w->usInterruptStep) {
    RequestInterruptMode();
    if (w->pllStartMs != nullptr) w->pllStartMs[0] = static_cast<int64_t>(CL_TimeMs().m_udlTimeMs);
  }
  if (prState->usStep == w->usStopAtStep) w->bStopped = true;
}

uint32_t StepPhase0(CL_Sercos3* p, QSMD_FUNC_STATE* s, void* a) {
  auto* w = static_cast<S_StepWatch*>(a);
  // Once the watch has seen its stop step, the driver is not called again and the loop gets a
  // success. This is how a virtual run-up leaves phase 0 before the scan for devices.
  if (w->bStopped) return QSMD_NO_ERROR;
  return QSMD_SetPhase0(&p->m_QSMD_Instance, s, w->ppusList);
}
// The step functions share one signature so that CallUntilDone can repeat any of them. The void
// pointer is the caller's S_StepWatch, which just phases 0 and 1 read; the others accept null.
uint32_t StepPhase1(CL_Sercos3* p, QSMD_FUNC_STATE* s, void* a) {
  return QSMD_SetPhase1(&p->m_QSMD_Instance, s, static_cast<S_StepWatch*>(a)->pusList);
}
uint32_t StepPhase2(CL_Sercos3* p, QSMD_FUNC_STATE* s, void*) { return QSMD_SetPhase2(&p->m_QSMD_Instance, s); }
uint32_t StepPhase3(CL_Sercos3* p, QSMD_FUNC_STATE* s, void*) {
  return QSMD_SetPhase3(&p->m_QSMD_Instance, s, p->m_arSvcMacro);
}
uint32_t StepPhase4(CL_Sercos3* p, QSMD_FUNC_STATE* s, void*) {
  return QSMD_SetPhase4(&p->m_QSMD_Instance, s, p->m_arSvcMacro);
}
uint32_t StepCheckVersion(CL_Sercos3* p, QSMD_FUNC_STATE* s, void*) {
  return QSMD_CheckVersion(&p->m_QSMD_Instance, s, p->m_arSvcMacro);
}
uint32_t StepGetTimingData(CL_Sercos3* p, QSMD_FUNC_STATE* s, void*) {
  return QSMD_GetTimingData(&p->m_QSMD_Instance, s, p->m_arSvcMacro);
}
uint32_t StepTransmitTiming(CL_Sercos3* p, QSMD_FUNC_STATE* s, void*) {
  return QSMD_TransmitTiming(&p->m_QSMD_Instance, s, p->m_arSvcMacro);
}

// The bus slave of the device a slave was connected to, or null.
CL_SercosSlave* BusSlave(const CL_Sercos3Slave* p) {
  return p->m_pDevice != nullptr ? p->m_pDevice->GetSercosSlaveRef() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of the steps

int32_t CL_Sercos3::ChangePhase(int lPhase) {
  // m_lPhase moves only after the slave list has accepted the phase. The changes read it at their
  // start as the previous phase, so a refused change leaves the old value for the next attempt.
  const int32_t lResult = m_pSlaveList->ChangePhase(lPhase);
  if (lResult == 0) m_lPhase = lPhase;
  return lResult;
}

// Opens the phase event, posts one record to the devices and closes the event again. The result
// tells only whether the post went out; what the devices met is in the record's counters, which
// the caller must read itself.
int32_t CL_Sercos3::EventPostForAllDevices(uint16_t uwKind, uint16_t uwVersion, void* pRecord) {
  ICmpEventMgr* pMgr = CL_Vez2::GetICmpEventMgrRef();
  if (pMgr == nullptr) return -1;
  RTS_RESULT r = ERR_FAILED;
  RTS_HANDLE h = pMgr->IEventOpen(EVT_CmpOrimSercos3_Phase, CLASSID_CCmpOrimSercos3, &r);
  // Both the invalid handle and null count as a failed open, as does an error result with a
  // handle.
  if (h == RTS_INVALID_HANDLE || h == nullptr || r != ERR_OK) return -1;
  EventParam ep{};
  ep.ulEvent = EVT_CmpOrimSercos3_Phase;
  ep.ulProvider = CLASSID_CCmpOrimSercos3;
  ep.usParamKind = uwKind;
  ep.usParamVersion = uwVersion;
  // The event carries a 32-bit pointer, and set() reports whether the record's address fits. A
  // record on the stack of a 64-bit host might not, so the callers pass the static records.
  const bool bFits = ep.pParamData.set(pRecord);
  r = bFits ? pMgr->IEventPost(h, &ep) : ERR_FAILED;
  // Reached with or without a post, so an opened event does not stay open.
  pMgr->IEventClose(h);
  return r == ERR_OK ? 0 : -1;
}

// Phase 10 stands for the tasks before phase 0, and there the previous phase decides. Coming from
// phase 3 the slaves work in parallel; coming from phase 1 they work one after the other. Any
// other combination, such as phase 10 from a previous phase of 5, is reported and refused.
int32_t CL_Sercos3::ExecuteAdditionalSlaveTasks(int lPreviousPhase, int lPhase) {
  bool bParallel = false;
  if (lPhase == 0 || lPhase == 1) {
    bParallel = false;
  } else if (lPhase >= 2 && lPhase <= 4) {
    bParallel = true;
  } else if (lPhase == 10 && (lPreviousPhase == 0 || lPreviousPhase == 1)) {
    bParallel = false;
  } else if (lPhase == 10 && lPreviousPhase >= 2 && lPreviousPhase <= 4) {
    bParallel = true;
  } else {
    Report(kBitCode, "Err %d", kErrExecuteTasks);
    Report(kBitDetail, "ExeTsk P%d", lPhase);
    return kErrInternal;
  }
  if (bParallel) return m_pSlaveList->ExecuteAdditionalTasksInParallel(lPreviousPhase, lPhase);
  // The first slave with a failed task ends the loop, so the slaves behind it do not run theirs.
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    p->ExecuteAdditionalTasks(lPreviousPhase, lPhase);
    if (p->GetTaskResult() != 0) return p->GetTaskResult();
  }
  return 0;
}

int32_t CL_Sercos3::Talvera_SetPhase2() {
  // Without devices there is nothing to switch, and success lets a virtual run-up pass through
  // phase 2.
  if (m_lRecognizedDevices <= 0) return 0;
  S_StepWatch w;
  w.usClockHookStep = qsmd::kP2TxTelegrams;
  w.usInterruptStep = qsmd::kP2Check;
  // WatchSteps stores the start time of CP2 when the driver reaches its check step, not when this
  // method is entered.
  w.pllStartMs = &m_llCP2StartTimeMs;
  const uint32_t ul = CallUntilDone(&StepPhase2, &w, false, &WatchSteps);
  if (ul == QSMD_NO_ERROR) return 0;
  Report(kBitCode, "C_SP2=%X", ul);
  return -1;
}

// Connects the recognized slaves to the configured devices, with a device replacement in between
// if one is due, then checks the counters the devices filled in. Problems are thrown, so
// ChangeToPhase2 need not look at the result. If the checks pass with no slave connected, the
// run-up becomes virtual.
int32_t CL_Sercos3::PostEvent_ConnectSlaves(bool bNoConnectErrors) {
  CL_FastDeviceReplacementManager* pFdr = g_pFastDeviceReplacementManager;
  CL_Quorvane* pController = g_pQuorvane;
  CL_ObjVerwBootStatus* pBoot = g_pObjVerwBootStatus;
  // Without a device replacement (it is optional) the devices connect in
  // one post; the controller and its boot state are needed.
  if (pController == nullptr || pBoot == nullptr)
    RUNUP_FAIL(0, "calling EventPostForAllDevices() failed: Illegal NULLPOINTER [%p,%p,%p,%p] found;\n",
               static_cast<void*>(pFdr), static_cast<void*>(pFdr), static_cast<void*>(pController),
               static_cast<void*>(pBoot));
  bool bStartFdr = false;
  if (pFdr != nullptr) {
    pFdr->ClearUnconnectedDevicesLog();
    pFdr->ClearUnconnectedDevicesPhy();
    const int32_t lMode = pController->m_lFDRStartMode;
    // Mode 2 starts a replacement at each run-up, mode 1 only while GetQuorvaneBootState() returns
    // false. Either way the confirmation mode must be 0. Without a replacement manager the flag
    // stays false, which keeps pFdr from being used below.
    bStartFdr = (lMode == 2 || (lMode == 1 && !CL_ObjVerwBootStatus::GetQuorvaneBootState())) &&
                pController->m_lFDRConfirmationMode == 0;
  }
  EVTPARAM_CmpOrimSercos3_ConnectSlaves& r = s_rConnect;
  r = {};
  r.bNoConnectErrors = bNoConnectErrors;
  // With a replacement due, the first post is restricted to the devices concerned, and the second
  // post after StartFDR is the full one.
  r.bCheckFDRDevicesOnly = bStartFdr;
  EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_ConnectSlaves, EVTPARAMVERSION_CmpOrimSercos3, &r);
  if (bStartFdr) {
    const int32_t lFdr = pFdr->StartFDR(this);
    if (lFdr != 0 && lFdr != kFdrNothingToReplace)
      RUNUP_FAIL(lFdr, "calling g_pFastDeviceReplacementManager->StartFDR(this) failed: lError=%d", lFdr);
    // Clears the counters of the first post; otherwise slaves would be counted twice in the checks
    // below. It also resets bCheckFDRDevicesOnly.
    r = {};
    r.bNoConnectErrors = bNoConnectErrors;
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_ConnectSlaves, EVTPARAMVERSION_CmpOrimSercos3, &r);
  }
  // The counters are left unchecked when no real slaves are expected or the caller wants no
  // connection errors. In that case m_bVirtualRunUp also keeps its value.
  if (m_bVirtualRunUp || bNoConnectErrors) return 0;
  const int iMax = pController->GetAxisMaxCount(static_cast<int>(CycleMs()));
  // The allowed number of axes depends on the cycle time, and a negative limit counts as 0. With 8
  // allowed, 9 connected axes report "HW  8/9" and end the change, unless g_bConSlTest is set.
  if (r.ulSlavesConnectedWithHWAxisLimit > static_cast<uint32_t>(iMax < 0 ? 0 : iMax) && !g_bConSlTest) {
    Report(kBitConnection, "HW  %d/%d", iMax, static_cast<int>(r.ulSlavesConnectedWithHWAxisLimit));
    RUNUP_FAIL(kErrHardwareAxes, "calling PostEvent_ConnectSlaves() failed: %u axes, %d allowed",
               static_cast<unsigned>(r.ulSlavesConnectedWithHWAxisLimit), iMax);
  }
  // An optional strict check: with the switch set, a recognized slave that no device claimed is an
  // error too. It comes before the check for missing slaves, so its code wins if both apply.
  if ((g_ulKel7TestSwitch1 & kTestSwitchCheckConnected) != 0 &&
      static_cast<uint32_t>(m_lRecognizedDevices) != r.ulSlavesConnected) {
    Report(kBitConnection, "CHK %d!=%d", static_cast<int>(m_lRecognizedDevices), static_cast<int>(r.ulSlavesConnected));
    RUNUP_FAIL(kErrCountsDiffer, "calling PostEvent_ConnectSlaves() failed: recognized %d, connected %u",
               static_cast<int>(m_lRecognizedDevices), static_cast<unsigned>(r.ulSlavesConnected));
  }
  if (r.ulSlavesNotFound != 0)
    RUNUP_FAIL(kErrNoConnection, "calling PostEvent_ConnectSlaves() failed: %u slaves not found",
               static_cast<unsigned>(r.ulSlavesNotFound));
  if (r.ulErrors != 0)
    RUNUP_FAIL(-1, "calling PostEvent_ConnectSlaves() failed: %u errors", static_cast<unsigned>(r.ulErrors));
  if (r.ulSlavesConnected == 0) m_bVirtualRunUp = true;
  return 0;
}

// Builds the driver's connection lists from the connected slaves and fills the tables that tie
// each telegram to its image buffer. It needs the slaves' devices, so it has to run after
// PostEvent_ConnectSlaves, and the timing calculation needs its result.
int32_t CL_Sercos3::ConfigureConnections() {
  QSMD_CONFIGURATION& cfg = m_QSMD_Instance.rConfiguration;
  auto config = [&](const CL_Sercos3Slave* p) -> QSMD_SLAVE_CONFIG* {
    // Topological addresses count from 1, the driver's array from 0: address 3 uses entry 2.
    // Address 0 or one beyond QSMD_MAX_SLAVES yields null, and the slave is passed over.
    const uint16_t uw = p->m_uwTopologicalAddress;
    return uw >= 1 && uw <= QSMD_MAX_SLAVES ? &cfg.arSlaveConfig[uw - 1] : nullptr;
  };
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    // An index of -1 means no connection. All slaves are reset before any is configured, so one
    // skipped below keeps no index or connection count from an earlier run-up.
    p->m_wMdtConnectionIndex = p->m_wAtConnectionIndex = -1;
    if (QSMD_SLAVE_CONFIG* sc = config(p)) {
      sc->usAllowedMSTLosses = kSlaveAllowedLosses;
      sc->usNumConnections = 0;
    }
  }
  cfg.usNumMasterConnections = 0;
  std::memset(m_arMDTMgmt, 0, sizeof m_arMDTMgmt);

  uint32_t ulNumber = 0;
  int32_t lConfigured = 0;
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    CL_SercosSlave* pBus = BusSlave(p);
    QSMD_SLAVE_CONFIG* sc = config(p);
    if (pBus == nullptr || sc == nullptr || lConfigured >= kMaxSlaves) continue;
    // Each slave needs two entries, MDT and AT, in both lists. Checking for both beforehand avoids
    // a slave with half a pair.
    if (cfg.usNumMasterConnections + 2u > QSMD_MAX_MASTER_CONN || sc->usNumConnections + 2u > QSMD_MAX_CONN_PER_SLAVE)
      continue;
    bool bFixed = true;
    for (int k = 0; k < std::min<int>(sc->usS1000Count, kProfileWords); k++)
      if ((sc->ausS1000[k] >> 8) == 0x01) bFixed = false;
    QSMD_CONNECTION rMDT{}, rAT{};
    bool bMasterFirst = true;
    pBus->ConfigureConnection(bFixed, &rMDT, &rAT, &bMasterFirst);
    rMDT.usConnNumber = static_cast<uint16_t>(ulNumber);
    rAT.usConnNumber = static_cast<uint16_t>(ulNumber + 1);

    // The index refers to m_arMDTMgmt and grows only with configured slaves, so skipped ones leave
    // no gap in the table.
    p->m_wMdtConnectionIndex = static_cast<int16_t>(lConfigured);
    // The table points into the bus slave's own send image, so that object has to outlive the
    // entry.
    m_arMDTMgmt[lConfigured] = {reinterpret_cast<uint8_t*>(&pBus->m_SendImage), pBus->GetMDTRealTimeDataSize()};

    QSMD_CONNECTION& rMasterMDT = cfg.arMasterConnection[cfg.usNumMasterConnections++];
    rMasterMDT = rMDT;
    // The master produces the MDT and consumes the AT, so it marks the first and copies the second
    // as it is. The slave's list gets the mark on the AT instead.
    rMasterMDT.usConnSetup |= kProducedByMe;
    cfg.arMasterConnection[cfg.usNumMasterConnections++] = rAT;

    QSMD_CONNECTION rProduced = rAT;
    rProduced.usConnSetup |= kProducedByMe;
    // The bus slave chose through bMasterFirst which of its two connections comes first; the
    // master's list keeps MDT before AT regardless.
    sc->arConnection[sc->usNumConnections++] = bMasterFirst ? rMDT : rProduced;
    sc->arConnection[sc->usNumConnections++] = bMasterFirst ? rProduced : rMDT;

    const int32_t lCross = pBus->ConfigureCrossCommunication(static_cast<int>(ulNumber + 2));
    // Cross communication takes the numbers behind the pair. If a slave starts at 0 and uses 3 of
    // them, its MDT is 0, its AT 1 and the next slave starts at 5. A negative result takes no
    // numbers.
    ulNumber += 2 + static_cast<uint32_t>(lCross > 0 ? lCross : 0);
    lConfigured++;
  }

  // The ATs the master consumes, in the order of the slaves and their
  // connections.
  std::memset(m_arATMgmt, 0, sizeof m_arATMgmt);
  int32_t lAt = 0;
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    CL_SercosSlave* pBus = BusSlave(p);
    const QSMD_SLAVE_CONFIG* sc = config(p);
    if (pBus == nullptr || sc == nullptr) continue;
    for (uint16_t k = 0; k < std::min<uint16_t>(sc->usNumConnections, QSMD_MAX_CONN_PER_SLAVE); k++) {
      const QSMD_CONNECTION& c = sc->arConnection[k];
      // Only what the slave itself produces can be an AT for the master.
      if ((c.usConnSetup & kProducedByMe) == 0) continue;
      bool bListed = false;
      for (uint16_t m = 0; m < cfg.usNumMasterConnections && !bListed; m++)
        bListed = cfg.arMasterConnection[m].usConnNumber == c.usConnNumber;
      if (bListed && lAt < kMaxSlaves) {
        p->m_wAtConnectionIndex = static_cast<int16_t>(lAt);
        m_arATMgmt[lAt] = {reinterpret_cast<uint8_t*>(&pBus->m_ReceiveImage), pBus->GetRealTimeDataSize()};
      }
      lAt++;
    }
  }
  m_lConfiguredSlaves = lConfigured;
  return 0;
}

// Gives new Sercos addresses to the slaves after phase 3 was refused for duplicates. Addresses
// reserved as fixed are left out: with 1 and 3 reserved, the first three slaves rewritten get 2, 4
// and 5. The first failed write ends the work.
int32_t CL_Sercos3::ReconfigureSercosAddresses() {
  uint32_t ulCandidate = kFirstAddress;
  const int32_t lTimeout = ClockRate() * static_cast<int32_t>(CycleMs());
  for (CL_Sercos3Slave* p = m_pSlaveList->Examine(); p != nullptr; p = m_pSlaveList->ExNext(0, p)) {
    // A device that is found by its Sercos address must keep it, or it would not be recognized in
    // the next run-up.
    if (p->m_pDevice != nullptr &&
        p->m_pDevice->m_lIdentificationModeActive == CL_SercosDevice::IDENTMODE_SERCOS_ADDRESS)
      continue;
    while (ulCandidate < kFixAddressCount && GetFixSercosAddress(ulCandidate) != 0) ulCandidate++;
    const int32_t lResult =
        p->ServiceDataWriteUser2(kSercosAddressIdn, static_cast<uint16_t>(ulCandidate), lTimeout);
    if (lResult != 0) {
      Report(kBitCode, "ReconfSercAddr");
      return -1;
    }
    ulCandidate++;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The changes

int32_t CL_Sercos3::ChangeToPhase0() {
  // With the block set, success is returned although nothing was touched; m_lPhase and the flags
  // keep their values.
  if (g_uiDisableChangeToPhase0 == 1) return 0;
  try {
    const int lPrevious = m_lPhase;
    // The controller enable goes first and the bus is declared out of sync before anything else is
    // taken down. ChangeToPhase4 sets the enable again as its last action.
    if (m_pfnSercosResetControllerEnable != nullptr) m_pfnSercosResetControllerEnable();
    CL_Quorvane::SercosBusNotSync();
    m_bPhase4Reached = false;

    uint32_t ulRunUpCycle = CycleNs();
    if ((g_ulKel7TestSwitch1 & kTestSwitchCycle2ms) != 0) {
      ulRunUpCycle = kCycle2msNs;
      Report(kBitInfo, "CycleP0-P2=2ms");
    }
    m_rHwInit.ulQSMD_CycleTimeP0_P2 = ulRunUpCycle;
    // The cycle time is kept twice, in the master's own settings and in the driver's copy, and
    // both must agree.
    m_QSMD_Instance.rPriv.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2 = ulRunUpCycle;

    m_bCycleWriteCheckArmed = false;
    m_bVirtualRunUp = false;
    m_bReadAT = true;

    // Runs before the service channel is disabled. The results of this call and of the event are
    // not evaluated, so a slave that no longer answers does not block the return to phase 0.
    ExecuteAdditionalSlaveTasks(lPrevious, 10);
    s_rBeforePhase0 = {};
    s_rBeforePhase0.lOldPhase = lPrevious;
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_TasksBeforePhase0, EVTPARAMVERSION_CmpOrimSercos3,
                           &s_rBeforePhase0);

    ServiceChannelDisable();
    m_bServiceChannelUsable = false;

    // Failures of the timer and of the two clock events are only logged; the change goes on.
    uint32_t ul = SetTimer0ToSercosFpga(kTimer0Ns);
    if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase0: timer 0 %X\n", ul);
    m_ulConClkTimeSetNs = kConClkSetNs;
    ul = QSMD_EventControl(&m_QSMD_Instance, kEventConClkSet, 1, m_ulConClkTimeSetNs);
    if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase0: CON_CLK set %X\n", ul);
    m_ulConClkTimeResetNs = kConClkResetNs;
    ul = QSMD_EventControl(&m_QSMD_Instance, kEventConClkReset, 1, m_ulConClkTimeResetNs);
    if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase0: CON_CLK reset %X\n", ul);

    m_bCycleExpected = false;
    m_lRecognizedDevices = 0;
    m_lConfiguredSlaves = 0;

    S_StepWatch w;
    w.usClockHookStep = qsmd::kP0PortModeAndRegisters;
    w.usInterruptStep = qsmd::kP0ClearDeviceLists;
    w.ppusList = &m_pusRecognizedDeviceList;
    ul = CallUntilDone(&StepPhase0, &w, true, &WatchSteps);
    // If the driver ended without passing the hook step, the request is made up for here.
    if (!w.bClockHookRequested) RequestClockHookMode();
    // A driver error is only logged in this phase. ChangeToPhase1 repeats the scan and is the one
    // that judges its result.
    if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase0: QSMD_SetPhase0=%X\n", ul);
    // The list's first word is its length in bytes, with 2 bytes per device, and the addresses
    // start at the third word. A length of 6 means 3 devices, in entries 2 to 4.
    m_lRecognizedDevices = m_pusRecognizedDeviceList != nullptr ? m_pusRecognizedDeviceList[0] / 2 : 0;

    const int32_t lChange = ChangePhase(0);
    if (lChange != 0) RUNUP_FAIL(lChange, "calling ChangePhase(0) failed");
    std::memset(m_QSMD_Instance.arDevStatus, 0, sizeof m_QSMD_Instance.arDevStatus);

    ExecuteAdditionalSlaveTasks(lPrevious, 0);
    s_rPhase0 = {};
    s_rPhase0.lOldPhase = lPrevious;
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_TasksPhase0, EVTPARAMVERSION_CmpOrimSercos3, &s_rPhase0);

    if (m_pfnAxisBufClearAllAxisBoth != nullptr) m_pfnAxisBufClearAllAxisBoth();
    // Drops the reservations of the last run-up, which ReconfigureSercosAddresses would otherwise
    // go on avoiding.
    ResetFixSercosAddresses();
    if (g_pFastDeviceReplacementManager != nullptr) g_pFastDeviceReplacementManager->CallBackPhase0();
    Report(kBitInfo, "CP%d", 0);
    return 0;
  } catch (const CL_GlobalException& e) {
    Report(kBitInfo, "CP%d/%d", 0, e.GetErrorNumber());
    RequestClockHookMode();
    return e.GetErrorNumber();
  }
}

int32_t CL_Sercos3::ChangeToPhase1() {
  try {
    const int lPrevious = m_lPhase;
    if (m_pConfigInfo != nullptr) m_pConfigInfo->ChangeToPhase1Callback();
    // The pointer stays valid after the change because the record is static. ChangeToPhase2 still
    // reads the identification counters from it.
    m_pEvtParPreparePhaseRunUp = &s_rPrepare;
    s_rPrepare = {};
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_PreparePhaseRunUp, EVTPARAMVERSION_CmpOrimSercos3, &s_rPrepare);
    // The devices have filled the record during the post. If neither real nor optional devices are
    // configured, the run-up is virtual from here on.
    if (s_rPrepare.ulConfiguredReal + s_rPrepare.ulConfiguredOptional == 0) m_bVirtualRunUp = true;

    m_lRecognizedDevices = 0;
    m_pusRecognizedDeviceList = nullptr;
    S_StepWatch w;
    w.usClockHookStep = qsmd::kP0PortModeAndRegisters;
    w.usInterruptStep = qsmd::kP0ClearDeviceLists;
    w.ppusList = &m_pusRecognizedDeviceList;
    const uint32_t ulScan = CallUntilDone(&StepPhase0, &w, false, &WatchSteps);
    if (ulScan == QSMD_TOO_MANY_SLAVES) {
      // More slaves answer than the master keeps: none of them is taken.
      const int lAnswering = m_QSMD_Instance.rQSMD_DeviceList.usNumAnsweringDevs;
      Report(kBitConnection, "Slaves %d/%d", static_cast<int>(kMaxSlaves), lAnswering);
      RUNUP_FAIL(-1, "calling QSMD_SetPhase0() failed: %d slaves, at most %d", lAnswering,
                 static_cast<int>(kMaxSlaves));
    } else if (ulScan == QSMD_TOPOLOGY_NOT_SETTLED && s_rPrepare.ulConfiguredReal == 0) {
      // With optional devices at most, a ring or line that does not settle is no error; the run-up
      // goes on without real slaves.
      m_bVirtualRunUp = true;
    } else if (ulScan != QSMD_NO_ERROR && ulScan != QSMD_DUPLICATE_ADDRESSES) {
      // Duplicate addresses do not end the change here. Phase 3 resolves them by rewriting the
      // addresses.
      Report(kBitCode, "C_SP0=%X", ulScan);
      RUNUP_FAIL(-1, "calling QSMD_SetPhase0() failed: %X", ulScan);
    }
    m_lRecognizedDevices = m_pusRecognizedDeviceList != nullptr ? m_pusRecognizedDeviceList[0] / 2 : 0;

    // The devices must let go of their slaves before the objects are deleted below, or they would
    // keep dangling pointers.
    s_rDisconnect = {};
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_DisconnectSlaves, EVTPARAMVERSION_CmpOrimSercos3,
                           &s_rDisconnect);

    RemoveAndDeleteSlaves();
    // The position in the list gives the topological address, counted from 1, and the entry gives
    // the Sercos address.
    for (int32_t i = 0; i < m_lRecognizedDevices && i < kMaxSlaves; i++) {
      auto* p = new (std::nothrow) CL_Sercos3Slave(this, static_cast<uint16_t>(i + 1),
                                                   m_pusRecognizedDeviceList[2 + i], m_pErrorController);
      const int32_t lAdd = p != nullptr ? AddSlave(p) : SERCOS3_ERR_NULL_SLAVE;
      if (lAdd != 0) {
        // A slave that was not added still belongs to this method. After a failed allocation the
        // pointer is null, and delete does nothing.
        delete p;
        RUNUP_FAIL(lAdd, "calling AddSlave() failed");
      }
    }
    InitSlaves();

    // Without devices the driver's phase 1 is left out, but the phase number, the tasks and the
    // event follow all the same, so a virtual run-up takes the same path.
    if (m_lRecognizedDevices > 0) {
      S_StepWatch w1;
      w1.usClockHookStep = qsmd::kP1RegistersAndTx;
      w1.usInterruptStep = qsmd::kP1Check;
      w1.pusList = m_pusRecognizedDeviceList;
      const uint32_t ul = CallUntilDone(&StepPhase1, &w1, false, &WatchSteps);
      if (ul != QSMD_NO_ERROR) {
        Report(kBitCode, "C_SP1=%X", ul);
        RUNUP_FAIL(0, "calling QSMD_SetPhase1() failed: %X", ul);
      }
    }
    const int32_t lChange = ChangePhase(1);
    if (lChange != 0) RUNUP_FAIL(lChange, "calling ChangePhase(1) failed");
    ExecuteAdditionalSlaveTasks(lPrevious, 1);
    s_rPhase1 = {};
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_TasksPhase1, EVTPARAMVERSION_CmpOrimSercos3, &s_rPhase1);
    Report(kBitInfo, "CP%d/scan=%d", 1, static_cast<int>(m_lRecognizedDevices));
    return 0;
  } catch (const CL_GlobalException& e) {
    Report(kBitInfo, "CP%d/%d", 1, e.GetErrorNumber());
    return e.GetErrorNumber();
  }
}

int32_t CL_Sercos3::ChangeToPhase2(bool bNoConnectErrors) {
  try {
    const int lPrevious = m_lPhase;
    if (Talvera_SetPhase2() != 0) RUNUP_FAIL(-1, "calling Talvera_SetPhase2() failed");
    int32_t lChange = ChangePhase(2);
    if (lChange != 0) RUNUP_FAIL(lChange, "calling ChangePhase(2) failed");
    if (m_lRecognizedDevices > 0) {
      const uint32_t ul = CallUntilDone(&StepCheckVersion, nullptr);
      if (ul != QSMD_NO_ERROR) {
        Report(kBitCode, "C_ChkV=%X", ul);
        RUNUP_FAIL(0, "calling QSMD_CheckVersion() failed: %X", ul);
      }
    }
    // Opened here because the identification reads and the tasks that follow talk to the slaves
    // over it.
    ServiceChannelEnable();
    if ((g_ulKel7TestSwitch & kTestSwitchNoIdentification) == 0) CalcIdentificationParams();
    ExecuteAdditionalSlaveTasks(lPrevious, 2);

    int32_t lMtu = SetNRTChannelMTU(m_uwNRTChannelMTU);
    if (lMtu != 0) RUNUP_LOG(2, "ChangeToPhase2: SetNRTChannelMTU=%d\n", static_cast<int>(lMtu));
    // Has to be set before QSMD_SetCommParam, which takes the MTU from this structure. The three
    // MTU steps log a failure and do not end the change.
    m_rHwInit.usQSMD_IP_MTU_P34 = m_uwNRTChannelMTU;
    const uint32_t ulComm = QSMD_SetCommParam(&m_QSMD_Instance, &m_rHwInit);
    if (ulComm != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase2: QSMD_SetCommParam=%X\n", ulComm);
    lMtu = SetSlavesMTU(m_uwNRTChannelMTU);
    if (lMtu != 0) RUNUP_LOG(2, "ChangeToPhase2: SetSlavesMTU=%d\n", static_cast<int>(lMtu));

    const uint16_t uwTopology = m_QSMD_Instance.usQSMD_Topology;
    if (uwTopology == QSMD_TOPOLOGY_RING)
      SetDeviceControlBits(kRingControlBit);
    else
      ClearDeviceControlBits(kRingControlBit);
    // A double line is refused outright. A line on the second port is refused only if devices are
    // identified by topology address, as counted in phase 1. The config info gets its callback
    // before the failure, as it does on the normal path.
    if (uwTopology == QSMD_TOPOLOGY_DOUBLE_LINE ||
        (uwTopology == QSMD_TOPOLOGY_LINE_P2 && s_rPrepare.ulIdentModeTopologyAddress != 0)) {
      if (m_pConfigInfo != nullptr) m_pConfigInfo->ChangeToPhase2Callback();
      Report(kBitCode, "Wrong Topology");
      RUNUP_FAIL(kErrWrongTopology, "calling ChangeToPhase2() failed: topology %d", uwTopology);
    }

    // Can still turn the run-up virtual, so m_bVirtualRunUp must not be evaluated for the timing
    // before this call.
    PostEvent_ConnectSlaves(bNoConnectErrors);
    CalcIdentificationParamsNotUsedSlaves();
    s_rPhase2 = {};
    EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_TasksPhase2, EVTPARAMVERSION_CmpOrimSercos3, &s_rPhase2);
    // The axes' subdevice tables, counted into the debug log before they go.
    CL_Axis::ShowSubdeviceTblNodesCount(1);
    CL_SercosDevice::CleanupSubdevices();

    // Called before the errors are evaluated, so the config info hears of phase 2 even if a
    // device's task failed.
    if (m_pConfigInfo != nullptr) m_pConfigInfo->ChangeToPhase2Callback();
    if (s_rPhase2.ulErrors != 0)
      RUNUP_FAIL(0, "calling EventPostForAllDevices(TasksPhase2) failed: %u errors, last %d",
                 static_cast<unsigned>(s_rPhase2.ulErrors), static_cast<int>(s_rPhase2.lLastErrorCode));
    lChange = ConfigureConnections();
    if (lChange != 0) RUNUP_FAIL(lChange, "calling ConfigureConnections() failed");

    if (!m_bVirtualRunUp) {
      // The driver's own functions use the service channel macros in m_arSvcMacro, so the master's
      // use of the channel pauses until the timing has been sent.
      ServiceChannelDisable();
      if ((g_ulKel7TestSwitch1 & kTestSwitchNoTimingData) == 0) {
        const uint32_t ul = CallUntilDone(&StepGetTimingData, nullptr);
        if (ul != QSMD_NO_ERROR) {
          Report(kBitCode, "C_TGet=%X", ul);
          RUNUP_FAIL(0, "calling QSMD_GetTimingData() failed: %X", ul);
        }
      }
      QSMD_CONFIGURATION& cfg = m_QSMD_Instance.rConfiguration;
      // Cycle time, jitter and allowed losses are inputs of QSMD_CalculateTiming and must be in
      // place before it. Its results are what StepTransmitTiming then sends to the slaves.
      cfg.rComTiming.ulCommCycleTime_S01002 = CycleNs();
      cfg.ulMasterJitter = kMasterJitterNs;
      cfg.usAllowedLosses = kAllowedLosses;
      uint32_t ul = QSMD_CalculateTiming(&m_QSMD_Instance, QSMD_METHOD_NRT_AFTER_AT, m_uwPChannelBandwidth);
      if (ul != QSMD_NO_ERROR) {
        Report(kBitCode, "C_Calc=%X", ul);
        RUNUP_FAIL(0, "calling QSMD_CalculateTiming() failed: %X", ul);
      }
      ul = CallUntilDone(&StepTransmitTiming, nullptr);
      if (ul != QSMD_NO_ERROR) {
        Report(kBitCode, "C_Time=%X", ul);
        RUNUP_FAIL(0, "calling QSMD_TransmitTiming() failed: %X", ul);
      }
      ServiceChannelEnable();
    }

    Report(kBitInfo, "CP%d/use=%d", 2, static_cast<int>(m_lConfiguredSlaves));
    if (g_pFastDeviceReplacementManager != nullptr)
      g_pFastDeviceReplacementManager->CallBackPhase2();
    else
      RUNUP_LOG(5, "ChangeToPhase2: no device replacement\n");
    return 0;
  } catch (const CL_GlobalException& e) {
    Report(kBitInfo, "CP%d/%d", 2, e.GetErrorNumber());
    return e.GetErrorNumber();
  }
}

int32_t CL_Sercos3::ChangeToPhase3() {
  try {
    bool bSwitched = false;
    if (!m_bVirtualRunUp) {
      // The end of the ATs follows from the timing calculated in phase 2. From here on timer 0 and
      // the set edge of CON_CLK sit at that time, and the reset edge at 0.
      const uint32_t ulATEnd = GetATEndTimeNs();
      uint32_t ul = SetTimer0ToSercosFpga(ulATEnd);
      if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase3: timer 0 %X\n", ul);
      m_ulConClkTimeSetNs = ulATEnd;
      ul = QSMD_EventControl(&m_QSMD_Instance, kEventConClkSet, 1, m_ulConClkTimeSetNs);
      if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase3: CON_CLK set %X\n", ul);
      m_ulConClkTimeResetNs = 0;
      ul = QSMD_EventControl(&m_QSMD_Instance, kEventConClkReset, 1, m_ulConClkTimeResetNs);
      if (ul != QSMD_NO_ERROR) RUNUP_LOG(2, "ChangeToPhase3: CON_CLK reset %X\n", ul);

      ServiceChannelDisable();
      S_StepWatch w;
      w.usClockHookStep = qsmd::kP3Registers;
      w.usInterruptStep = qsmd::kP3Check;
      w.pllStartMs = &m_llCP3StartTimeMs;
      ul = CallUntilDone(&StepPhase3, &w, false, &WatchSteps);
      // CallUntilDone hands back "in process" when its time ran out before the driver finished.
      if (ul == QSMD_FUNCTION_IN_PROCESS) {
        Report(kBitCode, "SPh3 Timeout");
        RUNUP_FAIL(-1, "calling QSMD_SetPhase3() failed: Timeout=%d ms", 60000);
      }
      // Enabled before the result is looked at, because rewriting the addresses and reading the
      // transition list both need the service channel.
      ServiceChannelEnable();
      if (ul == QSMD_NO_ERROR) {
        m_ulReconfRetryCount = 0;
        bSwitched = true;
      } else if (ul == QSMD_NO_UNIQUE_RECOGNIZED_ADDRESSES) {
        if (++m_ulReconfRetryCount < kReconfigureRetries) {
          Report(kBitInfo, "ReconfSercAddr");
          if (ReconfigureSercosAddresses() != 0) RUNUP_FAIL(-1, "calling ReconfigureSercosAddresses() failed");
          // Returned, not thrown: the caller gets -410 and no "CP3/" failure is reported. The
          // retry counter survives until a switch succeeds or the third attempt fails.
          return kErrReconfigured;
        }
        m_ulReconfRetryCount = 0;
        Report(kBitCode, "ReconfSercAddr");
        RUNUP_FAIL(-1, "calling QSMD_SetPhase3() failed: %X", ul);
      } else {
        if (ul == QSMD_CP3_TRANSITION_CHECK && (g_ulKel7TestSwitch1 & kTestSwitchTransitionIdns) != 0)
          ReportTransitionCheckIdns();
        Report(kBitCode, "C_SP3=%X", ul);
        RUNUP_FAIL(-1, "calling QSMD_SetPhase3() failed: %X", ul);
      }
    } else {
      // Restores the configured cycle time, since phase 0 may have set 2 ms through the test
      // switch.
      const uint32_t ulCycle = CycleNs();
      m_rHwInit.ulQSMD_CycleTimeP0_P2 = ulCycle;
      m_QSMD_Instance.rPriv.rHW_Init_Struct.ulQSMD_CycleTimeP0_P2 = ulCycle;
      ServiceChannelDisable();
      S_StepWatch w;
      // Runs phase 0 only up to the clearing of the device lists, enough to set up the port and
      // its registers without scanning.
      w.usStopAtStep = qsmd::kP0ClearDeviceLists;
      w.ppusList = &m_pusRecognizedDeviceList;
      const uint32_t ul = CallUntilDone(&StepPhase0, &w, true, &WatchSteps);
      bSwitched = ul == QSMD_NO_ERROR || ul == QSMD_DUPLICATE_ADDRESSES;
      // This watch has no interrupt step, so the request has to be made by hand.
      RequestInterruptMode();
      m_bReadAT = false;
    }

    m_bCycleExpected = true;
    const int lRate = ClockRate();
    // Waits for the new cycle to settle. At 1000 ticks per second and a cycle of 1 ms this is 2 *
    // (1000 * 2 / 1000) = 4 ticks.
    taskDelay(2 * (lRate * (static_cast<int>(CycleMs()) + 1) / 1000));
    // A real run-up that gets this far has switched; the flag can be false only in a virtual one.
    if (bSwitched) ChangePhase(3);

    s_rPhase3 = {};
    // Unlike in the earlier phases, an event that could not be posted ends the change.
    if (EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_TasksPhase3, EVTPARAMVERSION_CmpOrimSercos3, &s_rPhase3) != 0)
      RUNUP_FAIL(-1, "calling EventPostForAllDevices(TasksPhase3) failed");
    if (m_pConfigInfo != nullptr) m_pConfigInfo->ChangeToPhase3Callback();
    if (m_pfnActivateDivClk != nullptr) m_pfnActivateDivClk(this);
    // About 4 ms: 5 ticks at a rate of 1000. The added tick keeps the delay above zero at rates
    // below 250. Clock, sync and diagnosis are switched on in this order with a pause between
    // them.
    taskDelay(lRate / 250 + 1);
    CL_Quorvane::SercosBusSync();
    taskDelay(lRate / 250 + 1);
    CL_Quorvane::SercosBusSyncActivateDiag();
    Report(kBitInfo, "CP%d/%d ms", 3, static_cast<int>(CycleMs()));
    return 0;
  } catch (const CL_GlobalException& e) {
    Report(kBitInfo, "CP%d/%d", 3, e.GetErrorNumber());
    return e.GetErrorNumber();
  }
}

void CL_Sercos3::ReportTransitionCheckIdns() {
  // The slave the driver recorded with the failure: its phase error list
  // names the refusing slave; the run-time error record otherwise.
  const QSMD_PHASE_ERROR_LIST& rErrors = m_QSMD_Instance.rPriv.rPhaseErrors;
  // The lower 15 bits hold the index, counted from 0, so 1 is added below to get the topological
  // address.
  const uint16_t uwIndex = rErrors.usCount != 0 ? static_cast<uint16_t>(rErrors.ausSlaveIndex[0] & 0x7FFF)
                                                : m_QSMD_Instance.rPriv.rQSMD_RuntimeError.usSlaveIndex;
  CL_Sercos3Slave* p = GetSlaveFromTAdr(static_cast<uint16_t>(uwIndex + 1));
  if (p == nullptr) return;
  uint32_t aulList[kTransitionListBytes / 4] = {};
  uint16_t uwAct = 0;
  const int32_t lRead =
      p->ServiceDataReadVariableUser(kTransitionIdnList, reinterpret_cast<uint16_t*>(aulList), kTransitionListBytes,
                                     &uwAct, nullptr, ClockRate() * static_cast<int32_t>(CycleMs()), false);
  // The report is an extra to a failure that is raised anyway, so without a list or a message log
  // it is simply left out.
  if (lRead != 0 || g_pDiag == nullptr) return;
  // The list holds 32-bit IDNs.
  const int n = std::min<int>(uwAct, kTransitionListBytes) / 4;
  const int32_t lLogAdr = p->GetDeviceLogAdr();
  char ac[64];
  std::snprintf(ac, sizeof ac, "ERROR: TransitionCheckCP3 with %d IDN:", n);
  g_pDiag->InsertMsgText(kDiagSlaveText, lLogAdr, GLOBAL_MSG_TYPE_DEFAULT, ac);
  for (int i = 0; i < n; i++) {
    const uint32_t ul = aulList[i];
    // Bit 15 selects P or S, bits 12 to 14 the set and bits 0 to 11 the number; the top byte and
    // the one below it follow after the dots. 0x02018064 is printed as P-0-100.2.1.
    std::snprintf(ac, sizeof ac, "ERROR IDN[%d]=%c-%d-%d.%d.%d", i, (ul & 0x8000u) != 0 ? 'P' : 'S',
                  static_cast<int>((ul >> 12) & 7u), static_cast<int>(ul & 0xFFFu), static_cast<int>(ul >> 24),
                  static_cast<int>((ul >> 16) & 0xFFu));
    g_pDiag->InsertMsgText(kDiagSlaveText, lLogAdr, GLOBAL_MSG_TYPE_DEFAULT, ac);
  }
}

int32_t CL_Sercos3::ChangeToPhase4() {
  try {
    if (!m_bVirtualRunUp) {
      ServiceChannelDisable();
      // Ring recovery state from an earlier operation must not carry over into the new phase 4.
      m_rRingRecoveryState = {};
      m_lRingRecoveryResult = 0;
      S_StepWatch w;
      const uint32_t ul = CallUntilDone(&StepPhase4, &w);
      if (ul == QSMD_FUNCTION_IN_PROCESS) {
        Report(kBitCode, "SPh4 Timeout");
        RUNUP_FAIL(-1, "calling QSMD_SetPhase4() failed: Timeout=%d ms", 60000);
      }
      if (ul != QSMD_NO_ERROR) {
        Report(kBitCode, "C_SP4=%X", ul);
        RUNUP_FAIL(-1, "calling QSMD_SetPhase4() failed: %X", ul);
      }
      ServiceChannelEnable();
      // ChangeToPhase0 clears this again. A virtual run-up does not get here, so the flag stays
      // false there.
      m_bServiceChannelUsable = true;
    }
    ChangePhase(4);
    s_rPhase4 = {};
    if (EventPostForAllDevices(EVTPARAMID_CmpOrimSercos3_TasksPhase4, EVTPARAMVERSION_CmpOrimSercos3, &s_rPhase4) != 0)
      RUNUP_FAIL(-1, "calling EventPostForAllDevices(TasksPhase4) failed");
    if (m_pConfigInfo != nullptr) m_pConfigInfo->ChangeToPhase4Callback();
    m_bPhase4Reached = true;
    // Armed only with real slaves; ChangeToPhase0 disarms it before the next run-up.
    if (!m_bVirtualRunUp) m_bCycleWriteCheckArmed = true;
    if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->SaveReloadEventAddr();
    // The controllers are enabled last, after the phase 4 tasks were posted and m_bPhase4Reached
    // was set. A failure above leaves them without this enable.
    if (m_pfnSercosSetControllerEnable != nullptr) m_pfnSercosSetControllerEnable();
    Report(kBitInfo, "CP%d", 4);
    return 0;
  } catch (const CL_GlobalException& e) {
    Report(kBitInfo, "CP%d/%d", 4, e.GetErrorNumber());
    return e.GetErrorNumber();
  }
}
