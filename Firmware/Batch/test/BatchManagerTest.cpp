// The batch manager over start-ups on one card folder: the tasks each
// start-up runs at its levels, the status and counter files it leaves,
// the resets, the end signal, the log, and the batch files refused.
#include "BatchManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio.h"
#include "BatchTestBench.h"
#include "FileSysDir.h"

using batchtest::Bench;
using batchtest::StartUp;

namespace {

using Strings = std::vector<std::string>;

// A batch file of the tasks (name, command, further keys) after the
// customer keys given.
std::string Ini(const std::string& sCustomer, const std::vector<std::pair<std::string, std::string>>& vTasks) {
  std::string s = "[application.tasks]\r\nnumberoftasks=" + std::to_string(vTasks.size()) + "\r\n";
  for (size_t i = 0; i < vTasks.size(); ++i) s += "task_" + std::to_string(i) + "=" + vTasks[i].first + "\r\n";
  s += "[application.customer]\r\nlogging=true\r\n" + sCustomer;
  for (const auto& t : vTasks) s += "[task." + t.first + "]\r\n" + t.second;
  return s;
}

const std::string kDotrue = "command=dotrue\r\nexecutionstartlevel=firstpossible\r\n";

// What a start-up is expected to do; a status line of "" means no status
// file afterwards.
struct Expect {
  Strings vRan;
  bool bReset;
  std::string sStatusHas;
};

struct Case {
  const char* pcWhat;
  std::string sIni;
  std::vector<Expect> vStartUps;
};

class BatchManager : public Bench {};

TEST_F(BatchManager, StartUpsRunTheTasksAtTheirLevels) {
  const Case kCases[] = {
      {"two tasks at the first level, deleted on success",
       Ini("", {{"a", kDotrue}, {"b", kDotrue}}),
       {{{"a ok@500000", "b ok@500000"}, false, ""}, {{"a ok@500000", "b ok@500000"}, false, ""}}},
      {"a task of a later level holds the one behind it",
       Ini("", {{"a", "command=dotrue\r\nexecutionstartlevel=initaftersetpar\r\n"}, {"b", kDotrue}}),
       {{{"a ok@500004"}, false, "nexttasknumber=1\r\n"}, {{"b ok@500000"}, false, ""}}},
      {"a boot status number as level",
       Ini("", {{"a", "command=dotrue\r\nexecutionstartlevel=17\r\n"}}),
       {{{"a ok@17"}, false, ""}}},
      {"the named levels in their order",
       Ini("", {{"a", "command=dotrue\r\nexecutionstartlevel=initafternewobject\r\n"},
                {"b", "command=dotrue\r\nexecutionstartlevel=beforeiecprogloaded\r\n"},
                {"c", "command=dotrue\r\nexecutionstartlevel=initafteriecprogloaded\r\n"}}),
       {{{"a ok@500003", "b ok@19", "c ok@500002"}, false, ""}}},
      {"a failure without halt goes on and keeps the status",
       Ini("", {{"a", "command=none\r\nhaltonerror=false\r\nexecutionstartlevel=firstpossible\r\n"},
                {"b", kDotrue}}),
       {{{"a failed@500000", "b ok@500000"}, false, "lasterrortasknumber=0\r\nhaltedonerror=false\r\n"
                                                     "onafterfinishedwasexecuted=true\r\ntasksfinished=true\r\n"},
        {{}, false, "onafterfinishedwasexecuted=true\r\ntasksfinished=true\r\n"}}},
      {"a failure halts by default, for the later start-ups too",
       Ini("", {{"a", "command=nosuchcommand\r\nexecutionstartlevel=firstpossible\r\n"}, {"b", kDotrue}}),
       {{{"a failed@500000"}, false, "nexttasknumber=0\r\nlasterrortasknumber=0\r\nhaltedonerror=true\r\n"},
        {{}, false, "haltedonerror=true\r\n"}}},
      {"a reset after the last task: the end handling at the next start-up",
       Ini("deletemodebatchinifile=onsuccess\r\n",
           {{"a", kDotrue}, {"b", kDotrue + "resetafterfinished=true\r\n"}}),
       {{{"a ok@500000", "b ok@500000"}, true, "onafterfinishedwasexecuted=false\r\ntasksfinished=true\r\n"},
        {{}, false, ""}}},
      {"a reset after a middle task: the next start-up goes on behind it",
       Ini("", {{"a", kDotrue + "resetafterfinished=true\r\n"}, {"b", kDotrue}}),
       {{{"a ok@500000"}, true, "nexttasknumber=1\r\n"}, {{"b ok@500000"}, false, ""}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pcWhat);
    Put("Q_Batch.ini", c.sIni);
    for (size_t i = 0; i < c.vStartUps.size(); ++i) {
      SCOPED_TRACE("start-up " + std::to_string(i + 1));
      const Expect& e = c.vStartUps[i];
      const StartUp s = StartUpOnce();
      EXPECT_EQ(s.vRan, e.vRan);
      EXPECT_EQ(s.bReset, e.bReset);
      if (e.sStatusHas.empty())
        EXPECT_FALSE(There("Q_Batch.tmp"));
      else
        EXPECT_NE(Get("Q_Batch.tmp").find(e.sStatusHas), std::string::npos) << Get("Q_Batch.tmp");
    }
    std::filesystem::remove(m_dir + "/Q_Batch.ini");
    std::filesystem::remove(m_dir + "/Q_Batch.tmp");
    std::filesystem::remove(m_dir + "/Q_Batch.log");
  }
}

TEST_F(BatchManager, StatusFileHoldsItsTwelveLinesByteForByte) {
  Put("Q_Batch.ini", Ini("", {{"a", kDotrue}, {"b", kDotrue}}));
  std::vector<std::string> vWritten;
  Run([&] {
    CL_BatchManager m;
    // Each task's status as it was written after it.
    m.m_lNumberOfTasks = 1;
    m.Run(500000);
    vWritten.push_back(Get("Q_Batch.tmp"));
    m.m_lNumberOfTasks = 2;
    m.m_bTasksFinished = 0;
    m.Run(500000);
    vWritten.push_back(Get("Q_Batch.tmp"));
  });
  const std::string sHead =
      "*********************************************\r\n"
      "ide0:\\Q_Batch.tmp status file\r\n"
      "generated by Quorvane controller.\r\n"
      "Do not touch this file\n"
      "*********************************************\r\n"
      "\r\n"
      "[application.temp]\r\n";
  EXPECT_EQ(vWritten[0], sHead +
                             "lasttasknumber=0\r\nnexttasknumber=1\r\nlasterrortasknumber=-1\r\n"
                             "haltedonerror=false\r\nonafterfinishedwasexecuted=false\r\ntasksfinished=true\r\n");
  EXPECT_EQ(vWritten[1], sHead +
                             "lasttasknumber=1\r\nnexttasknumber=2\r\nlasterrortasknumber=-1\r\n"
                             "haltedonerror=false\r\nonafterfinishedwasexecuted=false\r\ntasksfinished=true\r\n");
}

TEST_F(BatchManager, EndOfTheBatchIsLoggedSignalledAndDeletes) {
  struct Row {
    const char* pcWhat;
    std::string sFirstCommand;
    Strings vDisplay;
    const char* pcEndLine;
    bool bStatusStays;
  } kRows[] = {
      {"success", "command=dotrue\r\n",
       {"lines 1 1 BatchManager:|||", "text 14 'all done' 2,1,0"},
       "BatchManager: End task execution successfully", false},
      {"a failed task", "command=none\r\nhaltonerror=false\r\n",
       {"lines 1 1 UpdateManager:|||", "text 14 'it failed' 2,1,0"},
       "BatchManager: End task execution with error. Delete Q_Batch.tmp in order to restart batch process", true},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.pcWhat);
    Put("Q_Batch.ini", Ini("signalfinish=true\r\nsignalfinishaudio=true\r\ndisplaytextonsuccess=All Done\r\n"
                           "displaytextonfailed=It Failed\r\ndeletemodelogfile=none\r\n"
                           "deletemodebatchinifile=onsuccess\r\n",
                           {{"a", r.sFirstCommand + "executionstartlevel=firstpossible\r\n"}, {"b", kDotrue}}));
    const StartUp s = StartUpOnce();
    EXPECT_EQ(s.vDisplay, r.vDisplay);
    EXPECT_EQ(s.vLed, Strings{"flash 15000"});
    // The song, repeated for its time.
    EXPECT_STREQ(CL_Audio::pSongs[CL_Audio::s_lStartFuncFirstArgument].pcName, "Signal LowHigh");
    EXPECT_TRUE(CL_Audio::sbAutoRepeat);
    Run([] { CL_Audio::Stop(); });
    EXPECT_TRUE(Logged(r.pcEndLine));
    EXPECT_EQ(There("Q_Batch.tmp"), r.bStatusStays);
    EXPECT_EQ(There("Q_Batch.ini"), r.bStatusStays);
    EXPECT_TRUE(There("Q_Batch.log"));
    std::filesystem::remove(m_dir + "/Q_Batch.ini");
    std::filesystem::remove(m_dir + "/Q_Batch.tmp");
    std::filesystem::remove(m_dir + "/Q_Batch.log");
  }
}

TEST_F(BatchManager, CountedRestartsResetThreeStartUpsThenTheCounterGoes) {
  Put("Q_Batch.ini", Ini("restart=count_3\r\nsignalfinish=true\r\ndeletemodebatchinifile=deletealways\r\n",
                         {{"a", kDotrue}}));
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const StartUp s = StartUpOnce();
    EXPECT_EQ(s.vRan, Strings{"a ok@500000"});
    EXPECT_TRUE(s.bReset);
    const std::string sCount = std::to_string(i) + "|3";
    EXPECT_EQ(s.vDisplay.back(), "text 1 'BatMan: " + sCount + "' 1,1,0");
    EXPECT_TRUE(Logged("BatchManager: Executing Restart (" + sCount + ")"));
    EXPECT_NE(Get("Q_BatMan.tmp").find("[batchmanager]\r\ncountrestarts=" + std::to_string(i) + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(There("Q_Batch.ini"));
  }
  EXPECT_EQ(Get("Q_BatMan.tmp"),
            "*********************************************\r\nide0:\\Q_BatMan.tmp status file\r\n"
            "generated by Quorvane controller.\r\nYou can remove this file\n"
            "*********************************************\r\n\r\n[batchmanager]\r\ncountrestarts=3\r\n");
  const StartUp s = StartUpOnce();
  EXPECT_EQ(s.vRan, Strings{"a ok@500000"});
  EXPECT_FALSE(s.bReset);
  EXPECT_FALSE(There("Q_BatMan.tmp"));
  EXPECT_FALSE(There("Q_Batch.ini"));
}

TEST_F(BatchManager, CounterThatCannotBeWrittenRestartsNothing) {
  // A directory that cannot be removed in the counter file's place.
  Put("Q_BatMan.tmp/keep", "x");
  Put("Q_Batch.ini", Ini("restart=count_2\r\n", {{"a", kDotrue}}));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const StartUp s = StartUpOnce();
    EXPECT_EQ(s.vRan, Strings{"a ok@500000"});
    EXPECT_FALSE(s.bReset);
  }
  EXPECT_TRUE(Logged("ERROR: BatchManager: Couldn't write counter file ide0:\\Q_BatMan.tmp, no restart"));
}

TEST_F(BatchManager, TruthValuesAndTheReadersDefaults) {
  struct Row {
    std::string sCustomer;
    int bLogging;
    std::string sRestart;
    std::string sDisplayOnSuccess;
  } kRows[] = {
      {"logging=TRUE\r\n", 1, "", ""},
      {"logging=yes\r\n", 0, "", ""},
      {"logging=true\r\nrestart=Always\r\ndisplaytextonsuccess=Fine\r\n", 1, "always", "fine"},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.sCustomer);
    Put("Q_Batch.ini", "[application.customer]\r\n" + r.sCustomer);
    Run([&] {
      CL_BatchManager m;
      EXPECT_EQ(m.m_bLogging, r.bLogging);
      EXPECT_EQ(m.m_strRestart, r.sRestart);
      EXPECT_EQ(m.m_strDisplayTextOnSuccess, r.sDisplayOnSuccess);
      EXPECT_EQ(m.m_strDeleteModeTempFile, "onsuccess");
      EXPECT_EQ(m.m_strLogFilename, "ide0:\\Q_Batch.log");
    });
  }
  // Without a batch file the initial values stay and nothing runs.
  std::filesystem::remove(m_dir + "/Q_Batch.ini");
  Run([&] {
    CL_BatchManager m;
    EXPECT_EQ(m.m_bBatchFileExists, 0);
    EXPECT_EQ(m.m_strRestart, "no");
    EXPECT_EQ(m.m_strDisplayTextOnSuccess, "Success");
    EXPECT_EQ(m.m_strLogFilename, "ide0:\\Q_Batch.log");
    EXPECT_EQ(g_pBatchManager, &m);
  });
  EXPECT_EQ(g_pBatchManager, nullptr);
}

