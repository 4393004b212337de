/*
 * Turns register writes on the simulated parallel port into line edges, and those edges into
 * serial flash transfers and FPGA configuration state. Each write compares the line levels before
 * and after; clock edges shift bits in or out, whole bytes collect in m_cmd, and commands that
 * change the buffer or the flash run only at deselect. Changed pages go to the image file through
 * savePage. Busy time and FPGA load time run down in onTick, so neither ends unless the clock
 * ticks. The private helpers take no lock themselves, while the test-side methods hold a Guard.
 */
#include "SimDataFlash.h"


#include <algorithm>
#include <cstdio>
#include <cstring>

#include "SimFpgaConfig.h"
#include "SimImageFile.h"
#include "sysLib.h"

uint32_t g_ulSimDataFlashStuckBusy = 0;
uint32_t g_ulSimDataFlashAbsent = 0;
uint32_t g_ulSimDataFlashFlipOffset = 0;
uint32_t g_ulSimDataFlashBadReadPage = 0;

namespace {

// Opcode, three address bytes; a page read adds four dummy bytes.
constexpr size_t kAddressed = 4;
constexpr size_t kReadHeader = 8;
// A transfer clocking in more than this is cut: a whole page and more.
constexpr size_t kMaxCommand = kAddressed + 2 * SimDataFlash::kPageBytes;

// The control words are set from outside the chip's lock, hence the atomic load; relaxed order is
// enough, as no other data is handed over through them.
bool word(uint32_t* p) { return __atomic_load_n(p, __ATOMIC_RELAXED) != 0; }

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// One shift with feedback 0x8005 per byte, mixing in the previous byte.
uint16_t SimDataFlash::plateCheckWord(const uint8_t* p, size_t n) {
  if (n == 0) return 0;
  // The first byte is the start value and is mixed in again as the high half of the first step:
  // for 01 02, w = 0x0001 shifts to 0x0002, and XOR 0x0102 gives 0x0100.
  uint16_t w = p[0];
  for (size_t k = 1; k < n; ++k) {
    uint16_t t = static_cast<uint16_t>(w << 1);
    if (w & 0x8000) t ^= 0x8005;
    w = static_cast<uint16_t>(t ^ ((p[k - 1] << 8) | p[k]));
  }
  return w;
}

// Any page count other than kPages8Mbit becomes kPages, so m_pages is a power of two, which the
// mask in pageOf and the block mask in deselect rely on.
SimDataFlash::SimDataFlash(bool fitted, unsigned pages)
    : SimDevice("parallel port"),
      m_fitted(fitted),
      m_pages(pages == kPages8Mbit ? kPages8Mbit : kPages),
      m_flash(m_pages * kPageBytes, 0xFF) {
  std::memset(m_buffer1, 0xFF, sizeof m_buffer1);
  const std::vector<uint8_t> plate = defaultTypePlatePage();
  // Fourth page from the end: 2044 of 2048, or 4092 of 4096.
  std::memcpy(&m_flash[(m_pages - 4) * kPageBytes], plate.data(), plate.size());
  const std::vector<uint8_t> config = simfpga::builtInImage();
  std::memcpy(m_flash.data(), config.data(), config.size());
  // Judges the built-in content only; keepStateBeside checks again after it has dealt with the
  // file.
  m_fpgaConfigured = simfpga::valid(m_flash.data(), m_flash.size());
}

SimDataFlash::~SimDataFlash() = default;

// The board's plate: 67 bytes, then the last byte's word (sign-extended)
// and the check word, as the firmware's word writes leave them.
std::vector<uint8_t> SimDataFlash::defaultTypePlatePage() {
  uint8_t plate[67] = {};
  std::memcpy(plate + 0, "talo4 board", 11);
  put16(plate + 19, 0xFFFF);  // 250 us: not set
  put16(plate + 21, 0xFFFF);  // 500 us: not set
  put16(plate + 23, 8);
  put16(plate + 25, 8);
  put16(plate + 27, 8);
  std::memcpy(plate + 29, "SIM-HW-0001", 11);
  std::memcpy(plate + 46, "SIM00000001", 11);
  put16(plate + 61, 128);
  put16(plate + 63, 0);
  put16(plate + 65, 0x500);
  std::vector<uint8_t> page(kPageBytes, 0xFF);
  std::memcpy(page.data(), plate, sizeof plate);
  // plate[66] is the high byte of 0x500, that is 0x05, so the filler is 0x00. The check word
  // covers the 67 plate bytes and not this one.
  page[67] = (plate[66] & 0x80) ? 0xFF : 0x00;
  put16(&page[68], plateCheckWord(plate, sizeof plate));
  return page;
}

uint8_t SimDataFlash::lines() const {
  // Released, the lines are pulled high.
  return (m_control & kReleased) ? static_cast<uint8_t>(kSi | kSck | kChipSelect | kProgEnable | kProgB) : m_data;
}

bool SimDataFlash::selected(uint8_t l) const {
  // The absent word is looked up at every line change, so setting it during a transfer ends that
  // transfer at the next port write, as a rising chip select would.
  return m_fitted && !word(&g_ulSimDataFlashAbsent) && !(l & kChipSelect) && !(l & kProgEnable);
}

uint32_t SimDataFlash::read(uint32_t off, unsigned width) {
  if (width != 1) return undefinedRead(off, width);
  switch (off) {
    case kData:
      return m_data;
    case kStatus: {
      // Idle with the FPGA configured, the register reads 0x07 | 0x08 | 0x10 = 0x1F.
      const bool so = !m_fitted || word(&g_ulSimDataFlashAbsent) || m_so;
      return (m_status & 0x07) | (m_fpgaConfigured ? kDone : 0) | (so ? kSo : 0);
    }
    case kControl:
      return m_control;
    default:
      return undefinedRead(off, width);
  }
}

void SimDataFlash::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 1 || off == kStatus || off > kControl) return undefinedWrite(off, val, width);
  applyFaults();
  // Effective levels are compared, not register values: setting kReleased in the control register
  // can by itself raise chip select and PROG_B.
  const uint8_t before = lines();
  if (off == kData)
    m_data = static_cast<uint8_t>(val);
  else
    m_control = static_cast<uint8_t>(val);
  lineChange(before, lines());
}

