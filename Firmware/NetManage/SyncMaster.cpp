/*
 * Runs the clock master of a synchronisation group in three contexts. OnRun is the application
 * task's state machine, which goes from idle through the configuration substates to commanded,
 * synchronised, data ready and running. The clock task counts motion cycles and sends the clock
 * telegram, while Cycle merges the status of modules, subscriber and publisher with the control
 * word and moves the state on errors. They meet in State, the control and status words and the
 * flags m_ulSyncStarted and m_ulClockRunning. The clock only counts once both flags are set, which
 * the configuration substates do in that order.
 */
#include "SyncMaster.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7Parameter.h"
#include "Kel7StringPar.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "SyncCommProt.h"
#include "SyncDataIn.h"
#include "SyncDataOut.h"
#include "SyncModulContr.h"
#include "ifLib.h"
#include "sysLib.h"
#include "taskLib.h"

// Both hooks are filled in from elsewhere and may still be null, so each use below tests them
// first.
GLOBAL_SEAM_DEFINE(CL_SyncMaster, m_pfnPostSyncModulCycle, "CL_CmpOrimRtp", 25, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SyncMaster, m_pfnClockSemaphore, "CL_Rtp", 25, E_SeamNeed::WhenProviderBuilt);

#define SYNC_MASTER_LOG(level, ...) SYNC_OBJECT_LOG(CL_SyncMaster::kDebugSubmodule, level, __VA_ARGS__)

