#pragma once
// The board FPGA's master-encoder input with the error and event words
// it reports through (hardware type 0 only; the FPGA forwards the offsets
// of these blocks here, under its own lock):
// - 0x200 lConfig: 2 selects the incremental input, 7 the sine/cosine
//   input; bit 4 (0x10) the zero-track check, bit 3 (0x8) arms the
//   zero-track capture; clearing the arm bit clears the captured event.
// - 0x204 lStatus (read only): bit 0 a sine/cosine encoder is fitted (no
//   incremental input).
// - 0x208 lSinCos (read only): with lConfig 7 and a sine/cosine encoder,
//   byte 0 the sine and byte 1 the cosine A/D value, bytes 2 and 3 the
//   quarter-period count (SimSinCosEncoder). The converter samples once a
//   Sercos III cycle, 30 us behind the core's CON_CLK point: before that
//   point of a cycle the register still holds the last cycle's sample.
//   Without a running core cycle it follows the encoder.
// - 0x20C lInc: the quadrature count in the low 16 bits (read whole or as
//   one 16-bit access at 0x20C); counts only with
//   lConfig 2 selected; a 32-bit write of 0 clears it, other writes are
//   violations.
// - 0x210 UART data: a read takes the oldest received byte (16-byte
//   FIFO; empty, it repeats the last); a write sends the low byte.
// - 0x214 UART line status (read only, bits of a 16550): 0x01 a byte is
//   ready, 0x02 overrun, 0x08 framing error of the byte ready, 0x20 the
//   transmit holding register is empty, 0x40 the transmitter is empty.
//   Overrun clears when read. The half-duplex line echoes every byte
//   sent; the encoder answers a complete request 100 us after its last
//   byte; each byte takes kByteNs (9600 baud, 8E1).
// - 0xE00 the error enable mask; 0xE04 the latched error bits, cleared by
//   reading them: 0x400 latches when a track error is injected while
//   enabled; the board FPGA latches its other error bits here too.
// - 0xE08 the event word: bit 2 set when the index passes while armed;
//   the counter then restarts at the index (once, until the arm bit is
//   cleared and set again).
// The incremental encoder turns from the clock ticks only: lines x 4
// counts a revolution at the speed set on the test side; the sine/cosine
// encoder turns with the board's time in nanoseconds.

#include <cstdint>
#include <deque>
#include <string>

#include "SimSinCosEncoder.h"

class SimMasterEncoder {
 public:
  static constexpr uint32_t kConfig = 0x200;
  static constexpr uint32_t kStatus = 0x204;
  static constexpr uint32_t kSinCos = 0x208;
  static constexpr uint32_t kInc = 0x20C;
  static constexpr uint32_t kUart = 0x210;
  static constexpr uint32_t kLineStatus = 0x214;
  static constexpr uint32_t kErrorEnable = 0xE00;
  static constexpr uint32_t kErrorValue = 0xE04;
  static constexpr uint32_t kEvent = 0xE08;
  static constexpr uint32_t kConfigIncremental = 2;
  static constexpr uint32_t kConfigSinCos = 7;
  static constexpr uint32_t kConfigArm = 0x8;
  static constexpr uint32_t kErrorTrack = 0x400;
  static constexpr uint32_t kEventZeroTrack = 0x4;
  static constexpr uint8_t kLsrReady = 0x01;
  static constexpr uint8_t kLsrOverrun = 0x02;
  static constexpr uint8_t kLsrFraming = 0x08;
  static constexpr uint8_t kLsrThre = 0x20;
  static constexpr uint8_t kLsrTemt = 0x40;
  static constexpr uint64_t kByteNs = 11ull * 1000000000ull / 9600;
  static constexpr uint64_t kAnswerDelayNs = 100000;
  static constexpr uint64_t kSampleBehindConClkNs = 30000;
  static constexpr size_t kRxFifo = 16;

