#include "SercosSlave.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "Diag.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "GlobalVersion.h"
#include "QuorvaneHwType.h"
#include "Sercos.h"
#include "Sercos3.h"
#include "Sercos3Slave.h"
#include "SercosAT.h"
#include "SercosApp.h"
#include "SercosDPM.h"
#include "SercosHAL.h"
#include "SercosDevice.h"
#include "SercosMDT.h"
#include "TestIecPouCallContr.h"
#include "TimeDiff.h"
#include "msgQLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

// Debug log: the Sercos slave code, the slave.
constexpr int kDbgComponent = 5;
constexpr int kDbgModule = 2;
constexpr int kDbgMask = static_cast<int>(0x80000000u);

#define SLAVE_DEBUG(level, ...)                                                                  \
  do {                                                                                           \
    if (CL_GlobalDebug::m_bGlobalDebug)                                                          \
      CL_GlobalDebug::InsertM(kDbgComponent, kDbgModule, level, kDbgMask, __LINE__, __VA_ARGS__); \
  } while (0)

constexpr UserError row(uint32_t ulBit, int32_t lCode, E_BlockingError eKind = NON_BLOCKING_ERROR,
                        E_GlobalMsgType eType = GLOBAL_MSG_TYPE_DEFAULT) {
  return {ulBit, lCode, nullptr, eKind, 1, eType};
}

int ClockRate() {
  const int lRate = QuorvaneSysClkRate(0);
  return lRate > 0 ? lRate : sysClkRateGet();
}

// Sercos service-channel error codes by group: the low byte names the
// fault, the high nibble the element (2 name … 7 operation data).
int32_t ElementErrorcode(uint16_t uwCode) {
  const unsigned uElement = uwCode >> 12;
  switch (uwCode & 0x0FFF) {
    case 0x001:
      return uElement >= 2 && uElement <= 6 && uElement != 3 ? -438 : -1;
    case 0x002:
      return uElement >= 2 && uElement <= 7 ? -439 : -1;
    case 0x003:
      return uElement >= 2 && uElement <= 7 ? -440 : -1;
    case 0x004:
      return uElement >= 2 && uElement <= 7 ? -441 : -1;
    case 0x005:
      return uElement >= 2 && uElement <= 7 ? -442 : -1;
    default:
      return -1;
  }
}

}  // namespace

const UserError ERROR_SERCOS_SLAVE_ERRORS[32] = {
    row(0, 213),
    row(1, 213, NON_BLOCKING_ERROR, GLOBAL_MSG_TYPE_0X4000),
    row(2, 206),
    row(3, 208),
    row(4, 208),
    row(5, 208),
    row(6, 208),
    row(7, 208),
    row(8, 208),
    row(9, 208),
    row(10, 205),
    row(11, 214),
    row(12, 217),
    row(13, 208),
    row(14, 210),
    row(15, 220),
    row(16, 211, BLOCKING_ERROR),
    row(17, 221),
    row(18, 221),
};

unsigned int g_uiRMISSTimeout = 2;
uint32_t g_ulSercosSlaveServiceDataReadAct = 0;
uint32_t g_ulSercosSlaveServiceDataReadMax = 0;
GLOBAL_SEAM_DEFINE(CL_SercosSlave, m_pfnErrShutDownRequest, "Sercos III application task", 10, E_SeamNeed::AtBootEnd);

CL_SercosSlave::CL_SercosSlave(int lLogAdr, bool bRegisterWithSercosApp, const char* pcExpectedVendorDeviceId,
                               int lExpectedVendorDeviceIdLength, bool bCheckFirmwareVersion,
                               bool bRejectBuildFirmware, E_SercosDeviceType eDeviceType,
                               CL_SercosDevice* pSercosDevice)
    : m_lLogAdr(lLogAdr),
      m_pSercosDevice(pSercosDevice),
      m_bRejectBuildFirmware(bRejectBuildFirmware),
      m_bCheckFirmwareVersion(bCheckFirmwareVersion),
      m_lExpectedVendorDeviceIdLength(lExpectedVendorDeviceIdLength),
      E_DeviceType(eDeviceType) {
  if (pcExpectedVendorDeviceId != nullptr)
    strncpy(m_szExpectedVendorDeviceId, pcExpectedVendorDeviceId, sizeof m_szExpectedVendorDeviceId - 1);
  if (bRegisterWithSercosApp && g_pSercosApp != nullptr) g_pSercosApp->RegisterSlave(this);
  m_pErrorController = new CL_ErrorController(ERROR_SERCOS_SLAVE_ERRORS, m_lLogAdr);
  try {
    m_pServiceTransfer = new CL_ServiceTransfer(m_pErrorController);
  } catch (...) {
    delete m_pErrorController;
    throw;
  }
  ReinitMembers();
}

CL_SercosSlave::~CL_SercosSlave() {
  ReleaseServiceObjects();
  delete m_pAT;
  delete m_pErrorController;
  delete m_pServiceTransfer;
}

void CL_SercosSlave::ReleaseServiceObjects() {
  if (m_pServiceTransferMsgQueue != nullptr) msgQDelete(m_pServiceTransferMsgQueue);
  m_pServiceTransferMsgQueue = nullptr;
  if (m_pServiceChannelSem != nullptr) semDelete(m_pServiceChannelSem);
  m_pServiceChannelSem = nullptr;
}

