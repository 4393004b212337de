// The delays between the controller's positions and the drive shaft: what
// the drive reports, the shaft delays used to extrapolate positions to the
// shaft, the reference delay in cycles and the delay the drive announces as
// a position source.
#include "DriveOrim.h"

#include "DriveConvert.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3.h"

namespace {

// The 1 ms fallback also keeps the division in CalculateRefDelay defined while the global object
// does not exist.
double CycleTimeMs() {
  return g_pObjVerwObjektContr != nullptr ? static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime) : 1.0;
}

}  // namespace

int32_t CL_DriveOrim::GetDrivePosDelayTimes() {
  uint32_t ulRef = 0;
  uint32_t ulPos = 0;
  const int32_t lRefResult = ReadLong(kIdnRefPosDelay, &ulRef);
  // The second read runs even if the first fails, and the OR of both results is 0 only if both
  // succeeded.
  const int32_t lPosResult = ReadLong(kIdnPosDelay, &ulPos);
  // One value without the other would pair delays of different states.
  const bool bBoth = lRefResult == 0 && lPosResult == 0;
  if (bBoth) {
    m_lDriveRefPosDelayNS = static_cast<int32_t>(ulRef);
    m_ulDrivePosDelayNS = ulPos;
  }
  m_bPosDelayDataFromSercos = bBoth ? 1 : 0;
  return lRefResult | lPosResult;
}

double CL_DriveOrim::GetDrivePosDelayMS() {
  // Until both values have been read together, the configured constant stands in here, while the
  // reference delay counts as 0.
  if (m_bPosDelayDataFromSercos == 0) return m_dPositionToSercosDelayMsConst;
  return static_cast<double>(m_ulDrivePosDelayNS) / 1000000.0;
}

double CL_DriveOrim::GetDriveRefPosDelayMS() {
  if (m_bPosDelayDataFromSercos == 0) return 0.0;
  return static_cast<double>(m_lDriveRefPosDelayNS) / 1000000.0;
}

double CL_DriveOrim::GetPosDelayMS() {
  const double dDeadTimeUs = g_pSercos3 != nullptr ? g_pSercos3->GetDeadTimeUs() : 0.0;
  return CycleTimeMs() + dDeadTimeUs / 1000.0 + GetDriveRefPosDelayMS();
}

double CL_DriveOrim::SetShaftDelays() {
  if (m_lSlaveType != SLAVETYPE_ACTIVE) {
    SetMemberShaftDelays(0.0, 0.0, 0.0);
    return 0.0;
  }
  const double dATEndMs = g_pSercos3 != nullptr ? g_pSercos3->GetATEndTimeNs() * 0.000001 : 0.0;
  const double a = dATEndMs - GetDriveRefPosDelayMS() + m_dRefAccDelayMs;
  // With a 2 ms cycle, AT end 0.5 ms, reference delay 0.1 ms and acceleration delay -2 ms, a is
  // -1.6 ms and b is -5.6 ms.
  const double b = a - 2.0 * CycleTimeMs();
  const double c = dATEndMs + GetDrivePosDelayMS();
  SetMemberShaftDelays(c, b, a);
  return c;
}

void CL_DriveOrim::SetMemberShaftDelays(double dShaftDelayMs, double dShaftRefDelayMs, double dRefExtrapolationMs) {
  m_dShaftDelay = dShaftDelayMs;
  m_dShaftRefDelay = dShaftRefDelayMs;
  // The two shaft delays stay in milliseconds; only the extrapolation time is kept in seconds.
  m_dShaftRefExtrapolation = dRefExtrapolationMs * 0.001;
}

void CL_DriveOrim::CalculateRefDelay() {
  const double dT = CycleTimeMs();
  // In cycles, less the one cycle: delays of 0.5 and 2.5 ms at a 2 ms cycle give (3 - 2) / 2 =
  // 0.5.
  m_dRefDelay = (GetDrivePosDelayMS() + GetDriveRefPosDelayMS() - dT) / dT;
  SetShaftDelays();
}

void CL_DriveOrim::SetRefAccelerationMode(E_REF_ACCELERATION_MODE eMode) {
  m_eRefAccelerationMode = eMode;
  // Must be set before SetShaftDelays, which adds it to the reference delay. The cycle time is
  // taken at this call.
  m_dRefAccDelayMs = eMode == REF_ACCELERATION_MODE_EXTERNAL ? 0.0 : -CycleTimeMs();
  SetShaftDelays();
}

void CL_DriveOrim::SetRefAccelerationInUnitsPerS2(double& rdAcc) {
  if (m_eRefAccelerationMode != REF_ACCELERATION_MODE_EXTERNAL) return;
  m_lRefAccWord = DriveTruncate<int32_t>(rdAcc * m_dAccUnitsToDrive);
}
