/*
 * Models the master chip of a real-time Ethernet ring tick by tick: register writes set it up, and
 * each tick plays the points in time that the event table describes. At those points it builds
 * telegrams from descriptor lists and transmit RAM and hands them to the port's peer; what the
 * peer returns in the same call is checked and filed into receive RAM, status bits and counters. A
 * separate IP channel shares the ports through segment queues and optional windows in the cycle.
 * Times run on the core's own clock, which drifts from the system tick by a settable rate. The
 * test-side entry points take the chip's lock; the register and tick paths take none here.
 */
#include "SimSercos3Core.h"

#include <algorithm>
#include <cstring>

#include "Board.h"
#include "SimBoardFpga.h"
#include "crc32Lib.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace {

// IP ranges and stack words count RAM in these 256-byte segments, not in bytes.
constexpr uint32_t kSegment = 256;
// Sent frames kept per port until takeSent fetches them. When the store is full, later frames
// still go out but are not kept.
constexpr size_t kSentKept = 256;
constexpr uint32_t kMinFrame = 60;       // without FCS
constexpr uint32_t kMaxIpFrame = 1522;   // with FCS
constexpr int kPhyCount = 2;

// Descriptor fields.
uint32_t descA(uint32_t d) { return d & 0x7FF; }
// Two bits, so the telegram number can index the four-entry tables in buildLayout without a range
// check.
unsigned descB(uint32_t d) { return (d >> 16) & 0x3; }
// Set for an AT, clear for an MDT.
bool descC(uint32_t d) { return (d >> 22) & 1; }
// Transmit: the segment has no RAM behind it and goes out as zeros.
bool descD(uint32_t d) { return (d >> 27) & 1; }
// The segment's kind. buildLayout reads the same values differently for transmit and receive
// lists.
unsigned descE(uint32_t d) { return (d >> 29) & 0x7; }

// One pointer word serves both ports: the low half is port 1's RAM offset, the high half port 2's.
uint16_t half(uint32_t word, int port) { return static_cast<uint16_t>(port == 1 ? word : word >> 16); }

// An event word holds a time in ns in its low 26 bits and a type in the upper 6: 0x04000064 is
// type 1 at 100 ns.
uint32_t eventTime(uint32_t e) { return e & 0x3FFFFFF; }
unsigned eventType(uint32_t e) { return e >> 26; }

// Rounds up: 256 bytes take 1 segment, 257 take 2. Zero bytes give 0, so callers that must occupy
// a segment take at least 1 themselves.
uint32_t segments(size_t bytes) { return static_cast<uint32_t>((bytes + kSegment - 1) / kSegment); }

void put32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Cycles one tick may end and start at most: a cycle is at least half a
// tick long, so only a tick the host delivered late holds more.
constexpr int kMaxCyclesPerTick = 64;

}  // namespace

extern "C" {
// One value for the whole process and not part of reset(), so a chip reset leaves the clock's rate
// as it was.
int32_t g_lSimSercos3ClockPpm = 0;
}

// Atomic because the rate is set and read without the chip's lock.
void SimSercos3Core::setClockPpm(int32_t ppm) { __atomic_store_n(&g_lSimSercos3ClockPpm, ppm, __ATOMIC_RELAXED); }

// The limit is applied on reading, so it also holds for a value put straight into the global.
int32_t SimSercos3Core::clockPpm() {
  const int32_t ppm = __atomic_load_n(&g_lSimSercos3ClockPpm, __ATOMIC_RELAXED);
  return std::clamp(ppm, -kMaxClockPpm, kMaxClockPpm);
}

SimSercos3Core::SimSercos3Core() : SimDevice("Sercos III master core") {
  // reset() leaves the PHY registers alone, so their power-up values have to be set here.
  for (auto& phy : m_phy) {
    phy[0] = 0x3100;  // auto-negotiation, 100 Mbit/s, full duplex
    phy[1] = 0x7809;  // 10/100 capable, auto-negotiation able, extended
    phy[4] = 0x01E1;
  }
  reset();
}

SimSercos3Core::~SimSercos3Core() = default;

// Everything but the identification, the links, the peers and the PHYs.
void SimSercos3Core::reset() {
  m_generalControl = 0;
  std::memset(m_intEnable, 0, sizeof m_intEnable);
  std::memset(m_intOutput, 0, sizeof m_intOutput);
  std::memset(m_intStatus, 0, sizeof m_intStatus);
  m_portControl = 0;
  m_phase = 0;
  std::memset(m_telStatus, 0, sizeof m_telStatus);
  std::memset(m_cycleTel, 0, sizeof m_cycleTel);
  std::memset(m_cycleTelLatched, 0, sizeof m_cycleTelLatched);
  m_bufferControl = 0;
  m_timerControl = 0;
  m_cycClk = 0;
  m_txOverhead = 0;
  m_svcControl = 0;
  std::memset(m_divClk, 0, sizeof m_divClk);
  std::memset(m_async, 0, sizeof m_async);
  m_delayControl = 0;
  m_debugOutput = 0;
  std::memset(m_mac, 0, sizeof m_mac);
  for (auto& ip : m_ip) ip = IpPort{};
  std::memset(m_counters, 0, sizeof m_counters);
  std::memset(m_events, 0, sizeof m_events);
  std::memset(m_txDesc, 0, sizeof m_txDesc);
  std::memset(m_txPtr, 0, sizeof m_txPtr);
  std::memset(m_rxDesc, 0, sizeof m_rxDesc);
  std::memset(m_rxPtr, 0, sizeof m_rxPtr);
  m_mdio = Mdio{};
  // The next tick that finds the timer's run bit set starts a fresh cycle.
  m_cycleRunning = false;
  m_points.clear();
  m_nextPoint = 0;
  // The points were just cleared. If the schedule stayed valid and software wrote the same event
  // table again, startCycle would reuse it and run cycles without any points.
  m_schedule.valid = false;
  m_cameAtP2[0] = m_cameAtP2[1] = false;
  m_runtimeSeen[0] = m_runtimeSeen[1] = m_runtimeCycle[0] = m_runtimeCycle[1] = false;
  // Status and enables are zero by now, so this drops an interrupt output that was still high.
  updateOutput();
}

// A tick rate of 1000 gives 1000000 ns; a rate that is not positive falls back to the same 1 ms
// instead of dividing by zero.
uint64_t SimSercos3Core::tickNs() const {
  const int rate = sysClkRateGet();
  return rate > 0 ? 1000000000ull / static_cast<uint64_t>(rate) : 1000000ull;
}

// The chip's address is looked up once and kept. The result is null while there is no board, so
// each caller tests it before copying.
uint8_t* SimSercos3Core::ram(uint32_t coreOffset) {
  if (!m_base && board()) m_base = reinterpret_cast<uint8_t*>(board()->chipAddress(*this));
  return m_base ? m_base + coreOffset : nullptr;
}

// ---------------------------------------------------------------- bus face

uint32_t SimSercos3Core::read(uint32_t off, unsigned width) {
  // 16-bit halves: the management interface and the IP status words.
  if (width == 2) {
    // The shared 32-bit path serves this half too; the register's content fits in the low 16 bits.
    if (off == kMdio) return readRegister(off, 4) & 0xFFFF;
    if (off == kIpControl1 || off == kIpControl2) return m_ip[off == kIpControl2].control;
    if (off == kIpControl1 + 2 || off == kIpControl2 + 2) return ipStatus(off == kIpControl2 + 2 ? 2 : 1);
    return undefinedRead(off, width);
  }
  // Apart from the halves above, an access must be an aligned 32-bit word.
  if (width != 4 || off % 4) return undefinedRead(off, width);
  return readRegister(off, width);
}

