#pragma once
// Checks of a capture of the simulated bus with tshark: nothing malformed
// or in error, MDTs and ATs of phases 0 to 4 on both channels (bit 7 set
// while a switch is announced), the last telegram in phase 4. Skips the
// test when tshark is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace sercos3test {

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return out;
  char ac[4096];
  size_t n;
  while ((n = fread(ac, 1, sizeof ac, f)) > 0) out.append(ac, n);
  pclose(f);
  return out;
}

inline bool HaveTshark() { return std::system("tshark -v >/dev/null 2>&1") == 0; }

inline void ExpectCaptureDissects(const std::string& sCapture) {
  if (!HaveTshark()) GTEST_SKIP() << "tshark is missing: the capture is not dissected";
  EXPECT_EQ(RunCommand("tshark -r '" + sCapture + "' -Y '_ws.malformed || _ws.expert.severity >= error' 2>/dev/null"),
            "");
  const std::string sFields =
      RunCommand("tshark -r '" + sCapture + "' -T fields -e siii.mst.phase -e siii.type -e siii.channel 2>/dev/null");
  std::set<std::string> phases, types, channels;
  std::string sLastPhase;
  std::istringstream in(sFields);
  for (std::string l; std::getline(in, l);) {
    std::istringstream f(l);
    std::string p, ty, ch;
    if (!(f >> p >> ty >> ch)) continue;
    phases.insert(p);
    types.insert(ty);
    channels.insert(ch);
    sLastPhase = p;
  }
  for (const char* pc : {"0x00", "0x01", "0x02", "0x03", "0x04"})
    EXPECT_EQ(phases.count(pc), 1u) << pc << sFields.substr(0, 400);
  // Phases 0 to 4 only, bit 7 set while a switch is announced; every
  // switch up to phase 4 was announced.
  for (const std::string& p : phases) EXPECT_LE(std::strtoul(p.c_str(), nullptr, 16) & 0x7Fu, 4u) << p;
  for (const char* pc : {"0x81", "0x82", "0x83", "0x84"})
    EXPECT_EQ(phases.count(pc), 1u) << pc << " never announced";
  EXPECT_EQ(types, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(channels, (std::set<std::string>{"0", "1"}));
  EXPECT_EQ(sLastPhase, "0x04");
}

}  // namespace sercos3test
