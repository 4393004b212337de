// PCI configuration space of the board variants: discovery of the board
// FPGA per hardware type, header contents, standard register semantics
// and BAR sizing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Board.h"
#include "kernelHost.h"
#include "pciConfigLib.h"

namespace {

// Drives the configuration space of a simulated board through the pciConfigLib calls, once per
// hardware type. The fixture owns one board; a test looks up the FPGA by its ids, then reads and
// writes registers at the bus, device and function it was given. Accesses the board objects to are
// collected as violations, and TearDown turns the ones still pending into failures. A test that
// provokes a violation on purpose must therefore take it from the list itself. The tests at the
// end run outside the fixture, because they need the state without a board or create their own.
class BoardPci : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "pci-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(GetParam()), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no board to ask.
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    // The board goes before its files are removed, and before the next test, whose create would be
    // refused while this one lives.
    m_board.reset();
    std::remove(m_nvram.c_str());
    std::remove((m_nvram + ".cmos").c_str());
    std::remove((m_nvram + ".dataflash").c_str());
    std::remove((m_nvram + ".bios").c_str());
  }
  uint16_t fpgaId() const { return GetParam() == 0 ? 0x0302 : 0x0304; }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
};

TEST_P(BoardPci, FindsOnlyTheFpgaOfItsHardwareType) {
  host::runInTaskFn([&] {
    int bus = -1, dev = -1, func = -1;
    const bool type0 = GetParam() == 0;
    // The two lookups mirror each other: hardware type 0 finds 0x0302 and misses 0x0304, type 1
    // the reverse.
    EXPECT_EQ(pciFindDevice(0x10EE, 0x0302, 0, &bus, &dev, &func), type0 ? 0 : -1);
    EXPECT_EQ(pciFindDevice(0x10EE, 0x0304, 0, &bus, &dev, &func), type0 ? -1 : 0);
    ASSERT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, &bus, &dev, &func), 0);
    EXPECT_EQ(bus, 2);
    EXPECT_EQ(dev, 13);
    EXPECT_EQ(func, 0);
    // One FPGA only: the second occurrence does not exist.
    int b2 = 7, d2 = 7, f2 = 7;
    EXPECT_EQ(pciFindDevice(0x10EE, fpgaId(), 1, &b2, &d2, &f2), -1);
    // The 7 put in beforehand shows that a failed lookup leaves the caller's variable alone.
    EXPECT_EQ(b2, 7);
    // A negative occurrence index and a null result pointer are refused with -1 as well, although
    // the device itself is there.
    EXPECT_EQ(pciFindDevice(0x10EE, fpgaId(), -1, &b2, &d2, &f2), -1);
    EXPECT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, nullptr, &d2, &f2), -1);
    // By class: the host bridge comes first in bus order.
    ASSERT_EQ(pciFindClass(0x060000, 0, &b2, &d2, &f2), 0);
    EXPECT_EQ(b2, 0);
    EXPECT_EQ(d2, 0);
    EXPECT_EQ(pciFindClass(0x060000, 1, &b2, &d2, &f2), -1);
  });
}

