// The name table and the test outputs from the kernel shell of a booted
// talo4 on the default card: names of landed functions give their image
// addresses, a name whose subsystem is not in the image is reported on
// the console, and the outputs reach the console.
#include <gtest/gtest.h>

#include <climits>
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

TEST(SysBauTableE2E, NamesAndTestOutputFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();

  const long long lWait = Value(t.shell("SysBauGetPtrTest \"WaitTime\""));
  EXPECT_GT(lWait, 0);
  EXPECT_EQ(lWait, Value(t.shell("SysSymFindByNameIec \"WaitTimeIec\"")));
  for (const char* pcName : {"ProfilLoad", "GetTimeOfDay", "TstOutNewFloat"}) {
    const std::string reply = t.shell(std::string("SysBauGetPtrTest \"") + pcName + "\"");
    EXPECT_GT(Value(reply), 0) << pcName << ": " << reply;
  }
  EXPECT_EQ(Value(t.shell("SysBauGetPtrTest \"TstOutNewFloat\"")),
            Value(t.shell("SysSymFindByNameIec \"SysBauTstIoNewLine\"")));

  size_t at = t.output().size();
  EXPECT_GT(Value(t.shell("SysBauGetPtrTest \"GetButtonUp\"")), 0);
  at = t.output().size();
  EXPECT_EQ(Value(t.shell("SysBauGetPtrTest \"SercosMonitorStart\"")), 0);
  EXPECT_TRUE(t.waitForOutputPast("Systembaustein:\"SercosMonitorStart\" nicht definiert!\n", &at))
      << t.output().substr(at);

  EXPECT_EQ(Value(t.shell("SysBauTstIoOutInt32 -5")), 0);
  EXPECT_EQ(Value(t.shell("SysBauTstIoNewLine 0")), 0);
  const size_t from = at;
  ASSERT_TRUE(t.waitForOutputPast("-5\n", &at)) << t.output().substr(from);
  // A line of its own: nothing written before it on that line.
  EXPECT_EQ(t.output()[at - 4], '\n') << t.output().substr(from);

  for (int i = 0; i < 3; ++i) EXPECT_EQ(Value(t.shell("SysBauDummy")), 0);
  EXPECT_TRUE(t.waitForOutputPast("SysBauDummy():1\n", &at)) << t.output().substr(at);
  EXPECT_TRUE(t.waitForOutputPast("SysBauDummy():3\n", &at)) << t.output().substr(at);

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
