// The I/O-module objects made by their device components over the device
// component base and its doubles: a test module (0x808D) with an output
// group of two points and an input group of three, the fathers set from
// the connectors, the points bound by the start-up's father phase, and a
// parameter write through the component reaching the module's word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CmpOrimIOModules.h"
#include "CmpOrimTestDoubles.h"
#include "IOModule.h"
#include "IOModuleIn.h"
#include "IOModuleInG.h"
#include "IOModuleOut.h"
#include "IOModuleOutG.h"
#include "Kel7BitPar.h"
#include "kernelHost.h"

using namespace orimtest;

namespace {

class TestModule : public CL_IOModule {
 public:
  explicit TestModule(S_LogicalAddress st) : CL_IOModule(st, 10) {}
  int32_t WriteOutGOpenloadDiagMask() override { return ++m_lTransfers; }
  int32_t WriteOutGOverloadDiagMask() override { return ++m_lTransfers; }
  int32_t m_lTransfers = 0;
};

CL_Kel7ObjMitPar* NewTestModule(S_LogicalAddress st) { return new TestModule(st); }

// The drive I/O's component, which subsystem 24 brings: here a test row.
CMP_ORIM_DEVICE_ROW(TestModule, "IoDrvOrimTestModule", pfNew, 0x2090, 0x808D, 60, (),
                    static inline PF_CMP_ORIM_DEVICE_NEW pfNew = NewTestModule;)
CMP_ORIM_DEVICE_ENTRY(CmpOrimTestModule)

struct Providers {
  IBase* apProvider[3] = {};  // I/O manager, event manager, component manager
};
Providers* g_pProviders = nullptr;

RTS_HANDLE RegisterClass(CMPID, CLASSID) { return reinterpret_cast<RTS_HANDLE>(1); }
IBase* CreateProvider(CLASSID cid, RTS_RESULT*) {
  switch (cid) {
    case CLASSID_CCmpIoMgr: return g_pProviders->apProvider[0];
    case CLASSID_CCmpEventMgr: return g_pProviders->apProvider[1];
    case CLASSID_CCM: return g_pProviders->apProvider[2];
    default: return nullptr;
  }
}

class IOModuleDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_drv.m_pCM = &m_cm;
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pEventMgr = &m_evt;
    m_drv.m_pConfig = &m_cfg;
    m_prov.apProvider[0] = static_cast<ICmpIoMgr*>(&m_ioMgr);
    m_prov.apProvider[1] = static_cast<ICmpEventMgr*>(&m_evt);
    m_prov.apProvider[2] = static_cast<ICM*>(&m_cm);
    g_pProviders = &m_prov;
    CL_CmpOrimBase::InstallLookups();
  }
  void TearDown() override {
    // The components never free their objects; the test does.
    for (int i = 0; i < m_cfg.Count(); i++) {
      if ((m_cfg.C(i)->wType & 0xC000) != 0xC000) continue;
      delete CL_CmpOrimBase::GetInstanzFromConnector(m_cfg.C(i));
    }
    g_pProviders = nullptr;
  }
  // A device connector and its own child connector; the index of the child.
  int Device(RTS_UI16 usType, int lFatherChild, int lInstance) {
    const int l = m_cfg.Add(usType, lFatherChild, lInstance);
    return m_cfg.Add(static_cast<RTS_UI16>(usType | 0xC000), l);
  }
  // Entry, import step and CH_INIT_COMM, as the component manager runs them.
  static void Start(PF_COMPONENT_ENTRY pfEntry) {
    INIT_STRUCT s{};
    s.pfCMRegisterClass = RegisterClass;
    s.pfCMCreateInstance = CreateProvider;
    ASSERT_EQ(ERR_OK, pfEntry(&s));
    ASSERT_EQ(ERR_OK, s.pfImportFunctions());
    ASSERT_EQ(ERR_OK, s.pfHookFunction(CH_INIT_COMM, 0, 0));
  }
  static IBase* DriverOf(IoConfigConnector* p) {
    return p->hIoDrv == 0 ? nullptr : reinterpret_cast<IBase*>(static_cast<uintptr_t>(p->hIoDrv));
  }
  // One life-cycle event of the main component to every instance bound
  // to a connector.
  void Event(RTS_UI32 ulEvent) {
    for (int i = 0; i < m_cfg.Count(); i++) {
      if ((m_cfg.C(i)->wType & 0xC000) != 0xC000) continue;
      IBase* p = DriverOf(m_cfg.C(i));
      if (p == nullptr) continue;
      auto* pCallback = static_cast<ICmpEventCallback*>(p->QueryInterface(p, ITFID_ICmpEventCallback, nullptr));
      EventParam ep{ulEvent, CL_CmpOrimBase::kProviderOrim, 1, 1, {}, {}};
      pCallback->IEventCallback(&ep);
      pCallback->Release(pCallback);
    }
  }
  template <class T>
  T* ObjectAt(int lChild) {
    return dynamic_cast<T*>(CL_CmpOrimBase::GetInstanzFromConnector(m_cfg.C(lChild)));
  }

  Providers m_prov;
  CMDouble m_cm;
  IoMgrDouble m_ioMgr;
  EventDouble m_evt;
  Config m_cfg;
  DrvDouble m_drv;
};

}  // namespace

