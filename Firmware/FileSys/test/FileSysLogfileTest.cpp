// The log file: the line's columns and labels, the printf form's cut,
// the console flag and the files that cannot be written.
#include "FileSysLogfile.h"

#include <gtest/gtest.h>

#include <string>

#include "FileSysTestCard.h"

using filesystest::CardTest;

namespace {

class FileSysLogfile : public CardTest {};

// "[" + 29 columns of time, right-aligned + "]".
void ExpectTimeColumn(const std::string& sLine) {
  // The check protects the access to index 30 below. Its failure ends only this helper, and the
  // calling test goes on.
  ASSERT_GE(sLine.size(), 31u) << sLine;
  EXPECT_EQ(sLine[0], '[');
  EXPECT_EQ(sLine[30], ']');
  const std::string sTime = sLine.substr(1, 29);
  // Right alignment puts any padding in front, so the last of the 29 columns must not be blank.
  EXPECT_NE(sTime.back(), ' ') << sTime;
  EXPECT_NE(sTime.find_first_not_of(' '), std::string::npos) << sTime;
}

TEST_F(FileSysLogfile, ALineHasTheTimeInTwentyNineColumnsTheLabelAndTheText) {
  // LogNone and a value outside the enumeration both get no label, only the blank in front of the
  // text.
  const std::pair<CL_FileSysLogfile::LogType, std::string> cases[] = {
      {CL_FileSysLogfile::LogInfo, "INFO : abc\r\n"},
      {CL_FileSysLogfile::LogWarning, "WARN.: abc\r\n"},
      {CL_FileSysLogfile::LogError, "ERROR: abc\r\n"},
      {CL_FileSysLogfile::LogNone, " abc\r\n"},
      {static_cast<CL_FileSysLogfile::LogType>(7), " abc\r\n"},
  };
  for (const auto& [eType, sTail] : cases) {
    // Lines are appended, so the log of the previous case has to go for the file to hold a single
    // line.
    std::filesystem::remove(m_dir + "/ORIM.log");
    int lResult = 0;
    InTask([&] { lResult = CL_FileSysLogfile().Write(eType, "abc"); });
    EXPECT_EQ(lResult, 1);
    std::string sLine = Get("ORIM.log");
    ExpectTimeColumn(sLine);
    EXPECT_EQ(sLine.substr(31), sTail);
  }
}

TEST_F(FileSysLogfile, LinesAreAppended) {
  Put("ORIM.log", "before\r\n");
  InTask([&] {
    CL_FileSysLogfile log;
    EXPECT_EQ(log.Write(CL_FileSysLogfile::LogInfo, "one"), 1);
    EXPECT_EQ(log.Write("two %d", 2), 1);
  });
  std::string s = Get("ORIM.log");
  ASSERT_EQ(s.substr(0, 8), "before\r\n");
  // "before" and its CR LF take eight characters. The search starts behind them, finds the end of
  // the first new line, and the 2 steps over that CR LF.
  size_t ulSecond = s.find("\r\n", 8) + 2;
  EXPECT_EQ(s.substr(8 + 31, ulSecond - 8 - 31), "INFO : one\r\n");
  ExpectTimeColumn(s.substr(ulSecond));
  // The printf form has no label and no blank: its text follows the closing bracket directly, at
  // column 31.
  EXPECT_EQ(s.substr(ulSecond + 31), "two 2\r\n");
}

// The message buffer holds 1024 characters: a longer message is cut to
// 1023 and the line still ends properly.
TEST_F(FileSysLogfile, ThePrintfFormCutsALongMessageInsideItsBuffer) {
  const std::string sLong(3000, 'm');
  // The long text goes in as an argument of "%s" and not as the format, so it is the expanded
  // message that gets cut. The result is still 1, so the cut is not reported.
  InTask([&] { EXPECT_EQ(CL_FileSysLogfile().Write("%s", sLong.c_str()), 1); });
  std::string sLine = Get("ORIM.log");
  ExpectTimeColumn(sLine);
  EXPECT_EQ(sLine.substr(31), std::string(1023, 'm') + "\r\n");
}

TEST_F(FileSysLogfile, NothingToWriteOrNoFileGivesZero) {
  InTask([&] {
    CL_FileSysLogfile log;
    EXPECT_EQ(log.Write(CL_FileSysLogfile::LogInfo, nullptr), 0);
    EXPECT_EQ(log.Write(static_cast<const char*>(nullptr)), 0);
    // The first name has a directory that does not exist, and the second leaves the card through
    // "..". Both give 0 and no exception.
    for (const char* pcFile : {"ide0:\\NODIR\\ORIM.log", "ide0:\\..\\..\\tmp\\ORIM.log"}) {
      log.m_sFileName = pcFile;
      EXPECT_EQ(log.Write(CL_FileSysLogfile::LogInfo, "x"), 0) << pcFile;
    }
  });
  EXPECT_FALSE(There("ORIM.log"));
}

TEST_F(FileSysLogfile, TheConsoleFlagPrintsTheLineInsteadOfWritingIt) {
  // The capture starts before the write and ends with GetCapturedStdout, as GoogleTest holds only
  // one capture of stdout at a time.
  testing::internal::CaptureStdout();
  InTask([&] {
    CL_FileSysLogfile log;
    log.m_lConsole = 1;
    // The console line counts as a success like a written one, and it has the same columns and
    // label.
    EXPECT_EQ(log.Write(CL_FileSysLogfile::LogError, "on the console"), 1);
  });
  std::string sOut = testing::internal::GetCapturedStdout();
  ExpectTimeColumn(sOut);
  EXPECT_EQ(sOut.substr(31), "ERROR: on the console\r\n");
  EXPECT_FALSE(There("ORIM.log"));
}

// A clock text that begins with 0 (no date) gives way to the tick count.
TEST(FileSysLogfileTime, ATimeTextBeginningWithZeroIsReplacedByTheTicks) {
  char ac[31];
  // This text is exactly 29 characters long and passes through unchanged. The buffer has room for
  // it and its NUL.
  CL_FileSysLogfile::TimeColumn("Mo 12.Jan 2024   10:00:00.123", ac, sizeof ac);
  EXPECT_STREQ(ac, "Mo 12.Jan 2024   10:00:00.123");
  CL_FileSysLogfile::TimeColumn("0", ac, sizeof ac);
  std::string s = ac;
  ASSERT_EQ(s.size(), 29u) << s;
  EXPECT_EQ(s.substr(0, 6), "Ticks=");
  // Both searches must stop at the same place: the first character that is not a blank behind
  // "Ticks=" is the first digit of the count.
  EXPECT_EQ(s.find_first_not_of(' ', 6), s.find_first_of("0123456789")) << s;
}

TEST_F(FileSysLogfile, ShellWriteAppendsToTheDefaultLog) {
  int lResult = 1;
  // The type comes as a plain number, and 1 selects the warning label. The shell function returns
  // 0 for success, where Write returns 1.
  InTask([&] { lResult = OrimLogWrite(1, "abc"); });
  EXPECT_EQ(lResult, 0);
  std::string sLine = Get("ORIM.log");
  ExpectTimeColumn(sLine);
  EXPECT_EQ(sLine.substr(31), "WARN.: abc\r\n");
  EXPECT_EQ(OrimLogWrite(1, nullptr), -1);
}

}  // namespace
