// Writing the tree as text and into files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "XMLNode.h"
#include "XmlTestTree.h"
#include "card.h"

namespace {

using xmltest::Exact;
using xmltest::Shape;

const char kBom[] = "\xEF\xBB\xBF";
const char kFormatted[] = "<?xml version=\"1.0\"?>\n<retaindata>\n\t<imageinfo>\n\t\tT\n\t</imageinfo>\n</retaindata>\n";

// The size given back must equal strlen, so it leaves out the terminator and the text holds no
// null byte. The string belongs to the caller and goes back through free_XMLDLL.
std::string Text(const XMLNode& x, int nFormat) {
  int lSize = -1;
  char* pc = x.createXMLString(nFormat, &lSize);
  EXPECT_NE(pc, nullptr);
  // EXPECT goes on after a failure, so the null has to be caught before a string is built from it.
  if (pc == nullptr) return "";
  std::string s(pc, static_cast<size_t>(lSize));
  EXPECT_EQ(s.size(), strlen(pc));
  free_XMLDLL(pc);
  return s;
}

// The document node of the retain image's layout.
XMLNode RetainDocument(XMLNode* pDeclaration = nullptr) {
  // A null name makes the node that only holds the others. The root is added below the declaration
  // and not beside it, the same layout that reading a text with a declaration gives.
  XMLNode doc = XMLNode::createXMLTopNode(nullptr);
  XMLNode decl = doc.addChild("xml", 1);
  decl.addAttribute("version", "1.0");
  decl.addChild("retaindata").addChild("imageinfo").addText("T");
  if (pDeclaration != nullptr) *pDeclaration = decl;
  return doc;
}

TEST(XMLNodeWrite, ParsedTextsAreWrittenBackUnformattedAsTheyWere) {
  // These texts already have the form the writer uses: double quotes, reserved characters as
  // entities, empty elements closed in one tag. The DOCTYPE entry declares e without using it,
  // because a reference is replaced by its value on reading and would not come back.
  const char* aTexts[] = {
      "<a><b>x</b><c/></a>",
      "<a><![CDATA[x<y]]></a>",
      "<a x=\"&lt;&amp;&quot;&apos;&gt;\">&lt;t&gt; &amp; u</a>",
      "<a><!--note--><b k=\"v\"/>text</a>",
      "<!DOCTYPE r [<!ENTITY e \"v\">]><r>v</r>",
      "<?xml version=\"1.0\"?><r><?pi a=\"1\" b?><s/></r>",
      "<a>\xC5\x81\xE2\x82\xAC</a>",
  };
  for (const char* pc : aTexts) {
    XMLResults r = {eXMLErrorNone, 0, 0};
    XMLNode x = XMLNode::parseString(pc, nullptr, &r);
    ASSERT_EQ(r.error, eXMLErrorNone) << pc;
    EXPECT_EQ(Text(x, 0), pc);
  }
  // A tree with nothing to write gives an empty string, not null.
  EXPECT_EQ(Text(XMLNode(), 1), "");
  EXPECT_EQ(Text(XMLNode::createXMLTopNode(nullptr), 1), "");
}

TEST(XMLNodeWrite, FormattedTextsAreIndentedWithTabs) {
  XMLNode decl;
  XMLNode doc = RetainDocument(&decl);
  EXPECT_EQ(Text(doc, 1), kFormatted);
  // Starting at the declaration writes the same text as starting at the node above it, which adds
  // nothing of its own.
  EXPECT_EQ(Text(decl, 1), kFormatted);
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addText("a");
  n.addClear("c");
  n.addChild("e").addAttribute("k", "v");
  // A clear without tags is written raw: it stands on its own line but gets no indentation.
  n.addClear("d", "", "");
  EXPECT_EQ(Text(n, 1), "<n>\n\ta\n\t<![CDATA[c]]>\n\t<e k=\"v\"/>\nd\n</n>\n");
  // Without dropping white space a written text would not come back as
  // it was: no indentation then.
  XMLNode::setGlobalOptions(1, 1, 0);
  EXPECT_EQ(Text(n, 1), "<n>a<![CDATA[c]]><e k=\"v\"/>d</n>");
  XMLNode::setGlobalOptions();
}

// An element's attribute must have a value, or reading stops with error 9, so null is written as
// "" and comes back as an empty value. A declaration may hold a bare word and returns it
// unchanged.
TEST(XMLNodeWrite, AnAttributeWithoutValueIsWrittenSoThatItReadsBack) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addAttribute("bare", nullptr);
  XMLNode pi = n.addChild("pi", 1);
  pi.addAttribute("bare", nullptr);
  const std::string s = Text(n, 0);
  EXPECT_EQ(s, "<n bare=\"\"><?pi bare?></n>");
  XMLResults r = {eXMLErrorNone, 0, 0};
  EXPECT_EQ(Shape(XMLNode::parseString(s.c_str(), nullptr, &r)), "n[bare=](?pi[bare])");
}

