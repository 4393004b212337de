#pragma once
// A sine/cosine encoder with a serial parameter channel, as it sits on an
// RS485 line: its two analogue tracks (as the 8-bit A/D values 128 +
// A sin, 128 + A cos of the phase within a period) with the quarter-
// period count an interface's comparators give, and its answers to the
// five commands of the channel. Requests come byte by byte; a complete
// request with a right check byte gets its whole answer at once, which
// the UART in front of it puts on the line. The owner (the board FPGA or
// a test's terminal) holds the lock and moves the time.
//
// Request frames: FF, command, data, XOR check byte (from 0xFF).
//   0x42 read position  -> addr 42 p3 p2 p1 p0 chk (serial steps, multi-turn)
//   0x43 write position (4 bytes, access code) -> addr 43 chk; a wrong
//        access code is refused: no answer, error code kErrorAccess
//   0x50 read error code -> addr 50 code chk
//   0x52 read settings   -> addr 52 00 type 00 00 chk
//   0x53 reset           -> no answer; the error code is cleared
// A request with a wrong check byte or an unknown command is not
// answered.

#include <cstdint>
#include <string>
#include <vector>

class SimSinCosEncoder {
 public:
  static constexpr uint8_t kAccessCode = 0x55;
  static constexpr uint8_t kAddress = 0x40;
  static constexpr uint8_t kErrorAccess = 0x0D;

  struct Settings {
    uint8_t type = 0x27;
    double position = 0.0;   // revolutions
    double speed = 0.0;      // revolutions per second, signed
    double amplitude = 100;  // A/D steps, 1 to 127
  };
  // Resolution of a type code; other codes as 0x22.
  struct Resolution {
    uint32_t revolutions;
    uint32_t periods;  // sine periods a revolution
    uint32_t steps;    // serial steps a revolution
  };
  static Resolution resolutionOf(uint8_t type);

  enum class Fault {
    None,
    Silent,       // answers nothing
    BadCheck,     // answers with a wrong check byte
    ErrorCode,    // reports m_errorCode after every reset
    EverySecond,  // leaves every second request unanswered
    Truncated,    // drops the answer's last data byte (check byte right)
  };

  void configure(const Settings& s) { m_s = s; }
  const Settings& settings() const { return m_s; }
  void setPosition(double revolutions) { m_s.position = revolutions; }
  void setSpeed(double revolutionsPerSecond) { m_s.speed = revolutionsPerSecond; }
  void setAmplitude(double a) { m_s.amplitude = a; }
  void setType(uint8_t type) { m_s.type = type; }
  // EverySecond counts from here: the first request after it is answered.
  void setFault(Fault f, uint8_t errorCode = 0) {
    m_fault = f;
    m_answered = 0;
    m_faultCode = errorCode;
    if (f == Fault::ErrorCode) m_errorCode = errorCode;
  }
  // The encoder turns for that long.
  void advance(double seconds);

  // The tracks after another dt seconds at the present speed (dt may be
  // negative): sine byte, cosine byte, and the quarter count in bits
  // 16..31 (the board's lSinCos layout).
  uint32_t sinCosWord(double dt = 0.0) const;
  static uint32_t sinCosWordOf(double periods, double amplitude);

  // One byte from the line; true when it completed a request.
  bool receive(uint8_t b);
  // The answer to the last complete request (empty: none), taken once.
  std::vector<uint8_t> takeAnswer();
  // Every complete request, in order.
  const std::vector<std::vector<uint8_t>>& requests() const { return m_requests; }
  uint32_t resets() const { return m_resets; }

  // The position on the line: serial steps within the revolution range.
  uint32_t serialPosition() const;

 private:
  void answer(const std::vector<uint8_t>& frame);

  Settings m_s;
  Fault m_fault = Fault::None;
  uint8_t m_faultCode = 0;
  uint8_t m_errorCode = 0;
  std::vector<uint8_t> m_frame;
  std::vector<uint8_t> m_answer;
  std::vector<std::vector<uint8_t>> m_requests;
  uint32_t m_resets = 0;
  uint32_t m_answered = 0;
};
