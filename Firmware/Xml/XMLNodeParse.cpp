// Reading XML text into the tree: expat checks the text and reports each
// piece; the pieces become elements, attributes, texts and clears.
#include <expat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SysMem.h"
#include "XMLNode.h"
#include "XMLNodeBuilder.h"
#include "card.h"

// setGlobalOptions changes these for the whole process. Parse copies the UTF-8 and white-space
// settings into its S_Parse before expat starts, so a running parse keeps the values it began
// with.
char XMLNodeBuilder::s_cGuessUnicodeChars = 1;
char XMLNodeBuilder::s_cStrictUTF8Parsing = 1;
char XMLNodeBuilder::s_cDropWhiteSpace = 1;

namespace {

using Data = XMLNode::XMLNodeDataTag;
using B = XMLNodeBuilder;

constexpr char kComponent[] = "Xml";
// Elements open at once; the parse refuses deeper documents, and every
// walk of a tree runs without recursion.
constexpr int kMaxDepth = 256;
// The closing text of a DOCTYPE with an internal subset.
constexpr char kDocTypeSubsetClose[] = "]>";

// Indexed directly by the numeric XMLError value, so the order must match the enum: entry 12 is
// the missing file, 13 the missing tag, 14 the unknown entity. A text put in the middle would
// shift the message of each error after it.
const char* const kErrorTexts[] = {
    "No error",
    "Warning: Unmatched end tag",
    "Error: No XML data",
    "Error: First token not start tag",
    "Error: Missing start tag name",
    "Error: Missing end tag name",
    "Error: Unmatched quote",
    "Error: Unmatched end tag",
    "Error: Unmatched clear tag end",
    "Error: Unexpected token found",
    "Error: Invalid tag found",
    "Error: No elements found",
    "Error: File not found",
    "Error: First Tag not found",
    "Error: Unknown character entity",
    "Error: unable to convert between UNICODE and MultiByte chars",
    "Error: unable to open file for writing",
    "Error: cannot write into file",
    "Warning: Base64-string length is not a multiple of 4",
    "Error: Base64-string contains an illegal character",
    "Warning: Base64-string is truncated",
    "Error: Base64 decode output buffer is too small",
};

// lLength counts the bytes of pcText without the terminator, as DecodeValue both compares and
// skips that many.
struct S_Entity {
  const char* pcText;
  int lLength;
  char c;
};
constexpr S_Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};

bool IsBlank(char c) { return c == '\n' || c == ' ' || c == '\t' || c == '\r'; }

