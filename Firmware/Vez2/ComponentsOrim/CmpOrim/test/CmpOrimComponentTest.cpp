// The main component on the runtime's own components: its start-up
// settings (simulation, retain, IP), its parameter store and file, the
// boot applications of a minimal boot and its service handler.
#include "CmpOrim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CmpOrimImports.h"
#include "IoDrvOrim.h"
#include "IoMgrTestEnv.h"
#include "Kel7ParameterNeighbours.h"
#include "Quorvane.h"
#include "QuorvaneHwType.h"
#include "ObjVerwObjektContr.h"
#include "SettgTestEnv.h"
#include "SysTarget.h"
#include "TestCM.h"
#include "Vez2.h"
#include "ifLib.h"

namespace {

const std::string kHeader = ";Parameter storage\n;ConfigApplication=\n\nModuleType, Instance, ParameterId, BitSize, BitOffset, Value\n";

uint8_t s_retain[16];
int32_t RetainArea(uint8_t** pp) {
  *pp = s_retain;
  return sizeof s_retain;
}

class CmpOrimCmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::SetExtraComponents({CmpOrim__Entry});
    host::netTablesReset();
    static char s_acName[CL_Vez2::kDeviceNameSize] = "KZT x01C";
    snprintf(s_acName, sizeof s_acName, "KZT x01C");
    g_pcVez2CmpOrimDeviceName = s_acName;
    g_lVez2CmpOrimDeviceId = 0;
  }
  void TearDown() override {
    iotest::Stop();
    iotest::SetExtraComponents({});
    CL_IoDrvOrim::m_pfnAppRetainArea = nullptr;
    host::netTablesReset();
  }
  void Start(const std::string& orim, const std::string& parFile = "", const std::string& more = "") {
    iotest::Start("\r\n[CmpOrim]\r\n" + orim + more, parFile);
  }
  static std::string Get(const char* pcSection, const char* pcKey) {
    std::string s;
    iotest::InTask([&] {
      char ac[100] = "";
      int n = sizeof ac;
      if (pICmpSettings->ISettgGetStringValue(pcSection, pcKey, ac, &n, "", 0) == ERR_OK)
        s = ac;
      else
        s = "<none>";
    });
    return s;
  }
  template <class F>
  static void InTask(F&& f) {
    iotest::InTask(std::forward<F>(f));
  }
};

TEST_F(CmpOrimCmpTest, SimulationOnlyForExactlyTrue) {
  SetHwType(GLOBAL_HW_TYPE_1);
  Start("Mx03Simulation=True\r\n");
  EXPECT_EQ(0, g_lVez2CmpOrimDeviceId);
  EXPECT_STREQ("KZT x01C", g_pcVez2CmpOrimDeviceName);
  iotest::Stop();
  Start("Mx03Simulation=true\r\n");
  EXPECT_EQ(130, g_lVez2CmpOrimDeviceId);
  EXPECT_STREQ("KZT x00C", g_pcVez2CmpOrimDeviceName);
  EXPECT_EQ(GLOBAL_HW_TYPE_0, GetHwType());
}

TEST_F(CmpOrimCmpTest, RetainSettingsFollowTheNvramApplicationPart) {
  const std::string sSections = "[CmpApp]\r\nRetainType.Applications=OnPowerfail\r\n[CmpRetain]\r\n";
  Start("", "", sSections);
  EXPECT_EQ("None", Get("CmpApp", "RetainType.Applications"));
  EXPECT_EQ("0x0", Get("CmpRetain", "Retain.SRAM.Address"));  // base 16
  EXPECT_EQ("0", Get("CmpRetain", "Retain.SRAM.Size"));
  iotest::Stop();
  CL_IoDrvOrim::m_pfnAppRetainArea = RetainArea;
  Start("", "", sSections);
  uint32_t ul = 0;
  Addr32From(s_retain, &ul);
  EXPECT_EQ("InSRAM", Get("CmpApp", "RetainType.Applications"));
  EXPECT_EQ(ul, std::stoul(Get("CmpRetain", "Retain.SRAM.Address"), nullptr, 16));
  EXPECT_EQ("16", Get("CmpRetain", "Retain.SRAM.Size"));
}

