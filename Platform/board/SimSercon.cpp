#include "SimSercon.h"

#include <cstdio>

#include "Board.h"
#include "SimSercos3Bus.h"

namespace {

constexpr uint16_t kResetDone = 0x0001;
constexpr uint16_t kResetCommand = 0x0002;
constexpr uint16_t kSlowClock = 0x0010;
constexpr uint16_t kNoLight = 0x2000;

}  // namespace

SimSercon::SimSercon(SimSerconChip chip, bool slowClock, uint16_t ringDelayUs) : SimDevice("SERCON"), m_chip(chip) {
  switch (chip) {
    case SimSerconChip::Sercon410B: m_reg[kRegId] = 2; break;
    case SimSerconChip::Sercon816: m_reg[kRegId] = 2; m_reg[kRegId816] = 16; break;
    case SimSerconChip::Sercon816Large: m_reg[kRegId] = 16; break;
    case SimSerconChip::None: break;
  }
  if (slowClock) m_reg[kRegMisc0] = kSlowClock;
  m_reg[kRegRingDelay] = ringDelayUs;
}

uint32_t SimSercon::read(uint32_t off, unsigned width) {
  if (width != 2 || off % 2 != 0 || off / 2 >= kRegisters) return undefinedRead(off, width);
  if (off / 2 == kRegRing) return static_cast<uint16_t>((m_reg[kRegRing] & ~kNoLight) | (m_noLight ? kNoLight : 0));
  return m_reg[off / 2];
}

void SimSercon::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 2 || off % 2 != 0 || off / 2 >= kRegisters) return undefinedWrite(off, val, width);
  const uint16_t i = static_cast<uint16_t>(off / 2);
  const uint16_t v = static_cast<uint16_t>(val);
  simKeepRecord(m_writes, Write{i, v});
  // The identity, the clock and the ring delay are the chip's own.
  if (i == kRegId || i == kRegId816 || i == kRegRingDelay) return;
  if (i == kRegMisc0) {
    m_reg[i] = static_cast<uint16_t>((v & ~kSlowClock) | (m_reg[i] & kSlowClock));
    if (v & kResetCommand) m_resetPending = true;
    return;
  }
  m_reg[i] = v;
}

void SimSercon::onTick(uint64_t) {
  if (!m_resetPending || m_resetFault) return;
  m_resetPending = false;
  m_reg[kRegMisc0] |= kResetDone;
}

std::vector<SimSercon::Write> SimSercon::writes() {
  Guard g(*this);
  return m_writes;
}

void SimSercon::setNoLight(bool noLight) {
  Guard g(*this);
  m_noLight = noLight;
}

void SimSercon::clearWrites() {
  Guard g(*this);
  m_writes.clear();
}

void SimSercon::setResetFault(bool never) {
  Guard g(*this);
  m_resetFault = never;
}

uint16_t SimSercon::reg(uint16_t index) {
  Guard g(*this);
  return index < kRegisters ? m_reg[index] : 0;
}

namespace {

SimSerconChip CardChip(bool bPrint) {
  SimSercos3Bus::Description d;
  if (!SimSercos3Bus::readCardFile(kSimSercos2FileName, &d, bPrint)) return SimSerconChip::None;
  return d.serconChip;
}

}  // namespace

bool simSerconFitted(const BoardVariant& v) { return v.hwType == 0 && CardChip(false) != SimSerconChip::None; }

bool simSerconNotFitted(const BoardVariant& v) { return !simSerconFitted(v); }

bool simSerconRefused(const BoardVariant&) {
  if (CardChip(false) != SimSerconChip::None)
    std::printf("%s: this board has no Sercos II ring controller, file not used\n", kSimSercos2FileName);
  return true;
}
