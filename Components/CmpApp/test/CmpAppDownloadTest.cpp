// Download and online change through the service dispatch, with
// applications of the application builder: the code lands in the areas,
// is relocated and initialised; refused and broken requests write
// nothing; the code switch of an online change and the consistency
// sections. Doubles of the component manager's look-up and vetoes, the
// IEC task manager's exclusive section and the logger.
#include "CmpAppDownload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "AppLogDouble.h"
#include "CmpAppLifeCycle.h"
#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"

using namespace appbuild;

namespace {

using applog::CreateLog;
using applog::g_log;

template <class F>
void InTask(F&& f) {
  testcm::EnsureKernel();
  host::runInTaskFn(f, 150);
}

// What the code called back, in order.
std::vector<std::string> g_calls;

RTS_UI32 g_extValue = 0;
void ExtFunction(void* p) {
  g_calls.push_back("ext");
  memcpy(p, &g_extValue, sizeof g_extValue);
}
void EmptyFun(void*) { g_calls.push_back("empty_fun"); }

// The component manager: the functions it offers by name, with their
// version; vetoes per operation.
struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
struct CMDouble final : public CMStub {
  RTS_RESULT ICMGetAPI3(const char* pszName, RTS_VOID_FCTPTR* ppf, int, RTS_UI32* pulSig, RTS_UI32* pulVer) override {
    *ppf = nullptr;
    std::string n(pszName);
    if (n == "empty_fun") {
      *ppf = reinterpret_cast<RTS_VOID_FCTPTR>(EmptyFun);
      return ERR_OK;
    }
    if (n != "dltest_ext") return ERR_FAILED;
    if (*pulVer != extVersion) {
      *pulVer = extVersion;
      return ERR_VERSION_MISMATCH;
    }
    *ppf = reinterpret_cast<RTS_VOID_FCTPTR>(ExtFunction);
    return ERR_OK;
  }
  RTS_RESULT ICMIsOperationDisabled(RTS_UI32 ulOperation, RTS_UINTPTR, int* pbDisabled) override {
    *pbDisabled = ulOperation == disabledOperation ? disabledBy : 0;
    return ERR_OK;
  }
  RTS_UI32 extVersion = 0x10;
  RTS_UI32 disabledOperation = 0;
  int disabledBy = 0;
};
CMDouble g_cm;
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

// The IEC task manager's exclusive section, in the order of the calls.
struct IecTaskStub : public CmpStubObject<ICmpIecTask, ITFID_ICmpIecTask> {
  CMP_STUBS(CMPIECTASK_API)
};
struct IecTaskDouble final : public IecTaskStub {
  RTS_RESULT IIecTaskEnterExclusiveSection2(APPLICATION*) override {
    g_calls.push_back("enter");
    return ERR_OK;
  }
  RTS_RESULT IIecTaskLeaveExclusiveSection2(APPLICATION*) override {
    g_calls.push_back("leave");
    return ERR_OK;
  }
  RTS_RESULT IIecFreeTasks(APPLICATION*) override { return ERR_OK; }
};
IecTaskDouble g_iecTask;
IBase* CreateIecTask(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpIecTask*>(&g_iecTask);
}

// Counts the component's events by id.
std::map<RTS_UI32, int> g_events;
void CountEvent(EventParam* p) { g_events[p->ulEvent]++; }

// The test application: its init calls the external and notes it ran.
const char* kSource =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(dltest_ext);\n"
    "uint32_t init_calls;\n"
    "uint32_t data_word = 0x1234;\n"
    "uint32_t ext_result;\n"
    "void dl_init(void) {\n"
    "  struct { uint32_t v; } r = {0};\n"
    "  init_calls++;\n"
    "  TALO4_CALL(dltest_ext, &r);\n"
    "  ext_result = r.v + data_word;\n"
    "}\n";
const char* kDesc =
    "application Dl\n"
    "area 0 code\n"
    "area 1 data\n"
    "source dl.c\n"
    "external dltest_ext 0 0x10\n"
    "init dl_init\n";

const Image& TestImage() {
  static Image s_img;
  static bool s_built = false;
  if (!s_built) {
    char tmpl[] = "/tmp/dltest.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/dl.c") << kSource;
    AppDesc desc;
    std::string err;
    EXPECT_TRUE(ParseDesc(kDesc, dir, &desc, &err)) << err;
    EXPECT_TRUE(Build(desc, {}, &s_img, &err)) << err;
    std::filesystem::remove_all(dir);
    s_built = true;
  }
  return s_img;
}

