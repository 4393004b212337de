// Retain data end to end: a boot project of the stand-in builder counts
// in a retain variable; talo4 is killed at random moments and also ended
// in order, each time on the same card and NVRAM file, and every start
// reads on from at least the last value a client was told.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "AppBuilder.h"
#include "OnlineController.h"

namespace {

namespace fs = std::filesystem;

const char kDesc[] =
    "application RetainCounter\n"
    "area 0 code\n"
    "area 1 data\n"
    "area 2 retain\n"
    "source retain.c\n"
    "task Main kind=cyclic interval=2000 priority=5 watchdog=1000000 body=retain_cycle\n"
    "symbol PLC_PRG.counter counter UDINT\n";
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "__attribute__((section(\".retain\"))) uint32_t counter;\n"
    "void retain_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter++; }\n";

std::string Text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WaitFor(const Talo4Process& p, const std::string& text, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (p.output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The value of a shell call's answer "value = n = 0x...".
long ShellValue(Talo4Process& p, const std::string& sCall) {
  const std::string s = p.shell(sCall);
  const size_t at = s.find("value = ");
  return at == std::string::npos ? -1 : std::stol(s.substr(at + 8));
}

class RetainE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    m_port = FreeTcpPort();
    const std::string dir = m_card.workDir();
    std::ofstream(fs::path(dir) / "retain.c") << kSource;
    appbuild::AppDesc desc;
    appbuild::Image img;
    std::string err;
    ASSERT_TRUE(appbuild::ParseDesc(kDesc, dir, &desc, &err) && appbuild::Build(desc, {}, &img, &err)) << err;
    ASSERT_TRUE(appbuild::WriteBootProject(img, {}, m_card.cardDir(), &err)) << err;
    const std::string cfg = Cfg();
    const std::string sSettings = appbuild::RegisterBootProject(Text(cfg), "RetainCounter", true);
    std::ofstream(cfg, std::ios::binary | std::ios::trunc) << sSettings;
    for (const CardFile& f : UserCard()) std::ofstream(fs::path(m_card.cardDir()) / f.path) << f.content;
    ASSERT_TRUE(SetIniValue(cfg, "CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)));
    ASSERT_TRUE(SetIniValue(cfg, "CmpIecTask", "Simple_Cycle", "1"));
    // As the programming system's registration leaves it: the first load
    // takes the new retain data.
    ASSERT_TRUE(SetIniValue(cfg, "CmpApp", "RetainCounter.FirstLoadInitRetains", "1"));
    // The runtime's log on the console, where the test waits for it.
    ASSERT_TRUE(SetIniValue(cfg, "CmpLog", "Logger.0.Filter", "0x1f"));
  }
  std::string Cfg() const { return m_card.cardDir() + "/QSYSTEM/talo4.cfg"; }
  // talo4 running the boot project on this card; null when it did not.
  std::unique_ptr<Talo4Process> Start() {
    auto p = std::make_unique<Talo4Process>(
        std::vector<std::string>{"--card", m_card.cardDir(), "--nvram", m_card.workDir() + "/nvram.bin"});
    if (!WaitFor(*p, "Application <app>RetainCounter</app> started") ||
        !WaitFor(*p, "Server successfully created on port " + std::to_string(m_port))) {
      ADD_FAILURE() << p->output();
      return nullptr;
    }
    return p;
  }
  // The counter as a client reads it; -1 when the read failed.
  long Read() {
    std::string out;
    RunTool("--port " + std::to_string(m_port) + " login alice secret1 var-read PLC_PRG.counter", &out);
    const size_t at = out.find("PLC_PRG.counter = ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 18));
  }

  // What the client printed for a line of commands after the login.
  std::string Client(const std::string& sCommands) {
    std::string out;
    RunTool("--port " + std::to_string(m_port) + " login alice secret1 " + sCommands, &out);
    return out;
  }
  static long Counter(const std::string& out) {
    const size_t at = out.find("PLC_PRG.counter = ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 18));
  }

  TempCard m_card;
  int m_port = -1;
};

// The retain area saved as an image file from the shell and loaded back
// into the stopped application: the counter reads the saved value again.
TEST_F(RetainE2E, ARetainImageSavedFromTheShellLoadsTheCounterBack) {
  std::unique_ptr<Talo4Process> p = Start();
  ASSERT_TRUE(p);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string out = Client("app-login RetainCounter app-stop var-read PLC_PRG.counter");
  const long lSaved = Counter(out);
  ASSERT_GT(lSaved, 0) << out;
  const std::string sSave = "_ZN18CL_NvramController18IecRetainImageSaveEPcS0_ \"Machine1\", \"e2e\"";
  ASSERT_EQ(p->shell(sSave), "value = 0 = 0x0\n") << p->output();
  const std::string sFile = Text(m_card.cardDir() + "/Machine1.ret");
  EXPECT_EQ(sFile.rfind("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<retaindata>\n", 0), 0u) << sFile.substr(0, 200);
  EXPECT_NE(sFile.find("\t\t<iecsize>\n\t\t\t82 KByte\n"), std::string::npos) << sFile.substr(0, 1200);
  EXPECT_NE(sFile.find("\t\t<imagesize>\n\t\t\t84549\n"), std::string::npos) << sFile.substr(0, 1200);
  EXPECT_NE(sFile.find("\t\t<filename>\n\t\t\tide0:\\Machine1.ret\n"), std::string::npos) << sFile.substr(0, 1200);
  // The controller's clock, not the value a failed read leaves.
  EXPECT_EQ(sFile.find("\t\t<date>\n\t\t\t0\n"), std::string::npos) << sFile.substr(0, 1200);
  EXPECT_EQ(ShellValue(*p, "_ZN18CL_NvramController20IecCheckProgramIdentEPc \"Machine1\""), 0);

  out = Client("app-login RetainCounter app-start");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  out = Client("app-login RetainCounter app-stop var-read PLC_PRG.counter");
  ASSERT_GT(Counter(out), lSaved) << out;
  EXPECT_EQ(ShellValue(*p, "_ZN18CL_NvramController18IecRetainImageLoadEPch \"Machine1\", 1"), 0) << p->output();
  EXPECT_EQ(Counter(Client("var-read PLC_PRG.counter")), lSaved);
  // The shell lists the application's block in the active area.
  const size_t at = p->output().size();
  p->shell("RetainShow2");
  EXPECT_TRUE(WaitFor(*p, "-----------+----------------------+------------+------------", 5000));
  EXPECT_TRUE(WaitFor(*p, " used |", 5000)) << p->output().substr(at);
  p->closeConsole();
  EXPECT_EQ(p->waitExit(20000), 0) << p->output();
}

TEST_F(RetainE2E, TheRetainCounterNeverFallsBelowTheLastValueRead) {
  std::mt19937 rng(std::random_device{}());
  long lAcked = 0;
  for (int lRound = 0; lRound < 23; lRound++) {
    SCOPED_TRACE("round " + std::to_string(lRound));
    std::unique_ptr<Talo4Process> p = Start();
    ASSERT_TRUE(p);
    const long lFirst = Read();
    ASSERT_GE(lFirst, lAcked) << p->output();
    EXPECT_EQ(p->output().find("Retains are not stored"), std::string::npos) << p->output();
    if (lRound == 0) {
      // The retain memory is the board segment's area, in the settings.
      const std::string cfg = Text(Cfg());
      EXPECT_NE(cfg.find("RetainType.Applications=InSRAM"), std::string::npos) << cfg;
      EXPECT_NE(cfg.find("Retain.SRAM.Size=84549"), std::string::npos) << cfg;
      char ac[32];
      snprintf(ac, sizeof ac, "Retain.SRAM.Address=0x%lX", ShellValue(*p, "GetApplStartAddr"));
      EXPECT_NE(cfg.find(ac), std::string::npos) << ac << "\n" << cfg;
      // What the controller's IECRetainFree reads: the area less the
      // counter's block.
      const long lFree = ShellValue(*p, "_ZN7CL_Vez220GetIECRetainSizeFreeEv");
      EXPECT_GT(lFree, 0);
      EXPECT_LE(lFree, 84549 - 24 - 4);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 30));
    lAcked = Read();
    ASSERT_GE(lAcked, lFirst);
    // 20 kills at a random moment after the read, 3 orderly exits.
    if (lRound % 8 != 7) {
      std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 30));
      p->kill(SIGKILL);
      EXPECT_EQ(p->waitExit(10000), 128 + SIGKILL);
    } else {
      p->closeConsole();
      EXPECT_EQ(p->waitExit(20000), 0) << p->output();
    }
  }
  EXPECT_GT(lAcked, 0);
}

}  // namespace
