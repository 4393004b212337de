// The encoder data subscriber SYN_DIN on the virtual clock beside the
// tests' own synchronisation object, whose state, control word and
// millisecond timer the test sets: the queue and its records, the window
// and placement of records, taking them out when due, the misses with
// their warning and error, the velocity formed from the positions, the
// error deceleration, the publisher's timing, the user data and the
// parameter limits, and a logical encoder coupled to the subscriber.
#include "SyncDataIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "LogGeb.h"
#include "SyncDataSet.h"
#include "SyncDoubles.h"
#include "kernelHost.h"

namespace {

constexpr uint32_t kUser[4] = {0x11, 0x22, 0x33, 0x44};

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f), 32);
}

std::vector<uint32_t> Stamps(const CL_SyncDataIn& in) {
  std::vector<uint32_t> v;
  for (CL_SyncDataSet* p = in.List()->head(); p != nullptr && !p->IsEmpty(); p = CL_SyncDataSetDList::next(p))
    v.push_back(p->m_ulTimeStamp);
  return v;
}

size_t Records(const CL_SyncDataIn& in) {
  size_t n = 0;
  for (CL_SyncDataSet* p = in.List()->head(); p != nullptr; p = CL_SyncDataSetDList::next(p)) ++n;
  return n;
}

class SyncDataInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    InTask([this] {
      m_pSync = new TestSync;
      m_pIn = new CL_SyncDataIn();
      m_pIn->Init();
    });
    ASSERT_EQ(g_pSync, m_pSync);
    ASSERT_EQ(g_pSyncDataIn, m_pIn);
    m_pSync->State = SYNC_CLOCK_STATE_RUNNING;
    m_pSync->m_bTimerOffsetValid = 1;
    m_pSync->m_uwControlWord = 0x0003;
    m_pSync->GlobalTimer1 = 1000;
  }
  void TearDown() override {
    InTask([this] {
      delete m_pIn;
      delete m_pSync;
    });
    EXPECT_EQ(g_pSyncDataIn, nullptr);
    g_pSync = nullptr;
  }
  // Up to waiting for data: the publisher known with C = 1, D = 10.
  void WaitData() {
    InTask([this] { ASSERT_EQ(m_pIn->SetSyncDataOutInfo(1, 10), 0); });
    for (int i = 0; i < 4 && m_pIn->m_lState != eSyncDataState_waitData; ++i) Cycle();
    ASSERT_EQ(m_pIn->m_lState, eSyncDataState_waitData);
  }
  // Active at time t: the first record stamped t arrived.
  void Active(uint32_t ulNow) {
    WaitData();
    if (HasFatalFailure()) return;
    m_pSync->GlobalTimer1 = ulNow;
    Insert(ulNow, 0);
    ASSERT_EQ(m_pIn->m_lState, eSyncDataState_active);
    ASSERT_NE(m_pIn->m_uwStatusWord & CL_SyncDataIn::kStatusReceiving, 0);
  }
  void Insert(uint32_t ulStamp, uint32_t ulPos, uint16_t uwID = 1) {
    InTask([&] { m_pIn->InsertData(uwID, ulStamp, ulPos, kUser); });
  }
  void Cycle() {
    InTask([this] { m_pIn->Cycle(); });
  }
  // One millisecond of the group: the publisher's record of this
  // millisecond arrives unless dropped, then the motion cycle.
  void Ms(bool bRecord = true, uint32_t ulPos = 0) {
    m_pSync->GlobalTimer1 += 1;
    if (bRecord) Insert(m_pSync->GlobalTimer1, ulPos);
    Cycle();
  }
  // The stream runs: records arriving every millisecond from the start,
  // the first one taken.
  void Streaming() {
    Active(1000);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 10; ++i) Ms();
    ASSERT_EQ(m_pIn->m_bFirstData, 0);
    ASSERT_EQ(m_pIn->m_ulLastTime, 1010u);
  }
  // n records of the stream lost, then the stream again until the first
  // record after the gap is due.
  void Gap(int n) {
    for (int i = 0; i < n; ++i) Ms(false);
    for (int i = 0; i < 11 + n; ++i) Ms();
  }
  std::string LastDiag(uint16_t uwCode) {
    return m_pSync->m_uwLastDiagCode == uwCode ? std::string(m_pSync->m_acLastDiagText) : std::string();
  }

  TestSync* m_pSync = nullptr;
  CL_SyncDataIn* m_pIn = nullptr;
};

}  // namespace

