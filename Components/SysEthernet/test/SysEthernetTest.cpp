// Raw Ethernet over the board's virtual adapters: slots opened by MAC,
// the receive ring of 63 frames, frames handed out and sent as given,
// close and exit, the adapter information and service group 7.
#include "SysEthernet.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CmpEventMgr.h"
#include "CmpLog.h"
#include "CmpSrv.h"
#include "CmpStubs.h"
#include "SysInt.h"
#include "TestCM.h"
#include "muxLib.h"

namespace {

const RTS_UI8 kMacFei0[6] = {0x02, 0x54, 0x34, 0x00, 0x00, 0x01};
const RTS_UI8 kMacFei1[6] = {0x02, 0x54, 0x34, 0x00, 0x00, 0x02};
const int kSlots = 4;  // three adapters and one more

struct LogStub : public CmpStubObject<ICmpLog, ITFID_ICmpLog> {
  CMP_STUBS(CMPLOG_API)
};
struct Log final : public LogStub {
  RTS_RESULT ILogAdd(RTS_HANDLE, CMPID CmpId, int iClassID, RTS_RESULT iErrorID, int iInfoID,
                     const char* pszInfo, ...) override {
    char sz[256];
    va_list ap;
    va_start(ap, pszInfo);
    vsnprintf(sz, sizeof(sz), pszInfo, ap);
    va_end(ap);
    texts.push_back(sz);
    if (CmpId != CMPID_SysEthernet || iClassID != 32 || iErrorID != 0 || iInfoID != 0) foreign++;
    return ERR_OK;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& t : texts) n += t == text;
    return n;
  }
  std::vector<std::string> texts;
  int foreign = 0;
};

struct SrvStub : public CmpStubObject<ICmpSrv, ITFID_ICmpSrv> {
  CMP_STUBS(CMPSRV_API)
};
struct Srv final : public SrvStub {
  RTS_RESULT IServerRegisterServiceHandler(RTS_UI32 ulGroup, PFServiceHandler pf) override {
    group = ulGroup;
    handler = pf;
    return ERR_OK;
  }
  RTS_RESULT IServerUnRegisterServiceHandler(RTS_UI32 ulGroup, PFServiceHandler pf) override {
    if (ulGroup == group && pf == handler) handler = nullptr;
    return ERR_OK;
  }
  RTS_RESULT IServerFinishRequest(RTS_UI32 ulChannelId, PROTOCOL_DATA_UNIT pdu) override {
    finished++;
    channel = ulChannelId;
    start = pdu.pData;
    reply.assign(pdu.pData, pdu.pData + pdu.ulCount);
    return ERR_OK;
  }
  RTS_UI32 group = 0;
  PFServiceHandler handler = nullptr;
  int finished = 0;
  RTS_UI32 channel = 0;
  RTS_UI8* start = nullptr;
  std::vector<RTS_UI8> reply;
};

struct EventStub : public CmpStubObject<ICmpEventMgr, ITFID_ICmpEventMgr> {
  CMP_STUBS(CMPEVENTMGR_API)
};
struct Events final : public EventStub {
  RTS_HANDLE IEventCreate(RTS_UI32 ulEventId, CMPID CmpIdProvider, RTS_RESULT* pResult) override {
    created.push_back({ulEventId, CmpIdProvider});
    if (pResult != nullptr) *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(static_cast<uintptr_t>(ulEventId));
  }
  RTS_RESULT IEventDelete(RTS_HANDLE hEvent) override {
    deleted.push_back(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(hEvent)));
    return ERR_OK;
  }
  RTS_RESULT IEventPost2(RTS_HANDLE hEvent, RTS_UI16 usKind, RTS_UI16 usVersion, void* pParam) override {
    posted.push_back(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(hEvent)));
    kind = usKind;
    version = usVersion;
    frame = static_cast<EVTPARAM_SysEthernet*>(pParam)->pbyFrame.get();
    return ERR_OK;
  }
  std::vector<std::pair<RTS_UI32, RTS_UI32>> created;
  std::vector<RTS_UI32> deleted, posted;
  RTS_UI16 kind = 0, version = 0;
  RTS_UI8* frame = nullptr;
};

