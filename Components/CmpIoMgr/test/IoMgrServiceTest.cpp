// The I/O manager's online service group: scan, identify and nominate
// requests built as a client does, against a driver that records what it
// is asked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IoMgrService.h"
#include "IoMgrTestEnv.h"
#include "TestCM.h"

using iotest::InTask;

namespace {

// A driver whose scan finds two modules (the second without parameters)
// and which keeps the connector it was asked to identify or nominate.
class ScanDriver : public ICmpIoDrv, public ICmpIoDrvProfinet {
 public:
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    void* p = nullptr;
    if (iid == ITFID_IBase || iid == ITFID_ICmpIoDrv) p = static_cast<ICmpIoDrv*>(this);
    if (iid == ITFID_ICmpIoDrvProfinet && bProfinet) p = static_cast<ICmpIoDrvProfinet*>(this);
    if (pResult != nullptr) *pResult = p != nullptr ? ERR_OK : ERR_NOTIMPLEMENTED;
    return p;
  }
  RTS_HANDLE IIoDrvCreate(RTS_HANDLE, CLASSID, int, RTS_RESULT*) override { return RTS_INVALID_HANDLE; }
  RTS_RESULT IIoDrvDelete(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT IIoDrvGetInfo(IoDrvInfo**) override { return ERR_OK; }
  RTS_RESULT IIoDrvGetModuleDiagnosis(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvIdentify(IoConfigConnector* c) override { return Keep(c, 78); }
  RTS_RESULT IIoDrvReadInputs(IoConfigConnectorMap*, int) override { return ERR_OK; }
  RTS_RESULT IIoDrvScanModules(IoConfigConnector*, IoConfigConnector** ppList, int* pn) override {
    *ppList = bModules ? found : nullptr;
    *pn = bModules ? 2 : 0;
    return rScan;
  }
  RTS_RESULT IIoDrvStartBusCycle(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvUpdateConfiguration(IoConfigConnector*, int) override { return ERR_OK; }
  RTS_RESULT IIoDrvUpdateMapping(IoConfigTaskMap*, int) override { return ERR_OK; }
  RTS_RESULT IIoDrvWatchdogTrigger(IoConfigConnector*) override { return ERR_OK; }
  RTS_RESULT IIoDrvWriteOutputs(IoConfigConnectorMap*, int) override { return ERR_OK; }
  RTS_RESULT IIoDrvProfinet_Nominate(IoConfigConnector* c) override { return Keep(c, 79); }

  RTS_RESULT Keep(IoConfigConnector* c, RTS_RESULT r) {
    seen = *c;
    params.assign(c->pParameterList.get(), c->pParameterList.get() + c->dwNumOfParameters);
    for (const IoConfigParameter& p : params)
      if (p.dwFlags & PVF_POINTER)
        pointed.assign(reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(p.dwValue)),
                       reinterpret_cast<RTS_UI8*>(static_cast<uintptr_t>(p.dwValue)) + p.wLen / 8);
    return r;
  }
  IBase* Base() { return static_cast<ICmpIoDrv*>(this); }

  bool bProfinet = true, bModules = true;
  RTS_RESULT rScan = ERR_OK;
  IoConfigConnector found[2] = {};
  IoConfigParameter foundPar[2] = {};
  RTS_UI32 ulPointed = 0x11223344;
  IoConfigConnector seen = {};
  std::vector<IoConfigParameter> params;
  std::vector<RTS_UI8> pointed;
};

ScanDriver g_drv;
IoConfigConnector g_con[2];
RTS_UI8 g_request[512];
RTS_UI8 g_reply[1024];

void Tag(BINTAGWRITER* w, RTS_UI32 ulTag, const std::vector<RTS_UI8>& b) {
  EXPECT_EQ(BTagWriterStartTag(w, ulTag, BTAG_ALIGN(4, 0), 1), ERR_OK);
  EXPECT_EQ(BTagWriterAppendBlob(w, b.data(), static_cast<RTS_UI32>(b.size())), ERR_OK);
  EXPECT_EQ(BTagWriterAppendFillBytes(w, 0, BTAG_ALIGN(4, 0)), ERR_OK);
  EXPECT_EQ(BTagWriterEndTag(w, ulTag), ERR_OK);
}
void Put(std::vector<RTS_UI8>& v, RTS_UI32 x, int n) {
  for (int i = 0; i < n; i++) v.push_back(static_cast<RTS_UI8>(x >> (8 * i)));
}

struct Param {
  RTS_UI32 id;
  RTS_UI16 bits, type;
  std::vector<RTS_UI8> value;
};

// A request of container 0x81 with tag 4 and the parameters' tags 3.
RTS_UI32 Request(RTS_UI16 usService, RTS_UI16 wType, RTS_UI32 ulInstance, RTS_UI32 ulCount,
                 const std::vector<Param>& params, bool bTag4 = true) {
  BINTAGWRITER w;
  BTagWriterInit(&w, g_request, sizeof(g_request));
  EXPECT_EQ(BTagWriterStartTag(&w, 0x81, BTAG_ALIGN(4, 0), 1), ERR_OK);
  if (bTag4) {
    std::vector<RTS_UI8> b;
    Put(b, wType, 2);
    Put(b, ulInstance, 4);
    if (usService != 1) Put(b, ulCount, 4);
    Tag(&w, 4, b);
  }
  for (const Param& p : params) {
    std::vector<RTS_UI8> b;
    Put(b, p.id, 4);
    Put(b, p.bits, 2);
    Put(b, p.type, 2);
    b.insert(b.end(), p.value.begin(), p.value.end());
    Tag(&w, 3, b);
  }
  BTagWriterEndTag(&w, 0x81);
  RTS_UI8* pb = nullptr;
  RTS_UI32 ul = 0;
  EXPECT_EQ(BTagWriterFinish(&w, &pb, &ul), ERR_OK);
  return ul;
}

struct Reply {
  RTS_RESULT r = -1;
  std::vector<std::string> tags;  // "<depth>:<tag>:<hex content>"
};

Reply Call(RTS_UI16 usService, RTS_UI32 ulLen) {
  Reply out;
  memset(g_reply, 0xEE, sizeof(g_reply));
  HEADER_TAG h{};
  h.usServiceGroup = SRV_GROUP_IOMGR;
  h.usServiceId = usService;
  h.ulContentSize = ulLen;
  InTask([&] { out.r = CmpIoMgrServiceHandler(1, &h, {g_request, ulLen}, {g_reply, sizeof(g_reply)}); });
  BINTAGREADER rd;
  BTagReaderInit(&rd, g_reply, sizeof(g_reply));
  RTS_I32 moved = 0;
  while (BTagReaderMoveNext(&rd, &moved) == ERR_OK && moved != BTAG_MOVE_END) {
    if (moved != BTAG_MOVE_ENTERED) continue;
    RTS_UI32 ulTag = 0;
    BTagReaderGetTagId(&rd, &ulTag);
    if (ulTag == 0xEE || ulTag == 0x6E) break;  // past the written reply
    std::string s = std::to_string(rd.iDepth) + ":" + std::to_string(ulTag);
    RTS_UI8* pc = nullptr;
    RTS_UI32 len = 0;
    if (BTagIsDataTag(ulTag) && BTagReaderGetContent(&rd, &pc, &len) == ERR_OK) {
      s += ":";
      char hex[3];
      for (RTS_UI32 i = 0; i < len; i++) {
        snprintf(hex, sizeof(hex), "%02x", pc[i]);
        s += hex;
      }
      BTagReaderSkipContent(&rd);
    }
    out.tags.push_back(s);
  }
  return out;
}

class IoMgrService : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::Start();
    g_drv = ScanDriver();
    g_drv.foundPar[0] = {7, 0, 3, 16, PVF_VALUE, 0};
    g_drv.foundPar[0].dwValue = 0xBEEF;
    g_drv.foundPar[1] = {8, 0, 3, 32, PVF_POINTER, 0};
    Addr32From(&g_drv.ulPointed, &g_drv.foundPar[1].dwValue);
    g_drv.found[0].wType = 0x2001;
    g_drv.found[0].dwNumOfParameters = 2;
    g_drv.found[0].pParameterList.set(g_drv.foundPar);
    g_drv.found[1].wType = 0x2002;
    for (IoConfigConnector& c : g_con) c = IoConfigConnector{};
    g_con[0].wType = 0x1000;
    g_con[0].wOptions = 5;
    g_con[0].dwFlags = 0x80;
    Addr32From(g_drv.Base(), &g_con[0].hIoDrv);
    g_con[1].wType = 0x1000;  // instance 1: no driver
    g_con[1].pFather.set(&g_con[0]);
    InTask([] { IoMgrRegisterInstance(g_drv.Base(), nullptr); });
    iomgrupdateconfiguration_struct u{};
    u.pConnectorList.set(g_con);
    u.nCount = 2;
    ASSERT_TRUE(testcm::CallExport(CMPID_CmpIoMgr, "iomgrupdateconfiguration", &u));
  }
  void TearDown() override { iotest::Stop(); }
};

