// The slave's service-channel log on a Sercos II ring (the test master),
// its shut-down mode without a bus, the trace reservation, the show
// functions and the debug switches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fcntl.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "Sercos.h"
#include "SercosAddSlaveList.h"
#include "SercosSlaveTestSupport.h"
#include "SercosTestMaster.h"
#include "TestIecPouCallContr.h"
#include "card.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace slavetest;

namespace {

// A call in a task of its own, above the test's priority.
struct Call {
  std::function<int32_t()> fn;
  int32_t lResult = 1;
  volatile bool bDone = false;
  static int Run(Call* p) {
    p->lResult = p->fn();
    p->bDone = true;
    return 0;
  }
  void Spawn() {
    ASSERT_NE(taskSpawn("tLogCall", 90, 0, 65536, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&Run)),
                        static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(this))),
              ERROR);
  }
};

S_SercosSlaveLogRecord Record(uint16_t uwIdn, uint16_t uwFlags, uint16_t uwElement, std::vector<uint16_t> words) {
  S_SercosSlaveLogRecord r{};
  r.uwIdn = uwIdn;
  r.uwFlags = uwFlags;
  r.uwElement = uwElement;
  r.uwLength = static_cast<uint16_t>(2 * words.size());
  std::memcpy(r.aucData, words.data(), r.uwLength);
  return r;
}

std::string Captured(const std::function<void()>& f) {
  ::testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

class SercosSlaveLog : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    m_sDir = ::testing::TempDir() + "sslog-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(m_sDir.c_str(), 0777) == 0 || errno == EEXIST, true);
    ASSERT_TRUE(host::cardSetRoot(m_sDir.c_str()));
    InTask([this] {
      m_pSlave = NewSlave(&m_dev);
      m_pSlave->m_ulAddress = 3;
    });
  }
  void TearDown() override {
    InTask([this] {
      m_pSlave.reset();
      m_pMaster.reset();
    });
    host::cardSetRoot("/");
    DiagFixture::TearDown();
  }
  void Master() { m_pMaster = std::make_unique<CL_SercosTestMaster>(); }
  void Send(const S_SercosSlaveLogRecord& r) {
    ASSERT_EQ(msgQSend(m_pSlave->m_pLogMsgQueue, reinterpret_cast<const char*>(&r), sizeof r, NO_WAIT,
                       MSG_PRI_NORMAL),
              OK);
  }
  std::string File(const char* pc) {
    std::ifstream in(m_sDir + "/" + pc, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string m_sDir;
  TestDevice m_dev;
  std::unique_ptr<CL_SercosTestMaster> m_pMaster;
  std::unique_ptr<CL_SercosSlave> m_pSlave;
};

TEST_F(SercosSlaveLog, StartNeedsAMasterAndOneLogAtATime) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    EXPECT_EQ(s.SercosStartLog(47, 47, "a.log"), -1);
    EXPECT_EQ(s.SercosStopLog(), -1);
    Master();
    char acName[16] = "a.log";
    ASSERT_EQ(s.SercosStartLog(47, 47, acName), 0);
    // The master's log writer runs now.
    EXPECT_NE(taskNameToId("TskSerDbg"), ERROR);
    // The log keeps its own copy of the name.
    std::strcpy(acName, "gone.log");
    EXPECT_STREQ(s.m_pcLogFileName, "a.log");
    EXPECT_EQ(s.SercosStartLog(1, 2, "b.log"), -1);
    EXPECT_STREQ(s.m_pcLogFileName, "a.log");
    EXPECT_EQ(s.m_uwLogIDNLow, 47);
    EXPECT_EQ(s.m_uwLogIDNHigh, 47);
    EXPECT_EQ(access((m_sDir + "/b.log").c_str(), F_OK), -1);
  });
}

