// The process interface: every operation refused, the start-up settings
// read and applied without effect, the "BasePriority" names, the IEC
// wrappers and the object per instance.
#include "SysProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CmpBinTagUtil.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "TestCM.h"
#include "taskLib.h"

namespace {

using namespace settgtest;

// Covers the interface's operations and the four mutex functions, which are outside the interface.
TEST(SysProcess, EveryOperationIsRefused) {
  InTask([] {
    // Set back to ERR_OK before each call, so a function that forgot to store its result would be
    // noticed.
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(SysProcessCreate("app", "-x", 0, &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
    r = ERR_OK;
    EXPECT_EQ(SysProcessExecuteCommand("dir", &r), 0);
    EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
    r = ERR_OK;
    EXPECT_EQ(SysProcessGetCurrentHandle(&r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
    r = ERR_OK;
    EXPECT_EQ(SysProcessGetOSId(RTS_INVALID_HANDLE, &r), 0u);
    EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
    r = ERR_OK;
    EXPECT_EQ(SysProcessMutexOpen("m", &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
    RTS_I32 iState = 0;
    RTS_UI32 ulPriority = 0;
    // These report through their return value, so they can be gathered and checked in one loop.
    // Null handles do, since a handle is never looked at.
    const RTS_RESULT results[] = {
        SysProcessResume(nullptr),          SysProcessTerminate(nullptr),
        SysProcessFreeHandle(nullptr),      SysProcessGetState(nullptr, &iState),
        SysProcessSetPriority(nullptr, 64), SysProcessGetPriority(nullptr, &ulPriority),
        SysProcessSetProcessorId(nullptr, 1), SysProcessMutexClose(nullptr),
        SysProcessMutexEnter(nullptr, 100), SysProcessMutexLeave(nullptr),
    };
    for (RTS_RESULT x : results) EXPECT_EQ(x, ERR_NOTIMPLEMENTED);
    // Null result pointers are allowed.
    EXPECT_EQ(SysProcessCreate(nullptr, nullptr, 0, nullptr), RTS_INVALID_HANDLE);
  });
}

TEST(SysProcess, BasePriorityNamesAreExact) {
  struct Case {
    const char* value;
    RTS_RESULT result;
    RTS_UI32 priority;
  };
  // Besides the four names and the absent key, the cases try wrong case, an empty value, a
  // trailing blank and a name with one letter too many.
  const Case cases[] = {
      {nullptr, ERR_OK, 64},      {"Realtime", ERR_OK, 32}, {"High", ERR_OK, 64},
      {"Normal", ERR_OK, 128},    {"Low", ERR_OK, 192},     {"normal", ERR_FAILED, 0},
      {"", ERR_FAILED, 0},        {"Low ", ERR_FAILED, 0},  {"Realtimes", ERR_FAILED, 0},
  };
  for (const Case& c : cases) {
    // Starting at 0 shows that a rejected value leaves the output untouched: the failing cases
    // expect 0.
    RTS_UI32 p = 0;
    EXPECT_EQ(SysProcessBasePriority(c.value, &p), c.result) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(p, c.priority) << (c.value ? c.value : "(absent)");
  }
  EXPECT_EQ(SysProcessBasePriority("Low", nullptr), ERR_PARAMETER);
}

// Runs the real settings component over a file on a fresh card and compares the calling task's
// priority before and after the start hooks.
TEST(SysProcess, StartReadsItsSettingsAndChangesNothing) {
  // In turn: a valid name, giving 32, with a processor; a name in the wrong case, which sets no
  // priority; and an empty section, which falls back to 64.
  const std::vector<std::string> configs = {
      "[SysProcess]\r\nBasePriority=Realtime\r\nProcessorId=2\r\n",
      "[SysProcess]\r\nBasePriority=normal\r\n",
      "[SysProcess]\r\n",
  };
  for (const std::string& cfg : configs) {
    std::string card = NewCard();
    PutFile("QSYSTEM/talo4.cfg", cfg);
    // Each configuration starts from a clean component manager, so no settings carry over from the
    // previous round.
    testcm::Reset();
    ASSERT_EQ(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry, SysProcess__Entry}), ERR_OK);
    InTask([] {
      // The two start values differ, so the comparison cannot pass merely because neither was
      // filled in.
      int before = -1, after = -2;
      taskPriorityGet(taskIdSelf(), &before);
      // The database must be named before the hooks run, since CH_INIT reads the settings from it.
      SettgSetDatabaseName("ide0:/QSYSTEM/talo4.cfg");
      // CH_INIT_SYSTEM comes first, as in a real start: the platform part makes its imports there.
      testcm::CallHook(CH_INIT_SYSTEM);
      testcm::CallHook(CH_INIT);
      taskPriorityGet(taskIdSelf(), &after);
      EXPECT_EQ(after, before);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
    std::filesystem::remove_all(card);
  }
}

TEST(SysProcess, IecWrappersAndObjects) {
  testcm::Reset();
  ASSERT_EQ(testcm::Load({SysProcess__Entry}), ERR_OK);
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_SysProcess)) names.push_back(o.name);
  const std::vector<std::string> expect = {
      "sysprocesssetpriority", "sysprocessexecutecommand", "sysprocesscreate", "sysprocesscreate2",
      "sysprocessfreehandle", "sysprocessgetcurrenthandle", "sysprocessgetosid", "sysprocessterminate",
      "sysprocessresume", "sysprocessgetstate", "sysprocessgetpriority"};
  // The order counts as well as the names, so this pins SYSPROCESS_EXPORTS.
  EXPECT_EQ(names, expect);
  auto create = reinterpret_cast<void (*)(sysprocesscreate_struct*)>(testcm::Export(CMPID_SysProcess, "sysprocesscreate"));
  ASSERT_NE(create, nullptr);
  // Static so that its address fits the record's 32-bit pointer field; a local on the task's stack
  // might not.
  static RTS_RESULT s_r;
  InTask([&] {
    sysprocesscreate_struct c{};
    c.ulFlags = 5;  // a truth value
    c.pResult.set(&s_r);
    create(&c);
    // RTS_INVALID_HANDLE becomes all ones in the 32-bit handle field, which is what IEC code has
    // to compare with.
    EXPECT_EQ(c.SysProcessCreate, 0xFFFFFFFFu);
    EXPECT_EQ(s_r, ERR_NOTIMPLEMENTED);
  });
  ISysProcess* a = testcm::Get<ISysProcess>(CLASSID_CSysProcess, ITFID_ISysProcess);
  ISysProcess* b = testcm::Get<ISysProcess>(CLASSID_CSysProcess, ITFID_ISysProcess);
  ASSERT_NE(a, nullptr);
  // Unlike the port component's one shared object, two requests here give two separate objects.
  EXPECT_NE(a, b);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(a->ISysProcessGetCurrentHandle(&r), RTS_INVALID_HANDLE);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  // 272 is not this interface's id, 270, so the query is refused. As it returns no object, it adds
  // no reference to the count checked below.
  EXPECT_EQ(a->QueryInterface(a, 272, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  // Two references each (create, query): both objects go with the second.
  for (ISysProcess* p : {a, b}) {
    // Release returns the references left: 2 - 1 = 1, then 0, after which the object must not be
    // used.
    EXPECT_EQ(p->Release(p), 1);
    EXPECT_EQ(p->Release(p), 0);
  }
}

}  // namespace
