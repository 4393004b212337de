// Boot projects on a test card: a download is recorded and registered,
// and a restart on the same card replays it; corrupt files are refused;
// the guard keeps a boot project whose load crashed from loading again;
// the list stays without gaps; deletion follows the boot-project name;
// the services check the right to modify; service 35 writes the boot
// project of a running application from its memory. Doubles of the
// component manager, the IEC task manager, the target and the logger.
#include "CmpAppBootproject.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "AppCMDouble.h"
#include "AppLogDouble.h"
#include "CM.h"
#include "CmpAppDownload.h"
#include "CmpAppLifeCycle.h"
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
#include "SysTarget.h"
#include "SysTime.h"
#include "TestCM.h"
#include "card.h"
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

RTS_UI32 g_extValue = 5;
void ExtFunction(void* p) { memcpy(p, &g_extValue, sizeof g_extValue); }
void EmptyFun(void*) {}

struct CMDouble final : public appcm::VetoCM {
  RTS_RESULT ICMGetAPI3(const char* pszName, RTS_VOID_FCTPTR* ppf, int, RTS_UI32*, RTS_UI32*) override {
    std::string n(pszName);
    *ppf = n == "bptest_ext" ? reinterpret_cast<RTS_VOID_FCTPTR>(ExtFunction)
           : n == "empty_fun" ? reinterpret_cast<RTS_VOID_FCTPTR>(EmptyFun)
                              : nullptr;
    return *ppf != nullptr ? ERR_OK : ERR_FAILED;
  }
};
CMDouble g_cm;
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

struct IecTaskStub : public CmpStubObject<ICmpIecTask, ITFID_ICmpIecTask> {
  CMP_STUBS(CMPIECTASK_API)
};
struct IecTaskDouble final : public IecTaskStub {
  RTS_RESULT IIecTaskEnterExclusiveSection2(APPLICATION*) override { return ERR_OK; }
  RTS_RESULT IIecTaskLeaveExclusiveSection2(APPLICATION*) override { return ERR_OK; }
  RTS_RESULT IIecFreeTasks(APPLICATION*) override { return ERR_OK; }
};
IecTaskDouble g_iecTask;
IBase* CreateIecTask(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpIecTask*>(&g_iecTask);
}

// The controller's target id is the builder's default.
struct TargetStub : public CmpStubObject<ISysTarget, ITFID_ISysTarget> {
  CMP_STUBS(SYSTARGET_API)
};
struct TargetDouble final : public TargetStub {
  RTS_RESULT ISysTargetGetId(RTS_UI32* pul) override {
    *pul = kDefaultTargetId;
    return ERR_OK;
  }
};
TargetDouble g_target;
IBase* CreateTarget(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ISysTarget*>(&g_target);
}

// Initialises a word from an external and counts its runs; big lies in
// the data area, which then no longer fits one boot-project record.
const char* kSource =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(bptest_ext);\n"
    "uint32_t init_calls;\n"
    "uint32_t data_word = 0x1234;\n"
    "uint32_t ext_result;\n"
    "uint8_t big[BIG] = {1};\n"
    "void bp_init(void) {\n"
    "  struct { uint32_t v; } r = {0};\n"
    "  init_calls++;\n"
    "  TALO4_CALL(bptest_ext, &r);\n"
    "  ext_result = r.v + data_word + big[0];\n"
    "}\n";
const char* kDesc =
    "application Dl\n"
    "area 0 code\n"
    "area 1 data\n"
    "source bp.c\n"
    "external bptest_ext 0 0x10\n"
    "init bp_init\n";

const Image& BuildImage(int iBig) {
  static std::map<int, Image> s_built;
  auto it = s_built.find(iBig);
  if (it != s_built.end()) return it->second;
  Image& img = s_built[iBig];
  char tmpl[] = "/tmp/bptest.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/bp.c") << "#define BIG " << iBig << "\n" << kSource;
  AppDesc d;
  std::string err;
  EXPECT_TRUE(ParseDesc(kDesc, dir, &d, &err)) << err;
  EXPECT_TRUE(Build(d, {}, &img, &err)) << err;
  std::filesystem::remove_all(dir);
  return img;
}
const Image& SmallImage() { return BuildImage(4); }
const Image& BigImage() { return BuildImage(200000); }

constexpr RTS_UI32 kSession = 0x77;
constexpr RTS_UI32 kChannel = 3;
const char kCfg[] = "[CmpApp]\nBootproject.StoreOnlyOnDownload=0\n";

