// talo4 fits its netX hardware from the card it starts with: without the
// on-board function and with an unknown module in the left slot, the
// console names the line and the PCI bus has no netX; talo4-nxfw shows
// the card's own module headers; the stall control is a shell word.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "Talo4Process.h"

namespace {

std::string RunTool(const std::string& args) {
  FILE* p = popen((std::string(TALO4_NXFW_BIN) + " " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

TEST(Talo4NetX, TheCardsFittingTakesTheOnboardNetxAwayAndNamesAnUnknownModule) {
  Talo4Process t({}, {},
                 {{"SIM/NETX.INI", "[Onboard]\nPresent=0\n\n[Left]\nModule = XQ-Z\n[Right]\nModule=XQ-NE\n"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_NE(t.output().find("SIM/NETX.INI: line 5: Module = XQ-Z: unknown module (none, XQ-NE, XQ-C, XQ-P)"),
            std::string::npos)
      << t.output();
  size_t at = t.output().size();
  t.shell("ShowPciDevice 0,0x15CF,0");
  EXPECT_TRUE(t.waitForOutputPast("m_bFindState : false\n", &at, 10000)) << t.output().substr(at);
  EXPECT_NE(t.shell("g_ulSimNetXStall = 2").find(": value = 2 = "), std::string::npos) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);

  const std::string show = RunTool("show " + t.cardDir() + "/QSYSTEM/FBUSFW/dpm_xc0.nxo");
  EXPECT_NE(show.find("file        : dpm_xc0.nxo\nkind        : module\nchannel     : 0\nstack       : 32\n"),
            std::string::npos)
      << show;
  EXPECT_NE(show.find("crc-32      : matches\n"), std::string::npos) << show;
}

TEST(Talo4NetX, TheDefaultCardsFittingBootsQuietly) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(t.output().find("NETX.INI"), std::string::npos) << t.output();
  size_t at = t.output().size();
  t.shell("ShowPciDevice 0,0x15CF,0");
  EXPECT_TRUE(t.waitForOutputPast("m_bFindState : true\n", &at, 10000)) << t.output().substr(at);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}

}  // namespace
