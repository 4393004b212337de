// The typed ini file: each kind of line as a table, read from and
// written to files on a temporary card, the parameter slots' growth, and
// the failures that must leave the card as it was.
#include "FileSysOrimIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "FileSysTestCard.h"
#include "GlobalException.h"
#include "card.h"

using filesystest::CardTest;

namespace {

using Entry = CL_FileSysOrimIniFileEntry;

// One row serves several tests: sLine is the line as read, the next three fields are what parsing
// it must give, and sWritten is the form in which it goes back to a file.
struct LineCase {
  std::string sLine;
  int lType;
  std::string sCommand;
  std::vector<std::string> vParameters;
  std::string sWritten;
};

// A parameter counts only when a semicolon closes it, so "A;B;C" keeps A and B and drops C. A
// command without any semicolon has one empty parameter and is written as "[NAME];". The command
// ends at the first ']', which leaves "B]p" as a parameter. The kind depends on the very first
// character, so a blank in front of "[NAME]" makes the line kTypeOther, and it is then written
// back as it stands.
const LineCase kLines[] = {
    {"[NAME]A;B;C", Entry::kTypeCommand, "[NAME]", {"A", "B"}, "[NAME]A;B;"},
    {"[NAME]", Entry::kTypeCommand, "[NAME]", {""}, "[NAME];"},
    {"[NAME] x ; y ;", Entry::kTypeCommand, "[NAME]", {"x", "y"}, "[NAME]x;y;"},
    {"[NAME];;", Entry::kTypeCommand, "[NAME]", {"", ""}, "[NAME];;"},
    {"[A]B]p;", Entry::kTypeCommand, "[A]", {"B]p"}, "[A]B]p;"},
    {";text", Entry::kTypeComment, "", {""}, ";text"},
    {"text;more", Entry::kTypeOther, "", {""}, "text;more"},
    {"[", Entry::kTypeOther, "", {""}, "["},
    {"]", Entry::kTypeOther, "", {""}, "]"},
    {" [NAME]A;", Entry::kTypeOther, "", {""}, " [NAME]A;"},
    {"", Entry::kTypeOther, "", {""}, ""},
};

// Joins the raw lines with the given line end, so one table produces both the LF and the CR LF
// file.
std::string Lines(const char* pcEnd) {
  std::string s;
  for (const LineCase& c : kLines) s += c.sLine + pcEnd;
  return s;
}

// The expected file ends its lines with CR LF, whichever line end was read.
std::string Written() {
  std::string s;
  for (const LineCase& c : kLines) s += c.sWritten + "\r\n";
  return s;
}

TEST(FileSysOrimIniFileEntry, EachKindOfLineIsTypedAndItsParametersParsed) {
  for (const LineCase& c : kLines) {
    Entry e(c.sLine.c_str(), 5);
    EXPECT_EQ(e.GetEntryType(), c.lType) << c.sLine;
    EXPECT_EQ(e.GetCommand(), c.sCommand) << c.sLine;
    EXPECT_EQ(e.GetFullEntry(), c.sLine);
    // A wrong count has to stop the test here, because the loop reads as many parameters as the
    // table lists.
    ASSERT_EQ(e.CountParameters(), static_cast<int>(c.vParameters.size())) << c.sLine;
    for (size_t i = 0; i < c.vParameters.size(); i++) EXPECT_EQ(e.GetParameter(static_cast<int>(i)), c.vParameters[i]);
  }
}

TEST(FileSysOrimIniFileEntry, ParametersOutsideTheCapacityReadEmptyAndGrowItWhenSet) {
  Entry e("[NAME]a;b;", 5);
  EXPECT_EQ(e.GetCapacity(), 5);
  // Indexes beyond the capacity, below zero, or inside it but never set all read as an empty
  // string and never as null.
  EXPECT_STREQ(e.GetParameter(5), "");
  EXPECT_STREQ(e.GetParameter(-1), "");
  EXPECT_STREQ(e.GetParameter(4), "");
  // A negative index is ignored when setting, so the count stays at 2.
  e.SetParameter(-1, "x");
  EXPECT_EQ(e.CountParameters(), 2);
  // Growth to index + capacity + 10, the slots before it kept.
  e.SetParameter(5, "  five  ");
  // Index 5 is the first one outside a capacity of 5: 5 + 5 + 10 = 20.
  EXPECT_EQ(e.GetCapacity(), 20);
  EXPECT_STREQ(e.GetParameter(5), "five");
  EXPECT_STREQ(e.GetParameter(1), "b");
  EXPECT_STREQ(e.GetParameter(3), "");
  // The count reaches up to the highest parameter set and includes the empty slots 2 to 4 in
  // between.
  EXPECT_EQ(e.CountParameters(), 6);
  // A capacity below 1 is 1.
  EXPECT_EQ(Entry("x", 0).GetCapacity(), 1);
  EXPECT_EQ(Entry("x", -4).GetCapacity(), 1);
}

// The index may come from a file: the capacity arithmetic must neither
// overflow nor ask the heap for slots it cannot hold.
TEST(FileSysOrimIniFileEntry, HugeIndexesNeitherOverflowNorExhaustTheHeap) {
  // Slots the heap cannot hold beside its reserve: nothing is stored.
  Entry e("[NAME]a;", INT_MAX - 3);
  // With this capacity, index + capacity + 10 would exceed the range of int. The index 400000000
  // lies inside the capacity and needs no growth, yet its slot is refused too.
  for (int lIndex : {INT_MAX - 3, INT_MAX - 1, INT_MAX, 400000000}) e.SetParameter(lIndex, "x");
  EXPECT_EQ(e.GetCapacity(), INT_MAX - 3);
  EXPECT_EQ(e.CountParameters(), 1);
  EXPECT_STREQ(e.GetParameter(400000000), "");
  EXPECT_STREQ(e.GetParameter(0), "a");

  std::string sLine = "[MANY]";
  // Starting from three slots, the parser has to grow many times over. The checks at both ends
  // show that earlier parameters survive the growth.
  for (int i = 0; i < 10000; i++) sLine += "p" + std::to_string(i) + ";";
  Entry many(sLine.c_str(), 3);
  ASSERT_EQ(many.CountParameters(), 10000);
  EXPECT_STREQ(many.GetParameter(9999), "p9999");
  EXPECT_STREQ(many.GetParameter(2), "p2");
  EXPECT_GE(many.GetCapacity(), 10000);
}

TEST(FileSysOrimIniFileEntry, TrimTakesBlanksOnlyAndLeavesABlankText) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"}, {"a", "a"}, {"   ", "   "}, {"", ""}, {"\ta\t", "\ta\t"}, {" \r", "\r"},
  };
  // A text of blanks only is returned unchanged instead of empty. Tabs and CR are no blanks here:
  // " \r" loses its blank and keeps the CR.
  for (const auto& [sIn, sOut] : cases) EXPECT_EQ(Entry::Trim(sIn), sOut) << "[" << sIn << "]";
}

