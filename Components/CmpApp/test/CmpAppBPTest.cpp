// The debugger and forcing on an application of the builder, laid out,
// linked and relocated in low memory and run by the real task manager
// and scheduler: breakpoint records, real call instructions patched into
// its machine code that halt, step and continue its tasks, the call
// stack, flow values, forced variables and properties, the force file,
// and the services of groups 18 and 19. Doubles: the log, the service
// server, the user management, the component manager's operation veto
// and the monitoring service (an expression is {u16 area, u32 offset}).
#include "CmpAppBP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppLogDouble.h"
#include "AppTestUtil.h"
#include "CM.h"
#include "CmpAppForce.h"
#include "CmpAppService.h"
#include "CmpBinTagUtil.h"
#include "CmpEventMgr.h"
#include "CmpIecTask.h"
#include "CmpMemPool.h"
#include "CmpMonitor.h"
#include "CmpSchedule.h"
#include "CmpSettings.h"
#include "CmpStubs.h"
#include "SchedTestEnv.h"
#include "SettgTestEnv.h"
#include "SysCpuHandling.h"
#include "SysEvent.h"
#include "SysExcept.h"
#include "SysFile.h"
#include "SysInt.h"
#include "SysMem.h"
#include "SysMsgQ.h"
#include "SysSem.h"
#include "SysTask.h"
#include "SysTime.h"
#include "SysTimer.h"
#include "TestCM.h"
#include "sysLib.h"
#include "taskLib.h"

using schedtest::InTask;
using settgtest::Request;

namespace {

// The two client sessions that Start registers on the application. Breakpoint records belong to
// the session that set them, so two ids are enough to show that deleting for one client leaves the
// other's records alone.
const RTS_UI32 kSession = 0x5E55;
const RTS_UI32 kOtherSession = 0x0DD5;
// The bytes that stand at a statement while no breakpoint is patched there. They are as long as
// the near call that replaces them, one opcode byte and a 32-bit displacement, so a patch covers
// exactly these five bytes and the tests can compare the code with them.
const RTS_UI8 kNop[5] = {0x0F, 0x1F, 0x44, 0x00, 0x00};

// The component manager's veto of operations.
struct CMStub : public CmpStubObject<ICM, ITFID_ICM> {
  CMP_STUBS(ICM_SLOTS)
};
// Refuses one operation only, the setting of breakpoints, and allows any other by answering 0. The
// answer is the id of the refuser rather than a plain flag: with 0x1000 the denial in the log
// names IEC=0x00001000.
struct CMDouble final : public CMStub {
  RTS_RESULT ICMIsOperationDisabled(RTS_UI32 ulOperation, RTS_UINTPTR, int* pbDisabled) override {
    if (pbDisabled != nullptr) *pbDisabled = ulOperation == APP_OPERATION_SET_BREAKPOINT ? iSetBPRefusedBy : 0;
    return ERR_OK;
  }
  // The object is static and outlives a test, so Start puts this back to 0; otherwise a refusal
  // set by one test would carry over into the next.
  int iSetBPRefusedBy = 0;
};
CMDouble g_cm;
// Hands out the static object instead of a new one, so that what a test writes into g_cm is what
// the components see.
IBase* CreateCM(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICM*>(&g_cm);
}

// Expressions {u16 area, u32 offset} of the application under test.
APPLICATION* g_pMonitorApp = nullptr;
struct MonitorStub : public CmpStubObject<ICmpMonitor, ITFID_ICmpMonitor> {
  CMP_STUBS(CMPMONITOR_API)
};
struct MonitorDouble final : public MonitorStub {
  // Turns an expression into an address. The reader is moved to its next tag, whose content must
  // hold at least six bytes, a u16 area and a u32 offset; bytes behind them are ignored. The end
  // of the datum is checked against the area: four bytes at offset 12 need an area of at least 16
  // bytes. A failed step gives null, which the callers turn into ERR_FAILED.
  static RTS_UI8* Datum(APPLICATION* pApp, BINTAGREADER* pReader, RTS_UI16 usSize) {
    RTS_UI32 ulTag = 0;
    RTS_UI8* pc = nullptr;
    RTS_UI32 ulLen = 0;
    RTS_I32 moved = 0;
    if (pApp == nullptr || BTagReaderMoveNext(pReader, &moved) != ERR_OK || moved != BTAG_MOVE_ENTERED ||
        BTagReaderGetTagId(pReader, &ulTag) != ERR_OK || BTagReaderGetContent(pReader, &pc, &ulLen) != ERR_OK ||
        ulLen < 6)
      return nullptr;
    RTS_UI16 usArea;
    RTS_UI32 ulOffset;
    // Copied rather than read through a cast: the offset starts two bytes into the content, where
    // a 32-bit value need not be aligned.
    memcpy(&usArea, pc, 2);
    memcpy(&ulOffset, pc + 2, 4);
    if (usArea >= APP_NUM_OF_AREAS || ulOffset + usSize > pApp->aulAreaSize[usArea]) return nullptr;
    return pApp->apArea[usArea].get() + ulOffset;
  }
  RTS_RESULT IMonitoringReadValue(APPLICATION* pApp, BINTAGREADER* pReader, void* pBuffer, RTS_UI16 usSize) override {
    RTS_UI8* p = Datum(pApp, pReader, usSize);
    if (p == nullptr) return ERR_FAILED;
    memcpy(pBuffer, p, usSize);
    // Counted only after a successful read, so that a count that stands still shows that flow
    // control no longer reads.
    reads++;
    return ERR_OK;
  }
  RTS_RESULT IMonitoringWriteValue(APPLICATION* pApp, BINTAGREADER* pReader, void* pValue, RTS_UI16 usSize) override {
    RTS_UI8* p = Datum(pApp, pReader, usSize);
    if (p == nullptr) return ERR_FAILED;
    memcpy(p, pValue, usSize);
    writes++;
    return ERR_OK;
  }
  int reads = 0, writes = 0;
};
MonitorDouble g_monitor;
IBase* CreateMonitor(CLASSID, RTS_RESULT* pResult) {
  if (pResult != nullptr) *pResult = ERR_OK;
  return static_cast<ICmpMonitor*>(&g_monitor);
}

// Gives the image's imported function names an address: the exports of the task component are
// searched first, then those of the application component. A name that neither exports yields
// null.
apptest::LoadedApp::IecFn Resolve(const std::string& name) {
  RTS_VOID_FCTPTR pf = testcm::Export(CMPID_CmpIecTask, name.c_str());
  if (pf == nullptr) pf = testcm::Export(CMPID_CmpApp, name.c_str());
  return reinterpret_cast<apptest::LoadedApp::IecFn>(pf);
}

// Builds the image from its description once and keeps it for the whole process, because the tests
// load it afresh but never change it. The flag is set even when an expectation fails, so the build
// is not repeated; Start then checks that there are areas.
const appbuild::Image& BpImage() {
  static appbuild::Image s_img;
  static bool s_bBuilt = false;
  if (!s_bBuilt) {
    appbuild::AppDesc desc;
    std::string err;
    EXPECT_TRUE(appbuild::LoadDesc(std::string(BPAPP_DIR) + "/bpapp.desc", &desc, &err)) << err;
    EXPECT_TRUE(appbuild::Build(desc, {}, &s_img, &err)) << err;
    s_bBuilt = true;
  }
  return s_img;
}

// The service payloads are little-endian: 0x1234 becomes the bytes 34 12.
std::vector<RTS_UI8> Le16(RTS_UI16 v) { return {static_cast<RTS_UI8>(v), static_cast<RTS_UI8>(v >> 8)}; }
std::vector<RTS_UI8> Le32(RTS_UI32 v) {
  return {static_cast<RTS_UI8>(v), static_cast<RTS_UI8>(v >> 8), static_cast<RTS_UI8>(v >> 16),
          static_cast<RTS_UI8>(v >> 24)};
}
// Joins the parts without padding, so the order and widths of the arguments in a test are the byte
// layout of the request.
std::vector<RTS_UI8> Cat(std::initializer_list<std::vector<RTS_UI8>> parts) {
  std::vector<RTS_UI8> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each test gets freshly loaded components and an application whose areas lie in the memory of
// m_app. The tests call the components inside InTask and read the application's variables and code
// directly. Derived fixtures differ only in the settings they hand to Start.
class AppBP : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }

