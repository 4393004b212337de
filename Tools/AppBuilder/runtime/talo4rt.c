/* The fixed part of every application built by talo4-appbuild: its own
 * relocation, the few memory functions the compiler may call, the
 * symbol configuration's methods over the glue's node table, and helpers
 * of the property functions. */
#include "talo4rt.h"

/* ---- Relocation ------------------------------------------------------
 * The builder appends the table at talo4_reloc_table, behind the code:
 * u32 magic, u32 count, u32 link address of each of the ten areas, u32
 * mode, u32 patch count, then count entries {u32 offset in its area, u8
 * kind, u8 area, u8 target area, u8 1 when the area is kept}, the patches
 * {u32 offset, u8 kind, u8 area, u8 target area, u8 0, u32 linked value}
 * and room for the ten distances the copy of an online change uses. This
 * function runs before anything is relocated, so it must not hold a
 * single absolute address itself: the table is reached relative to the
 * instruction pointer, and the builder checks that no relocation falls
 * inside it.
 *
 * Mode 1 is an online change: the kept areas hold the running data, which
 * is already relocated; their pointers into the new code are the patches,
 * written by talo4_oc_copy while the application's tasks are held off. */
typedef struct {
  uint32_t pAreas;   /* the application's ten area pointers */
  uint32_t ulVersion;
  uint32_t pReloc;   /* the same array, or ten differences to the link addresses */
  uint32_t ulReserved;
} TALO4_RELOC_PARAMS;

__attribute__((section(".text.talo4_reloc"), used, noinline)) void talo4_relocate(TALO4_RELOC_PARAMS* p) {
  const uint32_t* t;
  __asm__("leaq talo4_reloc_table(%%rip), %0" : "=r"(t));
  if (t[0] != TALO4_RELOC_MAGIC) return;
  const uint32_t* pulArea = (const uint32_t*)(uintptr_t)p->pReloc;
  const uint32_t* pulBase = (const uint32_t*)(uintptr_t)p->pAreas;
  int bPointers = p->pReloc == p->pAreas;
  int32_t aDelta[TALO4_AREAS];
  uint32_t aBase[TALO4_AREAS];
  /* The places to patch are where the areas are now: code written back
   * from memory (a boot project of a running application) is already
   * relocated to the addresses its link table then names. */
  for (int i = 0; i < TALO4_AREAS; i++) {
    aDelta[i] = bPointers ? (int32_t)(pulArea[i] - t[2 + i]) : (int32_t)pulArea[i];
    aBase[i] = pulBase[i];
  }
  uint32_t ulMode = t[2 + TALO4_AREAS], ulPatches = t[3 + TALO4_AREAS];
  const uint32_t* e = t + 4 + TALO4_AREAS;
  int32_t* plKept = (int32_t*)(uintptr_t)(e + 2 * t[1] + 3 * ulPatches);
  for (int i = 0; i < TALO4_AREAS; i++) plKept[i] = aDelta[i];
  for (uint32_t k = 0; k < t[1]; k++, e += 2) {
    uint32_t ulKind = e[1] & 0xFF, ulArea = (e[1] >> 8) & 0xFF, ulTarget = (e[1] >> 16) & 0xFF;
    if (ulArea >= TALO4_AREAS || ulTarget >= TALO4_AREAS) continue;
    if (ulMode == TALO4_RELOC_ONLINE_CHANGE && (e[1] >> 24) != 0) continue;
    uint8_t* pLoc = (uint8_t*)(uintptr_t)(aBase[ulArea] + e[0]);
    if (ulKind == TALO4_REL_ABS32)
      *(uint32_t*)pLoc += (uint32_t)aDelta[ulTarget];
    else if (ulKind == TALO4_REL_ABS64)
      *(uint64_t*)pLoc += (uint64_t)(int64_t)aDelta[ulTarget];
    else if (ulKind == TALO4_REL_PC32)
      *(int32_t*)pLoc += aDelta[ulTarget] - aDelta[ulArea];
  }
}

/* The copy function of an online change: the kept areas' pointers into
 * the new code and data, from the distances the relocation noted. */
