// Writing the tree as XML text: measured once, then written into one
// buffer of that size.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "XMLNode.h"
#include "XMLNodeBuilder.h"
#include "card.h"

namespace {

using Data = XMLNode::XMLNodeDataTag;
using B = XMLNodeBuilder;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kUtf8Declaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The entity of a character the text form reserves, or null.
const char* EntityOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return nullptr;
  }
}

// Counts without a buffer, writes with one.
struct S_Sink {
  char* pc = nullptr;
  size_t n = 0;

  void Put(const char* s, size_t ul) {
    if (pc != nullptr) memcpy(pc + n, s, ul);
    n += ul;
  }
  void Put(const char* s) { Put(s, strlen(s)); }
  void Put(char c) { Put(&c, 1); }
  void Tabs(int l) {
    for (int i = 0; i < l; i++) Put('\t');
  }
  void Encoded(const char* s) {
    // Byte by byte: no byte of a UTF-8 sequence is one of the reserved
    // characters, and a broken sequence must not hide one.
    for (; *s != '\0'; s++) {
      const char* pcEntity = EntityOf(*s);
      if (pcEntity != nullptr)
        Put(pcEntity);
      else
        Put(*s);
    }
  }
  // Takes back the blank after the last name or attribute.
  void Back() { n--; }
};

struct S_Frame {
  const Data* d;
  int lIndent;         // -1: not formatted
  int lContentIndent;  // of the child nodes
  int k;               // next entry of the order list
};

// Start tag; the indent of the node's children.
int Open(const Data* d, int lIndent, S_Sink& s) {
  const bool bFormat = lIndent >= 0;
  if (d->lpszName == nullptr || d->lpszName[0] == '\0') return lIndent;
  if (bFormat) s.Tabs(lIndent);
  s.Put('<');
  if (d->isDeclaration) s.Put('?');
  s.Put(d->lpszName);
  s.Put(' ');
  for (int i = 0; i < d->nAttribute; i++) {
    const XMLAttribute& a = d->pAttribute[i];
    if (a.lpszName == nullptr || a.lpszName[0] == '\0') continue;
    s.Put(a.lpszName);
    if (a.lpszValue != nullptr) {
      s.Put("=\"");
      s.Encoded(a.lpszValue);
      s.Put('"');
    } else if (!d->isDeclaration) {
      // An element's attribute always has a value in XML: a name alone
      // would make the file one that no parser reads back.
      s.Put("=\"\"");
    }
    s.Put(' ');
  }
  s.Back();
  if (d->isDeclaration) {
    s.Put("?>");
    if (bFormat) s.Put('\n');
    return lIndent;
  }
  if (B::Ordered(d) == 0) return lIndent;
  s.Put('>');
  if (bFormat) s.Put('\n');
  return bFormat ? lIndent + 1 : -1;
}

void Close(const Data* d, int lIndent, S_Sink& s) {
  const bool bFormat = lIndent >= 0;
  if (d->lpszName == nullptr || d->lpszName[0] == '\0' || d->isDeclaration) return;
  if (B::Ordered(d) == 0) {
    s.Put("/>");
  } else {
    if (bFormat) s.Tabs(lIndent);
    s.Put("</");
    s.Put(d->lpszName);
    s.Put('>');
  }
  if (bFormat) s.Put('\n');
}

void Entry(const Data* d, int lIndent, int lEntry, S_Sink& s) {
  const bool bFormat = lIndent >= 0;
  const int i = B::OrderIndex(lEntry);
  if (B::OrderKind(lEntry) == eNodeText) {
    if (lengthXMLString(d->pText[i]) == 0) return;
    if (bFormat) s.Tabs(lIndent + 1);
    s.Encoded(d->pText[i]);
    if (bFormat) s.Put('\n');
    return;
  }
  // A clear stands as it is, without entities.
  const XMLClear& c = d->pClear[i];
  if (c.lpszOpenTag != nullptr && c.lpszOpenTag[0] != '\0') {
    if (bFormat) s.Tabs(lIndent + 1);
    s.Put(c.lpszOpenTag);
  }
  if (c.lpszValue != nullptr) s.Put(c.lpszValue);
  if (c.lpszCloseTag != nullptr) s.Put(c.lpszCloseTag);
  if (bFormat) s.Put('\n');
}

// Without recursion: a tree built by edits may be of any depth.
void Write(const Data* pRoot, int lIndent, S_Sink& s) {
  std::vector<S_Frame> vecStack;
  vecStack.push_back({pRoot, lIndent, Open(pRoot, lIndent, s), 0});
  while (!vecStack.empty()) {
    S_Frame& f = vecStack.back();
    if (f.k == B::Ordered(f.d)) {
      Close(f.d, f.lIndent, s);
      vecStack.pop_back();
      continue;
    }
    const int lEntry = f.d->pOrder[f.k++];
    if (B::OrderKind(lEntry) != eNodeChild) {
      Entry(f.d, f.lIndent, lEntry, s);
      continue;
    }
    const Data* c = B::DataOf(f.d->pChild[B::OrderIndex(lEntry)]);
    const int lChildIndent = f.lContentIndent;
    vecStack.push_back({c, lChildIndent, Open(c, lChildIndent, s), 0});
  }
}

