// The boot line's flag words: a plain substring search of the "other"
// field, and the addresses cut at their mask.
#include "BootLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Restore {
  ~Restore() {
    host::bootLineSet(saved.c_str());
    CL_BootLine::ReadBootLine();
  }
  std::string saved = sysBootLine;
};

TEST(BootLine, FlagWordsTable) {
  struct Case {
    const char* other;
    const char* word;
    bool set;
  };
  const Case cases[] = {
      {"fei0;noMinBoot", "noMinBoot", true},
      {"fei0;noWD;noMinBoot;noSD", "noMinBoot", true},
      {"fei0;nominboot", "noMinBoot", false},
      {"fei0;noMinBootx", "noMinBoot", true},  // no regard to separators
      {"fei0;noWDx", "noWD", true},
      {"fei0", "noMinBoot", false},
      {"", "", true},
      {"fei0", "", true},
      {"ab", "abc", false},
  };
  Restore r;
  for (const Case& c : cases) {
    std::string line = std::string("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 o=") + c.other;
    ASSERT_TRUE(host::bootLineSet(line.c_str()));
    CL_BootLine oLine;
    EXPECT_EQ(CL_BootLine::IsSetOther(c.word), c.set) << c.other << " / " << c.word;
    if (std::string(c.word) == "noMinBoot") EXPECT_EQ(CL_BootLine::IsSetMinBootDisabled(), c.set) << c.other;
  }
}

TEST(BootLine, AddressesLoseTheirMask) {
  Restore r;
  ASSERT_TRUE(host::bootLineSet("ata(0,0)h:/f e=192.168.1.10:ffffff00 h=10.0.0.2:ff000000 o=fei0"));
  CL_BootLine::ReadBootLine();
  EXPECT_STREQ(CL_BootLine::m_bootPara.ead, "192.168.1.10");
  EXPECT_STREQ(CL_BootLine::m_bootPara.ead + sizeof "192.168.1.10", "ffffff00");
  EXPECT_STREQ(CL_BootLine::m_bootPara.had, "10.0.0.2");
  EXPECT_STREQ(CL_BootLine::m_bootPara.other, "fei0");
}

}  // namespace
