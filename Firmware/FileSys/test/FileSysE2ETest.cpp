// The ini readers and the log file from talo4's shell, on a copy of the
// default card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Talo4Process.h"

namespace {

// Starts talo4 as a process of its own, types commands into its shell and checks the value each
// returns, the text it prints and the files it leaves. The first test covers the ini readers and
// the log, the second directories, space, label and a backup to a stick directory. ReadFile()
// gives an empty string for a file it cannot open, so two equal reads prove a copy only together
// with a check that the text is not empty.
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
  // Section and key are found in any case, and the value ends before the semicolon: "3 ; count"
  // yields 3 without the blank.
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\T.INI\", \"tasks\", \"numberoftasks\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("value \"3\" raw \"3\" result true\n", &ulAt)) << t.output();
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\T.INI\", \"paths\", \"data\""), "value = 0 = 0x0\n");
  // The value comes in two forms: lower-cased, and raw as the file spells it.
  EXPECT_TRUE(t.waitForOutputPast("value \"ide0:\\dir\" raw \"Ide0:\\Dir\" result true\n", &ulAt)) << t.output();
  // The key is not in its section: the next section ends the search.
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\T.INI\", \"tasks\", \"data\""), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutputPast("value \"\" raw \"\" result false\n", &ulAt)) << t.output();
  // A name above the card is refused by the card.
  EXPECT_EQ(t.shell("CfgFileGet \"ide0:\\\\..\\\\T.INI\", \"tasks\", \"numberoftasks\""),
            "value = -1 = 0xffffffff\n");

  EXPECT_EQ(t.shell("OrimIniCheck \"ide0:\\\\Q.INI\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("OrimIniCheck: 7 entries written to ide0:\\Q.INI.out\n", &ulAt)) << t.output();
  // The text after the last semicolon of a [NAME] line is dropped (the C), an empty one gains a
  // semicolon, and blanks around the fields go. Other lines pass unchanged, and each line now ends
  // in CR LF.
  EXPECT_EQ(ReadFile(t.cardDir() + "/Q.INI.out"),
            "[NAME]A;B;\r\n[NAME];\r\n[NAME]x;y;\r\n;text\r\ntext;more\r\n[\r\n]\r\n");
  // The result goes to a file of its own; the input must stay byte for byte.
  EXPECT_EQ(ReadFile(t.cardDir() + "/Q.INI"), sTyped);
  EXPECT_EQ(t.shell("OrimIniCheck \"ide0:\\\\MISSING.INI\""), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutputPast("OrimIniCheck: error -309", &ulAt)) << t.output();

  EXPECT_EQ(t.shell("OrimLogWrite 1, \"abc\""), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("OrimLogWrite 2, \"def\""), "value = 0 = 0x0\n");
  const std::string sLog = ReadFile(t.cardDir() + "/ORIM.log");
  const size_t ulSecond = sLog.find("\r\n") + 2;
  // Both lines have the same length, as the level words and the messages are equally long, so the
  // file is exactly twice the first line.
  ASSERT_EQ(sLog.size(), 2 * ulSecond) << sLog;
  for (const auto& [sLine, sTail] : {std::pair{sLog.substr(0, ulSecond), std::string("]WARN.: abc\r\n")},
                                     std::pair{sLog.substr(ulSecond), std::string("]ERROR: def\r\n")}}) {
    // One bracket, a 29-character date column and a 13-character tail make 43. Index 29 is thus
    // the column's last character, and the tail starts at 30.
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

namespace {

// The shell's answer "value = N = 0x..." as a number.
long long Value(const std::string& sAnswer) {
  // The 8 skips "value = ", and stoll stops at the blank before the hexadecimal form. An answer
  // without a value becomes -999999, which none of the expected results equals.
  const size_t ul = sAnswer.find("value = ");
  return ul == std::string::npos ? -999999 : std::stoll(sAnswer.substr(ul + 8));
}

TEST(FileSysShell, DirectoriesSpaceAndBackupToAUsbStick) {
  char tmpl[] = "/tmp/talo4-usb-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string sUsb = tmpl;
  {
    // The inner block ends the process object before the stick's directory is removed.
    Talo4Process t({"--usb", sUsb});
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

    EXPECT_EQ(Value(t.shell("BackupAllFilesIec \"backup\"")), 0) << t.output();
    EXPECT_EQ(ReadFile(sUsb + "/backup/QSYSTEM/talo4.cfg"), ReadFile(t.cardDir() + "/QSYSTEM/talo4.cfg"));
    // Rules out that the two reads above were equal only because both failed.
    EXPECT_FALSE(ReadFile(sUsb + "/backup/QSYSTEM/talo4.cfg").empty());

    // The buffer lies in the memory of talo4, so its address is passed back to later commands as a
    // decimal number.
    const long long llBuffer = Value(t.shell("calloc 1, 8"));
    ASSERT_GT(llBuffer, 0);
    EXPECT_EQ(Value(t.shell("GetFreeDiskSpaceIec \"ide0:\", " + std::to_string(llBuffer))), 0);
    // The dump shows the count as one 8-byte word: not zero, the card has room.
    const size_t ulDumpFrom = t.output().size();
    t.shell("d " + std::to_string(llBuffer) + ", 1, 8");
    ASSERT_TRUE(t.waitForOutput("*", 10000, ulDumpFrom)) << t.output();
    const std::string sDump = t.output().substr(ulDumpFrom);
    const size_t ulWord = sDump.find(":  ");
    ASSERT_NE(ulWord, std::string::npos) << sDump;
    // Sixteen hexadecimal digits are the whole 8-byte word; all zeros would mean that no space was
    // reported.
    EXPECT_NE(sDump.substr(ulWord + 3, 16), std::string(16, '0')) << sDump;
    EXPECT_EQ(Value(t.shell("GetFreeDiskSpaceIec \"ide0:\"")), -318);
    EXPECT_EQ(Value(t.shell("GetFreeDiskSpaceIec \"xyz:\", " + std::to_string(llBuffer))), -318);

    EXPECT_EQ(Value(t.shell("DeleteDirFileIec \"ide0:\\\\.\\\\QSYSTEM\"")), -5);
    EXPECT_EQ(Value(t.shell("DeleteDirFileIec \"ide0:\\\\*.*\"")), -5);
    EXPECT_FALSE(ReadFile(t.cardDir() + "/QSYSTEM/talo4.cfg").empty());

    EXPECT_EQ(Value(t.shell("CreateDir \"ide0:\\\\LOGS\"")), 0);
    const long long llCount = Value(t.shell("DirListCreate \"ide0:\\\\*\""));
    ASSERT_GT(llCount, 0);
    const long long llEntry = Value(t.shell("calloc 1, 272"));
    const size_t ulFrom = t.output().size();
    // Every entry is dumped into the same buffer and the name is looked for afterwards, so its
    // place in the listing does not matter.
    for (long long i = 1; i <= llCount; i++) {
      ASSERT_EQ(Value(t.shell("DirListEntryGet " + std::to_string(i) + ", " + std::to_string(llEntry))), 0);
      // The name's first bytes, shown as characters by the dump.
      t.shell("d " + std::to_string(llEntry) + ", 5, 1");
    }
    // Five bytes were dumped, and the dot stands for the zero that ends the name. A longer name
    // beginning with LOGS would not match.
    EXPECT_TRUE(t.waitForOutput("*LOGS.", 10000, ulFrom)) << t.output();
    EXPECT_EQ(Value(t.shell("DeleteDir \"ide0:\\\\LOGS\"")), 0);

    char acLabel[] = "GetLabelIec \"ide0:\", ";
    const long long llLabel = Value(t.shell("calloc 1, 12"));
    EXPECT_EQ(Value(t.shell(acLabel + std::to_string(llLabel))), 0);
    const size_t ulLabelFrom = t.output().size();
    // Six bytes take in the label's five characters and its closing zero, shown as the dot.
    t.shell("d " + std::to_string(llLabel) + ", 6, 1");
    EXPECT_TRUE(t.waitForOutput("*TALO4.", 10000, ulLabelFrom)) << t.output();

    t.shell("exit");
    EXPECT_EQ(t.waitExit(10000), 0);
  }
  std::filesystem::remove_all(sUsb);
}

}  // namespace
