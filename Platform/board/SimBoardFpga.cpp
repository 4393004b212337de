/*
 * Decodes the register block of the board's FPGA: an access is matched against the FPGA's own
 * registers and offered to the attached blocks until one claims it, else it is recorded as
 * undefined. Interrupt sources meet in flags(), and lineGained() tells the caller when a newly
 * active enabled bit calls for an interrupt. A board time in nanoseconds, made of ticks and the
 * timestamp within the tick, dates watchdog, DMA, probe and encoder events. onTick() does the work
 * no access triggers, such as watchdog expiry and shell requests. Much of the block exists only
 * with a non-zero core offset.
 */
#include "SimBoardFpga.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Board.h"
#include "BoardInternal.h"
#include "SimBoardMicro.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

constexpr uint64_t kDmaSetupNs = 1000;
// A transfer of 256 bytes takes 1000 + 256 * 8 = 3048 ns, which a driver that only polls sees end
// on its seventh read.
constexpr uint64_t kDmaNsPerByte = 8;
// A read of the busy bit is a bus cycle of its own.
constexpr uint64_t kDmaPollNs = 500;
// Local windows of the two channels, as offsets in the core's block.
constexpr uint32_t kTxRamBegin = 0x8000, kTxRamEnd = 0xA000;
// The end offsets are exclusive.
constexpr uint32_t kRxRamBegin = 0xC000, kRxRamEnd = 0x10000;

}  // namespace

uint32_t g_ulSimWatchdogTimeoutMs = 2000;
uint32_t g_ulSimWatchdogExpired = 0;
uint32_t g_ulSimFpgaIntRaise = 0;
// The tick takes and clears the other two raise words but only reads this one, so its errors latch
// again for as long as it stays set.
uint32_t g_ulSimFpgaErrorRaise = 0;
uint32_t g_ulSimBatteryRaise = 0;

SimBoardFpga::SimBoardFpga(uint32_t firmwareWord, uint32_t sercos3Core)
    : SimDevice("board FPGA"), m_firmware(firmwareWord), m_sercos3Core(sercos3Core) {
  // A board runs on a good supply from power-on; the test side takes it away.
  m_status = kStatusPowerGood;
}

// Accepts an aligned access that lies wholly inside the 4-byte register at reg. part() depends on
// this check for a valid shift.
bool SimBoardFpga::within(uint32_t reg, uint32_t off, unsigned width) {
  return off >= reg && off + width <= reg + 4 && off % width == 0;
}

// One byte at reg + 2 of 0x12345678 gives 0x34. Width 4 has its own mask because a shift by 32
// bits is undefined.
uint32_t SimBoardFpga::part(uint32_t value, uint32_t reg, uint32_t off, unsigned width) {
  return (value >> (8 * (off - reg))) & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
}

uint32_t SimBoardFpga::read(uint32_t off, unsigned width) {
  // Registers may be read whole or by part (the pin-out nibble, the
  // status register's power byte).
  if (off == kDigOut && (width == 2 || width == 4)) return width == 2 ? m_digOut & 0xFFFF : m_digOut;
  if (within(kFirmware, off, width)) return part(m_firmware, kFirmware, off, width);
  // Bit 0 reads back the JTAG output, not the value last written there; the other bits are the
  // written pins.
  if (m_sercos3Core && off == kJtag && width == 4) return (m_jtagPins & ~1u) | (m_jtag.tdo() ? 1u : 0u);
  // Once wired, the microcontroller's block covers the status register's offset, so it must be
  // asked before m_status.
  if (m_micro != nullptr && off >= kStatus && off < kStatus + SimBoardMicro::kBlockBytes)
    return m_micro->uartRead(off - kStatus, width);
  if (within(kStatus, off, width)) return part(m_status, kStatus, off, width);
  if (off == kSercosSyncEnable && width == 4) return m_sync;
  if (off == kSercos3SyncEnable && width == 4) return m_sync3;
  if (off == kBatteryState && width == 1) return m_batteryState;
  if (off == kWatchdog && width == 4) return m_watchdog;
  if (off == kLed && width == 4) return m_led;
  if (off >= kSercSyncII && off < kSercSyncII + 16 && off % 4 == 0 && width == 4)
    return m_syncII[(off - kSercSyncII) / 4];
  // The enable word also by halves: a driver may change one 16-bit half.
  if (m_sercos3Core && width == 2 && within(kIntEnable, off, width)) return part(m_intEnable, kIntEnable, off, width);
  if (m_sercos3Core && width == 4) {
    if (off == kOptionModule) return m_optionModule;
    if (off == kIntEnable) return m_intEnable;
    if (off == kIntFlags) {
      // The read hands the latched bits over and clears them.
      const uint32_t f = flags();
      // Only latched bits are cleared; the Sercos and DMA flags stay until their sources drop. The
      // result of lineGained() is not needed, but the call records the lower level, without which
      // the same bit latched again would raise no interrupt.
      m_intLatched = 0;
      lineGained();
      return f;
    }
    if (off >= kDma && off < kDma + 0x40 && off % 4 == 0) return readDma(off - kDma);
  }
  uint32_t val = 0;
  if (m_sercos3Core) {
    m_masterEnc.advanceTo(nowNs());
    // Must come before the encoder's own read, which answers the same two offsets without the
    // board's other error and event sources.
    if (readErrorEvent(off, width, &val)) {
      // The touch-probe unit's event bit beside the error word's.
      if (off == SimMasterEncoder::kEvent) {
        m_tolbus.advanceTo(nowNs());
        val |= m_fastIn.events() | m_tolbus.probeEvents();
      }
      return val;
    }
    if (m_masterEnc.read(off, width, &val)) return val;
    if (m_digIo.read(off, width, m_digOut, &val)) return val;
    if (m_fastIn.read(off, width, nowNs(), &val)) return val;
  }
  if (m_sercos3Core && readAnalog(off, width, &val)) return val;
  // The Tolbus is brought up to the present first, so the read sees its state as of this access.
  if (m_sercos3Core) m_tolbus.advanceTo(nowNs());
  if (m_sercos3Core && m_tolbus.read(off, width, &val)) return val;
  return undefinedRead(off, width);
}

