// The device component base: instances and registrations at
// CH_INIT_COMM, binding of instance, connector and object, the event
// dispatch, parameters for the I/O manager, look-ups, the device
// diagnosis marks and task maps, and the IEC task watchdog.
#include "CmpOrimBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CmpApp.h"
#include "CmpOrimTestDoubles.h"
#include "Diag.h"
#include "DiagTestDoubles.h"
#include "SysTime.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

using namespace orimtest;

namespace {

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
struct AppDouble final : public AppStub {
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return &m_app;
  }
  APPLICATION m_app{};
};

class CmpOrimBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pIecTask = &m_iecTask;
    m_drv.m_pApp = &m_app;
    m_drv.m_pConfig = &m_cfg;
    DeviceCmp::IoMgr() = &m_ioMgr;
    DeviceCmp::ClassId() = 0x2050;
    DeviceCmp::ModuleType() = 0x8092;
    CL_CmpOrimBase::SetResetDeviceDiagState(cstLogicalAddressInvalid, 0x200, false);
    CL_CmpOrimBase::InstallLookups();
  }
  void TearDown() override {
    DeleteWrappers();
    if (g_pDiag != nullptr) host::runInTaskFn([] { delete g_pDiag; });
  }
  // Runs the CH_INIT_COMM hook of the test component.
  void InitComm(int eCycleConfig = RTP_CYCLE_CONFIG_NONE) { InitCommHook(CH_INIT_COMM, eCycleConfig); }
  void InitCommHook(RTS_UI32 ulHook, int eCycleConfig = RTP_CYCLE_CONFIG_NONE) {
    CL_CmpOrimBase::HookFunction(DeviceCreateInstance, DeviceCmp::ClassId(), DeviceCmp::ModuleType(), &m_cm, &m_evt,
                                 DeviceCmp::ClassId(), ulHook, 0, 0,
                                 static_cast<E_CMP_ORIM_BASE_RTP_CYCLE_CONFIG>(eCycleConfig));
  }
  // Flags set on the connector, in order.
  std::vector<RTS_UI32> FlagsSetOn(IoConfigConnector* p) {
    std::vector<RTS_UI32> v;
    for (auto& e : m_ioMgr.m_vSet)
      if (e.first == p) v.push_back(e.second);
    return v;
  }
  // Two devices of type 0x8092 (instances 0 and 1), each with its child
  // connector 0xC092.
  void TwoDevices() {
    m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
    m_lChild[0] = m_cfg.Add(0xC092, m_lDev[0]);
    m_lDev[1] = m_cfg.Add(0x8092, -1, 1);
    m_lChild[1] = m_cfg.Add(0xC092, m_lDev[1]);
  }

  CMDouble m_cm;
  IoMgrDouble m_ioMgr;
  EventDouble m_evt;
  IecTaskDouble m_iecTask;
  AppDouble m_app;
  Config m_cfg;
  DrvDouble m_drv;
  int m_lDev[2] = {};
  int m_lChild[2] = {};
};

const std::vector<std::string> kLifeCycle = {"0x10001 0x2000", "0x10003 0x2000", "0x10002 0x2000",
                                             "0x10004 0x2000", "0x10005 0x2000", "0x10006 0x2000",
                                             "0x10007 0x2000"};

std::vector<std::string> With(std::vector<std::string> v, const std::vector<std::string>& vMore) {
  v.insert(v.end(), vMore.begin(), vMore.end());
  return v;
}

}  // namespace

// ---- CH_INIT_COMM ----------------------------------------------------------------

TEST_F(CmpOrimBaseTest, InstancesFollowTheConnectorsOfTheModuleType) {
  struct Case {
    RTS_UI16 usType;
    size_t nInstances;
  } cases[] = {{0, 1}, {0x1000, 1}, {0x8039, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.usType));
    DeviceCmp::ModuleType() = c.usType;
    m_cm.m_vRegistered.clear();
    m_evt.m_vRegistered.clear();
    DeleteWrappers();
    InitComm();
    EXPECT_EQ(c.nInstances, Wrappers().size());
    EXPECT_EQ(c.nInstances, m_cm.m_vRegistered.size());
    EXPECT_EQ(c.nInstances * 7, m_evt.m_vRegistered.size());
  }
  // One per connector otherwise, numbered from 0.
  DeleteWrappers();
  m_cm.m_vRegistered.clear();
  DeviceCmp::ModuleType() = 0x8092;
  TwoDevices();
  InitComm();
  ASSERT_EQ(2u, Wrappers().size());
  EXPECT_EQ((std::vector<std::string>{"0x2050 0", "0x2050 1"}), m_cm.m_vRegistered);
  EXPECT_EQ(1, Wrappers()[1]->m_pInfo->wId);
}