// The global interrupt lock: counts takes and gives.
struct IntLock final : public CmpStubObject<ISysInt, ITFID_ISysInt> {
  ISysInt* ISysIntOpen(RTS_UI32, SYS_INT_DESCRIPTION*, RTS_RESULT*) override { return this; }
  ISysInt* ISysIntOpenByName(const char*, RTS_RESULT*) override { return this; }
  RTS_RESULT ISysIntClose(void) override { return ERR_OK; }
  RTS_RESULT ISysIntEnable(void) override { return ERR_OK; }
  RTS_RESULT ISysIntDisable(void) override { return ERR_OK; }
  RTS_RESULT ISysIntRegister(RTS_UI32, void*, RTS_UINTPTR) override { return ERR_OK; }
  RTS_RESULT ISysIntUnregister(void*) override { return ERR_OK; }
  RTS_RESULT ISysIntEnableAll(RTS_UI32*) override {
    depth--;
    return ERR_OK;
  }
  RTS_RESULT ISysIntDisableAll(RTS_UI32* p) override {
    *p = SYSINT_LOCK_MARKER;
    depth++;
    taken++;
    return ERR_OK;
  }
  RTS_RESULT ISysIntLevel(void) override { return 1; }
  int depth = 0, taken = 0;
};

Log* g_log;
Srv* g_srv;
Events* g_events;
IntLock* g_int;

IBase* CreateLog(CLASSID, RTS_RESULT*) { return g_log; }
IBase* CreateSrv(CLASSID, RTS_RESULT*) { return g_srv; }
IBase* CreateEvents(CLASSID, RTS_RESULT*) { return g_events; }
IBase* CreateInt(CLASSID, RTS_RESULT*) { return g_int; }

// The component started with the doubles; stopped again by the fixture.
class SysEthernetTest : public ::testing::Test {
 protected:
  Log log;
  Srv srv;
  Events events;
  IntLock intLock;

  void Start() {
    g_log = &log;
    g_srv = &srv;
    g_events = &events;
    g_int = &intLock;
    host::muxReset();
    testcm::Reset();
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    testcm::AddClass(CLASSID_CCmpSrv, CreateSrv);
    testcm::AddClass(CLASSID_CCmpEventMgr, CreateEvents);
    testcm::AddClass(CLASSID_CSysInt, CreateInt);
    ASSERT_EQ(ERR_OK, testcm::Load({CmpBinTagUtil__Entry, SysEthernet__Entry}));
    testcm::CallHook(CH_INIT_SYSTEM);
    testcm::CallHook(CH_INIT);
    testcm::CallHook(CH_INIT2);
  }
  void Stop() {
    testcm::CallHook(CH_EXIT2, 0, 0, true);
    testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  }
};

RTS_RESULT Open(int slot, const RTS_UI8* mac) {
  OpenEthernetInterface p;
  memset(&p, 0, sizeof(p));
  p.iMaster = slot;
  memcpy(p.abyMac, mac, 6);
  p.Result = 77;
  openethernet(&p);
  return p.Result;
}

RTS_RESULT Close(int slot) {
  CloseEthernetInterface p = {slot, 77};
  closeethernet(&p);
  return p.Result;
}

std::vector<RTS_UI8> Frame(RTS_UI8 tag, size_t len = 60) {
  std::vector<RTS_UI8> f(len, 0);
  memcpy(f.data(), kMacFei0, 6);
  f[12] = 0x88;
  f[13] = 0xB5;
  f[14] = tag;
  return f;
}

void Inject(const char* dev, int unit, const std::vector<RTS_UI8>& f) {
  ASSERT_TRUE(host::muxInject(dev, unit, f.data(), f.size()));
}

struct Got {
  RTS_RESULT result;
  RTS_UI8* frame;
  RTS_UI32 length;
};
Got Get(int slot) {
  static Ptr32<RTS_UI8> pFrame;  // IEC-side outputs lie low
  static RTS_UI32 ulLength;
  pFrame.setRaw(0);
  ulLength = 0;
  GetEthernetInterface p;
  p.iMaster = slot;
  p.ppbyFrame.set(&pFrame);
  p.pulLength.set(&ulLength);
  p.Result = 77;
  getethframe(&p);
  return Got{p.Result, pFrame.get(), ulLength};
}

