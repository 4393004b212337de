#include "RouterTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "CmpChecksum.h"
#include "CmpLog.h"
#include "CmpLogRecorder.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "tickLib.h"

namespace routertest {

World& world() {
  static World w;
  return w;
}

namespace {

struct SettingsStub : public CmpStubObject<ICmpSettings, ITFID_ICmpSettings> {
  CMP_STUBS(CMPSETTINGS_API)
};

class Settings final : public SettingsStub {
 public:
  RTS_RESULT ISettgGetIntValue(const char* pszSection, const char* pszKey, RTS_I32* piValue, int iDefault,
                               int) override {
    auto it = Find(pszSection, pszKey);
    if (it == world().settings.end()) {
      *piValue = iDefault;
      return ERR_FAILED;
    }
    const std::string& v = it->second;
    *piValue = static_cast<RTS_I32>(strtol(v.c_str(), nullptr, v.find("0x") != std::string::npos ? 16 : 10));
    return ERR_OK;
  }
  RTS_RESULT ISettgGetStringValue(const char* pszSection, const char* pszKey, char* pszValue, int* piLen,
                                  const char* pszDefault, int) override {
    auto it = Find(pszSection, pszKey);
    std::string v = it == world().settings.end() ? std::string(pszDefault) : it->second;
    int n = static_cast<int>(v.size()) < *piLen - 1 ? static_cast<int>(v.size()) : *piLen - 1;
    memcpy(pszValue, v.data(), n);
    pszValue[n] = 0;
    *piLen = n;
    return it == world().settings.end() ? ERR_FAILED : ERR_OK;
  }

 private:
  static std::map<std::string, std::string>::iterator Find(const char* s, const char* k) {
    if (s == nullptr || k == nullptr || strcmp(s, "CmpRouter") != 0) return world().settings.end();
    return world().settings.find(k);
  }
};

class Log final : public CmpLogRecorder {
 public:
  void Record(RTS_HANDLE, CMPID id, int c, RTS_RESULT, int, const char* sz) override {
    if (id == CMPID_CmpRouter) world().log.emplace_back(c, sz);
  }
};

struct TimeStub : public CmpStubObject<ISysTime, ITFID_ISysTime> {
  CMP_STUBS(SYSTIME_API)
};

class Time final : public TimeStub {
 public:
  RTS_UI32 ISysTimeGetMs(void) override {
    return static_cast<RTS_UI32>(tick64Get() * 1000 / static_cast<UINT64>(sysClkRateGet()));
  }
};

Settings s_settings;
Log s_log;
Time s_time;

IBase* CreateSettings(CLASSID, RTS_RESULT*) { return &s_settings; }
IBase* CreateLog(CLASSID, RTS_RESULT*) { return &s_log; }
IBase* CreateTime(CLASSID, RTS_RESULT*) { return &s_time; }

RTS_RESULT FakeSend(RTS_HANDLE hDriver, NETWORKADDRESS addr, PROTOCOL_DATA_UNIT pdu) {
  FakeNet* n = static_cast<FakeNet*>(hDriver);
  RTS_RESULT r = ERR_OK;
  if (!n->script.empty()) {
    r = n->script.front();
    n->script.erase(n->script.begin());
  }
  if (r == ERR_OK) n->sent.push_back({addr, std::vector<RTS_UI8>(pdu.pData, pdu.pData + pdu.ulCount)});
  return r;
}

}  // namespace

Bench::Bench(std::map<std::string, std::string> settings) {
  world() = World();
  world().settings = std::move(settings);
  testcm::Reset();
  testcm::AddClass(CLASSID_CCmpSettings, CreateSettings);
  testcm::AddClass(CLASSID_CCmpLog, CreateLog);
  testcm::AddClass(CLASSID_CSysTime, CreateTime);
  testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpChecksum__Entry, CmpRouter__Entry});
  testcm::CallHook(CH_INIT_SYSTEM);
  testcm::CallHook(CH_INIT);
  testcm::CallHook(CH_INIT2);
  testcm::CallHook(CH_INIT3);
}

Bench::~Bench() {
  testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
  testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
  testcm::CallHook(CH_EXIT3, 0, 0, true);
  testcm::CallHook(CH_EXIT2, 0, 0, true);
  testcm::CallHook(CH_EXIT, 0, 0, true);
  testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
  testcm::Reset();
}

void Bench::Configure() { testcm::CallHook(CH_INIT_TASKS); }
void Bench::CommCycle() { testcm::CallHook(CH_COMM_CYCLE); }

void Bench::AdvanceMs(RTS_UI32 ms) {
  UINT64 ticks = (static_cast<UINT64>(ms) * static_cast<UINT64>(sysClkRateGet()) + 999) / 1000;
  host::vclockAdvance(ticks > 0 ? ticks : 1);
}

RTS_UI32 Bench::NowMs() { return s_time.ISysTimeGetMs(); }

