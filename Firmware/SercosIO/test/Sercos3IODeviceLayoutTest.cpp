// A Sercos III I/O station lays out its modules from its connector in a
// downloaded I/O configuration (a double of the configuration with the
// I/O manager's own look-ups): module numbers over the station, each
// channel's bit offset in its parameter, the connection lengths, the
// check word over the type codes that asks for a reset when the list
// changes, and the channels that do not fit the data area left unmapped.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "CmpOrimImports.h"
#include "CmpOrimTestDoubles.h"
#include "GlobalDebug.h"
#include "ModuleConnector.h"
#include "Sercos3IODevice.h"

namespace {

constexpr RTS_UI32 kInputs = CL_Sercos3IOModule::kParNumberOfInputs;
constexpr RTS_UI32 kOutputs = CL_Sercos3IOModule::kParNumberOfOutputs;
constexpr RTS_UI32 kStationDriver = 0x1234;

// One module: its input and output channels' bit lengths, its type code.
struct ModuleSpec {
  std::vector<RTS_UI16> vInputs;
  std::vector<RTS_UI16> vOutputs;
  uint64_t ullTypeCode = 0;
};

class StationLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pBefore = g_pCIoDrvOrim;
    m_pIoMgrBefore = pICmpIoMgr;
    m_drv = std::make_unique<orimtest::DrvDouble>();
    m_drv->m_pIoMgr = &m_ioMgr;
    m_drv->m_pConfig = &m_cfg;
    pICmpIoMgr = &m_ioMgr;
    m_iStation = m_cfg.Add(0x808C);
    m_cfg.C(m_iStation)->hIoDrv = kStationDriver;
    m_cfg.Add(0xC08C, m_iStation);  // the station's own bus: no modules there
  }
  void TearDown() override {
    m_drv.reset();
    g_pCIoDrvOrim = m_pBefore;
    pICmpIoMgr = m_pIoMgrBefore;
  }
  int Group() { return m_cfg.Add(CL_Sercos3IODevice::kConnectorModuleGroup, m_iStation); }
  int Module(int iGroup, const ModuleSpec& spec) {
    const int i = m_cfg.Add(CL_Sercos3IODevice::kConnectorModule, iGroup);
    Channels(i, kInputs, spec.vInputs);
    Channels(i, kOutputs, spec.vOutputs);
    m_dqCodes.push_back(spec.ullTypeCode);
    m_cfg.AddPointer(i, CL_Sercos3IOModule::kParModuleTypeCode, &m_dqCodes.back(), 64);
    return i;
  }
  void Channels(int i, RTS_UI32 ulBase, const std::vector<RTS_UI16>& vLens) {
    if (vLens.empty()) return;
    m_cfg.Pars(i).push_back(IoConfigParameter{ulBase, static_cast<RTS_UI32>(vLens.size()), 4, 16, PVF_VALUE, 0});
    for (size_t n = 0; n < vLens.size(); n++)
      m_cfg.Pars(i).push_back(IoConfigParameter{ulBase + static_cast<RTS_UI32>(n + 1), 0, 4, vLens[n], 0, 0xDEAD});
    m_cfg.Fix(i);
  }
  RTS_UI32 Offset(int iModule, RTS_UI32 ulId) {
    return ::IoMgrConfigGetParameter(m_cfg.C(iModule), ulId)->dwDriverSpecific;
  }
  CL_Sercos3IODevice& Station() {
    if (!m_pDevice) {
      m_pDevice = std::make_unique<CL_Sercos3IODevice>(S_LogicalAddress{0x808C, 0, 0}, 0, nullptr, 1);
      m_pDevice->m_pConnector = m_cfg.C(m_iStation);
    }
    return *m_pDevice;
  }

  orimtest::Config m_cfg{512};
  std::deque<uint64_t> m_dqCodes;
  sercosiotest::IoMgr m_ioMgr;
  std::unique_ptr<orimtest::DrvDouble> m_drv;
  std::unique_ptr<CL_Sercos3IODevice> m_pDevice;
  CL_IoDrvOrim* m_pBefore = nullptr;
  ICmpIoMgr* m_pIoMgrBefore = nullptr;
  int m_iStation = -1;
};

