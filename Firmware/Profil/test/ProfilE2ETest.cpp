// Cam profiles in a booted talo4: a coefficient file is put on the card
// by talo4-online, a downloaded application's 10-ms task loads a law and
// the file by name in its first cycle and evaluates both over its own
// master position; a trace of two seconds shows the curves, a deletion
// by the task makes its evaluation fail, and a cold reset empties the
// table. A boot project loads a law in its very first cycle, boot after
// boot. A combined law is loaded and shaped by its boundary values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "ProfilTestFiles.h"
#include "TraceCsv.h"

namespace {

namespace fs = std::filesystem;

// The interval is in microseconds, so 10000 is the 10-ms cycle. Variables listed as symbols can be
// reached by name with var-read; del is the one without ro because the test writes it. The others,
// such as x, y1 or id1, are traced by their place in the built image instead.
const char kDesc[] =
    "application Cam\n"
    "area 0 code\n"
    "area 1 data\n"
    "source cam.c\n"
    "external ProfilLoad\n"
    "external ProfilCompute\n"
    "external ProfilDelete\n"
    "external ProfilSetParam\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=cam_cycle\n"
    "init cam_init\n"
    "symbol PLC_PRG.del del DINT\n"
    "symbol PLC_PRG.r1 r1 DINT ro\n"
    "symbol PLC_PRG.lam lam LREAL ro\n"
    "symbol PLC_PRG.r3set r3set DINT ro\n";

// The records must match the layout the runtime expects, hence the packing to 4: LOAD is 81 bytes
// of name, 3 of padding and 4 of result, 88 in all; COMPUTE is 4 + 5 * 8 + 4 + 4 = 52. Output
// variables are passed as 32-bit addresses. x grows by 3.6 per cycle, so a turn takes 100 cycles
// or one second; the limit of 359.9999 catches a sum that rounding leaves just short of 360. del
// is a request: 1 asks for the deletion, 2 reports success, 3 failure, so it runs once per
// request.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ProfilLoad);\n"
    "TALO4_EXTERNAL(ProfilCompute);\n"
    "TALO4_EXTERNAL(ProfilDelete);\n"
    "TALO4_EXTERNAL(ProfilSetParam);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { char name[81]; int32_t result; } LOAD;\n"
    "typedef struct { int32_t id; double x, x0, y0, xs, ys; uint32_t y; int32_t result; } COMPUTE;\n"
    "typedef struct { int32_t id; int32_t result; } DEL;\n"
    "typedef struct { int32_t id, mirror, code; uint32_t v[7]; int32_t result; } PARAM;\n"
    "#pragma pack(pop)\n"
    "TALO4_STATIC_ASSERT(sizeof(COMPUTE) == 52, \"compute record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(LOAD) == 88, \"load record\");\n"
    "TALO4_STATIC_ASSERT(sizeof(PARAM) == 44, \"set-param record\");\n"
    "int32_t first, id1, id2, id3, del, r1, r2, r3, r3set;\n"
    "double x, y1, y2, y3;\n"
    "double lam, cur, ye, m0, m1, k0, k1;\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "static int32_t load(const char* s) {\n"
    "  LOAD r = {{0}, 0}; name(r.name, s); TALO4_CALL(ProfilLoad, &r); return r.result;\n"
    "}\n"
    "static int32_t compute(int32_t id, double* y) {\n"
    "  COMPUTE r = {id, x, 0.0, 0.0, 360.0, 100.0, TALO4_A32(y), 1};\n"
    "  TALO4_CALL(ProfilCompute, &r); return r.result;\n"
    "}\n"
    "void cam_init(void) { first = 1; x = 0.0; del = 0; }\n"
    "void cam_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (first) {\n"
    "    id1 = load(\"poly5\"); id2 = load(\"CAM1\"); id3 = load(\"modacctrcom\"); first = 0;\n"
    "    k1 = -5.0;\n"
    "    PARAM s = {id3, 0, 7, {TALO4_A32(&lam), TALO4_A32(&cur), TALO4_A32(&ye), TALO4_A32(&m0),\n"
    "               TALO4_A32(&m1), TALO4_A32(&k0), TALO4_A32(&k1)}, 1};\n"
    "    TALO4_CALL(ProfilSetParam, &s); r3set = s.result;\n"
    "  }\n"
    "  if (del == 1) { DEL d = {id1, 1}; TALO4_CALL(ProfilDelete, &d); del = d.result == 0 ? 2 : 3; }\n"
    "  x += 3.6; if (x >= 359.9999) x = 0.0;\n"
    "  r1 = compute(id1, &y1);\n"
    "  r2 = compute(id2, &y2);\n"
    "  r3 = compute(id3, &y3);\n"
    "}\n";

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string, which
// the callers' comparisons then reject.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The expected law, computed apart from the firmware: 10u^3 - 15u^4 + 6u^5. At u = 0.5 that is
// 0.125 * (10 - 7.5 + 1.5) = 0.5.
double Poly5(double u) { return u * u * u * (10 - 15 * u + 6 * u * u); }

// Printed even for an empty table, which is how a dump without entries is told from no dump at
// all.
const char kHeading[] = "*****Tabellen der Profile werden ausgegeben*****";

// The lines of a fresh table dump in talo4's output.
std::string ShowAll(Talo4Process& t) {
  // The captured output keeps growing and still holds earlier dumps, so a new one is recognised by
  // the number of headings going up, not by the heading being there.
  auto count = [](const std::string& s) {
    size_t n = 0;
    for (size_t at = s.find(kHeading); at != std::string::npos; at = s.find(kHeading, at + 1)) n++;
    return n;
  };
  const size_t lBefore = count(t.output());
  t.shell("ProfilContrShowAll");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count(t.output()) <= lBefore && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The heading comes before the entries, so its arrival does not mean the dump is complete; the
  // pause lets the rest follow.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string text = t.output();
  // The last heading starts the newest dump. If none came within the five seconds, this finds the
  // previous one, and with no heading at all the whole output is returned for the failure message.
  const size_t at = text.rfind(kHeading);
  if (at == std::string::npos) return text;
  std::string dump;
  std::istringstream in(text.substr(at));
  std::string line;
  // Other tasks may print into the same output, so only the heading and the entry lines are kept.
  while (std::getline(in, line))
    if (line.rfind("Index=", 0) == 0 || line == kHeading) dump += line + "\n";
  return dump;
}

// A boot project's programs find the profile table from their first
// cycle on: the controller starts it before the object registry has made
// its objects, so the table must be there before any application runs.
const char kBootDesc[] =
    "application BootCam\n"
    "area 0 code\n"
    "area 1 data\n"
    "source bootcam.c\n"
    "external ProfilLoad\n"
    "external ProfilCompute\n"
    "task Main kind=cyclic interval=1000 priority=5 watchdog=1000000 body=boot_cycle\n"
    "init boot_init\n"
    "symbol PLC_PRG.cycles cycles DINT ro\n"
    "symbol PLC_PRG.first_id first_id DINT ro\n"
    "symbol PLC_PRG.first_r first_r DINT ro\n"
    "symbol PLC_PRG.first_y first_y LREAL ro\n";

// cycles++ lets the work through in the very first cycle and no other, so a table that came up
// late would leave an error code in first_id for good. The starting values, 1 for the result and
// -1.0 for y, cannot be mistaken for a successful evaluation.
const char kBootSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ProfilLoad);\n"
    "TALO4_EXTERNAL(ProfilCompute);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { char name[81]; int32_t result; } LOAD;\n"
    "typedef struct { int32_t id; double x, x0, y0, xs, ys; uint32_t y; int32_t result; } COMPUTE;\n"
    "#pragma pack(pop)\n"
    "int32_t cycles, first_id, first_r;\n"
    "double first_y;\n"
    "void boot_init(void) { cycles = 0; first_id = 0; first_r = 1; first_y = -1.0; }\n"
    "void boot_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (cycles++ != 0) return;\n"
    "  LOAD l = {\"poly5\", 0};\n"
    "  TALO4_CALL(ProfilLoad, &l); first_id = l.result;\n"
    "  COMPUTE c = {first_id, 0.5, 0.0, 0.0, 1.0, 1.0, TALO4_A32(&first_y), 1};\n"
    "  TALO4_CALL(ProfilCompute, &c); first_r = c.result;\n"
    "}\n";

// A sine-straight-line combination shaped from its C and its two end
// accelerations in the task's first cycle, evaluated over the master
// position and, as yend, at the end of the range.
const char kCombDesc[] =
    "application Comb\n"
    "area 0 code\n"
    "area 1 data\n"
    "source comb.c\n"
    "external ProfilLoad\n"
    "external ProfilCompute\n"
    "external ProfilSetParam\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=comb_cycle\n"
    "init comb_init\n"
    "symbol PLC_PRG.id id DINT ro\n"
    "symbol PLC_PRG.rset rset DINT ro\n"
    "symbol PLC_PRG.r r DINT ro\n"
    "symbol PLC_PRG.lam lam LREAL ro\n"
    "symbol PLC_PRG.yend yend LREAL ro\n";

// The input values cur, k0 and k1 are set before the call, and lam is read back after it. x wraps
// before it reaches 360, so the end of the curve would not show up in y; the second evaluation at
// exactly 360 fills yend for that. rset and r start at 1, so a call that did not answer does not
// look like success.
const char kCombSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ProfilLoad);\n"
    "TALO4_EXTERNAL(ProfilCompute);\n"
    "TALO4_EXTERNAL(ProfilSetParam);\n"
    "#pragma pack(push, 4)\n"
    "typedef struct { char name[81]; int32_t result; } LOAD;\n"
    "typedef struct { int32_t id; double x, x0, y0, xs, ys; uint32_t y; int32_t result; } COMPUTE;\n"
    "typedef struct { int32_t id, mirror, code; uint32_t v[7]; int32_t result; } PARAM;\n"
    "#pragma pack(pop)\n"
    "int32_t first, id, rset, r, rend;\n"
    "double x, y, yend;\n"
    "double lam, cur, ye, m0, m1, k0, k1;\n"
    "void comb_init(void) { first = 1; x = 0.0; rset = 1; r = 1; }\n"
    "void comb_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  if (first) {\n"
    "    LOAD l = {\"sinstraightcomb\", 0};\n"
    "    TALO4_CALL(ProfilLoad, &l); id = l.result; first = 0;\n"
    "    cur = 0.6; k0 = 12.0; k1 = -5.0;\n"
    "    PARAM s = {id, 0, 267, {TALO4_A32(&lam), TALO4_A32(&cur), TALO4_A32(&ye), TALO4_A32(&m0),\n"
    "               TALO4_A32(&m1), TALO4_A32(&k0), TALO4_A32(&k1)}, 1};\n"
    "    TALO4_CALL(ProfilSetParam, &s); rset = s.result;\n"
    "  }\n"
    "  x += 3.6; if (x >= 359.9999) x = 0.0;\n"
    "  COMPUTE c = {id, x, 0.0, 0.0, 360.0, 100.0, TALO4_A32(&y), 1};\n"
    "  TALO4_CALL(ProfilCompute, &c); r = c.result;\n"
    "  COMPUTE e = {id, 360.0, 0.0, 0.0, 360.0, 100.0, TALO4_A32(&yend), 1};\n"
    "  TALO4_CALL(ProfilCompute, &e); rend = e.result;\n"
    "}\n";

