// The retain image reader on arbitrary bytes. Properties: whatever it
// accepts, written out again, is accepted again, and from then on writing
// and reading give the same bytes; a refused input leaves no item.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RetainImageDoc.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool Empty(const CL_RetainImageDoc& doc) {
  for (int i = 0; i < CL_RetainImageDoc::kItems; i++)
    if (doc.Get(static_cast<CL_RetainImageDoc::E_Item>(i)) != nullptr) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* pc = reinterpret_cast<const char*>(data);
  CL_RetainImageDoc doc;
  if (doc.Parse(pc, pc + size) != 0) {
    Check(Empty(doc));
    return 0;
  }
  const std::string s1 = doc.Text();
  CL_RetainImageDoc doc2;
  Check(doc2.Parse(s1.data(), s1.data() + s1.size()) == 0);
  const std::string s2 = doc2.Text();
  CL_RetainImageDoc doc3;
  Check(doc3.Parse(s2.data(), s2.data() + s2.size()) == 0);
  Check(doc3.Text() == s2);
  return 0;
}