TEST_F(CmpOrimBaseTest, CycleConfigurationChoosesTheEventsAndTheirOrder) {
  struct Case {
    int eConfig;
    std::vector<std::string> vExpected;
  } cases[] = {
      {RTP_CYCLE_CONFIG_VERIFYRT_WAITRT, With({"0x10007 0x2009", "0x10006 0x2009"}, kLifeCycle)},
      {RTP_CYCLE_CONFIG_NONE, kLifeCycle},
      {17, kLifeCycle},
      {RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE,
       With({"0x10001 0x2009", "0x10002 0x2009", "0x10003 0x2009"}, kLifeCycle)},
      {RTP_CYCLE_CONFIG_INCOUT, With({"0x1000e 0x2009"}, kLifeCycle)},
      {RTP_CYCLE_CONFIG_SYNC, With({"0x1000b 0x2009"}, kLifeCycle)},
  };
  DeviceCmp::ModuleType() = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eConfig);
    m_evt.m_vRegistered.clear();
    InitComm(c.eConfig);
    EXPECT_EQ(c.vExpected, m_evt.m_vRegistered);
  }
}

// A failed open ends the instance's registrations; it is still registered
// with the component manager and bound.
TEST_F(CmpOrimBaseTest, FailedOpenEndsTheRegistrationsOnly) {
  TwoDevices();
  m_evt.m_setFail.insert({CL_CmpOrimBase::kEvtAxisCycle, CL_CmpOrimBase::kProviderRtp});
  InitComm(RTP_CYCLE_CONFIG_AXIS_RTREAD_RTWRITE);
  EXPECT_TRUE(m_evt.m_vRegistered.empty());
  EXPECT_EQ((std::vector<std::string>{"open 0x10001 0x2009", "open 0x10001 0x2009"}), m_evt.m_vCalls);
  EXPECT_EQ((std::vector<std::string>{"0x2050 0", "0x2050 1"}), m_cm.m_vRegistered);
  ASSERT_EQ(2u, Wrappers().size());
  EXPECT_EQ(Wrappers()[1]->ObjectOf()->m_pIoDrvConnector, m_cfg.C(m_lChild[1]));
}

// ---- binding -------------------------------------------------------------------------

TEST_F(CmpOrimBaseTest, InstanceBindsToTheChildOfItsDevice) {
  TwoDevices();
  InitComm();
  ASSERT_EQ(2u, Wrappers().size());
  DeviceWrapper* pW = Wrappers()[1];
  DeviceObj* pObj = pW->ObjectOf();
  IoConfigConnector* pChild = m_cfg.C(m_lChild[1]);
  IoConfigConnector* pDev = m_cfg.C(m_lDev[1]);
  EXPECT_EQ(pChild, pObj->m_pIoDrvConnector);
  EXPECT_EQ(pDev, pObj->m_pConnector);
  const std::vector<RTS_UI32> vBound = {0x20, 0x40, 0x80, 0x10};
  EXPECT_EQ(vBound, FlagsSetOn(pChild));
  EXPECT_EQ(vBound, FlagsSetOn(pDev));
  uint32_t ulDrv = 0;
  Addr32From(pW->Base(), &ulDrv);
  EXPECT_EQ(ulDrv, pChild->hIoDrv);
  EXPECT_EQ(ulDrv, pDev->hIoDrv);
  // The object's address is now read from the device connector.
  m_cfg.Addr(m_lDev[1]).ulInstance = 7;
  EXPECT_EQ(7u, pObj->GibStLogAdr().ulInstance);
  // The driver information as the components fill it in.
  EXPECT_STREQ("IoDrvOrimTest", pW->m_pInfo->szDriverName);
  EXPECT_STREQ("ORIM", pW->m_pInfo->szVendorName);
  EXPECT_STREQ("Quorvane3 Controller", pW->m_pInfo->szDeviceName);
  EXPECT_STREQ("1.34.1.4", pW->m_pInfo->szFirmwareVersion);
  EXPECT_EQ(0x8092, pW->m_pInfo->wModuleType);
  EXPECT_EQ(1u, pW->m_pInfo->dwVersion);
}

TEST_F(CmpOrimBaseTest, NoConnectorOfTheInstanceBindsNothing) {
  m_lDev[0] = m_cfg.Add(0x8092, -1, 3);
  m_lChild[0] = m_cfg.Add(0xC092, m_lDev[0]);
  InitComm();
  ASSERT_EQ(1u, Wrappers().size());
  EXPECT_EQ(nullptr, Wrappers()[0]->ObjectOf()->m_pIoDrvConnector);
  EXPECT_TRUE(m_ioMgr.m_vSet.empty());
  EXPECT_EQ(0u, m_cfg.C(m_lChild[0])->hIoDrv);
}

