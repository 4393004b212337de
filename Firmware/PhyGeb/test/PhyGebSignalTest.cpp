// The encoder's signal acquisition: the interpolation of counter and
// A/D bytes, the signal checks and their window, the detection at
// start-up on the board and on a terminal channel, and the variant at
// fixed addresses over a memory block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Global.h"
#include "PhyGebKel7Memory.h"
#include "PhyGebQuorvanePCMemory.h"
#include "PhyGebTestBench.h"
#include "Sercos3.h"

namespace {

using phygebtest::Bench;
using phygebtest::Enc;
using phygebtest::kRate;
using phygebtest::Line;
using phygebtest::Messages;
using phygebtest::Msg;
using Memory = CL_PhyGebQuorvanePCMemory;

bool Has(const std::vector<Msg>& v, int32_t lCode, const char* pcText = "") {
  for (const Msg& m : v)
    if (m.lCode == lCode && m.text.find(pcText) != std::string::npos) return true;
  return false;
}

class PhyGebSignal : public Bench {
 protected:
  Memory& NewMemory() {
    InTask([this] { m_pOwner->m_pPhyGebMemory = new Memory(m_pOwner.get()); });
    return static_cast<Memory&>(*m_pOwner->m_pPhyGebMemory);
  }
  // A terminal channel whose samples are usable: on the bus, this
  // cycle's telegram in, the channel past its reset.
  Memory& OnUsableTerminal() {
    OnTerminal(1);
    m_pOwner->m_lState = 10;
    return NewMemory();
  }
  void Bytes(uint8_t ucSin, uint8_t ucCos) {
    m_pTerminal->m_aucSin[0] = ucSin;
    m_pTerminal->m_aucCos[0] = ucCos;
  }
};

}  // namespace

TEST(PhyGebInterpolation, TheAnglePlacesTheSampleInItsQuarter) {
  struct Case {
    uint8_t ucSin, ucCos;
    double dRest;
    int32_t lCounterStep;
  } aCases[] = {
      {178, 128, 0.0, 1},   // on the positive sine axis: the next quarter
      {178, 178, 128.0, 0}, // the middle of a quarter
      {138, 158, 52.0, 0},
      {128, 78, 0.0, 1},    // on the negative cosine axis: the next quarter
      {127, 128, 0.0, 0},   // just below the middle: no axis tie
  };
  for (const Case& c : aCases) {
    double d = -1;
    const int32_t l = Memory::Interpolate(10, c.ucSin, c.ucCos, &d);
    EXPECT_EQ(static_cast<int32_t>(c.dRest), static_cast<int32_t>(d)) << int(c.ucSin) << "," << int(c.ucCos);
    EXPECT_EQ((10 + c.lCounterStep) * 256 + static_cast<int32_t>(c.dRest), l) << int(c.ucSin) << "," << int(c.ucCos);
  }
  // The counter is a signed 16-bit quarter count.
  EXPECT_EQ(-256 + 128, Memory::Interpolate(0xFFFF, 178, 178, nullptr));
}

TEST_F(PhyGebSignal, ASweepOfOnePeriodRisesBy1024WithoutSteppingBack) {
  Memory& m = OnUsableTerminal();
  Line& e = m_pTerminal->m_aEncoder[0];
  const double dPeriod = 1.0 / 1024;  // type 0x27
  const double dStart = 37.0;         // periods
  int32_t lFirst = 0, lLast = 0;
  bool bAllValid = true;
  InTask([&] {
    for (int k = 0; k <= 1024; k++) {
      e.setPosition((dStart + k / 1024.0) * dPeriod);
      m_pTerminal->SampleEncoder(1);
      bool bValid = false;
      const int32_t l = m.Position(bValid);
      bAllValid = bAllValid && bValid;
      if (k == 0) lFirst = l;
      if (k > 0) {
        EXPECT_GE(l, lLast) << "step " << k;
      }
      lLast = l;
    }
  });
  EXPECT_TRUE(bAllValid);
  // The last sample's fraction is the owner's SinCosIncRest.
  double d = -1;
  EXPECT_EQ(0, m_pOwner->LesePar(0x1B, &d));
  EXPECT_EQ(m.m_dSinCosIncRest, d);
  EXPECT_EQ(static_cast<int32_t>(dStart) * 1024, lFirst);
  EXPECT_EQ(1024, lLast - lFirst);
}