  // Brings the system up in a fixed order: settings file, base components, doubles, components
  // under test, start-up hooks, application, areas. The argument is appended behind the header of
  // the CmpApp section, so it may hold keys of that section or open a further one. A failing
  // ASSERT leaves only this function, which is why m_bStarted is set last.
  void Start(const std::string& cfgCmpApp) {
    ASSERT_FALSE(BpImage().areas.empty());
    settgtest::NewCard();
    // Written before anything is loaded, so that the file is on the card when the settings are
    // read.
    settgtest::PutFile("QSYSTEM/talo4.cfg", "[CmpApp]\r\n" + cfgCmpApp);
    applog::g_log.texts.clear();
    g_cm.iSetBPRefusedBy = 0;
    g_monitor.reads = g_monitor.writes = 0;
    testcm::Reset();
    // 4000 ticks a second make a tick of 250 microseconds, which is the finest step the
    // tick-driven waits can take.
    sysClkRateSet(4000);
    settgtest::AddDoubles(true);
    ASSERT_EQ(ERR_OK, testcm::Load({SysMem__Entry, SysSem__Entry, CmpMemPool__Entry, CmpSettings__Entry,
                                    SysFile__Entry, SysCpuHandling__Entry, SysInt__Entry, SysExcept__Entry,
                                    SysTime__Entry, SysEvent__Entry, SysMsgQ__Entry, SysTimer__Entry, SysTask__Entry,
                                    CmpBinTagUtil__Entry, CmpEventMgr__Entry}));
    // The doubles' classes are registered before the components under test are loaded, so they
    // exist by the time those components look them up.
    testcm::AddClass(CLASSID_CCmpLog, applog::CreateLog);
    testcm::AddClass(CLASSID_CCM, CreateCM);
    testcm::AddClass(CLASSID_CCmpMonitor, CreateMonitor);
    ASSERT_EQ(ERR_OK, testcm::Load({CmpApp__Entry, CmpAppBP__Entry, CmpAppForce__Entry, CmpIecTask__Entry,
                                    CmpSchedule__Entry}));
    InTask([&] {
      schedtest::Ticker ticker;
      testcm::StartUp(SettgSetDatabaseName, CH_INIT_TASKS);
      m_pApp = AppCreateApplication("BpApp", nullptr, nullptr);
      if (m_pApp != nullptr) {
        AppAddSessionId(m_pApp, kSession, 1);
        AppAddSessionId(m_pApp, kOtherSession, 2);
      }
    });
    ASSERT_NE(nullptr, m_pApp);
    g_pMonitorApp = m_pApp;
    m_app = new apptest::LoadedApp(BpImage(), Resolve);
    // Points the application's areas at the loaded image, with type and size. Later checks rest on
    // these fields: a breakpoint is accepted only in an area of code type and only if its bytes
    // end within the size. The memory stays with m_app.
    for (const appbuild::Area& a : BpImage().areas) {
      m_pApp->apArea[a.index].set(m_app->At(appbuild::Ref{static_cast<uint16_t>(a.index), 0}));
      m_pApp->ausAreaType[a.index] = a.type;
      m_pApp->aulAreaSize[a.index] = a.size;
    }
    // The builder's task code runs whenever its task is scheduled: the
    // tasks wait for RunApp.
    InTask([&] {
      m_app->Ready();
      AppSetProgramLoaded(m_pApp, 1);
      IecTaskDisableSchedulingAll(m_pApp, RTS_INVALID_HANDLE);
    });
    // Only a complete start is taken down again; after an earlier failure TearDown returns at
    // once.
    m_bStarted = true;
  }

  // The order matters. Breakpoints go first, so that no task can halt again, then the forces, then
  // a halted application is started to let its task leave the breakpoint. Only when the tasks have
  // been stopped and freed may the memory holding their code be deleted.
  void TearDown() override {
    if (!m_bStarted) return;
    InTask([&] {
      AppBPDeleteAll(m_pApp, 0);
      AppReleaseAllForceValues(m_pApp, 1);
      if (m_pApp->ulState == AS_DEBUG_HALT_ON_BP) AppStartApplication(m_pApp);
    });
    // 300 ms, because a halted task looks at the application state only every 100 ms and must have
    // left its wait before the tasks are freed.
    Run(300000);
    InTask([&] {
      AppStopApplication(m_pApp, 1000, 4);
      IecFreeTasks(m_pApp);
    });
    // The areas are the test's: the application must not free them.
    for (int i = 0; i < APP_NUM_OF_AREAS; i++) m_pApp->apArea[i].setRaw(0);
    // Comes after IecFreeTasks and after the area pointers are cleared, so neither a task nor an
    // exit hook below can still reach this memory through the application.
    delete m_app;
    InTask([&] {
      schedtest::Ticker ticker;
      testcm::CallHook(CH_EXIT_TASKS, 0, 0, true);
      testcm::CallHook(CH_EXIT3, 0, 0, true);
      testcm::CallHook(CH_EXIT2, 0, 0, true);
      testcm::CallHook(CH_EXIT, 0, 0, true);
      testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true);
    });
    g_pMonitorApp = nullptr;
    m_bStarted = false;
  }

  // The time is in microseconds: Run(10000) lets the tasks run for 10 ms.
  void Run(RTS_UI64 ullUs) {
    InTask([&] { schedtest::RunFor(ullUs); });
  }
  // Serves both for the first start and for going on after a halt. The start alone is not enough
  // the first time, because Start has disabled the scheduling of the tasks.
  void RunApp() {
    InTask([&] {
      AppStartApplication(m_pApp);
      IecTaskEnableSchedulingAll(m_pApp);
    });
  }
  // Runs until the application halts at a breakpoint (or 2 s pass).
  bool RunUntilHalted() {
    // 200 rounds of 10 ms make the 2 s. The state is tested before the first round, so an
    // application that is still halted returns true at once; to wait for a new halt, call RunApp
    // first.
    for (int i = 0; i < 200 && m_pApp->ulState != AS_DEBUG_HALT_ON_BP; i++) Run(10000);
    return m_pApp->ulState == AS_DEBUG_HALT_ON_BP;
  }

  // An offset within the symbol's area, as records and requests carry it; Code gives the address
  // in the loaded image. A name missing from the image makes at() throw and the test fail.
  RTS_UI32 Off(const std::string& sym) { return BpImage().symbols.at(sym).offset; }
  RTS_UI16 AreaOf(const std::string& sym) { return BpImage().symbols.at(sym).area; }
  RTS_UI8* Code(const std::string& sym) { return m_app->Sym(sym); }
  template <class T = RTS_UI32>
  volatile T& Var(const std::string& sym) {
    // Volatile because the application's tasks change these words while the test waits for them;
    // each use must read memory again.
    return *m_app->Sym<volatile T>(sym);
  }
  bool IsNop(const std::string& sym) { return memcmp(Code(sym), kNop, 5) == 0; }
  // Looks at the opcode alone, since the displacement behind it depends on where the patched
  // statement lies.
  bool IsCall(const std::string& sym) { return Code(sym)[0] == 0xE8; }

  // Sets a breakpoint directly, past the service and its checks. The call bytes are fetched for
  // this very address, because a relative call differs from place to place. ulNext is the offset
  // of the following statement, where the step breakpoint goes that re-arms this one; tests that
  // let tasks run through the breakpoint must pass it.
  RTS_RESULT Set(const std::string& sym, RTS_UI32 ulKind, RTS_UI32 ulNext = 0xFFFFFFFFu,
                 RTS_UI32 ulSession = kSession, Breakpoint** ppBP = nullptr) {
    RTS_RESULT r = ERR_FAILED;
    InTask([&] {
      RTS_UI8 ab[8];
      RTS_I32 n = 0;
      SysCpuGetBreakpointCode(nullptr, Code(sym), ab, &n);
      r = AppBPSet(m_pApp, AreaOf(sym), Off(sym), ulNext, 0xFFFFFFFFu, ulKind, n, ab, ulSession, ppBP);
    });
    return r;
  }
  // Runs the body while the listener sees the code-patch event.
  template <class F>
  void WhileListening(void (*pfListener)(EventParam*), F body) {
    // The listener is registered only around the body. The body runs outside InTask because it
    // enters tasks itself. A failing ASSERT in it leaves only the lambda, so the listener is still
    // unregistered before the event is closed.
    RTS_HANDLE h = RTS_INVALID_HANDLE;
    InTask([&] {
      h = EventOpen(EVT_CodePatch, CMPID_CmpAppBP, nullptr);
      EventRegisterCallbackFunction(h, pfListener, 0);
    });
    body();
    InTask([&] {
      EventUnregisterCallbackFunction(h, pfListener);
      EventClose(h);
    });
  }
  // A normal breakpoint at byte 8 * i of the code.
  RTS_RESULT SetNormal(RTS_UI32 i, RTS_UI32 ulSession) {
    // Steps of eight bytes keep the five-byte patches apart: number 20 covers bytes 160 to 164.
    // The positions ignore where instructions begin, so this is only for tests that do not start
    // the application's tasks.
    RTS_RESULT r = ERR_FAILED;
    InTask([&] {
      RTS_UI8 ab[8];
      RTS_I32 n = 0;
      RTS_UI8* p = m_pApp->apArea[0].get() + 8 * i;
      SysCpuGetBreakpointCode(nullptr, p, ab, &n);
      r = AppBPSet(m_pApp, 0, 8 * i, 0xFFFFFFFFu, 0xFFFFFFFFu, BP_NORMAL, n, ab, ulSession, nullptr);
    });
    return r;
  }

  // Counts the listed records of every session and kind. A record may be listed while its call is
  // not in the code, so tests check IsCall or IsNop as well.
  int Count() {
    int n = 0;
    InTask([&] {
      for (Breakpoint* b = AppBPGetFirst(m_pApp, nullptr); b != nullptr; b = AppBPGetNext(m_pApp, b, nullptr)) n++;
    });
    return n;
  }

  // A request to a service of group 18 or 19; the reply's tags.
  std::vector<settgtest::Tag> Call(RTS_UI32 ulGroup, RTS_UI16 usService, const std::vector<RTS_UI8>& content,
                                   RTS_RESULT* pResult = nullptr, RTS_UI32 ulRoom = 4096) {
    // Builds the request and reply buffers and calls the handler directly, without a server. The
    // four extra bytes lie behind the content and are not counted in the header or in the data
    // unit.
    std::vector<RTS_UI8> req(content);
    req.resize(content.size() + 4);
    // Held as 32-bit words so that the reply buffer is aligned, rounded up to cover the room: 48
    // bytes take 12 words.
    std::vector<RTS_UI32> reply((ulRoom + 3) / 4);
    HEADER_TAG h;
    memset(&h, 0, sizeof(h));
    h.usServiceGroup = static_cast<RTS_UI16>(ulGroup);
    h.usServiceId = usService;
    // The same for each request. The session that owns breakpoints is the one in tag 0x11 of the
    // content, so changing this value would not select another client.
    h.ulSessionId = 0x1234;
    h.ulContentSize = static_cast<RTS_UI32>(content.size());
    PROTOCOL_DATA_UNIT in = {req.data(), h.ulContentSize};
    PROTOCOL_DATA_UNIT out = {reinterpret_cast<RTS_UI8*>(reply.data()), ulRoom};
    RTS_RESULT r = ERR_FAILED;
    InTask([&] {
      // Only the breakpoint group is told apart; any other group goes to the force handler.
      r = ulGroup == APPBP_SRV_GROUP ? AppBPServiceHandler2(nullptr, 7, &h, in, &out)
                                     : AppForceServiceHandler2(nullptr, 7, &h, in, &out);
    });
    // Stored before the early return: a failed handler yields an empty list, and only this result
    // tells that from a reply without tags.
    if (pResult != nullptr) *pResult = r;
    if (r != ERR_OK) return {};
    const RTS_UI8* p = reinterpret_cast<const RTS_UI8*>(reply.data());
    // The handler has replaced the room in ulCount by the length of its reply, so only the bytes
    // it wrote are parsed.
    return settgtest::ParseReply(std::vector<RTS_UI8>(p, p + out.ulCount));
  }
  std::vector<RTS_UI8> Session(RTS_UI32 ulSession = kSession) {
    return Request().Open(0x81).U32(0x11, ulSession).Close(0x81).Done();
  }
  std::vector<RTS_UI8> SetBPRequest(const std::string& sym, const std::string& next, RTS_UI32 ulTemporary = 0,
                                    const std::vector<RTS_UI8>& cond = {}) {
    // Tag 0x12 has 16 bytes: area, the constant 1, the temporary flag, the offset and the offset
    // of the next statement. The optional tag 0x13 has 20: hit value, hit condition, instance
    // area, instance offset, frame offset and task mask. It is left out when cond is empty, so the
    // breakpoint then halts on each hit.
    Request q;
    q.Open(0x81).U32(0x11, kSession);
    q.Bytes(0x12, Cat({Le16(AreaOf(sym)), Le16(1), Le32(ulTemporary), Le32(Off(sym)), Le32(Off(next))}));
    if (!cond.empty()) q.Bytes(0x13, cond);
    return q.Close(0x81).Done();
  }

  // Flow control with one flow point at f2 and one 4-byte value of the
  // variable there: action, value id, stored value.
  std::vector<settgtest::Tag> DefineFlowAtF2(RTS_UI16 usAction, RTS_UI16 usId, RTS_UI32 ulValue,
                                             const appbuild::Ref& var) {
    // Built as a request of its own because it travels as the content of tag 0x15. Tag 0x13 holds
    // action, size, value id and the value to store; tag 0x20 is the expression, whose first six
    // bytes Datum reads as area and offset.
    std::vector<RTS_UI8> monitoring = Request()
                                          .Open(0x83)
                                          .Bytes(0x13, Cat({Le16(usAction), Le16(4), Le16(usId), Le32(ulValue), Le16(0)}))
                                          .Bytes(0x20, Cat({Le16(var.area), Le32(var.offset), Le16(0)}))
                                          .Close(0x83)
                                          .Done();
    Request q;
    q.Open(0x81).Bytes(0x11, Cat({Le32(kSession), Le32(0)})).Open(0x82);
    q.Bytes(0x12, Cat({Le16(AreaOf("stmt_f2")), Le16(1), Le32(0), Le32(Off("stmt_f2")), Le32(Off("stmt_f3"))}));
    q.Bytes(0x15, monitoring);
    return Call(APPBP_SRV_GROUP, APPBP_SRV_DEFINE_FLOW, q.Close(0x82).Close(0x81).Done());
  }
  std::vector<settgtest::Tag> ReadFlowAtF2() {
    // Names the flow point by the same area and offset as DefineFlowAtF2, without an instance. The
    // request also keeps flow control going: a reply carries what an earlier pass captured, so
    // tests read, run and read again.
    return Call(APPBP_SRV_GROUP, APPBP_SRV_READ_FLOW_VALUES,
                Request().Open(0x81).U32(0x11, kSession)
                    .Bytes(0x16, Cat({Le16(AreaOf("stmt_f2")), Le16(APP_AREA_NONE), Le32(Off("stmt_f2")),
                                      Le32(0xFFFFFFFFu)}))
                    .Close(0x81).Done());
  }

  // Created by the application component. Its area pointers borrow the memory of m_app, which the
  // fixture owns and deletes, so they must be cleared before that.
  APPLICATION* m_pApp = nullptr;
  apptest::LoadedApp* m_app = nullptr;
  bool m_bStarted = false;
};