// Bytes of a UTF-8 character by its first byte; a byte that starts none
// counts as one.
int Utf8Length(unsigned char c) {
  // 0xC0 and 0xC1 could only begin overlong forms and bytes from 0xF5 on would exceed U+10FFFF, so
  // they fall through to length 1, as continuation bytes do.
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

// A growing byte buffer whose memory is checked as the parse's is.
struct S_Buffer {
  char* pc = nullptr;
  size_t n = 0;
  size_t ulCap = 0;
  ~S_Buffer() { free(pc); }
  // The capacity starts at 64 and doubles, or jumps straight to the needed size when doubling is
  // not enough: 100 bytes added to an empty buffer allocate 100. The members change only after the
  // memory was granted, so a refusal leaves them as they were. No terminator is kept; users go by
  // n.
  bool Append(const char* pcAdd, size_t ulAdd) {
    if (n + ulAdd > ulCap) {
      size_t ulNew = ulCap < 64 ? 64 : ulCap * 2;
      if (ulNew < n + ulAdd) ulNew = n + ulAdd;
      char* pcNew = static_cast<char*>(B::Realloc(pc, ulNew, true));
      if (pcNew == nullptr) return false;
      pc = pcNew;
      ulCap = ulNew;
    }
    memcpy(pc + n, pcAdd, ulAdd);
    n += ulAdd;
    return true;
  }
};

// State of one parse, handed to expat's callbacks as user data. Tags move pCur down and up the
// tree, while character data gathers in stText until the next tag, comment, CDATA section or
// instruction flushes it into pCur. Once eError is set the tree is given up as a whole, so
// callbacks need not leave it complete.
struct S_Parse {
  XML_Parser p = nullptr;
  const char* pcText = nullptr;  // the whole input
  size_t ulLength = 0;
  bool bBytes = false;  // single bytes: characters below 256 back from expat's UTF-8
  bool bDropWhite = true;
  Data* pDoc = nullptr;
  Data* pCur = nullptr;  // the innermost open element or declaration
  int lDepth = 0;        // open elements
  XMLError eError = eXMLErrorNone;
  int lLine = 0;
  int lColumn = 0;
  S_Buffer stText;  // character data not yet added
  // Characters of stText from references, which trimming keeps.
  size_t ulKeepFrom = SIZE_MAX;
  size_t ulKeepTo = 0;
  bool bInCData = false;
  S_Buffer stCData;
  size_t ulPrologEnd = 0;  // past the last declaration, instruction or comment
  size_t ulDocTypeAt = SIZE_MAX;
  bool bDocTypeSubset = false;
};

// expat reports a negative index when it has no position; that and anything past the input become
// ulLength. Callers may therefore use the result as a bound, but must check it against ulLength
// before reading the byte there.
size_t ByteIndex(const S_Parse& st) {
  const XML_Index l = XML_GetCurrentByteIndex(st.p);
  return l >= 0 && static_cast<size_t>(l) <= st.ulLength ? static_cast<size_t>(l) : st.ulLength;
}

size_t EventEnd(const S_Parse& st) {
  const size_t ul = ByteIndex(st) + static_cast<size_t>(XML_GetCurrentByteCount(st.p));
  return ul <= st.ulLength ? ul : st.ulLength;
}

// The first error ends the parse where expat stands.
void Stop(S_Parse& st, XMLError e) {
  if (st.eError != eXMLErrorNone) return;
  st.eError = e;
  st.lLine = static_cast<int>(XML_GetCurrentLineNumber(st.p));
  st.lColumn = static_cast<int>(XML_GetCurrentColumnNumber(st.p)) + 1;
  XML_StopParser(st.p, XML_FALSE);
}

// A string of the tree from expat's UTF-8; in single-byte mode the
// characters below 256 are turned back into the bytes they were read
// from. Null when the memory is refused.
char* Take(const S_Parse& st, const char* pc, size_t n) {
  char* pcNew = B::Copy(pc, n, true);
  if (pcNew == nullptr || !st.bBytes) return pcNew;
  size_t j = 0;
  for (size_t i = 0; i < n; j++) {
    const unsigned char c = static_cast<unsigned char>(pc[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < n) {
      pcNew[j] = static_cast<char>(((c & 0x03) << 6) | (pc[i + 1] & 0x3F));
      i += 2;
    } else {
      pcNew[j] = pc[i++];
    }
  }
  pcNew[j] = '\0';
  return pcNew;
}

char* Take(const S_Parse& st, const char* pc) { return Take(st, pc, strlen(pc)); }

// AddText of the builder owns the string only when it succeeds; on null it is still this
// function's to free. A refused copy arrives here as null, which free accepts.
void AddText(S_Parse& st, const char* pc, size_t n) {
  char* pcText = Take(st, pc, n);
  if (pcText == nullptr || B::AddText(st.pCur, pcText, -1, B::kParse) == nullptr) {
    free(pcText);
    Stop(st, eXMLErrorUnexpectedToken);
  }
}

// Takes over pcValue in every case: it goes into the tree or is freed here, so callers can pass
// the result of Take directly, null included. The tags are stored as pointers and must outlive the
// tree, which is why table rows and constants are passed.
void AddClear(S_Parse& st, char* pcValue, const char* pcOpen, const char* pcClose) {
  if (pcValue == nullptr || B::AddClear(st.pCur, pcValue, pcOpen, pcClose, -1, B::kParse) == nullptr) {
    free(pcValue);
    Stop(st, eXMLErrorUnexpectedToken);
  }
}

// The character data gathered since the last tag: trimmed of line ends
// and blanks (not of those that came from references) and dropped when
// nothing is left, unless white space is kept.
void FlushText(S_Parse& st) {
  S_Buffer& b = st.stText;
  if (b.n == 0) return;
  size_t lo = 0;
  size_t hi = b.n;
  if (st.bDropWhite) {
    while (lo < hi && lo < st.ulKeepFrom && IsBlank(b.pc[lo])) lo++;
    while (hi > lo && hi > st.ulKeepTo && IsBlank(b.pc[hi - 1])) hi--;
  }
  // Resetting the count does not touch the bytes, so AddText can still copy from them afterwards.
  // The keep range goes back to its empty state, from SIZE_MAX to 0, in which it holds back no
  // trimming.
  b.n = 0;
  st.ulKeepFrom = SIZE_MAX;
  st.ulKeepTo = 0;
  if (lo < hi) AddText(st, b.pc + lo, hi - lo);
}

// Open declarations end with the element that holds them, or with the
// document.
void CloseDeclarations(S_Parse& st) {
  while (st.pCur != st.pDoc && st.pCur->isDeclaration) {
    B::Shrink(st.pCur);
    st.pCur = st.pCur->pParent;
  }
}

// A declaration holds what follows it, as it has no end tag.
Data* OpenDeclaration(S_Parse& st, const char* pcName) {
  char* pcCopy = Take(st, pcName);
  Data* pDecl = pcCopy != nullptr ? B::AddChild(st.pCur, pcCopy, 1, -1, B::kParse) : nullptr;
  if (pDecl == nullptr) {
    free(pcCopy);
    Stop(st, eXMLErrorUnexpectedToken);
    return nullptr;
  }
  st.pCur = pDecl;
  return pDecl;
}

// A null pcValue means an attribute without "=" and is stored as null, while an empty value must
// come as "" with length 0. Since null is also what Take gives for refused memory, the two cases
// are told apart by pcValue. Both strings are freed here unless the tree took them.
void AddAttribute(S_Parse& st, Data* d, const char* pcName, size_t ulName, const char* pcValue, size_t ulValue) {
  char* pcN = Take(st, pcName, ulName);
  char* pcV = pcValue != nullptr ? Take(st, pcValue, ulValue) : nullptr;
  if (pcN == nullptr || (pcValue != nullptr && pcV == nullptr) ||
      B::AddAttribute(d, pcN, pcV, B::kParse) == nullptr) {
    free(pcN);
    free(pcV);
    Stop(st, eXMLErrorUnexpectedToken);
  }
}

// Only writes through pbOk to clear it, so a failure recorded earlier is not lost. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void PutUtf8(S_Buffer& b, uint32_t ul, bool* pbOk) {
  char ac[4];
  size_t n;
  if (ul < 0x80) {
    ac[0] = static_cast<char>(ul);
    n = 1;
  } else if (ul < 0x800) {
    ac[0] = static_cast<char>(0xC0 | (ul >> 6));
    ac[1] = static_cast<char>(0x80 | (ul & 0x3F));
    n = 2;
  } else if (ul < 0x10000) {
    ac[0] = static_cast<char>(0xE0 | (ul >> 12));
    ac[1] = static_cast<char>(0x80 | ((ul >> 6) & 0x3F));
    ac[2] = static_cast<char>(0x80 | (ul & 0x3F));
    n = 3;
  } else {
    ac[0] = static_cast<char>(0xF0 | (ul >> 18));
    ac[1] = static_cast<char>(0x80 | ((ul >> 12) & 0x3F));
    ac[2] = static_cast<char>(0x80 | ((ul >> 6) & 0x3F));
    ac[3] = static_cast<char>(0x80 | (ul & 0x3F));
    n = 4;
  }
  *pbOk = *pbOk && b.Append(ac, n);
}

// An attribute value of a declaration, which expat hands over as it
// stands: the five entities and character references, as in element
// text. 14 for anything else after '&', 9 when memory is refused.
XMLError DecodeValue(const char* pc, size_t n, S_Buffer& out) {
  bool bOk = true;
  for (size_t i = 0; i < n && bOk;) {
    if (pc[i] != '&') {
      bOk = out.Append(pc + i++, 1);
      continue;
    }
    if (i + 1 < n && pc[i + 1] == '#') {
      size_t j = i + 2;
      const bool bHex = j < n && (pc[j] == 'x' || pc[j] == 'X');
      if (bHex) j++;
      // For &#x41; the x is skipped, the digits 4 and 1 give 65, and i moves past the semicolon.
      // Testing the limit after each digit also keeps the 32-bit value from wrapping, since at
      // most 0x10FFFF is multiplied by 16 before the next test.
      uint32_t ul = 0;
      const size_t ulDigits = j;
      for (; j < n && pc[j] != ';'; j++) {
        const char c = pc[j];
        int v = c >= '0' && c <= '9' ? c - '0' : -1;
        if (bHex && v < 0) v = c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) return eXMLErrorUnknownCharacterEntity;
        ul = ul * (bHex ? 16 : 10) + static_cast<uint32_t>(v);
        if (ul > 0x10FFFF) return eXMLErrorUnknownCharacterEntity;
      }
      // Only characters XML allows, as expat holds element text to.
      const bool bChar = ul == 0x9 || ul == 0xA || ul == 0xD || (ul >= 0x20 && ul <= 0xD7FF) ||
                         (ul >= 0xE000 && ul <= 0xFFFD) || ul >= 0x10000;
      // Refuses a reference with no semicolon, one with no digits, such as &#; or &#x;, and code
      // points outside the ranges above, zero among them.
      if (j >= n || j == ulDigits || !bChar) return eXMLErrorUnknownCharacterEntity;
      PutUtf8(out, ul, &bOk);
      i = j + 1;
      continue;
    }
    const S_Entity* pFound = nullptr;
    for (const S_Entity& e : kEntities)
      if (n - i >= static_cast<size_t>(e.lLength) && memcmp(pc + i, e.pcText, e.lLength) == 0) pFound = &e;
    if (pFound == nullptr) return eXMLErrorUnknownCharacterEntity;
    // The input index moves past the whole entity, so its result is not decoded again: &amp;lt;
    // yields the four characters &lt; and not a less-than sign.
    bOk = out.Append(&pFound->c, 1);
    i += pFound->lLength;
  }
  return bOk ? eXMLErrorNone : eXMLErrorUnexpectedToken;
}

