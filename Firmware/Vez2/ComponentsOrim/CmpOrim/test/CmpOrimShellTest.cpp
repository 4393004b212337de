// The main component's shell dumps and debug switches.
#include "CmpOrimShell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "CmpOrimImports.h"
#include "CmpOrimTestDoubles.h"
#include "GlobalDebug.h"
#include "IoDrvOrim.h"
#include "Vez2.h"
#include "kernelHost.h"

namespace {

std::string Out(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) n++;
  return n;
}

std::string Hex(const void* p) {
  char ac[16];
  snprintf(ac, sizeof ac, "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
  return ac;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_drv.m_pIoMgr = &m_ioMgr;
    m_drv.m_pConfig = &m_config;
  }
  void TearDown() override {
    m_drv.m_pConnectorList = nullptr;
    m_drv.m_lConnectorCount = 0;
    m_drv.m_pTaskMapListOrim = nullptr;
    m_drv.m_lTaskMapListCount = 0;
  }
  // The driver's own list, as the runtime adapter reads it.
  void Publish() {
    m_drv.m_pConnectorList = m_config.List();
    m_drv.m_lConnectorCount = m_config.Count();
  }
  orimtest::IoMgrDouble m_ioMgr;
  orimtest::Config m_config;
  orimtest::DrvDouble m_drv;
};

TEST_F(ShellTest, NullConnectorPrintsItsPointerLineOnly) {
  EXPECT_EQ("pConnector 0x0 \n", Out([] { ShowConnector(nullptr); }));
}

TEST_F(ShellTest, ConnectorDump) {
  static char s_acType[] = "DRIVE";
  static uint32_t s_ulLogAdr = 0x39010000;
  const int i = m_config.Add(0x8039, -1, 0);
  m_config.AddPointer(i, CMPORIM_PAR_LOGADR, &s_ulLogAdr, 32);
  m_config.AddPointer(i, CMPORIM_PAR_TYPENAME, s_acType, 48, 16);
  IoConfigConnector* p = m_config.C(i);
  p->dwFlags = 0x20;
  p->wOptions = 3;
  const std::string s = Out([p] { ShowConnector(p); });
  const std::string want = "pConnector " + Hex(p) + " \npConnector->lLogAdr 0x39010000 Name DRIVE TypeName DRIVE \n" +
                           "pConnector->dwFlags 0x20 \npConnector->dwNumOfParameters 3 \n" +
                           "pConnector->hIoDrv 0x0 \npConnector->pFather 0x0 \n" +
                           "pConnector->pParameterList " + Hex(p->pParameterList.get()) + " \n" +
                           "pConnector->wDummy 0x3 \npConnector->wType 0x8039\n";
  EXPECT_EQ(want, s);
  // A field-bus master: its kind ends the type line.
  const int m = m_config.Add(32);
  static uint16_t s_uwInputs = 7;
  m_config.AddPointer(m, 0x1, &s_uwInputs, 16, 3);
  const std::string sm = Out([&] { ShowConnector(m_config.C(m)); });
  EXPECT_NE(std::string::npos, sm.find("pConnector->wType 0x20        Profbus_Master \n")) << sm;
  EXPECT_EQ(std::string::npos, sm.find("lLogAdr"));
  const std::string sp = Out([&] { ShowAllConnectorParameter(m_config.C(m)); });
  EXPECT_EQ(0u, sp.find("______\nlParIndex 0 \npParameter=0x")) << sp;
  EXPECT_NE(std::string::npos, sp.find("\nIndex 0x0 SubIndex 0x0\nNumberOfInputs\npar->dwParameterId 0x1 \n")) << sp;
  EXPECT_NE(std::string::npos, sp.find("TYPE_WORD 0x7 \n"));
}

