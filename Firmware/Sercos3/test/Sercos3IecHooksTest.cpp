// The hooks an IEC-side Sercos III master library calls: the phase each
// step needs of the Sercos II application object, the phase it sets, the
// board's Sercos interrupt and synchronisation, the real-time task on the
// cycle interrupt, the IEC functions' records, and the Dx9 drive buffers
// handed to the library, the drive found through the Dx9 component's driver
// instances at the component manager.
#include "Sercos3IecHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AxisDx9.h"
#include "DriveDx9.h"
#include "CmpOrimSercos3.h"
#include "CmpOrimSercosDevices.h"
#include "CmpOrimTestDoubles.h"
#include "QSMDFixture.h"
#include "QuorvaneTestController.h"
#include "Sercos3.h"
#include "Sercos3Interrupt.h"
#include "SercosApp.h"
#include "Vez2.h"

namespace {

class Controller final : public QuorvaneTestController {
 public:
  void EnableQuorvanePCSercosInt() override { calls.push_back("Enable"); }
  void DisableQuorvanePCSercosInt() override { calls.push_back("Disable"); }
  std::vector<std::string> calls;
};

// A Dx9 axis with its drive, which keeps what the hook hands over.
class Dx9Axis final : public CL_AxisDx9 {
 public:
  explicit Dx9Axis(S_LogicalAddress st = S_LogicalAddress{0x8084, 0, 0})
      : CL_AxisDx9(st, 0, nullptr, 1), m_drive(static_cast<int>(0x84000000u)) {
    m_pDriveOrim = &m_drive;
  }
  ~Dx9Axis() override { m_pDriveOrim = nullptr; }
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }
  CL_DriveDx9 m_drive;
};

// The library's records of one active slave with its own AT and MDT
// buffers of 8 bytes each. Static: the records keep 32-bit pointers.
struct LibRecords {
  uint8_t aucAT[16], aucMDT[16];
  tagWSMD_Management at, mdt;
  tagWSMD_ConfigureSlaveStruct rec;
};
LibRecords& FreshLibRecords() {
  static LibRecords s;
  s.at.pData.set(s.aucAT);
  s.at.wLen = 8;
  s.mdt.pData.set(s.aucMDT);
  s.mdt.wLen = 8;
  s.rec = {};
  s.rec.pAtManagement.set(&s.at);
  s.rec.pMdtManagement.set(&s.mdt);
  s.rec.bSlaveActive = true;
  return s;
}

class OtherDevice final : public CL_SercosDevice {
 public:
  OtherDevice() : CL_SercosDevice(S_LogicalAddress{0x8066, 0, 0}, 0, nullptr, 1) {}
  CL_SercosSlave* GetSercosSlaveRef() override { return nullptr; }
};

// The device found for the record's connector.
CL_Kel7ObjMitPar* s_pFound = nullptr;
CL_Kel7ObjMitPar* FindDouble(tagIoConfigConnector* p) { return p != nullptr ? s_pFound : nullptr; }

class Sercos3IecHooks : public QsmdBoard {
 protected:
  void SetUp() override {
    QsmdBoard::SetUp();
    InTask([&] {
      m_pMaster = new CL_Sercos3(S_LogicalAddress{0x8086, 0, 0});
      m_pController = new Controller();
    });
    g_pSercosApp = &m_app;
    m_pfnSaved = CL_Sercos3IecHooksNeighbours::m_pfnWsmdFindDx9DeviceObject;
  }
  void TearDown() override {
    CL_Sercos3IecHooksNeighbours::m_pfnWsmdFindDx9DeviceObject = m_pfnSaved;
    s_pFound = nullptr;
    g_pSercosApp = nullptr;
    InTask([&] {
      delete m_pMaster;
      delete m_pController;
    });
    QsmdBoard::TearDown();
  }
  template <class F>
  std::string Out(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }

  CL_Sercos3* m_pMaster = nullptr;
  Controller* m_pController = nullptr;
  CL_SercosApp m_app;
  CL_Kel7ObjMitPar* (*m_pfnSaved)(tagIoConfigConnector*) = nullptr;
};

}  // namespace

