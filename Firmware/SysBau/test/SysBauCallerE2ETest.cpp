// A faulty application never takes talo4 down with it, shown end to end
// in a booted talo4 on the default card with applications built by
// talo4-appbuild: the system functions that take an address, handed an
// address the program cannot use, put it into its exception state or
// answer an error, and talo4 serves on (the shell answers, another client
// logs in); a program reaches only the descriptors it opened; a call by
// name reaches the controller's own functions only; a stop ends a
// program's wait; a floating-point fault is named in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

// INT32_MIN serves as a marker because no row expects it as a real result. A row marked so is
// still checked for having been read at all, against INT64_MIN.
constexpr int32_t kAny = INT32_MIN;  // a valid address: any result

// One call of a system function that takes an address: C statements that
// call it with the address P (uint32_t) and leave its result in r
// (int32_t), and the result expected with a valid P (buf, 4 KiB of the
// program's data, zeroed before each call; VALID tells). Helpers prepare
// what a call needs besides (a file it reads, a recording it adds to).
struct PointerCall {
  // Shows up only in failure messages; the generated program is numbered by the row's position,
  // not by this name.
  const char* pcName;
  // The same spelling goes into the C source as TALO4_EXTERNAL(...) and into the description as an
  // external line. Several rows may share one function; the generators drop the repeats.
  const char* pcFunction;  // the external, as the application declares it
  // Pasted unchanged into the generated C as the body of one switch case, so it has to be complete
  // statements that use only the record types and helpers PointerSource emits.
  const char* pcCall;
  // Compared only in the run with the valid address. The runs with a bad address ask for an
  // exception or a negative result, whatever stands here.
  int32_t lValid;
};

// The position of a row is its identity: row i becomes case i+1, variable valid(i+1) and the value
// i+1 in which, because 0 in which means idle. Records start with 99 in their result field, so a
// call that never stores a result shows 99 and not a believable 0. The VxWorksRead row expects 16
// because openfull has written 16 bytes to the file before it is read.
const PointerCall kPointerCalls[] = {
    {"VxWorksOpen name", "vxworksopen",
     "if (VALID) copy(P, \"ide0:/PTR.TXT\"); OPEN o = {P, 0x202, 0, 99}; TALO4_CALL(vxworksopen, &o); r = o.r;"
     " if (r >= 0) { closefd(r); r = 0; }",
     0},
    {"VxWorksRead buffer", "vxworksread",
     "int32_t fd = openfull(); RW x = {fd, P, 16, 99}; TALO4_CALL(vxworksread, &x); r = x.r; closefd(fd);", 16},
    {"VxWorksWrite buffer", "vxworkswrite",
     "int32_t fd = openfile(); RW x = {fd, P, 16, 99}; TALO4_CALL(vxworkswrite, &x); r = x.r; closefd(fd);", 16},
    {"VxWorksIoctl result", "vxworksioctl",
     "int32_t fd = openfile(); IOCTL x = {fd, 0x541B, (int32_t)P, 99}; TALO4_CALL(vxworksioctl, &x); r = x.r;"
     " closefd(fd);",
     0},
    {"VxWorksWrite serial port buffer", "vxworkswrite",
     "int32_t fd = opentty(); RW x = {fd, P, 16, 99}; TALO4_CALL(vxworkswrite, &x); r = x.r; closefd(fd);", 16},
    {"VxWorksIoctl serial port FIONREAD", "vxworksioctl",
     "int32_t fd = opentty(); IOCTL x = {fd, 0x541B, (int32_t)P, 99}; TALO4_CALL(vxworksioctl, &x); r = x.r;"
     " closefd(fd);",
     0},
    {"VxWorksIoctl serial port baud rate", "vxworksioctl",
     "int32_t fd = opentty(); IOCTL x = {fd, 0x1004, (int32_t)P, 99}; TALO4_CALL(vxworksioctl, &x); r = x.r;"
     " closefd(fd);",
     0},
    {"wvEvent buffer", "wvevent",
     "recording(); EVENT e = {7, (int32_t)P, 16, 99}; TALO4_CALL(wvevent, &e); r = e.r;", 0},
    {"ByteCopy destination", "bytecopy",
     "COPY c = {P, 64, TALO4_A32(src), 16, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", 0},
    {"ByteCopy source", "bytecopy",
     "COPY c = {TALO4_A32(dst), 64, P, 16, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", 0},
    {"DiagMsgRead cells", "diagmsgread",
     "DIAGREAD d = {-1, P, P + 4, P + 8, 99}; TALO4_CALL(diagmsgread, &d); r = d.r;", kAny},
    {"DiagConfigRead2 cells", "diagconfigread2",
     "DIAGCFG d = {1, {0, 0, 0}, P, P + 4, 99}; TALO4_CALL(diagconfigread2, &d); r = d.r;", kAny},
    {"CycleCheckTimeGet cells", "cyclechecktimeget",
     "TWO t = {P, P + 4, 99}; TALO4_CALL(cyclechecktimeget, &t); r = t.r;", 0},
    {"MAreaWriteAccessGet cells", "mareawriteaccessget",
     "TWO t = {P, P + 4, 99}; TALO4_CALL(mareawriteaccessget, &t); r = t.r;", kAny},
    {"TestAndSet flag", "testandset", "TAS t = {P, 99}; TALO4_CALL(testandset, &t); r = t.r;", 1},
    {"SysCallFuncByName result", "syscallfuncbyname",
     "CALLNAME c; name(c.name, \"tickGet\"); c.ret = P; c.r = 99; TALO4_CALL(syscallfuncbyname, &c); r = c.r;", 0},
    {"SysStartFunc function", "sysstartfunc",
     "STARTFN s = {P, {0}, 99}; TALO4_CALL(sysstartfunc, &s); r = s.r;", -1},
    {"GetObjNameByLogAdr buffer", "getobjnamebylogadr",
     "OBJNAME o = {{0x803A, 0, 0}, 64, P, 99}; TALO4_CALL(getobjnamebylogadr, &o); r = o.r;", kAny},
    {"GetParNameByLogAdr buffer", "getparnamebylogadr",
     "PARNAME o = {{0x803A, 0, 0x50}, P, 99}; TALO4_CALL(getparnamebylogadr, &o); r = o.r;", kAny},
    {"GetChildrenLogAdr list", "getchildrenlogadr",
     "PARNAME o = {{0x803A, 0, 0}, P, 99}; TALO4_CALL(getchildrenlogadr, &o); r = o.r;", kAny},
    {"GetLastIecPouName buffer", "getlastiecpouname",
     "POUNAME n = {-1, P, 64, 99}; TALO4_CALL(getlastiecpouname, &n); r = n.r;", kAny},
    {"CheckLastIecPouCall cells", "checklastiecpoucall",
     "POUCHECK c; c.adr = -1; name(c.name, \"x\"); c.limit = 10; c.value = P; c.size = P + 64; c.r = 99;"
     " TALO4_CALL(checklastiecpoucall, &c); r = c.r;",
     kAny},
    {"GetRetainImageInfo record", "getretainimageinfo",
     "RETINFO i; name(i.name, \"NONE\"); i.info = P; i.r = 99; TALO4_CALL(getretainimageinfo, &i); r = i.r;", kAny},
};

// The pointers a table case hands over: a valid one into the program's
// data, the null page, and one above all of talo4's memory.
enum PointerKind { kValid = 0, kNullPage = 1, kAboveMemory = 2 };

