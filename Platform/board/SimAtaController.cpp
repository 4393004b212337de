/*
 * Simulates the two IDE channels of the board on top of host image files. When the board is built,
 * each channel reads the drive file of the card, keeps the drives that carry its own number and
 * opens an image for each. Port accesses then fill the task file, a command byte starts a
 * transfer, and data words run through one sector buffer that is loaded from or stored to the
 * image at each sector boundary. The task file registers are also the running address of the
 * transfer. The control port is a separate device that forwards to the controller of its channel.
 */
#include "SimAtaController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Board.h"
#include "card.h"

// Number of coming commands to abort, shared by both channels. With 2 here, the next two commands
// sent to drives that are present end in an abort error and the third runs normally.
uint32_t g_ulSimAtaFailCount = 0;

namespace {

// Takes one from the fail counter if it is not 0.
bool takeFailure() {
  // A failed exchange reloads n with the current value, so the loop tests for 0 again and the
  // counter cannot wrap below it. If two threads meet at 1, one takes it and the other returns
  // false.
  uint32_t n = __atomic_load_n(&g_ulSimAtaFailCount, __ATOMIC_RELAXED);
  while (n != 0)
    if (__atomic_compare_exchange_n(&g_ulSimAtaFailCount, &n, n - 1, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
      return true;
  return false;
}

// SimAtaControlPort::boardBuilt looks the controller up by these same strings, so both places must
// change together.
const char* chipName(unsigned ctrl) { return ctrl == 0 ? "ATA0" : "ATA1"; }

// Limits of the CHS addressing of the task file.
constexpr uint32_t kMaxCylinders = 65536, kMaxHeads = 16, kMaxSectors = 255;

}  // namespace

// Faulty lines are reported with their number and skipped; the good lines around them still count.
// The errors pointer may be null.
std::vector<SimAtaController::Drive> SimAtaController::parse(const std::string& text, std::string* errors) {
  std::vector<Drive> v;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  auto bad = [&](const char* what) {
    if (errors) *errors += "line " + std::to_string(n) + ": " + what + "\n";
  };
  while (std::getline(in, line)) {
    n++;
    const size_t hash = line.find('#');
    // The comment is cut before the search for '=', so an '=' inside a comment does not count.
    if (hash != std::string::npos) line.resize(hash);
    const size_t eq = line.find('=');
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream words(eq == std::string::npos ? std::string() : line.substr(eq + 1));
    std::string key = line.substr(0, eq == std::string::npos ? line.size() : eq);
    key.erase(0, key.find_first_not_of(" \t"));
    // For a key of blanks alone, npos + 1 wraps to 0 and the whole key is erased, so a line like
    // "= 0 0" is reported as a fault.
    key.erase(key.find_last_not_of(" \t\r") + 1);
    if (eq == std::string::npos || key != "drive") {
      bad("expected drive = CTRL DRIVE CYLINDERS HEADS SECTORS SERIAL");
      continue;
    }
    long c = -1, d = -1, cyl = 0, heads = 0, secs = 0;
    Drive dr;
    // Extraction stops at white space: the serial cannot contain blanks, a carriage return at the
    // line's end is dropped, and words after the serial are ignored.
    if (!(words >> c >> d >> cyl >> heads >> secs >> dr.serial)) {
      bad("expected drive = CTRL DRIVE CYLINDERS HEADS SECTORS SERIAL");
      continue;
    }
    if (c < 0 || c > 1 || d < 0 || d > 1) {
      bad("controller and drive are 0 or 1");
      continue;
    }
    // The range is tested on the signed values, before the casts below could turn a negative
    // number into a large unsigned one.
    if (cyl < 1 || cyl > static_cast<long>(kMaxCylinders) || heads < 1 || heads > static_cast<long>(kMaxHeads) ||
        secs < 1 || secs > static_cast<long>(kMaxSectors)) {
      bad("cylinders 1-65536, heads 1-16, sectors 1-255");
      continue;
    }
    if (dr.serial.size() > 20) {
      bad("serial of at most 20 characters");
      continue;
    }
    bool dup = false;
    for (const Drive& o : v) dup = dup || (o.ctrl == static_cast<unsigned>(c) && o.drive == static_cast<unsigned>(d));
    // The first line for a drive wins; a later one for the same controller and drive is reported
    // and dropped.
    if (dup) {
      bad("drive given twice");
      continue;
    }
    dr.ctrl = static_cast<unsigned>(c);
    dr.drive = static_cast<unsigned>(d);
    dr.cylinders = static_cast<uint32_t>(cyl);
    dr.heads = static_cast<uint32_t>(heads);
    dr.sectors = static_cast<uint32_t>(secs);
    v.push_back(dr);
  }
  return v;
}

SimAtaController::SimAtaController(unsigned ctrl) : SimDevice(chipName(ctrl)), m_ctrl(ctrl) {}

SimAtaController::~SimAtaController() { closeAll(); }

// Takes no guard itself: fit calls it with the guard already held.
void SimAtaController::closeAll() {
  for (Unit& u : m_units) {
    if (u.fd >= 0) ::close(u.fd);
    u = Unit();
  }
}

// Has to run before boardBuilt, which fits no drives while this path is empty. The path must not
// be null.
void SimAtaController::keepStateBeside(const char* nvramPath) {
  Guard g(*this);
  m_nvramPath = nvramPath;
}

void SimAtaController::boardBuilt() {
  // Drives only with a place for their images.
  if (m_nvramPath.empty() || !*host::cardRoot()) return;
  constexpr std::streamsize kMaxBytes = 4096;
  char path[PATH_MAX];
  const std::string name = std::string("/ata0a/") + kFileName;
  if (!host::cardHostPath(name.c_str(), path, sizeof path)) return;
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  // One byte more than the limit is requested, so that a file of exactly 4096 bytes is accepted
  // and a longer one shows itself by the extra byte.
  std::string text(static_cast<size_t>(kMaxBytes) + 1, '\0');
  f.read(text.data(), kMaxBytes + 1);
  text.resize(static_cast<size_t>(f.gcount()));
  if (text.size() > static_cast<size_t>(kMaxBytes)) {
    std::printf("%s: larger than %ld bytes, not read\n", kFileName, static_cast<long>(kMaxBytes));
    std::fflush(stdout);
    return;
  }
  std::string errors;
  const std::vector<Drive> drives = parse(text, &errors);
  // Each channel reports the file's faults once: the primary one.
  if (m_ctrl == 0 && !errors.empty()) std::printf("%s: %s", kFileName, errors.c_str());
  if (!fit(drives, m_nvramPath + ".ata", &errors) && !errors.empty()) std::printf("%s: %s", kFileName, errors.c_str());
  std::fflush(stdout);
}

bool SimAtaController::fit(const std::vector<Drive>& drives, const std::string& imagePrefix, std::string* error) {
  Guard g(*this);
  closeAll();
  bool ok = true;
  for (const Drive& d : drives) {
    // Both channels get the full list, and each picks out its own drives.
    if (d.ctrl != m_ctrl || d.drive >= kDrives) continue;
    Unit& u = m_units[d.drive];
    u.geo = d;
    // Drive 1 of controller 0 gets the prefix followed by "01".
    u.path = imagePrefix + std::to_string(d.ctrl) + std::to_string(d.drive);
    const off_t bytes = static_cast<off_t>(d.cylinders) * d.heads * d.sectors * kSectorBytes;
    // Opened without truncation, so the sectors written in an earlier run are kept.
    u.fd = ::open(u.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st;
    // A new image (or one of another size) is the drive's full size: the
    // sectors past an old, shorter one read as zeros.
    if (u.fd < 0 || fstat(u.fd, &st) != 0 || (st.st_size != bytes && ftruncate(u.fd, bytes) != 0)) {
      // The message is built before the close, which could change errno.
      if (error) *error += u.path + ": " + std::strerror(errno) + "\n";
      if (u.fd >= 0) ::close(u.fd);
      u = Unit();
      ok = false;
      continue;
    }
    u.present = true;
  }
  // One status serves both drives of the channel; read and altStatus report 0 instead when the
  // selected drive is absent.
  m_status = (m_units[0].present || m_units[1].present) ? (kDrdy | kDsc) : 0;
  return ok;
}

std::string SimAtaController::imagePath(unsigned drive) {
  Guard g(*this);
  return drive < kDrives ? m_units[drive].path : std::string();
}

uint32_t SimAtaController::read(uint32_t off, unsigned width) {
  // Bit 4 of the drive/head register selects the drive: 0xA0 is drive 0, 0xB0 drive 1.
  const Unit& u = m_units[(m_driveHead >> 4) & 1];
  if (off == kData && width == 2) return readWord();
  if (width != 1) return undefinedRead(off, width);
  switch (off) {
    case kError:
      return m_error;
    case kSectorCount:
      return m_count;
    case kSectorNumber:
      return m_sector;
    case kCylinderLow:
      return m_cylLow;
    case kCylinderHigh:
      return m_cylHigh;
    case kDriveHead:
      return m_driveHead;
    case kStatus:
      // An absent drive answers nothing.
      return u.present ? m_status : 0;
    default:
      return undefinedRead(off, width);
  }
}

void SimAtaController::write(uint32_t off, uint32_t val, unsigned width) {
  if (off == kData && width == 2) return dataWord(static_cast<uint16_t>(val));
  if (width != 1) return undefinedWrite(off, val, width);
  const uint8_t b = static_cast<uint8_t>(val);
  switch (off) {
    case kFeatures:
      m_features = b;
      return;
    case kSectorCount:
      m_count = b;
      return;
    case kSectorNumber:
      m_sector = b;
      return;
    case kCylinderLow:
      m_cylLow = b;
      return;
    case kCylinderHigh:
      m_cylHigh = b;
      return;
    case kDriveHead:
      m_driveHead = b;
      return;
    case kCommand:
      // The command runs inside this write, so the status read next already shows data request,
      // error or ready.
      return command(b);
    default:
      return undefinedWrite(off, val, width);
  }
}

// Takes the guard itself because the call comes from the control port, which is another device
// object.
uint8_t SimAtaController::altStatus() {
  Guard g(*this);
  return m_units[(m_driveHead >> 4) & 1].present ? m_status : 0;
}

void SimAtaController::deviceControl(uint8_t val) {
  Guard g(*this);
  // Only the change of the reset bit from 0 to 1 resets; writing it again while it is set does not
  // repeat the reset.
  if ((val & kSrst) && !(m_control & kSrst)) {
    // Reset: any transfer ends, the task file holds the signature.
    m_active = 0;
    m_left = 0;
    m_error = 0x01;
    m_count = m_sector = 1;
    m_cylLow = m_cylHigh = 0;
    // Bit 4 is clear, which selects drive 0 again.
    m_driveHead = 0xA0;
  }
  m_control = val;
  m_status = kDrdy | kDsc;
}

void SimAtaController::fail(uint8_t error) {
  // With no active command, readWord returns 0xFFFF and dataWord ignores what is written.
  m_active = 0;
  m_left = 0;
  m_error = error;
  m_status = kDrdy | kDsc | kErr;
  if (!(m_control & kNien)) raiseIrq();
}

// Sectors count from 1, cylinders and heads from 0. With 16 heads and 63 sectors, cylinder 2, head
// 3, sector 5 is sector (2 * 16 + 3) * 63 + 4 = 2209 of the image. Returns false and leaves the
// offset alone outside the geometry.
bool SimAtaController::sectorOffset(uint64_t* pOffset) const {
  const Drive& g = m_units[(m_driveHead >> 4) & 1].geo;
  const uint32_t c = static_cast<uint32_t>(m_cylHigh) << 8 | m_cylLow, h = m_driveHead & 0x0F, s = m_sector;
  if (s == 0 || s > g.sectors || h >= g.heads || c >= g.cylinders) return false;
  *pOffset = ((static_cast<uint64_t>(c) * g.heads + h) * g.sectors + (s - 1)) * kSectorBytes;
  return true;
}

// Advances sector, then head, then cylinder, in the registers themselves. With 16 heads and 63
// sectors, cylinder 2, head 15, sector 63 becomes cylinder 3, head 0, sector 1.
void SimAtaController::nextSector() {
  const Drive& g = m_units[(m_driveHead >> 4) & 1].geo;
  if (m_sector < g.sectors) {
    m_sector++;
    return;
  }
  m_sector = 1;
  if ((m_driveHead & 0x0F) + 1u < g.heads) {
    // The upper half of the register is kept because it holds the drive selection.
    m_driveHead = static_cast<uint8_t>((m_driveHead & 0xF0) | ((m_driveHead & 0x0F) + 1));
    return;
  }
  m_driveHead &= 0xF0;
  const uint32_t c = (static_cast<uint32_t>(m_cylHigh) << 8 | m_cylLow) + 1;
  m_cylLow = static_cast<uint8_t>(c);
  m_cylHigh = static_cast<uint8_t>(c >> 8);
  // Past the last cylinder the address stays outside: the next sector fails.
  if (c > 0xFFFF) m_sector = 0;
}

// The sector of the task file into the buffer (a read) or ready for its
// words (a write); IDNF outside the geometry.
void SimAtaController::startSector() {
  Unit& u = m_units[(m_driveHead >> 4) & 1];
  uint64_t off = 0;
  if (!sectorOffset(&off)) return fail(kIdnf);
  m_pos = 0;
  if (m_active == kReadSectors &&
      pread(u.fd, m_buf, kSectorBytes, static_cast<off_t>(off)) != static_cast<ssize_t>(kSectorBytes)) {
    // fit gave the image its full size and the offset lies within the geometry, so a short read
    // here means that the host file failed or shrank.
    violation("%s: image %s not readable at %llu", name(), u.path.c_str(), static_cast<unsigned long long>(off));
    return fail(kAbrt);
  }
  m_status = kDrdy | kDsc | kDrq;
  // A read interrupts once its sector is in the buffer. A write only requests data here; its
  // interrupt comes from dataWord when the sector is stored.
  if (m_active == kReadSectors && !(m_control & kNien)) raiseIrq();
}

void SimAtaController::command(uint8_t cmd) {
  Unit& u = m_units[(m_driveHead >> 4) & 1];
  if (!u.present) return;  // the absent drive does not answer
  m_error = 0;
  m_active = 0;
  // Tested after the presence check, so commands to an absent drive do not use up the fail
  // counter.
  if (takeFailure()) return fail(kAbrt);
  switch (cmd) {
    case kIdentify: {
      uint16_t w[256] = {};
      w[0] = 0x0040;  // fixed drive
      w[1] = static_cast<uint16_t>(u.geo.cylinders);
      w[3] = static_cast<uint16_t>(u.geo.heads);
      w[4] = static_cast<uint16_t>(kSectorBytes * u.geo.sectors);
      w[5] = kSectorBytes;
      w[6] = static_cast<uint16_t>(u.geo.sectors);
      char serial[20];
      std::memset(serial, ' ', sizeof serial);
      std::memcpy(serial, u.geo.serial.data(), std::min<size_t>(u.geo.serial.size(), sizeof serial));
      char model[40];
      std::memset(model, ' ', sizeof model);
      std::memcpy(model, "TALO4 SIMULATED DRIVE", 21);
      char firmware[8] = {'1', '.', '0', ' ', ' ', ' ', ' ', ' '};
      // Packs two characters per word, the first in the high byte: "AB" becomes 0x4142.
      auto text = [&w](int first, const char* p, int words) {
        for (int i = 0; i < words; ++i)
          w[first + i] = static_cast<uint16_t>(static_cast<uint8_t>(p[2 * i]) << 8 | static_cast<uint8_t>(p[2 * i + 1]));
      };
      text(10, serial, 10);
      text(23, firmware, 4);
      text(27, model, 20);
      const uint32_t total = u.geo.cylinders * u.geo.heads * u.geo.sectors;
      w[54] = w[1];
      w[55] = w[3];
      w[56] = w[6];
      // The total is split low word first: 1024 cylinders, 16 heads and 63 sectors give 1032192
      // (0xFC000), stored as 0xC000 and 0x000F.
      w[57] = static_cast<uint16_t>(total);
      w[58] = static_cast<uint16_t>(total >> 16);
      for (int i = 0; i < 256; ++i) {
        m_buf[2 * i] = static_cast<uint8_t>(w[i]);
        m_buf[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
      }
      m_active = kIdentify;
      m_left = 1;
      m_pos = 0;
      m_status = kDrdy | kDsc | kDrq;
      if (!(m_control & kNien)) raiseIrq();
      return;
    }
    case kReadSectors:
    case kWriteSectors:
      m_active = cmd;
      // A sector count of 0 stands for 256 sectors.
      m_left = m_count ? m_count : 256;
      return startSector();
    default:
      return fail(kAbrt);
  }
}

uint16_t SimAtaController::readWord() {
  if (m_active != kReadSectors && m_active != kIdentify) return 0xFFFF;
  // The word is taken out first, because on the last word of a sector startSector may refill the
  // buffer. If that next sector fails, this word is still delivered and the error shows in the
  // status.
  const uint16_t w = static_cast<uint16_t>(m_buf[m_pos] | m_buf[m_pos + 1] << 8);
  m_pos += 2;
  if (m_pos == kSectorBytes) {
    if (--m_left == 0 || m_active == kIdentify) {
      m_active = 0;
      m_status = kDrdy | kDsc;
    } else {
      nextSector();
      startSector();
    }
  }
  return w;
}

void SimAtaController::dataWord(uint16_t w) {
  if (m_active != kWriteSectors) return;
  m_buf[m_pos] = static_cast<uint8_t>(w);
  m_buf[m_pos + 1] = static_cast<uint8_t>(w >> 8);
  m_pos += 2;
  if (m_pos < kSectorBytes) return;
  Unit& u = m_units[(m_driveHead >> 4) & 1];
  uint64_t off = 0;
  // The address is worked out again because the task file registers may have been written since
  // startSector checked it.
  if (!sectorOffset(&off)) return fail(kIdnf);
  if (pwrite(u.fd, m_buf, kSectorBytes, static_cast<off_t>(off)) != static_cast<ssize_t>(kSectorBytes)) {
    violation("%s: image %s not writable at %llu", name(), u.path.c_str(), static_cast<unsigned long long>(off));
    return fail(kAbrt);
  }
  if (!(m_control & kNien)) raiseIrq();
  if (--m_left == 0) {
    m_active = 0;
    m_status = kDrdy | kDsc;
    return;
  }
  nextSector();
  startSector();
}

SimAtaControlPort::SimAtaControlPort(unsigned ctrl)
    : SimDevice(ctrl == 0 ? "ATA0 control" : "ATA1 control"), m_ctrl(ctrl) {}

void SimAtaControlPort::boardBuilt() {
  // The pointer stays null if no such controller is found, and accesses to this port then count as
  // undefined.
  if (Board* b = board()) m_chip = dynamic_cast<SimAtaController*>(b->chip(m_ctrl == 0 ? "ATA0" : "ATA1"));
}

uint32_t SimAtaControlPort::read(uint32_t off, unsigned width) {
  if (off != 0 || width != 1 || !m_chip) return undefinedRead(off, width);
  return m_chip->altStatus();
}

void SimAtaControlPort::write(uint32_t off, uint32_t val, unsigned width) {
  if (off != 0 || width != 1 || !m_chip) return undefinedWrite(off, val, width);
  m_chip->deviceControl(static_cast<uint8_t>(val));
}