TEST_F(Sercos3IecHooks, BeforeDoCycleHoldsUntilTheApplicationReachesTheStepsPhase) {
  struct Case {
    uint16_t uwState;
    int32_t lAppState;
    int32_t lResult;
  };
  const Case cases[] = {{9, 0, 9},   {9, 11, -9}, {9, 1, 0},  {8, 0, 0},    {10, 2, 0}, {31, 4, 0},
                        {31, 3, 31}, {21, 2, 21}, {30, 0, 0}, {150, 11, 0}, {2, 11, 0}};
  for (const Case& c : cases) {
    m_app.m_lApplicationState = c.lAppState;
    EXPECT_EQ(WSMD_BeforeSercosDoCycleIec(c.uwState), c.lResult) << c.uwState << "/" << c.lAppState;
    EXPECT_EQ(m_pMaster->uwBeforeSercosDoCycleState, c.uwState);
  }
  EXPECT_FALSE(m_pMaster->m_pSercos3Interrupt->m_bEnabled);
  // Step 21 in state 3 puts the real-time task on the cycle interrupt.
  m_app.m_lApplicationState = 3;
  EXPECT_EQ(Out([] { EXPECT_EQ(WSMD_BeforeSercosDoCycleIec(21), 0); }), "RTP on Sercos3Interrupt ENABLED\n");
  EXPECT_TRUE(m_pMaster->m_pSercos3Interrupt->m_bEnabled);
  // State 1 enables the board's Sercos interrupt.
  EXPECT_EQ(WSMD_BeforeSercosDoCycleIec(1), 0);
  EXPECT_EQ(m_pController->calls, (std::vector<std::string>{"Enable"}));
  // Without application object the state counts as -1: every step holds.
  g_pSercosApp = nullptr;
  EXPECT_EQ(WSMD_BeforeSercosDoCycleIec(8), 8);
}

TEST_F(Sercos3IecHooks, AfterDoCycleActsOnlyOnAChangedState) {
  struct Case {
    uint16_t uwState;
    int32_t lPhaseSet;  // -1: not written
  };
  const Case cases[] = {{8, 0}, {9, 1}, {10, 2}, {31, 4}, {21, 3}, {30, -1}, {0, -1}, {150, -1}, {5, -1}};
  for (const Case& c : cases) {
    m_app.m_lPhaseSet = -1;
    m_pMaster->uwBeforeSercosDoCycleState = c.uwState;
    EXPECT_EQ(WSMD_AfterSercosDoCycleIec(c.uwState), 0);
    EXPECT_EQ(m_app.m_lPhaseSet, -1) << "same state " << c.uwState;
    m_pMaster->uwBeforeSercosDoCycleState = 7;
    EXPECT_EQ(WSMD_AfterSercosDoCycleIec(c.uwState), 0);
    EXPECT_EQ(m_app.m_lPhaseSet, c.lPhaseSet) << c.uwState;
  }
  // 30 activates the synchronisation diagnosis, 0 and above 100 report the
  // bus not synchronous.
  m_pMaster->uwBeforeSercosDoCycleState = 7;
  WSMD_AfterSercosDoCycleIec(30);
  EXPECT_TRUE(CL_Quorvane::GetSercosSyncState());
  WSMD_AfterSercosDoCycleIec(150);
  EXPECT_FALSE(CL_Quorvane::GetSercosSyncState());
  WSMD_AfterSercosDoCycleIec(30);
  WSMD_AfterSercosDoCycleIec(0);
  EXPECT_FALSE(CL_Quorvane::GetSercosSyncState());
}

