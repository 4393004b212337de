// The object registry's start-up: the handshake with the main
// component's first cycle hook (a test task in its place), the counting
// of the configured objects and the reports of parameter values.
#include "ObjVerwObjektContr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Addr32.h"
#include "Board.h"
#include "card.h"
#include "CM.h"
#include "CmpApp.h"
#include "CmpIoMgr.h"
#include "CmpLog.h"
#include "CmpOrimBase.h"
#include "CmpOrimTestDoubles.h"
#include "CmpStubs.h"
#include "DiagTestDoubles.h"
#include "IoDrvOrim.h"
#include "Logger.h"
#include "ObjVerwBootStatus.h"
#include "Logger.h"
#include "NvramController.h"
#include "NvramSegment.h"
#include "NvramTest.h"
#include "ObjVerwIdContr.h"
#include "ObjVerwIECTaskContr.h"
#include "ObjVerwTestObjContr.h"
#include "Kel7ObjOhnePar.h"
#include "Kel7TestObjects.h"
#include "Kel7Par.h"
#include "Kel7Identifizierbar.h"
#include "ObjVerwVez.h"
#include "SumMEnc.h"
#include "SumMEncContr.h"
#include "SumMEncIn.h"
#include "SumMEncInContr.h"
#include "Kel7StringPar.h"
#include "Quorvane.h"
#include "Sercos3App.h"
#include "Vez2.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "GlobalDebug.h"
#include "semLib.h"
#include "sysLib.h"
#include "sysOrim.h"
#include "taskLib.h"
#include "tickLib.h"

using namespace diagtest;

namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> v;
  return v;
}

std::string Hex(uint32_t ul) {
  char ac[16];
  snprintf(ac, sizeof ac, "%x", ul);
  return ac;
}

// The registry's own creator, before the fixture replaces it.
const CL_ObjVerwObjektContr::PFN_ERZEUGE_TYP s_pfnErzeugeTypStandard = CL_ObjVerwObjektContr::m_pfnErzeugeTyp;

// A type controller that records its life-cycle calls.
class RecContr final : public CL_ObjVerwIdContr {
 public:
  // Holds lCount parameterless objects at instances 1 to lCount.
  RecContr(int32_t lLogAdr, int32_t lCount) : CL_ObjVerwIdContr(lLogAdr, lCount) {
    for (int32_t i = 0; i < lCount; i++) {
      auto* p = new CL_Kel7ObjOhnePar(lLogAdr + ((i + 1) << 16));
      m_vObjects.push_back(p);
      AddObjekt(p);
    }
  }
  ~RecContr() override {
    for (CL_Kel7ObjOhnePar* p : m_vObjects) delete p;
  }
  std::vector<CL_Kel7ObjOhnePar*> m_vObjects;
  int32_t InitAfterNewObject() override { return Rec("InitAfterNewObject"); }
  int32_t InitAfterSetFatherObject() override { return Rec("InitAfterSetFatherObject"); }
  int32_t InitAfterSetParFirst() override { return Rec("InitAfterSetParFirst"); }
  int32_t InitAfterSetPar() override { return Rec("InitAfterSetPar"); }
  int32_t InitAfterIecProgLoaded() override { return Rec("InitAfterIecProgLoaded"); }

 private:
  int32_t Rec(const char* pc) {
    Log().push_back(std::string(pc) + " " + Hex(static_cast<uint32_t>(GibLogAdr())));
    return 0;
  }
};

std::vector<RecContr*>& Made() {
  static std::vector<RecContr*> v;
  return v;
}

CL_Kel7ParZugriffe* MakeRec(const S_OBJVERW_CONFIGABLE_OBJECT& stRow) {
  auto* p = new RecContr(static_cast<int32_t>(stRow.ulTypeCode), static_cast<int32_t>(stRow.ulActualCount));
  Made().push_back(p);
  return p;
}

// The I/O configuration as the main component's driver enumerates it.
struct Named {
  S_LogicalAddress st;
  const char* pcName;
};
struct Value {
  S_LogicalAddress st;
  const void* pValue;
  uint16_t usSize, usType;
};

struct DrvDouble final : public CL_IoDrvOrim {
  int IGetConnectorCount() override { return static_cast<int>(m_vObjects.size()); }
  void ResetConnectorIndex() override { m_iObj = 0; }
  bool GetObjNameWithStLogAdr(S_LogicalAddress* pst, char** ppcName, int* plLength) override {
    if (m_iObj >= m_vObjects.size()) return false;
    const Named& n = m_vObjects[m_iObj++];
    *pst = n.st;
    *ppcName = const_cast<char*>(n.pcName);
    *plLength = static_cast<int>(strlen(n.pcName));
    return m_iObj < m_vObjects.size();
  }
  bool GetObjAndParentObjWithStLogAdr(S_LogicalAddress* pstObj, S_LogicalAddress* pstParent) override {
    if (m_bTrace && m_iObj == 0) Log().push_back("parents");
    if (m_iObj >= m_vParents.size()) return false;
    *pstObj = m_vParents[m_iObj].first;
    *pstParent = m_vParents[m_iObj].second;
    m_iObj++;
    return m_iObj < m_vParents.size();
  }
  void ResetReadParameterIndex() override {
    if (m_bTrace) Log().push_back("values");
    m_iPar = 0;
  }
  bool GetParameterWithStLogAdr(S_LogicalAddress* pst, void** ppValue, uint16_t* pusSize,
                                uint16_t* pusType) override {
    if (m_iPar >= m_vValues.size()) return false;
    const Value& v = m_vValues[m_iPar++];
    *pst = v.st;
    *ppValue = const_cast<void*>(v.pValue);
    *pusSize = v.usSize;
    *pusType = v.usType;
    return m_iPar < m_vValues.size();
  }
  ICmpOrim* GetItfRef() override { return this; }
  ICmpIoMgr* GetICmpIoMgrRef() override { return m_pIoMgr; }
  IoExtendedConfiguration* IGetExtendedConfigList() override {
    if (m_bTrace) Log().push_back("names");
    return m_vExt.empty() ? nullptr : m_vExt.data();
  }
  int IGetExtendedConfigCount() override { return static_cast<int>(m_vExt.size()); }
  ICmpApp* GetICmpAppRef() override { return m_pApp; }
  ICmpLog* GetICmpLogOrimRef() override { return m_pLog; }
  // Records the enumerations of parents, names and values.
  bool m_bTrace = false;
  ICmpApp* m_pApp = nullptr;
  ICmpLog* m_pLog = nullptr;
  std::vector<Named> m_vObjects;
  std::vector<std::pair<S_LogicalAddress, S_LogicalAddress>> m_vParents;
  ICmpIoMgr* m_pIoMgr = nullptr;
  std::vector<IoExtendedConfiguration> m_vExt;
  std::vector<Value> m_vValues;
  size_t m_iObj = 0, m_iPar = 0;
};

// What a device component does on an event, in the main side's task.
void (*s_pfnOnEvent)(int lEvent) = nullptr;

// The main component's side of the handshake, in its own task.
int MainSide(long) {
  while (g_pObjVerwObjektContr == nullptr) taskDelay(10);
  Log().push_back("first cycle");
  semGive(g_pObjVerwObjektContr->m_pSemErsterZyklus);
  const int aiEvents[] = {0x10001, 0x10003, 0x10002, 0x10004, 0x10005, 0x10006, 0x10007};
  for (int n = 0; n < CL_ObjVerwObjektContr::kPhases; n++) {
    semTake(g_pObjVerwObjektContr->m_pSemPhaseStart[n], WAIT_FOREVER);
    Log().push_back("event " + Hex(static_cast<uint32_t>(aiEvents[n])));
    if (s_pfnOnEvent != nullptr) s_pfnOnEvent(aiEvents[n]);
    semGive(g_pObjVerwObjektContr->m_pSemPhaseEnde[n]);
  }
  return 0;
}

int Registry(long) {
  new CL_ObjVerwObjektContr(0);
  Log().push_back("registry done");
  return 0;
}

