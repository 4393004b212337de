/*
 * Runs the slave side of the controller clock synchronisation: it measures how far the master's
 * time stamps lie from the local ones and trims the Sercos cycle by 1 us at a time until both run
 * in step. OnRun, in the application task, moves State and the configuration substates forward.
 * Cycle, in the real-time step, takes the newest master telegram, feeds SyncAlgo, judges the sync
 * window, sets the next cycle length and answers the master. The two meet in State, the substate
 * and the status and control words, which are changed under the task lock. The order is fixed:
 * buffers, Sercos phase 4, master configuration, ping, own configuration, and then a telegram with
 * control bit 0 starts the clock.
 */
#include "SyncSlave.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Diag.h"
#include "ErrorController.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7LogicalAddressPar.h"
#include "Kel7NumPar.h"
#include "Kel7Parameter.h"
#include "Kel7StringPar.h"
#include "MovingAverage.h"
#include "ObjVerwObjektContr.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "SyncCommProt.h"
#include "SyncDataIn.h"
#include "SyncDataOut.h"
#include "TimeDiff.h"
#include "ifLib.h"
#include "sysLib.h"
#include "taskLib.h"

extern "C" {
// InitSlaveSync and MasterConfigStep copy this into m_uwResolution for the drift step, while
// SyncAlgo reads it directly for the quality. A change therefore shows in the quality at once, but
// in the drift step after the next configuration.
uint16_t g_uwSyncSlaveMAX_SYNC_RESOLUTION_US = 50;
// Number of cycles with a drift in one direction that must gather before the bus cycle is changed
// by 1 us. CompensateSercosClockDrift reads both limits afresh, so a new value works without a
// restart.
uint16_t g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_POS = 24;
uint16_t g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_NEG = 24;
// Added to each reload value that CompensateSercosClockDrift computes, with or without a
// correction, and so shifts the nominal cycle itself.
int32_t g_lSyncSlaveAddSercosCycleNS = 0;
}

// The three pointers may be null and are tested where they are used. Without them the cycle start
// falls back to the current time stamp counter, the work time counts as 0, and the reload is not
// written.
GLOBAL_SEAM_DEFINE(CL_SyncSlave, m_pulCycleStartTsc, "CL_Rtp", 25, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SyncSlave, m_pfnCycleWorkUs, "CL_Rtp", 25, E_SeamNeed::WhenProviderBuilt);
GLOBAL_SEAM_DEFINE(CL_SyncSlave, m_pfnSetReload, "CL_Sercos3", 25, E_SeamNeed::WhenProviderBuilt);

#define SYNC_SLAVE_LOG(level, ...) SYNC_OBJECT_LOG(CL_SyncSlave::kDebugSubmodule, level, __VA_ARGS__)

namespace {

constexpr int kLogLevel = 2;
constexpr int kParFwVersion = 0x3A000014;

// The slave's user errors: bit, code; bit 4 is registered but never
// reported.
const UserError ERROR_SYNC_SLAVE[32] = {
    SYNC_CLOCK_USER_ERRORS_0_TO_12,
};

using syncclock::DataStatus;
using syncclock::NowMs;
using syncclock::PollTicks;

// Without a Sercos object the phase reads as 0, so the answer is false. The phase is also handed
// back for the error text; pass null if it is not needed.
bool SercosInPhase4(int32_t* plPhase) {
  const int32_t l = g_pSercos3 != nullptr ? g_pSercos3->m_lPhase : 0;
  if (plPhase != nullptr) *plPhase = l;
  return l == 4;
}

// Also serves as the null check for g_pSyncDataIn: the wait conditions in OnRun use the pointer
// untested because this was asked just before.
bool SubscriberEnabled() { return g_pSyncDataIn != nullptr && g_pSyncDataIn->m_bEnable != 0; }

// A dotted IPv4 address in a field of 16 bytes: terminated inside it and
// four numbers of 0 to 255.
bool IsDottedAddress(const char (&ac)[16]) {
  // The field comes from a telegram and may lack a terminator; sscanf would then read past its
  // end, so this test has to come first.
  if (std::memchr(ac, '\0', sizeof ac) == nullptr) return false;
  in_addr st{};
  unsigned a, b, c, d;
  char cRest;
  // The extra %c catches trailing text: four numbers with one more character behind them give 5
  // matches and are refused. Demanding exactly four numbers matters because inet_aton alone also
  // takes shorter forms.
  return std::sscanf(ac, "%u.%u.%u.%u%c", &a, &b, &c, &d, &cRest) == 4 && a < 256 && b < 256 && c < 256 &&
         d < 256 && inet_aton(ac, &st) != 0;
}

}  // namespace

// The parameter addresses for the base class keep the top byte of the logical address and put the
// parameter number into the low bits: top byte 0x12 and number 0x07 give 0x12000007. The address
// is worked out again in each argument because GibLogAdr cannot be called before the base exists.
// The error controller is allocated last and may stay null, hence the tests of m_pSlaveError
// elsewhere.
CL_SyncSlave::CL_SyncSlave(S_LogicalAddress stLogAdr)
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
              "AD", "DiagSource", kParRcvRtnTimeStamp + 1) {
  g_pSync = this;
  g_pSyncSlave = this;
  // ShowSyncSlave relies on this flag before it casts g_pSync down to CL_SyncSlave.
  m_bIsSyncSlave = true;
  SetMasterIPAddress(kPlaceholderIPAddress);
  std::snprintf(m_acName, sizeof m_acName, "%s", "SYN_S");
  SchreibName(m_acName);
  RegisterParameters(GibLogAdr() & static_cast<int>(0xFF000000u));
  taskLock();
  m_uwControlWord = 0;
  m_uwStatusWord = 0;
  std::memset(m_aulSlaveUserData, 0, sizeof m_aulSlaveUserData);
  std::memset(m_aulMasterUserData, 0, sizeof m_aulMasterUserData);
  taskUnlock();
  m_pSlaveError = new (std::nothrow) CL_ErrorController(ERROR_SYNC_SLAVE, GibLogAdr());
}

CL_SyncSlave::~CL_SyncSlave() {
  // The application task first: it runs this object's OnRun on the
  // members deleted below.
  const int32_t lAppTask = GetTaskId();
  // The task may never have been made (-1) or may have ended already, so its id is verified before
  // the delete.
  if (lAppTask != -1 && taskIdVerify(lAppTask) == OK) taskDelete(lAppTask);
  // Cleared just when it still points here, so that a later object's registration survives. It
  // comes before DeleteQueues so that hand-overs through this pointer stop before the buffers go.
  if (g_pSyncSlave == static_cast<CL_SyncSlaveHandOver*>(this)) g_pSyncSlave = nullptr;
  DeleteQueues();
  delete m_pSlaveError;
  m_pSlaveError = nullptr;
}

