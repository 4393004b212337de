#include "ChannelTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "CmpChecksum.h"
#include "CmpEventMgr.h"
#include "CmpMemPool.h"
#include "CmpRouter.h"
#include "CmpSettings.h"
#include "CmpSrv.h"
#include "SysCpuHandling.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace chtest {

World& world() {
  static World w;
  return w;
}

namespace {

// This controller and the client node on each fake network.
const RTS_UI8 kOwnNet = 0x01;
const RTS_UI8 kPeerNet = 0x05;
const int kNetworks = 2;

class Settings final : public ICmpSettings {
 public:
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return iid == ITFID_ICmpSettings || iid == ITFID_IBase ? this : nullptr;
  }
  RTS_RESULT ISettgSetDatabaseName(const char*) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ISettgSetOptions(int) override { return ERR_NOT_SUPPORTED; }
  int ISettgIsOptionSplitDatabases(void) override { return 0; }
  RTS_RESULT ISettgGetIntValue(const char* s, const char* k, RTS_I32* piValue, int iDefault, int) override {
    const std::string* v = Find(s, k);
    if (v == nullptr) {
      *piValue = iDefault;
      return ERR_FAILED;
    }
    *piValue = static_cast<RTS_I32>(strtoll(v->c_str(), nullptr, v->find("0x") != std::string::npos ? 16 : 10));
    return ERR_OK;
  }
  RTS_RESULT ISettgSetIntValue(const char*, const char*, RTS_I32, int) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ISettgGetStringValue(const char* s, const char* k, char* pszValue, int* piLen, const char* pszDefault,
                                  int) override {
    const std::string* v = Find(s, k);
    std::string t = v != nullptr ? *v : std::string(pszDefault != nullptr ? pszDefault : "");
    int n = static_cast<int>(t.size()) < *piLen - 1 ? static_cast<int>(t.size()) : *piLen - 1;
    if (n < 0) n = 0;
    memcpy(pszValue, t.data(), static_cast<size_t>(n));
    pszValue[n] = 0;
    *piLen = n;
    return v != nullptr ? ERR_OK : ERR_FAILED;
  }
  RTS_RESULT ISettgSetStringValue(const char*, const char*, const char*, int) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ISettgGetWStringValue(const char*, const char*, RTS_WCHAR*, int*, const RTS_WCHAR*, int) override {
    return ERR_FAILED;
  }
  RTS_RESULT ISettgSetWStringValue(const char*, const char*, const RTS_WCHAR*, int) override {
    return ERR_NOT_SUPPORTED;
  }
  RTS_RESULT ISettgRemoveKey(const char*, const char*) override { return ERR_NOT_SUPPORTED; }

 private:
  static const std::string* Find(const char* s, const char* k) {
    if (s == nullptr || k == nullptr) return nullptr;
    auto it = world().settings.find(std::string(s) + "." + k);
    return it == world().settings.end() ? nullptr : &it->second;
  }
};

// Logger handles of the double: the address of one of these.
RTS_UI8 s_loggerHandles[8];