// The queue's operations at its ends and in the middle, and the record's
// copy without links.
TEST(SyncDataSetDList, LinksAtTheEndsAndInTheMiddle) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  InTask([] {
    CL_SyncDataSetDList l;
    CL_SyncDataSet* a = new CL_SyncDataSet;
    CL_SyncDataSet* b = new CL_SyncDataSet;
    CL_SyncDataSet* c = new CL_SyncDataSet;
    CL_SyncDataSet loose;
    EXPECT_EQ(l.append(nullptr), nullptr);
    EXPECT_EQ(l.InsertAfter(a, b), nullptr);  // empty
    EXPECT_EQ(l.remove(a), nullptr);
    EXPECT_EQ(l.MoveToEnd(a), nullptr);
    EXPECT_EQ(l.append(a), a);
    EXPECT_EQ(l.InsertAfter(a, c), c);  // after the tail: the new tail
    EXPECT_EQ(l.tail(), c);
    EXPECT_EQ(l.InsertAfter(a, b), b);  // a b c
    EXPECT_EQ(l.InsertAfter(&loose, b), nullptr);
    EXPECT_EQ(l.remove(&loose), nullptr);
    EXPECT_EQ(CL_SyncDataSetDList::next(a), b);
    EXPECT_EQ(CL_SyncDataSetDList::previous(c), b);
    EXPECT_EQ(CL_SyncDataSetDList::next(nullptr), nullptr);
    EXPECT_EQ(l.MoveToEnd(a), a);  // b c a
    EXPECT_EQ(l.head(), b);
    EXPECT_EQ(l.tail(), a);
    EXPECT_EQ(a->m_pNext, nullptr);
    EXPECT_EQ(b->m_pPrevious, nullptr);
    EXPECT_EQ(l.remove(c), c);  // b a
    EXPECT_EQ(c->m_pNext, nullptr);
    EXPECT_EQ(c->m_pPrevious, nullptr);
    EXPECT_EQ(b->m_pNext, a);
    EXPECT_EQ(a->m_pPrevious, b);
    EXPECT_EQ(l.prepend(c), c);  // c b a
    EXPECT_EQ(l.head(), c);
    a->SetData(7, 8, kUser);
    c->SetData(5, 6, kUser);
    EXPECT_EQ(l.CountNotEmpty(), 1);  // up to the first empty one
    b->SetData(6, 7, nullptr);
    EXPECT_EQ(l.CountNotEmpty(), 3);
    *b = *a;
    EXPECT_EQ(b->GetTimestamp(), 7u);
    EXPECT_EQ(b->m_pPrevious, c);
    EXPECT_EQ(b->m_pNext, a);
    uint32_t ulPos = 0, aul[4] = {};
    b->GetEncoderData(&ulPos, aul);
    EXPECT_EQ(ulPos, 8u);
    EXPECT_EQ(aul[3], 0x44u);
    b->GetEncoderData(nullptr, nullptr);
    b->ClearData();
    EXPECT_EQ(b->GetTimestamp(), 0u);
    EXPECT_TRUE(b->IsEmpty());
  });
}

