/*
 * Keeps the controller's calendar time and offers it to other modules through linked function
 * pointers. CL_RTCController passes requests to the clock in m_pRtcRef, which starts as a
 * bus-cycle clock and can be replaced in Init by the CMOS clock. Reads go down to
 * GetDateTimeCounter, sets to SetDateTimeCounter. A hard clock reads its source in Init and uses
 * the not-set bit of its inner bus-cycle clock to tell whether a date has arrived; after that it
 * answers from the operating system's clock. The constructor fills the shared g_pRTCController,
 * the destructor clears it, and the linked functions test it for null.
 */
#include "RTC.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "QuorvaneStart.h"
#include "TimeConvert.h"
#include "TimeMs.h"
#include "intLib.h"
#include "portIo.h"
#include "taskLib.h"
#include "timeLib.h"

CL_RTCController* g_pRTCController = nullptr;

namespace {

constexpr int kDebugModule = 49;
constexpr uint32_t kConsoleSwitch = 0x10;
constexpr uint16_t kCmosIndexPort = 0x70;
constexpr uint16_t kCmosDataPort = 0x71;
constexpr uint8_t kUpdateInProgress = 0x80;

// Formats once into a 200-byte buffer, so longer text is cut, then hands the result to two
// independently switched outputs. It is passed on through "%s" so that a percent sign in the
// finished text is not taken as a format again.
__attribute__((format(printf, 2, 3))) void Trace(int lLine, const char* pcFormat, ...) {
  char ac[200];
  va_list args;
  va_start(args, pcFormat);
  vsnprintf(ac, sizeof ac, pcFormat, args);
  va_end(args);
  if (CL_GlobalDebug::m_bGlobalDebug) CL_GlobalDebug::InsertM(kDebugModule, 1, 8, 0x80000000, lLine, "%s", ac);
  if (g_ulKel7TestSwitch1 & kConsoleSwitch) printf("%s", ac);
}

// The marker is 2^42 = 4398046511104 and the largest 32-bit second count gives 4294967295000 ms,
// so removing the bit never damages a date that came from 32-bit seconds.
uint64_t WithoutMarker(uint64_t udl) { return udl & ~kRtcNotSet; }

int32_t OsClockSet(uint32_t ulSec) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ulSec);
  ts.tv_nsec = 0;
  return vx::clock_settime(CLOCK_REALTIME, &ts);
}

}  // namespace

// ---- every clock -------------------------------------------------------------

CL_RTC::~CL_RTC() = default;

uint64_t CL_RTC::GetDateTimeMilliSec() { return GetDateTimeCounter(); }

// A clock never set still gives a number here, the seconds of its raw count, whereas
// GetDateTimeIEC answers 0 in that state.
uint32_t CL_RTC::GetDateTimeSec() {
  CL_TimeConvert conv;
  return conv.ConvertMilliSecToSec(WithoutMarker(GetDateTimeCounter()));
}

int32_t CL_RTC::SetDateTime(uint64_t udlMs) { return SetDateTimeCounter(udlMs); }

int32_t CL_RTC::Init() { return 0; }

void CL_RTC::ShowRTCMember() {}

uint32_t CL_RTC::GetDateTimeIEC() {
  const uint64_t udl = GetDateTimeCounter();
  // The bit is tested before the conversion; with it left in, an unset clock would deliver a huge
  // count instead of 0.
  if (udl & kRtcNotSet) return 0;
  CL_TimeConvert conv;
  return conv.ConvertMilliSecToSec(udl);
}

