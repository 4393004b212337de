#pragma once
// The board FPGA's fast inputs and touch-probe unit (hardware type 0):
// - 0x020 (read only): the four fast input lines at bits 4 to 7; 0x024
//   the edge selection (bit k + 4: 1 rising, 0 falling), 0x028 the filter
//   switches, both keeping what is written. An input's selected edge
//   latches interrupt flag 0x100 << k while that flag is enabled in the
//   interrupt block; the filter only rejects glitches, which the lines
//   of this board never have.
// - 0x030 (read only): the sixteen touch-probe lines, bits 0 to 15.
//   0x170 the edge selection (bit k: 0 rising, 1 falling, keeps what is
//   written); a write of a mask to 0x174 arms those channels and clears
//   their captured flags (a read answers the armed ones), to 0x17C
//   disarms them and clears the flags (a read answers 0).
//   An armed channel's selected edge sets flag bit k (0x178), disarms the
//   channel and starts its capture counter (0x100 + 4 k), which counts
//   10 us ticks until the next Sercos cycle start and then holds. A read
//   of the flags hands them over and clears them, so one capture is
//   evaluated once; event bit 0 (0xE08) is set while a flag is.
// Registers are read whole, by halves or bytes; the written ones take
// whole or half-word writes of their low half.

#include <cstdint>

// The lines as the shell drives them: fast inputs 1 to 4 (bits 0 to 3),
// touch-probe inputs 1 to 16 (bits 0 to 15). A change is an edge.
extern uint32_t g_ulSimFastIn;
extern uint32_t g_ulSimTouchProbeIn;

class SimBoardFastIn {
 public:
  static constexpr uint32_t kFastValue = 0x020;
  static constexpr uint32_t kFastEdge = 0x024;
  static constexpr uint32_t kFastFilter = 0x028;
  static constexpr uint32_t kProbeValue = 0x030;
  static constexpr uint32_t kCaptureCounter = 0x100;  // channel k at + 4 k
  static constexpr uint32_t kProbeEdge = 0x170;
  static constexpr uint32_t kProbeStart = 0x174;
  static constexpr uint32_t kProbeFlag = 0x178;
  static constexpr uint32_t kProbeReset = 0x17C;
  static constexpr int kFastInputs = 4;
  static constexpr int kFastFirstBit = 4;
  static constexpr int kChannels = 16;
  static constexpr uint32_t kFlagFastIn0 = 0x100;
  static constexpr uint32_t kEventTouchProbe = 0x1;
  static constexpr uint64_t kCounterTickNs = 10000;

  // True when the offset is one of the block's; *val the value read at
  // the board's time nowNs.
  bool read(uint32_t off, unsigned width, uint64_t nowNs, uint32_t* val);
  // True when the write was the block's; *bad when it was a violation.
  bool write(uint32_t off, uint32_t val, unsigned width, bool* bad);
  // New fast-input lines (bits 0 to 3): the interrupt flags their
  // selected edges latch, before the enable mask.
  uint32_t setFastLines(uint32_t lines);
  // New touch-probe lines (bits 0 to 15) at the board's time nowNs.
  void setProbeLines(uint32_t lines, uint64_t nowNs);
  // A Sercos cycle started at the board's time ns: running counters hold.
  void cycleStarted(uint64_t ns);
  // Event bits of the block (kEventTouchProbe while a flag is set).
  uint32_t events() const { return m_flag != 0 ? kEventTouchProbe : 0; }

  // Test side (the owner holds its lock).
  uint32_t fastEdge() const { return m_fastEdge; }
  uint32_t fastFilter() const { return m_fastFilter; }
  uint16_t probeEdge() const { return static_cast<uint16_t>(m_probeEdge); }
  uint16_t armed() const { return m_armed; }
  uint16_t flags() const { return m_flag; }
  // How many writes the edge, start and reset registers took.
  uint32_t edgeWrites() const { return m_edgeWrites; }
  uint32_t startWrites() const { return m_startWrites; }
  uint32_t resetWrites() const { return m_resetWrites; }

 private:
  uint32_t counter(int k, uint64_t nowNs) const;

  uint32_t m_fastLines = 0;
  uint32_t m_fastEdge = 0;
  uint32_t m_fastFilter = 0;
  uint32_t m_probeLines = 0;
  uint32_t m_probeEdge = 0;
  uint16_t m_armed = 0;
  uint16_t m_flag = 0;
  uint16_t m_running = 0;  // counters still counting towards the next cycle start
  uint64_t m_edgeNs[kChannels] = {};
  uint32_t m_counter[kChannels] = {};
  uint32_t m_edgeWrites = 0;
  uint32_t m_startWrites = 0;
  uint32_t m_resetWrites = 0;
};