class ObjektContrTest : public DiagFixture {
 protected:
  void SetUp() override {
    DiagFixture::SetUp();
    Log().clear();
    Made().clear();
    m_sNvram = "/tmp/talo4-objektcontr-" + std::to_string(getpid()) + ".bin";
    std::remove(m_sNvram.c_str());
    m_board = Board::create(*boardVariant(0), m_sNvram.c_str());
    ASSERT_NE(m_board, nullptr);
    g_iOrimDevBaseAddr2 = static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_board->nvram()));
    // The board's segment as the boot registers it, 384 KB into the window.
    new CL_NvramController();
    g_pNvramController->RegisterSegment(g_iOrimDevBaseAddr2 + 0x60000, 0x20000, 19,
                                        CL_NvramController::kLogAdrBoardNvram, nullptr, nullptr);
    // As a previous start left it: the start-up check finds it sound.
    g_pNvramController->At(0)->Reset();
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = [](int, int lValue, const char*) {
      Log().push_back("state " + Hex(static_cast<uint32_t>(lValue)));
    };
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun = [](int lLevel) {
      if (lLevel >= 500000) Log().push_back("batch " + std::to_string(lLevel));
    };
    CL_ObjVerwObjektContr::m_pfnErzeugeTyp = MakeRec;
    CL_Vez2::m_bIsStarted = CL_Vez2::m_bIsActiv = CL_Vez2::m_bIsConfigOK = false;
    g_lCycleHookCount = 1;
  }
  void TearDown() override {
    InTask([this] {
      delete g_pObjVerwObjektContr;
      for (RecContr* p : Made()) delete p;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      delete g_pObjVerwBootStatus;
      delete m_pDrv;
    });
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = nullptr;
    CL_ObjVerwBootStatus::m_pfnBatchManagerRun = nullptr;
    CL_ObjVerwObjektContr::s_iSuccessfullyLoadedBootApps = 0;
    s_pfnOnEvent = nullptr;
    CL_Vez2::m_bIsStarted = CL_Vez2::m_bIsActiv = CL_Vez2::m_bIsConfigOK = false;
    g_lCycleHookCount = 0;
    m_board.reset();
    g_iOrimDevBaseAddr2 = 0;
    delete g_pNvramController;
    std::remove(m_sNvram.c_str());
    DiagFixture::TearDown();
  }
  // A boot status of a finished (full) or unfinished (minimal) previous boot.
  void BootStatus(bool bFull) {
    const uint16_t uw = bFull ? 0xF000 : 0x0013;
    *g_pNvramController->m_pwNvramBootState = uw;
    *g_pNvramController->m_pwNvramBootStateCRC = CL_ObjVerwBootStatus::Crc(uw);
    InTask([] {
      new CL_ObjVerwBootStatus();
      g_pObjVerwBootStatus->DetectBootState();
    });
  }
  DrvDouble& Drv() {
    if (m_pDrv == nullptr) m_pDrv = new DrvDouble();
    return *m_pDrv;
  }
  // Runs the start-up with the main side, the clock going on until both
  // ended; a stuck handshake fails here instead of hanging.
  void StartUp(bool bMainSide) {
    InTask(
        [bMainSide] {
          if (bMainSide) taskSpawn("MainLoop", 254, 0, 65536, reinterpret_cast<FUNCPTR>(&MainSide));
          taskSpawn("TskKEl7", 220, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(&Registry));
          for (int i = 0; i < 200 && (Log().empty() || Log().back() != "registry done"); i++) host::vclockAdvance(10);
        },
        100);
    ASSERT_FALSE(Log().empty());
    ASSERT_EQ("registry done", Log().back());
  }
  std::vector<std::string> Codes() {
    std::vector<std::string> v;
    for (const S_DiagMessage& m : TakeMessages()) v.push_back(std::to_string(m.lCode) + " " + m.acText);
    return v;
  }
  std::string m_sNvram;
  std::unique_ptr<Board> m_board;
  DrvDouble* m_pDrv = nullptr;
};

// Full boot with a configuration: every phase's registry share runs
// between its start and the main component's event, in order.
TEST_F(ObjektContrTest, HandshakeRunsTheSevenPhasesInLockstep) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "Axis0"}, {{0x8039, 1, 0}, "Axis1"}};
  CL_Logger* pLogger = nullptr;
  InTask([&pLogger] { pLogger = new CL_Logger(); });
  // The field bus starts once every object has its stored parameters.
  CL_ObjVerwObjektContr::m_pfnTolbusInitAfterSetParFirst = [] {
    Log().push_back("Tolbus");
    return int32_t{0};
  };
  StartUp(true);
  CL_ObjVerwObjektContr::m_pfnTolbusInitAfterSetParFirst = nullptr;
  std::vector<std::string> want = {
      "state a", "state 65", "state 66", "state 3fc", "first cycle", "state 67", "state b", "state c", "state d",
      "state 83", "state 84", "state e", "batch 500003", "InitAfterNewObject 39000000", "event 10001", "state f",
      "state 97", "event 10003", "InitAfterSetFatherObject 39000000", "event 10002", "event 10004", "state 10",
      "batch 500004", "InitAfterSetParFirst 39000000", "event 10005", "Tolbus", "InitAfterSetPar 39000000",
      "event 10006", "state 11", "state 12", "state 13", "batch 500002", "InitAfterIecProgLoaded 39000000",
      "event 10007", "state 14", "registry done"};
  EXPECT_EQ(want, Log());
  ASSERT_EQ(1u, Made().size());
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(Made()[0]), g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x38));
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(g_pObjVerwIECTaskContr),
            g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x12));
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(g_pObjVerwVez), g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x11));
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(pLogger), g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x10));
  EXPECT_STREQ("MSGLOG", g_pObjVerwObjektContr->LeseObjTypName(S_LogicalAddress{0x8011, 0, 0}));
  EXPECT_EQ(nullptr, g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(0x99000000));
  EXPECT_EQ(2, g_pObjVerwObjektContr->GetActualCountByLogAddr(0x39000000));
  EXPECT_STREQ("OBJVER", g_pObjVerwObjektContr->LeseName(0));
  // Every access by address starts at the registry from its construction
  // on: the runtime object's address is valid.
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(g_pObjVerwObjektContr), CL_Kel7Identifizierbar::m_pObjVerwRegistry);
  EXPECT_TRUE(CL_Kel7Identifizierbar::IsLogicalAddressValid(S_LogicalAddress{0x8012, 0, 0}));
  InTask([pLogger] {
    delete g_pObjVerwObjektContr;
    delete pLogger;
  });
  EXPECT_EQ(nullptr, CL_Kel7Identifizierbar::m_pObjVerwRegistry);
}

// Parents from the configuration's pairs, in phase 1; a pair whose child
// or parent does not exist changes nothing.
TEST_F(ObjektContrTest, ParentsAndChildrenFromTheConfiguration) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A0"}, {{0x8039, 1, 0}, "A1"}, {{0x8039, 2, 0}, "A2"}};
  Drv().m_vParents = {{{0x8039, 1, 0}, {0x8039, 0, 0}},
                      {{0x8039, 2, 0}, {0x8039, 0, 0}},
                      {{0x8039, 7, 0}, {0x8039, 0, 0}},
                      {{0x8039, 1, 0}, {0x8039, 9, 0}}};
  StartUp(true);
  ASSERT_EQ(1u, Made().size());
  const std::vector<CL_Kel7ObjOhnePar*>& v = Made()[0]->m_vObjects;
  ASSERT_EQ(3u, v.size());
  EXPECT_EQ(nullptr, v[0]->GetObjParent());
  EXPECT_EQ(v[0], v[1]->GetObjParent());
  EXPECT_EQ(v[0], v[2]->GetObjParent());
  EXPECT_EQ(2, v[0]->GetObjChildrenCount());
}

// Names of types and instances; a parent of the wrong type is reported.
TEST_F(ObjektContrTest, NamesAndTheWrongParentReport) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A0"}};
  StartUp(true);
  InTask([] {
    EXPECT_EQ(-203, g_pObjVerwObjektContr->SchreibObjTypName(0, "0123456789"));
    EXPECT_EQ(0, g_pObjVerwObjektContr->SchreibObjTypName(0x39000000, "DRIVE"));
    EXPECT_EQ(-202, g_pObjVerwObjektContr->SchreibObjTypName(0x7F000000, "NONE"));
    EXPECT_EQ(0, g_pObjVerwObjektContr->SchreibObjIdName({0x8039, 0, 0}, "Press"));
    EXPECT_EQ(-202, g_pObjVerwObjektContr->SchreibObjIdName({0x807F, 0, 0}, "None"));
    g_pObjVerwObjektContr->SetVaterSohnDiagMsg(0, 0x39010000, 0x44020000, 'x');
  });
  EXPECT_STREQ("Press", Made()[0]->m_vObjects[0]->LeseName(0x39010000));
  std::vector<S_DiagMessage> v = TakeMessages();
  ASSERT_EQ(1u, v.size());
  EXPECT_EQ(153, v[0].lCode);
  EXPECT_EQ("{8044,1,0}", adr(v[0].stSource));
  EXPECT_STREQ("Parent=3901x", v[0].acText);
}

struct IoMgrStub : public CmpStubObject<ICmpIoMgr, ITFID_ICmpIoMgr> {
  CMP_STUBS(CMPIOMGR_API)
};
struct IoMgrDouble final : public IoMgrStub {
  IoConfigParameter* IIoMgrConfigGetParameter(IoConfigConnector* p, RTS_UI32 id) override {
    return ::IoMgrConfigGetParameter(p, id);
  }
};

