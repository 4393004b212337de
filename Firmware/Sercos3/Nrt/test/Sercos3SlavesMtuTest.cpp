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
  InTask([&] {
    MasterIn();
    sim(0).setIdnValue(Sim::S(1027, 0, 1), 576);
    sim(1).setIdnValue(Sim::S(1027, 0, 1), 576);
    // Only the first slave has the IP channel in its profile.
    m_pMaster->m_QSMD_Instance.rPriv.aulSCPBits[0] = 0x80;
    int32_t lFailed = -1;
    ASSERT_TRUE(Clocked([&] { lFailed = m_pMaster->SetSlavesMTU(1500); }));
    EXPECT_EQ(lFailed, 1);
    EXPECT_EQ(sim(0).idnValue(Sim::S(1027, 0, 1)), 1500);
    EXPECT_EQ(sim(1).idnValue(Sim::S(1027, 0, 1)), 576);
  });
}

}  // namespace
