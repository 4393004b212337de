// A Sercos III I/O station on its own, without a bus: its parameter
// limits, its two connection records and the producer cycle that spaces
// the MDT writes, and what it reads while no station is connected.
#include "Sercos3IODevice.h"
// Behind the firmware's headers: the runtime's result macros.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "ObjVerwObjektContr.h"
#include "QSMD.h"

namespace {

using Dev = CL_Sercos3IODevice;

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    m_p = std::make_unique<Dev>(S_LogicalAddress{Dev::kModuleType, 0, 0}, 0, nullptr, 1);
    m_p->RegisterParameter(Dev::kTypeByte);
    m_p->m_bInitialised = true;
  }
  // The station's parameter of that number.
  int Par(int32_t lId) const {
    return static_cast<int>((static_cast<uint32_t>(m_p->GibLogAdr()) & 0xFFFF0000u) | static_cast<uint32_t>(lId));
  }
  int32_t Write(int32_t lId, int32_t lValue) { return m_p->SchreibPar(Par(lId), &lValue); }
  // A 16-bit parameter fills the low half.
  int32_t Read(int32_t lId) {
    int32_t l = 0;
    EXPECT_EQ(m_p->LesePar(Par(lId), &l), 0);
    return l;
  }
  std::unique_ptr<Dev> m_p;
};