void SimBoardFpga::write(uint32_t off, uint32_t val, unsigned width) {
  // Any width is caught here, so a partial write is reported as a violation too and not as an
  // undefined access.
  if (off >= kFirmware && off < kFirmware + 4) {
    violation("write of 0x%x to the read-only firmware register (width %u)", val, width);
    return;
  }
  if (m_sercos3Core && off == kJtag && width == 4) {
    m_jtagPins = val;
    m_jtag.clock((val & 2) != 0, (val & 1) != 0);
    return;
  }
  if (m_micro != nullptr && off >= kStatus && off < kStatus + SimBoardMicro::kBlockBytes)
    return m_micro->uartWrite(off - kStatus, val, width);
  if (off >= kStatus && off < kStatus + 4) {
    violation("write of 0x%x to the read-only status register (width %u)", val, width);
    return;
  }
  if (off == kDigOut && (width == 2 || width == 4)) {
    // A 16-bit write leaves the upper half as it was.
    const uint32_t v = width == 2 ? (m_digOut & 0xFFFF0000u) | (val & 0xFFFF) : val;
    // Only real changes are recorded; writing the same value again leaves no entry.
    if (v != m_digOut) {
      long long tsc = 0;
      pentiumTscGet64(&tsc);
      simKeepRecord(m_digOutChanges, DigOutChange{m_tick, static_cast<uint64_t>(tsc), v});
    }
    m_digOut = v;
    return;
  }
  if ((off == kSercosSyncEnable || off == kSercos3SyncEnable) && width == 4) {
    (off == kSercosSyncEnable ? m_sync : m_sync3) = val;
    // Shares one list with the sync II words below, so the entries keep the order of writes across
    // both groups and carry their offset.
    simKeepRecord(m_syncWrites, std::make_pair(off, val));
    return;
  }
  if (off == kBatteryState && width == 1) return writeBatteryState(static_cast<uint8_t>(val));
  if (off == kWatchdog && width == 4) return writeWatchdog(val);
  if (off == kLed && width == 4) {
    m_led = val;
    simKeepRecord(m_ledWrites, LedWrite{static_cast<double>(nowNs()) / 1e6, val});
    return;
  }
  if (off >= kSercSyncII && off < kSercSyncII + 16 && off % 4 == 0 && width == 4) {
    m_syncII[(off - kSercSyncII) / 4] = val;
    simKeepRecord(m_syncWrites, std::make_pair(off, val));
    return;
  }
  if (m_sercos3Core) {
    // A block returns true when the offset is its own and sets bad when it refuses the write. A
    // refused write is therefore a violation and does not go on to be recorded as undefined.
    bool bad = false;
    if (m_digIo.write(off, val, width, &bad)) {
      if (bad) violation("write of 0x%x to the read-only digital I/O word 0x%x (width %u)", val, off, width);
      return;
    }
    if (m_fastIn.write(off, val, width, &bad)) {
      if (bad) violation("write of 0x%x (width %u) to fast-input or touch-probe register 0x%x", val, width, off);
      return;
    }
  }
  if (m_sercos3Core && width == 2 && within(kIntEnable, off, width)) {
    const uint32_t shift = 8 * (off - kIntEnable);
    // Replaces one half only: 0xABCD written at kIntEnable + 2 over 0x00001234 gives 0xABCD1234.
    m_intEnable = (m_intEnable & ~(0xFFFFu << shift)) | ((val & 0xFFFF) << shift);
    if (lineGained()) raiseIrq();
    return;
  }
  if (m_sercos3Core && width == 4) {
    if (off == kOptionModule) {
      m_optionModule = val;
      simKeepRecord(m_optionModuleWrites, val);
      return;
    }
    if (off == kIntEnable) {
      m_intEnable = val;
      // Enabling a bit whose flag is already set raises the interrupt at once.
      if (lineGained()) raiseIrq();
      return;
    }
    if (off == kIntFlags) {
      // The flags follow their sources; the routine clears the sources.
      violation("write of 0x%x to the read-only interrupt flags", val);
      return;
    }
    if (off >= kDma && off < kDma + 0x40 && off % 4 == 0) return writeDma(off - kDma, val);
    bool bad = false;
    // Time up to now is accounted for under the old settings before the write changes them.
    m_masterEnc.advanceTo(nowNs());
    if (m_masterEnc.write(off, val, width, &bad)) {
      if (bad) violation("write of 0x%x to master-encoder or error register 0x%x", val, off);
      return;
    }
    if (writeAnalog(off, val, width)) return;
  }
  if (m_sercos3Core) m_tolbus.advanceTo(nowNs());
  if (bool bad = false; m_sercos3Core && m_tolbus.write(off, val, width, &bad)) {
    if (bad) violation("write of 0x%x (width %u) to Tolbus +0x%x: the block takes its own width only", val, width, off);
    return;
  }
  undefinedWrite(off, val, width);
}