TEST(FileSysOrimIniFileEntry, SetFullEntryReplacesTheTextOnly) {
  Entry e("[NAME]a;", 5);
  // The type and the parameters come from the constructor's parse and are not worked out again.
  // After this call the text reads as a comment while the entry remains a command.
  e.SetFullEntry(";now a comment");
  EXPECT_STREQ(e.GetFullEntry(), ";now a comment");
  EXPECT_EQ(e.GetEntryType(), Entry::kTypeCommand);
  EXPECT_STREQ(e.GetParameter(0), "a");
}

class FileSysOrimIni : public CardTest {};

TEST_F(FileSysOrimIni, LfAndCrLfFilesReadAlikeAndComeBackCanonicalWithCrLf) {
  for (const char* pcEnd : {"\n", "\r\n"}) {
    Put("Q.INI", Lines(pcEnd));
    InTask([&] {
      CL_FileSysOrimIni ini("ide0:\\Q.INI", 5);
      ASSERT_EQ(ini.GetCountEntries(), static_cast<int>(std::size(kLines)));
      for (int i = 0; i < ini.GetCountEntries(); i++) {
        // The stored text has no line end, and for a CR LF file the CR is gone as well.
        EXPECT_EQ(ini.GetEntry(i)->GetFullEntry(), kLines[i].sLine);
        EXPECT_EQ(ini.GetEntry(i)->GetEntryType(), kLines[i].lType);
      }
      // The ini is written over the file it came from, so the check behind compares the replaced
      // content and also looks for a left-over aside file.
      ini.WriteToFile("ide0:\\Q.INI");
    });
    EXPECT_EQ(Get("Q.INI"), Written()) << (pcEnd[0] == '\r' ? "CR LF" : "LF");
    EXPECT_FALSE(There("Q.IN_"));
  }
}

