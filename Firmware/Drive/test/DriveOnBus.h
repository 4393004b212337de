#pragma once
// A test drive on a simulated bus: the master with one slave run in, the
// axis's device on the bus's first slave and an active test drive of it.
// A fixture adds its drive's own set-up in DriveReady and its slave's
// parameters after SetUp.

#include <gtest/gtest.h>

#include <memory>

#include "DriveTestDrive.h"
#include "Sercos3SlaveFixture.h"
#include "SercosSlaveTestSupport.h"

namespace drivetest {

class DriveOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(); });
    if (HasFatalFailure()) return;
    m_pDevice = std::make_unique<slavetest::TestDevice>(kLogAdr);
    m_pDevice->m_pSercos3Slave = slave(1);
    ASSERT_NE(m_pDevice->m_pSercos3Slave, nullptr);
    InTask([&] {
      m_pDrive = std::make_unique<TestDrive>(m_pDevice.get());
      m_pDrive->SetSlaveType(CL_SercosSlave::SLAVETYPE_ACTIVE);
      DriveReady();
    });
  }
  void TearDown() override {
    InTask([&] {
      m_pDrive.reset();
      m_pDevice.reset();
    });
    S3SlaveBus::TearDown();
  }
  // In the drive's task, right after the drive was made.
  virtual void DriveReady() {}

  std::unique_ptr<CL_SercosDevice> m_pDevice;
  std::unique_ptr<TestDrive> m_pDrive;
};

}  // namespace drivetest
