#pragma once
// An XML document in memory: reference-counted node handles with
// attributes, texts and clear sections (CDATA, comments, DOCTYPE) kept in
// document order; read from text through expat and written back, with or
// without tab indentation. Names, attribute values and tags compare byte
// for byte. A tree belongs to one task at a time: the reference counts
// are not protected.
//
// Strings given to the plain forms of the edits are copied; the forms
// ending in _WOSD take over strings the caller allocated with malloc.

#include "XMLParserBase64Tool.h"

typedef struct XMLResults {
  XMLError error;
  int nLine;    // from 1; 0 for errors of the file itself
  int nColumn;  // from 1
} XMLResults;

typedef enum XMLElementType {
  eNodeChild = 0,
  eNodeAttribute = 1,
  eNodeText = 2,
  eNodeClear = 3,
  eNodeNULL = 4
} XMLElementType;

// The value is null for an attribute without "=" (only a declaration
// reads one back as such).
typedef struct XMLAttribute {
  const char* lpszName;
  const char* lpszValue;
} XMLAttribute;

// A raw section: the value is the tree's own; the tags are not copied
// (they point at the clear-tag table or at texts the caller keeps).
typedef struct XMLClear {
  const char* lpszValue;
  const char* lpszOpenTag;
  const char* lpszCloseTag;
} XMLClear;

// A row of the clear-tag table; the table ends with a row of nulls.
typedef struct ALLXMLClearTag {
  const char* lpszOpen;
  int openTagLen;
  const char* lpszClose;
} ALLXMLClearTag;

struct XMLContentEntry;

class XMLNode {
 public:
  struct XMLNodeDataTag {
    char* lpszName;  // null: the nameless document node
    int nChild;
    int nText;
    int nClear;
    int nAttribute;
    char isDeclaration;  // written as <?name ...?>
    XMLNodeDataTag* pParent;
    XMLNode* pChild;
    char** pText;
    XMLClear* pClear;
    XMLAttribute* pAttribute;
    int* pOrder;  // per child, text and clear in order: index * 4 + kind
    int ref_count;
  };
  typedef XMLNodeDataTag XMLNodeData;

  constexpr XMLNode() noexcept = default;
  XMLNode(const XMLNode& x);
  explicit XMLNode(XMLNodeDataTag* p);
  XMLNode& operator=(const XMLNode& x);
  ~XMLNode();

  static XMLNode emptyXMLNode;
  static XMLClear emptyXMLClear;
  static XMLAttribute emptyXMLAttribute;

  // ---- reading ----
  // The root of the text or file; the empty node on any error. With a tag
  // the element of that name is searched (error 13 when there is none).
  static XMLNode parseString(const char* lpszXML, const char* tag = nullptr, XMLResults* pResults = nullptr);
  // 12 when the file does not open or cannot be held in memory, 2 when it
  // is empty, 15 for UTF-16.
  static XMLNode parseFile(const char* filename, const char* tag = nullptr, XMLResults* pResults = nullptr);
  // As parseFile, with the UTF-8 mode guessed from the file's start; an
  // error is printed on the console and handed back.
  static XMLNode openFileHelper(const char* filename, const char* tag = nullptr, XMLResults* pResults = nullptr);
  static const char* getError(XMLError error);
  static const char* getVersion();
  // Process-wide: a leading byte-order mark skipped by parseFile, UTF-8
  // (else single bytes) in reading and writing, texts of white space
  // dropped and texts trimmed, indentation when writing.
  static void setGlobalOptions(char guessUnicodeChars = 1, char strictUTF8Parsing = 1, char dropWhiteSpace = 1);
  // 1 when the bytes read as UTF-8 (and, with the flag, their encoding
  // attribute does not name another encoding), else 0.
  static char guessUTF8ParsingParameterValue(const void* buffer, int bufLen, char useXMLEncodingAttribute = 1);
  static ALLXMLClearTag* getClearTagTable();

  // ---- writing ----
  // The tree as text in a new buffer (free_XMLDLL releases it), *pnSize
  // its length; null when the memory cannot be had.
  char* createXMLString(int nFormat = 1, int* pnSize = nullptr) const;
  // Written beside the file and put in its place in one step: on 16 or
  // 17 the file keeps what it held.
  XMLError writeToFile(const char* filename, const char* encoding = nullptr, char nFormat = 1) const;

