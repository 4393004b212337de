/*
 * Fits the shared integrated drive to one model by passing that model's class id, axis type and
 * expected device text to the common code. Most overrides only forward to a method of
 * CL_DriveIntegrated. Behaviour of its own lies in the fan temperature, which is held locally and
 * written to the drive depending on the parameter state, and in the start value of the ORIM status
 * word.
 */
#include "DriveDx9.h"

#include <cstdio>

#include "Axis.h"

CL_DriveDx9::CL_DriveDx9(int lLogAdr)
    : CL_DriveIntegrated(lLogAdr, true, "TVR48DxS", 6, true, true, DEVICE_DRIVE_MODEL_7) {}

CL_DriveDx9::~CL_DriveDx9() = default;

void CL_DriveDx9::Init(CL_Axis* pAxis) {
  // The model constants are set before the base Init runs, and the parameter state is set last,
  // after whatever the base did with it.
  SetModelConstants();
  CL_DriveIntegrated::Init(pAxis);
  m_ParType = E_PAR_TYPE_DEFAULT_INITIALIZED;
}

void CL_DriveDx9::ReInitMembers() {
  m_wBrakeRelease = 0;
  m_lFanTemp = 75;
  CL_DriveIntegrated::ReInitMembers();
}

int32_t CL_DriveDx9::RegisterParameter() { return CL_DriveIntegrated::RegisterParameter(); }

int32_t CL_DriveDx9::TasksPhase3() { return CL_DriveIntegrated::TasksPhase3(); }

int32_t CL_DriveDx9::FanTempSet(int32_t lTemperature) {
  // Up to and including this state the value is stored unclamped and not sent: 90 stays 90.
  if (m_ParType <= E_PAR_TYPE_DRIVE_VERSION_READ) {
    m_lFanTemp = lTemperature;
    return 0;
  }
  m_lFanTemp = lTemperature < kFanTempMin ? kFanTempMin : lTemperature > kFanTempMax ? kFanTempMax : lTemperature;
  if (m_lSlaveType != SLAVETYPE_ACTIVE) return 0;
  // The switch-on temperature and its hysteresis.
  uint16_t auw[2] = {static_cast<uint16_t>(m_lFanTemp), static_cast<uint16_t>(m_lFanTemp - 10)};
  // The lower clamp of 10 keeps the second word from going below 0: 80 is sent as 75 and 65, and 5
  // as 10 and 0. The request points at auw on the stack, so its data lasts only until this method
  // returns.
  S_DriveServiceData st{S_DriveServiceData::WRITE_VARIABLE, kIdnFanTemp, false, auw, sizeof auw, 0, ServiceTimeout()};
  return m_pfnServiceData != nullptr ? m_pfnServiceData(this, st) : ServiceDataOnChannel(this, st);
}

int32_t CL_DriveDx9::FanTempGet() { return m_lFanTemp; }

// Byte 6 of the receive image is where the AT layout of ConfigureModelConnection puts the ORIM
// status word.
void CL_DriveDx9::InitOrimStatuswort() { *AtDataWord(6) = 0x0012; }

int32_t CL_DriveDx9::BrakeReleaseSetInterface(uint8_t ucRelease) { return BrakeReleaseSet(ucRelease); }
int32_t CL_DriveDx9::SetBrakeCouplingTimeInterface(int32_t& rlTime) { return SetBrakeCouplingTime(&rlTime); }
int32_t CL_DriveDx9::SetBrakeDisconnectionTimeInterface(int32_t& rlTime) {
  return SetBrakeDisconnectionTime(&rlTime);
}

void CL_DriveDx9::SetResetDeviceDiagState(bool bSet) { SetResetModelDeviceDiagState(kClassId, bSet); }
void CL_DriveDx9::CalculateRealTimeDataSize() { CalculateModelRealTimeDataSize(); }
int32_t CL_DriveDx9::ConfigureConnection(bool bConfigure, QSMD_CONNECTION* pMDT, QSMD_CONNECTION* pAT,
                                           bool* pbFlag) {
  return ConfigureModelConnection(bConfigure, pMDT, pAT, pbFlag);
}

int32_t CL_DriveDx9::ShowSercosParWrite() { return ShowModelSercosParWrite(); }

int32_t CL_DriveDx9::ShowSercosParRead() { return ShowModelSercosParRead(); }

int32_t CL_DriveDx9::ShowObjParWrite() { return ShowModelObjParWrite(); }

int32_t CL_DriveDx9::ShowObjParRead() { return ShowModelObjParRead(); }

extern "C" int ShowDriveDx9Par(int lNumber, int lLevel) {
  return CL_DriveIntegrated::ShowModelDrive(CL_DriveDx9::kAxisType, lNumber, lLevel);
}
