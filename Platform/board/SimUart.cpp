/*
 * Emulates a serial chip register by register and moves its bytes in steps of the board's clock.
 * Data writes fill a transmit FIFO that feeds one shift register, and bytes from the line wait in
 * m_wire. onTick turns elapsed time into whole characters and moves them out to the line or into
 * the receive FIFO. Interrupt sources are latches and FIFO levels from which iirNow picks the one
 * to report; valid register accesses and ticks end in updateIrq, which sets the result against the
 * last state of the interrupt line.
 */
#include "SimUart.h"

#include <cstdio>

#include "Board.h"
#include "sysLib.h"
#include "ttyDrv.h"

uint32_t g_ulSimUartLineError = 0;

namespace {

constexpr uint64_t kSecondNs = 1000000000;
constexpr uint64_t kUartClockHz = 1843200;
// What the line may hold on its way in before the chip has taken it: an
// other end sending faster than the line rate loses the rest.
constexpr size_t kWireBytes = 4096;

void lineSink(void* arg, const char* bytes, size_t n);

}  // namespace

SimUart::SimUart(int comPort) : SimDevice(comPort == 1 ? "COM1" : comPort == 2 ? "COM2" : comPort == 3 ? "COM3" : "COM4"),
                                m_comPort(comPort) {}

SimUart::~SimUart() { detachLine(); }

bool SimUart::attachLine() {
  // The platform's lock is taken outside the chip's: the line's sink
  // takes the chip's lock under the platform's.
  const bool ok = host::ttyLineAttach(m_comPort - 1, &lineSink, this);
  Guard g(*this);
  m_lineAttached = ok;
  // Hands over the DTR state the chip already has, since setMcr passes on changes only while a
  // line is attached.
  if (ok) host::ttyLineSetDtr(m_comPort - 1, m_dtrOut);
  return ok;
}

void SimUart::detachLine() {
  // Comes before the Guard for the same lock order as in attachLine.
  host::ttyLineDetach(m_comPort - 1, this);
  Guard g(*this);
  m_lineAttached = false;
}

namespace {

void lineSink(void* arg, const char* bytes, size_t n) {
  auto* u = static_cast<SimUart*>(arg);
  u->receive(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes), n));
}

}  // namespace

// FCR bits 6-7 are the table index: 0x80 gives index 2, a trigger of 8 bytes.
unsigned SimUart::triggerLevel() const {
  static constexpr unsigned kLevels[4] = {1, 4, 8, 14};
  return kLevels[m_fcr >> 6];
}

// Length of one character in ns, from the line settings as they stand now. LCR 0x03 with divisor
// 12 gives 1 + 8 + 0 + 1 = 10 bits and 10 * 12 * 16 * 10^9 / 1843200 = 1041666 ns. Multiplying
// first keeps the precision, and even 12 bits with divisor 65536 fit 64 bits.
uint64_t SimUart::charNs() const {
  const uint64_t bits = 1 + (5 + (m_lcr & 0x03)) + ((m_lcr & 0x08) ? 1 : 0) + ((m_lcr & 0x04) ? 2 : 1);
  uint64_t div = (static_cast<uint64_t>(m_dlm) << 8) | m_dll;
  if (div == 0) div = 65536;  // the chip counts a divisor of 0 as 2^16
  return bits * div * 16 * kSecondNs / kUartClockHz;
}

// Leaves the error latches alone; read() clears them, so lsr() can look without disturbing the
// driver.
uint8_t SimUart::lsrNow() const {
  uint8_t v = m_lsrErrors;
  if (!m_rxFifo.empty()) v |= kLsrDataReady;
  if (m_txFifo.empty()) v |= kLsrThre;
  if (m_txFifo.empty() && !m_shifting) v |= kLsrTemt;
  if (m_fcr & 0x01)
    for (const RxByte& b : m_rxFifo)
      if (b.framing) v |= kLsrFifoError;
  return v;
}

bool SimUart::rxDataPending() const {
  return (m_fcr & 0x01) ? m_rxFifo.size() >= triggerLevel() : !m_rxFifo.empty();
}

