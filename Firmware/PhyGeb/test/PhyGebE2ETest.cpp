// The physical encoder in a booted talo4: the ring example's boot project
// (controller and Sercos master, so the motion cycle runs) with a P_ENC
// connector below the controller, named in the program's extended
// configuration. The card's simulated sine/cosine encoder is of type 0x27
// at 2.25 revolutions: the encoder starts on it, reads its type and
// position, and the shell's functions queue jobs; a silent encoder is
// said in the log.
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

// The ring example with the encoder as its last connector.
bool RingWithPEnc(const fs::path& work, appbuild::AppDesc* pDesc, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = Slurp(example / "sercosring.desc");
  std::string src = Slurp(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc +=
      "connector PEnc1 0x800C parent=ControllerBus\n"
      "parameter PEnc1 0x10000003 28 96 var=penc_address\n"
      "connector PEnc1Own 0xC00C parent=PEnc1\n";
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", "\"AnalogOut1\", \"AnalogOut2\", \"PEnc1\"}");
  ReplaceAll(src, "i == 0 ? 0 : i + 1", "i == 0 ? 0 : i == RING_NAMES - 1 ? PENC_CONNECTOR : i + 1");
  src = "#define PENC_CONNECTOR " + std::to_string(nConnectors) +
        "\n#include \"talo4app.h\"\n"
        "uint32_t penc_address[3] = {0x800C, 0, 0};\n" +
        src;
  std::ofstream(work / "sercosring.c") << src;
  return appbuild::ParseDesc(desc, work.string(), pDesc, pErr);
}

// The boot project's files and the simulated encoder's settings for the
// card; empty on a build failure.
std::vector<CardFile> CardFiles(const std::string& sEncoder, std::string* pName, std::string* pErr) {
  char tmpl[] = "/tmp/talo4-penc-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  const bool bOk = RingWithPEnc(work, &desc, pErr) && appbuild::Build(desc, {}, &img, pErr);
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

// Asks the shell until it answers the text; true once it did.
bool ShellUntil(Talo4Process& t, const std::string& sCmd, const std::string& sWant, std::chrono::seconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    if (t.shell(sCmd) == sWant) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

}  // namespace

TEST(PhyGebE2E, TheBoardsEncoderStartsOnTheCardsEncoderAndTakesJobsFromTheShell) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles("kind = sincos\ntype = 0x27\nposition = 2.25\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  size_t nAt = 0;
  EXPECT_EQ("Par Content: 39\n", AskUntil(t, "ShowPar 0x0C010008", {"Par Content: 39\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // 2.25 revolutions of 2^19 increments.
  EXPECT_EQ("Par Content: 1179648\n",
            AskUntil(t, "ShowPar 0x0C01000D", {"Par Content: 1179648\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  EXPECT_TRUE(ShellUntil(t, "PhyEncGetCmdState", "value = 1 = 0x1\n", std::chrono::seconds(30))) << t.output();
  EXPECT_EQ("value = 1 = 0x1\n", t.shell("PhyEncGetPosition"));
  EXPECT_TRUE(ShellUntil(t, "PhyEncGetCmdState", "value = 1 = 0x1\n", std::chrono::seconds(30))) << t.output();
  // A quarter revolution set from the shell, in whole units.
  EXPECT_EQ("value = 1 = 0x1\n", t.shell("PhyEncSetPosition 90"));
  EXPECT_TRUE(ShellUntil(t, "PhyEncGetCmdState", "value = 1 = 0x1\n", std::chrono::seconds(30))) << t.output();
  EXPECT_NE("", AskUntil(t, "ShowPar 0x0C01000D", {"Par Content: 131072\n"}, std::chrono::seconds(30), &nAt))
      << t.output();
  // The task priority of kind 26 is the job server's.
  EXPECT_EQ("value = 0 = 0x0\n", t.shell("SetTaskPriorityIec 26, 40"));
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(PhyGebE2E, ASilentEncoderIsInTheLog) {
  std::string name, err;
  const std::vector<CardFile> files =
      CardFiles("kind = sincos\ntype = 0x27\nposition = 2.25\nchannel = silent\n", &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  // Message 223 for the encoder: the log shows its number 8600 and the
  // connector's name.
  const std::string kSilent = ";PEnc1;8600;";
  const fs::path mel = fs::path(t.cardDir()) / "PENC.MEL";
  std::string log;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    if (t.shell("MsgLogSave \"PENC\", 0") == "value = 0 = 0x0\n") {
      log = Slurp(mel);
      if (log.find(kSilent) != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(std::string::npos, log.find(kSilent)) << log << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
