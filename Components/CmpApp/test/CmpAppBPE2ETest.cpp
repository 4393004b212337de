// Breakpoints end to end: talo4 on a temporary card with users, reached
// over TCP by the stand-in client. A counting application built by the
// stand-in builder is downloaded and started; a breakpoint set through
// group 18 patches its code and halts its task, the call stack names the
// position, deleting it and starting lets the task count on. A second
// client that drops while its breakpoint holds the task leaves no
// breakpoint behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppBuilder.h"
#include "AppSourceBuild.h"
#include "OnlineApp.h"
#include "OnlineCodec.h"
#include "OnlineController.h"

using namespace talo4client;

namespace {

const uint32_t kGroupDebug = 18;
const uint16_t kSetBP = 19, kDeleteBP = 21, kReadCallstack = 22;

const char* kDesc =
    "application BpE2E\n"
    "area 0 code\n"
    "area 1 data\n"
    "source bp.c\n"
    "task MainTask kind=cyclic interval=2000 priority=5 body=bp_cycle\n";
// Statements begin with a labelled 5-byte no-operation.
const char* kSource =
    "#include \"talo4app.h\"\n"
    "#pragma GCC optimize(\"no-shrink-wrap\")\n"
    "#define STMT(n) __asm__ volatile(\".globl \" #n \"\\n\" #n \":\\n\\t.byte 0x0f,0x1f,0x44,0x00,0x00\\n\" ::: "
    "\"memory\")\n"
    "volatile uint32_t counter;\n"
    "void bp_cycle(const TALO4_TASK_PARAMS* p) { (void)p; STMT(stmt_c1); counter++; STMT(stmt_c2); }\n";

bool Build(appbuild::Image* pImg) { return apptest::BuildFromText(kDesc, "bp.c", kSource, pImg); }

// The same with a second task that only counts.
const char* kTwoTaskDesc =
    "application BpE2E\n"
    "area 0 code\n"
    "area 1 data\n"
    "source bp.c\n"
    "task MainTask kind=cyclic interval=2000 priority=5 body=bp_cycle\n"
    "task Other kind=cyclic interval=5000 priority=6 body=other_cycle\n";
bool BuildTwoTasks(appbuild::Image* pImg) {
  return apptest::BuildFromText(kTwoTaskDesc, "bp.c",
                                std::string(kSource) +
                                    "volatile uint32_t other;\n"
                                    "void other_cycle(const TALO4_TASK_PARAMS* p) { (void)p; other++; }\n",
                                pImg);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Bytes U32(uint32_t v) {
  Bytes b;
  Put32(&b, v);
  return b;
}

// A request of group 18; the reply's tags.
std::vector<Tag> Debug(OnlineClient& c, uint16_t service, std::vector<Tag> in81) {
  Bytes content;
  std::vector<Tag> tags;
  EXPECT_TRUE(c.Call(kGroupDebug, service, EncodeTags({Container(0x81, std::move(in81))}), &content)) << c.Error();
  EXPECT_TRUE(DecodeTags(content, &tags));
  return tags;
}

const Tag* Find(const std::vector<Tag>& tags, uint32_t id) {
  for (const Tag& t : tags)
    if (t.id == id) return &t;
  return nullptr;
}

// Area 0, one next statement, not temporary.
Tag Location(uint32_t offset, uint32_t next) {
  Bytes b;
  Put16(&b, 0);
  Put16(&b, 1);
  Put32(&b, 0);
  Put32(&b, offset);
  Put32(&b, next);
  return DataTag(0x12, b);
}
Tag Position(uint32_t offset) {
  Bytes b;
  Put16(&b, 0);
  Put32(&b, offset);
  Put16(&b, 0);
  return DataTag(0x12, b);
}

uint32_t StateOf(OnlineClient& c, uint32_t session) {
  AppReply r;
  AppState st;
  EXPECT_TRUE(AppReadState(c, session, &r, &st));
  return st.state;
}

// Polls for up to 4 s until f holds.
template <class F>
bool Within(F f) {
  for (int i = 0; i < 200; i++) {
    if (f()) return true;
    Pause(20);
  }
  return f();
}

// Creates the application BpE2E, logs in to it and downloads the build.
void Download(OnlineClient& c, const appbuild::Image& img, AppLogin* pLogin) {
  AppReply r;
  ASSERT_TRUE(AppCreate(c, "BpE2E", "", &r)) << c.Error();
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppLoginTo(c, "BpE2E", &r, pLogin));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppDownloadContents(c, kAppDownload, appbuild::DownloadContents(img, pLogin->session), &r)) << c.Error();
  ASSERT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags);
}

