#include "ataDrv.h"

#include <cstring>

#include "portIo.h"

ATA_CTRL ataCtrl[ATA_MAX_CTRLS];

namespace {

constexpr uint16_t kIoBase[ATA_MAX_CTRLS] = {0x1F0, 0x170};
constexpr uint16_t kControl[ATA_MAX_CTRLS] = {0x3F6, 0x376};
constexpr int kIrq[ATA_MAX_CTRLS] = {14, 15};

// Task file offsets, status and error bits, commands.
enum : uint16_t { kData = 0, kError = 1, kCount = 2, kSector = 3, kCylLow = 4, kCylHigh = 5, kDriveHead = 6,
                  kStatus = 7, kCommand = 7 };
constexpr uint8_t kBsy = 0x80, kDrdy = 0x40, kDrq = 0x08, kErr = 0x01;
constexpr uint8_t kNien = 0x02;
constexpr uint8_t kIdentify = 0xEC, kRead = 0x20, kWrite = 0x30;
// Status polls before a command counts as lost.
constexpr int kPolls = 100000;

uint8_t status(const ATA_CTRL& c) { return sysInByte(c.ioBase + kStatus); }

// Waits until BSY clears and (bData) DRQ shows; false on ERR, no drive or
// time-out. Before a command (bIdle) the ERR of the last one does not
// count: the next command clears it.
bool waitReady(const ATA_CTRL& c, bool bData, bool bIdle = false) {
  for (int i = 0; i < kPolls; ++i) {
    const uint8_t s = status(c);
    if (s == 0 || s == 0xFF) return false;
    if (s & kBsy) continue;
    if (bIdle) return (s & kDrdy) != 0;
    if (s & kErr) return false;
    if (!bData || (s & kDrq)) return true;
  }
  return false;
}

void selectDrive(const ATA_CTRL& c, int drive, unsigned head) {
  sysOutByte(c.ioBase + kDriveHead, static_cast<uint8_t>(0xA0 | (drive ? 0x10 : 0) | (head & 0x0F)));
}

bool identify(ATA_CTRL& c, int drive) {
  ATA_DRIVE& d = c.drive[drive];
  selectDrive(c, drive, 0);
  const uint8_t s = status(c);
  if (s == 0 || s == 0xFF || !(s & kDrdy)) return false;
  sysOutByte(c.ioBase + kCommand, kIdentify);
  if (!waitReady(c, true)) return false;
  uint8_t* p = reinterpret_cast<uint8_t*>(&d.param);
  for (int i = 0; i < 256; ++i) {
    const uint16_t w = sysInWord(c.ioBase + kData);
    p[2 * i] = static_cast<uint8_t>(w);
    p[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
  if (d.param.cylinders == 0 || d.param.heads == 0 || d.param.heads > 16 || d.param.sectors == 0 ||
      d.param.sectors > 255)
    return false;
  d.type = {d.param.cylinders, d.param.heads, d.param.sectors, 512, 0};
  d.pType = &d.type;
  return true;
}

// One command of at most 256 sectors from a valid address.
bool transfer(ATA_CTRL& c, int drive, const ATA_TYPE& t, UINT cyl, UINT head, UINT sector, char* pBuf, UINT n,
              bool bWrite) {
  selectDrive(c, drive, head);
  if (!waitReady(c, false, true)) return false;
  sysOutByte(c.ioBase + kCount, static_cast<uint8_t>(n == 256 ? 0 : n));
  sysOutByte(c.ioBase + kSector, static_cast<uint8_t>(sector));
  sysOutByte(c.ioBase + kCylLow, static_cast<uint8_t>(cyl));
  sysOutByte(c.ioBase + kCylHigh, static_cast<uint8_t>(cyl >> 8));
  sysOutByte(c.ioBase + kCommand, bWrite ? kWrite : kRead);
  const unsigned words = static_cast<unsigned>(t.bytes) / 2;
  for (UINT s = 0; s < n; ++s) {
    if (!waitReady(c, true)) return false;
    uint8_t* p = reinterpret_cast<uint8_t*>(pBuf) + static_cast<size_t>(s) * static_cast<size_t>(t.bytes);
    for (unsigned i = 0; i < words; ++i) {
      if (bWrite) {
        sysOutWord(c.ioBase + kData, static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
      } else {
        const uint16_t w = sysInWord(c.ioBase + kData);
        p[2 * i] = static_cast<uint8_t>(w);
        p[2 * i + 1] = static_cast<uint8_t>(w >> 8);
      }
    }
  }
  return waitReady(c, false);
}

}  // namespace

extern "C" int ataDrvInit(void) {
  int found = 0;
  for (int i = 0; i < ATA_MAX_CTRLS; ++i) {
    ATA_CTRL& c = ataCtrl[i];
    if (c.muteSem == nullptr) c.muteSem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    c.ioBase = kIoBase[i];
    c.controlPort = kControl[i];
    c.intLevel = kIrq[i];
    // Polled: the drive's interrupt stays off.
    sysOutByte(c.controlPort, kNien);
    for (int d = 0; d < ATA_MAX_DRIVES; ++d) {
      std::memset(&c.drive[d], 0, sizeof c.drive[d]);
      if (identify(c, d)) found++;
    }
    c.installed = TRUE;
  }
  return found;
}

extern "C" STATUS ataRawio(int ctrl, int drive, ATA_RAW* pAtaRaw) {
  if (ctrl < 0 || ctrl >= ATA_MAX_CTRLS || drive < 0 || drive >= ATA_MAX_DRIVES || pAtaRaw == nullptr) return ERROR;
  ATA_CTRL& c = ataCtrl[ctrl];
  const ATA_TYPE* t = c.drive[drive].pType;
  if (!c.installed || t == nullptr) return ERROR;
  const ATA_RAW r = *pAtaRaw;
  if (r.pBuf == nullptr || r.nSecs == 0 || (r.direction != 0 && r.direction != 1)) return ERROR;
  // The whole run lies on the drive: nothing before or past it moves.
  const uint64_t spt = static_cast<uint64_t>(t->sectors), heads = static_cast<uint64_t>(t->heads);
  const uint64_t total = static_cast<uint64_t>(t->cylinders) * heads * spt;
  if (r.sector == 0 || r.sector > spt || r.head >= heads || r.cylinder >= static_cast<uint64_t>(t->cylinders))
    return ERROR;
  uint64_t lba = (static_cast<uint64_t>(r.cylinder) * heads + r.head) * spt + (r.sector - 1);
  if (r.nSecs > total - lba) return ERROR;
  if (c.muteSem == nullptr || semTake(c.muteSem, WAIT_FOREVER) != OK) return ERROR;
  bool ok = true;
  UINT left = r.nSecs;
  char* p = r.pBuf;
  while (ok && left > 0) {
    const UINT n = left > 256 ? 256 : left;
    const UINT cyl = static_cast<UINT>(lba / (heads * spt));
    const UINT head = static_cast<UINT>(lba / spt % heads);
    const UINT sec = static_cast<UINT>(lba % spt + 1);
    ok = transfer(c, drive, *t, cyl, head, sec, p, n, r.direction == 1);
    lba += n;
    left -= n;
    p += static_cast<size_t>(n) * static_cast<size_t>(t->bytes);
  }
  semGive(c.muteSem);
  return ok ? OK : ERROR;
}
