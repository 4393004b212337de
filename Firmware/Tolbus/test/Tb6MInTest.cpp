// The touch-probe inputs of the 0x802C terminals on channel 0 of the
// simulated board FPGA, on the virtual clock: where each input finds its
// bit, counter and latch block, what arming writes, which inputs an event
// of a channel's slot reaches and what they capture, the inputs of a
// virtual terminal, and the controller's answers to other addresses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Kel7NumPar.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwObjektContr.h"
#include "QuorvanePCEventContr.h"
#include "Tb6Fixture.h"
#include "Tb6InContr.h"
#include "Tb6InG.h"
#include "Tb6MIn.h"
#include "Tb6MInContr.h"
#include "intLib.h"
#include "regAccess.h"
#include "taskLib.h"

namespace {

using namespace tb6test;

// The capture's source: a position (parameter 1) and a velocity (2), in
// units and units per second, of an object of type 0x21.
class Track final : public CL_Kel7ObjMitPar {
 public:
  explicit Track(CL_ObjVerwIdContr* pContr) : CL_Kel7ObjMitPar(kAdr, 4, pContr) {}
  static constexpr int32_t kAdr = 0x21010000;
  double m_dPos = 0.0;
  double m_dVel = 0.0;
  CL_Kel7DFloatPar m_pos{-1e300, 1e300, 0.0, 0x21000001, "AD", "Pos", this, &m_dPos, nullptr, nullptr, nullptr, nullptr};
  CL_Kel7DFloatPar m_vel{-1e300, 1e300, 0.0, 0x21000002, "AD", "Vel", this, &m_dVel, nullptr, nullptr, nullptr, nullptr};
};

constexpr int32_t kProbes = 21;

int32_t Adr(int32_t lNr, int32_t lPar = 0) { return Tb6ObjLogAdr(0x30, lNr) | lPar; }
// The base's own parameters of input lNr, under the generic input type.
int32_t BaseAdr(int32_t lNr, int32_t lPar) { return 0x3C000000 | (lNr & 0xFF) << 16 | lPar; }

// Inputs 1 to 16 below the group of the touch-probe terminal at bus
// address 1 (slot 0), 17 to 20 below that of the one at 2 (slot 1), 21
// below the group of a virtual terminal; a registry holding the source.
class Tb6MInTest : public Tb6Fixture {
 protected:
  void SetUp() override {
    Tb6Fixture::SetUp();
    m_lCycle = CL_ObjVerwObjektContr::s_lSercosCycleTime;
    CL_ObjVerwObjektContr::s_lSercosCycleTime = 1;
    m_vT = Terminals({1, 2, 100}, K::DioTP);
    InTask([this] {
      // A registry for the source only: the field bus starts when the
      // test says so.
      const auto pfnTolbus = CL_ObjVerwObjektContr::m_pfnTolbusInitAfterSetParFirst;
      CL_ObjVerwObjektContr::m_pfnTolbusInitAfterSetParFirst = nullptr;
      new CL_ObjVerwObjektContr(0);
      CL_ObjVerwObjektContr::m_pfnTolbusInitAfterSetParFirst = pfnTolbus;
      m_pTrackContr = std::make_unique<CL_ObjVerwIdContr>(0x21000000, 1);
      g_pObjVerwObjektContr->AddObjekt(m_pTrackContr.get(), 0x21000000u);
      m_pTrack = std::make_unique<Track>(m_pTrackContr.get());
      ASSERT_EQ(Track::kAdr, m_pTrackContr->AddObjekt(m_pTrack.get()));
    });
    m_pG = Contr<CL_Tb6InGContr>(3, CL_Tb6InGContr::kLogAdrVQMING, 19);
    m_pM = Contr<CL_Tb6MInContr>(kProbes, CL_Tb6MInContr::kLogAdr, 25);
    for (int32_t g = 0; g < 3; ++g) Parent(m_pG->Objekt(g), m_vT[g]);
    for (int32_t k = 1; k <= kProbes; ++k) Parent(m_pM->Objekt(k - 1), m_pG->Objekt(k <= 16 ? 0 : k <= 20 ? 1 : 2));
  }
  void TearDown() override {
    InTask([this] {
      m_vContr.clear();
      m_pTrack.reset();
      m_pTrackContr.reset();
      delete g_pObjVerwObjektContr;
    });
    CL_ObjVerwObjektContr::s_lSercosCycleTime = m_lCycle;
    Tb6Fixture::TearDown();
  }
  CL_Tb6MIn* In(int32_t lNr) { return static_cast<CL_Tb6MIn*>(m_pM->Objekt(lNr - 1)); }
  int32_t Arm(int32_t lNr, bool bRising, double dLow = -1e9, double dHigh = 1e9, int32_t lSource = Track::kAdr) {
    int32_t r = 0;
    InTask([&] { r = m_pM->TPEdge(Adr(lNr), lSource, 0, bRising, dLow, dHigh); });
    return r;
  }
  // A word of the latch block of channel 0's slot m as the board holds it.
  uint16_t BlockWord(uint32_t m, uint32_t ulOff) {
    return m_pChip->tolbus([&](SimTolbus& t) { return t.word(0, SimTolbus::Area::MessIn, 128 * m + ulOff); });
  }
  void SetBlockWord(uint32_t m, uint32_t ulOff, uint16_t uw) {
    m_pChip->tolbus([&](SimTolbus& t) { t.setWord(0, SimTolbus::Area::MessIn, 128 * m + ulOff, uw); });
  }
  template <class V>
  V Par(int32_t lLogAdr) {
    V v{};
    InTask([&] { EXPECT_EQ(m_pM->LesePar(lLogAdr, &v), 0) << std::hex << lLogAdr; });
    return v;
  }
  int32_t State(int32_t lNr) { return Par<int32_t>(BaseAdr(lNr, CL_IOMInBase::kParCaptureState)); }
  // The real-time cycle's reads of the event register.
  void EventCycle() {
    InTask([] {
      CL_QuorvanePCEventContr ev;
      ev.Init();
      ev.ReadEventRegister();
      ev.ReadTpEvent();
    });
  }
  // Lines of the terminal at bus address a set lUs after a Sercos cycle
  // start, then the next cycle start 1 ms after the first.
  void EdgeInCycle(uint32_t a, uint16_t uwLines, int lUs) {
    InTask([&] {
      sysClkRateSet(10000);  // 100 us a tick
      m_pChip->sercosCycleStarted(tick64Get(), -1);
      host::vclockAdvance(static_cast<ULONG>(lUs / 100));
      g_ulSimTolbusInAddress = a;
      g_ulSimTolbusIn = uwLines;
      m_pChip->tolbus([](SimTolbus&) {});
      host::vclockAdvance(static_cast<ULONG>((1000 - lUs) / 100));
      m_pChip->sercosCycleStarted(tick64Get(), -1);
    });
  }

