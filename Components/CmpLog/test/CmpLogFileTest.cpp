// The log-file back end: file names, header, lines, rotation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CmpLogFile.h"
#include "SettgTestEnv.h"
#include "TestCM.h"

using namespace settgtest;

namespace {

// The caller deletes the record. It must stay at one address during a test because the back-end
// finds the open file by it.
LogOptions* NewOptions(const char* name, RTS_UI32 type, int maxSize, int maxFiles) {
  auto* o = new LogOptions();
  memset(o, 0, sizeof(*o));
  strcpy(o->szName, name);
  o->bEnable = 1;
  o->uiType = type;
  o->uiFilter = 0xF;
  o->iMaxEntries = 500;
  o->iMaxFileSize = maxSize;
  o->iMaxFiles = maxFiles;
  return o;
}

// The fixed numbers show up in the lines: timestamp 42 as 00000042, component id 19 as 0x00000013,
// error id 5 and info id 6.
LogEntry Entry(RTS_I32 cls, const char* text) {
  LogEntry e;
  memset(&e, 0, sizeof(e));
  e.tTimestamp = 42;
  e.CmpId = 19;
  e.iClassId = cls;
  e.iErrorId = 5;
  e.iInfoId = 6;
  // The text must be shorter than LOG_INFO_LEN; the longest one in these tests has 100 characters.
  strcpy(e.szInfo, text);
  return e;
}

// Matches type 0x514: 0x4 and 0x10 lead to "normal" and "rtc", 0x100 gives deactivatable 0, and
// "always" appears because neither of the other dump bits is set.
const char* kCsvHeader =
    ";****************************************************************\r\n"
    ";<loggername>PlcLog</loggername>\r\n"
    ";<logoptions>\r\n"
    ";\t<enable>1</enable>\r\n"
    ";\t<type>normal</type>\r\n"
    ";\t<timestamp>rtc</timestamp>\r\n"
    ";\t<deactivatable>0</deactivatable>\r\n"
    ";\t<dump>always</dump>\r\n"
    ";\t<filter>0x0000000f<filter>\r\n"
    ";\t<maxentries>500</maxentries>\r\n"
    ";\t<maxfiles>3</maxfiles>\r\n"
    ";\t<maxfilesize>0</maxfilesize>\r\n"
    ";</logoptions>\r\n"
    ";<entries>\r\n"
    ";Timestamp, CmpId, ClassId, ErrorId, InfoId, InfoText\r\n"
    ";</entries>\r\n"
    ";****************************************************************\r\n";

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    NewCard();
  }
  void TearDown() override {
    // Empties the static list between tests. A later options record could get the address of a
    // deleted one and would then find the old file handle. The tests may delete their options
    // before this runs, as closing does not read them.
    InTask([] { LogFileBackendDelete(RTS_INVALID_HANDLE); });
  }
  static void Add(LogOptions* o, RTS_I32 cls, const char* text, RTS_RESULT* pr = nullptr) {
    LogEntry e = Entry(cls, text);
    // Starts with a value other than ERR_OK, so a result that was not set is noticed.
    RTS_RESULT r = 9;
    InTask([&] { LogFileBackendAdd(RTS_INVALID_HANDLE, o, &e, &r); });
    if (pr != nullptr) *pr = r;
  }
};

}  // namespace

TEST_F(LogFile, CsvFileWithHeaderAndLines) {
  LogOptions* o = NewOptions("PlcLog", 0x514, 0, 3);
  InTask([&] { LogFileBackendCreate(RTS_INVALID_HANDLE, o); });
  RTS_RESULT r = 9;
  Add(o, LOG_ERROR, "disk full", &r);
  EXPECT_EQ(r, ERR_OK);
  EXPECT_EQ(GetFile("PlcLog.csv"), std::string(kCsvHeader) + "00000042, 0x00000013, 4, 5, 6, disk full\r\n");
  // Attaching again (the next start) appends a header behind the lines.
  InTask([&] {
    LogFileBackendDelete(RTS_INVALID_HANDLE);
    LogFileBackendCreate(RTS_INVALID_HANDLE, o);
  });
  EXPECT_EQ(GetFile("PlcLog.csv"), std::string(kCsvHeader) +
                                       "00000042, 0x00000013, 4, 5, 6, disk full\r\n" + kCsvHeader);
  delete o;
}

// The ids are 32-bit values printed as the board prints them.
TEST_F(LogFile, CsvLinesPrintIdsAsThirtyTwoBitValues) {
  LogOptions* o = NewOptions("Ids", 0x514, 0, 3);
  InTask([&] { LogFileBackendCreate(RTS_INVALID_HANDLE, o); });
  LogEntry e = Entry(LOG_ERROR, "ids");
  // All bits set: read as a signed 32-bit number the error id is -1, while the info id of -1 below
  // is read as unsigned and gives 4294967295.
  e.iErrorId = 0xFFFFFFFFu;
  e.iInfoId = -1;
  e.iClassId = -1;
  RTS_RESULT r = 9;
  InTask([&] { LogFileBackendAdd(RTS_INVALID_HANDLE, o, &e, &r); });
  EXPECT_EQ(r, ERR_OK);
  std::string text = GetFile("Ids.csv");
  EXPECT_NE(text.find("00000042, 0x00000013, -1, -1, 4294967295, ids\r\n"), std::string::npos) << text;
  delete o;
}

