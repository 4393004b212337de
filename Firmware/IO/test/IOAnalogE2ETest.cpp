// The analog objects in a booted talo4 on a copy of the default card with
// the analog boot project: the registry makes both controllers from the
// configuration, names the objects and writes the second output's
// configured value; the shell shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AnalogBootProject.h"
#include "Talo4Process.h"

namespace {

std::string ToText(const appbuild::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(IOAnalogE2E, ConfiguredOutputsAreShownWithTheirValues) {
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(analogtest::Build(&desc, &img, &err)) << err;
  const appbuild::Bytes app = appbuild::BootProject(img, {});
  const std::vector<CardFile> files = {{desc.name + ".app", ToText(app)},
                                       {desc.name + ".crc", ToText(appbuild::CrcFile(app, desc.name))}};
  Talo4Process t({}, {{"CmpApp", "Application.1", desc.name}}, files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();

  // The registry's boot ends with the configured parameters applied.
  std::string out;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    out = t.shell("ShowPar 0x52020001");
    if ((out + t.output()).find("Par Content: 1000") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(std::string::npos, (out + t.output()).find("Par Content: 1000")) << t.output();

  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("ShowIOAnalogOutPC"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("CL_IOAreaReset 0x", 20000, from)) << t.output().substr(from);
  size_t at = from;
  ASSERT_TRUE(t.waitForOutputPast("CL_IOAreaReset 0x", &at, 20000));
  ASSERT_TRUE(t.waitForOutputPast("CL_IOAreaReset 0x", &at, 20000)) << t.output().substr(from);
  const std::string sShow = t.output().substr(from);
  const size_t first = sShow.find("CL_IOAnalogOutPC::Show\n" + std::string(34, '=') + "\n");
  const size_t second = sShow.find("CL_IOAnalogOutPC::Show", first + 1);
  ASSERT_NE(std::string::npos, first) << sShow;
  ASSERT_NE(std::string::npos, second) << sShow;
  EXPECT_NE(std::string::npos, sShow.substr(first, second - first).find("Par Content: 2048")) << sShow;
  EXPECT_NE(std::string::npos, sShow.substr(second).find("Par Content: 1000")) << sShow;
  EXPECT_NE(std::string::npos, sShow.find("AnalogOut2")) << sShow;

  const size_t from2 = t.output().size();
  EXPECT_EQ(t.shell("ShowIOAnalogIn"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("CL_IOAnalogIn::Show", 20000, from2)) << t.output().substr(from2);
  EXPECT_EQ(std::string::npos, t.output().find("NOT loaded")) << t.output();
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
