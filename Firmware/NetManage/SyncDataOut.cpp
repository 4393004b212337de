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
constexpr double kPositionRange = 134217728.0;  // 2^27
constexpr uint32_t kPositionMask = 0x7FFFFFFu;
constexpr float kFeedMin = 0.01f;
constexpr float kFeedMax = 1000000.0f;
constexpr int32_t kDelayMax = 100;

#define SYNC_DATA_OUT_LOG(level, ...) SYNC_OBJECT_LOG(CL_SyncDataOut::kDebugSubmodule, level, __VA_ARGS__)

const char* StateName(int32_t l) {
  switch (l) {
    case eSyncDataState_disabled: return "eSyncDataState_disabled";
    case eSyncDataState_waitSync: return "eSyncDataState_waitSync";
    case eSyncDataState_synchronized: return "eSyncDataState_synchronized";
    case eSyncDataState_active: return "eSyncDataState_active";
    case eSyncDataState_error: return "eSyncDataState_error";
    default: return "unknown";
  }
}

bool GroupSynchronised(const CL_Sync* p) {
  return p != nullptr && (p->State == SYNC_CLOCK_STATE_SYNCHRONISED || p->State == SYNC_CLOCK_STATE_DATA_READY ||
                          p->State == SYNC_CLOCK_STATE_RUNNING);
}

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
  if (g_pSyncDataOut != nullptr) g_pSyncDataOut->Init();
}

CL_SyncDataOut::CL_SyncDataOut()
    : CL_LogGebBasic(kLogAdr, kParAnzahl, 41, kTypLogAdr | kParInObject, "AD", "InObject", nullptr) {
  std::snprintf(m_acName, sizeof m_acName, "%s", "SYN_DOUT");
  SchreibName(m_acName);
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
  if (g_pSyncDataOut == this) g_pSyncDataOut = nullptr;
}

void CL_SyncDataOut::RegisterParameters() {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  auto par = [](int32_t l) { return kTypLogAdr | l; };
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(kParEnable), "EF", "Enable", this, &m_bEnable, kNone,
                                        Kel7Methode(&CL_SyncDataOut::SetParEnable), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, 5, 0, par(kParState), "AD", "State", this, &m_lState, kNone, kNone,
                                         nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 255, 1, par(kParDataID), "EF", "DataID", this, &m_uwDataID, kNone,
                                          kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(1, 4, 1, par(kParDataCycleTime), "AD", "DataCycleTime", this,
                                         &m_lDataCycleTime, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(0, kDelayMax, 10, par(kParDataDelay), "EF", "DataDelay", this, &m_lDataDelay,
                                         kNone, Kel7Methode(&CL_SyncDataOut::SetParDataDelay), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7FloatPar(kFeedMin, kFeedMax, 360.0f, par(kParFeedConstant), "EF", "FeedConstant", this,
                                         &m_fFeedConstant, kNone, Kel7Methode(&CL_SyncDataOut::SetParFeedConstant),
                                         nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7BoolPar(true, par(kParDirection), "EF", "Direction", this, &m_bDirection, kNone,
                                        Kel7Methode(&CL_SyncDataOut::SetParDirection), nullptr, pSelf));
  Neu(new (std::nothrow) CL_Kel7DFloatPar(2.2e-308, 1.7e308, 0.0, par(kParEncoderPosition), "AF", "EncoderPosition",
                                          this, Kel7Methode(&CL_SyncDataOut::GetParEncoderPosition), kNone, pSelf,
                                          nullptr));
  Neu(new (std::nothrow) CL_Kel7FloatPar(1.17e-38f, 3.4e38f, 0.0f, par(kParVelocity), "AF", "Velocity", this,
                                         Kel7Methode(&CL_SyncDataOut::GetParVelocity), kNone, pSelf, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(kParVelocity24p8), "AD", "Velocity24p8", this,
                                         &m_lVelocity, kNone, kNone, nullptr, nullptr));
  for (int i = 0; i < 4; ++i)
    Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParUserData + i), "ED", "UserData", this,
                                            &m_aulUserData[i], kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParLastSendPos), "AD", "LastSendPos", this,
                                          &m_ulLastSendPos, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParLastSendTime), "AD", "LastSendTime", this,
                                          &m_ulLastSendTime, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_acName, par(kParName), "ED", "Name", this, m_acName, kNone, kNone,
                                          nullptr, nullptr));
}

// ---- parameters ---------------------------------------------------------------

int32_t CL_SyncDataOut::SetParEnable(void* pValue) {
  if (pValue == nullptr) return -1;
  return SetEnable(*static_cast<uint8_t*>(pValue));
}

int32_t CL_SyncDataOut::SetParFeedConstant(void* pValue) {
  if (pValue == nullptr) return -1;
  float f;
  std::memcpy(&f, pValue, sizeof f);
  // Written so that a NaN fails too.
  if (!(f >= kFeedMin && f <= kFeedMax)) return -103;
  return SetFeedConstant(f);
}

