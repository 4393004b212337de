// Download and online change through the service dispatch, with
// applications of the application builder: the code lands in the areas,
// is relocated and initialised; refused and broken requests write
// nothing; the code switch of an online change and the consistency
// sections. Doubles of the component manager's look-up and vetoes, the
// IEC task manager's exclusive section and the logger.
#include "CmpAppDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "AppCMDouble.h"
#include "AppLogDouble.h"
#include "CmpAppLifeCycle.h"
#include "CM.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpLog.h"
#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "lowmem.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysFile.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysSem.h"
#include "SysTime.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "sysLib.h"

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

// The component manager: vetoes, and the functions it offers by name with
// their version.
struct CMDouble final : public appcm::VetoCM {
  RTS_RESULT ICMGetAPI3(const char* pszName, RTS_VOID_FCTPTR* ppf, int, RTS_UI32*, RTS_UI32* pulVer) override {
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
  RTS_UI32 extVersion = 0x10;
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
    return rEnter;
  }
  RTS_RESULT rEnter = ERR_OK;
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
    "init dl_init\n"
    "property text Project DlProject\n"
    "info 1 DlInfo\n";

// Built once per description and source.
const Image& BuildOnce(const std::string& desc, const std::string& source) {
  static std::map<std::string, Image> s_built;
  auto it = s_built.find(desc + source);
  if (it != s_built.end()) return it->second;
  Image& img = s_built[desc + source];
  char tmpl[] = "/tmp/dltest.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/dl.c") << source;
  AppDesc d;
  std::string err;
  EXPECT_TRUE(ParseDesc(desc, dir, &d, &err)) << err;
  EXPECT_TRUE(Build(d, {}, &img, &err)) << err;
  std::filesystem::remove_all(dir);
  return img;
}
const Image& TestImage() { return BuildOnce(kDesc, kSource); }

// The same application with its data kept across downloads, and a changed
// build of it: its init adds 10, its code runs from area 2.
std::string KeptDesc(int iCodeArea) {
  std::string d = kDesc;
  d.replace(d.find("area 0 code\narea 1 data"), 23,
            "area " + std::to_string(iCodeArea) + " code\narea 1 0x101");
  return d;
}
std::string ChangedSource() {
  std::string s = kSource;
  s.replace(s.find("init_calls++"), 12, "init_calls += 10");
  return s;
}

constexpr RTS_UI32 kSession = 0x77;
constexpr RTS_UI32 kChannel = 3;

