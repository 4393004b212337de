// The segmented profile through the profile table: which segment serves
// which x, the member's evaluation bracket, the loads by id and by name
// with their refusals, the replacement of the segment parameters as one
// set, deleting and freeing the members, the wrappers, the dumps and the
// traces, and a cam task that evaluates while the segments change.
#include "ProfilSeg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlobalDebug.h"
#include "Profil.h"
#include "ProfilContr.h"
#include "ProfilGerade.h"
#include "ProfilTableFixture.h"
#include "ProfilTestFiles.h"
#include "card.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

// The profile interface takes a non-const char*, so the cast lets literals and const char* names
// through without a copy. It holds as long as the callee does not write through the pointer.
char* Name(const char* pc) { return const_cast<char*>(pc); }

struct Seg {
  double dStart, dOffset, dFactor;
};

// The IEC array in a record, so that a table row can hold it.
struct SegPars {
  __taProfilSegPar a{};
};

// Fills the records from index 0 in the order start, offset, factor; the records behind the list
// keep the zeros of a{}. The caller keeps the list within the array's length, as nothing here
// checks it.
SegPars Pars(std::initializer_list<Seg> segs) {
  SegPars p;
  int i = 0;
  for (const Seg& s : segs) p.a[i++] = {s.dStart, s.dOffset, s.dFactor};
  return p;
}

class ProfilSegTest : public ProfilTableTest {
 public:
  // The cast is unchecked: lId must belong to a segmented profile that is still in the table,
  // since the id's check value is not compared here.
  CL_ProfilSeg* SegOf(int32_t lId) { return static_cast<CL_ProfilSeg*>(Entry(lId).lProfileInstance.get()); }
  int32_t Load(const char* pcName) { return m_pContr->ProfilLoad(Name(pcName), false); }
  // The count comes from the list, so the two cannot disagree; tests that need a wrong count call
  // the table directly. par is a copy because the interface wants a non-const array. A positive
  // result is the new id, a negative one the refusal.
  int32_t ById(std::vector<int32_t> ids, SegPars par) {
    int32_t lCount = static_cast<int32_t>(ids.size());
    __talProfilSegId alIds{};
    for (size_t i = 0; i < ids.size(); i++) alIds[i] = ids[i];
    return m_pContr->ProfilSegLoadById(&lCount, &alIds, &par.a);
  }
  // The zeroed array supplies the terminator: memcpy takes the characters alone, so a name has to
  // be shorter than its field.
  int32_t ByName(std::vector<std::string> names, SegPars par) {
    int32_t lCount = static_cast<int32_t>(names.size());
    __tasProfileSegName asNames{};
    for (size_t i = 0; i < names.size(); i++) memcpy(asNames[i], names[i].c_str(), names[i].size());
    return m_pContr->ProfilSegLoadByName(&lCount, &asNames, &par.a);
  }
  // With both scales at 1, dX and the result are in the profile's own units. dY starts at -99, so
  // an evaluation that answers success without writing y shows up in the caller's comparison.
  double Y(int32_t lId, double dX, int32_t lExpected = 0) {
    double dY = -99.0;
    EXPECT_EQ(lExpected, m_pContr->ProfilCompute(lId, dX, 0, 0, 1, 1, &dY)) << "x " << dX;
    return dY;
  }
};

// Start 0, offset 0 and factor 1 map x and y onto themselves, so the values are compared with
// EXPECT_EQ and not within a tolerance. The sweep from -0.1 to 1.1 also covers positions on both
// sides of the profile's range.
TEST_F(ProfilSegTest, OneSegmentReproducesItsMemberExactly) {
  InTask([&] {
    for (const char* pcLaw : {"simplsin", "inclisin", "modisin", "modacctr", "poly5", "parable2", "straight"}) {
      SCOPED_TRACE(pcLaw);
      const int32_t lLaw = Load(pcLaw);
      const int32_t lSeg = ById({lLaw}, Pars({{0, 0, 1}}));
      ASSERT_GT(lSeg, 0);
      for (int i = -10; i <= 110; i++) EXPECT_EQ(Y(lLaw, i / 100.0), Y(lSeg, i / 100.0)) << i;
    }
  });
}

// Which segment serves x, over small tables of the laws.
TEST_F(ProfilSegTest, EachXIsServedByTheSegmentItLiesIn) {
  struct Law {
    const char* pcName;
    Seg seg;
  };
  // A position and the y expected there.
  struct Point {
    double dX, dY;
  };
  struct Case {
    const char* pcWhat;
    std::vector<Law> laws;
    std::vector<Point> points;
  };
  // With u = 0.25, u*u*u * (u * (6*u - 15) + 10) gives 0.015625 * 6.625 = 0.103515625.
  const double dPoly5Quarter = 0.103515625;  // f(0.25) of the polynomial of degree 5
  // A segment runs from its start to the next start, the last one to 1. With u = (x - start) /
  // length, y = offset + factor * f(u). In the row with one segment from 0.2, x = 0.6 gives u =
  // 0.4 / 0.8 = 0.5 and y = 0.1 + 2 * 0.5 = 1.1. A shared boundary belongs to the later segment,
  // and x outside 0 to 1 gives the end values.
  const Case cases[] = {
      {"two halves of poly5",
       {{"poly5", {0, 0, 0.5}}, {"poly5", {0.5, 0.5, 0.5}}},
       {{0.25, 0.25}, {0.5, 0.5}, {0.75, 0.75}, {0, 0}, {1, 1}, {-3, 0}, {4, 1}, {0.125, 0.5 * dPoly5Quarter}}},
      {"a first segment that starts at 0.2 gives its start value below it",
       {{"poly5", {0.2, 0.1, 2}}},
       {{0, 0.1}, {0.1, 0.1}, {0.1999, 0.1}, {0.2, 0.1}, {0.6, 1.1}, {1, 2.1}}},
      {"a segment that starts where the next starts is never chosen",
       {{"straight", {0, 0, 1}}, {"straight", {0.5, 10, 1}}, {"straight", {0.5, 20, 1}}},
       {{0.49, 0.98}, {0.5, 20}, {0.75, 20.5}, {1, 21}}},
      {"two first segments that start together: segment 0 below them",
       {{"straight", {0.3, 10, 1}}, {"straight", {0.3, 20, 1}}},
       {{0.1, 10}, {0.2999, 10}, {0.3, 20}, {0.65, 20.5}}},
      {"a last segment that starts at 1 gives its member's start at x = 1",
       {{"straight", {0, 0, 1}}, {"poly5", {1.0, 5, 2}}},
       {{0.999, 0.999}, {1, 5}, {7, 5}}},
      {"three laws in a row",
       {{"straight", {0, 0, 0.25}}, {"parable2", {0.25, 0.25, 0.5}}, {"straight", {0.75, 0.75, 0.25}}},
       {{0.125, 0.125}, {0.375, 0.25 + 0.5 * 0.125}, {0.5, 0.5}, {0.875, 0.875}}},
  };
  InTask([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.pcWhat);
      std::vector<int32_t> ids;
      SegPars par{};
      // Each law is loaded anew, so a profile that uses the same law twice has two separate
      // members here.
      for (size_t i = 0; i < c.laws.size(); i++) {
        ids.push_back(Load(c.laws[i].pcName));
        par.a[i] = {c.laws[i].seg.dStart, c.laws[i].seg.dOffset, c.laws[i].seg.dFactor};
      }
      const int32_t lSeg = ById(ids, par);
      ASSERT_GT(lSeg, 0);
      // The tolerance allows for the rounding in the division by the segment's length.
      for (const Point& pt : c.points) EXPECT_NEAR(pt.dY, Y(lSeg, pt.dX), 1e-12) << "x " << pt.dX;
    }
  });
}