// The order of the tests is the priority. With FIFOs on, trigger 8, three bytes waiting and the
// time-out latched, IER 0x01 yields 0xCC; at eight bytes it yields 0xC4.
uint8_t SimUart::iirNow() const {
  const uint8_t fifo = (m_fcr & 0x01) ? 0xC0 : 0x00;
  if ((m_ier & 0x04) && (m_lsrErrors & (kLsrOverrun | kLsrParity | kLsrFraming | kLsrBreak))) return fifo | 0x06;
  if ((m_ier & 0x01) && rxDataPending()) return fifo | 0x04;
  if ((m_ier & 0x01) && m_timeoutPending && !m_rxFifo.empty()) return fifo | 0x0C;
  if ((m_ier & 0x02) && m_threPending) return fifo | 0x02;
  if ((m_ier & 0x08) && (m_msr & 0x0F)) return fifo | 0x00;
  return fifo | 0x01;
}

void SimUart::updateIrq() {
  // OUT2 gates the chip's interrupt onto the PC's controller line.
  const bool pending = (iirNow() & 0x01) == 0 && (m_mcr & kMcrOut2);
  // Raises on the change to pending only. A further source that appears while the line is up
  // brings no new interrupt until the pending state has gone away once.
  if (pending && !m_irqLine) raiseIrq();
  m_irqLine = pending;
}

void SimUart::setMcr(uint8_t v) {
  if (v & kMcrLoop) violation("loopback mode is not simulated (MCR 0x%02x)", v);
  const uint8_t changed = m_mcr ^ v;
  m_mcr = v;
  if (changed & kMcrRts) m_rts.push_back({m_tick, (v & kMcrRts) != 0});
  const bool dtr = (v & kMcrDtr) != 0;
  if (m_lineAttached && dtr != m_dtrOut) host::ttyLineSetDtr(m_comPort - 1, dtr);
  m_dtrOut = dtr;
}