// A date the clock refuses leaves the last value set as it was.
int32_t CL_RTC::SetDateTimeIECSet(uint32_t ulSec) {
  const uint32_t ulOld = m_ulDateTimeIEC;
  m_ulDateTimeIEC = ulSec;
  Trace(__LINE__, "CL_RTC::SetDateTimeIECSet %u\n", ulSec);
  // The factor is 64 bits wide because the product leaves 32 bits for ordinary dates: 1700000000 s
  // become 1700000000000 ms.
  const int32_t r = SetDateTimeCounter(static_cast<uint64_t>(ulSec) * 1000ull);
  // Other failures, such as a refused operating system clock, keep the new value, since the date
  // itself was acceptable.
  if (r == kRtcErrOutOfRange) m_ulDateTimeIEC = ulOld;
  return r;
}

// ---- the bus-cycle clock ---------------------------------------------------------

uint64_t CL_RTCSercosTimer::BusTimeMs() {
  // The pointer is copied first so that the null test and the call use the same value.
  int64_t (*pfn)() = CL_TimeMs::m_pfnRtpZeitInMs;
  return pfn != nullptr ? static_cast<uint64_t>(pfn()) : 0;
}

// Elapsed bus time is added to the time last set: set to 1000000 at bus time 5000, a read at 5250
// gives 5250 - 5000 + 1000000 = 1000250. Both members are copied under the task lock; otherwise a
// set in between could pair a new reference with an old time.
uint64_t CL_RTCSercosTimer::GetTimeMilliSecCounter() {
  const uint64_t udlNow = BusTimeMs();
  taskLock();
  const uint64_t udlRef = m_udlRefBusTime, udlSet = m_udlSetTime;
  taskUnlock();
  // The reference starts out as the marker itself, so this holds until the first set replaces it
  // with a real bus time.
  if (udlRef & kRtcNotSet) return udlNow | kRtcNotSet;
  return udlNow - udlRef + udlSet;
}

int32_t CL_RTCSercosTimer::SetTimeMilliSecCounter(uint64_t udlMs) {
  const uint64_t udlNow = BusTimeMs();
  taskLock();
  m_udlRefBusTime = udlNow;
  m_udlSetTime = udlMs;
  taskUnlock();
  return 0;
}

void CL_RTCSercosTimer::ShowRTCMember() {
  printf("CL_RTCSercosTimer: m_udlRefBusTime 0x%08x%08x m_udlSetTime 0x%08x%08x\n", HighNibble(m_udlRefBusTime),
         LowNibble(m_udlRefBusTime), HighNibble(m_udlSetTime), LowNibble(m_udlSetTime));
}

// ---- hard clocks -----------------------------------------------------------------

CL_RTCHardClock::CL_RTCHardClock() : m_pSercosTimer(new (std::nothrow) CL_RTCSercosTimer()) {}

CL_RTCHardClock::~CL_RTCHardClock() { delete m_pSercosTimer; }

// Only seconds the source really gave are taken: a failed read leaves the
// clock not set.
int32_t CL_RTCHardClock::Init() {
  // A source that is not ready is not read, and the clock stays not set until someone sets a date.
  if (m_lRTCState != kRtcStateReady) return 0;
  uint32_t ulSec = 0;
  const int32_t r = GetTimeSecCounter(&ulSec);
  Trace(__LINE__, "CL_RTCHardClock::Init GetTimeSecCounter %d sec %u\n", r, ulSec);
  // Result -2 means the seconds were read but the operating system refused them, so they still
  // count. Setting them goes the normal way through SetDateTimeCounter and also ends the not-set
  // state of the inner clock.
  if (r == 0 || r == -2) SetDateTimeIECSet(ulSec);
  return 0;
}

// Once set, the date is the operating system's calendar clock: every way
// of setting the clock (the runtime's, this controller's, the shell's)
// ends there, and it runs at the host's rate, not at the rate of the
// cycles that happened to run.
uint64_t CL_RTCHardClock::GetDateTimeCounter() {
  if (m_pSercosTimer == nullptr) return 0;
  // Once a date is set, this count serves as the fallback when the system clock cannot be read;
  // before that it is returned with its marker.
  const uint64_t udl = m_pSercosTimer->GetDateTimeCounter();
  if (udl & kRtcNotSet) return udl;
  struct timespec ts = {};
  if (vx::clock_gettime(CLOCK_REALTIME, &ts) != 0) return udl;
  // Nanoseconds are cut to whole milliseconds: 2500000 ns add 2 ms.
  return static_cast<uint64_t>(ts.tv_sec) * 1000ull + static_cast<uint64_t>(ts.tv_nsec) / 1000000ull;
}

