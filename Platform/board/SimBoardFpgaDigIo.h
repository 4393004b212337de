#pragma once
// The board FPGA's on-board digital I/O words (hardware type 0), beside
// the output word at 0x000 that the FPGA keeps itself:
// - 0x004 open load, 0x006 overload (16 bits each, read only): the output
//   drivers' status. An output reports overload only while it is switched
//   on, open load whatever its state.
// - 0x008, 0x00A (16 bits each): the enables of those status bits. An
//   enabled status bit that rises latches error bit 0x10000.
// - 0x010 (read only): the 20 input lines, bits 0 to 19; 0x014 their
//   filter switches, which keep what is written (0 after power-on).
// Words are read whole, by halves or bytes; the status and enable words
// also as one 32-bit pair. The lines and the drivers' faults come from
// the shell words below, so a shell user drives the board as a test does.

#include <cstdint>

// Input lines 1 to 20 (bits 0 to 19); outputs with an overload and with
// an open load (bit k: output k).
extern uint32_t g_ulSimDigIn;
extern uint32_t g_ulSimDigOutOverload;
extern uint32_t g_ulSimDigOutOpenload;

class SimBoardDigIo {
 public:
  static constexpr uint32_t kOpenload = 0x004;
  static constexpr uint32_t kOverload = 0x006;
  static constexpr uint32_t kEnableOpenload = 0x008;
  static constexpr uint32_t kEnableOverload = 0x00A;
  static constexpr uint32_t kDigIn = 0x010;
  static constexpr uint32_t kDigInFilter = 0x014;
  static constexpr uint32_t kDigInLines = 0x000FFFFF;
  static constexpr uint32_t kErrorOutputStatus = 0x00010000;

  // True when the offset is one of the block's; *val the value read.
  bool read(uint32_t off, unsigned width, uint32_t digOut, uint32_t* val) const;
  // True when the write was the block's; *bad when it was a violation.
  bool write(uint32_t off, uint32_t val, unsigned width, bool* bad);
  // kErrorOutputStatus when an enabled status bit rose since the last
  // call, else 0.
  uint32_t statusRose(uint32_t digOut);

  // Test side (the owner holds its lock).
  uint32_t filter() const { return m_filter; }
  uint16_t enableOpenload() const { return m_enableOpenload; }
  uint16_t enableOverload() const { return m_enableOverload; }

 private:
  static uint16_t openload();
  static uint16_t overload(uint32_t digOut);

  uint32_t m_filter = 0;
  uint16_t m_enableOpenload = 0;
  uint16_t m_enableOverload = 0;
  uint32_t m_statusSeen = 0;  // enabled status bits at the last look
};
