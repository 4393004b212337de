#pragma once
// The battery clock chip of a field-bus board at I2C address 0x68, behind
// the board's clock register: seconds, minutes, hours, day of week, day
// of month, month, two-digit year (BCD) and a control byte, read and
// written as eight registers from register 0 in one transfer. Read once
// at Init and written at every set, as every hard clock.

#include <cstdint>

#include "I2C.h"
#include "Kel7LogicalAddress.h"
#include "RTC.h"

struct TimeTb6RTC {
  uint8_t aucReg[8];
};
static_assert(sizeof(TimeTb6RTC) == 8, "the chip's eight registers");

class CL_RTCHardwareRTC : public CL_RTCHardClock {
 public:
  static constexpr uint16_t kChipAddress = 0x68;
  static constexpr int32_t kDiagDamaged = 269;

  // Reads the chip once: no answer -> diagnosis 269 "RTC is damaged" and
  // state -1033; a stopped oscillator -> state -1031 (Init reads nothing).
  explicit CL_RTCHardwareRTC(volatile uint8_t* pucClockRegister);

  // The controller object's address, the source of diagnosis 269; false
  // without it (the message then names 0x803A, 0, 0). Linked by it.
  static bool (*m_pfnControllerStLogAdr)(S_LogicalAddress* pstLogAdr);

  static TimeTb6RTC ConvertTimeToRTC(uint32_t ulSec);
  // Seconds since 1970; the fields taken as local time.
  static uint32_t ConvertRTCTime(const TimeTb6RTC& st);
  // 0, or -1066 (diagnosis 269, state -1033) without acknowledge, or -1
  // (chip unchanged) for a year the two digits cannot bring back.
  int32_t WriteTime(uint32_t ulSec);
  // 0 with the seconds, or -1066 (diagnosis 269, state -1033): nothing read.
  int32_t ReadTime(uint32_t* pulSec);
  int32_t GetTimeSecCounter(uint32_t* pulSec) override;
  int32_t SetTimeSecCounter(uint32_t ulSec) override;

  CL_I2C m_I2C;

 private:
  int32_t Transfer(bool bWrite, TimeTb6RTC* pst);
  void Damaged();
};
