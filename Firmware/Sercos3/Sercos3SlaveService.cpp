// The slave's service channel: requests from any task, the transfer
// machine in the real-time task, the diagnosis of failed accesses and the
// per-slave log.
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Addr32.h"
#include "Diag.h"
#include "ErrorController.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "Sercos3ServiceTransfer.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveInternal.h"
#include "iosLib.h"
#include "msgQLib.h"
#include "semLib.h"
#include "taskLib.h"
#include "tickLib.h"

uint32_t g_ulSvcRetryCountMax = 1;
uint32_t g_ulCountInternalRequestPendingMax = 1000;

namespace {

constexpr uint32_t kTestSwitchSvcRetry = 1u << 16;
constexpr int32_t kDiagSvcRetry = 51;
constexpr unsigned kLogTimeoutMs = 1000;
// The emulated container's control word, and its bit for "free".
constexpr unsigned kEmuControlWord = 2;
constexpr uint16_t kEmuControlFree = 0x80;

// The data-block element of each service data type; -1 leaves the
// request's element as it is.
constexpr int kElementOfType[11] = {2, 3, 4, 5, 6, 7, 7, 7, 7, -1, 7};

// Keeps the "an access runs" flag set for exactly one call, whichever way
// the call leaves.
class AccessActive {
 public:
  explicit AccessActive(volatile bool& b) : m_b(b) { m_b = true; }
  ~AccessActive() { m_b = false; }
  AccessActive(const AccessActive&) = delete;
  AccessActive& operator=(const AccessActive&) = delete;

 private:
  volatile bool& m_b;
};

char SOrP(uint32_t ulIDN) { return (ulIDN & 0x8000u) != 0 ? 'P' : 'S'; }

uint32_t Load(const uint32_t& ul) { return __atomic_load_n(&ul, __ATOMIC_ACQUIRE); }

}  // namespace

// ---- Requests ----------------------------------------------------------------------

CL_Sercos3ServiceTransfer* CL_Sercos3Slave::ServiceTransferRequestReadInit(uint32_t ulIDN, int32_t lType,
                                                                           uint16_t uwLength) {
  if (m_pServiceTransferMsgQueue == nullptr) {
    ReportError(kErrNull, "m_pServiceTransferMsgQueue");
    return nullptr;
  }
  const int32_t lInit =
      m_pServiceTransfer->InitRead(CL_Sercos3ServiceTransfer::kDirectionRead, ulIDN, lType, uwLength);
  return QueueTransfer(lInit, ulIDN, uwLength, "R MsgQ send");
}

CL_Sercos3ServiceTransfer* CL_Sercos3Slave::ServiceTransferRequestWriteInit(uint32_t ulIDN, int32_t lType,
                                                                            const uint16_t* puwData,
                                                                            uint16_t uwLength) {
  if (m_pServiceTransferMsgQueue == nullptr) {
    ReportError(kErrNull, "m_pServiceTransferMsgQueue");
    return nullptr;
  }
  const int32_t lInit =
      m_pServiceTransfer->InitWrite(puwData, CL_Sercos3ServiceTransfer::kDirectionWrite, ulIDN, lType, uwLength);
  return QueueTransfer(lInit, ulIDN, uwLength, "W MsgQ send");
}

CL_Sercos3ServiceTransfer* CL_Sercos3Slave::QueueTransfer(int32_t lInitResult, uint32_t ulIDN, uint16_t uwLength,
                                                          const char* pcRefused) {
  if (lInitResult != 0) {
    ReportError(lInitResult, "Len=%d IDN=%d", uwLength, static_cast<int>(ulIDN));
    return nullptr;
  }
  CL_Sercos3ServiceTransfer* p = m_pServiceTransfer;
  uint32_t ulMsg = 0;
  p->MarkRunning();
  if (!Addr32From(p, &ulMsg) ||
      msgQSend(m_pServiceTransferMsgQueue, reinterpret_cast<const char*>(&ulMsg), sizeof(ulMsg), NO_WAIT,
               MSG_PRI_NORMAL) != OK) {
    p->MarkIdle();
    ReportError(kErrQueueSend, "%s", pcRefused);
    return nullptr;
  }
  __atomic_add_fetch(&m_ulServiceTransferQueued, 1, __ATOMIC_RELEASE);
  return p;
}