RTS_UI16 Word(const settgtest::Tag& t) { return settgtest::U16At(t.content, 0); }
// Searches the top level only and returns the first match; nested tags are reached through
// children. The pointer leads into the given vector and is void once that vector is assigned anew.
const settgtest::Tag* Find(const std::vector<settgtest::Tag>& tags, RTS_UI32 id) {
  for (const auto& t : tags)
    if (t.id == id) return &t;
  return nullptr;
}

/* ---- records ---------------------------------------------------------------- */

TEST_F(AppBP, TheSameKindAtOnePositionIsOneRecordPatchedOnce) {
  // The second set must hand back the first record. A second record would have found the call
  // already in the code.
  Breakpoint *a = nullptr, *b = nullptr;
  ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_NORMAL, Off("stmt_f2"), kSession, &a));
  EXPECT_TRUE(IsCall("stmt_f1"));
  EXPECT_EQ(0, memcmp(a->abySavedCode, kNop, 5));
  ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_NORMAL, Off("stmt_f2"), kSession, &b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(0, memcmp(b->abySavedCode, kNop, 5)) << "the second set read no breakpoint bytes as saved code";
  EXPECT_EQ(1, Count());
  RTS_RESULT r = ERR_OK;
  // The end of the breakpoint list is reported as ERR_NO_OBJECT, unlike the force list, which ends
  // with ERR_END_OF_OBJECT.
  InTask([&] { EXPECT_EQ(nullptr, AppBPGetNext(m_pApp, a, &r)); });
  EXPECT_EQ(ERR_NO_OBJECT, r);
}

// What listeners of the code-patch event saw: the bytes in the code at
// each post.
std::vector<std::vector<RTS_UI8>> g_patches;
void OnCodePatch(EventParam* p) {
  // The bytes are copied out of the code at once, because the next patch changes them. The before
  // flag is appended behind them, so for a five-byte patch it is element 5.
  const auto* e = static_cast<const EVTPARAM_CmpAppBP_CodePatch*>(p->pParamData.get());
  std::vector<RTS_UI8> v(e->pbyDest.get(), e->pbyDest.get() + e->iSize);
  v.push_back(static_cast<RTS_UI8>(e->bBefore));
  g_patches.push_back(v);
}

// One set and one delete are two patches, each posted before and after the write, which makes four
// entries in this order: original, call, call, original.
TEST_F(AppBP, ListenersSeeEveryCodePatchBeforeAndAfter) {
  g_patches.clear();
  WhileListening(OnCodePatch, [&] {
    ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_NORMAL));
    InTask([&] { AppBPDelete(m_pApp, AreaOf("stmt_f1"), Off("stmt_f1"), 0); });
  });
  ASSERT_EQ(4u, g_patches.size());
  EXPECT_EQ(0, memcmp(g_patches[0].data(), kNop, 5));  // before the set: the original
  EXPECT_EQ(1, g_patches[0][5]);
  EXPECT_EQ(0xE8, g_patches[1][0]);  // after the set: the call
  EXPECT_EQ(0, g_patches[1][5]);
  EXPECT_EQ(0xE8, g_patches[2][0]);  // before the delete
  EXPECT_EQ(0, memcmp(g_patches[3].data(), kNop, 5));
}

// Whether a record of the place was in the list at each patch that writes
// a breakpoint's call: a task reaching the call looks the record up.
std::vector<bool> g_recordAtCall;
void OnCallPatch(EventParam* p) {
  const auto* e = static_cast<const EVTPARAM_CmpAppBP_CodePatch*>(p->pParamData.get());
  // Keeps only the post made just before a call is written. The source bytes tell such a patch
  // from one that restores code, and the post after the write would be too late to prove the
  // order.
  if (e->pbySource.get()[0] != 0xE8 || !e->bBefore) return;
  bool bFound = false;
  // The event carries an address and a record an area and offset, so each record is turned into an
  // address for the comparison.
  for (Breakpoint* b = AppBPGetFirst(g_pMonitorApp, nullptr); b != nullptr; b = AppBPGetNext(g_pMonitorApp, b, nullptr))
    bFound = bFound || g_pMonitorApp->apArea[b->usArea].get() + b->ulOffset == e->pbyDest.get();
  g_recordAtCall.push_back(bFound);
}

TEST_F(AppBP, TheRecordIsListedBeforeTheCallIsPatchedIn) {
  g_recordAtCall.clear();
  WhileListening(OnCallPatch, [&] {
    ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_NORMAL));
    ASSERT_EQ(ERR_OK, Set("stmt_s2", BP_TEMPORARY));
  });
  EXPECT_EQ(std::vector<bool>({true, true}), g_recordAtCall);
}

// The temporary breakpoint is set where a call already stands, yet must save the original bytes.
// Had it saved what it found, deleting it would write a call back. Deleting it does restore the
// original, so the normal record stays listed while its call is out of the code.
TEST_F(AppBP, ATemporaryOverANormalBreakpointRestoresTheOriginalBytes) {
  Breakpoint *pNormal = nullptr, *pTemp = nullptr;
  ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_NORMAL, 0xFFFFFFFFu, kSession, &pNormal));
  ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_TEMPORARY, 0xFFFFFFFFu, kOtherSession, &pTemp));
  ASSERT_NE(pNormal, pTemp);
  EXPECT_EQ(0, memcmp(pTemp->abySavedCode, kNop, 5));
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPDelete(m_pApp, AreaOf("stmt_f1"), Off("stmt_f1"), kOtherSession)); });
  EXPECT_TRUE(IsNop("stmt_f1"));
  EXPECT_EQ(1, Count());
  // The next update arms the normal one again.
  InTask([&] {
    // AppBPUpdate refuses to work without a debugged task, so a made-up handle stands in for one
    // during this call and is taken away before anything else can use it.
    m_pApp->hDebugTask = 0x1000;
    EXPECT_EQ(ERR_OK, AppBPUpdate(m_pApp, 1));
    m_pApp->hDebugTask = RTS_IEC_INVALID_HANDLE;
  });
  EXPECT_TRUE(IsCall("stmt_f1"));
}