// Every channel starts on a byte and takes whole bytes; the lengths are
// the words and the data bytes, even.
TEST_F(StationLayout, ChannelOffsetsBitsAndConnectionLengths) {
  struct Case {
    const char* pcName;
    std::vector<ModuleSpec> vModules;
    std::vector<RTS_UI32> vInOffsets, vOutOffsets;  // in module order, channel order
    uint32_t ulInBits, ulOutBits;
    uint16_t uwAT, uwMDT;
  };
  const Case cases[] = {
      {"inputs 3, 16, 1", {{{3, 16, 1}, {}, 1}}, {0, 8, 24}, {}, 32, 0, 8, 4},
      {"two modules of one 5-bit input", {{{5}, {}, 1}, {{5}, {}, 2}}, {0, 8}, {}, 16, 0, 6, 4},
      {"one 8-bit output", {{{}, {8}, 1}}, {}, {0}, 0, 8, 4, 6},
      {"two 1-bit outputs", {{{}, {1, 1}, 1}}, {}, {0, 8}, 0, 16, 4, 6},
      {"both directions", {{{12}, {4}, 1}, {{1}, {9, 8}, 2}}, {0, 16}, {0, 8, 24}, 24, 32, 8, 8},
      {"no module", {}, {}, {}, 0, 0, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    TearDown();
    m_pDevice.reset();
    m_cfg = orimtest::Config(512);
    m_dqCodes.clear();
    SetUp();
    const int iGroup = Group();
    std::vector<int> vModules;
    for (const ModuleSpec& m : c.vModules) vModules.push_back(Module(iGroup, m));
    ASSERT_EQ(Station().LayOutModules(), 0);
    EXPECT_EQ(Station().GetNumberOfModules(), c.vModules.size());
    std::vector<RTS_UI32> vIn, vOut;
    for (size_t m = 0; m < vModules.size(); m++) {
      for (size_t n = 1; n <= c.vModules[m].vInputs.size(); n++) vIn.push_back(Offset(vModules[m], kInputs + n));
      for (size_t n = 1; n <= c.vModules[m].vOutputs.size(); n++) vOut.push_back(Offset(vModules[m], kOutputs + n));
    }
    EXPECT_EQ(vIn, c.vInOffsets);
    EXPECT_EQ(vOut, c.vOutOffsets);
    EXPECT_EQ(Station().m_ulNumberOfInputBits, c.ulInBits);
    EXPECT_EQ(Station().m_ulNumberOfOutputBits, c.ulOutBits);
    EXPECT_EQ(Station().m_uwByteSizeInputConnection, c.uwAT);
    EXPECT_EQ(Station().m_uwByteSizeOutputConnection, c.uwMDT);
  }
}

// Modules are numbered over the whole station, group after group, and
// routed to the station's driver; children of other types are passed
// over, and a station without its connector has no modules.
TEST_F(StationLayout, ModulesOfEveryGroupNumberedOverTheStation) {
  const int g1 = Group();
  const int m1 = Module(g1, {{8}, {}, 1});
  const int m2 = Module(g1, {{8}, {}, 2});
  const int iOther = m_cfg.Add(0x1234, g1);  // not a module
  const int iStray = m_cfg.Add(0x99, m_iStation);  // not a group: its module is not the station's
  const int mStray = Module(iStray, {{8}, {}, 9});
  const int g2 = Group();
  const int m3 = Module(g2, {{8}, {}, 3});
  ASSERT_EQ(Station().LayOutModules(), 0);
  ASSERT_EQ(Station().GetNumberOfModules(), 3u);
  const int aiModules[] = {m1, m2, m3};
  for (uint32_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    CL_Sercos3IOModule* pModule = Station().GetModule(i);
    ASSERT_NE(pModule, nullptr);
    EXPECT_EQ(pModule->Connector(), m_cfg.C(aiModules[i]));
    EXPECT_EQ(pModule->SafeNode().GetSliceIndex(), i + 1);
    EXPECT_EQ(m_cfg.C(aiModules[i])->hIoDrv, kStationDriver);
    EXPECT_EQ(Offset(aiModules[i], kInputs + 1), 8 * i);
  }
  EXPECT_EQ(Station().GetModule(3), nullptr);
  EXPECT_EQ(m_cfg.C(iOther)->hIoDrv, 0u);
  EXPECT_EQ(m_cfg.C(mStray)->hIoDrv, 0u);
  EXPECT_EQ(Offset(mStray, kInputs + 1), 0xDEADu);

  Station().m_pConnector = nullptr;
  ASSERT_EQ(Station().LayOutModules(), 0);
  EXPECT_EQ(Station().GetNumberOfModules(), 0u);
  EXPECT_EQ(Station().m_ulNumberOfInputBits, 0u);
  EXPECT_EQ(Station().m_uwByteSizeInputConnection, 4);
  EXPECT_EQ(Station().m_uwByteSizeOutputConnection, 4);
}

// The first list sets the check word without a reset; the same list
// again keeps it; the same modules in another order ask for a reset.
TEST_F(StationLayout, AChangedListOfTypeCodesAsksForAReset) {
  const int iGroup = Group();
  Module(iGroup, {{8}, {}, 0x0000002200000003ull});
  const int iSecond = Module(iGroup, {{}, {8}, 0x21});
  g_pCIoDrvOrim->m_bResetRelevant = false;
  ASSERT_EQ(Station().LayOutModules(), 0);
  const uint32_t ulFirst = Station().m_ulModuleListCheck;
  EXPECT_NE(ulFirst, 0u);
  EXPECT_FALSE(g_pCIoDrvOrim->m_bResetRelevant);
  ASSERT_EQ(Station().LayOutModules(), 0);
  EXPECT_EQ(Station().m_ulModuleListCheck, ulFirst);
  EXPECT_FALSE(g_pCIoDrvOrim->m_bResetRelevant);

  // The same two codes, swapped.
  std::swap(m_dqCodes[0], m_dqCodes[1]);
  ASSERT_EQ(Station().LayOutModules(), 0);
  EXPECT_NE(Station().m_ulModuleListCheck, ulFirst);
  EXPECT_TRUE(g_pCIoDrvOrim->m_bResetRelevant);
  EXPECT_EQ(Station().GetModule(1)->GetModuleTypeCode(), 0x0000002200000003ull);
  EXPECT_EQ(Station().GetModule(1)->Connector(), m_cfg.C(iSecond));

  // Emptied: a change as well.
  g_pCIoDrvOrim->m_bResetRelevant = false;
  Station().m_pConnector = nullptr;
  ASSERT_EQ(Station().LayOutModules(), 0);
  EXPECT_EQ(Station().m_ulModuleListCheck, 0u);
  EXPECT_TRUE(g_pCIoDrvOrim->m_bResetRelevant);
}

// Safety modules are those with a safety logic id.
TEST_F(StationLayout, SafetyModulesCounted) {
  const int iGroup = Group();
  Module(iGroup, {{8}, {}, 1});
  const int iSafe = Module(iGroup, {{8}, {}, 2});
  m_cfg.Pars(iSafe).push_back(IoConfigParameter{CL_Sercos3IOModule::kParSafeLogicID, 7, 4, 32, PVF_VALUE, 0});
  m_cfg.Fix(iSafe);
  ASSERT_EQ(Station().LayOutModules(), 0);
  EXPECT_EQ(Station().m_uwNumberOfSafetyModules, 1);
}

// 200 modules of 64 input bits: those that end inside the 1500 data bytes
// are mapped, the others get an offset beyond the data that the channel
// copy refuses, the length stops at the image, and no copy writes past it.
TEST_F(StationLayout, ChannelsBeyondTheDataAreaStayUnmapped) {
  const int iGroup = Group();
  std::vector<int> vModules;
  for (int i = 0; i < 200; i++) vModules.push_back(Module(iGroup, {{64}, {}, static_cast<uint64_t>(i + 1)}));
  ASSERT_EQ(Station().LayOutModules(), 0);
  ASSERT_EQ(Station().GetNumberOfModules(), 200u);
  EXPECT_EQ(Station().m_uwByteSizeInputConnection, 1504);
  EXPECT_EQ(Station().m_uwByteSizeOutputConnection, 4);

  // The image's data area with guard bytes behind it.
  std::vector<uint8_t> vImage(CL_Sercos3IODevice::kDataBytes + 16, 0);
  Station().m_pucATData = vImage.data();
  Station().m_ulATDataBytes = CL_Sercos3IODevice::kDataBytes;
  std::memset(vImage.data(), 0x5A, CL_Sercos3IODevice::kDataBytes);
  const size_t nMapped = CL_Sercos3IODevice::kDataBytes / 8;  // 187 modules end inside
  for (size_t m = 0; m < vModules.size(); m++) {
    SCOPED_TRACE(m);
    const RTS_UI32 ul = Offset(vModules[m], kInputs + 1);
    uint8_t aucIec[8] = {};
    const int32_t r = Station().InBitCopy(aucIec, 0, static_cast<uint16_t>(ul & 0xFFFFu), 64);
    if (m < nMapped) {
      EXPECT_EQ(ul, 64u * m);
      EXPECT_EQ(r, 0);
      EXPECT_EQ(aucIec[7], 0x5A);
    } else {
      EXPECT_EQ(ul, CL_Sercos3IODevice::kUnmappedOffset);
      EXPECT_EQ(r, CL_Sercos3ProcessData::kErrOutsideData);
      const uint8_t aucOut[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      Station().m_pucMDTData = vImage.data();
      Station().m_ulMDTDataBytes = CL_Sercos3IODevice::kDataBytes;
      EXPECT_EQ(Station().OutBitCopy(aucOut, 0, static_cast<uint16_t>(ul & 0xFFFFu), 64),
                CL_Sercos3ProcessData::kErrOutsideData);
    }
  }
  for (size_t i = CL_Sercos3IODevice::kDataBytes; i < vImage.size(); i++) EXPECT_EQ(vImage[i], 0) << i;
}

// The shell's debug words switch the global log and the station's level.
TEST(StationDebug, ShellWordsSetTheStationsLevel) {
  const bool bBefore = CL_GlobalDebug::m_bGlobalDebug;
  struct Case {
    int (*fn)();
    bool bOn;
    int iLevel;
  } const cases[] = {{Sercos3IODeviceDebugLowOn, true, 8}, {Sercos3IODeviceDebugOff, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(), 0);
    EXPECT_EQ(CL_GlobalDebug::m_bGlobalDebug, c.bOn);
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(108, 1), c.iLevel);
  }
  CL_GlobalDebug::SetGlobalDebug(bBefore);
}

}  // namespace