void SimDataFlash::lineChange(uint8_t before, uint8_t after) {
  // Works whether or not the flash is selected. Clearing the load time abandons a load still under
  // way.
  if ((before & kProgB) && !(after & kProgB)) {
    ++m_progbPulses;
    m_fpgaConfigured = false;
    m_fpgaHeld = true;
    m_fpgaLoadNs = 0;
  }
  // The data register starts at 0, so PROG_B is low from the outset; m_fpgaHeld keeps that first
  // rise from passing for the end of a pulse and starting a load.
  if (!(before & kProgB) && (after & kProgB) && m_fpgaHeld) {
    m_fpgaHeld = false;
    m_fpgaLoadNs = simfpga::kLoadNs;
  }
  const bool was = m_selected;
  const bool is = selected(after);
  if (!was && is) {
    m_selected = true;
    m_inByte = 0;
    m_inBits = 0;
    m_cmd.clear();
    m_outputting = false;
    m_outBits = 0;
    m_so = true;
    // A clock edge made by the same write as the select is not sampled.
    return;
  }
  if (was && !is) {
    deselect();
    return;
  }
  if (!is) return;
  const bool rise = !(before & kSck) && (after & kSck);
  const bool fall = (before & kSck) && !(after & kSck);
  if (rise && !m_outputting) {
    m_inByte = static_cast<uint8_t>(m_inByte << 1 | (after & kSi));
    if (++m_inBits == 8) {
      m_inBits = 0;
      // This may switch to output on the eighth rising edge; the next falling edge then already
      // presents the first output bit.
      byteIn(m_inByte);
    }
  }
  if (fall && m_outputting) {
    // The next byte is fetched only when its first bit is due, so a long status read shows the
    // chip turning ready at a byte boundary.
    if (m_outBits == 0) {
      m_outByte = nextOutput();
      m_outBits = 8;
    }
    m_so = (m_outByte & 0x80) != 0;
    m_outByte = static_cast<uint8_t>(m_outByte << 1);
    --m_outBits;
  }
}

