// The tracker under the real component manager: listed in the settings,
// it tracks what is allocated once it runs, and the exit ends with one
// garbage line per block never freed, oldest first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CM.h"
#include "CmpMemGC.h"
#include "SysMem.h"
#include "card.h"
#include "kernelHost.h"

namespace fs = std::filesystem;

namespace {

TEST(TrackerStart, ListedTrackerTracksAndReportsWhatIsLeft) {
  char tmpl[] = "/tmp/memgcXXXXXX";
  // mkdtemp replaces the six X characters in place, so tmpl has to be a writable array.
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string dir = tmpl;
  fs::create_directories(dir + "/QSYSTEM");
  // The temporary stream closes at the end of the statement, so the file is complete before CMInit
  // reads it.
  std::ofstream(dir + "/QSYSTEM/talo4.cfg", std::ios::binary)
      << "[ComponentManager]\r\nComponent.1=CmpMemGC\r\n";
  ASSERT_TRUE(host::cardSetRoot(dir.c_str()));
  // The kernel is started once per process; a test that ran earlier may have done it already.
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);

  static void* s_first;
  static void* s_second;
  RTS_RESULT rInit = 99;
  host::runInTaskFn([&] {
    rInit = CMInit("ide0:\\QSYSTEM\\talo4.cfg", nullptr);
    s_first = SysMemAllocData("CmpLeakA", 24, nullptr);
    // Sits between the two leaks, so its free takes an entry out of the middle of the list.
    void* pFreed = SysMemAllocData("CmpFreed", 8, nullptr);
    s_second = SysMemAllocData("CmpLeakB", 40, nullptr);
    SysMemFreeData("CmpFreed", pFreed);
  });
  ASSERT_EQ(ERR_OK, rInit);
  ASSERT_NE(nullptr, MemGCFindEntry(s_first));

  // Capturing starts after the allocations, so the output searched below comes from the exit and
  // not from the start.
  testing::internal::CaptureStdout();
  host::runInTaskFn([] { CMExit(); });
  std::string out = testing::internal::GetCapturedStdout();

  char a[128], b[128];
  snprintf(a, sizeof a, "**** Garbage memory found: Cmp=<CmpLeakA>, pMem=0x%lx, Size=24 ***\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s_first)));
  snprintf(b, sizeof b, "**** Garbage memory found: Cmp=<CmpLeakB>, pMem=0x%lx, Size=40 ***\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s_second)));
  size_t posA = out.find(a), posB = out.find(b);
  EXPECT_NE(std::string::npos, posA) << out;
  EXPECT_NE(std::string::npos, posB) << out;
  // Positions in the output stand for the list order: CmpLeakA was allocated first.
  EXPECT_LT(posA, posB);
  EXPECT_EQ(std::string::npos, out.find("CmpFreed"));
  fs::remove_all(dir);
}

}  // namespace
