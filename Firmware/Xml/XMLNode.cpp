/*
 * Keeps an XML tree as reference-counted records that several XMLNode handles can share. Children,
 * texts and clears lie in one array per kind, and the list pOrder records how they are mixed;
 * attributes stand outside that list. AddOrdered and RemoveOrdered change an array and the list
 * together, and the public edits reach them through XMLNodeBuilder or directly. A parent's slot
 * counts as a reference to the child, while the child's link to its parent does not. Release frees
 * a record once its count reaches zero and goes on to the children that nobody else holds.
 */
#include "XMLNode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SysMem.h"
#include "XMLNodeBuilder.h"

// Failing queries return copies of these three, so they have to stay empty.
XMLNode XMLNode::emptyXMLNode;
XMLClear XMLNode::emptyXMLClear = {nullptr, nullptr, nullptr};
XMLAttribute XMLNode::emptyXMLAttribute = {nullptr, nullptr};

// An edit grows an array by one entry and skips the heap look of OutsideFits; a parse grows by 50
// entries, the order list by 150, and takes the look.
const XMLNodeBuilder::S_Growth XMLNodeBuilder::kEdit = {1, 1, false};
const XMLNodeBuilder::S_Growth XMLNodeBuilder::kParse = {50, 150, true};

namespace {

using Data = XMLNode::XMLNodeDataTag;
using B = XMLNodeBuilder;

// An entry of pOrder is index * 4 + kind, so a kind has to lie within 0 to 3. enumContents casts
// it straight back to XMLElementType.
constexpr int kChild = eNodeChild;
constexpr int kText = eNodeText;
constexpr int kClear = eNodeClear;

// Process-wide, as the texts of every clear point into it.
ALLXMLClearTag s_aClearTags[] = {{"<![CDATA[", 9, "]]>"},     {"<!DOCTYPE", 9, ">"}, {"<PRE>", 5, "</PRE>"},
                                 {"<Script>", 8, "</Script>"}, {"<!--", 4, "-->"},    {nullptr, 0, nullptr}};

// Between two looks at the heap a parse takes at most this much, far less
// than the reserve the look keeps free.
constexpr size_t kCheckBytes = size_t(1) << 20;
// Bytes granted since the last look at the heap, summed over the callers of OutsideFits.
std::atomic<size_t> s_ulUnchecked{0};

// Small requests pass on the running sum alone. With 1048000 bytes counted, a request for 600
// reaches 1048600, above the 1048576 of kCheckBytes: the sum restarts and the heap is asked. The
// question is for at least kCheckBytes, which covers the small requests that follow unasked.
bool OutsideFits(size_t ul) {
  if (ul < kCheckBytes && s_ulUnchecked.fetch_add(ul, std::memory_order_relaxed) + ul < kCheckBytes) return true;
  s_ulUnchecked.store(0, std::memory_order_relaxed);
  return SysMemOutsideSizeFits(ul > kCheckBytes ? ul : kCheckBytes);
}

// Null matches nothing, not even another null, so a lookup by a null name fails and a node without
// a name is not found by name. Case counts.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

// Room for entry n of the array; the capacity is n rounded up to the step.
template <class T>
bool Room(T*& p, int n, int lStep, bool bOutside) {
  // With step 50 memory is requested at n = 0, 50, 100 and so on. In between the spare room is
  // taken for granted, which holds just for an array grown with this same step from empty. Step 1
  // requests every time and therefore suits an array of whatever history.
  if (n % lStep != 0) return true;
  void* pNew = B::Realloc(static_cast<void*>(p), static_cast<size_t>(n + lStep) * sizeof(T), bOutside);
  // A failed realloc leaves the old block valid, so p and its entries stay as they were.
  if (pNew == nullptr) return false;
  p = static_cast<T*>(pNew);
  return true;
}

// An entry of the kind at pos (appended outside the list): the new
// element's index within its kind, the later ones of the kind renumbered.
int InsertOrder(Data* d, int lKind, int lCount, int pos) {
  // Example: a text put at pos 1 of child 0, text 0, child 1. No text stands before pos, so the
  // new one gets index 0; the old text 0 becomes text 1, and the list reads child 0, text 0, text
  // 1, child 1.
  const int lTotal = B::Ordered(d);
  if (pos < 0 || pos >= lTotal) {
    d->pOrder[lTotal] = lCount * 4 + lKind;
    return lCount;
  }
  int lIndex = 0;
  for (int k = 0; k < pos; k++)
    if (B::OrderKind(d->pOrder[k]) == lKind) lIndex++;
  // Adding 4 raises the index by one and leaves the kind alone. This has to come before the
  // memmove, while pos still addresses the old entries.
  for (int k = pos; k < lTotal; k++)
    if (B::OrderKind(d->pOrder[k]) == lKind) d->pOrder[k] += 4;
  memmove(d->pOrder + pos + 1, d->pOrder + pos, static_cast<size_t>(lTotal - pos) * sizeof(int));
  d->pOrder[pos] = lIndex * 4 + lKind;
  return lIndex;
}

// Makes room in the array and in pOrder for one element and returns its slot, or null with the
// contents unchanged. The slot still holds stale bytes, which the caller has to overwrite without
// reading them.
template <class T>
T* AddOrdered(Data* d, T*& pArray, int& rCount, int lKind, int pos, const B::S_Growth& g) {
  // Both allocations come before the first change. If the second fails, the array merely has room
  // to spare, and array and list still agree.
  if (!Room(pArray, rCount, g.lStep, g.bOutside) || !Room(d->pOrder, B::Ordered(d), g.lOrderStep, g.bOutside))
    return nullptr;
  const int i = InsertOrder(d, lKind, rCount, pos);
  // Handles in pChild move as plain bytes: no constructor or destructor runs, so no reference
  // count changes.
  memmove(static_cast<void*>(pArray + i + 1), static_cast<void*>(pArray + i),
          static_cast<size_t>(rCount - i) * sizeof(T));
  rCount++;
  return pArray + i;
}

// Takes element i of its kind out of the array and the order list; the
// later ones move down. Its strings are the caller's to free.
template <class T>
void RemoveOrdered(Data* d, T*& pArray, int& rCount, int lKind, int i) {
  // Read before rCount goes down, as rCount is one of the counts behind it.
  int lTotal = B::Ordered(d);
  int k = 0;
  while (k < lTotal && d->pOrder[k] != i * 4 + lKind) k++;
  if (k < lTotal) {
    memmove(d->pOrder + k, d->pOrder + k + 1, static_cast<size_t>(lTotal - k - 1) * sizeof(int));
    lTotal--;
  }
  // Removing text 0 from child 0, text 0, child 1, text 1 leaves child 0, child 1, text 0: the
  // entry goes, and the later text moves down by one index.
  for (k = 0; k < lTotal; k++)
    if (B::OrderKind(d->pOrder[k]) == lKind && B::OrderIndex(d->pOrder[k]) > i) d->pOrder[k] -= 4;
  memmove(static_cast<void*>(pArray + i), static_cast<void*>(pArray + i + 1),
          static_cast<size_t>(rCount - i - 1) * sizeof(T));
  // An empty array is kept as a null pointer, from which Room's realloc starts afresh.
  if (--rCount == 0) {
    free(static_cast<void*>(pArray));
    pArray = nullptr;
  }
  if (lTotal == 0) {
    free(d->pOrder);
    d->pOrder = nullptr;
  }
}

// Cuts the array to n entries. If realloc fails, the larger block simply stays in use. Zero
// entries are freed by hand, since realloc to size 0 is no dependable way to free.
template <class T>
void ShrinkArray(T*& p, int n) {
  if (n == 0) {
    free(static_cast<void*>(p));
    p = nullptr;
    return;
  }
  void* pNew = realloc(static_cast<void*>(p), static_cast<size_t>(n) * sizeof(T));
  if (pNew != nullptr) p = static_cast<T*>(pNew);
}

// Compares records, not handles, because many handles can stand for one record.
int ChildIndex(const Data* pParent, const Data* pChild) {
  for (int i = 0; i < pParent->nChild; i++)
    if (B::DataOf(pParent->pChild[i]) == pChild) return i;
  return -1;
}

// Out of the parent's children and order list; the parent's reference
// goes with the caller.
void Unlink(Data* pChild) {
  Data* pParent = pChild->pParent;
  pChild->pParent = nullptr;
  if (pParent == nullptr) return;
  const int i = ChildIndex(pParent, pChild);
  // The slot is dropped without running the handle's destructor. The reference it stood for is
  // still counted, so the caller has to take it off.
  if (i >= 0) RemoveOrdered(pParent, pParent->pChild, pParent->nChild, kChild, i);
}

// Frees what the record owns, but not the record itself. The opening and closing strings of a
// clear are left alone, as the node holds just pointers to them. The child array goes without
// destructors, so Release must have settled the children's counts before.
void FreeStrings(Data* p) {
  free(p->lpszName);
  for (int i = 0; i < p->nText; i++) free(p->pText[i]);
  for (int i = 0; i < p->nClear; i++) free(const_cast<char*>(p->pClear[i].lpszValue));
  for (int i = 0; i < p->nAttribute; i++) {
    free(const_cast<char*>(p->pAttribute[i].lpszName));
    free(const_cast<char*>(p->pAttribute[i].lpszValue));
  }
  free(static_cast<void*>(p->pChild));
  free(p->pText);
  free(p->pClear);
  free(p->pAttribute);
  free(p->pOrder);
}

// Index i counted from the end when beyond the count; -1 without any.
int Clamp(int i, int n) {
  // With three texts, index 7 gives 2, the last one, and index -5 gives 0. The -1 for an empty
  // kind passes through OrderPosition as not found.
  if (n <= 0) return -1;
  if (i < 0) return 0;
  return i < n ? i : n - 1;
}

// Compares addresses, not characters: the caller has to pass the pointer that getText or addText
// returned. An equal text stored elsewhere is not found.
int FindText(const Data* d, const char* lpszValue) {
  if (d == nullptr || lpszValue == nullptr) return -1;
  for (int i = 0; i < d->nText; i++)
    if (d->pText[i] == lpszValue) return i;
  return -1;
}

// By address as in FindText, so a copied XMLClear still finds its original through the shared
// lpszValue.
int FindClear(const Data* d, const char* lpszValue) {
  if (d == nullptr || lpszValue == nullptr) return -1;
  for (int i = 0; i < d->nClear; i++)
    if (d->pClear[i].lpszValue == lpszValue) return i;
  return -1;
}

// By content, unlike texts and clears. Of several attributes with the same name the first is
// found.
int FindAttribute(const Data* d, const char* lpszName) {
  if (d == nullptr) return -1;
  for (int i = 0; i < d->nAttribute; i++)
    if (Same(d->pAttribute[i].lpszName, lpszName)) return i;
  return -1;
}

}  // namespace

