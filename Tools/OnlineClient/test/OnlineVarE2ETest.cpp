// Symbolic variable access end to end: talo4 on a temporary card with
// users, the builder's counter application downloaded and started over
// TCP, and its variables found, read and written by name by a logged-in
// client on the real clock; a client that never logged in is refused, a
// client that drops takes its lists with it, and talo4-online browses,
// reads and writes the same variables. Builds of their own give direct
// addresses from their segment table and read on across an online change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "AppBuilder.h"
#include "OnlineApp.h"
#include "OnlineController.h"
#include "OnlineVarAccess.h"

using namespace talo4client;

namespace {

std::vector<CardSetting> Settings() { return {{"CmpIecTask", "Simple_Cycle", "1"}}; }

std::unique_ptr<OnlineClient> Open(const Controller& ctl, bool bLogin = true) {
  if (bLogin) return OpenAsAlice(ctl);
  auto c = std::make_unique<OnlineClient>();
  OpenResponse open;
  if (!c->Connect("127.0.0.1", ctl.Port()) || !c->OpenChannel(0x20000, &open) || open.result != 0) {
    ADD_FAILURE() << "no channel: " << c->Error();
    return nullptr;
  }
  return c;
}

// A build created as an application, logged in to and downloaded.
void CreateAndDownload(OnlineClient& c, const char* pcName, const appbuild::Image& img, AppLogin* pLogin) {
  AppReply r;
  ASSERT_TRUE(AppCreate(c, pcName, "", &r)) << c.Error();
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification;
  ASSERT_TRUE(AppLoginTo(c, pcName, &r, pLogin));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppDownloadContents(c, kAppDownload, appbuild::DownloadContents(img, pLogin->session), &r)) << c.Error();
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification << "\n" << FormatTags(r.tags);
}

// The builder's counter: created, downloaded and started.
void DownloadAndStart(OnlineClient& c) {
  appbuild::AppDesc desc;
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(appbuild::ExamplePath("counter"), &desc, &err) &&
              appbuild::Build(desc, {}, &img, &err))
      << err;
  AppLogin login;
  ASSERT_NO_FATAL_FAILURE(CreateAndDownload(c, "Counter", img, &login));
  AppReply r;
  ASSERT_TRUE(AppStartStop(c, kAppStart, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;
}

// A build of a description whose one source is the text given, made in a
// folder of its own; false with the reason when it does not build.
bool BuildOf(const std::string& desc, const char* pcSource, const std::string& source, appbuild::Image* pImg,
             std::string* pErr) {
  auto dir = std::filesystem::temp_directory_path() / ("talo4-varbuild-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / pcSource) << source;
  appbuild::AppDesc d;
  const bool ok = appbuild::ParseDesc(desc, dir.string(), &d, pErr) && appbuild::Build(d, {}, pImg, pErr);
  std::filesystem::remove_all(dir);
  return ok;
}

// alice's client on a talo4 of its own, the build created and downloaded.
void Downloaded(const Controller& ctl, const char* pcName, const appbuild::Image& img,
                std::unique_ptr<OnlineClient>* pc, AppLogin* pLogin) {
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  *pc = OpenAsAlice(ctl);
  ASSERT_TRUE(*pc);
  ASSERT_NO_FATAL_FAILURE(CreateAndDownload(**pc, pcName, img, pLogin));
}

uint32_t Value(const VarValue& v) { return v.value.size() >= 4 ? Get32(v.value, 0) : 0xFFFFFFFF; }

// The counter's value, the first of a list of two variables.
uint32_t ReadCounter(OnlineClient& c, uint32_t list) {
  VarReply r;
  std::vector<VarValue> values;
  EXPECT_TRUE(VarReadList(c, list, &r, &values)) << c.Error();
  EXPECT_TRUE(r.Answered());
  if (values.size() != 2 || !values[0].bValue) {
    ADD_FAILURE() << FormatTags(r.tags);
    return 0;
  }
  return Value(values[0]);
}

// Waits up to two seconds for the counter to pass a value.
uint32_t CounterPast(OnlineClient& c, uint32_t list, uint32_t past) {
  uint32_t v = ReadCounter(c, list);
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       v <= past && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    v = ReadCounter(c, list);
  }
  return v;
}

// talo4 with the counter running, and the logged-in client that
// started it.
class OnlineVarE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_ctl.Ready()) << m_ctl.Output();
    m_c = Open(m_ctl);
    ASSERT_TRUE(m_c);
    DownloadAndStart(*m_c);
  }
  Controller m_ctl{Settings(), UserCard()};
  std::unique_ptr<OnlineClient> m_c;
};

}  // namespace

