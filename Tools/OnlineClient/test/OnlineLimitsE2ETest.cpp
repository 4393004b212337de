// Sizes and counts a client names, end to end: a second, logged-in
// client asks for variable lists, trace buffers, monitoring and download
// areas of up to 2 GB. Each gets an error reply, talo4 answers the next
// identify and never records an out-of-memory halt. A downloaded I/O
// configuration whose maker connector carries a parameter by value is
// taken over, and boots again from the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "AppBuilder.h"
#include "AppSourceBuild.h"
#include "OnlineApp.h"
#include "OnlineCodec.h"
#include "OnlineController.h"
#include "OnlineMonitor.h"
#include "OnlineVarAccess.h"

using namespace talo4client;

namespace {

const char* kDesc =
    "application Limits\n"
    "area 0 code\n"
    "area 1 data\n"
    "source lim.c\n"
    "task MainTask kind=cyclic interval=10000 priority=5 body=lim_cycle\n"
    "symbol PLC_PRG.counter counter UDINT\n"
    "connector Controller 0x1000\n"
    "connector Module 0x8001 parent=Controller\n"
    "parameter Module 1 3 32 value=777\n"
    "parameter Module 2 3 16 value=0\n"
    "channel MainTask Module 2 out_word 16 0 3\n";
const char* kSource =
    "#include \"talo4app.h\"\n"
    "volatile uint32_t counter;\n"
    "uint16_t out_word;\n"
    "void lim_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter++; out_word = (uint16_t)counter; }\n";

const uint16_t kNoMemory = 17;

// A name as the variable service takes it: a u16 in front, zero-ended.
Bytes Name(const std::string& s) {
  Bytes b(2 + s.size() + 1, 0);
  std::copy(s.begin(), s.end(), b.begin() + 2);
  return b;
}

uint16_t Result16(const std::vector<Tag>& tags, uint32_t id) {
  const Tag* t = FirstTag(tags, id);
  return t != nullptr && t->data.size() >= 2 ? Get16(t->data, 0) : 0xFFFF;
}

std::vector<Tag> Service(OnlineClient& c, uint32_t group, uint16_t service, const std::vector<Tag>& request) {
  Bytes reply;
  std::vector<Tag> tags;
  EXPECT_TRUE(c.Call(group, service, EncodeTags(request), &reply)) << c.Error();
  EXPECT_TRUE(DecodeTags(reply, &tags)) << Hex(reply);
  return tags;
}

// talo4 is alive and well: it answers an identify and recorded no halt.
void StillServing(OnlineClient& c, const Talo4Process& rt) {
  DeviceIdentity ident;
  EXPECT_TRUE(c.Identify(&ident)) << c.Error() << rt.output();
  EXPECT_EQ(std::string::npos, rt.output().find("out of memory")) << rt.output();
}

class LimitsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::BuildFromText(kDesc, "lim.c", kSource, &img));
    port = FreeTcpPort();
    rt = std::make_unique<Talo4Process>(
        std::vector<std::string>{},
        std::vector<CardSetting>{{"CmpMXBlkDrvTcp", "ListenPort", std::to_string(port)},
                                 {"CmpIecTask", "Simple_Cycle", "1"}},
        UserCard());
    ASSERT_TRUE(rt->started()) << rt->output();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (rt->output().find("Server successfully created on port " + std::to_string(port)) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << rt->output();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    c = OpenAsAlice(static_cast<uint16_t>(port));
    ASSERT_TRUE(c) << rt->output();
    AppReply r;
    ASSERT_TRUE(AppCreate(*c, "Limits", "", &r)) << c->Error();
    ASSERT_TRUE(AppLoginTo(*c, "Limits", &r, &login));
    ASSERT_TRUE(r.Ok()) << r.result;
    ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(img, login.session), &r));
    ASSERT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags) << rt->output();
    ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r));
    ASSERT_TRUE(r.Ok()) << r.result;
  }

  appbuild::Image img;
  int port = 0;
  std::unique_ptr<Talo4Process> rt;
  std::unique_ptr<OnlineClient> c;
  AppLogin login;
};

}  // namespace

