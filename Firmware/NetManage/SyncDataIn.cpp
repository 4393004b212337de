#include "SyncDataIn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "Kel7BoolPar.h"
#include "Kel7NumPar.h"
#include "Kel7StringPar.h"
#include "ObjVerwObjektContr.h"
#include "ObjVerwTyp.h"
#include "Sync.h"
#include "SyncDataSet.h"
#include "taskLib.h"

namespace {

constexpr int kLevelState = 8;
constexpr int kLevelStatus = 3;
constexpr int kLevelInsert = 3;
constexpr int kLevelError = 2;
constexpr float kDecelerationMax = 100000000.0f;

#define SYNC_DATA_IN_LOG(level, ...) SYNC_OBJECT_LOG(CL_SyncDataIn::kDebugSubmodule, level, __VA_ARGS__)

// The ordering key of a time stamp in a window that ends at ulMax: one
// beyond it lies before the wrap of the timer and is older.
int64_t Key(uint32_t ulTime, uint32_t ulMax) {
  return ulTime <= ulMax ? static_cast<int64_t>(ulTime) : static_cast<int64_t>(ulTime) - (int64_t{1} << 32);
}

}  // namespace

OBJVERW_TYPE_NEU(CL_SyncDataIn, CL_SyncDataIn::kTypLogAdr, &CL_SyncDataIn::Make, E_ObjVerwTypStart::NachNeuObjekt,
                 21, &CL_SyncDataIn::Start);

CL_Kel7ParZugriffe* CL_SyncDataIn::Make(const S_OBJVERW_CONFIGABLE_OBJECT&) {
  return new (std::nothrow) CL_SyncDataIn();
}

void CL_SyncDataIn::Start() {
  if (g_pSyncDataIn != nullptr) g_pSyncDataIn->Init();
}

CL_SyncDataIn::CL_SyncDataIn() : TC_SyncDataObject(kLogAdr, kParAnzahl, nullptr) {
  SetLogging(kDebugSubmodule, kLevelStatus, "SyncDataInStatusBit");
  std::snprintf(m_acName, sizeof m_acName, "%s", "SYN_DIN");
  SchreibName(m_acName);
  if (g_pSyncDataIn != nullptr) {
    if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagError, GibLogAdr(), "Dupl. Obj.");
    return;
  }
  g_pSyncDataIn = this;
  m_bSubscriber = true;
  m_pList = new (std::nothrow) CL_SyncDataSetDList();
  ResetStatisticCounters();
  RegisterParameters();
  SetData();
}

CL_SyncDataIn::~CL_SyncDataIn() {
  if (g_pSyncDataIn == this) g_pSyncDataIn = nullptr;
  delete m_pList;
  m_pList = nullptr;
}