// Records the state of its own entry while it is evaluated.
class SpyProfil : public CL_ProfilGerade {
 public:
  // Reads the state from the table and not from the object, because the bracket around an
  // evaluation is kept in the entry. m_lId has to be set first, and g_pProfilContr has to point to
  // the table that holds this object.
  int32_t Compute(double dX, double* pdY) override {
    m_lStateSeen = g_pProfilContr->m_pProfileTable[CL_ProfilContr::ProfilGetIndex(m_lId)].lCurrentState;
    return CL_ProfilGerade::Compute(dX, pdY);
  }
  int32_t m_lId = 0;
  // Stays -1 until the first evaluation, so a member that was never called cannot pass for one
  // seen in a state.
  int32_t m_lStateSeen = -1;
};

// A segmented profile has to mark its member's entry as well as its own while it computes.
// Otherwise the member would look idle to a deletion during the evaluation.
TEST_F(ProfilSegTest, TheMemberIsEvaluatedInsideItsOwnBracket) {
  InTask([&] {
    auto* pSpy = new SpyProfil();
    // The id exists only once the object is entered, so the spy learns it here, before anything
    // evaluates it.
    pSpy->m_lId = m_pContr->AddObjekt(pSpy, false);
    const int32_t lSeg = ById({pSpy->m_lId}, Pars({{0, 0, 1}}));
    EXPECT_DOUBLE_EQ(0.4, Y(lSeg, 0.4));
    EXPECT_EQ(PROFILE_STATE_COMPUTING, pSpy->m_lStateSeen);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(pSpy->m_lId).lCurrentState);
    // The count of running evaluations is back at 0; a count left above it would keep the member
    // looking busy.
    EXPECT_EQ(0, pSpy->m_lComputeCount);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lSeg).lCurrentState);
    // An evaluation of the member alongside an access to it.
    Entry(pSpy->m_lId).lCurrentState = PROFILE_STATE_ACCESSED;
    // The bracket has to add to the access that is already there and take away only its own part:
    // ACCESSED becomes COMPUTING_ACCESSED and then ACCESSED again. Falling back to READY would
    // lose the other user's hold.
    EXPECT_DOUBLE_EQ(0.5, Y(lSeg, 0.5));
    EXPECT_EQ(PROFILE_STATE_COMPUTING_ACCESSED, pSpy->m_lStateSeen);
    EXPECT_EQ(PROFILE_STATE_ACCESSED, Entry(pSpy->m_lId).lCurrentState);
  });
}

// A member that cannot be evaluated: the segmented profile answers the
// refusal and the cam's y stays as it was. An entry whose id matches but
// that holds no object is no profile either.
TEST_F(ProfilSegTest, AMemberThatRefusesLeavesYUntouched) {
  // pfnBreak is a plain function pointer, so the lambdas capture nothing and are handed the
  // fixture to reach the table.
  struct Row {
    const char* pcWhat;
    void (*pfnBreak)(ProfilSegTest&, int32_t lMember);
    int32_t lResult;
  };
  // -30 is the answer where the entry still holds the profile but its state forbids the
  // evaluation; -1 where the id leads to no profile.
  const Row rows[] = {
      {"being deleted", [](ProfilSegTest& t, int32_t l) { t.Entry(l).lCurrentState = PROFILE_STATE_DELETING; }, -30},
      {"being entered", [](ProfilSegTest& t, int32_t l) { t.Entry(l).lCurrentState = PROFILE_STATE_RESERVED; }, -30},
      {"deleted", [](ProfilSegTest& t, int32_t l) { EXPECT_EQ(0, t.m_pContr->ProfilDelete(l)); }, -1},
      {"without object", [](ProfilSegTest& t, int32_t l) { t.Entry(l).lProfileInstance.setRaw(0); }, -1},
  };
  InTask([&] {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.pcWhat);
      // lKeep serves x below 0.5 and lMember the rest, so one segmented profile shows both the
      // refusal and an evaluation that must still work.
      const int32_t lKeep = Load("straight"), lMember = Load("poly5");
      const int32_t lSeg = ById({lKeep, lMember}, Pars({{0, 0, 1}, {0.5, 0, 1}}));
      // Kept because one row clears the entry's pointer, which is then the only other way to the
      // object.
      CL_Profil* pMember = Entry(lMember).lProfileInstance.get();
      r.pfnBreak(*this, lMember);
      double dY = -7;
      EXPECT_EQ(r.lResult, m_pContr->ProfilCompute(lSeg, 0.75, 0, 0, 1, 1, &dY));
      EXPECT_EQ(-7, dY);
      EXPECT_EQ(PROFILE_STATE_READY, Entry(lSeg).lCurrentState);
      // x = 0.25 lies in segment 0, u = 0.25 / 0.5 = 0.5, so the straight line gives 0.5: a broken
      // member does not disturb the segments served by others.
      EXPECT_EQ(0, m_pContr->ProfilCompute(lSeg, 0.25, 0, 0, 1, 1, &dY));
      EXPECT_DOUBLE_EQ(0.5, dY);
      // Puts the entry back to normal for the clean-up of the table. The id check leaves out the
      // row that deleted the member: there pMember points to an object that is gone, and the entry
      // must not get it back.
      if (Entry(lMember).lProfileID == lMember) {
        Entry(lMember).lProfileInstance.set(pMember);
        Entry(lMember).lCurrentState = PROFILE_STATE_READY;
      }
    }
  });
}