void SimSercos3Core::write(uint32_t off, uint32_t val, unsigned width) {
  if (width == 2) {
    if (off == kMdio) return mdioWrite(static_cast<uint16_t>(val));
    if (off == kIpControl1 || off == kIpControl2) {
      m_ip[off == kIpControl2].control = static_cast<uint16_t>(val);
      return;
    }
    if (off == kIpControl1 + 2 || off == kIpControl2 + 2) {
      violation("write of 0x%x to the read-only IP status +0x%x", val, off);
      return;
    }
    return undefinedWrite(off, val, width);
  }
  if (width != 4 || off % 4) return undefinedWrite(off, val, width);
  writeRegister(off, val, width);
}

// Line status and link bits are worked out from the links at each read: 0 with both links up, 1
// with port 2 alone, 2 with port 1 alone, 3 with none.
uint32_t SimSercos3Core::portControl() const {
  unsigned line = m_link[0] && m_link[1] ? 0 : m_link[1] ? 1 : m_link[0] ? 2 : 3;
  return m_portControl | (line << 16) | (m_link[0] ? kPcLink1 : 0) | (m_link[1] ? kPcLink2 : 0);
}

// The range word holds the first segment in its low half and the last, inclusive, in its high
// half: 0x000F0000 is 16 segments, and a queued 300-byte frame leaves 14. A word of 0 means no
// range, not segment 0 alone. The used count is capped at the total, since injectIpDescriptor may
// queue a length larger than the bytes it placed; without the cap the difference would wrap.
uint32_t SimSercos3Core::freeSegments(const IpPort& ip) {
  const uint32_t first = ip.rxRange & 0xFFFF, last = ip.rxRange >> 16;
  const uint32_t total = ip.rxRange && last >= first ? last - first + 1 : 0;
  uint32_t used = 0;
  for (const IpRxFrame& f : ip.rxQueue) used += segments(f.bytes);
  return total - std::min(total, used);
}

uint16_t SimSercos3Core::ipStatus(int port) const {
  const IpPort& ip = m_ip[port - 1];
  uint16_t s = 0;
  if (!ip.rxQueue.empty()) s |= kIpRxReady;
  // Full means that a frame of the largest size no longer fits: 1522 bytes need 6 segments, so 5
  // free ones already count as full.
  if (freeSegments(ip) < segments(kMaxIpFrame)) s |= kIpRxFull;
  // There is a single transmit slot, so ready and empty change together.
  if (!ip.txPending) s |= kIpTxReady | kIpTxEmpty;
  if (m_link[port - 1]) s |= kIpLink;
  return s;
}

// Nanoseconds into the running cycle, 0 when none runs. The value is at least m_doneNs, the time
// of the last event already carried out, and stays below the cycle's length: a 1000000 ns cycle
// reads 999999 at most.
uint32_t SimSercos3Core::tcnt() const {
  if (!m_cycleRunning || !m_cycleNs) return 0;
  const uint64_t now = coreNowNs();
  // A cycle may start later within this tick than the present moment, because its start is handled
  // ahead of time; the unsigned difference would wrap.
  const uint64_t ns = now > m_cycleStartNs ? now - m_cycleStartNs : 0;
  uint32_t v = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(ns, m_doneNs), m_cycleNs - 1));
  // The time within the tick restarts when the system's tick is due, which
  // may be before this chip has taken that tick: hold the value read last.
  if (m_tcntCycle == m_cycleStartNs && v < m_tcntLast) v = m_tcntLast;
  m_tcntCycle = m_cycleStartNs;
  m_tcntLast = v;
  return v;
}

// Registers that only keep what is written: the tables and the settings
// of units this model does not run. Null for any other offset.
uint32_t* SimSercos3Core::plainRegister(uint32_t off) {
  // A run of consecutive registers: byte offset of the first, number of words and the array that
  // holds them.
  struct Table {
    uint32_t begin;
    uint32_t words;
    uint32_t* store;
  };
  const Table tables[] = {
      {kEvents, 32, m_events},        {kTxDescriptors, 16, m_txDesc}, {kTxPointers, 16, m_txPtr},
      {kRxDescriptors, 16, m_rxDesc}, {kRxPointers, 16, m_rxPtr},     {kIntOutput0, 2, m_intOutput},
      {kCycClkValue, 1, &m_cycClk},   {kTxOverhead, 1, &m_txOverhead}, {kSvcControl, 1, &m_svcControl},
      {kDivClkPeriod, 2, m_divClk},   {kAsyncControl0, 2, m_async},   {kDelayControl, 1, &m_delayControl},
      {kDebugOutput, 1, &m_debugOutput},
  };
  for (const Table& t : tables) {
    if (off >= t.begin && off < t.begin + 4 * t.words) return &t.store[(off - t.begin) / 4];
  }
  return nullptr;
}

uint32_t SimSercos3Core::readRegister(uint32_t off, unsigned width) {
  if (const uint32_t* r = plainRegister(off)) return *r;
  if (off >= kCounters && off < kCounters + 4 * kCounterCount) return m_counters[(off - kCounters) / 4];
  switch (off) {
    case kIdentification:
      return m_id;
    case kGeneralControl:
      return m_generalControl;
    case kIntEnable0:
    case kIntEnable1:
      return m_intEnable[off == kIntEnable1];
    case kIntStatus0:
    case kIntStatus1:
      return m_intStatus[off == kIntStatus1];
    case kPortControl:
      return portControl();
    case kPhase:
      return m_phase;
    case kTelegramStatus1:
    case kTelegramStatus2:
      return m_telStatus[off == kTelegramStatus2];
    case kCycleTelStatus1:
    case kCycleTelStatus2:
      // Reads the finished cycle's copy, not the bits still being gathered.
      return m_cycleTelLatched[off == kCycleTelStatus2];
    case kBufferControl:
      return m_bufferControl & 0xFF;
    case kTcnt:
      return tcnt();
    case kTimerControl:
      // The running bit follows the run bit at once, even before the next tick has started a
      // cycle.
      return m_timerControl | ((m_timerControl & kTcRun) ? kTcRunning : 0);
    case kRingRuntime1:
    case kRingRuntime2:
      return m_ringRuntime[off == kRingRuntime2];
    case kMdio: {
      uint16_t v = m_mdio.reg;
      // With the output off the line carries what the PHY drives.
      if (!(v & kMdioOutput)) v = static_cast<uint16_t>((v & ~kMdioData) | (m_mdio.out ? kMdioData : 0));
      return v;
    }
    case kMacLow:
    case kMacHigh:
      return m_mac[off == kMacHigh];
    case kIpControl1:
    case kIpControl2: {
      const int port = off == kIpControl2 ? 2 : 1;
      // Control in the low half and live status in the high half, the same split the 16-bit
      // accesses use.
      return m_ip[port - 1].control | (uint32_t(ipStatus(port)) << 16);
    }
    case kIpRxRange1:
    case kIpRxRange2:
      return m_ip[off == kIpRxRange2].rxRange;
    case kIpRxStack1:
    case kIpRxStack2: {
      const IpPort& ip = m_ip[off == kIpRxStack2];
      if (ip.rxQueue.empty()) return 0;
      // The oldest frame not yet released: its length in the high half, its first segment in the
      // low half. Reading does not release it.
      return (ip.rxQueue.front().bytes << 16) | ip.rxQueue.front().firstSegment;
    }
    case kIpTxStack1:
    case kIpTxStack2:
      // Back to 0 once the frame has been handed to the port.
      return m_ip[off == kIpTxStack2].txPending;
    // Reserved words of the control block read 0.
    case 0x044:
    case 0x05C:
    case 0x068:
    case 0x06C:
    case 0x07C:
      return 0;
    default:
      return undefinedRead(off, width);
  }
}

