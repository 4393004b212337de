// The controller-level parameter classes as the controller object makes
// them: its clock rate through "Systemticks", its load measurement and
// its Ethernet settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GlobalTask.h"
#include "Kel7ParEnableLoadEff.h"
#include "QuorvaneTestBoard.h"
#include "ifLib.h"
#include "muxLib.h"
#include "sysLib.h"
#include "taskLib.h"

using namespace quorvanetest;

namespace {

TEST_F(QuorvaneFixture, SystemticksSetTheControllersClockOnceAndReportARefusedRate) {
  CL_Quorvane* q = Board();
  InTask([&] { q->InitAfterNewObject(); });
  struct Step {
    int32_t lWrite;
    int32_t lResult;
    int32_t lClock;
    int32_t lValue;
  } steps[] = {
      {500, -103, 4000, 4000},    // the clock refuses it: nothing stored, the first write stays to come
      {30000, -103, 4000, 4000},  // outside the limits: the clock is not asked
      {2000, 0, 2000, 2000},
      {3000, 0, 2000, 3000},  // later writes only store
  };
  for (const Step& s : steps) {
    int32_t l = s.lWrite;
    InTask([&] { EXPECT_EQ(s.lResult, q->SchreibPar(CL_Quorvane::kParSystemticks, &l)) << s.lWrite; });
    EXPECT_EQ(s.lClock, q->GetSysClkRate()) << s.lWrite;
    EXPECT_EQ(s.lClock, sysClkRateGet()) << s.lWrite;
    l = 0;
    q->LesePar(CL_Quorvane::kParSystemticks, &l);
    EXPECT_EQ(s.lValue, l) << s.lWrite;
  }
}

TEST_F(QuorvaneFixture, LoadMeasurementAndEthernetParametersAreTheControllersClasses) {
  // The boot puts the task hooks in place before the controller exists.
  InTask([] { ASSERT_TRUE(TcbCDHookAktivate()); });
  CL_Quorvane* q = Board();
  InTask([&] { q->InitAfterNewObject(); });
  auto* pLoad = dynamic_cast<CL_Kel7ParEnableLoadEff*>(q->m_pKel7ParEnableLoadEff);
  ASSERT_NE(pLoad, nullptr);
  EXPECT_NE(pLoad->GibIdleTaskId(), 0);
  uint8_t uc = 1;
  InTask([&] { EXPECT_EQ(0, q->SchreibPar(CL_Quorvane::kParEnableLoadEff, &uc)); }, 200);
  EXPECT_EQ(q->m_iecbEnableLoadEff, 1);
  InTask([&] { Advance(2000); }, 200);  // five periods of 100 ms at 4000 Hz
  uint32_t ul = 0;
  q->LesePar(CL_Quorvane::kParAvailableLoad, &ul);
  EXPECT_EQ(ul, pLoad->GibAvailableLoad());
  EXPECT_GT(ul, 50u);  // nothing else runs
  uc = 0;
  InTask([&] { EXPECT_EQ(0, q->SchreibPar(CL_Quorvane::kParEnableLoadEff, &uc)); }, 200);

  char sz[24] = {};
  q->LesePar(CL_Quorvane::kParEthernetAdr, sz);
  EXPECT_STREQ("025434-000001", sz);
  int r = -99;
  InTask([&] { r = SetQuorvaneEthernet(0x0A000005, 0x0A0000FE, 0xFF000000); });
  EXPECT_EQ(0, r);
  q->LesePar(CL_Quorvane::kParIP_Address, sz);
  EXPECT_STREQ("10.0.0.5", sz);  // the interface itself
  ASSERT_EQ(1u, host::routeList().size());
  EXPECT_EQ(0x0A0000FEu, host::routeList()[0].gateway);
  host::muxReset();
  host::netTablesReset();
}

}  // namespace
