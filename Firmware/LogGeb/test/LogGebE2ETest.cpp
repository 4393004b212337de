// A logical encoder in a booted talo4: the ring example's boot project
// (controller and Sercos master, so the motion cycle runs) with one more
// connector, an L_ENC with a period of 360 and an offset velocity of 36
// units/s, named in the program's extended configuration. In phase 4 the
// encoder moves by its offset velocity alone and stays within its period.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The ring example with the logical encoder as its last connector, its
// parameters after the address given by desc lines and C definitions.
bool RingWithLogicalEncoder(const fs::path& work, appbuild::AppDesc* pDesc, std::string* pErr,
                            const std::string& params =
                                "parameter LogEnc1 8 15 64 var=lenc_periode\n"
                                "parameter LogEnc1 5 15 64 var=lenc_offset\n",
                            const std::string& vars =
                                "double lenc_periode = 360.0;\n"
                                "double lenc_offset = 36.0;\n") {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = Slurp(example / "sercosring.desc");
  std::string src = Slurp(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc += "connector LogEnc1 0x800D\n"
          "parameter LogEnc1 0x10000003 28 96 var=lenc_address\n" +
          params;
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", "\"AnalogOut1\", \"AnalogOut2\", \"LogEnc1\"}");
  ReplaceAll(src, "i == 0 ? 0 : i + 1", "i == 0 ? 0 : i == RING_NAMES - 1 ? LENC_CONNECTOR : i + 1");
  src = "#define LENC_CONNECTOR " + std::to_string(nConnectors) +
        "\n#include \"talo4app.h\"\n"
        "uint32_t lenc_address[3] = {0x800D, 0, 0};\n" +
        vars + src;
  std::ofstream(work / "sercosring.c") << src;
  return appbuild::ParseDesc(desc, work.string(), pDesc, pErr);
}

struct Shown {
  int lOffsetWord = -1;
  double dPosition = -1.0;
};
Shown Parse(const std::string& s) {
  Shown r;
  std::smatch m;
  if (std::regex_search(s, m, std::regex("OffsetVelocity24p8 (-?\\d+) \\(35\\.998 units/s\\)")))
    r.lOffsetWord = std::stoi(m[1]);
  if (std::regex_search(s, m, std::regex("  Position (-?[0-9.]+)"))) r.dPosition = std::stod(m[1]);
  return r;
}

// The newest dump of the encoder in talo4's console, once one more than
// lSeen dumps were printed; lSeen counts them.
Shown NextDump(Talo4Process& t, size_t* pnSeen) {
  const std::string kHead = "L_ENC 0x0d010000";
  t.shell("LogGebShow");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::string out = t.output();
    size_t n = 0;
    size_t iLast = std::string::npos;
    for (size_t i = out.find(kHead); i != std::string::npos; i = out.find(kHead, i + 1)) {
      n++;
      iLast = i;
    }
    if (n > *pnSeen && out.find("FirstCycleAfterDisable", iLast) != std::string::npos) {
      *pnSeen = n;
      return Parse(out.substr(iLast));
    }
    if (std::chrono::steady_clock::now() > until) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The boot project's files for the card; empty on a build failure.
std::vector<CardFile> BootFiles(std::string* pName, std::string* pErr, const std::string& params,
                                const std::string& vars) {
  char tmpl[] = "/tmp/talo4-lenc-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  const bool bOk = RingWithLogicalEncoder(work, &desc, pErr, params, vars) && appbuild::Build(desc, {}, &img, pErr);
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

TEST(LogGebE2E, AConfiguredEncoderRunsOnItsOffsetVelocityWithinItsPeriod) {
  std::string name, err;
  const std::vector<CardFile> files = BootFiles(&name, &err,
                                                "parameter LogEnc1 8 15 64 var=lenc_periode\n"
                                                "parameter LogEnc1 5 15 64 var=lenc_offset\n",
                                                "double lenc_periode = 360.0;\n"
                                                "double lenc_offset = 36.0;\n");
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // Phase 4: the motion cycle moves the encoder.
  Shown first;
  size_t nSeen = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    first = NextDump(t, &nSeen);
    if (first.lOffsetWord == 13421 && first.dPosition > 0.0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(13421, first.lOffsetWord) << t.output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Shown second = NextDump(t, &nSeen);
  EXPECT_EQ(13421, second.lOffsetWord) << t.output();
  for (double d : {first.dPosition, second.dPosition}) {
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 360.0);
  }
  // 36 units in a second; the host may hold either shell call back, so
  // only the direction and a generous band are checked.
  const double dMoved = std::fmod(second.dPosition - first.dPosition + 360.0, 360.0);
  EXPECT_GT(dMoved, 18.0) << first.dPosition << " " << second.dPosition;
  EXPECT_LT(dMoved, 180.0) << first.dPosition << " " << second.dPosition;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(LogGebE2E, ThePhaseGeneratorMovesAnEncoderWithoutMasterToItsReference) {
  std::string name, err;
  // The enable first: a reference written to a disabled generator starts
  // nothing.
  const std::vector<CardFile> files = BootFiles(&name, &err,
                                                "parameter LogEnc1 0x0E 0 8 var=lenc_phase_enable\n"
                                                "parameter LogEnc1 0x0F 15 64 var=lenc_phase_ref\n",
                                                "uint8_t lenc_phase_enable = 1;\n"
                                                "double lenc_phase_ref = 90.0;\n");
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // Phase 4: the motion cycle runs the generator; 90 units at 100
  // units/s take about a second.
  size_t nAt = 0;
  bool bThere = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!bThere && std::chrono::steady_clock::now() < until) {
    t.shell("ShowPar 0x0D010010");
    bThere = WaitFor(t, "Par content 90\n", &nAt, std::chrono::seconds(2));
  }
  ASSERT_TRUE(bThere) << t.output();
  // It stays there, and the encoder's position is the phase offset.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  t.shell("ShowPar 0x0D010010");
  EXPECT_TRUE(WaitFor(t, "Par content 90\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.shell("ShowPar 0x0D010016");
  EXPECT_TRUE(WaitFor(t, "Par Content: 1\n", &nAt, std::chrono::seconds(20))) << t.output();
  t.shell("LogGebShow");
  EXPECT_TRUE(WaitFor(t, "  Position 90.000000", &nAt, std::chrono::seconds(20))) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
