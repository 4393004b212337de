// Reading XML text and files into the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "SysMem.h"
#include "XMLNode.h"
#include "XmlTestTree.h"
#include "lowmem.h"

namespace {

using xmltest::Shape;

// The options back to their start values whatever a test did.
struct Options {
  // The options are shared by the whole process, so a test that left them changed would alter how
  // later tests read. A destructor also runs when a failed ASSERT leaves the test early.
  ~Options() { XMLNode::setGlobalOptions(); }
};

// The tree, or the error with its line and column; an error gives the
// empty node.
std::string Outcome(const XMLNode& x, const XMLResults& r) {
  if (r.error == eXMLErrorNone) return Shape(x);
  EXPECT_TRUE(x.isEmpty());
  return "error " + std::to_string(r.error) + " at " + std::to_string(r.nLine) + ":" + std::to_string(r.nColumn);
}

std::string Parsed(const char* pc, const char* pcTag = nullptr) {
  // Line and column start at -7, a place no expected result names, so a parse that leaves them
  // unset on an error shows up in the compared string.
  XMLResults r = {eXMLErrorNone, -7, -7};
  XMLNode x = XMLNode::parseString(pc, pcTag, &r);
  return Outcome(x, r);
}

// Places count from 1. An unknown entity in a text is reported at its ampersand, column 4 of
// <a>&nope;</a>, but one in an attribute value at the start of its tag, column 1. A missing end is
// reported just past the last character, so <a> alone gives column 4 and "<a>\n<b>x" gives 2:5.
TEST(XMLNodeParse, TextsGiveTheirTreesOrTheirFirstErrorWithItsPlace) {
  struct Case {
    const char* pcText;
    const char* pcResult;
  };
  // Literal blanks around a text are trimmed while one written as a character reference stays, so
  // <a>&#32;x </a> holds ' x'; a text of white space alone gives no entry. An XML declaration
  // becomes the parent of the root, whereas a comment or DOCTYPE before the root stands beside it
  // under a common node, shown as #doc.
  const Case aCases[] = {
      {"<a><b>x</b><c/></a>", "a(b('x'),c)"},
      {"<a><![CDATA[x<y]]></a>", "a({<![CDATA[|x<y|]]>})"},
      {"<a>&#65;</a>", "a('A')"},
      {"<a>&#x141;</a>", "a('\xC5\x81')"},
      {"<a>&lt;&amp;&gt;&quot;&apos;</a>", "a('<&>\"'')"},
      {"<a>&nope;</a>", "error 14 at 1:4"},
      {"<a>&AMP;</a>", "error 14 at 1:4"},
      {"<a x='&nope;'/>", "error 14 at 1:1"},
      {"<a></b>", "error 7 at 1:6"},
      {"<a><b></a>", "error 7 at 1:9"},
      {"<a></A>", "error 7 at 1:6"},
      {"<a x=>", "error 9 at 1:6"},
      {"<a x=1/>", "error 9 at 1:6"},
      {"<a x/>", "error 9 at 1:5"},
      {"<>", "error 4 at 1:2"},
      {"<a></>", "error 5 at 1:6"},
      {"<a></ >", "error 9 at 1:6"},
      {"<a>", "error 1 at 1:4"},
      {"<a>\n<b>x", "error 1 at 2:5"},
      {"", "error 11 at 1:1"},
      {"<?xml version='1.0'?>", "error 11 at 1:22"},
      {"<a><![CDATA[x", "error 8 at 1:14"},
      {"<a/><b/>", "error 9 at 1:5"},
      {"<a>  \n  </a>", "a"},
      {"<a>\n  x y \t\n</a>", "a('x y')"},
      {"<a>&#32;x </a>", "a(' x')"},
      {"<a x=\"1\" y='&lt;'><!--c--></a>", "a[x=1,y=<]({<!--|c|-->})"},
      {"<?xml version=\"1.0\"?>\n<r>\n\t<i>T</i>\n</r>\n", "?xml[version=1.0](r(i('T')))"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><r/>",
       "?xml[version=1.0,encoding=utf-8,standalone=yes](r)"},
      {"<a>x<?pi k=\"1&amp;2\" v='z' bare?><b/></a>", "a('x',?pi[k=1&2,v=z,bare](b))"},
      {"<a><?pi k=\"&nope;\"?></a>", "error 14 at 1:4"},
      {"<!--c--><r/>", "#doc({<!--|c|-->},r)"},
      {"<!DOCTYPE r [<!ENTITY e \"v\">]><r>&e;</r>", "#doc({<!DOCTYPE| r [<!ENTITY e \"v\">|]>},r('v'))"},
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "#doc({<!DOCTYPE| r SYSTEM \"r.dtd\"|>},r)"},
      // An entity an unread DTD might declare is still unknown.
      {"<!DOCTYPE r SYSTEM \"r.dtd\"><r>&u;</r>", "error 14 at 1:31"},
      {"\xEF\xBB\xBF<r/>", "r"},
      {"\xFF\xFE<", "error 15 at 0:0"},
      {"<a>\xE4</a>", "error 9 at 1:4"},
  };
  for (const Case& c : aCases) EXPECT_EQ(Parsed(c.pcText), c.pcResult) << c.pcText;
  // A null text is refused with the same code as the empty text in the table, 11.
  XMLResults r = {eXMLErrorNone, 0, 0};
  EXPECT_TRUE(XMLNode::parseString(nullptr, nullptr, &r).isEmpty());
  EXPECT_EQ(r.error, eXMLErrorNoElements);
}

