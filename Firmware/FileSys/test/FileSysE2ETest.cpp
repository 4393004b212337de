// The ini readers and the log file from talo4's shell, on a copy of the
// default card.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Talo4Process.h"

namespace {

std::string ReadFile(const std::string& sPath) {
  std::ifstream f(sPath, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(FileSysShell, IniFilesAreReadAndWrittenAndTheLogTakesALine) {
  const std::string sTyped = "[NAME]A;B;C\n[NAME]\n[NAME] x ; y ;\n;text\ntext;more\n[\n]\n";
  Talo4Process t({}, {},
                 {{"T.INI", "[Tasks]\r\nNumberOfTasks = 3 ; count\r\n[Paths]\r\nData = Ide0:\\Dir\r\n"},
                  {"Q.INI", sTyped}});
  ASSERT_TRUE(t.started()) << t.output();

  size_t ulAt = 0;
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\T.INI\", \"tasks\", \"numberoftasks\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("value \"3\" raw \"3\" result true\n", &ulAt)) << t.output();
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\T.INI\", \"paths\", \"data\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("value \"ide0:\\dir\" raw \"Ide0:\\Dir\" result true\n", &ulAt)) << t.output();
  // The key is not in its section: the next section ends the search.
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\T.INI\", \"tasks\", \"data\""), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutputPast("value \"\" raw \"\" result false\n", &ulAt)) << t.output();
  // A name above the card is refused by the card.
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\..\\\\T.INI\", \"tasks\", \"numberoftasks\""),
            "value = -1 = 0xffffffff\n");

  EXPECT_EQ(t.shell("OrimIniCheck \"ide0:\\\\Q.INI\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("OrimIniCheck: 7 entries written to ide0:\\Q.INI.out\n", &ulAt)) << t.output();
  EXPECT_EQ(ReadFile(t.cardDir() + "/Q.INI.out"),
            "[NAME]A;B;\r\n[NAME];\r\n[NAME]x;y;\r\n;text\r\ntext;more\r\n[\r\n]\r\n");
  EXPECT_EQ(ReadFile(t.cardDir() + "/Q.INI"), sTyped);
  EXPECT_EQ(t.shell("OrimIniCheck \"ide0:\\\\MISSING.INI\""), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutputPast("OrimIniCheck: error -309", &ulAt)) << t.output();

  EXPECT_EQ(t.shell("OrimLogWrite 1, \"abc\""), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("OrimLogWrite 2, \"def\""), "value = 0 = 0x0\n");
  const std::string sLog = ReadFile(t.cardDir() + "/ORIM.log");
  const size_t ulSecond = sLog.find("\r\n") + 2;
  ASSERT_EQ(sLog.size(), 2 * ulSecond) << sLog;
  for (const auto& [sLine, sTail] : {std::pair{sLog.substr(0, ulSecond), std::string("]WARN.: abc\r\n")},
                                     std::pair{sLog.substr(ulSecond), std::string("]ERROR: def\r\n")}}) {
    ASSERT_EQ(sLine.size(), 1 + 29 + sTail.size()) << sLine;
    EXPECT_EQ(sLine[0], '[');
    EXPECT_EQ(sLine.substr(30), sTail);
    // The controller's clock gives a date, right-aligned in the column.
    EXPECT_NE(sLine[29], ' ') << sLine;
    EXPECT_EQ(sLine.find("Ticks="), std::string::npos) << sLine;
  }

  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
