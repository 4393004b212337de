// The master's shell commands in talo4, on the master the boot makes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Talo4Process.h"

namespace {

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
  return n;
}

TEST(Sercos3Shell, CommandsShowTheBootsMaster) {
  Talo4Process t({"--shell-port", "0"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  size_t from = t.output().size();
  EXPECT_EQ(t.shell("s3ShowNRTChannelMTU 0,0,0"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("NRTChannelMTU=576;\n", 5000, from)) << t.output();
  EXPECT_EQ(t.shell("s3ShowNRTChannelMTU 0,0,\"x:\""), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("x:NRTChannelMTU=576;\n", 5000, from)) << t.output();

  from = t.output().size();
  EXPECT_EQ(t.shell("s3ShowRingRecovery"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("g_ulRecoverRingResultUnknown:       0\n", 5000, from)) << t.output();
  EXPECT_EQ(Count(t.output().substr(from), "g_ulRecoverRingResult"), 7u);

  from = t.output().size();
  EXPECT_EQ(t.shell("s3CommCnt"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("QSMD_COMM_COUNTER Port 2:\n", 5000, from)) << t.output();
  EXPECT_TRUE(t.waitForOutput("rCommCounter.usIPSERCERR = ", 5000, t.output().find("Port 2:", from))) << t.output();
  EXPECT_NE(t.output().find("QSMD_COMM_COUNTER Port 1:\n", from), std::string::npos);
  EXPECT_EQ(Count(t.output().substr(from), "rCommCounter."), 20u);

  from = t.output().size();
  EXPECT_EQ(t.shell("s3Show"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("g_iQSMD_DMA_collision_max", 5000, from)) << t.output();
  const std::string show = t.output().substr(from);
  EXPECT_NE(show.find("CL_Sercos3::Show\n"), std::string::npos);
  EXPECT_NE(show.find("m_evtParPreparePhaseRunUp:\n"), std::string::npos);
  EXPECT_NE(show.find("ulIdentModeSercosAddress"), std::string::npos);
  EXPECT_NE(show.find("m_lCycleTimeNs"), std::string::npos);
  EXPECT_NE(show.find("usNumRecogDevs"), std::string::npos);

  from = t.output().size();
  EXPECT_EQ(t.shell("ShowSercos3App"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("m_eRingState", 5000, from)) << t.output();
  EXPECT_NE(t.output().find("CL_Sercos3App::Show()\n", from), std::string::npos);
  EXPECT_NE(t.output().find("m_eState = ", from), std::string::npos);
  EXPECT_NE(t.output().find("m_ulPhaseSet = 4\n", from), std::string::npos);

  // The memory display on the master's global pointer: its word is the
  // master's address.
  from = t.output().size();
  EXPECT_EQ(t.shell("d g_pSercos3,2,4"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("*\n", 5000, from)) << t.output();
  EXPECT_EQ(t.shell("d 16,4,4"), "value = -1 = 0xffffffff\n");
  EXPECT_TRUE(t.waitForOutput("00000010:  address not readable\n", 5000, from)) << t.output();

  EXPECT_EQ(t.shell("s3SetPhase 0"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("s3SetPhase 4"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.shell("s3ShowCP3Time"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("GetCP3StartTimeMs: 0x", 5000)) << t.output();

  // A switch set by name, then shown by name and in the memory display.
  const std::string set = t.shell("g_uiDisableChangeToPhase0 = 1");
  EXPECT_EQ(set.rfind("g_uiDisableChangeToPhase0 = 0x", 0), 0u) << set;
  EXPECT_NE(set.find(": value = 1 = 0x1\n"), std::string::npos) << set;
  EXPECT_EQ(t.shell("g_uiDisableChangeToPhase0"), set);
  from = t.output().size();
  EXPECT_EQ(t.shell("d g_uiDisableChangeToPhase0,1,4"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput(":  00000001 ", 5000, from)) << t.output().substr(from);
  EXPECT_EQ(t.shell("g_uiDisableChangeToPhase0 = 0x1ffffffff"),
            "g_uiDisableChangeToPhase0: 8589934591 does not fit in 4 bytes, left unchanged\n");
  EXPECT_EQ(t.shell("g_noSuchSwitch = 1"), "undefined symbol: g_noSuchSwitch\n");
  EXPECT_NE(t.shell("g_uiDisableChangeToPhase0 = 0").find(": value = 0 = 0x0\n"), std::string::npos);
  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0);
}

// The bus of the default card runs up by itself: the application task
// reaches phase 4 and the run-up recognised the card's two simulated
// drives (nothing is configured, so phases 2 to 4 run virtually).
// The bound is for a busy host, where a boot takes many times longer.
TEST(Sercos3Shell, RunUpReachesPhaseFourByItself) {
  Talo4Process t({"--shell-port", "0"});
  ASSERT_TRUE(t.started()) << t.output();
  bool bState4 = false;
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!bState4 && std::chrono::steady_clock::now() < tEnd) {
    const size_t from = t.output().size();
    t.shell("ShowSercos3App");
    bState4 = t.waitForOutput("m_eState = 4\n", 300, from);
  }
  EXPECT_TRUE(bState4) << t.output();
  const size_t from = t.output().size();
  EXPECT_EQ(t.shell("s3Show"), "value = 0 = 0x0\n");
  ASSERT_TRUE(t.waitForOutput("g_iQSMD_DMA_collision_max", 5000, from)) << t.output();
  // The run-up's own count reaches the message log.
  std::string sLog;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (sLog.find("CP1/scan=2") == std::string::npos && std::chrono::steady_clock::now() < until) {
    if (!sLog.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(t.shell("MsgLogSave \"S3SHELL\", 0"), "value = 0 = 0x0\n");
    std::ifstream in(t.cardDir() + "/S3SHELL.MEL", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sLog = ss.str();
  }
  EXPECT_NE(sLog.find("CP1/scan=2"), std::string::npos) << sLog;
  // Phase 0 asked from the shell shuts the running bus down.
  EXPECT_EQ(t.shell("s3SetPhase 0"), "value = 0 = 0x0\n");
  bool bState0 = false;
  const auto tEnd0 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!bState0 && std::chrono::steady_clock::now() < tEnd0) {
    const size_t from0 = t.output().size();
    t.shell("ShowSercos3App");
    bState0 = t.waitForOutput("m_eState = 0\n", 300, from0);
  }
  EXPECT_TRUE(bState0) << t.output();
  EXPECT_EQ(t.shell("PlcExit"), "value = 0 = 0x0\n");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