void CL_SyncDataIn::RegisterParameters() {
  const Kel7ParMethode kNone = nullptr;
  CL_Kel7AnyObjekt* pSelf = static_cast<CL_Kel7ObjMitPar*>(this);
  auto par = [](int32_t l) { return kTypLogAdr | l; };
  RegisterStreamParameters(kTypLogAdr, 8, nullptr);
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, kDataCycleErrorLimitMax, 1, par(kParDataCycleErrorLimit), "EF",
                                          "DataCycleErrorLimit", this, &m_uiDataCycleErrorLimit, kNone,
                                          Kel7Methode(&CL_SyncDataIn::SetParDataCycleErrorLimit), nullptr, pSelf));
  RegisterMotionParameters(kTypLogAdr, Kel7Methode(&CL_SyncDataIn::GetParEncoderPosition));
  m_pErrorDecelerationPar = new (std::nothrow)
      CL_Kel7FloatPar(0.0f, kDecelerationMax, 10000.0f, par(kParErrorDeceleration), "EF", "ErrorDeceleration", this,
                      &m_rErrorDeceleration, kNone, Kel7Methode(&CL_SyncDataIn::SetParErrorDeceleration), nullptr,
                      pSelf);
  Neu(m_pErrorDecelerationPar);
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParDataValid), "AD", "DataValid", this, &m_bDataValid, kNone,
                                        kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, par(kParDataInBuffer), "AD", "DataInBuffer", this,
                                          &m_uwDataInBuffer, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint16Par(0, 65535, 0, par(kParDataInBufferMin), "AD", "DataInBufferMin", this,
                                          &m_uwDataInBufferMin, kNone, kNone, nullptr, nullptr));
  RegisterUserData(par(kParUserData), "AD");
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParLastTime), "AD", "LastTime", this, &m_ulLastTime,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParLastPos), "AD", "LastPos", this, &m_ulLastPos,
                                          kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7BoolPar(false, par(kParResetStatistik), "EF", "ResetStatistik", this,
                                        &m_bResetStatistik, kNone, Kel7Methode(&CL_SyncDataIn::SetParResetStatistik),
                                        nullptr, pSelf));
  static const char* const kCounterNames[15] = {
      "InsertTSInvalidCnt",   "InsertTSInvalidOverflowCnt", "InsertQueueFullCnt",    "InsertFirstPosCnt",
      "InsertPosCurrentCnt",  "InsertPosCurrentNextCnt",    "InsertPosNextCnt",      "InsertMoveUp",
      "InsertMoveFirst",      "GetOKCnt",                   "GetOldTSCnt",           "GetLaterTSCnt",
      "GetOldTSOverflowCnt",  "GetLaterTSOverflowCnt",      "CycleDataMiss"};
  uint32_t* pulCounters = &m_stStat.InsertTSInvalidCnt;
  for (int i = 0; i < 15; ++i)
    Neu(new (std::nothrow) CL_Kel7Uint32Par(0, 0xFFFFFFFFu, 0, par(kParStatistics + i), "AD", kCounterNames[i], this,
                                            &pulCounters[i], kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(kParTestParInt32AF), "AF", "TestParInt32AF",
                                         this, Kel7Methode(&CL_SyncDataIn::GetParTestParInt32AF), kNone, pSelf,
                                         nullptr));
  Neu(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, 0, par(kParTestParInt32AD), "AD", "TestParInt32AD",
                                         this, &m_lTestParInt32AD, kNone, kNone, nullptr, nullptr));
  Neu(new (std::nothrow) CL_Kel7StringPar(sizeof m_acName, par(kParName), "ED", "Name", this, m_acName, kNone, kNone,
                                          nullptr, nullptr));
}

// ---- parameters ---------------------------------------------------------------

int32_t CL_SyncDataIn::SetParDataCycleErrorLimit(void* pValue) {
  if (pValue == nullptr) return -1;
  uint16_t uw;
  std::memcpy(&uw, pValue, sizeof uw);
  if (uw > kDataCycleErrorLimitMax) return -1;
  m_uiDataCycleErrorLimit = uw;
  return 0;
}

int32_t CL_SyncDataIn::SetParErrorDeceleration(void* pValue) {
  if (pValue == nullptr) return -1;
  float f;
  std::memcpy(&f, pValue, sizeof f);
  return SetErrorDeceleration(&f);
}

int32_t CL_SyncDataIn::SetParResetStatistik(void* pValue) {
  if (pValue == nullptr) return -1;
  m_bResetStatistik = *static_cast<uint8_t*>(pValue);
  if (m_bResetStatistik == 1) ResetStatisticCounters();
  return 0;
}

int32_t CL_SyncDataIn::GetParEncoderPosition(void* pValue) {
  if (pValue == nullptr) return -1;
  const double d = GetEncoderPosition();
  std::memcpy(pValue, &d, sizeof d);
  return 0;
}

int32_t CL_SyncDataIn::GetParTestParInt32AF(void* pValue) {
  if (pValue == nullptr) return -1;
  const int32_t l = static_cast<int32_t>(m_stStat.InsertMoveUp);
  std::memcpy(pValue, &l, sizeof l);
  return 0;
}

// ---- operations -----------------------------------------------------------------

void CL_SyncDataIn::Init() {
  if (!m_bSubscriber) return;
  TakeCycleTime();
  // Made once: a second Init keeps the queue as it is.
  if (m_pList != nullptr && m_pList->head() == nullptr) {
    for (uint16_t i = 0; i < kRecords; ++i) {
      CL_SyncDataSet* p = new (std::nothrow) CL_SyncDataSet();
      if (p == nullptr) break;
      m_pList->append(p);
    }
  }
  m_lPublisherInfo = 0;
}