TEST_F(SyncDataInTest, InitMakesTheRecordsOnceAndTheConstructorRefusesASecondObject) {
  EXPECT_EQ(Records(*m_pIn), CL_SyncDataIn::kRecords);
  InTask([this] {
    m_pIn->Init();
    EXPECT_EQ(Records(*m_pIn), CL_SyncDataIn::kRecords);
    CL_SyncDataIn second;
    EXPECT_FALSE(second.IsSubscriber());
    EXPECT_EQ(g_pSyncDataIn, m_pIn);
    second.InsertData(1, 1000, 0, kUser);
    second.Cycle();
  });
  EXPECT_EQ(g_pSyncDataIn, m_pIn);
}

// The window of accepted time stamps around the group's time.
TEST_F(SyncDataInTest, TimeStampsOutsideTheWindowAreCountedAndLeft) {
  Active(1000);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Stamps(*m_pIn), std::vector<uint32_t>{1000});
  struct Case {
    uint32_t ulNow, ulStamp;
    bool bTaken;
  } cases[] = {{1012, 1000, false}, {1012, 1003, true}, {1012, 1013, true}, {1012, 1014, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ulNow) + " " + std::to_string(c.ulStamp));
    const size_t n = Stamps(*m_pIn).size();
    const uint32_t ulInvalid = m_pIn->m_stStat.InsertTSInvalidCnt;
    m_pSync->GlobalTimer1 = c.ulNow;
    Insert(c.ulStamp, 0);
    EXPECT_EQ(Stamps(*m_pIn).size(), n + (c.bTaken ? 1 : 0));
    EXPECT_EQ(m_pIn->m_stStat.InsertTSInvalidCnt, ulInvalid + (c.bTaken ? 0 : 1));
  }
}

// A record stamped 1000 arriving at 1000 is taken at 1010, not before.
TEST_F(SyncDataInTest, ARecordIsTakenOneDelayAfterItsStamp) {
  Active(1000);
  if (HasFatalFailure()) return;
  uint32_t ulPos = 0, aul[4] = {};
  InTask([&] {
    EXPECT_EQ(m_pIn->GetEncoderData(1009, &ulPos, aul), -3);
    EXPECT_EQ(m_pIn->GetEncoderData(1010, &ulPos, aul), 0);
    EXPECT_EQ(m_pIn->GetEncoderData(1010, &ulPos, aul), -1);
  });
  EXPECT_EQ(aul[2], 0x33u);
  EXPECT_EQ(m_pIn->m_stStat.GetLaterTSCnt, 1u);
  EXPECT_EQ(m_pIn->m_stStat.GetOKCnt, 1u);
  EXPECT_EQ(Records(*m_pIn), CL_SyncDataIn::kRecords);
}

TEST_F(SyncDataInTest, RecordsArrivingOutOfOrderAreQueuedByTimeStamp) {
  WaitData();
  if (HasFatalFailure()) return;
  m_pSync->GlobalTimer1 = 1005;
  for (uint32_t ul : {1005u, 1003u, 1004u}) Insert(ul, ul);
  EXPECT_EQ(Stamps(*m_pIn), (std::vector<uint32_t>{1003, 1004, 1005}));
  const S_SyncDataInStatistics& s = m_pIn->m_stStat;
  EXPECT_EQ(s.InsertFirstPosCnt, 1u);
  EXPECT_EQ(s.InsertMoveFirst, 1u);
  EXPECT_EQ(s.InsertPosCurrentCnt, 1u);
  EXPECT_EQ(s.InsertMoveUp, 1u);
  // Equal stamps keep their order of arrival; the copy is dropped as old
  // once the first is taken.
  Insert(1004, 99);
  EXPECT_EQ(Stamps(*m_pIn), (std::vector<uint32_t>{1003, 1004, 1004, 1005}));
  uint32_t ulPos = 0;
  InTask([&] {
    EXPECT_EQ(m_pIn->GetEncoderData(1013, &ulPos, nullptr), 0);
    EXPECT_EQ(m_pIn->GetEncoderData(1014, &ulPos, nullptr), 0);
  });
  EXPECT_EQ(ulPos, 1004u);
  InTask([&] { EXPECT_EQ(m_pIn->GetEncoderData(1015, &ulPos, nullptr), 0); });
  EXPECT_EQ(ulPos, 1005u);
  EXPECT_EQ(m_pIn->m_stStat.GetOldTSCnt, 1u);
}