TEST_F(OnlineVarE2E, TheCounterIsReadByNameAsItAdvancesAndItsStepWritten) {
  OnlineClient* c = m_c.get();

  VarReply r;
  std::vector<VarConfig> configs;
  ASSERT_TRUE(VarListConfigs(*c, &r, &configs)) << c->Error();
  ASSERT_EQ(1u, configs.size()) << FormatTags(r.tags);
  EXPECT_EQ("Counter", configs[0].name);

  uint32_t list = 0xFFFFFFFF;
  std::vector<VarEntry> entries;
  ASSERT_TRUE(VarMakeList(*c, {"Counter.PLC_PRG.counter", "PLC_PRG.step", "PLC_PRG.nothing"}, 0, &r, &list, &entries));
  ASSERT_NE(0xFFFFFFFFu, list) << FormatTags(r.tags);
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(12u, entries[0].typeClass);
  EXPECT_EQ(4u, entries[0].size);
  EXPECT_EQ(16u, entries[2].result);

  uint32_t first = ReadCounter(*c, list);
  uint32_t later = CounterPast(*c, list, first + 2);
  EXPECT_GT(later, first + 2) << "the task counts";

  // A step of 1000: the task adds it from its next cycle on.
  std::vector<uint16_t> results;
  ASSERT_TRUE(VarWriteValues(*c, {{entries[1].handle, {0xE8, 0x03, 0, 0}}}, &r, &results));
  ASSERT_EQ(std::vector<uint16_t>{0}, results) << FormatTags(r.tags);
  uint32_t before = ReadCounter(*c, list);
  uint32_t after = CounterPast(*c, list, before + 1000);
  EXPECT_GE(after, before + 1000);
  EXPECT_EQ(0u, (after - before) % 1000) << "every cycle adds the new step";

  ASSERT_TRUE(VarDeleteList(*c, list, &r));
  EXPECT_EQ(0u, r.status);

  // Read consistently with the task's cycles: counter and step of one
  // cycle, and only changed values the second time.
  entries.clear();
  ASSERT_TRUE(VarMakeList(*c, {"PLC_PRG.counter", "PLC_PRG.step"}, 0x2 | 0x4, &r, &list, &entries));
  std::vector<VarValue> values;
  ASSERT_TRUE(VarReadList(*c, list, &r, &values));
  ASSERT_EQ(2u, values.size()) << FormatTags(r.tags);
  EXPECT_TRUE(values[0].bValue && values[1].bValue) << FormatTags(r.tags);
  EXPECT_EQ(1000u, Value(values[1]));
  values.clear();
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       values.empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(VarReadList(*c, list, &r, &values));
  }
  ASSERT_EQ(1u, values.size()) << "the step stands: only the counter is sent\n" << FormatTags(r.tags);
  EXPECT_GT(Value(values[0]), after);
  c->CloseChannel();
}

