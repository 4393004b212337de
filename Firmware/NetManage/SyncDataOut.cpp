/*
 * Follows the velocity word of a master encoder, integrates it into a position and hands that
 * position, stamped with the group's millisecond time, to the telegram protocol and to the
 * controller's own subscriber. Init must run before the first Cycle, as it sets the cycle times
 * and clears the status word. Cycle then moves from disabled through waitSync and synchronized to
 * active, at most one of these steps per call, and publishes only in active. The error state holds
 * until ResetDiag or switching the enable off leads back to disabled.
 */
#include "SyncDataOut.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Kel7BoolPar.h"
#include "Kel7Identifizierbar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwTyp.h"
#include "Sercos3.h"
#include "Setpos.h"
#include "Sync.h"
#include "SyncCommProt.h"
#include "taskLib.h"

CL_SyncDataOut* g_pSyncDataOut = nullptr;

namespace {

constexpr int kLevelState = 3;
constexpr int kLevelStatus = 8;
constexpr int kLevelError = 2;
constexpr uint32_t kPositionMask = 0x7FFFFFFu;
constexpr int32_t kDelayMax = 100;

#define SYNC_DATA_OUT_LOG(level, ...) SYNC_OBJECT_LOG(CL_SyncDataOut::kDebugSubmodule, level, __VA_ARGS__)

// A non-null result also proves that g_pSync is set; Announce and SendPub rely on this when they
// read the multicast address.
CL_SyncCommProt* Prot() { return g_pSync != nullptr ? g_pSync->GetSyncCommProt() : nullptr; }

// The position setting's way to the publisher, whatever instance it names.
CL_SetposBasis* SetposDevice() { return g_pSyncDataOut; }

}  // namespace

OBJVERW_TYPE_NEU(CL_SyncDataOut, CL_SyncDataOut::kTypLogAdr, &CL_SyncDataOut::Make, E_ObjVerwTypStart::NachNeuObjekt,
                 20, &CL_SyncDataOut::Start);
GLOBAL_SEAM_LINK(CL_Setpos, m_pfnSyncDataOut, &SetposDevice);

CL_Kel7ParZugriffe* CL_SyncDataOut::Make(const S_OBJVERW_CONFIGABLE_OBJECT&) {
  return new (std::nothrow) CL_SyncDataOut();
}

void CL_SyncDataOut::Start() {
  // Works on the registered instance, so a duplicate object is not initialised here.
  if (g_pSyncDataOut != nullptr) g_pSyncDataOut->Init();
}

CL_SyncDataOut::CL_SyncDataOut()
    : TC_SyncDataObject(kLogAdr, kParAnzahl, 41, kTypLogAdr | kParInObject, "AD", "InObject", nullptr) {
  SetLogging(kDebugSubmodule, kLevelStatus, "SyncDataStatusBit");
  std::snprintf(m_acName, sizeof m_acName, "%s", "SYN_DOUT");
  SchreibName(m_acName);
  // The first instance wins. A duplicate reports itself and leaves before it becomes publisher or
  // registers parameters, and Cycle returns at once for an object that is no publisher.
  if (g_pSyncDataOut != nullptr) {
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagCode, GibLogAdr(), "Dupl. Obj.");
    return;
  }
  g_pSyncDataOut = this;
  m_bPublisher = true;
  std::memset(m_aulUserData, 0, sizeof m_aulUserData);
  RegisterParameters();
  SetData();
}

CL_SyncDataOut::~CL_SyncDataOut() {
  // The comparison keeps the registered publisher reachable when a duplicate is destroyed.
  if (g_pSyncDataOut == this) g_pSyncDataOut = nullptr;
}

void CL_SyncDataOut::RegisterParameters() {
  const Kel7ParMethode kNone = nullptr;
  auto par = [](int32_t l) { return kTypLogAdr | l; };
  // Limits the data cycle parameter to 1 to 4 and, by passing a setter, makes the delay writable.
  RegisterStreamParameters(kTypLogAdr, 4, Kel7Methode(&CL_SyncDataOut::SetParDataDelay));
  RegisterMotionParameters(kTypLogAdr, Kel7Methode(&CL_SyncDataOut::GetParEncoderPosition));
  RegisterUserData(par(kParUserData), "ED");
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParLastSendPos), "AD", "LastSendPos", this,
                                          &m_ulLastSendPos, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParLastSendTime), "AD", "LastSendTime", this,
                                          &m_ulLastSendTime, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_acName, par(kParName), "ED", "Name", this, m_acName, kNone, kNone,
                                          nullptr, nullptr));
}