__attribute__((used, noinline)) void talo4_oc_copy(void* p) {
  (void)p;
  const uint32_t* t;
  __asm__("leaq talo4_reloc_table(%%rip), %0" : "=r"(t));
  if (t[0] != TALO4_RELOC_MAGIC) return;
  uint32_t ulPatches = t[3 + TALO4_AREAS];
  const uint32_t* e = t + 4 + TALO4_AREAS + 2 * t[1];
  const int32_t* plDelta = (const int32_t*)(e + 3 * ulPatches);
  for (uint32_t k = 0; k < ulPatches; k++, e += 3) {
    uint32_t ulKind = e[1] & 0xFF, ulArea = (e[1] >> 8) & 0xFF, ulTarget = (e[1] >> 16) & 0xFF;
    if (ulArea >= TALO4_AREAS || ulTarget >= TALO4_AREAS) continue;
    uint8_t* pLoc = (uint8_t*)(uintptr_t)(t[2 + ulArea] + (uint32_t)plDelta[ulArea] + e[0]);
    uint32_t ulValue = e[2] + (uint32_t)plDelta[ulTarget];
    if (ulKind == TALO4_REL_ABS32)
      *(volatile uint32_t*)pLoc = ulValue;
    else if (ulKind == TALO4_REL_ABS64)
      *(volatile uint64_t*)pLoc = ulValue;
  }
}

/* ---- Memory functions the compiler may call ---------------------------- */
void* memcpy(void* d, const void* s, size_t n) {
  uint8_t* pd = (uint8_t*)d;
  const uint8_t* ps = (const uint8_t*)s;
  while (n--) *pd++ = *ps++;
  return d;
}
void* memmove(void* d, const void* s, size_t n) {
  uint8_t* pd = (uint8_t*)d;
  const uint8_t* ps = (const uint8_t*)s;
  if (pd < ps) {
    while (n--) *pd++ = *ps++;
  } else {
    while (n--) pd[n] = ps[n];
  }
  return d;
}
void* memset(void* d, int c, size_t n) {
  uint8_t* pd = (uint8_t*)d;
  while (n--) *pd++ = (uint8_t)c;
  return d;
}
int memcmp(const void* a, const void* b, size_t n) {
  const uint8_t* pa = (const uint8_t*)a;
  const uint8_t* pb = (const uint8_t*)b;
  for (; n; n--, pa++, pb++)
    if (*pa != *pb) return *pa < *pb ? -1 : 1;
  return 0;
}

/* ---- Property helpers ----------------------------------------------- */
static int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int talo4_key_is(const uint16_t* pwKey, const char* psz) {
  for (int i = 0; i < TALO4_PROP_CHARS; i++) {
    int a = pwKey[i], b = (uint8_t)psz[i];
    if (a < 128) a = Lower(a);
    if (Lower(b) != a) return 0;
    if (b == 0) return 1;
  }
  return 0;
}

void talo4_wcopy(uint16_t* pw, const char* psz) {
  int i = 0;
  for (; i < TALO4_PROP_CHARS - 1 && psz[i]; i++) pw[i] = (uint8_t)psz[i];
  pw[i] = 0;
}

/* ---- Symbol configuration ------------------------------------------- */
/* Parameter blocks are 32-bit words: the instance, the arguments, the
 * return word. Node handles are indexes into talo4_sym_nodes plus 1. */
#define W(p, i) (((uint32_t*)(p))[i])

static const TALO4_SYM_NODE* Node(uint32_t h) {
  return (h >= 1 && h <= talo4_sym_count) ? &talo4_sym_nodes[h - 1] : 0;
}
static void SetResult(uint32_t ulResultAddr, uint32_t r) {
  if (ulResultAddr != 0) *(uint32_t*)TALO4_PTR(ulResultAddr) = r;
}
static uint32_t NodeOrFail(const TALO4_SYM_NODE* n, uint32_t h, uint32_t ulResultAddr) {
  SetResult(ulResultAddr, n ? TALO4_OK : TALO4_FAILED);
  return n ? h : 0;
}