TEST_F(AppBP, TheTwentyFirstRecordComesFromTheHeapAndDeletingAllRestoresTheCode) {
  const appbuild::Area& code = BpImage().areas[0];
  ASSERT_TRUE(code.type & appbuild::kAreaCode);
  std::vector<RTS_UI8> before(Code("stmt_f1") - Off("stmt_f1"), Code("stmt_f1") - Off("stmt_f1") + code.bytes.size());
  // Even numbers belong to the other session and odd ones to kSession. Of the numbers 0 to 20,
  // eleven are even, hence the 11 records left after kSession's are deleted; byte 0 is number 0
  // and so remains a call.
  for (RTS_UI32 i = 0; i < 21; i++) ASSERT_EQ(ERR_OK, SetNormal(i, i % 2 ? kSession : kOtherSession)) << i;
  EXPECT_EQ(21, Count());
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPDeleteAll(m_pApp, kSession)); });
  EXPECT_EQ(11, Count()) << "one session's records went, the other's stay patched";
  EXPECT_EQ(0xE8, m_pApp->apArea[0].get()[0]);
  // Session 0 stands for all sessions.
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPDeleteAll(m_pApp, 0)); });
  EXPECT_EQ(0, Count());
  EXPECT_EQ(0, memcmp(before.data(), m_pApp->apArea[0].get(), before.size()));
}

// Each position is tried three ways: as a breakpoint, as a flow point and through the service.
// Four bytes before the end there is no room for a five-byte call, and offset 0xFFFFFFFF plus 5
// wraps round to 4, so a plain comparison of the sum would let it pass.
TEST_F(AppBP, PositionsOutsideACodeAreaPatchNothing) {
  std::vector<RTS_UI8> code(m_pApp->apArea[0].get(), m_pApp->apArea[0].get() + m_pApp->aulAreaSize[0]);
  std::vector<RTS_UI8> data(m_pApp->apArea[1].get(), m_pApp->apArea[1].get() + m_pApp->aulAreaSize[1]);
  struct Case {
    RTS_UI16 usArea;
    RTS_UI32 ulOffset;
  } cases[] = {{1, 0},                                   // data, not code
               {0, m_pApp->aulAreaSize[0] - 4},          // the call would pass the end
               {0, 0xFFFFFFFFu},                          // wraps
               {12, 0},                                  // no such area
               {3, 0}};                                  // not allocated
  // Made up, since no real call can be computed for places that do not exist; the test holds if
  // these bytes turn up nowhere.
  RTS_UI8 ab[8] = {0xE8, 1, 2, 3, 4};
  for (const Case& c : cases) {
    InTask([&] {
      EXPECT_EQ(ERR_FAILED, AppBPSet(m_pApp, c.usArea, c.ulOffset, 0xFFFFFFFFu, 0xFFFFFFFFu, BP_NORMAL, 5, ab,
                                     kSession, nullptr))
          << c.usArea << "/" << c.ulOffset;
      EXPECT_EQ(ERR_FAILED, AppFlowSet(m_pApp, c.usArea, c.ulOffset, 0xFFFFFFFFu, 0xFFFFFFFFu, BP_FLOW, 5, ab,
                                       kSession, nullptr));
    });
    // The service answers as for any position it does not set.
    auto tags = Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP,
                     Request().Open(0x81).U32(0x11, kSession)
                         .Bytes(0x12, Cat({Le16(c.usArea), Le16(1), Le32(0), Le32(c.ulOffset), Le32(0)}))
                         .Close(0x81).Done());
    ASSERT_NE(nullptr, Find(tags, 0x00));
    // The reply reports 0 although nothing was set, so the proof lies in the record count and the
    // unchanged memory below.
    EXPECT_EQ(0, Word(*Find(tags, 0x00)));
  }
  EXPECT_EQ(0, Count());
  EXPECT_EQ(0, memcmp(code.data(), m_pApp->apArea[0].get(), code.size()));
  // The tasks count in the data area; its first bytes are no variable.
  EXPECT_EQ(0, memcmp(data.data(), m_pApp->apArea[1].get(), 16));
}

TEST_F(AppBP, UpdateWithoutADebuggedTaskChangesNothing) {
  // A step breakpoint is a kind that an update removes when a task is debugged; without one it
  // must stay listed and patched.
  ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_STEP));
  InTask([&] { EXPECT_EQ(ERR_PARAMETER, AppBPUpdate(m_pApp, 3)); });
  EXPECT_EQ(1, Count());
  EXPECT_TRUE(IsCall("stmt_f1"));
}

/* ---- halting running tasks ---------------------------------------------------- */

TEST_F(AppBP, ARealBreakpointHaltsItsTaskStepsPastItAndIsArmedAgain) {
  // Follows one breakpoint through its whole life on running tasks: set by the service, hit,
  // inspected, passed, hit again and deleted.
  RunApp();
  Run(50000);
  ASSERT_GT(Var("first_count"), 0u);
  auto tags = Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_s2", "stmt_s3"));
  ASSERT_NE(nullptr, Find(tags, 0x00));
  EXPECT_EQ(0, Word(*Find(tags, 0x00)));
  ASSERT_TRUE(IsCall("stmt_s2"));
  ASSERT_TRUE(RunUntilHalted());
  EXPECT_NE(RTS_IEC_INVALID_HANDLE, m_pApp->hDebugTask);

  // Halted: the task stays before the statement behind the breakpoint.
  RTS_UI32 shared = Var("shared_count"), first = Var("first_count"), after = Var("after_count");
  Run(300000);
  EXPECT_EQ(shared, Var("shared_count"));
  EXPECT_EQ(first, Var("first_count"));
  EXPECT_EQ(after, Var("after_count")) << "the statement behind the breakpoint did not run";
  EXPECT_TRUE(IsCall("stmt_s2"));

  // The call stack: the breakpoint, then the task body that called it.
  RTS_UI32 ulFrame = 0;
  CallstackEntry e;
  // The first call fills ulFrame, and each next call takes it as the place to go on from, so the
  // same variable must be passed along. The top entry names the breakpoint's own statement, not
  // the address behind the patched call.
  InTask([&] { ASSERT_EQ(ERR_OK, AppBPGetFirstCallstackEntry(m_pApp, &ulFrame, &e)); });
  EXPECT_EQ(AreaOf("stmt_s2"), e.usCodeArea);
  EXPECT_EQ(Off("stmt_s2"), e.ulCodeOffset);
  InTask([&] { ASSERT_EQ(ERR_OK, AppBPGetNextCallstackEntry(m_pApp, &ulFrame, &e)); });
  EXPECT_EQ(0, e.usCodeArea);
  // The caller's entry is a return address inside the body. The shared routine is called in
  // statement f2, so the address lies behind the start of f2 and at the latest at the start of f3.
  EXPECT_GT(e.ulCodeOffset, Off("stmt_f2"));
  EXPECT_LE(e.ulCodeOffset, Off("stmt_f3"));
  auto stack = Call(APPBP_SRV_GROUP, APPBP_SRV_READ_CALLSTACK, Session());
  ASSERT_NE(nullptr, Find(stack, 0x82));
  ASSERT_GE(Find(stack, 0x82)->children.size(), 4u);
  EXPECT_EQ(0x14u, Find(stack, 0x82)->children[0].id);
  // The content starts with the u16 area, so the code offset stands at byte 2.
  EXPECT_EQ(Off("stmt_s2"), settgtest::U32At(Find(stack, 0x82)->children[0].content, 2));
  RTS_UI32 ulHits = 0;
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPGetHitCount(m_pApp, &ulHits)); });
  EXPECT_EQ(1u, ulHits);

  // Start: the original instruction runs, the step breakpoint on the
  // next statement re-arms the breakpoint, and the next pass halts again.
  RunApp();
  ASSERT_TRUE(RunUntilHalted());
  // Exactly one more pass: the task finished the interrupted one and was halted in the next before
  // counting again.
  EXPECT_EQ(shared + 1, Var("shared_count"));
  EXPECT_GT(Var("after_count"), after);
  EXPECT_TRUE(IsCall("stmt_s2"));
  EXPECT_TRUE(IsNop("stmt_s3")) << "the step breakpoint is gone";
  EXPECT_EQ(1, Count());

  // DeleteBP writes the original bytes back; started, the tasks run freely.
  tags = Call(APPBP_SRV_GROUP, APPBP_SRV_DELETE_BP,
              Request().Open(0x81).U32(0x11, kSession)
                  .Bytes(0x12, Cat({Le16(AreaOf("stmt_s2")), Le32(Off("stmt_s2")), Le16(0)}))
                  .Close(0x81).Done());
  EXPECT_TRUE(IsNop("stmt_s2"));
  EXPECT_EQ(0, Count());
  RunApp();
  Run(300000);  // the halted task looks at the state every 100 ms
  EXPECT_EQ(AS_RUN, m_pApp->ulState);
  EXPECT_GT(Var("shared_count"), shared + 5);
  EXPECT_EQ(RTS_IEC_INVALID_HANDLE, m_pApp->hDebugTask);
}

