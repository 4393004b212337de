// The monitoring service in place, its neighbours doubled: an application
// record whose areas are blocks of firmware memory, the service server
// that takes the reply, the events that are posted, a clock that moves
// 10 ms each time it is read and consistency sections that are always
// disturbed.
#include "CmpMonitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CM.h"
#include "CmpApp.h"
#include "CmpAppForce.h"
#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "CmpStubs.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysTime.h"
#include "TestCM.h"

namespace {

typedef std::vector<RTS_UI8> Bytes;
const RTS_UI32 kSession = 0x1234;
const RTS_GUID kGuid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

APPLICATION g_app;

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
struct AppDouble final : public AppStub {
  APPLICATION* IAppFindApplicationBySessionId(RTS_UI32 ul, RTS_RESULT*) override {
    return ul == kSession ? &g_app : nullptr;
  }
  RTS_RESULT IAppGetAreaPointer(APPLICATION* pApp, RTS_I32 i, RTS_UI8** pp) override {
    if (i < 0 || i >= APP_NUM_OF_AREAS) return ERR_PARAMETER;
    *pp = pApp->apArea[i].get();
    return *pp != nullptr ? ERR_OK : ERR_FAILED;
  }
  RTS_RESULT IAppGetDataGuid(APPLICATION*, RTS_GUID* p) override {
    *p = kGuid;
    return ERR_OK;
  }
  RTS_RESULT IAppHasAccessRights(const char*, const char*, RTS_UI32 ulRights, RTS_UI32, BINTAGWRITER* w) override {
    rights.push_back(ulRights);
    if ((ulRights & ~granted) == 0) return ERR_OK;
    RTS_UI16 us = 25;
    BTagWriterInit(w, w->pBuffer.get(), w->ulCapacity);
    BTagWriteSingleTag(w, 0x08, BTAG_ALIGN(4, 2), 0, &us, 2);  // stands for the access-error fragment
    return 25;
  }
  RTS_HANDLE IAppConsistencyCheckBegin(APPLICATION*, RTS_RESULT*) override {
    begun++;
    return reinterpret_cast<RTS_HANDLE>(&g_app.ulConsistency);
  }
  RTS_RESULT IAppConsistencyCheckEnd(RTS_HANDLE) override {
    ended++;
    return 1;  // a task cycle ran in every pass
  }
  RTS_RESULT IAppCallGetProperty(void*, RTS_UI32*, void*, RTS_UI32) override {
    getterCalls++;
    return ERR_OK;
  }
  RTS_UI32 granted = 3;
  std::vector<RTS_UI32> rights;
  int begun = 0, ended = 0, getterCalls = 0;
} g_appItf;

struct ForceStub : public CmpStubObject<ICmpAppForce, ITFID_ICmpAppForce> {
  CMP_STUBS(CMPAPPFORCE_API)
};
struct ForceDouble final : public ForceStub {
  RTS_RESULT IAppAddForceValue(APPLICATION*, tagVarDataRef* pRef, tagVarValue* pValue) override {
    refs.push_back(*pRef);
    values.push_back(*pValue);
    return ERR_OK;
  }
  RTS_RESULT IAppReleaseForceValue(APPLICATION*, tagVarDataRef* pRef, RTS_I32) override {
    refs.push_back(*pRef);
    return ERR_OK;
  }
  std::vector<tagVarDataRef> refs;
  std::vector<tagVarValue> values;
} g_force;

struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct EventDouble final : public EventStub {
  RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID, RTS_RESULT*) override {
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ulEventId));
  }
  RTS_RESULT IEventPost2(RTS_HANDLE h, RTS_UI16, RTS_UI16, void*) override {
    posted.push_back(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(h)));
    return ERR_OK;
  }
  std::vector<RTS_UI32> posted;
} g_events;

struct SrvStub : public CmpStubObject<ICmpSrv, ITFID_ICmpSrv> {
  CMP_STUBS(CMPSRV_API)
};
struct SrvDouble final : public SrvStub {
  RTS_RESULT IServerFinishRequest(RTS_UI32, PROTOCOL_DATA_UNIT pdu) override {
    reply.assign(pdu.pData, pdu.pData + pdu.ulCount);
    finished++;
    return ERR_OK;
  }
  RTS_RESULT ISrvGetUserNotificationService(BINTAGWRITER* w, PROTOCOL_DATA_UNIT*) override {
    RTS_UI16 us = 0x77;
    BTagWriterInit(w, w->pBuffer.get(), w->ulCapacity);
    BTagWriteSingleTag(w, 0x09, BTAG_ALIGN(4, 2), 0, &us, 2);  // stands for the notification
    return ERR_OK;
  }
  Bytes reply;
  int finished = 0;
} g_srv;

struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};
struct SettingsDouble final : public SettingsStub {
  RTS_RESULT ISettgGetIntValue(const char*, const char* pszKey, RTS_I32* pi, int iDefault, int) override {
    *pi = strcmp(pszKey, MONITOR_KEY_CONSISTENCY_ENABLE) == 0 ? bConsistency : iDefault;
    return ERR_OK;
  }
  int bConsistency = 0;
} g_settings;

struct TimeStub : public CmpStubObject<ISysTime, ITFID_ISysTime> {
  CMP_STUBS(SYSTIME_API)
};
struct TimeDouble final : public TimeStub {
  RTS_UI32 ISysTimeGetMs() override { return ms += 10; }
  RTS_UI32 ms = 0;
} g_time;

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct LogDouble final : public LogStub {
  RTS_RESULT ILogAddArg(RTS_HANDLE, CMPID, int, RTS_RESULT, int, const char* psz, va_list ap) override {
    char sz[256];
    vsnprintf(sz, sizeof sz, psz, ap);
    texts.push_back(sz);
    return ERR_OK;
  }
  std::vector<std::string> texts;
} g_log;

struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct CMDouble final : public CMStub {
  RTS_RESULT ICMIsOperationDisabled(RTS_UI32 ulOperation, RTS_UINTPTR, int* pi) override {
    *pi = ulOperation == disabled ? 0x1000 : 0;
    return ERR_OK;
  }
  RTS_UI32 disabled = 0;
} g_cm;

#define DOUBLE_CLASS(Name, obj, Itf)                                       \
  IBase* Create##Name(CLASSID, RTS_RESULT* pResult) {                      \
    if (pResult != nullptr) *pResult = ERR_OK;                             \
    return static_cast<Itf*>(&obj);                                        \
  }
DOUBLE_CLASS(App, g_appItf, ICmpApp)
DOUBLE_CLASS(Force, g_force, ICmpAppForce)
DOUBLE_CLASS(Events, g_events, ICmpEventMgr)
DOUBLE_CLASS(Srv, g_srv, ICmpSrv)
DOUBLE_CLASS(Settings, g_settings, ICmpSettings)
DOUBLE_CLASS(Time, g_time, ISysTime)
DOUBLE_CLASS(Log, g_log, ICmpLog)
DOUBLE_CLASS(CM, g_cm, ICM)

// Tag records hold 32-bit pointers: their buffers lie in the binary's
// low memory.
RTS_UI8 g_reqBuf[4096], g_request[4096], g_reply[1024], g_doc[256];

// A request document written with the runtime's own tag writer.
class Req {
 public:
  Req() { BTagWriterInit(&w_, g_reqBuf, sizeof(g_reqBuf)); }
  Req& Open(RTS_UI32 id) {
    BTagWriterStartTag(&w_, id, BTAG_ALIGN(4, 0), 1);
    return *this;
  }
  Req& Close(RTS_UI32 id) {
    BTagWriterEndTag(&w_, id);
    return *this;
  }
  Req& Data(RTS_UI32 id, const Bytes& b) {
    BTagWriteSingleTag(&w_, id, BTAG_ALIGN(4, 0), 1, b.data(), static_cast<RTS_UI32>(b.size()));
    return *this;
  }
  Req& Session(RTS_UI32 session = kSession) {
    Bytes b = Le(session, 4);
    const RTS_UI8* g = reinterpret_cast<const RTS_UI8*>(&kGuid);
    b.insert(b.end(), g, g + 16);
    return Data(MON_TAG_SESSION, b);
  }
  Bytes Done() {
    RTS_UI8* p = nullptr;
    RTS_UI32 n = 0;
    BTagWriterFinish(&w_, &p, &n);
    return Bytes(p, p + n);
  }
  static Bytes Le(uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; i++) b.push_back(static_cast<RTS_UI8>(v >> (8 * i)));
    return b;
  }

 private:
  BINTAGWRITER w_;
};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Simple(uint16_t area, uint32_t offset, uint16_t size) {
  return Cat({Req::Le(area, 2), Req::Le(offset, 4), Req::Le(size, 2)});
}