void SimSercos3Core::writeRegister(uint32_t off, uint32_t val, unsigned width) {
  // The fourth pointer of each telegram is unused on receive, where buildLayout picks pointers 0
  // to 2. The test has to come before plainRegister, whose table covers this offset and would
  // store the value.
  if (off >= kRxPointers && off < kRxPointers + 0x40 && (off - kRxPointers) % 16 == 12) {
    violation("write of 0x%x to reserved receive pointer +0x%x", val, off);
    return;
  }
  if (uint32_t* r = plainRegister(off)) {
    *r = val;
    return;
  }
  if (off >= kCounters && off < kCounters + 4 * kCounterCount) {
    uint32_t& c = m_counters[(off - kCounters) / 4];
    // Any nonzero value in a half clears that port's count, whatever the value: 0x00010000 clears
    // port 2 and leaves port 1.
    if (val & 0xFFFF) c &= 0xFFFF0000u;
    if (val >> 16) c &= 0xFFFFu;
    return;
  }
  switch (off) {
    case kIdentification:
      violation("write of 0x%x to the read-only identification", val);
      return;
    case kGeneralControl:
      // reset() zeroes general control, so the written bits are stored after it, without the reset
      // bit itself.
      if (val & kGcReset) {
        reset();
        m_generalControl = val & ~kGcReset;
        return;
      }
      m_generalControl = val;
      return;
    case kIntEnable0:
    case kIntEnable1:
      m_intEnable[off == kIntEnable1] = val;
      // Enabling a bit whose status is already set raises the output at once.
      updateOutput();
      return;
    case kIntStatus0:
    case kIntStatus1:
      // Ones clear, zeros leave alone, so software can acknowledge what it has read without losing
      // a bit set since.
      m_intStatus[off == kIntStatus1] &= ~val;
      updateOutput();
      return;
    case kPortControl:
      // Bits 16 to 19, where a read adds the line status, may be written back without complaint
      // but are not stored. On a violation the mode and descriptor bits are still taken.
      if (val & ~(kPcModeMask | kPcDescriptorUnit | kPcDescriptorUnit2 | 0x000F0000u)) {
        violation("write of 0x%x to port control: only the mode and the descriptor bits are written", val);
      }
      // Line status and link bits come from the bus.
      m_portControl = val & (kPcModeMask | kPcDescriptorUnit | kPcDescriptorUnit2);
      return;
    case kPhase:
      // Bits 4 to 6 stay clear because frameOf puts the cycle number there in the telegram header.
      m_phase = val & 0x8F;
      return;
    case kTelegramStatus1:
    case kTelegramStatus2:
      // Ones clear the bits, except for kTsAtP2, which the cycle point keeps up to date by itself.
      m_telStatus[off == kTelegramStatus2] &= ~(val & ~kTsAtP2);
      return;
    case kBufferControl:
      m_bufferControl = val & 0xFF;
      return;
    case kTcnt:
      violation("write of 0x%x to the read-only cycle timer", val);
      return;
    case kTimerControl:
      // Both stopping and retriggering abandon the cycle in progress; its remaining points are not
      // run and it is not latched.
      if (!(val & kTcRun) || (val & kTcRetrigger)) m_cycleRunning = false;  // restarts at the next tick
      // The count restarts on the change from stopped to running, not on a retrigger. startCycle
      // counts up first, so the first cycle is number 1.
      if ((val & kTcRun) && !(m_timerControl & kTcRun)) m_cycles = 0;
      m_timerControl = val & ~(kTcRetrigger | kTcRunning);
      return;
    case kRingRuntime1:
    case kRingRuntime2:
      violation("write of 0x%x to the read-only run-time measurement +0x%x", val, off);
      return;
    case kMdio:
      mdioWrite(static_cast<uint16_t>(val));
      return;
    case kMacLow:
      m_mac[0] = val;
      return;
    case kMacHigh:
      m_mac[1] = val & 0xFFFF;
      return;
    case kIpControl1:
    case kIpControl2:
      m_ip[off == kIpControl2].control = static_cast<uint16_t>(val);
      return;
    case kIpRxRange1:
    case kIpRxRange2: {
      IpPort& ip = m_ip[off == kIpRxRange2];
      const uint32_t first = val & 0xFFFF, last = val >> 16;
      // The last segment is inclusive and must lie within receive RAM. A value of 0 passes and
      // switches reception off by leaving no room; a refused value leaves the old range and its
      // queued frames in place.
      if (val && (first > last || last >= kRxRamBytes / kSegment)) {
        violation("IP receive range 0x%x lies outside receive RAM", val);
        return;
      }
      ip.rxRange = val;
      // A new range starts empty: frames still queued lie in the old range and are dropped.
      ip.rxNext = first;
      ip.rxQueue.clear();
      return;
    }
    case kIpRxStack1:
    case kIpRxStack2: {
      IpPort& ip = m_ip[off == kIpRxStack2];
      if (val != 0) {
        violation("write of 0x%x to the IP receive stack: only 0 releases a frame", val);
        return;
      }
      // Gives the oldest frame's segments back. Writing 0 with nothing queued has no effect.
      if (!ip.rxQueue.empty()) ip.rxQueue.pop_front();
      return;
    }
    case kIpTxStack1:
    case kIpTxStack2:
      ipTxStart(off == kIpTxStack2 ? 2 : 1, val);
      return;
    default:
      undefinedWrite(off, val, width);
      return;
  }
}

// ------------------------------------------------------------- interrupts

void SimSercos3Core::setInt0(uint32_t bits) {
  // The bit is latched even when it is not enabled, and stays until software clears it.
  m_intStatus[0] |= bits;
  updateOutput();
}

// The INT0 output feeds the FPGA's flags; the line is raised once this
// chip's lock is free, since the routine reads the core at once.
void SimSercos3Core::updateOutput() {
  const bool out = (m_intStatus[0] & m_intEnable[0]) != 0;
  // Only a change of level goes further: a new cause while the output is already high raises no
  // second interrupt.
  if (out == m_output) return;
  m_output = out;
  if (!m_fpga && board()) m_fpga = board()->chip<SimBoardFpga>("board FPGA");
  if (m_fpga && m_fpga->setSercosInt0(out)) raiseIrq();
}

// ------------------------------------------------------------------ MDIO