// The application is halted as a whole: its other task runs no code, so
// nothing it writes changes and it meets no breakpoint until the start.
TEST_F(AppBP, WhileATaskIsHaltedTheOtherTaskRunsNoCodeUntilTheStart) {
  // Uses the first task's breakpoint in the shared routine and then watches the second task's
  // counter, which must stand still although that task itself met no breakpoint.
  RunApp();
  Run(30000);
  ASSERT_EQ(ERR_OK, Set("stmt_s2", BP_NORMAL, Off("stmt_s3")));
  ASSERT_TRUE(RunUntilHalted());
  Task_Desc* pFirst = nullptr;
  InTask([&] { pFirst = IecTaskGetByIndex(m_pApp, 0, nullptr); });
  EXPECT_EQ(ToIecHandle(pFirst), m_pApp->hDebugTask);
  // Changed only during the halt and put back before the start. If the second task did run its
  // code meanwhile, it would run with this value, and one of the checks below would show it.
  Var("second_shares") = 1;
  RTS_UI32 first = Var("first_count"), shared = Var("shared_count"), second = Var("second_count");
  Run(200000);
  EXPECT_EQ(first, Var("first_count"));
  EXPECT_EQ(second, Var("second_count")) << "the second task ran its code during the halt";
  EXPECT_EQ(shared, Var("shared_count"));
  EXPECT_EQ(AS_DEBUG_HALT_ON_BP, m_pApp->ulState);
  EXPECT_EQ(ToIecHandle(pFirst), m_pApp->hDebugTask);
  EXPECT_TRUE(IsCall("stmt_s2"));
  Var("second_shares") = 0;
  RunApp();
  ASSERT_TRUE(RunUntilHalted());
  EXPECT_EQ(first + 1, Var("first_count"));
  EXPECT_GT(Var("second_count"), second) << "both tasks ran between the halts";
}

// A frame as the processor leaves it: the caller's frame, the return
// address, the instance pointer.
alignas(16) RTS_UINTPTR g_frame[3];
// Static and therefore zero; the test walks only as far as this frame and never beyond it.
alignas(16) RTS_UINTPTR g_caller[3];

// Two sources of a call stack are shown: a merely running task has none, and a task in exception
// gets its entries from the context stored in its descriptor. The fault is staged with a hand-made
// frame, so no real exception is raised.
TEST_F(AppBP, TheCallStackOfATaskInExceptionStartsAtItsStoredContext) {
  RunApp();
  Run(30000);
  RTS_UI32 ulFrame = 0;
  CallstackEntry e;
  InTask([&] { EXPECT_EQ(ERR_FAILED, AppBPGetFirstCallstackEntry(m_pApp, &ulFrame, &e)) << "running"; });
  auto tags = Call(APPBP_SRV_GROUP, APPBP_SRV_READ_CALLSTACK, Session());
  ASSERT_NE(nullptr, Find(tags, 0x82));
  // The service still answers with the container tag, only without entries.
  EXPECT_TRUE(Find(tags, 0x82)->children.empty());
  // The second task faulted behind f3 in a frame whose instance is the
  // property's and whose caller returns to g2.
  RTS_UI8* pInstance = m_app->Sym("prop_instance");
  g_frame[0] = reinterpret_cast<RTS_UINTPTR>(g_caller);
  g_frame[1] = reinterpret_cast<RTS_UINTPTR>(Code("stmt_g2"));
  g_frame[2] = reinterpret_cast<RTS_UINTPTR>(pInstance);
  InTask([&] {
    // Stopped first, so that the task does not run on while its state and context are overwritten.
    AppStopApplication(m_pApp, 1000, 4);
    Task_Desc* p = IecTaskGetByIndex(m_pApp, 1, nullptr);
    IecTaskStateSet(p, TS_EXCEPTION);
    Addr32From(Code("stmt_f3") + 2, &p->Context.IP);
    Addr32From(g_frame, &p->Context.BP);
    Addr32From(g_frame, &p->Context.SP);
    m_pApp->ulOperatingState |= PLC_STATE_EXCEPTION;
  });
  InTask([&] { ASSERT_EQ(ERR_OK, AppBPGetFirstCallstackEntry(m_pApp, &ulFrame, &e)); });
  EXPECT_EQ(0, e.usCodeArea);
  EXPECT_EQ(Off("stmt_f3") + 2, e.ulCodeOffset);
  EXPECT_EQ(BpImage().symbols.at("prop_instance").area, e.usInstanceArea);
  EXPECT_EQ(BpImage().symbols.at("prop_instance").offset, e.ulInstanceOffset);
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPGetNextCallstackEntry(m_pApp, &ulFrame, &e)); });
  EXPECT_EQ(Off("stmt_g2"), e.ulCodeOffset);
  // The cursor is a 32-bit frame address, so this comparison needs the static frames to lie in the
  // low 4 GB.
  EXPECT_EQ(reinterpret_cast<RTS_UINTPTR>(g_caller), ulFrame);
  InTask([&] {
    // Undone before TearDown, which stops the application and frees its tasks, and should find
    // them in their ordinary state.
    IecTaskStateClear(IecTaskGetByIndex(m_pApp, 1, nullptr), TS_EXCEPTION);
    m_pApp->ulOperatingState &= ~PLC_STATE_EXCEPTION;
  });
}

TEST_F(AppBP, DeleteBPOfAnotherSessionDeletesNothing) {
  ASSERT_EQ(ERR_OK, Set("stmt_f1", BP_NORMAL));
  Call(APPBP_SRV_GROUP, APPBP_SRV_DELETE_BP,
       Request().Open(0x81).U32(0x11, kOtherSession)
           .Bytes(0x12, Cat({Le16(AreaOf("stmt_f1")), Le32(Off("stmt_f1")), Le16(0)}))
           .Close(0x81).Done());
  EXPECT_EQ(1, Count());
  EXPECT_TRUE(IsCall("stmt_f1"));
}

TEST_F(AppBP, TheTaskMaskChoosesTheTaskThatHalts) {
  // Only the first task (index 0) runs its body's statement f1.
  RunApp();
  Run(30000);
  // Bit i of the mask stands for the task with index i, so 1u << 1 admits only the second task. A
  // mask of 0, as the other conditions use it, restricts nothing. The remaining fields are left at
  // values that set no condition.
  auto mask = [](RTS_UI32 ulMask) {
    return Cat({Le32(0xFFFFFFFFu), Le16(0), Le16(APP_AREA_NONE), Le32(0xFFFFFFFFu), Le32(0xFFFFFFFFu), Le32(ulMask)});
  };
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f1", "stmt_f2", 0, mask(1u << 1)));
  RTS_UI32 first = Var("first_count");
  Run(200000);
  EXPECT_EQ(AS_RUN, m_pApp->ulState) << "task index 1 never reaches the statement";
  EXPECT_GT(Var("first_count"), first + 5) << "passing without halting re-arms and goes on";
  EXPECT_TRUE(IsCall("stmt_f1"));
  Breakpoint* pBP = nullptr;
  InTask([&] { pBP = AppBPGetFirst(m_pApp, nullptr); });
  ASSERT_NE(nullptr, pBP);
  // A hit is counted even if the mask keeps the task from halting.
  EXPECT_GT(pBP->ulHitCount, 5u);
  // Written straight into the live record: the condition is looked up at each hit, so the next
  // pass of the first task halts without a new request.
  pBP->ulTaskMask = 1u << 0;
  ASSERT_TRUE(RunUntilHalted());
  Task_Desc* pFirst = nullptr;
  InTask([&] { pFirst = IecTaskGetByIndex(m_pApp, 0, nullptr); });
  EXPECT_EQ(ToIecHandle(pFirst), m_pApp->hDebugTask);
}

TEST_F(AppBP, AnInstanceConditionHaltsOnlyWhenTheFrameWordNamesTheInstance) {
  // The word at frame offset 8 of the shared routine is its return
  // address: the "instance" is where the first task's body goes on.
  RunApp();
  Run(30000);
  auto cond = [](RTS_UI32 ulInstanceOffset) {
    // Area 0 and the offset name the expected instance, and 8 is where in the frame its address is
    // found. In a 64-bit frame the caller's frame pointer comes first, then the return address at
    // byte 8.
    return Cat({Le32(0xFFFFFFFFu), Le16(0), Le16(0), Le32(ulInstanceOffset), Le32(8), Le32(0)});
  };
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_s2", "stmt_s3", 0, cond(Off("stmt_f2"))));
  RTS_UI32 shared = Var("shared_count");
  Run(200000);
  EXPECT_EQ(AS_RUN, m_pApp->ulState);
  EXPECT_GT(Var("shared_count"), shared + 5);
  Breakpoint* pBP = nullptr;
  InTask([&] { pBP = AppBPGetFirst(m_pApp, nullptr); });
  ASSERT_NE(nullptr, pBP);
  EXPECT_EQ(Off("stmt_f2"), pBP->ulInstanceOffset);
  // The call in f2 returns to the start of f3, so the word in the frame now equals the named
  // address. With f2 it never did, and the task passed without halting.
  pBP->ulInstanceOffset = Off("stmt_f3");
  ASSERT_TRUE(RunUntilHalted());
}

