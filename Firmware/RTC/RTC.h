#pragma once
// The controller's one calendar clock. Every clock counts the date-time
// counter: unsigned 64-bit milliseconds since 1970-01-01 00:00:00 UTC; a
// clock never set delivers its count with the not-set bit 0x40000000000.
// The date and time controller forwards every request to exactly one
// clock: the bus-cycle clock until its Init, then on hardware type 0 the
// board's CMOS clock.

#include <cstdint>
#include <ctime>

#include "Kel7AnyObjekt.h"

constexpr uint64_t kRtcNotSet = 0x40000000000ull;

// The states of a hard clock.
constexpr int32_t kRtcStateOscillatorStopped = -1031;
constexpr int32_t kRtcStateReady = -1032;
constexpr int32_t kRtcStateDamaged = -1033;
constexpr int32_t kRtcErrSetOsClock = -1034;
// A date the clock cannot hold: nothing was set.
constexpr int32_t kRtcErrOutOfRange = -1;

class CL_RTC : public CL_Kel7AnyObjekt {
 public:
  CL_RTC() = default;
  ~CL_RTC() override;
  CL_RTC(const CL_RTC&) = delete;
  CL_RTC& operator=(const CL_RTC&) = delete;

  virtual uint64_t GetDateTimeMilliSec();
  // Whole seconds of the counter, the not-set bit cleared first.
  virtual uint32_t GetDateTimeSec();
  virtual int32_t SetDateTime(uint64_t udlMs);
  virtual int32_t Init();
  virtual void ShowRTCMember();
  virtual uint64_t GetDateTimeCounter() = 0;
  virtual int32_t SetDateTimeCounter(uint64_t udlMs) = 0;

  // The IEC DATE_AND_TIME seconds; 0 while the clock was never set.
  uint32_t GetDateTimeIEC();
  // Keeps s as the last IEC value set and sets the clock to s x 1000 ms.
  int32_t SetDateTimeIECSet(uint32_t ulSec);

  uint32_t m_ulDateTimeIEC = 0;
};

// A clock kept in software.
class CL_RTCSoftClock : public CL_RTC {
 public:
  uint64_t GetDateTimeCounter() override { return GetTimeMilliSecCounter(); }
  int32_t SetDateTimeCounter(uint64_t udlMs) override { return SetTimeMilliSecCounter(udlMs); }
  virtual uint64_t GetTimeMilliSecCounter() = 0;
  virtual int32_t SetTimeMilliSecCounter(uint64_t udlMs) = 0;
};

// The bus-cycle clock: the real-time cycle's millisecond count since the
// last set, added to the time set then.
class CL_RTCSercosTimer : public CL_RTCSoftClock {
 public:
  uint64_t GetTimeMilliSecCounter() override;
  int32_t SetTimeMilliSecCounter(uint64_t udlMs) override;
  void ShowRTCMember() override;
  static uint32_t HighNibble(uint64_t udl) { return static_cast<uint32_t>(udl >> 32); }
  static uint32_t LowNibble(uint64_t udl) { return static_cast<uint32_t>(udl); }
  // The real-time cycle's milliseconds; 0 without the cycle.
  static uint64_t BusTimeMs();

  // Written and read as one pair under the task lock.
  uint64_t m_udlRefBusTime = kRtcNotSet;
  uint64_t m_udlSetTime = 0;
};

// A clock over a time source that keeps whole seconds: read once at
// Init, written at every set; between them its own bus-cycle clock runs.
class CL_RTCHardClock : public CL_RTC {
 public:
  CL_RTCHardClock();
  ~CL_RTCHardClock() override;

  int32_t Init() override;
  uint64_t GetDateTimeCounter() override;
  int32_t SetDateTimeCounter(uint64_t udlMs) override;
  void ShowRTCMember() override;
  virtual int32_t GetTimeSecCounter(uint32_t* pulSec) = 0;
  virtual int32_t SetTimeSecCounter(uint32_t ulSec) = 0;
  virtual int32_t GetRTCState() { return m_lRTCState; }
  // Whether the source can keep the date of the seconds.
  virtual bool Holds(uint32_t) { return true; }

  int32_t m_lRTCState = kRtcStateReady;
  CL_RTCSercosTimer* m_pSercosTimer = nullptr;
};

// The PC chipset's battery-backed CMOS clock on ports 0x70/0x71.
class CL_RTCHardClockI80x86 : public CL_RTCHardClock {
 public:
  static constexpr uint8_t kRegSeconds = 0x00, kRegMinutes = 0x02, kRegHours = 0x04, kRegDayOfWeek = 0x06,
                           kRegDayOfMonth = 0x07, kRegMonth = 0x08, kRegYear = 0x09, kRegStatusA = 0x0A;
  static constexpr int kUpdateReadsMax = 50;
  // The years two BCD digits bring back.
  static constexpr int kYearFirst = 1970, kYearLast = 2069;

  int32_t GetTimeSecCounter(uint32_t* pulSec) override;
  int32_t SetTimeSecCounter(uint32_t ulSec) override;
  void ShowRTCMember() override;
  bool Holds(uint32_t ulSec) override;

  static void RTCRegisterSet(uint8_t ucIndex, uint8_t ucValue);
  static uint8_t RTCRegisterGet(uint8_t ucIndex);
  static int ConvertBCDToBin(uint8_t uc);
  static bool CheckRange(int32_t lValue, int32_t lMin, int32_t lMax);
  // The CMOS date as local broken-down time; 0.
  static int32_t SysRtcGet(struct tm* ptm);
  // Writes the date; -1 (nothing written) for a field out of range or a
  // year outside 1970 to 2069, the years the two digits can bring back.
  static int32_t SysRtcSet(const struct tm* ptm);

  // The write Init would make of what it has just read is spared.
  bool m_bSkipNextWrite = true;

 private:
  static void WaitUpdateEnd();
};

// The operating system's calendar clock as the time source.
class CL_RTCVxWinRTC : public CL_RTCHardClock {
 public:
  int32_t GetTimeSecCounter(uint32_t* pulSec) override;
  int32_t SetTimeSecCounter(uint32_t ulSec) override;
};

class CL_RTCController : public CL_RTC {
 public:
  CL_RTCController();
  ~CL_RTCController() override;

  int32_t Init() override;
  uint64_t GetDateTimeMilliSec() override;
  uint32_t GetDateTimeSec() override;
  int32_t SetDateTime(uint64_t udlMs) override;
  uint64_t GetDateTimeCounter() override { return 0; }
  int32_t SetDateTimeCounter(uint64_t) override { return 0; }
  void ShowRTCMember() override;

  CL_RTC* GetRtcRef() { return m_pRtcRef; }
  int32_t CheckRtcHardWare() { return 0; }
  // The parameters "SetRealTimeClock" (read: the last value set) and
  // "RealTimeClock"; each buffer an unsigned 32-bit value.
  int32_t SetRealTimeClockGet(void* pBuffer);
  int32_t SetRealTimeClockSet(void* pBuffer);
  int32_t GetRealTimeClock(void* pBuffer);
  // The IEC time of day in ms since local midnight; 0 without controller.
  static int32_t GetTimeOfDay();

  CL_RTC* m_pRtcRef = nullptr;
};

extern CL_RTCController* g_pRTCController;

extern "C" {
// Shell: the operating system's calendar clock.
void ShowTime(void);
}