void SimSercos3Core::mdioWrite(uint16_t val) {
  // Software clocks the management bus bit by bit, and each rising clock edge moves the frame on
  // by one bit. m.bit is -1 while waiting for a preamble and counts the edges after the start bits
  // otherwise.
  const bool rising = (val & kMdioClock) && !(m_mdio.reg & kMdioClock);
  m_mdio.reg = val & (kMdioClock | kMdioData | kMdioOutput);
  if (!rising) return;
  Mdio& m = m_mdio;
  const bool driven = val & kMdioOutput;
  // With its output off, the master samples what the PHY drives, as it would on the shared line.
  const bool in = driven ? (val & kMdioData) != 0 : m.out;
  if (m.bit < 0) {
    // Preamble: at least 32 ones, then the start bits 0 1.
    if (in && m.startZero) {
      m.bit = 0;
      m.shift = 0;
      m.ones = 0;
      m.startZero = false;
    } else if (in) {
      if (m.ones < 32) ++m.ones;
    } else {
      // A zero counts as the first start bit only after 32 ones in a row; an earlier one starts
      // the count again.
      m.startZero = m.ones >= 32;
      m.ones = 0;
    }
    return;
  }
  ++m.bit;
  if (m.bit <= 12) {
    // Op-code (2), PHY address (5), register (5).
    m.shift = (m.shift << 1) | (in ? 1 : 0);
    if (m.bit == 12) {
      // Reading register 2 of PHY 1 sends 10 00001 00010, which is 0x822 here: op-code 2, PHY 1,
      // register 2. Op-code 2 reads and 1 writes.
      const unsigned op = (m.shift >> 10) & 3;
      m.phy = static_cast<int>((m.shift >> 5) & 0x1F);
      m.regNo = static_cast<int>(m.shift & 0x1F);
      if (op != 1 && op != 2) {
        m.bit = -1;  // not a clause-22 frame: ignored
        return;
      }
      m.read = op == 2;
      // Emptied so that a write's 16 data bits can be gathered in the same field.
      m.shift = 0;
    }
    return;
  }
  if (m.read) {
    // Turnaround: the PHY drives 0 after the first edge, then the data.
    const bool present = m.phy >= 1 && m.phy <= kPhyCount;
    if (m.bit == 13) {
      // The value is taken once at the turnaround, so a link change during the transfer cannot mix
      // two values. A missing PHY leaves the line high and reads as 0xFFFF.
      m.outData = present ? phyRead(m.phy, m.regNo) : 0xFFFF;
      m.out = !present;
    } else if (m.bit <= 29) {
      // Edges 14 to 29 put out bits 15 down to 0: at edge 14 the shift is 29 - 14 = 15.
      m.out = present ? ((m.outData >> (29 - m.bit)) & 1) != 0 : true;
    } else {
      m.out = true;
      m.bit = -1;
    }
    return;
  }
  // Write: turnaround 1 0, then 16 data bits.
  if (m.bit <= 14) return;
  // Edges 15 to 30 bring the 16 data bits, highest first; the register is written at the last one.
  m.shift = (m.shift << 1) | (in ? 1 : 0);
  if (m.bit == 30) {
    if (m.phy >= 1 && m.phy <= kPhyCount) phyWrite(m.phy, m.regNo, static_cast<uint16_t>(m.shift));
    m.bit = -1;
  }
}

// The link bits are added on reading and follow the port's link, so the stored status register
// need not change with it.
uint16_t SimSercos3Core::phyRead(int phy, int reg) const {
  uint16_t v = m_phy[phy - 1][reg];
  if (reg == 1 && m_link[phy - 1]) v |= 0x0024;  // link up, negotiation complete
  return v;
}

void SimSercos3Core::phyWrite(int phy, int reg, uint16_t val) {
  if (reg == 1) return;  // status is read-only
  // Reset and restart of negotiation clear themselves.
  if (reg == 0) val &= static_cast<uint16_t>(~0x8200);
  m_phy[phy - 1][reg] = val;
}

// ----------------------------------------------------------------- cycle

bool SimSercos3Core::inPhase() const { return (m_portControl & kPcDescriptorUnit) && m_cycleRunning; }

// The core's clock runs on with the layer's ticks, off by its rate.
void SimSercos3Core::advanceClock(uint64_t tick) {
  // Must run before onTick stores the new tick, since the time gone by is the difference to the
  // old m_tick.
  const int32_t ppm = clockPpm();
  if (!m_clockStarted) {
    m_clockStarted = true;
    m_coreNs = tick * tickNs();
    m_ppmRest = 0;
  } else if (tick > m_tick) {
    const uint64_t layerNs = (tick - m_tick) * tickNs();
    // The part below 1 ns is carried over, so the rate holds exactly over long runs: at 1 ppm and
    // 500000 ns ticks, the first tick leaves a rest of 500000 and the second yields 1 ns of
    // correction. A negative rate carries a negative rest in the same way.
    m_ppmRest += static_cast<int64_t>(layerNs) * ppm;
    const int64_t corr = m_ppmRest / 1000000;
    m_ppmRest -= corr * 1000000;
    m_coreNs = static_cast<uint64_t>(static_cast<int64_t>(m_coreNs + layerNs) + corr);
  }
  m_ppm = ppm;
}

// Length of a system tick on the core's clock at the rate of the last tick: 1000000 ns become
// 1000100 at +100 ppm.
uint64_t SimSercos3Core::coreTickNs() const {
  const int64_t t = static_cast<int64_t>(tickNs());
  return static_cast<uint64_t>(t + t * m_ppm / 1000000);
}

// Core time now: the tick's start and the share of the tick gone by.
uint64_t SimSercos3Core::coreNowNs() const {
  // The share is capped just below the next tick's start, so a tick the host delivers late does
  // not push the time past it.
  const uint64_t within = uint64_t(host::timestampInTick()) * 1000000000ull / sysTimestampFreq();
  return m_coreNs + std::min(within, coreTickNs() - 1);
}

// A cycle of whole ticks ends at a tick; one kept in ns where its time
// falls, handled in the pass of the tick before.
bool SimSercos3Core::cycleEnded(uint64_t horizonNs) const {
  // Without exact timing the cycle counts ticks; otherwise its end in ns is compared with the last
  // moment this pass covers.
  if (!m_cycleExact) return m_tick - m_cycleStartTick >= m_cycleTicks;
  return m_cycleStartNs + m_cycleNs <= horizonNs;
}

void SimSercos3Core::onTick(uint64_t tick) {
  advanceClock(tick);
  m_tick = tick;
  if (!(m_timerControl & kTcRun)) {
    m_cycleRunning = false;
    return;
  }
  // The chip does not wait for a software tick: what falls before the next
  // tick happens in this one's pass, and the timer never reads below it.
  const uint64_t horizon = m_coreNs + coreTickNs() - 1;
  if (!m_cycleRunning) startCycle(m_coreNs);
  // With 1 ms ticks and a 500000 ns cycle begun at the tick, the end at 500000 lies before the
  // horizon of 999999, so the cycle is finished here and a second one starts at 500000. That one
  // ends at 1000000 and waits for the next pass.
  for (int i = 0; m_cycleRunning && cycleEnded(horizon) && i < kMaxCyclesPerTick; ++i) {
    const uint64_t end = m_cycleExact ? m_cycleStartNs + m_cycleNs : m_coreNs;
    // No limit, so each point still open runs, even one placed at or after the cycle's end.
    runPoints(~0ull);  // what is left of the cycle
    m_cycleRunning = false;
    // Before startCycle, which clears the bits being latched and counts the cycle number up.
    latchCycle();
    startCycle(end);
  }
  // startCycle starts nothing when the event table describes no cycle; the next tick then tries
  // again.
  if (!m_cycleRunning) return;
  if (horizon >= m_cycleStartNs) runPoints(horizon - m_cycleStartNs);
  const uint64_t elapsed = m_coreNs > m_cycleStartNs ? m_coreNs - m_cycleStartNs : 0;
  // A frame started inside its window goes at the next tick.
  for (int port = 1; port <= 2; ++port) {
    if (m_ip[port - 1].txPending && (!inPhase() || ipWindowOpen(port, elapsed))) ipTransmit(port);
  }
}

// Times are counted from the cycle's start; the opening is inclusive and the closing exclusive.
// Without a closing event the window stays open to the end of the cycle.
bool SimSercos3Core::ipWindowOpen(int port, uint64_t elapsedNs) const {
  const int64_t open = m_ipOpen[port - 1], close = m_ipClose[port - 1];
  if (open < 0) return true;  // no window: the channel is always open
  return elapsedNs >= static_cast<uint64_t>(open) && (close < 0 || elapsedNs < static_cast<uint64_t>(close));
}