// ---- storage ------------------------------------------------------------

const ALLXMLClearTag& XMLNodeBuilder::ClearRow(E_ClearRow e) { return s_aClearTags[e]; }

// Zero bytes are raised to one, so that null means failure and nothing else.
void* XMLNodeBuilder::Alloc(size_t ulBytes, bool bOutside) {
  if (ulBytes == 0) ulBytes = 1;
  if (bOutside && !OutsideFits(ulBytes)) return nullptr;
  return malloc(ulBytes);
}

void* XMLNodeBuilder::Realloc(void* p, size_t ulBytes, bool bOutside) {
  if (ulBytes == 0) ulBytes = 1;
  if (bOutside && !OutsideFits(ulBytes)) return nullptr;
  return realloc(p, ulBytes);
}

// Takes n characters, which need no terminator of their own, and adds one. The result is to be
// released with free.
char* XMLNodeBuilder::Copy(const char* pc, size_t n, bool bOutside) {
  if (pc == nullptr) return nullptr;
  char* pcNew = static_cast<char*>(Alloc(n + 1, bOutside));
  if (pcNew == nullptr) return nullptr;
  memcpy(pcNew, pc, n);
  pcNew[n] = '\0';
  return pcNew;
}

char* XMLNodeBuilder::Copy(const char* pc) { return pc != nullptr ? Copy(pc, strlen(pc), false) : nullptr; }