// Generates the C source of application Ptr from kPointerCalls: fixed text for records and
// helpers, then one external, one case and one result variable per row. A new row needs a change
// here only when it uses a record type or helper that is not in the text yet.
std::string PointerSource() {
  // Each record is a call's argument block, with the inputs in order and the result last. Packing
  // to 4 limits alignment but does not remove it: after name[81] come three bytes of padding, so
  // args in CALLNAME starts at offset 84. Changing a field's order or width shifts what the called
  // function reads.
  std::string s = R"(#include "talo4app.h"
#pragma pack(push, 4)
typedef struct { uint32_t name; int32_t flags, mode, r; } OPEN;
typedef struct { int32_t fd; uint32_t buffer; int32_t length, r; } RW;
typedef struct { int32_t fd, r; } CLOSE;
typedef struct { int32_t fd, request, argument, r; } IOCTL;
typedef struct { int32_t cls, size, mgr, upload, r; } WVON;
typedef struct { int32_t id, buffer, length, r; } EVENT;
typedef struct { uint32_t dst; int32_t size; uint32_t src; int32_t length, r; } COPY;
typedef struct { int32_t timeout; uint32_t code, cls, source; int32_t r; } DIAGREAD;
typedef struct { uint32_t type, instance, parameter; } LOGADR;
typedef struct { int32_t code; LOGADR object; uint32_t cls, add; int32_t r; } DIAGCFG;
typedef struct { uint32_t a, b; int32_t r; } TWO;
typedef struct { uint32_t flag; uint8_t r; } TAS;
typedef struct { char name[81]; int32_t args[10]; uint32_t ret; int32_t r; } CALLNAME;
typedef struct { uint32_t fn; int32_t args[10]; int32_t r; } STARTFN;
typedef struct { LOGADR adr; int32_t size; uint32_t buffer; int32_t r; } OBJNAME;
typedef struct { LOGADR adr; uint32_t buffer; int32_t r; } PARNAME;
typedef struct { int32_t adr; uint32_t buffer; int32_t size, r; } POUNAME;
typedef struct { int32_t adr; char name[84]; int32_t limit; uint32_t value, size; int32_t r; } POUCHECK;
typedef struct { char name[81]; uint32_t info; int32_t r; } RETINFO;
#pragma pack(pop)
TALO4_EXTERNAL(vxworksopen);
TALO4_EXTERNAL(vxworksclose);
TALO4_EXTERNAL(vxworkswrite);
TALO4_EXTERNAL(wvon1);
)";
  // Starts with the four externals the text above already declares for the helpers. A row that
  // names vxworksopen then fails to insert and adds nothing, while the first vxworksioctl row adds
  // one declaration and the later ones none.
  std::set<std::string> declared = {"vxworksopen", "vxworksclose", "vxworkswrite", "wvon1"};
  for (const PointerCall& c : kPointerCalls)
    if (declared.insert(c.pcFunction).second) s += std::string("TALO4_EXTERNAL(") + c.pcFunction + ");\n";
  // The fixed helpers and the head of call(). Both openfile and openfull put the file name into
  // buf, the very memory a valid P points to, which is why call() clears buf before every case.
  // openfull closes and reopens the file so that reading begins at its first byte. VALID keeps the
  // open row from copying the name through a bad P, so that the address is first touched by the
  // function under test.
  s += R"(uint8_t buf[4096] __attribute__((aligned(8)));
uint8_t src[64], dst[64];
int32_t which, kind, done, result, recorded;
static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }
static void copy(uint32_t p, const char* s) { name((char*)TALO4_PTR(p), s); }
#define VALID (P == TALO4_A32(buf))
static int32_t openfile(void) { copy(TALO4_A32(buf), "ide0:/PTR.TXT"); OPEN o = {TALO4_A32(buf), 0x602, 0, 99};
  TALO4_CALL(vxworksopen, &o); return o.r; }
static void closefd(int32_t fd) { CLOSE c = {fd, 99}; TALO4_CALL(vxworksclose, &c); }
char port[] = "/tyCo/0";
static int32_t opentty(void) { OPEN o = {TALO4_A32(port), 2, 0, 99};
  TALO4_CALL(vxworksopen, &o); return o.r; }
static int32_t openfull(void) { int32_t fd = openfile(); RW w = {fd, TALO4_A32(src), 16, 99};
  TALO4_CALL(vxworkswrite, &w); closefd(fd); copy(TALO4_A32(buf), "ide0:/PTR.TXT"); OPEN o = {TALO4_A32(buf), 0, 0, 99};
  TALO4_CALL(vxworksopen, &o); return o.r; }
static void recording(void) { if (recorded) return; recorded = 1; WVON w = {0, 4096, 0, 0, 99}; TALO4_CALL(wvon1, &w); }
static int32_t call(int32_t n, uint32_t P) {
  int32_t r = 99;
  for (int i = 0; i < 4096; i++) buf[i] = 0;
  switch (n) {
)";
  // Wraps each row in braces of its own, since many rows declare the same names such as x, fd or
  // o. Row 0 comes out as "case 1: { ... } break;".
  for (size_t i = 0; i < std::size(kPointerCalls); ++i)
    s += "    case " + std::to_string(i + 1) + ": { " + kPointerCalls[i].pcCall + " } break;\n";
  // A number without a case leaves r at 99, which neither the valid run nor the bad-address check
  // accepts for a row with a definite result.
  s += R"(    default: break;
  }
  return r;
}
)";
  // One global per row, so that a single cycle can keep all the valid results side by side.
  // PointerDesc exports them under the same names; both loops must count alike.
  for (size_t i = 0; i < std::size(kPointerCalls); ++i) s += "int32_t valid" + std::to_string(i + 1) + ";\n";
  // The task body does nothing while which is 0, and nothing more once done is set, so a request
  // runs once although the task is cyclic. A negative which asks for every row with the valid
  // address, a positive one for that single row with a bad address.
  s += R"(void ptr_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (which == 0 || done) return;
  if (which < 0) {
)";
  for (size_t i = 0; i < std::size(kPointerCalls); ++i)
    s += "    valid" + std::to_string(i + 1) + " = call(" + std::to_string(i + 1) + ", TALO4_A32(buf));\n";
  // Kind 1 gives address 0x10 and any other kind 0xFFFFF000. The upper one leaves room for rows
  // that add offsets: P + 64 is 0xFFFFF040 and does not wrap round to low memory. When the call
  // faults, done is never set, so the test has to watch the exception state as well.
  s += R"(  } else {
    result = call(which, kind == 1 ? 0x10u : 0xFFFFF000u);
  }
  done = 1;
}
)";
  return s;
}

// Writes the description that goes with PointerSource. Its externals and symbols have to match the
// names in the generated C, so it walks the same table with the same numbering.
std::string PointerDesc(const fs::path& source) {
  std::string s = "application Ptr\narea 0 code\narea 1 data\nsource " + source.string() + "\n";
  std::set<std::string> declared;
  // Starts from an empty set, unlike PointerSource, because here the four helper externals have to
  // be written out too; the table's loop then adds only names not yet seen.
  for (const char* pc : {"vxworksopen", "vxworksclose", "vxworkswrite", "wvon1"})
    if (declared.insert(pc).second) s += std::string("external ") + pc + "\n";
  for (const PointerCall& c : kPointerCalls)
    if (declared.insert(c.pcFunction).second) s += std::string("external ") + c.pcFunction + "\n";
  s += "task Main kind=cyclic interval=10000 priority=5 body=ptr_cycle\n";
  // These symbols carry no "ro" because the test writes which, kind and done from outside. The
  // valid results below are only read.
  for (const char* pc : {"which", "kind", "done", "result"})
    s += std::string("symbol PLC_PRG.") + pc + " " + pc + " DINT\n";
  for (size_t i = 0; i < std::size(kPointerCalls); ++i)
    s += "symbol PLC_PRG.valid" + std::to_string(i + 1) + " valid" + std::to_string(i + 1) + " DINT ro\n";
  return s;
}

