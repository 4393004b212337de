// The monitoring service end to end: talo4 on a temporary card with users,
// reached over TCP by the stand-in client. A counting application built by
// the stand-in builder is downloaded and started; monitoring expressions
// read its counter, its variables and an array element by an index
// expression, write a variable and force the counter; unknown sessions and
// other data layouts are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppBuilder.h"
#include "AppSourceBuild.h"
#include "OnlineApp.h"
#include "OnlineCodec.h"
#include "OnlineController.h"
#include "OnlineMonitor.h"

using namespace talo4client;

namespace {

const char* kDesc =
    "application MonE2E\n"
    "area 0 code\n"
    "area 1 data\n"
    "source mon.c\n"
    "task MainTask kind=cyclic interval=2000 priority=5 body=mon_cycle\n";
const char* kSource =
    "#include \"talo4app.h\"\n"
    "volatile uint32_t counter;\n"
    "uint16_t half = 0x1234;\n"
    "uint8_t byte1 = 0x56;\n"
    "int32_t table[4] = {10, 20, 30, 40};\n"
    "uint32_t target;\n"
    "typedef struct { uint32_t inst; uint32_t value; } PropBlock;\n"
    "void prop_get(PropBlock* p) { p->value = 4242; }\n"
    "void (*const prop_cell)(PropBlock*) = prop_get;\n"
    "void prop_set(PropBlock* p) { target = p->value + 1; }\n"
    "void (*const prop_set_cell)(PropBlock*) = prop_set;\n"
    "void mon_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter++; }\n";

bool Build(appbuild::Image* pImg) { return apptest::BuildFromText(kDesc, "mon.c", kSource, pImg); }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Reads of the reply, 0 where it is too short.
uint32_t At32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? Get32(b, at) : 0; }
uint16_t At16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? Get16(b, at) : 0; }

// alice may do everything; bob, a watcher, may not change application data.
const std::vector<CardFile>& WatcherCard() {
  static const std::vector<CardFile> card = {
      {"UserMgmtDB.csv",
       "#User\r\n"
       "#Group,User(user=),MemberGroup(group=)\r\n"
       "<user name=\"alice\" passwordstring=\"secret1\" property=0x0fffff7f/>\r\n"
       "<user name=\"bob\" passwordstring=\"hunter22\" property=0x0fffff7f/>\r\n"
       "<group name=\"Everyone\" property=0x0000004e/>,<user name=\"alice\"/>\r\n"
       "<group name=\"Watchers\" property=0x0000004e/>,<user name=\"bob\"/>\r\n"},
      {"UserMgmtRightsDB.csv",
       "#Object,GroupRights(group=,rights=,deniedrights=)\r\n"
       "<object name=\"Device.PlcLogic\"/>,<group name=\"Watchers\" rights=0x00000001 deniedrights=0x00000002/>\r\n"}};
  return card;
}

class MonitorE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Build(&img));
    ctl = std::make_unique<Controller>(std::vector<CardSetting>{{"CmpLog", "Logger.0.Filter", "0x1f"}}, WatcherCard());
    ASSERT_TRUE(ctl->Ready()) << ctl->Output();
    c = std::make_unique<OnlineClient>();
    OpenResponse open;
    ASSERT_TRUE(c->Connect("127.0.0.1", ctl->Port()) && c->OpenChannel(0x20000, &open) && open.result == 0);
    ASSERT_TRUE(c->Login("alice", "secret1", &device));
    ASSERT_TRUE(device.LoggedIn());
    AppReply r;
    ASSERT_TRUE(AppCreate(*c, "MonE2E", "", &r)) << c->Error();
    ASSERT_TRUE(AppLoginTo(*c, "MonE2E", &r, &login));
    ASSERT_TRUE(r.Ok()) << r.result;
    ASSERT_TRUE(AppDownloadContents(*c, kAppDownload, appbuild::DownloadContents(img, login.session), &r));
    ASSERT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags);
    ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r));
    ASSERT_TRUE(r.Ok()) << r.result;
    guid.assign(img.dataGuid.b, img.dataGuid.b + 16);
  }
  Tag Session() const { return MonSession(login.session, guid); }
  Tag Var(const char* name, uint16_t size, uint16_t echo) const {
    const appbuild::Ref& ref = img.symbols.at(name);
    return MonRead(ref.area, ref.offset, size, echo);
  }
  MonitorReply Call(uint16_t service, const std::vector<Tag>& block) {
    MonitorReply m;
    EXPECT_TRUE(MonitorCall(*c, service, block, &m)) << c->Error();
    return m;
  }
  uint32_t Read32(const char* name) {
    MonitorReply m = Call(kMonRead, {Session(), Var(name, 4, 1)});
    EXPECT_EQ(1, At16(m.data, 0)) << FormatTags(m.tags);
    return At32(m.data, 2);
  }
  // The counter once the task's cycles moved it off this value (a loaded
  // machine may let the first cycles wait), or this value after 10 s.
  uint32_t CounterOtherThan(uint32_t ulValue) {
    uint32_t ul = Read32("counter");
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         ul == ulValue && std::chrono::steady_clock::now() < until;) {
      Pause(50);
      ul = Read32("counter");
    }
    return ul;
  }

  appbuild::Image img;
  std::unique_ptr<Controller> ctl;
  std::unique_ptr<OnlineClient> c;
  LoginReply device;
  AppLogin login;
  Bytes guid;
};

}  // namespace

