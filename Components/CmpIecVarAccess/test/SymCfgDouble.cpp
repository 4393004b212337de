#include "SymCfgDouble.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CmpIecVarAccess.h"
#include "TestCM.h"

namespace symcfg {

namespace {

typedef void (*Fn)(void*);
uint32_t A32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <class T>
T* P(uint32_t a) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(a));
}

}  // namespace

struct Cfg::Inst {
  uint32_t itf = 0;     // the reference of the plain kinds
  uint32_t base = 0;    // the base reference
  uint32_t itf72 = 0, itf79 = 0, itf51 = 0;
  Cfg* self = nullptr;
  uint32_t table[25] = {};
  uint32_t t72[27] = {}, t79[13] = {}, t51[25] = {}, tBase[6] = {};
};

namespace {

Cfg* Of(void* p) { return P<Cfg::Inst>(static_cast<uint32_t*>(p)[0])->self; }
uint32_t& W(void* p, int i) { return static_cast<uint32_t*>(p)[i]; }
const Node* N(Cfg* c, uint32_t h) { return h >= 1 && h <= c->nodes.size() ? &c->nodes[h - 1] : nullptr; }
void Res(uint32_t a, RTS_RESULT r) {
  if (a != 0) *P<RTS_RESULT>(a) = r;
}

uint32_t FindPath(Cfg* c, const std::string& path) {
  uint32_t h = 1;
  size_t at = 0;
  bool first = true;
  while (at <= path.size()) {
    size_t dot = path.find('.', at);
    std::string part = path.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (!(first && part == c->nodes[0].name)) {
      uint32_t k = c->nodes[h - 1].child;
      while (k != 0 && c->nodes[k - 1].name != part) k = c->nodes[k - 1].next;
      if (k == 0) return 0;
      h = k;
    }
    first = false;
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return h == 1 ? 0 : h;
}

void AppendVariable(void* p) {
  Of(p)->calls.push_back("append " + std::to_string(W(p, 1)));
  W(p, 2) = N(Of(p), W(p, 1)) ? ERR_OK : ERR_FAILED;
}
void RemoveVariable(void* p) {
  Of(p)->calls.push_back("remove " + std::to_string(W(p, 1)));
  W(p, 2) = N(Of(p), W(p, 1)) ? ERR_OK : ERR_FAILED;
}
void Begin(void* p) {
  Of(p)->calls.push_back("begin");
  W(p, 2) = ERR_OK;
}
void End(void* p) {
  Of(p)->calls.push_back("end");
  W(p, 1) = ERR_OK;
}
void BrowseGetRoot(void* p) {
  Res(W(p, 1), ERR_OK);
  W(p, 2) = 1;
}
void Link(void* p, uint32_t Node::*field) {
  const Node* n = N(Of(p), W(p, 1));
  uint32_t h = n != nullptr ? n->*field : 0;
  Res(W(p, 2), h != 0 ? ERR_OK : ERR_FAILED);
  W(p, 3) = h;
}
void BrowseDown(void* p) { Link(p, &Node::child); }
void BrowseUp(void* p) { Link(p, &Node::parent); }
void BrowseGetNext(void* p) { Link(p, &Node::next); }
template <class F>
void Field(void* p, F f) {
  const Node* n = N(Of(p), W(p, 1));
  Res(W(p, 2), n != nullptr ? ERR_OK : ERR_FAILED);
  W(p, 3) = n != nullptr ? f(n) : 0;
}
void GetAccessRights(void* p) { Field(p, [](const Node* n) { return n->rights; }); }
void GetAddress(void* p) { Field(p, [](const Node* n) { return A32(n->addr); }); }
void GetNodeName(void* p) { Field(p, [](const Node* n) { return A32(n->name.c_str()); }); }
void GetNodeType(void* p) { Field(p, [](const Node* n) { return n->kind; }); }
void GetSize(void* p) { Field(p, [](const Node* n) { return n->size; }); }
void GetSwapSize(void* p) { Field(p, [](const Node* n) { return n->size; }); }
void GetTypeClass(void* p) { Field(p, [](const Node* n) { return n->cls; }); }
void GetTypeNode(void* p) { Field(p, [](const Node*) { return 0x77u; }); }
void GetSize2(void* p) {
  const Node* n = N(Of(p), W(p, 1));
  bool ok = n != nullptr && W(p, 2) <= n->size;
  Res(W(p, 3), ok ? ERR_OK : ERR_FAILED);
  W(p, 4) = ok ? n->size - W(p, 2) : 0;
}
void GetNode(void* p) {
  std::string name = P<char>(W(p, 1));
  Of(p)->asked.push_back(name);
  uint32_t h = FindPath(Of(p), name);
  Res(W(p, 3), h != 0 ? ERR_OK : ERR_FAILED);
  W(p, 4) = h;
}
void GetNodeFullPath(void* p) {
  Res(W(p, 4), ERR_FAILED);
  W(p, 5) = 0;
}
void GetTypeDesc(void* p) {
  Cfg* c = Of(p);
  bool ok = c->typeDesc[0] != 0 && W(p, 2) != 0;
  if (ok) memcpy(P<uint8_t>(W(p, 2)), c->typeDesc, sizeof(c->typeDesc));
  W(p, 3) = ok ? ERR_OK : ERR_FAILED;
}
void GetValue(void* p) {
  const Node* n = N(Of(p), W(p, 1));
  uint32_t off = W(p, 3), size = W(p, 4);
  if (n == nullptr || n->addr == nullptr || off >= n->size || W(p, 2) == 0) {
    Res(W(p, 5), ERR_FAILED);
    W(p, 6) = 0;
    return;
  }
  if (size > n->size - off) size = n->size - off;
  memcpy(P<uint8_t>(W(p, 2)), n->addr + off, size);
  Res(W(p, 5), ERR_OK);
  W(p, 6) = size;
}
void SetValue(void* p) {
  const Node* n = N(Of(p), W(p, 1));
  uint32_t off = W(p, 3), size = W(p, 4);
  RTS_RESULT r = ERR_FAILED;
  if (n != nullptr && n->addr != nullptr && (n->rights & 2) && off + size <= n->size) {
    memcpy(n->addr + off, P<uint8_t>(W(p, 2)), size);
    r = ERR_OK;
  }
  Res(W(p, 5), r);
  W(p, 6) = static_cast<uint32_t>(r);
}
void Reverse(uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n / 2; i++) std::swap(b[i], b[n - 1 - i]);
}
void Swap(void* p) {
  Res(W(p, 5), ERR_OK);
  if (W(p, 4) & 0xFF) Reverse(P<uint8_t>(W(p, 2)), W(p, 3));
}
void Swap2(void* p) {
  const Node* n = N(Of(p), W(p, 1));
  Res(W(p, 5), ERR_OK);
  if (n != nullptr && (W(p, 4) & 0xFF)) Reverse(P<uint8_t>(W(p, 2)), n->size - W(p, 3));
}
// "<variable>.<bit>" names one bit of a variable.
void GetNode3(void* p) {
  std::string name = P<char>(W(p, 1));
  Cfg* c = Of(p);
  c->asked.push_back(name);
  auto* info = P<VariableInformationStruct>(W(p, 2));
  uint32_t h = FindPath(c, name);
  size_t dot = name.rfind('.');
  if (h == 0 && dot != std::string::npos && name.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
    h = FindPath(c, name.substr(0, dot));
    if (h != 0) {
      info->usFlags |= VARINFO_FLAG_BIT;
      info->byBit = static_cast<uint8_t>(std::stoi(name.substr(dot + 1)));
    }
  }
  Res(W(p, 3), h != 0 ? ERR_OK : ERR_FAILED);
  W(p, 4) = h;
}
void GetTypeClass3(void* p) {
  const Node* n = N(Of(p), W(p, 1));
  Res(W(p, 3), n != nullptr ? ERR_OK : ERR_FAILED);
  W(p, 4) = n != nullptr ? n->cls : 0;
}
void GetSize3(void* p) {
  const Node* n = N(Of(p), W(p, 1));
  auto* info = P<VariableInformationStruct>(W(p, 2));
  Res(W(p, 3), n != nullptr ? ERR_OK : ERR_FAILED);
  W(p, 4) = n == nullptr ? 0 : (info->usFlags & VARINFO_FLAG_BIT) ? 1 : n->size;
}
void Query(void* p) {
  Cfg::Inst* i = P<Cfg::Inst>(W(p, 0));
  uint32_t ref = 0;
  switch (W(p, 1)) {
    case 72:
      ref = i->self->bRefuse72 ? 0 : A32(&i->itf72);
      break;
    case 79:
      ref = i->self->bNoExt ? 0 : A32(&i->itf79);
      break;
    case 51:
      ref = A32(&i->itf51);
      break;
    default:
      break;
  }
  Res(W(p, 2), ref != 0 ? ERR_OK : 12);
  W(p, 3) = ref;
}

// The full table in its order; null: the configuration lacks the method.
const Fn k72[26] = {AppendVariable, Begin,       BrowseDown,    BrowseGetNext, BrowseGetRoot,   BrowseUp,
                    End,            GetAccessRights, GetAddress, nullptr,       GetNode,         GetNodeFullPath,
                    GetNodeName,    GetNodeType, GetSize,       GetSize2,      GetSwapSize,     GetTypeClass,
                    GetTypeDesc,    GetTypeNode, nullptr,       GetValue,      RemoveVariable,  SetValue,
                    Swap,           Swap2};
const Fn k79[12] = {nullptr, nullptr, GetNode3, nullptr, nullptr, GetSize3,
                    GetTypeClass3, nullptr, nullptr, nullptr, nullptr, nullptr};
// Which methods of the full table the plain tables hold, in their order.
const std::vector<int> kSlots18 = {1, 3, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 17, 18, 22, 23, 24, 25};
const std::vector<int> kSlots22 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 24, 25};
const std::vector<int> kSlots24 = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                   14, 15, 16, 17, 18, 19, 20, 22, 23, 24, 25, 26};

