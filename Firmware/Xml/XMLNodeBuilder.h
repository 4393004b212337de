#pragma once
// The storage of the XML tree, shared by its edits, the parser and the
// writer (not for other modules).
//
// The firmware's own edits grow an array by one entry and take their
// memory as any allocation does. A parse grows its open elements by 50
// entries (the order list by 150) and shrinks each to its size once it is
// complete; its sizes come from a text, so every allocation it makes is
// checked against the heap's reserve and refused instead of exhausting it.

#include <cstddef>

#include "XMLNode.h"

struct XMLNodeBuilder {
  using Data = XMLNode::XMLNodeDataTag;

  struct S_Growth {
    int lStep;
    int lOrderStep;
    bool bOutside;  // sizes from outside: checked allocations
  };
  static const S_Growth kEdit;
  static const S_Growth kParse;

  // The global options (setGlobalOptions), process-wide and unprotected.
  static char s_cGuessUnicodeChars;
  static char s_cStrictUTF8Parsing;
  static char s_cDropWhiteSpace;

  // The clear tags of the table rows: CDATA, DOCTYPE, PRE, Script, comment.
  enum E_ClearRow { kCData, kDocType, kPre, kScript, kComment };
  static const ALLXMLClearTag& ClearRow(E_ClearRow e);

  static void* Alloc(size_t ulBytes, bool bOutside);
  static void* Realloc(void* p, size_t ulBytes, bool bOutside);
  // A terminated copy of n bytes; null for a null text or refused memory.
  static char* Copy(const char* pc, size_t n, bool bOutside);
  static char* Copy(const char* pc);

  static Data* DataOf(const XMLNode& x) { return x.d; }
  // Node data (count 1) that takes over the name; null when refused.
  static Data* NewData(char* pcName, char isDeclaration, bool bOutside);
  // Lowers the count; the last reference frees the data and lets go of
  // its children, which lose their parent.
  static void Release(Data* p);

  // Add to d at the place pos of the order list (appended when outside
  // it) and take over the strings; null when memory was refused (the
  // strings are then still the caller's).
  static Data* AddChild(Data* d, char* pcName, char isDeclaration, int pos, const S_Growth& g);
  static char* const* AddText(Data* d, char* pcText, int pos, const S_Growth& g);
  static XMLClear* AddClear(Data* d, char* pcValue, const char* pcOpen, const char* pcClose, int pos,
                            const S_Growth& g);
  static XMLAttribute* AddAttribute(Data* d, char* pcName, char* pcValue, const S_Growth& g);
  // Every array of d down to its size.
  static void Shrink(Data* d);

  // Element of a kind by its order entry, and back.
  static int OrderKind(int lEntry) { return lEntry & 3; }
  static int OrderIndex(int lEntry) { return lEntry >> 2; }
  static int OrderPosition(const Data* d, int lIndex, int lKind);
  static int Ordered(const Data* d) { return d->nChild + d->nText + d->nClear; }
};
