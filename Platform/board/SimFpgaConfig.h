#pragma once
// The board FPGA's configuration as it loads it from the configuration
// DataFlash: the flash's bytes from page 0 on, page after page, hold an
// image "T4FC", its data length (32 bits, low byte first), the data and
// the CRC-32 of the data (low byte first). Anything else is no
// configuration: the FPGA stays unconfigured (DONE low).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace simfpga {

inline constexpr uint8_t kMagic[4] = {'T', '4', 'F', 'C'};
inline constexpr size_t kFrameBytes = 12;  // magic, length, CRC
// How long the FPGA takes to load once PROG_B is released.
inline constexpr uint64_t kLoadNs = 100000000;

// The image of the data.
std::vector<uint8_t> image(const std::vector<uint8_t>& data);
// The image a new flash carries: one page.
std::vector<uint8_t> builtInImage();
// Whether the bytes from page 0 on hold a whole, sound image.
bool valid(const uint8_t* p, size_t bytes);

}  // namespace simfpga