TEST_F(BatchManager, StartLevelsByNameOrLeadingNumber) {
  const std::pair<const char*, int> kLevels[] = {
      {"firstpossible", 500000}, {"initafternewobject", 500003}, {"initaftersetpar", 500004},
      {"beforeiecprogloaded", 19}, {"initafteriecprogloaded", 500002}, {"17", 17}, {"17abc", 17},
      {"abc", 0}, {"", 0},
  };
  for (const auto& [pc, l] : kLevels) EXPECT_EQ(CL_BatchManager::StartLevel(pc), l) << pc;
  // A task of level 0 waits through the start-up and runs only when that
  // level comes.
  Put("Q_Batch.ini", Ini("", {{"a", "command=dotrue\r\nexecutionstartlevel=abc\r\n"}}));
  EXPECT_EQ(StartUpOnce().vRan, Strings{});
  EXPECT_EQ(StartUpOnce({0}).vRan, Strings{"a ok@0"});
}

TEST_F(BatchManager, MissingTaskEntryWritesNoStatus) {
  Put("Q_Batch.ini",
      "[application.tasks]\r\nnumberoftasks=2\r\ntask_0=a\r\n[application.customer]\r\nlogging=true\r\n"
      "[task.a]\r\n" + kDotrue);
  const StartUp s = StartUpOnce();
  EXPECT_EQ(s.vRan, Strings{"a ok@500000"});
  EXPECT_TRUE(Logged("ERROR: BatchManager: 'Task_1' not found"));
  // The status of task 0 only: the missing task stays the next one.
  EXPECT_NE(Get("Q_Batch.tmp").find("nexttasknumber=1\r\n"), std::string::npos);
  EXPECT_NE(Get("Q_Batch.tmp").find("tasksfinished=false\r\n"), std::string::npos);
}