int32_t CL_SyncDataIn::SetSyncDataOutInfo(int32_t lDataCycleTime, int32_t lDataDelay) {
  if (lDataCycleTime <= 0 || m_lCycleTime <= 0 || lDataCycleTime % m_lCycleTime != 0) return -1;
  taskCpuLock();
  m_lDataCycleTime = lDataCycleTime;
  m_lDataDelay = lDataDelay;
  m_lPublisherInfo = 1;
  taskCpuUnlock();
  return 0;
}

double CL_SyncDataIn::GetEncoderPosition() const { return PositionOf(m_ulPosition); }

void CL_SyncDataIn::InsertData(uint16_t uwID, uint32_t ulTimeStamp, uint32_t ulPosition,
                               const uint32_t* pulUserData) {
  if (!m_bSubscriber || uwID != m_uwDataID) return;
  if (m_lState == eSyncDataState_waitData) {
    SetState(eSyncDataState_active);
    SetStatusBits(kStatusReceiving, 0);
  }
  if (m_lState != eSyncDataState_active || m_pList == nullptr) return;

  taskCpuLock();
  const uint32_t ulNow = GetSyncTimer();
  const uint32_t ulCycle = static_cast<uint32_t>(m_lDataCycleTime);
  const uint32_t ulMax = ulNow + ulCycle;
  const uint32_t ulMin = ulMax - ulCycle * static_cast<uint32_t>(m_lDataDelay);
  if (ulMin < ulMax) {
    if (ulTimeStamp < ulMin || ulTimeStamp > ulMax) {
      m_stStat.InsertTSInvalidCnt++;
      taskCpuUnlock();
      SYNC_DATA_IN_LOG(kLevelInsert, "Invalid TS: %d (Max=%d, Min=%d)\n", static_cast<int>(ulTimeStamp),
                       static_cast<int>(ulMax), static_cast<int>(ulMin));
      return;
    }
  } else if (ulTimeStamp < ulMin && ulTimeStamp > ulMax) {
    m_stStat.InsertTSInvalidOverflowCnt++;
    taskCpuUnlock();
    return;
  }

  CL_SyncDataSet* pNew = m_pList->head();
  while (pNew != nullptr && !pNew->IsEmpty()) pNew = CL_SyncDataSetDList::next(pNew);
  if (pNew == nullptr) {
    m_stStat.InsertQueueFullCnt++;
    taskCpuUnlock();
    return;
  }
  pNew->SetData(ulTimeStamp, ulPosition, pulUserData);

  const int64_t dlKey = Key(ulTimeStamp, ulMax);
  CL_SyncDataSet* pBefore = CL_SyncDataSetDList::previous(pNew);
  if (pBefore == nullptr) {
    m_stStat.InsertFirstPosCnt++;
  } else {
    CL_SyncDataSet* p = pBefore;
    while (p != nullptr && Key(p->m_ulTimeStamp, ulMax) > dlKey) p = CL_SyncDataSetDList::previous(p);
    if (p != nullptr) {
      const bool bOwnBeyond = ulTimeStamp > ulMax;
      const bool bTheirsBeyond = p->m_ulTimeStamp > ulMax;
      if (!bOwnBeyond && !bTheirsBeyond)
        m_stStat.InsertPosCurrentCnt++;
      else if (!bOwnBeyond && bTheirsBeyond)
        m_stStat.InsertPosCurrentNextCnt++;
      else if (bOwnBeyond && bTheirsBeyond)
        m_stStat.InsertPosNextCnt++;
      if (p != pBefore) {
        m_pList->remove(pNew);
        m_pList->InsertAfter(p, pNew);
        m_stStat.InsertMoveUp++;
      }
    } else {
      const uint32_t ulLast = pBefore->m_ulTimeStamp;
      m_pList->remove(pNew);
      m_pList->prepend(pNew);
      m_stStat.InsertMoveFirst++;
      SYNC_DATA_IN_LOG(kLevelInsert, "bAppend-->false ## ulLastTimestamp=%d, ulTimeStamp=%d, ulSyncTimeMax%d\n",
                       static_cast<int>(ulLast), static_cast<int>(ulTimeStamp), static_cast<int>(ulMax));
    }
  }
  taskCpuUnlock();
}

