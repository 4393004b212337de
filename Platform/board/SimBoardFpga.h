#pragma once
// The board FPGA's register window (first 4 KiB of its BAR1): the
// synchronisation-enable fields of the older Sercos block (0xE2C) and of
// the Sercos III block (0xEF0), which record every write; the status
// register (0xE30), whose second byte carries the power-good bit (bit 4)
// that the test side sets (with the board microcontroller of hardware
// type 0, 0xE30 to 0xE39 are its UART block, whose control word at 0xE31
// carries the mains bit there: SimBoardMicro); the firmware identification register (0xFF8);
// the battery-state byte (0xFFC). Every other register is undefined until
// its chip behaviour is built.
//
// With the Sercos III master core (hardware type 0) it also has:
// - the interrupt block: enable mask 0xE10 (32 bits or by halves) and
//   flags 0xE14 (read only).
//   Flag bit 0 is the core's INT0 output, bit 7 the DMA engine's
//   interrupt (status bit 0 while selected by its interrupt select
//   register); both follow their sources. The option slots' field-bus
//   controllers (0x10, 0x20), the four fast inputs (0x100 to 0x800) and
//   the fast analog input (0x1000) latch their bits, which the next read
//   of the flags clears, as the FPGA's latch does. The PCI line (IRQ 11,
//   shared by every chip of BAR1) is asserted when flags & enable gains a
//   bit. The core reaches the flags with its own lock held, so its lock
//   comes first, never the reverse. The fast inputs latch theirs on their
//   edges; until the option modules drive their bits, the shell word
//   g_ulSimFpgaIntRaise latches the bits written to it (of those seven)
//   at the next tick.
// - the DMA engine of the core's RAM at 0xEA0 (layout in the block's
//   constants). Writing the control word (channel | direction << 4 |
//   interrupt << 8) starts channel 0 (host memory to transmit RAM,
//   direction 0) or 1 (receive RAM to host memory, direction 1) over its
//   count (32-bit words), local address (offset in the core's block) and
//   PCI address (a host address below 2 GiB). Control bit 0 (and the
//   channel's status word) reads busy until the transfer's time (1 us +
//   8 ns per byte) has passed, seen at a tick or at a read of the busy
//   bit (each such read takes 0.5 us of the transfer's time, so a driver
//   spinning on it sees the end without a tick, on either clock), or, for
//   a transfer that asked for an interrupt and ends before the next tick,
//   at once (its interrupt comes in the pass that started it); then
//   the bytes are copied and, when the start asked for an
//   interrupt, status bit 0 is set (written 1 clears it). A polled
//   transfer (interrupt 0) leaves the status alone, so it never raises a
//   DMA interrupt while the interrupt select is on.
// - the master-encoder input (0x200..0x214) with the error enable and
//   latched error words (0xE00, 0xE04) and the event word (0xE08), as
//   SimMasterEncoder describes, with its UART (0x210, 0x214) and the
//   sine/cosine encoder on its line; "SIM/MASTERENC.INI" on the card sets
//   the encoder at board build; without it nothing turns.
// - the analog block (0x300..0x31C, 32-bit accesses only): the
//   configuration word (0x300) keeps what is written; the two inputs
//   (0x310, 0x314) are read only and hold what the test side sets; the
//   two outputs (0x318, 0x31C) keep what is written, each write logged.
// - the two Tolbus channels (0x400..0xDFF) as SimTolbus describes; the
//   event word has bit 0x20 at the first read after a service reply of
//   either channel whose control word asked for the event.
// - the JTAG port (0xFF0, 32 bits): each write clocks the board's TAP
//   (SimJtagTap) once with TDI from bit 0 and TMS from bit 1; a read
//   gives the last word written with TDO in bit 0. The device's store
//   is kept in "<NVRAM file>.jtag". Shell: SimJtagShow.
// - the option-module register (0xE60, 32 bits): the netX ports' routing
//   to the board's connectors and the option slots; it keeps what is
//   written, each write recorded.
// On every type the synchronisation block of the second method
// (0xEE0..0xEEC) records every write, as 0xEF0 does.
//
// The watchdog register (0xE28, 32 bits, reads the last value written):
// 0 enables the board hardware, 8 disables it, 3 triggers the watchdog.
// The board hardware starts disabled. Once triggered, the watchdog expires
// when g_ulSimWatchdogTimeoutMs of the board's clock pass without a
// trigger: it disables the board hardware, counts g_ulSimWatchdogExpired
// and waits for the next trigger; the hardware stays disabled until 0 is
// written again. Other values are violations.
//
// The LED register (0xE24, 32 bits): bit 0 the status LED (1 on), bits 16
// and 17 the Sercos III LED; reads return the last value written, and
// every write is kept with its time on the board's clock. Shell:
// SimLedShow prints the status LED and the rhythm its recent writes show
// (SimBoardFpgaLed.cpp).
//
// The digital-output word (0x000, read and written in 16 or 32 bits)
// keeps what is written; the test side sees it and each change with the
// tick and time-stamp count of the write.
//
// With the core (hardware type 0) the on-board digital I/O words beside
// it (0x004 to 0x014) are SimBoardDigIo's, the fast inputs and the
// touch-probe unit (0x020 to 0x17C) SimBoardFastIn's, their lines set by
// g_ulSimFastIn and g_ulSimTouchProbeIn (seen at the next tick). The
// event word 0xE08 has bit 0x1 while a touch probe holds a capture, bit
// 0x100 << (4c + m) while the Tolbus touch-probe block of channel c, slot
// m holds one (SimTolbus). The
// error word 0xE04 latches,
// besides the master encoder's track bit, 0x10000 when an enabled output
// status bit rises and, while enabled in 0xE00, the bits of
// g_ulSimFpgaErrorRaise among 0x1, 0x2, 0x100 and 0x200 (SPI errors of
// inputs and outputs, reverse power, output supply), latched again at
// each read while they stay set. The event word 0xE08 has bit 0x8 while
// the error word holds a bit.
//
// Battery state (one byte): bit 0 battery low, bit 1 power fail. A bit
// stays set until acknowledged: a write of its mask arms it, the write of
// 0 that follows clears every armed bit. Writes of other bits are
// violations. The shell word g_ulSimBatteryRaise raises its bits (of
// those two) at the next tick and is cleared by it.