// A date the source cannot hold changes nothing: neither this clock nor
// the source nor the operating system's clock.
int32_t CL_RTCHardClock::SetDateTimeCounter(uint64_t udlMs) {
  CL_TimeConvert conv;
  const uint32_t ulSec = conv.ConvertMilliSecToSec(WithoutMarker(udlMs));
  // Tested before anything is written, because the inner clock would otherwise already run with
  // the refused date.
  if (!Holds(ulSec)) return kRtcErrOutOfRange;
  // The inner clock receives the full milliseconds, while the source below gets whole seconds.
  if (m_pSercosTimer != nullptr) m_pSercosTimer->SetDateTimeCounter(udlMs);
  return SetTimeSecCounter(ulSec);
}

void CL_RTCHardClock::ShowRTCMember() {
  printf("CL_RTCHardClock: m_lRTCState %d m_ulDateTimeIEC %u\n", m_lRTCState, m_ulDateTimeIEC);
  if (m_pSercosTimer != nullptr) m_pSercosTimer->ShowRTCMember();
}

// ---- the CMOS clock ----------------------------------------------------------------

void CL_RTCHardClockI80x86::RTCRegisterSet(uint8_t ucIndex, uint8_t ucValue) {
  sysOutByte(kCmosIndexPort, ucIndex);
  sysOutByte(kCmosDataPort, ucValue);
}

uint8_t CL_RTCHardClockI80x86::RTCRegisterGet(uint8_t ucIndex) {
  // The index port selects the register that the data port then reaches, so the two accesses
  // belong together. SysRtcGet and SysRtcSet keep interrupts locked around them; a foreign index
  // write in between would redirect the data access.
  sysOutByte(kCmosIndexPort, ucIndex);
  return sysInByte(kCmosDataPort);
}

// The high digit counts tens: 0x59 gives 5 * 10 + 9 = 59. The digits are not checked for being
// above 9.
int CL_RTCHardClockI80x86::ConvertBCDToBin(uint8_t uc) { return (uc >> 4) * 10 + (uc & 0x0F); }

bool CL_RTCHardClockI80x86::CheckRange(int32_t lValue, int32_t lMin, int32_t lMax) {
  return lMin <= lValue && lValue <= lMax;
}

// An update that does not end within 50 reads does not stop the access.
void CL_RTCHardClockI80x86::WaitUpdateEnd() {
  // The bound also limits how long the callers hold interrupts locked.
  for (int i = 0; i < kUpdateReadsMax; i++)
    if ((RTCRegisterGet(kRegStatusA) & kUpdateInProgress) == 0) return;
}

