// The Sercos II service-channel handshake engine of a slave: it carries
// the queued transfer records out word by word over the service words of
// the slave's MDT and AT in the chip's dual-port memory, one handshake step
// per bus cycle, and ends each with a result. It runs in the task of the
// master's cycle end and never waits.
#include <cstdarg>
#include <cstdio>

#include "GlobalDebug.h"
#include "SercosAT.h"
#include "SercosDPM.h"
#include "SercosMDT.h"
#include "SercosSlave.h"
#include "msgQLib.h"

namespace {

constexpr int kDbgComponent = 5;
constexpr int kDbgModule = 2;
constexpr int kDbgErrorLevel = 1;
constexpr int kDbgErrorMask = static_cast<int>(0x80000000u);
constexpr int kTraceLevel = 11;
constexpr uint32_t kTraceMask = 0x80;

#define ENGINE_ERROR(...)                                                                                  \
  do {                                                                                                     \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                                    \
      CL_GlobalDebug::InsertM(kDbgComponent, kDbgModule, kDbgErrorLevel, kDbgErrorMask, __LINE__, __VA_ARGS__); \
  } while (0)

// MDT control word: bits 0..5 are the service channel's.
constexpr uint16_t kCtrlHandshake = 0x0001;
constexpr uint16_t kCtrlWrite = 0x0002;
constexpr uint16_t kCtrlLast = 0x0004;
constexpr uint16_t kCtrlServiceBits = 0x003F;
constexpr uint16_t Element(unsigned uElement) { return static_cast<uint16_t>((uElement & 7u) << 3); }
// AT drive status word: the service channel's bits.
constexpr uint16_t kStatHandshake = 0x0001;
constexpr uint16_t kStatBusy = 0x0002;
constexpr uint16_t kStatError = 0x0004;
constexpr uint16_t kStatCommandChange = 0x0020;
// A command's acknowledgement in the AT info.
constexpr uint16_t kAckInProgress = 0x0004;
constexpr uint16_t kAckError = 0x0008;

// The data-block element each transfer type addresses, writing and reading.
constexpr uint8_t kWriteElement[12] = {2, 3, 4, 5, 6, 7, 7, 7, 7, 0, 7, 0};
constexpr uint8_t kReadElement[12] = {2, 3, 4, 5, 6, 7, 7, 7, 0, 0, 0, 0};
constexpr int32_t kTypes = 12;

const char* const kStateNames[] = {
    "FSMSTATE_IDLE",
    "FSMSTATE_START",
    "FSMSTATE_2",
    "FSMSTATE_SEND_IDN",
    "FSMSTATE_SEND_IDN_ACK",
    "FSMSTATE_LEN",
    "FSMSTATE_LEN_ACK",
    "FSMSTATE_MAX_LEN",
    "FSMSTATE_MAX_LEN_ACK",
    "FSMSTATE_DATA",
    "FSMSTATE_DATA_ACK",
    "FSMSTATE_COMMAND_SET",
    "FSMSTATE_COMMAND_SET_ACK",
    "FSMSTATE_COMMAND_WAIT",
    "FSMSTATE_COMMAND_CHECK",
    "FSMSTATE_COMMAND_CLEAR",
    "FSMSTATE_COMMAND_CLEAR_ACK",
    "FSMSTATE_ERROR",
    "FSMSTATE_ERROR_ACK",
    "FSMSTATE_TERMINATE",
    "FSMSTATE_TERMINATE_ACK",
    "FSMSTATE_HANDSHAKE_ERROR",
    "FSMSTATE_HANDSHAKE_ERROR_ACK",
    "FSMSTATE_RESPONSE_TIMEOUT",
    "FSMSTATE_BUSY_TIMEOUT",
    "FSMSTATE_TIMEOUT_ACK",
    "FSMSTATE_END",
};

const char* StateName(int32_t lState) {
  return lState >= 0 && lState < static_cast<int32_t>(sizeof kStateNames / sizeof kStateNames[0])
             ? kStateNames[lState]
             : "FSMSTATE_UNKNOWN";
}

char IdnLetter(uint16_t uwIDN) { return (uwIDN & 0x8000u) != 0 ? 'P' : 'S'; }
int IdnNumber(uint16_t uwIDN) { return uwIDN & 0x7FFF; }
bool KnownType(int32_t lType) { return lType >= 0 && lType < kTypes; }
bool CommandState(int32_t lState) {
  return lState >= CL_SercosSlave::FSMSTATE_COMMAND_SET && lState <= CL_SercosSlave::FSMSTATE_COMMAND_CLEAR_ACK;
}

}  // namespace