// Connectors of the extended configuration, each with the logical
// address parameter its device carries (or none).
struct ExtConfig {
  explicit ExtConfig(std::vector<S_LogicalAddress> vAddr) : m_vAddr(std::move(vAddr)) {
    m_aPar.resize(m_vAddr.size());
    m_aConnector.resize(m_vAddr.size());
    for (size_t i = 0; i < m_vAddr.size(); i++) {
      if (m_vAddr[i].ulModuleType == 0) continue;
      m_aPar[i] = IoConfigParameter{CL_CmpOrimBase::kParIdLogAdr, 0, 4, 96, PVF_POINTER, 0};
      Addr32From(&m_vAddr[i], &m_aPar[i].dwValue);
      m_aConnector[i].wType = static_cast<RTS_UI16>(m_vAddr[i].ulModuleType);
      m_aConnector[i].pParameterList.set(&m_aPar[i]);
      m_aConnector[i].dwNumOfParameters = 1;
    }
  }
  IoExtendedConfiguration Record(size_t i, const char* pcName, bool bConnector = true) {
    IoExtendedConfiguration r{};
    strncpy(r.szName, pcName, sizeof r.szName);
    if (bConnector) r.pConnector.set(&m_aConnector[i]);
    return r;
  }
  std::vector<S_LogicalAddress> m_vAddr;
  std::vector<IoConfigParameter> m_aPar;
  std::vector<IoConfigConnector> m_aConnector;
};

// The boot names the objects from the main component's extended
// configuration: a record without connector or whose connector carries
// no address names nothing; a name filling its whole field is not read
// past it.
TEST_F(ObjektContrTest, ObjectsAreNamedFromTheExtendedConfiguration) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A0"}, {{0x8039, 1, 0}, "A1"}, {{0x8039, 2, 0}, "A2"}};
  IoMgrDouble ioMgr;
  Drv().m_pIoMgr = &ioMgr;
  ExtConfig cfg({{0x8039, 0, 0}, {0x8039, 1, 0}, {0, 0, 0}, {0x8039, 2, 0}});
  std::string sLong(sizeof(IoExtendedConfiguration::szName), 'L');
  Drv().m_vExt = {cfg.Record(0, "Press"), cfg.Record(1, "Skipped", false), cfg.Record(2, "Loose"),
                  cfg.Record(3, "x")};
  memcpy(Drv().m_vExt[3].szName, sLong.data(), sLong.size());
  StartUp(true);
  ASSERT_EQ(1u, Made().size());
  RecContr* p = Made()[0];
  ASSERT_EQ(3u, p->m_vObjects.size());
  EXPECT_STREQ("Press", p->m_vObjects[0]->LeseName(0x39010000));
  EXPECT_STRNE("Skipped", p->m_vObjects[1]->LeseName(0x39020000));
  EXPECT_EQ(sLong.substr(0, 38), std::string(p->m_vObjects[2]->LeseName(0x39030000)).substr(0, 38));
  // Again after a download: a changed name is taken.
  strcpy(Drv().m_vExt[0].szName, "Stamp");
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ObjNameSetzen()); });
  EXPECT_STREQ("Stamp", p->m_vObjects[0]->LeseName(0x39010000));
  // A record that gives no name leaves the object its name.
  Drv().m_vExt[0].szName[0] = '\0';
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ObjNameSetzen()); });
  EXPECT_STREQ("Stamp", p->m_vObjects[0]->LeseName(0x39010000));
  strcpy(Drv().m_vExt[0].szName, "Stamp");
  // The shell's switch shows the walk record by record.
  const unsigned char ucLevel = CL_GlobalDebug::GetModuleLevel(44, 2);
  const uint32_t ulMask = CL_GlobalDebug::GetModuleMask(44, 2);
  InTask([] { ASSERT_EQ(0, CL_GlobalDebug::SetupGlobalDebug()); });
  ObjVerwDebugObjNameSetzen();
  testing::internal::CaptureStdout();
  InTask([] {
    g_pObjVerwObjektContr->ObjNameSetzen();
    for (int i = 0; i < 50 && msgQNumMsgs(CL_GlobalDebug::m_pMsgQueue) > 0; i++) host::vclockAdvance(1);
    host::vclockAdvance(1);
  });
  const std::string sOut = testing::internal::GetCapturedStdout();
  CL_GlobalDebug::SetGlobalDebug(false);
  CL_GlobalDebug::SetModuleLevel(44, 2, ucLevel);
  CL_GlobalDebug::SetModuleMask(44, 2, ulMask);
  EXPECT_NE(std::string::npos, sOut.find("*** LogicalAddress[32825,0,0], ulIndex=0, pConnector=")) << sOut;
  EXPECT_NE(std::string::npos, sOut.find("strName=\"Stamp\" => ")) << sOut;
  EXPECT_NE(std::string::npos, sOut.find("written => lRet=0;")) << sOut;
  EXPECT_NE(std::string::npos, sOut.find("ulIndex=2")) << sOut;
  EXPECT_NE(std::string::npos, sOut.find("NOT written!;")) << sOut;
  EXPECT_EQ(std::string::npos, sOut.find("ulIndex=1,")) << sOut;
  // Without runtime no naming.
  CL_Vez2::m_bIsStarted = false;
  InTask([] { EXPECT_EQ(-1, g_pObjVerwObjektContr->ObjNameSetzen()); });
  Drv().m_pIoMgr = nullptr;
}

// A device component that ran phase 2's step on a row object itself
// (during event 0x10001) spares it only that step.
TEST_F(ObjektContrTest, StepDoneByADeviceComponentIsSkipped) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "Axis0"}};
  s_pfnOnEvent = [](int lEvent) {
    if (lEvent == 0x10001) Made()[0]->m_bInitAfterSetFatherObjectDone = true;
  };
  StartUp(true);
  std::vector<std::string> calls;
  for (const std::string& s : Log())
    if (s.rfind("Init", 0) == 0) calls.push_back(s);
  EXPECT_EQ(calls, (std::vector<std::string>{"InitAfterNewObject 39000000", "InitAfterSetParFirst 39000000",
                                             "InitAfterSetPar 39000000", "InitAfterIecProgLoaded 39000000"}));
}

// Without connectors, or in a minimal boot, the seven phases still run
// with the main component; nothing is counted.
TEST_F(ObjektContrTest, PhasesRunWithoutConfigurationAndInAMinimalBoot) {
  for (bool bFull : {true, false}) {
    SCOPED_TRACE(bFull ? "no connector" : "minimal boot");
    Log().clear();
    BootStatus(bFull);
    CL_Vez2::m_bIsStarted = true;
    Drv().m_vObjects.clear();
    if (!bFull) Drv().m_vObjects = {{{0x8039, 0, 0}, "Axis0"}};
    StartUp(true);
    std::vector<std::string> events;
    for (const std::string& s : Log())
      if (s.rfind("event", 0) == 0) events.push_back(s);
    EXPECT_EQ(events, (std::vector<std::string>{"event 10001", "event 10003", "event 10002", "event 10004",
                                                "event 10005", "event 10006", "event 10007"}));
    EXPECT_TRUE(Made().empty());
    InTask([] {
      delete g_pObjVerwObjektContr;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      delete g_pObjVerwBootStatus;
    });
  }
}

// The board microcontroller's two steps: after the objects are made (only
// with the board FPGA object), and its timers without UPS object after
// the parameters, tried eleven times at most while they fail.
TEST_F(ObjektContrTest, TheMicrocontrollersStepsInTheStartUp) {
  static int s_lFailures = 0;
  CL_ObjVerwObjektContr::m_pfnPicInitAfterNewObject = [] { Log().push_back("pic after new objects"); };
  CL_ObjVerwObjektContr::m_pfnPicInitShutdownTimerWithoutUsv = [] {
    Log().push_back("pic timers");
    return s_lFailures-- > 0 ? -1 : 0;
  };
  for (bool bFpga : {true, false}) {
    SCOPED_TRACE(bFpga ? "with the FPGA object" : "without");
    s_lFailures = bFpga ? 100 : 2;
    CL_ObjVerwObjektContr::m_pfnFpgaExists = bFpga ? +[] { return true; } : nullptr;
    Log().clear();
    BootStatus(true);
    StartUp(false);
    std::vector<std::string> v;
    for (const std::string& x : Log())
      if (x == "state e" || x == "state 10" || x.rfind("pic", 0) == 0 || x.rfind("batch 50000", 0) == 0) v.push_back(x);
    std::vector<std::string> want = {"state e"};
    if (bFpga) want.push_back("pic after new objects");
    want.insert(want.end(), {"batch 500003", "state 10"});
    want.insert(want.end(), bFpga ? 11 : 3, "pic timers");
    want.insert(want.end(), {"batch 500004", "batch 500002"});
    EXPECT_EQ(v, want);
    InTask([] {
      delete g_pObjVerwObjektContr;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      delete g_pObjVerwBootStatus;
    });
  }
  CL_ObjVerwObjektContr::m_pfnPicInitAfterNewObject = nullptr;
  CL_ObjVerwObjektContr::m_pfnPicInitShutdownTimerWithoutUsv = nullptr;
  CL_ObjVerwObjektContr::m_pfnFpgaExists = nullptr;
}

// Without a started runtime nobody plays the main side: the registry runs
// its shares without waiting and creates no configured object.
TEST_F(ObjektContrTest, WithoutRuntimeTheStartUpDoesNotWait) {
  BootStatus(true);
  StartUp(false);
  EXPECT_TRUE(Made().empty());
  EXPECT_EQ("state 14", Log()[Log().size() - 2]);
}