TEST_P(BoardPci, HeaderOfTheFpgaHoldsIdsClassInterruptAndWindows) {
  host::runInTaskFn([&] {
    int bus, dev, func;
    ASSERT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, &bus, &dev, &func), 0);
    uint16_t w = 0;
    uint8_t b = 0;
    uint32_t l = 0;
    EXPECT_EQ(pciConfigInWord(bus, dev, func, 0x00, &w), 0);
    EXPECT_EQ(w, 0x10EE);
    EXPECT_EQ(pciConfigInWord(bus, dev, func, 0x02, &w), 0);
    EXPECT_EQ(w, fpgaId());
    EXPECT_EQ(pciConfigInLong(bus, dev, func, 0x00, &l), 0);
    // A long read is little-endian over the two words: the device id is the upper half, the vendor
    // id the lower, so type 0 gives 0x030210EE.
    EXPECT_EQ(l, (static_cast<uint32_t>(fpgaId()) << 16) | 0x10EE);
    EXPECT_EQ(pciConfigInByte(bus, dev, func, 0x0E, &b), 0);
    EXPECT_EQ(b, 0x00);
    EXPECT_EQ(pciConfigInByte(bus, dev, func, 0x0B, &b), 0);
    EXPECT_EQ(b, 0x11);
    EXPECT_EQ(pciConfigInByte(bus, dev, func, 0x0A, &b), 0);
    EXPECT_EQ(b, 0x80);
    EXPECT_EQ(pciConfigInByte(bus, dev, func, 0x3C, &b), 0);
    EXPECT_EQ(b, 11);
    EXPECT_EQ(pciConfigInByte(bus, dev, func, 0x3D, &b), 0);
    EXPECT_EQ(b, 1);

    // BAR0 to BAR2 are the host addresses of the windows, in low memory;
    // BAR2 is the NVRAM.
    for (int bar = 0; bar < 3; ++bar) {
      ASSERT_EQ(pciConfigInLong(bus, dev, func, 0x10 + 4 * bar, &l), 0);
      EXPECT_NE(l, 0u) << bar;
      // Twelve clear bits mean a page-aligned base, and also that the BAR's low type bits read as
      // 32-bit, non-prefetchable memory.
      EXPECT_EQ(l & 0xFFF, 0u) << bar;
      EXPECT_LT(l, 0x80000000u) << bar;
      EXPECT_EQ(l, m_board->windowBase(0x10EE, fpgaId(), bar)) << bar;
    }
    ASSERT_EQ(pciConfigInLong(bus, dev, func, 0x18, &l), 0);
    // The BAR value is itself a usable pointer in this process; that is why the windows have to
    // lie where 32 bits can reach them.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(l)), m_board->nvram());
    EXPECT_EQ(m_board->nvramBytes(), 0x100000u);
    // The remaining three BARs are not implemented and read as zero.
    for (int bar = 3; bar < 6; ++bar) {
      ASSERT_EQ(pciConfigInLong(bus, dev, func, 0x10 + 4 * bar, &l), 0);
      EXPECT_EQ(l, 0u) << bar;
    }
  });
}

TEST_P(BoardPci, BarSizingReadsTheSizeAndWritingTheBaseBackRestoresIt) {
  host::runInTaskFn([&] {
    int bus, dev, func;
    ASSERT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, &bus, &dev, &func), 0);
    // BAR0 is the one window whose size depends on the hardware type: 64 KiB for type 0, 256 KiB
    // for type 1. A zero stands for a BAR that does not exist.
    const uint32_t sizes[6] = {GetParam() == 0 ? 0x10000u : 0x40000u, 0x20000, 0x100000, 0, 0, 0};
    for (int bar = 0; bar < 6; ++bar) {
      const int off = 0x10 + 4 * bar;
      uint32_t base = 0, probe = 0, back = 0;
      ASSERT_EQ(pciConfigInLong(bus, dev, func, off, &base), 0);
      // All ones is the standard sizing probe: the address bits below the window's size stay zero
      // on the read that follows. It is not taken as a move of the window, or TearDown would
      // report a violation.
      ASSERT_EQ(pciConfigOutLong(bus, dev, func, off, 0xFFFFFFFF), 0);
      ASSERT_EQ(pciConfigInLong(bus, dev, func, off, &probe), 0);
      // The lowest address bit that sticks gives the size. A 64 KiB window reads back 0xFFFF0000;
      // inverted that is 0xFFFF, and one more is 0x10000.
      const uint32_t size = probe ? ~(probe & ~0xFu) + 1 : 0;
      EXPECT_EQ(size, sizes[bar]) << "BAR" << bar;
      EXPECT_EQ(probe & 0xF, 0u) << "32-bit non-prefetchable memory";
      // Until the base is written back the BAR holds the size mask, so later code that takes the
      // window's address from it would get a wrong pointer.
      ASSERT_EQ(pciConfigOutLong(bus, dev, func, off, base), 0);
      ASSERT_EQ(pciConfigInLong(bus, dev, func, off, &back), 0);
      EXPECT_EQ(back, base) << "BAR" << bar;
    }
  });
}

TEST_P(BoardPci, MovingAWindowIsRecordedAndLeavesTheBar) {
  host::runInTaskFn([&] {
    int bus, dev, func;
    ASSERT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, &bus, &dev, &func), 0);
    uint32_t base = 0, after = 0;
    ASSERT_EQ(pciConfigInLong(bus, dev, func, 0x14, &base), 0);
    // The write itself reports success; the refusal shows in the unchanged BAR and in the recorded
    // violation.
    EXPECT_EQ(pciConfigOutLong(bus, dev, func, 0x14, base + 0x100000), 0);
    ASSERT_EQ(pciConfigInLong(bus, dev, func, 0x14, &after), 0);
    EXPECT_EQ(after, base);
  });
  // Taking the list also empties it, so TearDown does not count the intended violation as a
  // failure. This stands outside the lambda, where a failed ASSERT ends the test body and not just
  // the lambda.
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("BAR1"), std::string::npos) << v[0];
}