// Near the wrap of the timer a stamp beyond the window's end lies before
// the wrap: placed before the small one whatever the order of arrival.
TEST_F(SyncDataInTest, AcrossTheTimersWrapTheOlderStampComesFirst) {
  WaitData();
  if (HasFatalFailure()) return;
  for (bool bWrappedFirst : {false, true}) {
    SCOPED_TRACE(bWrappedFirst);
    InTask([this] {
      m_pIn->SetEnable(0);
      m_pIn->Cycle();
      m_pIn->SetEnable(1);
    });
    WaitData();
    if (HasFatalFailure()) return;
    m_pSync->GlobalTimer1 = 4;
    if (bWrappedFirst) {
      Insert(0xFFFFFFFEu, 1);
      Insert(3, 2);
    } else {
      Insert(3, 2);
      Insert(0xFFFFFFFEu, 1);
    }
    EXPECT_EQ(Stamps(*m_pIn), (std::vector<uint32_t>{0xFFFFFFFEu, 3}));
    EXPECT_EQ(m_pIn->m_stStat.InsertTSInvalidOverflowCnt, 0u);
    // Beyond the wrapped window's ends: refused.
    Insert(0xFFFFFFF0u, 3);
    Insert(6, 3);
    EXPECT_EQ(m_pIn->m_stStat.InsertTSInvalidOverflowCnt, 2u);
    // The one before the wrap is due at 8, the other at 13.
    uint32_t ulPos = 0;
    InTask([&] { EXPECT_EQ(m_pIn->GetEncoderData(8, &ulPos, nullptr), 0); });
    EXPECT_EQ(ulPos, 1u);
    m_pIn->ResetStatisticCounters();
  }
}