RTS_RESULT Send(int slot, std::vector<RTS_UI8>& f, RTS_UI32 len) {
  SendEthernetInterface p;
  p.iMaster = slot;
  p.pbyFrame.set(f.data());
  p.ulLength = len;
  p.Result = 77;
  sendethframe(&p);
  return p.Result;
}

TEST_F(SysEthernetTest, SlotsOpenByTheAdaptersMacAndSeeOnlyItsFrames) {
  testcm::InTask([this] {
    Start();
    const RTS_UI8 unknown[6] = {0x02, 0, 0, 0, 0, 0x99};
    EXPECT_EQ(ERR_OK, Open(0, kMacFei0));
    EXPECT_EQ(ERR_FAILED, Open(0, kMacFei0));  // open already
    EXPECT_EQ(ERR_FAILED, Open(1, unknown));
    EXPECT_EQ(ERR_FAILED, Get(1).result);      // left closed
    EXPECT_EQ(ERR_OK, Open(1, kMacFei1));
    Inject("fei", 1, Frame(1));
    Inject("fei", 0, Frame(2));
    Got g = Get(1);
    ASSERT_EQ(ERR_OK, g.result);
    EXPECT_EQ(1, g.frame[14]);
    EXPECT_EQ(ERR_FAILED, Get(1).result);
    g = Get(0);
    ASSERT_EQ(ERR_OK, g.result);
    EXPECT_EQ(2, g.frame[14]);
    EXPECT_EQ(60u, g.length);
    // Slots beyond the list are refused.
    for (int bad : {-1, kSlots}) {
      EXPECT_EQ(ERR_PARAMETER, Open(bad, kMacFei0));
      EXPECT_EQ(ERR_PARAMETER, Get(bad).result);
      EXPECT_EQ(ERR_PARAMETER, Close(bad));
    }
    EXPECT_EQ(0, log.foreign);
    EXPECT_EQ(0, intLock.depth);
    EXPECT_GT(intLock.taken, 0);
    Stop();
  });
}

TEST_F(SysEthernetTest, TheRingKeeps63FramesAndDropsNewOnesWhenFull) {
  testcm::InTask([this] {
    Start();
    ASSERT_EQ(ERR_OK, Open(0, kMacFei0));
    for (int i = 0; i < 64; i++) Inject("fei", 0, Frame(static_cast<RTS_UI8>(i)));
    Got g = Get(0);
    ASSERT_EQ(ERR_OK, g.result);
    EXPECT_EQ(0, g.frame[14]);
    Inject("fei", 0, Frame(200));  // room again after one get
    std::vector<int> seen;
    for (g = Get(0); g.result == ERR_OK; g = Get(0)) seen.push_back(g.frame[14]);
    ASSERT_EQ(63u, seen.size());
    EXPECT_EQ(1, seen.front());
    EXPECT_EQ(62, seen[61]);  // the 64th frame (63) was dropped
    EXPECT_EQ(200, seen.back());
    // Empty: two gets fail alike; the outputs still name the slot's buffer.
    RTS_UI8* pBuffer = Get(0).frame;
    for (int k = 0; k < 2; k++) {
      g = Get(0);
      EXPECT_EQ(ERR_FAILED, g.result);
      EXPECT_EQ(pBuffer, g.frame);
      EXPECT_EQ(1514u, g.length);
    }
    EXPECT_EQ(0, intLock.depth);
    Stop();
  });
}

TEST_F(SysEthernetTest, ReopeningEmptiesTheRingAndOversizedFramesAreDropped) {
  testcm::InTask([this] {
    Start();
    ASSERT_EQ(ERR_OK, Open(0, kMacFei0));
    Inject("fei", 0, Frame(1, 1518));  // longer than a ring entry
    Inject("fei", 0, Frame(2, 1516));
    Inject("fei", 0, Frame(3));
    Got g = Get(0);
    ASSERT_EQ(ERR_OK, g.result);
    EXPECT_EQ(2, g.frame[14]);
    EXPECT_EQ(1516u, g.length);
    ASSERT_EQ(ERR_OK, Close(0));
    // Frames left in the ring go when the slot is opened again.
    ASSERT_EQ(ERR_OK, Open(0, kMacFei0));
    EXPECT_EQ(ERR_FAILED, Get(0).result);
    // At the exit the closed slots of the adapters say so; the extra
    // slot, closed, says nothing.
    log.texts.clear();
    Stop();
    EXPECT_EQ(2, log.Count("SysEthernet: Failed to close device (not opened).\n"));
    EXPECT_EQ(2u, log.texts.size());
  });
}