std::string Fei0() {
  char ac[INET_ADDR_LEN] = "";
  return ifAddrGet(const_cast<char*>("fei0"), ac) == OK ? ac : "<none>";
}

TEST_F(CmpOrimCmpTest, IpSettingsReachTheInterfaceAndTheAdapter) {
  Start("IpAddress=10.1.2.3\r\nSubnetMask=255.0.0.0\r\nGatewayAddress=10.0.0.1\r\n");
  EXPECT_STREQ("10.1.2.3", CL_Vez2::m_pcIPAddrConf);
  EXPECT_STREQ("255.0.0.0", CL_Vez2::m_pcIPAddrMaskConf);
  EXPECT_STREQ("10.0.0.1", CL_Vez2::m_pcGatwayIPAddrConf);
  EXPECT_EQ("10.1.2.3", Fei0());
  bool bRoute = false;
  for (const host::Route& r : host::routeList()) bRoute = bRoute || (r.dest == 0 && r.gateway == 0x0A000001);
  EXPECT_TRUE(bRoute);
}

TEST_F(CmpOrimCmpTest, RefusedAddressIsReplacedAndMissingGatewayChangesNothing) {
  Start("IpAddress=300.1.2.3\r\nSubnetMask=255.255.255.0\r\nGatewayAddress=192.168.100.254\r\n");
  EXPECT_STREQ("192.168.100.1", CL_Vez2::m_pcIPAddrConf);
  EXPECT_EQ("192.168.100.1", Fei0());
  iotest::Stop();
  host::netTablesReset();
  const std::string sBefore = Fei0();
  const size_t nRoutes = host::routeList().size();
  Start("IpAddress=10.1.2.3\r\nSubnetMask=255.0.0.0\r\n");
  EXPECT_STREQ("10.1.2.3", CL_Vez2::m_pcIPAddrConf);
  EXPECT_STREQ("255.0.0.0", CL_Vez2::m_pcIPAddrMaskConf);
  EXPECT_EQ(sBefore, Fei0());
  EXPECT_EQ(nRoutes, host::routeList().size());
}

TEST_F(CmpOrimCmpTest, StoreWritesTheFileAndKeepsOneRecordPerAddress) {
  Start("");
  const uint32_t ul1 = 0x11111111, ul2 = 0x12345678;
  InTask([&] {
    EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 5, &ul1, 32, 0, true));
    EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 5, &ul2, 32, 0, true));
  });
  EXPECT_EQ(1, CmpOrimParameterCount());
  EXPECT_EQ(kHeader + "32786, 0, 5, 32, 0, 12345678\n", settgtest::GetFile("IoConfig.par"));
}

TEST_F(CmpOrimCmpTest, SixtyFourBitValueComesBackByteExact) {
  Start("");
  const uint64_t ull = 0x8877665544332211ull;
  InTask([&] { EXPECT_EQ(ERR_OK, AddParameter(0x8039, 1, 7, &ull, 64, 0, true)); });
  const std::string sFile = settgtest::GetFile("IoConfig.par");
  EXPECT_EQ(kHeader + "32825, 1, 7, 64, 0, 8877665544332211\n", sFile);
  iotest::Stop();
  Start("", sFile);
  EXPECT_EQ(1, CmpOrimParameterCount());
  InTask([] { EXPECT_EQ(ERR_OK, StoreParameters()); });
  EXPECT_EQ(sFile, settgtest::GetFile("IoConfig.par"));
}

