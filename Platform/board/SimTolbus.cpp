#include "SimTolbus.h"

#include <cstring>

namespace {

uint32_t load(const uint8_t* p, unsigned width) {
  uint32_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

void store(uint8_t* p, uint32_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool inside(uint32_t off, unsigned width, uint32_t begin, uint32_t bytes) {
  return off >= begin && off - begin < bytes && width <= bytes - (off - begin);
}

}  // namespace

const uint8_t* SimTolbus::area(unsigned ch, Area a, uint32_t* pBytes) const {
  if (ch >= kChannels) return nullptr;
  switch (a) {
    case Area::Transmit:
      *pBytes = kAreaBytes;
      return m_transmit[ch];
    case Area::Receive:
      *pBytes = kAreaBytes;
      return m_receive[ch];
    case Area::Registers:
      *pBytes = kRegisterBytes;
      return m_registers[ch];
    case Area::MessIn:
      *pBytes = kMessInModules * kMessInBytes;
      return m_messIn[ch];
  }
  return nullptr;
}

uint8_t* SimTolbus::area(unsigned ch, Area a, uint32_t* pBytes) {
  return const_cast<uint8_t*>(static_cast<const SimTolbus*>(this)->area(ch, a, pBytes));
}

uint8_t* SimTolbus::locate(uint32_t off, unsigned width, Area* pArea, uint32_t* pLocal) {
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    const struct {
      Area a;
      uint32_t begin;
    } blocks[] = {{Area::Transmit, kTransmit[ch]}, {Area::Receive, kReceive[ch]}, {Area::Registers, kRegisters[ch]}};
    for (const auto& b : blocks) {
      uint32_t bytes = 0;
      uint8_t* p = area(ch, b.a, &bytes);
      if (!inside(off, width, b.begin, bytes)) continue;
      *pArea = b.a;
      *pLocal = off - b.begin;
      return p + *pLocal;
    }
    if (!inside(off, width, kMessIn[ch], kMessInModules * kMessInBytes)) continue;
    // Within a module block: the counters and the four control words.
    const uint32_t local = off - kMessIn[ch];
    const uint32_t inBlock = local % kMessInBytes;
    if (!inside(inBlock, width, 0, kMessInCounterBytes) && !inside(inBlock, width, kMessInControl, 16)) return nullptr;
    *pArea = Area::MessIn;
    *pLocal = local;
    return m_messIn[ch] + local;
  }
  return nullptr;
}

bool SimTolbus::read(uint32_t off, unsigned width, uint32_t* val) const {
  Area a;
  uint32_t local = 0;
  const uint8_t* p = const_cast<SimTolbus*>(this)->locate(off, width, &a, &local);
  if (!p) return false;
  *val = load(p, width);
  return true;
}

bool SimTolbus::write(uint32_t off, uint32_t val, unsigned width, bool* bad) {
  Area a;
  uint32_t local = 0;
  uint8_t* p = locate(off, width, &a, &local);
  if (!p) return false;
  // The telegram areas and the register words are 16 bits wide, the
  // touch-probe words 32 bits: a narrower or wider write is no bus cycle
  // the block takes.
  const unsigned need = a == Area::MessIn ? 4 : 2;
  if (width != need || local % need != 0) {
    *bad = true;
    return true;
  }
  store(p, val, width);
  return true;
}

std::vector<uint8_t> SimTolbus::bytes(unsigned ch, Area a, uint32_t off, size_t n) const {
  std::vector<uint8_t> v(n, 0);
  uint32_t size = 0;
  const uint8_t* p = area(ch, a, &size);
  for (size_t i = 0; p && i < n; ++i)
    if (off + i < size) v[i] = p[off + i];
  return v;
}

uint16_t SimTolbus::word(unsigned ch, Area a, uint32_t off) const {
  const std::vector<uint8_t> v = bytes(ch, a, off, 2);
  return static_cast<uint16_t>(v[0] | v[1] << 8);
}

void SimTolbus::setBytes(unsigned ch, Area a, uint32_t off, const std::vector<uint8_t>& bytes) {
  uint32_t size = 0;
  uint8_t* p = area(ch, a, &size);
  for (size_t i = 0; p && i < bytes.size(); ++i)
    if (off + i < size) p[off + i] = bytes[i];
}

void SimTolbus::setWord(unsigned ch, Area a, uint32_t off, uint16_t value) {
  setBytes(ch, a, off, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}