// The writer's step: lines in the range (16-bit compare), the close
// record ends the log, a failed write too.
TEST_F(SercosSlaveLog, WriterTurnsRecordsIntoLines) {
  InTask([this] {
    Master();
    CL_SercosSlave& s = *m_pSlave;
    ASSERT_EQ(s.SercosStartLog(47, 47, "r.log"), 0);
    Send(Record(47, 1, 7, {0x1234, 0x0000}));
    Send(Record(0x8000 | 47, 1, 7, {0x1111}));
    Send(Record(48, 0, 7, {0x2222}));
    while (s.SercosLogWriteNext()) {
    }
    EXPECT_EQ(File("r.log"), "S0047,R,7,0004,12340000\r\n");
    Send(Record(0, 0, 0, {}));
    EXPECT_TRUE(s.SercosLogWriteNext());
    EXPECT_EQ(s.m_pcLogFileName, nullptr);
    EXPECT_EQ(s.m_pLogMsgQueue, nullptr);
    EXPECT_EQ(s.m_iLogFile, -1);
    EXPECT_FALSE(s.SercosLogWriteNext());

    ASSERT_EQ(s.SercosStartLog(0, 0xFFFF, "r.log"), 0);
    Send(Record(0x8000 | 47, 0, 7, {0xBEEF}));
    EXPECT_TRUE(s.SercosLogWriteNext());
    EXPECT_EQ(File("r.log"), "S0047,R,7,0004,12340000\r\nP0047,W,7,0002,BEEF\r\n");
    vx::close(s.m_iLogFile);
    s.m_iLogFile = vx::open("r.log", O_RDONLY, 0);
    Send(Record(47, 1, 7, {1}));
    EXPECT_EQ(Captured([&] { s.SercosLogWriteNext(); }), "Error during writting into the r.log file\n");
    EXPECT_EQ(s.m_pcLogFileName, nullptr);
    EXPECT_EQ(s.m_pLogMsgQueue, nullptr);
  });
}

// The master's log writer reaches the drives of its list through the
// link the slave module sets: queued records become lines.
TEST_F(SercosSlaveLog, MastersWriterWritesTheDrivesOfItsList) {
  InTask([this] {
    Master();
    ASSERT_NE(CL_SercosListNeighbours::m_pfnWriteDriveLogs, nullptr);
    CL_SercosSlave& s = *m_pSlave;
    s.m_lType = 1;
    ASSERT_EQ(s.SercosStartLog(47, 47, "w.log"), 0);
    Send(Record(47, 1, 7, {0x1234, 0x0000}));
    CL_SercosAddSlaveList list(nullptr);
    ASSERT_TRUE(list.Add(m_pSlave.release()));
    CL_SercosListNeighbours::m_pfnWriteDriveLogs(&list);
    EXPECT_EQ(File("w.log"), "S0047,R,7,0004,12340000\r\n");
    Send(Record(0, 0, 0, {}));
    CL_SercosListNeighbours::m_pfnWriteDriveLogs(&list);
    EXPECT_EQ(list.Examine(0)->m_pLogMsgQueue, nullptr);
  });
}

// The master's stop leaves no drive log open: what was queued is written,
// then the file is closed.
TEST_F(SercosSlaveLog, MastersStopWritesOutAndClosesTheDrivesLogs) {
  InTask([this] {
    Master();
    ASSERT_NE(CL_SercosListNeighbours::m_pfnCloseDriveLogs, nullptr);
    CL_SercosSlave& s = *m_pSlave;
    s.m_lType = 1;
    ASSERT_EQ(s.SercosStartLog(47, 47, "c.log"), 0);
    Send(Record(47, 1, 7, {0x1234, 0x0000}));
    CL_SercosAddSlaveList list(nullptr);
    ASSERT_TRUE(list.Add(m_pSlave.release()));
    m_pMaster->m_pAddSlaveList = &list;
    EXPECT_EQ(m_pMaster->StopDebugServiceTransfer(), 0);
    m_pMaster->m_pAddSlaveList = nullptr;
    EXPECT_EQ(File("c.log"), "S0047,R,7,0004,12340000\r\n");
    CL_SercosSlave* p = list.Examine(0);
    EXPECT_EQ(p->m_pcLogFileName, nullptr);
    EXPECT_EQ(p->m_pLogMsgQueue, nullptr);
    EXPECT_EQ(p->m_iLogFile, -1);
  });
}