// Each parameter gets the address of the variable behind it, so the parameter system works
// directly on the live members. The lambdas fill in the arguments that repeat: full range, no
// access methods, and an address made of lBase or-ed with the number. Enable is the one parameter
// here with a method, SetParEnable.
void CL_SyncSlave::RegisterParameters(int32_t lBase) {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  auto par = [lBase](int l) { return lBase | l; };
  auto i32 = [&](int l, const char* pcName, int32_t* p, const char* pcAccess = "AD") {
    Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(l), pcAccess, pcName, this, p, kNone, kNone,
                                           nullptr, nullptr));
  };
  auto u32 = [&](int l, const char* pcName, uint32_t* p, uint32_t ulMin = 0, uint32_t ulMax = 0xFFFFFFFFu,
                 uint32_t ulInit = 0) {
    Neu(new (std::nothrow) CL_Kel7Uint32Par(ulMin, ulMax, ulInit, par(l), "AD", pcName, this, p, kNone, kNone,
                                            nullptr, nullptr));
  };
  auto u16 = [&](int l, const char* pcName, uint16_t* p, uint16_t uwMin = 0, uint16_t uwMax = 0xFFFF,
                 const char* pcAccess = "AD", uint16_t uwInit = 0) {
    Neu(new (std::nothrow) CL_Kel7Uint16Par(uwMin, uwMax, uwInit, par(l), pcAccess, pcName, this, p, kNone, kNone,
                                            nullptr, nullptr));
  };
  auto i16 = [&](int l, const char* pcName, int16_t* p) {
    Neu(new (std::nothrow) CL_Kel7Int16Par(INT16_MIN, INT16_MAX, 0, par(l), "AD", pcName, this, p, kNone, kNone,
                                           nullptr, nullptr));
  };
  auto str = [&](int l, const char* pcName, char* p, int lLen, const char* pcAccess) {
    Neu(new (std::nothrow) CL_Kel7StringPar(lLen, par(l), pcAccess, pcName, this, p, kNone, kNone, nullptr, nullptr));
  };
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParEnable), "EF", "Enable", this, &m_bEnable, kNone,
                                        Kel7Methode(&CL_Sync::SetParEnable), nullptr, pSelf));
  // The cast treats the enum as an int32_t, so the enum must stay 32 bits wide. The range 0 to 6
  // covers the seven states; a further state needs a higher maximum.
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 6, 0, par(kParState), "AD", "State", this,
                                         reinterpret_cast<int32_t*>(&State), kNone, kNone, nullptr, nullptr));
  u32(kParMasterCycleTime, "MasterCycleTime", &m_ulMasterCycleTime, 1, 2147483647u, 1);
  u32(kParSlaveCycleTime, "SlaveCycleTime", &m_ulSlaveCycleTime, 1, 100, 1);
  u32(kParGlobalTimer1, "GlobalTimer1", &GlobalTimer1);
  u16(kParSyncQuality, "SyncQuality", &m_uwSyncQuality, 0, 100);
  str(kParMasterIPAddress, "MasterIPAddress", MasterIPAddress, sizeof MasterIPAddress, "AK");
  // Four parameters share one name and differ by their number, kParSlaveUserData + 0 to + 3. The
  // numbers behind the first must therefore stay free for them; the master's user data works the
  // same way.
  for (int i = 0; i < 4; ++i)
    Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParSlaveUserData + i), "ED", "SlaveUserData",
                                            this, &m_aulSlaveUserData[i], kNone, kNone, nullptr, nullptr));
  for (int i = 0; i < 4; ++i) u32(kParMasterUserData + i, "MasterUserData", &m_aulMasterUserData[i]);
  u32(kParMasterDataTimestamp, "MasterDataTimestamp", &m_ulMasterDataTimestamp);
  u16(kParStatusWord, "StatusWord", &m_uwStatusWord);
  u16(kParControlWord, "ControlWord", &m_uwControlWord);
  str(kParMultiCastAddress, "MultiCastAddress", MultiCastAddress, sizeof MultiCastAddress, "AK");
  i32(kParSyncSlaveDelay, "SyncSlaveDelay", &SyncSlaveDelay);
  i32(kParSyncSlaveAvDelay, "SyncSlaveAvDelay", &m_dwAverageDelay);
  i32(kParSyncSlaveMinDelay, "SyncSlaveMinDelay", &SyncSlaveMinDelay);
  i32(kParSyncSlaveMaxDelay, "SyncSlaveMaxDelay", &SyncSlaveMaxDelay);
  u32(kParSyncLocalTS, "SyncLocalTS", &m_dwLocalTimeStamp);
  u32(kParSyncRemoteTS, "SyncRemoteTS", &m_dwRemoteTimeStamp);
  i16(kParSyncDiffCnt, "SyncDiffCnt", &m_wDiffSyncCnt);
  i32(kParSyncSlaveDelayOffset, "SyncSlaveDelayOffset", &m_dwDelayOffset);
  i16(kParSyncSerconAdj, "SyncSerconAdj", &SyncSerconAdj);
  str(kParName, "Name", m_acName, sizeof m_acName, "ED");
  // Registered so: a window counter's minimum lies above its maximum.
  u16(kParSyncTimerCheckSyncWindow, "SyncTimerCheckSyncWindow", &SyncTimerCheckSyncWindow, 32768, 32767);
  u16(kParSyncOutSyncWindowCnt, "SyncOutSyncWindowCnt", &SyncOutSyncWindowCnt, 32768, 32767);
  u32(kParSyncTimer1Offset, "SyncTimer1Offset", reinterpret_cast<uint32_t*>(&m_Sync_Timer1Offset));
  i32(kParSyncRecWindowBeforeRtp, "SyncRecWindowBeforeRtp", &SyncRecWindowBeforeRtp);
  i32(kParTimeSinceSyncTel, "TimeSinceSyncTel", &m_lTimeSinceSyncTelUS);
  // This and the two adjust limits below are bound to global variables, not to members, so a write
  // takes effect outside this object too.
  Neu(new (std::nothrow) CL_Kel7Int32Par(-1000000, 1000000, 200, par(kParMaxRtpDelay), "ED", "MaxRtpDelay", this,
                                         &g_lSyncCommProtMAX_RTP_DELAY_US, kNone, kNone, nullptr, nullptr));
  u16(kParMaxTimerAdjustClockPos, "MaxTimerAdjustClockPos", &g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_POS, 0, 16960,
      "ED", 24);
  u16(kParMaxTimerAdjustClockNeg, "MaxTimerAdjustClockNeg", &g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_NEG, 0, 16960,
      "ED", 24);
  i32(kParAvGradDrift, "AvGradDrift", &AvGradDrift);
  u16(kParTimerAdjustClockPos, "TimerAdjustClockPos", &TimerAdjustClockPos);
  u16(kParTimerAdjustClockNeg, "TimerAdjustClockNeg", &TimerAdjustClockNeg);
  i32(kParRemoteTSSercCycleOffsetAvg, "RemoteTSSercCycleOffsetAvg", &m_lRemoteTimeStampSercosCycleOffsetAverage);
  i32(kParDiffRemoteTSSercCycleOff2RtpSt, "DiffRemoteTSSercCycleOff2RtpSt",
      &m_lDiffRemoteTimeStampSercosCycleOffsetToRtpStart);
  i32(kParRcvRtnTimeStamp, "RcvRtnTimeStamp", &g_lStackENDRcvRtnTimeStamp);
}

// Sets up the protocol interface and nothing else. Queues and averages are made later by
// InitSlaveSync, when the slave is started.
int32_t CL_SyncSlave::Init() {
  const int32_t lResult = InitSyncCommProtInterface();
  if (lResult != 0) SYNC_SLAVE_LOG(kLogLevel, "%s Error lResult=%d\n", "CL_SyncSlave::Init", static_cast<int>(lResult));
  return lResult;
}

void CL_SyncSlave::OnInit(int32_t* plError) { CL_Sync::OnInit(plError); }

// Read without the task lock: the atomic access pairs with the stores in SyncAlgo and OnRun and
// keeps the single value whole. It gives no ordering against other members.
int32_t CL_SyncSlave::GetDiffRemoteTimeStampSercosCycleOffsetToRtpStart() {
  return __atomic_load_n(&m_lDiffRemoteTimeStampSercosCycleOffsetToRtpStart, __ATOMIC_RELAXED);
}

// Reports and does no more: neither State nor the status word changes here. Callers that want the
// error to act add ErrorBitInStatus or ConfigError.
void CL_SyncSlave::Fail(unsigned int ulBit, int lCode, int bBlocking, const char* pcText) {
  SetErrorState(m_pSlaveError, ulBit, lCode, bBlocking, pcText);
}

void CL_SyncSlave::Progress(const char* pcText) { Fail(kBitProgress, 57, 0, pcText); }

// Sets the error bit 0x8000 and keeps the other bits that uwKeep allows. From 0x0007, the mask
// 0xFFF8 leaves 0x8000, so sync and both data bits are gone, while 0xFFF9 leaves 0x8001 and keeps
// the sync bit. Cycle evaluates the result and picks the state.
void CL_SyncSlave::ErrorBitInStatus(uint16_t uwKeep) {
  taskLock();
  m_uwStatusWord = static_cast<uint16_t>((m_uwStatusWord & uwKeep) | 0x8000u);
  taskUnlock();
}

// ---- hand-overs ------------------------------------------------------------

int32_t CL_SyncSlave::WriteSlaveUserData(void* pBuffer, uint16_t usLength) {
  // Accepts 1 to 16 bytes. A shorter write replaces the front and leaves the rest as it was: 8
  // bytes change the first two words.
  if (pBuffer == nullptr || usLength == 0 || usLength > sizeof m_aulSlaveUserData) return -1;
  taskLock();
  std::memcpy(m_aulSlaveUserData, pBuffer, usLength);
  taskUnlock();
  return 0;
}

// Same bounds as the write. The lock keeps GetSyncTelegram from replacing the words half way
// through the copy.
int32_t CL_SyncSlave::ReadMasterUserData(void* pBuffer, uint16_t usLength) {
  if (pBuffer == nullptr || usLength == 0 || usLength > sizeof m_aulMasterUserData) return -1;
  taskLock();
  std::memcpy(pBuffer, m_aulMasterUserData, usLength);
  taskUnlock();
  return 0;
}

void CL_SyncSlave::GetSlaveUserData(uint32_t (&raul)[4]) const {
  taskLock();
  std::memcpy(raul, m_aulSlaveUserData, sizeof raul);
  taskUnlock();
}

