// The physical encoder's layers end to end on the simulated board, on the
// virtual clock: the Sercos III master's core runs its 1 ms cycle with
// its CON_CLK point, the board FPGA's converter samples behind it, its
// UART carries the channel to the simulated encoder. An owner bound to
// the controller finds the encoder, reads its type and position, and
// follows it turning.
#include <gtest/gtest.h>

#include <memory>

#include "PhyGebQuorvanePCMemory.h"
#include "PhyGebTestBench.h"
#include "Sercos3.h"
#include "SimSercos3Core.h"
#include "regAccess.h"
#include "taskLib.h"

namespace {

using phygebtest::Bench;
using phygebtest::Enc;
using phygebtest::kRate;
using phygebtest::Line;
using Memory = CL_PhyGebQuorvanePCMemory;

constexpr uint32_t kCore = 0x10000;  // the core in BAR1
constexpr uint32_t kConClkNs = 300000;

class PhyGebBoardChain : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    if (HasFatalFailure()) return;
    Encoder([](Enc& e) {
      Enc::Settings s;
      s.sinCos = true;
      s.type = 0x27;
      s.position = 2.25;
      e.configure(s);
    });
    const RegWindow core(m_pSimBoard->windowBase(0x10EE, 0x0302, 1) + kCore);
    InTask([&] {
      m_pMaster = std::make_unique<CL_Sercos3>(S_LogicalAddress{0x8086, 0, 0});
      m_pMaster->InitAfterNewObject();
    });
    // The core's start waits on the clock.
    int32_t lInit = -1;
    RunWithClock([&] { lInit = m_pMaster->InitSercon100M(); });
    ASSERT_EQ(0, lInit);
    InTask([&] {
      // A 1 ms cycle of the core's timer with its CON_CLK point.
      core.write32(SimSercos3Core::kIntEnable0, 0);
      core.write32(SimSercos3Core::kEvents + 29 * 4, (4u << 26) | kConClkNs);
      core.write32(SimSercos3Core::kEvents + 30 * 4, 63u << 26);
      core.write32(SimSercos3Core::kEvents + 31 * 4, (62u << 26) | (1000000u - 100u));
      core.write32(SimSercos3Core::kTimerControl, core.read32(SimSercos3Core::kTimerControl) | SimSercos3Core::kTcRun);
    });
    m_pMaster->m_lPhase = 4;
    m_pMaster->m_ulConClkTimeSetNs = kConClkNs;
    m_core = core;
  }
  void TearDown() override {
    if (m_pMaster) {
      InTask([&] {
        m_core.write32(SimSercos3Core::kTimerControl, 0);
        m_pOwner.reset();
        m_pMaster.reset();
      });
    }
    Bench::TearDown();
  }

  std::unique_ptr<CL_Sercos3> m_pMaster;
  RegWindow m_core;
};

}  // namespace

TEST_F(PhyGebBoardChain, FindsReadsAndFollowsTheEncoder) {
  CL_PhyGeb& o = OnBoard();
  Memory* pMemory = nullptr;
  int32_t lInit = 1;
  InTask([&] {
    pMemory = new Memory(&o);
    o.m_pPhyGebMemory = pMemory;
    lInit = pMemory->Init();
  });
  ASSERT_EQ(0, lInit);
  EXPECT_EQ(7u, Encoder([](Enc& e) { return e.config(); }));
  // The channel: type and absolute position.
  bool bCheck = false, bRead = false;
  uint32_t ulPosition = 0;
  RunWithClock([&] {
    bCheck = o.GetSerial()->Check();
    bRead = o.GetSerial()->ReadPosition(&ulPosition);
  });
  EXPECT_TRUE(bCheck);
  EXPECT_EQ(0x27, o.GetSerial()->m_cEncoderType);
  EXPECT_TRUE(bRead);
  EXPECT_EQ(static_cast<uint32_t>(2.25 * 524288), ulPosition);
  // Turning at one revolution a second: a sample every cycle for a second.
  Encoder([](Enc& e) { e.setSpeed(1.0); });
  int64_t llSum = 0;
  int nValid = 0, nChecked = 0;
  bool bFirstValid = false;
  uint32_t ulFirst = 0;
  RunWithClock([&] {
    o.m_lState = 10;
    bool bValid = false;
    uint32_t ulLast = static_cast<uint32_t>(pMemory->Position(bValid) >> 1);
    bFirstValid = bValid;
    ulFirst = ulLast;
    for (int i = 0; i < 1000; i++) {
      taskDelay(kRate / 1000);
      nChecked += pMemory->Check() ? 1 : 0;
      // Hardware steps (2^20 a revolution) to the 19-bit scale, the
      // difference taken in 19 bits as the owner does.
      const uint32_t ul = static_cast<uint32_t>(pMemory->Position(bValid) >> 1);
      if (!bValid) continue;
      nValid++;
      const int32_t lStep = static_cast<int32_t>((ul - ulLast) << 13) >> 13;
      llSum += lStep;
      ulLast = ul;
    }
  });
  EXPECT_TRUE(bFirstValid);
  // The sample's position is the encoder's: 2.25 revolutions.
  EXPECT_NEAR(2.25 * 524288, static_cast<double>(ulFirst), 600.0);
  EXPECT_EQ(1000, nValid);
  EXPECT_EQ(1000, nChecked);
  EXPECT_NEAR(524288.0, static_cast<double>(llSum), 600.0);
  EXPECT_TRUE(phygebtest::Messages().empty());
}
