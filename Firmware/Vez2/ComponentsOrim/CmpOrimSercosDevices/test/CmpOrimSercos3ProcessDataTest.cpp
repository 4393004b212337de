// The process data of the I/O station's and the safety controller's
// components on the base's doubles: instances made at CH_INIT_COMM for
// the connectors of a test configuration, with test objects of both
// classes holding 64 bytes of input and output data; the copy of the
// I/O manager's maps, the safety controller's channel offsets, the
// mapping update and the station's refusal of parameters by id.
#include "Sercos3IODevice.h"
#include "Sercos3SafePLC.h"
#include "SercosSlave.h"
// Behind the firmware's headers: the runtime's result macros.
#include "CmpOrimSercosDevices.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "CmpOrimTestDoubles.h"
#include "SercosSlaveTestSupport.h"
#include "kernelHost.h"

using namespace orimtest;

namespace {

constexpr size_t kDataBytes = 64;
constexpr RTS_UI16 kStationType = 0x808C;
constexpr RTS_UI16 kSafetyType = 0x8094;

template <class Base>
class TestDevice final : public Base {
 public:
  explicit TestDevice(S_LogicalAddress st) : Base(st, 0xE6, nullptr, 1) {
    m_aucAT.fill(0);
    m_aucMDT.fill(0);
    this->m_pucATData = m_aucAT.data();
    this->m_ulATDataBytes = kDataBytes;
    this->m_pucMDTData = m_aucMDT.data();
    this->m_ulMDTDataBytes = kDataBytes;
  }
  int32_t UpdateConfiguration() override {
    m_nUpdates++;
    return Base::UpdateConfiguration();
  }
  std::array<uint8_t, kDataBytes> m_aucAT{}, m_aucMDT{};
  int m_nUpdates = 0;
};
using Station = TestDevice<CL_Sercos3IODevice>;
using Safety = TestDevice<CL_Sercos3SafePLC>;

std::vector<CL_Kel7ObjMitPar*>& Made() {
  static std::vector<CL_Kel7ObjMitPar*> v;
  return v;
}
CL_Kel7ObjMitPar* NewStation(S_LogicalAddress st) {
  Made().push_back(new Station(st));
  return Made().back();
}
CL_Kel7ObjMitPar* NewSafety(S_LogicalAddress st) {
  Made().push_back(new Safety(st));
  return Made().back();
}

// A driver that answers no I/O driver interface.
struct NoIoDrv final : public CmpStubObject<ICmpEventCallback, ITFID_ICmpEventCallback> {
  void IEventCallback(EventParam*) override {}
};
// A driver whose information has no object, and one without information.
struct InfoDrv final : public IoDrvStub {
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override {
    *ppInfo = m_bInfo ? &m_info : nullptr;
    return ERR_OK;
  }
  bool m_bInfo = true;
  IoDrvInfo m_info{};
};

class CmpOrimSercos3ProcessData : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    m_providers.pIoMgr = &m_ioMgr;
    m_providers.pEventMgr = &m_evt;
    m_providers.pCM = &m_cm;
    m_pfnSavedStation = CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3IODevice;
    m_pfnSavedSafety = CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3SafePLC;
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3IODevice = NewStation;
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3SafePLC = NewSafety;
    m_iec.fill(0xA5);
  }
  void TearDown() override {
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3IODevice = m_pfnSavedStation;
    CL_CmpOrimSercosDeviceNeighbours::m_pfnNewSercos3SafePLC = m_pfnSavedSafety;
    for (auto& e : m_cm.m_vInstances) {
      auto* pDrv = static_cast<ICmpIoDrv*>(e.p->QueryInterface(e.p, ITFID_ICmpIoDrv, nullptr));
      pDrv->IIoDrvDelete(nullptr);
    }
    // The controller never frees its objects; the test does.
    host::runInTaskFn([] {
      for (CL_Kel7ObjMitPar* p : Made()) delete p;
    });
    Made().clear();
  }

  // A fresh configuration without instances, for the next case.
  void Reset() {
    TearDown();
    m_cfg = Config();
    m_cm.m_vInstances.clear();
    m_vMaps.clear();
    m_vvChannels.clear();
    SetUp();
  }
  // Room for the parameters a case adds: the channel maps point at them.
  int Room(int i) {
    m_cfg.Pars(i).reserve(256);
    m_cfg.Fix(i);
    return i;
  }
  // n device connectors of the type, each with its own 0xC0xx connector
  // below it; the index of the first own connector.
  std::vector<int> Devices(RTS_UI16 usType, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) {
      const int iDevice = Room(m_cfg.Add(usType, -1, i));
      v.push_back(Room(m_cfg.Add(static_cast<RTS_UI16>(usType | 0xC000), iDevice)));
    }
    return v;
  }
  // Loads the component and makes its instances for the configuration.
  void Start(PF_COMPONENT_ENTRY pfEntry) {
    const INIT_STRUCT s = m_providers.Load(pfEntry);
    RTS_RESULT r = ERR_FAILED;
    host::runInTaskFn([&] { r = s.pfHookFunction(CH_INIT_COMM, 0, 0); });
    ASSERT_EQ(ERR_OK, r);
  }
  ICmpIoDrv* Drv(size_t i) {
    IBase* p = m_cm.m_vInstances.at(i).p;
    auto* pDrv = static_cast<ICmpIoDrv*>(p->QueryInterface(p, ITFID_ICmpIoDrv, nullptr));
    p->Release(p);
    return pDrv;
  }
  template <class Device>
  Device* Dev(size_t i) {
    return dynamic_cast<Device*>(Made().at(i));
  }

  // A channel parameter of a connector: its place in the device data.
  IoConfigParameter* Parameter(int iConnector, RTS_UI32 ulId, RTS_UI32 ulDriverSpecific) {
    m_cfg.AddPointer(iConnector, ulId, &m_ulDummyValue, 32);
    m_cfg.Pars(iConnector).back().dwDriverSpecific = ulDriverSpecific;
    return &m_cfg.Pars(iConnector).back();
  }
  // One connector map of the connector with its channels (parameters
  // fixed before the maps are made: their records must not move).
  void Map(int iConnector, std::vector<IoConfigChannelMap> vChannels) {
    m_vvChannels.push_back(std::move(vChannels));
    IoConfigConnectorMap m{};
    m.pConnector.set(m_cfg.C(iConnector));
    m.dwNumOfChannels = static_cast<RTS_UI32>(m_vvChannels.back().size());
    m.pChannelMapList.set(m_vvChannels.back().empty() ? nullptr : m_vvChannels.back().data());
    m_vMaps.push_back(m);
  }
  IoConfigChannelMap Channel(IoConfigParameter* pPar, RTS_UI16 uwIecBit, RTS_UI16 uwBits, RTS_UI16 uwParBit = 0) {
    IoConfigChannelMap c{};
    c.pParameter.set(pPar);
    EXPECT_TRUE(c.pbyIecAddress.set(m_iec.data()));
    c.wParameterBitOffset = uwParBit;
    c.wIecAddressBitOffset = uwIecBit;
    c.wSize = uwBits;
    return c;
  }

  DriverInstancesCM m_cm;
  IoMgrDouble m_ioMgr;
  EventDouble m_evt;
  Config m_cfg;
  DrvDouble m_drv;
  ImportProviders m_providers;
  PF_CMP_ORIM_DEVICE_NEW m_pfnSavedStation = nullptr, m_pfnSavedSafety = nullptr;
  RTS_UI32 m_ulDummyValue = 0;
  std::vector<std::vector<IoConfigChannelMap>> m_vvChannels;
  std::vector<IoConfigConnectorMap> m_vMaps;
  std::array<uint8_t, 16> m_iec{};
};

}  // namespace

