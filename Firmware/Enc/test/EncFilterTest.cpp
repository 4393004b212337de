#include "EncFilter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Kel7ObjMitPar.h"
#include "EncTestCycleTime.h"
#include "ObjVerwObjektContr.h"
#include "kernelHost.h"
#include "semLib.h"
#include "taskLib.h"

namespace {

// The logical encoder's parameter numbers.
constexpr int32_t kTyp = 0x0D000000;
constexpr int kFilterPar = 0x24, kPosCorrPar = 0x25, kUsedScanCyclePar = 0x26, kAdjustPar = 0x28;

struct Owner {
  Owner()
      : obj(0x0D010000, 0x30, nullptr),
        filter(&obj, {{0, 1024, 0, kTyp | kFilterPar, "EF", "DelayFilter"},
                      {0, 1, 1, kTyp | kPosCorrPar, "ED", "FilterPosCorrEnable"},
                      {1, 1024, 1, kTyp | kUsedScanCyclePar, "EF", "FilterUsedScanCycle"},
                      {INT32_MIN, INT32_MAX, 0, kTyp | kAdjustPar, "AD", "AdjustVelocity24p8"},
                      {INT32_MIN, INT32_MAX, 0, kTyp | 0x29, "AD", "LastMeanVelocity24p8"},
                      {INT32_MIN, INT32_MAX, 0, kTyp | 0x2A, "AD", "UsedScanCycleRest"}}) {}
  int32_t Write(int lPar, int32_t l) { return obj.SchreibPar(lPar, &l); }
  CL_Kel7ObjMitPar obj;
  CL_EncFilter filter;
};

}  // namespace

TEST(PhyGebFilter, MeanOfThePowerOfTwoWindowIn24p8) {
  CL_PhyGebFilter f;
  EXPECT_EQ(1, f.m_lElementCount);
  f.SetFilter(3);
  for (int i = 0; i < 8; i++) f.Append(8);
  EXPECT_EQ(2048, f.CalcMean24p8());
  f.Append(0);
  EXPECT_EQ(1792, f.CalcMean24p8());

  CL_PhyGebFilter one;
  one.Append(5);
  one.Append(-7);
  EXPECT_EQ(-7 * 256, one.CalcMean24p8());

  CL_PhyGebFilter big;
  big.SetFilter(9);
  EXPECT_EQ(7, big.m_lFilter);
  EXPECT_EQ(128, big.m_lElementCount);
  big.Append(4);
  big.SetFilter(7);
  EXPECT_EQ(4, big.m_lSum) << "the same exponent keeps the contents";
  big.SetFilter(-2);
  EXPECT_EQ(0, big.m_lFilter);

  CL_PhyGebFilter r;
  r.SetFilter(2);
  r.Append(100);
  r.Reset();
  EXPECT_EQ(4, r.m_lElementCount);
  r.Append(3);
  EXPECT_EQ(3 * 64, r.CalcMean24p8());
}

TEST(EncFilterWindow, MeanRoundsHalfAwayFromZero) {
  CL_EncFilterWindow w;
  w.SetElementCount(2);
  w.Append(3);
  EXPECT_EQ(2, w.CalcMean());
  w.Append(-6);
  EXPECT_EQ(-2, w.CalcMean());
  w.SetElementCount(5000);
  EXPECT_EQ(1024, w.m_lTopIndex);
}

// The filter's divisor 2 and any other divisor give the same rounding
// half away from zero, over the whole 32-bit range of the sum.
TEST(EncFilterWindow, MeanAndRemainderForEachDivisor) {
  struct Row {
    int32_t lDivisor, lSum, lRest, lMean;
  };
  for (const Row& r : std::vector<Row>{{2, 0, 0, 0},
                                       {2, 1, 1, 1},
                                       {2, -1, -1, -1},
                                       {2, 5, 1, 3},
                                       {2, -5, -1, -3},
                                       {2, 6, 0, 3},
                                       {2, INT32_MAX, 1, 1073741824},
                                       {2, INT32_MIN, 0, -1073741824},
                                       {2, INT32_MIN + 1, -1, -1073741824},
                                       {3, 7, 1, 2},
                                       {3, -7, -1, -2},
                                       {3, INT32_MAX, 1, 715827882},
                                       {1, INT32_MIN, 0, INT32_MIN}}) {
    CL_EncFilterWindow w;
    w.m_lDivisor = r.lDivisor;
    w.m_lSum = r.lSum;
    EXPECT_EQ(r.lMean, w.CalcMean()) << r.lSum << " / " << r.lDivisor;
    EXPECT_EQ(r.lRest, w.m_lDivisorRest) << r.lSum << " / " << r.lDivisor;
    EXPECT_EQ(r.lMean, w.m_lMean);
  }
}

