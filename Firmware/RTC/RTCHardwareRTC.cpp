/*
 * Reads and writes a battery clock chip over I2C as the time source of a hard clock. Both
 * directions pass through Transfer, which moves all eight registers at once and reports a silent
 * chip through Damaged. The constructor's trial read settles m_lRTCState, which decides whether
 * the inherited Init reads the time. Two converters translate between seconds and the BCD
 * registers in local time.
 */
#include "RTCHardwareRTC.h"

#include <cstring>

#include "Diag.h"
#include "Quorvane.h"
#include "timeLib.h"

namespace {

constexpr uint8_t kStopBit = 0x80;
constexpr uint8_t kHours24Marker = 0x80;

uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }
int bin(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

CL_RTCHardwareRTC::CL_RTCHardwareRTC(volatile uint8_t* pucClockRegister) : m_I2C(pucClockRegister) {
  // Set before the transfer, since Damaged may overwrite it. Any other transfer error leaves this
  // state standing.
  m_lRTCState = kRtcStateOscillatorStopped;
  TimeTb6RTC st = {};
  if (Transfer(false, &st) != 0) return;
  if ((st.aucReg[0] & kStopBit) == 0) m_lRTCState = kRtcStateReady;
}

void CL_RTCHardwareRTC::Damaged() {
  // The message needs the diagnosis manager, but the state changes even without one.
  if (g_pDiag != nullptr) {
    const S_LogicalAddress st =
        g_pQuorvane != nullptr ? g_pQuorvane->GibStLogAdr() : S_LogicalAddress{0x803A, 0, 0};
    g_pDiag->InsertMsg(kDiagDamaged, st, "RTC is damaged");
  }
  m_lRTCState = kRtcStateDamaged;
}

int32_t CL_RTCHardwareRTC::Transfer(bool bWrite, TimeTb6RTC* pst) {
  const uint8_t ucRegister = 0;
  int32_t r;
  if (bWrite) {
    // The register number must lead the data in the same sequence, hence nine bytes for eight
    // registers.
    uint8_t auc[9];
    auc[0] = ucRegister;
    memcpy(auc + 1, pst->aucReg, sizeof pst->aucReg);
    r = m_I2C.WriteSequence(kChipAddress, auc, sizeof auc);
  } else {
    r = m_I2C.WriteReadSequence(kChipAddress, &ucRegister, 1, pst->aucReg, sizeof pst->aucReg);
  }
  // Other bus errors are only returned and leave the state as it is.
  if (r == kI2cErrNoAcknowledge) Damaged();
  return r;
}

TimeTb6RTC CL_RTCHardwareRTC::ConvertTimeToRTC(uint32_t ulSec) {
  const time_t t = static_cast<time_t>(ulSec);
  struct tm l;
  vx::localtime_r(&t, &l);
  TimeTb6RTC st = {};
  st.aucReg[0] = static_cast<uint8_t>(bcd(l.tm_sec) & 0x7F);
  st.aucReg[1] = static_cast<uint8_t>(bcd(l.tm_min) & 0x7F);
  st.aucReg[2] = static_cast<uint8_t>(bcd(l.tm_hour) & 0x3F);
  st.aucReg[3] = static_cast<uint8_t>((l.tm_wday + 1) & 0x07);
  st.aucReg[4] = static_cast<uint8_t>(bcd(l.tm_mday) & 0x3F);
  st.aucReg[5] = static_cast<uint8_t>(bcd(l.tm_mon + 1) & 0x1F);
  // 2026 arrives as 126 and is stored as 0x26. The year range is not checked here; WriteTime does
  // that first.
  st.aucReg[6] = bcd(l.tm_year < 100 ? l.tm_year : l.tm_year - 100);
  return st;
}

uint32_t CL_RTCHardwareRTC::ConvertRTCTime(const TimeTb6RTC& st) {
  struct tm t = {};
  t.tm_sec = bin(st.aucReg[0] & 0x7F);
  t.tm_min = bin(st.aucReg[1] & 0x7F);
  t.tm_hour = bin(st.aucReg[2] & 0x3F);
  t.tm_mday = bin(st.aucReg[4] & 0x3F);
  const int lMonth = bin(st.aucReg[5] & 0x1F);
  // A month register of 0 is taken as January, which keeps tm_mon from becoming -1.
  t.tm_mon = lMonth > 0 ? lMonth - 1 : 0;
  const int lWeekday = st.aucReg[3] & 0x07;
  t.tm_wday = lWeekday > 0 ? lWeekday - 1 : 0;
  const int lYear = bin(st.aucReg[6]);
  t.tm_year = lYear < 70 ? lYear + 100 : lYear;
  t.tm_isdst = 0;
  const time_t s = vx::mktime(&t);
  return s == vx::kTimeError ? 0 : static_cast<uint32_t>(s);
}

int32_t CL_RTCHardwareRTC::WriteTime(uint32_t ulSec) {
  const time_t t = static_cast<time_t>(ulSec);
  struct tm l;
  vx::localtime_r(&t, &l);
  // Two digits bring back only 1970 to 2069.
  if (l.tm_year < 70 || l.tm_year > 169) return -1;
  TimeTb6RTC st = ConvertTimeToRTC(ulSec);
  st.aucReg[0] &= static_cast<uint8_t>(~kStopBit);  // starts a stopped oscillator
  // ConvertRTCTime masks the hour with 0x3F, so this marker does not disturb the value read back.
  st.aucReg[2] = static_cast<uint8_t>((st.aucReg[2] & 0x3F) | kHours24Marker);
  st.aucReg[7] = 0;
  return Transfer(true, &st);
}

int32_t CL_RTCHardwareRTC::ReadTime(uint32_t* pulSec) {
  TimeTb6RTC st = {};
  const int32_t r = Transfer(false, &st);
  // On failure *pulSec stays untouched, and Init ignores it because the result is neither 0 nor
  // -2.
  if (r != 0) return r;
  if (pulSec != nullptr) *pulSec = ConvertRTCTime(st);
  return 0;
}

int32_t CL_RTCHardwareRTC::GetTimeSecCounter(uint32_t* pulSec) { return ReadTime(pulSec); }

int32_t CL_RTCHardwareRTC::SetTimeSecCounter(uint32_t ulSec) { return WriteTime(ulSec); }