namespace {

constexpr int kLogLevel = 2;

// The master's user errors: bit, code; bits 4, 6 and 12 are registered
// but never reported by the master.
const UserError ERROR_SYNC_MASTER[32] = {
    SYNC_CLOCK_USER_ERRORS_0_TO_12,
    {13, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {14, 193, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
};

using syncclock::DataStatus;
using syncclock::NowMs;
using syncclock::PollTicks;

// Without a module controller the callers get an empty stand-by object, made at the first such
// call, and need no null test of their own.
CL_SyncModulContr& Modules() {
  static CL_SyncModulContr s_none;
  return g_pSyncModulContr != nullptr ? *g_pSyncModulContr : s_none;
}

// Without a Sercos driver the phase counts as 0, so the answer is false. plPhase may be null.
bool SercosInPhase4(int32_t* plPhase) {
  const int32_t l = g_pSercos3 != nullptr ? g_pSercos3->m_lPhase : 0;
  if (plPhase != nullptr) *plPhase = l;
  return l == 4;
}

}  // namespace

// Each diagnosis parameter's address is the top byte of the object's address combined with the
// parameter number: for an object at 0x12010000, number 3 becomes 0x12000003. RegisterParameters
// gets the same base.
CL_SyncMaster::CL_SyncMaster(S_LogicalAddress stLogAdr)
    : CL_Sync(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr), nullptr, true, INT32_MIN, INT32_MAX, 0,
              (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
                  kParDiagClass,
              "AD", "DiagClass", INT32_MIN, INT32_MAX, 0,
              (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
                  kParDiagCode,
              "AD", "DiagCode", 40,
              (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
                  kParDiagMsg,
              "AD", "DiagMsg", "", 15,
              (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
                  kParDiagExtMsg,
              "AD", "DiagExtMsg", "",
              (CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(stLogAdr) & static_cast<int>(0xFF000000u)) |
                  kParDiagSource,
              "AD", "DiagSource", 0x7A) {
  // The last master made is the one in use, also after "Sync Exist".
  g_pSync = this;
  g_pSyncMaster = this;
  MasterCycleErrorLimit = kDefaultCycleErrorLimit;
  std::snprintf(m_acName, sizeof m_acName, "%s", "SYN_M");
  SchreibName(m_acName);
  std::snprintf(MultiCastAddress, sizeof MultiCastAddress, "%s", kGroupBase);
  RegisterParameters(GibLogAdr() & static_cast<int>(0xFF000000u));
  // May be null when memory is short, so the direct uses of m_pMasterError test it.
  m_pMasterError = new (std::nothrow) CL_ErrorController(ERROR_SYNC_MASTER, GibLogAdr());
  // -1 stands for no clock task; InitMasterSync spawns one only then.
  m_lClockTaskId = -1;
}

CL_SyncMaster::~CL_SyncMaster() {
  // The tasks first: the application task runs this object's OnRun and
  // the clock task its clock, both on members deleted below.
  const int32_t lAppTask = GetTaskId();
  // The application task may have ended by itself, so its id is verified before the deletion.
  if (lAppTask != -1 && taskIdVerify(lAppTask) == OK) taskDelete(lAppTask);
  if (m_lClockTaskId != -1) taskDelete(m_lClockTaskId);
  m_lClockTaskId = -1;
  // A master made later may have taken the pointer over; then it stays.
  if (g_pSyncMaster == this) g_pSyncMaster = nullptr;
  delete m_pMasterError;
  m_pMasterError = nullptr;
}

// The parameters are given the addresses of the members, so these must stay where they are while
// the parameters exist. Only Enable and MasterCycleErrorLimit name a set method.
void CL_SyncMaster::RegisterParameters(int32_t lBase) {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  auto par = [lBase](int l) { return lBase | l; };
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParEnable), "EF", "Enable", this, &m_bEnable, kNone,
                                        Kel7Methode(&CL_Sync::SetParEnable), nullptr, pSelf));
  // The cast needs State to occupy exactly 32 bits.
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 6, 0, par(kParState), "AD", "State", this,
                                         reinterpret_cast<int32_t*>(&State), kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(1, 100, 1, par(kParMasterCycleTime), "AD", "MasterCycleTime", this,
                                          &m_ulMasterCycleTime, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(1, 255, 1, par(kParMasterID), "EF", "MasterID", this, &m_uwMasterID,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParGlobalTimer1), "AD", "GlobalTimer1", this,
                                          &GlobalTimer1, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, kMaxCycleErrorLimit, kDefaultCycleErrorLimit,
                                          par(kParMasterCycleErrorLimit), "EF", "MasterCycleErrorLimit", this,
                                          &MasterCycleErrorLimit, kNone,
                                          Kel7Methode(&CL_SyncMaster::SetParMasterCycleErrorLimit), nullptr, pSelf));
  // The four user data words take four consecutive parameter numbers, so the three after
  // kParMasterUserData must stay free.
  for (int i = 0; i < 4; ++i)
    Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParMasterUserData + i), "ED", "MasterUserData",
                                            this, &m_aulMasterUserData[i], kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, par(kParStatusWord), "AD", "StatusWord", this,
                                          &m_uwStatusWord, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 0xFFFF, 0, par(kParControlWord), "AD", "ControlWord", this,
                                          &m_uwControlWord, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof MultiCastAddress, par(kParMultiCastAddress), "AK",
                                          "MultiCastAddress", this, MultiCastAddress, kNone, kNone, nullptr,
                                          nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_acName, par(kParName), "ED", "Name", this, m_acName, kNone, kNone,
                                          nullptr, nullptr));
}

int32_t CL_SyncMaster::Init() {
  const int32_t lResult = InitSyncCommProtInterface();
  if (lResult != 0) SYNC_MASTER_LOG(kLogLevel, "error: Cannot InitSyncCommProtInterface\n");
  return lResult;
}

void CL_SyncMaster::OnInit(int32_t* plError) { CL_Sync::OnInit(plError); }

// Returns -1 and keeps the old limit for a null pointer or a value above kMaxCycleErrorLimit. The
// copy by memcpy makes no demand on the alignment of pValue.
int32_t CL_SyncMaster::SetParMasterCycleErrorLimit(void* pValue) {
  if (pValue == nullptr) return -1;
  uint16_t uw;
  std::memcpy(&uw, pValue, sizeof uw);
  if (uw > kMaxCycleErrorLimit) return -1;
  MasterCycleErrorLimit = uw;
  return 0;
}

// A length of 0 or beyond the array is refused with -1. A shorter one replaces only the front: 4
// bytes change the first word and leave the rest as it was.
int32_t CL_SyncMaster::WriteMasterUserData(void* pBuffer, uint16_t usLength) {
  if (pBuffer == nullptr || usLength == 0 || usLength > sizeof m_aulMasterUserData) return -1;
  taskLock();
  std::memcpy(m_aulMasterUserData, pBuffer, usLength);
  taskUnlock();
  return 0;
}

