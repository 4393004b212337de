// The Sercos III base services in a booted talo4: the builder's ring
// example as boot project on a ring of two simulated drives in phase 4,
// reached by talo4-online over loopback. Service data read and written by
// topological address, the configuration-info file beside the shell's,
// the scan refused while the bus runs, bad input answered with its code
// and text while the bus keeps running, and a slow request on one channel
// that holds no other client.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "OnlineController.h"
#include "Sercos3RingCard.h"
#include "Talo4Process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSlowMs = 120000;

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The master's phase as s3Show prints it; -1 when it is not shown.
int Phase(Talo4Process& t) {
  const size_t from = t.output().size();
  t.shell("s3Show");
  if (!t.waitForOutput("g_iQSMD_DMA_collision_max", 20000, from)) return -1;
  const std::string s = t.output().substr(from);
  const size_t at = s.find("m_lPhase ");
  const size_t eq = at == std::string::npos ? at : s.find('=', at);
  return eq == std::string::npos ? -1 : std::atoi(s.c_str() + eq + 1);
}

bool WaitForPhase(Talo4Process& t, int lPhase) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(30000);
  while (Phase(t) != lPhase) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

class Vez2ComSercosE2E : public ::testing::Test {
 protected:
  // One talo4 serves the suite: a ring's run-up costs seconds.
  static void SetUpTestSuite() {
    s_pCard = new TempCard();
    s_lPort = FreeTcpPort();
    sercos3test::PrepareRingCard(2, s_pCard->workDir(), s_pCard->cardDir());
    SetIniValue(s_pCard->cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort", std::to_string(s_lPort));
    s_pTalo4 = new Talo4Process({"--card", s_pCard->cardDir(), "--nvram", s_pCard->workDir() + "/nvram.bin"});
  }
  static void TearDownTestSuite() {
    if (s_pTalo4 != nullptr && s_pTalo4->started()) {
      s_pTalo4->shell("exit");
      s_pTalo4->waitExit(20000);
    }
    delete s_pTalo4;
    delete s_pCard;
    s_pTalo4 = nullptr;
    s_pCard = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(t().started()) << t().output();
    ASSERT_TRUE(t().waitBootEnd()) << t().bootSeen();
    // The ring in phase 4: both drives answer the address read.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
    while (Run("base-sercos-read 2 S-0-1040 5 2").find(": 02 00") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << t().output();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  static Talo4Process& t() { return *s_pTalo4; }
  // talo4-online logged in with the commands; its output.
  static std::string Run(const std::string& sCommands, int* pStatus = nullptr) {
    std::string out;
    const int lStatus =
        RunTool("--port " + std::to_string(s_lPort) + " login Everyone \"\" " + sCommands, &out);
    if (pStatus != nullptr) *pStatus = lStatus;
    return out;
  }
  static bool Has(const std::string& s, const std::string& x) { return s.find(x) != std::string::npos; }

  static TempCard* s_pCard;
  static Talo4Process* s_pTalo4;
  static int s_lPort;
};
TempCard* Vez2ComSercosE2E::s_pCard = nullptr;
Talo4Process* Vez2ComSercosE2E::s_pTalo4 = nullptr;
int Vez2ComSercosE2E::s_lPort = 0;

TEST_F(Vez2ComSercosE2E, ServiceDataIsReadByTopologicalAddress) {
  struct Case {
    const char* pcArgs;
    int lStatus;
    const char* pcExpect;
  } const kCases[] = {
      {"1 S-0-1040 5 2", 0, ": 01 00 (data length 2, second length"},
      {"2 0x410 5 2", 0, ": 02 00 (data length 2,"},
      {"1 S-0-1002 5 4", 0, ": 40 42 0f 00 (data length 4,"},
      {"9 S-0-1040 5 2", 1, "error -429, message \"Sercos3Slave NOT FOUND\\n\""},
      {"1 S-0-1040 11 2", 1, "error -464, message \"ServiceDataRead result=-464\\n\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcArgs);
    int lStatus = -1;
    const std::string out = Run(std::string("base-sercos-read ") + c.pcArgs, &lStatus);
    EXPECT_EQ(c.lStatus, lStatus) << out;
    EXPECT_TRUE(Has(out, c.pcExpect)) << out;
  }
}

TEST_F(Vez2ComSercosE2E, AWrittenValueIsReadBackAndALengthBeyondTheDataIsRefused) {
  int lStatus = -1;
  std::string out = Run("base-sercos-write 1 P-0-1031 5 78563412 base-sercos-read 1 P-0-1031 5 4", &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_TRUE(Has(out, "base-sercos-write 1 P-0-1031 5 78563412: done")) << out;
  EXPECT_TRUE(Has(out, "base-sercos-read 1 P-0-1031 5 4: 78 56 34 12 (data length 4,")) << out;

  // More bytes named than sent: refused before the slave is asked, the
  // value stays.
  out = Run("base-sercos-write 1 P-0-1031 5 0102 4 base-sercos-read 1 P-0-1031 5 4", &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_TRUE(Has(out, "error -1, message \"pPointerToData.GetCount()=2 < length=4\\n\"")) << out;
  EXPECT_TRUE(Has(out, ": 78 56 34 12 (")) << out;

  out = Run("base-sercos-write 9 P-0-1031 5 78563412", &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_TRUE(Has(out, "error -429, message \"Sercos3Slave NOT FOUND\\n\"")) << out;
}

TEST_F(Vez2ComSercosE2E, TheConfigurationInfoIsTheFileTheShellWrites) {
  int lStatus = -1;
  const std::string out = Run("base-sercos-configinfo S3CFG.XML", &lStatus);
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_TRUE(Has(out, "base-sercos-configinfo S3CFG.XML: done")) << out;
  const std::string sService = Text(s_pCard->cardDir() + "/S3CFG.XML");
  EXPECT_TRUE(Has(sService, "NumOfEntries=\"2\"")) << sService;
  EXPECT_EQ("value = 0 = 0x0\n", t().shell("ExecSercosConfigInfoSave \"S3SHELL.XML\""));
  EXPECT_EQ(Text(s_pCard->cardDir() + "/S3SHELL.XML"), sService);
  // Behind the card's own device name the same file.
  EXPECT_EQ(0, (Run("base-sercos-configinfo ide0:S3CFG2.XML", &lStatus), lStatus));
  EXPECT_TRUE(fs::exists(s_pCard->cardDir() + "/S3CFG2.XML"));
}

TEST_F(Vez2ComSercosE2E, TheScanIsRefusedWhileTheBusRuns) {
  int lStatus = -1;
  const std::string out = Run("base-sercos-scan S3SCAN.XML", &lStatus);
  EXPECT_EQ(1, lStatus) << out;
  EXPECT_TRUE(Has(out, "error -417, message \"CreateSercosScanInfo result=-417\\n\"")) << out;
  EXPECT_FALSE(fs::exists(s_pCard->cardDir() + "/S3SCAN.XML"));
}

TEST_F(Vez2ComSercosE2E, FileNamesOutsideTheCardRootAreRefused) {
  const std::string sLong(300, 'A');
  for (const std::string& sName : {std::string("..\\OUT.XML"), std::string("ram0:X.XML"), std::string("SUB/X.XML"),
                                   std::string(".."), std::string("QSYSTEM\\talo4.cfg"), sLong}) {
    for (const char* pcCommand : {"base-sercos-configinfo ", "base-sercos-scan "}) {
      SCOPED_TRACE(pcCommand + sName.substr(0, 40));
      int lStatus = -1;
      const std::string out = Run(pcCommand + ("'" + sName + "'"), &lStatus);
      EXPECT_EQ(1, lStatus) << out;
      EXPECT_TRUE(Has(out, "error -1, message \"file name refused\\n\"")) << out;
    }
  }
  EXPECT_FALSE(fs::exists(s_pCard->workDir() + "/OUT.XML"));
  EXPECT_TRUE(Has(Text(s_pCard->cardDir() + "/QSYSTEM/talo4.cfg"), "[CmpMXBlkDrvTcp]"));
  // The bus keeps running.
  EXPECT_TRUE(Has(Run("base-sercos-read 1 S-0-1040 5 2"), ": 01 00 ("));
}

// The ring example kept as boot project with its PhaseSet (the master's
// parameter 13) 0: the bus stays in phase 0 with both drives recognised,
// and the scan writes its report with both.
TEST(Vez2ComSercosPhase0E2E, TheScanReportsBothDrivesInPhaseZero) {
  TempCard card;
  const int lPort = FreeTcpPort();
  sercos3test::PrepareRingCard(2, card.workDir(), card.cardDir(), "parameter Sercos 13 4 32 value=0\n");
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpMXBlkDrvTcp", "ListenPort", std::to_string(lPort)));
  Talo4Process t({"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"});
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  const std::string sTool = "--port " + std::to_string(lPort) + " login Everyone \"\" ";
  std::string out;
  int lStatus = -1;
  // The scan is refused until the run-up has settled in phase 0.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlowMs);
  for (;;) {
    lStatus = RunTool(sTool + "base-sercos-scan S3SCAN.XML", &out);
    if (lStatus == 0 || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(0, lStatus) << out;
  EXPECT_NE(out.find("base-sercos-scan S3SCAN.XML: done"), std::string::npos) << out;
  // A scan is answered only in phase 0 (-417 else); the bus goes back
  // there after it.
  EXPECT_TRUE(WaitForPhase(t, 0)) << t.output().substr(t.output().size() > 4000 ? t.output().size() - 4000 : 0);

  // Another scan holds only its own channel: another client is answered
  // while it runs.
  std::atomic<bool> bScanDone{false};
  std::string sScanOut;
  int lScanStatus = -1;
  const auto scanStart = std::chrono::steady_clock::now();
  std::thread scan([&] {
    lScanStatus = RunTool(sTool + "base-sercos-scan S3SCAN2.XML", &sScanOut);
    bScanDone = true;
  });
  // The scan is under way once the bus has left phase 0; an identify
  // answered before the scan's reply came was served beside it.
  bool bOverlapped = false;
  while (!bScanDone && !bOverlapped) {
    if (Phase(t) == 0) continue;
    const auto identifyStart = std::chrono::steady_clock::now();
    std::string sIdentify;
    EXPECT_EQ(0, RunTool("--port " + std::to_string(lPort) + " identify", &sIdentify)) << sIdentify;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          identifyStart).count();
    EXPECT_LT(ms, 1000) << sIdentify;
    bOverlapped = !bScanDone;
  }
  scan.join();
  const auto scanMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - scanStart).count();
  EXPECT_EQ(0, lScanStatus) << sScanOut;
  EXPECT_TRUE(bOverlapped) << "the scan took " << scanMs << " ms";
  EXPECT_TRUE(fs::exists(card.cardDir() + "/S3SCAN2.XML"));
  EXPECT_TRUE(WaitForPhase(t, 0)) << t.output().substr(t.output().size() > 4000 ? t.output().size() - 4000 : 0);
  const std::string sReport = Text(card.cardDir() + "/S3SCAN.XML");
  EXPECT_NE(sReport.find("NumOfEntries=\"2\""), std::string::npos) << sReport;
  for (const char* pc : {"TopologyAddress=\"1\"", "TopologyAddress=\"2\""})
    EXPECT_NE(sReport.find(pc), std::string::npos) << pc << "\n" << sReport;
  t.shell("exit");
  EXPECT_EQ(t.waitExit(20000), 0);
}

}  // namespace
