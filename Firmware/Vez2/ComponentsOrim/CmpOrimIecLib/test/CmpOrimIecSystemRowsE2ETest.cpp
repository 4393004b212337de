// The system rows in a booted talo4 on the default card: an application
// calls the task, lock, clock and boot-state functions by name in its
// task; one that links a function whose callee is missing is refused at
// download, and the log names the function. The update entry that only
// the symbol table holds answers the shell.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "IecLibE2E.h"
#include "OnlineController.h"

using namespace ieclibtest;

namespace {

namespace fs = std::filesystem;

// Each external line has its TALO4_EXTERNAL counterpart in kSource, and each symbol line names an
// int32_t variable of that source under the name the tool reads, so the two texts must change
// together. The interval of 10000 is in microseconds: the test expects the application to read it
// back as 10 ms.
const char kDesc[] =
    "application SysRows\n"
    "area 0 code\n"
    "area 1 data\n"
    "source sysrows.c\n"
    "external veztaskgetcyclecount\n"
    "external veztaskgetinterval\n"
    "external getquorvanebootstate\n"
    "external sysintlock\n"
    "external sysintunlock\n"
    "external setsysclockrate\n"
    "external gettimeofday\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=rows_cycle\n"
    "init rows_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.cycles cycles DINT ro\n"
    "symbol PLC_PRG.interval interval DINT ro\n"
    "symbol PLC_PRG.booted booted DINT ro\n"
    "symbol PLC_PRG.unlock_r unlock_r DINT ro\n"
    "symbol PLC_PRG.rate_r rate_r DINT ro\n"
    "symbol PLC_PRG.tod tod DINT ro\n";

// Each result is preset to 99, so a call that stores nothing shows up in the checks. The cycle
// count and the time of day are fetched in each cycle because the test waits for them to move; the
// other calls run once, guarded by first. The lock's result is handed on as the key of the unlock.
// done is set as the last step, so a reader that sees done = 1 finds the one-time results already
// stored.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(veztaskgetcyclecount);\n"
    "TALO4_EXTERNAL(veztaskgetinterval);\n"
    "TALO4_EXTERNAL(getquorvanebootstate);\n"
    "TALO4_EXTERNAL(sysintlock);\n"
    "TALO4_EXTERNAL(sysintunlock);\n"
    "TALO4_EXTERNAL(setsysclockrate);\n"
    "TALO4_EXTERNAL(gettimeofday);\n"
    "typedef struct { int32_t result; } RESULT;\n"
    "typedef struct { uint32_t key; int32_t result; } UNLOCK;\n"
    "typedef struct { int32_t rate; int32_t result; } RATE;\n"
    "int32_t first, done, cycles, interval, booted, unlock_r, rate_r, tod;\n"
    "void rows_init(void) { first = 1; done = 0; }\n"
    "void rows_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  RESULT r = {99}; TALO4_CALL(veztaskgetcyclecount, &r); cycles = r.result;\n"
    "  r.result = 99; TALO4_CALL(gettimeofday, &r); tod = r.result;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  r.result = 99; TALO4_CALL(veztaskgetinterval, &r); interval = r.result;\n"
    "  r.result = 99; TALO4_CALL(getquorvanebootstate, &r); booted = r.result;\n"
    "  r.result = 99; TALO4_CALL(sysintlock, &r);\n"
    "  UNLOCK u = {(uint32_t)r.result, 99}; TALO4_CALL(sysintunlock, &u); unlock_r = u.result;\n"
    "  RATE c = {999, 99}; TALO4_CALL(setsysclockrate, &c); rate_r = c.result;\n"
    "  done = 1;\n"
    "}\n";

// The second application links the legacy layer's task query, whose
// callee this image lacks.
const char kWaitDesc[] =
    "application WaitRow\n"
    "area 0 code\n"
    "area 1 data\n"
    "source waitrow.c\n"
    "external taskstopget\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=wait_cycle\n"
    "symbol PLC_PRG.w w DINT ro\n";

// The record is a text of 81 bytes, three bytes of padding and the result at 84. The body is not
// expected to run: the application is there for its reference to taskstopget, which has to be
// resolved at download.
const char kWaitSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(taskstopget);\n"
    "typedef struct { char task[81]; int32_t result; } WAIT;\n"
    "int32_t w;\n"
    "void wait_cycle(const TALO4_TASK_PARAMS* p) { (void)p; WAIT x = {\"Main\", 99}; TALO4_CALL(taskstopget, &x);"
    " w = x.result; }\n";

// An application calling the rows whose callees are the system
// functions: they are offered because the boot linked them.
const char kSysDesc[] =
    "application SysFns\n"
    "area 0 code\n"
    "area 1 data\n"
    "source sysfns.c\n"
    "external waittime\n"
    "external testandset\n"
    "external bytecopy\n"
    "external getcpuid\n"
    "external systasknametoid\n"
    "external fasttasktimeout\n"
    "external setfpucw\n"
    "external syssymfindbyname\n"
    "external getcpucr0\n"
    "external writemacaddress\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=fns_cycle\n"
    "init fns_init\n"
    "symbol PLC_PRG.done done DINT ro\n"
    "symbol PLC_PRG.wait_r wait_r DINT ro\n"
    "symbol PLC_PRG.tas1 tas1 DINT ro\n"
    "symbol PLC_PRG.tas2 tas2 DINT ro\n"
    "symbol PLC_PRG.flag flag DINT ro\n"
    "symbol PLC_PRG.copy_ok copy_ok DINT ro\n"
    "symbol PLC_PRG.copy_over copy_over DINT ro\n"
    "symbol PLC_PRG.copy_neg copy_neg DINT ro\n"
    "symbol PLC_PRG.dest_kept dest_kept DINT ro\n"
    "symbol PLC_PRG.dest_got dest_got DINT ro\n"
    "symbol PLC_PRG.cpuid cpuid DINT ro\n"
    "symbol PLC_PRG.self self DINT ro\n"
    "symbol PLC_PRG.nope nope DINT ro\n"
    "symbol PLC_PRG.fast fast DINT ro\n"
    "symbol PLC_PRG.fpu fpu DINT ro\n"
    "symbol PLC_PRG.sym_plain sym_plain DINT ro\n"
    "symbol PLC_PRG.sym_under sym_under DINT ro\n"
    "symbol PLC_PRG.cr0 cr0 DINT ro\n"
    "symbol PLC_PRG.mac mac DINT ro\n";

// The results depend on the order of the calls. testandset finds byte_flag at 0 and answers 1,
// then finds it set and answers 0. bytecopy is asked for 9 bytes into a destination of 8, then for
// -1, and dest_kept is taken before the good copy of 8 puts src[7] = 8 into dst[7]. The asserted
// sizes pin the records: 81 bytes of name, 3 of padding and 4 of result make 88.
const char kSysSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(waittime);\n"
    "TALO4_EXTERNAL(testandset);\n"
    "TALO4_EXTERNAL(bytecopy);\n"
    "TALO4_EXTERNAL(getcpuid);\n"
    "TALO4_EXTERNAL(systasknametoid);\n"
    "TALO4_EXTERNAL(fasttasktimeout);\n"
    "TALO4_EXTERNAL(setfpucw);\n"
    "TALO4_EXTERNAL(syssymfindbyname);\n"
    "TALO4_EXTERNAL(getcpucr0);\n"
    "TALO4_EXTERNAL(writemacaddress);\n"
    "typedef struct { uint8_t mac[6]; uint8_t pad[2]; int32_t result; } MAC;\n"
    "typedef struct { int32_t result; } RESULT;\n"
    "typedef struct { float ms; int32_t result; } WAIT;\n"
    "typedef struct { uint32_t flag; uint8_t result; uint8_t pad[3]; } TAS;\n"
    "typedef struct { uint32_t dest; int32_t size; uint32_t src; int32_t length; int32_t result; } COPY;\n"
    "typedef struct { char name[81]; int32_t result; } NAME;\n"
    "typedef struct { uint16_t cw; uint16_t result; } FPU;\n"
    "TALO4_STATIC_ASSERT(sizeof(NAME) == 88, \"name record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(COPY) == 20, \"copy record\");\n"
    "int32_t first, done, wait_r, tas1, tas2, flag, copy_ok, copy_over, copy_neg, dest_kept, dest_got;\n"
    "int32_t cpuid, self, nope, fast, fpu, sym_plain, sym_under, cr0, mac;\n"
    "uint8_t byte_flag; uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8}; uint8_t dst[8];\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "static int32_t find(const char* s) { NAME n; name(n.name, s); n.result = 99;\n"
    "  TALO4_CALL(syssymfindbyname, &n); return n.result; }\n"
    "void fns_init(void) { first = 1; done = 0; }\n"
    "void fns_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (!first) return;\n"
    "  first = 0;\n"
    "  WAIT w = {1.0f, 99}; TALO4_CALL(waittime, &w); wait_r = w.result;\n"
    "  TAS t = {TALO4_A32(&byte_flag), 99, {0, 0, 0}}; TALO4_CALL(testandset, &t); tas1 = t.result;\n"
    "  t.result = 99; TALO4_CALL(testandset, &t); tas2 = t.result; flag = byte_flag;\n"
    "  COPY c = {TALO4_A32(dst), 8, TALO4_A32(src), 9, 99}; TALO4_CALL(bytecopy, &c); copy_over = c.result;\n"
    "  c.length = -1; c.result = 99; TALO4_CALL(bytecopy, &c); copy_neg = c.result; dest_kept = dst[7] == 0;\n"
    "  c.length = 8; c.result = 99; TALO4_CALL(bytecopy, &c); copy_ok = c.result; dest_got = dst[7];\n"
    "  RESULT r = {99}; TALO4_CALL(getcpuid, &r); cpuid = r.result;\n"
    "  NAME n; n.name[0] = 0; n.result = 99; TALO4_CALL(systasknametoid, &n); self = n.result;\n"
    "  name(n.name, \"nope\"); n.result = 99; TALO4_CALL(systasknametoid, &n); nope = n.result;\n"
    "  r.result = 99; TALO4_CALL(fasttasktimeout, &r); fast = r.result;\n"
    "  FPU f = {0x027F, 0}; TALO4_CALL(setfpucw, &f); fpu = f.result;\n"
    "  f.cw = 0x037F; TALO4_CALL(setfpucw, &f);\n"
    "  sym_plain = find(\"taskSpawn\"); sym_under = find(\"_taskSpawn\");\n"
    "  r.result = 99; TALO4_CALL(getcpucr0, &r); cr0 = r.result;\n"
    "  MAC m = {{0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F}, {0, 0}, 99}; TALO4_CALL(writemacaddress, &m); mac = m.result;\n"
    "  done = 1;\n"
    "}\n";

}  // namespace

TEST(CmpOrimIecSystemRowsE2E, AnApplicationReadsItsTaskTheClockAndTheBootState) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  // A fatal assertion inside a helper returns from the helper alone; this wrapper stops the test
  // as well, before p is dereferenced while it may still be null.
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;