int32_t CL_SyncDataIn::GetEncoderData(uint32_t ulTime, uint32_t* pulPosition, uint32_t* pulUserData) {
  if (m_pList == nullptr) return -1;
  m_uwDataInBuffer = m_pList->CountNotEmpty();
  if (m_uwDataInBuffer < m_uwDataInBufferMin) m_uwDataInBufferMin = m_uwDataInBuffer;
  const uint32_t ulDelay = static_cast<uint32_t>(m_lDataCycleTime) * static_cast<uint32_t>(m_lDataDelay);
  int32_t lResult = -1;
  // Every pass drops one record at most; the queue is never longer than
  // its records.
  for (uint32_t ulPass = 0; ulPass <= kRecords; ++ulPass) {
    taskCpuLock();
    CL_SyncDataSet* pHead = m_pList->head();
    if (pHead == nullptr || pHead->IsEmpty()) {
      taskCpuUnlock();
      return lResult;
    }
    const uint32_t ulDue = pHead->m_ulTimeStamp + ulDelay;
    if (ulDue == ulTime) {
      pHead->GetEncoderData(pulPosition, pulUserData);
      pHead->ClearData();
      m_pList->MoveToEnd(pHead);
      m_stStat.GetOKCnt++;
      taskCpuUnlock();
      return 0;
    }
    const uint32_t ulEnd = ulTime + ulDelay;
    if (ulTime < ulEnd) {
      if (ulDue >= ulTime) {
        m_stStat.GetLaterTSCnt++;
        taskCpuUnlock();
        return -3;
      }
      pHead->ClearData();
      m_pList->MoveToEnd(pHead);
      m_stStat.GetOldTSCnt++;
      lResult = -2;
    } else {
      if (!(ulDue < ulTime && ulDue > ulEnd)) {
        m_stStat.GetLaterTSOverflowCnt++;
        taskCpuUnlock();
        return -5;
      }
      pHead->ClearData();
      m_pList->MoveToEnd(pHead);
      m_stStat.GetOldTSOverflowCnt++;
      lResult = -4;
    }
    taskCpuUnlock();
  }
  return lResult;
}

int32_t CL_SyncDataIn::ReadDataInUserData(void* pDestination, uint16_t usBytes) {
  if (pDestination == nullptr || usBytes == 0 || usBytes > sizeof m_aulUserData) return -1;
  taskCpuLock();
  std::memcpy(pDestination, m_aulUserData, usBytes);
  taskCpuUnlock();
  return 0;
}

int32_t CL_SyncDataIn::DecelerationStep(float fDeceleration) const {
  const double dCycle = g_pObjVerwObjektContr != nullptr && CL_ObjVerwObjektContr::s_lSercosCycleTime > 0
                            ? static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime)
                            : 1.0;
  const double dFeed = m_fFeedConstant > 0.0f ? static_cast<double>(m_fFeedConstant) : 1.0;
  const double dStep =
      std::trunc(static_cast<double>(fDeceleration) * dCycle * dCycle * 524288.0 * 256.0 / (1.0e6 * dFeed));
  // Written so that a NaN gives no step.
  if (!(std::fabs(dStep) < 2147483647.0)) return dStep > 0 ? INT32_MAX : 0;
  return static_cast<int32_t>(dStep);
}

int32_t CL_SyncDataIn::SetErrorDeceleration(const float* pfValue) {
  if (pfValue == nullptr) return -1;
  const float fValue = *pfValue;
  if (!(fValue >= 0.0f && fValue <= kDecelerationMax)) return -103;
  const int32_t lStep = DecelerationStep(fValue);
  float fCorrected = lStep == 0 ? 0.0f : fValue;
  SYNC_DATA_IN_LOG(kLevelStatus, "*prErrorDecleration %f user Inc\n", static_cast<double>(fValue));
  SYNC_DATA_IN_LOG(kLevelStatus, "lDecelerationIncr24p8 %d in Geber Inc\n", lStep);
  SYNC_DATA_IN_LOG(kLevelStatus, "rErrorDeclerationCorr %f user Inc\n", static_cast<double>(fCorrected));
  if (m_pErrorDecelerationPar != nullptr) return m_pErrorDecelerationPar->SchreibPar(&fCorrected);
  m_rErrorDeceleration = fCorrected;
  return 0;
}

void CL_SyncDataIn::ResetStatisticCounters() {
  std::memset(&m_stStat, 0, sizeof m_stStat);
  m_uwDataInBufferMin = m_uwDataInBuffer;
}

void CL_SyncDataIn::ResetDiag() {
  m_lWarningArmed = 1;
  SetStatusBits(0, 0xE000);
  if (m_lState == eSyncDataState_error) ReInitData();
}

