// Diagnosis messages in the message log carry the time they were raised:
// the bus's run-up with the ring example as boot project, its phase
// messages against the phase times of the bus's configuration report.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Milliseconds of the day of the first "hh:mm:ss.mmm" at or after from;
// -1 without one.
long long DayMs(const std::string& s, size_t from = 0) {
  for (size_t i = s.find(':', from); i != std::string::npos && i >= 2; i = s.find(':', i + 1)) {
    int h = 0, m = 0, sec = 0, ms = 0;
    if (std::sscanf(s.c_str() + i - 2, "%2d:%2d:%2d.%3d", &h, &m, &sec, &ms) == 4)
      return ((h * 60LL + m) * 60 + sec) * 1000 + ms;
  }
  return -1;
}

// The stamp of the log entry whose first message is exactly the text.
long long EntryMs(const std::string& log, const std::string& text) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.find(";" + text + ";") != std::string::npos) return DayMs(line);
  return -1;
}

// The report's time of the attribute.
long long ReportMs(const std::string& report, const std::string& attr) {
  const size_t at = report.find(attr + "=\"");
  return at == std::string::npos ? -1 : DayMs(report, at);
}

}  // namespace

// The manager's task starts only after the bus's first run-up, so the
// phase messages wait in its queue; each must still show when it was
// raised: in the order of the phases, and with phase 2 and 3 starting
// between the messages of the phases before and after. A phase's message
// comes at the end of its change, the report's phase time when the
// change's switch has prepared the phase: phase 3's message follows its
// time by at least the fixed waits between (the switch checks the phase
// 200 ms after preparing it and ends 10 ms later, then the change sleeps
// twice (rate x 2 ms / 1000) ticks and twice rate / 250 + 1 ticks:
// 222.5 ms at 4000 ticks per second and 1 ms cycles). How much more
// depends on how late a busy host wakes the tasks, so it is not bounded
// here; phase 2's message follows the slaves' timing transfer over the
// service channel, which takes as long as it takes.
TEST(DiagStampE2E, BusRunUpMessagesShowWhenEachPhaseWasReached) {
  TempCard card;
  sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir());
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  const std::vector<std::string> steps = {"CP0", "CP1/scan=2", "CP2/use=2", "CP3/1 ms", "CP4"};
  std::string log;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool bAll = false; !bAll && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (t.shell("MsgLogSave \"STAMP\", 0") != "value = 0 = 0x0\n") continue;
    log = Text(card.cardDir() + "/STAMP.MEL");
    bAll = true;
    for (const std::string& s : steps) bAll = bAll && EntryMs(log, s) >= 0;
  }
  ASSERT_EQ(t.shell("ExecSercosConfigInfoSave \"CINFO\""), "value = 0 = 0x0\n") << t.output();
  const std::string report = Text(card.cardDir() + "/CINFO");
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);

  std::vector<long long> ms;
  for (const std::string& s : steps) ms.push_back(EntryMs(log, s));
  const long long phase2 = ReportMs(report, "TimePhase2"), phase3 = ReportMs(report, "TimePhase3");
  std::printf("CP0..CP4 %lld %lld %lld %lld %lld, phase 2 %lld, phase 3 %lld\n", ms[0], ms[1], ms[2], ms[3], ms[4],
              phase2, phase3);
  for (long long l : ms) ASSERT_GE(l, 0) << log;
  ASSERT_GE(phase2, 0) << report;
  ASSERT_GE(phase3, 0) << report;
  // Not across midnight: the test would need the date too.
  if (ms[4] < ms[0]) { GTEST_SKIP() << "run-up across midnight"; }
  for (size_t i = 1; i < ms.size(); i++) EXPECT_LT(ms[i - 1], ms[i]) << steps[i] << "\n" << log;
  constexpr long long kSlackMs = 50;
  EXPECT_LE(ms[1] - kSlackMs, phase2) << log << report;
  EXPECT_LE(phase2, ms[2] + kSlackMs) << log << report;
  EXPECT_LE(ms[2] - kSlackMs, phase3) << log << report;
  EXPECT_LE(phase3, ms[3] + kSlackMs) << log << report;
  // 890 ticks; a wait may start late in a tick and the stamps are whole ms.
  constexpr long long kPhase3WaitsMs = 221;
  EXPECT_GE(ms[3] - phase3, kPhase3WaitsMs) << log << report;
}