// A changed-only list whose variable the client sizes at almost 2 GB, by
// name and by node: refused with 17 each.
TEST_F(LimitsE2E, VariableListsOfTheClientsSizeAreRefused) {
  const uint32_t kChangedOnly = 0x4;
  std::vector<Tag> tags;
  tags = Service(*c, kGroupVarAccess, kVarCreateList,
                 {DataTag(0x13, Le32(kChangedOnly)), DataTag(0x18, Le32(1)), DataTag(0x43, Le32(0x7FFFFFF0)),
                  DataTag(0x19, Name("PLC_PRG.counter"))});
  EXPECT_EQ(kNoMemory, Result16(tags, 0x1C)) << FormatTags(tags);
  StillServing(*c, *rt);

  // By node: the configuration and the node as a browse names them.
  VarReply vr;
  std::vector<VarConfig> configs;
  ASSERT_TRUE(VarListConfigs(*c, &vr, &configs));
  ASSERT_FALSE(configs.empty()) << FormatTags(vr.tags);
  tags = Service(*c, kGroupVarAccess, kVarBrowse, {DataTag(0x40, Le32(1)), DataTag(0x30, Name("PLC_PRG"))});
  const Tag* node = FirstTag(tags, 0x1F);
  ASSERT_NE(nullptr, node) << FormatTags(tags);
  Bytes byNode = Le32(Get32(node->data, 0));
  for (uint32_t w : {0u, 0x7FFFFFF0u}) {
    Bytes b = Le32(w);
    byNode.insert(byNode.end(), b.begin(), b.end());
  }
  tags = Service(*c, kGroupVarAccess, kVarCreateList,
                 {DataTag(0x13, Le32(kChangedOnly)), DataTag(0x18, Le32(1)), DataTag(0x38, Le32(configs[0].handle)),
                  DataTag(0x41, byNode)});
  EXPECT_EQ(kNoMemory, Result16(tags, 0x1C)) << FormatTags(tags);
  StillServing(*c, *rt);
}

// Trace buffers: 1.92 GB, below the 2 GB refusal, and four of 512 MB.
TEST_F(LimitsE2E, TraceBuffersBeyondWhatCanBeSparedAreRefused) {
  const uint16_t kCreate = 2, kAddRecord = 13;
  const uint32_t kGroupTrace = 15;
  for (uint32_t entries : {0x0E4E1C00u, 0x04000000u, 0x04000000u, 0x04000000u, 0x04000000u}) {
    SCOPED_TRACE(entries);
    std::vector<Tag> tags =
        Service(*c, kGroupTrace, kCreate,
                {DataTag(0x10, TextZ("big" + std::to_string(entries) + "." + std::to_string(rand()))),
                 DataTag(0x11, TextZ("Limits")), DataTag(0x12, TextZ("MainTask")), DataTag(0x14, Le32(entries))});
    const Tag* packet = FirstTag(tags, 0x40);
    ASSERT_NE(nullptr, packet) << FormatTags(tags);
    tags = Service(*c, kGroupTrace, kAddRecord,
                   {DataTag(0x40, packet->data),
                    Container(0x84, {DataTag(0x20, TextZ("counter")), DataTag(0x21, Le32(0)), DataTag(0x25, Le32(8)),
                                     DataTag(0x26, Le32(4))})});
    EXPECT_EQ(nullptr, FirstTag(tags, 0x41)) << FormatTags(tags);
    EXPECT_EQ(kNoMemory, Result16(tags, 0xFF7F)) << FormatTags(tags);
  }
  StillServing(*c, *rt);
}

// Monitoring at offsets and element sizes of almost 2 GB: an error
// entry, and talo4 runs on.
TEST_F(LimitsE2E, MonitoringFarOutsideTheAreasFails) {
  Bytes guid(img.dataGuid.b, img.dataGuid.b + 16);
  const appbuild::Ref& ref = img.symbols.at("counter");
  std::vector<Tag> exprs = {MonRead(ref.area, 0x7FFFFFFF, 4, 1),
                            MonArrayElement(MonRead(ref.area, ref.offset, 4, 2), 0x7FFFFFFF, 0, 3, MonConstant(2))};
  for (const Tag& e : exprs) {
    MonitorReply m;
    ASSERT_TRUE(MonitorCall(*c, kMonRead, {MonSession(login.session, guid), e}, &m)) << c->Error();
    EXPECT_TRUE(m.bError || (m.data.size() >= 2 && Get16(m.data, 0) != 1)) << FormatTags(m.tags);
  }
  StillServing(*c, *rt);
}

