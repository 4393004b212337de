// A ring of four drives run up by the master to phase 4, with the motion
// cycle task running the master's cycle: the cable between the second and
// the third drive pulled and plugged again. A task of the test serves the
// cycle's requests to reserve and release the service channels, as the
// application task does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "DiagQueueTexts.h"
#include "AxisSercDrv.h"
#include "Rtp.h"
#include "RunUpFixture.h"
#include "Sercos3App.h"
#include "Sercos3Interrupt.h"
#include "Sercos3Shell.h"
#include "Sercos3Slave.h"
#include "Sercos3SlaveList.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "taskLib.h"
// Last: the runtime's result macros.
#include "MasterRunUp.h"

namespace {

std::atomic<int> g_nRingBreak{0}, g_nRingClosed{0};

// Stands for the IP channel's topology callback.
int32_t OnTopology(void*, QSMD_SIII_EVENT* p) {
  if (p->eEventId == QSMD_SIII_RING_BREAK) ++g_nRingBreak;
  if (p->eEventId == QSMD_SIII_RING_CLOSED) ++g_nRingClosed;
  return 0;
}

void ClockHook(uint64_t, void*) {
  if (g_pSercos3Interrupt != nullptr) g_pSercos3Interrupt->ClockHook();
}

class RingOfFour : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "ring4-card-" + std::to_string(getpid())));
    m_bus->configure(DriverRunUp::Drives(4, SimSercos3Bus::Topology::Ring));
    // Without the DMA engine (the controller's test switch): with it the
    // received telegrams reach their host copy by the core's interrupt,
    // which this board does not route to the motion cycle.
    g_ulKel7TestSwitch1 |= 1u << 18;
    ASSERT_EQ(InitCore(), 0);
    ASSERT_EQ(m_pMaster->m_rHwInit.boPciMode, 0u);
    ASSERT_TRUE(StartPump());
    for (uint16_t i = 0; i < 4; i++)
      ASSERT_NE(AddDrive(i, CL_SercosDevice::WORKINGMODE_REAL, CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS,
                         static_cast<uint16_t>(i + 1)),
                nullptr);
    int iFailed = -1;
    ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
    ASSERT_EQ(inst()->usQSMD_Topology, QSMD_TOPOLOGY_RING);
    ASSERT_EQ(m_pMaster->m_lRecognizedDevices, 4);
    g_nRingBreak = g_nRingClosed = 0;
    for (uint32_t* p : {&g_ulRecoverRingResultWrongPhase, &g_ulRecoverRingResultWrongTopology,
                        &g_ulRecoverRingResultError, &g_ulRecoverRingResultOK, &g_ulRecoverRingResult1024Error,
                        &g_ulRecoverRingResultIllegalCase, &g_ulRecoverRingResultUnknown, &g_ulTopologyChangeCount})
      *p = 0;
    const QSMD_DRIVER_CB cb{nullptr, nullptr, &OnTopology};
    ASSERT_EQ(QSMD_HAL_InitDriverCB(&inst()->rQSMD_HAL, nullptr, &cb), 0u);
    // From here the motion cycle runs the master's cycle on the system
    // clock's ticks, as the boot leaves it before the interrupt mode.
    InTask([&] { StopPump(); });
    ASSERT_FALSE(g_pSercos3App->m_bErrShutDownRequest);
    Messages();
    // The boot starts the cycle task long before phase 4: its switch to
    // the clock's ticks is made already.
    g_pSercos3Interrupt->m_bUseSystemTickCycleSemaphore = true;
    g_pSercos3Interrupt->m_lTickCycleCounter = 1;
    host::tickHookAdd(&ClockHook, nullptr);
    m_bHooked = true;
    InTask([&] {
      m_pRtp = new CL_Rtp();
      m_pRtp->Init();
      m_tidServer = taskSpawn("tS3Ring", 150, 0, 64 * 1024,
                              reinterpret_cast<FUNCPTR>(+[](_Vx_usr_arg_t a) {
                                reinterpret_cast<RingOfFour*>(a)->Serve();
                                return 0;
                              }),
                              reinterpret_cast<_Vx_usr_arg_t>(this));
    });
    // The hand-over from the test's cycle to the motion cycle misses a
    // cycle, which the cycle and the master's write check report once;
    // acknowledged, as a user would, so that a later one is seen again.
    Run(20);
    InTask([&] {
      m_pRtp->ResetDiag();
      m_pMaster->ResetDiag();
    });
    Codes();
  }
  void TearDown() override {
    m_bStop = true;
    InTask([&] {
      for (int i = 0; i < 100 && m_tidServer != TASK_ID_ERROR && !m_bServerDone; i++) Tick();
      if (m_pRtp != nullptr) taskDelete(m_pRtp->m_lTaskId);
      delete m_pRtp;
      m_pRtp = nullptr;
    });
    if (m_bHooked) host::tickHookRemove(&ClockHook, nullptr);
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    RunUpBoard::TearDown();
  }

  QSMD_INSTANCE* inst() { return &m_pMaster->m_QSMD_Instance; }
  CL_Sercos3Slave* slaveAt(uint16_t uwTopAdr) { return m_pMaster->GetSlaveFromTAdr(uwTopAdr); }
  // The queued diagnosis texts, oldest first.
  static std::vector<std::string> Messages() { return TakeQueuedDiagTexts(); }
  static bool Has(const std::vector<std::string>& v, const std::string& s) { return AnyTextHas(v, s); }

  // The application task's share: reserve all slaves' channels when asked,
  // release them when asked.
  void Serve() {
    CL_Sercos3App* pApp = g_pSercos3App;
    while (!m_bStop) {
      if (pApp->m_bRingRecoveryReserveRequest) {
        for (uint16_t t = 1; t <= 4; t++) slaveAt(t)->ServiceChannelReserve(WAIT_FOREVER);
        pApp->m_bRingRecoveryReserveRequest = false;
        pApp->m_bRingRecoveryReserved = true;
        ++m_nReserved;
      }
      if (pApp->m_bRingRecoveryReleaseRequest) {
        for (uint16_t t = 1; t <= 4; t++) slaveAt(t)->ServiceChannelRelease();
        pApp->m_bRingRecoveryReleaseRequest = false;
        ++m_nReleased;
      }
      taskDelay(1);
    }
    m_bServerDone = true;
  }
  // One tick (a millisecond) for the others, on either clock; from a
  // layer task.
  static void Tick() {
    if (host::kernelClockMode() == host::ClockMode::Virtual)
      host::vclockAdvance(1);
    else
      taskDelay(1);
  }
  // Lets the cycle run until done() holds (at most uMaxMs).
  template <typename F>
  bool RunUntil(F done, unsigned uMaxMs = 5000) {
    bool b = false;
    InTask([&] {
      for (unsigned i = 0; i < uMaxMs && !(b = done()); i++) Tick();
    });
    return b;
  }
  void Run(unsigned uMs) {
    InTask([&] {
      for (unsigned i = 0; i < uMs; i++) Tick();
    });
  }
  // The queued diagnosis messages as "code:text", oldest first. On the
  // real clock a busy host may hold the motion cycle past its cycle: the
  // missed cycle (215) and the late write (212) it reports are the host's.
  static std::vector<std::string> Codes() {
    const bool bReal = host::kernelClockMode() == host::ClockMode::Real;
    std::vector<std::string> v;
    S_DiagMessage st;
    while (g_pDiag != nullptr && msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st,
                                             NO_WAIT) == static_cast<ssize_t>(sizeof st)) {
      if (bReal && (st.lCode == 215 || st.lCode == 212)) continue;
      v.push_back(std::to_string(st.lCode) + ":" + std::string(st.acText, strnlen(st.acText, sizeof st.acText)));
    }
    return v;
  }
  // Every drive's status word came in this cycle.
  bool AllAnswer() {
    for (int s = 0; s < 4; s++)
      if (inst()->arDevStatus[s] == 0) return false;
    return true;
  }

  CL_Rtp* m_pRtp = nullptr;
  TASK_ID m_tidServer = TASK_ID_ERROR;
  volatile bool m_bStop = false;
  volatile bool m_bServerDone = false;
  bool m_bHooked = false;
  std::atomic<int> m_nReserved{0}, m_nReleased{0};
};

