// Operator library: the operators by name as compiled code finds them,
// their edge cases (zero divisors, NaN, shifts past the width, rounding
// conversions), TIME() frozen and shifted on the virtual clock, and the
// division by zero that suspends the calling task.
#include "SysInternalLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysExcept.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

// The task component's functions, found by name: the IEC tasks of these
// tests are the tasks named "tIec...".
RTS_HANDLE SysTaskGetByOSHandle(RTS_HANDLE hOSTask) {
  const char* pszName = taskName(static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(hOSTask)));
  return pszName != nullptr && strncmp(pszName, "tIec", 4) == 0 ? hOSTask : nullptr;
}
RTS_RESULT SysTaskSuspend(RTS_HANDLE hTask) {
  return taskSuspend(static_cast<TASK_ID>(reinterpret_cast<uintptr_t>(hTask))) == OK ? ERR_OK : ERR_FAILED;
}

namespace {

RTS_UI32 g_ulCode;
int g_iExceptions;
RTS_RESULT Handler(RTS_UI32, RTS_UI32 ulCode, RegContext) {
  g_ulCode = ulCode;
  g_iExceptions++;
  return ERR_OK;
}

void Load() {
  sysClkRateSet(4000);
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, SysCpuHandling__Entry,
                                   SysInt__Entry, SysTime__Entry, CmpEventMgr__Entry, SysExcept__Entry,
                                   SysInternalLib__Entry}));
  for (RTS_UI32 h : {CH_INIT_SYSTEM, CH_INIT, CH_INIT2}) testcm::CallHook(h);
  ASSERT_EQ(ERR_OK, SysExceptRegisterInterface(Handler));
  g_iExceptions = 0;
}

template <class Rec>
void Call(const char* name, Rec* rec) {
  RTS_VOID_FCTPTR pf = testcm::Export(CMPID_SysInternalLib, name);
  ASSERT_NE(nullptr, pf) << name;
  reinterpret_cast<void (*)(Rec*)>(pf)(rec);
}

template <class T, class R = T>
struct Bin {
  T in1, in2;
  R result;
};
template <class T, class N>
struct Shift {
  T in;
  N n;
  T result;
};
template <class T>
struct Conv {
  T in;
  RTS_UI32 cls;
  RTS_UI32 result;
};

class Operators : public ::testing::Test {
 protected:
  void SetUp() override { testcm::InTask([] { Load(); }); }
};

TEST_F(Operators, AllNamesAreOfferedOnceWithTheTimeSignatures) {
  testcm::InTask([] {
    auto offers = testcm::Exports(CMPID_SysInternalLib);
    EXPECT_EQ(125u, offers.size());
    std::set<std::string> names;
    for (const auto& o : offers) {
      names.insert(o.name);
      EXPECT_EQ(1, o.ext);
    }
    EXPECT_EQ(125u, names.size());
    auto it = std::find_if(offers.begin(), offers.end(), [](const testcm::Offer& o) { return o.name == "systimeset"; });
    ASSERT_NE(offers.end(), it);
    EXPECT_EQ(0xED35B558u, it->sig);
    EXPECT_EQ(0x3030400u, it->ver);
    EXPECT_EQ(8u, SysGetTypeSize(37));
    EXPECT_EQ(0u, SysGetTypeSize(39));
    EXPECT_EQ(2u, SysGetTypeSize(TYPE3_WSTRING));
  });
}

TEST_F(Operators, RealDivisionByEitherZeroRaisesLeavingTheResult) {
  testcm::InTask([] {
    Bin<float> r{1.0f, -0.0f, 7.0f};
    Call("real32__div", &r);
    EXPECT_EQ(7.0f, r.result);
    EXPECT_EQ(1, g_iExceptions);
    EXPECT_EQ(static_cast<RTS_UI32>(RTSEXCPT_FPU_DIVIDEBYZERO), g_ulCode);
    r = {1.0f, std::numeric_limits<float>::quiet_NaN(), 7.0f};
    Call("real32__div", &r);
    EXPECT_TRUE(std::isnan(r.result));
    Bin<double> d{1.0, 0.0, 7.0};
    Call("real64__div", &d);
    EXPECT_EQ(7.0, d.result);
    EXPECT_EQ(2, g_iExceptions);
    Bin<RTS_I32> i{5, 0, 9};
    Call("int32__div", &i);
    EXPECT_EQ(9, i.result);
    EXPECT_EQ(static_cast<RTS_UI32>(RTSEXCPT_DIVIDEBYZERO), g_ulCode);
    Bin<RTS_UI64> u{5, 0, 9};
    Call("uint64__div", &u);
    EXPECT_EQ(9u, u.result);
    EXPECT_EQ(4, g_iExceptions);
  });
}