TEST_F(CmpOrimCmpTest, RestoreOfBadAndCutFiles) {
  struct Case {
    const char* pcName;
    std::string sFile;
    RTS_RESULT rRestore;
    int lRecords;
  } cases[] = {
      {"last line without end", kHeader + "32786, 0, 5, 32, 0, 12345678\n32786, 0, 6, 32, 0, 12345678", ERR_OK, 1},
      {"one bit beyond the value", kHeader + "32786, 0, 5, 32, 0, 12345678\n32786, 0, 6, 1, 40, \n", 1, 1},
      {"too few digits", kHeader + "32786, 0, 5, 32, 0, 12345678\n32786, 0, 6, 32, 0, 1234\n", 1, 1},
      {"value longer than the file", kHeader + "32786, 0, 6, 8000, 0, 00\n", 1, 0},
      {"one line without end", "32786, 0, 5, 32, 0, 12345678", 1, 0},
  };
  for (const Case& c : cases) {
    Start("", c.sFile);
    EXPECT_EQ(c.lRecords, CmpOrimParameterCount()) << c.pcName;
    InTask([&] { EXPECT_EQ(c.rRestore, RestoreParameters()) << c.pcName; });
    EXPECT_EQ(c.lRecords, CmpOrimParameterCount()) << c.pcName;
    iotest::Stop();
  }
  Start("");
  InTask([] { EXPECT_EQ(1, RestoreParameters()); });
  EXPECT_EQ(0, CmpOrimParameterCount());
}

TEST_F(CmpOrimCmpTest, RecordsThatWouldCopyOutsideTheirFieldAreRefused) {
  Start("");
  const uint64_t ull = 0;
  struct Case {
    RTS_I32 lSize, lOffset;
  } cases[] = {{-8, 0}, {1, 32}, {32, 8}, {16, 24}, {8, -8}};
  InTask([&] {
    for (const Case& c : cases)
      EXPECT_EQ(ERR_PARAMETER, AddParameter(0x8012, 0, 5, &ull, c.lSize, c.lOffset, false)) << c.lSize << " " << c.lOffset;
    EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 5, &ull, 1, 31, false));
    EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 6, &ull, 16, 16, false));
  });
  EXPECT_EQ(2, CmpOrimParameterCount());
}

TEST_F(CmpOrimCmpTest, FailedFileWriteIsNoSuccess) {
  Start("");
  settgtest::MakeFolder("IoConfig.par");
  const uint32_t ul = 1;
  InTask([&] { EXPECT_NE(ERR_OK, AddParameter(0x8012, 0, 5, &ul, 32, 0, true)); });
  InTask([] {
    S_LogicalAddress st{0x8012, 0, 5};
    EXPECT_EQ(-1, SysSaveParByLogAddrIec(&st));  // no registry: no size
  });
}

TEST_F(CmpOrimCmpTest, StoredValuesReachTheConnectorsAndGoWithTheConfiguration) {
  Start("");
  static uint32_t s_ulValue = 0;
  static IoConfigParameter s_par{};
  static IoConfigConnector s_c[1];
  s_par = IoConfigParameter{};
  s_par.dwParameterId = 5;
  Addr32From(&s_ulValue, &s_par.dwValue);
  s_par.wType = 4;
  s_par.wLen = 32;
  s_c[0] = IoConfigConnector{};
  s_c[0].wType = 0x8012;
  s_c[0].dwNumOfParameters = 1;
  s_c[0].pParameterList.set(&s_par);
  const uint32_t ul = 0xCAFE;
  InTask([&] {
    iomgrupdateconfiguration_struct rec{};
    rec.pConnectorList.set(s_c);
    rec.nCount = 1;
    testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration", &rec);
    EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 5, &ul, 32, 0, false));
    EXPECT_EQ(ERR_OK, AddParameter(0x8013, 0, 5, &ul, 32, 0, true));  // no connector
    EXPECT_EQ(ERR_OK, WriteParameters());
  });
  EXPECT_EQ(0xCAFEu, s_ulValue);
  // A stored value longer than the connector's own stays out of it.
  const uint64_t ull = 0x1122334455667788ull;
  s_par.dwParameterId = 6;
  InTask([&] {
    EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 6, &ull, 64, 0, false));
    EXPECT_EQ(ERR_OK, WriteParameters());
  });
  EXPECT_EQ(0xCAFEu, s_ulValue);
  s_par.dwParameterId = 5;
  EXPECT_EQ(3, CmpOrimParameterCount());
  ASSERT_NE(nullptr, g_pCIoDrvOrim);
  InTask([] { g_pCIoDrvOrim->IIoDrvUpdateConfiguration(nullptr, 0); });
  EXPECT_EQ(0, CmpOrimParameterCount());
  EXPECT_FALSE(settgtest::HasFile("IoConfig.par"));
  InTask([] {
    iomgrupdateconfiguration_struct rec{};
    testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration", &rec);
  });
}