// ---- parameters ---------------------------------------------------------------

int32_t CL_SyncDataOut::SetParDataDelay(void* pValue) {
  if (pValue == nullptr) return -1;
  int32_t l;
  std::memcpy(&l, pValue, sizeof l);
  // The range is checked here only; SetDataDelay itself stores what it is given.
  if (l < 0 || l > kDelayMax) return -103;
  return SetDataDelay(l);
}

int32_t CL_SyncDataOut::GetParEncoderPosition(void* pValue) {
  if (pValue == nullptr) return -1;
  const double d = GetEncoderPosition();
  std::memcpy(pValue, &d, sizeof d);
  return 0;
}

// ---- operations -----------------------------------------------------------------

void CL_SyncDataOut::Init() {
  TakeCycleTime();
}

int32_t CL_SyncDataOut::SetDataDelay(int32_t lDelay) {
  // The new delay goes out with the next Announce, on the step from synchronized to active.
  m_lDataDelay = lDelay;
  return 0;
}

double CL_SyncDataOut::GetEncoderPosition() const { return PositionOf(m_ulEncoderPositionInc); }

void CL_SyncDataOut::SetPosAbs(double dPos) {
  // A factor of zero would divide by zero; the negated comparison also turns away a NaN factor.
  if (!(m_dPositionFactor > 0.0) || !std::isfinite(dPos)) return;
  const double dQuotient = std::trunc(dPos / m_dPositionFactor);
  // The low 27 bits of the 64-bit quotient; beyond 64 bits nothing sensible
  // remains, and the word stays.
  if (!(std::fabs(dQuotient) < 9.2e18)) return;
  // Reverses PositionOf and wraps into one feed constant. At 360 units, 90 gives 0x2000000, 450
  // gives the same word, and -90 gives 0x6000000, which reads back as 270. The detour through
  // int64_t is needed because converting a negative double directly to an unsigned type is
  // undefined.
  m_ulEncoderPositionInc = static_cast<uint32_t>(static_cast<int64_t>(dQuotient)) & kPositionMask;
}

int32_t CL_SyncDataOut::SetMasterEncoderSyncDataOut(int32_t lMasterAdr) { return SetMasterEncoder(lMasterAdr); }

int32_t CL_SyncDataOut::WriteDataOutUserData(const uint32_t* pulSource, uint16_t usBytes) {
  // Up to 16 bytes are accepted; a shorter write replaces only the front of the user data and
  // leaves the rest as it was.
  if (pulSource == nullptr || usBytes == 0 || usBytes > sizeof m_aulUserData) return -1;
  taskCpuLock();
  std::memcpy(m_aulUserData, pulSource, usBytes);
  taskCpuUnlock();
  return 0;
}

void CL_SyncDataOut::PublishData() {
  // A failed send changes nothing here: the next data cycle sends again.
  if (CL_SyncCommProt* p = Prot())
    p->SendSyncDataOut(m_uwDataID, m_ulLastSendTime, m_ulLastSendPos, m_aulUserData);
  // The local subscriber gets the same record directly, whether or not a protocol object exists or
  // its send succeeded.
  if (g_pSyncDataIn != nullptr) g_pSyncDataIn->InsertData(m_uwDataID, m_ulLastSendTime, m_ulLastSendPos, m_aulUserData);
}

void CL_SyncDataOut::ResetDiag() {
  SetStatusBits(0, 0xE000);
  // Only the error state restarts from disabled; in other states just the top three status bits
  // are cleared and publishing goes on.
  if (m_lState == eSyncDataState_error) ReInitData();
}