// The reply's top-level tag: its id and content.
struct Top {
  RTS_UI32 id = 0;
  Bytes data;
};
Top ReplyTag(const Bytes& reply) {
  Top t;
  BINTAGREADER r;
  memcpy(g_doc, reply.data(), std::min(reply.size(), sizeof(g_doc)));
  RTS_I32 moved = 0;
  RTS_UI8* p = nullptr;
  RTS_UI32 n = 0;
  BTagReaderInit(&r, g_doc, static_cast<RTS_UI32>(std::min(reply.size(), sizeof(g_doc))));
  if (BTagReaderMoveNext(&r, &moved) == ERR_OK && moved == BTAG_MOVE_ENTERED && BTagReaderGetTagId(&r, &t.id) == ERR_OK &&
      BTagReaderGetContent(&r, &p, &n) == ERR_OK)
    t.data.assign(p, p + n);
  return t;
}

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    testcm::Reset();
    g_appItf.granted = 3;
    g_appItf.rights.clear();
    g_appItf.begun = g_appItf.ended = g_appItf.getterCalls = 0;
    g_force.refs.clear();
    g_force.values.clear();
    g_events.posted.clear();
    g_srv.reply.clear();
    g_srv.finished = 0;
    g_log.texts.clear();
    g_cm.disabled = 0;
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysCpuHandling__Entry, CmpBinTagUtil__Entry}));
    testcm::AddClass(CLASSID_CCmpApp, CreateApp);
    testcm::AddClass(CLASSID_CCmpAppForce, CreateForce);
    testcm::AddClass(CLASSID_CCmpEventMgr, CreateEvents);
    testcm::AddClass(CLASSID_CCmpSrv, CreateSrv);
    testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
    testcm::AddClass(CLASSID_CSysTime, CreateTime);
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    testcm::AddClass(CLASSID_CCM, CreateCM);
    ASSERT_EQ(ERR_OK, testcm::Load({CmpMonitor__Entry}));
    testcm::InTask([&] {
      testcm::CallHook(CH_INIT);
      testcm::CallHook(CH_INIT2);
      g_app = APPLICATION{};
      strcpy(g_app.szName, "App");
      g_app.hDebugTask = 0xFFFFFFFFu;
      data_ = static_cast<RTS_UI8*>(SysMemAllocData("test", 64, nullptr));
      g_app.apArea[1].set(data_);
      g_app.aulAreaSize[1] = 64;
    });
    ASSERT_NE(nullptr, data_);
  }
  void TearDown() override {
    testcm::InTask([&] {
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      SysMemFreeData("test", data_);
    });
  }
  RTS_RESULT Serve(RTS_UI16 service, const Bytes& content, RTS_UI32 contentSize = 0xFFFFFFFFu) {
    HEADER_TAG h{};
    h.usProtocolId = 0xCD55;
    h.usHeaderSize = 16;
    h.usServiceGroup = 3;
    h.usServiceId = service;
    h.ulSessionId = 77;
    h.ulContentSize = contentSize == 0xFFFFFFFFu ? static_cast<RTS_UI32>(content.size()) : contentSize;
    memcpy(g_request, content.data(), content.size());
    RTS_RESULT r = ERR_FAILED;
    testcm::InTask([&] {
      r = MonitoringServiceHandler(1, &h, PROTOCOL_DATA_UNIT{g_request, static_cast<RTS_UI32>(content.size())},
                                   PROTOCOL_DATA_UNIT{g_reply, sizeof(g_reply)});
    });
    return r;
  }
  Top Block(RTS_UI16 service, Req& q) {
    EXPECT_EQ(ERR_OK, Serve(service, q.Done()));
    EXPECT_EQ(1, g_srv.finished);
    return ReplyTag(g_srv.reply);
  }
  RTS_UI8* data_ = nullptr;
};

}  // namespace

TEST_F(Monitor, OffersOneFeature) {
  EXPECT_EQ(ERR_OK, MonitoringHasFeature(1));
  EXPECT_EQ(ERR_NOTIMPLEMENTED, MonitoringHasFeature(2));
}

