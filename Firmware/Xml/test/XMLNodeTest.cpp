// The tree in memory: handles, queries and edits.
#include "XMLNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "XmlTestTree.h"

namespace {

using xmltest::Shape;

// A string for the forms that take over what the caller allocated.
char* Dup(const char* pc) {
  // The extra byte holds the terminator. Once the string is handed to a _WOSD function the test
  // must not free it.
  char* p = static_cast<char*>(malloc(strlen(pc) + 1));
  strcpy(p, pc);
  return p;
}

TEST(XMLNode, AChildAddedToTwoParentsEndsUnderTheSecond) {
  XMLNode first = XMLNode::createXMLTopNode("first");
  XMLNode second = XMLNode::createXMLTopNode("second");
  first.addText("before");
  XMLNode child = first.addChild("child");
  first.addText("after");
  second.addText("x");

  // A node has one parent at a time, so adding it elsewhere first takes it out of the old one. The
  // handles child and moved refer to the same node, which is why either may be used in the checks
  // below.
  XMLNode moved = second.addChild(child);
  EXPECT_EQ(Shape(first), "first('before','after')");
  EXPECT_EQ(first.positionOfText(1), 1) << "the first's order list no longer holds the child";
  EXPECT_EQ(first.positionOfChildNode(child), -1);
  EXPECT_EQ(Shape(second), "second('x',child)");
  EXPECT_EQ(std::string(child.getParentNode().getName()), "second");
  EXPECT_EQ(second.positionOfChildNode(moved), 1);

  // Moved again inside its parent, to the front.
  second.addChild(child, 0);
  // Moving inside one parent also removes before it inserts; otherwise the child would be listed
  // twice and the count below would be 2.
  EXPECT_EQ(Shape(second), "second(child,'x')");
  EXPECT_EQ(second.nChildNode(), 1);
}

// Putting a node below itself would close a ring that no walk from parent to child could leave.
// Each refused call returns the empty node and must leave the tree unchanged, which the final
// Shape confirms.
TEST(XMLNode, ANodeIsNeverPutUnderItselfOrItsOwnChildren) {
  XMLNode top = XMLNode::createXMLTopNode("top");
  XMLNode a = top.addChild("a");
  XMLNode b = a.addChild("b");
  EXPECT_TRUE(a.addChild(a).isEmpty());
  EXPECT_TRUE(b.addChild(top).isEmpty());
  EXPECT_TRUE(b.addChild(a).isEmpty());
  EXPECT_TRUE(top.addChild(XMLNode()).isEmpty());
  EXPECT_EQ(Shape(top), "top(a(b))");
}

TEST(XMLNode, DeletingAnElementKeepsTheOrderOfTheOthers) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addText("a");
  n.addChild("child");
  n.addText("b");
  n.addClear("c");
  // An index counts within one kind, a position counts over texts, children and clears together.
  // Taking out 'a' at position 0 therefore moves the child to 0, 'b' to 1 and the clear to 2,
  // while 'b' also becomes text 0.
  n.deleteText(0);
  EXPECT_EQ(Shape(n), "n(child,'b',{<![CDATA[|c|]]>})");
  EXPECT_STREQ(n.getText(0), "b");
  EXPECT_EQ(n.positionOfChildNode(0), 0);
  EXPECT_EQ(n.positionOfText(0), 1);
  EXPECT_EQ(n.positionOfClear(0), 2);

  // The pointer returned by getText identifies the text to delete, so it has to be fetched before
  // the call and is of no use after it.
  const char* pcB = n.getText(0);
  n.deleteText(pcB);
  n.deleteClear(static_cast<XMLClear*>(nullptr));  // none means clear 0
  EXPECT_EQ(Shape(n), "n(child)");
  EXPECT_EQ(n.nText(), 0);
  EXPECT_EQ(n.positionOfText(0), -1);
}

