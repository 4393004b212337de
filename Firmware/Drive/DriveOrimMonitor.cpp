// The drive's motion and monitoring values, read as parameters of its
// axis. Each writes its value into the reader's buffer and answers 0: a
// read the drive does not answer leaves the row's fallback, never part of
// a value.
#include <cstring>

#include "Axis.h"
#include "DriveConvert.h"
#include "DriveOrim.h"
#include "ObjVerwObjektContr.h"
#include "taskLib.h"

namespace {

constexpr uint32_t P(uint32_t n) { return 0x8000u | n; }
constexpr uint32_t S(uint32_t n) { return n; }
// An extended IDN: the structure element in bits 16 to 23.
constexpr uint32_t Element(uint32_t ulIdn, uint32_t ulElement) { return ulElement << 16 | ulIdn; }

// The real-time drive datum's types that stand for a monitoring value.
constexpr int16_t kRtFeedBackCurrent = 2;
constexpr int16_t kRtBleeder = 3;
constexpr int16_t kRtDCBusVoltage = 4;
constexpr int16_t kRtI2t = 5;
constexpr int16_t kRtDeviceState = 6;
// The device state a disabled slave reports.
constexpr int16_t kDeviceStateDisabled = 2;

// The firmware above which each value can be read.
constexpr int32_t kFWFeedBackCurrent = 1011;
constexpr int32_t kFWPhaseUpCounter = 2379;
constexpr int32_t kFWControlSupplyVoltage = 2419;
constexpr int32_t kFWMechanicalEnergy = 1329999;
constexpr int32_t kFWDriveEnergies = 1339999;

template <typename T>
void Put(void* pBuffer, T v) {
  std::memcpy(pBuffer, &v, sizeof v);
}

}  // namespace

// ---------------------------------------------------------------------
// Helpers.

int16_t CL_DriveOrim::RtDriveDatum() const { return static_cast<int16_t>(GetAtWord(3)); }

bool CL_DriveOrim::Monitored() const { return VersionRead() && Active(); }

bool CL_DriveOrim::ReadMonitor(uint32_t ulIdn, void* pBuffer, uint16_t uwLength, bool bSercos3Slave) {
  uint8_t auc[8] = {};
  if (uwLength > sizeof auc) return false;
  if (ServiceData(S_DriveServiceData::READ, ulIdn, auc, uwLength, bSercos3Slave) != 0) return false;
  std::memcpy(pBuffer, auc, uwLength);
  return true;
}

void CL_DriveOrim::ReadTemperature(uint16_t uwIdn, void* pBuffer) {
  Put<int16_t>(pBuffer, 0);
  if (Monitored()) ReadMonitor(uwIdn, pBuffer, 2);
}

int32_t CL_DriveOrim::ScaledCurrentmA(int16_t wRaw) const {
  return DriveTruncate<int32_t>(wRaw * m_stSercos16BitEffectiveCurrentConversionFactor.dNormValue * 1000.0 *
                                m_dDirection);
}

// ---------------------------------------------------------------------
// Motion values.

int32_t CL_DriveOrim::GetMechVelocity(void* pBuffer) {
  Put(pBuffer, Velocity24_8ToUnitsSecDir(m_lMechVelocity24_8));
  return 0;
}

int32_t CL_DriveOrim::GetMechRefVelocity(void* pBuffer) {
  Put(pBuffer, Velocity24_8ToUnitsSecDir(m_lMechRefVelocity24_8));
  return 0;
}

int32_t CL_DriveOrim::GetVelocity(void* pBuffer) {
  Put(pBuffer, Velocity24_8ToUnitsSecDir(m_lVelocity24_8));
  return 0;
}

int32_t CL_DriveOrim::GetRefVelocityAccess(void* pBuffer) {
  Put(pBuffer, Velocity24_8ToUnitsSecNoDir(m_lRefVelocity24_8));
  return 0;
}

int32_t CL_DriveOrim::GetEncoderPosition(void* pBuffer) {
  Put(pBuffer, GetEncoderPositionValue());
  return 0;
}