// ---- the copy ---------------------------------------------------------------------------

TEST_F(CmpOrimSercos3ProcessData, NoListOrNoCountCopiesNothing) {
  const std::vector<int> v = Devices(kStationType, 1);
  Start(CmpOrimSercos3IODevice__Entry);
  IoConfigParameter* p = Parameter(v[0], 0x100, 0);
  Map(v[0], {Channel(p, 0, 8)});
  Dev<Station>(0)->m_aucAT[0] = 0x3C;
  struct Case {
    const char* pcName;
    bool bList;
    int nCount;
    RTS_RESULT r;
  } cases[] = {
      {"null list", false, 1, ERR_PARAMETER}, {"count 0", true, 0, ERR_PARAMETER}, {"count -1", true, -1, ERR_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    IoConfigConnectorMap* pMaps = c.bList ? m_vMaps.data() : nullptr;
    EXPECT_EQ(c.r, Drv(0)->IIoDrvReadInputs(pMaps, c.nCount));
    EXPECT_EQ(c.r, Drv(0)->IIoDrvWriteOutputs(pMaps, c.nCount));
    EXPECT_EQ(0xA5, m_iec[0]);
    EXPECT_EQ(0, Dev<Station>(0)->m_aucMDT[0]);
  }
}

// The device is found per map through its own connector: one list with
// the maps of two instances copies each to its own object, in both
// components and both directions.
TEST_F(CmpOrimSercos3ProcessData, MapsOfTwoInstancesReachTheirOwnObjects) {
  struct Case {
    const char* pcName;
    RTS_UI16 usType;
    PF_COMPONENT_ENTRY pfEntry;
  } cases[] = {{"I/O station", kStationType, CmpOrimSercos3IODevice__Entry},
               {"safety controller", kSafetyType, CmpOrimSercos3SafePLC__Entry}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    Reset();
    const std::vector<int> v = Devices(c.usType, 2);
    Start(c.pfEntry);
    ASSERT_EQ(2u, Made().size());
    // Instance 0 at its device byte 1, instance 1 at its device bit 3.
    IoConfigParameter* p0 = Parameter(v[0], 0x2000001, 8);
    IoConfigParameter* p1 = Parameter(v[1], 0x2000001, 3);
    Map(v[0], {Channel(p0, 0, 8)});
    Map(v[1], {Channel(p1, 8, 8)});
    auto* pD0 = dynamic_cast<CL_Sercos3ProcessData*>(Made()[0]);
    auto* pD1 = dynamic_cast<CL_Sercos3ProcessData*>(Made()[1]);
    ASSERT_NE(nullptr, pD0);
    ASSERT_NE(nullptr, pD1);
    pD0->m_pucATData[1] = 0x11;
    pD1->m_pucATData[0] = 0x10;  // bits 3 to 10: 0x02
    pD1->m_pucATData[1] = 0x04;  // bit 10 set: 0x82
    EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvReadInputs(m_vMaps.data(), 2));
    EXPECT_EQ(0x11, m_iec[0]);
    EXPECT_EQ(0x82, m_iec[1]);
    m_iec[0] = 0x5A;
    m_iec[1] = 0x01;
    EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvWriteOutputs(m_vMaps.data(), 2));
    EXPECT_EQ(0x5A, pD0->m_pucMDTData[1]);
    EXPECT_EQ(0x00, pD0->m_pucMDTData[0]);
    EXPECT_EQ(0x08, pD1->m_pucMDTData[0]);
    EXPECT_EQ(0x00, pD1->m_pucMDTData[1]);
  }
}

