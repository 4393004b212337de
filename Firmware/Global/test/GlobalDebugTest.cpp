// The debug log: the level and mask filter, the queue that never blocks,
// the print task's line format and the redirection into a card file.
#include "GlobalDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "card.h"
#include "iosLib.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "taskLib.h"

namespace fs = std::filesystem;

namespace {

class GlobalDebugTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-globaldebug-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    host::runInTaskFn([] {
      ASSERT_EQ(CL_GlobalDebug::SetupGlobalDebug(), 0);
      drain();
    });
    CL_GlobalDebug::SetLevel(0);
    CL_GlobalDebug::SetMask(0);
    CL_GlobalDebug::m_bGlobalDebug = true;
    CL_GlobalDebug::m_bGlobalDebugLineNumbers = true;
  }
  void TearDown() override {
    CL_GlobalDebug::m_bGlobalDebug = false;
    host::runInTaskFn([] {
      drain();
      GlobalDebugFileCloseExC();
    });
    fs::remove_all(m_dir);
  }

  // Lets the print task empty the queue and write what it took, on either
  // clock: an empty queue alone does not say the last line is written, the
  // task waiting on the queue again does (a busy host can hold the write
  // past a tick).
  static void drain() {
    for (int i = 0; i < 20000; ++i) {
      if (msgQNumMsgs(CL_GlobalDebug::m_pMsgQueue) == 0 && taskIsPended(CL_GlobalDebug::m_pServerTask)) return;
      tick();
    }
  }
  static void tick() {
    if (host::kernelClockMode() == host::ClockMode::Virtual)
      host::vclockAdvance(1);
    else
      taskDelay(1);
  }

  // Lines fn queued, counted as the print task writes them.
  int queued(void (*fn)()) {
    bool bSwitch = CL_GlobalDebug::m_bGlobalDebug;
    host::runInTaskFn([&] {
      CL_GlobalDebug::m_bGlobalDebug = false;  // no traces of the file functions
      ASSERT_EQ(GlobalDebugFileOpenExC("queued.txt"), 0);
      fn();
      drain();
      GlobalDebugFileCloseExC();
    });
    CL_GlobalDebug::m_bGlobalDebug = bSwitch;
    std::string text = readCard("queued.txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  std::string readCard(const std::string& name) {
    std::ifstream f(m_dir + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  std::string m_dir;
};

TEST_F(GlobalDebugTest, StartTablesPassLevelZeroOnly) {
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(3, 1, 0, 0x80000000, 1, "l0\n"); }), 1);
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(3, 1, 1, 0x80000000, 1, "l1\n"); }), 0);
}

TEST_F(GlobalDebugTest, LevelAndMaskFilter) {
  CL_GlobalDebug::SetModuleLevel(3, 1, 5);
  CL_GlobalDebug::SetModuleMask(3, 1, 0x80000000);
  struct Case {
    int lComponent, lLevel, lMask, lQueued;
  };
  const Case cases[] = {
      {3, 0, 1, 1},           {3, 5, 1, 1},  {3, 6, 1, 0},
      {3, 261, 1, 1},  // the level's low byte: 5
      {3, 5, static_cast<int>(0x80000000), 0},  {3, 5, static_cast<int>(0x80000001), 1},
      {3, 0, 0, 0},     // a mask of 0 never passes
      {259, 5, 1, 1},   // component 259 acts as 3
      {259, 6, 1, 0},
  };
  for (const Case& c : cases) {
    static Case s_c;
    s_c = c;
    EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(s_c.lComponent, 1, s_c.lLevel, s_c.lMask, 1, "x\n"); }), c.lQueued)
        << "component " << c.lComponent << " level " << c.lLevel << " mask " << std::hex << c.lMask;
  }
  // Insert has no mask test.
  EXPECT_EQ(queued([] { CL_GlobalDebug::Insert(3, 1, 5, 1, "x\n"); }), 1);
  EXPECT_EQ(queued([] { CL_GlobalDebug::Insert(3, 1, 6, 1, "x\n"); }), 0);
}

TEST_F(GlobalDebugTest, PairsOutsideTheTableAreIgnoredAndPassEveryLevel) {
  for (auto pair : {std::pair<int, int>{130, 0}, {0, 50}}) {
    SetModuleLevel(pair.first, pair.second, 3);
    SetModuleMask(pair.first, pair.second, -1);
    EXPECT_EQ(GetModuleLevel(pair.first, pair.second), 255);
    EXPECT_EQ(GetModuleMask(pair.first, pair.second), 0);
  }
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(130, 0, 254, 1, 1, "x\n"); }), 1);
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(130, 0, 254, 0, 1, "x\n"); }), 0);
  // The table's last row and column are in it.
  SetModuleLevel(129, 49, 7);
  EXPECT_EQ(GetModuleLevel(129, 49), 7);
}