TEST_F(ShellTest, ParameterDumpByType) {
  static uint32_t s_ulDint = 0x12345678;
  static float s_fReal = 1.5f;
  static char s_acText[] = "hello";
  static uint8_t s_ab[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
  struct Case {
    uint16_t usType;
    void* p;
    uint16_t usBits;
    std::string sWant;
  };
  const std::string sDump = "00000000h: 41 42 43 44 45 46 47 48 " + std::string(24, ' ') + "; ABCDEFGH\n";
  const Case cases[] = {
      {8, &s_ulDint, 32, "TYPE_VEZ2_DINT 0x12345678 \n"},
      {14, &s_fReal, 32, "TYPE_VEZ2_REAL 1.500000 \n"},
      {16, s_acText, 48, "TYPE_VEZ2_STRING hello \n"},
      {13, s_ab, 64, "TYPE_VEZ2_ULINT \n" + sDump},
      {5, s_ab, 64, "TYPE_LWORD \n" + sDump},
      {37, s_ab, 64, "TYPE_VEZ2_LTIME \n" + sDump},
      {27, s_ab, 64, "Type not suopported \n" + sDump},
      {38, s_ab, 64, "Type not suopported \n" + sDump},
  };
  for (const Case& c : cases) {
    IoConfigParameter par{0x10, 0, c.usType, c.usBits, PVF_POINTER, 0x99};
    Addr32From(c.p, &par.dwValue);
    const std::string s = Out([&par] { ShowConnectorParameter(&par, 0); });
    char acHead[96];
    snprintf(acHead, sizeof acHead, "pParameter=%s\npar->dwParameterId 0x10 \npar->dwValue 0x%x \n", Hex(&par).c_str(),
             par.dwValue);
    char acTail[128];
    snprintf(acTail, sizeof acTail, "par->wType 0x%x \npar->wLen %d \npar->dwFlags 0x%x \npar->dwDriverSpecific 0x99 \n",
             c.usType, c.usBits, static_cast<unsigned>(PVF_POINTER));
    EXPECT_EQ(std::string(acHead) + c.sWant + acTail, s) << c.usType;
  }
}

TEST_F(ShellTest, ConfigurationDumps) {
  EXPECT_EQ("g_pCIoDrvOrim->GetConnectorCount 0 \n", Out([] { VezShowConfigConnectors(); }));
  EXPECT_EQ(std::string(20, '_') + "\n" + std::string(20, '_') + "\ng_lConfigConnectorMapCount 0 \n",
            Out([] { VezShowConfigConnectorMap(); }));
  m_config.Add(0x8039, -1, 0);
  m_config.Add(0x8039, -1, 1);
  Publish();
  const std::string s = Out([] { VezShowConfigConnectors(); });
  EXPECT_EQ(0u, s.find("g_pCIoDrvOrim->GetConnectorCount 2 \n" + std::string(20, '_') + "\nlConnectorIndex 0 \n"));
  EXPECT_EQ(2u, Count(s, "pConnector->wType 0x8039\n"));
  EXPECT_EQ(0u, Count(s, "lParIndex"));
  EXPECT_EQ(2u, Count(Out([] { VezShowConfig(); }), "lParIndex 0 \n"));
  // Task maps with their connector and channel maps.
  static IoConfigParameter s_par{};
  static IoConfigChannelMap s_ch{};
  static IoConfigConnectorMap s_cm{};
  static IoConfigTaskMap s_tm{};
  s_ch.pParameter.set(&s_par);
  s_ch.wSize = 8;
  s_cm.dwNumOfChannels = 1;
  s_cm.pChannelMapList.set(&s_ch);
  s_tm.dwTaskId = 2;
  s_tm.wNumOfConnectorMap = 1;
  s_tm.pConnectorMapList.set(&s_cm);
  m_drv.m_pTaskMapListOrim = &s_tm;
  m_drv.m_lTaskMapListCount = 1;
  const std::string st = Out([] { VezShowConfigTaskMap(); });
  const std::string sLine(20, '_');
  EXPECT_EQ(0u, st.find("GetTaskMapListCount() 1 \n" + sLine + "\n" + sLine + "\nConfigTaskMapIndex 0 \nTaskId 2 \n"));
  EXPECT_NE(std::string::npos, st.find("______\nConnectorIndex 0 \nConnectorMapList " + Hex(&s_cm) + " \n"));
  EXPECT_NE(std::string::npos, st.find("______\nChannelMapIndex 0 \nChannelMapList " + Hex(&s_ch) + " \n"));
  EXPECT_NE(std::string::npos, st.find("Size 8 \nDriverSpecific 0x0 \npParameter=" + Hex(&s_par) + "\n"));
}

// The field-bus tree from 0x4A010000 down four levels.
TEST_F(ShellTest, ProfibusTree) {
  const int m = m_config.Add(0x804A, -1, 0);
  const int c1 = m_config.Add(32, m);
  const int c2 = m_config.Add(33, c1);
  m_config.Add(33, c1);
  const int c3 = m_config.Add(35, c2);
  m_config.Add(36, c3);
  Publish();
  pICmpIoMgr = &m_ioMgr;
  const std::string s = Out([] { VezShowConfigProfibus(0, 0); });
  EXPECT_EQ(0u, s.find("pConnector " + Hex(m_config.C(m)) + " \n")) << s;
  EXPECT_NE(std::string::npos, s.find("______MasterNodsCount 1\n______Master\npConnector " + Hex(m_config.C(c1))));
  EXPECT_NE(std::string::npos, s.find("______SlaveNodsCount 2\n"));
  EXPECT_EQ(2u, Count(s, "______Slaves\n"));
  EXPECT_NE(std::string::npos, s.find("______SlaveToModuleNodsCount 1\n______SlaveToModule\n"));
  EXPECT_NE(std::string::npos, s.find("______SlaveModuleNodsCount 1\n______SlaveModule\n"));
  EXPECT_EQ(0u, Count(s, "lParIndex"));
  EXPECT_NE(0u, Count(Out([] { VezShowConfigProfibus(1, 0); }), "lParIndex 0 \n"));
  pICmpIoMgr = nullptr;
}

TEST_F(ShellTest, StoredParameterScanWalksTheModuleTypesToFF) {
  static uint32_t s_ulValue = 0xABCD;
  // The scan asks for the module types 0 to 0xFF as they are: an object
  // address of type 0x39 is found, one of type 0x8039 is not.
  const int i = m_config.Add(0x8039, -1, 1);
  m_config.Addr(i).ulModuleType = 0x39;
  m_config.AddPointer(i, 5, &s_ulValue, 32);
  const int k = m_config.Add(0x8039, -1, 0);
  m_config.AddPointer(k, 7, &s_ulValue, 32);
  // Behind a gap in the instances: not reached.
  const int j = m_config.Add(0x8039, -1, 3);
  m_config.Addr(j).ulModuleType = 0x39;
  m_config.AddPointer(j, 6, &s_ulValue, 32);
  Publish();
  const std::string s = Out([] { VezShowLogAdrPar(); });
  EXPECT_EQ(0u, s.find("VezShowLogAdrPar\n")) << s;
  EXPECT_EQ(1u, Count(s, "bOneParFound")) << s;
  EXPECT_NE(std::string::npos, s.find("stLogAdr.ulInstance       1\nstLogAdr.ulModuleType     39\n"
                                      "stLogAdr.ulParameterId    5\n"));
  EXPECT_NE(std::string::npos, s.find("uwSizeOfValue 4\nuwDataType    4\nDwordValue 0xabcd \n\n"));
}

TEST_F(ShellTest, IteratorWalksResetAndEndAtZero) {
  for (int k = 0; k < 3; k++) m_config.Add(0x8039, -1, k);
  Publish();
  m_drv.m_lConnectorIndex = 2;
  const std::string s = Out([] { EXPECT_EQ(0, GetConnectorWithLogAdrTestAll()); });
  EXPECT_EQ(0u, s.find("g_pCIoDrvOrim->GetConnectorIndex() 0\n")) << s;
  EXPECT_EQ(3u, Count(s, "pConnectorOrim "));
  EXPECT_EQ(1u, Count(s, "bResult        0\n"));
  m_drv.m_lParameterIndex = 5;
  m_drv.m_lParameterConnectorIndex = 1;
  const std::string sp = Out([] { GetParameterWithLogAdrTestAll(); });
  EXPECT_EQ(0u, sp.find("g_pCIoDrvOrim->GetParameterConnectorIndex() 0\ng_pCIoDrvOrim->GetParameterIndex()          0\n"))
      << sp;
  EXPECT_NE(std::string::npos, sp.find("bResult      0\n"));
}

TEST(CmpOrimShell, DebugSwitches) {
  constexpr int kLevel = 77;
  constexpr uint32_t kMask = 0x12345678;
  constexpr int U = -1;
  struct Case {
    int (*pfn)();
    const char* pcName;
    bool bOn;
    int lLevel;
    int64_t llMask;
  };
  const Case cases[] = {
      {Vez2DebugOn, "Vez2DebugOn", true, 255, U},
      {Vez2DebugLogAdrOn, "Vez2DebugLogAdrOn", true, 8, 0xFFFFFFDF},
      {Vez2DebugVez2ResolveParAddr, "Vez2DebugVez2ResolveParAddr", true, 8, 0xFFFF7FFF},
      {Vez2DebugVez2ConfigCrc2, "Vez2DebugVez2ConfigCrc2", true, 10, 0xFFFFFBFF},
      {Vez2DebugVez2ConfigCrc, "Vez2DebugVez2ConfigCrc", true, 8, 0xFFFFFBFF},
      {Vez2DebugVez2ScanConfig, "Vez2DebugVez2ScanConfig", true, 8, 0xFFFFF7FF},
      {Vez2DebugVez2Rest, "Vez2DebugVez2Rest", true, 8, 0xFFFFEFFF},
      {PIOn, "PIOn", true, U, 0xFFFFFDFF},
      {POn, "POn", true, 8, 0xFFFFFDFF},
      {Vez2DebugUpdateConfigurationLow, "Vez2DebugUpdateConfigurationLow", true, 8, 0xFFFFFFEF},
      {Vez2DebugUpdateConfiguration, "Vez2DebugUpdateConfiguration", true, 7, 0xFFFFFFEF},
      {Vez2DebugParaFromConnector, "Vez2DebugParaFromConnector", true, 8, 0xFFFEFFFF},
      {Vez2DebugEventOn, "Vez2DebugEventOn", true, 8, 0xFFFFFF7F},
      {Vez2DebugKonfigLoggerOn, "Vez2DebugKonfigLoggerOn", true, 8, 0xFFFFFEFF},
      {Vez2DebugKonfigIpAddrOn, "Vez2DebugKonfigIpAddrOn", true, 8, 0xFFFFFFBF},
      {Vez2DebugWriteParOff, "Vez2DebugWriteParOff", false, 0, 0xFFFFFFFB},
      {Vez2DebugWriteParOn, "Vez2DebugWriteParOn", true, 8, 0xFFFFFFFB},
      {Vez2DebugReadParOn, "Vez2DebugReadParOn", true, 8, 0xFFFFFFFD},
  };
  for (const Case& c : cases) {
    CL_GlobalDebug::SetGlobalDebug(!c.bOn);
    CL_GlobalDebug::SetModuleLevel(73, 1, kLevel);
    CL_GlobalDebug::SetModuleMask(73, 1, kMask);
    g_lFirst = 9;
    EXPECT_EQ(0, c.pfn());
    EXPECT_EQ(c.bOn, CL_GlobalDebug::m_bGlobalDebug) << c.pcName;
    EXPECT_EQ(c.lLevel < 0 ? kLevel : c.lLevel, CL_GlobalDebug::GetModuleLevel(73, 1)) << c.pcName;
    EXPECT_EQ(c.llMask < 0 ? kMask : static_cast<uint32_t>(c.llMask), CL_GlobalDebug::GetModuleMask(73, 1))
        << c.pcName;
    EXPECT_EQ(std::string(c.pcName) == "PIOn" ? 0 : 9, g_lFirst) << c.pcName;
  }
  CL_GlobalDebug::SetModuleLevel(73, 1, 0);
  CL_GlobalDebug::SetModuleMask(73, 1, 0);
}

// After POn and PIOn the next five copy calls trace each channel; the
// sixth does not. Without the print task's queue a traced line lands on
// the caller's output.
TEST(CmpOrimShell, ProcessImageTraceCoversFiveCopies) {
  static uint8_t s_device[4] = {1, 2, 3, 4};
  static uint8_t s_iec[4];
  static IoConfigParameter s_par{};
  static IoConfigChannelMap s_ch{};
  s_par.dwParameterId = 0x77;
  Addr32From(s_device, &s_par.dwDriverSpecific);
  s_ch.pParameter.set(&s_par);
  s_ch.pbyIecAddress.set(s_iec);
  s_ch.wSize = 8;
  static IoConfigConnectorMap s_map{};
  s_map.dwNumOfChannels = 1;
  s_map.pChannelMapList.set(&s_ch);
  CL_IoDrvOrim drv;
  const MSG_Q_ID pQueue = CL_GlobalDebug::m_pMsgQueue;
  CL_GlobalDebug::m_pMsgQueue = nullptr;
  POn();
  PIOn();
  std::string s;
  host::runInTaskFn([&] {
    s = Out([&] {
      for (int i = 0; i < 3; i++) drv.IIoDrvReadInputs(&s_map, 1);
      for (int i = 0; i < 3; i++) drv.IIoDrvWriteOutputs(&s_map, 1);
    });
  });
  EXPECT_EQ(3u, Count(s, "in par 0x77 bytes 1")) << s;
  EXPECT_EQ(2u, Count(s, "out par 0x77 bytes 1")) << s;
  CL_GlobalDebug::m_pMsgQueue = pQueue;
  Vez2DebugWriteParOff();
  CL_GlobalDebug::SetModuleMask(73, 1, 0);
}

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
struct AppDouble final : public AppStub {
  RTS_I32 IAppGetNumOfApplications() override { return 2; }
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return &m_apps[0];
  }
  APPLICATION* IAppGetNextApp(APPLICATION* p, RTS_RESULT* pResult) override {
    *pResult = p == &m_apps[0] ? ERR_OK : ERR_END_OF_OBJECT;
    return p == &m_apps[0] ? &m_apps[1] : nullptr;
  }
  RTS_RESULT IAppGetAreaPointer(APPLICATION* p, RTS_I32 i, RTS_UI8** pp) override {
    *pp = p->apArea[i].get();
    return *pp != nullptr ? ERR_OK : ERR_PARAMETER;
  }
  APPLICATION m_apps[2]{};
};

