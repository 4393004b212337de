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
//   ("cifX" on the PCI chip, "comX" on an XQ-NE) and hands over to it
//   once the host took the confirmation of the image's last block (a
//   polled host sees it at its next look), or kHandOverMs after it when
//   the host never takes it;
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
// Each channel with a module runs that module's stack (the channel's area
// in netXDpm.h): ready once started; host state, bus state, configuration
// lock and DMA follow the host's requests at the next tick; one packet per
// mailbox and tick (an echo request comes back as its confirmation, any
// other command with the unknown-command status); the common and extended
// status blocks each tick; an armed watchdog the host stops triggering for
// kWatchdogMs ends the exchange with its error until the host stops the
// watchdog or takes its bus-on request back; a restart asked through the
// handshake takes kChannelInitMs and empties both mailboxes. Every
// millisecond of the board's clock is one bus cycle: the stack takes new
// outputs, its partner on the bus's other side (while the host is ready
// and the bus on) hands output image 0 back in input image 0 or answers
// with the test side's data, and a pending request for inputs gets them.
// With DMA on the images lie in the host's DMA buffers instead, which the
// chip reads and writes as a bus master at their 32-bit addresses. Each
// channel keeps a file area of its own.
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
  static constexpr uint32_t kHandOverMs = 100;  // an untaken confirmation's life
  static constexpr size_t kMaxAnswers = 8;
  static constexpr uint32_t kChannelInitMs = 300;
  static constexpr uint32_t kWatchdogMs = 1000;
  static constexpr uint32_t kFileAreaBytes = 64 * 1024;  // per channel
  static constexpr size_t kMaxFiles = 16;  // per channel, the module not counted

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

  // A channel's stack. An indication is a whole packet (40-byte header
  // with its length, then the data); it is refused (false) when the
  // channel runs no stack, its queue is full or the bytes do not make one
  // packet of at most 1600 bytes.
  bool indicate(uint32_t channel, const std::vector<uint8_t>& packet);
  // The partner answers with these bytes in place of the echo (empty:
  // echo again); a dropped partner is a bus error.
  void setPartnerData(uint32_t channel, const std::vector<uint8_t>& data);
  void dropPartner(uint32_t channel, bool dropped);
  bool channelReady(uint32_t channel);
  uint64_t busCycles(uint32_t channel);
  // The outputs the chip last read from the host's DMA buffer, and how
  // many times it wrote inputs there.
  std::vector<uint8_t> dmaOutputsSeen(uint32_t channel);
  uint64_t dmaInputsWritten(uint32_t channel);
  // The files a channel's file area holds (the module not counted).
  std::vector<std::string> channelFiles(uint32_t channel);

 private:
  struct File {
    std::string name;
    std::vector<uint8_t> bytes;
  };
  struct Channel {
    bool running = false;
    std::string file;  // the name it was downloaded under
    SimNetXImageInfo info;
    std::vector<uint8_t> image;
    // The stack.
    bool ready = false;
    uint32_t initLeftMs = 0;  // a restart under way
    bool hostReady = false, busOn = false, communicating = false, locked = false, dma = false;
    bool watchdogTripped = false;
    uint64_t lastTriggerMs = 0;
    uint32_t deviceWatchdog = 1;
    uint32_t error = 0, errorCount = 0;
    uint32_t cycles = 0, packets = 0, partnerAnswers = 0, busErrors = 0, indications = 0;
    std::vector<uint8_t> out, in;
    std::deque<std::vector<uint8_t>> answers;
    bool partnerDropped = false;
    std::vector<uint8_t> partnerData;
    std::vector<File> files;
    std::vector<uint8_t> dmaOutSeen;
    uint64_t dmaInWrites = 0;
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
  static void answerTo(std::deque<std::vector<uint8_t>>& queue, const uint8_t* request, uint32_t cmd, uint32_t state,
                       const void* data, uint32_t bytes);
  void startStack(uint32_t channel);
  void serveChannel(uint32_t channel, uint32_t elapsedMs, uint32_t cycles);
  void busCycle(uint32_t channel, uint32_t& netx, uint32_t host);
  void writeChannelStatus(uint32_t channel, uint32_t netx);
  // Area 0's image in the memory or, with DMA on, in the host's buffer
  // (null when the host gave no usable buffer).
  uint8_t* imageOf(uint32_t channel, bool input, uint32_t* bytes);
  bool hostMemory(uint32_t address, uint32_t bytes) const;
  uint8_t* channelBase(uint32_t channel) const;
  uint32_t startDownload(const uint8_t* data, uint32_t bytes, uint32_t* blockBytes);
  uint32_t downloadData(const uint8_t* data, uint32_t bytes);
  uint32_t finishDownload();
  bool stalledNow() const;
  void interrupt();
  void writeStatus();
  uint32_t netxFlags() const;
  void setNetxFlags(uint32_t v);
  static void setChannelFlags(uint8_t* area, uint32_t v);
  uint32_t hostFlags() const;
  const std::vector<uint8_t>* fileOf(uint32_t channel, const std::string& name) const;
  uint32_t storeFile();

  Place m_place;
  uint32_t m_dpmBytes;
  uint8_t* m_dpm = nullptr;
  Stage m_stage = Stage::Absent;
  unsigned m_startCountdown = 0;
  // The boot loader holds an accepted base firmware until the host took
  // its confirmation (since m_handOverSinceMs).
  bool m_handOver = false;
  uint64_t m_handOverSinceMs = 0;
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
  uint64_t m_nowMs = 0;  // the board's clock as the chip counts it
  uint64_t m_nsLeft = 0;  // of the millisecond under way
};
