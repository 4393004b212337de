/*
 * Keeps the control word that phase 1 and 2 telegrams bring and echoes its lowest bit in each
 * answer; the static loader builds such drives from the card's file with the Sercos III bus's
 * parser.
 */
#include "SimSercos2Drive.h"

#include <cstdio>

#include "SimSercos3Bus.h"

namespace {

constexpr uint16_t kHandshake = 0x0001;

}  // namespace

void SimSercos2Drive::mdt(uint8_t address, const uint16_t* data, unsigned words) {
  // Phases 1 and 2 address the MDT's one container to a single drive.
  if ((m_phase == 1 || m_phase == 2) && address == m_address && words >= 1) m_control = data[0];
}

bool SimSercos2Drive::at(uint16_t* data, unsigned words) {
  for (unsigned i = 0; i < words; i++) data[i] = 0;
  // A stored 0x8003 answers 0x0001: the other control bits are masked off.
  if (words >= 1) data[0] = m_control & kHandshake;
  return true;
}

std::vector<std::unique_ptr<SimSercos2Station>> SimSercos2Drive::fromCardFile(bool print) {
  std::vector<std::unique_ptr<SimSercos2Station>> drives;
  SimSercos3Bus::Description d;
  if (!SimSercos3Bus::readCardFile(kSimSercos2FileName, &d, false)) return drives;
  bool taken[256] = {};
  for (const SimSercos3Bus::SlaveSpec& s : d.slaves) {
    const char* why = nullptr;
    // The range test precedes the lookup because addresses are 16 bits wide and taken has 256
    // entries.
    if (s.kind != SimSercos3Slave::Kind::Drive)
      why = "not a drive";
    else if (s.address < 1 || s.address > 254)
      why = "address outside 1 to 254";
    else if (taken[s.address])
      why = "address taken";
    if (why != nullptr) {
      if (print)
        std::printf("%s: [%s] Address = %u: %s, drive left out\n", kSimSercos2FileName, s.section.c_str(),
                    static_cast<unsigned>(s.address), why);
      continue;
    }
    // Marked only on acceptance, so a refused section leaves its address free.
    taken[s.address] = true;
    drives.push_back(std::make_unique<SimSercos2Drive>(static_cast<uint8_t>(s.address)));
  }
  return drives;
}
