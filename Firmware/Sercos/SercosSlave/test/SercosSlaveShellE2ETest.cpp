// The drive shell in a booted talo4: the registry makes the monitor, and
// "diagmon" at the kernel shell answers; without a Sercos II master the
// service channel is not available, and talo4 runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Talo4Process.h"

TEST(SercosSlaveShellE2E, DiagmonAnswersWithoutASercosTwoMaster) {
  Talo4Process t;
  ASSERT_TRUE(t.started()) << t.output();
  // The registry makes the monitor once the runtime is up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t from = 0;
  std::string reply;
  while (std::chrono::steady_clock::now() < until) {
    from = t.output().size();
    reply = t.shell("diagmon 5,10");
    if (reply.find("value = 0 = 0x0") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_NE(reply.find("value = 0 = 0x0"), std::string::npos) << reply << t.output();
  EXPECT_TRUE(t.waitForOutput("MONITOR STOPPED.", 20000, from)) << t.output();
  const std::string out = t.output().substr(from);
  EXPECT_NE(out.find("MONITOR STARTED.\n-------------------\n\n\nservicechannel not available.\n"
                     "\n-------------------\nMONITOR STOPPED.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ungueltig"), std::string::npos) << out;

  from = t.output().size();
  EXPECT_NE(t.shell("diagmonHelp").find("value = 0 = 0x0"), std::string::npos);
  EXPECT_TRUE(t.waitForOutput("map-files can be transferred to ide0: or ram0: per ftp", 20000, from));
  t.closeConsole();
  EXPECT_EQ(0, t.waitExit(20000)) << t.output();
}
