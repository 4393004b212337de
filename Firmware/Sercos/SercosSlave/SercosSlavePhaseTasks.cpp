// The slave's additional tasks per phase and the base's share of them:
// phase 0 forgets the last run-up, phase 2 takes the identification of
// the slave and checks its firmware, phase 3 checks its address.
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "Quorvane.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
#include "SercosSlaveDebug.h"

namespace {

// A controller build above this accepts every slave firmware.
constexpr uint32_t kAcceptAllBuild = 80;

// At most 40 characters of a text of the same size, always ended.
void CopyText(char* pcTo, const char* pcFrom) {
  std::snprintf(pcTo, CL_SercosSlave::kIdTextSize, "%.*s", CL_SercosSlave::kIdTextSize - 1, pcFrom);
}

}  // namespace

void CL_SercosSlave::ExecuteAdditionalTasks(int lPreviousPhase, int lPhase) {
  switch (lPhase) {
    case 0:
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
    case 5:
      m_lTaskResult = TasksPhase5();
      break;
    case 6:
      m_lTaskResult = TasksPhase6();
      break;
    case 10:
      m_lTaskResult = TasksBeforePhase0(lPreviousPhase);
      break;
    default:
      // 7, 8, 9 and the rest: nothing to do, the last result stays.
      break;
  }
}

int32_t CL_SercosSlave::SercosDriverTasksPhase0() {
  ResetDriveAddress();
  ReinitMembers();
  return 0;
}

int32_t CL_SercosSlave::SercosDriverTasksPhase2() {
  m_szFW_Version[0] = '\0';
  m_lFWVersion = 0;
  m_szBootloaderVersion[0] = '\0';
  if (m_lSlaveType == SLAVETYPE_ACTIVE) {
    const CL_Sercos3Slave* p = Sercos3Slave();
    if (p == nullptr) {
      m_pErrorController->InsertMsg(ERRBIT_FIRMWARE, m_lLogAdr, "%s", "int. 1");
      return ERR_FIRMWARE;
    }
    m_lFWVersion = p->m_lFWVersion;
    CopyText(m_szFW_Version, p->m_szFW_Version);
    CopyText(m_szBootloaderVersion, p->m_szBootloaderVersion);
    CopyText(m_szControllerType, p->m_szControllerType);
    CopyText(m_szVendorDeviceId, p->m_szVendorDeviceId);
    m_uwPhysicalPosition = p->m_uwTopologicalAddress;
    if (!m_bCheckFirmwareVersion) return 0;
    if (m_bRejectBuildFirmware && std::strstr(m_szFW_Version, "BLD") != nullptr) {
      m_pErrorController->InsertMsgText(ERRBIT_FIRMWARE, m_lLogAdr, false, "%s", m_szFW_Version);
      return ERR_FIRMWARE;
    }
    const uint32_t ulController = g_pQuorvane != nullptr ? g_pQuorvane->GetUINT32FWVersion() : 0;
    const int32_t lHigh = static_cast<int32_t>(ulController >> 24);
    const int32_t lMiddle = static_cast<int32_t>((ulController >> 16) & 0xFF);
    const uint32_t ulBuild = ulController & 0xFF;
    const bool bAccepted = (lHigh == m_lFWVersion / 1000000 && lMiddle >= (m_lFWVersion / 10000) % 100 &&
                            m_lFWVersion != -1) ||
                           ulBuild > kAcceptAllBuild || (m_lFWVersion != -1 && m_lFWVersion % 100 != 0);
    if (bAccepted) return 0;
    if (g_pQuorvane == nullptr) {
      CL_GlobalDebug::InsertMsgInternalSoftwareError(__func__, __LINE__);
      return 0;
    }
    int32_t lFDRStartMode = 0;
    g_pQuorvane->ReadParFDRStartMode(&lFDRStartMode);
    if (lFDRStartMode != 0 && m_bFirmwareCheckSkipOnce) {
      // With device replacement one unsupported version is let through.
      m_bFirmwareCheckSkipOnce = false;
      return 0;
    }
    if (E_DeviceType == DEVICE_PHYSICAL_DETECTION) return 0;
    m_pErrorController->InsertMsgText(ERRBIT_FIRMWARE, m_lLogAdr, false, "%s", m_szFW_Version);
    return ERR_FIRMWARE;
  }
  // A slave that is not on the bus shows the controller's version, marked.
  const bool bDisabled = m_lSlaveType == SLAVETYPE_DISABLED;
  const char* pcMark = bDisabled ? "disabled" : "virtual";
  char acVersion[kIdTextSize] = {};
  if (g_pQuorvane != nullptr) {
    g_pQuorvane->GetStringFWVersion(acVersion, kIdTextSize - 1);
    m_lFWVersion = static_cast<int32_t>(g_pQuorvane->GetUINT32FWVersionDecFormat());
  }
  // The mark from the eleventh character on, behind blanks when the text is shorter.
  const size_t ulLength = std::strlen(acVersion);
  for (size_t i = ulLength; i < 10; ++i) acVersion[i] = ' ';
  std::snprintf(acVersion + 10, sizeof acVersion - 10, "%s", pcMark);
  CopyText(m_szFW_Version, acVersion);
  CopyText(m_szBootloaderVersion, bDisabled ? "DRIVE_DISABLED" : "DRIVE_VIRTUAL");
  char acId[kIdTextSize];
  std::snprintf(acId, sizeof acId, "%.*s %s", kIdTextSize - 2 - static_cast<int>(std::strlen(pcMark)),
                m_szExpectedVendorDeviceId, pcMark);
  CopyText(m_szControllerType, acId);
  CopyText(m_szVendorDeviceId, acId);
  return 0;
}

int32_t CL_SercosSlave::SercosDriverTasksPhase3() {
  SlaveBugfixSet();
  GetDriveAddress();
  SlaveBugfixReset();
  if (m_lErrDuplicateAddress == 2) {
    m_pErrorController->InsertMsg(ERRBIT_ADDRESS, m_lLogAdr, "Adr=%d", static_cast<int>(m_ulAddress));
    return ERR_DUPLICATE_ADDRESS;
  }
  return 0;
}
