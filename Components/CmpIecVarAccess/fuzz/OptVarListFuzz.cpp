// The optimised variable list parser on arbitrary text, with no symbol
// configuration registered. The text and its zero lie right in front of a
// guard page, so a read past its end faults. Properties: the parse ends,
// returns no more entries than the text has '#', every entry is a failed
// look-up with its user data, the prefix stack stays within its 20 levels
// and the name buffer stays terminated inside its 512 bytes.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CmpIecHandle.h"
#include "CmpIecVarAccess.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
const size_t kMaxInput = 4 * kPage;
char* g_pRegion;

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_pRegion = static_cast<char*>(lowmem::allocPages(kMaxInput + kPage));
  Check(g_pRegion != nullptr);
  Check(mprotect(g_pRegion + kMaxInput, kPage, PROT_NONE) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size + 1 > kMaxInput) return 0;
  // The service hands the parser a text up to its zero.
  const void* z = memchr(data, 0, size);
  size_t n = z != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(z) - data) : size;
  char* pText = g_pRegion + kMaxInput - n - 1;
  memcpy(pText, data, n);
  pText[n] = 0;
  size_t nHashes = 0;
  for (size_t i = 0; i < n; i++) nHashes += pText[i] == '#';

  static OptVarListParser s_parser;
  memset(&s_parser, 0, sizeof(s_parser));
  Check(IecVarAccessOptVarListParserInit(&s_parser, pText) == ERR_OK);
  size_t nEntries = 0;
  for (IecVarAccVar* e; (e = IecVarAccessOptVarListParserGetNext(&s_parser)) != nullptr;) {
    Check(++nEntries <= nHashes);
    Check(e == &s_parser.entry);
    Check(e->hItf == RTS_INVALID_HANDLE && e->hNode == RTS_IEC_INVALID_HANDLE && e->lookupResult != ERR_OK);
    Check(s_parser.ulDepth >= 1 && s_parser.ulDepth <= OPTVAR_MAX_DEPTH);
    Check(s_parser.ulPos <= s_parser.ulLen);
    Check(memchr(s_parser.szName, 0, OPTVAR_NAME_LEN) != nullptr);
  }
  // At the end it stays at the end.
  Check(IecVarAccessOptVarListParserGetNext(&s_parser) == nullptr);
  return 0;
}