TEST_F(IOModuleDevicesTest, ComponentsMakeBindAndWriteThroughTheObjects) {
  const int lMod = Device(0x808D, -1, 0);
  const int lOutG = Device(0x808F, lMod, 0);
  const int aOut[2] = {Device(0x8091, lOutG, 0), Device(0x8091, lOutG, 1)};
  const int lInG = Device(0x8090, lMod, 0);
  const int aIn[3] = {Device(0x8092, lInG, 0), Device(0x8092, lInG, 1), Device(0x8092, lInG, 2)};
  for (PF_COMPONENT_ENTRY pf : {CmpOrimTestModule__Entry, CmpOrimIOModuleOutG__Entry, CmpOrimIOModuleOut__Entry,
                                CmpOrimIOModuleInG__Entry, CmpOrimIOModuleIn__Entry})
    ASSERT_NO_FATAL_FAILURE(Start(pf));
  auto* pMod = ObjectAt<TestModule>(lMod);
  ASSERT_NE(nullptr, pMod);
  ASSERT_NE(nullptr, ObjectAt<CL_IOModuleOutG>(lOutG));
  ASSERT_NE(nullptr, ObjectAt<CL_IOModuleInG>(lInG));
  Event(CL_CmpOrimBase::kEvtAfterCreateObject);
  Event(CL_CmpOrimBase::kEvtSetFatherObject);
  Event(CL_CmpOrimBase::kEvtAfterSetFatherObject);
  for (int i = 0; i < 3; i++) {
    auto* pIn = ObjectAt<CL_IOModuleIn>(aIn[i]);
    ASSERT_NE(nullptr, pIn);
    EXPECT_EQ(pMod, pIn->m_pIOModule) << i;
    EXPECT_EQ(i, pIn->m_pKel7BitParValue->GibBitnummer());
  }
  auto* pOut1 = ObjectAt<CL_IOModuleOut>(aOut[1]);
  ASSERT_NE(nullptr, pOut1);
  EXPECT_EQ(pMod, pOut1->m_pIOModule);
  EXPECT_EQ(ObjectAt<CL_IOModuleOut>(aOut[0])->GibLogAdr(), pMod->m_lOutGChildMinLogAdr);
  // "Value" 1 on the second output point, through its component.
  IBase* pDrv = DriverOf(m_cfg.C(aOut[1]));
  uint8_t uc = 1;
  EXPECT_EQ(ERR_OK, static_cast<ICmpOrimDevice*>(pDrv)->IIoDrvReadWriteParameterById(
                        m_cfg.C(aOut[1]), CL_IOModuleOut::kParValue, &uc, 8, 0, false));
  EXPECT_EQ(0x0002, pMod->m_uwOutGValue);
  // The input group reads the module's inputs through its component.
  pMod->m_uwInGValue = 0x0005;
  uc = 0;
  EXPECT_EQ(ERR_OK, static_cast<ICmpOrimDevice*>(DriverOf(m_cfg.C(lInG)))
                        ->IIoDrvReadWriteParameterById(m_cfg.C(lInG), 1, &uc, 8, 0, true));
  EXPECT_EQ(0x05, uc);
}

// Without a module object above them the groups and points stay unbound;
// the components and the other objects carry on.
TEST_F(IOModuleDevicesTest, PointsWithoutModuleStayUnbound) {
  const int lCtrl = Device(0x8082, -1, 0);
  const int lInG = Device(0x8090, lCtrl, 0);
  const int lIn = Device(0x8092, lInG, 0);
  for (PF_COMPONENT_ENTRY pf : {CmpOrimIOModuleInG__Entry, CmpOrimIOModuleIn__Entry})
    ASSERT_NO_FATAL_FAILURE(Start(pf));
  for (int l : {lInG, lIn}) ASSERT_NE(nullptr, DriverOf(m_cfg.C(l)));
  EXPECT_EQ(nullptr, DriverOf(m_cfg.C(lCtrl)));
  Event(CL_CmpOrimBase::kEvtSetFatherObject);
  Event(CL_CmpOrimBase::kEvtAfterSetFatherObject);
  auto* pIn = ObjectAt<CL_IOModuleIn>(lIn);
  ASSERT_NE(nullptr, pIn);
  EXPECT_EQ(nullptr, pIn->m_pIOModule);
  EXPECT_EQ(ObjectAt<CL_IOModuleInG>(lInG), pIn->GetObjParent());
  EXPECT_EQ(-1, pIn->InitAfterSetFatherObject());
  uint8_t uc = 1;
  EXPECT_EQ(0, pIn->SchreibPar(CL_IOModuleIn::kParFilter, &uc));
}
