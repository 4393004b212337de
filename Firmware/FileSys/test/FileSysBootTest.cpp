// The boot's managers step creates the one file service.
#include <gtest/gtest.h>

#include "FileSys.h"
#include "QuorvaneStart.h"
#include "kernelHost.h"

namespace {

// Runs the linked start-up step twice inside a task: the first call must fill the empty g_pFileSys
// with a service rooted at ide0:, the second must leave that same object in place.
TEST(FileSysBoot, TheBootStepCreatesTheServiceOnce) {
  ASSERT_NE(CL_QuorvaneStartNeighbours::m_pfnFileSysCreate, nullptr);
  host::runInTaskFn([] {
    ASSERT_EQ(g_pFileSys, nullptr);
    CL_QuorvaneStartNeighbours::m_pfnFileSysCreate();
    CL_FileSys* pFirst = g_pFileSys;
    ASSERT_NE(pFirst, nullptr);
    EXPECT_STREQ(pFirst->GibRoot(), "ide0:");
    CL_QuorvaneStartNeighbours::m_pfnFileSysCreate();
    EXPECT_EQ(g_pFileSys, pFirst);
    delete pFirst;
  });
}

}  // namespace
