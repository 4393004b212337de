#include "EncSource.h"

#include <gtest/gtest.h>

#include "ObjVerwObjektContr.h"

namespace {

// A source whose own delay comes from an override, as a drive's does.
class FixedSource : public CL_EncSource {
 public:
  double GetPosDelayMS() override { return 10.0; }
};

}  // namespace

TEST(EncSource, DelayWithoutRegistryCountsCyclesAsOneMillisecond) {
  ASSERT_EQ(nullptr, g_pObjVerwObjektContr);
  CL_EncSource fresh;
  EXPECT_EQ(0.0, fresh.GetPosDelayMS());
  CL_EncSource s;
  s.SetPosDelay(0.5, 2);
  EXPECT_DOUBLE_EQ(2.5, s.GetPosDelayMS());
}

TEST(EncSource, ChainAddsEveryOwnDelayThroughOverrides) {
  CL_EncSource a, b, c;
  a.SetPosDelay(0.5, 1);
  b.SetPosDelay(1.0, 0);
  c.SetPosDelay(0.25, 2);
  b.SetPreviousEncSource(&a);
  c.SetPreviousEncSource(&b);
  EXPECT_DOUBLE_EQ(1.5, a.GetPosDelayMS());
  EXPECT_DOUBLE_EQ(2.5, b.GetPosDelayMS());
  EXPECT_DOUBLE_EQ(4.75, c.GetPosDelayMS());
  FixedSource up;
  a.SetPreviousEncSource(&up);
  EXPECT_DOUBLE_EQ(11.5, a.GetPosDelayMS());
  a.SetPreviousEncSource(nullptr);
  EXPECT_DOUBLE_EQ(1.5, a.GetPosDelayMS());
}

TEST(EncSource, CyclesCountInTheSercosCycleTimeOnceTheRegistryExists) {
  const int32_t lOld = CL_ObjVerwObjektContr::s_lSercosCycleTime;
  // Only the registry's existence is asked; no object is used through it.
  g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(0x1000);
  CL_ObjVerwObjektContr::s_lSercosCycleTime = 4;
  CL_EncSource s;
  s.SetPosDelay(0.5, 2);
  EXPECT_DOUBLE_EQ(8.5, s.GetPosDelayMS());
  EXPECT_DOUBLE_EQ(4.0, EncCycleTimeMs());
  g_pObjVerwObjektContr = nullptr;
  CL_ObjVerwObjektContr::s_lSercosCycleTime = lOld;
}
