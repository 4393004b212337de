// The master's writer of the slaves' service-channel logs, the log line,
// the shell commands without master and the dual-port memory test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "GlobalDebug.h"
#include "Sercos3App.h"
#include "Sercos3Shell.h"
#include "Sercos3SlaveFixture.h"
#include "Sercos3SvcLogLine.h"
#include "SimBoardFpga.h"
#include "card.h"
#include "iosLib.h"
#include "sysOrim.h"

namespace {

std::string Captured(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

std::string FileText(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

S_Sercos3SvcLogRecord Record(uint32_t ulIdn, uint16_t uwAccess, uint16_t uwType, std::vector<uint16_t> words) {
  S_Sercos3SvcLogRecord r{};
  r.ulIdn = ulIdn;
  r.uwAccess = uwAccess;
  r.uwType = uwType;
  r.uwLength = static_cast<uint16_t>(2 * words.size());
  std::memcpy(r.aucData, words.data(), r.uwLength);
  return r;
}

TEST(Sercos3SvcLogLine, Lines) {
  struct Case {
    bool bP;
    unsigned uNumber;
    bool bRead;
    int iElement;
    std::vector<uint16_t> words;
    const char* pcLine;
  } cases[] = {
      {false, 47, true, 5, {0x1234, 0x0000}, "S0047,R,5,0004,12340000\r\n"},
      {true, 47, true, 5, {0xABCD}, "P0047,R,5,0002,ABCD\r\n"},
      {false, 1002, false, 6, {}, "S1002,W,6,0000,\r\n"},
  };
  for (const Case& c : cases) {
    char ac[kSvcLogLineMax + 1];
    const size_t n = Sercos3SvcLogLine(ac, c.bP, c.uNumber, c.bRead, c.iElement,
                                       static_cast<unsigned>(2 * c.words.size()), c.words.data());
    EXPECT_EQ(std::string(ac, n), c.pcLine);
  }
  // 257 words do not fit: the line keeps its CR LF within 511 characters.
  std::vector<uint16_t> v(257, 0x5A5A);
  char ac[kSvcLogLineMax + 1];
  const size_t n = Sercos3SvcLogLine(ac, false, 1, true, 5, 514, v.data());
  EXPECT_LE(n, kSvcLogLineMax);
  EXPECT_EQ(std::string(ac + n - 2, 2), "\r\n");
  EXPECT_EQ(std::string(ac, 15), "S0001,R,5,0514,");
  EXPECT_EQ((n - 2 - 15) % 4, 0u);
}

// Without master every command does what its row says.
TEST(Sercos3ShellWithoutMaster, CommandsAnswer) {
  ASSERT_EQ(g_pSercos3, nullptr);
  ASSERT_EQ(g_pSercos3App, nullptr);
  int r = 1;
  EXPECT_EQ(Captured([&] { r = s3Show(); }), "");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Captured([&] { r = s3ShowNRTChannelMTU(0, 0, nullptr); }), "");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(s3SetPhase(0), 0);
  EXPECT_EQ(Captured([&] { r = s3CommCnt(); }), "");
  EXPECT_EQ(Captured([&] { r = s3ShowDMAMem(); }), "");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Captured([&] { r = ShowSercos3App(); }), "");
  EXPECT_EQ(ShowFirstStartupTime(), 0);
  g_ulRecoverRingResultOK = 3;
  g_ulRecoverRingResultUnknown = 5;
  const std::string s = Captured([&] { s3ShowRingRecovery(); });
  EXPECT_NE(s.find("g_ulRecoverRingResultOK:            3\n"), std::string::npos) << s;
  EXPECT_NE(s.find("g_ulRecoverRingResultUnknown:       5\n"), std::string::npos) << s;
  EXPECT_EQ(s3ResetRingRecovery(), 0);
  EXPECT_EQ(g_ulRecoverRingResultOK + g_ulRecoverRingResultUnknown, 0u);
  EXPECT_EQ(g_uiDisableChangeToPhase0, 0u);
  EXPECT_FALSE(g_bConSlTest);
  EXPECT_EQ(s3DebugOnL(7), 0);
  EXPECT_TRUE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(90, 1), 7);
  EXPECT_EQ(s3DebugOn(), 0);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(90, 1), 255);
  EXPECT_EQ(s3DebugOff(), 0);
  EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(90, 1), 0);
}