// A folder of the test's own with an application's files.
class AppFiles {
 public:
  // mkdtemp replaces the six X in the array itself, so the template must be a writable local array
  // and not a string literal. The unique folder keeps test runs side by side from overwriting each
  // other's files.
  explicit AppFiles(const std::string& sName) {
    char tmpl[] = "/tmp/talo4-caller-XXXXXX";
    m_dir = mkdtemp(tmpl);
    m_name = sName;
  }
  // Uses the error_code form of remove_all so that a failed clean-up cannot throw out of a
  // destructor. The folder lives as long as the object, so the object must outlast the
  // app-download that reads the files.
  ~AppFiles() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // The description and its source; the description's path.
  std::string Write(const std::string& sDesc, const std::string& sSource) {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete on disk before the caller hands the returned path to the tool.
    std::ofstream(m_dir / (m_name + ".c")) << sSource;
    std::ofstream(m_dir / (m_name + ".desc")) << sDesc;
    return (m_dir / (m_name + ".desc")).string();
  }
  // Usable before Write: the description names its source file, so callers need this path while
  // they are still composing the text they then pass to Write.
  fs::path Source() const { return m_dir / (m_name + ".c"); }

 private:
  fs::path m_dir;
  std::string m_name;
};

// The application's state as app-state gives it: whether it is in its
// exception state, and the variables read after it.
struct Seen {
  // Stays false when the tool's output holds no state at all, so false alone does not prove that
  // the application runs.
  bool bException = false;
  // The raw output of the tool, kept whole: VarReadDint picks the values out of it and failed
  // checks print it.
  std::string sOut;
};
// Reads state and variables in one tool run with one login. For Ptr and {"done"} the command is
// sPort followed by "app-login Ptr app-state var-read PLC_PRG.done app-logout". sPort is joined
// without a space, so it has to bring its own separator.
Seen StateAndRead(const std::string& sPort, const std::string& sApp, const std::vector<std::string>& vVars) {
  Seen s;
  std::string cmd = sPort + "app-login " + sApp + " app-state";
  for (const std::string& v : vVars) cmd += " var-read PLC_PRG." + v;
  // The exit code is not looked at: callers poll, and a run that failed merely lacks the values
  // they look for, which makes them try again.
  RunTool(cmd + " app-logout", &s.sOut);
  const size_t at = s.sOut.find("operating state 0x");
  // The searched text is 18 characters long, so the parse begins right after "0x". Bit 0x20 marks
  // the exception state: 0x21 gives true, 0x11 gives false.
  s.bException = at != std::string::npos && (std::strtoul(s.sOut.c_str() + at + 18, nullptr, 16) & 0x20u) != 0;
  return s;
}

// talo4 serves on: its shell answers (the I/O system, the serial port,
// the symbol table, the event log and the task list each take their lock), and the caller
// logs in anew.
void ExpectServing(Talo4Process& t, const std::string& sPort, const std::string& sWhat) {
  // Uses EXPECT throughout, so one failed probe does not hide the others, and adds sWhat to each
  // message to tell which case came before. The answer 7 is the length of "serving".
  EXPECT_EQ(t.shell("strlen \"serving\""), "value = 7 = 0x7\n") << sWhat;
  const std::string sOpen = t.shell("VxWorksOpen \"ide0:/QSYSTEM/talo4.cfg\", 0, 0");
  // "value = " has 8 characters and strtol stops at the next blank, so "value = 12 = 0xc" gives
  // 12.
  const long lFd = std::strtol(sOpen.c_str() + sOpen.find("value = ") + 8, nullptr, 10);
  EXPECT_GE(lFd, 0) << sWhat << ": " << sOpen;
  // Closing is a probe and also housekeeping: this function runs twice per row of the pointer
  // table, and descriptors left open would pile up in the shared talo4.
  EXPECT_EQ(t.shell("VxWorksClose " + std::to_string(lFd)), "value = 0 = 0x0\n") << sWhat;
  // The serial port's lock: its open and its count of waiting bytes.
  const std::string sTty = t.shell("VxWorksOpen \"/tyCo/0\", 2, 0");
  const long lPort = std::strtol(sTty.c_str() + sTty.find("value = ") + 8, nullptr, 10);
  EXPECT_GE(lPort, 0) << sWhat << ": " << sTty;
  EXPECT_EQ(t.shell("VxWorksClose " + std::to_string(lPort)), "value = 0 = 0x0\n") << sWhat;
  // Asks only that a value comes back, not which one, so the check does not depend on the event
  // class an earlier call has set.
  EXPECT_NE(t.shell("wvEvtClassGet").find("value = "), std::string::npos) << sWhat;
  // A name no task has, so -1 is the proper answer here.
  EXPECT_EQ(t.shell("taskNameToId \"tNoSuchTask\""), "value = -1 = 0xffffffff\n") << sWhat;
  std::string out;
  EXPECT_EQ(0, RunTool(sPort + "app-states", &out)) << sWhat << ": " << out;
}

// One talo4 serves all the tests of this suite, since starting one per test would not show that it
// survives the earlier ones. Each test therefore uses an application name of its own and ends with
// app-reset origin.
class CallerE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Two levels of pointer: StartServed takes the address of a unique_ptr and fills it, so the
    // outer object exists first and the inner one stays null until a process is there.
    s_p = std::make_unique<std::unique_ptr<Talo4Process>>();
    s_port = new std::string;
    StartServed({}, UserCard(), s_p.get(), s_port);
  }
  static void TearDownTestSuite() {
    // The inner pointer is null when no process was created; then there is nothing to shut down.
    // Otherwise closing the console asks talo4 to end, and its exit code must be 0 within 20
    // seconds, so a crash at shutdown fails the suite too.
    if (*s_p) {
      (*s_p)->closeConsole();
      EXPECT_EQ(0, (*s_p)->waitExit(20000)) << (*s_p)->output();
    }
    s_p.reset();
    delete s_port;
  }
  // A fatal failure in SetUp keeps the test body from running, so T() may dereference both levels
  // without a check of its own.
  void SetUp() override { ASSERT_TRUE(*s_p && (*s_p)->started()); }
  Talo4Process& T() { return **s_p; }
  const std::string& Port() { return *s_port; }

  static std::unique_ptr<std::unique_ptr<Talo4Process>> s_p;
  static std::string* s_port;
};
std::unique_ptr<std::unique_ptr<Talo4Process>> CallerE2E::s_p;
std::string* CallerE2E::s_port;