// The card of the test, by its host path.
std::string g_card;
bool Exists(const std::string& name) { return std::filesystem::exists(g_card + "/" + name); }
Bytes Cat2(const Bytes& a, const Bytes& b) {
  Bytes c = a;
  c.insert(c.end(), b.begin(), b.end());
  return c;
}
std::string File(const std::string& name) {
  std::ifstream f(g_card + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void Put(const std::string& name, const std::string& text) {
  std::ofstream(g_card + "/" + name, std::ios::binary | std::ios::trunc) << text;
}
std::string Cfg() { return File("QSYSTEM/talo4.cfg"); }

// The runtime of the application manager on the test card, started and
// stopped as the controller does; a restart keeps the card.
class Runtime {
 public:
  void Boot(bool bInitTasks = true) {
    testcm::Reset();
    settgtest::AddDoubles(true);
    settgtest::UserMgr().rightsResult = ERR_OK;
    testcm::AddClass(CLASSID_CCM, CreateCM);
    testcm::AddClass(CLASSID_CCmpLog, CreateLog);
    testcm::AddClass(CLASSID_CCmpIecTask, CreateIecTask);
    testcm::AddClass(CLASSID_CSysTarget, CreateTarget);
    g_log.texts.clear();
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, SysCpuHandling__Entry, SysInt__Entry, SysTime__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry, CmpApp__Entry}));
    InTask([&] {
      testcm::StartUp(SettgSetDatabaseName, CH_INIT3);
      m_buf = static_cast<RTS_UI8*>(SysMemAllocData("test", 2 * kBufSize, nullptr));
    });
    m_bUp = true;
    if (bInitTasks) InitTasks();
  }
  void InitTasks() {
    InTask([] { testcm::CallHook(CH_INIT_TASKS); });
  }
  void Shutdown() {
    if (!m_bUp) return;
    InTask([&] {
      SysMemFreeData("test", m_buf);
      testcm::CallHook(CH_EXIT_COMM, 0, 0, true);
      testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
    m_bUp = false;
  }
  ~Runtime() { Shutdown(); }

  APPLICATION* App(const char* pszName = "Dl") {
    APPLICATION* p = nullptr;
    InTask([&] { p = AppFindApplicationByName(pszName, nullptr); });
    return p;
  }
  APPLICATION* Create(const char* pszName = "Dl") {
    APPLICATION* p = nullptr;
    InTask([&] {
      p = AppCreateApplication(pszName, nullptr, nullptr);
      AppAddSessionId(p, kSession, kChannel);
    });
    return p;
  }
  // One request of group 2 through the dispatch; the reply's tags.
  std::vector<settgtest::Tag> Call(RTS_UI16 usService, const Bytes& content) {
    EXPECT_LE(content.size(), kBufSize);
    memcpy(m_buf, content.data(), content.size());
    HEADER_TAG h = {};
    h.usProtocolId = BTAG_PROTOCOL_SERVICE;
    h.usHeaderSize = 16;
    h.usServiceGroup = APP_SRV_GROUP;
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
  std::vector<settgtest::Tag> Download(const Image& img) {
    std::vector<settgtest::Tag> last;
    for (const Bytes& c : DownloadContents(img, kSession, 4096)) last = Call(kSrvDownload, c);
    return last;
  }
  RTS_UI32 Sym(const Image& img, const std::string& name, const char* pszApp = "Dl") {
    const Ref& r = img.symbols.at(name);
    APPLICATION* p = App(pszApp);
    if (p == nullptr || p->apArea[r.area].get() == nullptr) return 0xDEADBEEF;
    RTS_UI32 v;
    memcpy(&v, p->apArea[r.area].get() + r.offset, sizeof v);
    return v;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& t : g_log.texts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }

  static constexpr size_t kBufSize = 64 * 1024;
  RTS_UI8* m_buf = nullptr;
  bool m_bUp = false;
};

class AppBootproject : public ::testing::Test {
 protected:
  void SetUp() override { g_cm.Clear(); }
  void NewCard(const std::string& cfg = kCfg) {
    g_card = settgtest::NewCard();
    Put("QSYSTEM/talo4.cfg", cfg);
  }
  // A restart on the same card: the settings file as the last run left it.
  void Restart(bool bInitTasks = true) {
    m_rt.Shutdown();
    m_rt.Boot(bInitTasks);
  }
  // Puts a boot project of the builder on the card and registers it.
  void PutBuilderBootproject(const Image& img, const BootOptions& opt, bool bStart) {
    Bytes app = BootProject(img, opt);
    Put("Dl.app", std::string(app.begin(), app.end()));
    Bytes crc = CrcFile(app, "Dl");
    Put("Dl.crc", std::string(crc.begin(), crc.end()));
    Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Dl", bStart));
  }
  Runtime m_rt;
};

int Result(const std::vector<settgtest::Tag>& tags, RTS_UI32 id) {
  for (const settgtest::Tag& t : tags)
    if (t.id == id && t.content.size() >= 2) return settgtest::U16At(t.content, 0);
  return -1;
}

Bytes FileBytes(const std::string& name) {
  std::string s = File(name);
  return Bytes(s.begin(), s.end());
}

// ---- recording and replay ----

TEST_F(AppBootproject, DownloadIsRecordedRegisteredAndReplayedAtTheNextStart) {
  NewCard();
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  auto reply = m_rt.Download(SmallImage());
  ASSERT_EQ(0, Result(reply, 6));
  EXPECT_NE(0u, m_rt.App()->ulOperatingState & PLC_STATE_BOOTPROJECT_VALID);
  ASSERT_TRUE(Exists("Dl.app"));
  EXPECT_FALSE(Exists("Dl.ap_"));
  Bytes app = FileBytes("Dl.app");
  EXPECT_EQ(CrcFile(app, "Dl"), FileBytes("Dl.crc")) << "the CRC file of the standard CRC-32";
  std::string dump = DumpBootProject(app);
  EXPECT_NE(std::string::npos, dump.find("Dl")) << dump;
  EXPECT_NE(std::string::npos, Cfg().find("Application.1=Dl")) << Cfg();

  // Nothing writes the start setting; with it the next start runs the application.
  Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Dl", true));
  Restart();
  APPLICATION* pApp = m_rt.App();
  ASSERT_NE(nullptr, pApp) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(static_cast<RTS_UI32>(AS_RUN), pApp->ulState);
  EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_BOOTPROJECT_VALID);
  EXPECT_EQ(0, AppNumOfSessions(pApp)) << "the replay's sessions are gone";
  EXPECT_EQ(1u, m_rt.Sym(SmallImage(), "init_calls"));
  EXPECT_EQ(0x1234u + 5 + 1, m_rt.Sym(SmallImage(), "ext_result")) << "linked and relocated anew";
  EXPECT_TRUE(m_rt.Logged("Bootproject of application <app>Dl</app> loaded"));
  EXPECT_TRUE(m_rt.Logged("Application <app>Dl</app> started"));
  // Without the guard neither the load key nor a file name changed.
  EXPECT_EQ(std::string::npos, Cfg().find("Dl.Load")) << Cfg();
  EXPECT_TRUE(Exists("Dl.app"));
  EXPECT_FALSE(Exists("Dl.err"));
}

TEST_F(AppBootproject, BootprojectOfTheBuilderLoadsAndStaysStoppedWithoutTheStartSetting) {
  NewCard();
  BootOptions opt;
  opt.maxBytes = 2048;
  PutBuilderBootproject(SmallImage(), opt, false);
  m_rt.Boot();
  APPLICATION* pApp = m_rt.App();
  ASSERT_NE(nullptr, pApp) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(static_cast<RTS_UI32>(AS_STOP), pApp->ulState);
  EXPECT_EQ(1u, m_rt.Sym(SmallImage(), "init_calls"));
  EXPECT_TRUE(m_rt.Logged("Application <app>Dl</app> denied to start <source>setting</source>"));
}

TEST_F(AppBootproject, CorruptBootprojectsAreNotLoaded) {
  struct Case {
    const char* what;
    uint32_t targetId;
    bool flipByte, dropCrc;
    std::string text;
    bool zeroCrc = false;  // a checksum file of zeros, without its CRC tag
  } cases[] = {
      {"wrong CRC", kDefaultTargetId, true, false, "2/4/1/14 Bootproject <boot>Dl</boot> corrupt. CRC mismatch"},
      {"CRC file without a CRC", kDefaultTargetId, true, false,
       "2/4/1/14 Bootproject <boot>Dl</boot> corrupt. CRC mismatch", true},
      {"missing CRC file", kDefaultTargetId, false, true,
       "/14 Bootproject <boot>Dl</boot> corrupt. CRC File is not valid"},
      {"other target", 0x10030099, false, false,
       "2/4/33/37 TargetID mismatch: targetid=<targetid>268632194</targetid>, bootid=<bootid>268632217</bootid>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewCard();
    BootOptions opt;
    opt.targetId = c.targetId;
    PutBuilderBootproject(SmallImage(), opt, true);
    if (c.flipByte) {
      std::string app = File("Dl.app");
      app[app.size() - 5] ^= 0x40;
      Put("Dl.app", app);
    }
    if (c.dropCrc) std::filesystem::remove(g_card + "/Dl.crc");
    if (c.zeroCrc) Put("Dl.crc", std::string(16, '\0'));
    m_rt.Boot(false);
    RTS_RESULT r = 99;
    InTask([&] { r = AppLoadBootproject("Dl", nullptr); });
    EXPECT_EQ(c.targetId != kDefaultTargetId ? APP_TARGET_ID_MISMATCH : ERR_FAILED, r);
    EXPECT_EQ(nullptr, m_rt.App());
    EXPECT_TRUE(m_rt.Logged(c.text)) << ::testing::PrintToString(g_log.texts);
    m_rt.Shutdown();
  }
}

TEST_F(AppBootproject, LoadFlagAcceptsARetainMismatchAndTheCrcFileIsWrittenAnew) {
  NewCard();
  PutBuilderBootproject(SmallImage(), BootOptions(), false);
  std::string crc = File("Dl.crc");
  Bytes flags = DataTag(0xD32, 0, {1});
  Put("Dl.crc", crc + std::string(flags.begin(), flags.end()));
  m_rt.Boot();
  APPLICATION* pApp = m_rt.App();
  ASSERT_NE(nullptr, pApp) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(1, pApp->bRetainMismatchAccepted);
  EXPECT_EQ(crc, File("Dl.crc")) << "only the CRC tag is left";
}

// The older form: a header tag 0xB30 {0, 0, name}, then each request
// behind its session and its length.
TEST_F(AppBootproject, BootprojectOfTheOlderFormIsReplayed) {
  NewCard();
  const Image& img = SmallImage();
  constexpr uint32_t kOld = 0x5151;
  Bytes h;
  PutU32(h, 0);
  PutU32(h, 0);
  PutStr(h, "Dl");
  Bytes file = DataTag(0xB30, 0, h);
  auto record = [&](uint32_t session, const Bytes& frame) {
    PutU32(file, session);
    PutU32(file, static_cast<uint32_t>(frame.size()));
    file.insert(file.end(), frame.begin(), frame.end());
  };
  record(0, Frame(APP_SRV_GROUP, 3, 0, CreateContent("Dl")));
  for (const Bytes& c : DownloadContents(img, kOld, 2048)) record(kOld, Frame(APP_SRV_GROUP, kSrvDownload, 0, c));
  Put("Dl.app", std::string(file.begin(), file.end()));
  Bytes crc = CrcFile(file, "Dl");
  Put("Dl.crc", std::string(crc.begin(), crc.end()));
  Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Dl", false));
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(1u, m_rt.Sym(img, "init_calls"));
}

// A boot project of a child of Dl without a program: its header names
// the parent and the parent's GUIDs.
Bytes ChildBootproject(const Image& parent, bool bMatching) {
  Bytes name, parentName, guids, v;
  PutStr(name, "Child");
  PutStr(parentName, "Dl");
  guids.insert(guids.end(), parent.codeGuid.b, parent.codeGuid.b + 16);
  guids.insert(guids.end(), parent.dataGuid.b, parent.dataGuid.b + 16);
  if (!bMatching) guids[0] ^= 1;
  Bytes hdr = DataTag(0x70, 0, name);
  PutU32(v, 0);
  for (const Bytes& t : {DataTag(0x71, 0, Bytes(32, 0)), DataTag(0x74, 0, v), DataTag(0x72, 0, parentName),
                         DataTag(0x73, 0, guids)})
    hdr.insert(hdr.end(), t.begin(), t.end());
  v.clear();
  PutU32(v, kDefaultTargetId);
  Bytes target = DataTag(0x75, 0, v);
  hdr.insert(hdr.end(), target.begin(), target.end());
  Bytes file = Container(0x81, hdr);
  Bytes create = Container(0x81, Cat2(DataTag(0x10, 2, name), DataTag(0x12, 2, parentName)));
  Bytes empty = DataTag(0x11, 0, {});
  create.insert(create.end(), empty.begin(), empty.end());
  Bytes frame = Frame(APP_SRV_GROUP, 3, 0, create);
  file.insert(file.end(), frame.begin(), frame.end());
  return file;
}

TEST_F(AppBootproject, ChildLoadsItsParentFirstAndNeedsItsGuids) {
  for (bool bMatching : {true, false}) {
    SCOPED_TRACE(bMatching ? "matching" : "other parent");
    NewCard();
    Bytes child = ChildBootproject(SmallImage(), bMatching);
    Put("Child.app", std::string(child.begin(), child.end()));
    Bytes crc = CrcFile(child, "Child");
    Put("Child.crc", std::string(crc.begin(), crc.end()));
    Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Child", false));
    PutBuilderBootproject(SmallImage(), BootOptions(), false);
    m_rt.Boot();
    ASSERT_NE(nullptr, m_rt.App("Dl")) << "loaded for its child";
    APPLICATION* pChild = m_rt.App("Child");
    if (bMatching) {
      // Past the parent's check the child is replayed; holding no program,
      // it is not reported loaded.
      EXPECT_EQ(nullptr, pChild);
      EXPECT_FALSE(m_rt.Logged("Parent bootproject does not match")) << ::testing::PrintToString(g_log.texts);
      EXPECT_TRUE(m_rt.Logged("2/4/1/50 Bootproject of application <app>Child</app> not loaded: it holds no "
                              "complete download"))
          << ::testing::PrintToString(g_log.texts);
      EXPECT_FALSE(m_rt.Logged("Bootproject of application <app>Child</app> loaded"));
    } else {
      EXPECT_EQ(nullptr, pChild);
      EXPECT_TRUE(m_rt.Logged("Parent bootproject does not match to child: parent=<parentapp>Dl</parentapp>, "
                              "child=<childapp>Child</childapp>"))
          << ::testing::PrintToString(g_log.texts);
    }
    m_rt.Shutdown();
  }
}

// ---- a boot project is put in place whole ----

Bytes AppTag();  // the create-boot-project request's first tag, below

TEST_F(AppBootproject, ADownloadWhoseClientLeavesIsEndedAndThePreviousBootprojectStays) {
  NewCard();
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  std::string before = File("Dl.app"), crcBefore = File("Dl.crc");
  // A second download, cut after its first requests.
  std::vector<Bytes> parts = DownloadContents(BigImage(), kSession, 4096);
  ASSERT_GT(parts.size(), 3u);
  for (size_t i = 0; i < 2; i++) m_rt.Call(kSrvDownload, parts[i]);
  ASSERT_NE(nullptr, m_rt.App());
  EXPECT_NE(0u, m_rt.App()->ulOperatingState & PLC_STATE_DOWNLOAD);
  EXPECT_TRUE(Exists("Dl.ap_")) << "written aside";
  EXPECT_EQ(before, File("Dl.app")) << "the boot project in place is untouched";
  InTask([] { AppLogoutApplicationHandler(kSession, nullptr); });
  EXPECT_EQ(nullptr, m_rt.App()) << "ended as a failed download ends";
  EXPECT_TRUE(m_rt.Logged("Download of application <app>Dl</app> ended: its client has gone"));
  EXPECT_FALSE(Exists("Dl.ap_"));
  EXPECT_EQ(before, File("Dl.app"));
  EXPECT_EQ(crcBefore, File("Dl.crc"));
  EXPECT_NE(std::string::npos, Cfg().find("Application.1=Dl")) << Cfg();

  // The next client's download is recorded on its own and replayed whole.
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(BigImage()), 6));
  Restart();
  ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
  EXPECT_GT(m_rt.App()->aulAreaSize[1], 200000u) << "the second download's application";
  EXPECT_EQ(1u, m_rt.Sym(BigImage(), "init_calls"));
}

