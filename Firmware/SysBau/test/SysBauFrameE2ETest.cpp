// The check library's flags and message from the kernel shell of a booted
// talo4: the flags are found by name low in memory, nothing is reported
// while they are clear, and what the shell sets as check code would is
// reported once, in queue order.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

// The value of a shell answer "value = N = 0x..."; LLONG_MIN when none.
long long Value(const std::string& reply) {
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("value = (-?[0-9]+) = 0x"))) return LLONG_MIN;
  return std::stoll(m[1]);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(SysBauFrameE2E, CheckLibFlagsAndMessageFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();

  for (const char* pcName : {"s_bCheckLibUsed", "s_bCheckLibUsedArray", "s_bCheckLibUsedRange",
                             "s_bCheckLibUsedInt", "s_bCheckLibUsedFloat"}) {
    const long long lAddr = Value(t.shell(std::string("SysSymFindByNameIec \"") + pcName + "\""));
    EXPECT_NE(lAddr, -1) << pcName;
    EXPECT_NE(lAddr, LLONG_MIN) << pcName;
  }
  EXPECT_EQ(t.shell("SysBauFrameDebugOn"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SysBauFrameResetCheckLibUsed"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("SysBauFrameInsertCheckLibMsg"), "value = 0 = 0x0\n");
  EXPECT_EQ(Value(t.shell("SysBauFrameGetCheckLibUsed")), 0);

  // As an application's check code would set them.
  t.shell("s_bCheckLibUsed = 1");
  t.shell("s_bCheckLibUsedRange = 1");
  EXPECT_EQ(Value(t.shell("SysBauFrameGetCheckLibUsed")), 1);
  EXPECT_EQ(t.shell("SysBauFrameInsertCheckLibMsg"), "value = 0 = 0x0\n");

  // The manager takes messages in queue order: once the second is in the
  // log, the first would be too.
  std::string sLog;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sLog.find("Check Ra") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (t.shell("MsgLogSave \"CHECKLIB\", 0") != "value = 0 = 0x0\n") continue;
    std::ifstream in(t.cardDir() + "/CHECKLIB.MEL", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sLog = ss.str();
  }
  EXPECT_NE(sLog.find("Check Ra"), std::string::npos) << sLog;
  EXPECT_EQ(Count(sLog, "Check "), 1u) << sLog;

  EXPECT_EQ(t.shell("SysBauFrameResetCheckLibUsed"), "value = 0 = 0x0\n");
  EXPECT_EQ(Value(t.shell("SysBauFrameGetCheckLibUsed")), 0);
  EXPECT_EQ(t.shell("SysBauFrameDebugOff"), "value = 0 = 0x0\n");

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
