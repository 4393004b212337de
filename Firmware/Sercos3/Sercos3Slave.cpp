/*
 * Represents one slave on the ring for the master: its type, phase, identification, telegram
 * references and the gate to its service channel. InitSlave creates the gate closed, and
 * ServiceChannelEnable has to open it before a requester can reserve it. On a phase change
 * ExecuteAdditionalTasks runs the driver's part and then the slave's own hook; phase 0 clears the
 * run-up values and phase 2 reads the identification over the service channel. Telegrams are
 * reached by connection indexes into the master's tables, while status, control and capability
 * words go by the topological address, which counts from 1.
 */
#include "Sercos3Slave.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ErrorController.h"
#include "ObjVerwObjektContr.h"
#include "QSMD.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "Sercos3ServiceTransfer.h"
#include "Sercos3SlaveInternal.h"
#include "msgQLib.h"
#include "semLib.h"

namespace {

// The identification read in phase 2, in order.
const CL_Sercos3Slave::S_IdentItem kIdentification[] = {
    {0x00030514, 0, true, true},    // S-0-1300.0.3 vendor code
    {0x00050514, 40, true, true},   // S-0-1300.0.5 vendor device id
    {0x00090514, 40, false, true},  // S-0-1300.0.9 firmware version
    {0x000A0514, 40, false, false},  // S-0-1300.0.10 boot loader version
    {0x000C0514, 80, false, true},  // S-0-1300.0.12 controller serial number
    {0x00030516, 40, false, true},  // S-0-1302.0.3 application type
    {0x00008407, 40, false, false},  // P-0-1031 FPGA version
    {0x00080514, 40, false, true},  // S-0-1300.0.8 hardware version
    {0x00040514, 40, false, false},  // S-0-1300.0.4 controller type
};

// Applies to each single read, so a slave that answers none of the nine items can use it up nine
// times.
constexpr int32_t kIdentificationTimeout = 10000;
// The low word holds the parameter number and the byte above it the last part: 0x0403 is 1027 and
// 0x01 is the element 1. Bit 15 marks a P parameter, so 0x8407 in the table is P-0-1031.
constexpr uint32_t kIdnNrtMtu = 0x00010403;  // S-0-1027.0.1

// Copies a text of at most uBytes bytes into a field and terminates it.
void SetText(char* pcField, size_t uFieldSize, const void* pvText, size_t uBytes) {
  const size_t u = std::min(uBytes, uFieldSize - 1);
  std::memcpy(pcField, pvText, u);
  pcField[u] = '\0';
}

}  // namespace

CL_Sercos3Slave::CL_Sercos3Slave(CL_Sercos3* pSercos3, uint16_t uwTopologicalAddress, uint16_t uwSercosAddress,
                                 CL_ErrorController* pErrorController)
    : m_uwTopologicalAddress(uwTopologicalAddress),
      m_uwSercosAddress(uwSercosAddress),
      m_pSercos3(pSercos3),
      m_pErrorController(pErrorController) {
  // Comes first, so every member it covers has a defined value before the type is chosen. The type
  // itself is not touched by it.
  ReinitMembers();
  // A request record exists for every address the driver can serve; a
  // slave without one cannot carry service data and stays inactive.
  if (pSercos3 != nullptr && uwTopologicalAddress != 0 && uwTopologicalAddress <= CL_Sercos3::kMaxSlaves) {
    m_lSlaveType = SERCOS_SLAVETYPE_ACTIVE;
    // Addresses count from 1 and the records from 0, so address 1 uses record 0.
    m_pQSMD_svcMacro = &pSercos3->m_arSvcMacro[uwTopologicalAddress - 1];
  } else {
    m_lSlaveType = SERCOS_SLAVETYPE_INACTIVE;
  }
  // Created for inactive slaves as well, so m_pServiceTransfer is set in every slave whose
  // constructor has finished. The constructor passes on std::bad_alloc.
  m_pServiceTransfer = new CL_Sercos3ServiceTransfer(pErrorController);
  if (pSercos3 == nullptr) {
    ReportError(kErrNull, "pSercos3");
    S3SLAVE_LOG(1, "ERROR: %s - pSercos3==NULL\n", __PRETTY_FUNCTION__);
  }
}