TEST_F(AppBootproject, ACreateSeriesWhoseClientLeavesIsDiscardedAndTheBootprojectInPlaceStays) {
  NewCard();
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  std::string before = File("Dl.app");
  m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, AppTag());
  EXPECT_TRUE(Exists("Dl.ap_"));
  EXPECT_EQ(before, File("Dl.app"));
  InTask([] { AppLogoutApplicationHandler(kSession, nullptr); });
  ASSERT_NE(nullptr, m_rt.App()) << "the running application stays";
  EXPECT_EQ(0u, m_rt.App()->ulOperatingState & PLC_STATE_STORE_BOOTPROJECT);
  EXPECT_FALSE(Exists("Dl.ap_"));
  EXPECT_EQ(before, File("Dl.app"));
  EXPECT_TRUE(m_rt.Logged("Creating bootproject for application <app>Dl</app> ended: its client has gone"));
  Restart();
  ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
}

TEST_F(AppBootproject, AFailedCreateSeriesLeavesTheBootprojectInPlace) {
  NewCard();
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  std::string before = File("Dl.app"), crc = File("Dl.crc");
  // A code block of an area the application does not have fails the series.
  m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, AppTag());
  Bytes d;
  PutU16(d, 9);
  PutU32(d, 0);
  PutU32(d, 16);
  Bytes code = AppTag(), c82 = Container(0x82, Container(0xA0, DataTag(0x21, 2, d)));
  code.insert(code.end(), c82.begin(), c82.end());
  m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, code);
  Bytes fin = AppTag(), t86 = Container(0x86, {});
  fin.insert(fin.end(), t86.begin(), t86.end());
  EXPECT_EQ(ERR_APP_CREATE_BOOTPROJECT_FAILED, Result(m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, fin), 6));
  EXPECT_FALSE(Exists("Dl.ap_"));
  EXPECT_TRUE(m_rt.Logged("Creating bootproject for application <app>Dl</app> failed."));
  EXPECT_EQ(before, File("Dl.app"));
  EXPECT_EQ(crc, File("Dl.crc"));
  EXPECT_NE(std::string::npos, Cfg().find("Application.1=Dl")) << Cfg();
}

