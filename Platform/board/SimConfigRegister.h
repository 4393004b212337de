#pragma once
// The board's configuration word: 16 read-only bits in the ISA memory
// window (offset 0x7C60 of the window; the chip's range starts at 0x7000).
// Bit 4 marks a board licensed for 99 axes. The test side sets the word.

#include "SimDevice.h"

class SimConfigRegister final : public SimDevice {
 public:
  static constexpr uint32_t kRangeOffset = 0x7000;  // within the window
  static constexpr uint32_t kConfigWord = 0xC60;    // within the range

  SimConfigRegister();
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;

  void setConfigWord(uint16_t word);  // test side

 private:
  uint16_t m_word = 0;
};