TEST_F(ObjektContrTest, CountingFollowsInstancesAndLimits) {
  BootStatus(true);
  StartUp(false);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A"}, {{0x8039, 1, 0}, "B"}, {{0x8039, 3, 0}, "C"},
                      {{0x8039, 2, 0}, "D"}, {{0x8099, 0, 0}, "E"}};
  S_OBJVERW_CONFIGABLE_OBJECT* pDrive = g_pObjVerwObjektContr->GetConfigableObjectRefFromLogAddr(0x39000000);
  S_OBJVERW_CONFIGABLE_OBJECT* pKzt = g_pObjVerwObjektContr->GetConfigableObjectRefFromLogAddr(0x82000000);
  ASSERT_NE(pDrive, nullptr);
  ASSERT_NE(pKzt, nullptr);
  pDrive->ulActualCount = pKzt->ulActualCount = 0;
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->KonfigDateiAuswerten(nullptr)); });
  EXPECT_EQ(2u, pDrive->ulActualCount);
  EXPECT_EQ(0u, pKzt->ulActualCount);  // no boot application: no minimum
  EXPECT_EQ(Codes(), (std::vector<std::string>{"149 DRIVE Gap", "153 L=00008099"}));

  Drv().m_vObjects.clear();
  for (uint32_t i = 0; i < 101; i++) Drv().m_vObjects.push_back({{0x8039, i, 0}, "D"});
  pDrive->ulActualCount = 0;
  CL_ObjVerwObjektContr::SetSuccessfullyLoadedBootApps(1);
  // The last violation in row order decides the result.
  InTask([] { EXPECT_EQ(-208, g_pObjVerwObjektContr->KonfigDateiAuswerten(nullptr)); });
  EXPECT_EQ(100u, pDrive->ulActualCount);
  EXPECT_EQ(1u, pKzt->ulActualCount);
  // The on-board types with a minimum are raised to it as well.
  std::vector<std::string> v = Codes();
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{"149 DRIVE101>100", "149 KZTx00C <min"}),
            std::vector<std::string>(v.begin(), v.begin() + 2));
}

TEST_F(ObjektContrTest, FailedValuesAreReportedByKind) {
  BootStatus(true);
  StartUp(false);
  struct Case {
    int32_t result;
    int32_t adr;
    const char* want;
  } cases[] = {
      {-104, 0x39010005, "147 ff98L=39010005"}, {-103, 0x39010005, "152 L=39010005"},
      {-1022, 0x12, "152 L=00000012"},          {-207, 0x39010005, "148 L=39010005"},
      {-204, 0x44010001, "147 ff34L=44010001"},
  };
  for (const Case& c : cases) {
    InTask([&] { g_pObjVerwObjektContr->ProcessResultSetPar(c.result, c.adr); });
    EXPECT_EQ(Codes(), (std::vector<std::string>{c.want}));
  }
  InTask([] { g_pObjVerwObjektContr->ProcessResultSetPar(0, 0x39010005); });
  EXPECT_TRUE(Codes().empty());

  // Values of the enumeration: arrays, missing values, the first digital
  // output's parameters 3 to 5 and the device components' types are left
  // alone; a value no object takes is reported.
  CL_Vez2::m_bIsStarted = true;
  const int32_t l = 5;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A"}};
  Drv().m_vValues = {{{0x8044, 0, 1}, &l, 4, 26}, {{0x8044, 0, 1}, nullptr, 4, 7}, {{0x8040, 0, 4}, &l, 4, 7},
                     {{0x8039, 0, 1}, &l, 4, 7},  {{0x8044, 0, 0x0B}, &l, 4, 7}};
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ParSetzenVez2()); });
  EXPECT_EQ(Codes(), (std::vector<std::string>{"147 ff34L=4401000B"}));
}

// Record files on the card: a header line of 72 characters ended by CR LF,
// then the records.
class RecordFileTest : public ObjektContrTest {
 protected:
  void SetUp() override {
    ObjektContrTest::SetUp();
    char ac[] = "/tmp/talo4-recordfile-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(ac));
    m_sCard = ac;
    ASSERT_TRUE(host::cardSetRoot(m_sCard.c_str()));
  }
  void TearDown() override {
    ObjektContrTest::TearDown();
    std::filesystem::remove_all(m_sCard);
  }
  // A file of the given type version; -1 writes an empty file.
  void Write(const char* pcName, const char* pcType, int iVersion) {
    FILE* p = fopen((m_sCard + "/" + pcName).c_str(), "wb");
    ASSERT_NE(nullptr, p);
    if (iVersion >= 0)
      fprintf(p, "%-8s %-3s %2x %8x %8d %-38s\r\n%s", "CUSTOMER", pcType, iVersion, 0x4a3b2c1d, 123, "Test",
              "39000000 Axis0 12000000\n");
    fclose(p);
  }
  std::string m_sCard;
};

// The parameter file's checks: a missing or empty file is corrupt, another
// type version is refused, and only a sound file passes; ParSetzenCom
// answers -206 for what TestPar refuses.
TEST_F(RecordFileTest, ParameterFileIsCheckedByStatusAndVersion) {
  BootStatus(true);
  StartUp(false);
  Write("empty.par", "PAR", -1);
  Write("v3.par", "PAR", 3);
  Write("v2.par", "PAR", 2);
  struct Case {
    const char* path;
    bool ok;
    const char* testPar;
    const char* parSetzen;
  } cases[] = {
      {"ide0:\\missing.par", false, "150 corrupt file", "150 corrupt file"},
      {"ide0:\\empty.par", false, "150 corrupt file", "150 corrupt file"},
      {"ide0:\\v3.par", false, "150 bad version", "150 Pardateityp"},
      {"ide0:\\v2.par", true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    InTask([&] { EXPECT_EQ(c.ok, g_pObjVerwObjektContr->TestPar(c.path)); });
    EXPECT_EQ(Codes(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{c.testPar});
    InTask([&] { EXPECT_EQ(c.ok ? 0 : -206, g_pObjVerwObjektContr->ParSetzenCom(c.path)); });
    EXPECT_EQ(Codes(), c.ok ? std::vector<std::string>{} : std::vector<std::string>{c.parSetzen});
  }
  // With the runtime started and configured the file does not matter: the
  // values come from the I/O configuration.
  CL_Vez2::m_bIsStarted = true;
  const int32_t l = 5;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A"}};
  Drv().m_vValues = {{{0x8044, 0, 0x0B}, &l, 4, 7}};
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ParSetzenCom("ide0:\\missing.par")); });
  EXPECT_EQ(Codes(), (std::vector<std::string>{"147 ff34L=4401000B"}));

  EXPECT_EQ(-1130, CL_ObjVerwObjektContr::TestKonfigVersion(nullptr));
  EXPECT_EQ(-212, CL_ObjVerwObjektContr::TestParVersion(nullptr));
}

