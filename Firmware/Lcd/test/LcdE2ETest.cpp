// The front display of a booted talo4 on the default card, read back
// from the simulated microcontroller's module: the status screen after
// the boot with a boot state it showed on the way, the three keys held
// for the mode change, and a line written from the kernel shell.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Talo4Process.h"

namespace {

// SimLcdShow's screens (0: the current one, 1: every one logged), each
// four lines of 20.
std::vector<std::vector<std::string>> Screens(Talo4Process& t, int lAll) {
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("SimLcdShow " + std::to_string(lAll)), "value = 0 = 0x0\n");
  const std::string s = t.output().substr(at);
  std::vector<std::vector<std::string>> v;
  for (size_t n = s.find("\n|"); n != std::string::npos; n = s.find("\n|", n + 1)) {
    const std::string line = s.substr(n + 2, 20);
    if (v.empty() || v.back().size() == 4) v.emplace_back();
    v.back().push_back(line);
  }
  return v;
}

std::vector<std::string> Screen(Talo4Process& t) {
  auto v = Screens(t, 0);
  return v.empty() ? std::vector<std::string>(4) : v.back();
}

std::string Trim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// Polls the screen until pred holds; false after ms.
template <class P>
bool WaitScreen(Talo4Process& t, P pred, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (pred(Screen(t))) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(LcdE2E, StatusScreenKeysAndALineFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // The status screen, the boot state gone from line 3.
  EXPECT_TRUE(WaitScreen(
      t, [](const std::vector<std::string>& s) { return s[0].find("V1.34.1.4") != std::string::npos && Trim(s[2]).empty(); },
      10000))
      << t.output();
  const std::vector<std::string> s = Screen(t);
  EXPECT_EQ(s[0].compare(0, 4, "KZT "), 0) << s[0];
  EXPECT_EQ(s[3][4], '-') << s[3];

  // On the way a boot state passed through line 3: the boot's screens
  // are queued, and the driver's task showed the one standing when the
  // hold of its first seconds ended.
  int lStates = 0;
  for (const auto& screen : Screens(t, 1))
    if (screen.size() == 4 && screen[2][0] >= '1' && screen[2][0] <= '9') ++lStates;
  EXPECT_GE(lStates, 1);

  // All three keys held for 5.2 s: IEC mode, its (empty) image on the screen.
  EXPECT_EQ(t.shell("SimPicKeys 7, 5200"), "value = 0 = 0x0\n");
  size_t at = t.output().size();
  bool bIec = false;
  for (int i = 0; i < 100 && !bIec; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    at = t.output().size();
    t.shell("LcdShow");
    bIec = t.output().find("m_eDisplayMode =1\n", at) != std::string::npos;
  }
  ASSERT_TRUE(bIec) << t.output().substr(at);
  EXPECT_TRUE(WaitScreen(
      t, [](const std::vector<std::string>& s) { return Trim(s[0]).empty() && Trim(s[1]).empty(); }, 5000));

  EXPECT_EQ(t.shell("DisplayLineWrite 2, 1, \"Hello\""), "value = 0 = 0x0\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitScreen(t, [](const std::vector<std::string>& s) { return Trim(s[1]) == "Hello"; }, 3000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // The application's functions refuse the system screen's lines.
  EXPECT_EQ(t.shell("DisplayModeSet_IEC 0"), "value = -11 = 0xfffffff5\n");
}

}  // namespace
