// The position setting in a booted talo4: the ring example's boot project
// with a logical encoder (L_ENC 0x800D instance 0) as one more connector.
// The shell reaches the encoder through the same lookup that sets its
// position (the logical encoders' link in the image), leaves its target
// alone for an address without object, and switches the debug lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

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

// The ring example with the logical encoder as its last connector, named
// in the program's extended configuration.
bool RingWithLogicalEncoder(const fs::path& work, appbuild::AppDesc* pDesc, std::string* pErr) {
  const fs::path example = fs::path(appbuild::ExamplePath("sercosring")).parent_path();
  std::string desc = Slurp(example / "sercosring.desc");
  std::string src = Slurp(example / "sercosring.c");
  int nConnectors = 0;
  for (size_t i = desc.find("\nconnector "); i != std::string::npos; i = desc.find("\nconnector ", i + 1)) nConnectors++;
  desc += "connector LogEnc1 0x800D\n"
          "parameter LogEnc1 0x10000003 28 96 var=lenc_address\n";
  ReplaceAll(src, "\"AnalogOut1\", \"AnalogOut2\"}", "\"AnalogOut1\", \"AnalogOut2\", \"LogEnc1\"}");
  ReplaceAll(src, "i == 0 ? 0 : i + 1", "i == 0 ? 0 : i == RING_NAMES - 1 ? LENC_CONNECTOR : i + 1");
  src = "#define LENC_CONNECTOR " + std::to_string(nConnectors) +
        "\n#include \"talo4app.h\"\n"
        "uint32_t lenc_address[3] = {0x800D, 0, 0};\n" +
        src;
  std::ofstream(work / "sercosring.c") << src;
  return appbuild::ParseDesc(desc, work.string(), pDesc, pErr);
}

std::string ToText(const appbuild::Bytes& b) { return std::string(b.begin(), b.end()); }

// The eight bytes of the double at the address, as the shell's dump shows
// them (one 64-bit unit); empty when the dump did not come.
std::string Dump(Talo4Process& t, const std::string& sAddress) {
  size_t at = t.output().size();
  t.shell("d " + sAddress + ", 1, 8");
  if (!t.waitForOutputPast("*\n", &at, 10000)) return "";
  const std::string s = t.output().substr(0, at);
  const std::regex re(":  ([0-9a-f]{16}) ");
  std::string sLast;
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) sLast = (*it)[1];
  return sLast;
}

TEST(SetposE2E, ShellReachesALogicalEncoderThroughTheLookup) {
  char tmpl[] = "/tmp/talo4-setpos-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  const bool bOk = RingWithLogicalEncoder(work, &desc, &err) && appbuild::Build(desc, {}, &img, &err);
  fs::remove_all(work);
  ASSERT_TRUE(bOk) << err;
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  const std::vector<CardFile> files = {{desc.name + ".app", ToText(app)},
                                       {desc.name + ".crc", ToText(appbuild::CrcFile(app, desc.name))}};
  Talo4Process t({}, {{"CmpApp", "Application.1", desc.name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // The shell user's double: memory the shell allocates, filled with a
  // known pattern.
  std::smatch m;
  const std::string sAlloc = t.shell("calloc 1, 8");
  ASSERT_TRUE(std::regex_search(sAlloc, m, std::regex("= (0x[0-9a-f]+)"))) << sAlloc;
  const std::string sTarget = m[1];
  EXPECT_EQ(t.shell("memset " + sTarget + ", 0x5a, 8"), sAlloc);
  const std::string kPattern = "5a5a5a5a5a5a5a5a";
  ASSERT_EQ(Dump(t, sTarget), kPattern) << t.output();

  // No encoder at instance 5, no object of type 0x41: nothing written.
  EXPECT_EQ(t.shell("ShowSetpos 0x800D, 5, 0, " + sTarget), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(t.shell("ShowSetpos 0x8041, 0, 0, " + sTarget), "value = -1 = 0xffffffff\n");
  EXPECT_EQ(Dump(t, sTarget), kPattern) << t.output();

  // The encoder is found and its position value written: a logical
  // encoder gives the interface's 0.0 (its position is read by reference).
  EXPECT_EQ(t.shell("ShowSetpos 0x800D, 0, 0, " + sTarget), "value = 0 = 0x0\n");
  EXPECT_EQ(Dump(t, sTarget), "0000000000000000") << t.output();

  EXPECT_EQ(t.shell("SetposDebugOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SetposDebugOff"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0) << t.output();
}

}  // namespace