// Joins latched events with two live sources. The DMA flag shows only while its done bit is both
// set and selected, so clearing either removes it.
uint32_t SimBoardFpga::flags() const {
  uint32_t f = m_intLatched | (m_sercosInt0 ? kFlagSercosInt0 : 0);
  if (m_dmaIntStatus & m_dmaIntSelect & kDmaIntDone) f |= kFlagSercosDma;
  return f;
}

// Compares the enabled flags with those at the last call: 0x1 to 0x3 is a gain, 0x3 to 0x1 is not.
// It must also run after a source drops, or the bit's next rise would go unnoticed.
bool SimBoardFpga::lineGained() {
  const uint32_t level = flags() & m_intEnable;
  const bool gained = (level & ~m_lineLevel) != 0;
  m_lineLevel = level;
  return gained;
}

// Latches bits whether or not they are enabled, so one that arrives early interrupts as soon as it
// is enabled.
void SimBoardFpga::latchIntFlags(uint32_t bits) {
  Guard g(*this);
  if (!m_sercos3Core) return;
  m_intLatched |= bits & kLatchedFlags;
  if (lineGained()) raiseIrq();
}

// Raises no interrupt itself: a true result tells the caller that the line has gained a bit.
bool SimBoardFpga::setSercosInt0(bool level) {
  Guard g(*this);
  m_sercosInt0 = level;
  return lineGained();
}

namespace {

// Multiplies before dividing to keep the fraction: 3 ticks at a rate of 500 are 6,000,000 ns.
// Without a valid rate a tick counts as 1 ms.
uint64_t ticksNs(uint64_t ticks, int rate) {
  return rate > 0 ? ticks * 1000000000ull / static_cast<uint64_t>(rate) : ticks * 1000000ull;
}

}  // namespace

// Counts from the epoch, the last point where the clock rate changed. Ticks before it are counted
// back at the present rate and stop at 0, since the result is unsigned.
uint64_t SimBoardFpga::tickTimeNs(uint64_t tick) const {
  const int rate = m_epochRate != 0 ? m_epochRate : sysClkRateGet();
  if (tick >= m_epochTick) return m_epochNs + ticksNs(tick - m_epochTick, rate);
  const uint64_t back = ticksNs(m_epochTick - tick, rate);
  return back < m_epochNs ? m_epochNs - back : 0;
}