// One cell per method function, shared by every instance.
uint32_t g_cells[64];
int g_nCells = 0;
uint32_t Cell(Fn f) {
  if (f == nullptr) return 0;
  for (int i = 0; i < g_nCells; i++)
    if (g_cells[i] == A32(reinterpret_cast<void*>(f))) return A32(&g_cells[i]);
  g_cells[g_nCells] = A32(reinterpret_cast<void*>(f));
  return A32(&g_cells[g_nCells++]);
}

}  // namespace

Cfg::Cfg(const std::string& root, Kind k) : inst(new Inst), kind(k) {
  inst->self = this;
  Node r;
  r.name = root;
  r.kind = VARACC_NODE_STRUCT;
  nodes.push_back(r);
  const std::vector<int>& slots = k == kPlain18 ? kSlots18 : k == kPlain22 ? kSlots22 : kSlots24;
  inst->table[0] = static_cast<uint32_t>(offsetof(Inst, itf));
  for (size_t i = 0; i < slots.size(); i++) inst->table[i + 1] = Cell(k72[slots[i] - 1]);
  inst->itf = A32(inst->table);
  inst->t72[0] = static_cast<uint32_t>(offsetof(Inst, itf72));
  for (int i = 0; i < 26; i++) inst->t72[i + 1] = Cell(k72[i]);
  inst->itf72 = A32(inst->t72);
  inst->t79[0] = static_cast<uint32_t>(offsetof(Inst, itf79));
  for (int i = 0; i < 12; i++) inst->t79[i + 1] = Cell(k79[i]);
  inst->itf79 = A32(inst->t79);
  inst->t51[0] = static_cast<uint32_t>(offsetof(Inst, itf51));
  for (size_t i = 0; i < kSlots24.size(); i++) inst->t51[i + 1] = Cell(k72[kSlots24[i] - 1]);
  inst->itf51 = A32(inst->t51);
  inst->tBase[0] = static_cast<uint32_t>(offsetof(Inst, base));
  inst->tBase[5] = Cell(Query);
  inst->base = A32(inst->tBase);
}

