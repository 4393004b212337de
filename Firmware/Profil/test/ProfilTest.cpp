// The profile base: the three-range frame at its edges, the scaling
// coefficients, the type bits, the live-object count, the dump and the
// laws' debug lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "Profil.h"
#include "ProfilContr.h"
#include "ProfilTestLaws.h"
#include "msgQLib.h"

namespace {

// The fixed order lets two snapshots be compared with one EXPECT_EQ, which demands bit-for-bit
// equal values, not merely close ones.
std::vector<double> Coefficients(const CL_Profil& p) {
  return {p.m_dC11, p.m_dC12, p.m_dC21, p.m_dC22, p.m_dC31, p.m_dC32, p.m_dC33, p.m_dC34};
}

// The plain curve without frame or scaling, so the expected values below are worked out apart from
// the coefficients under test.
double F(double u) { return CL_ProfilEinfSinus::EinfacherSinus(u); }

TEST(CL_Profil, LimitsBelongToTheOuterRanges) {
  CL_ProfilEinfSinus p;
  p.SetProfilC(0.6);
  p.SetProfilLambda(0.3);
  // A middle range that can be told apart from the outer ones.
  p.m_dC21 = 100.0;
  // Had Compute taken the middle range at either limit, the 100 in m_dC21 would show in the
  // result. Only the point halfway between the limits may show it.
  EXPECT_LT(Eval(p, p.m_dXlim1), 1.0);
  EXPECT_LT(Eval(p, p.m_dXlim3), 1.0);
  EXPECT_GT(Eval(p, (p.m_dXlim1 + p.m_dXlim3) / 2), 100.0);
}

TEST(CL_Profil, FrameAtTheEdgesOfLambda) {
  CL_ProfilEinfSinus p;
  p.SetProfilLambda(0.0);  // C 1
  EXPECT_EQ(p.m_dXlim1, 0.0);
  EXPECT_EQ(p.m_dXlim3, 0.0);
  EXPECT_EQ(p.m_dC12, 0.0);
  EXPECT_EQ(Eval(p, 0.0), 0.0);
  // With both limits at 0 the whole stroke is the curve's second half: x from 0 to 1 runs the
  // argument from 0.5 to 1. At x = 1 this is 2 F(1) - 1.
  for (double x : {0.1, 0.4, 0.77, 1.0}) EXPECT_NEAR(Eval(p, x), 2 * F(0.5 + 0.5 * x) - 1, 1e-12) << x;

  // The same object is used again, so the setter has to replace what Lambda 0 left behind.
  p.SetProfilLambda(1.0);  // C 1: all in the first range
  EXPECT_EQ(p.m_dXlim1, 1.0);
  EXPECT_EQ(p.m_dC33, 1.0);
  EXPECT_EQ(p.m_dC34, 0.0);
  // Written past the setters, so nothing recalculates it. At x = 1, which is also the limit, the
  // first range must still answer.
  p.m_dC31 = 100.0;  // the third range would show
  for (double x : {0.0, 0.3, 0.9, 1.0}) EXPECT_NEAR(Eval(p, x), 2 * F(0.5 * x), 1e-12) << x;

  p.SetProfilC(0.6);
  p.SetProfilLambda(0.0);  // a straight start
  EXPECT_EQ(Eval(p, 0.0), 0.0);
  EXPECT_EQ(p.m_dC21, 0.0);
  // The tiny x lies right beside the limit at 0, where the straight middle range has to take over
  // at once.
  for (double x : {1e-6, 0.1, 0.3}) EXPECT_NEAR(Eval(p, x), p.m_dC22 * x, 1e-15) << x;
  EXPECT_NEAR(Eval(p, 1.0), 1.0, 1e-12);
}

TEST(CL_Profil, NonPositiveDenominatorKeepsTheCoefficients) {
  CL_ProfilEinfSinus p;
  p.SetProfilC(0.6);
  const std::vector<double> before = Coefficients(p);
  // Both values are set directly, because a setter would recalculate before the pair is complete.
  // N is then (1 - 2) * 2 + 2 = 0.
  p.m_dCurve = 2.0;
  p.m_dCv = 2.0;  // N = (1 - C) V + C = 0
  EXPECT_EQ(p.CalcScalCoefficients(), -1);
  // The limits move although the call fails, so after -1 they no longer belong to the coefficients
  // kept from before.
  EXPECT_EQ(p.m_dXlim1, 1.0);
  EXPECT_EQ(p.m_dXlim3, 0.0);
  EXPECT_EQ(Coefficients(p), before);

  CL_ProfilGenSinus g;  // slope 2: C 2 gives N = 0 as well
  const std::vector<double> gBefore = Coefficients(g);
  // The setter reports success and stores the curve value even when the calculation behind it is
  // refused.
  EXPECT_EQ(g.SetProfilC(2.0), 0);
  EXPECT_EQ(g.m_dCurve, 2.0);
  EXPECT_EQ(Coefficients(g), gBefore);
}

TEST(CL_Profil, TypeBits) {
  CL_ProfilQuad p;
  EXPECT_EQ(p.GetProfileType(), 1);
  // From 1 to 24: bit 1 goes, 8 and 16 come. Bit 16 marks the profile as not deletable, and the
  // low bits hold one kind at a time.
  p.SetSingleProfileSegmentOnly();
  EXPECT_EQ(p.GetProfileType(), 24);
  p.SetProfileDeletable();
  EXPECT_EQ(p.GetProfileType(), 8);
  p.SetProfileSegmentedProfileByName();
  EXPECT_EQ(p.GetProfileType(), 4);
  p.SetProfileNotDeletable();
  EXPECT_EQ(p.GetProfileType(), 20);
  p.SetProfileSegmentedProfileById();
  EXPECT_EQ(p.GetProfileType(), 2);
  p.SetProfileNotDeletable();
  // The second call must leave 18. Adding 16 instead of setting the bit would give 34.
  p.SetProfileNotDeletable();
  EXPECT_EQ(p.GetProfileType(), 18);
  p.SetProfileDeletable();
  EXPECT_EQ(p.GetProfileType(), 2);
}

TEST(CL_Profil, LiveObjectsAreCountedInTheTable) {
  CL_ProfilContr contr;
  // The table has to exist before the first profile is made, since the counter checked below lives
  // in it.
  ASSERT_EQ(g_pProfilContr, &contr);
  {
    auto a = kLaws[0].pfnMake();
    auto b = kLaws[3].pfnMake();
    {
      // The inner scope ends this object first, so the count is seen at 3, at 2 and at last at 0.
      auto c = kLaws[6].pfnMake();
      EXPECT_EQ(contr.m_lInstanzZaehler, 3);
    }
    EXPECT_EQ(contr.m_lInstanzZaehler, 2);
  }
  EXPECT_EQ(contr.m_lInstanzZaehler, 0);
}

TEST(CL_Profil, FreshProfileState) {
  CL_ProfilPoly5 p;
  EXPECT_EQ(p.m_dLambda, 0.5);
  EXPECT_EQ(p.m_dCurve, 1.0);
  EXPECT_EQ(p.m_lComputeCount, 0);
  EXPECT_EQ(p.m_lAccessCount, 0);
  EXPECT_EQ(p.m_szProfilName[sizeof p.m_szProfilName - 1], '\0');
}

TEST(CL_Profil, ShowPrintsOneLinePerField) {
  CL_ProfilQuad p;
  p.SetProfileNotDeletable();
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.Show(true), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const char* pcLine : {"m_lProfileType = 17\n", "m_dLambda = 0.5\n", "m_dCurve = 1\n", "m_dCv = 2\n",
                             "m_dXlim1 = 0.5\n", "m_dXlim3 = 0.5\n", "m_dC11 = 1\n", "m_dC12 = 1\n", "m_dC21 = -0.5\n",
                             "m_dC22 = 2\n", "m_dC31 = 0\n", "m_dC32 = 1\n", "m_dC33 = 1\n", "m_dC34 = 0\n"})
    EXPECT_NE(out.find(pcLine), std::string::npos) << pcLine << " in\n" << out;
  // As many line ends as strings listed above, so a field added to Show fails here until the list
  // names it.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 14);
}

