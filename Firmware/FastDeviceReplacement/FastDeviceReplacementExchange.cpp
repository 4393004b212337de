// The replacement run over all slaves and its reset telegrams.
#include "FastDeviceReplacementExchange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementException.h"
#include "GlobalDebug.h"
#include "NetCalculator.h"
#include "Quorvane.h"
#include "Sercos3.h"
#include "taskLib.h"

namespace {

using E = CL_FastDeviceReplacementException;
using S = CL_FastDeviceReplacementSlave;
using Buffers = std::vector<CL_FastDeviceReplacementUtility::S_UDPSendBuffer>;

}  // namespace

CL_FastDeviceReplacementExchange::CL_FastDeviceReplacementExchange() = default;
CL_FastDeviceReplacementExchange::~CL_FastDeviceReplacementExchange() = default;

bool CL_FastDeviceReplacementExchange::OnPhase0(std::vector<CL_FastDeviceReplacementSlave*> vecSlaves) {
  if (g_pQuorvane == nullptr) throw E(E::E_FDR_ERROR_NO_CONTROLLER);
  m_vecSlaves = std::move(vecSlaves);
  m_bExecuted = true;
  try {
    const bool bDownload = download();
    const bool bReset = reset();
    cleanup();
    if (!bDownload || !bReset) m_bSuccess = false;
  } catch (const E& e) {
    e.InsertErrorInMsgLogger();
    // A run cut short did not succeed; the jobs it started still end,
    // each once it is idle again (a busy one would ignore the finish).
    m_bSuccess = false;
    try {
      waitForSlaveState(S::FDR_D1_SLAVE_STATE_IDLE);
      cleanup();
    } catch (const E& e2) {
      e2.InsertErrorInMsgLogger();
    }
  }
  fdr::Trace(fdr::kDebugExchange, __LINE__, "OnPhase0: %zu slaves, success %d\n", m_vecSlaves.size(),
             m_bSuccess ? 1 : 0);
  return m_bExecuted;
}

