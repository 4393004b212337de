// Interrupt component: the global lock and its nesting, C and IEC
// routines on simulated lines, exact disconnection on unregister and
// close, pool growth and the IEC externals.
#include "SysInt.h"

#include <gtest/gtest.h>

#include "CmpMemPool.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "TestCM.h"
#include "intLib.h"
#include "kernelHost.h"

namespace {

// The simulated line used by most tests. Those that need several handles count upward from it.
constexpr RTS_UI32 kLine = 5;

// Counts the calls of CRoutine and IecRoutine together. Load sets it back to 0; the other globals
// keep their value from one test to the next.
int g_iCalls;
RTS_UINTPTR g_ulParam;
int g_iLevel;
// The two words of the parameter block as IecRoutine last saw them.
RTS_UI32 g_ulIecWord0, g_ulIecParam;

void CRoutine(RTS_UINTPTR ulParam) {
  g_iCalls++;
  g_ulParam = ulParam;
  // SysIntLevel asks intContext, so the level has to be taken here, inside the routine: 0 means
  // interrupt, 1 means task.
  g_iLevel = SysIntLevel();
}
// Never meant to run; its address serves as a routine that was not registered.
void OtherRoutine(RTS_UINTPTR) {}

// Stands in for compiled IEC code: one pointer to the parameter block.
void IecRoutine(void* p) {
  // The layout is the block that IntIecIsr builds: word 0 is zero, word 1 is the registered
  // parameter cut to 32 bits.
  const RTS_UI32* pBlock = static_cast<const RTS_UI32*>(p);
  g_ulIecWord0 = pBlock[0];
  g_ulIecParam = pBlock[1];
  g_iCalls++;
}

// A cell holds a 32-bit code address, so this works only while the test's functions lie in the low
// 4 GiB.
RTS_UI32 CellOf(void (*pf)(void*)) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pf)); }

// Goes by vector number, with the same base that VectorOf adds, and needs no handle. A test can
// therefore still raise a line after its handle is closed.
void Raise() { host::intSimRaise(static_cast<int>(kLine) + SYSINT_VECTOR_BASE); }

// Builds a fresh set of components. With bWithCpu false, SysCpuHandling is left out and the
// component's pointer to it stays null. A failed ASSERT here leaves only this helper, not the
// calling test.
void Load(bool bWithCpu = true) {
  testcm::Reset();
  ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry}));
  if (bWithCpu) {
    ASSERT_EQ(ERR_OK, testcm::Load({SysCpuHandling__Entry}));
  }
  // Loaded after the components it imports; the hook that follows resolves the imports and, the
  // first time in the process, creates the global lock.
  ASSERT_EQ(ERR_OK, testcm::Load({SysInt__Entry}));
  testcm::CallHook(CH_INIT_SYSTEM);
  g_iCalls = 0;
}

// Runs first: the lock exists from the first CH_INIT_SYSTEM on.
TEST(SysInt, LockBeforeInitLocksNothing) {
  testcm::InTask([] {
    RTS_UI32 ul = 7;
    EXPECT_EQ(ERR_OK, SysIntDisableAll(&ul));
    // With _init_done still 0, SysIntDisableAll returns before it stores the marker, so the 7
    // survives. Loading again does not clear _init_done, which is why this case must precede the
    // others.
    EXPECT_EQ(7u, ul);
    EXPECT_EQ(ERR_OK, SysIntEnableAll(&ul));
  });
}

