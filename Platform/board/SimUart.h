#pragma once
// A 16550 UART on eight PC ports (COM1 0x3F8 IRQ 4, COM2 0x2F8 IRQ 3):
//   +0 RBR (read) / THR (write); DLL while LCR bit 7 (DLAB) is set
//   +1 IER: 0x01 received data, 0x02 THR empty, 0x04 line status, 0x08
//      modem status; DLM while DLAB is set. A write with 0x02 while THR
//      is empty raises THR empty again
//   +2 IIR (read): bit 0 set = nothing pending, bits 1-3 the source by
//      priority (0x06 line status, 0x04 received data, 0x0C character
//      time-out, 0x02 THR empty, 0x00 modem status), bits 6-7 set while
//      the FIFOs are on; reading it with THR empty as the source clears
//      that source. FCR (write): bit 0 FIFOs on, bit 1 receive FIFO reset,
//      bit 2 transmit FIFO reset, bits 6-7 receive trigger 1, 4, 8 or 14
//   +3 LCR: bits 0-1 word length 5 to 8, bit 2 two stop bits, bit 3
//      parity, bit 4 even, bit 5 stick, bit 6 break, bit 7 DLAB
//   +4 MCR: bit 0 DTR, bit 1 RTS, bit 2 OUT1, bit 3 OUT2 (on the PC it
//      gates the interrupt line), bit 4 loopback (not simulated: recorded)
//   +5 LSR: bit 0 data ready, 1 overrun, 2 parity, 3 framing, 4 break,
//      5 THR empty, 6 transmitter empty, 7 an error in the FIFO; reading
//      it clears bits 1 to 4 and 7
//   +6 MSR: bits 0-3 delta CTS, delta DSR, trailing edge of RI, delta DCD
//      (reading clears them), bits 4-7 CTS, DSR, RI, DCD
//   +7 scratch
// The chip stands as the BIOS leaves it: 9600 baud (divisor 12), 8N1, DTR,
// RTS and OUT2 raised, interrupts and FIFOs off.
//
// Timing is the board's clock: a byte leaves the shift register one
// character time after it entered it (start bit, the data bits, parity,
// the stop bits: 10 bit times at 8N1) at 1.8432 MHz / 16 / divisor, and
// bytes from the line enter the receiver one character time apart. The
// FIFOs hold 16 bytes (1 while off); a byte arriving at a full receiver
// is lost with the overrun bit, a byte written to a full transmitter is
// lost and recorded. The character time-out comes after four character
// times without a byte in or out of a receive FIFO below its trigger.
//
// The line side is the port's pseudo-terminal once attachLine takes it;
// the modem inputs CTS, DSR, RI and DCD are then the line's (the
// platform's modem-line test side), else the test side's. A port wired
// for two-wire RS485 hears its own bytes while RTS is clear (the driver
// is on the bus).
//
// Control for a running talo4: a plain word its shell sets by name,
// looked at every tick:
// and a shell word that shows the line side, SimUartShow (below).
//   g_ulSimUartLineError   a port number (1 for COM1, 2 for COM2): the
//                          next byte received there has a framing error;
//                          back to 0 once taken

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "SimDevice.h"

extern "C" {
extern uint32_t g_ulSimUartLineError;
// Shell: "SimUartShow 2" prints COM2's line side: MCR, the tick the last
// byte left the shift register and the last change of RTS with its tick.
// -1 for a port the board lacks.
int SimUartShow(int comPort);
}

class SimUart final : public SimDevice {
 public:
  static constexpr uint32_t kPorts = 8;
  static constexpr unsigned kFifoBytes = 16;

  // Port offsets.
  static constexpr uint32_t kData = 0;  // RBR / THR / DLL
  static constexpr uint32_t kIer = 1;   // IER / DLM
  static constexpr uint32_t kIir = 2;   // IIR / FCR
  static constexpr uint32_t kLcr = 3;
  static constexpr uint32_t kMcr = 4;
  static constexpr uint32_t kLsr = 5;
  static constexpr uint32_t kMsr = 6;
  static constexpr uint32_t kScratch = 7;

