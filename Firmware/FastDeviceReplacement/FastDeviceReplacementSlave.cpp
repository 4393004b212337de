// One device's replacement job: transfer, wait for the restart, report.
#include "FastDeviceReplacementSlave.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Diag.h"
#include "DiagMessage.h"
#include "FastDeviceReplacementBaseFile.h"
#include "FastDeviceReplacementCommon.h"
#include "FastDeviceReplacementException.h"
#include "FastDeviceReplacementUtility.h"
#include "GlobalDebug.h"
#include "taskLib.h"

const char* const pszFDR_D1_COMMAND_UPDATE_1 = "OrimTftpCommand_Update";

namespace {

using E = CL_FastDeviceReplacementException;
using U = CL_FastDeviceReplacementUtility;

// Holds the family's transfer semaphore for a scope.
class TransferHold {
 public:
  explicit TransferHold(SEM_ID p) : m_p(p) {
    if (m_p != nullptr) semTake(m_p, WAIT_FOREVER);
  }
  ~TransferHold() {
    if (m_p != nullptr) semGive(m_p);
  }
  TransferHold(const TransferHold&) = delete;
  TransferHold& operator=(const TransferHold&) = delete;

 private:
  SEM_ID m_p;
};

}  // namespace

CL_FastDeviceReplacementSlave::CL_FastDeviceReplacementSlave(std::string strIPAddress, std::string strMACAddress,
                                                             CL_FastDeviceReplacementBaseFile* pFirmwareFile,
                                                             S_LogicalAddress stLogicalAddress, SEM_ID pSemTransfer)
    : m_strIPAddress(std::move(strIPAddress)),
      m_strMACAddress(std::move(strMACAddress)),
      m_stLogicalAddress(stLogicalAddress),
      m_pFirmwareFile(pFirmwareFile),
      m_pSemTransfer(pSemTransfer) {
  initMACAddressByteArray();
}

CL_FastDeviceReplacementSlave::~CL_FastDeviceReplacementSlave() {
  // The family owns its slaves: the job controller must never delete one.
  // Its slot goes first, then the job task is asked to end, so that it
  // does not die holding the transfer semaphore.
  if (g_pAsyncJobContr != nullptr) g_pAsyncJobContr->ReleaseJob(this);
  if (GetTaskId() == -1) return;
  Finish();
  const int lStep = std::max(1, fdr::ClockRate() / 100);
  for (int i = 0; i < 300 && GetTaskId() != -1; ++i) taskDelay(lStep);
}

void CL_FastDeviceReplacementSlave::SetNewJob(uint16_t uwJob) {
  if (m_uwOnRunState.load() != FDR_D1_SLAVE_STATE_IDLE || uwJob < FDR_SLAVE_JOB_TRANSFER ||
      uwJob > FDR_SLAVE_JOB_NONE)
    return;
  m_uwNewJob.store(uwJob);
}

void CL_FastDeviceReplacementSlave::nextStateIdle() {
  m_uwNewJob.store(FDR_SLAVE_JOB_NONE);
  m_uwOnRunState.store(FDR_D1_SLAVE_STATE_IDLE);
}

void CL_FastDeviceReplacementSlave::GetMACAddress(unsigned char*& rpucMACAddress) {
  rpucMACAddress = m_bMACAddressValid ? m_aucMACAddress : nullptr;
}

void CL_FastDeviceReplacementSlave::initMACAddressByteArray() {
  std::string strText = m_strMACAddress;
  std::replace(strText.begin(), strText.end(), ':', ' ');
  std::fill(std::begin(m_aucMACAddress), std::end(m_aucMACAddress), 0);
  const char* pc = strText.c_str();
  size_t n = 0;
  for (; n < sizeof m_aucMACAddress; ++n) {
    char* pcEnd = nullptr;
    const unsigned long ul = std::strtoul(pc, &pcEnd, 16);
    if (pcEnd == pc) break;
    m_aucMACAddress[n] = static_cast<unsigned char>(ul);
    pc = pcEnd;
  }
  m_bMACAddressValid = n > 0;
}

int32_t CL_FastDeviceReplacementSlave::tftpPutFile(const std::string& strLocalPath, const std::string& strRemoteName,
                                                   bool bOctet) {
  TransferHold hold(m_pSemTransfer);
  if ((g_ulFastDeviceReplacementTestSwitch & U::tftp_off) != 0) return 0;
  const int32_t lResult = U::s_pfnTftpPut(m_strIPAddress.c_str(), strLocalPath.c_str(), strRemoteName.c_str(),
                                          bOctet ? 1 : 0, 0);
  fdr::Trace(fdr::kDebugSlave, __LINE__, "tftpPutFile(%s, %s, %s): %d\n", m_strIPAddress.c_str(), strLocalPath.c_str(),
        strRemoteName.c_str(), static_cast<int>(lResult));
  return lResult;
}