// The data of a processing instruction as the attributes of its
// declaration: name="value", name='value', name=value or a name alone.
void AddPseudoAttributes(S_Parse& st, Data* d, const char* pc) {
  const char* const pcEnd = pc + strlen(pc);
  while (st.eError == eXMLErrorNone) {
    while (pc < pcEnd && IsBlank(*pc)) pc++;
    if (pc == pcEnd) return;
    const char* pcName = pc;
    while (pc < pcEnd && !IsBlank(*pc) && *pc != '=') pc++;
    const size_t ulName = static_cast<size_t>(pc - pcName);
    // The look ahead uses q so that pc stays at the end of the name: when no "=" follows, the next
    // round starts there and reads the following word as a name of its own.
    const char* q = pc;
    while (q < pcEnd && IsBlank(*q)) q++;
    if (q == pcEnd || *q != '=') {
      if (ulName > 0) AddAttribute(st, d, pcName, ulName, nullptr, 0);
      if (ulName == 0) pc++;
      continue;
    }
    q++;
    while (q < pcEnd && IsBlank(*q)) q++;
    const char* pcValue = q;
    const char* pcValueEnd;
    // A quoted value runs to the next quote of the same kind, so the other kind may stand inside
    // it. Without a closing quote it takes the rest of the data.
    if (q < pcEnd && (*q == '"' || *q == '\'')) {
      pcValue = q + 1;
      pcValueEnd = static_cast<const char*>(memchr(pcValue, *q, static_cast<size_t>(pcEnd - pcValue)));
      if (pcValueEnd == nullptr) pcValueEnd = pcEnd;
      pc = pcValueEnd < pcEnd ? pcValueEnd + 1 : pcEnd;
    } else {
      while (q < pcEnd && !IsBlank(*q)) q++;
      pcValueEnd = pc = q;
    }
    S_Buffer stValue;
    const XMLError e = DecodeValue(pcValue, static_cast<size_t>(pcValueEnd - pcValue), stValue);
    if (e != eXMLErrorNone) {
      Stop(st, e);
      return;
    }
    // An empty value passes "" because the buffer never allocated and its pointer is null, which
    // would read as an attribute without a value. A value with no name before it is decoded but
    // not stored.
    if (ulName > 0) AddAttribute(st, d, pcName, ulName, stValue.n > 0 ? stValue.pc : "", stValue.n);
  }
}