TEST_F(IoMgrService, ScanListsEachFoundModuleWithItsParameters) {
  Reply r = Call(1, Request(1, 0x1000, 0, 0, {}));
  EXPECT_EQ(r.r, ERR_OK);
  std::vector<std::string> want = {"0:129", "1:2:012002000000" "0000",
                                   "1:3:0700000010000300efbe" "0000",
                                   "1:3:08000000200003004433221100000000" "",
                                   "0:129", "1:2:022000000000" "0000"};
  // The 32-bit pointer parameter: its four bytes, no fill needed.
  want[3] = "1:3:080000002000030044332211";
  EXPECT_EQ(r.tags, want);
}

TEST_F(IoMgrService, ScanWithoutModulesAnswersItsResultOrOne) {
  g_drv.bModules = false;
  Reply r = Call(1, Request(1, 0x1000, 0, 0, {}));
  EXPECT_EQ(r.r, ERR_OK);
  EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:0100"});
  g_drv.rScan = 0x1234;
  r = Call(1, Request(1, 0x1000, 0, 0, {}));
  EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:3412"});
}

TEST_F(IoMgrService, AMissingConnectorOrDriverIsRefusedWith23) {
  for (RTS_UI32 ulInstance : {1u, 2u}) {
    Reply r = Call(1, Request(1, 0x1000, ulInstance, 0, {}));
    EXPECT_EQ(r.r, IOMGR_ERR_NO_CONNECTOR);
    EXPECT_TRUE(r.tags.empty());
    // Identify reports it to the client instead.
    r = Call(2, Request(2, 0x1000, ulInstance, 1, {{1, 8, 2, {9}}}));
    EXPECT_EQ(r.r, ERR_OK);
    EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:1700"});
  }
}

