// The drive's monitoring values, read as parameters of its axis.
#include "DriveOrim.h"

#include <cstring>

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