// With EQUAL 3 the hits 1 and 2 pass, 3 halts and 4 onwards pass again. GREATER_EQUAL 3 halts at 3
// and at 4. MULTIPLE 2 halts at 2 and, after passing 3, at 4. Each case sets a new breakpoint, so
// its count starts at zero.
TEST_F(AppBP, HitCountConditionsHaltOnTheirHits) {
  struct Case {
    RTS_UI16 usCondition;
    RTS_I32 lValue;
    RTS_UI32 ulFirstHalt, ulSecondHalt;  // 0: no second halt within the run
  } cases[] = {{BP_CONDITION_EQUAL, 3, 3, 0}, {BP_CONDITION_GREATER_EQUAL, 3, 3, 4}, {BP_CONDITION_MULTIPLE, 2, 2, 4}};
  RunApp();
  for (const Case& c : cases) {
    Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP,
         SetBPRequest("stmt_f1", "stmt_f2", 0,
                      Cat({Le32(static_cast<RTS_UI32>(c.lValue)), Le16(c.usCondition), Le16(APP_AREA_NONE),
                           Le32(0xFFFFFFFFu), Le32(0xFFFFFFFFu), Le32(0)})));
    Breakpoint* pBP = nullptr;
    InTask([&] { pBP = AppBPGetFirst(m_pApp, nullptr); });
    ASSERT_NE(nullptr, pBP);
    ASSERT_TRUE(RunUntilHalted()) << c.usCondition;
    EXPECT_EQ(c.ulFirstHalt, pBP->ulHitCount) << c.usCondition;
    RunApp();
    if (c.ulSecondHalt == 0) {
      Run(200000);
      EXPECT_EQ(AS_RUN, m_pApp->ulState);
    } else {
      ASSERT_TRUE(RunUntilHalted());
      EXPECT_EQ(c.ulSecondHalt, pBP->ulHitCount) << c.usCondition;
    }
    // The record is gone after this, so pBP must not be used again. The start releases a task that
    // is still halted; the run that follows lets it leave the breakpoint before the next case.
    InTask([&] {
      AppBPDeleteAll(m_pApp, 0);
      AppStartApplication(m_pApp);
    });
    Run(50000);
  }
}

// From the halt at f1 the task next calls the shared routine and reaches s2 before f3, so the
// temporary breakpoint at s2 is the one that halts. The one at f3 is removed unhit with it, which
// brings the count from 3 to 1.
TEST_F(AppBP, TemporaryBreakpointsHaltOnceAndAStepKeepsTheDebuggedTask) {
  RunApp();
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f1", "stmt_f2"));
  ASSERT_TRUE(RunUntilHalted());
  RTS_UI32 hTask = m_pApp->hDebugTask;
  // Temporary breakpoints on two later statements: the first reached halts
  // and the halt removes both.
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f3", "stmt_f1", 1));
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_s2", "stmt_s3", 1));
  EXPECT_EQ(3, Count());
  RTS_UI32 shared = Var("shared_count");
  RunApp();
  ASSERT_TRUE(RunUntilHalted());
  EXPECT_EQ(shared + 1, Var("shared_count")) << "halted at s2, before f3";
  EXPECT_EQ(1, Count());
  EXPECT_TRUE(IsNop("stmt_s2"));
  EXPECT_TRUE(IsNop("stmt_f3"));
  EXPECT_TRUE(IsCall("stmt_f1"));
  // A step starts from the record at the halted position. The temporary one was removed by its own
  // halt, so there is nothing to step from and the task needs a plain start.
  InTask([&] { EXPECT_EQ(ERR_FAILED, AppBPStep(m_pApp)) << "no breakpoint holds the task"; });
  // A step from the normal breakpoint: state 4, the task goes on and stays
  // the debugged one until it halts again.
  RunApp();
  ASSERT_TRUE(RunUntilHalted());
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPStep(m_pApp)); });
  EXPECT_EQ(AS_DEBUG_STEP, m_pApp->ulState);
  Run(30000);
  EXPECT_EQ(hTask, m_pApp->hDebugTask);
  ASSERT_TRUE(RunUntilHalted());
  EXPECT_EQ(hTask, m_pApp->hDebugTask);
}

// The refusal arrives as an error tag in an ordinary reply, not as a failed handler, and the halt
// must survive it.
TEST_F(AppBP, SingleCycleWhileHaltedIsRefused) {
  RunApp();
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f1", "stmt_f2"));
  ASSERT_TRUE(RunUntilHalted());
  auto tags = Call(APPBP_SRV_GROUP, APPBP_SRV_SINGLE_CYCLE, Session());
  ASSERT_NE(nullptr, Find(tags, TAG_APP_ERROR));
  EXPECT_EQ(1291, Word(*Find(tags, TAG_APP_ERROR)));
  EXPECT_EQ(AS_DEBUG_HALT_ON_BP, m_pApp->ulState);
}

TEST_F(AppBP, SingleCycleRunsOneCycleOfAStoppedApplication) {
  // Only the scheduling is enabled, without a start: the application has to be in stop for the
  // service to accept the cycle.
  InTask([&] { IecTaskEnableSchedulingAll(m_pApp); });
  auto tags = Call(APPBP_SRV_GROUP, APPBP_SRV_SINGLE_CYCLE, Session());
  ASSERT_NE(nullptr, Find(tags, 0x01));
  EXPECT_EQ(0, Word(*Find(tags, 0x01)));
  // On the real clock the cycle may be over already.
  EXPECT_TRUE(m_pApp->ulState == AS_SINGLE_CYCLE || m_pApp->ulState == AS_STOP) << m_pApp->ulState;
  for (int i = 0; i < 100 && m_pApp->ulState != AS_STOP; i++) Run(10000);
  EXPECT_EQ(AS_STOP, m_pApp->ulState) << "stopped after the cycle";
}

TEST_F(AppBP, SetNextStatementSendsTheHaltedTaskOnlyIntoCode) {
  RunApp();
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f1", "stmt_f2"));
  ASSERT_TRUE(RunUntilHalted());
  RegContext before, after;
  // The application keeps the IEC form of the handle, which must be converted before it is handed
  // to IecTaskGetContext.
  RTS_HANDLE hTask = FromIecHandle(m_pApp->hDebugTask);
  InTask([&] { IecTaskGetContext(hTask, &before); });
  // Sends one request and reads the task's context again. The reply is not looked at, so a refused
  // target shows only in an unchanged IP.
  auto next = [&](RTS_UI16 usArea, RTS_UI32 ulOffset) {
    Call(APPBP_SRV_GROUP, APPBP_SRV_SET_NEXT_STATEMENT,
         Request().Open(0x81).U32(0x11, kSession).Bytes(0x12, Cat({Le16(usArea), Le32(ulOffset), Le16(0)}))
             .Close(0x81).Done());
    InTask([&] { IecTaskGetContext(hTask, &after); });
  };
  next(1, 0);  // data
  EXPECT_EQ(before.IP, after.IP);
  next(0, m_pApp->aulAreaSize[0]);  // past the end
  EXPECT_EQ(before.IP, after.IP);
  // Past f1's statement: this cycle's count is skipped, its call of the
  // shared routine is not.
  EXPECT_EQ(Var("first_count"), Var("shared_count"));
  next(0, Off("stmt_f2"));
  // The context holds 32-bit addresses, so the code address is cut to the same width.
  EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(Code("stmt_f2"))), after.IP);
  EXPECT_EQ(before.BP, after.BP);
  InTask([&] { AppBPDeleteAll(m_pApp, 0); });
  RunApp();
  Run(300000);
  EXPECT_GT(Var("first_count"), 5u);
  // Say both counters stood at n when the task halted. The jump skipped the increment in f1 but
  // not the call in f2, giving n and n + 1; from then on each cycle adds one to both, so the
  // difference stays 1.
  EXPECT_EQ(Var("first_count") + 1, Var("shared_count"));
}

/* ---- flow control ------------------------------------------------------------- */

TEST_F(AppBP, FlowValuesAreCapturedAtThePointInOneCycleOfTheFlowTask) {
  // Shows that capturing follows demand: a definition arms the point for one cycle, and each later
  // request for values arms it again. Without requests the read count stands still and the code at
  // f2 keeps its original bytes.
  RunApp();
  Run(30000);
  // One flow point at f2 reading first_count (4 bytes) as value id 7.
  auto tags = DefineFlowAtF2(1, 7, 0, BpImage().symbols.at("first_count"));
  ASSERT_NE(nullptr, Find(tags, 0x00));
  EXPECT_EQ(0, Word(*Find(tags, 0x00)));
  EXPECT_TRUE(m_pApp->ulOperatingState & PLC_STATE_FLOW_ACTIVE);
  Run(100000);
  EXPECT_TRUE(IsNop("stmt_f2")) << "armed for one cycle only";
  EXPECT_GE(g_monitor.reads, 1);
  int reads = g_monitor.reads;
  Run(100000);
  EXPECT_EQ(reads, g_monitor.reads) << "without requests for values flow control stops";

  auto read = [&] { return ReadFlowAtF2(); };
  // This reply is ignored; the request is made to have a new value captured during the run that
  // follows, which the second read then fetches.
  read();
  Run(50000);
  tags = read();
  const settgtest::Tag* v = Find(tags, 0x17);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(7, settgtest::U16At(v->content, 0));
  EXPECT_EQ(1, settgtest::U16At(v->content, 2)) << "captured at the point";
  EXPECT_EQ(4, settgtest::U16At(v->content, 4));
  // The value follows the id, the state and the size, two bytes each, and so starts at byte 6. The
  // counter has run on since the capture, so only bounds can be checked.
  RTS_UI32 captured = settgtest::U32At(v->content, 6);
  EXPECT_GT(captured, 0u);
  EXPECT_LE(captured, Var("first_count"));

  // An empty definition removes the flow points and the callbacks.
  Call(APPBP_SRV_GROUP, APPBP_SRV_DEFINE_FLOW,
       Request().Open(0x81).Bytes(0x11, Cat({Le32(kSession), Le32(0)})).Open(0x82).Close(0x82).Close(0x81).Done());
  EXPECT_FALSE(m_pApp->ulOperatingState & PLC_STATE_FLOW_ACTIVE);
  EXPECT_TRUE(Find(read(), 0x17) == nullptr);
}