// The file of a save as the next start reads it: each value reaches its
// connector parameter where that parameter keeps it, a value held in the
// parameter's own field (as the bus master's cycle time is) into that
// field; a value of another size, or without a parameter, changes nothing
// and is named in the log.
TEST_F(CmpOrimCmpTest, SavedValuesComeBackIntoHeldAndPointedValues) {
  static uint16_t s_uwPointed = 0;
  static IoConfigParameter s_par[4];
  static IoConfigConnector s_c[1];
  s_uwPointed = 0x1111;
  s_par[0] = IoConfigParameter{1, 1000000, 4, 32, PVF_VALUE, 0};
  s_par[1] = IoConfigParameter{2, 0, 3, 16, PVF_POINTER, 0};
  Addr32From(&s_uwPointed, &s_par[1].dwValue);
  s_par[2] = IoConfigParameter{3, 0x12345678, 4, 32, PVF_VALUE, 0};
  s_par[3] = IoConfigParameter{4, 0x0000ABCD, 3, 16, PVF_VALUE, 0};
  s_c[0] = IoConfigConnector{};
  s_c[0].wType = 0x8086;
  s_c[0].dwNumOfParameters = 4;
  s_c[0].pParameterList.set(s_par);
  Start("", kHeader +
                "32902, 0, 1, 32, 0, 001e8480\n"  // 2000000 into the held field
                "32902, 0, 2, 16, 0, 0222\n"      // into the pointed word
                "32902, 0, 3, 16, 0, 0333\n"      // 16 bits for a 32-bit field
                "32902, 0, 4, 32, 0, 00000444\n"  // 32 bits for a 16-bit field
                "32902, 0, 9, 32, 0, 00000999\n"  // no such parameter
                "32903, 0, 1, 32, 0, 00000999\n");  // no such connector
  EXPECT_EQ(6, CmpOrimParameterCount());
  iotest::Log().clear();
  iotest::LogAlso(CMPID_CmpOrim);
  InTask([&] {
    iomgrupdateconfiguration_struct rec{};
    rec.pConnectorList.set(s_c);
    rec.nCount = 1;
    testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration", &rec);
    EXPECT_EQ(ERR_OK, WriteParameters());
  });
  EXPECT_EQ(2000000u, s_par[0].dwValue);
  EXPECT_EQ(0x0222, s_uwPointed);
  EXPECT_EQ(0x12345678u, s_par[2].dwValue);
  EXPECT_EQ(0x0000ABCDu, s_par[3].dwValue);
  std::string sLog;
  for (const std::string& s : iotest::Log()) sLog += s + "\n";
  EXPECT_NE(std::string::npos, sLog.find("0x8086/0/0x3 left out: 16 bits, the parameter has 32")) << sLog;
  EXPECT_NE(std::string::npos, sLog.find("0x8086/0/0x4 left out: 32 bits, the parameter has 16")) << sLog;
  EXPECT_NE(std::string::npos, sLog.find("2 stored values have no parameter")) << sLog;
  iotest::LogAlso(0);
  InTask([] {
    iomgrupdateconfiguration_struct rec{};
    testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration", &rec);
  });
}