TEST_F(AppBootproject, ADownloadWhoseFinishFailsLeavesTheBootprojectInPlace) {
  NewCard();
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  std::string before = File("Dl.app");
  std::vector<Bytes> parts = DownloadContents(SmallImage(), kSession, 1024);
  ASSERT_GT(parts.size(), 1u);
  for (size_t i = 0; i + 1 < parts.size(); i++) m_rt.Call(kSrvDownload, parts[i]);
  // The finish names a relocation function past its area: the code
  // initialisation does not run.
  Bytes session, ref;
  PutU32(session, kSession);
  PutU16(ref, 0);
  PutU32(ref, 0xFFFF0);
  Bytes fin = Cat2(DataTag(0, 0, session), Container(0x86, DataTag(0x62, 2, ref)));
  EXPECT_NE(0, Result(m_rt.Call(kSrvDownload, fin), 6));
  EXPECT_FALSE(Exists("Dl.ap_"));
  EXPECT_EQ(before, File("Dl.app"));
  Restart();
  ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(1u, m_rt.Sym(SmallImage(), "init_calls"));
}

TEST_F(AppBootproject, AnOnlineChangeWhoseClientLeavesBeforeItChangedAnythingLeavesTheApplication) {
  NewCard();
  m_rt.Boot();
  APPLICATION* pApp = m_rt.Create();
  ASSERT_NE(nullptr, pApp);
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  Bytes session;
  PutU32(session, kSession);
  m_rt.Call(APP_SRV_ONLINE_CHANGE, DataTag(0, 0, session));
  EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_ONLINE_CHANGE);
  InTask([] { AppLogoutApplicationHandler(kSession, nullptr); });
  ASSERT_EQ(pApp, m_rt.App());
  EXPECT_EQ(0u, pApp->ulOperatingState & PLC_STATE_ONLINE_CHANGE);
  EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED);
  EXPECT_TRUE(m_rt.Logged("Online change of application <app>Dl</app> ended: its client has gone"));
}

