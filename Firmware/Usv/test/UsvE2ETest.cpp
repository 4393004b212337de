// The UPS object in a booted talo4 on a copy of the default card: a boot
// project with a UPS connector (Delay 10 s) and a retain counter its
// cyclic task raises. The simulated microcontroller's mains go away; the
// object counts down, shuts the controller down in order and the power
// goes, by the controller's own switch-off or, when the microcontroller
// takes no commands, by its timers. A new start on the same card and
// NVRAM finds the messages and the counter kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "OnlineController.h"
#include "RingBootProject.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// The ring example (its Sercos master runs the motion cycle, and with it
// the controller's millisecond timer) with the UPS below the controller
// and a task counting in the retain area.
RingExtras UpsExtras() {
  return {"area 0 code\n"
          "area 1 data\n"
          "area 2 retain\n"
          "task UpsTask kind=cyclic interval=10000 priority=5 body=ups_cycle\n"
          "symbol PLC_PRG.counter counter UDINT\n"
          "connector Ups 0x805E parent=Controller\n"
          "parameter Ups 0x10000003 28 96 var=ups_address\n"
          "parameter Ups 1 8 32 value=10\n",
          {"Ups"},
          "uint32_t ups_address[3] = {0x805E, 0, 0};\n"
          "__attribute__((section(\".retain\"))) uint32_t counter;\n"
          "void ups_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter++; }\n"};
}

// Occurrences of a text.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

class UsvE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name, err;
    const std::vector<CardFile> files = RingCardFiles(UpsExtras(), {}, &name, &err);
    ASSERT_FALSE(files.empty()) << err;
    for (const CardFile& f : files) std::ofstream(fs::path(m_card.cardDir()) / f.path, std::ios::binary) << f.content;
    const std::string cfg = m_card.cardDir() + "/QSYSTEM/talo4.cfg";
    ASSERT_TRUE(SetIniValue(cfg, "CmpApp", "Application.1", name));
    m_sName = name;
    // The first load takes the new retain data.
    ASSERT_TRUE(SetIniValue(cfg, "CmpApp", name + ".FirstLoadInitRetains", "1"));
    // A client reads the retain counter as alice.
    for (const CardFile& f : UserCard()) std::ofstream(fs::path(m_card.cardDir()) / f.path) << f.content;
    m_port = FreeTcpPort();
    ASSERT_TRUE(SetIniValue(cfg, "CmpMXBlkDrvTcp", "ListenPort", std::to_string(m_port)));
  }
  // The application's tasks run once a client has started it.
  void StartApplication() {
    std::string out;
    RunTool("--port " + std::to_string(m_port) + " login alice secret1 app-login " + m_sName + " app-start", &out);
  }
  // The retain counter as an online client reads it; -1 when the read failed.
  long Counter() {
    std::string out;
    RunTool("--port " + std::to_string(m_port) + " login alice secret1 var-read PLC_PRG.counter", &out);
    const size_t at = out.find("PLC_PRG.counter = ");
    return at == std::string::npos ? -1 : std::stol(out.substr(at + 18));
  }
  std::unique_ptr<Talo4Process> Start() {
    auto p = std::make_unique<Talo4Process>(
        std::vector<std::string>{"--card", m_card.cardDir(), "--nvram", m_card.workDir() + "/nvram.bin"});
    if (!p->started() || !p->waitBootEnd()) {
      ADD_FAILURE() << p->bootSeen() << p->output();
      return nullptr;
    }
    return p;
  }
  // The message log, saved to this card, until it holds the text (or
  // 20 s passed).
  std::string Log(Talo4Process& t, const std::string& sWant) {
    const fs::path mel = fs::path(m_card.cardDir()) / "UPS.MEL";
    std::string log;
    const auto until = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (t.shell("MsgLogSave \"UPS\", 0") == "value = 0 = 0x0\n") {
        log = ReadWholeFile(mel);
        if (log.find(sWant) != std::string::npos) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return log;
  }
  // The parameter ShutdTimer as the shell shows it; -1 when not shown.
  static long ShutdTimer(Talo4Process& t) {
    size_t at = t.output().size();
    t.shell("ShowPar 0x5E010015");
    if (!t.waitForOutputPast("Par Content: ", &at, 5000)) return -1;
    return std::stol(t.output().substr(at));
  }

  TempCard m_card;
  int m_port = -1;
  std::string m_sName;
};

}  // namespace