// How deep the search reaches depends on the prolog. Without a declaration, display is found as a
// child of the root. Behind a declaration the root itself is the child, so imageinfo, one level
// lower, is not found although it exists. Nested declarations are searched through, as
// <?a?><?b?><r/> shows.
TEST(XMLNodeParse, TheTagAskedForIsSearchedInTheRootAndItsDeclarations) {
  const char* pcRetain = "<?xml version=\"1.0\"?><retaindata><imageinfo>T</imageinfo></retaindata>";
  struct Case {
    const char* pcText;
    const char* pcTag;
    const char* pcResult;
  };
  // An empty tag counts as none and gives the whole tree. A tag not found is only known after the
  // full parse, so its place is the end of the text: pcRetain has 70 characters and the error
  // stands at column 71. Names are compared with their case.
  const Case aCases[] = {
      {pcRetain, "retaindata", "retaindata(imageinfo('T'))"},
      {pcRetain, "imageinfo", "error 13 at 1:71"},
      {pcRetain, "", "?xml[version=1.0](retaindata(imageinfo('T')))"},
      {"<r/>", "r", "r"},
      {"<r/>", "R", "error 13 at 1:5"},
      {"<!--c--><r/>", "r", "r"},
      {"<?a?><?b?><r/>", "r", "r"},
      {"<language><display/></language>", "display", "display"},
  };
  for (const Case& c : aCases) EXPECT_EQ(Parsed(c.pcText, c.pcTag), c.pcResult) << c.pcText << " / " << c.pcTag;
  // The element found stands alone: its declaration went with the rest.
  XMLNode x = XMLNode::parseString(pcRetain, "retaindata");
  EXPECT_TRUE(x.getParentNode().isEmpty());
}

TEST(XMLNodeParse, NestingDeeperThan256ElementsIsRefused) {
  auto Nested = [](int lLevels) {
    std::string s;
    for (int i = 0; i < lLevels; i++) s += "<e>";
    for (int i = 0; i < lLevels; i++) s += "</e>";
    return s;
  };
  XMLResults r = {eXMLErrorNone, 0, 0};
  // Exactly 256 levels are still accepted; one more is the first refusal.
  XMLNode x = XMLNode::parseString(Nested(256).c_str(), nullptr, &r);
  EXPECT_EQ(r.error, eXMLErrorNone);
  int lDepth = 0;
  // The walk ends when the innermost element, having no child, returns the empty node. Since x is
  // overwritten on the way, the outer levels lose their last handle as it goes down.
  for (; !x.isEmpty(); x = x.getChildNode(0)) lDepth++;
  EXPECT_EQ(lDepth, 256);
  EXPECT_TRUE(XMLNode::parseString(Nested(257).c_str(), nullptr, &r).isEmpty());
  EXPECT_EQ(r.error, eXMLErrorUnexpectedToken);
  // Each <e> takes three columns, so 256 of them fill columns 1 to 768 and the refused 257th
  // begins at 769.
  EXPECT_EQ(r.nColumn, 256 * 3 + 1);
  // A depth far past the limit must end in the same refusal, not in an exhausted stack.
  EXPECT_TRUE(XMLNode::parseString(Nested(100000).c_str(), nullptr, &r).isEmpty());
  EXPECT_EQ(r.error, eXMLErrorUnexpectedToken);
}

