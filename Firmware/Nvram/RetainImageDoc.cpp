/*
 * Turns the document's items into the file's bytes and reads such bytes back. Text builds the
 * whole file in memory and WriteFile stores it; ReadFile loads a file of limited size and hands it
 * to Parse, which drives a Reader forward over the buffer. Both directions use the same name and
 * entity tables, so they stay in step. Parse collects into local items and moves them into the
 * document only after the last byte is accepted, so a refused file leaves it empty.
 */
#include "RetainImageDoc.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "XMLParserBase64Tool.h"
#include "card.h"

namespace {

// Indexed by E_Item: the order must match the enum, with data last, because the loops in Text and
// Parse rely on the ranges.
const char* const kNames[CL_RetainImageDoc::kItems] = {"filename", "date",           "hardwaretype",
                                                       "userinfo", "iecsize",        "iecretainsource",
                                                       "programident", "md5sum",     "imagesize",
                                                       "data"};
constexpr char kMark[] = "\xEF\xBB\xBF";
constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

struct Entity {
  const char* pcText;
  char c;
};
constexpr Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

void AppendEncoded(std::string& s, const std::string& sText) {
  // Looks at source characters only, so the '&' of an entity just written is not encoded again:
  // a<b becomes a&lt;b.
  for (char c : sText) {
    const Entity* pEntity = nullptr;
    for (const Entity& e : kEntities)
      if (e.c == c) pEntity = &e;
    if (pEntity != nullptr)
      s += pEntity->pcText;
    else
      s += c;
  }
}

void AppendElement(std::string& s, int lIndent, const char* pcName, const std::string& sText) {
  s.append(static_cast<size_t>(lIndent), '\t');
  if (sText.empty()) {
    s += std::string("<") + pcName + "/>\n";
    return;
  }
  s += std::string("<") + pcName + ">\n";
  // The line breaks and tabs put around the text are trimmed by Reader::Text; so are blanks at the
  // text's own ends, which do not survive a round trip.
  s.append(static_cast<size_t>(lIndent + 1), '\t');
  AppendEncoded(s, sText);
  s += "\n";
  s.append(static_cast<size_t>(lIndent), '\t');
  s += std::string("</") + pcName + ">\n";
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A reader over [pc, pcEnd): each step checks the bytes left first.
class Reader {
 public:
  Reader(const char* pcBegin, const char* pcEnd) : m_pc(pcBegin), m_pcEnd(pcEnd) {}

  void SkipSpace() {
    while (m_pc < m_pcEnd && IsSpace(*m_pc)) ++m_pc;
  }
  // Moves on only after a full match, so callers can try one text after another from the same
  // place.
  bool Take(const char* pcText) {
    size_t ul = strlen(pcText);
    if (static_cast<size_t>(m_pcEnd - m_pc) < ul || memcmp(m_pc, pcText, ul) != 0) return false;
    m_pc += ul;
    return true;
  }
  bool AtEnd() const { return m_pc == m_pcEnd; }
  int Error() const { return m_lError; }
  // The rest of "<?xml ...?>": no tag may start inside it.
  bool SkipDeclaration() {
    while (m_pc < m_pcEnd && *m_pc != '<' && *m_pc != '>') {
      if (Take("?>")) return true;
      ++m_pc;
    }
    return false;
  }
  // "<name>text</name>" or "<name/>" of one of the items lFirst..lLast
  // not seen before.
  bool Element(int lFirst, int lLast, int* plItem, std::optional<std::string>* paoItems) {
    bool bEmpty = false;
    *plItem = StartTag(lFirst, lLast, &bEmpty);
    // The negative index has to be ruled out before it is used on the array; a filled slot means a
    // repeated element.
    if (*plItem < 0 || paoItems[*plItem]) return Fail(eXMLErrorUnexpectedToken);
    std::string sText;
    if (!bEmpty) {
      if (!Text(&sText)) return Fail(eXMLErrorUnknownCharacterEntity);
      if (!Take("</") || !Take(kNames[*plItem]) || !Take(">")) return Fail(eXMLErrorUnmatchedEndTag);
    }
    // An empty element stores an empty string, which Get tells apart from an element that was
    // absent.
    paoItems[*plItem] = std::move(sText);
    return true;
  }
  bool Fail(int lError) {
    m_lError = lError;
    return false;
  }
  bool Peek(const char* pcText) const {
    size_t ul = strlen(pcText);
    return static_cast<size_t>(m_pcEnd - m_pc) >= ul && memcmp(m_pc, pcText, ul) == 0;
  }
  // A start tag "<name>" or "<name/>"; the name is one of lFirst..lLast.
  int StartTag(int lFirst, int lLast, bool* pbEmpty) {
    if (!Take("<")) return -1;
    for (int i = lFirst; i <= lLast; i++) {
      // The end of the tag must follow the name at once, so a longer name such as date2, an
      // attribute or a blank is refused. A failure may leave the position inside the tag; Parse
      // gives up there.
      if (Take(kNames[i])) {
        if (Take("/>")) {
          *pbEmpty = true;
          return i;
        }
        if (Take(">")) {
          *pbEmpty = false;
          return i;
        }
        return -1;
      }
    }
    return -1;
  }
  // The text up to the next '<', trimmed and entity decoded; false on an
  // unknown entity or a bare '&'.
  bool Text(std::string* psText) {
    const char* pcStart = m_pc;
    while (m_pc < m_pcEnd && *m_pc != '<') ++m_pc;
    // Trimming comes before decoding, so a blank written as &#32; is kept.
    const char* pcB = pcStart;
    const char* pcE = m_pc;
    while (pcB < pcE && IsSpace(*pcB)) ++pcB;
    while (pcE > pcB && IsSpace(pcE[-1])) --pcE;
    psText->clear();
    psText->reserve(static_cast<size_t>(pcE - pcB));
    while (pcB < pcE) {
      if (*pcB != '&') {
        *psText += *pcB++;
        continue;
      }
      const Entity* pFound = nullptr;
      for (const Entity& e : kEntities) {
        size_t ul = strlen(e.pcText);
        if (static_cast<size_t>(pcE - pcB) >= ul && memcmp(pcB, e.pcText, ul) == 0) pFound = &e;
      }
      if (pFound != nullptr) {
        *psText += pFound->c;
        pcB += strlen(pFound->pcText);
        continue;
      }
      if (!NumericReference(pcB, pcE, psText)) return false;
    }
    return true;
  }

 private:
  // "&#65;" or "&#x41;": one byte, the number modulo 256.
  static bool NumericReference(const char*& pc, const char* pcE, std::string* psText) {
    const char* p = pc + 1;
    if (p >= pcE || *p != '#') return false;
    ++p;
    int lBase = 10;
    if (p < pcE && (*p == 'x' || *p == 'X')) {
      lBase = 16;
      ++p;
    }
    unsigned ulValue = 0;
    for (; p < pcE && *p != ';'; ++p) {
      int lDigit;
      if (*p >= '0' && *p <= '9')
        lDigit = *p - '0';
      else if (lBase == 16 && *p >= 'a' && *p <= 'f')
        lDigit = *p - 'a' + 10;
      else if (lBase == 16 && *p >= 'A' && *p <= 'F')
        lDigit = *p - 'A' + 10;
      else
        return false;
      // Masking at each digit gives the same remainder as masking at the end and keeps long
      // numbers from overflowing: 321 runs through 3, 32 and 321 & 255 = 65, the letter A.
      ulValue = (ulValue * static_cast<unsigned>(lBase) + static_cast<unsigned>(lDigit)) & 0xFF;
    }
    if (p >= pcE) return false;
    *psText += static_cast<char>(ulValue);
    pc = p + 1;
    return true;
  }

  const char* m_pc;
  const char* m_pcEnd;
  int m_lError = 0;
};

struct FileCloser {
  void operator()(FILE* p) const {
    if (p != nullptr) fclose(p);
  }
};

}  // namespace

const char* CL_RetainImageDoc::ItemName(E_Item eItem) { return eItem >= 0 && eItem < kItems ? kNames[eItem] : ""; }

std::string CL_RetainImageDoc::Text() const {
  std::string s = kMark;
  s += kDeclaration;
  s += "<retaindata>\n\t<imageinfo>\n";
  for (int i = kFilename; i < kData; i++)
    if (m_aoItems[i]) AppendElement(s, 2, kNames[i], *m_aoItems[i]);
  s += "\t</imageinfo>\n";
  if (m_aoItems[kData]) AppendElement(s, 1, kNames[kData], *m_aoItems[kData]);
  s += "</retaindata>\n";
  return s;
}

int CL_RetainImageDoc::WriteFile(const char* pcPath) const {
  std::string s = Text();
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(pcPath, "wb"));
  if (pFile == nullptr) return eXMLErrorCannotOpenWriteFile;
  if (fwrite(s.data(), 1, s.size(), pFile.get()) != s.size()) return eXMLErrorCannotWriteFile;
  // fclose writes out what is still buffered, so a full medium may show up only here. release
  // keeps the unique_ptr from closing the file a second time.
  if (fclose(pFile.release()) != 0) return eXMLErrorCannotWriteFile;
  return eXMLErrorNone;
}

