#pragma once
// The Sercos III master core in the board FPGA (hardware type 0): its
// 16 KiB register block at BAR1 +0x10000, its two bus ports with their
// PHYs, the cyclic telegrams, the IP channel and the interrupt output
// INT0, which feeds the board FPGA's interrupt flags (the core has no
// line of its own). Its RAM follows the registers and is plain memory:
// core +0x4000 service-channel RAM, +0x8000 transmit RAM (8 KiB),
// +0xC000 receive RAM (16 KiB); the core works on it by host address.
// Everything runs in register accesses and on the layer's ticks, so the
// virtual clock steps it exactly.
//
// What the driver relies on beyond the register table:
//
// Cycle. While timer control bit 0 is set the core runs cycles from the
// event table (0x100..0x17C, each word time in bits 0..25 plus type << 26,
// read at every cycle start): T = time(type 62) + 100 - time(type 63);
// without both entries no cycle runs. The core's timer keeps T in
// nanoseconds across ticks: each cycle starts at the exact time the one
// before it ended (the first at the tick after the timer is started), so
// a table rewritten to T - 1 µs (the driver's reload) makes every cycle
// start 1 µs earlier than the last; TCNT counts nanoseconds from that
// start and stays below T. A cycle shorter than half a tick cannot be
// followed that way: it lasts T rounded to whole ticks (at least one).
//
// Clock. The core's crystal runs ClockPpm parts per million fast (or,
// negative, slow) against the layer's clock: 1000 cycles of 1 ms last
// 999.98 ms of layer time at +20. It is the shell word
// g_lSimSercos3ClockPpm (the [Bus] key ClockPpm sets it at boot), looked
// at every tick and kept within +-1000. Neither the trim nor the rate
// changes the layer's ticks. Within a cycle: at time(63) + 2900 ns the MDTs go out,
// at time(type 8) (else with the MDTs) the ATs, and once the returned
// ATs are in receive RAM and timer 0 (type 1, which the driver sets to the
// end of the ATs), when the table has it, has run out, INT0 bit 0 is set
// (every cycle, with or without telegrams). As the chip waits for no
// software tick, something due before the next tick happens in the pass
// of the tick before it; once the cycle bit is set TCNT reads at least the
// time it was due and the time the last AT came back, so the interrupt's
// routine never sees the chip ahead of its timer. What is left of a cycle
// happens before the next one starts. Types 16
// and 18 open the IP window of P1 and P2, 17 and 19 close it; 20 and 21
// (the latest start of a frame) are not checked.
//
// Telegrams (descriptor unit on, port control bit 8). Ports that send:
// port mode 0 P1, 1 P2, 2 and 3 both, 4..7 none (IP only). A transmit
// descriptor (0x200 + 4i) closes a segment of the telegram (type c, number
// b) at data byte a; the segment starts after the previous boundary of
// that telegram. Its kind e names its source and what follows:
//   0 service data, next telegram     1 service data, more of this one
//   2 real-time data, next telegram   3 real-time data, more of this one
//   4 service data, end of the list   5 hot-plug field, more of this one
//   6 real-time data, end of the list
// d = 1 sends the segment as zeros and reads no RAM. The list ends at
// kind 4 or 6, at a zero word after the first, or after 16 descriptors.
// Each source reads a stream that starts, every cycle, at a RAM pointer of
// the telegram number (MDT b and AT b share it, in descriptor order):
// transmit pointer 0x240 + 16b + 4k, receive pointer 0x2C0 + 16b + 4k,
// each holding the P1 byte offset in bits 0..15 and the P2 offset in
// bits 16..31: k = 0 real-time data (buffer system 0), 1 real-time data
// (buffer system 1, buffer control bit 0), 2 service data, 3 hot-plug
// field (transmit only; reads 0 on receive).
// A receive descriptor (0x280 + 4i, ATs only) marks in AT b the start
// (kind 0 service, 2 real-time) or the inclusive end (kind 1 service,
// 3 real-time with more ATs after it, 7 real-time and last AT) of a part
// that is copied to its stream; the end of the real-time part ends the AT
// (its length is a + 1).
//
// Frames: broadcast destination, the core's MAC (0x080), EtherType 0x88CD,
// the 6-byte MST, the telegram's data, the Ethernet FCS. MST byte 0:
// bit 7 channel (0 P, sent on port 1; 1 S, sent on port 2), bit 6 AT,
// bits 0..1 telegram number; byte 1: phase register bits 0..3 and 7, the
// cycle count modulo 8 in bits 4..6; bytes 2..5 CRC-32 of bytes 0..1,
// low byte first.
//
// Telegrams in: a Sercos frame is checked (FCS, MST CRC, a telegram of
// the current lists, its exact length) and its AT data copied with the
// receive descriptors and pointers of the port that sent it (its
// channel): in a ring P1's telegrams come back at P2 into P1's area.
// Telegram status (0x028 P1, 0x02C P2) is about the port's own telegrams:
// bit 0 MDT0 came back, bit 4 a valid MDT0 (the synchronisation telegram)
// came back, bits 8, 10, 11, 12 AT0..AT3 came back; these stay set until
// cleared by writing their mask. Bit 9 (live, set every cycle) says the
// port's telegrams of the last cycle came in at P2: in a ring P1's, in a
// double line P2's. A bad FCS counts an FCS error, any other bad Sercos
// frame a Sercos error; neither sets a status bit.
//
// Cycle telegram status (0x0E0 P1, 0x0E4 P2, read only): the status bits
// of 0x028/0x02C that the port's telegrams set in the last complete cycle,
// bit 9 included, in bits 0..15, and that cycle's number (cycles since the
// timer started, modulo 65536) in bits 16..31. Latched as each cycle ends
// and never cleared by a reader: what a slow or late reader sees is the
// chip's record of its last cycle.
//
// Line status (port control bits 16..17): 0 both links up, 1 only P2,
// 2 only P1, 3 none. Link bits 18/19 come from the bus (the test side).
//
// IP channel, per port: IP control (low half of 0x090/0x094; bit 0x1
// transmit, 0x2 receive, 0x8 no broadcast, 0x10 no multicast, 0x40
// promiscuous, 0x100 receive interrupt, 0x400 transmit-ready interrupt)
// and IP status (high half: 0x1 a frame waits, 0x2 receive range nearly
// full, 0x4/0x8 transmit buffer free, 0x8000 link). A transmit stack word
// (length << 16 | first 256-byte segment of transmit RAM) sends that
// frame, padded to 60 bytes and with its FCS, at once outside a phase
// (descriptor unit off or no cycle) or when the port's IP window opens;
// then the buffer is free again and INT0 bit 9 is set. A received frame
// that is not Sercos goes, FCS included, into the port's receive range
// (IP receive descriptor 0x098/0x09C: first segment | last segment << 16)
// at the next free segment, wrapping at the range's end; the receive stack
// reads ((length + 4) << 16) | first segment of the oldest frame (0 when
// none) until 0 is written to it, and INT0 bit 8 is set. A frame that does
// not fit is discarded and counted.
//
// Counters (0x0C0..0x0DC, P1 low half, P2 high half, stopping at 0xFFFF):
// frames received good, frames sent, FCS errors, alignment errors (never),
// frames discarded for lack of receive range, collision-buffer discards
// (never), IP-channel violations (a transmit start while busy, outside
// transmit RAM or with transmission off), Sercos errors. A write clears each half whose written
// bits are not 0.
//
// MDIO (0x074, 16 or 32 bits): IEEE 802.3 clause 22 frames clocked on
// rising edges of bit 0, data in bit 1 while bit 2 enables the output;
// PHYs at addresses 1 (port 1) and 2 (port 2); an absent PHY reads ones.
//
// The DMA engine that moves telegram images between this RAM and host
// memory sits in the board FPGA (SimBoardFpga.h): counts in 32-bit words,
// local addresses as offsets in this block.
//
// General control bit 0 resets the core and reads back 0. The service-
// channel unit (0x050) keeps its settings but serves no container.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "SimDevice.h"