#include <utility>
#include <vector>

#include <cstdint>

// The watchdog's time without a trigger (ms of the board's clock), and
// how often it expired since the process started.
extern uint32_t g_ulSimWatchdogTimeoutMs;
extern uint32_t g_ulSimWatchdogExpired;
// Interrupt flags the board latches at its next tick (see above); the
// tick clears the word.
extern uint32_t g_ulSimFpgaIntRaise;
// Battery-state bits the board raises at its next tick; the tick clears
// the word.
extern uint32_t g_ulSimBatteryRaise;
// Error bits the board raises for as long as they are set.
extern uint32_t g_ulSimFpgaErrorRaise;

class SimBoardMicro;

#include "SimBoardFpgaDigIo.h"
#include "SimDevice.h"
#include "SimJtagTap.h"
#include "SimMasterEncoder.h"
#include "SimBoardFpgaFastIn.h"
#include "SimTolbus.h"

class SimBoardFpga final : public SimDevice {
 public:
  static constexpr uint32_t kDigOut = 0x000;
  static constexpr uint32_t kLed = 0xE24;
  static constexpr uint32_t kWatchdog = 0xE28;
  static constexpr uint32_t kWatchdogEnableHw = 0;
  static constexpr uint32_t kWatchdogTrigger = 3;
  static constexpr uint32_t kWatchdogDisableHw = 8;
  static constexpr uint32_t kSercosSyncEnable = 0xE2C;
  static constexpr uint32_t kStatus = 0xE30;
  static constexpr uint32_t kSercos3SyncEnable = 0xEF0;
  static constexpr uint32_t kJtag = 0xFF0;  // hardware type 0
  static constexpr uint32_t kFirmware = 0xFF8;  // line, pin-out, revision
  static constexpr uint32_t kStatusPowerGood = 0x1000;  // bit 4 of byte 1
  static constexpr uint32_t kBatteryState = 0xFFC;
  static constexpr uint8_t kBatteryLow = 0x01;
  static constexpr uint8_t kPowerFail = 0x02;
  static constexpr uint32_t kIntEnable = 0xE10;
  static constexpr uint32_t kIntFlags = 0xE14;
  static constexpr uint32_t kFlagSercosInt0 = 0x01;
  static constexpr uint32_t kFlagSercosDma = 0x80;
  static constexpr uint32_t kFlagFieldBus0 = 0x10;
  static constexpr uint32_t kFlagFieldBus1 = 0x20;
  static constexpr uint32_t kFlagFastDigIn0 = 0x100;  // input n: 0x100 << n
  static constexpr uint32_t kFlagFastAnalog = 0x1000;
  // The flags their sources latch.
  static constexpr uint32_t kLatchedFlags = kFlagFieldBus0 | kFlagFieldBus1 | 0xF00 | kFlagFastAnalog;
  static constexpr uint32_t kSercSyncII = 0xEE0;  // four words
  static constexpr uint32_t kOptionModule = 0xE60;  // hardware type 0
  // The DMA engine's block and its registers (offsets in the block).
  static constexpr uint32_t kDma = 0xEA0;
  static constexpr uint32_t kDmaVersion = 0x00;
  static constexpr uint32_t kDmaControl = 0x04;
  static constexpr uint32_t kDmaIntSelect = 0x08;
  static constexpr uint32_t kDmaIntStatus = 0x0C;
  static constexpr uint32_t kDmaDebugCount = 0x10;
  static constexpr uint32_t kDmaDebugLocal = 0x14;
  static constexpr uint32_t kDmaDebugPci = 0x18;
  static constexpr uint32_t kDmaReserved = 0x1C;
  static constexpr uint32_t kDmaChannel0 = 0x20;  // count, local, PCI, status
  static constexpr uint32_t kDmaChannel1 = 0x30;
  static constexpr uint32_t kDmaBusy = 0x1;
  static constexpr uint32_t kDmaIntDone = 0x1;
  // The analog block (hardware type 0).
  static constexpr uint32_t kAnalogConfig = 0x300;
  static constexpr uint32_t kAnalogInput0 = 0x310;
  static constexpr uint32_t kAnalogOutput0 = 0x318;