TEST_F(Monitor, UnknownServicesAndShortRequestsAreNotServed) {
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Close(MON_TAG_BLOCK);
  Bytes content = q.Done();
  EXPECT_EQ(ERR_NO_APPLICATION_SERVICE, Serve(4, content));
  EXPECT_EQ(ERR_PARAMETER, Serve(1, content, static_cast<RTS_UI32>(content.size()) + 1));
  EXPECT_EQ(0, g_srv.finished);
}

TEST_F(Monitor, ABlockDisturbedInEveryPassEndsWithTheConsistencyCode) {
  g_settings.bConsistency = 1;
  testcm::InTask([] { testcm::CallHook(CH_INIT2); });
  RTS_UI32 start = g_time.ms;
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_SIMPLE, Cat({Simple(1, 0, 4), Req::Le(7, 2)})).Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_READ, q);
  EXPECT_EQ(MON_TAG_ERROR, t.id);
  ASSERT_EQ(2u, t.data.size());
  EXPECT_EQ(MON_ERR_CONSISTENCY, t.data[0] | t.data[1] << 8);
  EXPECT_GE(g_time.ms - start, 200u);
  EXPECT_GT(g_appItf.begun, 1) << "the block was repeated";
  EXPECT_EQ(g_appItf.begun, g_appItf.ended) << "every section was closed";
  g_settings.bConsistency = 0;
}

TEST_F(Monitor, AForceCommandItDoesNotKnowForcesNothingButPostsBothEvents) {
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_SIMPLE, Cat({Req::Le(0x1234, 2), Simple(1, 8, 4), Req::Le(5, 4)}))
      .Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_FORCE, q);
  EXPECT_EQ(MON_TAG_REPLY, t.id);
  EXPECT_TRUE(t.data.empty());
  EXPECT_TRUE(g_force.refs.empty());
  EXPECT_EQ((std::vector<RTS_UI32>{EVT_PrepareForceVariable, EVT_ForceVariableDone}), g_events.posted);
  EXPECT_EQ((std::vector<RTS_UI32>{3}), g_appItf.rights) << "forcing asks for reading and writing";
}

TEST_F(Monitor, AForceOfAVariableAndOfABitReachesTheForceList) {
  Req q;
  q.Open(MON_TAG_BLOCK).Session()
      .Data(MON_TAG_SIMPLE, Cat({Req::Le(0xFFFF, 2), Simple(1, 8, 4), Req::Le(0x01020304, 4)}))
      .Data(MON_TAG_BIT, Cat({Req::Le(0xFFFF, 2), Req::Le(1, 2), Req::Le(3, 4), Req::Le(5, 1), Req::Le(1, 1)}))
      .Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_FORCE, q);
  EXPECT_TRUE(t.data.empty());
  ASSERT_EQ(2u, g_force.refs.size());
  EXPECT_EQ(1, g_force.refs[0].usArea);
  EXPECT_EQ(8u, g_force.refs[0].ulOffset);
  EXPECT_EQ(4, g_force.refs[0].usSize);
  EXPECT_EQ(0x04, g_force.values[0].abyValue[0]);
  EXPECT_EQ(3u * 8 + 5, g_force.refs[1].ulOffset) << "a bit: byte offset times 8 plus the bit";
  EXPECT_EQ(0, g_force.refs[1].usSize);
  EXPECT_EQ(1, g_force.values[1].abyValue[0]);
}

TEST_F(Monitor, FrameDataCannotBeForcedAndIsNotReadWhileNoTaskIsHalted) {
  Bytes frame = Cat({Req::Le(0, 2), Req::Le(4, 2), Req::Le(0, 4), Req::Le(16, 4), Req::Le(8, 4), Req::Le(9, 2)});
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_FRAME, frame).Close(MON_TAG_BLOCK);
  // No code area in this record: result 1; with one, no halted task: 4.
  g_app.apArea[0].set(data_);
  g_app.aulAreaSize[0] = 64;
  Top t = Block(MON_SRV_READ, q);
  ASSERT_EQ(8u, t.data.size());
  EXPECT_EQ(0x8009, t.data[0] | t.data[1] << 8);
  EXPECT_EQ(MON_RESULT_NOT_HALTED, t.data[2]);
  g_srv.finished = 0;
  Req f;
  f.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_FRAME, frame).Close(MON_TAG_BLOCK);
  t = Block(MON_SRV_FORCE, f);
  ASSERT_EQ(8u, t.data.size()) << "one entry and its padding";
  EXPECT_EQ(0x8000, t.data[0] | t.data[1] << 8);
  EXPECT_TRUE(g_events.posted.empty());
  g_app.apArea[0].set(nullptr);
}

