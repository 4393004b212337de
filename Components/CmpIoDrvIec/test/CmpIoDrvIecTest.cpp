// IEC-written I/O drivers: a function block laid out as IEC code lays it
// out (interface words pointing to method tables, method cells holding
// code addresses), registered through the I/O manager's externals and
// driven by the I/O manager through the adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CmpIecHandle.h"
#include "CmpIoDrvIec.h"
#include "IoMgrTestEnv.h"
#include "SysExcept.h"
#include "TestCM.h"

using iotest::InTask;

namespace {

RTS_UI32 A32(const void* p) {
  RTS_UI32 ul = 0;
  EXPECT_TRUE(Addr32From(p, &ul));
  return ul;
}
template <class T>
T* P(RTS_UI32 ul) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(ul));
}

// The block instance: three interface words, then the block's data.
struct Block {
  RTS_UI32 itfBase, itfDrv, itfPar;
  RTS_UI32 hDrv;  // the handle its registration gave
  RTS_UI16 wType;
  RTS_UI8 in[4], out[4];
  bool bOfferParams;
  std::vector<std::string>* pCalls;
};
Block g_blk;
std::vector<std::string> g_calls;

Block* Inst(RTS_UI32* w) { return P<Block>(w[0]); }
void Note(RTS_UI32* w, const std::string& s) { Inst(w)->pCalls->push_back(s); }

template <class F>
void Channels(IoConfigConnectorMap* pMaps, RTS_UI32 n, RTS_UI32 ulId, F f) {
  for (RTS_UI32 i = 0; i < n; i++)
    for (RTS_UI32 k = 0; k < pMaps[i].dwNumOfChannels; k++)
      if (pMaps[i].pChannelMapList.get()[k].pParameter->dwParameterId == ulId) f(&pMaps[i].pChannelMapList.get()[k]);
}

// The methods, each on its block of 32-bit words.
void QueryItf(RTS_UI32* w) {
  Block* b = Inst(w);
  RTS_UI32 ul = 0;
  if (w[1] == ITFID_ICmpIoDrv) ul = A32(&b->itfDrv);
  if (w[1] == ITFID_ICmpIoDrvParameter && b->bOfferParams) ul = A32(&b->itfPar);
  Note(w, "qi " + std::to_string(w[1]));
  if (w[2] != 0) *P<RTS_RESULT>(w[2]) = ul != 0 ? ERR_OK : ERR_NOTIMPLEMENTED;
  w[3] = ul;
}
void Nothing(RTS_UI32*) {}
void GetInfo(RTS_UI32* w) {
  static IoDrvInfo s_info = {};
  strcpy(s_info.szDriverName, "IecDrv");
  *P<RTS_UI32>(w[1]) = A32(&s_info);
  w[2] = ERR_OK;
}
void Result(RTS_UI32* w, int nArgs, RTS_RESULT r) { w[1 + nArgs] = static_cast<RTS_UI32>(r); }
void Diagnosis(RTS_UI32* w) { Note(w, "diagnosis"), Result(w, 1, 61); }
void Identify(RTS_UI32* w) { Note(w, "identify"), Result(w, 1, 62); }
void ReadInputs(RTS_UI32* w) {
  Note(w, "read " + std::to_string(w[2]));
  Channels(P<IoConfigConnectorMap>(w[1]), w[2], 1, [w](IoConfigChannelMap* ch) { IoMgrCopyInputLE(ch, Inst(w)->in); });
  Result(w, 2, ERR_OK);
}
volatile RTS_UI32* volatile g_pUnmapped = reinterpret_cast<volatile RTS_UI32*>(static_cast<uintptr_t>(16));
void IdentifyFaulting(RTS_UI32* w) {
  Note(w, "identify");
  *g_pUnmapped = 1;
}
void Scan(RTS_UI32* w) { Note(w, "scan"), Result(w, 3, 63); }
void BusCycle(RTS_UI32* w) { Note(w, "bus"), Result(w, 1, ERR_OK); }
void UpdateConfiguration(RTS_UI32* w) {
  Note(w, "config " + std::to_string(w[2]));
  auto* c = P<IoConfigConnector>(w[1]);
  for (RTS_UI32 i = 0; i < w[2]; i++)
    if (c[i].wType == Inst(w)->wType) c[i].hIoDrv = Inst(w)->hDrv;
  Result(w, 2, ERR_OK);
}
void UpdateMapping(RTS_UI32* w) { Note(w, "mapping " + std::to_string(w[2])), Result(w, 2, ERR_OK); }
void Watchdog(RTS_UI32* w) { Note(w, "watchdog"), Result(w, 1, ERR_OK); }
void WriteOutputs(RTS_UI32* w) {
  Note(w, "write " + std::to_string(w[2]));
  Channels(P<IoConfigConnectorMap>(w[1]), w[2], 2, [w](IoConfigChannelMap* ch) { IoMgrCopyOutputLE(ch, Inst(w)->out); });
  Result(w, 2, ERR_OK);
}
void ReadParameter(RTS_UI32* w) {
  Note(w, "readparameter");
  memset(P<RTS_UI8>(w[3]), 0x77, w[4] / 8);
  Result(w, 5, ERR_OK);
}
void WriteParameter(RTS_UI32* w) { Note(w, "writeparameter"), Result(w, 5, ERR_OK); }

