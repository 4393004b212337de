#pragma once
// Test chip: a 93C46 serial EEPROM (64 words of 16 bits) on the lines of
// one register, its chip select, clock, data in and data out bits as the
// bus object's masks. It shifts data in on each rising clock while
// selected: a start bit, two opcode bits and six address bits, then READ
// shifts the word out (a dummy 0, then bit 15 first), WRITE takes 16 bits
// and programs them when chip select falls, ERASE sets the word to 0xFFFF
// when chip select falls; EWEN and EWDS allow and forbid both. Programming
// keeps the chip busy for 5 ms of the board's clock; selected again and not
// reading, data out shows ready (1) or busy (0). The register's other
// bytes are latches (the neighbouring control port of the I/O form).
#include <array>
#include <utility>
#include <cstdint>
#include <vector>

#include "SimDevice.h"
#include "sysLib.h"

class Sim93C46 : public SimDevice {
 public:
  static constexpr uint8_t kCs = 0x01, kClk = 0x02, kDi = 0x04, kDo = 0x08;
  static constexpr uint64_t kBusyNs = 5000000;

  Sim93C46(const char* name, uint32_t linesOffset) : SimDevice(name), m_linesOffset(linesOffset) {
    m_words.fill(0xFFFF);
  }

  uint32_t read(uint32_t off, unsigned) override {
    ++m_accesses;
    if (off != m_linesOffset) return off < m_latch.size() ? m_latch[off] : 0xFF;
    bool d = false;
    if (m_lines & kCs) d = m_state == State::ReadOut ? m_do : m_state == State::Start && ready();
    return static_cast<uint32_t>(m_lines & ~kDo) | (d ? kDo : 0);
  }

  void write(uint32_t off, uint32_t val, unsigned) override {
    ++m_accesses;
    if (off != m_linesOffset) {
      if (off < m_latch.size()) m_latch[off] = static_cast<uint8_t>(val);
      return;
    }
    const uint8_t now = static_cast<uint8_t>(val);
    const bool csWas = m_lines & kCs, cs = now & kCs;
    const bool rising = !(m_lines & kClk) && (now & kClk);
    m_lines = now;
    if (csWas && !cs) endOfSelect();
    if (!csWas && cs) {
      m_bits = m_count = 0;
      m_state = State::Start;
    }
    if (cs && rising) clock((now & kDi) != 0);
  }

  void onTick(uint64_t) override {
    if (m_busyNs == 0) return;
    const int rate = sysClkRateGet();
    if (rate <= 0) return;
    const uint64_t step = 1000000000ull / static_cast<uint64_t>(rate);
    m_busyNs = m_busyNs > step ? m_busyNs - step : 0;
  }

  // Test side.
  uint16_t word(int i) {
    Guard g(*this);
    return m_words[i];
  }
  void setWord(int i, uint16_t v) {
    Guard g(*this);
    m_words[i] = v;
  }
  void holdBusy(bool b) {
    Guard g(*this);
    m_stuckBusy = b;
  }
  // Data in at every rising clock while selected, since the last call.
  std::vector<uint8_t> takeClocked() {
    Guard g(*this);
    return std::exchange(m_clocked, {});
  }
  uint64_t accesses() {
    Guard g(*this);
    return m_accesses;
  }
  uint8_t latch(uint32_t off) {
    Guard g(*this);
    return m_latch[off];
  }
  uint8_t lines() {
    Guard g(*this);
    return m_lines;
  }

 private:
  enum class State { Start, Opcode, Address, ReadOut, WriteIn, Done };

  bool ready() const { return m_busyNs == 0 && !m_stuckBusy; }

  void clock(bool di) {
    m_clocked.push_back(di ? 1 : 0);
    switch (m_state) {
      case State::Start:
        if (!di) return;  // leading zeros: no start yet
        m_state = State::Opcode;
        m_bits = m_count = 0;
        return;
      case State::Opcode:
        m_bits = m_bits << 1 | di;
        if (++m_count == 2) {
          m_op = m_bits;
          m_state = State::Address;
          m_bits = m_count = 0;
        }
        return;
      case State::Address:
        m_bits = m_bits << 1 | di;
        if (++m_count < 6) return;
        m_addr = m_bits & 0x3F;
        m_bits = m_count = 0;
        if (m_op == 2) {
          m_state = State::ReadOut;
          m_do = false;  // the dummy zero
        } else if (m_op == 1) {
          m_state = State::WriteIn;
        } else {
          if (m_op == 0 && (m_addr >> 4) == 3) m_enabled = true;
          if (m_op == 0 && (m_addr >> 4) == 0) m_enabled = false;
          m_state = State::Done;
        }
        return;
      case State::ReadOut:
        m_do = m_count < 16 ? (m_words[m_addr] >> (15 - m_count)) & 1 : false;
        ++m_count;
        return;
      case State::WriteIn:
        if (m_count < 16) m_bits = (m_bits << 1 | di) & 0xFFFF, ++m_count;
        return;
      case State::Done:
        return;
    }
  }

  void endOfSelect() {
    if (ready() && m_enabled) {
      if (m_state == State::WriteIn && m_count == 16) {
        m_words[m_addr] = static_cast<uint16_t>(m_bits);
        m_busyNs = kBusyNs;
      } else if (m_state == State::Done && m_op == 3) {
        m_words[m_addr] = 0xFFFF;
        m_busyNs = kBusyNs;
      }
    }
    m_state = State::Start;
    m_bits = m_count = 0;
  }

  uint32_t m_linesOffset;
  std::array<uint16_t, 64> m_words{};
  std::array<uint8_t, 8> m_latch{};
  std::vector<uint8_t> m_clocked;
  uint8_t m_lines = 0;
  bool m_do = false, m_enabled = false, m_stuckBusy = false;
  State m_state = State::Start;
  uint32_t m_bits = 0, m_count = 0, m_op = 0, m_addr = 0;
  uint64_t m_busyNs = 0;
  uint64_t m_accesses = 0;
};
