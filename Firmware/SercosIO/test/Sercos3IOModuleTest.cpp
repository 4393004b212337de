// An I/O module read from its connector in a downloaded I/O configuration
// (a double of the configuration with the I/O manager's own look-ups):
// counts, channels, type code, function groups and phase parameters as
// the connector holds them, bounded indexes, missing values as 0 or null;
// and the safety identity the module keeps and prepares.
#include "Sercos3IOModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "ModuleConnector.h"
#include "Sercos3SafePLC.h"

namespace {

// One module connector over the I/O manager's own look-ups.
class ModuleConfig : public ::testing::Test, public sercosiotest::ModuleConnector {
 protected:
  void SetUp() override {
    m_pBefore = g_pCIoDrvOrim;
    m_drv = std::make_unique<orimtest::DrvDouble>();
    m_drv->m_pIoMgr = &m_ioMgr;
  }
  void TearDown() override {
    m_drv.reset();
    g_pCIoDrvOrim = m_pBefore;
  }

  sercosiotest::IoMgr m_ioMgr;
  std::unique_ptr<orimtest::DrvDouble> m_drv;
  CL_IoDrvOrim* m_pBefore = nullptr;
};

TEST_F(ModuleConfig, ChannelsCountsAndTypeCodeFromTheConnector) {
  Value(CL_Sercos3IOModule::kParNumberOfInputs, 0x00030002, 32);  // read as 16 bits
  Value(CL_Sercos3IOModule::kParNumberOfOutputs, 1, 16);
  Channel(0x2000001, 3);
  Channel(0x2000002, 16);
  Channel(0x1000001, 8);
  uint8_t* pucCode = Pointer(CL_Sercos3IOModule::kParModuleTypeCode, 8, 64);
  const uint32_t aulCode[2] = {3, 0x22};  // low word first
  std::memcpy(pucCode, aulCode, 8);
  CL_Sercos3IOModule m(Connector(), 1);
  EXPECT_EQ(m.GetNumberOfInputs(), 2);
  EXPECT_EQ(m.GetNumberOfOutputs(), 1);
  EXPECT_EQ(m.GetModuleTypeCode(), 0x0000002200000003u);
  struct Case {
    uint16_t channel, inputLen, outputLen;
    bool input, output;
  } const cases[] = {{0, 0, 0, false, false}, {1, 3, 8, true, true}, {2, 16, 0, true, false}, {3, 0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(m.GetInputChannelParameter(c.channel) != nullptr, c.input);
    EXPECT_EQ(m.GetOutputChannelParameter(c.channel) != nullptr, c.output);
    EXPECT_EQ(m.GetInputChannelLen(c.channel), c.inputLen);
    EXPECT_EQ(m.GetOutputChannelLen(c.channel), c.outputLen);
  }
  // A channel parameter is the configuration's own record: the station
  // writes the channel's offset into it.
  EXPECT_EQ(m.GetInputChannelParameter(2), ::IoMgrConfigGetParameter(Connector(), 0x2000002));
}

// What the connector lacks, or holds in fewer bits than a value takes,
// reads 0 or null, never past the value.
TEST_F(ModuleConfig, MissingAndShortValuesReadZero) {
  CL_Sercos3IOModule empty(nullptr, 1);
  EXPECT_EQ(empty.GetNumberOfInputs(), 0);
  EXPECT_EQ(empty.GetModuleTypeCode(), 0u);
  EXPECT_EQ(empty.GetInputChannelParameter(1), nullptr);
  EXPECT_FALSE(empty.SafeNode().IsSafeNodeAvailable());

  *Pointer(CL_Sercos3IOModule::kParNumberOfInputs, 1, 8) = 0x07;  // one byte only
  Channel(CL_Sercos3IOModule::kParNumberOfOutputs, 16);            // no value
  Pointer(CL_Sercos3IOModule::kParModuleTypeCode, 4, 32)[0] = 0x44;
  CL_Sercos3IOModule m(Connector(), 1);
  EXPECT_EQ(m.GetNumberOfInputs(), 7);
  EXPECT_EQ(m.GetNumberOfOutputs(), 0);
  EXPECT_EQ(m.GetModuleTypeCode(), 0x44u);
  bool bExists = true;
  EXPECT_EQ(m.GetUINT32Parameter(0x12345, &bExists), 0u);
  EXPECT_FALSE(bExists);
  EXPECT_EQ(m.GetUINT32Parameter(CL_Sercos3IOModule::kParNumberOfOutputs, &bExists), 0u);
  EXPECT_TRUE(bExists);
  // Without the I/O manager nothing is found.
  m_drv->m_pIoMgr = nullptr;
  EXPECT_EQ(m.GetNumberOfInputs(), 0);
}

TEST_F(ModuleConfig, FunctionGroupsAreBoundedToTheirNumbers) {
  Value(CL_Sercos3IOModule::kParNumberOfFunctionGroups, 1279, 16);
  uint8_t* pucFirst = Pointer(0x10050 + 1, 4, 32);
  uint8_t* pucLast = Pointer(0x10050 + 1279, 4, 32);
  Pointer(0x10050 + 1280, 4, 32);
  Pointer(0x10050, 4, 32);
  CL_Sercos3IOModule m(Connector(), 1);
  EXPECT_EQ(m.GetNumberOfFunctionGroups(), 1279);
  EXPECT_EQ(m.GetModuleTypeCode(), 0u);  // the connector has none
  struct Case {
    uint16_t group;
    const void* ref;
  } const cases[] = {{0, nullptr}, {1, pucFirst}, {2, nullptr}, {1279, pucLast}, {1280, nullptr}, {0xFFFF, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(static_cast<const void*>(m.GetFunctionGroupRef(c.group)), c.ref);
  }
}

TEST_F(ModuleConfig, PhaseParameterRecordsAreClearedFirstAndBoundedByTheirIndex) {
  constexpr uint32_t kBase = CL_Sercos3IOModule::kParPhase3;
  Value(kBase, 2046, 32);
  uint8_t* pucInfo0 = Pointer(kBase + 1, 20, 160);
  uint8_t* pucData0 = Pointer(kBase + 2, 2, 16);
  uint8_t* pucInfoLast = Pointer(kBase + 2 * 2044 + 1, 20, 160);
  uint8_t* pucDataLast = Pointer(kBase + 2 * 2044 + 2, 2, 16);
  Pointer(kBase + 2 * 2045 + 1, 20, 160);
  Pointer(kBase + 2 * 2045 + 2, 2, 16);
  Pointer(kBase + 2 * 7 + 1, 20, 160);  // a record without its data
  CL_Sercos3IOModule m(Connector(), 1);
  EXPECT_EQ(m.GetNumberOfParameters(kBase), 2046u);
  EXPECT_EQ(m.GetNumberOfParameters(CL_Sercos3IOModule::kParPhase2), 0u);
  EXPECT_EQ(m.GetParameterStruct(nullptr, kBase, 0), -1);
  struct Case {
    uint32_t index;
    const void *info, *data;
  } const cases[] = {{0, pucInfo0, pucData0},
                     {2044, pucInfoLast, pucDataLast},
                     {2045, nullptr, nullptr},
                     {7, nullptr, nullptr},
                     {1, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    S_Sercos3IO_Parameter st;
    std::memset(&st, 0xA5, sizeof st);
    EXPECT_EQ(m.GetParameterStruct(&st, kBase, c.index), 0);
    EXPECT_EQ(static_cast<const void*>(st.pParameterInfo), c.index == 7 ? Made(6) : c.info);
    EXPECT_EQ(static_cast<const void*>(st.puwData), c.data);
  }
  // No slave: nothing to write, and the records stay as they were.
  EXPECT_EQ(m.WriteSercosParameter(nullptr, 2, kBase), 0);
  EXPECT_EQ(m.TasksPhase3(nullptr, 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(pucInfo0, pucInfo0 + 20), std::vector<uint8_t>(20, 0));
}

TEST(Sercos3SafeNode, ANewNodeAndItsSetters) {
  CL_Sercos3SafeNode n;
  const auto ExpectNew = [](const CL_Sercos3SafeNode& x) {
    EXPECT_FALSE(x.IsSafeNodeAvailable());
    EXPECT_EQ(x.GetSafeModuleID() | x.GetPDIN() | x.GetPDOUT() | x.GetSercosAddress() | x.GetSliceIndex(), 0u);
    EXPECT_EQ(x.GetSercosSlaveIndex(), -1);
    EXPECT_FALSE(x.IsConfigured());
  };
  ExpectNew(n);
  n.SetSafeNodeParameter(5, 6, 7, 8);
  n.SetSliceIndex(3);
  EXPECT_TRUE(n.IsSafeNodeAvailable());
  EXPECT_EQ(n.GetSafeModuleID(), 6u);
  EXPECT_EQ(n.GetPDIN(), 7u);
  EXPECT_EQ(n.GetPDOUT(), 8u);
  // A new place on the bus is not configured yet.
  n.SetConfigured(true);
  n.SetSercosAddress(7);
  EXPECT_FALSE(n.IsConfigured());
  n.SetConfigured(true);
  n.SetSercosSlaveIndex(2);
  EXPECT_FALSE(n.IsConfigured());
  n.SetConfigured(true);
  n.SetSliceIndex(4);
  EXPECT_TRUE(n.IsConfigured());
  EXPECT_EQ(n.GetSercosAddress(), 7);
  EXPECT_EQ(n.GetSercosSlaveIndex(), 2);
  n.RemoveSafeNodeParameter();
  ExpectNew(n);
}

// The safety identity is read at creation and again at the set-up; a
// module without a station's slave stops there, and one that is no safety
// module does nothing.
TEST_F(ModuleConfig, SafetyIdentityIsReadAgainAtTheSetUp) {
  uint8_t* pucLogic = Pointer(CL_Sercos3IOModule::kParSafeLogicID, 4, 32);
  Value(CL_Sercos3IOModule::kParSafeLogicID + 1, 0x10011, 32);  // read as 16 bits
  Value(CL_Sercos3IOModule::kParSafeLogicID + 2, 4, 16);
  Value(CL_Sercos3IOModule::kParSafeLogicID + 3, 2, 16);
  CL_Sercos3IOModule none(Connector(), 3);
  EXPECT_FALSE(none.SafeNode().IsSafeNodeAvailable());
  EXPECT_EQ(none.SafeNode().GetSliceIndex(), 3);
  pucLogic[0] = 9;
  none.writeModuleConfiguration(nullptr, 0);
  EXPECT_FALSE(none.SafeNode().IsSafeNodeAvailable());  // no safety module: not read again

  CL_Sercos3IOModule m(Connector(), 2);
  EXPECT_EQ(m.SafeNode().GetSafeLogicID(), 9u);
  EXPECT_EQ(m.SafeNode().GetSafeModuleID(), 0x11u);
  EXPECT_EQ(m.SafeNode().GetPDIN(), 4u);
  EXPECT_EQ(m.SafeNode().GetPDOUT(), 2u);
  pucLogic[0] = 12;
  m.writeModuleConfiguration(nullptr, 0);
  EXPECT_EQ(m.SafeNode().GetSafeLogicID(), 12u);
  EXPECT_EQ(m.SafeNode().GetSercosSlaveIndex(), -1);
  EXPECT_EQ(m.SafeNode().GetSercosAddress(), 0);
}

}  // namespace