// Works in two phases with one download: first every row with the valid address, which proves that
// the table's calls are well formed, then every row with each bad address. Without the first phase
// a badly built record could pass the second simply by being refused.
TEST_F(CallerE2E, EveryFunctionTakingAnAddressFailsSoundlyOnABadOne) {
  AppFiles files("Ptr");
  // The application starts with which at 0, so the task idles until the test writes a request.
  const std::string sDesc = files.Write(PointerDesc(files.Source()), PointerSource());
  std::string out;
  ASSERT_EQ(0, RunTool(Port() + "app-create Ptr app-login Ptr app-download " + sDesc + " app-start app-logout", &out))
      << out << T().output();

  // All calls with a valid address in one cycle.
  ASSERT_EQ(0, RunTool(Port() + "app-login Ptr var-write PLC_PRG.which -1 app-logout", &out)) << out;
  std::vector<std::string> vValid = {"done"};
  for (size_t i = 0; i < std::size(kPointerCalls); ++i) vValid.push_back("valid" + std::to_string(i + 1));
  Seen s;
  // Ends on done or on the exception state, because a fault in the middle of the cycle leaves done
  // at 0 and would otherwise cost the full 30 seconds.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;) {
    s = StateAndRead(Port(), "Ptr", vValid);
    if (VarReadDint(s.sOut, "PLC_PRG.done") == 1 || s.bException) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Checked before done, so that a faulting call is reported as an exception and not as a
  // time-out.
  ASSERT_FALSE(s.bException) << s.sOut << T().output();
  ASSERT_EQ(1, VarReadDint(s.sOut, "PLC_PRG.done")) << s.sOut;
  for (size_t i = 0; i < std::size(kPointerCalls); ++i) {
    const int64_t llGot = VarReadDint(s.sOut, "PLC_PRG.valid" + std::to_string(i + 1));
    // INT64_MIN is what VarReadDint gives when the output holds no such variable. It lies outside
    // the DINT range, so it cannot be mistaken for a result.
    EXPECT_NE(llGot, INT64_MIN) << kPointerCalls[i].pcName;
    if (kPointerCalls[i].lValid != kAny) {
      EXPECT_EQ(kPointerCalls[i].lValid, llGot) << kPointerCalls[i].pcName;
    }
  }

  // Each call with a bad address in a run of its own: the application in
  // its exception state, or the call's error; talo4 serving.
  for (size_t i = 0; i < std::size(kPointerCalls); ++i) {
    for (int lKind : {kNullPage, kAboveMemory}) {
      const std::string sWhat =
          std::string(kPointerCalls[i].pcName) + (lKind == kNullPage ? ", the null page" : ", above memory");
      // The order counts. The warm reset ends the exception state the previous run may have left,
      // done goes back to 0 so that the old run is not taken for this one, and app-start comes
      // last so that the first cycle sees which and kind together. The exit code is not checked; a
      // failed step shows in the checks below.
      RunTool(Port() + "app-login Ptr app-reset warm var-write PLC_PRG.done 0 var-write PLC_PRG.which " +
                  std::to_string(i + 1) + " var-write PLC_PRG.kind " + std::to_string(lKind) + " app-start app-logout",
              &out);
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           std::chrono::steady_clock::now() < until;) {
        s = StateAndRead(Port(), "Ptr", {"done", "result"});
        if (VarReadDint(s.sOut, "PLC_PRG.done") == 1 || s.bException) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const bool bDone = VarReadDint(s.sOut, "PLC_PRG.done") == 1;
      // A negative result counts only when done is set, since result is not stored otherwise. A
      // result of 0 or an untouched 99 fails. TestAndSet returns an unsigned byte, which cannot be
      // negative, so that row passes only through the exception state.
      EXPECT_TRUE(s.bException || (bDone && VarReadDint(s.sOut, "PLC_PRG.result") < 0)) << sWhat << "\n"
                                                                                         << s.sOut;
      // Asked after every single call, so the message names the row and address after which talo4
      // stopped answering.
      ExpectServing(T(), Port(), sWhat);
    }
  }
  // Removes the application from the shared talo4 so that later tests do not run beside it.
  RunTool(Port() + "app-login Ptr app-reset origin", &out);
}

// Waits up to 30 s until the program's DINT reaches at least the value;
// the last read.
std::string ReadUntil(const std::string& sPort, const std::string& sApp, const std::string& sVar, int64_t llAtLeast,
                      const std::vector<std::string>& vMore = {}) {
  // The awaited variable and the extra ones are read in the same tool run, so a caller gets its
  // results from the very output that met the condition.
  std::vector<std::string> v = {sVar};
  v.insert(v.end(), vMore.begin(), vMore.end());
  Seen s;
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;) {
    s = StateAndRead(sPort, sApp, v);
    const int64_t ll = VarReadDint(s.sOut, "PLC_PRG." + sVar);
    // With llAtLeast at 0 this waits only until the variable can be read at all. On a time-out the
    // loop simply ends, so callers have to check the value again in the returned text.
    if (ll != INT64_MIN && ll >= llAtLeast) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return s.sOut;
}

// Gives an empty string for a file that cannot be opened, so a caller for whom missing and empty
// differ must check that itself.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The head shared by the sources of four tests: argument records with the result last, and the
// name() copy helper. In CALLNAME the 81-byte name is padded to 84, the ten arguments take 40
// bytes, so ret lies at 124 and r at 128.
const char kRecords[] = R"(#include "talo4app.h"
#pragma pack(push, 4)
typedef struct { uint32_t name; int32_t flags, mode, r; } OPEN;
typedef struct { int32_t fd; uint32_t buffer; int32_t length, r; } RW;
typedef struct { int32_t fd, r; } CLOSE;
typedef struct { int32_t fd, request, argument, r; } IOCTL;
typedef struct { char name[81]; int32_t args[10]; uint32_t ret; int32_t r; } CALLNAME;
typedef struct { char name[81]; int32_t r; } NAME;
typedef struct { int32_t r; } RESULT;
typedef struct { int32_t timeout; uint32_t code, cls, source; int32_t r; } DIAGREAD;
typedef struct { float ms; int32_t r; } WAIT;
#pragma pack(pop)
static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }
)";