// A run of status reads is recorded once: a busy wait polls thousands.
void SimDataFlash::record(uint8_t b) {
  // An empty m_cmd means b is an opcode. m_lastPoll outlives the deselect, so polls in separate
  // transfers collapse too, until another opcode comes.
  if (m_cmd.empty()) {
    const bool again = b == 0xD7 && m_lastPoll;
    m_lastPoll = b == 0xD7;
    if (again) return;
  }
  m_wire.push_back(b);
  if (m_wire.size() > 4096) m_wire.pop_front();
}

void SimDataFlash::byteIn(uint8_t b) {
  record(b);
  // Beyond 4 + 2 x 264 = 532 bytes, a byte still enters the wire record but no longer the command.
  if (m_cmd.size() >= kMaxCommand) return;
  m_cmd.push_back(b);
  if (m_cmd.size() == 1) {
    switch (b) {
      case 0x9F:
      case 0xD7:
        startOutput();
        return;
      case 0xD2:
      case 0x53:
      case 0x82:
      case 0x58:
      case 0x81:
      case 0x50:
        return;
      default:
        violation("command 0x%02x is not simulated", b);
        return;
    }
  }
  // The equality gives a read one chance: refused because the chip is busy, it stays refused until
  // the next select, even if the chip turns ready meanwhile.
  if (m_cmd[0] == 0xD2 && m_cmd.size() == kReadHeader) startOutput();
}

void SimDataFlash::startOutput() {
  m_outputting = true;
  m_outBits = 0;
  m_readPos = 0;
  const uint8_t op = m_cmd[0];
  // Busy, the chip answers the status read alone.
  if (op != 0xD7 && isBusy()) {
    m_outputting = false;
    return;
  }
  if (op == 0x9F) simKeepRecord(m_commands, Command{op, 0, {}});
  if (op == 0xD2) {
    const uint32_t address = static_cast<uint32_t>(m_cmd[1] << 16 | m_cmd[2] << 8 | m_cmd[3]);
    unsigned at = 0;
    if (!byteOf(address, &at)) {
      m_outputting = false;
      return;
    }
    // Takes the byte within the page back out of the flat index: address 0xA10 is page 5, byte 16,
    // so at = 1336 and 1336 % 264 = 16.
    m_readPos = at % kPageBytes;
    simKeepRecord(m_commands, Command{op, address, {}});
  }
}

uint8_t SimDataFlash::nextOutput() {
  const uint8_t op = m_cmd[0];
  if (op == 0xD7) {
    ++m_statusReads;
    // Clearing bit 7 marks busy: 0x9C becomes 0x1C.
    return isBusy() ? static_cast<uint8_t>(statusByte() & 0x7F) : statusByte();
  }
  if (op == 0x9F) {
    const uint8_t id[4] = {0x1F, static_cast<uint8_t>(m_pages == kPages ? 0x24 : 0x25), 0x00, 0x00};
    const uint8_t b = m_readPos < sizeof id ? id[m_readPos] : 0x00;
    ++m_readPos;
    return b;
  }
  // Page read: the page's bytes, wrapping at its end.
  const uint32_t address = static_cast<uint32_t>(m_cmd[1] << 16 | m_cmd[2] << 8 | m_cmd[3]);
  const uint32_t bad = __atomic_load_n(&g_ulSimDataFlashBadReadPage, __ATOMIC_RELAXED);
  // The page stays fixed by the address and only m_readPos moves, so byte 263 is followed by byte
  // 0 of the same page.
  const uint8_t b = m_flash[pageOf(address) * kPageBytes + m_readPos];
  m_readPos = (m_readPos + 1) % kPageBytes;
  return (bad != 0 && bad == pageOf(address)) ? static_cast<uint8_t>(~b) : b;
}