TEST_P(BoardPci, ReadOnlyRegistersKeepTheirValueWritableOnesChange) {
  host::runInTaskFn([&] {
    int bus, dev, func;
    ASSERT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, &bus, &dev, &func), 0);
    // One register access: width is in bytes, write is the value stored, and expect is what a read
    // of the same width must then return.
    struct Case {
      int offset;
      int width;
      uint32_t write;
      uint32_t expect;
      const char* what;
    };
    // In the read-only rows expect is the value the register had before, in the writable rows it
    // equals write. The command register is in between: of 0xFFFF only the implemented bits stay,
    // which gives 0x0747.
    const Case cases[] = {
        {0x00, 2, 0x1234, 0x10EE, "vendor id"},
        {0x02, 2, 0x1234, fpgaId(), "device id"},
        {0x08, 4, 0x12345678, 0x11800001, "revision and class"},
        {0x0E, 1, 0x81, 0x00, "header type"},
        {0x2C, 4, 0xFFFFFFFF, (static_cast<uint32_t>(fpgaId()) << 16) | 0x10EE, "subsystem ids"},
        {0x30, 4, 0xFFFFFFFF, 0, "no expansion ROM"},
        {0x3D, 1, 0x04, 0x01, "interrupt pin"},
        {0x3C, 1, 0x05, 0x05, "interrupt line"},
        {0x0C, 1, 0x10, 0x10, "cache line size"},
        {0x0D, 1, 0x40, 0x40, "latency timer"},
        {0x04, 2, 0xFFFF, 0x0747, "command bits that exist"},
        {0x40, 4, 0xCAFEF00D, 0xCAFEF00D, "device-specific space"},
        {0xFF, 1, 0x5A, 0x5A, "last byte"},
    };
    for (const Case& c : cases) {
      uint32_t v = 0;
      int st = c.width == 1   ? pciConfigOutByte(bus, dev, func, c.offset, c.write)
               : c.width == 2 ? pciConfigOutWord(bus, dev, func, c.offset, c.write)
                              : pciConfigOutLong(bus, dev, func, c.offset, c.write);
      // Writing a read-only register is no error; the call succeeds and the value is dropped.
      EXPECT_EQ(st, 0) << c.what;
      if (c.width == 1) {
        uint8_t b;
        EXPECT_EQ(pciConfigInByte(bus, dev, func, c.offset, &b), 0);
        // Bytes and words are widened into v so that one comparison serves the three widths.
        v = b;
      } else if (c.width == 2) {
        uint16_t w;
        EXPECT_EQ(pciConfigInWord(bus, dev, func, c.offset, &w), 0);
        v = w;
      } else {
        EXPECT_EQ(pciConfigInLong(bus, dev, func, c.offset, &v), 0);
      }
      EXPECT_EQ(v, c.expect) << c.what;
    }
  });
}

TEST_P(BoardPci, StatusErrorBitsAreWriteOneToClear) {
  host::runInTaskFn([&] {
    int bus, dev, func;
    ASSERT_EQ(pciFindDevice(0x10EE, fpgaId(), 0, &bus, &dev, &func), 0);
    // Preset to all ones, so a read that stored nothing could not pass for a cleared register.
    uint16_t st = 0xFFFF;
    EXPECT_EQ(pciConfigOutWord(bus, dev, func, 0x06, 0xFFFF), 0);
    EXPECT_EQ(pciConfigInWord(bus, dev, func, 0x06, &st), 0);
    EXPECT_EQ(st, 0);  // nothing latched, nothing set by writing
  });
}