// A device without a connector of its own binds to its device connector
// only when its row says so; one with a connector of its own binds to that
// in either case.
TEST_F(CmpOrimBaseTest, DeviceWithoutOwnConnectorBindsToItsDeviceConnectorWhenAsked) {
  m_lDev[0] = m_cfg.Add(0x8092, -1, 0);
  m_lChild[0] = m_cfg.Add(0xC092, m_lDev[0]);
  m_lDev[1] = m_cfg.Add(0x8092, -1, 1);
  for (bool bAsk : {false, true}) {
    SCOPED_TRACE(bAsk);
    DeleteWrappers();
    DeviceCmp::DeviceConnector() = bAsk;
    InitComm();
    DeviceCmp::DeviceConnector() = false;
    ASSERT_EQ(2u, Wrappers().size());
    EXPECT_EQ(m_cfg.C(m_lChild[0]), Wrappers()[0]->ObjectOf()->m_pIoDrvConnector);
    EXPECT_EQ(m_cfg.C(m_lDev[0]), Wrappers()[0]->ObjectOf()->m_pConnector);
    DeviceObj* pObj = Wrappers()[1]->ObjectOf();
    IoConfigConnector* pDev = m_cfg.C(m_lDev[1]);
    EXPECT_EQ(bAsk ? pDev : nullptr, pObj->m_pIoDrvConnector);
    EXPECT_EQ(bAsk ? pDev : nullptr, pObj->m_pConnector);
    uint32_t ulDrv = 0;
    Addr32From(Wrappers()[1]->Base(), &ulDrv);
    EXPECT_EQ(bAsk ? ulDrv : 0u, pDev->hIoDrv);
  }
}

// ---- events --------------------------------------------------------------------------

TEST_F(CmpOrimBaseTest, EventsDriveTheObject) {
  TwoDevices();
  InitComm();
  DeviceWrapper* pW = Wrappers()[0];
  DeviceObj* pObj = pW->ObjectOf();
  struct Case {
    CMPID provider;
    RTS_UI32 event;
    const char* pcCall;  // null: nothing called
  } cases[] = {
      {0x2000, 0x10001, "InitAfterNewObject"},   {0x2000, 0x10002, "InitAfterSetFatherObject"},
      {0x2000, 0x10005, "InitAfterSetParFirst"}, {0x2000, 0x10006, "InitAfterSetPar"},
      {0x2000, 0x10007, "InitAfterIecProgLoaded"}, {0x2009, 0x10001, "Cycle"},
      {0x2009, 0x10004, "Cycle"},                {0x2009, 0x1000B, "Cycle"},
      {0x2009, 0x1000C, "Cycle"},                {0x2009, 0x1000D, "Cycle"},
      {0x2009, 0x1000E, "Cycle"},                {0x2009, 0x10002, "RTDataReadCycle"},
      {0x2009, 0x10003, "RTDataWriteCycle"},     {0x2009, 0x10009, "IOMInCycle"},
      {0x2009, 0x10006, nullptr},                {0x2009, 0x10007, nullptr},
      {0x2009, 0x10005, nullptr},                {0x2009, 0x10008, nullptr},
      {0x2009, 0x1000A, nullptr},                {0x2001, 0x10001, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.provider) + " " + Hex(c.event));
    pObj->m_vCalls.clear();
    EventParam ep{c.event, c.provider, 1, 1, {}, {}};
    pW->IEventCallback(&ep);
    EXPECT_EQ(c.pcCall != nullptr ? std::vector<std::string>{c.pcCall} : std::vector<std::string>{},
              pObj->m_vCalls);
  }
  EXPECT_TRUE(pObj->m_bInitAfterNewObjectDone);
  EXPECT_TRUE(pObj->m_bInitAfterSetFatherObjectDone);
  EXPECT_TRUE(pObj->m_bInitAfterSetParFirstDone);
  EXPECT_TRUE(pObj->m_bInitAfterSetParDone);
  EXPECT_TRUE(pObj->m_bInitAfterIecProgLoadedDone);
  // A handle without object: nothing, and no crash.
  IoDrvInfo info{};
  EventParam ep{0x10001, 0x2000, 1, 1, {}, {}};
  CL_CmpOrimBase::EventCallback(&ep, 0x2009, 0, nullptr, &info);
  CL_CmpOrimBase::EventCallback(&ep, 0x2009, 0, nullptr, reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE));
  EXPECT_EQ(ERR_OK, CL_CmpOrimBase::SetParent(&info));
}