RTS_RESULT Register(FakeNet* net, bool bForm2) {
  NETWORKINTERFACEINFO2 info;
  memset(&info, 0, sizeof(info));
  info.pfSend = FakeSend;
  info.hDriver = net;
  info.nMaxBlockSize = 512;
  info.nAddressBits = net->nBits;
  info.ownAddress.nLength = static_cast<RTS_UI32>(net->own.size());
  memcpy(info.ownAddress.address, net->own.data(), net->own.size());
  snprintf(info.szName, sizeof(info.szName), "%s", net->name.c_str());
  info.wDriverType = net->wDriverType;
  RTS_RESULT r;
  if (bForm2 || net->wDriverType != 0) {
    r = RouterRegisterNetworkInterface2(&info, &net->hInterface);
  } else {
    NETWORKINTERFACEINFO one;
    memcpy(&one, &info, offsetof(NETWORKINTERFACEINFO, szName));
    memcpy(one.szName, info.szName, sizeof(one.szName));
    r = RouterRegisterNetworkInterface(&one, &net->hInterface);
  }
  if (r == ERR_OK) world().nets.push_back(net);
  return r;
}

void Deliver(FakeNet* net, const std::vector<RTS_UI8>& pkg, std::vector<RTS_UI8> senderNet) {
  std::vector<RTS_UI8> copy = pkg;
  NETWORKADDRESS a;
  memset(&a, 0, sizeof(a));
  a.nLength = static_cast<RTS_UI32>(senderNet.size());
  memcpy(a.address, senderNet.data(), senderNet.size());
  PROTOCOL_DATA_UNIT pdu = {copy.data(), static_cast<RTS_UI32>(copy.size())};
  EXPECT_EQ(ERR_OK, RouterHandleData(net->hInterface, a, pdu, 0));
}

RTS_RESULT RecordingHandler(RTS_HANDLE hRouter, int nProtocolId, PEERADDRESS addrSender, PEERADDRESS addrReceiver,
                            PROTOCOL_DATA_UNIT pduData, RTS_UI8 byMessageId, RTS_UI32 ulValue) {
  Received r;
  r.hRouter = hRouter;
  r.nProtocolId = nProtocolId;
  r.sender = addrSender;
  r.receiver = addrReceiver;
  const RTS_UI8* s = reinterpret_cast<const RTS_UI8*>(addrSender.pAddress);
  const RTS_UI8* d = reinterpret_cast<const RTS_UI8*>(addrReceiver.pAddress);
  r.senderWords.assign(s, s + 2 * addrSender.addressLength);
  r.receiverWords.assign(d, d + 2 * addrReceiver.addressLength);
  r.payload.assign(pduData.pData, pduData.pData + pduData.ulCount);
  r.byMessageId = byMessageId;
  r.ulValue = ulValue;
  world().received.push_back(r);
  return world().handlerResult;
}

RTS_HANDLE Instance(const char* pszName) {
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  RouterGetInstanceByName(pszName, &h);
  return h;
}

std::vector<RTS_UI8> HostAddress(RTS_HANDLE hRouter) {
  NODEADDRESS a;
  if (RouterGetHostAddress(hRouter, &a) != ERR_OK) return {};
  const RTS_UI8* b = reinterpret_cast<const RTS_UI8*>(a.address);
  return std::vector<RTS_UI8>(b, b + 2 * a.nCount);
}

bool Logged(const std::string& part) {
  for (auto& e : world().log)
    if (e.second.find(part) != std::string::npos) return true;
  return false;
}

PEERADDRESS Absolute(std::vector<RTS_UI8>& words) {
  return PEERADDRESS{ADDR_TYPE_ABSOLUTE, 0, static_cast<RTS_UI32>(words.size() / 2),
                     reinterpret_cast<ADDRESSCOMPONENT*>(words.data())};
}

PROTOCOL_DATA_UNIT Pdu(std::vector<RTS_UI8>& bytes) {
  return PROTOCOL_DATA_UNIT{bytes.data(), static_cast<RTS_UI32>(bytes.size())};
}

std::vector<RTS_UI8> AbsPackage(const std::vector<RTS_UI8>& recv, const std::vector<RTS_UI8>& send,
                                RTS_UI8 protocol, const std::vector<RTS_UI8>& payload, RTS_UI8 hop) {
  std::vector<RTS_UI8> p = {ROUTER_PKG_MAGIC, static_cast<RTS_UI8>(3 | (hop << 3)), 0x40, protocol, 0x11,
                            static_cast<RTS_UI8>(recv.size() / 2 | ((send.size() / 2) << 4))};
  p.insert(p.end(), recv.begin(), recv.end());
  p.insert(p.end(), send.begin(), send.end());
  if (p.size() % 4 != 0) p.insert(p.end(), {0, 0});
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

}  // namespace routertest