// Builds the whole field, zero-filled, before taking the lock, so the locked part is one fixed
// copy and no rest of a longer old address remains. Null gives an empty address; text beyond 15
// characters is cut.
void CL_SyncSlave::SetMasterIPAddress(const char* pcAddress) {
  char ac[sizeof MasterIPAddress] = {};
  if (pcAddress != nullptr) std::strncpy(ac, pcAddress, sizeof ac - 1);
  taskLock();
  std::memcpy(MasterIPAddress, ac, sizeof MasterIPAddress);
  taskUnlock();
}

void CL_SyncSlave::SetMasterConfig(const SyncDataMasterConfig* pConfig) {
  if (pConfig == nullptr) return;
  // Only the configuration step waits for a master's configuration: one
  // arriving later, from this master or another controller, would move
  // the group, the address and the limits under the running clock.
  const bool bWaiting = State == SYNC_CLOCK_STATE_CONFIG &&
                        (m_eSubstate == eSercosPhaseState || m_eSubstate == eMasterConfigState) &&
                        m_ulConfigReceived == 0;
  if (!bWaiting) {
    SYNC_SLAVE_LOG(kLogLevel, "MASTER_CONFIG dropped: state %d, substate %d\n", static_cast<int>(State),
                   static_cast<int>(m_eSubstate));
    return;
  }
  // An unusable address or a master cycle time of 0 drops the telegram and the wait goes on. A
  // slave cycle time of 0 passes here and ends in a configuration error in MasterConfigStep.
  if (!IsDottedAddress(pConfig->acMasterIPAdd) || pConfig->uwMasterCycleTime == 0) {
    SYNC_SLAVE_LOG(kLogLevel, "MASTER_CONFIG dropped: master address or cycle time not usable\n");
    return;
  }
  char ac[sizeof MasterIPAddress] = {};
  std::memcpy(ac, pConfig->acMasterIPAdd, sizeof ac);
  taskLock();
  std::memcpy(MasterIPAddress, ac, sizeof MasterIPAddress);
  m_ulMasterCycleTime = pConfig->uwMasterCycleTime;
  m_ulSlaveCycleTime = pConfig->uwSlaveCycleTime;
  m_uwGroup = pConfig->uwMasterID;
  // The master gives the limit in cycles; it is kept in ms: 10 cycles of 2 ms make 20. The result
  // is stored in 16 bits, so it can express at most 65535 ms.
  m_uiMasterCycleErrorLimit =
      static_cast<uint16_t>(static_cast<uint32_t>(pConfig->uwMasterCycleErrorLimit) * pConfig->uwMasterCycleTime);
  // Set in the same locked section as the values, so MasterConfigStep cannot see the flag with
  // half a configuration. It also closes the door to a second configuration until InitSlaveSync
  // clears it.
  m_ulConfigReceived = 1;
  taskUnlock();
}

void CL_SyncSlave::SetDiagCode(const SyncSubTelDataDiagnosis* pDiag) {
  if (pDiag == nullptr) return;
  // One byte longer than the telegram's text and zero-filled, so the text is terminated even if it
  // fills its whole field.
  char ac[sizeof pDiag->acDiagText + 1] = {};
  std::memcpy(ac, pDiag->acDiagText, sizeof pDiag->acDiagText);
  taskLock();
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(pDiag->uwDiagCode, GibLogAdr(), ac);
  taskUnlock();
}

// ---- initialisation ----------------------------------------------------------

void CL_SyncSlave::DeleteQueues() {
  // May run more than once: each pointer is null afterwards, and deleting null does nothing. The
  // master clock queue is detached under the lock first and freed after it, so the lock is not
  // held during the delete.
  delete m_pClockDataQueue;
  m_pClockDataQueue = nullptr;
  delete m_pDelayAverage;
  delete m_pDelayAverage2;
  delete m_pQualityAverage;
  m_pDelayAverage = m_pDelayAverage2 = m_pQualityAverage = nullptr;
  CL_SyncQueue<SyncClockDataMaster>* p = m_pMasterClockQueue;
  taskLock();
  m_pMasterClockQueue = nullptr;
  taskUnlock();
  delete p;
}

// Puts the measurement back to its start values and makes the buffers, or empties those left from
// an earlier start. Failures are thrown as int32_t codes so that all exits meet below the catch,
// where DeleteQueues frees whatever had been made.
int32_t CL_SyncSlave::InitSlaveSync() {
  int32_t lCode = 0;
  try {
    if (m_pSlaveError != nullptr) m_pSlaveError->Reset();
    char acLocal[INET_ADDR_LEN] = {};
    if (ifAddrGet(g_pcEthernetContrName, acLocal) != OK || acLocal[0] == '\0') {
      Fail(kBitWrongIP, 193, 0, "Wrong IP Add");
      throw int32_t{kErrNoIPAddress};
    }
    std::snprintf(m_psz_LocalIPAddress, sizeof m_psz_LocalIPAddress, "%s", acLocal);
    m_ulSercosPhaseLatched = 0;
    m_ulSyncStarted = 0;
    m_uwSyncQuality = 0;
    SetMasterIPAddress(kPlaceholderIPAddress);
    taskLock();
    std::snprintf(MultiCastAddress, sizeof MultiCastAddress, "%s", kGroupBase);
    m_ulMasterCycleTime = 1;
    m_ulSlaveCycleTime = 1;
    m_uwSlaveUpdateRate = 4;
    m_uiMasterCycleErrorLimit = 1;
    m_uiMasterCycleWarningLimit = 1;
    // Forgets the configuration of the previous run; otherwise MasterConfigStep would go on at
    // once with the default cycle times set above.
    m_ulConfigReceived = 0;
    taskUnlock();
    m_ulReceiveTimer = m_ulReceiveTsc = 0;
    m_uwAcceptanceBand = 0;
    m_lSyncDelay = 0;
    m_bDelayOffsetFixed = false;
    m_dwDelayOffset = 0;
    SyncSlaveMinDelay = SyncSlaveMaxDelay = m_dwAverageDelay = SyncSlaveDelay = 0;
    m_uwCycleTimeUs = 0;
    SyncSerconAdj = 0;
    SyncOutSyncWindowCnt = SyncTimerCheckSyncWindow = 0;
    m_bWindowSynchronised = false;
    m_uwAcceptedInRow = m_uwRejectedInRow = 0;
    m_bWideAcceptance = false;
    TimerAdjustClockPos = TimerAdjustClockNeg = 0;
    m_ulMasterDataTimestamp = 0;
    // Number of accepted telegrams that SyncAlgo still lets pass before it fixes the delay offset.
    m_uwSettlingCount = kSettlingTelegrams;
    m_uwResolution = g_uwSyncSlaveMAX_SYNC_RESOLUTION_US;

    if (m_pClockDataQueue != nullptr) {
      m_pClockDataQueue->ClearQueue();
    } else {
      // The second argument makes the queue circular: when full it overwrites its oldest element
      // and so keeps the latest data.
      m_pClockDataQueue = new (std::nothrow) CL_SyncQueue<SyncClockData>(kClockDataCells, 1);
      if (m_pClockDataQueue == nullptr || m_pClockDataQueue->Init() != 0) throw int32_t{kErrCreate};
    }
    // Addresses of the member pointers, so that one loop can empty or create all three. The two
    // delay averages have the same window because SyncAlgo runs them one behind the other.
    CL_MovingAverage** apAverages[3] = {&m_pDelayAverage, &m_pDelayAverage2, &m_pQualityAverage};
    const unsigned short auwWindows[3] = {kDelayWindow, kDelayWindow, kQualityWindow};
    for (int i = 0; i < 3; ++i) {
      if (*apAverages[i] != nullptr) {
        (*apAverages[i])->ClearBuffer();
        continue;
      }
      *apAverages[i] = new (std::nothrow) CL_MovingAverage(auwWindows[i]);
      if (*apAverages[i] == nullptr) throw int32_t{kErrCreate};
      (*apAverages[i])->Init();
    }
    if (m_pMasterClockQueue != nullptr) {
      m_pMasterClockQueue->ClearQueue();
    } else {
      // Built in a local pointer and published under the lock once Init has succeeded, so no other
      // code meets a queue without cells. On failure it is deleted here, since DeleteQueues does
      // not know it yet.
      auto* p = new (std::nothrow) CL_SyncQueue<SyncClockDataMaster>(kMasterClockCells, 1);
      if (p == nullptr || p->Init() != 0) {
        delete p;
        throw int32_t{kErrCreate};
      }
      taskLock();
      m_pMasterClockQueue = p;
      taskUnlock();
    }
  } catch (int32_t lThrown) {
    lCode = lThrown;
  }
  if (lCode == 0) return 0;
  DeleteQueues();
  if (m_pSlaveError != nullptr) {
    m_pSlaveError->InsertMsgNonBlock(kBitErr, GibLogAdr(), "Err %d", static_cast<int>(lCode));
    m_pSlaveError->InsertMsgNonBlock(kBitWhat, GibLogAdr(), "InitSlaveFailed");
  }
  SYNC_SLAVE_LOG(kLogLevel, "%s Error lResult=%d\n", "CL_SyncSlave::InitSlaveSync", static_cast<int>(lCode));
  return lCode;
}