  // sercos3Core: offset of the Sercos III master core in BAR1 (0: no core,
  // and with it no interrupt block and no DMA engine).
  explicit SimBoardFpga(uint32_t firmwareWord, uint32_t sercos3Core = 0);
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;

  // The core's INT0 output; the core calls it with its lock held. True
  // when the line gained a source and must be raised (the core raises it
  // once its lock is free: the routine reads the core at once).
  bool setSercosInt0(bool level);
  // The core started a cycle at that tick, with its CON_CLK point conClkNs
  // into it (negative: none); the core calls it with its lock held. The
  // master encoder's A/D converter samples behind that point.
  void sercosCycleStarted(uint64_t startTick, int64_t conClkNs);

  // Test side.
  void setFirmwareWord(uint32_t word);
  // Whether the board hardware is enabled; how many writes the watchdog
  // register took; the values it took, each change once (the first
  // kWatchdogChangesKept), as a cycle triggers it for the whole run.
  static constexpr size_t kWatchdogChangesKept = 256;
  bool hardwareEnabled();
  uint64_t watchdogWriteCount();
  std::vector<uint32_t> watchdogChanges();
  void setPowerGood(bool on);
  // Writes to the synchronisation-enable fields: (offset, value).
  std::vector<std::pair<uint32_t, uint32_t>> syncWrites();
  // The option-module register and every value written to it.
  uint32_t optionModule();
  std::vector<uint32_t> optionModuleWrites();
  // The board raises battery-state bits (battery low, power fail).
  void raiseBatteryState(uint8_t bits);
  uint8_t batteryState();
  // Every byte written to the battery-state register, in order.
  std::vector<uint8_t> batteryWrites();
  void setDmaVersion(uint32_t version);
  uint32_t intFlags();
  // A source latches its flags (bits outside kLatchedFlags are ignored);
  // the line rises when an enabled one is new. The fast inputs and the
  // option modules call it, as the test side does.
  void latchIntFlags(uint32_t bits);
  // The fast inputs and touch probes (hardware type 0): new lines, each
  // change an edge at the board's time now; the test side of
  // SimBoardFastIn, called under the chip's lock.
  void setFastInLines(uint32_t lines);
  void setTouchProbeLines(uint32_t lines);
  template <class F>
  auto fastIn(F&& f) {
    Guard g(*this);
    return f(m_fastIn);
  }
  struct DigOutChange {
    uint64_t tick;
    uint64_t tsc;
    uint32_t value;
  };
  uint32_t digOut();
  // Every write that changed the word, in order.
  std::vector<DigOutChange> digOutChanges();
  // The master-encoder input (hardware type 0): the test side of
  // SimMasterEncoder, called under the chip's lock.
  template <class F>
  auto masterEncoder(F&& f) {
    Guard g(*this);
    if (m_sercos3Core) m_masterEnc.advanceTo(nowNs());
    return f(m_masterEnc);
  }
  // The two Tolbus channels (hardware type 0): the test side of
  // SimTolbus, called under the chip's lock.
  template <class F>
  auto tolbus(F&& f) {
    Guard g(*this);
    if (m_sercos3Core) m_tolbus.advanceTo(nowNs());
    return f(m_tolbus);
  }
  // The analog block (hardware type 0): input i (0, 1) takes any value;
  // the configuration word; output i as last written; every output
  // write as (offset, value), in order.
  void setAnalogInput(unsigned i, int32_t value);
  uint32_t analogConfig();
  uint32_t analogOutput(unsigned i);
  std::vector<std::pair<uint32_t, uint32_t>> analogOutputWrites();
  // The on-board digital I/O (hardware type 0): the test side of
  // SimBoardDigIo, called under the chip's lock.
  template <class F>
  auto digIo(F&& f) {
    Guard g(*this);
    return f(m_digIo);
  }
  // The LED register: its value, every write with the board's time (ms),
  // and the board's time now.
  struct LedWrite {
    double ms;
    uint32_t value;
  };
  uint32_t led();
  std::vector<LedWrite> ledWrites();
  double boardMs();
  // The JTAG port's TAP (hardware type 0): the test side, called under
  // the chip's lock.
  template <class F>
  auto jtag(F&& f) {
    Guard g(*this);
    return f(m_jtag);
  }
  bool hasJtag() const { return m_sercos3Core != 0; }
  // The JTAG device's store beside the NVRAM image.
  void keepStateBeside(const char* nvramPath) override;
  // Reads the settings of SimMasterEncoder::kFileName from the card.
  void boardBuilt() override;
  // The terminals of SimTolbus::kFileName on the card (SimTolbusLoad.cpp).
  void loadTolbusTerminals();

