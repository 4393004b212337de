#pragma once
// A JTAG test access port (IEEE 1149.1, 16 states) in front of a small
// configurable device with a non-volatile store. The board FPGA's JTAG
// register (0xFF0) and every simulated Tolbus terminal carry one.
//
// TMS and TDI are sampled at each clock; TDO is the low bit of the
// shift register while the port is in Shift-IR or Shift-DR (0 in every
// other state). Bits go in low bit first: an n-bit register shifted with
// the n-bit value v holds v.
//
// The instruction register has 8 bits; Capture-IR loads 0x01; the
// instruction after Test-Logic-Reset is IDCODE. Instructions:
//   0x01 IDCODE   32 bits, captures kIdcode
//   0x02 ERASE    1 bit; the instruction's update starts a new image
//   0x03 PROGRAM  64 bits; each Update-DR stores the word at the next
//                 address of the new image
//   0x04 VERIFY   64 bits; each Capture-DR loads the word of the next
//                 address of the new image (0 beyond it)
//   0x05 DONE     1 bit; the instruction's update replaces the store by
//                 the new image when that is complete
//   0x06 USERCODE 32 bits, captures the stored image's version
//   others        BYPASS, 1 bit capturing 0
// An image's first word is its header: bits 0 to 31 the version, bits 32
// to 63 the number of data words behind it (at most kMaxWords). The new
// image is complete when ERASE came first and every word the header
// names was programmed; anything else (a play cut short) leaves the
// store as it was.
//
// g_ulSimJtagFlipTdo = n: the next n bits shifted out of any port are
// inverted (a noisy cable).

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
extern uint32_t g_ulSimJtagFlipTdo;
}

class SimJtagTap {
 public:
  enum State : uint8_t {
    kReset = 0,
    kIdle,
    kSelectDR,
    kCaptureDR,
    kShiftDR,
    kExit1DR,
    kPauseDR,
    kExit2DR,
    kUpdateDR,
    kSelectIR,
    kCaptureIR,
    kShiftIR,
    kExit1IR,
    kPauseIR,
    kExit2IR,
    kUpdateIR
  };
  static constexpr uint8_t kInsIdcode = 0x01;
  static constexpr uint8_t kInsErase = 0x02;
  static constexpr uint8_t kInsProgram = 0x03;
  static constexpr uint8_t kInsVerify = 0x04;
  static constexpr uint8_t kInsDone = 0x05;
  static constexpr uint8_t kInsUsercode = 0x06;
  static constexpr uint8_t kInsBypass = 0xFF;
  static constexpr uint32_t kIdcode = 0x0A5A5093;
  static constexpr uint32_t kMaxWords = 65536;

  static const char* stateName(uint8_t s);
  // The state after a clock with tms in state s.
  static State next(State s, bool tms);

  // One clock with the pins; the new TDO.
  bool clock(bool tms, bool tdi);
  bool tdo() const;
  State state() const { return m_state; }
  uint8_t instruction() const { return m_ir; }
  uint64_t clocks() const { return m_clocks; }

  // The store: its image's version; its words, the header first.
  uint32_t storedVersion() const;
  const std::vector<uint64_t>& storedImage() const { return m_stored; }
  // Words programmed into the new image since the last ERASE (header
  // included).
  size_t wordsProgrammed() const { return m_new.size(); }
  // The store kept in this file (none: in memory only); a file that does
  // not hold a well-formed image leaves the store empty.
  void keepStoreIn(const std::string& file);
  // The state, instruction, stored version and words programmed, one line.
  std::string describe() const;

 private:
  void capture();
  void update();
  unsigned drLength() const;
  void save() const;

  State m_state = kReset;
  uint8_t m_ir = kInsIdcode;
  uint64_t m_sr = 0;  // the selected register's shift stage
  unsigned m_len = 0;
  uint64_t m_clocks = 0;
  bool m_erased = false;
  size_t m_verifyAt = 0;
  std::vector<uint64_t> m_new;     // header and words since ERASE
  std::vector<uint64_t> m_stored;  // header and words of the store
  std::string m_file;
};