TEST_F(BatchManager, TaskCountsOutOfRangeRunNothing) {
  for (const char* pc : {"1001", "-1", "99999999999"}) {
    SCOPED_TRACE(pc);
    Put("Q_Batch.ini", std::string("[application.tasks]\r\nnumberoftasks=") + pc +
                           "\r\ntask_0=a\r\n[application.customer]\r\nlogging=true\r\n[task.a]\r\n" + kDotrue);
    EXPECT_EQ(StartUpOnce().vRan, Strings{});
    EXPECT_TRUE(Logged("BatchManager: numberoftasks=" + std::string(pc) + " out of range (0 to 1000)"));
    std::filesystem::remove(m_dir + "/Q_Batch.log");
  }
}

TEST_F(BatchManager, StatusThatCannotBeWrittenHaltsWithoutReset) {
  // A directory in the status file's place: it cannot be written.
  MakeDir("Q_Batch.tmp");
  Put("Q_Batch.ini", Ini("restart=always\r\n", {{"a", kDotrue + "resetafterfinished=true\r\n"}, {"b", kDotrue}}));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const StartUp s = StartUpOnce();
    EXPECT_EQ(s.vRan, Strings{"a ok@500000"});
    EXPECT_FALSE(s.bReset);
  }
  EXPECT_TRUE(Logged("ERROR: BatchManager: Couldn't write status file ide0:\\Q_Batch.tmp, batch halted"));
  EXPECT_TRUE(Logged("ERROR: BatchManager: No restart, the status file was not written"));
}