// A download whose data area is almost 2 GB is refused with 17 and
// leaves the running application as it was.
TEST_F(LimitsE2E, ADownloadAreaOfAlmostTwoGigabytesIsRefused) {
  appbuild::Image huge = img;
  for (appbuild::Area& a : huge.areas)
    if (a.index == 1) a.size = 0x7FFFFFF0;
  AppReply r;
  AppLogin other;
  ASSERT_TRUE(AppCreate(*c, "Huge", "", &r)) << c->Error();
  ASSERT_TRUE(AppLoginTo(*c, "Huge", &r, &other));
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(huge, other.session), &r));
  EXPECT_FALSE(r.Ok()) << FormatTags(r.tags);
  const Tag* areas = FirstTag(r.tags, 1);
  ASSERT_NE(nullptr, areas) << FormatTags(r.tags);
  bool bRefused = false;
  for (size_t off = 2; off + 2 <= areas->data.size(); off += 2) bRefused |= Get16(areas->data, off) == kNoMemory;
  EXPECT_TRUE(bRefused) << FormatTags(r.tags);
  StillServing(*c, *rt);
}

// The by-value parameter (777) went through the configuration's check
// values at the download; at the next start the boot project takes the
// same way and the boot ends.
TEST_F(LimitsE2E, AByValueConnectorParameterBootsFromTheCard) {
  StillServing(*c, *rt);
  c.reset();
  EXPECT_EQ("value = 0 = 0x0\n", rt->shell("PlcExit"));
  EXPECT_EQ(0, rt->waitExit(20000)) << rt->output();
  Talo4Process again({"--card", rt->cardDir(), "--nvram", rt->workDir() + "/nvram-again.bin"});
  ASSERT_TRUE(again.started()) << again.output();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (again.output().find("Server successfully created on port " + std::to_string(port)) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << again.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto c2 = OpenAsAlice(static_cast<uint16_t>(port));
  ASSERT_TRUE(c2) << again.output();
  StillServing(*c2, again);
  EXPECT_EQ(std::string::npos, again.output().find("exception")) << again.output();
  EXPECT_EQ("value = 0 = 0x0\n", again.shell("PlcExit"));
  EXPECT_EQ(0, again.waitExit(20000)) << again.output();
}

// A download whose initialisation code faults: the download fails with
// the application in exception and a log line, and the task serving the
// request runs on: the same client is answered, and a good download
// after it goes through.
TEST_F(LimitsE2E, ADownloadWhoseCodeFaultsEndsInExceptionAndTalo4ServesOn) {
  appbuild::Image bad;
  ASSERT_TRUE(apptest::BuildFromText("application Faulty\n"
                                     "area 0 code\n"
                                     "area 1 data\n"
                                     "source bad.c\n"
                                     "init bad_init\n"
                                     "task T kind=cyclic interval=10000 priority=6 body=bad_cycle\n",
                                     "bad.c",
                                     "#include \"talo4app.h\"\n"
                                     "void bad_init(void) { *(volatile uint32_t*)16 = 1; }\n"
                                     "void bad_cycle(const TALO4_TASK_PARAMS* p) { (void)p; }\n",
                                     &bad));
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    AppReply r;
    AppLogin faulty;
    ASSERT_TRUE(AppCreate(*c, "Faulty", "", &r)) << c->Error();
    ASSERT_TRUE(AppLoginTo(*c, "Faulty", &r, &faulty));
    ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(bad, faulty.session), &r))
        << c->Error() << rt->output();
    EXPECT_FALSE(r.Ok()) << FormatTags(r.tags);
    StillServing(*c, *rt);
    EXPECT_NE(std::string::npos, rt->output().find("guarded call ended")) << rt->output();
    AppDelete(*c, "Faulty", &r);
  }
  // The good application still runs, and a new one is taken.
  AppReply r;
  AppLogin again;
  ASSERT_TRUE(AppCreate(*c, "Again", "", &r)) << c->Error();
  ASSERT_TRUE(AppLoginTo(*c, "Again", &r, &again));
  appbuild::Image img2 = img;
  ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(img2, again.session), &r));
  StillServing(*c, *rt);
}

