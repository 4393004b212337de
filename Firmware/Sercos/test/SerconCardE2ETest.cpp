// The older bus's card: with the card template's SIM/SERCOS2.INI the
// board fits a SERCON816 behind the option slots and the board object
// finds its two windows; the rest of the boot is the default card's. On
// hardware type 1 the file is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Talo4Process.h"

namespace {

// The template's file, as scripts/run lays it over the default card.
std::string TemplateFile() {
  std::ifstream in(std::filesystem::path(TALO4_CARD_TEMPLATE).parent_path() / "card-sercos2" / "SIM" / "SERCOS2.INI",
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(SerconCardE2E, TheBoardObjectFindsTheRingControllersWindows) {
  const std::string sIni = TemplateFile();
  ASSERT_NE(sIni.find("Chip = SERCON816"), std::string::npos) << sIni;
  ASSERT_NE(sIni.find("[Drive2]"), std::string::npos) << sIni;
  // A third drive at an address the ring does not have is named and left out.
  Talo4Process t({}, {}, {{"SIM/SERCOS2.INI", sIni + "\n[Drive3]\nAddress = 300\nKind = Drive\n"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.output();
  EXPECT_NE(t.output().find("SIM/SERCOS2.INI: [Drive3] Address = 300: address outside 1 to 254, drive left out\n"),
            std::string::npos)
      << t.output();
  EXPECT_EQ(t.output().find("[Drive1] Address"), std::string::npos) << t.output();
  EXPECT_EQ(t.output().find("[Drive2] Address"), std::string::npos) << t.output();
  // The ring's controls answer on the shell.
  const std::string sMute = t.shell("g_ulSimSercos2MuteAddress");
  EXPECT_NE(sMute.find("value = 0 = 0x0"), std::string::npos) << sMute;
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowQuorvanePCOrfbusQk1Serc"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("m_lSercosIrq", 10000, from)) << t.output().substr(from);
  const std::string s = t.output().substr(from);
  EXPECT_NE(s.find("(+0x10000)"), std::string::npos) << s;
  EXPECT_NE(s.find("(+0x11000)"), std::string::npos) << s;
  EXPECT_NE(s.find("m_pSercosReg uwVersion       = 0x0002\n"), std::string::npos) << s;
  EXPECT_EQ(t.output().find("\nboard: "), std::string::npos) << t.output();
  // The controller object answers the same windows, and no line.
  const size_t fromQ = t.output().size();
  t.shell("ShowQuorvane");
  ASSERT_TRUE(t.waitForOutput("GetSerconIRQ() : -1\n", 10000, fromQ)) << t.output().substr(fromQ);
  const std::string q = t.output().substr(fromQ);
  const auto hex = [&](const char* pcName) {
    const size_t at = q.find(pcName);
    return at == std::string::npos ? 0ul : std::stoul(q.substr(at + std::strlen(pcName)), nullptr, 16);
  };
  const unsigned long ulReg = hex("GetSerconRegBaseAddress() : 0x");
  EXPECT_NE(ulReg, 0ul) << q;
  EXPECT_EQ(hex("GetSerconDPMBaseAddress() : 0x"), ulReg + 0x1000) << q;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

TEST(SerconCardE2E, WithoutTheFileOrOnHardwareTypeOneThereIsNoController) {
  struct Case {
    std::vector<std::string> args;
    std::vector<CardFile> files;
    bool bRefused;
  } const cases[] = {
      {{}, {}, false},
      {{"--hwtype", "1"}, {{"SIM/SERCOS2.INI", "[Ring]\r\nChip=SERCON410B\r\n"}}, true},
  };
  for (const Case& c : cases) {
    Talo4Process t(c.args, {}, c.files);
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_TRUE(t.waitBootEnd()) << t.output();
    const size_t from = t.output().size();
    t.shell("ShowQuorvanePCOrfbusQk1Serc");
    ASSERT_TRUE(t.waitForOutput("m_lSercosIrq", 10000, from)) << t.output().substr(from);
    const std::string s = t.output().substr(from);
    EXPECT_NE(s.find("m_pSercosReg         = 0x00000000\n"), std::string::npos) << s;
    EXPECT_EQ(t.output().find("SIM/SERCOS2.INI: this board has no Sercos II ring controller") != std::string::npos,
              c.bRefused)
        << t.output();
    t.shell("exit");
    EXPECT_EQ(t.waitExit(20000), 0);
  }
}