TEST_F(UsvE2E, AMainsLossShutsTheControllerDownInOrderAndTheNextStartFindsItLogged) {
  std::unique_ptr<Talo4Process> t = Start();
  ASSERT_TRUE(t);
  // The configured delay holds once the microcontroller took its timers,
  // which the driver writes after the boot's queued screens.
  EXPECT_TRUE(AskUntil(*t, "ShowUsvMembers", "m_lShutDownDelay = 10\n", seconds(20))) << t->output();
  // Watching once the microcontroller's first records are in, the only
  // message of the object at the boot; every seam linked.
  EXPECT_TRUE(AskUntil(*t, "ShowPar 0x5E010003", "Par Content: 1\n", seconds(20))) << t->output();
  EXPECT_EQ(Count(t->output(), "pszInfo= 0x805e "), 1u) << t->output();
  EXPECT_EQ(t->output().find("unlinked seam"), std::string::npos) << t->output();

  // The boot left the microcontroller's timers to the UPS object, which
  // set them from its delay: battery timer 10 s, shutdown timer 32 s.
  EXPECT_TRUE(AskUntil(*t, "SimPicShow", "battery shutdown timer: stopped, 0:10", seconds(10))) << t->output();
  EXPECT_TRUE(AskUntil(*t, "SimPicShow", "shutdown timer:         stopped, 0:32", seconds(10))) << t->output();

  // A cold battery: the driver's temperature check, which the UPS task
  // runs, reports it and the display shows the warning.
  EXPECT_EQ(t->shell("SimPicTemp 0, 4"), "value = 0 = 0x0\n");
  EXPECT_NE(Log(*t, "TempA<5").find("TempA<5"), std::string::npos);
  EXPECT_TRUE(AskUntil(*t, "SimLcdShow 0", "temperature warning", seconds(10))) << t->output();
  EXPECT_TRUE(AskUntil(*t, "SimLcdShow 0", "     Temp < 5\xB0" "C", seconds(10))) << t->output();
  EXPECT_EQ(t->shell("SimPicTemp 0, 25"), "value = 0 = 0x0\n");
  EXPECT_EQ(t->shell("DiagQuit"), "value = 0 = 0x0\n");
  // The acknowledgement reaches the display through the diagnosis task.
  EXPECT_TRUE(AskUntil(*t, "SimLcdShow 0", "V1.34.1.4", seconds(10))) << t->output();

  // Mains lost: the countdown runs, then the sequence and the switch-off.
  EXPECT_EQ(t->shell("SimPicMains 0"), "value = 0 = 0x0\n");
  EXPECT_NE(Log(*t, "State=3").find("State=3"), std::string::npos);
  EXPECT_TRUE(AskUntil(*t, "ShowPar 0x5E010003", "Par Content: 3\n", seconds(5)));
  const auto lost = std::chrono::steady_clock::now();
  const long l1 = ShutdTimer(*t);
  std::this_thread::sleep_for(seconds(2));
  const long l2 = ShutdTimer(*t);
  EXPECT_GT(l1, 0);
  EXPECT_LE(l1, 10);
  EXPECT_LT(l2, l1);
  size_t at = t->output().size();
  EXPECT_TRUE(t->waitForOutputPast(";State=4;", &at, 20000));
  EXPECT_TRUE(t->waitForOutputPast("8034;", &at, 20000));
  // The controller's switch-off right after the sequence.
  EXPECT_EQ(t->waitExit(20000), 0) << t->output();
  EXPECT_LT(std::chrono::steady_clock::now() - lost, seconds(25));
  EXPECT_NE(t->output().find("the board is switched off", at), std::string::npos) << t->output().substr(at);
  t.reset();

  std::unique_ptr<Talo4Process> u = Start();
  ASSERT_TRUE(u);
  const std::string sLog = Log(*u, "State=4");
  for (const char* pc : {"State=3", "State=4"}) EXPECT_NE(sLog.find(pc), std::string::npos) << pc;
  EXPECT_NE(sLog.find("State=4"), std::string::npos) << sLog;
  u->closeConsole();
  EXPECT_EQ(u->waitExit(20000), 0);
}