TEST(XMLNodeWrite, EntitiesReplaceTheFiveReservedCharacters) {
  const char* pc = "a&b<c>d\"e'f\xC3\xA4";
  const char* pcWant = "a&amp;b&lt;c&gt;d&quot;e&apos;f\xC3\xA4";
  EXPECT_EQ(lengthXMLString(pc), static_cast<int>(strlen(pcWant)));
  EXPECT_EQ(lengthXMLString(nullptr), 0);
  // This form takes no size, so the caller must provide the room: here 33 characters and the
  // terminator.
  char ac[64];
  EXPECT_STREQ(toXMLString(ac, pc), pcWant);
  char* pcNew = toXMLString(pc);
  EXPECT_STREQ(pcNew, pcWant);
  free_XMLDLL(pcNew);
  // Null and 0 are the start state. The function allocates when the buffer is too small and
  // records the size with its terminator: "&lt;" needs 5, "x" fits into that, and the long text
  // makes it grow to 34.
  char* pcBuffer = nullptr;
  int lSize = 0;
  EXPECT_STREQ(toXMLStringFast(&pcBuffer, &lSize, "<"), "&lt;");
  EXPECT_EQ(lSize, 5);
  EXPECT_STREQ(toXMLStringFast(&pcBuffer, &lSize, "x"), "x");
  EXPECT_EQ(lSize, 5) << "a buffer large enough is kept";
  EXPECT_STREQ(toXMLStringFast(&pcBuffer, &lSize, pc), pcWant);
  EXPECT_EQ(lSize, static_cast<int>(strlen(pcWant)) + 1);
  // One release is enough, since growing keeps a single buffer behind the pointer.
  free_XMLDLL(pcBuffer);
}

class XMLNodeWriteFile : public xmltest::CardTest {};

TEST_F(XMLNodeWriteFile, AFileGetsTheMarkAndOneDeclaration) {
  XMLNode decl;
  XMLNode doc = RetainDocument(&decl);
  // The tree brings its own declaration here, so the writer adds none. The root written below has
  // none and gets one.
  ASSERT_EQ(decl.writeToFile("ide0:\\T.XML"), eXMLErrorNone);
  EXPECT_EQ(Get("T.XML"), std::string(kBom) + kFormatted);
  XMLNode root = decl.getChildNode(0);
  // In UTF-8 mode the declaration says utf-8 whatever encoding is passed, as the bytes are written
  // in that form. The 0 turns indentation off.
  ASSERT_EQ(root.writeToFile("ide0:\\R.XML", "ISO-8859-1", 0), eXMLErrorNone);
  EXPECT_EQ(Get("R.XML"), std::string(kBom) + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" +
                              "<retaindata><imageinfo>T</imageinfo></retaindata>");
  XMLResults r = {eXMLErrorNone, 0, 0};
  EXPECT_EQ(Shape(XMLNode::parseFile("ide0:\\T.XML", "retaindata", &r)), "retaindata(imageinfo('T'))");
  EXPECT_EQ(Shape(XMLNode::parseFile("ide0:\\R.XML", "retaindata", &r)), "retaindata(imageinfo('T'))");
  // The text goes first into a neighbour whose name ends in '_'. After a successful write that
  // name must be gone.
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/T.XM_"));
}