// ---- configuration -----------------------------------------------------------

void CL_SyncSlave::MasterConfigStep() {
  // Called again at each pass until a configuration has arrived; this step has no timeout of its
  // own.
  if (m_ulConfigReceived == 0) return;
  taskLock();
  // Half the error limit, rounded down: an error limit of 20 ms warns from 10 ms.
  m_uiMasterCycleWarningLimit = static_cast<uint16_t>(m_uiMasterCycleErrorLimit / 2);
  taskUnlock();
  const uint16_t uwCycleUs = GetCycleTimeUs();
  const uint32_t ulMaster = m_ulMasterCycleTime, ulSlave = m_ulSlaveCycleTime;
  char acGroup[16] = {};
  // The local cycle in whole ms must equal the master's, and the slave time must be a multiple of
  // it: with 2000 us and master 2, a slave time of 10 passes and 5 fails. The tests for 0 stand
  // before the modulo to keep it from dividing by 0. OpenSyncSocket is last because it has an
  // effect, and so runs for a checked configuration.
  const bool bAccepted = uwCycleUs / 1000u == ulMaster && ulMaster != 0 && ulSlave != 0 && ulSlave % ulMaster == 0 &&
                         m_uwGroup >= 1 && m_uwGroup <= 255 && GetGroupAdd(m_uwGroup, acGroup) == 0 &&
                         m_pSyncCommProt != nullptr &&
                         m_pSyncCommProt->OpenSyncSocket(m_psz_LocalIPAddress, acGroup, kSyncPort) == 0;
  if (!bAccepted) {
    Fail(kBitConfig, 193, 0, "Wrong config");
    ConfigError();
    return;
  }
  taskLock();
  std::memcpy(MultiCastAddress, acGroup, sizeof MultiCastAddress);
  // Interim rate for the start-up phase; OnRun works out the real one when the clock is
  // synchronised.
  m_uwSlaveUpdateRate = 100;
  taskUnlock();
  m_uwCycleTimeUs = uwCycleUs;
  // Half a cycle: at 2000 us a telegram's delay may lie less than 1000 us from the average.
  m_uwAcceptanceBand = static_cast<uint16_t>(uwCycleUs / 2);
  m_uwResolution = g_uwSyncSlaveMAX_SYNC_RESOLUTION_US;
  SetSubstate(ePingSyncState);
}

void CL_SyncSlave::PingStep() {
  // The address is copied under the lock, so the ping and the address lookup use the same text
  // without holding the lock while they run.
  char ac[sizeof MasterIPAddress];
  taskLock();
  std::memcpy(ac, MasterIPAddress, sizeof ac);
  taskUnlock();
  if (m_pSyncCommProt == nullptr || m_pSyncCommProt->PingTarget(ac) != 0) {
    Fail(kBitPing, 193, 0, "Ping Master");
    ConfigError();
    return;
  }
  uint8_t abEther[6] = {};
  // A failed lookup of the Ethernet address is no configuration error: the station is set to 0 and
  // the start-up goes on.
  SetMasterStationAdd(m_pSyncCommProt->GetEtherAdd(ac, abEther) == 0 ? SyncEtherAddToNumber(abEther) : 0);
  SetSubstate(eSlaveConfigState);
}

void CL_SyncSlave::SlaveConfigStep() {
  SyncDataSlaveConfig st{};
  std::memcpy(st.acIPAdd, m_psz_LocalIPAddress, sizeof st.acIPAdd);
  char acFw[64] = {};
  if (g_pObjVerwObjektContr != nullptr) g_pObjVerwObjektContr->LesePar(kParFwVersion, acFw);
  // Guarantees an end inside the buffer whatever the parameter read wrote. The telegram field
  // below takes the first bytes, so a version at least as long as that field arrives without a
  // terminator.
  acFw[sizeof acFw - 1] = '\0';
  std::memcpy(st.acFWVersion, acFw, sizeof st.acFWVersion);
  // 0 tells the master that no enabled subscriber exists here.
  st.uwDataID = SubscriberEnabled() ? g_pSyncDataIn->m_uwDataID : 0;
  char ac[sizeof MasterIPAddress];
  taskLock();
  std::memcpy(ac, MasterIPAddress, sizeof ac);
  taskUnlock();
  if (m_pSyncCommProt == nullptr || m_pSyncCommProt->SendTelegram<SyncDataSlaveConfig>(ac, &st) != 0) {
    Fail(kBitConfig, 193, 0, "Send config");
    ConfigError();
    return;
  }
  Progress("Conf slave");
  SetSubstate(eEnableSyncState);
}

// Does one substate per call from OnRun, so waiting for the bus or the master never holds the
// task. A failing step calls ConfigError and leaves the switch.
void CL_SyncSlave::SyncClockStateInitialization() {
  switch (m_eSubstate) {
    case eInitSyncState:
      InitSyncCommProtVars();
      m_ulFirstTelegramSeen = 0;
      m_ulLostCyclesLatch = 0;
      m_wSyncLostCycles = 0;
      if (InitSlaveSync() != 0) {
        Fail(kBitSyncInit, 193, 0, "Sync Init");
        ConfigError();
        break;
      }
      SetSubstate(eSercosPhaseState);
      // Opens Cycle, which does nothing before this. It must follow InitSlaveSync, because Cycle
      // works on the queues and averages made there.
      m_ulSyncStarted = 1;
      m_ulPhaseWaitStart = NowMs();
      break;
    case eSercosPhaseState: {
      int32_t lPhase = 0;
      if (SercosInPhase4(&lPhase)) {
        // The unsigned difference stays right when the ms counter wraps.
        SetSubstate(eMasterConfigState);
      } else if (NowMs() - m_ulPhaseWaitStart < kSercosPhaseWaitMs) {
        // Enabled by the boot project, the slave starts while the bus
        // still runs up: it waits for phase 4 that long.
      } else {
        char ac[24];
        std::snprintf(ac, sizeof ac, "SercosPhase=%d", static_cast<int>(lPhase));
        Fail(kBitSercosPhase, 193, 0, ac);
        ConfigError();
      }
      break;
    }
    case eMasterConfigState:
      MasterConfigStep();
      break;
    case ePingSyncState:
      PingStep();
      break;
    case eSlaveConfigState:
      SlaveConfigStep();
      break;
    // Nothing to do here: Cycle ends this wait when a telegram with control bit 0 arrives.
    case eEnableSyncState:
      break;
    case eErrorConfigState:
      SetClockState(SYNC_CLOCK_STATE_ERROR);
      break;
    default:
      break;
  }
}

// ---- real-time step ------------------------------------------------------------

int32_t CL_SyncSlave::GetSyncTelegram(uint32_t& rulLocal, uint32_t& rulRemote, uint16_t& ruwCount) {
  // Takes the newest telegram and drops older ones; -1 means none came since the last call. If two
  // came in one cycle, the count seen by SyncAlgo jumps by 2 and that telegram is rejected. As a
  // side effect the control word, the master's user data and the receive times are renewed, so
  // SupervizeMasterTelegrams sees a sign of life even from a telegram that SyncAlgo then rejects.
  CL_SyncQueue<SyncClockDataMaster>* pQueue = m_pMasterClockQueue;
  SyncClockDataMaster st;
  if (pQueue == nullptr || pQueue->LIFOExtract(st) != 0) return -1;
  rulLocal = st.ulLocalTimeStamp;
  rulRemote = st.stMaster.ulTimeStamp;
  ruwCount = st.stMaster.uwSyncCnt;
  taskLock();
  m_uwControlWord = st.stMaster.uwControlWord;
  std::memcpy(m_aulMasterUserData, st.stMaster.aulUserData, sizeof m_aulMasterUserData);
  m_ulMasterDataTimestamp = st.stMaster.ulGlobalTimer1;
  taskUnlock();
  m_ulReceiveTimer = st.ulLocalTimer1;
  m_ulReceiveTsc = st.ulTsc;
  return 0;
}

