// The system functions from the kernel shell of a booted talo4: a file
// written through the board's open flags lands on the card, symbols are
// found with and without their underscore, and the processor's signature
// reaches the console and the controller type.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstdio>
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

std::string HostSignature() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  char ac[16];
  snprintf(ac, sizeof ac, "%x", eax);
  return ac;
}

TEST(SysBauE2E, FilesSymbolsAndProcessorFromTheShell) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen() << t.output();

  std::string reply = t.shell("VxWorksOpen \"ide0:/SYSFILE.TXT\", 0x202, 0");
  const long long fd = Value(reply);
  ASSERT_GE(fd, 0) << reply;
  reply = t.shell("VxWorksWrite " + std::to_string(fd) + ", \"abc\", 3");
  EXPECT_EQ(Value(reply), 3) << reply;
  reply = t.shell("VxWorksClose " + std::to_string(fd));
  EXPECT_EQ(Value(reply), 0) << reply;
  std::ifstream f(t.cardDir() + "/SYSFILE.TXT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "abc");
  // A flag the board does not know opens nothing.
  EXPECT_EQ(Value(t.shell("VxWorksOpen \"ide0:/SYSFILE2.TXT\", 0x1202, 0")), -1);

  const long long lPlain = Value(t.shell("SysSymFindByNameIec \"taskSpawn\""));
  EXPECT_NE(lPlain, -1);
  EXPECT_NE(lPlain, LLONG_MIN);
  EXPECT_EQ(Value(t.shell("SysSymFindByNameIec \"_taskSpawn\"")), lPlain);

  const std::string signature = HostSignature();
  const size_t from = t.output().size();
  t.shell("CpuId");
  EXPECT_TRUE(t.waitForOutput(" CPUID 0x" + signature + "\n", 20000, from)) << t.output().substr(from);
  const size_t fromPar = t.output().size();
  reply = t.shell("ShowPar 0x3A010050");
  EXPECT_TRUE(reply.find("CPU=" + signature) != std::string::npos ||
              t.waitForOutput("CPU=" + signature, 20000, fromPar))
      << reply << t.output().substr(fromPar);

  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}

}  // namespace