void SimBoardFpga::followClockRate() {
  const int rate = sysClkRateGet();
  if (rate == m_epochRate) return;
  // Fixes the time reached at the old rate before the new one takes over. After 100 ticks at 1000
  // per second the epoch is 100 ms; at a new rate of 500 the next tick is 102 ms, where a plain
  // recount would jump to 202 ms.
  m_epochNs = tickTimeNs(m_tick);
  m_epochTick = m_tick;
  m_epochRate = rate;
}

uint64_t SimBoardFpga::nowNs() const {
  const uint64_t tickNs = ticksNs(1, m_epochRate != 0 ? m_epochRate : sysClkRateGet());
  // The time within the tick is capped 1 ns short of a full tick, so a late tick cannot let the
  // time run ahead and then step back.
  const uint64_t within = uint64_t(host::timestampInTick()) * 1000000000ull / sysTimestampFreq();
  return tickTimeNs(m_tick) + (within < tickNs ? within : tickNs - 1);
}

void SimBoardFpga::sercosCycleStarted(uint64_t startTick, int64_t conClkNs) {
  // The cycle's start is given as a tick and passed on as board time, the scale the blocks' other
  // times use.
  Guard g(*this);
  m_masterEnc.sercosCycle(tickTimeNs(startTick), conClkNs);
  m_fastIn.cycleStarted(tickTimeNs(startTick));
  m_tolbus.advanceTo(nowNs());
  if (m_sercos3Core) m_tolbus.sercosCycle(tickTimeNs(startTick));
  m_tolbus.cycleStarted(tickTimeNs(startTick));
}

void SimBoardFpga::latchFastIn(uint32_t flags) {
  // Unlike latchIntFlags(), keeps only bits enabled at this moment: an edge on a disabled input
  // leaves no flag behind to fire later.
  m_intLatched |= flags & m_intEnable;
  if (lineGained()) raiseIrq();
}

void SimBoardFpga::setFastInLines(uint32_t lines) {
  Guard g(*this);
  if (m_sercos3Core) latchFastIn(m_fastIn.setFastLines(lines));
}

void SimBoardFpga::setTouchProbeLines(uint32_t lines) {
  Guard g(*this);
  // Probe edges are handed over with their exact time and raise no interrupt here.
  if (m_sercos3Core) m_fastIn.setProbeLines(lines, nowNs());
}

uint32_t SimBoardFpga::readDma(uint32_t off) {
  switch (off) {
    case kDmaVersion:
      return m_dmaVersion;
    case kDmaControl:
      // This read can itself finish the transfer and raise its interrupt, so the value returned
      // may already show the busy bit clear.
      pollDma();
      return m_dmaControl;
    case kDmaIntSelect:
      return m_dmaIntSelect;
    case kDmaIntStatus:
      return m_dmaIntStatus;
    case kDmaDebugCount:
    case kDmaDebugLocal:
    case kDmaDebugPci:
      return m_dmaDebug[(off - kDmaDebugCount) / 4];
    case kDmaReserved:
      return 0;
    default: {
      const unsigned ch = off >= kDmaChannel1 ? 1 : 0;
      const uint32_t reg = (off - (ch ? kDmaChannel1 : kDmaChannel0)) / 4;
      // The fourth word of a channel is its status: bit 0 transferring.
      if (reg == 3) {
        // Polling either channel's status takes time off the running transfer, whichever channel
        // that is.
        pollDma();
        return (m_dmaControl & kDmaBusy) && ((m_dmaControl >> 4) & 0xF) == ch ? 1 : 0;
      }
      return m_dmaChannel[ch][reg];
    }
  }
}

void SimBoardFpga::writeDma(uint32_t off, uint32_t val) {
  switch (off) {
    case kDmaControl:
      return startDma(val);
    case kDmaIntSelect:
      m_dmaIntSelect = val;
      // Selecting the done interrupt while its status bit is still set raises it at once.
      if (lineGained()) raiseIrq();
      return;
    case kDmaIntStatus:
      // Writing ones clears the bits. The call after it records the lowered line, so the end of
      // the next transfer counts as a new gain.
      m_dmaIntStatus &= ~val;
      lineGained();
      return;
    case kDmaVersion:
    case kDmaDebugCount:
    case kDmaDebugLocal:
    case kDmaDebugPci:
    case kDmaReserved:
      violation("write of 0x%x to the read-only DMA register +0x%x", val, off);
      return;
    default: {
      const unsigned ch = off >= kDmaChannel1 ? 1 : 0;
      const uint32_t reg = (off - (ch ? kDmaChannel1 : kDmaChannel0)) / 4;
      if (reg == 3) {
        violation("write of 0x%x to the read-only DMA channel %u status", val, ch);
        return;
      }
      m_dmaChannel[ch][reg] = val;
      return;
    }
  }
}

