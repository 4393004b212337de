// Applications as two clients meet them over TCP, on the default card and
// the real clock: stopped by one client and started again, the counter of
// the other goes on; a download or a boot-project series whose client
// drops leaves the application that the next start runs; a boot project
// beside a checksum file of zeros is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "AppBuilder.h"
#include "AppOnlineUtil.h"
#include "OnlineApp.h"
#include "OnlineController.h"

using namespace talo4client;
using apponline::Counter;
using apponline::Counts;
namespace fs = std::filesystem;

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const appbuild::Image& CounterImage() {
  static appbuild::Image s_img;
  if (s_img.areas.empty()) {
    appbuild::AppDesc desc;
    std::string err;
    EXPECT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err)) << err;
    EXPECT_TRUE(appbuild::Build(desc, {}, &s_img, &err)) << err;
  }
  return s_img;
}

// Creates the counter and logs in to it: its session, 0 on failure.
uint32_t CreateAndLogIn(OnlineClient& c) {
  AppReply r;
  EXPECT_TRUE(AppCreate(c, "Counter", "", &r)) << c.Error();
  EXPECT_TRUE(r.Ok()) << r.result;
  AppLogin login;
  EXPECT_TRUE(AppLoginTo(c, "Counter", &r, &login)) << c.Error();
  EXPECT_TRUE(r.Ok()) << r.result;
  return login.session;
}

bool Download(OnlineClient& c, uint32_t session) {
  AppReply r;
  EXPECT_TRUE(AppDownloadContents(c, kAppDownload, appbuild::DownloadContents(CounterImage(), session, 4096), &r))
      << c.Error();
  EXPECT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags);
  return r.Ok();
}

// The files the card holds now, the settings file left out: the next
// start gets a settings file with its own port and the given settings.
std::vector<CardFile> CardNow(const Controller& ctl) {
  std::vector<CardFile> files;
  for (const auto& e : fs::recursive_directory_iterator(ctl.CardDir())) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), ctl.CardDir()).string();
    if (rel == "QSYSTEM/talo4.cfg") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    files.push_back({rel, ss.str()});
  }
  return files;
}

std::vector<CardSetting> Settings() { return {{"CmpLog", "Logger.0.Filter", "0x1f"}}; }

// The counter registered as boot project and started with the controller.
std::vector<CardSetting> Registered() {
  std::vector<CardSetting> s = Settings();
  s.push_back({"CmpApp", "Application.1", "Counter"});
  s.push_back({"CmpApp", "Counter.Start", "1"});
  return s;
}

// Created, downloaded and started by the client: its session, 0 on failure.
uint32_t RunningCounter(OnlineClient& c) {
  uint32_t session = CreateAndLogIn(c);
  AppReply r;
  if (!Download(c, session) || !AppStartStop(c, kAppStart, session, &r) || !r.Ok()) return 0;
  return session;
}

// talo4 again on what the card holds now: the counter loaded, started and counting.
void ExpectCountingAfterRestart(const Controller& before) {
  Controller ctl(Registered(), CardNow(before));
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  EXPECT_TRUE(ctl.WaitLogged("Application <app>Counter</app> started")) << ctl.Output();
  auto c = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(c);
  EXPECT_TRUE(Counts(*c)) << ctl.Output();
}

