/*
 * Reads the drive's inverter-enable setting in phase 3, compares it with the configured value and
 * raises a diagnosis where they differ. A successful write of the configured value repeats the
 * comparison at once. Both values are parameters, created only where the drive already has its
 * axis. The remaining operations mostly hand over to the integrated base, with this model's class
 * and axis type.
 */
#include "DriveKMR48.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Axis.h"
#include "Diag.h"
#include "Kel7NumPar.h"
#include "Sercos3Slave.h"

CL_DriveKMR48::CL_DriveKMR48(int lLogAdr)
    : CL_DriveIntegrated(lLogAdr, true, "KMR48", 5, true, true, DEVICE_DRIVE_MODEL_11) {}

CL_DriveKMR48::~CL_DriveKMR48() = default;

void CL_DriveKMR48::Init(CL_Axis* pAxis) {
  SetModelConstants();
  CL_DriveIntegrated::Init(pAxis);
  // In this state CheckInverterEnableConfig does not compare, so a configured value written before
  // the run-up raises no diagnosis.
  m_ParType = E_PAR_TYPE_DEFAULT_INITIALIZED;
}

void CL_DriveKMR48::ReInitMembers() {
  m_wBrakeRelease = 0;
  m_lFanTemp = 75;
  // -1 marks a setting not yet read; it equals neither permitted configuration, 0 or 1. The
  // configured value itself is not reset here.
  m_lInverterEnableState = -1;
  CL_DriveIntegrated::ReInitMembers();
}

int32_t CL_DriveKMR48::RegisterParameter() {
  const int32_t l = CL_DriveIntegrated::RegisterParameter();
  if (m_pAxis == nullptr) return l;
  auto par = [](int32_t lId) { return static_cast<int>(CL_Axis::kParType | static_cast<uint32_t>(lId)); };
  KeepIntegratedParameter(new (std::nothrow) CL_Kel7Int32Par(INT32_MIN, INT32_MAX, -1, par(0xB2), "AD",
                                                             "InverterEnableState", m_pAxis, &m_lInverterEnableState,
                                                             nullptr, nullptr, nullptr, nullptr));
  m_pInverterEnableConfigPar = new (std::nothrow)
      CL_Kel7Int32Par(0, 1, 1, par(0xB1), "EF", "InverterEnableConfig", m_pAxis, &m_lInverterEnableConfig, nullptr,
                      Kel7Methode(&CL_DriveKMR48::SetInverterEnableConfig), nullptr, this);
  KeepIntegratedParameter(m_pInverterEnableConfigPar);
  return l;
}

int32_t CL_DriveKMR48::TasksPhase3() {
  int32_t lRead = 0;
  if (m_pAxis != nullptr && m_pAxis->m_pSercos3Slave != nullptr) {
    // A read that fails leaves the drive's factory setting, enabled.
    uint16_t uw = 1;
    S_DriveServiceData st{S_DriveServiceData::READ, kIdnInverterEnable, true, &uw, sizeof uw, 0, ServiceTimeout()};
    lRead = m_pfnServiceData != nullptr ? m_pfnServiceData(this, st) : ServiceDataOnChannel(this, st);
    m_lInverterEnableState = lRead == 0 ? uw : 1;
  } else {
    m_lInverterEnableState = 1;
  }
  const int32_t lPhase = CL_DriveIntegrated::TasksPhase3();
  // Must follow the base's phase, because the comparison is made only in a parameter state above
  // 4.
  CheckInverterEnableConfig();
  // Not 0 when either failed, but after two failures the value is no longer one of the codes: -4 |
  // 3 gives -1.
  return lRead | lPhase;
}

// A state of 65535 against a configured 1 would need 17 characters; it becomes "65535(HW)!=1(C",
// 14 characters and the terminator.
void CL_DriveKMR48::FormatInverterEnableText(char (&ac)[kDiagTextSize], int32_t lState, int32_t lConfig) {
  // The state comes from the drive: a wide number is cut, never written
  // beyond the text.
  std::snprintf(ac, sizeof ac, "%d(HW)!=%d(Cfg)", static_cast<int>(lState), static_cast<int>(lConfig));
}

// The answer is 0 only for a difference; equal values give 1, just like a check that comes too
// early.
int32_t CL_DriveKMR48::CheckInverterEnableConfig() {
  if (m_lSlaveType != SLAVETYPE_ACTIVE || m_ParType <= E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3 ||
      m_lInverterEnableConfig == m_lInverterEnableState)
    return 1;
  char ac[kDiagTextSize];
  FormatInverterEnableText(ac, m_lInverterEnableState, m_lInverterEnableConfig);
  if (g_pDiag != nullptr) g_pDiag->InsertMsg(kDiagInverterEnableConfig, m_lLogAdr, ac);
  return 0;
}

int32_t CL_DriveKMR48::SetInverterEnableConfig(void* pBuffer) {
  if (m_pInverterEnableConfigPar == nullptr || pBuffer == nullptr) return 0;
  // A value outside 0..1 is refused and changes nothing.
  const int32_t l = m_pInverterEnableConfigPar->SchreibPar(pBuffer);
  if (l != 0) return l;
  // The result is dropped: a value that differs from the drive's is still kept, and the write
  // answers 0.
  CheckInverterEnableConfig();
  return 0;
}

// Byte offsets count from the Sercos status word, so 6 skips that word and the two position words,
// 2 bytes each.
void CL_DriveKMR48::InitOrimStatuswort() { *AtDataWord(6) = 0x0012; }

int32_t CL_DriveKMR48::BrakeReleaseSetInterface(uint8_t ucRelease) { return BrakeReleaseSet(ucRelease); }
int32_t CL_DriveKMR48::SetBrakeCouplingTimeInterface(int32_t& rlTime) { return SetBrakeCouplingTime(&rlTime); }
int32_t CL_DriveKMR48::SetBrakeDisconnectionTimeInterface(int32_t& rlTime) {
  return SetBrakeDisconnectionTime(&rlTime);
}

void CL_DriveKMR48::SetResetDeviceDiagState(bool bSet) { SetResetModelDeviceDiagState(kClassId, bSet); }
void CL_DriveKMR48::CalculateRealTimeDataSize() { CalculateModelRealTimeDataSize(); }
int32_t CL_DriveKMR48::ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                           bool* pbFlag) {
  return ConfigureModelConnection(bConfigure, pMDT, pAT, pbFlag);
}

int32_t CL_DriveKMR48::ShowSercosParWrite() { return ShowModelSercosParWrite(); }

int32_t CL_DriveKMR48::ShowSercosParRead() { return ShowModelSercosParRead(); }

int32_t CL_DriveKMR48::ShowObjParWrite() { return ShowModelObjParWrite(); }

int32_t CL_DriveKMR48::ShowObjParRead() { return ShowModelObjParRead(); }

// The axis type forms the top byte of the device key: number 2 looks for 0x97000000 | 0x20000 =
// 0x97020000.
extern "C" int ShowDriveKMR48Par(int lNumber, int lLevel) {
  return CL_DriveIntegrated::ShowModelDrive(CL_DriveKMR48::kAxisType, lNumber, lLevel);
}