class S3Dbg : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(2);
    m_sDir = ::testing::TempDir() + "s3dbg-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(m_sDir.c_str(), 0777) == 0 || errno == EEXIST, true);
    ASSERT_TRUE(host::cardSetRoot(m_sDir.c_str()));
  }
  void TearDown() override {
    host::cardSetRoot("/");
    S3SlaveBus::TearDown();
  }
  void Send(CL_Sercos3Slave* p, const S_Sercos3SvcLogRecord& r) {
    ASSERT_EQ(msgQSend(p->m_rSvcLog.pMsgQueue, reinterpret_cast<const char*>(&r), sizeof r, NO_WAIT, MSG_PRI_NORMAL),
              OK);
  }
  std::string File(const char* pcName) { return FileText(m_sDir + "/" + pcName); }
  std::string m_sDir;
};

TEST_F(S3Dbg, TaskStartsOnceAndStopsOnce) {
  InTask([&] {
    std::string s = Captured([&] {
      EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), -1);
      EXPECT_EQ(m_pMaster->StartDebugServiceTransfer(), 0);
      EXPECT_EQ(m_pMaster->StartDebugServiceTransfer(), -1);
    });
    EXPECT_EQ(s, "Sercos Debug task is already running!\n");
    const TASK_ID tid = taskNameToId("TskSerDbg");
    EXPECT_EQ(tid, m_pMaster->m_tidSerDbg);
    int iPriority = 0;
    taskPriorityGet(tid, &iPriority);
    EXPECT_EQ(iPriority, 251);
    int iOptions = 0;
    taskOptionsGet(tid, &iOptions);
    EXPECT_NE(iOptions & VX_FP_TASK, 0);
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), 0);
    EXPECT_EQ(taskIdVerify(tid), ERROR);
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), -1);
  });
}

// The records a pass takes: the range decides, a close record ends the
// log, a failed write ends it too.
TEST_F(S3Dbg, RecordsBecomeLinesInTheRange) {
  InTask([&] {
    MasterIn();
    CL_Sercos3Slave* p1 = slave(1);
    CL_Sercos3Slave* p2 = slave(2);
    ASSERT_EQ(p1->SvcStartLog(47, 47, "s47.log"), 0);
    ASSERT_EQ(p2->SvcStartLog(0, 0xFFFF, "all.log"), 0);
    // The passes are made here: the task stays held.
    taskSuspend(m_pMaster->m_tidSerDbg);
    Send(p1, Record(47, 1, 5, {0x1234, 0x0000}));
    Send(p1, Record(0x8000 | 47, 1, 5, {0x1111}));
    Send(p2, Record(0x8000 | 47, 3, 5, {0xBEEF}));
    Send(p2, Record(1002, 2, 5, {0x4240, 0x000F}));
    for (int i = 0; i < 3; ++i) m_pMaster->DebugServiceTransferPass();
    EXPECT_EQ(File("s47.log"), "S0047,R,5,0004,12340000\r\n");
    EXPECT_EQ(File("all.log"), "P0047,R,5,0002,BEEF\r\nS1002,W,5,0004,4240000F\r\n");

    Send(p1, Record(0, 0, 0, {}));
    m_pMaster->DebugServiceTransferPass();
    EXPECT_EQ(p1->m_rSvcLog.pcFileName, nullptr);
    EXPECT_EQ(p1->m_rSvcLog.pMsgQueue, nullptr);
    EXPECT_EQ(p1->m_rSvcLog.iFile, -1);
    EXPECT_EQ(p1->m_rSvcLog.ulLowestIdn + p1->m_rSvcLog.ulHighestIdn, 0u);

    // A file that takes no write: the message, and the log is off.
    vx::close(p2->m_rSvcLog.iFile);
    p2->m_rSvcLog.iFile = vx::open("all.log", O_RDONLY, 0);
    ASSERT_GE(p2->m_rSvcLog.iFile, 0);
    Send(p2, Record(1002, 1, 5, {1}));
    const std::string s = Captured([&] { m_pMaster->DebugServiceTransferPass(); });
    EXPECT_EQ(s, "Error during writting into the all.log file\n");
    EXPECT_EQ(p2->m_rSvcLog.pcFileName, nullptr);
    EXPECT_EQ(p2->m_rSvcLog.pMsgQueue, nullptr);
    EXPECT_EQ(File("all.log"), "P0047,R,5,0002,BEEF\r\nS1002,W,5,0004,4240000F\r\n");
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), 0);
  });
}

