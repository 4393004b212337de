/*
 * Simulates a communication chip behind a dual-port memory, from its loaders up to running
 * protocol stacks. The host writes packets, flags and registers; onTick() does nearly all the
 * work, stepping the start-up stages, then serving the system mailboxes, then each running channel
 * with its mailboxes, watchdog and bus cycles. Mailboxes and process images are handed over by
 * toggle bits: a side flips its bit, and differing bits mean something is waiting. Downloads
 * collect in one transfer and take effect only once complete and checked. Packet and image bytes
 * are put in place before the flags that announce them are stored.
 */
#include "SimNetX.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Board.h"
#include "netXDpm.h"
#include "sysLib.h"

extern "C" {
// One stall bit per chip: bit 0 the on-board one, bit 1 the right slot's, bit 2 the left slot's.
// It is read at every tick, so setting or clearing a bit acts at the next one.
uint32_t g_ulSimNetXStall = 0;
}

namespace dpm = netxdpm;
namespace ch = netxdpm::ch;

namespace {

// The fixed data in which the places differ. Channel starts are offsets into the dual-port memory;
// entries at or beyond channels are 0 and must not be used as areas. moduleMemory is the upper
// limit for a downloaded firmware or module image.
struct Model {
  const char* name;
  uint32_t dpmBytes;
  SimNetXImageKind baseKind;
  bool startsInRom;
  uint32_t channels;
  uint32_t channelStart[2];
  uint32_t channelBytes[2];
  uint32_t moduleMemory;
  uint32_t deviceNumber;
  uint32_t serialNumber;
  uint32_t stallBit;
};

// The on-board chip's second channel leaves 0x4204 to 0x423F alone: the
// shell's copy measurement writes there.
const Model kModels[] = {
    {"netX on-board", SimNetX::kOnboardDpmBytes, SimNetXImageKind::BaseFirmwareCifX, true, 2,
     {dpm::kLoadArea, 0x5000}, {0x2E00, 0x3000}, 1u << 20, 1250100, 21345, 1u << 0},
    {"netX XQ-NE right", SimNetX::kXqNeDpmBytes, SimNetXImageKind::BaseFirmwareComX, false, 1,
     {dpm::kLoadArea, 0}, {0x1E00, 0}, 512u << 10, 1541100, 30211, 1u << 1},
    {"netX XQ-NE left", SimNetX::kXqNeDpmBytes, SimNetXImageKind::BaseFirmwareComX, false, 1,
     {dpm::kLoadArea, 0}, {0x1E00, 0}, 512u << 10, 1541100, 30212, 1u << 2},
};

// The place's integer value is the index, so the order of kModels has to follow the enumerators of
// Place.
const Model& modelOf(SimNetX::Place p) { return kModels[static_cast<int>(p)]; }

void put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}
// Stored byte by byte, lowest first, so the layout depends neither on the host's byte order nor on
// the alignment of p: 0x12345678 becomes 78 56 34 12.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A name field of a packet: it must end inside its bytes.
bool nameOf(const uint8_t* p, size_t bytes, std::string* out) {
  // The search stops at the end of the field. Without it, assign() would read on into the
  // following bytes when a name has no terminator.
  const void* nul = std::memchr(p, 0, bytes);
  if (nul == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(p));
  return true;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Letters compare without case, so a file cannot be stored twice under spellings such as "A.NXD"
  // and "a.nxd". The casts matter because tolower() is undefined for negative char values.
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

constexpr uint32_t kHeaderBytes = 40;
// The data may fill what the header leaves of a mailbox packet. Lengths claimed by the host are
// checked against this before a handler uses them, so handlers can rely on len bytes being in the
// packet copy.
constexpr uint32_t kMaxData = dpm::kMailboxPacketBytes - kHeaderBytes;
constexpr uint32_t kOffLen = 16;
constexpr uint32_t kOffState = 24;
constexpr uint32_t kOffCmd = 28;

}  // namespace

SimNetX::SimNetX(Place place) : SimDevice(modelOf(place).name), m_place(place), m_dpmBytes(modelOf(place).dpmBytes) {}

SimNetX::~SimNetX() = default;

void SimNetX::boardBuilt() {
  Board* b = board();
  const uintptr_t regs = b != nullptr ? b->chipAddress(*this) : 0;
  if (regs == 0) return;
  // The board gives the address of the register page, which is the last page of the window; going
  // back by the rest of the window gives its start. With no address m_dpm is left alone, and
  // onTick() does nothing while it is null.
  m_dpm = reinterpret_cast<uint8_t*>(regs - (m_dpmBytes - dpm::kRegisterPageBytes));
  const int hwType = b->variant().hwType;
  if (m_place == Place::Onboard) {
    powerUp();
    return;
  }
  // The left slot's chip speaks for the file: its lines are printed once.
  std::vector<std::string> errors;
  const SimNetXFitting f = simNetXCardFitting(hwType, m_place == Place::Left ? &errors : nullptr);
  for (const std::string& e : errors) std::printf("SIM/NETX.INI: %s\n", e.c_str());
  if (!errors.empty()) std::fflush(stdout);
  const SimNetXSlotModule m = m_place == Place::Left ? f.left : f.right;
  const uint8_t rev = m_place == Place::Left ? f.leftRevision : f.rightRevision;
  if (m == SimNetXSlotModule::XqNe) {
    powerUp();
  } else if (m == SimNetXSlotModule::XqC || m == SimNetXSlotModule::XqP) {
    // No netX of its own: the module shows its identification word.
    const uint16_t w = (m == SimNetXSlotModule::XqC ? kXqCIdent : kXqPIdent) | static_cast<uint16_t>((rev & 0xF) << 8);
    put16(m_dpm, w);
  }
}

// Brings the chip to its power-on state: memory cleared, images and transfers forgotten, the
// system information block written anew. The register page is left out of the clearing, as it is
// served by read() and write().
void SimNetX::powerUp() {
  const Model& md = modelOf(m_place);
  std::memset(m_dpm, 0, m_dpmBytes - dpm::kRegisterPageBytes);
  m_answers.clear();
  m_transfer = Transfer{};
  m_handOver = false;
  clearChannels();
  m_baseImage.clear();
  m_baseFile.clear();
  m_baseInfo = SimNetXImageInfo{};
  put32(m_dpm + dpm::kDpmSize, m_dpmBytes);
  put32(m_dpm + dpm::kDeviceNumber, md.deviceNumber);
  put32(m_dpm + dpm::kSerialNumber, md.serialNumber);
  put16(m_dpm + dpm::kManufacturer, 1);
  put16(m_dpm + dpm::kDeviceClass, m_place == Place::Onboard ? 0x0003 : 0x0008);
  m_dpm[dpm::kHwRevision] = 3;
  put32(m_dpm + dpm::kDeviceId, md.deviceNumber);
  put32(m_dpm + dpm::kModuleMemoryBytes, md.moduleMemory);
  put32(m_dpm + dpm::kMailboxBytes, dpm::kMailboxPacketBytes);
  // Each table entry is 8 bytes, the start and then the length. A channel the chip does not have
  // gets 0 for both.
  for (uint32_t c = 0; c < 2; c++) {
    put32(m_dpm + dpm::kChannelAreas + 8 * c, c < md.channels ? md.channelStart[c] : 0);
    put32(m_dpm + dpm::kChannelAreas + 8 * c + 4, c < md.channels ? md.channelBytes[c] : 0);
  }
  // The on-board chip waits in its ROM loader for a boot loader image, while the slot modules
  // start with the boot loader already running and take packets from the first tick.
  if (md.startsInRom) {
    m_stage = Stage::RomLoader;
  } else {
    m_stage = Stage::BootLoader;
    std::memcpy(m_dpm + dpm::kCookie, "BOOT", 4);
    setNetxFlags((hostFlags() & (dpm::kNetxSendAck | dpm::kNetxRecvMailbox)) | dpm::kNetxReady);
  }
  writeStatus();
}

