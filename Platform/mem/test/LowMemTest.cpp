// The reservation: everything the firmware gets lies below 2 GiB, what
// lies high is refused by the 32-bit address type, and mapped files keep
// their bytes when the process is killed.
#include "lowmem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Addr32.h"

namespace {

// Checks the low-memory allocator from three sides: ordinary heap calls, lowmem's own page, stack
// and file-mapping calls, and the 32-bit address types. Addresses are judged twice, by low(), a
// plain comparison with k2G, and by lowmem::contains(), which asks the reservation itself.
// Whatever would end the test program, such as a guard hit or a kill, happens in a forked child
// whose wait status the parent then examines.
constexpr uintptr_t k2G = 0x80000000u;

// One initialised and one zero-filled object, so that both .data and .bss are covered.
int s_staticData = 42;
char s_staticBss[1024];

// Keeps the compiler from dropping an allocation it sees unused.
char* volatile s_sink;

// Null passes as low, so an allocation needs a null check or lowmem::contains() beside this.
bool low(const void* p) { return reinterpret_cast<uintptr_t>(p) < k2G; }

// A temporary file that goes away with the test.
class TempFile {
 public:
  TempFile() {
    char tmpl[] = "/tmp/lowmemXXXXXX";
    // mkstemp writes the chosen name over the X's, so the template must be a writable array.
    int fd = mkstemp(tmpl);
    // EXPECT, because the ASSERT macros return from the function and do not compile in a
    // constructor.
    EXPECT_GE(fd, 0);
    ::close(fd);
    m_path = tmpl;
  }
  ~TempFile() { unlink(m_path.c_str()); }
  const char* path() const { return m_path.c_str(); }

 private:
  std::string m_path;
};

TEST(LowMem, ReservationLiesBelow2GiB) {
  lowmem::init();
  EXPECT_GE(lowmem::size(), size_t(256) << 20);
  // The sum is one past the last byte, so being equal to 2 GiB is still allowed.
  EXPECT_LE(lowmem::base() + lowmem::size(), k2G);
}

TEST(LowMem, StaticsHeapAndContainersAreLow) {
  EXPECT_TRUE(low(&s_staticData));
  EXPECT_TRUE(low(s_staticBss));
  void* small = std::malloc(24);
  void* large = std::malloc(64u << 20);
  std::vector<int> v(100000);
  // 5000 characters do not fit a string's inline buffer, so data() points to the heap and not into
  // the object on the stack.
  std::string s(5000, 'x');
  auto obj = std::make_unique<double>(1.5);
  const void* blocks[] = {small, large, v.data(), s.data(), obj.get()};
  for (const void* p : blocks) {
    EXPECT_TRUE(lowmem::contains(p)) << p;
    EXPECT_TRUE(low(p)) << p;
  }
  std::free(small);
  std::free(large);
}

TEST(LowMem, PagesAndStacksAreLowAndUsable) {
  char* p = static_cast<char*>(lowmem::allocPages(10000));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(lowmem::contains(p));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
  // 10000 bytes take three pages, and the whole 12288 bytes must be zero and usable, including the
  // tail beyond the request.
  for (size_t i = 0; i < 12288; ++i) ASSERT_EQ(p[i], 0) << i;
  // Dirties the pages; without this the second zero check could pass on memory nobody had written.
  std::memset(p, 0x5A, 12288);
  lowmem::freePages(p, 10000);
  // Pages come back zeroed, also when the same place is handed out again.
  char* q = static_cast<char*>(lowmem::allocPages(12288));
  ASSERT_NE(q, nullptr);
  for (size_t i = 0; i < 12288; ++i) ASSERT_EQ(q[i], 0) << i;
  lowmem::freePages(q, 12288);

  lowmem::Stack st = lowmem::allocStack(100000);
  ASSERT_NE(st.mapping, nullptr);
  EXPECT_TRUE(low(st.top));
  EXPECT_TRUE(lowmem::contains(st.low));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(st.top) % 16, 0u);
  EXPECT_GE(static_cast<char*>(st.top) - static_cast<char*>(st.low), 100000);
  // Touching the full range from low to top shows that no guard page is counted as usable stack.
  std::memset(st.low, 1, static_cast<char*>(st.top) - static_cast<char*>(st.low));
  lowmem::freeStack(st);
}