// The reference that matches the actual position in time lies k cycles of
// the acceleration delay further back in the history.
int32_t CL_DriveOrim::GetTrackingDeviation(void* pBuffer) {
  if (!Monitored()) {
    Put(pBuffer, 0.0);
    return 0;
  }
  const double dT =
      g_pObjVerwObjektContr != nullptr ? static_cast<double>(CL_ObjVerwObjektContr::s_lSercosCycleTime) : 1.0;
  const int32_t k = DriveTruncate<int32_t>(m_dRefAccDelayMs / dT);
  uint32_t i = static_cast<uint32_t>(3 - static_cast<int64_t>(k));
  if (i > 4) i = 4;
  // A delay of three cycles or more would ask for the entry before the
  // newest: the newest pair is the nearest there is.
  if (i < 1) i = 1;
  taskLock();
  const int32_t a = m_lRefPosition[i];
  const int32_t b = m_lRefPosition[i - 1];
  const int32_t lPos = m_lPosition[0];
  taskUnlock();
  // Increments wrap at 32 bits, as the drive's words do.
  const int32_t lDiff = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
  const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(a) +
                                         static_cast<uint32_t>(DriveTruncate<int32_t>(m_dRefDelay * lDiff)));
  Put(pBuffer, Incr2UnitsNoDir(static_cast<int32_t>(static_cast<uint32_t>(r) - static_cast<uint32_t>(lPos))));
  return 0;
}

int32_t CL_DriveOrim::GetCurrent(void* pBuffer) {
  Put<int32_t>(pBuffer, Monitored() ? ScaledCurrentmA(RtDriveDatum()) : 0);
  return 0;
}

// ---------------------------------------------------------------------
// Monitoring values.

int32_t CL_DriveOrim::GetPaTemp(void* pBuffer) {
  ReadTemperature(static_cast<uint16_t>(P(641)), pBuffer);
  return RecordIecCall("GetPaTemp", 0);
}

int32_t CL_DriveOrim::GetBoardTemp(void* pBuffer) {
  ReadTemperature(static_cast<uint16_t>(P(640)), pBuffer);
  return RecordIecCall("GetBoardTemp", 0);
}

int32_t CL_DriveOrim::GetMotorTemp(void* pBuffer) {
  ReadTemperature(static_cast<uint16_t>(P(130)), pBuffer);
  return RecordIecCall("GetMotorTemp", 0);
}

int32_t CL_DriveOrim::GetEncoderTemp(void* pBuffer) {
  ReadTemperature(static_cast<uint16_t>(P(642)), pBuffer);
  return RecordIecCall("GetEncoderTemp", 0);
}

// The temperatures as their 32-bit parameters: the drive's 16 bits
// sign-extended, so that no half of the reader's value is left over.
int32_t CL_DriveOrim::Temperature32(int32_t (CL_DriveOrim::*pfnGet)(void*), void* pBuffer) {
  int16_t w = 0;
  const int32_t lResult = (this->*pfnGet)(&w);
  Put<int32_t>(pBuffer, w);
  return lResult;
}

int32_t CL_DriveOrim::GetPaTempPar(void* pBuffer) { return Temperature32(&CL_DriveOrim::GetPaTemp, pBuffer); }
int32_t CL_DriveOrim::GetBoardTempPar(void* pBuffer) { return Temperature32(&CL_DriveOrim::GetBoardTemp, pBuffer); }
int32_t CL_DriveOrim::GetMotorTempPar(void* pBuffer) { return Temperature32(&CL_DriveOrim::GetMotorTemp, pBuffer); }
int32_t CL_DriveOrim::GetEncoderTempPar(void* pBuffer) {
  return Temperature32(&CL_DriveOrim::GetEncoderTemp, pBuffer);
}

int32_t CL_DriveOrim::GetI2t(void* pBuffer) {
  uint16_t uw = 0;
  if (Monitored()) {
    if (m_wRT_DriveDataType == kRtI2t)
      uw = static_cast<uint16_t>(RtDriveDatum());
    else
      ReadMonitor(P(1014), &uw, sizeof uw);
  }
  Put<int32_t>(pBuffer, uw);
  return 0;
}

int32_t CL_DriveOrim::GetDCBusVoltage(void* pBuffer) {
  int32_t l = DriveTruncate<int32_t>(m_dZkValueDefaultConst);
  if (Monitored()) {
    uint16_t uw = 0;
    if (m_wRT_DriveDataType == kRtDCBusVoltage)
      l = static_cast<uint16_t>(RtDriveDatum());
    else if (ReadMonitor(S(380), &uw, sizeof uw))
      l = uw;
  }
  Put(pBuffer, l);
  return 0;
}

