#pragma once
// A drive on the simulated Sercos II fibre ring, one per drive section of
// "SIM/SERCOS2.INI" (Address 1 to 254, Kind = Drive). It takes its phase
// from the master-sync telegram and, in phases 1 and 2, the container of
// an MDT addressed to it: the control word's handshake (bit 0) comes back
// in bit 0 of its status word (AT word 7); the AT's other words are 0.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SimSercon.h"

class SimSercos2Drive final : public SimSercos2Station {
 public:
  explicit SimSercos2Drive(uint8_t address) : m_address(address) {}
  uint8_t address() const override { return m_address; }
  void masterSync(uint8_t phase) override { m_phase = phase; }
  void mdt(uint8_t address, const uint16_t* data, unsigned words) override;
  bool at(uint16_t* data, unsigned words) override;
  uint8_t phase() const { return m_phase; }

  // The drives of the card's file in ring order; a section that names no
  // drive, an address outside 1 to 254 or one taken already is printed
  // and left out.
  static std::vector<std::unique_ptr<SimSercos2Station>> fromCardFile(bool print);

 private:
  uint8_t m_address;
  uint8_t m_phase = 0;
  uint16_t m_control = 0;
};
