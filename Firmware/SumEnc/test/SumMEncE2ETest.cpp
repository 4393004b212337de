// Multi-input sum encoders in a booted talo4: the ring example's boot
// project (controller and Sercos master, so the motion cycle runs) with
// one multi-input sum encoder and two inputs below it, all named in the
// program's extended configuration. The inputs' "GearIn" 1 and -1 come
// from the connectors, after the inputs have taken their slots.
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

constexpr int kExtra = 3;

// The ring example with the multi-input sum encoder and its two inputs as
// its last connectors; the inputs' "GearIn" comes with the connectors.
bool RingWithSumMEncoder(const fs::path& work, appbuild::AppDesc* pDesc, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = Slurp(example / "sercosring.desc");
  std::string src = Slurp(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc +=
      "connector SMEnc1 0x8054\n"
      "parameter SMEnc1 0x10000003 28 96 var=smenc1_address\n"
      "connector SMIn1 0x8055 parent=SMEnc1\n"
      "parameter SMIn1 0x10000003 28 96 var=smin1_address\n"
      "parameter SMIn1 3 4 32 var=smin1_gearin\n"
      "connector SMIn2 0x8055 parent=SMEnc1\n"
      "parameter SMIn2 0x10000003 28 96 var=smin2_address\n"
      "parameter SMIn2 3 4 32 var=smin2_gearin\n";
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", "\"AnalogOut1\", \"AnalogOut2\", \"SMEnc1\", \"SMIn1\", \"SMIn2\"}");
  ReplaceAll(src, "i == 0 ? 0 : i + 1",
             "i == 0 ? 0 : i >= RING_NAMES - EXTRA ? FIRST_EXTRA + i - (RING_NAMES - EXTRA) : i + 1");
  src = "#define FIRST_EXTRA " + std::to_string(nConnectors) + "\n#define EXTRA " + std::to_string(kExtra) +
        "\n#include \"talo4app.h\"\n"
        "uint32_t smenc1_address[3] = {0x8054, 0, 0};\n"
        "uint32_t smin1_address[3] = {0x8055, 0, 0};\n"
        "uint32_t smin2_address[3] = {0x8055, 1, 0};\n"
        "int32_t smin1_gearin = 1;\n"
        "int32_t smin2_gearin = -1;\n" +
        src;
  std::ofstream(work / "sercosring.c") << src;
  return appbuild::ParseDesc(desc, work.string(), pDesc, pErr);
}

// The boot project's files for the card; empty on a build failure.
std::vector<CardFile> BootFiles(std::string* pName, std::string* pErr) {
  char tmpl[] = "/tmp/talo4-smenc-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  const bool bOk = RingWithSumMEncoder(work, &desc, pErr) && appbuild::Build(desc, {}, &img, pErr);
  fs::remove_all(work);
  if (!bOk) return {};
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  *pName = desc.name;
  return {{desc.name + ".app", ToText(app)}, {desc.name + ".crc", ToText(appbuild::CrcFile(app, desc.name))}};
}

// Waits (bounded by time) until the console shows the text after output
// position *pAt; moves *pAt past it.
bool WaitFor(Talo4Process& t, const std::string& s, size_t* pAt, std::chrono::seconds d) {
  return t.waitForOutputPast(s, pAt, static_cast<int>(d.count() * 1000));
}

}  // namespace

TEST(SumMEncE2E, ConfiguredInputsTakeTheirSlotsWithTheirGearsAndTheShellShowsThem) {
  std::string name, err;
  const std::vector<CardFile> files = BootFiles(&name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // The slots are taken once the registry's start-up is through; until
  // then the shell may find no controller yet.
  size_t nAt = 0;
  bool bSlots = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bSlots && std::chrono::steady_clock::now() < until) {
    t.shell("ShowSumMEnc");
    bSlots = WaitFor(t, "m_AlGearIn[1] = -1\n", &nAt, std::chrono::seconds(2));
  }
  ASSERT_TRUE(bSlots) << t.output();
  const std::string out = t.output();
  for (const char* pc : {"CL_SumMEnc::Show\n", "Name = SMEnc1\n", "m_lActInputs = 2\n", "m_AlGearIn[0] = 1\n",
                         "m_AbEnable[0] = 1\n", "m_AbEnable[1] = 1\n"})
    EXPECT_NE(std::string::npos, out.find(pc)) << pc << "\n" << out;

  t.shell("ShowSumMEncIn");
  const size_t iList = nAt;
  EXPECT_TRUE(WaitFor(t, "Name = SMIn2\n", &nAt, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "m_dInVelocityUnitsSec = ", &nAt, std::chrono::seconds(20))) << t.output();
  const std::string list = t.output().substr(iList);
  for (const char* pc : {"Log Addr = 0x55010000\nName = SMIn1\n", "Log Addr = 0x55020000\nName = SMIn2\n",
                         "Parent Log Addr = 0x54010000\nParent Name = SMEnc1\n", "m_lIndex = 0\n",
                         "m_lIndex = 1\n", "m_lGearIn = -1\n"})
    EXPECT_NE(std::string::npos, list.find(pc)) << pc << "\n" << list;

  t.shell("ShowPar 0x55020003");
  EXPECT_TRUE(WaitFor(t, "Name: GearIn\n", &nAt, std::chrono::seconds(20))) << t.output();
  EXPECT_TRUE(WaitFor(t, "Par Content: -1\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