// An LREAL as var-read prints it, in digits that give back its bits.
double Lreal(const std::string& out, const std::string& name) {
  // Searching for the name with " = " behind it keeps PLC_PRG.r from matching PLC_PRG.rset. A
  // missing variable gives NaN, which equals nothing and is near nothing, so the caller's check
  // fails.
  const size_t at = out.find(name + " = ");
  if (at == std::string::npos) return std::nan("");
  return std::stod(out.substr(at + name.size() + 3));
}

// The boot project and its registration to start, as files and settings
// of a card.
void BootProjectCard(std::vector<CardFile>* pFiles, std::vector<CardSetting>* pSettings) {
  // mkdtemp writes the final name over the X characters, so the template has to be a writable
  // array. The results go out through pointers because the ASSERT macros need a function returning
  // void; the caller has to check for fatal failures itself.
  char tmpl[] = "/tmp/talo4-bootcam-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "bootcam.c") << kBootSource;
  std::ofstream(work / "bootcam.app") << kBootDesc;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc((work / "bootcam.app").string(), &desc, &err)) << err;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  const fs::path out = work / "card";
  fs::create_directories(out);
  // Writes into a directory of its own so that the loop below picks up the boot project's files
  // and not the sources beside it.
  ASSERT_TRUE(appbuild::WriteBootProject(img, {}, out.string(), &err)) << err;
  for (const auto& e : fs::directory_iterator(out))
    pFiles->push_back({e.path().filename().string(), Slurp(e.path())});
  // One setting names the application to be loaded, the other asks for it to be started. Both use
  // the name from the parsed description, so they follow a change there.
  pSettings->push_back({"CmpApp", "Application.1", desc.name});
  pSettings->push_back({"CmpApp", desc.name + ".Start", "1"});
  // The contents are already held in pFiles, so the directory is no longer needed.
  fs::remove_all(work);
}

}  // namespace

