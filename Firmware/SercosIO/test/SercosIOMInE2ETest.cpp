// A drive's touch-probe input in a booted talo4: the ring example's master
// with a supply ("PS1") and a servo drive's axis on a simulated supply and
// integrated drive, one 0x8093 connector below the axis and a task that
// arms the input and reads its "CaptureState" through the system
// library. Without a drive I/O that sets its mode the input is no touch
// probe: the arming answers -7 and the state reads 4. The shell names the
// two controllers the built-in table does not make.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SercosIODriveBoot.h"

namespace {

constexpr std::chrono::seconds kSlow{120};

using sercosiotest::ReadSymbol;

}  // namespace

TEST(SercosIOMInE2E, AnInputWithoutTouchProbeModeRefusesTheArmingAndReadsState4) {
  std::string sName, sErr;
  const std::vector<CardFile> files =
      sercosiotest::DriveCardFiles(sercosiotest::ProbeDesc(), sercosiotest::ProbeSource(), &sName, &sErr);
  ASSERT_FALSE(files.empty()) << sErr;
  const int lPort = FreeTcpPort();
  Talo4Process t(std::vector<std::string>{}, sercosiotest::DriveBootSettings(sName, lPort), files);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sLog = SavedLogUntil(t, "PROBE", "CP4", kSlow);
  ASSERT_NE(sLog.find("CP4"), std::string::npos) << sLog;
  std::string sTool;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadSymbol(lPort, "Probe.read", &sTool) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0, ReadSymbol(lPort, "Probe.read", &sTool)) << sTool;
  EXPECT_EQ(4, ReadSymbol(lPort, "Probe.state", &sTool)) << sTool;
  EXPECT_EQ(-7, ReadSymbol(lPort, "Probe.edge", &sTool)) << sTool;
  const size_t from = t.output().size();
  t.shell("ShowSercosIOMIn");
  EXPECT_TRUE(t.waitForOutput("No g_pSercosIOMInContrM_IN3!", 10000, from)) << t.output().substr(from);
  EXPECT_NE(t.output().find("No g_pSercosIOMInContrM_IN_VRQ!", from), std::string::npos) << t.output().substr(from);
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}