// Downloads and starts the application and waits until the counter named
// `counter` runs; gives its address and the code area's.
void DownloadAndStart(Controller& ctl, OnlineClient& c, const appbuild::Image& img, const char* counter,
                      AppLogin* pLogin, uint32_t* pCode, uint32_t* pCounterAt) {
  ASSERT_NO_FATAL_FAILURE(Download(c, img, pLogin));
  *pCode = AreaAddress(ctl, "BpE2E", 0);
  const uint32_t data = AreaAddress(ctl, "BpE2E", 1);
  ASSERT_NE(0u, *pCode);
  ASSERT_NE(0u, data);
  *pCounterAt = data + img.symbols.at(counter).offset;
  AppReply r;
  ASSERT_TRUE(AppStartStop(c, kAppStart, pLogin->session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
  const uint32_t at = *pCounterAt;
  ASSERT_TRUE(Within([&] { return Word(c, at) > 5; }));
}

TEST(CmpAppBPE2E, ABreakpointOverTcpHaltsTheTaskAndADroppedClientLeavesNoneBehind) {
  appbuild::Image img;
  ASSERT_TRUE(Build(&img));
  const uint32_t c1 = img.symbols.at("stmt_c1").offset, c2 = img.symbols.at("stmt_c2").offset;
  Controller ctl({{"CmpLog", "Logger.0.Filter", "0x1f"}}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = OpenAsAlice(ctl);
  ASSERT_TRUE(a);
  AppReply r;
  AppLogin la;
  uint32_t code = 0, counterAt = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadAndStart(ctl, *a, img, "counter", &la, &code, &counterAt));

  // Set: the call instruction is in the code and the task halts there.
  auto tags = Debug(*a, kSetBP, {DataTag(0x11, U32(la.session)), Location(c1, c2)});
  ASSERT_NE(nullptr, Find(tags, 0x00)) << FormatTags(tags);
  EXPECT_EQ(0, Get16(Find(tags, 0x00)->data, 0));
  EXPECT_EQ(0xE8u, Word(*a, code + c1) & 0xFF);
  ASSERT_TRUE(Within([&] { return StateOf(*a, la.session) == 3; }));
  uint32_t held = Word(*a, counterAt);
  Pause(200);
  EXPECT_EQ(held, Word(*a, counterAt)) << "the halted task does not count";
  tags = Debug(*a, kReadCallstack, {DataTag(0x11, U32(la.session))});
  const Tag* stack = Find(tags, 0x82);
  ASSERT_NE(nullptr, stack) << FormatTags(tags);
  ASSERT_FALSE(stack->tags.empty());
  EXPECT_EQ(0x14u, stack->tags[0].id);
  EXPECT_EQ(c1, Get32(stack->tags[0].data, 2));

  // Delete and start: the original bytes are back and the task counts on.
  Debug(*a, kDeleteBP, {DataTag(0x11, U32(la.session)), Position(c1)});
  EXPECT_EQ(0x0Fu, Word(*a, code + c1) & 0xFF);
  ASSERT_TRUE(AppStartStop(*a, kAppStart, la.session, &r));
  ASSERT_TRUE(Within([&] { return Word(*a, counterAt) > held + 5; }));
  EXPECT_EQ(1u, StateOf(*a, la.session));

  // A second client halts the task at its own breakpoint and drops.
  auto b = OpenAsAlice(ctl);
  ASSERT_TRUE(b);
  AppLogin lb;
  ASSERT_TRUE(AppLoginTo(*b, "BpE2E", &r, &lb));
  ASSERT_TRUE(r.Ok()) << r.result;
  Debug(*b, kSetBP, {DataTag(0x11, U32(lb.session)), Location(c2, c1)});
  ASSERT_TRUE(Within([&] { return StateOf(*a, la.session) == 3; }));
  EXPECT_EQ(0xE8u, Word(*a, code + c2) & 0xFF);
  b->Disconnect();
  EXPECT_TRUE(Within([&] { return (Word(*a, code + c2) & 0xFF) == 0x0F; })) << "its breakpoint went with its session";
  held = Word(*a, counterAt);
  ASSERT_TRUE(AppStartStop(*a, kAppStart, la.session, &r));
  ASSERT_TRUE(Within([&] { return Word(*a, counterAt) > held + 5; }));

  ASSERT_TRUE(AppStartStop(*a, kAppStop, la.session, &r));
  ASSERT_TRUE(AppLogout(*a, la.session, &r));
  ASSERT_TRUE(AppDelete(*a, "BpE2E", &r));
  EXPECT_TRUE(r.Ok()) << r.result;
  a->CloseChannel();
}

// While the breakpoint holds the first task, the application's other task
// runs no code: its counter stands still for the second of the halt.
TEST(CmpAppBPE2E, WhileOneTaskIsHaltedTheOtherTaskOfItsApplicationRunsNoCode) {
  appbuild::Image img;
  ASSERT_TRUE(BuildTwoTasks(&img));
  const uint32_t c1 = img.symbols.at("stmt_c1").offset, c2 = img.symbols.at("stmt_c2").offset;
  Controller ctl({{"CmpLog", "Logger.0.Filter", "0x1f"}}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto a = OpenAsAlice(ctl);
  ASSERT_TRUE(a);
  AppReply r;
  AppLogin la;
  uint32_t code = 0, otherAt = 0;
  ASSERT_NO_FATAL_FAILURE(DownloadAndStart(ctl, *a, img, "other", &la, &code, &otherAt));

  Debug(*a, kSetBP, {DataTag(0x11, U32(la.session)), Location(c1, c2)});
  ASSERT_TRUE(Within([&] { return StateOf(*a, la.session) == 3; }));
  Pause(50);
  uint32_t held = Word(*a, otherAt);
  Pause(1000);
  EXPECT_EQ(held, Word(*a, otherAt)) << "the other task ran its code during the halt";
  EXPECT_EQ(3u, StateOf(*a, la.session));

  Debug(*a, kDeleteBP, {DataTag(0x11, U32(la.session)), Position(c1)});
  ASSERT_TRUE(AppStartStop(*a, kAppStart, la.session, &r));
  EXPECT_TRUE(Within([&] { return Word(*a, otherAt) > held + 5; })) << "both tasks run again after the start";
  EXPECT_EQ(1u, StateOf(*a, la.session));
  a->CloseChannel();
}

}  // namespace