// A map whose driver gives no object is passed over; the maps after it
// are still copied.
TEST_F(CmpOrimSercos3ProcessData, MapsWithoutDeviceAreSkipped) {
  const std::vector<int> v = Devices(kStationType, 1);
  Start(CmpOrimSercos3IODevice__Entry);
  // Static: a connector holds its driver in 32 bits.
  static NoIoDrv noIoDrv;
  static InfoDrv noInfo, noObject;
  noInfo.m_bInfo = false;
  struct Case {
    const char* pcName;
    IBase* pDriver;
  } cases[] = {{"no I/O driver interface", &noIoDrv},
               {"no driver information", static_cast<ICmpIoDrv*>(&noInfo)},
               {"no object", static_cast<ICmpIoDrv*>(&noObject)},
               {"no driver", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    m_vMaps.clear();
    m_vvChannels.clear();
    m_iec.fill(0xA5);
    const int iOther = Room(m_cfg.Add(0x48));
    ASSERT_TRUE(Addr32From(c.pDriver, &m_cfg.C(iOther)->hIoDrv));
    IoConfigParameter* pOther = Parameter(iOther, 0x100, 0);
    IoConfigParameter* pOwn = Parameter(v[0], 0x100, 0);
    Map(iOther, {Channel(pOther, 0, 8)});
    Map(v[0], {});
    Map(v[0], {Channel(pOwn, 8, 8)});
    Dev<Station>(0)->m_aucAT[0] = 0x77;
    EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvReadInputs(m_vMaps.data(), 3));
    EXPECT_EQ(0xA5, m_iec[0]);
    EXPECT_EQ(0x77, m_iec[1]);
  }
  EXPECT_EQ(0, noIoDrv.m_iStubRefs);
  EXPECT_EQ(0, noInfo.m_iStubRefs);
  EXPECT_EQ(0, noObject.m_iStubRefs);
}