// Segmented profiles nest; an id that names a new profile once its
// entry's check values have come round can close a ring of them, which
// an evaluation refuses instead of recursing without end.
TEST_F(ProfilSegTest, NestedProfilesEvaluateAndARingIsRefused) {
  InTask([&] {
    const int32_t lLaw = Load("straight");
    // Every level starts at 0 and passes x on unchanged, so just the factors multiply: 0.3 * 0.5 *
    // 2^15 = 4915.2 after one level of 0.5 and fifteen of 2.
    int32_t lInner = ById({lLaw}, Pars({{0, 0, 0.5}}));
    for (int i = 0; i < 15; i++) lInner = ById({lInner}, Pars({{0, 0, 2}}));
    EXPECT_NEAR(0.3 * 0.5 * std::pow(2.0, 15), Y(lInner, 0.3), 1e-9);

    // The ring is built in three steps: lOuter refers to lMember, lMember is deleted, and a new
    // profile with lOuter as its member receives the very id that lOuter still holds.
    const int32_t lMember = Load("poly5");
    const int32_t lOuter = ById({lMember}, Pars({{0, 0, 1}}));
    ASSERT_EQ(0, m_pContr->ProfilDelete(lMember));
    // The next entry takes the freed index with the member's check value.
    m_pContr->m_lNextCheckValue = lMember & 0xFFF;
    const int32_t lRing = ById({lOuter}, Pars({{0, 0, 1}}));
    // Without the same id there is no ring, and the evaluation below would test nothing but a
    // stale member.
    ASSERT_EQ(lMember, lRing);
    double dY = -7;
    EXPECT_EQ(-1, m_pContr->ProfilCompute(lRing, 0.5, 0, 0, 1, 1, &dY));
    EXPECT_EQ(-7, dY);
    // Both entries back at READY and a count of 0 show that the refusal unwinds the brackets it
    // had already opened on its way round.
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lRing).lCurrentState);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lOuter).lCurrentState);
    EXPECT_EQ(0, SegOf(lOuter)->m_lComputeCount);
  });
}

// Refusals fall into three groups: -10 for the count, -1 for an id that names no profile, -9 for
// the starts. None may leave an object or a used entry behind.
TEST_F(ProfilSegTest, LoadByIdRefusesAndLeavesNothingBehind) {
  InTask([&] {
    const int32_t lA = Load("poly5"), lB = Load("straight");
    const int32_t lStale = Load("simplsin");
    ASSERT_EQ(0, m_pContr->ProfilDelete(lStale));
    const SegPars good = Pars({{0, 0, 0.5}, {0.5, 0.5, 0.5}});
    // lCount stands apart from ids so that a row can pass a count that its list does not have,
    // such as 33 or -1.
    struct Row {
      const char* pcWhat;
      int32_t lCount;
      std::vector<int32_t> ids;
      SegPars par;
      int32_t lResult;
    };
    // Zeros throughout are starts in valid order, so the count is what the row with 33 is about.
    SegPars thirtyThree{};
    // An id has the table index in its upper 16 bits and the check value in the lowest 12:
    // 0x0FA10001 is index 4001 with check value 1, and lB + 1 keeps the index but changes the
    // check value. The row with NaN matters because every ordered comparison with NaN is false, so
    // a test for "start greater than next start" alone would let it through.
    const Row rows[] = {
        {"count 0", 0, {}, good, -10},
        {"count 33", 33, {}, thirtyThree, -10},
        {"count -1", -1, {}, good, -10},
        {"id 0", 2, {lA, 0}, good, -1},
        {"stale id", 2, {lStale, lB}, good, -1},
        {"index past the table", 2, {lA, 0x0FA10001}, good, -1},
        {"index 0xFFFF", 2, {static_cast<int32_t>(0xFFFF0001u), lB}, good, -1},
        {"another check value", 2, {lA, lB + 1}, good, -1},
        {"starts 0, 0.6, 0.4", 3, {lA, lB, lA}, Pars({{0, 0, 1}, {0.6, 0, 1}, {0.4, 0, 1}}), -9},
        {"a start below 0", 1, {lA}, Pars({{-0.1, 0, 1}}), -9},
        {"a last start above 1", 2, {lA, lB}, Pars({{0, 0, 1}, {1.5, 0, 1}}), -9},
        {"a start that is no number", 2, {lA, lB}, Pars({{0, 0, 1}, {std::nan(""), 0, 1}}), -9},
    };
    // Both counters are compared after each row: the first shows an object that was made and not
    // deleted, the second an entry that was not given back.
    const int32_t lLive = m_pContr->m_lInstanzZaehler, lUsed = m_pContr->m_lNumberOfUsedProfiles;
    for (const Row& r : rows) {
      SCOPED_TRACE(r.pcWhat);
      int32_t lCount = r.lCount;
      __talProfilSegId alIds{};
      for (size_t i = 0; i < r.ids.size(); i++) alIds[i] = r.ids[i];
      SegPars par = r.par;
      EXPECT_EQ(r.lResult, m_pContr->ProfilSegLoadById(&lCount, &alIds, &par.a));
      EXPECT_EQ(lLive, m_pContr->m_lInstanzZaehler);
      EXPECT_EQ(lUsed, m_pContr->m_lNumberOfUsedProfiles);
    }
    __talProfilSegId alIds{lA, lB};
    SegPars par = good;
    // A null pointer gets the same answer as a bad value of that argument: -10 for the count, -1
    // for the ids, -9 for the parameters.
    EXPECT_EQ(-10, m_pContr->ProfilSegLoadById(nullptr, &alIds, &par.a));
    int32_t lCount = 2;
    EXPECT_EQ(-1, m_pContr->ProfilSegLoadById(&lCount, nullptr, &par.a));
    EXPECT_EQ(-9, m_pContr->ProfilSegLoadById(&lCount, &alIds, nullptr));
    EXPECT_EQ(lLive, m_pContr->m_lInstanzZaehler);

    // Thirty-two segments of one member are fine.
    lCount = 32;
    __talProfilSegId alMany{};
    SegPars many{};
    // 32 is the largest count accepted, and the same id may serve any number of the segments. The
    // starts i / 32 rise from 0 to 0.96875, so the last one still lies below 1.
    for (int i = 0; i < 32; i++) {
      alMany[i] = lA;
      many.a[i] = {i / 32.0, 0, 1};
    }
    EXPECT_GT(m_pContr->ProfilSegLoadById(&lCount, &alMany, &many.a), 0);

    const int32_t lSeg = ById({lA, lB}, good);
    ASSERT_GT(lSeg, 0);
    EXPECT_EQ(0, lSeg & CL_ProfilContr::kSegmentOnlyBit);
    EXPECT_EQ(PROFIL_TYPE_SEG_BY_ID, SegOf(lSeg)->GetProfileType());
    EXPECT_STREQ("profile_seg", SegOf(lSeg)->m_szProfilName);
    // m_lNoOfSeg holds the index of the last segment, not their number: two segments give 1. Loops
    // over the segments have to include it.
    EXPECT_EQ(1, SegOf(lSeg)->m_lNoOfSeg);
    // A profile loaded by id borrows its members: deleting it must leave them in the table under
    // their old ids, ready for use.
    EXPECT_EQ(0, m_pContr->ProfilDelete(lSeg));
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lA).lCurrentState);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lB).lCurrentState);
    EXPECT_EQ(lA, Entry(lA).lProfileID);
    EXPECT_EQ(lB, Entry(lB).lProfileID);
  });
}

