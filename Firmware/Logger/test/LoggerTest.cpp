// The message logger against a recording NVRAM log.
#include "Logger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DiagNeighbours.h"
#include "Kel7ObjMitPar.h"
#include "Kel7TcpClient.h"
#include "PcServiceStandIn.h"
#include "ObjVerwParNameContr.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "VirtualTicker.h"

extern char** environ;

namespace {

std::string adr(S_LogicalAddress st) {
  char ac[48];
  snprintf(ac, sizeof ac, "{%x,%x,%x}", st.ulModuleType, st.ulInstance, st.ulParameterId);
  return ac;
}

// Records every call with its arguments; its Save writes the heading, or
// only a part of it and fails.
class RecordingLog : public CL_NvramLog {
 public:
  explicit RecordingLog(int32_t lCapacity) { m_lMaxEntries = lCapacity; }
  void Append(CL_NvramTime& rTime, CL_NvramInstance& rInstance, CL_NvramMsg& rMsg, CL_NvramType rType) override {
    m_vecCalls.push_back("Append " + adr(rInstance.m_stLogAdr) + " " + rMsg.m_acMsg + " " +
                         std::to_string(rType.m_lType));
    m_vecTimes.push_back(rTime.m_udlTimeMs);
    m_lEntries++;
  }
  void Clear() override {
    m_vecCalls.push_back("Clear");
    m_lEntries = 0;
  }
  int Save(const char* pcPath, const char* pcHeader) const override {
    // The file the save is to replace: the aside name ends in '_'.
    std::string sFinal = pcPath;
    if (!sFinal.empty() && sFinal.back() == '_') sFinal.back() = 'L';
    struct stat st;
    m_bFileThereAtSave = vx::stat(sFinal.c_str(), &st) == 0;
    m_vecCalls.push_back(std::string("Save ") + pcPath + "|" + pcHeader);
    if (FILE* pf = vx::fopen(pcPath, "w")) {
      fputs(m_lSaveResult == 0 ? pcHeader : "cut", pf);
      fclose(pf);
    }
    return m_lSaveResult;
  }
  int GetNumberOfEntries() const override { return m_lEntries; }

  mutable std::vector<std::string> m_vecCalls;
  std::vector<uint64_t> m_vecTimes;
  int m_lSaveResult = 0;
  int m_lEntries = 0;
  mutable bool m_bFileThereAtSave = false;
};

class Owner : public CL_Kel7ObjMitPar {
 public:
  explicit Owner(int32_t lLogAdr) : CL_Kel7ObjMitPar(lLogAdr, 130, nullptr) {
    m_pObjVerwParNameContr = new CL_ObjVerwParNameContr(130);
  }
  ~Owner() override { delete m_pObjVerwParNameContr; }
};

const std::string kHeaderABC = "ABC      MEL 01 00000000 Logging" + std::string(31, ' ') + "\n";

class LoggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-logger-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    CL_DiagNeighbours::ClearAll();
    m_pLog = new RecordingLog(8);
    InTask([this] {
      new CL_Logger();
      g_pLogger->Init(m_pLog);
    });
  }
  void TearDown() override {
    InTask([] { delete g_pLogger; });
    CL_Logger::m_spfnGetLogAddrOfIecTask = nullptr;
    delete m_pLog;
    std::string cmd = "rm -rf " + m_dir;
    (void)system(cmd.c_str());
  }
  template <class F>
  void InTask(F&& f) {
    host::runInTaskFn(std::forward<F>(f), 100);
  }
  // Waits until the logger has done every job queued before; the clear
  // this takes is left out of the calls.
  std::vector<std::string> Calls() {
    EXPECT_EQ(g_pLogger->Clear(), 0);
    std::vector<std::string> v = m_pLog->m_vecCalls;
    if (!v.empty()) v.pop_back();
    m_pLog->m_vecCalls.clear();
    return v;
  }
  void Touch(const std::string& name) { std::ofstream(m_dir + "/" + name) << "old\n"; }
  std::string Text(const std::string& name) {
    std::ifstream in(m_dir + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) { return access((m_dir + "/" + name).c_str(), F_OK) == 0; }

  std::string m_dir;
  RecordingLog* m_pLog = nullptr;
};

