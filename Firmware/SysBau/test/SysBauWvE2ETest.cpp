// Event logging from the kernel shell of a booted talo4: a recording
// started and stopped with one call each lands on the card with its
// event, and the shell's own start and stop leave "log.wvr" in the root.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <regex>
#include <string>

#include "Talo4Process.h"

namespace {

// The value of a shell answer "value = N = 0x..."; LLONG_MIN when none.
long long Value(const std::string& reply) {
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("value = (-?[0-9]+) = 0x"))) return LLONG_MIN;
  return std::stoll(m[1]);
}

std::string HostText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SysBauWvE2E, RecordingsStartAndStopFromTheShellIntoCardFiles) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();

  std::string reply = t.shell("wvOn1 0, 0, 0, 0");
  EXPECT_EQ(Value(reply), 0) << reply;
  reply = t.shell("wvEvent 7, \"abc\", 3");
  EXPECT_EQ(Value(reply), 0) << reply;
  reply = t.shell("wvOff1 \"ide0:/EVT.WVR\"");
  EXPECT_EQ(Value(reply), 0) << reply;
  const std::string text = HostText(t.cardDir() + "/EVT.WVR");
  EXPECT_TRUE(std::regex_search(text, std::regex("\nevent 7 tick [0-9]+ tsc [0-9]+ task 0x[0-9a-f]{8} len 3 \"abc\"\n")))
      << text;
  // A name off the card is refused and nothing is written.
  EXPECT_EQ(Value(t.shell("wvOn1 0, 0, 0, 0")), 0);
  EXPECT_EQ(Value(t.shell("wvOff1 \"ide0:/../EVT.WVR\"")), -1);

  reply = t.shell("Dummy");
  EXPECT_EQ(Value(reply), 0) << reply;
  reply = t.shell("wvEvtLogDisableT");
  EXPECT_EQ(Value(reply), 0) << reply;
  EXPECT_NE(HostText(t.cardDir() + "/log.wvr").find("# event log: class 0x00000000"), std::string::npos);

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
