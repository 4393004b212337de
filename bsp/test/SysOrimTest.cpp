// The board additions: NVRAM over its image file, the FPGA search on the
// simulated PCI bus, the counting allocators and the FTP login check.
#include "sysOrim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Board.h"
#include "card.h"
#include "ipcomAuth.h"
#include "kernelHost.h"
#include "sysLib.h"

namespace fs = std::filesystem;

namespace {

void InTask(void (*fn)()) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn([fn] { fn(); });
}
template <class F>
void InTaskFn(F f) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  host::runInTaskFn(f);
}

class NvRam : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-nvram-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/QSystem");
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string File() const { return m_dir + "/QSystem/nvram.txt"; }
  void Put(const std::string& bytes) const { std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes; }
  std::string Get() const {
    std::ifstream f(File(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  bool Exists() const { return fs::exists(File()); }
  static int Read(char* buf, int length, int offset) {
    int r = 99;
    InTaskFn([&] { r = sysNvRamGet(buf, length, offset); });
    return r;
  }
  static int Write(const char* buf, int length, int offset) {
    int r = 99;
    InTaskFn([&] { r = sysNvRamSet(const_cast<char*>(buf), length, offset); });
    return r;
  }
  std::string m_dir;
};

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('A' + i % 26);
  return s;
}

TEST_F(NvRam, RangesOutsideTheNvramFailWithoutTouchingTheFile) {
  struct Case {
    int length, offset;
  } cases[] = {{-1, 0}, {0, -1}, {100, 4000}, {1, 4096}, {4097, 0}, {0x7FFFFFFF, 1}, {1, 0x7FFFFFFF}};
  char buf[8];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "@" + std::to_string(c.offset));
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, Read(buf, c.length, c.offset));
    EXPECT_EQ(-1, Write(buf, c.length, c.offset));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(Exists());
  }
}

TEST_F(NvRam, SetCreatesTheFileAndNeverCutsIt) {
  EXPECT_EQ(0, Write("boot", 4, 10));
  std::string img = Get();
  ASSERT_EQ(14u, img.size());
  EXPECT_EQ(std::string(10, '\0') + "boot", img);

  Put(Pattern(4096));
  EXPECT_EQ(0, Write("xyz", 3, 100));
  img = Get();
  std::string expect = Pattern(4096);
  expect.replace(100, 3, "xyz");
  EXPECT_EQ(expect, img);
  EXPECT_EQ(0, Write("end", 3, 4093));  // the last three bytes
  EXPECT_EQ("end", Get().substr(4093));
  EXPECT_EQ(4096u, Get().size());
}

TEST_F(NvRam, GetReadsWithinTheCallersLength) {
  Put(Pattern(4096));
  // A buffer of exactly the length, then guard bytes.
  std::vector<char> buf(96 + 4, '#');
  EXPECT_EQ(0, Read(buf.data(), 96, 4000));
  EXPECT_EQ(Pattern(4096).substr(4000, 96), std::string(buf.data(), 96));
  EXPECT_EQ(std::string(4, '#'), std::string(buf.data() + 96, 4));

  std::fill(buf.begin(), buf.end(), '#');
  EXPECT_EQ(0, Read(buf.data(), 0, 10));
  EXPECT_EQ('#', buf[0]);
}

TEST_F(NvRam, ShortFileGivesWhatItHasAndAZeroByte) {
  Put(Pattern(50));
  std::vector<char> buf(100, '#');
  EXPECT_EQ(0, Read(buf.data(), 96, 0));
  EXPECT_EQ(Pattern(50), std::string(buf.data(), 50));
  EXPECT_EQ('\0', buf[50]);
  EXPECT_EQ('#', buf[51]);
  // Behind the file's end: nothing read, an empty text.
  std::fill(buf.begin(), buf.end(), '#');
  EXPECT_EQ(0, Read(buf.data(), 10, 1000));
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ('#', buf[1]);
}

TEST_F(NvRam, MissingFileOrFolderIsReported) {
  char buf[16];
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, Read(buf, 8, 0));
  EXPECT_EQ("sysNvRamGet: open failed\n", testing::internal::GetCapturedStdout());
  EXPECT_FALSE(Exists());

  fs::remove_all(m_dir + "/QSystem");
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, Write("x", 1, 0));
  EXPECT_EQ("sysNvRamSet: open failed\n", testing::internal::GetCapturedStdout());
}

/* ---- FPGA search ---- */