int32_t CL_Sercos3Slave::ServiceAccessBegin(uint32_t ulIDN, int32_t lType, uint16_t uwLength, char cAccess) {
  // A request the channel cannot carry is the caller's fault, not the
  // run-up's: it is reported as a failed access of its IDN.
  int32_t lRefused = 0;
  if (lType < 0 || lType > SERCOS_SERVICEDATATYPE_COMMAND_CLEAR)
    lRefused = kErrType;
  else if (uwLength > CL_Sercos3ServiceTransfer::kMaxDataBytes)
    lRefused = CL_Sercos3ServiceTransfer::kErrLength;
  if (lRefused != 0) {
    InsertSvcDiagMsg(cAccess, ulIDN, lRefused);
    return lRefused;
  }
  if (m_pSercos3 == nullptr || !m_pSercos3->m_bServiceChannelEnabled) {
    S3SLAVE_LOG(3, "%s slave=%d WARNING: ServiceChannelIsEnabled()->false\n", __PRETTY_FUNCTION__,
                m_uwTopologicalAddress);
    return kErrPhase;
  }
  if (m_lSlaveType != SERCOS_SLAVETYPE_ACTIVE) return 1;
  if (ServiceChannelReserve(Sercos3ClockRate()) != 0) {
    S3SLAVE_LOG(2, "%s slave=%d TIMEOUT calling ServiceChannelReserve() \n", __PRETTY_FUNCTION__,
                m_uwTopologicalAddress);
    return kErrGate;
  }
  return 0;
}

bool CL_Sercos3Slave::ServiceTransferAwait(CL_Sercos3ServiceTransfer* p, int32_t lTimeout) {
  if (ServiceTransferWait(p, lTimeout)) return true;
  if (p->MarkAbandoned() != CL_Sercos3ServiceTransfer::OWNERSHIP_ENDED) return false;
  // It ended while the wait ran out: as good as signalled.
  p->Wait(NO_WAIT);
  p->MarkIdle();
  return true;
}

bool CL_Sercos3Slave::ServiceTransferWait(CL_Sercos3ServiceTransfer* pTransfer, int32_t lTimeout) {
  return pTransfer != nullptr && pTransfer->Wait(lTimeout) == OK;
}

void CL_Sercos3Slave::ServiceTransferRequestReadDone(CL_Sercos3ServiceTransfer* pTransfer, uint16_t* puwData,
                                                     uint16_t* puwActLength, uint16_t* puwMaxLength,
                                                     int32_t* plError) {
  if (pTransfer != nullptr) pTransfer->DoneRead(puwData, puwActLength, puwMaxLength, plError);
}

void CL_Sercos3Slave::ServiceTransferRequestWriteDone(CL_Sercos3ServiceTransfer* pTransfer, int32_t* plError) {
  if (pTransfer != nullptr) pTransfer->DoneWrite(plError);
}

int32_t CL_Sercos3Slave::ServiceTransferTimeoutSet(int32_t lCycles) {
  if (lCycles < 1) return -2;
  m_ulMaxCommandExecutionCycles = static_cast<uint32_t>(lCycles);
  m_ulMaxServiceBusyCycles = static_cast<uint32_t>(lCycles);
  return 0;
}

// The caller's memory (often a program's) is read before the channel's
// gate is taken and written once the gate is given back and the access
// has ended: a bad address faults the caller's task with nothing of the
// channel held, and the drive answers the next access as ever.
int32_t CL_Sercos3Slave::ServiceDataRead(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                         uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                         bool bDisableErrorMsg) {
  uint16_t auwData[CL_Sercos3ServiceTransfer::kMaxDataBytes / 2] = {};
  uint16_t uwAct = 0;
  uint16_t uwMax = 0;
  size_t uBytes = 0;
  bool bAnswered = false;
  int32_t lResult = kErrTimeout;
  {
    AccessActive active(m_bServiceAccessActive);
    const int32_t lBegin = ServiceAccessBegin(ulIDN, lType, uwLength, 'R');
    if (lBegin != 0) return lBegin > 0 ? 0 : lBegin;
    CL_Sercos3ServiceTransfer* p = ServiceTransferRequestReadInit(ulIDN, lType, uwLength);
    if (p == nullptr) {
      InsertSvcDiagMsg('R', ulIDN, kErrGate);
      ServiceChannelRelease();
      return kErrGate;
    }
    if (ServiceTransferAwait(p, lTimeout)) {
      uBytes = p->DoneRead(puwData != nullptr ? auwData : nullptr, &uwAct, &uwMax, &lResult);
      bAnswered = true;
      ServiceChannelRelease();
    }
    // Else the machine still works on the record: it ends the transfer and
    // gives the gate back, so no later request can disturb this one.
    if (!bDisableErrorMsg && lResult != 0) InsertSvcDiagMsg('R', ulIDN, lResult);
    if (m_rSvcLog.pcFileName != nullptr)
      SendLogRecord(ulIDN, 1, lType, uwLength, lResult == 0 && puwData != nullptr ? auwData : nullptr);
  }
  if (bAnswered) {
    if (uBytes != 0) std::memcpy(puwData, auwData, uBytes);
    if (puwActLength != nullptr) *puwActLength = uwAct;
    if (puwMaxLength != nullptr) *puwMaxLength = uwMax;
  }
  return lResult;
}