TEST_F(BatchManager, LogNamesLeavingTheCardWriteNothingOutside) {
  const std::string sOutside = "talo4-batch-outside-" + std::to_string(getpid()) + ".log";
  Put("Q_Batch.ini", Ini("logfilename=..\\..\\..\\" + sOutside + "\r\n", {{"a", kDotrue}}));
  StartUpOnce();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir).parent_path() / sOutside));
  EXPECT_FALSE(std::filesystem::exists("/tmp/" + sOutside));
  EXPECT_FALSE(std::filesystem::exists("/" + sOutside));
}

TEST_F(BatchManager, ConsoleOfTheBatchPeriodGoesIntoTheLog) {
  Put("Q_Batch.ini", Ini("logalsostdout=true\r\n", {{"a", kDotrue}}));
  Run([&] {
    EXPECT_TRUE(CL_QuorvaneStartNeighbours::m_pfnBatchManagerCreate());
    printf("printed while the batch runs\n");
    fflush(stdout);
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun(500000);
    // The card check has the console to itself.
    CL_QuorvaneStartNeighbours::m_pfnBatchDoBeforeScandisk();
    printf("printed during the card check\n");
    fflush(stdout);
    CL_QuorvaneStartNeighbours::m_pfnBatchDoAfterScandisk();
    printf("printed after the card check\n");
    fflush(stdout);
    CL_QuorvaneStartNeighbours::m_pfnBatchDoLastWork();
    printf("printed after the batch\n");
    fflush(stdout);
    delete g_pBatchManager;
  });
  const std::string sLog = Get("Q_Batch.log");
  EXPECT_NE(sLog.find("printed while the batch runs"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find("BatchManager: Task 'a' execution successfull"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("printed during the card check"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find("printed after the card check"), std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("printed after the batch"), std::string::npos) << sLog;
}

TEST_F(BatchManager, StartBatchLeavesTheStartUpsManagerRegistered) {
  Put("Q_Batch.ini", Ini("deletemodetempfile=none\r\n", {{"a", "command=dotrue\r\nexecutionstartlevel=7\r\n"}}));
  Run([&] {
    CL_BatchManager m;
    EXPECT_EQ(StartBatch(7), 0);
    EXPECT_EQ(g_pBatchManager, &m);
    EXPECT_EQ(BatchShow(), 0);
  });
  EXPECT_TRUE(Logged("BatchManager: Task 'a' execution successfull"));
  EXPECT_NE(Get("Q_Batch.tmp").find("tasksfinished=true"), std::string::npos);
  Run([] { EXPECT_EQ(BatchShow(), -1); });
}

TEST_F(BatchManager, BatchFilesAreSystemFiles) {
  for (const char* pc : {"ide0:\\Q_Batch.ini", "IDE0:/q_batch.TMP", "ide0:\\Q_BatMan.tmp"}) {
    std::string s = pc;
    EXPECT_TRUE(CL_FileSysDir::IsFileSystemFile(s.data(), 0)) << pc;
  }
  std::string s = "ide0:\\Q_Batch.log";
  EXPECT_FALSE(CL_FileSysDir::IsFileSystemFile(s.data(), 1));
  Put("Q_Batch.ini", "[application.tasks]\r\n");
  Run([] { EXPECT_EQ(CL_FileSysDir::RenameIECFile("ide0:\\Q_Batch.ini", "ide0:\\other.ini"), -5); });
  EXPECT_TRUE(There("Q_Batch.ini"));
}

}  // namespace