// SetFatherObject: the parent is the object of the driver of the device
// connector's father (here the master's child connector).
TEST_F(CmpOrimBaseTest, ParentComesFromTheFathersFather) {
  const int lMaster = m_cfg.Add(0x8050, -1, 0);
  const int lMasterChild = m_cfg.Add(0xC050, lMaster);
  const int lDev = m_cfg.Add(0x8092, lMasterChild, 0);
  const int lDevChild = m_cfg.Add(0xC092, lDev);
  DeviceCmp::ClassId() = 0x2051;
  DeviceCmp::ModuleType() = 0x8050;
  InitComm();
  DeviceCmp::ClassId() = 0x2050;
  DeviceCmp::ModuleType() = 0x8092;
  InitComm();
  ASSERT_EQ(2u, Wrappers().size());
  DeviceObj* pMaster = Wrappers()[0]->ObjectOf();
  DeviceObj* pDev = Wrappers()[1]->ObjectOf();
  ASSERT_EQ(m_cfg.C(lDevChild), pDev->m_pIoDrvConnector);
  ASSERT_EQ(m_cfg.C(lMasterChild), pMaster->m_pIoDrvConnector);
  EventParam ep{0x10003, 0x2000, 1, 1, {}, {}};
  Wrappers()[1]->IEventCallback(&ep);
  EXPECT_EQ(pMaster, pDev->GetObjParent());
  EXPECT_EQ(1, pMaster->GetObjChildrenCount());
}

TEST_F(CmpOrimBaseTest, SetParWritesTheConfiguredValuesSized) {
  TwoDevices();
  // Values the configuration points at lie in low memory.
  static int32_t lValue = 0x0A0B0C0D;
  static int32_t lOther = 0x01020304;
  m_cfg.AddPointer(m_lDev[0], 1, &lValue, 32);
  m_cfg.AddPointer(m_lDev[0], 2, &lOther, 0);  // zero length: skipped
  InitComm();
  DeviceObj* pObj = Wrappers()[0]->ObjectOf();
  EventParam ep{0x10004, 0x2000, 1, 1, {}, {}};
  Wrappers()[0]->IEventCallback(&ep);
  EXPECT_EQ(0x0A0B0C0D, pObj->m_alVar[0]);
  EXPECT_EQ(0x22222222, pObj->m_alVar[1]);
}

// An online change writes the values with their sizes: a downloaded
// value shorter than the parameter is refused, never read past.
TEST_F(CmpOrimBaseTest, OnlineChangeRefusesShortValues) {
  TwoDevices();
  static int32_t lValue = 0x0A0B0C0D;
  static int16_t sShort = 0x5555;
  m_cfg.AddPointer(m_lDev[0], 1, &lValue, 32);
  m_cfg.AddPointer(m_lDev[0], 2, &sShort, 16);
  InitComm();
  DeviceObj* pObj = Wrappers()[0]->ObjectOf();
  CL_CmpOrimBase::SetConnectorParameterToKel7ObjMitPar(pObj);
  EXPECT_EQ(0x0A0B0C0D, pObj->m_alVar[0]);
  EXPECT_EQ(0x22222222, pObj->m_alVar[1]);
}

// ---- parameters by id ------------------------------------------------------------------