// ---- expat's callbacks ----------------------------------------------------

void XMLCALL OnXmlDecl(void* pUser, const XML_Char* pcVersion, const XML_Char* pcEncoding, int lStandalone) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  Data* pDecl = OpenDeclaration(st, "xml");
  if (pDecl == nullptr) return;
  if (pcVersion != nullptr) AddAttribute(st, pDecl, "version", 7, pcVersion, strlen(pcVersion));
  if (pcEncoding != nullptr) AddAttribute(st, pDecl, "encoding", 8, pcEncoding, strlen(pcEncoding));
  // expat passes -1 when the declaration has no standalone part, and then no attribute is made.
  if (lStandalone >= 0) AddAttribute(st, pDecl, "standalone", 10, lStandalone ? "yes" : "no", lStandalone ? 3 : 2);
  st.ulPrologEnd = EventEnd(st);
}

// The pending text is flushed first, so it lands in the node that was open before the instruction
// and not inside the new declaration.
void XMLCALL OnInstruction(void* pUser, const XML_Char* pcTarget, const XML_Char* pcData) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  FlushText(st);
  Data* pDecl = OpenDeclaration(st, pcTarget);
  if (pDecl != nullptr) AddPseudoAttributes(st, pDecl, pcData);
  st.ulPrologEnd = EventEnd(st);
}

// Text before the tag belongs to the parent, so it is flushed while pCur still points there. The
// depth is tested before the element is added: with 256 elements open the next one is refused.
// expat's attribute list alternates names and values and ends with a null name.
void XMLCALL OnStart(void* pUser, const XML_Char* pcName, const XML_Char** ppcAttributes) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  FlushText(st);
  if (st.lDepth >= kMaxDepth) {
    Stop(st, eXMLErrorUnexpectedToken);
    return;
  }
  char* pcCopy = Take(st, pcName);
  Data* c = pcCopy != nullptr ? B::AddChild(st.pCur, pcCopy, 0, -1, B::kParse) : nullptr;
  if (c == nullptr) {
    free(pcCopy);
    Stop(st, eXMLErrorUnexpectedToken);
    return;
  }
  st.pCur = c;
  st.lDepth++;
  for (const XML_Char** pp = ppcAttributes; *pp != nullptr && st.eError == eXMLErrorNone; pp += 2)
    AddAttribute(st, c, pp[0], strlen(pp[0]), pp[1], strlen(pp[1]));
}

