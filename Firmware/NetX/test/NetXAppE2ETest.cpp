// The protocol firmware of a downloaded application's fieldbus
// connectors in a booted talo4 on a copy of the default card: the card's
// I/O driver example announces a PROFIBUS DP master and an EtherCAT slave,
// the loader component downloads their modules and writes board and
// channel into their parameters; a second download reattaches them; as
// boot project the EtherCAT slave's module names the right option slot.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

// Waits until talo4's output holds the text so many times.
bool WaitCount(const Talo4Process& t, const std::string& what, size_t n, int ms = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Count(t.output(), what) < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The lines of one slot in ShowNetXDevInfo's print: from its index to the
// next.
std::string SlotLines(const std::string& s, int iSlot) {
  const size_t at = s.rfind("lIndex = " + std::to_string(iSlot) + " ");
  if (at == std::string::npos) return "";
  const size_t end = s.find("lIndex = ", at + 1);
  return s.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

// The card's I/O driver example as boot project: at boot each of its two
// connectors gets its module; the main component's phase 5 names the
// right option slot's module; a download of the application afterwards
// reattaches both connectors to the modules loaded at boot.
TEST(NetXAppE2E, TheBootProjectsConnectorsGetTheirModulesAndADownloadReattachesThem) {
  char tmpl[] = "/tmp/talo4-netxboot-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(TALO4_NETXCARD_DESC, &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, work.string(), &err)) << err;
  std::vector<CardFile> files = UserCard();
  for (const auto& e : fs::directory_iterator(work)) {
    std::ifstream f(e.path(), std::ios::binary);
    files.push_back({e.path().filename().string(), std::string(std::istreambuf_iterator<char>(f), {})});
  }
  fs::remove_all(work);
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed(
      {{"CmpApp", "Application.1", desc.name}, {"CmpApp", desc.name + ".Start", "1"}}, files, &p, &port));
  Talo4Process& t = *p;
  ASSERT_TRUE(WaitCount(t, "Load netX-Firmware End", 2)) << t.output();
  EXPECT_EQ(Count(t.output(), "Load netX-Firmware Start"), 2u) << t.output();
  EXPECT_EQ(Count(t.output(), "Event EVTPARAM_BeforeCheckFirmware von IoDrvCifX angemeldet"), 1u) << t.output();

  size_t at = t.output().size();
  t.shell("ShowNetXDevInfo");
  ASSERT_TRUE(t.waitForOutputPast("=============ShowDevInstanceInfo=============", &at, 10000)) << t.output();
  const std::string s = t.output();
  const std::string s1 = SlotLines(s, 1), s2 = SlotLines(s, 2);
  EXPECT_NE(s1.find("PROFIBUS-Master"), std::string::npos) << s1;
  EXPECT_NE(s1.find("ChannelNumber: 1"), std::string::npos) << s1;
  EXPECT_NE(s1.find("UsedChannel: 0"), std::string::npos) << s1;
  EXPECT_NE(s2.find("unbekannter Typ 66"), std::string::npos) << s2;
  EXPECT_NE(s2.find("BordNumber: 1"), std::string::npos) << s2;

  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-login NetXCardApp var-read NetX.pbBoard var-read NetX.pbChannel "
                              "var-read NetX.ecsBoard var-read NetX.ecsChannel app-logout",
                       &out))
      << out;
  for (const char* pc : {"NetX.pbBoard = 0\n", "NetX.pbChannel = 1\n", "NetX.ecsBoard = 1\n", "NetX.ecsChannel = 0\n"})
    EXPECT_NE(out.find(pc), std::string::npos) << pc << "\n" << out;

  at = t.output().size();
  t.shell("ShowPar 0x3A010017");
  EXPECT_TRUE(t.waitForOutputPast("XQ-NE2.", &at, 10000)) << t.output().substr(at);
  // The on-board channel 1's module follows the controller's own text.
  t.shell("ShowPar 0x3A000050");
  EXPECT_TRUE(t.waitForOutputPast("/PBM=2.", &at, 10000)) << t.output().substr(at);

  // Downloaded again: the connectors take the slots loaded at boot.
  ASSERT_EQ(0, RunTool(port + "app-login NetXCardApp app-download netxcard app-start app-logout", &out))
      << out << t.output();
  ASSERT_TRUE(WaitCount(t, "Load netX-Firmware End", 4)) << t.output();
  at = t.output().size();
  t.shell("ShowNetXDevInfo");
  ASSERT_TRUE(t.waitForOutputPast("=============ShowDevInstanceInfo=============", &at, 10000)) << t.output();
  const std::string again = t.output();
  EXPECT_NE(SlotLines(again, 1).find("UsedChannel: 1"), std::string::npos) << SlotLines(again, 1);
  EXPECT_NE(SlotLines(again, 2).find("UsedChannel: 1"), std::string::npos) << SlotLines(again, 2);
  // No second module: channel 0 of the on-board netX stays without one.
  EXPECT_NE(SlotLines(again, 0).find("unbekannter Typ 0"), std::string::npos) << SlotLines(again, 0);
  ASSERT_EQ(0, RunTool(port + "app-login NetXCardApp var-read NetX.pbChannel var-read NetX.ecsBoard app-logout", &out))
      << out;
  EXPECT_NE(out.find("NetX.pbChannel = 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("NetX.ecsBoard = 1\n"), std::string::npos) << out;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(30000), 0);
}