// Reading an application's data asks for the session's rights: a client
// that never logged in is refused, and a client that drops takes its
// lists with it while the other's stay.
TEST_F(OnlineVarE2E, SessionsAndChannelsOwnWhatTheyRead) {
  OnlineClient* a = m_c.get();
  auto anonymous = Open(m_ctl, false);
  ASSERT_TRUE(anonymous);
  VarReply r;
  uint32_t list = 0xFFFFFFFF;
  std::vector<VarEntry> entries;
  ASSERT_TRUE(VarMakeList(*anonymous, {"PLC_PRG.counter"}, 0, &r, &list, &entries));
  EXPECT_TRUE(r.bRefused) << FormatTags(r.tags);
  EXPECT_EQ(2u, r.error.result);
  EXPECT_EQ("Device.PlcLogic.Counter", r.error.object);

  uint32_t listA = 0xFFFFFFFF, listB = 0xFFFFFFFF;
  std::vector<VarEntry> ea, eb;
  ASSERT_TRUE(VarMakeList(*a, {"PLC_PRG.counter", "PLC_PRG.step"}, 0, &r, &listA, &ea));
  auto b = Open(m_ctl);
  ASSERT_TRUE(b);
  ASSERT_TRUE(VarMakeList(*b, {"PLC_PRG.counter", "PLC_PRG.step"}, 0, &r, &listB, &eb));
  ASSERT_EQ(2u, eb.size());
  // A's channel cannot reach B's list or variables.
  std::vector<VarValue> values;
  ASSERT_TRUE(VarReadList(*a, listB, &r, &values));
  EXPECT_EQ(20u, r.status);
  std::vector<uint16_t> results;
  ASSERT_TRUE(VarWriteValues(*a, {{eb[1].handle, {5, 0, 0, 0}}}, &r, &results));
  EXPECT_EQ(std::vector<uint16_t>{20}, results);
  // B goes without a word; A reads on.
  b.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  uint32_t v = ReadCounter(*a, listA);
  EXPECT_GT(CounterPast(*a, listA, v), v);
  a->CloseChannel();
}

