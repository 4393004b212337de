// The shell's memory display.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <algorithm>
#include <string>

#include "shell.h"

namespace {

void Append(const char* text, void* ctx) { static_cast<std::string*>(ctx)->append(text); }

std::string Dump(const void* p, long units, long width, int* pResult = nullptr) {
  std::string s;
  const int r = host::shellMemDump(reinterpret_cast<uintptr_t>(p), units, width, Append, &s);
  if (pResult != nullptr) *pResult = r;
  return s;
}

std::string Addr(const void* p, unsigned offset = 0) {
  char ac[32];
  snprintf(ac, sizeof ac, "%08lx:  ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) + offset));
  return ac;
}

TEST(ShellMem, UnitsOfEachWidth) {
  alignas(16) static const uint8_t ab[32] = {'A', 'B', 'C', 'D', 0, 1, 2, 3, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xFE, 0xFD, 0xFC,
                                             'x', 'y'};
  struct Case {
    long width;
    const char* first;
  } cases[] = {
      {1, "41 42 43 44 00 01 02 03 10 20 30 40 ff fe fd fc "},
      {2, "4241 4443 0100 0302 2010 4030 feff fcfd "},
      {4, "44434241 03020100 40302010 fcfdfeff "},
      {8, "0302010044434241 fcfdfeff40302010 "},
      {3, "4241 4443 0100 0302 2010 4030 feff fcfd "},  // not a width: units of 2
  };
  for (const Case& c : cases) {
    int r = 1;
    const std::string s = Dump(ab, 16 / (c.width == 3 ? 2 : c.width), c.width, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s, Addr(ab) + c.first + " *ABCD..... 0@....*\n") << c.width;
  }
}

TEST(ShellMem, PartialLineAndDefaultLength) {
  alignas(16) static const uint8_t ab[256] = {'a', 'b', 'c'};
  EXPECT_EQ(Dump(ab, 3, 1), Addr(ab) + "61 62 63" + std::string(13 * 3 + 1, ' ') + " *abc             *\n");
  const std::string s = Dump(ab, 0, 4);
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 8);  // 128 bytes
  EXPECT_NE(s.find(Addr(ab, 112)), std::string::npos);
}

TEST(ShellMem, UnreadableMemoryEndsTheDumpWithoutFault) {
  const long page = sysconf(_SC_PAGESIZE);
  uint8_t* p = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(p, MAP_FAILED);
  ASSERT_EQ(mprotect(p + page, page, PROT_NONE), 0);
  int r = 0;
  // The last readable line, then the guarded page.
  const std::string s = Dump(p + page - 16, 8, 4, &r);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(s, Addr(p, page - 16) + "00000000 00000000 00000000 00000000  *................*\n" + Addr(p, page) +
                   "address not readable\n");
  EXPECT_EQ(Dump(nullptr, 1, 1, &r), "00000000:  address not readable\n");
  EXPECT_EQ(r, -1);
  munmap(p, 2 * page);
}

TEST(ShellMem, SizeIsBounded) {
  static const uint8_t ab[16] = {};
  int r = 0;
  // Far more units than can be shown: the dump stops at 64 KiB (here at
  // the first unreadable line past the buffer, or the bound).
  const std::string s = Dump(ab, 0x7FFFFFFF, 8, &r);
  EXPECT_LE(std::count(s.begin(), s.end(), '\n'), 64 * 1024 / 16);
}

}  // namespace
