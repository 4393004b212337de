#include "pciConfigLib.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "Board.h"
#include "BoardInternal.h"
#include "kernelHost.h"

namespace {

constexpr int OK = 0;
constexpr int ERROR = -1;

bool validAddress(int bus, int dev, int func, int offset, int width) {
  return bus >= 0 && bus <= 255 && dev >= 0 && dev <= 31 && func >= 0 && func <= 7 && offset >= 0 &&
         offset + width <= 256 && offset % width == 0;
}

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

int configIn(int bus, int dev, int func, int offset, int width, uint32_t* value) {
  host::preemptPoint();
  *value = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
  if (!validAddress(bus, dev, func, offset, width)) return ERROR;
  Board* b = Board::current();
  if (!b) return ERROR;  // no PCI bus at all
  std::lock_guard<std::mutex> l(b->configLock());
  Board::PciFunction* f = b->findFunction(bus, dev, func);
  if (!f) return OK;  // nobody claims the cycle: all ones
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(f->cfg[offset + i]) << (8 * i);
  *value = v;
  return OK;
}

// An I/O base register: the address bits below the block's size read 0,
// bit 0 reads 1 (I/O space), writing all ones sizes the block; the ports
// of the block's chip are fixed, so they cannot follow a new base.
void writeIoBar(Board& b, Board::PciFunction& f, uint32_t val) {
  const IoBarEntry& io = f.entry->ioBar;
  const uint32_t sizeMask = ~(static_cast<uint32_t>(io.bytes) - 1) & 0xFFFCu;
  uint8_t* c = f.cfg + io.offset;
  if ((val & sizeMask) == sizeMask) {
    put32(c, sizeMask | 0x1u);
  } else if ((val & sizeMask) == io.base) {
    put32(c, io.base | 0x1u);
  } else {
    char text[128];
    std::snprintf(text, sizeof text, "%04x:%04x I/O base at 0x%02x: moved to 0x%x, relocation is not simulated",
                  f.entry->vendorId, f.entry->deviceId, io.offset, val);
    b.addViolation(text);
  }
}

// One configuration dword after a write: the bits the function lets
// software change take the new value, the others keep theirs.
void writeDword(Board& b, Board::PciFunction& f, int dw, uint32_t old, uint32_t val) {
  uint8_t* c = f.cfg + dw;
  if (f.entry->ioBar.offset && dw == f.entry->ioBar.offset) return writeIoBar(b, f, val);
  switch (dw) {
    case 0x04: {
      // Command: I/O, memory, bus master, parity, SERR, fast back-to-back,
      // interrupt disable; status: error bits are write-1-to-clear.
      uint16_t cmd = (old & ~0x0747u) | (val & 0x0747u);
      uint16_t status = static_cast<uint16_t>(old >> 16) & ~(static_cast<uint16_t>(val >> 16) & 0xF900);
      put32(c, cmd | static_cast<uint32_t>(status) << 16);
      return;
    }
    case 0x0C:
      // Cache line size and latency timer; header type and BIST are fixed.
      put32(c, (old & 0xFFFF0000u) | (val & 0xFFFFu));
      return;
    case 0x10: case 0x14: case 0x18: case 0x1C: case 0x20: case 0x24: {
      const int bar = (dw - 0x10) / 4;
      const uint32_t size = f.barBytes[bar];
      if (!size) return;  // not implemented: hardwired zero
      const uint32_t sizeMask = ~(size - 1);
      if ((val & sizeMask) == sizeMask) {
        put32(c, sizeMask);  // sizing: the address bits that exist read back as ones
      } else if ((val & ~0xFu) == f.barBase[bar]) {
        put32(c, f.barBase[bar]);
      } else {
        // The window is host memory at a fixed place; it cannot follow.
        char text[128];
        std::snprintf(text, sizeof text, "%04x:%04x BAR%d: moved to 0x%x, relocation is not simulated",
                      f.entry->vendorId, f.entry->deviceId, bar, val);
        b.addViolation(text);
      }
      return;
    }
    case 0x3C:
      // Interrupt line is scratch for software; pin, grant and latency are fixed.
      put32(c, (old & 0xFFFFFF00u) | (val & 0xFFu));
      return;
    default:
      // Device-specific space is plain storage; the rest of the header
      // (ids, class, subsystem, ROM, capabilities) is read-only.
      if (dw >= 0x40) put32(c, val);
      return;
  }
}

int configOut(int bus, int dev, int func, int offset, int width, uint32_t data) {
  host::preemptPoint();
  if (!validAddress(bus, dev, func, offset, width)) return ERROR;
  Board* b = Board::current();
  if (!b) return ERROR;
  std::lock_guard<std::mutex> l(b->configLock());
  Board::PciFunction* f = b->findFunction(bus, dev, func);
  if (!f) return OK;  // nobody claims the cycle
  const int dw = offset & ~3;
  const uint32_t old = get32(f->cfg + dw);
  const int shift = 8 * (offset - dw);
  const uint32_t mask = (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1) << shift;
  writeDword(*b, *f, dw, old, (old & ~mask) | ((data << shift) & mask));
  return OK;
}

int found(Board::PciFunction* f, int* pBusNo, int* pDeviceNo, int* pFuncNo) {
  if (!f) return ERROR;
  *pBusNo = f->entry->bus;
  *pDeviceNo = f->entry->device;
  *pFuncNo = f->entry->function;
  return OK;
}

}  // namespace