TEST_F(SyncDataInTest, AFullQueueDropsTheNewRecord) {
  WaitData();
  if (HasFatalFailure()) return;
  m_pSync->GlobalTimer1 = 1000;
  // 101 records in the window [991, 1001], stamps repeated.
  for (int i = 0; i < 102; ++i) Insert(991 + i % 11, static_cast<uint32_t>(i));
  EXPECT_EQ(m_pIn->m_stStat.InsertQueueFullCnt, 1u);
  EXPECT_EQ(Stamps(*m_pIn).size(), CL_SyncDataIn::kRecords);
  EXPECT_EQ(Records(*m_pIn), CL_SyncDataIn::kRecords);
  const std::vector<uint32_t> v = Stamps(*m_pIn);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST_F(SyncDataInTest, AnotherDataIdChangesNothing) {
  WaitData();
  if (HasFatalFailure()) return;
  Insert(1000, 0, 2);
  EXPECT_EQ(m_pIn->m_lState, eSyncDataState_waitData);
  EXPECT_EQ(m_pIn->m_uwStatusWord & CL_SyncDataIn::kStatusReceiving, 0);
  EXPECT_TRUE(Stamps(*m_pIn).empty());
  const S_SyncDataInStatistics zero = {};
  EXPECT_EQ(std::memcmp(&m_pIn->m_stStat, &zero, sizeof zero), 0);
}

// A record whose due time passed while others waited is dropped and the
// next one examined in the same call.
TEST_F(SyncDataInTest, OverdueRecordsAreDroppedAndTheNextExamined) {
  WaitData();
  if (HasFatalFailure()) return;
  m_pSync->GlobalTimer1 = 1000;
  for (uint32_t ul : {995u, 996u, 998u}) Insert(ul, ul);
  uint32_t ulPos = 0;
  InTask([&] { EXPECT_EQ(m_pIn->GetEncoderData(1006, &ulPos, nullptr), 0); });
  EXPECT_EQ(ulPos, 996u);
  EXPECT_EQ(m_pIn->m_stStat.GetOldTSCnt, 1u);
  InTask([&] { EXPECT_EQ(m_pIn->GetEncoderData(1009, &ulPos, nullptr), -2); });  // 998 old, nothing left
  InTask([&] { EXPECT_EQ(m_pIn->GetEncoderData(1009, &ulPos, nullptr), -1); });
  EXPECT_EQ(Records(*m_pIn), CL_SyncDataIn::kRecords);
}

// Missing records: the warning with the next record after more than half
// the limit, once until it is armed again; the error beyond the limit.
TEST_F(SyncDataInTest, MissingRecordsWarnThenFail) {
  struct Case {
    uint16_t uwLimit;
    int lMissing;
    const char* pcWarning;  // with the record after them
    const char* pcError;
  } cases[] = {{4, 3, "No Data: 3", ""}, {4, 5, "", "No Data: 5"}, {4, 2, "", ""},
               {1, 1, "No Data: 1", ""}, {1, 2, "", "No Data: 2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.uwLimit) + " " + std::to_string(c.lMissing));
    InTask([&] {
      m_pIn->ResetDiag();
      m_pIn->SetEnable(0);
      m_pIn->Cycle();
      m_pIn->SetEnable(1);
      uint16_t uw = c.uwLimit;
      ASSERT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParDataCycleErrorLimit, &uw), 0);
    });
    m_pSync->GlobalTimer1 = 1000;
    Streaming();
    if (HasFatalFailure()) return;
    m_pSync->SetLastDiagCode(0, nullptr);
    Gap(c.lMissing);
    EXPECT_EQ(LastDiag(192), c.pcWarning);
    EXPECT_EQ(LastDiag(191), c.pcError);
    EXPECT_EQ(m_pIn->m_lState, *c.pcError ? eSyncDataState_error : eSyncDataState_active);
    EXPECT_EQ((m_pIn->m_uwStatusWord & CL_SyncDataIn::kStatusWarning) != 0, *c.pcWarning != 0);
    EXPECT_EQ((m_pIn->m_uwStatusWord & CL_SyncDataIn::kStatusError) != 0, *c.pcError != 0);
    if (*c.pcWarning == 0) continue;
    // Once: the next gap warns again only after the reset.
    m_pSync->SetLastDiagCode(0, nullptr);
    Gap(c.lMissing);
    EXPECT_EQ(m_pSync->m_uwLastDiagCode, 0);
    InTask([this] { m_pIn->ResetDiag(); });
    EXPECT_EQ(m_pIn->m_uwStatusWord & CL_SyncDataIn::kStatusWarning, 0);
    Gap(c.lMissing);
    EXPECT_EQ(LastDiag(192), c.pcWarning);
  }
}

TEST_F(SyncDataInTest, TheErrorStateReturnsThroughTheResetToAnEmptyQueue) {
  Streaming();
  if (HasFatalFailure()) return;
  Gap(2);
  ASSERT_EQ(m_pIn->m_lState, eSyncDataState_error);
  // Records are left in the error state.
  Insert(m_pSync->GlobalTimer1, 0);
  const size_t n = Stamps(*m_pIn).size();
  Insert(m_pSync->GlobalTimer1, 0);
  EXPECT_EQ(Stamps(*m_pIn).size(), n);
  InTask([this] { m_pIn->ResetDiag(); });
  EXPECT_EQ(m_pIn->m_lState, eSyncDataState_disabled);
  Cycle();
  EXPECT_TRUE(Stamps(*m_pIn).empty());
  EXPECT_EQ(m_pIn->m_uwStatusWord, CL_SyncDataIn::kStatusStarted);
  EXPECT_EQ(m_pIn->m_lState, eSyncDataState_waitSync);
}

