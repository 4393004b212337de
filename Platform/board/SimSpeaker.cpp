/*
 * Turns port writes to timer channel 2 and the speaker port into a list of sounds with their pitch
 * and times. write decodes the ports and calls start and stop, which open and close the newest
 * record with the tick that onTick stored last. The test-side methods and SimSpeakerShow work on
 * copies made under the guard.
 */
#include "SimSpeaker.h"

#include <algorithm>
#include <cstdio>

#include "Board.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {
constexpr uint32_t kChannel2 = 0x42 - SimSpeaker::kFirstPort;
constexpr uint32_t kControlWord = 0x43 - SimSpeaker::kFirstPort;
constexpr uint32_t kSpeakerPort = 0x61 - SimSpeaker::kFirstPort;
constexpr uint8_t kGateAndSpeaker = 0x03;
}  // namespace

// The clock as the board is built: its first sound may come before the
// chip's first tick.
SimSpeaker::SimSpeaker() : SimDevice("speaker"), m_tick(tickGet()) {}

double SimSpeaker::ms(uint64_t tick) const {
  const int rate = sysClkRateGet();
  return rate > 0 ? static_cast<double>(tick) * 1000.0 / rate : 0.0;
}

uint32_t SimSpeaker::read(uint32_t off, unsigned width) {
  if (width != 1) return undefinedRead(off, width);
  if (off == kSpeakerPort) return m_control61;
  if (off == kChannel2) return static_cast<uint8_t>(m_divisor);
  if (off < 4) return 0;  // channels 0 and 1: not wired to anything here
  return undefinedRead(off, width);
}

void SimSpeaker::write(uint32_t off, uint32_t val, unsigned width) {
  if (width != 1) return undefinedWrite(off, val, width);
  const uint8_t b = static_cast<uint8_t>(val);
  if (off == kSpeakerPort) {
    m_control61 = b;
    // Both bits without a divisor start nothing; the sound then begins when the channel 2 port
    // completes a load.
    const bool on = (b & kGateAndSpeaker) == kGateAndSpeaker && m_divisor != 0;
    if (on && !m_on) start();
    if (!on && m_on) stop();
    return;
  }
  if (off == kControlWord) {
    // Channel 2 only; a latch command (access 0) changes nothing here.
    if ((b >> 6) == 2 && ((b >> 4) & 3) != 0) {
      // 0xB6 selects channel 2 with access 3. The next data byte is then taken as the low one,
      // even if a pair was left half loaded.
      m_access = static_cast<uint8_t>((b >> 4) & 3);
      m_highNext = false;
    }
    return;
  }
  if (off == kChannel2) {
    bool loaded = false;
    if (m_access == 1) m_latch = b, loaded = true;
    if (m_access == 2) m_latch = static_cast<uint16_t>(b << 8), loaded = true;
    if (m_access == 3) {
      if (!m_highNext) {
        // The low byte alone loads nothing, so a running sound keeps its pitch until the high byte
        // arrives: 0xA9 then 0x04 gives 0x04A9, 1193, about 1000 Hz.
        m_latch = b;
        m_highNext = true;
      } else {
        m_latch = static_cast<uint16_t>(m_latch | b << 8);
        m_highNext = false;
        loaded = true;
      }
    }
    if (!loaded) return;
    // 65536 for a latch of 0 also keeps a divisor of 0 free to mean that none is loaded.
    m_divisor = m_latch == 0 ? 65536u : m_latch;
    // A reload ends the running sound and opens a new one, even with the same divisor.
    if (m_on) {
      stop();
      start();
    } else if ((m_control61 & kGateAndSpeaker) == kGateAndSpeaker) {
      start();
    }
    return;
  }
  if (off < 4) return;  // channels 0 and 1
  undefinedWrite(off, val, width);
}

void SimSpeaker::start() {
  m_on = true;
  m_sounds.push_back({m_divisor, static_cast<double>(kTimerClockHz) / m_divisor, m_tick, 0, ms(m_tick), 0.0});
  // The oldest goes from the front, so the sound just opened stays at the back, where stop closes
  // it.
  if (m_sounds.size() > kKept) m_sounds.pop_front();
}

void SimSpeaker::stop() {
  m_on = false;
  if (m_sounds.empty()) return;
  m_sounds.back().endTick = m_tick;
  m_sounds.back().endMs = ms(m_tick);
}

void SimSpeaker::onTick(uint64_t tick) { m_tick = tick; }

std::vector<SimSpeaker::Sound> SimSpeaker::sounds() {
  Guard g(*this);
  return {m_sounds.begin(), m_sounds.end()};
}

bool SimSpeaker::sounding() {
  Guard g(*this);
  return m_on;
}

uint32_t SimSpeaker::divisor() {
  Guard g(*this);
  return m_divisor;
}

int SimSpeakerShow(void) {
  Board* b = Board::current();
  SimSpeaker* s = b != nullptr ? b->chip<SimSpeaker>("speaker") : nullptr;
  if (s == nullptr) {
    printf("no speaker on this board\n");
    return -1;
  }
  const std::vector<SimSpeaker::Sound> v = s->sounds();
  // With 40 sounds kept, printing begins at index 8.
  const size_t first = v.size() > SimSpeaker::kShown ? v.size() - SimSpeaker::kShown : 0;
  printf("speaker: %zu sounds kept, the last %zu:\n", v.size(), v.size() - first);
  for (size_t i = first; i < v.size(); ++i) {
    const SimSpeaker::Sound& x = v[i];
    if (x.endTick == 0)
      printf("  %7.1f Hz  divisor %5u  from %.0f ms, sounding\n", x.hz, x.divisor, x.startMs);
    else
      printf("  %7.1f Hz  divisor %5u  from %.0f ms for %.0f ms\n", x.hz, x.divisor, x.startMs, x.endMs - x.startMs);
  }
  fflush(stdout);
  return 0;
}
