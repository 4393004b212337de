// talo4's boot registers the IP channel's network driver on the board's
// bus and loads and starts it under the multiplexer, all inside the
// process: the host's interfaces stay as they were.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Talo4Process.h"

namespace {

std::set<std::string> HostInterfaces() {
  std::set<std::string> s;
  if (DIR* d = opendir("/sys/class/net")) {
    while (dirent* e = readdir(d)) s.insert(e->d_name);
    closedir(d);
  }
  return s;
}

TEST(Sercos3NrtBoot, TheDriverIsRegisteredLoadedAndStartedWithoutAHostInterface) {
  const std::set<std::string> before = HostInterfaces();
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The boot goes on after the shell answers: wait for its board step.
  // First step, second step, multiplexer connect.
  auto done = [](const std::string& s) { return s.find("value = 7 = 0x7\n") != std::string::npos; };
  std::string ok;
  for (int i = 0; i < 100 && !done(ok); ++i) {
    ok = t.shell("g_ulSercos3NrtDriverOk");
    if (!done(ok)) usleep(100000);
  }
  EXPECT_TRUE(done(ok)) << ok;
  // Registration, the three steps, connect, load and start.
  const std::string state = t.shell("g_ulSercos3NrtState");
  const size_t at = state.find("value = ");
  ASSERT_NE(at, std::string::npos) << state;
  const unsigned long ul = std::stoul(state.substr(at + 8));
  EXPECT_EQ(ul & 0x54F, 0x54Fu) << state;
  // No master has initialised the core yet: nothing to configure.
  EXPECT_EQ(t.shell("Sercos3NrtConfig"), "value = -4 = 0xfffffffc\n");
  EXPECT_EQ(HostInterfaces(), before);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

TEST(Sercos3NrtBoot, TheShowPrintsTheRecordsOfAFreshProcess) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("Sercos3NrtShow"), "value = 0 = 0x0\n");
  // Functions nothing has called yet.
  for (const char* pc : {"Sercos3NrtShowTest", "Sercos3NrtEndPollSend", "Sercos3NrtEndPollReceive",
                         "Sercos3NrtSERCONInitialize", "Sercos3NrtTalveraS3EventFromISR"}) {
    const std::string line = std::string("Function ") + pc + "() ERRNO = NOT_SET (0);\n";
    EXPECT_TRUE(t.waitForOutput(line, 5000, from)) << line << t.output();
  }
  from = t.output().size();
  EXPECT_EQ(t.shell("Sercos3NrtShowTest"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("Function Sercos3NrtShowTest() ERRNO = SERCOS3NRT_ERR_PARAMETER (-2);\n", 5000, from))
      << t.output();
  EXPECT_NE(t.output().find("__XSTRING(SERCOS3NRT_DEBUGLEVEL_COMMON)=\"SERCOS3NRT_DEBUGLEVEL_COMMON\";\n", from),
            std::string::npos);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(10000), 0);
}

}  // namespace