// Members loaded by name belong to the segmented profile. They carry ids of their own kind, cannot
// be deleted singly through ProfilDelete, and go when their owner goes.
TEST_F(ProfilSegTest, LoadByNameOwnsItsMembers) {
  Put("CAM1.QVK", ProfilLineFile());
  InTask([&] {
    const SegPars three = Pars({{0, 0, 0.3}, {0.3, 0.3, 0.3}, {0.6, 0.6, 0.4}});
    const int32_t lLive = m_pContr->m_lInstanzZaehler;
    // The failing name comes last, after two that exist, so whatever was loaded for those has to
    // be given back. The counters below check this for all four refusals together.
    EXPECT_EQ(-1, ByName({"poly5", "straight", "nosuch"}, three));
    EXPECT_EQ(-9, ByName({"poly5", "straight", "CAM1"}, Pars({{0, 0, 1}, {0.6, 0, 1}, {0.4, 0, 1}})));
    int32_t lCount = 0;
    __tasProfileSegName asNames{};
    SegPars par = three;
    EXPECT_EQ(-10, m_pContr->ProfilSegLoadByName(&lCount, &asNames, &par.a));
    lCount = 33;
    EXPECT_EQ(-10, m_pContr->ProfilSegLoadByName(&lCount, &asNames, &par.a));
    EXPECT_EQ(lLive, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(0, m_pContr->m_lNumberOfUsedProfiles);

    const int32_t lSeg = ByName({"poly5", "straight", "CAM1"}, three);
    ASSERT_GT(lSeg, 0);
    EXPECT_EQ(PROFIL_TYPE_SEG_BY_NAME, SegOf(lSeg)->GetProfileType());
    // Three members and the segmented profile itself.
    EXPECT_EQ(4, m_pContr->m_lInstanzZaehler);
    std::vector<int32_t> members(SegOf(lSeg)->m_lProfilId, SegOf(lSeg)->m_lProfilId + 3);
    for (int32_t lMember : members) {
      // The bit in the id marks a member of this kind; ids of profiles loaded singly or by id do
      // not have it.
      EXPECT_EQ(CL_ProfilContr::kSegmentOnlyBit, lMember & CL_ProfilContr::kSegmentOnlyBit);
      EXPECT_EQ(24, Entry(lMember).lProfileInstance->GetProfileType());
    }
    // x = 0.8 lies in the last segment: u = (0.8 - 0.6) / 0.4 = 0.5, so y = 0.6 + 0.4 * 0.5 = 0.8.
    EXPECT_NEAR(0.6 + 0.4 * 0.5, Y(lSeg, 0.8), 1e-12);  // the file's line y = x
    // The owner still evaluates through this id, so the deletion is refused and the entry stays as
    // it was.
    EXPECT_EQ(-1, m_pContr->ProfilDelete(members[1]));
    EXPECT_EQ(PROFILE_STATE_READY, Entry(members[1]).lCurrentState);
    EXPECT_EQ(members[1], Entry(members[1]).lProfileID);

    EXPECT_EQ(0, m_pContr->ProfilDelete(lSeg));
    EXPECT_EQ(0, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(0, m_pContr->m_lNumberOfUsedProfiles);
  });
}

// A name field of 21 characters without terminator is read as its first
// 20, never on into the next name.
TEST_F(ProfilSegTest, ANameThatFillsItsFieldIsCutToTwentyCharacters) {
  // The file exists under exactly 20 characters. A reader that took the 21st, or ran on into the
  // next field, would look for another name and the load would fail.
  Put(std::string(20, 'x') + ".QVK", ProfilLineFile());
  InTask([&] {
    int32_t lCount = 2;
    __tasProfileSegName asNames;
    // Fills every field without a terminator; the next line then sets the second name, its 6 bytes
    // including the terminator. The count of 2 keeps the remaining fields out of the load.
    memset(asNames, 'x', sizeof asNames);
    memcpy(asNames[1], "poly5", 6);
    SegPars par = Pars({{0, 0, 1}, {0.5, 0, 1}});
    const int32_t lSeg = m_pContr->ProfilSegLoadByName(&lCount, &asNames, &par.a);
    ASSERT_GT(lSeg, 0);
    // The first member came from the file and not from a built-in law, whose object bears the
    // law's name as the second one does.
    EXPECT_STREQ("profile_user", Entry(SegOf(lSeg)->m_lProfilId[0]).lProfileInstance->m_szProfilName);
    EXPECT_STREQ("poly5", Entry(SegOf(lSeg)->m_lProfilId[1]).lProfileInstance->m_szProfilName);
  });
}

// The table has room for the members but not for the segmented profile:
// the members it loaded go again, and nothing is left.
TEST_F(ProfilSegTest, ATableFullForTheSegmentedProfileKeepsNoMember) {
  InTask([&] {
    for (int i = 0; i < CL_ProfilContr::m_lMaxNumberOfProfiles - 2; i++)
      ASSERT_GT(Load("straight"), 0) << i;
    const int32_t lLive = m_pContr->m_lInstanzZaehler;
    // Two entries are free: the two members take them, and the segmented profile finds none. -2 is
    // the answer of a full table.
    EXPECT_EQ(-2, ByName({"poly5", "straight"}, Pars({{0, 0, 1}, {0.5, 0, 1}})));
    EXPECT_EQ(lLive, m_pContr->m_lInstanzZaehler);
    EXPECT_EQ(lLive, m_pContr->m_lNumberOfUsedProfiles);
    // Two loads succeed again, so both entries really came back. They also fill the table for the
    // refusal by id that follows.
    ASSERT_GT(Load("straight"), 0);
    ASSERT_GT(Load("straight"), 0);
    EXPECT_EQ(-2, ById({0x00010001}, Pars({{0, 0, 1}})));
    // The rise of 2 comes from the two loads above; the refused segmented profile left no object.
    EXPECT_EQ(lLive + 2, m_pContr->m_lInstanzZaehler);
  });
}

// The count has to match the number of segments the profile was loaded with. 1 and 3 are valid
// counts in themselves but are refused here, since a shorter or longer set would not fit the
// members.
TEST_F(ProfilSegTest, SetDataRefusesWithTheCountOfAnotherProfile) {
  InTask([&] {
    const int32_t lA = Load("poly5"), lB = Load("straight");
    const int32_t lSeg = ById({lA, lB}, Pars({{0, 0, 0.5}, {0.5, 0.5, 0.5}}));
    SegPars par = Pars({{0, 0, 1}, {0.5, 0, 1}});
    int32_t lId = lSeg;
    for (int32_t lCount : {1, 3, 0, -1, 33}) {
      EXPECT_EQ(-10, m_pContr->ProfilSegSetData(&lId, &lCount, &par.a)) << lCount;
    }
    EXPECT_EQ(-10, m_pContr->ProfilSegSetData(&lId, nullptr, &par.a));
    int32_t lCount = 2;
    EXPECT_EQ(-1, m_pContr->ProfilSegSetData(nullptr, &lCount, &par.a));
    lId = lA;
    // -20 is the answer for an id that is valid but names a profile without segments. After the
    // deletion below, the id of the segmented profile itself gets -1.
    EXPECT_EQ(-20, m_pContr->ProfilSegSetData(&lId, &lCount, &par.a));
    lId = lSeg;
    EXPECT_EQ(0, m_pContr->ProfilDelete(lSeg));
    EXPECT_EQ(-1, m_pContr->ProfilSegSetData(&lId, &lCount, &par.a));
  });
}

// A new set is taken whole or not at all: a bad start, or a member that
// cannot be held, leaves every segment as it was, so a running cam never
// evaluates a mix of the two sets.
TEST_F(ProfilSegTest, SetDataReplacesEverySegmentOrNone) {
  struct Row {
    const char* pcWhat;
    SegPars par;
    void (*pfnBreak)(ProfilSegTest&, int32_t lMiddle);
    int32_t lResult;
  };
  // For the rows whose starts alone cause the refusal, with every member left usable.
  const auto kNothing = [](ProfilSegTest&, int32_t) {};
  // The last two rows have valid starts, so the middle member is what refuses. It is the middle
  // one because a member before it may already be held by then and has to be released again.
  const Row rows[] = {
      {"starts 0, 0.6, 0.4", Pars({{0, 1, 2}, {0.6, 1, 2}, {0.4, 1, 2}}), kNothing, -9},
      {"a last start above 1", Pars({{0, 1, 2}, {0.6, 1, 2}, {1.2, 1, 2}}), kNothing, -9},
      {"the middle member being deleted", Pars({{0, 1, 2}, {0.4, 1, 2}, {0.6, 1, 2}}),
       [](ProfilSegTest& t, int32_t l) { t.Entry(l).lCurrentState = PROFILE_STATE_DELETING; }, -30},
      {"the middle member deleted", Pars({{0, 1, 2}, {0.4, 1, 2}, {0.6, 1, 2}}),
       [](ProfilSegTest& t, int32_t l) { EXPECT_EQ(0, t.m_pContr->ProfilDelete(l)); }, -1},
  };
  InTask([&] {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.pcWhat);
      // New members for each row, because a row may delete its middle one or leave it in another
      // state.
      const int32_t alMember[3] = {Load("straight"), Load("straight"), Load("straight")};
      const SegPars old = Pars({{0, 0, 0.25}, {0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}});
      const int32_t lSeg = ById({alMember[0], alMember[1], alMember[2]}, old);
      r.pfnBreak(*this, alMember[1]);
      int32_t lId = lSeg, lCount = 3;
      SegPars par = r.par;
      EXPECT_EQ(r.lResult, m_pContr->ProfilSegSetData(&lId, &lCount, &par.a));
      // Compares the whole array, the unused records included; the records hold three doubles, so
      // there is no padding to upset a comparison of bytes.
      EXPECT_EQ(0, memcmp(old.a, SegOf(lSeg)->m_aSegPar, sizeof old.a));
      // The outer members are back at READY with no access counted: a hold left behind would block
      // their deletion later.
      for (int i : {0, 2}) {
        EXPECT_EQ(PROFILE_STATE_READY, Entry(alMember[i]).lCurrentState) << i;
        EXPECT_EQ(0, Entry(alMember[i]).lProfileInstance->m_lAccessCount) << i;
      }
      EXPECT_EQ(PROFILE_STATE_READY, Entry(lSeg).lCurrentState);
      // Segment 0 still works with the old values: u = 0.125 / 0.25 = 0.5, y = 0.25 * 0.5 = 0.125.
      // The new set would give 1 or more here.
      EXPECT_DOUBLE_EQ(0.125, Y(lSeg, 0.125));
    }

    const int32_t alMember[3] = {Load("straight"), Load("straight"), Load("straight")};
    const int32_t lSeg = ById({alMember[0], alMember[1], alMember[2]},
                              Pars({{0, 0, 0.25}, {0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}}));
    int32_t lId = lSeg, lCount = 3;
    // Every start, offset and factor differs from the old set, so a segment that was not replaced
    // shows. The positions below are the middles of the new segments: x = 0.25 gives u = 0.15 /
    // 0.3 = 0.5 and y = 1 + 2 * 0.5 = 2.
    SegPars par = Pars({{0.1, 1, 2}, {0.4, 3, 4}, {0.7, 5, 6}});
    EXPECT_EQ(0, m_pContr->ProfilSegSetData(&lId, &lCount, &par.a));
    EXPECT_EQ(0, memcmp(par.a, SegOf(lSeg)->m_aSegPar, 3 * sizeof(__tProfilSegPar)));
    EXPECT_NEAR(1 + 2 * 0.5, Y(lSeg, 0.25), 1e-12);
    EXPECT_NEAR(3 + 4 * 0.5, Y(lSeg, 0.55), 1e-12);
    EXPECT_NEAR(5 + 6 * 0.5, Y(lSeg, 0.85), 1e-12);
    for (int32_t lMember : alMember) EXPECT_EQ(PROFILE_STATE_READY, Entry(lMember).lCurrentState);
  });
}

