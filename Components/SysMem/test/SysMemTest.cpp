// Heap memory under component names, the readable-range probe, the byte
// reversal table and the IEC-only byte-block functions.
#include "SysMem.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "TestCM.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

template <class R>
void Call(const char* pszName, R* pRecord) {
  EXPECT_TRUE(testcm::CallExport(CMPID_SysMem, pszName, pRecord)) << pszName;
}

class SysMemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testcm::InTask([] {
      testcm::Reset();
      ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry}));
      testcm::CallHook(CH_INIT_SYSTEM);
    });
  }
};

TEST_F(SysMemTest, AllocOfZeroBytesIsNullAndLeavesTheResult) {
  testcm::InTask([&] {
    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, SysMemAllocData("CmpA", 0, &r));
    EXPECT_EQ(77u, r);
    EXPECT_EQ(nullptr, SysMemAllocCode("CmpA", 0, &r));
    EXPECT_EQ(77u, r);
  });
}

TEST_F(SysMemTest, AllocIsZeroFilledAndFreeChecksItsArgument) {
  testcm::InTask([&] {
    RTS_RESULT r = 77;
    auto* p = static_cast<RTS_UI8*>(SysMemAllocData("CmpA", 1000, &r));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(0, p[i]) << i;
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", p));
    EXPECT_EQ(ERR_PARAMETER, SysMemFreeData("CmpA", nullptr));
  });
}

// Zeroing a large block takes the processor for many page faults: a
// higher task readied meanwhile (here by its delay's tick) takes it over
// before the block is handed out, not after.
std::atomic<bool> s_bHighRan{false};
std::atomic<int> s_iHighRanFirst{-1};

void HighTask() {
  taskDelay(2);
  s_bHighRan = true;
}

void AllocTask() {
  void* p = SysMemAllocData("CmpA", 64u << 20, nullptr);
  s_iHighRanFirst = s_bHighRan ? 1 : 0;
  bool bZero = p != nullptr;
  for (size_t i = 0; bZero && i < (64u << 20); i += 4096) bZero = static_cast<RTS_UI8*>(p)[i] == 0;
  EXPECT_TRUE(bZero);
  if (p != nullptr) SysMemFreeData("CmpA", p);
}

TEST_F(SysMemTest, AHigherTaskReadiedWhileALargeBlockIsZeroedRunsBeforeItIsHandedOut) {
  s_bHighRan = false;
  s_iHighRanFirst = -1;
  testcm::InTask([&] {
    ASSERT_NE(TASK_ID_ERROR, taskSpawn("tHigh", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(HighTask)));
    ASSERT_NE(TASK_ID_ERROR, taskSpawn("tAlloc", 200, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(AllocTask)));
    for (int i = 0; i < 50 && s_iHighRanFirst < 0; i++) host::vclockAdvance(1);
  });
  EXPECT_TRUE(s_bHighRan);
  EXPECT_EQ(1, s_iHighRanFirst.load());
}

TEST_F(SysMemTest, ReallocKeepsTheContents) {
  testcm::InTask([&] {
    auto* p = static_cast<char*>(SysMemAllocData("CmpA", 16, nullptr));
    ASSERT_NE(nullptr, p);
    strcpy(p, "kept");
    RTS_RESULT r = 77;
    auto* q = static_cast<char*>(SysMemReallocData("CmpA", p, 100000, &r));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_STREQ("kept", q);
    // Resizing to nothing still gives a block the caller owns and frees.
    q = static_cast<char*>(SysMemReallocData("CmpA", q, 0, &r));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", q));

    r = 77;
    EXPECT_EQ(nullptr, SysMemReallocData("CmpA", nullptr, 10, &r));
    EXPECT_EQ(77u, r);
  });
}

TEST_F(SysMemTest, HeapRefusalGivesNullAndOutOfMemory) {
  testcm::InTask([&] {
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(nullptr, SysMemAllocData("CmpA", static_cast<RTS_SIZE>(1) << 40, &r));
    EXPECT_EQ(ERR_NOMEMORY, r);
    auto* p = SysMemAllocData("CmpA", 8, nullptr);
    r = ERR_OK;
    EXPECT_EQ(nullptr, SysMemReallocData("CmpA", p, static_cast<RTS_SIZE>(1) << 40, &r));
    EXPECT_EQ(ERR_NOMEMORY, r);
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", p));  // the old block was kept
  });
}

