// The debug log's queue filled before its print task has ever run: a
// binary of its own, since the log is set up once per process.
#include "GlobalDebug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "taskLib.h"

namespace fs = std::filesystem;

TEST(GlobalDebugQueue, FullQueuePrintsInTheCallersTaskAndThePrintTaskFormatsLines) {
  char tmpl[] = "/tmp/talo4-debugqueue-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_TRUE(host::cardSetRoot(dir.c_str()));
  ASSERT_EQ(CL_GlobalDebug::m_pMsgQueue, nullptr);
  // Priority 100 keeps the print task (254) off the processor throughout.
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExC("dbg.txt"), 0);
    ASSERT_EQ(CL_GlobalDebug::SetupGlobalDebug(), 0);
    for (int i = 1; i <= 501; ++i) CL_GlobalDebug::InsertM(0, 0, 0, 1, i == 9 ? -1 : i, "text%d\n", i);
    EXPECT_EQ(msgQNumMsgs(CL_GlobalDebug::m_pMsgQueue), 500);
    // The print task gets the processor only while this task waits.
    auto tick = [] {
      if (host::kernelClockMode() == host::ClockMode::Virtual)
        host::vclockAdvance(1);
      else
        taskDelay(1);
    };
    for (int i = 0; i < 2000 && msgQNumMsgs(CL_GlobalDebug::m_pMsgQueue) > 0; ++i) tick();
    tick();
    ASSERT_EQ(GlobalDebugFileCloseExC(), 0);
  });
  std::string expected = "501 text501\n DebugMsgQueue FULL \n";
  for (int i = 1; i <= 500; ++i) {
    char line[32];
    if (i == 9)
      snprintf(line, sizeof line, "text%d\n", i);
    else
      snprintf(line, sizeof line, "%04d: text%d\n", i, i);
    expected += line;
  }
  std::ifstream f(dir + "/dbg.txt", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ss.str(), expected);
  fs::remove_all(dir);
}
