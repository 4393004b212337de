// The configuration-info shell commands in a booted talo4 on the default
// card: the master's table saved to the card and shown; a name off the
// card refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

std::string ReadFile(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Sercos3ConfigInfoShell, SavesAndShowsTheMastersTable) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  // The bus runs up by itself; its phase 2 fills the table with the
  // card's two drives.
  bool bState4 = false;
  for (int i = 0; i < 100 && !bState4; i++) {
    const size_t from = t.output().size();
    t.shell("ShowSercos3App");
    bState4 = t.waitForOutput("m_eState = 4\n", 100, from);
  }
  ASSERT_TRUE(bState4) << t.output();
  EXPECT_EQ(t.shell("ExecSercosConfigInfoSave \"ide0:/SCI.XML\""), "value = 0 = 0x0\n") << t.output();
  const std::string s = ReadFile(t.cardDir() + "/SCI.XML");
  EXPECT_EQ(s.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SERCOS_CONFIG_INFO_VERSION3 ", 0), 0u) << s;
  EXPECT_NE(s.find("\t<SCI NumOfEntries=\"2\" NumOfPhysicalDevices=\"0\" PhaseRunUpCount=\"1\" TimePhase2="),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\t</SCI>\n</SERCOS_CONFIG_INFO_VERSION3>\n"), std::string::npos) << s;

  // -485 = 0xfffffe1b: the name would leave the card.
  EXPECT_EQ(t.shell("ExecSercosConfigInfoSave \"../OUT.XML\""), "value = -485 = 0xfffffe1b\n") << t.output();
  struct stat st;
  EXPECT_NE(::stat((t.cardDir() + "/../OUT.XML").c_str(), &st), 0);

  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ExecSercos3ConfigInfoShow"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("=== Sercos3ConfigInfo ===\nNumOfEntries = 2\n", 20000, from)) << t.output();
  EXPECT_EQ(t.shell("ExecSercosConfigInfoSave 0"), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutput("error - no file name\n", 20000, from)) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