bool SimDataFlash::byteOf(uint32_t address, unsigned* pByte) {
  // Nine address bits can name 512 bytes, but a page has 264: 0x107 is the last one accepted.
  const unsigned byte = address & 0x1FF;
  if (byte >= kPageBytes) {
    violation("address 0x%06x: byte %u beyond the page of %u bytes", address, byte, kPageBytes);
    return false;
  }
  *pByte = pageOf(address) * kPageBytes + byte;
  return true;
}

void SimDataFlash::deselect() {
  m_selected = false;
  m_outputting = false;
  m_so = true;
  if (m_cmd.size() < kAddressed) return;
  const uint8_t op = m_cmd[0];
  // Reads have done their work while selected, and startOutput has recorded those it keeps.
  if (op == 0xD2 || op == 0x9F || op == 0xD7) return;
  // A command sent while busy is dropped without a record.
  if (isBusy()) return;
  const uint32_t address = static_cast<uint32_t>(m_cmd[1] << 16 | m_cmd[2] << 8 | m_cmd[3]);
  const unsigned page = pageOf(address);
  switch (op) {
    case 0x53:
      std::memcpy(m_buffer1, &m_flash[page * kPageBytes], kPageBytes);
      break;
    case 0x82: {
      unsigned at = 0;
      // Checked before the buffer is touched, so a bad byte address changes neither buffer nor
      // flash.
      if (!byteOf(address, &at)) return;
      unsigned b = address & 0x1FF;
      for (size_t i = kAddressed; i < m_cmd.size(); ++i) {
        m_buffer1[b] = m_cmd[i];
        // Data wraps within the buffer: ten bytes from byte 260 fill 260 to 263, then 0 to 5.
        b = (b + 1) % kPageBytes;
      }
      // The whole buffer is programmed, so bytes not sent keep what buffer 1 held before. A 0x53
      // of the same page beforehand therefore makes this a partial update.
      programPage(page);
      m_busyNs = kProgramNs;
      break;
    }
    case 0x58:
      std::memcpy(m_buffer1, &m_flash[page * kPageBytes], kPageBytes);
      programPage(page);
      m_busyNs = kProgramNs;
      break;
    case 0x81:
      std::memset(&m_flash[page * kPageBytes], 0xFF, kPageBytes);
      savePage(page);
      m_busyNs = kEraseNs;
      break;
    case 0x50: {
      // Address bits from 12 up count blocks of 8 pages: 0x5A00 lies in page 45, block 5, so pages
      // 40 to 47 are erased.
      const unsigned first = ((address >> 12) & (m_pages / 8 - 1)) * 8;
      for (unsigned p = first; p < first + 8; ++p) {
        std::memset(&m_flash[p * kPageBytes], 0xFF, kPageBytes);
        savePage(p);
      }
      m_busyNs = kEraseNs;
      break;
    }
    default:
      return;
  }
  simKeepRecord(m_commands, Command{op, address, std::vector<uint8_t>(m_cmd.begin() + kAddressed, m_cmd.end())});
}

void SimDataFlash::programPage(unsigned page) {
  std::memcpy(&m_flash[page * kPageBytes], m_buffer1, kPageBytes);
  savePage(page);
}

void SimDataFlash::applyFaults() {
  // Read and cleared in one step, so one setting flips once and a value stored in between is not
  // lost.
  const uint32_t flip = __atomic_exchange_n(&g_ulSimDataFlashFlipOffset, 0, __ATOMIC_RELAXED);
  if (flip == 0) return;
  const unsigned byte = flip & 0x1FF;
  // The range is tested first because pageOf would wrap a too large address onto an existing page.
  // With 2048 pages the limit is 0x100000.
  if (flip >= (m_pages << 9) || byte >= kPageBytes) {
    std::printf("DataFlash: g_ulSimDataFlashFlipOffset = %u: no byte at that address, flash left as it is\n", flip);
    std::fflush(stdout);
    return;
  }
  m_flash[pageOf(flip) * kPageBytes + byte] ^= 0xFF;
  savePage(pageOf(flip));
}

