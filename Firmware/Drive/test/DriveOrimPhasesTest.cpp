// The drive's run-up tasks without bus: the service time-out every
// transfer carries, what phases 0, 1 and 4 change, the identification the
// connection copies, and a drive whose axis has no Sercos III slave.
#include "DriveOrim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "AxisSm.h"
#include "DriveServiceRecord.h"
#include "DriveTestDrive.h"
#include "Sercos3Slave.h"
#include "kernelHost.h"
#include "sysLib.h"

using namespace drivetest;

namespace {

template <class F>
void InTask(F&& f) {
  host::runInTaskFn(std::forward<F>(f));
}

// The system clock at a rate for one test.
class ClockRate {
 public:
  explicit ClockRate(int lRate) : m_lOld(sysClkRateGet()) { sysClkRateSet(lRate); }
  ~ClockRate() { sysClkRateSet(m_lOld); }

 private:
  int m_lOld;
};

// An axis with its state machine, and its drive.
struct Bench {
  Bench() : drive(&axis) {
    axis.m_pAxisSm = &sm;
    axis.m_pSercosSlave = &drive;
    axis.m_pDriveOrim = &drive;
    drive.Init(&axis);
  }
  ~Bench() {
    axis.m_pAxisSm = nullptr;
    axis.m_pDriveOrim = nullptr;
    axis.m_pSercos3Slave = nullptr;
  }
  TestAxis axis;
  CL_AxisSm sm;
  TestDrive drive;
};

TEST(DriveRunUp, EveryTransferWaitsOneSecondPerMillisecondOfCycle) {
  struct Case {
    int lRate;
    int32_t lT;  // 0: no registry
    int32_t lTimeout;
  } aCases[] = {{4000, 2, 8000}, {1000, 0, 1000}, {1000, 4, 4000}, {60, 1, 60}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.lRate << " x " << c.lT);
    InTask([&] {
      ClockRate rate(c.lRate);
      CycleTime t(c.lT);
      EXPECT_EQ(CL_DriveOrim::ServiceTimeout(), c.lTimeout);
      Bench b;
      b.drive.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      b.drive.m_lFWVersion = 1340000;
      ServiceRecord rec(&b.drive);
      b.drive.TasksPhase2();
      b.drive.TasksPhase3();
      const std::vector<Transfer> v = rec.Take();
      // Phase 2's two texts, phase 3's reads and writes.
      ASSERT_GT(v.size(), 40u);
      for (const Transfer& x : v) EXPECT_EQ(x.lTimeout, c.lTimeout) << std::hex << x.ulIdn;
    });
  }
}

TEST(DriveRunUp, PhasesZeroAndOneResetTheDriveAndTheAxis) {
  InTask([] {
    Bench b;
    TestDrive& d = b.drive;
    d.m_ParType = E_PAR_TYPE_DRIVE_DATA_WRITTEN;
    EXPECT_EQ(d.TasksBeforePhase0(4), 0);
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_UNDEFINED);
    d.m_uwNominalSpeed = 1234;
    std::strcpy(d.m_cMotorType, "OLD");
    EXPECT_EQ(d.TasksPhase0(10), 0);
    EXPECT_EQ(d.m_ParType, E_PAR_TYPE_DEFAULT_INITIALIZED);
    EXPECT_EQ(d.m_uwNominalSpeed, 3000);
    EXPECT_STREQ(d.m_cMotorType, "");

    b.sm.m_lMJobId = 7;
    b.sm.m_lSJobId = 8;
    d.m_wOrimControlWord = 0x0040;
    EXPECT_EQ(d.TasksPhase1(), 0);
    EXPECT_EQ(b.sm.m_lMJobId, 0);
    EXPECT_EQ(b.sm.m_lSJobId, 0);
    EXPECT_EQ(d.m_wOrimControlWord, 0x0050);
  });
}

// A drive without axis still runs its phase 1.
TEST(DriveRunUp, PhaseOneWithoutAxisSetsTheControlBit) {
  InTask([] {
    TestDrive d;
    EXPECT_EQ(d.TasksPhase1(), 0);
    EXPECT_EQ(d.m_wOrimControlWord & 0x0010, 0x0010);
  });
}

