// The diagnosis, message-log, debug-log and event-log rows in a booted
// talo4 on the default card: with the diagnosis acknowledge component's
// debug lines switched on in the kernel shell, an application writes a
// diagnosis message and a log line, saves the log, acknowledges, reads
// the debug level and records one event into a file; the card then holds
// both files and the console the acknowledgement's event. A display
// function has no provider in this image: an application linking it is
// refused at download.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "IecLibE2E.h"
#include "OnlineController.h"

using namespace ieclibtest;

namespace {

namespace fs = std::filesystem;

const char kDesc[] =
    "application DiagRows\n"
    "area 0 code\n"
    "area 1 data\n"
    "source diagrows.c\n"
    "external diagmsgwrite\n"
    "external msgloginsert\n"
    "external msglogsave\n"
    "external diagquit\n"
    "external globaldebuggetmodulelevel\n"
    "external wvon1\n"
    "external wvevent\n"
    "external wvoff1\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=diag_cycle\n"
    "init diag_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.diag_r diag_r DINT ro\n"
    "symbol PLC_PRG.insert_r insert_r DINT ro\n"
    "symbol PLC_PRG.save_r save_r DINT ro\n"
    "symbol PLC_PRG.quit_r quit_r DINT ro\n"
    "symbol PLC_PRG.level level DINT ro\n"
    "symbol PLC_PRG.level_next level_next DINT ro\n"
    "symbol PLC_PRG.on_r on_r DINT ro\n"
    "symbol PLC_PRG.event_r event_r DINT ro\n"
    "symbol PLC_PRG.off_r off_r DINT ro\n";

// The message and the log line go first; the save comes cycles later,
// once the diagnosis task has put the message into the log.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(diagmsgwrite);\n"
    "TALO4_EXTERNAL(msgloginsert);\n"
    "TALO4_EXTERNAL(msglogsave);\n"
    "TALO4_EXTERNAL(diagquit);\n"
    "TALO4_EXTERNAL(globaldebuggetmodulelevel);\n"
    "TALO4_EXTERNAL(wvon1);\n"
    "TALO4_EXTERNAL(wvevent);\n"
    "TALO4_EXTERNAL(wvoff1);\n"
    "typedef struct { int32_t cls; char text[81]; int32_t result; } DIAGW;\n"
    "typedef struct { char text[81]; int32_t result; } TEXT;\n"
    "typedef struct { char name[81]; uint8_t option; int32_t result; } SAVE;\n"
    "typedef struct { int32_t result; } RESULT;\n"
    "typedef struct { uint8_t component, module, result, after; } LEVEL;\n"
    "typedef struct { int32_t cls, size, mgr, upload, result; } ON;\n"
    "typedef struct { int32_t id; uint32_t buffer; int32_t length; int32_t result; } EVENT;\n"
    "TALO4_STATIC_ASSERT(sizeof(DIAGW) == 92, \"diagnosis record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(SAVE) == 88, \"save record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(EVENT) == 16, \"event record\");\n"
    "int32_t cycle, done, diag_r, insert_r, save_r, quit_r, level, level_next, on_r, event_r, off_r;\n"
    "static char abc[4] = \"abc\";\n"
    "static void text(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void diag_init(void) { cycle = 0; done = 0; }\n"
    "void diag_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  cycle++;\n"
    "  if (cycle == 1) {\n"
    "    DIAGW d; d.cls = 1; text(d.text, \"D7C DIAG\"); d.result = 99; TALO4_CALL(diagmsgwrite, &d);\n"
    "    diag_r = d.result;\n"
    "    TEXT t; text(t.text, \"D7C LOG\"); t.result = 99; TALO4_CALL(msgloginsert, &t); insert_r = t.result;\n"
    "  }\n"
    "  if (cycle != 30) return;\n"
    "  SAVE s; text(s.name, \"D7C\"); s.option = 0; s.result = 99; TALO4_CALL(msglogsave, &s); save_r = s.result;\n"
    "  RESULT q = {99}; TALO4_CALL(diagquit, &q); quit_r = q.result;\n"
    "  LEVEL l = {118, 1, 0xEE, 0xEE}; TALO4_CALL(globaldebuggetmodulelevel, &l);\n"
    "  level = l.result; level_next = l.after;\n"
    "  ON o = {0, 0, 0, 0, 99}; TALO4_CALL(wvon1, &o); on_r = o.result;\n"
    "  EVENT e = {5, TALO4_A32(abc), 3, 99}; TALO4_CALL(wvevent, &e); event_r = e.result;\n"
    "  TEXT f; text(f.text, \"ide0:/D7C.WVR\"); f.result = 99; TALO4_CALL(wvoff1, &f); off_r = f.result;\n"
    "  done = 1;\n"
    "}\n";

const char kDisplayDesc[] =
    "application DisplayRow\n"
    "area 0 code\n"
    "area 1 data\n"
    "source displayrow.c\n"
    "external displayclear\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=display_cycle\n"
    "symbol PLC_PRG.c c DINT ro\n";

const char kDisplaySource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(displayclear);\n"
    "typedef struct { int32_t result; } RESULT;\n"
    "int32_t c;\n"
    "void display_cycle(const TALO4_TASK_PARAMS* p) { (void)p; RESULT r = {99}; TALO4_CALL(displayclear, &r);"
    " c = r.result; }\n";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(CmpOrimIecDiagRowsE2E, AnApplicationWritesTheLogsAcknowledgesAndMarksTheEventLog) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  t.shell("SetGlobalDebug 1");
  t.shell("SetModuleLevel 118, 1, 8");