// Reads the event table: the cycle's length and its points in time. What
// a table gives is kept until the table (or the tick) changes.
void SimSercos3Core::startCycle(uint64_t startNs) {
  const uint64_t tick = tickNs();
  if (!m_schedule.valid || m_schedule.tickNs != tick || std::memcmp(m_schedule.events, m_events, sizeof m_events) != 0)
    planCycle(tick);
  // m_cycleRunning is left false here, so no points run and the cycle number stands still.
  if (!m_schedule.runs) return;
  m_cycleNs = m_schedule.cycleNs;
  m_cycleTicks = m_schedule.cycleTicks;
  // A cycle of whole ticks starts at a tick.
  m_cycleExact = 2ull * m_cycleNs >= tick;
  // Exact cycles follow on from the previous end, so their length does not drift to the tick grid;
  // the others take the tick's start.
  m_cycleStartNs = m_cycleExact ? startNs : m_coreNs;
  m_cycleStartTick = m_tick;
  m_cycleRunning = true;
  ++m_cycles;
  // Gathered anew in each cycle: the cycle bit point and latchCycle judge this cycle's telegrams
  // by them.
  m_cameAtP2[0] = m_cameAtP2[1] = false;
  m_cycleTel[0] = m_cycleTel[1] = 0;
  m_mdtNs = m_schedule.mdtNs;
  m_runtimeCycle[0] = m_runtimeCycle[1] = false;
  m_doneNs = 0;
  m_nextPoint = 0;
  for (int i = 0; i < 2; ++i) {
    m_ipOpen[i] = m_schedule.ipOpen[i];
    m_ipClose[i] = m_schedule.ipClose[i];
  }
  // The board's A/D converter samples behind the CON_CLK point.
  if (!m_fpga && board()) m_fpga = board()->chip<SimBoardFpga>("board FPGA");
  // The cycle's time is turned into one counted from the tick: a cycle starting 500000 ns into the
  // tick with the point at 20000 gives 520000. A result before the tick becomes 0, and -1 says
  // that the table has no such event.
  const int64_t intoTick = static_cast<int64_t>(m_cycleStartNs) - static_cast<int64_t>(m_coreNs);
  if (m_fpga)
    m_fpga->sercosCycleStarted(m_cycleStartTick,
                               m_schedule.conClkNs >= 0 ? std::max<int64_t>(0, m_schedule.conClkNs + intoTick) : -1);
}

void SimSercos3Core::planCycle(uint64_t tick) {
  Schedule& p = m_schedule;
  // The copy is kept even when the table turns out to describe no cycle, so a bad table is not
  // worked through again at each tick.
  std::memcpy(p.events, m_events, sizeof m_events);
  p.tickNs = tick;
  p.valid = true;
  p.runs = false;
  m_points.clear();
  // -1 marks an event the table does not hold. If a type occurs twice, the later entry counts.
  int64_t t63 = -1, t62 = -1, t8 = -1, timer0 = -1, ip1 = -1, ip2 = -1, ipEnd1 = -1, ipEnd2 = -1, conClk = -1;
  for (uint32_t e : m_events) {
    if (!e) continue;
    switch (eventType(e)) {
      case 63: t63 = eventTime(e); break;
      case 62: t62 = eventTime(e); break;
      case 8: t8 = eventTime(e); break;
      case 1: timer0 = eventTime(e); break;
      case 16: ip1 = eventTime(e); break;
      case 18: ip2 = eventTime(e); break;
      case 17: ipEnd1 = eventTime(e); break;
      case 19: ipEnd2 = eventTime(e); break;
      case 4: conClk = eventTime(e); break;
      default: break;
    }
  }
  // Both types 63 and 62 are needed, and the length must be positive. The length is the distance
  // between them plus 100 ns: 0 and 999900 make a cycle of 1000000 ns.
  if (t63 < 0 || t62 < 0 || t62 + 100 <= t63) return;
  p.runs = true;
  p.cycleNs = static_cast<uint32_t>(t62 + 100 - t63);
  // Used only for cycles shorter than half a tick, where it comes to 1: a 250000 ns cycle with 1
  // ms ticks runs once a tick.
  p.cycleTicks = std::max<uint64_t>(1, (p.cycleNs + tick / 2) / tick);
  const uint32_t mdt = static_cast<uint32_t>(t63) + kMdtOffsetNs;
  p.mdtNs = mdt;
  m_points.push_back({mdt, Point::Mdt});
  // Without an event of type 8 the ATs go at the same time as the MDTs, and the stable sort keeps
  // them behind.
  const uint32_t at = t8 >= 0 ? static_cast<uint32_t>(t8) : mdt;
  m_points.push_back({at, Point::At});
  // The cycle interrupt waits for the ATs even if its event is set earlier, since its point
  // reports on the telegrams that came back.
  m_points.push_back({std::max<uint32_t>(at, timer0 >= 0 ? static_cast<uint32_t>(timer0) : 0), Point::CycleBit});
  if (ip1 >= 0) m_points.push_back({static_cast<uint32_t>(ip1), Point::IpOpen1});
  if (ip2 >= 0) m_points.push_back({static_cast<uint32_t>(ip2), Point::IpOpen2});
  std::stable_sort(m_points.begin(), m_points.end(),
                   [](const CyclePoint& a, const CyclePoint& b) { return a.ns < b.ns; });
  p.ipOpen[0] = ip1;
  p.ipOpen[1] = ip2;
  p.ipClose[0] = ipEnd1;
  p.ipClose[1] = ipEnd2;
  p.conClkNs = conClk;
}

// The cycle that ended: its telegram status and its number, kept until the
// next one ends, so that what a reader sees does not depend on when it reads.
void SimSercos3Core::latchCycle() {
  for (int i = 0; i < 2; ++i) {
    const uint32_t bits = m_cycleTel[i] | (m_cameAtP2[i] ? kTsAtP2 : 0);
    // Status bits in the low half, the low 16 bits of the cycle number in the high half, so one
    // read gives a matching pair.
    m_cycleTelLatched[i] = (bits & 0xFFFF) | static_cast<uint32_t>(m_cycles & 0xFFFF) << 16;
  }
}

// Runs the points due up to elapsedNs. m_nextPoint moves forward within a cycle, so a point runs
// once even though this is called from several ticks.
void SimSercos3Core::runPoints(uint64_t elapsedNs) {
  while (m_nextPoint < m_points.size() && m_points[m_nextPoint].ns <= elapsedNs) {
    m_pointNs = m_points[m_nextPoint].ns;
    // The cycle interrupt's routine must not read a timer before its cause.
    const Point what = m_points[m_nextPoint].what;
    // Tells deliver that returning frames belong to the ATs and push the timer's lower bound on.
    m_atPoint = what == Point::At;
    if (m_atPoint || what == Point::CycleBit) m_doneNs = std::max<uint64_t>(m_doneNs, m_points[m_nextPoint].ns);
    ++m_nextPoint;
    runPoint(what);
    m_atPoint = false;
    // Outside a point there is no exact time, and busTimeNs falls back to the tick.
    m_pointNs = -1;
  }
}

