#pragma once
// One terminal on a simulated Tolbus channel: a digital I/O terminal
// (with or without touch-probe inputs) or the encoder terminal, and how it
// answers a service telegram of the master.
//
// Every kind answers the identification (type 0x9F, no data) with its
// type code (1 digital, 2 encoder) as reply type and its firmware word,
// high byte first. The encoder terminal also answers the register
// requests of type 0x12 (data byte 0 the sub-command) with type 0x12:
//   0x00 status register 1 (1 byte, 0xE0 after power-up; each write of
//        the in/out control register powers the channels it switches on,
//        their power-OK bits 5 to 7 follow bits 0 to 2)
//   0x01 board information (2 bytes)
//   0x03 position-gathering / zero-track control register (1 byte)
//   0x04 status register 3 (2 bytes)
//   0x08 incremental in/out control register (2 bytes)
//   0x10 incremental output increments per revolution (write, 2 bytes)
//   0x12 incremental output divider (write, 1 byte)
//   0x13 incremental in/out control register (write, 2 bytes)
//   0x15 position-gathering / zero-track control register (write, 1 byte)
//   0x20, 0x23 a byte sent on UART 1, 2 -> its line status
//   0x21, 0x24 the next byte received on UART 1, 2 (0 when none)
//   0x22, 0x25 the line status of UART 1, 2
//   0x30, 0x32, 0x34 / 0x31, 0x33, 0x35 the track-error registers of
//     tracks A / B of channel 1, 2, 3 (2 bytes)
// A write is answered with one byte 0. A gathering bit (0, 1) written 1
// clears itself kGatheringClearNs later, unless the test side holds it.
// Each UART has a sine/cosine encoder on its line: a complete request
// puts its whole answer into the UART's receive buffer at once.
// Every kind carries a JTAG port (SimJtagTap) behind the JTAG telegram:
// type = its type code | 0x20, data byte 0 the pins (TCK bit 0, TMS bit 1,
// TDI bit 3); a rising TCK clocks the port; the reply, of the same type,
// is one byte: the pins with TDO in bit 2.
// Anything else is not answered (the FPGA then reports its time-out).
// Values go low byte first.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "SimJtagTap.h"
#include "SimSinCosEncoder.h"

class SimTolbusTerminal {
 public:
  enum class Kind : uint16_t { Dio = 0x802B, DioTP = 0x802C, Encoder = 0x8072 };
  static constexpr uint8_t kTypeIdent = 0x9F;
  static constexpr uint8_t kTypeEnc1 = 0x12;
  static constexpr uint8_t kTypeJtag = 0x20;
  static constexpr uint8_t kStatusReg1PowerUp = 0xE0;
  static constexpr uint8_t kGatheringBits = 0x03;
  static constexpr uint64_t kGatheringClearNs = 2000000;
  static constexpr uint8_t kLsrReady = 0x01;
  static constexpr uint8_t kLsrEmpty = 0x60;  // holding and shift register empty

  // What the encoder terminal's input n (1 to 3) has on it: nothing, an
  // incremental encoder (lines x 4 counts a revolution), or on inputs 1
  // and 2 a sine/cosine encoder (its interface's A/D bytes and quarter-
  // period count, the one on its UART line); speed in revolutions a
  // second, signed; with index the zero track is seen once a revolution.
  static constexpr unsigned kInputs = 3;
  enum class InputKind { None, Incremental, SinCos };
  struct Input {
    InputKind kind = InputKind::None;
    uint32_t lines = 1000;
    double speed = 0.0;
    bool index = true;
  };
  struct Settings {
    unsigned channel = 0;
    unsigned address = 0;
    Kind kind = Kind::Dio;
    uint16_t firmware = 0;
    Input input[kInputs];
  };
  static const char* kindName(Kind k);
  // The reply type of the identification: 1 digital, 2 encoder.
  static uint8_t typeCode(Kind k) { return k == Kind::Encoder ? 2 : 1; }

  explicit SimTolbusTerminal(const Settings& s);
  const Settings& settings() const { return m_s; }

  // The reply to the request telegram (32 bytes) at the board's time
  // nowNs into reply (32 bytes); false: the terminal does not answer.
  bool answer(const uint8_t* request, uint8_t* reply, uint64_t nowNs);
  // The board's time: gathering bits written 1 clear once it is due.
  void advanceTo(uint64_t nowNs);

