#pragma once
// A 16 × 2 character module on two byte registers: the command register
// (+0) and the data register (+1), write only. It takes the common
// subset of the character-module instructions: function set (0x20 to
// 0x3F), display on/off (0x08 to 0x0F), set address (0x80 + address: line
// 1 from 0x00, line 2 from 0x40) and data writes, which store at the
// address and move it on by one. Each line keeps 40 places, of which the
// first 16 are shown. Any other instruction or access is a violation.
// On hardware type 1 it sits in the ISA window at 0x6000.

#include <string>
#include <vector>

#include "SimDevice.h"

class SimCharLcd final : public SimDevice {
 public:
  static constexpr uint32_t kRangeOffset = 0x6000;  // within the ISA window
  static constexpr uint32_t kCommand = 0, kData = 1;
  static constexpr size_t kWidth = 16, kLines = 2, kPlaces = 40;

  SimCharLcd();
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;

  // Test side: the two lines shown, every command byte since start, and
  // whether the display is switched on.
  std::vector<std::string> lines();
  std::vector<uint8_t> commands();
  bool displayOn();
  int show();

 private:
  std::string m_ram[kLines] = {std::string(kPlaces, ' '), std::string(kPlaces, ' ')};
  size_t m_line = 0, m_place = 0;
  bool m_on = false;
  std::vector<uint8_t> m_commands;
};