TEST(SysInt, NestedPairsHoldInterruptsUntilTheOutermostRelease) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE h = SysIntOpen(kLine, nullptr, nullptr);
    ASSERT_NE(RTS_INVALID_HANDLE, h);
    ASSERT_EQ(ERR_OK, SysIntRegister(h, SYSINT_ROUTINE_C, reinterpret_cast<void*>(&CRoutine), 9));
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    RTS_UI32 a = 0, b = 0;
    // The count goes from 0 to 1 and the lock is taken. The second call only raises it to 2, since
    // taking a held spin lock again would hang the task.
    ASSERT_EQ(ERR_OK, SysIntDisableAll(&a));
    EXPECT_EQ(SYSINT_LOCK_MARKER, a);
    ASSERT_EQ(ERR_OK, SysIntDisableAll(&b));
    Raise();
    EXPECT_EQ(0, g_iCalls);
    // Count 2 to 1: the lock stays held and the raised interrupt stays pending.
    ASSERT_EQ(ERR_OK, SysIntEnableAll(&b));
    EXPECT_EQ(0, g_iCalls);
    // Count 1 to 0: the lock is given back and the pending interrupt runs before the next check.
    ASSERT_EQ(ERR_OK, SysIntEnableAll(&a));
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(ERR_PARAMETER, SysIntDisableAll(nullptr));
    EXPECT_EQ(ERR_PARAMETER, SysIntEnableAll(nullptr));
    // An unpaired release changes nothing.
    EXPECT_EQ(ERR_OK, SysIntEnableAll(&a));
    // Had the unpaired release counted below 0, the unsigned counter would have wrapped and later
    // pairs would no longer take the lock. The interrupt arriving at once shows the lock is free.
    Raise();
    EXPECT_EQ(2, g_iCalls);
    EXPECT_EQ(ERR_OK, SysIntClose(h));
  });
}

TEST(SysInt, CRoutineRunsAtInterruptLevelWithItsParameter) {
  testcm::InTask([] {
    Load();
    EXPECT_EQ(1, SysIntLevel());
    // A start value other than ERR_OK proves that SysIntOpen wrote the result.
    RTS_RESULT r = 99;
    RTS_HANDLE h = SysIntOpen(kLine, nullptr, &r);
    ASSERT_EQ(ERR_OK, r);
    ASSERT_EQ(ERR_OK, SysIntRegister(h, SYSINT_ROUTINE_C, reinterpret_cast<void*>(&CRoutine), 0x1234));
    // A line switched off holds its interrupt until it is switched on.
    ASSERT_EQ(ERR_OK, SysIntDisable(h));
    Raise();
    EXPECT_EQ(0, g_iCalls);
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(0x1234u, g_ulParam);
    EXPECT_EQ(0, g_iLevel);
    ASSERT_EQ(ERR_OK, SysIntDisable(h));
    // The second round shows that switching off works after the line has been on: the call count
    // waits at 1 and moves to 2 with the enable.
    Raise();
    EXPECT_EQ(1, g_iCalls);
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    EXPECT_EQ(2, g_iCalls);
    // Another routine is not the registered one: refused, registration kept.
    EXPECT_EQ(ERR_NO_OBJECT, SysIntUnregister(h, reinterpret_cast<void*>(&OtherRoutine)));
    // The mismatch is found before Disconnect is reached, so the line still calls CRoutine.
    Raise();
    EXPECT_EQ(3, g_iCalls);
    EXPECT_EQ(ERR_OK, SysIntUnregister(h, reinterpret_cast<void*>(&CRoutine)));
    // The line is still enabled; only the missing connection keeps the count at 3.
    Raise();
    EXPECT_EQ(3, g_iCalls);
    EXPECT_EQ(ERR_OK, SysIntClose(h));
  });
}

TEST(SysInt, IecRoutineGetsZeroAndParameter) {
  testcm::InTask([] {
    Load();
    // Static because the registration keeps the address of the cell, not the entry in it; the cell
    // must outlive the registration.
    static RTS_UI32 s_ulCell = CellOf(IecRoutine);
    RTS_HANDLE h = SysIntOpen(kLine, nullptr, nullptr);
    ASSERT_EQ(ERR_OK, SysIntRegister(h, SYSINT_ROUTINE_IEC, &s_ulCell, 77));
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    // Preset to a nonzero value so that the 0 checked below must come from the block.
    g_ulIecWord0 = 5;
    // The line calls IntIecIsr with the handle; that reads the cell from the record, gets the
    // entry and calls it with {0, 77}.
    Raise();
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(0u, g_ulIecWord0);
    EXPECT_EQ(77u, g_ulIecParam);
    // Unregistering disconnects the dispatcher that was connected.
    EXPECT_EQ(ERR_OK, SysIntUnregister(h, &s_ulCell));
    Raise();
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(ERR_OK, SysIntClose(h));
  });
}

