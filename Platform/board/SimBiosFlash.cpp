/*
 * Models a page-write flash chip as a byte array behind a command state machine. Written bytes
 * step the machine, a finished load programs one page into the array and the image file, and clock
 * ticks close an idle load and run down the busy time. Reads come from the array unless the chip
 * is busy or in ID mode. The ROM area device holds no bytes and forwards its reads to the flash
 * found on the board, through romRead(), which takes the flash's Guard before calling read().
 */
#include "SimBiosFlash.h"


#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Board.h"
#include "BoardInternal.h"
#include "SimImageFile.h"
#include "sysLib.h"

uint32_t g_ulSimBiosFailPage = 0;

namespace {

constexpr uint32_t kCmdAddr1 = 0x5555;
constexpr uint32_t kCmdAddr2 = 0x2AAA;
// The chipset's BIOS write enable: LPC bridge 0:31:0, byte 0xDC, bit 0.
constexpr int kLpcBus = 0, kLpcDevice = 31, kLpcFunction = 0;
constexpr int kBiosControl = 0xDC;
constexpr uint8_t kBiosWriteEnable = 0x01;

}  // namespace

SimBiosFlash::SimBiosFlash() : SimDevice("BIOS flash"), m_flash(biosImage()) {}

std::vector<uint8_t> SimBiosFlash::biosImage() {
  std::vector<uint8_t> img(kBytes, 0xFF);
  std::memcpy(&img[kVersionOffset], kVersionText, std::strlen(kVersionText));
  // The identity block at the image's end: maker word, version 01.20
  // (minor, major), the build date.
  std::memcpy(&img[kBytes - 32], "ORIM", 4);
  img[kBytes - 28] = 0x20;
  img[kBytes - 27] = 0x01;
  std::memcpy(&img[kBytes - 11], "03/28/07", 8);
  return img;
}

// Looks the bridge's register up on each write, under the configuration lock; without a board or
// bridge the flash stays write-protected.
bool SimBiosFlash::writeEnabled() {
  Board* b = board();
  if (!b) return false;
  std::lock_guard<std::mutex> l(b->configLock());
  Board::PciFunction* f = b->findFunction(kLpcBus, kLpcDevice, kLpcFunction);
  return f && (f->cfg[kBiosControl] & kBiosWriteEnable);
}

uint8_t SimBiosFlash::readByte(uint32_t off) {
  if (m_busyNs || m_busyTick) {
    // With 0x55 as the last byte loaded, bit 7 reads 1, so successive byte reads alternate between
    // 0xC0 and 0x80.
    m_toggle ^= 0x40;
    return static_cast<uint8_t>((~m_lastByte & 0x80) | m_toggle);
  }
  if (m_idMode) {
    if (off == 0) return kManufacturerId;
    if (off == 1) return kDeviceId;
    return 0xFF;
  }
  return m_flash[off];
}

uint32_t SimBiosFlash::read(uint32_t off, unsigned width) {
  if (off + width > kBytes) return undefinedRead(off, width);
  uint32_t v = 0;
  // The lowest address gives the lowest byte.
  for (unsigned i = 0; i < width; ++i) v |= static_cast<uint32_t>(readByte(off + i)) << (8 * i);
  return v;
}

uint32_t SimBiosFlash::romRead(uint32_t off, unsigned width) {
  Guard g(*this);
  return read(kRomFlashOffset + off, width);
}

void SimBiosFlash::write(uint32_t off, uint32_t val, unsigned width) {
  if (off + width > kBytes) return undefinedWrite(off, val, width);
  if (!writeEnabled()) return;  // the chipset does not forward the cycle
  if (m_busyNs || m_busyTick) return;
  // A command may start a load or a program: the chip keeps time again.
  tickDue(0);
  // Wide writes are split from the lowest address up. The load may fill in the middle of one, so
  // command() checks busy again for each byte.
  for (unsigned i = 0; i < width; ++i) command(off + i, static_cast<uint8_t>(val >> (8 * i)));
}

