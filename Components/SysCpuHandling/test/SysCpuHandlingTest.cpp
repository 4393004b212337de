// CPU handling: real machine code in low executable memory called with a
// parameter block, the breakpoint call and its handler, frame steps, the
// register context and the lock-free bit and add operations.
#include "SysCpuHandling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "lowmem.h"

// The breakpoint component's handler, found by name.
static RTS_UI32 g_ulBp, g_ulSp, g_ulFp;
static int g_iDebugCalls;
RTS_UI32 AppDebugHandler(RTS_UI32 ulBpAddress, RTS_UI32 ulSP, RTS_UI32 ulBP) {
  g_ulBp = ulBpAddress;
  g_ulSp = ulSP;
  g_ulFp = ulBP;
  g_iDebugCalls++;
  return ulBpAddress + SYSCPU_BREAKPOINT_SIZE;
}

namespace {

// Machine code placed in low executable memory, as IEC code is.
struct Code {
  RTS_UI8* p = nullptr;
  explicit Code(const std::vector<RTS_UI8>& bytes) {
    p = static_cast<RTS_UI8*>(lowmem::allocPages(4096));
    memcpy(p, bytes.data(), bytes.size());
  }
  void Seal() { lowmem::protectExec(p, 4096, true); }
  ~Code() {
    lowmem::protectExec(p, 4096, false);
    lowmem::freePages(p, 4096);
  }
  RTS_VOID_FCTPTR Fn() const { return reinterpret_cast<RTS_VOID_FCTPTR>(p); }
};

// f(p): p[1] += p[0]; p[0] = p & 15; byte 8 = 0x55.
const std::vector<RTS_UI8> kAddCode = {
    0x8B, 0x07,              // mov eax, [rdi]
    0x03, 0x47, 0x04,        // add eax, [rdi+4]
    0x89, 0x47, 0x04,        // mov [rdi+4], eax
    0x89, 0xF8,              // mov eax, edi
    0x83, 0xE0, 0x0F,        // and eax, 15
    0x89, 0x07,              // mov [rdi], eax
    0xC6, 0x47, 0x08, 0x55,  // mov byte [rdi+8], 0x55
    0xC3,                    // ret
};

void LoadCpu() {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, SysCpuHandling__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
}

TEST(SysCpuHandling, CallsMachineCodeWithRoundedAlignedCopy) {
  testcm::InTask([] {
    LoadCpu();
    Code code(kAddCode);
    code.Seal();
    // Size 5: the function sees a whole-word copy of the 5 bytes, padded
    // with zeros; only those 5 bytes come back, bytes 5.. stay the caller's.
    alignas(4) RTS_UI8 block[12];
    RTS_UI32 a = 0x01000000, b = 0x77777702;
    memcpy(block, &a, 4);
    memcpy(block + 4, &b, 4);
    block[8] = 0x11;
    ASSERT_EQ(ERR_OK, SysCpuCallIecFuncWithParams(code.Fn(), block, 5));
    RTS_UI32 ulAlign;
    memcpy(&ulAlign, block, 4);
    EXPECT_EQ(0u, ulAlign);
    // The sum of 0x01000000 and the padded 0x00000002.
    EXPECT_EQ(0x02, block[4]);
    EXPECT_EQ(0x77, block[5]);
    EXPECT_EQ(0x77, block[6]);
    EXPECT_EQ(0x77, block[7]);
    EXPECT_EQ(0x11, block[8]);
    // Whole words: all of them come back.
    RTS_UI32 words[3] = {40, 2, 0x11};
    ASSERT_EQ(ERR_OK, SysCpuCallIecFuncWithParams(code.Fn(), words, 8));
    EXPECT_EQ(0u, words[0]);
    EXPECT_EQ(42u, words[1]);
    EXPECT_EQ(0x11u, words[2]);
    EXPECT_EQ(ERR_PARAMETER, SysCpuCallIecFuncWithParams(nullptr, block, 8));
  });
}

TEST(SysCpuHandling, IecWrapperCallsThroughTheFunctionCell) {
  testcm::InTask([] {
    LoadCpu();
    Code code(kAddCode);
    code.Seal();
    auto pf = reinterpret_cast<void (*)(syscpucalliecfuncwithparams_struct*)>(
        testcm::Export(CMPID_SysCpuHandling, "syscpucalliecfuncwithparams"));
    ASSERT_NE(nullptr, pf);
    RTS_UI32 ulCell = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(code.p));
    RTS_UI32 block[3] = {5, 6, 0};
    syscpucalliecfuncwithparams_struct rec;
    rec.pfIecFunc.set(&ulCell);
    rec.pParam.set(block);
    rec.iSize = 8;
    rec.SysCpuCallIecFuncWithParams = 99;
    pf(&rec);
    EXPECT_EQ(ERR_OK, rec.SysCpuCallIecFuncWithParams);
    EXPECT_EQ(11u, block[1]);
  });
}