TEST_P(BoardPci, AbsentFunctionsReadAllOnesBadAddressesFail) {
  host::runInTaskFn([&] {
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t l = 0;
    // Absent function: all ones, success (a bus scan relies on it).
    EXPECT_EQ(pciConfigInWord(0, 5, 0, 0, &w), 0);
    EXPECT_EQ(w, 0xFFFF);
    EXPECT_EQ(pciConfigInLong(7, 31, 7, 0, &l), 0);
    EXPECT_EQ(l, 0xFFFFFFFFu);
    // A write to an absent function is accepted too, and has no effect to check.
    EXPECT_EQ(pciConfigOutLong(0, 5, 0, 0x10, 0), 0);

    struct Bad {
      int bus, dev, func, offset, width;
    };
    // The first rows leave the ranges: bus 0 to 255, device 0 to 31, function 0 to 7, offset 0 to
    // 255. The later ones have offsets not aligned to the width, such as a long at 2. Most rows
    // aim at the host bridge at 0:0.0, which exists, so the failure comes from the bad address and
    // not from a missing device.
    const Bad bad[] = {
        {256, 0, 0, 0, 1}, {-1, 0, 0, 0, 1}, {0, 32, 0, 0, 1}, {0, 0, 8, 0, 1}, {0, 0, 0, 256, 1},
        {0, 0, 0, -1, 1},  {0, 0, 0, 1, 2},  {0, 0, 0, 2, 4},  {0, 0, 0, 255, 2}, {0, 0, 0, 0xFE, 4},
    };
    for (const Bad& c : bad) {
      int st = c.width == 1   ? pciConfigInByte(c.bus, c.dev, c.func, c.offset, &b)
               : c.width == 2 ? pciConfigInWord(c.bus, c.dev, c.func, c.offset, &w)
                              : pciConfigInLong(c.bus, c.dev, c.func, c.offset, &l);
      EXPECT_EQ(st, -1) << c.bus << ":" << c.dev << "." << c.func << " +" << c.offset;
      // The write calls must refuse the same addresses as the read calls.
      int out = c.width == 1   ? pciConfigOutByte(c.bus, c.dev, c.func, c.offset, 0)
                : c.width == 2 ? pciConfigOutWord(c.bus, c.dev, c.func, c.offset, 0)
                               : pciConfigOutLong(c.bus, c.dev, c.func, c.offset, 0);
      EXPECT_EQ(out, -1);
    }
    EXPECT_EQ(pciConfigInByte(0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(pciConfigInLong(0, 0, 0, 0, nullptr), -1);
  });
}

TEST_P(BoardPci, TheChipsetsSmbusFunctionNamesItsPortsAndIsEnabled) {
  host::runInTaskFn([&] {
    int bus = -1, dev = -1, func = -1;
    ASSERT_EQ(pciFindDevice(0x8086, 0x24D0, 0, &bus, &dev, &func), 0);
    // Comparing the three numbers as one vector prints the whole address when it differs.
    EXPECT_EQ(std::vector<int>({bus, dev, func}), std::vector<int>({0, 31, 0}));
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t l = 0;
    EXPECT_EQ(pciConfigInByte(0, 31, 0, 0x0E, &b), 0);
    EXPECT_EQ(b, 0x80) << "the LPC bridge heads a device of several functions";
    EXPECT_EQ(pciConfigInLong(0, 31, 0, 0x08, &l), 0);
    // The low byte of this register is the revision; shifting it out leaves the 24-bit class code.
    EXPECT_EQ(l >> 8, 0x060100u);
    ASSERT_EQ(pciFindDevice(0x8086, 0x24D3, 0, &bus, &dev, &func), 0);
    EXPECT_EQ(std::vector<int>({bus, dev, func}), std::vector<int>({0, 31, 3}));
    EXPECT_EQ(pciConfigInLong(0, 31, 3, 0x08, &l), 0);
    EXPECT_EQ(l >> 8, 0x0C0500u);
    EXPECT_EQ(pciConfigInWord(0, 31, 3, 0x20, &w), 0);
    // Bit 0 of an I/O BAR is a fixed marker for I/O space, so 0x0401 means base 0x400.
    EXPECT_EQ(w, 0x0401) << "ports 0x400 to 0x40F";
    EXPECT_EQ(pciConfigInByte(0, 31, 3, 0x40, &b), 0);
    EXPECT_EQ(b & 0x01, 0x01) << "host enabled";
    EXPECT_EQ(pciConfigInWord(0, 31, 3, 0x04, &w), 0);
    EXPECT_EQ(w & 0x01, 0x01) << "I/O decoding on";
    // Sizing the I/O base reads back 16 ports; writing the base back keeps it.
    EXPECT_EQ(pciConfigOutLong(0, 31, 3, 0x20, 0xFFFFFFFF), 0);
    EXPECT_EQ(pciConfigInLong(0, 31, 3, 0x20, &l), 0);
    // Without the marker bit this is 0xFFF0, and 0x10000 - 0xFFF0 is 0x10, the 16 ports. The upper
    // half reads zero because the base decodes 16 bits.
    EXPECT_EQ(l, 0xFFF1u);
    EXPECT_EQ(pciConfigOutLong(0, 31, 3, 0x20, 0x401), 0);
    EXPECT_EQ(pciConfigInLong(0, 31, 3, 0x20, &l), 0);
    EXPECT_EQ(l, 0x401u);
    // Absent functions of the device read all ones.
    EXPECT_EQ(pciConfigInWord(0, 31, 1, 0x00, &w), 0);
    EXPECT_EQ(w, 0xFFFF);
    // Moving the base to 0x500 returns success but is recorded. The sizing and the write-back of
    // 0x401 above are not, hence the count of exactly one below.
    EXPECT_EQ(pciConfigOutLong(0, 31, 3, 0x20, 0x501), 0);
  });
  auto v = m_board->takeViolations();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(v[0].find("I/O base"), std::string::npos) << v[0];
}

// What the walk's callback collects. A stopAfter of -1 can't equal a count of visits, so by
// default the walk runs to its end.
struct Visit {
  std::vector<std::vector<int>> seen;
  int stopAfter = -1;
};

// Callback for the walk; pArg must point to a Visit. The function is recorded before the count is
// compared, so with stopAfter 2 the second one is still in the list when -1 ends the walk.
int Visited(int bus, int dev, int func, void* pArg) {
  auto* v = static_cast<Visit*>(pArg);
  v->seen.push_back({bus, dev, func});
  return static_cast<int>(v->seen.size()) == v->stopAfter ? -1 : 0;
}

TEST_P(BoardPci, TheFunctionWalkVisitsEveryPresentFunctionAndStopsOnMinusOne) {
  host::runInTaskFn([&] {
    Visit all;
    EXPECT_EQ(pciConfigForeachFunc(0, true, &Visited, &all), 0);
    // The order is ascending by device and function, and the FPGA on bus 2 is not part of a walk
    // that starts at bus 0.
    EXPECT_EQ(all.seen, (std::vector<std::vector<int>>{{0, 0, 0}, {0, 31, 0}, {0, 31, 3}}));
    Visit two;
    two.stopAfter = 2;
    // The callback's -1 becomes the result of the walk; the third function is not visited.
    EXPECT_EQ(pciConfigForeachFunc(0, true, &Visited, &two), -1);
    EXPECT_EQ(two.seen.size(), 2u);
    Visit fpga;
    EXPECT_EQ(pciConfigForeachFunc(2, false, &Visited, &fpga), 0);
    EXPECT_EQ(fpga.seen, (std::vector<std::vector<int>>{{2, 13, 0}}));
    Visit none;
    // A bus without functions is a success with no visits, not an error.
    EXPECT_EQ(pciConfigForeachFunc(1, true, &Visited, &none), 0);
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(pciConfigForeachFunc(0, true, nullptr, nullptr), -1);
  });
}

INSTANTIATE_TEST_SUITE_P(HardwareType, BoardPci, ::testing::Values(0, 1));

TEST(BoardPciNoBoard, WithoutABoardNothingIsFound) {
  host::runInTaskFn([] {
    int bus, dev, func;
    uint32_t l = 0;
    EXPECT_EQ(pciFindDevice(0x10EE, 0x0302, 0, &bus, &dev, &func), -1);
    // Unlike the absent function of an existing board, which reads all ones with status 0, a read
    // without a board fails; the result is still set to all ones.
    EXPECT_EQ(pciConfigInLong(0, 0, 0, 0, &l), -1);
    EXPECT_EQ(l, 0xFFFFFFFFu);
  });
}

TEST(BoardCreate, UnknownHardwareTypeHasNoVariantAndASecondBoardIsRefused) {
  EXPECT_EQ(boardVariant(2), nullptr);
  EXPECT_EQ(boardVariant(-1), nullptr);
  EXPECT_EQ(host::boardCreate(7, "/nonexistent"), nullptr);
  const std::string path = ::testing::TempDir() + "second-nvram-" + std::to_string(getpid());
  auto first = Board::create(*boardVariant(0), path.c_str());
  ASSERT_NE(first, nullptr);
  // Refused because a board exists, whatever the variant; the refusal must leave the first one
  // current.
  EXPECT_EQ(Board::create(*boardVariant(1), path.c_str()), nullptr);
  EXPECT_EQ(Board::current(), first.get());
  // Destroying the board clears Board::current() and so makes room for another.
  first.reset();
  EXPECT_EQ(Board::current(), nullptr);
  std::remove(path.c_str());
  std::remove((path + ".cmos").c_str());
  std::remove((path + ".dataflash").c_str());
  std::remove((path + ".bios").c_str());
}

}  // namespace
