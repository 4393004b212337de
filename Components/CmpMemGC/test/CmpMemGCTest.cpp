// The memory tracker alone (records, guards, the overwrite message, the
// garbage report) and with the memory component: tracked allocations
// once the tracker runs, older blocks as plain heap blocks.
#include "CmpMemGC.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "SysMem.h"
#include "SysOut.h"
#include "SysSem.h"
#include "TestCM.h"

namespace {

std::string g_out;
// Collects the printed text in g_out, cut at 511 characters a call. The reference counts are
// constant because the one static object is never deleted through them.
struct ConsoleDouble final : public ISysOut {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT* r) override {
    if (r != nullptr) *r = ERR_OK;
    return this;
  }
  RTS_RESULT ISysOutPrintf(const char* pszFormat, ...) override {
    va_list args;
    va_start(args, pszFormat);
    RTS_RESULT r = ISysOutVPrintf(pszFormat, args);
    va_end(args);
    return r;
  }
  RTS_RESULT ISysOutVPrintf(const char* pszFormat, va_list args) override {
    char sz[512];
    vsnprintf(sz, sizeof sz, pszFormat, args);
    g_out += sz;
    return ERR_FAILED;
  }
  RTS_RESULT ISysOutDebug(const char*, ...) override { return ERR_OK; }
  RTS_RESULT ISysOutDebugArg(const char*, va_list) override { return ERR_FAILED; }
};
ConsoleDouble g_console;
IBase* CreateConsole(CLASSID, RTS_RESULT*) { return &g_console; }

GARBAGE_COLLECTOR* Head() {
  GARBAGE_COLLECTOR* p = nullptr;
  MemGCGetHead(&p);
  return p;
}

class MemGC : public ::testing::Test {
 protected:
  // The system components start without the tracker; it is loaded from
  // the settings and taken into use at CH_INIT.
  void SetUp() override {
    testcm::InTask([this] {
      testcm::Reset();
      testcm::AddClass(CLASSID_CSysOut, CreateConsole);
      ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry}));
      testcm::CallHook(CH_INIT_SYSTEM);
      m_pBefore = static_cast<char*>(SysMemAllocData("Early", 64, nullptr));
      strcpy(m_pBefore, "before");
      ASSERT_EQ(ERR_OK, testcm::Load({CmpMemGC__Entry}));
      testcm::CallHook(CH_INIT);
      testcm::CallHook(CH_INIT2);
      // The list head is a static that lives across tests, so a block left by an earlier one would
      // show here.
      ASSERT_EQ(nullptr, Head());
    });
    g_out.clear();
  }
  // After the report test CH_EXIT2 comes here a second time; DeleteLock returns at once when the
  // lock is gone.
  void TearDown() override {
    testcm::InTask([] {
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      EXPECT_EQ(nullptr, Head()) << "a test left tracked blocks";
    });
  }
  char* m_pBefore = nullptr;
};

// A request for 100 bytes takes 152: 48 for the record, whose last 4 bytes are the leading guard,
// then the owner's 100, then 4 for the trailing guard.
TEST_F(MemGC, SizesAndLayoutOfATrackedBlock) {
  testcm::InTask([] {
    EXPECT_EQ(52u, MemGCGetSize(0));
    EXPECT_EQ(152u, MemGCGetSize(100));
    // A value the calls are not expected to produce, so the check on r shows that it was written.
    RTS_RESULT r = 77;
    auto* p = static_cast<RTS_UI8*>(SysMemAllocData("CmpA", 100, &r));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    for (int i = 0; i < 100; i++) ASSERT_EQ(0, p[i]);
    GARBAGE_COLLECTOR* e = MemGCFindEntry(p);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(Head(), e);
    EXPECT_EQ(p, reinterpret_cast<RTS_UI8*>(e) + 48);
    EXPECT_EQ(p, MemGCGetMemBlock(e));
    EXPECT_STREQ("CmpA", e->szComponentName);
    EXPECT_EQ(108u, e->ulSize);
    const RTS_UI8* alloc = reinterpret_cast<RTS_UI8*>(e);
    const RTS_UI8 lead[4] = {0xBB, 0xAA, 0xBB, 0xAA};
    const RTS_UI8 trail[4] = {0xFF, 0xEE, 0xFF, 0xEE};
    EXPECT_EQ(0, memcmp(alloc + 44, lead, 4));
    // 48 + 100 = 148 is the first byte behind the owner's data.
    EXPECT_EQ(0, memcmp(alloc + 148, trail, 4));
    EXPECT_EQ(ERR_OK, MemGCCheckBoundsAll());
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", p));
    EXPECT_EQ(nullptr, Head());
    EXPECT_EQ(nullptr, MemGCGetMemBlock(nullptr));
    EXPECT_EQ(ERR_PARAMETER, MemGCGetHead(nullptr));
    EXPECT_EQ("", g_out);
  });
}