// The zeroed record is a valid empty node: null arrays with counts of 0. It keeps pcName itself,
// not a copy, and its first reference belongs to whoever asked for it.
XMLNodeBuilder::Data* XMLNodeBuilder::NewData(char* pcName, char isDeclaration, bool bOutside) {
  Data* p = static_cast<Data*>(Alloc(sizeof(Data), bOutside));
  if (p == nullptr) return nullptr;
  memset(static_cast<void*>(p), 0, sizeof(Data));
  p->lpszName = pcName;
  p->isDeclaration = isDeclaration;
  p->ref_count = 1;
  return p;
}

// Drops one reference; null is allowed. A child in a tree still has its parent's reference, so
// letting go of a handle to it frees nothing.
void XMLNodeBuilder::Release(Data* p) {
  if (p == nullptr || --p->ref_count > 0) return;
  Unlink(p);
  // Without recursion, however deep the tree: the nodes still to free
  // are listed through their parent links, which they no longer need.
  Data* pTodo = p;
  // Example: a root has children A and B, and a handle to B exists elsewhere. A's count falls to 0
  // and A joins the list; B keeps count 1 and becomes a top node with no parent. The next list
  // entry is read before q is freed.
  while (pTodo != nullptr) {
    Data* q = pTodo;
    pTodo = q->pParent;
    for (int i = 0; i < q->nChild; i++) {
      Data* c = q->pChild[i].d;
      c->pParent = nullptr;
      if (--c->ref_count == 0) {
        c->pParent = pTodo;
        pTodo = c;
      }
    }
    FreeStrings(q);
    free(q);
  }
}

// Makes an empty child at pos and returns its record without a further reference. On failure
// pcName remains the caller's to free.
XMLNodeBuilder::Data* XMLNodeBuilder::AddChild(Data* d, char* pcName, char isDeclaration, int pos,
                                               const S_Growth& g) {
  Data* c = NewData(pcName, isDeclaration, g.bOutside);
  if (c == nullptr) return nullptr;
  XMLNode* pSlot = AddOrdered(d, d->pChild, d->nChild, kChild, pos, g);
  if (pSlot == nullptr) {
    free(c);
    return nullptr;
  }
  // The parent's reference is the one the data was made with.
  new (static_cast<void*>(pSlot)) XMLNode();
  // Set directly, since an assignment between handles would count a second reference.
  pSlot->d = c;
  c->pParent = d;
  return c;
}

