// The Sercos II run-up of one slave: its phase change, its place in the
// master's MDT, its telegram words before the processing starts, and the
// timing and telegram values exchanged over its service channel.
#include <cstdio>
#include <initializer_list>

#include "SercosAT.h"
#include "SercosMDT.h"
#include "SercosSlave.h"
#include "SercosSlaveDebug.h"

namespace {

// Every timing value is tried this often before the failure counts.
constexpr int kTimingAttempts = 11;
// The AT's time in phases 0 to 2 and in the phases above 4, in µs.
constexpr uint16_t kATTimeLowPhases = 100;
constexpr uint16_t kATTimeHighPhases = 70;
}  // namespace

void CL_SercosSlave::SetMDT(CL_SercosMDT* pMDT, uint16_t uwDataOffset, uint16_t uwMemoryOffset, uint16_t uwLength) {
  m_pMDT = pMDT;
  m_uwMDTDataOffset = uwDataOffset;
  m_uwMDTMemoryOffset = uwMemoryOffset;
  m_uwMDTLength = uwLength;
}

int32_t CL_SercosSlave::ChangePhase(int lPhase) {
  switch (m_lType) {
    case 0:
    case SLAVETYPE_DISABLED:
      return 0;
    case SLAVETYPE_VIRTUAL:
      m_lPhase = lPhase;
      return 0;
    case SLAVETYPE_ACTIVE:
    case SLAVETYPE_INACTIVE:
      break;
    default:
      ReportFailure(ERR_UNHANDLED, "Unhand Sl Type6");
      return 0;
  }
  if (m_pAT == nullptr) {
    m_pErrorController->InsertMsg(ERRBIT_CODE, m_lLogAdr, "Err %d", ERR_NULL);
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s %d %s", __FILE_NAME__, __LINE__, "ChangePhase");
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "m_pAT==NULL iPhase=%d", lPhase);
    return ERR_NULL;
  }
  switch (lPhase) {
    case 0:
      T_Ncyc = T_Scyc = t_1 = t_2 = t_3 = t_4 = 0;
      m_uwATDataContainerSize = m_uwMDTDataContainerSize = 0;
      m_uwMDTDataOffset = m_uwMDTMemoryOffset = m_uwMDTLength = 0;
      m_uwATRealTimeDataSize = m_uwMDTRealTimeDataSize = 0;
      m_pAT->SetTime(kATTimeLowPhases);
      m_uwMDTMemoryOffsetAct = 0;
      break;
    case 1:
    case 2:
      m_pAT->SetTime(kATTimeLowPhases);
      m_uwMDTMemoryOffsetAct = 0;
      break;
    case 3:
      m_pAT->SetTime(t_1);
      m_uwMDTMemoryOffsetAct = m_uwMDTMemoryOffset;
      break;
    case 4:
      // The telegrams stay as phase 3 left them.
      m_lPhase = 4;
      return 0;
    case 5:
    case 6:
      m_pAT->SetTime(kATTimeHighPhases);
      m_uwMDTMemoryOffsetAct = 0;
      break;
    default: {
      char acText[24];
      std::snprintf(acText, sizeof acText, "Unhand Phase%d", lPhase);
      ReportFailure(ERR_PHASE, acText);
      break;
    }
  }
  m_pAT->RemDataContainers();
  int32_t lResult = m_pAT->AddDataContainer(m_uwATDataContainerSize);
  if (lResult == 0) lResult = m_pAT->InitDataContainers();
  if (lResult != 0) return lResult;
  m_uwATDataContainerSizeAct = m_uwATDataContainerSize;
  m_uwMDTDataContainerSizeAct = m_uwMDTDataContainerSize;
  m_uwMDTDataOffsetAct = m_uwMDTDataOffset;
  m_lPhase = lPhase;
  return 0;
}

