// The base service group in a booted talo4 on a copy of the default card,
// reached by talo4-online over loopback: the echo, the access error
// without a login, a downloaded application's marker area written and
// read, the message log saved into the card folder, names that would
// leave it refused, an id without a service, and calls by name refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>
#include <memory>

#include "OnlineController.h"

namespace {

namespace fs = std::filesystem;

// The 64 of area 2 is the size the bounds test counts on: four bytes at offset 62 would end at 66.
// The body named in the task line has to be the function defined in kSource.
const char kDesc[] =
    "application MerkerApp\n"
    "area 0 code\n"
    "area 1 data\n"
    "area 2 16 64\n"
    "source merker.c\n"
    "task Main kind=cyclic interval=10000 priority=5 watchdog=1000000 body=merker_cycle\n";
// The cycle does nothing, so the bytes in the marker area change only through the services under
// test.
const char kSource[] =
    "#include \"talo4app.h\"\n"
    "void merker_cycle(const TALO4_TASK_PARAMS* p) { (void)p; }\n";

// One talo4 serves the suite: each start costs seconds of the CI's run.
class Vez2ComE2E : public ::testing::Test {
 protected:
  // What a test leaves on this controller, such as a downloaded application or a saved log, is
  // still there for the tests that run after it.
  static void SetUpTestSuite() { s_pCtl = new Controller(); }
  static void TearDownTestSuite() {
    delete s_pCtl;
    s_pCtl = nullptr;
  }
  void SetUp() override {
    // A controller that did not come up fails every test here with its own output, instead of with
    // a string of refused connections.
    ASSERT_TRUE(m_ctl.Ready()) << m_ctl.Output();
    // The trailing space separates the port from the commands that Run appends.
    m_sTool = "--port " + std::to_string(m_ctl.Port()) + " ";
  }
  // talo4-online logged in (or not) with the commands; its output.
  std::string Run(const std::string& sCommands, bool bLogin = true, int* pStatus = nullptr) {
    // Each call is a separate run of the tool with its own login, so commands that depend on one
    // another, such as an application login and its download, have to go into one call. The exit
    // status is 0 when all commands succeeded, and 1 as soon as one was refused, while the others
    // still run and print.
    std::string out;
    const int lStatus = RunTool(m_sTool + (bLogin ? "login Everyone \"\" " : "") + sCommands, &out);
    if (pStatus != nullptr) *pStatus = lStatus;
    return out;
  }
  std::string DescPath() {
    // The folder lies beside the card, not in it. Source and description go into the same folder
    // because the description names merker.c without a path.
    const fs::path dir = fs::path(m_ctl.CardDir()).parent_path() / "merkerapp";
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the path is returned.
    std::ofstream(dir / "merker.c") << kSource;
    std::ofstream(dir / "merker.desc") << kDesc;
    return (dir / "merker.desc").string();
  }
  static Controller* s_pCtl;
  // The test object is constructed after SetUpTestSuite has run, so the pointer is already set
  // when this reference is bound.
  Controller& m_ctl = *s_pCtl;
  std::string m_sTool;
};
Controller* Vez2ComE2E::s_pCtl = nullptr;

TEST_F(Vez2ComE2E, EchoNeedsALogin) {
  int lStatus = -1;
  std::string out = Run("base-selftest", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("base-selftest: echo matches")) << out;
  // The echoed string holds a byte outside ASCII, which the tool prints as the escape \xe4, so the
  // test also shows that such a byte survives the way there and back.
  EXPECT_NE(std::string::npos, out.find("s:\"\\xe4b\"")) << out;

  out = Run("base-selftest", false, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  // The tool prints a line feed inside a message as backslash and n, hence the doubled backslash
  // in the literals here and below. The text ending right after Device shows that the refusal is
  // on the device itself, not on an object beneath it.
  EXPECT_NE(std::string::npos, out.find("ORIM:access denied: Device\\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("echo")) << out;
}

// The default card lists no function: a call by name reaches none.
TEST_F(Vez2ComE2E, TheDefaultCardRefusesEveryCallByName) {
  int lStatus = -1;
  std::string out = Run("base-call -1 sysClkRateGet ret", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("unknown Function sysClkRateGet\\n")) << out;
  // The caller only learns that the function is unknown; that it was refused for not being listed
  // stands in the controller's log.
  EXPECT_TRUE(m_ctl.WaitLogged("ExternCall: sysClkRateGet refused, not listed")) << m_ctl.Output();
}

TEST_F(Vez2ComE2E, MarkerAreaIsWrittenAndReadWithinItsBounds) {
  int lStatus = -1;
  // The write needs the application's area, so creating, logging in, downloading, writing and
  // reading go into one run in this order. Offset 10 takes the four bytes 01 02 03 04.
  std::string out = Run("app-create MerkerApp app-login MerkerApp app-download " + DescPath() +
                            " base-merker-write MerkerApp 10 01020304 base-merker-read MerkerApp 10 4",
                        true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("base-merker-write MerkerApp 10 01020304: done")) << out;
  EXPECT_NE(std::string::npos, out.find("base-merker-read MerkerApp 10 4: 01 02 03 04")) << out;

  out = Run("base-merker-read MerkerApp 62 4 base-merker-read nope 0 1", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  // 62 + 4 is 66 and exceeds the area's 64 bytes, although the first two bytes would still fit:
  // the request is refused as a whole. The second command is answered despite the first one's
  // failure.
  EXPECT_NE(std::string::npos, out.find("ulAreaSize(64) >= (lOffset(62) + lLength(4))\\n")) << out;
  EXPECT_NE(std::string::npos, out.find("ReadMerker(nope) failed pAPPLICATION=0\\n")) << out;
  // The refused requests changed nothing.
  out = Run("base-merker-read MerkerApp 8 8");
  // Offsets 8 to 15: two untouched zeros, the four bytes written at 10 to 13, two zeros again. The
  // values are still there in a new run of the tool, so they belong to the application, not to the
  // connection.
  EXPECT_NE(std::string::npos, out.find(": 00 00 01 02 03 04 00 00")) << out;
}

TEST_F(Vez2ComE2E, MessageLogIsSavedOnlyInTheCardFolder) {
  int lStatus = -1;
  // The first command saves and then clears, the second saves what is left, so the difference
  // between the two files shows the clearing and its order.
  std::string out = Run("base-msglog LOG1 clear base-msglog LOG3", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  bool bSaved = false;
  // Comparing the listed names, rather than asking whether a path exists, also pins the exact
  // spelling, upper case and extension included.
  for (const auto& e : fs::directory_iterator(m_ctl.CardDir()))
    bSaved = bSaved || e.path().filename().string() == "LOG1.MEL";
  ASSERT_TRUE(bSaved) << out;
  // The boot's messages went into LOG1 and were cleared after it.
  auto text = [&](const char* pcName) {
    std::ifstream in(fs::path(m_ctl.CardDir()) / pcName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The same entry has to be in the first file and gone from the second; the second check alone
  // would also pass if the entry had never been logged.
  EXPECT_NE(std::string::npos, text("LOG1.MEL").find(";8002;")) << text("LOG1.MEL");
  EXPECT_EQ(std::string::npos, text("LOG3.MEL").find(";8002;")) << text("LOG3.MEL");

  // The configuration file shares its base name with the second refused target, so its size is
  // taken beforehand to show that it was not touched.
  const auto before = fs::file_size(fs::path(m_ctl.CardDir()) / "QSYSTEM" / "talo4.cfg");
  // One name climbs out of the card folder, the other names a drive and a folder. Both must fail,
  // and neither target may appear at the place the name points to.
  out = Run("base-msglog ../LOG2 base-msglog ide0:/QSYSTEM/talo4", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("lResultLoggerSave!=SYS_BAU_OK = -1\\n")) << out;
  EXPECT_FALSE(fs::exists(fs::path(m_ctl.CardDir()).parent_path() / "LOG2.MEL"));
  EXPECT_FALSE(fs::exists(fs::path(m_ctl.CardDir()) / "QSYSTEM" / "talo4.MEL"));
  EXPECT_EQ(before, fs::file_size(fs::path(m_ctl.CardDir()) / "QSYSTEM" / "talo4.cfg"));

  out = Run("base-safetylog SLC1", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("error -6701, message \"Unable to find RQ8CWTQx00FS\\n\"")) << out;
}

TEST_F(Vez2ComE2E, UnknownIdsAndBadRequestsAreAnswered) {
  int lStatus = -1;
  std::string out = Run("base 34", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  // Two kinds of refusal: id 34 is turned down by the service server before any reply of the
  // service, while ids 99 and 16 get a reply with error -1 in it.
  EXPECT_NE(std::string::npos, out.find("base 34: refused by the service server, result 1")) << out;
  out = Run("base 99 { i8:1 } base 16 u32:1", true, &lStatus);
  EXPECT_NE(std::string::npos, out.find("base 99: error -1")) << out;
  EXPECT_NE(std::string::npos, out.find("base 16: error -1, message \"ORIM:Syntax error\"")) << out;
  // talo4 serves on.
  out = Run("base-selftest", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
}

// A talo4 of its own: the I/O configuration is the one downloaded here.
class Vez2ComConfigE2E : public Vez2ComE2E {
 protected:
  // The pointer is the one inherited from Vez2ComE2E. That is no conflict, because googletest runs
  // one suite after the other and each teardown clears it.
  static void SetUpTestSuite() { s_pCtl = new Controller(); }
  static void TearDownTestSuite() {
    delete s_pCtl;
    s_pCtl = nullptr;
  }
  // The id of the first listed connector of the module type.
  static std::string IdOf(const std::string& sConnectors, const std::string& sType) {
    // The spaces around the type keep a longer type from matching. From there the search goes back
    // to the nearest "id ": in "id 0x5 type 0x8086 options" the type is found at 6 and the id at
    // 0, which leaves the 3 characters "0x5". An unlisted type gives an empty string.
    const size_t at = sConnectors.find(" type " + sType + " ");
    const size_t from = at == std::string::npos ? at : sConnectors.rfind("id ", at);
    return from == std::string::npos ? "" : sConnectors.substr(from + 3, at - from - 3);
  }
};

TEST_F(Vez2ComConfigE2E, ConnectorsAndParametersOfTheDownloadedConfiguration) {
  int lStatus = -1;
  // Without an application the controller runs the minimal configuration:
  // the controller and its Sercos master.
  std::string out = Run("base-connectors base-devices", true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("base-connectors: 4 connectors, checksum 0x")) << out;
  EXPECT_NE(std::string::npos, out.find("base-devices: 2 devices")) << out;

  out = Run("app-create SercosRing app-login SercosRing app-download " TALO4_EXAMPLES
            "/sercosring/sercosring.desc app-start app-logout base-connectors base-devices");
  // Everything below reads the downloaded configuration, so a failed download ends the test here.
  ASSERT_NE(std::string::npos, out.find("app-download: result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("base-connectors: 33 connectors, checksum 0x")) << out;
  const std::string sSercos = IdOf(out, "0x8086");
  ASSERT_FALSE(sSercos.empty()) << out;
  EXPECT_NE(std::string::npos, out.find(" type 0xc082 options ")) << out;
  // Each output's father is the output group.
  const std::string sGroup = IdOf(out, "0x803e");
  // Counts the lines of type 0x8040 that end in "father " and the group's id; 7 is the length of
  // "father ". The size check comes first because the start position is an unsigned difference
  // that would wrap on a short line.
  size_t nOutputs = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    nOutputs += line.find(" type 0x8040 ") != std::string::npos &&
                line.size() > sGroup.size() + 7 && line.compare(line.size() - sGroup.size() - 7, std::string::npos,
                                                               "father " + sGroup) == 0;
  EXPECT_EQ(16u, nOutputs) << out;
  EXPECT_NE(std::string::npos, out.find(" father 0x0\n")) << out;
  EXPECT_NE(std::string::npos, out.find("base-devices: ")) << out;

  out = Run("base-par-read 0x8086 0 1 32 base-par-read 0x8086 0 13 32 base-par-list 0x8086:0:1:12 0x8086:0:13:32 "
            "base-objpar 0x3A01003D base-objpar 0x3A01003D 0x3A010014 base-connector-pars " + sSercos + " base-connector-par " + sSercos + " 1",
            true, &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  // Little-endian bytes: 40 42 0f 00 is 0xf4240, or 1000000, the same value base-connector-par
  // shows further down as one word.
  EXPECT_NE(std::string::npos, out.find("base-par-read 0x8086 0 1 32: 40 42 0f 00\n")) << out;
  EXPECT_NE(std::string::npos, out.find("base-par-read 0x8086 0 13 32: 04 00 00 00\n")) << out;
  // The list asks for the first parameter with 12 bits only, and just the one whole byte, 40,
  // comes back; the second, with 32 bits, comes complete.
  EXPECT_NE(std::string::npos, out.find(": 2 values\n  40\n  04 00 00 00\n")) << out;
  // The controller type: the parameter's 255 bytes, a text.
  const size_t at = out.find("base-objpar 0x3A01003D: ");
  ASSERT_NE(std::string::npos, at) << out;
  const size_t quote = out.find(" \"", at);
  ASSERT_NE(std::string::npos, quote) << out;
  // Each byte prints as two digits and a space, without a space after the last: 255 * 3 - 1 = 764
  // characters between the prefix and the blank before the quoted text.
  EXPECT_EQ(255u * 3 - 1, quote - at - strlen("base-objpar 0x3A01003D: ")) << out;
  EXPECT_NE(std::string::npos, out.find("base-objpar 0x3A01003D 0x3A010014: 2 values\n")) << out;
  EXPECT_NE(std::string::npos, out.find(" \"V01.34.01.04 Jul 12 2011")) << out;
  EXPECT_NE(std::string::npos, out.find("base-connector-pars " + sSercos + ": ")) << out;
  EXPECT_NE(std::string::npos, out.find("  id 0x1 type ")) << out;
  EXPECT_NE(std::string::npos, out.find("base-connector-par " + sSercos + " 1: id 0x1 value word 0xf4240 type 4 "
                                        "bits 32 flags")) << out;

  out = Run("base-par-read 0x8099 0 1 32 base-connector-pars 12345 base-connector-par 12345 1", true, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("IIoMgrConfigGetParameterEx rtsresult = 2 lParameterId=0x1 "
                                        "wConnectorInstance=0x0 lConnectorModuleType=0x8099 wSizeInBits=32\\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("\"pICmpOrim && connectorId=0\\n\"")) << out;
  // An unknown connector is answered differently by the two commands: the parameter list fails
  // with a message, the single parameter comes back with id, value, type and size all zero.
  EXPECT_NE(std::string::npos, out.find("base-connector-par 12345 1: id 0x0 value word 0x0 type 0 bits 0")) << out;

  // Without a login every one of them is refused.
  out = Run("base-connectors base-devices base-par-read 0x8086 0 1 32 base-par-write 0x8086 0 1 32 40420f00 "
            "base-par-list 0x8086:0:1:32 base-objpar 0x3A01003D base-connector-pars " + sSercos +
                " base-connector-par " + sSercos + " 1",
            false, &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  size_t nRefused = 0;
  // Counts the refusals by searching on from one character behind the last hit. The text stops at
  // Device, so it also matches refusals on objects beneath it, such as Device.PlcLogic.
  for (size_t at = out.find(": error 2, message \"ORIM:access denied: Device"); at != std::string::npos;
       at = out.find(": error 2, message \"ORIM:access denied: Device", at + 1))
    nRefused++;
  // One refusal for each of the eight commands. The refused write carries the value the parameter
  // already has, so later readings would be the same even if it went through.
  EXPECT_EQ(8u, nRefused) << out;
  EXPECT_NE(std::string::npos, out.find("ORIM:access denied: Device.PlcLogic")) << out;
  EXPECT_EQ(std::string::npos, out.find("40 42 0f 00")) << out;
}

// The controller and application services on a talo4 of their own, which
// the last of them resets.
std::string FileText(const std::string& sPath) {
  // A file that does not exist yet gives an empty string, which lets WaitFileHolds poll for a log
  // before it has been created.
  std::ifstream in(sPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Looks every 50 ms until the text is there or lMs has passed. The file is read before the clock
// is checked, so even a limit of 0 looks once. The steady clock keeps the limit independent of
// changes to the system time.
bool WaitFileHolds(const std::string& sPath, const std::string& sText, int lMs = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs);
  while (FileText(sPath).find(sText) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(Vez2ComControllerE2E, ApplicationsAreStartedStoppedAndTheControllerReset) {
  std::unique_ptr<Talo4Process> p;
  std::string sTool;
  // An ASSERT inside the helper only leaves the helper; without this wrapper the test would go on
  // with a null process pointer.
  ASSERT_NO_FATAL_FAILURE(StartServed({}, UserCard(), &p, &sTool));
  std::string out;
  int lStatus = RunTool(sTool + "app-create Counter app-login Counter app-download counter app-logout "
                                "base-app-running Counter base-all-stopped base-all-running base-app-start Counter "
                                "base-app-running Counter base-all-running",
                        &out);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("app-download: result 0")) << out;
  size_t at = 0;
  // Each search starts at the previous hit, so the answers must come in the order of the commands:
  // stopped after the download, running after the start. Once one is missing, the position is npos
  // and the rest fail too.
  for (const char* pc : {"base-app-running Counter: 0\n", "base-all-stopped: 1\n", "base-all-running: 0\n",
                         "base-app-start Counter: done\n", "base-app-running Counter: 1\n", "base-all-running: 1\n"}) {
    at = out.find(pc, at);
    EXPECT_NE(std::string::npos, at) << pc << out;
  }
  // The log is a file written by another process, so the test waits for the line instead of
  // expecting it at once.
  EXPECT_TRUE(WaitFileHolds(p->cardDir() + "/PlcLog.csv", "Application <Counter> started"))
      << FileText(p->cardDir() + "/PlcLog.csv");

  // Refusals leave the application as it was.
  lStatus = RunTool(sTool + "base-app-running nope base-app-stop nope base-app-start Counter base-all-stopped "
                            "base-stop-all base-app-running Counter base-start-all base-app-running Counter",
                    &out);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("base-app-running nope: error -1, message "
                                        "\"IsApplicationRunning(nope) failed pAPPLICATION=0\\n\""))
      << out;
  EXPECT_NE(std::string::npos, out.find("\"StopApplication(nope) failed pAPPLICATION=0\\n\"")) << out;
  EXPECT_NE(std::string::npos, out.find("base-all-stopped: 0\n")) << out;
  // The state is matched together with the "done" line before it, since the same state line occurs
  // more than once in this output.
  EXPECT_NE(std::string::npos, out.find("base-stop-all: done\nbase-app-running Counter: 0\n")) << out;
  EXPECT_NE(std::string::npos, out.find("base-start-all: done\nbase-app-running Counter: 1\n")) << out;
  EXPECT_TRUE(WaitFileHolds(p->cardDir() + "/PlcLog.csv", "Application <Counter> stopped"));

  // Without a login every one is refused.
  lStatus = RunTool("--port " + sTool.substr(7, sTool.find(' ', 7) - 7) + " base-type base-app-stop Counter", &out);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("base-type: error 2, message \"ORIM:access denied: Device")) << out;
  EXPECT_NE(std::string::npos, out.find("ORIM:access denied: Device.PlcLogic.Counter")) << out;

  // The controller's identity as its parameters give it.
  const size_t ulShown = p->output().size();
  EXPECT_EQ("value = 0 = 0x0\n", p->shell("ShowPar 0x3A01003D"));
  lStatus = RunTool(sTool + "base-type base-version base-needsreset base-diagquit base-reset 4294967295", &out);
  EXPECT_EQ(1, lStatus) << out;
  const size_t atType = out.find("base-type: ");
  ASSERT_NE(std::string::npos, atType) << out;
  // 11 is the length of "base-type: "; the type runs from there to the end of the line. It must
  // not be empty, because an empty text would be found in any output.
  const std::string sType = out.substr(atType + 11, out.find('\n', atType) - atType - 11);
  EXPECT_FALSE(sType.empty()) << out;
  EXPECT_TRUE(p->waitForOutput(sType, 5000, ulShown)) << p->output().substr(ulShown) << "\n" << out;
  // The service gives the version cut to 22 characters; the text read as an object parameter in
  // the test above goes on to 2011.
  EXPECT_NE(std::string::npos, out.find("base-version: V01.34.01.04 Jul 12 20\n")) << out;
  EXPECT_NE(std::string::npos, out.find("base-needsreset: -1\n")) << out;
  EXPECT_NE(std::string::npos, out.find("base-diagquit: done\n")) << out;
  // The largest 32-bit delay passes the tool and is refused by the controller. A negative one, one
  // that needs 33 bits and one with a unit are already refused by the tool.
  EXPECT_NE(std::string::npos, out.find("\"delay=4294967295 too long\\n\"")) << out;
  for (const char* pc : {"-1", "4294967296", "2s"}) {
    EXPECT_EQ(1, RunTool(sTool + "base-reset " + pc, &out)) << out;
    EXPECT_NE(std::string::npos, out.find(std::string("base-reset: not a delay in ms: ") + pc)) << out;
  }
  // None of the refused delays may have started a reset: the process is still running after
  // another 100 ms.
  EXPECT_EQ(-1, p->waitExit(100));

  // The reply leaves first; the reset ends talo4 after the delay.
  const auto start = std::chrono::steady_clock::now();
  // The clock starts before the request, so the measured time covers the whole delay plus the
  // tool's own run. It is checked only against the lower bound of 2000 ms, which a slow machine
  // cannot break.
  lStatus = RunTool(sTool + "base-reset 2000", &out);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(std::string::npos, out.find("base-reset 2000: done\n")) << out;
  // The reset ends the process with exit code 3. The wait is far longer than the delay, to leave
  // time for the shutdown.
  EXPECT_EQ(3, p->waitExit(30000)) << p->output();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

}  // namespace