TEST(CmpAppClientsE2E, StoppedByAnotherClientForThreeHundredMillisecondsItCountsAgainOnceStarted) {
  Controller ctl(Settings());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(a);
  uint32_t session = RunningCounter(*a);
  ASSERT_NE(0u, session);
  ASSERT_TRUE(Counts(*a));
  AppReply r;

  auto b = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(b);
  AppLogin login;
  ASSERT_TRUE(AppLoginTo(*b, "Counter", &r, &login));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppStartStop(*b, kAppStop, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  uint32_t stopped = Counter(*a);
  Pause(300);
  EXPECT_EQ(stopped, Counter(*a)) << "stopped";
  ASSERT_TRUE(AppStartStop(*b, kAppStart, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  // The second client drops without a word; the first still sees it count.
  b.reset();
  EXPECT_TRUE(Counts(*a)) << "counts again after the start";
  AppState st;
  ASSERT_TRUE(AppReadState(*a, session, &r, &st));
  EXPECT_EQ(1u, st.state);
}

TEST(CmpAppClientsE2E, ADownloadWhoseClientDropsLeavesTheNextClientsApplicationToTheRestart) {
  Controller ctl(Settings());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  {
    auto a = apponline::OpenAsEveryone(ctl.Port());
    ASSERT_TRUE(a);
    uint32_t session = CreateAndLogIn(*a);
    std::vector<Bytes> parts = appbuild::DownloadContents(CounterImage(), session, 1024);
    ASSERT_GT(parts.size(), 3u);
    AppReply r;
    std::vector<Bytes> third(parts.begin(), parts.begin() + static_cast<long>(parts.size() / 3));
    ASSERT_TRUE(AppDownloadContents(*a, kAppDownload, third, &r)) << a->Error();
    ASSERT_TRUE(r.Ok()) << r.result;
  }
  ASSERT_TRUE(ctl.WaitLogged("Download of application <app>Counter</app> ended: its client has gone"))
      << ctl.Output();
  EXPECT_FALSE(fs::exists(ctl.CardDir() + "/Counter.ap_"));

  auto b = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(b);
  ASSERT_TRUE(Download(*b, CreateAndLogIn(*b)));
  b.reset();
  ExpectCountingAfterRestart(ctl);
}

TEST(CmpAppClientsE2E, ABootprojectSeriesWhoseClientDropsLeavesThePreviousBootproject) {
  Controller ctl(Settings());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(a);
  ASSERT_NE(0u, RunningCounter(*a));
  AppReply r;
  std::string before;
  {
    std::ifstream in(ctl.CardDir() + "/Counter.app", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    before = ss.str();
  }
  ASSERT_FALSE(before.empty());
  // The first request of the series, then the client drops.
  auto b = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(b);
  AppLogin login;
  ASSERT_TRUE(AppLoginTo(*b, "Counter", &r, &login));
  Bytes first = appbuild::Container(0x81, appbuild::DataTag(0x11, 2, Le32(login.session)));
  ASSERT_TRUE(AppCreateBootprojectRequest(*b, first, &r)) << b->Error();
  EXPECT_TRUE(fs::exists(ctl.CardDir() + "/Counter.ap_")) << "written aside";
  b.reset();
  ASSERT_TRUE(ctl.WaitLogged("Creating bootproject for application <app>Counter</app> ended: its client has gone"))
      << ctl.Output();
  EXPECT_FALSE(fs::exists(ctl.CardDir() + "/Counter.ap_"));
  EXPECT_TRUE(Counts(*a)) << "the running application goes on";
  ExpectCountingAfterRestart(ctl);
}

TEST(CmpAppClientsE2E, AnAlteredBootprojectBesideAChecksumFileOfZerosIsRefused) {
  appbuild::Bytes app = appbuild::BootProject(CounterImage(), appbuild::BootOptions());
  app[app.size() - 5] ^= 0x40;
  Controller ctl(Registered(), {{"Counter.app", std::string(app.begin(), app.end())},
                                {"Counter.crc", std::string(16, '\0')}});
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  EXPECT_TRUE(ctl.WaitLogged("Bootproject <boot>Counter</boot> corrupt. CRC mismatch")) << ctl.Output();
  EXPECT_FALSE(ctl.Logged("Application <app>Counter</app> started"));
  auto c = apponline::OpenAsEveryone(ctl.Port());
  ASSERT_TRUE(c);
  AppReply r;
  std::vector<AppEntry> apps;
  ASSERT_TRUE(AppListAll(*c, kAppList, &r, &apps));
  EXPECT_TRUE(apps.empty());
}

}  // namespace
