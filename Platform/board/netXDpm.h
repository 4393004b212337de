#pragma once
// The dual-port memory of a netX as its host sees it: the map the chip
// and the card toolkit agree on. Offsets are bytes from the memory's
// start; all numbers little-endian. The last 4 KiB of the window are the
// chip's register page (reset and interrupt controls), reached through
// the register layer; the rest is plain memory.
//
//   0x0000  system information block (48 bytes); its first four bytes
//           name what runs: zero the ROM loader, "BOOT" the boot loader,
//           "netX" the base firmware
//   0x0030  8 channel information blocks of 16 bytes, block c for
//           communication channel c: type 5 while a module runs there
//   0x00B0  system status
//   0x0100  the system channel's handshake flags and mailbox counters
//   0x0180  firmware identifications: the base firmware, then channel 0
//           and 1 (80 bytes each)
//   0x0500  the system channel's send mailbox (host to netX), one packet
//   0x0B40  its receive mailbox (netX to host), one packet
//   0x1200  the ROM loader's load area (12 KiB); with the base firmware
//           running, the communication channels' areas (see the chip's
//           table and the system status)
// The chip leaves 0x0270 to 0x04FF and 0x4200 to 0x4FFF unused.
//
// A communication channel's area (offsets from its start, see below) is
// the system channel's scheme again: handshake flags, mailbox counters,
// one send and one receive mailbox, then the control block, the status
// blocks and one input and one output image (area 0).

#include <cstdint>