  char tmpl[] = "/tmp/talo4-sysrows-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  // Each stream is a temporary that is flushed and closed at the end of its statement, so the
  // files are complete before the tool reads them.
  std::ofstream(work / "sysrows.c") << kSource;
  std::ofstream(work / "sysrows.app") << kDesc;
  std::ofstream(work / "waitrow.c") << kWaitSource;
  std::ofstream(work / "waitrow.app") << kWaitDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create SysRows app-login SysRows app-download " +
                           (work / "sysrows.app").string() + " app-start app-logout",
                       &out))
      << out << t.output();

  // The order fixes the indices used below: l[1] is the cycle count, l[2] the interval, l[3] the
  // boot state, l[4] the unlock, l[5] the refused rate and l[6] the time of day.
  const char* const apcNames[] = {"done", "cycles", "interval", "booted", "unlock_r", "rate_r", "tod"};
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  int32_t l[7] = {};
  for (size_t i = 0; i < 7; i++) ASSERT_TRUE(Value(out, apcNames[i], &l[i])) << apcNames[i] << "\n" << out;
  // Read right after the first cycle the count can still be 0; it grows below.
  EXPECT_GE(l[1], 0) << "cycle count";
  EXPECT_EQ(10, l[2]) << "the task's interval in ms";
  EXPECT_EQ(1, l[3]) << "booted";
  EXPECT_EQ(0, l[4]) << "unlock";
  EXPECT_EQ(-1, l[5]) << "999 ticks per second refused";
  // The refused rate leaves the clock where the boot set it.
  const std::string sRate = t.shell("sysClkRateGet");
  // The space after the number belongs to the match: without it a rate such as 40000 would pass
  // too.
  EXPECT_NE(std::string::npos, sRate.find("value = 4000 ")) << sRate;
  EXPECT_GE(l[6], 0);
  EXPECT_LE(l[6], 86399999);

  // The count and the time of day go on between two reads.
  int32_t lCycles = l[1], lTod = l[6], lCycles2 = lCycles, lTod2 = lTod;
  // The second values start equal to the first, so the loop normally reads at least once, then
  // about every 100 ms until both have moved or 60 s are over. The time of day is compared for
  // being different, not greater, so a wrap at midnight also ends the wait. After a timeout the
  // expectations below report which value stood still.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until && (lCycles2 <= lCycles || lTod2 == lTod);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RunTool(port + "var-read PLC_PRG.cycles var-read PLC_PRG.tod", &out);
    ASSERT_TRUE(Value(out, "cycles", &lCycles2)) << out;
    ASSERT_TRUE(Value(out, "tod", &lTod2)) << out;
  }
  EXPECT_GT(lCycles2, lCycles);
  // Past midnight the time of day starts again at 0.
  EXPECT_TRUE(lTod2 > lTod || lTod > 86390000) << lTod << " then " << lTod2;
  // This also covers a read after the wrap, which the check above accepts when the first read fell
  // into the last 10 s of the day: 86400000 - 86390000 = 10000 ms.
  EXPECT_LE(lTod2, 86399999);

  // The task query's callee is not in this image: the download fails and
  // the log names the function.
  ExpectRefusedAtDownload(t, port, "WaitRow", (work / "waitrow.app").string(), "taskstopget");

  // The symbol-only update entry is in the shell's symbol table; the
  // update tools refuse an address outside firmware memory as no file.
  const std::string sShell = t.shell("startQuorvanePCUpdateIec 4096");
  EXPECT_NE(std::string::npos, sShell.find("value = 9 ")) << sShell;
  fs::remove_all(work);
  // The process is expected to end by itself with 0 once its console is closed, so a faulty
  // shutdown fails the case even when the values were right.
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(CmpOrimIecSystemRowsE2E, AnApplicationCallsTheSystemFunctionsByName) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &port));
  Talo4Process& t = *p;

  char tmpl[] = "/tmp/talo4-sysfns-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "sysfns.c") << kSysSource;
  std::ofstream(work / "sysfns.app") << kSysDesc;
  std::string out;
  ASSERT_EQ(0, RunTool(port + "app-create SysFns app-login SysFns app-download " + (work / "sysfns.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();

  const char* const apcNames[] = {"done",      "wait_r", "tas1", "tas2",  "flag",      "copy_ok",   "copy_over",
                                  "copy_neg",  "dest_kept", "dest_got", "cpuid", "self", "nope", "fast",
                                  "fpu",       "sym_plain", "sym_under", "cr0", "mac"};
  constexpr size_t kCount = sizeof apcNames / sizeof apcNames[0];
  int32_t lDone = 0;
  out = ReadUntilDone(port, apcNames, &lDone);
  ASSERT_EQ(1, lDone) << out << t.output();
  std::map<std::string, int32_t> v;
  // The map is filled by name, so the order of apcNames does not matter here. A name used in the
  // table below must also stand in apcNames: operator[] would otherwise create it with 0, and a
  // case expecting 0 would pass unread.
  for (size_t i = 0; i < kCount; i++) ASSERT_TRUE(Value(out, apcNames[i], &v[apcNames[i]])) << apcNames[i] << out;

  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // The expected processor signature (leaf 1, EAX) is read from the CPU the test runs on, because
  // it differs from machine to machine.
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  struct Case {
    const char* pcName;
    // The variables are read as signed 32-bit numbers, so an expected value with the top bit set,
    // such as 0x80050033, is cast to the negative number the same bits give.
    int32_t lExpected;
  } const aCases[] = {
      {"wait_r", 0},    {"tas1", 1},      {"tas2", 0},       {"flag", 1},
      {"copy_over", -1}, {"copy_neg", -1}, {"dest_kept", 1},  {"copy_ok", 0},
      {"dest_got", 8},  {"cpuid", static_cast<int32_t>(eax)}, {"nope", -1}, {"fast", -80},
      {"fpu", 0x027F},  {"cr0", static_cast<int32_t>(0x80050033u)}, {"mac", 0},
  };
  for (const Case& c : aCases) EXPECT_EQ(c.lExpected, v[c.pcName]) << c.pcName;
  // An empty name was passed here. The handle of the calling task is not known in advance, so the
  // test rules out -1, the answer the unknown name "nope" gets.
  EXPECT_NE(-1, v["self"]) << "the calling task";
  EXPECT_NE(-1, v["sym_plain"]);
  EXPECT_EQ(v["sym_plain"], v["sym_under"]);
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