// The order is fixed: pending text goes into the innermost node, which may be a declaration, then
// the declarations inside the element close, and only then is pCur the element that this tag ends.
// No further entries come after that, so its arrays can shrink.
void XMLCALL OnEnd(void* pUser, const XML_Char*) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  FlushText(st);
  CloseDeclarations(st);
  B::Shrink(st.pCur);
  st.pCur = st.pCur->pParent;
  st.lDepth--;
}

// expat may deliver one run of text in several calls, splitting at line ends and references, so
// the pieces are joined here and trimmed only in FlushText. CDATA goes to a buffer of its own and
// is kept without trimming.
void XMLCALL OnText(void* pUser, const XML_Char* pc, int lLength) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  S_Buffer& b = st.bInCData ? st.stCData : st.stText;
  const size_t ulAt = b.n;
  if (!b.Append(pc, static_cast<size_t>(lLength))) {
    Stop(st, eXMLErrorUnexpectedToken);
    return;
  }
  // A character written as a reference is content, even a blank.
  const size_t ulIndex = ByteIndex(st);
  // The event of a reference starts at its '&' in the input, whereas a raw '&' cannot occur in
  // well-formed text. The range grows from the first reference to the last, so blanks between two
  // references are kept as well.
  if (!st.bInCData && ulIndex < st.ulLength && st.pcText[ulIndex] == '&') {
    if (ulAt < st.ulKeepFrom) st.ulKeepFrom = ulAt;
    st.ulKeepTo = b.n;
  }
}

void XMLCALL OnCDataStart(void* pUser) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  FlushText(st);
  st.bInCData = true;
  st.stCData.n = 0;
}

void XMLCALL OnCDataEnd(void* pUser) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  st.bInCData = false;
  const ALLXMLClearTag& row = B::ClearRow(B::kCData);
  // An empty section must pass "" and not the buffer's null pointer, since Copy answers a null
  // text with null, which AddClear would treat as refused memory.
  AddClear(st, Take(st, st.stCData.n > 0 ? st.stCData.pc : "", st.stCData.n), row.lpszOpen, row.lpszClose);
}

void XMLCALL OnComment(void* pUser, const XML_Char* pc) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone) return;
  FlushText(st);
  const ALLXMLClearTag& row = B::ClearRow(B::kComment);
  AddClear(st, Take(st, pc), row.lpszOpen, row.lpszClose);
  st.ulPrologEnd = EventEnd(st);
}

// A DOCTYPE is kept as it stands, as a clear: expat hands over its pieces,
// the text comes from the input.
void XMLCALL OnDocTypeStart(void* pUser, const XML_Char*, const XML_Char*, const XML_Char*, int lSubset) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  const ALLXMLClearTag& row = B::ClearRow(B::kDocType);
  const size_t ulTo = ByteIndex(st);
  for (size_t ul = st.ulPrologEnd; ul + row.openTagLen <= ulTo; ul++) {
    if (memcmp(st.pcText + ul, row.lpszOpen, row.openTagLen) == 0) {
      st.ulDocTypeAt = ul;
      break;
    }
  }
  st.bDocTypeSubset = lSubset != 0;
}

void XMLCALL OnDocTypeEnd(void* pUser) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  if (st.eError != eXMLErrorNone || st.ulDocTypeAt == SIZE_MAX) return;
  const ALLXMLClearTag& row = B::ClearRow(B::kDocType);
  const size_t ulFrom = st.ulDocTypeAt + row.openTagLen;
  size_t ulTo = ByteIndex(st);  // at the closing '>'
  if (ulTo < ulFrom) return;
  const char* pcClose = row.lpszClose;
  // For <!DOCTYPE a [x]> the byte before the final '>' is the bracket, so the value ends before it
  // and the closing tag becomes "]>"; written out, the two give the input again. With a blank
  // between them the bracket stays in the value and the ordinary closing tag is used.
  if (st.bDocTypeSubset && ulTo > ulFrom && st.pcText[ulTo - 1] == ']') {
    pcClose = kDocTypeSubsetClose;
    ulTo--;
  }
  // Copied without Take, because these bytes come from the input itself and not from expat's
  // UTF-8.
  AddClear(st, B::Copy(st.pcText + ulFrom, ulTo - ulFrom, true), row.lpszOpen, pcClose);
  st.ulDocTypeAt = SIZE_MAX;
}

// An entity without a declaration that expat may pass over (a document
// with an unread external DTD) is as unknown as any other.
void XMLCALL OnSkippedEntity(void* pUser, const XML_Char*, int lParameter) {
  S_Parse& st = *static_cast<S_Parse*>(pUser);
  // References to parameter entities, which occur only inside a DTD, are passed over without an
  // error.
  if (!lParameter) Stop(st, eXMLErrorUnknownCharacterEntity);
}

