// The IEC functions as a program calls them, by name from the system
// library, on a generic axis of the I/O configuration that the run-up
// connected to a slave of the simulated bus in phase 4.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "AxisSercDrv.h"
#include "CmpOrimSystemInterfaceIec.h"
#include "CmpOrimTestDoubles.h"
#include "IoMgrTestEnv.h"
#include "Sercos3DeviceIecLib.h"
#include "Sercos3SlaveFixture.h"
#include "SysCpuHandling.h"
#include "TestCM.h"
// Last: the runtime's result macros.
#include "CmpOrimSercos3.h"

namespace {

// Every external of a program from the system library's export of that
// name.
apptest::LoadedApp::IecFn FromSystemLibrary(const std::string& name) {
  RTS_VOID_FCTPTR pf = testcm::Export(CMPID_CmpOrimSystemInterfaceIec, name.c_str());
  EXPECT_NE(nullptr, pf) << name;
  return reinterpret_cast<apptest::LoadedApp::IecFn>(pf);
}

// A builder application as a download leaves it, each step called as IEC
// code is.
class LoadedApp : public apptest::LoadedApp {
 public:
  explicit LoadedApp(const appbuild::Image& img) : apptest::LoadedApp(img, FromSystemLibrary) { Relocate(true); }
  RTS_RESULT Run(const std::string& fn) {
    RTS_UI32 unused = 0;
    auto pf = reinterpret_cast<RTS_VOID_FCTPTR>(Sym(fn));
    return SysCpuCallIecFuncWithParams(pf, &unused, 4);
  }
};

class Sercos3DeviceIecLibOnBus : public S3SlaveBus {
 protected:
  void SetUp() override {
    S3SlaveBus::SetUp();
    Slaves(1);
    InTask([&] { MasterIn(DriverRunUp::kPhase4, 4); });
    InTask([&] { ASSERT_TRUE(Clocked([&] { m_pDrive = new CL_AxisSercDrv(S_LogicalAddress{0x8066, 0, 0}, nullptr); })); });
    ASSERT_NE(m_pDrive, nullptr);
    // The drive's connector in the I/O configuration, its driver naming
    // the drive.
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = &m_cfg;
    const int i = m_cfg.Add(0x8066, -1, 0);
    m_pIoDrv = std::make_unique<iotest::TestDriver>(0x8066);
    ASSERT_TRUE(Addr32From(static_cast<CL_Kel7ObjMitPar*>(m_pDrive), &m_pIoDrv->info.hSpecific));
    m_cfg.C(i)->hIoDrv = m_pIoDrv->Raw();
    // The axis takes its address from its connector's parameters, through
    // the I/O manager's look-ups.
    CL_CmpOrimBase::InstallLookups();
    m_pDrive->SetConnectorWithParRef(m_cfg.C(i));
    // Connected by the run-up's events, as its component passes them on.
    m_pDrive->m_lWorkingMode = CL_SercosDevice::WORKINGMODE_REAL;
    m_pDrive->m_lIdentificationMode = CL_SercosDevice::IDENTMODE_TOPOLOGY_ADDRESS;
    m_pDrive->m_uwConfiguredTopologyAddress = 1;
    EVTPARAM_CmpOrimSercos3_PreparePhaseRunUp prep{};
    EVTPARAM_CmpOrimSercos3_ConnectSlaves con{};
    InTask([&] {
      m_pDrive->PreparePhaseRunUp(&prep);
      m_pDrive->ConnectSercosSlave(&con);
    });
    ASSERT_EQ(m_pDrive->m_pSercos3Slave, slave(1));
    InTask([] {
      testcm::Reset();
      ASSERT_EQ(ERR_OK, testcm::Load({CmpOrimSystemInterfaceIec__Entry}));
    });
  }
  void TearDown() override {
    InTask([&] {
      testcm::Reset();
      delete m_pDrive;
    });
    S3SlaveBus::TearDown();
  }

  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_cfg;
  orimtest::DrvDouble m_drv;
  std::unique_ptr<iotest::TestDriver> m_pIoDrv;
  CL_AxisSercDrv* m_pDrive = nullptr;
};

}  // namespace

TEST_F(Sercos3DeviceIecLibOnBus, ControllerEnableAndServiceDataByName) {
  const CMPID id = CMPID_CmpOrimSystemInterfaceIec;
  // The program's records and buffers lie in firmware memory.
  auto pEnable = std::make_unique<ControllerEnableSet_struct>();
  pEnable->stLogAdr = {0x8066, 0, 0};
  pEnable->Result = 99;
  InTask([&] { EXPECT_TRUE(testcm::CallExport(id, "ControllerEnableSet", pEnable.get())); });
  EXPECT_EQ(0, pEnable->Result);

  auto pBuf = std::make_unique<uint16_t[]>(4);
  auto pRead = std::make_unique<FC_SercosReadServiceData_struct>();
  pRead->stLogAdr = {0x8066, 0, 0};
  pRead->ulIDN = 1300u | (3u << 16);  // S-0-1300.0.3, the vendor code
  pRead->lElement = 5;                // operation data
  ASSERT_TRUE(pRead->puwData.set(pBuf.get()));
  pRead->uwLength = 2;
  ASSERT_TRUE(pRead->puwActLength.set(&pBuf[2]));
  ASSERT_TRUE(pRead->puwMaxLength.set(&pBuf[3]));
  bool bCalled = false;
  InTask([&] {
    ASSERT_TRUE(Clocked([&] { bCalled = testcm::CallExport(id, "FC_SercosReadServiceData", pRead.get()); }));
  });
  EXPECT_TRUE(bCalled);
  EXPECT_EQ(0, pRead->Result);
  EXPECT_EQ(sim(0).idnValue(Sim::S(1300, 0, 3)), pBuf[0]);
  EXPECT_EQ(0x0042, pBuf[0]);

  // Another instance of the type names no device: the preset stays, and
  // nothing goes out on the bus.
  pRead->stLogAdr = {0x8066, 1, 0};
  pBuf[0] = 0;
  InTask([&] { EXPECT_TRUE(testcm::CallExport(id, "FC_SercosReadServiceData", pRead.get())); });
  EXPECT_EQ(-1, pRead->Result);
  EXPECT_EQ(0, pBuf[0]);
}

// A program built by the application builder declares both functions as
// externals and reaches the drive's slave through them.
TEST_F(Sercos3DeviceIecLibOnBus, BuilderApplicationCallsByName) {
  appbuild::AppDesc desc;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(std::string(IECLIB_APP_DIR) + "/ieclib.desc", &desc, &err)) << err;
  appbuild::Image img;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  InTask([&] {
    LoadedApp app(img);
    ASSERT_EQ(ERR_OK, app.Run("app_enable"));
    EXPECT_EQ(0, *app.Sym<int32_t>("enable_result"));
    RTS_RESULT r = ERR_FAILED;
    ASSERT_TRUE(Clocked([&] { r = app.Run("app_read"); }));
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(0, *app.Sym<int32_t>("read_result"));
    EXPECT_EQ(0x0042, app.Sym<uint16_t>("buffer")[0]);
  });
}