int s_iHalts = 0;
void CountHalt() { s_iHalts++; }

// Sizes from outside: refused with out-of-memory while the heap keeps its
// reserve, without a word to the hook that halts the board; what is given
// is zeroed and freed as any block.
TEST_F(SysMemTest, OutsideSizesAreRefusedWithoutTheOutOfMemoryHook) {
  testcm::InTask([&] {
    s_iHalts = 0;
    lowmem::heapSetObserver(nullptr, CountHalt);
    const RTS_SIZE aSizes[] = {0x7FFFFFF0u, 0x7FFFFFFFu, 0xFFFFFFFFu,
                               lowmem::heapFree() - SYSMEM_OUTSIDE_RESERVE / 2};
    for (RTS_SIZE ul : aSizes) {
      RTS_RESULT r = ERR_OK;
      EXPECT_EQ(nullptr, SysMemTryAllocData("CmpA", ul, &r)) << ul;
      EXPECT_EQ(ERR_NOMEMORY, r) << ul;
      r = ERR_OK;
      EXPECT_EQ(nullptr, SysMemAllocCodeArea("CmpA", ul, &r)) << ul;
      EXPECT_EQ(ERR_NOMEMORY, r) << ul;
    }
    RTS_RESULT r = 77;
    auto* p = static_cast<RTS_UI8*>(SysMemTryAllocData("CmpA", 100000, &r));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    for (int i = 0; i < 100000; i += 997) ASSERT_EQ(0, p[i]) << i;
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", p));
    lowmem::heapSetObserver(nullptr, nullptr);
    EXPECT_EQ(0, s_iHalts);
  });
}

TEST_F(SysMemTest, NoAreasOnThisTarget) {
  testcm::InTask([&] {
    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, SysMemAllocArea("CmpA", 1, 100, &r));
    EXPECT_EQ(77u, r);
    EXPECT_EQ(ERR_FAILED, SysMemFreeArea("CmpA", &r));
    void* pCode = SysMemAllocCode("CmpA", 64, &r);
    EXPECT_NE(nullptr, pCode);
    EXPECT_EQ(77u, r);
    EXPECT_EQ(ERR_OK, SysMemFreeCode("CmpA", pCode));
    EXPECT_EQ(ERR_OK, SysMemFreeCode("CmpA", nullptr));
  });
}

int RunCode(_Vx_usr_arg_t p) {
  reinterpret_cast<void (*)()>(p)();
  return 0;
}

// A task standing in an endless loop of IEC code loses the processor to a
// higher one at the tick and can be deleted: only code in a registered
// code area is preempted at once.
TEST_F(SysMemTest, ACodeAreaRunsAndATaskLoopingInItIsPreemptedAndDeleted) {
  testcm::InTask([&] {
    RTS_RESULT r = 77;
    auto* p = static_cast<RTS_UI8*>(SysMemAllocCodeArea("CmpApp", 5000, &r));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    for (int i = 0; i < 8192; i++) ASSERT_EQ(p[i], 0) << i;
    p[0] = 0xEB;  // jmp $
    p[1] = 0xFE;
    TASK_ID busy = taskSpawn("tIecLoop", 200, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(RunCode),
                             reinterpret_cast<_Vx_usr_arg_t>(p));
    ASSERT_NE(busy, TASK_ID_ERROR);
    ULONG t0 = tickGet();
    host::vclockAdvance(5);
    WIND_TCB* tcb = taskTcb(busy);
    ASSERT_NE(tcb, nullptr);
    auto pc = reinterpret_cast<uintptr_t>(tcb->regs.pc);
    EXPECT_GE(pc, reinterpret_cast<uintptr_t>(p));
    EXPECT_LT(pc, reinterpret_cast<uintptr_t>(p) + 8192);
    EXPECT_GE(tickGet(), t0 + 5);
    EXPECT_EQ(taskDelete(busy), OK);
    EXPECT_EQ(ERR_OK, SysMemFreeCodeArea("CmpApp", p));
    EXPECT_EQ(ERR_PARAMETER, SysMemFreeCodeArea("CmpApp", p)) << "freed already";
    int iLocal = 0;
    EXPECT_EQ(ERR_PARAMETER, SysMemFreeCodeArea("CmpApp", &iLocal));
    EXPECT_EQ(nullptr, SysMemAllocCodeArea("CmpApp", 0, &r));
    EXPECT_EQ(ERR_NOMEMORY, r);
  });
}

