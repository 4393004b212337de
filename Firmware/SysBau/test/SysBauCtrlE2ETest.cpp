// The system functions over the controller's own objects in a booted
// talo4: the example sercosaxis runs the ring at 1 ms as boot project,
// with a task that switches its own cycle check on and asks whether the
// NVRAM is sound, both by name. The kernel
// shell reads the motion cycle's load, and the NVRAM hooks read the
// indices that NvramShow prints for the active segment, refuse an entry
// the log does not have, break the read index and reset the log.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppBuilder.h"
#include "OnlineController.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A task that switches its cycle check on and asks whether the NVRAM is
// sound in its first cycle, and keeps the results.
const char* const kCheckSource = R"(
#include "talo4app.h"
TALO4_EXTERNAL(CycleCheckSet);
TALO4_EXTERNAL(NvramIsOK);
struct { uint8_t on; uint8_t pad[3]; int32_t result; } check;
struct { int32_t result; } nvram;
int32_t check_result = 99;
int32_t nvram_ok = 99;
int32_t check_calls = 0;
void check_cycle(const TALO4_TASK_PARAMS* p) {
  (void)p;
  if (check_calls++ == 0) {
    check.on = 1;
    check.result = 99;
    TALO4_CALL(CycleCheckSet, &check);
    check_result = check.result;
    nvram.result = 99;
    TALO4_CALL(NvramIsOK, &nvram);
    nvram_ok = nvram.result;
  }
}
)";

// The example with the checking task, as boot project files.
std::vector<CardFile> AxisWithCheck(const fs::path& work, std::string* pName, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosaxis")).parent_path();
  std::ofstream(work / "check.c") << kCheckSource;
  const std::string desc = Slurp(example / "sercosaxis.desc") + "source " + (work / "check.c").string() +
                           "\n"
                           "external CycleCheckSet\n"
                           "external NvramIsOK\n"
                           "task CheckTask kind=cyclic interval=10000 priority=10 body=check_cycle\n"
                           "symbol Check.result check_result DINT ro\n"
                           "symbol Check.nvram nvram_ok DINT ro\n";
  appbuild::AppDesc d;
  appbuild::Image img;
  if (!appbuild::ParseDesc(desc, example.string(), &d, pErr) || !appbuild::Build(d, {}, &img, pErr)) return {};
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  *pName = d.name;
  return {{d.name + ".app", std::string(app.begin(), app.end())},
          {d.name + ".crc", [&] {
             const appbuild::Bytes crc = appbuild::CrcFile(app, d.name);
             return std::string(crc.begin(), crc.end());
           }()}};
}

// The value of a shell answer "value = N = 0x..."; LLONG_MIN when none.
long long Value(const std::string& reply) {
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("value = (-?[0-9]+) = 0x"))) return LLONG_MIN;
  return std::stoll(m[1]);
}

// Saves the message log on the card until it holds the text, at most
// the given time; the last saved log.
std::string LogUntil(Talo4Process& t, const std::string& sText, std::chrono::seconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  std::string s;
  do {
    if (t.shell("MsgLogSave \"CTRLLOG\", 0") == "value = 0 = 0x0\n") s = Slurp(fs::path(t.cardDir()) / "CTRLLOG.MEL");
    if (s.find(sText) != std::string::npos) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return s;
}

// The first copy of the read index and of the write index as NvramShow
// prints them for the log; empty when the output did not come.
std::vector<long long> ShownIndices(Talo4Process& t) {
  const size_t at = t.output().size();
  t.shell("NvramShow");
  const std::regex copy("m_wValueA1 = (-?[0-9]+) at");
  for (int i = 0; i < 250; i++) {
    const std::string s = t.output().substr(at);
    const size_t log = s.find("NvramLog::Show()");
    if (log != std::string::npos) {
      std::vector<long long> v;
      const std::string sLog = s.substr(log);
      for (auto it = std::sregex_iterator(sLog.begin(), sLog.end(), copy); it != std::sregex_iterator(); ++it)
        v.push_back(std::stoll((*it)[1]));
      if (v.size() >= 2) return {v[0], v[1]};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

}  // namespace

TEST(SysBauCtrlE2E, LoadCycleCheckAndNvramHooksInARunningController) {
  char tmpl[] = "/tmp/talo4-sysbauctrl-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::string name, err;
  const std::vector<CardFile> files = AxisWithCheck(work, &name, &err);
  fs::remove_all(work);
  ASSERT_FALSE(files.empty()) << err;
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  Talo4Process t({}, {{"CmpApp", "Application.1", name}, {"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)}},
                 files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();

  // The NVRAM hooks on the active segment of the board.
  const std::vector<long long> vShown = ShownIndices(t);
  ASSERT_EQ(2u, vShown.size()) << t.output();
  EXPECT_EQ(vShown[0], Value(t.shell("NvramGetFirst")));
  EXPECT_EQ(vShown[1], Value(t.shell("NvramGetNext")));
  EXPECT_EQ(1, Value(t.shell("NvramIsOK")));
  EXPECT_EQ(-1, Value(t.shell("NvramDestroyEntry 100000")));
  EXPECT_EQ(-1, Value(t.shell("NvramDestroyEntry -1")));
  EXPECT_EQ(1, Value(t.shell("NvramIsOK")));

  // Started, the downloaded task switches its own check on; the report
  // is its.
  std::string out;
  const std::string sTool = "--port " + std::to_string(port) + " login Everyone \"\" app-login " + name;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (RunTool(sTool + " app-start app-state", &out) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_NE(std::string::npos, out.find("app-state: run")) << out;
  const std::string sLog = LogUntil(t, "check=true", std::chrono::seconds(60));
  EXPECT_NE(std::string::npos, sLog.find("check=true")) << sLog;
  RunTool(sTool + " var-read Check.result var-read Check.nvram", &out);
  EXPECT_NE(std::string::npos, out.find("Check.result = 0")) << out;
  EXPECT_NE(std::string::npos, out.find("Check.nvram = 1")) << out;

  // With the ring in phase 4 the motion cycle measures each pass: less
  // than its 1 ms, more than nothing.
  const std::string sPhase = LogUntil(t, ";CP4;", std::chrono::seconds(60));
  ASSERT_NE(std::string::npos, sPhase.find(";CP4;")) << sPhase;
  // A pass the host pre-empted may take longer: a few reads.
  long long lLoad = LLONG_MIN;
  for (int i = 0; i < 20 && !(lLoad >= 1 && lLoad <= 999); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lLoad = Value(t.shell("GetRtpLoad"));
  }
  EXPECT_GE(lLoad, 1);
  EXPECT_LE(lLoad, 999);

  // The hooks act on the board's segment: a broken read index fails the
  // check and cannot be repaired; the reset gives a sound, empty log.
  EXPECT_EQ(0, Value(t.shell("NvramDestroyFirst")));
  EXPECT_EQ(0, Value(t.shell("NvramIsOK")));
  EXPECT_EQ(0, Value(t.shell("NvramRecover")));
  EXPECT_EQ(0, Value(t.shell("NvramReset")));
  EXPECT_EQ(1, Value(t.shell("NvramIsOK")));
  // A message logged since may have moved the write index on.
  EXPECT_EQ(0, Value(t.shell("NvramGetFirst")));

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
