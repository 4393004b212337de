#pragma once
// The board FPGA's register window (first 4 KiB of its BAR1): the
// synchronisation-enable fields of the older Sercos block (0xE2C) and of
// the Sercos III block (0xEF0), which record every write; the status
// register (0xE30), whose second byte carries the power-good bit (bit 4)
// that the test side sets; the firmware identification register (0xFF8);
// the battery-state byte (0xFFC). Every other register is undefined until
// its chip behaviour is built.
//
// Battery state (one byte): bit 0 battery low, bit 1 power fail. A bit
// stays set until acknowledged: a write of its mask arms it, the write of
// 0 that follows clears every armed bit. Writes of other bits are
// violations.

#include <utility>
#include <vector>

#include "SimDevice.h"

class SimBoardFpga final : public SimDevice {
 public:
  static constexpr uint32_t kSercosSyncEnable = 0xE2C;
  static constexpr uint32_t kStatus = 0xE30;
  static constexpr uint32_t kSercos3SyncEnable = 0xEF0;
  static constexpr uint32_t kFirmware = 0xFF8;  // line, pin-out, revision
  static constexpr uint32_t kStatusPowerGood = 0x1000;  // bit 4 of byte 1
  static constexpr uint32_t kBatteryState = 0xFFC;
  static constexpr uint8_t kBatteryLow = 0x01;
  static constexpr uint8_t kPowerFail = 0x02;

  explicit SimBoardFpga(uint32_t firmwareWord);
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;

  // Test side.
  void setFirmwareWord(uint32_t word);
  void setPowerGood(bool on);
  // Writes to the synchronisation-enable fields: (offset, value).
  std::vector<std::pair<uint32_t, uint32_t>> syncWrites();
  // The board raises battery-state bits (battery low, power fail).
  void raiseBatteryState(uint8_t bits);
  uint8_t batteryState();
  // Every byte written to the battery-state register, in order.
  std::vector<uint8_t> batteryWrites();

 private:
  // A whole-register or in-register byte/word read of a 32-bit value.
  static bool within(uint32_t reg, uint32_t off, unsigned width);
  static uint32_t part(uint32_t value, uint32_t reg, uint32_t off, unsigned width);
  void writeBatteryState(uint8_t val);

  uint32_t m_firmware;
  uint32_t m_status = 0;
  uint32_t m_sync = 0;
  uint32_t m_sync3 = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_syncWrites;
  uint8_t m_batteryState = 0;
  uint8_t m_batteryArmed = 0;
  std::vector<uint8_t> m_batteryWrites;
};