// Application code that other tasks call: the scheduler's tick asks an
// event task's check, the event manager calls a callback the application
// registered, a timer the application made calls its function. Each one
// faults: that call ends with its exception and a log line, talo4 serves
// on and the application downloaded first keeps running. The check and
// the callback put their application in exception; the timer is stopped.
namespace {

struct CalledCode {
  const char* name;
  const char* file;
  const char* desc;
  const char* source;
  const char* line;
  bool bException;
};

const CalledCode kCalledCode[] = {
    {"Checks", "chk.c",
     "application Checks\narea 0 code\narea 1 data\nsource chk.c\n"
     "task OnCheck kind=event priority=8 body=chk_cycle event=chk_event\n",
     "#include \"talo4app.h\"\n"
     "int chk_event(void) { return *(volatile uint32_t*)16 != 0; }\n"
     "void chk_cycle(const TALO4_TASK_PARAMS* p) { (void)p; }\n",
     "*EXCEPTION* <exception>AccessViolation</exception> <app>Checks</app> <task>OnCheck</task>", true},
    {"Callbacks", "cb.c",
     "application Callbacks\narea 0 code\narea 1 data\nsource cb.c\n"
     "external eventopen\nexternal eventregistercallbackfunction\n"
     "task Main kind=cyclic interval=10000 priority=8 body=cb_cycle\n",
     "#include \"talo4app.h\"\n"
     "TALO4_EXTERNAL(eventopen);\n"
     "TALO4_EXTERNAL(eventregistercallbackfunction);\n"
     "uint32_t cell, done, result;\n"
     "void cb_fault(void* p) { (void)p; *(volatile uint32_t*)16 = 1; }\n"
     "void cb_cycle(const TALO4_TASK_PARAMS* p) {\n"
     "  (void)p;\n"
     "  if (done) return;\n"
     "  done = 1;\n"
     "  struct { uint32_t id, provider, pResult, handle; } o = {0x00010005u, 91u, (uint32_t)(uintptr_t)&result, 0};\n"
     "  TALO4_CALL(eventopen, &o);\n"
     "  cell = (uint32_t)(uintptr_t)&cb_fault;\n"
     "  struct { uint32_t h, pCell, result; } r = {o.handle, (uint32_t)(uintptr_t)&cell, 0};\n"
     "  TALO4_CALL(eventregistercallbackfunction, &r);\n"
     "}\n",
     "*EXCEPTION* <exception>AccessViolation</exception> in code of application <app>Callbacks</app> run by the event "
     "manager",
     true},
    {"Timers", "tm.c",
     "application Timers\narea 0 code\narea 1 data\nsource tm.c\n"
     "external systimercreatecallback\nexternal systimerstart\n"
     "task Main kind=cyclic interval=10000 priority=8 body=tm_cycle\n",
     "#include \"talo4app.h\"\n"
     "TALO4_EXTERNAL(systimercreatecallback);\n"
     "TALO4_EXTERNAL(systimerstart);\n"
     "uint32_t cell, done, result;\n"
     "void tm_fault(void* p) { (void)p; *(volatile uint32_t*)16 = 1; }\n"
     "void tm_cycle(const TALO4_TASK_PARAMS* p) {\n"
     "  (void)p;\n"
     "  if (done) return;\n"
     "  done = 1;\n"
     "  cell = (uint32_t)(uintptr_t)&tm_fault;\n"
     "  struct { uint32_t pCell, param; uint64_t ns; uint32_t prio, exc, pResult, handle; } c =\n"
     "      {(uint32_t)(uintptr_t)&cell, 0, 5000000u, 0, 0, (uint32_t)(uintptr_t)&result, 0};\n"
     "  TALO4_CALL(systimercreatecallback, &c);\n"
     "  struct { uint32_t h, unused, result; } s = {c.handle, 0, 0};\n"
     "  TALO4_CALL(systimerstart, &s);\n"
     "}\n",
     "in the IEC callback of timer 0x", false},
};

}  // namespace

TEST_F(LimitsE2E, ApplicationCodeOtherTasksCallEndsItsCallAtAFault) {
  for (const CalledCode& k : kCalledCode) {
    SCOPED_TRACE(k.name);
    appbuild::Image app;
    ASSERT_TRUE(apptest::BuildFromText(k.desc, k.file, k.source, &app));
    AppReply r;
    AppLogin l;
    ASSERT_TRUE(AppCreate(*c, k.name, "", &r)) << c->Error();
    ASSERT_TRUE(AppLoginTo(*c, k.name, &r, &l));
    ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(app, l.session), &r));
    ASSERT_TRUE(r.Ok()) << FormatTags(r.tags) << rt->output();
    ASSERT_TRUE(AppStartStop(*c, kAppStart, l.session, &r));
    ASSERT_TRUE(WaitForOutput(*rt, k.line, 10000)) << rt->output();
    StillServing(*c, *rt);
    AppState st;
    ASSERT_TRUE(AppReadState(*c, l.session, &r, &st));
    EXPECT_EQ(k.bException, (st.operatingState & 0x20u) != 0) << std::hex << st.operatingState;
    AppState limits;
    ASSERT_TRUE(AppReadState(*c, login.session, &r, &limits));
    EXPECT_EQ(1u, limits.state) << "the first application runs on";
    EXPECT_EQ(0u, limits.operatingState & 0x20u);
  }
  EXPECT_NE(std::string::npos, rt->output().find("timer stopped")) << rt->output();
}