  // The encoder terminal's cyclic exchange after `cycles` bus cycles of
  // 1 ms (0: only the telegrams again): its inputs turn, its incremental
  // output emits, its telegram counter (status register 2, modulo 32)
  // steps once a cycle. tx and rx are the three telegram pairs of its
  // slot (8 bytes each); with freeze the receive telegrams stay as they
  // were (the terminal still counts).
  static constexpr unsigned kTelegramStep = 8;
  void encoderCycles(uint64_t cycles, const uint8_t* tx, uint8_t* rx, bool freeze);
  // The power-OK bits of status register 1 read 0 while set.
  void setPowerFail(bool on) { m_powerFail = on; }
  bool powerFail() const { return m_powerFail; }
  // Input n's counter (n = 1 to 3) and the telegram counter as of now;
  // the counts the incremental output emitted, signed.
  uint16_t inputCounter(unsigned n) const;
  uint8_t telegramCounter() const { return m_telCounter; }
  int64_t outputEmitted() const { return m_outEmitted; }

  // The encoder terminal's registers (test side; the owner holds the lock).
  struct Registers {
    uint8_t status1 = kStatusReg1PowerUp;
    uint16_t boardInfo = 0x0001;
    uint8_t gathering = 0;
    uint16_t status3 = 0;
    uint16_t incInOut = 0;
    uint16_t trackErrA[3] = {};
    uint16_t trackErrB[3] = {};
    uint16_t incPerRev = 0;
    uint8_t divider = 0;
  };
  Registers& registers() { return m_r; }
  const Registers& registers() const { return m_r; }
  // Gathering bits written 1 stay set while held.
  void holdGathering(bool on) { m_holdGathering = on; }
  SimSinCosEncoder& encoder(unsigned uart) { return m_uart[uart < 2 ? uart : 1].enc; }
  // Every byte sent on a UART (0, 1), in order.
  const std::vector<uint8_t>& uartSent(unsigned uart) const { return m_uart[uart < 2 ? uart : 1].sent; }

  // A digital terminal's outputs and fail-safe bit as the last bus cycle
  // brought them.
  struct Dio {
    uint16_t outputs = 0;
    bool failSafe = false;
  };
  Dio& dio() { return m_dio; }
  const Dio& dio() const { return m_dio; }

  // The terminal's JTAG port (test side; the owner holds the lock).
  SimJtagTap& jtag() { return m_jtag; }

  // One line per register for the shell.
  std::string describe() const;

 private:
  struct Uart {
    SimSinCosEncoder enc;
    std::deque<uint8_t> rx;
    std::vector<uint8_t> sent;
    uint8_t lineStatus() const { return static_cast<uint8_t>(kLsrEmpty | (rx.empty() ? 0 : kLsrReady)); }
  };
  // The register reply of the encoder terminal: data bytes, false for
  // no answer.
  bool encoderReply(const uint8_t* data, unsigned n, std::vector<uint8_t>* out, uint64_t nowNs);
  void writeGathering(uint8_t v, uint64_t nowNs);

  // Status register 1 as the terminal reports it: without power-OK bits
  // while the supply has failed.
  uint8_t status1() const { return static_cast<uint8_t>(m_powerFail ? m_r.status1 & 0x1F : m_r.status1); }

  Settings m_s;
  Registers m_r;
  Dio m_dio;
  bool m_powerFail = false;
  uint8_t m_telCounter = 0;
  uint8_t m_zeroTracks = 0;  // bits 5 to 7 of status register 2
  double m_position[kInputs] = {};  // counts, fractions kept
  int32_t m_routed = 0;             // counts the output put on input 3
  int32_t m_outFraction = 0;        // 1/8192 counts
  int64_t m_outEmitted = 0;
  bool m_holdGathering = false;
  bool m_gatheringDue = false;
  uint64_t m_gatheringDueNs = 0;
  Uart m_uart[2];
  SimJtagTap m_jtag;
  uint8_t m_jtagPins = 0;
};

// The terminals of SIM/TOLBUS.INI: a section per terminal ("[name]"),
// keys "Channel" (0, 1), "Address" (1 to 99), "Kind" (Dio, DioTP,
// Encoder), "Firmware" (0 to 0xFFFF, 0x.. for hex); '#' and ';' start a
// comment. A value out of range is named with its line and the section
// left out, as is one without a channel, address or kind, or whose
// channel and address another section already holds. An encoder
// terminal's input n (1 to 3) takes the keys of SIM/MASTERENC.INI with the
// input's number: "Enc<n>Kind" (incremental, sincos on inputs 1 and 2,
// none), "Enc<n>Lines" (1 to 250000), "Enc<n>Speed" (|r| <= 1000) and
// "Enc<n>Index" (0, 1); a bad value is named with its line and leaves its
// key as it was. errors gets one line per fault.
std::vector<SimTolbusTerminal::Settings> simTolbusParse(const std::string& text, std::string* errors);