TEST_F(MonitorE2E, TheLoginOffersMonitoringAndTheCounterIsReadAsItCounts) {
  EXPECT_EQ(0x2u, device.features & 0x2u) << "the device login names the monitoring feature";
  uint32_t first = Read32("counter");
  EXPECT_GT(CounterOtherThan(first), first);
}

TEST_F(MonitorE2E, ThreeExpressionsFillOneDataTagInRequestOrder) {
  MonitorReply m = Call(kMonRead, {Session(), Var("counter", 4, 7), Var("half", 2, 8), Var("byte1", 1, 9)});
  ASSERT_FALSE(m.bError) << m.error;
  ASSERT_EQ(16u, m.data.size()) << FormatTags(m.tags);
  EXPECT_EQ(7, At16(m.data, 0));
  EXPECT_EQ(8, At16(m.data, 6));
  EXPECT_EQ(0x1234, At16(m.data, 8));
  EXPECT_EQ(9, At16(m.data, 10));
  EXPECT_EQ(0x56, m.data[12]);
  EXPECT_EQ(0, m.data[13] | m.data[14] | m.data[15]) << "zero padding to 4 bytes";
}

TEST_F(MonitorE2E, AreasThatDoNotExistOrEndBeforeTheDatumFail) {
  const uint32_t dataSize = 1u << 20;  // beyond any area the builder makes
  struct Case {
    Tag expr;
    uint16_t echo;
    uint8_t fill;
  } cases[] = {
      {MonRead(10, 0, 4, 5), 5, 1},          // no such area
      {MonRead(7, 0, 4, 6), 6, 1},           // not allocated
      {MonRead(1, dataSize, 4, 7), 7, 255},  // past the area's end
  };
  for (const Case& k : cases) {
    MonitorReply m = Call(kMonRead, {Session(), k.expr});
    ASSERT_EQ(6u + 2u, m.data.size()) << FormatTags(m.tags);
    EXPECT_EQ(0x8000 | k.echo, At16(m.data, 0));
    for (int i = 2; i < 6; i++) EXPECT_EQ(k.fill, m.data[i]) << "echo " << k.echo;
  }
}

TEST_F(MonitorE2E, AnArrayElementIsAddressedByItsIndexExpression) {
  const Tag table = Var("table", 4, 3);
  struct Case {
    Tag index;
    uint16_t first;  // echo word, with the failure mark
    uint32_t value;
  } cases[] = {
      {MonOperator(1, {MonConstant(1), MonConstant(2)}), 3, 40},
      {MonConstant(0), 3, 10},
      {MonConstant(4), 0x8003, 0x09090909},                                    // out of range
      {MonOperator(4, {MonConstant(1), MonConstant(0)}), 0x8003, 0x02020202},  // division by zero
      {MonOperator(5, {MonConstant(1), MonConstant(0)}), 0x8003, 0x02020202},
      {MonOperator(4, {MonConstant(INT_MIN), MonConstant(-1)}), 0x8003, 0x02020202},
      {MonOperator(7, {MonConstant(1)}), 0x8003, 0x0A0A0A0A},                  // no such operator
      {MonOperator(6, {MonConstant(1), MonConstant(2)}), 0x8003, 0x0A0A0A0A},  // one operand only
  };
  for (const Case& k : cases) {
    MonitorReply m = Call(kMonRead, {Session(), MonArrayElement(table, 4, 0, 3, k.index)});
    ASSERT_EQ(8u, m.data.size()) << FormatTags(m.tags);
    EXPECT_EQ(k.first, At16(m.data, 0));
    EXPECT_EQ(k.value, At32(m.data, 2));
  }
  EXPECT_NE(0u, CounterOtherThan(0)) << "the controller lives on";
}

TEST_F(MonitorE2E, SessionsAndDataLayoutsAreChecked) {
  MonitorReply m = Call(kMonRead, {MonSession(login.session + 1000, guid), Var("counter", 4, 1)});
  EXPECT_TRUE(m.bError);
  EXPECT_EQ(0x502, m.error);
  m = Call(kMonRead, {Var("counter", 4, 1)});
  EXPECT_TRUE(m.bError) << "an expression before any session";
  EXPECT_EQ(0x502, m.error);
  Bytes other = guid;
  other[0] ^= 0xFF;
  m = Call(kMonRead, {MonSession(login.session, other), Var("counter", 4, 1)});
  EXPECT_TRUE(m.bError);
  EXPECT_EQ(0x503, m.error);
}