// expat sizes its buffers by the input, so its memory passes the same check as the tree's. A
// refusal reaches expat as a null, which it reports as out of memory, and FromExpat turns that
// into the general error 9.
void* XMLCALL ExpatAlloc(size_t ul) { return B::Alloc(ul, true); }
void* XMLCALL ExpatRealloc(void* p, size_t ul) { return B::Realloc(p, ul, true); }
void XMLCALL ExpatFree(void* p) { free(p); }

XMLError FromExpat(const S_Parse& st, XML_Error e) {
  switch (e) {
    case XML_ERROR_UNDEFINED_ENTITY:
      return eXMLErrorUnknownCharacterEntity;
    case XML_ERROR_TAG_MISMATCH:
      return eXMLErrorUnmatchedEndTag;
    case XML_ERROR_NO_ELEMENTS:
      // expat gives this one code both for input without a root element and for input that ends
      // inside one; the count of open elements separates them. "<a><b>" ends with lDepth 2 and is
      // reported as a missing end tag.
      return st.lDepth > 0 ? eXMLErrorMissingEndTag : eXMLErrorNoElements;
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return eXMLErrorUnmatchedClearTag;
    case XML_ERROR_INVALID_TOKEN: {
      // expat stands on the '>' of "<>" or "</>".
      const XML_Index l = XML_GetErrorByteIndex(st.p);
      if (l < 1 || static_cast<size_t>(l) >= st.ulLength || st.pcText[l] != '>') return eXMLErrorUnexpectedToken;
      if (st.pcText[l - 1] == '<') return eXMLErrorMissingTagName;
      if (l >= 2 && st.pcText[l - 1] == '/' && st.pcText[l - 2] == '<') return eXMLErrorMissingEndTagName;
      return eXMLErrorUnexpectedToken;
    }
    default:
      return eXMLErrorUnexpectedToken;
  }
}

// On success only the error field is written; the line and column keep what the caller had in
// them.
void SetResults(XMLResults* pResults, XMLError e, int lLine, int lColumn) {
  if (pResults == nullptr) return;
  pResults->error = e;
  if (e != eXMLErrorNone) {
    pResults->nLine = lLine;
    pResults->nColumn = lColumn;
  }
}

// A declaration is looked into, as it holds what followed it.
XMLNode FindTag(XMLNode x, const char* pcTag) {
  for (int i = 0; i < x.nChildNode();) {
    XMLNode c = x.getChildNode(i);
    const char* pcName = c.getName();
    if (pcName != nullptr && strcmp(pcName, pcTag) == 0) return c;
    if (c.isDeclaration()) {
      x = c;
      i = 0;
    } else {
      i++;
    }
  }
  return XMLNode::emptyXMLNode;
}

