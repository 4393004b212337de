#include "SimFpgaConfig.h"

#include "crc32Lib.h"

namespace simfpga {

namespace {

uint32_t Crc(const uint8_t* p, size_t n) { return ~host::crc32Register(~0u, p, n); }

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> image(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> v(kMagic, kMagic + 4);
  Put32(v, static_cast<uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  Put32(v, Crc(data.data(), data.size()));
  return v;
}

std::vector<uint8_t> builtInImage() {
  std::vector<uint8_t> data(264 - kFrameBytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
  return image(data);
}

bool valid(const uint8_t* p, size_t bytes) {
  if (p == nullptr || bytes < kFrameBytes) return false;
  for (int i = 0; i < 4; ++i)
    if (p[i] != kMagic[i]) return false;
  const uint32_t n = Get32(p + 4);
  if (n > bytes - kFrameBytes) return false;
  return Get32(p + 8 + n) == Crc(p + 8, n);
}

}  // namespace simfpga
