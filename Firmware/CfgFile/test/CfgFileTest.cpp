// The profile-string reader on files of a temporary card: the values a
// call gives as a table, the long lines and values it must cut, and the
// file operations through the file service.
#include "CfgFile.h"

#include <gtest/gtest.h>

#include <string>

#include "FileSys.h"
#include "FileSysTestCard.h"
#include "card.h"

using filesystest::CardTest;

namespace {

// A result equal to this text shows that the reader left the default in place, since no key in the
// test files has it as its value.
constexpr const char* kDefault = "dflt";

// Each odd line is there for one case: blanks inside the brackets, a comment after a value, a key
// without a value, a value without a key and a line without an equals sign. OnlyLater stands in
// the second section alone, so a search under tasks must not run on into it.
const std::string kFile =
    "; the tasks of the maker's batch\n"
    "  [ Tasks ]\n"
    "\n"
    "NumberOfTasks = 3 ; count\n"
    "Empty=\n"
    "=nokey\n"
    "novalue\n"
    "Path = Ide0:\\Dir\n"
    "One=x\n"
    "[Later]\n"
    "OnlyLater = 7\n"
    "[Last]\n"
    "LastKey = 1\n";

// One lookup and what it must give. bResult holds for all three readers, sPlain for the two
// lower-case results and sRaw for the two in the file's own case.
struct Case {
  const char* pcSection;
  const char* pcKey;
  bool bResult;
  std::string sPlain;
  std::string sRaw;
};

// True does not mean found. tasks/onlylater is false because the header of the next section ends
// the search, while last/missing is true because the search reaches the end of the file. Tasks and
// LastKey, asked for with capitals, match no lowered line, so they too run to the end and give
// true with the default.
const Case kCases[] = {
    {"tasks", "numberoftasks", true, "3", "3"},
    {"tasks", "onlylater", false, kDefault, kDefault},
    {"last", "missing", true, kDefault, kDefault},
    {"tasks", "empty", true, kDefault, kDefault},
    {"Tasks", "numberoftasks", true, kDefault, kDefault},
    {"last", "LastKey", true, kDefault, kDefault},
    {"tasks", "path", true, "ide0:\\dir", "Ide0:\\Dir"},
    {"tasks", "one", true, "x", "x"},
    {"later", "onlylater", true, "7", "7"},
    {"nosuch", "numberoftasks", true, kDefault, kDefault},
};

class CfgFile : public CardTest {
 protected:
  struct Got {
    bool bResult;
    std::string sPlain, sRaw, sMy, sMyRaw;
    bool bMy, bMyRaw;
  };
  // Asks all three readers the same question. They share acValue, so each result is copied into a
  // string before the next call overwrites it. lSize must not exceed the 1100 bytes of the local
  // buffers.
  Got Read(const char* pcSection, const char* pcKey, const char* pcFile = "ide0:\\T.INI", int lSize = 64) {
    Got g;
    InTask([&] {
      char acValue[1100], acRaw[1100];
      g.bResult = CL_CfgFile::GetPrivateProfileString(pcSection, pcKey, kDefault, acValue, lSize, pcFile, acRaw);
      g.sPlain = acValue;
      g.sRaw = acRaw;
      g.bMy = CL_CfgFile::MyGetPrivateProfileString(pcSection, pcKey, kDefault, acValue, lSize, pcFile);
      g.sMy = acValue;
      g.bMyRaw = CL_CfgFile::MyGetPrivateProfileStringRaw(pcSection, pcKey, kDefault, acValue, lSize, pcFile);
      g.sMyRaw = acValue;
    });
    return g;
  }
};

TEST_F(CfgFile, ValuesBySectionAndKeyInLfAndCrLfFiles) {
  for (bool bCrLf : {false, true}) {
    std::string s = kFile;
    // Inserting at ul moves the line feed to ul + 1, so the search goes on at ul + 2; from ul + 1
    // it would find the same line feed for ever.
    if (bCrLf)
      for (size_t ul = s.find('\n'); ul != std::string::npos; ul = s.find('\n', ul + 2)) s.insert(ul, "\r");
    Put("T.INI", s);
    for (const Case& c : kCases) {
      Got g = Read(c.pcSection, c.pcKey);
      const std::string sWhat = std::string(c.pcSection) + "/" + c.pcKey + (bCrLf ? " CR LF" : " LF");
      EXPECT_EQ(g.bResult, c.bResult) << sWhat;
      EXPECT_EQ(g.sPlain, c.sPlain) << sWhat;
      EXPECT_EQ(g.sRaw, c.sRaw) << sWhat;
      EXPECT_EQ(g.bMy, c.bResult) << sWhat;
      EXPECT_EQ(g.sMy, c.sPlain) << sWhat;
      EXPECT_EQ(g.bMyRaw, c.bResult) << sWhat;
      EXPECT_EQ(g.sMyRaw, c.sRaw) << sWhat;
    }
  }
}

TEST_F(CfgFile, TheTwoLineFileAndCapitals) {
  Put("T.INI", "[Tasks]\nNumberOfTasks = 3 ; count\n");
  const Case cases[] = {
      {"tasks", "numberoftasks", true, "3", "3"},
      {"TASKS", "numberoftasks", true, kDefault, kDefault},
      {"tasks", "NumberOfTasks", true, kDefault, kDefault},
  };
  for (const Case& c : cases) {
    Got g = Read(c.pcSection, c.pcKey);
    EXPECT_EQ(g.bResult, c.bResult) << c.pcSection << "/" << c.pcKey;
    EXPECT_EQ(g.sPlain, c.sPlain) << c.pcSection << "/" << c.pcKey;
    EXPECT_EQ(g.sRaw, c.sRaw) << c.pcSection << "/" << c.pcKey;
  }
}

TEST_F(CfgFile, AFileThatCannotBeReadGivesFalseAndTheDefault) {
  // A missing file, a path that climbs above the card's root and a null name must all look the
  // same to the caller.
  for (const char* pcFile : std::initializer_list<const char*>{"ide0:\\MISSING.INI", "ide0:\\..\\..\\etc\\passwd", nullptr}) {
    Got g = Read("tasks", "numberoftasks", pcFile);
    EXPECT_FALSE(g.bResult) << (pcFile != nullptr ? pcFile : "null");
    EXPECT_EQ(g.sPlain, kDefault);
    EXPECT_EQ(g.sRaw, kDefault);
  }
}

// Values and lines come from the file: a value is cut to the caller's
// buffer, a line to 1023 characters, whose rest is read as a line of its
// own.
TEST_F(CfgFile, LongValuesAndLinesAreCutNeverWrittenPastABuffer) {
  // The big line has 3004 characters and is read as pieces of 1023, 1023 and 958. The 1023 x then
  // fill exactly one piece, so "k = v" starts a piece of its own although no line feed stands
  // before it.
  Put("T.INI", "[s]\nshort = abcdefgh\nbig=" + std::string(3000, 'y') + "\n" + std::string(1023, 'x') +
                   "k = v\n");
  // Size 4 leaves room for three characters and the terminator, in the raw buffer as well.
  Got g = Read("s", "short", "ide0:\\T.INI", 4);
  EXPECT_EQ(g.sPlain, "abc");
  EXPECT_EQ(g.sRaw, "abc");
  g = Read("s", "big", "ide0:\\T.INI", 1100);
  // The first piece holds "big=" and 1019 y. That is less than the 1100 bytes offered, so here the
  // line limit cuts the value and not lSize.
  EXPECT_EQ(g.sPlain, std::string(1023 - 4, 'y'));
  g = Read("s", "k", "ide0:\\T.INI", 1100);
  EXPECT_TRUE(g.bResult);
  EXPECT_EQ(g.sPlain, "v");
  // No room at all: the buffer is left alone.
  InTask([&] {
    // The second cell is a guard: with size 1 only the terminator may be written, and ac[1] must
    // keep its mark.
    char ac[2] = {'#', '#'};
    EXPECT_TRUE(CL_CfgFile::MyGetPrivateProfileString("s", "short", kDefault, ac, 0, "ide0:\\T.INI"));
    EXPECT_EQ(ac[0], '#');
    EXPECT_TRUE(CL_CfgFile::MyGetPrivateProfileString("s", "short", kDefault, ac, 1, "ide0:\\T.INI"));
    EXPECT_EQ(ac[0], '\0');
    EXPECT_EQ(ac[1], '#');
  });
}

TEST_F(CfgFile, ReadLineGivesPiecesOfAtMost1023CharactersInLowerCase) {
  Put("L.TXT", std::string(1023, 'A') + "Rest\n\nLast");
  InTask([&] {
    FILE* pFile = vx::fopen("ide0:\\L.TXT", "r");
    ASSERT_NE(pFile, nullptr);
    // Eight marks beyond kLineBuffer show any write past the size that ReadLine may use.
    std::string sLine(CL_CfgFile::kLineBuffer + 8, '#'), sRaw(CL_CfgFile::kLineBuffer + 8, '#');
    // The empty line counts as a line and must not be taken for the end of the file; the last
    // piece ends without a line feed.
    const std::pair<std::string, std::string> pieces[] = {
        {std::string(1023, 'a'), std::string(1023, 'A')}, {"rest", "Rest"}, {"", ""}, {"last", "Last"}};
    for (const auto& [sLower, sAsRead] : pieces) {
      ASSERT_TRUE(CL_CfgFile::ReadLine(pFile, sLine.data(), sRaw.data()));
      EXPECT_EQ(std::string(sLine.c_str()), sLower);
      EXPECT_EQ(std::string(sRaw.c_str()), sAsRead);
      EXPECT_EQ(sLine.substr(CL_CfgFile::kLineBuffer), std::string(8, '#'));
    }
    EXPECT_FALSE(CL_CfgFile::ReadLine(pFile, sLine.data(), nullptr));
    fclose(pFile);
  });
}

TEST(CfgFileText, TrimSpaceRemovesWhiteSpaceAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b \t\r", "a b"}, {"a", "a"}, {" \t ", ""}, {"", ""}, {"\va\f", "a"},
  };
  for (const auto& [sIn, sOut] : cases) {
    // Trimming works in place on a writable copy. The string object keeps its old length, so the
    // result is compared through c_str(), which stops at the new terminator.
    std::string s = sIn;
    EXPECT_TRUE(CL_CfgFile::TrimSpace(s.data()));
    EXPECT_EQ(std::string(s.c_str()), sOut) << "[" << sIn << "]";
  }
}