constexpr RTS_UI32 kSession = 0x77;
constexpr RTS_UI32 kChannel = 3;

class AppDownload : public ::testing::Test {
 protected:
  void Start(const std::string& cfg) {
    settgtest::NewCard();
    settgtest::PutFile("QSYSTEM/talo4.cfg", cfg);
    testcm::Reset();
    settgtest::AddDoubles(true);
    settgtest::UserMgr().rightsResult = ERR_OK;
    testcm::AddClass(CLASSID_CCM, CreateCM);
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    testcm::AddClass(CLASSID_CCmpIecTask, CreateIecTask);
    g_cm = CMDouble();
    g_log.texts.clear();
    g_calls.clear();
    g_events.clear();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, SysCpuHandling__Entry, SysInt__Entry, SysTime__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpApp__Entry}));
    InTask([&] {
      testcm::CallHook(CH_INIT_SYSTEM);
      SettgSetDatabaseName("ide0:/QSYSTEM/talo4.cfg");
      testcm::CallHook(CH_INIT_SYSTEM2);
      testcm::CallHook(CH_INIT);
      testcm::CallHook(CH_INIT2);
      testcm::CallHook(CH_INIT3);
      for (RTS_UI32 id : {EVT_PrepareDownload, EVT_DownloadDone, EVT_PrepareOnlineChange, EVT_OnlineChangeDone,
                          EVT_CodeInitDone}) {
        RTS_HANDLE h = EventOpen(id, CMPID_CmpApp, nullptr);
        EventRegisterCallbackFunction(h, CountEvent, 0);
        m_opened.push_back(h);
      }
      m_pApp = AppCreateApplication("Dl", nullptr, nullptr);
      AppAddSessionId(m_pApp, kSession, kChannel);
      m_buf = static_cast<RTS_UI8*>(SysMemAllocData("test", 2 * kBufSize, nullptr));
    });
    ASSERT_NE(nullptr, m_pApp);
    m_bStarted = true;
  }
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([&] {
      for (RTS_HANDLE h : m_opened) {
        EventUnregisterCallbackFunction(h, CountEvent);
        EventClose(h);
      }
      SysMemFreeData("test", m_buf);
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
  }

  // One request of group 2 through the dispatch; the reply's tags.
  std::vector<settgtest::Tag> Call(RTS_UI16 usService, const Bytes& content) {
    EXPECT_LE(content.size(), kBufSize);
    memcpy(m_buf, content.data(), content.size());
    HEADER_TAG h = {};
    h.usServiceId = usService;
    h.ulSessionId = 0x1000;
    h.ulContentSize = static_cast<RTS_UI32>(content.size());
    PROTOCOL_DATA_UNIT req = {m_buf, h.ulContentSize};
    PROTOCOL_DATA_UNIT rep = {m_buf + kBufSize, kBufSize};
    RTS_RESULT r = 99;
    InTask([&] { r = AppServiceHandlerEx(nullptr, &h, req, &rep, 0, kChannel); });
    EXPECT_EQ(ERR_OK, r);
    return settgtest::ParseReply(std::vector<RTS_UI8>(rep.pData, rep.pData + rep.ulCount));
  }
  std::vector<settgtest::Tag> Download(const Image& img, uint32_t maxBytes = 0) {
    std::vector<settgtest::Tag> last;
    for (const Bytes& c : DownloadContents(img, kSession, maxBytes)) last = Call(kSrvDownload, c);
    return last;
  }
  template <class T = RTS_UI8>
  T* At(const Ref& r) {
    return reinterpret_cast<T*>(m_pApp->apArea[r.area].get() + r.offset);
  }
  RTS_UI32 Sym(const std::string& name) { return *At<RTS_UI32>(TestImage().symbols.at(name)); }

  static constexpr size_t kBufSize = 64 * 1024;
  APPLICATION* m_pApp = nullptr;
  RTS_UI8* m_buf = nullptr;
  bool m_bStarted = false;
  std::vector<RTS_HANDLE> m_opened;
};