// Returns the slot, not the text. The slot address goes stale with the next change to the array,
// while the string it points to stays put. On null the caller still owns pcText.
char* const* XMLNodeBuilder::AddText(Data* d, char* pcText, int pos, const S_Growth& g) {
  char** pSlot = AddOrdered(d, d->pText, d->nText, kText, pos, g);
  if (pSlot != nullptr) *pSlot = pcText;
  return pSlot;
}

// Stores pcOpen and pcClose as given, without a copy, so those strings have to outlive the node.
XMLClear* XMLNodeBuilder::AddClear(Data* d, char* pcValue, const char* pcOpen, const char* pcClose, int pos,
                                   const S_Growth& g) {
  XMLClear* pSlot = AddOrdered(d, d->pClear, d->nClear, kClear, pos, g);
  if (pSlot != nullptr) *pSlot = {pcValue, pcOpen, pcClose};
  return pSlot;
}

// Attributes go to the end of their array and get no entry in pOrder. A name that is already
// present is not looked for, so duplicates are possible.
XMLAttribute* XMLNodeBuilder::AddAttribute(Data* d, char* pcName, char* pcValue, const S_Growth& g) {
  if (!Room(d->pAttribute, d->nAttribute, g.lStep, g.bOutside)) return nullptr;
  XMLAttribute* p = d->pAttribute + d->nAttribute++;
  *p = {pcName, pcValue};
  return p;
}

// Gives spare room back once a node has its contents. The capacity then equals the count, so
// Room's rounding no longer holds for a step above 1.
void XMLNodeBuilder::Shrink(Data* d) {
  ShrinkArray(d->pChild, d->nChild);
  ShrinkArray(d->pText, d->nText);
  ShrinkArray(d->pClear, d->nClear);
  ShrinkArray(d->pAttribute, d->nAttribute);
  ShrinkArray(d->pOrder, Ordered(d));
}

// The place among children, texts and clears together, attributes not counted. It has the same
// meaning as the pos argument of the add methods. Negative indexes are let in so that a failed
// Find needs no test of its own.
int XMLNodeBuilder::OrderPosition(const Data* d, int lIndex, int lKind) {
  if (d == nullptr || lIndex < 0) return -1;
  const int lEntry = lIndex * 4 + lKind;
  const int lTotal = Ordered(d);
  for (int k = 0; k < lTotal; k++)
    if (d->pOrder[k] == lEntry) return k;
  return -1;
}

// ---- handles ------------------------------------------------------------

XMLNode::XMLNode(const XMLNode& x) : d(x.d) {
  if (d != nullptr) d->ref_count++;
}

// Adds a reference of its own; a record fresh from NewData is put into d directly instead.
XMLNode::XMLNode(XMLNodeDataTag* p) : d(p) {
  if (d != nullptr) d->ref_count++;
}

XMLNode& XMLNode::operator=(const XMLNode& x) {
  // Counted up before the release: on self-assignment with a count of 1, the other order would
  // free the record and then keep it.
  if (x.d != nullptr) x.d->ref_count++;
  B::Release(d);
  d = x.d;
  return *this;
}

XMLNode::~XMLNode() { B::Release(d); }

const char* XMLNode::getVersion() { return "v2.23"; }

// Hands out the live table, not a copy; a row of nulls ends it.
ALLXMLClearTag* XMLNode::getClearTagTable() { return s_aClearTags; }

// ---- queries ------------------------------------------------------------

const char* XMLNode::getName() const { return d != nullptr ? d->lpszName : nullptr; }
int XMLNode::nChildNode() const { return d != nullptr ? d->nChild : 0; }
int XMLNode::nText() const { return d != nullptr ? d->nText : 0; }
int XMLNode::nClear() const { return d != nullptr ? d->nClear : 0; }
int XMLNode::nAttribute() const { return d != nullptr ? d->nAttribute : 0; }
int XMLNode::nElement() const { return d != nullptr ? d->nChild + d->nText + d->nClear + d->nAttribute : 0; }
int XMLNode::isDeclaration() const { return d != nullptr ? d->isDeclaration : 0; }
int XMLNode::isEmpty() const { return d == nullptr; }

// The handle returned keeps the parent alive. The child alone does not: when the parent is freed,
// Release clears the link and this gives an empty node.
XMLNode XMLNode::getParentNode() const {
  return d != nullptr && d->pParent != nullptr ? XMLNode(d->pParent) : emptyXMLNode;
}

int XMLNode::nChildNode(const char* name) const {
  if (d == nullptr) return 0;
  int n = 0;
  for (int i = 0; i < d->nChild; i++)
    if (Same(d->pChild[i].d->lpszName, name)) n++;
  return n;
}

XMLNode XMLNode::getChildNode(int i) const {
  return d != nullptr && i >= 0 && i < d->nChild ? d->pChild[i] : emptyXMLNode;
}