// Turns one telegram into the averaged delay that the drift step steers by. The first telegram
// sets the references and does no more, since one sample has no predecessor to be compared with.
void CL_SyncSlave::SyncAlgo(uint32_t ulLocal, uint32_t ulRemote, uint16_t uwCount) {
  if (m_ulFirstTelegramSeen == 0) {
    m_dwLocalTimeStamp = ulLocal;
    m_dwRemoteTimeStamp = ulRemote;
    m_uwLastMasterCnt = uwCount;
    m_ulFirstTelegramSeen = 1;
    return;
  }
  const int32_t lCycleUs = m_uwCycleTimeUs;
  m_wDiffSyncCnt = static_cast<int16_t>(uwCount - m_wLocalSyncCnt);
  // Averages where in the cycle the master's time stamps fall, over the first kStatisticsTelegrams
  // telegrams: with a cycle of 1000 us, a stamp of 5230 counts as 230. The average less the local
  // timer value is what GetDiffRemoteTimeStampSercosCycleOffsetToRtpStart hands out.
  if (m_lRemoteTimeStampSercosCycleOffsetAverageCount < kStatisticsTelegrams && lCycleUs != 0) {
    m_lRemoteTimeStampSercosCycleOffsetAverageSum += static_cast<int32_t>(ulRemote % static_cast<uint32_t>(lCycleUs));
    ++m_lRemoteTimeStampSercosCycleOffsetAverageCount;
    m_lRemoteTimeStampSercosCycleOffsetAverage =
        m_lRemoteTimeStampSercosCycleOffsetAverageSum / m_lRemoteTimeStampSercosCycleOffsetAverageCount;
    const int32_t lTimer0 = g_pSercos3 != nullptr ? static_cast<int32_t>(g_pSercos3->m_ulTimer0Us) : 0;
    __atomic_store_n(&m_lDiffRemoteTimeStampSercosCycleOffsetToRtpStart,
                     m_lRemoteTimeStampSercosCycleOffsetAverage - lTimer0, __ATOMIC_RELAXED);
  }
  // Subtracted as unsigned and then read as signed, so a wrap of either clock does no harm: remote
  // 5 and local 0xFFFFFFFB give 10.
  m_lSyncDelay = static_cast<int32_t>(ulRemote - ulLocal);
  // The cast to 16 bits lets 0 follow 65535.
  const bool bConsecutive = static_cast<uint16_t>(m_uwLastMasterCnt + 1) == uwCount;
  // Widened to 64 bits, as the difference of two int32_t values can exceed their range.
  const int64_t llDiff = std::llabs(static_cast<int64_t>(m_lSyncDelay) - m_dwAverageDelay);
  // A gap in the count always rejects. Otherwise the delay must lie within half a cycle of the
  // average, unless the offset is still being settled or a long row of rejections has widened the
  // limit to ten cycles. At 2000 us a deviation of 1500 us is refused normally and taken in the
  // wide mode.
  const bool bAccepted = bConsecutive && (llDiff < m_uwAcceptanceBand || !m_bDelayOffsetFixed ||
                                          (m_bWideAcceptance && llDiff < 10ll * lCycleUs));
  if (bAccepted) {
    SyncSlaveDelay = m_lSyncDelay;
    if (SyncSlaveDelay < SyncSlaveMinDelay) SyncSlaveMinDelay = SyncSlaveDelay;
    if (SyncSlaveDelay > SyncSlaveMaxDelay) SyncSlaveMaxDelay = SyncSlaveDelay;
    int32_t lAverage = m_dwAverageDelay;
    // Smoothed twice: the second average is fed with the result of the first. If an average gives
    // no value, the last good one stays.
    if (m_pDelayAverage != nullptr && m_pDelayAverage->CalculateMovingAverage(SyncSlaveDelay, lAverage) == 0) {
      m_dwAverageDelay = lAverage;
      if (m_pDelayAverage2 != nullptr && m_pDelayAverage2->CalculateMovingAverage(m_dwAverageDelay, lAverage) == 0)
        m_dwAverageDelay = lAverage;
    }
    // Needs the previous telegram's stamp, so it must come before m_dwRemoteTimeStamp is replaced
    // further down.
    m_dwRemoteTimeOffset = ulRemote - m_dwRemoteTimeStamp;
    ++m_uwAcceptedInRow;
    m_uwRejectedInRow = 0;
    if (!m_bDelayOffsetFixed) {
      // When the settling count has run out, the average is rounded towards 0 to whole cycles and
      // frozen as the offset. With 4300 us and a cycle of 1000 us the offset is 4000, and the
      // remaining 300 us are what the drift step removes. Whole cycles between the two clocks are
      // thus left alone.
      if (m_uwSettlingCount == 0) {
        m_dwDelayOffset = lCycleUs != 0 ? (m_dwAverageDelay / lCycleUs) * lCycleUs : 0;
        m_bDelayOffsetFixed = true;
      } else {
        --m_uwSettlingCount;
      }
    }
    // Cleared by accepted telegrams alone. A rejected one leaves the count as it is, so Cycle
    // keeps the correction off until a telegram has been accepted again.
    m_wSyncLostCycles = 0;
  } else {
    m_uwAcceptedInRow = 0;
    ++m_uwRejectedInRow;
  }
  m_dwLocalTimeStamp = ulLocal;
  m_dwRemoteTimeStamp = ulRemote;
  m_uwLastMasterCnt = uwCount;
  // After more than kRowLimit rejections in a row the wide limit lets the average follow a jump of
  // the master's clock; the same number of acceptances in a row brings back the narrow one.
  if (m_uwAcceptedInRow > kRowLimit) m_bWideAcceptance = false;
  else if (m_uwRejectedInRow > kRowLimit) m_bWideAcceptance = true;
  if (m_bDelayOffsetFixed && lCycleUs != 0 && m_pQualityAverage != nullptr) {
    // Deviation in percent of the cycle, averaged and taken from 100. With an average of 4300, an
    // offset of 4000, a resolution of 50 and a cycle of 1000 us it is 250 us, or 25 percent; a
    // steady 25 gives a quality of 75. An average outside 0 to 100 gives 0.
    const int64_t llAbs = std::llabs(static_cast<int64_t>(m_dwAverageDelay) - g_uwSyncSlaveMAX_SYNC_RESOLUTION_US -
                                     m_dwDelayOffset);
    int32_t q = 0;
    if (m_pQualityAverage->CalculateMovingAverage(static_cast<int32_t>(llAbs * 100 / lCycleUs), q) == 0)
      m_uwSyncQuality = static_cast<uint16_t>(q >= 0 && q <= 100 ? 100 - q : 0);
  }
}

// Judges in blocks of telegrams, not one by one. The first judgement is allowed
// kWindowFirstOutliers; if there are more, a new block starts and nothing is reported as lost.
// Once synchronised, blocks of the later length decide between holding and losing. Both counters
// restart at a judgement, and the telegram at hand already counts for the next block.
int CL_SyncSlave::CheckSyncWindow() {
  // Without a fixed offset there is nothing to measure against. The answer causes no error,
  // because Cycle acts on it only while m_bWindowSynchronised is set.
  if (!m_bDelayOffsetFixed) return kWindowLost;
  int lAnswer;
  if (SyncTimerCheckSyncWindow == kWindowFirstJudgement && !m_bWindowSynchronised) {
    lAnswer = kWindowCounting;
    if (SyncOutSyncWindowCnt <= kWindowFirstOutliers) {
      m_bWindowSynchronised = true;
      SetSyncStatusBit(1);
      lAnswer = kWindowSynchronised;
    }
    SyncOutSyncWindowCnt = SyncTimerCheckSyncWindow = 0;
  } else if (SyncTimerCheckSyncWindow == kWindowLaterJudgement && m_bWindowSynchronised) {
    lAnswer = SyncOutSyncWindowCnt < kWindowLaterOutliers ? kWindowSynchronised : kWindowLost;
    SyncOutSyncWindowCnt = SyncTimerCheckSyncWindow = 0;
  } else {
    ++SyncTimerCheckSyncWindow;
    lAnswer = kWindowCounting;
  }
  const int32_t d = m_dwAverageDelay - m_dwDelayOffset;
  // Outliers count up and close values count down, never below 0; a value between the two limits
  // changes nothing. A few scattered outliers are thus worked off before the judgement.
  if (d > kWindowOutlierUs || d < -kWindowOutlierUs) {
    ++SyncOutSyncWindowCnt;
  } else if (d >= -kWindowInlierUs && d <= kWindowInlierUs && SyncOutSyncWindowCnt != 0) {
    --SyncOutSyncWindowCnt;
  }
  return lAnswer;
}