void CL_SercosSlave::ReinitMembers() {
  delete m_pAT;
  m_pAT = nullptr;
  m_bRealTimeDataAccess = false;
  memset(&m_ReceiveImage, 0, sizeof m_ReceiveImage);
  memset(&m_SendImage, 0, sizeof m_SendImage);
  m_pucReceiveData = m_ReceiveImage.aucData;
  m_pucSendData = m_SendImage.aucData;
  m_eDeviceType = 0;
  m_lType = 0;
  m_lSlaveType = SLAVETYPE_NONE;
  m_ulAddress = 0;
  t_1min = 12;
  t_atmt = 2;
  t_atat = 0;
  t_mtsy = 7;
  t_mtsg = 0;
  t_5 = 0;
  T_Ncyc = T_Scyc = 0;
  t_1 = 100;
  t_2 = t_3 = t_4 = 0;
  m_pMDT = nullptr;
  m_uwATDataContainerSize = m_uwMDTDataContainerSize = 0;
  m_uwMDTDataOffset = m_uwMDTMemoryOffset = m_uwMDTLength = 0;
  m_uwATRealTimeDataSize = m_uwMDTRealTimeDataSize = 0;
  m_uwATDataContainerSizeAct = m_uwMDTDataContainerSizeAct = 0;
  m_uwMDTDataOffsetAct = m_uwMDTMemoryOffsetAct = 0;
  m_ulServiceTransferQueued = m_ulServiceTransferTaken = 0;
  m_FSM = {};
  m_FSM.uwHandshake = 1;
  m_szControllerType[0] = m_szVendorDeviceId[0] = m_szFW_Version[0] = m_szBootloaderVersion[0] = '\0';
  m_lFWVersion = 0;
  m_uwPhysicalPosition = 0;
  m_szAdditionalATListResult[0] = m_szAdditionalMDTListResult[0] = '\0';
  m_pucAdditionalATData = m_pucAdditionalMDTData = nullptr;
  m_ulConnectionErrorCounter = 0;
}

int32_t CL_SercosSlave::ComputeSercosAddressType(uint32_t ulAddress) {
  if (ulAddress >= 1 && ulAddress <= 99) return ADDRESS_DRIVE;
  if (ulAddress >= 100 && ulAddress <= 199) return ADDRESS_VIRTUAL;
  if (ulAddress >= 200 && ulAddress <= 299) return ADDRESS_DISABLED;
  return 0;
}

int32_t CL_SercosSlave::ComputeSlaveType(uint32_t ulAddress) {
  switch (ComputeSercosAddressType(ulAddress)) {
    case ADDRESS_DRIVE:
      return SLAVETYPE_ACTIVE;
    case ADDRESS_VIRTUAL:
      return SLAVETYPE_VIRTUAL;
    case ADDRESS_DISABLED:
      return SLAVETYPE_DISABLED;
    default:
      return SLAVETYPE_NONE;
  }
}

int32_t CL_SercosSlave::TasksPhase2() {
  if (m_pSercosDevice != nullptr && (g_ulKel7TestSwitch & 0x800000u) == 0) m_pSercosDevice->CalcIdentificationParams();
  return 0;
}

// ---------------------------------------------------------------------------
// Cyclic data

void CL_SercosSlave::CycleRead() {
  switch (m_lSlaveType) {
    case SLAVETYPE_NONE:
    case SLAVETYPE_DISABLED:
      m_ReceiveImage.uwDriveWord = 0;
      memset(m_ReceiveImage.aucData, 0, sizeof m_ReceiveImage.aucData);
      break;
    case SLAVETYPE_ACTIVE:
    case SLAVETYPE_INACTIVE:
      SuperviseConnection();
      break;
    case SLAVETYPE_VIRTUAL:
      m_ReceiveImage.uwDriveWord = GetVirtualSercosStatusWord();
      if (m_pucExternalReceiveData != nullptr)
        memcpy(&m_ReceiveImage, m_pucExternalReceiveData,
               std::min<size_t>(m_uwExternalReceiveDataLength, sizeof m_ReceiveImage));
      break;
    default:
      break;
  }
}

void CL_SercosSlave::SuperviseConnection() {
  if (g_pSercos3 == nullptr || !g_pSercos3->m_bCycleWriteCheckArmed) return;
  const uint32_t ulLimit = g_uiRMISSTimeout;
  uint32_t& n = m_ulConnectionErrorCounter;
  if ((m_ReceiveImage.uwConnectionControl & 1u) == 0) {
    if (n < UINT32_MAX) ++n;
  } else if (n > 0 && n < ulLimit) {
    // Missed cycles that stayed below the limit: a valid cycle ends the
    // run, so misses spread over hours never add up to a lost connection.
    m_pErrorController->InsertMsg(ERRBIT_TELEGRAM_LOST, m_lLogAdr, "RERR=%d", static_cast<int>(n));
    n = 0;
    return;
  }
  // Once lost, the connection stays lost until the slave is set up again.
  if (n > 0 && n >= ulLimit) {
    m_pErrorController->InsertMsg(ERRBIT_CONNECTION_LOST, m_lLogAdr, "RERR=%d", static_cast<int>(n));
    if (m_pfnErrShutDownRequest != nullptr) m_pfnErrShutDownRequest();
  }
}