TEST_F(GlobalDebugTest, SettersOverRowsAndTheInvertedMask) {
  SetModuleMaskInv(4, 2, 4);
  EXPECT_EQ(static_cast<uint32_t>(GetModuleMask(4, 2)), 0xFFFFFFFBu);
  CL_GlobalDebug::SetModuleLevel(4, 2, 9);
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(4, 2, 1, 6, 1, "x\n"); }), 1);
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(4, 2, 1, 3, 1, "x\n"); }), 0);
  EXPECT_EQ(SetComponentLevelIec(7, 4), 0);
  EXPECT_EQ(GetModuleLevel(7, 0), 4);
  EXPECT_EQ(GetModuleLevel(7, 49), 4);
  EXPECT_EQ(GetModuleLevel(8, 0), 0);
  EXPECT_EQ(SetComponentMaskIec(7, 0x10), 0);
  EXPECT_EQ(GetModuleMask(7, 49), 0x10);
  EXPECT_EQ(SetModuleLevelIec(9, 9, 2), 0);
  EXPECT_EQ(SetModuleMaskIec(9, 9, 0x20), 0);
  EXPECT_EQ(GetModuleLevel(9, 9), 2);
  EXPECT_EQ(GetModuleMask(9, 9), 0x20);
  EXPECT_EQ(SetLevelIec(6), 0);
  EXPECT_EQ(SetMaskIec(0x40), 0);
  EXPECT_EQ(GetModuleLevel(129, 49), 6);
  EXPECT_EQ(GetModuleMask(0, 0), 0x40);
  EXPECT_EQ(SetGlobalDebug(0), 0);
  EXPECT_EQ(GetGlobalDebug(), 0);
  SetGlobalDebug(1);
  EXPECT_EQ(GetGlobalDebug(), 1);
}

TEST_F(GlobalDebugTest, LongTextIsCutTo255Characters) {
  EXPECT_EQ(queued([] { CL_GlobalDebug::InsertM(1, 1, 0, 1, 3, "%s\n", std::string(300, 'a').c_str()); }), 0);
  EXPECT_EQ(readCard("queued.txt"), "0003: " + std::string(255, 'a'));
}

TEST_F(GlobalDebugTest, LineNumbersOffPrintsTheBareText) {
  CL_GlobalDebug::m_bGlobalDebugLineNumbers = false;
  CL_GlobalDebug::m_bGlobalDebug = false;  // no traces of the file functions
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExC("dbg.txt"), 0);
    CL_GlobalDebug::InsertM(0, 0, 0, 1, 7, "text\n");
    drain();
    GlobalDebugFileCloseExC();
  });
  EXPECT_EQ(readCard("dbg.txt"), "text\n");
}

TEST_F(GlobalDebugTest, DebugFileStartsEmptyOrIsAppendedTo) {
  CL_GlobalDebug::m_bGlobalDebug = false;
  {
    std::ofstream old(m_dir + "/dbg.txt");
    old << "an old and much longer debug file\n";
  }
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExC("dbg.txt"), 0);
    EXPECT_NE(ioGlobalStdGet(STD_OUT), STD_OUT);
    printf("new\n");
    fflush(stdout);
    fprintf(stderr, "err\n");
    EXPECT_EQ(GlobalDebugFileCloseExC(), 0);
    EXPECT_EQ(ioGlobalStdGet(STD_OUT), STD_OUT);
    EXPECT_EQ(ioGlobalStdGet(STD_ERR), STD_ERR);
  });
  EXPECT_EQ(readCard("dbg.txt"), "new\nerr\n");
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExt("dbg.txt", 1), 0);
    printf("more\n");
    EXPECT_EQ(GlobalDebugFileCloseExC(), 0);
    // Appending to a file not there yet makes it.
    ASSERT_EQ(GlobalDebugFileOpenExt("new.txt", 1), 0);
    printf("first\n");
    EXPECT_EQ(GlobalDebugFileCloseExC(), 0);
  });
  EXPECT_EQ(readCard("dbg.txt"), "new\nerr\nmore\n");
  EXPECT_EQ(readCard("new.txt"), "first\n");
}