TEST_F(Sercos3IecHooks, InitializeAndExit) {
  // The master made its interrupt object; one is made only where none is.
  CL_Sercos3Interrupt* pOwn = m_pMaster->m_pSercos3Interrupt;
  EXPECT_EQ(WSMD_BeforeInitializeIec(2), 0);
  EXPECT_EQ(m_pMaster->m_pSercos3Interrupt, pOwn);
  InTask([&] {
    delete m_pMaster->m_pSercos3Interrupt;
    m_pMaster->m_pSercos3Interrupt = nullptr;
    CL_Quorvane::SercosBusSyncActivateDiag();
    EXPECT_EQ(WSMD_BeforeInitializeIec(2), 0);
    CL_Sercos3Interrupt* pNew = m_pMaster->m_pSercos3Interrupt;
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(g_pSercos3Interrupt, pNew);
    EXPECT_EQ(WSMD_BeforeInitializeIec(2), 0);
    EXPECT_EQ(m_pMaster->m_pSercos3Interrupt, pNew);
  });
  EXPECT_FALSE(CL_Quorvane::GetSercosSyncState());
  EXPECT_EQ(WSMD_AfterInitializeIec(), 0);
  m_pMaster->m_pSercos3Interrupt->m_bEnabled = true;
  CL_Quorvane::SercosBusSyncActivateDiag();
  EXPECT_EQ(WSMD_FB_ExitIec(), 0);
  EXPECT_FALSE(m_pMaster->m_pSercos3Interrupt->m_bEnabled);
  EXPECT_EQ(m_pController->calls, (std::vector<std::string>{"Disable"}));
  EXPECT_FALSE(CL_Quorvane::GetSercosSyncState());
}

TEST_F(Sercos3IecHooks, WithoutMasterEveryWrapperRefuses) {
  CL_Sercos3* p = g_pSercos3;
  g_pSercos3 = nullptr;
  EXPECT_EQ(Out([] { EXPECT_EQ(WSMD_BeforeInitializeIec(1), -1); }),
            "ERROR WSMD_BeforeInitializeIec: g_pSercos3==NULL\n");
  EXPECT_EQ(Out([] { EXPECT_EQ(WSMD_AfterInitializeIec(), -1); }), "ERROR WSMD_AfterInitializeIec: g_pSercos3==NULL\n");
  EXPECT_EQ(Out([] { EXPECT_EQ(WSMD_BeforeSercosDoCycleIec(9), -1); }),
            "ERROR WSMD_BeforeSercosDoCycleIec: g_pSercos3==NULL\n");
  EXPECT_EQ(Out([] { EXPECT_EQ(WSMD_AfterSercosDoCycleIec(9), -1); }),
            "ERROR WSMD_AfterSercosDoCycleIec: g_pSercos3==NULL\n");
  EXPECT_EQ(Out([] { EXPECT_EQ(WSMD_FB_ExitIec(), -1); }), "ERROR WSMD_FB_ExitIec: g_pSercos3==NULL\n");
  // The component's IEC functions store the wrapper's result in the record.
  WSMD_BeforeSercosDoCycle_struct rec{9, 77};
  Out([&] { WSMD_BeforeSercosDoCycle(&rec); });
  EXPECT_EQ(rec.Result, -1);
  g_pSercos3 = p;
  m_app.m_lApplicationState = 11;
  WSMD_BeforeSercosDoCycle(&rec);
  EXPECT_EQ(rec.Result, -9);
  WSMD_BeforeInitialize_struct init{2, 77};
  Out([&] { WSMD_BeforeInitialize(&init); });
  EXPECT_EQ(init.Result, 0);
  wsmd_configureslave_struct cfg{};
  cfg.Result = 77;
  wsmd_configureslave(&cfg);
  EXPECT_EQ(cfg.Result, 0);
}