TEST(SysCpuHandling, ExportsInOrderWithSignatures) {
  testcm::InTask([] {
    LoadCpu();
    RTS_RESULT r = 1;
    auto offers = testcm::Exports(CMPID_SysCpuHandling, &r);
    EXPECT_EQ(ERR_OK, r);
    ASSERT_EQ(6u, offers.size());
    EXPECT_EQ("syscpudebughandler", offers[0].name);
    EXPECT_EQ(reinterpret_cast<RTS_VOID_FCTPTR>(&syscpudebughandler), offers[0].fn);
    EXPECT_EQ("syscpuatomicadd", offers[1].name);
    EXPECT_EQ(0x414E4706u, offers[1].sig);
    EXPECT_EQ(0x6A76133Fu, offers[2].sig);
    EXPECT_EQ("syscpucalliecfuncwithparams", offers[5].name);
  });
}

TEST(SysCpuHandling, BreakpointCodeIsCallIntoTheHandler) {
  RTS_UI8 code[8] = {};
  RTS_I32 iSize = 0;
  void* pAt = reinterpret_cast<void*>(0x10000000);
  ASSERT_EQ(ERR_OK, SysCpuGetBreakpointCode(nullptr, pAt, code, &iSize));
  EXPECT_EQ(5, iSize);
  EXPECT_EQ(0xE8, code[0]);
  int32_t disp;
  memcpy(&disp, code + 1, 4);
  EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&syscpudebughandler)) - 0x10000000 - 5,
            disp);
}

TEST(SysCpuHandling, PatchedBreakpointEntersHandlerAndGoesOnWithRegistersKept) {
  testcm::InTask([] {
    LoadCpu();
    // f(p): push rbp; mov rbp, rsp; mov eax, 0x11223344; <breakpoint>;
    // mov [rdi], eax; pop rbp; ret.
    Code code({0x55, 0x48, 0x89, 0xE5, 0xB8, 0x44, 0x33, 0x22, 0x11, 0x90, 0x90, 0x90, 0x90, 0x90,
               0x89, 0x07, 0x5D, 0xC3});
    RTS_UI8* pBp = code.p + 9;
    RTS_UI8 patch[5];
    RTS_I32 iSize = 0;
    ASSERT_EQ(ERR_OK, SysCpuGetBreakpointCode(nullptr, pBp, patch, &iSize));
    memcpy(pBp, patch, 5);
    EXPECT_EQ(ERR_OK, SysCpuFlushInstructionCache(0, pBp, 5));
    code.Seal();
    g_iDebugCalls = 0;
    RTS_UI32 block[2] = {0, 0};
    ASSERT_EQ(ERR_OK, SysCpuCallIecFuncWithParams(code.Fn(), block, 8));
    EXPECT_EQ(1, g_iDebugCalls);
    EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pBp)), g_ulBp);
    // The frame was set up with rsp == rbp just before the call.
    EXPECT_EQ(g_ulFp, g_ulSp);
    EXPECT_NE(0u, g_ulFp);
    EXPECT_EQ(0x11223344u, block[0]);
  });
}

__attribute__((noinline)) void ContextOfHere(RegContext* pCtx, RTS_UINTPTR* pMyFrame) {
  *pMyFrame = reinterpret_cast<RTS_UINTPTR>(__builtin_frame_address(0));
  ASSERT_EQ(ERR_OK, SysCpuGetContext(pCtx));
  asm volatile("" ::: "memory");
}

TEST(SysCpuHandling, ContextAndCallstackStepsWalkFrames) {
  testcm::InTask([] {
    LoadCpu();
    RegContext ctx{};
    RTS_UINTPTR myFrame = 0;
    ContextOfHere(&ctx, &myFrame);
    EXPECT_EQ(static_cast<RTS_UI32>(myFrame), ctx.BP);
    uintptr_t fn = reinterpret_cast<uintptr_t>(&ContextOfHere);
    EXPECT_GT(ctx.IP, fn);
    EXPECT_LT(ctx.IP, fn + 512);
    EXPECT_NE(0u, ctx.SP);
    EXPECT_LT(ctx.SP, ctx.BP);

    // One step from ContextOfHere's frame comes back into this lambda.
    RTS_UINTPTR bp = myFrame;
    void* pRet = nullptr;
    EXPECT_EQ(ERR_OK, SysCpuGetCallstackEntry2(RTS_INVALID_HANDLE, &bp, &pRet));
    EXPECT_NE(nullptr, pRet);
    EXPECT_GT(bp, myFrame);

    bp = 0;
    pRet = reinterpret_cast<void*>(1);
    EXPECT_EQ(ERR_PARAMETER, SysCpuGetCallstackEntry(&bp, &pRet));
    EXPECT_EQ(nullptr, pRet);
    // A frame in unmapped memory: 1, frame pointer cleared.
    void* pGap = lowmem::allocPages(4096);
    lowmem::freePages(pGap, 4096);
    bp = reinterpret_cast<RTS_UINTPTR>(pGap) + 64;
    EXPECT_EQ(ERR_FAILED, SysCpuGetCallstackEntry(&bp, &pRet));
    EXPECT_EQ(0u, bp);
  });
}

