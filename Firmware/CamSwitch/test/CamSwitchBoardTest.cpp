// A cam switch group's task on the simulated board: the board's output
// group switches bit 3 of the FPGA's digital-output register as a track
// on an encoder turning at 360 units/s passes its window, ahead by the
// group's switching delay of 100 us. Virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "CamSwitch.h"
#include "CamSwitchContr.h"
#include "CamSwitchGroup.h"
#include "CamSwitchGroupContr.h"
#include "CamTrack.h"
#include "CamTrackContr.h"
#include "Diag.h"
#include "QuorvaneOutGrp.h"
#include "SimBoardFpga.h"
#include "TimeDiff.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"
#include "tscLib.h"

namespace {

namespace fs = std::filesystem;

constexpr double kVelocity = 360.0;
constexpr double kPeriode = 360.0;

CL_Xchg1ToMany<tPOS_VEL_TSC>* g_pEnc = nullptr;

uint64_t Tsc() {
  long long ll = 0;
  pentiumTscGet64(&ll);
  return static_cast<uint64_t>(ll);
}

double PositionAt(uint64_t udlTsc) {
  return std::fmod(kVelocity * static_cast<double>(udlTsc) / static_cast<double>(sysTimestampFreq()), kPeriode);
}

template <class V>
int32_t Write(CL_Kel7ObjMitPar& o, int lPar, V v) {
  return o.SchreibPar(lPar, &v);
}

int32_t WriteText(CL_Kel7ObjMitPar& o, int lPar, const char* pc) {
  char ac[CL_CamTrack::kTextSize] = {};
  std::strncpy(ac, pc, sizeof ac - 1);
  return o.SchreibPar(lPar, ac);
}

// The simulated board with its FPGA found as the board start finds it,
// an encoder exchange the tracks resolve by the name "Enc", and the
// board's output group "DigOutGroup"; at 4000 ticks/s.
class CamSwitchBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-camboard-XXXXXX";
    m_dir = mkdtemp(tmpl);
    m_board = Board::create(*boardVariant(0), (m_dir / "nvram.bin").c_str());
    ASSERT_NE(m_board, nullptr);
    m_pFpga = m_board->chip<SimBoardFpga>("board FPGA");
    ASSERT_NE(m_pFpga, nullptr);
    m_lSavedBase = g_iOrimDevBaseAddr1;
    m_lSavedFind = g_iOrimPciFindDeviceMx03;
    g_iOrimDevBaseAddr1 = static_cast<int32_t>(m_board->windowBase(0x10EE, 0x0302, 1));
    g_iOrimPciFindDeviceMx03 = 0;
    CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());
    g_pEnc = &m_enc;
    CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = [](const char* pc) {
      return std::strcmp(pc, "Enc") == 0 ? S_LogicalAddress{0x800D, 0, 0} : cstLogicalAddressInvalid;
    };
    CL_CamTrack::m_pfnLogGebXchg = [](int32_t l) { return l == 0x0D010000 ? g_pEnc : nullptr; };
    host::runInTaskFn([&] {
      m_lSavedRate = sysClkRateGet();
      sysClkRateSet(4000);
      CL_Diag::Create();
      m_pOut = new CL_QuorvaneOutGrp();
      m_pOut->InitAfterNewObject();
      m_pOut->SchreibName("DigOutGroup");
      // The containers, as the registry makes them: one group, two tracks
      // and two switches.
      m_pGroupContr = new CL_CamSwitchGroupContr(1);
      m_pTrackContr = new CL_CamTrackContr(2);
      m_pSwitchContr = new CL_CamSwitchContr(2);
      m_pGroup = g_pCamSwitchGroup[0];
      ASSERT_NE(m_pGroup, nullptr);
      EXPECT_EQ(Write<double>(*m_pGroup, 2, 1.0), 0);
      EXPECT_EQ(Write<uint8_t>(*m_pGroup, 1, 1), 0);
    });
  }
  void TearDown() override {
    host::runInTaskFn([&] {
      delete m_pSwitchContr;
      delete m_pTrackContr;
      delete m_pGroupContr;
      delete m_pOut;
      delete g_pDiag;
      sysClkRateSet(m_lSavedRate);
    });
    CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = nullptr;
    CL_CamTrack::m_pfnLogGebXchg = nullptr;
    g_pEnc = nullptr;
    g_iOrimDevBaseAddr1 = m_lSavedBase;
    g_iOrimPciFindDeviceMx03 = m_lSavedFind;
    m_board.reset();
    fs::remove_all(m_dir);
  }
  // The next track on the encoder writing uwBit of the board's group, with
  // the next switch as its window dOn -> dOff; configured as the registry
  // would, in a task.
  CL_CamTrack* Track(uint16_t uwBit, double dOn, double dOff) {
    const size_t n = m_vTracks.size();
    CL_CamTrack* pTrack = g_pCamTrack[n];
    pTrack->SetObjParent(m_pGroup);
    pTrack->InitAfterSetFatherObject();
    CL_CamSwitch* pSwitch = g_pCamSwitch[n];
    pSwitch->SetObjParent(pTrack);
    pSwitch->InitAfterSetFatherObject();
    EXPECT_EQ(WriteText(*pTrack, 4, "Enc"), 0);
    EXPECT_EQ(Write<int32_t>(*pTrack, 15, 4), 0);
    EXPECT_EQ(Write<double>(*pTrack, 5, kPeriode), 0);
    EXPECT_EQ(WriteText(*pTrack, 6, "DigOutGroup"), 0);
    EXPECT_EQ(Write<uint16_t>(*pTrack, 7, uwBit), 0);
    EXPECT_EQ(Write<uint8_t>(*pTrack, 1, 1), 0);
    EXPECT_EQ(Write<double>(*pSwitch, 3, dOn), 0);
    EXPECT_EQ(Write<double>(*pSwitch, 4, dOff), 0);
    EXPECT_EQ(Write<uint8_t>(*pSwitch, 1, 1), 0);
    m_vTracks.push_back(pTrack);
    m_vSwitches.push_back(pSwitch);
    return pTrack;
  }
  // The registry's order: the group's interval, the switches', the
  // tracks' and the group's Init.
  void Start() {
    m_pGroupContr->InitAfterSetPar();
    m_pSwitchContr->Init();
    m_pTrackContr->Init();
    m_pGroupContr->Init();
  }
  // The encoder publishes once per tick, as the motion cycle does; after
  // each tick pfnAfter looks at the result.
  template <class F>
  void Turn(uint64_t udlTicks, F&& pfnAfter) {
    for (uint64_t i = 0; i < udlTicks; i++) {
      tPOS_VEL_TSC r{};
      const uint64_t udl = Tsc();
      r.dMechRefPos = r.dMechPos = PositionAt(udl);
      r.dRefVelocity = r.dMechVelocity = kVelocity;
      r.ulTsc = static_cast<uint32_t>(udl);
      m_enc.Put(r);
      host::vclockAdvance(1);
      pfnAfter();
    }
  }

  fs::path m_dir;
  std::unique_ptr<Board> m_board;
  SimBoardFpga* m_pFpga = nullptr;
  int32_t m_lSavedBase = 0, m_lSavedFind = 0;
  int m_lSavedRate = 60;
  CL_Xchg1ToMany<tPOS_VEL_TSC> m_enc;
  CL_QuorvaneOutGrp* m_pOut = nullptr;
  CL_CamSwitchGroupContr* m_pGroupContr = nullptr;
  CL_CamTrackContr* m_pTrackContr = nullptr;
  CL_CamSwitchContr* m_pSwitchContr = nullptr;
  CL_CamSwitchGroup* m_pGroup = nullptr;
  std::vector<CL_CamTrack*> m_vTracks;
  std::vector<CL_CamSwitch*> m_vSwitches;
};

}  // namespace

