// The board FPGA's LED register as the test side and the shell see it:
// the status LED's rhythm read back from the recorded writes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Board.h"
#include "SimBoardFpga.h"

namespace {

// The longest phase of any rhythm is the download's 1500 ms off: a level
// held longer is steady.
constexpr double kSteadyMs = 1800;
// Phases looked at: enough for a whole download rhythm (3 s).
constexpr double kWindowMs = 4000;
constexpr double kSeenMs = 1;

struct Phase {
  bool on;
  double ms;
};

// A phase of about that length: the task's waits are whole ticks, and on
// the real clock a busy host stretches them.
bool Near(double ms, double target) { return std::fabs(ms - target) <= std::max(10.0, 0.2 * target); }

}  // namespace

uint32_t SimBoardFpga::led() {
  Guard g(*this);
  return m_led;
}

std::vector<SimBoardFpga::LedWrite> SimBoardFpga::ledWrites() {
  Guard g(*this);
  return m_ledWrites;
}

double SimBoardFpga::boardMs() {
  Guard g(*this);
  return static_cast<double>(nowNs()) / 1e6;
}

const char* simLedRhythm(const std::vector<SimBoardFpga::LedWrite>& writes, double nowMs) {
  // The changes of bit 0: (time, new level).
  std::vector<std::pair<double, bool>> changes;
  for (const SimBoardFpga::LedWrite& w : writes) {
    const bool on = (w.value & 1u) != 0;
    if (changes.empty() || changes.back().second != on) changes.emplace_back(w.ms, on);
  }
  if (changes.empty()) return "off";
  const bool on = changes.back().second;
  if (nowMs - changes.back().first > kSteadyMs) return on ? "steady on" : "off";
  std::vector<Phase> phases;
  // A level overwritten within the same tick (the first write of a
  // rhythm after the reset's 0) was never seen.
  for (size_t i = 1; i < changes.size(); ++i)
    if (changes[i - 1].first >= nowMs - kWindowMs && changes[i].first - changes[i - 1].first >= kSeenMs)
      phases.push_back({changes[i - 1].second, changes[i].first - changes[i - 1].first});
  // A single change (a rhythm's first phase, or a steady light just
  // switched) shows no rhythm yet: the level as it stands.
  if (phases.size() < 2) return on ? "steady on" : "off";
  auto all = [&](double onMs, double offMs, double otherOffMs = -1) {
    for (const Phase& p : phases)
      if (p.on ? !Near(p.ms, onMs) : !(Near(p.ms, offMs) || (otherOffMs > 0 && Near(p.ms, otherOffMs))))
        return false;
    return true;
  };
  if (all(50, 50)) return "10 Hz";
  if (all(30, 300)) return "flash 30/300 ms";
  if (all(300, 300)) return "blinking 300/300 ms";
  if (all(300, 300, 1500)) return "download 3 s";
  return "irregular";
}

int SimLedShow(void) {
  Board* b = Board::current();
  SimBoardFpga* f = b != nullptr ? b->chip<SimBoardFpga>("board FPGA") : nullptr;
  if (f == nullptr) {
    printf("no board FPGA on this board\n");
    return -1;
  }
  const uint32_t ul = f->led();
  const std::vector<SimBoardFpga::LedWrite> v = f->ledWrites();
  printf("status LED: %s, %s\n", (ul & 1u) != 0 ? "on" : "off", simLedRhythm(v, f->boardMs()));
  printf("Sercos III LED (bits 16-17): %u\n", (ul >> 16) & 3u);
  printf("LED register 0x%08X, %zu writes kept\n", ul, v.size());
  fflush(stdout);
  return 0;
}
