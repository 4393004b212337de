// The extended diagnosis scan of the Sercos II ring on the virtual clock:
// a scan records the drives' error words and the interrupt counters'
// rise, its task writes them out once the asked output time has come.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiagTestDoubles.h"
#include "Kel7ParameterNeighbours.h"
#include "Kel7Identifizierbar.h"
#include "Sercos.h"
#include "SercosAT.h"
#include "SercosDPM.h"
#include "SercosExtDiag.h"
#include "SercosInterrupt.h"
#include "SercosSlave.h"
#include "SercosSlaveTestSupport.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

using namespace diagtest;
using namespace slavetest;

namespace {

// Multiplying in 64 bits before dividing keeps the part below a second: 90 ticks at 60 ticks a
// second give 90000 / 60 = 1500 ms.
int64_t TickMs() { return static_cast<int64_t>(tickGet()) * 1000 / sysClkRateGet(); }

// "<text>@<packed source>" of the messages of code 51 and type 16 since
// the last call; any other message of the scan's is kept apart.
struct Out {
  // Both lists keep the order in which the messages were raised, so a test can compare the
  // output's sequence as well as its content.
  std::vector<std::string> vScan, vOther;
};
// Taking the messages also empties the store, so each call sees only what came since the one
// before; tests use it to check for silence, then for output.
Out Take() {
  Out o;
  char ac[16];
  for (const S_DiagMessage& m : TakeMessages()) {
    // The suffix is "@", eight hex digits and the terminating zero, 10 of the 16 bytes. A drive's
    // message thus ends in its own address, the master's in @02010000.
    std::snprintf(ac, sizeof ac, "@%08x",
                  static_cast<unsigned>(CL_Kel7Identifizierbar::StLogicalAddressToLogAdr(m.stSource)));
    if (m.lCode == CL_SercosExtDiag::kDiagCode && m.eMsgType == GLOBAL_MSG_TYPE_16)
      o.vScan.push_back(std::string(m.acText) + ac);
    else
      o.vOther.push_back(std::to_string(m.lCode) + ":" + m.acText + ac);
  }
  return o;
}

// The fixture holds a simulated master with three drives and a clock that follows the virtual
// ticks. The kernel objects are made and dropped inside a task through InTask.
class SercosExtDiagTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    // The clock function is a static pointer shared by the whole program, so it is saved here and
    // put back in TearDown.
    m_pfnSavedClock = CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs;
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = &TickMs;
    InTask([this] {
      m_pMaster = std::make_unique<CL_Sercos>();
      // Without a chip Init reports kErrSimulation, which is the expected result here. A failing
      // ASSERT in this lambda leaves only the lambda, not SetUp.
      ASSERT_EQ(m_pMaster->Init(nullptr, nullptr, -1), CL_Sercos::kErrSimulation);
      // The interrupt object of a master with a chip, for its counters.
      m_pMaster->m_pInterrupt = new CL_SercosInterrupt();
      // The phase is set to 0 before the slaves are added, and InitSlaves follows once the three
      // are known to the master.
      m_pMaster->SetPhase(0);
      // Ring addresses 1 to 3 become the logical addresses 0x84000001 to 0x84000003 that the
      // expected texts end in.
      for (uint32_t a : {1u, 2u, 3u}) {
        m_vSlaves.push_back(std::make_unique<CL_SercosSlave>(static_cast<int32_t>(0x84000000u + a), false, "DRIVE-X",
                                                             5, true, false, CL_SercosSlave::DEVICE_SERCOS_DRIVE,
                                                             &m_dev));
        m_vSlaves.back()->m_ulUserAddress = a;
        ASSERT_EQ(m_pMaster->AddSlave(m_vSlaves.back().get(), a), 0);
      }
      ASSERT_EQ(m_pMaster->InitSlaves(), 0);
    });
    // These checks run in SetUp itself, so a failure here keeps the test body from running with a
    // missing or unready scan object.
    ASSERT_NE(m_pMaster->m_pExtDiag, nullptr);
    ASSERT_TRUE(m_pMaster->m_pExtDiag->IsInitialised());
    // Drops the messages raised while the ring was set up, so that they do not mix with those of
    // the test.
    Take();
  }
  void TearDown() override {
    // The master lets go of its slaves first, then they are destroyed, and the master goes last.
    InTask([this] {
      m_pMaster->RemoveSlaves();
      // The slaves' telegrams lie in the master's memory.
      m_vSlaves.clear();
      m_pMaster.reset();
    });
    CL_Kel7ParameterNeighbours::m_pfnRtpGibZeitInMs = m_pfnSavedClock;
    DiagFixture::TearDown();
  }
  CL_SercosExtDiag& Ext() { return *m_pMaster->m_pExtDiag; }
  CL_SercosAT& AT(int i) { return *m_vSlaves[i]->GetTelegram(); }
  CL_SercosInterrupt::Counters& Counters() { return m_pMaster->m_pInterrupt->m_Counters; }

  int64_t (*m_pfnSavedClock)() = nullptr;
  TestDevice m_dev;
  std::unique_ptr<CL_Sercos> m_pMaster;
  std::vector<std::unique_ptr<CL_SercosSlave>> m_vSlaves;
};

