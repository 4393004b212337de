// Cam switches in a booted talo4: a boot project's I/O configuration
// holds a cam switch group, a track under it and two switches under the
// track, named through the program's extended configuration. The track's
// configured "Enable" finds no position source: it stays off with its
// diagnosis, and the group's valid mask says so.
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

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string ToText(const appbuild::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(CamSwitchE2E, ConfiguredTrackWithoutSourceStaysOffWithItsDiagnosis) {
  char tmpl[] = "/tmp/talo4-cams-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  std::ofstream(work / "cams.c") << kSource;
  appbuild::AppDesc desc;
  std::string err;
  ASSERT_TRUE(appbuild::ParseDesc(kDesc, work.string(), &desc, &err)) << err;
  appbuild::Image img;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  const std::vector<CardFile> files = {{"Cams.app", ToText(app)},
                                       {"Cams.crc", ToText(appbuild::CrcFile(app, "Cams"))}};
  fs::remove_all(work);
  Talo4Process t({}, {{"CmpApp", "Application.1", "Cams"}}, files);
  ASSERT_TRUE(t.started()) << t.output();

  // The registry's boot ends with the parameter file applied.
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
    log = Slurp(mel);
    if (log.find("CAMTRK;Track;") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The track's diagnosis of its position source.
  const size_t at = log.find("CAMTRK;Track;");
  ASSERT_NE(std::string::npos, at) << log << t.output();
  EXPECT_NE(std::string::npos, log.find("PositionSource", at)) << log;
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