TEST_F(ProfilSegTest, FreeAllMakesTheMembersStillInTheTableDeletable) {
  InTask([&] {
    const int32_t lSeg = ByName({"poly5", "straight", "parable2"}, Pars({{0, 0, 1}, {0.3, 0, 1}, {0.6, 0, 1}}));
    CL_ProfilSeg* pSeg = SegOf(lSeg);
    const int32_t alMember[3] = {pSeg->m_lProfilId[0], pSeg->m_lProfilId[1], pSeg->m_lProfilId[2]};
    // This call skips the check that protects members, so the segmented profile now holds an id
    // whose entry is free.
    ASSERT_EQ(0, m_pContr->ProfilDelete_WithoutSegTest(alMember[1]));
    const int32_t lOther = m_pContr->ProfilLoad(Name("poly5"), true);  // takes the freed index
    // Same index but another check value: the old member id must not match the new entry.
    EXPECT_EQ(CL_ProfilContr::ProfilGetIndex(alMember[1]), CL_ProfilContr::ProfilGetIndex(lOther));
    // Frees the members by whole id. Going by the index alone would also change lOther, which
    // merely sits where a member used to be; its type is checked below.
    EXPECT_EQ(0, pSeg->ProfilSegFreeAll());
    EXPECT_EQ(PROFIL_TYPE_SEGMENT_ONLY, Entry(alMember[0]).lProfileInstance->GetProfileType());
    EXPECT_EQ(PROFIL_TYPE_SEGMENT_ONLY, Entry(alMember[2]).lProfileInstance->GetProfileType());
    EXPECT_EQ(24, Entry(lOther).lProfileInstance->GetProfileType());
    // Once its type is changed, a former member is accepted by ProfilDelete, which refuses it
    // while it belongs to a segmented profile.
    EXPECT_EQ(0, m_pContr->ProfilDelete(alMember[2]));
  });
}

