// A batch of two tasks in a booted talo4, over two start-ups on one card:
// the first runs both and restarts the controller once (restart=count_1),
// the second runs them again, drops the restart counter and runs on; the
// manager's fields from the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Talo4Process.h"

namespace {

const char* const kBatch =
    "[application.tasks]\r\n"
    "numberoftasks=2\r\n"
    "task_0=First\r\n"
    "task_1=Second\r\n"
    "[application.customer]\r\n"
    "logging=true\r\n"
    "restart=count_1\r\n"
    "[task.first]\r\n"
    "command=dotrue\r\n"
    "executionstartlevel=firstpossible\r\n"
    "[task.second]\r\n"
    "command=callexterncint\r\n"
    "externcfunctionname=MyTestFunc\r\n"
    "arg_0=1\r\n"
    "trueresult=2\r\n"
    "executionstartlevel=initafteriecprogloaded\r\n";

std::string ReadFile(const std::string& sPath) {
  std::ifstream f(sPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

size_t Count(const std::string& s, const std::string& sPart) {
  size_t n = 0;
  for (size_t at = s.find(sPart); at != std::string::npos; at = s.find(sPart, at + 1)) n++;
  return n;
}

TEST(BatchE2E, TwoStartUpsRunTheBatchRestartOnceAndShowTheManager) {
  TempCard card;
  ASSERT_TRUE(SetIniValue(card.cardDir() + "/QSYSTEM/talo4.cfg", "CmpOrim", "ExternCall.Allow.1", "MyTestFunc"));
  std::ofstream(card.cardDir() + "/Q_Batch.ini", std::ios::binary) << kBatch;
  const std::vector<std::string> args = {"--card", card.cardDir(), "--nvram", card.workDir() + "/nvram.bin"};
  const std::string sLog = card.cardDir() + "/Q_Batch.log";
  {
    Talo4Process t(args);
    ASSERT_TRUE(t.started()) << t.output();
    // The end step counts the restart and resets the controller.
    EXPECT_EQ(t.waitExit(Talo4Process::kBootEndMs), 3) << t.output();
    const std::string s = ReadFile(sLog);
    EXPECT_EQ(Count(s, "INFO : BatchManager: Task 'first' execution successfull"), 1u) << s;
    EXPECT_EQ(Count(s, "INFO : BatchManager: Task 'second' execution successfull"), 1u) << s;
    EXPECT_EQ(Count(s, "BatchManager: Executing Restart (1|1)"), 1u) << s;
    EXPECT_NE(ReadFile(card.cardDir() + "/Q_BatMan.tmp").find("countrestarts=1\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(card.cardDir() + "/Q_Batch.tmp"));
  }
  Talo4Process t(args);
  ASSERT_TRUE(t.started()) << t.output();
  ASSERT_TRUE(t.waitBootEnd()) << t.bootSeen();
  // The end step comes after the boot's end message.
  for (int i = 0; i < 200 && std::filesystem::exists(card.cardDir() + "/Q_BatMan.tmp"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(card.cardDir() + "/Q_BatMan.tmp"));
  const std::string s = ReadFile(sLog);
  EXPECT_EQ(Count(s, "Task 'first' execution successfull"), 2u) << s;
  EXPECT_EQ(Count(s, "Task 'second' execution successfull"), 2u) << s;
  EXPECT_EQ(Count(s, "BatchManager: End task execution successfully"), 2u) << s;
  // The fields come on talo4's console, the shell gives the result.
  const size_t nAt = t.output().size();
  EXPECT_EQ(t.shell("BatchShow"), "value = 0 = 0x0\n");
  EXPECT_TRUE(t.waitForOutput("m_bTask_ResetAfterFinished=0", 10000, nAt)) << t.output();
  const std::string sShow = t.output().substr(nAt);
  for (const char* pc : {"################ CL_BatchManager::Show", "m_strBatchFilename=ide0:\\Q_Batch.ini",
                         "m_lNumberOfTasks=2", "m_strRestart=count_1", "m_lNextTasknumber=2", "m_bTasksFinished=1",
                         "m_bOnAfterFinishedWasExecuted=1", "m_strTask_Command=callexterncint"})
    EXPECT_NE(sShow.find(pc), std::string::npos) << pc << "\n" << sShow;
  EXPECT_EQ(t.shell("exit").find("error"), std::string::npos);
}

}  // namespace