TEST_F(SysMemTest, IsValidPointerProbesFirstAndLastByte) {
  testcm::InTask([&] {
    long page = sysconf(_SC_PAGESIZE);
    auto* p = static_cast<RTS_UI8*>(
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(p));
    ASSERT_EQ(0, mprotect(p + page, page, PROT_NONE));
    RTS_UI8* last = p + page - 1;
    struct {
      void* ptr;
      RTS_SIZE size;
      RTS_RESULT expected;
    } const cases[] = {
        {nullptr, 4, ERR_PARAMETER},
        {p, static_cast<RTS_SIZE>(page), ERR_OK},
        {p, static_cast<RTS_SIZE>(page) + 1, ERR_FAILED},  // last byte on the guard page
        {last, 1, ERR_OK},                                  // size 1 probes one byte only
        {last, 2, ERR_FAILED},
        {p + page, 1, ERR_FAILED},
        {p, ~static_cast<RTS_SIZE>(0), ERR_FAILED},  // wraps around
    };
    for (const auto& c : cases) {
      EXPECT_EQ(c.expected, SysMemIsValidPointer(c.ptr, c.size, 0)) << c.ptr << " " << c.size;
      EXPECT_EQ(c.expected, SysMemIsValidPointer(c.ptr, c.size, 1)) << "write flag is not used";
    }
    munmap(p, 2 * page);
  });
}