TEST_F(IoMgrService, IdentifyTakesTheAnnouncedParametersByValueOrInTheRequest) {
  Reply r = Call(2, Request(2, 0x1000, 0, 2,
                            {{1, 16, 3, {0x34, 0x12}},
                             {2, 64, 5, {1, 2, 3, 4, 5, 6, 7, 8}},
                             {3, 8, 2, {9}}}));
  EXPECT_EQ(r.r, ERR_OK);
  EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:4e00"});
  EXPECT_EQ(g_drv.seen.wType, 0x1000);
  EXPECT_EQ(g_drv.seen.wOptions, 5);
  EXPECT_EQ(g_drv.seen.hIoDrv, g_con[0].hIoDrv);
  ASSERT_EQ(g_drv.params.size(), 2u);
  EXPECT_EQ(g_drv.params[0].dwFlags, 0x34u);
  EXPECT_EQ(g_drv.params[0].dwValue, 0x1234u);
  EXPECT_EQ(g_drv.params[1].dwFlags, 0x32u);
  EXPECT_EQ(g_drv.params[1].wLen, 64);
  EXPECT_EQ(g_drv.pointed, (std::vector<RTS_UI8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(IoMgrService, APointerParameterShorterThanItsBitLengthIsNotPassedOn) {
  Call(2, Request(2, 0x1000, 0, 2, {{2, 64, 5, {1, 2}}, {3, 8, 2, {9}}}));
  ASSERT_EQ(g_drv.params.size(), 1u);
  EXPECT_EQ(g_drv.params[0].dwParameterId, 3u);
}

TEST_F(IoMgrService, NominateGoesThroughTheProfinetInterfaceOrAnswersTheQuery) {
  Reply r = Call(3, Request(3, 0x1000, 0, 1, {{1, 8, 2, {9}}}));
  EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:4f00"});
  g_drv.bProfinet = false;
  r = Call(3, Request(3, 0x1000, 0, 1, {{1, 8, 2, {9}}}));
  EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:0c00"});
}

TEST_F(IoMgrService, OtherServicesAnswer770AndWriteNothing) {
  Reply r = Call(4, Request(2, 0x1000, 0, 1, {}));
  EXPECT_EQ(r.r, ERR_NO_APPLICATION_SERVICE);
  EXPECT_EQ(g_reply[0], 0xEE);
}

// The channel waits for an answer before it serves the next request:
// a request that names no module, or no parameters it could hold, gets
// result 2, and an identify after it is served as usual.
TEST_F(IoMgrService, ARequestWithoutModuleOrParametersIsAnsweredWithTwo) {
  struct Case {
    const char* what;
    RTS_UI16 usService;
    RTS_UI32 ulCount;
    bool bTag4;
  };
  const Case cases[] = {
      {"scan without tag 4", 1, 0, false},
      {"identify without tag 4", 2, 1, false},
      {"nominate without tag 4", 3, 1, false},
      {"identify of no parameters", 2, 0, true},
      {"identify of more parameters than the request holds", 2, 0x0FFFFFFF, true},
      {"nominate of more parameters than the request holds", 3, 100, true},
  };
  for (const Case& c : cases) {
    Reply r = Call(c.usService, Request(c.usService, 0x1000, 0, c.ulCount, {{1, 8, 2, {9}}}, c.bTag4));
    EXPECT_EQ(r.r, ERR_OK) << c.what;
    EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:0200"}) << c.what;
    r = Call(2, Request(2, 0x1000, 0, 1, {{1, 8, 2, {9}}}));
    EXPECT_EQ(r.tags, std::vector<std::string>{"0:1:4e00"}) << c.what;
  }
}

TEST_F(IoMgrService, AShortUnitOrNoReplyBufferIsRefusedWithTwo) {
  HEADER_TAG h{};
  h.usServiceId = 1;
  h.ulContentSize = 100;
  EXPECT_EQ(CmpIoMgrServiceHandler(1, &h, {g_request, 99}, {g_reply, sizeof(g_reply)}), ERR_PARAMETER);
  EXPECT_EQ(CmpIoMgrServiceHandler(1, &h, {g_request, 100}, {nullptr, 0}), ERR_PARAMETER);
}

}  // namespace