// A program's descriptors are its own: writing, truncating and closing
// every number it did not open, through the system functions or the
// layer's stand-ins by name, answers the bad-descriptor error, talo4's
// NVRAM image and sockets stay as they were; its own files it writes, and
// their descriptors go with the application.
TEST_F(CallerE2E, AProgramReachesOnlyTheDescriptorsItOpened) {
  // The program scans descriptors 0 to 255 while it has none open, so any success in the six
  // counters is a descriptor that is not its own. It opens its own files only afterwards; opened
  // earlier, they would be counted and closed by the scan. by_name gives the called function's
  // value, or -99 when the call itself was refused, and both kinds of failure count as not
  // reached.
  const std::string sSource = std::string(kRecords) + R"(
TALO4_EXTERNAL(vxworksopen);
TALO4_EXTERNAL(vxworkswrite);
TALO4_EXTERNAL(vxworksioctl);
TALO4_EXTERNAL(vxworksclose);
TALO4_EXTERNAL(syscallfuncbyname);
char zz[4] = {'Z', 'Z', 'Z', 'Z'};
char own[] = "ide0:/OWN.TXT";
char named[] = "ide0:/NAMED.TXT";
int32_t done, wrote, truncated, closed, own_fd, own_w, ret;
int32_t named_wrote, named_truncated, named_closed, named_fd, named_w;
// The layer's stand-in by name: its result, -99 when it was not called.
static int32_t by_name(const char* pc, int32_t a0, int32_t a1, int32_t a2) {
  CALLNAME c; name(c.name, pc);
  for (int i = 0; i < 10; i++) c.args[i] = 0;
  c.args[0] = a0; c.args[1] = a1; c.args[2] = a2; c.ret = TALO4_A32(&ret); c.r = 99;
  TALO4_CALL(syscallfuncbyname, &c);
  return c.r == 0 ? ret : -99;
}
void desc_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (done) return;
  for (int32_t fd = 0; fd < 256; fd++) {
    RW w = {fd, TALO4_A32(zz), 4, 99}; TALO4_CALL(vxworkswrite, &w); if (w.r >= 0) wrote++;
    IOCTL t = {fd, 42, 0, 99}; TALO4_CALL(vxworksioctl, &t); if (t.r >= 0) truncated++;
    CLOSE c = {fd, 99}; TALO4_CALL(vxworksclose, &c); if (c.r >= 0) closed++;
  }
  for (int32_t fd = 0; fd < 256; fd++) {
    if (by_name("write", fd, (int32_t)TALO4_A32(zz), 4) >= 0) named_wrote++;
    if (by_name("ioctl", fd, 42, 0) >= 0) named_truncated++;
    if (by_name("close", fd, 0, 0) >= 0) named_closed++;
  }
  OPEN o = {TALO4_A32(own), 0x602, 0, 99}; TALO4_CALL(vxworksopen, &o); own_fd = o.r;
  RW w = {own_fd, TALO4_A32(zz), 4, 99}; TALO4_CALL(vxworkswrite, &w); own_w = w.r;
  named_fd = by_name("open", (int32_t)TALO4_A32(named), 0x242, 0644);
  named_w = by_name("write", named_fd, (int32_t)TALO4_A32(zz), 4);
  done = 1;
}
)";
  AppFiles files("Desc");
  std::string sDesc = "application Desc\narea 0 code\narea 1 data\nsource " + files.Source().string() +
                      "\nexternal vxworksopen\nexternal vxworkswrite\nexternal vxworksioctl\nexternal vxworksclose\n"
                      "external syscallfuncbyname\n"
                      "task Main kind=cyclic interval=10000 priority=5 body=desc_cycle\n";
  // Each name has to be a global of the C source above, since it is used both as the symbol and as
  // the variable behind it.
  for (const char* pc : {"done", "wrote", "truncated", "closed", "own_fd", "own_w", "named_wrote", "named_truncated",
                         "named_closed", "named_fd", "named_w"})
    sDesc += std::string("symbol PLC_PRG.") + pc + " " + pc + " DINT ro\n";
  const std::string sPath = files.Write(sDesc, sSource);
  const fs::path nvram = fs::path(T().workDir()) / "nvram.bin";
  const std::string sNvramBefore = Slurp(nvram);
  // An empty image would make the comparison after the run meaningless, so the test stops here.
  ASSERT_FALSE(sNvramBefore.empty());
  std::string out;
  ASSERT_EQ(0, RunTool(Port() + "app-create Desc app-login Desc app-download " + sPath + " app-start app-logout", &out))
      << out << T().output();
  out = ReadUntil(Port(), "Desc", "done", 1,
                 {"wrote", "truncated", "closed", "own_fd", "own_w", "named_wrote", "named_truncated", "named_closed",
                  "named_fd", "named_w"});
  ASSERT_EQ(1, VarReadDint(out, "PLC_PRG.done")) << out << T().output();
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.wrote")) << out;
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.truncated")) << out;
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.closed")) << out;
  // The counterpart of the zeros above: a write to a descriptor of its own passes all 4 bytes, so
  // the refusals do not come from a function that refuses everything.
  EXPECT_EQ(4, VarReadDint(out, "PLC_PRG.own_w")) << out;
  // The same by name: the layer's stand-ins reach only what the program
  // opened, by name too.
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.named_wrote")) << out;
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.named_truncated")) << out;
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.named_closed")) << out;
  EXPECT_EQ(4, VarReadDint(out, "PLC_PRG.named_w")) << out;
  const std::string sNvramAfter = Slurp(nvram);
  // Compares the size and the first four bytes, not the whole image, so other changes to the image
  // while talo4 runs do not fail the test. Four Z are what the program offers in each write.
  EXPECT_EQ(sNvramBefore.size(), sNvramAfter.size());
  EXPECT_NE(sNvramAfter.substr(0, 4), "ZZZZ");
  ExpectServing(T(), Port(), "after the scan");

  // Its descriptor goes with the application.
  const int64_t llFd = VarReadDint(out, "PLC_PRG.own_fd");
  // Guards the path built next: a missing value or an error would give a negative number and a
  // link that cannot exist.
  ASSERT_GE(llFd, 0) << out;
  // The program's descriptor number is the number in the talo4 process, so the link under /proc
  // shows which file is behind it.
  const fs::path fdLink = "/proc/" + std::to_string(T().pid()) + "/fd/" + std::to_string(llFd);
  const int64_t llNamed = VarReadDint(out, "PLC_PRG.named_fd");
  ASSERT_GE(llNamed, 0) << out;
  const fs::path namedLink = "/proc/" + std::to_string(T().pid()) + "/fd/" + std::to_string(llNamed);
  std::error_code ec;
  EXPECT_NE(fs::read_symlink(fdLink, ec).string().find("OWN.TXT"), std::string::npos) << fdLink;
  EXPECT_NE(fs::read_symlink(namedLink, ec).string().find("NAMED.TXT"), std::string::npos) << namedLink;
  ASSERT_EQ(0, RunTool(Port() + "app-login Desc app-reset origin", &out)) << out;
  // read_symlink gives an empty path for a closed descriptor. Searching for the file name also
  // passes when talo4 has meanwhile reused the number for something else.
  EXPECT_EQ(fs::read_symlink(fdLink, ec).string().find("OWN.TXT"), std::string::npos) << fdLink;
  EXPECT_EQ(fs::read_symlink(namedLink, ec).string().find("NAMED.TXT"), std::string::npos) << namedLink;
  // The four bytes reached the card through both routes, the external function and the call by
  // name.
  EXPECT_EQ(Slurp(fs::path(T().cardDir()) / "OWN.TXT"), "ZZZZ");
  EXPECT_EQ(Slurp(fs::path(T().cardDir()) / "NAMED.TXT"), "ZZZZ");
}

