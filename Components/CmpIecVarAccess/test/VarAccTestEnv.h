#pragma once
// The bench of the variable access tests: the component loaded through the
// test component manager on a fresh card, the application manager and the
// logger doubles, and requests of service group 9 on any channel.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppLogDouble.h"
#include "CmpApp.h"
#include "CmpChannelServer.h"
#include "CmpEventMgr.h"
#include "CmpIecVarAccess.h"
#include "CmpIecVarAccessPriv.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SymCfgDouble.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"

namespace vatest {

using settgtest::InTask;
using settgtest::Tag;
using symcfg::Cfg;

struct Segment {
  RTS_UI16 id;
  RTS_UI8* base;
  RTS_UI32 size;
};

struct AppStub : public CmpStubObject<ICmpApp, ITFID_ICmpApp> {
  CMP_STUBS(CMPAPP_API)
};
// Applications by name with their data GUIDs and segments, consistency
// windows that a test disturbs, and a rights check that a test refuses.
struct AppDouble final : public AppStub {
  APPLICATION* IAppFindApplicationByName(const char* psz, RTS_RESULT* pResult) override {
    auto it = apps.find(psz);
    if (pResult != nullptr) *pResult = it != apps.end() ? ERR_OK : ERR_PARAMETER;
    return it != apps.end() ? it->second : nullptr;
  }
  RTS_RESULT IAppGetDataGuid(APPLICATION* p, RTS_GUID* pGuid) override {
    memcpy(pGuid, &p->DataGuid, sizeof(*pGuid));
    return ERR_OK;
  }
  APP_SEGMENT* IAppGetSegmentByAddress(APPLICATION*, void* pAddr, RTS_RESULT*) override {
    for (size_t i = 0; i < segs.size(); i++)
      if (pAddr >= segs[i].base && pAddr < segs[i].base + segs[i].size) {
        entries[i].usSegmentId = segs[i].id;
        return &entries[i];
      }
    return nullptr;
  }
  RTS_UI8* IAppGetSegmentAddress(APPLICATION*, RTS_UI16 id, RTS_RESULT*) override {
    for (const Segment& s : segs)
      if (s.id == id) return s.base;
    return nullptr;
  }
  RTS_HANDLE IAppConsistencyCheckBegin(APPLICATION*, RTS_RESULT* pResult) override {
    begins++;
    if (pResult != nullptr) *pResult = ERR_OK;
    return reinterpret_cast<RTS_HANDLE>(1);
  }
  // A disturbed window also lets time pass, as task cycles do.
  RTS_RESULT IAppConsistencyCheckAll(void) override {
    alls++;
    if (disturbed == 0) return 0;
    if (disturbed > 0) disturbed--;
    host::vclockAdvance(1);
    return 1;
  }
  RTS_RESULT IAppHasAccessRights(const char* pszApp, const char*, RTS_UI32 ulRights, RTS_UI32, BINTAGWRITER* w) override {
    asked.push_back(std::string(pszApp) + "/" + std::to_string(ulRights));
    if ((ulRights & refused) == 0) return ERR_OK;
    BTagWriterInit(w, w->pBuffer.get(), w->ulCapacity + BTAG_HEADER_SIZE);
    RTS_UI8 b[4] = {2, 0, 0, 0};
    BTagWriteSingleTag(w, 0x7F, BTAG_ALIGN(4, 0), 0, b, 4);
    return ERR_PARAMETER;
  }
  std::map<std::string, APPLICATION*> apps;
  std::vector<Segment> segs;
  APP_SEGMENT entries[8] = {};
  int begins = 0, alls = 0;
  int disturbed = 0;  // windows still to disturb; -1: all
  RTS_UI32 refused = 0;
  std::vector<std::string> asked;
};
inline AppDouble* g_app = nullptr;
inline IBase* CreateApp(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpApp*>(g_app);
}

inline RTS_UI16 U16(const std::vector<RTS_UI8>& b, size_t off = 0) { return settgtest::U16At(b, off); }
inline RTS_UI32 U32(const std::vector<RTS_UI8>& b, size_t off = 0) { return settgtest::U32At(b, off); }
inline std::vector<RTS_UI8> Name(const std::string& s, size_t lead = 2) {
  std::vector<RTS_UI8> b(lead, 0);
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}
inline std::vector<RTS_UI8> Words(std::initializer_list<RTS_UI32> w) {
  std::vector<RTS_UI8> b;
  for (RTS_UI32 v : w)
    for (int i = 0; i < 4; i++) b.push_back(static_cast<RTS_UI8>(v >> (8 * i)));
  return b;
}
// The reply as "id:u16" for result tags, "id" for the others.
inline std::string Brief(const std::vector<Tag>& tags) {
  std::string s;
  for (const Tag& t : tags) {
    char sz[32];
    if (t.id == 0x14 || t.id == 0x1C || t.id == 0x20 || t.id == 0x37)
      snprintf(sz, sizeof(sz), "%x:%x ", t.id, U16(t.content));
    else
      snprintf(sz, sizeof(sz), "%x ", t.id);
    s += sz;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

struct Reply {
  RTS_RESULT result = ERR_OK;
  std::vector<Tag> tags;
  const Tag* Find(RTS_UI32 id, int nth = 0) const {
    for (const Tag& t : tags)
      if (t.id == id && nth-- == 0) return &t;
    return nullptr;
  }
};

class VarAccess : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void Start(const std::string& settings) {
    if (m_bStarted) Stop();
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpSettings]\r\n[CmpIecVarAccess]\r\n" + settings);
    testcm::Reset();
    settgtest::AddDoubles(false);
    m_app = std::make_unique<AppDouble>();
    g_app = m_app.get();
    applog::g_log.texts.clear();
    testcm::AddClass(CLASSID_CCmpApp, CreateApp);
    testcm::AddClass(CLASSID_CCmpLog, applog::CreateLog);
    AddClasses();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpIecVarAccess__Entry}));
    InTask([this] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT2);
      m_hClosed = EventCreate(EVT_ChannelClosed, CMPID_CmpChannelServer, nullptr);
      testcm::CallHook(CH_INIT3);
    });
    m_bStarted = true;
  }
  // Further doubles of a test, added before the components load.
  virtual void AddClasses() {}
  void Stop() {
    InTask([this] {
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      EventDelete(m_hClosed);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
    for (auto& a : m_apps) delete a.second;
    m_apps.clear();
    m_bStarted = false;
  }
  void TearDown() override {
    if (m_bStarted) Stop();
  }
  APPLICATION* App(const std::string& name, RTS_UI8 guidByte = 1) {
    auto* p = new APPLICATION{};
    snprintf(p->szName, sizeof(p->szName), "%s", name.c_str());
    memset(&p->DataGuid, guidByte, sizeof(p->DataGuid));
    m_apps[name] = p;
    m_app->apps[name] = p;
    return p;
  }
  static RTS_UI32 Reg(Cfg& c, RTS_RESULT* pResult = nullptr) {
    RTS_UI32 h = 0;
    InTask([&] { h = c.Register(pResult); });
    return h;
  }
  static Reply Serve(RTS_UI16 service, const std::vector<RTS_UI8>& content, RTS_UI32 channel = 7,
                     RTS_UI32 replySize = 4096) {
    Reply rep;
    std::vector<RTS_UI8> req(content);
    req.resize(content.size() + 4);
    std::vector<RTS_UI32> reply((replySize + 3) / 4);
    HEADER_TAG h{};
    h.usServiceGroup = SRV_GROUP_VARACCESS;
    h.usServiceId = service;
    h.ulSessionId = 0x1234;
    h.ulContentSize = static_cast<RTS_UI32>(content.size());
    settgtest::Srv().lastReply.clear();
    int before = settgtest::Srv().finished;
    PROTOCOL_DATA_UNIT in = {req.data(), static_cast<RTS_UI32>(content.size())};
    PROTOCOL_DATA_UNIT out = {reinterpret_cast<RTS_UI8*>(reply.data()), replySize};
    InTask([&] { rep.result = IecVarAccessServiceHandler(channel, &h, in, out); });
    if (settgtest::Srv().finished != before) rep.tags = settgtest::ParseReply(settgtest::Srv().lastReply);
    return rep;
  }
  // A list of the channel with the variables named, by service 1; their
  // handles in order.
  RTS_UI32 MakeList(const std::vector<std::string>& names, RTS_UI32 flags = 0, RTS_UI32 channel = 7,
                    std::vector<RTS_UI32>* pVars = nullptr) {
    settgtest::Request q;
    q.U32(0x13, flags).U32(0x18, static_cast<RTS_UI32>(names.size()));
    for (const std::string& n : names) q.Bytes(0x19, Name(n));
    Reply r = Serve(1, q.Done(), channel);
    EXPECT_EQ(ERR_OK, r.result);
    const Tag* l = r.Find(0x10);
    EXPECT_NE(nullptr, l) << Brief(r.tags);
    for (size_t i = 0; pVars != nullptr && i < names.size(); i++) {
      const Tag* v = r.Find(0x1B, static_cast<int>(i));
      EXPECT_NE(nullptr, v) << names[i] << ": " << Brief(r.tags);
      pVars->push_back(v != nullptr ? U32(v->content, 8) : 0);
    }
    return l != nullptr ? U32(l->content) : 0;
  }
  RTS_HANDLE m_hClosed = RTS_INVALID_HANDLE;
  std::unique_ptr<AppDouble> m_app;
  std::map<std::string, APPLICATION*> m_apps;
  bool m_bStarted = false;
};


}  // namespace vatest