TEST(DriveRunUp, PhaseFourPublishesTheTraceBlockOfAnActiveDrive) {
  struct Case {
    const char* pcName;
    int32_t lSlaveType;
    uint16_t uwLength;
    bool bPublished;
  } aCases[] = {
      {"active with a trace block", CL_SercosSlave::SLAVETYPE_ACTIVE, 128, true},
      {"virtual", CL_SercosSlave::SLAVETYPE_VIRTUAL, 128, false},
      {"disabled", CL_SercosSlave::SLAVETYPE_DISABLED, 128, false},
      {"active without", CL_SercosSlave::SLAVETYPE_ACTIVE, 0, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pcName);
    InTask([&] {
      TestDrive d;
      d.SetSlaveType(c.lSlaveType);
      d.m_uwTraceLength = c.uwLength;
      d.m_pucTraceData = d.m_ReceiveImage.aucData + 8;
      EXPECT_EQ(d.TasksPhase4(), 0);
      EXPECT_EQ(d.m_uwTraceDataSize, c.bPublished ? c.uwLength : 0);
      EXPECT_EQ(d.m_ulTraceDataAdr,
                c.bPublished ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(d.m_ReceiveImage.aucData + 8)) : 0u);
    });
  }
}

// The Sercos III slave's fields may hold more than the drive's: the copy
// keeps what fits and always ends.
TEST(DriveRunUp, ConnectionCopiesTheIdentificationTerminated) {
  InTask([] {
    Bench b;
    auto* pS3 = new CL_Sercos3Slave(nullptr, 1, 1, nullptr);
    std::memset(pS3->m_szSerialNumberController, 'S', sizeof pS3->m_szSerialNumberController);
    std::memset(pS3->m_szFPGA_Version, 'F', 30);
    std::strcpy(pS3->m_szHW_Version, "HW01");
    std::memset(b.drive.m_cHWVersion, 'x', sizeof b.drive.m_cHWVersion);

    // Without the slave object nothing changes.
    std::strcpy(b.drive.m_cSerialNumberController, "KEPT");
    b.drive.TasksConnectSercosSlave();
    EXPECT_STREQ(b.drive.m_cSerialNumberController, "KEPT");

    b.axis.m_pSercos3Slave = pS3;
    b.drive.TasksConnectSercosSlave();
    EXPECT_EQ(std::string(b.drive.m_cSerialNumberController), std::string(80, 'S'));
    EXPECT_EQ(std::string(b.drive.m_cFPGA_Version), std::string(20, 'F'));
    EXPECT_STREQ(b.drive.m_cHWVersion, "HW01");
    // The rest of the field is cleared, as strncpy leaves it.
    for (size_t i = 4; i < sizeof b.drive.m_cHWVersion; ++i) EXPECT_EQ(b.drive.m_cHWVersion[i], '\0') << i;
    b.axis.m_pSercos3Slave = nullptr;
    delete pS3;
  });
}

// Without the axis's Sercos III slave the controller's part number is not
// asked for; the drive's other data are.
TEST(DriveRunUp, WithoutSercos3SlaveThePartNumberIsKept) {
  InTask([] {
    Bench b;
    b.drive.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
    b.drive.m_lFWVersion = 1340000;
    std::strcpy(b.drive.m_cPartNumberController, "KEPT");
    ServiceRecord rec(&b.drive);
    EXPECT_EQ(b.drive.TasksPhase3(), 0);
    EXPECT_FALSE(rec.Made(0x000B0000u | 1300u));
    EXPECT_TRUE(rec.Made(0x8000u | 1025u));
    EXPECT_STREQ(b.drive.m_cPartNumberController, "KEPT");
    EXPECT_EQ(b.drive.m_ParType, E_PAR_TYPE_DRIVE_DATA_WRITTEN);
  });
}

// The run-up sends code 1; the codes as the drive's kHz, and a code it
// has none for.
TEST(DriveRunUp, SwitchingFrequencyCodesAsTheDrivesKilohertz) {
  struct Case {
    uint16_t uwCode;
    int32_t lParType, lFW;
    int32_t lResult;
    int iSent;  // -1: nothing
  } aCases[] = {
      {0, E_PAR_TYPE_CALCULATED, 1320000, 0, 4},     {1, E_PAR_TYPE_CALCULATED, 1320000, 0, 8},
      {2, E_PAR_TYPE_DRIVE_DATA_WRITTEN, 1320000, 0, 16}, {3, E_PAR_TYPE_CALCULATED, 1320000, -5, -1},
      {3, E_PAR_TYPE_DRIVE_DATA_READ, 1320000, 0, -1},  {1, E_PAR_TYPE_CALCULATED, 1319999, 0, -1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.uwCode << " state " << c.lParType << " FW " << c.lFW);
    InTask([&] {
      TestDrive d;
      d.SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      d.m_ParType = c.lParType;
      d.m_lFWVersion = c.lFW;
      ServiceRecord rec(&d);
      EXPECT_EQ(d.PowerStageFrequencySet(c.uwCode), c.lResult);
      const std::vector<Transfer> v = rec.Take();
      if (c.iSent < 0) {
        EXPECT_TRUE(v.empty());
        return;
      }
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].ulIdn, 0x8000u | 1040u);
      EXPECT_EQ(v[0].value, (std::vector<uint8_t>{static_cast<uint8_t>(c.iSent), 0}));
    });
  }
}

}  // namespace
