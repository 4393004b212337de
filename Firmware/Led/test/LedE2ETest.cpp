// The status LED of a booted talo4 on the default card, as the simulated
// board's FPGA sees it: lit steadily while the boot runs, off after it,
// blinking 300/300 ms once a downloaded application reports an error of
// class 3, off again after the acknowledgement; the LED object's fields
// from the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

const char kDesc[] =
    "application LedError\n"
    "area 0 code\n"
    "area 1 data\n"
    "source lederror.c\n"
    "external diagmsgwrite\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=led_cycle\n"
    "init led_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.diag_r diag_r DINT ro\n";

const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(diagmsgwrite);\n"
    "typedef struct { int32_t cls; char text[81]; int32_t result; } DIAGW;\n"
    "TALO4_STATIC_ASSERT(sizeof(DIAGW) == 92, \"diagnosis record\");\n"
    "int32_t cycle, done, diag_r;\n"
    "static void text(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void led_init(void) { cycle = 0; done = 0; diag_r = 99; }\n"
    "void led_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (++cycle != 1) return;\n"
    "  DIAGW d; d.cls = 3; text(d.text, \"LED ERROR\"); d.result = 99; TALO4_CALL(diagmsgwrite, &d);\n"
    "  diag_r = d.result;\n"
    "  done = 1;\n"
    "}\n";

// SimLedShow's first line: "status LED: on, steady on".
std::string LedLine(Talo4Process& t) {
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("SimLedShow"), "value = 0 = 0x0\n");
  const std::string s = t.output().substr(from);
  const size_t at = s.find("status LED: ");
  return at == std::string::npos ? s : s.substr(at, s.find('\n', at) - at);
}

// Polls SimLedShow until its line ends in the rhythm; false after ms.
bool WaitRhythm(Talo4Process& t, const std::string& sRhythm, int ms, std::string* pLast) {
  const std::string sEnd = ", " + sRhythm;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    *pLast = LedLine(t);
    if (pLast->size() >= sEnd.size() && pLast->compare(pLast->size() - sEnd.size(), sEnd.size(), sEnd) == 0)
      return true;
  }
  return false;
}

}  // namespace

TEST(LedE2E, TheBootLightsTheLedAnErrorOfClassThreeBlinksItAndTheAcknowledgementPutsItOff) {
  const int lPort = FreeTcpPort();
  ASSERT_GT(lPort, 0);
  Talo4Process t({}, {{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)}}, UserCard());
  ASSERT_TRUE(t.started()) << t.output();
  std::string sLast;
  // The boot lights it from its managers' step on; its end is seen at the
  // next steady pass, 3 s later at most.
  EXPECT_TRUE(WaitRhythm(t, "steady on", 60000, &sLast)) << sLast;
  EXPECT_EQ(t.output().find("Kavanel Control ready"), std::string::npos) << "the boot ended before the LED was seen";
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(WaitRhythm(t, "off", 6000, &sLast)) << sLast;
  EXPECT_EQ(sLast, "status LED: off, off");

  char tmpl[] = "/tmp/talo4-led-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "lederror.c") << kSource;
  std::ofstream(work / "lederror.app") << kDesc;
  const std::string sPort = "--port " + std::to_string(lPort) + " login alice secret1 ";
  std::string out;
  ASSERT_EQ(0, RunTool(sPort + "app-create LedError app-login LedError app-download " +
                           (work / "lederror.app").string() + " app-start app-logout",
                       &out))
      << out << t.output();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until && out.find("PLC_PRG.done = 1") == std::string::npos;
       std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    RunTool(sPort + "var-read PLC_PRG.done var-read PLC_PRG.diag_r", &out);
  EXPECT_NE(out.find("PLC_PRG.diag_r = 0"), std::string::npos) << out;

  // The error shows at the next pass of the task, 3 s after the last
  // steady one at most, and is named once two phases have passed.
  EXPECT_TRUE(WaitRhythm(t, "blinking 300/300 ms", 8000, &sLast)) << sLast << t.output();
  size_t at = t.output().size();
  EXPECT_EQ(t.shell("LedShow"), "value = 0 = 0x0\n");
  for (const char* pc : {"CL_Led::Show", "m_iTaskLed       = 0x", "m_iSysClkRate    = 4000", "m_uCrtInd        = 0",
                         "m_uLedState      = 0x4", "m_pulLedRegister = "})
    EXPECT_TRUE(t.waitForOutputPast(pc, &at, 5000)) << pc << t.output().substr(at);

  const size_t quit = t.output().size();
  EXPECT_EQ(t.shell("DiagQuit"), "value = 0 = 0x0\n");
  // A busy host may overload the motion cycle meanwhile: that error lights
  // the LED again and takes an acknowledgement of its own.
  bool bOff = WaitRhythm(t, "off", 8000, &sLast);
  for (int i = 0; i < 3 && !bOff && HostOverloadStoppedMotion(RtpShowOf(t)); ++i) {
    AcknowledgeOverload(t);
    bOff = WaitRhythm(t, "off", 8000, &sLast);
  }
  EXPECT_TRUE(bOff) << sLast << t.output().substr(quit);
  EXPECT_EQ(sLast, "status LED: off, off");
  fs::remove_all(work);

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
