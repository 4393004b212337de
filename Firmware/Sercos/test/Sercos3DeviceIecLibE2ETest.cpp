// The Sercos device functions in a booted talo4 on the default card: a
// downloaded application declares them as externals, the download finds
// them by name, and each cycle of its task calls them. The default card
// configures no Sercos device, so each call leaves its failure value.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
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
    "application SercosE2E\n"
    "area 0 code\n"
    "area 1 data\n"
    "source s.c\n"
    "external ControllerEnableSet\n"
    "external GetRefPosition\n"
    "external FC_DcBusDischargeState\n"
    "task MainTask kind=cyclic interval=2000 priority=5 body=s_cycle\n";
const char* kSource =
    "#include \"talo4app.h\"\n"
    "TALO4_EXTERNAL(ControllerEnableSet);\n"
    "TALO4_EXTERNAL(GetRefPosition);\n"
    "TALO4_EXTERNAL(FC_DcBusDischargeState);\n"
    "typedef struct { uint32_t type, instance, parameter; } ADDR;\n"
    "struct { ADDR adr; int32_t result; } enable;\n"
    "struct { ADDR adr; double result; } __attribute__((packed, aligned(4))) pos;\n"
    "struct { ADDR adr; uint16_t result; } dc;\n"
    "volatile uint32_t cycles;\n"
    "int32_t enable_result = 99;\n"
    "int32_t all_result = 99;\n"
    "int32_t pos_is_failure;\n"
    "uint32_t dc_result;\n"
    "void s_cycle(const TALO4_TASK_PARAMS* p) {\n"
    "  (void)p;\n"
    "  ADDR drive = {0x8066, 0, 0}, all = {0, 0xFFFFFFFFu, 0}, ps = {0x8087, 0, 0};\n"
    "  enable.adr = drive; enable.result = 99;\n"
    "  TALO4_CALL(ControllerEnableSet, &enable);\n"
    "  enable_result = enable.result;\n"
    "  enable.adr = all; enable.result = 99;\n"
    "  TALO4_CALL(ControllerEnableSet, &enable);\n"
    "  all_result = enable.result;\n"
    "  pos.adr = drive; pos.result = 5.0;\n"
    "  TALO4_CALL(GetRefPosition, &pos);\n"
    "  pos_is_failure = pos.result == -1.0;\n"
    "  dc.adr = ps; dc.result = 0;\n"
    "  TALO4_CALL(FC_DcBusDischargeState, &dc);\n"
    "  dc_result = dc.result;\n"
    "  cycles++;\n"
    "}\n";

uint32_t At32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? Get32(b, at) : 0; }

}  // namespace

TEST(Sercos3DeviceIecLibE2E, DownloadedApplicationCallsTheFunctionsByName) {
  appbuild::Image img;
  ASSERT_TRUE(apptest::BuildFromText(kDesc, "s.c", kSource, &img));
  Controller ctl({{"CmpLog", "Logger.0.Filter", "0x1f"}}, UserCard());
  ASSERT_TRUE(ctl.Ready()) << ctl.Output();
  auto pClient = OpenAsAlice(ctl);
  ASSERT_TRUE(pClient);
  OnlineClient& c = *pClient;
  AppReply r;
  AppLogin login;
  ASSERT_TRUE(AppCreate(c, "SercosE2E", "", &r)) << c.Error();
  ASSERT_TRUE(AppLoginTo(c, "SercosE2E", &r, &login));
  ASSERT_TRUE(r.Ok()) << r.result;
  ASSERT_TRUE(AppDownloadContents(c, kAppDownload, appbuild::DownloadContents(img, login.session), &r));
  ASSERT_TRUE(r.Ok()) << r.result << "\n" << FormatTags(r.tags);
  ASSERT_TRUE(AppStartStop(c, kAppStart, login.session, &r));
  ASSERT_TRUE(r.Ok()) << r.result;

  const Bytes guid(img.dataGuid.b, img.dataGuid.b + 16);
  auto Read32 = [&](const char* name) {
    const appbuild::Ref& ref = img.symbols.at(name);
    MonitorReply m;
    EXPECT_TRUE(MonitorCall(c, kMonRead, {MonSession(login.session, guid), MonRead(ref.area, ref.offset, 4, 1)}, &m))
        << c.Error();
    return At32(m.data, 2);
  };
  // A loaded machine may let the first cycles wait.
  uint32_t ulCycles = Read32("cycles");
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       ulCycles == 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ulCycles = Read32("cycles");
  }
  ASSERT_GT(ulCycles, 0u) << ctl.Output();
  EXPECT_EQ(0xFFFFFFFFu, Read32("enable_result"));
  EXPECT_EQ(0xFFFFFFFFu, Read32("all_result"));
  EXPECT_EQ(1u, Read32("pos_is_failure"));
  EXPECT_EQ(0xFFFFu, Read32("dc_result"));
}
