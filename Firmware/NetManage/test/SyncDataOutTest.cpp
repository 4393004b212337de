// The encoder data publisher beside the tests' synchronisation object on
// fei0 and a Sercos III master object: its states and their supervision,
// the announcement and the publications it sends to the group and hands
// to the local subscriber, the position word, the user data and the
// parameter limits. The test sets the group's state, control word and
// millisecond timer, and the master's 24.8 word, cycle by cycle.
#include "SyncDataOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Sercos3.h"
#include "Setpos.h"
#include "SyncBench.h"
#include "taskLib.h"

namespace {

constexpr uint8_t kGroup3[6] = {0x01, 0x00, 0x5E, 0x64, 0x03, 0x00};
constexpr size_t kPayload = 28;  // behind the Ethernet, tag and telegram headers

uint16_t Word(const std::vector<uint8_t>& f, size_t i) { return static_cast<uint16_t>(f[i] | f[i + 1] << 8); }
uint32_t Long(const std::vector<uint8_t>& f, size_t i) {
  return static_cast<uint32_t>(Word(f, i)) | static_cast<uint32_t>(Word(f, i + 2)) << 16;
}

class SyncDataOutTest : public SyncBench {
 protected:
  void SetUp() override {
    SyncBench::SetUp();
    if (HasFatalFailure()) return;
    g_pSyncDataIn = &m_in;
    std::snprintf(m_pSync->MultiCastAddress, sizeof m_pSync->MultiCastAddress, "%s", "224.100.3.0");
    m_pSync->State = SYNC_CLOCK_STATE_SYNCHRONISED;
    m_pSync->m_bTimerOffsetValid = 1;
    m_pSync->GlobalTimer1 = 1000;
    host::runInTaskFn([this] {
      m_pSercos = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pSercos->m_lPhase = 4;
      m_pOut = new CL_SyncDataOut();
      m_pOut->PutMasterAdr(&m_lMaster);
    });
    ASSERT_EQ(g_pSyncDataOut, m_pOut);
  }
  void TearDown() override {
    host::runInTaskFn([this] {
      delete m_pOut;
      delete m_pSercos;
    });
    EXPECT_EQ(g_pSyncDataOut, nullptr);
    SyncBench::TearDown();
  }
  // One motion cycle: the group's timer advances by ms first.
  void Step(uint32_t ulMs = 1) {
    m_pSync->GlobalTimer1 += ulMs;
    host::runInTaskFn([this] { m_pOut->Cycle(); }, 32);
  }
  // Up to the active state: enabled, synchronised, control bit 1.
  void Activate() {
    m_pSync->m_uwControlWord = 0x0003;
    for (int i = 0; i < 3 && m_pOut->m_lState != eSyncDataState_active; ++i) Step();
    ASSERT_EQ(m_pOut->m_lState, eSyncDataState_active);
  }
  std::vector<std::vector<uint8_t>> SentOf(uint16_t uwCode) {
    std::vector<std::vector<uint8_t>> v;
    for (auto& f : Sent())
      if (f.size() >= kPayload && Word(f, 24) == uwCode) v.push_back(f);
    return v;
  }
  std::string LastDiag() { return m_pSync->m_uwLastDiagCode == 191 ? m_pSync->m_acLastDiagText : ""; }

  CL_Sercos3* m_pSercos = nullptr;
  CL_SyncDataOut* m_pOut = nullptr;
  DataInDouble m_in;
  int32_t m_lMaster = 0;
};

TEST_F(SyncDataOutTest, DisabledSendsNothingAndEnabledStartsInTheNextCycle) {
  int32_t lResult = -1;
  uint8_t b = 0;
  host::runInTaskFn([&] { lResult = m_pOut->SchreibPar(CL_SyncDataOut::kParEnable, &b); });
  ASSERT_EQ(lResult, 0);
  m_pSync->m_uwControlWord = 0x0003;
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_disabled);
  EXPECT_TRUE(Sent().empty());
  b = 1;
  host::runInTaskFn([&] { m_pOut->SchreibPar(CL_SyncDataOut::kParEnable, &b); });
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_waitSync);
  EXPECT_EQ(m_pOut->m_uwStatusWord, 0x0001);
}