TEST_F(SercosExtDiagTest, TheBeforeCP0SetIsWrittenOutOnceItsTimeHasCome) {
  std::string sStamp;
  InTask([&] {
    Counters().ulRERR = 7;
    Counters().ulFIBBR = 2;
    // The reset takes the present counts as the base. RERR then rises from 7 to 12 and is written
    // as r=5, while FIBBR stays at 2 and gets no line.
    Ext().ResetIntErrorCounter();
    Counters().ulRERR = 12;
    for (int i = 0; i < 3; i++) AT(i).WriteWord(4, static_cast<uint16_t>(10 + i));
    host::vclockAdvance(100);
    // The virtual clock stands still until it is advanced, so the stamp computed here equals the
    // time the scan records right after it.
    sStamp = "0:" + std::to_string(static_cast<uint32_t>(TickMs())) + "ms@02010000";
    Ext().CycleChangeToCP0Scan();
    // A second scan before the output keeps the first one's data.
    AT(0).WriteWord(4, 99);
    Counters().ulRERR = 40;
    host::vclockAdvance(100);
    Ext().CycleChangeToCP0Scan();
    // With 1000 asked, nothing may be out after 9 seconds, and the set must be out after 11.
    // Advancing by sysClkRateGet() ticks is one second.
    Ext().CycleErrorScanDataToDiag(1000);
    host::vclockAdvance(9 * sysClkRateGet());
    EXPECT_TRUE(Take().vScan.empty());
    host::vclockAdvance(2 * sysClkRateGet());
  });
  const Out o = Take();
  // The time stamp comes first, then one line per drive, then the counters that rose. The later
  // values 99 and 40 must not show up.
  EXPECT_EQ(o.vScan, (std::vector<std::string>{sStamp, "nerr=10@84000001", "nerr=11@84000002",
                                                "nerr=12@84000003", "r=5@02010000"}));
  EXPECT_TRUE(o.vOther.empty());
  // Zero entries mark the set as free for the next scan.
  EXPECT_EQ(Ext().m_BeforeCP0Data.ulEntries, 0);
  // Written once: a later request finds every set free.
  InTask([&] {
    Ext().CycleErrorScanDataToDiag(0);
    host::vclockAdvance(sysClkRateGet());
  });
  EXPECT_TRUE(Take().vScan.empty());
}

// The master's diagnosis reset writes the waiting sets out at once.
TEST_F(SercosExtDiagTest, TheMastersDiagnosisResetAsksForTheOutput) {
  InTask([&] {
    Ext().CycleChangeToCP0Scan();
    host::vclockAdvance(sysClkRateGet());
    EXPECT_TRUE(Take().vScan.empty());
    // No output time has been asked up to here, which is why the second before it stays silent.
    m_pMaster->ResetDiag();
    host::vclockAdvance(sysClkRateGet() / 5);
  });
  // Four lines are the stamp and the three drives; no counter has risen, so none is named.
  EXPECT_EQ(Take().vScan.size(), 4u);
}

TEST_F(SercosExtDiagTest, TheCountersAreWrittenInTheirOrder) {
  InTask([&] {
    Ext().ResetIntErrorCounter();
    // Seven different values tie each letter to its counter. The letters' case matters: R is RMISS
    // with 7, r is RERR with 1.
    Counters().ulRERR = 1, Counters().ulRDISTR = 2, Counters().ulMSTEARLY = 3, Counters().ulMSTLATE = 4;
    Counters().ulFIBBR = 5, Counters().ulMSTMISS = 6, Counters().ulRMISS = 7;
    Ext().CycleChangeToCP0Scan();
    Ext().CycleErrorScanDataToDiag(0);
    host::vclockAdvance(sysClkRateGet());
  });
  std::vector<std::string> v = Take().vScan;
  ASSERT_EQ(v.size(), 11u);
  // Of the 11 lines the first four are the stamp and the three drives; the seven left are the
  // counters.
  v.erase(v.begin(), v.begin() + 4);
  EXPECT_EQ(v, (std::vector<std::string>{"R=7@02010000", "M=6@02010000", "F=5@02010000", "l=4@02010000",
                                         "e=3@02010000", "d=2@02010000", "r=1@02010000"}));
}