class Log final : public ICmpLog {
 public:
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return iid == ITFID_ICmpLog || iid == ITFID_IBase ? this : nullptr;
  }
  RTS_HANDLE ILogCreate(LogOptions* pOptions, RTS_RESULT* pResult) override {
    world().loggers.push_back(*pOptions);
    if (pResult != nullptr) *pResult = ERR_OK;
    return &s_loggerHandles[world().loggers.size() % 8];
  }
  RTS_HANDLE ILogOpen(const char*, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_FAILED;
    return RTS_INVALID_HANDLE;
  }
  RTS_RESULT ILogClose(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT ILogDelete(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT ILogGetOptions(RTS_HANDLE, LogOptions**) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ILogEnable(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT ILogDisable(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT ILogSetFilter(RTS_HANDLE, RTS_UI32) override { return ERR_OK; }
  RTS_UI32 ILogGetFilter(RTS_HANDLE) override { return 0xFFFFFFFF; }
  RTS_RESULT ILogAdd(RTS_HANDLE h, CMPID id, int c, RTS_RESULT e, int i, const char* f, ...) override {
    va_list a;
    va_start(a, f);
    RTS_RESULT r = ILogAddArg(h, id, c, e, i, f, a);
    va_end(a);
    return r;
  }
  RTS_RESULT ILogAddArg(RTS_HANDLE h, CMPID id, int c, RTS_RESULT e, int, const char* f, va_list a) override {
    char sz[512];
    vsnprintf(sz, sizeof(sz), f, a);
    world().log.push_back({h, id, c, e, sz});
    return ERR_OK;
  }
  RTS_RESULT ILogDumpAll(RTS_UI32) override { return ERR_OK; }
  RTS_RESULT ILogDumpEntries(RTS_HANDLE) override { return ERR_OK; }
  RTS_RESULT ILogRegisterInterface(RTS_HANDLE, CLASSID, ICmpLogBackend*) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ILogUnregisterInterface(RTS_HANDLE, ICmpLogBackend*) override { return ERR_NOT_SUPPORTED; }
  int ILogGetEntryByIndex(RTS_HANDLE, int, LogEntry*, RTS_RESULT* r) override { return Nothing(r); }
  int ILogGetEntryByQueueIndex(RTS_HANDLE, int, LogEntry*, RTS_RESULT* r) override { return Nothing(r); }
  int ILogGetFirstEntry(RTS_HANDLE, LogEntry*, RTS_RESULT* r) override { return Nothing(r); }
  int ILogGetNextEntry(RTS_HANDLE, int, LogEntry*, RTS_RESULT* r) override { return Nothing(r); }
  RTS_RESULT ILogGetEntry(RTS_HANDLE, int, LogEntry*) override { return ERR_NO_OBJECT; }
  RTS_HANDLE ILogGetFirstLogger(RTS_RESULT* r) override { return NoLogger(r); }
  RTS_HANDLE ILogGetNextLogger(RTS_HANDLE, RTS_RESULT* r) override { return NoLogger(r); }
  RTS_RESULT ILogGetName(RTS_HANDLE, char*, int) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ILogGetUserNotify(LogEntry*) override { return ERR_NO_OBJECT; }

 private:
  static int Nothing(RTS_RESULT* r) {
    if (r != nullptr) *r = ERR_NO_OBJECT;
    return -1;
  }
  static RTS_HANDLE NoLogger(RTS_RESULT* r) {
    if (r != nullptr) *r = ERR_NO_OBJECT;
    return RTS_INVALID_HANDLE;
  }
};

class Srv final : public ICmpSrv {
 public:
  RTS_I32 AddRef(IBase*) override { return 1; }
  RTS_I32 Release(IBase*) override { return 1; }
  void* QueryInterface(IBase*, ITFID iid, RTS_RESULT* pResult) override {
    if (pResult != nullptr) *pResult = ERR_OK;
    return iid == ITFID_ICmpSrv || iid == ITFID_IBase ? this : nullptr;
  }
  RTS_RESULT IServerAppHandleRequest(RTS_UI32 ch, PROTOCOL_DATA_UNIT req, PROTOCOL_DATA_UNIT reply) override {
    return IServerAppHandleRequest2(RTS_INVALID_HANDLE, ch, req, reply);
  }
  RTS_RESULT IServerAppHandleRequest2(RTS_HANDLE hRouter, RTS_UI32 ch, PROTOCOL_DATA_UNIT req,
                                      PROTOCOL_DATA_UNIT reply) override {
    SrvCall c{hRouter, ch, Bytes(req.pData, req.pData + req.ulCount), reply};
    world().srvCalls.push_back(c);
    return world().pfOnRequest != nullptr ? world().pfOnRequest(c) : world().srvResult;
  }
  RTS_RESULT IServerRegisterServiceHandler(RTS_UI32, PFServiceHandler) override { return ERR_OK; }
  RTS_RESULT IServerRegisterServiceHandler2(RTS_UI32, PFServiceHandler, const char*) override { return ERR_OK; }
  RTS_RESULT IServerRegisterServiceHandler3(RTS_UI32, PFServiceHandler2) override { return ERR_OK; }
  RTS_RESULT IServerUnRegisterServiceHandler(RTS_UI32, PFServiceHandler) override { return ERR_OK; }
  RTS_RESULT IServerRegisterProtocolHandler(RTS_UI16, PFServiceHandler) override { return ERR_OK; }
  RTS_RESULT IServerRegisterProtocolHandler2(RTS_UI16, PFServiceHandler, const char*) override { return ERR_OK; }
  RTS_RESULT IServerUnRegisterProtocolHandler(RTS_UI16, PFServiceHandler) override { return ERR_OK; }
  RTS_RESULT IServerFinishRequest(RTS_UI32, PROTOCOL_DATA_UNIT) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT IServerGenerateSessionId(RTS_UI32*) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT IServerSetRedundancyMode(RTS_I32) override { return ERR_OK; }
  RTS_RESULT IServerExecuteOnlineService(void) override { return ERR_OK; }
  RTS_RESULT IServerHandleRequest(RTS_HANDLE, RTS_UI32, PROTOCOL_DATA_UNIT, PROTOCOL_DATA_UNIT) override {
    return ERR_NOT_SUPPORTED;
  }
  RTS_RESULT ISrvGetUserNotificationService(BINTAGWRITER*, PROTOCOL_DATA_UNIT*) override { return ERR_NOT_SUPPORTED; }
  RTS_RESULT ISrvGetUserNotificationService2(BINTAGWRITER*, PROTOCOL_DATA_UNIT*, RTS_UI32) override {
    return ERR_NOT_SUPPORTED;
  }
  RTS_RESULT IServerReleaseSessionId(RTS_UI32, RTS_UI32) override { return ERR_NOT_SUPPORTED; }
};

Settings s_settings;
Log s_log;
Srv s_srv;
RTS_HANDLE s_hInterface[kNetworks] = {RTS_INVALID_HANDLE, RTS_INVALID_HANDLE};
RTS_HANDLE s_hClosedEvent = RTS_INVALID_HANDLE;

IBase* CreateSettings(CLASSID, RTS_RESULT*) { return &s_settings; }
IBase* CreateLog(CLASSID, RTS_RESULT*) { return &s_log; }
IBase* CreateSrv(CLASSID, RTS_RESULT*) { return &s_srv; }

// The networks: record the payload of every package sent to the client;
// the driver handle is the network's number.
RTS_RESULT FakeSend(RTS_HANDLE hDriver, NETWORKADDRESS, PROTOCOL_DATA_UNIT pdu) {
  RTS_RESULT r = ERR_OK;
  if (!world().sendScript.empty()) {
    r = world().sendScript.front();
    world().sendScript.erase(world().sendScript.begin());
  }
  if (r != ERR_OK) return r;
  const RTS_UI8* p = pdu.pData;
  EXPECT_GE(pdu.ulCount, 6u);
  // The router's own address service talks on the network too.
  if (p[3] != L4_PROTOCOL_ID) return ERR_OK;
  RTS_UI32 hdr = 2u * (p[1] & 7u) + 2u * ((p[5] & 0xFu) + (p[5] >> 4));
  if (hdr % 4 != 0) hdr += 2;
  world().sent.push_back(Bytes(p + hdr, p + pdu.ulCount));
  world().sentNet.push_back(static_cast<int>(reinterpret_cast<intptr_t>(hDriver)));
  return ERR_OK;
}

void RegisterNetwork(int net) {
  NETWORKINTERFACEINFO info;
  memset(&info, 0, sizeof(info));
  info.pfSend = FakeSend;
  info.hDriver = reinterpret_cast<RTS_HANDLE>(static_cast<intptr_t>(net));
  info.nMaxBlockSize = 512;
  info.nAddressBits = 8;
  info.ownAddress.nLength = 1;
  info.ownAddress.address[0] = kOwnNet;
  snprintf(info.szName, sizeof(info.szName), "ether %d", net);
  EXPECT_EQ(ERR_OK, RouterRegisterNetworkInterface(&info, &s_hInterface[net]));
}

void OnClosed(EventParam* p) {
  auto* e = static_cast<EVTPARAM_CmpChannelServer_ChannelClosed*>(p->pParamData.get());
  world().closed.emplace_back(e->ulChannelHandle, e->ulReason);
}

}  // namespace

void RunFn(void (*fn)(void*), void* arg) {
  testcm::EnsureKernel();
  host::runInTask(fn, arg);
}

Bench::Bench(std::map<std::string, std::string> settings, bool bRealSrv, std::vector<PF_COMPONENT_ENTRY> extra) {
  sysClkRateSet(1000);
  world() = World();
  world().settings = std::move(settings);
  testcm::Reset();
  testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  std::vector<PF_COMPONENT_ENTRY> entries = {SysMem__Entry,     SysSem__Entry,      SysTime__Entry,
                                             SysCpuHandling__Entry, CmpMemPool__Entry, CmpChecksum__Entry,
                                             CmpEventMgr__Entry, CmpRouter__Entry};
  if (bRealSrv)
    entries.push_back(CmpSrv__Entry);
  else
    testcm::AddClass(CLASSID_CCmpSrv, CreateSrv);
  entries.push_back(CmpChannelMgr__Entry);
  entries.push_back(CmpChannelServer__Entry);
  entries.insert(entries.end(), extra.begin(), extra.end());
  EXPECT_EQ(ERR_OK, testcm::Load(entries));
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
  testcm::CallHook(CH_INIT3);

  RegisterNetwork(0);
  testcm::CallHook(CH_INIT_TASKS);
  testcm::CallHook(CH_INIT_COMM);

  RTS_RESULT r = ERR_OK;
  s_hClosedEvent = EventOpen(EVT_ChannelClosed, CMPID_CmpChannelServer, &r);
  if (s_hClosedEvent != RTS_INVALID_HANDLE) EventRegisterCallbackFunction(s_hClosedEvent, OnClosed, 0);
}

Bench::~Bench() {
  if (s_hClosedEvent != RTS_INVALID_HANDLE) {
    EventUnregisterCallbackFunction(s_hClosedEvent, OnClosed);
    EventClose(s_hClosedEvent);
  }
  s_hClosedEvent = RTS_INVALID_HANDLE;
  for (RTS_HANDLE& h : s_hInterface) {
    if (h != RTS_INVALID_HANDLE) RouterUnregisterNetworkInterface(h);
    h = RTS_INVALID_HANDLE;
  }
  testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
  testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
  testcm::CallHook(CH_EXIT3, 0, 0, true);
  testcm::CallHook(CH_EXIT2, 0, 0, true);
  testcm::CallHook(CH_EXIT, 0, 0, true);
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  testcm::Reset();
}

void Bench::CommCycle() { testcm::CallHook(CH_COMM_CYCLE); }

void Bench::AdvanceMs(RTS_UI32 ms) { host::vclockAdvance(ms); }

RTS_UI32 Bench::NowMs() { return SysTimeGetMs(); }

RTS_HANDLE Bench::Router() {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RouterGetInstanceByName(nullptr, &h);
  return h;
}

int Bench::AddNetwork() {
  // Registered after the configuration: no fixed instance takes it, so
  // a further router instance gets it as its main network.
  RegisterNetwork(1);
  return 1;
}

void Bench::RemoveNetwork(int net) {
  EXPECT_EQ(ERR_OK, RouterUnregisterNetworkInterface(s_hInterface[net]));
  s_hInterface[net] = RTS_INVALID_HANDLE;
}

std::vector<Bytes> Bench::Take() {
  std::vector<Bytes> s;
  s.swap(world().sent);
  world().sentNet.clear();
  return s;
}

RTS_UI32 Crc32(const Bytes& b) {
  RTS_UI32 crc = 0xFFFFFFFFu;
  for (RTS_UI8 byte : b) {
    crc ^= byte;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return ~crc;
}

RTS_UI16 U16(const Bytes& b, size_t off) {
  RTS_UI16 v = 0;
  if (off + 2 <= b.size()) memcpy(&v, b.data() + off, 2);
  return v;
}

RTS_UI32 U32(const Bytes& b, size_t off) {
  RTS_UI32 v = 0;
  if (off + 4 <= b.size()) memcpy(&v, b.data() + off, 4);
  return v;
}

static void Put16(Bytes& b, RTS_UI16 v) {
  b.push_back(static_cast<RTS_UI8>(v));
  b.push_back(static_cast<RTS_UI8>(v >> 8));
}

static void Put32(Bytes& b, RTS_UI32 v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<RTS_UI8>(v >> (8 * i)));
}

Bytes Meta(RTS_UI8 byType, const Bytes& body, RTS_UI16 wVersion) {
  Bytes b = {byType, 0};
  Put16(b, wVersion);
  Put32(b, 0);
  b.insert(b.end(), body.begin(), body.end());
  RTS_UI32 crc = Crc32(b);
  memcpy(b.data() + 4, &crc, 4);
  return b;
}

Bytes OpenReq(RTS_UI32 ulRequestId, RTS_UI32 ulMaxSize, RTS_UI16 wVersion, RTS_UI8 byAddrSize) {
  Bytes body;
  Put32(body, ulRequestId);
  Put32(body, ulMaxSize);
  if (wVersion > L4_META_VERSION_OLD) body.insert(body.end(), {byAddrSize, 0, 0, 0});
  return Meta(L4_OPENCHANNEL_REQ, body, wVersion);
}

Bytes CloseReq(RTS_UI16 wChannelId, RTS_UI16 wReason) {
  Bytes body;
  Put16(body, wChannelId);
  Put16(body, wReason);
  return Meta(L4_CLOSECHANNEL_REQ, body);
}

Bytes Block(RTS_UI16 wChannelId, RTS_UI32 ulNr, RTS_UI32 ulAck, const Bytes& data, bool bFirst, RTS_UI32 ulMsgSize,
            RTS_UI32 ulCrc) {
  Bytes b = {L4_DATA, static_cast<RTS_UI8>(PTF_TOSERVER | (bFirst ? PTF_FIRSTPACKAGE : 0))};
  Put16(b, wChannelId);
  Put32(b, ulNr);
  Put32(b, ulAck);
  if (bFirst) {
    Put32(b, ulMsgSize);
    Put32(b, ulCrc);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Ack(RTS_UI16 wChannelId, RTS_UI32 ulAck, RTS_UI8 byFlags) {
  Bytes b = {L4_ACKNOWLEDGE, byFlags};
  Put16(b, wChannelId);
  Put32(b, ulAck);
  return b;
}

Bytes KeepAlive(RTS_UI16 wChannelId) {
  Bytes b = {L4_KEEPALIVE, PTF_TOSERVER};
  Put16(b, wChannelId);
  return b;
}

void Deliver(const Bytes& l4, int net) {
  // Router header: magic, 3 words | hop 31, normal priority, protocol,
  // message id, one receiver and one sender word; padded to 4.
  Bytes p = {0xC5, static_cast<RTS_UI8>(3 | (31 << 3)), 0x40, L4_PROTOCOL_ID, 0, 0x11};
  p.insert(p.end(), {0x00, kOwnNet, 0x00, kPeerNet, 0, 0});
  p.insert(p.end(), l4.begin(), l4.end());
  NETWORKADDRESS a;
  memset(&a, 0, sizeof(a));
  a.nLength = 1;
  a.address[0] = kPeerNet;
  PROTOCOL_DATA_UNIT pdu = {p.data(), static_cast<RTS_UI32>(p.size())};
  RouterHandleData(s_hInterface[net], a, pdu, 0);
}

RTS_UI16 Open(RTS_UI32 ulRequestId, RTS_UI32 ulMaxSize, RTS_UI32* pulCap, RTS_UI8 byAddrSize, int net) {
  size_t before = world().sent.size();
  Deliver(OpenReq(ulRequestId, ulMaxSize, L4_META_VERSION, byAddrSize), net);
  for (size_t i = before; i < world().sent.size(); i++) {
    const Bytes& r = world().sent[i];
    if (r.size() >= 24 && r[0] == L4_OPENCHANNEL_RESP && U32(r, 8) == ulRequestId) {
      EXPECT_EQ(net, world().sentNet[i]) << "open response on another network";
      if (pulCap != nullptr) *pulCap = U32(r, 16);
      Bytes resp = r;
      world().sent.erase(world().sent.begin() + static_cast<long>(i));
      world().sentNet.erase(world().sentNet.begin() + static_cast<long>(i));
      return U16(resp, 12) == 0 ? U16(resp, 14) : 0xFFFF;
    }
  }
  ADD_FAILURE() << "no open response";
  return 0xFFFF;
}

std::vector<Bytes> Cut(RTS_UI16 wChannelId, const Bytes& msg, RTS_UI32 ulFirstNr, RTS_UI32 ulAck,
                       RTS_UI32 ulBlockSize) {
  std::vector<Bytes> blocks;
  RTS_UI32 crc = Crc32(msg);
  size_t pos = 0;
  RTS_UI32 nr = ulFirstNr;
  do {
    bool bFirst = pos == 0;
    size_t n = ulBlockSize - (bFirst ? L4_FIRST_HEADER : L4_DATA_HEADER);
    if (n > msg.size() - pos) n = msg.size() - pos;
    Bytes data(msg.begin() + static_cast<long>(pos), msg.begin() + static_cast<long>(pos + n));
    blocks.push_back(Block(wChannelId, nr++, ulAck, data, bFirst, static_cast<RTS_UI32>(msg.size()), crc));
    pos += n;
  } while (pos < msg.size());
  return blocks;
}

PEERADDRESS Peer() {
  static ADDRESSCOMPONENT w;
  const RTS_UI8 b[2] = {0x00, kPeerNet};
  memcpy(&w, b, 2);
  return PEERADDRESS{ADDR_TYPE_ABSOLUTE, 0, 1, &w};
}

CHANNELBUFFER* ChannelOf(RTS_UI16 wChannelId) {
  CHANNELBUFFER* ch = nullptr;
  if (NetServerGetChannel(Peer(), wChannelId, &ch) != ERR_OK) return nullptr;
  NetServerReleaseChannel(ch);
  return ch;
}

void Request(RTS_UI16 wChannelId, const Bytes& msg, RTS_UI32 ulFirstNr, RTS_UI32 ulAck) {
  world().srvResult = ERR_PENDING;
  for (const Bytes& b : Cut(wChannelId, msg, ulFirstNr, ulAck)) Deliver(b);
}

RTS_RESULT Reply(RTS_UI16 wChannelId, const Bytes& reply) {
  PROTOCOL_DATA_UNIT req = {nullptr, 0};
  PROTOCOL_DATA_UNIT buf = {nullptr, 0};
  RTS_RESULT r = NetServerGetRequest(wChannelId, &req, &buf);
  if (r != ERR_OK) return r;
  EXPECT_LE(reply.size(), buf.ulCount);
  memcpy(buf.pData, reply.data(), reply.size());
  return NetServerFinishRequest(wChannelId, PROTOCOL_DATA_UNIT{buf.pData, static_cast<RTS_UI32>(reply.size())});
}

std::vector<Bytes> OfType(const std::vector<Bytes>& pkgs, RTS_UI8 byType) {
  std::vector<Bytes> r;
  for (const Bytes& p : pkgs)
    if (!p.empty() && p[0] == byType) r.push_back(p);
  return r;
}

std::vector<Bytes> DataBlocks(const std::vector<Bytes>& pkgs) { return OfType(pkgs, L4_DATA); }

Bytes Pattern(size_t n, RTS_UI8 seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<RTS_UI8>(seed + i * 7 + (i >> 8));
  return b;
}

bool Logged(const std::string& part, RTS_HANDLE hLogger) {
  for (const LogLine& l : world().log)
    if (l.hLogger == hLogger && l.text.find(part) != std::string::npos) return true;
  return false;
}

int CountLogged(const std::string& part) {
  int n = 0;
  for (const LogLine& l : world().log)
    if (l.text.find(part) != std::string::npos) n++;
  return n;
}

}  // namespace chtest