TEST_F(CmpOrimBaseTest, ParametersById) {
  TwoDevices();
  static uint8_t abyCfg[4] = {0x10, 0x20, 0x30, 0x40};
  m_cfg.AddPointer(m_lChild[0], 0x10000000, abyCfg, 32);
  InitComm();
  DeviceWrapper* pW = Wrappers()[0];
  IoConfigConnector* pC = m_cfg.C(m_lChild[0]);
  auto byId = [&](RTS_UI32 id, void* p, RTS_UI32 size, RTS_UI32 off, bool bRead) {
    return static_cast<int32_t>(
        CL_CmpOrimBase::IoDrvReadWriteParameterById(&m_ioMgr, pW->m_pInfo, pC, id, p, size, off, bRead));
  };
  // Configuration values: bit offset 12 starts at byte 1; 7 bits copy nothing.
  uint8_t ab[4] = {};
  EXPECT_EQ(0, byId(0x10000000, ab, 16, 12, true));
  EXPECT_EQ(0x20, ab[0]);
  EXPECT_EQ(0x30, ab[1]);
  ab[0] = 0xEE;
  EXPECT_EQ(0, byId(0x10000000, ab, 7, 0, true));
  EXPECT_EQ(0xEE, ab[0]);
  ab[0] = 0x99;
  EXPECT_EQ(0, byId(0x10000000, ab, 8, 24, false));
  EXPECT_EQ(0x99, abyCfg[3]);
  EXPECT_EQ(-219, byId(0x10000009, ab, 8, 0, true));
  // A range beyond the value: refused, nothing copied.
  memset(ab, 0, sizeof ab);
  EXPECT_EQ(ERR_PARAMETER, static_cast<RTS_RESULT>(byId(0x10000000, ab, 32, 8, true)));
  EXPECT_EQ(0, ab[0]);
  EXPECT_EQ(ERR_PARAMETER, static_cast<RTS_RESULT>(byId(0x10000000, ab, 8, 0xFFFFFFF8u, false)));
  // Object parameters.
  int32_t l = 0;
  EXPECT_EQ(0, byId(1, &l, 32, 0, true));
  EXPECT_EQ(0x11111111, l);
  l = 0x5A5A5A5A;
  EXPECT_EQ(0, byId(2, &l, 32, 0, false));
  EXPECT_EQ(0x5A5A5A5A, pW->ObjectOf()->m_alVar[1]);
  // 0x0FFFFFFF goes to the object, which has no such parameter.
  EXPECT_EQ(pW->ObjectOf()->LesePar(S_LogicalAddress{0, 0, 0x0FFFFFFF}, &l, 32, 0), byId(0x0FFFFFFF, &l, 32, 0, true));
  EXPECT_NE(0, byId(0x0FFFFFFF, &l, 32, 0, true));
  // A write whose data are shorter than the parameter: refused.
  int16_t s = 0x7777;
  EXPECT_EQ(ERR_PARAMETER, static_cast<RTS_RESULT>(byId(2, &s, 16, 0, false)));
  EXPECT_EQ(0x5A5A5A5A, pW->ObjectOf()->m_alVar[1]);
  // The descriptor forms: 2 without descriptor.
  EXPECT_EQ(ERR_PARAMETER, CL_CmpOrimBase::IoDrvReadParameter(&m_ioMgr, pW->m_pInfo, pC, nullptr, &l, 32, 0));
  IoConfigParameter par{1, 0, 4, 32, 0, 0};
  EXPECT_EQ(ERR_OK, CL_CmpOrimBase::IoDrvReadParameter(&m_ioMgr, pW->m_pInfo, pC, &par, &l, 32, 0));
  EXPECT_EQ(0x11111111, l);
}

// ---- look-ups ----------------------------------------------------------------------------

TEST_F(CmpOrimBaseTest, InstanceLookupWalksTheObjectsOfAType) {
  TwoDevices();
  InitComm();
  DeviceObj* p0 = Wrappers()[0]->ObjectOf();
  DeviceObj* p1 = Wrappers()[1]->ObjectOf();
  S_LogicalAddress st{0x8092, 0, 0};
  EXPECT_EQ(p0, CL_CmpOrimBase::GetInstanzFromLogAddr(st, true));
  EXPECT_EQ(1u, st.ulInstance);
  // On the type's last object: that object, and the address becomes invalid.
  EXPECT_EQ(p1, CL_CmpOrimBase::GetInstanzFromLogAddr(st, true));
  EXPECT_TRUE(CL_Kel7Identifizierbar::CompareStLogicalAddress(cstLogicalAddressInvalid, st));
  // Without the flag a miss gives null and leaves the address.
  st = {0x8092, 5, 3};
  EXPECT_EQ(nullptr, CL_CmpOrimBase::GetInstanzFromLogAddr(st, false));
  EXPECT_EQ(5u, st.ulInstance);
  EXPECT_EQ(3u, st.ulParameterId);
  // The walk with the caller's position.
  IoConfigConnector* pC = m_cfg.List();
  int n = m_cfg.Count();
  st = {0x8092, 0, 0};
  EXPECT_EQ(p0, CL_CmpOrimBase::GetInstanzFromLogAddr(pC, n, st));
  EXPECT_EQ(1u, st.ulInstance);
  EXPECT_EQ(p1, CL_CmpOrimBase::GetInstanzFromLogAddr(pC, n, st));
  EXPECT_EQ(0xFFFFFFFFu, st.ulInstance);
  // Through the framework's hooks.
  EXPECT_TRUE(CL_Kel7Identifizierbar::m_pfnConnectorFromLogAddr(S_LogicalAddress{0x8092, 1, 0}));
  EXPECT_EQ(p1, CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr(S_LogicalAddress{0x8092, 1, 0}));
  EXPECT_EQ(p0, CL_CmpOrimBase::GetInstanzFromConnector(m_cfg.C(m_lChild[0])));
  EXPECT_EQ(1u, CL_CmpOrimBase::GetLogicalAddrFromConnector(m_cfg.C(m_lDev[1])).ulInstance);
  EXPECT_EQ(0xFFFFFFFFu, CL_CmpOrimBase::GetLogicalAddrFromConnector(m_cfg.C(m_lChild[1])).ulInstance);
}