TEST(LowMem, StackOverflowHitsTheGuard) {
  lowmem::Stack st = lowmem::allocStack(8192);
  ASSERT_NE(st.mapping, nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Volatile keeps the compiler from dropping a store that nothing reads.
    volatile char* below = static_cast<char*>(st.low) - 1;
    *below = 1;
    // Reached only if the write did not fault; the child then counts as exited, not signalled, and
    // the parent's check fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
  lowmem::freeStack(st);
}

TEST(LowMem, ManyPageBlocksReuseFreedRoom) {
  // Freed runs merge again: freeing everything and taking one large
  // block must work as often as asked.
  for (int round = 0; round < 20; ++round) {
    std::vector<void*> ps;
    for (int i = 0; i < 200; ++i) {
      // Sizes cycle from 1 to 7 pages: i = 6 takes 7 pages, i = 7 takes 1 again. The frees below
      // recompute the size from the same index.
      void* p = lowmem::allocPages(size_t(1 + i % 7) * 4096);
      ASSERT_NE(p, nullptr);
      ps.push_back(p);
    }
    // Freeing the even blocks first leaves holes between live ones, so the odd frees must join up
    // with free neighbours on both sides.
    for (size_t i = 0; i < ps.size(); i += 2) lowmem::freePages(ps[i], (1 + i % 7) * 4096);
    for (size_t i = 1; i < ps.size(); i += 2) lowmem::freePages(ps[i], (1 + i % 7) * 4096);
    void* big = lowmem::allocPages(64u << 20);
    ASSERT_NE(big, nullptr);
    lowmem::freePages(big, 64u << 20);
  }
}

TEST(Addr32, RefusesHighAddresses) {
  int onMainStack = 0;
  // Starts non-zero so that the 0 expected below must have been written by the failed conversion.
  uint32_t v = 123;
  EXPECT_FALSE(Addr32From(&onMainStack, &v));
  EXPECT_EQ(v, 0u);
  // stdout points at the C library's own FILE, mapped high.
  EXPECT_FALSE(Addr32Fits(stdout));
  Ptr32<int> field;
  EXPECT_FALSE(field.set(&onMainStack));
  EXPECT_EQ(field.raw(), 0u);
  EXPECT_FALSE(field);

  auto* heap = new int(7);
  ASSERT_TRUE(field.set(heap));
  EXPECT_EQ(field.get(), heap);
  EXPECT_EQ(*field.get(), 7);
  delete heap;
}

TEST(LowMem, TwoGiBRequestsFailCleanly) {
  const size_t k2GiB = size_t(2) << 30;
  // Successful calls do not reset errno, so it is cleared before each check to keep an older
  // ENOMEM from satisfying it.
  errno = 0;
  EXPECT_EQ(std::malloc(k2GiB), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  errno = 0;
  EXPECT_EQ(std::calloc(k2GiB, 1), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  // 2^40 times 2^40 is 2^80, which wraps to 0 in 64 bits; an unchecked product would look like a
  // request for no bytes. Volatile hides the constant from the compiler.
  volatile size_t huge = size_t(1) << 40;
  EXPECT_EQ(std::calloc(huge, huge), nullptr);  // overflow
  void* out = nullptr;
  // posix_memalign reports through its return value, not through errno.
  EXPECT_EQ(posix_memalign(&out, 4096, k2GiB), ENOMEM);
  EXPECT_EQ(out, nullptr);
  EXPECT_THROW(s_sink = new char[k2GiB], std::bad_alloc);
  EXPECT_EQ(lowmem::allocPages(k2GiB), nullptr);
  EXPECT_EQ(lowmem::allocStack(k2GiB).mapping, nullptr);
  // The heap still works afterwards.
  void* p = std::malloc(100);
  EXPECT_NE(p, nullptr);
  std::free(p);
}

TEST(LowMem, ExecutablePages) {
  auto* code = static_cast<unsigned char*>(lowmem::allocPages(4096));
  ASSERT_NE(code, nullptr);
  const unsigned char movRet[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret
  // The code is copied in while the page is still writable, before it is made executable.
  std::memcpy(code, movRet, sizeof movRet);
  ASSERT_TRUE(lowmem::protectExec(code, 4096, true));
  auto fn = reinterpret_cast<int (*)()>(code);
  EXPECT_EQ(fn(), 42);
  EXPECT_TRUE(lowmem::protectExec(code, 4096, false));
  lowmem::freePages(code, 4096);

  int onMainStack = 0;
  // An address outside the reservation must be refused, or the call would change the protection of
  // the test's own stack.
  EXPECT_FALSE(lowmem::protectExec(&onMainStack, 4096, true));
}

TEST(MapFileShared, BytesSurviveAKilledProcess) {
  TempFile f;
  constexpr size_t kBytes = 512 * 1024;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open(f.path(), O_RDWR);
    auto* w = static_cast<unsigned char*>(lowmem::mapFileShared(fd, kBytes));
    // Exit codes 3 and 4 both fail the parent's signal check, and the printed status tells a
    // failed mapping from a kill that did not take effect.
    if (!w || !lowmem::contains(w)) _exit(3);
    // The step of 997 lands at changing offsets within the pages. At i = 997 the value is 6980,
    // stored as 68.
    for (size_t i = 0; i < kBytes; i += 997) w[i] = static_cast<unsigned char>(i * 7 + 1);
    w[kBytes - 1] = 0xEE;
    // SIGKILL cannot be caught, so nothing is synced or unmapped first; the bytes survive because
    // a shared mapping's pages belong to the kernel's file cache.
    kill(getpid(), SIGKILL);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  int fd = ::open(f.path(), O_RDWR);
  ASSERT_GE(fd, 0);
  auto* w = static_cast<unsigned char*>(lowmem::mapFileShared(fd, kBytes));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(low(w));
  for (size_t i = 0; i < kBytes; i += 997) ASSERT_EQ(w[i], static_cast<unsigned char>(i * 7 + 1)) << i;
  EXPECT_EQ(w[kBytes - 1], 0xEE);
  // Offset 1 is never written by the child, so it shows that the extended part of the file reads
  // as zero.
  EXPECT_EQ(w[1], 0);
  lowmem::unmapFile(w, kBytes);
  ::close(fd);
}

TEST(MapFileShared, ShortFileIsExtendedAndLongerFileKept) {
  TempFile f;
  int fd = ::open(f.path(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  // 10000 bytes span three pages, while the 3-byte file backs only the first; byte 9999 lies on
  // the third.
  auto* w = static_cast<char*>(lowmem::mapFileShared(fd, 10000));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::memcmp(w, "abc", 3), 0);
  w[9999] = 'z';  // would be a SIGBUS past the old end of the file
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 10000);
  EXPECT_TRUE(lowmem::syncFile(w, 10000));
  lowmem::unmapFile(w, 10000);

  // A smaller window over a longer file leaves its length alone.
  w = static_cast<char*>(lowmem::mapFileShared(fd, 100));
  ASSERT_NE(w, nullptr);
  lowmem::unmapFile(w, 100);
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 10000);
  char last = 0;
  // Reads through the descriptor, so the byte is seen in the file itself and not through a
  // mapping.
  ASSERT_EQ(pread(fd, &last, 1, 9999), 1);
  EXPECT_EQ(last, 'z');
  ::close(fd);
}

TEST(MapFileShared, RefusesWhatCannotBeMappedWritable) {
  TempFile f;
  // A shared writable mapping needs a descriptor open for reading and writing, so a read-only one
  // must fail.
  int ro = ::open(f.path(), O_RDONLY);
  ASSERT_GE(ro, 0);
  EXPECT_EQ(lowmem::mapFileShared(ro, 4096), nullptr);
  ::close(ro);
  EXPECT_EQ(lowmem::mapFileShared(-1, 4096), nullptr);
  int rw = ::open(f.path(), O_RDWR);
  EXPECT_EQ(lowmem::mapFileShared(rw, 0), nullptr);
  ::close(rw);
  int dir = ::open("/tmp", O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(lowmem::mapFileShared(dir, 4096), nullptr);
  ::close(dir);
  // A failed map leaves no hole: pages are still to be had.
  void* p = lowmem::allocPages(4096);
  EXPECT_NE(p, nullptr);
  lowmem::freePages(p, 4096);
}

}  // namespace
