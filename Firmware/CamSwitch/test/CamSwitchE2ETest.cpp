// Cam switches in a booted talo4: a boot project's I/O configuration
// holds a cam switch group, a track under it and two switches under the
// track, named through the program's extended configuration. The track's
// configured "Enable" finds no position source: it stays off with its
// diagnosis, and the group's valid mask says so. Beside the ring
// example (so the motion cycle runs), a group runs a track on a logical
// encoder following a turning virtual encoder: the board's output 3
// follows the switch's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "RingBootProject.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

const char kDesc[] =
    "application Cams\n"
    "source cams.c\n"
    "init cams_init\n"
    "external UpdateIoExtendedConfiguration\n"
    "connector Group 0x8033\n"
    "connector Track 0x8034 parent=Group\n"
    "connector Sw1 0x8035 parent=Track\n"
    "connector Sw2 0x8035 parent=Track\n"
    "parameter Group 0x10000003 28 96 var=adrg\n"
    "parameter Track 0x10000003 28 96 var=adrt\n"
    "parameter Track 1 0 8 value=1\n"
    "parameter Sw1 0x10000003 28 96 var=adr1\n"
    "parameter Sw2 0x10000003 28 96 var=adr2\n"
    "parameter Sw2 5 11 16 value=25\n";

const char kSource[] =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(UpdateIoExtendedConfiguration);\n"
    "extern TALO4_IO_CONNECTOR talo4_connectors[];\n"
    "typedef struct { uint32_t type, instance, par; } LOGADR;\n"
    "LOGADR adrg = {0x8033, 0, 0};\n"
    "LOGADR adrt = {0x8034, 0, 0};\n"
    "LOGADR adr1 = {0x8035, 0, 0};\n"
    "LOGADR adr2 = {0x8035, 1, 0};\n"
    "typedef struct {\n"
    "  char name[81]; char name2[81]; uint16_t type; char vendor[81]; char version[81];\n"
    "  uint16_t reserved; uint32_t connector;\n"
    "} EXT;\n"
    "TALO4_STATIC_ASSERT(sizeof(EXT) == 332, \"extended configuration entry\");\n"
    "EXT ext[4];\n"
    "static void name(char* d, const char* s) { while ((*d++ = *s++) != 0) {} }\n"
    "void cams_init(void) {\n"
    "  static const char* const n[4] = {\"Group\", \"Track\", \"Sw1\", \"Sw2\"};\n"
    "  static const uint16_t t[4] = {0x8033, 0x8034, 0x8035, 0x8035};\n"
    "  for (int i = 0; i < 4; i++) {\n"
    "    name(ext[i].name, n[i]);\n"
    "    ext[i].type = t[i];\n"
    "    ext[i].connector = TALO4_A32(&talo4_connectors[i]);\n"
    "  }\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r = {TALO4_A32(ext), 4, 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n";

// The board's output word as the output group's dump shows it; -1 when
// not shown.
long BoardOutputs(const std::string& s) {
  std::smatch m;
  if (std::regex_search(s, m, std::regex("lValue 0x([0-9a-fA-F]+)"))) return std::stol(m[1], nullptr, 16);
  return -1;
}

// The value a "ShowPar" printed; NaN when none.
double ShownValue(const std::string& s) {
  std::smatch m;
  if (std::regex_search(s, m, std::regex("Par [cC]ontent:? (-?[0-9.]+(e[-+][0-9]+)?)"))) return std::stod(m[1]);
  return std::nan("");
}

}  // namespace

