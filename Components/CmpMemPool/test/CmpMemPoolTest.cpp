// Static and dynamic pools: capacities and alignment, fill patterns,
// growth order and its refusals, used lists and the recursive pool lock.
#include "CmpMemPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

alignas(16) RTS_UI8 s_mem[4096];
alignas(16) RTS_UI8 s_ext[1024];

// Counts what the pools allocate and free, by owner name.
std::vector<std::string> g_allocs, g_frees;
struct CountingMem final : public ISysMem {
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID, RTS_RESULT*) override { return this; }
  void* ISysMemAllocData(const char* n, RTS_SIZE s, RTS_RESULT* r) override {
    g_allocs.push_back(n);
    return SysMemAllocData(n, s, r);
  }
  void* ISysMemReallocData(const char*, void*, RTS_SIZE, RTS_RESULT*) override { return nullptr; }
  RTS_RESULT ISysMemFreeData(const char* n, void* p) override {
    g_frees.push_back(n);
    return SysMemFreeData(n, p);
  }
  void* ISysMemAllocArea(const char*, RTS_UI16, RTS_SIZE, RTS_RESULT*) override { return nullptr; }
  RTS_RESULT ISysMemFreeArea(const char*, void*) override { return ERR_FAILED; }
  void* ISysMemAllocCode(const char*, RTS_SIZE, RTS_RESULT*) override { return nullptr; }
  RTS_RESULT ISysMemFreeCode(const char*, void*) override { return ERR_FAILED; }
  RTS_RESULT ISysMemIsValidPointer(void*, RTS_SIZE, int) override { return ERR_OK; }
  int ISysMemSwap(RTS_UI8*, int, int) override { return 0; }
  int ISysMemForceSwap(RTS_UI8*, int, int) override { return 0; }
};
CountingMem g_countingMem;
IBase* CreateCountingMem(CLASSID, RTS_RESULT*) { return &g_countingMem; }

class MemPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testcm::InTask([] {
      testcm::Reset();
      ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry}));
      testcm::AddClass(CLASSID_CSysMem, CreateCountingMem);
      ASSERT_EQ(ERR_OK, testcm::Load({CmpMemPool__Entry}));
      testcm::CallHook(CH_INIT_SYSTEM);
      g_allocs.clear();
      g_frees.clear();
    });
  }
};

// Takes every free block; returns how many there were.
int Drain(RTS_HANDLE h, std::vector<void*>* pBlocks = nullptr) {
  int n = 0;
  while (void* p = MemPoolGetBlock(h, nullptr)) {
    if (pBlocks != nullptr) pBlocks->push_back(p);
    n++;
  }
  return n;
}

bool AllBytes(const void* p, RTS_UI8 by, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (static_cast<const RTS_UI8*>(p)[i] != by) return false;
  return true;
}