// Action 2 writes the stored value, here 0x77, at the first pass and only reads after that. The
// variable is then set to 6 by hand: if the write were repeated, the 6 would be overwritten and
// the write count would pass 1.
TEST_F(AppBP, AFlowValueToWriteIsWrittenAtTheFirstPassAndReadAfterwards) {
  RunApp();
  Run(30000);
  appbuild::Ref var = BpImage().symbols.at("prop_instance");
  Var("prop_instance") = 5;
  DefineFlowAtF2(2, 9, 0x77, var);
  Run(50000);
  EXPECT_EQ(0x77u, Var("prop_instance"));
  EXPECT_EQ(1, g_monitor.writes);
  Var("prop_instance") = 6;
  auto read = [&] { return ReadFlowAtF2(); };
  read();
  Run(50000);
  auto tags = read();
  const settgtest::Tag* v = Find(tags, 0x17);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(9, settgtest::U16At(v->content, 0));
  EXPECT_EQ(6u, settgtest::U32At(v->content, 6)) << "read at later passes";
  EXPECT_EQ(1, g_monitor.writes) << "written once";
  EXPECT_EQ(6u, Var("prop_instance"));
}

/* ---- services ------------------------------------------------------------------ */

TEST_F(AppBP, SetBPDeniedByIecCodeLogsAndSetsNothing) {
  // Any value but 0 refuses the operation; this one turns up in the log as the refuser's id.
  g_cm.iSetBPRefusedBy = 0x1000;
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f1", "stmt_f2"));
  EXPECT_EQ(0, Count());
  EXPECT_TRUE(IsNop("stmt_f1"));
  bool bLogged = false;
  for (const auto& s : applog::g_log.texts)
    bLogged |= s.find("Set breakpoint denied on <app>BpApp</app> from <cmpid>IEC=0x00001000</cmpid>") !=
               std::string::npos;
  EXPECT_TRUE(bLogged);
}

TEST_F(AppBP, UnknownIdsAreNotOursAndShortRequestsAreRefused) {
  RTS_RESULT r = ERR_OK;
  Call(APPBP_SRV_GROUP, 7, Session(), &r);
  EXPECT_EQ(ERR_NOT_SUPPORTED, r);
  // A service id of the breakpoint group sent to the force handler must be turned down as unknown
  // there.
  Call(APPFORCE_SRV_GROUP, APPBP_SRV_SET_BP, Session(), &r);
  EXPECT_EQ(ERR_NOT_SUPPORTED, r);
  HEADER_TAG h = {};
  h.usServiceId = APPBP_SRV_SET_BP;
  // The header claims 100 bytes while the data unit holds 16. The handler must notice this before
  // it reads the content.
  h.ulContentSize = 100;
  RTS_UI8 ab[16] = {};
  PROTOCOL_DATA_UNIT in = {ab, 16}, out = {ab, 16};
  InTask([&] { EXPECT_EQ(ERR_PARAMETER, AppBPServiceHandler2(nullptr, 1, &h, in, &out)); });
}

// The same request as in group 18 is sent through the application's own handler, which passes it
// on by its service id. The count of the reply unit goes in as the room and must come back as the
// length.
TEST_F(AppBP, GroupTwoForwardsAndReturnsTheReplyLength) {
  std::vector<RTS_UI8> content = SetBPRequest("stmt_f1", "stmt_f2");
  std::vector<RTS_UI8> req(content);
  req.resize(content.size() + 4);
  std::vector<RTS_UI32> reply(256);
  HEADER_TAG h = {};
  h.usServiceGroup = APP_SRV_GROUP;
  h.usServiceId = APPBP_SRV_SET_BP;
  h.ulContentSize = static_cast<RTS_UI32>(content.size());
  PROTOCOL_DATA_UNIT in = {req.data(), h.ulContentSize};
  PROTOCOL_DATA_UNIT out = {reinterpret_cast<RTS_UI8*>(reply.data()), 1024};
  InTask([&] { EXPECT_EQ(ERR_OK, AppServiceHandlerEx(nullptr, &h, in, &out, 0, 3)); });
  EXPECT_EQ(1, Count());
  EXPECT_LT(out.ulCount, 1024u) << "the reply's length, not the room";
  const RTS_UI8* p = reinterpret_cast<const RTS_UI8*>(reply.data());
  auto tags = settgtest::ParseReply(std::vector<RTS_UI8>(p, p + out.ulCount));
  ASSERT_NE(nullptr, Find(tags, 0x00));
}

/* ---- forcing -------------------------------------------------------------------- */

tagVarDataRef VarRef(const appbuild::Ref& r, RTS_UI32 ulByteOffset, RTS_UI16 usSize, int iBit = -1) {
  tagVarDataRef ref;
  memset(&ref, 0, sizeof(ref));
  ref.usArea = r.area;
  // A bit is addressed in bits from the start of the area and has size 0: bit 3 of a variable at
  // offset 16 has the offset 16 * 8 + 3 = 131. Other variables use bytes for both.
  ref.ulOffset = iBit >= 0 ? (r.offset + ulByteOffset) * 8 + static_cast<RTS_UI32>(iBit) : r.offset + ulByteOffset;
  ref.usSize = iBit >= 0 ? 0 : usSize;
  ref.ulKind = FORCE_KIND_VARIABLE;
  return ref;
}
tagVarValue Value(RTS_UI32 v) {
  tagVarValue val;
  memset(&val, 0, sizeof(val));
  // The value fills the first four bytes and the rest stays zero, so a smaller variable takes the
  // low bytes of v.
  memcpy(val.abyValue, &v, sizeof(v));
  return val;
}

// The word starts as 5, bits 0 and 2, and with bit 3 forced its low byte is 0xD. A task keeps
// counting in the upper 24 bits of the same word meanwhile, so a force that wrote the whole word
// back would lose counts.
TEST_F(AppBP, ABitForceTouchesOnlyItsBitWhileAnotherWriterChangesTheWord) {
  appbuild::Ref bits = BpImage().symbols.at("bits");
  tagVarDataRef ref = VarRef(bits, 0, 0, 3);
  tagVarValue one = Value(1);
  Var("bits") = 0x5;
  InTask([&] { EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &ref, &one)); });
  EXPECT_TRUE(m_pApp->ulOperatingState & PLC_STATE_FORCE_ACTIVE);
  RunApp();
  Run(200000);
  // One look at both words with the other writer held out: on the real
  // clock it runs on meanwhile, and it may be held between its two writes.
  RTS_UI32 w = 0, c = 0;
  InTask([&] {
    // With the lock held no other task can run between the two reads. The writer may still have
    // been interrupted between its own two writes, so the count in the word may be equal to c or
    // one behind it.
    taskLock();
    c = Var("second_count") & 0xFFFFFFu;
    w = Var("bits");
    taskUnlock();
  });
  EXPECT_EQ(0xDu, w & 0xFFu) << "bit 3 set, bits 0 and 2 kept";
  EXPECT_LE(w >> 8, c) << "no count of the other writer lost";
  EXPECT_GE((w >> 8) + 1, c) << "no count of the other writer lost";
  // The last argument asks for the saved value to be put back. Bit 3 was clear before the force,
  // so the low byte returns to 5.
  InTask([&] { EXPECT_EQ(ERR_OK, AppReleaseForceValue(m_pApp, &ref, 1)); });
  EXPECT_EQ(0x5u, Var("bits") & 0xFFu) << "the saved bit is back";
  EXPECT_FALSE(m_pApp->ulOperatingState & PLC_STATE_FORCE_ACTIVE);
}

TEST_F(AppBP, AForcedVariableKeepsItsValueAndTheFirstSavedValue) {
  appbuild::Ref counter = BpImage().symbols.at("first_count");
  tagVarDataRef ref = VarRef(counter, 0, 4);
  tagVarValue v1 = Value(1000), v2 = Value(2000);
  Var("first_count") = 17;
  InTask([&] {
    EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &ref, &v1));
    // Forcing the same place again replaces the value in the existing entry, and the list still
    // has one. The saved value must not be taken anew, or it would be the first forced value,
    // 1000, instead of 17.
    EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &ref, &v2));
  });
  RTS_RESULT r = ERR_FAILED;
  InTask([&] {
    EXPECT_NE(nullptr, AppGetFirstForce(m_pApp, &r));
    EXPECT_EQ(nullptr, AppGetNextForce(m_pApp, AppGetFirstForce(m_pApp, nullptr), &r));
  });
  EXPECT_EQ(ERR_END_OF_OBJECT, r);
  RunApp();
  Run(100000);
  // Written again before the outputs, after the body has counted.
  EXPECT_EQ(2000u, Var("first_count"));
  tagForceVarDesc* p = nullptr;
  InTask([&] { p = GetForceDesc(m_pApp, &ref); });
  ASSERT_NE(nullptr, p);
  RTS_UI32 ulSaved = 0;
  memcpy(&ulSaved, p->SavedValue, 4);
  EXPECT_EQ(17u, ulSaved) << "the value before the first force";
  InTask([&] { EXPECT_EQ(ERR_OK, AppReleaseForceValue(m_pApp, &ref, 0)); });
  Run(50000);
  EXPECT_GT(Var("first_count"), 2000u) << "released without restore: counts on from the forced value";
}

