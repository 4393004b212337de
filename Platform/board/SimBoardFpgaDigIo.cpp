/*
 * Decodes register accesses to the digital I/O block and watches its fault bits for rises. Reads
 * combine the shell words with the stored enables and filter; the output word is passed in because
 * overload depends on it. Reads and writes return false for an offset they don't handle. Edge
 * detection keeps its own state, which register reads leave alone.
 */
#include "SimBoardFpgaDigIo.h"

uint32_t g_ulSimDigIn = 0;
uint32_t g_ulSimDigOutOverload = 0;
uint32_t g_ulSimDigOutOpenload = 0;

namespace {

// A part of a 32-bit register read whole, by a half or by a byte.
bool Part(uint32_t reg, uint32_t value, uint32_t off, unsigned width, uint32_t* val) {
  // The width test comes before the modulo, so a width of 0 never divides.
  if (off < reg || off + width > reg + 4 || (width != 1 && width != 2 && width != 4) || off % width != 0) return false;
  // Width 4 has its own mask because shifting a 32-bit value by 32 is undefined.
  const uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
  *val = (value >> (8 * (off - reg))) & mask;
  return true;
}

}  // namespace

uint16_t SimBoardDigIo::openload() { return static_cast<uint16_t>(g_ulSimDigOutOpenload); }

uint16_t SimBoardDigIo::overload(uint32_t digOut) { return static_cast<uint16_t>(g_ulSimDigOutOverload & digOut); }

bool SimBoardDigIo::read(uint32_t off, unsigned width, uint32_t digOut, uint32_t* val) const {
  if (width != 1 && Part(kOpenload, openload() | uint32_t{overload(digOut)} << 16, off, width, val)) return true;
  if (width != 1 && Part(kEnableOpenload, m_enableOpenload | uint32_t{m_enableOverload} << 16, off, width, val))
    return true;
  if (Part(kDigIn, g_ulSimDigIn & kDigInLines, off, width, val)) return true;
  return Part(kDigInFilter, m_filter, off, width, val);
}

bool SimBoardDigIo::write(uint32_t off, uint32_t val, unsigned width, bool* bad) {
  *bad = false;
  uint32_t dummy = 0;
  if (off == kEnableOpenload && width == 4) {
    m_enableOpenload = static_cast<uint16_t>(val);
    m_enableOverload = static_cast<uint16_t>(val >> 16);
    return true;
  }
  if ((off == kEnableOpenload || off == kEnableOverload) && width == 2) {
    (off == kEnableOpenload ? m_enableOpenload : m_enableOverload) = static_cast<uint16_t>(val);
    return true;
  }
  if (Part(kDigInFilter, 0, off, width, &dummy)) {
    const uint32_t shift = 8 * (off - kDigInFilter);
    const uint32_t mask = (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1) << shift;
    // A byte write of 0xAB at 0x015 gives shift 8 and mask 0xFF00, so only bits 8 to 15 change.
    m_filter = (m_filter & ~mask) | ((val << shift) & mask);
    return true;
  }
  // The status words and the lines are the board's, never the driver's.
  if (Part(kOpenload, 0, off, width, &dummy) || Part(kEnableOpenload, 0, off, width, &dummy) ||
      Part(kDigIn, 0, off, width, &dummy)) {
    *bad = true;
    return true;
  }
  return false;
}

uint32_t SimBoardDigIo::statusRose(uint32_t digOut) {
  // Enables are applied before the comparison, so enabling a bit whose fault is already present
  // also counts as a rise.
  const uint32_t now = (openload() & m_enableOpenload) | uint32_t(overload(digOut) & m_enableOverload) << 16;
  const bool rose = (now & ~m_statusSeen) != 0;
  // Stored even when nothing rose, so a bit that falls and returns is reported again.
  m_statusSeen = now;
  return rose ? kErrorOutputStatus : 0;
}
