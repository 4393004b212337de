// The Sercos II interrupt object over a register window as a SERCON410B
// shows it: the nesting of Disable and Enable, the cycle's start and stop,
// the clock-hook mode's count and the shell dump of the error flags.
#include "SercosInterrupt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SercosHAL.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"

namespace {

// The chip is plain memory: a register holds exactly what was last written to it. The extra
// element makes kLastRegister itself a valid index.
struct Sercon410B {
  std::vector<uint16_t> regs = std::vector<uint16_t>(CL_SercosHAL::kLastRegister + 1, 0);
  std::vector<uint16_t> dpm = std::vector<uint16_t>(1024, 0);
  Sercon410B() { regs[SERCON_REG_ID] = 2; }
};

// Disable calls are counted: after two of them the first Enable leaves the registers alone and
// only the second one writes.
TEST(SercosInterruptObject, EnableUndoesOneDisableAndWritesOnlyWhenNoneIsLeft) {
  host::runInTaskFn([] {
    Sercon410B chip;
    CL_SercosHAL hal(chip.regs.data(), chip.dpm.data(), nullptr);
    CL_SercosInterrupt i(&hal, CL_SercosInterrupt::kNoLine, nullptr, 4000);
    // Bit 4 is set beforehand so that its clearing by Disable can be seen.
    chip.regs[SERCON_REG_CONTROL] = 0x0010;
    i.Disable();
    i.Disable();
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL], 0x0000) << "Disable clears bit 4";
    i.Enable();
    // One Disable is still open here, so both enable masks and the control register must stay 0.
    EXPECT_EQ(chip.regs[SERCON_REG_INTEN0], 0);
    EXPECT_EQ(chip.regs[SERCON_REG_INTEN1], 0);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL], 0);
    i.Enable();
    EXPECT_EQ(chip.regs[SERCON_REG_INTEN0], 0x0834);
    EXPECT_EQ(chip.regs[SERCON_REG_INTEN1], 0x1300);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL], 0x0002);
    // With no Disable left every Enable writes again.
    chip.regs[SERCON_REG_INTEN0] = 0;
    i.Enable();
    EXPECT_EQ(chip.regs[SERCON_REG_INTEN0], 0x0834);
  });
}

TEST(SercosInterruptObject, CycleTimeInWholeMilliseconds) {
  host::runInTaskFn([] {
    // The microseconds are divided by 1000 and the rest is dropped: 2999 gives 2, and 999 gives 0.
    for (auto [uwUs, uwMs] : std::vector<std::pair<uint16_t, uint16_t>>{{4000, 4}, {999, 0}, {1000, 1}, {2999, 2}}) {
      CL_SercosInterrupt i(nullptr, CL_SercosInterrupt::kNoLine, nullptr, uwUs);
      EXPECT_EQ(i.m_uwCycleTimeMs, uwMs) << uwUs;
    }
  });
}

TEST(SercosInterruptObject, StopCycleKeepsBit10AndTheTimerStamp) {
  host::runInTaskFn([] {
    Sercon410B chip;
    CL_SercosHAL hal(chip.regs.data(), chip.dpm.data(), nullptr);
    CL_SercosInterrupt i(&hal, CL_SercosInterrupt::kNoLine, nullptr, 4000);
    // Bits 0, 1 and 5 stand for settings that neither start nor stop may touch.
    chip.regs[SERCON_REG_CYCLE] = 0x0023;
    i.StartCycle();
    // Starting adds 0xF400 to 0x0023. Stopping takes away only 0xF000, which leaves 0x0423 with
    // bit 10 still set.
    EXPECT_EQ(chip.regs[SERCON_REG_CYCLE], 0xF423);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL] & 0x0100, 0x0100);
    // The counters and stamps get values other than zero, so that the check after StopCycle can
    // tell cleared from untouched.
    i.m_Counters.ulInterrupts = 7;
    i.m_Counters.ulFIBBR = 3;
    i.m_Counters.ulPROGERR = 2;
    i.m_Counters.uwPROGERRMask = 0x55;
    i.m_uwTSTARTTimeStamp = 11;
    i.m_uwTimerTimeStamp = 42;
    i.StopCycle();
    EXPECT_EQ(chip.regs[SERCON_REG_CYCLE], 0x0423);
    EXPECT_EQ(chip.regs[SERCON_REG_CONTROL] & 0x0100, 0);
    EXPECT_EQ(i.m_Counters.ulInterrupts, 0u);
    EXPECT_EQ(i.m_Counters.ulFIBBR, 0u);
    EXPECT_EQ(i.m_Counters.ulPROGERR, 0u);
    EXPECT_EQ(i.m_Counters.uwPROGERRMask, 0);
    EXPECT_EQ(i.m_uwTSTARTTimeStamp, 0);
    EXPECT_EQ(i.m_uwTimerTimeStamp, 42);
  });
}

