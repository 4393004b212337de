// An application of the application builder with an I/O tree, run as a
// download leaves it (areas in low memory, the code area executable and
// known as IEC code, every entry called through the IEC call): its
// initialisation hands the tree to the I/O manager, and each cycle of its
// task reads the inputs of a test driver and writes the outputs back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "CmpApp.h"
#include "CmpIoMgr.h"
#include "IoMgrLoadedApp.h"
#include "IoMgrTestEnv.h"
#include "SysCpuHandling.h"
#include "TestCM.h"
#include "talo4app.h"

using namespace appbuild;

namespace {

using Loaded = iotest::IoLoadedApp;

iotest::TestDriver g_module(0x8001, "IoDrvModule");

TEST(IoMgrApp, TheBuilderApplicationSeesInputsAndWritesOutputsEveryCycle) {
  const Image& img = apptest::Example("io");
  iotest::Start();
  bool bDone = false;
  iotest::InTask([&] {
    testcm::CallHook(CH_ON_REGISTER_INSTANCE, 0, reinterpret_cast<RTS_UINTPTR>(g_module.Base()));
    // The download in progress makes the application the tree's owner.
    APPLICATION* pApp = AppCreateApplication("IoApp", nullptr, nullptr);
    ASSERT_NE(nullptr, pApp);
    AppSetOperatingState(pApp, PLC_STATE_DOWNLOAD);
    Loaded app(img);
    app.Ready();
    AppResetOperatingState(pApp, PLC_STATE_DOWNLOAD);
    AppSetOperatingState(pApp, PLC_STATE_PROGRAM_LOADED);
    char sz[64];
    int iLen = sizeof(sz);
    EXPECT_EQ(ERR_OK, IoMgrGetConfigApplication(sz, &iLen));
    EXPECT_STREQ("IoApp", sz);
    EXPECT_EQ((std::vector<std::string>{"config 2", "mapping 1"}), g_module.calls);
    IoConfigConnector* pList = nullptr;
    int n = 0;
    IoMgrConfigGetConnectorList(&pList, &n);
    ASSERT_EQ(2, n);
    EXPECT_EQ(g_module.Raw(), pList[1].hIoDrv);
    EXPECT_EQ(CF_ROOT_FLAGS, pList[0].dwFlags) << "the controller has no driver";

    // Each cycle reads the driver's input word and writes it + 1 back.
    g_module.calls.clear();
    for (RTS_UI16 us : {41, 1000, 0xFFFF}) {
      memcpy(g_module.in, &us, 2);
      app.Cycle();
      EXPECT_EQ(us, *app.Sym<RTS_UI16>("in_word"));
      RTS_UI16 usOut = 0;
      memcpy(&usOut, g_module.out, 2);
      EXPECT_EQ(static_cast<RTS_UI16>(us + 1), usOut);
    }
    EXPECT_EQ((std::vector<std::string>{"read 1", "write 1", "read 1", "write 1", "read 1", "write 1"}),
              g_module.calls);

    // Its exit hands an empty configuration over and the owner goes.
    AppSetOperatingState(pApp, PLC_STATE_EXIT);
    app.Exit(img);
    EXPECT_EQ(ERR_NO_OBJECT, IoMgrGetConfigApplication(sz, &iLen));
    bDone = true;
  });
  EXPECT_TRUE(bDone) << "the test's task stopped early (a fault in generated code?)";
  iotest::Stop();
}

}  // namespace
