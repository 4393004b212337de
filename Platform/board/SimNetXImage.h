#pragma once
// The images a simulated netX takes: a 128-byte header, then the payload.
// All numbers little-endian:
//   0   magic "NXFW"
//   4   u16 header version (1), u16 header length (128)
//   8   u32 kind (SimNetXImageKind)
//   12  u32 the module's channel (0xFFFFFFFF for the other kinds)
//   16  u32 protocol stack (the field-bus type code the module serves)
//   20  u16 communication class, u16 protocol class
//   24  char[64] firmware name, ended inside its field
//   88  u16 version major, minor, build, revision
//   96  u16 year, u8 month, u8 day
//   100 u32 payload length
//   104 u32 CRC-32 of the whole file with these four bytes taken as zero
//   108 20 bytes reserved (zero)
// The reader checks every field against the bytes it is given before it
// uses one; a refused image leaves the output empty.

#include <cstddef>
#include <cstdint>
#include <string>

enum class SimNetXImageKind : uint32_t {
  BootLoader = 1,
  BaseFirmwareCifX = 2,  // the on-board netX (a PCI function)
  BaseFirmwareComX = 3,  // the netX of an XQ-NE module
  Module = 4,            // a protocol module for one channel
};

struct SimNetXImageInfo {
  SimNetXImageKind kind = SimNetXImageKind::BootLoader;
  uint32_t channel = 0;
  uint32_t protocolStack = 0;
  uint16_t communicationClass = 0;
  uint16_t protocolClass = 0;
  std::string name;
  uint16_t version[4] = {};  // major, minor, build, revision
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint32_t payloadBytes = 0;
};

enum class SimNetXImageError {
  None,
  TooShort,     // fewer bytes than a header
  Magic,        // not an image of ours
  Header,       // header version or length, a kind or a name out of range
  Length,       // the payload length does not fill the file exactly
  Crc,          // the checksum does not match
};

constexpr uint32_t kSimNetXImageHeaderBytes = 128;
constexpr uint32_t kSimNetXImageNoChannel = 0xFFFFFFFFu;

// Reads an image of [begin, end); *info only on None.
SimNetXImageError simNetXReadImage(const uint8_t* begin, const uint8_t* end, SimNetXImageInfo* info);
const char* simNetXImageErrorText(SimNetXImageError e);
