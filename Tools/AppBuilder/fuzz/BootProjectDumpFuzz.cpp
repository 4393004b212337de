// The boot-project listing and the login reply reader on arbitrary
// bytes. The input lies right in front of a guard page, so a read past
// its end faults. Properties: neither faults; the listing of any input
// ends in a line; a login answer with result 0 came with its session.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AppBuilder.h"

namespace {

const size_t kPage = 4096;
const size_t kMaxInput = 1 << 20;
uint8_t* g_pRegion;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  void* p = mmap(nullptr, kMaxInput + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  Check(p != MAP_FAILED);
  g_pRegion = static_cast<uint8_t*>(p);
  Check(mprotect(g_pRegion + kMaxInput, kPage, PROT_NONE) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size > kMaxInput) return 0;
  uint8_t* p = g_pRegion + kMaxInput - size;
  if (size) memcpy(p, data, size);
  std::string text = appbuild::DumpBootProject(p, size);
  Check(!text.empty() && text.back() == '\n');
  // Started from two different values, a session handed out is the same.
  uint16_t r1 = 0xFFFF, r2 = 0xFFFF;
  uint32_t s1 = 0, s2 = 0xFFFFFFFF;
  bool b1 = appbuild::LoginReply(p, size, &r1, &s1);
  bool b2 = appbuild::LoginReply(p, size, &r2, &s2);
  Check(b1 == b2 && r1 == r2);
  if (b1 && r1 == 0) Check(s1 == s2);
  return 0;
}