// The station ends the call at a channel without parameter; the safety
// controller passes over it and over channels without place.
TEST_F(CmpOrimSercos3ProcessData, ChannelsWithoutParameterOrPlace) {
  struct Case {
    const char* pcName;
    RTS_UI16 usType;
    PF_COMPONENT_ENTRY pfEntry;
    RTS_RESULT r;
    uint8_t aucIec[4];  // after the read
  } cases[] = {
      // Map 1 copied; map 2's first channel copied, then the call ends.
      {"I/O station", kStationType, CmpOrimSercos3IODevice__Entry, 0x14, {0x01, 0x02, 0xA5, 0xA5}},
      {"safety controller", kSafetyType, CmpOrimSercos3SafePLC__Entry, ERR_OK, {0x01, 0x02, 0xA5, 0x04}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    Reset();
    const std::vector<int> v = Devices(c.usType, 1);
    Start(c.pfEntry);
    IoConfigParameter* pA = Parameter(v[0], 0x2000001, 0);
    IoConfigParameter* pB = Parameter(v[0], 0x2000002, 8);
    IoConfigParameter* pNoPlace = Parameter(v[0], 0x2000003, 0xFFFFFFFF);
    IoConfigParameter* pC = Parameter(v[0], 0x2000004, 16);
    Map(v[0], {Channel(pA, 0, 8)});
    Map(v[0], {Channel(pB, 8, 8), Channel(nullptr, 16, 8), Channel(pNoPlace, 16, 8), Channel(pC, 24, 8)});
    auto* pD = dynamic_cast<CL_Sercos3ProcessData*>(Made()[0]);
    pD->m_pucATData[0] = 0x01;
    pD->m_pucATData[1] = 0x02;
    pD->m_pucATData[2] = 0x04;
    pD->m_pucATData[0xFF / 8] = 0x80;
    EXPECT_EQ(c.r, Drv(0)->IIoDrvReadInputs(m_vMaps.data(), 2));
    EXPECT_EQ(0, std::memcmp(c.aucIec, m_iec.data(), 4));
  }
}

// Offsets from the configuration may point past the device data: such a
// channel moves nothing on either side and is reported once until the
// next configuration.
TEST_F(CmpOrimSercos3ProcessData, ChannelPastTheDeviceDataIsRefusedAndReportedOnce) {
  struct Case {
    const char* pcName;
    RTS_UI16 usType;
    PF_COMPONENT_ENTRY pfEntry;
    int iDebugModule;
  } cases[] = {{"I/O station", kStationType, CmpOrimSercos3IODevice__Entry, 109},
               {"safety controller", kSafetyType, CmpOrimSercos3SafePLC__Entry, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    Reset();
    const std::vector<int> v = Devices(c.usType, 1);
    Start(c.pfEntry);
    // Device bit 8000 on 64 bytes (512 bits): 7990 + 10 from the map.
    IoConfigParameter* p = Parameter(v[0], 0x2000001, 7990);
    Map(v[0], {Channel(p, 0, 16, 10)});
    auto* pD = dynamic_cast<CL_Sercos3ProcessData*>(Made()[0]);
    std::memset(pD->m_pucMDTData, 0x5A, kDataBytes);
    std::memset(pD->m_pucATData, 0x3C, kDataBytes);
    slavetest::DebugLines debug;
    CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(c.iDebugModule), 1, 1);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvReadInputs(m_vMaps.data(), 1));
      EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvWriteOutputs(m_vMaps.data(), 1));
    }
    std::array<uint8_t, 16> iec;
    iec.fill(0xA5);
    EXPECT_EQ(iec, m_iec);
    for (size_t i = 0; i < kDataBytes; i++) {
      ASSERT_EQ(0x5A, pD->m_pucMDTData[i]) << i;
      ASSERT_EQ(0x3C, pD->m_pucATData[i]) << i;
    }
    std::vector<std::string> vLines = debug.Lines();
    ASSERT_EQ(1u, vLines.size());
    EXPECT_EQ(
        "channel of parameter 0x2000001 not copied: device bits 8000 to 8015 lie outside the input data (64 "
        "bytes)\n",
        vLines[0]);
    // A new configuration: reported again.
    EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvUpdateConfiguration(m_cfg.List(), m_cfg.Count()));
    EXPECT_EQ(ERR_OK, Drv(0)->IIoDrvWriteOutputs(m_vMaps.data(), 1));
    vLines = debug.Lines();
    ASSERT_EQ(1u, vLines.size());
    EXPECT_NE(std::string::npos, vLines[0].find("outside the output data")) << vLines[0];
    CL_GlobalDebug::SetModuleLevel(static_cast<unsigned char>(c.iDebugModule), 1, 0);
  }
}