// Beside the file on the same volume: its name with the last character
// made '_' (or '~' where it is '_').
std::string AsideName(const char* pcPath) {
  std::string s = pcPath;
  if (!s.empty()) s.back() = s.back() == '_' ? '~' : '_';
  return s;
}

}  // namespace

char* XMLNode::createXMLString(int nFormat, int* pnSize) const {
  if (pnSize != nullptr) *pnSize = 0;
  const int lIndent = B::s_cDropWhiteSpace && nFormat ? 0 : -1;
  S_Sink s;
  if (d != nullptr) Write(d, lIndent, s);
  // A tree from a large file makes a large text: refused rather than
  // taken from the heap's reserve.
  if (s.n >= static_cast<size_t>(INT_MAX)) return nullptr;
  const size_t n = s.n;
  s.pc = static_cast<char*>(B::Alloc(n + 1, true));
  if (s.pc == nullptr) return nullptr;
  s.n = 0;
  if (d != nullptr) Write(d, lIndent, s);
  s.pc[n] = '\0';
  if (pnSize != nullptr) *pnSize = static_cast<int>(n);
  return s.pc;
}

XMLError XMLNode::writeToFile(const char* filename, const char* encoding, char nFormat) const {
  if (filename == nullptr || filename[0] == '\0') return eXMLErrorCannotOpenWriteFile;
  int lSize = 0;
  char* pcText = createXMLString(nFormat, &lSize);
  if (pcText == nullptr) return eXMLErrorCannotWriteFile;
  // Written beside the file first: a full card or a kill at any moment
  // leaves the old file or the new one, whole.
  const std::string sAside = AsideName(filename);
  FILE* pf = vx::fopen(sAside.c_str(), "wb");
  if (pf == nullptr) {
    free_XMLDLL(pcText);
    return eXMLErrorCannotOpenWriteFile;
  }
  bool bOk = true;
  if (d != nullptr && d->isDeclaration) {
    // The node is the declaration line itself.
    if (B::s_cStrictUTF8Parsing) bOk = fwrite(kByteOrderMark, 1, 3, pf) == 3;
  } else if (encoding == nullptr || B::s_cStrictUTF8Parsing) {
    bOk = fwrite(kByteOrderMark, 1, 3, pf) == 3 &&
          fwrite(kUtf8Declaration, 1, sizeof kUtf8Declaration - 1, pf) == sizeof kUtf8Declaration - 1;
  } else {
    bOk = fprintf(pf, "<?xml version=\"1.0\" encoding=\"%s\"?>\n", encoding) > 0;
  }
  bOk = bOk && fwrite(pcText, 1, static_cast<size_t>(lSize), pf) == static_cast<size_t>(lSize) && fflush(pf) == 0;
  bOk = fclose(pf) == 0 && bOk;
  free_XMLDLL(pcText);
  if (!bOk || host::cardReplace(sAside.c_str(), filename) != 0) {
    vx::remove(sAside.c_str());
    return eXMLErrorCannotWriteFile;
  }
  return eXMLErrorNone;
}

int lengthXMLString(const char* source) {
  if (source == nullptr) return 0;
  size_t n = 0;
  for (const char* p = source; *p != '\0'; p++) {
    const char* pcEntity = EntityOf(*p);
    n += pcEntity != nullptr ? strlen(pcEntity) : 1;
  }
  return n < static_cast<size_t>(INT_MAX) ? static_cast<int>(n) : INT_MAX;
}

char* toXMLString(char* dest, const char* source) {
  if (dest == nullptr) return nullptr;
  S_Sink s;
  s.pc = dest;
  if (source != nullptr) s.Encoded(source);
  dest[s.n] = '\0';
  return dest;
}

char* toXMLString(const char* source) {
  char* pc = static_cast<char*>(B::Alloc(static_cast<size_t>(lengthXMLString(source)) + 1, false));
  return pc != nullptr ? toXMLString(pc, source) : nullptr;
}

char* toXMLStringFast(char** buffer, int* size, const char* source) {
  if (buffer == nullptr || size == nullptr) return nullptr;
  const int l = lengthXMLString(source) + 1;
  if (*buffer == nullptr || *size < l) {
    char* pc = static_cast<char*>(B::Realloc(*buffer, static_cast<size_t>(l), false));
    if (pc == nullptr) return nullptr;
    *buffer = pc;
    *size = l;
  }
  return toXMLString(*buffer, source);
}

void free_XMLDLL(void* t) { free(t); }
