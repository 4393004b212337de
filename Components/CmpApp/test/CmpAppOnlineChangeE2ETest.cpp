// An online change end to end: talo4 on a temporary card with users,
// reached over TCP by the stand-in client. A counting application built
// by the stand-in builder runs while a changed build of it is switched in:
// the count goes on from where it was, in the new build's steps, and the
// application never stops.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppBuilder.h"
#include "OnlineApp.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

// The data area is kept across downloads; the changed build runs its code
// from area 2 and counts in thousands.
std::string Desc(int iCodeArea) {
  return "application OcCounter\n"
         "area " + std::to_string(iCodeArea) + " code\n"
         "area 1 0x101\n"
         "source oc.c\n"
         "task MainTask kind=cyclic interval=2000 priority=5 watchdog=1000000 body=oc_cycle\n"
         "init oc_init\n";
}
std::string Source(int iStep) {
  return "#include \"talo4app.h\"\n"
         "uint32_t counter;\n"
         "void oc_init(void) { counter = 0; }\n"
         "void oc_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter += " + std::to_string(iStep) + "; }\n";
}

bool BuildCounter(int iCodeArea, int iStep, appbuild::Image* pImg) {
  auto dir = std::filesystem::temp_directory_path() / ("talo4-oce2e-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "oc.c") << Source(iStep);
  appbuild::AppDesc desc;
  std::string err;
  bool ok = appbuild::ParseDesc(Desc(iCodeArea), dir.string(), &desc, &err) && appbuild::Build(desc, {}, pImg, &err);
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(ok) << err;
  return ok;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The counter once it passed a value, read every 20 ms for up to 4 s.
uint32_t CountedPast(OnlineClient& c, uint32_t at, uint32_t value) {
  uint32_t v = Word(c, at);
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       v <= value && std::chrono::steady_clock::now() < until;) {
    Pause(20);
    v = Word(c, at);
  }
  return v;
}

TEST(CmpAppOnlineChangeE2E, ARunningApplicationSwitchesToItsChangedBuild) {
  appbuild::Image v1, v2;
  ASSERT_TRUE(BuildCounter(0, 1, &v1));
  ASSERT_TRUE(BuildCounter(2, 1000, &v2));
  ASSERT_EQ(v1.symbols.at("counter").offset, v2.symbols.at("counter").offset) << "the same data layout";
  Controller ctl({{"CmpLog", "Logger.0.Filter", "0x1f"}, {"CmpIecTask", "Simple_Cycle", "1"}}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto c = OpenAsAlice(ctl);
  ASSERT_TRUE(c);
  AppReply r;
  ASSERT_TRUE(AppCreate(*c, "OcCounter", "", &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result;
  AppLogin login;
  ASSERT_TRUE(AppLoginTo(*c, "OcCounter", &r, &login));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(v1, login.session), &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags);
  uint32_t base = AreaAddress(ctl, "OcCounter", 1);
  ASSERT_NE(0u, base);
  const uint32_t counterAt = base + v1.symbols.at("counter").offset;
  ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  uint32_t before = CountedPast(*c, counterAt, 5);
  ASSERT_GT(before, 5u) << "the first build counts";
  ASSERT_LT(before, 1000u);

  // The change, in two requests, while the task runs every 2 ms.
  std::vector<Bytes> contents = appbuild::OnlineChangeContents(v2, login.session, 1000);
  ASSERT_GE(contents.size(), 2u);
  ASSERT_TRUE(AppDownloadContents(*c, kAppOnlineChange, contents, &r)) << c->Error();
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification << "\n" << FormatTags(r.tags);
  EXPECT_EQ(base, AreaAddress(ctl, "OcCounter", 1)) << "the data stayed in place";

  // Every cycle after the switch adds a thousand to what the first build counted.
  uint32_t a = CountedPast(*c, counterAt, before + 2000);
  uint32_t b = CountedPast(*c, counterAt, a + 2000);
  EXPECT_GT(a, before + 2000);
  EXPECT_LT(a % 1000, before + 200) << "the count went on from the first build's";
  EXPECT_EQ(0u, (b - a) % 1000) << "the new build counts in thousands";
  AppState st;
  ASSERT_TRUE(AppReadState(*c, login.session, &r, &st));
  EXPECT_EQ(1u, st.state) << "the application kept running";
  EXPECT_EQ(0u, st.operatingState & 0x24) << "no online change or exception left";

  ASSERT_TRUE(AppStartStop(*c, kAppStop, login.session, &r));
  EXPECT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppLogout(*c, login.session, &r));
  ASSERT_TRUE(AppDelete(*c, "OcCounter", &r));
  EXPECT_TRUE(r.Ok()) << r.result;
  c->CloseChannel();
}

}  // namespace