// ---- the configuration update ---------------------------------------------------------------

// With a list, a count above 0 and an object: the object's own update,
// at CH_INIT_COMM and at every apply.
TEST_F(CmpOrimSercos3ProcessData, ConfigurationUpdateReachesTheObject) {
  const std::vector<int> vStation = Devices(kStationType, 1);
  const std::vector<int> vSafety = Devices(kSafetyType, 1);
  Start(CmpOrimSercos3IODevice__Entry);
  Start(CmpOrimSercos3SafePLC__Entry);
  ASSERT_EQ(2u, Made().size());
  Station* pStation = Dev<Station>(0);
  Safety* pSafety = Dev<Safety>(1);
  EXPECT_EQ(1, pStation->m_nUpdates);
  EXPECT_EQ(1, pSafety->m_nUpdates);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(ERR_OK, Drv(i)->IIoDrvUpdateConfiguration(m_cfg.List(), m_cfg.Count()));
    EXPECT_EQ(ERR_OK, Drv(i)->IIoDrvUpdateConfiguration(m_cfg.List(), 0));
    EXPECT_EQ(ERR_OK, Drv(i)->IIoDrvUpdateConfiguration(nullptr, m_cfg.Count()));
  }
  EXPECT_EQ(2, pStation->m_nUpdates);
  EXPECT_EQ(2, pSafety->m_nUpdates);
  // The connectors stay bound to their instances.
  EXPECT_NE(0u, m_cfg.C(vStation[0])->hIoDrv);
  EXPECT_NE(0u, m_cfg.C(vSafety[0])->hIoDrv);
}

// ---- the safety controller's channel offsets -----------------------------------------------

namespace {

struct OffsetsCase {
  const char* pcName;
  std::vector<std::pair<RTS_UI32, RTS_UI32>> vCounts;  // id, value (32 bits held)
  std::vector<RTS_UI32> vIds;
  std::vector<RTS_UI32> vOffsets;  // per id, after the assignment
};

}  // namespace