// A call by name reaches the controller's own functions: a host library
// function without a stand-in is not found, and the host file a program
// names stays as it was.
TEST_F(CallerE2E, ACallByNameReachesTheControllersFunctionsOnly) {
  AppFiles files("Names");
  // The file lies in talo4's working folder on the host, not on the card, and its full path is
  // handed to the program.
  const fs::path victim = fs::path(T().workDir()) / "victim.txt";
  std::ofstream(victim) << "keep me";
  // The path is pasted into a C string literal, so it must hold no quote or backslash. Here
  // by_name returns the lookup's own result c.r and not the function's value as in the descriptor
  // test: 0 means called, -1 not found, and 99 that nothing was stored.
  const std::string sSource = std::string(kRecords) + R"(
TALO4_EXTERNAL(syscallfuncbyname);
TALO4_EXTERNAL(syssymfindbyname);
char victim[] = ")" + victim.string() + R"(";
int32_t done, ret, truncate_r, syscall_r, tick_r, find_r;
static int32_t by_name(const char* pc, int32_t a0, int32_t a1) {
  CALLNAME c; name(c.name, pc);
  for (int i = 0; i < 10; i++) c.args[i] = 0;
  c.args[0] = a0; c.args[1] = a1; c.ret = TALO4_A32(&ret); c.r = 99;
  TALO4_CALL(syscallfuncbyname, &c);
  return c.r;
}
void names_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (done) return;
  truncate_r = by_name("truncate", (int32_t)TALO4_A32(victim), 0);
  syscall_r = by_name("syscall", 39, 0);
  tick_r = by_name("tickGet", 0, 0);
  NAME n; name(n.name, "truncate"); n.r = 99; TALO4_CALL(syssymfindbyname, &n); find_r = n.r;
  done = 1;
}
)";
  std::string sDesc = "application Names\narea 0 code\narea 1 data\nsource " + files.Source().string() +
                      "\nexternal syscallfuncbyname\nexternal syssymfindbyname\n"
                      "task Main kind=cyclic interval=10000 priority=5 body=names_cycle\n";
  for (const char* pc : {"done", "truncate_r", "syscall_r", "tick_r", "find_r"})
    sDesc += std::string("symbol PLC_PRG.") + pc + " " + pc + " DINT ro\n";
  std::string out;
  ASSERT_EQ(0, RunTool(Port() + "app-create Names app-login Names app-download " + files.Write(sDesc, sSource) +
                           " app-start app-logout",
                       &out))
      << out << T().output();
  out = ReadUntil(Port(), "Names", "done", 1, {"truncate_r", "syscall_r", "tick_r", "find_r"});
  ASSERT_EQ(1, VarReadDint(out, "PLC_PRG.done")) << out << T().output();
  EXPECT_EQ(-1, VarReadDint(out, "PLC_PRG.truncate_r")) << out;
  EXPECT_EQ(-1, VarReadDint(out, "PLC_PRG.syscall_r")) << out;
  // The control case: tickGet is reached by the same route, so the -1 answers come from the names
  // and not from a call that fails as a whole.
  EXPECT_EQ(0, VarReadDint(out, "PLC_PRG.tick_r")) << out;
  EXPECT_EQ(-1, VarReadDint(out, "PLC_PRG.find_r")) << out;
  EXPECT_EQ(Slurp(victim), "keep me");
  // The shell's lookups follow the same rule.
  EXPECT_EQ(T().shell("truncate \"" + victim.string() + "\", 0"), "undefined symbol: truncate\n");
  // Checked again because the shell line above is a second route to the same file.
  EXPECT_EQ(Slurp(victim), "keep me");
  ExpectServing(T(), Port(), "after the calls");
  RunTool(Port() + "app-login Names app-reset origin", &out);
}

// A stop ends a program's wait: a task waiting without end for a
// diagnosis report (or for a time far ahead) lets app-stop answer within
// the client's time-out, and starts again.
TEST_F(CallerE2E, AStopEndsAProgramsWait) {
  AppFiles files("Wait");
  // waits goes up before the blocking call and ended after it, so waits == ended + 1 means that
  // the task sits in the call. Mode 1 flushes and then reads a diagnosis with time-out 0, which
  // waits without end; mode 2 waits 1.0e9 ms, about eleven and a half days. Mode 0 leaves both
  // counters alone.
  const std::string sSource = std::string(kRecords) + R"(
TALO4_EXTERNAL(diagflush);
TALO4_EXTERNAL(diagmsgread);
TALO4_EXTERNAL(waittime);
int32_t mode, waits, ended, last, code, cls, source[3];
void wait_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (mode == 0) return;
  waits++;
  if (mode == 1) {
    RESULT f = {99}; TALO4_CALL(diagflush, &f);
    DIAGREAD d = {0, TALO4_A32(&code), TALO4_A32(&cls), TALO4_A32(source), 99};
    TALO4_CALL(diagmsgread, &d);
    last = d.r;
  } else {
    WAIT w = {1.0e9f, 99}; TALO4_CALL(waittime, &w);
    last = w.r;
  }
  ended++;
}
)";
  std::string sDesc = "application Wait\narea 0 code\narea 1 data\nsource " + files.Source().string() +
                      "\nexternal diagflush\nexternal diagmsgread\nexternal waittime\n"
                      "task Main kind=cyclic interval=10000 priority=5 body=wait_cycle\n"
                      "symbol PLC_PRG.mode mode DINT\n";
  for (const char* pc : {"waits", "ended", "last"}) sDesc += std::string("symbol PLC_PRG.") + pc + " " + pc + " DINT ro\n";
  std::string out;
  ASSERT_EQ(0, RunTool(Port() + "app-create Wait app-login Wait app-download " + files.Write(sDesc, sSource) +
                           " app-start app-logout",
                       &out))
      << out << T().output();
  for (int lMode : {1, 2}) {
    const std::string sWhat = lMode == 1 ? "DiagMsgRead" : "WaitTime";
    // At least 0 is met by any readable counter, so this only fetches the starting value; the
    // checks below are relative to it, whatever the mode before has left.
    out = ReadUntil(Port(), "Wait", "waits", 0, {"ended"});
    const int64_t llWaits = VarReadDint(out, "PLC_PRG.waits");
    ASSERT_EQ(0, RunTool(Port() + "app-login Wait var-write PLC_PRG.mode " + std::to_string(lMode) + " app-logout", &out))
        << out;
    // A message that came before the flush can end the first read; the task
    // is waiting once a wait has begun and not ended over a while.
    int64_t llWaiting = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
      out = ReadUntil(Port(), "Wait", "waits", llWaits + 1, {"ended"});
      const int64_t llSeen = VarReadDint(out, "PLC_PRG.waits");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      out = ReadUntil(Port(), "Wait", "waits", llWaits + 1, {"ended"});
      // Two reads 300 ms apart must agree. With waits 1 and ended 0 both times the task is blocked
      // in its first wait. Had a late message ended that one, the counters move on to 2 and 1 and
      // the loop accepts those instead.
      if (VarReadDint(out, "PLC_PRG.waits") == llSeen && VarReadDint(out, "PLC_PRG.ended") == llSeen - 1) {
        llWaiting = llSeen;
        break;
      }
    }
    // llWaiting is still 0 when no steady wait was seen, and the test must not go on then: a stop
    // of an idle task would prove nothing.
    ASSERT_GE(llWaiting, llWaits + 1) << sWhat << out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, RunTool(Port() + "app-login Wait app-stop app-logout", &out)) << sWhat << out;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Well below the length of either wait, so the stop cannot have answered because the wait ran
    // out.
    EXPECT_LT(ms.count(), 5000) << sWhat;
    // ended reaches llWaiting only when the blocked call has returned and the program has run on
    // to its last statement, so the task was not cut off inside the call.
    out = ReadUntil(Port(), "Wait", "ended", llWaiting, {"last", "waits"});
    EXPECT_EQ(llWaiting, VarReadDint(out, "PLC_PRG.ended")) << sWhat << out;
    if (lMode == 1) {
      // The result diagmsgread gives for a wait ended by the stop. The result of waittime is not
      // checked.
      EXPECT_EQ(-3, VarReadDint(out, "PLC_PRG.last")) << out;
    }
    // Mode goes back to 0 before the start; otherwise the first cycle would enter the same wait
    // again and upset the counters the next mode starts from.
    EXPECT_EQ(0, RunTool(Port() + "app-login Wait var-write PLC_PRG.mode 0 app-start app-logout", &out)) << out;
  }
  ExpectServing(T(), Port(), "after the stops");
  RunTool(Port() + "app-login Wait app-reset origin", &out);
}

