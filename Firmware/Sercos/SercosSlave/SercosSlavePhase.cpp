// The slave's work in the phases of the Sercos III run-up: the handlers
// of the master's phase events, the additional tasks per phase and the
// base's own share of phases 0, 2 and 3.
#include <cstdio>
#include <cstring>

#include "GlobalDebug.h"
#include "Quorvane.h"
#include "Sercos3Slave.h"
#include "SercosDevice.h"
#include "SercosSlave.h"
// Last: the runtime's result macros must not meet the firmware's names.
#include "Sercos3PhaseEvent.h"

namespace {

constexpr int32_t kDeviceTypeNoVersionCheck = CL_SercosSlave::DEVICE_PHYSICAL_DETECTION;
// A controller build above this accepts every slave firmware.
constexpr int kAcceptAllAboveBuild = 80;
// The decimal form of a version: high, middle, low, build.
constexpr int32_t kHigh = 1000000;
constexpr int32_t kMiddle = 10000;
constexpr int32_t kLow = 100;

// One step's result into the record.
template <class R>
int32_t Step(R* pRecord, int32_t lResult, int32_t& rlLast) {
  if (lResult != 0) {
    pRecord->ulErrors++;
    pRecord->lLastErrorCode = lResult;
    rlLast = lResult;
  }
  return lResult;
}

// Copies a text of the Sercos III slave (its fields hold 41 bytes).
void CopyText(char (&acTo)[CL_SercosSlave::kIdTextSize], const char* pcFrom) {
  std::snprintf(acTo, sizeof acTo, "%s", pcFrom);
}

}  // namespace

int32_t CL_SercosSlave::TasksBeforePhase0(EVTPARAM_CmpOrimSercos3_TasksBeforePhase0* p) {
  if (p == nullptr) return ERR_NULL;
  int32_t lLast = 0;
  p->ulCount++;
  Step(p, TasksBeforePhase0(static_cast<int>(p->lOldPhase)), lLast);
  return lLast;
}

int32_t CL_SercosSlave::TasksPhase0(EVTPARAM_CmpOrimSercos3_TasksPhase0* p) {
  if (p == nullptr) return ERR_NULL;
  int32_t lLast = 0;
  p->ulCount++;
  if (Step(p, SercosDriverTasksPhase0(), lLast) == 0) Step(p, TasksPhase0(static_cast<int>(p->lOldPhase)), lLast);
  return lLast;
}

int32_t CL_SercosSlave::TasksPhase1(EVTPARAM_CmpOrimSercos3_TasksPhase1* p) {
  if (p == nullptr) return ERR_NULL;
  int32_t lLast = 0;
  p->ulCount++;
  Step(p, TasksPhase1(), lLast);
  return lLast;
}

int32_t CL_SercosSlave::TasksPhase2(EVTPARAM_CmpOrimSercos3_TasksPhase2* p) {
  if (p == nullptr) return ERR_NULL;
  int32_t lLast = 0;
  p->ulCount++;
  if (Step(p, SercosDriverTasksPhase2(), lLast) == 0) Step(p, TasksPhase2(), lLast);
  return lLast;
}

int32_t CL_SercosSlave::TasksPhase3(EVTPARAM_CmpOrimSercos3_TasksPhase3* p) {
  if (p == nullptr) return ERR_NULL;
  int32_t lLast = 0;
  p->ulCount++;
  // The base's own phase-3 task first, then the device type's.
  Step(p, CL_SercosSlave::TasksPhase3(), lLast);
  Step(p, TasksPhase3(), lLast);
  return lLast;
}