namespace netxdpm {

// System information block.
constexpr uint32_t kCookie = 0x000;
constexpr uint32_t kDpmSize = 0x004;
constexpr uint32_t kDeviceNumber = 0x008;
constexpr uint32_t kSerialNumber = 0x00C;
constexpr uint32_t kHwOptions = 0x010;  // 4 x u16
constexpr uint32_t kManufacturer = 0x018;  // u16
constexpr uint32_t kProductionDate = 0x01A;  // u16
constexpr uint32_t kDeviceClass = 0x028;  // u16
constexpr uint32_t kHwRevision = 0x02A;  // u8
constexpr uint32_t kHwCompatibility = 0x02B;  // u8
constexpr uint32_t kDeviceId = 0x02C;
constexpr uint32_t kSystemInfoBytes = 48;

// Channel information blocks.
constexpr uint32_t kChannelBlocks = 0x030;
constexpr uint32_t kChannelBlockBytes = 16;
constexpr uint32_t kChannelBlockCount = 8;
constexpr uint32_t kBlockType = 0;  // u8
constexpr uint32_t kBlockChannel = 1;  // u8
constexpr uint32_t kBlockCommunicationClass = 8;  // u16
constexpr uint32_t kBlockProtocolClass = 10;  // u16
constexpr uint32_t kBlockProtocolStack = 12;  // u32
constexpr uint8_t kBlockTypeNone = 0;
constexpr uint8_t kBlockTypeCommunication = 5;

// System status.
constexpr uint32_t kSystemError = 0x0B0;
constexpr uint32_t kModuleMemoryBytes = 0x0B4;  // the largest file the card takes
constexpr uint32_t kLoadStatus = 0x0B8;  // the last refused image's code, else 0
constexpr uint32_t kChannelCount = 0x0BC;
constexpr uint32_t kMailboxBytes = 0x0C0;  // one packet: header and data
constexpr uint32_t kChannelAreas = 0x0C4;  // per channel 0, 1: u32 start, u32 size
constexpr uint32_t kSystemStatusBytes = 0x50;

// Handshake: each side toggles its own bits; a mailbox's two bits differ
// while it holds a packet the other side has not taken.
constexpr uint32_t kHostFlags = 0x100;
constexpr uint32_t kNetxFlags = 0x104;
constexpr uint32_t kSendMailboxFree = 0x108;  // u16: 1 when the host may put
constexpr uint32_t kRecvMailboxCount = 0x10A;  // u16: packets waiting for the host
constexpr uint32_t kHostSendMailbox = 1u << 0;  // host: a packet is in the send mailbox
constexpr uint32_t kHostRecvAck = 1u << 1;  // host: took the receive mailbox's packet
constexpr uint32_t kNetxSendAck = 1u << 0;  // netX: took the send mailbox's packet
constexpr uint32_t kNetxRecvMailbox = 1u << 1;  // netX: a packet is in the receive mailbox
constexpr uint32_t kNetxReady = 1u << 31;  // the system channel answers

// Firmware identification.
constexpr uint32_t kIdents = 0x180;
constexpr uint32_t kIdentBytes = 80;
constexpr uint32_t kIdentVersion = 0;  // 4 x u16: major, minor, build, revision
constexpr uint32_t kIdentNameLength = 8;  // u8
constexpr uint32_t kIdentName = 9;  // 63 bytes
constexpr uint32_t kIdentNameBytes = 63;
constexpr uint32_t kIdentYear = 72;  // u16
constexpr uint32_t kIdentMonth = 74;  // u8
constexpr uint32_t kIdentDay = 75;  // u8

// Mailboxes.
constexpr uint32_t kSendMailbox = 0x500;
constexpr uint32_t kRecvMailbox = 0xB40;
constexpr uint32_t kMailboxPacketBytes = 1600;
constexpr uint32_t kLoadArea = 0x1200;
constexpr uint32_t kLoadAreaBytes = 0x3000;  // up to 0x41FF, in the XQ-NE's memory too

// The register page: the last 4 KiB of the window.
constexpr uint32_t kRegisterPageBytes = 0x1000;
constexpr uint32_t kRegReset = 0x00;  // write kResetSystem: restart the base firmware
constexpr uint32_t kRegIrqEnable = 0x04;  // bit 0: interrupt on handshake changes
constexpr uint32_t kRegIrqStatus = 0x08;  // bit 0 pending; write 1 to clear
constexpr uint32_t kRegRomLoad = 0x0C;  // write: the length of a boot loader in the load area; read: the ROM loader's state
constexpr uint32_t kResetSystem = 0x53595352;  // "RSYS"
constexpr uint32_t kRomIdle = 0;
constexpr uint32_t kRomBusy = 1;
constexpr uint32_t kRomDone = 2;
constexpr uint32_t kRomRefused = 3;

// System packets.
constexpr uint32_t kCmdDownloadReq = 0x1E40;  // mode, channel, total length, name[16]
constexpr uint32_t kCmdDownloadDataReq = 0x1E42;  // sequence number, bytes
constexpr uint32_t kCmdDownloadAbortReq = 0x1E44;
constexpr uint32_t kCmdUploadReq = 0x1E46;  // channel, name[16] -> total length, block size
constexpr uint32_t kCmdUploadDataReq = 0x1E48;  // offset, length -> bytes
constexpr uint32_t kCmdDirListReq = 0x1E4A;  // channel, index -> name[16], size, type
constexpr uint32_t kCmdSecurityReq = 0x1EBC;  // zone -> the zone's bytes (0x1EBD)
constexpr uint32_t kAnswerBit = 1;  // an answer is its request's command + 1
constexpr uint32_t kSystemChannel = 0xFFFFFFFFu;  // the channel of the base firmware's files
constexpr uint32_t kDownloadBlockBytes = 1024;
// Download modes of the system channel's transfers: a channel's files
// (configuration or any file) land in that channel's file area.
constexpr uint32_t kModeFirmware = 1;
constexpr uint32_t kModeConfig = 2;
constexpr uint32_t kModeFile = 3;
constexpr uint32_t kModeModule = 6;
constexpr uint32_t kSecurityZoneBytes = 64;

// Answer states: the card reports its refusals in the toolkit's codes,
// which the toolkit passes on unchanged.
constexpr uint32_t kStatusUnknownCommand = 0xC0000004u;
constexpr uint32_t kStatusInvalidChannel = 0x800A0003u;
constexpr uint32_t kStatusInvalidParameter = 0x800A0005u;
constexpr uint32_t kStatusInsufficientMemory = 0x800A000Cu;
constexpr uint32_t kStatusChecksum = 0x800A000Du;
constexpr uint32_t kStatusFileType = 0x800A000Fu;
constexpr uint32_t kStatusFileName = 0x800A0010u;
constexpr uint32_t kStatusNoMoreEntries = 0x800A0014u;
constexpr uint32_t kStatusFileLength = 0x800A0015u;
constexpr uint32_t kStatusTransfer = 0x800A0016u;  // a block out of sequence or past the length
constexpr uint32_t kStatusNotReady = 0x800C0011u;
constexpr uint32_t kStatusModuleRunning = 0x800C0041u;  // that module runs on the channel already
constexpr uint32_t kStatusChannelTaken = 0x800C0042u;  // another module runs on the channel
// Communication errors a channel's stack reports in its common status
// block.
constexpr uint32_t kCommErrorNone = 0;
constexpr uint32_t kCommErrorNoPartner = 0xC0000100u;  // the bus's other side does not answer
constexpr uint32_t kCommErrorWatchdog = 0xC0000101u;  // the host stopped triggering the watchdog
constexpr uint32_t kCommErrorDmaAddress = 0xC0000102u;  // a DMA buffer that is no host memory

// A communication channel's area.
namespace ch {
// Handshake flags. Toggle bits (0 to 4): a bit that differs between the
// two sides is a job the other side has not done yet. Level bits (8 on):
// the host asks, the stack answers with its own bit.
constexpr uint32_t kHostFlags = 0x000;
constexpr uint32_t kNetxFlags = 0x004;
constexpr uint32_t kSendMailboxFree = 0x008;  // u16
constexpr uint32_t kRecvMailboxCount = 0x00A;  // u16
constexpr uint32_t kSendBit = 1u << 0;  // host: a packet waits; netX: taken
constexpr uint32_t kRecvBit = 1u << 1;  // netX: a packet waits; host: taken
constexpr uint32_t kPdOut = 1u << 2;  // host: new outputs in area 0; netX: taken
constexpr uint32_t kPdIn = 1u << 3;  // host: asks for inputs; netX: area 0 holds them
constexpr uint32_t kChannelInit = 1u << 4;  // host: restart the stack; netX: restart begun
constexpr uint32_t kHostReady = 1u << 8;  // the application is ready / the stack runs with it
constexpr uint32_t kBusOn = 1u << 9;  // bus on asked / the stack's bus is on
constexpr uint32_t kConfigLock = 1u << 10;  // configuration locked
constexpr uint32_t kDmaOn = 1u << 11;  // area 0 through the DMA buffers
constexpr uint32_t kCommunicating = 1u << 12;  // netX: the partner answers
constexpr uint32_t kError = 1u << 13;  // netX: the common status block holds an error
constexpr uint32_t kReady = 1u << 31;  // netX: the stack runs and its mailboxes answer

// The control block: the host's. Byte 0 to 3 the application's word
// (the stack keeps it), then the host's watchdog cell.
constexpr uint32_t kControlBlock = 0x010;
constexpr uint32_t kControlBlockBytes = 8;
constexpr uint32_t kHostWatchdog = 0x014;
constexpr uint32_t kDeviceWatchdog = 0x018;  // the stack's watchdog cell
// Where area 0 lies with DMA on: the host writes the two buffers' 32-bit
// bus addresses and sizes before it asks for kDmaOn.
constexpr uint32_t kDmaInAddress = 0x020;
constexpr uint32_t kDmaInBytes = 0x024;
constexpr uint32_t kDmaOutAddress = 0x028;
constexpr uint32_t kDmaOutBytes = 0x02C;
// The images' places and sizes, written by the stack when it starts.
constexpr uint32_t kInOffset = 0x030;
constexpr uint32_t kInBytes = 0x034;
constexpr uint32_t kOutOffset = 0x038;
constexpr uint32_t kOutBytes = 0x03C;
// The common status block (layout: NETX_COMMON_STATUS_BLOCK of the
// toolkit's header) and the stack's extended status block.
constexpr uint32_t kCommonStatus = 0x040;
constexpr uint32_t kCommonStatusBytes = 64;
constexpr uint32_t kExtendedStatus = 0x080;
constexpr uint32_t kExtendedStatusBytes = 128;
constexpr uint32_t kSendMailbox = 0x100;
constexpr uint32_t kRecvMailbox = 0x740;
constexpr uint32_t kImages = 0xE00;  // output image, then input image
// Offsets inside the common status block.
constexpr uint32_t kCsCommunicationCos = 0;
constexpr uint32_t kCsCommunicationState = 4;
constexpr uint32_t kCsCommunicationError = 8;
constexpr uint32_t kCsVersion = 12;  // u16
constexpr uint32_t kCsWatchdogTime = 14;  // u16, ms
constexpr uint32_t kCsHostWatchdog = 16;
constexpr uint32_t kCsErrorCount = 20;
constexpr uint32_t kCsBusCycles = 24;
constexpr uint32_t kCsPacketsTaken = 28;
constexpr uint32_t kCsProtocolStack = 32;
// Bits of the communication change-of-state word.
constexpr uint32_t kCosReady = 1u << 0;
constexpr uint32_t kCosRun = 1u << 1;  // the host is ready
constexpr uint32_t kCosBusOn = 1u << 2;
constexpr uint32_t kCosConfigLocked = 1u << 3;
constexpr uint32_t kCosCommunicating = 1u << 4;
constexpr uint32_t kCosDma = 1u << 5;
// Communication states.
constexpr uint32_t kStateOffline = 0;
constexpr uint32_t kStateStop = 1;
constexpr uint32_t kStateIdle = 2;
constexpr uint32_t kStateOperate = 3;
// Offsets inside the extended status block.
constexpr uint32_t kEsProtocolStack = 0;
constexpr uint32_t kEsPartnerAnswers = 4;
constexpr uint32_t kEsBusErrors = 8;
constexpr uint32_t kEsIndications = 12;
constexpr uint32_t kEsControlWord = 16;  // the application's word the stack last saw
// The stack's packets.
constexpr uint32_t kCmdEchoReq = 0x3E00;  // the data come back in the confirmation
}  // namespace ch

}  // namespace netxdpm