class OrimPci : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talo4-pci-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    m_board.reset();
    fs::remove_all(m_dir);
  }
  void Build(int hwType) {
    m_board.reset();
    m_board = Board::create(*boardVariant(hwType), (m_dir + "/nvram.bin").c_str());
    ASSERT_NE(nullptr, m_board);
  }
  std::unique_ptr<Board> m_board;
  std::string m_dir;
};

TEST_F(OrimPci, SearchFindsTheBoardsFpgaAndMapsItsWindows) {
  struct Case {
    int hwType;
    int mx03, kirsa;
    uint16_t found;
  } cases[] = {{0, 0, -1, 0x0302}, {1, -1, 0, 0x0304}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hwType);
    Build(c.hwType);
    g_iOrimDevBaseAddr0 = g_iOrimDevBaseAddr1 = g_iOrimDevBaseAddr2 = 0;
    int before = sysMmuMapEntries(nullptr);
    g_iCpuFreqFromiaTimestampFreqUpdate = 0;
    InTask([] { sysHwInit(); });
    EXPECT_EQ(static_cast<int32_t>(sysTimestampFreq()), g_iCpuFreqFromiaTimestampFreqUpdate);
    EXPECT_EQ(c.mx03, g_iOrimPciFindDeviceMx03);
    EXPECT_EQ(c.kirsa, g_iOrimPciFindDeviceKirsa);
    int32_t bars[3] = {g_iOrimDevBaseAddr0, g_iOrimDevBaseAddr1, g_iOrimDevBaseAddr2};
    for (int i = 0; i < 3; i++) {
      EXPECT_NE(0, bars[i]);
      EXPECT_EQ(m_board->windowBase(0x10EE, c.found, i), static_cast<uint32_t>(bars[i])) << i;
    }
    const ORIM_MMU_ENTRY* e = nullptr;
    ASSERT_EQ(before + 3, sysMmuMapEntries(&e));
    e += before;
    uint32_t sizes[3] = {0x100000, 0x20000, 0x10000};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(static_cast<uint32_t>(bars[2 - i]), e[i].physicalAddress);
      EXPECT_EQ(sizes[i], e[i].length);
      EXPECT_EQ(0xFFFFFu, e[i].initialStateMask);
      EXPECT_EQ(0xC7u, e[i].initialState);
    }
  }
}

TEST_F(OrimPci, AbsentDeviceChangesNothing) {
  Build(1);
  g_iOrimDevBaseAddr0 = 0x1111;
  int before = sysMmuMapEntries(nullptr);
  int r = 0;
  InTaskFn([&] { r = findOrimPciDevice(0x10EE, 0x0302); });
  EXPECT_EQ(-1, r);
  EXPECT_EQ(0x1111, g_iOrimDevBaseAddr0);
  EXPECT_EQ(before, sysMmuMapEntries(nullptr));
}

TEST_F(OrimPci, ShowPrintsTheFiveLines) {
  g_iOrimPciFindDeviceMx03 = -1;
  g_iOrimPciFindDeviceKirsa = 0;
  g_iOrimDevBaseAddr0 = 0x40000000;
  g_iOrimDevBaseAddr1 = 0x40100000;
  g_iOrimDevBaseAddr2 = static_cast<int32_t>(0xF0000000u);
  testing::internal::CaptureStdout();
  InTask([] { ShowOrimPci(); });
  EXPECT_EQ(
      "g_iOrimPciFindDeviceMx03 -1\n"
      "g_iOrimPciFindDeviceKirsa 0\n"
      "g_iOrimDevBaseAddr0(BAR[0]) 0x40000000\n"
      "g_iOrimDevBaseAddr1(BAR[1]) 0x40100000\n"
      "g_iOrimDevBaseAddr2(BAR[2]) 0xf0000000\n",
      testing::internal::GetCapturedStdout());
}

TEST_F(OrimPci, PhysToLocalMapsOnlyTheFixedRanges) {
  Build(0);
  const uintptr_t flash = m_board->biosFlashBase(), rom = m_board->legacyRomBase();
  ASSERT_TRUE(flash && rom);
  struct Case {
    uint32_t phys, bytes;
    uintptr_t want;
  } cases[] = {
      {0xFFFC0000u, 0x40000, flash},         // the whole flash
      {0xFFFFFFFFu, 1, flash + 0x3FFFF},     // its last byte
      {0xFFFFFFF0u, 0x11, 0},                // leaves it past 4 GiB
      {0xFFFBFFFFu, 2, 0},                   // starts below it
      {0xFE0D0, 12, rom + 0xE0D0},           // the version text
      {0xFFFFF, 1, rom + 0xFFFF},            // the ROM area's last byte
      {0xFFFFF, 2, 0},                       // one beyond
      {0xDBEE0, 2, 0},                       // no range there
      {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sysPhysToLocal(c.phys, c.bytes)), c.want) << std::hex << c.phys;
}