// Called once per cycle while the clock runs. With bApply false it writes the nominal cycle, so a
// 1 us step never outlives the cycle for which it was worked out.
void CL_SyncSlave::CompensateSercosClockDrift(bool bApply) {
  AvGradDrift = 0;
  const uint32_t ulCycleUs = m_uwCycleTimeUs != 0 ? m_uwCycleTimeUs : GetCycleTimeUs();
  uint32_t ulReload;
  if (bApply) {
    // Integer division makes a dead band: 300 us over the offset at a resolution of 50 gives 6,
    // while anything under 50 gives 0. A 0 leaves both counters standing; a change of sign clears
    // the opposite one.
    const int32_t g = m_uwResolution != 0 ? (m_dwAverageDelay - m_dwDelayOffset) / m_uwResolution : 0;
    AvGradDrift = g;
    if (g < 0) {
      ++TimerAdjustClockPos;
      TimerAdjustClockNeg = 0;
    } else if (g > 0) {
      ++TimerAdjustClockNeg;
      TimerAdjustClockPos = 0;
    }
    // Halved for every ms of the master cycle above the first.
    const uint32_t k = m_ulMasterCycleTime != 0 ? m_ulMasterCycleTime - 1 : 0;
    // A longer master cycle corrects after fewer cycles: 24 stays 24 at 1 ms, and becomes 12 at 2
    // ms and 6 at 3 ms. The test of k keeps the shift below the width of the type.
    const unsigned uNeg = k < 16 ? static_cast<unsigned>(g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_NEG) >> k : 0;
    const unsigned uPos = k < 16 ? static_cast<unsigned>(g_uwSyncSlaveMAX_TIMER_ADJUST_CLOCK_POS) >> k : 0;
    // A positive drift means the master's clock has moved ahead, so the local cycle is shortened
    // by 1 us to catch up; a negative one lengthens it. Clearing the counter limits the step to
    // this cycle, and the next has to be gathered anew.
    if (TimerAdjustClockNeg >= uNeg) {
      TimerAdjustClockNeg = 0;
      SyncSerconAdj = -1;
    } else if (TimerAdjustClockPos >= uPos) {
      TimerAdjustClockPos = 0;
      SyncSerconAdj = 1;
    } else {
      SyncSerconAdj = 0;
    }
    // The adjustment is widened with its sign, so -1 wraps to one less: 1000 us become 999 us, and
    // 999000 ns before the fixed addition.
    ulReload = ((ulCycleUs + static_cast<uint32_t>(static_cast<int32_t>(SyncSerconAdj))) & 0xFFFFu) * 1000u +
               static_cast<uint32_t>(g_lSyncSlaveAddSercosCycleNS);
  } else {
    ulReload = ulCycleUs * 1000u + static_cast<uint32_t>(g_lSyncSlaveAddSercosCycleNS);
  }
  m_ulLastReloadNs = ulReload;
  if (m_pfnSetReload != nullptr) m_pfnSetReload(ulReload);
}

// Finds the difference between the local ms timer and the master's, called by Cycle until
// m_bTimerOffsetValid is set. It seeks the smallest value, since a delay on the way can only make
// the difference larger.
void CL_SyncSlave::CalculateSync_Timer1Offset() {
  const int32_t c = GetCycleTimeUs();
  const uint32_t ulStart = m_pulCycleStartTsc != nullptr ? *m_pulCycleStartTsc : CL_TimeDiff::GetTsc();
  // A telegram that came in after the cycle start gives a negative difference, which counts as an
  // age of 0.
  const int32_t lClocks = static_cast<int32_t>(ulStart - m_ulReceiveTsc);
  m_lTimeSinceSyncTelUS =
      lClocks > 0 ? static_cast<int32_t>(CL_TimeDiff::CalculateTimeDiffInt(static_cast<uint32_t>(lClocks)) / 1000u)
                  : 0;
  const int32_t lWork = m_pfnCycleWorkUs != nullptr ? static_cast<int32_t>(m_pfnCycleWorkUs()) : 0;
  // A third of the time left in the cycle, in us: cycle 2000 and work 500 give 500. Results up to
  // 299 or above a third of the cycle are replaced by 300.
  SyncRecWindowBeforeRtp = (c - lWork) / 3;
  if (SyncRecWindowBeforeRtp <= 299 || SyncRecWindowBeforeRtp > c / 3) SyncRecWindowBeforeRtp = 300;
  uint32_t d = 0;
  // A telegram older than the window belongs to an earlier cycle, and whole cycles in ms are taken
  // off. With a cycle of 2000, a window of 500 and an age of 2700 us this is (2200 / 2000 + 1) * 2
  // = 4 ms.
  if (m_lTimeSinceSyncTelUS > SyncRecWindowBeforeRtp && c != 0)
    d = static_cast<uint32_t>(((m_lTimeSinceSyncTelUS - SyncRecWindowBeforeRtp) / c + 1) * (c / 1000));
  const uint32_t o = NowMs() - m_ulMasterDataTimestamp - d;
  // 0 stands for no value yet. A smaller offset is taken over and starts the count again; with a
  // cycle time of 2 the count is 500, and the 501st call in a row without a smaller value makes
  // the offset valid.
  if (m_Sync_Timer1Offset == 0 || o < static_cast<uint32_t>(m_Sync_Timer1Offset)) {
    m_Sync_Timer1Offset = static_cast<int32_t>(o);
    const int32_t lMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 0;
    m_lTimerOffsetCount = lMs > 0 ? 1000 / lMs : 1000;
  } else if (--m_lTimerOffsetCount < 0 && m_Sync_Timer1Offset != 0) {
    m_bTimerOffsetValid = 1;
  }
}

void CL_SyncSlave::SupervizeMasterTelegrams() {
  // 0 means that no telegram has been received since the start, so there is nothing to measure
  // from.
  if (m_ulReceiveTimer == 0) return;
  const uint32_t e = NowMs() - m_ulReceiveTimer;
  const uint32_t ulMaster = m_ulMasterCycleTime != 0 ? m_ulMasterCycleTime : 1;
  char ac[24];
  // Missed cycles for the text, rounded up: 5 ms at a master cycle of 2 ms show as 3.
  std::snprintf(ac, sizeof ac, "No Sync:%u", static_cast<unsigned>((e + ulMaster - 1) / ulMaster));
  if (e >= m_uiMasterCycleErrorLimit) {
    Fail(kBitSync, 193, 1, ac);
    taskLock();
    // Clears sync and both data bits and sets the error bit. The control word is changed as well
    // because it still holds the commands of the last telegram; the next one received overwrites
    // it.
    m_uwStatusWord = static_cast<uint16_t>((m_uwStatusWord & 0xFFF8u) | 0x8000u);
    m_uwControlWord = static_cast<uint16_t>((m_uwControlWord & 0xFFF8u) | 0x8000u);
    taskUnlock();
  } else if (e >= m_uiMasterCycleWarningLimit) {
    Fail(kBitWarning, 194, 1, ac);
    SetSyncStatusBit(0x2000);
  }
}

// Tolerates a run of missing telegrams and reports the loss once. The latch holds until the next
// start-up goes through eInitSyncState. Cycle does not use the result.
int32_t CL_SyncSlave::SyncLostCycles() {
  if (m_ulLostCyclesLatch != 0) return -1;
  if (m_wSyncLostCycles <= kLostCyclesLimit) {
    ++m_wSyncLostCycles;
    return 0;
  }
  // With no measurement left, the bus goes back to its nominal cycle.
  if (m_pfnSetReload != nullptr) m_pfnSetReload(static_cast<uint32_t>(GetCycleTimeUs()) * 1000u);
  Fail(kBitSync, 193, 0, "Sync Err LCyc");
  ErrorBitInStatus(0xFFF8);
  m_ulLostCyclesLatch = 1;
  return -1;
}

int32_t CL_SyncSlave::SendSyncSlaveClock() {
  // Local time in us: finished cycles plus the position in the current one. Count 1000, a cycle of
  // 2000 us and an offset of 150 us give 2000150.
  const uint32_t ulTimeStamp = m_ulClockCount * GetCycleTimeUs() + GetRelOffsetUs();
  SyncSubTelDataSlave st{};
  char ac[sizeof MasterIPAddress];
  taskLock();
  // Filled in one locked section so that status, state and user data belong to the same moment;
  // the telegram is sent after the unlock.
  st.ulTimeStamp = ulTimeStamp;
  st.uwStatusWord = m_uwStatusWord;
  st.ulState = static_cast<uint32_t>(State);
  st.ulSyncQuality = m_uwSyncQuality;
  std::memcpy(st.aulUserData, m_aulSlaveUserData, sizeof st.aulUserData);
  st.ulGlobalTimer1 = GlobalTimer1;
  std::memcpy(ac, MasterIPAddress, sizeof ac);
  taskUnlock();
  CL_SyncCommProt* pProt = m_pSyncCommProt;
  if (pProt == nullptr || pProt->SendTelegram<SyncSubTelDataSlave>(ac, &st) != 0) {
    if (m_pSlaveError != nullptr) {
      m_pSlaveError->InsertMsg(kBitErr, GibLogAdr(), "Err %d", static_cast<int>(kErrClockTel));
      m_pSlaveError->InsertMsg(kBitWhat, GibLogAdr(), "ClockTel");
    }
    return -1;
  }
  return 0;
}