TEST_F(Sercos3IecHooks, ConfigureSlaveHandsTheDx9DriveBuffersOver) {
  CL_Sercos3IecHooksNeighbours::m_pfnWsmdFindDx9DeviceObject = FindDouble;
  static uint8_t aucLibAT[64], aucLibMDT[64], aucRx[32], aucTx[32];
  static tagWSMD_Management at, mdt;
  static tagIoConfigConnector* pConnector = reinterpret_cast<tagIoConfigConnector*>(&aucLibAT[0]);
  static tagWSMD_ConfigureSlaveStruct rec;
  auto Reset = [&](uint16_t uwLen, bool bActive) {
    at.pData.set(aucLibAT);
    at.wLen = uwLen;
    mdt.pData.set(aucLibMDT);
    mdt.wLen = uwLen;
    rec = {};
    rec.pAtManagement.set(&at);
    rec.pMdtManagement.set(&mdt);
    rec.pConnector.set(pConnector);
    rec.bSlaveActive = bActive;
  };
  std::unique_ptr<Dx9Axis> pAxis;
  std::unique_ptr<OtherDevice> pOther;
  InTask([&] {
    pAxis = std::make_unique<Dx9Axis>();
    pOther = std::make_unique<OtherDevice>();
  });
  pAxis->m_drive.m_pucATReceiveBuffer = aucRx;
  pAxis->m_drive.m_ulATReceiveBufferSize = sizeof aucRx;
  pAxis->m_drive.m_pucMDTTransmitBuffer = aucTx;
  pAxis->m_drive.m_ulMDTTransmitBufferSize = sizeof aucTx;

  EXPECT_EQ(wsmd_configureslaveIec(nullptr), 0);
  // Not a Dx9 axis, or the slave not active: nothing changes.
  s_pFound = pOther.get();
  Reset(16, true);
  EXPECT_EQ(wsmd_configureslaveIec(&rec), 0);
  EXPECT_EQ(at.pData.get(), aucLibAT);
  EXPECT_EQ(mdt.pData.get(), aucLibMDT);
  s_pFound = pAxis.get();
  Reset(16, false);
  EXPECT_EQ(wsmd_configureslaveIec(&rec), 0);
  EXPECT_EQ(at.pData.get(), aucLibAT);
  EXPECT_FALSE(pAxis->m_drive.m_bConnectedByIecLib);
  // A Dx9 axis without its drive: nothing handed over.
  Reset(16, true);
  pAxis->m_pDriveOrim = nullptr;
  EXPECT_EQ(wsmd_configureslaveIec(&rec), 0);
  EXPECT_EQ(at.pData.get(), aucLibAT);
  EXPECT_FALSE(pAxis->m_drive.m_bConnectedByIecLib);
  pAxis->m_pDriveOrim = &pAxis->m_drive;
  // A length beyond either of the drive's buffers: nothing handed over.
  for (const auto& [uwAT, uwMDT] : {std::pair<uint16_t, uint16_t>{33, 33}, {33, 16}, {16, 33}}) {
    Reset(uwAT, true);
    mdt.wLen = uwMDT;
    EXPECT_EQ(wsmd_configureslaveIec(&rec), 0);
    EXPECT_EQ(at.pData.get(), aucLibAT) << uwAT << "/" << uwMDT;
    EXPECT_EQ(mdt.pData.get(), aucLibMDT) << uwAT << "/" << uwMDT;
    EXPECT_FALSE(pAxis->m_drive.m_bConnectedByIecLib);
  }
  // The drive's buffers in place of the library's, the old AT kept.
  Reset(32, true);
  char acExpected[80];
  snprintf(acExpected, sizeof acExpected, "New connections set: AT 0x%.8x, MDT 0x%.8x\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(aucRx)),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(aucTx)));
  EXPECT_EQ(Out([&] { EXPECT_EQ(wsmd_configureslaveIec(&rec), 0); }), acExpected);
  EXPECT_EQ(at.pData.get(), aucRx);
  EXPECT_EQ(mdt.pData.get(), aucTx);
  EXPECT_EQ(pAxis->m_drive.m_pvIecLibSavedAT, aucLibAT);
  EXPECT_EQ(pAxis->m_drive.m_ulIecLibSavedATLength, 32u);
  EXPECT_TRUE(pAxis->m_drive.m_bConnectedByIecLib);
  // The axis now sees the received status word.
  pAxis->m_drive.m_ReceiveImage.uwDriveWord = 0xC00B;
  pAxis->m_drive.m_wSimulatedStatusWord = 0x4000;
  EXPECT_EQ(pAxis->m_drive.GetVirtualSercosStatusWord(), 0xC00B);
  InTask([&] {
    pAxis.reset();
    pOther.reset();
  });
}

TEST_F(Sercos3IecHooks, WithoutRuntimeNoDx9DeviceIsFound) {
  tagIoConfigConnector* p = reinterpret_cast<tagIoConfigConnector*>(this);
  EXPECT_EQ(WsmdFindDx9DeviceObject(p), nullptr);
}

namespace {

using InstanceCM = orimtest::DriverInstancesCM;

// A driver instance not yet created: its information is the invalid handle.
struct UncreatedDrv final : public orimtest::IoDrvStub {
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo** ppInfo) override {
    *ppInfo = reinterpret_cast<IoDrvInfo*>(RTS_INVALID_HANDLE);
    return ERR_OK;
  }
};

// The main component's driver over a configuration of two Dx9 connectors
// and one of another device, the Dx9 component's driver instances
// registered with the component manager as class 0x2007, 0 and 1.
class Sercos3IecHooksDx9Lookup : public Sercos3IecHooks {
 protected:
  void SetUp() override {
    Sercos3IecHooks::SetUp();
    m_iDx9First = m_cfg.Add(0x8084, -1, 0);
    m_iOther = m_cfg.Add(0x8066, -1, 0);
    m_iDx9Second = m_cfg.Add(0x8084, -1, 1);
    InTask([&] {
      m_pDrv = new orimtest::DrvDouble();
      m_pAxis = new Dx9Axis();
      m_pOther = new OtherDevice();
    });
    m_pDrv->m_pCM = &m_cm;
    m_pDrv->m_pConfig = &m_cfg;
    m_pAxis->m_pConnector = m_cfg.C(m_iDx9Second);
    m_pOther->m_pConnector = m_cfg.C(m_iDx9First);
    Addr32From(static_cast<CL_Kel7ObjMitPar*>(m_pOther), &m_drvFirst.m_info.hSpecific);
    Addr32From(static_cast<CL_Kel7ObjMitPar*>(m_pAxis), &m_drvSecond.m_info.hSpecific);
  }
  void TearDown() override {
    InTask([&] {
      delete m_pAxis;
      delete m_pOther;
      delete m_pDrv;
    });
    Sercos3IecHooks::TearDown();
  }
  void RegisterBoth() {
    m_cm.ICMRegisterInstance(0x2007, 0, static_cast<ICmpIoDrv*>(&m_drvFirst));
    m_cm.ICMRegisterInstance(0x2007, 1, static_cast<ICmpIoDrv*>(&m_drvSecond));
  }

  orimtest::Config m_cfg;
  InstanceCM m_cm;
  orimtest::ConnectorDrv m_drvFirst, m_drvSecond;
  orimtest::DrvDouble* m_pDrv = nullptr;
  Dx9Axis* m_pAxis = nullptr;
  OtherDevice* m_pOther = nullptr;
  int m_iDx9First = -1, m_iOther = -1, m_iDx9Second = -1;
};

}  // namespace

