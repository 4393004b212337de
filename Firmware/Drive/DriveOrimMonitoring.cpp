// The drive's monitoring values, read as parameters of its axis.
#include "DriveOrim.h"

#include <cstring>

int32_t CL_DriveOrim::GetMechVelocity(void*) { return 0; }
int32_t CL_DriveOrim::GetMechRefVelocity(void*) { return 0; }
int32_t CL_DriveOrim::GetVelocity(void*) { return 0; }
int32_t CL_DriveOrim::GetRefVelocityAccess(void*) { return 0; }
// External mode: the acceleration word the MDT carries; otherwise the
// generator's 24.8 acceleration per cycle².
int32_t CL_DriveOrim::GetRefAccelerationInUnitsPerS2(void* pBuffer) {
  if (pBuffer == nullptr) return 0;
  const double d = m_eRefAccelerationMode == REF_ACCELERATION_MODE_EXTERNAL
                       ? m_lRefAccWord * m_dAccDriveToUnits
                       : m_lRefAcceleration24_8 * m_dUnitsSecSecPerIncrCycCyc / 256.0;
  std::memcpy(pBuffer, &d, sizeof d);
  return 0;
}
int32_t CL_DriveOrim::GetEncoderPosition(void*) { return 0; }
int32_t CL_DriveOrim::GetTrackingDeviation(void*) { return 0; }
int32_t CL_DriveOrim::GetCurrent(void*) { return 0; }
int32_t CL_DriveOrim::GetPaTemp(void*) { return 0; }
int32_t CL_DriveOrim::GetBoardTemp(void*) { return 0; }
int32_t CL_DriveOrim::GetMotorTemp(void*) { return 0; }
int32_t CL_DriveOrim::GetEncoderTemp(void*) { return 0; }
int32_t CL_DriveOrim::GetI2t(void*) { return 0; }
int32_t CL_DriveOrim::GetDCBusVoltage(void*) { return 0; }
int32_t CL_DriveOrim::GetFeedBackCurrent(void*) { return 0; }
int32_t CL_DriveOrim::GetDeviceState(void*) { return 0; }
int32_t CL_DriveOrim::GetControlSupplyVoltage(void*) { return 0; }
int32_t CL_DriveOrim::GetPhaseUpCounter(void*) { return 0; }
int32_t CL_DriveOrim::GetMechanicalEnergy(void*) { return 0; }
int32_t CL_DriveOrim::GetDissipatedEnergyDrive(void*) { return 0; }
int32_t CL_DriveOrim::GetVizurudialEnergyDrive(void*) { return 0; }
int32_t CL_DriveOrim::GetMotorCommutationState(void*) { return 0; }
int32_t CL_DriveOrim::GetOperationalHours(void*) { return 0; }
int32_t CL_DriveOrim::PowerStageFrequency(void*) { return 0; }
