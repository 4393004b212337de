#include "SimCmosRtc.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "sysLib.h"

namespace {

constexpr uint64_t kSecondNs = 1000000000ull;
// The update-in-progress window of a 32.768 kHz time base.
constexpr uint64_t kUipBeforeNs = 244000;
constexpr uint64_t kUipAfterNs = 1984000;

// The battery file: magic, then the date's offset from the host clock in
// seconds (64 bits, little-endian), then the 128 registers.
constexpr char kStateMagic[8] = {'T', '4', 'C', 'M', 'O', 'S', '0', '1'};
constexpr size_t kStateBytes = sizeof kStateMagic + 8 + SimCmosRtc::kRegisterCount;

// The century the firmware reads: years 0 to 69 are 2000 to 2069.
int64_t epochOf(const SimCmosRtc::Date& d) {
  struct tm t = {};
  t.tm_year = (d.year < 70 ? 100 : 0) + d.year;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = d.hour;
  t.tm_min = d.minute;
  t.tm_sec = d.second;
  return static_cast<int64_t>(timegm(&t));
}

int daysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  // The chip knows only the rule of four, which holds for 2000.
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

}  // namespace

SimCmosRtc::SimCmosRtc() : SimDevice("CMOS clock") {
  m_regs[kStatusA] = kADividerRun | 0x06;  // 1024 Hz periodic rate, as the BIOS leaves it
  m_regs[kStatusB] = kB24Hour;
  // The chip's own time starts from the host clock once, at board creation;
  // from then on only the layer's ticks move it.
  time_t now = ::time(nullptr);
  struct tm t;
  gmtime_r(&now, &t);
  encodeDate({t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday + 1});
}

uint32_t SimCmosRtc::read(uint32_t off, unsigned width) {
  // Only the data port is read; the index port is write-only on the board.
  if (width != 1 || off != kDataPort) return undefinedRead(off, width);
  if (m_index == kStatusA) ++m_statusAReads;
  return readRegister(m_index);
}

void SimCmosRtc::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 1) return undefinedWrite(off, val, width);
  if (off == kIndexPort) {
    m_index = val & 0x7F;  // bit 7 masks the NMI on the PC; not simulated
    return;
  }
  simKeepRecord(m_writes, std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(m_index), static_cast<uint8_t>(val)));
  writeRegister(m_index, static_cast<uint8_t>(val));
  if (!m_stateFile.empty()) saveState();
}

bool SimCmosRtc::running() const { return (m_regs[kStatusA] & kADividerMask) == kADividerRun; }

bool SimCmosRtc::uip() const {
  if (!running() || (m_regs[kStatusB] & kBSet)) return false;
  return m_afterUpdate || m_phaseNs >= kSecondNs - kUipBeforeNs;
}

uint8_t SimCmosRtc::readRegister(uint8_t index) {
  switch (index) {
    case kStatusA:
      return static_cast<uint8_t>((m_regs[kStatusA] & 0x7F) | (uip() ? kAUpdateInProgress : 0));
    case kStatusC: {
      uint8_t v = m_regs[kStatusC];
      m_regs[kStatusC] = 0;  // read-to-clear
      return v;
    }
    case kStatusD:
      return m_battery ? kDValidTime : 0;
    default:
      return m_regs[index];
  }
}

void SimCmosRtc::writeRegister(uint8_t index, uint8_t value) {
  switch (index) {
    case kStatusA: {
      // The update-in-progress bit is read-only; software writes back what it read.
      uint8_t dv = value & kADividerMask;
      if (dv != kADividerRun && dv != 0x60 && dv != 0x70)
        violation("status A divider 0x%x is not simulated", dv >> 4);
      if (dv == 0x60 || dv == 0x70) {
        // Divider held in reset: the second starts anew once released.
        m_phaseNs = 0;
        m_phaseRem = 0;
        m_afterUpdate = false;
      }
      m_regs[kStatusA] = value & 0x7F;
      return;
    }
    case kStatusB:
      if (value & (kBPeriodicIrq | kBDaylightSaving))
        violation("status B 0x%02x: periodic interrupt and daylight-saving mode are not simulated", value);
      // Setting SET clears the update interrupt enable, as on the chip.
      if (value & kBSet) value &= static_cast<uint8_t>(~kBUpdateIrq);
      m_regs[kStatusB] = value;
      return;
    case kStatusC:
    case kStatusD:
      violation("write of 0x%02x to read-only status register 0x%02x", value, index);
      return;
    default:
      m_regs[index] = value;
      return;
  }
}

