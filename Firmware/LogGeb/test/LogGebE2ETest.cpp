// A logical encoder in a booted talo4: the ring example's boot project
// (controller and Sercos master, so the motion cycle runs) with one more
// connector, an L_ENC with a period of 360 and an offset velocity of 36
// units/s, named in the program's extended configuration. In phase 4 the
// encoder moves by its offset velocity alone and stays within its period.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RingBootProject.h"

namespace {

struct Shown {
  int lOffsetWord = -1;
  double dPosition = -1.0;
};
Shown Parse(const std::string& s) {
  Shown r;
  std::smatch m;
  if (std::regex_search(s, m, std::regex("OffsetVelocity24p8 (-?\\d+) \\(35\\.998 units/s\\)")))
    r.lOffsetWord = std::stoi(m[1]);
  if (std::regex_search(s, m, std::regex("  Position (-?[0-9.]+)"))) r.dPosition = std::stod(m[1]);
  return r;
}

// The newest dump of the encoder in talo4's console, once one more than
// lSeen dumps were printed; lSeen counts them.
Shown NextDump(Talo4Process& t, size_t* pnSeen) {
  const std::string kHead = "L_ENC 0x0d010000";
  t.shell("LogGebShow");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::string out = t.output();
    size_t n = 0;
    size_t iLast = std::string::npos;
    for (size_t i = out.find(kHead); i != std::string::npos; i = out.find(kHead, i + 1)) {
      n++;
      iLast = i;
    }
    if (n > *pnSeen && out.find("FirstCycleAfterDisable", iLast) != std::string::npos) {
      *pnSeen = n;
      return Parse(out.substr(iLast));
    }
    if (std::chrono::steady_clock::now() > until) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The boot project's files for the card, the logical encoder as the ring
// example's last connector with its parameters after the address given by
// desc lines and C definitions; empty on a build failure.
std::vector<CardFile> BootFiles(std::string* pName, std::string* pErr, const std::string& params,
                                const std::string& vars) {
  return RingCardFiles(RingLogicalEncoder(params, vars), {}, pName, pErr);
}

}  // namespace

TEST(LogGebE2E, AConfiguredEncoderRunsOnItsOffsetVelocityWithinItsPeriod) {
  std::string name, err;
  const std::vector<CardFile> files = BootFiles(&name, &err,
                                                "parameter LogEnc1 8 15 64 var=lenc_periode\n"
                                                "parameter LogEnc1 5 15 64 var=lenc_offset\n",
                                                "double lenc_periode = 360.0;\n"
                                                "double lenc_offset = 36.0;\n");
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // Phase 4: the motion cycle moves the encoder.
  Shown first;
  size_t nSeen = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    first = NextDump(t, &nSeen);
    if (first.lOffsetWord == 13421 && first.dPosition > 0.0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(13421, first.lOffsetWord) << t.output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Shown second = NextDump(t, &nSeen);
  EXPECT_EQ(13421, second.lOffsetWord) << t.output();
  for (double d : {first.dPosition, second.dPosition}) {
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 360.0);
  }
  // 36 units in a second; the host may hold either shell call back, so
  // only the direction and a generous band are checked.
  const double dMoved = std::fmod(second.dPosition - first.dPosition + 360.0, 360.0);
  EXPECT_GT(dMoved, 18.0) << first.dPosition << " " << second.dPosition;
  EXPECT_LT(dMoved, 180.0) << first.dPosition << " " << second.dPosition;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(LogGebE2E, ThePhaseGeneratorMovesAnEncoderWithoutMasterToItsReference) {
  std::string name, err;
  // The enable first: a reference written to a disabled generator starts
  // nothing.
  const std::vector<CardFile> files = BootFiles(&name, &err,
                                                "parameter LogEnc1 0x0E 0 8 var=lenc_phase_enable\n"
                                                "parameter LogEnc1 0x0F 15 64 var=lenc_phase_ref\n",
                                                "uint8_t lenc_phase_enable = 1;\n"
                                                "double lenc_phase_ref = 90.0;\n");
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // Phase 4: the motion cycle runs the generator; 90 units at 100
  // units/s take about a second.
  size_t nAt = 0;
  const bool bThere = ShellUntilShown(t, "ShowPar 0x0D010010", "Par content 90\n", &nAt, std::chrono::seconds(60));
  ASSERT_TRUE(bThere) << t.output();
  // It stays there, and the encoder's position is the phase offset.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  t.shell("ShowPar 0x0D010010");
  EXPECT_TRUE(WaitFor(t, "Par content 90\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.shell("ShowPar 0x0D010016");
  EXPECT_TRUE(WaitFor(t, "Par Content: 1\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.shell("LogGebShow");
  EXPECT_TRUE(WaitFor(t, "  Position 90.000000", &nAt, std::chrono::seconds(20))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
