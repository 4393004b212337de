// The generic Sercos drive's axis: what it makes and registers, its
// real-time read, and its diagnosis on a simulated drive in phase 4, the
// diagnosis task stepped on the virtual clock.
#include "AxisSercDrv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AxisSercDrvDiag.h"
#include "AxisVariantChecks.h"
#include "Diag.h"
#include "DriveSercDrv.h"
#include "DriverRunUp.h"
#include "Kel7Par.h"
#include "RunUpFixture.h"
#include "Sercos3Interrupt.h"
#include "SimSercos3Bus.h"
#include "kernelHostClocked.h"
#include "msgQLib.h"
// Last: the runtime's result macros.
#include "MasterRunUp.h"

namespace {

using Sim = SimSercos3Slave;

using axistest::Msg;
using axistest::TakeMessages;

// The board of RunUpBoard must be up before the master opens on its BAR, and the axis must be gone
// before the board is taken down; SetUp and TearDown keep that order.
class AxisSercDrvRunUp : public RunUpBoard, public MasterRunUp {
 protected:
  void SetUp() override {
    RunUpBoard::SetUp();
    if (HasFatalFailure()) return;
    // The process id in the card directory's name keeps test processes running side by side from
    // sharing one directory.
    ASSERT_TRUE(Open(m_bar1, ::testing::TempDir() + "sercdrv-axis-card-" + std::to_string(getpid())));
  }
  void TearDown() override {
    // The switch is a global that one test sets to 0x8; cleared here, it cannot change what a
    // later test in the same process sends.
    g_ulKel7TestSwitch = 0;
    InTask([&] {
      StopPump();
      core().write32(SimSercos3Core::kTimerControl, 0);
    });
    Close();
    InTask([&] { m_pAxis.reset(); });
    RunUpBoard::TearDown();
  }
  // An ASSERT inside the lambda leaves the lambda only, so the calling test goes on even without
  // an axis. A test that must not do so checks m_pAxis itself.
  void Axis() {
    InTask([&] {
      ASSERT_TRUE(Clocked([&] { m_pAxis = std::make_unique<CL_AxisSercDrv>(S_LogicalAddress{0x8066, 0, 0}, nullptr); }));
    });
  }
  // The bus is configured before the core starts, and the axis gets its working mode and address
  // before AddDevice hands it to the master, so the run-up to phase 4 already finds it complete.
  void ToPhase4() {
    m_bus->configure(DriverRunUp::Drives(1));
    ASSERT_EQ(InitCore(), 0);
    ASSERT_TRUE(StartPump());
    Axis();
    InTask([&] {
      m_pAxis->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
      m_pAxis->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
      m_pAxis->m_uwConfiguredTopologyAddress = 1;
    });
    AddDevice(m_pAxis.get(), 0x8066, 0);
    int iFailed = -1;
    ASSERT_EQ(Through(4, &iFailed), 0) << "phase " << iFailed;
  }
  // The static casts of Drive and Diag rest on the types the axis creates, which the first test
  // checks with dynamic_cast. Both need Axis() to have run.
  CL_DriveSercDrv& Drive() { return *static_cast<CL_DriveSercDrv*>(m_pAxis->m_pDriveOrim); }
  CL_AxisSercDrvDiag& Diag() { return *static_cast<CL_AxisSercDrvDiag*>(m_pAxis->m_pSercosDiag); }
  // n ticks of the virtual clock, the axis's read and diagnosis cycle at
  // each, as the real-time cycle runs them.
  void Ticks(unsigned n) {
    InTask([&] {
      host::runClocked([&] { taskDelay(static_cast<int>(n)); }, n + 10, [&] {
        m_pAxis->RTDataReadCycle();
        m_pAxis->Cycle();
      }, 150, "tWait");
    });
  }
  // Sets the class word S-0-0011, the detail word S-0-0129 and the status bit 0x2000 that
  // announces them. With bBit false the words stay readable on the slave and only the announcement
  // goes.
  void Class1(uint16_t uwWord, uint16_t uwDetail, bool bBit = true) {
    slave(0).setIdnValue(Sim::S(11), uwWord);
    slave(0).setIdnValue(Sim::S(129), uwDetail);
    slave(0).setStatusBits(bBit ? 0x2000 : 0);
  }
  std::unique_ptr<CL_AxisSercDrv> m_pAxis;
};

TEST_F(AxisSercDrvRunUp, MakesItsDriveAndDiagnosisAndRegistersTheirRows) {
  Axis();
  ASSERT_NE(m_pAxis, nullptr);
  auto* pDrive = dynamic_cast<CL_DriveSercDrv*>(m_pAxis->m_pDriveOrim);
  ASSERT_NE(pDrive, nullptr);
  EXPECT_EQ(m_pAxis->GetSercosSlaveRef(), pDrive);
  EXPECT_EQ(pDrive->m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
  auto* pDiag = dynamic_cast<CL_AxisSercDrvDiag*>(m_pAxis->m_pSercosDiag);
  ASSERT_NE(pDiag, nullptr);
  EXPECT_EQ(pDiag->m_pSlave, pDrive);
  EXPECT_EQ(pDiag->m_pAxis, m_pAxis.get());
  EXPECT_NE(pDiag->m_tid, 0);
  // The codes run on from 61 at index 0 to 74 at index 13, and index 14 holds 0. The class 2 table
  // is not that regular: 89 at index 3 but 96 at index 9.
  EXPECT_EQ(pDiag->m_plClass1Codes[0], 61);
  EXPECT_EQ(pDiag->m_plClass1Codes[13], 74);
  EXPECT_EQ(pDiag->m_plClass1Codes[14], 0);
  EXPECT_EQ(pDiag->m_plClass2Codes[3], 89);
  EXPECT_EQ(pDiag->m_plClass2Codes[9], 96);
  EXPECT_EQ(pDiag->m_plClass3Codes, nullptr);
  EXPECT_EQ(m_pAxis->GibLogAdr(), 0x66010000);
  axistest::ExpectRows(m_pAxis.get(), {{0x660000CD, "DiagClass"},
                                       {0x66000002, "DiagCode"},
                                       {0x66000001, "DiagMsg"},
                                       {0x660000CF, "DiagExtMsg"},
                                       {0x660000CE, "DiagSource"},
                                       // Axis rows and the drive's under the axis type.
                                       {0x390000AD, "Name"},
                                       {0x3900008B, "MaxRPM"}});
}

TEST_F(AxisSercDrvRunUp, TheReadWaitsForTheMastersCore) {
  Axis();
  CL_DriveSercDrv& d = Drive();
  InTask([&] {
    // No run-up takes place here, so the parameter state and slave type the read depends on are
    // set by hand. The position lies low word first: {1234, 0} is 1234.
    d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
    d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    const uint16_t auw[2] = {1234, 0};
    std::memcpy(d.m_ReceiveImage.aucData, auw, sizeof auw);
    // The two reads differ in this flag alone, so the 0 after the first and the 1234 after the
    // second are its doing.
    m_pMaster->m_bSerconInitialised = false;
    m_pAxis->RTDataReadCycle();
    EXPECT_EQ(d.m_lPosition[0], 0);
    m_pMaster->m_bSerconInitialised = true;
    m_pAxis->RTDataReadCycle();
    EXPECT_EQ(d.m_lPosition[0], 1234);
  });
}

// The class words of a generic drive reported whole, its detail words
// beside them.
TEST_F(AxisSercDrvRunUp, DiagnosisReportsWholeWordsInPhase4) {
  ToPhase4();
  ASSERT_EQ(Drive().m_lSlaveType, CL_SercosSlave::SLAVETYPE_ACTIVE);
  // A tenth of a second in clock ticks. Step waits five ticks longer, so that a poll falls due
  // within it.
  const int lPoll = Sercos3ClockRate() / 10;
  TakeMessages();
  auto Codes = [](const std::vector<Msg>& v) {
    std::vector<int32_t> l;
    for (const Msg& m : v) l.push_back(m.lCode);
    return l;
  };
  auto Step = [&] { Ticks(static_cast<unsigned>(lPoll) + 5); };

  Class1(0x0004, 0);
  Step();
  EXPECT_EQ(Codes(TakeMessages()), (std::vector<int32_t>{124}));
  EXPECT_EQ(Diag().m_lZKPollTime, lPoll);
  Class1(0x0006, 0);
  Step();
  // Bit 1 has joined bit 2, and the message carries the whole word 0x0006, not just the new
  // 0x0002.
  std::vector<Msg> v = TakeMessages();
  ASSERT_EQ(Codes(v), (std::vector<int32_t>{124}));
  EXPECT_NE(v[0].sText.find("Diag=16#0006"), std::string::npos) << v[0].sText;
  Class1(0x0002, 0);
  Step();
  // Going from 0x0006 to 0x0002 only loses a bit, which is no news, yet the stored word must
  // follow so that a returning bit counts as new.
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(Diag().m_ulLastClass1, 0x0002u);

  // The manufacturer's bit brings its detail word.
  Class1(0x8001, 0x0010);
  Step();
  v = TakeMessages();
  ASSERT_EQ(Codes(v), (std::vector<int32_t>{124, 125}));
  EXPECT_NE(v[0].sText.find("Diag=16#8001"), std::string::npos) << v[0].sText;
  EXPECT_NE(v[1].sText.find("Diag=16#0010"), std::string::npos) << v[1].sText;
  Step();
  EXPECT_TRUE(TakeMessages().empty());

  // The bit drops: the stored words go, the same word is new again.
  Class1(0x8001, 0x0010, false);
  Step();
  EXPECT_EQ(Diag().m_ulLastClass1, 0u);
  EXPECT_EQ(Diag().m_uiUserClass1, 0u);
  // With the bit gone the task no longer polls but waits without a time limit.
  EXPECT_EQ(Diag().m_lZKPollTime, WAIT_FOREVER);
  Class1(0x8001, 0x0010);
  Step();
  EXPECT_EQ(Codes(TakeMessages()), (std::vector<int32_t>{124, 125}));

  // An acknowledgement clears the words with S-0-0099; with nothing
  // reported it sends none, unless the test switch asks for it.
  Class1(0, 0, false);
  Step();
  // Taken after the words are cleared, as the checks below count commands relative to it.
  const unsigned uBefore = slave(0).commandsDone(Sim::S(99));
  InTask([&] { Diag().ResetDiag(); });
  Ticks(20);
  EXPECT_EQ(slave(0).commandsDone(Sim::S(99)), uBefore);
  EXPECT_EQ(Diag().m_lResetPending, 0);
  g_ulKel7TestSwitch = 0x8;
  for (unsigned n = 1; n <= 2; ++n) {
    InTask([&] { Diag().ResetDiag(); });
    Ticks(200);
    EXPECT_EQ(slave(0).commandsDone(Sim::S(99)), uBefore + n);
  }
}

}  // namespace