TEST_F(CmpOrimSercos3ProcessData, SafetyChannelOffsetsArePackedPerBlock) {
  const std::vector<OffsetsCase> cases = {
      {"group 1 exhausted, group 3 after it",
       {{220, 2}, {221, 0}, {222, 1}, {223, 0}, {224, 0}},
       {0x2000001, 0x2000002, 0x2000003, 0x200002D},
       {0, 8, 0xFFFFFFFF, 16}},
      {"a second group-3 id beyond its count",
       {{220, 2}, {222, 1}},
       {0x2000001, 0x2000002, 0x200002D, 0x200002E},
       {0, 8, 16, 0xFFFFFFFF}},
      {"block 2 starts again at 0",
       {{220, 1}, {225, 1}, {226, 1}},
       {0x2000001, 0x2000078, 0x2000079, 0x2000078 + 12},
       {0, 0, 0xFFFFFFFF, 8}},
      {"parameter 222 missing: group 3 gets no place",
       {{220, 1}, {223, 5}},
       {0x200002D, 0x200002E, 0x2000001, 0x2000001 + 74},
       {0xFFFFFFFF, 0xFFFFFFFF, 0, 8}},
      {"groups 4 and 5 are 16 and 32 bits wide",
       {{223, 1}, {224, 2}},
       {0x2000001 + 74, 0x2000001 + 104, 0x2000001 + 118},
       {0, 16, 48}},
      // A 16-bit count is read as 16 bits: the upper word of its value is
      // not part of it.
      {"a 16-bit count holding more bits", {{222, 0x00050001}}, {0x200002D, 0x200002E}, {0, 0xFFFFFFFF}},
  };
  for (const OffsetsCase& c : cases) {
    SCOPED_TRACE(c.pcName);
    Reset();
    const std::vector<int> v = Devices(kSafetyType, 1);
    const int iDevice = v[0] - 1;  // the 0x8094 connector carries the parameters
    std::vector<RTS_UI32> vValues(c.vCounts.size() + 1);
    for (size_t i = 0; i < c.vCounts.size(); i++) {
      vValues[i] = c.vCounts[i].second;
      m_cfg.AddPointer(iDevice, c.vCounts[i].first, &vValues[i], 32);
    }
    for (RTS_UI32 ulId : c.vIds) m_cfg.AddPointer(iDevice, ulId, &m_ulDummyValue, 8);
    // A parameter outside both blocks keeps its word.
    m_cfg.AddPointer(iDevice, 0x20000EF, &m_ulDummyValue, 8);
    m_cfg.Pars(iDevice).back().dwDriverSpecific = 0x1234;
    Start(CmpOrimSercos3SafePLC__Entry);
    for (size_t i = 0; i < c.vIds.size(); i++) {
      IoConfigParameter* p = ::IoMgrConfigGetParameter(m_cfg.C(iDevice), c.vIds[i]);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(c.vOffsets[i], p->dwDriverSpecific) << Hex(c.vIds[i]);
    }
    EXPECT_EQ(0x1234u, ::IoMgrConfigGetParameter(m_cfg.C(iDevice), 0x20000EF)->dwDriverSpecific);
  }
}

// A safety connector without its own connector below it is left to
// another driver (in talo4 the ORIM driver, which takes the parameters'
// words as addresses): its words stay as they were, while the
// controller's own connector gets its offsets.
TEST_F(CmpOrimSercos3ProcessData, SafetyOffsetsLeaveAConnectorOfAnotherDriver) {
  static InfoDrv other;
  const int iLone = Room(m_cfg.Add(kSafetyType, -1, 1));
  const std::vector<int> v = Devices(kSafetyType, 1);
  const int iOwn = v[0] - 1;
  ASSERT_TRUE(Addr32From(static_cast<ICmpIoDrv*>(&other), &m_cfg.C(iLone)->hIoDrv));
  static RTS_UI32 ulCount = 1;  // a value the configuration points at: below 2 GiB
  for (int i : {iOwn, iLone}) {
    m_cfg.AddPointer(i, 220, &ulCount, 32);
    Parameter(i, 0x2000001, 0x1234);
  }
  Start(CmpOrimSercos3SafePLC__Entry);
  EXPECT_EQ(0u, ::IoMgrConfigGetParameter(m_cfg.C(iOwn), 0x2000001)->dwDriverSpecific);
  EXPECT_EQ(0x1234u, ::IoMgrConfigGetParameter(m_cfg.C(iLone), 0x2000001)->dwDriverSpecific);
  EXPECT_EQ(0, other.m_iStubRefs);
}

