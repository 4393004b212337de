#include "SimNetXImage.h"

#include <cstring>

#include "crc32Lib.h"

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kNameOffset = 24;
constexpr size_t kNameBytes = 64;
constexpr size_t kCrcOffset = 104;

}  // namespace

SimNetXImageError simNetXReadImage(const uint8_t* begin, const uint8_t* end, SimNetXImageInfo* info) {
  if (begin == nullptr || end < begin || static_cast<size_t>(end - begin) < kSimNetXImageHeaderBytes)
    return SimNetXImageError::TooShort;
  const uint8_t* h = begin;
  if (std::memcmp(h, "NXFW", 4) != 0) return SimNetXImageError::Magic;
  if (get16(h + 4) != 1 || get16(h + 6) != kSimNetXImageHeaderBytes) return SimNetXImageError::Header;
  const uint32_t kind = get32(h + 8);
  if (kind < 1 || kind > 4) return SimNetXImageError::Header;
  const uint32_t channel = get32(h + 12);
  if ((kind == 4) != (channel != kSimNetXImageNoChannel)) return SimNetXImageError::Header;
  const void* nul = std::memchr(h + kNameOffset, 0, kNameBytes);
  if (nul == nullptr) return SimNetXImageError::Header;
  const uint32_t payload = get32(h + 100);
  const size_t total = static_cast<size_t>(end - begin);
  if (static_cast<uint64_t>(payload) + kSimNetXImageHeaderBytes != total) return SimNetXImageError::Length;
  static const uint8_t kZero[4] = {};
  uint32_t reg = host::crc32Register(~0u, h, kCrcOffset);
  reg = host::crc32Register(reg, kZero, 4);
  reg = host::crc32Register(reg, h + kCrcOffset + 4, total - kCrcOffset - 4);
  if (~reg != get32(h + kCrcOffset)) return SimNetXImageError::Crc;

  SimNetXImageInfo i;
  i.kind = static_cast<SimNetXImageKind>(kind);
  i.channel = channel;
  i.protocolStack = get32(h + 16);
  i.communicationClass = get16(h + 20);
  i.protocolClass = get16(h + 22);
  i.name.assign(reinterpret_cast<const char*>(h + kNameOffset));
  for (int k = 0; k < 4; k++) i.version[k] = get16(h + 88 + 2 * k);
  i.year = get16(h + 96);
  i.month = h[98];
  i.day = h[99];
  i.payloadBytes = payload;
  *info = std::move(i);
  return SimNetXImageError::None;
}

const char* simNetXImageErrorText(SimNetXImageError e) {
  switch (e) {
    case SimNetXImageError::None:
      return "image taken";
    case SimNetXImageError::TooShort:
      return "shorter than an image header";
    case SimNetXImageError::Magic:
      return "not a netX image";
    case SimNetXImageError::Header:
      return "image header out of range";
    case SimNetXImageError::Length:
      return "payload length does not match the file";
    case SimNetXImageError::Crc:
      return "image checksum wrong";
  }
  return "?";
}
