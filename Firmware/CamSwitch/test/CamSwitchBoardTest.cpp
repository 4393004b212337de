// A cam switch group's task on the simulated board: the board's output
// group switches bit 3 of the FPGA's digital-output register as a track
// on an encoder turning at 360 units/s passes its window, ahead by the
// group's switching delay of 100 us. Virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Board.h"
#include "CamSwitch.h"
#include "CamSwitchGroup.h"
#include "CamTrack.h"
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

}  // namespace

TEST(CamSwitchBoard, WindowSwitchesTheBoardOutputAheadByItsDelay) {
  char tmpl[] = "/tmp/talo4-camboard-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  std::unique_ptr<Board> board = Board::create(*boardVariant(0), (dir / "nvram.bin").c_str());
  ASSERT_NE(board, nullptr);
  SimBoardFpga* pFpga = board->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(pFpga, nullptr);
  // What the board start's PCI search finds.
  const int32_t lSavedBase = g_iOrimDevBaseAddr1, lSavedFind = g_iOrimPciFindDeviceMx03;
  g_iOrimDevBaseAddr1 = static_cast<int32_t>(board->windowBase(0x10EE, 0x0302, 1));
  g_iOrimPciFindDeviceMx03 = 0;
  CL_TimeDiff::SetClocksPerSeconds(sysTimestampFreq());

  CL_Xchg1ToMany<tPOS_VEL_TSC> enc;
  g_pEnc = &enc;
  CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = [](const char* pc) {
    return std::strcmp(pc, "Enc") == 0 ? S_LogicalAddress{0x800D, 0, 0} : cstLogicalAddressInvalid;
  };
  CL_CamTrack::m_pfnLogGebXchg = [](int32_t l) { return l == 0x0D010000 ? g_pEnc : nullptr; };

  const int lSavedRate = sysClkRateGet();
  host::runInTaskFn([&] {
    sysClkRateSet(4000);
    CL_Diag::Create();
    auto* pOut = new CL_QuorvaneOutGrp();
    pOut->InitAfterNewObject();
    pOut->SchreibName("DigOutGroup");
    auto* pGroup = new CL_CamSwitchGroup(0x33010000, 0, nullptr);
    auto* pTrack = new CL_CamTrack(0x34010000, 0, nullptr);
    pTrack->SetObjParent(pGroup);
    pTrack->InitAfterSetFatherObject();
    auto* pSwitch = new CL_CamSwitch(0x35010000, 0, nullptr);
    pSwitch->SetObjParent(pTrack);
    pSwitch->InitAfterSetFatherObject();

    EXPECT_EQ(Write<double>(*pGroup, 2, 1.0), 0);
    EXPECT_EQ(Write<uint8_t>(*pGroup, 1, 1), 0);
    EXPECT_EQ(WriteText(*pTrack, 4, "Enc"), 0);
    EXPECT_EQ(Write<int32_t>(*pTrack, 15, 4), 0);
    EXPECT_EQ(Write<double>(*pTrack, 5, kPeriode), 0);
    EXPECT_EQ(WriteText(*pTrack, 6, "DigOutGroup"), 0);
    EXPECT_EQ(Write<uint16_t>(*pTrack, 7, 3), 0);
    EXPECT_EQ(Write<uint8_t>(*pTrack, 1, 1), 0);
    EXPECT_EQ(Write<double>(*pSwitch, 3, 100.0), 0);
    EXPECT_EQ(Write<double>(*pSwitch, 4, 200.0), 0);
    EXPECT_EQ(Write<uint8_t>(*pSwitch, 1, 1), 0);
    pGroup->InitAfterSetPar();
    pSwitch->Init();
    pTrack->Init();
    pGroup->Init();
    EXPECT_EQ(pTrack->m_lState, 0);
    EXPECT_EQ(pGroup->m_ulTaskIntervalTicks, 4u);

    // The encoder publishes once per tick, as the motion cycle does; the
    // track's value agrees with the register after each pass.
    const uint64_t udlTicks = static_cast<uint64_t>(sysClkRateGet()) * 5 / 2;
    int nDisagree = 0;
    for (uint64_t i = 0; i < udlTicks; i++) {
      tPOS_VEL_TSC r{};
      const uint64_t udl = Tsc();
      r.dMechRefPos = r.dMechPos = PositionAt(udl);
      r.dRefVelocity = r.dMechVelocity = kVelocity;
      r.ulTsc = static_cast<uint32_t>(udl);
      enc.Put(r);
      host::vclockAdvance(1);
      uint8_t uc = 0;
      pTrack->LesePar(12, &uc);
      if (((pFpga->digOut() >> 3) & 1u) != uc) nDisagree++;
    }
    EXPECT_EQ(nDisagree, 0);
    delete pSwitch;
    delete pTrack;
    delete pGroup;
    delete pOut;
    delete g_pDiag;
    sysClkRateSet(lSavedRate);
  });

  // 2.5 revolutions: up at 100 and down at 200 each time, 0.036 early,
  // within one pass (1 ms: 0.36 units) of that position.
  const double dPass = kVelocity * 1e-3 + 1e-6;
  const std::vector<SimBoardFpga::DigOutChange> v = pFpga->digOutChanges();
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
  EXPECT_TRUE(board->takeViolations().empty());

  CL_Kel7Identifizierbar::m_pfnLogicalAddressFromName = nullptr;
  CL_CamTrack::m_pfnLogGebXchg = nullptr;
  g_iOrimDevBaseAddr1 = lSavedBase;
  g_iOrimPciFindDeviceMx03 = lSavedFind;
  board.reset();
  fs::remove_all(dir);
}