uint8_t SimCmosRtc::encode(int v) const {
  if (m_regs[kStatusB] & kBBinary) return static_cast<uint8_t>(v);
  return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

int SimCmosRtc::decode(uint8_t b) const {
  if (m_regs[kStatusB] & kBBinary) return b;
  return (b >> 4) * 10 + (b & 0x0F);
}

uint8_t SimCmosRtc::encodeHour(int h) const {
  if (m_regs[kStatusB] & kB24Hour) return encode(h);
  int h12 = h % 12 == 0 ? 12 : h % 12;
  return static_cast<uint8_t>(encode(h12) | (h >= 12 ? 0x80 : 0));
}

int SimCmosRtc::decodeHour(uint8_t b) const {
  if (m_regs[kStatusB] & kB24Hour) return decode(b);
  return decode(b & 0x7F) % 12 + ((b & 0x80) ? 12 : 0);
}

SimCmosRtc::Date SimCmosRtc::decodeDate() const {
  return {decode(m_regs[kYear]),       decode(m_regs[kMonth]),   decode(m_regs[kDayOfMonth]),
          decodeHour(m_regs[kHours]),  decode(m_regs[kMinutes]), decode(m_regs[kSeconds]),
          decode(m_regs[kDayOfWeek])};
}

void SimCmosRtc::encodeDate(const Date& d) {
  m_regs[kSeconds] = encode(d.second);
  m_regs[kMinutes] = encode(d.minute);
  m_regs[kHours] = encodeHour(d.hour);
  m_regs[kDayOfWeek] = encode(d.dayOfWeek);
  m_regs[kDayOfMonth] = encode(d.day);
  m_regs[kMonth] = encode(d.month);
  m_regs[kYear] = encode(d.year);
}

// One update cycle: the date moves one second on, with the carries of the
// calendar, in the format the registers are in now.
void SimCmosRtc::update() {
  Date d = decodeDate();
  if (++d.second > 59) {
    d.second = 0;
    if (++d.minute > 59) {
      d.minute = 0;
      if (++d.hour > 23) {
        d.hour = 0;
        d.dayOfWeek = d.dayOfWeek % 7 + 1;
        if (++d.day > daysInMonth(d.month, d.year)) {
          d.day = 1;
          if (++d.month > 12) {
            d.month = 1;
            d.year = (d.year + 1) % 100;
          }
        }
      }
    }
  }
  encodeDate(d);
  ++m_updates;

  uint8_t flags = kCUpdate;
  auto matches = [&](uint8_t alarm, uint8_t now) { return (alarm & 0xC0) == 0xC0 || alarm == now; };
  if (matches(m_regs[kSecondsAlarm], m_regs[kSeconds]) && matches(m_regs[kMinutesAlarm], m_regs[kMinutes]) &&
      matches(m_regs[kHoursAlarm], m_regs[kHours]))
    flags |= kCAlarm;
  m_regs[kStatusC] |= flags;
  const uint8_t enabled = m_regs[kStatusB] & (kBAlarmIrq | kBUpdateIrq);
  // Enable bits B4/B5 line up with flags C4/C5.
  if (m_regs[kStatusC] & enabled) {
    m_regs[kStatusC] |= kCIrq;
    raiseIrq();
  }
}

void SimCmosRtc::onTick(uint64_t) {
  if (!running()) return;
  // A plain read of the current rate: the firmware raises it at start.
  const int rate = sysClkRateGet();
  if (rate <= 0) return;
  m_phaseNs += kSecondNs / static_cast<uint64_t>(rate);
  m_phaseRem += kSecondNs % static_cast<uint64_t>(rate);
  if (m_phaseRem >= static_cast<uint64_t>(rate)) {
    m_phaseNs += 1;
    m_phaseRem -= static_cast<uint64_t>(rate);
  }
  if (m_afterUpdate && m_phaseNs >= kUipAfterNs) m_afterUpdate = false;
  while (m_phaseNs >= kSecondNs) {
    m_phaseNs -= kSecondNs;
    // A halted chip lets the second pass without an update.
    if (m_regs[kStatusB] & kBSet) continue;
    update();
    m_afterUpdate = m_phaseNs < kUipAfterNs;
  }
}

SimCmosRtc::~SimCmosRtc() {
  if (!m_stateFile.empty()) saveState();
}

void SimCmosRtc::keepStateBeside(const char* nvramPath) {
  Guard g(*this);
  m_stateFile = std::string(nvramPath) + ".cmos";
  if (!loadState()) saveState();
}

bool SimCmosRtc::loadState() {
  std::ifstream f(m_stateFile, std::ios::binary);
  char buf[kStateBytes];
  if (!f.read(buf, sizeof buf) || std::memcmp(buf, kStateMagic, sizeof kStateMagic) != 0) return false;
  int64_t offset = 0;
  for (int i = 7; i >= 0; --i) offset = offset << 8 | static_cast<uint8_t>(buf[sizeof kStateMagic + i]);
  std::memcpy(m_regs, buf + sizeof kStateMagic + 8, kRegisterCount);
  // The date went on with the host clock while no board held the chip.
  const time_t now = static_cast<time_t>(static_cast<int64_t>(::time(nullptr)) + offset);
  struct tm t;
  gmtime_r(&now, &t);
  encodeDate({t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday + 1});
  m_phaseNs = 0;
  m_phaseRem = 0;
  return true;
}

// Written whole to a new file that then takes the old one's place: a
// process killed meanwhile leaves the previous state.
void SimCmosRtc::saveState() {
  char buf[kStateBytes];
  std::memcpy(buf, kStateMagic, sizeof kStateMagic);
  const int64_t offset = epochOf(decodeDate()) - static_cast<int64_t>(::time(nullptr));
  for (int i = 0; i < 8; ++i) buf[sizeof kStateMagic + i] = static_cast<char>(static_cast<uint64_t>(offset) >> (8 * i));
  std::memcpy(buf + sizeof kStateMagic + 8, m_regs, kRegisterCount);
  const std::string tmp = m_stateFile + ".new";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f.write(buf, sizeof buf)) return;
  }
  std::rename(tmp.c_str(), m_stateFile.c_str());
}

