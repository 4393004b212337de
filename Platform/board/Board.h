#pragma once
// The simulated controller board: PCI configuration space with the
// board's functions and their memory windows, port I/O, and the chips
// behind both. A board is built from its variant table, which says which
// chip sits where; tests build boards from these tables too.
//
// A BAR value is the host address of its window in low memory. Register
// ranges of a window are reached only through the register layer
// (regAccess.h); their pages are inaccessible, so a raw pointer access
// faults instead of passing silently. Memory ranges (NVRAM, dual-port RAM)
// are plain memory, reached by pointer as on the board.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

class SimDevice;
struct BoardVariant;

using SimDeviceMaker = std::unique_ptr<SimDevice> (*)(const BoardVariant& variant);

enum class RegionKind : uint8_t {
  Registers,  // a chip: reached through the register layer only
  Memory,     // plain memory (dual-port RAM, telegram RAM)
  Nvram,      // the battery-backed NVRAM file
};

// One range of a BAR window; offsets and sizes are page multiples.
struct RegionEntry {
  uint32_t offset;
  uint32_t bytes;
  RegionKind kind;
  const char* name;
  SimDeviceMaker make;  // Registers only
};

// A 32-bit non-prefetchable memory BAR; bytes 0 = not implemented.
struct BarEntry {
  uint32_t bytes = 0;
  std::span<const RegionEntry> regions;
};

// An I/O base register: the configuration offset that holds it (a BAR or
// a register of the function's own space), the first port of its block
// and the block's size, a power of two of at least 4 ports. offset 0:
// none. The block's chip is a row of the variant's ports.
struct IoBarEntry {
  uint8_t offset = 0;
  uint16_t base = 0;
  uint16_t bytes = 0;
};

// A byte of the function's own configuration space (0x40 and up) as the
// BIOS leaves it.
struct PciConfigByte {
  uint8_t offset;
  uint8_t value;
};

struct PciFunctionEntry {
  uint8_t bus, device, function;
  uint16_t vendorId, deviceId;
  uint8_t revision;
  uint32_t classCode;  // class, sub-class, programming interface
  uint8_t headerType;  // 0, or 0x80: function 0 of a multi-function device
  uint16_t subVendorId, subSystemId;
  uint8_t interruptLine;  // 0xFF: none
  uint8_t interruptPin;   // 0: none, 1: INTA
  BarEntry bars[6];
  IoBarEntry ioBar = {};
  std::span<const PciConfigByte> configBytes = {};
  // A function the card's simulation files may take away; null: always.
  bool (*fitted)(const BoardVariant& variant) = nullptr;
};

// A chip on processor I/O ports.
struct PortEntry {
  uint16_t base;
  uint16_t count;
  const char* name;
  SimDeviceMaker make;
  int irq;  // -1: none
};

struct BoardVariant {
  int hwType;
  const char* name;
  std::span<const PciFunctionEntry> pci;
  std::span<const PortEntry> ports;
  uint32_t fpgaFirmwareWord;  // the board FPGA's firmware register
  // The processor's ISA memory window (the board registers the firmware
  // reaches through g_lHwAdrBaseKel7); bytes 0 = none.
  BarEntry isaWindow = {};
  // The Ethernet ports' chip: its driver names the interfaces (fei0);
  // null leaves the layer's names as they are.
  const char* ethernetDriver = nullptr;
  const char* ethernetChip = nullptr;
  // Chips on no window or port (the Sercos bus): built last, in order.
  std::span<const SimDeviceMaker> unmapped = {};
  // The BIOS flash at the top of the address space and the legacy ROM
  // area that shows its top (fixed physical ranges; bytes 0 = none).
  BarEntry biosFlash = {};
  BarEntry legacyRom = {};
};

// The variant of a hardware type (0 or 1); null for any other.
const BoardVariant* boardVariant(int hwType);

// Interrupt number of an interrupt line (IRQ + sysVectorIRQ0 of the PC
// board), as intConnect and host::intSimRaise take it.
constexpr int kBoardIrqVectorBase = 0x20;

