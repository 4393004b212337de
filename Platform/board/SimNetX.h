#pragma once
// A netX communication controller as its host sees it: the on-board chip
// (the PCI function 15CF:0000, 64 KiB of dual-port memory, interrupt line
// 7) and the netX of an XQ-NE option module (16 KiB at the start of its
// slot in the board FPGA's communication window, no interrupt line: it is
// polled). The dual-port memory is plain memory (layout in netXDpm.h); the
// last 4 KiB of the window are the chip's register page: reset, interrupt
// enable and status, and the ROM loader's load command.
//
// What runs on it:
// - the ROM loader (the on-board chip at power-up): it takes a boot
//   loader that the host copied into the load area and names by its
//   length in the load register;
// - the boot loader ("BOOT" at byte 0; an XQ-NE starts with its own): its
//   system channel takes a base firmware of the kind its place takes
//   ("cifX" on the PCI chip, "comX" on an XQ-NE);
// - the base firmware ("netX" at byte 0): the system channel answers
//   (information, mailbox state, packets), takes protocol modules, one
//   per channel, each on the one channel it names, and lists and uploads
//   what it holds. A system reset restarts it without its modules.
// Images are ours (SimNetXImage.h); a wrong kind, length or CRC-32 is
// refused with the toolkit's code and the chip keeps what it ran, as it
// does when a transfer is cut off.
//
// At each tick the chip looks at the host's handshake flags, takes one
// packet from the send mailbox, answers through the receive mailbox, sets
// its flags and, with interrupts on, raises its line.
//
// Option slots: "SIM/NETX.INI" on the card (read when the board is built)
// fits each slot with none, "XQ-NE", "XQ-C" or "XQ-P":
//   [Onboard]  Present = 0 | 1 (default 1): 0 takes the PCI function away
//   [Left]     Module = none | XQ-NE | XQ-C | XQ-P (default none)
//   [Right]    Revision = 0..15 (XQ-C, XQ-P: bits 8 to 11 of the
//              identification word, default 1)
// An XQ-C or XQ-P shows its identification word (0x104D, 0x004D with the
// revision) at the slot's start. On hardware type 1 only the left slot
// takes a module: the right window is the FPGA's CAN controller. A line
// that cannot be read is printed on the console and changes nothing.
//
// Control for a running talo4: g_ulSimNetXStall, bit 0 the on-board chip,
// bits 1 and 2 the right and left XQ-NE: a set bit stops that chip
// answering (its register page still acts).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "SimNetXImage.h"

struct BoardVariant;

extern "C" {
extern uint32_t g_ulSimNetXStall;
}

enum class SimNetXSlotModule : uint8_t { None, XqNe, XqC, XqP };

struct SimNetXFitting {
  bool onboard = true;
  SimNetXSlotModule left = SimNetXSlotModule::None;
  SimNetXSlotModule right = SimNetXSlotModule::None;
  uint8_t leftRevision = 1;
  uint8_t rightRevision = 1;
};

// Reads a NETX.INI text for a board of that hardware type; each line it
// cannot take adds "line N: ..." to *errors.
SimNetXFitting simNetXParseFitting(const std::string& text, int hwType, std::vector<std::string>* errors);
// The card's SIM/NETX.INI (the default fitting without one).
SimNetXFitting simNetXCardFitting(int hwType, std::vector<std::string>* errors);

// The board's rows: the on-board chip's register page and each slot's.
std::unique_ptr<SimDevice> makeSimNetXOnboard(const BoardVariant& v);
std::unique_ptr<SimDevice> makeSimNetXLeft(const BoardVariant& v);
std::unique_ptr<SimDevice> makeSimNetXRight(const BoardVariant& v);
// The on-board function is fitted unless NETX.INI takes it away.
bool simNetXOnboardFitted(const BoardVariant& v);

class SimNetX final : public SimDevice {
 public:
  enum class Place : uint8_t { Onboard, Right, Left };
  enum class Stage : uint8_t { Absent, RomLoader, BootLoader, Starting, Running };