 private:
  // A whole-register or in-register byte/word read of a 32-bit value.
  static bool within(uint32_t reg, uint32_t off, unsigned width);
  static uint32_t part(uint32_t value, uint32_t reg, uint32_t off, unsigned width);
  void writeBatteryState(uint8_t val);
  void writeWatchdog(uint32_t val);
  uint32_t flags() const;
  // Recomputes the line; true when it gained a source.
  bool lineGained();
  bool readAnalog(uint32_t off, unsigned width, uint32_t* val);
  // Latches the error bits of the board's sources into the error word.
  void latchBoardErrors();
  bool readErrorEvent(uint32_t off, unsigned width, uint32_t* val);
  bool writeAnalog(uint32_t off, uint32_t val, unsigned width);
  uint32_t readDma(uint32_t off);
  void writeDma(uint32_t off, uint32_t val);
  void startDma(uint32_t control);
  void finishDma();
  // A read of the busy bit: ends the transfer once its time has passed.
  void pollDma();
  uint64_t nowNs() const;
  // The board's time (ns) at a tick of the clock: each tick counts at the
  // rate it ran at, so a change of the rate goes on from the time reached
  // instead of rescaling every tick since the start.
  uint64_t tickTimeNs(uint64_t tick) const;
  // At a tick: a new rate starts its epoch at the last tick of the old.
  void followClockRate();

