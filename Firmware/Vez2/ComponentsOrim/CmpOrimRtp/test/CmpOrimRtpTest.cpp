// The real-time cycle component on the runtime's event manager: what each
// event's subscribers receive, the events posted only with a handle, the
// motion trace callback and the component without event manager.
#include "CmpOrimRtp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IoMgrTestEnv.h"
#include "RtpEventCallback.h"
#include "TestCM.h"

namespace {

struct Seen {
  RTS_UI32 ulEvent, ulProvider;
  RTS_UI16 usParamKind, usParamVersion;
  void* pParamData;
  void* pUserData;
};

// Callbacks and user data live in static storage: the event manager keeps
// 32-bit pointers.
struct Recorder final : public RtpEventCallback {
  void IEventCallback(EventParam* p) override {
    seen.push_back({p->ulEvent, p->ulProvider, p->usParamKind, p->usParamVersion, p->pParamData.get(),
                    p->pUserData.get()});
  }
  std::vector<Seen> seen;
};

// One row per event: its operations, id and parameter id.
struct EventOps {
  const char* pcName;
  RTS_UI32 ulEvent;
  RTS_UI16 usParamId;
  RTS_RESULT (*pfRegister)(ICmpEventCallback*, void*);
  RTS_RESULT (*pfUnRegister)(ICmpEventCallback*);
  RTS_RESULT (*pfCall)(void*);
};
#define ROW_(Name, id, kind, wait)                                                                       \
  {#Name, (id), (kind), ICmpOrimRtp::IRegister##Name##Callback, ICmpOrimRtp::IUnRegister##Name##Callback, \
   [](void* p) { return ICmpOrimRtp::ICall##Name##Callback(static_cast<EVTPARAM_CmpOrimRtp_##Name*>(p)); }},
const EventOps kEvents[] = {CMPORIMRTP_EVENTS(ROW_)};
#undef ROW_
constexpr size_t kCount = sizeof kEvents / sizeof kEvents[0];

std::vector<std::string> g_updates;
RTS_RESULT RecordUpdate(const char* pszTaskName) {
  g_updates.emplace_back(pszTaskName);
  return ERR_NO_OBJECT;
}

class CmpOrimRtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_updates.clear();
    CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate = RecordUpdate;
    iotest::SetExtraComponents({CmpOrimRtp__Entry});
    iotest::Start();
    iotest::InTask([] { testcm::CallHook(CH_INIT_COMM); });
  }
  void TearDown() override {
    iotest::Stop();
    iotest::SetExtraComponents({});
    CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate = s_pfDefault;
  }
  static RTS_RESULT Configure(IoConfigConnector* pList, int nCount) {
    RTS_RESULT r = ERR_FAILED;
    iotest::InTask([&] { r = s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(pList, nCount); });
    return r;
  }
  static RTS_RESULT Post(const EventOps& e, void* p) {
    RTS_RESULT r = ERR_FAILED;
    iotest::InTask([&] { r = e.pfCall(p); });
    return r;
  }
  static const EventOps& Event(const char* pcName) {
    for (const EventOps& e : kEvents)
      if (strcmp(e.pcName, pcName) == 0) return e;
    return kEvents[0];
  }
  static inline RTS_RESULT (*s_pfDefault)(const char*) = CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate;
  // The event manager keeps 32-bit pointers: no test stack.
  static inline IoConfigConnector m_connector{};
};

TEST_F(CmpOrimRtpTest, EverySubscriberGetsItsEventRecordAndOwnParameter) {
  ASSERT_NE(nullptr, s_pCCmpOrimRtp);
  ASSERT_EQ(ERR_OK, Configure(&m_connector, 1));
  static Recorder rec[kCount];
  static int aiUser[kCount];
  static RTS_UI32 aulRecord[kCount];
  iotest::InTask([&] {
    for (size_t i = 0; i < kCount; i++) {
      if (kEvents[i].ulEvent == EVT_CmpOrimRtp_TraceSystemMotionTask) continue;
      EXPECT_EQ(ERR_OK, kEvents[i].pfRegister(&rec[i], &aiUser[i])) << kEvents[i].pcName;
    }
    for (size_t i = 0; i < kCount; i++) EXPECT_EQ(ERR_OK, kEvents[i].pfCall(&aulRecord[i])) << kEvents[i].pcName;
  });
  for (size_t i = 0; i < kCount; i++) {
    if (kEvents[i].ulEvent == EVT_CmpOrimRtp_TraceSystemMotionTask) continue;
    ASSERT_EQ(1u, rec[i].seen.size()) << kEvents[i].pcName;
    const Seen& s = rec[i].seen[0];
    EXPECT_EQ(kEvents[i].ulEvent, s.ulEvent);
    EXPECT_EQ(0x2009u, s.ulProvider);
    EXPECT_EQ(kEvents[i].usParamId, s.usParamKind) << kEvents[i].pcName;
    EXPECT_EQ(1, s.usParamVersion);
    EXPECT_EQ(&aulRecord[i], s.pParamData);
    EXPECT_EQ(&aiUser[i], s.pUserData);
  }
  EXPECT_EQ(1, Event("AxisCycle").usParamId);
  EXPECT_EQ(5, Event("TolbusPCCycle").usParamId);
  // A removed callback is no longer called.
  const size_t iAxis = static_cast<size_t>(&Event("AxisCycle") - kEvents);
  iotest::InTask([&] { EXPECT_EQ(ERR_OK, ICmpOrimRtp::IUnRegisterAxisCycleCallback(&rec[iAxis])); });
  EXPECT_EQ(ERR_OK, Post(Event("AxisCycle"), nullptr));
  EXPECT_EQ(1u, rec[iAxis].seen.size());
}

TEST_F(CmpOrimRtpTest, IecAxisCycleIsPostedOnlyWithAConfiguration) {
  const EventOps& e = Event("IecAxisCycle");
  static Recorder rec;
  iotest::InTask([&] { e.pfRegister(&rec, nullptr); });
  // Without connectors at CH_INIT_COMM the event is not even open.
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  EXPECT_EQ(0u, rec.seen.size());
  ASSERT_EQ(ERR_OK, Configure(&m_connector, 2));
  iotest::InTask([&] { e.pfRegister(&rec, nullptr); });
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  EXPECT_EQ(1u, rec.seen.size());
  for (auto [pList, n] : {std::pair<IoConfigConnector*, int>{nullptr, 3}, {&m_connector, 0}}) {
    ASSERT_EQ(ERR_OK, Configure(pList, n));
    EXPECT_EQ(ERR_OK, Post(e, nullptr));
    EXPECT_EQ(1u, rec.seen.size());
  }
  ASSERT_EQ(ERR_OK, Configure(&m_connector, 1));
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  EXPECT_EQ(2u, rec.seen.size());
}

TEST_F(CmpOrimRtpTest, MotionTraceRegistersTheComponentsOwnCallback) {
  static Recorder rec;
  static int iUser = 0;
  const EventOps& e = Event("TraceSystemMotionTask");
  iotest::InTask([&] { EXPECT_EQ(ERR_OK, ICmpOrimRtp::IRegisterTraceSystemMotionTaskCallback(&rec, &iUser)); });
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  EXPECT_EQ(std::vector<std::string>{"SystemMotionTask"}, g_updates);
  EXPECT_EQ(0u, rec.seen.size());
  iotest::InTask([&] { EXPECT_EQ(ERR_OK, ICmpOrimRtp::IUnRegisterTraceSystemMotionTaskCallback(&rec)); });
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  EXPECT_EQ(1u, g_updates.size());
  // Without the object the given callback is used both ways.
  CCmpOrimRtp* pObj = s_pCCmpOrimRtp;
  s_pCCmpOrimRtp = nullptr;
  iotest::InTask([&] { ICmpOrimRtp::IRegisterTraceSystemMotionTaskCallback(&rec, &iUser); });
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  iotest::InTask([&] { ICmpOrimRtp::IUnRegisterTraceSystemMotionTaskCallback(&rec); });
  EXPECT_EQ(ERR_OK, Post(e, nullptr));
  s_pCCmpOrimRtp = pObj;
  ASSERT_EQ(1u, rec.seen.size());
  EXPECT_EQ(&iUser, rec.seen[0].pUserData);
  EXPECT_EQ(1u, g_updates.size());
}

TEST_F(CmpOrimRtpTest, OwnCallbackSamplesTheTraceManagerOnlyForTheMotionTrace) {
  EventParam ep{};
  ep.ulProvider = 0x2000;
  ep.ulEvent = EVT_CmpOrimRtp_TraceSystemMotionTask;
  iotest::InTask([&] {
    s_pCCmpOrimRtp->IEventCallback(nullptr);
    s_pCCmpOrimRtp->IEventCallback(&ep);
    ep.ulProvider = 0x2009;
    ep.ulEvent = EVT_CmpOrimRtp_AxisCycle;
    s_pCCmpOrimRtp->IEventCallback(&ep);
  });
  EXPECT_TRUE(g_updates.empty());
  // The real trace manager, without packets, samples nothing.
  CL_CmpOrimRtpNeighbours::m_pfnDeviceTaskUpdate = s_pfDefault;
  iotest::InTask([] { EXPECT_EQ(0, MyPostTrace()); });
  EXPECT_TRUE(g_updates.empty());
}

TEST_F(CmpOrimRtpTest, DriverInstanceServesNoObject) {
  IoDrvInfo* pInfo = nullptr;
  ASSERT_EQ(ERR_OK, s_pCCmpOrimRtp->IIoDrvGetInfo(&pInfo));
  ASSERT_NE(nullptr, pInfo);
  EXPECT_STREQ("IoDrvOrimRtp", pInfo->szDriverName);
  EXPECT_EQ(0, pInfo->wModuleType);
  EXPECT_EQ(1u, pInfo->dwVersion);
  EXPECT_EQ(0u, pInfo->hSpecific);
  RTS_RESULT r = ERR_OK;
  IBase* pBase = static_cast<ICmpIoDrv*>(s_pCCmpOrimRtp);
  EXPECT_EQ(nullptr, pBase->QueryInterface(pBase, 99, &r));
  EXPECT_EQ(ERR_NOTIMPLEMENTED, r);
  for (ITFID iid : {0u, 16u, 37u, 0x2009u}) {
    r = ERR_FAILED;
    IBase* p = static_cast<IBase*>(pBase->QueryInterface(pBase, iid, &r));
    EXPECT_NE(nullptr, p) << iid;
    EXPECT_EQ(ERR_OK, r);
    if (p != nullptr) p->Release(p);
  }
  EXPECT_EQ(static_cast<void*>(static_cast<ICmpEventCallback*>(s_pCCmpOrimRtp)),
            pBase->QueryInterface(pBase, 37, nullptr));
  pBase->Release(pBase);
}

// The component entered by hand: only the event manager, or nothing, to
// import; no hook has created the events.
INIT_STRUCT g_init;
bool g_bEventMgr = false;
IBase* OnlyEventMgr(CLASSID cid, RTS_RESULT* pResult) {
  return g_bEventMgr && cid == CLASSID_CCmpEventMgr ? testcm::CreateInstance(cid, pResult) : nullptr;
}
RTS_HANDLE RegisterClass(CMPID, CLASSID) { return nullptr; }

class CmpOrimRtpBare : public ::testing::Test {
 protected:
  void SetUp() override { iotest::Start(); }
  void TearDown() override { iotest::Stop(); }
  static void Enter(bool bEventMgr) {
    g_bEventMgr = bEventMgr;
    memset(static_cast<void*>(&g_init), 0, sizeof g_init);
    g_init.pfCMCreateInstance = OnlyEventMgr;
    g_init.pfCMRegisterClass = RegisterClass;
    ASSERT_EQ(ERR_OK, CmpOrimRtp__Entry(&g_init));
    ASSERT_EQ(ERR_OK, g_init.pfImportFunctions());
    EXPECT_EQ(ERR_OK, g_init.pfExportFunctions());
    EXPECT_EQ(1u, g_init.pfGetVersion());
    EXPECT_EQ(static_cast<CMPID>(0x10032009), g_init.CmpId);
  }
};

TEST_F(CmpOrimRtpBare, WithoutEventManagerNothingIsPostedAndAllGiveZero) {
  Enter(false);
  iotest::InTask([] {
    EXPECT_EQ(ERR_OK, g_init.pfHookFunction(CH_INIT2, 0, 0));
    static Recorder rec;
    for (const EventOps& e : kEvents) {
      EXPECT_EQ(ERR_OK, e.pfRegister(&rec, nullptr)) << e.pcName;
      EXPECT_EQ(ERR_OK, e.pfCall(nullptr)) << e.pcName;
      EXPECT_EQ(ERR_OK, e.pfUnRegister(&rec)) << e.pcName;
    }
    EXPECT_EQ(0u, rec.seen.size());
  });
  EXPECT_EQ(nullptr, g_init.pfCreateInstance(0x2008, nullptr));
  IBase* p = g_init.pfCreateInstance(0x2009, nullptr);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(static_cast<void*>(p), static_cast<void*>(static_cast<ICmpIoDrv*>(s_pCCmpOrimRtp)));
  IoConfigConnector c{};
  iotest::InTask([&] { EXPECT_EQ(ERR_OK, s_pCCmpOrimRtp->IIoDrvUpdateConfiguration(&c, 1)); });
  // A second wrapper replaces the first as the component's.
  IBase* p2 = g_init.pfCreateInstance(0x2009, nullptr);
  EXPECT_EQ(static_cast<void*>(p2), static_cast<void*>(static_cast<ICmpIoDrv*>(s_pCCmpOrimRtp)));
  EXPECT_EQ(ERR_OK, g_init.pfDeleteInstance(p2));
  EXPECT_EQ(nullptr, s_pCCmpOrimRtp);
  EXPECT_EQ(ERR_OK, g_init.pfDeleteInstance(p));
}

TEST_F(CmpOrimRtpBare, WithoutHandlesOnlySyncAndIecAxisCycleStayUnposted) {
  Enter(true);
  iotest::InTask([] {
    for (const EventOps& e : kEvents) {
      const bool bWaits = e.ulEvent == EVT_CmpOrimRtp_SyncCycle || e.ulEvent == EVT_CmpOrimRtp_IecAxisCycle;
      EXPECT_EQ(bWaits ? ERR_OK : ERR_PARAMETER, e.pfCall(nullptr)) << e.pcName;
    }
  });
}

}  // namespace
