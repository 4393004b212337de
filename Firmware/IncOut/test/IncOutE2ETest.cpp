// An incremental output in a booted talo4: the ring example's boot project
// with an INC_OUT connector below the controller, 1000 lines, named in the
// program's extended configuration. The component makes the output and
// the configuration reaches it; the controller is not the encoder
// terminal's X4 it needs, so it has no output hardware and stays stopped.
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

// The ring example with the output as its last connector.
bool RingWithIncOut(const fs::path& work, appbuild::AppDesc* pDesc, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = Slurp(example / "sercosring.desc");
  std::string src = Slurp(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc +=
      "connector IncOut1 0x8028 parent=ControllerBus\n"
      "parameter IncOut1 0x10000003 28 96 var=incout_address\n"
      "parameter IncOut1 6 4 32 var=incout_resolution\n"
      "connector IncOut1Own 0xC028 parent=IncOut1\n";
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", "\"AnalogOut1\", \"AnalogOut2\", \"IncOut1\"}");
  ReplaceAll(src, "i == 0 ? 0 : i + 1", "i == 0 ? 0 : i == RING_NAMES - 1 ? INCOUT_CONNECTOR : i + 1");
  src = "#define INCOUT_CONNECTOR " + std::to_string(nConnectors) +
        "\n#include \"talo4app.h\"\n"
        "uint32_t incout_address[3] = {0x8028, 0, 0};\n"
        "int32_t incout_resolution = 1000;\n" +
        src;
  std::ofstream(work / "sercosring.c") << src;
  return appbuild::ParseDesc(desc, work.string(), pDesc, pErr);
}

std::vector<CardFile> CardFiles(std::string* pName, std::string* pErr) {
  char tmpl[] = "/tmp/talo4-incout-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  const bool bOk = RingWithIncOut(work, &desc, pErr) && appbuild::Build(desc, {}, &img, pErr);
  fs::remove_all(work);
  if (!bOk) return {};
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  *pName = desc.name;
  return {{desc.name + ".app", ToText(app)}, {desc.name + ".crc", ToText(appbuild::CrcFile(app, desc.name))}};
}

// Asks until the answer or the output since holds the text.
bool AskUntil(Talo4Process& t, const std::string& sCmd, const std::string& sWant, std::chrono::seconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
    const size_t at = t.output().size();
    const std::string sAnswer = t.shell(sCmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if ((sAnswer + t.output().substr(at)).find(sWant) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(IncOutE2E, TheComponentMakesTheOutputAndItsConfigurationReachesIt) {
  std::string name, err;
  const std::vector<CardFile> files = CardFiles(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x28010006", "Par Content: 1000\n", std::chrono::seconds(30))) << t.output();
  EXPECT_TRUE(AskUntil(t, "ShowPar 0x28010014", "Par Content: 0\n", std::chrono::seconds(10))) << t.output();
  EXPECT_TRUE(AskUntil(t, "IncOutShow", "m_pTolbusVQ5Enc1 (nil)", std::chrono::seconds(10))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