TEST(SercosInterruptObject, ClockHookModeEndsEveryFourthTickAtFourKilohertz) {
  // The clock rate belongs to the whole kernel, so it is saved and put back at the end. A failing
  // ASSERT inside the lambda still reaches that line.
  const int lRate = sysClkRateGet();
  ASSERT_EQ(sysClkRateSet(4000), 0);
  host::runInTaskFn([] {
    CL_SercosInterrupt i;
    // The ticks per cycle follow from the clock rate when the object is built, so the rate must be
    // set first: 4000 ticks a second give 4, a cycle of 1 ms.
    EXPECT_EQ(i.m_lTicksPerCycle, 4);
    i.ClockHook();  // not in clock-hook mode: nothing counts
    EXPECT_EQ(i.m_lTickCounter, 0);
    // The request takes effect at the next cycle end.
    i.m_bRequestClockHookMode = true;
    // Giving the semaphore beforehand lets WaitEndOfCycle return at once with NO_WAIT.
    semGive(i.m_pEndOfCycleSemaphore);
    EXPECT_TRUE(i.WaitEndOfCycle(NO_WAIT));
    ASSERT_TRUE(i.m_bClockHookMode);
    std::vector<int> aGiven;
    for (int n = 1; n <= 12; ++n) {
      i.ClockHook();
      // Taking the semaphore after each tick shows exactly which tick gave it.
      if (semTake(i.m_pClockHookSemaphore, NO_WAIT) == OK) aGiven.push_back(n);
    }
    EXPECT_EQ(aGiven, (std::vector<int>{4, 8, 12}));
    // Back to interrupt mode: a pending cycle end is dropped.
    i.m_bRequestInterruptMode = true;
    semGive(i.m_pClockHookSemaphore);
    // The clock-hook semaphore ends this wait. The end-of-cycle semaphore is the leftover that the
    // change of mode must take away, or the next wait would end too early.
    semGive(i.m_pEndOfCycleSemaphore);
    EXPECT_TRUE(i.WaitEndOfCycle(NO_WAIT));
    EXPECT_FALSE(i.m_bClockHookMode);
    EXPECT_EQ(semTake(i.m_pEndOfCycleSemaphore, NO_WAIT), ERROR);
  });
  sysClkRateSet(lRate);
}

TEST(SercosInterruptObject, ShowNamesTheSetErrorFlags) {
  // 0x14 has bits 2 and 4 set and yields two names; 0xF7 has every bit of the low byte but bit 3
  // and yields seven.
  struct Case {
    uint32_t ulFlags;
    const char* pcLine;
  } aCases[] = {
      {0x14, "ERROR ErrorFlags = 0x0014  FIBBR RERR \n"},
      {0, "ERROR ErrorFlags = 0x0000  no errors\n"},
      {0xF7, "ERROR ErrorFlags = 0x00f7  RMISS MSTMISS FIBBR RERR MSTLATE MSTEARLY RDIST \n"},
  };
  host::runInTaskFn([&] {
    for (const Case& c : aCases) {
      CL_SercosInterrupt i;
      i.m_ulErrorFlags = c.ulFlags;
      // Show prints to standard output, so the text has to be captured around the call.
      testing::internal::CaptureStdout();
      i.Show();
      const std::string s = testing::internal::GetCapturedStdout();
      EXPECT_NE(s.find(c.pcLine), std::string::npos) << s;
      EXPECT_NE(s.find("DPM processing     : 0x0, (none) Next: 0x0, (none)"), std::string::npos);
    }
    CL_SercosInterrupt i;
    i.m_ulErrorFlags = 0x14;
    // Of 0x14 the flag 0x04 given here stays and 0x10 goes; ResetDiag then clears the rest.
    i.ResetInterrupt(0x04);
    EXPECT_EQ(i.m_ulErrorFlags, 0x04u);
    i.ResetDiag();
    EXPECT_EQ(i.m_ulErrorFlags, 0u);
  });
}

}  // namespace
