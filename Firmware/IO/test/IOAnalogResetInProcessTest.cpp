// The whole image in process on the virtual clock, booted on a copy of
// the default card with a boot project whose first analog output resets
// at every occasion (mode 3) and whose second only after a download
// (mode 1), both to 1000: the application's stop resets the first output's
// register and leaves the second, the next download resets the second.
#include <gtest/gtest.h>

#include <string>

#include "AnalogInProcessBoot.h"
#include "CmpApp.h"
#include "CmpAppLifeCycle.h"
#include "IOAnalogOutPC.h"
#include "IOAnalogOutPCContr.h"
#include "ObjVerwObjektContr.h"
#include "SimBoardFpga.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// Output 1 resets at every occasion (mode 3), output 2 only after a
// download (mode 1), both to 1000.
const std::string kDesc = analogtest::Desc("AnalogReset",
                                           "parameter AnalogOut1 2 8 32 value=3\n"
                                           "parameter AnalogOut1 3 8 32 value=1000\n",
                                           "parameter AnalogOut2 2 8 32 value=1\n"
                                           "parameter AnalogOut2 3 8 32 value=1000\n");

CL_IOAnalogOutPC* Out(int i) { return g_pIOAnalogOutPCContr != nullptr ? g_pIOAnalogOutPCContr->Objekt(i) : nullptr; }

bool Configured() {
  CL_IOAnalogOutPC* p0 = Out(0);
  CL_IOAnalogOutPC* p1 = Out(1);
  return p0 != nullptr && p1 != nullptr && p0->GetIOResetMode() == 3 && p1->GetIOResetMode() == 1 &&
         p0->m_lResetValue == 1000 && p1->m_lResetValue == 1000;
}

// Runs pfn in a task of its own while the test's task moves the clock;
// false when it has not ended within 30 s of virtual time.
bool RunWithClock(int (*pfn)()) {
  static volatile bool s_bDone;
  static int (*s_pfn)();
  s_bDone = false;
  s_pfn = pfn;
  bool bDone = false;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("tAppOp"), 150, VX_FP_TASK, 64 * 1024, reinterpret_cast<FUNCPTR>(+[] {
                    s_pfn();
                    s_bDone = true;
                    return 0;
                  }),
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!s_bDone && tickGet() - ulStart < 30u * 4000u) host::vclockAdvance(4);
        host::vclockAdvance(400);
        bDone = s_bDone;
      },
      255);
  return bDone;
}

RTS_RESULT s_rStop = ERR_FAILED;
RTS_RESULT s_rLoad = ERR_FAILED;

}  // namespace

TEST(IOAnalogResetInProcess, TheStopAndTheDownloadResetTheOutputsOfTheirModes) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "virtual clock only"; }
  analogtest::InProcessCard card;
  ASSERT_NO_FATAL_FAILURE(analogtest::PrepareBoard(kDesc, &card));
  SimBoardFpga* pFpga = card.pFpga;
  analogtest::Boot(Configured);
  ASSERT_TRUE(Configured());

  auto writeValues = [] {
    int32_t al[2] = {3000, 3000};
    int32_t alResult[2] = {-1, -1};
    host::runInTaskFn([&] {
      alResult[0] = g_pObjVerwObjektContr->SchreibPar(0x52010001, &al[0]);
      alResult[1] = g_pObjVerwObjektContr->SchreibPar(0x52020001, &al[1]);
    });
    EXPECT_EQ(0, alResult[0]);
    EXPECT_EQ(0, alResult[1]);
  };
  writeValues();
  ASSERT_EQ(3000u, pFpga->analogOutput(0));
  ASSERT_EQ(3000u, pFpga->analogOutput(1));

  // The application's stop: mode 3 resets, mode 1 keeps its value.
  ASSERT_TRUE(RunWithClock(+[] {
    APPLICATION* pApp = AppFindApplicationByName("AnalogReset", nullptr);
    s_rStop = pApp != nullptr ? AppStopApplication(pApp, 5000, APP_STOP_REASON_REQUEST) : ERR_PARAMETER;
    return 0;
  }));
  EXPECT_EQ(ERR_OK, s_rStop);
  EXPECT_EQ(1000u, pFpga->analogOutput(0));
  EXPECT_EQ(3000u, pFpga->analogOutput(1));

  // The next download resets both.
  writeValues();
  ASSERT_TRUE(RunWithClock(+[] {
    APPLICATION* pApp = AppFindApplicationByName("AnalogReset", nullptr);
    if (pApp != nullptr) AppDeleteApplication(pApp, 0);
    s_rLoad = AppLoadBootproject("AnalogReset", nullptr);
    return 0;
  }));
  EXPECT_EQ(ERR_OK, s_rLoad);
  EXPECT_EQ(1000u, pFpga->analogOutput(0));
  EXPECT_EQ(1000u, pFpga->analogOutput(1));

  analogtest::Shutdown(card);
}