  static constexpr uint8_t kLsrDataReady = 0x01;
  static constexpr uint8_t kLsrOverrun = 0x02;
  static constexpr uint8_t kLsrParity = 0x04;
  static constexpr uint8_t kLsrFraming = 0x08;
  static constexpr uint8_t kLsrBreak = 0x10;
  static constexpr uint8_t kLsrThre = 0x20;
  static constexpr uint8_t kLsrTemt = 0x40;
  static constexpr uint8_t kLsrFifoError = 0x80;
  static constexpr uint8_t kMcrDtr = 0x01;
  static constexpr uint8_t kMcrRts = 0x02;
  static constexpr uint8_t kMcrOut2 = 0x08;
  static constexpr uint8_t kMcrLoop = 0x10;

  // comPort: 1 for COM1 .. 4; the line is pseudo-terminal comPort - 1.
  explicit SimUart(int comPort);
  ~SimUart() override;

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;

  // Takes the port's pseudo-terminal as the line (false when the platform
  // has none for it or another taker holds it). No lock may be held.
  bool attachLine();
  void detachLine();

  // Test side.
  int comPort() const { return m_comPort; }
  // Bytes arriving on the line, after what is already on its way.
  void receive(std::span<const uint8_t> bytes);
  // Bytes that have left the shift register, in order.
  std::vector<uint8_t> sent();
  // The register values as they stand, without a read's side effects.
  uint8_t mcr();
  uint8_t lsr();
  uint8_t ier();
  uint8_t fcr();  // the last value written
  uint16_t divisor();
  // The modem inputs when no line is attached.
  void setModemInputs(bool cts, bool dsr, bool ri, bool dcd);
  // Wired for two-wire RS485: the transmitter's bytes come back while RTS
  // is clear.
  void setTwoWire(bool on);
  // The next byte received gets a framing error.
  void framingErrorNext();
  // RTS as the chip drove it, each change with its tick.
  struct LineChange {
    uint64_t tick;
    bool on;
  };
  std::vector<LineChange> rtsChanges();
  // The tick at which the last byte left the shift register (0: none).
  uint64_t lastSentTick();

 private:
  struct RxByte {
    uint8_t byte;
    bool framing;
  };
  unsigned fifoDepth() const { return (m_fcr & 0x01) ? kFifoBytes : 1; }
  unsigned triggerLevel() const;
  uint64_t charNs() const;
  uint8_t lsrNow() const;
  uint8_t iirNow() const;
  bool rxDataPending() const;
  void setMcr(uint8_t v);
  void pollModemInputs();
  void takeIntoReceiver(RxByte b);
  void startShift();
  void updateIrq();

  const int m_comPort;
  bool m_lineAttached = false;
  bool m_twoWire = false;
  bool m_framingNext = false;

  uint8_t m_ier = 0, m_lcr = 0x03, m_mcr = kMcrDtr | kMcrRts | kMcrOut2, m_fcr = 0, m_fcrWritten = 0, m_scratch = 0;
  uint8_t m_dll = 0x0C, m_dlm = 0;  // 9600 baud as the BIOS leaves it
  uint8_t m_lsrErrors = 0;
  uint8_t m_msr = 0;  // inputs in bits 4-7, deltas in 0-3
  bool m_threPending = false;
  bool m_timeoutPending = false;
  bool m_irqLine = false;

  std::deque<RxByte> m_rxFifo;
  std::deque<RxByte> m_wire;  // on its way from the line
  uint64_t m_rxNs = 0;        // progress of the byte arriving
  uint64_t m_idleNs = 0;      // since the receive FIFO last moved
  std::deque<uint8_t> m_txFifo;
  bool m_shifting = false;
  uint8_t m_shiftByte = 0;
  uint64_t m_txNs = 0;  // progress of the byte shifting
  std::vector<uint8_t> m_sent;
  std::vector<LineChange> m_rts;
  uint64_t m_tick = 0;
  uint64_t m_lastSent = 0;
  bool m_dtrOut = true;
  bool m_cts = false, m_dsr = false, m_ri = false, m_dcd = false;  // test-side inputs
};