// A read through the bus reaches the file by the running writer, and the
// stop of the log is answered once the writer closed it.
TEST_F(S3Dbg, WriterTaskLogsAReadAndClosesOnStop) {
  InTask([&] {
    MasterIn();
    CL_Sercos3Slave* p = slave(1);
    ASSERT_EQ(p->SvcStartLog(1002, 1002, "cyc.log"), 0);
    EXPECT_TRUE(m_pMaster->DebugServiceTransferRunning());
    uint32_t ul = 0;
    int32_t l = 1;
    ASSERT_TRUE(Clocked([&] { l = p->ServiceDataReadUser4(1002, &ul, WAIT_FOREVER, false); }));
    EXPECT_EQ(l, 0);
    int32_t lStop = 1;
    ASSERT_TRUE(Clocked([&] { lStop = p->SvcStopLog(); }, 3000));
    EXPECT_EQ(lStop, 0);
    char acWords[16];
    snprintf(acWords, sizeof acWords, "%04X%04X", ul & 0xFFFF, ul >> 16);
    EXPECT_EQ(File("cyc.log"), std::string("S1002,R,5,0004,") + acWords + "\r\n");
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), 0);
  });
}

// Stopping the writer closes every open log.
TEST_F(S3Dbg, StopClosesOpenLogs) {
  InTask([&] {
    MasterIn();
    ASSERT_EQ(slave(1)->SvcStartLog(0, 0xFFFF, "a.log"), 0);
    ASSERT_EQ(slave(2)->SvcStartLog(0, 0xFFFF, "b.log"), 0);
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), 0);
    EXPECT_EQ(slave(1)->m_rSvcLog.pcFileName, nullptr);
    EXPECT_EQ(slave(2)->m_rSvcLog.pMsgQueue, nullptr);
    EXPECT_EQ(slave(2)->m_rSvcLog.iFile, -1);
  });
}