void CL_SyncMaster::GetMasterUserData(uint32_t (&raul)[4]) const {
  // Under the lock the four words come from one state of the array, not half from before a
  // WriteMasterUserData and half from after it.
  taskLock();
  std::memcpy(raul, m_aulMasterUserData, sizeof raul);
  taskUnlock();
}

void CL_SyncMaster::Fail(unsigned int ulBit, int lCode, int bBlocking, const char* pcText) {
  SetErrorState(m_pMasterError, ulBit, lCode, bBlocking, pcText);
}

// Progress texts take the same way as errors, on their own bit and non-blocking.
void CL_SyncMaster::Progress(const char* pcText) { Fail(kBitProgress, 57, 0, pcText); }

// ---- clock ----------------------------------------------------------------

int32_t CL_SyncMaster::SendSyncMasterClock() {
  // Cycles counted times the cycle time plus the offset, in microseconds: 1000 cycles of 2000 with
  // an offset of 150 give 2000150. The value is held in 32 bits and so starts again from 0 after
  // about 71.6 minutes.
  const uint32_t ulTimeStamp = m_ulClockCount * GetCycleTimeUs() + GetRelOffsetUs();
  SyncSubTelDataMaster st{};
  // The telegram is filled under the lock so that its count, control word and user data belong
  // together. It is sent after the unlock, which keeps the network call out of the locked stretch.
  taskLock();
  m_ulLastClockTelTimeStamp = ulTimeStamp;
  st.ulTimeStamp = ulTimeStamp;
  st.uwControlWord = m_uwControlWord;
  st.uwSyncCnt = m_wLocalSyncCnt;
  std::memcpy(st.aulUserData, m_aulMasterUserData, sizeof st.aulUserData);
  st.ulGlobalTimer1 = GlobalTimer1;
  taskUnlock();
  CL_SyncCommProt* pProt = m_pSyncCommProt;
  const char* pcGroup = g_pSync != nullptr ? g_pSync->MultiCastAddress : MultiCastAddress;
  if (pProt == nullptr || pProt->SendTelegram<SyncSubTelDataMaster>(pcGroup, &st) != 0) {
    if (m_pMasterError != nullptr) {
      // A failed send is entered as two messages, the error number and the step that failed. The
      // clock goes on, and the next cycle sends again.
      m_pMasterError->InsertMsg(kBitErr, GibLogAdr(), "Err %d", static_cast<int>(kErrClockTel));
      m_pMasterError->InsertMsg(kBitWhat, GibLogAdr(), "ClockTel");
    }
    return -1;
  }
  return 0;
}

// Never returns; the task ends by being deleted, in the destructor or when InitMasterSync fails.
void CL_SyncMaster::SyncMasterClockInterpreterRun() {
  SEM_ID pSem = m_pfnClockSemaphore != nullptr ? m_pfnClockSemaphore() : nullptr;
  for (;;) {
    if (pSem == nullptr) {
      // The motion cycle is not there yet: look again each tick.
      taskDelay(1);
      pSem = m_pfnClockSemaphore != nullptr ? m_pfnClockSemaphore() : nullptr;
      continue;
    }
    semTake(pSem, WAIT_FOREVER);
    // Cycles before the start or after the clock was stopped are used up without counting, so the
    // time stamp stands still meanwhile.
    if (m_ulSyncStarted == 0 || m_ulClockRunning != 1) continue;
    taskLock();
    ++m_ulClockCount;
    ++m_wLocalSyncCnt;
    taskUnlock();
    // PingStep sets the flag when no module is enabled: the count still advances, but nothing is
    // sent.
    if (m_ulClockWithoutTel == 0) SendSyncMasterClock();
  }
}

extern "C" int SyncMasterClockInterpreterFunc(CL_SyncMaster* pThis) {
  if (pThis != nullptr) pThis->SyncMasterClockInterpreterRun();
  return 0;
}

