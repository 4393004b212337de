// The generic drive's cyclic data: one 32-bit position command and one
// 32-bit position feedback at the configured places of its MDT and AT
// data, with the optional modulo range of the drive's position, and the
// answer of a drive that is not on the bus.
#include <cmath>
#include <cstring>

#include "DriveConvert.h"
#include "DriveSercDrv.h"
#include "Sercos3.h"

namespace {

constexpr double k2p32 = 4294967296.0;

int32_t MasterPhase() { return g_pSercos3 != nullptr ? g_pSercos3->m_lPhase : -1; }

int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t Shl8(int64_t d) { return static_cast<int32_t>(static_cast<uint32_t>(d) << 8); }

// Data word n (1 = the first behind the drive word) of an image.
uint16_t Word(const S_SercosSlaveImage& r, uint32_t n) {
  uint16_t uw;
  std::memcpy(&uw, &r.aucData[2 * (n - 1)], sizeof uw);
  return uw;
}

void SetWord(S_SercosSlaveImage& r, uint32_t n, uint16_t uw) { std::memcpy(&r.aucData[2 * (n - 1)], &uw, sizeof uw); }

}  // namespace

uint32_t CL_DriveSercDrv::ReadPositionFeedbackValue() const {
  const uint32_t n = m_uwPosFeedbackValOffset + 1u;
  return static_cast<uint32_t>(Word(m_ReceiveImage, n + 1)) << 16 | Word(m_ReceiveImage, n);
}

void CL_DriveSercDrv::WritePositionCommandValue() {
  const uint32_t n = m_uwPosCommandValOffset + 1u;
  SetWord(m_SendImage, n, static_cast<uint16_t>(m_lRefPosition[0]));
  SetWord(m_SendImage, n + 1, static_cast<uint16_t>(m_lRefPosition[0] >> 16));
}

void CL_DriveSercDrv::CycleRead() {
  CL_SercosSlave::CycleRead();
  if (m_lSlaveType != SLAVETYPE_ACTIVE || m_ParType <= E_PAR_TYPE_DRIVE_VERSION_READ) VirtualDevice();
  // Positions mean something only once the unit factors are computed.
  if (m_ParType <= E_PAR_TYPE_DRIVE_DATA_READ) return;
  const double dY = m_bYOffsetEnable ? YOffset() : 0.0;

  const int32_t lOld = m_lPosition[0];
  const int32_t lNew = static_cast<int32_t>(ReadPositionFeedbackValue());
  m_lPosition[1] = lOld;
  m_lPosition[0] = lNew;
  const int64_t d = static_cast<int64_t>(lNew) - lOld;
  m_lMechVelocity24_8 = Shl8(d);
  const uint32_t M = m_ulModuloValue;
  if (M == 0) {
    if (d < -(int64_t{1} << 31)) {
      m_dOffset += k2p32 * m_dUnitsPerIncrDirection;
    } else if (d > (int64_t{1} << 31)) {
      m_dOffset -= k2p32 * m_dUnitsPerIncrDirection;
    }
  } else {
    // A jump of more than half the range is a pass over the boundary;
    // exactly half is none.
    const int64_t h = M >> 1;
    if (d < -h) {
      m_lMechVelocity24_8 = Shl8(d + M);
      m_dOffset += static_cast<double>(M) * m_dUnitsPerIncrDirection;
    } else if (d > h) {
      m_lMechVelocity24_8 = Shl8(d - M);
      m_dOffset -= static_cast<double>(M) * m_dUnitsPerIncrDirection;
    }
  }
  m_dMechPos = lNew * m_dUnitsPerIncrDirection + m_dOffset;
  m_dShaftMechPos = m_dMechPos + 0.001 * m_dShaftDelay * Velocity24_8ToUnitsSecDir(m_lMechVelocity24_8);
  m_dPosition = m_dMechPos - dY;
  m_lVelocity24_8 = m_lMechVelocity24_8;
}

void CL_DriveSercDrv::CycleWrite() {
  // Nothing goes to the drive before its unit factors are computed.
  if (m_ParType <= E_PAR_TYPE_DRIVE_DATA_READ) return;
  AdvanceMechRefPos();

  // A reference that is no number or too far for 64 bits (a faulty
  // generator, an IEC value) cannot be truncated: the drive keeps the
  // command and the 24.8 values of the previous cycle.
  const S_DriveModuloCommand st =
      DriveModuloCommand((m_dMechRefPos + m_dRefOffset) / m_dUnitsPerIncrDirection, m_ulModuloValue);
  const bool bValid = st.bValid;
  if (!bValid) {
    m_lRefPosition[0] = m_lRefPosition[1];
  } else {
    if (st.dMoved != 0.0) m_dRefOffset += st.dMoved * m_dUnitsPerIncrDirection;
    m_lRefPosition[0] = st.lIncr;
    WritePositionCommandValue();
    m_lRefPos24_8Old = m_lRefPos24_8;
    m_lRefPos24_8 = st.lIncr24_8;
    // The modulo jump is no velocity.
    m_lMechRefVelocity24_8 = static_cast<int32_t>(static_cast<uint32_t>(Sub32(m_lRefPos24_8, m_lRefPos24_8Old)) +
                                                  static_cast<uint32_t>(st.lCorrection24_8));
  }

  const double dDelta = m_dRefPos - m_dRefPosOld;
  if (bValid) {
    const double dVel = 256.0 * dDelta / m_dUnitsPerIncr;
    if (std::isfinite(dVel)) {
      m_lRefVelocity24_8 = DriveLow32(dVel);
      m_lRefAcceleration24_8 = Sub32(m_lRefVelocity24_8, m_lRefVelocity24_8Old);
      m_lRefVelocity24_8Old = m_lRefVelocity24_8;
    }
  }
  PublishPosVel(dDelta);
  m_dRefPosOld = m_dRefPos;

  // A drive off the bus follows its command at once.
  if (m_lSlaveType != SLAVETYPE_ACTIVE) {
    const uint32_t nCmd = m_uwPosCommandValOffset + 1u;
    const uint32_t nFb = m_uwPosFeedbackValOffset + 1u;
    SetWord(m_ReceiveImage, nFb, Word(m_SendImage, nCmd));
    SetWord(m_ReceiveImage, nFb + 1, Word(m_SendImage, nCmd + 1));
  }
  CL_SercosSlave::CycleWrite();
}

double CL_DriveSercDrv::GetEncoderPositionValue() {
  const uint32_t ulResolution = m_ulFeedbackResolution != 0 ? m_ulFeedbackResolution : 1;
  return static_cast<double>(static_cast<uint32_t>(m_lPosition[0]) % ulResolution) * m_dUnitsPerIncr;
}

void CL_DriveSercDrv::VirtualDevice() {
  if (MasterPhase() != 4) {
    m_wSimulatedStatusWord = 0x0000;
    m_wDeviceState = 0x0001;
  } else if ((m_SendImage.uwDriveWord & kDriveOn) == kDriveOn) {
    m_wSimulatedStatusWord = static_cast<uint16_t>(0xC008);
    m_wDeviceState = 0x0030;
  } else {
    m_wSimulatedStatusWord = 0x4000;
    m_wDeviceState = 0x0010;
  }
}

uint16_t CL_DriveSercDrv::GetVirtualSercosStatusWord() { return m_wSimulatedStatusWord; }