/* ---- counting allocators ---- */

struct HookCall {
  int calls;
  int32_t args[5];
};
HookCall s_hook;
void RecordHook(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  s_hook.calls++;
  int32_t v[5] = {a, b, c, d, e};
  memcpy(s_hook.args, v, sizeof v);
}

class Alloc : public ::testing::Test {
 protected:
  void SetUp() override {
    sysMallocInit();
    s_hook = HookCall();
    g_lMallocArg1 = 1;
    g_lMallocArg2 = 2;
    g_lMallocArg3 = 3;
    g_lMallocArg4 = 4;
    g_lMallocArg5 = 5;
  }
  void TearDown() override { g_pMallocFunc = nullptr; }
};

// A size no heap can give, hidden from the compiler.
volatile size_t s_huge = size_t(1) << 40;

// Blocks escape here, so the compiler keeps every request.
void* volatile s_sink[4];

TEST_F(Alloc, EveryRequestIsCounted) {
  int32_t before = g_lMallocCount;
  s_sink[0] = malloc(40);
  s_sink[1] = calloc(2, 8);
  s_sink[0] = realloc(s_sink[0], 4000);
  s_sink[2] = aligned_alloc(64, 64);
  int32_t afterHeap = g_lMallocCount;
  for (void* p : {s_sink[0], s_sink[1], s_sink[2]}) free(p);
  EXPECT_GE(afterHeap - before, 4);
  before = g_lMallocCount;
  void* m = nullptr;
  InTaskFn([&] { m = memPartAlloc(memSysPartId, 100); });
  EXPECT_NE(nullptr, m);
  EXPECT_GE(g_lMallocCount - before, 1);
  free(m);
}

TEST_F(Alloc, FailureCallsTheHookWithItsArguments) {
  // No hook installed: null comes back, nothing else happens.
  s_sink[0] = malloc(s_huge);
  EXPECT_EQ(nullptr, s_sink[0]);
  g_pMallocFunc = RecordHook;
  s_sink[0] = malloc(s_huge);
  EXPECT_EQ(nullptr, s_sink[0]);
  EXPECT_EQ(1, s_hook.calls);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), std::vector<int32_t>(s_hook.args, s_hook.args + 5));
  s_sink[0] = calloc(s_huge, 2);
  EXPECT_EQ(nullptr, s_sink[0]);
  EXPECT_EQ(2, s_hook.calls);

  void* p = reinterpret_cast<void*>(1);
  InTaskFn([&] { p = memPartAlloc(memSysPartId, s_huge); });
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(3, s_hook.calls);
  // Another partition's failure is its own business.
  static struct mem_part* s_other = reinterpret_cast<struct mem_part*>(&s_hook);
  InTaskFn([&] { p = memPartAlloc(s_other, 16); });
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(3, s_hook.calls);
  // A request that succeeds does not call it.
  s_sink[3] = malloc(16);
  EXPECT_NE(nullptr, s_sink[3]);
  free(s_sink[3]);
  EXPECT_EQ(3, s_hook.calls);
}

/* ---- FTP login ---- */

TEST(OrimFtp, LoginIsCheckedAgainstTheUserDatabase) {
  InTask([] { ASSERT_EQ(IPCOM_SUCCESS, ipcom_auth_useradd("target", "s3cret", 7)); });
  struct Case {
    const char* user;
    const char* password;
    int result;
  } cases[] = {
      {"target", "s3cret", 0}, {"target", "s3cret ", 1}, {"target", "", 1},  {"target", "S3CRET", 1},
      {"Target", "s3cret", 1}, {"nobody", "s3cret", 1},  {"", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    static Ipftps_session s;
    memset(&s, 0, sizeof s);
    strcpy(s.username, c.user);
    static char pw[64];
    strcpy(pw, c.password);
    int r = -1;
    InTaskFn([&] { r = OrimAuthenticateFTPS(&s, pw); });
    EXPECT_EQ(c.result, r);
  }
  int r = -1;
  InTaskFn([&] { r = OrimAuthenticateFTPS(nullptr, nullptr); });
  EXPECT_EQ(1, r);
  InTask([] { ipcom_auth_userdel("target"); });
  static Ipftps_session gone;
  strcpy(gone.username, "target");
  static char pw[] = "s3cret";
  InTaskFn([&] { r = OrimAuthenticateFTPS(&gone, pw); });
  EXPECT_EQ(1, r);
}

}  // namespace