int32_t CL_SyncDataOut::SetParDirection(void* pValue) {
  if (pValue == nullptr) return -1;
  return SetDirection(*static_cast<uint8_t*>(pValue));
}

int32_t CL_SyncDataOut::SetParDataDelay(void* pValue) {
  if (pValue == nullptr) return -1;
  int32_t l;
  std::memcpy(&l, pValue, sizeof l);
  if (l < 0 || l > kDelayMax) return -103;
  return SetDataDelay(l);
}

int32_t CL_SyncDataOut::GetParEncoderPosition(void* pValue) {
  if (pValue == nullptr) return -1;
  const double d = GetEncoderPosition();
  std::memcpy(pValue, &d, sizeof d);
  return 0;
}

int32_t CL_SyncDataOut::GetParVelocity(void* pValue) {
  if (pValue == nullptr) return -1;
  const float f = GetVelocity();
  std::memcpy(pValue, &f, sizeof f);
  return 0;
}

// ---- operations -----------------------------------------------------------------

void CL_SyncDataOut::Init() {
  int32_t l = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
  // Below 1 ms the cycle counts as 1 ms: the factors and the data cycle's
  // modulo need a cycle.
  if (l < 1) l = 1;
  m_lCycleTime = l;
  m_lDataCycleTime = l;
  taskCpuLock();
  m_uwStatusWord = 0;
  taskCpuUnlock();
  SetData();
}

void CL_SyncDataOut::SetData() {
  const double dCycle = m_lCycleTime > 0 ? static_cast<double>(m_lCycleTime) : 1.0;
  m_dVelocityFactor = 1000.0 * static_cast<double>(m_fFeedConstant) / (kPositionRange * dCycle);
  m_dPositionFactor = static_cast<double>(m_fFeedConstant) / kPositionRange;
}

int32_t CL_SyncDataOut::SetEnable(uint8_t bEnable) {
  taskCpuLock();
  m_bEnable = bEnable;
  SetData();
  taskCpuUnlock();
  return 0;
}

int32_t CL_SyncDataOut::SetFeedConstant(float fFeedConstant) {
  taskCpuLock();
  m_fFeedConstant = fFeedConstant;
  SetData();
  taskCpuUnlock();
  return 0;
}

int32_t CL_SyncDataOut::SetDirection(uint8_t bDirection) {
  m_bDirection = bDirection;
  return 0;
}

int32_t CL_SyncDataOut::SetDataDelay(int32_t lDelay) {
  m_lDataDelay = lDelay;
  return 0;
}

uint32_t CL_SyncDataOut::GetSyncTimer() const { return g_pSync != nullptr ? g_pSync->GlobalTimer1 : 0; }

double CL_SyncDataOut::GetEncoderPosition() const {
  return static_cast<double>(m_ulEncoderPositionInc & kPositionMask) * m_dPositionFactor;
}

float CL_SyncDataOut::GetVelocity() const {
  return static_cast<float>(static_cast<double>(m_lVelocity) * m_dVelocityFactor);
}

void CL_SyncDataOut::SetPosAbs(double dPos) {
  if (!(m_dPositionFactor > 0.0) || !std::isfinite(dPos)) return;
  const double dQuotient = std::trunc(dPos / m_dPositionFactor);
  // The low 27 bits of the 64-bit quotient; beyond 64 bits nothing sensible
  // remains, and the word stays.
  if (!(std::fabs(dQuotient) < 9.2e18)) return;
  m_ulEncoderPositionInc = static_cast<uint32_t>(static_cast<int64_t>(dQuotient)) & kPositionMask;
}

int32_t CL_SyncDataOut::SetMasterEncoderSyncDataOut(int32_t lMasterAdr) { return SetMasterEncoder(lMasterAdr); }

int32_t CL_SyncDataOut::WriteDataOutUserData(const uint32_t* pulSource, uint16_t usBytes) {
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
  if (g_pSyncDataIn != nullptr) g_pSyncDataIn->InsertData(m_uwDataID, m_ulLastSendTime, m_ulLastSendPos, m_aulUserData);
}

void CL_SyncDataOut::ResetDiag() {
  taskCpuLock();
  m_uwStatusWord &= 0x1FFF;
  taskCpuUnlock();
  if (m_lState == eSyncDataState_error) ReInitData();
}

void CL_SyncDataOut::ReInitData() {
  m_ulLastSendTime = 0;
  m_ulLastSendPos = 0;
  m_ulEncoderPositionInc = 0;
  m_lVelocity = 0;
  SetState(eSyncDataState_disabled);
}

