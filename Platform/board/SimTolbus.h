#pragma once
// The board FPGA's two Tolbus channels (hardware type 0 only; the FPGA
// forwards the offsets of these blocks here, under its own lock), as
// storage: what the processor writes stays, what the test side sets is
// read. Per channel c (0, 1):
// - the transmit data area (256 bytes at 0x400, 0x900) and the receive
//   data area (256 bytes at 0x500, 0xA00): the telegram slots. The block
//   takes 16-bit writes at even offsets only; any other write is refused
//   (a violation, nothing stored). Reads of any width are answered, so a
//   dump may read them as it likes.
// - the register words (0x600, 0xB00): control (+0), error (+2), service
//   control (+4), service status (+6), then the configuration and error
//   words of module slot i at +8 + 4i and +10 + 4i (i = 0 to 3). 16-bit
//   writes only, like the areas; reads of any width.
// - the four touch-probe module blocks of 128 bytes (0x700 + 128m,
//   0xC00 + 128m): sixteen 32-bit capture counters (+0x00..+0x3F), then
//   the edge, start, flag and reset words (+0x70..+0x7C). 32-bit writes
//   only; reads of any width. The bytes between are not defined.
//   Block 4c + m latches the inputs of the touch-probe terminal (0x802C)
//   that answers in slot m: a write of a mask to the start word arms
//   those inputs and clears their flags, one to the reset word disarms
//   them and clears their flags. An armed input's selected edge of its
//   line (edge word bit i: 0 rising, 1 falling) disarms it, sets flag
//   bit i and starts its capture counter, which counts 10 us ticks until
//   the next Sercos cycle start and then holds. A read of the flag word
//   hands the flags over and clears them; the board's event bit
//   0x100 << (4c + m) is set while a flag of the block is. The words
//   written read back what was written.
// Nothing else of the blocks is answered here.
//
// The service transfer of each channel: a write that sets bit 0 of the
// service control word sends transmit bytes 0-31 to the telegram's
// destination (the bit clears itself, as do status bit 0 and error bit
// 7). A terminal there answers into receive bytes 0-31 once the bus
// time of both telegrams has passed (kSetupNs plus
// kByteNs a byte of each), seen at the next access: status bit 0
// is set and, while control bit 1 is set, the channel's service event
// (the FPGA's event bit 0x20) is raised. No terminal at the address, or
// the one g_ulSimTolbusMuteAddress names (0: none): error bit 7 after
// the time-out byte's time (kTimeOutNs). With g_ulSimTolbusHang = 1
// neither reply nor time-out comes. The terminals are those of
// kFileName on the card, read at board build.
//
// The bus of each channel: a control-word write with bits 0 and 1 set
// starts it (bit 1 clears itself; the word reads 1 while the bus runs
// and error bit 0 clears), a write with bit 0 clear stops it (error bit
// 0 set). Power-on leaves the error word 0 until the first such write.
// While it runs the four module slots are exchanged once every
// millisecond of the board's time (cycles() counts them).
// g_ulSimTolbusBusError = 1 (channel 0) or 2 (channel 1) breaks that
// channel's bus: it stops, error bit 0 is set, busErrors() shows the
// channel's FPGA error bit (0x20000, 0x40000) and starts fail until the
// value is 0 again.
//
// The module slots (i = 0 to 3; telegram i at byte 32 + 32i of each data
// area): bit 0 of a slot's configuration word reads back 1 only while a
// terminal answers at the destination of the slot's transmit telegram;
// its error word holds what that terminal reports, bits 4 to 7 only where
// the configuration word's mask bits 4 to 7 are set. While a slot is
// enabled, every bus cycle (and the enabling write itself) exchanges its
// telegrams: a digital terminal takes its 16 outputs from data word 0 and
// the fail-safe bit from bit 6 of the type field, and answers with type
// 1, five data bytes: the module status (bit 0 on the channel's last
// terminal, the highest address), the output status word (0) and its 16
// inputs; an encoder terminal answers with its type 2 in three receive
// telegrams of four data bytes: its inputs' counters, the A/D bytes of
// its two sine/cosine interfaces and status register 2, whose telegram
// counter steps once a bus cycle (SimTolbusTerminal). A Sercos III cycle
// start (sercosCycle) puts a running bus's cycle on it, so that a motion
// cycle of T ms finds the counter T further. g_ulSimTolbusEncPowerFail =
// a clears the power-OK bits of the encoder terminal at address a and
// sets its error word's bit 7 where the mask lets it.
// g_ulSimTolbusErrorAddress = a with g_ulSimTolbusErrorBits = b puts b
// into the error word of the terminal at address a (0: none), whose
// channel then shows its FPGA error bit (0x80000, 0x100000) with the
// board's error event while b is set; g_ulSimTolbusInAddress = a with
// g_ulSimTolbusIn = v sets the 16 input lines of the terminal at a.
// g_ulSimTolbusOutAddress = a with g_ulSimTolbusOverload (or
// g_ulSimTolbusOpenload) = m flags the outputs of m (bit b: output b) of
// the digital terminal at a, an overload only on an output switched on:
// its output status word holds them and its module status bit 7 (with
// bit 1 for an overload), and while its configuration word's bit 7 is
// set its error word has bit 7, with the channel's terminal error bit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimTolbusTerminal.h"