TEST_F(CmpOrimBaseTest, NamesAndTypeNamesGiveAddresses) {
  TwoDevices();
  static char szType[] = "Drive";
  m_cfg.AddPointer(m_lDev[1], CL_CmpOrimBase::kParIdTypeName, szType, sizeof szType * 8, 16);
  InitComm();
  Wrappers()[1]->ObjectOf()->SchreibName("Axis1");
  IoExtendedConfiguration ext{};
  snprintf(ext.szName, sizeof ext.szName, "Axis1");
  ext.pConnector.set(m_cfg.C(m_lChild[1]));
  m_drv.m_vExt.push_back(ext);
  EXPECT_EQ(1u, CL_CmpOrimBase::GetLogicalAddressFromName("Axis1").ulInstance);
  EXPECT_EQ(0xFFFFFFFFu, CL_CmpOrimBase::GetLogicalAddressFromName("Axis2").ulModuleType);
  EXPECT_EQ(m_drv.m_vExt.data()->szName, CL_CmpOrimBase::GetNameFromConnector(m_cfg.C(m_lChild[1])));
  EXPECT_EQ(nullptr, CL_CmpOrimBase::GetNameFromConnector(m_cfg.C(m_lChild[0])));
  const S_LogicalAddress st = CL_CmpOrimBase::GetLogicalAddressFromTypeName("Drive");
  EXPECT_EQ(0x8092u, st.ulModuleType);
  EXPECT_EQ(0xFFFFFFFFu, st.ulInstance);
  EXPECT_EQ(0xFFFFFFFFu, CL_CmpOrimBase::GetLogicalAddressFromTypeName("Driv").ulModuleType);
}

// ---- device diagnosis and task maps -------------------------------------------------------

TEST_F(CmpOrimBaseTest, DeviceDiagnosisMarksConnectorAndAncestors) {
  const int lMaster = m_cfg.Add(0x8050, -1, 0);
  const int lMasterChild = m_cfg.Add(0xC050, lMaster);
  const int lDev = m_cfg.Add(0x8092, lMasterChild, 0);
  const int lOther = m_cfg.Add(0x8093, -1, 0);
  CL_CmpOrimBase::SetResetDeviceDiagState(S_LogicalAddress{0x8092, 0, 0}, 0x200, true);
  EXPECT_EQ(0x200u, m_cfg.C(lDev)->dwFlags);
  EXPECT_EQ(0x400u, m_cfg.C(lMasterChild)->dwFlags);
  EXPECT_EQ(0x400u, m_cfg.C(lMaster)->dwFlags);
  EXPECT_EQ(0u, m_cfg.C(lOther)->dwFlags);
  // Each device once in the list.
  CL_CmpOrimBase::SetDeviceDiagState(S_LogicalAddress{0x8092, 0, 9});
  CL_CmpOrimBase::SetDeviceDiagState(S_LogicalAddress{0x8093, 0, 0});
  EXPECT_EQ(2, CL_CmpOrimBase::GetDeviceDiagStateCount());
  // A new configuration (flags gone) is marked again by the main
  // driver's update.
  for (int i = 0; i < m_cfg.Count(); i++) m_cfg.C(i)->dwFlags = 0;
  m_drv.IIoDrvUpdateConfiguration(m_cfg.List(), m_cfg.Count());
  EXPECT_EQ(0x200u, m_cfg.C(lDev)->dwFlags & 0x600u);
  EXPECT_EQ(0x400u, m_cfg.C(lMaster)->dwFlags & 0x600u);
  EXPECT_EQ(0x200u, m_cfg.C(lOther)->dwFlags & 0x600u);
  // Reset clears every mark and the list, whatever the address; other
  // flags stay.
  const RTS_UI32 ulOtherFlags = m_cfg.C(lOther)->dwFlags & ~0x600u;
  CL_CmpOrimBase::SetResetDeviceDiagState(S_LogicalAddress{0x1234, 7, 7}, 0x200, false);
  for (int i = 0; i < m_cfg.Count(); i++) EXPECT_EQ(0u, m_cfg.C(i)->dwFlags & 0x600u);
  EXPECT_EQ(ulOtherFlags, m_cfg.C(lOther)->dwFlags);
  EXPECT_EQ(0, CL_CmpOrimBase::GetDeviceDiagStateCount());
  // The diagnosis task reaches it through its hook.
  CL_DiagNeighbours::m_pfnSetResetDeviceDiagState(S_LogicalAddress{0x8092, 0, 0}, 0x200, true);
  EXPECT_EQ(1, CL_CmpOrimBase::GetDeviceDiagStateCount());
}