class SimBoardFpga;

class SimSercos3Core final : public SimDevice {
 public:
  static constexpr uint32_t kRegisterBytes = 0x4000;
  // RAM, as offsets from the core's base.
  static constexpr uint32_t kSvcRam = 0x4000;
  static constexpr uint32_t kTxRam = 0x8000;
  static constexpr uint32_t kTxRamBytes = 0x2000;
  static constexpr uint32_t kRxRam = 0xC000;
  static constexpr uint32_t kRxRamBytes = 0x4000;

  // Registers.
  static constexpr uint32_t kIdentification = 0x000;
  static constexpr uint32_t kGeneralControl = 0x004;
  static constexpr uint32_t kIntEnable0 = 0x008;
  static constexpr uint32_t kIntEnable1 = 0x00C;
  static constexpr uint32_t kIntOutput0 = 0x010;
  static constexpr uint32_t kIntOutput1 = 0x014;
  static constexpr uint32_t kIntStatus0 = 0x018;
  static constexpr uint32_t kIntStatus1 = 0x01C;
  static constexpr uint32_t kPortControl = 0x020;
  static constexpr uint32_t kPhase = 0x024;
  static constexpr uint32_t kTelegramStatus1 = 0x028;
  static constexpr uint32_t kTelegramStatus2 = 0x02C;
  static constexpr uint32_t kBufferControl = 0x030;
  static constexpr uint32_t kTcnt = 0x034;
  static constexpr uint32_t kTimerControl = 0x038;
  static constexpr uint32_t kCycClkValue = 0x03C;
  static constexpr uint32_t kTxOverhead = 0x040;
  static constexpr uint32_t kRingRuntime1 = 0x048;
  static constexpr uint32_t kRingRuntime2 = 0x04C;
  static constexpr uint32_t kSvcControl = 0x050;
  static constexpr uint32_t kDivClkPeriod = 0x054;
  static constexpr uint32_t kDivClkPulses = 0x058;
  static constexpr uint32_t kAsyncControl0 = 0x060;
  static constexpr uint32_t kAsyncControl1 = 0x064;
  static constexpr uint32_t kDelayControl = 0x070;
  static constexpr uint32_t kMdio = 0x074;
  static constexpr uint32_t kDebugOutput = 0x078;
  static constexpr uint32_t kMacLow = 0x080;
  static constexpr uint32_t kMacHigh = 0x084;
  static constexpr uint32_t kIpControl1 = 0x090;  // status in the high half (0x092)
  static constexpr uint32_t kIpControl2 = 0x094;  // status at 0x096
  static constexpr uint32_t kIpRxRange1 = 0x098;
  static constexpr uint32_t kIpRxRange2 = 0x09C;
  static constexpr uint32_t kIpRxStack1 = 0x0A0;
  static constexpr uint32_t kIpRxStack2 = 0x0A4;
  static constexpr uint32_t kIpTxStack1 = 0x0A8;
  static constexpr uint32_t kIpTxStack2 = 0x0AC;
  static constexpr uint32_t kCounters = 0x0C0;  // eight words
  static constexpr uint32_t kCycleTelStatus1 = 0x0E0;
  static constexpr uint32_t kCycleTelStatus2 = 0x0E4;
  static constexpr uint32_t kEvents = 0x100;    // 32 words
  static constexpr uint32_t kTxDescriptors = 0x200;  // 16 words
  static constexpr uint32_t kTxPointers = 0x240;     // 4 telegrams x 4
  static constexpr uint32_t kRxDescriptors = 0x280;
  static constexpr uint32_t kRxPointers = 0x2C0;