class Board {
 public:
  // Builds the board; nvramPath is the file that holds the NVRAM window
  // (created or grown as needed). Fails (null, message on stderr) when a
  // board exists already or the file cannot be mapped.
  static std::unique_ptr<Board> create(const BoardVariant& variant, const char* nvramPath);
  static Board* current();
  ~Board();

  const BoardVariant& variant() const { return m_variant; }

  // Test side: recorded accesses that no chip defines. Each entry is one
  // line of text; a test fixture fails when any is left.
  std::vector<std::string> violations() const;
  std::vector<std::string> takeViolations();
  void addViolation(std::string text);

  // The chip of that name (first match), null when none.
  SimDevice* chip(const char* name) const;
  // Every chip, in the order the board built them.
  std::vector<SimDevice*> chips() const;
  template <class T>
  T* chip(const char* name) const {
    return dynamic_cast<T*>(chip(name));
  }

  // Host address of the ISA memory window (0 when none).
  uintptr_t isaWindowBase() const;
  // Host addresses of the BIOS flash window and of the legacy ROM area
  // (0 when none).
  uintptr_t biosFlashBase() const { return m_biosFlashBase; }
  uintptr_t legacyRomBase() const { return m_legacyRomBase; }
  // Host address of a function's BAR window (0 when none).
  uintptr_t windowBase(uint16_t vendorId, uint16_t deviceId, int bar) const;
  // Host address of a chip's register range (0 when it has none in a
  // window).
  uintptr_t chipAddress(const SimDevice& d) const;
  uint8_t* nvram() const { return m_nvram; }
  size_t nvramBytes() const { return m_nvramBytes; }
  // The NVRAM file was missing or empty when the board was built: the
  // memory holds nothing yet.
  bool nvramCreated() const { return m_nvramCreated; }

  // Used by the register layer, port I/O and configuration access.
  struct Region;
  struct Window;
  struct PciFunction;
  struct PortRange;
  const Region* findRegion(uintptr_t addr, const Window** window) const;
  const PortRange* findPorts(uint32_t port) const;
  PciFunction* findFunction(int bus, int device, int function) const;
  PciFunction* findDevice(int vendorId, int deviceId, int index) const;
  PciFunction* findClass(int classCode, int index) const;
  std::mutex& configLock() { return m_configLock; }

  uint32_t chipRead(SimDevice& d, uint32_t off, unsigned width);
  void chipWrite(SimDevice& d, uint32_t off, uint32_t val, unsigned width);

 private:
  Board(const BoardVariant& variant);
  bool build(const char* nvramPath);
  void attach(SimDevice& d, int irq);
  // One memory window with its regions; its host address into *pBase.
  bool buildWindow(const char* label, const BarEntry& bs, int irq, const char* nvramPath, uintptr_t* pBase);
  static void tickHook(uint64_t tick, void* arg);
  // An FPGA that loaded no configuration at the board's start has no PCI
  // function (BoardFpgaConfig.cpp).
  void dropUnconfiguredFpga();

  const BoardVariant& m_variant;
  std::vector<std::unique_ptr<SimDevice>> m_chips;
  std::vector<std::unique_ptr<Window>> m_windows;  // sorted by base
  std::vector<std::unique_ptr<PciFunction>> m_functions;  // bus, device, function order
  std::vector<std::unique_ptr<PortRange>> m_ports;  // sorted by base
  uint8_t* m_nvram = nullptr;
  size_t m_nvramBytes = 0;
  bool m_nvramCreated = false;
  bool m_tickHooked = false;
  uintptr_t m_isaWindowBase = 0;
  uintptr_t m_biosFlashBase = 0;
  uintptr_t m_legacyRomBase = 0;
  mutable std::mutex m_violationLock;
  std::vector<std::string> m_violations;
  std::mutex m_configLock;
};

namespace host {

// Builds the board of a hardware type (0 or 1) for talo4's start; null
// (message on stderr) for another type or when the NVRAM file fails.
Board* boardCreate(int hwType, const char* nvramPath);
void boardDestroy();
// The board's UARTs take the serial ports' lines kept ready for them
// (after ttyStart); how many did.
int boardAttachSerialLines(Board& board);

}  // namespace host