// Supervision of the group: the control bit and the clock state.
TEST_F(SyncDataInTest, TheGroupsStateIsSupervised) {
  struct Case {
    int32_t lFrom;
    uint16_t uwControl;
    SYNC_CLOCK_STATE_States eClock;
    const char* pcError;
    bool bReported;
  } cases[] = {{eSyncDataState_active, 0x0001, SYNC_CLOCK_STATE_RUNNING, "CtrlBitErr", true},
               {eSyncDataState_waitData, 0x0001, SYNC_CLOCK_STATE_RUNNING, "CtrlBitErr", true},
               {eSyncDataState_active, 0x0003, SYNC_CLOCK_STATE_SYNC_COMMANDED, "SyncLost", true},
               {eSyncDataState_synchronized, 0x0001, SYNC_CLOCK_STATE_CONFIG, "SyncLost", true},
               {eSyncDataState_active, 0x0001, SYNC_CLOCK_STATE_ERROR, "CtrlBitErr", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcError + std::to_string(c.lFrom));
    m_pIn->m_lState = c.lFrom;
    m_pSync->m_uwControlWord = c.uwControl;
    m_pSync->State = c.eClock;
    m_pSync->SetLastDiagCode(0, nullptr);
    Cycle();
    EXPECT_EQ(m_pIn->m_lState, eSyncDataState_error);
    EXPECT_EQ(LastDiag(191), c.bReported ? c.pcError : "");
    m_pIn->ReInitData();
  }
  // Without synchronisation object.
  m_pIn->m_lState = eSyncDataState_waitSync;
  CL_Sync* p = g_pSync;
  g_pSync = nullptr;
  Cycle();
  g_pSync = p;
  EXPECT_EQ(m_pIn->m_lState, eSyncDataState_error);
}

// Direction 0: received positions 0, 100, 200 a millisecond apart give
// velocity -100 and a position falling by 100 a cycle.
TEST_F(SyncDataInTest, VelocityFollowsTheTakenPositionsAndTheDirection) {
  struct Case {
    uint8_t bDirection;
    int32_t lVelocity;
  } cases[] = {{1, 100}, {0, -100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.bDirection));
    InTask([&] {
      m_pIn->SetEnable(0);
      m_pIn->Cycle();
      m_pIn->SetEnable(1);
      ASSERT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParDirection, const_cast<uint8_t*>(&c.bDirection)), 0);
    });
    m_pSync->GlobalTimer1 = 1000;
    Active(1000);
    if (HasFatalFailure()) return;
    uint32_t ulPos = 0;
    for (int i = 0; i < 9; ++i) Ms(true, ulPos += 100);
    Ms(true, ulPos += 100);  // 1000 taken: position 0
    ASSERT_EQ(m_pIn->m_bFirstData, 0);
    EXPECT_EQ(m_pIn->m_ulPosition, 0u);
    std::vector<int32_t> vel, pos;
    for (int i = 0; i < 2; ++i) {
      Ms(true, ulPos += 100);
      vel.push_back(m_pIn->m_lVelocity);
      pos.push_back(static_cast<int32_t>(m_pIn->m_ulPosition));
    }
    EXPECT_EQ(vel, (std::vector<int32_t>{c.lVelocity, c.lVelocity}));
    EXPECT_EQ(pos, (std::vector<int32_t>{c.lVelocity, 2 * c.lVelocity}));
    EXPECT_EQ(m_pIn->m_ulLastPos, 200u);
  }
}

