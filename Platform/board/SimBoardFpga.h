#pragma once
// The board FPGA's register window (first 4 KiB of its BAR1). Only the
// firmware identification register answers yet; every other register is
// undefined until its chip behaviour is built.

#include "SimDevice.h"

class SimBoardFpga final : public SimDevice {
 public:
  static constexpr uint32_t kFirmware = 0xFF8;  // line, pin-out, revision

  explicit SimBoardFpga(uint32_t firmwareWord);
  uint32_t read(uint32_t off, unsigned width) override;
  void write(uint32_t off, uint32_t val, unsigned width) override;

 private:
  const uint32_t m_firmware;
};