// Forgets the modules with their files, then clears what the host sees of them. Ident 0 belongs to
// the base firmware and is not touched; idents 1 and 2 are the channels'. The early return allows
// a call before the memory is known.
void SimNetX::clearChannels() {
  for (Channel& c : m_channels) c = Channel{};
  if (m_dpm == nullptr) return;
  // The stacks are gone: their channels answer no more.
  for (uint32_t c = 0; c < modelOf(m_place).channels; c++) setChannelFlags(channelBase(c), 0);
  std::memset(m_dpm + dpm::kChannelBlocks, 0, dpm::kChannelBlockBytes * dpm::kChannelBlockCount);
  for (uint32_t i = 1; i < 3; i++) writeIdent(i, nullptr);
}

// Without info the entry is just blanked. A name is cut to kIdentNameBytes - 1 characters and its
// length stored beside it, so a reader need not rely on a terminator.
void SimNetX::writeIdent(uint32_t index, const SimNetXImageInfo* info) {
  uint8_t* p = m_dpm + dpm::kIdents + index * dpm::kIdentBytes;
  std::memset(p, 0, dpm::kIdentBytes);
  if (info == nullptr) return;
  for (int k = 0; k < 4; k++) put16(p + dpm::kIdentVersion + 2 * k, info->version[k]);
  const size_t n = std::min<size_t>(info->name.size(), dpm::kIdentNameBytes - 1);
  p[dpm::kIdentNameLength] = static_cast<uint8_t>(n);
  std::memcpy(p + dpm::kIdentName, info->name.data(), n);
  put16(p + dpm::kIdentYear, info->year);
  p[dpm::kIdentMonth] = info->month;
  p[dpm::kIdentDay] = info->day;
}

// The acquire pairs with the host's flag write: once a flipped bit is seen, the packet written
// before it is seen as well.
uint32_t SimNetX::hostFlags() const { return __atomic_load_n(reinterpret_cast<uint32_t*>(m_dpm + dpm::kHostFlags), __ATOMIC_ACQUIRE); }
uint32_t SimNetX::netxFlags() const { return __atomic_load_n(reinterpret_cast<uint32_t*>(m_dpm + dpm::kNetxFlags), __ATOMIC_ACQUIRE); }
// The release makes everything written to the memory so far visible before the new flags. Fill a
// mailbox first and call this afterwards.
void SimNetX::setNetxFlags(uint32_t v) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(m_dpm + dpm::kNetxFlags), v, __ATOMIC_RELEASE);
}
void SimNetX::setChannelFlags(uint8_t* area, uint32_t v) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(area + ch::kNetxFlags), v, __ATOMIC_RELEASE);
}

// Derives the host's status words from the flags. The send mailbox is free when the chip is ready
// and both sides' send bits agree. The receive count adds the packet still lying in the mailbox to
// those queued: two queued and one not yet taken give 3.
void SimNetX::writeStatus() {
  const uint32_t f = netxFlags();
  const uint32_t h = hostFlags();
  put16(m_dpm + dpm::kSendMailboxFree,
        (f & dpm::kNetxReady) && ((f ^ h) & dpm::kHostSendMailbox) == 0 ? 1 : 0);
  put16(m_dpm + dpm::kRecvMailboxCount,
        static_cast<uint16_t>(m_answers.size() + (((f ^ h) & dpm::kNetxRecvMailbox) != 0 ? 1 : 0)));
  put32(m_dpm + dpm::kChannelCount, m_stage == Stage::Running ? modelOf(m_place).channels : 0);
}

// The base firmware takes a few ticks to come up; meanwhile the system
// channel is silent and byte 0 is cleared.
void SimNetX::startBaseFirmware() {
  // Drops everything that belonged to the former run, but keeps the base image, its name and its
  // info, since becomeRunning() and later directory requests need them.
  m_handOver = false;
  std::memset(m_dpm + dpm::kCookie, 0, 4);
  setNetxFlags(netxFlags() & ~dpm::kNetxReady);
  m_answers.clear();
  m_transfer = Transfer{};
  clearChannels();
  m_stage = Stage::Starting;
  m_startCountdown = kStartTicks;
  writeStatus();
}

// Ends the start-up. Copying the host's mailbox bits makes both pairs agree, so a packet the host
// posted during the start is dropped rather than served. The cookie is in place before ready is
// set.
void SimNetX::becomeRunning() {
  m_stage = Stage::Running;
  writeIdent(0, &m_baseInfo);
  std::memcpy(m_dpm + dpm::kCookie, "netX", 4);
  // Both mailboxes start empty: the chip's bits follow the host's.
  setNetxFlags((hostFlags() & (dpm::kNetxSendAck | dpm::kNetxRecvMailbox)) | dpm::kNetxReady);
  writeStatus();
  interrupt();
}

uint32_t SimNetX::read(uint32_t off, unsigned width) {
  // Registers answer to 32-bit accesses only; other widths, and accesses while the chip is absent,
  // take the undefined path.
  if (m_stage == Stage::Absent || width != 4) return undefinedRead(off, width);
  switch (off) {
    case dpm::kRegReset:
      return 0;
    case dpm::kRegIrqEnable:
      return m_irqEnabled ? 1 : 0;
    case dpm::kRegIrqStatus:
      return m_irqStatus;
    case dpm::kRegRomLoad:
      return m_romState;
    default:
      return undefinedRead(off, width);
  }
}

void SimNetX::write(uint32_t off, uint32_t val, unsigned width) {
  if (m_stage == Stage::Absent || width != 4) {
    undefinedWrite(off, val, width);
    return;
  }
  switch (off) {
    case dpm::kRegReset:
      if (val != dpm::kResetSystem) {
        violation("reset register written with 0x%x", val);
        return;
      }
      // The reset itself is done by onTick(), so on a stalled chip it stays pending until the
      // stall ends.
      m_resetPending = true;
      // The system channel goes silent at once; the host waits for it.
      setNetxFlags(netxFlags() & ~dpm::kNetxReady);
      return;
    case dpm::kRegIrqEnable:
      m_irqEnabled = (val & 1) != 0;
      return;
    case dpm::kRegIrqStatus:
      // Writing a 1 clears that bit and writing a 0 leaves it: status 1 written with 1 becomes 0.
      m_irqStatus &= ~val;
      return;
    case dpm::kRegRomLoad:
      if (m_stage != Stage::RomLoader) {
        m_romState = dpm::kRomRefused;
        return;
      }
      // The value written is the image's length in bytes. The host must have put the image into
      // the load area before, because the next served tick reads it there; meanwhile the state
      // register says busy.
      m_romLoadBytes = val;
      m_romLoadPending = true;
      m_romState = dpm::kRomBusy;
      return;
    default:
      undefinedWrite(off, val, width);
  }
}