TEST_F(MemPoolTest, StaticPoolCapacityAndAlignment) {
  testcm::InTask([] {
    struct {
      RTS_SIZE blockSize;
      RTS_SIZE memSize;
      size_t offset;
      RTS_RESULT result;
      RTS_UI32 storedSize;
      int blocks;
    } const cases[] = {
        {10, 100, 0, ERR_OK, 12, 4},   // (100 - 20) / (12 + 8)
        {12, 103, 1, ERR_OK, 12, 4},   // low bits 01: 3 bytes lost
        {12, 102, 1, ERR_OK, 12, 3},
        {12, 42, 1, ERR_NOMEMORY, 0, 0},  // 39 bytes after aligning: one block needs 40
        {0, 20, 0, ERR_OK, 0, 0},      // a list pool: control block only
        {0, 19, 0, ERR_NOMEMORY, 0, 0},
        {4, 31, 0, ERR_NOMEMORY, 0, 0},
        {4, 32, 0, ERR_OK, 4, 1},
        {1, 100, 2, ERR_OK, 4, 6},     // 2 bytes lost: (98 - 20) / 12
    };
    for (const auto& c : cases) {
      RTS_RESULT r = 77;
      RTS_HANDLE h = MemPoolCreateStatic(c.blockSize, c.memSize, s_mem + c.offset, &r);
      EXPECT_EQ(c.result, r) << c.blockSize << "/" << c.memSize << "+" << c.offset;
      if (c.result != ERR_OK) {
        EXPECT_EQ(RTS_INVALID_HANDLE, h);
        continue;
      }
      uintptr_t aligned = (reinterpret_cast<uintptr_t>(s_mem + c.offset) + 3) & ~uintptr_t(3);
      EXPECT_EQ(aligned, reinterpret_cast<uintptr_t>(h));
      EXPECT_EQ(c.storedSize, MemPoolGetPCB(h, nullptr)->ulBlockSize);
      EXPECT_EQ(c.blocks, Drain(h)) << c.blockSize << "/" << c.memSize;
      EXPECT_EQ(ERR_OK, MemPoolDelete(h, "Test"));
    }
    RTS_RESULT r = 77;
    EXPECT_EQ(RTS_INVALID_HANDLE, MemPoolCreateStatic(8, 100, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
  });
}

TEST_F(MemPoolTest, TakenBlocksAreZeroReturnedAreAA) {
  testcm::InTask([] {
    memset(s_mem, 0x5C, sizeof(s_mem));
    RTS_HANDLE h = MemPoolCreateStatic(24, 200, s_mem, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    RTS_RESULT r = 77;
    auto* p = static_cast<RTS_UI8*>(MemPoolGetBlock(h, &r));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_TRUE(AllBytes(p, 0, 24));
    auto* pBcb = reinterpret_cast<RTS_BCB*>(p - 8);
    EXPECT_EQ(h, static_cast<RTS_HANDLE>(pBcb->pPool.get()));
    memset(p, 0x11, 24);
    EXPECT_EQ(ERR_OK, MemPoolPutBlock(p));
    EXPECT_TRUE(AllBytes(p, 0xAA, 24));
    EXPECT_EQ(p, MemPoolGetBlock(h, nullptr));  // the returned block is the free head
    EXPECT_TRUE(AllBytes(p, 0, 24));

    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolPutBlock(nullptr));
    EXPECT_EQ(ERR_OK, MemPoolDelete(h, "Test"));
  });
}

TEST_F(MemPoolTest, EmptyPoolGrowsOnlyThroughGetBlock2) {
  testcm::InTask([] {
    RTS_HANDLE h = MemPoolCreateStatic(16, MEM_GET_STATIC_LEN(2, 16), s_mem, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(2, Drain(h));
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(nullptr, MemPoolGetBlock(h, &r));
    EXPECT_EQ(ERR_INVALID_HANDLE, r);
    void* p = MemPoolGetBlock2(h, 0, "Grower", &r);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_TRUE(AllBytes(p, 0, 16));
    EXPECT_EQ((std::vector<std::string>{"Grower"}), g_allocs);
    EXPECT_EQ(ERR_OK, MemPoolDelete(h, "Grower"));
    EXPECT_EQ((std::vector<std::string>{"Grower"}), g_frees);  // the heap extension

    r = ERR_OK;
    EXPECT_EQ(nullptr, MemPoolGetBlock2(RTS_INVALID_HANDLE, 0, "Grower", &r));
    EXPECT_EQ(ERR_INVALID_HANDLE, r);
  });
}

TEST_F(MemPoolTest, NewestExtensionIsHandedOutFirst) {
  testcm::InTask([] {
    RTS_RESULT r = 77;
    RTS_HANDLE h = MemPoolCreateDynamic("Dyn", 2, 10, &r);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(MEMPOOL_DYNAMIC | 12u, MemPoolGetPCB(h, nullptr)->ulBlockSize);
    void* pOld = MemPoolGetBlock(h, nullptr);
    MemPoolPutBlock(pOld);
    ASSERT_EQ(ERR_OK, MemPoolExtendDynamic(h, "Dyn", 3));
    std::vector<void*> blocks;
    EXPECT_EQ(5, Drain(h, &blocks));
    RTS_PCB* pcb = MemPoolGetPCB(h, nullptr);
    auto* pArea = reinterpret_cast<RTS_UI8*>(pcb->pExtensions.get());
    ASSERT_NE(nullptr, pArea);
    EXPECT_EQ(1u, pcb->pExtensions->ulOrigin);
    for (int i = 0; i < 3; i++) EXPECT_EQ(pArea + 8 + i * 20 + 8, blocks[i]) << i;
    EXPECT_EQ(pOld, blocks[3]);
    EXPECT_EQ(ERR_OK, MemPoolDelete(h, "Dyn"));
    EXPECT_EQ((std::vector<std::string>{"Dyn", "Dyn"}), g_allocs);
    EXPECT_EQ((std::vector<std::string>{"Dyn", "Dyn"}), g_frees);
  });
}

TEST_F(MemPoolTest, StaticExtensionReadsEEUntilTaken) {
  testcm::InTask([] {
    RTS_HANDLE h = MemPoolCreateStatic(8, MEM_GET_STATIC_LEN(1, 8), s_mem, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    ASSERT_EQ(ERR_OK, MemPoolExtendStatic(h, MEM_GET_EXTENSION_LEN(2, 8) + 5, s_ext + 1));
    RTS_PCB* pcb = MemPoolGetPCB(h, nullptr);
    auto* pArea = reinterpret_cast<RTS_UI8*>(pcb->pExtensions.get());
    EXPECT_EQ(s_ext + 4, pArea);
    EXPECT_EQ(0u, pcb->pExtensions->ulOrigin);
    RTS_UI8* pFirst = pArea + 8 + 8;
    EXPECT_TRUE(AllBytes(pFirst, 0xEE, 8));
    EXPECT_TRUE(AllBytes(pFirst + 16, 0xEE, 8));
    EXPECT_EQ(pFirst, MemPoolGetBlock(h, nullptr));
    EXPECT_TRUE(AllBytes(pFirst, 0, 8));
    EXPECT_EQ(2, Drain(h));
    EXPECT_EQ(ERR_OK, MemPoolDelete(h, "Test"));
    EXPECT_TRUE(g_frees.empty());  // caller memory is left alone
  });
}

TEST_F(MemPoolTest, ExtensionRefusals) {
  testcm::InTask([] {
    RTS_HANDLE hStatic = MemPoolCreateStatic(8, 100, s_mem, nullptr);
    RTS_HANDLE hDyn = MemPoolCreateDynamic("Dyn", 1, 8, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, hStatic);
    ASSERT_NE(RTS_INVALID_HANDLE, hDyn);
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolExtendStatic(hDyn, sizeof(s_ext), s_ext));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolExtendStatic(RTS_INVALID_HANDLE, sizeof(s_ext), s_ext));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolExtendDynamic(nullptr, "Dyn", 1));
    EXPECT_EQ(ERR_NOMEMORY, MemPoolExtendStatic(hStatic, 23, s_ext));  // 8 + 16 needed
    EXPECT_EQ(ERR_OK, MemPoolExtendStatic(hStatic, 24, s_ext));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolExtendDynamic(hStatic, "Dyn", 1));  // after a static one
    EXPECT_EQ(ERR_OK, MemPoolExtendDynamic(hDyn, "Dyn", 1));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolExtendStatic(hDyn, sizeof(s_ext), s_ext));

    // A static pool that grew from the heap takes no caller memory after.
    RTS_HANDLE hMixed = MemPoolCreateStatic(8, 100, s_mem + 2048, nullptr);
    EXPECT_EQ(ERR_OK, MemPoolExtendDynamic(hMixed, "Dyn", 1));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolExtendStatic(hMixed, 64, s_ext + 512));
    // A failed extension leaves the pool as it was.
    EXPECT_EQ(ERR_NOMEMORY, MemPoolExtendDynamic(hMixed, "Dyn", 0x7FFFFFFF));
    EXPECT_EQ(6, Drain(hMixed));

    EXPECT_EQ(ERR_OK, MemPoolDelete(hStatic, "Test"));
    EXPECT_EQ(ERR_OK, MemPoolDelete(hDyn, "Dyn"));
    EXPECT_EQ(ERR_OK, MemPoolDelete(hMixed, "Dyn"));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolDelete(nullptr, "Dyn"));
    EXPECT_EQ(ERR_INVALID_HANDLE, MemPoolDelete(RTS_INVALID_HANDLE, "Dyn"));
    EXPECT_EQ(g_allocs.size(), g_frees.size());
  });
}