int32_t CL_SercosSlave::PrepareTelegramProcessing(CL_SercosTelegram* pTelegram, uint16_t* puwIndex) {
  if (m_pAT == nullptr) {
    m_pErrorController->InsertMsg(ERRBIT_CODE, m_lLogAdr, "Err %d", ERR_NULL);
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s %d %s", __FILE_NAME__, __LINE__,
                                      "PrepareTelegramProcessing");
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s", "m_pAT==NULL");
    return ERR_NULL;
  }
  // The drive's status word and service info start cleared (as far as
  // its container holds them), and go to the chip with the AT.
  for (uint16_t uwWord : {uint16_t{SERCOS_AT_STATUS}, uint16_t{SERCOS_AT_SERVICE_INFO}})
    if (uwWord < m_pAT->GetSize()) m_pAT->WriteWord(uwWord, 0);
  const int32_t lResult = m_pAT->PrepareTelegramProcessing(pTelegram, puwIndex);
  if (lResult != 0) return lResult;
  // The service channel starts closed, with the engine's handshake.
  if (m_pMDT != nullptr) {
    m_pMDT->SetControlWord(m_uwMDTMemoryOffsetAct, static_cast<uint16_t>(m_FSM.uwHandshake & 0x3Fu));
    m_pMDT->SetServiceInfo(m_uwMDTMemoryOffsetAct, 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Timing and telegram values over the service channel

namespace {

struct S_TimingValue {
  uint16_t uwIDN;
  uint16_t* puwValue;
};

// One 2-byte operation datum, tried up to eleven times: 0 or the last code.
int32_t WriteTimingValue(CL_SercosSlave& r, uint16_t uwIDN, uint16_t uwValue) {
  int32_t lResult = 0;
  for (int i = 0; i < kTimingAttempts; ++i) {
    uint16_t uw = uwValue;
    lResult = r.ServiceDataWrite(uwIDN, CL_SercosSlave::TYPE_DATA, &uw, sizeof uw, SercosSlaveClockRate(), false);
    if (lResult == 0) break;
  }
  return lResult;
}

int32_t ReadTimingValue(CL_SercosSlave& r, uint16_t uwIDN, uint16_t* puwValue, bool bWithBugfix) {
  int32_t lResult = 0;
  for (int i = 0; i < kTimingAttempts; ++i) {
    if (bWithBugfix) r.SlaveBugfixSet();
    uint16_t uw = 0;
    lResult = r.ServiceDataRead(uwIDN, CL_SercosSlave::TYPE_DATA, &uw, sizeof uw, nullptr, nullptr,
                                SercosSlaveClockRate(), false);
    if (bWithBugfix) r.SlaveBugfixReset();
    if (lResult == 0) {
      *puwValue = uw;
      break;
    }
  }
  return lResult;
}

// Writes the values in order; the first that fails is reported on the
// error bit ("W S%04u e%04x") and ends the writing: 0 or its code.
int32_t WriteTimingValues(CL_SercosSlave& r, std::initializer_list<S_TimingValue> values, unsigned int uErrorBit) {
  for (const S_TimingValue& v : values) {
    const int32_t lResult = WriteTimingValue(r, v.uwIDN, *v.puwValue);
    if (lResult != 0) {
      r.GetErrorController()->InsertMsg(uErrorBit, r.m_lLogAdr, "W S%04u e%04x", v.uwIDN,
                                        static_cast<unsigned>(lResult) & 0xFFFFu);
      return lResult;
    }
  }
  return 0;
}

}  // namespace

int32_t CL_SercosSlave::SetCycleTimeParameters() {
  if (m_lType != ADDRESS_DRIVE) return 0;
  return WriteTimingValues(*this, {{1, &T_Ncyc}, {2, &T_Scyc}}, ERRBIT_CYCLE_TIME_WRITE);
}

int32_t CL_SercosSlave::SetTimingParameters() {
  if (m_lType != ADDRESS_DRIVE) return 0;
  return WriteTimingValues(*this, {{6, &t_1}, {89, &t_2}, {8, &t_3}, {7, &t_4}}, ERRBIT_TIMING_WRITE);
}

int32_t CL_SercosSlave::SetTelegramParameters() {
  if (m_lType != ADDRESS_DRIVE) return 0;
  // The drive counts its place and length in the MDT in bytes; the
  // position is 1-based.
  uint16_t uwPosition = static_cast<uint16_t>(2u * m_uwMDTDataOffset + 1u);
  uint16_t uwLength = static_cast<uint16_t>(2u * m_uwMDTLength);
  return WriteTimingValues(*this, {{9, &uwPosition}, {10, &uwLength}}, ERRBIT_TELEGRAM_WRITE) != 0 ? ERR_TELEGRAM : 0;
}

int32_t CL_SercosSlave::GetTimingParameters() {
  switch (m_lType) {
    case ADDRESS_DRIVE: {
      const S_TimingValue values[] = {{3, &t_1min}, {4, &t_atmt}, {88, &t_mtsy}, {90, &t_mtsg}, {5, &t_5}};
      for (const S_TimingValue& v : values) {
        const int32_t lResult = ReadTimingValue(*this, v.uwIDN, v.puwValue, v.uwIDN == 3);
        if (lResult == 0) continue;
        // S-0-0090 is optional: a drive without it has no such limit.
        if (v.uwIDN == 90) {
          t_mtsg = 0;
          continue;
        }
        m_pErrorController->InsertMsg(ERRBIT_TIMING_READ, m_lLogAdr, "R S%04u e%04x", v.uwIDN,
                                      static_cast<unsigned>(lResult) & 0xFFFFu);
        return lResult;
      }
      break;
    }
    case 0:
    case SLAVETYPE_INACTIVE:
    case SLAVETYPE_VIRTUAL:
    case SLAVETYPE_DISABLED:
      break;
    default:
      ReportFailure(ERR_UNHANDLED, "Unhand Sl Type7");
      return 0;
  }
  SERCOS_SLAVE_DEBUG(8,
                     "Timing parameter got from slave #%d: t_1min=%dus t_atmt=%dus t_atat=%dus t_mtsy=%dus "
                     "t_mtgs=%dus t_5=%dus\n",
                     static_cast<int>(m_ulAddress), t_1min, t_atmt, t_atat, t_mtsy, t_mtsg, t_5);
  return 0;
}
