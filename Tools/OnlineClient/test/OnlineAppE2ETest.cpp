// The application services end to end: talo4 on a temporary card with
// users, reached over TCP by the stand-in client on one channel after a
// device login. An application built by the stand-in builder is created,
// logged in to, downloaded in three requests, started, watched counting,
// stopped and reset cold; sessions end with their channel; talo4-online
// runs the same commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "AppBuilder.h"
#include "OnlineApp.h"
#include "OnlineController.h"
#include "OnlineFile.h"

using namespace talo4client;

namespace {

// Counts its cycles; global init (download, reset) starts it again and
// counts itself.
const char kDesc[] =
    "application E2eCounter\n"
    "area 0 code\n"
    "area 1 data\n"
    "source e2e.c\n"
    "task MainTask kind=cyclic interval=10000 priority=5 watchdog=1000000 body=e2e_cycle\n"
    "init e2e_init\n"
    "property version Version 1.2.3.4\n"
    "property text Project E2eCounter\n"
    "property text Title \"End to end\"\n"
    "property text Author talo4\n"
    "property text Description \"Counts\"\n"
    "info 1 E2eCounter\n"
    "info 3 9\n";
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "uint32_t counter = 77;\n"
    "uint32_t inits;\n"
    "void e2e_init(void) { counter = 0; inits++; }\n"
    "void e2e_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter++; }\n";

// The description and its source in a folder of their own, removed at the
// end of the test.
struct CounterFiles {
  std::filesystem::path dir;
  explicit CounterFiles(const std::string& desc = kDesc) {
    dir = std::filesystem::temp_directory_path() / ("talo4-appe2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "e2e.c") << kSource;
    std::ofstream(dir / "e2e.app") << desc;
  }
  ~CounterFiles() { std::filesystem::remove_all(dir); }
  std::string Desc() const { return (dir / "e2e.app").string(); }
};

bool BuildCounter(appbuild::Image* pImg, const std::string& text = kDesc) {
  CounterFiles files(text);
  appbuild::AppDesc desc;
  std::string err;
  bool ok = appbuild::LoadDesc(files.Desc(), &desc, &err) && appbuild::Build(desc, {}, pImg, &err);
  EXPECT_TRUE(ok) << err;
  return ok;
}

// Debug entries on the console name the areas' addresses. The builder's
// task code runs its program whatever the application's state: the
// default card has the task manager leave out the cycles of stopped
// applications itself.
std::vector<CardSetting> Settings() { return {{"CmpLog", "Logger.0.Filter", "0x1f"}}; }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST(OnlineAppE2E, CreateLoginDownloadStartCountStopAndColdReset) {
  appbuild::Image img;
  ASSERT_TRUE(BuildCounter(&img));
  ASSERT_EQ(1u, img.symbols.count("counter"));
  const appbuild::Ref counterRef = img.symbols["counter"];
  const appbuild::Ref initsRef = img.symbols["inits"];
  Controller ctl(Settings(), UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = OpenAsAlice(ctl);
  ASSERT_TRUE(c);

  AppReply r;
  ASSERT_TRUE(AppCreate(*c, "E2eCounter", "", &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification;
  AppLogin login;
  ASSERT_TRUE(AppLoginTo(*c, "E2eCounter", &r, &login));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_NE(0u, login.session);

  // Three requests: the last one finishes.
  std::vector<Bytes> contents;
  for (uint32_t max = 256; max < 1u << 20 && contents.size() != 3; max += 64)
    contents = appbuild::DownloadContents(img, login.session, max);
  ASSERT_EQ(3u, contents.size());
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, contents, &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification << "\n" << FormatTags(r.tags);

  uint32_t base = AreaAddress(ctl, "E2eCounter", counterRef.area);
  ASSERT_NE(0u, base) << "the area's address is logged";
  const uint32_t counterAt = base + counterRef.offset, initsAt = base + initsRef.offset;
  uint16_t area = 0;
  uint32_t offset = 0;
  ASSERT_TRUE(AppAreaOffsetOf(*c, login.session, counterAt, &r, &area, &offset));
  EXPECT_EQ(counterRef.area, area);
  EXPECT_EQ(counterRef.offset, offset);
  EXPECT_EQ(0u, Word(*c, counterAt)) << "global init ran at the download's end";
  uint32_t initsAfterDownload = Word(*c, initsAt);
  EXPECT_GE(initsAfterDownload, 1u);

  ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  AppState st;
  ASSERT_TRUE(AppReadState(*c, login.session, &r, &st));
  EXPECT_EQ(1u, st.state);
  uint32_t first = Word(*c, counterAt);
  uint32_t later = first;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       later <= first + 2 && std::chrono::steady_clock::now() < until;) {
    Pause(20);
    later = Word(*c, counterAt);
  }
  EXPECT_GT(later, first + 2) << "the task counts";

  ASSERT_TRUE(AppStartStop(*c, kAppStop, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppReadState(*c, login.session, &r, &st));
  EXPECT_EQ(2u, st.state);
  uint32_t stopped = Word(*c, counterAt);
  EXPECT_GT(stopped, 0u);
  Pause(100);
  EXPECT_EQ(stopped, Word(*c, counterAt)) << "stopped tasks do not count";

  ASSERT_TRUE(AppResetTo(*c, login.session, kResetCold, &r));
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification;
  EXPECT_EQ(0u, Word(*c, counterAt)) << "the cold reset ran global init";
  EXPECT_EQ(initsAfterDownload + 1, Word(*c, initsAt));
  ASSERT_TRUE(AppReadState(*c, login.session, &r, &st));
  EXPECT_EQ(2u, st.state) << "a reset leaves the application stopped";

  // What a programming system reads of it afterwards.
  std::vector<AppEntry> apps;
  ASSERT_TRUE(AppListAll(*c, kAppListWithState, &r, &apps));
  ASSERT_EQ(1u, apps.size());
  EXPECT_EQ("E2eCounter", apps[0].name);
  EXPECT_EQ(2u, apps[0].state);
  std::vector<AppInfoItem> items;
  ASSERT_TRUE(AppReadInfo(*c, kAppProjectInfo, "", &r, &items)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags);
  ASSERT_EQ(5u, items.size());
  EXPECT_EQ("E2eCounter", items[0].text);
  EXPECT_EQ("End to end", items[1].text);
  EXPECT_EQ("1.2.3.4", items[4].text);
  items.clear();
  ASSERT_TRUE(AppReadInfo(*c, kAppInfo, "E2eCounter", &r, &items));
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ("E2eCounter", items[0].text);
  EXPECT_EQ(9u, items[1].number);

  ASSERT_TRUE(AppLogout(*c, login.session, &r));
  EXPECT_TRUE(r.Ok());
  ASSERT_TRUE(AppDelete(*c, "E2eCounter", &r));
  EXPECT_TRUE(r.Ok()) << r.result;
  c->CloseChannel();
}

// A client that drops its connection leaves no application session
// behind; another client on its own channel sees that.
TEST(OnlineAppE2E, SessionsEndWithTheirChannel) {
  Controller ctl({}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = OpenAsAlice(ctl);
  auto b = OpenAsAlice(ctl);
  ASSERT_TRUE(a && b);
  AppReply r;
  ASSERT_TRUE(AppCreate(*a, "Shared", "", &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  AppLogin la, lb;
  ASSERT_TRUE(AppLoginTo(*a, "Shared", &r, &la));
  ASSERT_TRUE(r.Ok());
  ASSERT_TRUE(AppLoginTo(*b, "Nope", &r, &lb));
  EXPECT_TRUE(r.bResult && r.result == 0x0500) << "unknown name";
  ASSERT_TRUE(AppLoginTo(*b, "Shared", &r, &lb));
  ASSERT_TRUE(r.Ok());
  EXPECT_NE(la.session, lb.session);

  // b may name a's session: while it lives the application answers that
  // it has no program, once the channel went that nobody is logged in.
  AppState st;
  ASSERT_TRUE(AppReadState(*b, la.session, &r, &st));
  EXPECT_EQ(0x0504, r.result);
  // Only a's channel logs a's session out.
  ASSERT_TRUE(AppLogout(*b, la.session, &r));
  EXPECT_EQ(0x0502, r.result);
  ASSERT_TRUE(AppReadState(*b, la.session, &r, &st));
  EXPECT_EQ(0x0504, r.result) << "a's session stays";
  a->Disconnect();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       r.result != 0x0502 && std::chrono::steady_clock::now() < until;) {
    Pause(20);
    ASSERT_TRUE(AppReadState(*b, la.session, &r, &st)) << b->Error();
  }
  EXPECT_EQ(0x0502, r.result);
  ASSERT_TRUE(AppReadState(*b, lb.session, &r, &st));
  EXPECT_EQ(0x0504, r.result) << "b's own session stays";
  b->CloseChannel();
}

// Logins and logouts on one channel, of the device and of the
// application, give their sessions' places back; a login that finds the
// channel full is refused and ends no other session.
TEST(OnlineAppE2E, LoginsAndLogoutsNeverEndTheChannelsSessions) {
  appbuild::Image img;
  ASSERT_TRUE(BuildCounter(&img));
  Controller ctl({}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = OpenAsAlice(ctl);
  ASSERT_TRUE(c);
  const uint32_t working = c->SessionId();
  AppReply r;
  ASSERT_TRUE(AppCreate(*c, "E2eCounter", "", &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  AppLogin login;
  ASSERT_TRUE(AppLoginTo(*c, "E2eCounter", &r, &login));
  ASSERT_TRUE(r.Ok()) << r.result;
  for (int i = 0; i < 20; i++) {
    LoginReply lr;
    ASSERT_TRUE(c->Login("alice", "secret1", &lr)) << c->Error();
    ASSERT_TRUE(lr.LoggedIn()) << i << ": " << lr.result;
    uint16_t result = 0xFFFF;
    ASSERT_TRUE(c->Logout(&result));
    EXPECT_EQ(0, result) << i;
    c->SetSessionId(working);
    AppLogin extra;
    ASSERT_TRUE(AppLoginTo(*c, "E2eCounter", &r, &extra));
    ASSERT_TRUE(r.Ok()) << i << ": " << r.result;
    ASSERT_TRUE(AppLogout(*c, extra.session, &r));
    EXPECT_TRUE(r.Ok()) << i << ": " << r.result;
  }
  std::vector<Bytes> contents = appbuild::DownloadContents(img, login.session, 1u << 20);
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, contents, &r)) << c->Error();
  EXPECT_TRUE(r.Ok()) << r.result << " " << r.notification;

  // Logins kept open fill the channel; the next one is refused.
  LoginReply lr;
  int n = 0;
  for (; n < 20; n++) {
    ASSERT_TRUE(c->Login("alice", "secret1", &lr)) << c->Error();
    if (!lr.LoggedIn()) break;
  }
  EXPECT_LT(n, 20);
  EXPECT_EQ(17, lr.result);
  EXPECT_FALSE(lr.bRefused);
  c->SetSessionId(working);
  AppState st;
  ASSERT_TRUE(AppReadState(*c, login.session, &r, &st));
  EXPECT_TRUE(r.Ok()) << "the application session stays: " << r.result;
}

// More applications than a page of the list: the client pages through them.
TEST(OnlineAppE2E, ListsPageThroughTheApplications) {
  Controller ctl({}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = OpenAsAlice(ctl);
  ASSERT_TRUE(c);
  AppReply r;
  std::vector<std::string> names;
  for (int i = 0; i < 11; i++) {
    names.push_back("App" + std::to_string(i));
    ASSERT_TRUE(AppCreate(*c, names.back(), i == 10 ? "App0" : "", &r)) << c->Error();
    ASSERT_TRUE(r.Ok()) << names.back() << " " << r.result;
  }
  for (uint16_t service : {kAppList, kAppListWithState}) {
    std::vector<AppEntry> apps;
    ASSERT_TRUE(AppListAll(*c, service, &r, &apps));
    ASSERT_EQ(names.size(), apps.size()) << service;
    for (size_t i = 0; i < apps.size(); i++) {
      EXPECT_EQ(names[i], apps[i].name);
      if (service == kAppListWithState) { EXPECT_EQ(2u, apps[i].state) << "created stopped"; }
    }
  }
  std::vector<AppEntry> page;
  ASSERT_TRUE(AppListPage(*c, kAppList, 2, 4, false, &r, &page));
  ASSERT_EQ(2u, page.size());
  EXPECT_EQ("App2", page[0].name);
  EXPECT_EQ("App3", page[1].name);
  c->CloseChannel();
}

// talo4-online: a command for each service, one channel for the run.
TEST(OnlineAppE2E, ToolRunsTheApplicationCommands) {
  Controller ctl({}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  std::string out;
  int status = RunTool("--port " + std::to_string(ctl.Port()) +
                           " login alice secret1 app-create Tool app-create Derived Tool app-login Tool app-state"
                           " app-list app-states app-info Tool app-reinit Tool app-logout app-delete Derived",
                       &out);
  EXPECT_NE(std::string::npos, out.find("app-create \"Tool\": result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("app-create \"Derived\": result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("app-login \"Tool\": session 0x")) << out;
  EXPECT_NE(std::string::npos, out.find("app-state: result 1284")) << out;
  EXPECT_NE(std::string::npos, out.find("app-list: 2 applications")) << out;
  EXPECT_NE(std::string::npos, out.find("app-info: result 1284")) << out;
  EXPECT_NE(std::string::npos, out.find("app-reinit \"Tool\": result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("app-delete \"Derived\": result 0")) << out;
  EXPECT_EQ(1, status) << "the state of an application without program is refused";
}

// A whole run of the tool: a description downloaded in requests of about
// 1 KB, started, stopped, reset, changed online and logged out of.
TEST(OnlineAppE2E, ToolDownloadsAndRunsAnApplication) {
  CounterFiles files;
  Controller ctl(Settings(), UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  std::string out;
  int status = RunTool("--port " + std::to_string(ctl.Port()) +
                           " login alice secret1 app-create E2eCounter app-login E2eCounter app-download " +
                           files.Desc() + " 1000 app-start app-state app-stop app-reset cold app-onlinechange " +
                           files.Desc() + " app-projectinfo app-logout",
                       &out);
  EXPECT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("app-download: result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("app-state: run (1)")) << out;
  EXPECT_NE(std::string::npos, out.find("app-stop: result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("app-reset cold: result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("app-onlinechange: result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("project: E2eCounter\ntitle: End to end\nauthor: talo4\n"
                                        "description: Counts\nversion: 1.2.3.4\napp-projectinfo: result 0"))
      << out;
}


// On a card where cyclic tasks time their interval themselves, an
// application whose task waits for a first cycle 30 s away is deleted at
// once: the delete wakes the task out of its wait instead of waiting for
// the time-out (20 s) and then killing it.
TEST(OnlineAppE2E, DeletingAnApplicationEndsASelfTimedTaskBeforeItsFirstCycle) {
  std::string desc = kDesc;
  const std::string from = "interval=10000 ", to = "interval=30000000 ";
  desc.replace(desc.find(from), from.size(), to);
  appbuild::Image img;
  ASSERT_TRUE(BuildCounter(&img, desc));
  const appbuild::Ref counterRef = img.symbols["counter"];
  std::vector<CardSetting> settings = Settings();
  settings.push_back({"SysTimer", "VxWorks.TimerMode", "OneShot"});
  Controller ctl(settings, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = OpenAsAlice(ctl);
  ASSERT_TRUE(c);
  AppReply r;
  ASSERT_TRUE(AppCreate(*c, "E2eCounter", "", &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result;
  AppLogin login;
  ASSERT_TRUE(AppLoginTo(*c, "E2eCounter", &r, &login));
  ASSERT_TRUE(r.Ok()) << r.result;
  std::vector<Bytes> contents = appbuild::DownloadContents(img, login.session, 1u << 20);
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, contents, &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification;
  ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  uint32_t base = AreaAddress(ctl, "E2eCounter", counterRef.area);
  ASSERT_NE(0u, base);
  EXPECT_EQ(0u, Word(*c, base + counterRef.offset)) << "no cycle yet";
  ASSERT_TRUE(AppLogout(*c, login.session, &r));

  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(AppDelete(*c, "E2eCounter", &r)) << c->Error();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_TRUE(r.Ok()) << r.result;
  // Well below the 20 s the delete gives the task, whatever the host's load.
  EXPECT_LT(took, std::chrono::seconds(10))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  std::vector<AppEntry> apps;
  ASSERT_TRUE(AppListAll(*c, kAppListWithState, &r, &apps));
  EXPECT_TRUE(apps.empty());
  c->CloseChannel();
}
