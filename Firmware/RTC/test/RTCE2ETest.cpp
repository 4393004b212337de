// The controller's calendar in a booted talo4: message log entries carry
// the date from the board's CMOS clock, which starts from the host clock;
// on hardware type 1 the clock is not set; a date an application sets
// survives a kill in the battery-backed chip. The host's clock is never
// touched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The message log saved as <name>.MEL once it holds the text; the text
// is logged again until the logger exists and takes it.
std::string SavedLog(Talo4Process& t, const std::string& cardDir, const std::string& name, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string log;
  while (std::chrono::steady_clock::now() < until) {
    t.shell("MsgLogInsert \"" + text + "\"");
    t.shell("MsgLogSave \"" + name + "\", 0");
    for (int i = 0; i < 10; i++) {
      log = Slurp(fs::path(cardDir) / (name + ".MEL"));
      if (log.find(";" + text) != std::string::npos) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return log;
}

// The log line holding the text.
std::string LineWith(const std::string& log, const std::string& text) {
  const size_t at = log.find(";" + text);
  if (at == std::string::npos) return "";
  const size_t begin = log.rfind('\n', at);
  return log.substr(begin == std::string::npos ? 0 : begin + 1, at - (begin == std::string::npos ? 0 : begin + 1));
}

// True when the line's time of day is one of the UTC seconds [from, to].
bool StampedWithin(const std::string& line, time_t from, time_t to) {
  for (time_t t = from; t <= to; t++) {
    struct tm g;
    gmtime_r(&t, &g);
    char ac[40];
    snprintf(ac, sizeof ac, "%02d.", g.tm_mday);
    char acTime[16];
    snprintf(acTime, sizeof acTime, " %02d:%02d:%02d.", g.tm_hour, g.tm_min, g.tm_sec);
    if (line.find(ac) != std::string::npos && line.find(std::to_string(g.tm_year + 1900)) != std::string::npos &&
        line.find(acTime) != std::string::npos)
      return true;
  }
  return false;
}

// Logs numbered texts until one is stamped with a date the registry's
// clock gave (not 1970, which entries before its start carry); that line.
std::string StampedLine(Talo4Process& t, const std::string& cardDir, const std::string& name,
                        const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  for (int i = 0; std::chrono::steady_clock::now() < until; i++) {
    const std::string numbered = text + std::to_string(i);
    line = LineWith(SavedLog(t, cardDir, name, numbered), numbered);
    if (!line.empty() && line.find(" 1970 ") == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return line;
}

// The calendar seconds ShowTime prints for time(0).
long ShownTime(Talo4Process& t) {
  const size_t before = t.output().size();
  t.shell("ShowTime");
  const std::string out = t.output().substr(before) + t.shell("");
  const size_t at = out.find("time(0) ");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + 8));
}

// Waits until the calendar shows at least the time; the last shown.
long WaitShownTime(Talo4Process& t, long lAtLeast) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  long l = -1;
  while (std::chrono::steady_clock::now() < until) {
    l = ShownTime(t);
    if (l >= lAtLeast) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return l;
}

std::string ToText(const appbuild::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(RTCE2E, LogEntriesCarryTheDateOfTheBoardsClock) {
  const time_t before = ::time(nullptr);
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The boot's registry loads the board's clock.
  ASSERT_GE(WaitShownTime(t, before), before) << t.output();
  const std::string line = StampedLine(t, t.cardDir(), "CLK", "k");
  const time_t after = ::time(nullptr);
  EXPECT_TRUE(StampedWithin(line, before, after)) << line;
  const long lShown = ShownTime(t);
  EXPECT_GE(lShown, before);
  EXPECT_LE(lShown, ::time(nullptr) + 1);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(RTCE2E, HardwareTypeOneKeepsTheBusCycleClockNotSet) {
  Talo4Process t({"--hwtype", "1"});
  ASSERT_TRUE(t.started()) << t.output();
  const std::string line = LineWith(SavedLog(t, t.cardDir(), "CLK1", "k1"), "k1");
  EXPECT_NE(std::string::npos, line.find("01.Jan 1970")) << line;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

// The runtime's clock and the controller's are one: an application sets
// it, talo4 is killed, and the next start reads the date back from the
// chip, gone on by the host's seconds since.
TEST(RTCE2E, ADateSetByAnApplicationSurvivesAKill) {
  const char kSource[] =
      "#include \"talo4app.h\"\n"
      "TALO4_EXTERNAL(systimertcset);\n"
      "void clk_init(void) {\n"
      "  struct { uint32_t utc; int32_t result; } r = {1893456000u, -1};\n"
      "  TALO4_CALL(systimertcset, &r);\n"
      "}\n";
  const char kDesc[] = "application SetClock\nsource clk.c\ninit clk_init\nexternal systimertcset\n";
  TempCard card;
  std::ofstream(fs::path(card.workDir()) / "clk.c") << kSource;
  appbuild::AppDesc desc;
  std::string err;
  ASSERT_TRUE(appbuild::ParseDesc(kDesc, card.workDir(), &desc, &err)) << err;
  appbuild::Image img;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  std::ofstream(fs::path(card.cardDir()) / "SetClock.app", std::ios::binary) << ToText(app);
  std::ofstream(fs::path(card.cardDir()) / "SetClock.crc", std::ios::binary)
      << ToText(appbuild::CrcFile(app, "SetClock"));
  const std::string cfg = card.cardDir() + "/QSYSTEM/talo4.cfg";
  ASSERT_TRUE(SetIniValue(cfg, "CmpApp", "Application.1", "SetClock"));
  const std::vector<std::string> args = {"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"};
  const time_t kSet = 1893456000;  // 2030-01-01 00:00:00 UTC
  time_t set = 0;
  {
    Talo4Process t(args);
    ASSERT_TRUE(t.started()) << t.output();
    const long lShown = WaitShownTime(t, kSet);
    set = ::time(nullptr);
    ASSERT_GE(lShown, kSet) << t.output();
    // Killed once the boot is through: the next start is a full one.
    EXPECT_NE(std::string::npos, StampedLine(t, card.cardDir(), "CLK1", "k").find("2030"));
    t.kill(SIGKILL);
    t.waitExit(20000);
  }
  // The next start must not set the date again.
  fs::remove(fs::path(card.cardDir()) / "SetClock.app");
  ASSERT_TRUE(SetIniValue(cfg, "CmpApp", "Application.1", ""));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Talo4Process t(args);
  ASSERT_TRUE(t.started()) << t.output();
  const long lShown = WaitShownTime(t, kSet);
  const time_t elapsed = ::time(nullptr) - set;
  EXPECT_GE(lShown, kSet + 1) << t.output();
  EXPECT_LE(lShown, kSet + elapsed + 2) << t.output();
  const std::string line = StampedLine(t, card.cardDir(), "CLK2", "k");
  EXPECT_NE(std::string::npos, line.find("2030")) << line;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

namespace {

// The log line of the shell's test diagnosis, once the log holds one
// stamped with the year.
std::string DiagnosisLine(Talo4Process& t, const std::string& cardDir, const std::string& year) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  while (std::chrono::steady_clock::now() < until) {
    t.shell("MsgLogSave \"DIAG\", 0");
    line = LineWith(Slurp(fs::path(cardDir) / "DIAG.MEL"), "1234567890;");
    if (line.find(year) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return line;
}

// Started on the card, its boot through (log entries carry the chip's date).
std::unique_ptr<Talo4Process> Booted(const TempCard& card) {
  auto p = std::make_unique<Talo4Process>(
      std::vector<std::string>{"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  if (p->started()) StampedLine(*p, card.cardDir(), "BOOT", "b");
  return p;
}

}  // namespace

// The runtime's set, from the shell while talo4 runs, reaches every clock
// at once: the next message-log entry and the next diagnosis carry the new
// date, and so does the next start.
TEST(RTCE2E, ADateSetWhileRunningReachesEveryClock) {
  const time_t kSet = 1893456000;  // 2030-01-01 00:00:00 UTC
  TempCard card;
  {
    auto p = Booted(card);
    Talo4Process& t = *p;
    ASSERT_TRUE(t.started()) << t.output();
    ASSERT_EQ(t.shell("SysTimeRtcSet 1893456000"), "value = 0 = 0x0\n");
    EXPECT_GE(ShownTime(t), kSet);
    EXPECT_NE(std::string::npos, StampedLine(t, card.cardDir(), "SET", "k").find(" 2030 "));
    ASSERT_EQ(t.shell("ExecTestInsertMsg"), "value = 0 = 0x0\n");
    const std::string line = DiagnosisLine(t, card.cardDir(), " 2030 ");
    EXPECT_NE(std::string::npos, line.find(" 2030 ")) << line;
    t.closeConsole();
    EXPECT_EQ(0, t.waitExit(20000)) << t.output();
  }
  auto p = Booted(card);
  Talo4Process& t = *p;
  ASSERT_TRUE(t.started()) << t.output();
  EXPECT_GE(WaitShownTime(t, kSet), kSet);
  EXPECT_NE(std::string::npos, StampedLine(t, card.cardDir(), "NEXT", "k").find(" 2030 "));
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

// The chip keeps two digits of the year (read back as 1970 to 2069): a
// later date is refused with an error and changes nothing; the last
// minutes of 2069 are kept across a restart.
TEST(RTCE2E, ADateTheChipCannotHoldIsRefused) {
  TempCard card;
  const time_t kLast = 3155759880;  // 2069-12-31 23:58:00 UTC: room for a slow restart
  time_t set = 0;
  {
    auto p = Booted(card);
    Talo4Process& t = *p;
    ASSERT_TRUE(t.started()) << t.output();
    const time_t before = ::time(nullptr);
    const long lBefore = ShownTime(t);
    EXPECT_EQ(t.shell("SysTimeRtcSet 3313526400"), "value = 2 = 0x2\n");  // 2075
    // The clock runs on as it was.
    const long lShown = ShownTime(t);
    EXPECT_GE(lShown, lBefore);
    EXPECT_LE(lShown, lBefore + (::time(nullptr) - before) + 2);
    ASSERT_EQ(t.shell("SysTimeRtcSet 3155759880"), "value = 0 = 0x0\n");
    set = ::time(nullptr);
    EXPECT_GE(ShownTime(t), kLast);
    t.closeConsole();
    EXPECT_EQ(0, t.waitExit(20000)) << t.output();
  }
  auto p = Booted(card);
  Talo4Process& t = *p;
  ASSERT_TRUE(t.started()) << t.output();
  const long lShown = WaitShownTime(t, kLast);
  EXPECT_GE(lShown, kLast);
  EXPECT_LE(lShown, kLast + (::time(nullptr) - set) + 2);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