TEST_F(Sercos3IecHooksDx9Lookup, FindsTheDeviceObjectThroughTheComponentManager) {
  RegisterBoth();
  CL_Kel7ObjMitPar* pFound = nullptr;
  EXPECT_EQ(Out([&] { pFound = WsmdFindDx9DeviceObject(m_cfg.C(m_iDx9Second)); }), "Connector found\n");
  EXPECT_EQ(pFound, static_cast<CL_Kel7ObjMitPar*>(m_pAxis));
  // The first instance's object sits on the first Dx9 connector.
  EXPECT_EQ(WsmdFindDx9DeviceObject(m_cfg.C(m_iDx9First)), static_cast<CL_Kel7ObjMitPar*>(m_pOther));
  // Every interface taken for the look-up is given back.
  EXPECT_EQ(m_drvFirst.m_iStubRefs, 0);
  EXPECT_EQ(m_drvSecond.m_iStubRefs, 0);
}

TEST_F(Sercos3IecHooksDx9Lookup, NothingIsFoundWithoutAMatchingDriverInstance) {
  struct Case {
    const char* pcName;
    CLASSID ClassId;  // of the instance registered as number 1; 0: none
    int iRegisteredAs;
    bool bUncreated;
    bool bNotADriver;
    int iConnector;  // 0: first Dx9, 1: other device, 2: second Dx9, -1: null
  };
  const Case cases[] = {
      {"no instance", 0, 1, false, false, 2},
      {"another class", 0x2008, 1, false, false, 2},
      {"driver not created", 0x2007, 1, true, false, 2},
      {"instance without driver interface", 0x2007, 1, false, true, 2},
      {"connector of another device", 0x2007, 1, false, false, 1},
      {"no connector", 0x2007, 1, false, false, -1},
  };
  for (const Case& c : cases) {
    m_cm.m_vInstances.clear();
    UncreatedDrv uncreated;
    InstanceCM notADriver;
    IBase* p = static_cast<ICmpIoDrv*>(&m_drvSecond);
    if (c.bUncreated) p = static_cast<ICmpIoDrv*>(&uncreated);
    if (c.bNotADriver) p = static_cast<ICM*>(&notADriver);
    if (c.ClassId != 0) m_cm.ICMRegisterInstance(c.ClassId, static_cast<OBJID>(c.iRegisteredAs), p);
    tagIoConfigConnector* pConnector =
        c.iConnector == 0 ? m_cfg.C(m_iDx9First)
                          : c.iConnector == 1 ? m_cfg.C(m_iOther) : c.iConnector == 2 ? m_cfg.C(m_iDx9Second) : nullptr;
    EXPECT_EQ(WsmdFindDx9DeviceObject(pConnector), nullptr) << c.pcName;
    EXPECT_EQ(uncreated.m_iStubRefs, 0) << c.pcName;
  }
  // No component manager, or no connector list: nothing is looked up.
  RegisterBoth();
  m_pDrv->m_pCM = nullptr;
  EXPECT_EQ(WsmdFindDx9DeviceObject(m_cfg.C(m_iDx9Second)), nullptr);
  m_pDrv->m_pCM = &m_cm;
  m_pDrv->m_pConfig = nullptr;
  EXPECT_EQ(WsmdFindDx9DeviceObject(m_cfg.C(m_iDx9Second)), nullptr);
  m_pDrv->m_pConfig = &m_cfg;
}