class AppDownload : public ::testing::Test {
 protected:
  void Start(const std::string& cfg) {
    settgtest::NewCard();
    // Boot projects have tests of their own; here they would only add a bit.
    settgtest::PutFile("QSYSTEM/talo4.cfg", cfg.empty() ? "[CmpApp]\nBootproject.CreateOnDownload=0\n" : cfg);
    testcm::Reset();
    settgtest::AddDoubles(true);
    settgtest::UserMgr().rightsResult = ERR_OK;
    testcm::AddClass(CLASSID_CCM, CreateCM);
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    testcm::AddClass(CLASSID_CCmpIecTask, CreateIecTask);
    g_cm.Clear();
    g_cm.extVersion = 0x10;
    g_iecTask.rEnter = ERR_OK;
    g_log.texts.clear();
    g_calls.clear();
    g_events.clear();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, SysCpuHandling__Entry, SysInt__Entry, SysTime__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpApp__Entry}));
    InTask([&] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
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
  // The same as a replay of a boot project: the download's result.
  RTS_RESULT Replay(const Bytes& content, std::vector<settgtest::Tag>* pReply) {
    memcpy(m_buf, content.data(), content.size());
    HEADER_TAG h = {};
    h.usServiceId = kSrvDownload;
    h.ulContentSize = static_cast<RTS_UI32>(content.size());
    PROTOCOL_DATA_UNIT req = {m_buf, h.ulContentSize};
    PROTOCOL_DATA_UNIT rep = {m_buf + kBufSize, APP_SRV_REPLAY_REPLY_SIZE};
    RTS_RESULT r = 99;
    InTask([&] { r = AppServiceHandlerEx(RTS_INVALID_HANDLE, &h, req, &rep, 1, 0); });
    *pReply = settgtest::ParseReply(std::vector<RTS_UI8>(rep.pData, rep.pData + rep.ulCount));
    return r;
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
    // The information and the property functions came along.
    EXPECT_STREQ("DlInfo", m_pApp->Info.pInfo1.get());
    PROJECT_INFO info;
    InTask([&] { EXPECT_EQ(ERR_OK, AppGetProjectInformation(m_pApp, &info)); });
    EXPECT_STREQ("DlProject", info.szProject);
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

// ---- requests written by hand ----

Bytes RefBytes(uint16_t usArea, uint32_t ulOffset) {
  Bytes b;
  PutU16(b, usArea);
  PutU32(b, ulOffset);
  return b;
}
Bytes Identity(uint32_t ulSession) {
  Bytes c;
  PutU32(c, ulSession);
  PutU32(c, 0);
  c.resize(c.size() + 32, 0);
  return DataTag(0, 0, c);
}
struct AreaEntry {
  uint16_t usIndex, usType;
  uint32_t ulSize;
};
Bytes Areas(std::vector<AreaEntry> areas) {
  Bytes c;
  PutU16(c, static_cast<uint16_t>(areas.size()));
  c.resize(44, 0);
  for (const AreaEntry& a : areas) {
    PutU32(c, a.ulSize);
    PutU16(c, a.usIndex);
    PutU16(c, a.usType);
  }
  return DataTag(1, 0, c);
}
// A block whose count may claim more than it carries.
Bytes Block(uint16_t usArea, uint32_t ulOffset, const Bytes& data, uint32_t ulCount = 0xFFFFFFFF) {
  Bytes d;
  PutU32(d, ulCount != 0xFFFFFFFF ? ulCount : static_cast<uint32_t>(data.size()));
  d.insert(d.end(), data.begin(), data.end());
  Bytes b = DataTag(0x21, 2, RefBytes(usArea, ulOffset));
  Bytes t = DataTag(0x22, 0, d);
  b.insert(b.end(), t.begin(), t.end());
  return Container(0xA0, b);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
Bytes Reference(uint16_t usArea, uint32_t ulOffset, uint32_t ulId, uint32_t ulSub, const std::string& name,
                uint32_t ulVersion = 0x10) {
  Bytes loc = RefBytes(usArea, ulOffset);
  PutU32(loc, 0);
  PutU32(loc, ulId);
  PutU32(loc, ulVersion);
  Bytes n;
  PutStr(n, name);
  return Container(0x80, Cat({DataTag(1, 2, loc), DataTag(ulSub, 0, n)}));
}
Bytes LinkEntry(uint32_t ulAddress, uint32_t ulIndex) {
  Bytes c;
  PutU32(c, ulAddress);
  PutU32(c, ulIndex);
  return DataTag(0x68, 0, c);
}
Bytes FinishRef(uint32_t ulTag, uint16_t usArea, uint32_t ulOffset) { return DataTag(ulTag, 2, RefBytes(usArea, ulOffset)); }

// x86-64 code at a fixed place: jumps to a function of this test.
Bytes Trampoline(void (*pf)(void*)) {
  Bytes b = {0x48, 0xB8};
  uint64_t ull = reinterpret_cast<uintptr_t>(pf);
  for (int i = 0; i < 8; i++) b.push_back(static_cast<uint8_t>(ull >> (8 * i)));
  b.push_back(0xFF);
  b.push_back(0xE0);
  while (b.size() % 16 != 0) b.push_back(0xCC);
  return b;
}
const Bytes kRet = {0xC3};
constexpr AreaEntry kCode = {0, DA_CODE, 4096};
constexpr AreaEntry kData = {1, 1, 4096};

TEST_F(AppDownload, CodeBlocksOutsideTheirAreaRefuseTheRequestBeforeAnyIsCopied) {
  struct Case {
    const char* what;
    Bytes second;
  } cases[] = {
      {"past the end", Block(1, 4090, Bytes(16, 0xBB))},
      {"count beyond the data carried", Block(1, 0, Bytes(16, 0xBB), 4000)},
      {"offset beyond the area", Block(1, 0xFFFFFFF0u, Bytes(32, 0xBB))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start("");
    auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode, kData}),
                                         Container(0x82, Cat({Block(1, 0, Bytes(16, 0xAA)), c.second})),
                                         Container(0x86, FinishRef(0x62, 0, 0))}));
    EXPECT_EQ(ERR_PARAMETER, Result(reply, 2));
    EXPECT_EQ(ERR_APP_NOT_FINISHED, Result(reply, 6));
    ASSERT_NE(nullptr, m_pApp->apArea[1].get());
    EXPECT_EQ(Bytes(4096, 0), Bytes(m_pApp->apArea[1].get(), m_pApp->apArea[1].get() + 4096)) << "nothing written";
    EXPECT_NE(0u, m_pApp->ulOperatingState & PLC_STATE_EXCEPTION);
    EXPECT_EQ(0u, m_pApp->ulOperatingState & (PLC_STATE_DOWNLOAD | PLC_STATE_PROGRAM_LOADED));
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, ExternalCellOutsideItsAreaIsNotWritten) {
  Start("");
  auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode, kData}),
                                       Container(0x85, Reference(1, 4094, 9, 2, "dltest_ext")),
                                       Container(0x86, FinishRef(0x62, 0, 0))}));
  const settgtest::Tag* ext = Find(reply, 0x85);
  ASSERT_NE(nullptr, ext);
  ASSERT_EQ(2u, ext->children.size());
  EXPECT_EQ(9u, settgtest::U32At(ext->children[0].content, 0));
  EXPECT_EQ(static_cast<RTS_UI32>(ERR_FAILED), settgtest::U32At(ext->children[0].content, 4));
  EXPECT_EQ(1, settgtest::U16At(ext->children[1].content, 0));
  EXPECT_EQ(0, m_pApp->apArea[1].get()[4094]);
  EXPECT_EQ(0, m_pApp->apArea[1].get()[4095]);
  EXPECT_EQ(static_cast<RTS_UI32>(APP_EXCEPTION_UNRESOLVED_EXTERNALS), m_pApp->ulException);
  EXPECT_EQ(ERR_APP_NOT_FINISHED, Result(reply, 6));
  EXPECT_TRUE(std::find(g_log.texts.begin(), g_log.texts.end(),
                        "2/4/0/13 Invalid function area of function <extref>dltest_ext</extref>") != g_log.texts.end());
}