void SimSercos3Core::runPoint(Point what) {
  switch (what) {
    case Point::Mdt:
      sendTelegrams(false);
      return;
    case Point::At:
      sendTelegrams(true);
      return;
    case Point::CycleBit:
      // Bit 9 follows where this cycle's telegrams came in.
      for (int i = 0; i < 2; ++i) {
        m_telStatus[i] = m_cameAtP2[i] ? (m_telStatus[i] | kTsAtP2) : (m_telStatus[i] & ~kTsAtP2);
        // A measured port whose telegrams did not come back has no run-time.
        if (m_runtimeSeen[i] && !m_runtimeCycle[i]) m_ringRuntime[i] = 0;
      }
      // Raised after the status and run-time registers are set, so the interrupt's routine finds
      // this cycle's values.
      setInt0(kInt0Cycle);
      return;
    case Point::IpOpen1:
    case Point::IpOpen2: {
      const int port = what == Point::IpOpen1 ? 1 : 2;
      // A frame queued before its window opened leaves now.
      if (m_ip[port - 1].txPending) ipTransmit(port);
      return;
    }
  }
}

// ------------------------------------------------------------- telegrams

// The telegrams a descriptor list makes for one port, with the RAM each
// segment comes from (transmit) or goes to (receive).
// Every telegram sent or received asks for its list: the list is built
// again only when a register it depends on has changed. A bad list is not
// kept, so each use records its violation as before.
const std::vector<SimSercos3Core::Telegram>& SimSercos3Core::layout(bool transmit, int port) {
  const uint32_t* desc = transmit ? m_txDesc : m_rxDesc;
  const uint32_t* ptr = transmit ? m_txPtr : m_rxPtr;
  const unsigned rtPointer = m_bufferControl & 1;
  // Transmit and receive lists of both ports each have their own entry.
  LayoutCache& c = m_layouts[transmit ? 1 : 0][port == 2 ? 1 : 0];
  if (c.valid && c.rtPointer == rtPointer && std::memcmp(c.desc, desc, sizeof c.desc) == 0 &&
      std::memcmp(c.ptr, ptr, sizeof c.ptr) == 0)
    return c.list;
  // Invalid before building, because a failed build leaves a half-filled list behind.
  c.valid = false;
  if (!buildLayout(transmit, port, c.list)) return m_noTelegrams;
  std::memcpy(c.desc, desc, sizeof c.desc);
  std::memcpy(c.ptr, ptr, sizeof c.ptr);
  c.rtPointer = rtPointer;
  c.valid = true;
  return c.list;
}

bool SimSercos3Core::buildLayout(bool transmit, int port, std::vector<Telegram>& list) {
  const uint32_t* desc = transmit ? m_txDesc : m_rxDesc;
  const uint32_t* ptr = transmit ? m_txPtr : m_rxPtr;
  const uint32_t ramBase = transmit ? kTxRam : kRxRam;
  const uint32_t ramBytes = transmit ? kTxRamBytes : kRxRamBytes;
  const unsigned rtPointer = m_bufferControl & 1;
  // Each pointer is read at its first use in a telegram and then moves on by the bytes taken, so
  // segments sharing a pointer lie one after another in RAM.
  uint32_t stream[4][4];  // telegram number, pointer: next byte
  bool started[4][4] = {};
  list.clear();
  Telegram* cur = nullptr;
  uint32_t pos = 0;        // next data byte of the current telegram
  int32_t partStart = -1;  // receive: start of the open part
  for (unsigned i = 0; i < 16; ++i) {
    const uint32_t d = desc[i];
    if (!d) break;  // a cleared descriptor ends the list
    const unsigned b = descB(d), e = descE(d);
    const bool at = descC(d);
    if (!transmit && !at) {
      violation("receive descriptor %u 0x%x names an MDT", i, d);
      return false;
    }
    // A telegram stays open until a descriptor of an ending kind; a change of type or number
    // before that is a violation.
    if (!cur || cur->at != at || cur->number != b) {
      if (cur) {
        violation("%s descriptor %u 0x%x starts a telegram before the last one ended",
                  transmit ? "transmit" : "receive", i, d);
        return false;
      }
      list.push_back({at, b, 0, {}});
      // Valid until the next push_back, which happens only while cur is null, so growth of the
      // list cannot leave it dangling.
      cur = &list.back();
      pos = 0;
      partStart = -1;
    }
    const uint32_t a = descA(d);
    unsigned k;
    uint32_t first, bytes;
    if (transmit) {
      // A transmit descriptor names the segment's last byte, and the segment begins where the
      // previous one ended: boundaries 9 and 29 give bytes 0 to 9 and 10 to 29. A boundary equal
      // to the previous one gives an empty segment.
      if (a + 1 < pos || e == 7) {
        violation("transmit descriptor %u 0x%x: bad boundary or kind", i, d);
        return false;
      }
      first = pos;
      bytes = a + 1 - pos;
      // Kind 5 takes pointer 3, and kinds 0, 1 and 4 take pointer 2. Kinds 2, 3 and 6 take pointer
      // 0 or 1 as bit 0 of buffer control says, which lets software fill one buffer while the
      // other is sent.
      k = e == 5 ? 3 : (e == 0 || e == 1 || e == 4) ? 2 : rtPointer;
    } else {
      // Receive segments need a pair of descriptors: kind 0 or 2 marks the first byte, and a later
      // kind 1, 3 or 7 marks the last. Start 4 and end 11 give 8 bytes; bytes between pairs are
      // not stored.
      if (e == 0 || e == 2) {
        partStart = static_cast<int32_t>(a);
        continue;
      }
      if (partStart < 0 || a < static_cast<uint32_t>(partStart) || (e != 1 && e != 3 && e != 7)) {
        violation("receive descriptor %u 0x%x: bad boundary or kind", i, d);
        return false;
      }
      first = static_cast<uint32_t>(partStart);
      bytes = a + 1 - first;
      k = e == 1 ? 2 : rtPointer;
      partStart = -1;
    }
    // RAM offset -1 means no RAM: frameOf leaves such bytes zero.
    Segment seg{first, bytes, -1};
    if (!(transmit && descD(d))) {
      if (!started[b][k]) {
        stream[b][k] = half(ptr[4 * b + k], port);
        started[b][k] = true;
      }
      // Checked while building, so the copies in frameOf and receiveSercos need no bounds check on
      // RAM.
      if (stream[b][k] + bytes > ramBytes) {
        violation("%s telegram %u: %u bytes at RAM 0x%x pass the RAM's end", transmit ? "transmit" : "receive",
                  b, bytes, stream[b][k]);
        return false;
      }
      seg.ram = static_cast<int32_t>(ramBase + stream[b][k]);
      stream[b][k] += bytes;
    }
    cur->segments.push_back(seg);
    pos = a + 1;
    cur->length = std::max(cur->length, pos);
    // These kinds close the telegram; transmit kinds 4 and 6 and receive kind 7 close the whole
    // list as well. Receive kind 1 ends just its segment.
    const bool ends = transmit ? (e == 0 || e == 2 || e == 4 || e == 6) : (e == 3 || e == 7);
    if (ends) cur = nullptr;
    if (transmit ? (e == 4 || e == 6) : e == 7) break;
  }
  return true;
}

