// What the device model uses of the Sercos II master: the extern service
// channel of phase 2 (one holder at a time, refused while it is not open),
// the slave registry and the interrupt object's semaphores.
#include "Sercos.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "SercosApp.h"
#include "SercosInterrupt.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

namespace {

struct Waiter {
  CL_Sercos* pMaster;
  int lResult = 1;
  bool bDone = false;
};

int WaitFor(Waiter* w) {
  w->lResult = w->pMaster->ServiceChannelExternCP2Reserve(4000);
  w->bDone = true;
  return 0;
}

TEST(Sercos, ExternChannelOfPhase2HasOneHolder) {
  EXPECT_EQ(g_pSercos, nullptr);
  host::runInTaskFn([] {
    CL_Sercos m;
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(4000), CL_Sercos::kErrChannel);  // not open
    m.ServiceChannelExternCP2Enable(true);
    ASSERT_EQ(m.ServiceChannelExternCP2Reserve(4000), 0);
    // A second requester waits 4 s of ticks for the holder, then gets the wait's error.
    Waiter w{&m};
    ASSERT_NE(taskSpawn("tExtCP2", 90, 0, 20000, reinterpret_cast<FUNCPTR>(reinterpret_cast<void (*)()>(&WaitFor)),
                        static_cast<_Vx_usr_arg_t>(reinterpret_cast<uintptr_t>(&w))),
              ERROR);
    const int lTicks = sysClkRateGet() * 4;
    host::vclockAdvance(static_cast<uint64_t>(lTicks - 1));
    EXPECT_FALSE(w.bDone);
    host::vclockAdvance(2);
    EXPECT_TRUE(w.bDone);
    EXPECT_EQ(w.lResult, S_objLib_OBJ_TIMEOUT);
    m.ServiceChannelExternCP2Release();
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), 0);
    // Closed while held: the release keeps it taken, a new request is refused.
    m.ServiceChannelExternCP2Enable(false);
    m.ServiceChannelExternCP2Release();
    EXPECT_EQ(m.ServiceChannelExternCP2Reserve(0), CL_Sercos::kErrChannel);
  });
}

}  // namespace

namespace {

TEST(SercosApp, SlavesAreRegisteredOnceInOrder) {
  EXPECT_EQ(g_pSercosApp, nullptr);
  CL_SercosApp app;
  auto* a = reinterpret_cast<CL_SercosSlave*>(0x1000);
  auto* b = reinterpret_cast<CL_SercosSlave*>(0x2000);
  EXPECT_EQ(app.RegisterSlave(a), 0);
  EXPECT_EQ(app.RegisterSlave(b), 0);
  EXPECT_EQ(app.RegisterSlave(a), 0);
  EXPECT_EQ(app.RegisterSlave(nullptr), -1);
  EXPECT_EQ(app.m_RegisteredSlaves.lCount, 2);
  EXPECT_EQ(app.m_RegisteredSlaves[0], a);
  EXPECT_EQ(app.m_RegisteredSlaves[1], b);
  EXPECT_EQ(app.m_RegisteredSlaves[2], nullptr);
  for (int i = 2; i < CL_SercosApp::kMaxSlaves; ++i) app.RegisterSlave(reinterpret_cast<CL_SercosSlave*>(0x3000 + 8 * i));
  EXPECT_EQ(app.RegisterSlave(reinterpret_cast<CL_SercosSlave*>(0x9000)), -1);
  EXPECT_EQ(app.WritePhaseSetPar(4), 0);
  int32_t l = -1;
  EXPECT_EQ(app.ReadApplicationStatePar(&l), 0);
  EXPECT_EQ(l, 0);
}

TEST(SercosInterrupt, ThreeEmptySemaphores) {
  EXPECT_EQ(g_pSercosInterrupt, nullptr);
  host::runInTaskFn([] {
    CL_SercosInterrupt i;
    for (SEM_ID s : {i.m_semEndOfMDT, i.m_semEndOfAT, i.m_semEndOfCycle}) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(semTake(s, NO_WAIT), ERROR);
    }
  });
}

}  // namespace
