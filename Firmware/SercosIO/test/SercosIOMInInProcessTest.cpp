// The whole image in process on the virtual clock: a copy of the default
// card with the ring example's master, a supply, a servo drive's axis and
// one touch-probe connector below it as boot project, the simulated supply
// and integrated drive on the bus. The test takes the input through the
// run-up as the drive I/O does (touch-probe mode from phase 1, its phase
// steps at the bus's phases 1, 3 and 4), arms it on the axis and lets the
// simulated drive report a rising capture in its touch-probe word: the
// input takes it, and its value is the axis's position less the capture's
// age times the axis's velocity.
#include "DriveIntegrated.h"
#include "Kel7NumPar.h"
#include "Sercos3App.h"
#include "SercosIOMIn.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Board.h"
#include "CMMain.h"
#include "QuorvaneStart.h"
#include "Sercos3InProcessRing.h"
#include "SercosIOMInCard.h"
#include "SimSercos3Bus.h"
#include "kernelHost.h"
#include "taskLib.h"
#include "tickLib.h"

namespace fs = std::filesystem;

namespace {

using Sim = SimSercos3Slave;

constexpr int32_t kAxis = static_cast<int32_t>(0x84010000u);

SERC3APPLICATIONSTATE_States AppState() {
  return g_pSercos3App != nullptr ? static_cast<SERC3APPLICATIONSTATE_States>(g_pSercos3App->m_eState)
                                  : SERC3APP_STATE_INIT;
}

}  // namespace

TEST(SercosIOMInInProcess, ACaptureTheDriveReportsBecomesTheAxissPositionAtItsInstant) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) GTEST_SKIP() << "virtual clock only";
  sercos3test::InProcessRing ring;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareInProcessRing(
      0, &ring, sercosiotest::kProbeDesc, std::string(sercosiotest::kNamesSource) + sercosiotest::kProbeSource,
      sercosiotest::kProbeIni));
  CL_SercosIOMIn* pIn = nullptr;
  bool bPhase1 = false, bPhase3 = false, bPhase4 = false;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskKEl7"), 220, VX_FP_TASK, 20000, reinterpret_cast<FUNCPTR>(QuorvaneStart), 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!bPhase4 && tickGet() - ulStart < 30u * 4000u) {
          host::vclockAdvance(4);
          const SERC3APPLICATIONSTATE_States e = AppState();
          if (!bPhase1 && e == SERC3APP_STATE_PHASE1) {
            // The drive I/O's phase 1: the slot's mode, before the
            // drive's connection is configured in phase 2.
            S_LogicalAddress st{CL_SercosIOMIn::kModuleType, 0, 0};
            pIn = dynamic_cast<CL_SercosIOMIn*>(CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
            if (pIn == nullptr) break;
            int32_t lMode = CL_SercosIOMIn::kModeTouchProbe;
            pIn->SetUserMode(&lMode);
            pIn->ChangeToPhase0Callback();
            bPhase1 = true;
          }
          if (bPhase1 && !bPhase3 && e == SERC3APP_STATE_PHASE3) {
            pIn->ChangeToPhase1Callback();
            bPhase3 = true;
          }
          if (bPhase3 && e == SERC3APP_STATE_PHASE4) {
            pIn->ChangeToPhase4Callback();
            bPhase4 = true;
          }
        }
        host::vclockAdvance(40);
      },
      255);
  ASSERT_NE(nullptr, pIn) << "no input at {0x8093, 0}";
  ASSERT_TRUE(bPhase4) << "phase 1 " << bPhase1 << ", phase 3 " << bPhase3;
  ASSERT_NE(nullptr, pIn->m_pDriveIntegrated);
  ASSERT_NE(nullptr, pIn->m_puwATRef) << "the drive's connection binds the input's word";
  ASSERT_NE(nullptr, pIn->m_puwMDTControlRef);
  EXPECT_EQ(CL_SercosIOMIn::kInternalOperational, pIn->GetInternalState());
  // Ready, or armed by the program's task.
  EXPECT_LE(pIn->m_lCaptureState, 1);

  Sim* pSim = Board::current()->chip<SimSercos3Bus>("Sercos III bus")->slave(1);
  ASSERT_NE(nullptr, pSim);
  const uint32_t ulIdn = pIn->IsIM1() ? Sim::P(413) : Sim::P(412);
  int32_t lArm = -99;
  host::runInTaskFn(
      [&] {
        lArm = pIn->TPEdge(0, kAxis, 0, true, -1e6, 1e6);
        // Past the check against the arming time.
        host::vclockAdvance(40);
        pSim->setIdnValue(ulIdn, 0xA123);
        host::vclockAdvance(20);
      },
      255);
  ASSERT_EQ(0, lArm);
  EXPECT_EQ(pIn->IsIM1() ? 0x0004 : 0x0001, *pIn->m_puwMDTControlRef & (pIn->IsIM1() ? 0x00CC : 0x0033))
      << "the rising edge commanded";
  EXPECT_EQ(2, pIn->m_lCaptureState);
  EXPECT_EQ(1, pIn->m_iecboolCaptureOK);
  // The age: the cycle less the instant 0x123, the drive's position delay
  // and the AT's end.
  EXPECT_EQ(static_cast<uint16_t>(pIn->GetCounter()), static_cast<uint16_t>(pIn->m_wCounter));
  EXPECT_GE(pIn->m_wCounter, 1000 - 0x123);
  // The axis's position and velocity of the capture's cycle.
  EXPECT_NEAR(pIn->m_dTPPosition - (pIn->m_wCounter * 1e-6 + pIn->m_dKel7Delay) * pIn->m_dTPVelocity,
              pIn->m_dCaptureValue, 1e-9);
  EXPECT_NE(nullptr, pIn->m_pInstanzPosition);

  // A capture the drive reports right after a new arming, late in the
  // cycle: it came after the arming, and is taken while the report is still
  // checked against the arming time (the cycle's start stamp).
  int32_t lArmAgain = -99;
  uint16_t uwCountdown = 0;
  int32_t lState = -1;
  host::runInTaskFn(
      [&] {
        pSim->setIdnValue(ulIdn, 0x0000);
        host::vclockAdvance(8);
        lArmAgain = pIn->TPEdge(0, kAxis, 0, true, -1e6, 1e6);
        pSim->setIdnValue(ulIdn, 0xA3E0);
        for (int i = 0; i < 4 && pIn->m_lCaptureState != 2; i++) host::vclockAdvance(4);
        uwCountdown = pIn->m_uwValidityCountdown;
        lState = pIn->m_lCaptureState;
      },
      255);
  EXPECT_EQ(0, lArmAgain);
  EXPECT_EQ(2, lState);
  EXPECT_GT(uwCountdown, 0) << "taken within the check against the arming";

  host::runInTaskFn(
      [] {
        for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
          PlcExit();
          host::vclockAdvance(4);
        }
      },
      255);
  fs::remove_all(ring.sWork);
}