TEST_F(Monitor, AWriteWithoutTheRightToWriteGetsOnlyTheAccessError) {
  g_appItf.granted = 1;
  data_[8] = 0x42;
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_SIMPLE, Cat({Simple(1, 8, 1), Req::Le(0x99, 1)})).Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_WRITE, q);
  EXPECT_EQ(0x08u, t.id);
  EXPECT_EQ(0x42, data_[8]);
  EXPECT_TRUE(g_events.posted.empty());
}

TEST_F(Monitor, ADisabledWriteIsLoggedAndAnsweredByTheNotification) {
  g_cm.disabled = 4;
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_SIMPLE, Cat({Simple(1, 8, 1), Req::Le(0x99, 1)})).Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_WRITE, q);
  EXPECT_EQ(0x09u, t.id);
  ASSERT_EQ(1u, g_log.texts.size());
  EXPECT_EQ("Writing denied on <app>App</app> from <cmpid>IEC=0x00001000</cmpid>", g_log.texts[0]);
  EXPECT_NE(0x99, data_[8]);
}

TEST_F(Monitor, WritesGoToTheirDatumAndPostTheirEvents) {
  Req q;
  q.Open(MON_TAG_BLOCK).Session()
      .Data(MON_TAG_SIMPLE, Cat({Simple(1, 8, 2), Req::Le(0xBEEF, 2)}))
      .Data(MON_TAG_BIT, Cat({Req::Le(1, 2), Req::Le(12, 4), Req::Le(3, 1), Req::Le(1, 1), Req::Le(0, 2)}))
      .Data(MON_TAG_SIMPLE, Cat({Simple(1, 20, 8), Req::Le(0xAA, 1)}))  // value cut short: passed over
      .Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_WRITE, q);
  EXPECT_EQ(MON_TAG_REPLY, t.id);
  EXPECT_TRUE(t.data.empty());
  EXPECT_EQ(0xEF, data_[8]);
  EXPECT_EQ(0xBE, data_[9]);
  EXPECT_EQ(0x08, data_[12]);
  EXPECT_EQ(0, data_[20]);
  EXPECT_EQ((std::vector<RTS_UI32>{EVT_PrepareWriteVariable, EVT_WriteVariableDone}), g_events.posted);
}

TEST_F(Monitor, APointerIsFollowedOnlyIntoTheApplication) {
  static RTS_UI32 s_outside = 0x5A5A5A5A;
  RTS_UI32 inside = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(data_ + 32));
  RTS_UI32 outside = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(&s_outside));
  memcpy(data_ + 32, "\x78\x56\x34\x12", 4);
  memcpy(data_ + 0, &inside, 4);
  memcpy(data_ + 4, &outside, 4);
  Req q;
  q.Open(MON_TAG_BLOCK).Session();
  q.Open(MON_TAG_DEREF).Data(MON_TAG_SIMPLE, Cat({Simple(1, 0, 4), Req::Le(1, 2)})).Close(MON_TAG_DEREF);
  q.Open(MON_TAG_DEREF).Data(MON_TAG_SIMPLE, Cat({Simple(1, 4, 4), Req::Le(2, 2)})).Close(MON_TAG_DEREF);
  q.Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_READ, q);
  ASSERT_EQ(12u, t.data.size());
  EXPECT_EQ(1, t.data[0] | t.data[1] << 8);
  EXPECT_EQ(0x78, t.data[2]);
  EXPECT_EQ(0x8002, t.data[6] | t.data[7] << 8) << "a pointer out of the application's areas";
  EXPECT_EQ(MON_RESULT_FAILED, t.data[8]);
}

