// The reader on arbitrary bytes. The input lies right in front of a guard
// page, so a read past its end faults. Properties: every content handed
// out lies inside the input; a document that reads to its end, written
// again (contents filled to 4 bytes), reads back as the same tags, and
// writing that once more gives the same bytes.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CmpBinTagUtil.h"
#include "lowmem.h"

namespace {

const size_t kPage = 4096;
const size_t kMaxInput = 1 << 20;

RTS_UI8* g_pRegion;     // input area, followed by the guard page
RTS_UI8* g_pOut1;
RTS_UI8* g_pOut2;
const size_t kOutSize = 8 * kMaxInput + 64;

void Check(bool ok) {
  if (!ok) abort();
}

struct Tag {
  RTS_UI32 id;
  RTS_I32 depth;
  std::vector<RTS_UI8> content;  // data tags only
};

// Reads the whole document; false when it does not read to its end.
bool ReadAll(RTS_UI8* p, RTS_UI32 n, std::vector<Tag>* tags, bool padContent) {
  BINTAGREADER r;
  Check(BTagReaderInit(&r, p, n) == ERR_OK);
  tags->clear();
  for (RTS_UI32 steps = 0; steps <= 2 * n + 2; steps++) {
    RTS_I32 m = 99;
    if (BTagReaderMoveNext(&r, &m) != ERR_OK) return false;
    if (m == BTAG_MOVE_END) return true;
    if (m != BTAG_MOVE_ENTERED) continue;
    Tag t;
    Check(BTagReaderGetTagId(&r, &t.id) == ERR_OK);
    t.depth = r.iDepth;
    RTS_UI8* c = nullptr;
    RTS_UI32 len = 0;
    Check(BTagReaderGetComplexContent(&r, &c, &len) == ERR_OK);
    Check(c >= p && len <= n && c + len <= p + n);
    if (BTagIsDataTag(t.id)) {
      t.content.assign(c, c + len);
      if (padContent) t.content.resize((len + 3) & ~3u, 0);
    }
    tags->push_back(std::move(t));
  }
  return false;
}

// Writes the tags in canonical form; 0 when the writer cannot hold them.
RTS_UI32 WriteAll(const std::vector<Tag>& tags, RTS_UI8* out) {
  BINTAGWRITER w;
  Check(BTagWriterInit(&w, out, static_cast<RTS_UI32>(kOutSize)) == ERR_OK);
  std::vector<RTS_UI32> open;
  for (const Tag& t : tags) {
    while (static_cast<RTS_I32>(open.size()) > t.depth) {
      Check(BTagWriterEndTag(&w, open.back()) == ERR_OK);
      open.pop_back();
    }
    if (BTagWriterStartTag(&w, t.id, BTAG_ALIGN(4, 0), 0) != ERR_OK) return 0;
    if (BTagIsDataTag(t.id)) {
      Check(BTagWriterAppendBlob(&w, t.content.data(), static_cast<RTS_UI32>(t.content.size())) == ERR_OK);
      Check(BTagWriterEndTag(&w, t.id) == ERR_OK);
    } else {
      open.push_back(t.id);
    }
  }
  while (!open.empty()) {
    Check(BTagWriterEndTag(&w, open.back()) == ERR_OK);
    open.pop_back();
  }
  RTS_UI8* p = nullptr;
  RTS_UI32 len = 0;
  Check(BTagWriterFinish(&w, &p, &len) == ERR_OK);
  Check(p == out);
  return len;
}

bool SameTags(const std::vector<Tag>& a, const std::vector<Tag>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].id != b[i].id || a[i].depth != b[i].depth || a[i].content != b[i].content) return false;
  return true;
}

void SimpleWalk(RTS_UI8* p, RTS_UI32 n) {
  BINTAGREADER r;
  Check(BTagReaderInit(&r, p, n) == ERR_OK);
  RTS_UI32 cid = 0, tid = 0, len = 0;
  RTS_RESULT res = 0;
  RTS_UI8* c = BTagReaderGetFirstTag(&r, &cid, &tid, &len, &res);
  for (RTS_UI32 steps = 0; steps <= n + 1; steps++) {
    if (c != nullptr) Check(c >= p && c + len <= p + n);
    if (res == ERR_NO_OBJECT || res == ERR_PARAMETER) return;
    c = BTagReaderGetNextTag(&r, &cid, &tid, &len, &res);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RTS_UI8* block = static_cast<RTS_UI8*>(lowmem::allocPages(kMaxInput + kPage));
  g_pOut1 = static_cast<RTS_UI8*>(lowmem::allocPages(kOutSize));
  g_pOut2 = static_cast<RTS_UI8*>(lowmem::allocPages(kOutSize));
  Check(block != nullptr && g_pOut1 != nullptr && g_pOut2 != nullptr);
  g_pRegion = block;
  Check(mprotect(block + kMaxInput, kPage, PROT_NONE) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_pRegion == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  if (size > kMaxInput) return 0;
  RTS_UI8* p = g_pRegion + kMaxInput - size;
  memcpy(p, data, size);
  RTS_UI32 n = static_cast<RTS_UI32>(size);

  SimpleWalk(p, n);
  std::vector<Tag> t1;
  if (!ReadAll(p, n, &t1, true)) return 0;

  RTS_UI32 n1 = WriteAll(t1, g_pOut1);
  if (n1 == 0) return 0;  // deeper than a writer may nest
  std::vector<Tag> t2;
  Check(ReadAll(g_pOut1, n1, &t2, false));
  Check(SameTags(t1, t2));
  RTS_UI32 n2 = WriteAll(t2, g_pOut2);
  Check(n1 == n2 && memcmp(g_pOut1, g_pOut2, n1) == 0);
  return 0;
}