// Checks the request and marks the engine busy; the bytes move only in finishDma(). A refused
// start leaves the registers as they were and records a violation.
void SimBoardFpga::startDma(uint32_t control) {
  if (m_dmaControl & kDmaBusy) {
    violation("DMA start 0x%x while a transfer is running", control);
    return;
  }
  const unsigned ch = control & 0xF;
  const unsigned dir = (control >> 4) & 0xF;
  // Leaves four valid words: 0x000 and 0x100 for channel 0, 0x011 and 0x111 for channel 1, where
  // bit 8 asks for an interrupt at the end.
  if (ch > 1 || dir != ch || (control & ~0x1FFu)) {
    violation("DMA start 0x%x: channel 0 writes transmit RAM (direction 0), channel 1 reads receive RAM "
              "(direction 1)",
              control);
    return;
  }
  const uint32_t bytes = m_dmaChannel[ch][0] * 4;
  const uint32_t local = m_dmaChannel[ch][1];
  const uint32_t pci = m_dmaChannel[ch][2];
  const uint32_t begin = ch ? kRxRamBegin : kTxRamBegin;
  const uint32_t end = ch ? kRxRamEnd : kTxRamEnd;
  // The test of local against end comes first, as end - local would wrap otherwise. At local
  // 0x9FF0 channel 0 has 16 bytes left, so a count of 5 words is refused.
  if (!bytes || local < begin || local > end || bytes > end - local || local % 4) {
    violation("DMA channel %u: %u bytes at local 0x%x lie outside its RAM", ch, bytes, local);
    return;
  }
  // Host memory: below 2 GiB, and never a chip's registers.
  const Board::Window* w = nullptr;
  // The first and the last byte are both looked up. An address in a chip's window passes only
  // where a region other than registers covers it.
  const Board::Region* first = board() ? board()->findRegion(pci, &w) : nullptr;
  const bool inChip = (w && (!first || first->kind == RegionKind::Registers));
  const Board::Region* last = board() ? board()->findRegion(uintptr_t(pci) + bytes - 1, &w) : nullptr;
  const bool lastInChip = (w && (!last || last->kind == RegionKind::Registers));
  if (!pci || pci >= 0x80000000u || bytes > 0x80000000u - pci || inChip || lastInChip) {
    violation("DMA channel %u: PCI address 0x%x (%u bytes) is no host memory", ch, pci, bytes);
    return;
  }
  m_dmaControl = control | kDmaBusy;
  // finishDma() works from these copies, so a driver may load the channel registers for its next
  // transfer while this one runs.
  m_dmaDebug[0] = m_dmaChannel[ch][0];
  m_dmaDebug[1] = local;
  m_dmaDebug[2] = pci;
  // The transfer's length is kept in two forms: a remainder that polls use up and an end time that
  // the tick compares. Whichever is reached first ends it.
  m_dmaLeftNs = kDmaSetupNs + uint64_t(bytes) * kDmaNsPerByte;
  m_dmaDoneNs = nowNs() + m_dmaLeftNs;
  // The engine waits for no software tick either: a transfer that ends
  // with an interrupt before the next tick ends in this pass, so the
  // routine that started it (the cycle interrupt) is followed at once by
  // the transfer's own.
  if ((control >> 8) & 1) {
    // Without the interrupt bit the transfer stays busy until a poll or a tick ends it, however
    // short it is.
    if (m_dmaDoneNs < tickTimeNs(m_tick + 1)) finishDma();
  }
}

void SimBoardFpga::pollDma() {
  if (!(m_dmaControl & kDmaBusy)) return;
  // The engine does not wait for the clock: a driver spinning on the bit
  // sees the end once its reads have taken the transfer's time.
  m_dmaLeftNs = m_dmaLeftNs > kDmaPollNs ? m_dmaLeftNs - kDmaPollNs : 0;
  if (m_dmaLeftNs == 0) finishDma();
}