TEST_F(Monitor, APropertyIsCalledOnlyThroughACellInTheCodeArea) {
  // The code area's cell 0 holds an entry outside it: no call.
  RTS_UI32 entry = 0x100;
  memcpy(data_ + 40, &entry, 4);
  Bytes prop = Cat({Req::Le(0, 2), Req::Le(1, 2), Req::Le(1, 2), Req::Le(0, 2), Req::Le(0, 4), Req::Le(40, 4),
                    Req::Le(0xFFFFFFFFu, 4), Req::Le(4, 2), Req::Le(3, 2)});
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_STATIC_PROPERTY, prop).Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_READ, q);
  ASSERT_EQ(8u, t.data.size());
  EXPECT_EQ(0x8003, t.data[0] | t.data[1] << 8);
  EXPECT_EQ(0, g_appItf.getterCalls);
  // An entry inside the area: called.
  entry = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(data_ + 48));
  memcpy(data_ + 40, &entry, 4);
  g_srv.finished = 0;
  Req q2;
  q2.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_STATIC_PROPERTY, prop).Close(MON_TAG_BLOCK);
  t = Block(MON_SRV_READ, q2);
  ASSERT_EQ(8u, t.data.size());
  EXPECT_EQ(3, t.data[0] | t.data[1] << 8);
  EXPECT_EQ(1, g_appItf.getterCalls);
}

TEST_F(Monitor, TheInterfaceReadsAndWritesOneDatumWithinTheCallersBuffer) {
  Req q;
  q.Data(MON_TAG_SIMPLE, Cat({Simple(1, 16, 4), Req::Le(1, 2)}));
  Bytes d = q.Done();
  memcpy(g_doc, d.data(), d.size());
  RTS_UI32 n = static_cast<RTS_UI32>(d.size());
  RTS_UI32 value = 0x0BADF00D;
  RTS_UI16 small = 0;
  RTS_RESULT rWrite = ERR_FAILED, rRead = ERR_FAILED, rSmall = ERR_FAILED;
  RTS_UI32 read = 0;
  testcm::InTask([&] {
    BINTAGREADER r;
    BTagReaderInit(&r, g_doc, n);
    rWrite = MonitoringWriteValue(&g_app, &r, &value, 4);
    BTagReaderInit(&r, g_doc, n);
    rRead = MonitoringReadValue(&g_app, &r, &read, 4);
    BTagReaderInit(&r, g_doc, n);
    rSmall = MonitoringReadValue(&g_app, &r, &small, 2);
  });
  EXPECT_EQ(ERR_OK, rWrite);
  EXPECT_EQ(ERR_OK, rRead);
  EXPECT_EQ(value, read);
  EXPECT_NE(ERR_OK, rSmall);
  EXPECT_EQ(0, small) << "nothing beyond the caller's buffer";
  EXPECT_TRUE(g_events.posted.empty());
}

TEST_F(Monitor, IoParametersAndConnectorStatesNeedASession) {
  Bytes param = Cat({Req::Le(0x10, 4), Req::Le(0, 4), Req::Le(1, 4), Req::Le(0, 4), Req::Le(2, 2), Req::Le(5, 2)});
  Bytes connector = Cat({Req::Le(0x10, 4), Req::Le(0, 4), Req::Le(6, 2)});
  for (RTS_UI32 tag : {MON_TAG_IO_PARAMETER, MON_TAG_CONNECTOR_STATE}) {
    g_srv.finished = 0;
    Req q;
    q.Open(MON_TAG_BLOCK).Data(tag, tag == MON_TAG_IO_PARAMETER ? param : connector).Close(MON_TAG_BLOCK);
    Top t = Block(MON_SRV_WRITE, q);
    EXPECT_EQ(MON_TAG_ERROR, t.id) << tag;
    ASSERT_EQ(2u, t.data.size());
    EXPECT_EQ(MON_ERR_NO_SESSION, t.data[0] | t.data[1] << 8);
  }
  // With a session but no I/O manager: failure entries.
  g_srv.finished = 0;
  Req q;
  q.Open(MON_TAG_BLOCK).Session().Data(MON_TAG_IO_PARAMETER, param).Data(MON_TAG_CONNECTOR_STATE, connector)
      .Close(MON_TAG_BLOCK);
  Top t = Block(MON_SRV_READ, q);
  ASSERT_EQ(12u, t.data.size());
  EXPECT_EQ(0x8005, t.data[0] | t.data[1] << 8);
  EXPECT_EQ(0xFF, t.data[2]);
  EXPECT_EQ(0x8006, t.data[4] | t.data[5] << 8);
  EXPECT_EQ(0xFF, t.data[9]);
  EXPECT_EQ((std::vector<RTS_UI32>{1}), g_appItf.rights);
}
