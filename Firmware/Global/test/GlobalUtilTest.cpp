// The check word, the containers, the exception and the small helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CRC.h"
#include "Global.h"
#include "GlobalArray.h"
#include "GlobalCollectableTwoInt32.h"
#include "GlobalException.h"
#include "GlobalMath.h"
#include "GlobalStack.h"
#include "kernelHost.h"
#include "taskLib.h"

namespace {

TEST(CL_CRC, OneFeedbackStepPerByte) {
  struct Case {
    std::vector<unsigned char> bytes;
    uint16_t uwCrc;
  };
  const Case cases[] = {
      {{}, 0x0000},
      {{0x5A}, 0x005A},
      {{0x61, 0x62, 0x63}, 0xA123},
      {{0x80, 0x00}, 0x8100},
      {{0x80, 0x00, 0x01}, 0x8204},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CL_CRC(c.bytes.data(), static_cast<unsigned>(c.bytes.size())).GetCRC(), c.uwCrc) << c.bytes.size();
  EXPECT_EQ(CL_CRC(nullptr, 4).GetCRC(), 0);
}

// The step as the maker defines it, byte by byte.
uint16_t StepwiseCrc(const std::vector<unsigned char>& v) {
  if (v.empty()) return 0;
  uint16_t w = v[0];
  for (size_t k = 1; k < v.size(); ++k) {
    uint16_t t = static_cast<uint16_t>(w << 1);
    if (w & 0x8000) t ^= 0x8005;
    w = static_cast<uint16_t>(t ^ ((v[k - 1] << 8) | v[k]));
  }
  return w;
}

TEST(CL_CRC, EveryLengthGivesTheStepwiseValue) {
  srand(7);
  for (size_t n = 0; n < 300; n++) {
    for (int round = 0; round < 4; round++) {
      std::vector<unsigned char> v(n);
      for (unsigned char& b : v) b = round == 0 ? 0xFF : static_cast<unsigned char>(rand());
      EXPECT_EQ(CL_CRC(v.data(), static_cast<unsigned>(n)).GetCRC(), StepwiseCrc(v)) << n << " " << round;
    }
  }
}

TEST(CL_GlobalArray, GrowsInStepsOf25AndGivesZeroPastTheCount) {
  CL_GlobalArray<int> array;
  EXPECT_EQ(array.GetMaxEntries(), 25u);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(array += i + 1, 0);
  EXPECT_EQ(array.GetMaxEntries(), 25u);
  EXPECT_EQ(array += 26, 0);
  EXPECT_EQ(array.GetMaxEntries(), 50u);
  EXPECT_EQ(array.GetCount(), 26u);
  for (uint32_t i = 0; i < 26; ++i) EXPECT_EQ(array[i], static_cast<int>(i + 1));
  EXPECT_EQ(array[26], 0);
  EXPECT_EQ(array[0xFFFFFFFF], 0);
  array.DeleteWithoutObjects();
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetMaxEntries(), 25u);
}

TEST(CL_GlobalArray, DeleteWithAllObjectsReleasesTheElements) {
  CL_GlobalArray<void*> array;
  for (int i = 0; i < 30; ++i) array += malloc(16);
  EXPECT_EQ(array[30], nullptr);
  array.DeleteWithAllObjects();
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_EQ(array.GetMaxEntries(), 25u);
}

TEST(TC_GlobalStack, GrowsByItsStepAndPopsInReverse) {
  TC_GlobalStack<int> stack;
  EXPECT_TRUE(stack.isEmpty());
  for (int i = 0; i < 41; ++i) stack.Push(i);
  EXPECT_EQ(stack.getNumberOfElements(), 41u);
  EXPECT_EQ(stack.getCapacity(), 60u);
  EXPECT_EQ(stack.Top(), 40);
  for (int i = 40; i >= 0; --i) EXPECT_EQ(stack.Pop(), i);
  EXPECT_TRUE(stack.isEmpty());
  // An empty stack reads nothing below its storage.
  EXPECT_EQ(stack.Pop(), 0);
  EXPECT_EQ(stack.Top(), 0);
  EXPECT_EQ(stack.getNumberOfElements(), 0u);
}

