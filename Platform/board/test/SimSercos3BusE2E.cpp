// talo4 builds its Sercos III bus from the card it starts with: the
// default card's ring comes up without a word, a card's own description
// is read (its unreadable lines printed) and its capture opened there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Talo4Process.h"

namespace {

TEST(Talo4SercosBus, DefaultCardBusBootsQuietly) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  t.shell("");
  EXPECT_EQ(t.output().find("SERCOS3.INI"), std::string::npos) << t.output();
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Talo4SercosBus, CardDescriptionIsReadAtBoot) {
  Talo4Process t({}, {},
                 {{"SIM/SERCOS3.INI",
                   "[Bus]\nTopology=LineP1\nCapture=SIM/BUS.PCAP\n[D1]\nAddress=1\n[D2]\nKind=Drive\n"}});
  ASSERT_TRUE(t.started()) << t.output();
  t.shell("");
  EXPECT_NE(t.output().find("[D2]"), std::string::npos) << t.output();
  struct stat st;
  ASSERT_EQ(stat((t.cardDir() + "/SIM/BUS.PCAP").c_str(), &st), 0);
  EXPECT_GE(st.st_size, 24);  // the file header at least
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