// Walks through children of one name: *i is where the search starts and is left one past the hit.
// With children a, b, a the search for a finds index 0 and sets 1, then finds index 2 and sets 3.
// A miss leaves *i unchanged.
XMLNode XMLNode::getChildNode(const char* name, int* i) const {
  if (d == nullptr) return emptyXMLNode;
  for (int j = i != nullptr && *i > 0 ? *i : 0; j < d->nChild; j++) {
    if (Same(d->pChild[j].d->lpszName, name)) {
      if (i != nullptr) *i = j + 1;
      return d->pChild[j];
    }
  }
  return emptyXMLNode;
}

XMLNode XMLNode::getChildNode(const char* name, int j) const {
  if (d == nullptr || j < 0) return emptyXMLNode;
  // j counts down on matching names alone, because && skips the decrement otherwise: j = 1 among
  // a, b, a gives index 2.
  for (int i = 0; i < d->nChild; i++)
    if (Same(d->pChild[i].d->lpszName, name) && j-- == 0) return d->pChild[i];
  return emptyXMLNode;
}

// Resumes through *i like getChildNode. A null attributeValue accepts whatever value the attribute
// has, even none, whereas a null tagName or attributeName matches nothing.
XMLNode XMLNode::getChildNodeWithAttribute(const char* tagName, const char* attributeName,
                                           const char* attributeValue, int* i) const {
  if (d == nullptr) return emptyXMLNode;
  for (int j = i != nullptr && *i > 0 ? *i : 0; j < d->nChild; j++) {
    const Data* c = d->pChild[j].d;
    if (!Same(c->lpszName, tagName)) continue;
    for (int k = 0; k < c->nAttribute; k++) {
      const XMLAttribute& a = c->pAttribute[k];
      if (Same(a.lpszName, attributeName) && (attributeValue == nullptr || Same(a.lpszValue, attributeValue))) {
        if (i != nullptr) *i = j + 1;
        return d->pChild[j];
      }
    }
  }
  return emptyXMLNode;
}

const char* XMLNode::getText(int i) const {
  return d != nullptr && i >= 0 && i < d->nText ? d->pText[i] : nullptr;
}

XMLClear XMLNode::getClear(int i) const {
  return d != nullptr && i >= 0 && i < d->nClear ? d->pClear[i] : emptyXMLClear;
}

XMLAttribute XMLNode::getAttribute(int i) const {
  return d != nullptr && i >= 0 && i < d->nAttribute ? d->pAttribute[i] : emptyXMLAttribute;
}

const char* XMLNode::getAttributeName(int i) const { return getAttribute(i).lpszName; }
const char* XMLNode::getAttributeValue(int i) const { return getAttribute(i).lpszValue; }

// Returns null both for a missing attribute and for one stored without a value; isAttributeSet
// tells them apart.
const char* XMLNode::getAttribute(const char* name, int* i) const {
  if (d == nullptr) return nullptr;
  for (int j = i != nullptr && *i > 0 ? *i : 0; j < d->nAttribute; j++) {
    if (Same(d->pAttribute[j].lpszName, name)) {
      if (i != nullptr) *i = j + 1;
      return d->pAttribute[j].lpszValue;
    }
  }
  return nullptr;
}

const char* XMLNode::getAttribute(const char* name, int j) const {
  if (d == nullptr || j < 0) return nullptr;
  for (int i = 0; i < d->nAttribute; i++)
    if (Same(d->pAttribute[i].lpszName, name) && j-- == 0) return d->pAttribute[i].lpszValue;
  return nullptr;
}

char XMLNode::isAttributeSet(const char* name) const { return FindAttribute(d, name) >= 0 ? 1 : 0; }

// Numbers the attributes first, then the rest in pOrder's sequence. With 2 attributes, i = 3 means
// entry 1 of pOrder, so these numbers exceed the positionOf results by nAttribute. An index
// outside the contents gives eNodeNULL.
XMLContentEntry XMLNode::enumContents(int i) const {
  XMLContentEntry e = {eNodeNULL, emptyXMLNode, emptyXMLAttribute, nullptr, emptyXMLClear};
  if (d == nullptr || i < 0) return e;
  if (i < d->nAttribute) {
    e.etype = eNodeAttribute;
    e.attrib = d->pAttribute[i];
    return e;
  }
  i -= d->nAttribute;
  if (i >= B::Ordered(d)) return e;
  const int lIndex = B::OrderIndex(d->pOrder[i]);
  e.etype = static_cast<XMLElementType>(B::OrderKind(d->pOrder[i]));
  switch (e.etype) {
    case eNodeChild:
      e.child = d->pChild[lIndex];
      break;
    case eNodeText:
      e.text = d->pText[lIndex];
      break;
    case eNodeClear:
      e.clear = d->pClear[lIndex];
      break;
    default:
      break;
  }
  return e;
}

int XMLNode::positionOfText(int i) const {
  return d != nullptr ? B::OrderPosition(d, Clamp(i, d->nText), kText) : -1;
}

int XMLNode::positionOfText(const char* lpszValue) const { return B::OrderPosition(d, FindText(d, lpszValue), kText); }

int XMLNode::positionOfClear(int i) const {
  return d != nullptr ? B::OrderPosition(d, Clamp(i, d->nClear), kClear) : -1;
}