TEST_F(LogFile, TextLinesWithTimeAndClassPrefixes) {
  // The high-resolution bit asks for a date, but the lines expected below have the 20-digit number
  // in brackets, the form used when the clock cannot convert the timestamp.
  LogOptions* o = NewOptions("run.log", LT_TEXTFILE | LT_TIMESTAMP_RTC_HIGHRES, 0, 3);
  InTask([&] { LogFileBackendCreate(RTS_INVALID_HANDLE, o); });
  Add(o, LOG_ERROR, "bad");
  Add(o, LOG_WARNING, "odd");
  Add(o, LOG_EXCEPTION, "trap");
  Add(o, LOG_INFO, "fine");
  std::string f = GetFile("run.log");
  EXPECT_EQ(f.find("<enable>"), std::string::npos);  // the short header
  EXPECT_NE(f.find(";\t<maxfiles>3</maxfiles>\r\n"), std::string::npos);
  EXPECT_NE(f.find("(00000000000000000042) **** ERROR: bad\r\n"), std::string::npos);
  EXPECT_NE(f.find("(00000000000000000042) !!!! Warning: odd\r\n"), std::string::npos);
  EXPECT_NE(f.find("(00000000000000000042) #### Exception: trap\r\n"), std::string::npos);
  EXPECT_NE(f.find("(00000000000000000042) fine\r\n"), std::string::npos);
  delete o;
}

TEST_F(LogFile, RotationPastTheSizeLimitKeepsTheExtension) {
  LogOptions* o = NewOptions("run.log", 0x514, 700, 3);
  InTask([&] { LogFileBackendCreate(RTS_INVALID_HANDLE, o); });
  Add(o, LOG_INFO, "first");
  EXPECT_FALSE(HasFile("run_0.log"));  // the header alone is below the limit
  std::string big(100, 'x');
  // One of these lines has 133 bytes: 31 in front of the text, 100 of text and the line end. The
  // first carries the file past 700 but is still appended, the second finds the file too long and
  // rotates it, and the third fits into the new file.
  for (int i = 0; i < 3; i++) Add(o, LOG_INFO, big.c_str());
  ASSERT_TRUE(HasFile("run_0.log"));
  // The first entry moved to the archive together with the old header.
  EXPECT_NE(GetFile("run_0.log").find("first"), std::string::npos);
  std::string cur = GetFile("run.log");
  EXPECT_EQ(cur.rfind(";****", 0), 0u);  // a new file starts with its header
  EXPECT_EQ(cur.find("first"), std::string::npos);
  delete o;
}

// Every archive name is taken by a folder the rotation cannot replace:
// the current file keeps its lines and takes the new ones.
TEST_F(LogFile, FailedRenameKeepsAppendingToTheCurrentFile) {
  // The limit of 100 is smaller than the header, so each entry below tries to rotate. Create does
  // not, because it starts a new file.
  LogOptions* o = NewOptions("PlcLog", 0x514, 100, 3);
  InTask([&] { LogFileBackendCreate(RTS_INVALID_HANDLE, o); });
  // Blocks all three numbers that a limit of three archives allows; a free one would let the
  // rename succeed. This comes after Create, so the current file is already open.
  for (const char* n : {"PlcLog_0.csv", "PlcLog_1.csv", "PlcLog_2.csv"}) MakeFolder(n);
  RTS_RESULT r = 9;
  Add(o, LOG_INFO, "kept", &r);
  EXPECT_EQ(r, ERR_OK);
  // The second entry shows that the handle reopened after the failed rename is usable and that
  // another failed attempt does no harm.
  Add(o, LOG_INFO, "also kept", &r);
  std::string f = GetFile("PlcLog.csv");
  // The header from Create is still there, so the file was not emptied.
  EXPECT_NE(f.find(";\t<maxfilesize>100</maxfilesize>\r\n"), std::string::npos);
  EXPECT_NE(f.find("kept\r\n"), std::string::npos);
  EXPECT_NE(f.find("also kept\r\n"), std::string::npos);
  delete o;
}

TEST_F(LogFile, LoggersSharingTheBackendWriteTheirOwnFiles) {
  // Same settings but two records, which is what keeps the files apart.
  LogOptions* a = NewOptions("LogA", 0x514, 0, 3);
  LogOptions* b = NewOptions("LogB", 0x514, 0, 3);
  InTask([&] {
    LogFileBackendCreate(RTS_INVALID_HANDLE, a);
    LogFileBackendCreate(RTS_INVALID_HANDLE, b);
  });
  Add(a, LOG_INFO, "for a");
  Add(b, LOG_INFO, "for b");
  EXPECT_NE(GetFile("LogA.csv").find("for a\r\n"), std::string::npos);
  EXPECT_EQ(GetFile("LogA.csv").find("for b"), std::string::npos);
  EXPECT_NE(GetFile("LogB.csv").find("for b\r\n"), std::string::npos);
  EXPECT_EQ(GetFile("LogB.csv").find("for a"), std::string::npos);
  // One logger detaching closes the shared object's files; the other's
  // next entry still reaches its own file.
  InTask([&] { LogFileBackendDelete(RTS_INVALID_HANDLE); });
  // The list is empty at this point: the entry makes a new record for b and opens LogB.csv for
  // appending, without a second header.
  Add(b, LOG_INFO, "b again");
  EXPECT_NE(GetFile("LogB.csv").find("b again\r\n"), std::string::npos);
  delete a;
  delete b;
}