// At an orderly exit the owner's configuration goes while its boot
// project stays on the card: the file stays too, for the next start.
TEST_F(CmpOrimCmpTest, TheFileStaysAtExitWhileTheOwnersBootProjectIsOnTheCard) {
  Start("");
  static IoConfigConnector s_c[1];
  s_c[0] = IoConfigConnector{};
  s_c[0].wType = 0x8012;
  const uint32_t ul = 0xCAFE;
  ASSERT_NE(nullptr, g_pCIoDrvOrim);
  for (bool bExit : {true, false}) {
    InTask([&] {
      AppCreateApplication("IoApp", nullptr, nullptr);
      settgtest::PutFile("IoApp.app", "boot project");
      iomgrupdateconfiguration2_struct rec{};
      rec.pConnectorList.set(s_c);
      rec.nCount = 1;
      rec.pszConfigApplication.set(const_cast<char*>("IoApp"));
      testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration2", &rec);
      g_pCIoDrvOrim->IIoDrvUpdateConfiguration(s_c, 1);
      EXPECT_EQ(ERR_OK, AddParameter(0x8012, 0, 5, &ul, 32, 0, true));
      iotest::SetExit(bExit);
      rec.pConnectorList.set(nullptr);
      rec.nCount = 0;
      testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration2", &rec);
      g_pCIoDrvOrim->IIoDrvUpdateConfiguration(nullptr, 0);
      iotest::SetExit(false);
    });
    EXPECT_EQ(0, CmpOrimParameterCount());
    EXPECT_EQ(bExit, settgtest::HasFile("IoConfig.par")) << (bExit ? "exit" : "owner removed");
  }
}

// The I/O manager writes the same file only when told to.
TEST_F(CmpOrimCmpTest, IoManagerLeavesTheFileAloneByDefault) {
  const std::string sFile = kHeader + "32786, 0, 5, 32, 0, 12345678\n";
  Start("", sFile);
  iotest::Stop();
  EXPECT_EQ(sFile, settgtest::GetFile("IoConfig.par"));
}

TEST_F(CmpOrimCmpTest, MinimalBootKeepsTheBootApplicationsAside) {
  CL_IoDrvOrim::m_pfnAppRetainArea = RetainArea;
  for (int i = 0; i < 16; i++) s_retain[i] = static_cast<uint8_t>(i);
  iotest::Start("\r\n[CmpApp]\r\nApplication.1=App\r\nApplication.2=Lib\r\n");
  ASSERT_NE(nullptr, g_pCIoDrvOrim);
  InTask([] {
    g_pCIoDrvOrim->StoreLoadableApplications();
    g_pCIoDrvOrim->DeleteLoadableApplications();
  });
  // The blank reads back empty.
  EXPECT_EQ("", Get("CmpApp", "Application.1"));
  EXPECT_EQ("", Get("CmpApp", "Application.2"));
  EXPECT_EQ("App", Get("CmpOrim", "MinimalBoot.Application.1"));
  // An interrupted minimal boot finds the names aside.
  InTask([] { g_pCIoDrvOrim->StoreLoadableApplications(); });
  memset(s_retain, 0xEE, sizeof s_retain);
  InTask([] { g_pCIoDrvOrim->RestoreLoadableApplications(); });
  EXPECT_EQ("App", Get("CmpApp", "Application.1"));
  EXPECT_EQ("Lib", Get("CmpApp", "Application.2"));
  EXPECT_EQ("", Get("CmpOrim", "MinimalBoot.Application.1"));
  for (int i = 0; i < 16; i++) EXPECT_EQ(i, s_retain[i]);
}

TEST_F(CmpOrimCmpTest, NoBootApplicationsNoKeys) {
  Start("");
  InTask([] {
    g_pCIoDrvOrim->StoreLoadableApplications();
    g_pCIoDrvOrim->DeleteLoadableApplications();
    g_pCIoDrvOrim->RestoreLoadableApplications();
  });
  EXPECT_TRUE(g_pCIoDrvOrim->m_listLoadableApps.empty());
  EXPECT_EQ("<none>", Get("CmpApp", "Application.1"));
}