TEST_F(FileSysOrimIni, EntriesAreAddedRemovedAndFoundByIndex) {
  InTask([&] {
    CL_FileSysOrimIni ini(4);
    EXPECT_EQ(ini.GetCountEntries(), 0);
    ini.AddEntry("[ONE]1;");
    ini.AddEntry(";two");
    ini.AddEntry("[THREE] 3 ;");
    // Removing an entry moves the later ones down, so "[THREE]" is found at index 1 afterwards.
    // The two removals that follow have indexes out of range and change nothing.
    ini.RemoveEntry(1);
    ini.RemoveEntry(7);
    ini.RemoveEntry(-1);
    ASSERT_EQ(ini.GetCountEntries(), 2);
    EXPECT_STREQ(ini.GetEntry(1)->GetCommand(), "[THREE]");
    // The capacity given to the ini is passed on to the entries it creates.
    EXPECT_EQ(ini.GetEntry(1)->GetCapacity(), 4);
    EXPECT_EQ(ini.GetEntry(2), nullptr);
    EXPECT_EQ(ini.GetEntry(-1), nullptr);
    // Slot 1 was never set and is written as an empty parameter, which gives "[ONE]1;;c;".
    ini.GetEntry(0)->SetParameter(2, "c");
    ini.WriteToFile("ide0:\\NEW.INI");
  });
  EXPECT_EQ(Get("NEW.INI"), "[ONE]1;;c;\r\n[THREE]3;\r\n");
}

// The last line may end without a line end, and an empty file holds no
// entry.
TEST_F(FileSysOrimIni, LastLineWithoutLineEndAndEmptyFile) {
  Put("A.INI", "[A]1;\n;end");
  Put("E.INI", "");
  InTask([&] {
    CL_FileSysOrimIni a("ide0:\\A.INI", 2);
    ASSERT_EQ(a.GetCountEntries(), 2);
    EXPECT_STREQ(a.GetEntry(1)->GetFullEntry(), ";end");
    EXPECT_EQ(CL_FileSysOrimIni("ide0:\\E.INI", 2).GetCountEntries(), 0);
  });
}

TEST_F(FileSysOrimIni, AFileThatCannotBeReadThrows309) {
  // A directory of that name exists on the card but cannot be read as a file, and it must end in
  // the same exception as a missing one.
  MakeDir("DIR.INI");
  // Names that leave the card are refused by the card layer.
  for (const char* pcName : std::initializer_list<const char*>{"ide0:\\MISSING.INI", "ide0:\\DIR.INI", "ide0:\\..\\..\\etc\\passwd", "", nullptr}) {
    InTask([&] {
      try {
        CL_FileSysOrimIni ini(pcName, 5);
        // A null pointer must not be streamed as text, so the message replaces it with a word.
        ADD_FAILURE() << "no exception for " << (pcName != nullptr ? pcName : "null");
      } catch (const CL_GlobalException& e) {
        EXPECT_EQ(e.GetErrorNumber(), ERR_FILESYS_INI_READ);
        EXPECT_STREQ(e.GetDescription(), "Aus ORIM-Ini-Datei konnte nicht gelesen werden");
      }
    });
  }
}

TEST_F(FileSysOrimIni, AFileThatExistsButDoesNotOpenIsAnEmptyIni) {
  Put("LOCKED.INI", "[A]1;\n");
  chmod((m_dir + "/LOCKED.INI").c_str(), 0);
  // Mode 0 does not stop a privileged user such as root. The case is only tested where the host
  // really refuses to open the file.
  if (access((m_dir + "/LOCKED.INI").c_str(), R_OK) == 0) { GTEST_SKIP() << "the host lets this user open any file"; }
  InTask([&] { EXPECT_EQ(CL_FileSysOrimIni("ide0:\\LOCKED.INI", 5).GetCountEntries(), 0); });
}