TEST_F(AppBootproject, ALogoutWhileTheDownloadIsInAnotherSessionLeavesItRunning) {
  NewCard();
  m_rt.Boot();
  APPLICATION* pApp = m_rt.Create();
  ASSERT_NE(nullptr, pApp);
  InTask([&] { AppAddSessionId(pApp, kSession + 1, kChannel + 1); });
  std::vector<Bytes> parts = DownloadContents(SmallImage(), kSession, 1024);
  ASSERT_GT(parts.size(), 2u);
  m_rt.Call(kSrvDownload, parts[0]);
  InTask([] { AppLogoutApplicationHandler(kSession + 1, nullptr); });
  ASSERT_EQ(pApp, m_rt.App());
  for (size_t i = 1; i < parts.size(); i++) m_rt.Call(kSrvDownload, parts[i]);
  EXPECT_NE(0u, pApp->ulOperatingState & PLC_STATE_PROGRAM_LOADED);
  EXPECT_TRUE(Exists("Dl.app"));
}

// The card as a kill left it at each step of putting a new boot project
// in place: the previous one or the new one loads, never a mix.
TEST_F(AppBootproject, AKillWhilePuttingABootprojectInPlaceLeavesTheOldOrTheNewWhole) {
  Bytes oldApp = BootProject(SmallImage(), BootOptions()), newApp = BootProject(BigImage(), BootOptions());
  Bytes oldCrc = CrcFile(oldApp, "Dl"), newCrc = CrcFile(newApp, "Dl");
  auto str = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
  struct Case {
    const char* what;
    std::string app, crc, apTemp, crcTemp;
    bool bNew;
  } cases[] = {
      {"while written aside", str(oldApp), str(oldCrc), str(newApp).substr(0, 3000), "", false},
      {"its checksum aside", str(oldApp), str(oldCrc), str(newApp), str(newCrc), false},
      {"its checksum half written", str(oldApp), str(oldCrc), str(newApp), str(newCrc).substr(0, 3), false},
      {"in place, its checksum aside", str(newApp), str(oldCrc), "", str(newCrc), true},
      {"an old checksum aside", str(oldApp), str(oldCrc), "", str(newCrc), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewCard();
    Put("Dl.app", c.app);
    Put("Dl.crc", c.crc);
    if (!c.apTemp.empty()) Put("Dl.ap_", c.apTemp);
    if (!c.crcTemp.empty()) Put("Dl.cr_", c.crcTemp);
    Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Dl", false));
    m_rt.Boot();
    ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
    EXPECT_EQ(c.bNew, m_rt.App()->aulAreaSize[1] > 200000u);
    EXPECT_FALSE(Exists("Dl.ap_"));
    EXPECT_FALSE(Exists("Dl.cr_"));
    EXPECT_EQ(str(c.bNew ? newCrc : oldCrc), File("Dl.crc"));
    m_rt.Shutdown();
  }
}

TEST_F(AppBootproject, AReplayThatCannotRunARecordFailsTheLoad) {
  NewCard();
  BootOptions opt;
  Bytes app = BootProject(SmallImage(), opt);
  // The header names another session than the records carry: as when a
  // second client's download was appended to a first one's file.
  const uint8_t s[4] = {0x42, 0x4F, 0x4F, 0x4B};
  auto it = std::search(app.begin(), app.end(), s, s + 4);
  ASSERT_NE(app.end(), it);
  *it ^= 1;
  Put("Dl.app", std::string(app.begin(), app.end()));
  Bytes crc = CrcFile(app, "Dl");
  Put("Dl.crc", std::string(crc.begin(), crc.end()));
  Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Dl", true));
  m_rt.Boot();
  EXPECT_EQ(nullptr, m_rt.App());
  EXPECT_TRUE(m_rt.Logged("Bootproject of application <app>Dl</app> not loaded: a recorded request (group 2, "
                          "service 5) failed with 1282"))
      << ::testing::PrintToString(g_log.texts);
  EXPECT_TRUE(m_rt.Logged("Loading bootproject <boot>Dl</boot> failed"));
  EXPECT_FALSE(m_rt.Logged("Bootproject of application <app>Dl</app> loaded"));
  EXPECT_FALSE(m_rt.Logged("Application <app>Dl</app> started"));
}

// The records of a boot project make an application of another name than
// the boot project's own: the load fails and leaves neither behind. A
// parent loaded for a child whose load fails stays: its own load was good.
TEST_F(AppBootproject, ALoadWhoseRecordsMakeAnotherApplicationFailsAndLeavesNothing) {
  NewCard();
  // The header names "Dl", the record that creates the application "Dm".
  Bytes app = BootProject(SmallImage(), BootOptions());
  const uint8_t name[3] = {'D', 'l', 0};
  auto it = std::search(app.begin(), app.end(), name, name + 3);
  ASSERT_NE(app.end(), it);
  it = std::search(it + 3, app.end(), name, name + 3);
  ASSERT_NE(app.end(), it);
  it[1] = 'm';
  ASSERT_NE(std::string::npos, DumpBootProject(app).find("create Dm"));
  Put("Dl.app", std::string(app.begin(), app.end()));
  Bytes crc = CrcFile(app, "Dl");
  Put("Dl.crc", std::string(crc.begin(), crc.end()));
  Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Dl", true));
  m_rt.Boot();
  EXPECT_EQ(nullptr, m_rt.App("Dm")) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(nullptr, m_rt.App("Dl"));
  EXPECT_TRUE(m_rt.Logged("Loading bootproject <boot>Dl</boot> failed")) << ::testing::PrintToString(g_log.texts);
  EXPECT_TRUE(m_rt.Logged("Application <app>Dl</app> not found to start"));
  InTask([] { EXPECT_EQ(nullptr, AppGetFirstApp(nullptr)); });
  m_rt.Shutdown();

  NewCard();
  Bytes child = ChildBootproject(SmallImage(), true);
  Put("Child.app", std::string(child.begin(), child.end()));
  crc = CrcFile(child, "Child");
  Put("Child.crc", std::string(crc.begin(), crc.end()));
  Bytes parent = BootProject(SmallImage(), BootOptions());
  Put("Dl.app", std::string(parent.begin(), parent.end()));
  crc = CrcFile(parent, "Dl");
  Put("Dl.crc", std::string(crc.begin(), crc.end()));
  Put("QSYSTEM/talo4.cfg", RegisterBootProject(Cfg(), "Child", false));
  m_rt.Boot();
  EXPECT_EQ(nullptr, m_rt.App("Child"));
  EXPECT_TRUE(m_rt.Logged("Loading bootproject <boot>Child</boot> failed")) << ::testing::PrintToString(g_log.texts);
  EXPECT_NE(nullptr, m_rt.App("Dl")) << "the parent loaded for it stays";
}

// ---- the guard against a load that crashes ----

// Listens to the preparation of a load and ends the process there.
void AbortOnLoad(EventParam*) { abort(); }

class AppBootprojectDeathTest : public AppBootproject {
 protected:
  // The first run records the boot project; the child of the death test
  // finds the card in the environment and crashes while loading it.
  void CrashWhileLoading(const std::string& cfg) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* pszCard = getenv("APPBP_CRASH_CARD");
    if (pszCard == nullptr) {
      NewCard(cfg);
      m_rt.Boot();
      ASSERT_NE(nullptr, m_rt.Create());
      ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
      m_rt.Shutdown();
      setenv("APPBP_CRASH_CARD", g_card.c_str(), 1);
    } else {
      g_card = pszCard;
      ASSERT_TRUE(host::cardSetRoot(pszCard));
    }
    EXPECT_EXIT(
        {
          m_rt.Boot(false);
          InTask([] {
            RTS_HANDLE h = EventOpen(EVT_PrepareLoadBootproject, CMPID_CmpApp, nullptr);
            EventRegisterCallbackFunction(h, AbortOnLoad, 0);
          });
          m_rt.InitTasks();
          _exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
    unsetenv("APPBP_CRASH_CARD");
  }
};

TEST_F(AppBootprojectDeathTest, RenamedBootprojectIsNotLoadedAfterACrash) {
  CrashWhileLoading(std::string(kCfg) + "Bootproject.InvalidateNever=0\nBootproject.InvalidateByRename=1\n");
  EXPECT_TRUE(Exists("Dl.err")) << "the load read the set-aside file";
  EXPECT_FALSE(Exists("Dl.app"));
  m_rt.Boot();
  EXPECT_EQ(nullptr, m_rt.App());
  EXPECT_FALSE(Exists("Dl.err"));
  EXPECT_FALSE(m_rt.Logged("ootproject")) << "nothing logged of the load: " << ::testing::PrintToString(g_log.texts);
}

TEST_F(AppBootprojectDeathTest, InvalidatedSettingDeniesTheLoadAfterACrash) {
  CrashWhileLoading(std::string(kCfg) + "Bootproject.InvalidateNever=0\nBootproject.InvalidateBySetting=1\n");
  EXPECT_NE(std::string::npos, Cfg().find("Dl.Load=0")) << Cfg();
  m_rt.Boot();
  EXPECT_EQ(nullptr, m_rt.App());
  EXPECT_TRUE(m_rt.Logged("2/1/1/25 Loading bootproject denied of <app>Dl</app> <source>setting</source>"))
      << ::testing::PrintToString(g_log.texts);
}

TEST_F(AppBootproject, GuardMarksTheBootprojectValidAgainAfterAGoodLoad) {
  NewCard(std::string(kCfg) + "Bootproject.InvalidateNever=0\nBootproject.InvalidateByRename=1\n"
          "Bootproject.InvalidateBySetting=1\n");
  PutBuilderBootproject(SmallImage(), BootOptions(), false);
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
  EXPECT_TRUE(Exists("Dl.app"));
  EXPECT_FALSE(Exists("Dl.err"));
  EXPECT_NE(std::string::npos, Cfg().find("Dl.Load=1")) << Cfg();
}

// ---- the list ----

TEST_F(AppBootproject, UnregisteringRenumbersWithoutGapsAndAFreedSlotIsReused) {
  NewCard();
  m_rt.Boot();
  InTask([] {
    for (const char* psz : {"A", "B", "C"}) EXPECT_EQ(ERR_OK, AppRegisterBootproject(psz));
    EXPECT_EQ(ERR_OK, AppRegisterBootproject("B")) << "already registered";
    EXPECT_EQ(ERR_OK, AppUnregisterBootproject("B"));
    EXPECT_EQ(ERR_NO_OBJECT, AppUnregisterBootproject("B"));
  });
  std::string cfg = Cfg();
  EXPECT_NE(std::string::npos, cfg.find("Application.1=A")) << cfg;
  EXPECT_NE(std::string::npos, cfg.find("Application.2=C")) << cfg;
  EXPECT_EQ(std::string::npos, cfg.find("Application.3")) << cfg;
  InTask([] {
    EXPECT_EQ(ERR_OK, AppRemoveBootprojectSettingsByIndex(1));
    EXPECT_EQ(ERR_NO_OBJECT, AppRemoveBootprojectSettingsByIndex(7));
    EXPECT_EQ(ERR_OK, AppRegisterBootproject("D"));
  });
  cfg = Cfg();
  EXPECT_NE(std::string::npos, cfg.find("Application.1=D")) << cfg;
  EXPECT_EQ(std::string::npos, cfg.find("Application.3")) << cfg;
}

TEST_F(AppBootproject, DeletionRemovesTheFilesOfTheBootprojectName) {
  NewCard(std::string(kCfg) + "Dl.Bootproject=Base\n");
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  ASSERT_TRUE(Exists("Base.app"));
  ASSERT_TRUE(Exists("Base.crc"));
  EXPECT_FALSE(Exists("Dl.app"));
  Put("Dl.boot.xml", "<x/>");
  InTask([&] { EXPECT_EQ(ERR_OK, AppDeleteBootproject(m_rt.App())); });
  EXPECT_FALSE(Exists("Base.app"));
  EXPECT_FALSE(Exists("Base.crc"));
  EXPECT_FALSE(Exists("Dl.boot.xml"));
  EXPECT_EQ(std::string::npos, Cfg().find("Application.1=Dl")) << Cfg();
  EXPECT_EQ(0u, m_rt.App()->ulOperatingState & PLC_STATE_BOOTPROJECT_VALID);
}

// ---- the services ----

Bytes Names(std::initializer_list<const char*> names) {
  Bytes tags;
  for (const char* psz : names) {
    Bytes n;
    if (psz[0] != '\0') PutStr(n, psz);
    Bytes t = DataTag(0x10, 2, n);
    tags.insert(tags.end(), t.begin(), t.end());
  }
  return Container(0x81, tags);
}

TEST_F(AppBootproject, RegisterAndLoadServicesNeedTheRightToModify) {
  NewCard();
  m_rt.Boot();
  settgtest::UserMgr().rightsResult = ERR_FAILED;
  for (RTS_UI16 usService : {APP_SRV_REGISTER_BOOTPROJECT, APP_SRV_LOAD_BOOTPROJECT}) {
    auto reply = m_rt.Call(usService, Names({"Dl"}));
    ASSERT_EQ(1u, reply.size());
    EXPECT_EQ(0x7Fu, reply[0].id) << "the access error";
    EXPECT_EQ("Device.PlcLogic.Dl", settgtest::UserMgr().lastObject);
    EXPECT_EQ(APP_RIGHT_MODIFY, settgtest::UserMgr().lastRights);
  }
  EXPECT_EQ(std::string::npos, Cfg().find("Application.1")) << Cfg();
  settgtest::UserMgr().rightsResult = ERR_OK;
  auto reply = m_rt.Call(APP_SRV_REGISTER_BOOTPROJECT, Names({"Dl", "Other", ""}));
  ASSERT_EQ(3u, reply.size());
  EXPECT_EQ(0, Result({reply[0]}, 1));
  EXPECT_EQ(2, Result({reply[2]}, 1)) << "a name without content";
  EXPECT_NE(std::string::npos, Cfg().find("Application.2=Other")) << Cfg();
  EXPECT_NE(std::string::npos, Cfg().find("Dl.FirstLoadInitRetains=1")) << Cfg();
}

TEST_F(AppBootproject, ConsistencyServiceComparesTheHeadersGuids) {
  NewCard();
  m_rt.Boot();
  APPLICATION* pApp = m_rt.Create();
  Bytes s;
  PutU32(s, kSession);
  auto reply = m_rt.Call(APP_SRV_CHECK_FILE_CONSISTENCY, DataTag(0, 0, s));
  ASSERT_EQ(1u, reply.size());
  EXPECT_EQ(2u, reply[0].id);
  EXPECT_EQ(Bytes({0, 0, 0, 0}), Bytes(reply[0].content.begin(), reply[0].content.end()))
      << "no program: the states stay 0";
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  reply = m_rt.Call(APP_SRV_CHECK_FILE_CONSISTENCY, DataTag(0, 0, s));
  EXPECT_EQ(0, settgtest::U16At(reply[0].content, 0)) << "the boot project matches";
  EXPECT_EQ(12, settgtest::U16At(reply[0].content, 2));
  pApp->CodeGuid.Data1 ^= 1;
  reply = m_rt.Call(APP_SRV_CHECK_FILE_CONSISTENCY, DataTag(0, 0, s));
  EXPECT_EQ(1, settgtest::U16At(reply[0].content, 0));
  Bytes other;
  PutU32(other, 0x99);
  reply = m_rt.Call(APP_SRV_CHECK_FILE_CONSISTENCY, DataTag(0, 0, other));
  EXPECT_EQ(APP_SRV_UNKNOWN_SESSION, Result(reply, 1));
}

// ---- service 35 ----

Bytes AppTag() {
  Bytes s;
  PutU32(s, kSession);
  return Container(0x81, DataTag(0x11, 2, s));
}

// Re-encodes a parsed tag with its children.
Bytes Encode(const settgtest::Tag& t) {
  if ((t.id & 0x80) == 0) return DataTag(t.id, 2, Bytes(t.content.begin(), t.content.end()));
  Bytes inner;
  for (const settgtest::Tag& c : t.children) {
    Bytes b = Encode(c);
    inner.insert(inner.end(), b.begin(), b.end());
  }
  return Container(t.id, inner);
}

// The download's tag of that id from its requests, re-encoded.
Bytes DownloadTag(const Image& img, RTS_UI32 id) {
  for (const Bytes& c : DownloadContents(img, kSession))
    for (const settgtest::Tag& t : settgtest::ParseReply(std::vector<RTS_UI8>(c.begin(), c.end())))
      if (t.id == id) return Encode(t);
  return {};
}

// The code blocks of the records of a boot project: area, offset, size.
struct Piece {
  RTS_UI16 area;
  RTS_UI32 offset, size;
  size_t record;
};
std::vector<Piece> Pieces(const Bytes& app) {
  std::vector<Piece> out;
  std::vector<RTS_UI8> v(app.begin(), app.end());
  // The records start behind the header tag: its id, its length, its content.
  size_t p = 0;
  while (p < v.size() && (v[p] & 0x80) != 0) p++;
  size_t lenStart = ++p;
  while (p < v.size() && (v[p] & 0x80) != 0) p++;
  p++;
  RTS_UI32 len = 0, shift = 0;
  for (size_t k = lenStart; k < p; k++, shift += 7) len |= static_cast<RTS_UI32>(v[k] & 0x7F) << shift;
  size_t pos = p + len;
  size_t record = 0;
  while (pos + 20 <= v.size()) {
    RTS_UI32 content = settgtest::U32At(v, pos + 12);
    std::vector<RTS_UI8> c(v.begin() + pos + 20, v.begin() + pos + 20 + content);
    for (const settgtest::Tag& t : settgtest::ParseReply(c)) {
      if (t.id != 0x82) continue;
      for (const settgtest::Tag& a : t.children) {
        Piece pc = {0, 0, 0, record};
        for (const settgtest::Tag& s : a.children) {
          if (s.id == 0x21) pc.area = settgtest::U16At(s.content, 0), pc.offset = settgtest::U32At(s.content, 2);
          if (s.id == 0x22) pc.size = settgtest::U32At(s.content, 0);
        }
        out.push_back(pc);
      }
    }
    pos += 20 + content;
    record++;
  }
  return out;
}

TEST_F(AppBootproject, CreateServiceWritesTheRunningApplicationAndItsReplayRelocates) {
  NewCard(std::string(kCfg) + "Bootproject.CreateOnDownload=0\n");
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  const Image& img = BigImage();
  ASSERT_EQ(0, Result(m_rt.Download(img), 6));
  EXPECT_FALSE(Exists("Dl.app"));
  APPLICATION* pApp = m_rt.App();
  ASSERT_GT(pApp->aulAreaSize[1], static_cast<RTS_UI32>(BTAG_STREAM_BUFFER_SIZE));

  auto reply = m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, AppTag());
  ASSERT_EQ(1u, reply.size());
  EXPECT_EQ(0x81u, reply[0].id);
  EXPECT_TRUE(Exists("Dl.ap_")) << "written aside while the series runs";
  EXPECT_FALSE(Exists("Dl.app"));
  Bytes blocks;
  for (RTS_UI16 a : {0, 1}) {
    Bytes d;
    PutU16(d, a);
    PutU32(d, 0);
    PutU32(d, pApp->aulAreaSize[a]);
    Bytes b = Container(0xA0, DataTag(0x21, 2, d));
    blocks.insert(blocks.end(), b.begin(), b.end());
  }
  Bytes code = AppTag(), c82 = Container(0x82, blocks);
  code.insert(code.end(), c82.begin(), c82.end());
  EXPECT_EQ(0, Result(m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, code), 2));
  Bytes refs = AppTag(), t85 = DownloadTag(img, 0x85);
  ASSERT_FALSE(t85.empty());
  refs.insert(refs.end(), t85.begin(), t85.end());
  reply = m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, refs);
  Bytes fin = AppTag(), t86 = DownloadTag(img, 0x86);
  fin.insert(fin.end(), t86.begin(), t86.end());
  EXPECT_EQ(0, Result(m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, fin), 6));
  EXPECT_NE(std::string::npos, Cfg().find("Application.1=Dl")) << Cfg();
  Bytes app = FileBytes("Dl.app");
  EXPECT_EQ(CrcFile(app, "Dl"), FileBytes("Dl.crc"));

  // The big area went into several records, their pieces adding up.
  RTS_UI32 ulNext = 0;
  std::set<size_t> records;
  for (const Piece& p : Pieces(app)) {
    if (p.area != 1) continue;
    EXPECT_EQ(ulNext, p.offset);
    ulNext += p.size;
    records.insert(p.record);
  }
  EXPECT_EQ(pApp->aulAreaSize[1], ulNext);
  EXPECT_GE(records.size(), 2u);

  // Written from memory after the first initialisation, relocated by the replay.
  Restart();
  ASSERT_NE(nullptr, m_rt.App()) << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(2u, m_rt.Sym(img, "init_calls"));
  EXPECT_EQ(0x1234u + 5 + 1, m_rt.Sym(img, "ext_result"));
}