bool SimNetX::stalledNow() const {
  return m_testStalled || (__atomic_load_n(&g_ulSimNetXStall, __ATOMIC_RELAXED) & modelOf(m_place).stallBit) != 0;
}

// An XQ-NE has no line of its own: the host polls it.
void SimNetX::interrupt() {
  // With interrupts disabled the status bit is not set either, so enabling them later does not
  // bring up an old event.
  if (!m_irqEnabled || m_place != Place::Onboard) return;
  m_irqStatus |= 1;
  m_irqs++;
  raiseIrq();
}

void SimNetX::onTick(uint64_t) {
  if (m_stage == Stage::Absent || m_dpm == nullptr) return;
  // The board's clock runs on while the chip is stalled; the bus cycles
  // that pass then are lost, not made up later.
  const int rate = sysClkRateGet();
  // The remainder below a millisecond is carried over so the clock does not drift. At 60 ticks/s a
  // tick is 16666666 ns: the first gives 16 ms and leaves 666666 ns, the second sums to 17333332
  // ns and gives 17 ms. Without a valid rate a tick counts as 1 ms.
  m_nsLeft += rate > 0 ? 1000000000ull / static_cast<uint64_t>(rate) : 1000000ull;
  const uint32_t elapsedMs = static_cast<uint32_t>(m_nsLeft / 1000000ull);
  m_nsLeft %= 1000000ull;
  // Advanced ahead of the stall check, so limits measured against m_nowMs, the hand-over and the
  // channel watchdog, go on running during a stall.
  m_nowMs += elapsedMs;
  if (stalledNow()) return;
  if (m_resetPending) {
    m_resetPending = false;
    // A system reset restarts what runs: the base firmware without its
    // modules; the loaders stay as they are.
    if (m_stage == Stage::Running || m_stage == Stage::Starting) {
      startBaseFirmware();
    } else {
      // The boot loader comes back ready with empty mailboxes; the ROM loader has no packet
      // service and so shows no flags.
      setNetxFlags(m_stage == Stage::BootLoader
                       ? ((hostFlags() & (dpm::kNetxSendAck | dpm::kNetxRecvMailbox)) | dpm::kNetxReady)
                       : 0);
      m_answers.clear();
      m_transfer = Transfer{};
      m_handOver = false;
      writeStatus();
      interrupt();
    }
    return;
  }
  if (m_handOver && m_stage == Stage::BootLoader) {
    // The confirmation of the last block goes out first; the chip
    // restarts once the host took it.
    const bool taken = m_answers.empty() && ((netxFlags() ^ hostFlags()) & dpm::kNetxRecvMailbox) == 0;
    if (taken || m_nowMs - m_handOverSinceMs >= kHandOverMs) {
      startBaseFirmware();
      return;
    }
  }
  if (m_stage == Stage::Starting) {
    if (m_startCountdown > 0) m_startCountdown--;
    if (m_startCountdown == 0) becomeRunning();
    return;
  }
  if (m_stage == Stage::RomLoader) {
    if (!m_romLoadPending) return;
    m_romLoadPending = false;
    const uint32_t area = dpm::kLoadAreaBytes;
    SimNetXImageInfo info;
    const uint8_t* p = m_dpm + dpm::kLoadArea;
    // The length is tested first, so the image reader is not given a range that goes beyond the
    // load area.
    SimNetXImageError e = m_romLoadBytes <= area ? simNetXReadImage(p, p + m_romLoadBytes, &info)
                                                 : SimNetXImageError::Length;
    // A well-formed image of another kind is refused here: the ROM loader starts nothing but a
    // boot loader.
    if (e == SimNetXImageError::None && info.kind != SimNetXImageKind::BootLoader) e = SimNetXImageError::Header;
    if (e != SimNetXImageError::None) {
      m_romState = dpm::kRomRefused;
      put32(m_dpm + dpm::kLoadStatus, e == SimNetXImageError::Crc ? dpm::kStatusChecksum : dpm::kStatusFileType);
      interrupt();
      return;
    }
    m_romState = dpm::kRomDone;
    m_stage = Stage::BootLoader;
    put32(m_dpm + dpm::kLoadStatus, 0);
    std::memcpy(m_dpm + dpm::kCookie, "BOOT", 4);
    // Ready goes up after the cookie and load status are written, so a host that sees it finds
    // both in place.
    setNetxFlags((hostFlags() & (dpm::kNetxSendAck | dpm::kNetxRecvMailbox)) | dpm::kNetxReady);
    writeStatus();
    interrupt();
    return;
  }
  serveMailboxes();
  if (m_stage != Stage::Running) return;
  // One bus cycle a millisecond, but at most 16 a tick: a 17 ms tick runs 16 cycles. The channel's
  // restart timer still gets the full 17 ms.
  for (uint32_t c = 0; c < modelOf(m_place).channels; c++)
    if (m_channels[c].running) serveChannel(c, elapsedMs, std::min<uint32_t>(elapsedMs, 16));
}

// Takes at most one packet from the host and hands over at most one answer per tick. Often both
// happen in the same tick, the answer just made going straight into the receive mailbox when that
// is empty.
void SimNetX::serveMailboxes() {
  bool changed = false;
  uint32_t f = netxFlags();
  const uint32_t h = hostFlags();
  // With the answer queue full the packet stays where it is and its bit unanswered. The host then
  // sees the mailbox as not free, which holds it back without losing anything.
  if (((f ^ h) & dpm::kHostSendMailbox) != 0 && m_answers.size() < kMaxAnswers) {
    uint8_t packet[dpm::kMailboxPacketBytes];
    // Copied before the bit is flipped, because from then on the host may write its next packet
    // into the mailbox.
    std::memcpy(packet, m_dpm + dpm::kSendMailbox, sizeof packet);
    f ^= dpm::kNetxSendAck;
    setNetxFlags(f);
    changed = true;
    m_packets++;
    const uint32_t len = get32(packet + kOffLen);
    if (len > kMaxData) {
      answer(packet, get32(packet + kOffCmd) + dpm::kAnswerBit, dpm::kStatusInvalidParameter, nullptr, 0);
    } else {
      handle(packet, len);
    }
    // Counts down to a stall requested by the test side; -1 means none. The packet that reaches 0
    // is still handled, but its answer stays queued, since the hand-over below is skipped once
    // stalled.
    if (m_stallAfter > 0 && --m_stallAfter == 0) {
      m_stallAfter = -1;
      m_testStalled = true;
    }
  }
  // Equal receive bits mean the host took the previous answer; overwriting the mailbox earlier
  // would destroy a packet it has yet to read.
  if (!m_testStalled && !m_answers.empty() && ((f ^ h) & dpm::kNetxRecvMailbox) == 0) {
    const std::vector<uint8_t>& a = m_answers.front();
    std::memcpy(m_dpm + dpm::kRecvMailbox, a.data(), a.size());
    m_answers.pop_front();
    f ^= dpm::kNetxRecvMailbox;
    setNetxFlags(f);
    changed = true;
  }
  writeStatus();
  if (changed) interrupt();
}