TEST(EncFilter, LengthsFollowFilterTimeCycleTimeAndScanCycle) {
  struct Row {
    int32_t lT, lFilter, lU, lL, lK;
  };
  for (const Row& r : std::vector<Row>{{0, 10, 1, 8, 7}, {0, 1024, 1, 128, 127}, {4, 10, 1, 2, 1}, {0, 0, 1, 1, 0},
                                       {0, 0, 2, 1, 2}}) {
    EncTestCycleTime t(r.lT);
    Owner o;
    if (r.lU != 1) {
      ASSERT_EQ(0, o.Write(kUsedScanCyclePar, r.lU));
    }
    ASSERT_EQ(0, o.Write(kFilterPar, r.lFilter));
    EXPECT_EQ(r.lL, o.filter.m_lNumberOfElementsInFilter) << r.lFilter << "/" << r.lT;
    EXPECT_EQ(r.lK, o.filter.m_sAccelerationKomp.m_lTopIndex) << r.lFilter << "/" << r.lT;
    EXPECT_EQ(2, o.filter.m_sAccelerationKomp.m_lDivisor);
  }
}

TEST(EncFilter, FilteredVelocitySequences) {
  struct Row {
    int32_t lFilter, lU;
    bool bPosCorr;
    int32_t lInput;
    std::vector<int32_t> out;
  };
  const std::vector<Row> rows = {
      {0, 1, true, 0, {}},
      {10, 1, true, 3, {144, 288, 432, 576, 720, 864, 1008, 1104, 1056, 1008, 960, 912, 864, 816, 768, 768}},
      {2, 1, true, 3, {576, 960, 768, 768}},
      {0, 2, true, 10, {1920, 1920, 1280, 1280}},
      {10, 1, false, 3, {96, 192, 288, 384, 480, 576, 672, 768, 768}},
  };
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& r = rows[i];
    Owner o;
    if (r.lU != 1) {
      ASSERT_EQ(0, o.Write(kUsedScanCyclePar, r.lU));
    }
    ASSERT_EQ(0, o.Write(kFilterPar, r.lFilter));
    uint8_t b = r.bPosCorr ? 1 : 0;
    ASSERT_EQ(0, o.obj.SchreibPar(kPosCorrPar, &b));
    std::vector<int32_t> out;
    for (size_t k = 0; k < r.out.size(); k++) out.push_back(o.filter.GetVel24p8(r.lInput, false));
    EXPECT_EQ(r.out, out) << "row " << i;
  }
  // Unfiltered: exactly x 256.
  Owner o;
  EXPECT_EQ(768, o.filter.GetVel24p8(3, false));
  EXPECT_EQ(-512, o.filter.GetVel24p8(-2, false));
  EXPECT_EQ(1280, o.filter.GetVel24p8(5, false));
}

TEST(EncFilter, UsedScanCycleCounterAndReset) {
  Owner o;
  ASSERT_EQ(0, o.Write(kUsedScanCyclePar, 4));
  o.filter.m_lFilterActivCycle = 1;
  std::vector<int32_t> v;
  for (int i = 0; i < 8; i++) v.push_back(o.filter.GetUsedScanCycle());
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 1}), v);

  ASSERT_EQ(0, o.Write(kFilterPar, 10));
  for (int i = 0; i < 5; i++) o.filter.GetVel24p8(7, false);
  const int32_t lRest = o.filter.m_lUsedScanCycleRest;
  o.filter.Reset();
  EXPECT_EQ(0, o.filter.m_lLastVelocity24p8);
  EXPECT_EQ(0, o.filter.m_sVelocity.m_lSum);
  EXPECT_EQ(0, o.filter.m_sAccelerationKomp.m_lSum);
  EXPECT_EQ(8, o.filter.m_lNumberOfElementsInFilter);
  EXPECT_EQ(4, o.filter.m_lFilterUsedScanCycle);
  EXPECT_EQ(lRest, o.filter.m_lUsedScanCycleRest);
}

