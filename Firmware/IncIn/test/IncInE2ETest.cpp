// The board's master-encoder input in a booted talo4: the ring example's
// boot project (controller and Sercos master, so the motion cycle runs)
// with an INC_IN connector below the controller, enabled with 1000 lines,
// named in the program's extended configuration. The simulated encoder
// on the card turns one revolution a second: the input runs and its
// increment word carries 4 counts a 1-ms cycle. A card whose encoder is a
// sine/cosine one leaves the input without module, said in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
}

std::string ToText(const appbuild::Bytes& b) { return std::string(b.begin(), b.end()); }

// The ring example with the input as its last connector: "Enable" 1 and
// "Resolution" 1000.
bool RingWithIncIn(const fs::path& work, appbuild::AppDesc* pDesc, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = Slurp(example / "sercosring.desc");
  std::string src = Slurp(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc +=
      "connector IncIn1 0x8027 parent=ControllerBus\n"
      "parameter IncIn1 0x10000003 28 96 var=incin_address\n"
      "parameter IncIn1 1 0 8 var=incin_enable\n"
      "parameter IncIn1 6 4 32 var=incin_resolution\n"
      "connector IncIn1Own 0xC027 parent=IncIn1\n";
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", "\"AnalogOut1\", \"AnalogOut2\", \"IncIn1\"}");
  ReplaceAll(src, "i == 0 ? 0 : i + 1", "i == 0 ? 0 : i == RING_NAMES - 1 ? INCIN_CONNECTOR : i + 1");
  src = "#define INCIN_CONNECTOR " + std::to_string(nConnectors) +
        "\n#include \"talo4app.h\"\n"
        "uint32_t incin_address[3] = {0x8027, 0, 0};\n"
        "uint8_t incin_enable = 1;\n"
        "int32_t incin_resolution = 1000;\n" +
        src;
  std::ofstream(work / "sercosring.c") << src;
  return appbuild::ParseDesc(desc, work.string(), pDesc, pErr);
}

// The boot project's files and the simulated encoder's settings for the
// card; empty on a build failure.
std::vector<CardFile> CardFiles(const std::string& sEncoder, std::string* pName, std::string* pErr) {
  char tmpl[] = "/tmp/talo4-incin-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  const bool bOk = RingWithIncIn(work, &desc, pErr) && appbuild::Build(desc, {}, &img, pErr);
  fs::remove_all(work);
  if (!bOk) return {};
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  *pName = desc.name;
  return {{desc.name + ".app", ToText(app)},
          {desc.name + ".crc", ToText(appbuild::CrcFile(app, desc.name))},
          {"SIM/MASTERENC.INI", sEncoder}};
}

// Asks ShowPar until its answer holds one of the texts; the text found or
// empty once the time is up.
std::string AskUntil(Talo4Process& t, const std::string& sCmd, const std::vector<std::string>& vWant,
                     std::chrono::seconds d, size_t* pAt) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    const std::string sAnswer = t.shell(sCmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string out = sAnswer + t.output().substr(*pAt);
    for (const std::string& s : vWant)
      if (out.find(s) != std::string::npos) {
        *pAt = t.output().size();
        return s;
      }
  }
  return {};
}

}  // namespace

TEST(IncInE2E, TheBoardInputCountsTheSimulatedEncoderInTheMotionCycle) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles(
      "# one revolution a second\nkind = incremental\nlines = 1000\nspeed = 1\nindex = 1\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  // The state is 3 once the start-up bound the counter.
  EXPECT_EQ("Par Content: 3\n", AskUntil(t, "ShowPar 0x2701000E", {"Par Content: 3\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // 4 counts a 1-ms cycle: 524.288 increments of 2^19 a revolution, in
  // 24.8 as the remainder carries them (524 or 525).
  EXPECT_NE("", AskUntil(t, "ShowPar 0x2701007F", {"Par Content: 134144\n", "Par Content: 134400\n"},
                         std::chrono::seconds(60), &nAt))
      << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(IncInE2E, ASineCosineEncoderLeavesTheInputWithoutModule) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles("kind = sincos\nlines = 1000\nspeed = 1\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  EXPECT_EQ("Par Content: 0\n", AskUntil(t, "ShowPar 0x2701000E", {"Par Content: 0\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // Message 236, "no module found", for the input: the log shows its
  // number 8720 and the connector's name.
  const std::string kNoModule = ";IncIn1;8720;;kein Modul gefunden";
  const fs::path mel = fs::path(t.cardDir()) / "INCIN.MEL";
  std::string log;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (t.shell("MsgLogSave \"INCIN\", 0") == "value = 0 = 0x0\n") {
      log = Slurp(mel);
      if (log.find(kNoModule) != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(std::string::npos, log.find(kNoModule)) << log << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