void SimNetX::answer(const uint8_t* request, uint32_t cmd, uint32_t state, const void* data, uint32_t bytes) {
  answerTo(m_answers, request, cmd, state, data, bytes);
}

void SimNetX::answerTo(std::deque<std::vector<uint8_t>>& queue, const uint8_t* request, uint32_t cmd, uint32_t state,
                       const void* data, uint32_t bytes) {
  std::vector<uint8_t> a(kHeaderBytes + bytes);
  // The request's header is the template, so whatever else the sender put there comes back to it.
  // Length, state and command are then replaced. The request must therefore hold at least
  // kHeaderBytes.
  std::memcpy(a.data(), request, kHeaderBytes);
  put32(a.data() + kOffLen, bytes);
  put32(a.data() + kOffState, state);
  put32(a.data() + kOffCmd, cmd);
  if (bytes != 0) std::memcpy(a.data() + kHeaderBytes, data, bytes);
  queue.push_back(std::move(a));
}

// Runs one system packet and queues exactly one answer. A case either answers and returns, or
// breaks to the common answer at the end; the commands that need the base firmware break when it
// is not running and are told so, others get the unknown-command state.
void SimNetX::handle(const uint8_t* packet, uint32_t len) {
  const uint32_t cmd = get32(packet + kOffCmd);
  const uint8_t* d = packet + kHeaderBytes;
  const uint32_t reply = cmd + dpm::kAnswerBit;
  const bool running = m_stage == Stage::Running;
  switch (cmd) {
    case dpm::kCmdDownloadReq: {
      uint32_t block = 0;
      const uint32_t s = startDownload(d, len, &block);
      uint8_t out[4];
      put32(out, block);
      // The block size is sent only on success; a refused start gives an answer without data.
      answer(packet, reply, s, out, s == 0 ? 4 : 0);
      return;
    }
    case dpm::kCmdDownloadDataReq:
      answer(packet, reply, downloadData(d, len), nullptr, 0);
      return;
    case dpm::kCmdDownloadAbortReq:
      // Succeeds even when no transfer is open, so the host can send it at any time to get to a
      // known state.
      m_transfer = Transfer{};
      answer(packet, reply, 0, nullptr, 0);
      return;
    case dpm::kCmdSecurityReq: {
      if (!running) break;
      if (len != 4) {
        answer(packet, reply, dpm::kStatusInvalidParameter, nullptr, 0);
        return;
      }
      const std::vector<uint8_t> z = securityZone(get32(d));
      answer(packet, reply, z.empty() ? dpm::kStatusInvalidParameter : 0, z.data(), static_cast<uint32_t>(z.size()));
      return;
    }
    case dpm::kCmdDirListReq: {
      if (!running) break;
      if (len != 8) {
        answer(packet, reply, dpm::kStatusInvalidParameter, nullptr, 0);
        return;
      }
      // Index 0 is the firmware or module and 1 upwards are the channel's files. With a module and
      // two files, indexes 0 to 2 give entries and 3 gives no-more-entries, which is how a host
      // finds the end. The word at byte 20 is 1 for the image and 2 for a file.
      const uint32_t channel = get32(d);
      const uint32_t index = get32(d + 4);
      const std::vector<uint8_t>* image = nullptr;
      std::string name;
      if (channel == dpm::kSystemChannel && !m_baseImage.empty()) {
        image = &m_baseImage;
        name = m_baseFile;
      } else if (channel < channelCount() && m_channels[channel].running) {
        // The module first, then the channel's files.
        const Channel& c = m_channels[channel];
        if (index >= 1 && index - 1 < c.files.size()) {
          uint8_t out[24] = {};
          const File& f = c.files[index - 1];
          // At most 15 characters go into the 16-byte field; out starts zeroed, so the name is
          // terminated in any case.
          std::memcpy(out, f.name.data(), std::min<size_t>(f.name.size(), 15));
          put32(out + 16, static_cast<uint32_t>(f.bytes.size()));
          put32(out + 20, 2);
          answer(packet, reply, 0, out, sizeof out);
          return;
        }
        image = &c.image;
        name = c.file;
      } else if (channel != dpm::kSystemChannel && channel >= channelCount()) {
        answer(packet, reply, dpm::kStatusInvalidChannel, nullptr, 0);
        return;
      }
      if (image == nullptr || index != 0) {
        answer(packet, reply, dpm::kStatusNoMoreEntries, nullptr, 0);
        return;
      }
      uint8_t out[24] = {};
      std::memcpy(out, name.data(), std::min<size_t>(name.size(), 15));
      put32(out + 16, static_cast<uint32_t>(image->size()));
      put32(out + 20, 1);
      answer(packet, reply, 0, out, sizeof out);
      return;
    }
    case dpm::kCmdUploadReq: {
      if (!running) break;
      std::string name;
      // The data is the channel word and a 16-byte name, 20 bytes in all.
      if (len != 20 || !nameOf(d + 4, 16, &name)) {
        answer(packet, reply, dpm::kStatusInvalidParameter, nullptr, 0);
        return;
      }
      const std::vector<uint8_t>* image = fileOf(get32(d), name);
      if (image == nullptr) {
        answer(packet, reply, dpm::kStatusFileName, nullptr, 0);
        return;
      }
      uint8_t out[8];
      put32(out, static_cast<uint32_t>(image->size()));
      put32(out + 4, dpm::kDownloadBlockBytes);
      answer(packet, reply, 0, out, sizeof out);
      return;
    }
    case dpm::kCmdUploadDataReq: {
      if (!running) break;
      std::string name;
      // Three words, channel, offset and byte count, and a 16-byte name make 28. As each request
      // carries all of it, the chip keeps no upload state, and blocks may be read in any order or
      // repeatedly.
      if (len != 28 || !nameOf(d + 12, 16, &name)) {
        answer(packet, reply, dpm::kStatusInvalidParameter, nullptr, 0);
        return;
      }
      const std::vector<uint8_t>* image = fileOf(get32(d), name);
      const uint32_t offset = get32(d + 4);
      const uint32_t bytes = get32(d + 8);
      // The offset is checked before the subtraction so that it cannot wrap. For a 1000-byte file,
      // offset 900 with 200 bytes is refused as only 100 are left; offset 1000 with 0 bytes is
      // accepted.
      if (image == nullptr || offset > image->size() || bytes > dpm::kDownloadBlockBytes ||
          bytes > image->size() - offset) {
        answer(packet, reply, dpm::kStatusTransfer, nullptr, 0);
        return;
      }
      answer(packet, reply, 0, image->data() + offset, bytes);
      return;
    }
    default:
      break;
  }
  answer(packet, reply, (cmd == dpm::kCmdSecurityReq || cmd == dpm::kCmdDirListReq || cmd == dpm::kCmdUploadReq ||
                         cmd == dpm::kCmdUploadDataReq)
                            ? dpm::kStatusNotReady
                            : dpm::kStatusUnknownCommand,
         nullptr, 0);
}