TEST_F(PhyGebSignal, TheCheckWantsBothBytesInsideTheWindow) {
  Memory& m = OnUsableTerminal();
  ASSERT_EQ(2, m_pOwner->m_lADWValueMin);
  ASSERT_EQ(254, m_pOwner->m_lADWValueMax);
  struct Case {
    uint8_t ucSin, ucCos;
    bool bOk;
  } aCases[] = {
      {228, 128, true},   // amplitude 100
      {2, 128, false},    // the A/D limits are exclusive
      {254, 128, false},
      {128, 2, false},
      {191, 191, false},  // 7938: the window's lower end, exclusive
      {192, 191, true},
      {128, 128, false},  // no signal
  };
  for (const Case& c : aCases) {
    Bytes(c.ucSin, c.ucCos);
    bool b = !c.bOk;
    InTask([&] { b = m.Check(); });
    EXPECT_EQ(c.bOk, b) << int(c.ucSin) << "," << int(c.ucCos);
  }
}

TEST_F(PhyGebSignal, TheLimitSetsTheWindowAndTheQualityIsInPercent) {
  Memory& m = OnUsableTerminal();
  struct Case {
    int32_t lLimit, lMin, lMax;
  } aCases[] = {{50, 7938, 23814}, {0, 0, 31752}, {100, 15876, 15876}};
  for (const Case& c : aCases) {
    int32_t l = c.lLimit;
    EXPECT_EQ(0, m_pOwner->SchreibPar(0x21, &l));
    EXPECT_EQ(c.lMin, m_pOwner->m_lSignalQualityMinLimitInternal) << c.lLimit;
    EXPECT_EQ(c.lMax, m_pOwner->m_lSignalQualityMaxLimitInternal) << c.lLimit;
  }
  // At 100 nothing passes, on either side of the nominal amplitude.
  for (uint8_t uc : {217, 218}) {
    Bytes(uc, uc);
    bool b = true;
    InTask([&] { b = m.Check(); });
    EXPECT_FALSE(b) << int(uc);
  }
  // Out of range: refused, the window kept.
  int32_t l = 101;
  EXPECT_EQ(-103, m_pOwner->SchreibPar(0x21, &l));
  EXPECT_EQ(15876, m_pOwner->m_lSignalQualityMinLimitInternal);
  // Amplitude 126 is the nominal one.
  Bytes(128, 2);
  InTask([&] { m.Check(); });
  uint32_t ulSquare = 0;
  int32_t lQuality = 0;
  EXPECT_EQ(0, m_pOwner->LesePar(0x19, &ulSquare));
  EXPECT_EQ(0, m_pOwner->LesePar(0x20, &lQuality));
  EXPECT_EQ(15876u, ulSquare);
  EXPECT_EQ(100, lQuality);
  // Limits that leave no range give no quality, not a division by 0.
  m_pOwner->m_lADWValueMax = m_pOwner->m_lADWValueMin + 1;
  EXPECT_EQ(0, m_pOwner->LesePar(0x20, &lQuality));
  EXPECT_EQ(0, lQuality);
}

TEST_F(PhyGebSignal, AtCreationTheWindowIsComputedWithTheConverterLimits) {
  OnTerminal(1);
  EXPECT_EQ(0, m_pOwner->m_lSignalQualityMinLimitInternal);
  NewMemory();
  EXPECT_EQ(7938, m_pOwner->m_lSignalQualityMinLimitInternal);
  EXPECT_EQ(23814, m_pOwner->m_lSignalQualityMaxLimitInternal);
}

TEST_F(PhyGebSignal, ASampleNotToBeJudgedPassesTheCheck) {
  Memory& m = OnUsableTerminal();
  Bytes(2, 2);
  struct Case {
    const char* pcWhat;
    bool bSync, bTelegram, bReal;
    int32_t lStatus, lState;
  } aCases[] = {
      {"bus not synchronous", false, true, true, 0, 10},
      {"no encoder", true, true, true, -1006, 10},
      {"telegram missing", true, false, true, 0, 10},
      {"terminal not on the bus", true, true, false, 0, 10},
      {"channel resetting", true, true, true, 0, 1},
  };
  for (const Case& c : aCases) {
    CL_Quorvane::m_bSercosSyncState = c.bSync;
    m_pTerminal->m_bTelegram = c.bTelegram;
    m_pTerminal->m_bReal = c.bReal;
    m.m_lStatus = c.lStatus;
    m_pOwner->m_lState = c.lState;
    bool b = false;
    InTask([&] { b = m.Check(); });
    EXPECT_TRUE(b) << c.pcWhat;
    // Without a judged sample there is no position either (the bus state
    // aside: the position does not look at it).
    bool bValid = true;
    InTask([&] { m.Position(bValid); });
    EXPECT_EQ(!c.bSync, bValid) << c.pcWhat;
  }
}