TEST_F(AppBootproject, CreateServiceForAChildWhoseParentHasNoBootprojectFails) {
  NewCard(std::string(kCfg) + "Bootproject.CreateOnDownload=0\n");
  m_rt.Boot();
  ASSERT_NE(nullptr, m_rt.Create());
  ASSERT_EQ(0, Result(m_rt.Download(SmallImage()), 6));
  APPLICATION* pChild = nullptr;
  constexpr RTS_UI32 kChild = 0x88;
  InTask([&] {
    pChild = AppCreateApplication("Child", "Dl", nullptr);
    AppAddSessionId(pChild, kChild, kChannel);
    AppSetProgramLoaded(pChild, 1);
  });
  ASSERT_NE(nullptr, pChild);
  Bytes s;
  PutU32(s, kChild);
  Bytes first = Container(0x81, DataTag(0x11, 2, s));
  auto reply = m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, first);
  ASSERT_EQ(1u, reply.size());
  EXPECT_TRUE(reply[0].children.empty());
  EXPECT_FALSE(Exists("Child.app"));
  EXPECT_FALSE(Exists("Child.ap_"));
  Bytes fin = first, t86 = Container(0x86, {});
  fin.insert(fin.end(), t86.begin(), t86.end());
  EXPECT_EQ(ERR_APP_CREATE_BOOTPROJECT_FAILED, Result(m_rt.Call(APP_SRV_CREATE_BOOTPROJECT, fin), 6));
  EXPECT_TRUE(m_rt.Logged("2/4/1/23 Creating bootproject for application <app>Child</app> failed."))
      << ::testing::PrintToString(g_log.texts);
  EXPECT_EQ(std::string::npos, Cfg().find("Child")) << Cfg();
}

TEST_F(AppBootproject, CreateServiceWithoutAnApplicationEndsWithoutReply) {
  NewCard();
  m_rt.Boot();
  Bytes fin = Container(0x86, {});
  memcpy(m_rt.m_buf, fin.data(), fin.size());
  HEADER_TAG h = {};
  h.usServiceId = APP_SRV_CREATE_BOOTPROJECT;
  h.ulContentSize = static_cast<RTS_UI32>(fin.size());
  PROTOCOL_DATA_UNIT req = {m_rt.m_buf, h.ulContentSize};
  PROTOCOL_DATA_UNIT rep = {m_rt.m_buf + Runtime::kBufSize, Runtime::kBufSize};
  RTS_RESULT r = 0;
  InTask([&] { r = AppSrvCreateBootproject(&h, &req, &rep, 0, kChannel); });
  EXPECT_EQ(ERR_FAILED, r);
  EXPECT_EQ(0u, rep.ulCount) << "no reply content";
}

}  // namespace