void SimBiosFlash::command(uint32_t off, uint8_t b) {
  if (m_cmd == Cmd::Load) {
    const uint32_t page = off / kPageBytes;
    // A byte for another page ends the load and makes the chip busy, so the check below then drops
    // that byte.
    if (m_loaded && page != m_loadPage) finishLoad();
    if (m_cmd == Cmd::Load && !(m_busyNs || m_busyTick)) {
      m_loadPage = page;
      const uint32_t at = off % kPageBytes;
      // Only distinct offsets count: writing one twice replaces its value without bringing the
      // load nearer to 128.
      if (!m_loadedMask[at]) ++m_loaded;
      m_loadedMask[at] = true;
      m_loadBytes[at] = b;
      m_lastByte = b;
      m_loadWrote = true;
      if (m_loaded == kPageBytes) finishLoad();
    }
    return;
  }
  if (b == 0xF0 && m_cmd == Cmd::Idle) {
    m_idMode = false;
    return;
  }
  // A wrong byte falls back to Idle and is not tried as a new start: after AA, AA the following 55
  // is ignored too.
  switch (m_cmd) {
    case Cmd::Idle:
      m_cmd = off == kCmdAddr1 && b == 0xAA ? Cmd::Aa : Cmd::Idle;
      return;
    case Cmd::Aa:
      m_cmd = off == kCmdAddr2 && b == 0x55 ? Cmd::Aa55 : Cmd::Idle;
      return;
    case Cmd::Aa55:
      m_cmd = Cmd::Idle;
      if (off != kCmdAddr1) return;
      if (b == 0x90) {
        m_idMode = true;
      } else if (b == 0xF0) {
        m_idMode = false;
      } else if (b == 0xA0) {
        m_cmd = Cmd::Load;
        m_loaded = 0;
        m_loadWrote = true;  // the command itself starts the load's time
        std::fill(std::begin(m_loadedMask), std::end(m_loadedMask), false);
      }
      return;
    case Cmd::Load:
      return;
  }
}

// The load is over: the chip programs the page (a load of no byte only
// arms the data protection, which this chip always keeps).
void SimBiosFlash::finishLoad() {
  m_cmd = Cmd::Idle;
  if (m_loaded == 0) return;
  m_loaded = 0;
  m_busyNs = kProgramNs;
  m_busyTick = true;
  ++m_pagesProgrammed;
  // A dropped page still counts as programmed and still keeps the chip busy; only its bytes stay
  // old.
  if (__atomic_load_n(&g_ulSimBiosFailPage, __ATOMIC_RELAXED) != 0) {
    __atomic_fetch_sub(&g_ulSimBiosFailPage, 1, __ATOMIC_RELAXED);
    return;  // the cells did not take the charge: the page keeps its bytes
  }
  uint8_t* p = &m_flash[m_loadPage * kPageBytes];
  // The whole page is replaced: after a load of 4 bytes the other 124 read 0xFF, whatever they
  // held before.
  for (unsigned i = 0; i < kPageBytes; ++i) p[i] = m_loadedMask[i] ? m_loadBytes[i] : 0xFF;
  savePage(m_loadPage);
}

void SimBiosFlash::onTick(uint64_t) {
  if (m_cmd == Cmd::Load) {
    if (!m_loadWrote) finishLoad();
    m_loadWrote = false;
  }
  m_busyTick = false;
  if (m_busyNs == 0) {
    // Idle until the next write.
    if (m_cmd != Cmd::Load) tickDue(kTickNone);
    return;
  }
  const int rate = sysClkRateGet();
  if (rate <= 0) return;
  const uint64_t step = 1000000000ull / static_cast<uint64_t>(rate);
  // At 1000 ticks per second one tick uses up the 1,000,000 ns; at 2000 it takes two.
  m_busyNs = m_busyNs > step ? m_busyNs - step : 0;
}

void SimBiosFlash::keepStateBeside(const char* nvramPath) {
  Guard g(*this);
  m_file = std::string(nvramPath) + ".bios";
  // Without a usable file the present contents are written out, so later page saves have a full
  // image to go into.
  if (sim::imageLoad(m_file, m_flash)) return;
  saveAll();
}

void SimBiosFlash::saveAll() { sim::imageSaveAll(m_file, m_flash); }

void SimBiosFlash::savePage(uint32_t page) {
  sim::imageSavePart(m_file, m_flash, static_cast<size_t>(page) * kPageBytes, kPageBytes);
}

std::vector<uint8_t> SimBiosFlash::contents() {
  Guard g(*this);
  return m_flash;
}

void SimBiosFlash::setContents(const std::vector<uint8_t>& bytes) {
  Guard g(*this);
  // Shorter input leaves the rest at 0xFF; longer input is cut at the chip's size.
  std::fill(m_flash.begin(), m_flash.end(), 0xFF);
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kBytes), m_flash.begin());
  if (!m_file.empty()) saveAll();
}

bool SimBiosFlash::busy() {
  Guard g(*this);
  return m_busyNs || m_busyTick;
}

uint64_t SimBiosFlash::pagesProgrammed() {
  Guard g(*this);
  return m_pagesProgrammed;
}

SimBiosRom::SimBiosRom() : SimDevice("BIOS ROM area") {}

void SimBiosRom::boardBuilt() { m_flash = board() ? board()->chip<SimBiosFlash>("BIOS flash") : nullptr; }

uint32_t SimBiosRom::read(uint32_t off, unsigned width) {
  if (!m_flash || off + width > SimBiosFlash::kRomBytes) return undefinedRead(off, width);
  return m_flash->romRead(off, width);
}

void SimBiosRom::write(uint32_t off, uint32_t val, unsigned width) { undefinedWrite(off, val, width); }