TEST_F(MemGC, OverwrittenGuardIsReportedAndTheMemoryKept) {
  testcm::InTask([] {
    // Offset 100 hits the first byte of the trailing guard, -1 the last byte of the leading guard
    // and -4 its first. The value 0x55 occurs in neither guard, so one write is enough.
    struct {
      int offset;  // of the damaging write, from the owner's block
      const char* name;
    } const cases[] = {{100, "CmpAfter"}, {-1, "CmpBefore"}, {-4, "CmpLead"}};
    for (const auto& c : cases) {
      g_out.clear();
      auto* p = static_cast<RTS_UI8*>(SysMemAllocData(c.name, 100, nullptr));
      ASSERT_NE(nullptr, p);
      p[c.offset] = 0x55;
      EXPECT_EQ(ERR_MEMORYOVERWRITE, MemGCCheckBoundsAll());
      EXPECT_EQ("", g_out);  // the check alone prints nothing
      EXPECT_EQ(ERR_MEMORYOVERWRITE, SysMemFreeData(c.name, p));
      EXPECT_EQ(std::string("*** Memory overwrite detected: Cmp=<") + c.name + ">, Size=108 ***\n",
                g_out);
      EXPECT_EQ(nullptr, MemGCFindEntry(p));  // unlinked all the same
      EXPECT_EQ(ERR_OK, MemGCCheckBoundsAll());
    }
  });
}

