// A downloaded application plays the board device's check file through
// the call by name of the system library: the update is reached by its
// name like any of talo4's functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IecLibE2E.h"
#include "OnlineController.h"
#include "XsvfWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace ieclibtest;

const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(syscallfuncbyname);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { char name[81]; int32_t args[10]; uint32_t ret; int32_t r; } CALLNAME;\n"
    "#pragma pack(pop)\n"
    "int32_t first, done, call_r, play, play_bad;\n"
    "char file[32] = \"ide0:\\\\V.XSVF\"; char bad[32] = \"ide0:\\\\W.XSVF\";\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "static int32_t run(char* f, int32_t* r) { CALLNAME c; int32_t i; name(c.name, \"startQuorvanePCUpdate\");\n"
    "  for (i = 0; i < 10; i++) c.args[i] = 0; c.args[0] = (int32_t)TALO4_A32(f);\n"
    "  c.ret = TALO4_A32(r); c.r = 99; TALO4_CALL(syscallfuncbyname, &c); return c.r; }\n"
    "void upd_init(void) { first = 1; done = 0; }\n"
    "void upd_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  play = 99; play_bad = 99;\n"
    "  call_r = run(file, &play);\n"
    "  run(bad, &play_bad);\n"
    "  done = 1;\n"
    "}\n";

const char kDesc[] =
    "application Upd\n"
    "area 0 code\n"
    "area 1 data\n"
    "source upd.c\n"
    "external syscallfuncbyname\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=100000000 body=upd_cycle\n"
    "init upd_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.call_r call_r DINT ro\n"
    "symbol PLC_PRG.play play DINT ro\n"
    "symbol PLC_PRG.play_bad play_bad DINT ro\n";

TEST(JtagAppE2E, AnApplicationPlaysTheCheckFileByName) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  XsvfWriter::Verify(0).Save(t.cardDir() + "/V.XSVF");
  char tmpl[] = "/tmp/talo4-jtagapp-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "upd.c") << kSource;
  std::ofstream(work / "upd.app") << kDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create Upd app-login Upd app-download " + (work / "upd.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();
  const char* const apcNames[] = {"done", "call_r", "play", "play_bad"};
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  int32_t lCall = -100, lPlay = -100, lBad = -100;
  ASSERT_TRUE(Value(out, "call_r", &lCall)) << out;
  ASSERT_TRUE(Value(out, "play", &lPlay)) << out;
  ASSERT_TRUE(Value(out, "play_bad", &lBad)) << out;
  EXPECT_EQ(0, lCall);
  EXPECT_EQ(0, lPlay) << t.output();
  EXPECT_EQ(9, lBad) << "a missing file";
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