// A write in progress that does not end: a second of waiting, the close
// record is sent all the same; nobody closes: -1 after another second.
TEST_F(SercosSlaveLog, StopWaitsForTheWriteInProgressAndTheWriter) {
  DebugLines debug;
  InTask([this] {
    Master();
    CL_SercosSlave& s = *m_pSlave;
    ASSERT_EQ(s.SercosStartLog(0, 0xFFFF, "w.log"), 0);
    // The writer is held: the test is the writer here.
    taskSuspend(taskNameToId("TskSerDbg"));
    s.m_bLogWriteInProgress = true;
    Call stop{[&] { return s.SercosStopLog(); }};
    stop.Spawn();
    const int iRate = sysClkRateGet();
    host::vclockAdvance(static_cast<uint64_t>(iRate - 1));
    EXPECT_EQ(msgQNumMsgs(s.m_pLogMsgQueue), 0);
    host::vclockAdvance(2);
    EXPECT_EQ(msgQNumMsgs(s.m_pLogMsgQueue), 1);
    EXPECT_FALSE(stop.bDone);
    host::vclockAdvance(static_cast<uint64_t>(iRate + 1));
    ASSERT_TRUE(stop.bDone);
    EXPECT_EQ(stop.lResult, -1);
    EXPECT_STREQ(s.m_pcLogFileName, "w.log");

    // The writer closes in time: 0.
    s.m_bLogWriteInProgress = false;
    Call stop2{[&] { return s.SercosStopLog(); }};
    stop2.Spawn();
    for (int i = 0; i < 10 && !stop2.bDone; ++i) {
      while (s.SercosLogWriteNext()) {
      }
      host::vclockAdvance(1);
    }
    ASSERT_TRUE(stop2.bDone);
    EXPECT_EQ(stop2.lResult, 0);
    EXPECT_EQ(s.m_pcLogFileName, nullptr);
  });
  EXPECT_TRUE(debug.Has("Slave 3: TimeOutSC"));
}

// The log's calls and the shut-down mode are recorded on the device, the
// shut-down mode of a device of type 4 not.
TEST_F(SercosSlaveLog, CallsAreRecordedOnTheDevice) {
  InTask([this] {
    ASSERT_NE(g_pTestIecPouCallContr, nullptr);
    EXPECT_EQ(CL_TestIecPouCallContr::SetTestIecPouCallEnable(true), 0);
    int32_t lValue = 0;
    int32_t lSize = 4;
    EXPECT_EQ(m_pSlave->SercosStopLog(), -1);
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "SercosStopLog", 14, &lValue, &lSize), 0);
    EXPECT_EQ(lValue, -1);
    EXPECT_EQ(m_pSlave->SercosStartLog(1, 2, "x.log"), -1);
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "SercosStartLog", 15, &lValue, &lSize), 0);
    EXPECT_EQ(m_pSlave->ShutdownModeSet(1, 0), 0);
    EXPECT_EQ(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "ShutdownModeSet", 16, &lValue, &lSize), 0);
    EXPECT_EQ(lValue, 0);
    m_pSlave->m_eDeviceType = 4;
    EXPECT_EQ(m_pSlave->SercosStopLog(), -1);
    EXPECT_EQ(m_pSlave->ShutdownModeSet(1, 0), 0);
    EXPECT_NE(CL_TestIecPouCallContr::CheckLastIecPou(kLogAdr, "ShutdownModeSet", 16, &lValue, &lSize), 0);
    CL_TestIecPouCallContr::SetTestIecPouCallEnable(false);
  });
}

TEST_F(SercosSlaveLog, ShutdownModeOnlyForActiveDrivesWithNewFirmware) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    s.m_eDeviceType = 4;
    EXPECT_EQ(s.ShutdownModeSet(1, 5), 0);
    s.m_eDeviceType = 0;
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    for (int32_t lVersion : {0, 2179, 1000000}) {
      s.m_lFWVersion = lVersion;
      EXPECT_EQ(s.ShutdownModeSet(1, 5), 0) << lVersion;
    }
  });
}

TEST_F(SercosSlaveLog, TraceReservationForOneMonitor) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    CL_Moni* pA = reinterpret_cast<CL_Moni*>(0x1000);
    CL_Moni* pB = reinterpret_cast<CL_Moni*>(0x2000);
    EXPECT_EQ(s.TraceReserve(pA), pA);
    EXPECT_EQ(s.TraceReserve(pB), nullptr);
    EXPECT_EQ(s.TraceReserve(pA), pA);
    s.TraceRelease();
    EXPECT_EQ(s.TraceReserve(pB), pB);
    s.TraceRelease();
  });
}