TEST(SysInt, IecRoutineNeedsCpuHandling) {
  testcm::InTask([] {
    Load(false);
    static RTS_UI32 s_ulCell = CellOf(IecRoutine);
    RTS_HANDLE h = SysIntOpen(kLine, nullptr, nullptr);
    // Refused before the record is touched, so the close that follows has nothing to disconnect.
    EXPECT_EQ(ERR_NOTIMPLEMENTED, SysIntRegister(h, SYSINT_ROUTINE_IEC, &s_ulCell, 1));
    EXPECT_EQ(ERR_OK, SysIntClose(h));
  });
}

TEST(SysInt, CloseDisconnectsSoTheLineNeverCallsAFreedRecord) {
  testcm::InTask([] {
    Load();
    static RTS_UI32 s_ulCell = CellOf(IecRoutine);
    RTS_HANDLE h = SysIntOpen(kLine, nullptr, nullptr);
    ASSERT_EQ(ERR_OK, SysIntRegister(h, SYSINT_ROUTINE_IEC, &s_ulCell, 1));
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    // Closed while connected and enabled, without an unregister first.
    EXPECT_EQ(ERR_OK, SysIntClose(h));
    // The block is reused by the next open; the old line stays silent.
    RTS_HANDLE h2 = SysIntOpen(kLine + 1, nullptr, nullptr);
    EXPECT_EQ(h, h2);
    Raise();
    EXPECT_EQ(0, g_iCalls);
    EXPECT_EQ(ERR_PARAMETER, SysIntClose(h2 == h ? RTS_INVALID_HANDLE : h));
    EXPECT_EQ(ERR_OK, SysIntClose(h2));
    // The first close set the line number to -1 and cleared the record pointer, and IntOf refuses
    // such a block.
    EXPECT_EQ(ERR_PARAMETER, SysIntClose(h2));
  });
}

TEST(SysInt, RegisteringAgainReplacesTheConnection) {
  testcm::InTask([] {
    Load();
    RTS_HANDLE h = SysIntOpen(kLine, nullptr, nullptr);
    ASSERT_EQ(ERR_OK, SysIntRegister(h, SYSINT_ROUTINE_C, reinterpret_cast<void*>(&CRoutine), 1));
    ASSERT_EQ(ERR_OK, SysIntRegister(h, SYSINT_ROUTINE_C, reinterpret_cast<void*>(&CRoutine), 2));
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    // One call shows that the first connection is gone, and parameter 2 shows which one stayed.
    Raise();
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(2u, g_ulParam);
    EXPECT_EQ(ERR_OK, SysIntClose(h));
  });
}