int32_t CL_SercosSlave::EnableRealTimeDataAccess() {
  if (m_pAT != nullptr && m_pMDT != nullptr && m_lSlaveType == SLAVETYPE_ACTIVE) m_bRealTimeDataAccess = true;
  return 0;
}

void CL_SercosSlave::RecordIecCall(const char* pcName, int32_t lValue) {
  if (m_pSercosDevice != nullptr && CL_TestIecPouCallContr::Recording())
    m_pSercosDevice->SetLastIecPou(pcName, &lValue, sizeof lValue);
}

void CL_SercosSlave::SetCtrlBits(uint16_t uwBits) {
  uint16_t uwMask = kCtrlMask;
  if (m_bNoDriveEnableBit) uwMask &= static_cast<uint16_t>(~kDriveEnable);
  taskLock();
  m_uwCtrlWord = static_cast<uint16_t>(m_uwCtrlWord | (uwBits & uwMask));
  taskUnlock();
  RecordIecCall("SetCtrlBits", 0);
}

void CL_SercosSlave::ClearCtrlBits(uint16_t uwBits) {
  taskLock();
  m_uwCtrlWord = static_cast<uint16_t>(m_uwCtrlWord & ~(uwBits & kCtrlMask));
  taskUnlock();
  RecordIecCall("ClearCtrlBits", 0);
}

void CL_SercosSlave::SetOperationMode(int lMode) {
  const unsigned u = static_cast<unsigned>(lMode);
  const uint16_t uwBits = static_cast<uint16_t>(((u & 3u) << 8) | ((u & 4u) << 9));
  taskLock();
  m_uwCtrlWord = static_cast<uint16_t>((m_uwCtrlWord & ~0x0B00u) | uwBits);
  taskUnlock();
  RecordIecCall("SetOperationMode", 0);
}

int CL_SercosSlave::GetOperationMode() {
  taskLock();
  const unsigned uw = m_ReceiveImage.uwDriveWord;
  taskUnlock();
  const int lMode = static_cast<int>(((uw >> 8) & 3u) | ((uw >> 9) & 4u));
  RecordIecCall("GetOperationMode", lMode);
  return lMode;
}

// ---------------------------------------------------------------------------
// Diagnosis and commands

void CL_SercosSlave::ResetDiag() { m_pErrorController->Reset(); }

void CL_SercosSlave::ReportFailure(int32_t lCode, const char* pcDetail) {
  m_pErrorController->InsertMsg(ERRBIT_CODE, m_lLogAdr, "Err %d", lCode);
  m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, "%s", pcDetail);
}

int32_t CL_SercosSlave::ResetZK1() {
  if (g_pSercos3 == nullptr || g_pSercos3->m_lPhase != 4) return 0;
  return ExecuteCommand(99, 10000, false);
}

int32_t CL_SercosSlave::ResetDriveAddress() {
  m_lErrDuplicateAddress = 0;
  m_uwPhysicalPosition = 0;
  memset(m_auwDriveAddressList, 0, sizeof m_auwDriveAddressList);
  m_uwDriveAddressListLength = 0;
  return 0;
}

int32_t CL_SercosSlave::GetDriveAddress() {
  ResetDriveAddress();
  if (m_lType != ADDRESS_DRIVE) return 0;
  uint16_t uwActLength = 0;
  const int32_t lResult = ServiceDataReadVariableUser(274, m_auwDriveAddressList, sizeof m_auwDriveAddressList,
                                                      &uwActLength, nullptr, 10000, true);
  if (lResult != 0) {
    SLAVE_DEBUG(7, "optional ServiceDataReadVariableUser(lItemtNumber=%d,...) warning=%d\n", 274, lResult);
    return 0;
  }
  // The slave's length counts, but never past the list.
  const uint16_t n = std::min<uint16_t>(uwActLength / 2, kAddressListEntries);
  m_uwDriveAddressListLength = n;
  m_uwPhysicalPosition = static_cast<uint16_t>(n + 1);
  m_lErrDuplicateAddress = 1;
  for (uint16_t i = 0; i < n; ++i)
    if (m_auwDriveAddressList[i] == m_ulAddress) m_lErrDuplicateAddress = 2;
  ShowDriveAddress(8);
  return 0;
}

void CL_SercosSlave::ShowDriveAddress(int lLevel) {
  const int lSlave = static_cast<int>(m_ulUserAddress);
  SLAVE_DEBUG(lLevel, "%s slave=%d m_uwPhysicalPosition      =%d\n", __func__, lSlave, m_uwPhysicalPosition);
  SLAVE_DEBUG(lLevel, "%s slave=%d m_uwDriveAddressListLength=%d\n", __func__, lSlave, m_uwDriveAddressListLength);
  SLAVE_DEBUG(lLevel, "%s slave=%d m_lErrDuplicateAddress    =%d\n", __func__, lSlave, m_lErrDuplicateAddress);
  for (int i = 0; i < m_uwDriveAddressListLength && i < kAddressListEntries; ++i)
    SLAVE_DEBUG(lLevel, "%s slave=%d %dS274[%d]\n", __func__, lSlave, m_auwDriveAddressList[i], i);
}

int32_t CL_SercosSlave::VersionToInt32(const char* pcText) { return GlobalVersionToInt32(pcText); }

void CL_SercosSlave::SlaveBugfixReset() {
  ulAllowedIDNTransferRetries = 0;
  bIgnoreIDNTransActualLengthFromSlave = false;
}

