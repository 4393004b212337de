#pragma once
// One time value held in one of several forms, with conversions between
// them and to text. Absolute times are calendar times (seconds since 1970
// in the local time of the operating system); relative times count from
// the controller's start while the clock is not set and carry bit 31 in
// seconds or bit 42 in milliseconds.

#include <cstdint>

#include "dosFsLib.h"

// The controller's second test switch word (parameter TestSwitch1): bit
// 0x10 traces the conversions on the console.
extern uint32_t g_ulKel7TestSwitch1;

// Results.
constexpr int ERR_TIMECONVERT_NO_TIME = -1041;
constexpr int ERR_TIMECONVERT_BUFFER_TOO_SMALL = -1042;
constexpr int TIMECONVERT_ABSOLUTE = -1043;
constexpr int TIMECONVERT_RELATIVE = -1044;
constexpr int ERR_TIMECONVERT_DAY_OVERFLOW = -1045;

class CL_TimeConvert {
 public:
  // The form of the held time.
  enum : int32_t {
    TAG_SEC = 0,
    TAG_SEC_REL = 1,
    TAG_MS = 2,
    TAG_MS_REL = 3,
    TAG_STRING = 4,
    TAG_STRING_REL = 5,
    TAG_DOSFS = 6,
    TAG_NONE_REL = 7,
    TAG_NOT_SET = 8,
  };
  static constexpr uint32_t kSecRelative = 0x80000000u;
  static constexpr uint64_t kMsRelative = 1ull << 42;
  static constexpr unsigned short kDateStringMin = 31;
  static constexpr unsigned short kTnsStringMin = 20;

  CL_TimeConvert();

  // Each returns 0.
  int SetTime(unsigned int ulSec);
  int SetTime(unsigned long long udlMilliSec);
  int SetTime(DOS_DATE_TIME sDosTime);
  // Texts are not converted: no effect.
  int SetTime(char* pcText, unsigned short usLen);

  // The held time in the asked form: -1043 absolute, -1044 relative, -1041
  // with nothing set (the time of day is then 0).
  int GetTimeSec(unsigned int* pulSec);
  int GetTimeMilliSec(unsigned long long* pudlMilliSec);
  int GetTimeDosFs(DOS_DATE_TIME* psDosTime);
  int GetTimeofDay(unsigned int* pulMilliSecOfDay);
  // -1042 (buffer untouched) when the text does not fit.
  int GetTimeString(char* pcText, unsigned short usLen);
  // Seconds in the high word, nanoseconds in the low one.
  int GetTimeSercosTime(unsigned long long* pudlSercosTime);

  DOS_DATE_TIME ConvertUTCTimeToDosFsTime(unsigned int ulSec);
  unsigned int ConvertDosFsTimeToUTCTime(DOS_DATE_TIME sDosTime);
  unsigned int ConvertMilliSecToSec(unsigned long long udlMilliSec);
  // 0, or -1045 and 0 beyond one day (a leap second).
  int ConvertMilliSecToTimeOfDay(unsigned long long udlMilliSec, unsigned int* pulMilliSecOfDay);
  int ConvertSecToTimeString(char* pcText, unsigned short usLen, unsigned int ulSec);
  int ConvertMilliSecToTimeString(char* pcText, unsigned short usLen, unsigned long long udlMilliSec);
  // Date and clock time in the diagnosis language: 31 characters at least.
  int CreateDateTimeSecString(char* pcText, unsigned short usLen, unsigned long ulSec);
  // A relative time as days, hours, minutes, seconds and milliseconds: 20
  // characters at least.
  int CreateTNSTimeString(char* pcText, unsigned short usLen, unsigned long long udlMilliSec);
  // Not supported: 0xFFFFFFFF and -1.
  unsigned long long ConvertStringToMilliSeconds(char* pcText, unsigned short usLen);
  int ConvertStringToSeconds(char* pcText, unsigned short usLen);

  static unsigned int HighNibble(unsigned long long udlValue);
  static unsigned int LowNibble(unsigned long long udlValue);
  // The word with bit 10 (bit 42 of a millisecond value) cleared.
  static unsigned int UnsetHighBit(unsigned int ulValue);

  // Who tells the diagnosis language (0 German, 1 English); German while
  // nobody does.
  using PFN_LANGUAGE = int (*)();
  static void SetLanguageSource(PFN_LANGUAGE pfnLanguage);

  int32_t m_lTag;
  uint64_t m_udlDateTimeMilliSec;
  uint32_t m_ulDateTimeSec;
  char* m_pcDateTimeString;
  uint16_t m_usDateTimeStringLen;
  DOS_DATE_TIME m_sDosDateTime;

 private:
  int Kind() const;
  // The seconds or the milliseconds of forms 0 to 3, marks removed.
  unsigned int PlainSec() const;
  unsigned long long PlainMilliSec() const;
  // The held time in seconds and milliseconds, where the form has them.
  void Held(unsigned int* pulSec, unsigned long long* pudlMilliSec);
};
