#include "SimBoardFpga.h"

SimBoardFpga::SimBoardFpga(uint32_t firmwareWord)
    : SimDevice("board FPGA"), m_firmware(firmwareWord) {}

uint32_t SimBoardFpga::read(uint32_t off, unsigned width) {
  // The firmware register may be read whole or by byte (pin-out nibble).
  if (off >= kFirmware && off + width <= kFirmware + 4 && off % width == 0)
    return (m_firmware >> (8 * (off - kFirmware))) & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
  return undefinedRead(off, width);
}

void SimBoardFpga::write(uint32_t off, uint32_t val, unsigned width) {
  if (off >= kFirmware && off < kFirmware + 4) {
    violation("write of 0x%x to the read-only firmware register (width %u)", val, width);
    return;
  }
  undefinedWrite(off, val, width);
}