// Looks a name up among the base firmware, a channel's module and its files, and gives null when
// there is none. The pointer goes into the chip's own storage, so use it before anything changes
// the images or the file list.
const std::vector<uint8_t>* SimNetX::fileOf(uint32_t channel, const std::string& name) const {
  if (channel == dpm::kSystemChannel) return !m_baseImage.empty() && sameName(m_baseFile, name) ? &m_baseImage : nullptr;
  if (channel >= channelCount() || !m_channels[channel].running) return nullptr;
  const Channel& c = m_channels[channel];
  if (sameName(c.file, name)) return &c.image;
  for (const File& f : c.files)
    if (sameName(f.name, name)) return &f.bytes;
  return nullptr;
}

// Opens a transfer. Dropping the old one comes first, so even a refused request ends a download in
// progress. The 28 bytes are mode, channel, total length and name. On success *blockBytes is set;
// on failure it is left alone.
uint32_t SimNetX::startDownload(const uint8_t* d, uint32_t len, uint32_t* blockBytes) {
  m_transfer = Transfer{};
  std::string name;
  if (len != 28 || !nameOf(d + 12, 16, &name)) return dpm::kStatusInvalidParameter;
  const uint32_t mode = get32(d);
  const uint32_t channel = get32(d + 4);
  const uint32_t total = get32(d + 8);
  if (mode == dpm::kModeModule) {
    if (m_stage != Stage::Running) return dpm::kStatusNotReady;
    // Whether the channel already runs a module is not tested here but in finishDownload(), after
    // the image has been received and checked.
    if (channel >= modelOf(m_place).channels) return dpm::kStatusInvalidChannel;
  } else if (mode == dpm::kModeConfig || mode == dpm::kModeFile) {
    // A file for a channel's file area: the channel runs a module, the
    // file does not take the module's name, and it fits what is left.
    if (m_stage != Stage::Running) return dpm::kStatusNotReady;
    if (channel >= modelOf(m_place).channels || !m_channels[channel].running) return dpm::kStatusInvalidChannel;
    const Channel& c = m_channels[channel];
    if (sameName(c.file, name)) return dpm::kStatusFileName;
    if (total == 0) return dpm::kStatusFileLength;
    size_t used = 0;
    bool replaces = false;
    for (const File& f : c.files) {
      if (sameName(f.name, name)) {
        // A file of the same name is going to be replaced, so its bytes do not count as used and
        // it needs no new entry. It does still occupy memory until the new one is complete.
        replaces = true;
        continue;
      }
      used += f.bytes.size();
    }
    // The difference cannot wrap: a file is stored only after passing this check, so the sum of
    // the others stays within the area.
    if (total > kFileAreaBytes - used || (!replaces && c.files.size() >= kMaxFiles))
      return dpm::kStatusInsufficientMemory;
    m_transfer.active = true;
    m_transfer.mode = mode;
    m_transfer.channel = channel;
    m_transfer.total = total;
    m_transfer.name = name;
    m_transfer.bytes.reserve(total);
    *blockBytes = dpm::kDownloadBlockBytes;
    return 0;
  } else if (mode == 1) {
    // The base firmware comes through the boot loader only.
    if (m_stage != Stage::BootLoader) return dpm::kStatusFileType;
  } else {
    return dpm::kStatusInvalidParameter;
  }
  // Applies to firmware and module images alike: shorter than the header cannot be an image, and
  // longer than the chip's module memory has no room.
  if (total < kSimNetXImageHeaderBytes) return dpm::kStatusFileLength;
  if (total > modelOf(m_place).moduleMemory) return dpm::kStatusInsufficientMemory;
  m_transfer.active = true;
  m_transfer.mode = mode;
  m_transfer.channel = channel;
  m_transfer.total = total;
  m_transfer.name = name;
  m_transfer.bytes.reserve(total);
  *blockBytes = dpm::kDownloadBlockBytes;
  return 0;
}

uint32_t SimNetX::downloadData(const uint8_t* d, uint32_t len) {
  // A block without an open transfer, or too short for its sequence word, is refused without
  // touching the state.
  if (!m_transfer.active || len < 4) return dpm::kStatusTransfer;
  const uint32_t seq = get32(d);
  const uint32_t n = len - 4;
  // Blocks must come in sequence and must not go beyond the announced total. With 1000 announced
  // and 900 received, a block of 101 bytes ends the transfer, and the host has to start again from
  // the beginning.
  if (seq != m_transfer.sequence || n > dpm::kDownloadBlockBytes || n > m_transfer.total - m_transfer.bytes.size()) {
    m_transfer = Transfer{};
    return dpm::kStatusTransfer;
  }
  m_transfer.bytes.insert(m_transfer.bytes.end(), d + 4, d + 4 + n);
  m_transfer.sequence++;
  if (m_transfer.bytes.size() < m_transfer.total) return 0;
  // The last block's answer carries the verdict on the whole image, so a host must check that
  // state and not just the earlier ones. The transfer is closed whatever the result.
  const uint32_t s = finishDownload();
  m_transfer = Transfer{};
  return s;
}

// The whole image is here: it is checked before anything that runs
// changes.
uint32_t SimNetX::finishDownload() {
  // Files are stored as they are; only firmware and modules go through the image reader.
  if (m_transfer.mode == dpm::kModeConfig || m_transfer.mode == dpm::kModeFile) return storeFile();
  const std::vector<uint8_t>& b = m_transfer.bytes;
  SimNetXImageInfo info;
  const SimNetXImageError e = simNetXReadImage(b.data(), b.data() + b.size(), &info);
  if (e == SimNetXImageError::Crc) return dpm::kStatusChecksum;
  if (e == SimNetXImageError::Length || e == SimNetXImageError::TooShort) return dpm::kStatusFileLength;
  if (e != SimNetXImageError::None) return dpm::kStatusFileType;
  if (m_transfer.mode == 1) {
    // The image must be of the kind made for this place: an on-board firmware is refused in a slot
    // and the other way round.
    if (info.kind != modelOf(m_place).baseKind) return dpm::kStatusFileType;
    m_baseImage = b;
    m_baseInfo = info;
    m_baseFile = m_transfer.name;
    // Only marks the restart. onTick() does it later, because starting at once would clear the
    // answer queue and with it the confirmation of this block.
    m_handOver = true;
    m_handOverSinceMs = m_nowMs;
    return 0;
  }
  if (info.kind != SimNetXImageKind::Module) return dpm::kStatusFileType;
  // The image names its own channel, which has to agree with the one the host asked for.
  if (info.channel != m_transfer.channel) return dpm::kStatusInvalidChannel;
  Channel& c = m_channels[m_transfer.channel];
  // A running module is not replaced; it takes a restart of the base firmware to free the channel.
  // The state tells the host whether its own module is already there or a different one.
  if (c.running) return sameName(c.file, m_transfer.name) ? dpm::kStatusModuleRunning : dpm::kStatusChannelTaken;
  c.running = true;
  c.file = m_transfer.name;
  c.info = info;
  c.image = b;
  uint8_t* blk = m_dpm + dpm::kChannelBlocks + m_transfer.channel * dpm::kChannelBlockBytes;
  std::memset(blk, 0, dpm::kChannelBlockBytes);
  blk[dpm::kBlockType] = dpm::kBlockTypeCommunication;
  blk[dpm::kBlockChannel] = static_cast<uint8_t>(m_transfer.channel);
  put16(blk + dpm::kBlockCommunicationClass, info.communicationClass);
  put16(blk + dpm::kBlockProtocolClass, info.protocolClass);
  put32(blk + dpm::kBlockProtocolStack, info.protocolStack);
  writeIdent(1 + m_transfer.channel, &info);
  // Comes after c.info is set, because the first status written by startStack() shows the protocol
  // stack from it.
  startStack(m_transfer.channel);
  return 0;
}