// In this mode the given encoding is named and no byte order mark is written, since the mark would
// declare UTF-8.
TEST_F(XMLNodeWriteFile, SingleByteModeNamesTheEncodingItWasGiven) {
  XMLNode::setGlobalOptions(1, 0, 1);
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addText("\xE4");
  EXPECT_EQ(n.writeToFile("ide0:\\L.XML", "ISO-8859-1"), eXMLErrorNone);
  XMLResults r = {eXMLErrorNone, 0, 0};
  // Reading back has to happen before the options are reset, because a lone E4 is refused in UTF-8
  // mode.
  XMLNode back = XMLNode::parseFile("ide0:\\L.XML", "n", &r);
  XMLNode::setGlobalOptions();
  EXPECT_EQ(Get("L.XML"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<n>\n\t\xE4\n</n>\n");
  EXPECT_EQ(Exact(back), Exact(n));
}

TEST_F(XMLNodeWriteFile, AFailedWriteLeavesThePreviousFileWhole) {
  Put("KEEP.XML", "<old/>");
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addText(std::string(4096, 'x').c_str());
  EXPECT_EQ(n.writeToFile("ide0:\\NODIR\\KEEP.XML"), eXMLErrorCannotOpenWriteFile);
  EXPECT_EQ(n.writeToFile(""), eXMLErrorCannotOpenWriteFile);
  // The text of 4096 characters cannot fit into 1000 bytes, so the file opens but the write fails
  // partway.
  host::cardLimitFileSize(1000);
  const XMLError e = n.writeToFile("ide0:\\KEEP.XML");
  // The limit is lifted before any check or further write, so that it affects this one call only.
  host::cardLimitFileSize(-1);
  EXPECT_EQ(e, eXMLErrorCannotWriteFile);
  EXPECT_EQ(Get("KEEP.XML"), "<old/>");
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/KEEP.XM_")) << "nothing left beside it";
  EXPECT_EQ(n.writeToFile("ide0:\\KEEP.XML"), eXMLErrorNone);
  // A name ending in '_' is written beside itself under another name.
  EXPECT_EQ(n.writeToFile("ide0:\\NOTE.SA_"), eXMLErrorNone);
  for (const char* pc : {"ide0:\\KEEP.XML", "ide0:\\NOTE.SA_"}) {
    XMLResults r = {eXMLErrorNone, 0, 0};
    XMLNode x = XMLNode::parseFile(pc, "n", &r);
    const char* pcText = x.getText();
    ASSERT_NE(pcText, nullptr) << pc;
    EXPECT_EQ(std::string(pcText), std::string(4096, 'x')) << pc;
  }
}

// Random trees of what a written file can carry: every one reads back
// equal, formatted or not.
class TreeMaker {
 public:
  // A fixed seed gives the same run of trees each time with one standard library, so a failing
  // tree number can be found again.
  explicit TreeMaker(unsigned seed) : m_gen(seed) {}

  XMLNode Make() {
    XMLNode x = XMLNode::createXMLTopNode(Name().c_str());
    Fill(x, 0);
    return x;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }
  // Joins lMin to lMax pieces, both included. Each non-ASCII piece is a whole UTF-8 character, so
  // none is ever cut in half.
  std::string From(const std::vector<std::string>& vec, int lMin, int lMax) {
    std::string s;
    const int n = lMin + Pick(lMax - lMin + 1);
    for (int i = 0; i < n; i++) s += vec[static_cast<size_t>(Pick(static_cast<int>(vec.size())))];
    return s;
  }
  std::string Name() {
    // An XML name may not begin with a digit, '-' or '.', which therefore appear only in the
    // second list.
    static const std::vector<std::string> vecFirst = {"a", "b", "Z", "_", "\xC3\xA4", "n"};
    static const std::vector<std::string> vecRest = {"a", "1", "-", ".", "_", "\xC3\xA9", "Q"};
    return From(vecFirst, 1, 1) + From(vecRest, 0, 5);
  }
  // Texts begin and end with no blank: reading trims them.
  std::string Content(bool bText) {
    static const std::vector<std::string> vecEdge = {"x", "&", "<", ">", "\"", "'", "\xE2\x82\xAC", "]]>", "9"};
    static const std::vector<std::string> vecInner = {"x", " ", "&", "<", "\xC5\x81", "'", "\t", "\n", "y"};
    // Attribute values use the edge list alone, since a parser turns a tab or line end inside an
    // attribute into a blank and the value would not come back equal.
    if (!bText) return From(vecEdge, 0, 6);
    return From(vecEdge, 1, 1) + From(vecInner, 0, 8) + From(vecEdge, 1, 1);
  }
  std::string ClearValue(bool bComment) {
    // Nothing that would end the section early.
    static const std::vector<std::string> vecCData = {"x", "<", "&", " ", "]", "\n", "\xC3\xA4"};
    static const std::vector<std::string> vecComment = {"x", "<", "&", " ", ">", "\n", "\xC3\xA4"};
    // A CDATA value has no '>' and a comment value no '-', so neither can form its own closing
    // tag. The final z keeps every value non-empty.
    return From(bComment ? vecComment : vecCData, 0, 6) + "z";
  }
  // x is passed by value but is a handle, so the edits reach the tree itself.
  void Fill(XMLNode x, int lDepth) {
    const int lAttributes = Pick(4);
    for (int i = 0; i < lAttributes; i++) {
      // At most three attributes are made, so i is a single digit and the names differ in their
      // last character. A repeated name would be refused on reading.
      const std::string sName = Name() + std::to_string(i);  // unique in the element
      x.addAttribute(sName.c_str(), Content(false).c_str());
    }
    bool bLastText = false;
    // Levels 0 to 3 get up to four entries, deeper ones at most one. The recursion thus has no
    // fixed limit but soon runs out by chance.
    const int lEntries = lDepth < 4 ? Pick(5) : Pick(2);
    for (int i = 0; i < lEntries; i++) {
      // After a text case 0 is left out, because two texts in a row would be read back as one.
      switch (bLastText ? 1 + Pick(3) : Pick(4)) {
        case 0:
          x.addText(Content(true).c_str());
          bLastText = true;
          // Skips the reset below the switch, which would forget that the last entry was a text.
          continue;
        case 1:
          x.addClear(ClearValue(false).c_str());
          break;
        case 2:
          x.addClear(ClearValue(true).c_str(), "<!--", "-->");
          break;
        default:
          Fill(x.addChild(Name().c_str()), lDepth + 1);
          break;
      }
      bLastText = false;
    }
  }

  std::mt19937 m_gen;
};

TEST_F(XMLNodeWriteFile, EveryWrittenTreeReadsBackEqual) {
  TreeMaker maker(20240611);
  for (int lTree = 0; lTree < 150; lTree++) {
    XMLNode x = maker.Make();
    const std::string sWant = Exact(x);
    for (char cFormat : {0, 1}) {
      ASSERT_EQ(x.writeToFile("ide0:\\P.XML", nullptr, cFormat), eXMLErrorNone);
      XMLResults r = {eXMLErrorNone, 0, 0};
      // Asking for the root by name steps over the declaration the writer put in front, so both
      // trees compared begin at the same element.
      XMLNode back = XMLNode::parseFile("ide0:\\P.XML", x.getName(), &r);
      ASSERT_EQ(r.error, eXMLErrorNone) << "tree " << lTree << " format " << int(cFormat) << " at " << r.nLine << ":"
                                        << r.nColumn << "\n"
                                        << Get("P.XML");
      ASSERT_EQ(Exact(back), sWant) << "tree " << lTree << " format " << int(cFormat) << "\n" << Get("P.XML");
    }
  }
}

}  // namespace