// A floating-point fault in a task with the check library's exceptions on
// ends the task with the exception's name, as every other fault has.
TEST_F(CallerE2E, AFloatingPointFaultIsNamed) {
  AppFiles files("Fpu");
  // The operands are globals that the compiler cannot take as constants, and the quotient is
  // volatile, so the division really happens at run time. go holds it back until the test has
  // switched the exceptions on.
  const std::string sSource = R"(#include "talo4app.h"
double one = 1.0, zero = 0.0, quotient;
int32_t go;
void fpu_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (go) { volatile double q = one / zero; quotient = q; }
}
)";
  const std::string sDesc = "application Fpu\narea 0 code\narea 1 data\nsource " + files.Source().string() +
                            "\ntask FpuTask kind=cyclic interval=10000 priority=5 body=fpu_cycle\n"
                            "symbol PLC_PRG.go go DINT\n";
  std::string out;
  ASSERT_EQ(0, RunTool(Port() + "app-create Fpu app-login Fpu app-download " + files.Write(sDesc, sSource) +
                           " app-start app-logout",
                       &out))
      << out << T().output();
  // As the application's check code would set them.
  T().shell("s_bCheckLibUsed = 1");
  T().shell("s_bCheckLibUsedFloat = 1");
  // The exceptions are switched on for one task, so the shell has to give the id of the task the
  // description calls FpuTask.
  const std::string sId = T().shell("taskNameToId \"FpuTask\"");
  const long lId = std::strtol(sId.c_str() + sId.find("value = ") + 8, nullptr, 10);
  // An unknown task answers -1, and the activation below needs a real id.
  ASSERT_GT(lId, 0) << sId;
  EXPECT_EQ(T().shell("SysBauFrameActivateFpuException " + std::to_string(lId)), "value = 0 = 0x0\n");
  // Written only after the activation: without the exception, 1.0 / 0.0 quietly gives infinity and
  // the task would run on.
  ASSERT_EQ(0, RunTool(Port() + "app-login Fpu var-write PLC_PRG.go 1 app-logout", &out)) << out;
  EXPECT_TRUE(T().waitForOutput("*EXCEPTION* <exception>FPU DivisionByZero</exception> <app>Fpu</app>", 20000))
      << T().output();
  // The bare number must not appear in place of the name.
  EXPECT_EQ(T().output().find("<exception>0xffffffff</exception>"), std::string::npos);
  // The switches were set in the one talo4 that all tests share, so the test does not end without
  // this reset.
  T().shell("SysBauFrameResetCheckLibUsed");
  ExpectServing(T(), Port(), "after the fault");
  RunTool(Port() + "app-login Fpu app-reset origin", &out);
}


// A range a program hands over (an address and a length) is checked
// against the program's own memory, its areas and its task's stack, never
// against a size it claims: each row's C statements leave their result in
// r; a range inside answers as ever, one that runs past the areas or lies
// in talo4's own memory answers -1 and no byte is read or written.
struct RangeCall {
  const char* pcName;
  // Pasted into range_cycle in braces of its own. It may use fd, h and talo4_var, which the cycle
  // prepares before the first row, and must leave its result in r.
  const char* pcCall;
  // The exact value is compared, so a refused row has to name the error its function gives.
  int32_t lExpected;
};

// The value of a refusal depends on the function: -1 for most rows, -99 for getparameter and
// getobjnamebylogadr, -11 for cspline3, and 0 for updateioextendedconfiguration, whose result is
// an unsigned byte. In "ByteCopy past its claimed size" the program claims 0x7FFFFFFF bytes for
// small, which has 8, and copies 1 << 20, that is 1048576; comparing the length with the claimed
// size alone would let it through.
const RangeCall kRangeCalls[] = {
    {"ByteCopy inside", "COPY c = {TALO4_A32(small), 8, TALO4_A32(zeros), 8, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", 0},
    {"ByteCopy on the stack",
     "uint8_t loc[16]; COPY c = {TALO4_A32(loc), 16, TALO4_A32(zeros), 16, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", 0},
    {"ByteCopy past its claimed size",
     "COPY c = {TALO4_A32(small), 0x7FFFFFFF, TALO4_A32(zeros), 1 << 20, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", -1},
    {"ByteCopy source past the areas",
     "COPY c = {TALO4_A32(small), 0x7FFFFFFF, TALO4_A32(zeros), 1 << 24, 99}; TALO4_CALL(bytecopy, &c); r = c.r;",
     -1},
    {"ByteCopy into talo4",
     "COPY c = {talo4_var, 1, TALO4_A32(zeros), 1, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", -1},
    {"ByteCopy from talo4",
     "COPY c = {TALO4_A32(small), 8, talo4_var, 1, 99}; TALO4_CALL(bytecopy, &c); r = c.r;", -1},
    {"VxWorksWrite inside", "RW x = {fd, TALO4_A32(zeros), 16, 99}; TALO4_CALL(vxworkswrite, &x); r = x.r;", 16},
    {"VxWorksWrite past the areas",
     "RW x = {fd, TALO4_A32(zeros), 1 << 24, 99}; TALO4_CALL(vxworkswrite, &x); r = x.r;", -1},
    {"VxWorksWrite from talo4", "RW x = {fd, talo4_var, 1, 99}; TALO4_CALL(vxworkswrite, &x); r = x.r;", -1},
    {"VxWorksRead into talo4", "RW x = {fd, talo4_var, 1, 99}; TALO4_CALL(vxworksread, &x); r = x.r;", -1},
    {"GetParameter inside",
     "PARGET g = {{0x803A, 0, 0x50}, TALO4_A32(big), 1024, 99}; TALO4_CALL(getparameter, &g); r = g.r;", 0},
    {"GetParameter past the areas",
     "PARGET g = {{0x803A, 0, 0x50}, TALO4_A32(small), 0x7FFFFFFF, 99}; TALO4_CALL(getparameter, &g); r = g.r;", -99},
    {"GetParameter into talo4",
     "PARGET g = {{0x803A, 0, 0x50}, talo4_var, 4, 99}; TALO4_CALL(getparameter, &g); r = g.r;", -99},
    {"GetObjNameByLogAdr inside",
     "OBJNAME o = {{0x803A, 0, 0}, 64, TALO4_A32(zeros), 99}; TALO4_CALL(getobjnamebylogadr, &o); r = o.r;", 0},
    {"GetObjNameByLogAdr past the areas",
     "OBJNAME o = {{0x803A, 0, 0}, 0x7FFFFFFF, TALO4_A32(small), 99}; TALO4_CALL(getobjnamebylogadr, &o); r = o.r;",
     -99},
    {"GetObjNameByLogAdr into talo4",
     "OBJNAME o = {{0x803A, 0, 0}, 64, talo4_var, 99}; TALO4_CALL(getobjnamebylogadr, &o); r = o.r;", -99},
    {"wvEvent inside",
     "EVENT e = {7, (int32_t)TALO4_A32(zeros), 16, 99}; TALO4_CALL(wvevent, &e); r = e.r;", 0},
    {"UpdateIoExtendedConfiguration past the areas",
     "EXTCFG x = {TALO4_A32(small), 100000, 99}; TALO4_CALL(updateioextendedconfiguration, &x); r = x.r;", 0},
    {"UpdateIoExtendedConfiguration from talo4",
     "EXTCFG x = {talo4_var, 1, 99}; TALO4_CALL(updateioextendedconfiguration, &x); r = x.r;", 0},
    {"ProfilSegLoadById count in talo4",
     "PSEG x = {talo4_var, TALO4_A32(seg_ids), TALO4_A32(segs), 99}; TALO4_CALL(profilsegloadbyid, &x); r = x.r;", -1},
    {"ProfilSegLoadById table in talo4",
     "PSEG x = {TALO4_A32(&seg_count), TALO4_A32(seg_ids), talo4_var, 99}; TALO4_CALL(profilsegloadbyid, &x); r = x.r;",
     -1},
    {"CSpline3 values past the areas",
     "SPLINE x = {0, 10000, 0.0, 0.0, 0, TALO4_A32(small), 99}; TALO4_CALL(cspline3, &x); r = x.r;", -11},
    {"CSpline3 values in talo4",
     "SPLINE x = {0, 3, 0.0, 0.0, 0, talo4_var, 99}; TALO4_CALL(cspline3, &x); r = x.r;", -11},
    {"wvEvent from talo4", "EVENT e = {7, (int32_t)talo4_var, 4, 99}; TALO4_CALL(wvevent, &e); r = e.r;", -1},
    {"WriteToFile inside", "RW x = {h, TALO4_A32(zeros), 16, 99}; TALO4_CALL(writetofile, &x); r = x.r;", 0},
    {"WriteToFile past the areas",
     "RW x = {h, TALO4_A32(zeros), 1 << 24, 99}; TALO4_CALL(writetofile, &x); r = x.r;", -1},
    {"WriteToFile from talo4", "RW x = {h, talo4_var, 1, 99}; TALO4_CALL(writetofile, &x); r = x.r;", -1},
    {"ReadFromFile into talo4", "RW x = {h, talo4_var, 1, 99}; TALO4_CALL(readfromfile, &x); r = x.r;", -1},
    {"ReadFromFileWithLen into talo4",
     "RW x = {h, talo4_var, 1, 99}; TALO4_CALL(readfromfilewithlen, &x); r = x.r;", -1},
};