// The file replaces one of the same name; the module stays what it is.
uint32_t SimNetX::storeFile() {
  Channel& c = m_channels[m_transfer.channel];
  if (!c.running) return dpm::kStatusInvalidChannel;
  for (File& f : c.files) {
    if (sameName(f.name, m_transfer.name)) {
      // Only the bytes change; the entry keeps the spelling of the name under which it was first
      // stored.
      f.bytes = m_transfer.bytes;
      return 0;
    }
  }
  c.files.push_back(File{m_transfer.name, m_transfer.bytes});
  return 0;
}

std::vector<uint8_t> SimNetX::securityZone(uint32_t zone) const {
  // An unknown zone gives an empty vector, which handle() turns into the invalid-parameter state.
  if (zone < 1 || zone > 3) return {};
  const Model& md = modelOf(m_place);
  std::vector<uint8_t> z(dpm::kSecurityZoneBytes, 0);
  z[0] = static_cast<uint8_t>(zone);
  if (zone == 1) {
    put32(z.data() + 4, md.deviceNumber);
    put32(z.data() + 8, md.serialNumber);
    put16(z.data() + 12, 1);
  } else if (zone == 2) {
    // The place's number is added to the last byte, so two chips on the same board have different
    // addresses.
    const uint8_t mac[6] = {0x00, 0x02, 0xA2, 0x4E, 0x58, static_cast<uint8_t>(0x10 + static_cast<int>(m_place))};
    std::memcpy(z.data() + 4, mac, 6);
  } else {
    std::memcpy(z.data() + 4, "user zone", 9);
  }
  return z;
}

// There is no range check here: channel must be below the model's channel count, since unused
// entries have start 0 and would give the beginning of the system area.
uint8_t* SimNetX::channelBase(uint32_t channel) const {
  return m_dpm + modelOf(m_place).channelStart[channel];
}

// A module starts its channel's stack: the area is the stack's again,
// empty images, both mailboxes empty, the bus off.
void SimNetX::startStack(uint32_t channel) {
  const Model& md = modelOf(m_place);
  Channel& c = m_channels[channel];
  uint8_t* a = channelBase(channel);
  std::memset(a, 0, md.channelBytes[channel]);
  // Two equal images share what follows the fixed blocks, each rounded down to a multiple of 256.
  // If 0x2500 bytes were left, half would be 0x1280 and each image 0x1200.
  const uint32_t imageBytes = ((md.channelBytes[channel] - ch::kImages) / 2) & ~0xFFu;
  put32(a + ch::kOutOffset, ch::kImages);
  put32(a + ch::kOutBytes, imageBytes);
  put32(a + ch::kInOffset, ch::kImages + imageBytes);
  put32(a + ch::kInBytes, imageBytes);
  c.ready = true;
  c.initLeftMs = 0;
  c.hostReady = c.busOn = c.communicating = c.locked = c.dma = false;
  c.watchdogTripped = false;
  c.lastTriggerMs = m_nowMs;
  // Starts at 1 because 0 in the host's cell means that the watchdog is off.
  c.deviceWatchdog = 1;
  c.error = 0;
  c.out.assign(imageBytes, 0);
  c.in.assign(imageBytes, 0);
  c.answers.clear();
  put32(a + ch::kDeviceWatchdog, c.deviceWatchdog);
  // The area was zeroed, the host's flags with it, so the toggle bits agree and nothing is
  // pending. Ready is the only flag set, stored after the offsets are in place.
  setChannelFlags(a, ch::kReady);
  writeChannelStatus(channel, ch::kReady);
}

bool SimNetX::hostMemory(uint32_t address, uint32_t bytes) const {
  // The range must lie above 0 and end by 0x80000000; subtracting keeps the test free of overflow.
  // Address 0x7FFFFF00 with 0x200 bytes is refused, since only 0x100 remain.
  if (address == 0 || address >= 0x80000000u || bytes > 0x80000000u - address) return false;
  Board* b = board();
  if (b == nullptr) return false;
  // Never a chip's registers or memory: the buffers are the host's.
  const Board::Window* w = nullptr;
  b->findRegion(address, &w);
  if (w != nullptr) return false;
  b->findRegion(uintptr_t(address) + bytes - 1, &w);
  return w == nullptr;
}