TEST_F(SysEthernetTest, AFrameHandedOutIsAnnouncedWithItsBuffer) {
  testcm::InTask([this] {
    Start();
    EXPECT_EQ((std::vector<std::pair<RTS_UI32, RTS_UI32>>{{0x10001, 284}, {0x10002, 284}}), events.created);
    ASSERT_EQ(ERR_OK, Open(2, kMacFei0));
    EXPECT_EQ(ERR_FAILED, Get(2).result);
    EXPECT_TRUE(events.posted.empty());
    Inject("fei", 0, Frame(5));
    Got g = Get(2);
    ASSERT_EQ(ERR_OK, g.result);
    EXPECT_EQ(std::vector<RTS_UI32>{0x10001}, events.posted);
    EXPECT_EQ(g.frame, events.frame);
    EXPECT_EQ(1, events.kind);
    EXPECT_EQ(1, events.version);
    std::vector<RTS_UI8> f = Frame(6);
    EXPECT_EQ(ERR_OK, Send(2, f, 60));
    EXPECT_EQ(std::vector<RTS_UI32>{0x10001}, events.posted);  // sending posts nothing
    Stop();
    EXPECT_EQ((std::vector<RTS_UI32>{0x10001, 0x10002}), events.deleted);
  });
}

TEST_F(SysEthernetTest, FramesAreSentAsGiven) {
  testcm::InTask([this] {
    Start();
    host::muxSent("fei", 0);
    std::vector<RTS_UI8> f = Frame(7, 100);
    EXPECT_EQ(ERR_FAILED, Send(0, f, 100));  // slot closed
    ASSERT_EQ(ERR_OK, Open(0, kMacFei0));
    const int freeBefore = host::muxFreeBuffers("fei", 0);
    EXPECT_EQ(ERR_OK, Send(0, f, 100));
    std::vector<std::vector<RTS_UI8>> sent = host::muxSent("fei", 0);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(f, sent[0]);
    EXPECT_TRUE(host::muxSent("fei", 1).empty());
    // Refused by the driver (a runt): logged, the buffer back in the pool.
    EXPECT_EQ(ERR_FAILED, Send(0, f, 10));
    EXPECT_EQ(1, log.Count("SysEthernet: Failed to send ethernet frame.\n"));
    EXPECT_EQ(freeBefore, host::muxFreeBuffers("fei", 0));
    // Beyond the network buffer: refused before anything is copied.
    std::vector<RTS_UI8> big(1600, 0xAB);
    EXPECT_EQ(ERR_PARAMETER, Send(0, big, 1515));
    EXPECT_EQ(ERR_OK, Send(0, big, 1514));
    // No buffer left in the adapter's pool.
    END_OBJ* pEnd = endFindByName("fei", 0);
    std::vector<M_BLK_ID> taken;
    while (M_BLK_ID m = netTupleGet(pEnd->pNetPool, 1514, M_DONTWAIT, MT_DATA, 1)) taken.push_back(m);
    EXPECT_EQ(ERR_NOBUFFER, Send(0, f, 100));
    EXPECT_EQ(1, log.Count("SysEthernet: Error getting network buffer (send).\n"));
    for (M_BLK_ID m : taken) netMblkClFree(m);
    SendIPEthernetInterface ip = {0, 0, 77};
    sendIPethframe(&ip);
    EXPECT_EQ(ERR_NOTIMPLEMENTED, ip.Result);
    ip.Result = 77;
    getIPethframe(&ip);
    EXPECT_EQ(ERR_NOTIMPLEMENTED, ip.Result);
    Stop();
  });
}

