// The boot line of a booted talo4, shown from its shell: twelve lines,
// and the password nowhere, also not in the debug log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Talo4Process.h"

namespace {

TEST(BootLineShell, BootlineShowPrintsTwelveLinesAndNeverThePassword) {
  Talo4Process t({"--bootline",
                  "ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.1 u=op pw=Xq7secret tn=talo4 o=fei0;noWD"});
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_EQ(t.shell("SetGlobalDebug 1"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SetComponentLevel 27, 255"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("BootlineShow"), "value = 0 = 0x0\n");
  // The dump goes to the console: from its first line to its last.
  std::string out;
  for (int i = 0; i < 100; i++) {
    out = t.output();
    if (out.find("other = ", out.rfind("bootDev = ")) != std::string::npos) break;
    usleep(20 * 1000);
  }
  const size_t ulBegin = out.rfind("bootDev = ");
  ASSERT_NE(ulBegin, std::string::npos) << out;
  const size_t ulEnd = out.find('\n', out.find("other = ", ulBegin));
  ASSERT_NE(ulEnd, std::string::npos) << out;
  const std::string show = out.substr(ulBegin, ulEnd + 1 - ulBegin);
  std::vector<std::string> lines;
  std::istringstream in(show);
  // Traces printed in between: the boot line's own, and with every
  // component's debugging on, any line a full debug queue printed instead.
  for (std::string s; std::getline(in, s);)
    if (s.find("CL_BootLine::") == std::string::npos && s.find("DebugMsgQueue FULL") == std::string::npos)
      lines.push_back(s);
  ASSERT_EQ(lines.size(), 12u) << show;
  EXPECT_EQ(lines[0], "bootDev = ata");
  EXPECT_EQ(lines[3], "ead = 127.0.0.1");
  EXPECT_EQ(lines[4], "ead MaskStr = ff000000 num= FF000000");
  EXPECT_EQ(lines[6], "had = 127.0.0.1");
  EXPECT_EQ(lines[10], "usr = op");
  EXPECT_EQ(lines[11], "other = fei0;noWD");
  // The parse's trace reaches the debug log before the check.
  for (int i = 0; i < 100 && t.output().find("CL_BootLine::ReadBootLine") == std::string::npos; i++)
    usleep(20 * 1000);
  EXPECT_NE(t.output().find("CL_BootLine::ReadBootLine"), std::string::npos) << t.output();
  EXPECT_EQ(show.find("Xq7secret"), std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
  EXPECT_EQ(t.output().find("Xq7secret"), std::string::npos) << t.output();
}

}  // namespace