// TestKonfig counts on borrowed counts: whatever it finds, every row keeps
// the count the running system had.
TEST_F(RecordFileTest, ConfigurationTestKeepsTheCounts) {
  BootStatus(true);
  StartUp(false);
  Write("v2.scf", "SCF", 2);
  Write("v1.scf", "SCF", 1);
  S_OBJVERW_CONFIGABLE_OBJECT* pDrive = g_pObjVerwObjektContr->GetConfigableObjectRefFromLogAddr(0x39000000);
  S_OBJVERW_CONFIGABLE_OBJECT* pKzt = g_pObjVerwObjektContr->GetConfigableObjectRefFromLogAddr(0x82000000);
  ASSERT_NE(pDrive, nullptr);
  ASSERT_NE(pKzt, nullptr);
  pDrive->ulActualCount = 7;
  pKzt->ulActualCount = 1;
  struct Case {
    const char* path;
    int bootApps;
    bool ok;
    const char* diag;
  } cases[] = {
      {"ide0:\\missing.scf", 0, false, "149 corrupt file"},
      {"ide0:\\v1.scf", 0, false, "149 Konfigdateityp"},
      {"ide0:\\v2.scf", 0, true, nullptr},
      // With a boot application the limits apply to the file's (empty)
      // count: below the minimum.
      {"ide0:\\v2.scf", 1, false, "149 KZTx00C <min"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CL_ObjVerwObjektContr::SetSuccessfullyLoadedBootApps(c.bootApps);
    InTask([&] { EXPECT_EQ(c.ok, g_pObjVerwObjektContr->TestKonfig(c.path)); });
    std::vector<std::string> v = Codes();
    if (c.diag == nullptr) {
      EXPECT_TRUE(v.empty());
    } else {
      EXPECT_NE(v.end(), std::find(v.begin(), v.end(), c.diag));
    }
    EXPECT_EQ(7u, pDrive->ulActualCount);
    EXPECT_EQ(1u, pKzt->ulActualCount);
  }
  // With the runtime started and configured the I/O configuration is
  // counted instead of the file.
  CL_ObjVerwObjektContr::SetSuccessfullyLoadedBootApps(0);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A"}, {{0x8039, 2, 0}, "C"}};
  InTask([] { EXPECT_TRUE(g_pObjVerwObjektContr->TestKonfig("ide0:\\missing.scf")); });
  EXPECT_EQ(Codes(), (std::vector<std::string>{"149 DRIVE Gap"}));
  EXPECT_EQ(7u, pDrive->ulActualCount);
}

TEST_F(ObjektContrTest, SercosCycleTimeIsCorrectedToWholeMilliseconds) {
  BootStatus(true);
  StartUp(false);
  struct Case {
    int32_t ns, wantNs, wantMs;
  } cases[] = {{500000, 1000000, 1}, {4000000, 4000000, 4}, {3000000, 2000000, 2}, {9000000, 1000000, 1}};
  struct CycleDrv final : public CL_IoDrvOrim {
    int GetParameterFromStLogAdr(S_LogicalAddress st, void** ppValue, uint16_t* pusSize, uint16_t* pusType) override {
      if (st.ulModuleType != 0x8086 || st.ulInstance != 0 || st.ulParameterId != 1) return -1;
      *ppValue = &m_lNs;
      *pusSize = 4;
      *pusType = 8;
      return 0;
    }
    int32_t m_lNs = 0;
  };
  CycleDrv drv;
  CL_Vez2::m_bIsStarted = CL_Vez2::m_bIsConfigOK = true;
  for (const Case& c : cases) {
    drv.m_lNs = c.ns;
    g_pObjVerwObjektContr->SetzeCycleTime();
    EXPECT_EQ(c.wantNs, CL_ObjVerwObjektContr::s_lSercosCycleTimeNs) << c.ns;
    EXPECT_EQ(c.wantMs, CL_ObjVerwObjektContr::s_lSercosCycleTime) << c.ns;
  }
}

TEST_F(ObjektContrTest, InstanceAddressesOfATypeOneAfterTheOther) {
  BootStatus(true);
  StartUp(false);
  S_OBJVERW_CONFIGABLE_OBJECT* pDrive = g_pObjVerwObjektContr->GetConfigableObjectRefFromLogAddr(0x39000000);
  ASSERT_NE(pDrive, nullptr);
  pDrive->ulActualCount = 2;
  InTask([] {
    EXPECT_EQ(0x39010000, g_pObjVerwObjektContr->GibTypeParAdr(0x39000000, true));
    EXPECT_EQ(0x39020000, g_pObjVerwObjektContr->GibTypeParAdr(0x39000000, false));
    EXPECT_EQ(-210, g_pObjVerwObjektContr->GibTypeParAdr(0x39000000, false));
    EXPECT_EQ(0x39010000, g_pObjVerwObjektContr->GibTypeParAdr(0x39000000, true));
    EXPECT_EQ(-210, g_pObjVerwObjektContr->GibTypeParAdr(0x7F000000, true));
  });
  EXPECT_EQ(Codes(), (std::vector<std::string>{"307 GTP L=7F000000"}));
  EXPECT_TRUE(g_pObjVerwObjektContr->TestLogAdr(0x98000000));
  EXPECT_FALSE(g_pObjVerwObjektContr->TestLogAdr(0x99000000));
  EXPECT_TRUE(g_pObjVerwObjektContr->TestLogAdr(0x99010000));
}

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
struct AppDouble final : public AppStub {
  AppDouble() {
    strcpy(m_app[0].szName, "Press");
    strcpy(m_app[1].szName, "Feeder");
  }
  APPLICATION* IAppGetFirstApp(RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return &m_app[0];
  }
  APPLICATION* IAppGetNextApp(APPLICATION* p, RTS_RESULT* pResult) override {
    *pResult = p == &m_app[0] ? ERR_OK : ERR_END_OF_OBJECT;
    return p == &m_app[0] ? &m_app[1] : nullptr;
  }
  RTS_RESULT IAppStartApplication(APPLICATION* p) override {
    Log().push_back(std::string("start ") + p->szName);
    return ERR_OK;
  }
  APPLICATION m_app[2]{};
};
struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID CmpId, int iClassID, RTS_RESULT, int iInfoID, const char* pszInfo,
                     ...) override {
    va_list ap;
    va_start(ap, pszInfo);
    char ac[128];
    vsnprintf(ac, sizeof ac, pszInfo, ap);
    va_end(ap);
    Log().push_back("log " + Hex(CmpId) + " " + std::to_string(iClassID) + " " + std::to_string(iInfoID) + " " + ac);
    return ERR_OK;
  }
};
struct AppDrv final : public CL_IoDrvOrim {
  int IGetConnectorCount() override { return 1; }
  ICmpApp* GetICmpAppRef() override { return &m_app; }
  ICmpLog* GetICmpLogOrimRef() override { return &m_log; }
  AppDouble m_app;
  LogDouble m_log;
};
class Controller final : public CL_Quorvane {
 public:
  Controller() : CL_Quorvane(kLogAdr, "QUORVANE") {}
  const char* GetTypeName() override { return "TESTBOARD"; }
  uintptr_t GetSerconRegBaseAddress() override { return 0; }
  uintptr_t GetSerconDPMBaseAddress() override { return 0; }
  int GetSerconIRQ() override { return 0; }
  void ResetHardware() override {}
  CL_ErrorController* GetErrorControllerBaseRef() override { return nullptr; }
  // The configuration register of a board without options.
  uint16_t GetConfigReg() override { return 0; }
};

// A controller object whose AutoRun parameter is 1; in a task.
CL_Quorvane* NewAutoRunController() {
  CL_Quorvane* p = new Controller();
  EXPECT_EQ(0, p->InitAfterNewObject());
  int32_t lOn = 1;
  EXPECT_EQ(0, p->SchreibPar(CL_ObjVerwObjektContr::kLogAdrQuorvane | CL_Quorvane::kParAutoRun, &lOn));
  return p;
}

// Without AutoRun nothing is started and nothing announced, though the
// configuration and the application manager are there. Afterwards the
// controller sits at its type byte.
TEST_F(ObjektContrTest, WithoutAutoRunNoApplicationStarts) {
  BootStatus(true);
  StartUp(false);
  AppDrv drv;
  CL_Quorvane* pQuorvane = nullptr;
  InTask([&] { pQuorvane = new Controller(); });
  TakeMessages();
  CL_Vez2::m_bIsStarted = true;
  Log().clear();
  InTask([&] { EXPECT_EQ(0, g_pObjVerwObjektContr->StartIECTasks()); });
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(TakeMessages().empty());
  InTask([&] {
    g_pObjVerwObjektContr->ZeigerTabBelegen();
    EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(pQuorvane), g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x39));
    delete pQuorvane;
  });
}

// With AutoRun every application is started in turn, each logged under
// the main component's id and announced by diagnosis 5 of the runtime
// object; a minimal boot starts none all the same.
TEST_F(ObjektContrTest, AutoRunStartsEveryApplication) {
  for (bool bFull : {true, false}) {
    SCOPED_TRACE(bFull);
    BootStatus(bFull);
    StartUp(false);
    AppDrv drv;
    CL_Quorvane* pQuorvane = nullptr;
    InTask([&] {
      pQuorvane = NewAutoRunController();
    });
    TakeMessages();
    CL_Vez2::m_bIsStarted = true;
    Log().clear();
    InTask([&] { EXPECT_EQ(0, g_pObjVerwObjektContr->StartIECTasks()); });
    if (bFull) {
      EXPECT_EQ((std::vector<std::string>{"start Press", "log 10032000 1 10 Application <Press> started", "start Feeder",
                                          "log 10032000 1 10 Application <Feeder> started"}),
                Log());
      std::vector<S_DiagMessage> v = TakeMessages();
      ASSERT_EQ(2u, v.size());
      for (const S_DiagMessage& m : v) {
        EXPECT_EQ(5, m.lCode);
        EXPECT_EQ("{8012,ffffffff,0}", adr(m.stSource));  // 0x12000000
      }
    } else {
      EXPECT_TRUE(Log().empty());
      EXPECT_TRUE(TakeMessages().empty());
    }
    CL_Vez2::m_bIsStarted = false;
    InTask([&] {
      delete pQuorvane;
      delete g_pObjVerwObjektContr;
      for (RecContr* p : Made()) delete p;
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      delete g_pObjVerwBootStatus;
    });
    Made().clear();
  }
}