TEST_F(Operators, IntegerArithmeticCases) {
  testcm::InTask([] {
    struct {
      const char* name;
      RTS_I32 a, b, want;
    } i32[] = {{"int32__mod", -7, 2, -1},  {"int32__mod", 7, 0, 0},
               {"int32__div", -7, 2, -3},  {"int32__div", INT32_MIN, -1, INT32_MIN},
               {"int32__mod", INT32_MIN, -1, 0}, {"int32__mul", 0x10000, 0x10000, 0}};
    for (const auto& c : i32) {
      Bin<RTS_I32> r{c.a, c.b, 12345};
      Call(c.name, &r);
      EXPECT_EQ(c.want, r.result) << c.name << " " << c.a << " " << c.b;
    }
    EXPECT_EQ(0, g_iExceptions);
    Bin<RTS_I64> m{-7, 0, 5};
    Call("int64__mod", &m);
    EXPECT_EQ(0, m.result);
    m = {INT64_MIN, -1, 5};
    Call("int64__div", &m);
    EXPECT_EQ(INT64_MIN, m.result);
    struct {
      RTS_I64 in, result;
    } abs{INT64_MIN, 0};
    Call("int64__abs", &abs);
    EXPECT_EQ(INT64_MIN, abs.result);
    struct {
      RTS_I32 mn, in, mx, result;
    } lim{0, 50, 10, 0};
    Call("int32__limit", &lim);
    EXPECT_EQ(10, lim.result);
  });
}

TEST_F(Operators, ShiftsAndRotationsPastTheWidth) {
  testcm::InTask([] {
    struct {
      const char* name;
      RTS_UI32 in;
      RTS_I16 n;
      RTS_UI32 want;
    } c32[] = {{"uint32__shl", 1, 32, 0},
               {"uint32__shl", 1, 31, 0x80000000u},
               {"uint32__shr", 0x80000000u, 33, 0},
               {"int32__shr", static_cast<RTS_UI32>(-8), 31, 0xFFFFFFFFu},
               {"int32__shr", static_cast<RTS_UI32>(-8), 2, static_cast<RTS_UI32>(-2)},
               {"int32__shr", 8, -1, 8},
               {"uint32__ror", 1, 1, 0x80000000u},
               {"uint32__rol", 0x80000000u, 33, 1},
               {"uint32__rol", 1, -3, 1}};
    for (const auto& c : c32) {
      Shift<RTS_UI32, RTS_I16> r{c.in, c.n, 77};
      Call(c.name, &r);
      EXPECT_EQ(c.want, r.result) << c.name << " " << c.n;
    }
    struct {
      const char* name;
      RTS_UI64 in;
      RTS_UI16 n;
      RTS_UI64 want;
    } c64[] = {{"uint64__ror", 0x1234, 64, 0x1234},
               {"uint64__ror", 1, 1, 0x8000000000000000ull},
               {"int64__shr", static_cast<RTS_UI64>(-5), 63, ~0ull},
               {"int64__shr", static_cast<RTS_UI64>(-5), 200, ~0ull},
               {"uint64__shl", 1, 64, 0},
               {"uint64__shr", ~0ull, 63, 1}};
    for (const auto& c : c64) {
      Shift<RTS_UI64, RTS_UI16> r{c.in, c.n, 77};
      Call(c.name, &r);
      EXPECT_EQ(c.want, r.result) << c.name << " " << c.n;
    }
  });
}

TEST_F(Operators, RealConversionsRoundHalfAwayFromZeroAndCast) {
  testcm::InTask([] {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
      float in;
      RTS_UI32 cls, want;
    } cases[] = {{2.5f, TYPE3_DINT, 3},
                 {-2.5f, TYPE3_DINT, static_cast<RTS_UI32>(-3)},
                 {300.0f, TYPE3_USINT, 44},
                 {90000000.0f, TYPE3_TIMEOFDAY, 3600000},
                 {nan, TYPE3_BOOL, 1},
                 {nan, TYPE3_DINT, 0},
                 {0.0f, TYPE3_BOOL, 0},
                 {-3e10f, TYPE3_DINT, 0x80000000u},
                 {200.0f, TYPE3_SINT, static_cast<RTS_UI32>(-56)},
                 {1.0f, TYPE3_REAL, 0}};
    for (const auto& c : cases) {
      Conv<float> r{c.in, c.cls, 99};
      Call("real32__to__any32", &r);
      EXPECT_EQ(c.want, r.result) << c.in << " class " << c.cls;
    }
    struct {
      RTS_UI32 in, cls;
      double result;
    } a{0xFFFFFFFFu, TYPE3_DINT, 0};
    Call("any32__to__real64", &a);
    EXPECT_EQ(-1.0, a.result);
    a = {0xFFFFFFFFu, TYPE3_UDINT, 0};
    Call("any32__to__real64", &a);
    EXPECT_EQ(4294967295.0, a.result);
    struct {
      RTS_UI64 in;
      RTS_UI32 cls;
      double result;
    } b{0x8000000000000000ull, TYPE3_ULINT, 0};
    Call("any64__to__real64", &b);
    EXPECT_EQ(9223372036854775808.0, b.result);
  });
}

