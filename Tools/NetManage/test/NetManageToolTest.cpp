// The tool's reading of what it is given: the card's key, and the
// announcements it hears, which come from anyone on the network.
#include "NetManageTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using netmanage::Announcement;

TEST(NetManageTool, TheDefaultCardCarriesAKeyAndABrokenOneIsNamed) {
  std::vector<uint8_t> key;
  std::string why;
  ASSERT_TRUE(netmanage::CardKey(TALO4_CARD_TEMPLATE, &key, &why)) << why;
  EXPECT_EQ(key.size(), netmanage::kKeyBytes);
  for (uint8_t b : key) EXPECT_NE(b, 0);

  char tmpl[] = "/tmp/talo4-netmanage-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  std::filesystem::create_directories(dir / "QSYSTEM");
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"[CmpOrim]\nNetManageKey=ABCD\n", "is no 59-byte hexadecimal key"},
      {"[Other]\nNetManageKey=00\n", "no [CmpOrim] NetManageKey"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / "QSYSTEM/talo4.cfg", std::ios::trunc) << c.text;
    key.clear();
    EXPECT_FALSE(netmanage::CardKey(dir.string(), &key, &why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(key.empty());
  }
  std::filesystem::remove_all(dir);
}

TEST(NetManageTool, OnlyAWholeAnnouncementIsRead) {
  std::vector<uint8_t> key(netmanage::kKeyBytes);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(0x41 + i);
  // A request's form with command 0 is an announcement's.
  const std::vector<uint8_t> good = netmanage::Request(key, netmanage::kEveryController, 0, {"00:11:22:33:44:55", "1"});
  Announcement a;
  std::string why;
  ASSERT_TRUE(netmanage::ParseAnnouncement(key, good, &a, &why)) << why;
  EXPECT_EQ(a.cells, (std::vector<std::string>{"", "00:11:22:33:44:55", "1"}));
  const struct {
    const char* what;
    std::vector<uint8_t> d;
  } bad[] = {
      {"one byte short", {good.begin(), good.end() - 1}},
      {"a byte changed", [&] { auto v = good; v[40] ^= 1; return v; }()},
      {"a request", netmanage::Request(key, netmanage::kEveryController, netmanage::kPublish, {})},
      {"ten bytes", {good.begin(), good.begin() + 10}},
  };
  for (const auto& c : bad) EXPECT_FALSE(netmanage::ParseAnnouncement(key, c.d, &a, &why)) << c.what;
}

}  // namespace