TEST_F(MemGC, UntrackedAddressesAndLongNames) {
  testcm::InTask([] {
    static RTS_UI8 s_block[200];
    RTS_RESULT r = 77;
    // Nothing is tracked yet: the pointer comes back as it was, not moved down by 48.
    EXPECT_EQ(s_block + 48, MemGCRemove("x", s_block + 48, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(nullptr, MemGCFindEntry(s_block + 48));

    // 40 characters, of which the record keeps the first 31 and a terminating zero.
    const char* psz40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    void* p = MemGCAdd(psz40, s_block, sizeof s_block);
    EXPECT_EQ(s_block + 48, p);
    EXPECT_STREQ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", Head()->szComponentName);
    // The owner's part of the 200 bytes is 200 - 52 = 148, and the two guards make it 156.
    EXPECT_EQ(200u - 44u, Head()->ulSize);
    // A null name is accepted because MemGCRemove does not use that parameter.
    EXPECT_EQ(s_block, MemGCRemove(nullptr, p, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(nullptr, MemGCAdd("x", s_block, 51));  // no room for record and guards
    EXPECT_EQ(nullptr, MemGCAdd("x", nullptr, 100));
  });
}

TEST_F(MemGC, GarbageReportListsLiveBlocksOldestFirst) {
  testcm::InTask([] {
    void* a = SysMemAllocData("CmpFirst", 10, nullptr);
    void* b = SysMemAllocData("CmpSecond", 20, nullptr);
    void* c = SysMemAllocData("CmpThird", 30, nullptr);
    // Freeing the middle block makes the unlink join its two neighbours, so the report must run
    // from the first straight to the third.
    SysMemFreeData("CmpSecond", b);
    testcm::CallHook(CH_EXIT2, 0, 0, true);
    // Drops anything printed during CH_EXIT2, so the comparison covers the report alone.
    g_out.clear();
    testcm::CallHook(CH_MEMORY_REPORT);
    char expect[256];
    // The sizes are the owner's: the records hold 18 and 38, and the report takes off 8.
    snprintf(expect, sizeof expect,
             "**** Garbage memory found: Cmp=<CmpFirst>, pMem=0x%lx, Size=10 ***\n"
             "**** Garbage memory found: Cmp=<CmpThird>, pMem=0x%lx, Size=30 ***\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(a)),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(c)));
    EXPECT_EQ(expect, g_out);
    // After the lock is gone the list is used unlocked.
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpFirst", a));
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpThird", c));
  });
}

// A resize of the early block must keep its content and must not turn it into a tracked one, and
// neither the resize nor the free may print a message.
TEST_F(MemGC, BlocksFromBeforeTheTrackerArePlainHeapBlocks) {
  testcm::InTask([this] {
    EXPECT_EQ(nullptr, MemGCFindEntry(m_pBefore));
    RTS_RESULT r = 77;
    char* p = static_cast<char*>(SysMemReallocData("Early", m_pBefore, 4096, &r));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_STREQ("before", p);
    EXPECT_EQ(nullptr, MemGCFindEntry(p));  // still a plain block
    EXPECT_EQ(ERR_OK, SysMemFreeData("Early", p));
    EXPECT_EQ("", g_out);  // never reported as an error
  });
}

// With the tracker in use, only what it tracks (or what was allocated
// before it came) reaches the heap: a second free, a made-up address and
// a block once reported overwritten are refused with 2.
TEST_F(MemGC, FreeOfABlockTheTrackerDoesNotKnowIsRefused) {
  testcm::InTask([this] {
    static RTS_UI8 s_static[64];
    void* p = SysMemAllocData("CmpOwner", 32, nullptr);
    ASSERT_NE(nullptr, p);
    auto* q = static_cast<RTS_UI8*>(SysMemAllocData("CmpDamaged", 32, nullptr));
    ASSERT_NE(nullptr, q);
    // The owner has 32 bytes, so index 32 is the first byte of the trailing guard.
    q[32] = 0x55;
    RTS_RESULT r = 77;
    // The rows depend on their order: p, q and m_pBefore each give their own result first and are
    // refused when they come again. The name passed is CmpOwner throughout, also for the block
    // allocated as CmpDamaged, since the tracker finds entries by address alone.
    struct Case {
      void* pBlock;
      RTS_RESULT result;
    } cases[] = {
        {p, ERR_OK},           {p, ERR_PARAMETER},         {s_static + 16, ERR_PARAMETER},
        {q, ERR_MEMORYOVERWRITE}, {q, ERR_PARAMETER},      {m_pBefore, ERR_OK},
        {m_pBefore, ERR_PARAMETER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, SysMemFreeData("CmpOwner", c.pBlock)) << c.pBlock;
    // The table's first row has freed p, so a resize must refuse it just as the second free was
    // refused.
    EXPECT_EQ(nullptr, SysMemReallocData("CmpOwner", p, 64, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(nullptr, SysMemReallocData("CmpOwner", s_static + 16, 64, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(ERR_OK, MemGCCheckBoundsAll());
  });
}

TEST_F(MemGC, ResizeKeepsTrackingAlsoWhenTheHeapRefuses) {
  testcm::InTask([] {
    char* p = static_cast<char*>(SysMemAllocData("CmpOwner", 16, nullptr));
    strcpy(p, "content");
    RTS_RESULT r = 77;
    char* q = static_cast<char*>(SysMemReallocData("CmpOwner", p, 5000, &r));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_STREQ("content", q);
    ASSERT_NE(nullptr, MemGCFindEntry(q));
    EXPECT_EQ(5008u, MemGCFindEntry(q)->ulSize);

    // Reset so that ERR_NOMEMORY can only come from the refused call.
    r = ERR_OK;
    // More than the record's 32-bit size field can hold. The refused resize must leave the old
    // block linked under its first name and not rename it to CmpOther.
    EXPECT_EQ(nullptr, SysMemReallocData("CmpOther", q, static_cast<RTS_SIZE>(1) << 40, &r));
    EXPECT_EQ(ERR_NOMEMORY, r);
    GARBAGE_COLLECTOR* e = MemGCFindEntry(q);
    ASSERT_NE(nullptr, e);  // the old block stays tracked, under its owner
    EXPECT_STREQ("CmpOwner", e->szComponentName);
    EXPECT_EQ(5008u, e->ulSize);
    EXPECT_STREQ("content", q);
    EXPECT_EQ(ERR_OK, MemGCCheckBoundsAll());
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpOwner", q));
  });
}

// Loading the tracker is not enough: blocks stay plain until CH_COMPONENT_INITIALISED names it.
// The lower-case name is accepted, so case does not count in that comparison.
TEST(MemGCUse, TakenIntoUseWhenInitialisedAtRunTime) {
  testcm::InTask([] {
    testcm::Reset();
    testcm::AddClass(CLASSID_CSysOut, CreateConsole);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry}));
    testcm::CallHook(CH_INIT_SYSTEM);
    testcm::CallHook(CH_INIT);
    ASSERT_EQ(ERR_OK, testcm::Load({CmpMemGC__Entry}));
    void* pPlain = SysMemAllocData("CmpA", 8, nullptr);
    EXPECT_EQ(nullptr, MemGCFindEntry(pPlain));
    testcm::CallHook(CH_COMPONENT_INITIALISED, reinterpret_cast<RTS_UINTPTR>("CmpOther"));
    void* pStill = SysMemAllocData("CmpA", 8, nullptr);
    EXPECT_EQ(nullptr, MemGCFindEntry(pStill));
    testcm::CallHook(CH_COMPONENT_INITIALISED, reinterpret_cast<RTS_UINTPTR>("cmpmemgc"));
    void* pTracked = SysMemAllocData("CmpA", 8, nullptr);
    EXPECT_NE(nullptr, MemGCFindEntry(pTracked));
    // With the tracker in use, the free must still succeed for the two plain blocks as well as for
    // the tracked one.
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", pPlain));
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", pStill));
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", pTracked));
    EXPECT_EQ(nullptr, Head());
  });
}

// Loaded together with the system components, the tracker records blocks right after
// CH_INIT_SYSTEM. CH_INIT2 has not been sent, so the list is used without a lock here.
TEST(MemGCUse, PresentAtTheStartTracksFromTheStart) {
  testcm::InTask([] {
    testcm::Reset();
    testcm::AddClass(CLASSID_CSysOut, CreateConsole);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemGC__Entry}));
    testcm::CallHook(CH_INIT_SYSTEM);
    void* p = SysMemAllocData("CmpA", 8, nullptr);
    EXPECT_NE(nullptr, MemGCFindEntry(p));
    EXPECT_EQ(ERR_OK, SysMemFreeData("CmpA", p));
    EXPECT_EQ(ERR_PARAMETER, SysMemFreeData("CmpA", nullptr));
  });
}

}  // namespace
