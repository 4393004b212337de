// The drive functions that IEC programs and the run-up call on the drive.
#include "DriveOrim.h"
#include "SercosDevice.h"

void CL_DriveOrim::ReInitDeviceMembers(CL_SercosDevice* pDevice) {
  if (pDevice != nullptr) pDevice->ReInitObjParMembers();
}

int32_t CL_DriveOrim::OverloadOn() { return 0; }
int32_t CL_DriveOrim::OverloadOff() { return 0; }
int32_t CL_DriveOrim::OverloadLimit(double, double) { return 0; }
int32_t CL_DriveOrim::SetOverloadQuit(uint8_t) { return 0; }
int32_t CL_DriveOrim::OverloadState() { return 0; }
int32_t CL_DriveOrim::Overload(double, double, double, uint16_t) { return 0; }
int32_t CL_DriveOrim::SpeedTorqueCurveOff() { return 0; }
int32_t CL_DriveOrim::TorqueCamSet(double, double, double) { return 0; }
int32_t CL_DriveOrim::TorqueCamGet() { return 0; }
int32_t CL_DriveOrim::UzkInfluenceSet(bool) { return 0; }
int32_t CL_DriveOrim::BrakeReleaseSet(uint8_t) { return 0; }
// The switching frequency as the drive's code: 0, 1, 2 for 4, 8, 16 kHz.
int32_t CL_DriveOrim::PowerStageFrequencySet(uint16_t uwFrequencyCode) {
  static constexpr uint16_t auwKHz[] = {4, 8, 16};
  static constexpr int32_t kFWFirst = 1320000;
  if (!Calculated()) return 0;
  if (uwFrequencyCode >= 3) return -5;
  if (!Active() || m_lFWVersion < kFWFirst) return 0;
  return WriteWord(static_cast<uint16_t>(0x8000u | 1040u), auwKHz[uwFrequencyCode]);
}
int32_t CL_DriveOrim::SetReadyOption(bool) { return 0; }
int32_t CL_DriveOrim::SetMotorNomCurrFactor(int32_t) { return 0; }
int32_t CL_DriveOrim::SetMotorless() { return 0; }
// Keeps the inertias the parameters give, so that none is lost before the
// conversion and its write are built.
int32_t CL_DriveOrim::SetJLoadAndJ_Gear(float fJLoad, float fJGear) {
  m_fJLoad = fJLoad;
  m_fJ_Gear = fJGear;
  return 0;
}
int32_t CL_DriveOrim::SetDrvEncSetPosition(double) { return 0; }
uint16_t CL_DriveOrim::GetDrvEncPositionGetState() { return 0; }
