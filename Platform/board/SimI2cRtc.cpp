#include "SimI2cRtc.h"

#include <ctime>

#include "sysLib.h"

namespace {

constexpr uint64_t kSecondNs = 1000000000ull;
constexpr uint8_t kStop = 0x80;

int bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
uint8_t toBcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

}  // namespace

SimI2cRtc::SimI2cRtc() : SimDevice("I2C clock") {
  // A new chip: 2000-01-01 00:00:00, a Saturday, oscillator stopped.
  const uint8_t regs[kRegisterCount] = {kStop, 0x00, 0x00, 0x07, 0x01, 0x01, 0x00, 0x00};
  for (unsigned i = 0; i < kRegisterCount; ++i) m_regs[i] = regs[i];
}

uint32_t SimI2cRtc::read(uint32_t off, unsigned width) {
  if (off != 0 || width != 1) return undefinedRead(off, width);
  return (m_masterSda && m_chipSda ? 1u : 0u) | (m_masterScl ? 2u : 0u);
}

void SimI2cRtc::write(uint32_t off, uint32_t val, unsigned width) {
  if (off != 0 || width != 1) return undefinedWrite(off, val, width);
  if (val & ~0x03u) violation("I2C register bits 2 to 7 written as 0x%02x", val & ~0x03u);
  const bool sda = (val & 1) != 0, scl = (val & 2) != 0;
  const bool oldBus = m_masterSda && m_chipSda;
  if (m_masterScl && !scl) {
    // The clock falls first; the data change comes with the clock low.
    m_masterScl = false;
    onFall();
    m_masterSda = sda;
    return;
  }
  if (!m_masterScl && scl) {
    // The data is set up before the clock rises.
    m_masterSda = sda;
    m_masterScl = true;
    onRise();
    return;
  }
  m_masterSda = sda;
  const bool newBus = m_masterSda && m_chipSda;
  if (m_masterScl && oldBus != newBus) {
    if (!newBus)
      start();
    else
      stop();
  }
}

// A start or stop condition begins with a clock pulse that looks like
// one bit; one that cuts a byte after more is a violation.
bool SimI2cRtc::midByte() const { return m_state != State::Idle && m_bits >= 2 && m_bits <= 7; }

void SimI2cRtc::start() {
  if (midByte()) ++m_violations;
  ++m_starts;
  simKeepRecord(m_transfers, Transfer{});
  m_state = State::Receive;
  m_addressed = false;
  m_readMode = false;
  m_bits = 0;
  m_shift = 0;
  m_ackSlot = false;
  m_chipSda = true;
  m_dataBytes = 0;
}

void SimI2cRtc::stop() {
  if (midByte()) ++m_violations;
  ++m_stops;
  m_state = State::Idle;
  m_chipSda = true;
  m_ackSlot = false;
  m_bits = 0;
}

void SimI2cRtc::onRise() {
  if (m_state == State::Idle) return;
  const bool bus = m_masterSda && m_chipSda;
  if (m_ackSlot) {
    // In a read the master answers the chip's byte here.
    if (m_state == State::Transmit) m_masterAcked = !bus;
    return;
  }
  if (m_state == State::Receive) {
    m_shift = static_cast<uint8_t>((m_shift << 1) | (bus ? 1 : 0));
    ++m_bits;
  } else {
    ++m_bits;  // the master has sampled one of the chip's bits
  }
}

// The chip changes its output only while the clock is low.
void SimI2cRtc::onFall() {
  if (m_state == State::Idle) return;
  if (m_ackSlot) {
    m_ackSlot = false;
    m_chipSda = true;
    if (m_state == State::Receive && m_addressed && m_readMode) m_state = State::Transmit;
    if (m_state == State::Transmit) {
      if (!m_masterAcked) {
        m_state = State::Idle;  // waits for the stop
        return;
      }
      m_shift = m_regs[m_pointer];
      m_pointer = static_cast<uint8_t>((m_pointer + 1) % kRegisterCount);
      m_transfers.back().bytes.push_back(m_shift);
      m_bits = 0;
      m_chipSda = (m_shift & 0x80) != 0;
    }
    return;
  }
  if (m_state == State::Receive && m_bits == 8) {
    byteReceived();
    return;
  }
  if (m_state == State::Transmit) {
    if (m_bits == 8) {
      // The master's acknowledge slot: the chip lets go of the line.
      m_chipSda = true;
      m_ackSlot = true;
      m_masterAcked = true;
      return;
    }
    m_chipSda = ((m_shift >> (7 - m_bits)) & 1) != 0;
  }
}