TEST_F(AppDownload, FinishReferencesAreCheckedBeforeAnythingRuns) {
  struct Case {
    const char* what;
    Bytes finish;
    int result;
  } cases[] = {
      {"no relocation", FinishRef(0x63, 1, 8), ERR_FAILED},
      {"relocation past the area", FinishRef(0x62, 0, 4096), ERR_FAILED},
      {"version past the area", Cat({FinishRef(0x62, 0, 0), FinishRef(0x63, 1, 4092)}), ERR_FAILED},
      {"link table index beyond the ten areas", Cat({FinishRef(0x62, 0, 0), LinkEntry(0x10000000, 10)}),
       ERR_PARAMETER},
      {"version inside", Cat({FinishRef(0x62, 0, 0), FinishRef(0x63, 1, 8)}), ERR_OK},
  };
  static const RTS_UI8 kVersion[8] = {3, 0, 4, 0, 3, 0, 0x15, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start("");
    // A global init of an earlier program is not called: this code has none.
    m_pApp->pfGlobalInit = 0x1234;
    auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode, kData}),
                                         Container(0x82, Block(0, 0, kRet)), Container(0x86, c.finish)}));
    EXPECT_EQ(c.result, Result(reply, 6));
    if (c.result == ERR_OK) {
      EXPECT_EQ(0u, m_pApp->pfGlobalInit);
    }
    RTS_UI8* pData = m_pApp->apArea[1].get();
    EXPECT_EQ(c.result == ERR_OK, memcmp(pData + 8, kVersion, 8) == 0);
    EXPECT_EQ(0, pData[4092]);
    EXPECT_EQ(c.result == ERR_OK ? PLC_STATE_PROGRAM_LOADED : 0u, m_pApp->ulOperatingState);
    EXPECT_EQ(c.result == ERR_OK ? 1 : 0, g_events[EVT_DownloadDone]);
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, StoreOnlyAllocatesAndCopiesNothing) {
  Start("[CmpApp]\nBootproject.StoreOnlyOnDownload=1\n");
  auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode, kData}),
                                       Container(0x82, Block(0, 0, kRet)), Container(0x86, FinishRef(0x62, 0, 0))}));
  const settgtest::Tag* areas = Find(reply, 1);
  ASSERT_NE(nullptr, areas);
  EXPECT_EQ(Bytes({2, 0, 0, 0, 0, 0, 0, 0}), areas->content) << "count, two results, fill";
  EXPECT_EQ(0, Result(reply, 2));
  EXPECT_EQ(0, Result(reply, 6));
  EXPECT_EQ(nullptr, m_pApp->apArea[0].get());
  EXPECT_EQ(PLC_STATE_BOOTPROJECT_VALID, m_pApp->ulOperatingState)
      << "nothing loaded but recorded as the boot project; the store-only bit gone with the finish";
}