  // The settings of the file on the card.
  struct Settings {
    bool sinCos = false;
    uint32_t lines = 0;
    double speed = 0.0;  // revolutions per second, signed
    bool index = true;
    uint8_t type = 0x27;     // sine/cosine encoder type code
    double position = 0.0;   // its position in revolutions
    double amplitude = 100;  // its track amplitude in A/D steps
    bool silent = false;     // its parameter channel answers nothing
  };
  static constexpr const char* kFileName = "SIM/MASTERENC.INI";
  // "kind = incremental | sincos", "lines = n" (1 to 250000), "speed = r"
  // (revolutions/s, |r| <= 1000), "index = 0 | 1"; for the sine/cosine
  // encoder "type = code" (0 to 255, 0x.. for hex), "position = r"
  // (revolutions, 0 to 8192), "amplitude = a" (1 to 127), "channel =
  // answering | silent" (its parameter channel); '#' comments.
  // A bad line is reported and leaves its key as it was.
  static Settings parse(const std::string& text, std::string* errors);

  // True when the offset is one of the block's; *val the register's value.
  bool read(uint32_t off, unsigned width, uint32_t* val);
  // True when the write was the block's; *bad when it was a violation.
  bool write(uint32_t off, uint32_t val, unsigned width, bool* bad);
  void onTick(int ticksPerSecond);
  // The board's time, set before every access and tick: the sine/cosine
  // encoder and the UART run up to it.
  void advanceTo(uint64_t nowNs);
  // The Sercos III core started a cycle at startNs (board time); its
  // CON_CLK point lies conClkNs into it (negative: none).
  void sercosCycle(uint64_t startNs, int64_t conClkNs);

  // Test side (the owner holds its lock).
  void configure(const Settings& s);
  void setLines(uint32_t lines) { m_s.lines = lines; }
  void setSpeed(double revolutionsPerSecond) {
    m_s.speed = revolutionsPerSecond;
    m_enc.setSpeed(revolutionsPerSecond);
  }
  void setIndex(bool on) { m_s.index = on; }
  void setSinCos(bool on) { m_s.sinCos = on; }
  void injectTrackError();
  // The board FPGA's other sources latch their bits.
  void latchError(uint32_t bits) { m_errorValue |= bits; }
  uint32_t errorValue() const { return m_errorValue; }
  uint32_t config() const { return m_config; }
  uint32_t errorEnable() const { return m_errorEnable; }
  uint32_t count() const { return m_count; }
  // The sine/cosine encoder behind the input and its line.
  SimSinCosEncoder& sinCosEncoder() { return m_enc; }
  // The transmit holding register never empties.
  void setThreStuck(bool on) { m_threStuck = on; }
  // The k-th byte (from 1) of the next answer arrives with a framing error.
  void injectLineError(unsigned k) { m_lineErrorAt = k; }
  // Every byte the UART sent, in order.
  const std::deque<uint8_t>& sent() const { return m_sent; }

 private:
  struct RxByte {
    uint8_t b;
    bool framing;
  };
  void pushRx(uint8_t b, bool framing);
  uint8_t lineStatus();

  Settings m_s;
  uint32_t m_config = 0;
  uint32_t m_errorEnable = 0;
  uint32_t m_errorValue = 0;
  uint32_t m_event = 0;
  uint32_t m_count = 0;   // counter register, 16 bits used
  double m_position = 0;  // counts within the revolution, fractions kept

  SimSinCosEncoder m_enc;
  uint64_t m_nowNs = 0;
  bool m_timeKnown = false;
  // The A/D converter's sample and the cycle it was taken in.
  uint64_t m_cycleStartNs = 0;
  int64_t m_conClkNs = -1;
  uint32_t m_sample = 0;
  uint64_t m_sampleCycle = ~0ull;
  // UART: holding register, shift register until m_shiftEndNs.
  bool m_threStuck = false;
  bool m_holdingFull = false;
  uint8_t m_holding = 0;
  bool m_shifting = false;
  uint8_t m_shift = 0;
  uint64_t m_shiftEndNs = 0;
  std::deque<RxByte> m_rx;
  uint8_t m_rxLast = 0;
  bool m_overrun = false;
  std::deque<uint8_t> m_answer;  // still to come, one a byte time
  uint64_t m_answerNextNs = 0;
  unsigned m_answerIndex = 0;
  unsigned m_lineErrorAt = 0;
  std::deque<uint8_t> m_sent;
};