constexpr S_LogicalAddress kAxis = {0x8066, 1, 0};

TEST_F(LoggerFixture, IsTheObjectMsglogAtItsAddress) {
  InTask([] {
    EXPECT_EQ(g_pLogger->GibLogAdr(), CL_Logger::kLogAdr);
    EXPECT_STREQ(g_pLogger->GibTypName(), "MSGLOG");
    EXPECT_EQ(g_pLogger->m_ulFilter, 0xFFFFu);
    EXPECT_NE(taskIdVerify(g_pLogger->GetTaskId()), ERROR);
  });
}

TEST_F(LoggerFixture, TheFilterTakesTypesWithACommonBitButNeverTypeZero) {
  InTask([this] {
    g_pLogger->m_ulFilter = 2;
    for (int lType : {1, 2, 3, 4, 0}) g_pLogger->DiagInsert(kAxis, ("class " + std::to_string(lType)).c_str(), lType, 0);
    EXPECT_EQ(MsgLogInsert(const_cast<char*>("iec")), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Append {8066,1,0} class 2 2", "Append {8066,1,0} class 3 3"}));
    g_pLogger->m_ulFilter = 0xFFFF;
    for (int lType : {0, 1, 4, 0x8000}) g_pLogger->DiagInsert(kAxis, "x", lType, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Append {8066,1,0} x 1", "Append {8066,1,0} x 4",
                                                 "Append {8066,1,0} x 32768"}));
  });
}

TEST_F(LoggerFixture, TheDiagnosisManagerReachesTheLoggerWhileItExists) {
  InTask([this] {
    ASSERT_NE(CL_DiagNeighbours::m_pfnLoggerDiagInsert, nullptr);
    CL_DiagNeighbours::m_pfnLoggerDiagInsert(kAxis, "8002;;V01", 1, 1797575171863ull);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Append {8066,1,0} 8002;;V01 1"});
    // The entry carries the time the message was raised, not the time the
    // logger took it.
    EXPECT_EQ(m_pLog->m_vecTimes, std::vector<uint64_t>{1797575171863ull});
  });
}

TEST_F(LoggerFixture, TextsAreCutIecTextsCarryTheTaskAddress) {
  CL_Logger::m_spfnGetLogAddrOfIecTask = [] { return S_LogicalAddress{0x8030, 2, 0}; };
  InTask([this] {
    std::string s100;
    for (int i = 0; i < 100; i++) s100 += static_cast<char>('0' + i % 10);
    EXPECT_EQ(MsgLogInsert(const_cast<char*>(s100.c_str())), 0);
    g_pLogger->DiagInsert(kAxis, std::string(80, 'd').c_str(), 2, 0);
    std::vector<std::string> v = Calls();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], "Append {8030,2,0} ;;" + s100.substr(0, 63) + " 1");
    EXPECT_EQ(v[1], "Append {8066,1,0} " + std::string(66, 'd') + " 2");
    // Each entry is stamped when it is appended, with the clock's now.
    ASSERT_EQ(m_pLog->m_vecTimes.size(), 2u);
    EXPECT_EQ(m_pLog->m_vecTimes[0], CL_NvramTime().m_udlTimeMs);
  });
}