TEST_F(CmpOrimCmpTest, ServiceHandlerAndForeignClasses) {
  Start("");
  HEADER_TAG h{};
  h.ulContentSize = 10;
  RTS_UI8 ab[5] = {};
  EXPECT_EQ(ERR_PARAMETER, TempServiceHandler(0, &h, PROTOCOL_DATA_UNIT{ab, 5}, PROTOCOL_DATA_UNIT{ab, 5}));
  EXPECT_EQ(static_cast<RTS_UI32>(CMPORIM_SERVICE_GROUP), settgtest::Srv().registeredGroup);
  iotest::Stop();
  INIT_STRUCT init{};
  CmpOrim__Entry(&init);
  RTS_RESULT r = 77;
  EXPECT_EQ(nullptr, init.pfCreateInstance(0x2001, &r));
  EXPECT_EQ(77, r);
}

}  // namespace

namespace {

IoConfigConnector* s_pGiven = nullptr;
int s_nGiven = 0;

TEST(CmpOrimMinimal, NoBootApplicationGivesTheMinimalConfiguration) {
  CL_IoDrvOrim drv;
  auto* pfSaved = CL_IoDrvOrim::m_pfnIoMgrUpdateConfiguration;
  CL_IoDrvOrim::m_pfnIoMgrUpdateConfiguration = [](IoConfigConnector* p, int n) -> RTS_RESULT {
    s_pGiven = p;
    s_nGiven = n;
    return ERR_OK;
  };
  static RTS_UI32 aul[2];
  aul[0] = 0;
  aul[1] = 1;
  EventParam ep{};
  ep.pParamData.set(aul);
  EXPECT_EQ(1, drv.EventAllBootProjectsLoaded(&ep));
  EXPECT_EQ(1, CL_ObjVerwObjektContr::GetSuccessfullyLoadedBootApps());
  EXPECT_EQ(nullptr, s_pGiven);
  aul[1] = 0;
  EXPECT_EQ(1, drv.EventAllBootProjectsLoaded(&ep));
  EXPECT_EQ(0, CL_ObjVerwObjektContr::GetSuccessfullyLoadedBootApps());
  ASSERT_EQ(4, s_nGiven);
  const RTS_UI16 awType[4] = {0x1000, 0xC082, 0x8086, 0xC086};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(awType[i], s_pGiven[i].wType);
    EXPECT_EQ(0xF1u, s_pGiven[i].dwFlags);
    EXPECT_EQ(i == 0 ? nullptr : &s_pGiven[i - 1], s_pGiven[i].pFather.get());
  }
  IoConfigParameter* p = s_pGiven[0].pParameterList.get();
  EXPECT_EQ(0x82010000u, *reinterpret_cast<RTS_UI32*>(static_cast<uintptr_t>(p[0].dwValue)));
  EXPECT_STREQ("KZTx00C", reinterpret_cast<char*>(static_cast<uintptr_t>(p[1].dwValue)));
  EXPECT_STREQ("1.34.1.4", reinterpret_cast<char*>(static_cast<uintptr_t>(p[3].dwValue)));
  EXPECT_EQ(0x32u, p[3].dwFlags);
  p = s_pGiven[2].pParameterList.get();
  EXPECT_EQ(1000000u, *reinterpret_cast<RTS_UI32*>(static_cast<uintptr_t>(p[3].dwValue)));
  EXPECT_EQ(13u, p[4].dwParameterId);
  ASSERT_EQ(2, drv.IGetExtendedConfigCount());
  EXPECT_STREQ("Quorvane3", drv.IGetExtendedConfigList()[0].szName);
  EXPECT_STREQ("RTB3", drv.IGetExtendedConfigList()[1].szName);
  EXPECT_EQ(&s_pGiven[2], drv.IGetExtendedConfigList()[1].pConnector.get());
  CL_IoDrvOrim::m_pfnIoMgrUpdateConfiguration = pfSaved;
  s_pCmpOrimExtendedConfig = nullptr;
  s_diCmpOrimExtendedConfigCount = 0;
  CL_ObjVerwObjektContr::SetSuccessfullyLoadedBootApps(0);
}

}  // namespace

