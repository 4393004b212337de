// The position-setting interface: the base's empty answers, and an object
// that implements only part of it ignoring the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SetposBasis.h"

namespace {

// Implements only the absolute set, as the synchronisation output does.
class AbsOnly final : public CL_SetposBasis {
 public:
  void SetPosAbs(double dPos) override { m_dPos = dPos; }
  // Differs from the values sent to the ignored setters (-1, 2 and 3), so a call that got through
  // would show.
  double m_dPos = 7.0;
};

// Records every operation reached through the interface.
class Recorder final : public CL_SetposBasis {
 public:
  void SetPosAbs(double d) override { Note("Abs", d); }
  void SetPosRel(double d) override { Note("Rel", d); }
  void SetPosAbsVirtuell(double d) override { Note("AbsVirtuell", d); }
  void SetPosAbsPhase(double d) override { Note("AbsPhase", d); }
  void SetPosRelPhase(double d) override { Note("RelPhase", d); }
  void SetPosAbsCoupling(double d) override { Note("AbsCoupling", d); }
  void SetPosRelCoupling(double d) override { Note("RelCoupling", d); }
  // Hands out the member's own address, so the test can compare pointers and not just values.
  double* GetPositionRef() override { return &m_dPos; }
  double GetPositionData() override { return m_dPos; }
  std::vector<std::string> m_calls;
  double m_dPos = 3.5;

 private:
  // Joins name and value so that one string checks both; to_string prints six decimals, so 1 gives
  // "Abs=1.000000".
  void Note(const char* pcName, double d) { m_calls.push_back(std::string(pcName) + "=" + std::to_string(d)); }
};

// The setters leave nothing to compare, so it is enough that they return. The null reference means
// a caller has to check GetPositionRef before using it.
TEST(CL_SetposBasis, BaseIgnoresEverySetterAndHasNoPosition) {
  CL_SetposBasis base;
  CL_SetposBasis* p = &base;
  p->SetPosAbs(1.0);
  p->SetPosRel(2.0);
  p->SetPosAbsVirtuell(3.0);
  p->SetPosAbsPhase(4.0);
  p->SetPosRelPhase(5.0);
  p->SetPosAbsCoupling(6.0);
  p->SetPosRelCoupling(7.0);
  EXPECT_EQ(p->GetPositionRef(), nullptr);
  EXPECT_EQ(p->GetPositionData(), 0.0);
}

TEST(CL_SetposBasis, AnObjectSettingOnlyAbsoluteIgnoresTheOtherModes) {
  AbsOnly obj;
  CL_SetposBasis* p = &obj;
  p->SetPosRel(-1.0);
  p->SetPosRelPhase(2.0);
  p->SetPosAbsCoupling(3.0);
  EXPECT_EQ(obj.m_dPos, 7.0);
  p->SetPosAbs(12.25);
  EXPECT_EQ(obj.m_dPos, 12.25);
  // Setting a position doesn't make it readable: m_dPos is 12.25 here, but the getters are still
  // the base's.
  EXPECT_EQ(p->GetPositionRef(), nullptr);
  EXPECT_EQ(p->GetPositionData(), 0.0);
}

// Each setter gets its own number, so a mix-up shows in name or value: a relative set landing in
// the absolute one would read "Abs=2.000000".
TEST(CL_SetposBasis, EachOperationReachesItsOwnImplementation) {
  Recorder obj;
  CL_SetposBasis* p = &obj;
  p->SetPosAbs(1);
  p->SetPosRel(2);
  p->SetPosAbsVirtuell(3);
  p->SetPosAbsPhase(4);
  p->SetPosRelPhase(5);
  p->SetPosAbsCoupling(6);
  p->SetPosRelCoupling(7);
  const std::vector<std::string> expected = {"Abs=1.000000",        "Rel=2.000000",      "AbsVirtuell=3.000000",
                                             "AbsPhase=4.000000",   "RelPhase=5.000000", "AbsCoupling=6.000000",
                                             "RelCoupling=7.000000"};
  // Comparing whole lists also catches a missing, doubled or reordered call.
  EXPECT_EQ(obj.m_calls, expected);
  EXPECT_EQ(p->GetPositionRef(), &obj.m_dPos);
  // Still the initial value, since the recorder's setters only note their argument.
  EXPECT_EQ(p->GetPositionData(), 3.5);
}

}  // namespace