TEST_F(LoggerFixture, SaveWritesAsideAndTakesTheOldFilesPlaceOnlyWhenComplete) {
  Touch("ABC.MEL");
  InTask([this] {
    EXPECT_EQ(g_pLogger->Save("ABC", false), 0);
    EXPECT_TRUE(m_pLog->m_bFileThereAtSave) << "the old file stays while the new one is written";
    EXPECT_EQ(Calls(), std::vector<std::string>{"Save ide0:\\ABC.ME_|" + kHeaderABC});
    // A name of eight characters and more is not cut.
    EXPECT_EQ(g_pLogger->Save("LONGNAME12", false), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Save ide0:\\LONGNAME12.ME_|LONGNAME12 MEL 01 00000000 Logging" +
                                                std::string(31, ' ') + "\n"});
  });
  EXPECT_EQ(Text("ABC.MEL"), kHeaderABC);
  EXPECT_FALSE(Exists("ABC.ME_"));
  // A save that fails half way leaves the old file and no part of the new.
  m_pLog->m_lSaveResult = -1;
  InTask([] { EXPECT_EQ(g_pLogger->Save("ABC", false), -1); });
  EXPECT_EQ(Text("ABC.MEL"), kHeaderABC);
  EXPECT_FALSE(Exists("ABC.ME_"));
  InTask([] { EXPECT_EQ(g_pLogger->Save("NEW", false), -1); });
  EXPECT_FALSE(Exists("NEW.MEL"));
  EXPECT_FALSE(Exists("NEW.ME_"));
}

TEST_F(LoggerFixture, ClearAfterSaveOnlyWhenTheFileWasWritten) {
  InTask([this] {
    EXPECT_EQ(MsgLogSave(const_cast<char*>("ABC"), 1), 0);
    std::vector<std::string> v = Calls();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], "Clear");
    m_pLog->m_lSaveResult = -1;
    EXPECT_EQ(MsgLogSave(const_cast<char*>("ABC"), 1), -1);
    EXPECT_EQ(Calls().size(), 1u) << "the log is kept";
    EXPECT_EQ(g_pLogger->Save("ABC", false), -1);
  });
}

TEST_F(LoggerFixture, AFullQueueDropsAppendsAndRefusesSaveAndResetAtOnce) {
  Touch("ABC.MEL");
  InTask([this] {
    // TskLogger (235) does not run while this task (100) does not wait.
    for (int i = 0; i < 12; i++) g_pLogger->DiagInsert(kAxis, std::to_string(i).c_str(), 1, 0);
    EXPECT_EQ(g_pLogger->Save("ABC", false), -1);
    EXPECT_EQ(MsgLogReset(), -1);
    EXPECT_TRUE(Exists("ABC.MEL")) << "a save that found no room leaves the old file";
    // Below the logger for a moment: it empties the queue.
    taskPrioritySet(taskIdSelf(), 240);
    taskPrioritySet(taskIdSelf(), 100);
    std::vector<std::string> v = Calls();
    // Eight in the queue, and one more when the waiting logger took the
    // first straight from the send.
    ASSERT_GE(v.size(), 8u);
    ASSERT_LE(v.size(), 9u);
    EXPECT_EQ(v.back(), "Append {8066,1,0} " + std::to_string(v.size() - 1) + " 1");
    EXPECT_EQ(MsgLogReset(), 0);
    EXPECT_EQ(m_pLog->m_vecCalls, std::vector<std::string>{"Clear"});
  });
}

TEST_F(LoggerFixture, DeleteRemovesTheFileOfTheName) {
  Touch("ABC.MEL");
  Touch("ABC");
  InTask([] { EXPECT_EQ(MsgLogDelete(const_cast<char*>("ABC")), 0); });
  EXPECT_FALSE(Exists("ABC.MEL"));
  EXPECT_TRUE(Exists("ABC"));
  InTask([] { EXPECT_EQ(MsgLogDelete(const_cast<char*>("ABC")), 0) << "no file: nothing to do"; });
}

TEST_F(LoggerFixture, NamesTooLongForHeaderOrPathWriteAndDeleteNothing) {
  std::string s255(255, 'n');
  std::string s256(256, 'n');
  InTask([&] {
    EXPECT_EQ(g_pLogger->Save(s256.c_str(), false), -1);
    EXPECT_EQ(g_pLogger->Delete(s256.c_str()), -1);
    EXPECT_EQ(g_pLogger->Save(nullptr, false), -1);
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    // The longest name reaches the log; whether the card takes a file name
    // that long is the card's matter.
    g_pLogger->Save(s255.c_str(), false);
    EXPECT_EQ(Calls().size(), 1u);
  });
}