  int32_t m_lCycle = 1;
  std::vector<CL_TolbusVq5Dio*> m_vT;
  std::unique_ptr<CL_ObjVerwIdContr> m_pTrackContr;
  std::unique_ptr<Track> m_pTrack;
  CL_Tb6InGContr* m_pG = nullptr;
  CL_Tb6MInContr* m_pM = nullptr;
};

TEST_F(Tb6MInTest, EachInputFindsItsBitCounterAndBlock) {
  EXPECT_EQ(g_pTb6MInContr, m_pM);
  EXPECT_EQ(tb6_io::Controller(0x30), m_pM);
  EXPECT_EQ(m_pM->GetParAnzahl(), 25);
  // Before the start-up there is no counter to read.
  InTask([&] { EXPECT_EQ(In(20)->GetCounter(), 0); });
  StartUp();
  ASSERT_EQ(m_vT[1]->GetState(), VQ_STATE_OPERATIONAL);
  ASSERT_EQ(m_vT[0]->m_lModulIndex, 0);
  ASSERT_EQ(m_vT[1]->m_lModulIndex, 1);
  auto* pBlock1 = reinterpret_cast<uint8_t*>(g_pQuorvanePCFpga->m_pTolbusMessInReg[1]);
  struct Case {
    int32_t lNr, lBit, lSlot, lBusAddr;
  };
  for (const Case& c : {Case{1, 0, 0, 1}, Case{4, 3, 0, 1}, Case{16, 15, 0, 1}, Case{17, 0, 1, 2}, Case{20, 3, 1, 2}}) {
    CL_Tb6MIn* p = In(c.lNr);
    EXPECT_EQ(p->Bit(), c.lBit) << c.lNr;
    EXPECT_EQ(p->GetTolbusIndex(), 0) << c.lNr;
    EXPECT_EQ(p->GetVq5ModulIndex(), c.lSlot) << c.lNr;
    EXPECT_EQ(p->GetBusAddr(), c.lBusAddr) << c.lNr;
    EXPECT_EQ(m_pM->GetBusAddr(c.lNr), c.lBusAddr) << c.lNr;
  }
  // Input 20: bit 3 of the second terminal, capture counter 3.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(In(20)->m_pwCounter), pBlock1 + 0x0C);
  EXPECT_EQ(reinterpret_cast<volatile uint8_t*>(In(20)->GetTolbusTPFlagRef()), pBlock1 + 0x78);
  // Value is the input's line of its terminal.
  g_ulSimTolbusInAddress = 2;
  g_ulSimTolbusIn = 0x0008;
  Cycles();
  EXPECT_EQ(Par<uint8_t>(Adr(20, 1)), 1);
  EXPECT_EQ(Par<uint8_t>(Adr(19, 1)), 0);
  EXPECT_EQ(Par<uint8_t>(Adr(4, 1)), 0);

  // The virtual terminal has no slot: its input works on the dummy word.
  CL_Tb6MIn* pV = In(21);
  EXPECT_EQ(pV->GetTolbusIndex(), CL_Tb6MIn::kErrNoBlock);
  EXPECT_EQ(pV->GetVq5ModulIndex(), CL_Tb6MIn::kErrNoBlock);
  for (volatile uint32_t* pul : {pV->GetTolbusTPFlankenRef(), pV->GetTolbusTPStartRef(), pV->GetTolbusTPFlagRef(),
                                 pV->GetTolbusTPResetRef(), pV->GetTolbusTPCaptureCounterRef(4)})
    EXPECT_EQ(pul, &g_lTb6MInDummy);
  EXPECT_EQ(reinterpret_cast<volatile uint32_t*>(pV->m_pwCounter), &g_lTb6MInDummy);
  // A broken chain: no group.
  InTask([&] { In(5)->SetObjParent(nullptr); });
  EXPECT_EQ(In(5)->GetBusAddr(), -1);
  EXPECT_EQ(In(5)->GetTolbusIndex(), CL_Tb6MIn::kErrNoBlock);
}

TEST_F(Tb6MInTest, ArmingChangesOnlyTheInputsBitsAndPassesRefusalsBack) {
  StartUp();
  struct Case {
    bool bRising;
    uint16_t uwEdgeBefore, uwEdgeAfter;
  };
  for (const Case& c : {Case{false, 0xA5A5, 0xA5AD}, Case{true, 0x5A5A, 0x5A52}, Case{false, 0x0008, 0x0008}}) {
    SCOPED_TRACE(c.bRising);
    SetBlockWord(1, 0x70, c.uwEdgeBefore);
    SetBlockWord(1, 0x74, 0);
    ASSERT_EQ(Arm(20, c.bRising), 0);
    EXPECT_EQ(BlockWord(1, 0x70), c.uwEdgeAfter);
    EXPECT_EQ(BlockWord(1, 0x74), 0x0008);
    EXPECT_EQ(State(20), CL_IOMInBase::kStateArmed);
  }
  // The other slot's block is untouched.
  EXPECT_EQ(BlockWord(0, 0x70), 0);
  EXPECT_EQ(BlockWord(0, 0x74), 0);

  // Refused by the base: nothing written.
  SetBlockWord(1, 0x74, 0);
  SetBlockWord(1, 0x70, 0x1234);
  EXPECT_EQ(Arm(19, false, -1e9, 1e9, 0x21020000), -2);
  InTask([&] { m_pM->ChangeToPhase0Callback(); });
  EXPECT_EQ(Arm(19, false), -5);
  EXPECT_EQ(State(20), CL_IOMInBase::kStateBlocked);
  EXPECT_EQ(BlockWord(1, 0x70), 0x1234);
  EXPECT_EQ(BlockWord(1, 0x74), 0);
  InTask([&] { m_pM->ChangeToPhase4Callback(); });
  EXPECT_EQ(State(20), CL_IOMInBase::kStateReady);
  EXPECT_EQ(Arm(19, false), 0);
  EXPECT_EQ(BlockWord(1, 0x74), 0x0004);

  // Reset and off disarm the input with its mask.
  struct Off {
    const char* pcName;
    int32_t (CL_Tb6MInContr::*pfn)(int32_t);
  };
  for (const Off& o : {Off{"TPReset", &CL_Tb6MInContr::TPReset}, Off{"TPOff", &CL_Tb6MInContr::TPOff}}) {
    SCOPED_TRACE(o.pcName);
    SetBlockWord(1, 0x7C, 0);
    InTask([&] { EXPECT_EQ((m_pM->*o.pfn)(Adr(19)), 0); });
    EXPECT_EQ(BlockWord(1, 0x7C), 0x0004);
    EXPECT_EQ(State(19), CL_IOMInBase::kStateReady);
  }
}

TEST_F(Tb6MInTest, AddressesThatAreNoInputOfTheControllerAnswerMinusOne) {
  StartUp();
  for (int32_t lAdr : {0x48010000, 0x32010000, Adr(0), Adr(kProbes + 1), Adr(64)}) {
    SCOPED_TRACE(lAdr);
    InTask([&] {
      EXPECT_EQ(m_pM->TPEdge(lAdr, Track::kAdr, 0, true, -1e9, 1e9), -1);
      EXPECT_EQ(m_pM->TPReset(lAdr), -1);
      EXPECT_EQ(m_pM->TPOff(lAdr), -1);
    });
  }
  for (uint32_t m : {0u, 1u})
    for (uint32_t ulOff : {0x70u, 0x74u, 0x7Cu}) EXPECT_EQ(BlockWord(m, ulOff), 0) << m << " " << ulOff;
}

// Input 4 (bit 3 of slot 0) and input 20 (bit 3 of slot 1) armed; the
// edge comes on the second terminal's line 3, 300 us after a 1 ms cycle
// started: the counter holds 70 ticks at the next start, 30 aligned.
TEST_F(Tb6MInTest, AnEventReachesTheInputsOfItsChannelsSlotAndCaptures) {
  StartUp();
  m_pTrack->m_dPos = 100.0;
  m_pTrack->m_dVel = 1000.0;
  ASSERT_EQ(Arm(4, true), 0);
  ASSERT_EQ(Arm(20, true), 0);
  EdgeInCycle(2, 0x0008, 300);
  EXPECT_EQ(BlockWord(1, 0x0C), 70);
  // The flags of channel 1's slot 1 and of no slot reach no input; they
  // leave the flags of channel 0's slot 1 where they are.
  InTask([&] {
    m_pM->ReadTpEvent(1, 1);
    m_pM->ReadTpEvent(-1, 1);
    m_pM->ReadTpEvent(0, -1);
  });
  EXPECT_EQ(State(20), CL_IOMInBase::kStateArmed);
  EventCycle();
  EXPECT_EQ(State(20), CL_IOMInBase::kStateCaptured);
  EXPECT_EQ(Par<uint16_t>(BaseAdr(20, 0x0F)), 70);
  EXPECT_EQ(Par<int16_t>(Adr(20, 6)), 30);
  EXPECT_EQ(Par<uint8_t>(Adr(20, 2)), 1);
  EXPECT_NEAR(Par<double>(Adr(20, 3)), 100.0 - (0.0003 + 0.00011) * 1000.0, 1e-9);
  // Input 4 has the same bit in the other slot: still armed.
  EXPECT_EQ(State(4), CL_IOMInBase::kStateArmed);
  EXPECT_EQ(Par<uint8_t>(Adr(4, 2)), 0);
  // The flags were handed over: a later cycle keeps the capture.
  m_pTrack->m_dPos = 500.0;
  EventCycle();
  EXPECT_NEAR(Par<double>(Adr(20, 3)), 99.59, 1e-9);

  // The virtual terminal's input arms on the dummy word and never sees
  // an event, whatever the blocks flag.
  // Input 17 on a rising edge of line 0, input 20 now on a falling one
  // of line 3.
  ASSERT_EQ(Arm(21, true), 0);
  ASSERT_EQ(Arm(17, true), 0);
  ASSERT_EQ(Arm(20, false), 0);
  EdgeInCycle(2, 0x0001, 500);
  InTask([&] {
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t m = 0; m < 4; ++m) m_pM->ReadTpEvent(c, m);
  });
  EXPECT_EQ(State(17), CL_IOMInBase::kStateCaptured);
  EXPECT_EQ(State(20), CL_IOMInBase::kStateCaptured);
  EXPECT_EQ(Par<int16_t>(Adr(20, 6)), 50);
  EXPECT_EQ(State(21), CL_IOMInBase::kStateArmed);
}

TEST_F(Tb6MInTest, TheShellShowsTheInputsOrSaysThereAreNone) {
  StartUp();
  testing::internal::CaptureStdout();
  InTask([] { ShowTb6MIn(); });
  const std::string s = testing::internal::GetCapturedStdout();
  for (const char* pc : {"CL_Tb6IOBasisContr::Show", "CL_Tb6MIn::Show", "GetVq5ModulIndex() = 1",
                         "GetTolbusIndex()   = -1152", "GetTolbusTPCaptureCounterRef(16)", "CaptureState 0"})
    EXPECT_NE(s.find(pc), std::string::npos) << pc;
  InTask([&] { m_vContr.clear(); });
  EXPECT_EQ(g_pTb6MInContr, nullptr);
  testing::internal::CaptureStdout();
  ShowTb6MIn();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No g_pTb6MInContr!\n");
}

}  // namespace
