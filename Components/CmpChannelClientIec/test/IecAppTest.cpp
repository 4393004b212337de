// A builder application that asks another node over a client channel:
// its code laid out in low memory and relocated as a download leaves it,
// its externals filled from the exports of the IEC channel client and the
// IEC binary-tag library, each step called through the IEC call. The
// other node is the scripted server of the channel test bench.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AppBuilder.h"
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

// The application as a download lays it out, relocated by its own routine.
class LoadedApp {
 public:
  explicit LoadedApp(const appbuild::Image& img) : img_(img) {
    table_ = static_cast<RTS_UI32*>(lowmem::allocPages(4096));
    for (const appbuild::Area& a : img.areas) {
      size_t n = (a.size + 4095) / 4096 * 4096;
      auto* p = static_cast<RTS_UI8*>(lowmem::allocPages(n));
      memcpy(p, a.bytes.data(), a.bytes.size());
      base_[a.index] = p;
      size_[a.index] = n;
      table_[a.index] = A32(p);
      table_[10 + a.index] = A32(p) - a.link;
      if (a.type & appbuild::kAreaCode) {
        lowmem::protectExec(p, n, true);
        host::iecCodeAreaRegister(p, n);
      }
    }
  }
  ~LoadedApp() {
    for (const appbuild::Area& a : img_.areas) {
      if (a.type & appbuild::kAreaCode) {
        host::iecCodeAreaUnregister(base_[a.index]);
        lowmem::protectExec(base_[a.index], size_[a.index], false);
      }
      lowmem::freePages(base_[a.index], size_[a.index]);
    }
    lowmem::freePages(table_, 4096);
  }
  // Every external from the export of that name of the components.
  bool Link(const std::vector<CMPID>& cmps) {
    for (const appbuild::LinkedExternal& e : img_.externals) {
      RTS_VOID_FCTPTR pf = nullptr;
      for (CMPID id : cmps)
        if (pf == nullptr) pf = testcm::Export(id, e.desc.name.c_str());
      if (pf == nullptr) return false;
      *At<RTS_UI32>(e.cell) = A32(reinterpret_cast<void*>(pf));
    }
    RTS_UI32 block[4] = {A32(table_), 0x03010000, A32(table_ + 10), 0};
    return SysCpuCallIecFuncWithParams(Fn(A32(At(img_.relocate))), block, 16) == ERR_OK;
  }
  // A function of the program, called as IEC code is.
  RTS_RESULT Run(const std::string& fn) {
    RTS_UI32 unused = 0;
    return SysCpuCallIecFuncWithParams(Fn(A32(Sym<RTS_UI8>(fn))), &unused, 4);
  }
  template <class T>
  T* Sym(const std::string& name) {
    auto it = img_.symbols.find(name);
    EXPECT_NE(img_.symbols.end(), it) << name;
    return it == img_.symbols.end() ? nullptr : At<T>(it->second);
  }

 private:
  template <class T = RTS_UI8>
  T* At(const appbuild::Ref& r) {
    return reinterpret_cast<T*>(base_[r.area] + r.offset);
  }
  static RTS_VOID_FCTPTR Fn(RTS_UI32 a) { return reinterpret_cast<RTS_VOID_FCTPTR>(static_cast<uintptr_t>(a)); }
  const appbuild::Image& img_;
  std::map<int, RTS_UI8*> base_;
  std::map<int, size_t> size_;
  RTS_UI32* table_ = nullptr;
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
    ASSERT_TRUE(app.Link({CMPID_CmpChannelClientIec, CMPID_CmpBinTagUtilIec}));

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