// The bus address whose terminal does not answer (0: none), and a block
// that neither answers nor times out (1).
extern uint32_t g_ulSimTolbusMuteAddress;
extern uint32_t g_ulSimTolbusHang;
// The channel whose bus is broken: 1 channel 0, 2 channel 1, 0 none.
extern uint32_t g_ulSimTolbusBusError;
// A terminal's error word bits and its input lines, by bus address.
extern uint32_t g_ulSimTolbusErrorAddress;
extern uint32_t g_ulSimTolbusErrorBits;
extern uint32_t g_ulSimTolbusInAddress;
extern uint32_t g_ulSimTolbusIn;
// A digital terminal's output faults, by bus address.
extern uint32_t g_ulSimTolbusOutAddress;
extern uint32_t g_ulSimTolbusOverload;
extern uint32_t g_ulSimTolbusOpenload;
// Lost receive telegrams of the encoder terminals: set to k, the next k
// bus cycles leave them as they were (it reads 0 again once taken); the
// bus address whose encoder terminal has no encoder power (0: none).
extern uint32_t g_ulSimTolbusLoseCycles;
extern uint32_t g_ulSimTolbusEncPowerFail;

class SimTolbus {
 public:
  static constexpr unsigned kChannels = 2;
  static constexpr uint32_t kAreaBytes = 256;
  static constexpr uint32_t kRegisterBytes = 0x18;
  static constexpr unsigned kMessInModules = 4;
  static constexpr uint32_t kMessInBytes = 128;
  static constexpr uint32_t kMessInCounterBytes = 0x40;
  static constexpr uint32_t kMessInControl = 0x70;  // edge, start, flag, reset
  static constexpr uint32_t kMessInEdge = 0x70;
  static constexpr uint32_t kMessInStart = 0x74;
  static constexpr uint32_t kMessInFlag = 0x78;
  static constexpr uint32_t kMessInReset = 0x7C;
  static constexpr unsigned kMessInInputs = 16;
  static constexpr uint64_t kCounterTickNs = 10000;
  static constexpr uint32_t kEventProbeFirst = 0x100;
  // Window offsets of channel 0 and 1.
  static constexpr uint32_t kTransmit[kChannels] = {0x400, 0x900};
  static constexpr uint32_t kReceive[kChannels] = {0x500, 0xA00};
  static constexpr uint32_t kRegisters[kChannels] = {0x600, 0xB00};
  static constexpr uint32_t kMessIn[kChannels] = {0x700, 0xC00};
  // Register words (offsets in the register area).
  static constexpr uint32_t kControl = 0x0;
  static constexpr uint32_t kError = 0x2;
  static constexpr uint32_t kServiceControl = 0x4;
  static constexpr uint32_t kServiceStatus = 0x6;
  static constexpr uint32_t kModuleConfig = 0x8;  // + 4i
  static constexpr uint32_t kModuleError = 0xA;   // + 4i
  static constexpr unsigned kSlots = 4;
  static constexpr uint32_t kSlotBytes = 32;
  static constexpr uint16_t kModuleEnable = 0x01;
  static constexpr uint16_t kModuleMask = 0xF0;
  static constexpr uint8_t kFailSafeBit = 0x40;
  // A slot's error-word bit of a digital terminal's output fault.
  static constexpr uint16_t kErrorOutputFault = 0x80;
  static constexpr uint16_t kErrorEncPower = 0x80;

