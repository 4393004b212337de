// The package parser on arbitrary bytes. The input lies right in front of
// a guard page, so a read past its end faults. Properties: a package the
// parser takes has its header and both addresses inside the input; its
// receiver, written again with the header writer, parses back to the same
// addresses.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "RouterPkg.h"
#include "lowmem.h"

using namespace router_pkg;

namespace {

const size_t kPage = 4096;
const size_t kMaxInput = 4 * kPage;
RTS_UI8* g_pRegion;

void Check(bool ok) {
  if (!ok) abort();
}

bool Inside(const void* p, size_t n, const RTS_UI8* begin, size_t size) {
  const RTS_UI8* b = static_cast<const RTS_UI8*>(p);
  return b >= begin && b + n <= begin + size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pRegion = static_cast<RTS_UI8*>(lowmem::allocPages(kMaxInput + kPage));
  Check(g_pRegion != nullptr);
  Check(mprotect(g_pRegion + kMaxInput, kPage, PROT_NONE) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size > kMaxInput) return 0;
  RTS_UI8* p = g_pRegion + kMaxInput - size;
  memcpy(p, data, size);
  PEERADDRESS r, s;
  int hs = -1;
  RTS_RESULT res = RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{p, static_cast<RTS_UI32>(size)}, &r, &s, &hs);
  if (res != ERR_OK) {
    Check(hs == -1);
    return 0;
  }
  Check(hs >= 6 && static_cast<size_t>(hs) <= size);
  Check(r.addressLength <= 15 && s.addressLength <= 15);
  Check(Inside(r.pAddress, 2 * r.addressLength, p, static_cast<size_t>(hs)));
  Check(Inside(s.pAddress, 2 * s.addressLength, p, static_cast<size_t>(hs)));
  Check(r.addressOffset == -s.addressOffset);

  // Write the receiver again from a node whose address is the sender.
  NODEADDRESS node;
  memset(&node, 0, sizeof(node));
  node.nCount = s.addressLength;
  memcpy(node.address, s.pAddress, 2 * s.addressLength);
  RTS_UI8 pkg[kMaxHeader];
  PEERADDRESS s2;
  RTS_UI32 n = InitializeHeader(pkg, node, r, p[3], p[4], static_cast<RouterPriority>(p[2] >> 6), &s2);
  bool writable = r.addressType == ADDR_TYPE_ABSOLUTE ||
                  (r.addressOffset >= 0 || static_cast<RTS_UI32>(-r.addressOffset) <= s.addressLength);
  Check((n != 0) == writable);
  if (n == 0) return 0;
  PEERADDRESS r3, s3;
  int hs3 = 0;
  Check(RouterGetBlkAddresses(PROTOCOL_DATA_UNIT{pkg, n}, &r3, &s3, &hs3) == ERR_OK);
  Check(static_cast<RTS_UI32>(hs3) == n);
  Check(r3.addressType == r.addressType && r3.addressOffset == r.addressOffset);
  Check(RouterCompareAddresses(&r3, &r));
  Check(s3.addressLength == s2.addressLength);
  return 0;
}