TEST_F(RingOfFour, ACablePulledAndPluggedAgainBreaksAndRecoversTheRing) {
  // The closed ring: every attempt to close it finds nothing to do.
  ASSERT_TRUE(RunUntil([] { return g_ulRecoverRingResultWrongTopology >= 5; }));
  EXPECT_EQ(g_ulTopologyChangeCount, 0u);
  const std::vector<std::string> v = Codes();
  EXPECT_TRUE(v.empty()) << ::testing::PrintToString(v);

  // Pulled: the next cycles report the double line once, the IP channel
  // hears of the break, both halves go on answering, no shutdown.
  ASSERT_TRUE(m_bus->setCable(2, false));
  ASSERT_TRUE(RunUntil([] { return g_ulTopologyChangeCount >= 1; }, 100));
  Run(50);
  EXPECT_EQ(inst()->usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
  EXPECT_EQ(g_ulTopologyChangeCount, 1u);
  EXPECT_EQ(g_nRingBreak.load(), 1);
  EXPECT_TRUE(Has(Messages(), "Top=3"));
  EXPECT_TRUE(AllAnswer());
  EXPECT_FALSE(g_pSercos3App->m_bErrShutDownRequest);

  // While pulled, attempts to close the ring fail (the drives at the
  // break cannot forward) and leave them looping back.
  ASSERT_TRUE(RunUntil([] { return g_ulRecoverRingResultError >= 2; }, 10000));
  EXPECT_EQ(g_ulRecoverRingResultOK, 0u);
  EXPECT_EQ(inst()->usQSMD_Topology, QSMD_TOPOLOGY_DOUBLE_LINE);
  EXPECT_EQ(inst()->arDevStatus[1] & 0x3000, 0x1000);  // loop-back towards P1
  EXPECT_EQ(inst()->arDevStatus[2] & 0x3000, 0x2000);  // loop-back towards P2
  EXPECT_TRUE(AllAnswer());
  EXPECT_EQ(m_nReserved.load(), 0);

  // Plugged again: the channels are reserved, the delay measured, the
  // ring closed and reported, the channels released.
  for (int s = 0; s < 4; s++) slave(static_cast<size_t>(s)).clearWritten();
  ASSERT_TRUE(m_bus->setCable(2, true));
  ASSERT_TRUE(RunUntil([] { return g_ulRecoverRingResultOK >= 1; }, 15000));
  ASSERT_TRUE(RunUntil([&] { return m_nReleased.load() >= 1; }, 1000));
  EXPECT_EQ(g_ulRecoverRingResultOK, 1u);
  EXPECT_EQ(m_nReserved.load(), 1);
  EXPECT_EQ(inst()->usQSMD_Topology, QSMD_TOPOLOGY_RING);
  EXPECT_EQ(g_nRingClosed.load(), 1);
  EXPECT_TRUE(Has(Messages(), "Top=4"));
  EXPECT_FALSE(g_pSercos3App->m_bRingRecoveryReserved);
  for (int s = 0; s < 4; s++) {
    bool b1024 = false;
    for (const auto& w : slave(static_cast<size_t>(s)).written()) b1024 |= w.idn == SimSercos3Slave::S(1024);
    EXPECT_TRUE(b1024) << "drive " << s + 1 << " measured no delay";
  }
  Run(50);
  EXPECT_TRUE(AllAnswer());
  EXPECT_FALSE(g_pSercos3App->m_bErrShutDownRequest);
  EXPECT_EQ(g_ulRecoverRingResult1024Error + g_ulRecoverRingResultUnknown + g_ulRecoverRingResultIllegalCase, 0u);
}

}  // namespace