void CL_SercosSlave::ServiceTransferTrace(const char* pcFormat, ...) const {
  // Formatted only while the trace is switched on.
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  if (CL_GlobalDebug::GetModuleLevel(kDbgComponent, kDbgModule) < kTraceLevel) return;
  if ((CL_GlobalDebug::GetModuleMask(kDbgComponent, kDbgModule) & kTraceMask) == kTraceMask) return;
  char acLine[240];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(acLine, sizeof acLine, pcFormat, args);
  va_end(args);
  CL_GlobalDebug::InsertM(kDbgComponent, kDbgModule, kTraceLevel, static_cast<int>(kTraceMask), __LINE__, "%s",
                          acLine);
}

#define FSM_TRACE(fmt, ...) ServiceTransferTrace("%s %2d: " fmt, pcState, static_cast<int>(m_ulAddress), ##__VA_ARGS__)

uint16_t CL_SercosSlave::ServiceTransferATWord(uint32_t ulIndex) const {
  return m_pAT != nullptr && ulIndex <= 0xFFFF ? m_pAT->ReadWord(static_cast<uint16_t>(ulIndex)) : 0;
}

uint16_t CL_SercosSlave::ServiceTransferMDTWord(uint32_t ulIndex) {
  if (m_pMDT == nullptr) {
    ServiceTransferEngineFault(CL_SercosDPM::kErrAccess, "m_puwDPM == NULL");
    return 0;
  }
  return ulIndex <= 0xFFFF ? m_pMDT->ReadWord(static_cast<uint16_t>(ulIndex)) : 0;
}

void CL_SercosSlave::ServiceTransferEngineFault(int32_t lCode, const char* pcDetail) {
  m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, m_lLogAdr, "Err %d", lCode);
  m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s", pcDetail);
}

void CL_SercosSlave::ServiceTransferWriteRequest(uint16_t uwControl, const uint16_t* puwInfo) {
  const uint32_t ulOffset = m_uwMDTMemoryOffsetAct;
  m_FSM.uwHandshake = static_cast<uint16_t>(m_FSM.uwHandshake ^ 1u);
  // The drive control bits above the service channel's stay as found.
  const uint16_t uwFound = ServiceTransferMDTWord(ulOffset + SERCOS_MDT_CONTROL);
  const uint16_t uwWord = static_cast<uint16_t>((uwFound & ~kCtrlServiceBits) |
                                                (uwControl & kCtrlServiceBits & ~kCtrlHandshake) |
                                                (m_FSM.uwHandshake & kCtrlHandshake));
  if (m_pMDT != nullptr) {
    if (puwInfo != nullptr) m_pMDT->SetServiceInfo(ulOffset, *puwInfo);
    m_pMDT->SetControlWord(ulOffset, uwWord);
  } else {
    ServiceTransferEngineFault(CL_SercosDPM::kErrAccess, "m_puwDPM == NULL");
  }
  m_FSM.ulCycles = 0;
}

void CL_SercosSlave::ServiceTransferTraceMDT(const char* pcState) {
  if (!CL_GlobalDebug::m_bGlobalDebug) return;
  const uint32_t ulOffset = m_uwMDTMemoryOffsetAct;
  FSM_TRACE("MDT control 0x%04x, MDT info 0x%04x\n", ServiceTransferMDTWord(ulOffset + SERCOS_MDT_CONTROL),
            ServiceTransferMDTWord(ulOffset + SERCOS_MDT_SERVICE_INFO));
}