TEST_F(MemPoolTest, UsedLists) {
  testcm::InTask([] {
    RTS_HANDLE h = MemPoolCreateStatic(8, MEM_GET_STATIC_LEN(4, 8), s_mem, nullptr);
    RTS_HANDLE hOther = MemPoolCreateStatic(8, MEM_GET_STATIC_LEN(1, 8), s_mem + 1024, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    ASSERT_NE(RTS_INVALID_HANDLE, hOther);
    auto get = [&](RTS_HANDLE hp, RTS_UI32 key) {
      auto* p = static_cast<RTS_UI32*>(MemPoolGetBlock(hp, nullptr));
      p[1] = key;
      return p;
    };
    RTS_UI32 *a = get(h, 1), *b = get(h, 2), *c = get(h, 3), *d = get(h, 4);
    RTS_UI32* x = get(hOther, 9);
    auto keys = [&]() {
      std::vector<RTS_UI32> v;
      for (RTS_BCB* p = MemPoolGetPCB(h, nullptr)->pUsed.get(); p != nullptr; p = p->pNext.get())
        v.push_back(reinterpret_cast<RTS_UI32*>(p + 1)[1]);
      return v;
    };
    EXPECT_EQ(ERR_OK, MemPoolAppendUsedBlock(b));
    EXPECT_EQ(ERR_OK, MemPoolAddUsedBlock(a));
    EXPECT_EQ(ERR_OK, MemPoolAppendUsedBlock(d));
    EXPECT_EQ(ERR_OK, MemPoolInsertUsedBlock(b, c));
    EXPECT_EQ((std::vector<RTS_UI32>{1, 2, 3, 4}), keys());
    EXPECT_EQ(ERR_PARAMETER, MemPoolAppendUsedBlock(c));  // already listed: no loop
    EXPECT_EQ(ERR_PARAMETER, MemPoolAddUsedBlock(a));
    EXPECT_EQ(ERR_PARAMETER, MemPoolInsertUsedBlock(b, x));  // different pools
    EXPECT_EQ(ERR_PARAMETER, MemPoolInsertUsedBlock(nullptr, x));
    EXPECT_EQ(ERR_PARAMETER, MemPoolAddUsedBlock(nullptr));

    RTS_UI32 key = 3;
    RTS_RESULT r = 77;
    EXPECT_EQ(c, MemPoolFindBlock(h, 4, 4, &key, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(a, MemPoolFindBlock(h, 0, 0, nullptr, &r));  // length 0: the first
    key = 7;
    EXPECT_EQ(nullptr, MemPoolFindBlock(h, 4, 4, &key, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(nullptr, MemPoolFindBlock(h, 6, 4, &key, &r));  // past the 8 data bytes
    EXPECT_EQ(ERR_PARAMETER, r);

    EXPECT_EQ(ERR_OK, MemPoolRemoveUsedBlock(a));
    EXPECT_EQ(ERR_OK, MemPoolRemoveUsedBlock(c));
    EXPECT_EQ((std::vector<RTS_UI32>{2, 4}), keys());
    EXPECT_EQ(ERR_PARAMETER, MemPoolRemoveUsedBlock(c));
    EXPECT_EQ(ERR_OK, MemPoolRemoveUsedBlockFromPool(c, h));
    EXPECT_EQ(ERR_PARAMETER, MemPoolRemoveUsedBlockFromPool(nullptr, h));
    EXPECT_EQ(ERR_PARAMETER, MemPoolRemoveUsedBlockFromPool(c, nullptr));

    // Empty list: find gives null with 2.
    RTS_HANDLE hList = MemPoolCreateStatic(0, 20, s_mem + 2048, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, hList);
    EXPECT_EQ(nullptr, MemPoolFindBlock(hList, 0, 0, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(nullptr, MemPoolFindBlock(RTS_INVALID_HANDLE, 0, 0, nullptr, &r));

    MemPoolDelete(h, "Test");
    MemPoolDelete(hOther, "Test");
    MemPoolDelete(hList, "Test");
  });
}

TEST_F(MemPoolTest, ListPoolHoldsBlocksOfOtherPools) {
  testcm::InTask([] {
    RTS_HANDLE hList = MemPoolCreateStatic(0, 20, s_mem, nullptr);
    RTS_HANDLE hHome = MemPoolCreateStatic(16, MEM_GET_STATIC_LEN(2, 16), s_mem + 64, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, hList);
    ASSERT_NE(RTS_INVALID_HANDLE, hHome);
    auto* p = static_cast<RTS_UI32*>(MemPoolGetBlock(hHome, nullptr));
    auto* q = static_cast<RTS_UI32*>(MemPoolGetBlock(hHome, nullptr));
    p[3] = 0x1234;
    EXPECT_EQ(ERR_OK, MemPoolAppendUsedBlockToPool(q, hList));
    EXPECT_EQ(ERR_OK, MemPoolAddUsedBlockToPool(p, hList));
    RTS_UI32 key = 0x1234;
    EXPECT_EQ(p, MemPoolFindBlock(hList, 12, 4, &key, nullptr));  // within the home pool's block
    EXPECT_EQ(nullptr, MemPoolGetPCB(hHome, nullptr)->pUsed.get());
    EXPECT_EQ(ERR_OK, MemPoolRemoveUsedBlockFromPool(p, hList));
    EXPECT_EQ(ERR_OK, MemPoolRemoveUsedBlockFromPool(q, hList));
    EXPECT_EQ(nullptr, MemPoolGetPCB(hList, nullptr)->pUsed.get());
    // The block still names its home pool and goes back there.
    EXPECT_EQ(ERR_OK, MemPoolPutBlock(p));
    EXPECT_EQ(p, MemPoolGetBlock(hHome, nullptr));
    EXPECT_EQ(ERR_PARAMETER, MemPoolAddUsedBlockToPool(p, RTS_INVALID_HANDLE));
    MemPoolDelete(hList, "Test");
    MemPoolDelete(hHome, "Test");
  });
}

RTS_HANDLE g_hPool;
std::vector<std::string> g_events;

int Taker(_Vx_usr_arg_t) {
  g_events.push_back("taker asks");
  void* p = MemPoolGetBlock(g_hPool, nullptr);
  g_events.push_back(p != nullptr ? "taker got" : "taker none");
  return 0;
}

TEST_F(MemPoolTest, PoolLockIsRecursiveAndKeepsOthersOut) {
  testcm::InTask([] {
    g_hPool = MemPoolCreateStatic(8, MEM_GET_STATIC_LEN(3, 8), s_mem, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, g_hPool);
    g_events.clear();
    EXPECT_EQ(ERR_OK, MemPoolLock(g_hPool));
    // The owner works on its own pool inside the lock.
    void* p = MemPoolGetBlock(g_hPool, nullptr);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, MemPoolLockBlock(p));
    EXPECT_EQ(ERR_OK, MemPoolAddUsedBlock(p));
    EXPECT_EQ(p, MemPoolFindBlock(g_hPool, 0, 0, nullptr, nullptr));
    EXPECT_EQ(ERR_OK, MemPoolUnlockBlock(p));
    // A more urgent task waits for the lock instead of racing us.
    taskSpawn("tTaker", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Taker));
    g_events.push_back("owner unlocks");
    EXPECT_EQ(ERR_OK, MemPoolUnlock(g_hPool));
    EXPECT_EQ((std::vector<std::string>{"taker asks", "owner unlocks", "taker got"}), g_events);

    EXPECT_EQ(ERR_PARAMETER, MemPoolLock(nullptr));
    EXPECT_EQ(ERR_PARAMETER, MemPoolUnlock(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, MemPoolLockBlock(nullptr));
    MemPoolDelete(g_hPool, "Test");
  });
}

TEST_F(MemPoolTest, InterfaceForwards) {
  testcm::InTask([] {
    ICmpMemPool* pI = testcm::Get<ICmpMemPool>(CLASSID_CCmpMemPool, ITFID_ICmpMemPool);
    ASSERT_NE(nullptr, pI);
    RTS_HANDLE h = pI->IMemPoolCreateStatic(10, 100, s_mem, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    void* p = pI->IMemPoolGetBlock(h, nullptr);
    EXPECT_NE(nullptr, p);
    EXPECT_EQ(ERR_OK, pI->IMemPoolPutBlock(p));
    EXPECT_EQ(ERR_OK, pI->IMemPoolDelete(h, "Test"));
    RTS_RESULT r = 77;
    EXPECT_EQ(nullptr, pI->QueryInterface(pI, 0x77, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
  });
}

}  // namespace