// Deleting a segmented profile whose member stays in use: the other
// members go, the segmented profile stays, and a later deletion, once
// the member is free, deletes it and the rest.
TEST_F(ProfilSegTest, ADeletionRefusedByABusyMemberCanBeRepeated) {
  // Makes one second 1000 ticks for the table's waiting times. The fixture sets the hook back to
  // null in TearDown.
  CL_ProfilContr::m_pfnSysClkRate = [] { return 1000; };
  InTask([&] {
    const int32_t lSeg = ByName({"poly5", "straight", "parable2"}, Pars({{0, 0, 1}, {0.3, 0, 1}, {0.6, 0, 1}}));
    CL_ProfilSeg* pSeg = SegOf(lSeg);
    const int32_t alMember[3] = {pSeg->m_lProfilId[0], pSeg->m_lProfilId[1], pSeg->m_lProfilId[2]};
    // Set by hand, with no evaluation behind it, so the member stays busy until the test resets
    // the state.
    Entry(alMember[1]).lCurrentState = PROFILE_STATE_COMPUTING;
    // r starts at 1, which is neither success nor a refusal. The record lives on this stack, so
    // the test must not leave before the task has given sem.
    struct Job {
      CL_ProfilContr* p;
      int32_t lId;
      int32_t r;
      SEM_ID sem;
    } job{m_pContr, lSeg, 1, semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
    // The deletion runs in a task of its own while this one advances the clock tick by tick.
    // Called here directly, a wait for the busy member would have nobody to move the time on. The
    // result is written before semGive, so it is complete once the loop ends.
    taskSpawn("tDel", 120, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(+[](Job* j) {
                j->r = j->p->ProfilDeleteIEC(j->lId);
                semGive(j->sem);
                return 0;
              }),
              reinterpret_cast<_Vx_usr_arg_t>(&job));
    while (semTake(job.sem, NO_WAIT) != OK) host::vclockAdvance(1);
    semDelete(job.sem);
    EXPECT_EQ(-30, job.r);
    EXPECT_EQ(lSeg, Entry(lSeg).lProfileID);
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lSeg).lCurrentState);
    EXPECT_EQ(0, Entry(alMember[0]).lProfileID);
    EXPECT_EQ(0, Entry(alMember[2]).lProfileID);
    // x = 0.1 falls into segment 0, whose member is already gone, so the profile that stayed
    // behind answers -1 there.
    Y(lSeg, 0.1, -1);
    // The segmented profile and the busy member.
    EXPECT_EQ(2, m_pContr->m_lNumberOfUsedProfiles);

    Entry(alMember[1]).lCurrentState = PROFILE_STATE_READY;
    // The repeated deletion has to pass over the two members that are already gone and still
    // remove the third and the profile itself.
    EXPECT_EQ(0, m_pContr->ProfilDelete(lSeg));
    EXPECT_EQ(0, m_pContr->m_lNumberOfUsedProfiles);
    EXPECT_EQ(0, m_pContr->m_lInstanzZaehler);
  });
}

TEST_F(ProfilSegTest, TheWrappersPassArgumentsAndResults) {
  InTask([&] {
    // Starts with values other than 0, so that the zeros below can only come from the call.
    __tProfilSegPar rec = {0.3, 4, 5};
    EXPECT_EQ(1, CL_ProfilContr::IecProfilSegParInit(&rec, 7));
    EXPECT_EQ(0.0, rec.lrULimit);
    EXPECT_EQ(0.0, rec.lrYOffset);
    EXPECT_EQ(0.0, rec.lrYFactor);

    const int32_t lA = Load("poly5"), lB = Load("straight");
    __talProfilSegId alIds{lA, lB};
    __tasProfileSegName asNames{"poly5", "nosuch"};
    SegPars good = Pars({{0, 0, 0.5}, {0.5, 0.5, 0.5}});
    SegPars bad = Pars({{0, 0, 1}, {1.5, 0, 1}});
    int32_t lTwo = 2, lZero = 0;
    const int32_t lById = CL_ProfilContr::IecProfilSegLoadById(&lTwo, &alIds, &good.a);
    ASSERT_GT(lById, 0);
    // Index 1 with a check value that the entry there does not have.
    int32_t lSegId = lById, lStale = 0x00010FFF;
    struct Row {
      const char* pcWhat;
      int32_t lResult;
      int32_t lExpected;
    };
    // The calls run while the array is being initialised, in the order of the rows; the loop below
    // merely compares. The last row sets the values the profile already has, so the evaluation at
    // the end still expects those of good.
    const Row rows[] = {
        {"by id, count 0", CL_ProfilContr::IecProfilSegLoadById(&lZero, &alIds, &good.a), -10},
        {"by id, bad start", CL_ProfilContr::IecProfilSegLoadById(&lTwo, &alIds, &bad.a), -9},
        {"by name, no such file", CL_ProfilContr::IecProfilSegLoadByName(&lTwo, &asNames, &good.a), -1},
        {"by name, count 0", CL_ProfilContr::IecProfilSegLoadByName(&lZero, &asNames, &good.a), -10},
        {"set, count 0", CL_ProfilContr::IecProfilSegSetData(&lSegId, &lZero, &good.a), -10},
        {"set, bad start", CL_ProfilContr::IecProfilSegSetData(&lSegId, &lTwo, &bad.a), -9},
        {"set, stale id", CL_ProfilContr::IecProfilSegSetData(&lStale, &lTwo, &good.a), -1},
        {"set", CL_ProfilContr::IecProfilSegSetData(&lSegId, &lTwo, &good.a), 0},
    };
    for (const Row& r : rows) EXPECT_EQ(r.lExpected, r.lResult) << r.pcWhat;
    // Replaces the name that was refused above, so the same arguments now load.
    strcpy(asNames[1], "straight");
    const int32_t lByName = CL_ProfilContr::IecProfilSegLoadByName(&lTwo, &asNames, &good.a);
    EXPECT_GT(lByName, 0);
    EXPECT_EQ(PROFIL_TYPE_SEG_BY_NAME, SegOf(lByName)->GetProfileType());
    // u = (0.75 - 0.5) / 0.5 = 0.5, so y = 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_NEAR(0.75, Y(lById, 0.75), 1e-12);
  });
}

