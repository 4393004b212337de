/*
 * Answers 16-bit reads of one word that only the test side can change, through setConfigWord()
 * under a Guard.
 */
#include "SimConfigRegister.h"

SimConfigRegister::SimConfigRegister() : SimDevice("configuration register") {}

uint32_t SimConfigRegister::read(uint32_t off, unsigned width) {
  if (off == kConfigWord && width == 2) return m_word;
  return undefinedRead(off, width);
}

void SimConfigRegister::write(uint32_t off, uint32_t val, unsigned width) {
  // Width is not checked: every write at this offset is a violation.
  if (off == kConfigWord) {
    violation("write of 0x%x to the read-only configuration word (width %u)", val, width);
    return;
  }
  undefinedWrite(off, val, width);
}

void SimConfigRegister::setConfigWord(uint16_t word) {
  Guard g(*this);
  m_word = word;
}