TEST_F(Operators, NanInSelectionAndComparison) {
  testcm::InTask([] {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bin<float> r{nan, 1.0f, 0};
    Call("real32__min", &r);
    EXPECT_EQ(1.0f, r.result);
    r = {1.0f, nan, 0};
    Call("real32__min", &r);
    EXPECT_TRUE(std::isnan(r.result));
    Bin<float, RTS_UI8> c{nan, nan, 9};
    Call("real32__ne", &c);
    EXPECT_EQ(1, c.result);
    Call("real32__eq", &c);
    EXPECT_EQ(0, c.result);
    Call("real32__ge", &c);
    EXPECT_EQ(0, c.result);
    struct {
      float in;
      RTS_I32 result;
    } t{nan, 0};
    Call("real32__trunc", &t);
    EXPECT_EQ(INT32_MIN, t.result);
    t = {-2.9f, 0};
    Call("real32__trunc", &t);
    EXPECT_EQ(-2, t.result);
    struct {
      float in, result;
    } l{100.0f, 0};
    Call("real32__log", &l);
    EXPECT_FLOAT_EQ(2.0f, l.result);
  });
}

TEST_F(Operators, TimeCanBeFrozenAndShiftedForAWhile) {
  testcm::InTask([] {
    struct {
      RTS_UI32 result;
    } t{0};
    ASSERT_EQ(ERR_OK, SysTimeLock(5000, 1000));
    Call("get__time", &t);
    EXPECT_EQ(5000u, t.result);
    host::vclockAdvance(4000);  // one second
    Call("get__time", &t);
    EXPECT_EQ(5000u, t.result);
    host::vclockAdvance(4);
    Call("get__time", &t);
    EXPECT_EQ(SysTimeGetMs(), t.result);

    ASSERT_EQ(ERR_OK, SysTimeSet(0x10000, 0));
    Call("get__time", &t);
    EXPECT_EQ(0x10000u, t.result);
    host::vclockAdvance(4);
    Call("get__time", &t);
    EXPECT_EQ(SysTimeGetMs(), t.result);
    struct {
      RTS_UI64 result;
    } lt{0};
    Call("get__ltime", &lt);
    EXPECT_GE(lt.result / 1000000, static_cast<RTS_UI64>(SysTimeGetMs()) - 1);
  });
}

RTS_I32 g_iDivResult;
int g_iAfterDiv;
int DivideByZero(_Vx_usr_arg_t) {
  Bin<RTS_I32> r{1, 0, 55};
  Call("int32__div", &r);
  g_iDivResult = r.result;
  g_iAfterDiv = 1;
  return 0;
}

TEST_F(Operators, IecDivisionByZeroSuspendsItsTask) {
  testcm::InTask([] {
    g_iAfterDiv = 0;
    TASK_ID t = taskSpawn("tIecDiv", 90, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(DivideByZero));
    EXPECT_TRUE(taskIsSuspended(t));
    EXPECT_EQ(0, g_iAfterDiv);
    EXPECT_EQ(static_cast<RTS_UI32>(RTSEXCPT_DIVIDEBYZERO), g_ulCode);
    ASSERT_EQ(OK, taskResume(t));
    EXPECT_EQ(1, g_iAfterDiv);
    EXPECT_EQ(55, g_iDivResult);
  });
}

TEST_F(Operators, SampleFunctionBlock) {
  testcm::InTask([] {
    static RTS_UI8 inst[28];
    struct {
      RTS_UI32 unused;
      Ptr32<RTS_UI8> p;
    } init{0, {}};
    init.p.set(inst);
    Call("fubextern__init", &init);
    RTS_I16 a;
    memcpy(&a, inst + 4, 2);
    EXPECT_EQ(111, a);
    EXPECT_EQ(1, inst[11]);
    struct {
      Ptr32<RTS_UI8> p;
    } body{init.p};
    Call("fubextern__main", &body);
    RTS_I32 v1;
    memcpy(&v1, inst + 16, 4);
    EXPECT_EQ(199, v1);
    EXPECT_EQ(1, inst[10]);  // A < B
    EXPECT_EQ(0, inst[12]);  // C < A
  });
}

}  // namespace