// ---- the mapping update at CH_INIT_COMM ---------------------------------------------------

// The instances bind their connectors in the hook; the run lengths made
// after it give the I/O manager their groups: A A B A -> 2, kept, 1, 1.
TEST_F(CmpOrimSercos3ProcessData, TaskMapsAreGroupedOnceTheInstancesExist) {
  const std::vector<int> v = Devices(kStationType, 2);
  static IoConfigConnectorMap s_aMaps[4];
  const int aiConnector[4] = {v[0], v[0], v[1], v[0]};
  for (int i = 0; i < 4; i++) {
    s_aMaps[i] = IoConfigConnectorMap{};
    s_aMaps[i].pConnector.set(m_cfg.C(aiConnector[i]));
    s_aMaps[i].dwIoMgrSpecific = 77;
  }
  static IoConfigTaskMap s_task;
  s_task = IoConfigTaskMap{};
  s_task.wNumOfConnectorMap = 4;
  s_task.pConnectorMapList.set(s_aMaps);
  m_drv.m_pTaskMapListOrim = &s_task;
  m_drv.m_lTaskMapListCount = 1;
  Start(CmpOrimSercos3IODevice__Entry);
  EXPECT_EQ(2u, s_aMaps[0].dwIoMgrSpecific);
  EXPECT_EQ(77u, s_aMaps[1].dwIoMgrSpecific);
  EXPECT_EQ(1u, s_aMaps[2].dwIoMgrSpecific);
  EXPECT_EQ(1u, s_aMaps[3].dwIoMgrSpecific);
  m_drv.m_pTaskMapListOrim = nullptr;
  m_drv.m_lTaskMapListCount = 0;
}

// ---- parameters by id --------------------------------------------------------------------

TEST_F(CmpOrimSercos3ProcessData, StationRefusesParametersByIdOnType48) {
  Devices(kStationType, 1);
  Devices(kSafetyType, 1);
  const int i48 = Room(m_cfg.Add(0x48));
  // Static: the parameter points at its value in 32 bits.
  static RTS_UI32 ulValue;
  m_cfg.AddPointer(i48, 0x70000010, &ulValue, 32);
  Start(CmpOrimSercos3IODevice__Entry);
  Start(CmpOrimSercos3SafePLC__Entry);
  struct Case {
    const char* pcName;
    size_t iInstance;
    bool bRead;
    RTS_RESULT r;
    RTS_UI32 ulData;   // the caller's data after the call
    RTS_UI32 ulValue;  // the configuration's value after the call
  } cases[] = {
      {"station, read", 0, true, ERR_FAILED, 0xA5A5A5A5, 0x11223344},
      {"station, write", 0, false, ERR_FAILED, 0xA5A5A5A5, 0x11223344},
      {"safety controller, read", 1, true, ERR_OK, 0x11223344, 0x11223344},
      {"safety controller, write", 1, false, ERR_OK, 0xA5A5A5A5, 0xA5A5A5A5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pcName);
    ulValue = 0x11223344;
    static RTS_UI32 ulData;
    ulData = 0xA5A5A5A5;
    IBase* p = m_cm.m_vInstances.at(c.iInstance).p;
    auto* pPar = static_cast<ICmpIoDrvParameter2*>(p->QueryInterface(p, ITFID_ICmpIoDrvParameter2, nullptr));
    ASSERT_NE(nullptr, pPar);
    const RTS_RESULT r = c.bRead ? pPar->IIoDrvReadParameterById(m_cfg.C(i48), 0x70000010, &ulData, 32, 0)
                                 : pPar->IIoDrvWriteParameterById(m_cfg.C(i48), 0x70000010, &ulData, 32, 0);
    p->Release(p);
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.ulData, ulData);
    EXPECT_EQ(c.ulValue, ulValue);
  }
}
