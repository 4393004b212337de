// The board variants: which chip sits where on each hardware type.
#include "Board.h"
#include "SimAtaController.h"
#include "SimBiosFlash.h"
#include "SimBoardFpga.h"
#include "SimBoardMicro.h"
#include "SimCharLcd.h"
#include "SimCmosRtc.h"
#include "SimDataFlash.h"
#include "SimEthernet.h"
#include "SimConfigRegister.h"
#include "SimLm75.h"
#include "SimNetX.h"
#include "SimSercos3Bus.h"
#include "SimSercos3Core.h"
#include "SimSercon.h"
#include "SimSercos2Drive.h"
#include "SimSmbus.h"
#include "SimSpeaker.h"
#include "SimUart.h"

namespace {

// The Sercos III master core sits 64 KiB up in BAR1 of the KZTx00C.
constexpr uint32_t kSercos3CoreOffset = 0x10000;

std::unique_ptr<SimDevice> makeFpga(const BoardVariant& v) {
  return std::make_unique<SimBoardFpga>(v.fpgaFirmwareWord, v.hwType == 0 ? kSercos3CoreOffset : 0);
}

std::unique_ptr<SimDevice> makeSercos3Core(const BoardVariant&) { return std::make_unique<SimSercos3Core>(); }
std::unique_ptr<SimDevice> makeSercos3Bus(const BoardVariant&) { return std::make_unique<SimSercos3Bus>(); }
// The SMBus slaves: the temperature sensor and the board microcontroller.
// The segment of the first Ethernet port (without its file: none).
std::unique_ptr<SimDevice> makeEthernet(const BoardVariant&) { return std::make_unique<SimEthernet>(); }
std::unique_ptr<SimDevice> makeLm75(const BoardVariant&) { return std::make_unique<SimLm75>(); }
std::unique_ptr<SimDevice> makeBoardMicro(const BoardVariant&) { return std::make_unique<SimBoardMicro>(); }
constexpr SimDeviceMaker kUnmappedKztx00c[] = {&makeSercos3Bus, &makeLm75, &makeBoardMicro, &makeEthernet};
constexpr SimDeviceMaker kUnmappedKztx01c[] = {&makeLm75, &makeBoardMicro, &makeEthernet};

// BAR0: the communication window of the option slots, the left one at 0,
// the right one 32 KiB up. A slot holds an XQ-NE's netX (16 KiB: its
// dual-port memory, then its register page) or a field-bus module's
// identification; with no module fitted it is empty memory. On the
// KZTx01C the FPGA's CAN controller takes the right window at 0x20000; it
// answers nobody until its chip is built.
constexpr RegionEntry kCommWindowKztx00c[] = {
    {SimNetX::kLeftSlotOffset, 0x3000, RegionKind::Memory, "left option slot", nullptr},
    {SimNetX::kLeftSlotOffset + 0x3000, 0x1000, RegionKind::Registers, "left XQ-NE registers", &makeSimNetXLeft},
    {0x04000, 0x04000, RegionKind::Memory, "option slots", nullptr},
    {SimNetX::kRightSlotOffset, 0x3000, RegionKind::Memory, "right option slot", nullptr},
    {SimNetX::kRightSlotOffset + 0x3000, 0x1000, RegionKind::Registers, "right XQ-NE registers", &makeSimNetXRight},
    {0x0C000, 0x04000, RegionKind::Memory, "option slots", nullptr},
};
// With a Sercos II ring controller the window grows to 128 KiB: the
// chip's registers and its dual-port RAM behind the option slots.
std::unique_ptr<SimDevice> makeSercon(const BoardVariant&) {
  SimSercos3Bus::Description d;
  SimSercos3Bus::readCardFile(kSimSercos2FileName, &d);
  auto chip = std::make_unique<SimSercon>(d.serconChip, d.serconSlowClock, d.serconRingDelayUs);
  chip->ownStations(SimSercos2Drive::fromCardFile(true));
  return chip;
}
constexpr RegionEntry kCommWindowKztx00cSercon[] = {
    {SimNetX::kLeftSlotOffset, 0x3000, RegionKind::Memory, "left option slot", nullptr},
    {SimNetX::kLeftSlotOffset + 0x3000, 0x1000, RegionKind::Registers, "left XQ-NE registers", &makeSimNetXLeft},
    {0x04000, 0x04000, RegionKind::Memory, "option slots", nullptr},
    {SimNetX::kRightSlotOffset, 0x3000, RegionKind::Memory, "right option slot", nullptr},
    {SimNetX::kRightSlotOffset + 0x3000, 0x1000, RegionKind::Registers, "right XQ-NE registers", &makeSimNetXRight},
    {0x0C000, 0x04000, RegionKind::Memory, "option slots", nullptr},
    {SimSercon::kRegisterOffset, 0x1000, RegionKind::Registers, "SERCON", &makeSercon},
    {SimSercon::kDpmOffset, 0x1000, RegionKind::Memory, "SERCON dual-port RAM", nullptr},
};
constexpr RegionEntry kCommWindowKztx01c[] = {
    {SimNetX::kLeftSlotOffset, 0x3000, RegionKind::Memory, "left option slot", nullptr},
    {SimNetX::kLeftSlotOffset + 0x3000, 0x1000, RegionKind::Registers, "left XQ-NE registers", &makeSimNetXLeft},
    {0x04000, 0x1C000, RegionKind::Memory, "option slots", nullptr},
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

// BAR0 of the on-board netX: its 64 KiB of dual-port memory, the last
// page its register page.
constexpr RegionEntry kNetxDpmWindow[] = {
    {0x00000, 0x0F000, RegionKind::Memory, "netX dual-port memory", nullptr},
    {0x0F000, 0x01000, RegionKind::Registers, "netX registers", &makeSimNetXOnboard},
};
// The on-board netX, a network controller on interrupt line 7, the same
// on both variants; the card's SIM/NETX.INI may take it away.
constexpr PciFunctionEntry kOnboardNetx = {
    2, 14, 0, 0x15CF, 0x0000, 0x01, 0x028000, 0x00, 0x15CF, 0x0000, 7, 1,
    {{0x10000, kNetxDpmWindow}, {}, {}, {}, {}, {}}, {}, {}, &simNetXOnboardFitted};

constexpr PciFunctionEntry kHostBridge = {
    0, 0, 0, 0x8086, 0x2570, 0x02, 0x060000, 0x00, 0x8086, 0x2570, 0xFF, 0, {}};
// The chipset's LPC bridge, function 0 of a device with several functions,
// and its SMBus host controller at function 3: ports 0x400 to 0x40F from
// the I/O base register at 0x20, the host enabled in byte 0x40.
constexpr PciFunctionEntry kLpcBridge = {
    0, 31, 0, 0x8086, 0x24D0, 0x02, 0x060100, 0x80, 0x8086, 0x24D0, 0xFF, 0, {}};
constexpr PciConfigByte kSmbusHostEnabled[] = {{0x40, 0x01}};
constexpr PciFunctionEntry kSmbusController = {
    0, 31, 3, 0x8086, 0x24D3, 0x02, 0x0C0500, 0x00, 0x8086, 0x24D3, 0xFF, 0, {}, {0x20, 0x400, 16}, kSmbusHostEnabled};

constexpr PciFunctionEntry kPciKztx00c[] = {
    kHostBridge,
    kLpcBridge,
    kSmbusController,
    {2, 13, 0, 0x10EE, 0x0302, 0x01, 0x118000, 0x00, 0x10EE, 0x0302, 11, 1,
     {{0x10000, kCommWindowKztx00c}, {0x20000, kFpgaWindowKztx00c}, {0x100000, kNvramWindow}, {}, {}, {}},
     {}, {}, &simSerconNotFitted},
    {2, 13, 0, 0x10EE, 0x0302, 0x01, 0x118000, 0x00, 0x10EE, 0x0302, 11, 1,
     {{SimSercon::kWindowBytes, kCommWindowKztx00cSercon}, {0x20000, kFpgaWindowKztx00c}, {0x100000, kNvramWindow},
      {}, {}, {}},
     {}, {}, &simSerconFitted},
    kOnboardNetx,
};

constexpr PciFunctionEntry kPciKztx01c[] = {
    kHostBridge,
    kLpcBridge,
    kSmbusController,
    {2, 13, 0, 0x10EE, 0x0304, 0x01, 0x118000, 0x00, 0x10EE, 0x0304, 11, 1,
     {{0x40000, kCommWindowKztx01c}, {0x20000, kFpgaWindow}, {0x100000, kNvramWindow}, {}, {}, {}},
     {}, {}, &simSerconRefused},
    kOnboardNetx,
};

std::unique_ptr<SimDevice> makeConfigRegister(const BoardVariant&) { return std::make_unique<SimConfigRegister>(); }

// The ISA memory window: the configuration word; the rest answers nobody.
constexpr RegionEntry kIsaWindow[] = {
    {SimConfigRegister::kRangeOffset, 0x1000, RegionKind::Registers, "configuration register", &makeConfigRegister},
};
// The KZTx01C has no microcontroller display: a character module on two
// registers sits beside the configuration word.
std::unique_ptr<SimDevice> makeCharLcd(const BoardVariant&) { return std::make_unique<SimCharLcd>(); }
constexpr RegionEntry kIsaWindowKztx01c[] = {
    {SimCharLcd::kRangeOffset, 0x1000, RegionKind::Registers, "character display", &makeCharLcd},
    {SimConfigRegister::kRangeOffset, 0x1000, RegionKind::Registers, "configuration register", &makeConfigRegister},
};

std::unique_ptr<SimDevice> makeCmosRtc(const BoardVariant&) { return std::make_unique<SimCmosRtc>(); }
std::unique_ptr<SimDevice> makeSmbus(const BoardVariant&) { return std::make_unique<SimSmbus>(); }
std::unique_ptr<SimDevice> makeSpeaker(const BoardVariant&) { return std::make_unique<SimSpeaker>(); }
std::unique_ptr<SimDevice> makeDataFlash(const BoardVariant&) { return std::make_unique<SimDataFlash>(); }

std::unique_ptr<SimDevice> makeCom1(const BoardVariant&) { return std::make_unique<SimUart>(1); }
std::unique_ptr<SimDevice> makeCom2(const BoardVariant&) { return std::make_unique<SimUart>(2); }

std::unique_ptr<SimDevice> makeBiosFlash(const BoardVariant&) { return std::make_unique<SimBiosFlash>(); }
std::unique_ptr<SimDevice> makeBiosRom(const BoardVariant&) { return std::make_unique<SimBiosRom>(); }
// The BIOS flash (physical 0xFFFC0000) and the legacy ROM area
// (physical 0xF0000) that shows its top 64 KiB.
constexpr RegionEntry kBiosFlash[] = {
    {0, SimBiosFlash::kBytes, RegionKind::Registers, "BIOS flash", &makeBiosFlash},
};
constexpr RegionEntry kLegacyRom[] = {
    {0, SimBiosFlash::kRomBytes, RegionKind::Registers, "BIOS ROM area", &makeBiosRom},
};

// Chips on processor ports.
// The CMOS clock: index port 0x70, data port 0x71, IRQ 8, as on every PC.
// The SMBus host controller: the ports its PCI function's I/O base names.
// The parallel port with the configuration DataFlash: 0x378 to 0x37A.
// The two UARTs at the PC's COM1 and COM2 ports and lines.
// The IDE channels: task file and control port of each.
std::unique_ptr<SimDevice> makeAta0(const BoardVariant&) { return std::make_unique<SimAtaController>(0); }
std::unique_ptr<SimDevice> makeAta1(const BoardVariant&) { return std::make_unique<SimAtaController>(1); }
std::unique_ptr<SimDevice> makeAta0Control(const BoardVariant&) { return std::make_unique<SimAtaControlPort>(0); }
std::unique_ptr<SimDevice> makeAta1Control(const BoardVariant&) { return std::make_unique<SimAtaControlPort>(1); }

constexpr PortEntry kPorts[] = {
    {SimSpeaker::kFirstPort, SimSpeaker::kPorts, "speaker", &makeSpeaker, -1},
    {0x70, 2, "CMOS clock", &makeCmosRtc, 8},
    {0x2F8, SimUart::kPorts, "COM2", &makeCom2, 3},
    {0x378, SimDataFlash::kPorts, "parallel port", &makeDataFlash, -1},
    {0x3F8, SimUart::kPorts, "COM1", &makeCom1, 4},
    {0x400, SimSmbus::kPorts, "SMBus host controller", &makeSmbus, -1},
    {0x1F0, SimAtaController::kPorts, "primary IDE channel", &makeAta0, 14},
    {0x3F6, 1, "primary IDE control", &makeAta0Control, -1},
    {0x170, SimAtaController::kPorts, "secondary IDE channel", &makeAta1, 15},
    {0x376, 1, "secondary IDE control", &makeAta1Control, -1},
};

// Firmware register: line 1, CPLD pin-out 0, revision 0x10.
// Fast Ethernet ports on the KZTx00C, Gigabit ones on the KZTx01C.
const BoardVariant kKztx00c = {0, "KZTx00C", kPciKztx00c, kPorts, 0x10100000, {0x8000, kIsaWindow}, "fei",
                               "Intel 8255x Fast Ethernet", kUnmappedKztx00c,
                               {SimBiosFlash::kBytes, kBiosFlash}, {SimBiosFlash::kRomBytes, kLegacyRom}};
const BoardVariant kKztx01c = {1, "KZTx01C", kPciKztx01c, kPorts, 0x10100000, {0x8000, kIsaWindowKztx01c}, "gei",
                               "Intel 8254x Gigabit Ethernet", kUnmappedKztx01c,
                               {SimBiosFlash::kBytes, kBiosFlash}, {SimBiosFlash::kRomBytes, kLegacyRom}};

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