typedef void (*Method)(RTS_UI32*);
// Method cells: the first word of a method reference is its code address.
RTS_UI32 g_cells[32];
RTS_UI32 Ref(int i, Method m) {
  g_cells[i] = A32(reinterpret_cast<void*>(m));
  return A32(&g_cells[i]);
}

// IBase: QueryInterface at T[5]. ICmpIoDrv: the ten methods in
// alphabetical order. ICmpIoDrvParameter: read, write.
RTS_UI32 g_baseTable[7], g_drvTable[11], g_parTable[3];
// Tables as registration form 1 takes them: three base methods first,
// then the driver methods (id 16), or the driver and parameter methods
// in alphabetical order (id 35).
RTS_UI32 g_plainTable[14], g_combinedTable[16];

void BuildTables() {
  const Method drv[10] = {GetInfo, Diagnosis, Identify, ReadInputs, Scan,
                          BusCycle, UpdateConfiguration, UpdateMapping, Watchdog, WriteOutputs};
  g_baseTable[0] = 0;
  for (int i = 1; i < 7; i++) g_baseTable[i] = Ref(i, i == 5 ? QueryItf : Nothing);
  g_drvTable[0] = 4;
  for (int i = 0; i < 10; i++) g_drvTable[1 + i] = Ref(7 + i, drv[i]);
  g_parTable[0] = 8;
  g_parTable[1] = Ref(17, ReadParameter);
  g_parTable[2] = Ref(18, WriteParameter);
  g_plainTable[0] = 4;
  for (int i = 1; i < 4; i++) g_plainTable[i] = Ref(19, Nothing);
  for (int i = 0; i < 10; i++) g_plainTable[4 + i] = g_drvTable[1 + i];
  g_combinedTable[0] = 4;
  for (int i = 1; i < 4; i++) g_combinedTable[i] = Ref(19, Nothing);
  for (int i = 0; i < 4; i++) g_combinedTable[4 + i] = g_drvTable[1 + i];
  g_combinedTable[8] = g_parTable[1];
  for (int i = 0; i < 6; i++) g_combinedTable[9 + i] = g_drvTable[5 + i];
  g_combinedTable[15] = g_parTable[2];
}

// A controller and one module of type 0x8001 with an input word
// (parameter 1) and an output word (parameter 2); one task map.
struct Tree {
  IoConfigConnector con[2];
  IoConfigParameter par[2];
  RTS_UI16 value[2];
  IoConfigChannelMap ch[2];
  IoConfigConnectorMap map;
  IoConfigTaskMap task;
  RTS_UI16 iecIn, iecOut;
  void Build() {
    *this = Tree{};
    con[0].wType = 0x1000;
    con[1].wType = 0x8001;
    con[1].pFather.set(&con[0]);
    con[1].dwNumOfParameters = 2;
    con[1].pParameterList.set(par);
    for (int k = 0; k < 2; k++) {
      value[k] = static_cast<RTS_UI16>(0x4100 + k);
      par[k] = {static_cast<RTS_UI32>(k + 1), A32(&value[k]), 3, 16, PVF_POINTER, 0};
      ch[k].pParameter.set(&par[k]);
      ch[k].wSize = 16;
    }
    ch[0].pbyIecAddress.set(reinterpret_cast<RTS_UI8*>(&iecIn));
    ch[1].pbyIecAddress.set(reinterpret_cast<RTS_UI8*>(&iecOut));
    map.pConnector.set(&con[1]);
    map.dwNumOfChannels = 2;
    map.pChannelMapList.set(ch);
    task.wNumOfConnectorMap = 1;
    task.pConnectorMapList.set(&map);
  }
};
Tree g_tree;
RTS_RESULT g_result;

