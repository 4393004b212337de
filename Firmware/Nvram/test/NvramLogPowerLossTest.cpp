// Power loss as a killed process: a child appends to a log over a shared
// file mapping and dies by SIGKILL, at a chosen store or at a random
// moment; the parent then runs the start-up check on what it left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "NvramLog.h"
#include "NvramLogTestEnv.h"
#include "NvramStore.h"
#include "VirtualTicker.h"
#include "card.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace {

using namespace nvramtest;

constexpr int kCapacity = 64;
constexpr int kBytes = 19 + kCapacity * 93;
constexpr int kAppends = 40;  // below the capacity: no entry may go

int g_lKillAtStore = 0;
int g_lStores = 0;
void KillAtStore(E_NvramStep) {
  if (++g_lStores == g_lKillAtStore) raise(SIGKILL);
}

class NvramLogPowerLoss : public CardFixture {
 protected:
  void SetUp() override {
    CardFixture::SetUp();
    m_fd = open((m_dir + "/nvram").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(m_fd, 0);
    ASSERT_EQ(ftruncate(m_fd, kBytes), 0);
    void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    ASSERT_NE(p, MAP_FAILED);
    m_pc = static_cast<char*>(p);
    sysClkRateSet(1000);
  }
  void TearDown() override {
    if (m_pc != nullptr) munmap(m_pc, kBytes);
    if (m_fd >= 0) close(m_fd);
    CardFixture::TearDown();
  }

  // A fresh log in the file; the child appends entries 1 to kAppends and
  // reports each finished one, then waits to be killed. Returns the
  // number of the last entry reported.
  int RunChild(int lKillAtStore, int lKillAfterUs) {
    CL_NvramLog log;
    log.SetSize(kBytes);
    log.SetStartAddr(m_pc);
    log.Reset();
    int afd[2];
    if (pipe(afd) != 0) return -1;
    g_lKillAtStore = lKillAtStore;
    g_lStores = 0;
    NvramSetStepHook(lKillAtStore > 0 ? KillAtStore : nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // The child touches only the mapping, the pipe and its stack: no
      // allocation, no lock of the parent's threads.
      close(afd[0]);
      const int lReady = 0;
      if (write(afd[1], &lReady, sizeof lReady) != sizeof lReady) _exit(2);
      for (int n = 1; n <= kAppends; n++) {
        Add(log, n);
        if (write(afd[1], &n, sizeof n) != sizeof n) _exit(2);
      }
      for (;;) pause();
    }
    NvramSetStepHook(nullptr);
    close(afd[1]);
    int lLast = -1;
    int n = 0;
    if (read(afd[0], &n, sizeof n) == sizeof n) lLast = 0;
    if (lKillAtStore == 0) {
      usleep(static_cast<useconds_t>(lKillAfterUs));
      kill(pid, SIGKILL);
    } else {
      // Its own hook kills it; a child that got past every store is ended here.
      while (read(afd[0], &n, sizeof n) == sizeof n) {
        lLast = n;
        if (n == kAppends) kill(pid, SIGKILL);
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(afd[0], &n, sizeof n) == sizeof n) lLast = n;
    close(afd[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return lLast;
  }

  // The start-up check, then the entries as Save lists them.
  std::vector<std::string> CheckAndSave(bool* pbResetNeeded) {
    CL_NvramLog log;
    log.SetSize(kBytes);
    log.SetStartAddr(m_pc);
    *pbResetNeeded = false;
    if (!log.IsOK() && !log.Recover()) {
      *pbResetNeeded = true;
      log.Reset();
    }
    VirtualTicker ticker;
    int lResult = -1;
    host::runInTaskFn([&] { lResult = log.Save("ide0:\\KILL.MEL", "heading\n"); });
    EXPECT_EQ(lResult, 0);
    std::vector<std::string> v;
    std::vector<std::string> lines = Lines(m_dir + "/KILL.MEL");
    for (size_t i = 2; i < lines.size(); i++) v.push_back(TextOfLine(lines[i]));
    return v;
  }

  void Verify(int lReported, const char* pcHow) {
    SCOPED_TRACE(pcHow);
    bool bReset = false;
    const std::vector<std::string> v = CheckAndSave(&bReset);
    EXPECT_FALSE(bReset) << "reset needed";
    ASSERT_GE(lReported, 0);
    ASSERT_TRUE(static_cast<int>(v.size()) == lReported || static_cast<int>(v.size()) == lReported + 1)
        << v.size() << " entries listed, " << lReported << " reported";
    for (size_t i = 0; i < v.size(); i++) ASSERT_EQ(v[i], Text(static_cast<int>(i) + 1));
  }

  int m_fd = -1;
  char* m_pc = nullptr;
};

TEST_F(NvramLogPowerLoss, AKillAtEveryStoreOfAnAppendLosesNothingReported) {
  // Appends 1 to 3 and every store of the fourth: entry halves, write
  // index, empty flag; the first append also crosses the empty flag's
  // turn. 8 stores per append.
  for (int lStore = 1; lStore <= 4 * 8; lStore++) {
    const int lReported = RunChild(lStore, 0);
    Verify(lReported, ("store " + std::to_string(lStore)).c_str());
  }
}

TEST_F(NvramLogPowerLoss, AKillAtARandomMomentLosesNothingReported) {
  std::mt19937 rng(0x7A10);
  std::uniform_int_distribution<int> us(0, 400);
  for (int i = 0; i < 25; i++) {
    const int lAfter = us(rng);
    const int lReported = RunChild(0, lAfter);
    Verify(lReported, ("after " + std::to_string(lAfter) + " us").c_str());
  }
}

}  // namespace