// Deltas add up until MSR is read. CTS going high on an MSR of 0x00 gives 0x11, and its falling
// again before a read leaves 0x01.
void SimUart::pollModemInputs() {
  bool cts = m_cts, dsr = m_dsr, ri = m_ri, dcd = m_dcd;
  if (m_lineAttached) {
    const host::TtyModemInputs in = host::ttyLineInputs(m_comPort - 1);
    cts = in.cts, dsr = in.dsr, ri = in.ri, dcd = in.dcd;
  }
  const uint8_t now = (cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (ri ? 0x40 : 0) | (dcd ? 0x80 : 0);
  const uint8_t was = m_msr & 0xF0;
  uint8_t delta = m_msr & 0x0F;
  if ((now ^ was) & 0x10) delta |= 0x01;
  if ((now ^ was) & 0x20) delta |= 0x02;
  if ((was & 0x40) && !(now & 0x40)) delta |= 0x04;  // trailing edge of RI only
  if ((now ^ was) & 0x80) delta |= 0x08;
  m_msr = now | delta;
}

// Restarts the idle time even for a byte that is then lost; on overrun the bytes already queued
// stay.
void SimUart::takeIntoReceiver(RxByte b) {
  m_idleNs = 0;
  if (m_rxFifo.size() >= fifoDepth()) {
    m_lsrErrors |= kLsrOverrun;  // the byte in the shift register is lost
    return;
  }
  m_rxFifo.push_back(b);
  if (b.framing) m_lsrErrors |= kLsrFraming;
}

// Does nothing while a byte is shifting, so callers may call it freely. With FIFOs off, a first
// byte moves on at once and leaves room for a second.
void SimUart::startShift() {
  if (m_shifting || m_txFifo.empty()) return;
  m_shiftByte = m_txFifo.front();
  m_txFifo.pop_front();
  m_shifting = true;
  // Emptied into the shift register: the holding register is free again.
  if (m_txFifo.empty()) m_threPending = true;
}

uint32_t SimUart::read(uint32_t off, unsigned width) {
  if (width != 1 || off >= kPorts) return undefinedRead(off, width);
  const bool dlab = m_lcr & 0x80;
  uint8_t v = 0;
  switch (off) {
    case kData:
      if (dlab) {
        v = m_dll;
        break;
      }
      if (!m_rxFifo.empty()) {
        v = m_rxFifo.front().byte;
        m_rxFifo.pop_front();
      }
      m_idleNs = 0;
      m_timeoutPending = false;
      break;
    case kIer:
      v = dlab ? m_dlm : m_ier;
      break;
    case kIir:
      v = iirNow();
      // The mask drops the FIFO bits, so 0xC2 counts as well. When a source of higher priority was
      // reported, THR empty stays latched for a later read.
      if ((v & 0x0F) == 0x02) m_threPending = false;
      break;
    case kLcr:
      v = m_lcr;
      break;
    case kMcr:
      v = m_mcr;
      break;
    case kLsr:
      v = lsrNow();
      m_lsrErrors = 0;
      break;
    case kMsr:
      // Polls first so that a change since the last tick is in the value returned, and its delta
      // is cleared along with it.
      pollModemInputs();
      v = m_msr;
      m_msr &= 0xF0;
      break;
    case kScratch:
      v = m_scratch;
      break;
  }
  updateIrq();
  return v;
}

void SimUart::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 1 || off >= kPorts) return undefinedWrite(off, val, width);
  const uint8_t v = static_cast<uint8_t>(val);
  const bool dlab = m_lcr & 0x80;
  switch (off) {
    case kData:
      if (dlab) {
        m_dll = v;
        break;
      }
      if (m_txFifo.size() >= fifoDepth()) {
        violation("byte 0x%02x written to a full transmitter (%u bytes) is lost", v, fifoDepth());
        break;
      }
      m_txFifo.push_back(v);
      // Must precede startShift, which latches the source again when the byte goes straight into
      // an idle shift register; the other way round that interrupt would be lost.
      m_threPending = false;
      startShift();
      break;
    case kIer:
      if (dlab) {
        m_dlm = v;
        break;
      }
      // A write with the empty-transmitter source on raises it at once
      // while the holding register is empty, also when it was on before.
      if ((v & 0x02) && m_txFifo.empty()) m_threPending = true;
      m_ier = v & 0x0F;
      break;
    case kIir: {
      // Switching the FIFOs on or off changes the depth between 1 and 16, so both queues start
      // empty.
      if ((v ^ m_fcr) & 0x01) {
        m_rxFifo.clear();
        m_txFifo.clear();
      }
      if (v & 0x02) {
        m_rxFifo.clear();
        m_timeoutPending = false;
      }
      // Drops the queued bytes but not the one in the shift register, which still goes out.
      if ((v & 0x04) && !m_txFifo.empty()) {
        m_txFifo.clear();
        m_threPending = true;
      }
      m_fcr = v & 0xC1;  // the reset bits clear themselves
      m_fcrWritten = v;
      break;
    }
    case kLcr:
      m_lcr = v;
      break;
    case kMcr:
      setMcr(v & 0x1F);
      break;
    case kScratch:
      m_scratch = v;
      break;
    default:  // LSR and MSR are read-only
      undefinedWrite(off, val, width);
      break;
  }
  updateIrq();
}

