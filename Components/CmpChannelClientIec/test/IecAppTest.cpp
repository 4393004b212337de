// A builder application that asks another node over a client channel:
// its code laid out in low memory and relocated as a download leaves it,
// its externals filled from the exports of the IEC channel client and the
// IEC binary-tag library, each step called through the IEC call. The
// other node is the scripted server of the channel test bench.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "ChannelTestEnv.h"
#include "CmpBinTagUtilIec.h"
#include "CmpChannelClientIec.h"
#include "SysCpuHandling.h"
#include "TestCM.h"
#include "kernelHost.h"
#include "lowmem.h"
#include "taskLib.h"

using namespace chtest;

namespace {

RTS_UI32 A32(const void* p) { return static_cast<RTS_UI32>(reinterpret_cast<uintptr_t>(p)); }

// Every external from the export of that name of the two libraries.
apptest::LoadedApp::IecFn FromLibraries(const std::string& name) {
  RTS_VOID_FCTPTR pf = testcm::Export(CMPID_CmpChannelClientIec, name.c_str());
  if (pf == nullptr) pf = testcm::Export(CMPID_CmpBinTagUtilIec, name.c_str());
  EXPECT_NE(nullptr, pf) << name;
  return reinterpret_cast<apptest::LoadedApp::IecFn>(pf);
}

// The application as a download lays it out, relocated by its own routine.
class LoadedApp : public apptest::LoadedApp {
 public:
  explicit LoadedApp(const appbuild::Image& img) : apptest::LoadedApp(img, FromLibraries) { Relocate(true); }
  // A function of the program, called as IEC code is.
  RTS_RESULT Run(const std::string& fn) {
    RTS_UI32 unused = 0;
    auto pf = reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(A32(Sym(fn))));
    return SysCpuCallIecFuncWithParams(pf, &unused, 4);
  }
};

struct Step {
  LoadedApp* app;
  const char* fn;
  volatile bool done = false;
};

int StepBody(_Vx_usr_arg_t a) {
  auto* s = reinterpret_cast<Step*>(a);
  s->app->Run(s->fn);
  s->done = true;
  return 0;
}

// The open waits 100 ms before its request leaves: the step runs in a
// task of its own while the clock moves.
void RunWhileTimePasses(Bench& b, LoadedApp& app, const char* fn) {
  Step s{&app, fn};
  taskSpawn("appstep", 110, 0, 256 * 1024, reinterpret_cast<FUNCPTR>(StepBody), reinterpret_cast<_Vx_usr_arg_t>(&s));
  for (int i = 0; i < 500 && !s.done; i++) b.AdvanceMs(1);
  EXPECT_TRUE(s.done) << fn;
}

// A one-tag document as the builder's reader expects it.
Bytes Doc(RTS_UI8 byTag, const std::string& text) {
  Bytes d = {byTag, static_cast<RTS_UI8>(text.size())};
  d.insert(d.end(), text.begin(), text.end());
  return d;
}

}  // namespace

TEST(ChannelClientIecApp, BuilderApplicationAsksAnotherNodeWithBinaryTags) {
  appbuild::AppDesc desc;
  std::string err;
  ASSERT_TRUE(appbuild::LoadDesc(std::string(NETAPP_DIR) + "/netapp.desc", &desc, &err)) << err;
  appbuild::Image img;
  ASSERT_TRUE(appbuild::Build(desc, {}, &img, &err)) << err;
  InTask([&img] {
    Bench b({{"CmpChannelMgr.WindowSize", "4"}}, false,
            {CmpBinTagUtil__Entry, CmpBinTagUtilIec__Entry, CmpChannelClient__Entry, CmpChannelClientIec__Entry});
    LoadedApp app(img);

    ASSERT_EQ(ERR_OK, app.Run("app_write"));
    EXPECT_EQ(0u, *app.Sym<RTS_UI32>("write_result"));
    RunWhileTimePasses(b, app, "app_open");
    ASSERT_EQ(static_cast<RTS_UI32>(ERR_PENDING), *app.Sym<RTS_UI32>("open_result"));
    RTS_UI32 ulId = *app.Sym<RTS_UI32>("request_id");
    b.Take();
    Bytes body(16, 0);
    memcpy(&body[0], &ulId, 4);
    body[6] = 7;            // channel id
    body[9] = 0x08;         // 2048 bytes
    Deliver(Meta(L4_OPENCHANNEL_RESP, body));
    ASSERT_EQ(ERR_OK, app.Run("app_poll"));
    ASSERT_EQ(0u, *app.Sym<RTS_UI32>("poll_result"));
    EXPECT_EQ(2048u, *app.Sym<RTS_UI32>("capacity"));

    // The request on the wire: the program's document, tag 0x10 "hello"
    // behind a length field padded to 4 bytes, filled up to 8.
    ASSERT_EQ(ERR_OK, app.Run("app_send"));
    ASSERT_EQ(0u, *app.Sym<RTS_UI32>("send_result"));
    b.CommCycle();
    std::vector<Bytes> blocks = DataBlocks(b.Take());
    ASSERT_EQ(1u, blocks.size());
    Bytes request(blocks[0].begin() + L4_FIRST_HEADER, blocks[0].end());
    ASSERT_EQ(12u, request.size());
    EXPECT_EQ(0x10, request[0]);
    EXPECT_EQ(Bytes({'h', 'e', 'l', 'l', 'o', 0, 0, 0}), Bytes(request.begin() + 4, request.end()));

    // The reply, read by the program's callback in this task.
    Bytes reply = Doc(0x20, "world!");
    Bytes blk = Block(7, 1, 1, reply, true, static_cast<RTS_UI32>(reply.size()), Crc32(reply));
    blk[1] = PTF_FIRSTPACKAGE;
    Deliver(blk);
    EXPECT_EQ(1u, *app.Sym<RTS_UI32>("replies"));
    EXPECT_EQ(0x20u, *app.Sym<RTS_UI32>("reply_tag"));
    EXPECT_EQ(6u, *app.Sym<RTS_UI32>("reply_len"));
    EXPECT_STREQ("world!", app.Sym<char>("reply_text"));

    ASSERT_EQ(ERR_OK, app.Run("app_close"));
    EXPECT_EQ(0u, *app.Sym<RTS_UI32>("close_result"));
    EXPECT_EQ(1u, OfType(b.Take(), L4_CLOSECHANNEL_REQ).size());
  });
}