void CL_SercosSlave::SlaveBugfixSet() {
  SlaveBugfixReset();
  if (bOldDX7) ulAllowedIDNTransferRetries = 3;
}

void CL_SercosSlave::BugfixOldDX7Set(bool bSet) {
  SLAVE_DEBUG(5, "ENTRY bOldDX7=%s\n", bSet ? "true" : "false");
  if (bSet)
    SlaveBugfixSet();
  else
    SlaveBugfixReset();
}

// ---------------------------------------------------------------------------
// Service channel: gate, request interface, results

int32_t CL_SercosSlave::ServiceChannelReserve(int32_t lTicks, int32_t) {
  if (m_pServiceChannelSem == nullptr) return ERROR;
  return semTake(m_pServiceChannelSem, lTicks < 0 ? WAIT_FOREVER : lTicks);
}

int32_t CL_SercosSlave::ServiceChannelRelease(int32_t) {
  if (m_pServiceChannelSem == nullptr) return ERROR;
  return semGive(m_pServiceChannelSem);
}

bool CL_SercosSlave::ServiceQueueMissing(const char* pcFunction) {
  if (m_pServiceTransferMsgQueue != nullptr) return false;
  m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, m_lLogAdr, "Err %d", ERR_NULL);
  m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s", "m_pServiceTransferMsgQueue");
  SLAVE_DEBUG(1, "ERROR: %s - m_pServiceTransferMsgQueue==NULL\n", pcFunction);
  return true;
}

CL_ServiceTransfer* CL_SercosSlave::QueueRequest(int32_t lInitResult, uint16_t uwIDN, uint16_t uwLength,
                                                 const char* pcQueueText) {
  if (lInitResult != 0) {
    m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, m_lLogAdr, "Err %d", lInitResult);
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "Len=%d IDN=%d", uwLength, uwIDN);
    return nullptr;
  }
  // A queue message is the record's address in 32 bits: firmware memory
  // lies below 2 GiB.
  const uint32_t ulRecord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pServiceTransfer));
  if (msgQSend(m_pServiceTransferMsgQueue, reinterpret_cast<const char*>(&ulRecord), sizeof ulRecord, NO_WAIT,
               MSG_PRI_NORMAL) != OK) {
    m_pErrorController->InsertMsgNonBlock(ERRBIT_CODE, m_lLogAdr, "Err %d", ERR_QUEUE);
    m_pErrorController->InsertMsgText(ERRBIT_DETAIL, m_lLogAdr, false, true, "%s", pcQueueText);
    return nullptr;
  }
  ++m_ulServiceTransferQueued;
  return m_pServiceTransfer;
}

CL_ServiceTransfer* CL_SercosSlave::ServiceTransferRequestReadInit(uint16_t uwIDN, int32_t lType, uint16_t uwLength) {
  if (ServiceQueueMissing(__PRETTY_FUNCTION__)) return nullptr;
  return QueueRequest(m_pServiceTransfer->InitRead(CL_ServiceTransfer::kDirectionRead, uwIDN, lType, uwLength), uwIDN,
                      uwLength, "R MsgQ send");
}

CL_ServiceTransfer* CL_SercosSlave::ServiceTransferRequestWriteInit(uint16_t uwIDN, int32_t lType,
                                                                    const uint16_t* puwData, uint16_t uwLength) {
  if (ServiceQueueMissing(__PRETTY_FUNCTION__)) return nullptr;
  return QueueRequest(
      m_pServiceTransfer->InitWrite(puwData, CL_ServiceTransfer::kDirectionWrite, uwIDN, lType, uwLength), uwIDN,
      uwLength, "W MsgQ send");
}

bool CL_SercosSlave::ServiceTransferWait(CL_ServiceTransfer* pTransfer, int32_t lTicks) {
  if (pTransfer == nullptr) return false;
  if (lTicks > 0) {
    const uint32_t ulAdd = static_cast<uint32_t>(ClockRate()) * m_ulMaxServiceBusyCycles *
                           static_cast<uint32_t>(CL_Sercos::m_lActiveCycleTimeMs) / 1000u;
    const int32_t lSum = static_cast<int32_t>(static_cast<uint32_t>(lTicks) + ulAdd);
    SLAVE_DEBUG(8, "Enlarge timeout for service transfer from %dms to %dms\n", lTicks, lSum);
    if (lSum < lTicks) {
      lTicks = 0x7FFFFFFF;
      SLAVE_DEBUG(8, "Enlarge timeout overflow. Set timeout to %dms\n", lTicks);
    } else {
      lTicks = lSum;
    }
  }
  return pTransfer->Wait(lTicks) == 0;
}

void CL_SercosSlave::ServiceTransferRequestReadDone(CL_ServiceTransfer*, uint16_t* puwBuffer, uint16_t* puwActLength,
                                                    uint16_t* puwMaxLength, int32_t* plError) {
  m_pServiceTransfer->DoneRead(puwBuffer, puwActLength, puwMaxLength, plError);
}