// Prepares one run and returns 0 or an error code. The steps sit in a loop that runs once, so that
// each failure breaks to the common exit, which reports the code and deletes the clock task. The
// check for a double IP address comes earlier and returns without that exit.
int32_t CL_SyncMaster::InitMasterSync() {
  // Clearing m_ulSyncStarted first makes Cycle and the clock task pass over their work while the
  // words are set up anew.
  taskLock();
  m_ulClockWithoutTel = 0;
  m_ulSyncStarted = 0;
  m_uwControlWord = 0;
  m_uwStatusWord = 0;
  m_uwDeltaTimeStamp = 0;
  std::memset(m_aulMasterUserData, 0, sizeof m_aulMasterUserData);
  taskUnlock();
  if (!Modules().CheckDoubleIPAddress()) return kErrDoubleIP;
  int32_t lCode = 0;
  char acGroup[16] = {};
  do {
    // A clock task left from an earlier run is used again.
    if (m_lClockTaskId == -1) {
      const TASK_ID t = taskSpawn("TskSyncClk", kClockTaskPriority, VX_FP_TASK, kClockTaskStack,
                                  reinterpret_cast<FUNCPTR>(&SyncMasterClockInterpreterFunc),
                                  reinterpret_cast<_Vx_usr_arg_t>(this));
      if (t == static_cast<TASK_ID>(ERROR)) {
        lCode = kErrClockTask;
        break;
      }
      m_lClockTaskId = static_cast<int32_t>(t);
    }
    // Lets Cycle report a lost Sercos phase once more in the new run.
    m_ulSercosPhaseLatched = 0;
    if (m_pMasterError != nullptr) m_pMasterError->Reset();
    char acLocal[INET_ADDR_LEN] = {};
    if (ifAddrGet(g_pcEthernetContrName, acLocal) != OK || acLocal[0] == '\0') {
      Fail(kBitWrongIP, 193, 0, "Wrong IP Add");
      lCode = kErrNoIPAddress;
      break;
    }
    std::snprintf(m_psz_LocalIPAddress, sizeof m_psz_LocalIPAddress, "%s", acLocal);
    // The group is fixed for the run here; a MasterID changed later counts from the next
    // initialisation.
    m_uwGroup = m_uwMasterID;
    if (GetGroupAdd(m_uwGroup, acGroup) != 0) {
      lCode = kErrGroupAddress;
      break;
    }
    if (m_pSyncCommProt == nullptr || m_pSyncCommProt->OpenSyncSocket(m_psz_LocalIPAddress, acGroup, kSyncPort) != 0) {
      lCode = kErrJoinGroup;
      break;
    }
    // The published address changes only after the socket was opened for the group, so a failed
    // attempt leaves the old one in place.
    taskLock();
    std::memcpy(MultiCastAddress, acGroup, sizeof MultiCastAddress);
    taskUnlock();
    uint8_t abEther[6] = {};
    if (m_pSyncCommProt->GetEtherAdd(acGroup, abEther) != 0) {
      lCode = kErrGroupAddress;
      break;
    }
    taskLock();
    std::memcpy(m_psz_MasterEtherGroupAdd, abEther, 6);
    taskUnlock();
    return 0;
  } while (false);
  if (m_pMasterError != nullptr) {
    m_pMasterError->InsertMsgNonBlock(kBitErr, GibLogAdr(), "Err %d", static_cast<int>(lCode));
    m_pMasterError->InsertMsgNonBlock(kBitWhat, GibLogAdr(), "InitMasterFailed");
  }
  // With the id back at -1 the next attempt spawns a fresh task.
  if (m_lClockTaskId != -1) taskDelete(m_lClockTaskId);
  m_lClockTaskId = -1;
  return lCode;
}

// ---- real-time step ---------------------------------------------------------