  // Counter indexes (register kCounters + 4 * index).
  enum Counter : unsigned {
    kFramesRxOk,
    kFramesTxOk,
    kFcsErrors,
    kAlignmentErrors,
    kDiscardRxRange,
    kDiscardCollision,
    kIpViolations,
    kSercosErrors,
    kCounterCount
  };

  // Identification at power-on: core 0x88CD, version 3, release 3.
  static constexpr uint32_t kIdentificationWord = 0x88CD0063;

  // Bits.
  static constexpr uint32_t kGcReset = 0x1;
  static constexpr uint32_t kInt0Cycle = 0x001;
  static constexpr uint32_t kInt0IpRx = 0x100;
  static constexpr uint32_t kInt0IpTx = 0x200;
  static constexpr uint32_t kPcModeMask = 0x7;
  static constexpr uint32_t kPcDescriptorUnit = 0x100;
  static constexpr uint32_t kPcDescriptorUnit2 = 0x200;
  static constexpr uint32_t kPcLink1 = 1u << 18;
  static constexpr uint32_t kPcLink2 = 1u << 19;
  static constexpr uint32_t kTcRun = 0x1;
  static constexpr uint32_t kTcRetrigger = 0x80;
  static constexpr uint32_t kTcRunning = 1u << 20;
  static constexpr uint32_t kTsMdt0 = 0x001;
  static constexpr uint32_t kTsSync = 0x010;
  static constexpr uint32_t kTsAt0 = 0x100;
  static constexpr uint32_t kTsAtP2 = 0x200;  // came in at P2
  static constexpr uint32_t kTsAt1 = 0x400;
  static constexpr uint32_t kTsAt2 = 0x800;
  static constexpr uint32_t kTsAt3 = 0x1000;
  static constexpr uint16_t kIpTxEnable = 0x0001;
  static constexpr uint16_t kIpRxEnable = 0x0002;
  static constexpr uint16_t kIpNoBroadcast = 0x0008;
  static constexpr uint16_t kIpNoMulticast = 0x0010;
  static constexpr uint16_t kIpPromiscuous = 0x0040;
  static constexpr uint16_t kIpRxIntEnable = 0x0100;
  static constexpr uint16_t kIpTxIntEnable = 0x0400;
  static constexpr uint16_t kIpRxReady = 0x0001;
  static constexpr uint16_t kIpRxFull = 0x0002;
  static constexpr uint16_t kIpTxReady = 0x0004;
  static constexpr uint16_t kIpTxEmpty = 0x0008;
  static constexpr uint16_t kIpLink = 0x8000;
  static constexpr uint16_t kMdioClock = 0x1;
  static constexpr uint16_t kMdioData = 0x2;
  static constexpr uint16_t kMdioOutput = 0x4;

