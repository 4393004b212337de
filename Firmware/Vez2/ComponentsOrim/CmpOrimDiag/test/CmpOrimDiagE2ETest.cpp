// The diagnosis component in a booted talo4 on a copy of the default
// card: it loads, the diagnosis manager reaches it, and an acknowledgement
// from the shell posts its DiagQuit event (shown by its debug lines).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Talo4Process.h"

namespace {

TEST(CmpOrimDiagE2E, ShellAcknowledgementPostsTheDiagQuitEvent) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  {
    std::istringstream in(t.output());
    for (std::string sLine; std::getline(in, sLine);)
      EXPECT_FALSE(sLine.find("<cmp>CmpOrimDiag</cmp>") != std::string::npos &&
                   sLine.find("NOT loaded") != std::string::npos)
          << sLine;
  }
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("NeighboursShow"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("CL_DiagNeighbours::m_pfnDiagQuitCallback", 30000, from)) << t.output().substr(from);
  {
    const std::string sOut = t.output().substr(from);
    const size_t at = sOut.find("CL_DiagNeighbours::m_pfnDiagQuitCallback ");
    ASSERT_NE(std::string::npos, at) << sOut;
    const std::string sLine = sOut.substr(at, sOut.find('\n', at) - at);
    EXPECT_NE(std::string::npos, sLine.find(" set ")) << sLine;
  }

  from = t.output().size();
  EXPECT_EQ(t.shell("SetGlobalDebug 1"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SetModuleLevel 118,1,8"), "value = 0 = 0x0\n");
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
    ASSERT_TRUE(t.waitForOutput("EventId: 65537", 30000, from)) << t.output().substr(from);
    const std::string sOut = t.output().substr(from);
    const size_t at = sOut.find("CmpIdProvider: 8224");
    EXPECT_NE(std::string::npos, at) << sOut;
    EXPECT_LT(at, sOut.find("EventId: 65537")) << sOut;
    from = sOut.find("EventId: 65537") + from + 1;
  }
  EXPECT_EQ(t.shell("SetGlobalDebug 0"), "value = 0 = 0x0\n");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