TEST_F(SysMemTest, ForceSwapReversesEachElement) {
  testcm::InTask([&] {
    struct {
      int size;
      int count;
      int expected;
      RTS_UI8 after[8];
    } const cases[] = {
        {2, 2, 4, {0x22, 0x11, 0x44, 0x33, 0x55, 0x66, 0x77, 0x88}},
        {4, 1, 4, {0x44, 0x33, 0x22, 0x11, 0x55, 0x66, 0x77, 0x88}},
        {8, 1, 8, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {3, 1, -1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {1, 1, -1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {6, 1, -1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {6, 0, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {10, 0, -1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {0, 1, -1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    for (const auto& c : cases) {
      RTS_UI8 buf[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
      EXPECT_EQ(c.expected, SysMemForceSwap(buf, c.size, c.count)) << c.size << "x" << c.count;
      EXPECT_EQ(0, memcmp(buf, c.after, 8)) << c.size << "x" << c.count;
      EXPECT_EQ(0, SysMemSwap(buf, c.size, c.count));
    }
  });
}

TEST_F(SysMemTest, ExportsInOrderAndStopAtFirstRefusal) {
  testcm::InTask([&] {
    RTS_RESULT r = ERR_FAILED;
    auto offers = testcm::Exports(CMPID_SysMem, &r);
    EXPECT_EQ(ERR_OK, r);
    const char* names[] = {"sysmemallocdata", "sysmemreallocdata", "sysmemfreedata",
                           "sysmemallocarea", "sysmemfreearea",    "sysmemalloccode",
                           "sysmemfreecode",  "sysmemisvalidpointer", "sysmemswap",
                           "sysmemforceswap", "sysmemcpy",         "sysmemmove",
                           "sysmemcmp",       "sysmemset"};
    ASSERT_EQ(std::size(names), offers.size());
    for (size_t i = 0; i < offers.size(); i++) {
      EXPECT_EQ(names[i], offers[i].name);
      EXPECT_EQ(1, offers[i].ext);
      EXPECT_EQ(0u, offers[i].sig);
    }
    testcm::FailOfferAfter(3);
    EXPECT_EQ(3u, testcm::Exports(CMPID_SysMem, &r).size());
    EXPECT_EQ(ERR_FAILED, r);
    testcm::FailOfferAfter(-1);
  });
}

// The IEC records hold 32-bit pointers: the data lives on the low heap.
TEST_F(SysMemTest, IecByteBlockFunctions) {
  testcm::InTask([&] {
    auto* buf = static_cast<RTS_UI8*>(SysMemAllocData("CmpA", 64, nullptr));
    ASSERT_NE(nullptr, buf);

    // Compare: first differing byte as unsigned.
    buf[0] = 0x01;
    buf[1] = 0xFF;
    sysmemcmp_struct cmp{};
    cmp.pBuffer1.set(buf);
    cmp.pBuffer2.set(buf + 1);
    cmp.ulCount = 1;
    Call("sysmemcmp", &cmp);
    EXPECT_EQ(-1, cmp.SysMemCmp);
    cmp.pBuffer1.set(buf + 1);
    cmp.pBuffer2.set(buf);
    Call("sysmemcmp", &cmp);
    EXPECT_EQ(1, cmp.SysMemCmp);
    cmp.ulCount = 0;
    Call("sysmemcmp", &cmp);
    EXPECT_EQ(0, cmp.SysMemCmp);

    // Copy upwards byte by byte: an overlapping copy repeats the pattern.
    memcpy(buf, "ab\0\0\0\0\0\0", 8);
    sysmemcpy_struct cpy{};
    cpy.pDest.set(buf + 2);
    cpy.pSrc.set(buf);
    cpy.ulCount = 6;
    Call("sysmemcpy", &cpy);
    EXPECT_EQ(0, memcmp(buf, "abababab", 8));
    EXPECT_EQ(cpy.pDest.raw(), cpy.SysMemCpy.raw());

    // Move keeps overlapping ranges intact.
    memcpy(buf, "abcdefgh", 8);
    sysmemmove_struct mv{};
    mv.pDest.set(buf + 2);
    mv.pSrc.set(buf);
    mv.ulCount = 6;
    Call("sysmemmove", &mv);
    EXPECT_EQ(0, memcmp(buf, "ababcdef", 8));
    EXPECT_EQ(mv.pDest.raw(), mv.SysMemMove.raw());

    // Set reads the byte from the low byte of its slot.
    sysmemset_struct set{};
    set.pDest.set(buf);
    reinterpret_cast<RTS_UI32*>(&set)[1] = 0xFFFFFF5Au;
    set.ulCount = 4;
    Call("sysmemset", &set);
    EXPECT_EQ(0, memcmp(buf, "ZZZZcdef", 8));
    EXPECT_EQ(set.pDest.raw(), set.SysMemSet.raw());

    // A null range with a count is refused, not faulted on.
    sysmemcpy_struct bad{};
    bad.pSrc.set(buf);
    bad.ulCount = 4;
    Call("sysmemcpy", &bad);
    EXPECT_EQ(0u, bad.SysMemCpy.raw());

    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", buf));
  });
}

TEST_F(SysMemTest, IecAllocAndFree) {
  testcm::InTask([&] {
    static const char s_szName[] = "IecApp";
    static RTS_RESULT s_r;
    s_r = 77;
    sysmemallocdata_struct a{};
    a.pszComponentName.set(s_szName);
    a.ulSize = 32;
    a.pResult.set(&s_r);
    Call("sysmemallocdata", &a);
    ASSERT_NE(0u, a.SysMemAllocData.raw());
    EXPECT_EQ(ERR_OK, s_r);

    sysmemforceswap_struct sw{};
    auto* p = static_cast<RTS_UI8*>(a.SysMemAllocData.get());
    p[0] = 1;
    p[1] = 2;
    sw.pbyBuffer.set(p);
    sw.iSize = 2;
    sw.iCount = 1;
    Call("sysmemforceswap", &sw);
    EXPECT_EQ(2, sw.SysMemForceSwap);
    EXPECT_EQ(2, p[0]);

    sysmemfreedata_struct f{};
    f.pszComponentName.set(s_szName);
    f.pData = a.SysMemAllocData;
    Call("sysmemfreedata", &f);
    EXPECT_EQ(ERR_OK, f.SysMemFreeData);
  });
}

TEST_F(SysMemTest, ObjectAnswersItsInterface) {
  testcm::InTask([&] {
    ISysMem* pI = testcm::Get<ISysMem>(CLASSID_CSysMem, ITFID_ISysMem);
    ASSERT_NE(nullptr, pI);
    void* p = pI->ISysMemAllocData("CmpA", 10, nullptr);
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, pI->ISysMemFreeData("CmpA", p));
    RTS_UI8 b4[4] = {1, 2, 3, 4};
    EXPECT_EQ(4, pI->ISysMemForceSwap(b4, 4, 1));
    EXPECT_EQ(4, b4[0]);
  });
}

}  // namespace