// Enabling the hardware does not start the timeout; the first trigger does, and each later one
// restarts it. After an expiry a trigger arms the watchdog again, but the hardware stays off until
// the enable value is written.
void SimBoardFpga::writeWatchdog(uint32_t val) {
  switch (val) {
    case kWatchdogEnableHw:
      m_hardwareEnabled = true;
      break;
    case kWatchdogDisableHw:
      m_hardwareEnabled = false;
      m_watchdogArmed = false;
      break;
    case kWatchdogTrigger:
      m_watchdogArmed = true;
      m_watchdogTriggerNs = nowNs();
      break;
    default:
      // An unknown value is neither counted nor stored, so the register keeps its last valid one.
      violation("write of 0x%x to the watchdog register", val);
      return;
  }
  ++m_watchdogWriteCount;
  // Repeated triggers make one entry. The written flag lets the very first write in even if it
  // equals the register's initial value, and a full list keeps its oldest entries.
  if ((!m_watchdogWritten || val != m_watchdog) && m_watchdogChanges.size() < kWatchdogChangesKept)
    m_watchdogChanges.push_back(val);
  m_watchdogWritten = true;
  m_watchdog = val;
}

bool SimBoardFpga::hardwareEnabled() {
  Guard g(*this);
  return m_hardwareEnabled;
}

uint64_t SimBoardFpga::watchdogWriteCount() {
  Guard g(*this);
  return m_watchdogWriteCount;
}

std::vector<uint32_t> SimBoardFpga::watchdogChanges() {
  Guard g(*this);
  return m_watchdogChanges;
}

void SimBoardFpga::onTick(uint64_t tick) {
  // Must run before m_tick moves on, so that the ticks so far are converted at the rate they ran
  // at.
  followClockRate();
  m_tick = tick;
  const uint64_t ullNow = nowNs();
  // Reading and clearing in one step means a request set by the shell meanwhile is neither lost
  // nor taken twice.
  const uint32_t battery = __atomic_exchange_n(&g_ulSimBatteryRaise, 0u, __ATOMIC_RELAXED);
  m_batteryState |= static_cast<uint8_t>(battery & (kBatteryLow | kPowerFail));
  // The first comparison keeps the unsigned difference from wrapping. The product is made in 64
  // bits because from 4295 ms on it would exceed 32.
  if (m_watchdogArmed && ullNow > m_watchdogTriggerNs &&
      ullNow - m_watchdogTriggerNs >= uint64_t{g_ulSimWatchdogTimeoutMs} * 1000000u) {
    m_watchdogArmed = false;
    m_hardwareEnabled = false;
    ++g_ulSimWatchdogExpired;
  }
  if (m_sercos3Core) {
    const uint32_t raise = __atomic_exchange_n(&g_ulSimFpgaIntRaise, 0u, __ATOMIC_RELAXED) & kLatchedFlags;
    if (raise != 0) {
      m_intLatched |= raise;
      if (lineGained()) raiseIrq();
    }
    // The shell's lines: each change is an edge at this tick.
    const uint32_t fastIn = __atomic_load_n(&g_ulSimFastIn, __ATOMIC_RELAXED);
    // Compared with the shell's last value, not with the present lines, so lines set through
    // setFastInLines() hold until the shell's word changes.
    if (fastIn != m_shellFastIn) {
      m_shellFastIn = fastIn;
      latchFastIn(m_fastIn.setFastLines(fastIn));
    }
    const uint32_t probeIn = __atomic_load_n(&g_ulSimTouchProbeIn, __ATOMIC_RELAXED);
    if (probeIn != m_shellTouchProbeIn) {
      m_shellTouchProbeIn = probeIn;
      m_fastIn.setProbeLines(probeIn, nowNs());
    }
    // The terminals' lines of the shell: each change is an edge now.
    m_tolbus.advanceTo(nowNs());
    m_masterEnc.onTick(sysClkRateGet());
    m_masterEnc.advanceTo(nowNs());
  }
  // Ends a transfer nobody polls.
  if ((m_dmaControl & kDmaBusy) && nowNs() >= m_dmaDoneNs) finishDma();
  // Runs last, so that errors from this tick's battery and Tolbus changes are latched in the same
  // tick.
  if (m_sercos3Core) latchBoardErrors();
}

void SimBoardFpga::latchBoardErrors() {
  constexpr uint32_t kRaisable = 0x1 | 0x2 | 0x100 | 0x200;
  // A battery-state bit not yet acknowledged is the error word's battery
  // bit.
  constexpr uint32_t kBatteryError = 0x400000;
  // Any pending battery bit sets the one battery error. Errors raised by the shell pass only if
  // they are raisable and enabled; the other sources are handed on without that filter.
  m_masterEnc.latchError((m_batteryState != 0 ? kBatteryError : 0u) | m_digIo.statusRose(m_digOut) |
                         (g_ulSimFpgaErrorRaise & kRaisable & m_masterEnc.errorEnable()) | m_tolbus.busErrors());
}