TEST_F(GlobalDebugTest, OpeningAgainClosesTheFirstAndFailuresRestoreTheConsole) {
  CL_GlobalDebug::m_bGlobalDebug = false;
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExC("one.txt"), 0);
    printf("1\n");
    ASSERT_EQ(GlobalDebugFileOpenExC("two.txt"), 0);
    printf("2\n");
    // A name that cannot be opened: the console comes back.
    EXPECT_EQ(GlobalDebugFileOpenExC("nodir/three.txt"), -1);
    EXPECT_EQ(ioGlobalStdGet(STD_OUT), STD_OUT);
    EXPECT_EQ(GlobalDebugFileOpenExC("../outside.txt"), -1);
    EXPECT_EQ(GlobalDebugFileCloseExC(), 1);
  });
  EXPECT_EQ(readCard("one.txt"), "1\n");
  EXPECT_EQ(readCard("two.txt"), "2\n");
  EXPECT_FALSE(fs::exists(m_dir + "/../outside.txt"));
}

TEST_F(GlobalDebugTest, FileFunctionsTraceWithTheMasterSwitchOn) {
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExC("dbg.txt"), 0);
    drain();
    EXPECT_EQ(GlobalDebugFileCloseExC(), 0);
    EXPECT_EQ(GlobalDebugFileCloseExC(), 1);
    drain();
  });
  std::string text = readCard("dbg.txt");
  EXPECT_NE(text.find(": EXIT int GlobalDebugFileOpenExt(const char*, int)\n"), std::string::npos) << text;
}

TEST_F(GlobalDebugTest, ShowPrintsTablesAndSwitches) {
  CL_GlobalDebug::SetModuleLevel(129, 49, 12);
  CL_GlobalDebug::SetModuleMask(129, 49, 0xAB);
  host::runInTaskFn([] {
    ASSERT_EQ(GlobalDebugFileOpenExC("show.txt"), 0);
    GlobalDebugShow();
    GlobalDebugFileCloseExC();
  });
  std::string text = readCard("show.txt");
  EXPECT_EQ(text.rfind("ucComponentId ucModuleId aDebugLevel[ucComponentId][ucModuleId]\n0 0 Level=0 Mask=0x0\n", 0),
            0u);
  EXPECT_NE(text.find("\n129 49 Level=12 Mask=0xab\nm_bGlobalDebug true\nm_bGlobalDebugLineNumbers true\n"
                      "m_bGlobalDebugOnDisplay false\ng_ucMAX_COMPONENT_ID 129\ng_ucMAX_MODULE_ID 49\n"),
            std::string::npos);
}

TEST_F(GlobalDebugTest, SecondSetupChangesNothing) {
  MSG_Q_ID q = CL_GlobalDebug::m_pMsgQueue;
  TASK_ID t = CL_GlobalDebug::m_pServerTask;
  host::runInTaskFn([] { EXPECT_EQ(CL_GlobalDebug::SetupGlobalDebug(), 0); });
  EXPECT_EQ(CL_GlobalDebug::m_pMsgQueue, q);
  EXPECT_EQ(CL_GlobalDebug::m_pServerTask, t);
  int lPriority = 0;
  EXPECT_EQ(taskPriorityGet(t, &lPriority), OK);
  EXPECT_EQ(lPriority, 254);
  EXPECT_STREQ(taskName(t), "TskDebugServer");
}

TEST_F(GlobalDebugTest, SoftwareErrorNeedsTheDiagnosisManager) {
  CL_GlobalDebug::SetSoftwareErrorReporter(nullptr);
  EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), -1);
  static std::string s_reported;
  CL_GlobalDebug::SetSoftwareErrorReporter([](const char* pcText) {
    s_reported = pcText;
    return 0;
  });
  EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError(nullptr, 12), -1);
  EXPECT_EQ(CL_GlobalDebug::InsertMsgInternalSoftwareError("void f()", 12), 0);
  EXPECT_EQ(s_reported, "12: void f()");
  CL_GlobalDebug::SetSoftwareErrorReporter(nullptr);
}

TEST_F(GlobalDebugTest, DelayCountsDownOneMillisecondPerCount) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "steps the virtual clock"; }
  host::runInTaskFn([] {
    int lRate = sysClkRateGet();
    sysClkRateSet(4000);
    g_ulGlobalDebugDelayInMs3 = 5;
    TASK_ID t = taskSpawn("tDelay3", 90, 0, 16384, reinterpret_cast<FUNCPTR>(GlobalDebugDelay3));
    ASSERT_NE(t, TASK_ID_ERROR);
    // Four ticks per millisecond: one count is left after 12 ticks.
    host::vclockAdvance(12);
    EXPECT_EQ(g_ulGlobalDebugDelayInMs3, 1u);
    EXPECT_EQ(taskIdVerify(t), OK);
    for (int i = 0; i < 40 && taskIdVerify(t) == OK; ++i) host::vclockAdvance(1);
    EXPECT_EQ(g_ulGlobalDebugDelayInMs3, 0u);
    EXPECT_NE(taskIdVerify(t), OK);
    sysClkRateSet(lRate);
  });
}

}  // namespace