// The debug lines of the laws, read straight from a queue of the test's.
class ProfilTrace : public ::testing::Test {
 protected:
  // The global switch goes on last, when queue and levels are ready. The modules 7 to 12 are the
  // lTraceModule values of kLaws.
  void SetUp() override {
    m_pSaved = CL_GlobalDebug::m_pMsgQueue;
    CL_GlobalDebug::m_pMsgQueue = m_pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
    ASSERT_NE(m_pQueue, nullptr);
    for (int m = 7; m <= 12; ++m) CL_GlobalDebug::SetModuleLevel(55, m, 5);
    CL_GlobalDebug::m_bGlobalDebug = true;
  }
  void TearDown() override {
    // Switched off before the queue is put back and deleted, so that no debug line is sent to a
    // deleted queue.
    CL_GlobalDebug::m_bGlobalDebug = false;
    for (int m = 7; m <= 12; ++m) CL_GlobalDebug::SetModuleLevel(55, m, 0);
    CL_GlobalDebug::m_pMsgQueue = m_pSaved;
    msgQDelete(m_pQueue);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    S_GlobalDebugMsg msg;
    // NO_WAIT ends the loop once the queue is empty. Each call drains it, so the next law starts
    // with no lines left over.
    while (msgQReceive(m_pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
      lines.push_back(msg.acText);
    return lines;
  }
  MSG_Q_ID m_pQueue = nullptr;
  MSG_Q_ID m_pSaved = nullptr;
};

TEST_F(ProfilTrace, ConstructorDestructorAndShapeSettersWriteEntryAndExit) {
  for (const LawRow& law : kLaws) {
    SCOPED_TRACE(law.pcStoredName);
    {
      auto p = law.pfnMake();
      double y;
      p->Compute(0.3, &y);
      p->SetProfilC(0.8);
      p->SetProfilLambda(0.4);
    }
    const std::vector<std::string> lines = Lines();
    if (law.lTraceModule == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // Four traced operations with two lines each; Compute adds none. The inner scope above has
    // ended, so the destructor's pair is included.
    ASSERT_EQ(lines.size(), 8u);
    const char* pcOps[] = {"CL_Profil", "SetProfilC", "SetProfilLambda", "~CL_Profil"};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(lines[2 * i].rfind("ENTRY ", 0), 0u) << lines[2 * i];
      EXPECT_EQ(lines[2 * i + 1].rfind("EXIT  ", 0), 0u) << lines[2 * i + 1];
      EXPECT_NE(lines[2 * i].find(pcOps[i]), std::string::npos) << lines[2 * i];
      // Both prefixes are six characters long, EXIT being padded with a second blank, so the rest
      // must name the same function.
      EXPECT_EQ(lines[2 * i].substr(6), lines[2 * i + 1].substr(6));
    }
  }
}

TEST_F(ProfilTrace, NothingWhileTheSwitchIsOffOrTheLevelLow) {
  CL_GlobalDebug::m_bGlobalDebug = false;
  { CL_ProfilEinfSinus p; }
  CL_GlobalDebug::m_bGlobalDebug = true;
  // One below the level 5 of SetUp, which is the lowest at which these lines appear.
  CL_GlobalDebug::SetModuleLevel(55, 7, 4);
  { CL_ProfilEinfSinus p; }
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