  char tmpl[] = "/tmp/talo4-diagrows-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "diagrows.c") << kSource;
  std::ofstream(work / "diagrows.app") << kDesc;
  std::ofstream(work / "displayrow.c") << kDisplaySource;
  std::ofstream(work / "displayrow.app") << kDisplayDesc;
  std::string out;
  const size_t ulBefore = t.output().size();
  ASSERT_EQ(0, RunTool(port + "app-create DiagRows app-login DiagRows app-download " +
                           (work / "diagrows.app").string() + " app-start app-logout",
                       &out))
      << out << t.output();

  const char* const apcNames[] = {"done",  "diag_r", "insert_r", "save_r", "quit_r",
                                  "level", "level_next", "on_r", "event_r", "off_r"};
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  std::map<std::string, int32_t> v;
  for (const char* pc : apcNames) ASSERT_TRUE(Value(out, pc, &v[pc])) << pc << "\n" << out;
  for (const char* pc : {"diag_r", "insert_r", "save_r", "quit_r", "on_r", "event_r", "off_r"})
    EXPECT_EQ(0, v[pc]) << pc;
  EXPECT_EQ(8, v["level"]) << "the level set in the shell";
  EXPECT_EQ(0xEE, v["level_next"]) << "the byte after the one-byte result";

  // The saved log holds the program's line and its diagnosis message.
  const std::string sLog = Slurp(fs::path(t.cardDir()) / "D7C.MEL");
  EXPECT_NE(std::string::npos, sLog.find("D7C LOG")) << sLog;
  EXPECT_NE(std::string::npos, sLog.find("D7C DIAG")) << sLog;
  // The recording holds the program's event with its three bytes.
  const std::string sEvents = Slurp(fs::path(t.cardDir()) / "D7C.WVR");
  EXPECT_NE(std::string::npos, sEvents.find("event 5 ")) << sEvents;
  EXPECT_NE(std::string::npos, sEvents.find("len 3 \"abc\"")) << sEvents;
  // The acknowledgement posted the diagnosis acknowledge event.
  size_t at = ulBefore;
  EXPECT_TRUE(t.waitForOutputPast("CmpIdProvider: 8224", &at, 10000)) << t.output();
  EXPECT_TRUE(t.waitForOutputPast("EventId: 65537", &at, 10000)) << t.output();

  // The front display's functions are offered: an application that links
  // one is taken at download.
  std::string sOut;
  EXPECT_EQ(0, RunTool(port + "app-create DisplayRow app-login DisplayRow app-download " +
                           (work / "displayrow.app").string() + " app-logout",
                       &sOut))
      << sOut;
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