// Online change: the functions the finish brings, recorded.
APPLICATION* g_pApp = nullptr;
bool g_bCycleStarts = false;
void Before(void*) { g_calls.push_back("before"); }
void Repeatable(void*) {
  g_calls.push_back("repeatable");
  // An IEC task cycle begins meanwhile, a millisecond goes by.
  if (g_bCycleStarts) {
    SysCpuTestAndSet(&g_pApp->ulConsistency, 0);
    host::vclockAdvance(1);
  }
}
void Copy(void*) { g_calls.push_back("copy"); }
void Last(void*) { g_calls.push_back("last"); }

// Code area: the relocation (ret), then the trampolines.
Bytes ChangeCode() {
  return Container(0x82, Cat({Block(0, 0, kRet), Block(0, 16, Trampoline(Before)), Block(0, 32, Trampoline(Repeatable)),
                              Block(0, 48, Trampoline(Copy)), Block(0, 64, Trampoline(Last))}));
}

TEST_F(AppDownload, OnlineChangeRunsTheRepeatableFunctionOnceBeforeTheCopy) {
  for (bool bCycles : {false, true}) {
    SCOPED_TRACE(bCycles ? "cycles begin all the time" : "no cycle begins");
    Start("[CmpApp]\nWaitForTaskGapTimeout=200\n");
    g_pApp = m_pApp;
    g_bCycleStarts = bCycles;
    // The download before: the same code, without the online-change functions.
    Bytes code = ChangeCode();
    auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode, {1, 1 | DA_KEEP, 4096}}), code,
                                         Container(0x86, FinishRef(0x62, 0, 0))}));
    ASSERT_EQ(0, Result(reply, 6));
    // The cell of the last function holds its trampoline.
    RTS_UI32 ulLast = static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(m_pApp->apArea[0].get() + 64));
    memcpy(m_pApp->apArea[1].get() + 100, &ulLast, 4);
    g_calls.clear();
    reply = Call(APP_SRV_ONLINE_CHANGE,
                 Cat({Identity(kSession), Areas({kCode, {1, 1 | DA_KEEP, 4096}}), code,
                      Container(0x86, Cat({FinishRef(0x62, 0, 0), FinishRef(0x6c, 0, 16), FinishRef(0x6d, 0, 32),
                                           FinishRef(0x60, 0, 48), FinishRef(0x64, 1, 100)}))}));
    EXPECT_EQ(0, Result(reply, 6));
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ("before", g_calls.front());
    std::vector<std::string> tail(g_calls.end() - std::min<size_t>(g_calls.size(), 5), g_calls.end());
    if (!bCycles) {
      EXPECT_EQ((std::vector<std::string>{"before", "repeatable", "enter", "copy", "last", "leave"}), g_calls);
    } else {
      // Tried (run, section taken, cycle seen, section left) until the time-out, then once more inside.
      EXPECT_EQ((std::vector<std::string>{"enter", "repeatable", "copy", "last", "leave"}), tail);
      size_t nTries = std::count(g_calls.begin(), g_calls.end(), std::string("repeatable")) - 1;
      EXPECT_GE(nTries, static_cast<size_t>(200 * sysClkRateGet() / 1000)) << "a tick per try for 200 ms";
      EXPECT_EQ(std::vector<std::string>({"repeatable", "enter", "leave"}),
                std::vector<std::string>(g_calls.begin() + 1, g_calls.begin() + 4));
    }
    EXPECT_EQ(1, g_events[EVT_PrepareOnlineChange]);
    EXPECT_EQ(1, g_events[EVT_CodeInitDone]);
    EXPECT_EQ(1, g_events[EVT_OnlineChangeDone]);
    EXPECT_EQ(PLC_STATE_PROGRAM_LOADED, m_pApp->ulOperatingState);
    EXPECT_EQ(0u, m_pApp->ulConsistency & 2) << "no section left open";
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, ConsistencySections) {
  Start("");
  InTask([&] {
    RTS_RESULT r = 99;
    RTS_HANDLE h = AppConsistencyCheckBegin(m_pApp, &r);
    EXPECT_EQ(ERR_OK, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, AppConsistencyCheckBegin(m_pApp, &r));
    EXPECT_EQ(ERR_DUPLICATE, r);
    EXPECT_EQ(RTS_INVALID_HANDLE, AppConsistencyCheckBegin(nullptr, &r));
    EXPECT_EQ(ERR_PARAMETER, r);
    EXPECT_EQ(0, AppConsistencyCheckEnd(h)) << "no cycle began";
    h = AppConsistencyCheckBegin(m_pApp, &r);
    SysCpuTestAndSet(&m_pApp->ulConsistency, 0);  // a cycle begins
    EXPECT_EQ(1, AppConsistencyCheckEnd(h));
    EXPECT_EQ(3, AppConsistencyCheckEnd(h));
    EXPECT_EQ(2, AppConsistencyCheckEnd(RTS_INVALID_HANDLE));
    EXPECT_EQ(2, AppConsistencyCheckEnd(nullptr));
    // All: only open sections count, and each is closed.
    EXPECT_EQ(0, AppConsistencyCheckAll());
    SysCpuTestAndSet(&m_pApp->ulConsistency, 0);
    EXPECT_EQ(0, AppConsistencyCheckAll()) << "no section open";
    AppConsistencyCheckBegin(m_pApp, &r);
    SysCpuTestAndSet(&m_pApp->ulConsistency, 0);
    EXPECT_EQ(1, AppConsistencyCheckAll());
    EXPECT_EQ(0u, m_pApp->ulConsistency);
  });
}