// The order within a cycle matters: counters, telegram, window, answer to the master, cycle
// length, supervision, and last the joint status from which the state follows. Errors raised on
// the way only set bits; the end of the method turns them into a state.
void CL_SyncSlave::Cycle() {
  CL_Sync::Cycle();
  if (m_ulSyncStarted == 0) return;
  if (m_ulClockRunning != 1) {
    // Relies on the order of the substates: telegrams are looked at once the bus phase has been
    // reached. The telegram that starts the clock is used up here, so SyncAlgo begins with the one
    // after it.
    if (m_eSubstate > eSercosPhaseState && State != SYNC_CLOCK_STATE_ERROR) {
      uint32_t ulLocal, ulRemote;
      uint16_t uwCount;
      if (GetSyncTelegram(ulLocal, ulRemote, uwCount) == 0 && (m_uwControlWord & 1u) != 0) {
        taskLock();
        m_ulClockRunning = 1;
        m_ulSercosCycleRef = CL_Sercos3::GetCycleCounter();
        taskUnlock();
        SetClockState(SYNC_CLOCK_STATE_SYNC_COMMANDED);
      }
    }
    return;
  }
  taskLock();
  ++m_ulClockCount;
  ++m_wLocalSyncCnt;
  taskUnlock();
  bool bApply = false;
  uint32_t ulLocal, ulRemote;
  uint16_t uwCount;
  if (GetSyncTelegram(ulLocal, ulRemote, uwCount) != 0) {
    SyncLostCycles();
  } else {
    // Taken before SyncAlgo, which can fix the offset and clear the lost count itself. The
    // correction thus waits for one more telegram after a gap or after the offset was fixed.
    bApply = m_bDelayOffsetFixed && m_wSyncLostCycles == 0;
    SyncAlgo(ulLocal, ulRemote, uwCount);
    if (CheckSyncWindow() == kWindowLost && m_bWindowSynchronised) {
      m_bWindowSynchronised = false;
      Fail(kBitSync, 193, 0, "Sync Err Wnd");
      ErrorBitInStatus(0xFFF8);
    }
    if ((m_uwControlWord & 2u) != 0 && State == SYNC_CLOCK_STATE_SYNCHRONISED && m_bTimerOffsetValid == 0)
      CalculateSync_Timer1Offset();
  }
  // Sends at once when the status has changed, otherwise every m_uwSlaveUpdateRate cycles; a rate
  // of 0 leaves the change as the sole cause and avoids a division by 0.
  if (m_uwStatusWord != m_uwLastSentStatus || (m_uwSlaveUpdateRate != 0 && m_ulClockCount % m_uwSlaveUpdateRate == 0)) {
    m_uwLastSentStatus = m_uwStatusWord;
    SendSyncSlaveClock();
  }
  CompensateSercosClockDrift(bApply);
  if (State != SYNC_CLOCK_STATE_ERROR) SupervizeMasterTelegrams();
  int32_t lPhase = 0;
  // Reported once; the latch is cleared by InitSlaveSync at the next start.
  if (!SercosInPhase4(&lPhase) && m_ulSercosPhaseLatched == 0) {
    char ac[24];
    std::snprintf(ac, sizeof ac, "SercosPhase=%d", static_cast<int>(lPhase));
    Fail(kBitSercosPhase, 193, 1, ac);
    m_ulSercosPhaseLatched = 1;
    ErrorBitInStatus(0xFFF8);
  }

  taskLock();
  // Both words are copied in the same locked section as the data states, so the decisions below
  // work on one consistent picture.
  const uint16_t c = m_uwControlWord, s = m_uwStatusWord;
  const uint16_t in = DataStatus(g_pSyncDataIn != nullptr, g_pSyncDataIn != nullptr ? g_pSyncDataIn->m_bEnable : 0,
                                 g_pSyncDataIn != nullptr ? g_pSyncDataIn->m_uwStatusWord : 0);
  const uint16_t out = DataStatus(g_pSyncDataOut != nullptr, g_pSyncDataOut != nullptr ? g_pSyncDataOut->m_bEnable : 0,
                                  g_pSyncDataOut != nullptr ? g_pSyncDataOut->m_uwStatusWord : 0);
  taskUnlock();
  // Bits 0 to 2 count only if master, slave, subscriber and publisher all have them, while the top
  // three bits are taken over from any of the last three. Control 7, status 7, in 3 and out 7 give
  // 3; with in 0x8003 the result is 0x8003.
  const uint16_t S = static_cast<uint16_t>((c & s & in & out & 7u) | ((s | in | out) & 0xE000u));
  if (((S | c) & 0x8000u) == 0) {
    SetSyncStatus(S);
    return;
  }
  const SYNC_CLOCK_STATE_States e = State;
  // The error bit is set, but all sides still agree on the sync bit: just the data exchange has
  // failed. The clock stays up and goes back to the synchronised state instead of stopping.
  if ((S & 1u) != 0) {
    if (e != SYNC_CLOCK_STATE_SYNCHRONISED) {
      // Synchronised again: back to state 3, the data bits start over.
      taskLock();
      if (g_pSyncDataIn != nullptr && g_pSyncDataIn->m_bEnable != 0) g_pSyncDataIn->m_uwStatusWord &= 0x7FFFu;
      if (g_pSyncDataOut != nullptr && g_pSyncDataOut->m_bEnable != 0) g_pSyncDataOut->m_uwStatusWord &= 0x7FFFu;
      taskUnlock();
      if ((c & 0x8000u) != 0 && (S & 0x8000u) == 0) Fail(kBitDataReady, 191, 0, "DataReady Err");
      SetClockState(SYNC_CLOCK_STATE_SYNCHRONISED);
    }
    SetSyncStatus(S);
    return;
  }
  if (e == SYNC_CLOCK_STATE_ERROR) {
    SetSyncStatus(S);
    return;
  }
  // Reports here if the error comes from the control word alone; an error bit in S has its source
  // in the slave, subscriber or publisher status.
  if ((c & 0x8000u) != 0 && ((S & 0xFFF9u) & 0x8000u) == 0) Fail(kBitSync, 193, 0, "Sync Err CtrlS");
  // Set before the state changes, because OnRun measures the run-on time from it as soon as it
  // sees the error state. The first time is kept.
  if (m_ulSyncTimerShutDown == 0) m_ulSyncTimerShutDown = NowMs();
  SetClockState(SYNC_CLOCK_STATE_ERROR);
  SetSyncStatus(static_cast<uint16_t>(S & 0xFFF9u));
}

// ---- application task ------------------------------------------------------