int XMLNode::positionOfClear(const char* lpszValue) const {
  return B::OrderPosition(d, FindClear(d, lpszValue), kClear);
}

// The literal 0 selects the int overload, so a null pointer asks for the first clear.
int XMLNode::positionOfClear(XMLClear* a) const {
  return a != nullptr ? positionOfClear(a->lpszValue) : positionOfClear(0);
}

int XMLNode::positionOfChildNode(int i) const {
  return d != nullptr ? B::OrderPosition(d, Clamp(i, d->nChild), kChild) : -1;
}

// Finds x by its record; a node of equal name and contents is a different one and gives -1.
int XMLNode::positionOfChildNode(XMLNode x) const {
  if (d == nullptr || x.d == nullptr) return -1;
  return B::OrderPosition(d, ChildIndex(d, x.d), kChild);
}

int XMLNode::positionOfChildNode(const char* name, int i) const {
  if (d == nullptr || i < 0) return -1;
  for (int j = 0; j < d->nChild; j++)
    if (Same(d->pChild[j].d->lpszName, name) && i-- == 0) return B::OrderPosition(d, j, kChild);
  return -1;
}

// ---- edits --------------------------------------------------------------

XMLNode XMLNode::createXMLTopNode(const char* lpszName, char isDeclaration) {
  return createXMLTopNode_WOSD(B::Copy(lpszName), isDeclaration);
}

// The _WOSD methods take over the strings themselves instead of copying them. These must come from
// malloc, because they are later released with free.
XMLNode XMLNode::createXMLTopNode_WOSD(char* lpszName, char isDeclaration) {
  XMLNode x;
  x.d = B::NewData(lpszName, isDeclaration, false);
  return x;
}

XMLNode XMLNode::addChild(const char* lpszName, char isDeclaration, int pos) {
  return d != nullptr ? addChild_WOSD(B::Copy(lpszName), isDeclaration, pos) : emptyXMLNode;
}

XMLNode XMLNode::addChild_WOSD(char* lpszName, char isDeclaration, int pos) {
  Data* c = d != nullptr ? B::AddChild(d, lpszName, isDeclaration, pos, B::kEdit) : nullptr;
  if (c == nullptr) {
    // The string was handed over, so it is freed here when no node takes it.
    free(lpszName);
    return emptyXMLNode;
  }
  // A second reference beside the parent's: the child stays in the tree when the caller drops this
  // handle.
  return XMLNode(c);
}

// Adds the node itself, not a copy, and takes it away from a former parent first. Within one
// parent, pos therefore refers to the list without the node: moving A in A, B, C to pos 2 finds B,
// C left and appends, giving B, C, A.
XMLNode XMLNode::addChild(XMLNode nodeToAdd, int pos) {
  if (d == nullptr || nodeToAdd.d == nullptr) return emptyXMLNode;
  // A node put under itself or under one of its own children would hold
  // itself: a tree without end that is never freed.
  for (const Data* p = d; p != nullptr; p = p->pParent)
    if (p == nodeToAdd.d) return emptyXMLNode;
  Data* c = nodeToAdd.d;
  if (c->pParent != nullptr) {
    // nodeToAdd's own reference keeps the node while it moves.
    Unlink(c);
    c->ref_count--;
  }
  XMLNode* pSlot = AddOrdered(d, d->pChild, d->nChild, kChild, pos, B::kEdit);
  if (pSlot == nullptr) return emptyXMLNode;
  // This handle counts the new parent's reference, in place of the old parent's taken off above.
  new (static_cast<void*>(pSlot)) XMLNode(c);
  c->pParent = d;
  return nodeToAdd;
}

const char* XMLNode::addText(const char* lpszValue, int pos) {
  return d != nullptr && lpszValue != nullptr ? addText_WOSD(B::Copy(lpszValue), pos) : nullptr;
}

// The pointer returned is the stored string itself, which updateText, deleteText and
// positionOfText accept as the key. It is valid until that text is replaced or deleted or the node
// is freed.
const char* XMLNode::addText_WOSD(char* lpszValue, int pos) {
  char* const* p = d != nullptr && lpszValue != nullptr ? B::AddText(d, lpszValue, pos, B::kEdit) : nullptr;
  if (p == nullptr) {
    free(lpszValue);
    return nullptr;
  }
  return *p;
}

XMLClear* XMLNode::addClear(const char* lpszValue, const char* lpszOpen, const char* lpszClose, int pos) {
  return d != nullptr ? addClear_WOSD(B::Copy(lpszValue), lpszOpen, lpszClose, pos) : nullptr;
}

// Just lpszValue is taken over. Opening and closing strings stay the caller's property and default
// to the CDATA pair one by one.
XMLClear* XMLNode::addClear_WOSD(char* lpszValue, const char* lpszOpen, const char* lpszClose, int pos) {
  const ALLXMLClearTag& cdata = B::ClearRow(B::kCData);
  XMLClear* p = d != nullptr ? B::AddClear(d, lpszValue, lpszOpen != nullptr ? lpszOpen : cdata.lpszOpen,
                                           lpszClose != nullptr ? lpszClose : cdata.lpszClose, pos, B::kEdit)
                             : nullptr;
  if (p == nullptr) free(lpszValue);
  return p;
}

