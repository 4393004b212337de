// The firmware archive unpacked by talo4's own start, on a copy of the
// default card, and the extractor reached from the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"
#include "Deflate64Writer.h"
#include "ImplodeWriter.h"
#include "ShrinkWriter.h"
#include "ZipWriter.h"

namespace {

using ziptest::ZipArchive;
using ziptest::ZipMember;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected text. Binary mode keeps the bytes exact, which the comparison of a
// whole archive needs.
std::string ReadFile(const std::string& sPath) {
  std::ifstream f(sPath, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool OnCard(const Talo4Process& t, const std::string& sName) { return std::filesystem::exists(t.cardDir() + "/" + sName); }

// The damaged-archive test breaks the CRC of member 0 and then looks for NEW.TXT, so that member
// must stay first.
std::vector<ZipMember> Update() {
  return {{"NEW.TXT", "new on the card"}, {"QSYSTEM/languages/german.xml", "<language name=\"german\"/>"}};
}

TEST(InfoZipStart, TheArchiveIsUnpackedAtTheStart) {
  Talo4Process t({}, {}, {{"bootfsub.qvp", ZipArchive(Update())}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(ReadFile(t.cardDir() + "/NEW.TXT"), "new on the card");
  EXPECT_EQ(ReadFile(t.cardDir() + "/QSYSTEM/languages/german.xml"), "<language name=\"german\"/>");
  EXPECT_FALSE(OnCard(t, "bootfsub.qvp"));
  EXPECT_FALSE(OnCard(t, "bootfdam.qvp"));
  EXPECT_FALSE(OnCard(t, "bootfsub.stg"));

  // The extractor from the shell: a test run of an archive on the card.
  std::ofstream(t.cardDir() + "/T.ZIP", std::ios::binary) << ZipArchive({{"a.txt", "a"}, {"b.txt", "b"}});
  size_t ulAt = 0;
  // Four backslashes in the source are two in the shell's line and one in the path the extractor
  // gets, as the message awaited below shows.
  EXPECT_EQ(t.shell("unzipShell \"-t ide0:\\\\T.ZIP\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("No errors detected in compressed data of ide0:\\T.ZIP.\n", &ulAt)) << t.output();
  // The next line reads the file without waiting, so this relies on the shell call returning after
  // the extraction is done.
  EXPECT_EQ(t.shell("unzipShell \"-o -d ide0:\\\\OUT ide0:\\\\T.ZIP b.txt\""), "value = 0 = 0x0\n");
  EXPECT_EQ(ReadFile(t.cardDir() + "/OUT/b.txt"), "b");
  // The archive is sound, but no member matches the name: that is result 11, not 0.
  EXPECT_EQ(t.shell("unzipShell \"-t ide0:\\\\T.ZIP nothing\""), "value = 11 = 0xb\n");
  EXPECT_EQ(t.shell("unzip_stop"), "value = 0 = 0x0\n");

  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(InfoZipStart, ADamagedArchiveIsSetAsideWithItsMessage) {
  std::vector<ZipMember> members = Update();
  members[0].bBadCrc = true;
  const std::string sArchive = ZipArchive(members);
  Talo4Process t({}, {}, {{"bootfsub.qvp", sArchive}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_FALSE(OnCard(t, "NEW.TXT"));
  EXPECT_FALSE(OnCard(t, "bootfsub.qvp"));
  EXPECT_EQ(ReadFile(t.cardDir() + "/bootfdam.qvp"), sArchive);
  // The message may reach the log after the boot's end.
  std::string sLog;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The log is saved anew on every pass, since an earlier copy may lack the message. After ten
  // seconds the loop gives up and the checks below fail, printing the last log read.
  while (sLog.find("ide0:\\bootfsub") == std::string::npos && std::chrono::steady_clock::now() < end) {
    if (t.shell("MsgLogSave \"ZIPLOG\", 0") == "value = 0 = 0x0\n") sLog = ReadFile(t.cardDir() + "/ZIPLOG.MEL");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The name has no extension here because the message text keeps 14 characters: 6 for "ide0:\"
  // and 8 for "bootfsub".
  EXPECT_NE(sLog.find("ide0:\\bootfsub"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find(";8325;"), std::string::npos) << sLog;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(InfoZipStart, TheInformationModeAndTheTimeZoneFromTheShell) {
  // Method 0 stores the members, so both totals awaited below are 5 + 4 + 5 = 14 bytes and the
  // ratio is 0.0%.
  const std::string sArchive = ZipArchive({{"a.txt", "alpha", 0}, {"b.txt", "beta", 0}, {"c.txt", "gamma", 0}});
  Talo4Process t({}, {}, {{"A.ZIP", sArchive}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t ulAt = 0;
  EXPECT_EQ(t.shell("unzipShell \"zipinfo ide0:\\\\A.ZIP\""), "value = 0 = 0x0\n");
  const std::string sHeader = "Archive:  ide0:\\A.ZIP   " + std::to_string(sArchive.size()) + " bytes   3 files\n";
  EXPECT_TRUE(t.waitForOutputPast(sHeader, &ulAt)) << t.output();
  for (const char* pc : {" stor 15-Jun-05 12:00 a.txt\n", " stor 15-Jun-05 12:00 b.txt\n", " stor 15-Jun-05 12:00 c.txt\n",
                         "3 files, 14 bytes uncompressed, 14 bytes compressed:  0.0%\n"})
    EXPECT_TRUE(t.waitForOutputPast(pc, &ulAt)) << pc << "\n" << t.output();
  EXPECT_EQ(t.shell("unzipShell \"-l ide0:\\\\A.ZIP\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutputPast("       14                   3 files\n", &ulAt)) << t.output();
  // TZ counts hours west of Greenwich as positive, so CET-1 is one hour east and timezone becomes
  // -3600 seconds. The variable takes effect through tzset, which must therefore run before
  // timezone is read.
  EXPECT_EQ(t.shell("putenv \"TZ=CET-1CEST,M3.5.0,M10.5.0/3\""), "value = 0 = 0x0\n");
  t.shell("tzset");
  EXPECT_NE(t.shell("timezone").find(": value = -3600 = "), std::string::npos) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(InfoZipStart, AFirmwareArchiveOfEveryBuiltMethodIsUnpacked) {
  ziptest::Deflate64Writer w;
  w.Stored("deflate64 ");
  // The stored block gives 10 bytes and the literal the 11th, so distance 11 reaches back across
  // the block boundary to the first byte. The match is longer than its distance and reads bytes it
  // has itself written: 30 = 2 * 11 + 8.
  w.Fixed({ziptest::Lit('!'), ziptest::Match(30, 11)}, true);
  std::string s64 = "deflate64 !";
  // Appending byte by byte repeats that overlap, as the index moves with the growing string; the
  // result is 41 bytes.
  for (int i = 0; i < 30; ++i) s64.push_back(s64[s64.size() - 11]);
  ZipMember m64{"D64.TXT", s64, 9};
  m64.sBody = w.Done();
  ziptest::Shrinker sh;
  ZipMember mShrunk{"SHRUNK.TXT", "shrunk, shrunk, shrunk", 1};
  mShrunk.sBody = sh.Shrink(mShrunk.sData);
  // An 8 KB window and a literal tree, which makes the shortest match 3 bytes. The copy of 9 at
  // distance 9 repeats all the literals and is written as length value 9 - 3 = 6 and distance
  // value 8.
  ziptest::ImplodeWriter iw(true, true);
  for (char c : std::string("imploded ")) iw.Literal(static_cast<uint8_t>(c));
  iw.Copy(9, 9);
  ZipMember mImploded{"IMPLODED.TXT", "imploded imploded ", 6};
  // The header flags, here 2 | 4 = 6, tell the decoder the window size and the number of trees;
  // without them it would misread the body.
  mImploded.usFlags = iw.Flags();
  mImploded.sBody = iw.Done();
  Talo4Process t({}, {},
                 {{"bootfsub.qvp",
                   ZipArchive({{"STORED.TXT", "stored", 0}, mShrunk, mImploded, {"DEFL.TXT", "deflated"}, m64})}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(ReadFile(t.cardDir() + "/STORED.TXT"), "stored");
  EXPECT_EQ(ReadFile(t.cardDir() + "/DEFL.TXT"), "deflated");
  EXPECT_EQ(ReadFile(t.cardDir() + "/D64.TXT"), s64);
  EXPECT_EQ(ReadFile(t.cardDir() + "/SHRUNK.TXT"), "shrunk, shrunk, shrunk");
  EXPECT_EQ(ReadFile(t.cardDir() + "/IMPLODED.TXT"), "imploded imploded ");
  // The unpack is all or nothing: one member that failed would leave bootfdam.qvp behind.
  EXPECT_FALSE(OnCard(t, "bootfsub.qvp"));
  EXPECT_FALSE(OnCard(t, "bootfdam.qvp"));
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