// Over a data cycle of 2 ms the difference is spread over the cycles, the
// remainder carried into the next difference.
TEST_F(SyncDataInTest, ARemainderIsCarriedIntoTheNextDifference) {
  Streaming();
  if (HasFatalFailure()) return;
  m_pIn->m_ulLastPos = 0;
  m_pIn->m_lCycleTime = 1;
  m_pIn->m_ulLastTime = m_pSync->GlobalTimer1 - 3;
  // Taken three milliseconds after the last: 100 / 3 per cycle.
  const uint32_t ulDue = m_pSync->GlobalTimer1 + 1 - 10;
  InTask([&] {
    m_pIn->List()->head()->m_ulPosition = 100;
    ASSERT_EQ(m_pIn->List()->head()->m_ulTimeStamp, ulDue);
  });
  m_pSync->GlobalTimer1 += 1;
  m_pIn->m_ulLastTime = m_pSync->GlobalTimer1 - 3;
  Cycle();
  EXPECT_EQ(m_pIn->m_lVelocity, 33);
  EXPECT_EQ(m_pIn->m_ulLastPos, 99u);
}

TEST_F(SyncDataInTest, ErrorDecelerationRunsTheVelocityDown) {
  InTask([this] {
    // Too small to change the velocity by one unit a cycle: reads back 0.
    float f = 0.0001f;
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParErrorDeceleration, &f), 0);
    EXPECT_EQ(m_pIn->m_rErrorDeceleration, 0.0f);
    // Beyond its limits refused.
    for (float fBad : {-1.0f, 2e8f, std::nanf("")}) {
      f = fBad;
      EXPECT_NE(m_pIn->SchreibPar(CL_SyncDataIn::kParErrorDeceleration, &f), 0);
      EXPECT_EQ(m_pIn->m_rErrorDeceleration, 0.0f);
    }
    f = 804.7f;
    ASSERT_EQ(m_pIn->DecelerationStep(f), 300);
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParErrorDeceleration, &f), 0);
    EXPECT_EQ(m_pIn->m_rErrorDeceleration, 804.7f);
  });
  for (int32_t lStart : {1000, -1000}) {
    SCOPED_TRACE(lStart);
    m_pIn->m_lVelocity = lStart;
    m_pIn->m_ulPosition = 0;
    InTask([this] { m_pIn->SetErrorState("test", false); });
    std::vector<int32_t> v;
    for (int i = 0; i < 5; ++i) {
      Cycle();
      v.push_back(m_pIn->m_lVelocity * (lStart > 0 ? 1 : -1));
    }
    EXPECT_EQ(v, (std::vector<int32_t>{700, 400, 100, 0, 0}));
    EXPECT_EQ(static_cast<int32_t>(m_pIn->m_ulPosition) * (lStart > 0 ? 1 : -1), 1200);
  }
  // With deceleration 0 the velocity stays.
  InTask([this] {
    float f = 0.0f;
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParErrorDeceleration, &f), 0);
  });
  m_pIn->m_lVelocity = 500;
  Cycle();
  EXPECT_EQ(m_pIn->m_lVelocity, 500);
}

TEST_F(SyncDataInTest, PublisherTimingMustBeAWholeNumberOfCycles) {
  InTask([this] {
    EXPECT_EQ(m_pIn->SetSyncDataOutInfo(2, 10), 0);
    EXPECT_EQ(m_pIn->m_lDataCycleTime, 2);
    EXPECT_EQ(m_pIn->m_lPublisherInfo, 1);
    m_pIn->m_lCycleTime = 2;
    m_pIn->m_lPublisherInfo = 0;
    for (int32_t l : {3, 0, -2}) EXPECT_EQ(m_pIn->SetSyncDataOutInfo(l, 20), -1);
    EXPECT_EQ(m_pIn->m_lDataCycleTime, 2);
    EXPECT_EQ(m_pIn->m_lDataDelay, 10);
    EXPECT_EQ(m_pIn->m_lPublisherInfo, 0);
  });
}