void talo4_sym_AppendVariable(void* p) { W(p, 2) = Node(W(p, 1)) ? TALO4_OK : TALO4_FAILED; }
void talo4_sym_BeginVariableConfiguration(void* p) { W(p, 2) = TALO4_OK; }
void talo4_sym_EndVariableConfiguration(void* p) { W(p, 1) = TALO4_OK; }
void talo4_sym_RemoveVariable(void* p) { W(p, 2) = Node(W(p, 1)) ? TALO4_OK : TALO4_FAILED; }

void talo4_sym_BrowseGetRoot(void* p) { W(p, 2) = NodeOrFail(Node(1), 1, W(p, 1)); }
void talo4_sym_BrowseDown(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  uint32_t h = n ? n->ulFirstChild : 0;
  W(p, 3) = NodeOrFail(Node(h), h, W(p, 2));
}
void talo4_sym_BrowseUp(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  uint32_t h = n ? n->ulParent : 0;
  W(p, 3) = NodeOrFail(Node(h), h, W(p, 2));
}
void talo4_sym_BrowseGetNext(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  uint32_t h = n ? n->ulNext : 0;
  W(p, 3) = NodeOrFail(Node(h), h, W(p, 2));
}

/* One plain field of a node: the return word 3, pResult in word 2. */
#define NODE_FIELD(method, expr)                     \
  void talo4_sym_##method(void* p) {                 \
    const TALO4_SYM_NODE* n = Node(W(p, 1));         \
    SetResult(W(p, 2), n ? TALO4_OK : TALO4_FAILED); \
    W(p, 3) = n ? (expr) : 0;                        \
  }
NODE_FIELD(GetAccessRights, n->ulRights)
NODE_FIELD(GetAddress, TALO4_A32(n->pAddr))
NODE_FIELD(GetNodeName, TALO4_A32(n->pszName))
NODE_FIELD(GetNodeType, n->ulKind)
NODE_FIELD(GetSize, n->ulSize)
NODE_FIELD(GetSwapSize, n->ulSwapSize)
NODE_FIELD(GetTypeClass, n->ulTypeClass)

void talo4_sym_GetSize2(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  uint32_t off = W(p, 2);
  int ok = n && off <= n->ulSize;
  SetResult(W(p, 3), ok ? TALO4_OK : TALO4_FAILED);
  W(p, 4) = ok ? n->ulSize - off : 0;
}

/* Type nodes and descriptions of elementary types are not offered. */
void talo4_sym_GetTypeNode(void* p) {
  SetResult(W(p, 2), TALO4_FAILED);
  W(p, 3) = 0;
}
void talo4_sym_GetTypeDesc(void* p) { W(p, 3) = TALO4_FAILED; }

static int NamePartIs(const char* pszPart, const char* pszPath, int iLen) {
  int i = 0;
  for (; i < iLen; i++)
    if (pszPart[i] == 0 || Lower((uint8_t)pszPart[i]) != Lower((uint8_t)pszPath[i])) return 0;
  return pszPart[i] == 0;
}

/* A path of dotted names from the root's children; a leading root name
 * (the application) may be given or left out. */
static uint32_t FindPath(const char* psz) {
  uint32_t h = 1;
  const char* pszPart = psz;
  int bFirst = 1;
  while (*pszPart) {
    int iLen = 0;
    while (pszPart[iLen] && pszPart[iLen] != '.') iLen++;
    if (bFirst && NamePartIs(talo4_sym_nodes[0].pszName, pszPart, iLen)) {
      bFirst = 0;
    } else {
      bFirst = 0;
      uint32_t c = Node(h)->ulFirstChild;
      while (c && !NamePartIs(Node(c)->pszName, pszPart, iLen)) c = Node(c)->ulNext;
      if (c == 0) return 0;
      h = c;
    }
    pszPart += iLen;
    if (*pszPart == '.') pszPart++;
  }
  return h == 1 ? 0 : h;
}

void talo4_sym_GetNode(void* p) {
  const char* psz = (const char*)TALO4_PTR(W(p, 1));
  if (W(p, 2) != 0) *(uint32_t*)TALO4_PTR(W(p, 2)) = 0;
  uint32_t h = (psz && talo4_sym_count) ? FindPath(psz) : 0;
  W(p, 4) = NodeOrFail(Node(h), h, W(p, 3));
}