TEST_F(CallerE2E, ARangeMustLieInTheProgramsOwnMemory) {
  std::string sSource = std::string(kRecords) + R"(
typedef struct { uint32_t dst; int32_t size; uint32_t src; int32_t length, r; } COPY;
typedef struct { uint32_t type, instance, parameter; } LOGADR;
#pragma pack(push, 4)
typedef struct { LOGADR adr; uint32_t buffer; int32_t size, r; } PARGET;
typedef struct { LOGADR adr; int32_t size; uint32_t buffer; int32_t r; } OBJNAME;
typedef struct { int32_t id, buffer, length, r; } EVENT;
typedef struct { int32_t cls, size, mgr, upload, r; } WVON;
typedef struct { uint32_t list; int32_t count; uint8_t r; } EXTCFG;
typedef struct { uint32_t count, ids, table; int32_t r; } PSEG;
typedef struct { int32_t type, n; double start, end; uint32_t x, y; int32_t r; } SPLINE;
#pragma pack(pop)
TALO4_EXTERNAL(getparameter);
TALO4_EXTERNAL(getobjnamebylogadr);
TALO4_EXTERNAL(wvevent);
TALO4_EXTERNAL(wvon1);
TALO4_EXTERNAL(updateioextendedconfiguration);
TALO4_EXTERNAL(profilsegloadbyid);
TALO4_EXTERNAL(cspline3);
TALO4_EXTERNAL(bytecopy);
TALO4_EXTERNAL(vxworksopen);
TALO4_EXTERNAL(vxworksread);
TALO4_EXTERNAL(vxworkswrite);
TALO4_EXTERNAL(vxworksclose);
TALO4_EXTERNAL(syssymfindbyname);
TALO4_EXTERNAL(open_writefile);
TALO4_EXTERNAL(writetofile);
TALO4_EXTERNAL(readfromfile);
TALO4_EXTERNAL(readfromfilewithlen);
TALO4_EXTERNAL(closefile);
uint8_t small[8], zeros[64], big[1024];
int32_t seg_count = 1, seg_ids[32];
uint8_t segs[8192] __attribute__((aligned(8)));
char file[] = "ide0:/RANGE.TXT";
int32_t done;
)";
  for (size_t i = 0; i < std::size(kRangeCalls); ++i) sSource += "int32_t r" + std::to_string(i + 1) + ";\n";
  // talo4_var is the address of a variable inside talo4, looked up by name, which gives the rows
  // an address that is mapped but not the program's. Both files and the recording are opened once,
  // before the rows, so that a failing row is due to its range and not to a missing descriptor,
  // handle or log.
  sSource += R"(void range_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (done) return;
  NAME n; name(n.name, "s_bCheckLibUsedArray"); n.r = 99; TALO4_CALL(syssymfindbyname, &n);
  const uint32_t talo4_var = (uint32_t)n.r;
  OPEN o = {TALO4_A32(file), 0x602, 0, 99}; TALO4_CALL(vxworksopen, &o);
  const int32_t fd = o.r;
  NAME nh; name(nh.name, "RANGE"); nh.r = 99; TALO4_CALL(open_writefile, &nh);
  const int32_t h = nh.r;
  WVON w = {0, 4096, 0, 0, 99}; TALO4_CALL(wvon1, &w);
  int32_t r;
)";
  // r is set to 99 before each row, so a row that stores nothing cannot inherit the result of the
  // one before. Row 0 comes out as "r = 99; { ... } r1 = r;".
  for (size_t i = 0; i < std::size(kRangeCalls); ++i)
    sSource += "  r = 99; { " + std::string(kRangeCalls[i].pcCall) + " } r" + std::to_string(i + 1) + " = r;\n";
  // Closed only after the last row, as rows all along the table use fd and h. All rows run in one
  // cycle, so a fault in any of them leaves done at 0.
  sSource += R"(  CLOSE c = {fd, 99}; TALO4_CALL(vxworksclose, &c);
  CLOSE ch = {h, 99}; TALO4_CALL(closefile, &ch);
  done = 1;
}
)";
  AppFiles files("Range");
  std::string sDesc = "application Range\narea 0 code\narea 1 data\nsource " + files.Source().string() + "\n";
  // Has to name the same functions as the TALO4_EXTERNAL lines in the source; a row with a new
  // function needs an entry in both.
  for (const char* pc : {"bytecopy", "vxworksopen", "vxworksread", "vxworkswrite", "vxworksclose", "syssymfindbyname",
                         "getparameter", "getobjnamebylogadr", "wvevent", "wvon1",
                         "updateioextendedconfiguration", "profilsegloadbyid", "cspline3", "open_writefile",
                         "writetofile", "readfromfile", "readfromfilewithlen", "closefile"})
    sDesc += std::string("external ") + pc + "\n";
  sDesc += "task Main kind=cyclic interval=10000 priority=5 body=range_cycle\nsymbol PLC_PRG.done done DINT ro\n";
  std::vector<std::string> vVars;
  for (size_t i = 0; i < std::size(kRangeCalls); ++i) {
    const std::string r = "r" + std::to_string(i + 1);
    sDesc += "symbol PLC_PRG." + r + " " + r + " DINT ro\n";
    // Collected for ReadUntil, which then fetches every result in the same tool run as done.
    vVars.push_back(r);
  }
  std::string out;
  ASSERT_EQ(0, RunTool(Port() + "app-create Range app-login Range app-download " + files.Write(sDesc, sSource) +
                           " app-start app-logout",
                       &out))
      << out << T().output();
  out = ReadUntil(Port(), "Range", "done", 1, vVars);
  // Must hold before the results are compared: done is set after the last row, so with it every
  // result has been stored.
  ASSERT_EQ(1, VarReadDint(out, "PLC_PRG.done")) << out << T().output();
  for (size_t i = 0; i < std::size(kRangeCalls); ++i)
    EXPECT_EQ(kRangeCalls[i].lExpected, VarReadDint(out, "PLC_PRG.r" + std::to_string(i + 1))) << kRangeCalls[i].pcName;
  ExpectServing(T(), Port(), "after the ranges");
  RunTool(Port() + "app-login Range app-reset origin", &out);
}

}  // namespace