TEST_F(AppDownload, ApplicationLinksPointAtTheOtherApplicationsLinkTarget) {
  Start("");
  APPLICATION* pLib = nullptr;
  InTask([&] {
    pLib = AppCreateApplication("Lib", nullptr, nullptr);
    AppAddSessionId(pLib, 0x88, kChannel);
  });
  auto reply = Call(kSrvDownload, Cat({Identity(0x88), Areas({kCode}), Container(0x82, Block(0, 0, kRet)),
                                       Container(0x86, Cat({FinishRef(0x62, 0, 0), FinishRef(0x69, 0, 0x40)}))}));
  ASSERT_EQ(0, Result(reply, 6));
  EXPECT_EQ(0x40u, pLib->ulLinkOffset);
  EXPECT_EQ(1u, pLib->ulLinkFlags & 1);
  reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode}),
                                  Container(0x85, Cat({Reference(0, 16, 7, 3, "Lib"), Reference(0, 20, 8, 3, "Nope")})),
                                  Container(0x82, Block(0, 0, kRet)), Container(0x86, FinishRef(0x62, 0, 0))}));
  const settgtest::Tag* ext = Find(reply, 0x85);
  ASSERT_NE(nullptr, ext);
  ASSERT_EQ(3u, ext->children.size());
  EXPECT_EQ(2u, ext->children[0].id);
  EXPECT_EQ(0, settgtest::U16At(ext->children[0].content, 0));
  EXPECT_EQ(3u, ext->children[1].id) << "a missing application";
  EXPECT_EQ(8u, settgtest::U32At(ext->children[1].content, 0));
  EXPECT_NE(0u, settgtest::U32At(ext->children[1].content, 4));
  EXPECT_EQ(0, settgtest::U16At(ext->children[2].content, 0)) << "is no failed reference";
  RTS_UI32 ulCell = 0;
  memcpy(&ulCell, m_pApp->apArea[0].get() + 16, 4);
  EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(pLib->apArea[0].get())) + 0x40, ulCell);
  EXPECT_EQ(0, Result(reply, 6)) << "no exception";
}

// Tags of other ids go to whoever listens to EVT_OEMDownloadServiceTag.
RTS_RESULT g_oemResult = ERR_OK;
void OemTag(EventParam* p) {
  struct Rec {
    Ptr32<APPLICATION> pApp;
    RTS_UI32 ulChannelId, ulTagId;
    Ptr32<HEADER_TAG> pHeader;
    Ptr32<BINTAGREADER> pReader;
    Ptr32<BINTAGWRITER> pWriter;
    RTS_RESULT Result;
  }* r = static_cast<Rec*>(p->pParamData.get());
  RTS_UI8 ab[4] = {static_cast<RTS_UI8>(r->ulTagId), static_cast<RTS_UI8>(r->ulChannelId), 0, 0};
  BTagWriteSingleTag(r->pWriter.get(), 0x41, BTAG_ALIGN(4, 0), 0, ab, 4);
  r->Result = g_oemResult;
}

