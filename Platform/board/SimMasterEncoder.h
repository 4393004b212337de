#pragma once
// The board FPGA's master-encoder input with the error and event words
// it reports through (hardware type 0 only; the FPGA forwards the offsets
// of these blocks here, under its own lock):
// - 0x200 lConfig: 2 selects the incremental input; bit 4 (0x10) the
//   zero-track check, bit 3 (0x8) arms the zero-track capture; clearing
//   the arm bit clears the captured event.
// - 0x204 lStatus (read only): bit 0 a sine/cosine encoder is fitted (no
//   incremental input).
// - 0x20C lInc: the quadrature count in the low 16 bits (read whole or as
//   one 16-bit access at 0x20C); counts only with
//   lConfig 2 selected; a 32-bit write of 0 clears it, other writes are
//   violations.
// - 0xE00 the error enable mask; 0xE04 the latched error bits, cleared by
//   reading them: 0x400 latches when a track error is injected while
//   enabled.
// - 0xE08 the event word: bit 2 set when the index passes while armed.
// The encoder turns from the clock ticks only: lines x 4 counts a
// revolution at the speed set on the test side.

#include <cstdint>
#include <string>

class SimMasterEncoder {
 public:
  static constexpr uint32_t kConfig = 0x200;
  static constexpr uint32_t kStatus = 0x204;
  static constexpr uint32_t kSinCos = 0x208;
  static constexpr uint32_t kInc = 0x20C;
  static constexpr uint32_t kErrorEnable = 0xE00;
  static constexpr uint32_t kErrorValue = 0xE04;
  static constexpr uint32_t kEvent = 0xE08;
  static constexpr uint32_t kConfigIncremental = 2;
  static constexpr uint32_t kConfigArm = 0x8;
  static constexpr uint32_t kErrorTrack = 0x400;
  static constexpr uint32_t kEventZeroTrack = 0x4;

  // The settings of the file on the card.
  struct Settings {
    bool sinCos = false;
    uint32_t lines = 0;
    double speed = 0.0;  // revolutions per second, signed
    bool index = true;
  };
  static constexpr const char* kFileName = "SIM/MASTERENC.INI";
  // "kind = incremental | sincos", "lines = n" (1 to 250000), "speed = r"
  // (revolutions/s, |r| <= 1000), "index = 0 | 1"; '#' comments. A bad
  // line is reported and leaves its key as it was.
  static Settings parse(const std::string& text, std::string* errors);

  // True when the offset is one of the block's; *val the register's value.
  bool read(uint32_t off, unsigned width, uint32_t* val);
  // True when the write was the block's; *bad when it was a violation.
  bool write(uint32_t off, uint32_t val, unsigned width, bool* bad);
  void onTick(int ticksPerSecond);

  // Test side (the owner holds its lock).
  void configure(const Settings& s);
  void setLines(uint32_t lines) { m_s.lines = lines; }
  void setSpeed(double revolutionsPerSecond) { m_s.speed = revolutionsPerSecond; }
  void setIndex(bool on) { m_s.index = on; }
  void setSinCos(bool on) { m_s.sinCos = on; }
  void injectTrackError();
  uint32_t config() const { return m_config; }
  uint32_t errorEnable() const { return m_errorEnable; }
  uint32_t count() const { return m_count; }

 private:
  Settings m_s;
  uint32_t m_config = 0;
  uint32_t m_errorEnable = 0;
  uint32_t m_errorValue = 0;
  uint32_t m_event = 0;
  uint32_t m_count = 0;   // counter register, 16 bits used
  double m_position = 0;  // counts within the revolution, fractions kept
};
