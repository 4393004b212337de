// The whole image in process on the virtual clock: the boot as the start
// hook spawns it, on a card with the runtime's components, the builder's
// ring example with four generic drives as boot project and a simulated
// ring of four drives. The bus runs up by itself; the drives' commands
// ramp and their feedback follows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpOrimBase.h"
#include "DriveSercDrv.h"
#include "CMMain.h"
#include "QuorvaneStart.h"
#include "Sercos3.h"
#include "Sercos3App.h"
#include "Sercos3CaptureCheck.h"
#include "Sercos3RingCard.h"
#include "SimSercos3Bus.h"
#include "bootLine.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

extern "C" int sysHwInit(void);

namespace fs = std::filesystem;

namespace {

constexpr int kDrives = 4;
constexpr int32_t kStep = 100;  // command increments per cycle
constexpr int kRampCycles = 200;
constexpr int kHoldCycles = 300;

volatile uint32_t s_ulLed = 0;

CL_DriveSercDrv* Drive(int i) {
  S_LogicalAddress st{CL_DriveSercDrv::kModuleType, static_cast<uint32_t>(i), 0};
  return dynamic_cast<CL_DriveSercDrv*>(CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
}

bool RunningInPhase4() {
  CL_Sercos3App* p = g_pSercos3App;
  return p != nullptr && p->m_eState == SERC3APP_STATE_PHASE4;
}

}  // namespace

TEST(QuorvaneRunUp, ARingOfFourRunsUpAndItsDrivesFollowTheirCommands) {
  if (host::kernelClockMode() != host::ClockMode::Virtual) GTEST_SKIP() << "virtual clock only";
  char tmpl[] = "/tmp/talo4-runup-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string sWork = tmpl, sCard = sWork + "/card";
  fs::copy(TALO4_CARD_TEMPLATE, sCard, fs::copy_options::recursive);
  sercos3test::PrepareRingCard(kDrives, sWork, sCard);
  ASSERT_TRUE(host::cardSetRoot(sCard.c_str()));
  ASSERT_TRUE(host::bootLineSet("fei(0,0)host:talo4 e=127.0.0.1 o=fei0"));
  ASSERT_NE(host::boardCreate(0, (sWork + "/nvram.bin").c_str()), nullptr);
  sysHwInit();
  // The front panel's LED word: a word of the test's.
  CL_Sercos3App::m_pulLedRegister = &s_ulLed;

  // The boot task as the start hook spawns it; the clock moves in steps of
  // a millisecond from the lowest priority, 30 s at most.
  ULONG ulRunUpTicks = 0;
  host::runInTaskFn(
      [&] {
        taskSpawn(const_cast<char*>("TskKEl7"), 220, VX_FP_TASK, 20000, reinterpret_cast<FUNCPTR>(QuorvaneStart), 0,
                  0, 0, 0, 0, 0, 0, 0, 0, 0);
        const ULONG ulStart = tickGet();
        while (!RunningInPhase4() && tickGet() - ulStart < 30u * 4000u) {
          host::vclockAdvance(4);
        }
        ulRunUpTicks = tickGet() - ulStart;
      },
      255);
  const int lRate = sysClkRateGet();
  ASSERT_TRUE(RunningInPhase4()) << "after " << ulRunUpTicks << " ticks";
  EXPECT_LE(ulRunUpTicks, 30u * static_cast<ULONG>(lRate));
  ASSERT_NE(g_pSercos3, nullptr);
  EXPECT_EQ(g_pSercos3->m_QSMD_Instance.usQSMD_Topology, QSMD_TOPOLOGY_RING);
  EXPECT_EQ((s_ulLed & CL_Sercos3App::kLedMask) >> CL_Sercos3App::kLedShift, 1u);

  // Every drive's command ramps by a fixed step per cycle, then stays; its
  // feedback follows with the drive model's lag and settles.
  auto* pBus = Board::current()->chip<SimSercos3Bus>("Sercos III bus");
  ASSERT_NE(pBus, nullptr);
  ASSERT_EQ(pBus->slaveCount(), static_cast<size_t>(kDrives));
  std::vector<CL_DriveSercDrv*> vDrives;
  for (int i = 0; i < kDrives; i++) {
    vDrives.push_back(Drive(i));
    ASSERT_NE(vDrives.back(), nullptr) << i;
  }
  std::vector<std::vector<int64_t>> vCmd(kDrives), vFb(kDrives);
  host::runInTaskFn(
      [&] {
        for (int c = 0; c < kRampCycles + kHoldCycles; c++) {
          for (CL_DriveSercDrv* d : vDrives)
            if (c < kRampCycles) d->m_lCommand = d->m_lCommand + kStep;
          host::vclockAdvance(static_cast<ULONG>(lRate / 1000));
          for (int i = 0; i < kDrives; i++) {
            vCmd[static_cast<size_t>(i)].push_back(pBus->slave(static_cast<size_t>(i))->idnValue(SimSercos3Slave::S(47)));
            vFb[static_cast<size_t>(i)].push_back(pBus->slave(static_cast<size_t>(i))->idnValue(SimSercos3Slave::S(51)));
          }
        }
      },
      255);
  const int64_t llFinal = static_cast<int64_t>(kStep) * kRampCycles;
  for (int i = 0; i < kDrives; i++) {
    SCOPED_TRACE("drive " + std::to_string(i + 1));
    const std::vector<int64_t>& cmd = vCmd[static_cast<size_t>(i)];
    const std::vector<int64_t>& fb = vFb[static_cast<size_t>(i)];
    int nSteps = 0;
    for (size_t c = 1; c < cmd.size(); c++) {
      EXPECT_GE(cmd[c], cmd[c - 1]) << c;
      if (cmd[c] - cmd[c - 1] == kStep) nSteps++;
    }
    // One step a cycle, the first cycle or two aside.
    EXPECT_GE(nSteps, kRampCycles - 3);
    EXPECT_EQ(cmd.back(), llFinal);
    // Behind the command while it ramps, never ahead, closing in after.
    const size_t mid = kRampCycles - 1;
    EXPECT_LT(fb[mid], cmd[mid]);
    EXPECT_GT(fb[mid], cmd[mid] - 20 * kStep);
    for (size_t c = 1; c < fb.size(); c++) {
      EXPECT_GE(fb[c], fb[c - 1]) << c;
      EXPECT_LE(fb[c], cmd[c]) << c;
    }
    EXPECT_NEAR(static_cast<double>(fb.back()), static_cast<double>(llFinal), 1.0);
  }

  // The runtime's orderly end, as talo4's exit asks for it.
  host::runInTaskFn([] {
    for (int i = 0; i < 200 && taskNameToId(const_cast<char*>("MainLoop")) != TASK_ID_ERROR; i++) {
      PlcExit();
      host::vclockAdvance(4);
    }
  }, 255);
  CL_Sercos3App::m_pulLedRegister = nullptr;
  sercos3test::ExpectCaptureDissects(sCard + "/RING.PCAP");
  fs::remove_all(sWork);
}