XMLAttribute* XMLNode::addAttribute(const char* lpszName, const char* lpszValue) {
  return d != nullptr ? addAttribute_WOSD(B::Copy(lpszName), B::Copy(lpszValue)) : nullptr;
}

// Takes over both strings, also on failure, when they are freed here. The result points into the
// array and goes stale when attributes are added or removed.
XMLAttribute* XMLNode::addAttribute_WOSD(char* lpszName, char* lpszValue) {
  XMLAttribute* p = d != nullptr ? B::AddAttribute(d, lpszName, lpszValue, B::kEdit) : nullptr;
  if (p == nullptr) {
    free(lpszName);
    free(lpszValue);
  }
  return p;
}

// The copy is made before the old name is freed, so the node's own current name can be passed.
const char* XMLNode::updateName(const char* lpszName) {
  return d != nullptr ? updateName_WOSD(B::Copy(lpszName)) : nullptr;
}

const char* XMLNode::updateName_WOSD(char* lpszName) {
  if (d == nullptr) {
    free(lpszName);
    return nullptr;
  }
  free(d->lpszName);
  d->lpszName = lpszName;
  return lpszName;
}

XMLAttribute* XMLNode::updateAttribute(XMLAttribute* newAttribute, XMLAttribute* oldAttribute) {
  if (newAttribute == nullptr || oldAttribute == nullptr) return nullptr;
  // Value before name here, the reverse of addAttribute; both are strings, so the compiler does
  // not notice a swap. Of the old attribute just the name matters.
  return updateAttribute(newAttribute->lpszValue, newAttribute->lpszName, oldAttribute->lpszName);
}

XMLAttribute* XMLNode::updateAttribute(const char* lpszNewValue, const char* lpszNewName, int i) {
  return d != nullptr ? updateAttribute_WOSD(B::Copy(lpszNewValue), B::Copy(lpszNewName), i) : nullptr;
}

XMLAttribute* XMLNode::updateAttribute(const char* lpszNewValue, const char* lpszNewName,
                                       const char* lpszOldName) {
  return d != nullptr ? updateAttribute_WOSD(B::Copy(lpszNewValue), B::Copy(lpszNewName), lpszOldName) : nullptr;
}

XMLAttribute* XMLNode::updateAttribute_WOSD(XMLAttribute* newAttribute, XMLAttribute* oldAttribute) {
  if (newAttribute == nullptr || oldAttribute == nullptr) return nullptr;
  return updateAttribute_WOSD(const_cast<char*>(newAttribute->lpszValue), const_cast<char*>(newAttribute->lpszName),
                              oldAttribute->lpszName);
}

// Replaces attribute i and owns both strings from here on. An index outside the list adds a new
// attribute if there is a name for it; otherwise both strings are freed.
XMLAttribute* XMLNode::updateAttribute_WOSD(char* lpszNewValue, char* lpszNewName, int i) {
  if (d == nullptr || i < 0 || i >= d->nAttribute) {
    if (d != nullptr && lpszNewName != nullptr) return addAttribute_WOSD(lpszNewName, lpszNewValue);
    free(lpszNewValue);
    free(lpszNewName);
    return nullptr;
  }
  XMLAttribute* p = d->pAttribute + i;
  free(const_cast<char*>(p->lpszValue));
  p->lpszValue = lpszNewValue;
  // Without a new name the attribute keeps its old one and just the value changes.
  if (lpszNewName != nullptr) {
    free(const_cast<char*>(p->lpszName));
    p->lpszName = lpszNewName;
  }
  return p;
}

// Replaces the first attribute called lpszOldName or, if there is none, adds one. The added one
// takes the new name or, failing that, a copy of the old name, as lpszOldName stays the caller's.
XMLAttribute* XMLNode::updateAttribute_WOSD(char* lpszNewValue, char* lpszNewName, const char* lpszOldName) {
  const int i = FindAttribute(d, lpszOldName);
  if (i >= 0) return updateAttribute_WOSD(lpszNewValue, lpszNewName, i);
  if (d == nullptr || (lpszNewName == nullptr && lpszOldName == nullptr)) {
    free(lpszNewValue);
    free(lpszNewName);
    return nullptr;
  }
  return addAttribute_WOSD(lpszNewName != nullptr ? lpszNewName : B::Copy(lpszOldName), lpszNewValue);
}

const char* XMLNode::updateText(const char* lpszNewValue, int i) {
  return d != nullptr && lpszNewValue != nullptr ? updateText_WOSD(B::Copy(lpszNewValue), i) : nullptr;
}

const char* XMLNode::updateText(const char* lpszNewValue, const char* lpszOldValue) {
  return d != nullptr && lpszNewValue != nullptr ? updateText_WOSD(B::Copy(lpszNewValue), lpszOldValue) : nullptr;
}

