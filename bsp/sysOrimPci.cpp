// The board's early hardware start: the two board FPGAs on PCI.
#include "sysOrim.h"

#include <cstdio>

#include "Board.h"
#include "SimBiosFlash.h"
#include "ataDrv.h"
#include "pciConfigLib.h"

extern "C" {
int32_t g_iOrimPciFindDeviceMx03 = -1;
int32_t g_iOrimPciFindDeviceKirsa = -1;
int32_t g_iOrimDevBaseAddr0;
int32_t g_iOrimDevBaseAddr1;
int32_t g_iOrimDevBaseAddr2;
}

namespace {

// Windows of the FPGA's base address registers 0 to 2, and the memory
// state they are mapped with (valid, writable, cache off).
constexpr unsigned kBar0Bytes = 0x10000;
constexpr unsigned kBar1Bytes = 0x20000;
constexpr unsigned kBar2Bytes = 0x100000;
constexpr unsigned kStateMask = 0xFFFFF;
constexpr unsigned kState = 0xC7;

ORIM_MMU_ENTRY s_mmu[ORIM_MMU_MAX_ENTRIES];
int s_nMmu;

void* addressOf(int32_t bar) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(bar))); }

}  // namespace

extern "C" int sysMmuMapAdd(void* address, unsigned length, unsigned initialStateMask, unsigned initialState) {
  if (s_nMmu >= ORIM_MMU_MAX_ENTRIES) return -1;
  s_mmu[s_nMmu++] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), length, initialStateMask,
                     initialState};
  return 0;
}

extern "C" int sysMmuMapEntries(const ORIM_MMU_ENTRY** ppEntries) {
  if (ppEntries != nullptr) *ppEntries = s_mmu;
  return s_nMmu;
}

extern "C" int findOrimPciDevice(int vendorId, int deviceId) {
  int bus = 0, device = 0, function = 0;
  int r = pciFindDevice(vendorId, deviceId, 0, &bus, &device, &function);
  if (r != 0) return r;
  uint32_t bar[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) pciConfigInLong(bus, device, function, 0x10 + 4 * i, &bar[i]);
  g_iOrimDevBaseAddr0 = static_cast<int32_t>(bar[0]);
  g_iOrimDevBaseAddr1 = static_cast<int32_t>(bar[1]);
  g_iOrimDevBaseAddr2 = static_cast<int32_t>(bar[2]);
  sysMmuMapAdd(addressOf(g_iOrimDevBaseAddr2), kBar2Bytes, kStateMask, kState);
  sysMmuMapAdd(addressOf(g_iOrimDevBaseAddr1), kBar1Bytes, kStateMask, kState);
  sysMmuMapAdd(addressOf(g_iOrimDevBaseAddr0), kBar0Bytes, kStateMask, kState);
  return 0;
}

extern "C" int ShowOrimPci(void) {
  printf("g_iOrimPciFindDeviceMx03 %d\n", g_iOrimPciFindDeviceMx03);
  printf("g_iOrimPciFindDeviceKirsa %d\n", g_iOrimPciFindDeviceKirsa);
  printf("g_iOrimDevBaseAddr0(BAR[0]) 0x%x\n", static_cast<unsigned>(g_iOrimDevBaseAddr0));
  printf("g_iOrimDevBaseAddr1(BAR[1]) 0x%x\n", static_cast<unsigned>(g_iOrimDevBaseAddr1));
  printf("g_iOrimDevBaseAddr2(BAR[2]) 0x%x\n", static_cast<unsigned>(g_iOrimDevBaseAddr2));
  fflush(stdout);
  return 0;
}

extern "C" uint32_t sysIsaWindowBase(void) {
  const Board* b = Board::current();
  return b != nullptr ? static_cast<uint32_t>(b->isaWindowBase()) : 0;
}

extern "C" void* sysPhysToLocal(uint32_t phys, uint32_t bytes) {
  const Board* b = Board::current();
  if (!b) return nullptr;
  struct Range {
    uint32_t phys, bytes;
    uintptr_t base;
  };
  const Range ranges[] = {
      {SimBiosFlash::kPhysBase, b->variant().biosFlash.bytes, b->biosFlashBase()},
      {SimBiosFlash::kRomPhysBase, b->variant().legacyRom.bytes, b->legacyRomBase()},
  };
  const uint32_t n = bytes ? bytes : 1;
  for (const Range& r : ranges) {
    if (!r.base || phys < r.phys) continue;
    const uint32_t off = phys - r.phys;
    if (off < r.bytes && n <= r.bytes - off) return reinterpret_cast<void*>(r.base + off);
  }
  return nullptr;
}

extern "C" int sysHwInit(void) {
  // The allocation statistic counts from the earliest start on.
  sysMallocInit();
  iaTimestampFreqUpdate();
  g_iOrimPciFindDeviceMx03 = findOrimPciDevice(ORIM_PCI_VENDOR, ORIM_PCI_DEVICE_MX03);
  g_iOrimPciFindDeviceKirsa = findOrimPciDevice(ORIM_PCI_VENDOR, ORIM_PCI_DEVICE_KIRSA);
  // The IDE drives, identified once.
  ataDrvInit();
  return 0;
}