TEST_F(SercosExtDiagTest, TheSoftErrorScanRecordsOnlyDrivesWithTheErrorBit) {
  InTask([&] {
    // 0x1FFF sets every bit below bit 13, 0x2000 bit 13 alone. Only the second drive may be
    // recorded, which shows that the lower bits do not count.
    AT(0).WriteWord(0, 0x1FFF);
    AT(1).WriteWord(0, 0x2000);
    AT(1).WriteWord(4, 3);
    AT(2).WriteWord(0, 0);
    Ext().CycleSoftErrorScan();
    Ext().CycleErrorScanDataToDiag(0);
    host::vclockAdvance(sysClkRateGet());
  });
  const std::vector<std::string> v = Take().vScan;
  ASSERT_EQ(v.size(), 2u);
  // The stamp's prefix names the kind of scan: "S:" here, "0:" for the scan before CP0.
  EXPECT_EQ(v[0].substr(0, 2), "S:");
  EXPECT_EQ(v[1], "nerr=3@84000002");
}

TEST_F(SercosExtDiagTest, NothingIsWrittenWithoutEntries) {
  InTask([&] {
    // A rise of 9 would appear as r=9 if the set were written, so the empty output shows that
    // counters alone do not fill a set.
    Counters().ulRERR = 9;
    // No drive has the error bit: the set stays free, its counters unsaid.
    Ext().CycleHardErrorScan();
    // The scan counts as active even though it recorded no drive.
    EXPECT_TRUE(Ext().HardErrorScanActive());
    Ext().CycleErrorScanDataToDiag(0);
    host::vclockAdvance(sysClkRateGet());
  });
  EXPECT_TRUE(Take().vScan.empty());
}

TEST_F(SercosExtDiagTest, AShortATBlockGivesNoErrorWordAndItsReport) {
  InTask([&] {
    // Size 4 ends the second drive's AT block before offset 4, where the error word is read.
    ASSERT_EQ(AT(1).SetSize(DPM_BLOCK_AT, 4), 0);
    Ext().CycleChangeToCP0Scan();
    // The drive still takes its place among the three entries, with 0 for the word that could not
    // be read.
    EXPECT_EQ(Ext().m_BeforeCP0Data.ulEntries, 3);
    EXPECT_EQ(Ext().m_BeforeCP0Data.aEntry[1].uwNERR, 0);
  });
  bool bReported = false;
  // The report's text runs straight into the index, and other messages may stand beside it, so one
  // match is enough.
  for (const std::string& s : Take().vOther) bReported = bReported || s.find("invalid index4") != std::string::npos;
  EXPECT_TRUE(bReported);
}

TEST_F(SercosExtDiagTest, WithoutItsTaskTheScanDoesNothing) {
  // The spawn function is a static pointer as well. It must be restored, or the scan objects of
  // later tests would start without their task.
  const auto pfnSaved = CL_SercosExtDiag::m_pfnSpawn;
  CL_SercosExtDiag::m_pfnSpawn = [](const char*, int, int, size_t, FUNCPTR, _Vx_usr_arg_t) {
    return static_cast<TASK_ID>(TASK_ID_ERROR);
  };
  InTask([&] {
    // A separate object is needed, because the fixture's own scan object already has its task.
    CL_SercosExtDiag ext;
    ext.Init();
    EXPECT_FALSE(ext.IsInitialised());
    ext.CycleChangeToCP0Scan();
    ext.CycleHardErrorScan();
    EXPECT_EQ(ext.m_BeforeCP0Data.ulEntries, 0);
    EXPECT_EQ(ext.m_HardErrorData.ulEntries, 0);
    host::vclockAdvance(10);
    ext.CycleErrorScanDataToDiag(5);
    // An output time still at 0 shows that the request was dropped and not kept for later.
    EXPECT_EQ(ext.m_ulOutputTime, 0u);
  });
  CL_SercosExtDiag::m_pfnSpawn = pfnSaved;
}

}  // namespace