static uint32_t PutPath(uint32_t h, char* pBuf, uint32_t ulPos, uint32_t ulSize) {
  const TALO4_SYM_NODE* n = Node(h);
  if (n->ulParent) {
    ulPos = PutPath(n->ulParent, pBuf, ulPos, ulSize);
    if (ulPos < ulSize) pBuf[ulPos] = '.';
    ulPos++;
  }
  for (const char* s = n->pszName; *s; s++, ulPos++)
    if (ulPos < ulSize) pBuf[ulPos] = *s;
  return ulPos;
}

void talo4_sym_GetNodeFullPath(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  char* pBuf = (char*)TALO4_PTR(W(p, 2));
  uint32_t ulSize = W(p, 3);
  uint32_t ulLen = (n && pBuf && ulSize) ? PutPath(W(p, 1), pBuf, 0, ulSize) : 0xFFFFFFFFu;
  int ok = ulLen < ulSize;
  if (pBuf && ulSize) pBuf[ok ? ulLen : ulSize - 1] = 0;
  SetResult(W(p, 4), ok ? TALO4_OK : TALO4_FAILED);
  W(p, 5) = ok ? 1 : 0;
}

/* The part [offset, offset + size) of a variable, cut to the variable. */
static uint8_t* Range(const TALO4_SYM_NODE* n, uint32_t ulOffset, uint32_t* pulSize) {
  if (n == 0 || n->pAddr == 0 || ulOffset >= n->ulSize) return 0;
  if (*pulSize > n->ulSize - ulOffset) *pulSize = n->ulSize - ulOffset;
  return (uint8_t*)n->pAddr + ulOffset;
}

void talo4_sym_GetValue(void* p) {
  uint32_t ulSize = W(p, 4);
  uint8_t* pSrc = Range(Node(W(p, 1)), W(p, 3), &ulSize);
  uint8_t* pDst = (uint8_t*)TALO4_PTR(W(p, 2));
  if (pSrc == 0 || pDst == 0) {
    SetResult(W(p, 5), TALO4_FAILED);
    W(p, 6) = 0;
    return;
  }
  memcpy(pDst, pSrc, ulSize);
  SetResult(W(p, 5), TALO4_OK);
  W(p, 6) = ulSize;
}

void talo4_sym_SetValue(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  uint32_t ulSize = W(p, 4);
  uint8_t* pDst = Range(n, W(p, 3), &ulSize);
  const uint8_t* pSrc = (const uint8_t*)TALO4_PTR(W(p, 2));
  uint32_t r = TALO4_FAILED;
  if (pDst && pSrc && (n->ulRights & TALO4_RIGHT_WRITE)) {
    memcpy(pDst, pSrc, ulSize);
    r = TALO4_OK;
  }
  SetResult(W(p, 5), r);
  W(p, 6) = r;
}

/* Byte order of a value for a peer of the other order: each element of
 * the node's swap size is reversed. */
static void SwapValue(const TALO4_SYM_NODE* n, uint8_t* pValue, uint32_t ulSize) {
  uint32_t ulElem = n->ulSwapSize;
  if (pValue == 0 || ulElem < 2) return;
  for (uint32_t e = 0; e + ulElem <= ulSize; e += ulElem)
    for (uint32_t i = 0; i < ulElem / 2; i++) {
      uint8_t b = pValue[e + i];
      pValue[e + i] = pValue[e + ulElem - 1 - i];
      pValue[e + ulElem - 1 - i] = b;
    }
}

void talo4_sym_Swap(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  SetResult(W(p, 5), n ? TALO4_OK : TALO4_FAILED);
  if (n && (W(p, 4) & 0xFF)) SwapValue(n, (uint8_t*)TALO4_PTR(W(p, 2)), W(p, 3));
}
void talo4_sym_Swap2(void* p) {
  const TALO4_SYM_NODE* n = Node(W(p, 1));
  SetResult(W(p, 5), n ? TALO4_OK : TALO4_FAILED);
  if (n && (W(p, 4) & 0xFF) && W(p, 3) < n->ulSize)
    SwapValue(n, (uint8_t*)TALO4_PTR(W(p, 2)), n->ulSize - W(p, 3));
}
