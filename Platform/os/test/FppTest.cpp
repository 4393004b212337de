// The floating-point context of tasks on the virtual clock: each task's
// own control word, a set on another task applied when it next runs (also
// from inside a signal handler), and unmasked exceptions in either unit
// taking the road of every task fault.
#include "fppLib.h"

#include <gtest/gtest.h>

#include <setjmp.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#include "excLib.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "taskLib.h"

namespace {

constexpr uint16_t kCwDefault = 0x037F;
constexpr uint16_t kCwUnmasked = 0x0372;  // invalid operation, division by zero, overflow
// SSE masks: invalid operation 7, denormal 8, division by zero 9,
// overflow 10, underflow 11, precision 12.
constexpr uint32_t kMxcsrMasks = 0x1F80;
constexpr uint32_t kMxcsrFollowed = (1u << 7) | (1u << 9) | (1u << 10);

uint16_t LiveCw() {
  uint16_t us = 0;
  __asm__ volatile("fnstcw %0" : "=m"(us));
  return us;
}
void LoadCw(uint16_t us) { __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(us)); }
uint32_t LiveMxcsr() {
  uint32_t ul = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(ul));
  return ul;
}

int Trampoline(_Vx_usr_arg_t p) {
  auto* f = reinterpret_cast<std::function<void()>*>(p);
  (*f)();
  delete f;
  return 0;
}

TASK_ID Create(const char* pcName, int lPriority, std::function<void()> fn) {
  auto* f = new std::function<void()>(std::move(fn));
  return taskCreate(pcName, lPriority, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(Trampoline),
                    reinterpret_cast<_Vx_usr_arg_t>(f));
}

TASK_ID Spawn(const char* pcName, int lPriority, std::function<void()> fn) {
  TASK_ID t = Create(pcName, lPriority, std::move(fn));
  if (t != TASK_ID_ERROR) taskActivate(t);
  return t;
}

void AwaitEnd(TASK_ID t) {
  for (int i = 0; i < 1000 && taskIdVerify(t) == OK; ++i) host::vclockAdvance(1);
}

uint16_t CwOf(TASK_ID t) {
  FPREG_SET st{};
  EXPECT_EQ(fppTaskRegsGet(t, &st), OK);
  return static_cast<uint16_t>(st.fpcr);
}

struct Seen {
  uint16_t usCw = 0;
  uint32_t ulMxcsr = 0;
  bool bRan = false;
};

TEST(Fpp, ATaskStartsMaskedWhateverItsCreatorLoaded) {
  host::runInTaskFn([] {
    LoadCw(kCwUnmasked);
    Seen seen;
    TASK_ID t = Spawn("tFppNew", 100, [&] {
      seen.usCw = LiveCw();
      seen.ulMxcsr = LiveMxcsr();
    });
    EXPECT_EQ(CwOf(t), kCwDefault);
    AwaitEnd(t);
    LoadCw(kCwDefault);
    EXPECT_EQ(seen.usCw, kCwDefault);
    EXPECT_EQ(seen.ulMxcsr & kMxcsrMasks, kMxcsrMasks);
  }, 50);
}

TEST(Fpp, ASetBeforeTheFirstRunHoldsFromItsStartInBothUnits) {
  host::runInTaskFn([] {
    Seen seen;
    TASK_ID t = Create("tFppSet", 100, [&] {
      seen.usCw = LiveCw();
      seen.ulMxcsr = LiveMxcsr();
    });
    FPREG_SET st{kCwUnmasked};
    ASSERT_EQ(fppTaskRegsSet(t, &st), OK);
    EXPECT_EQ(CwOf(t), kCwUnmasked);
    // The caller's own unit is not touched by a set on another task.
    EXPECT_EQ(LiveCw(), kCwDefault);
    taskActivate(t);
    AwaitEnd(t);
    EXPECT_EQ(seen.usCw, kCwUnmasked);
    // Denormal, underflow and precision stay masked in the SSE unit.
    EXPECT_EQ(seen.ulMxcsr & kMxcsrMasks, kMxcsrMasks & ~kMxcsrFollowed);
  }, 50);
}

