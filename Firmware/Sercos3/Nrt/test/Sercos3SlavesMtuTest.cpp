// The master writes the IP channel's MTU into every slave and counts the
// slaves that refused.
#include <gtest/gtest.h>

#include "Sercos3Slave.h"
#include "Sercos3SlaveFixture.h"

namespace {

class SlavesMtu : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(2);
  }
};

TEST_F(SlavesMtu, EverySlaveIsWrittenAndTheFailuresCounted) {
  // Only the first slave has the IP channel among its profiles (the
  // second lists 0x0201 and 0x0301 only); the master reads them in phase 2.
  sim(1).setIdnData(Sim::S(1000), {0x01, 0x02, 0x01, 0x03});
  InTask([&] {
    MasterIn(DriverRunUp::kCheckVersion, 2);
    sim(0).setIdnValue(Sim::S(1027, 0, 1), 576);
    sim(1).setIdnValue(Sim::S(1027, 0, 1), 576);
    int32_t lFailed = -1;
    ASSERT_TRUE(Clocked([&] { lFailed = m_pMaster->SetSlavesMTU(1500); }));
    EXPECT_EQ(lFailed, 1);
    EXPECT_EQ(sim(0).idnValue(Sim::S(1027, 0, 1)), 1500);
    EXPECT_EQ(sim(1).idnValue(Sim::S(1027, 0, 1)), 576);
  });
}

}  // namespace