TEST_F(CamSwitchBoard, WindowSwitchesTheBoardOutputAheadByItsDelay) {
  host::runInTaskFn([&] {
    CL_CamTrack* pTrack = Track(3, 100.0, 200.0);
    Start();
    EXPECT_EQ(pTrack->m_lState, 0);
    EXPECT_EQ(m_pGroup->m_ulTaskIntervalTicks, 4u);
    // The track's value agrees with the register after each pass.
    int nDisagree = 0;
    Turn(static_cast<uint64_t>(sysClkRateGet()) * 5 / 2, [&] {
      uint8_t uc = 0;
      pTrack->LesePar(12, &uc);
      if (((m_pFpga->digOut() >> 3) & 1u) != uc) nDisagree++;
    });
    EXPECT_EQ(nDisagree, 0);
  });

  // 2.5 revolutions: up at 100 and down at 200 each time, 0.036 early,
  // within one pass (1 ms: 0.36 units) of that position.
  const double dPass = kVelocity * 1e-3 + 1e-6;
  const std::vector<SimBoardFpga::DigOutChange> v = m_pFpga->digOutChanges();
  int nUp = 0, nDown = 0;
  for (const auto& c : v) {
    const bool bUp = ((c.value >> 3) & 1u) != 0;
    EXPECT_EQ(c.value & ~0x8u, 0u);
    const double dEdge = (bUp ? 100.0 : 200.0) - kVelocity * 100e-6;
    const double dAt = PositionAt(c.tsc);
    EXPECT_GE(dAt, dEdge - 1e-6) << (bUp ? "rise" : "fall") << " at tick " << c.tick;
    EXPECT_LT(dAt, dEdge + dPass) << (bUp ? "rise" : "fall") << " at tick " << c.tick;
    (bUp ? nUp : nDown)++;
  }
  EXPECT_GE(nUp, 2);
  EXPECT_LE(nUp, 3);
  EXPECT_GE(nDown, 2);
  EXPECT_LE(nDown, 3);
  EXPECT_TRUE(m_board->takeViolations().empty());
}

// Two tracks switching two bits of the board's word in the same pass: the
// group writes the register once, both bits together.
TEST_F(CamSwitchBoard, TracksOfOnePassReachTheRegisterInOneWrite) {
  host::runInTaskFn([&] {
    Track(3, 100.0, 200.0);
    Track(5, 100.0, 200.0);
    Start();
    Turn(static_cast<uint64_t>(sysClkRateGet()) * 3 / 2, [] {});
  });
  const std::vector<SimBoardFpga::DigOutChange> v = m_pFpga->digOutChanges();
  ASSERT_GE(v.size(), 2u);
  for (const auto& c : v) EXPECT_TRUE(c.value == 0x28u || c.value == 0u) << std::hex << c.value << " at tick " << c.tick;
  for (size_t i = 1; i < v.size(); i++) EXPECT_NE(v[i].tick, v[i - 1].tick) << "two writes in one pass";
  EXPECT_TRUE(m_board->takeViolations().empty());
}