TEST_F(OnlineVarE2E, TheToolBrowsesReadsAndWrites) {
  m_c->CloseChannel();
  std::string out;
  std::string port = " --port " + std::to_string(m_ctl.Port());
  ASSERT_EQ(0, RunTool(port + " login alice secret1 var-configs var-browse PLC_PRG var-write PLC_PRG.step 0 "
                              "var-read PLC_PRG.step",
                       &out))
      << out;
  EXPECT_NE(std::string::npos, out.find("config Counter handle 0x")) << out;
  EXPECT_NE(std::string::npos, out.find("var counter class 12 size 4 rights 0x3")) << out;
  EXPECT_NE(std::string::npos, out.find("var lastMs class 12 size 4 rights 0x1")) << out;
  EXPECT_NE(std::string::npos, out.find("var-write PLC_PRG.step: result 0")) << out;
  EXPECT_NE(std::string::npos, out.find("PLC_PRG.step = 0\n")) << out;
  // The counter stands still with a step of 0.
  std::string one, two;
  ASSERT_EQ(0, RunTool(port + " login alice secret1 var-read PLC_PRG.counter", &one)) << one;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(0, RunTool(port + " login alice secret1 var-read PLC_PRG.counter", &two)) << two;
  auto valueOf = [](const std::string& s) {
    size_t at = s.find("PLC_PRG.counter = ");
    return at == std::string::npos ? std::string("?") : s.substr(at, s.find('\n', at) - at);
  };
  EXPECT_EQ(valueOf(one), valueOf(two));
  EXPECT_EQ(1, RunTool(port + " var-read PLC_PRG.counter", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("var-read refused: result 2")) << out;
  EXPECT_EQ(1, RunTool(port + " login alice secret1 var-write PLC_PRG.lastMs 5", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("var-write PLC_PRG.lastMs: result 1")) << out;
}

// Direct addresses come from the segment table the download recorded.
TEST(OnlineVarE2EBuilds, DirectAddressesOfADownloadedApplication) {
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(BuildOf("application SegVars\narea 0 code\narea 1 data\nsource seg.c\n"
                      "task T kind=cyclic interval=10000 priority=5 body=seg_cycle\n"
                      "segment 8 out_word\nsegment 0x10 mem_area\n"
                      "symbol IO.outWord out_word WORD\nsymbol M.dw mem_area DWORD\n",
                      "seg.c",
                      "#include \"talo4app.h\"\nuint16_t out_word;\nuint32_t mem_area[4];\n"
                      "void seg_cycle(const TALO4_TASK_PARAMS* p) { (void)p; out_word++; }\n",
                      &img, &err))
      << err;
  Controller ctl(Settings(), UserCard());
  std::unique_ptr<OnlineClient> c;
  AppLogin login;
  ASSERT_NO_FATAL_FAILURE(Downloaded(ctl, "SegVars", img, &c, &login));
  VarReply vr;
  std::vector<std::string> texts;
  ASSERT_TRUE(VarAddressTexts(*c, {"IO.outWord", "M.dw"}, &vr, &texts)) << c->Error();
  EXPECT_EQ((std::vector<std::string>{"%QW0", "%MD0"}), texts) << FormatTags(vr.tags);
  texts.clear();
  ASSERT_TRUE(VarAddressTexts(*c, {"IO.outWord", "IO.nothing"}, &vr, &texts));
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(16u, vr.status);
  c->CloseChannel();
}

// An online change switches the code while the configuration registered
// by the first build stays: the lists made before it read on.
TEST(OnlineVarE2EBuilds, VariablesReadOnAcrossAnOnlineChange) {
  auto build = [](int iCodeArea, int iStep, appbuild::Image* pImg) {
    std::string err;
    EXPECT_TRUE(BuildOf("application OcVars\narea " + std::to_string(iCodeArea) +
                            " code\narea 1 0x101\nsource oc.c\n"
                            "task MainTask kind=cyclic interval=2000 priority=5 body=oc_cycle\n"
                            "symbol PLC_PRG.counter counter UDINT\n",
                        "oc.c",
                        "#include \"talo4app.h\"\nuint32_t counter;\n"
                        "void oc_cycle(const TALO4_TASK_PARAMS* p) { (void)p; counter += " +
                            std::to_string(iStep) + "; }\n",
                        pImg, &err))
        << err;
  };
  appbuild::Image v1, v2;
  build(0, 1, &v1);
  build(2, 1000, &v2);
  Controller ctl(Settings(), UserCard());
  std::unique_ptr<OnlineClient> c;
  AppLogin login;
  ASSERT_NO_FATAL_FAILURE(Downloaded(ctl, "OcVars", v1, &c, &login));
  AppReply r;
  ASSERT_TRUE(AppStartStop(*c, kAppStart, login.session, &r));
  VarReply vr;
  uint32_t list = 0xFFFFFFFF;
  std::vector<VarEntry> entries;
  ASSERT_TRUE(VarMakeList(*c, {"PLC_PRG.counter", "PLC_PRG.counter"}, 0, &vr, &list, &entries));
  uint32_t before = CounterPast(*c, list, 5);
  ASSERT_GT(before, 5u);
  ASSERT_TRUE(AppDownloadContents(*c, kAppOnlineChange, appbuild::OnlineChangeContents(v2, login.session, 1000), &r));
  ASSERT_TRUE(r.Ok()) << r.result << " " << r.notification << "\n" << FormatTags(r.tags);
  uint32_t a = CounterPast(*c, list, before + 2000);
  EXPECT_GT(a, before + 2000) << ctl.Output();
  c->CloseChannel();
}

// Every type class the builder gives a symbol, written and read back with
// talo4-online by its values as a person types them; a value that does not
// fit is refused with the type named and leaves the variable as it was.
TEST(OnlineVarE2EBuilds, EveryTypeIsWrittenAndReadAsItsValues) {
  const char* types[][2] = {{"b", "BOOL"},   {"by", "BYTE"},  {"w", "WORD"},   {"dw", "DWORD"}, {"lw", "LWORD"},
                            {"si", "SINT"},  {"i", "INT"},    {"di", "DINT"},  {"li", "LINT"},  {"usi", "USINT"},
                            {"ui", "UINT"},  {"udi", "UDINT"}, {"uli", "ULINT"}, {"r", "REAL"},  {"lr", "LREAL"},
                            {"t", "TIME"}};
  std::string desc = "application Types\nsource types.c\ntask T kind=cyclic interval=10000 priority=5 body=types_cycle\n";
  std::string src = "#include \"talo4app.h\"\nvoid types_cycle(const TALO4_TASK_PARAMS* p) { (void)p; }\n";
  for (const auto& t : types) {
    desc += std::string("symbol V.") + t[0] + " v_" + t[0] + " " + t[1] + "\n";
    src += std::string("uint64_t v_") + t[0] + ";\n";
  }
  appbuild::Image img;
  std::string err;
  ASSERT_TRUE(BuildOf(desc, "types.c", src, &img, &err)) << err;
  Controller ctl(Settings(), UserCard());
  std::unique_ptr<OnlineClient> c;
  AppLogin login;
  ASSERT_NO_FATAL_FAILURE(Downloaded(ctl, "Types", img, &c, &login));
  c->CloseChannel();

  const std::string tool = " --port " + std::to_string(ctl.Port()) + " login alice secret1 ";
  struct Case {
    const char* var;
    const char* value;
    const char* read;  // what var-read prints afterwards
    const char* refusal;  // null: written
  } cases[] = {
      {"b", "TRUE", "TRUE", nullptr},
      {"b", "false", "FALSE", nullptr},
      {"b", "2", "FALSE", "2 is no BOOL (TRUE or FALSE)"},
      {"by", "255", "255", nullptr},
      {"by", "256", "255", "256 does not fit BYTE (0 to 255)"},
      {"w", "0xBEEF", "48879", nullptr},
      {"dw", "4294967295", "4294967295", nullptr},
      {"lw", "18446744073709551615", "18446744073709551615", nullptr},
      {"si", "-128", "-128", nullptr},
      {"si", "128", "-128", "128 does not fit SINT (-128 to 127)"},
      {"i", "-32768", "-32768", nullptr},
      {"di", "-5", "-5", nullptr},
      {"di", "2147483648", "-5", "2147483648 does not fit DINT"},
      {"li", "-9223372036854775808", "-9223372036854775808", nullptr},
      {"usi", "200", "200", nullptr},
      {"ui", "-1", "0", "-1 does not fit UINT (0 to 65535)"},
      {"udi", "3000000000", "3000000000", nullptr},
      {"uli", "18446744073709551615", "18446744073709551615", nullptr},
      {"r", "0.1", "0.1", nullptr},
      {"r", "1e40", "0.1", "1e40 does not fit REAL"},
      {"r", "-3.4028235e38", "-3.4028235e+38", nullptr},
      {"lr", "500", "500.0", nullptr},
      {"lr", "0.1", "0.1", nullptr},
      {"lr", "1e400", "0.1", "1e400 does not fit LREAL"},
      {"lr", "abc", "0.1", "abc is no LREAL (a decimal)"},
      {"t", "1000", "e8 03 00 00", nullptr},
  };
  for (const Case& k : cases) {
    const std::string name = std::string("V.") + k.var;
    std::string out;
    const int status = RunTool(tool + "var-write " + name + " " + k.value + " var-read " + name, &out);
    if (k.refusal == nullptr) {
      EXPECT_EQ(0, status) << out;
      EXPECT_NE(std::string::npos, out.find("var-write " + name + ": result 0")) << out;
    } else {
      EXPECT_EQ(1, status) << out;
      EXPECT_NE(std::string::npos, out.find("var-write " + name + ": " + k.refusal)) << out;
      EXPECT_NE(std::string::npos, out.find("; nothing written")) << out;
    }
    EXPECT_NE(std::string::npos, out.find(name + " = " + k.read + "\n")) << name << " " << k.value << "\n" << out;
  }
  // The bytes behind the value on request.
  std::string out;
  ASSERT_EQ(0, RunTool(" --raw" + tool + "var-read V.lr var-read V.t", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("V.lr = 0.1 (9a 99 99 99 99 99 b9 3f)\n")) << out;
  EXPECT_NE(std::string::npos, out.find("V.t = e8 03 00 00\n")) << out;
}