// Hands the tree over as the application's code does.
RTS_RESULT Configure() {
  iomgrupdateconfiguration2_struct r{};
  r.pConnectorList.set(g_tree.con);
  r.nCount = 2;
  r.Result = 99;
  EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration2", &r));
  return r.Result;
}

class IoDrvIec : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildTables();
    g_calls.clear();
    g_blk = Block{};
    g_blk.itfBase = A32(g_baseTable);
    g_blk.itfDrv = A32(g_drvTable);
    g_blk.itfPar = A32(g_parTable);
    g_blk.wType = 0x8001;
    g_blk.pCalls = &g_calls;
    g_tree.Build();
    iotest::SetExtraComponents({CmpIoDrvIec__Entry});
    iotest::Start();
  }
  void TearDown() override {
    iotest::Stop();
    iotest::SetExtraComponents({});
  }
  // Registration form 2 through the I/O manager's external.
  static RTS_UI32 Register2(RTS_UI32 ulItf) {
    iomgrregisterinstance2_struct r{};
    r.pItf = ulItf;
    r.pResult.set(&g_result);
    g_result = 99;
    InTask([&] { EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrregisterinstance2", &r)); });
    return r.hIoDrv;
  }
  static RTS_UI32 Register1(RTS_UI32 ulId, RTS_UI32 ulItf) {
    iomgrregisterinstance_struct r{};
    r.ItfId = ulId;
    r.pItf = ulItf;
    r.pResult.set(&g_result);
    g_result = 99;
    InTask([&] { EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrregisterinstance", &r)); });
    return r.hIoDrv;
  }
  static RTS_RESULT Unregister(RTS_UI32 h) {
    iomgrunregisterinstance_struct r{h, 99};
    InTask([&] { EXPECT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrunregisterinstance", &r)); });
    return r.Result;
  }
  static IBase* Adapter(RTS_UI32 h) { return static_cast<IBase*>(FromIecHandle(h)); }
};

TEST_F(IoDrvIec, ABlockRegisteredWithForm2ServesReadsAndWritesAndParametersFallBack) {
  g_blk.hDrv = Register2(A32(&g_blk.itfBase));
  ASSERT_EQ(g_result, ERR_OK);
  ASSERT_NE(g_blk.hDrv, RTS_IEC_INVALID_HANDLE);
  int bIec = 0;
  EXPECT_EQ(IoMgrGetFirstDriverInstance(&bIec, nullptr), Adapter(g_blk.hDrv));
  EXPECT_EQ(bIec, 1);
  InTask([] {
    EXPECT_EQ(Configure(), ERR_OK);
    EXPECT_EQ(g_tree.con[1].hIoDrv, g_blk.hDrv);
    EXPECT_EQ(IoMgrUpdateMapping(&g_tree.task, 1), ERR_OK);
    memcpy(g_blk.in, "\x34\x12", 2);
    EXPECT_EQ(IoMgrReadInputs(&g_tree.task), ERR_OK);
    EXPECT_EQ(g_tree.iecIn, 0x1234);
    g_tree.iecOut = 0xBEEF;
    EXPECT_EQ(IoMgrWriteOutputs(&g_tree.task), ERR_OK);
    EXPECT_EQ(memcmp(g_blk.out, "\xEF\xBE", 2), 0);
    EXPECT_EQ(IoMgrIdentify(&g_tree.con[1]), 62);
    // The block offers neither parameter interface: the configured value.
    RTS_UI16 us = 0;
    EXPECT_EQ(IoMgrReadParameter(0x8001, 0, 2, &us, 16, 0), ERR_OK);
    EXPECT_EQ(us, 0x4101);
  });
  for (const char* psz : {"config 2", "mapping 1", "read 1", "write 1", "identify"})
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), psz), g_calls.end()) << psz;
  EXPECT_EQ(std::find(g_calls.begin(), g_calls.end(), "readparameter"), g_calls.end());
  IoDrvInfo* pInfo = nullptr;
  auto* pDrv = static_cast<ICmpIoDrv*>(Adapter(g_blk.hDrv)->QueryInterface(Adapter(g_blk.hDrv), ITFID_ICmpIoDrv, nullptr));
  ASSERT_NE(pDrv, nullptr);
  InTask([&] { EXPECT_EQ(pDrv->IIoDrvGetInfo(&pInfo), ERR_OK); });
  ASSERT_NE(pInfo, nullptr);
  EXPECT_STREQ(pInfo->szDriverName, "IecDrv");
}

TEST_F(IoDrvIec, ParameterMethodsAreBoundAgainAtEveryConfigurationUpdate) {
  g_blk.hDrv = Register2(A32(&g_blk.itfBase));
  IBase* pAdapter = Adapter(g_blk.hDrv);
  RTS_RESULT r = ERR_OK;
  InTask([&] { EXPECT_EQ(pAdapter->QueryInterface(pAdapter, ITFID_ICmpIoDrvParameter, &r), nullptr); });
  EXPECT_EQ(r, ERR_FAILED);
  g_blk.bOfferParams = true;
  g_calls.clear();
  InTask([] {
    EXPECT_EQ(Configure(), ERR_OK);
    RTS_UI16 us = 0;
    EXPECT_EQ(IoMgrReadParameter(0x8001, 0, 2, &us, 16, 0), ERR_OK);
    EXPECT_EQ(us, 0x7777);
  });
  // 35, 57 and 62 are asked before the block's configuration runs.
  ASSERT_GE(g_calls.size(), 4u);
  EXPECT_EQ((std::vector<std::string>(g_calls.begin(), g_calls.begin() + 4)),
            (std::vector<std::string>{"qi 35", "qi 57", "qi 62", "config 2"}));
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "readparameter"), g_calls.end());
}