TEST(CamSwitchE2E, ConfiguredTrackWithoutSourceStaysOffWithItsDiagnosis) {
  std::string name, err;
  const std::vector<CardFile> files = BootProjectFiles(kDesc, "cams.c", kSource, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // The registry's boot ends with the parameter file applied; the
  // objects' start-up phases run to the boot's end.
  ASSERT_TRUE(t.waitBootEnd()) << t.output();
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    out = t.shell("ShowPar 0x35020005") + t.output();
    if (out.find("Par content 25") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(std::string::npos, out.find("Par content 25")) << out << t.output();

  // Shell output lands on the console.
  const auto shell = [&t](const char* pc) {
    const size_t n = t.output().size();
    const std::string s = t.shell(pc);
    return s + t.output().substr(n);
  };
  out = shell("CamTrackShow");
  EXPECT_NE(std::string::npos, out.find("0x34010000 \"Track\" index 0")) << out;
  EXPECT_NE(std::string::npos, out.find("0x33010000 \"Group\"")) << out;
  out = shell("CamSwitchShow");
  EXPECT_NE(std::string::npos, out.find("0x35010000 \"Sw1\" index 0")) << out;
  EXPECT_NE(std::string::npos, out.find("0x35020000 \"Sw2\" index 1")) << out;
  EXPECT_NE(std::string::npos, out.find("0x34010000 \"Track\"")) << out;

  out = shell("ShowPar 0x34010003");
  EXPECT_NE(std::string::npos, out.find("Par Content: 2")) << out;
  out = shell("ShowPar 0x33010007");
  EXPECT_NE(std::string::npos, out.find("Par Content: 0")) << out;

  t.shell("MsgLogSave \"CAMS\", 0");
  const fs::path mel = fs::path(t.cardDir()) / "CAMS.MEL";
  std::string log;
  const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until2) {
    log = ReadWholeFile(mel);
    if (log.find("CAMTRK;Track;") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The track's diagnosis of its position source: code 185, shown under
  // its display number 8327.
  const size_t at = log.find("CAMTRK;Track;");
  ASSERT_NE(std::string::npos, at) << log << t.output();
  EXPECT_EQ(at, log.find("CAMTRK;Track;8327;")) << log;
  EXPECT_NE(std::string::npos, log.find("PositionSource", at)) << log;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

TEST(CamSwitchE2E, GroupTaskSwitchesABoardOutputByATurningEncoder) {
  std::string name, err;
  const std::vector<CardFile> files = RingCardFiles(RingCamGroup(), {}, &name, &err);
  ASSERT_FALSE(files.empty()) << err;
  Talo4Process t({}, {{"CmpApp", "Application.1", name}, {"CmpApp", name + ".Start", "1"}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  const auto shell = [&t](const std::string& s) {
    const size_t n = t.output().size();
    const std::string r = t.shell(s.c_str());
    return r + t.output().substr(n);
  };

  // Once the motion cycle moves the encoder, the group's task follows it
  // and switches the board's output 3 with the track's "Value".
  int nOn = 0, nOff = 0;
  std::vector<double> adPos;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until && (nOn + nOff < 40 || nOn < 8 || nOff < 8)) {
    const double dValue = ShownValue(shell("ShowPar 0x3401000C"));
    const double dPos = ShownValue(shell("ShowPar 0x3401000E"));
    const long lOutputs = BoardOutputs(shell("ShowCmpOrimQuorvaneOutGrp"));
    const double dValueAfter = ShownValue(shell("ShowPar 0x3401000C"));
    if (!std::isnan(dPos) && dPos != 0.0) {
      adPos.push_back(dPos);
      // Read one after the other: near an edge either level is right.
      const bool bNearEdge = dPos < 8.0 || std::fabs(dPos - 180.0) < 8.0 || dPos > 352.0;
      if (!bNearEdge) { EXPECT_EQ(dValue, dPos < 180.0 ? 1.0 : 0.0) << "at " << dPos; }
      // The output bit is the track's level, where it held still over the
      // read of the output word.
      if (dValue == dValueAfter) { EXPECT_EQ(dValue == 1.0 ? 0x8 : 0x0, lOutputs) << "at " << dPos; }
      if (dValue == 1.0) nOn++;
      if (dValue == 0.0) nOff++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(37));
  }
  ASSERT_GE(adPos.size(), 20u) << t.output();
  for (double d : adPos) {
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 360.0);
  }
  EXPECT_NE(*std::min_element(adPos.begin(), adPos.end()), *std::max_element(adPos.begin(), adPos.end()));
  // A window of half the period: about half the samples each.
  const double dOn = static_cast<double>(nOn) / static_cast<double>(nOn + nOff);
  EXPECT_GT(dOn, 0.2) << nOn << " on, " << nOff << " off";
  EXPECT_LT(dOn, 0.8) << nOn << " on, " << nOff << " off";
  // The destination is found: the track is valid and reports nothing.
  EXPECT_NE(std::string::npos, shell("ShowPar 0x34010003").find("Par Content: 0")) << t.output();

  const std::string out = shell("CamTrackShow");
  EXPECT_NE(std::string::npos, out.find("0x34010000 \"CamTrk\" index 0")) << out;
  EXPECT_NE(std::string::npos, out.find("0x33010000 \"CamGrp\"")) << out;
  const std::string log = SavedLogUntil(t, "CAMOUT", ";8003;", std::chrono::seconds(20));
  EXPECT_EQ(std::string::npos, log.find(";CamTrk;8328;")) << log;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