void CL_SercosSlave::ServiceTransferRequestWriteDone(CL_ServiceTransfer* pTransfer, int32_t* plError,
                                                     bool bDisableErrorMsg) {
  if (pTransfer == nullptr) return;
  pTransfer->DoneWrite(plError);
  if (plError == nullptr || *plError == 0 || pTransfer->m_lType != TYPE_COMMAND || pTransfer->m_uwIDN != 128) return;
  // The check of the transition to phase 4 failed.
  if (!bDisableErrorMsg)
    m_pErrorController->InsertMsg(ERRBIT_SERVICE_WRITE, m_lLogAdr, "W %c%04d e%04x", 'S', 128,
                                  static_cast<unsigned>(*plError) & 0xFFFFu);
  SLAVE_DEBUG(2, "%s slave=%d bDisableErrorMsg=%s C128\n", __PRETTY_FUNCTION__, static_cast<int>(m_ulAddress),
              bDisableErrorMsg ? "true" : "false");
}

void CL_SercosSlave::ServiceTransferEnd() {
  // Idle before the waiter runs: a requester of higher priority may ask
  // for the next transfer at once.
  CL_ServiceTransfer* p = m_FSM.pServiceTransfer;
  m_FSM.pServiceTransfer = nullptr;
  m_FSM.lState = 0;
  if (p != nullptr) p->Signal();
}

int32_t CL_SercosSlave::ServiceTransferErrorcode(uint16_t uwCode) {
  switch (uwCode) {
    case 0x0000:
      return 0;
    case 0x0001:
      return -434;
    case 0x0009:
      return -435;
    case 0x1001:
      return -436;
    case 0x1009:
      return -437;
    case 0x7006:
      return -443;
    case 0x7007:
      return -444;
    case 0x7008:
      return ERR_ELEMENT_INVALID_DATA;
    default:
      return ElementErrorcode(uwCode);
  }
}

int32_t CL_SercosSlave::ServiceTransferTimeoutGet() {
  const int32_t lResult = static_cast<int32_t>(m_ulMaxServiceBusyCycles);
  RecordIecCall("ServiceTransferTimeoutGet", lResult);
  return lResult;
}

int32_t CL_SercosSlave::ServiceTransferTimeoutSet(int32_t lCycles) {
  int32_t lResult = 0;
  if (lCycles < 1) {
    lResult = -2;
    SLAVE_DEBUG(5, "EXIT  %s %s=%d\n", __PRETTY_FUNCTION__, "lResult", lResult);
  } else {
    m_ulMaxCommandExecutionCycles = m_ulMaxServiceBusyCycles = static_cast<uint32_t>(lCycles);
    SLAVE_DEBUG(8, "m_ulMaxCommandExecutionCycles = %d\n", lCycles);
    SLAVE_DEBUG(8, "m_ulMaxServiceBusyCycles      = %d\n", lCycles);
  }
  RecordIecCall("ServiceTransferTimeoutSet", lResult);
  return lResult;
}

// ---------------------------------------------------------------------------
// The service-data family

int32_t CL_SercosSlave::ServiceDataWriteVariableUser(uint16_t uwIDN, const void* pData, uint16_t uwLength,
                                                     int32_t lTimeout) {
  return ServiceDataWrite(uwIDN, TYPE_VARIABLE, static_cast<uint16_t*>(const_cast<void*>(pData)), uwLength, lTimeout,
                          false);
}

int32_t CL_SercosSlave::ServiceDataWriteUser(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout) {
  return ServiceDataWrite(uwIDN, TYPE_VARIABLE, static_cast<uint16_t*>(const_cast<void*>(pData)), uwLength, lTimeout,
                          false);
}

int32_t CL_SercosSlave::ServiceDataWriteUser8(uint16_t uwIDN, uint64_t ullValue, int32_t lTimeout) {
  uint16_t auw[4];
  memcpy(auw, &ullValue, sizeof auw);
  return ServiceDataWrite(uwIDN, TYPE_DATA, auw, sizeof auw, lTimeout, false);
}

int32_t CL_SercosSlave::ServiceDataWriteUser4(uint16_t uwIDN, uint32_t ulValue, int32_t lTimeout) {
  uint16_t auw[2];
  memcpy(auw, &ulValue, sizeof auw);
  return ServiceDataWrite(uwIDN, TYPE_DATA, auw, sizeof auw, lTimeout, false);
}

int32_t CL_SercosSlave::ServiceDataWriteUser2(uint16_t uwIDN, uint16_t uwValue, int32_t lTimeout) {
  return ServiceDataWrite(uwIDN, TYPE_DATA, &uwValue, sizeof uwValue, lTimeout, false);
}

int32_t CL_SercosSlave::ServiceDataWriteMax(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout) {
  return ServiceDataWrite(uwIDN, TYPE_MAX, static_cast<uint16_t*>(const_cast<void*>(pData)), uwLength, lTimeout,
                          false);
}

int32_t CL_SercosSlave::ServiceDataWriteMin(uint16_t uwIDN, const void* pData, uint16_t uwLength, int32_t lTimeout) {
  return ServiceDataWrite(uwIDN, TYPE_MIN, static_cast<uint16_t*>(const_cast<void*>(pData)), uwLength, lTimeout,
                          false);
}

int32_t CL_SercosSlave::ServiceDataWriteAttribute(uint16_t uwIDN, uint32_t ulAttribute, int32_t lTimeout) {
  uint16_t auw[2];
  memcpy(auw, &ulAttribute, sizeof auw);
  return ServiceDataWrite(uwIDN, TYPE_ATTRIBUTE, auw, sizeof auw, lTimeout, false);
}