// Finds where the host keeps an image: in the channel's area, or in its own buffer when DMA is on.
// The address and size cells are checked again at each use because the host can rewrite them; null
// means the buffer is not usable now, and the caller then leaves the exchange unanswered.
uint8_t* SimNetX::imageOf(uint32_t channel, bool input, uint32_t* bytes) {
  const Channel& c = m_channels[channel];
  uint8_t* a = channelBase(channel);
  const uint32_t size = static_cast<uint32_t>(c.out.size());
  *bytes = size;
  if (!c.dma) return a + get32(a + (input ? ch::kInOffset : ch::kOutOffset));
  const uint32_t address = get32(a + (input ? ch::kDmaInAddress : ch::kDmaOutAddress));
  const uint32_t given = get32(a + (input ? ch::kDmaInBytes : ch::kDmaOutBytes));
  if (given < size || !hostMemory(address, size)) return nullptr;
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

void SimNetX::serveChannel(uint32_t channel, uint32_t elapsedMs, uint32_t cycles) {
  Channel& c = m_channels[channel];
  uint8_t* a = channelBase(channel);
  // One snapshot of the host's flags serves the whole pass. Changes to f stay local until the end,
  // where a single store publishes them after mailboxes, images and status have been written.
  const uint32_t host = __atomic_load_n(reinterpret_cast<uint32_t*>(a + ch::kHostFlags), __ATOMIC_ACQUIRE);
  uint32_t f = __atomic_load_n(reinterpret_cast<uint32_t*>(a + ch::kNetxFlags), __ATOMIC_ACQUIRE);
  const uint32_t before = f;
  if (c.initLeftMs > 0) {
    // Stops at 0 instead of wrapping when a tick is longer than the time left. Until then the
    // channel is not ready and its requests wait.
    c.initLeftMs = elapsedMs >= c.initLeftMs ? 0 : c.initLeftMs - elapsedMs;
    if (c.initLeftMs == 0) {
      c.ready = true;
      c.lastTriggerMs = m_nowMs;
      f |= ch::kReady;
    }
  } else if (((host ^ f) & ch::kChannelInit) != 0) {
    // A restart: the stack drops what it holds, both mailboxes are empty
    // (the chip's bits follow the host's) and the bus goes off.
    f ^= ch::kChannelInit;
    f = (f & ~(ch::kReady | ch::kSendBit | ch::kRecvBit | ch::kHostReady | ch::kBusOn | ch::kCommunicating)) |
        (host & (ch::kSendBit | ch::kRecvBit));
    c.ready = false;
    c.initLeftMs = kChannelInitMs;
    c.answers.clear();
    c.hostReady = c.busOn = c.communicating = false;
  }
  if (c.ready) {
    // The host's requests.
    c.hostReady = (host & ch::kHostReady) != 0;
    // A tripped watchdog keeps the bus off until the host either disarms it or withdraws its
    // bus-on request. Merely triggering again is not enough.
    if (c.watchdogTripped && (get32(a + ch::kHostWatchdog) == 0 || (host & ch::kBusOn) == 0)) {
      c.watchdogTripped = false;
      if (c.error == dpm::kCommErrorWatchdog) c.error = 0;
      c.lastTriggerMs = m_nowMs;
    }
    c.busOn = (host & ch::kBusOn) != 0 && !c.watchdogTripped;
    c.locked = (host & ch::kConfigLock) != 0;
    if ((host & ch::kDmaOn) != 0 && !c.dma) {
      const uint32_t inAddr = get32(a + ch::kDmaInAddress), outAddr = get32(a + ch::kDmaOutAddress);
      const uint32_t need = static_cast<uint32_t>(c.out.size());
      // Both buffers must hold a full image and lie in host memory before DMA starts; with one of
      // them wrong, neither is used.
      if (get32(a + ch::kDmaInBytes) >= need && get32(a + ch::kDmaOutBytes) >= need && hostMemory(inAddr, need) &&
          hostMemory(outAddr, need)) {
        c.dma = true;
        if (c.error == dpm::kCommErrorDmaAddress) c.error = 0;
      } else if (c.error != dpm::kCommErrorDmaAddress) {
        violation("channel %u: DMA buffers at 0x%x and 0x%x are no host memory for %u bytes", channel, inAddr, outAddr,
                  need);
        c.error = dpm::kCommErrorDmaAddress;
        c.errorCount++;
      }
    } else if ((host & ch::kDmaOn) == 0) {
      c.dma = false;
    }
    // The watchdog: armed while the host's cell is not 0; each copy of
    // the stack's cell into it is a trigger.
    const uint32_t hostWd = get32(a + ch::kHostWatchdog);
    if (hostWd == 0) {
      // Kept current while disarmed, so the host gets the full time from the moment it arms the
      // watchdog.
      c.lastTriggerMs = m_nowMs;
    } else if (hostWd == c.deviceWatchdog) {
      // Skips 0 on overflow, from 0xFFFFFFFF to 1, since a host copying a 0 would disarm the
      // watchdog.
      c.deviceWatchdog = c.deviceWatchdog + 1 == 0 ? 1 : c.deviceWatchdog + 1;
      put32(a + ch::kDeviceWatchdog, c.deviceWatchdog);
      c.lastTriggerMs = m_nowMs;
    } else if (!c.watchdogTripped && m_nowMs - c.lastTriggerMs > kWatchdogMs) {
      c.watchdogTripped = true;
      c.busOn = c.communicating = false;
      c.error = dpm::kCommErrorWatchdog;
      c.errorCount++;
    }
    if (!c.busOn || !c.hostReady) c.communicating = false;
    // One packet each way.
    if (((f ^ host) & ch::kSendBit) != 0 && c.answers.size() < kMaxAnswers) {
      uint8_t packet[dpm::kMailboxPacketBytes];
      std::memcpy(packet, a + ch::kSendMailbox, sizeof packet);
      f ^= ch::kSendBit;
      c.packets++;
      const uint32_t len = get32(packet + kOffLen);
      const uint32_t cmd = get32(packet + kOffCmd);
      if (len > kMaxData)
        answerTo(c.answers, packet, cmd + dpm::kAnswerBit, dpm::kStatusInvalidParameter, nullptr, 0);
      else if (cmd == ch::kCmdEchoReq)
        answerTo(c.answers, packet, cmd + dpm::kAnswerBit, 0, packet + kHeaderBytes, len);
      else
        answerTo(c.answers, packet, cmd + dpm::kAnswerBit, dpm::kStatusUnknownCommand, nullptr, 0);
    }
    if (!c.answers.empty() && ((f ^ host) & ch::kRecvBit) == 0) {
      const std::vector<uint8_t>& p = c.answers.front();
      std::memcpy(a + ch::kRecvMailbox, p.data(), p.size());
      c.answers.pop_front();
      f ^= ch::kRecvBit;
    }
    // The host snapshot does not change between these cycles, so each image is handed over at most
    // once a tick, while the exchange with the partner runs in every cycle.
    for (uint32_t i = 0; i < cycles; i++) busCycle(channel, f, host);
    // These bits show states and are rebuilt from the channel each time. The others in f are
    // toggles or ready, which must keep their values here.
    const uint32_t levels = ch::kHostReady | ch::kBusOn | ch::kConfigLock | ch::kDmaOn | ch::kCommunicating | ch::kError;
    f &= ~levels;
    if (c.hostReady) f |= ch::kHostReady;
    if (c.busOn) f |= ch::kBusOn;
    if (c.locked) f |= ch::kConfigLock;
    if (c.dma) f |= ch::kDmaOn;
    if (c.communicating) f |= ch::kCommunicating;
    if (c.error != 0) f |= ch::kError;
  }
  put16(a + ch::kSendMailboxFree, c.ready && ((f ^ host) & ch::kSendBit) == 0 ? 1 : 0);
  put16(a + ch::kRecvMailboxCount,
        static_cast<uint16_t>(c.answers.size() + (((f ^ host) & ch::kRecvBit) != 0 ? 1 : 0)));
  // Written before the flags, so a host woken by a flag change reads a status that matches it.
  writeChannelStatus(channel, f);
  // Unchanged flags raise no interrupt, which keeps an idle channel quiet.
  if (f != before) {
    setChannelFlags(a, f);
    interrupt();
  }
}

// One bus cycle in fixed order: take the host's outputs, exchange with the partner, deliver the
// inputs. Because of this order, outputs that are looped back can reach the host's input image in
// the same cycle. A toggle is flipped only if its image was really copied.
void SimNetX::busCycle(uint32_t channel, uint32_t& f, uint32_t host) {
  Channel& c = m_channels[channel];
  c.cycles++;
  uint32_t bytes = 0;
  if (((f ^ host) & ch::kPdOut) != 0) {
    const uint8_t* img = imageOf(channel, false, &bytes);
    if (img != nullptr) {
      std::memcpy(c.out.data(), img, bytes);
      if (c.dma) c.dmaOutSeen.assign(img, img + bytes);
      f ^= ch::kPdOut;
    }
  }
  if (c.hostReady && c.busOn) {
    if (c.partnerDropped) {
      // Counts the loss once. After it the error is set and communicating is false, so later
      // cycles skip this until the partner answers again.
      if (c.communicating || c.error == 0) {
        c.error = dpm::kCommErrorNoPartner;
        c.errorCount++;
        c.busErrors++;
      }
      c.communicating = false;
    } else {
      if (c.partnerData.empty()) {
        // With no partner data set, the partner returns the outputs as inputs.
        c.in = c.out;
      } else {
        // Zeroed first so that partner data shorter than the image leaves no old bytes behind it;
        // longer data is cut to the image.
        std::fill(c.in.begin(), c.in.end(), 0);
        std::memcpy(c.in.data(), c.partnerData.data(), std::min(c.partnerData.size(), c.in.size()));
      }
      c.communicating = true;
      c.partnerAnswers++;
      // Clears only the error this cycle could have set; a watchdog or DMA error is ended by its
      // own condition.
      if (c.error == dpm::kCommErrorNoPartner) c.error = 0;
    }
  }
  if (((f ^ host) & ch::kPdIn) != 0) {
    uint8_t* img = imageOf(channel, true, &bytes);
    if (img != nullptr) {
      std::memcpy(img, c.in.data(), bytes);
      if (c.dma) c.dmaInWrites++;
      f ^= ch::kPdIn;
    }
  }
}

void SimNetX::writeChannelStatus(uint32_t channel, uint32_t f) {
  const Channel& c = m_channels[channel];
  uint8_t* s = channelBase(channel) + ch::kCommonStatus;
  uint32_t cos = 0;
  // Ready is taken from f and not from the memory, because the new flags are stored only after
  // this call.
  if ((f & ch::kReady) != 0) cos |= ch::kCosReady;
  if (c.hostReady) cos |= ch::kCosRun;
  if (c.busOn) cos |= ch::kCosBusOn;
  if (c.locked) cos |= ch::kCosConfigLocked;
  if (c.communicating) cos |= ch::kCosCommunicating;
  if (c.dma) cos |= ch::kCosDma;
  put32(s + ch::kCsCommunicationCos, cos);
  // The first condition that fails decides: a ready channel whose host is ready but which does not
  // communicate is idle, whether the bus is off or the partner is gone.
  const uint32_t state = !c.ready          ? ch::kStateOffline
                         : !c.hostReady    ? ch::kStateStop
                         : !c.communicating ? ch::kStateIdle
                                            : ch::kStateOperate;
  put32(s + ch::kCsCommunicationState, state);
  put32(s + ch::kCsCommunicationError, c.error);
  put16(s + ch::kCsVersion, 1);
  put16(s + ch::kCsWatchdogTime, static_cast<uint16_t>(kWatchdogMs));
  put32(s + ch::kCsHostWatchdog, get32(channelBase(channel) + ch::kHostWatchdog));
  put32(s + ch::kCsErrorCount, c.errorCount);
  put32(s + ch::kCsBusCycles, c.cycles);
  put32(s + ch::kCsPacketsTaken, c.packets);
  put32(s + ch::kCsProtocolStack, c.info.protocolStack);
  uint8_t* e = channelBase(channel) + ch::kExtendedStatus;
  put32(e + ch::kEsProtocolStack, c.info.protocolStack);
  put32(e + ch::kEsPartnerAnswers, c.partnerAnswers);
  put32(e + ch::kEsBusErrors, c.busErrors);
  put32(e + ch::kEsIndications, c.indications);
  put32(e + ch::kEsControlWord, get32(channelBase(channel) + ch::kControlBlock));
}

// Test side.
bool SimNetX::indicate(uint32_t channel, const std::vector<uint8_t>& packet) {
  Guard g(*this);
  if (channel >= channelCount() || !m_channels[channel].running || !m_channels[channel].ready) return false;
  if (packet.size() < kHeaderBytes || packet.size() > dpm::kMailboxPacketBytes) return false;
  if (get32(packet.data() + kOffLen) != packet.size() - kHeaderBytes) return false;
  Channel& c = m_channels[channel];
  if (c.answers.size() >= kMaxAnswers) return false;
  c.answers.push_back(packet);
  c.indications++;
  return true;
}

// An empty vector brings back the looping of outputs to inputs. A channel number out of range is
// ignored.
void SimNetX::setPartnerData(uint32_t channel, const std::vector<uint8_t>& data) {
  Guard g(*this);
  if (channel < 2) m_channels[channel].partnerData = data;
}

void SimNetX::dropPartner(uint32_t channel, bool dropped) {
  Guard g(*this);
  if (channel < 2) m_channels[channel].partnerDropped = dropped;
}

bool SimNetX::channelReady(uint32_t channel) {
  Guard g(*this);
  return channel < 2 && m_channels[channel].running && m_channels[channel].ready;
}

uint64_t SimNetX::busCycles(uint32_t channel) {
  Guard g(*this);
  return channel < 2 ? m_channels[channel].cycles : 0;
}

std::vector<uint8_t> SimNetX::dmaOutputsSeen(uint32_t channel) {
  Guard g(*this);
  return channel < 2 ? m_channels[channel].dmaOutSeen : std::vector<uint8_t>{};
}

uint64_t SimNetX::dmaInputsWritten(uint32_t channel) {
  Guard g(*this);
  return channel < 2 ? m_channels[channel].dmaInWrites : 0;
}

std::vector<std::string> SimNetX::channelFiles(uint32_t channel) {
  Guard g(*this);
  std::vector<std::string> names;
  if (channel < 2)
    for (const File& f : m_channels[channel].files) names.push_back(f.name);
  return names;
}

// Test side.
SimNetX::Stage SimNetX::stage() {
  Guard g(*this);
  return m_stage;
}

std::string SimNetX::cookie() {
  Guard g(*this);
  if (m_dpm == nullptr) return "";
  // At most four bytes are looked at, so a missing terminator does no harm, and a cleared cookie
  // gives an empty string.
  return std::string(reinterpret_cast<const char*>(m_dpm), strnlen(reinterpret_cast<const char*>(m_dpm), 4));
}

// Zero unless the base firmware runs, which makes range checks against it refuse every channel
// during loading and starting. It takes no Guard itself; indicate() calls it with one held.
uint32_t SimNetX::channelCount() const { return m_stage == Stage::Running ? modelOf(m_place).channels : 0; }

void SimNetX::channelArea(uint32_t channel, uint32_t* start, uint32_t* bytes) const {
  const Model& md = modelOf(m_place);
  *start = channel < md.channels ? md.channelStart[channel] : 0;
  *bytes = channel < md.channels ? md.channelBytes[channel] : 0;
}

std::string SimNetX::moduleOn(uint32_t channel) {
  Guard g(*this);
  return channel < 2 && m_channels[channel].running ? m_channels[channel].file : "";
}

// Counts packets taken from now on: with 3, the third is handled and the chip then stalls with
// that answer withheld. With 0 no stall is set up.
void SimNetX::stallAfterPackets(unsigned n) {
  Guard g(*this);
  m_stallAfter = n;
}

void SimNetX::setStalled(bool stalled) {
  Guard g(*this);
  m_testStalled = stalled;
  // Releasing also cancels a countdown still running, so the chip does not stall again later.
  if (!stalled) m_stallAfter = -1;
}

uint64_t SimNetX::packetsTaken() {
  Guard g(*this);
  return m_packets;
}

// Counts interrupts actually raised, so it stays 0 for the slot modules, which the host polls.
uint64_t SimNetX::interruptsRaised() {
  Guard g(*this);
  return m_irqs;
}

// The variant is not used here: what is fitted in a slot is settled in boardBuilt(), once the
// device knows its board.
std::unique_ptr<SimDevice> makeSimNetXOnboard(const BoardVariant&) {
  return std::make_unique<SimNetX>(SimNetX::Place::Onboard);
}
std::unique_ptr<SimDevice> makeSimNetXLeft(const BoardVariant&) { return std::make_unique<SimNetX>(SimNetX::Place::Left); }
std::unique_ptr<SimDevice> makeSimNetXRight(const BoardVariant&) {
  return std::make_unique<SimNetX>(SimNetX::Place::Right);
}