TEST(XMLNode, InsertedElementsTakeTheirPlaceAmongTheirKind) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addText("t2");
  n.addChild("c2");
  n.addText("t1", 0);
  // The 0 says that c1 is no declaration and the 1 is its position. The order grows from t1,t2,c2
  // to t1,c1,t2,c2, and the clear at 2 then pushes t2 to position 3 and c2 to 4.
  n.addChild("c1", 0, 1);
  n.addClear("x", "<!--", "-->", 2);
  n.addText("t3", 99);  // outside the list: appended
  EXPECT_EQ(Shape(n), "n('t1',c1,{<!--|x|-->},'t2',c2,'t3')");
  // Indices follow the position and not the time of adding: t1 came after t2 but is text 0.
  EXPECT_STREQ(n.getText(0), "t1");
  EXPECT_STREQ(n.getText(1), "t2");
  EXPECT_STREQ(n.getChildNode(0).getName(), "c1");
  EXPECT_EQ(n.positionOfText(1), 3);
  EXPECT_EQ(n.positionOfText(50), 5) << "an index beyond the count means the last";
  EXPECT_EQ(n.positionOfChildNode("c2"), 4);
}

TEST(XMLNode, SearchesByNameAndAttributeReturnEveryMatchInTurn) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addChild("x").addAttribute("k", "1");
  n.addChild("y").addAttribute("k", "1");
  n.addChild("x");
  XMLNode x3 = n.addChild("x");
  x3.addAttribute("j", "0");
  x3.addAttribute("k", "1");
  n.addChild("X").addAttribute("k", "1");

  // The search starts at child i and leaves i one past the match, so the same variable carries the
  // loop on. The x elements are children 0, 2 and 3, which gives "1 3 4 ".
  int i = 0;
  std::string sSeen;
  for (XMLNode c = n.getChildNode("x", &i); !c.isEmpty(); c = n.getChildNode("x", &i))
    sSeen += std::to_string(i) + " ";
  EXPECT_EQ(sSeen, "1 3 4 ");
  EXPECT_EQ(n.nChildNode("x"), 3);
  // The second argument here counts only the children named x, so 2 means the third x, child 3 of
  // n. It has no children itself, hence -1.
  EXPECT_EQ(n.getChildNode("x", 2).positionOfChildNode(0), -1);
  EXPECT_EQ(n.positionOfChildNode(n.getChildNode("x", 2)), 3);
  EXPECT_TRUE(n.getChildNode("x", 3).isEmpty());

  i = 0;
  sSeen.clear();
  for (XMLNode c = n.getChildNodeWithAttribute("x", "k", "1", &i); !c.isEmpty();
       c = n.getChildNodeWithAttribute("x", "k", "1", &i))
    sSeen += std::to_string(i) + " ";
  EXPECT_EQ(sSeen, "1 4 ") << "no match skipped, the capital X not one";
  i = 0;
  // A null value accepts any value of the attribute. The match is child 3, so i ends at 4.
  EXPECT_FALSE(n.getChildNodeWithAttribute("x", "j", nullptr, &i).isEmpty());
  EXPECT_EQ(i, 4);
  EXPECT_TRUE(n.getChildNodeWithAttribute("x", "k", "2").isEmpty());
}