TEST(SysCpuHandling, InstancePointerNeedsAlignedFrame) {
  RTS_UINTPTR frame[3] = {0, 0, 0x1234};
  RTS_UINTPTR bp = reinterpret_cast<RTS_UINTPTR>(frame);
  void* pInst = nullptr;
  ASSERT_EQ(ERR_OK, SysCpuGetInstancePointer(&bp, &pInst));
  EXPECT_EQ(reinterpret_cast<void*>(0x1234), pInst);
  bp += 2;
  EXPECT_EQ(ERR_FAILED, SysCpuGetInstancePointer(&bp, &pInst));
  EXPECT_EQ(ERR_PARAMETER, SysCpuGetInstancePointer(nullptr, &pInst));
}

TEST(SysCpuHandling, TestAndSetBitCases) {
  struct Case {
    int iOffset, nLen, iBit, bSet;
    RTS_UI32 ulBefore;
    RTS_RESULT r;
    RTS_UI32 ulAfter;
  } cases[] = {
      {3, 1, 7, 1, 0, ERR_OK, 0x80000000u},          // byte 3, bit 7 is bit 31
      {3, 1, 7, 1, 0x80000000u, ERR_FAILED, 0x80000000u},
      {0, 1, 8, 1, 0, ERR_PARAMETER, 0},              // bit beyond one byte
      {1, 4, 0, 1, 0, ERR_PARAMETER, 0},              // four bytes, unaligned
      {2, 2, 15, 1, 0, ERR_OK, 0x80000000u},
      {3, 2, 9, 1, 0, ERR_PARAMETER, 0},              // past the aligned word
      {0, 4, 5, 0, 0xFFFFFFFFu, ERR_OK, 0xFFFFFFDFu},
      {0, 4, 5, 0, 0, ERR_FAILED, 0},
      {0, 3, 0, 1, 0, ERR_PARAMETER, 0},
      {0, 4, -1, 1, 0, ERR_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    alignas(4) RTS_UI32 ul = c.ulBefore;
    RTS_UI8* p = reinterpret_cast<RTS_UI8*>(&ul) + c.iOffset;
    EXPECT_EQ(c.r, SysCpuTestAndSetBit(p, c.nLen, c.iBit, c.bSet))
        << c.iOffset << "/" << c.nLen << "/" << c.iBit;
    EXPECT_EQ(c.ulAfter, ul) << c.iOffset << "/" << c.nLen << "/" << c.iBit;
  }
  EXPECT_EQ(ERR_PARAMETER, SysCpuTestAndSetBit(nullptr, 4, 0, 1));
  RTS_UI32 w = 1;
  EXPECT_EQ(ERR_FAILED, SysCpuTestAndSet(&w, 0));
  EXPECT_EQ(ERR_OK, SysCpuTestAndReset(&w, 0));
  EXPECT_EQ(ERR_FAILED, SysCpuTestAndReset(&w, 0));
  EXPECT_EQ(0u, w);
}

TEST(SysCpuHandling, AtomicAddReturnsTheSum) {
  RTS_I32 v = 10;
  RTS_RESULT r = 99;
  EXPECT_EQ(3, SysCpuAtomicAdd(&v, -7, &r));
  EXPECT_EQ(ERR_OK, r);
  EXPECT_EQ(3, v);
  v = INT32_MAX;
  EXPECT_EQ(INT32_MIN, SysCpuAtomicAdd(&v, 1, nullptr));
  EXPECT_EQ(0, SysCpuAtomicAdd(nullptr, 1, &r));
  EXPECT_EQ(ERR_PARAMETER, r);
  RTS_UINTPTR id = 0;
  EXPECT_EQ(ERR_OK, SysCpuGetCurrentProcess(&id));
  EXPECT_EQ(ERR_PARAMETER, SysCpuGetCurrentProcess(nullptr));
}

}  // namespace
