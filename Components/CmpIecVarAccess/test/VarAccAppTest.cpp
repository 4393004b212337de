// A builder application's own symbol configuration, laid out in low
// memory as a download leaves it: its global init registers it, clients
// find, browse, read and write its variables by name while its task body
// runs, and its global exit takes it back.
#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "SysCpuHandling.h"
#include "VarAccTestEnv.h"

using namespace vatest;
using settgtest::InTask;
using settgtest::Tag;

namespace {

apptest::LoadedApp::IecFn FromVarAccess(const std::string& name) {
  return reinterpret_cast<apptest::LoadedApp::IecFn>(testcm::Export(CMPID_CmpIecVarAccess, name.c_str()));
}

class VarAccessApp : public VarAccess {
 protected:
  void SetUp() override {
    VarAccess::SetUp();
    App("Counter", 0x3C);
    m_loaded = std::make_unique<apptest::LoadedApp>(apptest::Example("counter"), FromVarAccess);
    InTask([this] { m_loaded->Ready(); });
  }
  void TearDown() override {
    InTask([this] { Exit(); });
    VarAccess::TearDown();
    m_loaded.reset();
  }
  void Exit() {
    if (m_bExited) return;
    m_bExited = true;
    RTS_UI32 none = 0;
    apptest::LoadedApp::CallCell(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(
                                     m_loaded->At(*apptest::Example("counter").globalExit))),
                                 &none, 4);
  }
  void Cycle() {
    InTask([this] {
      RTS_UI32 params[4] = {};
      SysCpuCallIecFuncWithParams(reinterpret_cast<RTS_VOID_FCTPTR>(m_loaded->Sym("counter_cycle")), params,
                                  sizeof(params));
    });
  }
  RTS_UI32& Counter() { return *m_loaded->Sym<RTS_UI32>("counter"); }
  std::unique_ptr<apptest::LoadedApp> m_loaded;
  bool m_bExited = false;
};

TEST_F(VarAccessApp, ItsConfigurationIsListedAndBrowsed) {
  Reply r = Serve(7, {});
  ASSERT_EQ("30 38 3a", Brief(r.tags));
  EXPECT_EQ("Counter", std::string(reinterpret_cast<const char*>(&r.tags[0].content[2])));
  EXPECT_EQ(0x3C3C3C3Cu, U32(r.tags[1].content, 4));
  r = Serve(8, settgtest::Request().Bytes(0x30, Name("Counter.PLC_PRG")).Done());
  ASSERT_EQ("31 31 31", Brief(r.tags));
  // lastMs: UDINT, read only.
  EXPECT_EQ("lastMs", std::string(reinterpret_cast<const char*>(&r.tags[2].content[14])));
  EXPECT_EQ(12u, U32(r.tags[2].content, 2));
  EXPECT_EQ(1u, U32(r.tags[2].content, 6));
  EXPECT_EQ(4u, U32(r.tags[2].content, 10));
}

TEST_F(VarAccessApp, TheCounterIsReadAsItAdvancesAndItsStepWritten) {
  std::vector<RTS_UI32> vars;
  RTS_UI32 l = MakeList({"Counter.PLC_PRG.counter", "PLC_PRG.step", "PLC_PRG.lastMs"}, 0, 7, &vars);
  ASSERT_EQ(3u, vars.size());
  auto read = [&] {
    Reply r = Serve(3, settgtest::Request().U32(0x10, l).Done());
    EXPECT_EQ("1d 1d 1d", Brief(r.tags));
    return r.tags.empty() ? 0u : U32(r.tags[0].content, 4);
  };
  Cycle();
  Cycle();
  EXPECT_EQ(2u, read());
  Reply w = Serve(4, settgtest::Request()
                         .U32(0x1F, vars[1])
                         .Bytes(0x1E, Words({4, 5}))
                         .U32(0x1F, vars[2])
                         .Bytes(0x1E, Words({4, 9}))
                         .Done());
  // The read-only variable is refused by the configuration itself.
  EXPECT_EQ("20:0 20:1", Brief(w.tags));
  Cycle();
  EXPECT_EQ(7u, read());
  EXPECT_EQ(7u, Counter());
  // Swapped for a peer of the other byte order.
  Reply r = Serve(3, settgtest::Request().U32(0x13, VARACC_FLAG_SWAP).U32(0x10, l).Done());
  ASSERT_EQ("1d 1d 1d", Brief(r.tags));
  EXPECT_EQ(0x07000000u, U32(r.tags[0].content, 4));
}

TEST_F(VarAccessApp, IecIterationAndExitLeaveTheListsReadingAsGone) {
  auto* first = reinterpret_cast<void (*)(iecvaraccgetfirstinterface_struct*)>(symcfg::Export("iecvaraccgetfirstinterface"));
  RTS_UI32 ref = 0;
  InTask([&] {
    RTS_RESULT res = ERR_FAILED;
    iecvaraccgetfirstinterface_struct f{};
    f.pResult.set(&res);
    first(&f);
    EXPECT_EQ(ERR_OK, res);
    ref = f.ulReturn;
  });
  EXPECT_EQ(static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(m_loaded->Sym("talo4_symcfg"))), ref);
  std::vector<RTS_UI32> vars;
  MakeList({"PLC_PRG.counter"}, 0, 7, &vars);
  InTask([this] { Exit(); });
  EXPECT_EQ("20:10", Brief(Serve(3, settgtest::Request().U32(0x1F, vars[0]).Done()).tags));
  EXPECT_EQ("14:18", Brief(Serve(7, {}).tags));
}

}  // namespace
