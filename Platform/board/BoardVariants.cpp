// The board variants: which chip sits where on each hardware type.
#include "Board.h"
#include "SimBoardFpga.h"
#include "SimCmosRtc.h"
#include "SimConfigRegister.h"
#include "SimSercos3Core.h"

namespace {

// The Sercos III master core sits 64 KiB up in BAR1 of the KZTx00C.
constexpr uint32_t kSercos3CoreOffset = 0x10000;

std::unique_ptr<SimDevice> makeFpga(const BoardVariant& v) {
  return std::make_unique<SimBoardFpga>(v.fpgaFirmwareWord, v.hwType == 0 ? kSercos3CoreOffset : 0);
}

std::unique_ptr<SimDevice> makeSercos3Core(const BoardVariant&) { return std::make_unique<SimSercos3Core>(); }

// BAR0: the communication window of the option slots. The slots hold a
// netX dual-port memory or a field-bus controller; with no module fitted
// they are empty memory. On the KZTx01C the FPGA's CAN controller sits
// at 0x20000; it answers nobody until its chip is built.
constexpr RegionEntry kCommWindowKztx00c[] = {
    {0x00000, 0x10000, RegionKind::Memory, "option slots", nullptr},
};
constexpr RegionEntry kCommWindowKztx01c[] = {
    {0x00000, 0x20000, RegionKind::Memory, "option slots", nullptr},
};

// BAR1: the FPGA's registers, then the Sercos III master core 64 KiB up:
// its registers and its dual-port memory (service-channel, transmit and
// receive RAM). The KZTx01C's core registers answer nobody.
constexpr RegionEntry kFpgaWindowKztx00c[] = {
    {0x00000, 0x01000, RegionKind::Registers, "board FPGA", &makeFpga},
    {kSercos3CoreOffset, SimSercos3Core::kRegisterBytes, RegionKind::Registers, "Sercos III master core",
     &makeSercos3Core},
    {0x14000, 0x0C000, RegionKind::Memory, "Sercos III dual-port memory", nullptr},
};
constexpr RegionEntry kFpgaWindow[] = {
    {0x00000, 0x01000, RegionKind::Registers, "board FPGA", &makeFpga},
    {0x14000, 0x0C000, RegionKind::Memory, "Sercos III dual-port memory", nullptr},
};

// BAR2: the battery-backed NVRAM, two modules of up to 512 KiB.
constexpr RegionEntry kNvramWindow[] = {
    {0x00000, 0x100000, RegionKind::Nvram, "NVRAM", nullptr},
};

constexpr PciFunctionEntry kHostBridge = {
    0, 0, 0, 0x8086, 0x2570, 0x02, 0x060000, 0x00, 0x8086, 0x2570, 0xFF, 0, {}};

constexpr PciFunctionEntry kPciKztx00c[] = {
    kHostBridge,
    {2, 13, 0, 0x10EE, 0x0302, 0x01, 0x118000, 0x00, 0x10EE, 0x0302, 11, 1,
     {{0x10000, kCommWindowKztx00c}, {0x20000, kFpgaWindowKztx00c}, {0x100000, kNvramWindow}, {}, {}, {}}},
};

constexpr PciFunctionEntry kPciKztx01c[] = {
    kHostBridge,
    {2, 13, 0, 0x10EE, 0x0304, 0x01, 0x118000, 0x00, 0x10EE, 0x0304, 11, 1,
     {{0x40000, kCommWindowKztx01c}, {0x20000, kFpgaWindow}, {0x100000, kNvramWindow}, {}, {}, {}}},
};

std::unique_ptr<SimDevice> makeConfigRegister(const BoardVariant&) { return std::make_unique<SimConfigRegister>(); }

// The ISA memory window: the configuration word; the rest answers nobody.
constexpr RegionEntry kIsaWindow[] = {
    {SimConfigRegister::kRangeOffset, 0x1000, RegionKind::Registers, "configuration register", &makeConfigRegister},
};

std::unique_ptr<SimDevice> makeCmosRtc(const BoardVariant&) { return std::make_unique<SimCmosRtc>(); }

// Chips on processor ports; the UARTs join here as their models are built.
// The CMOS clock: index port 0x70, data port 0x71, IRQ 8, as on every PC.
constexpr PortEntry kPorts[] = {
    {0x70, 2, "CMOS clock", &makeCmosRtc, 8},
};

// Firmware register: line 1, CPLD pin-out 0, revision 0x10.
// Fast Ethernet ports on the KZTx00C, Gigabit ones on the KZTx01C.
const BoardVariant kKztx00c = {0, "KZTx00C", kPciKztx00c, kPorts, 0x10100000, {0x8000, kIsaWindow}, "fei",
                               "Intel 8255x Fast Ethernet"};
const BoardVariant kKztx01c = {1, "KZTx01C", kPciKztx01c, kPorts, 0x10100000, {0x8000, kIsaWindow}, "gei",
                               "Intel 8254x Gigabit Ethernet"};

}  // namespace

const BoardVariant* boardVariant(int hwType) {
  switch (hwType) {
    case 0:
      return &kKztx00c;
    case 1:
      return &kKztx01c;
    default:
      return nullptr;
  }
}
