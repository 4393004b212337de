// The motion cycle in a running talo4 on the default card, its bus in
// phase 4: RtpShow counts the cycles it ran, ran late and lost, and every
// bus cycle of a few seconds is either run or counted as lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

struct Counts {
  long long llTicks = -1, llRun = -1, llLate = -1, llLost = -1;
  // The layer's sums since the start (µs): host holds, late clock
  // wake-ups, lower tasks' holds.
  long long llHeldUs = -1, llWokeLateUs = -1, llLowerUs = -1;
};

long long Field(const std::string& s, const std::string& sLabel) {
  const size_t at = s.find(sLabel);
  if (at == std::string::npos) return -1;
  const size_t colon = s.find(": ", at);
  return colon == std::string::npos ? -1 : std::atoll(s.c_str() + colon + 2);
}

// The system clock's ticks, then RtpShow's counters.
Counts Read(Talo4Process& t) {
  Counts c;
  const std::string sTicks = t.shell("tickGet");
  if (sTicks.rfind("value = ", 0) == 0) c.llTicks = std::atoll(sTicks.c_str() + 8);
  const size_t from = t.output().size();
  t.shell("RtpShow");
  if (!t.waitForOutput("cycles lost", 10000, from)) return c;
  const std::string s = t.output().substr(from);
  c.llRun = Field(s, "cycles run ");
  c.llLate = Field(s, "cycles late ");
  c.llLost = Field(s, "cycles lost ");
  const size_t at = s.find("all, us held, woke, lower");
  const size_t colon = at == std::string::npos ? at : s.find(": ", at);
  if (colon != std::string::npos)
    std::sscanf(s.c_str() + colon + 2, "%lld %lld %lld", &c.llHeldUs, &c.llWokeLateUs, &c.llLowerUs);
  return c;
}

TEST(RtpE2E, EveryBusCycleIsRunOrCountedAsLost) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The boot ends after the bus reached phase 4.
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const Counts a = Read(t);
  ASSERT_GE(a.llTicks, 0) << t.output();
  ASSERT_GT(a.llRun, 0) << t.output();
  ASSERT_GE(a.llLate, 0) << t.output();
  ASSERT_GE(a.llLost, 0) << t.output();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const Counts b = Read(t);
  ASSERT_GE(b.llRun, a.llRun) << t.output();
  // 1 ms cycles at 4000 ticks a second. A task held back by the host may
  // still have cycles to run when it is asked (at most 100 ms of them, more
  // are lost), and the two reads lie a shell answer apart.
  const long long llCycles = (b.llTicks - a.llTicks) / 4;
  const long long llAccounted = (b.llRun - a.llRun) + (b.llLost - a.llLost);
  EXPECT_GE(llCycles, 4000);
  EXPECT_NEAR(static_cast<double>(llAccounted), static_cast<double>(llCycles), 150.0)
      << "ran " << b.llRun - a.llRun << ", lost " << b.llLost - a.llLost << ", late " << b.llLate - a.llLate;
  EXPECT_GE(b.llLate, a.llLate);
  // The sums only grow; each of them a share of the time between the reads.
  ASSERT_GE(a.llHeldUs, 0) << t.output();
  ASSERT_GE(a.llWokeLateUs, 0) << t.output();
  ASSERT_GE(a.llLowerUs, 0) << t.output();
  EXPECT_GE(b.llHeldUs, a.llHeldUs);
  EXPECT_GE(b.llWokeLateUs, a.llWokeLateUs);
  EXPECT_GE(b.llLowerUs, a.llLowerUs);
  const long long llBetweenUs = (b.llTicks - a.llTicks) * 250;
  EXPECT_LE(b.llLowerUs - a.llLowerUs, llBetweenUs);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}

}  // namespace
