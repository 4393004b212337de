#pragma once
// The board's LM75 temperature sensor on the SMBus at 0x4A. Its pointer
// register (the first byte a transfer writes) selects one of four
// registers: 0 temperature (read-only), 1 configuration (five bits), 2
// hysteresis (T_HYST), 3 over-temperature (T_OS). The three temperature
// registers are words as the firmware's SMBus word transfers carry them:
// the first byte on the bus is bits 7 to 0, the second bits 15 to 8, and
// bits 8 to 0 hold the temperature in half degrees Celsius as a 9-bit
// two's complement; bits 15 to 9 read 0 and are ignored when written.
// Reads and writes go on from the register the pointer selects, byte by
// byte. At start: 35.0 degrees, T_OS 80, T_HYST 75, configuration 0.
// While configuration bit 0 (shut-down) is set the temperature register
// holds its last reading. The OS output is not wired on the board.
//
// Control for a running talo4: g_iSimSmbusTemperature, the temperature in
// half degrees (70 at start), which the sensor takes whenever the shell
// changes it; values beyond the sensor's range (-256 to 255) read as its
// limits.

#include <cstdint>

#include "SimSmbus.h"

extern "C" {
extern int32_t g_iSimSmbusTemperature;
}

class SimLm75 final : public SimSmbusSlave {
 public:
  static constexpr uint8_t kAddress = 0x4A;
  static constexpr uint8_t kTemperature = 0;
  static constexpr uint8_t kConfiguration = 1;
  static constexpr uint8_t kHysteresis = 2;
  static constexpr uint8_t kOverTemperature = 3;
  static constexpr uint8_t kConfigurationMask = 0x1F;
  static constexpr uint8_t kShutDown = 0x01;

  SimLm75();

  // Test side, and the neighbours that read the sensor (the board
  // microcontroller's record).
  // The temperature the sensor measures, in half degrees.
  void setTemperature(int halfDegrees);
  int temperature();
  // A register as its word (configuration: the byte).
  uint16_t reg(uint8_t index);

 protected:
  bool onStart(bool read) override;
  bool onWrite(uint8_t byte) override;
  uint8_t onRead() override;

 private:
  void sample();
  uint16_t word(uint8_t index) const;

  int m_halfDegrees = 70;
  int32_t m_control;  // the shell word as last taken
  uint16_t m_temperatureWord = 70;
  uint16_t m_hysteresis = 150;
  uint16_t m_overTemperature = 160;
  uint8_t m_configuration = 0;
  uint8_t m_pointer = 0;
  bool m_pointerWritten = false;  // this transfer's first byte came
  unsigned m_byte = 0;  // byte of the selected register within the transfer
  uint8_t m_pending = 0;  // the first byte of a word being written
};