int32_t CL_RTCHardClockI80x86::SysRtcGet(struct tm* ptm) {
  // Interrupts stay locked from the wait to the last register, so that the fields are read close
  // together and belong to one moment. The conversion follows after the unlock to keep the locked
  // stretch short.
  const int lKey = intLock();
  WaitUpdateEnd();
  const uint8_t ucHour = RTCRegisterGet(kRegHours);
  const uint8_t ucMin = RTCRegisterGet(kRegMinutes);
  const uint8_t ucSec = RTCRegisterGet(kRegSeconds);
  const uint8_t ucMonth = RTCRegisterGet(kRegMonth);
  const uint8_t ucDay = RTCRegisterGet(kRegDayOfMonth);
  const uint8_t ucYear = RTCRegisterGet(kRegYear);
  const uint8_t ucWeekday = RTCRegisterGet(kRegDayOfWeek);
  intUnlock(lKey);
  memset(ptm, 0, sizeof *ptm);
  ptm->tm_hour = ConvertBCDToBin(ucHour);
  ptm->tm_min = ConvertBCDToBin(ucMin);
  ptm->tm_sec = ConvertBCDToBin(ucSec);
  // The chip counts months from 1, struct tm from 0; the weekday below is shifted the same way.
  ptm->tm_mon = ConvertBCDToBin(ucMonth) - 1;
  ptm->tm_mday = ConvertBCDToBin(ucDay);
  const int lYear = ConvertBCDToBin(ucYear);
  // Two digits below 70 belong to the 2000s: 26 becomes 126 (2026), while 85 stays 85 (1985).
  ptm->tm_year = lYear < 70 ? lYear + 100 : lYear;
  ptm->tm_wday = ConvertBCDToBin(ucWeekday) - 1;
  // The fields are local time: the zone's rule decides daylight saving.
  ptm->tm_isdst = -1;
  return 0;
}

// The local year decides, since local time is what gets written. Second 0 is refused in a zone
// west of Greenwich, where it still falls in 1969 (tm_year 69, below 70).
bool CL_RTCHardClockI80x86::Holds(uint32_t ulSec) {
  const time_t tt = static_cast<time_t>(ulSec);
  struct tm t;
  vx::localtime_r(&tt, &t);
  return CheckRange(t.tm_year, kYearFirst - 1900, kYearLast - 1900);
}