// Values outside a parameter's limits are refused with -103 and leave it
// as it was; values at the limits are taken.
TEST_F(Station, ParameterWritesOutsideTheirLimitsChangeNothing) {
  struct Case {
    const char* pcName;
    int32_t lId, lBefore, lValue, lResult;
  } const cases[] = {
      {"IdentificationMode 6", 0xBE, 2, 6, -103},     {"IdentificationMode 5", 0xBE, 2, 5, 0},
      {"WorkingMode 4", 0xBF, 1, 4, -103},            {"WorkingMode 3", 0xBF, 1, 3, 0},
      {"ConfiguredTopologyAddress 0", 0xB5, 7, 0, -103}, {"ConfiguredTopologyAddress 513", 0xB5, 7, 513, -103},
      {"ConfiguredTopologyAddress 512", 0xB5, 7, 512, 0}, {"ConfiguredSercosAddress 513", 0xB9, 9, 513, -103},
      {"ConfiguredSercosAddress 1", 0xB9, 9, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    ASSERT_EQ(Write(c.lId, c.lBefore), 0);
    EXPECT_EQ(Write(c.lId, c.lValue), c.lResult);
    const int32_t lNow = Read(c.lId);
    EXPECT_EQ(lNow, c.lResult == 0 ? c.lValue : c.lBefore);
  }
  // The parameter methods themselves refuse the same values.
  int32_t l = 6;
  EXPECT_EQ(m_p->SetIdentificationModeUser(&l), -103);
  uint16_t uw = 0;
  EXPECT_EQ(m_p->SetConfiguredRealTimeBusPosition(&uw), -103);
  EXPECT_EQ(m_p->m_uwConfiguredTopologyAddress, 512);
}

// The MDT and AT records at the registry's 1 ms cycle: the producer cycle
// time when it is a whole multiple of the cycle, else the cycle; telegram
// 1 and 2 with the slave's sizes; control word 0x8010 and no list, or
// with test switch bit 0 0x8000 and one IDN (S-0-1500.0.5 / .0.9); the
// master's flag cleared unless the sync argument or bit 1 says otherwise.
TEST_F(Station, ConnectionRecordsFollowTheProducerCycleAndTheTestSwitches) {
  struct Case {
    const char* pcName;
    uint32_t ulProducerNs, ulTestSwitch3;
    bool bSync;
    uint32_t ulDivider, ulEffectiveNs;
    uint16_t uwControl;
    uint32_t ulListHeader, ulMdtIdn, ulAtIdn;
    bool bMasterFlag;
  } const cases[] = {
      {"4 ms", 4000000, 0, false, 4, 4000000, 0x8010, 0, 0, 0, false},
      {"1.5 ms", 1500000, 0, false, 1, 1000000, 0x8010, 0, 0, 0, false},
      {"one IDN", 1000000, 0x1, false, 1, 1000000, 0x8000, 0x00040004, 0x000505DC, 0x000905DC, false},
      {"flag kept by the switch", 1000000, 0x2, false, 1, 1000000, 0x8010, 0, 0, 0, true},
      {"flag kept by sync", 2000000, 0, true, 2, 2000000, 0x8010, 0, 0, 0, true},
  };
  m_p->SetRealTimeDataSize(8);
  m_p->SetMDTRealTimeDataSize(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_p->m_ulProducerCycleTime = c.ulProducerNs;
    m_p->m_ulTestSwitch3 = c.ulTestSwitch3;
    m_p->m_ulCycleCounter = 5;
    QSMD_CONNECTION mdt, at;
    std::memset(&mdt, 0xA5, sizeof mdt);
    std::memset(&at, 0xA5, sizeof at);
    bool bMasterFirst = true;
    EXPECT_EQ(m_p->ConfigureConnection(c.bSync, &mdt, &at, &bMasterFirst), 0);
    EXPECT_EQ(m_p->m_ulCycleDivider, c.ulDivider);
    EXPECT_EQ(m_p->m_ulCycleCounter, 0u);
    EXPECT_EQ(bMasterFirst, c.bMasterFlag);
    const struct {
      const QSMD_CONNECTION& r;
      uint16_t uwTelegram, uwLength;
      uint32_t ulIdn;
    } records[] = {{mdt, 1, 6, c.ulMdtIdn}, {at, 2, 8, c.ulAtIdn}};
    for (const auto& x : records) {
      EXPECT_EQ(x.r.usTelegramType, x.uwTelegram);
      EXPECT_EQ(x.r.usConnSetup, c.uwControl);
      EXPECT_EQ(x.r.usLength, x.uwLength);
      EXPECT_EQ(x.r.usMaxLength, x.uwLength);
      EXPECT_EQ(static_cast<uint32_t>(x.r.usConfigListMaxLength) << 16 | x.r.usConfigListActLength, c.ulListHeader);
      EXPECT_EQ(x.r.aulConfigList[0], x.ulIdn);
      EXPECT_EQ(x.r.ulProdCycleTime, c.ulEffectiveNs);
      EXPECT_EQ(x.r.usAllowedLosses, 1);
      EXPECT_EQ(x.r.usConnNumber, 0);
    }
  }
}

// At the registry's 2 ms cycle: 4 ms is every second cycle, 3 ms no
// multiple, so the cycle itself.
TEST_F(Station, AtATwoMillisecondCycleTheProducerTimeIsAMultipleOrTheCycle) {
  // The registry is only looked for; the cycle time is its class's.
  alignas(16) static unsigned char s_acRegistry[16];
  CL_ObjVerwObjektContr* pBefore = g_pObjVerwObjektContr;
  const int32_t lNsBefore = CL_ObjVerwObjektContr::s_lSercosCycleTimeNs;
  g_pObjVerwObjektContr = reinterpret_cast<CL_ObjVerwObjektContr*>(s_acRegistry);
  CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = 2000000;
  struct Case {
    uint32_t ulProducerNs, ulDivider, ulEffectiveNs;
  } const cases[] = {{4000000, 2, 4000000}, {3000000, 1, 2000000}, {1000000, 1, 2000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ulProducerNs);
    m_p->m_ulProducerCycleTime = c.ulProducerNs;
    QSMD_CONNECTION mdt, at;
    bool b = true;
    m_p->ConfigureConnection(false, &mdt, &at, &b);
    EXPECT_EQ(m_p->m_ulCycleDivider, c.ulDivider);
    EXPECT_EQ(mdt.ulProdCycleTime, c.ulEffectiveNs);
    EXPECT_EQ(at.ulProdCycleTime, c.ulEffectiveNs);
  }
  g_pObjVerwObjektContr = pBefore;
  CL_ObjVerwObjektContr::s_lSercosCycleTimeNs = lNsBefore;
}

// With a divider of 2 the MDT image goes out every second cycle: its
// connection control word toggles then; before the station is
// initialised nothing goes out.
TEST_F(Station, TheMdtGoesOutEveryDividerthCycle) {
  m_p->m_ulProducerCycleTime = 2000000;
  QSMD_CONNECTION mdt, at;
  bool b = true;
  m_p->ConfigureConnection(true, &mdt, &at, &b);
  std::vector<uint16_t> vControl;
  for (int i = 0; i < 4; i++) {
    m_p->RTDataWriteCycle();
    vControl.push_back(m_p->m_SendImage.uwConnectionControl);
  }
  EXPECT_EQ(vControl, (std::vector<uint16_t>{0, 3, 3, 1}));
  m_p->m_bInitialised = false;
  m_p->RTDataWriteCycle();
  m_p->RTDataWriteCycle();
  EXPECT_EQ(m_p->m_SendImage.uwConnectionControl, 1);
}

// Without a master in phase 4 and without a station the status reads 0,
// as does the diagnosis number before the part number has been read.
TEST_F(Station, WithoutAStationTheStatusAndDiagnosisReadZero) {
  m_p->m_ReceiveImage.uwDriveWord = 0xFFFF;
  m_p->m_uwVirtualStatusWord = 0xFFFF;
  m_p->m_SendImage.uwDriveWord = 0x8000;
  m_p->RTDataReadCycle();
  EXPECT_EQ(Read(0x28), 0);
  EXPECT_EQ(m_p->GetVirtualSercosStatusWord(), 0);
  EXPECT_EQ(Read(0xD3), 0);
  EXPECT_EQ(Read(0xC5), 0);
  EXPECT_EQ(Read(0xC6), 0);
}

}  // namespace