// The applications wait for the first Sercos III run-up in steps of a
// second: one that ends after three seconds starts them at once without
// report; one that never ends holds them ten minutes of system ticks (the
// bus's time base never runs here), then diagnosis 213 and they start
// all the same.
TEST_F(ObjektContrTest, ApplicationsWaitForTheSercosRunUpAtMostTenMinutes) {
  BootStatus(true);
  StartUp(false);
  AppDrv drv;
  CL_Quorvane* pQuorvane = nullptr;
  InTask([&] {
    pQuorvane = NewAutoRunController();
  });
  CL_Vez2::m_bIsStarted = true;
  CL_Sercos3App app;
  g_pSercos3App = &app;
  static ULONG s_ulDoneAt;
  for (const int lRunUpSeconds : {3, -1}) {
    SCOPED_TRACE(lRunUpSeconds);
    TakeMessages();
    Log().clear();
    app.m_bFirstStartupInProgress = true;
    s_ulDoneAt = 0;
    InTask([&] {
      const ULONG ulRate = static_cast<ULONG>(sysClkRateGet());
      const ULONG ulStart = tickGet();
      taskSpawn("TskKEl7", 220, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(+[](long) {
                  g_pObjVerwObjektContr->StartIECTasks();
                  s_ulDoneAt = tickGet();
                  return 0;
                }));
      for (ULONG ul = 0; s_ulDoneAt == 0 && ul < 700 * ulRate; ul += ulRate / 10) {
        if (lRunUpSeconds >= 0 && ul >= static_cast<ULONG>(lRunUpSeconds) * ulRate)
          app.m_bFirstStartupInProgress = false;
        host::vclockAdvance(ulRate / 10);
      }
      ASSERT_NE(0u, s_ulDoneAt);
      const ULONG ulWaited = s_ulDoneAt - ulStart;
      if (lRunUpSeconds >= 0) {
        EXPECT_GE(ulWaited, 3 * ulRate);
        EXPECT_LE(ulWaited, 5 * ulRate);
      } else {
        EXPECT_GT(ulWaited, 600 * ulRate);
        EXPECT_LE(ulWaited, 602 * ulRate);
      }
    });
    std::vector<std::string> v = Codes();
    if (lRunUpSeconds < 0) {
      ASSERT_FALSE(v.empty());
      EXPECT_EQ("213 AutoRunTimeout", v.front());
      v.erase(v.begin());
    }
    EXPECT_EQ((std::vector<std::string>{"5 ", "5 "}), v);
    EXPECT_EQ(4u, Log().size());
  }
  g_pSercos3App = nullptr;
  CL_Vez2::m_bIsStarted = false;
  InTask([&] { delete pQuorvane; });
}

// One trace of a full boot with connectors and AutoRun: parents, names
// and values each inside their phase, the applications started last.
TEST_F(ObjektContrTest, FullBootInOneTrace) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "Axis0"}};
  Drv().m_vParents = {{{0x8039, 0, 0}, {0x8039, 0, 0}}};
  AppDouble app;
  LogDouble log;
  Drv().m_pApp = &app;
  Drv().m_pLog = &log;
  Drv().m_bTrace = true;
  CL_Quorvane* pQuorvane = nullptr;
  InTask([&] {
    pQuorvane = new Controller();
    pQuorvane->InitAfterNewObject();
    int32_t lOn = 1;
    pQuorvane->SchreibPar(CL_ObjVerwObjektContr::kLogAdrQuorvane | CL_Quorvane::kParAutoRun, &lOn);
  });
  Log().clear();
  StartUp(true);
  std::vector<std::string> want = {
      "state a", "state 65", "state 66", "state 3fc", "first cycle", "state 67", "state b", "state c", "state d",
      "state 83", "state 84", "state e", "batch 500003", "InitAfterNewObject 39000000", "event 10001", "state f",
      "state 97", "parents", "event 10003", "names", "InitAfterSetFatherObject 39000000", "event 10002", "values",
      "event 10004", "state 10", "batch 500004", "InitAfterSetParFirst 39000000", "event 10005",
      "InitAfterSetPar 39000000", "event 10006", "state 11", "state 12", "state 13", "batch 500002",
      "InitAfterIecProgLoaded 39000000", "event 10007", "start Press",
      "log 10032000 1 10 Application <Press> started", "start Feeder",
      "log 10032000 1 10 Application <Feeder> started", "state 14", "registry done"};
  EXPECT_EQ(want, Log());
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(g_pObjVerwIECTaskContr),
            g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x12));
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(pQuorvane), g_pObjVerwObjektContr->ErmittleInstanzVonIndexOT(0x39));
  for (uint32_t ul = 0x99; ul <= 0xFF; ul++)
    EXPECT_EQ(nullptr, g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(static_cast<int32_t>(ul << 24))) << ul;
  Drv().m_pApp = nullptr;
  Drv().m_pLog = nullptr;
  InTask([&] { delete pQuorvane; });
}

// The NVRAM start-up check runs once the parameters are set, and the
// message logger then writes the chosen segment's log.
TEST_F(ObjektContrTest, TheNvramCheckFollowsTheParametersAndTheLoggerGetsItsLog) {
  struct TraceTest : CL_NvramTest {
    bool MemTestOk() override {
      Log().push_back("nvram check");
      return true;
    }
  } test;
  g_pNvramController->SetNvramTest(CL_NvramController::kLogAdrBoardNvram, &test, nullptr);
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  InTask([] { new CL_Logger(); });
  Log().clear();
  StartUp(true);
  const auto at = [](const char* pc) { return std::find(Log().begin(), Log().end(), pc) - Log().begin(); };
  EXPECT_EQ(at("nvram check"), at("state 11") + 1);
  EXPECT_EQ(at("state 12"), at("nvram check") + 1);
  ASSERT_NE(g_pNvramController->GetActualSegment(), nullptr);
  EXPECT_EQ(g_pNvramController->GetActualSegment()->GetLogAdr(), CL_NvramController::kLogAdrBoardNvram);
  EXPECT_EQ(g_pLogger->GetLog(), g_pNvramController->GetActiveSegmentLog());
  EXPECT_TRUE(CL_NvramController::GetNVRamStatus());
  EXPECT_EQ(Codes(), std::vector<std::string>{});
  InTask([] { delete g_pLogger; });
}

// Values reaching a real object: a size off the parameter's is reported
// with the address and the value kept, a read-only parameter is passed
// over silently, a fitting value is written.
TEST_F(ObjektContrTest, ValuesReachTheObjectsOrAreReported) {
  BootStatus(true);
  CL_Quorvane* pQuorvane = nullptr;
  InTask([&] {
    pQuorvane = new Controller();
    pQuorvane->InitAfterNewObject();
  });
  StartUp(false);
  constexpr int32_t kAutoRun = CL_ObjVerwObjektContr::kLogAdrQuorvane | CL_Quorvane::kParAutoRun;
  int32_t lReadOnly = 0;
  for (int32_t l = CL_ObjVerwObjektContr::kLogAdrQuorvane + 1; l < CL_ObjVerwObjektContr::kLogAdrQuorvane + 0x400; l++)
    if (g_pObjVerwObjektContr->ErmittleSchreibMethInstanz(l) == nullptr &&
        g_pObjVerwObjektContr->ErmittleLeseMethInstanz(l) != nullptr) {
      lReadOnly = l;
      break;
    }
  ASSERT_NE(0, lReadOnly) << "the controller has a read-only parameter";
  CL_Kel7Par* pAutoRun = g_pObjVerwObjektContr->ErmittleParInstanz(kAutoRun);
  ASSERT_NE(nullptr, pAutoRun);
  const uint16_t usSize = static_cast<uint16_t>(pAutoRun->GibGroesse());
  TakeMessages();
  CL_Vez2::m_bIsStarted = true;
  const int32_t lOn = 1;
  const uint8_t aucBig[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  auto st = [](int32_t l) { return CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(l); };
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A"}};
  Drv().m_vValues = {{st(kAutoRun), aucBig, static_cast<uint16_t>(usSize + 1), 7},
                     {st(lReadOnly), aucBig, 8, 7}};
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ParSetzenVez2()); });
  EXPECT_EQ(Codes(), (std::vector<std::string>{"147 ff98L=3A000001"}));
  int32_t lAutoRun = 0;
  pQuorvane->LesePar(kAutoRun, &lAutoRun);
  EXPECT_EQ(0, lAutoRun);
  Drv().m_vValues = {{st(kAutoRun), &lOn, usSize, 7}};
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ParSetzenVez2()); });
  EXPECT_TRUE(Codes().empty());
  pQuorvane->LesePar(kAutoRun, &lAutoRun);
  EXPECT_EQ(1, lAutoRun);
  InTask([&] { delete pQuorvane; });
}

// A parameter found on a device object is written through that object:
// the registry's own table never holds device objects.
TEST_F(ObjektContrTest, ValuesReachTheDeviceObjectTheLookUpFound) {
  BootStatus(true);
  StartUp(false);
  static TestObj* s_pGeraet = nullptr;
  std::unique_ptr<TestObj> geraet;
  InTask([&] {
    geraet = std::make_unique<TestObj>(0x44010000, [](TestObj* p) {
      new TestPar(0x44000001, "ED", "one", p, &p->m_alVar[1]);
    });
  });
  s_pGeraet = geraet.get();
  CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
    return st.ulModuleType == 0x8044 && st.ulInstance == 0 ? s_pGeraet : nullptr;
  };
  TakeMessages();
  CL_Vez2::m_bIsStarted = true;
  const int32_t l = 1234;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "A"}};
  Drv().m_vValues = {{{0x8044, 0, 1}, &l, 4, 7}};
  InTask([] { EXPECT_EQ(0, g_pObjVerwObjektContr->ParSetzenVez2()); });
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(1234, geraet->m_alVar[1]);
  CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = nullptr;
  InTask([&] { geraet.reset(); });
}