void CL_SyncDataIn::ReInitData() {
  m_bFirstData = 1;
  m_ulLastTime = 0;
  m_ulLastPos = 0;
  m_ulPosition = 0;
  m_lVelocity = 0;
  SetState(eSyncDataState_disabled);
  m_bDataValid = 0;
  m_uwDataInBuffer = 0;
  m_uwDataInBufferMin = 0;
}

void CL_SyncDataIn::SetWarning(const char* pcText) {
  Report(kDiagWarning, pcText, true, kStatusWarning, 0, "WARNING");
}

void CL_SyncDataIn::SetErrorState(const char* pcText, bool bReport) {
  m_bDataValid = 0;
  m_uwDataInBuffer = 0;
  m_uwDataInBufferMin = 0;
  SetState(eSyncDataState_error);
  Report(kDiagError, pcText, bReport, kStatusError, kStatusPublisher | kStatusReceiving, "ERROR");
}

void CL_SyncDataIn::SetState(int32_t lState) {
  if (m_lState == lState) return;
  m_lState = lState;
  SYNC_DATA_IN_LOG(kLevelState, "CL_SyncDataIn::Cycle() --> %s\n", SyncDataStateName(lState));
}

void CL_SyncDataIn::NoDataText(char (&ac)[16]) const {
  if (m_uwMissCount > 9999)
    std::snprintf(ac, sizeof ac, "No Data");
  else
    std::snprintf(ac, sizeof ac, "No Data: %u", static_cast<unsigned>(m_uwMissCount));
}

void CL_SyncDataIn::ActiveStep() {
  const uint32_t ulNow = GetSyncTimer();
  const uint32_t ulCycle = static_cast<uint32_t>(m_lDataCycleTime > 0 ? m_lDataCycleTime : 1);
  const uint32_t ulSince = ulNow - m_ulLastTime;
  if (ulSince < ulCycle) return;
  uint32_t ulPos = 0;
  const int32_t lResult = GetEncoderData(ulNow, &ulPos, m_aulUserData);
  if (lResult == 0) {
    m_bDataValid = 1;
    if (m_bFirstData != 0) {
      m_bFirstData = 0;
      m_ulLastPos = ulPos;
      m_ulPosition = ulPos;
      m_lVelocity = 0;
      m_uwDataInBufferMin = m_uwDataInBuffer;
    } else {
      const int32_t lDt = static_cast<int32_t>(ulSince);
      if (lDt != 0 && m_lCycleTime != 0) {
        const int32_t lDiff = static_cast<int32_t>(ulPos - m_ulLastPos);
        const int64_t dlVelocity = static_cast<int64_t>(m_lCycleTime) * lDiff / lDt;
        m_lVelocity = static_cast<int32_t>(dlVelocity);
        const int64_t dlAdvance = static_cast<int64_t>(lDt) * m_lVelocity / m_lCycleTime;
        m_ulLastPos += static_cast<uint32_t>(dlAdvance);
      }
      if (m_bDirection == 0) m_lVelocity = static_cast<int32_t>(0u - static_cast<uint32_t>(m_lVelocity));
      if (m_uwMissCount > m_uiDataCycleErrorLimit / 2 && m_lWarningArmed == 1) {
        char ac[16];
        NoDataText(ac);
        SetWarning(ac);
        m_lWarningArmed = 0;
      }
    }
    m_uwMissCount = 0;
    m_ulLastTime = ulNow;
    return;
  }
  m_bDataValid = 0;
  if (ulSince % ulCycle != 0) return;
  m_uwMissCount++;
  m_stStat.CycleDataMiss++;
  uint16_t uwLimit = m_uiDataCycleErrorLimit;
  if (m_bFirstData != 0) uwLimit = static_cast<uint16_t>(uwLimit + ulCycle * static_cast<uint32_t>(m_lDataDelay));
  if (m_uwMissCount <= uwLimit) return;
  char ac[16];
  NoDataText(ac);
  SetErrorState(ac, true);
  SYNC_DATA_IN_LOG(kLevelError, "ERROR too many Telegramm lost: %d at time: %d\n", m_uwMissCount,
                   static_cast<int>(ulNow));
  SYNC_DATA_IN_LOG(kLevelError, "m_uiDataCycleErrorLimit:%d\n", m_uiDataCycleErrorLimit);
  SYNC_DATA_IN_LOG(kLevelError, "uiDataCycleErrorLimit:  %d\n", uwLimit);
  SYNC_DATA_IN_LOG(kLevelError, "m_lDataCycleTime:       %d\n", m_lDataCycleTime);
  SYNC_DATA_IN_LOG(kLevelError, "m_lDataDelay:           %d\n", m_lDataDelay);
  SYNC_DATA_IN_LOG(kLevelError, "m_ulLastTime:           %d\n", static_cast<int>(m_ulLastTime));
}