TEST_F(PhyGebSignal, OnTheBoardWithoutTheMasterThereIsNoSample) {
  Encoder([](Enc& e) {
    Line::Settings s;
    s.amplitude = 0;  // would fail any check
    e.sinCosEncoder().configure(s);
  });
  OnBoard();
  Memory& m = NewMemory();
  ASSERT_EQ(nullptr, g_pSercos3);
  bool bValid = true, bCheck = false;
  int32_t l = -1;
  InTask([&] {
    bCheck = m.Check();
    l = m.Position(bValid);
  });
  EXPECT_TRUE(bCheck);
  EXPECT_FALSE(bValid);
  EXPECT_EQ(0, l);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PhyGebSignal, InitOnTheBoard) {
  struct Case {
    const char* pcWhat;
    bool bConnected, bEnable;
    int32_t lResult;
    bool b267;
    uint32_t ulConfig;
  } aCases[] = {
      {"missing, enabled", false, true, -1006, true, 0},
      {"missing, disabled", false, false, -1006, false, 0},
      {"connected", true, true, 0, false, 7},
  };
  for (const Case& c : aCases) {
    Encoder([&](Enc& e) {
      e.setSinCos(c.bConnected);
      bool bBad = false;
      e.write(Enc::kConfig, 0, 4, &bBad);
    });
    OnBoard();
    m_pOwner->m_bEnable = c.bEnable;
    Memory& m = NewMemory();
    int32_t l = 1;
    InTask([&] { l = m.Init(); });
    EXPECT_EQ(c.lResult, l) << c.pcWhat;
    EXPECT_EQ(c.lResult, m.m_lStatus) << c.pcWhat;
    const std::vector<Msg> v = Messages();
    EXPECT_EQ(c.b267, Has(v, 267)) << c.pcWhat;
    EXPECT_EQ(c.b267 ? 1u : 0u, v.size()) << c.pcWhat;
    EXPECT_EQ(c.ulConfig, Encoder([](Enc& e) { return e.config(); })) << c.pcWhat;
  }
}

TEST_F(PhyGebSignal, InitOnATerminalChannel) {
  struct Case {
    const char* pcWhat;
    bool bReal, bStatusFails;
    uint8_t ucStatus;
    uint16_t uwContr;
    int32_t lResult, lStatus;
    std::vector<std::pair<int32_t, const char*>> aMsgs;
    bool bActivated;
  };
  const Case aCases[] = {
      {"not on the bus", false, false, 0x22, 0x1, -1106, -1106, {}, false},
      {"status unanswered", true, true, 0, 0, -1006, -1006, {{246, "M=5 n.res SC"}}, false},
      {"powered, channel off", true, false, 0x22, 0, 0, -1107, {{272, "PEnc<-IncIn"}}, true},
      {"sine/cosine detected", true, false, 0x22, 0x1, 0, 0, {}, true},
      {"nothing detected", true, false, 0x20, 0x1, -1006, -1006, {{267, ""}}, false},
  };
  for (const Case& c : aCases) {
    Memory& m = OnUsableTerminal();
    ScriptedEncTerminal& t = *m_pTerminal;
    t.m_bReal = c.bReal;
    t.m_bStatusFails = c.bStatusFails;
    t.m_ucDeviceStatusReg1 = c.ucStatus;
    t.m_uwContr = c.uwContr;
    int32_t l = 1;
    const ULONG ulTicks = RunWithClock([&] { l = m.Init(); });
    EXPECT_EQ(c.lResult, l) << c.pcWhat;
    EXPECT_EQ(c.lStatus, m.m_lStatus) << c.pcWhat;
    const std::vector<Msg> v = Messages();
    EXPECT_EQ(c.aMsgs.size(), v.size()) << c.pcWhat;
    for (const auto& msg : c.aMsgs) EXPECT_TRUE(Has(v, msg.first, msg.second)) << c.pcWhat << " " << msg.first;
    const int n = t.Count("ResetEnc1ContrRegIncInIncOut");
    EXPECT_EQ(c.bActivated ? 1 : 0, n) << c.pcWhat;
    if (c.bActivated && n == 1) {
      const ScriptedEncTerminal::Call* pCall = nullptr;
      for (const auto& c2 : t.m_calls)
        if (c2.what == "ResetEnc1ContrRegIncInIncOut") pCall = &c2;
      ASSERT_NE(nullptr, pCall) << c.pcWhat;
      const ScriptedEncTerminal::Call& call = *pCall;
      // Active as a sine/cosine input (type 1), under the service time-out.
      EXPECT_EQ(0x41u, call.bits) << c.pcWhat;
      EXPECT_EQ(0x41u, call.mask) << c.pcWhat;
      EXPECT_EQ(8000u, call.timeoutUs) << c.pcWhat;
      EXPECT_GE(ulTicks, 20u * kRate / 1000) << c.pcWhat;
    }
  }
  // "Nothing detected" reports once, however often it is found.
  int32_t l = 0;
  RunWithClock([&] { l = m_pOwner->m_pPhyGebMemory->Init(); });
  EXPECT_EQ(-1006, l);
  EXPECT_TRUE(Messages().empty());
}