void CL_SercosSlave::ServiceTransferSendIDN() {
  const char* pcState = StateName(m_FSM.lState);
  CL_ServiceTransfer* p = m_FSM.pServiceTransfer;
  const uint16_t uwIDN = p != nullptr ? p->m_uwIDN : 0;
  FSM_TRACE("service transfer send IDN %c%d\n", IdnLetter(uwIDN), IdnNumber(uwIDN));
  ServiceTransferWriteRequest(static_cast<uint16_t>(kCtrlWrite | kCtrlLast | Element(1)), &uwIDN);
  ServiceTransferTraceMDT(pcState);
}

void CL_SercosSlave::ServiceTransferTerminate() {
  const char* pcState = StateName(m_FSM.lState);
  FSM_TRACE("close service channel\n");
  ServiceTransferWriteRequest(static_cast<uint16_t>(kCtrlWrite | kCtrlLast | Element(0)), nullptr);
  ServiceTransferTraceMDT(pcState);
}

void CL_SercosSlave::ServiceTransferPrepareNextWriteData(uint16_t uwWord, bool bLengthWord) {
  const char* pcState = StateName(m_FSM.lState);
  const CL_ServiceTransfer* p = m_FSM.pServiceTransfer;
  const int32_t lType = p != nullptr ? p->m_lType : -1;
  uint16_t uwControl = static_cast<uint16_t>(kCtrlWrite | Element(KnownType(lType) ? kWriteElement[lType] : 0));
  const bool bMore = m_FSM.uwDataIndex + 1 < (m_FSM.uwDataLen + 1) / 2;
  if (!bLengthWord && !bMore) uwControl |= kCtrlLast;
  ServiceTransferTrace("FSM SERVICE_END m_FSM.uwDataIndex=%d m_FSM.uwDataLen=%d\n", m_FSM.uwDataIndex,
                       m_FSM.uwDataLen);
  ServiceTransferWriteRequest(uwControl, &uwWord);
  ServiceTransferTraceMDT(pcState);
}

void CL_SercosSlave::ServiceTransferPrepareNextReadData() {
  const char* pcState = StateName(m_FSM.lState);
  const CL_ServiceTransfer* p = m_FSM.pServiceTransfer;
  const int32_t lType = p != nullptr ? p->m_lType : -1;
  uint16_t uwControl = Element(KnownType(lType) ? kReadElement[lType] : 0);
  const bool bLength = lType == TYPE_VARIABLE && (m_FSM.lState == FSMSTATE_LEN || m_FSM.lState == FSMSTATE_MAX_LEN);
  const uint32_t ulPosition = bLength ? 0u : 2u * m_FSM.uwDataIndex + 2u;
  if (m_FSM.uwDataLen <= ulPosition) uwControl |= kCtrlLast;
  ServiceTransferWriteRequest(uwControl, nullptr);
  ServiceTransferTraceMDT(pcState);
}

bool CL_SercosSlave::ServiceTransferAbandoned() const {
  const CL_ServiceTransfer* p = m_FSM.pServiceTransfer;
  return p != nullptr && p->m_ulSequence != m_ulFSMSequence;
}

void CL_SercosSlave::ServiceTransferFinish(int32_t lResult) {
  const char* pcState = StateName(m_FSM.lState);
  if (ServiceTransferAbandoned()) {
    // Its requester gave up and has queued a new request in the same
    // record: no result is written and nobody is woken.
    FSM_TRACE("abandoned transfer closed\n");
    m_FSM.pServiceTransfer = nullptr;
    m_FSM.lState = FSMSTATE_IDLE;
    return;
  }
  if (m_FSM.pServiceTransfer != nullptr) m_FSM.pServiceTransfer->m_lError = lResult;
  if (lResult != 0) FSM_TRACE("end (result %d)\n", static_cast<int>(lResult));
  ServiceTransferEnd();
}