XMLNode Parse(const char* pc, size_t n, const char* pcTag, XMLResults* pResults) {
  // UTF-16, by its byte-order mark or by the zero byte beside the first
  // '<', is not read.
  if (n >= 2) {
    const unsigned char c0 = static_cast<unsigned char>(pc[0]);
    const unsigned char c1 = static_cast<unsigned char>(pc[1]);
    if ((c0 == 0xFE && c1 == 0xFF) || (c0 == 0xFF && c1 == 0xFE) || (c0 == 0 && c1 == '<') || (c0 == '<' && c1 == 0)) {
      SetResults(pResults, eXMLErrorCharConversion, 0, 0);
      return XMLNode::emptyXMLNode;
    }
  }
  // expat would take a byte-order mark for UTF-8 also in single-byte mode.
  if (B::s_cStrictUTF8Parsing == 0 && n >= 3 && memcmp(pc, "\xEF\xBB\xBF", 3) == 0) {
    pc += 3;
    n -= 3;
  }
  S_Parse st;
  // Set after a byte-order mark was skipped, so that expat's byte indexes and pcText count from
  // the same byte.
  st.pcText = pc;
  st.ulLength = n;
  st.bBytes = B::s_cStrictUTF8Parsing == 0;
  st.bDropWhite = B::s_cDropWhiteSpace != 0;
  st.pDoc = st.pCur = B::NewData(nullptr, 0, true);
  const XML_Memory_Handling_Suite stMemory = {ExpatAlloc, ExpatRealloc, ExpatFree};
  // The tree holds the bytes of the text, whatever encoding its
  // declaration names, so that it is written back as it was read: UTF-8,
  // which expat checks, or in single-byte mode each byte a character.
  st.p = st.pDoc != nullptr ? XML_ParserCreate_MM(st.bBytes ? "ISO-8859-1" : "UTF-8", &stMemory, nullptr) : nullptr;
  if (st.p == nullptr) {
    B::Release(st.pDoc);
    SetResults(pResults, eXMLErrorUnexpectedToken, 0, 0);
    return XMLNode::emptyXMLNode;
  }
  XML_SetUserData(st.p, &st);
  XML_SetXmlDeclHandler(st.p, OnXmlDecl);
  XML_SetProcessingInstructionHandler(st.p, OnInstruction);
  XML_SetElementHandler(st.p, OnStart, OnEnd);
  XML_SetCharacterDataHandler(st.p, OnText);
  XML_SetCdataSectionHandler(st.p, OnCDataStart, OnCDataEnd);
  XML_SetCommentHandler(st.p, OnComment);
  XML_SetDoctypeDeclHandler(st.p, OnDocTypeStart, OnDocTypeEnd);
  XML_SetSkippedEntityHandler(st.p, OnSkippedEntity);

  // XML_Parse takes its length as an int, so longer input goes in pieces, with the last one marked
  // final. The loop body runs once even for empty input: expat must see the final call to report
  // that there are no elements.
  constexpr size_t kChunk = static_cast<size_t>(INT_MAX / 2);
  size_t ulDone = 0;
  bool bOk;
  do {
    const size_t ul = n - ulDone < kChunk ? n - ulDone : kChunk;
    bOk = XML_Parse(st.p, pc + ulDone, static_cast<int>(ul), ulDone + ul == n) == XML_STATUS_OK;
    ulDone += ul;
  } while (bOk && ulDone < n);
  if (!bOk && st.eError == eXMLErrorNone) {
    const XML_Error e = XML_GetErrorCode(st.p);
    st.eError = FromExpat(st, e);
    st.lLine = static_cast<int>(XML_GetErrorLineNumber(st.p));
    st.lColumn = static_cast<int>(XML_GetErrorColumnNumber(st.p)) + 1;
  }
  // Read before the parser is freed, as the search for the tag below reports the end of the text
  // as its position.
  const int lEndLine = static_cast<int>(XML_GetCurrentLineNumber(st.p));
  const int lEndColumn = static_cast<int>(XML_GetCurrentColumnNumber(st.p)) + 1;
  XML_ParserFree(st.p);
  st.p = nullptr;
  if (st.eError != eXMLErrorNone) {
    B::Release(st.pDoc);
    SetResults(pResults, st.eError, st.lLine, st.lColumn);
    return XMLNode::emptyXMLNode;
  }
  CloseDeclarations(st);
  B::Shrink(st.pDoc);

  XMLNode x(st.pDoc);
  // Gives up the count that NewData started with; from here x alone keeps the document alive, and
  // the next line may read st.pDoc only because x still holds it.
  B::Release(st.pDoc);
  // A document of one element is that element.
  if (st.pDoc->nChild == 1 && B::Ordered(st.pDoc) == 1) x = x.getChildNode(0);
  if (pcTag != nullptr && *pcTag != '\0') {
    const char* pcName = x.getName();
    if (pcName == nullptr || strcmp(pcName, pcTag) != 0) x = FindTag(x, pcTag);
    if (x.isEmpty()) {
      SetResults(pResults, eXMLErrorFirstTagNotFound, lEndLine, lEndColumn);
      return x;
    }
  }
  SetResults(pResults, eXMLErrorNone, 0, 0);
  return x;
}

}  // namespace

void XMLNode::setGlobalOptions(char guessUnicodeChars, char strictUTF8Parsing, char dropWhiteSpace) {
  B::s_cGuessUnicodeChars = guessUnicodeChars;
  B::s_cStrictUTF8Parsing = strictUTF8Parsing;
  B::s_cDropWhiteSpace = dropWhiteSpace;
}

const char* XMLNode::getError(XMLError error) {
  const int l = static_cast<int>(error);
  // Values outside the table, negative ones included, give "Unknown" instead of reading past it.
  return l >= 0 && l < static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]) ? kErrorTexts[l] : "Unknown";
}

// A null text gets the same error as an empty one, with line and column 0.
XMLNode XMLNode::parseString(const char* lpszXML, const char* tag, XMLResults* pResults) {
  if (lpszXML == nullptr) {
    SetResults(pResults, eXMLErrorNoElements, 0, 0);
    return emptyXMLNode;
  }
  return Parse(lpszXML, strlen(lpszXML), tag, pResults);
}