TEST(Fpp, OwnSetAppliesAtOnceAndOthersSeeItAfterTheTaskBlocks) {
  host::runInTaskFn([] {
    std::atomic<bool> bGo{false};
    Seen seen;
    TASK_ID t = Spawn("tFppOwn", 100, [&] {
      FPREG_SET st{kCwUnmasked};
      EXPECT_EQ(fppTaskRegsSet(0, &st), OK);
      seen.usCw = LiveCw();
      seen.ulMxcsr = LiveMxcsr();
      // A word the task loads itself is its context too.
      LoadCw(0x027F);
      while (!bGo.load()) taskDelay(1);
    });
    host::vclockAdvance(2);
    EXPECT_EQ(seen.usCw, kCwUnmasked);
    EXPECT_EQ(seen.ulMxcsr & kMxcsrFollowed, 0u);
    EXPECT_EQ(CwOf(t), 0x027F);
    bGo = true;
    AwaitEnd(t);
  }, 50);
}

TEST(Fpp, AnIdOfNoTaskOrANullRecordIsRefused) {
  host::runInTaskFn([] {
    TASK_ID t = Create("tFppGone", 100, [] {});
    taskActivate(t);
    AwaitEnd(t);
    FPREG_SET st{0x1234};
    const TASK_ID bad[] = {t, 0x40, -1};
    for (TASK_ID id : bad) {
      errno = 0;
      EXPECT_EQ(fppTaskRegsGet(id, &st), ERROR) << id;
      EXPECT_EQ(errno, S_objLib_OBJ_ID_ERROR) << id;
      EXPECT_EQ(fppTaskRegsSet(id, &st), ERROR) << id;
    }
    EXPECT_EQ(st.fpcr, 0x1234u);
    EXPECT_EQ(fppTaskRegsGet(0, nullptr), ERROR);
    EXPECT_EQ(fppTaskRegsSet(0, nullptr), ERROR);
    EXPECT_EQ(LiveCw(), kCwDefault);
  }, 50);
}

// IEC code that loops until the byte at flag is set, then returns.
struct IecWait {
  void* page = nullptr;
  explicit IecWait(volatile uint8_t* pFlag) {
    page = lowmem::allocPages(4096);
    auto* b = static_cast<unsigned char*>(page);
    const auto ullFlag = reinterpret_cast<uint64_t>(pFlag);
    b[0] = 0x48;  // mov rax, imm64
    b[1] = 0xB8;
    std::memcpy(b + 2, &ullFlag, 8);
    const unsigned char loop[] = {0x80, 0x38, 0x00,  // cmp byte [rax], 0
                                  0x74, 0xFB,        // je back to the cmp
                                  0xC3};             // ret
    std::memcpy(b + 10, loop, sizeof loop);
    lowmem::protectExec(page, 4096, true);
    host::iecCodeAreaRegister(page, 4096);
  }
  ~IecWait() {
    host::iecCodeAreaUnregister(page);
    lowmem::protectExec(page, 4096, false);
    lowmem::freePages(page, 4096);
  }
  void run() const { reinterpret_cast<void (*)()>(page)(); }
};