void SimUart::onTick(uint64_t tick) {
  m_tick = tick;
  uint32_t port = __atomic_load_n(&g_ulSimUartLineError, __ATOMIC_RELAXED);
  // Only the chip whose port is named takes the request. If the word changes between load and
  // exchange, the exchange fails and the new value stays for a later tick.
  if (port == static_cast<uint32_t>(m_comPort) &&
      __atomic_compare_exchange_n(&g_ulSimUartLineError, &port, 0u, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    m_framingNext = true;
  pollModemInputs();
  const int rate = sysClkRateGet();
  // At 60 ticks a second this is 16666666 ns, so at 9600 baud 8N1 one tick carries 16 characters
  // and leaves 10 ns over.
  const uint64_t tickNs = kSecondNs / static_cast<uint64_t>(rate > 0 ? rate : 60);
  const uint64_t ch = charNs();

  if (m_shifting) {
    m_txNs += tickNs;
    while (m_shifting && m_txNs >= ch) {
      m_txNs -= ch;
      const uint8_t b = m_shiftByte;
      m_shifting = false;
      m_sent.push_back(b);
      m_lastSent = tick;
      // RTS counts as it stands when the byte's time is up in this tick, not when the byte was
      // written.
      const bool driverOn = !(m_mcr & kMcrRts);
      // On a two-wire bus the byte reaches the line only with the
      // transceiver's driver on, and the receiver hears it there.
      if (m_lineAttached && (!m_twoWire || driverOn)) host::ttyLineSend(m_comPort - 1, reinterpret_cast<const char*>(&b), 1);
      // The echo skips m_wire, so it neither waits for a character time nor uses up a requested
      // framing error.
      if (m_twoWire && driverOn) takeIntoReceiver({b, false});
      startShift();
    }
    // The remainder carries over between bytes in a row, but an idle transmitter must not save up
    // time for its next byte.
    if (!m_shifting) m_txNs = 0;
  }

  if (!m_wire.empty()) {
    m_rxNs += tickNs;
    while (!m_wire.empty() && m_rxNs >= ch) {
      m_rxNs -= ch;
      RxByte b = m_wire.front();
      m_wire.pop_front();
      if (m_framingNext) {
        b.framing = true;
        m_framingNext = false;
      }
      takeIntoReceiver(b);
    }
    if (m_wire.empty()) m_rxNs = 0;
  }

  if ((m_fcr & 0x01) && !m_rxFifo.empty()) {
    // A byte taken in during this tick already counts the whole tick as idle. Four characters at
    // 9600 baud 8N1 are 4166664 ns, so one tick at 60 a second latches the time-out.
    m_idleNs += tickNs;
    if (m_idleNs >= 4 * ch) m_timeoutPending = true;
  }
  updateIrq();
}

// Only queues the bytes; they reach the receive FIFO, and can raise an interrupt, in onTick.
void SimUart::receive(std::span<const uint8_t> bytes) {
  Guard g(*this);
  for (uint8_t b : bytes) {
    if (m_wire.size() >= kWireBytes) break;
    m_wire.push_back({b, false});
  }
}

std::vector<uint8_t> SimUart::sent() {
  Guard g(*this);
  return m_sent;
}

uint8_t SimUart::mcr() {
  Guard g(*this);
  return m_mcr;
}

uint8_t SimUart::lsr() {
  Guard g(*this);
  return lsrNow();
}

uint8_t SimUart::ier() {
  Guard g(*this);
  return m_ier;
}

uint8_t SimUart::fcr() {
  Guard g(*this);
  return m_fcrWritten;
}

// The raw registers: 0 comes back as 0, although charNs counts it as 65536.
uint16_t SimUart::divisor() {
  Guard g(*this);
  return static_cast<uint16_t>((m_dlm << 8) | m_dll);
}

// Takes effect at once, without waiting for a tick. With a line attached the values are kept, but
// the line's inputs count until it is detached.
void SimUart::setModemInputs(bool cts, bool dsr, bool ri, bool dcd) {
  Guard g(*this);
  m_cts = cts, m_dsr = dsr, m_ri = ri, m_dcd = dcd;
  pollModemInputs();
  updateIrq();
}

void SimUart::setTwoWire(bool on) {
  Guard g(*this);
  m_twoWire = on;
}

void SimUart::framingErrorNext() {
  Guard g(*this);
  m_framingNext = true;
}

std::vector<SimUart::LineChange> SimUart::rtsChanges() {
  Guard g(*this);
  return m_rts;
}

uint64_t SimUart::lastSentTick() {
  Guard g(*this);
  return m_lastSent;
}

int SimUartShow(int comPort) {
  Board* b = Board::current();
  SimUart* u = nullptr;
  if (b != nullptr)
    for (SimDevice* d : b->chips())
      if (auto* x = dynamic_cast<SimUart*>(d); x != nullptr && x->comPort() == comPort) u = x;
  if (u == nullptr) {
    std::printf("SimUartShow: no COM%d on this board\n", comPort);
    return -1;
  }
  // Each getter takes the chip's lock by itself, so on a running board the printed values may come
  // from slightly different moments.
  const uint8_t mcr = u->mcr();
  const std::vector<SimUart::LineChange> rts = u->rtsChanges();
  std::printf("COM%d: divisor %u, IER 0x%02x, MCR 0x%02x, LSR 0x%02x, %zu bytes sent, last byte out at tick %llu",
              comPort, u->divisor(), u->ier(), mcr, u->lsr(), u->sent().size(),
              static_cast<unsigned long long>(u->lastSentTick()));
  if (rts.empty())
    std::printf(", RTS %s, never changed\n", (mcr & SimUart::kMcrRts) ? "set" : "clear");
  else
    std::printf(", RTS %s at tick %llu\n", rts.back().on ? "set" : "clear",
                static_cast<unsigned long long>(rts.back().tick));
  return 0;
}