// The shell's lines over the test's master.
TEST_F(S3Dbg, ShellLinesOfTheMaster) {
  InTask([&] {
    std::string s = Captured([&] { s3ShowNRTChannelMTU(0, 0, nullptr); });
    EXPECT_EQ(s, "NRTChannelMTU=576;\n");
    s = Captured([&] { s3Show(); });
    EXPECT_EQ(s.rfind("CL_Sercos3::Show\n", 0), 0u) << s;
    EXPECT_NE(s.find("\nm_evtParPreparePhaseRunUp:\n"), std::string::npos);
    size_t uFields = 0;
    for (size_t i = s.find("m_evtParPreparePhaseRunUp:\n"); (i = s.find("\n  ", i + 1)) != std::string::npos;) ++uFields;
    EXPECT_EQ(uFields, 12u);
    s = Captured([&] { ShowSercos3App(); });
    EXPECT_EQ(s.rfind("CL_Sercos3App::Show()\n", 0), 0u) << s;
    for (const char* pc : {"m_bShutDownRequestForever", "m_bFirstStartupInProgress",
                           "m_ulFirstStartupInProgressAnfTime", "m_eState", "m_ulPhaseSet", "m_bResetUserPhaseError",
                           "m_pSercos3", "m_bErrShutDownRequest", "m_eRingState"})
      EXPECT_NE(s.find(std::string(pc) + " "), std::string::npos) << pc;
    char ac[32];
    snprintf(ac, sizeof ac, "= 0x%08X\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pMaster)));
    EXPECT_NE(s.find(ac), std::string::npos) << s;
    EXPECT_EQ(s3SetPhase(2), 0);
    EXPECT_EQ(g_pSercos3App->m_ulPhaseSet, 2u);
    s3SetPhase(4);
  });
}

// The memory test over the simulated window: the firmware word, a minute
// of marks, the end line and the priority given back.
TEST_F(S3Dbg, MemoryTestRunsItsMinutes) {
  ASSERT_EQ(sysClkRateSet(100), 0);
  m_fpga->setFirmwareWord(0x01020304);
  const int32_t iOld = g_iOrimDevBaseAddr1;
  g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
  std::string s;
  int iPrioAfter = 0;
  InTask([&] {
    ::testing::internal::CaptureStdout();
    int r = 1;
    ASSERT_TRUE(Clocked(
        [&] {
          r = S3MemTest(130, 2, 1);
          taskPriorityGet(0, &iPrioAfter);
        },
        70 * 100));
    fflush(stdout);
    s = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
  });
  g_iOrimDevBaseAddr1 = iOld;
  EXPECT_EQ(iPrioAfter, 120);
  EXPECT_NE(s.find("#### Test_MemoryWriteRead: Test SERCOS III DPM - Zugriffsfehler\n"), std::string::npos) << s;
  EXPECT_NE(s.find("sFpgaVersion=0x1020304\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Neue Task Priorit\xC3\xA4t=130\n"), std::string::npos) << s;
  EXPECT_NE(s.find(".... Ende Memorytest:\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("nErrR="), std::string::npos) << s;
}

}  // namespace

namespace {

// A test word that drops every write (the FPGA's read-only firmware word):
// each write is an error, the test ends at the second, priority back.
TEST_F(S3Dbg, MemoryTestStopsAtTheErrorLimit) {
  ASSERT_EQ(sysClkRateSet(100), 0);
  m_fpga->setFirmwareWord(0xFFFFFFFF);
  const int32_t iOld = g_iOrimDevBaseAddr1;
  const uint32_t ulOldWord = g_ulS3MemTestWordBusAddr;
  g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_bar1);
  g_ulS3MemTestWordBusAddr = 0xFDC80FF8;
  std::string s;
  int iPrioAfter = 0;
  InTask([&] {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Clocked(
        [&] {
          S3MemTest(140, 2, 5);
          taskPriorityGet(0, &iPrioAfter);
        },
        70 * 100));
    fflush(stdout);
    s = ::testing::internal::GetCapturedStdout();
  });
  g_iOrimDevBaseAddr1 = iOld;
  g_ulS3MemTestWordBusAddr = ulOldWord;
  // The dropped writes are what this test makes.
  const std::vector<std::string> v = m_board->takeViolations();
  EXPECT_EQ(v.size(), 2u);
  EXPECT_EQ(iPrioAfter, 120);
  EXPECT_NE(s.find("\tnErrR=0/nErrW=1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("\tnErrR=0/nErrW=2\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("nErrW=3"), std::string::npos) << s;
  EXPECT_EQ(s.find("Ende Memorytest"), std::string::npos) << s;
}

}  // namespace

namespace {

// The telegram buffers and the dumps, once the driver has laid them out.
TEST_F(S3Dbg, DmaMemoryShowsBuffersAndDumps) {
  InTask([&] {
    MasterIn(DriverRunUp::kPhase2, 2);
    const std::string s = Captured([&] { EXPECT_EQ(s3ShowDMAMem(), 0); });
    EXPECT_NE(s.find("prTelBuffer          = 0x"), std::string::npos) << s;
    EXPECT_NE(s.find("connections MDT "), std::string::npos) << s;
    EXPECT_TRUE(s.find("DMA VR 0x") != std::string::npos || s.find("DMA register block: none") != std::string::npos)
        << s;
    // A master that is gone leaves its writer no slave to walk.
    ASSERT_EQ(m_pMaster->StartDebugServiceTransfer(), 0);
  });
}

}  // namespace