TEST_F(IoDrvIec, IecCodeSeesTheBlocksInterfaceWhereTheRegistryHoldsTheAdapter) {
  static iotest::TestDriver cdrv(0x8002, "CDrv");  // a 32-bit address
  g_blk.hDrv = Register2(A32(&g_blk.itfBase));
  InTask([&] {
    IoMgrRegisterInstance(cdrv.Base(), nullptr);
    Configure();
  });
  static RTS_UI32 s_flag;
  static RTS_RESULT s_r;
  iomgrgetfirstdriverinstance_struct f{};
  f.pbIecDriver.set(&s_flag);
  f.pResult.set(&s_r);
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrgetfirstdriverinstance", &f));
  EXPECT_EQ(A32(f.Result.get()), A32(&g_blk.itfBase));
  EXPECT_EQ(s_flag, 1u);
  iomgrgetnextdriverinstance_struct n{};
  n.pIBasePrev = f.Result;
  n.pbIecDriver.set(&s_flag);
  n.pResult.set(&s_r);
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrgetnextdriverinstance", &n)); });
  EXPECT_EQ(n.Result.get(), cdrv.Base());
  EXPECT_EQ(s_flag, 0u);
  EXPECT_EQ(s_r, ERR_OK);
  iomgrconfiggetdriver_struct d{};
  d.pConnector.set(&g_tree.con[1]);
  d.pbIecDriver.set(&s_flag);
  d.pResult.set(&s_r);
  ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrconfiggetdriver", &d));
  EXPECT_EQ(A32(d.Result.get()), A32(&g_blk.itfBase));
  EXPECT_EQ(s_flag, 1u);
  iomgrconfiggetconnectorbydriver_struct c{};
  c.pIBase.setRaw(A32(&g_blk.itfBase));
  c.bIecDriver = 1;
  c.pResult.set(&s_r);
  InTask([&] { ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrconfiggetconnectorbydriver", &c)); });
  EXPECT_EQ(c.Result.get(), &g_tree.con[1]);
  EXPECT_EQ(s_r, ERR_OK);
  InTask([&] { IoMgrUnregisterInstance(cdrv.Base()); });
}

TEST_F(IoDrvIec, Form1CopiesTheGivenTableAndRefusesOtherInterfaces) {
  struct Case {
    RTS_UI32 ulId;
    RTS_UI32* pTable;
  };
  for (Case c : {Case{ITFID_ICmpIoDrv, g_plainTable}, Case{ITFID_ICmpIoDrvParameter, g_combinedTable}}) {
    // The interface word sits at offset 4 of the instance.
    g_blk.itfDrv = A32(c.pTable);
    RTS_UI32 ulItf = A32(&g_blk.itfDrv);
    g_calls.clear();
    g_blk.hDrv = Register1(c.ulId, ulItf);
    ASSERT_EQ(g_result, ERR_OK) << c.ulId;
    IBase* pAdapter = Adapter(g_blk.hDrv);
    auto* pDrv = static_cast<ICmpIoDrv*>(pAdapter->QueryInterface(pAdapter, ITFID_ICmpIoDrv, nullptr));
    ASSERT_NE(pDrv, nullptr);
    InTask([&] {
      EXPECT_EQ(pDrv->IIoDrvScanModules(&g_tree.con[1], nullptr, nullptr), 63);
      EXPECT_EQ(pDrv->IIoDrvWatchdogTrigger(&g_tree.con[1]), ERR_OK);
      EXPECT_EQ(Configure(), ERR_OK);
      RTS_UI16 us = 0;
      EXPECT_EQ(IoMgrReadParameter(0x8001, 0, 2, &us, 16, 0), ERR_OK);
      EXPECT_EQ(us, c.ulId == ITFID_ICmpIoDrv ? 0x4101 : 0x7777);
    });
    EXPECT_EQ(g_calls[0], "scan");
    EXPECT_EQ(g_calls[1], "watchdog");
    EXPECT_EQ(Unregister(g_blk.hDrv), ERR_OK);
  }
  EXPECT_EQ(Register1(ITFID_ICmpIoDrvParameter2, A32(&g_blk.itfDrv)), RTS_IEC_INVALID_HANDLE);
  EXPECT_EQ(g_result, ERR_FAILED);
  EXPECT_EQ(Register1(ITFID_ICmpIoDrv, 0), RTS_IEC_INVALID_HANDLE);
  EXPECT_EQ(g_result, ERR_FAILED);
  EXPECT_EQ(Register2(0), RTS_IEC_INVALID_HANDLE);
  EXPECT_EQ(g_result, ERR_FAILED);
}

TEST_F(IoDrvIec, UnregisteringGivesTheAdapterBackAndAStaleHandleIsRefused) {
  // Three adapters: the static pool holds two, the third extends it.
  RTS_UI32 ah[3];
  for (RTS_UI32& h : ah) {
    h = Register2(A32(&g_blk.itfBase));
    ASSERT_EQ(g_result, ERR_OK);
  }
  for (RTS_UI32 h : ah) EXPECT_EQ(Unregister(h), ERR_OK);
  EXPECT_EQ(Unregister(ah[0]), ERR_PARAMETER);
  EXPECT_EQ(Unregister(0), ERR_PARAMETER);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(IoMgrGetFirstDriverInstance(nullptr, &r), nullptr);
  EXPECT_EQ(r, ERR_NO_OBJECT);
  ICmpIoDrvIec* pItf = testcm::Get<ICmpIoDrvIec>(CLASSID_CCmpIoDrvIec, ITFID_ICmpIoDrvIec);
  ASSERT_NE(pItf, nullptr);
  EXPECT_EQ(pItf->IIoDrvGetIecInterface(Adapter(ah[1]), &r), 0u);
  EXPECT_EQ(r, ERR_PARAMETER);
}

// The block is code of an application: a method that faults ends its
// call with an exception, and the calling task goes on to serve the
// block's other methods.
TEST_F(IoDrvIec, AFaultingMethodEndsItsCallAndTheCallerRunsOn) {
  g_drvTable[3] = Ref(25, IdentifyFaulting);
  g_blk.hDrv = Register2(A32(&g_blk.itfBase));
  ASSERT_EQ(g_result, ERR_OK);
  bool bEnded = false;
  InTask([&] {
    EXPECT_EQ(Configure(), ERR_OK);
    EXPECT_EQ(IoMgrUpdateMapping(&g_tree.task, 1), ERR_OK);
    EXPECT_EQ(IoMgrIdentify(&g_tree.con[1]), ERR_EXCEPTION);
    memcpy(g_blk.in, "\x78\x56", 2);
    EXPECT_EQ(IoMgrReadInputs(&g_tree.task), ERR_OK);
    EXPECT_EQ(g_tree.iecIn, 0x5678);
    bEnded = true;
  });
  EXPECT_TRUE(bEnded);
}

}  // namespace
