// The status LED on the simulated board's FPGA register, on the virtual
// clock: the rhythm of each condition read back from the recorded writes
// (and named as the shell names it), the identify blinking across the
// timer's wrap, the Sercos III bits, the register without an FPGA, the
// shut-down, and the two writers of the register side by side.
#include "Led.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kel7ParameterNeighbours.h"
#include "QuorvaneHwType.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "VirtualTicker.h"
#include "kernelLib.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;

struct Phase {
  bool on;
  double ms;
  bool operator==(const Phase& o) const { return on == o.on && ms == o.ms; }
};

std::ostream& operator<<(std::ostream& os, const Phase& p) { return os << (p.on ? "on " : "off ") << p.ms; }

// The controller's millisecond timer: the clock's ticks from a start value.
uint32_t s_ulTimerBase = 0;
int64_t TimerMs() { return static_cast<int64_t>(s_ulTimerBase + static_cast<uint32_t>(tickGet() / 4)); }

int s_lFlashEnded = 0;

class LedTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    s_ulTimerBase = 0;
    s_lFlashEnded = 0;
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = &TimerMs;
    CL_LedNeighbours::m_pfnNetManageFlashEnded = [] { ++s_lFlashEnded; };
  }
  void TearDown() override {
    InTask([] {
      delete g_pLed;
      delete g_pQuorvanePCFpga;
    });
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = nullptr;
    CL_LedNeighbours::m_pfnNetManageFlashEnded = nullptr;
    QuorvaneFixture::TearDown();
  }
  // The board of that type with its FPGA object, as the boot makes them.
  void MakeBoard(int lType = 0) {
    m_pSimBoard = ::Board::create(*boardVariant(lType), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    m_pChip = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pChip, nullptr);
    SetHwType(lType == 1 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0);
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
  }
  // A new LED object, its conditions set before its task's first pass.
  CL_Led* MakeLed(const std::function<void(CL_Led&)>& f = nullptr) {
    CL_Led* p = nullptr;
    InTask([&] {
      p = new CL_Led();
      EXPECT_GT(p->Init(), 0);
      if (f) f(*p);
    });
    return p;
  }
  static void AdvanceMs(double dMs) {
    host::runInTaskFn([&] { host::vclockAdvance(static_cast<uint64_t>(dMs * 4)); });
  }
  double Now() { return m_pChip->boardMs(); }
  // The complete phases of bit 0 from the first change at or after dFromMs.
  std::vector<Phase> Phases(double dFromMs) {
    std::vector<std::pair<double, bool>> changes;
    for (const SimBoardFpga::LedWrite& w : m_pChip->ledWrites()) {
      const bool on = (w.value & 1u) != 0;
      if (changes.empty() || changes.back().second != on) changes.emplace_back(w.ms, on);
    }
    std::vector<Phase> v;
    for (size_t i = 1; i < changes.size(); ++i)
      if (changes[i - 1].first >= dFromMs && i > 1)
        v.push_back({changes[i - 1].second, std::round(changes[i].first - changes[i - 1].first)});
    return v;
  }
  std::string Rhythm() { return simLedRhythm(m_pChip->ledWrites(), Now()); }

  SimBoardFpga* m_pChip = nullptr;
};

std::vector<Phase> Repeat(const std::vector<Phase>& cycle, size_t n) {
  std::vector<Phase> v;
  while (v.size() < n) v.push_back(cycle[v.size() % cycle.size()]);
  return v;
}

