// The check library's flags, their diagnosis message and the
// floating-point exceptions of IEC tasks: on a fresh diagnosis manager,
// with control register 0 doubled where a test must see its reads and
// writes, and on the host layer's own tasks.
#include "SysBauFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "GlobalSeams.h"
#include "SysBau.h"
#include "excLib.h"
#include "fppLib.h"
#include "kernelHost.h"
#include "symLib.h"
#include "taskLib.h"

namespace {

// The order used, array, range, int, float is relied on by the brace lists in the case tables
// below: {1, 0, 1, 0, 0} means checks in use, with the range kind.
struct Flags {
  uint8_t byUsed, byArray, byRange, byInt, byFloat;
};

// Writes the flag bytes directly, as check code does, without going through the module's
// functions. SetFlags({}) zero-initialises the struct and so clears all five.
void SetFlags(Flags st) {
  s_bCheckLibUsed = st.byUsed;
  s_bCheckLibUsedArray = st.byArray;
  s_bCheckLibUsedRange = st.byRange;
  s_bCheckLibUsedInt = st.byInt;
  s_bCheckLibUsedFloat = st.byFloat;
}

Flags GetFlags() {
  return {s_bCheckLibUsed, s_bCheckLibUsedArray, s_bCheckLibUsedRange, s_bCheckLibUsedInt, s_bCheckLibUsedFloat};
}

/* ---- the flags and their message ---- */

class CheckLibMsg : public diagtest::DiagFixture {
 protected:
  // The flags are globals of the whole process. Left set, they would carry over into later tests,
  // such as the lookup by name, which expects each flag to read 0.
  void TearDown() override {
    SetFlags({});
    diagtest::DiagFixture::TearDown();
  }
};

TEST_F(CheckLibMsg, TheTextNamesTheKindsInUseInTheirOrder) {
  const struct {
    Flags st;
    const char* pcText;  // null: no message
  } cases[] = {
      {{1, 0, 1, 0, 0}, "Check Ra"},
      {{1, 1, 1, 1, 1}, "Check ArRaInRe"},
      {{1, 1, 0, 0, 1}, "Check ArRe"},
      {{1, 0, 0, 1, 0}, "Check In"},
      {{1, 0, 0, 0, 0}, "Check "},
      // Any byte other than 0 counts, as check code may write it.
      {{0xFF, 0, 2, 0, 0}, "Check Ra"},
      {{0, 1, 1, 1, 1}, nullptr},
      {{0, 0, 0, 0, 0}, nullptr},
  };
  // Each round sets the flags, reports once and takes the queue, so a message left over from one
  // row would show as a wrong count in the next.
  for (const auto& c : cases) {
    SetFlags(c.st);
    EXPECT_EQ(SysBauFrameInsertCheckLibMsg(), 0);
    std::vector<S_DiagMessage> v = diagtest::TakeMessages();
    // The call returns 0 in these rows too, so only the empty queue shows that nothing was
    // reported.
    if (c.pcText == nullptr) {
      EXPECT_TRUE(v.empty()) << v.size();
      continue;
    }
    ASSERT_EQ(v.size(), 1u) << c.pcText;
    EXPECT_EQ(v[0].lCode, 303);
    // Packed 0x12000000: type 0x12 itself, no instance.
    EXPECT_EQ(diagtest::adr(v[0].stSource), "{8012,ffffffff,0}");
    EXPECT_EQ(v[0].eMsgType, 0x1000u);
    EXPECT_EQ(v[0].lKind, DIAG_KIND_EXTMSG);
    EXPECT_EQ(std::string(v[0].acText), c.pcText);
  }
  // Reporting clears nothing.
  SetFlags({1, 0, 1, 0, 0});
  SysBauFrameInsertCheckLibMsg();
  SysBauFrameInsertCheckLibMsg();
  // The loop has already taken its own messages, so the 2 are exactly the two calls above: the
  // flags survived the first one.
  EXPECT_EQ(diagtest::TakeMessages().size(), 2u);
}

// Uses no fixture, because the fixture would bring a diagnosis manager. The assertion on g_pDiag
// guards that precondition; all five flags are set so that the missing manager is the only reason
// for silence.
TEST(CheckLib, WithoutAManagerNothingIsInsertedAndNothingBreaks) {
  ASSERT_EQ(g_pDiag, nullptr);
  SetFlags({1, 1, 1, 1, 1});
  EXPECT_EQ(SysBauFrameInsertCheckLibMsg(), 0);
  SetFlags({});
}

TEST(CheckLib, ResetClearsAllFiveAndGetGivesTheFirstAsZeroOrOne) {
  SetFlags({1, 1, 1, 1, 1});
  EXPECT_EQ(SysBauFrameGetCheckLibUsed(), 1);
  EXPECT_EQ(SysBauFrameResetCheckLibUsed(), 0);
  const Flags st = GetFlags();
  // The OR of the five bytes is 0 only if every one of them is 0.
  EXPECT_EQ(st.byUsed | st.byArray | st.byRange | st.byInt | st.byFloat, 0);
  EXPECT_EQ(SysBauFrameGetCheckLibUsed(), 0);
  s_bCheckLibUsed = 7;
  EXPECT_EQ(SysBauFrameGetCheckLibUsed(), 1);
  // Only the first flag answers.
  SetFlags({0, 1, 1, 1, 1});
  EXPECT_EQ(SysBauFrameGetCheckLibUsed(), 0);
  SetFlags({});
}

// The rows pin the trace to bit 28 alone: 0x10000000 is enough to switch it on, and 0xEFFFFFFF,
// every other bit, prints nothing.
TEST(CheckLib, TheTestSwitchBitTracesResetAndGetOnTheConsole) {
  const struct {
    uint32_t ulSwitch;
    uint8_t byUsed;
    const char* pcOut;
  } cases[] = {
      {0x10000000u, 0, "SysBauFrameResetCheckLibUsed()\nSysBauFrameGetCheckLibUsed()->false\n"},
      {0xFFFFFFFFu, 0, "SysBauFrameResetCheckLibUsed()\nSysBauFrameGetCheckLibUsed()->false\n"},
      {0x10000000u, 1, "SysBauFrameGetCheckLibUsed()->true\n"},
      {0xEFFFFFFFu, 0, ""},
      {0, 1, ""},
  };
  for (const auto& c : cases) {
    g_ulKel7TestSwitch1 = c.ulSwitch;
    testing::internal::CaptureStdout();
    // Reset would clear the flag, so it is called only in the rows that want 0, and the flag is
    // written after it. That is why the row with 1 expects the Get line alone.
    if (c.byUsed == 0) SysBauFrameResetCheckLibUsed();
    s_bCheckLibUsed = c.byUsed;
    SysBauFrameGetCheckLibUsed();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.pcOut) << std::hex << c.ulSwitch;
  }
  // The switch is global as well; left on, it would add trace lines to the output of later tests.
  g_ulKel7TestSwitch1 = 0;
  SetFlags({});
}