// The ini goes beside the file first: a write that fails on the way
// leaves the old file whole and nothing beside it.
TEST_F(FileSysOrimIni, AFailedWriteKeepsTheOldFileWhole) {
  const std::string sOld = "[OLD]1;\r\n;kept\r\n";
  Put("Q.INI", sOld);
  // Stays 0 when nothing is thrown, so the comparison after the task also catches a write that
  // wrongly succeeds.
  int lCode = 0;
  InTask([&] {
    CL_FileSysOrimIni ini(5);
    // Each line takes 63 characters and a CR LF, about 130000 bytes in all, so the limit of 4096
    // is hit in the middle of the write and not when the file is created.
    for (int i = 0; i < 2000; i++) ini.AddEntry(";a comment line that makes the file larger than the card allows");
    host::cardLimitFileSize(4096);
    try {
      ini.WriteToFile("ide0:\\Q.INI");
    } catch (const CL_GlobalException& e) {
      lCode = e.GetErrorNumber();
      EXPECT_STREQ(e.GetDescription(), "Datei konnte nicht erzeugt werden");
    }
    // The catch above swallows the exception, so this line is reached with or without a failure
    // and the limit does not carry over into later tests.
    host::cardLimitFileSize(-1);
  });
  EXPECT_EQ(lCode, ERR_FILESYS_INI_WRITE);
  EXPECT_EQ(Get("Q.INI"), sOld);
  EXPECT_FALSE(There("Q.IN_"));
}

TEST_F(FileSysOrimIni, AFileThatCannotBeCreatedThrows306) {
  // A missing directory, a path out of the card, an empty name and a null pointer all end in the
  // same error number.
  for (const char* pcName : std::initializer_list<const char*>{"ide0:\\NODIR\\Q.INI", "ide0:\\..\\Q.INI", "", nullptr}) {
    InTask([&] {
      CL_FileSysOrimIni ini(5);
      ini.AddEntry("[A]1;");
      try {
        ini.WriteToFile(pcName);
        ADD_FAILURE() << "no exception for " << (pcName != nullptr ? pcName : "null");
      } catch (const CL_GlobalException& e) {
        EXPECT_EQ(e.GetErrorNumber(), ERR_FILESYS_INI_WRITE);
      }
    });
  }
}

// A name ending in the aside file's own mark is not its own aside file.
TEST_F(FileSysOrimIni, ANameEndingInAnUnderscoreIsWrittenBesideItToo) {
  // The aside file is usually named by putting '_' in place of the last character, as with Q.INI
  // and Q.IN_. Here that would be the file itself, so the test looks for a left-over under '~'
  // instead.
  Put("Q.IN_", "[OLD];\r\n");
  InTask([&] {
    CL_FileSysOrimIni ini("ide0:\\Q.IN_", 5);
    ini.AddEntry(";added");
    ini.WriteToFile("ide0:\\Q.IN_");
  });
  EXPECT_EQ(Get("Q.IN_"), "[OLD];\r\n;added\r\n");
  EXPECT_FALSE(There("Q.IN~"));
}

TEST_F(FileSysOrimIni, ShellCheckWritesTheCanonicalFormBeside) {
  Put("Q.INI", Lines("\n"));
  int lResult = 1;
  InTask([&] { lResult = OrimIniCheck("ide0:\\Q.INI"); });
  EXPECT_EQ(lResult, 0);
  // The result goes to a second file whose name is the source's with ".out" appended. The source
  // keeps its LF line ends, which shows that it was only read.
  EXPECT_EQ(Get("Q.INI.out"), Written());
  EXPECT_EQ(Get("Q.INI"), Lines("\n"));
  InTask([&] { lResult = OrimIniCheck("ide0:\\MISSING.INI"); });
  EXPECT_EQ(lResult, -1);
  // A null name is answered with -1, the same result as for a file that cannot be read.
  EXPECT_EQ(OrimIniCheck(nullptr), -1);
}

}  // namespace
