#include "SimSercon.h"

#include <algorithm>
#include <cstdio>

#include "Board.h"
#include "SimSercos3Bus.h"
#include "sysLib.h"

extern "C" {
uint32_t g_ulSimSercos2BreakBefore = 0;
uint32_t g_ulSimSercos2LoseCycles = 0;
uint32_t g_ulSimSercos2MuteAddress = 0;
}

namespace {

constexpr uint16_t kResetDone = 0x0001;
constexpr uint16_t kResetCommand = 0x0002;
constexpr uint16_t kSlowClock = 0x0010;
constexpr uint16_t kNoLight = 0x2000;
constexpr uint16_t kLineEnable = 0x0002;
constexpr uint16_t kCycleEnable = 0x0100;
constexpr uint16_t kCycleRun = 0xF000;
constexpr uint16_t kLocationMode = 0x0021;
// The telegram entries (words of the dual-port RAM).
constexpr uint16_t kKindMask = 0xC000, kKindAt = 0x0000, kKindMdt = 0x4000, kKindEm = 0xC000;
constexpr uint16_t kAtVal = 0x0400, kAtRerr = 0x2000;
constexpr unsigned kWordLength = 2, kWordNext = 3, kWordNerr = 4, kWordAtData = 7, kWordMdtData = 4;
constexpr uint16_t kContainerLength = 0x03FF, kContainerLast = 0x8000;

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
  if (off / 2 == kRegRing) return static_cast<uint16_t>((m_reg[kRegRing] & ~kNoLight) | (ringOpen() ? kNoLight : 0));
  if (off / 2 == kRegRingDelay)
    return static_cast<uint16_t>(m_reg[kRegRingDelay] + kStationDelayUs * m_stations.size());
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
  if (i == kRegInt04 || i == kRegInt05) {
    m_reg[i] = static_cast<uint16_t>(m_reg[i] & ~v);
  } else {
    m_reg[i] = v;
  }
  if (i >= kRegControl && i <= kRegEn05) updateLine();
}

bool SimSercon::ringOpen() const { return m_noLight || g_ulSimSercos2BreakBefore != 0; }

uint16_t* SimSercon::dpm() {
  if (!m_dpm && board())
    m_dpm = reinterpret_cast<uint16_t*>(board()->chipAddress(*this) + (kDpmOffset - kRegisterOffset));
  return m_dpm;
}

void SimSercon::onTick(uint64_t tick) {
  if (m_resetPending && !m_resetFault) {
    m_resetPending = false;
    m_reg[kRegMisc0] |= kResetDone;
  }
  const bool run = (m_reg[kRegControl] & kCycleEnable) && (m_reg[kRegCycle] & kCycleRun) == kCycleRun;
  if (!run) {
    m_cycling = false;
    if (m_reg[kRegCycle] == kLocationMode) locateBreak();
    return;
  }
  if (m_cycling && tick < m_nextCycleTick) return;
  const int rate = sysClkRateGet();
  uint64_t ticks = static_cast<uint64_t>(m_reg[kRegCycleTime]) * static_cast<uint64_t>(rate > 0 ? rate : 1000) / 1000000u;
  if (ticks == 0) ticks = 1;
  m_cycling = true;
  m_nextCycleTick = tick + ticks;
  runCycle();
}

void SimSercon::locateBreak() {
  if (g_ulSimSercos2BreakBefore == 0 || (m_reg[kRegInt05] & kNEWADDR)) return;
  // The first station behind the break: the one the address names, or the
  // next one on the ring when no station has it.
  bool found = false;
  for (SimSercos2Station* s : m_stations)
    if (s->address() == g_ulSimSercos2BreakBefore) found = true;
  if (!found) return;
  m_reg[kRegAddress] = static_cast<uint16_t>((m_reg[kRegAddress] & 0xFF00) | (g_ulSimSercos2BreakBefore & 0xFF));
  raiseFlags(0, kNEWADDR);
}