TEST(CheckLib, TheFlagsAreFoundByNameLow) {
  const struct {
    const char* pcName;
    uint8_t* pFlag;
  } flags[] = {{"s_bCheckLibUsed", &s_bCheckLibUsed},
               {"s_bCheckLibUsedArray", &s_bCheckLibUsedArray},
               {"s_bCheckLibUsedRange", &s_bCheckLibUsedRange},
               {"s_bCheckLibUsedInt", &s_bCheckLibUsedInt},
               {"s_bCheckLibUsedFloat", &s_bCheckLibUsedFloat}};
  for (const auto& f : flags) {
    char* pValue = nullptr;
    ASSERT_EQ(symFindByName(sysSymTbl, f.pcName, &pValue, nullptr), OK) << f.pcName;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(pValue), f.pFlag) << f.pcName;
    // The answer is taken as 32 bits and compared with the full-width address, so equality holds
    // only for a flag below 4 GiB. The unsigned cast keeps an address with its top bit set from
    // being sign-extended.
    EXPECT_EQ(static_cast<uint32_t>(SysSymFindByNameIec(f.pcName)), reinterpret_cast<uintptr_t>(f.pFlag));
    EXPECT_EQ(*f.pFlag, 0) << f.pcName;
  }
}

/* ---- floating-point exceptions ---- */

int TaskBody(_Vx_usr_arg_t p) {
  (*reinterpret_cast<std::function<void()>*>(p))();
  return 0;
}

// Created, not yet run: the legacy runtime activates here.
TASK_ID Create(const char* pcName, int lPriority, std::function<void()>* pfn) {
  // The function object is passed by address and called when the task runs, so it must outlive the
  // task. VX_FP_TASK gives the task the floating-point context whose control word the tests read.
  return taskCreate(pcName, lPriority, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(TaskBody),
                    reinterpret_cast<_Vx_usr_arg_t>(pfn));
}

uint32_t FpcrOf(TASK_ID t) {
  FPREG_SET st{};
  EXPECT_EQ(fppTaskRegsGet(t, &st), OK);
  return st.fpcr;
}

// Shared log of the register doubles. They are plain function pointers and can capture nothing, so
// both the log and the register value live outside the fixture.
std::vector<std::string>& Cr0Calls() {
  static std::vector<std::string> v;
  return v;
}
uint32_t g_ulCr0 = 0;

