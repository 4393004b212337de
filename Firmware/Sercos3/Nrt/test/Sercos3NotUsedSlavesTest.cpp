// The master gives IP settings to the slaves no configured device claimed,
// through the device layer's writing, on slaves of the simulated bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sercos3SlaveFixture.h"
#include "SercosDevice.h"

namespace {

using Sim = SimSercos3Slave;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// A configured device; the master only asks whether one holds a slave.
class Claimer : public CL_SercosDevice {
 public:
  Claimer() : CL_SercosDevice(S_LogicalAddress{0x8066, 1, 0}, 0xE6, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }
};

class NotUsedSlaves : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(3);
    // The drives' profiles, the IP channel among them, read in phase 2.
    InTask([&] { MasterIn(DriverRunUp::kCheckVersion, 2); });
    for (uint16_t t = 1; t <= 3; ++t) ASSERT_TRUE(slave(t)->TestSCP(CL_Sercos3Slave::kScpNrt)) << t;
    InTask([&] {
      ASSERT_EQ(m_pMaster->CalcIdentificationParams(), 0);
      m_pClaimer = new Claimer;
    });
    // Slave 2 belongs to a device, which writes it itself.
    slave(2)->m_pDevice = m_pClaimer;
    Messages();
  }
  void TearDown() override {
    slave(2)->m_pDevice = nullptr;
    InTask([&] { delete m_pClaimer; });
    S3SlaveBus::TearDown();
  }
  int32_t Calc() {
    int32_t r = 1;
    InTask([&] { EXPECT_TRUE(Clocked([&] { r = m_pMaster->CalcIdentificationParamsNotUsedSlaves(); })); });
    return r;
  }
  Bytes Data(size_t i, uint32_t n) { return sim(i).idnData(Sim::S(n)); }

  Claimer* m_pClaimer = nullptr;
};

TEST_F(NotUsedSlaves, TheDeviceLayerFillsTheSeam) {
  EXPECT_NE(CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings, nullptr);
}

TEST_F(NotUsedSlaves, UnclaimedSlavesGetAddressesByTopology) {
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(Data(0, 1020), (Bytes{172, 20, 0, 2}));
  EXPECT_EQ(Data(2, 1020), (Bytes{172, 20, 0, 4}));
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(Data(i, 1021), (Bytes{255, 255, 252, 0})) << i;
    EXPECT_EQ(Data(i, 1022), (Bytes{172, 20, 0, 1})) << i;
  }
  // The claimed slave is left to its device.
  EXPECT_EQ(Data(1, 1020), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Data(1, 1022), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Messages(), Strings{});
}

TEST_F(NotUsedSlaves, StaticAddressesComeFirstAndTheNetworksEndIsReportedPerSlave) {
  // Index 1006 + topology: slave 1 takes the last address, slave 3 is
  // beyond the network.
  m_pMaster->m_uwStaticAddressCount = 1006;
  InTask([&] { ASSERT_EQ(m_pMaster->CalcIdentificationParams(), 0); });
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(Data(0, 1020), (Bytes{172, 20, 3, 240}));
  EXPECT_EQ(Data(2, 1020), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Messages(), Strings{"t=3"});
}

TEST_F(NotUsedSlaves, ASlaveWithoutTheIpChannelOrAFailedWriteDoesNotStopTheOthers) {
  // The first drive no longer lists the IP channel (0x0201, 0x0301 only)
  // and the master reads the profiles anew.
  sim(0).setIdnData(Sim::S(1000), {0x01, 0x02, 0x01, 0x03});
  uint32_t ulRead = 1;
  InTask([&] {
    ulRead = m_runUp->untilDone([&](QSMD_FUNC_STATE* s) { return QSMD_CheckVersion(inst(), s, m_runUp->macros()); });
  });
  ASSERT_EQ(ulRead, 0u);
  ASSERT_FALSE(slave(1)->TestSCP(CL_Sercos3Slave::kScpNrt));
  sim(2).setIdnError(Sim::S(1021), 0x7002);
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(Data(0, 1020), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Data(2, 1020), (Bytes{172, 20, 0, 4}));
  EXPECT_EQ(Data(2, 1022), (Bytes{172, 20, 0, 1}));
  const Strings v = Messages();
  EXPECT_TRUE(Has(v, "t=1,IPAddress")) << ::testing::PrintToString(v);
  EXPECT_TRUE(Has(v, "t=3,Subnetmask")) << ::testing::PrintToString(v);
}

TEST_F(NotUsedSlaves, InvalidSettingsOrNoDeviceLayerWriteNothing) {
  auto* pfn = CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings;
  CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings = nullptr;
  EXPECT_EQ(Calc(), 0);
  CL_Sercos3Neighbours::m_pfnSetNotUsedSlaveIPSettings = pfn;
  std::snprintf(m_pMaster->m_szMasterSubnetmask, 16, "255.255.x");
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(Data(0, 1020), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(Messages(), Strings{});
}

}  // namespace