TEST_F(SyncDataOutTest, SynchronisedGroupAndControlBitAnnounceOnceAndActivate) {
  m_pSync->m_uwControlWord = 0x0001;
  Step();
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_synchronized);
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_synchronized);
  EXPECT_TRUE(SentOf(SYNC_PUBLISHER_CONFIG_TEL_CODE).empty());
  m_pSync->m_uwControlWord = 0x0003;
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_active);
  EXPECT_EQ(m_pOut->m_uwStatusWord, 0x0007);
  Step();
  Step();
  const auto config = SentOf(SYNC_PUBLISHER_CONFIG_TEL_CODE);
  ASSERT_EQ(config.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(config[0].begin(), config[0].begin() + 6), std::vector<uint8_t>(kGroup3, kGroup3 + 6));
  EXPECT_EQ(Word(config[0], kPayload), 1);      // data id
  EXPECT_EQ(Word(config[0], kPayload + 2), 1);  // data cycle, ms
  EXPECT_EQ(Word(config[0], kPayload + 4), 10);  // delay, data cycles
  EXPECT_EQ(HandedOver("SetSyncDataOutInfo"), 1u);
}

// Each failure in one cycle of its state: the error state with bit 15,
// the publishing bits and the velocity cleared, and 191 with its text
// on the group's last diagnosis, unless the group is in its error state.
TEST_F(SyncDataOutTest, SupervisionAndWaitingFailuresGoToTheErrorState) {
  struct Case {
    const char* pcText;
    void (*pfnBreak)(CL_Sync& s);
    bool bReported;
  } cases[] = {
      {"CtrlBitErr", [](CL_Sync& s) { s.m_uwControlWord = 0x0001; }, true},
      {"SyncLost", [](CL_Sync& s) { s.State = SYNC_CLOCK_STATE_SYNC_COMMANDED; }, true},
      {"CtrlBitErr",
       [](CL_Sync& s) {
         s.m_uwControlWord = 0x8000;
         s.State = SYNC_CLOCK_STATE_ERROR;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcText);
    Activate();
    m_lMaster = 100;
    Step();
    ASSERT_NE(m_pOut->m_lVelocity, 0);
    m_pSync->m_uwLastDiagCode = 0;
    m_pSync->m_acLastDiagText[0] = '\0';
    c.pfnBreak(*m_pSync);
    Step();
    EXPECT_EQ(m_pOut->m_lState, eSyncDataState_error);
    EXPECT_EQ(m_pOut->m_uwStatusWord & 0x8006, 0x8000);
    EXPECT_EQ(m_pOut->m_lVelocity, 0);
    EXPECT_EQ(LastDiag(), c.bReported ? c.pcText : "");
    // Back: the acknowledgement disables, the next cycle waits again.
    host::runInTaskFn([this] { m_pOut->ResetDiag(); });
    EXPECT_EQ(m_pOut->m_lState, eSyncDataState_disabled);
    EXPECT_EQ(m_pOut->m_uwStatusWord & 0x8000, 0);
    m_pSync->State = SYNC_CLOCK_STATE_SYNCHRONISED;
    m_lMaster = 0;
    Step();
    EXPECT_EQ(m_pOut->m_lState, eSyncDataState_waitSync);
  }
}

TEST_F(SyncDataOutTest, WaitingForTheBusAndTheGroup) {
  m_pSercos->m_lPhase = 2;
  Step();
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_waitSync);
  m_pSercos->m_lPhase = 4;
  m_pSync->m_bTimerOffsetValid = 0;
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_waitSync);
  // Without Sercos III master.
  CL_Sercos3* p = g_pSercos3;
  g_pSercos3 = nullptr;
  Step();
  g_pSercos3 = p;
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_error);
  EXPECT_EQ(LastDiag(), "Int.Err=-100");
  host::runInTaskFn([this] { m_pOut->ResetDiag(); });
  // In phase 4 without synchronisation object: nothing to send through.
  CL_Sync* pSync = g_pSync;
  g_pSync = nullptr;
  host::runInTaskFn([this] {
    m_pOut->Cycle();
    m_pOut->Cycle();
  });
  g_pSync = pSync;
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_error);
  EXPECT_EQ(m_pOut->m_uwStatusWord & 0x8000, 0x8000);
}