int32_t CL_DriveOrim::GetFeedBackCurrent(void* pBuffer) {
  if (VersionRead()) {
    if (!Active())
      m_wFeedBackCurrent = 0;
    else if (m_wRT_DriveDataType == kRtFeedBackCurrent)
      m_wFeedBackCurrent = RtDriveDatum();
    else if (m_lFWVersion > kFWFeedBackCurrent)
      ReadMonitor(P(629), &m_wFeedBackCurrent, sizeof m_wFeedBackCurrent);
  }
  Put<int32_t>(pBuffer, ScaledCurrentmA(m_wFeedBackCurrent));
  return 0;
}

int32_t CL_DriveOrim::GetDeviceState(void* pBuffer) {
  if (m_lSlaveType == SLAVETYPE_DISABLED) {
    m_wDeviceState = kDeviceStateDisabled;
  } else if (Monitored()) {
    if (m_wRT_DriveDataType == kRtDeviceState)
      m_wDeviceState = RtDriveDatum();
    else
      ReadMonitor(P(615), &m_wDeviceState, sizeof m_wDeviceState);
  }
  Put<int32_t>(pBuffer, m_wDeviceState);
  return 0;
}

int32_t CL_DriveOrim::GetControlSupplyVoltage(void* pBuffer) {
  float f = 0.0f;
  if (Monitored() && m_lFWVersion > kFWControlSupplyVoltage) {
    uint16_t uw = 0;
    if (ReadMonitor(P(671), &uw, sizeof uw)) f = static_cast<float>(uw / 1000.0);
  }
  Put(pBuffer, f);
  return 0;
}

int32_t CL_DriveOrim::GetPhaseUpCounter(void* pBuffer) {
  Put<uint32_t>(pBuffer, 0);
  if (Monitored() && m_lFWVersion > kFWPhaseUpCounter) ReadMonitor(P(666), pBuffer, 4);
  return 0;
}

int32_t CL_DriveOrim::GetMechanicalEnergy(void* pBuffer) {
  Put(pBuffer, 0.0);
  if (Monitored() && m_lFWVersion > kFWMechanicalEnergy) ReadMonitor(P(1045), pBuffer, 8);
  return 0;
}

int32_t CL_DriveOrim::GetDissipatedEnergyDrive(void* pBuffer) {
  Put(pBuffer, 0.0);
  if (Monitored() && m_lFWVersion > kFWDriveEnergies && AxisSercos3Slave() != nullptr)
    ReadMonitor(Element(P(1043), 1), pBuffer, 8, true);
  return 0;
}

int32_t CL_DriveOrim::GetVizurudialEnergyDrive(void* pBuffer) {
  Put(pBuffer, 0.0);
  if (Monitored() && m_lFWVersion > kFWDriveEnergies && AxisSercos3Slave() != nullptr)
    ReadMonitor(Element(P(1033), 1), pBuffer, 8, true);
  return 0;
}

int32_t CL_DriveOrim::GetMotorCommutationState(void* pBuffer) {
  Put<int16_t>(pBuffer, 0);
  if (Monitored() && m_lFWVersion > kFWDriveEnergies && AxisSercos3Slave() != nullptr)
    ReadMonitor(Element(P(1078), 2), pBuffer, 2, true);
  return 0;
}

int32_t CL_DriveOrim::GetOperationalHours(void* pBuffer) {
  Put<uint32_t>(pBuffer, 0);
  if (Monitored() && AxisSercos3Slave() != nullptr) ReadMonitor(Element(S(1300), 20), pBuffer, 4, true);
  return RecordIecCall("GetOperationalHours", 0);
}

int32_t CL_DriveOrim::PowerStageFrequency(void* pBuffer) {
  uint16_t uw = 0;
  if (Monitored() && AxisSercos3Slave() != nullptr) ReadMonitor(P(1040), &uw, sizeof uw, true);
  Put<uint32_t>(pBuffer, uw);
  return RecordIecCall("PowerStageFrequency", 0);
}

int32_t CL_DriveOrim::GetBleeder(void* pBuffer) {
  uint16_t uw = 0;
  if (VersionRead() && Detected()) {
    if (m_wRT_DriveDataType == kRtBleeder)
      uw = static_cast<uint16_t>(RtDriveDatum());
    else
      ReadMonitor(P(602), &uw, sizeof uw);
  }
  Put<uint32_t>(pBuffer, uw);
  return 0;
}