struct PathCase {
  const char* pcName;
  int lResult;
  const char* pcPath;
};

TEST(LoggerPath, BareNamesGoToTheCardRootOthersAreRefused) {
  const PathCase cases[] = {
      {"ABC", 0, "ide0:\\ABC.MEL"},
      {"a.b", 0, "ide0:\\a.b.MEL"},
      {"ide0:\\QSYSTEM\\talo4.cfg", -1, "?"},
      {"..\\x", -1, "?"},
      {"/abs", -1, "?"},
      {"sub/ABC", -1, "?"},
      {"a:b", -1, "?"},
      {"..", -1, "?"},
      {"a\nb", -1, "?"},
      {"", -1, "?"},
  };
  for (const PathCase& c : cases) {
    char ac[300] = "?";
    EXPECT_EQ(CL_Logger::PrepareFileName(c.pcName, ".MEL", ac, sizeof ac), c.lResult) << c.pcName;
    EXPECT_STREQ(ac, c.pcPath) << c.pcName;
  }
  char ac[8];
  EXPECT_EQ(CL_Logger::PrepareFileName("ABCDEFGH", ".MEL", ac, sizeof ac), -1);
  EXPECT_EQ(CL_Logger::MakeHeader("ABC", ac, sizeof ac), -1);
}

// Save and delete with names that reach other card files: refused, the
// card unchanged, a line on the console; a bare name writes its file.
TEST_F(LoggerFixture, SaveAndDeleteTouchOnlyTheLogsOwnFile) {
  mkdir((m_dir + "/QSYSTEM").c_str(), 0755);
  Touch("QSYSTEM/talo4.cfg");
  Touch("x.MEL");
  Touch("b.MEL");
  for (const char* pcName : {"ide0:\\QSYSTEM\\talo4.cfg", "..\\x", "/abs", "a:b"}) {
    InTask([&] {
      EXPECT_EQ(MsgLogSave(const_cast<char*>(pcName), 0), -1) << pcName;
      EXPECT_EQ(MsgLogDelete(const_cast<char*>(pcName)), -1) << pcName;
    });
  }
  InTask([this] { EXPECT_EQ(Calls(), std::vector<std::string>{}); });
  EXPECT_TRUE(Exists("QSYSTEM/talo4.cfg"));
  EXPECT_TRUE(Exists("x.MEL"));
  EXPECT_TRUE(Exists("b.MEL"));
  InTask([this] {
    EXPECT_EQ(MsgLogSave(const_cast<char*>("LOG1"), 0), 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Save ide0:\\LOG1.ME_|LOG1     MEL 01 00000000 Logging" +
                                                std::string(31, ' ') + "\n"});
  });
}

TEST_F(LoggerFixture, MsgFilterAndMsgEntriesAreParametersOfTheirOwner) {
  InTask([this] {
    Owner owner(0x3A010000);
    CL_Logger::RegisterMsgFilter(&owner, 0x3A000008);
    CL_Logger::RegisterMsgEntries(&owner, 0x3A00000C);
    uint32_t ul = 70000;
    EXPECT_EQ(owner.SchreibPar(8, &ul), -103);
    EXPECT_EQ(g_pLogger->m_ulFilter, 0xFFFFu);
    ul = 2;
    EXPECT_EQ(owner.SchreibPar(8, &ul), 0);
    EXPECT_EQ(g_pLogger->m_ulFilter, 2u);
    ul = 0;
    EXPECT_EQ(owner.LesePar(8, &ul), 0);
    EXPECT_EQ(ul, 2u);
    m_pLog->m_lEntries = 17;
    int32_t l = -1;
    EXPECT_EQ(owner.LesePar(12, &l), 0);
    EXPECT_EQ(l, 17);
    EXPECT_NE(owner.SchreibPar(12, &l), 0) << "read-only";
    CL_Logger::RegisterMsgFilter(nullptr, 0);
    CL_Logger::RegisterMsgEntries(nullptr, 0);
  });
}