void CL_FastDeviceReplacementExchange::startTasks() {
  for (size_t i = m_vecSlaves.size(); i-- > 0;) {
    S* pSlave = m_vecSlaves[i];
    if (pSlave == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
    char acName[32];
    std::snprintf(acName, sizeof acName, "TskFDRD1%zu", i);
    const int32_t lJobId = pSlave->Start(0, acName, kJobPriority, kJobPeriodMs, kJobStack, nullptr);
    fdr::Trace(fdr::kDebugExchange, __LINE__, "startTasks: %s job %d\n", acName, static_cast<int>(lJobId));
    // A slave without its job would never move: the run stops here.
    if (lJobId < 0) throw E(E::E_FDR_ERROR_NULL_POINTER, pSlave->GetLogicalAddress());
    m_vecJobIds.push_back(lJobId);
  }
}

bool CL_FastDeviceReplacementExchange::download() {
  startTasks();
  waitForSlaveState(S::FDR_D1_SLAVE_STATE_IDLE);
  setNewJobForSlave(S::FDR_SLAVE_JOB_TRANSFER);
  waitForSlaveState(S::FDR_D1_SLAVE_STATE_IDLE);
  return errorsDetected();
}

bool CL_FastDeviceReplacementExchange::reset() {
  bool bResult = true;
  try {
    uint32_t ulAddress = getBroadcastAddress();
    Buffers vecBuffers;
    getBufferLen(vecBuffers);
    std::vector<std::vector<char>> vecStore;
    vecStore.reserve(vecBuffers.size());
    for (auto& st : vecBuffers) {
      vecStore.emplace_back(static_cast<size_t>(st.iBufferLen));
      st.pcBuffer = vecStore.back().data();
    }
    getSendBuffers(&vecBuffers);
    CL_FastDeviceReplacementUtility::SendUDPTelegrams(ulAddress, kResetPort, vecBuffers);
    fdr::Trace(fdr::kDebugExchange, __LINE__, "reset: %zu telegrams to 0x%08x\n", vecBuffers.size(), ulAddress);
  } catch (const E& e) {
    e.InsertErrorInMsgLogger();
    bResult = false;
  } catch (const std::exception&) {
    throw E(E::E_FDR_ERROR_STD_EXCEPTION);
  }
  taskDelay(kRestartWaitS * fdr::ClockRate());
  waitForSlaveState(S::FDR_D1_SLAVE_STATE_IDLE);
  setNewJobForSlave(S::FDR_SLAVE_JOB_WAIT_FOR_RESTART);
  waitForSlaveState(S::FDR_D1_SLAVE_STATE_IDLE);
  return bResult;
}

void CL_FastDeviceReplacementExchange::cleanup() {
  setNewJobForSlave(S::FDR_SLAVE_JOB_FINISH);
  for (;;) {
    taskDelay(std::max(1, fdr::ClockRate() / 10));
    bool bRunning = false;
    for (const int32_t lJobId : m_vecJobIds) bRunning = bRunning || CL_AsyncJob::GetState(lJobId, nullptr) == 0;
    if (!bRunning) break;
  }
}

void CL_FastDeviceReplacementExchange::setNewJobForSlave(S::E_FDR_SLAVE_JOB eJob) {
  for (size_t i = m_vecSlaves.size(); i-- > 0;)
    if (m_vecSlaves[i] != nullptr) m_vecSlaves[i]->SetNewJob(eJob);
}

void CL_FastDeviceReplacementExchange::waitForSlaveState(S::E_FDR_D1_SLAVE_STATE eState) {
  // No limit of its own: every state in between ends by itself (the
  // client's retries end a transfer, 1200 pings the wait). An idle slave
  // counts only once it has taken up the job it was given.
  for (;;) {
    taskDelay(kPollTicks);
    bool bAll = true;
    for (const S* pSlave : m_vecSlaves)
      bAll = bAll && (pSlave == nullptr ||
                      (pSlave->GetOnRunState() == eState &&
                       (eState != S::FDR_D1_SLAVE_STATE_IDLE || !pSlave->HasPendingJob())));
    if (bAll) return;
  }
}

bool CL_FastDeviceReplacementExchange::errorsDetected() const {
  for (const S* pSlave : m_vecSlaves)
    if (pSlave != nullptr && pSlave->GetError() != 0) return false;
  return true;
}

// --- reset telegrams -----------------------------------------------------------------

void CL_FastDeviceReplacementExchange::convertUINT32ToINT8ArrLSB(uint32_t ulValue, char* pcBuffer) {
  if (pcBuffer == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  for (int i = 0; i < 4; i++) pcBuffer[i] = static_cast<char>(ulValue >> (8 * i));
}

void CL_FastDeviceReplacementExchange::convertUINT16ToINT8ArrLSB(uint16_t uwValue, char* pcBuffer) {
  if (pcBuffer == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  pcBuffer[0] = static_cast<char>(uwValue);
  pcBuffer[1] = static_cast<char>(uwValue >> 8);
}

uint32_t CL_FastDeviceReplacementExchange::writeHeaderToBuffer(uint16_t uwCount, char* pcBuffer) {
  if (pcBuffer == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  convertUINT32ToINT8ArrLSB(kResetMagic, pcBuffer);
  convertUINT32ToINT8ArrLSB(97, pcBuffer + 4);
  convertUINT32ToINT8ArrLSB(1000, pcBuffer + 8);
  convertUINT16ToINT8ArrLSB(uwCount, pcBuffer + 12);
  return kHeaderBytes;
}

std::vector<S*> CL_FastDeviceReplacementExchange::slavesToRestart() const {
  // A device whose transfer failed holds no new firmware: a reset would
  // only restart it on the old one, so it is left out of the telegrams.
  std::vector<S*> v;
  for (S* pSlave : m_vecSlaves)
    if (pSlave == nullptr || pSlave->GetError() == 0) v.push_back(pSlave);
  return v;
}

void CL_FastDeviceReplacementExchange::getBufferLen(Buffers& vecBuffers) const {
  const size_t n = slavesToRestart().size();
  for (size_t i = 0; i < n / kMacsPerTelegram; i++)
    vecBuffers.push_back({nullptr, static_cast<int32_t>(kHeaderBytes + kMacBytes * kMacsPerTelegram)});
  vecBuffers.push_back({nullptr, static_cast<int32_t>(kHeaderBytes + kMacBytes * (n % kMacsPerTelegram))});
}

void CL_FastDeviceReplacementExchange::getSendBuffers(Buffers* pvecBuffers) const {
  if (pvecBuffers == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  const std::vector<S*> vecSlaves = slavesToRestart();
  for (size_t i = 0; i < pvecBuffers->size(); i++) {
    const auto& st = (*pvecBuffers)[i];
    if (st.pcBuffer == nullptr || st.iBufferLen < static_cast<int32_t>(kHeaderBytes))
      throw E(E::E_FDR_ERROR_NULL_POINTER);
    const size_t count = (static_cast<size_t>(st.iBufferLen) - kHeaderBytes) / kMacBytes;
    const size_t first = kMacsPerTelegram * i;
    // Counts follow from the device list; a buffer that names more than
    // the list holds is refused rather than read past.
    if (count > kMacsPerTelegram || first + count > vecSlaves.size()) throw E(E::E_FDR_ERROR_NULL_POINTER);
    writeHeaderToBuffer(static_cast<uint16_t>(count), st.pcBuffer);
    for (size_t k = 0; k < count; k++) {
      S* pSlave = vecSlaves[first + k];
      unsigned char* pucMAC = nullptr;
      if (pSlave != nullptr) pSlave->GetMACAddress(pucMAC);
      if (pucMAC == nullptr)
        throw pSlave != nullptr ? E(E::E_FDR_ERROR_NULL_POINTER, pSlave->GetLogicalAddress())
                                : E(E::E_FDR_ERROR_NULL_POINTER);
      std::memcpy(st.pcBuffer + kHeaderBytes + kMacBytes * k, pucMAC, kMacBytes);
    }
  }
}

uint32_t CL_FastDeviceReplacementExchange::getBroadcastAddress() {
  if (g_pSercos3 == nullptr) throw E(E::E_FDR_ERROR_NULL_POINTER);
  char acNetID[16] = {};
  char acMask[16] = {};
  S_NetCalculatorIPAddr stNetID{}, stMask{}, stBroadcast{};
  uint32_t ulAddress = 0;
  if (g_pSercos3->GetNetID(acNetID) != 0 || g_pSercos3->GetMasterSubnetmask(acMask) != 0 ||
      CL_NetCalculator::ParseIPAddr(acNetID, &stNetID) != 0 || CL_NetCalculator::ParseIPAddr(acMask, &stMask) != 0 ||
      CL_NetCalculator::GetBroadcastAddress(&stNetID, &stMask, &stBroadcast) != 0 ||
      CL_NetCalculator::ToUINT32LSBOrder(&stBroadcast, &ulAddress) != 0)
    throw E(E::E_FDR_ERROR_BROADCAST_ADDRESS);
  return ulAddress;
}

int FastDeviceReplacementExchangeDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugExchange, true); }
int FastDeviceReplacementExchangeDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugExchange, false); }