TEST(ProfilE2E, ABootProjectLoadsAProfileInItsFirstCycle) {
  // The boot project is built once and added to the usual card files; each boot then gets the same
  // card.
  std::vector<CardFile> files = UserCard();
  std::vector<CardSetting> settings;
  ASSERT_NO_FATAL_FAILURE(BootProjectCard(&files, &settings));
  // The order of the boot's tasks varies from boot to boot.
  for (int lBoot = 0; lBoot < 4; lBoot++) {
    std::unique_ptr<Talo4Process> p;
    std::string port;
    ASSERT_NO_FATAL_FAILURE(StartServed(settings, files, &p, &port));
    Talo4Process& t = *p;
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads until the application answers and has run at least one cycle. The value 0 is matched
    // with its line end. When the 30 seconds run out the last output goes to the checks below,
    // which then fail with it in the message.
    do {
      RunTool(port + "var-read PLC_PRG.cycles var-read PLC_PRG.first_id var-read PLC_PRG.first_r "
                     "var-read PLC_PRG.first_y",
              &out);
      if (out.find("PLC_PRG.cycles = ") != std::string::npos && out.find("PLC_PRG.cycles = 0\n") == std::string::npos)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    SCOPED_TRACE("boot " + std::to_string(lBoot + 1));
    const size_t at = out.find("PLC_PRG.first_id = ");
    ASSERT_NE(std::string::npos, at) << out << t.output();
    // Parsed as unsigned and then turned back into a signed number, so an error code fails the
    // check for a positive id whether it was printed as -1 or as 4294967295.
    const uint32_t ulId = static_cast<uint32_t>(std::stoul(out.substr(at + strlen("PLC_PRG.first_id = "))));
    EXPECT_GT(static_cast<int32_t>(ulId), 0) << out;
    EXPECT_NE(std::string::npos, out.find("PLC_PRG.first_r = 0\n")) << out;
    // Exact comparison is right here: at u = 0.5 each term of the law is a binary fraction and no
    // rounding occurs.
    EXPECT_EQ(0.5, Lreal(out, "PLC_PRG.first_y")) << out;
    // Closing the console makes the controller end; it has to leave with 0 before the next boot
    // starts.
    t.closeConsole();
    EXPECT_EQ(0, t.waitExit(20000)) << t.output();
  }
}

TEST(ProfilE2E, AnApplicationLoadsEvaluatesAndDeletesProfilesByName) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({{"CmpIecTask", "Simple_Cycle", "1"}}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  char tmpl[] = "/tmp/talo4-cam-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "cam.c") << kSource;
  std::ofstream(work / "cam.app") << kDesc;
  std::ofstream(work / "cam1.qvk", std::ios::binary) << ProfilLineFile();
  std::string out;

  EXPECT_EQ(0, RunTool(port + "download " + (work / "cam1.qvk").string() + " CAM1.QVK", &out)) << out;
  // Compares the bytes in the card's directory on the host, so the transfer is proved apart from
  // the later load by name.
  ASSERT_EQ(ProfilLineFile(), Slurp(fs::path(t.cardDir()) / "CAM1.QVK")) << out;

  // The same build as the download's gives the variables' places.
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc((work / "cam.app").string(), &desc, &err) && appbuild::Build(desc, {}, &img, &err))
      << err;
  // One tool run creates, logs in, downloads, starts and logs out in that order. The application
  // keeps running after the logout, which the trace below depends on.
  ASSERT_EQ(0, RunTool(port + "app-create Cam app-login Cam app-download " + (work / "cam.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();

  const std::string csv = (work / "trace.csv").string();
  const std::string vars = TraceVar(img, "id1", 8, 4) + "," + TraceVar(img, "id2", 8, 4) + "," +
                           TraceVar(img, "x", 15, 8) + "," + TraceVar(img, "y1", 15, 8) + "," +
                           TraceVar(img, "y2", 15, 8) + "," + TraceVar(img, "y3", 15, 8) + "," +
                           TraceVar(img, "id3", 8, 4);
  // Two seconds at 10 ms are about 200 cycles, or two turns of x. The checks ask for 100 cycles
  // and one wrap, which leaves room for records lost at the start or end.
  ASSERT_EQ(0, RunTool(port + "trace Cam Main 2000 " + csv + " " + vars, &out)) << out;
  std::map<std::string, std::map<std::string, double>> cycles = TraceCycles(Slurp(csv));
  std::string state;
  // Fetched only for the failure message of the next check, so its own result is not tested.
  RunTool(port + "app-login Cam app-state app-logout var-read PLC_PRG.r1", &state);
  ASSERT_GE(cycles.size(), 100u) << out << state << t.output();
  int lWraps = 0, lChecked = 0;
  double dLastX = -1, dLastY3 = 0;
  for (auto& [ts, v] : cycles) {
    // A cycle at the edge of the trace may lack some of the seven variables. Indexing the map
    // would then insert a 0 and spoil the comparisons, so such cycles are skipped; lChecked makes
    // sure enough are left.
    if (v.size() != 7) continue;
    EXPECT_GT(v["id1"], 0);
    EXPECT_GT(v["id2"], 0);
    EXPECT_GT(v["id3"], 0);
    const double dX = v["x"];
    // The shaped trapezoid rises from 0 to the y scale at rest over each turn.
    EXPECT_GE(v["y3"], -1e-9) << ts;
    EXPECT_LE(v["y3"], 100.0 + 1e-9) << ts;
    // Rising is demanded only within a turn. Where x has fallen back, y falls too, and the first
    // record has no predecessor.
    if (dLastX >= 0 && dX > dLastX) {
      EXPECT_GE(v["y3"], dLastY3 - 1e-9) << ts;
    }
    if (dX < 1e-9) {
      EXPECT_NEAR(0.0, v["y3"], 1e-9) << ts;
    }
    if (dX > 350.0) {
      EXPECT_GT(v["y3"], 99.0) << ts;
    }
    // x runs over 360 and y over 100. At x = 180 the law gives 100 * 0.5 = 50, and so does the
    // line from the file, 180 / 3.6.
    EXPECT_NEAR(100.0 * Poly5(dX / 360.0), v["y1"], 1e-9) << ts;
    EXPECT_NEAR(dX / 3.6, v["y2"], 1e-9) << ts;
    // x is a sum of many steps of 3.6 and need not hit 180 exactly, hence the small window.
    if (std::fabs(dX - 180.0) < 1e-6) {
      EXPECT_NEAR(50.0, v["y1"], 1e-9);
    }
    if (dLastX >= 0 && dX < dLastX) lWraps++;
    dLastX = dX;
    dLastY3 = v["y3"];
    lChecked++;
  }
  EXPECT_GE(lChecked, 100);
  EXPECT_GE(lWraps, 1);

  // The written-back lambda of the shaped trapezoid, to its last bit.
  RunTool(port + "var-read PLC_PRG.r3set var-read PLC_PRG.lam", &out);
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.r3set = 0\n")) << out;
  EXPECT_EQ(0.5756773284454253, Lreal(out, "PLC_PRG.lam")) << out;

  // The registry finds the table at its address: StateArray[1F].
  t.shell("ShowPar 0x1001014E");
  t.waitForOutput("Log Adr: 0x1001014e", 5000);
  EXPECT_NE(std::string::npos, t.output().find("Log Adr: 0x1001014e")) << t.output();

  out = ShowAll(t);
  // The dump shows the name held by the object, not the one loaded: CAM1 appears as profile_user
  // and modacctrcom as modacctrallg.
  EXPECT_NE(std::string::npos, out.find("Name=profile_user")) << out;
  EXPECT_NE(std::string::npos, out.find("Name=modacctrallg")) << out;
  EXPECT_NE(std::string::npos, out.find("Name=poly5")) << out;

  // The task deletes its law; the evaluation then fails with -1.
  EXPECT_EQ(0, RunTool(port + "var-write PLC_PRG.del 1", &out)) << out;
  // 300 ms are about 30 cycles, enough for the task to see the request, delete the profile and
  // evaluate again with the old id, which it keeps in id1.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RunTool(port + "var-read PLC_PRG.r1 var-read PLC_PRG.del", &out);
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.r1 = -1\n")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.del = 2")) << out;

  EXPECT_EQ(0, RunTool(port + "app-login Cam app-stop app-reset cold app-logout", &out)) << out;
  out = ShowAll(t);
  // The heading must be there, or an output with no dump at all would pass the next check as an
  // empty table.
  EXPECT_NE(std::string::npos, out.find(kHeading)) << out;
  EXPECT_EQ(std::string::npos, out.find("Name=")) << out;
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(ProfilE2E, AnApplicationShapesACombinedLawByItsBoundaryValues) {
  std::unique_ptr<Talo4Process> p;
  std::string port;
  ASSERT_NO_FATAL_FAILURE(StartServed({{"CmpIecTask", "Simple_Cycle", "1"}}, UserCard(), &p, &port));
  Talo4Process& t = *p;
  char tmpl[] = "/tmp/talo4-comb-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "comb.c") << kCombSource;
  std::ofstream(work / "comb.app") << kCombDesc;
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err, out;
  ASSERT_TRUE(appbuild::LoadDesc((work / "comb.app").string(), &desc, &err) && appbuild::Build(desc, {}, &img, &err))
      << err;
  // The load and the shaping happen in the first cycle after app-start, so by the time the trace
  // runs, the law has its final form.
  ASSERT_EQ(0, RunTool(port + "app-create Comb app-login Comb app-download " + (work / "comb.app").string() +
                           " app-start app-logout",
                       &out))
      << out << t.output();

  const std::string csv = (work / "trace.csv").string();
  const std::string vars = TraceVar(img, "x", 15, 8) + "," + TraceVar(img, "y", 15, 8) + "," +
                           TraceVar(img, "r", 8, 4);
  ASSERT_EQ(0, RunTool(port + "trace Comb Main 2000 " + csv + " " + vars, &out)) << out;
  std::map<std::string, std::map<std::string, double>> cycles = TraceCycles(Slurp(csv));
  ASSERT_GE(cycles.size(), 100u) << out << t.output();
  // Rises from 0 to 1.0542044111053621 times the y scale over each turn.
  const double dEnd = 100.0 * 1.0542044111053621;
  int lChecked = 0;
  double dLastX = -1, dLastY = 0, dMaxY = 0;
  for (auto& [ts, v] : cycles) {
    if (v.size() != 3) continue;
    const double dX = v["x"], dY = v["y"];
    // A single refused evaluation would leave the old y standing and could pass as a flat piece of
    // curve, so the result is checked in each complete cycle.
    EXPECT_EQ(0, v["r"]) << ts;
    EXPECT_GE(dY, -1e-9) << ts;
    EXPECT_LE(dY, dEnd + 1e-9) << ts;
    if (dLastX >= 0 && dX > dLastX) {
      // Strictly greater, without a tolerance: this curve may not stand still between two steps of
      // 3.6, not even near its ends.
      EXPECT_GT(dY, dLastY) << ts;
    }
    if (dX < 1e-9) {
      EXPECT_NEAR(0.0, dY, 1e-9) << ts;
    }
    if (dY > dMaxY) dMaxY = dY;
    dLastX = dX;
    dLastY = dY;
    lChecked++;
  }
  EXPECT_GE(lChecked, 100);
  // The largest x before the wrap is 99 * 3.6 = 356.4, so the trace comes close to the end value
  // but does not reach it. The exact end is checked through yend below.
  EXPECT_GT(dMaxY, 0.99 * dEnd);

  // The written-back lambda as the variable's bytes, and the curve's end.
  RunTool(port + "var-read PLC_PRG.rset var-read PLC_PRG.lam var-read PLC_PRG.yend var-read PLC_PRG.r", &out);
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.rset = 0\n")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.r = 0\n")) << out;
  // With k0 = 12 and k1 = -5, the value equals -k1 / (k0 - k1) = 5 / 17. It is compared exactly
  // because var-read prints enough digits to restore the same double.
  EXPECT_EQ(5.0 / 17.0, Lreal(out, "PLC_PRG.lam")) << out;
  // The tolerance is relative, a 1e-12 part of the end value.
  EXPECT_NEAR(dEnd, Lreal(out, "PLC_PRG.yend"), 1e-12 * dEnd) << out;

  // The dump has to come before the cold reset, which empties the table.
  out = ShowAll(t);
  EXPECT_NE(std::string::npos, out.find("Name=sinstraightcomb\n")) << out;
  EXPECT_EQ(0, RunTool(port + "app-login Comb app-stop app-reset cold app-logout", &out)) << out;
  fs::remove_all(work);
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