// The queue and the gate exist only after InitSlave has run for a type that uses them, hence the
// tests. The transfer record is owned by the slave; the master, the device and the error
// controllers are not deleted here.
CL_Sercos3Slave::~CL_Sercos3Slave() {
  if (m_pServiceTransferMsgQueue != nullptr) msgQDelete(m_pServiceTransferMsgQueue);
  if (m_pServiceChannelSem != nullptr) semDelete(m_pServiceChannelSem);
  delete m_pServiceTransfer;
  SvcLogFree();
}

void CL_Sercos3Slave::CycleRead() {}

// Sets bit 0 of the first MDT word and flips bit 1, leaving the others alone: 0x0000 becomes
// 0x0003, then 0x0001, then 0x0003 again. The flip depends on the word left by the last call, so a
// second call in the same cycle would undo it. Without a connection nothing is written.
void CL_Sercos3Slave::CycleWrite() {
  const S_Sercos3TelMgmt* pMdt = GetMdtManagementRef();
  if (pMdt == nullptr || pMdt->pucData == nullptr || pMdt->ulLength < 2) return;
  uint16_t uw;
  // Copied bytewise, because pucData is a byte pointer and need not be aligned for a 16-bit
  // access.
  std::memcpy(&uw, pMdt->pucData, 2);
  uw = static_cast<uint16_t>((uw | 0x1) ^ 0x2);
  std::memcpy(pMdt->pucData, &uw, 2);
}

