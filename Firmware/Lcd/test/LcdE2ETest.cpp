// The front display of a booted talo4 on the default card, read back
// from the simulated microcontroller's module: the status screen after
// the boot with a boot state it showed on the way, the three keys held
// for the mode change, and a line written from the kernel shell.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
// An application's download.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

// An application that reads the display's mode and writes line 3 once.
const char kAppDesc[] =
    "application DisplayApp\n"
    "area 0 code\n"
    "area 1 data\n"
    "source displayapp.c\n"
    "external displaymodeget\n"
    "external displaylinewrite\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=display_cycle\n"
    "init display_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.mode mode DINT ro\n"
    "symbol PLC_PRG.write_r write_r DINT ro\n";

const char kAppSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(displaymodeget);\n"
    "TALO4_EXTERNAL(displaylinewrite);\n"
    "typedef struct { int32_t result; } MODE;\n"
    "typedef struct { int16_t line; int16_t column; char text[24]; int32_t result; } LINE;\n"
    "TALO4_STATIC_ASSERT(sizeof(LINE) == 32, \"line record\");\n"
    "int32_t done, mode, write_r;\n"
    "static void text(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void display_init(void) { done = 0; mode = 99; write_r = 99; }\n"
    "void display_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (done) return;\n"
    "  MODE m = {99}; TALO4_CALL(displaymodeget, &m); mode = m.result;\n"
    "  LINE l; l.line = 3; l.column = 2; text(l.text, \"From the app\"); l.result = 99;\n"
    "  TALO4_CALL(displaylinewrite, &l); write_r = l.result;\n"
    "  done = 1;\n"
    "}\n";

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

TEST(LcdE2E, StatusScreenKeysAndLinesFromTheShellAndAnApplication) {
  std::unique_ptr<Talo4Process> p;
  std::string sPort;
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &sPort));
  Talo4Process& t = *p;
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

  // A downloaded application reads the mode and writes line 3.
  char tmpl[] = "/tmp/talo4-lcd-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "displayapp.c") << kAppSource;
  std::ofstream(work / "displayapp.app") << kAppDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(sPort + "app-create DisplayApp app-login DisplayApp app-download " +
                           (work / "displayapp.app").string() + " app-start app-logout",
                       &out))
      << out << t.output();
  fs::remove_all(work);
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until && VarReadDint(out, "PLC_PRG.done") != 1;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    RunTool(sPort + "var-read PLC_PRG.done var-read PLC_PRG.mode var-read PLC_PRG.write_r", &out);
  ASSERT_EQ(VarReadDint(out, "PLC_PRG.done"), 1) << out << t.output();
  EXPECT_EQ(VarReadDint(out, "PLC_PRG.mode"), 1) << out;
  EXPECT_EQ(VarReadDint(out, "PLC_PRG.write_r"), 0) << out;
  EXPECT_TRUE(WaitScreen(
      t, [](const std::vector<std::string>& s) { return Trim(s[2]) == " From the app" && Trim(s[1]) == "Hello"; },
      3000))
      << t.output();

  // The application's functions refuse the system screen's lines.
  EXPECT_EQ(t.shell("DisplayModeSet_IEC 0"), "value = -11 = 0xfffffff5\n");
}

// The shell line's value.
long long Value(const std::string& s) {
  std::smatch m;
  return std::regex_search(s, m, std::regex("value = (-?[0-9]+)")) ? std::stoll(m[1]) : -99999;
}

// What LanguageHandlerShow printed, up to its line of the current language.
std::string Languages(Talo4Process& t) {
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("LanguageHandlerShow"), "value = 0 = 0x0\n");
  size_t at = from;
  if (!t.waitForOutputPast("current language: ", &at, 5000) || !t.waitForOutputPast(";\n", &at, 5000)) return "";
  return t.output().substr(from, at - from);
}

// Its last line: the current language.
std::string CurrentLanguage(Talo4Process& t) {
  const std::string s = Languages(t);
  const size_t at = s.find("current language: ");
  return at == std::string::npos ? s : s.substr(at);
}

// Writes the controller's diagnosis language parameter.
long long SetDiagLanguage(Talo4Process& t, int lLanguage) {
  std::smatch m;
  const std::string sAlloc = t.shell("calloc 1, 8");
  if (!std::regex_search(sAlloc, m, std::regex("= (0x[0-9a-f]+)"))) return -99999;
  const std::string sBuf = m[1];
  t.shell("memset " + sBuf + ", " + std::to_string(lLanguage) + ", 1");
  return Value(t.shell("SysBauSetParameter 0x1000, 0, 2, " + sBuf + ", 4"));
}

