// The drive's cyclic data: the actual position from the AT words, the
// reference position into the MDT words with the velocities and the
// position record, the ORIM words, and the drive's trace settings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Axis.h"
#include "AxisSm.h"
#include "DriveConvert.h"
#include "DriveOrim.h"
#include "ObjVerwObjektContr.h"
#include "Sercos3Slave.h"
#include "TestIecPouCallContr.h"
#include "DriveOrimTorqueProfile.h"
#include "taskLib.h"

// While non-zero, the SetMeasureTime overload that takes a tact prints a line and returns 0
// without writing to the drive; the overload that takes microseconds does not look at it.
int32_t g_lSetMeasureTime = 0;

GLOBAL_SEAM_DEFINE(CL_DriveOrim, m_pfnCycleClockBegin, "real-time cycle", 8, E_SeamNeed::WhenProviderBuilt);

namespace {

constexpr double k2p32 = 4294967296.0;

int32_t CycleTimeMsInt() {
  return g_pObjVerwObjektContr != nullptr ? CL_ObjVerwObjektContr::s_lSercosCycleTime : 1;
}

// a - b as the drive's 32-bit words subtract.
int32_t Sub32(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, so the subtraction runs unsigned and wraps modulo 2^32:
  // from 2147483647 to -2147483648 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

// ---------------------------------------------------------------------
// Image words.

void CL_DriveOrim::SetMdtWord(int i, uint16_t uw) { std::memcpy(&m_SendImage.aucData[2 * i], &uw, sizeof uw); }

uint16_t CL_DriveOrim::GetAtWord(int i) const {
  uint16_t uw;
  // i counts 16-bit words, hence byte 2 * i; memcpy puts no alignment demand on the byte image.
  std::memcpy(&uw, &m_ReceiveImage.aucData[2 * i], sizeof uw);
  return uw;
}

void CL_DriveOrim::SetAtWord(int i, uint16_t uw) { std::memcpy(&m_ReceiveImage.aucData[2 * i], &uw, sizeof uw); }

uint16_t CL_DriveOrim::GetSignalStatusWord() const { return GetAtWord(2); }

// Without an axis or state machine this yields 0, which CycleWrite treats like any state up to 2:
// the acceleration word goes out as 0.
int32_t CL_DriveOrim::AxisState() const {
  return m_pAxis != nullptr && m_pAxis->m_pAxisSm != nullptr ? m_pAxis->m_pAxisSm->m_eState : 0;
}

// ---------------------------------------------------------------------
// The cycle.

void CL_DriveOrim::CycleRead() {
  if (m_lSlaveType == SLAVETYPE_DISABLED) return;
  CL_SercosSlave::CycleRead();
  // Has to run before the AT words are decoded below.
  if (m_lSlaveType != SLAVETYPE_ACTIVE || (m_ParType >= 1 && m_ParType <= 3)) VirtualDevice();
  const double dY = m_bYOffsetEnable ? YOffset() : 0.0;

  const int32_t lOld = m_lPosition[0];
  const int32_t lNew = static_cast<int32_t>(static_cast<uint32_t>(GetAtWord(1)) << 16 | GetAtWord(0));
  m_lPosition[1] = lOld;
  m_lPosition[0] = lNew;
  // Increments per cycle with 8 fractional bits. Sub32 keeps the step right across the wrap; the
  // shift drops the top 8 bits, so a step must stay below 2^23 increments.
  m_lMechVelocity24_8 = static_cast<int32_t>(static_cast<uint32_t>(Sub32(lNew, lOld)) << 8);
  // The drive's position wraps at 32 bits; the offset keeps the units
  // continuous. Exactly half the range is no wrap.
  const int64_t dlDiff = static_cast<int64_t>(lNew) - lOld;
  // Going from 2147483647 to -2147483648 gives -4294967295, so the offset takes one full wrap and
  // m_dMechPos moves by a single increment. The difference needs 64 bits to show this.
  if (dlDiff < -(int64_t{1} << 31)) {
    m_dOffset += k2p32 * m_dUnitsPerIncrDirection;
  } else if (dlDiff > (int64_t{1} << 31)) {
    m_dOffset += -k2p32 * m_dUnitsPerIncrDirection;
  }
  m_dMechPos = lNew * m_dUnitsPerIncrDirection + m_dOffset;
  m_dShaftMechPos = 0.001 * m_dShaftDelay * Velocity24_8ToUnitsSecDir(m_lMechVelocity24_8) + m_dMechPos;
  m_dPosition = m_dMechPos - dY;
  m_lVelocity24_8 = m_lMechVelocity24_8;
}

void CL_DriveOrim::AdvanceMechRefPos() {
  // Runs from the top down so that no entry is overwritten before it is copied. Until CycleWrite
  // stores the new value, entries 0 and 1 both hold the last position.
  for (int i = 4; i > 0; --i) m_lRefPosition[i] = m_lRefPosition[i - 1];
  m_dMechRefPos = m_dRefPos + (m_bYOffsetEnable ? YOffset() : 0.0);
  // The shaft reference extrapolates from two cycles back.
  if (m_dShaftRefExtrapolation != 0.0) {
    // The histories are shifted only afterwards, so index 1 here is still the entry from two
    // cycles ago.
    m_dShaftMechRefPos = m_dMechRefVelHist[1] * m_dShaftRefExtrapolation + m_dMechRefPosHist[1];
  } else {
    m_dShaftMechRefPos = m_dMechRefPos;
  }
  m_dMechRefPosHist[1] = m_dMechRefPosHist[0];
  m_dMechRefPosHist[0] = m_dMechRefPos;
  m_dMechRefVelHist[1] = m_dMechRefVelHist[0];
  // CycleWrite computes this velocity later in the cycle, so the value stored here is the one from
  // the previous cycle.
  m_dMechRefVelHist[0] = Velocity24_8ToUnitsSecDir(m_lMechRefVelocity24_8);
}

void CL_DriveOrim::CycleWrite() {
  if (m_lSlaveType == SLAVETYPE_DISABLED) return;
  AdvanceMechRefPos();

  // Increments sent to the drive wrap at 32 bits; the offset moves by as
  // many whole wraps as the reference is beyond the range. A value that
  // is no number sends the last position again.
  double p = (m_dMechRefPos + m_dRefOffset) / m_dUnitsPerIncrDirection;
  // Converting NaN or infinity to an integer is undefined, so this result also guards the 24.8
  // position further down, which then keeps its last finite value.
  const bool bFinite = std::isfinite(p);
  if (!bFinite) {
    m_lRefPosition[0] = m_lRefPosition[1];
  } else {
    double dMoved = 0.0;
    p = DriveWrapIncrements(p, &dMoved);
    // Stored in units, so the wrap carries over into the next cycle's p.
    if (dMoved != 0.0) m_dRefOffset += dMoved * m_dUnitsPerIncrDirection;
    m_lRefPosition[0] = static_cast<int32_t>(p);
  }

  // In external mode the current position goes out with the acceleration word as it stands; the
  // differences and the trace bit are left alone.
  if (m_eRefAccelerationMode == REF_ACCELERATION_MODE_EXTERNAL) {
    SetMdtWord(0, static_cast<uint16_t>(m_lRefPosition[0]));
    SetMdtWord(1, static_cast<uint16_t>(static_cast<uint32_t>(m_lRefPosition[0]) >> 16));
    SetMdtWord(2, static_cast<uint16_t>(m_lRefAccWord));
  } else {
    // The drive receives the position one cycle late.
    SetMdtWord(0, static_cast<uint16_t>(m_lRefPosition[1]));
    SetMdtWord(1, static_cast<uint16_t>(static_cast<uint32_t>(m_lRefPosition[1]) >> 16));
    // 0, 1 or 2 for 1, 2 or 4 ms; a configured time beyond keeps the
    // shift inside the word.
    const int s = std::clamp(CycleTimeMsInt() >> 1, 0, 31);
    m_lRefDiffOld = m_lRefDiff;
    // The acceleration is a second difference, shifted once per step. At 2 ms s is 1: positions 0,
    // 100, 220 give differences 50 and 60, and an acceleration of (60 - 50) >> 1 = 5.
    m_lRefDiff = Sub32(m_lRefPosition[0], m_lRefPosition[1]) >> s;
    m_lRefAccWord = Sub32(m_lRefDiff, m_lRefDiffOld) >> s;
    // m_lRefDiff keeps running regardless, so the first acceleration after state 2 starts from a
    // current difference.
    if (AxisState() <= 2) m_lRefAccWord = 0;
    uint16_t uwAcc = static_cast<uint16_t>(m_lRefAccWord);
    // In this mode the bit is recomputed every cycle and stays set only if the acceleration was
    // clipped.
    m_wOrimControlWord &= static_cast<uint16_t>(~kOrimTraceStart);
    if (m_lRefAccWord > 32767) {
      // Plain truncation would flip the sign: 40000 would go out as -25536.
      uwAcc = 0x7FFF;
      m_wOrimControlWord |= kOrimTraceStart;
    } else if (m_lRefAccWord < -32768) {
      uwAcc = 0x8000;
      m_wOrimControlWord |= kOrimTraceStart;
    }
    SetMdtWord(2, uwAcc);
  }

  const double dDelta = m_dRefPos - m_dRefPosOld;
  if (bFinite) {
    m_lRefPos24_8Old = m_lRefPos24_8;
    // p * 256 can exceed 32 bits, so only the low word is kept. The absolute value loses its
    // meaning, but the wrapping difference below still gives the velocity.
    m_lRefPos24_8 = DriveLow32(p * 256.0);
    m_lMechRefVelocity24_8 = Sub32(m_lRefPos24_8, m_lRefPos24_8Old);
    const double dVel = 256.0 * dDelta / m_dUnitsPerIncr;
    // A reference that was no number stays in m_dRefPosOld and spoils the next delta too, so this
    // check also covers the first good cycle after it.
    if (std::isfinite(dVel)) {
      m_lRefVelocity24_8 = DriveLow32(dVel);
      m_lRefAcceleration24_8 = Sub32(m_lRefVelocity24_8, m_lRefVelocity24_8Old);
      m_lRefVelocity24_8Old = m_lRefVelocity24_8;
    }
  }

  PublishPosVel(dDelta);
  m_dRefPosOld = m_dRefPos;

  if (m_bOverload && m_dLowLimit <= m_dRefPos && m_dRefPos <= m_dHighLimit) {
    m_wOrimControlWord |= kOrimOverloadWindow;
  } else {
    m_wOrimControlWord &= static_cast<uint16_t>(~kOrimOverloadWindow);
  }
  if (m_bEnableTorqueProfile && m_pTorqueProfile != nullptr) m_pTorqueProfile->Cycle(m_dRefPos);
  const uint16_t uwOthers = OrimControlWordBitsOfOthers();
  uint16_t uwSent;
  std::memcpy(&uwSent, &m_SendImage.aucData[2 * 3], sizeof uwSent);
  // Bits in uwOthers keep what the send image already holds. With control word 0x00F3, mask 0x00F0
  // and image 0x0050, 0x0053 is sent.
  SetMdtWord(3, static_cast<uint16_t>((m_wOrimControlWord & ~uwOthers) | (uwSent & uwOthers)));

  // Off the bus the actual position is the reference just sent.
  if (m_lSlaveType != SLAVETYPE_ACTIVE) {
    // Copied from the MDT words rather than from m_lRefPosition[0], so outside external mode this
    // is the reference delayed by one cycle.
    uint16_t uw;
    std::memcpy(&uw, &m_SendImage.aucData[0], sizeof uw);
    SetAtWord(0, uw);
    std::memcpy(&uw, &m_SendImage.aucData[2], sizeof uw);
    SetAtWord(1, uw);
  }
  CL_SercosSlave::CycleWrite();
}

// Called from CycleWrite once the references are updated, so a record pairs them with the actual
// values of the latest CycleRead.
void CL_DriveOrim::PublishPosVel(double dDelta) {
  if (!m_PosVelXchg.GetEnable()) return;
  m_stPosVel.dRefVelocity = dDelta * m_dIncr2Unit;
  m_stPosVel.dMechRefPos = m_dMechRefPos;
  m_stPosVel.dShaftMechRefPos = m_dShaftMechRefPos;
  m_stPosVel.dMechPos = m_dMechPos;
  m_stPosVel.dShaftMechPos = m_dShaftMechPos;
  m_stPosVel.dMechVelocity = Velocity24_8ToUnitsSecDir(m_lMechVelocity24_8);
  // The time stamp is 0 when no clock function is installed.
  m_stPosVel.ulTsc = m_pfnCycleClockBegin != nullptr ? m_pfnCycleClockBegin() : 0;
  m_PosVelXchg.Put(m_stPosVel);
}

// ---------------------------------------------------------------------
// ORIM control word, data type and device words.

void CL_DriveOrim::SetOrimControlWordBits(uint16_t uwMask) {
  // taskLock keeps other tasks from running between the read and the write of the word; it does
  // not hold off interrupts.
  taskLock();
  m_wOrimControlWord = static_cast<uint16_t>(m_wOrimControlWord | uwMask);
  taskUnlock();
}

void CL_DriveOrim::ResetOrimControlWordBits(uint16_t uwMask) {
  taskLock();
  m_wOrimControlWord = static_cast<uint16_t>(m_wOrimControlWord & ~uwMask);
  taskUnlock();
}

void CL_DriveOrim::SetTraceStart() { SetOrimControlWordBits(kOrimTraceStart); }

void CL_DriveOrim::ResetTraceStart() { ResetOrimControlWordBits(kOrimTraceStart); }

int32_t CL_DriveOrim::GetRtDriveDataType(int32_t lChannel, int16_t* pwType) {
  // Stays -3 for any channel other than 0, and *pwType is then untouched.
  int32_t lResult = -3;
  if (lChannel == 0) {
    // The pointer comes from an IEC program: an output left out is skipped.
    if (pwType != nullptr) *pwType = m_wRT_DriveDataType;
    lResult = 0;
  }
  if (m_pAxis != nullptr && CL_TestIecPouCallContr::Recording())
    m_pAxis->SetLastIecPou("GetRtDriveDataType", &lResult, sizeof lResult);
  return lResult;
}

namespace {

const CL_Sercos3Slave* DeviceSercos3Slave(const CL_SercosDevice* pDevice) {
  return pDevice != nullptr ? pDevice->m_pSercos3Slave : nullptr;
}

}  // namespace

// Returns 0 even without a slave, when the word is 0; pBuffer needs room for two bytes but no
// alignment.
int32_t CL_DriveOrim::GetDeviceControlWord(void* pBuffer) {
  const CL_Sercos3Slave* p = DeviceSercos3Slave(m_pSercosDevice);
  const uint16_t uw = p != nullptr ? p->GetDeviceCtrlWord() : 0;
  if (pBuffer != nullptr) std::memcpy(pBuffer, &uw, sizeof uw);
  return 0;
}

int32_t CL_DriveOrim::GetDeviceStatusWord(void* pBuffer) {
  const CL_Sercos3Slave* p = DeviceSercos3Slave(m_pSercosDevice);
  const uint16_t uw = p != nullptr ? p->GetDeviceStatusWord() : 0;
  if (pBuffer != nullptr) std::memcpy(pBuffer, &uw, sizeof uw);
  return 0;
}

// ---------------------------------------------------------------------
// Trace settings.

bool CL_DriveOrim::TraceWritable() const { return m_ParType > E_PAR_TYPE_DRIVE_VERSION_READ && m_lType == 1; }

// Converts a time into a tact count and writes back the time actually used. -620 means the time
// was adjusted but still written; -621 leaves rulUs unchanged; -622 comes after rulUs was updated.
int32_t CL_DriveOrim::SetMeasureTime(uint32_t& rulUs, bool bMaxSampling) {
  if (!TraceWritable()) return 0;
  const uint64_t f = (!bMaxSampling && m_eDeviceType == 1) ? 1u : m_uwMaxSamplingFrequency;
  // A family that leaves the frequency 0 samples once per ms.
  const uint64_t fs = f != 0 ? f : 1u;
  uint64_t us = rulUs;
  uint64_t tact = 0;
  int32_t lResult = 0;
  if (us >= 1000) {
    // From 1 ms up the tact is truncated and the time is not corrected: fs 16 and 2500 us give 40.
    tact = fs * us / 1000;
  } else {
    const uint64_t x = fs * us;
    const uint64_t usIn = us;
    // Rounds up to the next whole tact: fs 16 and 100 us give x = 1600, so us becomes 125, the
    // tact 2 and the result -620.
    if (x % 1000 != 0) us = (1000 * (x / 1000) + 1000) / fs;
    const uint64_t q = fs * us / 1000;
    // Below 1 ms the tact is a power of two: fs 16 and 375 us give q = 6, tact 8 and 500 us. A
    // time of 0 ends with tact 1.
    tact = 1;
    while (tact < q) tact <<= 1;
    us = tact * 1000 / fs;
    if (us != usIn) lResult = -620;
  }
  if (tact > 65534) return -621;
  rulUs = static_cast<uint32_t>(us);
  if (WriteWord(kIdnMeasureTact, static_cast<uint16_t>(tact)) != 0) return -622;
  return lResult;
}

int32_t CL_DriveOrim::SetMeasureTime(int32_t lTact) {
  if (g_lSetMeasureTime != 0) {
    printf("%s not set\n", "SetMeasureTime");
    return 0;
  }
  if (!TraceWritable()) return 0;
  // Only the low 16 bits of lTact are sent.
  return WriteWord(kIdnMeasureTact, static_cast<uint16_t>(lTact));
}

int32_t CL_DriveOrim::SetSignalBuffer1(int lSignal) {
  // A 0 from here means nothing was sent, so the caller cannot take 0 as proof of a write.
  if (!TraceWritable()) return 0;
  return WriteWord(kIdnSignalBuffer1, static_cast<uint16_t>(lSignal));
}

int32_t CL_DriveOrim::SetSignalBuffer2(int lSignal) {
  if (!TraceWritable()) return 0;
  return WriteWord(kIdnSignalBuffer2, static_cast<uint16_t>(lSignal));
}

int32_t CL_DriveOrim::GetMeasureCount() {
  if (!TraceWritable()) return 0;
  uint16_t uw = 0;
  // A failed read looks the same as a count of 0.
  if (ReadWord(kIdnMeasureCount, &uw) != 0) return 0;
  // The word is read as signed, so 0xFFFF returns -1.
  return static_cast<int16_t>(uw);
}
