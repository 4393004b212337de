/*
 * Keeps one time value in the form it was set in and converts it only when a getter asks. SetTime
 * stores the value and a tag naming its form; the getters first ask Kind whether a time is held,
 * then convert by tag. Relative values keep their mark bit inside the stored number, and the text
 * converters use that bit to choose between a calendar date and an elapsed time. Calendar fields
 * come from the operating system's local time. The language source is shared by all objects, while
 * the time and tag belong to each one.
 */
#include "TimeConvert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "GlobalDebug.h"
#include "timeLib.h"

// The word belongs to the controller's diagnosis; this definition stands
// in only where the image holds none.
__attribute__((weak)) uint32_t g_ulKel7TestSwitch1 = 0;

namespace {

constexpr uint32_t kTraceSwitch = 0x10;
constexpr int kDebugComponent = 8;
constexpr int kDebugModule = 1;
constexpr int kDebugLevel = 8;
constexpr unsigned long long kMsPerDay = 86400000ull;
// Adding ".mmm" takes 4 characters and the closing zero 1. The usual date text has 25 characters,
// so 30 bytes are used and the minimum buffer of 31 holds them.
constexpr size_t kMaxDateLenForMs = 27;

// Indexed directly by tm_wday (0 is Sunday) and tm_mon (0 is January), so the order of the entries
// must stay. The same holds for the English tables.
constexpr const char* kDaysDe[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
constexpr const char* kMonthsDe[] = {"Jan", "Feb", "Mae", "Apr", "Mai", "Jun",
                                     "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
constexpr const char* kDaysEn[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
constexpr const char* kMonthsEn[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Null means German texts. One pointer serves every object.
CL_TimeConvert::PFN_LANGUAGE s_pfnLanguage = nullptr;

// The format attribute lets the compiler check the arguments against the format text. The flush
// puts the trace on the console at once instead of leaving it in the output buffer.
__attribute__((format(printf, 1, 2))) void Trace(const char* pcFormat, ...) {
  if (!(g_ulKel7TestSwitch1 & kTraceSwitch)) return;
  va_list args;
  va_start(args, pcFormat);
  vprintf(pcFormat, args);
  va_end(args);
  fflush(stdout);
}

// The structure starts zeroed, so a field the conversion does not fill reads as 0 and not as stack
// contents.
tm LocalTime(unsigned long ulSec) {
  time_t t = static_cast<time_t>(ulSec);
  tm sTm{};
  vx::localtime_r(&t, &sTm);
  return sTm;
}

}  // namespace

// Until a SetTime with a number or a DOS time runs, the tag makes the getters answer -1041.
CL_TimeConvert::CL_TimeConvert()
    : m_lTag(TAG_NOT_SET),
      m_udlDateTimeMilliSec(0),
      m_ulDateTimeSec(0),
      m_pcDateTimeString(nullptr),
      m_usDateTimeStringLen(0),
      m_sDosDateTime{} {}

void CL_TimeConvert::SetLanguageSource(PFN_LANGUAGE pfnLanguage) { s_pfnLanguage = pfnLanguage; }

// Bit 31 alone decides the form: 0x80000005 is stored as it is, tagged relative, and read back by
// PlainSec as 5. Absolute seconds therefore have to stay below 0x80000000.
int CL_TimeConvert::SetTime(unsigned int ulSec) {
  m_ulDateTimeSec = ulSec;
  m_lTag = (ulSec & kSecRelative) ? TAG_SEC_REL : TAG_SEC;
  Trace("CL_TimeConvert::SetTime(unsigned int)\nm_ulDateTimeSec 0x%x\n", ulSec);
  return 0;
}

// Bit 42 stands for 4398046511104 ms, about 139 years, so an absolute time counted from 1970 does
// not reach it before the next century. Only the field of the current form is written; the seconds
// field may still hold an older value, which the tag hides.
int CL_TimeConvert::SetTime(unsigned long long udlMilliSec) {
  m_udlDateTimeMilliSec = udlMilliSec;
  m_lTag = (udlMilliSec & kMsRelative) ? TAG_MS_REL : TAG_MS;
  Trace("CL_TimeConvert::SetTime(unsigned long long)\nm_udlDateTimeMilliSec 0x%llx\n", udlMilliSec);
  return 0;
}

int CL_TimeConvert::SetTime(DOS_DATE_TIME sDosTime) {
  m_sDosDateTime = sDosTime;
  m_lTag = TAG_DOSFS;
  Trace("CL_TimeConvert::SetTime(DOS_DATE_TIME)\n");
  return 0;
}

// The time and tag set before stay in place, so a later getter still answers with them.
int CL_TimeConvert::SetTime(char*, unsigned short) { return 0; }

// The relative tags are the odd ones, so the lowest bit tells the two kinds apart. A new tag has
// to keep this pairing and stay below TAG_NOT_SET. A DOS time, tag 6, counts as absolute.
int CL_TimeConvert::Kind() const {
  if (m_lTag < TAG_SEC || m_lTag >= TAG_NOT_SET) return ERR_TIMECONVERT_NO_TIME;
  return (m_lTag & 1) ? TIMECONVERT_RELATIVE : TIMECONVERT_ABSOLUTE;
}

unsigned int CL_TimeConvert::PlainSec() const {
  // The relative mark of seconds is bit 31.
  return m_lTag == TAG_SEC_REL ? (m_ulDateTimeSec & ~kSecRelative) : m_ulDateTimeSec;
}

unsigned long long CL_TimeConvert::PlainMilliSec() const {
  return m_lTag == TAG_MS_REL ? (m_udlDateTimeMilliSec & ~kMsRelative) : m_udlDateTimeMilliSec;
}

// Fills both outputs whatever the caller wants, so neither pointer may be null; the getters pass a
// local variable for the one they do not need. Forms without a value here leave both outputs as
// they were. Seconds are widened to 64 bits before the multiplication, as 4294968 s times 1000 no
// longer fits 32 bits.
void CL_TimeConvert::Held(unsigned int* pulSec, unsigned long long* pudlMilliSec) {
  switch (m_lTag) {
    case TAG_SEC:
    case TAG_SEC_REL:
      *pulSec = PlainSec();
      *pudlMilliSec = static_cast<unsigned long long>(PlainSec()) * 1000ull;
      break;
    case TAG_MS:
    case TAG_MS_REL:
      *pulSec = ConvertMilliSecToSec(PlainMilliSec());
      *pudlMilliSec = PlainMilliSec();
      break;
    // The text converters return constants, so both outputs become 0xFFFFFFFF in these forms.
    case TAG_STRING:
    case TAG_STRING_REL:
      *pulSec = static_cast<unsigned int>(ConvertStringToSeconds(m_pcDateTimeString, m_usDateTimeStringLen));
      *pudlMilliSec = ConvertStringToMilliSeconds(m_pcDateTimeString, m_usDateTimeStringLen);
      break;
    // The milliseconds are built from the seconds just written, so the seconds must come first. A
    // DOS time has no fraction, and the milliseconds end in 000.
    case TAG_DOSFS:
      *pulSec = ConvertDosFsTimeToUTCTime(m_sDosDateTime);
      *pudlMilliSec = static_cast<unsigned long long>(*pulSec) * 1000ull;
      break;
    default:
      break;
  }
}

// A null pointer is allowed and simply asks for the kind. With no time held the output is not
// written.
int CL_TimeConvert::GetTimeSec(unsigned int* pulSec) {
  int lKind = Kind();
  if (lKind == ERR_TIMECONVERT_NO_TIME || pulSec == nullptr) return lKind;
  unsigned long long udlMilliSec = 0;
  Held(pulSec, &udlMilliSec);
  return lKind;
}

int CL_TimeConvert::GetTimeMilliSec(unsigned long long* pudlMilliSec) {
  int lKind = Kind();
  if (lKind == ERR_TIMECONVERT_NO_TIME || pudlMilliSec == nullptr) return lKind;
  unsigned int ulSec = 0;
  Held(&ulSec, pudlMilliSec);
  return lKind;
}

int CL_TimeConvert::GetTimeDosFs(DOS_DATE_TIME* psDosTime) {
  int lKind = Kind();
  if (lKind == ERR_TIMECONVERT_NO_TIME || psDosTime == nullptr) return lKind;
  switch (m_lTag) {
    case TAG_SEC:
    case TAG_SEC_REL:
      *psDosTime = ConvertUTCTimeToDosFsTime(m_ulDateTimeSec);
      break;
    case TAG_MS:
    case TAG_MS_REL:
      *psDosTime = ConvertUTCTimeToDosFsTime(ConvertMilliSecToSec(m_udlDateTimeMilliSec));
      break;
    // Handed back as it was set, without a trip through seconds that could normalise its fields.
    case TAG_DOSFS:
      *psDosTime = m_sDosDateTime;
      break;
    default:
      break;
  }
  return lKind;
}

// Unlike the getters above, this one clears the output before looking at the tag, so the caller
// reads 0 when no time is held. The return value is the kind, not the result of the conversion: a
// day overflow shows only as 0.
int CL_TimeConvert::GetTimeofDay(unsigned int* pulMilliSecOfDay) {
  int lKind = Kind();
  if (pulMilliSecOfDay == nullptr) return lKind;
  *pulMilliSecOfDay = 0;
  switch (m_lTag) {
    case TAG_SEC:
    case TAG_SEC_REL:
      ConvertMilliSecToTimeOfDay(static_cast<unsigned long long>(PlainSec()) * 1000ull, pulMilliSecOfDay);
      break;
    case TAG_MS:
    case TAG_MS_REL:
      ConvertMilliSecToTimeOfDay(PlainMilliSec(), pulMilliSecOfDay);
      break;
    default:
      break;
  }
  return lKind;
}

int CL_TimeConvert::GetTimeString(char* pcText, unsigned short usLen) {
  int lKind = Kind();
  if (lKind == ERR_TIMECONVERT_NO_TIME || pcText == nullptr) return lKind;
  int lResult = 0;
  switch (m_lTag) {
    // The stored number goes out with its mark, because ConvertSecToTimeString reads the mark to
    // choose the text form. PlainSec here would turn a relative time into a date in 1970 or later.
    // The millisecond case below works the same way.
    case TAG_SEC:
    case TAG_SEC_REL:
      lResult = ConvertSecToTimeString(pcText, usLen, m_ulDateTimeSec);
      break;
    case TAG_MS:
    case TAG_MS_REL:
      lResult = ConvertMilliSecToTimeString(pcText, usLen, m_udlDateTimeMilliSec);
      break;
    case TAG_DOSFS:
      lResult = ConvertSecToTimeString(pcText, usLen, ConvertDosFsTimeToUTCTime(m_sDosDateTime));
      break;
    default:
      break;
  }
  // The converters return 0 on success, so a buffer error replaces the kind and success reports
  // it.
  return lResult != 0 ? lResult : lKind;
}

// Packs seconds and nanoseconds into one word. For 1500 ms that is 1 in the high half and
// 500000000 in the low half, 0x000000011DCD6500. The nanoseconds reach at most 999000000, so they
// stay within their 32 bits and the OR cannot touch the seconds.
int CL_TimeConvert::GetTimeSercosTime(unsigned long long* pudlSercosTime) {
  unsigned long long udlTimeMS = 0;
  int lKind = GetTimeMilliSec(&udlTimeMS);
  if (lKind == ERR_TIMECONVERT_NO_TIME || pudlSercosTime == nullptr) return lKind;
  unsigned long long udlTimeS = udlTimeMS / 1000ull;
  unsigned long long udlTimeNS = (udlTimeMS % 1000ull) * 1000000ull;
  unsigned long long udlTimeSercos = (udlTimeS << 32) | udlTimeNS;
  *pudlSercosTime = udlTimeSercos;
  if (CL_GlobalDebug::m_bGlobalDebug) {
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__, "udlTimeMS     = 0x%.16llX / %lld\n",
                           udlTimeMS, static_cast<long long>(udlTimeMS));
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__, "udlTimeS      = 0x%.16llX / %lld\n",
                           udlTimeS, static_cast<long long>(udlTimeS));
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__, "udlTimeNS     = 0x%.16llX / %lld\n",
                           udlTimeNS, static_cast<long long>(udlTimeNS));
    CL_GlobalDebug::Insert(kDebugComponent, kDebugModule, kDebugLevel, __LINE__, "udlTimeSercos = 0x%.16llX / %lld\n",
                           udlTimeSercos, static_cast<long long>(udlTimeSercos));
  }
  return lKind;
}

// The tm structure counts years from 1900 and months from 0, the DOS structure holds the full year
// and months from 1: 124 and 0 become 2024 and 1.
DOS_DATE_TIME CL_TimeConvert::ConvertUTCTimeToDosFsTime(unsigned int ulSec) {
  Trace("CL_TimeConvert::ConvertUTCTimeToDosFsTime()\nulSec 0x%x\n", ulSec);
  tm sTm = LocalTime(ulSec);
  DOS_DATE_TIME sDos{};
  sDos.dosdt_year = sTm.tm_year + 1900;
  sDos.dosdt_month = sTm.tm_mon + 1;
  sDos.dosdt_day = sTm.tm_mday;
  sDos.dosdt_hour = sTm.tm_hour;
  sDos.dosdt_minute = sTm.tm_min;
  sDos.dosdt_second = sTm.tm_sec;
  return sDos;
}

unsigned int CL_TimeConvert::ConvertDosFsTimeToUTCTime(DOS_DATE_TIME sDosTime) {
  tm sTm{};
  sTm.tm_year = sDosTime.dosdt_year - 1900;
  sTm.tm_mon = sDosTime.dosdt_month - 1;
  sTm.tm_mday = sDosTime.dosdt_day;
  sTm.tm_hour = sDosTime.dosdt_hour;
  sTm.tm_min = sDosTime.dosdt_minute;
  sTm.tm_sec = sDosTime.dosdt_second;
  // Lets mktime find out whether summer time applies on that date. With a fixed 0, summer dates
  // would come out an hour off where the clock is changed.
  sTm.tm_isdst = -1;
  unsigned int ulSec = static_cast<unsigned int>(vx::mktime(&sTm));
  Trace("CL_TimeConvert::ConvertDosFsTimeToUTCTime()\nm_ulDateTimeSec 0x%x\n", ulSec);
  return ulSec;
}

// Rounds down, so 1999 ms give 1 s. A quotient beyond 32 bits keeps only its low 32 bits.
unsigned int CL_TimeConvert::ConvertMilliSecToSec(unsigned long long udlMilliSec) {
  return static_cast<unsigned int>(udlMilliSec / 1000ull);
}

// Hours, minutes and seconds come from local time, the fraction from the input itself: 13:45:30
// and 250 ms give 49530250.
int CL_TimeConvert::ConvertMilliSecToTimeOfDay(unsigned long long udlMilliSec, unsigned int* pulMilliSecOfDay) {
  tm sTm = LocalTime(ConvertMilliSecToSec(udlMilliSec));
  unsigned long long udlOfDay = static_cast<unsigned long long>(sTm.tm_hour) * 3600000ull +
                                static_cast<unsigned long long>(sTm.tm_min) * 60000ull +
                                static_cast<unsigned long long>(sTm.tm_sec) * 1000ull + udlMilliSec % 1000ull;
  Trace("CL_TimeConvert::ConvertMilliSecToTimeOfDay()\nulTimeOfDay %llu\n", udlOfDay);
  // Seconds can read 60 in a leap second. 23:59:60.000 is exactly 86400000 and still passes; one
  // millisecond more is the overflow.
  if (udlOfDay > kMsPerDay) {
    if (pulMilliSecOfDay != nullptr) *pulMilliSecOfDay = 0;
    return ERR_TIMECONVERT_DAY_OVERFLOW;
  }
  if (pulMilliSecOfDay != nullptr) *pulMilliSecOfDay = static_cast<unsigned int>(udlOfDay);
  return 0;
}

// Even the largest relative value, 0x7FFFFFFF s, gives 2147483647000 ms, which lies below bit 42.
// CreateTNSTimeString clears that bit and so loses nothing of it.
int CL_TimeConvert::ConvertSecToTimeString(char* pcText, unsigned short usLen, unsigned int ulSec) {
  Trace("CL_TimeConvert::ConvertSecToTimeString()\nm_ulDateTimeSec 0x%x\n", ulSec);
  // Relative seconds count from the start without their mark.
  if (ulSec & kSecRelative)
    return CreateTNSTimeString(pcText, usLen, static_cast<unsigned long long>(ulSec & ~kSecRelative) * 1000ull);
  return CreateDateTimeSecString(pcText, usLen, ulSec);
}

int CL_TimeConvert::ConvertMilliSecToTimeString(char* pcText, unsigned short usLen, unsigned long long udlMilliSec) {
  Trace("CL_TimeConvert::ConvertMilliSecToTimeString()\nm_udlDateTimeMilliSec 0x%llx\n", udlMilliSec);
  if (udlMilliSec & kMsRelative) return CreateTNSTimeString(pcText, usLen, udlMilliSec);
  int lResult = CreateDateTimeSecString(pcText, usLen, ConvertMilliSecToSec(udlMilliSec));
  // Must come before strlen: after a failure the pointer may be null or the buffer unwritten.
  if (lResult != 0) return lResult;
  size_t len = strlen(pcText);
  if (len <= kMaxDateLenForMs)
    snprintf(pcText + len, usLen - len, ".%03u", static_cast<unsigned>(udlMilliSec % 1000ull));
  return 0;
}

int CL_TimeConvert::CreateDateTimeSecString(char* pcText, unsigned short usLen, unsigned long ulSec) {
  Trace("CL_TimeConvert::CreateDateTimeSecString()\nm_ulDateTimeSec 0x%lx\n", ulSec);
  if (pcText == nullptr || usLen < kDateStringMin) return ERR_TIMECONVERT_BUFFER_TOO_SMALL;
  tm sTm = LocalTime(ulSec);
  // The remainders keep the indexes within the 7 day names and 12 month names.
  int lDay = sTm.tm_wday % 7;
  int lMonth = sTm.tm_mon % 12;
  // Asked anew for each text, so a language change shows in the next one. Any answer but 1 gives
  // German: "Mo 01.Jan 2024   08:05:09" against "Mo Jan/01/2024   08:05:09".
  if (s_pfnLanguage != nullptr && s_pfnLanguage() == 1)
    snprintf(pcText, usLen, "%s %s/%02d/%d   %02d:%02d:%02d", kDaysEn[lDay], kMonthsEn[lMonth], sTm.tm_mday,
             sTm.tm_year + 1900, sTm.tm_hour, sTm.tm_min, sTm.tm_sec);
  else
    snprintf(pcText, usLen, "%s %02d.%s %d   %02d:%02d:%02d", kDaysDe[lDay], sTm.tm_mday, kMonthsDe[lMonth],
             sTm.tm_year + 1900, sTm.tm_hour, sTm.tm_min, sTm.tm_sec);
  return 0;
}

int CL_TimeConvert::CreateTNSTimeString(char* pcText, unsigned short usLen, unsigned long long udlMilliSec) {
  Trace("CL_TimeConvert::CreateTNSTimeString()\nm_udlDateTimeMilliSec 0x%llx\n", udlMilliSec);
  if (pcText == nullptr || usLen < kTnsStringMin) return ERR_TIMECONVERT_BUFFER_TOO_SMALL;
  // Clearing the mark here lets callers pass the value with or without it.
  unsigned long long t = udlMilliSec & ~kMsRelative;
  auto ms = static_cast<unsigned>(t % 1000ull);
  auto s = static_cast<unsigned>(t / 1000ull % 60ull);
  auto min = static_cast<unsigned>(t / 60000ull % 60ull);
  auto h = static_cast<unsigned>(t / 3600000ull % 24ull);
  // Days are not reduced further and take all the rest. Below bit 42 they reach 50903, so the
  // longest text has 18 characters and fits the minimum of 20.
  auto d = static_cast<unsigned>(t / kMsPerDay);
  // Leading units that are 0 are dropped: 93784005 ms give "  1 02:03:04.005", 65007 ms give "
  // 1:05.007" and 250 ms give "250".
  if (d != 0)
    snprintf(pcText, usLen, "%3u %02u:%02u:%02u.%03u", d, h, min, s, ms);
  else if (h != 0)
    snprintf(pcText, usLen, "%2u:%02u:%02u.%03u", h, min, s, ms);
  else if (min != 0)
    snprintf(pcText, usLen, "%2u:%02u.%03u", min, s, ms);
  else if (s != 0)
    snprintf(pcText, usLen, "%2u.%03u", s, ms);
  else
    snprintf(pcText, usLen, "%u", ms);
  return 0;
}

unsigned long long CL_TimeConvert::ConvertStringToMilliSeconds(char*, unsigned short) { return 0xFFFFFFFFull; }

int CL_TimeConvert::ConvertStringToSeconds(char*, unsigned short) { return -1; }

// The "nibble" is a whole 32-bit half here.
unsigned int CL_TimeConvert::HighNibble(unsigned long long udlValue) {
  return static_cast<unsigned int>(udlValue >> 32);
}

unsigned int CL_TimeConvert::LowNibble(unsigned long long udlValue) { return static_cast<unsigned int>(udlValue); }

// Applies to the high half of a millisecond value, where the relative mark sits at bit 42 - 32 =
// 10.
unsigned int CL_TimeConvert::UnsetHighBit(unsigned int ulValue) { return ulValue & ~(1u << 10); }
