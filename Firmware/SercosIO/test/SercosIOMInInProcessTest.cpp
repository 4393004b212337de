// The whole image in process on the virtual clock: a copy of the default
// card with the ring example's master, a supply, a servo drive's axis with
// its own I/O (IO1 a touch probe in capture mode) and one touch-probe
// connector below it, a virtual encoder turning at 360 units/s and a
// logical encoder as boot project, the simulated supply and integrated
// drive on the bus. The drive I/O takes the input through the run-up
// (its mode and channel from phase 1, its phase steps at the bus's phases
// 0, 3 and 4); the test couples the logical encoder to the virtual one,
// arms the input on it and lets the simulated drive report a rising
// capture in its touch-probe word: the input takes it, and its value is
// the encoder's position less the capture's age times its velocity.
#include "DriveIntegrated.h"
#include "Kel7NumPar.h"
#include "SysBauObj.h"
#include "Sercos3App.h"
#include "SercosIOMIn.h"
#include "SercosIOTvr48.h"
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

constexpr int32_t kLogicalEncoder = 0x0D010000;

// Beside the probe's boot project: a virtual encoder turning at 360
// units/s and a logical encoder, which the test couples to it; the
// extended configuration names them and the supply.
const char kEncoderDesc[] =
    "connector VirtEnc1 0x800B\n"
    "parameter VirtEnc1 0x10000003 28 96 var=venc_address\n"
    "parameter VirtEnc1 1 14 32 var=f360\n"
    "parameter VirtEnc1 3 15 64 var=d360\n"
    "connector LogEnc1 0x800D\n"
    "parameter LogEnc1 0x10000003 28 96 var=lenc_address\n";
const char kEncoderSource[] =
    "uint32_t venc_address[3] = {0x800B, 0, 0};\n"
    "uint32_t lenc_address[3] = {0x800D, 0, 0};\n"
    "float f360 = 360.0f;\n"
    "double d360 = 360.0;\n"
    "RING_DEVICE_NAME probe_names[RING_NAMES + 3];\n"
    "static void probe_name(RING_DEVICE_NAME* e, const char* s, uint16_t type) {\n"
    "  uint32_t i = 0, k = 0;\n"
    "  while (talo4_connectors[i].wType != type) i++;\n"
    "  for (; s[k] != 0; k++) e->name[k] = s[k];\n"
    "  e->name[k] = 0;\n"
    "  e->connector = TALO4_A32(&talo4_connectors[i]);\n"
    "  e->type = type;\n"
    "}\n"
    "void probe_init(void) {\n"
    "  ring_init();\n"
    "  const char* from = (const char*)ring_device_names;\n"
    "  char* to = (char*)probe_names;\n"
    "  for (uint32_t i = 0; i < sizeof ring_device_names; i++) to[i] = from[i];\n"
    "  probe_name(&probe_names[RING_NAMES], \"PS1\", 0x8087);\n"
    "  probe_name(&probe_names[RING_NAMES + 1], \"VirtEnc1\", 0x800B);\n"
    "  probe_name(&probe_names[RING_NAMES + 2], \"LogEnc1\", 0x800D);\n"
    "  struct { uint32_t list; int32_t count; uint8_t result; } r =\n"
    "      {TALO4_A32(probe_names), (int32_t)(RING_NAMES + 3), 0};\n"
    "  TALO4_CALL(UpdateIoExtendedConfiguration, &r);\n"
    "}\n";

SERC3APPLICATIONSTATE_States AppState() {
  return g_pSercos3App != nullptr ? static_cast<SERC3APPLICATIONSTATE_States>(g_pSercos3App->m_eState)
                                  : SERC3APP_STATE_INIT;
}

}  // namespace