void CL_SyncMaster::Cycle() {
  CL_Sync::Cycle();
  if (m_ulSyncStarted == 0) return;
  if (m_ulClockRunning == 1) {
    int32_t lPhase = 0;
    // The latch lets one loss of phase 4 be reported once, not in every cycle.
    if (!SercosInPhase4(&lPhase) && m_ulSercosPhaseLatched == 0) {
      char ac[24];
      std::snprintf(ac, sizeof ac, "SercosPhase=%d", static_cast<int>(lPhase));
      Fail(kBitSercosPhase, 193, 1, ac);
      m_ulSercosPhaseLatched = 1;
      taskLock();
      // Drops the three ready bits and sets the error bit: 0x0007 becomes 0x8000.
      m_uwControlWord = static_cast<uint16_t>((m_uwControlWord & 0xFFF8u) | 0x8000u);
      taskUnlock();
    }
    if (State != SYNC_CLOCK_STATE_ERROR && m_pfnPostSyncModulCycle != nullptr) m_pfnPostSyncModulCycle();

    // The control word and both data status words are read in one locked stretch; the decisions
    // below work on these copies.
    taskLock();
    uint16_t c = m_uwControlWord;
    const uint16_t in = DataStatus(g_pSyncDataIn != nullptr, g_pSyncDataIn != nullptr ? g_pSyncDataIn->m_bEnable : 0,
                                   g_pSyncDataIn != nullptr ? g_pSyncDataIn->m_uwStatusWord : 0);
    const uint16_t out =
        DataStatus(g_pSyncDataOut != nullptr, g_pSyncDataOut != nullptr ? g_pSyncDataOut->m_bEnable : 0,
                   g_pSyncDataOut != nullptr ? g_pSyncDataOut->m_uwStatusWord : 0);
    taskUnlock();
    // Starts with all three ready bits set, so they do not hold back the result if the call leaves
    // s unchanged.
    unsigned short s = 7;
    Modules().GetSlaveStatus(s);
    // A ready bit needs all three sources, while one source is enough for an error bit (13 to 15).
    // With in 0x0007, s 0x0003 and out 0x8007 the result is 0x8003.
    uint16_t S = static_cast<uint16_t>((in & s & out & 7u) | ((in | s | out) & 0xE000u));

    // Without the error bit on either side the words are passed on as they are; the state then
    // advances in OnRun.
    if (((S | c) & 0x8000u) == 0) {
      SetSyncStatus(S);
      SetSyncControl(c);
    } else {
      const SYNC_CLOCK_STATE_States e = State;
      const bool bSynced = (S & 1u) != 0;
      // Holds for every state but synchronised, the error state included, so a group whose members
      // all report bit 0 again returns from an error without a new configuration.
      if (bSynced && (e == SYNC_CLOCK_STATE_ERROR || e != SYNC_CLOCK_STATE_SYNCHRONISED)) {
        // Everybody synchronised again: back to state 3, the data bits
        // start over.
        taskLock();
        // The mask clears the error bit and the bits 2 and 4 and keeps bit 1: 0x8007 becomes
        // 0x0001.
        if (g_pSyncDataIn != nullptr && g_pSyncDataIn->m_bEnable != 0) g_pSyncDataIn->m_uwStatusWord &= 0x7FF9u;
        if (g_pSyncDataOut != nullptr && g_pSyncDataOut->m_bEnable != 0) g_pSyncDataOut->m_uwStatusWord &= 0x7FF9u;
        taskUnlock();
        // Here the error stands only in the control word, where an expired wait in OnRun puts it,
        // and no member reported one.
        if ((c & 0x8000u) != 0 && (S & 0x8000u) == 0) {
          if (m_pMasterError != nullptr) m_pMasterError->InsertMsgNonBlock(kBitDataReady, GibLogAdr(), "DataReady Err");
          SetLastDiagCode(191, "DataReady Err");
        }
        S = static_cast<uint16_t>(S & 0xFFF9u);
        SetClockState(SYNC_CLOCK_STATE_SYNCHRONISED);
      } else if (!bSynced && e != SYNC_CLOCK_STATE_ERROR) {
        // With synchronism lost, neither word may keep a ready bit.
        S = static_cast<uint16_t>(S & 0xFFF8u);
        c = static_cast<uint16_t>(c & 0xFFF8u);
        if ((c & 0x8000u) != 0 && (S & 0x8000u) == 0) Fail(kBitSync, 193, 0, "Sync Err CtrlM");
        // Only the first loss of a run sets the time from which OnRun measures how long the clock
        // goes on.
        if (m_ulSyncTimerShutDown == 0) m_ulSyncTimerShutDown = NowMs();
        SetClockState(SYNC_CLOCK_STATE_ERROR);
      }
      // The error bit survives from either word, a ready bit only when both have it: c 0x0003 and
      // S 0x8001 give 0x8001. Bits 13 and 14 of the control word drop out.
      c = static_cast<uint16_t>(((c | S) & 0x8000u) | (c & S & 7u));
      SetSyncStatus(S);
      SetSyncControl(c);
    }
  }
  // An offset of 0 means not yet determined. At 50000 ms with 1200 cycles of 2 ms it becomes
  // 47600, so that count times cycle time plus offset gives the millisecond time.
  if (State == SYNC_CLOCK_STATE_SYNCHRONISED && m_Sync_Timer1Offset == 0) {
    m_Sync_Timer1Offset = static_cast<int32_t>(NowMs() - static_cast<uint32_t>(m_wLocalSyncCnt) * m_ulMasterCycleTime);
    m_bTimerOffsetValid = 1;
  }
}