TEST(SysInt, HandlesGrowPastTheStaticPoolAndBadHandlesAreRefused) {
  testcm::InTask([] {
    Load();
    // The static pool is sized for two handles, so the third open has to go through
    // IMemPoolExtendDynamic.
    RTS_HANDLE h[3];
    for (int i = 0; i < 3; i++) {
      RTS_RESULT r = 99;
      h[i] = SysIntOpen(kLine + static_cast<RTS_UI32>(i), nullptr, &r);
      ASSERT_NE(RTS_INVALID_HANDLE, h[i]);
      EXPECT_EQ(ERR_OK, r);
    }
    EXPECT_NE(h[0], h[2]);
    EXPECT_NE(h[1], h[2]);
    for (RTS_HANDLE x : h) EXPECT_EQ(ERR_OK, SysIntClose(x));

    RTS_RESULT r = 0;
    EXPECT_EQ(RTS_INVALID_HANDLE, SysIntOpenByName("irq5", &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
    EXPECT_EQ(ERR_PARAMETER, SysIntEnable(RTS_INVALID_HANDLE));
    EXPECT_EQ(ERR_PARAMETER, SysIntDisable(RTS_INVALID_HANDLE));
    // The handle is checked first, so the kind given here plays no part.
    EXPECT_EQ(ERR_PARAMETER, SysIntRegister(RTS_INVALID_HANDLE, 2, reinterpret_cast<void*>(&CRoutine), 0));
    EXPECT_EQ(ERR_PARAMETER, SysIntUnregister(RTS_INVALID_HANDLE, reinterpret_cast<void*>(&CRoutine)));
    EXPECT_EQ(ERR_PARAMETER, SysIntClose(RTS_INVALID_HANDLE));
    // Above the end of the vector table, whatever the base; refused before a block is taken from
    // the pool.
    EXPECT_EQ(RTS_INVALID_HANDLE, SysIntOpen(300, nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
  });
}

TEST(SysInt, InstanceExternalsCheckTheClassAndUseTheSecondMethod) {
  testcm::InTask([] {
    Load();
    auto pfReg = reinterpret_cast<void (*)(sysintregisterinstance_struct*)>(
        testcm::Export(CMPID_SysInt, "sysintregisterinstance"));
    auto pfUnreg = reinterpret_cast<void (*)(sysintunregisterinstance_struct*)>(
        testcm::Export(CMPID_SysInt, "sysintunregisterinstance"));
    auto pfOpen = reinterpret_cast<void (*)(sysintopen_struct*)>(testcm::Export(CMPID_SysInt, "sysintopen"));
    ASSERT_TRUE(pfReg && pfUnreg && pfOpen);
    sysintopen_struct open{};
    open.ulInterrupt = kLine;
    pfOpen(&open);
    // Handles cross the IEC interface as 32-bit values; all bits set is the invalid one.
    ASSERT_NE(0xFFFFFFFFu, open.SysIntOpen);

    // An IEC object: word 0 points to the method table; entry 1 is the cell.
    static RTS_UI32 s_ulCell = CellOf(IecRoutine);
    static Ptr32<RTS_UI32> s_table[2];
    // Entry 0 stays empty: the call must pick the second method.
    s_table[1].set(&s_ulCell);
    static Ptr32<Ptr32<RTS_UI32>> s_object;
    s_object.set(s_table);

    sysintregisterinstance_struct reg{};
    reg.hInterrupt = open.SysIntOpen;
    // Any value but the component's class id has to be refused, and the object must then stay
    // unregistered.
    reg.ulCheck = 261;
    reg.pObject.set(&s_object);
    reg.ulParam = 3;
    pfReg(&reg);
    EXPECT_EQ(ERR_FAILED, reg.SysIntRegisterInstance);
    reg.ulCheck = CLASSID_CSysInt;
    pfReg(&reg);
    EXPECT_EQ(ERR_OK, reg.SysIntRegisterInstance);
    RTS_HANDLE h = reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(open.SysIntOpen));
    ASSERT_EQ(ERR_OK, SysIntEnable(h));
    EXPECT_EQ(0, g_iCalls);
    Raise();
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(3u, g_ulIecParam);

    sysintunregisterinstance_struct unreg{};
    unreg.hInterrupt = open.SysIntOpen;
    pfUnreg(&unreg);
    // Without an object there is no method to compare, and the registration made above stays in
    // place.
    EXPECT_EQ(ERR_PARAMETER, unreg.SysIntUnregisterInstance);
    unreg.pObject.set(&s_object);
    pfUnreg(&unreg);
    EXPECT_EQ(ERR_OK, unreg.SysIntUnregisterInstance);
    Raise();
    EXPECT_EQ(1, g_iCalls);
    EXPECT_EQ(ERR_OK, SysIntClose(h));
  });
}

TEST(SysInt, ObjectCarriesItsLine) {
  testcm::InTask([] {
    Load();
    ISysInt* p = testcm::Get<ISysInt>(CLASSID_CSysInt, ITFID_ISysInt);
    ASSERT_NE(nullptr, p);
    RTS_RESULT r = 99;
    // The object returns itself as the handle and keeps the opened line inside, so the calls below
    // take no handle.
    ASSERT_EQ(p, p->ISysIntOpen(kLine, nullptr, &r));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(ERR_OK, p->ISysIntRegister(SYSINT_ROUTINE_C, reinterpret_cast<void*>(&CRoutine), 4));
    EXPECT_EQ(ERR_OK, p->ISysIntEnable());
    Raise();
    EXPECT_EQ(4u, g_ulParam);
    EXPECT_EQ(1, p->ISysIntLevel());
    // An interface id the object does not offer yields null together with an error code.
    EXPECT_EQ(nullptr, p->QueryInterface(p, 263, &r));
    EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
    EXPECT_EQ(ERR_OK, p->ISysIntClose());
  });
}

}  // namespace
