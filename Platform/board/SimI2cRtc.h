#pragma once
// A battery-backed clock chip at I2C address 0x68 behind one byte
// register of a board: the master drives SDA (bit 0) and the clock line
// (bit 1) by writing the register, and reads back bit 0 as the wired AND
// of its own SDA and the chip's. The chip keeps seconds, minutes, hours
// (24-hour), day of week, day of month, month, a two-digit year (BCD) and
// a control byte in eight registers; a transfer's first written byte sets
// the register pointer, which counts up (modulo 8) with every byte. The
// date counts the layer's ticks while bit 7 of the seconds register (the
// oscillator's stop bit) is 0.
//
// Edges of one register write: a falling clock comes before the data
// change, a rising clock after it; a data change while the clock stays
// high is a start (falling) or stop (rising) condition. One that cuts a
// byte in its middle is recorded as a violation.

#include <cstdint>
#include <vector>

#include "SimDevice.h"

class SimI2cRtc final : public SimDevice {
 public:
  static constexpr uint8_t kAddress = 0x68;
  static constexpr unsigned kRegisterCount = 8;

  // One transfer as the chip saw it: the address byte, then the data
  // bytes in either direction, up to the stop or the next start.
  struct Transfer {
    std::vector<uint8_t> bytes;
    bool operator==(const Transfer&) const = default;
  };

  SimI2cRtc();

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;

  // Test side.
  void setRegisters(const uint8_t (&regs)[kRegisterCount]);
  std::vector<uint8_t> registers();
  // Absent: never acknowledges.
  void setPresent(bool present);
  // Stops acknowledging after n data bytes of a write (-1: never).
  void nackAfter(int n);
  std::vector<Transfer> takeTransfers();
  unsigned starts();
  unsigned stops();
  unsigned violations();

 private:
  enum class State { Idle, Receive, Transmit };
  void onRise();
  void onFall();
  void start();
  void stop();
  void byteReceived();
  void tickSecond();
  bool midByte() const;

  uint8_t m_regs[kRegisterCount] = {};
  uint8_t m_pointer = 0;
  bool m_present = true;
  int m_nackAfter = -1;
  // Bus lines: the master's outputs and the chip's SDA output.
  bool m_masterSda = true, m_masterScl = true, m_chipSda = true;
  State m_state = State::Idle;
  bool m_addressed = false;  // the address byte was acknowledged
  bool m_readMode = false;
  int m_bits = 0;  // bits of the current byte
  uint8_t m_shift = 0;
  bool m_ackSlot = false;  // the ninth clock of a byte
  bool m_masterAcked = true;
  int m_dataBytes = 0;
  std::vector<Transfer> m_transfers;
  unsigned m_starts = 0, m_stops = 0, m_violations = 0;
  uint64_t m_phaseNs = 0;
};