TEST_F(Sercos3IecHooksDx9Lookup, ConfigureSlaveReachesTheDriveFoundThroughTheComponentManager) {
  RegisterBoth();
  static uint8_t aucRx[16], aucTx[16];
  m_pAxis->m_drive.m_pucATReceiveBuffer = aucRx;
  m_pAxis->m_drive.m_ulATReceiveBufferSize = sizeof aucRx;
  m_pAxis->m_drive.m_pucMDTTransmitBuffer = aucTx;
  m_pAxis->m_drive.m_ulMDTTransmitBufferSize = sizeof aucTx;
  LibRecords& lib = FreshLibRecords();
  tagWSMD_Management& at = lib.at;
  tagWSMD_Management& mdt = lib.mdt;
  tagWSMD_ConfigureSlaveStruct& rec = lib.rec;
  uint8_t* aucLibAT = lib.aucAT;
  uint8_t* aucLibMDT = lib.aucMDT;
  // A connector no instance's object sits on, and one whose object is no
  // Dx9 axis: the records stay the library's.
  for (int i : {m_iOther, m_iDx9First}) {
    rec.pConnector.set(m_cfg.C(i));
    Out([&] { EXPECT_EQ(wsmd_configureslaveIec(&rec), 0); });
    EXPECT_EQ(at.pData.get(), aucLibAT) << i;
    EXPECT_EQ(mdt.pData.get(), aucLibMDT) << i;
  }
  // The Dx9 drive's connector: its buffers are handed over.
  rec.pConnector.set(m_cfg.C(m_iDx9Second));
  Out([&] { EXPECT_EQ(wsmd_configureslaveIec(&rec), 0); });
  EXPECT_EQ(at.pData.get(), aucRx);
  EXPECT_EQ(mdt.pData.get(), aucTx);
  EXPECT_TRUE(m_pAxis->m_drive.m_bConnectedByIecLib);
}

