// The drive's trace settings and device words with a Sercos III master:
// the measuring tact, the signal buffers and the measured count go over
// the service channel of a simulated slave.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DriveOrim.h"
#include "DriveOnBus.h"
#include "DriveTestDrive.h"
#include "Sercos3SlaveFixture.h"
#include "SercosSlaveTestSupport.h"

using namespace drivetest;

namespace {

using S = SimSercos3Slave;

// Builds on the bus fixture and gives the simulated slave four two-byte parameters filled with the
// marker 0x5A5A. A test can then tell a parameter that was not written from one that was, even if
// the value written is 0.
class DriveTraceOnBus : public DriveOnBus {
 protected:
  void SetUp() override {
    DriveOnBus::SetUp();
    // A fatal failure in the base SetUp just leaves that function, so it has to be asked for here
    // before the simulated slave is used.
    if (HasFatalFailure()) return;
    S::Idn word;
    word.attribute = S::kAttrLength2;
    for (uint32_t ulIdn : {S::P(609), S::P(610), S::P(613), S::P(614)}) {
      sim(0).defineIdn(ulIdn, word);
      sim(0).setIdnValue(ulIdn, 0x5A5A);
    }
  }
  // A detected drive with its version read in phase 3.
  void DriveReady() override {
    // Both settings are needed: with the type at 0, or with the version read before phase 3, the
    // trace calls return 0 without touching the slave.
    m_pDrive->SetType(1);
    m_pDrive->m_ParType = E_PAR_TYPE_DRIVE_VERSION_READ_IN_P3;
  }
  void TearDown() override {
    DriveOnBus::TearDown();
    // A global, so it is cleared here to keep a blocked tact out of the next test.
    g_lSetMeasureTime = 0;
  }
};

// The tact counts periods of 1000 us divided by the frequency. At f 4 a period is 250 us, so 300
// us becomes tact 2, the time is corrected to 500 us and -620 reports the change. An exact
// multiple is kept, as 3000 us gives tact 12. 70000000 us would need tact 70000, beyond a 16-bit
// word: -621, with nothing written and the time unchanged.
TEST_F(DriveTraceOnBus, MeasureTimeRoundsToAPowerOfTwoTact) {
  struct Case {
    const char* pcName;
    int32_t lKind;
    uint16_t uwFrequency;
    bool bMaxSampling;
    uint32_t ulUs, ulUsOut;
    int32_t lResult;
    int64_t llTact;  // written; 0x5A5A: nothing written
  } aCases[] = {
      {"f 1, 300 us", 4, 1, false, 300, 1000, -620, 1},
      {"f 1, 1000 us", 4, 1, false, 1000, 1000, 0, 1},
      {"f 1, 2000 us", 4, 1, false, 2000, 2000, 0, 2},
      {"f 1, 70000000 us", 4, 1, false, 70000000, 70000000, -621, 0x5A5A},
      {"f 4, 300 us", 4, 4, true, 300, 500, -620, 2},
      {"f 4, 500 us", 4, 4, false, 500, 500, 0, 2},
      {"f 4, 3000 us", 4, 4, true, 3000, 3000, 0, 12},
      {"kind 1 without maximum sampling: f 1", 1, 4, false, 300, 1000, -620, 1},
      {"kind 1 with maximum sampling: f 4", 1, 4, true, 300, 500, -620, 2},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    // The marker is restored because the previous case has usually written a tact.
    sim(0).setIdnValue(S::P(613), 0x5A5A);
    InTask([&] {
      TestDrive& d = *m_pDrive;
      d.m_eDeviceType = c.lKind;
      d.m_uwMaxSamplingFrequency = c.uwFrequency;
      uint32_t ulUs = c.ulUs;
      // Starts at 1, which no case expects, so a call that did not run cannot pass for a success.
      int32_t lResult = 1;
      ASSERT_TRUE(Clocked([&] { lResult = d.SetMeasureTime(ulUs, c.bMaxSampling); }));
      EXPECT_EQ(lResult, c.lResult);
      EXPECT_EQ(ulUs, c.ulUsOut);
    });
    EXPECT_EQ(sim(0).idnValue(S::P(613)), c.llTact);
  }
}

TEST_F(DriveTraceOnBus, RefusedWriteChangesNothingAndIsReported) {
  sim(0).setIdnError(S::P(613), 0x7001);
  InTask([&] {
    uint32_t ulUs = 2000;
    int32_t lResult = 1;
    ASSERT_TRUE(Clocked([&] { lResult = m_pDrive->SetMeasureTime(ulUs, false); }));
    EXPECT_EQ(lResult, -622);
  });
  // The error is lifted before the value is checked; the marker must still be there, since the
  // refused write did not take effect.
  sim(0).setIdnError(S::P(613), 0);
  EXPECT_EQ(sim(0).idnValue(S::P(613)), 0x5A5A);
}

// Not detected, or the drive's version not read in phase 3: nothing goes
// to the drive and the callers see 0.
TEST_F(DriveTraceOnBus, OnlyADetectedDriveWithItsVersionIsWritten) {
  struct Case {
    const char* pcName;
    int32_t lType, lParType;
  } aCases[] = {{"version read before phase 3", 1, E_PAR_TYPE_DRIVE_VERSION_READ}, {"not detected", 0, 7}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      TestDrive& d = *m_pDrive;
      d.SetType(c.lType);
      d.m_ParType = c.lParType;
      uint32_t ulUs = 300;
      // The callers get 0, the same as for success, so the return value does not tell whether
      // anything was written. The untouched time of 300 shows it: a written tact at f 1 would have
      // made it 1000.
      int32_t alResult[5] = {1, 1, 1, 1, 1};
      ASSERT_TRUE(Clocked([&] {
        alResult[0] = d.SetMeasureTime(ulUs, false);
        alResult[1] = d.SetMeasureTime(7);
        alResult[2] = d.SetSignalBuffer1(3);
        // The count parameter also holds the marker, so 0 here, and not 23130, means that it was
        // not read.
        alResult[3] = d.SetSignalBuffer2(4);
        alResult[4] = d.GetMeasureCount();
      }));
      for (int32_t l : alResult) EXPECT_EQ(l, 0);
      EXPECT_EQ(ulUs, 300u);
    });
    for (uint32_t ulIdn : {S::P(609), S::P(610), S::P(613)}) EXPECT_EQ(sim(0).idnValue(ulIdn), 0x5A5A) << ulIdn;
  }
}