TEST_F(SercosSlaveLog, ShowsAndSwitches) {
  InTask([this] {
    CL_SercosSlave& s = *m_pSlave;
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    std::string out = Captured([&] { EXPECT_EQ(s.Show(), 0); });
    EXPECT_NE(out.find("log address:0x84000001\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Type            : active\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Address         : 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Service transfer: none, state 0, count 0, queued 0, total 0/0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" t_mtsg          :    0us     t_5:    0us\n"), std::string::npos) << out;
    s.SetSlaveType(6);
    out = Captured([&] { s.Show(); });
    EXPECT_NE(out.find("unknown (Code 6)\n"), std::string::npos) << out;
    EXPECT_EQ(s.ATShow(), -1);
    EXPECT_EQ(s.DataContainerListShow(), -1);
    s.bOldDX7 = true;
    s.BugfixOldDX7Set(true);
    out = Captured([&] { EXPECT_EQ(s.SlaveBugfixShow(), 0); });
    EXPECT_EQ(out,
              "SlaveBugfixShow\n"
              "LogAdr                              =84000001\n"
              "bOldDX7                             =true\n"
              "ulAllowedIDNTransferRetries         =3\n"
              "bIgnoreIDNTransActualLengthFromSlave=0\n\n");
  });
  struct Case {
    int (*fn)();
    bool bOn;
    int iLevel;
  } cases[] = {{SercosSlaveDebugErrorHighOn, true, 2},
               {SercosSlaveDebugInfoLowOn, true, 8},
               {SercosSlaveDebugLowOn, true, 8},
               {SercosSlaveDebugOff, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(), 0);
    EXPECT_EQ(CL_GlobalDebug::m_bGlobalDebug, c.bOn);
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(5, 2), c.iLevel);
  }
}

// On a ring in phase 4 (the test plays the handshake engine): the slave's
// answer to each of the two writes decides the code.
TEST_F(SercosSlaveLog, ShutdownModeMapsTheWritesFailures) {
  struct Case {
    int32_t lMode;   // the answer to P-0-0665
    int32_t lParam;  // the answer to P-0-0670 (not asked when the first fails)
    int32_t lResult;
  } cases[] = {{0, 0, 0}, {-428, 0, -2}, {-441, 0, -4}, {0, -428, -3}, {0, -441, -5}};
  InTask([&] {
    Master();
    m_pMaster->SetCycleTimeMs(1);
    m_pMaster->SetPhase(4);
    CL_SercosSlave& s = *m_pSlave;
    ASSERT_EQ(s.InitSlave(&m_pMaster->HAL(), nullptr, m_pMaster.get()), 0);
    s.ServiceChannelEnable();
    s.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    s.m_lFWVersion = 2180;
    for (const Case& c : cases) {
      Call call{[&] { return s.ShutdownModeSet(2, 9); }};
      call.Spawn();
      std::vector<uint16_t> idns;
      for (int i = 0; i < 2 && !call.bDone; ++i) {
        uint32_t ul = 0;
        ASSERT_EQ(msgQReceive(s.m_pServiceTransferMsgQueue, reinterpret_cast<char*>(&ul), sizeof ul, NO_WAIT), 4);
        CL_ServiceTransfer* p = reinterpret_cast<CL_ServiceTransfer*>(static_cast<uintptr_t>(ul));
        idns.push_back(p->m_uwIDN);
        p->m_lError = i == 0 ? c.lMode : c.lParam;
        s.m_FSM.pServiceTransfer = p;
        s.m_FSM.lState = 1;
        s.ServiceTransferEnd();
        host::vclockAdvance(1);
      }
      ASSERT_TRUE(call.bDone);
      EXPECT_EQ(call.lResult, c.lResult) << c.lMode << " " << c.lParam;
      EXPECT_EQ(idns[0], 0x8000 | 665);
      if (c.lMode == 0) {
        ASSERT_EQ(idns.size(), 2u);
        EXPECT_EQ(idns[1], 0x8000 | 670);
      } else {
        EXPECT_EQ(idns.size(), 1u);
      }
    }
  });
}

}  // namespace