  static constexpr uint16_t kEtherType = 0x88CD;
  static constexpr uint32_t kMdtOffsetNs = 2900;
  static constexpr size_t kMstBytes = 6;
  static constexpr size_t kHeaderBytes = 14 + kMstBytes;  // before the telegram data

  // A frame the bus brings to a port (FCS included), and how long after
  // it was sent it arrives (ns; -1 unknown). A synchronisation telegram
  // coming back with a known delay is the port's run-time measurement.
  // A peer that sealed the frame itself may set fcsKnownGood: its FCS is
  // then not checked again.
  struct Arrival {
    int port;
    std::vector<uint8_t> frame;
    int64_t delayNs = -1;
    bool fcsKnownGood = false;
  };
  // What sits on a port: the bus or a test. It gets every frame the core
  // sends there (FCS included) and puts into *back the frames that come
  // back, with the port they arrive at. Called with the core's lock held:
  // it must not call the core.
  class Peer {
   public:
    virtual ~Peer() = default;
    virtual void onFrame(int port, const std::vector<uint8_t>& frame, std::vector<Arrival>& back) = 0;
  };

  SimSercos3Core();
  ~SimSercos3Core() override;

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;

  // Test side.
  void setIdentification(uint32_t word);
  void setLink(int port, bool up);
  // The peer of a port (null: nothing); fitting one brings the link up,
  // removing it takes the link down.
  void setPeer(int port, Peer* peer);
  // A frame (FCS included) arrives at a port.
  void inject(int port, const std::vector<uint8_t>& frame);
  // Test side: bytes put into a port's IP receive range as the next frame
  // with the length its receive stack word gives, whatever they are (a
  // descriptor no wire frame makes: length 0, a runt, an oversize one).
  // The bytes take segments as a frame does; false when they do not fit.
  bool injectIpDescriptor(int port, const std::vector<uint8_t>& bytes, uint32_t length);
  // Frames the core sent on a port since the last call (at most 256 kept).
  std::vector<std::vector<uint8_t>> takeSent(int port);
  // Cycles started since the timer was last started.
  uint64_t cycles();
  uint16_t phyReg(int phy, int reg);
  void setPhyReg(int phy, int reg, uint16_t value);
  // The run-time measurement a port reports (ns, 0 none).
  void setRingRuntime(int port, uint32_t ns);
  // Bus time (ns since the clock started) of the frame being sent; for the
  // peer, which is called with the lock held.
  uint64_t busTimeNs() const;
  // The core's crystal against the layer's clock, ppm (the shell word).
  static void setClockPpm(int32_t ppm);
  static int32_t clockPpm();
  static constexpr int32_t kMaxClockPpm = 1000;
  // The core's RAM (host address), and the whole core's base.
  uint8_t* ram(uint32_t coreOffset);