TEST_F(MonitorE2E, AWriteChangesTheVariableAndAForceHoldsTheCounterUntilReleased) {
  const appbuild::Ref target = img.symbols.at("target"), counter = img.symbols.at("counter");
  MonitorReply m = Call(kMonWrite, {Session(), MonWrite(target.area, target.offset, Le32(0x12345678))});
  EXPECT_FALSE(m.bError);
  EXPECT_TRUE(m.data.empty()) << FormatTags(m.tags);
  EXPECT_EQ(0x12345678u, Read32("target"));
  m = Call(kMonWrite, {Session(), MonWrite(10, 0, Le32(1))});
  ASSERT_EQ(6u + 2u, m.data.size()) << FormatTags(m.tags);
  EXPECT_EQ(0x8000, At16(m.data, 0));

  m = Call(kMonForce, {Session(), MonForce(kForceSet, counter.area, counter.offset, Le32(1000000))});
  EXPECT_FALSE(m.bError);
  EXPECT_TRUE(m.data.empty()) << FormatTags(m.tags);
  Pause(50);
  EXPECT_EQ(1000000u, Read32("counter"));
  Pause(50);
  EXPECT_EQ(1000000u, Read32("counter")) << "the forced value holds over cycles";
  m = Call(kMonForce, {Session(), MonForce(kForceRelease, counter.area, counter.offset, Le32(0))});
  EXPECT_TRUE(m.data.empty()) << FormatTags(m.tags);
  EXPECT_NE(1000000u, CounterOtherThan(1000000)) << "released, it counts on";
}

TEST_F(MonitorE2E, APropertyIsReadThroughItsGetterAndWrittenThroughItsSetter) {
  const appbuild::Ref get = img.symbols.at("prop_cell"), set = img.symbols.at("prop_set_cell");
  const appbuild::Ref inst = img.symbols.at("target");
  ASSERT_EQ(0, get.area) << "the cells lie in the code";
  Bytes echo;
  Put16(&echo, 11);
  MonitorReply m = Call(kMonRead, {Session(), MonStaticProperty(inst.area, inst.offset, 0, get.offset, set.offset, 4, echo)});
  ASSERT_EQ(8u, m.data.size()) << FormatTags(m.tags);
  EXPECT_EQ(11, At16(m.data, 0));
  EXPECT_EQ(4242u, At32(m.data, 2));
  m = Call(kMonWrite, {Session(), MonStaticProperty(inst.area, inst.offset, 0, get.offset, set.offset, 4, Le32(99))});
  EXPECT_TRUE(m.data.empty()) << FormatTags(m.tags);
  EXPECT_EQ(100u, Read32("target"));
}

// Two clients: the watcher reads but may neither write nor force, and
// when its connection drops the other client goes on.
TEST_F(MonitorE2E, AWatcherReadsButNeitherWritesNorForces) {
  const appbuild::Ref target = img.symbols.at("target");
  auto bob = std::make_unique<OnlineClient>();
  OpenResponse open;
  LoginReply dev;
  ASSERT_TRUE(bob->Connect("127.0.0.1", ctl->Port()) && bob->OpenChannel(0x20000, &open) && open.result == 0);
  ASSERT_TRUE(bob->Login("bob", "hunter22", &dev));
  ASSERT_TRUE(dev.LoggedIn());
  AppReply r;
  AppLogin bobLogin;
  ASSERT_TRUE(AppLoginTo(*bob, "MonE2E", &r, &bobLogin));
  ASSERT_TRUE(r.Ok()) << r.result;
  Tag session = MonSession(bobLogin.session, guid);
  MonitorReply m;
  ASSERT_TRUE(MonitorCall(*bob, kMonRead, {session, Var("target", 4, 2)}, &m));
  EXPECT_FALSE(m.bRefused);
  EXPECT_EQ(2, At16(m.data, 0));
  ASSERT_TRUE(MonitorCall(*bob, kMonWrite, {session, MonWrite(target.area, target.offset, Le32(5))}, &m));
  EXPECT_TRUE(m.bRefused) << FormatTags(m.tags);
  ASSERT_TRUE(MonitorCall(*bob, kMonForce, {session, MonForce(kForceSet, target.area, target.offset, Le32(5))}, &m));
  EXPECT_TRUE(m.bRefused) << FormatTags(m.tags);
  EXPECT_EQ(0u, Read32("target"));
  bob.reset();  // the connection drops
  MonitorReply w = Call(kMonWrite, {Session(), MonWrite(target.area, target.offset, Le32(6))});
  EXPECT_TRUE(w.data.empty()) << FormatTags(w.tags);
  EXPECT_EQ(6u, Read32("target"));
}