TEST_F(UsvE2E, MainsBackWithinTheDelayWatchesOnAndTheControllerRuns) {
  std::unique_ptr<Talo4Process> t = Start();
  ASSERT_TRUE(t);
  ASSERT_TRUE(AskUntil(*t, "ShowPar 0x5E010003", "Par Content: 1\n", seconds(20))) << t->output();
  size_t at = t->output().size();
  EXPECT_EQ(t->shell("SimPicMains 0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t->waitForOutputPast(";State=3;", &at, 10000));
  std::this_thread::sleep_for(seconds(5));
  EXPECT_EQ(t->shell("SimPicMains 1"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t->waitForOutputPast(";State=1;", &at, 10000));
  EXPECT_TRUE(AskUntil(*t, "ShowPar 0x5E010015", "Par Content: 0\n", seconds(5)));
  // Past the delay and the microcontroller's timers: nothing else.
  EXPECT_EQ(t->waitExit(12000), -1);
  EXPECT_EQ(t->output().find(";State=", at), std::string::npos) << t->output().substr(at);
  EXPECT_EQ(t->output().find("8034;", at), std::string::npos);
  t->closeConsole();
  EXPECT_EQ(t->waitExit(20000), 0);
}

TEST_F(UsvE2E, AMicrocontrollerTakingNoCommandsCutsThePowerByItsTimersAfterTheUnmount) {
  std::unique_ptr<Talo4Process> t = Start();
  ASSERT_TRUE(t);
  ASSERT_TRUE(AskUntil(*t, "ShowPar 0x5E010003", "Par Content: 1\n", seconds(20))) << t->output();
  ASSERT_TRUE(WaitForOutput(*t, "Server successfully created on port " + std::to_string(m_port)));
  StartApplication();
  EXPECT_NE(t->shell("g_ulSimPicIgnoreCommands = 1").find("value = 1 = 0x1\n"), std::string::npos);
  size_t at = t->output().size();
  EXPECT_EQ(t->shell("SimPicMains 0"), "value = 0 = 0x0\n");
  const auto lost = std::chrono::steady_clock::now();
  EXPECT_TRUE(t->waitForOutputPast("8034;", &at, 20000));
  // The controller's switch-off (23) after the unmount finds no
  // microcontroller to do it; the application runs on until the power goes.
  EXPECT_TRUE(t->waitForOutputPast("8023;", &at, 10000));
  const long lRead = Counter();
  EXPECT_GT(lRead, 0);
  EXPECT_EQ(t->waitExit(60000), 0) << t->output().substr(at);
  const auto took = std::chrono::steady_clock::now() - lost;
  // The battery timer's 10 s, then the shutdown timer's 32 s.
  EXPECT_GT(took, seconds(38));
  EXPECT_LT(took, seconds(50));
  EXPECT_NE(t->output().find("board power cut by the microcontroller", at), std::string::npos);
  t.reset();

  // The retain data outlived the power cut and count on.
  std::unique_ptr<Talo4Process> u = Start();
  ASSERT_TRUE(u);
  ASSERT_TRUE(WaitForOutput(*u, "Server successfully created on port " + std::to_string(m_port)));
  const long lAgain = Counter();
  EXPECT_GE(lAgain, lRead);
  StartApplication();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(Counter(), lAgain);
  u->closeConsole();
  EXPECT_EQ(u->waitExit(20000), 0);
}

TEST(UsvE2EWithout, TheDefaultCardHasNoUpsObjectAndItsWordsSaySo) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  for (const char* pc : {"ShowUsvMembers", "SetUsvFunctionality 0"}) {
    size_t at = t.output().size();
    EXPECT_EQ(t.shell(pc), "value = 0 = 0x0\n");
    EXPECT_TRUE(t.waitForOutputPast("g_pUsv ungueltig\n", &at, 5000)) << pc;
  }
  // The boot set the microcontroller's timers for a controller without UPS.
  EXPECT_TRUE(AskUntil(t, "SimPicShow", "shutdown timer:         stopped, 0:01", seconds(10))) << t.output();
  t.closeConsole();
  EXPECT_EQ(t.waitExit(20000), 0);
}