  // Frame helpers for the bus and tests.
  static uint32_t crc32(const uint8_t* p, size_t n);
  static void appendFcs(std::vector<uint8_t>& frame);
  static bool fcsGood(const std::vector<uint8_t>& frame);

 private:
  struct Segment {
    uint32_t from;  // first data byte in the telegram
    uint32_t bytes;
    int32_t ram;  // offset in the core's block; -1 for zeros
  };
  struct Telegram {
    bool at;
    unsigned number;
    uint32_t length;
    std::vector<Segment> segments;
  };
  struct IpRxFrame {
    uint32_t firstSegment;
    uint32_t bytes;
  };
  struct IpPort {
    uint16_t control = 0;
    uint32_t rxRange = 0;
    uint32_t rxNext = 0;  // segment where the next frame goes
    std::deque<IpRxFrame> rxQueue;
    uint32_t txPending = 0;  // stack word of the frame waiting, 0 none
  };
  struct Mdio {
    uint16_t reg = 0;
    unsigned ones = 0;     // consecutive ones seen (preamble)
    bool startZero = false;  // the first start bit followed the preamble
    int bit = -1;          // position in the frame after the start bits; -1 idle
    uint32_t shift = 0;
    bool read = false;
    int phy = 0;
    int regNo = 0;
    uint16_t outData = 0;
    bool out = true;       // what the PHY drives
  };
  // A list as last built and the registers it was built from.
  struct LayoutCache {
    bool valid = false;
    uint32_t desc[16] = {};
    uint32_t ptr[16] = {};
    unsigned rtPointer = 0;
    std::vector<Telegram> list;
  };
  enum class Point : uint8_t { Mdt, At, CycleBit, IpOpen1, IpOpen2 };
  struct CyclePoint {
    uint32_t ns;
    Point what;
  };

  void reset();
  uint32_t* plainRegister(uint32_t off);
  uint32_t readRegister(uint32_t off, unsigned width);
  void writeRegister(uint32_t off, uint32_t val, unsigned width);
  uint32_t portControl() const;
  uint16_t ipStatus(int port) const;
  static uint32_t freeSegments(const IpPort& ip);
  uint32_t tcnt() const;
  uint64_t tickNs() const;

  void mdioWrite(uint16_t val);
  uint16_t phyRead(int phy, int reg) const;
  void phyWrite(int phy, int reg, uint16_t val);

  void advanceClock(uint64_t tick);
  uint64_t coreTickNs() const;
  uint64_t coreNowNs() const;
  void startCycle(uint64_t startNs);
  bool cycleEnded(uint64_t horizonNs) const;
  void planCycle(uint64_t tickNs);
  void runPoints(uint64_t elapsedNs);
  void latchCycle();
  void runPoint(Point what);
  bool inPhase() const;
  bool ipWindowOpen(int port, uint64_t elapsedNs) const;
  void sendTelegrams(bool ats);
  // The telegrams of a port's transmit or receive list; kept until the
  // descriptors, pointers or buffer control change.
  const std::vector<Telegram>& layout(bool transmit, int port);
  // Builds a list; false (a violation recorded) when the descriptors are bad.
  bool buildLayout(bool transmit, int port, std::vector<Telegram>& list);
  std::vector<uint8_t> frameOf(const Telegram& t, int port);
  void send(int port, std::vector<uint8_t> frame);
  void deliver(std::vector<Arrival>& arrivals);
  void receive(int port, const std::vector<uint8_t>& frame, int64_t delayNs = -1, bool fcsKnownGood = false);
  void receiveSercos(int port, const std::vector<uint8_t>& frame, int64_t delayNs);
  void receiveIp(int port, const std::vector<uint8_t>& frame);
  // Puts bytes into a port's receive range as its next frame of length.
  void placeIp(IpPort& ip, const std::vector<uint8_t>& bytes, uint32_t length);
  void ipTransmit(int port);
  void ipTxStart(int port, uint32_t word);
  void count(Counter c, int port);
  void setInt0(uint32_t bits);
  void updateOutput();

