/*
 * Turns a variant table into a live board and answers lookups on it by host address, port or PCI
 * identity. Board::create claims the one current-board slot and runs build, which fills the
 * configuration spaces, maps the windows, makes the chips and hooks the tick last. When build
 * fails halfway, the destructor releases whatever was already recorded in the members. Register
 * accesses and ticks enter a chip under its guard. The host functions at the end keep the started
 * board in s_started.
 */
#include "Board.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "BoardInternal.h"
#include "SimDevice.h"
#include "SimUart.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "muxLib.h"

namespace {

// Set before build runs, so current() can return a board that is still being built.
std::atomic<Board*> s_current{nullptr};
std::unique_ptr<Board> s_started;  // the board of talo4's start

constexpr uint32_t kPage = 4096;

// Configuration space is little-endian, so the low byte goes first whatever the host's order:
// 0x1234 is stored as 34 12.
void put16(uint8_t* p, uint16_t v) {
  p[0] = v & 0xFF;
  p[1] = v >> 8;
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
}

// Zero needs its own test, because v & (v - 1) is 0 for it as well.
bool isPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

}  // namespace

// Only a reference to the variant is kept, and the function entries point into its tables, so both
// must outlive the board.
Board::Board(const BoardVariant& variant) : m_variant(variant) {}

std::unique_ptr<Board> Board::create(const BoardVariant& variant, const char* nvramPath) {
  Board* expected = nullptr;
  std::unique_ptr<Board> b(new Board(variant));
  // The slot is claimed before build, so a second board is refused before it maps a window or
  // opens the NVRAM file.
  if (!s_current.compare_exchange_strong(expected, b.get())) {
    std::fprintf(stderr, "board: a board exists already\n");
    return nullptr;  // its destructor leaves the current board alone
  }
  if (!b->build(nvramPath)) return nullptr;  // the destructor withdraws it
  return b;
}

Board* Board::current() { return s_current.load(std::memory_order_acquire); }

Board::~Board() {
  // The hook goes first, since tickHook walks m_chips through the raw pointer registered with it.
  if (m_tickHooked) host::tickHookRemove(&Board::tickHook, this);
  Board* self = this;
  s_current.compare_exchange_strong(self, nullptr);
  // The chips are members and are destroyed after this body, when the windows are already gone. A
  // chip's destructor must therefore not touch window memory.
  for (auto& w : m_windows) {
    if (w->fileMapped) {
      lowmem::unmapFile(reinterpret_cast<void*>(w->base), w->bytes);
    } else {
      // Register pages and gaps are still PROT_NONE here. Access is restored over the whole window
      // so that the pages do not go back to the allocator in a state that faults on use.
      mprotect(reinterpret_cast<void*>(w->base), w->bytes, PROT_READ | PROT_WRITE);
      lowmem::freePages(reinterpret_cast<void*>(w->base), w->bytes);
    }
  }
}