// The shell's ShowPar reaches a device object's parameter through the
// same look-up; an address nobody holds prints nothing.
TEST_F(ObjektContrTest, ShowParShowsADeviceObjectsParameter) {
  BootStatus(true);
  StartUp(false);
  static TestObj* s_pGeraet = nullptr;
  std::unique_ptr<TestObj> geraet;
  InTask([&] {
    geraet = std::make_unique<TestObj>(0x44010000, [](TestObj* p) {
      new TestPar(0x44000001, "ED", "one", p, &p->m_alVar[1]);
    });
  });
  s_pGeraet = geraet.get();
  CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = [](const S_LogicalAddress& st) -> CL_Kel7ParZugriffe* {
    return st.ulModuleType == 0x8044 && st.ulInstance == 0 ? s_pGeraet : nullptr;
  };
  std::string sShown, sNone;
  InTask([&] {
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ShowPar(0x44010001));
    sShown = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ShowPar(0x44020001));
    sNone = testing::internal::GetCapturedStdout();
  });
  EXPECT_NE(std::string::npos, sShown.find("LogAdr() 0x44010001")) << sShown;
  EXPECT_EQ("", sNone);
  CL_Kel7Identifizierbar::m_pfnInstanzFromLogAddr = nullptr;
  InTask([&] { geraet.reset(); });
}

// Until the main component's first cycle the registry only exists: four
// boot states, no life-cycle call, however long the wait.
TEST_F(ObjektContrTest, NothingRunsBeforeTheFirstCycle) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  Drv().m_vObjects = {{{0x8039, 0, 0}, "Axis0"}};
  InTask(
      [] {
        taskSpawn("TskKEl7", 220, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(&Registry));
        for (int i = 0; i < 100; i++) host::vclockAdvance(10);
      },
      100);
  EXPECT_NE(nullptr, g_pObjVerwObjektContr);
  EXPECT_EQ((std::vector<std::string>{"state a", "state 65", "state 66", "state 3fc"}), Log());
  InTask(
      [] {
        taskSpawn("MainLoop", 254, 0, 65536, reinterpret_cast<FUNCPTR>(&MainSide));
        for (int i = 0; i < 200 && Log().back() != "registry done"; i++) host::vclockAdvance(10);
      },
      100);
  ASSERT_EQ("registry done", Log().back());
  EXPECT_EQ("first cycle", Log()[4]);
  EXPECT_EQ("InitAfterNewObject 39000000", Log()[13]);
}

using IoDrvDouble = orimtest::ConnectorDrv;
struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct CMDouble final : public CMStub {
  IBase* ICMGetInstance(CLASSID ClassId, OBJID ObjId, RTS_RESULT* pResult) override {
    m_vAsked.push_back(Hex(ClassId) + " " + std::to_string(ObjId) + " " + std::to_string(*pResult));
    return ClassId == 0x2010 ? static_cast<IBase*>(&m_drv) : nullptr;
  }
  IoDrvDouble m_drv;
  std::vector<std::string> m_vAsked;
};
struct CMDrv final : public CL_IoDrvOrim {
  ICM* GetIComponentManagerRef() override { return &m_cm; }
  CMDouble m_cm;
};

// The object of a device component becomes the row's object of its type.
TEST_F(ObjektContrTest, DeviceComponentsObjectBecomesTheRowObject) {
  BootStatus(true);
  StartUp(false);
  CMDrv drv;
  auto* pObj = new CL_Kel7ObjOhnePar(0x39010000);
  ASSERT_TRUE(Addr32Fits(pObj));
  drv.m_cm.m_drv.m_info.hSpecific = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pObj));
  S_OBJVERW_CONFIGABLE_OBJECT* pDrive = g_pObjVerwObjektContr->GetConfigableObjectRefFromLogAddr(0x39000000);
  ASSERT_NE(pDrive, nullptr);
  pDrive->ulActualCount = 0;
  g_pObjVerwObjektContr->CreateSingleObjectWithVez2CompMgr(nullptr, 0x39000000, 0x2010);
  EXPECT_EQ(nullptr, pDrive->pKel7ParZugriffeThis.get());
  pDrive->ulActualCount = 1;
  g_pObjVerwObjektContr->CreateSingleObjectWithVez2CompMgr(nullptr, 0x39000000, 0x2011);
  EXPECT_EQ(nullptr, pDrive->pKel7ParZugriffeThis.get());
  g_pObjVerwObjektContr->CreateSingleObjectWithVez2CompMgr(nullptr, 0x39000000, 0x2010);
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(pObj), pDrive->pKel7ParZugriffeThis.get());
  EXPECT_EQ(drv.m_cm.m_vAsked, (std::vector<std::string>{"2011 0 99999", "2010 0 99999"}));
  EXPECT_EQ(0, drv.m_cm.m_drv.m_iStubRefs);
  pDrive->pKel7ParZugriffeThis.setRaw(0);
  delete pObj;
}

TEST(ObjVerwObjektContr, CheckSumAddsWholeWordsFromByte73) {
  struct Case {
    std::vector<uint8_t> tail;  // bytes behind the first 73
    uint32_t sum;
  } cases[] = {
      {{}, 0},
      {{1, 0, 0, 0}, 1},
      {{1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}, 0x04030200u},
      {{1, 0, 0, 0, 9, 9}, 1},
  };
  for (const Case& c : cases) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(73 + c.tail.size(), 0xAB);
    for (size_t i = 0; i < c.tail.size(); i++) bytes[73 + i] = c.tail[i];
    fwrite(bytes.data(), 1, bytes.size(), f);
    fseek(f, 5, SEEK_SET);
    EXPECT_EQ(c.sum, CL_ObjVerwObjektContr::GetCheckSum(f));
    EXPECT_EQ(5, ftell(f));
    fclose(f);
  }
}

TEST(ObjVerwObjektContr, ShellWithoutRegistrySaysSo) {
  ASSERT_EQ(nullptr, g_pObjVerwObjektContr);
  testing::internal::CaptureStdout();
  ShowActivConfig();
  ShowParent(0);
  EXPECT_EQ("No g_pObjVerwObjektContr!\nNo g_pObjVerwObjektContr!\n", testing::internal::GetCapturedStdout());
}

// The registry's own creator makes the test objects of configured TEST
// connectors; their parameters answer through the registry.
TEST_F(ObjektContrTest, ConfiguredTestObjectsAnswerThroughTheRegistry) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  CL_ObjVerwObjektContr::m_pfnErzeugeTyp = s_pfnErzeugeTypStandard;
  Drv().m_vObjects = {{{0x800E, 0, 0}, "T0"}, {{0x800E, 1, 0}, "T1"}};
  StartUp(true);
  ASSERT_NE(nullptr, g_pObjVerwTestObjContr);
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(g_pObjVerwTestObjContr),
            g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(0x0E000000));
  EXPECT_EQ(0x0E000000, g_pObjVerwTestObjContr->GibLogAdr());
  EXPECT_EQ(1, g_pObjVerwTestObjContr->GibLetzteObjIndex());
  int32_t l = 0;
  EXPECT_EQ(0, g_pObjVerwObjektContr->LesePar(0x0E020002, &l));
  EXPECT_EQ(255, l);
  InTask([] { delete g_pObjVerwTestObjContr; });
}

// The generic drives' axes are made by their device component, which the
// configuration does not count: with the component linked in, the
// registry's own creator enters the component's type controller at type
// 0x66 all the same, and an axis's address reaches the axis through it.
// Without the component the type stays empty.
TEST_F(ObjektContrTest, TheGenericDrivesComponentsControllerJoinsUncounted) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  CL_ObjVerwObjektContr::m_pfnErzeugeTyp = s_pfnErzeugeTypStandard;
  static RecContr* s_pContr = nullptr;
  CL_ObjVerwObjektContr::m_pfnErzeugeSercDrvContr = [] {
    s_pContr = new RecContr(0x66000000, 2);
    Made().push_back(s_pContr);
    return static_cast<CL_Kel7ParZugriffe*>(s_pContr);
  };
  StartUp(true);
  CL_ObjVerwObjektContr::m_pfnErzeugeSercDrvContr = nullptr;
  ASSERT_NE(nullptr, s_pContr);
  EXPECT_EQ(0, g_pObjVerwObjektContr->GetActualCountByLogAddr(0x66000000));
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(s_pContr), g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(0x66010000));
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(s_pContr->m_vObjects[1]), s_pContr->ErmittleInstanzVonLogAdr(0x66020000));
  // It takes part in the start-up's steps as every type controller does.
  EXPECT_NE(std::find(Log().begin(), Log().end(), "InitAfterSetPar 66000000"), Log().end());
}

TEST_F(ObjektContrTest, WithoutTheGenericDrivesComponentTheirTypeStaysEmpty) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  CL_ObjVerwObjektContr::m_pfnErzeugeTyp = s_pfnErzeugeTypStandard;
  ASSERT_EQ(nullptr, CL_ObjVerwObjektContr::m_pfnErzeugeSercDrvContr);
  StartUp(true);
  EXPECT_EQ(nullptr, g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(0x66010000));
}