std::vector<uint8_t> SimSercos3Core::frameOf(const Telegram& t, int port) {
  std::vector<uint8_t> f;
  // Room for the padding and the FCS the sender adds.
  f.reserve(std::max<size_t>(kHeaderBytes + t.length, kMinFrame) + 4);
  f.resize(kHeaderBytes + t.length, 0);
  std::memset(f.data(), 0xFF, 6);
  put32le(f.data() + 6, m_mac[0]);
  f[10] = static_cast<uint8_t>(m_mac[1]);
  f[11] = static_cast<uint8_t>(m_mac[1] >> 8);
  f[12] = kEtherType >> 8;
  f[13] = kEtherType & 0xFF;
  // Bit 7 names the sending port, bit 6 an AT and the low bits the number: AT 1 from port 2 is
  // 0xC1.
  f[14] = static_cast<uint8_t>((port == 2 ? 0x80 : 0) | (t.at ? 0x40 : 0) | t.number);
  // The low three bits of the cycle number sit in bits 4 to 6, between the phase's own bits.
  f[15] = static_cast<uint8_t>((m_phase & 0x8F) | ((m_cycles & 7) << 4));
  // This check value covers just the type and phase bytes; the FCS added in send covers the whole
  // frame.
  put32le(f.data() + 16, crc32(f.data() + 14, 2));
  uint8_t* data = f.data() + kHeaderBytes;
  uint8_t* core = ram(0);
  for (const Segment& s : t.segments) {
    if (s.ram >= 0 && core) std::memcpy(data, core + s.ram, s.bytes);
    data += s.bytes;
  }
  return f;
}

void SimSercos3Core::sendTelegrams(bool ats) {
  if (!(m_portControl & kPcDescriptorUnit)) return;
  const unsigned mode = m_portControl & kPcModeMask;
  for (int port = 1; port <= 2; ++port) {
    // Mode 0 sends on port 1, mode 1 on port 2, and modes 2 and 3 on both.
    const bool sends = mode == 2 || mode == 3 || (mode == 0 && port == 1) || (mode == 1 && port == 2);
    if (!sends) continue;
    // The list is a reference into the cache. Receiving during send may ask for the same list,
    // which stays in place as long as its registers are unchanged.
    for (const Telegram& t : layout(true, port)) {
      if (t.at == ats) send(port, frameOf(t, port));
    }
  }
}

void SimSercos3Core::send(int port, std::vector<uint8_t> frame) {
  // Padded before the FCS is added, so the FCS covers the padding too.
  if (frame.size() < kMinFrame) frame.resize(kMinFrame, 0);
  appendFcs(frame);
  // With the link down the frame is lost without being counted or kept.
  if (!m_link[port - 1]) return;
  count(kFramesTxOk, port);
  auto& sent = m_sent[port - 1];
  if (sent.size() < kSentKept) sent.push_back(frame);
  if (!m_peer[port - 1]) return;
  std::vector<Arrival> back;
  // The bus is passed within this call; returning frames are received before send returns.
  m_peer[port - 1]->onFrame(port, frame, back);
  deliver(back);
}

void SimSercos3Core::deliver(std::vector<Arrival>& arrivals) {
  // Moves the timer's lower bound to the latest AT arrival: sent at 200000 and back after 4900 ns,
  // the timer reads at least 204900 when the interrupt is raised.
  for (const Arrival& a : arrivals) {
    // The ATs that come back arrive that much after they left.
    if (m_atPoint && a.delayNs > 0)
      m_doneNs = std::max<uint64_t>(m_doneNs, static_cast<uint64_t>(m_pointNs) + static_cast<uint64_t>(a.delayNs));
    if (a.port == 1 || a.port == 2) receive(a.port, a.frame, a.delayNs, a.fcsKnownGood);
  }
}

void SimSercos3Core::count(Counter c, int port) {
  uint32_t& v = m_counters[c];
  const unsigned shift = port == 2 ? 16 : 0;
  // Each port's half stops at 0xFFFF; one more step in port 1's half would carry into port 2's.
  if (((v >> shift) & 0xFFFF) != 0xFFFF) v += 1u << shift;
}

void SimSercos3Core::receive(int port, const std::vector<uint8_t>& frame, int64_t delayNs, bool fcsKnownGood) {
  if (!m_link[port - 1]) return;
  // 18 bytes are the 14 of an Ethernet header and the FCS; anything shorter counts as an FCS
  // error.
  if (frame.size() < 18 || (!fcsKnownGood && !fcsGood(frame))) {
    count(kFcsErrors, port);
    return;
  }
  if (frame[12] == (kEtherType >> 8) && frame[13] == (kEtherType & 0xFF)) {
    receiveSercos(port, frame, delayNs);
  } else {
    count(kFramesRxOk, port);
    receiveIp(port, frame);
  }
}

void SimSercos3Core::receiveSercos(int port, const std::vector<uint8_t>& frame, int64_t delayNs) {
  if (frame.size() < kHeaderBytes + 4 || crc32(frame.data() + 14, 2) != (uint32_t(frame[16]) | frame[17] << 8 |
                                                                             frame[18] << 16 | uint32_t(frame[19]) << 24)) {
    count(kSercosErrors, port);
    return;
  }
  const uint8_t type = frame[14];
  // The port that sent the telegram, not the one it arrived on. In a ring the two differ, and
  // status, run-time and lists go by the sender.
  const int sender = (type & 0x80) ? 2 : 1;
  const bool at = type & 0x40;
  const unsigned number = type & 3;
  const size_t length = frame.size() - kHeaderBytes - 4;
  // Only a telegram of the sender's current lists, at its exact length.
  const std::vector<Telegram>& list = at ? layout(false, sender) : layout(true, sender);
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Telegram& t) { return t.at == at && t.number == number; });
  if ((type & 0x3C) || it == list.end() || it->length != length) {
    count(kSercosErrors, port);
    return;
  }
  count(kFramesRxOk, port);
  uint32_t& status = m_telStatus[sender - 1];
  uint32_t& cycle = m_cycleTel[sender - 1];
  if (!at) {
    if (number == 0) {
      status |= kTsMdt0 | kTsSync;
      cycle |= kTsMdt0 | kTsSync;
    }
    // A negative delay means that no transit time is known, and leaves the run-time register as it
    // was.
    if (number == 0 && delayNs >= 0) {
      // The run-time register holds the TCNT at which the telegram came back.
      m_ringRuntime[sender - 1] = static_cast<uint32_t>(std::min<int64_t>(m_mdtNs + delayNs, 0xFFFFFFFF));
      m_runtimeSeen[sender - 1] = m_runtimeCycle[sender - 1] = true;
    }
  } else {
    uint8_t* core = ram(0);
    // RAM is written only after header, number and length have passed, so a rejected telegram
    // leaves the previous data in place.
    for (const Segment& s : it->segments) {
      if (s.ram >= 0 && core) std::memcpy(core + s.ram, frame.data() + kHeaderBytes + s.from, s.bytes);
    }
    static constexpr uint32_t kAtBits[4] = {kTsAt0, kTsAt1, kTsAt2, kTsAt3};
    status |= kAtBits[number];
    cycle |= kAtBits[number];
  }
  if (port == 2) m_cameAtP2[sender - 1] = true;
}

// ------------------------------------------------------------ IP channel

void SimSercos3Core::receiveIp(int port, const std::vector<uint8_t>& frame) {
  IpPort& ip = m_ip[port - 1];
  // A port whose receiver is off drops the frame without counting it.
  if (!(ip.control & kIpRxEnable)) return;
  const bool broadcast = std::all_of(frame.begin(), frame.begin() + 6, [](uint8_t b) { return b == 0xFF; });
  const bool multicast = !broadcast && (frame[0] & 1);
  uint8_t own[6];
  put32le(own, m_mac[0]);
  own[4] = static_cast<uint8_t>(m_mac[1]);
  own[5] = static_cast<uint8_t>(m_mac[1] >> 8);
  if (broadcast && (ip.control & kIpNoBroadcast)) return;
  if (multicast && (ip.control & kIpNoMulticast)) return;
  // Group frames have been dealt with above; a single address must match the core's own unless the
  // port takes all frames.
  if (!broadcast && !multicast && !(ip.control & kIpPromiscuous) && std::memcmp(frame.data(), own, 6) != 0) return;
  // The size includes the FCS, which is stored and reported along with the frame.
  if (frame.size() > kMaxIpFrame || segments(frame.size()) > freeSegments(ip)) {
    count(kDiscardRxRange, port);
    return;
  }
  placeIp(ip, frame, static_cast<uint32_t>(frame.size()));
}