Cfg::~Cfg() { delete inst; }

static uint32_t Add(Cfg* c, uint32_t parent, Node n) {
  if (parent == 0) parent = 1;
  n.parent = parent;
  c->nodes.push_back(n);
  uint32_t h = static_cast<uint32_t>(c->nodes.size());
  Node& p = c->nodes[parent - 1];
  if (p.child == 0) {
    p.child = h;
  } else {
    uint32_t k = p.child;
    while (c->nodes[k - 1].next != 0) k = c->nodes[k - 1].next;
    c->nodes[k - 1].next = h;
  }
  return h;
}

uint32_t Cfg::Struct(uint32_t parent, const std::string& name) {
  Node n;
  n.name = name;
  n.kind = VARACC_NODE_STRUCT;
  n.cls = 28;
  return Add(this, parent, n);
}

uint32_t Cfg::Var(uint32_t parent, const std::string& name, uint32_t cls, uint32_t size, void* addr, uint32_t rights) {
  Node n;
  n.name = name;
  n.kind = VARACC_NODE_VARIABLE;
  n.cls = cls;
  n.size = size;
  n.addr = static_cast<uint8_t*>(addr);
  n.rights = rights;
  return Add(this, parent, n);
}

uint32_t Cfg::Ref() const { return kind == kBase ? A32(&inst->base) : A32(&inst->itf); }

void* Export(const char* pszName) {
  return reinterpret_cast<void*>(testcm::Export(CMPID_CmpIecVarAccess, pszName));
}

uint32_t Cfg::Register(RTS_RESULT* pResult) {
  static const char* const kNames[] = {"iecvaraccregisterinstance", "iecvaraccregisterinstance2",
                                       "iecvaraccregisterinstance3", "iecvaraccregisterinstancebase"};
  RTS_RESULT r = ERR_FAILED;
  iecvaraccregisterinstance_struct s{};
  s.ulItf = Ref();
  s.pResult.set(&r);
  auto* pf = reinterpret_cast<void (*)(iecvaraccregisterinstance_struct*)>(Export(kNames[kind]));
  EXPECT_NE(nullptr, pf);
  if (pf != nullptr) pf(&s);
  if (pResult != nullptr) *pResult = r;
  return s.ulReturn;
}

RTS_RESULT Cfg::Unregister(uint32_t h) {
  iecvaraccunregisterinstance_struct s{h, ERR_FAILED};
  auto* pf = reinterpret_cast<void (*)(iecvaraccunregisterinstance_struct*)>(Export("iecvaraccunregisterinstance"));
  if (pf != nullptr) pf(&s);
  return static_cast<RTS_RESULT>(s.ulReturn);
}

}  // namespace symcfg
