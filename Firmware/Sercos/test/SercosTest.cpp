// The extern service channel of the Sercos II master's phase 2: one
// holder at a time, refused while it is not open.
#include "Sercos.h"

#include <gtest/gtest.h>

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
