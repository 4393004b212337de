#include "NxFirmware.h"

#include <cstdio>
#include <cstring>

namespace nxfw {

namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kNameBytes = 64;
constexpr uint32_t kCrcAt = 104;

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc) {
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

uint32_t FileCrc(const std::vector<uint8_t>& b) {
  const uint8_t zero[4] = {};
  uint32_t c = Crc32(b.data(), kCrcAt, 0xFFFFFFFFu);
  c = Crc32(zero, 4, c);
  c = Crc32(b.data() + kCrcAt + 4, b.size() - kCrcAt - 4, c);
  return ~c;
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

Image Module(const char* name, uint32_t channel, uint32_t stack, uint16_t cc, uint16_t pc, uint16_t a, uint16_t b,
             uint16_t c, uint16_t d, uint16_t year, uint8_t month, uint8_t day) {
  Image i;
  i.kind = Kind::Module;
  i.channel = channel;
  i.stack = stack;
  i.communicationClass = cc;
  i.protocolClass = pc;
  i.name = name;
  i.version[0] = a;
  i.version[1] = b;
  i.version[2] = c;
  i.version[3] = d;
  i.year = year;
  i.month = month;
  i.day = day;
  i.payloadBytes = 4096;
  return i;
}

Image Base(Kind kind, const char* name, uint16_t a, uint16_t b, uint16_t c, uint32_t payload) {
  Image i = Module(name, 0xFFFFFFFFu, 0, 0, 0, a, b, c, 0, 2012, 6, 18);
  i.kind = kind;
  i.payloadBytes = payload;
  return i;
}

}  // namespace

const char* KindText(Kind k) {
  switch (k) {
    case Kind::BootLoader:
      return "boot loader";
    case Kind::BaseCifX:
      return "base firmware (on-board netX)";
    case Kind::BaseComX:
      return "base firmware (XQ-NE)";
    case Kind::Module:
      return "module";
  }
  return "?";
}

std::vector<uint8_t> Write(const Image& image) {
  std::vector<uint8_t> b(kHeaderBytes + image.payloadBytes, 0);
  uint8_t* h = b.data();
  std::memcpy(h, "NXFW", 4);
  Put16(h + 4, 1);
  Put16(h + 6, kHeaderBytes);
  Put32(h + 8, static_cast<uint32_t>(image.kind));
  Put32(h + 12, image.kind == Kind::Module ? image.channel : 0xFFFFFFFFu);
  Put32(h + 16, image.stack);
  Put16(h + 20, image.communicationClass);
  Put16(h + 22, image.protocolClass);
  std::memcpy(h + 24, image.name.data(), image.name.size() < kNameBytes ? image.name.size() : kNameBytes - 1);
  for (int k = 0; k < 4; k++) Put16(h + 88 + 2 * k, image.version[k]);
  Put16(h + 96, image.year);
  h[98] = image.month;
  h[99] = image.day;
  Put32(h + 100, image.payloadBytes);
  // The payload follows from the name, so every build writes the same
  // bytes.
  uint32_t x = Crc32(reinterpret_cast<const uint8_t*>(image.name.data()), image.name.size(), 0x1234567u) | 1u;
  for (uint32_t i = 0; i < image.payloadBytes; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[kHeaderBytes + i] = static_cast<uint8_t>(x);
  }
  Put32(h + kCrcAt, FileCrc(b));
  return b;
}

bool Read(const std::vector<uint8_t>& b, Image* image, std::string* why) {
  if (b.size() < kHeaderBytes || std::memcmp(b.data(), "NXFW", 4) != 0) {
    *why = "not a netX image";
    return false;
  }
  const uint8_t* h = b.data();
  Image i;
  i.kind = static_cast<Kind>(Get32(h + 8));
  i.channel = Get32(h + 12);
  i.stack = Get32(h + 16);
  i.communicationClass = Get16(h + 20);
  i.protocolClass = Get16(h + 22);
  const void* nul = std::memchr(h + 24, 0, kNameBytes);
  i.name.assign(reinterpret_cast<const char*>(h + 24),
                nul != nullptr ? static_cast<const uint8_t*>(nul) - (h + 24) : kNameBytes);
  for (int k = 0; k < 4; k++) i.version[k] = Get16(h + 88 + 2 * k);
  i.year = Get16(h + 96);
  i.month = h[98];
  i.day = h[99];
  i.payloadBytes = Get32(h + 100);
  *image = i;
  if (static_cast<uint64_t>(i.payloadBytes) + kHeaderBytes != b.size()) {
    *why = "payload length does not match the file";
    return false;
  }
  if (FileCrc(b) != Get32(h + kCrcAt)) {
    *why = "checksum wrong";
    return false;
  }
  return true;
}

std::string Show(const std::string& file, const Image& i, bool crcOk) {
  char text[1024];
  char channel[16] = "-";
  if (i.kind == Kind::Module) std::snprintf(channel, sizeof channel, "%u", i.channel);
  std::snprintf(text, sizeof text,
                "file        : %s\n"
                "kind        : %s\n"
                "channel     : %s\n"
                "stack       : %u\n"
                "classes     : communication %u, protocol %u\n"
                "firmware    : %s\n"
                "version     : %u.%u.%u.%u\n"
                "date        : %04u-%02u-%02u\n"
                "payload     : %u bytes\n"
                "crc-32      : %s\n",
                file.c_str(), KindText(i.kind), channel, i.stack, i.communicationClass, i.protocolClass,
                i.name.c_str(), i.version[0], i.version[1], i.version[2], i.version[3], i.year, i.month, i.day,
                i.payloadBytes, crcOk ? "matches" : "WRONG");
  return text;
}

const std::vector<CardFile>& CardSet() {
  static const std::vector<CardFile> s = {
      {"NETX100-BSL.bin", Base(Kind::BootLoader, "netX 100 second stage boot loader", 1, 4, 0, 2048)},
      {"cifXrcX.nxf", Base(Kind::BaseCifX, "cifX rcX base firmware", 2, 1, 3, 8192)},
      {"comXrcX.nxf", Base(Kind::BaseComX, "comX rcX base firmware", 2, 1, 3, 8192)},
      {"dpm_xc0.nxo", Module("PROFIBUS DP Master", 0, 32, 2, 3, 2, 6, 3, 0, 2011, 3, 15)},
      {"dpm_xc2.nxo", Module("PROFIBUS DP Master", 1, 32, 2, 3, 2, 6, 3, 0, 2011, 3, 15)},
      {"dps_xc0.nxo", Module("PROFIBUS DP Slave", 0, 34, 3, 3, 2, 7, 1, 0, 2011, 5, 2)},
      {"dps_xc2.nxo", Module("PROFIBUS DP Slave", 1, 34, 3, 3, 2, 7, 1, 0, 2011, 5, 2)},
      {"com_xc1.nxo", Module("CANopen Master", 0, 15, 2, 4, 2, 3, 2, 0, 2010, 11, 8)},
      {"com_xc2.nxo", Module("CANopen Master", 1, 15, 2, 4, 2, 3, 2, 0, 2010, 11, 8)},
      {"ecs.nxo", Module("EtherCAT Slave", 0, 66, 3, 5, 2, 5, 10, 0, 2011, 9, 21)},
      {"nx100pnm.nxo", Module("PROFINET IO Controller", 0, 80, 9, 6, 2, 6, 4, 0, 2012, 1, 30)},
      {"pns.nxo", Module("PROFINET IO Device", 0, 83, 10, 6, 3, 4, 18, 0, 2012, 2, 14)},
      {"nx100eim.nxo", Module("EtherNet/IP Scanner", 0, 100, 4, 7, 2, 4, 2, 0, 2011, 12, 1)},
      {"nx100eis.nxo", Module("EtherNet/IP Adapter", 0, 101, 5, 7, 2, 4, 5, 0, 2011, 12, 1)},
  };
  return s;
}

}  // namespace nxfw
