// The application builder's IEC driver block (example "iodrv") registers
// itself at its initialisation, serves the I/O example's module through
// the adapter, and unregisters at its exit; both applications run as a
// download leaves them, every entry through the IEC call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AppBuilder.h"
#include "AppTestUtil.h"
#include "CmpApp.h"
#include "CmpIecHandle.h"
#include "CmpIoDrvIec.h"
#include "IoMgrLoadedApp.h"
#include "IoMgrTestEnv.h"
#include "TestCM.h"
#include "talo4app.h"

using namespace appbuild;

namespace {

using Loaded = iotest::IoLoadedApp;

// The block's data, as iodrv.c lays it out.
struct Drv {
  uint32_t itfBase, itfDrv, hDrv;
  int32_t result;
  uint16_t in_word, out_word;
  uint32_t reads, writes;
};

TEST(IoDrvIecApp, TheBuildersDriverBlockServesTheIoApplication) {
  const Image& drvImg = apptest::Example("iodrv");
  const Image& ioImg = apptest::Example("io");
  iotest::SetExtraComponents({CmpIoDrvIec__Entry});
  iotest::Start();
  bool bDone = false;
  iotest::InTask([&] {
    Loaded drvApp(drvImg);
    drvApp.Ready();
    Drv* drv = drvApp.Sym<Drv>("drv");
    ASSERT_NE(nullptr, drv);
    EXPECT_EQ(ERR_OK, drv->result);
    ASSERT_NE(RTS_IEC_INVALID_HANDLE, drv->hDrv);
    int bIec = 0;
    EXPECT_EQ(FromIecHandle(drv->hDrv), IoMgrGetFirstDriverInstance(&bIec, nullptr));
    EXPECT_EQ(1, bIec);

    APPLICATION* pApp = AppCreateApplication("IoApp", nullptr, nullptr);
    ASSERT_NE(nullptr, pApp);
    AppSetOperatingState(pApp, PLC_STATE_DOWNLOAD);
    Loaded ioApp(ioImg);
    ioApp.Ready();
    AppResetOperatingState(pApp, PLC_STATE_DOWNLOAD);
    IoConfigConnector* pList = nullptr;
    int n = 0;
    IoMgrConfigGetConnectorList(&pList, &n);
    ASSERT_EQ(2, n);
    EXPECT_EQ(drv->hDrv, pList[1].hIoDrv);

    for (uint16_t us : {41, 0xFFFF}) {
      drv->in_word = us;
      ioApp.Cycle();
      EXPECT_EQ(us, *ioApp.Sym<uint16_t>("in_word"));
      EXPECT_EQ(static_cast<uint16_t>(us + 1), drv->out_word);
    }
    EXPECT_EQ(2u, drv->reads);
    EXPECT_EQ(2u, drv->writes);
    // The block offers only the driver interface: the configured value
    // (the module's watchdog parameter, held by the I/O application).
    *ioApp.Sym<uint16_t>("module_watchdog") = 0x1357;
    uint16_t usPar = 0;
    EXPECT_EQ(ERR_OK, IoMgrReadParameter(0x8001, 0, IOMGR_PARAM_WATCHDOG, &usPar, 16, 0));
    EXPECT_EQ(0x1357, usPar);

    AppSetOperatingState(pApp, PLC_STATE_EXIT);
    ioApp.Exit(ioImg);
    drvApp.Exit(drvImg);
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(nullptr, IoMgrGetFirstDriverInstance(nullptr, &r));
    EXPECT_EQ(ERR_NO_OBJECT, r);
    bDone = true;
  });
  EXPECT_TRUE(bDone) << "the test's task stopped early (a fault in generated code?)";
  iotest::Stop();
  iotest::SetExtraComponents({});
}

}  // namespace