TEST_F(LoggerFixture, TheDestructorLetsTheTaskFinishItsJobsAndEnd) {
  InTask([this] {
    TASK_ID tid = g_pLogger->GetTaskId();
    g_pLogger->DiagInsert(kAxis, "last", 1, 0);
    delete g_pLogger;
    EXPECT_EQ(g_pLogger, nullptr);
    EXPECT_EQ(CL_DiagNeighbours::m_pfnLoggerDiagInsert, nullptr);
    EXPECT_EQ(m_pLog->m_vecCalls, std::vector<std::string>{"Append {8066,1,0} last 1"});
    // Below the logger for a moment: its task returns.
    taskPrioritySet(taskIdSelf(), 240);
    taskPrioritySet(taskIdSelf(), 100);
    EXPECT_EQ(taskIdVerify(tid), ERROR);
    // IEC entries without logger.
    EXPECT_EQ(MsgLogSave(const_cast<char*>("ABC"), 0), -1);
    EXPECT_EQ(MsgLogReset(), -1);
  });
}

TEST_F(LoggerFixture, TheDestructorLogsItsClientOut) {
  PcServiceStandIn server;
  InTask([&server] {
    auto* pClient = new CL_Kel7TcpClient();
    Bytes login{0, 0, 6, 0, 0x34, 0x12, 0, 0, 0, 0};
    server.reply(login);
    ASSERT_EQ(pClient->SendLogin("127.0.0.1", server.port()), 0);
    g_pLogger->SetTcpClient(pClient);
    delete g_pLogger;
  });
  ASSERT_TRUE(server.waitRequests(2));
  EXPECT_EQ(server.requests()[1], (Bytes{2, 0, 2, 0, 0x34, 0x12}));
}

TEST(LoggerBeforeInit, DropsAppendsAndRefusesSaveAndClearWithoutWaiting) {
  host::runInTaskFn([] {
    CL_Logger logger;
    EXPECT_EQ(g_pLogger, &logger);
    logger.DiagInsert(kAxis, "x", 1, 0);
    EXPECT_EQ(logger.Save("ABC", false), -1);
    EXPECT_EQ(logger.Clear(), -1);
    EXPECT_EQ(logger.GetLog(), nullptr);
  });
  EXPECT_EQ(g_pLogger, nullptr);
}


// ---- a kill during a save ----------------------------------------------

constexpr const char* kKillChildEnv = "TALO4_LOGGER_SAVE_CHILD";
constexpr int kFullEntries = 500;

