// The IEC libraries in a booted talo4 on the default card: a downloaded
// application declares their functions in lower case, the download finds
// them by name, and its first cycle calls them. The default card has no
// serial port, so opening one answers -1; the NVRAM state read is the
// one the IEC call recorder then holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "IecLibE2E.h"
#include "OnlineController.h"

using namespace ieclibtest;

namespace {

namespace fs = std::filesystem;

// Builds a small application from the two texts below, downloads it to a served talo4 process and
// checks what its library calls stored. The description declares the externals, the cyclic task
// and the readable symbols; the source defines the functions and variables it names, so a rename
// must be made in both. The test writes both texts to a work directory, lets the tool download and
// start the application, polls until done reads 1 and then compares the values.
const char kDesc[] =
    "application IecLib\n"
    "area 0 code\n"
    "area 1 data\n"
    "source ieclib.c\n"
    "external enabletestiecpoucall\n"
    "external comiecopen\n"
    "external globaldebugsetglobaldebug\n"
    "external getnvramstatus\n"
    "external checklastiecpoucall\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=lib_cycle\n"
    "init lib_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.enable_r enable_r DINT ro\n"
    "symbol PLC_PRG.com_r com_r DINT ro\n"
    "symbol PLC_PRG.dbg_on dbg_on DINT ro\n"
    "symbol PLC_PRG.dbg_off dbg_off DINT ro\n"
    "symbol PLC_PRG.nv nv DINT ro\n"
    "symbol PLC_PRG.check_r check_r DINT ro\n"
    "symbol PLC_PRG.check_v check_v DINT ro\n"
    "symbol PLC_PRG.check_n check_n DINT ro\n";

// The calls run once, in the first cycle after lib_init, and their order matters: recording is
// enabled before getnvramstatus, and the check comes after it. Results are preset to 99 or 77, so
// a call that stores nothing shows up in the values read. The check record holds the addresses of
// value and size in 32-bit fields, so both variables must lie below 4 GiB. done is set last: once
// it reads 1, the other results are written.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(enabletestiecpoucall);\n"
    "TALO4_EXTERNAL(comiecopen);\n"
    "TALO4_EXTERNAL(globaldebugsetglobaldebug);\n"
    "TALO4_EXTERNAL(getnvramstatus);\n"
    "TALO4_EXTERNAL(checklastiecpoucall);\n"
    "typedef struct { uint8_t enable; int32_t result; } ENABLE;\n"
    "typedef struct { uint32_t type, instance, parameter; int32_t result; } COMOPEN;\n"
    "typedef struct { uint8_t on; int32_t result; } SETDBG;\n"
    "typedef struct { uint8_t result; uint8_t pad[3]; } NVSTAT;\n"
    "typedef struct { int32_t logadr; char name[84]; int32_t namesize; uint32_t value; uint32_t size;\n"
    "                 int32_t result; } CHECK;\n"
    "TALO4_STATIC_ASSERT(sizeof(CHECK) == 104, \"check record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(SETDBG) == 8, \"debug record\");\n"
    "int32_t first, done, enable_r, com_r, dbg_on, dbg_off, nv, check_r, check_v, check_n;\n"
    "uint8_t value; int32_t size;\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void lib_init(void) { first = 1; done = 0; }\n"
    "void lib_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  ENABLE e = {1, 99}; TALO4_CALL(enabletestiecpoucall, &e); enable_r = e.result;\n"
    "  COMOPEN c = {0x8018, 0, 0, 99}; TALO4_CALL(comiecopen, &c); com_r = c.result;\n"
    "  SETDBG d = {2, 99}; TALO4_CALL(globaldebugsetglobaldebug, &d); dbg_on = d.result;\n"
    "  d.on = 0; d.result = 99; TALO4_CALL(globaldebugsetglobaldebug, &d); dbg_off = d.result;\n"
    "  NVSTAT n = {77, {0, 0, 0}}; TALO4_CALL(getnvramstatus, &n); nv = n.result;\n"
    "  CHECK k; k.logadr = -1; name(k.name, \"GetNVRamStatus\"); k.namesize = 83;\n"
    "  value = 77; size = 1; k.value = TALO4_A32(&value); k.size = TALO4_A32(&size); k.result = 99;\n"
    "  TALO4_CALL(checklastiecpoucall, &k); check_r = k.result; check_v = value; check_n = size;\n"
    "  done = 1;\n"
    "}\n";

}  // namespace

TEST(CmpOrimIecLibE2E, AnApplicationCallsTheLibrariesByLowerCaseNames) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  // A failed assertion inside StartServed returns only from that helper, so the macro above must
  // end this test before p is dereferenced.
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  // All three libraries are on the default card.
  for (const char* pc : {"CmpOrimSystemInterfaceIec", "CmpOrimOrimOnlyIec", "CmpOrimSystemInterfaceObsIec"})
    EXPECT_NE(std::string::npos, t.output().find(std::string("<cmp>") + pc + "</cmp> init")) << pc;

  char tmpl[] = "/tmp/talo4-ieclib-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  // The description names ieclib.c without a directory, so the source is written under exactly
  // that name beside it.
  std::ofstream(work / "ieclib.c") << kSource;
  std::ofstream(work / "ieclib.app") << kDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create IecLib app-login IecLib app-download " + (work / "ieclib.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();

  // The checks below address the values by their position here, for example l[5] is nv and l[7] is
  // check_v. A new name belongs at the end, and the two 9s below must grow with it.
  const char* const apcNames[] = {"done", "enable_r", "com_r", "dbg_on", "dbg_off", "nv", "check_r", "check_v",
                                  "check_n"};
  // Starts at 0 so that a poll that never delivers a value fails the assertion.
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  int32_t l[9] = {};
  for (size_t i = 0; i < 9; i++) ASSERT_TRUE(Value(out, apcNames[i], &l[i])) << apcNames[i] << "\n" << out;
  EXPECT_EQ(0, l[1]) << "enable";
  EXPECT_EQ(-1, l[2]) << "no serial port object";
  // The application passed 2, so this also shows that a nonzero switch value other than 1 is
  // answered as 1.
  EXPECT_EQ(1, l[3]) << "debug switch on";
  EXPECT_EQ(0, l[4]) << "debug switch off";
  // Either state is accepted here, but the preset 77 is not, so the call must have stored its
  // answer.
  EXPECT_TRUE(l[5] == 0 || l[5] == 1) << l[5];
  EXPECT_EQ(0, l[6]) << "the recorded call";
  // value was preset to 77 before the check call. As l[5] is 0 or 1 here, a recorder that left
  // value unwritten could not match it.
  EXPECT_EQ(l[5], l[7]) << "the recorded value";
  EXPECT_EQ(1, l[8]) << "the recorded size";
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
  fs::remove_all(work);
}