TEST(XMLNodeParse, EntityExpansionBeyondExpatsLimitIsRefused) {
  std::string s = "<!DOCTYPE l [<!ENTITY l0 \"lollollollollollollollollollol\">";
  // Each entity names the one before it ten times, so &l9; stands for 10^9 copies of the l0 text
  // although the document is under a kilobyte. The parse has to stop during the expansion, long
  // before the text is complete.
  for (int i = 1; i < 10; i++) {
    s += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; k++) s += "&l" + std::to_string(i - 1) + ";";
    s += "\">";
  }
  s += "]><l>&l9;</l>";
  XMLResults r = {eXMLErrorNone, 0, 0};
  EXPECT_TRUE(XMLNode::parseString(s.c_str(), nullptr, &r).isEmpty());
  EXPECT_EQ(r.error, eXMLErrorUnexpectedToken);
}

TEST(XMLNodeParse, SingleByteModeKeepsEveryByteAndWhiteSpaceMayBeKept) {
  Options restore;
  // The second argument 0 selects single-byte mode: &#xE4; becomes the one byte E4, and the pair
  // C3 A4 stays two separate bytes.
  XMLNode::setGlobalOptions(1, 0, 1);
  EXPECT_EQ(Parsed("<a k=\"\xE4\">\xE4\xC3\xA4&#xE4;</a>"), "a[k=\xE4]('\xE4\xC3\xA4\xE4')");
  EXPECT_EQ(Parsed("\xEF\xBB\xBF<a>\xC3\xA4</a>"), "a('\xC3\xA4')") << "a mark is no reason to decode";
  // The third argument 0 keeps white space, so blanks alone now make a text, where the default
  // drops them.
  XMLNode::setGlobalOptions(1, 1, 0);
  EXPECT_EQ(Parsed("<a>  \n  </a>"), "a('  \n  ')");
  EXPECT_EQ(Parsed("<a> x </a>"), "a(' x ')");
}

TEST(XMLNodeParse, GuessingTheModeLooksAtTheBytesAndTheEncodingAttribute) {
  struct Case {
    std::string sText;
    char cUseAttribute;
    char cGuess;
  };
  const std::string sDecl = "<?xml version=\"1.0\" ";
  // A byte order mark outweighs a contrary encoding attribute. Without one, a byte sequence that
  // is not valid UTF-8, such as E4 before a blank, gives 0. The attribute counts only when the
  // second parameter allows it, and an encoding= deep in the body text is ignored.
  const Case aCases[] = {
      {"<short/>", 1, 0},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"latin1\"?>", 1, 1},
      {sDecl + "?><a>\xE4 and more text</a>", 1, 0},
      {sDecl + "?><a>\xC3\xA4 and more text</a>", 1, 1},
      {sDecl + "encoding=\"utf-8\"?><a/>", 1, 1},
      {sDecl + "encoding = ' utf8'?><a/>", 1, 1},
      {sDecl + "encoding=\"UTF-8\"?><a/>", 1, 0},
      {sDecl + "encoding=\"ISO-8859-1\"?><a/>", 1, 0},
      {sDecl + "encoding=\"ISO-8859-1\"?><a/>", 0, 1},
      {sDecl + "encoding?><a/>", 1, 1},
      {sDecl + "?><a>" + std::string(300, 'x') + "encoding=\"ISO-8859-1\"</a>", 1, 1},
  };
  for (const Case& c : aCases)
    EXPECT_EQ(XMLNode::guessUTF8ParsingParameterValue(c.sText.data(), static_cast<int>(c.sText.size()),
                                                      c.cUseAttribute),
              c.cGuess)
        << c.sText;
}

class XMLNodeFile : public xmltest::CardTest {};