TEST_F(SysEthernetTest, ClosingAClosedSlotFailsAndIsLogged) {
  testcm::InTask([this] {
    Start();
    ASSERT_EQ(ERR_OK, Open(1, kMacFei1));
    EXPECT_EQ(ERR_OK, Close(1));
    EXPECT_EQ(ERR_FAILED, Close(1));
    EXPECT_EQ(1, log.Count("SysEthernet: Failed to close device (not opened).\n"));
    EXPECT_EQ(ERR_FAILED, Get(1).result);
    // The last slot, opened and left open, is unbound at the exit as well:
    // only the others report that they were not open.
    ASSERT_EQ(ERR_OK, Open(kSlots - 1, kMacFei0));
    log.texts.clear();
    Stop();
    EXPECT_EQ(kSlots - 1, log.Count("SysEthernet: Failed to close device (not opened).\n"));
    EXPECT_EQ(static_cast<size_t>(kSlots - 1), log.texts.size());
    Inject("fei", 0, Frame(1));  // no binding left to copy it
  });
}

std::string Text(const char* buf) { return std::string(buf); }

getadapterinfo_struct Info(int index, char* desc, char* name, RTS_UI32 size, RTS_UI8* mac) {
  getadapterinfo_struct p{};
  p.iAdapter = index;
  p.pszDescription.set(desc);
  p.pszName.set(name);
  p.ulBufferSize = size;
  p.ulMacLength = 6;
  p.pbyMac.set(mac);
  p.getadapterinfo = 77;
  getadapterinfo(&p);
  return p;
}