// Run in a process of its own by the test below: a full log of 500
// entries saved to FULL.MEL again and again, one new entry between two
// saves, until the process is killed. SAVED appears once the first save
// is done.
TEST(LoggerSaveChild, SavesAFullLogUntilKilled) {
  const char* pcDir = std::getenv(kKillChildEnv);
  if (pcDir == nullptr) { GTEST_SKIP() << "run by LoggerSaveKill"; }
  ASSERT_TRUE(host::cardSetRoot(pcDir));
  sysClkRateSet(1000);
  std::vector<unsigned char> vecMem(19 + 93 * kFullEntries);
  CL_NvramLog log;
  log.SetSize(static_cast<int>(vecMem.size()));
  log.SetStartAddr(reinterpret_cast<char*>(vecMem.data()));
  log.Reset();
  VirtualTicker ticker;
  host::runInTaskFn([&] {
    new CL_Logger();
    g_pLogger->Init(&log);
    for (int n = 1; n <= kFullEntries; n++) {
      g_pLogger->DiagInsert(kAxis, ("entry " + std::to_string(n)).c_str(), 1, 0);
      if (n % 100 == 0) taskDelay(1);  // the logger empties the queue
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int n = kFullEntries + 1; std::chrono::steady_clock::now() < end; n++) {
    int lResult = -1;
    host::runInTaskFn([&] {
      // A full queue refuses a save at once: on a busy host the logger may
      // not yet have written the entries above. Later saves find at most
      // one entry queued.
      while (n == kFullEntries + 1 && (lResult = g_pLogger->Save("FULL", false)) != 0 &&
             std::chrono::steady_clock::now() < end)
        taskDelay(1);
      if (n != kFullEntries + 1) lResult = g_pLogger->Save("FULL", false);
      g_pLogger->DiagInsert(kAxis, ("entry " + std::to_string(n)).c_str(), 1, 0);
    });
    ASSERT_EQ(lResult, 0);
    if (n == kFullEntries + 1) std::ofstream(std::string(pcDir) + "/SAVED") << "1\n";
  }
}

// A whole save of the full log: the header, the column line and 500
// entries numbered from 1, of consecutive texts, each line complete.
std::string WholeOrWhy(const std::string& sFile) {
  if (sFile.empty() || sFile.back() != '\n') return "not ended by a line feed";
  std::istringstream in(sFile);
  std::string sLine;
  if (!std::getline(in, sLine) || sLine.rfind("FULL     MEL 01 00000000 Logging", 0) != 0) return "no header";
  if (!std::getline(in, sLine) || sLine != "No;Timestamp;Type;Object;Instance;Code;Message1;Message2")
    return "no column line";
  long lFirst = -1;
  int i = 0;
  while (std::getline(in, sLine)) {
    i++;
    const size_t nText = sLine.rfind("entry ");
    if (sLine.rfind(std::to_string(i) + ";", 0) != 0 || nText == std::string::npos) return "line " + sLine;
    const long l = std::strtol(sLine.c_str() + nText + 6, nullptr, 10);
    if (lFirst < 0) lFirst = l;
    if (l != lFirst + i - 1) return "out of order: " + sLine;
  }
  return i == kFullEntries ? "" : std::to_string(i) + " entries";
}

// The child is killed at random moments of its saves: every time the file
// is the last whole save or the one before, never empty or cut.
TEST(LoggerSaveKill, AKillDuringASaveLeavesTheOldFileOrTheNewOneWhole) {
  char tmpl[] = "/tmp/talo4-logkill-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string sDir = tmpl;
  std::vector<std::string> vecEnv;
  for (char** pp = environ; *pp != nullptr; pp++) vecEnv.push_back(*pp);
  vecEnv.push_back(std::string(kKillChildEnv) + "=" + sDir);
  std::vector<char*> vecEnvp;
  for (std::string& s : vecEnv) vecEnvp.push_back(s.data());
  vecEnvp.push_back(nullptr);
  std::string sSelf = std::filesystem::read_symlink("/proc/self/exe");
  std::string sFilter = "--gtest_filter=LoggerSaveChild.*";
  char* argv[] = {sSelf.data(), sFilter.data(), nullptr};
  std::mt19937 rng(std::random_device{}());
  int lCut = 0;
  for (int k = 0; k < 20; k++) {
    std::filesystem::remove(sDir + "/SAVED");
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, sSelf.c_str(), nullptr, nullptr, argv, vecEnvp.data()), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int lStatus = 0;
    bool bEnded = false;
    while (!std::filesystem::exists(sDir + "/SAVED") && std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, &lStatus, WNOHANG) == pid) {
        bEnded = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!bEnded) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(rng)));
      ::kill(pid, SIGKILL);
      waitpid(pid, &lStatus, 0);
    }
    ASSERT_TRUE(WIFSIGNALED(lStatus)) << "the saving process ended by itself, status " << lStatus;
    std::ifstream in(sDir + "/FULL.MEL", std::ios::binary);
    const std::string sFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(WholeOrWhy(sFile), "") << "kill " << k;
    if (std::filesystem::exists(sDir + "/FULL.ME_")) lCut++;
  }
  // The kills came while a save was being written.
  EXPECT_GT(lCut, 0);
  std::filesystem::remove_all(sDir);
}

}  // namespace
