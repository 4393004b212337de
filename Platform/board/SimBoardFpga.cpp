#include "SimBoardFpga.h"

SimBoardFpga::SimBoardFpga(uint32_t firmwareWord) : SimDevice("board FPGA"), m_firmware(firmwareWord) {}

bool SimBoardFpga::within(uint32_t reg, uint32_t off, unsigned width) {
  return off >= reg && off + width <= reg + 4 && off % width == 0;
}

uint32_t SimBoardFpga::part(uint32_t value, uint32_t reg, uint32_t off, unsigned width) {
  return (value >> (8 * (off - reg))) & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
}

uint32_t SimBoardFpga::read(uint32_t off, unsigned width) {
  // Registers may be read whole or by part (the pin-out nibble, the
  // status register's power byte).
  if (within(kFirmware, off, width)) return part(m_firmware, kFirmware, off, width);
  if (within(kStatus, off, width)) return part(m_status, kStatus, off, width);
  if (off == kSercosSyncEnable && width == 4) return m_sync;
  if (off == kSercos3SyncEnable && width == 4) return m_sync3;
  if (off == kBatteryState && width == 1) return m_batteryState;
  return undefinedRead(off, width);
}

void SimBoardFpga::write(uint32_t off, uint32_t val, unsigned width) {
  if (off >= kFirmware && off < kFirmware + 4) {
    violation("write of 0x%x to the read-only firmware register (width %u)", val, width);
    return;
  }
  if (off >= kStatus && off < kStatus + 4) {
    violation("write of 0x%x to the read-only status register (width %u)", val, width);
    return;
  }
  if ((off == kSercosSyncEnable || off == kSercos3SyncEnable) && width == 4) {
    (off == kSercosSyncEnable ? m_sync : m_sync3) = val;
    m_syncWrites.emplace_back(off, val);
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

void SimBoardFpga::setFirmwareWord(uint32_t word) {
  Guard g(*this);
  m_firmware = word;
}

void SimBoardFpga::setPowerGood(bool on) {
  Guard g(*this);
  m_status = on ? (m_status | kStatusPowerGood) : (m_status & ~kStatusPowerGood);
}

std::vector<std::pair<uint32_t, uint32_t>> SimBoardFpga::syncWrites() {
  Guard g(*this);
  return m_syncWrites;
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