// The terminal powers the channel the start-up switches on: the copy the
// later power checks read has that power, not the one read before.
TEST_F(PhyGebSignal, AChannelSwitchedOnLeavesThePoweredStatusInTheTerminalsCopy) {
  Memory& m = OnUsableTerminal();
  ScriptedEncTerminal& t = *m_pTerminal;
  t.m_bPowerFollowsActiv = true;
  t.m_ucDeviceStatusReg1 = 0x02;  // sine/cosine on interface 1, channel off
  t.m_uwContr = 0;
  int32_t l = 1;
  RunWithClock([&] { l = m.Init(); });
  EXPECT_EQ(0, l);
  EXPECT_EQ(0x1, t.m_uwContr & 0x1);
  EXPECT_EQ(0x22, t.m_ucStatusReg1);
  EXPECT_TRUE(Messages().empty());
}

TEST(PhyGebFixedAddress, ReadsItsWindowThroughTheRegisterLayer) {
  // A memory block in place of the legacy window.
  alignas(8) static uint8_t s_auc[0x8000];
  std::memset(s_auc, 0, sizeof s_auc);
  const uint32_t ulSaved = g_lHwAdrBaseKel7;
  g_lHwAdrBaseKel7 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s_auc));
  ASSERT_EQ(reinterpret_cast<uintptr_t>(s_auc), g_lHwAdrBaseKel7) << "the block lies above 4 GiB";
  {
    CL_PhyGebKel7Memory m(nullptr);
    struct Case {
      uint8_t ucSin, ucCos;
      bool bOk;
    } aCases[] = {{8, 128, false}, {248, 128, false}, {9, 128, true}, {247, 128, true},
                  {128, 8, false}, {120, 140, false}, {113, 143, false}, {112, 128, true}};
    for (const Case& c : aCases) {
      s_auc[CL_PhyGebKel7Memory::kSin] = c.ucSin;
      s_auc[CL_PhyGebKel7Memory::kCos] = c.ucCos;
      EXPECT_EQ(c.bOk, m.Check()) << int(c.ucSin) << "," << int(c.ucCos);
    }
    const uint16_t uw = 0x1234;
    std::memcpy(&s_auc[CL_PhyGebKel7Memory::kInc], &uw, 2);
    s_auc[CL_PhyGebKel7Memory::kInt] = 0x56;
    bool bValid = false;
    EXPECT_EQ(0x123456, m.Position(bValid));
    EXPECT_TRUE(bValid);
    m.m_lStatus = CL_PhyGebMemory::kStatusNoEncoder;
    s_auc[CL_PhyGebKel7Memory::kSin] = 0;
    EXPECT_TRUE(m.Check());
  }
  // Without the window nothing is read: no sample, no judgement.
  g_lHwAdrBaseKel7 = 0;
  {
    CL_PhyGebKel7Memory m(nullptr);
    bool bValid = true;
    EXPECT_EQ(0, m.Position(bValid));
    EXPECT_FALSE(bValid);
    EXPECT_TRUE(m.Check());
  }
  g_lHwAdrBaseKel7 = ulSaved;
}
