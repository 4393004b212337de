// The stand-in NVRAM log: its ring and its ".MEL" file.
#include "NvramLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TimeConvert.h"
#include "card.h"
#include "kernelHost.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string s; std::getline(in, s);) v.push_back(s);
  return v;
}

std::string TimeText(uint64_t udlMs) {
  char ac[40];
  CL_TimeConvert conv;
  conv.SetTime(static_cast<unsigned long long>(udlMs));
  conv.GetTimeString(ac, sizeof ac);
  return ac;
}

class NvramLogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-nvramlog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { (void)system(("rm -rf " + m_dir).c_str()); }
  static void Add(CL_NvramLog& log, uint64_t udlMs, S_LogicalAddress st, const char* pc, int32_t lType) {
    CL_NvramTime time(udlMs);
    CL_NvramInstance inst(st);
    CL_NvramMsg msg(pc);
    log.Append(time, inst, msg, CL_NvramType(lType));
  }
  std::string m_dir;
};

const char* kHeader = "ABC      MEL 01 00000000 Logging                               \n";
constexpr uint64_t kRelative = 1ull << 42;

TEST_F(NvramLogFixture, SavesHeaderColumnsAndTheEntriesOldestFirst) {
  host::runInTaskFn([] {
    CL_NvramLog log;
    EXPECT_EQ(log.m_lCapacity, 500);
    Add(log, kRelative | 61001, {0x8066, 1, 0}, "8002;V01.34.01.04;Controller boot started", 1);
    Add(log, kRelative | 5, {0x8030, 2, 0}, ";;hello", 1);
    EXPECT_EQ(log.GetNumberOfEntries(), 2);
    EXPECT_EQ(log.Save("ide0:\\ABC.MEL", kHeader), 0);
  });
  std::vector<std::string> v = Lines(m_dir + "/ABC.MEL");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0] + "\n", kHeader);
  EXPECT_EQ(v[1], "No;Timestamp;Type;Object;Instance;Code;Message1;Message2");
  EXPECT_EQ(v[2], "1;" + TimeText(kRelative | 61001) + ";1;;;8002;V01.34.01.04;Controller boot started");
  EXPECT_EQ(v[3], "2;" + TimeText(kRelative | 5) + ";1;;;;;hello");
  EXPECT_EQ(TimeText(kRelative | 5), "5");
}

TEST_F(NvramLogFixture, AFullRingOverwritesTheOldestAndClearEmptiesIt) {
  host::runInTaskFn([] {
    CL_NvramLog log(3);
    for (int i = 1; i <= 5; i++) Add(log, kRelative, {0, 0, 0}, std::to_string(i).c_str(), 1);
    EXPECT_EQ(log.GetNumberOfEntries(), 3);
    EXPECT_EQ(log.Save("ide0:\\R.MEL", kHeader), 0);
    log.Clear();
    EXPECT_EQ(log.GetNumberOfEntries(), 0);
    EXPECT_EQ(log.Save("ide0:\\E.MEL", kHeader), 0);
  });
  std::vector<std::string> v = Lines(m_dir + "/R.MEL");
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[2], "1;0;1;;;3");
  EXPECT_EQ(v[4], "3;0;1;;;5");
  EXPECT_EQ(Lines(m_dir + "/E.MEL").size(), 2u);
}

TEST_F(NvramLogFixture, TextsAreCutTo66Characters) {
  CL_NvramMsg msg(std::string(80, 'x').c_str());
  EXPECT_EQ(std::string(msg.m_acMsg), std::string(66, 'x'));
}

TEST_F(NvramLogFixture, AFileThatCannotBeWrittenGivesMinusOne) {
  ASSERT_EQ(mkdir((m_dir + "/DIR.MEL").c_str(), 0777), 0);
  host::cardLimitFileSize(100);
  host::runInTaskFn([] {
    CL_NvramLog log;
    EXPECT_EQ(log.Save("ide0:\\DIR.MEL", kHeader), -1);
    EXPECT_EQ(log.Save("ide0:\\NO\\X.MEL", kHeader), -1);
    EXPECT_EQ(log.Save("/etc/talo4-never.MEL", kHeader), -1) << "outside the card";
    for (int i = 0; i < 10; i++) Add(log, kRelative, {0, 0, 0}, "0123456789", 1);
    EXPECT_EQ(log.Save("ide0:\\FULL.MEL", kHeader), -1) << "the card is full";
  });
  host::cardLimitFileSize(-1);
}

}  // namespace