CL_SercosSlave::E_Ack CL_SercosSlave::ServiceTransferAck(const char* pcState, const char* pcWhat, bool bCheckError) {
  const uint16_t uwHeader = ServiceTransferATWord(SERCOS_AT_HEADER);
  const uint16_t uwStatus = ServiceTransferATWord(SERCOS_AT_STATUS);
  const uint16_t uwInfo = ServiceTransferATWord(SERCOS_AT_SERVICE_INFO);
  const uint16_t uwIDN = m_FSM.pServiceTransfer->m_uwIDN;
  const bool bCommand = CommandState(m_FSM.lState);
  if ((uwHeader & SERCOS_AT_HDR_VAL) == 0) {
    if (ServiceTransferWithin(kResponseLimitCycles)) return ACK_WAIT;
    if (bCommand)
      FSM_TRACE("response timeout (max. %d cycles, command %d)\n", static_cast<int>(kResponseLimitCycles),
                IdnNumber(uwIDN));
    else
      FSM_TRACE("response timeout (max. %d cycles, IDN %c%d)\n", static_cast<int>(kResponseLimitCycles),
                IdnLetter(uwIDN), IdnNumber(uwIDN));
    m_FSM.lState = FSMSTATE_RESPONSE_TIMEOUT;
    return ACK_MOVED;
  }
  if ((uwStatus & kStatHandshake) != (m_FSM.uwHandshake & kCtrlHandshake)) {
    if (ServiceTransferWithin(kResponseLimitCycles)) return ACK_WAIT;
    FSM_TRACE("handshake error\n");
    m_FSM.lState = FSMSTATE_HANDSHAKE_ERROR;
    return ACK_MOVED;
  }
  if ((uwStatus & kStatBusy) != 0) {
    if (ServiceTransferWithin(m_ulMaxServiceBusyCycles)) return ACK_WAIT;
    if (bCommand)
      FSM_TRACE("busy timeout (max. %d cycles, command %d)\n", static_cast<int>(m_ulMaxServiceBusyCycles),
                IdnNumber(uwIDN));
    else
      FSM_TRACE("busy timeout (max. %d cycles, IDN %c%d)\n", static_cast<int>(m_ulMaxServiceBusyCycles),
                IdnLetter(uwIDN), IdnNumber(uwIDN));
    m_FSM.lState = FSMSTATE_BUSY_TIMEOUT;
    return ACK_MOVED;
  }
  if (bCheckError && (uwStatus & kStatError) != 0) {
    FSM_TRACE("service channel error, AT status 0x%04x, AT info 0x%04x\n", uwStatus, uwInfo);
    m_FSM.lState = FSMSTATE_ERROR;
    return ACK_MOVED;
  }
  FSM_TRACE("%s acknowledge, AT status 0x%04x, AT info 0x%04x\n", pcWhat, uwStatus, uwInfo);
  return ACK_OK;
}

int32_t CL_SercosSlave::StartNextServiceTransfer() {
  if (m_pServiceTransferMsgQueue == nullptr) {
    ServiceTransferEngineFault(ERR_NULL, "m_pServiceTransferMsgQueue");
    ENGINE_ERROR("ERROR: %s - m_pServiceTransferMsgQueue == NULL\n", __PRETTY_FUNCTION__);
    return 0;
  }
  uint32_t ulRecord = 0;
  if (m_ulServiceTransferTaken == m_ulServiceTransferQueued ||
      msgQReceive(m_pServiceTransferMsgQueue, reinterpret_cast<char*>(&ulRecord), sizeof ulRecord, NO_WAIT) !=
          static_cast<ssize_t>(sizeof ulRecord)) {
    m_ulServiceTransferTaken = m_ulServiceTransferQueued;
    return 0;
  }
  CL_ServiceTransfer* p = reinterpret_cast<CL_ServiceTransfer*>(static_cast<uintptr_t>(ulRecord));
  if (p == nullptr) {
    ServiceTransferEngineFault(ERR_NULL, "pServiceTransfer");
    ENGINE_ERROR("ERROR: %s - pServiceTransfer == NULL\n", __PRETTY_FUNCTION__);
    return 0;
  }
  const uint32_t ulSequence = p->m_ulSequence;
  if (ulSequence == m_ulFSMSequence) {
    // A second entry of a request already taken: its requester gave up and
    // asked again before the first entry was served, which ran the new one.
    ENGINE_ERROR("%s slave=%d request queued twice, served once\n", __PRETTY_FUNCTION__,
                 static_cast<int>(m_ulAddress));
    return 0;
  }
  m_ulFSMSequence = ulSequence;
  if (m_lPhase >= 2 && m_lPhase <= 4) {
    m_FSM.pServiceTransfer = p;
    m_FSM.lState = FSMSTATE_START;
    m_FSM.ulCycles = 0;
    m_FSM.uwDataIndex = 0;
    m_FSM.uwDataLen = p->m_uwLength;
    return 1;
  }
  p->m_lError = ERR_PHASE;
  p->Signal();
  ENGINE_ERROR("ERROR_SERCOS_SLAVE_WRONG_PHASE Phase<>CP234 LogAdr=%d\n", static_cast<int>(m_lLogAdr));
  return 0;
}