TEST_F(SyncDataOutTest, ReversedMasterIsPublishedEveryDataCycleWithTheGroupTime) {
  host::runInTaskFn([this] {
    const uint32_t aul[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(m_pOut->WriteDataOutUserData(aul, 16), 0);
    uint8_t b = 0;
    EXPECT_EQ(m_pOut->SchreibPar(CL_SyncDataOut::kParDirection, &b), 0);
  });
  Activate();
  Sent();
  handOvers().Clear();
  m_lMaster = 100;
  uint32_t ulPos = m_pOut->m_ulEncoderPositionInc;
  for (int i = 0; i < 5; ++i) {
    Step();
    ulPos -= 100;
    EXPECT_EQ(m_pOut->m_lVelocity, -100);
    EXPECT_EQ(m_pOut->m_ulEncoderPositionInc, ulPos);
    const double d = m_pOut->GetEncoderPosition();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 360.0);
    const auto out = SentOf(SYNC_DATA_OUT_TEL_CODE);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Word(out[0], kPayload), 1);
    EXPECT_EQ(Long(out[0], kPayload + 2), m_pSync->GlobalTimer1);
    EXPECT_EQ(Long(out[0], kPayload + 6), ulPos);
    EXPECT_EQ(Long(out[0], kPayload + 10), 0x11u);
    EXPECT_EQ(Long(out[0], kPayload + 22), 0x44u);
  }
  EXPECT_EQ(m_pOut->m_ulLastSendTime, m_pSync->GlobalTimer1);
  EXPECT_EQ(HandedOver("InsertData"), 5u);
  // 24.8 word -100 per 1 ms cycle at 360 units per 2^27: -0.268 units/s.
  EXPECT_NEAR(m_pOut->GetVelocity(), -100.0 * 360.0 * 1000.0 / 134217728.0, 1e-6);
}

// With two milliseconds a data cycle, a group timer moved by one
// millisecond never again meets the data cycle: no publication, and once
// more than 5 data cycles passed, the error.
TEST_F(SyncDataOutTest, TimerOffTheDataCycleStopsPublishingAndEndsInSendError) {
  m_pOut->m_lDataCycleTime = 2;
  Activate();
  Step(2);
  EXPECT_EQ(SentOf(SYNC_DATA_OUT_TEL_CODE).size(), 1u);
  Step(1);
  for (int i = 0; i < 4; ++i) {
    Step(2);
    EXPECT_EQ(m_pOut->m_lState, eSyncDataState_active) << i;
  }
  EXPECT_TRUE(SentOf(SYNC_DATA_OUT_TEL_CODE).empty());
  EXPECT_EQ(m_pSync->GlobalTimer1 - m_pOut->m_ulLastSendTime, 9u);
  Step(2);
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_error);
  EXPECT_EQ(LastDiag(), "Send Error");
}

TEST_F(SyncDataOutTest, ResetInActiveKeepsStateAndLowBits) {
  Activate();
  m_pOut->m_uwStatusWord |= 0x2000;
  host::runInTaskFn([this] { m_pOut->ResetDiag(); });
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_active);
  EXPECT_EQ(m_pOut->m_uwStatusWord, 0x0007);
}