void SimCmosRtc::setDate(const Date& d) {
  Guard g(*this);
  encodeDate(d);
  m_phaseNs = 0;
  m_phaseRem = 0;
  m_afterUpdate = false;
}

SimCmosRtc::Date SimCmosRtc::date() {
  Guard g(*this);
  return decodeDate();
}

uint8_t SimCmosRtc::reg(uint8_t index) {
  Guard g(*this);
  if (index >= kRegisterCount) return 0xFF;
  if (index == kStatusA) return readRegister(kStatusA);
  if (index == kStatusD) return m_battery ? kDValidTime : 0;
  return m_regs[index];
}

void SimCmosRtc::setReg(uint8_t index, uint8_t value) {
  Guard g(*this);
  if (index >= kRegisterCount || index == kStatusC || index == kStatusD) return;
  m_regs[index] = index == kStatusA ? (value & 0x7F) : value;
}

void SimCmosRtc::setBatteryGood(bool good) {
  Guard g(*this);
  m_battery = good;
}

bool SimCmosRtc::updateInProgress() {
  Guard g(*this);
  return uip();
}

uint64_t SimCmosRtc::updates() {
  Guard g(*this);
  return m_updates;
}

std::vector<std::pair<uint8_t, uint8_t>> SimCmosRtc::takeWrites() {
  Guard g(*this);
  std::vector<std::pair<uint8_t, uint8_t>> v;
  v.swap(m_writes);
  return v;
}

uint64_t SimCmosRtc::statusAReads() {
  Guard g(*this);
  return m_statusAReads;
}