void CL_SyncDataIn::Decelerate() {
  if (!(m_rErrorDeceleration > 0.0f) || m_lVelocity == 0) return;
  const int32_t lStep = DecelerationStep(m_rErrorDeceleration);
  const int64_t dlVelocity = m_lVelocity;
  const int64_t dlStep = lStep < 0 ? -static_cast<int64_t>(lStep) : lStep;
  const int64_t dlAbs = dlVelocity < 0 ? -dlVelocity : dlVelocity;
  if (dlAbs > dlStep)
    m_lVelocity = static_cast<int32_t>(dlVelocity > 0 ? dlVelocity - dlStep : dlVelocity + dlStep);
  else
    m_lVelocity = 0;
}

void CL_SyncDataIn::Cycle() {
  if (!m_bSubscriber) return;
  if (m_bEnable != 1) {
    if (m_lState != eSyncDataState_disabled) ReInitData();
    return;
  }
  const CL_Sync* pSync = g_pSync;
  const bool bReport = pSync == nullptr || pSync->State != SYNC_CLOCK_STATE_ERROR;
  if (m_lState == eSyncDataState_waitData || m_lState == eSyncDataState_active) {
    if (pSync == nullptr || (pSync->m_uwControlWord & 0x0002) == 0)
      SetErrorState("CtrlBitErr", bReport);
    else if (!SyncGroupSynchronised(pSync))
      SetErrorState("SyncLost", bReport);
  } else if (m_lState == eSyncDataState_synchronized && !SyncGroupSynchronised(pSync)) {
    SetErrorState("SyncLost", bReport);
  }

  switch (m_lState) {
    case eSyncDataState_disabled: {
      int lCleared = 0;
      taskCpuLock();
      for (CL_SyncDataSet* p = m_pList != nullptr ? m_pList->head() : nullptr; p != nullptr;
           p = CL_SyncDataSetDList::next(p)) {
        if (p->IsEmpty()) continue;
        p->ClearData();
        ++lCleared;
      }
      m_uwStatusWord = kStatusStarted;
      taskCpuUnlock();
      SYNC_DATA_IN_LOG(kLevelStatus, "CL_SyncDataIn::Cycle() cleared %d records\n", lCleared);
      SYNC_DATA_IN_LOG(kLevelStatus, "SyncDataInStatusBit=%x\n", m_uwStatusWord);
      SetState(eSyncDataState_waitSync);
      break;
    }
    case eSyncDataState_waitSync:
      if (pSync == nullptr) {
        SetErrorState("Int.Err=-101", true);
      } else if (SyncGroupSynchronised(pSync) && pSync->m_bTimerOffsetValid != 0) {
        SetStatusBits(0, kStatusPublisher | kStatusReceiving);
        m_uwMissCount = 0;
        SetState(eSyncDataState_synchronized);
      }
      break;
    case eSyncDataState_synchronized:
      if (m_lPublisherInfo != 0 && (pSync->m_uwControlWord & 0x0002) != 0) {
        SetStatusBits(kStatusPublisher, 0);
        m_lWarningArmed = 1;
        SetState(eSyncDataState_waitData);
      }
      break;
    case eSyncDataState_active:
      ActiveStep();
      m_ulPosition += static_cast<uint32_t>(m_lVelocity);
      break;
    case eSyncDataState_error:
      Decelerate();
      m_ulPosition += static_cast<uint32_t>(m_lVelocity);
      break;
    default:
      break;
  }
}

// ---- shell ----------------------------------------------------------------------