// The window holds 1024 samples; K = 2^n + 2U - 3 may not pass it: such a
// write is refused and nothing changes.
TEST(EncFilter, WritesAreRangeCheckedAndNeverOverrunTheWindow) {
  struct Snapshot {
    int32_t lFilter, lU, lL, lK, lCounter, lRest;
    bool operator==(const Snapshot&) const = default;
  };
  auto snap = [](const CL_EncFilter& f) {
    return Snapshot{f.m_lFilter, f.m_lFilterUsedScanCycle, f.m_lNumberOfElementsInFilter,
                    f.m_sAccelerationKomp.m_lTopIndex, f.m_lFilterActivCycle, f.m_lUsedScanCycleRest};
  };
  struct Step {
    int lPar;
    int32_t lValue, lResult;
  };
  const std::vector<std::vector<Step>> rows = {
      {{kUsedScanCyclePar, 3, 0}},
      {{kUsedScanCyclePar, 0, -103}},
      {{kUsedScanCyclePar, 1025, -103}},
      {{kUsedScanCyclePar, 1024, -103}},
      {{kFilterPar, 1025, -103}},
      {{kFilterPar, -1, -103}},
      {{kFilterPar, 0, 0}, {kUsedScanCyclePar, 512, 0}, {kFilterPar, 4, -103}},
      {{kFilterPar, 10, 0}, {kUsedScanCyclePar, 512, -103}},
  };
  for (size_t i = 0; i < rows.size(); i++) {
    Owner o;
    for (const Step& s : rows[i]) {
      const Snapshot before = snap(o.filter);
      EXPECT_EQ(s.lResult, o.Write(s.lPar, s.lValue)) << "row " << i << " value " << s.lValue;
      if (s.lResult != 0) {
        EXPECT_TRUE(before == snap(o.filter)) << "row " << i;
      }
    }
  }
  Owner o;
  ASSERT_EQ(0, o.Write(kFilterPar, 10));
  o.filter.m_lFilterActivCycle = 3;
  ASSERT_EQ(0, o.Write(kUsedScanCyclePar, 3));
  EXPECT_EQ(2, o.filter.m_lFilterUsedScanCycle);
  EXPECT_EQ(0, o.filter.m_lFilterActivCycle);
  EXPECT_EQ(8 + 4 - 3, o.filter.m_sAccelerationKomp.m_lTopIndex) << "SetFilter ran again";
  ASSERT_EQ(0, o.Write(kFilterPar, 0));
  ASSERT_EQ(0, o.Write(kUsedScanCyclePar, 512));
  EXPECT_EQ(-103, o.filter.SetFilter(1000)) << "a direct call may not pass the window either";
  EXPECT_EQ(0, o.filter.m_lFilter);
  EXPECT_EQ(1022, o.filter.m_sAccelerationKomp.m_lTopIndex);
}

namespace {

struct CycleRun {
  CL_EncFilter* pFilter = nullptr;
  volatile bool bStop = false;
  int lCycles = 0;
  int lBad = 0;
  SEM_ID semDone = nullptr;
};

int CycleTask(CycleRun* p) {
  while (!p->bStop) {
    taskDelay(1);
    p->pFilter->GetVel24p8(5, false);
    const CL_EncFilter& f = *p->pFilter;
    // What the cycle may see: a whole old or a whole new filter.
    if (f.m_sVelocity.m_lCurrIndex >= f.m_sVelocity.m_lElementCount ||
        f.m_sAccelerationKomp.m_lCurrIndex >= CL_EncFilterWindow::mc_lMaxElementCount ||
        (f.m_sAccelerationKomp.m_lTopIndex > 0 &&
         f.m_sAccelerationKomp.m_lCurrIndex >= f.m_sAccelerationKomp.m_lTopIndex) ||
        f.m_sVelocity.m_lElementCount != f.m_lNumberOfElementsInFilter)
      p->lBad++;
    p->lCycles++;
  }
  semGive(p->semDone);
  return 0;
}

}  // namespace

// The real-time task appends every tick while another task changes the
// filter time: every sample sees one consistent filter.
TEST(EncFilter, ChangingTheFilterTimeWhileTheCycleAppends) {
  host::runInTaskFn([] {
    Owner o;
    CycleRun run;
    run.pFilter = &o.filter;
    run.semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    taskSpawn("tEncCycle", 50, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(CycleTask),
              static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&run)), 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const int32_t alTimes[] = {0, 10, 1024, 2, 300, 0, 64};
    for (int i = 0; i < 400; i++) {
      ASSERT_EQ(0, o.Write(kFilterPar, alTimes[i % 7]));
      if (host::kernelClockMode() == host::ClockMode::Virtual)
        host::vclockAdvance(1);
      else
        taskDelay(0);
    }
    run.bStop = true;
    while (semTake(run.semDone, NO_WAIT) != OK) {
      if (host::kernelClockMode() == host::ClockMode::Virtual)
        host::vclockAdvance(1);
      else
        taskDelay(1);
    }
    semDelete(run.semDone);
    EXPECT_GT(run.lCycles, 0);
    EXPECT_EQ(0, run.lBad);
  });
}