extern "C" {

int pciFindDevice(int vendorId, int deviceId, int index, int* pBusNo, int* pDeviceNo, int* pFuncNo) {
  host::preemptPoint();
  Board* b = Board::current();
  if (!b || index < 0 || !pBusNo || !pDeviceNo || !pFuncNo) return ERROR;
  std::lock_guard<std::mutex> l(b->configLock());
  return found(b->findDevice(vendorId, deviceId, index), pBusNo, pDeviceNo, pFuncNo);
}

int pciFindClass(int classCode, int index, int* pBusNo, int* pDeviceNo, int* pFuncNo) {
  host::preemptPoint();
  Board* b = Board::current();
  if (!b || index < 0 || !pBusNo || !pDeviceNo || !pFuncNo) return ERROR;
  std::lock_guard<std::mutex> l(b->configLock());
  return found(b->findClass(classCode, index), pBusNo, pDeviceNo, pFuncNo);
}

int pciConfigInByte(int busNo, int deviceNo, int funcNo, int offset, uint8_t* pData) {
  uint32_t v;
  int st = configIn(busNo, deviceNo, funcNo, offset, 1, &v);
  if (!pData) return ERROR;
  *pData = static_cast<uint8_t>(v);
  return st;
}

int pciConfigInWord(int busNo, int deviceNo, int funcNo, int offset, uint16_t* pData) {
  uint32_t v;
  int st = configIn(busNo, deviceNo, funcNo, offset, 2, &v);
  if (!pData) return ERROR;
  *pData = static_cast<uint16_t>(v);
  return st;
}

int pciConfigInLong(int busNo, int deviceNo, int funcNo, int offset, uint32_t* pData) {
  uint32_t v;
  int st = configIn(busNo, deviceNo, funcNo, offset, 4, &v);
  if (!pData) return ERROR;
  *pData = v;
  return st;
}

int pciConfigOutByte(int busNo, int deviceNo, int funcNo, int offset, uint8_t data) {
  return configOut(busNo, deviceNo, funcNo, offset, 1, data);
}

int pciConfigOutWord(int busNo, int deviceNo, int funcNo, int offset, uint16_t data) {
  return configOut(busNo, deviceNo, funcNo, offset, 2, data);
}

int pciConfigOutLong(int busNo, int deviceNo, int funcNo, int offset, uint32_t data) {
  return configOut(busNo, deviceNo, funcNo, offset, 4, data);
}

}  // extern "C"

namespace {

// One bus: every present function of every device (functions 1 to 7 only
// where function 0 says the device has several), and behind each bridge
// to a higher bus number the bus it leads to.
int foreachOnBus(int bus, bool recurse, PCI_FOREACH_FUNC routine, void* pArg) {
  for (int dev = 0; dev < 32; ++dev) {
    uint16_t vendor = 0xFFFF;
    uint8_t headerType = 0;
    pciConfigInWord(bus, dev, 0, 0x00, &vendor);
    if (vendor == 0xFFFF) continue;
    pciConfigInByte(bus, dev, 0, 0x0E, &headerType);
    const int funcs = (headerType & 0x80) ? 8 : 1;
    for (int func = 0; func < funcs; ++func) {
      pciConfigInWord(bus, dev, func, 0x00, &vendor);
      if (vendor == 0xFFFF) continue;
      if (routine(bus, dev, func, pArg) == ERROR) return ERROR;
      uint8_t type = 0, secondary = 0;
      pciConfigInByte(bus, dev, func, 0x0E, &type);
      if (!recurse || (type & 0x7F) != 0x01) continue;
      // A bus number at or below this one would loop.
      pciConfigInByte(bus, dev, func, 0x19, &secondary);
      if (secondary > bus && foreachOnBus(secondary, recurse, routine, pArg) == ERROR) return ERROR;
    }
  }
  return OK;
}

}  // namespace

extern "C" int pciConfigForeachFunc(uint8_t bus, bool recurse, PCI_FOREACH_FUNC routine, void* pArg) {
  if (!routine) return ERROR;
  return foreachOnBus(bus, recurse, routine, pArg);
}