  static constexpr uint16_t kServiceStart = 0x01;
  static constexpr uint16_t kServiceEventEnable = 0x02;
  static constexpr uint16_t kServiceReply = 0x01;
  static constexpr uint16_t kErrorServiceTimeOut = 0x80;
  static constexpr uint32_t kEventServiceReply = 0x20;
  static constexpr uint16_t kControlRun = 0x01;
  static constexpr uint16_t kControlStart = 0x02;
  static constexpr uint16_t kErrorBus = 0x01;
  static constexpr uint64_t kCycleNs = 1000000;
  // The board FPGA's error bits of a broken bus, channel 0 and 1.
  static constexpr uint32_t kFpgaBusError[kChannels] = {0x20000, 0x40000};
  // The board FPGA's error bits of a terminal's error, channel 0 and 1.
  static constexpr uint32_t kFpgaTerminalError[kChannels] = {0x80000, 0x100000};
  static constexpr uint64_t kSetupNs = 10000;
  static constexpr uint64_t kByteNs = 1000;
  static constexpr uint64_t kTimeOutNs = 100000;
  static constexpr const char* kFileName = "SIM/TOLBUS.INI";

  enum class Area { Transmit, Receive, Registers, MessIn };

  SimTolbus();
  ~SimTolbus();

  // Driver side: true when the access is the block's; *bad when the block
  // refuses the write (nothing stored).
  bool read(uint32_t off, unsigned width, uint32_t* val) const;
  bool write(uint32_t off, uint32_t val, unsigned width, bool* bad);
  // The board's time, set before every access: a transfer and the
  // terminals run up to it.
  void advanceTo(uint64_t nowNs);
  // The Sercos III cycle started at the board's time startNs: a running
  // bus's cycle falls on it.
  void sercosCycle(uint64_t startNs);
  // The service event of a channel (the FPGA's event bit 0x20), taken
  // once.
  bool takeServiceEvent(unsigned ch);
  // A Sercos cycle started at the board's time ns: running capture
  // counters hold.
  void cycleStarted(uint64_t ns);
  // The board's event bits of the touch-probe blocks holding a flag.
  uint32_t probeEvents() const;

  // Test side: a channel's bytes and words; off counts in the area (for
  // MessIn over the four module blocks, 128 bytes each). Offsets outside
  // the area read 0 and are not written.
  std::vector<uint8_t> bytes(unsigned ch, Area a, uint32_t off, size_t n) const;
  uint16_t word(unsigned ch, Area a, uint32_t off) const;
  void setBytes(unsigned ch, Area a, uint32_t off, const std::vector<uint8_t>& bytes);
  void setWord(unsigned ch, Area a, uint32_t off, uint16_t value);
  // The terminals (replacing those there were); the one at a channel's
  // address, null when none.
  void configure(const std::vector<SimTolbusTerminal::Settings>& terminals);
  SimTolbusTerminal* terminal(unsigned ch, unsigned address);
  // How many service telegrams a channel sent.
  uint64_t sends(unsigned ch) const { return ch < kChannels ? m_service[ch].sends : 0; }
  // Whether a channel's bus runs, its cycles so far, and how many
  // control-word writes asked it to start (bits 0 and 1 set).
  bool running(unsigned ch) const { return ch < kChannels && m_bus[ch].running; }
  uint64_t starts(unsigned ch) const { return ch < kChannels ? m_bus[ch].starts : 0; }
  uint64_t cycles(unsigned ch) const { return ch < kChannels ? m_bus[ch].cycles : 0; }
  // The FPGA error bits of the broken buses and of the terminals'
  // errors as of now.
  uint32_t busErrors() const;
  // The terminals and their registers, for the shell.
  std::string describe() const;