// The error and event words see the board's sources as of the access.
bool SimBoardFpga::readErrorEvent(uint32_t off, unsigned width, uint32_t* val) {
  if (width != 4 || (off != SimMasterEncoder::kErrorValue && off != SimMasterEncoder::kEvent)) return false;
  latchBoardErrors();
  // Noted after latching, so the event word's bit 0x8 also covers errors that appear only with
  // this access.
  const bool error = m_masterEnc.errorValue() != 0;
  m_masterEnc.read(off, width, val);
  if (off == SimMasterEncoder::kEvent) {
    if (error) *val |= 0x8;
    // A service reply of either channel, taken by this read.
    m_tolbus.advanceTo(nowNs());
    // The single | is needed: both channels must be asked, while || would skip the second whenever
    // the first had a reply.
    if (m_tolbus.takeServiceEvent(0) | m_tolbus.takeServiceEvent(1)) *val |= SimTolbus::kEventServiceReply;
  } else {
    // A source still raised latches again at once.
    latchBoardErrors();
  }
  return true;
}

void SimBoardFpga::finishDma() {
  // The busy bit shares bit 0 with the channel number: the direction,
  // which equals the channel, names it.
  const unsigned ch = (m_dmaControl >> 4) & 0xF;
  const uint32_t bytes = m_dmaDebug[0] * 4;
  uint8_t* core = reinterpret_cast<uint8_t*>(board()->chipAddress(*this) + m_sercos3Core);
  uint8_t* local = core + m_dmaDebug[1];
  // The 32-bit PCI address is used directly as a host pointer, which is why startDma() refuses
  // null, chip registers and anything from 2 GiB up.
  uint8_t* host = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m_dmaDebug[2]));
  if (ch == 0) {
    std::memcpy(local, host, bytes);
  } else {
    std::memcpy(host, local, bytes);
  }
  const bool irq = (m_dmaControl >> 8) & 1;
  // Busy is cleared before the interrupt is raised, so the routine finds the engine free for the
  // next start.
  m_dmaControl &= ~kDmaBusy;
  if (irq) {
    m_dmaIntStatus |= kDmaIntDone;
    if (lineGained()) raiseIrq();
  }
}

// Whole registers only: the block's words are converter values.
bool SimBoardFpga::readAnalog(uint32_t off, unsigned width, uint32_t* val) {
  if (width != 4) return false;
  switch (off) {
    case kAnalogConfig:
      *val = m_analogConfig;
      return true;
    case kAnalogInput0:
    case kAnalogInput0 + 4:
      *val = m_analogIn[(off - kAnalogInput0) / 4];
      return true;
    case kAnalogOutput0:
    case kAnalogOutput0 + 4:
      *val = m_analogOut[(off - kAnalogOutput0) / 4];
      return true;
    default:
      return false;
  }
}

bool SimBoardFpga::writeAnalog(uint32_t off, uint32_t val, unsigned width) {
  if (width != 4) return false;
  switch (off) {
    case kAnalogConfig:
      m_analogConfig = val;
      return true;
    case kAnalogInput0:
    case kAnalogInput0 + 4:
      // The offset is still claimed with true, so the refused write is not also recorded as
      // undefined.
      violation("write of 0x%x to the read-only analog input 0x%x", val, off);
      return true;
    case kAnalogOutput0:
    case kAnalogOutput0 + 4:
      m_analogOut[(off - kAnalogOutput0) / 4] = val;
      simKeepRecord(m_analogWrites, std::make_pair(off, val));
      return true;
    default:
      return false;
  }
}

// Acknowledging takes two writes: the bits to clear, then 0. With state 0x3, writing 0x1 and then
// 0 leaves 0x2. Several non-zero writes add up before the 0.
void SimBoardFpga::writeBatteryState(uint8_t val) {
  simKeepRecord(m_batteryWrites, val);
  // A value with other bits is recorded but arms nothing, not even its valid bits.
  if (val & ~(kBatteryLow | kPowerFail)) {
    violation("write of 0x%x to the battery state: only bits 0 and 1 are acknowledged", val);
    return;
  }
  if (val != 0) {
    m_batteryArmed |= val;
    return;
  }
  m_batteryState &= static_cast<uint8_t>(~m_batteryArmed);
  m_batteryArmed = 0;
}

void SimBoardFpga::setFirmwareWord(uint32_t word) {
  Guard g(*this);
  m_firmware = word;
}

void SimBoardFpga::setPowerGood(bool on) {
  Guard g(*this);
  // With a microcontroller the mains state belongs to it, and m_status is left alone.
  if (m_micro != nullptr) return m_micro->setMains(on);
  m_status = on ? (m_status | kStatusPowerGood) : (m_status & ~kStatusPowerGood);
}