TEST_F(CfgFile, FilesAreTestedRenamedAndErasedThroughTheFileService) {
  Put("A.INI", "[a]\n");
  InTask([&] {
    EXPECT_TRUE(CL_CfgFile::TestCfgFileExist("ide0:\\A.INI"));
    EXPECT_FALSE(CL_CfgFile::TestCfgFileExist("ide0:\\B.INI"));
    // No file service yet: a missing file is still -1, as the service is
    // not asked.
    EXPECT_EQ(CL_CfgFile::EraseCfgFile("ide0:\\B.INI", 0), -1);
    // The file exists, so this call gets past the existence test and meets the absent service.
    EXPECT_EQ(CL_CfgFile::EraseCfgFile("ide0:\\A.INI", 0), ERR_FILESYS_PARAMETER);
    EXPECT_EQ(CL_CfgFile::RenameCfgFile("ide0:\\A.INI", "ide0:\\B.INI"), ERR_FILESYS_PARAMETER);
    // From here to the end of the task body the service exists, and the same calls reach it.
    CL_FileSys fs;
    EXPECT_EQ(CL_CfgFile::RenameCfgFile("ide0:\\A.INI", "ide0:\\B.INI"), 0);
    // A.INI has already become B.INI, so there is nothing left to rename.
    EXPECT_EQ(CL_CfgFile::RenameCfgFile("ide0:\\A.INI", "ide0:\\C.INI"), ERR_FILESYS_RENAME);
    EXPECT_EQ(CL_CfgFile::EraseCfgFile("ide0:\\A.INI", 0), -1);
    EXPECT_EQ(CL_CfgFile::EraseCfgFile("ide0:\\B.INI", 0), 0);
  });
  EXPECT_FALSE(There("A.INI"));
  EXPECT_FALSE(There("B.INI"));
}

TEST_F(CfgFile, ShellGetPrintsPlainAndRawValueAndTheResult) {
  Put("T.INI", kFile);
  testing::internal::CaptureStdout();
  // Both start at 1, which is neither of the expected results, so a call that never ran would fail
  // the checks.
  int lFound = 1, lMissing = 1;
  InTask([&] {
    lFound = CfgFileGet("ide0:\\T.INI", "tasks", "path");
    lMissing = CfgFileGet("ide0:\\NONE.INI", "tasks", "path");
  });
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lFound, 0);
  EXPECT_EQ(lMissing, -1);
  EXPECT_NE(sOut.find("value \"ide0:\\dir\" raw \"Ide0:\\Dir\" result true\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("value \"\" raw \"\" result false\n"), std::string::npos) << sOut;
}

}  // namespace