namespace {

// 0x1000 controller, 0x8039 device with a 0x22 child (whose own child is
// not visited) and a 0x40 child, and a 0xA000 connector.
TEST_F(CmpOrimCmpTest, UpdateClaimsTheMakersConnectors) {
  Start("");
  ASSERT_NE(nullptr, g_pCIoDrvOrim);
  // The controller's OnlineChangeCounter parameter is the driver's count.
  ASSERT_NE(nullptr, CL_QuorvaneNeighbours::m_pfnOnlineChangeCounterRef);
  EXPECT_EQ(&CL_IoDrvOrim::m_lOnlineChangeCounter, CL_QuorvaneNeighbours::m_pfnOnlineChangeCounterRef());
  static IoConfigConnector s_c[6];
  const RTS_UI16 awType[6] = {0x1000, 0x8039, 0x22, 0x40, 0xA000, 0x41};
  const int aiFather[6] = {-1, 0, 1, 1, 0, 2};
  for (int i = 0; i < 6; i++) {
    s_c[i] = IoConfigConnector{};
    s_c[i].wType = awType[i];
    if (aiFather[i] >= 0) s_c[i].pFather.set(&s_c[aiFather[i]]);
  }
  // An application without extended configuration: the minimal one the
  // boot without boot application gave goes.
  s_pCmpOrimExtendedConfig = nullptr;
  s_diCmpOrimExtendedConfigCount = 0;
  InTask([] { g_pCIoDrvOrim->IIoDrvUpdateConfiguration(s_c, 6); });
  uint32_t ulDrv = 0;
  Addr32From(static_cast<IBase*>(static_cast<ICmpLogBackend*>(g_pCIoDrvOrim)), &ulDrv);
  struct Want {
    RTS_UI32 ulFlags;
    RTS_UI32 hIoDrv;
  } want[6] = {{0, 0}, {0xE0, ulDrv}, {0xE0, 0}, {0xE0, ulDrv}, {0, 0}, {0, 0}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(want[i].ulFlags, s_c[i].dwFlags) << i;
    EXPECT_EQ(want[i].hIoDrv, s_c[i].hIoDrv) << i;
  }
  char acAddr[INET_ADDR_LEN] = "";
  ifAddrGet(const_cast<char*>("fei0"), acAddr);
  // " (<address>)"; the settings read it without its leading blank.
  EXPECT_EQ(std::string("(") + acAddr + ")", Get("SysTarget", "NodeName"));
  EXPECT_EQ(6, g_pCIoDrvOrim->IGetConnectorCount());
  // An address change tells the driver: the configuration's first name
  // while there are connectors, none without.
  static IoExtendedConfiguration s_ext{};
  snprintf(s_ext.szName, sizeof s_ext.szName, "Line7");
  s_pCmpOrimExtendedConfig = &s_ext;
  s_diCmpOrimExtendedConfigCount = 1;
  ASSERT_NE(nullptr, CL_Kel7ParameterNeighbours::m_pfnUpdateNodeName);
  InTask([] { CL_Kel7ParameterNeighbours::m_pfnUpdateNodeName(); });
  EXPECT_EQ(std::string("Line7 (") + acAddr + ")", Get("SysTarget", "NodeName"));
  InTask([] { g_pCIoDrvOrim->IIoDrvUpdateConfiguration(nullptr, 0); });
  InTask([] { pICmpSettings->ISettgSetStringValue("SysTarget", "NodeName", "x", 1); });
  InTask([] { CL_Kel7ParameterNeighbours::m_pfnUpdateNodeName(); });
  EXPECT_EQ(std::string("(") + acAddr + ")", Get("SysTarget", "NodeName"));
  s_pCmpOrimExtendedConfig = nullptr;
  s_diCmpOrimExtendedConfigCount = 0;
}

}  // namespace