void SimI2cRtc::byteReceived() {
  const uint8_t b = m_shift;
  m_bits = 0;
  m_shift = 0;
  m_transfers.back().bytes.push_back(b);
  bool ack = false;
  if (!m_addressed) {
    ack = m_present && (b >> 1) == kAddress;
    m_addressed = ack;
    m_readMode = (b & 1) != 0;
    m_masterAcked = true;
  } else {
    ack = m_nackAfter < 0 || m_dataBytes < m_nackAfter;
    if (ack) {
      if (m_dataBytes == 0) {
        m_pointer = static_cast<uint8_t>(b % kRegisterCount);
      } else {
        m_regs[m_pointer] = b;
        m_pointer = static_cast<uint8_t>((m_pointer + 1) % kRegisterCount);
        if (m_pointer == 1) m_phaseNs = 0;  // a new second starts with its register
      }
    }
    ++m_dataBytes;
  }
  if (!ack) {
    // Not for this chip, or refused: it stays off the bus until the next start.
    m_state = State::Idle;
    m_chipSda = true;
    return;
  }
  m_chipSda = false;
  m_ackSlot = true;
}

void SimI2cRtc::onTick(uint64_t) {
  if (m_regs[0] & kStop) return;
  const int rate = sysClkRateGet();
  if (rate <= 0) return;
  m_phaseNs += kSecondNs / static_cast<uint64_t>(rate);
  while (m_phaseNs >= kSecondNs) {
    m_phaseNs -= kSecondNs;
    tickSecond();
  }
}

void SimI2cRtc::tickSecond() {
  struct tm t = {};
  t.tm_sec = bcd(m_regs[0] & 0x7F);
  t.tm_min = bcd(m_regs[1] & 0x7F);
  t.tm_hour = bcd(m_regs[2] & 0x3F);
  t.tm_mday = bcd(m_regs[4] & 0x3F);
  t.tm_mon = bcd(m_regs[5] & 0x1F) - 1;
  const int y = bcd(m_regs[6]);
  t.tm_year = y < 70 ? y + 100 : y;
  time_t s = timegm(&t) + 1;
  gmtime_r(&s, &t);
  m_regs[0] = toBcd(t.tm_sec);
  m_regs[1] = toBcd(t.tm_min);
  m_regs[2] = static_cast<uint8_t>((m_regs[2] & 0xC0) | toBcd(t.tm_hour));
  m_regs[3] = static_cast<uint8_t>(t.tm_wday + 1);
  m_regs[4] = toBcd(t.tm_mday);
  m_regs[5] = toBcd(t.tm_mon + 1);
  m_regs[6] = toBcd(t.tm_year % 100);
}

void SimI2cRtc::setRegisters(const uint8_t (&regs)[kRegisterCount]) {
  Guard g(*this);
  for (unsigned i = 0; i < kRegisterCount; ++i) m_regs[i] = regs[i];
  m_phaseNs = 0;
}

std::vector<uint8_t> SimI2cRtc::registers() {
  Guard g(*this);
  return std::vector<uint8_t>(m_regs, m_regs + kRegisterCount);
}

void SimI2cRtc::setPresent(bool present) {
  Guard g(*this);
  m_present = present;
}

void SimI2cRtc::nackAfter(int n) {
  Guard g(*this);
  m_nackAfter = n;
}

std::vector<SimI2cRtc::Transfer> SimI2cRtc::takeTransfers() {
  Guard g(*this);
  std::vector<Transfer> v;
  v.swap(m_transfers);
  return v;
}

unsigned SimI2cRtc::starts() {
  Guard g(*this);
  return m_starts;
}

unsigned SimI2cRtc::stops() {
  Guard g(*this);
  return m_stops;
}

unsigned SimI2cRtc::violations() {
  Guard g(*this);
  return m_violations;
}