// The caller must have made sure that enough segments are free; nothing here stops an older frame
// from being overwritten.
void SimSercos3Core::placeIp(IpPort& ip, const std::vector<uint8_t>& bytes, uint32_t length) {
  // The bytes go on at the next free segment and wrap at the range's end.
  const uint32_t first = ip.rxRange & 0xFFFF, last = ip.rxRange >> 16;
  const uint32_t need = std::max<uint32_t>(1, segments(bytes.size()));
  uint8_t* rxRam = ram(kRxRam);
  const uint32_t start = ip.rxNext;
  uint32_t at = start * kSegment;
  for (uint8_t b : bytes) {
    if (rxRam) rxRam[at] = b;
    if (++at > last * kSegment + kSegment - 1) at = first * kSegment;
  }
  ip.rxNext = start + need;
  // With the range 4 to 7, a start at 6 and 3 segments needed, the frame fills 6, 7 and 4, and the
  // next start is 4 + (9 - 7 - 1) = 5.
  if (ip.rxNext > last) ip.rxNext = first + (ip.rxNext - last - 1);
  // The length is passed separately because injectIpDescriptor may announce one that differs from
  // the bytes placed.
  ip.rxQueue.push_back({start, length});
  if (ip.control & kIpRxIntEnable) setInt0(kInt0IpRx);
}

void SimSercos3Core::ipTxStart(int port, uint32_t word) {
  IpPort& ip = m_ip[port - 1];
  const uint32_t length = word >> 16, first = word & 0xFFFF;
  // The length in the high half excludes the FCS, so at most 1518 bytes are accepted. A second
  // request while one is pending is refused and counted, and the pending one stays.
  if (ip.txPending || !length || length > kMaxIpFrame - 4 || first >= kTxRamBytes / kSegment ||
      first * kSegment + length > kTxRamBytes) {
    count(kIpViolations, port);
    return;
  }
  ip.txPending = word;
  // Outside a phase, or with no window, the frame goes at once.
  if (!inPhase() || m_ipOpen[port - 1] < 0) ipTransmit(port);
}

void SimSercos3Core::ipTransmit(int port) {
  IpPort& ip = m_ip[port - 1];
  const uint32_t word = ip.txPending;
  // Frees the slot before sending, so the frame leaves once even if it turns out that it may not
  // be sent.
  ip.txPending = 0;
  const uint32_t length = word >> 16, first = word & 0xFFFF;
  if (!(ip.control & kIpTxEnable)) {
    count(kIpViolations, port);
  } else {
    const uint8_t* p = ram(kTxRam + first * kSegment);
    if (p) send(port, std::vector<uint8_t>(p, p + length));
  }
  // Raised also when the transmitter is off and the frame was dropped, so software waiting for the
  // slot is told in either case.
  if (ip.control & kIpTxIntEnable) setInt0(kInt0IpTx);
}

// -------------------------------------------------------------- test side

void SimSercos3Core::setIdentification(uint32_t word) {
  Guard g(*this);
  m_id = word;
}

void SimSercos3Core::setLink(int port, bool up) {
  Guard g(*this);
  if (port == 1 || port == 2) m_link[port - 1] = up;
}

void SimSercos3Core::setPeer(int port, Peer* peer) {
  Guard g(*this);
  if (port != 1 && port != 2) return;
  m_peer[port - 1] = peer;
  // Attaching a peer brings the link up and removing it takes the link down; setLink can override
  // this afterwards.
  m_link[port - 1] = peer != nullptr;
}

void SimSercos3Core::inject(int port, const std::vector<uint8_t>& frame) {
  Guard g(*this);
  // Goes through the same checks as a frame from the bus.
  if (port == 1 || port == 2) receive(port, frame);
}

// Puts a frame straight into the queue past the address filter, the receive enable and the FCS
// check. False when the port has no range or too little room.
bool SimSercos3Core::injectIpDescriptor(int port, const std::vector<uint8_t>& bytes, uint32_t length) {
  Guard g(*this);
  if (port != 1 && port != 2) return false;
  IpPort& ip = m_ip[port - 1];
  if (ip.rxRange == 0 || std::max<uint32_t>(1, segments(bytes.size())) > freeSegments(ip)) return false;
  placeIp(ip, bytes, length);
  return true;
}

std::vector<std::vector<uint8_t>> SimSercos3Core::takeSent(int port) {
  Guard g(*this);
  if (port != 1 && port != 2) return {};
  // Moving the store out leaves it empty, so up to kSentKept new frames are kept again.
  return std::move(m_sent[port - 1]);
}

uint64_t SimSercos3Core::cycles() {
  Guard g(*this);
  return m_cycles;
}

uint16_t SimSercos3Core::phyReg(int phy, int reg) {
  Guard g(*this);
  if (phy < 1 || phy > kPhyCount || reg < 0 || reg > 31) return 0xFFFF;
  return phyRead(phy, reg);
}

void SimSercos3Core::setPhyReg(int phy, int reg, uint16_t value) {
  Guard g(*this);
  // Stores the raw value without phyWrite's limits, so a test can also set the status register or
  // the self-clearing bits.
  if (phy >= 1 && phy <= kPhyCount && reg >= 0 && reg <= 31) m_phy[phy - 1][reg] = value;
}

void SimSercos3Core::setRingRuntime(int port, uint32_t ns) {
  Guard g(*this);
  // Holds until the next measured telegram, or until a cycle in which an already measured port
  // gets none back, which sets it to 0.
  if (port == 1 || port == 2) m_ringRuntime[port - 1] = ns;
}

// In the layer's time: the tick's start and how far into it the cycle's
// point lies on the core's clock.
uint64_t SimSercos3Core::busTimeNs() const {
  if (m_pointNs < 0) return m_tick * tickNs();
  const int64_t into =
      static_cast<int64_t>(m_cycleStartNs + static_cast<uint64_t>(m_pointNs)) - static_cast<int64_t>(m_coreNs);
  // Not below 0, for a point of a cycle that began before the first tick's time.
  return static_cast<uint64_t>(std::max<int64_t>(0, static_cast<int64_t>(m_tick * tickNs()) + into));
}

// ----------------------------------------------------------------- frames

// Every frame is checked and re-sealed at each slave it passes, every
// cycle: the layer's fastest CRC, so the bus costs the clock's pass little.
uint32_t SimSercos3Core::crc32(const uint8_t* p, size_t n) { return ~host::crc32Register(0xFFFFFFFFu, p, n); }

void SimSercos3Core::appendFcs(std::vector<uint8_t>& frame) {
  const uint32_t c = crc32(frame.data(), frame.size());
  // Lowest byte first, the order in which fcsGood compares.
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(c >> (8 * i)));
}

bool SimSercos3Core::fcsGood(const std::vector<uint8_t>& frame) {
  // Without this the length minus 4 would wrap.
  if (frame.size() < 4) return false;
  const size_t n = frame.size() - 4;
  const uint32_t c = crc32(frame.data(), n);
  return frame[n] == (c & 0xFF) && frame[n + 1] == ((c >> 8) & 0xFF) && frame[n + 2] == ((c >> 16) & 0xFF) &&
         frame[n + 3] == (c >> 24);
}