TEST_F(AppDownload, OtherTagsGoToTheServiceTagEvent) {
  Start("");
  RTS_HANDLE h = RTS_INVALID_HANDLE;
  InTask([&] {
    h = EventOpen(EVT_OEMDownloadServiceTag, CMPID_CmpApp, nullptr);
    EventRegisterCallbackFunction(h, OemTag, 0);
  });
  auto reply = Call(kSrvDownload, Cat({Identity(kSession), DataTag(0x55, 0, {1, 2, 3, 4})}));
  const settgtest::Tag* t = Find(reply, 0x41);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(0x55, t->content[0]);
  EXPECT_EQ(kChannel, t->content[1]);
  // A listener's failure fails the download: the application goes.
  g_oemResult = 5;
  reply = Call(kSrvDownload, Cat({Identity(kSession), DataTag(0x55, 0, {1, 2, 3, 4}), Areas({kCode}),
                                  Container(0x86, FinishRef(0x62, 0, 0))}));
  g_oemResult = ERR_OK;
  EXPECT_EQ(nullptr, Find(reply, 1)) << "later tags skipped";
  EXPECT_EQ(ERR_APP_NOT_FINISHED, Result(reply, 6));
  InTask([&] { EXPECT_EQ(nullptr, AppFindApplicationByName("Dl", nullptr)); });
  InTask([&] {
    EventUnregisterCallbackFunction(h, OemTag);
    EventClose(h);
  });
}

TEST_F(AppDownload, OnlineChangeOfAChangedBuildKeepsTheDataAndSwitchesToTheNewCode) {
  Start("");
  const Image& v1 = BuildOnce(KeptDesc(0), kSource);
  const Image& v2 = BuildOnce(KeptDesc(2), ChangedSource());
  g_extValue = 1;
  for (const Bytes& c : DownloadContents(v1, kSession)) Call(kSrvDownload, c);
  ASSERT_EQ(PLC_STATE_PROGRAM_LOADED, m_pApp->ulOperatingState);
  ASSERT_EQ(1u, Sym("init_calls"));
  RTS_UI8* pData = m_pApp->apArea[1].get();
  *At<RTS_UI32>(TestImage().symbols.at("data_word")) = 0x5000;  // the running data
  std::vector<Bytes> requests = OnlineChangeContents(v2, kSession, 1500);
  ASSERT_GE(requests.size(), 2u);
  std::vector<settgtest::Tag> reply;
  for (const Bytes& c : requests) reply = Call(kSrvOnlineChange, c);
  EXPECT_EQ(0, Result(reply, 6));
  EXPECT_EQ(PLC_STATE_PROGRAM_LOADED, m_pApp->ulOperatingState);
  EXPECT_EQ(pData, m_pApp->apArea[1].get()) << "the data stayed in place";
  EXPECT_NE(nullptr, m_pApp->apArea[2].get());
  EXPECT_EQ(1u, Sym("init_calls")) << "no init ran";
  EXPECT_EQ(0x5000u, Sym("data_word"));
  EXPECT_EQ(1, g_events[EVT_OnlineChangeDone]);
  // The global init is now the new build's, reading the kept data.
  InTask([&] { AppCallGlobalInit(m_pApp, 0); });
  EXPECT_EQ(11u, Sym("init_calls"));
  EXPECT_EQ(0x5000u + 1, Sym("ext_result"));
  RTS_UI32 ulInit = m_pApp->pfGlobalInit;
  EXPECT_GE(ulInit, static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(m_pApp->apArea[2].get())));
  EXPECT_LT(ulInit, static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(m_pApp->apArea[2].get())) +
                        m_pApp->aulAreaSize[2]);
}

TEST_F(AppDownload, OnlineChangeOfAnApplicationInExceptionIsDenied) {
  Start("");
  auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas({kCode}), Container(0x82, Block(0, 0, kRet)),
                                       Container(0x86, FinishRef(0x62, 0, 0))}));
  ASSERT_EQ(0, Result(reply, 6));
  InTask([&] { AppExceptionHandler(m_pApp, 0x10, nullptr); });
  g_log.texts.clear();
  reply = Call(kSrvOnlineChange, Cat({Identity(kSession), Areas({kCode}), Container(0x82, Block(0, 0, kRet)),
                                      Container(0x86, FinishRef(0x62, 0, 0))}));
  EXPECT_EQ(nullptr, Find(reply, 1));
  EXPECT_EQ(nullptr, Find(reply, 2));
  EXPECT_EQ(ERR_APP_NOT_FINISHED, Result(reply, 6));
  EXPECT_TRUE(std::find(g_log.texts.begin(), g_log.texts.end(),
                        "2/4/1/24 Online change denied. Application <app>Dl</app> is in exception state!") !=
              g_log.texts.end());
  EXPECT_EQ(0u, m_pApp->ulOperatingState & (PLC_STATE_ONLINE_CHANGE | PLC_STATE_DOWNLOAD));
  EXPECT_NE(0u, m_pApp->ulOperatingState & PLC_STATE_EXCEPTION) << "the application stays, in exception";
}