void CL_FastDeviceReplacementSlave::OnRun(int32_t* plError, int32_t* plResult, uint16_t* puwState) {
  *plError = 0;
  *plResult = kNoResult;
  *puwState = m_uwOnRunState.load();
  try {
    switch (m_uwOnRunState.load()) {
      case FDR_D1_SLAVE_STATE_IDLE:
        switch (m_uwNewJob.load()) {
          case FDR_SLAVE_JOB_TRANSFER:
            setOnRunState(FDR_D1_SLAVE_STATE_TRANSFER);
            break;
          case FDR_SLAVE_JOB_WAIT_FOR_RESTART:
            setOnRunState(FDR_D1_SLAVE_STATE_WAIT_FOR_RESTART);
            break;
          case FDR_SLAVE_JOB_FINISH:
            setOnRunState(FDR_D1_SLAVE_STATE_FINISH);
            break;
          default:
            break;
        }
        break;
      case FDR_D1_SLAVE_STATE_TRANSFER:
        StepTransfer();
        break;
      case FDR_D1_SLAVE_STATE_RESTARTED:
        StepRestarted();
        break;
      case FDR_D1_SLAVE_STATE_WAIT_FOR_RESTART:
        StepWaitForRestart();
        break;
      case FDR_D1_SLAVE_STATE_ERROR:
        StepError();
        break;
      case FDR_D1_SLAVE_STATE_FINISH:
        *plResult = 0;
        break;
      default:
        break;
    }
  } catch (...) {
    // A step that failed on memory: reported as an internal error, never a
    // job that spins on the same fault.
    m_lError.store(E::E_FDR_ERROR_STD_EXCEPTION);
    setOnRunState(FDR_D1_SLAVE_STATE_ERROR);
  }
}

void CL_FastDeviceReplacementSlave::StepTransfer() {
  if (m_pFirmwareFile == nullptr) {
    nextStateIdle();
    m_lError.store(E::E_FDR_ERROR_NULL_POINTER);
    setOnRunState(FDR_D1_SLAVE_STATE_ERROR);
    return;
  }
  const int32_t lResult = tftpPutFile(m_pFirmwareFile->GetFileNameFullPath(), pszFDR_D1_COMMAND_UPDATE_1, true);
  nextStateIdle();
  if (lResult != 0) {
    m_lError.store(lResult);
    setOnRunState(FDR_D1_SLAVE_STATE_ERROR);
  }
}

void CL_FastDeviceReplacementSlave::StepRestarted() {
  setOnRunState(FDR_D1_SLAVE_STATE_ERROR);
  if (g_pDiag == nullptr || m_pFirmwareFile == nullptr) return;
  const std::string strVersion = U::VersionToString(m_pFirmwareFile->GetVersion());
  g_pDiag->InsertMsg(kDiagVersion, m_stLogicalAddress, GLOBAL_MSG_TYPE_1, strVersion.c_str());
  nextStateIdle();
}

void CL_FastDeviceReplacementSlave::StepWaitForRestart() {
  if (m_lError.load() != 0) {
    // The transfer failed: nothing to wait for.
    nextStateIdle();
    return;
  }
  SetTaskDelay(static_cast<uint32_t>(std::max(1, fdr::ClockRate() / 10)));
  STATUS lPing = ERROR;
  {
    TransferHold hold(m_pSemTransfer);
    lPing = U::SendPing(m_strIPAddress);
  }
  const int32_t lCount = m_lPingCount.fetch_add(1) + 1;
  if (lPing == OK) {
    SetTaskDelay(kRunPeriodMs);
    setOnRunState(FDR_D1_SLAVE_STATE_RESTARTED);
  }
  if (lCount > kMaxPings) {
    m_lError.store(E::E_FDR_ERROR_NO_PING);
    SetTaskDelay(kRunPeriodMs);
    setOnRunState(FDR_D1_SLAVE_STATE_ERROR);
  }
}

void CL_FastDeviceReplacementSlave::StepError() {
  if (m_lError.load() == 0) m_lError.store(E::E_FDR_ERROR_NO_ERROR_CODE);
  fdr::Trace(fdr::kDebugSlave, __LINE__, "%s: error %d\n", m_strIPAddress.c_str(), static_cast<int>(m_lError.load()));
  E(static_cast<E::E_FDR_ERROR>(m_lError.load()), m_stLogicalAddress).InsertErrorInMsgLogger();
  nextStateIdle();
}

int FastDeviceReplacementSlaveDebugOn(void) { return fdr::DebugSwitch(fdr::kDebugSlave, true); }
int FastDeviceReplacementSlaveDebugOff(void) { return fdr::DebugSwitch(fdr::kDebugSlave, false); }