TEST_F(DriveTraceOnBus, TactSignalBuffersAndCount) {
  InTask([&] {
    TestDrive& d = *m_pDrive;
    int32_t alResult[3] = {1, 1, 1};
    ASSERT_TRUE(Clocked([&] {
      // This overload takes the tact itself, not a time, and writes it as given.
      alResult[0] = d.SetMeasureTime(8);
      alResult[1] = d.SetSignalBuffer1(0x0101);
      alResult[2] = d.SetSignalBuffer2(0x0202);
    }));
    for (int32_t l : alResult) EXPECT_EQ(l, 0);
  });
  EXPECT_EQ(sim(0).idnValue(S::P(613)), 8);
  EXPECT_EQ(sim(0).idnValue(S::P(609)), 0x0101);
  EXPECT_EQ(sim(0).idnValue(S::P(610)), 0x0202);

  // The shell's switch keeps the tact.
  g_lSetMeasureTime = 1;
  InTask([&] {
    testing::internal::CaptureStdout();
    int32_t lResult = 1;
    ASSERT_TRUE(Clocked([&] { lResult = m_pDrive->SetMeasureTime(16); }));
    // Pushes buffered output through before the captured text is fetched.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetMeasureTime not set\n");
    EXPECT_EQ(lResult, 0);
  });
  g_lSetMeasureTime = 0;
  // Still the 8 written in the first part of the test, although the blocked call returned 0.
  EXPECT_EQ(sim(0).idnValue(S::P(613)), 8);

  struct Case {
    uint16_t uwRaw;
    // The two-byte count is signed and has to be extended to 32 bits: 0xFFFF is -1, not 65535.
    int32_t lCount;
  } aCases[] = {{0xFFFF, -1}, {0x7FFF, 32767}, {0x8000, -32768}, {12, 12}};
  for (const Case& c : aCases) {
    sim(0).setIdnValue(S::P(614), c.uwRaw);
    InTask([&] {
      int32_t l = 1;
      ASSERT_TRUE(Clocked([&] { l = m_pDrive->GetMeasureCount(); }));
      EXPECT_EQ(l, c.lCount) << c.uwRaw;
    });
  }
  // A failing read counts nothing.
  sim(0).setIdnError(S::P(614), 0x7001);
  InTask([&] {
    int32_t l = 1;
    ASSERT_TRUE(Clocked([&] { l = m_pDrive->GetMeasureCount(); }));
    // A failed read looks the same to the caller as a count of zero.
    EXPECT_EQ(l, 0);
  });
  sim(0).setIdnError(S::P(614), 0);
}

TEST_F(DriveTraceOnBus, DeviceWordsOfTheSercos3Slave) {
  CL_Sercos3Slave* pSlave = slave(1);
  // The words are put straight into the master's instance, and index 0 belongs to the slave with
  // address 1. The check on the slave confirms this before the drive is asked.
  m_pMaster->m_QSMD_Instance.arDevControl[0] = 0x8123;
  m_pMaster->m_QSMD_Instance.arDevStatus[0] = 0x4567;
  ASSERT_EQ(pSlave->GetDeviceCtrlWord(), 0x8123);
  InTask([&] {
    // The same variable takes both words; as they differ, a status call that wrote nothing would
    // leave 0x8123 and fail.
    uint16_t uw = 0;
    EXPECT_EQ(m_pDrive->GetDeviceControlWord(&uw), 0);
    EXPECT_EQ(uw, 0x8123);
    EXPECT_EQ(m_pDrive->GetDeviceStatusWord(&uw), 0);
    EXPECT_EQ(uw, 0x4567);
  });
}

}  // namespace