namespace {

CL_Kel7ObjMitPar* NewDx9Axis(S_LogicalAddress st) { return new Dx9Axis(st); }

}  // namespace

// The servo drives' component made the axes at its two connectors: the
// device connector of instance 1 reaches that instance's axis, whose
// drive's buffers are handed over; a drive's own bus connector reaches
// none.
TEST_F(Sercos3IecHooks, ConfigureSlaveReachesTheAxisTheServoDrivesComponentMade) {
  orimtest::Config cfg;
  InstanceCM cm;
  orimtest::IoMgrDouble ioMgr;
  orimtest::EventDouble evt;
  int aiDevice[2], aiBus[2];
  for (int i = 0; i < 2; i++) {
    aiDevice[i] = cfg.Add(0x8084, -1, i);
    aiBus[i] = cfg.Add(0xC084, aiDevice[i]);
  }
  orimtest::DrvDouble* pDrv = nullptr;
  InTask([&] { pDrv = new orimtest::DrvDouble(); });
  pDrv->m_pCM = &cm;
  pDrv->m_pIoMgr = &ioMgr;
  pDrv->m_pEventMgr = &evt;
  pDrv->m_pConfig = &cfg;
  const PF_CMP_ORIM_DEVICE_NEW pfSaved = CL_CmpOrimSercosDeviceNeighbours::m_pfnNewAxisDx9;
  CL_CmpOrimSercosDeviceNeighbours::m_pfnNewAxisDx9 = NewDx9Axis;
  orimtest::ImportProviders providers{&ioMgr, &evt, &cm};
  const INIT_STRUCT st = providers.Load(CmpOrimDriveDX9__Entry);
  InTask([&] { EXPECT_EQ(st.pfHookFunction(CH_INIT_COMM, 0, 0), ERR_OK); });
  CL_CmpOrimSercosDeviceNeighbours::m_pfnNewAxisDx9 = pfSaved;
  Dx9Axis* apAxis[2] = {};
  static uint8_t aaucRx[2][16], aaucTx[2][16];
  for (int i = 0; i < 2; i++) {
    apAxis[i] = dynamic_cast<Dx9Axis*>(CL_Vez2::GetDriverInstanceObject(&cm, 0x2007, i));
    ASSERT_NE(apAxis[i], nullptr) << i;
    EXPECT_EQ(apAxis[i]->GibStLogAdr().ulInstance, static_cast<uint32_t>(i));
    apAxis[i]->m_drive.m_pucATReceiveBuffer = aaucRx[i];
    apAxis[i]->m_drive.m_ulATReceiveBufferSize = sizeof aaucRx[i];
    apAxis[i]->m_drive.m_pucMDTTransmitBuffer = aaucTx[i];
    apAxis[i]->m_drive.m_ulMDTTransmitBufferSize = sizeof aaucTx[i];
  }
  LibRecords& lib = FreshLibRecords();
  for (int i : {aiBus[0], aiBus[1]}) {
    lib.rec.pConnector.set(cfg.C(i));
    Out([&] { EXPECT_EQ(wsmd_configureslaveIec(&lib.rec), 0); });
    EXPECT_EQ(lib.at.pData.get(), lib.aucAT) << i;
    EXPECT_EQ(lib.mdt.pData.get(), lib.aucMDT) << i;
  }
  lib.rec.pConnector.set(cfg.C(aiDevice[1]));
  EXPECT_EQ(Out([&] { EXPECT_EQ(wsmd_configureslaveIec(&lib.rec), 0); }).find("Connector found\n"), 0u);
  EXPECT_EQ(lib.at.pData.get(), aaucRx[1]);
  EXPECT_EQ(lib.mdt.pData.get(), aaucTx[1]);
  EXPECT_TRUE(apAxis[1]->m_drive.m_bConnectedByIecLib);
  EXPECT_FALSE(apAxis[0]->m_drive.m_bConnectedByIecLib);
  InTask([&] {
    for (Dx9Axis* p : apAxis) delete p;
    delete pDrv;
  });
}