  // ---- queries ----
  const char* getName() const;
  int nChildNode() const;
  int nChildNode(const char* name) const;
  int nText() const;
  int nClear() const;
  int nAttribute() const;
  int nElement() const;
  int isDeclaration() const;
  int isEmpty() const;
  XMLNode getParentNode() const;
  XMLNode getChildNode(int i = 0) const;
  // From *i on; *i is set past the found child.
  XMLNode getChildNode(const char* name, int* i = nullptr) const;
  XMLNode getChildNode(const char* name, int j) const;
  // With a value: the attribute must have it; without: only exist.
  XMLNode getChildNodeWithAttribute(const char* tagName, const char* attributeName,
                                    const char* attributeValue = nullptr, int* i = nullptr) const;
  const char* getText(int i = 0) const;
  XMLClear getClear(int i = 0) const;
  XMLAttribute getAttribute(int i = 0) const;
  const char* getAttributeName(int i = 0) const;
  const char* getAttributeValue(int i = 0) const;
  const char* getAttribute(const char* name, int* i = nullptr) const;
  const char* getAttribute(const char* name, int j) const;
  char isAttributeSet(const char* name) const;
  XMLContentEntry enumContents(int i) const;
  // Places in the order list; -1 when there is none.
  int positionOfText(int i = 0) const;
  int positionOfText(const char* lpszValue) const;  // that very string
  int positionOfClear(int i = 0) const;
  int positionOfClear(const char* lpszValue) const;
  int positionOfClear(XMLClear* a) const;
  int positionOfChildNode(int i = 0) const;
  int positionOfChildNode(XMLNode x) const;
  int positionOfChildNode(const char* name, int i = 0) const;

  // ---- edits ----
  // A position below 0 or past the ordered elements appends.
  static XMLNode createXMLTopNode(const char* lpszName, char isDeclaration = 0);
  static XMLNode createXMLTopNode_WOSD(char* lpszName, char isDeclaration = 0);
  XMLNode addChild(const char* lpszName, char isDeclaration = 0, int pos = -1);
  XMLNode addChild_WOSD(char* lpszName, char isDeclaration = 0, int pos = -1);
  // Moves the node here from its old parent; the empty node for the empty
  // node and for a node that holds this one.
  XMLNode addChild(XMLNode nodeToAdd, int pos = -1);
  XMLAttribute* addAttribute(const char* lpszName, const char* lpszValue);
  XMLAttribute* addAttribute_WOSD(char* lpszName, char* lpszValue);
  const char* addText(const char* lpszValue, int pos = -1);
  const char* addText_WOSD(char* lpszValue, int pos = -1);
  // Without tags a CDATA section.
  XMLClear* addClear(const char* lpszValue, const char* lpszOpen = nullptr, const char* lpszClose = nullptr,
                     int pos = -1);
  XMLClear* addClear_WOSD(char* lpszValue, const char* lpszOpen = nullptr, const char* lpszClose = nullptr,
                          int pos = -1);

  const char* updateName(const char* lpszName);
  const char* updateName_WOSD(char* lpszName);
  XMLAttribute* updateAttribute(XMLAttribute* newAttribute, XMLAttribute* oldAttribute);
  XMLAttribute* updateAttribute(const char* lpszNewValue, const char* lpszNewName = nullptr, int i = 0);
  XMLAttribute* updateAttribute(const char* lpszNewValue, const char* lpszNewName, const char* lpszOldName);
  XMLAttribute* updateAttribute_WOSD(XMLAttribute* newAttribute, XMLAttribute* oldAttribute);
  XMLAttribute* updateAttribute_WOSD(char* lpszNewValue, char* lpszNewName = nullptr, int i = 0);
  XMLAttribute* updateAttribute_WOSD(char* lpszNewValue, char* lpszNewName, const char* lpszOldName);
  const char* updateText(const char* lpszNewValue, int i = 0);
  const char* updateText(const char* lpszNewValue, const char* lpszOldValue);
  const char* updateText_WOSD(char* lpszNewValue, int i = 0);
  const char* updateText_WOSD(char* lpszNewValue, const char* lpszOldValue);
  XMLClear* updateClear(const char* lpszNewContent, int i = 0);
  XMLClear* updateClear(const char* lpszNewValue, const char* lpszOldValue);
  XMLClear* updateClear(XMLClear* newP, XMLClear* oldP);
  XMLClear* updateClear_WOSD(char* lpszNewContent, int i = 0);
  XMLClear* updateClear_WOSD(char* lpszNewValue, const char* lpszOldValue);
  XMLClear* updateClear_WOSD(XMLClear* newP, XMLClear* oldP);

  void deleteAttribute(int i = 0);
  void deleteAttribute(const char* lpszName);
  void deleteAttribute(XMLAttribute* anAttribute);
  void deleteText(int i = 0);
  void deleteText(const char* lpszValue);
  void deleteClear(int i = 0);
  void deleteClear(const char* lpszValue);
  void deleteClear(XMLClear* a);

 private:
  // The tree's storage and the parser's and writer's way into it.
  friend struct XMLNodeBuilder;

  XMLNodeDataTag* d = nullptr;
};

// One entry of a node: only the member of its kind is set.
struct XMLContentEntry {
  XMLElementType etype;
  XMLNode child;
  XMLAttribute attrib;
  const char* text;
  XMLClear clear;
};

// Entity encoding of the five characters & < > " and apostrophe.
// Into dest, which holds lengthXMLString(source) + 1 bytes.
char* toXMLString(char* dest, const char* source);
// Into a new buffer (free_XMLDLL), null when none can be had.
char* toXMLString(const char* source);
// Into *buffer of *size bytes, enlarged when needed; null when it cannot be.
char* toXMLStringFast(char** buffer, int* size, const char* source);
int lengthXMLString(const char* source);
void free_XMLDLL(void* t);