int32_t CL_SercosSlave::ServiceDataReadVariableUser(uint16_t uwIDN, void* pBuffer, uint16_t uwLength,
                                                    uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                                    bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_VARIABLE, static_cast<uint16_t*>(pBuffer), uwLength, puwActLength, puwMaxLength,
                         lTimeout, bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadUser(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, int32_t lTimeout,
                                            bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_DATA, static_cast<uint16_t*>(pBuffer), uwLength, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadUser8(uint16_t uwIDN, double* pdValue, int32_t lTimeout,
                                             bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_DATA, reinterpret_cast<uint16_t*>(pdValue), sizeof *pdValue, nullptr, nullptr,
                         lTimeout, bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadUser4(uint16_t uwIDN, uint32_t* pulValue, int32_t lTimeout,
                                             bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_DATA, reinterpret_cast<uint16_t*>(pulValue), sizeof *pulValue, nullptr, nullptr,
                         lTimeout, bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadUser2(uint16_t uwIDN, uint16_t* puwValue, int32_t lTimeout,
                                             bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_DATA, puwValue, sizeof *puwValue, nullptr, nullptr, lTimeout, bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadMax(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, int32_t lTimeout,
                                           bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_MAX, static_cast<uint16_t*>(pBuffer), uwLength, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadMin(uint16_t uwIDN, void* pBuffer, uint16_t uwLength, int32_t lTimeout,
                                           bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_MIN, static_cast<uint16_t*>(pBuffer), uwLength, nullptr, nullptr, lTimeout,
                         bDisableErrorMsg);
}

int32_t CL_SercosSlave::ServiceDataReadAttribute(uint16_t uwIDN, uint32_t& rulAttribute, int32_t lTimeout,
                                                 bool bDisableErrorMsg) {
  return ServiceDataRead(uwIDN, TYPE_ATTRIBUTE, reinterpret_cast<uint16_t*>(&rulAttribute), sizeof rulAttribute,
                         nullptr, nullptr, lTimeout, bDisableErrorMsg);
}

int32_t CL_SercosSlave::NotImplemented(const char* pcDetail, const char* pcFunction) {
  m_pErrorController->InsertMsg(ERRBIT_CODE, m_lLogAdr, "Err %d", ERR_NOT_IMPLEMENTED);
  m_pErrorController->InsertMsg(ERRBIT_DETAIL, m_lLogAdr, "%s", pcDetail);
  SLAVE_DEBUG(1, "ERROR: %s - still not implemented\n", pcFunction);
  return -1;
}

int32_t CL_SercosSlave::ServiceDataWriteUnit(uint16_t, const char*, uint16_t, int32_t) {
  return NotImplemented("SDWU", __PRETTY_FUNCTION__);
}

int32_t CL_SercosSlave::ServiceDataWriteName(uint16_t, const char*, int32_t) {
  return NotImplemented("SDWN", __PRETTY_FUNCTION__);
}

int32_t CL_SercosSlave::ServiceDataReadUnit(uint16_t, char*, uint16_t&, uint16_t*, int32_t, bool) {
  return NotImplemented("SDRU", __PRETTY_FUNCTION__);
}

int32_t CL_SercosSlave::ServiceDataReadName(uint16_t, char*, uint16_t&, uint16_t*, int32_t, bool) {
  return NotImplemented("SDRN", __PRETTY_FUNCTION__);
}

// ---------------------------------------------------------------------------
// Routing

CL_Sercos3Slave* CL_SercosSlave::Sercos3Slave() const {
  return m_pSercosDevice != nullptr ? m_pSercosDevice->m_pSercos3Slave : nullptr;
}

int32_t CL_SercosSlave::ServiceDataRead(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                        uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                        bool bDisableErrorMsg) {
  SLAVE_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  const bool bMeasure = CL_GlobalDebug::m_bGlobalDebug && CL_GlobalDebug::GetModuleLevel(kDbgComponent, kDbgModule) > 1 &&
                        (CL_GlobalDebug::GetModuleMask(kDbgComponent, kDbgModule) & 1u) == 0;
  CL_TimeDiff td;
  if (bMeasure) td.m_udlClockBegin = CL_TimeDiff::GetTsc64();
  int32_t lResult = 0;
  if (CL_Sercos3Slave* p = Sercos3Slave())
    lResult = p->ServiceDataRead(ulIDN, lType, puwData, uwLength, puwActLength, puwMaxLength, lTimeout,
                                 bDisableErrorMsg);
  else if (m_pAT != nullptr)
    lResult = ServiceDataOwnChannel(ulIDN, lType, puwData, uwLength, puwActLength, puwMaxLength, lTimeout,
                                    bDisableErrorMsg, false);
  if (bMeasure) {
    td.m_udlClockEnd = CL_TimeDiff::GetTsc64();
    const int32_t lUs = td.GetClockDiffInUsINT();
    g_ulSercosSlaveServiceDataReadAct = lUs < 0 ? UINT32_MAX : static_cast<uint32_t>(lUs);
    g_ulSercosSlaveServiceDataReadMax = std::max(g_ulSercosSlaveServiceDataReadMax, g_ulSercosSlaveServiceDataReadAct);
  }
  SLAVE_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return lResult;
}

int32_t CL_SercosSlave::ServiceDataWrite(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                         int32_t lTimeout, bool bDisableErrorMsg) {
  SLAVE_DEBUG(5, "ENTRY %s\n", __PRETTY_FUNCTION__);
  int32_t lResult = 0;
  if (CL_Sercos3Slave* p = Sercos3Slave())
    lResult = p->ServiceDataWrite(ulIDN, lType, puwData, uwLength, lTimeout, bDisableErrorMsg);
  else if (m_pAT != nullptr)
    lResult = ServiceDataOwnChannel(ulIDN, lType, puwData, uwLength, nullptr, nullptr, lTimeout, bDisableErrorMsg,
                                    true);
  SLAVE_DEBUG(5, "EXIT  %s\n", __PRETTY_FUNCTION__);
  return lResult;
}

int32_t CL_SercosSlave::ServiceDataOwnChannel(uint32_t ulIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                              uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                              bool bDisableErrorMsg, bool bWrite) {
  // The ring carries the low 16 bits of the IDN.
  const uint16_t uwIDN = static_cast<uint16_t>(ulIDN);
  if (ServiceChannelReserve(ClockRate()) != OK) {
    SLAVE_DEBUG(2, "%s slave=%d TIMEOUT calling ServiceChannelReserve() \n", __PRETTY_FUNCTION__,
                static_cast<int>(m_ulAddress));
    return ERR_GATE;
  }
  CL_ServiceTransfer* p = bWrite ? ServiceTransferRequestWriteInit(uwIDN, lType, puwData, uwLength)
                                 : ServiceTransferRequestReadInit(uwIDN, lType, uwLength);
  if (p == nullptr) {
    ServiceChannelRelease();
    return ERR_GATE;
  }
  int32_t lResult = 0;
  if (!ServiceTransferWait(p, lTimeout)) {
    // The engine still owns the record and ends it later; the next
    // request takes its late signal away.
    if (!bWrite) p->DoneRead(nullptr, puwActLength, puwMaxLength, nullptr);
    lResult = ERR_TIMEOUT;
  } else if (bWrite) {
    ServiceTransferRequestWriteDone(p, &lResult, bDisableErrorMsg);
  } else {
    ServiceTransferRequestReadDone(p, puwData, puwActLength, puwMaxLength, &lResult);
  }
  ServiceChannelRelease();
  return lResult;
}

int32_t CL_SercosSlave::ExecuteCommand(uint32_t ulIDN, int lTimeout, bool bDisableErrorMsg) {
  switch (m_lSlaveType) {
    case SLAVETYPE_NONE:
    case SLAVETYPE_DISABLED:
      return 0;
    case SLAVETYPE_ACTIVE: {
      CL_Sercos3Slave* p = Sercos3Slave();
      if (p == nullptr) return -1;
      // A command the slave refuses while busy is tried again, eleven
      // times at most.
      int32_t lResult = -1;
      for (int i = 0; i < kCommandAttempts; ++i) {
        lResult = p->ExecuteCommand(ulIDN, lTimeout, bDisableErrorMsg);
        if (lResult == 0) break;
      }
      return lResult;
    }
    case SLAVETYPE_INACTIVE:
      SLAVE_DEBUG(8, "Execute command %d for inactive slave #%d - ignored\n", static_cast<int>(ulIDN),
                  static_cast<int>(m_ulAddress));
      return 0;
    case SLAVETYPE_VIRTUAL:
      SLAVE_DEBUG(8, "Execute command %d for virtual slave #%d - ignored\n", static_cast<int>(ulIDN),
                  static_cast<int>(m_ulAddress));
      return 0;
    default:
      ReportFailure(ERR_UNHANDLED, "Unhand Sl Type5");
      return 0;
  }
}

void CL_SercosSlave::CycleWrite() {
  m_SendImage.uwConnectionControl = static_cast<uint16_t>((m_SendImage.uwConnectionControl | 1u) ^ 2u);
  if (!m_bRealTimeDataAccess || m_pMDT == nullptr || m_pHAL == nullptr || m_pHAL->m_pDPM == nullptr) return;
  // The slave's data follow its control word and service info in the MDT.
  const uint32_t ulOffset = m_uwMDTMemoryOffsetAct;
  uint16_t auwData[S_SercosSlaveImage::kDataBytes / 2];
  const uint32_t ulWords = std::min<uint32_t>(m_uwMDTRealTimeDataSize, S_SercosSlaveImage::kDataBytes / 2);
  memcpy(auwData, m_SendImage.aucData, ulWords * 2);
  // The allocator refuses a run that reaches past the MDT's block.
  if (ulWords != 0)
    m_pHAL->m_pDPM->WriteBlock(m_pMDT->GetDPMBlock(), static_cast<uint16_t>(ulOffset + SERCOS_MDT_REALTIME), auwData,
                               static_cast<uint16_t>(ulWords));
  // Bits 0 to 5 and 12 of the control word belong to the service channel.
  const uint16_t uwWord = m_pMDT->GetControlWord(ulOffset);
  m_pMDT->SetControlWord(ulOffset, static_cast<uint16_t>((uwWord & 0x103Fu) | m_uwCtrlWord));
}

// ---------------------------------------------------------------------------
// Binding to a Sercos II master

int32_t CL_SercosSlave::InitSlave(CL_SercosHAL* pHAL, CL_ErrorController* pHighErrorController, CL_Sercos* pSercos) {
  if (pHAL == nullptr || pSercos == nullptr) {
    ReportFailure(ERR_NULL, pHAL == nullptr ? "pHAL" : "pSercos");
    return ERR_NULL;
  }
  m_pHAL = pHAL;
  ReinitMembers();
  BugfixOldDX7Set(true);
  m_ulAddress = m_ulUserAddress;
  SetType(ComputeSlaveType(m_ulAddress));
  m_pErrorController->RegHighPrioErrorController(pHighErrorController);
  if (m_lType != SLAVETYPE_ACTIVE && m_lType != SLAVETYPE_INACTIVE) return 0;
  // The AT starts without data; the phase change sizes it by its container.
  m_pAT = new (std::nothrow) CL_SercosAT();
  const int32_t lResult = m_pAT != nullptr ? m_pAT->Init(pHAL, 0, m_pErrorController) : ERR_OUT_OF_MEMORY;
  if (lResult == 0) {
    if (m_pServiceChannelSem == nullptr) m_pServiceChannelSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    if (m_pServiceTransferMsgQueue != nullptr) msgQDelete(m_pServiceTransferMsgQueue);
    m_pServiceTransferMsgQueue = msgQCreate(kQueueMessages, sizeof(uint32_t), MSG_Q_FIFO);
  }
  if (lResult != 0 || m_pServiceChannelSem == nullptr || m_pServiceTransferMsgQueue == nullptr) {
    ReportFailure(ERR_OUT_OF_MEMORY, "OutOfMem1");
    delete m_pAT;
    m_pAT = nullptr;
    ReleaseServiceObjects();
    return lResult != 0 ? lResult : ERR_OUT_OF_MEMORY;
  }
  // The channel stays closed until the master opens it.
  ServiceChannelReserve(NO_WAIT);
  m_pAT->SetAddress(m_ulAddress);
  m_pAT->SetAddressCheck(1);
  m_pAT->SetTimeCheck(1);
  m_pAT->SetTime(100);
  return 0;
}

void CL_SercosSlave::ReleaseBinding() {
  delete m_pAT;
  m_pAT = nullptr;
  m_pHAL = nullptr;
  if (m_pErrorController != nullptr) m_pErrorController->UnregHighPrioErrorController();
}

// ---------------------------------------------------------------------------
// Accesses from outside the slave's tasks

namespace {

struct S_ExternArgs {
  bool bWrite;
  uint16_t uwIDN;
  int32_t lType;
  uint16_t* puwData;
  uint16_t uwLength;
  uint16_t* puwActLength;
  uint16_t* puwMaxLength;
  int32_t lTimeout;
  bool bDisableErrorMsg;
};

}  // namespace

int32_t CL_SercosSlave::ExternAccess(const char* pcName, const void* pArgs) {
  const S_ExternArgs& a = *static_cast<const S_ExternArgs*>(pArgs);
  auto call = [&] {
    return a.bWrite ? ServiceDataWrite(a.uwIDN, a.lType, a.puwData, a.uwLength, a.lTimeout, a.bDisableErrorMsg)
                    : ServiceDataRead(a.uwIDN, a.lType, a.puwData, a.uwLength, a.puwActLength, a.puwMaxLength,
                                      a.lTimeout, a.bDisableErrorMsg);
  };
  int32_t lResult = ERR_PHASE;
  CL_Sercos* pMaster = g_pSercos;
  // Only a slave bound to the Sercos II master (its AT made there) waits
  // for that ring's phases; every other slave is reached as it is.
  if (pMaster == nullptr || m_pAT == nullptr) {
    lResult = call();
  } else {
    switch (pMaster->GetPhase()) {
      case 2:
        lResult = -1;
        if (pMaster->ServiceChannelExternCP2Reserve(4000) == 0) {
          if (pMaster->SercosPhase2StartTelegramProcessing(this) == 0) {
            lResult = call();
            pMaster->SercosPhase2StopTelegramProcessing();
          }
          pMaster->ServiceChannelExternCP2Release();
        }
        break;
      case 3:
      case 4:
        lResult = call();
        break;
      default:
        break;
    }
  }
  RecordIecCall(pcName, lResult);
  return lResult;
}

int32_t CL_SercosSlave::ServiceDataExternWrite(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                               int32_t lTimeout, bool bDisableErrorMsg) {
  const S_ExternArgs a{true, uwIDN, lType, puwData, uwLength, nullptr, nullptr, lTimeout, bDisableErrorMsg};
  return ExternAccess("ServiceDataExternWrite", &a);
}

int32_t CL_SercosSlave::ServiceDataExternRead(uint16_t uwIDN, int32_t lType, uint16_t* puwData, uint16_t uwLength,
                                              uint16_t* puwActLength, uint16_t* puwMaxLength, int32_t lTimeout,
                                              bool bDisableErrorMsg) {
  const S_ExternArgs a{false, uwIDN, lType, puwData, uwLength, puwActLength, puwMaxLength, lTimeout, bDisableErrorMsg};
  return ExternAccess("ServiceDataExternRead", &a);
}

namespace {

// The Sercos II master names a slave by its address in its reports.
GLOBAL_SEAM_LINK(CL_SercosListNeighbours, m_pfnSlaveAddress, [](const CL_SercosSlave* p) { return p->m_ulAddress; });

}  // namespace
