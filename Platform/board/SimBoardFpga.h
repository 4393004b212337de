#pragma once
// The board FPGA's register window (first 4 KiB of its BAR1). The
// firmware identification register and the battery-state byte answer;
// every other register is undefined until its chip behaviour is built.
//
// Battery state (one byte): bit 0 battery low, bit 1 power fail. A bit
// stays set until acknowledged: a write of its mask arms it, the write of
// 0 that follows clears every armed bit. Writes of other bits are
// violations.

#include <vector>

#include "SimDevice.h"

class SimBoardFpga final : public SimDevice {
 public:
  static constexpr uint32_t kFirmware = 0xFF8;  // line, pin-out, revision
  static constexpr uint32_t kBatteryState = 0xFFC;
  static constexpr uint8_t kBatteryLow = 0x01;
  static constexpr uint8_t kPowerFail = 0x02;

  explicit SimBoardFpga(uint32_t firmwareWord);
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;

  // Test side: the board raises state bits (battery low, power fail).
  void raiseBatteryState(uint8_t bits);
  uint8_t batteryState();
  // Every byte written to the battery-state register, in order.
  std::vector<uint8_t> batteryWrites();

 private:
  void writeBatteryState(uint8_t val);

  const uint32_t m_firmware;
  uint8_t m_batteryState = 0;
  uint8_t m_batteryArmed = 0;
  std::vector<uint8_t> m_batteryWrites;
};