TEST_F(SysEthernetTest, AdapterInformationByIndex) {
  testcm::InTask([this] {
    Start();
    static char desc[80], name[80];
    static RTS_UI8 mac[6];
    struct Case {
      int index;
      const char* desc;
      const char* name;
      std::vector<RTS_UI8> mac;
    } cases[] = {
        {0, "Intel 8255x Fast Ethernet", "fei", {0x02, 0x54, 0x34, 0, 0, 1}},
        {1, "Intel 8255x Fast Ethernet", "fei", {0x02, 0x54, 0x34, 0, 0, 2}},
        {2, "Virtual network adapter", "vnet", {0, 0, 0, 0, 0, 0}},
        {3, "ERROR: no such adapter", "ERROR: no such adapter", {0, 0, 0, 0, 0, 0}},
        {-1, "ERROR: no such adapter", "ERROR: no such adapter", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
      memset(mac, 0xEE, sizeof(mac));
      getadapterinfo_struct p = Info(c.index, desc, name, sizeof(desc), mac);
      EXPECT_EQ(ERR_OK, p.getadapterinfo);
      EXPECT_EQ(c.desc, Text(desc)) << c.index;
      EXPECT_EQ(c.name, Text(name)) << c.index;
      EXPECT_EQ(c.mac, std::vector<RTS_UI8>(mac, mac + 6)) << c.index;
    }
    // Texts cut to the buffer.
    Info(0, desc, name, 4, mac);
    EXPECT_EQ("Int", Text(desc));
    EXPECT_EQ("fei", Text(name));
    // Every slot in use: no slot to read the MAC through.
    for (int s = 0; s < kSlots; s++) ASSERT_EQ(ERR_OK, Open(s, kMacFei0));
    memset(mac, 0xEE, sizeof(mac));
    Info(1, desc, name, sizeof(desc), mac);
    EXPECT_EQ(std::vector<RTS_UI8>(6, 0), std::vector<RTS_UI8>(mac, mac + 6));
    EXPECT_EQ(ERR_OK, Close(2));
    Info(1, desc, name, sizeof(desc), mac);
    EXPECT_EQ(std::vector<RTS_UI8>(kMacFei1, kMacFei1 + 6), std::vector<RTS_UI8>(mac, mac + 6));
    EXPECT_EQ(ERR_FAILED, Get(2).result);  // the borrowed slot is closed again
    static RTS_UI32 count;
    getnumberofadapters_struct n;
    n.pulCount.set(&count);
    getnumberofadapters(&n);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(3u, n.getnumberofadapters);
    Stop();
  });
}

// A request of group 7 as the service server hands it to the handler.
struct Request {
  HEADER_TAG header{};
  std::vector<RTS_UI8> content;
};

RTS_RESULT Serve(Srv& srv, RTS_UI16 usService, RTS_UI32 ulReplySize, RTS_UI32 ulClaim = 0) {
  static RTS_UI8 request[64];
  alignas(4) static RTS_UI8 reply[4096];
  HEADER_TAG h{};
  h.usServiceGroup = 7;
  h.usServiceId = usService;
  h.ulContentSize = ulClaim;
  srv.finished = 0;
  return srv.handler(9, &h, PROTOCOL_DATA_UNIT{request, 0}, PROTOCOL_DATA_UNIT{reply, ulReplySize});
}

struct Adapter {
  std::vector<RTS_UI8> mac;
  std::string description, name;
  std::vector<RTS_UI32> lengths;
};

// Reads the reply: containers 0x81 holding tags 4, 2 and 3.
std::vector<Adapter> ParseAdapters(std::vector<RTS_UI8>& reply) {
  std::vector<Adapter> out;
  BINTAGREADER r;
  BTagReaderInit(&r, reply.data(), static_cast<RTS_UI32>(reply.size()));
  for (;;) {
    RTS_I32 moved = 0;
    EXPECT_EQ(ERR_OK, BTagReaderMoveNext(&r, &moved));
    if (moved == BTAG_MOVE_END) break;
    if (moved == BTAG_MOVE_LEFT) continue;
    RTS_UI32 id = 0;
    BTagReaderGetTagId(&r, &id);
    if (id == 0x81) {
      out.push_back(Adapter{});
      continue;
    }
    RTS_UI8* p = nullptr;
    RTS_UI32 len = 0;
    EXPECT_EQ(ERR_OK, BTagReaderGetContent(&r, &p, &len));
    EXPECT_EQ(0u, static_cast<RTS_UI32>(p - reply.data()) % 4) << "content of tag " << id << " aligned";
    EXPECT_FALSE(out.empty());
    if (out.empty()) break;
    Adapter& a = out.back();
    a.lengths.push_back(len);
    if (id == 4) a.mac.assign(p, p + 6);
    if (id == 2) a.description = reinterpret_cast<char*>(p);
    if (id == 3) a.name = reinterpret_cast<char*>(p);
    BTagReaderSkipContent(&r);
  }
  return out;
}

TEST_F(SysEthernetTest, ServiceListsTheAdaptersWithAHardwareAddressInOrder) {
  testcm::InTask([this] {
    Start();
    ASSERT_EQ(7u, srv.group);
    ASSERT_NE(nullptr, srv.handler);
    EXPECT_EQ(ERR_OK, Serve(srv, 119, 4096));
    EXPECT_EQ(1, srv.finished);
    EXPECT_EQ(9u, srv.channel);
    std::vector<Adapter> list = ParseAdapters(srv.reply);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(std::vector<RTS_UI8>(kMacFei0, kMacFei0 + 6), list[0].mac);
    EXPECT_EQ(std::vector<RTS_UI8>(kMacFei1, kMacFei1 + 6), list[1].mac);
    for (const Adapter& a : list) {
      EXPECT_EQ("Intel 8255x Fast Ethernet", a.description);
      EXPECT_EQ("fei", a.name);
      // Contents filled to a multiple of four, terminators included.
      EXPECT_EQ((std::vector<RTS_UI32>{8, 28, 4}), a.lengths);
    }
    // Other services, and a request shorter than its header claims.
    EXPECT_EQ(ERR_NO_APPLICATION_SERVICE, Serve(srv, 118, 4096));
    EXPECT_EQ(0, srv.finished);
    EXPECT_EQ(ERR_PARAMETER, Serve(srv, 119, 4096, 4));
    EXPECT_EQ(0, srv.finished);
    // A reply buffer too small for the list: completed empty.
    EXPECT_EQ(ERR_OK, Serve(srv, 119, 40));
    EXPECT_EQ(1, srv.finished);
    EXPECT_TRUE(srv.reply.empty());
    Stop();
    EXPECT_EQ(nullptr, srv.handler);
  });
}

}  // namespace