int32_t CL_Sercos3Slave::ServiceDataWrite(uint32_t ulIDN, int32_t lType, const uint16_t* puwData, uint16_t uwLength,
                                          int32_t lTimeout, bool bDisableErrorMsg) {
  uint16_t auwData[CL_Sercos3ServiceTransfer::kMaxDataBytes / 2] = {};
  if (puwData != nullptr && uwLength <= CL_Sercos3ServiceTransfer::kMaxDataBytes)
    std::memcpy(auwData, puwData, uwLength);
  const uint16_t* puwWords = puwData != nullptr ? auwData : nullptr;
  AccessActive active(m_bServiceAccessActive);
  const int32_t lBegin =
      ServiceAccessBegin(ulIDN, lType, uwLength, lType == SERCOS_SERVICEDATATYPE_COMMAND ? 'C' : 'W');
  if (lBegin != 0) return lBegin > 0 ? 0 : lBegin;
  CL_Sercos3ServiceTransfer* p = ServiceTransferRequestWriteInit(ulIDN, lType, puwWords, uwLength);
  if (p == nullptr) {
    ServiceChannelRelease();
    return kErrGate;
  }
  if (!ServiceTransferAwait(p, lTimeout)) {
    // The gate stays with the machine, as for a read.
    if (!bDisableErrorMsg && m_pErrorController != nullptr)
      m_pErrorController->InsertMsgNonBlock(9, GetDeviceLogAdr(), "W %c%04d tout", SOrP(ulIDN),
                                            static_cast<int>(ulIDN & 0x7FFFu));
    return kErrTimeout;
  }
  int32_t lResult = 0;
  ServiceTransferRequestWriteDone(p, &lResult);
  ServiceChannelRelease();
  if (!bDisableErrorMsg && lResult != 0)
    InsertSvcDiagMsg(lType == SERCOS_SERVICEDATATYPE_COMMAND ? 'C' : 'W', ulIDN, lResult);
  if (m_rSvcLog.pcFileName != nullptr && lResult == 0) SendLogRecord(ulIDN, 2, lType, uwLength, puwWords);
  return lResult;
}

// ---- The family --------------------------------------------------------------------

int32_t CL_Sercos3Slave::ServiceDataReadUser(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                                             bool bDisableErrorMsg) {
  return ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_DATA, puwData, uwLength, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataReadUser8(uint32_t ulIDN, uint64_t* pullValue, int32_t lTimeout,
                                              bool bDisableErrorMsg) {
  uint16_t auw[4] = {};
  const int32_t l = ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_DATA, auw, 8, nullptr, nullptr, lTimeout,
                                    bDisableErrorMsg);
  if (l == 0 && pullValue != nullptr) std::memcpy(pullValue, auw, 8);
  return l;
}

int32_t CL_Sercos3Slave::ServiceDataReadUser4(uint32_t ulIDN, uint32_t* pulValue, int32_t lTimeout,
                                              bool bDisableErrorMsg) {
  uint16_t auw[2] = {};
  const int32_t l = ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_DATA, auw, 4, nullptr, nullptr, lTimeout,
                                    bDisableErrorMsg);
  if (l == 0 && pulValue != nullptr) std::memcpy(pulValue, auw, 4);
  return l;
}

