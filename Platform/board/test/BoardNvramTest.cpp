// The NVRAM window (BAR2 of the board FPGA) is a shared mapping of a file
// beside the card: its bytes survive a killed process and a re-created
// board.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Board.h"
#include "pciConfigLib.h"

namespace {

// Checks that what is written to the NVRAM window ends up in its backing file and comes back from
// it. The fixture gives a test its own file path; the tests build a board on that path, write
// through the window or through the file, then build again and compare. One process holds at most
// one board, so the writing board must be gone, by SIGKILL of a forked child or by leaving its
// scope, before the reading one is made. The parameter is the hardware type, 0 or 1.
class BoardNvram : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterized tests end in "/0" or "/1"; left in, the slash would make the path
    // point into a directory that does not exist.
    for (char& c : name)
      if (c == '/') c = '_';
    m_path = ::testing::TempDir() + "nvram-" + std::to_string(getpid()) + "-" + name;
    // Files left by an earlier process with the same id would supply old bytes, and the tests
    // expect untouched bytes to be zero.
    std::remove(m_path.c_str());
    std::remove((m_path + ".cmos").c_str());
    std::remove((m_path + ".dataflash").c_str());
    std::remove((m_path + ".bios").c_str());
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    std::remove((m_path + ".cmos").c_str());
    std::remove((m_path + ".dataflash").c_str());
    std::remove((m_path + ".bios").c_str());
  }

  // The NVRAM as the firmware finds it: through BAR2 of the FPGA.
  static uint8_t* nvramByBar2(int hwType) {
    int bus, dev, func;
    if (pciFindDevice(0x10EE, hwType == 0 ? 0x0302 : 0x0304, 0, &bus, &dev, &func) != 0) return nullptr;
    uint32_t bar2 = 0;
    if (pciConfigInLong(bus, dev, func, 0x18, &bar2) != 0) return nullptr;
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(bar2));
  }

  std::string m_path;
};

TEST_P(BoardNvram, BytesSurviveAKilledProcess) {
  const char pattern[] = "retain data 0123456789";
  // The parent has made no board yet, so the child starts without one; m_path was fixed before the
  // fork and names the same file in both.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto b = Board::create(*boardVariant(GetParam()), m_path.c_str());
    uint8_t* nv = b ? nvramByBar2(GetParam()) : nullptr;
    if (!nv) _exit(3);
    std::memcpy(nv + 0x40000, pattern, sizeof pattern);  // segment start of 256 KiB modules
    nv[0xFFFFF] = 0xA5;                                  // the window's last byte
    raise(SIGKILL);                                      // no unmapping, no sync
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that left by _exit shows its code here: 3 for no board or window, 4 for surviving the
  // signal.
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  auto b = Board::create(*boardVariant(GetParam()), m_path.c_str());
  ASSERT_NE(b, nullptr);
  uint8_t* nv = nvramByBar2(GetParam());
  ASSERT_EQ(nv, b->nvram());
  EXPECT_EQ(std::memcmp(nv + 0x40000, pattern, sizeof pattern), 0);
  EXPECT_EQ(nv[0xFFFFF], 0xA5);
  EXPECT_EQ(nv[0], 0);
  EXPECT_TRUE(b->violations().empty());
}

TEST_P(BoardNvram, BytesSurviveARecreatedBoard) {
  {
    // The block ends this board's life before the next is created.
    auto b = Board::create(*boardVariant(GetParam()), m_path.c_str());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->nvramBytes(), 0x100000u);
    for (size_t i = 0; i < 256; ++i) b->nvram()[0x1000 + i] = static_cast<uint8_t>(i);
  }
  struct stat st;
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0x100000);
  auto b = Board::create(*boardVariant(1 - GetParam()), m_path.c_str());  // the other variant, same file
  ASSERT_NE(b, nullptr);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(b->nvram()[0x1000 + i], i);
}

TEST_P(BoardNvram, AShortFileIsGrownKeepingItsBytes) {
  FILE* f = std::fopen(m_path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("old", f);
  std::fclose(f);
  auto b = Board::create(*boardVariant(GetParam()), m_path.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::memcmp(b->nvram(), "old", 3), 0);
  EXPECT_EQ(b->nvram()[3], 0);
  EXPECT_EQ(b->nvram()[0xFFFFF], 0);
}

TEST_P(BoardNvram, AnUnusableFileFailsTheBoardCleanly) {
  EXPECT_EQ(Board::create(*boardVariant(GetParam()), "/nonexistent-dir/nvram"), nullptr);
  EXPECT_EQ(Board::create(*boardVariant(GetParam()), ""), nullptr);
  EXPECT_EQ(Board::current(), nullptr);
  // And a board can be made afterwards.
  EXPECT_NE(Board::create(*boardVariant(GetParam()), m_path.c_str()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(HardwareType, BoardNvram, ::testing::Values(0, 1));

}  // namespace