uint32_t SimBoardFpga::optionModule() {
  Guard g(*this);
  return m_optionModule;
}

std::vector<uint32_t> SimBoardFpga::optionModuleWrites() {
  // The list is copied under the lock, so the caller can go through it while the board runs on.
  Guard g(*this);
  return m_optionModuleWrites;
}

std::vector<std::pair<uint32_t, uint32_t>> SimBoardFpga::syncWrites() {
  Guard g(*this);
  return m_syncWrites;
}

void SimBoardFpga::raiseBatteryState(uint8_t bits) {
  Guard g(*this);
  // Bits are only added here; they go away through the two-step acknowledge.
  m_batteryState |= bits & (kBatteryLow | kPowerFail);
}

uint8_t SimBoardFpga::batteryState() {
  Guard g(*this);
  return m_batteryState;
}

std::vector<uint8_t> SimBoardFpga::batteryWrites() {
  Guard g(*this);
  return m_batteryWrites;
}

void SimBoardFpga::setDmaVersion(uint32_t version) {
  Guard g(*this);
  m_dmaVersion = version;
}

uint32_t SimBoardFpga::intFlags() {
  Guard g(*this);
  // Unlike a read of the flags register, this leaves the latched bits in place.
  return flags();
}

uint32_t SimBoardFpga::digOut() {
  Guard g(*this);
  return m_digOut;
}

std::vector<SimBoardFpga::DigOutChange> SimBoardFpga::digOutChanges() {
  Guard g(*this);
  return m_digOutChanges;
}

void SimBoardFpga::setAnalogInput(unsigned i, int32_t value) {
  Guard g(*this);
  // Other indexes are ignored. The sign is kept as a bit pattern, so -1 reads as 0xFFFFFFFF.
  if (i < 2) m_analogIn[i] = static_cast<uint32_t>(value);
}

uint32_t SimBoardFpga::analogConfig() {
  Guard g(*this);
  return m_analogConfig;
}

uint32_t SimBoardFpga::analogOutput(unsigned i) {
  Guard g(*this);
  return i < 2 ? m_analogOut[i] : 0;
}

std::vector<std::pair<uint32_t, uint32_t>> SimBoardFpga::analogOutputWrites() {
  Guard g(*this);
  return m_analogWrites;
}

void SimBoardFpga::boardBuilt() {
  // The board's time runs from the clock's tick, also before its first.
  {
    Guard g(*this);
    m_tick = tick64Get();
    m_epochRate = sysClkRateGet();
    m_epochTick = m_tick;
    m_epochNs = ticksNs(m_tick, m_epochRate);
  }
  // Without the core there is no microcontroller, Tolbus or encoder to set up, only the time base.
  if (!m_sercos3Core) return;
  {
    // The microcontroller's UART block: its control word carries the
    // mains bit the status register had.
    SimBoardMicro* micro = board() != nullptr ? board()->chip<SimBoardMicro>("board microcontroller") : nullptr;
    Guard g(*this);
    m_micro = micro;
    if (m_micro != nullptr) m_micro->wireUart();
  }
  loadTolbusTerminals();
  constexpr std::streamsize kMaxBytes = 4096;
  char path[PATH_MAX];
  const std::string name = std::string("/ata0a/") + SimMasterEncoder::kFileName;
  // No card folder or no file is not an error: the encoder simply keeps the settings it has.
  if (!*host::cardRoot() || !host::cardHostPath(name.c_str(), path, sizeof path)) return;
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  std::string text(static_cast<size_t>(kMaxBytes) + 1, '\0');
  // Asks for one byte more than the limit, so that a file of 4097 bytes shows up as too large
  // while one of 4096 passes.
  f.read(text.data(), kMaxBytes + 1);
  text.resize(static_cast<size_t>(f.gcount()));
  if (text.size() > static_cast<size_t>(kMaxBytes)) {
    std::printf("%s: larger than %ld bytes, not read\n", SimMasterEncoder::kFileName, static_cast<long>(kMaxBytes));
    std::fflush(stdout);
    return;
  }
  std::string errors;
  // Faulty lines are printed but do not stop the start: whatever settings parse() returns are
  // still applied.
  const SimMasterEncoder::Settings s = SimMasterEncoder::parse(text, &errors);
  if (!errors.empty()) {
    std::printf("%s: %s", SimMasterEncoder::kFileName, errors.c_str());
    std::fflush(stdout);
  }
  Guard g(*this);
  m_masterEnc.configure(s);
}