TEST(XMLNode, AttributesAreFoundUpdatedAndDeletedByNameIndexOrRecord) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addAttribute("a", "1");
  n.addAttribute("b", "2");
  n.addAttribute("a", "3");
  int i = 0;
  // With a pointer the search resumes behind the last match and returns null once the name occurs
  // no more.
  EXPECT_STREQ(n.getAttribute("a", &i), "1");
  EXPECT_STREQ(n.getAttribute("a", &i), "3");
  EXPECT_EQ(n.getAttribute("a", &i), nullptr);
  // With a plain number the index counts only attributes of that name: the second "a" holds 3,
  // though it is attribute 2 of the element.
  EXPECT_STREQ(n.getAttribute("a", 1), "3");
  EXPECT_TRUE(n.isAttributeSet("b"));
  EXPECT_FALSE(n.isAttributeSet("B"));

  struct Case {
    const char* pcWhat;
    void (*pfEdit)(XMLNode&);
    const char* pcShape;
  };
  const Case aCases[] = {
      {"value by index", [](XMLNode& x) { x.updateAttribute("9", nullptr, 1); }, "n[a=1,b=9,a=3]"},
      {"value and name by index", [](XMLNode& x) { x.updateAttribute("9", "c", 1); }, "n[a=1,c=9,a=3]"},
      {"index outside, with a name: added", [](XMLNode& x) { x.updateAttribute("9", "d", 7); }, "n[a=1,b=2,a=3,d=9]"},
      {"index outside, no name: nothing", [](XMLNode& x) { x.updateAttribute("9", nullptr, 7); }, "n[a=1,b=2,a=3]"},
      {"by old name: the first", [](XMLNode& x) { x.updateAttribute("9", nullptr, "a"); }, "n[a=9,b=2,a=3]"},
      {"old name missing: added under the new", [](XMLNode& x) { x.updateAttribute("9", "e", "z"); },
       "n[a=1,b=2,a=3,e=9]"},
      {"old name missing, no new name: added under the old", [](XMLNode& x) { x.updateAttribute("9", nullptr, "z"); },
       "n[a=1,b=2,a=3,z=9]"},
      {"by record", [](XMLNode& x) {
         // The old record is matched by its name; its value may stay null.
         XMLAttribute aNew = {"f", "9"}, aOld = {"b", nullptr};
         x.updateAttribute(&aNew, &aOld);
       }, "n[a=1,f=9,a=3]"},
      {"by record onto itself", [](XMLNode& x) {
         // The new record is the stored one itself, so its strings must not be released before
         // they have been taken over.
         XMLAttribute* p = x.updateAttribute("2", nullptr, 1);
         x.updateAttribute(p, p);
       }, "n[a=1,b=2,a=3]"},
      {"delete by index", [](XMLNode& x) { x.deleteAttribute(0); }, "n[b=2,a=3]"},
      {"delete by name: the first", [](XMLNode& x) { x.deleteAttribute("a"); }, "n[b=2,a=3]"},
      {"delete by record", [](XMLNode& x) {
         XMLAttribute a = {"b", nullptr};
         x.deleteAttribute(&a);
       }, "n[a=1,a=3]"},
      {"delete what is not there", [](XMLNode& x) { x.deleteAttribute("q"); }, "n[a=1,b=2,a=3]"},
  };
  for (const Case& c : aCases) {
    // Every case starts from a fresh n[a=1,b=2,a=3], so the edits cannot affect one another.
    XMLNode x = XMLNode::createXMLTopNode("n");
    x.addAttribute("a", "1");
    x.addAttribute("b", "2");
    x.addAttribute("a", "3");
    c.pfEdit(x);
    EXPECT_EQ(Shape(x), c.pcShape) << c.pcWhat;
  }
  XMLNode x = XMLNode::createXMLTopNode("n");
  x.addAttribute("a", "1");
  x.deleteAttribute("a");
  EXPECT_EQ(x.nAttribute(), 0);
  // After the last attribute has gone, an index outside the list gives a record with null members.
  EXPECT_EQ(x.getAttribute(0).lpszName, nullptr);
}