// A property has no place of its own in memory; it is reached through two cells that hold the
// addresses of its get and set functions. The cells' positions come from the request, so they are
// checked against the area before a call goes through them.
TEST_F(AppBP, APropertyIsForcedThroughItsSetFunctionAndOnlyWithCellsInsideTheAreas) {
  appbuild::Ref inst = BpImage().symbols.at("prop_instance");
  appbuild::Ref getter = BpImage().symbols.at("proptab_c1");
  appbuild::Ref setter = BpImage().symbols.at("proptab_c2");
  ASSERT_EQ(getter.area, setter.area);
  tagVarDataRef ref;
  memset(&ref, 0, sizeof(ref));
  ref.usPropSize = 4;
  ref.usInstanceArea = inst.area;
  ref.usMethodArea = getter.area;
  ref.ulInstanceOffset = inst.offset;
  ref.ulGetterOffset = getter.offset;
  ref.ulSetterOffset = setter.offset;
  ref.ulKind = FORCE_KIND_PROPERTY;
  tagVarValue v = Value(0xABCD);
  Var("prop_instance") = 5;
  // A setter cell outside its area: forced, but never called.
  tagVarDataRef bad = ref;
  // Two bytes before the end of the area there is no room for a function address. The force is
  // still accepted into the list.
  bad.ulSetterOffset = m_pApp->aulAreaSize[bad.usMethodArea] - 2;
  InTask([&] {
    EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &bad, &v));
    EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &ref, &v));
  });
  RunApp();
  Run(100000);
  EXPECT_EQ(0xABCDu, Var("prop_instance"));
  RTS_UI32 sets = Var("prop_sets");
  // The forced value is set again in the running cycles, so the set function has been called
  // several times.
  EXPECT_GT(sets, 2u);
  InTask([&] { EXPECT_EQ(ERR_OK, AppReleaseForceValue(m_pApp, &ref, 1)); });
  EXPECT_EQ(5u, Var("prop_instance")) << "the value saved through the get function is back";
  // Never saved through its cells, it has nothing to put back.
  InTask([&] { EXPECT_EQ(ERR_OK, AppReleaseForceValue(m_pApp, &bad, 1)); });
  EXPECT_EQ(5u, Var("prop_instance"));
}

// Three words are forced with the values 100, 104 and 108, and the list is uploaded from a start
// index, with a wrong GUID, with too little room and when empty. Each reply ends with a result tag
// behind the entries it holds.
TEST_F(AppBP, UploadPagesTheListAndChecksTheDataGuid) {
  appbuild::Ref counter = BpImage().symbols.at("after_count");
  RTS_UI32 aulForced[3] = {0, 4, 8};
  for (RTS_UI32 ul : aulForced) {
    tagVarDataRef ref = VarRef(BpImage().symbols.at("first_count"), 0, 4);
    // VarRef supplies only the area and size here; the offset is replaced by one of three
    // neighbouring words.
    ref.ulOffset = counter.offset + ul;  // three words of the data area
    tagVarValue v = Value(ul + 100);
    InTask([&] { EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &ref, &v)); });
  }
  RTS_GUID guid;
  memcpy(&guid, "0123456789abcdef", 16);
  InTask([&] { AppSetDataGuid(m_pApp, &guid); });
  auto upload = [&](const char* pszGuid, RTS_UI32 ulStart, RTS_UI32 ulRoom) {
    std::vector<RTS_UI8> g(pszGuid, pszGuid + 16);
    return Call(APPFORCE_SRV_GROUP, APPFORCE_SRV_UPLOAD,
                Request().Open(0x81).Bytes(0x11, Cat({Le32(kSession), g, Le32(ulStart)})).Close(0x81).Done(), nullptr,
                ulRoom);
  };
  auto tags = upload("0123456789abcdef", 1, 4096);
  ASSERT_NE(nullptr, Find(tags, 0x81));
  const auto& kids = Find(tags, 0x81)->children;
  // Starting at index 1 leaves two of the three entries, and the result makes three tags. Index 1
  // is the word at offset 4, whose value is 4 + 100 = 104.
  ASSERT_EQ(3u, kids.size());
  EXPECT_EQ(0x11u, kids[0].id);
  EXPECT_EQ(counter.offset + 4, settgtest::U32At(kids[0].content, 2)) << "newest first: index 1 is the second added";
  EXPECT_EQ(104u, settgtest::U32At(kids[0].content, 8));
  EXPECT_EQ(0, Word(kids[2]));
  // Assigning tags anew ends the life of what kids refers to. The GUID differs in its last byte
  // only, and no entry is given out.
  tags = upload("0123456789abcdeX", 0, 4096);
  ASSERT_EQ(1u, Find(tags, 0x81)->children.size());
  EXPECT_EQ(1283, Word(Find(tags, 0x81)->children[0]));
  tags = upload("0123456789abcdef", 0, 48);
  ASSERT_NE(nullptr, Find(tags, 0x81));
  const auto& page = Find(tags, 0x81)->children;
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(771, Word(page.back())) << "the reply ran full";
  // Four tags would be the three entries and the result, so fewer means that the list was cut off.
  EXPECT_LT(page.size(), 4u);
  tags = Call(APPFORCE_SRV_GROUP, APPFORCE_SRV_RELEASE, Session());
  ASSERT_NE(nullptr, Find(tags, 0x00));
  InTask([&] { EXPECT_EQ(nullptr, AppGetFirstForce(m_pApp, nullptr)); });
  tags = upload("0123456789abcdef", 0, 4096);
  ASSERT_EQ(1u, Find(tags, 0x81)->children.size());
  EXPECT_EQ(2, Word(Find(tags, 0x81)->children[0]));
}

TEST_F(AppBP, TheForceServicesAskForTheirRights) {
  // The user management double now refuses, so none of the requests below takes effect; what
  // counts is which rights each service asked for. Setting a breakpoint changes code and can halt
  // tasks, and asks for both modify and execute.
  settgtest::UserMgr().rightsResult = ERR_FAILED;
  Call(APPFORCE_SRV_GROUP, APPFORCE_SRV_RELEASE, Session());
  EXPECT_EQ(APP_RIGHT_MODIFY, settgtest::UserMgr().lastRights);
  Call(APPBP_SRV_GROUP, APPBP_SRV_SET_BP, SetBPRequest("stmt_f1", "stmt_f2"));
  EXPECT_EQ(APP_RIGHT_MODIFY | APP_RIGHT_EXECUTE, settgtest::UserMgr().lastRights);
  EXPECT_EQ(0, Count());
  Call(APPBP_SRV_GROUP, APPBP_SRV_SINGLE_CYCLE, Session());
  EXPECT_EQ(APP_RIGHT_EXECUTE, settgtest::UserMgr().lastRights);
}

// The same fixture with persistent forces switched on, so that each change of the force list also
// reaches the file.
class AppBPPersistent : public AppBP {
 protected:
  void SetUp() override { Start("PersistentForce=1\r\n"); }
};

TEST_F(AppBPPersistent, ForcesRoundTripThroughTheForceFile) {
  appbuild::Ref counter = BpImage().symbols.at("after_count");
  tagVarDataRef a = VarRef(counter, 0, 4), b = VarRef(counter, 4, 2);
  tagVarValue va = Value(0x11223344), vb = Value(0x5566);
  InTask([&] {
    EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &a, &va));
    EXPECT_EQ(ERR_OK, AppAddForceValue(m_pApp, &b, &vb));
  });
  ASSERT_TRUE(settgtest::HasFile("BpApp.frc"));
  std::string file = settgtest::GetFile("BpApp.frc");
  std::vector<apptest::Tag> tags;
  ASSERT_TRUE(apptest::ReadTags(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &tags));
  // A head tag with the number of entries and one tag for each of the two forces.
  ASSERT_EQ(3u, tags.size());
  EXPECT_EQ(0xC30u, tags[0].id);
  EXPECT_EQ(2u, apptest::U32(tags[0].data.data()));
  EXPECT_EQ(0xC31u, tags[1].id);
  // Released while the file is kept, then loaded again.
  InTask([&] {
    // Releasing all forces empties the list in memory but leaves the file, which is what makes the
    // loading below possible. Releasing them singly behaves otherwise: the file is deleted with
    // the last one.
    AppReleaseAllForceValues(m_pApp, 1);
    EXPECT_EQ(nullptr, AppGetFirstForce(m_pApp, nullptr));
    EXPECT_EQ(ERR_OK, AppLoadPersistentForce(m_pApp));
  });
  tagForceVarDesc* pA = nullptr;
  tagForceVarDesc* pB = nullptr;
  InTask([&] {
    pA = GetForceDesc(m_pApp, &a);
    pB = GetForceDesc(m_pApp, &b);
  });
  ASSERT_NE(nullptr, pA);
  ASSERT_NE(nullptr, pB);
  RTS_UI32 ul = 0;
  memcpy(&ul, pA->Value, 4);
  EXPECT_EQ(0x11223344u, ul);
  EXPECT_EQ(2, pB->Ref.usSize);
  // Releasing both deletes the file.
  InTask([&] {
    EXPECT_EQ(ERR_OK, AppReleaseForceValue(m_pApp, &a, 0));
    EXPECT_EQ(ERR_OK, AppReleaseForceValue(m_pApp, &b, 0));
  });
  EXPECT_FALSE(settgtest::HasFile("BpApp.frc"));
}

}  // namespace

// The heap records all clients' breakpoints may take come from the card.
class AppBPTwoGrown : public AppBP {
 protected:
  // The text begins with a line break and opens its own section, because Start puts it behind the
  // header of the CmpApp section.
  void SetUp() override { Start("\r\n[CmpAppBP]\r\nBreakpoints.MaxGrownRecords=2\r\n"); }
};

// The static records are used first and two more may come from the heap, so the third beyond them
// is refused. The limit counts records in use: once they have been deleted, the same number can be
// set again, and the next one is refused as before.
TEST_F(AppBPTwoGrown, RecordsBeyondTheSettingAreRefusedAndFreedOnesAreTakenAgain) {
  auto set = [&](RTS_UI32 i) { return SetNormal(i, kSession); };
  for (RTS_UI32 i = 0; i < BP_STATIC_RECORDS + 2; i++) ASSERT_EQ(ERR_OK, set(i)) << i;
  EXPECT_EQ(ERR_NOMEMORY, set(BP_STATIC_RECORDS + 2));
  EXPECT_EQ(BP_STATIC_RECORDS + 2, Count());
  InTask([&] { EXPECT_EQ(ERR_OK, AppBPDeleteAll(m_pApp, kSession)); });
  for (RTS_UI32 i = 0; i < BP_STATIC_RECORDS + 2; i++) ASSERT_EQ(ERR_OK, set(i)) << "again " << i;
  EXPECT_EQ(ERR_NOMEMORY, set(BP_STATIC_RECORDS + 2));
}