// ---- configuration ---------------------------------------------------------

void CL_SyncMaster::PingStep() {
  CL_SyncModulContr& m = Modules();
  // With no module enabled there is nobody to ping or configure: the clock runs without telegrams
  // and the substates in between are skipped.
  if (!m.CheckModEnable()) {
    m_ulClockWithoutTel = 1;
    SetSubstate(eEnableSyncState);
    return;
  }
  if (m.PingModule(0) != 0) return;  // pinged again in the next step
  m.SetModuleEtherAdd();
  do {
    // One second between the questions. The loop has no time limit of its own; it ends when the
    // version check succeeds, the object is made inactive or the state becomes error.
    taskDelay(sysClkRateGet());
    if (m_bActive == 0 || State == SYNC_CLOCK_STATE_ERROR) return;
    m.AskModuleProtVersion(0);
  } while (!m.CheckModuleProtVersion());
  SetSubstate(eMasterConfigState);
  if (!m.VerifyModuleProtVersion(m_uwLocalProtVersion)) ConfigError();
}

void CL_SyncMaster::MasterConfigStep() {
  CL_SyncModulContr& m = Modules();
  CL_SyncCommProt* pProt = m_pSyncCommProt;
  // The mark is cleared first, so only a master heard during the following watch time counts as a
  // duplicate.
  if (pProt != nullptr) pProt->ClearForeignMasterSeen();
  const uint32_t ulStart = NowMs();
  for (;;) {
    if (pProt != nullptr && pProt->GetForeignMasterSeen() != 0) {
      Fail(kBitDuplMaster, 193, 0, "Dupl. MasterID");
      ConfigError();
      return;
    }
    // The unsigned difference stays right when the millisecond counter wraps.
    if (NowMs() - ulStart > kGroupWatchMs - 1) break;
    taskDelay(PollTicks());
  }
  m.SetUserSlaveCycleTime(0);
  // The second check, which may wait up to its timeout, is not made when the first has failed.
  if (m.CheckSlaveConfiguration() != 0 || m.CheckSlaveCrtState(kCrtStateTimeoutMs) != 0) {
    ConfigError();
    return;
  }
  // The configuration is static and shared by the module controllers; it is complete before the
  // slaves' configuration is requested.
  SyncDataMasterConfig& st = CL_SyncModulContr::m_MasterConfig;
  st.uwMasterCycleTime = static_cast<uint16_t>(m_ulMasterCycleTime);
  st.uwMasterID = m_uwGroup;
  st.uwMasterCycleErrorLimit = MasterCycleErrorLimit;
  // Copies the full width of the target, so m_psz_LocalIPAddress must be at least as large.
  std::memcpy(st.acMasterIPAdd, m_psz_LocalIPAddress, sizeof st.acMasterIPAdd);
  unsigned int ulAll = 0;
  if (m.GetSlaveConfiguration(kSlaveConfigTimeoutMs, &ulAll) != 0) {
    ConfigError();
    return;
  }
  Progress("Conf slave");
  SetSubstate(eSlaveConfigState);
}

