/*
 * Decodes byte writes into a cursor, m_line and m_place, and stores text at it in two rows of 40
 * characters. Commands move the cursor or switch the display; data fills from there. The test-side
 * getters copy this state out under a Guard.
 */
#include "SimCharLcd.h"

#include <cstdio>

SimCharLcd::SimCharLcd() : SimDevice("character display") {}

uint32_t SimCharLcd::read(uint32_t off, unsigned width) { return undefinedRead(off, width); }

void SimCharLcd::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 1 || (off != kCommand && off != kData)) return undefinedWrite(off, val, width);
  const uint8_t b = static_cast<uint8_t>(val);
  if (off == kData) {
    // At place 40 the cursor stops, so further bytes are dropped until a set address, never
    // wrapping to the other line.
    if (m_place < kPlaces) m_ram[m_line][m_place] = static_cast<char>(b);
    if (m_place < kPlaces) ++m_place;
    return;
  }
  // Logged before decoding, so rejected instructions appear too.
  m_commands.push_back(b);
  if (b & 0x80) {
    const uint8_t a = b & 0x7F;
    const size_t line = a >= 0x40 ? 1 : 0, place = a - (line != 0 ? 0x40u : 0u);
    if (place >= kPlaces) {
      violation("set address 0x%02x outside the display memory", a);
      return;
    }
    m_line = line;
    m_place = place;
  } else if ((b & 0xE0) == 0x20) {
    // Function set: the module is wired for 8 bits and two lines.
  } else if ((b & 0xF8) == 0x08) {
    m_on = (b & 0x04) != 0;
  } else {
    violation("instruction 0x%02x outside the subset this module is driven with", b);
  }
}

std::vector<std::string> SimCharLcd::lines() {
  Guard g(*this);
  return {m_ram[0].substr(0, kWidth), m_ram[1].substr(0, kWidth)};
}

std::vector<uint8_t> SimCharLcd::commands() {
  Guard g(*this);
  return m_commands;
}

bool SimCharLcd::displayOn() {
  Guard g(*this);
  return m_on;
}

int SimCharLcd::show() {
  const std::vector<std::string> v = lines();
  const std::string ruler = "+" + std::string(kWidth, '-') + "+";
  printf("%s\n", ruler.c_str());
  for (const std::string& l : v) printf("|%s|\n", l.c_str());
  printf("%s\n", ruler.c_str());
  fflush(stdout);
  return 0;
}