TEST_F(AppDownload, SettingsOfARequest) {
  struct Case {
    std::string cfg;
    int bOnlineChange;
    APP_DOWNLOAD_SETTINGS expected;
  } cases[] = {
      {"", 0, {0, 1, 0, 0, 0}},
      {"", 1, {0, 0, 0, 0, 0}},
      {"Bootproject.StoreOnlyOnDownload=1\nBootproject.CreateOnDownload=0\nBootproject.RunInFlash=1\n", 0,
       {1, 0, 1, 0, 0}},
      {"Bootproject.RetainMismatch.Init=1\n", 0, {0, 1, 0, 1, 0}},
      {"Bootproject.LoadWithRetainMismatch=0\nBootproject.RetainMismatch.Init=1\n", 0, {0, 1, 0, 0, 0}},
      {"Dl.FirstLoadInitRetains=1\n", 0, {0, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg);
    Start("[CmpApp]\n" + c.cfg);
    APP_DOWNLOAD_SETTINGS s;
    InTask([&] { AppDownloadReadSettings(&s, "Dl", c.bOnlineChange); });
    EXPECT_EQ(c.expected.bStoreOnlyOnDownload, s.bStoreOnlyOnDownload);
    EXPECT_EQ(c.expected.bCreateOnDownload, s.bCreateOnDownload);
    EXPECT_EQ(c.expected.bRunInFlash, s.bRunInFlash);
    EXPECT_EQ(c.expected.bLoadWithRetainMismatch, s.bLoadWithRetainMismatch);
    EXPECT_EQ(c.expected.bFirstLoadInitRetains, s.bFirstLoadInitRetains);
    TearDown();
    m_bStarted = false;
  }
}

TEST_F(AppDownload, ReplayEndsAtTheFirstUnresolvedExternal) {
  Start("");
  g_cm.extVersion = 0x11;
  settgtest::UserMgr().rightsResult = ERR_FAILED;  // a replay asks for no right
  std::vector<settgtest::Tag> reply;
  EXPECT_EQ(ERR_FAILED, Replay(DownloadContents(TestImage(), kSession)[0], &reply));
  const settgtest::Tag* ext = Find(reply, 0x85);
  ASSERT_NE(nullptr, ext);
  ASSERT_EQ(1u, ext->children.size()) << "the failure, no per-reference mark";
  EXPECT_EQ(1289u, settgtest::U32At(ext->children[0].content, 4));
  EXPECT_EQ(nullptr, Find(reply, 6)) << "ended before the finish";
  g_cm.extVersion = 0x10;
  InTask([&] { AppExitApplication(m_pApp, 0); });
  EXPECT_EQ(ERR_OK, Replay(DownloadContents(TestImage(), kSession)[0], &reply));
  EXPECT_EQ(0, Result(reply, 6));
  EXPECT_EQ(1u, Sym("init_calls"));
}

// The other two ways of switching the code, which no setting selects.
TEST_F(AppDownload, TaskGapWithoutTheSchedulersEventCopiesUnderTheExclusiveSection) {
  Start("");
  g_pApp = m_pApp;
  g_bCycleStarts = false;
  InTask([&] {
    ONLINE_CHANGE_CODE rec = {m_pApp, reinterpret_cast<RTS_VOID_FCTPTR>(Repeatable),
                              reinterpret_cast<RTS_VOID_FCTPTR>(Copy), nullptr, RTS_INVALID_HANDLE, APP_OC_PENDING};
    EXPECT_EQ(ERR_OK, CopyCodeInTaskGap(&rec, 0));
    EXPECT_EQ(nullptr, rec.pfRepeatable);
    rec.ulStatus = APP_OC_PENDING;
    EXPECT_EQ(ERR_OK, CopyCodeWithIntLock(&rec));
  });
  EXPECT_EQ((std::vector<std::string>{"repeatable", "enter", "copy", "leave", "copy"}), g_calls);
}

TEST_F(AppDownload, AShortAreaListEndsTheRequest) {
  Start("");
  Bytes list = Areas({kCode});
  list[4] = 3;  // three areas announced, one carried
  auto reply = Call(kSrvDownload, Cat({Identity(kSession), list, Container(0x82, Block(0, 0, kRet))}));
  EXPECT_EQ(nullptr, Find(reply, 1));
  EXPECT_EQ(nullptr, Find(reply, 2)) << "nothing after it is handled";
  EXPECT_EQ(nullptr, m_pApp->apArea[0].get());
}

// An area list that asks for more memory than the controller has free,
// each area small enough alone, is refused before any area is allocated,
// with one log line, each area answering "no memory".
TEST_F(AppDownload, AnAreaListAskingMoreThanTheMemoryIsRefusedBeforeAnyArea) {
  Start("");
  const uint32_t ulEach = static_cast<uint32_t>(std::min<size_t>(lowmem::heapFree() / 5, 0xFFFFFFF0u));
  std::vector<AreaEntry> v;
  for (uint16_t i = 0; i < 12; i++) v.push_back({static_cast<uint16_t>(i % APP_NUM_OF_AREAS), 1, ulEach});
  auto reply = Call(kSrvDownload, Cat({Identity(kSession), Areas(v), Container(0x82, Block(0, 0, kRet))}));
  // Each area answers "no memory" in the list's result.
  const settgtest::Tag* pResult = Find(reply, 1);
  ASSERT_NE(nullptr, pResult);
  ASSERT_EQ(12, settgtest::U16At(pResult->content, 0));
  for (size_t i = 0; i < 12; i++) EXPECT_EQ(ERR_NOMEMORY, settgtest::U16At(pResult->content, 2 + 2 * i)) << i;
  for (int i = 0; i < APP_NUM_OF_AREAS; i++) EXPECT_EQ(nullptr, m_pApp->apArea[i].get()) << i;
  EXPECT_NE(0u, m_pApp->ulOperatingState & PLC_STATE_EXCEPTION);
  EXPECT_EQ(1, std::count_if(g_log.texts.begin(), g_log.texts.end(), [](const std::string& t) {
              return t.find("Download refused: the 12 areas of <app>") != std::string::npos;
            }));
}

// A copy whose exclusive section cannot be entered fails and leaves no
// consistency section open behind it.
TEST_F(AppDownload, RefusedExclusiveSectionLeavesNoSectionOpen) {
  Start("");
  g_pApp = m_pApp;
  g_bCycleStarts = false;
  g_iecTask.rEnter = ERR_TIMEOUT;
  InTask([&] {
    ONLINE_CHANGE_CODE rec = {m_pApp, reinterpret_cast<RTS_VOID_FCTPTR>(Repeatable),
                              reinterpret_cast<RTS_VOID_FCTPTR>(Copy), nullptr, RTS_INVALID_HANDLE, APP_OC_PENDING};
    EXPECT_EQ(ERR_TIMEOUT, CopyCodeWithSemaphore(&rec));
  });
  EXPECT_EQ((std::vector<std::string>{"repeatable", "enter", "enter"}), g_calls) << "no copy";
  EXPECT_EQ(0u, m_pApp->ulConsistency);
}

TEST_F(AppDownload, BootProjectRecordsStartWithTheServiceAndTheSession) {
  Start("");
  RTS_UI32 ulSize = 0;
  InTask([&] {
    BINTAGWRITER w;
    BTagWriterInit(&w, m_buf, 256);
    ASSERT_EQ(ERR_OK, AppGenerateAppIDService(&w, m_pApp, nullptr, kSrvDownload, 0x4321));
    RTS_UI8* p = nullptr;
    ASSERT_EQ(ERR_OK, BTagWriterFinishService(&w, &p, &ulSize));
  });
  std::vector<RTS_UI8> rec(m_buf, m_buf + ulSize);
  ASSERT_GE(rec.size(), 20u);
  EXPECT_EQ(0xCD55, settgtest::U16At(rec, 0));
  EXPECT_EQ(APP_SRV_GROUP, settgtest::U16At(rec, 4));
  EXPECT_EQ(kSrvDownload, settgtest::U16At(rec, 6));
  EXPECT_EQ(0u, settgtest::U32At(rec, 8)) << "no session in the header";
  EXPECT_EQ(ulSize - 20, settgtest::U32At(rec, 12));
  auto tags = settgtest::ParseReply(std::vector<RTS_UI8>(rec.begin() + 20, rec.end()));
  ASSERT_EQ(1u, tags.size());
  EXPECT_EQ(0u, tags[0].id);
  EXPECT_EQ(0x4321u, settgtest::U32At(tags[0].content, 0));
}

}  // namespace