// Does one substate per call, so OnRun comes back between the steps and can react to a disabled
// object. A failing step calls ConfigError and does not set the next substate.
void CL_SyncMaster::SyncClockStateInitialization() {
  switch (m_eSubstate) {
    case eInitSyncState: {
      // A master starts only with an enabled publisher; this is tested before a socket or task is
      // made.
      if (g_pSyncDataOut == nullptr || g_pSyncDataOut->m_bEnable == 0) {
        Fail(kBitNoData, 193, 0, "No DataOut");
        ConfigError();
        break;
      }
      InitSyncCommProtVars();
      Modules().Init();
      if (InitMasterSync() != 0) {
        Fail(kBitSyncInit, 193, 0, "Sync Init");
        ConfigError();
        break;
      }
      // Besides the publisher, there must be an enabled module or an enabled subscriber.
      if (!Modules().CheckModEnable() && (g_pSyncDataIn == nullptr || g_pSyncDataIn->m_bEnable == 0)) {
        Fail(kBitNoData, 193, 0, "No Module");
        ConfigError();
        break;
      }
      SetSubstate(eSercosPhaseState);
      // From here Cycle does its work, but the clock task still waits for m_ulClockRunning.
      m_ulSyncStarted = 1;
      break;
    }
    case eSercosPhaseState: {
      int32_t lPhase = 0;
      if (SercosInPhase4(&lPhase)) {
        // Microseconds to milliseconds: 2000 gives 2.
        m_ulMasterCycleTime = GetCycleTimeUs() / 1000u;
        SetSubstate(ePingSyncState);
      } else {
        char ac[24];
        std::snprintf(ac, sizeof ac, "SercosPhase%d", static_cast<int>(lPhase));
        Fail(kBitSercosPhase, 193, 0, ac);
        ConfigError();
      }
      break;
    }
    case ePingSyncState:
      PingStep();
      break;
    case eMasterConfigState:
      MasterConfigStep();
      break;
    case eSlaveConfigState:
      SetSubstate(eEnableSyncState);
      break;
    case eEnableSyncState:
      Progress("Start Sync");
      // Set for the start phase only; OnRun sets it back to 0 once the data are ready. A cycle
      // time of 2 gives 200.
      Modules().SetUserSlaveCycleTime(100u * m_ulMasterCycleTime);
      // The control bit is set before the clock is released, so the first telegram can already
      // carry it.
      SetSyncControlBit(1);
      taskLock();
      m_ulClockRunning = 1;
      taskUnlock();
      SetClockState(SYNC_CLOCK_STATE_SYNC_COMMANDED);
      break;
    default:
      SetClockState(SYNC_CLOCK_STATE_ERROR);
      break;
  }
}

// ---- application task ------------------------------------------------------