TEST(SercosIOMInInProcess, ACaptureTheDriveReportsBecomesTheEncodersPositionAtItsInstant) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) { GTEST_SKIP() << "virtual clock only"; }
  sercos3test::InProcessRing ring;
  ASSERT_NO_FATAL_FAILURE(sercos3test::PrepareInProcessRing(
      0, &ring, sercosiotest::ProbeDesc() + sercosiotest::kDriveIODesc + kEncoderDesc,
      std::string(kEncoderSource) + sercosiotest::ProbeSource() + sercosiotest::kDriveIOData,
      sercosiotest::kProbeIni));
  bool bPhase4 = false;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskKEl7"), 220, VX_FP_TASK, 20000, reinterpret_cast<FUNCPTR>(QuorvaneStart), 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!bPhase4 && tickGet() - ulStart < 30u * 4000u) {
          host::vclockAdvance(4);
          bPhase4 = AppState() == SERC3APP_STATE_PHASE4;
        }
        host::vclockAdvance(40);
      },
      255);
  ASSERT_TRUE(bPhase4) << "bus state " << AppState();
  S_LogicalAddress stIn{CL_SercosIOMIn::kModuleType, 0, 0}, stDio{CL_SercosIOTvr48::kModuleType, 0, 0};
  auto* pIn = dynamic_cast<CL_SercosIOMIn*>(CL_CmpOrimBase::GetInstanzFromLogAddr(stIn, false));
  auto* pDio = dynamic_cast<CL_SercosIOTvr48*>(CL_CmpOrimBase::GetInstanzFromLogAddr(stDio, false));
  ASSERT_NE(nullptr, pIn) << "no input at {0x8093, 0}";
  ASSERT_NE(nullptr, pDio) << "no drive I/O at {0x808D, 0}";
  // The drive I/O runs on the real drive and gave IO1 to the axis's one
  // input, the drive's slot 1, in capture mode.
  EXPECT_EQ(4, pDio->m_lParState);
  EXPECT_EQ(pIn->m_pDriveIntegrated, pDio->m_pDrive);
  EXPECT_EQ(0x02, pDio->m_uiConfiguredMIn);
  EXPECT_EQ(0x02, pDio->m_aucTouchProbeChannel[1]);
  EXPECT_TRUE(pIn->IsIM1());
  EXPECT_EQ(1, pIn->m_lChannel);
  EXPECT_EQ(CL_SercosIOMIn::kModeTouchProbe, pIn->m_lUserMode);
  ASSERT_NE(nullptr, pIn->m_pDriveIntegrated);
  ASSERT_NE(nullptr, pIn->m_puwATRef) << "the drive's connection binds the input's word";
  ASSERT_NE(nullptr, pIn->m_puwMDTControlRef);
  EXPECT_EQ(CL_SercosIOMIn::kInternalOperational, pIn->GetInternalState());
  // Ready, or armed by the program's task.
  EXPECT_LE(pIn->m_lCaptureState, 1);

  Sim* pSim = Board::current()->chip<SimSercos3Bus>("Sercos III bus")->slave(1);
  ASSERT_NE(nullptr, pSim);
  const uint32_t ulIdn = pIn->IsIM1() ? Sim::P(413) : Sim::P(412);
  int32_t lArm = -99, lCouple = -99;
  host::runInTaskFn(
      [&] {
        // Once the encoders can be coupled.
        for (int i = 0; i < 100 && lCouple != 0; i++) {
          lCouple = SetMasterEncoderIec(S_LogicalAddress{0x800D, 0, 0}, S_LogicalAddress{0x800B, 0, 0});
          host::vclockAdvance(40);
        }
        lArm = pIn->TPEdge(0, kLogicalEncoder, 0, true, -1e6, 1e6);
        // Past the check against the arming time.
        host::vclockAdvance(40);
        pSim->setIdnValue(ulIdn, 0xA123);
        host::vclockAdvance(20);
      },
      255);
  ASSERT_EQ(0, lCouple);
  ASSERT_EQ(0, lArm);
  EXPECT_EQ(pIn->IsIM1() ? 0x0004 : 0x0001, *pIn->m_puwMDTControlRef & (pIn->IsIM1() ? 0x00CC : 0x0033))
      << "the rising edge commanded";
  EXPECT_EQ(2, pIn->m_lCaptureState);
  EXPECT_EQ(1, pIn->m_iecboolCaptureOK);
  // The age: the cycle less the instant 0x123, the drive's position delay
  // and the AT's end.
  EXPECT_EQ(static_cast<uint16_t>(pIn->GetCounter()), static_cast<uint16_t>(pIn->m_wCounter));
  EXPECT_GE(pIn->m_wCounter, 1000 - 0x123);
  // The encoder's position of the capture's cycle less the capture's age
  // and the delays at its velocity, within an increment.
  EXPECT_NEAR(360.0, pIn->m_dTPVelocity, 0.01);
  EXPECT_NEAR(pIn->m_dTPPosition - (pIn->m_wCounter * 1e-6 + pIn->m_dKel7Delay) * pIn->m_dTPVelocity,
              pIn->m_dCaptureValue, 1e-9);
  EXPECT_NEAR((pIn->m_wCounter * 1e-6 + pIn->m_dKel7Delay) * 360.0, pIn->m_dTPPosition - pIn->m_dCaptureValue, 0.01);
  EXPECT_LT(pIn->m_dCaptureValue, pIn->m_dTPPosition);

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
        lArmAgain = pIn->TPEdge(0, kLogicalEncoder, 0, true, -1e6, 1e6);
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