const char* XMLNode::updateText_WOSD(char* lpszNewValue, int i) {
  // An index outside the list appends the text instead. A null text leaves the node as it is and
  // returns null.
  if (d == nullptr || lpszNewValue == nullptr || i < 0 || i >= d->nText) return addText_WOSD(lpszNewValue);
  free(d->pText[i]);
  d->pText[i] = lpszNewValue;
  return lpszNewValue;
}

const char* XMLNode::updateText_WOSD(char* lpszNewValue, const char* lpszOldValue) {
  const int i = FindText(d, lpszOldValue);
  return i >= 0 ? updateText_WOSD(lpszNewValue, i) : addText_WOSD(lpszNewValue);
}

XMLClear* XMLNode::updateClear(const char* lpszNewContent, int i) {
  return d != nullptr ? updateClear_WOSD(B::Copy(lpszNewContent), i) : nullptr;
}

XMLClear* XMLNode::updateClear(const char* lpszNewValue, const char* lpszOldValue) {
  return d != nullptr ? updateClear_WOSD(B::Copy(lpszNewValue), lpszOldValue) : nullptr;
}

XMLClear* XMLNode::updateClear(XMLClear* newP, XMLClear* oldP) {
  if (newP == nullptr) return nullptr;
  // Just the value is passed on: a replaced clear keeps its own opening and closing strings, and
  // an added one gets the CDATA pair. A null oldP matches no clear and so adds.
  return updateClear(newP->lpszValue, oldP != nullptr ? oldP->lpszValue : nullptr);
}

// Replaces the value in place, so the clear keeps its position among the contents; an index
// outside the list appends.
XMLClear* XMLNode::updateClear_WOSD(char* lpszNewContent, int i) {
  if (d == nullptr || i < 0 || i >= d->nClear) return addClear_WOSD(lpszNewContent);
  XMLClear* p = d->pClear + i;
  free(const_cast<char*>(p->lpszValue));
  p->lpszValue = lpszNewContent;
  return p;
}

XMLClear* XMLNode::updateClear_WOSD(char* lpszNewValue, const char* lpszOldValue) {
  const int i = FindClear(d, lpszOldValue);
  return i >= 0 ? updateClear_WOSD(lpszNewValue, i) : addClear_WOSD(lpszNewValue);
}

// Takes over newP's value string, which the caller must not free afterwards; the XMLClear struct
// itself stays the caller's.
XMLClear* XMLNode::updateClear_WOSD(XMLClear* newP, XMLClear* oldP) {
  if (newP == nullptr) return nullptr;
  return updateClear_WOSD(const_cast<char*>(newP->lpszValue), oldP != nullptr ? oldP->lpszValue : nullptr);
}

// Later attributes move down by one index, so a loop that deletes several should run from the end.
// The order list has no attribute entries to correct.
void XMLNode::deleteAttribute(int i) {
  if (d == nullptr || i < 0 || i >= d->nAttribute) return;
  free(const_cast<char*>(d->pAttribute[i].lpszName));
  free(const_cast<char*>(d->pAttribute[i].lpszValue));
  memmove(d->pAttribute + i, d->pAttribute + i + 1, static_cast<size_t>(d->nAttribute - i - 1) * sizeof(XMLAttribute));
  if (--d->nAttribute == 0) {
    free(d->pAttribute);
    d->pAttribute = nullptr;
  }
}

// A name that is not found becomes -1, which the index version ignores.
void XMLNode::deleteAttribute(const char* lpszName) { deleteAttribute(FindAttribute(d, lpszName)); }

// Goes by name, not by address: with duplicate names the first one is deleted.
void XMLNode::deleteAttribute(XMLAttribute* anAttribute) {
  if (anAttribute != nullptr) deleteAttribute(anAttribute->lpszName);
}

void XMLNode::deleteText(int i) {
  if (d == nullptr || i < 0 || i >= d->nText) return;
  // Freed first, while pText[i] is still this text; RemoveOrdered then moves the later pointers
  // over it.
  free(d->pText[i]);
  RemoveOrdered(d, d->pText, d->nText, kText, i);
}

void XMLNode::deleteText(const char* lpszValue) { deleteText(FindText(d, lpszValue)); }

void XMLNode::deleteClear(int i) {
  if (d == nullptr || i < 0 || i >= d->nClear) return;
  free(const_cast<char*>(d->pClear[i].lpszValue));
  RemoveOrdered(d, d->pClear, d->nClear, kClear, i);
}

void XMLNode::deleteClear(const char* lpszValue) { deleteClear(FindClear(d, lpszValue)); }

// A null pointer deletes the first clear, just as positionOfClear finds it for null, whereas
// deleteAttribute does nothing for null.
void XMLNode::deleteClear(XMLClear* a) {
  if (a == nullptr)
    deleteClear(0);
  else
    deleteClear(a->lpszValue);
}