int CL_RetainImageDoc::Parse(const char* pcBegin, const char* pcEnd) {
  for (auto& o : m_aoItems) o.reset();
  if (pcBegin == nullptr || pcEnd <= pcBegin) return eXMLErrorNoXMLData;
  std::optional<std::string> aoItems[kItems];
  Reader r(pcBegin, pcEnd);
  r.Take(kMark);
  r.SkipSpace();
  if (r.AtEnd()) return eXMLErrorNoXMLData;
  if (r.Take("<?")) {
    if (!r.Take("xml") || !r.SkipDeclaration()) return eXMLErrorUnexpectedToken;
    r.SkipSpace();
  }
  if (!r.Take("<retaindata>")) return eXMLErrorFirstTagNotFound;
  r.SkipSpace();
  if (!r.Take("<imageinfo>")) return eXMLErrorUnexpectedToken;
  // Each item at most once, in any order; the data after the information.
  for (;;) {
    r.SkipSpace();
    if (r.Take("</imageinfo>")) break;
    int lItem = -1;
    // The range ends at kImagesize, so a data element in here is refused. Each round takes a whole
    // element or returns, so the loop ends on cut-off input too.
    if (!r.Element(kFilename, kImagesize, &lItem, aoItems)) return r.Error();
  }
  r.SkipSpace();
  // Only looks ahead: a missing data element is allowed, while a tag that merely starts this way
  // fails in Element.
  if (r.Peek("<data")) {
    int lItem = -1;
    if (!r.Element(kData, kData, &lItem, aoItems)) return r.Error();
    r.SkipSpace();
  }
  if (!r.Take("</retaindata>")) return eXMLErrorUnmatchedEndTag;
  r.SkipSpace();
  if (!r.AtEnd()) return eXMLErrorUnexpectedToken;
  for (int i = 0; i < kItems; i++) m_aoItems[i] = std::move(aoItems[i]);
  return eXMLErrorNone;
}