void CL_SyncMaster::OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwStatus) {
  (void)plError, (void)plResult, (void)puwStatus;
  // An inactive object takes over m_bEnable only in the idle state. From any other state it first
  // goes to idle, stops the clock and leaves the group, and looks at m_bEnable in a later pass.
  if (m_bActive == 0) {
    if (State == SYNC_CLOCK_STATE_IDLE) {
      taskLock();
      m_bActive = m_bEnable;
      taskUnlock();
    } else {
      SetClockState(SYNC_CLOCK_STATE_IDLE);
      taskLock();
      m_ulClockRunning = 0;
      taskUnlock();
      LeaveGroup(kDebugSubmodule);
    }
    return;
  }
  // Reports a blocking error and marks it in the control word, keeping the bits of uwKeep: 0x0003
  // with 0xFFF9 becomes 0x8001. State is not touched here; Cycle draws the consequence from the
  // word.
  auto abort = [this](unsigned int ulBit, int lCode, const char* pcText, uint16_t uwKeep) {
    Fail(ulBit, lCode, 1, pcText);
    taskLock();
    m_uwControlWord = static_cast<uint16_t>((m_uwControlWord & uwKeep) | 0x8000u);
    taskUnlock();
  };
  switch (State) {
    case SYNC_CLOCK_STATE_IDLE:
      // A new run: the clock of its error state gets its full second
      // again.
      taskLock();
      m_ulSyncTimerShutDown = 0;
      taskUnlock();
      SetSubstate(eInitSyncState);
      SetClockState(SYNC_CLOCK_STATE_CONFIG);
      break;
    case SYNC_CLOCK_STATE_CONFIG:
      SyncClockStateInitialization();
      break;
    case SYNC_CLOCK_STATE_SYNC_COMMANDED: {
      // The bits 2 and 4 stay off until the group has reported bit 1.
      ClearSyncControlBit(6);
      // Positive means the bit was reached and negative that the time ran out; with 0 the state
      // stays and the next pass asks again.
      const int r = Await(1, kSyncTimeoutMs);
      if (r > 0) {
        SetSyncControlBit(2);
        Progress("Sync OK");
        SetClockState(SYNC_CLOCK_STATE_SYNCHRONISED);
      } else if (r < 0) {
        abort(kBitSync, 193, "Sync TimeoutM", 0xFFF8);
      }
      break;
    }
    case SYNC_CLOCK_STATE_SYNCHRONISED: {
      // Synchronised with a pending error: no further wait is begun until the error bit is gone.
      if ((m_uwControlWord & 0x8001u) == 0x8001u) break;
      // An expired data wait has taken bit 2 away, so it is set again for the new attempt.
      if ((m_uwControlWord & 2u) == 0) SetSyncControlBit(2);
      const int r = Await(2, kDataTimeoutMs);
      if (r > 0) {
        Modules().SetUserSlaveCycleTime(0);
        SetSyncControlBit(4);
        Progress("Data Ready");
        SetClockState(SYNC_CLOCK_STATE_DATA_READY);
      } else if (r < 0) {
        abort(kBitDataReady, 193, "Data Err", 0xFFF9);
      }
      break;
    }
    case SYNC_CLOCK_STATE_DATA_READY: {
      const int r = Await(4, kDataTimeoutMs);
      if (r > 0) {
        Progress("Data Enable");
        SetClockState(SYNC_CLOCK_STATE_RUNNING);
      } else if (r < 0) {
        abort(kBitDataEnable, 191, "DataEnable Err", 0xFFF9);
      }
      break;
    }
    case SYNC_CLOCK_STATE_RUNNING:
      break;
    case SYNC_CLOCK_STATE_ERROR:
      // The clock goes on for kClockStopMs after the loss of synchronism, which gives Cycle time
      // to see the group return.
      if (m_ulClockRunning == 1 && NowMs() - m_ulSyncTimerShutDown > kClockStopMs) {
        taskLock();
        m_ulClockRunning = 0;
        taskUnlock();
      }
      break;
  }
}

void CL_SyncMaster::ResetDiag() {
  // From the error state a reset leads to idle and a full new configuration, whose initialisation
  // clears both words. In other states only the bits 13 to 15 are cleared and the run continues.
  if (State == SYNC_CLOCK_STATE_ERROR) {
    taskLock();
    m_eSubstate = eInitSyncState;
    State = SYNC_CLOCK_STATE_IDLE;
    taskUnlock();
  } else {
    ClearSyncControlBit(0xE000);
    ClearSyncStatusBit(0xE000);
  }
  Modules().ResetDiag();
  CL_Sync::ResetDiag();
  if (m_pMasterError != nullptr) m_pMasterError->Reset();
}

// ---- shell -----------------------------------------------------------------

extern "C" int ShowMClock(void) {
  // Printed as 16 bits in hexadecimal: 300 microseconds appear as 12c. Each line is left out when
  // its object does not exist.
  if (g_pSercos3 != nullptr)
    std::printf("uwEndATTime=%x\n", static_cast<unsigned>(static_cast<uint16_t>(g_pSercos3->GetDeadTimeUs())));
  if (g_pSyncMaster != nullptr) std::printf("m_uwDeltaTimeStamp=%x\n", g_pSyncMaster->m_uwDeltaTimeStamp);
  return 0;
}