TEST_F(CmpOrimBaseTest, TaskMapGroupsRunsOfOneDriver) {
  // Records of the configuration lie in low memory.
  static IoConfigConnector a{}, b{};
  a.hIoDrv = 0x1000;
  b.hIoDrv = 0x2000;
  static IoConfigConnectorMap maps[4] = {};
  IoConfigConnector* apC[4] = {&a, &a, &b, &a};
  for (int i = 0; i < 4; i++) {
    maps[i].pConnector.set(apC[i]);
    maps[i].dwIoMgrSpecific = 77;
  }
  IoConfigTaskMap task{};
  task.wNumOfConnectorMap = 4;
  task.pConnectorMapList.set(maps);
  EXPECT_EQ(ERR_OK, CL_CmpOrimBase::IoMgrUpdateMapping(&task, 1));
  EXPECT_EQ(2u, maps[0].dwIoMgrSpecific);
  EXPECT_EQ(77u, maps[1].dwIoMgrSpecific);
  EXPECT_EQ(1u, maps[2].dwIoMgrSpecific);
  EXPECT_EQ(1u, maps[3].dwIoMgrSpecific);
}

// ---- IEC task watchdog -------------------------------------------------------------------

namespace {

struct TaskFixture {
  TaskFixture(const char* pcName) {
    snprintf(acName, sizeof acName, "%s", pcName);
    info.pszName.set(acName);
    info.tInterval = 10000;
    info.tWatchdogTime = 10000;
    info.bWatchdog = 1;
    desc.pInfo = &info;
  }
  char acName[32];
  Task_Info info{};
  Task_Desc desc{};
};

std::vector<std::string> Messages() {
  std::vector<std::string> v;
  for (const S_DiagMessage& st : diagtest::TakeMessages())
    v.push_back(std::to_string(st.lCode) + " " + Hex(st.stSource.ulModuleType) + " " + st.acText);
  return v;
}

}  // namespace

TEST_F(CmpOrimBaseTest, OverrunIsReportedOnceUntilCleared) {
  host::runInTaskFn([] { CL_Diag::Create(); });
  auto pT = std::make_unique<TaskFixture>("Cyclic");
  TaskFixture& t = *pT;
  struct Case {
    uint32_t ulElapsedUs;
    std::vector<std::string> vExpected;
  } cases[] = {{10000, {}}, {12500, {"175 0x8013 12/10"}}, {30000, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ulElapsedUs);
    host::runInTaskFn([&] {
      RTS_UI64 tNow = 0;
      SysTimeGetUs(&tNow);
      t.desc.tCycleStart = tNow - c.ulElapsedUs;
      CmpOrimBaseOverrunCheckCallback(&t.desc);
    });
    EXPECT_EQ(c.vExpected, Messages());
  }
  // Cleared by the main driver: reported again.
  t.info.bOverrunReported = 0;
  host::runInTaskFn([&] { CmpOrimBaseOverrunCheckCallback(&t.desc); });
  EXPECT_EQ(1u, Messages().size());
  // Ignored in this cycle, or switched off: nothing.
  t.info.bOverrunReported = 0;
  t.desc.bIgnoreWatchdogInCycle = 1;
  const uint32_t ulCount = g_CmpOrimBaseOverrunCheckCallbackCount;
  host::runInTaskFn([&] { CmpOrimBaseOverrunCheckCallback(&t.desc); });
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ulCount + 1, g_CmpOrimBaseOverrunCheckCallbackCount);
  CmpOrimBaseOverrunCheckCallback(nullptr);
}