TEST(XMLNode, TextsAndClearsAreUpdatedByIndexOrByTheirOwnString) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  // addText returns the tree's own copy, and that address is what the lookups by string compare.
  const char* pcA = n.addText("a");
  n.addText("b");
  XMLClear* pClear = n.addClear("c");
  const std::string sCopy = "a";
  EXPECT_EQ(n.positionOfText(sCopy.c_str()), -1) << "found by the string itself, not an equal text";
  EXPECT_EQ(n.positionOfText(pcA), 0);

  n.updateText("A", pcA);
  n.updateText("B", 1);
  // There are only texts 0 and 1, so index 5 adds a text at the end. Clear index 3 below does the
  // same, as there is just one clear.
  n.updateText("new", 5);
  n.updateClear("C", pClear->lpszValue);
  n.updateClear("D", 3);
  EXPECT_EQ(Shape(n), "n('A','B',{<![CDATA[|C|]]>},'new',{<![CDATA[|D|]]>})");
  // Only the value is given. The null tags leave the stored ones in place, so the clear keeps its
  // CDATA brackets.
  XMLClear cNew = {"E", nullptr, nullptr};
  // This copy still holds the address of the old value, which is how the clear is found for the
  // update and why the same copy finds nothing afterwards.
  XMLClear cOld = n.getClear(1);
  n.updateClear(&cNew, &cOld);
  EXPECT_STREQ(n.getClear(1).lpszValue, "E");
  EXPECT_EQ(n.positionOfClear(&cOld), -1) << "the old value object is gone";
  XMLClear cNow = n.getClear(1);
  EXPECT_EQ(n.positionOfClear(&cNow), 4);

  // The forms that take over the caller's strings.
  n.updateText_WOSD(Dup("a2"), 0);
  n.addText_WOSD(Dup("w"));
  n.updateName_WOSD(Dup("m"));
  n.addAttribute_WOSD(Dup("k"), Dup("v"));
  // Only the value is handed over. The two tags are literals and must never be freed.
  n.addClear_WOSD(Dup("!"), "<!--", "-->");
  EXPECT_EQ(Shape(n), "m[k=v]('a2','B',{<![CDATA[|C|]]>},'new',{<![CDATA[|E|]]>},'w',{<!--|!|-->})");
}

TEST(XMLNode, EnumContentsGivesAttributesFirstThenTheOrder) {
  XMLNode n = XMLNode::createXMLTopNode("n");
  n.addAttribute("a", "1");
  n.addText("t");
  n.addChild("c");
  n.addClear("x");
  // The count takes in the one attribute as well as the text, the child and the clear. Index 0 is
  // therefore the attribute, 1 to 3 follow the order of the contents, and 4 lies past the end.
  EXPECT_EQ(n.nElement(), 4);
  const XMLElementType aWant[] = {eNodeAttribute, eNodeText, eNodeChild, eNodeClear, eNodeNULL};
  for (int i = 0; i < 5; i++) EXPECT_EQ(n.enumContents(i).etype, aWant[i]) << i;
  EXPECT_STREQ(n.enumContents(0).attrib.lpszValue, "1");
  EXPECT_STREQ(n.enumContents(1).text, "t");
  EXPECT_STREQ(n.enumContents(2).child.getName(), "c");
  EXPECT_STREQ(n.enumContents(3).clear.lpszValue, "x");
  EXPECT_EQ(n.enumContents(-1).etype, eNodeNULL);
}

TEST(XMLNode, TheEmptyNodeAnswersEmptyAndTakesNoEdits) {
  // A default handle refers to no node. Reads through it give null, 0, -1 or another empty node,
  // and edits are refused without creating anything.
  XMLNode e;
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(e.getName(), nullptr);
  EXPECT_EQ(e.nElement(), 0);
  EXPECT_TRUE(e.getChildNode(0).isEmpty());
  EXPECT_TRUE(e.getChildNode("x").isEmpty());
  EXPECT_TRUE(e.getParentNode().isEmpty());
  EXPECT_EQ(e.getText(), nullptr);
  EXPECT_EQ(e.getClear().lpszValue, nullptr);
  EXPECT_EQ(e.getAttribute("x"), nullptr);
  EXPECT_EQ(e.enumContents(0).etype, eNodeNULL);
  EXPECT_EQ(e.positionOfText(), -1);
  EXPECT_TRUE(e.addChild("c").isEmpty());
  EXPECT_EQ(e.addText("t"), nullptr);
  EXPECT_EQ(e.addClear("c"), nullptr);
  EXPECT_EQ(e.addAttribute("a", "1"), nullptr);
  EXPECT_EQ(e.updateName("n"), nullptr);
  // The string belongs to the callee even when the edit is refused: the test keeps no pointer with
  // which it could free it.
  EXPECT_EQ(e.updateText_WOSD(Dup("t")), nullptr);
  EXPECT_EQ(e.updateAttribute_WOSD(Dup("v"), Dup("n"), 0), nullptr);
  e.deleteText();
  e.deleteClear();
  e.deleteAttribute();
  EXPECT_TRUE(e.isEmpty());
  EXPECT_TRUE(XMLNode::emptyXMLNode.isEmpty());
}