void CL_SyncDataOut::ReInitData() {
  m_ulLastSendTime = 0;
  m_ulLastSendPos = 0;
  // The position starts again from 0 after an error reset or a disable, so an earlier SetPosAbs
  // does not survive either.
  m_ulEncoderPositionInc = 0;
  m_lVelocity = 0;
  SetState(eSyncDataState_disabled);
}

void CL_SyncDataOut::SetErrorState(const char* pcText, bool bReport) {
  // The velocity drops to zero in one step, without a ramp. The position stays where it is, since
  // integration runs only in active.
  m_lVelocity = 0;
  SetState(eSyncDataState_error);
  Report(kDiagCode, pcText, bReport, kStatusError, kStatusPublishing, "ERROR");
}

void CL_SyncDataOut::SetState(int32_t lState) {
  // Repeated calls with the same state are silent, so the debug output shows transitions only.
  if (m_lState == lState) return;
  m_lState = lState;
  SYNC_DATA_OUT_LOG(kLevelState, "CL_SyncDataOut::m_lState --> %s\n", SyncDataStateName(lState));
}

void CL_SyncDataOut::Announce() {
  SyncDataPublisherConfig st{};
  st.PublisherID = m_uwDataID;
  st.uiSyncDataCycleTime = static_cast<uint16_t>(m_lDataCycleTime);
  st.uiSyncDataDelay = static_cast<uint16_t>(m_lDataDelay);
  CL_SyncCommProt* p = Prot();
  // A failed send is only logged; the local subscriber is still told and the caller goes on to
  // active.
  if (p == nullptr || p->SendTelegram<SyncDataPublisherConfig>(g_pSync->MultiCastAddress, &st) != 0)
    SYNC_DATA_OUT_LOG(kLevelError, "Cannot SendPUBLISHER_CONFIGTelegram\n");
  if (g_pSyncDataIn != nullptr) g_pSyncDataIn->SetSyncDataOutInfo(st.uiSyncDataCycleTime, st.uiSyncDataDelay);
}

void CL_SyncDataOut::PublicationStep(uint32_t ulNow) {
  const int32_t lMaster = *m_plMasterVelocity;
  // Negates in unsigned arithmetic, since negating INT32_MIN as a signed value would overflow.
  m_lVelocity = m_bDirection == 1 ? lMaster : static_cast<int32_t>(0u - static_cast<uint32_t>(lMaster));
  // Negative velocities work through wrap-around: 3 plus -5 gives 0xFFFFFFFE, whose low 27 bits
  // are 0x7FFFFFE, two increments below zero. The 32-bit overflow does no harm, as 2^32 is a
  // multiple of 2^27.
  m_ulEncoderPositionInc += static_cast<uint32_t>(m_lVelocity);
  // The unsigned difference stays right when the timer wraps: from 0xFFFFFFFE to 2 is 4 ms.
  const uint32_t ulElapsed = ulNow - m_ulLastSendTime;
  const uint32_t ulCycle = m_lDataCycleTime > 0 ? static_cast<uint32_t>(m_lDataCycleTime) : 1u;
  // Sends on whole multiples of the data cycle: with 4 ms, at 4, 8 or 12 ms since the last send,
  // but not at 5. Position and time must be stored before PublishData, which reads them from the
  // members.
  if (ulElapsed % ulCycle == 0) {
    m_ulLastSendPos = m_ulEncoderPositionInc;
    m_ulLastSendTime = ulNow;
    PublishData();
  } else if (ulElapsed > ulCycle * m_uwSendErrorFactor) {
    // Reached when the time is off the data cycle's grid and more than m_uwSendErrorFactor cycles
    // have passed. With a cycle of 2 ms and a factor of 3, 7 ms is an error.
    SetErrorState("Send Error", true);
  }
}