void CL_SyncDataOut::SetErrorState(const char* pcText, bool bReport) {
  m_lVelocity = 0;
  SetState(eSyncDataState_error);
  // Never more than the 15 characters of a diagnosis text.
  char ac[16] = {};
  if (pcText != nullptr) std::memcpy(ac, pcText, strnlen(pcText, sizeof ac - 1));
  if (bReport && g_pSync != nullptr) g_pSync->SetLastDiagCode(kDiagCode, ac);
  taskCpuLock();
  m_uwStatusWord = static_cast<uint16_t>((m_uwStatusWord & ~kStatusPublishing) | kStatusError);
  taskCpuUnlock();
  if (bReport && g_pDiag != nullptr) {
    if (pcText != nullptr)
      g_pDiag->InsertMsg(kDiagCode, GibLogAdr(), ac);
    else
      g_pDiag->InsertMsg(kDiagCode, GibLogAdr());
  }
  if (pcText != nullptr)
    SYNC_DATA_OUT_LOG(kLevelError, "ERROR: %s\n", ac);
  else
    SYNC_DATA_OUT_LOG(kLevelError, "ERROR: unknown\n");
}

void CL_SyncDataOut::SetState(int32_t lState) {
  if (m_lState == lState) return;
  m_lState = lState;
  SYNC_DATA_OUT_LOG(kLevelState, "CL_SyncDataOut::m_lState --> %s\n", StateName(lState));
}

void CL_SyncDataOut::Announce() {
  SyncDataPublisherConfig st{};
  st.PublisherID = m_uwDataID;
  st.uiSyncDataCycleTime = static_cast<uint16_t>(m_lDataCycleTime);
  st.uiSyncDataDelay = static_cast<uint16_t>(m_lDataDelay);
  CL_SyncCommProt* p = Prot();
  if (p == nullptr || p->SendTelegram<SyncDataPublisherConfig>(g_pSync->MultiCastAddress, &st) != 0)
    SYNC_DATA_OUT_LOG(kLevelError, "Cannot SendPUBLISHER_CONFIGTelegram\n");
  if (g_pSyncDataIn != nullptr) g_pSyncDataIn->SetSyncDataOutInfo(st.uiSyncDataCycleTime, st.uiSyncDataDelay);
}

void CL_SyncDataOut::PublicationStep(uint32_t ulNow) {
  const int32_t lMaster = *m_plMasterVelocity;
  m_lVelocity = m_bDirection == 1 ? lMaster : static_cast<int32_t>(0u - static_cast<uint32_t>(lMaster));
  m_ulEncoderPositionInc += static_cast<uint32_t>(m_lVelocity);
  const uint32_t ulElapsed = ulNow - m_ulLastSendTime;
  const uint32_t ulCycle = m_lDataCycleTime > 0 ? static_cast<uint32_t>(m_lDataCycleTime) : 1u;
  if (ulElapsed % ulCycle == 0) {
    m_ulLastSendPos = m_ulEncoderPositionInc;
    m_ulLastSendTime = ulNow;
    PublishData();
  } else if (ulElapsed > ulCycle * m_uwSendErrorFactor) {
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
  const bool bReport = pSync == nullptr || pSync->State != SYNC_CLOCK_STATE_ERROR;
  if (m_lState == eSyncDataState_active && (pSync == nullptr || (pSync->m_uwControlWord & 0x0002) == 0))
    SetErrorState("CtrlBitErr", bReport);
  else if ((m_lState == eSyncDataState_active || m_lState == eSyncDataState_synchronized) &&
           !GroupSynchronised(pSync))
    SetErrorState("SyncLost", bReport);

  switch (m_lState) {
    case eSyncDataState_disabled:
      taskCpuLock();
      m_uwStatusWord = kStatusStarted;
      taskCpuUnlock();
      SYNC_DATA_OUT_LOG(kLevelStatus, "SyncDataStatusBit=%x\n", m_uwStatusWord);
      SetState(eSyncDataState_waitSync);
      break;
    case eSyncDataState_waitSync:
      if (g_pSercos3 == nullptr) {
        SetErrorState("Int.Err=-100", true);
      } else if (g_pSercos3->m_lPhase != 4) {
      } else if (pSync == nullptr) {
        SetErrorState("Int.Err=-101", true);
      } else if (GroupSynchronised(pSync) && pSync->m_bTimerOffsetValid != 0) {
        taskCpuLock();
        m_uwStatusWord = static_cast<uint16_t>(m_uwStatusWord & ~kStatusPublishing);
        taskCpuUnlock();
        SetState(eSyncDataState_synchronized);
      }
      break;
    case eSyncDataState_synchronized:
      if ((pSync->m_uwControlWord & 0x0002) != 0) {
        Announce();
        taskCpuLock();
        m_uwStatusWord = static_cast<uint16_t>(m_uwStatusWord | kStatusPublishing);
        taskCpuUnlock();
        SYNC_DATA_OUT_LOG(kLevelStatus, "SyncDataStatusBit=%x\n", m_uwStatusWord);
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