// Configured multi-input sum encoders and inputs: the registry creates
// both controllers, the inputs take their slots in their parents' order,
// the parameter file's values reach those slots, and a binding names its
// source by the configured name.
TEST_F(ObjektContrTest, ConfiguredMultiInputSumEncoderInputsTakeTheirSlotsWithTheConfiguredValues) {
  BootStatus(true);
  CL_Vez2::m_bIsStarted = true;
  CL_ObjVerwObjektContr::m_pfnErzeugeTyp = s_pfnErzeugeTypStandard;
  Drv().m_vObjects = {{{0x8054, 0, 0}, "S0"}, {{0x8055, 0, 0}, "I0"}, {{0x8055, 1, 0}, "I1"}};
  Drv().m_vParents = {{{0x8055, 0, 0}, {0x8054, 0, 0}}, {{0x8055, 1, 0}, {0x8054, 0, 0}}};
  IoMgrDouble ioMgr;
  Drv().m_pIoMgr = &ioMgr;
  ExtConfig cfg({{0x8054, 0, 0}, {0x8055, 0, 0}, {0x8055, 1, 0}});
  Drv().m_vExt = {cfg.Record(0, "SMEnc1"), cfg.Record(1, "SMIn1"), cfg.Record(2, "SMIn2")};
  const int32_t lGearIn = -1;
  Drv().m_vValues = {{{0x8055, 1, 3}, &lGearIn, 4, 7}};
  StartUp(true);
  ASSERT_NE(nullptr, g_pSumMEncContr);
  ASSERT_NE(nullptr, g_pSumMEncInContr);
  EXPECT_EQ(static_cast<CL_Kel7ParZugriffe*>(g_pSumMEncContr),
            g_pObjVerwObjektContr->ErmittleInstanzVonLogAdr(0x54000000));
  CL_SumMEnc* pSum = g_pSumMEncContr->At(0);
  ASSERT_NE(nullptr, pSum);
  EXPECT_EQ(2, pSum->m_lActInputs);
  EXPECT_EQ(0, g_pSumMEncInContr->At(0)->m_lIndex);
  EXPECT_EQ(1, g_pSumMEncInContr->At(1)->m_lIndex);
  EXPECT_EQ(1, pSum->m_AlGearIn[0]);
  EXPECT_EQ(-1, pSum->m_AlGearIn[1]);
  EXPECT_EQ(1, pSum->m_AbEnable[1]);
  // A bound source is named by its configured name; a refused one leaves
  // the name of the source the slot still follows.
  InTask([] {
    CL_SumMEncIn* pIn = g_pSumMEncInContr->At(0);
    char ac[41] = {};
    EXPECT_EQ(0, g_pSumMEncInContr->SetSMEncIn(0x55010000, 0x54010000));
    pIn->m_pInObject->LesePar(ac);
    EXPECT_STREQ("SMEnc1", ac);
    EXPECT_EQ(-2, g_pSumMEncInContr->SetSMEncIn(0x55010000, 0x0B010000));
    pIn->m_pInObject->LesePar(ac);
    EXPECT_STREQ("SMEnc1", ac);
    EXPECT_EQ(0, g_pSumMEncInContr->SetSMEncIn(0x55010000, 0));
    pIn->m_pInObject->LesePar(ac);
    EXPECT_STREQ("", ac);
  });
  InTask([] {
    delete g_pSumMEncInContr;
    delete g_pSumMEncContr;
  });
}

}  // namespace

// ---- the handshake with the main component itself --------------------------------

#include "CmpOrimImports.h"

namespace {

// An event manager that records each post: its id, provider, parameter
// id, version and the parameter's word.
struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct EventDouble final : public EventStub {
  RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID, RTS_RESULT* pResult) override {
    *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ulEventId));
  }
  RTS_RESULT IEventPost(RTS_HANDLE, EventParam* p) override {
    Log().push_back("post " + Hex(p->ulEvent) + " " + Hex(p->ulProvider) + " " + std::to_string(p->usParamKind) +
                    " " + std::to_string(p->usParamVersion) + " " +
                    std::to_string(*static_cast<RTS_UI32*>(p->pParamData.get())));
    return ERR_OK;
  }
  RTS_RESULT IEventDelete(RTS_HANDLE) override {
    m_lDeleted++;
    return ERR_OK;
  }
  int m_lDeleted = 0;
};

PF_HOOK_FUNCTION s_pfOrimHook = nullptr;

// The runtime's main loop: the main component's cycle hook every 10
// ticks, before and after the registry exists.
// Where in the log each hook call began.
std::vector<size_t> s_vHookAt;
int OrimMainLoop(long) {
  for (int i = 0; i < 400 && (Log().empty() || Log().back() != "registry done"); i++) {
    s_vHookAt.push_back(Log().size());
    s_pfOrimHook(CH_COMM_CYCLE, 0, 0);
    taskDelay(10);
  }
  return 0;
}

}  // namespace

TEST_F(ObjektContrTest, MainComponentPlaysItsSideOnItsFirstCycle) {
  for (bool bEvents : {false, true}) {
    BootStatus(true);
    CL_Vez2::m_bIsStarted = true;
    g_lCycleHookCount = 0;
    INIT_STRUCT init{};
    ASSERT_EQ(ERR_FAILED, CmpOrim__Entry(&init));  // no manager to register the class with
    s_pfOrimHook = init.pfHookFunction;
    EventDouble events;
    cmporim::pICmpEventMgr = bEvents ? &events : nullptr;
    InTask([] { s_pfOrimHook(CH_INIT2, 0, 0); });
    // Cycles before the registry do not count.
    InTask([] {
      for (int i = 0; i < 3; i++) s_pfOrimHook(CH_COMM_CYCLE, 0, 0);
    });
    EXPECT_EQ(0, g_lCycleHookCount);
    InTask(
        [] {
          taskSpawn("MainLoop", 254, 0, 65536, reinterpret_cast<FUNCPTR>(&OrimMainLoop));
          taskSpawn("TskKEl7", 220, VX_FP_TASK, 65536, reinterpret_cast<FUNCPTR>(&Registry));
          for (int i = 0; i < 400 && (Log().empty() || Log().back() != "registry done"); i++) host::vclockAdvance(10);
        },
        100);
    ASSERT_EQ("registry done", Log().back());
    EXPECT_EQ(0x14, g_pObjVerwBootStatus->Get());
    std::vector<std::string> posts;
    for (const std::string& s : Log())
      if (s.rfind("post", 0) == 0) posts.push_back(s);
    // From the first cycle's give until the last end all runs in one hook call.
    const auto first = std::find(Log().begin(), Log().end(), "state 67") - Log().begin();
    const auto last = std::find(Log().begin(), Log().end(), "InitAfterIecProgLoaded 39000000") - Log().begin();
    for (size_t at : s_vHookAt) EXPECT_FALSE(static_cast<long>(at) > first && static_cast<long>(at) <= last) << at;
    s_vHookAt.clear();
    if (bEvents) {
      EXPECT_EQ((std::vector<std::string>{"post 10001 2000 1 1 0", "post 10003 2000 3 1 0", "post 10002 2000 2 1 0",
                                          "post 10004 2000 5 1 0", "post 10005 2000 4 1 0", "post 10006 2000 6 1 0",
                                          "post 10007 2000 7 1 0"}),
                posts);
    } else {
      EXPECT_TRUE(posts.empty());
    }
    // Later cycles only count.
    const int32_t lCount = g_lCycleHookCount;
    EXPECT_GE(lCount, 1);
    InTask([] { s_pfOrimHook(CH_COMM_CYCLE, 0, 0); });
    EXPECT_EQ(lCount + 1, g_lCycleHookCount);
    // Each event goes once, however often the exit hook runs.
    InTask([] {
      s_pfOrimHook(CH_EXIT2, 0, 0);
      s_pfOrimHook(CH_EXIT2, 0, 0);
    });
    EXPECT_EQ(bEvents ? 7 : 0, events.m_lDeleted);
    cmporim::pICmpEventMgr = nullptr;
    InTask([] {
      delete g_pObjVerwObjektContr;
      for (RecContr* p : Made()) delete p;
      Made().clear();
      delete g_pObjVerwIECTaskContr;
      delete g_pObjVerwVez;
      delete g_pObjVerwBootStatus;
    });
    Log().clear();
  }
}

// A store that cannot write its file makes the save fail, never report
// success.
TEST_F(ObjektContrTest, SaveParPassesTheStoresFailureOn) {
  EXPECT_EQ(480u, g_ParConfigDefsGHCustomerPar.ulCount);
  EXPECT_EQ(0x8086u, g_ParConfigDefsGHCustomerPar.pstLogAddr[0].ulModuleType);
  EXPECT_EQ(0x93u, g_ParConfigDefsGHCustomerPar.pstLogAddr[479].ulModuleType & 0xFF);
  BootStatus(true);
  StartUp(false);
  EXPECT_NE(0, g_pObjVerwObjektContr->SavePar());
}