void CL_SyncDataOut::Cycle() {
  if (!m_bPublisher) return;
  if (m_bEnable != 1) {
    if (m_lState != eSyncDataState_disabled) ReInitData();
    return;
  }
  const uint32_t ulNow = GetSyncTimer();
  const CL_Sync* pSync = g_pSync;
  // When the group is already in error, the follow-on error here is not reported, so the group's
  // last diagnosis is not overwritten.
  const bool bReport = pSync == nullptr || pSync->State != SYNC_CLOCK_STATE_ERROR;
  // These checks run before the switch, so nothing is published in a cycle where the control bit
  // or synchronisation has gone. In active, a missing group counts as a lost control bit, because
  // that test comes first.
  if (m_lState == eSyncDataState_active && (pSync == nullptr || (pSync->m_uwControlWord & 0x0002) == 0))
    SetErrorState("CtrlBitErr", bReport);
  else if ((m_lState == eSyncDataState_active || m_lState == eSyncDataState_synchronized) &&
           !SyncGroupSynchronised(pSync))
    SetErrorState("SyncLost", bReport);

  switch (m_lState) {
    case eSyncDataState_disabled:
      SetStatusBits(kStatusStarted, 0xFFFF);
      SetState(eSyncDataState_waitSync);
      break;
    case eSyncDataState_waitSync:
      // Any phase other than 4, the operating phase of Sercos, just waits; a missing Sercos or
      // synchronisation object is an error.
      if (g_pSercos3 == nullptr) {
        SetErrorState("Int.Err=-100", true);
      } else if (g_pSercos3->m_lPhase != 4) {
      } else if (pSync == nullptr) {
        SetErrorState("Int.Err=-101", true);
      } else if (SyncGroupSynchronised(pSync) && pSync->m_bTimerOffsetValid != 0) {
        SetStatusBits(0, kStatusPublishing);
        SetState(eSyncDataState_synchronized);
      }
      break;
    case eSyncDataState_synchronized:
      // pSync cannot be null here: without a group, the check above has already moved synchronized
      // to error.
      if ((pSync->m_uwControlWord & 0x0002) != 0) {
        // Announced before the first record, so the local subscriber knows the data cycle and
        // delay by then.
        Announce();
        SetStatusBits(kStatusPublishing, 0);
        // Starts the elapsed time at this cycle; with the 0 left by ReInitData, the next step
        // would measure the whole timer value.
        m_ulLastSendTime = ulNow;
        SetState(eSyncDataState_active);
      }
      break;
    case eSyncDataState_active:
      PublicationStep(ulNow);
      break;
    default:
      break;
  }
}

// ---- shell ----------------------------------------------------------------------

namespace {

bool NoPublisher() {
  if (g_pSyncDataOut != nullptr) return false;
  std::printf("g_pSyncDataOut ist NULL\n");
  std::fflush(stdout);
  return true;
}

int DebugSwitch(bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::m_bGlobalDebug = bOn;
  // Switching off forces level 0 whatever ucLevel says. The flag set above is static, not kept per
  // submodule.
  CL_GlobalDebug::SetModuleLevel(CL_Sync::kDebugModule, CL_SyncDataOut::kDebugSubmodule, bOn ? ucLevel : 0);
  return 0;
}

}  // namespace

extern "C" {

void* DataOutStatus(void) {
  if (NoPublisher()) return nullptr;
  return g_pSyncDataOut;
}

int SdoShow(void) {
  if (NoPublisher()) return 0;
  g_pSyncDataOut->ShowProperties(0);
  std::fflush(stdout);
  return 0;
}

int SendPub(void) {
  CL_SyncCommProt* p = Prot();
  if (g_pSyncDataOut == nullptr || p == nullptr) return 0;
  // Sends a fixed test announcement to the group; the publisher's own settings and state and the
  // local subscriber are not touched.
  SyncDataPublisherConfig st{0x0707, 0x5050, 0x6060};
  if (p->SendTelegram<SyncDataPublisherConfig>(g_pSync->MultiCastAddress, &st) == 0)
    SYNC_DATA_OUT_LOG(kLevelError, "SendPUBLISHER_CONFIGTelegram OK!\n");
  else
    SYNC_DATA_OUT_LOG(kLevelError, "Cannot SendPUBLISHER_CONFIGTelegram\n");
  return 0;
}

int SyncDataOutDebugHighOn(void) { return DebugSwitch(true, 2); }
int SyncDataOutDebugLowOn(void) { return DebugSwitch(true, 8); }
int SyncDataOutDebugOff(void) { return DebugSwitch(false, 0); }
}