TEST_F(XMLNodeFile, AFileIsReadWholeWithoutItsByteOrderMark) {
  Put("A.XML", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a>\n\t<b>x</b>\n</a>\n");
  Put("EMPTY.XML", "");
  Put("CUT.XML", "<a>\n\t<b>x</b>\n");
  // The lengths in this line and the next are given because the contents hold null bytes, at which
  // a plain literal would end.
  Put("WIDE.XML", std::string("\xFF\xFE<\0a\0/\0>\0", 10));
  Put("NUL.XML", std::string("<a>x\0</a>", 9));
  MakeDir("DIR.XML");
  struct Case {
    const char* pcPath;
    const char* pcResult;
  };
  // Errors met before the parser has started carry the place 0:0. NUL.XML is refused at its fifth
  // character, the null byte, which shows that the file is read by its length and not up to the
  // first null.
  const Case aCases[] = {
      {"ide0:\\A.XML", "?xml[version=1.0](a(b('x')))"},
      {"ide0:\\EMPTY.XML", "error 2 at 0:0"},
      {"ide0:\\NONE.XML", "error 12 at 0:0"},
      {"ide0:\\DIR.XML", "error 12 at 0:0"},
      {"ide0:\\CUT.XML", "error 1 at 3:1"},
      {"ide0:\\WIDE.XML", "error 15 at 0:0"},
      {"ide0:\\NUL.XML", "error 9 at 1:5"},
  };
  for (const Case& c : aCases) {
    XMLResults r = {eXMLErrorNone, -7, -7};
    XMLNode x = XMLNode::parseFile(c.pcPath, nullptr, &r);
    const std::string s = Outcome(x, r);
    EXPECT_EQ(s, c.pcResult) << c.pcPath;
  }
  XMLResults r = {eXMLErrorNone, 0, 0};
  EXPECT_STREQ(XMLNode::parseFile("ide0:\\A.XML", "a", &r).getChildNode(0).getText(), "x");
}

TEST_F(XMLNodeFile, AFileLargerThanTheHeapMayGiveIsRefusedUnread) {
  // Sparse: no byte of it is on the disk, and none is read.
  const size_t ulFree = lowmem::heapFree();
  ASSERT_GT(ulFree, SYSMEM_OUTSIDE_RESERVE);
  // A file of this size would still fit into the free heap but would leave only half of
  // SYSMEM_OUTSIDE_RESERVE.
  const size_t ulSize = ulFree - SYSMEM_OUTSIDE_RESERVE / 2;
  ASSERT_LT(ulSize, static_cast<size_t>(INT_MAX)) << "the heap lies below 2 GiB";
  Put("HUGE.XML", "<a>");
  // m_dir is the host directory behind ide0:, and truncate extends the file there to ulSize.
  ASSERT_EQ(truncate((m_dir + "/HUGE.XML").c_str(), static_cast<off_t>(ulSize)), 0);
  XMLResults r = {eXMLErrorNone, 0, 0};
  EXPECT_TRUE(XMLNode::parseFile("ide0:\\HUGE.XML", nullptr, &r).isEmpty());
  // The refusal for size shares its code with a missing file.
  EXPECT_EQ(r.error, eXMLErrorFileNotFound);
}

TEST_F(XMLNodeFile, TheFileHelperGuessesTheModeAndHandsItsErrorBack) {
  Options restore;
  // The encoding attribute makes the guess single-byte, so the lone E4 survives; in the default
  // mode the same byte in a text is error 9.
  Put("L.XML", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><language>\xE4</language>");
  XMLResults r = {eXMLErrorNone, 0, 0};
  XMLNode x = XMLNode::openFileHelper("ide0:\\L.XML", "language", &r);
  EXPECT_EQ(r.error, eXMLErrorNone);
  EXPECT_STREQ(x.getText(), "\xE4");
  testing::internal::CaptureStdout();
  // The root is language and has no display below it. The file holds 65 bytes, hence column 66 in
  // the message. Only when a tag was asked for does the helper add the line naming it, so the
  // second call, with a null tag, prints none. That call also overwrites r, and the first error is
  // checked through the output alone.
  x = XMLNode::openFileHelper("ide0:\\L.XML", "display", &r);
  x = XMLNode::openFileHelper("ide0:\\NONE.XML", nullptr, &r);
  const std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.error, eXMLErrorFileNotFound);
  EXPECT_TRUE(x.isEmpty());
  EXPECT_EQ(sOut,
            "XML Parsing error inside file 'ide0:\\L.XML'.\nError: First Tag not found\nAt line 1, column 66.\n"
            "First Tag should be 'display'.\n"
            "XML Parsing error inside file 'ide0:\\NONE.XML'.\nError: File not found\nAt line 0, column 0.\n");
}

TEST(XMLNodeParse, EveryCodeHasItsText) {
  EXPECT_STREQ(XMLNode::getError(eXMLErrorNone), "No error");
  EXPECT_STREQ(XMLNode::getError(eXMLErrorMissingEndTag), "Warning: Unmatched end tag");
  EXPECT_STREQ(XMLNode::getError(eXMLErrorFileNotFound), "Error: File not found");
  EXPECT_STREQ(XMLNode::getError(eXMLErrorBase64DecodeBufferTooSmall), "Error: Base64 decode output buffer is too small");
  // The codes end at 21, so 22 is the first value without a text and must still give a string.
  EXPECT_STREQ(XMLNode::getError(static_cast<XMLError>(22)), "Unknown");
}

}  // namespace