// The message log as saved on the card.
std::string MessageLog(Talo4Process& t) {
  if (t.shell("MsgLogSave \"LANG\", 0") != "value = 0 = 0x0\n") return "";
  std::ifstream in(t.cardDir() + "/LANG.MEL", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

size_t Count(const std::string& s, const std::string& sWhat) {
  size_t n = 0;
  for (size_t at = s.find(sWhat); at != std::string::npos; at = s.find(sWhat, at + 1)) ++n;
  return n;
}

// Frame 104 from the shell, in the language given, and the down key on it.
void StartFrame(Talo4Process& t, const std::vector<std::string>& vLines, const std::string& sYes) {
  EXPECT_EQ(Value(t.shell("LcdFrameShow 104")), 0);
  EXPECT_TRUE(WaitScreen(t, [&](const std::vector<std::string>& s) { return s == vLines; }, 5000))
      << Screen(t)[0] << "|" << Screen(t)[3];
  EXPECT_EQ(t.shell("SimPicKeys 2, 100"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitScreen(t, [&](const std::vector<std::string>& s) { return Trim(s[3]) == "> " + sYes; }, 5000))
      << Screen(t)[3];
  EXPECT_EQ(Trim(Screen(t)[0]), vLines[1].substr(0, 18) + " ^");
}

bool StatusScreen(const std::vector<std::string>& s) { return s[0].find("V1.34.1.4") != std::string::npos; }

TEST(LcdE2E, LanguagesFollowTheDiagnosisLanguageAndAFrameIsShownForService) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // The card's two files; the display starts in the diagnosis language,
  // German.
  EXPECT_EQ(Languages(t),
            "lLanguageId=0, pstrLanguageText=Deutsch;\nlLanguageId=1, pstrLanguageText=English;\n"
            "current language: lLanguageId=0, pstrLanguageText=Deutsch;\n");
  StartFrame(t, {"WARNUNG             ", "SercosSl.fehlt      ", "FDR aktivieren?    |", "> nein             v"}, "ja");
  EXPECT_EQ(Value(t.shell("LcdFrameShow 0")), 0);
  EXPECT_TRUE(WaitScreen(t, StatusScreen, 5000)) << Screen(t)[0];

  EXPECT_EQ(SetDiagLanguage(t, 1), 0);
  EXPECT_EQ(CurrentLanguage(t), "current language: lLanguageId=1, pstrLanguageText=English;\n");
  StartFrame(t, {"WARNING             ", "SercosSl.not found  ", "Activate FDR?      |", "> no               v"}, "yes");
  // A frame that is not registered changes nothing.
  EXPECT_EQ(Value(t.shell("LcdFrameShow 105")), -6522);
  EXPECT_EQ(Trim(Screen(t)[3]), "> yes");
  EXPECT_EQ(Value(t.shell("LcdFrameShow 0")), 0);
  EXPECT_TRUE(WaitScreen(t, StatusScreen, 5000)) << Screen(t)[0];
  // The keys are the status screen's again: enter opens the system menu.
  EXPECT_EQ(t.shell("SimPicKeys 4, 100"), "value = 0 = 0x0\n");
  EXPECT_TRUE(WaitScreen(t, [](const std::vector<std::string>& s) { return !StatusScreen(s); }, 5000));

  // A language the diagnosis does not know is refused; the display stays.
  EXPECT_NE(SetDiagLanguage(t, 2), 0);
  EXPECT_EQ(CurrentLanguage(t), "current language: lLanguageId=1, pstrLanguageText=English;\n");

  // A sound boot with its language files says nothing of them.
  const std::string sLog = MessageLog(t);
  EXPECT_NE(sLog.find("Steuerungshochlauf beendet"), std::string::npos) << sLog;
  EXPECT_EQ(Count(sLog, ";293;"), 0u) << sLog;
}

// Files that are no XML are skipped; the built-in English set stands in,
// said once in the message log.
TEST(LcdE2E, UnusableLanguageFilesGiveTheBuiltInSet) {
  Talo4Process t({}, {},
                 {{"QSYSTEM/languages/English.xml", "no XML"}, {"QSYSTEM/languages/Deutsch.xml", "<language id=\"0\">"}});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_EQ(Languages(t),
            "lLanguageId=1, pstrLanguageText=English;\n"
            "current language: lLanguageId=1, pstrLanguageText=English;\n");
  StartFrame(t, {"WARNING             ", "SercosSl.not found  ", "Activate FDR?      |", "> no               v"}, "yes");
  std::string sLog;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Count(sLog, "language file") == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sLog = MessageLog(t);
  }
  EXPECT_EQ(Count(sLog, "language file"), 1u) << sLog;
}

}  // namespace
