/*
 * Models a register block with four fast input lines and sixteen touch-probe channels that capture
 * edges. read and write decode offset and width, the two line setters turn level changes into
 * flags, and cycleStarted freezes the capture counters. m_armed, m_flag and m_running hold one bit
 * per channel: an edge moves the bit from m_armed into the other two, and a cycle start clears it
 * from m_running. The caller supplies the time in ns, and nothing here takes a lock.
 */
#include "SimBoardFpgaFastIn.h"

uint32_t g_ulSimFastIn = 0;
uint32_t g_ulSimTouchProbeIn = 0;

namespace {

constexpr uint32_t kFastLineMask = 0xF;
constexpr uint32_t kProbeLineMask = 0xFFFF;
// The counter is 16 bits wide and stops at its end rather than wrap: a
// capture older than 655 ms reads as long ago as the counter can tell.
constexpr uint32_t kCounterMax = 0xFFFF;

// An access must lie inside one register and be aligned: for 0x100, offset 0x102 with width 2
// passes and 0x103 with width 2 fails. The width test stands before the modulo, so a width of 0
// never divides.
bool Within(uint32_t reg, uint32_t off, unsigned width) {
  return off >= reg && off + width <= reg + 4 && (width == 1 || width == 2 || width == 4) && off % width == 0;
}

uint32_t Part(uint32_t value, uint32_t reg, uint32_t off, unsigned width) {
  // Bytes count from the low end: offset 2 with width 2 shifts by 16 and masks 0xFFFF. Width 4 has
  // its own mask because shifting a 32-bit 1 by 32 is undefined.
  return (value >> (8 * (off - reg))) & (width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1);
}

// A write of a whole register or of its low half.
bool LowWrite(uint32_t reg, uint32_t off, unsigned width) { return off == reg && (width == 2 || width == 4); }

}  // namespace

uint32_t SimBoardFastIn::counter(int k, uint64_t nowNs) const {
  if (!(m_running & (1u << k))) return m_counter[k];
  // Whole ticks only: 25000 ns after the edge gives 2. A time at or before the edge gives 0
  // instead of an unsigned wrap.
  const uint64_t ticks = nowNs > m_edgeNs[k] ? (nowNs - m_edgeNs[k]) / kCounterTickNs : 0;
  return ticks < kCounterMax ? static_cast<uint32_t>(ticks) : kCounterMax;
}

bool SimBoardFastIn::read(uint32_t off, unsigned width, uint64_t nowNs, uint32_t* val) {
  const struct {
    uint32_t reg;
    uint32_t value;
  } plain[] = {
      {kFastValue, (m_fastLines & kFastLineMask) << kFastFirstBit},
      {kFastEdge, m_fastEdge},
      {kFastFilter, m_fastFilter},
      {kProbeValue, m_probeLines & kProbeLineMask},
      {kProbeEdge, m_probeEdge},
      {kProbeStart, m_armed},
      {kProbeReset, 0},
  };
  for (const auto& r : plain)
    if (Within(r.reg, off, width)) {
      *val = Part(r.value, r.reg, off, width);
      return true;
    }
  if (Within(kProbeFlag, off, width)) {
    // The read hands the flags over: each capture is seen once.
    *val = Part(m_flag, kProbeFlag, off, width);
    m_flag = 0;
    return true;
  }
  if (off >= kCaptureCounter && off < kCaptureCounter + 4 * kChannels) {
    const uint32_t reg = off & ~3u;
    if (!Within(reg, off, width)) return false;
    *val = Part(counter(static_cast<int>((reg - kCaptureCounter) / 4), nowNs), reg, off, width);
    return true;
  }
  return false;
}

bool SimBoardFastIn::write(uint32_t off, uint32_t val, unsigned width, bool* bad) {
  *bad = false;
  if (LowWrite(kFastEdge, off, width) || LowWrite(kFastFilter, off, width)) {
    uint32_t& reg = off == kFastEdge ? m_fastEdge : m_fastFilter;
    reg = width == 4 ? val : (reg & 0xFFFF0000u) | (val & 0xFFFF);
    return true;
  }
  if (LowWrite(kProbeEdge, off, width)) {
    m_probeEdge = val & kProbeLineMask;
    ++m_edgeWrites;
    return true;
  }
  if (LowWrite(kProbeStart, off, width)) {
    const uint16_t mask = static_cast<uint16_t>(val);
    m_armed |= mask;
    // Arming again drops an unread capture. A counter stopped here reads the 0 stored at its edge,
    // since only cycleStarted stores a count.
    m_flag &= static_cast<uint16_t>(~mask);
    m_running &= static_cast<uint16_t>(~mask);
    ++m_startWrites;
    return true;
  }
  if (LowWrite(kProbeReset, off, width)) {
    const uint16_t mask = static_cast<uint16_t>(val);
    m_armed &= static_cast<uint16_t>(~mask);
    m_flag &= static_cast<uint16_t>(~mask);
    ++m_resetWrites;
    return true;
  }
  // The lines, the flags and the counters are the board's: any other
  // access inside the block is a violation.
  const bool inBlock = (off >= kFastValue && off < kProbeValue + 4) ||
                       (off >= kCaptureCounter && off < kCaptureCounter + 4 * kChannels) ||
                       (off >= kProbeEdge && off < kProbeReset + 4);
  if (inBlock) *bad = true;
  return inBlock;
}

uint32_t SimBoardFastIn::setFastLines(uint32_t lines) {
  lines &= kFastLineMask;
  const uint32_t changed = lines ^ m_fastLines;
  m_fastLines = lines;
  uint32_t flags = 0;
  for (int k = 0; k < kFastInputs; ++k) {
    if (!(changed & (1u << k))) continue;
    const bool rising = (lines >> k) & 1;
    // Input 2 has its selection at bit 6, and its flag is 0x400.
    const bool wantRising = (m_fastEdge >> (k + kFastFirstBit)) & 1;
    if (rising == wantRising) flags |= kFlagFastIn0 << k;
  }
  return flags;
}

void SimBoardFastIn::setProbeLines(uint32_t lines, uint64_t nowNs) {
  lines &= kProbeLineMask;
  const uint32_t changed = lines ^ m_probeLines;
  m_probeLines = lines;
  for (int k = 0; k < kChannels; ++k) {
    const uint16_t bit = static_cast<uint16_t>(1u << k);
    // m_probeLines already holds the new level, so a change on an unarmed channel is lost and
    // arming later does not capture it.
    if (!(changed & bit) || !(m_armed & bit)) continue;
    const bool rising = (lines & bit) != 0;
    const bool wantFalling = (m_probeEdge & bit) != 0;
    if (rising == wantFalling) continue;
    m_armed &= static_cast<uint16_t>(~bit);
    m_flag |= bit;
    m_running |= bit;
    m_edgeNs[k] = nowNs;
    m_counter[k] = 0;
  }
}

void SimBoardFastIn::cycleStarted(uint64_t ns) {
  for (int k = 0; k < kChannels; ++k) {
    // A start before the edge (within the same tick) is not the next one.
    if (!(m_running & (1u << k)) || ns < m_edgeNs[k]) continue;
    // The count is stored before the running bit goes, because counter returns the stored value
    // once the bit is clear.
    m_counter[k] = counter(k, ns);
    m_running &= static_cast<uint16_t>(~(1u << k));
  }
}
