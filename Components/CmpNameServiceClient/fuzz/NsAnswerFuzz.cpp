// The name-service client's check of identifications on arbitrary bytes.
// Input: one byte n (taken modulo 16), 2n bytes of the sender's address
// words, then the answer, which lies right in front of a guard page, so a
// read past its end faults. Properties: an answer taken points its node
// information at offset 8 of the answer (first form) or of the copy
// (second form); the copy has byte 11 cleared, a parent address of at most
// 15 words, the sender's first words as parent where it was rewritten, and
// passes the check again as it stands.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CmpNameServiceClient.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
const size_t kMaxInput = kPage;
RTS_UI8* g_pRegion;

void Check(bool ok) {
  if (!ok) abort();
}

RTS_UI16 Get16(const RTS_UI8* p) { return static_cast<RTS_UI16>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pRegion = static_cast<RTS_UI8*>(lowmem::allocPages(kMaxInput + kPage));
  Check(g_pRegion != nullptr);
  Check(mprotect(g_pRegion + kMaxInput, kPage, PROT_NONE) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size < 1) return 0;
  size_t nWords = data[0] % 16;
  if (size < 1 + 2 * nWords || size - 1 - 2 * nWords > kMaxInput) return 0;
  RTS_UI8 words[32];
  memcpy(words, data + 1, 2 * nWords);
  PEERADDRESS sender;
  sender.addressType = ADDR_TYPE_ABSOLUTE;
  sender.addressOffset = 0;
  sender.addressLength = static_cast<RTS_UI32>(nWords);
  sender.pAddress = reinterpret_cast<ADDRESSCOMPONENT*>(words);
  size_t n = size - 1 - 2 * nWords;
  RTS_UI8* p = g_pRegion + kMaxInput - n;
  memcpy(p, data + 1 + 2 * nWords, n);

  RTS_UI8 copy[NSC_ANSWER_BUFFER];
  memset(copy, 0xEE, sizeof(copy));
  const RTS_UI8* info = nullptr;
  RTS_RESULT r = NSCheckAnswer(p, static_cast<RTS_UI32>(n), &sender, copy, &info);
  if (r != ERR_OK) {
    Check(info == nullptr && (r == ERR_FAILED || r == ERR_NO_OBJECT));
    return 0;
  }
  Check(n >= 24);
  if (Get16(p + 2) < 0x0102) {
    Check(info == p + 8);
    return 0;
  }
  Check(info == copy + 8);
  Check(copy[11] == 0);
  RTS_UI32 A = Get16(copy + 12);
  Check(A < 16);
  if (A != Get16(p + 12)) Check(memcmp(copy + 32, words, 2 * A) == 0);
  RTS_UI32 len = 32 + 2 * A + 2 * (Get16(copy + 14) + Get16(copy + 16) + Get16(copy + 18) + 3);
  Check(len <= sizeof(copy));
  RTS_UI8 again[NSC_ANSWER_BUFFER];
  const RTS_UI8* info2 = nullptr;
  Check(NSCheckAnswer(copy, len, nullptr, again, &info2) == ERR_OK);
  return 0;
}