const settgtest::Tag* Find(const std::vector<settgtest::Tag>& tags, RTS_UI32 id) {
  for (const settgtest::Tag& t : tags)
    if (t.id == id) return &t;
  return nullptr;
}

// The 16-bit result of a reply tag, or -1 without it.
int Result(const std::vector<settgtest::Tag>& tags, RTS_UI32 id) {
  const settgtest::Tag* t = Find(tags, id);
  return t != nullptr && t->content.size() >= 2 ? settgtest::U16At(t->content, 0) : -1;
}

TEST_F(AppDownload, ThreeRequestsLoadRelocateAndInitialiseTheApplication) {
  for (bool bLinkTable : {true, false}) {
    SCOPED_TRACE(bLinkTable ? "link table" : "area pointers");
    Start("");
    Image img = TestImage();
    img.linkTable = bLinkTable;
    g_extValue = 5;
    std::vector<Bytes> requests;
    for (uint32_t ulMax = 512; requests.size() != 3 && ulMax < 64 * 1024; ulMax += 128)
      requests = DownloadContents(img, kSession, ulMax);
    ASSERT_EQ(3u, requests.size());
    for (size_t i = 0; i < requests.size(); i++) {
      auto reply = Call(kSrvDownload, requests[i]);
      if (i + 1 < requests.size()) {
        EXPECT_EQ(PLC_STATE_DOWNLOAD, m_pApp->ulOperatingState & PLC_STATE_DOWNLOAD) << i;
        continue;
      }
      EXPECT_EQ(0, Result(reply, 6));
      EXPECT_EQ(0, Result(reply, 2));
    }
    EXPECT_EQ(PLC_STATE_PROGRAM_LOADED, m_pApp->ulOperatingState);
    EXPECT_EQ(1u, Sym("init_calls"));
    EXPECT_EQ(0x1234u + 5, Sym("ext_result")) << "the external linked and the data relocated";
    static const RTS_UI8 kVersion[8] = {3, 0, 4, 0, 3, 0, 0x15, 0};
    EXPECT_EQ(0, memcmp(kVersion, At(*img.version), 8));
    EXPECT_EQ(1, g_events[EVT_PrepareDownload]);
    EXPECT_EQ(1, g_events[EVT_DownloadDone]);
    EXPECT_EQ(0, g_events[EVT_CodeInitDone]);
    EXPECT_EQ(0xFFFFFFFFu, m_pApp->ulLinkOffset) << "no link target";
    EXPECT_EQ(0, memcmp(&m_pApp->CodeGuid, img.codeGuid.b, 16));
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, RequestsThatAreRefusedChangeNothing) {
  const Image& img = TestImage();
  Bytes content = DownloadContents(img, kSession)[0];
  struct Case {
    const char* what;
    std::string cfg;
    Bytes content;
    RTS_UI32 replyTag;
    int result;
  } cases[] = {
      {"first tag not the application", "", Container(0x82, {}), 1, ERR_APP_DOWNLOAD_REFUSED},
      {"unknown session", "", DownloadContents(img, 0x99)[0], TAG_APP_SESSION_ERROR, ERR_APP_DOWNLOAD_REFUSED},
      {"run in flash", "[CmpApp]\nBootproject.RunInFlash=1\n", content, 1, ERR_APP_DOWNLOAD_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.cfg);
    auto reply = Call(kSrvDownload, c.content);
    ASSERT_EQ(1u, reply.size());
    EXPECT_EQ(c.replyTag, reply[0].id);
    EXPECT_EQ(c.result, Result(reply, c.replyTag));
    EXPECT_EQ(0u, m_pApp->ulOperatingState);
    EXPECT_EQ(nullptr, m_pApp->apArea[0].get());
    EXPECT_EQ(0, g_events[EVT_PrepareDownload]);
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, WithoutTheRightToModifyNothingIsWritten) {
  Start("");
  settgtest::UserMgr().rightsResult = ERR_FAILED;
  auto reply = Call(kSrvDownload, DownloadContents(TestImage(), kSession)[0]);
  ASSERT_EQ(1u, reply.size());
  EXPECT_EQ(0x7Fu, reply[0].id);
  EXPECT_EQ("Device.PlcLogic.Dl", settgtest::UserMgr().lastObject);
  EXPECT_EQ(APP_RIGHT_MODIFY, settgtest::UserMgr().lastRights);
  EXPECT_EQ(0u, m_pApp->ulOperatingState);
  EXPECT_EQ(nullptr, m_pApp->apArea[0].get());
}

TEST_F(AppDownload, DisabledDownloadAndOnlineChangeAreLoggedForTheClient) {
  struct Case {
    RTS_UI16 usService;
    int disabledBy;
    const char* text;
  } cases[] = {
      {kSrvDownload, 0x42, "2/65540/1/50 Download denied on <app>Dl</app> from <cmpid>0x00000042</cmpid>"},
      {APP_SRV_ONLINE_CHANGE, 0x1000,
       "2/65540/1/51 OnlineChange denied on <app>Dl</app> from <cmpid>IEC=0x00001000</cmpid>"},
  };
  for (const Case& c : cases) {
    Start("");
    g_cm.disabledOperation = c.usService == kSrvDownload ? APP_OPERATION_DOWNLOAD : APP_OPERATION_ONLINE_CHANGE;
    g_cm.disabledBy = c.disabledBy;
    Call(c.usService, DownloadContents(TestImage(), kSession)[0]);
    EXPECT_EQ(std::vector<std::string>{c.text}, g_log.texts);
    EXPECT_EQ(0u, m_pApp->ulOperatingState);
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, ExternalOfAnotherVersionLinksEmptyFunAndTheFinishFails) {
  Start("");
  g_cm.extVersion = 0x11;
  auto reply = Download(TestImage());
  // The reply of the last request holds the externals and the finish.
  const settgtest::Tag* ext = Find(reply, 0x85);
  ASSERT_NE(nullptr, ext);
  ASSERT_EQ(2u, ext->children.size());
  EXPECT_EQ(1u, ext->children[0].id);
  ASSERT_EQ(16u, ext->children[0].content.size());
  EXPECT_EQ(1u, settgtest::U32At(ext->children[0].content, 0)) << "reference id";
  EXPECT_EQ(1289u, settgtest::U32At(ext->children[0].content, 4));
  EXPECT_EQ(0x10u, settgtest::U32At(ext->children[0].content, 8));
  EXPECT_EQ(0x11u, settgtest::U32At(ext->children[0].content, 12));
  EXPECT_EQ(2u, ext->children[1].id);
  EXPECT_EQ(1, settgtest::U16At(ext->children[1].content, 0));
  EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(EmptyFun)), Sym("talo4_ext_dltest_ext"));
  EXPECT_EQ(static_cast<RTS_UI32>(APP_EXCEPTION_UNRESOLVED_EXTERNALS), m_pApp->ulException);
  EXPECT_NE(0u, m_pApp->ulOperatingState & PLC_STATE_EXCEPTION);
  EXPECT_EQ(ERR_APP_NOT_FINISHED, Result(reply, 6));
  EXPECT_EQ(0u, Sym("init_calls")) << "no code ran";
  EXPECT_EQ(0u, m_pApp->ulOperatingState & (PLC_STATE_PROGRAM_LOADED | PLC_STATE_DOWNLOAD));
}

}  // namespace