void CL_SercosSlave::ProcessServiceTransfer() {
  if (m_pAT == nullptr) {
    m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, m_lLogAdr, "Err %d", ERR_NULL);
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s %d %s", __FILE__, __LINE__,
                                      __func__);
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s", "m_pAT==NULL");
    ENGINE_ERROR("ERROR: %s - m_pAT == NULL\n", __PRETTY_FUNCTION__);
    return;
  }
  if (m_FSM.lState == FSMSTATE_IDLE && StartNextServiceTransfer() == 0) return;
  CL_ServiceTransfer* p = m_FSM.pServiceTransfer;
  if (p == nullptr) {
    ServiceTransferEngineFault(ERR_NULL, "pServiceTransfer");
    ENGINE_ERROR("ERROR: %s - m_FSM.pServiceTransfer == NULL\n", __PRETTY_FUNCTION__);
    // Nothing to carry on with: serve the queue again from the next cycle.
    m_FSM.lState = FSMSTATE_IDLE;
    return;
  }
  ++m_FSM.ulCycles;
  if (ServiceTransferAbandoned()) {
    // The record holds another request now: close the channel without
    // touching it, unless the close is already under way.
    switch (m_FSM.lState) {
      case FSMSTATE_ERROR_ACK:
      case FSMSTATE_TERMINATE:
      case FSMSTATE_TERMINATE_ACK:
      case FSMSTATE_HANDSHAKE_ERROR:
      case FSMSTATE_HANDSHAKE_ERROR_ACK:
      case FSMSTATE_RESPONSE_TIMEOUT:
      case FSMSTATE_BUSY_TIMEOUT:
      case FSMSTATE_TIMEOUT_ACK:
        break;
      default:
        m_FSM.lState = FSMSTATE_TERMINATE;
        break;
    }
  }
  const bool bRead = p->m_lDirection != CL_ServiceTransfer::kDirectionWrite;
  for (;;) {
    const char* pcState = StateName(m_FSM.lState);
    switch (m_FSM.lState) {
      case FSMSTATE_START:
        FSM_TRACE("service transfer start\n");
        m_FSM.lState = FSMSTATE_SEND_IDN;
        continue;

      case FSMSTATE_SEND_IDN:
        ServiceTransferSendIDN();
        m_FSM.lState = FSMSTATE_SEND_IDN_ACK;
        return;

      case FSMSTATE_SEND_IDN_ACK:
        if (const E_Ack eAck = ServiceTransferAck(pcState, "service transfer send IDN", true); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        switch (p->m_lType) {
          case TYPE_NAME:
          case TYPE_UNIT:
          case TYPE_VARIABLE:
            m_FSM.lState = FSMSTATE_LEN;
            break;
          case TYPE_ATTRIBUTE:
          case TYPE_MIN:
          case TYPE_MAX:
          case TYPE_DATA:
            m_FSM.lState = FSMSTATE_DATA;
            break;
          case TYPE_COMMAND:
          case TYPE_COMMAND_SET:
            m_FSM.lState = FSMSTATE_COMMAND_SET;
            break;
          case TYPE_COMMAND_ACK:
          case TYPE_COMMAND_CHECK:
            m_FSM.lState = FSMSTATE_COMMAND_CHECK;
            break;
          case TYPE_COMMAND_CLEAR:
            m_FSM.lState = FSMSTATE_COMMAND_CLEAR;
            break;
          default:
            ServiceTransferEngineFault(ERR_UNHANDLED, "Unhand Sl Type11");
            ENGINE_ERROR("ERROR: FSMSTATE_SEND_IDN_ACK %2d: internal error - unknown service transfer lType (Code %d)\n",
                         static_cast<int>(m_ulAddress), static_cast<int>(p->m_lType));
            p->m_lError = ERR_INTERNAL;
            m_FSM.lState = FSMSTATE_ERROR;
            break;
        }
        continue;

      case FSMSTATE_LEN:
      case FSMSTATE_MAX_LEN:
        if (bRead)
          ServiceTransferPrepareNextReadData();
        else
          ServiceTransferPrepareNextWriteData(m_FSM.uwDataLen, true);
        m_FSM.lState = m_FSM.lState == FSMSTATE_LEN ? FSMSTATE_LEN_ACK : FSMSTATE_MAX_LEN_ACK;
        return;

      case FSMSTATE_LEN_ACK:
        if (const E_Ack eAck = ServiceTransferAck(pcState, "service transfer length", true); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        if (bRead) {
          // A longer length than asked for never widens the read.
          const uint16_t uwAct =
              bIgnoreIDNTransActualLengthFromSlave ? m_FSM.uwDataLen : ServiceTransferATWord(SERCOS_AT_SERVICE_INFO);
          p->m_uwActLength = uwAct;
          if (uwAct < m_FSM.uwDataLen) m_FSM.uwDataLen = uwAct;
        }
        m_FSM.lState = FSMSTATE_MAX_LEN;
        continue;

      case FSMSTATE_MAX_LEN_ACK:
        if (const E_Ack eAck = ServiceTransferAck(pcState, "service transfer max. length", true); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        if (bRead) p->m_uwMaxLength = ServiceTransferATWord(SERCOS_AT_SERVICE_INFO);
        m_FSM.lState = FSMSTATE_DATA;
        continue;

      case FSMSTATE_DATA:
        if (2u * m_FSM.uwDataIndex < m_FSM.uwDataLen && m_FSM.uwDataIndex < CL_ServiceTransfer::kMaxBytes / 2) {
          if (bRead) {
            FSM_TRACE("service transfer read data (%d/%d)\n", 2 * m_FSM.uwDataIndex, m_FSM.uwDataLen);
            ServiceTransferPrepareNextReadData();
          } else {
            const uint16_t uwWord = p->m_auwData[m_FSM.uwDataIndex];
            FSM_TRACE("service transfer write data 0x%x (%d/%d)\n", uwWord, 2 * m_FSM.uwDataIndex + 2,
                      m_FSM.uwDataLen);
            ServiceTransferPrepareNextWriteData(uwWord, false);
            ++m_FSM.uwDataIndex;
          }
          m_FSM.lState = FSMSTATE_DATA_ACK;
          return;
        }
        m_FSM.lState = FSMSTATE_TERMINATE;
        continue;

      case FSMSTATE_DATA_ACK:
        if (const E_Ack eAck = ServiceTransferAck(pcState, "service transfer data", true); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        if (bRead && m_FSM.uwDataIndex < CL_ServiceTransfer::kMaxBytes / 2) {
          const uint16_t uwWord = ServiceTransferATWord(SERCOS_AT_SERVICE_INFO);
          p->m_auwData[m_FSM.uwDataIndex] = uwWord;
          ++m_FSM.uwDataIndex;
          FSM_TRACE("service transfer read data 0x%x (%d/%d)\n", uwWord, 2 * m_FSM.uwDataIndex, m_FSM.uwDataLen);
        }
        m_FSM.lState = 2u * m_FSM.uwDataIndex < m_FSM.uwDataLen ? FSMSTATE_DATA : FSMSTATE_TERMINATE;
        continue;

      case FSMSTATE_COMMAND_SET:
        FSM_TRACE("set command 0x%x\n", 3);
        ServiceTransferPrepareNextWriteData(3, false);
        m_FSM.lState = FSMSTATE_COMMAND_SET_ACK;
        return;

      case FSMSTATE_COMMAND_SET_ACK:
        if (const E_Ack eAck = ServiceTransferAck(pcState, "set command", true); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        // The wait for the command counts from the command's write.
        m_FSM.lState = p->m_lType == TYPE_COMMAND_SET ? FSMSTATE_END : FSMSTATE_COMMAND_WAIT;
        continue;

      case FSMSTATE_COMMAND_WAIT:
        if ((ServiceTransferATWord(SERCOS_AT_STATUS) & kStatCommandChange) == 0) {
          if (ServiceTransferWithin(m_ulMaxCommandExecutionCycles)) return;
          FSM_TRACE("response timeout (max. %d cycles, command %d)\n", static_cast<int>(m_ulMaxCommandExecutionCycles),
                    IdnNumber(p->m_uwIDN));
          m_FSM.lState = FSMSTATE_RESPONSE_TIMEOUT;
          continue;
        }
        FSM_TRACE("command change bit set\n");
        // The IDN again, to read the command's acknowledgement.
        p->m_lType = TYPE_COMMAND_CHECK;
        m_FSM.lState = FSMSTATE_SEND_IDN;
        continue;

      case FSMSTATE_COMMAND_CHECK: {
        const uint16_t uwInfo = ServiceTransferATWord(SERCOS_AT_SERVICE_INFO);
        FSM_TRACE("command acknowledge 0x%04x\n", uwInfo);
        if (p->m_lType == TYPE_COMMAND_CHECK) {
          m_FSM.lState = (uwInfo & kAckError) != 0 ? FSMSTATE_ERROR : FSMSTATE_COMMAND_CLEAR;
        } else if (p->m_lType == TYPE_COMMAND_ACK && bRead) {
          if (m_FSM.uwDataIndex < CL_ServiceTransfer::kMaxBytes / 2) p->m_auwData[m_FSM.uwDataIndex++] = uwInfo;
          m_FSM.lState = FSMSTATE_END;
        } else {
          m_FSM.lState = FSMSTATE_ERROR;
        }
        continue;
      }

      case FSMSTATE_COMMAND_CLEAR:
        p->m_lType = TYPE_COMMAND;
        FSM_TRACE("clear command 0x%x\n", 0);
        ServiceTransferPrepareNextWriteData(0, false);
        m_FSM.lState = FSMSTATE_COMMAND_CLEAR_ACK;
        return;

      case FSMSTATE_COMMAND_CLEAR_ACK: {
        if (const E_Ack eAck = ServiceTransferAck(pcState, "clear command", true); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        const uint16_t uwInfo = ServiceTransferATWord(SERCOS_AT_SERVICE_INFO);
        if ((ServiceTransferATWord(SERCOS_AT_STATUS) & kStatCommandChange) != 0 || (uwInfo & kAckInProgress) != 0) {
          if (ServiceTransferWithin(m_ulMaxServiceBusyCycles)) return;
          FSM_TRACE("response timeout (max. %d cycles, command %d)\n", static_cast<int>(m_ulMaxServiceBusyCycles),
                    IdnNumber(p->m_uwIDN));
          m_FSM.lState = FSMSTATE_RESPONSE_TIMEOUT;
          continue;
        }
        if ((uwInfo & kAckError) != 0) {
          m_FSM.lState = FSMSTATE_ERROR;
          continue;
        }
        m_FSM.lState = FSMSTATE_TERMINATE;
        m_FSM.ulCycles = 0;
        return;
      }

      case FSMSTATE_ERROR: {
        // After an unknown type its internal error stays the result. A
        // slave that raises its error bit with code 0 has still failed.
        if (KnownType(p->m_lType)) {
          const int32_t lError = ServiceTransferErrorcode(ServiceTransferATWord(SERCOS_AT_SERVICE_INFO));
          p->m_lError = lError != 0 ? lError : -1;
        }
        FSM_TRACE("error %d\n", static_cast<int>(p->m_lError));
        ServiceTransferTerminate();
        m_FSM.lState = FSMSTATE_ERROR_ACK;
        return;
      }

      case FSMSTATE_ERROR_ACK:
      case FSMSTATE_HANDSHAKE_ERROR_ACK: {
        const uint16_t uwStatus = ServiceTransferATWord(SERCOS_AT_STATUS);
        const bool bValid = (ServiceTransferATWord(SERCOS_AT_HEADER) & SERCOS_AT_HDR_VAL) != 0;
        if (!bValid || (uwStatus & kStatHandshake) != (m_FSM.uwHandshake & kCtrlHandshake)) {
          if (ServiceTransferWithin(kResponseLimitCycles)) return;
          FSM_TRACE("handshake error\n");
          ServiceTransferFinish(ERR_HANDSHAKE);
          return;
        }
        if ((uwStatus & kStatBusy) != 0) {
          if (ServiceTransferWithin(m_ulMaxServiceBusyCycles)) return;
          FSM_TRACE("busy timeout (max. %d cycles, IDN %c%d)\n", static_cast<int>(m_ulMaxServiceBusyCycles),
                    IdnLetter(p->m_uwIDN), IdnNumber(p->m_uwIDN));
          m_FSM.lState = FSMSTATE_BUSY_TIMEOUT;
          continue;
        }
        FSM_TRACE("close acknowledge, AT status 0x%04x\n", uwStatus);
        ServiceTransferFinish(m_FSM.lState == FSMSTATE_ERROR_ACK ? p->m_lError : ERR_HANDSHAKE);
        return;
      }

      case FSMSTATE_TERMINATE:
      case FSMSTATE_HANDSHAKE_ERROR:
      case FSMSTATE_RESPONSE_TIMEOUT:
      case FSMSTATE_BUSY_TIMEOUT:
        ServiceTransferTerminate();
        m_FSM.lState = m_FSM.lState == FSMSTATE_TERMINATE         ? FSMSTATE_TERMINATE_ACK
                       : m_FSM.lState == FSMSTATE_HANDSHAKE_ERROR ? FSMSTATE_HANDSHAKE_ERROR_ACK
                                                                  : FSMSTATE_TIMEOUT_ACK;
        return;

      case FSMSTATE_TERMINATE_ACK:
        if (const E_Ack eAck = ServiceTransferAck(pcState, "close service channel", false); eAck != ACK_OK) {
          if (eAck == ACK_WAIT) return;
          continue;
        }
        if ((ServiceTransferATWord(SERCOS_AT_STATUS) & kStatError) != 0) {
          FSM_TRACE("error on closing, AT info 0x%04x\n", ServiceTransferATWord(SERCOS_AT_SERVICE_INFO));
          ServiceTransferFinish(ERR_CLOSE);
          return;
        }
        m_FSM.lState = FSMSTATE_END;
        continue;

      case FSMSTATE_TIMEOUT_ACK: {
        const uint16_t uwStatus = ServiceTransferATWord(SERCOS_AT_STATUS);
        const bool bValid = (ServiceTransferATWord(SERCOS_AT_HEADER) & SERCOS_AT_HDR_VAL) != 0;
        const bool bPending = !bValid || (uwStatus & kStatHandshake) != (m_FSM.uwHandshake & kCtrlHandshake) ||
                              (uwStatus & kStatBusy) != 0;
        if (bPending && ServiceTransferWithin(m_ulMaxServiceBusyCycles)) return;
        ServiceTransferFinish(ERR_TIMEOUT);
        return;
      }

      case FSMSTATE_END:
        FSM_TRACE("end\n");
        ServiceTransferFinish(0);
        return;

      default: {
        char acText[24];
        snprintf(acText, sizeof acText, "Sl %d,FSM7 ", static_cast<int>(m_ulAddress));
        ServiceTransferEngineFault(ERR_STATE, acText);
        ENGINE_ERROR("ERROR: FSMSTATE_END %2d: internal error - unknown state (Code %d)\n",
                     static_cast<int>(m_ulAddress), static_cast<int>(m_FSM.lState));
        ServiceTransferFinish(ERR_INTERNAL);
        return;
      }
    }
  }
}