void CL_SyncSlave::OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwStatus) {
  (void)plError, (void)plResult, (void)puwStatus;
  // Covers both ends of the switch: in the idle state the enable request is taken over, and in any
  // other state the slave is shut down. Stopping the clock and resetting State happen under one
  // lock, so Cycle cannot run on with half of it; the multicast group is left after the unlock.
  if (m_bActive == 0) {
    if (State == SYNC_CLOCK_STATE_IDLE) {
      taskLock();
      m_bActive = m_bEnable;
      taskUnlock();
      return;
    }
    taskLock();
    m_ulClockRunning = 0;
    m_eSubstate = eInitSyncState;
    State = SYNC_CLOCK_STATE_IDLE;
    taskUnlock();
    LeaveGroup(kDebugSubmodule);
    return;
  }
  switch (State) {
    case SYNC_CLOCK_STATE_IDLE:
      if (m_pClockDataQueue != nullptr) m_pClockDataQueue->ClearQueue();
      taskLock();
      m_ulSyncTimerShutDown = 0;
      taskUnlock();
      // The substate goes first: once State is CONFIG, the next pass calls
      // SyncClockStateInitialization with whatever substate it finds.
      SetSubstate(eInitSyncState);
      SetClockState(SYNC_CLOCK_STATE_CONFIG);
      break;
    case SYNC_CLOCK_STATE_CONFIG:
      // Cleared at each pass in this state, so that SyncAlgo gathers its statistics afresh after
      // each start.
      m_lRemoteTimeStampSercosCycleOffsetAverage = 0;
      m_lRemoteTimeStampSercosCycleOffsetAverageCount = 0;
      m_lRemoteTimeStampSercosCycleOffsetAverageSum = 0;
      __atomic_store_n(&m_lDiffRemoteTimeStampSercosCycleOffsetToRtpStart, 0, __ATOMIC_RELAXED);
      SyncClockStateInitialization();
      break;
    case SYNC_CLOCK_STATE_SYNC_COMMANDED: {
      Progress("Start Sync");
      // A positive answer moves on, a negative one is an error; with 0 the state stays and the
      // next pass asks again. The other two waits below work alike.
      const int r = AwaitClock([this] { return (m_uwStatusWord & 1u) != 0; }, kSyncTimeoutMs);
      if (r > 0) {
        Progress("Sync OK");
        const uint32_t ulMs = GetCycleTimeUs() / 1000u;
        taskLock();
        // Slave cycle time in ms over the bus cycle in ms: 10 over 2 sends every fifth cycle. At
        // least 1, so that periodic sending does not stop.
        m_uwSlaveUpdateRate = static_cast<uint16_t>(ulMs != 0 ? m_ulSlaveCycleTime / ulMs : m_ulSlaveCycleTime);
        if (m_uwSlaveUpdateRate == 0) m_uwSlaveUpdateRate = 1;
        State = SYNC_CLOCK_STATE_SYNCHRONISED;
        // Makes Cycle measure the timer offset again; the synchronised state does not move on
        // without it.
        m_bTimerOffsetValid = 0;
        taskUnlock();
      } else if (r < 0) {
        Fail(kBitSync, 193, 1, "Sync TimeoutS");
        ErrorBitInStatus(0xFFF8);
      }
      break;
    }
    case SYNC_CLOCK_STATE_SYNCHRONISED: {
      // Both data bits go, as this state is also entered again after a data error.
      ClearSyncStatusBit(6);
      if (!SubscriberEnabled() || (m_uwControlWord & 2u) == 0 || m_bTimerOffsetValid == 0) break;
      const int r = AwaitClock(
          [this] {
            const int32_t d = m_dwAverageDelay - m_dwDelayOffset;
            // The subscriber must be ready and the remaining deviation smaller than one resolution
            // step, less than 50 us with the default.
            return (g_pSyncDataIn->m_uwStatusWord & 2u) != 0 && (m_uwResolution == 0 || d / m_uwResolution == 0);
          },
          kDataTimeoutMs);
      if (r > 0) {
        Progress("Data Ready");
        SetSyncStatusBit(2);
        SetClockState(SYNC_CLOCK_STATE_DATA_READY);
      } else if (r < 0) {
        Fail(kBitDataReady, 191, 1, "DataReady Err");
        // Keeps the sync bit. As long as the other sides have it too, Cycle answers with the
        // synchronised state and a new attempt, not with the error state.
        ErrorBitInStatus(0xFFF9);
      }
      break;
    }
    case SYNC_CLOCK_STATE_DATA_READY: {
      if (!SubscriberEnabled() || (m_uwControlWord & 4u) == 0) break;
      const int r = AwaitClock(
          [] {
            const int32_t e = g_pSyncDataIn->m_lState;
            return e == eSyncDataState_waitData || e == eSyncDataState_active;
          },
          kDataTimeoutMs);
      if (r > 0) {
        Progress("Data Enable");
        SetSyncStatusBit(4);
        SetClockState(SYNC_CLOCK_STATE_RUNNING);
      } else if (r < 0) {
        Fail(kBitDataEnable, 191, 1, "DataEnable Err");
        ErrorBitInStatus(0xFFF9);
      }
      break;
    }
    case SYNC_CLOCK_STATE_RUNNING:
      break;
    case SYNC_CLOCK_STATE_ERROR:
      // The clock runs on for kClockStopMs after the error, so Cycle goes on sending the error
      // status to the master before everything stops.
      if (m_ulClockRunning == 1 && NowMs() - m_ulSyncTimerShutDown > kClockStopMs) {
        taskLock();
        m_ulClockRunning = 0;
        m_uwSyncQuality = 0;
        taskUnlock();
      }
      break;
  }
}

void CL_SyncSlave::ResetDiag() {
  // From the error state the whole start-up begins again, from idle and with a new configuration.
  // In any other state the slave keeps running and only the top three bits of both words are
  // cleared.
  if (State == SYNC_CLOCK_STATE_ERROR) {
    taskLock();
    m_eSubstate = eInitSyncState;
    State = SYNC_CLOCK_STATE_IDLE;
    taskUnlock();
  } else {
    ClearSyncControlBit(0xE000);
    ClearSyncStatusBit(0xE000);
  }
  CL_Sync::ResetDiag();
  if (m_pSlaveError != nullptr) m_pSlaveError->Reset();
}

// ---- shell -----------------------------------------------------------------

void CL_SyncSlave::ShowSlave() {
  const uint32_t ulNow = NowMs();
  // The last master stamp plus the distance to the one before it, turned from us into ms, gives
  // the master time expected next; the difference to the local timer is shown beside the stored
  // offset for comparison.
  const uint32_t ulOffset = ulNow - (m_dwRemoteTimeOffset + m_dwRemoteTimeStamp) / 1000u;
  auto line = [](const char* pcFormat, auto v) {
    CL_GlobalDebug::Insert(CL_Sync::kDebugModule, CL_SyncSlave::kDebugSubmodule, 0, __LINE__, pcFormat, v);
  };
  CL_GlobalDebug::Insert(CL_Sync::kDebugModule, kDebugSubmodule, 0, __LINE__, "SyncSlave data:\n");
  CL_GlobalDebug::Insert(CL_Sync::kDebugModule, kDebugSubmodule, 0, __LINE__, "===============\n");
  line("m_dwRemoteTimeOffset=%u us\n", static_cast<unsigned>(m_dwRemoteTimeOffset));
  line("m_dwRemoteTimeStamp=%u us\n", static_cast<unsigned>(m_dwRemoteTimeStamp));
  line("m_dwLocalTimeStamp=%u us\n", static_cast<unsigned>(m_dwLocalTimeStamp));
  line("m_dwDelayOffset=%d us\n", static_cast<int>(m_dwDelayOffset));
  line("m_dwAverageDelay=%d us\n", static_cast<int>(m_dwAverageDelay));
  line("Timer1=%u ms\n", static_cast<unsigned>(ulNow));
  line("m_Sync_Timer1Offset=%u ms\n", static_cast<unsigned>(m_Sync_Timer1Offset));
  line("CurrentOffset=%u ms\n", static_cast<unsigned>(ulOffset));
  line("RemoteTSSercCycleOffsetAvg=%d us\n", static_cast<int>(m_lRemoteTimeStampSercosCycleOffsetAverage));
  line("RemoteTSSercCycleOffsetCount=%d\n", static_cast<int>(m_lRemoteTimeStampSercosCycleOffsetAverageCount));
  line("RemoteTSSercCycleOffsetSum=%d us\n", static_cast<int>(m_lRemoteTimeStampSercosCycleOffsetAverageSum));
  line("DiffRemoteTSSercCycleOff2RtpSt=%d us\n", static_cast<int>(m_lDiffRemoteTimeStampSercosCycleOffsetToRtpStart));
  line("State=%d\n", static_cast<int>(State));
  line("Status=%x\n", static_cast<unsigned>(m_uwStatusWord));
  line("Substate=%d\n", static_cast<int>(m_eSubstate));
  line("Control=%x\n", static_cast<unsigned>(m_uwControlWord));
  line("m_bStartSyncAlgo=%u\n", static_cast<unsigned>(m_ulClockRunning));
}

namespace {

// Also writes the global debug flag, so switching off one submodule silences the output of the
// others until the flag is set again.
int DebugSwitch(int lSubmodule, bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::m_bGlobalDebug = bOn;
  CL_GlobalDebug::SetModuleLevel(CL_Sync::kDebugModule, static_cast<unsigned char>(lSubmodule), bOn ? ucLevel : 0);
  return 0;
}

}  // namespace

extern "C" {

int ShowSyncSlave(void) {
  // The cast is valid just for a slave; g_pSync can point to a CL_Sync object that is none, hence
  // the test of the flag.
  CL_SyncSlave* p = g_pSync != nullptr && g_pSync->m_bIsSyncSlave ? static_cast<CL_SyncSlave*>(g_pSync) : nullptr;
  const bool bWas = CL_GlobalDebug::m_bGlobalDebug;
  // Output is forced on for this listing and the former setting is restored afterwards.
  CL_GlobalDebug::m_bGlobalDebug = true;
  if (p == nullptr) CL_GlobalDebug::Insert(CL_Sync::kDebugModule, CL_SyncSlave::kDebugSubmodule, 0, __LINE__,
                                           "No SyncSlave configured\n");
  else p->ShowSlave();
  CL_GlobalDebug::m_bGlobalDebug = bWas;
  return 0;
}

// High passes level 2 and Low level 8; 2 is also the kLogLevel with which this file logs its
// errors.
int SyncSlaveDebugHighOn(void) { return DebugSwitch(CL_SyncSlave::kDebugSubmodule, true, 2); }
int SyncSlaveDebugLowOn(void) { return DebugSwitch(CL_SyncSlave::kDebugSubmodule, true, 8); }
int SyncSlaveDebugOff(void) { return DebugSwitch(CL_SyncSlave::kDebugSubmodule, false, 0); }
int SyncCommProtDebugHighOn(void) { return DebugSwitch(CL_SyncCommProt::kDebugSubmodule, true, 2); }
int SyncCommProtDebugLowOn(void) { return DebugSwitch(CL_SyncCommProt::kDebugSubmodule, true, 8); }
int SyncCommProtDebugOff(void) { return DebugSwitch(CL_SyncCommProt::kDebugSubmodule, false, 0); }

}  // extern "C"