namespace {

bool NoSubscriber() {
  if (g_pSyncDataIn != nullptr && g_pSyncDataIn->IsSubscriber()) return false;
  std::printf("g_pSyncDataIn ist NULL\n");
  std::fflush(stdout);
  return true;
}

// The lines are asked for: written whatever the global debug switch says.
template <class... A>
void ShellLine(const char* pcFormat, A... a) {
  CL_GlobalDebug::Insert(CL_Sync::kDebugModule, CL_SyncDataIn::kDebugSubmodule, 8, __LINE__, pcFormat, a...);
}

struct ForcedDebug {
  bool bOld = CL_GlobalDebug::m_bGlobalDebug;
  ForcedDebug() { CL_GlobalDebug::m_bGlobalDebug = true; }
  ~ForcedDebug() { CL_GlobalDebug::m_bGlobalDebug = bOld; }
};

int DebugSwitch(int lSubmodule, bool bOn, unsigned char ucLevel) {
  CL_GlobalDebug::m_bGlobalDebug = bOn;
  CL_GlobalDebug::SetModuleLevel(CL_Sync::kDebugModule, lSubmodule, bOn ? ucLevel : 0);
  return 0;
}

}  // namespace

void CL_SyncDataIn::ShowStatisticCounters() {
  ForcedDebug f;
  ShellLine("m_rErrorDeceleration              = %f\n", static_cast<double>(m_rErrorDeceleration));
  ShellLine("-------------- Statistic Counters --------------\n");
  static const char* const kNames[15] = {
      "InsertTSInvalidCnt",  "InsertTSInvalidOverflowCnt", "InsertQueueFullCnt",   "InsertFirstPosCnt",
      "InsertPosCurrentCnt", "InsertPosCurrentNextCnt",    "InsertPosNextCnt",     "InsertMoveUp",
      "InsertMoveFirst",     "GetOKCnt",                   "GetOldTSCnt",          "GetLaterTSCnt",
      "GetOldTSOverflowCnt", "GetLaterTSOverflowCnt",      "CycleDataMiss"};
  const uint32_t* pul = &m_stStat.InsertTSInvalidCnt;
  for (int i = 0; i < 15; ++i) ShellLine("%-33s = %u\n", kNames[i], pul[i]);
  ShellLine("------------------------------------------------\n");
}

void CL_SyncDataIn::ShowDataSetList(int lCount) {
  ForcedDebug f;
  ShellLine("CurrentSyncTime: %d\n", static_cast<int>(GetSyncTimer()));
  int i = 0;
  for (CL_SyncDataSet* p = m_pList != nullptr ? m_pList->head() : nullptr; p != nullptr && (lCount <= 0 || i < lCount);
       p = CL_SyncDataSetDList::next(p), ++i) {
    ShellLine("Element %d:\n", i);
    p->ShowData();
  }
}

void CL_SyncDataIn::ShowDataSetListPointer() {
  ForcedDebug f;
  for (CL_SyncDataSet* p = m_pList != nullptr ? m_pList->head() : nullptr; p != nullptr;
       p = CL_SyncDataSetDList::next(p))
    p->ShowPointer();
}

extern "C" {

void* DataInStatus(void) {
  if (NoSubscriber()) return nullptr;
  return g_pSyncDataIn;
}

int SdiShow(void) {
  if (NoSubscriber()) return 0;
  g_pSyncDataIn->ShowProperties(0);
  g_pSyncDataIn->ShowStatisticCounters();
  std::fflush(stdout);
  return 0;
}

int SdiShowList(int lCount) {
  if (NoSubscriber()) return 0;
  g_pSyncDataIn->ShowDataSetList(lCount);
  return 0;
}

int SdiShowPointer(void) {
  if (NoSubscriber()) return 0;
  g_pSyncDataIn->ShowDataSetListPointer();
  return 0;
}

int SyncDataInDebugHighOn(void) { return DebugSwitch(CL_SyncDataIn::kDebugSubmodule, true, 2); }
int SyncDataInDebugLowOn(void) { return DebugSwitch(CL_SyncDataIn::kDebugSubmodule, true, 8); }
int SyncDataInDebugOff(void) { return DebugSwitch(CL_SyncDataIn::kDebugSubmodule, false, 0); }
int SyncDataSetDebugHighOn(void) { return DebugSwitch(CL_SyncDataSet::kDebugSubmodule, true, 2); }
int SyncDataSetDebugLowOn(void) { return DebugSwitch(CL_SyncDataSet::kDebugSubmodule, true, 8); }
int SyncDataSetDebugOff(void) { return DebugSwitch(CL_SyncDataSet::kDebugSubmodule, false, 0); }
}