TEST_F(SyncDataInTest, UserDataOfTheLastRecordTaken) {
  Streaming();
  if (HasFatalFailure()) return;
  InTask([this] {
    uint32_t aul[5] = {};
    EXPECT_EQ(m_pIn->ReadDataInUserData(aul, 17), -1);
    EXPECT_EQ(m_pIn->ReadDataInUserData(aul, 0), -1);
    EXPECT_EQ(m_pIn->ReadDataInUserData(nullptr, 4), -1);
    EXPECT_EQ(aul[0], 0u);
    EXPECT_EQ(m_pIn->ReadDataInUserData(aul, 6), 0);
    EXPECT_EQ(aul[0], 0x11u);
    EXPECT_EQ(aul[1] & 0xFFFF, 0x22u);
    EXPECT_EQ(m_pIn->ReadDataInUserData(aul, 16), 0);
    EXPECT_EQ(aul[3], 0x44u);
    EXPECT_EQ(aul[4], 0u);
  });
}

TEST_F(SyncDataInTest, ParameterWritesBeyondTheLimitsAreRefused) {
  InTask([this] {
    uint16_t uw = 101;
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParDataCycleErrorLimit, &uw), -1);
    EXPECT_EQ(m_pIn->m_uiDataCycleErrorLimit, 1);
    uw = 100;
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParDataCycleErrorLimit, &uw), 0);
    EXPECT_EQ(m_pIn->m_uiDataCycleErrorLimit, 100);
    const double dFactor = m_pIn->m_dPositionFactor;
    for (float f : {0.001f, 2e6f, std::nanf("")}) {
      EXPECT_NE(m_pIn->SchreibPar(CL_SyncDataIn::kParFeedConstant, &f), 0);
      EXPECT_EQ(m_pIn->m_dPositionFactor, dFactor);
    }
    float f = 720.0f;
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParFeedConstant, &f), 0);
    EXPECT_DOUBLE_EQ(m_pIn->m_dPositionFactor, 720.0 / 134217728.0);
    uw = 256;
    EXPECT_NE(m_pIn->SchreibPar(CL_SyncDataIn::kParDataID, &uw), 0);
    EXPECT_EQ(m_pIn->m_uwDataID, 1);
    // The counters' reset and the test parameter reading InsertMoveUp.
    m_pIn->m_stStat.InsertMoveUp = 4;
    int32_t l = 0;
    EXPECT_EQ(m_pIn->LesePar(CL_SyncDataIn::kParTestParInt32AF, &l), 0);
    EXPECT_EQ(l, 4);
    uint8_t b = 1;
    EXPECT_EQ(m_pIn->SchreibPar(CL_SyncDataIn::kParResetStatistik, &b), 0);
    EXPECT_EQ(m_pIn->m_stStat.InsertMoveUp, 0u);
    char ac[64] = {};
    EXPECT_EQ(m_pIn->LesePar(CL_SyncDataIn::kParName, ac), 0);
    EXPECT_STREQ(ac, "SYN_DIN");
  });
}

// A logical encoder whose master is the subscriber follows its velocity
// word; without subscriber the coupling is refused.
TEST_F(SyncDataInTest, ALogicalEncoderFollowsTheSubscribersVelocity) {
  constexpr int kPosition = 0x09;
  InTask([this] {
    CL_LogGeb g(0x0D010000, nullptr);
    g.Init();
    ASSERT_EQ(g.SetMasterEncoder2(CL_SyncDataIn::kLogAdr, 3), 0);
    m_pIn->m_lVelocity = 1 << 25;  // a quarter revolution a cycle
    g.Cycle();
    double d = -1.0;
    EXPECT_EQ(g.LesePar(kPosition, &d), 0);
    EXPECT_DOUBLE_EQ(d, 90.0);
    CL_SyncDataIn* p = g_pSyncDataIn;
    g_pSyncDataIn = nullptr;
    CL_LogGeb h(0x0D020000, nullptr);
    h.Init();
    EXPECT_EQ(h.SetMasterEncoder2(CL_SyncDataIn::kLogAdr, 3), -2);
    g_pSyncDataIn = p;
  });
}