class FpuException : public ::testing::Test {
 protected:
  void SetUp() override {
    Cr0Calls().clear();
    CL_SysBauFrameNeighbours::m_pfnGetCpuCr0 = [] {
      Cr0Calls().push_back("get");
      return static_cast<int>(g_ulCr0);
    };
    // Stores the value as well as logging it, so a later get sees the bit that was set; the
    // expectation that a second activation only reads depends on this.
    CL_SysBauFrameNeighbours::m_pfnSetCpuCr0 = [](int l) {
      char ac[32];
      snprintf(ac, sizeof ac, "set 0x%x", static_cast<unsigned>(l));
      Cr0Calls().push_back(ac);
      g_ulCr0 = static_cast<uint32_t>(l);
      return l;
    };
  }
  // The doubles are installed in static pointers that outlive the fixture. They are released here
  // because the test on real tasks further down needs the real control register.
  void TearDown() override {
    GlobalSeamsClearOwner("CL_SysBauFrameNeighbours");
    SetFlags({});
    SysBauFrameDebugOff();
  }
  // Runs f in a layer task with a created task of its own, deleted after.
  void WithTask(const std::function<void(TASK_ID)>& f) {
    // The task is never activated, so its empty body does not run and its registers change only
    // through the code under test. It is deleted before fn, which it points to, goes out of scope.
    host::runInTaskFn([&] {
      std::function<void()> fn = [] {};
      TASK_ID t = Create("tIecLike", 120, &fn);
      ASSERT_NE(t, TASK_ID_ERROR);
      f(t);
      taskDelete(t);
    }, 50);
  }
};

// In the control word, bits 0 to 5 mask one exception each. 0x037F masks all six; clearing bits 0,
// 2 and 3 (0x0D) for invalid operation, division by zero and overflow leaves 0x0372. In control
// register 0 the numeric error bit is 0x20, so 0x80050013 becomes 0x80050033.
TEST_F(FpuException, UnmasksInvalidDivisionAndOverflowOnlyAndSetsNumericErrorOnce) {
  const struct {
    uint32_t ulCr0;
    std::vector<std::string> calls;
  } cases[] = {
      // The second activation finds the bit set.
      {0x80050013u, {"get", "set 0x80050033", "get"}},
      {0x00000000u, {"get", "set 0x20", "get"}},
      {0x00000020u, {"get", "get"}},
      {0x80050033u, {"get", "get"}},
  };
  for (const auto& c : cases) {
    Cr0Calls().clear();
    g_ulCr0 = c.ulCr0;
    SetFlags({1, 0, 0, 0, 1});
    WithTask([&](TASK_ID t) {
      ASSERT_EQ(FpcrOf(t), 0x037Fu);
      EXPECT_EQ(SysBauFrameActivateFpuException(static_cast<uint32_t>(t)), 0);
      // Denormal, underflow and precision stay masked.
      EXPECT_EQ(FpcrOf(t), 0x0372u);
      // Once cleared the masks stay so.
      SysBauFrameActivateFpuException(static_cast<uint32_t>(t));
      EXPECT_EQ(FpcrOf(t), 0x0372u);
    });
    EXPECT_EQ(Cr0Calls(), c.calls) << std::hex << c.ulCr0;
  }
}

TEST_F(FpuException, WithoutFloatingPointChecksNothingIsTouched) {
  const Flags cases[] = {{1, 1, 1, 1, 0}, {0, 0, 0, 0, 0}};
  for (const Flags& st : cases) {
    SetFlags(st);
    // The numeric error bit is clear here, so an activation that went ahead would have to touch
    // the register and leave an entry in the log.
    g_ulCr0 = 0;
    WithTask([](TASK_ID t) {
      EXPECT_EQ(SysBauFrameActivateFpuException(static_cast<uint32_t>(t)), 0);
      EXPECT_EQ(FpcrOf(t), 0x037Fu);
    });
    EXPECT_TRUE(Cr0Calls().empty());
  }
}