TEST_F(SyncDataOutTest, PositionUserDataAndParameterLimits) {
  host::runInTaskFn([this] {
    // Through the set-position service, which finds the output by its type
    // byte whatever the instance.
    EXPECT_EQ(CL_Setpos::Setpos1(S_LogicalAddress{0x8070, 3, 0}, SETPOS_ABS, -1.0), 0);
    EXPECT_EQ(m_pOut->m_ulEncoderPositionInc, 133844901u);

    const uint32_t aulOld[4] = {1, 2, 3, 4};
    EXPECT_EQ(m_pOut->WriteDataOutUserData(aulOld, 16), 0);
    const uint32_t aulNew[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(m_pOut->WriteDataOutUserData(aulNew, 17), -1);
    EXPECT_EQ(m_pOut->WriteDataOutUserData(aulNew, 0), -1);
    EXPECT_EQ(m_pOut->WriteDataOutUserData(nullptr, 4), -1);
    EXPECT_EQ(std::memcmp(m_pOut->m_aulUserData, aulOld, sizeof aulOld), 0);
    EXPECT_EQ(m_pOut->WriteDataOutUserData(aulNew, 5), 0);
    EXPECT_EQ(m_pOut->m_aulUserData[1], 9u);
    EXPECT_EQ(m_pOut->m_aulUserData[2], 3u);

    struct Write {
      int32_t lPar;
      double dValue;
      int32_t lResult;
    } writes[] = {{CL_SyncDataOut::kParFeedConstant, 0.001, -103}, {CL_SyncDataOut::kParFeedConstant, 2e6, -103},
                  {CL_SyncDataOut::kParDataDelay, 101, -103},       {CL_SyncDataOut::kParDataDelay, -1, -103},
                  {CL_SyncDataOut::kParDataDelay, 100, 0},          {CL_SyncDataOut::kParFeedConstant, 720, 0}};
    for (const Write& w : writes) {
      SCOPED_TRACE(std::to_string(w.lPar) + " " + std::to_string(w.dValue));
      const double dPos = m_pOut->m_dPositionFactor;
      const double dVel = m_pOut->m_dVelocityFactor;
      int32_t l = static_cast<int32_t>(w.dValue);
      float f = static_cast<float>(w.dValue);
      void* p = w.lPar == CL_SyncDataOut::kParFeedConstant ? static_cast<void*>(&f) : static_cast<void*>(&l);
      EXPECT_EQ(m_pOut->SchreibPar(w.lPar, p), w.lResult);
      if (w.lResult != 0) {
        EXPECT_EQ(m_pOut->m_dPositionFactor, dPos);
        EXPECT_EQ(m_pOut->m_dVelocityFactor, dVel);
      }
    }
    EXPECT_EQ(m_pOut->m_lDataDelay, 100);
    EXPECT_DOUBLE_EQ(m_pOut->m_dPositionFactor, 720.0 / 134217728.0);
  });
}

// A cycle below 1 ms counts as 1 ms: neither the factors nor the data
// cycle divide by 0. A position that is no number, or beyond the 64-bit
// quotient, leaves the position word.
TEST_F(SyncDataOutTest, ZeroCyclesAndPositionsBeyondRangeAreHarmless) {
  m_pOut->m_lCycleTime = 0;
  m_pOut->m_lDataCycleTime = 0;
  host::runInTaskFn([this] { m_pOut->SetData(); });
  EXPECT_GT(m_pOut->m_dVelocityFactor, 0.0);
  Activate();
  m_lMaster = 7;
  Step();
  EXPECT_EQ(m_pOut->m_lState, eSyncDataState_active);
  EXPECT_EQ(SentOf(SYNC_DATA_OUT_TEL_CODE).size(), 1u);
  host::runInTaskFn([this] {
    m_pOut->SetPosAbs(90.0);
    const uint32_t ul = m_pOut->m_ulEncoderPositionInc;
    EXPECT_EQ(ul, 33554432u);  // a quarter of 2^27
    for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300}) {
      m_pOut->SetPosAbs(d);
      EXPECT_EQ(m_pOut->m_ulEncoderPositionInc, ul) << d;
    }
  });
}

// One publisher per controller: a second object stays without
// parameters and does nothing.
TEST_F(SyncDataOutTest, SecondObjectIsNoPublisher) {
  CL_SyncDataOut* p = nullptr;
  host::runInTaskFn([&] { p = new CL_SyncDataOut(); });
  EXPECT_EQ(g_pSyncDataOut, m_pOut);
  EXPECT_FALSE(p->IsPublisher());
  EXPECT_EQ(p->ErmittleParInstanz(CL_SyncDataOut::kParEnable), nullptr);
  EXPECT_NE(m_pOut->ErmittleParInstanz(CL_SyncDataOut::kParEnable), nullptr);
  host::runInTaskFn([&] {
    p->Cycle();
    delete p;
  });
  EXPECT_EQ(g_pSyncDataOut, m_pOut);
}

}  // namespace