 private:
  struct Service {
    enum class Pending { None, Reply, TimeOut } pending = Pending::None;
    uint64_t dueNs = 0;
    uint8_t reply[32] = {};
    bool event = false;
    uint64_t sends = 0;
  };
  // The latch of one touch-probe block.
  struct Latch {
    uint16_t lines = 0;
    uint16_t armed = 0;
    uint16_t flag = 0;
    uint16_t running = 0;  // counters still counting towards the next cycle start
    uint64_t edgeNs[kMessInInputs] = {};
  };
  // The lines of the terminal in slot i as of now: their edges latch.
  void probeLines(unsigned ch, unsigned i);
  // The live value of a block's word at inBlock, after a read of it.
  uint32_t messInRead(unsigned ch, uint32_t local) const;
  void messInWrite(unsigned ch, uint32_t local, uint32_t val);
  struct Bus {
    bool running = false;
    uint64_t nextCycleNs = 0;
    uint64_t lastCycleNs = 0;
    uint64_t loseLeft = 0;  // cycles whose encoder telegrams are lost
    uint64_t cycles = 0;
    uint64_t starts = 0;
  };
  static bool broken(unsigned ch) { return g_ulSimTolbusBusError == ch + 1; }
  void writeControl(unsigned ch, uint16_t value);
  void stopBus(unsigned ch);
  void runBus(unsigned ch);
  void startService(unsigned ch);
  void finishService(unsigned ch);
  // The terminal that answers at slot i's destination, null for none.
  const SimTolbusTerminal* slotTerminal(unsigned ch, unsigned i) const;
  // The error word a terminal reports through slot i.
  uint16_t slotError(unsigned ch, unsigned i) const;
  // One exchange of slot i's telegrams after that many bus cycles.
  void exchange(unsigned ch, unsigned i, uint64_t cycles);
  // k bus cycles of a channel, the last at atNs (the block's time).
  void busCycles(unsigned ch, uint64_t k, uint64_t atNs);
  uint16_t reg(unsigned ch, uint32_t off) const;
  void setReg(unsigned ch, uint32_t off, uint16_t v);

  // The storage of a channel's area and its size; null for a bad channel.
  uint8_t* area(unsigned ch, Area a, uint32_t* pBytes);
  const uint8_t* area(unsigned ch, Area a, uint32_t* pBytes) const;
  // Where a window access lands: the bytes, the area, the offset in it.
  uint8_t* locate(uint32_t off, unsigned width, Area* pArea, uint32_t* pLocal);

  uint8_t m_transmit[kChannels][kAreaBytes] = {};
  uint8_t m_receive[kChannels][kAreaBytes] = {};
  uint8_t m_registers[kChannels][kRegisterBytes] = {};
  uint8_t m_messIn[kChannels][kMessInModules * kMessInBytes] = {};
  // Mutable: a read of the flag word hands the flags over.
  mutable Latch m_latch[kChannels][kMessInModules];
  Service m_service[kChannels];
  Bus m_bus[kChannels];
  std::vector<std::unique_ptr<SimTolbusTerminal>> m_terminals;
  uint64_t m_nowNs = 0;
  uint64_t m_rawNs = 0;
};