XMLNode XMLNode::parseFile(const char* filename, const char* tag, XMLResults* pResults) {
  FILE* pf = filename != nullptr ? vx::fopen(filename, "rb") : nullptr;
  if (pf == nullptr) {
    SetResults(pResults, eXMLErrorFileNotFound, 0, 0);
    return emptyXMLNode;
  }
  // A failed seek or ftell leaves a negative size, which skips the allocation and ends as error
  // 12; only a size of exactly 0 counts as an empty file.
  long lSize = -1;
  if (fseek(pf, 0, SEEK_END) == 0) lSize = ftell(pf);
  if (lSize == 0) {
    fclose(pf);
    SetResults(pResults, eXMLErrorNoXMLData, 0, 0);
    return emptyXMLNode;
  }
  // The whole file is held while it is read: one the heap cannot give
  // and keep its reserve is refused as unreadable.
  const size_t ulSize = lSize > 0 ? static_cast<size_t>(lSize) : 0;
  char* pc = nullptr;
  if (lSize > 0 && lSize < INT_MAX && SysMemOutsideSizeFits(ulSize + 1))
    pc = static_cast<char*>(SysMemTryAllocData(kComponent, ulSize + 1, nullptr));
  const bool bRead = pc != nullptr && fseek(pf, 0, SEEK_SET) == 0 && fread(pc, 1, ulSize, pf) == ulSize;
  fclose(pf);
  if (!bRead) {
    if (pc != nullptr) SysMemFreeData(kComponent, pc);
    SetResults(pResults, eXMLErrorFileNotFound, 0, 0);
    return emptyXMLNode;
  }
  pc[ulSize] = '\0';
  size_t ulSkip = 0;
  if (B::s_cGuessUnicodeChars && ulSize >= 3 && memcmp(pc, "\xEF\xBB\xBF", 3) == 0) ulSkip = 3;
  XMLNode x = Parse(pc + ulSkip, ulSize - ulSkip, tag, pResults);
  // The buffer can go before the tree does: names, values and texts were copied, and the tags of
  // clears point at the table or at a constant, not into the file's bytes.
  SysMemFreeData(kComponent, pc);
  return x;
}

// Buffers of 24 bytes or fewer always answer 0. The scan stops at a zero byte, and a character cut
// off by the end of the buffer is accepted, as the caller may pass only the start of a file. A
// lead byte followed by a wrong byte, such as E9 before a plain letter, answers 0.
char XMLNode::guessUTF8ParsingParameterValue(const void* buffer, int bufLen, char useXMLEncodingAttribute) {
  if (buffer == nullptr || bufLen <= 24) return 0;
  const unsigned char* b = static_cast<const unsigned char*>(buffer);
  const size_t n = static_cast<size_t>(bufLen);
  if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 1;
  for (size_t i = 0; i < n && b[i] != 0;) {
    const size_t ulChar = static_cast<size_t>(Utf8Length(b[i]));
    for (size_t k = 1; k < ulChar && i + k < n; k++)
      if ((b[i + k] & 0xC0) != 0x80) return 0;
    i += ulChar;
  }
  if (!useXMLEncodingAttribute) return 1;
  const char* const pc = static_cast<const char*>(buffer);
  const char* const pcEnd = pc + (n < 200 ? n : 200);
  constexpr char kEncoding[] = "encoding";
  const char* p = pc;
  while (p + 8 <= pcEnd && memcmp(p, kEncoding, 8) != 0) p++;
  // When no quoted encoding value is found in the first 200 bytes, the answer of the byte test
  // stands.
  if (p + 8 > pcEnd) return 1;
  p += 8;
  while (p < pcEnd && IsBlank(*p)) p++;
  if (p == pcEnd || *p != '=') return 1;
  p++;
  while (p < pcEnd && IsBlank(*p)) p++;
  if (p == pcEnd || (*p != '"' && *p != '\'')) return 1;
  p++;
  while (p < pcEnd && IsBlank(*p)) p++;
  if (p == pcEnd) return 1;
  const size_t ulLeft = static_cast<size_t>(pcEnd - p);
  return (ulLeft >= 5 && memcmp(p, "utf-8", 5) == 0) || (ulLeft >= 4 && memcmp(p, "utf8", 4) == 0) ? 1 : 0;
}

XMLNode XMLNode::openFileHelper(const char* filename, const char* tag, XMLResults* pResults) {
  FILE* pf = filename != nullptr ? vx::fopen(filename, "rb") : nullptr;
  if (pf != nullptr) {
    char ac[200];
    const size_t n = fread(ac, 1, sizeof ac, pf);
    fclose(pf);
    // The guess replaces the process-wide UTF-8 setting and stays in force after this call, for
    // later parses and for writing. The other two options are passed back unchanged, and a file
    // that does not open leaves all three alone.
    setGlobalOptions(B::s_cGuessUnicodeChars, guessUTF8ParsingParameterValue(ac, static_cast<int>(n), 1),
                     B::s_cDropWhiteSpace);
  }
  // A local result is used so that the error can be printed even when the caller passed no
  // pResults. The tag is printed only for error 13, which arises only when a tag was given, so it
  // is not null there.
  XMLResults r = {eXMLErrorNone, 0, 0};
  XMLNode x = parseFile(filename, tag, &r);
  if (r.error != eXMLErrorNone) {
    const bool bTag = r.error == eXMLErrorFirstTagNotFound;
    printf("XML Parsing error inside file '%s'.\n%s\nAt line %i, column %i.\n%s%s%s", filename != nullptr ? filename : "",
           getError(r.error), r.nLine, r.nColumn, bTag ? "First Tag should be '" : "", bTag ? tag : "",
           bTag ? "'.\n" : "");
  }
  if (pResults != nullptr) *pResults = r;
  return x;
}