int32_t CL_RTCHardClockI80x86::SysRtcSet(const struct tm* ptm) {
  // Two digits bring back only 1970 to 2069: any other year would read
  // back a century off.
  if (!CheckRange(ptm->tm_sec, 0, 59) || !CheckRange(ptm->tm_min, 0, 59) || !CheckRange(ptm->tm_hour, 0, 23) ||
      !CheckRange(ptm->tm_mday, 1, 31) || !CheckRange(ptm->tm_mon, 0, 11) ||
      !CheckRange(ptm->tm_year, kYearFirst - 1900, kYearLast - 1900))
    return kRtcErrOutOfRange;
  // The inverse of the year rule in SysRtcGet: 2026 arrives as 126 and is stored as 26, 1999
  // arrives as 99 and stays.
  const int lYear = ptm->tm_year >= 100 ? ptm->tm_year - 100 : ptm->tm_year;
  // Tens go into the high four bits: 59 becomes 0x59. The range checks above keep each value
  // within two digits.
  auto bcd = [](int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  const int lKey = intLock();
  WaitUpdateEnd();
  RTCRegisterSet(kRegHours, bcd(ptm->tm_hour));
  RTCRegisterSet(kRegMinutes, bcd(ptm->tm_min));
  RTCRegisterSet(kRegSeconds, bcd(ptm->tm_sec));
  RTCRegisterSet(kRegMonth, bcd(ptm->tm_mon + 1));
  RTCRegisterSet(kRegDayOfMonth, bcd(ptm->tm_mday));
  RTCRegisterSet(kRegYear, bcd(lYear));
  RTCRegisterSet(kRegDayOfWeek, bcd(ptm->tm_wday + 1));
  intUnlock(lKey);
  return 0;
}

// Besides reading the CMOS date, this sets the operating system's clock to it. A date mktime
// cannot convert counts as second 0; -2 reports that the system clock refused, with the seconds
// still delivered.
int32_t CL_RTCHardClockI80x86::GetTimeSecCounter(uint32_t* pulSec) {
  struct tm t;
  SysRtcGet(&t);
  const time_t tt = vx::mktime(&t);
  const uint32_t ulSec = tt == vx::kTimeError ? 0 : static_cast<uint32_t>(tt);
  const int32_t r = OsClockSet(ulSec) != 0 ? -2 : 0;
  if (pulSec != nullptr) *pulSec = ulSec;
  return r;
}

// Written as local time, as it is read: the two agree under any zone.
int32_t CL_RTCHardClockI80x86::SetTimeSecCounter(uint32_t ulSec) {
  const time_t tt = static_cast<time_t>(ulSec);
  struct tm t;
  vx::localtime_r(&tt, &t);
  int32_t r = 0;
  // The flag is used up by the first call, normally the one Init makes with the seconds just read;
  // later calls do write the chip.
  if (m_bSkipNextWrite) {
    m_bSkipNextWrite = false;
  } else {
    r = SysRtcSet(&t);
  }
  if (OsClockSet(ulSec) != 0) r = -2;
  Trace(__LINE__, "CL_RTCHardClockI80x86::SetTimeSecCounter %u result %d\n", ulSec, r);
  return r;
}

void CL_RTCHardClockI80x86::ShowRTCMember() {
  printf("CL_RTCHardClockI80x86: m_bSkipNextWrite %d\n", m_bSkipNextWrite ? 1 : 0);
  CL_RTCHardClock::ShowRTCMember();
}

// ---- the operating system's clock ----------------------------------------------

int32_t CL_RTCVxWinRTC::GetTimeSecCounter(uint32_t* pulSec) {
  if (pulSec != nullptr) *pulSec = static_cast<uint32_t>(vx::time(nullptr));
  return 0;
}

int32_t CL_RTCVxWinRTC::SetTimeSecCounter(uint32_t ulSec) { return OsClockSet(ulSec) != 0 ? kRtcErrSetOsClock : 0; }

// ---- the controller --------------------------------------------------------------

CL_RTCController::CL_RTCController() : m_pRtcRef(new (std::nothrow) CL_RTCSercosTimer()) {
  // The global is set before the link, and the linked function looks it up on each call, so it
  // answers 0 when no controller exists.
  g_pRTCController = this;
  GLOBAL_SEAM_LINK(CL_TimeMs, m_pfnDateTimeMilliSec, [] {
    CL_RTCController* p = g_pRTCController;
    return p != nullptr ? p->GetDateTimeMilliSec() : 0;
  });
}

CL_RTCController::~CL_RTCController() {
  // A controller that is no longer the registered one must leave the link and the global alone.
  // The link is removed before the clock is deleted, so no new call arrives through it.
  if (g_pRTCController == this) {
    GLOBAL_SEAM_LINK(CL_TimeMs, m_pfnDateTimeMilliSec, nullptr);
    g_pRTCController = nullptr;
  }
  delete m_pRtcRef;
}

// The new clock is installed before the old one goes, so a reader never
// meets a released clock.
int32_t CL_RTCController::Init() {
  if (TestHwType(GLOBAL_HW_TYPE_0)) {
    CL_RTC* pNew = new (std::nothrow) CL_RTCHardClockI80x86();
    // If the allocation fails, the present clock stays in use and is initialised below.
    if (pNew != nullptr) {
      CL_RTC* pOld = m_pRtcRef;
      m_pRtcRef = pNew;
      delete pOld;
    }
  }
  if (m_pRtcRef != nullptr) m_pRtcRef->Init();
  return 0;
}

uint64_t CL_RTCController::GetDateTimeMilliSec() {
  return m_pRtcRef != nullptr ? m_pRtcRef->GetDateTimeMilliSec() : 0;
}

uint32_t CL_RTCController::GetDateTimeSec() { return m_pRtcRef != nullptr ? m_pRtcRef->GetDateTimeSec() : 0; }

int32_t CL_RTCController::SetDateTime(uint64_t udlMs) {
  return m_pRtcRef != nullptr ? m_pRtcRef->SetDateTime(udlMs) : 0;
}

void CL_RTCController::ShowRTCMember() {
  printf("CL_RTCController: m_pRtcRef %p\n", static_cast<void*>(m_pRtcRef));
  if (m_pRtcRef != nullptr) m_pRtcRef->ShowRTCMember();
}

int32_t CL_RTCController::SetRealTimeClockGet(void* pBuffer) {
  const uint32_t ul = m_pRtcRef != nullptr ? m_pRtcRef->m_ulDateTimeIEC : 0;
  // Copying bytes puts no alignment demand on the caller's buffer, which must hold four bytes.
  memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

int32_t CL_RTCController::SetRealTimeClockSet(void* pBuffer) {
  uint32_t ul;
  memcpy(&ul, pBuffer, sizeof ul);
  return m_pRtcRef != nullptr ? m_pRtcRef->SetDateTimeIECSet(ul) : 0;
}

int32_t CL_RTCController::GetRealTimeClock(void* pBuffer) {
  // The clock is asked directly because the controller's own GetDateTimeCounter is a stub that
  // returns 0.
  const uint32_t ul = m_pRtcRef != nullptr ? m_pRtcRef->GetDateTimeIEC() : 0;
  memcpy(pBuffer, &ul, sizeof ul);
  return 0;
}

int32_t CL_RTCController::GetTimeOfDay() {
  CL_RTCController* p = g_pRTCController;
  if (p == nullptr || p->m_pRtcRef == nullptr) return 0;
  CL_TimeConvert conv;
  unsigned int ul = 0;
  // The marker is removed first, so a clock never set gives a time of day derived from its bus
  // count.
  conv.ConvertMilliSecToTimeOfDay(WithoutMarker(p->m_pRtcRef->GetDateTimeMilliSec()), &ul);
  return static_cast<int32_t>(ul);
}

void ShowTime(void) {
  struct timespec ts = {};
  const int r = vx::clock_gettime(CLOCK_REALTIME, &ts);
  printf("clock_gettimeRes %d\n", r);
  printf("timespecTmp.tv_sec %ld\n", static_cast<long>(ts.tv_sec));
  printf("timespecTmp.tv_nsec %ld\n", static_cast<long>(ts.tv_nsec));
  const time_t t = vx::time(nullptr);
  printf("time(0) %ld\n", static_cast<long>(t));
  struct tm l;
  vx::localtime_r(&ts.tv_sec, &l);
  char ac[32];
  strftime(ac, sizeof ac, "%Y-%m-%d %H:%M:%S", &l);
  printf("localtime %s\n", ac);
}

// The boot creates the controller and the controller object's clock
// parameters reach it through their seams: neither module can name this
// one.
namespace {
// The initialiser runs during static initialisation and exists for its side effect, the linking;
// the bool merely gives it something to initialise.
[[maybe_unused]] const bool s_bSeams = [] {
  GLOBAL_SEAM_LINK(CL_QuorvaneStartNeighbours, m_pfnRtcControllerCreate, [] {
    // The pointer can be dropped because the constructor stores the object in g_pRTCController.
    // The null test keeps a repeated call from creating a second controller.
    if (g_pRTCController == nullptr) new (std::nothrow) CL_RTCController();
  });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetRealTimeClockGet, [](void* p) -> int32_t {
    if (g_pRTCController != nullptr) return g_pRTCController->SetRealTimeClockGet(p);
    memset(p, 0, sizeof(uint32_t));
    return 0;
  });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnSetRealTimeClockSet, [](void* p) -> int32_t {
    // A set without a controller reports -101, while the two reads deliver 0 and report success.
    return g_pRTCController != nullptr ? g_pRTCController->SetRealTimeClockSet(p) : -101;
  });
  GLOBAL_SEAM_LINK(CL_QuorvaneNeighbours, m_pfnGetRealTimeClock, [](void* p) -> int32_t {
    if (g_pRTCController != nullptr) return g_pRTCController->GetRealTimeClock(p);
    memset(p, 0, sizeof(uint32_t));
    return 0;
  });
  return true;
}();
}  // namespace