void SimDataFlash::onTick(uint64_t) {
  // Runs before the early returns, so a flip takes effect on an idle chip without any port access.
  applyFaults();
  if (m_busyNs == 0 && m_fpgaLoadNs == 0) return;
  const int rate = sysClkRateGet();
  if (rate <= 0) return;
  // At 60 ticks a second a step is 16666666 ns, so a 20 ms program ends on the second tick.
  const uint64_t step = 1000000000ull / static_cast<uint64_t>(rate);
  m_busyNs = m_busyNs > step ? m_busyNs - step : 0;
  // Without this return, a flash busy while PROG_B is held low would have the FPGA marked
  // configured below.
  if (m_fpgaLoadNs == 0) return;
  m_fpgaLoadNs = m_fpgaLoadNs > step ? m_fpgaLoadNs - step : 0;
  if (m_fpgaLoadNs == 0) m_fpgaConfigured = simfpga::valid(m_flash.data(), m_flash.size());
}

bool SimDataFlash::isBusy() const { return m_busyNs != 0 || word(&g_ulSimDataFlashStuckBusy); }

void SimDataFlash::keepStateBeside(const char* nvramPath) {
  bool written = false;
  {
    // The guard ends with this block, so the message further down is printed without the chip's
    // lock.
    Guard g(*this);
    m_file = std::string(nvramPath) + ".dataflash";
    if (!sim::imageLoad(m_file, m_flash)) {
      saveAll();
    } else if (std::all_of(m_flash.begin(), m_flash.begin() + kPageBytes, [](uint8_t b) { return b == 0xFF; })) {
      // A flash kept before it carried the FPGA's configuration.
      const std::vector<uint8_t> config = simfpga::builtInImage();
      std::memcpy(m_flash.data(), config.data(), config.size());
      savePage(0);
      written = true;
    }
    m_fpgaConfigured = simfpga::valid(m_flash.data(), m_flash.size());
  }
  if (written) {
    std::printf("dataflash: page 0 held no FPGA configuration, built-in image written\n");
    std::fflush(stdout);
  }
}

void SimDataFlash::saveAll() { sim::imageSaveAll(m_file, m_flash); }

void SimDataFlash::savePage(unsigned page) {
  sim::imageSavePart(m_file, m_flash, static_cast<size_t>(page) * kPageBytes, kPageBytes);
}

std::vector<uint8_t> SimDataFlash::page(unsigned p) {
  Guard g(*this);
  if (p >= m_pages) return {};
  return std::vector<uint8_t>(m_flash.begin() + p * kPageBytes, m_flash.begin() + (p + 1) * kPageBytes);
}

// A short vector replaces only the front of the page and a long one is cut at 264 bytes. No busy
// time starts, and the FPGA keeps its state even when page 0 changes, until its next load.
void SimDataFlash::setPage(unsigned p, const std::vector<uint8_t>& bytes) {
  Guard g(*this);
  if (p >= m_pages) return;
  std::memcpy(&m_flash[p * kPageBytes], bytes.data(), std::min<size_t>(bytes.size(), kPageBytes));
  savePage(p);
}

std::vector<SimDataFlash::Command> SimDataFlash::takeCommands() {
  Guard g(*this);
  std::vector<Command> v;
  v.swap(m_commands);
  return v;
}

std::vector<uint8_t> SimDataFlash::takeWire() {
  Guard g(*this);
  std::vector<uint8_t> v(m_wire.begin(), m_wire.end());
  m_wire.clear();
  return v;
}

bool SimDataFlash::busy() {
  Guard g(*this);
  return isBusy();
}

uint64_t SimDataFlash::statusReads() {
  Guard g(*this);
  return m_statusReads;
}

uint64_t SimDataFlash::progbPulses() {
  Guard g(*this);
  return m_progbPulses;
}

bool SimDataFlash::fpgaConfigured() {
  Guard g(*this);
  return m_fpgaConfigured;
}

bool SimDataFlash::progb() {
  Guard g(*this);
  return (lines() & kProgB) != 0;
}