TEST_F(ShellTest, ApplicationsWithTheirTenAreas) {
  static AppDouble app;  // low memory: its records hold 32-bit pointers
  strcpy(app.m_apps[0].szName, "AppA");
  strcpy(app.m_apps[1].szName, "AppB");
  app.m_apps[1].pParent.set(&app.m_apps[0]);
  app.m_apps[0].aulAreaSize[3] = 64;
  app.m_apps[0].ausAreaType[3] = 0x100;
  m_drv.m_pApp = &app;
  const std::string s = Out([] { ShowApplication(); });
  EXPECT_EQ(0u, s.find("lAppCount 2 lResult 0 \npApplication " + Hex(&app.m_apps[0]) + " \nAppName AppA\n")) << s;
  EXPECT_EQ(20u, Count(s, "lResult 2 pucData 0x0 lSize "));
  EXPECT_EQ(1u, Count(s, "lSize 64 lType 256\n"));
  EXPECT_EQ(1u, Count(s, "AppName AppB\n"));
  EXPECT_EQ(1u, Count(s, "pAppParent Name AppA \n"));
  EXPECT_EQ(2u, Count(s, "rtRetainType 0x0\n"));
  EXPECT_EQ(2u, Count(s, "CodeGuid.data4 : 00 00 00 00 00 00 00 00\n"));
  m_drv.m_pApp = nullptr;
  EXPECT_EQ(std::string::npos, Out([] { ShowApplication(); }).find("pApplication"));
}

TEST(CmpOrimShell, SmallOnes) {
  EXPECT_EQ(0, TriggerSysEvent());
  const std::string s = Out([] { TestSysEvent(); });
  EXPECT_EQ(0u, s.find("lCount 1\nlCount 2\n"));
  EXPECT_EQ(10000u, Count(s, "lCount "));
  char ac[64];
  snprintf(ac, sizeof ac, "sizeof CL_IoDrvOrim %d\n", static_cast<int>(sizeof(CL_IoDrvOrim)));
  EXPECT_EQ(std::string(ac), Out([] { ShowCIoDrvOrim(); }));
}

// With the driver there, its own dump follows the size line.
TEST_F(ShellTest, DriverDumpFollowsTheSizeLine) {
  Publish();
  char ac[64];
  snprintf(ac, sizeof ac, "sizeof CL_IoDrvOrim %d\n", static_cast<int>(sizeof(CL_IoDrvOrim)));
  const std::string sDump = Out([this] { m_drv.Show(); });
  ASSERT_FALSE(sDump.empty());
  EXPECT_EQ(std::string(ac) + sDump, Out([] { ShowCIoDrvOrim(); }));
}

}  // namespace