void SimSercon::runCycle() {
  m_cycles++;
  const bool open = ringOpen();
  bool lose = false;
  if (g_ulSimSercos2LoseCycles > 0) {
    // The count runs down here so that the shell sees the cycles still to lose.
    g_ulSimSercos2LoseCycles--;
    lose = true;
  }
  raiseFlags(static_cast<uint16_t>(kCOMBLK0 | (open ? kFIBBR : 0)), 0);
  const uint8_t phase = static_cast<uint8_t>(m_reg[kRegPhase] & 0x7);
  if (!open)
    for (SimSercos2Station* s : m_stations) s->masterSync(phase);
  uint16_t* ram = dpm();
  if (ram == nullptr) return;
  const uint32_t words = dpmWords(m_chip);
  uint16_t at = ram[0];
  uint16_t seen[kMaxEntries];
  for (unsigned n = 0; n < kMaxEntries; n++) {
    // An entry met twice: the list loops.
    if (std::find(seen, seen + n, at) != seen + n) return;
    seen[n] = at;
    // An entry needs its header inside the RAM (the EM has two words).
    if (at == 0 || at >= words) return;
    const uint16_t w0 = ram[at];
    const uint16_t kind = w0 & kKindMask;
    if (kind == kKindEm) {
      raiseFlags(kCOMEND, 0);
      return;
    }
    if (at + kWordNext >= words) return;
    if (kind == kKindAt) {
      if (at + kWordAtData > words) return;
      const uint8_t addr = static_cast<uint8_t>(w0 & 0xFF);
      const uint32_t len = std::min<uint32_t>(ram[at + kWordLength], words - (at + kWordAtData));
      SimSercos2Station* answer = nullptr;
      if (!open && !lose && addr != g_ulSimSercos2MuteAddress)
        for (SimSercos2Station* s : m_stations)
          if (s->address() == addr) answer = s;
      if (answer != nullptr && answer->at(&ram[at + kWordAtData], len)) {
        ram[at] = static_cast<uint16_t>((w0 | kAtVal) & ~kAtRerr);
      } else {
        ram[at] = static_cast<uint16_t>(w0 & ~kAtVal);
        ram[at + kWordNerr]++;
        raiseFlags(0, kRMISS);
      }
    } else if (kind == kKindMdt) {
      // The containers' data, their headers left out.
      std::vector<uint16_t> data;
      uint32_t p = at + kWordMdtData;
      for (unsigned c = 0; c < 255 && p < words; c++) {
        const uint16_t misc = ram[p];
        const uint32_t len = std::min<uint32_t>(misc & kContainerLength, words - (p + 1));
        data.insert(data.end(), &ram[p + 1], &ram[p + 1] + len);
        p += 1 + len;
        if (misc & kContainerLast) break;
      }
      if (!open)
        for (SimSercos2Station* s : m_stations)
          s->mdt(static_cast<uint8_t>(w0 & 0xFF), data.data(), static_cast<unsigned>(data.size()));
      raiseFlags(kTEND, 0);
    }
    at = ram[at + kWordNext];
  }
}

void SimSercon::raiseFlags(uint16_t int04, uint16_t int05) {
  m_reg[kRegInt04] |= int04;
  m_reg[kRegInt05] |= int05;
  updateLine();
}

void SimSercon::updateLine() {
  if (!(m_reg[kRegControl] & kLineEnable)) return;
  const bool pending = (m_reg[kRegInt04] & m_reg[kRegEn04]) || (m_reg[kRegInt05] & (m_reg[kRegEn05] | kNEWADDR));
  if (!pending) return;
  m_lineRises++;
  raiseIrq();
}

void SimSercon::setStations(std::vector<SimSercos2Station*> stations) {
  Guard g(*this);
  m_stations = std::move(stations);
}

void SimSercon::ownStations(std::vector<std::unique_ptr<SimSercos2Station>> stations) {
  Guard g(*this);
  m_owned = std::move(stations);
  m_stations.clear();
  for (const auto& s : m_owned) m_stations.push_back(s.get());
}

uint32_t SimSercon::lineRises() {
  Guard g(*this);
  return m_lineRises;
}

uint32_t SimSercon::cycles() {
  Guard g(*this);
  return m_cycles;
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