TEST(TC_GlobalStack, OptimizeLeavesCountPlusStep) {
  TC_GlobalStack<void*> stack(20);
  for (int i = 0; i < 5; ++i) stack.Push(&stack);
  EXPECT_TRUE(stack.optimize());
  EXPECT_EQ(stack.getCapacity(), 25u);
  EXPECT_EQ(stack.getNumberOfElements(), 5u);
}

std::string shown(CL_GlobalException& e) {
  testing::internal::CaptureStdout();
  e.Show();
  return testing::internal::GetCapturedStdout();
}

TEST(CL_GlobalException, ShowsOnlyWhatWasGiven) {
  CL_GlobalException text("index out of range");
  EXPECT_EQ(shown(text),
            "GlobalException..........................................\n"
            "Description   =index out of range\n"
            "Line          =-1\n");
  CL_GlobalException full(-1, "OutOfMemory", "void f()", 42, "more");
  CL_GlobalException copy = full;
  EXPECT_EQ(shown(copy),
            "GlobalException..........................................\n"
            "ErrorNumber   =-1\n"
            "Description   =OutOfMemory\n"
            "PrettyFunction=void f()\n"
            "Message       =more\n"
            "Line          =42\n");
  CL_GlobalException none;
  EXPECT_EQ(shown(none), "GlobalException..........................................\nLine          =0\n");
  EXPECT_EQ(none.GetDescription(), nullptr);
}

TEST(CL_GlobalMath, DecimalDigitsReadAsHexadecimal) {
  struct Case {
    uint32_t ulIn, ulOut;
  };
  const Case cases[] = {{0, 0}, {10, 0x10}, {1234, 0x1234}, {99999999, 0x99999999}};
  for (const Case& c : cases) EXPECT_EQ(CL_GlobalMath::ConvertDecToHex(c.ulIn), c.ulOut) << c.ulIn;
}

TEST(CL_GlobalCollectableTwoInt32, ComparesAndComesFromTheFactory) {
  CL_GlobalCollectableTwoInt32 a(2, 1), b(1, 2), c(2, 2), d(1, 1);
  EXPECT_EQ(a.compareTo(1, 2), -1);
  EXPECT_EQ(c.compareTo(1, 1), 1);
  EXPECT_EQ(c.compareTo(2, 2), 0);
  EXPECT_EQ(b.compareTo(&a), -1);
  EXPECT_EQ(d.compareTo(&c), 1);
  EXPECT_TRUE(a.isEqual(a.copy()));
  EXPECT_FALSE(a.isEqual(&b));
  RWCollectable* p = RWFactoryCreate(12209);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->isA(), 12209);
  EXPECT_EQ(static_cast<CL_GlobalCollectableTwoInt32*>(p)->compareTo(0, 0), 0);
  EXPECT_EQ(RWFactoryCreate(12210), nullptr);
  struct Other : CL_GlobalCollectableTwoInt32 {
    RWClassID isA() const override { return 1; }
  } other;
  EXPECT_EQ(a.compareTo(&other), -3);
  EXPECT_FALSE(d.isEqual(&other));
  CL_GlobalCollectableTwoInt32 e(2, 1);
  EXPECT_EQ(a.hash(), e.hash());
  delete p;
}

TEST(Global, AssertSuspendsOnlyTheFailingTask) {
  EXPECT_EQ(g_lHwAdrBaseKel7, 0u);
  host::runInTaskFn([] {
    TASK_ID t = taskSpawn("tAssert", 90, 0, 16384, reinterpret_cast<FUNCPTR>(+[](long) {
      _assert_suspend("assertion failed\n");
      return 0;
    }));
    ASSERT_NE(t, TASK_ID_ERROR);
    host::vclockAdvance(2);
    EXPECT_TRUE(taskIsSuspended(t));
    taskDelete(t);
  });
}

}  // namespace