TEST_F(CmpOrimBaseTest, WatchdogOfTheCallingTask) {
  host::runInTaskFn([] { CL_Diag::Create(); });
  // Records the scheduler keeps in low memory.
  auto pT = std::make_unique<TaskFixture>("Cyclic");
  auto pOther = std::make_unique<TaskFixture>("Slow");
  TaskFixture& t = *pT;
  TaskFixture& other = *pOther;
  m_iecTask.m_vTasks = {&t.desc, &other.desc};
  int lTime = 0, lSens = 0;
  // Outside an IEC task.
  EXPECT_EQ(-1, CL_CmpOrimBase::SetIecTaskWatchDogTime(20, 3));
  EXPECT_EQ(-1, CL_CmpOrimBase::GetIecTaskWatchDogTime(&lTime, &lSens));
  EXPECT_EQ(-1, CL_CmpOrimBase::GetIecTaskWatchDogTimeByName("Slow", &lTime, &lSens));
  m_iecTask.m_pCurrent = &t.desc;
  TASK_ID tid = TASK_ID_NULL;
  host::runInTaskFn([&] {
    tid = taskIdSelf();
    EXPECT_EQ(0, CL_CmpOrimBase::SetIecTaskWatchDogTime(20, 3));
  });
  EXPECT_EQ(20000u, t.info.tWatchdogTime);
  EXPECT_EQ(3u, t.info.dwWatchdogSensitivity);
  std::vector<S_DiagMessage> v = diagtest::TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(21, v[0].lCode);
  EXPECT_EQ(static_cast<uint32_t>(tid), v[0].stSource.ulInstance);
  EXPECT_STREQ("20/3", v[0].acText);
  EXPECT_EQ(0, CL_CmpOrimBase::GetIecTaskWatchDogTime(&lTime, &lSens));
  EXPECT_EQ(20, lTime);
  EXPECT_EQ(3, lSens);
  // By name: the other task's values; a name no task has: -1.
  EXPECT_EQ(0, CL_CmpOrimBase::SetIecTaskWatchDogTimeByName("Slow", 15, 2));
  EXPECT_EQ(15000u, other.info.tWatchdogTime);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(0, CL_CmpOrimBase::GetIecTaskWatchDogTimeByName("Slow", &lTime, &lSens));
  EXPECT_EQ(15, lTime);
  EXPECT_EQ((std::vector<std::string>{"21 0x8013 15/2"}), Messages());
  EXPECT_EQ(-1, CL_CmpOrimBase::GetIecTaskWatchDogTimeByName("Fast", &lTime, &lSens));
  EXPECT_EQ(nullptr, m_drv.GetIecTaskDescByName("Fast"));
  EXPECT_EQ(&other.desc, m_drv.GetIecTaskDescByName("Slow"));
  // On raises the time to the interval; off sets the ignore flag.
  t.info.tWatchdogTime = 4000;
  t.info.tInterval = 8000;
  t.info.bWatchdog = 0;
  CL_CmpOrimBase::SetIecTaskWatchDog(true, true);
  EXPECT_EQ(8000u, t.info.tWatchdogTime);
  EXPECT_EQ(1, t.info.bWatchdog);
  EXPECT_EQ((std::vector<std::string>{"20 0x8013 check=true"}), Messages());
  CL_CmpOrimBase::SetIecTaskWatchDog(false, false);
  EXPECT_EQ(0, t.info.bWatchdog);
  EXPECT_EQ(1u, t.desc.bIgnoreWatchdogInCycle);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ((std::vector<std::string>{"enable Cyclic", "disable Cyclic"}), m_iecTask.m_vCalls);
}

TEST_F(CmpOrimBaseTest, ShowPrintsTheDriverAndItsObject) {
  TwoDevices();
  InitComm();
  testing::internal::CaptureStdout();
  CL_CmpOrimBase::Show(reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE));
  CL_CmpOrimBase::Show(Wrappers()[1]->m_pInfo);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(0u, s.find("CL_CmpOrimBase::IShow\npInfo 0xffffffff\nCL_CmpOrimBase::IShow\n"));
  EXPECT_NE(std::string::npos, s.find("pInfo->szDriverName IoDrvOrimTest\n"));
  EXPECT_NE(std::string::npos, s.find("pInfo->wId 0x1\n"));
  EXPECT_NE(std::string::npos, s.find("pConnector->pFather:\n"));
  EXPECT_FALSE(Wrappers()[1]->ObjectOf()->m_bShowParTabOff);
}

TEST_F(CmpOrimBaseTest, HooksPrintOnlyWhenAsked) {
  testing::internal::CaptureStdout();
  for (RTS_UI32 ul : {1u, 2u, 3u, 14u, 27u, 28u}) InitCommHook(ul);
  g_CmpOrimBaseHookPrintFState = 1;
  for (RTS_UI32 ul : {1u, 2u, 14u, 27u, 28u, 99u}) InitCommHook(ul);
  g_CmpOrimBaseHookPrintFState = 0;
  EXPECT_EQ("CH_INIT_SYSTEM \nCH_INIT ulCLASSID=0x2050\nCH_EXIT \nCH_ON_REGISTER_INSTANCE CLASSID=0x2050\n",
            testing::internal::GetCapturedStdout());
}
