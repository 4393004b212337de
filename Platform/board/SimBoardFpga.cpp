#include "SimBoardFpga.h"

SimBoardFpga::SimBoardFpga(uint32_t firmwareWord)
    : SimDevice("board FPGA"), m_firmware(firmwareWord) {}

uint32_t SimBoardFpga::read(uint32_t off, unsigned width) {
  // The firmware register may be read whole or by byte (pin-out nibble).
  if (off >= kFirmware && off + width <= kFirmware + 4 && off % width == 0)
    return (m_firmware >> (8 * (off - kFirmware))) & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
  if (off == kBatteryState && width == 1) return m_batteryState;
  return undefinedRead(off, width);
}

void SimBoardFpga::write(uint32_t off, uint32_t val, unsigned width) {
  if (off >= kFirmware && off < kFirmware + 4) {
    violation("write of 0x%x to the read-only firmware register (width %u)", val, width);
    return;
  }
  if (off == kBatteryState && width == 1) return writeBatteryState(static_cast<uint8_t>(val));
  undefinedWrite(off, val, width);
}

void SimBoardFpga::writeBatteryState(uint8_t val) {
  m_batteryWrites.push_back(val);
  if (val & ~(kBatteryLow | kPowerFail)) {
    violation("write of 0x%x to the battery state: only bits 0 and 1 are acknowledged", val);
    return;
  }
  if (val != 0) {
    m_batteryArmed |= val;
    return;
  }
  m_batteryState &= static_cast<uint8_t>(~m_batteryArmed);
  m_batteryArmed = 0;
}

void SimBoardFpga::raiseBatteryState(uint8_t bits) {
  Guard g(*this);
  m_batteryState |= bits & (kBatteryLow | kPowerFail);
}

uint8_t SimBoardFpga::batteryState() {
  Guard g(*this);
  return m_batteryState;
}

std::vector<uint8_t> SimBoardFpga::batteryWrites() {
  Guard g(*this);
  return m_batteryWrites;
}