TEST_F(LedTest, EachConditionShowsItsRhythmInTheTablesOrder) {
  struct Case {
    const char* name;
    std::function<void(CL_Led&)> set;
    std::vector<Phase> cycle;  // from the first change
    const char* rhythm;
  };
  const Case cases[] = {
      {"boot failure", [](CL_Led& l) { l.SetBootFailure(); }, {{true, 50}, {false, 50}}, "10 Hz"},
      {"download during the boot", [](CL_Led& l) {
         l.BootStart();
         l.SercosDlStart();
       },
       {{true, 300}, {false, 300}, {true, 300}, {false, 1500}, {true, 300}, {false, 300}}, "download 3 s"},
      {"error", [](CL_Led& l) { l.ErrorOn(); }, {{true, 300}, {false, 300}}, "blinking 300/300 ms"},
      {"download over an error", [](CL_Led& l) {
         l.ErrorOn();
         l.SercosDlStart();
       },
       {{true, 300}, {false, 300}, {true, 300}, {false, 1500}, {true, 300}, {false, 300}}, "download 3 s"},
      {"boot failure over a download", [](CL_Led& l) {
         l.SercosDlStart();
         l.SetBootFailure();
       },
       {{true, 50}, {false, 50}}, "10 Hz"},
      {"identify over a boot failure", [](CL_Led& l) {
         l.SetBootFailure();
         l.NetManageFlashStart(60000);
       },
       {{true, 30}, {false, 300}}, "flash 30/300 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard();
    const double dStart = Now();
    MakeLed(c.set);
    AdvanceMs(7000);
    EXPECT_EQ(Phases(dStart), Repeat(c.cycle, Phases(dStart).size()));
    EXPECT_GE(Phases(dStart).size(), 4u);
    EXPECT_EQ(Rhythm(), c.rhythm);
    TearDown();
    SetUp();
  }
}

// The shell's reading of a rhythm from writes: a level held (or changed
// once) is steady, a rhythm is named within the slack a busy host gives
// its waits, and a mixture is named as none.
TEST(SimLedRhythm, NamesTheRhythmOfTheRecentChangesOnly) {
  using W = std::vector<SimBoardFpga::LedWrite>;
  // Alternating levels from 1 at t, with the phases' lengths.
  auto blink = [](double t, std::vector<double> ms) {
    W w{{t, 0}};
    uint32_t v = 1;
    for (double d : ms) {
      w.push_back({t, v});
      t += d;
      v ^= 1;
    }
    w.push_back({t, v});
    return w;
  };
  struct Case {
    const char* name;
    W writes;
    double now;
    const char* rhythm;
  } const cases[] = {
      {"nothing written", {}, 5000, "off"},
      {"on, re-written every 3 s", {{0, 0}, {1, 1}, {3001, 1}, {6001, 1}}, 7000, "steady on"},
      {"just switched on", {{0, 0}, {6900, 1}}, 7000, "steady on"},
      {"a blink that stopped 2 s ago", blink(0, {300, 300, 300}), 2800, "off"},
      {"300/300 on a slow host", blink(0, {330, 290, 340, 300, 320}), 1700, "blinking 300/300 ms"},
      {"flash then blink within the window", blink(0, {30, 300, 30, 300, 300, 300}), 1300, "irregular"},
      {"old flashes out of the window", blink(0, {30, 300, 30, 300, 30, 300, 30, 300, 30, 300, 30, 300, 30, 300,
                                                  30, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300,
                                                  300, 300, 300, 300, 300, 300, 300}),
       8600, "blinking 300/300 ms"},
  };
  for (const Case& c : cases) EXPECT_STREQ(simLedRhythm(c.writes, c.now), c.rhythm) << c.name;
}

TEST_F(LedTest, SteadyConditionsWriteEveryThreeSecondsAndRankAboveTheBlinking) {
  struct Case {
    const char* name;
    std::function<void(CL_Led&)> set;
    uint32_t bit0;
    const char* rhythm;
  };
  const Case cases[] = {
      {"none", nullptr, 0, "off"},
      {"boot running", [](CL_Led& l) { l.BootStart(); }, 1, "steady on"},
      {"error during the boot", [](CL_Led& l) {
         l.BootStart();
         l.ErrorOn();
       },
       1, "steady on"},
      {"out of memory over everything but identify", [](CL_Led& l) {
         l.ErrorOn();
         l.SercosDlStart();
         l.SetBootFailure();
         l.BootStart();
         l.MemoryOut();
       },
       1, "steady on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard();
    const double dStart = Now();
    MakeLed(c.set);
    AdvanceMs(9100);
    std::vector<SimBoardFpga::LedWrite> v = m_pChip->ledWrites();
    ASSERT_EQ(v.size(), 5u);  // Init's 0, then a pass at 0, 3000, 6000, 9000 ms
    EXPECT_EQ(v[0].value, 0u);
    for (size_t i = 1; i < v.size(); ++i) {
      EXPECT_EQ(v[i].value, c.bit0);
      EXPECT_EQ(std::round(v[i].ms - dStart), 3000.0 * static_cast<double>(i - 1));
    }
    EXPECT_EQ(Rhythm(), c.rhythm);
    TearDown();
    SetUp();
  }
}

TEST_F(LedTest, AnErrorDuringTheBootBlinksOnceTheBootEndsWithinTheSteadyWait) {
  MakeBoard();
  CL_Led* p = MakeLed([](CL_Led& l) {
    l.BootStart();
    l.ErrorOn();
  });
  AdvanceMs(4000);
  EXPECT_EQ(Rhythm(), "steady on");
  const double dEnd = Now();
  InTask([&] { p->BootEnd(); });
  AdvanceMs(4000);
  // The steady wait that began at 3000 ms ends at 6000 ms: off from there.
  const std::vector<Phase> v = Phases(dEnd);
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v, Repeat({{false, 300}, {true, 300}}, v.size()));
  EXPECT_EQ(Rhythm(), "blinking 300/300 ms");
  // Cleared, the next steady pass puts it off.
  InTask([&] { p->ErrorOff(); });
  AdvanceMs(5000);
  EXPECT_EQ(m_pChip->led() & 1u, 0u);
  EXPECT_EQ(Rhythm(), "off");
}

// The identify blinking lasts its time on the controller's timer, also
// where the timer passes 2^31 or wraps to 0 meanwhile, then gives the
// pattern below it back and tells network management once.
TEST_F(LedTest, IdentifyFlashesForItsDurationAcrossTheTimersWrapThenThePreviousPatternReturns) {
  for (const uint32_t ulBase : {0u, 0x7FFFF000u, 0xFFFFF000u}) {
    SCOPED_TRACE(ulBase);
    MakeBoard();
    s_ulTimerBase = ulBase - static_cast<uint32_t>(tickGet() / 4);
    const double dStart = Now();
    CL_Led* p = MakeLed([](CL_Led& l) {
      l.ErrorOn();
      l.NetManageFlashStart(15000);
    });
    AdvanceMs(14000);
    EXPECT_EQ(p->m_uLedState & CL_Led::kNetManageFlash, CL_Led::kNetManageFlash);
    EXPECT_EQ(s_lFlashEnded, 0);
    EXPECT_EQ(Rhythm(), "flash 30/300 ms");
    AdvanceMs(6000);
    EXPECT_EQ(p->m_uLedState & CL_Led::kNetManageFlash, 0);
    EXPECT_EQ(s_lFlashEnded, 1);
    EXPECT_EQ(Rhythm(), "blinking 300/300 ms");
    // 30 on, 300 off up to the first check at or after 15 s: the one after
    // the 46th dark phase, at 15180 ms; then the error's 300/300.
    std::vector<Phase> v = Phases(dStart);
    ASSERT_GT(v.size(), 94u);
    const std::vector<Phase> flash(v.begin(), v.begin() + 92);
    EXPECT_EQ(flash, Repeat({{true, 30}, {false, 300}}, 92));
    for (size_t i = 92; i < v.size(); ++i) EXPECT_EQ(v[i], (Phase{i % 2 == 0, 300})) << i;
    TearDown();
    SetUp();
  }
}

// A signal of 3 s starting inside a steady pass of 3 s is shown at once
// and flashes for its whole time, whatever pass the task was in.
TEST_F(LedTest, AnIdentifySignalWakesTheTaskOutOfItsSteadyWait) {
  const struct {
    const char* name;
    std::function<void(CL_Led&)> set;
  } cases[] = {
      {"off", nullptr},
      {"boot running", [](CL_Led& l) { l.BootStart(); }},
      {"out of memory", [](CL_Led& l) { l.MemoryOut(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeBoard();
    CL_Led* p = MakeLed(c.set);
    AdvanceMs(1000);
    const double dStart = Now();
    InTask([&] { p->NetManageFlashStart(3000); });
    AdvanceMs(3300);
    // The first write after the start lights the LED at once.
    double dFirst = -1;
    for (const SimBoardFpga::LedWrite& w : m_pChip->ledWrites())
      if (w.ms >= dStart) {
        EXPECT_NE(w.value & 1u, 0u);
        dFirst = w.ms;
        break;
      }
    ASSERT_GE(dFirst, 0);
    EXPECT_LT(dFirst - dStart, 2.0);
    // Flashes 330 ms apart fill the 3 s (the steady light before runs into
    // the first), and the signal is over.
    std::vector<Phase> v = Phases(dStart);
    if (!v.empty() && v.front().on) v.erase(v.begin());
    ASSERT_GE(v.size(), 16u);
    EXPECT_EQ(std::vector<Phase>(v.begin(), v.begin() + 16), Repeat({{false, 300}, {true, 30}}, 16));
    EXPECT_EQ(p->m_uLedState & CL_Led::kNetManageFlash, 0);
    EXPECT_EQ(s_lFlashEnded, 1);
    TearDown();
    SetUp();
  }
}

TEST_F(LedTest, ANegativeIdentifyDurationEndsAtTheFirstCheck) {
  MakeBoard();
  CL_Led* p = MakeLed([](CL_Led& l) { l.NetManageFlashStart(-1); });
  AdvanceMs(100);
  EXPECT_EQ(p->m_uLedState & CL_Led::kNetManageFlash, 0);
  EXPECT_EQ(s_lFlashEnded, 1);
}

TEST_F(LedTest, TheSercosThreeBitsChangeAloneWhateverTheValueCarries) {
  MakeBoard();
  CL_Led* p = MakeLed([](CL_Led& l) { l.BootStart(); });
  AdvanceMs(10);
  struct Case {
    uint32_t value, bits;
  } const cases[] = {{0x30000, 0x30000}, {0x10000, 0x10000}, {0xFFFFFFFF, 0x30000}, {0xFFFCFFFF, 0}, {0x20001, 0x20000}};
  for (const Case& c : cases) {
    InTask([&] { SetS3Led(c.value); });
    EXPECT_EQ(m_pChip->led(), c.bits | 1u) << std::hex << c.value;
  }
  EXPECT_EQ(p->m_pulLedRegister, &g_pQuorvanePCFpga->m_pPowerLedWatchdogSercSyncReg->lLed);
}

TEST_F(LedTest, WithoutTheFpgasRegisterEveryWriteLandsInTheSpareWord) {
  for (const bool bType1 : {true, false}) {
    SCOPED_TRACE(bType1 ? "hardware type 1" : "no FPGA object");
    MakeBoard(bType1 ? 1 : 0);
    if (!bType1) InTask([] { delete g_pQuorvanePCFpga; });
    CL_Led* p = MakeLed([](CL_Led& l) {
      l.BootStart();
      l.SetS3Led(0x20000);
    });
    AdvanceMs(10);
    EXPECT_EQ(p->m_pulLedRegister, &p->m_ulSpareRegister);
    EXPECT_EQ(p->m_ulSpareRegister, 0x20001u);
    EXPECT_TRUE(m_pChip->ledWrites().empty());
    TearDown();
    SetUp();
  }
}

TEST_F(LedTest, ShutdownPutsTheLedOffAndNothingWritesAfterIt) {
  MakeBoard();
  CL_Led* p = MakeLed([](CL_Led& l) { l.SetBootFailure(); });
  AdvanceMs(75);
  EXPECT_EQ(m_pChip->led() & 1u, 1u);
  InTask([&] { p->Shutdown(); });
  const size_t n = m_pChip->ledWrites().size();
  EXPECT_EQ(m_pChip->led() & 1u, 0u);
  AdvanceMs(5000);
  EXPECT_EQ(m_pChip->ledWrites().size(), n);
}

// Two tasks of one priority sharing the processor by time slices, each
// changing its own bits of the register 1000 times: every write changes
// exactly one of the two fields, so neither put back a stale copy of the
// other's.
TEST_F(LedTest, TheTwoWritersOfTheRegisterNeverLoseEachOthersBits) {
  MakeBoard();
  CL_Led* p = MakeLed();
  InTask([&] { p->Shutdown(); });
  struct Job {
    CL_Led* pLed;
    SEM_ID sem;
    bool bS3;
  };
  const size_t nBefore = m_pChip->ledWrites().size();
  InTask([&] {
    SEM_ID sem = semCCreate(SEM_Q_FIFO, 0);
    Job jobs[] = {{p, sem, false}, {p, sem, true}};
    kernelTimeSlice(1);
    {
      VirtualTicker ticker(100);
      for (Job& j : jobs)
        taskSpawn(j.bS3 ? "tS3" : "tErr", 150, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Job* pj) {
                    for (int i = 0; i < 1000; ++i)
                      if (pj->bS3)
                        pj->pLed->SetS3Led(i % 2 == 0 ? 0x10000u : 0x20000u);
                      else
                        pj->pLed->SetErrLed(i % 2 == 0 ? 1 : 0);
                    semGive(pj->sem);
                    return 0;
                  }),
                  reinterpret_cast<_Vx_usr_arg_t>(&j));
      semTake(sem, WAIT_FOREVER);
      semTake(sem, WAIT_FOREVER);
    }
    kernelTimeSlice(0);
    semDelete(sem);
  });
  const std::vector<SimBoardFpga::LedWrite> v = m_pChip->ledWrites();
  ASSERT_EQ(v.size(), nBefore + 2000);
  int lErr = 0, lS3 = 0;
  for (size_t i = nBefore; i < v.size(); ++i) {
    const uint32_t ulChanged = v[i].value ^ v[i - 1].value;
    const bool bErr = (ulChanged & 1u) != 0, bS3 = (ulChanged & CL_Led::kS3LedMask) != 0;
    EXPECT_NE(bErr, bS3) << i << std::hex << " 0x" << v[i - 1].value << " -> 0x" << v[i].value;
    lErr += bErr;
    lS3 += bS3;
  }
  EXPECT_EQ(lErr, 1000);
  EXPECT_EQ(lS3, 1000);
  EXPECT_EQ(m_pChip->led(), 0x20000u);
}

}  // namespace