TEST_F(FpuException, TheDebugSwitchLogsEachStepAndAnIdOfNoTask) {
  SetFlags({1, 0, 0, 0, 1});
  g_ulCr0 = 0x80050013u;
  SysBauFrameDebugOn();
  EXPECT_TRUE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(75, 2), 255);
  std::string sOut, sBad;
  TASK_ID tid = 0;
  WithTask([&](TASK_ID t) {
    // Keeps the id beyond the task's life; WithTask deletes the task when this lambda returns.
    tid = t;
    testing::internal::CaptureStdout();
    SysBauFrameActivateFpuException(static_cast<uint32_t>(t));
    fflush(stdout);
    sOut = testing::internal::GetCapturedStdout();
  });
  // The task is gone now: its id names no task.
  host::runInTaskFn([&] {
    testing::internal::CaptureStdout();
    SysBauFrameActivateFpuException(static_cast<uint32_t>(tid));
    SysBauFrameActivateFpuException(0x40u);
    fflush(stdout);
    sBad = testing::internal::GetCapturedStdout();
  }, 50);
  char ac[64];
  snprintf(ac, sizeof ac, "ulTaskId= 0x%x\n", static_cast<unsigned>(tid));
  const std::string sId = ac;
  size_t at = 0;
  for (const std::string& s : {sId, std::string("SetCpuCr0 to ulCr0= 0x80050033\n"),
                               std::string("old FpRegSet.fpcr= 0x37f\n"), std::string("new FpRegSet.fpcr= 0x372\n")}) {
    // Each search starts at the previous hit, so the lines must come in this order. After a miss
    // the position is npos and the remaining searches miss too.
    at = sOut.find(s, at);
    EXPECT_NE(at, std::string::npos) << s << " in\n" << sOut;
  }
  EXPECT_NE(sBad.find(sId), std::string::npos) << sBad;
  EXPECT_NE(sBad.find("fppTaskRegsGet failed for " + sId), std::string::npos) << sBad;
  EXPECT_NE(sBad.find("fppTaskRegsGet failed for ulTaskId= 0x40\n"), std::string::npos) << sBad;
  // With no registers read, neither the old nor the new control word may be logged for these ids.
  EXPECT_EQ(sBad.find("FpRegSet"), std::string::npos) << sBad;

  SysBauFrameDebugOff();
  EXPECT_FALSE(CL_GlobalDebug::m_bGlobalDebug);
  EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(75, 2), 0);
  WithTask([&](TASK_ID t) {
    testing::internal::CaptureStdout();
    SysBauFrameActivateFpuException(static_cast<uint32_t>(t));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  });
}

struct ExcSeen {
  int lCalls = 0;
  TASK_ID tid = 0;
  int lVector = -1;
};
ExcSeen g_exc;

int ExcHook(TASK_ID tid, int lVector, ESF*) {
  ++g_exc.lCalls;
  g_exc.tid = tid;
  g_exc.lVector = lVector;
  return 0;
}

// Volatile, so the division is not folded at compile time but carried out in the running task.
volatile double g_dOne = 1.0, g_dZero = 0.0;

// The real register and the layer's own tasks: only the activated task
// stops on 1.0 / 0.0; the other computes an infinity.
TEST(FpuExceptionOnTasks, TheActivatedTaskStopsOnDivisionByZeroAndTheOtherGoesOn) {
  SetFlags({1, 0, 0, 0, 1});
  // Activation changes the real control register here, so its value is kept and written back at
  // the end.
  const int lCr0 = GetCpuCr0();
  host::runInTaskFn([] {
    g_exc = ExcSeen{};
    excHookAdd(reinterpret_cast<FUNCPTR>(ExcHook));
    bool bAfter = false;
    double dOther = 0.0;
    std::function<void()> fnChecked = [&] {
      volatile double d = g_dOne / g_dZero;
      (void)d;
      // Reached only if the division does not stop the task, so a false bAfter shows that it was
      // cut off there.
      bAfter = true;
    };
    std::function<void()> fnPlain = [&] { dOther = g_dOne / g_dZero; };
    TASK_ID checked = Create("tIecChecked", 100, &fnChecked);
    TASK_ID plain = Create("tIecPlain", 110, &fnPlain);
    // Comes between creation and taskActivate, so the masks are already cleared when the body
    // first runs.
    SysBauFrameActivateFpuException(static_cast<uint32_t>(checked));
    taskActivate(checked);
    taskActivate(plain);
    host::vclockAdvance(5);
    EXPECT_EQ(g_exc.lCalls, 1);
    EXPECT_EQ(g_exc.tid, checked);
    // Vector 16 is the x87 floating-point error and 19 the SIMD one; which of them arrives depends
    // on the unit that does the division.
    EXPECT_TRUE(g_exc.lVector == 16 || g_exc.lVector == 19) << g_exc.lVector;
    EXPECT_FALSE(bAfter);
    EXPECT_TRUE(taskIsSuspended(checked));
    EXPECT_TRUE(std::isinf(dOther));
    // The plain task ran to its end and its id is no longer valid, so only the suspended one is
    // left to delete. That must happen before the locals its body refers to go away.
    EXPECT_EQ(taskIdVerify(plain), ERROR);
    EXPECT_EQ(taskDelete(checked), OK);
    excHookAdd(nullptr);
  }, 50);
  EXPECT_NE(GetCpuCr0() & 0x20, 0);
  SetCpuCr0(lCr0);
  SetFlags({});
}

}  // namespace