  uint32_t m_id = kIdentificationWord;
  uint32_t m_generalControl = 0;
  uint32_t m_intEnable[2] = {};
  uint32_t m_intOutput[2] = {};
  uint32_t m_intStatus[2] = {};
  uint32_t m_portControl = 0;  // mode and descriptor bits
  uint32_t m_phase = 0;
  uint32_t m_telStatus[2] = {};
  uint32_t m_bufferControl = 0;
  uint32_t m_timerControl = 0;
  uint32_t m_cycClk = 0;
  uint32_t m_txOverhead = 0;
  uint32_t m_ringRuntime[2] = {};
  uint32_t m_svcControl = 0;
  uint32_t m_divClk[2] = {};
  uint32_t m_async[2] = {};
  uint32_t m_delayControl = 0;
  uint32_t m_debugOutput = 0;
  uint32_t m_mac[2] = {};
  IpPort m_ip[2];
  uint32_t m_counters[kCounterCount] = {};
  uint32_t m_events[32] = {};
  uint32_t m_txDesc[16] = {};
  uint32_t m_txPtr[16] = {};
  uint32_t m_rxDesc[16] = {};
  uint32_t m_rxPtr[16] = {};

  bool m_link[2] = {};
  Peer* m_peer[2] = {};
  std::vector<std::vector<uint8_t>> m_sent[2];
  uint16_t m_phy[2][32] = {};
  Mdio m_mdio;

  // Cycle state.
  uint64_t m_tick = 0;  // last tick seen
  // The core's clock: its time (ns) at the start of tick m_tick, and what
  // its rate offset has gathered below 1 ns.
  bool m_clockStarted = false;
  uint64_t m_coreNs = 0;
  int64_t m_ppmRest = 0;
  int32_t m_ppm = 0;
  bool m_cycleRunning = false;
  uint64_t m_cycleStartTick = 0;  // the tick in whose pass the cycle started
  uint64_t m_cycleStartNs = 0;    // core time of the cycle's start
  bool m_cycleExact = true;       // T kept in ns (else whole ticks)
  // The timer as last read in the cycle that started at m_tcntCycle: a read
  // between the system's tick and this chip's never goes back.
  mutable uint64_t m_tcntCycle = ~0ull;
  mutable uint32_t m_tcntLast = 0;
  uint64_t m_cycleTicks = 1;
  uint32_t m_cycleNs = 0;
  uint64_t m_cycles = 0;
  // The cycle an event table gives, with the table and tick it was read at.
  struct Schedule {
    bool valid = false;
    bool runs = false;  // the table has both ends of a cycle
    uint32_t events[32] = {};
    uint64_t tickNs = 0;
    uint32_t cycleNs = 0;
    uint64_t cycleTicks = 1;
    uint32_t mdtNs = 0;
    int64_t conClkNs = -1;  // event type 4, the CON_CLK point
    int64_t ipOpen[2] = {-1, -1};
    int64_t ipClose[2] = {-1, -1};
  };
  Schedule m_schedule;
  std::vector<CyclePoint> m_points;  // the schedule's, in time order
  size_t m_nextPoint = 0;
  bool m_cameAtP2[2] = {};  // this cycle's telegrams of a port came in at P2
  uint32_t m_cycleTel[2] = {};  // this cycle's telegram status so far
  uint32_t m_cycleTelLatched[2] = {};  // the last complete cycle's, with its number
  uint32_t m_mdtNs = 0;     // TCNT at which the MDTs leave
  int64_t m_pointNs = -1;   // the cycle point running; -1 none
  uint64_t m_doneNs = 0;    // TCNT at which this cycle's ATs were all back
  bool m_atPoint = false;   // the ATs are going out
  bool m_runtimeSeen[2] = {};   // the bus has measured the port's run-time
  bool m_runtimeCycle[2] = {};  // ... in this cycle
  int64_t m_ipOpen[2] = {-1, -1};  // IP window per port, ns; -1 none
  int64_t m_ipClose[2] = {-1, -1};

  SimBoardFpga* m_fpga = nullptr;
  uint8_t* m_base = nullptr;  // host address of the core's block
  bool m_output = false;      // INT0 output as last given to the FPGA
  LayoutCache m_layouts[2][2];  // [receive, transmit][port - 1]
  const std::vector<Telegram> m_noTelegrams;
};
