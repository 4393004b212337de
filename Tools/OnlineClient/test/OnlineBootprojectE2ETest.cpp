// Boot projects end to end: talo4-online downloads an application built
// by the stand-in builder; talo4 records it on the card and registers it.
// With "<app>.Start=1" set by hand, talo4 started again on the same card
// and NVRAM file loads the boot project at its start and runs the
// application without any client; the PLC shell's reload loads it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "OnlineController.h"

namespace {

namespace fs = std::filesystem;

const char kDesc[] =
    "application BootCounter\n"
    "area 0 code\n"
    "area 1 data\n"
    "source boot.c\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=boot_cycle\n"
    "init boot_init\n";
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "uint32_t cycles;\n"
    "void boot_init(void) { cycles = 0; }\n"
    "void boot_cycle(const TALO4_TASK_PARAMS* p) { (void)p; cycles++; }\n";

// One card and one NVRAM file for every run of talo4 in a test.
class Card {
 public:
  Card() {
    m_port = FreeTcpPort();
    std::ofstream(fs::path(m_card.workDir()) / "boot.c") << kSource;
    std::ofstream(fs::path(m_card.workDir()) / "boot.app") << kDesc;
    for (const CardFile& f : UserCard()) std::ofstream(fs::path(m_card.cardDir()) / f.path) << f.content;
    Set("CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port));
    Set("CmpLog", "Logger.0.Filter", "0x1f");
    Set("CmpIecTask", "Simple_Cycle", "1");
  }
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(SetIniValue(Cfg(), section, key, value));
  }
  std::string Cfg() const { return m_card.cardDir() + "/QSYSTEM/talo4.cfg"; }
  std::string Desc() const { return m_card.workDir() + "/boot.app"; }
  const std::string& Dir() const { return m_card.cardDir(); }
  int Port() const { return m_port; }
  // talo4 on this card; null when its driver did not come up.
  std::unique_ptr<Talo4Process> Start() const { return StartOnCard(m_card, m_port, "nvram-boot.bin"); }
  // A run of talo4 in which talo4-online downloads the application in
  // requests of about maxBytes.
  void Download(int maxBytes) const {
    auto p = Start();
    ASSERT_TRUE(p);
    std::string out;
    RunTool("--port " + std::to_string(m_port) +
                " login alice secret1 app-create BootCounter app-login BootCounter app-download " + Desc() + " " +
                std::to_string(maxBytes) + " app-logout",
            &out);
    ASSERT_NE(std::string::npos, out.find("app-download: result 0")) << out << p->output();
    p->closeConsole();
    EXPECT_EQ(0, p->waitExit(20000)) << p->output();
  }
  static bool WaitFor(const Talo4Process& p, const std::string& text, int ms = 20000) {
    return WaitForOutput(p, text, ms);
  }
  // The card-relative paths of the files whose name starts with prefix.
  std::vector<std::string> Files(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(m_card.cardDir()))
      if (e.path().filename().string().rfind(prefix, 0) == 0)
        out.push_back(fs::relative(e.path(), m_card.cardDir()).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Text(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 private:
  TempCard m_card;
  int m_port = -1;
};

void Stop(std::unique_ptr<Talo4Process>& p) {
  p->closeConsole();
  EXPECT_EQ(0, p->waitExit(20000)) << p->output();
  p.reset();
}

TEST(OnlineBootprojectE2E, DownloadedApplicationRunsAgainAfterARestartOnTheSameCard) {
  Card card;
  ASSERT_NO_FATAL_FAILURE(card.Download(1000));
  std::string out;
  std::unique_ptr<Talo4Process> p;

  std::vector<std::string> files = card.Files("BootCounter.");
  std::vector<std::string> names;
  for (const std::string& f : files) names.push_back(fs::path(f).filename().string());
  EXPECT_EQ((std::vector<std::string>{"BootCounter.app", "BootCounter.crc"}), names);
  std::string cfg = card.Text(card.Cfg());
  EXPECT_NE(std::string::npos, cfg.find("Application.1=BootCounter")) << cfg;

  // Nothing in the system writes the start setting.
  card.Set("CmpApp", "BootCounter.Start", "1");
  p = card.Start();
  ASSERT_TRUE(p);
  EXPECT_TRUE(Card::WaitFor(*p, "Bootproject of application <app>BootCounter</app> loaded")) << p->output();
  EXPECT_TRUE(Card::WaitFor(*p, "Application <app>BootCounter</app> started")) << p->output();
  RunTool("--port " + std::to_string(card.Port()) + " login alice secret1 app-login BootCounter app-state", &out);
  EXPECT_NE(std::string::npos, out.find("app-state: run (1)")) << out;

  // The PLC shell loads it once more from its boot project; it stays stopped.
  RunTool("--port " + std::to_string(card.Port()) +
              " login alice secret1 shell 'reload BootCounter' app-login BootCounter app-state",
          &out);
  EXPECT_NE(std::string::npos, out.find("Application: BootCounter [OK]")) << out;
  EXPECT_NE(std::string::npos, out.find("app-state: stop (2)")) << out;
  const std::string loaded = "Bootproject of application <app>BootCounter</app> loaded";
  auto twice = [&] {
    std::string log = p->output();
    size_t first = log.find(loaded);
    return first != std::string::npos && log.find(loaded, first + 1) != std::string::npos;
  };
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !twice() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(twice()) << p->output();
  Stop(p);
}

TEST(OnlineBootprojectE2E, CorruptBootprojectIsNotLoadedAtTheStart) {
  Card card;
  ASSERT_NO_FATAL_FAILURE(card.Download(0));
  std::unique_ptr<Talo4Process> p;
  card.Set("CmpApp", "BootCounter.Start", "1");
  std::vector<std::string> files = card.Files("BootCounter.app");
  ASSERT_EQ(1u, files.size());
  std::string path = card.Dir() + "/" + files[0];
  std::string app = card.Text(path);
  app[app.size() / 2] ^= 0x5A;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << app;
  p = card.Start();
  ASSERT_TRUE(p);
  EXPECT_TRUE(Card::WaitFor(*p, "Bootproject <boot>BootCounter</boot> corrupt. CRC mismatch")) << p->output();
  EXPECT_TRUE(Card::WaitFor(*p, "Application <app>BootCounter</app> not found to start")) << p->output();
  Stop(p);
}

// The PLC shell starts, stops and resets a downloaded application, each
// command in the session of the login that sent it.
TEST(OnlineBootprojectE2E, ShellStartsStopsAndResetsADownloadedApplication) {
  Card card;
  ASSERT_NO_FATAL_FAILURE(card.Download(0));
  std::unique_ptr<Talo4Process> p = card.Start();
  ASSERT_TRUE(p);
  std::string out;
  auto run = [&](const std::string& commands) {
    RunTool("--port " + std::to_string(card.Port()) + " login alice secret1 " + commands, &out);
  };
  run("shell 'startprg BootCounter' app-login BootCounter app-state");
  EXPECT_NE(std::string::npos, out.find("Start Application:")) << out;
  EXPECT_NE(std::string::npos, out.find("Application: BootCounter [OK]")) << out;
  EXPECT_NE(std::string::npos, out.find("app-state: run (1)")) << out;
  run("shell 'stopprg BootCounter' app-login BootCounter app-state");
  EXPECT_NE(std::string::npos, out.find("Application: BootCounter [OK]")) << out;
  EXPECT_NE(std::string::npos, out.find("app-state: stop (2)")) << out;
  for (const char* cmd : {"resetprg", "resetprgcold"}) {
    SCOPED_TRACE(cmd);
    run("shell 'startprg BootCounter' shell '" + std::string(cmd) + " BootCounter' app-login BootCounter app-state");
    EXPECT_NE(std::string::npos, out.find("Application: BootCounter [OK]")) << out;
    EXPECT_EQ(std::string::npos, out.find("[Failed]")) << out;
    EXPECT_NE(std::string::npos, out.find("app-state: stop (2)")) << out;
  }
  // A user who may not log in to the device gets nothing done.
  RunTool("--port " + std::to_string(card.Port()) + " login carol carol-pw shell 'stopprg BootCounter'", &out);
  EXPECT_EQ(std::string::npos, out.find("Application: BootCounter [OK]")) << out;
  Stop(p);
}

}  // namespace