  // Where the slots sit in the communication window (window 0 the left,
  // window 1 the right one) and how large an XQ-NE's memory is.
  static constexpr uint32_t kLeftSlotOffset = 0x0000;
  static constexpr uint32_t kRightSlotOffset = 0x8000;
  static constexpr uint32_t kOnboardDpmBytes = 0x10000;
  static constexpr uint32_t kXqNeDpmBytes = 0x4000;
  static constexpr uint16_t kXqCIdent = 0x004D | 0x1000;
  static constexpr uint16_t kXqPIdent = 0x004D;
  static constexpr unsigned kStartTicks = 2;  // a base firmware's start
  static constexpr size_t kMaxAnswers = 8;

  explicit SimNetX(Place place);
  ~SimNetX() override;

  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;
  void onTick(uint64_t tick) override;
  void boardBuilt() override;

  // Test side.
  Place place() const { return m_place; }
  Stage stage();
  std::string cookie();
  uint32_t dpmBytes() const { return m_dpmBytes; }
  uintptr_t dpmBase() const { return reinterpret_cast<uintptr_t>(m_dpm); }
  uint32_t channelCount() const;
  // Where channel c's area lies in the memory (0, 0 for none).
  void channelArea(uint32_t channel, uint32_t* start, uint32_t* bytes) const;
  // The file name of the module on a channel ("" none).
  std::string moduleOn(uint32_t channel);
  // After n more packets the chip stops answering until setStalled(false).
  void stallAfterPackets(unsigned n);
  void setStalled(bool stalled);
  uint64_t packetsTaken();
  uint64_t interruptsRaised();
  // The bytes of a security zone (1 to 3).
  std::vector<uint8_t> securityZone(uint32_t zone) const;

 private:
  struct Channel {
    bool running = false;
    std::string file;  // the name it was downloaded under
    SimNetXImageInfo info;
    std::vector<uint8_t> image;
  };
  struct Transfer {
    bool active = false;
    uint32_t mode = 0, channel = 0, total = 0, sequence = 0;
    std::string name;
    std::vector<uint8_t> bytes;
  };

  void powerUp();
  void startBaseFirmware();
  void becomeRunning();
  void clearChannels();
  void writeIdent(uint32_t index, const SimNetXImageInfo* info);
  void serveMailboxes();
  // One request; the answer goes to the queue.
  void handle(const uint8_t* packet, uint32_t dataBytes);
  void answer(const uint8_t* request, uint32_t cmd, uint32_t state, const void* data, uint32_t bytes);
  uint32_t startDownload(const uint8_t* data, uint32_t bytes, uint32_t* blockBytes);
  uint32_t downloadData(const uint8_t* data, uint32_t bytes);
  uint32_t finishDownload();
  bool stalledNow() const;
  void interrupt();
  void writeStatus();
  uint32_t netxFlags() const;
  void setNetxFlags(uint32_t v);
  uint32_t hostFlags() const;
  const std::vector<uint8_t>* fileOf(uint32_t channel, const std::string& name) const;

  Place m_place;
  uint32_t m_dpmBytes;
  uint8_t* m_dpm = nullptr;
  Stage m_stage = Stage::Absent;
  unsigned m_startCountdown = 0;
  uint32_t m_romState = 0;
  uint32_t m_romLoadBytes = 0;
  bool m_romLoadPending = false;
  bool m_irqEnabled = false;
  uint32_t m_irqStatus = 0;
  bool m_resetPending = false;
  std::deque<std::vector<uint8_t>> m_answers;
  Transfer m_transfer;
  SimNetXImageInfo m_baseInfo;
  std::string m_baseFile;
  std::vector<uint8_t> m_baseImage;
  Channel m_channels[2];
  bool m_testStalled = false;
  long m_stallAfter = -1;
  uint64_t m_packets = 0;
  uint64_t m_irqs = 0;
};