// This and the other Tasks functions below only log and report success. ExecuteAdditionalTasks
// keeps their result in m_lTaskResult.
int32_t CL_Sercos3Slave::TasksBeforePhase0(int32_t lPreviousPhase) {
  S3SLAVE_LOG(5, "%s slave=%d previous phase=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress, lPreviousPhase);
  return 0;
}

int32_t CL_Sercos3Slave::TasksPhase0(int32_t lPreviousPhase) {
  S3SLAVE_LOG(5, "%s slave=%d previous phase=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress, lPreviousPhase);
  return 0;
}

int32_t CL_Sercos3Slave::TasksPhase1() {
  S3SLAVE_LOG(5, "%s slave=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress);
  return 0;
}

int32_t CL_Sercos3Slave::TasksPhase2() {
  S3SLAVE_LOG(5, "%s slave=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress);
  return 0;
}

int32_t CL_Sercos3Slave::TasksPhase3() {
  S3SLAVE_LOG(5, "%s slave=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress);
  return 0;
}

int32_t CL_Sercos3Slave::TasksPhase4() {
  S3SLAVE_LOG(5, "%s slave=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress);
  return 0;
}

// Shared by the constructor, InitSlave and the change to phase 0. It resets what a run-up finds
// out, but keeps the addresses, the slave type, the gate and the queue.
void CL_Sercos3Slave::ReinitMembers() {
  m_bRealTimeDataAccess = false;
  m_uwVendorCode = 0;
  m_szControllerType[0] = m_szVendorDeviceId[0] = m_szFW_Version[0] = m_szHW_Version[0] = '\0';
  m_szBootloaderVersion[0] = m_szSerialNumberController[0] = m_szApplicationType[0] = m_szFPGA_Version[0] = '\0';
  m_lFWVersion = 0;
  m_ulServiceTransferQueued = 0;
  m_ulServiceTransferTaken = 0;
  m_FSM.pServiceTransfer = nullptr;
  m_FSM.lState = FSMSTATE_IDLE;
  m_FSM.ulCycles = 0;
  // -1 means no connection: the management references are then null, and CycleWrite does nothing
  // until an index is set again.
  m_wAtConnectionIndex = -1;
  m_wMdtConnectionIndex = -1;
}

int32_t CL_Sercos3Slave::InitSlave() {
  ReinitMembers();
  if (m_lSlaveType == SERCOS_SLAVETYPE_ACTIVE || m_lSlaveType == SERCOS_SLAVETYPE_INACTIVE) {
    // The gate is created once and kept over repeated calls, so a task that uses it never loses
    // the object. Virtual and disabled slaves get neither gate nor queue.
    if (m_pServiceChannelSem == nullptr) m_pServiceChannelSem = semBCreate(SEM_Q_FIFO, SEM_FULL);
    // The queue is replaced, not emptied, so messages from an earlier run-up are dropped along
    // with the old queue.
    if (m_pServiceTransferMsgQueue != nullptr) msgQDelete(m_pServiceTransferMsgQueue);
    m_pServiceTransferMsgQueue = msgQCreate(kQueueMessages, sizeof(uint32_t), MSG_Q_FIFO);
    // The channel starts closed until the master opens it.
    if (m_pServiceChannelSem != nullptr) semTake(m_pServiceChannelSem, NO_WAIT);
  }
  return 0;
}

// Notes the phase and does no bus work. Slaves of type none or disabled keep their old m_lPhase.
// The result is 0 in every case, so a problem shows only in the error controller and the log.
int32_t CL_Sercos3Slave::ChangePhase(int32_t lPhase) {
  switch (m_lSlaveType) {
    case SERCOS_SLAVETYPE_NONE:
    case SERCOS_SLAVETYPE_DISABLED:
      break;
    case SERCOS_SLAVETYPE_ACTIVE:
    case SERCOS_SLAVETYPE_INACTIVE:
      if (lPhase < 0 || lPhase > 4) ReportError(kErrPhase, "Unhand Phase%d", lPhase);
      m_lPhase = lPhase;
      break;
    case SERCOS_SLAVETYPE_VIRTUAL:
      m_lPhase = lPhase;
      break;
    default:
      ReportError(kErrSlaveType, "Unhand Sl Type6");
      S3SLAVE_LOG(1, "ERROR: %s - unhandled slave type %d\n", __PRETTY_FUNCTION__, m_lSlaveType);
      break;
  }
  return 0;
}

// Returns nothing; the outcome is left in m_lTaskResult. Where a phase has a driver part, it runs
// first, and the hook follows only if that part gave 0. A phase without a case leaves the previous
// result standing.
void CL_Sercos3Slave::ExecuteAdditionalTasks(int32_t lPreviousPhase, int32_t lPhase) {
  switch (lPhase) {
    case 0:
      // The order matters: this step resets the members, so values set by the hook would be lost
      // if it ran first.
      m_lTaskResult = SercosDriverTasksPhase0();
      if (m_lTaskResult == 0) m_lTaskResult = TasksPhase0(lPreviousPhase);
      break;
    case 1:
      m_lTaskResult = TasksPhase1();
      break;
    case 2:
      m_lTaskResult = SercosDriverTasksPhase2();
      if (m_lTaskResult == 0) m_lTaskResult = TasksPhase2();
      break;
    case 3:
      m_lTaskResult = SercosDriverTasksPhase3();
      if (m_lTaskResult == 0) m_lTaskResult = TasksPhase3();
      break;
    case 4:
      m_lTaskResult = TasksPhase4();
      break;
    // Not a bus phase, but the code for the step before phase 0.
    case 10:
      m_lTaskResult = TasksBeforePhase0(lPreviousPhase);
      break;
    default:
      break;
  }
}

int32_t CL_Sercos3Slave::SercosDriverTasksPhase0() {
  ReinitMembers();
  return 0;
}

// Reports success whatever the reads returned, since a slave may lack some of the items; an unread
// text simply stays empty.
int32_t CL_Sercos3Slave::SercosDriverTasksPhase2() {
  ReadIdentification();
  return 0;
}

int32_t CL_Sercos3Slave::SercosDriverTasksPhase3() {
  S3SLAVE_LOG(5, "%s slave=%d\n", __PRETTY_FUNCTION__, m_uwTopologicalAddress);
  return 0;
}

void CL_Sercos3Slave::ReadIdentification() {
  m_uwVendorCode = 0;
  m_lFWVersion = 0;
  m_szControllerType[0] = m_szVendorDeviceId[0] = m_szFW_Version[0] = m_szHW_Version[0] = '\0';
  m_szBootloaderVersion[0] = m_szSerialNumberController[0] = m_szApplicationType[0] = m_szFPGA_Version[0] = '\0';
  // Runs parallel to kIdentification, so an item added or moved there must be added or moved here
  // too. The first entry is null because the vendor code is a number, not a text. Each field must
  // hold the item's bytes plus a terminator.
  char* const apcField[] = {nullptr,
                            m_szVendorDeviceId,
                            m_szFW_Version,
                            m_szBootloaderVersion,
                            m_szSerialNumberController,
                            m_szApplicationType,
                            m_szFPGA_Version,
                            m_szHW_Version,
                            m_szControllerType};
  for (size_t i = 0; i < std::size(kIdentification); i++) {
    const S_IdentItem& item = kIdentification[i];
    // Uses the vendor code from the first item, which is why that item must stay at the head of
    // the table. Until it has been read the code is 0 and the vendor rule does not apply.
    const bool bShow = item.bShowAlways || (item.bShowIfVendor1 && m_uwVendorCode == 1);
    int32_t lResult;
    if (item.uwBytes == 0) {
      uint16_t uwVendorCode = 0;
      lResult = ServiceDataReadUser2(item.ulIdn, &uwVendorCode, kIdentificationTimeout, !bShow);
      if (lResult == 0) m_uwVendorCode = uwVendorCode;
    } else {
      // 41 words are 82 bytes, enough for the longest item of 80. A longer item in the table needs
      // a larger buffer.
      uint16_t auwText[41] = {};
      uint16_t uwAct = 0;
      uint16_t uwMax = 0;
      lResult = ServiceDataReadVariableUser(item.ulIdn, auwText, item.uwBytes, &uwAct, &uwMax,
                                            kIdentificationTimeout, !bShow);
      if (lResult == 0) {
        // The length reported by the slave is limited to the bytes requested: 120 reported for an
        // 80-byte item gives 80.
        SetText(apcField[i], static_cast<size_t>(item.uwBytes) + 1, auwText, std::min(uwAct, item.uwBytes));
        // Comparing the pointers picks out the firmware item without depending on its place in the
        // table.
        if (apcField[i] == m_szFW_Version) m_lFWVersion = VersionToInt32(m_szFW_Version);
      }
    }
    if (lResult != 0)
      S3SLAVE_LOG(3, "optional ServiceDataReadVariableUser(lItemtNumber=%d,...) warning=%d\n",
                  static_cast<int>(item.ulIdn), lResult);
  }
}

// Returns a pointer into the master's table, or null while no connection is assigned; callers have
// to test it.
S_Sercos3TelMgmt* CL_Sercos3Slave::GetAtManagementRef() const {
  if (m_pSercos3 == nullptr || m_wAtConnectionIndex < 0 || m_wAtConnectionIndex >= CL_Sercos3::kMaxSlaves)
    return nullptr;
  return &m_pSercos3->m_arATMgmt[m_wAtConnectionIndex];
}

S_Sercos3TelMgmt* CL_Sercos3Slave::GetMdtManagementRef() const {
  if (m_pSercos3 == nullptr || m_wMdtConnectionIndex < 0 || m_wMdtConnectionIndex >= CL_Sercos3::kMaxSlaves)
    return nullptr;
  return &m_pSercos3->m_arMDTMgmt[m_wMdtConnectionIndex];
}

uint16_t CL_Sercos3Slave::GetAtCyclicDataRef(int32_t i) const {
  const S_Sercos3TelMgmt* pAt = GetAtManagementRef();
  if (pAt == nullptr || pAt->pucData == nullptr || i < 0) return 0;
  if (i > static_cast<int32_t>(pAt->ulLength / 2) - 2) return 0;
  uint16_t uw;
  // The first two words of the telegram are skipped, so i = 0 reads bytes 4 and 5.
  std::memcpy(&uw, pAt->pucData + 2 * (static_cast<size_t>(i) + 2), 2);
  return uw;
}

// The driver's array counts from 0. An unusable address gives 0, which a caller cannot tell from a
// status word that is 0.
uint16_t CL_Sercos3Slave::GetDeviceStatusWord() const {
  if (m_pSercos3 == nullptr || m_uwTopologicalAddress == 0 || m_uwTopologicalAddress > QSMD_MAX_SLAVES) return 0;
  return m_pSercos3->m_QSMD_Instance.arDevStatus[m_uwTopologicalAddress - 1];
}

uint16_t CL_Sercos3Slave::GetDeviceCtrlWord() const {
  if (m_pSercos3 == nullptr || m_uwTopologicalAddress == 0 || m_uwTopologicalAddress > QSMD_MAX_SLAVES) return 0;
  return m_pSercos3->m_QSMD_Instance.arDevControl[m_uwTopologicalAddress - 1];
}

// Takes effect for active slaves only; for other types the flag stays as it is and the result is
// still 0.
int32_t CL_Sercos3Slave::EnableRealTimeDataAccess() {
  if (m_lSlaveType == SERCOS_SLAVETYPE_ACTIVE) m_bRealTimeDataAccess = true;
  return 0;
}

int32_t CL_Sercos3Slave::DisableRealTimeDataAccess() {
  m_bRealTimeDataAccess = false;
  return 0;
}

// A null device undoes the binding and also clears the log address and the error controller, so
// nothing of the former device is left. The slave does not own the device.
void CL_Sercos3Slave::BindDevice(CL_SercosDevice* pDevice, int32_t lLogAdr, CL_ErrorController* pDeviceErrors) {
  m_pDevice = pDevice;
  m_lDeviceLogAdr = pDevice != nullptr ? lLogAdr : 0;
  m_pDeviceErrorController = pDevice != nullptr ? pDeviceErrors : nullptr;
}

int32_t CL_Sercos3Slave::GetDeviceLogAdr() const { return m_pDevice != nullptr ? m_lDeviceLogAdr : 0; }

// All bits of the mask must be set: mask 0x6 against 0x2 gives false.
bool CL_Sercos3Slave::TestSCP(uint32_t ulMask) const {
  if (m_pSercos3 == nullptr || m_uwTopologicalAddress == 0 || m_uwTopologicalAddress > QSMD_MAX_SLAVES) return false;
  return (m_pSercos3->m_QSMD_Instance.rPriv.aulSCPBits[m_uwTopologicalAddress - 1] & ulMask) == ulMask;
}

uint32_t CL_Sercos3Slave::Identify(bool bOn) {
  if (m_pSercos3 == nullptr) return QSMD_SYSTEM_ERROR;
  return QSMD_IdentifySlave(&m_pSercos3->m_QSMD_Instance, static_cast<uint16_t>(m_uwTopologicalAddress - 1),
                            bOn ? 1 : 0);
}

int32_t CL_Sercos3Slave::VersionToInt32(const char* pcText) {
  char ac[25] = {};
  // At most 24 characters go into the zeroed 25, so the copy is always terminated. The caller's
  // text is not changed by the blanking.
  if (pcText != nullptr) std::strncpy(ac, pcText, 24);
  const size_t uLength = std::strlen(ac);
  if (uLength < 6) {
    for (size_t i = 0; i < 6 && i < uLength; i++)
      if (ac[i] == '.') ac[i] = ' ';
    // Starting at -1 lets the range check catch a number that sscanf did not find.
    int iXx = -1;
    int iYy = -1;
    std::sscanf(ac, "%d %d", &iXx, &iYy);
    if (iXx > 99 || iYy < 0 || iYy > 99) return -1;
    return iXx * 100 + iYy;
  }
  for (size_t i : {0u, 3u, 6u, 9u})
    if (i < uLength) ac[i] = ' ';
  int iFx = -1;
  int iXx = -1;
  int iYy = -1;
  int iZz = -1;
  std::sscanf(ac, "%d %d %d %d", &iFx, &iXx, &iYy, &iZz);
  if (iXx > 99 || iYy < 0 || iYy > 99 || iZz < 0 || iZz > 99) return -1;
  return iFx * 1000000 + iXx * 10000 + iYy * 100 + iZz;
}

// Writes only if the slave reports the capability; otherwise it returns kErrNoScpNrt without using
// the service channel.
int32_t CL_Sercos3Slave::WriteNRTChannelMTUIDN(uint16_t uwNRTChannelMTU) {
  if (TestSCP(kScpNrt)) {
    int32_t lCycleMs = g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
    // Keeps the timeout above from shrinking to 0 with an unset cycle time. At a clock rate of
    // 1000 and a cycle time of 2 the write gets 2000.
    if (lCycleMs < 1) lCycleMs = 1;
    return ServiceDataWriteUser2(kIdnNrtMtu, uwNRTChannelMTU, Sercos3ClockRate() * lCycleMs);
  }
  S3SLAVE_LOG(1,
              "WriteNRTChannelMTUIDN(uwNRTChannelMTU=%d=%p): Wrong Slave-Firmware Version (SCP_NRT not supported!), "
              "IDN=%d;\n",
              uwNRTChannelMTU, reinterpret_cast<void*>(static_cast<uintptr_t>(uwNRTChannelMTU)),
              static_cast<int>(kIdnNrtMtu));
  return kErrNoScpNrt;
}

void CL_Sercos3Slave::Show() const {
  // The index is the type code, and a null entry is a code without a name. Code 3 and code 9 both
  // print as unknown, the first through its null entry, the second through the range check below.
  static const char* const apcType[] = {"none", "active", "inactive", nullptr, "virtual",
                                        nullptr, nullptr, nullptr, "disabled"};
  std::printf("Slave:\n");
  std::printf("top. address:%d\n", m_uwTopologicalAddress);
  const char* pcType = m_lSlaveType >= 0 && m_lSlaveType <= 8 ? apcType[m_lSlaveType] : nullptr;
  if (pcType != nullptr)
    std::printf(" Type            : %s\n", pcType);
  else
    std::printf(" Type            : unknown (Code %d)\n", m_lSlaveType);
}

// Sends two messages, the code and then the text, both under the log address of the bound device,
// or 0 without one. Text beyond 63 characters is cut. Without an error controller the report is
// dropped.
void CL_Sercos3Slave::ReportError(int32_t lCode, const char* pcFormat, ...) {
  if (m_pErrorController == nullptr) return;
  char ac[64];
  va_list args;
  va_start(args, pcFormat);
  std::vsnprintf(ac, sizeof(ac), pcFormat, args);
  va_end(args);
  const int lLogAdr = GetDeviceLogAdr();
  m_pErrorController->InsertMsgNonBlock(0, lLogAdr, "Err %d", lCode);
  // Passed through "%s", so a percent sign in the finished text is not taken as a format again.
  m_pErrorController->InsertMsgNonBlock(1, lLogAdr, "%s", ac);
}

// Takes the gate for one requester. -1 means either that InitSlave has not created it or that the
// time ran out; in both cases the caller does not hold it and must not release it.
int32_t CL_Sercos3Slave::ServiceChannelReserve(int32_t lTimeout) {
  if (m_pServiceChannelSem == nullptr) return -1;
  return semTake(m_pServiceChannelSem, lTimeout) == OK ? 0 : -1;
}

// Closing the channel is the same as reserving it without giving it back: requesters find the gate
// taken until ServiceChannelEnable.
int32_t CL_Sercos3Slave::ServiceChannelDisable(int32_t lTimeout) { return ServiceChannelReserve(lTimeout); }

// Giving a gate that is already open leaves it open once, as a binary semaphore does not count; a
// second release does not let two requesters in.
int32_t CL_Sercos3Slave::ServiceChannelRelease() {
  if (m_pServiceChannelSem == nullptr) return -1;
  return semGive(m_pServiceChannelSem) == OK ? 0 : -1;
}

// Also the first opening after InitSlave, which leaves the gate taken.
int32_t CL_Sercos3Slave::ServiceChannelEnable() { return ServiceChannelRelease(); }