int32_t CL_Sercos3Slave::ServiceDataReadUser2(uint32_t ulIDN, uint16_t* puwValue, int32_t lTimeout,
                                              bool bDisableErrorMsg) {
  return ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_DATA, puwValue, 2, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataReadVariableUser(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength,
                                                     uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                                     bool bDisableErrorMsg) {
  return ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_VARIABLE, puwData, uwLength, puwActLength, puwMaxLength,
                         lTimeout, bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataReadMin(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                                            bool bDisableErrorMsg) {
  return ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_MIN, puwData, uwLength, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataReadMax(uint32_t ulIDN, uint16_t* puwData, uint16_t uwLength, int32_t lTimeout,
                                            bool bDisableErrorMsg) {
  return ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_MAX, puwData, uwLength, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataReadAttribute(uint32_t ulIDN, uint32_t& ulAttribute, int32_t lTimeout,
                                                  bool bDisableErrorMsg) {
  uint16_t auw[2] = {};
  const int32_t l = ServiceDataRead(ulIDN, SERCOS_SERVICEDATATYPE_ATTRIBUTE, auw, 4, nullptr, nullptr, lTimeout,
                                    bDisableErrorMsg);
  if (l == 0) std::memcpy(&ulAttribute, auw, 4);
  return l;
}

int32_t CL_Sercos3Slave::ServiceDataWriteUser(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength,
                                              int32_t lTimeout) {
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_VARIABLE, puwData, uwLength, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteVariableUser(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength,
                                                      int32_t lTimeout) {
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_VARIABLE, puwData, uwLength, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteUser8(uint32_t ulIDN, uint64_t ullValue, int32_t lTimeout) {
  uint16_t auw[4];
  std::memcpy(auw, &ullValue, 8);
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_DATA, auw, 8, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteUser4(uint32_t ulIDN, uint32_t ulValue, int32_t lTimeout) {
  uint16_t auw[2];
  std::memcpy(auw, &ulValue, 4);
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_DATA, auw, 4, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteUser2(uint32_t ulIDN, uint16_t uwValue, int32_t lTimeout) {
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_DATA, &uwValue, 2, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteMin(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength,
                                             int32_t lTimeout) {
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_MIN, puwData, uwLength, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteMax(uint32_t ulIDN, const uint16_t* puwData, uint16_t uwLength,
                                             int32_t lTimeout) {
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_MAX, puwData, uwLength, lTimeout, false);
}

int32_t CL_Sercos3Slave::ServiceDataWriteAttribute(uint32_t ulIDN, uint32_t ulValue, int32_t lTimeout) {
  uint16_t auw[2];
  std::memcpy(auw, &ulValue, 4);
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_ATTRIBUTE, auw, 4, lTimeout, false);
}

int32_t CL_Sercos3Slave::ExecuteCommand(uint32_t ulIDN, int32_t lTimeout, bool bDisableErrorMsg) {
  return ServiceDataWrite(ulIDN, SERCOS_SERVICEDATATYPE_COMMAND, nullptr, 0, lTimeout, bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataExternRead(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                               uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                               bool bDisableErrorMsg) {
  if (m_pSercos3 == nullptr || m_pSercos3->m_lPhase < 2 || m_pSercos3->m_lPhase > 4) return kErrPhase;
  return ServiceDataRead(ulIDN, lType, puwData, uwLength, puwActLength, puwMaxLength, lTimeout, bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataExternWrite(uint32_t ulIDN, int32_t lType, const uint16_t* puwData,
                                                uint16_t uwLength, int32_t lTimeout, bool bDisableErrorMsg) {
  if (m_pSercos3 == nullptr || m_pSercos3->m_lPhase < 2 || m_pSercos3->m_lPhase > 4) return kErrPhase;
  return ServiceDataWrite(ulIDN, lType, puwData, uwLength, lTimeout, bDisableErrorMsg);
}

int32_t CL_Sercos3Slave::ServiceDataReadName(uint32_t, uint16_t*, uint16_t, int32_t, bool) {
  ReportError(kErrNotSupported, "SDRN");
  return -1;
}

int32_t CL_Sercos3Slave::ServiceDataReadUnit(uint32_t, uint16_t*, uint16_t, int32_t, bool) {
  ReportError(kErrNotSupported, "SDRU");
  return -1;
}

int32_t CL_Sercos3Slave::ServiceDataWriteName(uint32_t, const uint16_t*, uint16_t, int32_t) {
  ReportError(kErrNotSupported, "SDWN");
  return -1;
}

int32_t CL_Sercos3Slave::ServiceDataWriteUnit(uint32_t, const uint16_t*, uint16_t, int32_t) {
  ReportError(kErrNotSupported, "SDWU");
  return -1;
}

// ---- The transfer machine ------------------------------------------------------------

void CL_Sercos3Slave::ServiceTransferEnd() {
  CL_Sercos3ServiceTransfer* p = m_FSM.pServiceTransfer;
  m_FSM.pServiceTransfer = nullptr;
  m_FSM.lState = FSMSTATE_IDLE;
  m_ulSvcRetryCount = 0;
  if (p == nullptr) return;
  if (p->MarkEnded() == CL_Sercos3ServiceTransfer::OWNERSHIP_ABANDONED) {
    // Its requester has gone: the gate it kept is given back here.
    p->MarkIdle();
    ServiceChannelRelease();
  } else {
    p->Signal();
  }
}

bool CL_Sercos3Slave::StartNextServiceTransfer() {
  if (m_pServiceTransferMsgQueue == nullptr) {
    ReportError(kErrNull, "m_pServiceTransferMsgQueue");
    return false;
  }
  const uint32_t ulQueued = Load(m_ulServiceTransferQueued);
  if (m_ulServiceTransferTaken == ulQueued) return false;
  uint32_t ulMsg = 0;
  if (msgQReceive(m_pServiceTransferMsgQueue, reinterpret_cast<char*>(&ulMsg), sizeof(ulMsg), NO_WAIT) !=
      static_cast<ssize_t>(sizeof(ulMsg))) {
    m_ulServiceTransferTaken = ulQueued;
    return false;
  }
  auto* p = reinterpret_cast<CL_Sercos3ServiceTransfer*>(static_cast<uintptr_t>(ulMsg));
  if (p == nullptr) {
    ReportError(kErrNull, "pServiceTransfer");
    return false;
  }
  m_FSM.pServiceTransfer = p;
  if (p->IsAbandoned()) {
    // Given up while still queued: ended without a bus access.
    ServiceTransferEnd();
    return false;
  }
  if (m_lPhase < 2 || m_lPhase > 4) {
    p->m_lError = kErrPhase;
    S3SLAVE_LOG(2, "ERROR_SERCOS_SLAVE_WRONG_PHASE Phase<>CP234 LogAdr=%d\n", GetDeviceLogAdr());
    ServiceTransferEnd();
    return false;
  }
  m_FSM.lState = FSMSTATE_START;
  m_FSM.ulCycles = 0;
  m_ulSvcRetryCount = 0;
  return true;
}

uint32_t CL_Sercos3Slave::CheckSVCHBusy(QSMD_INSTANCE* prInst, QSMD_SVCH_MACRO_STRUCT* prMacro) {
  const uint16_t usIdx = prMacro->usSlaveIndex & 0x7FFF;
  if (usIdx >= QSMD_MAX_SLAVES) return QSMD_NO_ERROR;
  QSMD_SVCH_INTERN& r = prInst->rPriv.rSvchIntern[usIdx];
  if (r.boCancel) {
    r.usStep = QSMD_SVC_STEP_DONE;
    return QSMD_SVC_CANCELLED;
  }
  // The machine's requests carry plain slave indexes: the driver serves
  // them through its emulated containers.
  if ((prInst->rPriv.arSvcEmu[usIdx].ausWord[kEmuControlWord] & kEmuControlFree) == 0)
    return QSMD_SVC_CONTAINER_NOT_READY;
  return QSMD_NO_ERROR;
}

void CL_Sercos3Slave::ProcessServiceTransfer() {
  if (m_pServiceTransferMsgQueue == nullptr || m_pQSMD_svcMacro == nullptr || m_pSercos3 == nullptr) return;
  if (m_FSM.lState == FSMSTATE_IDLE && !StartNextServiceTransfer()) return;
  if (m_FSM.pServiceTransfer != nullptr && m_FSM.pServiceTransfer->IsAbandoned()) {
    FsmAbort();
    return;
  }
  m_FSM.ulCycles++;
  // A step that sets a new state goes on with it at once; the bound only
  // guards against a step chain that never stops.
  for (int i = 0; i < 8; i++) {
    bool bGoOn = false;
    switch (m_FSM.lState) {
      case FSMSTATE_START:
        bGoOn = FsmStart();
        break;
      case FSMSTATE_ACTIVE_TRANSMISSION:
        bGoOn = FsmActiveTransmission();
        break;
      case FSMSTATE_ERROR:
        bGoOn = FsmError();
        break;
      case FSMSTATE_END:
        ServiceTransferEnd();
        break;
      default:
        ReportError(kErrType, "Sl %d,FSM7 ", m_uwTopologicalAddress);
        S3SLAVE_LOG(1, "ERROR: FSMSTATE_END %2d: internal error - unknown state (Code %d)\n", m_uwTopologicalAddress,
                    m_FSM.lState);
        if (m_FSM.pServiceTransfer != nullptr) m_FSM.pServiceTransfer->m_lError = kErrInternal;
        ServiceTransferEnd();
        break;
    }
    if (!bGoOn) return;
  }
}

bool CL_Sercos3Slave::FsmStart() {
  CL_Sercos3ServiceTransfer* p = m_FSM.pServiceTransfer;
  QSMD_SVCH_MACRO_STRUCT& m = *m_pQSMD_svcMacro;
  m_eScvLastRetError = 0;
  p->m_lError = 0;
  m_ulInternalRequestPendingCount = 0;
  m.usState = QSMD_SVCH_START;
  m.ulIdn = p->m_ulIDN;
  m.usListMode = 0;
  m.pulAttr = nullptr;
  m.pusData = p->m_auwData;
  m.usDataLength = std::min<uint16_t>(p->m_uwLength, CL_Sercos3ServiceTransfer::kMaxDataBytes);
  if (p->m_lType >= 0 && p->m_lType <= SERCOS_SERVICEDATATYPE_COMMAND_CLEAR && kElementOfType[p->m_lType] >= 0)
    m.usElement = static_cast<uint16_t>(kElementOfType[p->m_lType]);
  m.usPrio = 0;
  m.usSlaveIndex = static_cast<uint16_t>(m_uwTopologicalAddress - 1);
  m.usCancel = 0;
  m.usSvchError = 0;
  // Left over from a transfer taken over by a priority request, it would
  // cancel this one.
  m.usInterrupted = 0;
  if (p->m_lDirection == CL_Sercos3ServiceTransfer::kDirectionRead) {
    if (p->m_lType == SERCOS_SERVICEDATATYPE_VARIABLE) m.usListMode = 2;
  } else if (p->m_lDirection == CL_Sercos3ServiceTransfer::kDirectionWrite) {
    if (p->m_lType == SERCOS_SERVICEDATATYPE_VARIABLE) {
      m.usListMode = 1;
      m.pusData = &p->m_uwActLength;
      m.usDataLength = static_cast<uint16_t>(m.usDataLength + 4);
    } else if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND) {
      p->m_lType = SERCOS_SERVICEDATATYPE_COMMAND_SET;
      m.usDataLength = 2;
    }
  } else {
    ReportError(kErrType, "Sl %d,FSM1 ", m_uwTopologicalAddress);
    S3SLAVE_LOG(1, "ERROR: FSMSTATE_LEN %2d: internal error - unknown service transfer lType (Code %d)\n",
                m_uwTopologicalAddress, p->m_lType);
    p->m_lError = kErrInternal;
    ServiceTransferEnd();
    return false;
  }
  m_FSM.lState = FSMSTATE_ACTIVE_TRANSMISSION;
  return true;
}

bool CL_Sercos3Slave::FsmActiveTransmission() {
  CL_Sercos3ServiceTransfer* p = m_FSM.pServiceTransfer;
  QSMD_SVCH_MACRO_STRUCT& m = *m_pQSMD_svcMacro;
  QSMD_INSTANCE* prInst = &m_pSercos3->m_QSMD_Instance;
  if (CheckSVCHBusy(prInst, &m) == QSMD_SVC_CONTAINER_NOT_READY) return false;
  const bool bRead = p->m_lDirection == CL_Sercos3ServiceTransfer::kDirectionRead;
  uint32_t ulResult;
  if (bRead)
    ulResult = QSMD_ReadSVCH(prInst, &m, nullptr);
  else if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND_CHECK)
    ulResult = QSMD_ReadCmdStatus(prInst, &m, nullptr);
  else if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND_CLEAR)
    ulResult = QSMD_ClearCommand(prInst, &m, nullptr);
  else if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND_SET)
    ulResult = QSMD_SetCommand(prInst, &m, nullptr);
  else
    ulResult = QSMD_WriteSVCH(prInst, &m, nullptr);
  m_eScvLastRetError = static_cast<int32_t>(ulResult);
  if (ulResult == QSMD_SVC_BUSY) {
    if (++m_ulInternalRequestPendingCount >= g_ulCountInternalRequestPendingMax) {
      QSMD_ResetSVCH(prInst, m.usSlaveIndex, nullptr);
      m_eScvLastRetError = QSMD_SVC_BUSY;
      m_FSM.lState = FSMSTATE_ERROR;
      return true;
    }
    return false;
  }
  if (ulResult != QSMD_NO_ERROR) {
    m_FSM.lState = FSMSTATE_ERROR;
    return true;
  }
  if (m.usState == QSMD_SVCH_DATA_NOT_VALID) {
    m.usState = QSMD_SVCH_OPEN;
    std::printf("FSM_SVC_ERROR: QSMD_DATA_NOT_VALID\n");
    m_eScvLastRetError = 0;
    m_FSM.lState = FSMSTATE_ERROR;
    return true;
  }
  m_ulInternalRequestPendingCount = 0;
  if (m.usState == QSMD_SVCH_DONE) {
    if (m.usListMode == 2) {
      // The lengths are known: the list itself follows from the next cycle.
      const uint32_t ulBytes = static_cast<uint32_t>(p->m_auwData[0]) + 4;
      m.usListMode = 1;
      m.usDataLength = static_cast<uint16_t>(ulBytes < 2049 ? ulBytes : CL_Sercos3ServiceTransfer::kMaxDataBytes);
      m.usState = QSMD_SVCH_START;
      return false;
    }
    m_FSM.lState = FSMSTATE_END;
    return true;
  }
  if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND_SET && m.usState == QSMD_SVCH_CMD_SET) {
    p->m_lType = SERCOS_SERVICEDATATYPE_COMMAND_CHECK;
    m.usState = QSMD_SVCH_START;
  } else if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND_CHECK && m.usState == QSMD_SVCH_CMD_STATUS_READ) {
    const uint16_t uwStatus = p->m_auwData[0];
    if (uwStatus == 7) {
      m.usState = QSMD_SVCH_START;
    } else if (uwStatus == 3) {
      p->m_lType = SERCOS_SERVICEDATATYPE_COMMAND_CLEAR;
      m.usState = QSMD_SVCH_START;
    } else {
      S3SLAVE_LOG(2, "SERCOS_SERVICEDATATYPE_COMMAND_CHECK: Status=%d\n", uwStatus);
      m_eScvLastRetError = 0;
      m_FSM.lState = FSMSTATE_ERROR;
      return true;
    }
  } else if (p->m_lType == SERCOS_SERVICEDATATYPE_COMMAND_CLEAR && m.usState == QSMD_SVCH_CMD_CLEARED) {
    m_FSM.lState = FSMSTATE_END;
    return true;
  }
  if (p->m_lType >= SERCOS_SERVICEDATATYPE_COMMAND_SET && m_FSM.ulCycles > m_ulMaxCommandExecutionCycles) {
    S3SLAVE_LOG(2, "FSMSTATE_COMMAND_WAIT %2d: command execution timeout (max. %d cycles, command %d, )\n",
                m_uwTopologicalAddress, static_cast<int>(m_ulMaxCommandExecutionCycles), static_cast<int>(p->m_ulIDN));
    m_eScvLastRetError = 0;
    m_FSM.lState = FSMSTATE_ERROR;
    return true;
  }
  return false;
}

bool CL_Sercos3Slave::FsmError() {
  CL_Sercos3ServiceTransfer* p = m_FSM.pServiceTransfer;
  QSMD_SVCH_MACRO_STRUCT& m = *m_pQSMD_svcMacro;
  if (m.usSvchError != 0) {
    p->m_lError = m.usSvchError;
    FsmAbort();
    return false;
  }
  if (m_ulSvcRetryCount < g_ulSvcRetryCountMax) {
    m_ulSvcRetryCount++;
    QSMD_ResetSVCH(&m_pSercos3->m_QSMD_Instance, m.usSlaveIndex, nullptr);
    if ((g_ulKel7TestSwitch1 & kTestSwitchSvcRetry) != 0 && g_pDiag != nullptr) {
      char ac[80];
      const uint32_t ulIdn = p->m_ulIDN;
      std::snprintf(ac, sizeof(ac), "SVC Retry/Err=%X/IDN=%c-%lu-%lu.%lu.%lu/Sl%d",
                    static_cast<unsigned>(m_eScvLastRetError), SOrP(ulIdn),
                    static_cast<unsigned long>((ulIdn >> 12) & 7), static_cast<unsigned long>(ulIdn & 0xFFF),
                    static_cast<unsigned long>(ulIdn >> 24), static_cast<unsigned long>((ulIdn >> 16) & 0xFF),
                    m_uwTopologicalAddress);
      const int lLogAdr = GetDeviceLogAdr() != 0 ? GetDeviceLogAdr() : m_pSercos3->GibLogAdr();
      g_pDiag->InsertMsgText(kDiagSvcRetry, lLogAdr, static_cast<E_GlobalMsgType>(2), ac);
    }
    m_FSM.lState = FSMSTATE_START;
    m_FSM.ulCycles = 0;
    return false;
  }
  p->m_lError = m_eScvLastRetError != 0 ? m_eScvLastRetError : -1;
  FsmAbort();
  return false;
}

void CL_Sercos3Slave::FsmAbort() {
  QSMD_SVCH_MACRO_STRUCT& m = *m_pQSMD_svcMacro;
  CL_Sercos3ServiceTransfer* p = m_FSM.pServiceTransfer;
  m.usCancel = 1;
  // A request the driver has not taken has nothing to cancel: called in
  // its start state, the macro would start it instead.
  if (p != nullptr && m_FSM.lState != FSMSTATE_START && m.usState != QSMD_SVCH_START) {
    if (p->m_lDirection == CL_Sercos3ServiceTransfer::kDirectionRead)
      QSMD_ReadSVCH(&m_pSercos3->m_QSMD_Instance, &m, nullptr);
    else
      QSMD_WriteSVCH(&m_pSercos3->m_QSMD_Instance, &m, nullptr);
  }
  m_ulSvcRetryCount = 0;
  ServiceTransferEnd();
}

// ---- Diagnosis and log ----------------------------------------------------------------

void CL_Sercos3Slave::InsertSvcDiagMsg(char cAccess, uint32_t ulIDN, int32_t lError) {
  const int lLogAdr = GetDeviceLogAdr();
  char ac[40];
  if (lError > 0)
    std::snprintf(ac, sizeof(ac), "%c %c%04d e%5X", cAccess, SOrP(ulIDN), static_cast<int>(ulIDN & 0x7FFFu),
                  static_cast<unsigned>(lError));
  else
    std::snprintf(ac, sizeof(ac), "%c %c%04d e%5d", cAccess, SOrP(ulIDN), static_cast<int>(ulIDN & 0x7FFFu),
                  lError);
  // A bound device's slave part takes them; without one the master's
  // controller names the slave first.
  if (m_pDevice != nullptr && m_pDeviceErrorController != nullptr) {
    m_pDeviceErrorController->InsertMsgNonBlock(cAccess == 'R' ? kDeviceErrBitRead : kDeviceErrBitWrite, lLogAdr,
                                                "%s", ac);
  } else if (m_pErrorController != nullptr) {
    m_pErrorController->InsertMsgNonBlock(16, lLogAdr, "TopoAdr=%d", m_uwTopologicalAddress);
    m_pErrorController->InsertMsgNonBlock(15, lLogAdr, "%s", ac);
  }
  if (lError > 0)
    S3SLAVE_LOG(2, "%s slave=%d access=%c error=0x%X IDN=%c-0-%d.%02d.%02d\n", __PRETTY_FUNCTION__,
                m_uwTopologicalAddress, cAccess, static_cast<unsigned>(lError), SOrP(ulIDN),
                static_cast<int>(ulIDN & 0x7FFFu), static_cast<int>(ulIDN >> 24), static_cast<int>((ulIDN >> 16) & 0xFF));
  else
    S3SLAVE_LOG(2, "%s slave=%d access=%c error=%d IDN=%c-0-%d.%02d.%02d\n", __PRETTY_FUNCTION__,
                m_uwTopologicalAddress, cAccess, lError, SOrP(ulIDN), static_cast<int>(ulIDN & 0x7FFFu),
                static_cast<int>(ulIDN >> 24), static_cast<int>((ulIDN >> 16) & 0xFF));
}

void CL_Sercos3Slave::SendLogRecord(uint32_t ulIDN, uint16_t uwAccess, int32_t lType, uint16_t uwLength,
                                    const void* pvData) {
  if (m_rSvcLog.pMsgQueue == nullptr || ulIDN < m_rSvcLog.ulLowestIdn || ulIDN > m_rSvcLog.ulHighestIdn) return;
  S_Sercos3SvcLogRecord r{};
  r.ulIdn = ulIDN;
  r.uwAccess = uwAccess;
  r.uwType = static_cast<uint16_t>(lType);
  r.uwLength = std::min<uint16_t>(uwLength, sizeof(r.aucData));
  if (pvData != nullptr)
    std::memcpy(r.aucData, pvData, r.uwLength);
  else
    r.uwLength = 0;
  msgQSend(m_rSvcLog.pMsgQueue, reinterpret_cast<const char*>(&r), sizeof(r), NO_WAIT, MSG_PRI_NORMAL);
}

int32_t CL_Sercos3Slave::SvcStartLog(uint32_t ulLowestIdn, uint32_t ulHighestIdn, const char* pcFileName) {
  if (m_pSercos3 == nullptr || pcFileName == nullptr) return -1;
  if (!m_pSercos3->DebugServiceTransferRunning()) m_pSercos3->StartDebugServiceTransfer();
  if (m_rSvcLog.pcFileName != nullptr) {
    std::printf("Slave %d: A log file there is already\n", m_uwTopologicalAddress);
    return -1;
  }
  // A copy: the caller's text may be a shell's or a program's temporary.
  const size_t uLength = std::strlen(pcFileName);
  char* pcName = new (std::nothrow) char[uLength + 1];
  if (pcName == nullptr) return -1;
  std::memcpy(pcName, pcFileName, uLength + 1);
  m_rSvcLog.ulLowestIdn = ulLowestIdn;
  m_rSvcLog.ulHighestIdn = ulHighestIdn;
  m_rSvcLog.pMsgQueue = msgQCreate(kLogRecords, sizeof(S_Sercos3SvcLogRecord), MSG_Q_FIFO);
  m_rSvcLog.iFile = vx::open(pcName, O_WRONLY | O_CREAT | O_APPEND, 0777);
  if (m_rSvcLog.iFile < 0 || m_rSvcLog.pMsgQueue == nullptr) {
    std::printf("Unable to open %s file\n", pcName);
    delete[] pcName;
    SvcLogFree();
    return -1;
  }
  m_rSvcLog.pcFileName = pcName;
  return 0;
}

int32_t CL_Sercos3Slave::SvcStopLog() {
  if (m_rSvcLog.pcFileName == nullptr) {
    std::printf("EXIT Slave %d: There is no log file\n", m_uwTopologicalAddress);
    return -1;
  }
  const int iRate = Sercos3ClockRate();
  const ULONG ulLimit = static_cast<ULONG>(kLogTimeoutMs * static_cast<unsigned>(iRate) / 1000);
  ULONG ulStart = tickGet();
  while (m_bServiceAccessActive && tickGet() - ulStart < ulLimit) taskDelay(1);
  if (m_bServiceAccessActive) std::printf("Slave %d: TimeOutSC\n", m_uwTopologicalAddress);
  S_Sercos3SvcLogRecord r{};
  msgQSend(m_rSvcLog.pMsgQueue, reinterpret_cast<const char*>(&r), sizeof(r), NO_WAIT, MSG_PRI_NORMAL);
  ulStart = tickGet();
  while (m_rSvcLog.pcFileName != nullptr && tickGet() - ulStart < ulLimit) taskDelay(1);
  const unsigned uMs = static_cast<unsigned>((tickGet() - ulStart) * 1000 / static_cast<ULONG>(iRate));
  if (m_rSvcLog.pcFileName == nullptr) {
    std::printf("EXIT Slave %d: File is closed after %u\n", m_uwTopologicalAddress, uMs);
    return 0;
  }
  std::printf("EXIT Slave %d: File is not closed after %u\n", m_uwTopologicalAddress, uMs);
  return -1;
}

void CL_Sercos3Slave::SvcLogClose() {
  SvcLogFree();
  m_rSvcLog.ulLowestIdn = 0;
  m_rSvcLog.ulHighestIdn = 0;
}

void CL_Sercos3Slave::SvcLogFree() {
  if (m_rSvcLog.iFile >= 0) vx::close(m_rSvcLog.iFile);
  m_rSvcLog.iFile = -1;
  if (m_rSvcLog.pMsgQueue != nullptr) msgQDelete(m_rSvcLog.pMsgQueue);
  m_rSvcLog.pMsgQueue = nullptr;
  delete[] m_rSvcLog.pcFileName;
  m_rSvcLog.pcFileName = nullptr;
}