int CL_RetainImageDoc::ReadFile(const char* pcPath) {
  for (auto& o : m_aoItems) o.reset();
  if (pcPath == nullptr) return eXMLErrorFileNotFound;
  std::unique_ptr<FILE, FileCloser> pFile(vx::fopen(pcPath, "rb"));
  if (pFile == nullptr) return eXMLErrorFileNotFound;
  if (fseek(pFile.get(), 0, SEEK_END) != 0) return eXMLErrorNoXMLData;
  long lSize = ftell(pFile.get());
  // A failed ftell gives -1 and is caught here along with an empty file, before the cast to
  // size_t.
  if (lSize <= 0) return eXMLErrorNoXMLData;
  // The size comes from the card: refused before it reaches an allocation.
  if (lSize > kMaxFileBytes) return eXMLErrorUnexpectedToken;
  rewind(pFile.get());
  // Up to 64 MB: a failed allocation comes back as null and becomes an error code instead of an
  // exception.
  std::unique_ptr<char[]> pcText(new (std::nothrow) char[static_cast<size_t>(lSize)]);
  if (pcText == nullptr) return eXMLErrorNoXMLData;
  if (fread(pcText.get(), 1, static_cast<size_t>(lSize), pFile.get()) != static_cast<size_t>(lSize))
    return eXMLErrorNoXMLData;
  // The buffer has no terminating zero; Parse works from the end pointer alone.
  return Parse(pcText.get(), pcText.get() + lSize);
}