  uint32_t m_firmware;
  uint32_t m_digOut = 0;
  std::vector<DigOutChange> m_digOutChanges;
  uint32_t m_status = 0;
  uint32_t m_sync = 0;
  uint32_t m_sync3 = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_syncWrites;
  uint32_t m_optionModule = 0;
  std::vector<uint32_t> m_optionModuleWrites;
  uint8_t m_batteryState = 0;
  uint8_t m_batteryArmed = 0;
  std::vector<uint8_t> m_batteryWrites;
  uint32_t m_watchdog = 0;
  bool m_hardwareEnabled = false;
  bool m_watchdogArmed = false;
  uint64_t m_watchdogTriggerNs = 0;
  uint64_t m_watchdogWriteCount = 0;
  bool m_watchdogWritten = false;
  std::vector<uint32_t> m_watchdogChanges;

  uint32_t m_sercos3Core;
  uint32_t m_intEnable = 0;
  bool m_sercosInt0 = false;
  uint32_t m_lineLevel = 0;  // flags & enable as last seen
  uint32_t m_intLatched = 0;  // latched flags, cleared by a read of the flags
  uint32_t m_syncII[4] = {};
  uint32_t m_dmaVersion = 4;
  uint32_t m_dmaControl = 0;
  uint32_t m_dmaIntSelect = 0;
  uint32_t m_dmaIntStatus = 0;
  uint32_t m_dmaChannel[2][3] = {};  // count, local, PCI
  uint32_t m_dmaDebug[3] = {};
  uint64_t m_dmaDoneNs = 0;
  uint64_t m_dmaLeftNs = 0;  // the transfer's time not yet spent in busy reads
  uint64_t m_tick = 0;
  uint64_t m_epochNs = 0;
  uint64_t m_epochTick = 0;
  int m_epochRate = 0;  // 0: not built yet, the clock's rate
  SimBoardFastIn m_fastIn;
  uint32_t m_shellFastIn = 0;  // the shell words as last seen
  uint32_t m_shellTouchProbeIn = 0;
  // The fast inputs' edges latch the flags of the enabled ones.
  void latchFastIn(uint32_t flags);
  SimMasterEncoder m_masterEnc;
  SimTolbus m_tolbus;
  uint32_t m_analogConfig = 0;
  uint32_t m_analogIn[2] = {};
  uint32_t m_analogOut[2] = {};
  std::vector<std::pair<uint32_t, uint32_t>> m_analogWrites;
  SimBoardDigIo m_digIo;
  SimBoardMicro* m_micro = nullptr;  // type 0: the UART block's chip
  uint32_t m_led = 0;
  std::vector<LedWrite> m_ledWrites;
  SimJtagTap m_jtag;
  uint32_t m_jtagPins = 0;
};

// The rhythm of the status LED (bit 0) that the writes show at nowMs:
// "off", "steady on", "blinking 300/300 ms", "flash 30/300 ms",
// "download 3 s", "10 Hz"; a level held for 1.8 s, or changed only once
// in the last 4 s, is steady ("off" or "steady on"); "irregular" for
// anything else (also while one rhythm gives way to another).
const char* simLedRhythm(const std::vector<SimBoardFpga::LedWrite>& writes, double nowMs);

extern "C" {
int SimLedShow(void);
// The board's JTAG port: TAP state, stored version, words programmed;
// -1 without one.
int SimJtagShow(void);
}