// Run under the sanitizer build, this shows the tree freed once and the
// kept child's memory still valid.
TEST(XMLNode, TheLastHandleOfATopNodeFreesTheTreeAndAKeptChildLivesOn) {
  XMLNode kept;
  XMLNode keptText;
  {
    XMLNode top = XMLNode::createXMLTopNode("top");
    XMLNode middle = top.addChild("middle");
    middle.addChild("leaf").addText("deep");
    top.addChild("other").addChild("gone");
    // This handle alone keeps middle and its leaf alive once the block has ended; other and gone
    // have no such handle and go with top.
    kept = middle;
    XMLNode copy = top;
    // The old tree had two handles, top and copy. Dropping one must not free it, so middle still
    // finds its parent on the next line.
    copy = XMLNode::createXMLTopNode("replaced");  // one handle of the tree released
    EXPECT_STREQ(kept.getParentNode().getName(), "top");
  }
  // Both handles of the tree are gone here, and middle has become a top node of its own.
  EXPECT_TRUE(kept.getParentNode().isEmpty());
  EXPECT_EQ(Shape(kept), "middle(leaf('deep'))");
  XMLNode leaf = kept.getChildNode(0);
  // The same happens one level down: leaf outlives middle and keeps its text.
  kept = XMLNode();
  EXPECT_TRUE(leaf.getParentNode().isEmpty());
  EXPECT_STREQ(leaf.getText(), "deep");
  const XMLNode& same = leaf;
  // leaf is by now the only handle of its node, so releasing the old node before taking the new
  // one would free what is being assigned.
  leaf = same;  // assignment to itself keeps the node
  EXPECT_STREQ(leaf.getName(), "leaf");
}

TEST(XMLNode, ATreeOfAnyDepthIsWrittenAndFreedWithoutRecursion) {
  // Deep enough that one stack frame per level would overflow the stack.
  constexpr int kLevels = 300000;
  // The text lives outside the block, so the tree has already been freed when it is checked.
  std::string sDeep;
  {
    XMLNode top = XMLNode::createXMLTopNode("d");
    XMLNode x = top;
    // x only steps down; top holds the whole chain alive. Counting top there are 300000 levels.
    for (int i = 1; i < kLevels; i++) x = x.addChild("d");
    x.addText("end");
    int lSize = 0;
    char* pc = top.createXMLString(0, &lSize);
    ASSERT_NE(pc, nullptr);
    sDeep.assign(pc, static_cast<size_t>(lSize));
    free_XMLDLL(pc);
  }
  // Each level writes <d> and </d>, 7 characters, and the innermost adds the 3 of "end": 2100003
  // in all.
  EXPECT_EQ(sDeep.size(), static_cast<size_t>(kLevels) * 7 + 3);
  // The opening tags fill the first 900000 characters, so the last of them starts 3 before that.
  EXPECT_EQ(sDeep.substr(static_cast<size_t>(kLevels) * 3 - 3, 10), "<d>end</d>");
}

TEST(XMLNode, TheVersionAndTheClearTagTableAreTheModulesOwn) {
  EXPECT_STREQ(XMLNode::getVersion(), "v2.23");
  const ALLXMLClearTag* p = XMLNode::getClearTagTable();
  const char* aOpen[] = {"<![CDATA[", "<!DOCTYPE", "<PRE>", "<Script>", "<!--"};
  for (const char* pc : aOpen) {
    // The table ends with a null opening tag. Stopping here keeps p from running past a table
    // shorter than expected.
    ASSERT_NE(p->lpszOpen, nullptr);
    EXPECT_STREQ(p->lpszOpen, pc);
    EXPECT_EQ(p->openTagLen, static_cast<int>(strlen(pc)));
    p++;
  }
  EXPECT_EQ(p->lpszOpen, nullptr);
}

}  // namespace