// Stopped inside IEC code, a task stands in the layer's signal handler:
// its registers come back from the signal frame, so a set must land there.
TEST(Fpp, ASetWhileTheTaskStandsInIecCodeHoldsWhenItGoesOn) {
  static volatile uint8_t s_byGo = 0;
  s_byGo = 0;
  IecWait code(&s_byGo);
  host::runInTaskFn([&] {
    Seen seen;
    TASK_ID t = Spawn("tFppIec", 200, [&] {
      LoadCw(0x027F);
      code.run();
      seen.usCw = LiveCw();
      seen.ulMxcsr = LiveMxcsr();
      seen.bRan = true;
    });
    host::vclockAdvance(3);
    ASSERT_FALSE(seen.bRan);
    ASSERT_EQ(taskSuspend(t), OK);
    EXPECT_EQ(CwOf(t), 0x027F);
    FPREG_SET st{0x0272};
    ASSERT_EQ(fppTaskRegsSet(t, &st), OK);
    EXPECT_EQ(CwOf(t), 0x0272);
    s_byGo = 1;
    ASSERT_EQ(taskResume(t), OK);
    AwaitEnd(t);
    ASSERT_TRUE(seen.bRan);
    EXPECT_EQ(seen.usCw, 0x0272);
    EXPECT_EQ(seen.ulMxcsr & kMxcsrFollowed, 0u);
  }, 50);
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

volatile double g_dOne = 1.0, g_dZero = 0.0;
volatile long double g_ldOne = 1.0L, g_ldZero = 0.0L;

struct DivCase {
  const char* pcName;
  int lVector;
  bool (*divide)();  // true when the quotient is an infinity
};

class FppFault : public ::testing::TestWithParam<DivCase> {};

TEST_P(FppFault, AnUnmaskedTaskStopsOnDivisionByZeroAndAMaskedOneGoesOn) {
  const DivCase c = GetParam();
  host::runInTaskFn([&] {
    g_exc = ExcSeen{};
    excHookAdd(reinterpret_cast<FUNCPTR>(ExcHook));
    bool bAfter = false, bInf = false;
    TASK_ID bad = Create("tFppTrap", 100, [&] {
      c.divide();
      bAfter = true;
    });
    FPREG_SET st{kCwUnmasked};
    ASSERT_EQ(fppTaskRegsSet(bad, &st), OK);
    TASK_ID good = Spawn("tFppInf", 110, [&] { bInf = c.divide(); });
    taskActivate(bad);
    host::vclockAdvance(5);
    EXPECT_EQ(g_exc.lCalls, 1);
    EXPECT_EQ(g_exc.tid, bad);
    EXPECT_EQ(g_exc.lVector, c.lVector);
    EXPECT_FALSE(bAfter);
    EXPECT_TRUE(taskIsSuspended(bad));
    EXPECT_TRUE(bInf);
    // The task's record names the exception the unit raised.
    const WIND_TCB* pTcb = taskTcb(bad);
    ASSERT_NE(pTcb, nullptr);
    EXPECT_EQ(pTcb->excInfo.fpFlags, static_cast<UINT32>(EXC_FP_ZERO_DIVIDE));
    EXPECT_EQ(taskDelete(bad), OK);
    AwaitEnd(good);
    excHookAdd(nullptr);
  }, 50);
}

// A fault in a guarded call ends the call: the task goes on with its own
// context, not with the one the host gave the signal handler.
TEST_P(FppFault, AGuardedCallEndsOnTheFaultAndTheTaskKeepsItsMasks) {
  const DivCase c = GetParam();
  host::runInTaskFn([&] {
    g_exc = ExcSeen{};
    excHookAdd(reinterpret_cast<FUNCPTR>(ExcHook));
    Seen seen;
    int lEnded = 0;
    TASK_ID t = Spawn("tFppGuard", 100, [&] {
      FPREG_SET st{kCwUnmasked};
      fppTaskRegsSet(0, &st);
      for (int i = 0; i < 2; ++i) {
        sigjmp_buf jb;
        void* volatile pPrev = nullptr;
        if (sigsetjmp(jb, 0) == 0) {
          pPrev = host::faultRecoverySet(&jb);
          c.divide();
        } else {
          ++lEnded;
        }
        host::faultRecoverySet(pPrev);
      }
      seen.usCw = LiveCw();
      seen.ulMxcsr = LiveMxcsr();
      seen.bRan = true;
    });
    AwaitEnd(t);
    excHookAdd(nullptr);
    ASSERT_TRUE(seen.bRan);
    // Each division faulted: the first left nothing behind for the second.
    EXPECT_EQ(lEnded, 2);
    EXPECT_EQ(g_exc.lCalls, 2);
    EXPECT_EQ(g_exc.lVector, c.lVector);
    EXPECT_EQ(seen.usCw, kCwUnmasked);
    EXPECT_EQ(seen.ulMxcsr & kMxcsrFollowed, 0u);
  }, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Units, FppFault,
    ::testing::Values(DivCase{"Sse", 19, [] { return std::isinf(static_cast<double>(g_dOne / g_dZero)); }},
                      DivCase{"X87", 16,
                              [] {
                                volatile long double ld = g_ldOne / g_ldZero;
                                return std::isinf(static_cast<double>(ld));
                              }}),
    [](const ::testing::TestParamInfo<DivCase>& i) { return std::string(i.param.pcName); });

}  // namespace
