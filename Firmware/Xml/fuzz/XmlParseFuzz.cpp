// The XML reader on arbitrary bytes. Properties: what it reads, written
// out again, reads again; from then on writing and reading give the same
// bytes and the same tree; a refused text gives the empty node.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "XMLNode.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// The text of x, or of its parse, written without and with indentation.
std::string Written(const XMLNode& x, int nFormat) {
  int lSize = 0;
  char* pc = x.createXMLString(nFormat, &lSize);
  Check(pc != nullptr);
  std::string s(pc, static_cast<size_t>(lSize));
  free_XMLDLL(pc);
  return s;
}

XMLNode Read(const std::string& s, XMLError* pError) {
  XMLResults r = {eXMLErrorNone, 0, 0};
  XMLNode x = XMLNode::parseString(s.c_str(), nullptr, &r);
  *pError = r.error;
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sInput(reinterpret_cast<const char*>(data), size);
  XMLError e = eXMLErrorNone;
  XMLNode x1 = Read(sInput, &e);
  if (e != eXMLErrorNone) {
    Check(x1.isEmpty());
    return 0;
  }
  for (int nFormat : {0, 1}) {
    const std::string s1 = Written(x1, nFormat);
    XMLNode x2 = Read(s1, &e);
    Check(e == eXMLErrorNone);
    const std::string s2 = Written(x2, nFormat);
    XMLNode x3 = Read(s2, &e);
    Check(e == eXMLErrorNone);
    Check(Written(x3, nFormat) == s2);
  }
  return 0;
}