// Writes *pBase only on success. Once memory is mapped, each failure path first moves the window
// into m_windows, because the destructor frees just what it finds there; a new early return must
// do the same.
bool Board::buildWindow(const char* label, const BarEntry& bs, int irq, const char* nvramPath, uintptr_t* pBase) {
  if (!isPowerOfTwo(bs.bytes) || bs.bytes < kPage) {
    std::fprintf(stderr, "board: %s: size 0x%x is not a power of two of at least a page\n", label,
                 bs.bytes);
    return false;
  }
  auto w = std::make_unique<Window>();
  w->bytes = bs.bytes;
  w->label = label;
  const bool nvram = std::any_of(bs.regions.begin(), bs.regions.end(),
                                 [](const RegionEntry& r) { return r.kind == RegionKind::Nvram; });
  void* mem = nullptr;
  if (nvram) {
    // The whole window is the file: the NVRAM survives a killed process.
    if (bs.regions.size() != 1 || bs.regions[0].offset != 0 || bs.regions[0].bytes != bs.bytes) {
      std::fprintf(stderr, "board: %s: the NVRAM must fill its window\n", label);
      return false;
    }
    if (!nvramPath || !*nvramPath) {
      std::fprintf(stderr, "board: no NVRAM file given\n");
      return false;
    }
    int fd = ::open(nvramPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st;
    // The file is only ever grown, so a longer one keeps its size. The message is printed before
    // close, which could change errno.
    if (fd < 0 || fstat(fd, &st) != 0 ||
        (st.st_size < static_cast<off_t>(bs.bytes) && ftruncate(fd, bs.bytes) != 0)) {
      std::fprintf(stderr, "board: NVRAM file %s: %s\n", nvramPath, std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return false;
    }
    // st still holds the size from before ftruncate. A file of 0 bytes thus counts as created,
    // while a short file that was grown does not.
    m_nvramCreated = st.st_size == 0;
    mem = lowmem::mapFileShared(fd, bs.bytes);
    ::close(fd);
    if (!mem) {
      std::fprintf(stderr, "board: NVRAM file %s cannot be mapped\n", nvramPath);
      return false;
    }
    w->fileMapped = true;
    m_nvram = static_cast<uint8_t*>(mem);
    m_nvramBytes = bs.bytes;
  } else {
    mem = lowmem::allocPages(bs.bytes);
    if (!mem) {
      std::fprintf(stderr, "board: %s: no low memory for the window\n", label);
      return false;
    }
    w->fileMapped = false;
    // Nothing but plain memory may be touched by pointer.
    mprotect(mem, bs.bytes, PROT_NONE);
  }
  w->base = reinterpret_cast<uintptr_t>(mem);
  // BAR values have 32 bits, so base plus size must fit in them. For a 0x1000-byte window the
  // limit is 0xFFFFEFFF, which refuses a base of 0xFFFFF000.
  if (w->base > 0xFFFFFFFFu - bs.bytes) {
    std::fprintf(stderr, "board: %s: window above 4 GiB\n", label);
    m_windows.push_back(std::move(w));
    return false;
  }
  uint32_t end = 0;
  for (const RegionEntry& rs : bs.regions) {
    // Regions must be listed in ascending order without overlap: after one at 0 with 0x1000 bytes,
    // the next may start at 0x1000 or later. Gaps are allowed and stay inaccessible.
    if (rs.offset < end || rs.offset % kPage || rs.bytes % kPage || !rs.bytes ||
        rs.offset + rs.bytes > bs.bytes) {
      std::fprintf(stderr, "board: %s: region %s misplaced\n", label, rs.name);
      m_windows.push_back(std::move(w));
      return false;
    }
    end = rs.offset + rs.bytes;
    Region r{w->base + rs.offset, rs.bytes, rs.kind, rs.name, nullptr};
    if (rs.kind == RegionKind::Registers) {
      if (!rs.make) {
        std::fprintf(stderr, "board: %s: region %s has no chip\n", label, rs.name);
        m_windows.push_back(std::move(w));
        return false;
      }
      m_chips.push_back(rs.make(m_variant));
      // The raw pointer stays valid when m_chips grows, because the vector moves the owning
      // pointers and not the chips.
      r.chip = m_chips.back().get();
      if (nvramPath && *nvramPath) r.chip->keepStateBeside(nvramPath);
      attach(*r.chip, irq);
    } else if (rs.kind == RegionKind::Memory) {
      mprotect(reinterpret_cast<void*>(r.begin), r.bytes, PROT_READ | PROT_WRITE);
    }
    w->regions.push_back(r);
  }
  *pBase = w->base;
  m_windows.push_back(std::move(w));
  return true;
}

// The order matters: chips and windows first, then sorting, boardBuilt, and the tick hook at the
// end. Any false return leaves a partly built board for the destructor.
bool Board::build(const char* nvramPath) {
  for (const PciFunctionEntry& entry : m_variant.pci) {
    if (entry.fitted != nullptr && !entry.fitted(m_variant)) continue;
    // The mask drops the multi-function bit, so 0x80 passes and 0x01 is refused.
    if (entry.headerType & 0x7F) {
      std::fprintf(stderr, "board: %04x:%04x: only ordinary functions (header type 0) are simulated\n",
                   entry.vendorId, entry.deviceId);
      return false;
    }
    auto f = std::make_unique<PciFunction>();
    f->entry = &entry;
    std::memset(f->cfg, 0, sizeof f->cfg);
    std::memset(f->barBase, 0, sizeof f->barBase);
    std::memset(f->barBytes, 0, sizeof f->barBytes);
    uint8_t* c = f->cfg;
    put16(c + 0x00, entry.vendorId);
    put16(c + 0x02, entry.deviceId);
    put16(c + 0x04, 0x0006);  // memory space and bus master, as the BIOS left it
    c[0x08] = entry.revision;
    // The class code is stored from its lowest byte up: 0x020000 puts 0x02 at 0x0B and zeros at
    // 0x09 and 0x0A.
    c[0x09] = entry.classCode & 0xFF;
    c[0x0A] = (entry.classCode >> 8) & 0xFF;
    c[0x0B] = (entry.classCode >> 16) & 0xFF;
    c[0x0E] = entry.headerType;
    put16(c + 0x2C, entry.subVendorId);
    put16(c + 0x2E, entry.subSystemId);
    c[0x3C] = entry.interruptLine;
    c[0x3D] = entry.interruptPin;

    for (int bar = 0; bar < 6; ++bar) {
      const BarEntry& bs = entry.bars[bar];
      if (!bs.bytes) continue;
      char label[32];
      std::snprintf(label, sizeof label, "%04x:%04x BAR%d", entry.vendorId, entry.deviceId, bar);
      uintptr_t base = 0;
      // The chips get an interrupt only when the function has both a line other than 0xFF and a
      // pin; otherwise they get -1.
      if (!buildWindow(label, bs, entry.interruptLine == 0xFF || !entry.interruptPin ? -1 : entry.interruptLine,
                       nvramPath, &base))
        return false;
      f->barBase[bar] = static_cast<uint32_t>(base);
      f->barBytes[bar] = bs.bytes;
      put32(c + 0x10 + 4 * bar, f->barBase[bar]);  // 32-bit, non-prefetchable memory
    }
    if (entry.ioBar.offset) {
      const IoBarEntry& io = entry.ioBar;
      // The six BARs lie at 0x10 to 0x24, so offset 0x18 is BAR 2 and must not also be a memory
      // BAR. Other offsets below 0x40 belong to the header and are refused.
      const bool barSlot = io.offset >= 0x10 && io.offset <= 0x24 && io.offset % 4 == 0;
      if (!isPowerOfTwo(io.bytes) || io.bytes < 4 || io.base % io.bytes || io.offset % 4 ||
          (io.offset < 0x40 && !barSlot) || (barSlot && entry.bars[(io.offset - 0x10) / 4].bytes)) {
        std::fprintf(stderr, "board: %04x:%04x: I/O base register misplaced\n", entry.vendorId, entry.deviceId);
        return false;
      }
      // The base is a multiple of at least 4, which leaves the low bits free for the flag: 0xE000
      // is stored as 0xE001.
      put32(c + io.offset, io.base | 0x1u);  // bit 0: I/O space
      c[0x04] |= 0x01;  // I/O decoding on, as the BIOS left it
    }
    // Applied after the I/O base register, so a byte listed at the same offset replaces part of
    // it.
    for (const PciConfigByte& b : entry.configBytes) {
      if (b.offset < 0x40) {
        std::fprintf(stderr, "board: %04x:%04x: own configuration byte 0x%x inside the header\n", entry.vendorId,
                     entry.deviceId, b.offset);
        return false;
      }
      c[b.offset] = b.value;
    }
    m_functions.push_back(std::move(f));
  }
  // The key orders by bus, device and function, so 0:31.2 becomes 0x1F02. The index of findDevice
  // and findClass counts in this order, and duplicates end up side by side for the check below.
  std::sort(m_functions.begin(), m_functions.end(), [](const auto& a, const auto& b) {
    auto key = [](const PciFunction& f) {
      return (f.entry->bus << 16) | (f.entry->device << 8) | f.entry->function;
    };
    return key(*a) < key(*b);
  });
  for (size_t i = 1; i < m_functions.size(); ++i) {
    const auto* a = m_functions[i - 1]->entry;
    const auto* b = m_functions[i]->entry;
    if (a->bus == b->bus && a->device == b->device && a->function == b->function) {
      std::fprintf(stderr, "board: two functions at %d:%d.%d\n", a->bus, a->device, a->function);
      return false;
    }
  }
  if (m_variant.isaWindow.bytes &&
      !buildWindow("ISA window", m_variant.isaWindow, -1, nvramPath, &m_isaWindowBase))
    return false;
  if (m_variant.biosFlash.bytes &&
      !buildWindow("BIOS flash", m_variant.biosFlash, -1, nvramPath, &m_biosFlashBase))
    return false;
  if (m_variant.legacyRom.bytes &&
      !buildWindow("legacy ROM area", m_variant.legacyRom, -1, nvramPath, &m_legacyRomBase))
    return false;
  // findRegion does a binary search over m_windows, so sorting has to wait until the last window
  // is built.
  std::sort(m_windows.begin(), m_windows.end(),
            [](const auto& a, const auto& b) { return a->base < b->base; });

  for (const PortEntry& ps : m_variant.ports) {
    // The sum is computed as int and cannot wrap: 8 ports at 0xFFF8 end exactly at 0x10000 and
    // pass, 9 are refused.
    if (!ps.count || ps.base + ps.count > 0x10000 || !ps.make) {
      std::fprintf(stderr, "board: ports of %s misplaced\n", ps.name);
      return false;
    }
    m_chips.push_back(ps.make(m_variant));
    if (nvramPath && *nvramPath) m_chips.back()->keepStateBeside(nvramPath);
    attach(*m_chips.back(), ps.irq);
    m_ports.push_back(std::make_unique<PortRange>(PortRange{ps.base, ps.count, m_chips.back().get()}));
  }
  std::sort(m_ports.begin(), m_ports.end(), [](const auto& a, const auto& b) { return a->base < b->base; });
  // With the ranges sorted, comparing neighbours is enough to find an overlap, so each port has a
  // single owner in findPorts.
  for (size_t i = 1; i < m_ports.size(); ++i) {
    if (m_ports[i - 1]->base + m_ports[i - 1]->count > m_ports[i]->base) {
      std::fprintf(stderr, "board: ports of %s and %s overlap\n", m_ports[i - 1]->chip->name(),
                   m_ports[i]->chip->name());
      return false;
    }
  }

  for (SimDeviceMaker make : m_variant.unmapped) {
    m_chips.push_back(make(m_variant));
    if (nvramPath && *nvramPath) m_chips.back()->keepStateBeside(nvramPath);
    attach(*m_chips.back(), -1);
  }
  // Called once all chips, windows and ports exist, so a chip can look up the others here but not
  // yet while it is being made.
  for (auto& c : m_chips) c->boardBuilt();
  dropUnconfiguredFpga();

  // Hooked last, so this board's ticks reach no chip before its boardBuilt call.
  host::tickHookAdd(&Board::tickHook, this);
  m_tickHooked = true;
  return true;
}

void Board::attach(SimDevice& d, int irq) {
  d.m_board = this;
  d.m_irq = irq;
}

void Board::tickHook(uint64_t tick, void* arg) {
  Board* b = static_cast<Board*>(arg);
  // A chip is called when its due tick is reached or past: due at 500, it is skipped at 499 and
  // called at 500. Nothing here moves m_tickDue on, so a chip that leaves it unchanged is called
  // again on the next tick.
  for (auto& c : b->m_chips) {
    // A chip with nothing due costs the tick no lock and no call.
    if (c->m_tickDue.load(std::memory_order_acquire) > tick) continue;
    SimDevice::Guard g(*c);
    c->onTick(tick);
  }
}

std::vector<std::string> Board::violations() const {
  std::lock_guard<std::mutex> l(m_violationLock);
  return m_violations;
}

std::vector<std::string> Board::takeViolations() {
  std::lock_guard<std::mutex> l(m_violationLock);
  // The move empties the list while the lock is still held, so no entry is lost or returned twice,
  // and recording can go on after the limit was hit.
  return std::move(m_violations);
}

void Board::addViolation(std::string text) {
  std::lock_guard<std::mutex> l(m_violationLock);
  // Bounded: a driver looping on a bad register must not eat the heap.
  if (m_violations.size() < 1000) m_violations.push_back(std::move(text));
}

std::vector<SimDevice*> Board::chips() const {
  std::vector<SimDevice*> v;
  for (auto& c : m_chips) v.push_back(c.get());
  return v;
}

SimDevice* Board::chip(const char* name) const {
  for (auto& c : m_chips)
    if (std::strcmp(c->name(), name) == 0) return c.get();
  return nullptr;
}

uintptr_t Board::isaWindowBase() const { return m_isaWindowBase; }

uintptr_t Board::windowBase(uint16_t vendorId, uint16_t deviceId, int bar) const {
  if (bar < 0 || bar > 5) return 0;
  for (auto& f : m_functions)
    if (f->entry->vendorId == vendorId && f->entry->deviceId == deviceId) return f->barBase[bar];
  return 0;
}

uintptr_t Board::chipAddress(const SimDevice& d) const {
  for (auto& w : m_windows)
    for (const Region& r : w->regions)
      if (r.chip == &d) return r.begin;
  return 0;
}

// There are three outcomes: a region, a null with *window set for an address in a gap, and a null
// with *window null for an address outside all windows.
const Board::Region* Board::findRegion(uintptr_t addr, const Window** window) const {
  *window = nullptr;
  // Finds the first window that starts above the address; the one before it is the only candidate.
  auto it = std::upper_bound(m_windows.begin(), m_windows.end(), addr,
                             [](uintptr_t a, const auto& w) { return a < w->base; });
  if (it == m_windows.begin()) return nullptr;
  const Window& w = **(it - 1);
  if (addr - w.base >= w.bytes) return nullptr;
  *window = &w;
  for (const Region& r : w.regions)
    if (addr >= r.begin && addr - r.begin < r.bytes) return &r;
  return nullptr;
}

const Board::PortRange* Board::findPorts(uint32_t port) const {
  for (auto& p : m_ports)
    if (port >= p->base && port - p->base < p->count) return p.get();
  return nullptr;
}

Board::PciFunction* Board::findFunction(int bus, int device, int function) const {
  for (auto& f : m_functions)
    if (f->entry->bus == bus && f->entry->device == device && f->entry->function == function)
      return f.get();
  return nullptr;
}

Board::PciFunction* Board::findDevice(int vendorId, int deviceId, int index) const {
  // index drops only on a match, because && stops before it otherwise. Index 1 therefore returns
  // the second match, and a negative index finds nothing.
  for (auto& f : m_functions)
    if (f->entry->vendorId == vendorId && f->entry->deviceId == deviceId && index-- == 0) return f.get();
  return nullptr;
}

Board::PciFunction* Board::findClass(int classCode, int index) const {
  for (auto& f : m_functions)
    if (static_cast<int>(f->entry->classCode) == classCode && index-- == 0) return f.get();
  return nullptr;
}

uint32_t Board::chipRead(SimDevice& d, uint32_t off, unsigned width) {
  // tickHook takes the same guard, which keeps a register access and onTick of one chip apart.
  SimDevice::Guard g(d);
  return d.read(off, width);
}

void Board::chipWrite(SimDevice& d, uint32_t off, uint32_t val, unsigned width) {
  SimDevice::Guard g(d);
  d.write(off, val, width);
}

namespace host {

Board* boardCreate(int hwType, const char* nvramPath) {
  const BoardVariant* v = boardVariant(hwType);
  if (!v) {
    std::fprintf(stderr, "board: unknown hardware type %d (0 or 1)\n", hwType);
    return nullptr;
  }
  if (s_started) {
    std::fprintf(stderr, "board: started already\n");
    return nullptr;
  }
  // The caller gets a borrowed pointer, valid until boardDestroy. Board::create can still refuse
  // here when a board made elsewhere holds the slot.
  s_started = Board::create(*v, nvramPath);
  if (s_started && v->ethernetDriver != nullptr) netSetEthernetDriver(v->ethernetDriver, v->ethernetChip);
  return s_started.get();
}

void boardDestroy() { s_started.reset(); }

int boardAttachSerialLines(Board& board) {
  int n = 0;
  // Chips of other types fail the cast and are passed over; a UART whose attachLine returns false
  // is not counted.
  for (SimDevice* d : board.chips())
    if (auto* u = dynamic_cast<SimUart*>(d); u != nullptr && u->attachLine()) ++n;
  return n;
}

}  // namespace host