TEST_F(ProfilSegTest, ShowListsEverySegmentFromItsMembersEntry) {
  InTask([&] {
    const int32_t lA = Load("poly5"), lB = Load("straight");
    const int32_t lSeg = ById({lA, lB, lA}, Pars({{0, 0, 1}, {0.3, 0, 1}, {0.6, 0, 1}}));
    // Allowed because a profile loaded by id does not own its members. The segment keeps the id,
    // which now leads to no entry.
    ASSERT_EQ(0, m_pContr->ProfilDelete(lB));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ProfilContrShow(lSeg));
    const std::string shown = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    ProfilContrShowAll();
    const std::string all = testing::internal::GetCapturedStdout();

    // The index of the last of three segments.
    EXPECT_NE(std::string::npos, shown.find("m_lNoOfSeg = 2\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("m_lProfileType = 2\n")) << shown;
    const S_PROFILE_ELEMENT& e = Entry(lA);
    char acLine[3][80];
    snprintf(acLine[0], sizeof acLine[0], "    0%12X%12X%12X%8X\n", static_cast<unsigned>(lA),
             static_cast<unsigned>(e.lProfileInstance.raw()), static_cast<unsigned>(e.lCheckValue), 2u);
    // For the deleted member the list shows the id the segment still holds and zeros for the rest,
    // not the contents of an entry that no longer belongs to it.
    snprintf(acLine[1], sizeof acLine[1], "    1%12X%12X%12X%8X\n", static_cast<unsigned>(lB), 0u, 0u, 0u);
    snprintf(acLine[2], sizeof acLine[2], "    2%12X%12X%12X%8X\n", static_cast<unsigned>(lA),
             static_cast<unsigned>(e.lProfileInstance.raw()), static_cast<unsigned>(e.lCheckValue), 2u);
    for (const std::string& out : {shown, all}) {
      for (const char* pcTitle : {"Seg-Id", "ProfileId", "Instance", "CheckValue", "State", "ProfileName"})
        EXPECT_NE(std::string::npos, out.find(pcTitle)) << pcTitle << " in\n" << out;
      for (const char* pcLine : acLine) EXPECT_NE(std::string::npos, out.find(pcLine)) << pcLine << " in\n" << out;
    }
    // The table's list names the segmented profile; its segments follow
    // without the detail.
    EXPECT_NE(std::string::npos, all.find("Name=profile_seg\n")) << all;
    EXPECT_NE(std::string::npos, all.find("Name=poly5\n")) << all;
    EXPECT_EQ(std::string::npos, all.find("m_lNoOfSeg")) << all;
    // A dump may hold the entry while it reads, but has to give it back.
    EXPECT_EQ(PROFILE_STATE_READY, Entry(lSeg).lCurrentState);
  });
}

// The traces of the segmented profile, read from a queue of the test's.
TEST_F(ProfilSegTest, TheLoadsTraceWhatTheyTake) {
  // The queue pointer is shared by all users of the trace, so the old one is kept and put back
  // before the test's queue is deleted.
  MSG_Q_ID pSaved = CL_GlobalDebug::m_pMsgQueue;
  MSG_Q_ID pQueue = msgQCreate(64, sizeof(S_GlobalDebugMsg), MSG_Q_FIFO);
  ASSERT_NE(nullptr, pQueue);
  // Empties the queue and joins the texts. NO_WAIT ends the loop at the first empty read, and each
  // call returns just what was traced since the last one.
  auto lines = [&] {
    std::string s;
    S_GlobalDebugMsg msg;
    while (msgQReceive(pQueue, reinterpret_cast<char*>(&msg), sizeof msg, NO_WAIT) == static_cast<int>(sizeof msg))
      s += msg.acText;
    return s;
  };
  InTask([&] {
    const int32_t lA = Load("poly5"), lB = Load("straight");
    // Switched after the two loads, so their traces do not get in front of the first ENTRY line.
    CL_GlobalDebug::m_pMsgQueue = pQueue;
    CL_GlobalDebug::SetModuleLevel(55, 14, 8);
    CL_GlobalDebug::m_bGlobalDebug = true;
    const int32_t lSeg = ById({lA, lB}, Pars({{0, 0, 1}, {0.5, 0, 1}}));
    ASSERT_GT(lSeg, 0);
    // Evaluated with the trace fully on: the check for "Compute" below makes sure that the cyclic
    // path writes no lines.
    Y(lSeg, 0.3);
    std::string out = lines();
    char acId[40];
    snprintf(acId, sizeof acId, "m_lProfilId[1] = 0x%X\n", static_cast<unsigned>(lB));
    // The upper limits are derived, not passed in: a segment ends at the next start, here 0.5, and
    // the last one at 1. NoOfSeg is the count as given, m_lNoOfSeg the last index kept from it.
    const std::string expected[] = {"NoOfSeg = 2\n", acId, "lrOLimit[0] = 0.5\n", "lrOLimit[1] = 1\n",
                                    "m_lNoOfSeg = 1\n"};
    for (const std::string& sLine : expected)
      EXPECT_NE(std::string::npos, out.find(sLine)) << sLine << " in\n" << out;
    EXPECT_EQ(0u, out.find("ENTRY ")) << out;
    EXPECT_NE(std::string::npos, out.find("EXIT  ")) << out;
    EXPECT_EQ(std::string::npos, out.find("Compute")) << out;

    // Level 5 keeps the entry and exit lines only; the mask suppresses all.
    CL_GlobalDebug::SetModuleLevel(55, 14, 5);
    ById({lA}, Pars({{0, 0, 1}}));
    out = lines();
    EXPECT_NE(std::string::npos, out.find("ENTRY ")) << out;
    EXPECT_EQ(std::string::npos, out.find("NoOfSeg")) << out;
    // The level is still 5, so an empty queue shows that the mask takes precedence over it.
    CL_GlobalDebug::SetModuleMask(55, 14, 1);
    ById({lA}, Pars({{0, 0, 1}}));
    EXPECT_EQ("", lines());
    // Mask, level and switch are static and outlast the test, so each is set back to 0 or false.
    CL_GlobalDebug::SetModuleMask(55, 14, 0);
    CL_GlobalDebug::SetModuleLevel(55, 14, 0);
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::m_pMsgQueue = pSaved;
  });
  msgQDelete(pQueue);
}

// In process, as the motion cycle uses the table: a cam task evaluates
// one position per tick through a segmented profile of a smooth and a
// straight half while an IEC task moves the join.
struct CamTask {
  // Shared by the test and the cam task and kept on the test's stack: the test takes semDone
  // before it leaves or reads the results. The vectors grow together, one element each per cycle.
  CL_ProfilContr* pContr;
  int32_t lId;
  int lCycles;
  std::atomic<bool> bSetDone;  // the IEC task's change has returned
  std::vector<double> adX, adY;
  std::vector<int32_t> alResult;
  std::vector<bool> abAfterSet;
  SEM_ID semDone;
};

int CamTaskBody(CamTask* pCam) {
  for (int n = 0; n < pCam->lCycles; n++) {
    taskDelay(1);
    // 101 positions from 0 to 1 with both ends, so 202 cycles make two full sweeps: n = 100 is x =
    // 1 and n = 101 is x = 0 again.
    const double dX = (n % 101) / 100.0;
    double dY = -1.0;
    // Uses scales other than 1, as a cam in degrees would: x = 0.5 is passed as 180 of 360, and a
    // y of 50 out of 100 is stored as 0.5.
    pCam->alResult.push_back(pCam->pContr->ProfilCompute(pCam->lId, 360.0 * dX, 0, 0, 360.0, 100.0, &dY));
    pCam->adX.push_back(dX);
    pCam->abAfterSet.push_back(pCam->bSetDone.load());
    pCam->adY.push_back(dY / 100.0);
  }
  semGive(pCam->semDone);
  return 0;
}

TEST_F(ProfilSegTest, InProcessACamFollowsTheJoinFromItsNextEvaluation) {
  InTask([&] {
    int32_t alIds[2] = {Load("poly5"), Load("straight")};
    const int32_t lSeg = ById({alIds[0], alIds[1]}, Pars({{0, 0, 0.5}, {0.5, 0.5, 0.5}}));
    ASSERT_GT(lSeg, 0);
    CamTask cam{m_pContr, lSeg, 202, false, {}, {}, {}, {}, semBCreate(SEM_Q_FIFO, SEM_EMPTY)};
    // With room for all 202 values, push_back in the cam task does not have to move these three
    // vectors.
    cam.adX.reserve(202);
    cam.adY.reserve(202);
    cam.alResult.reserve(202);
    taskSpawn("tCam", 20, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(CamTaskBody), reinterpret_cast<_Vx_usr_arg_t>(&cam));
    while (cam.adX.size() < 101) host::vclockAdvance(1);
    int32_t lCount = 2;
    int32_t lId = lSeg;
    // Start, offset and factor change together so that the halves still meet: the polynomial ends
    // at 0 + 0.4, where the straight half begins, and that ends at 0.4 + 0.6 = 1. A mix with the
    // old set would leave a jump.
    SegPars par = Pars({{0, 0, 0.4}, {0.4, 0.4, 0.6}});
    ASSERT_EQ(0, m_pContr->ProfilSegSetData(&lId, &lCount, &par.a));
    // Set after the call has returned, so an evaluation marked as later must already use the new
    // join.
    cam.bSetDone = true;
    while (semTake(cam.semDone, NO_WAIT) != OK) host::vclockAdvance(1);
    semDelete(cam.semDone);

    ASSERT_EQ(202u, cam.adY.size());
    double dPrev = -1.0;
    for (int n = 0; n < 202; n++) {
      const double x = cam.adX[n];
      SCOPED_TRACE("evaluation " + std::to_string(n) + " x " + std::to_string(x));
      ASSERT_EQ(0, cam.alResult[n]);
      // The expected curve depends on the mark alone. For x = 0.2 after the change, u = 0.2 / 0.4
      // = 0.5 and the polynomial gives 0.4 * 0.5 = 0.2; before it, u = 0.4 and y = 0.5 * 0.31744 =
      // 0.15872.
      const double dJoin = cam.abAfterSet[n] ? 0.4 : 0.5;
      double dExpected;
      if (x < dJoin) {
        const double u = x / dJoin;
        dExpected = dJoin * (u * u * u * (u * (6 * u - 15) + 10));
      } else {
        dExpected = x;  // the straight half runs from the join to 1
      }
      EXPECT_NEAR(dExpected, cam.adY[n], 1e-12);
      // Rising within each sweep, and smooth into the straight half.
      if (x > 0) {
        // x = 0 is left out because a new sweep starts there and y falls back from 1.
        EXPECT_GE(cam.adY[n], dPrev);
      }
      dPrev = cam.adY[n];
    }
    // Both sweeps whole: the change fell between them.
    EXPECT_FALSE(cam.abAfterSet[100]);
    EXPECT_TRUE(cam.abAfterSet[101]);
    // The joins themselves: index 50 is x = 0.5 in the first sweep, index 101 + 40 is x = 0.4 in
    // the second.
    EXPECT_NEAR(0.5, cam.adY[50], 1e-12);
    EXPECT_NEAR(0.4, cam.adY[101 + 40], 1e-12);

    testing::internal::CaptureStdout();
    ProfilContrShowAll();
    const std::string all = testing::internal::GetCapturedStdout();
    for (const char* pcName : {"Name=profile_seg\n", "Name=poly5\n", "Name=straight\n"})
      EXPECT_NE(std::string::npos, all.find(pcName)) << pcName << " in\n" << all;
  });
}

}  // namespace