int32_t CL_SercosSlave::TasksPhase4(EVTPARAM_CmpOrimSercos3_TasksPhase4* p) {
  if (p == nullptr) return ERR_NULL;
  int32_t lLast = 0;
  p->ulCount++;
  // A run-up that reached phase 4 lets the next firmware refusal pass once
  // while a device replacement may be under way.
  if (Step(p, TasksPhase4(), lLast) == 0) m_bFirmwareCheckSkipOnce = true;
  return lLast;
}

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
  CL_Quorvane* pController = g_pQuorvane;
  const S_FWVersion stOwn = pController != nullptr ? *pController->GetStructFWVersionRef() : S_FWVersion{};
  const int32_t lOwnDecimal = stOwn.ucMajor * kHigh + stOwn.ucMinor * kMiddle + stOwn.ucThird * kLow + stOwn.ucFourth;

  if (m_lSlaveType == SLAVETYPE_ACTIVE) {
    CL_Sercos3Slave* p = m_pSercosDevice != nullptr ? m_pSercosDevice->m_pSercos3Slave : nullptr;
    if (p == nullptr) {
      m_pErrorController->InsertMsgNonBlock(ERRBIT_FIRMWARE, m_lLogAdr, "int. 1");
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
      m_pErrorController->InsertMsgNonBlock(ERRBIT_FIRMWARE, m_lLogAdr, "%s", m_szFW_Version);
      return ERR_FIRMWARE;
    }
    const int32_t lSlave = m_lFWVersion;
    const int32_t lSlaveHigh = lSlave / kHigh;
    const int32_t lSlaveMiddle = lSlave / kMiddle % 100;
    const int32_t lSlaveBuild = lSlave % kLow;
    const bool bAccepted = (stOwn.ucMajor == lSlaveHigh && stOwn.ucMinor >= lSlaveMiddle && lSlave != -1) ||
                           stOwn.ucFourth > kAcceptAllAboveBuild || lSlaveBuild != 0;
    if (bAccepted) return 0;
    if (pController == nullptr) {
      CL_GlobalDebug::InsertMsgInternalSoftwareError(__func__, __LINE__);
      return 0;
    }
    int32_t lStartMode = 0;
    pController->ReadParFDRStartMode(&lStartMode);
    if (lStartMode != 0 && m_bFirmwareCheckSkipOnce) {
      m_bFirmwareCheckSkipOnce = false;
      return 0;
    }
    if (E_DeviceType == kDeviceTypeNoVersionCheck) return 0;
    m_pErrorController->InsertMsgNonBlock(ERRBIT_FIRMWARE, m_lLogAdr, "%s", m_szFW_Version);
    return ERR_FIRMWARE;
  }

  // Disabled and virtual slaves show the controller's version with their
  // state in place of a slave's.
  const bool bDisabled = m_lSlaveType == SLAVETYPE_DISABLED;
  const char* pcState = bDisabled ? "disabled" : "virtual";
  char acOwn[kIdTextSize] = {};
  if (pController != nullptr) pController->GetStringFWVersion(acOwn, kIdTextSize - 1);
  acOwn[kIdTextSize - 1] = '\0';
  constexpr size_t kStateAt = 10;
  const size_t ulLength = std::strlen(acOwn);
  if (ulLength < kStateAt) std::memset(acOwn + ulLength, ' ', kStateAt - ulLength);
  std::snprintf(acOwn + kStateAt, sizeof acOwn - kStateAt, "%s", pcState);
  CopyText(m_szFW_Version, acOwn);
  m_lFWVersion = lOwnDecimal;
  CopyText(m_szBootloaderVersion, bDisabled ? "DRIVE_DISABLED" : "DRIVE_VIRTUAL");
  // The expected identification with the state behind it, cut to the field.
  char acId[sizeof m_szExpectedVendorDeviceId + kIdTextSize] = {};
  std::snprintf(acId, sizeof acId, "%s %s", m_szExpectedVendorDeviceId, pcState);
  acId[kIdTextSize - 1] = '\0';
  std::memcpy(m_szControllerType, acId, kIdTextSize);
  std::memcpy(m_szVendorDeviceId, acId, kIdTextSize);
  return 0;
}

int32_t CL_SercosSlave::SercosDriverTasksPhase3() {
  SlaveBugfixSet();
  GetDriveAddress();
  SlaveBugfixReset();
  if (m_lErrDuplicateAddress == 2) {
    m_pErrorController->InsertMsgNonBlock(ERRBIT_ADDRESS, m_lLogAdr, "Adr=%d", static_cast<int>(m_ulAddress));
    return ERR_DUPLICATE_ADDRESS;
  }
  return 0;
}
