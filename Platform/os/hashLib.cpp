/*
 * Hash tables with chained buckets over nodes the caller owns: a table allocates its bucket array
 * and links the nodes through pNext. Put, find and remove all pick the chain through Bucket, so a
 * node's key must stay unchanged while it is linked.
 */
#include "hashLib.h"

#include <cstring>
#include <new>

struct HASH_TBL {
  int elements;
  HASH_CMP_RTN cmp;
  HASH_KEY_RTN key;
  int keyArg;
  HASH_NODE** buckets;
};

namespace {

// Nodes of the string functions: the key text pointer follows the link.
struct StrNode {
  HASH_NODE node;
  const char* key;
};

int Bucket(HASH_ID h, HASH_NODE* p) {
  // A key routine's result outside the table falls into bucket 0, so it cannot index past the
  // array.
  const int b = h->key(h->elements, p, h->keyArg);
  return b >= 0 && b < h->elements ? b : 0;
}

}  // namespace

extern "C" {

HASH_ID hashTblCreate(int sizeLog2, HASH_CMP_RTN keyCmpRtn, HASH_KEY_RTN keyRtn, int keyArg) {
  if (sizeLog2 < 1 || sizeLog2 > 20 || keyCmpRtn == nullptr || keyRtn == nullptr) return nullptr;
  auto* h = new (std::nothrow) HASH_TBL{1 << sizeLog2, keyCmpRtn, keyRtn, keyArg, nullptr};
  if (h == nullptr) return nullptr;
  // The trailing () clears the buckets; each chain walk relies on null as its end.
  h->buckets = new (std::nothrow) HASH_NODE*[h->elements]();
  if (h->buckets == nullptr) {
    delete h;
    return nullptr;
  }
  return h;
}

STATUS hashTblDelete(HASH_ID hashId) {
  if (hashId == nullptr) return ERROR;
  delete[] hashId->buckets;
  delete hashId;
  return OK;
}

STATUS hashTblPut(HASH_ID hashId, HASH_NODE* pHashNode) {
  if (hashId == nullptr || pHashNode == nullptr) return ERROR;
  const int b = Bucket(hashId, pHashNode);
  // New nodes go to the front and equal keys are not refused: the later one hides the earlier from
  // find until it is removed.
  pHashNode->pNext = hashId->buckets[b];
  hashId->buckets[b] = pHashNode;
  return OK;
}

HASH_NODE* hashTblFind(HASH_ID hashId, HASH_NODE* pMatchNode, int keyCmpArg) {
  if (hashId == nullptr || pMatchNode == nullptr) return nullptr;
  for (HASH_NODE* p = hashId->buckets[Bucket(hashId, pMatchNode)]; p != nullptr; p = p->pNext)
    if (hashId->cmp(pMatchNode, p, keyCmpArg)) return p;
  return nullptr;
}

STATUS hashTblRemove(HASH_ID hashId, HASH_NODE* pHashNode) {
  if (hashId == nullptr || pHashNode == nullptr) return ERROR;
  // pp is the link that leads to the node, so the first node of a chain needs no special case.
  for (HASH_NODE** pp = &hashId->buckets[Bucket(hashId, pHashNode)]; *pp != nullptr; pp = &(*pp)->pNext) {
    // Nodes are compared by address; another node with an equal key is not removed.
    if (*pp == pHashNode) {
      *pp = pHashNode->pNext;
      return OK;
    }
  }
  return ERROR;
}

HASH_NODE* hashTblEach(HASH_ID hashId, HASH_EACH_RTN routine, _Vx_usr_arg_t routineArg) {
  if (hashId == nullptr || routine == nullptr) return nullptr;
  for (int b = 0; b < hashId->elements; ++b) {
    for (HASH_NODE* p = hashId->buckets[b]; p != nullptr;) {
      HASH_NODE* pNext = p->pNext;  // the routine may remove p
      if (!routine(p, routineArg)) return p;
      p = pNext;
    }
  }
  return nullptr;
}

int hashFuncIterScale(int elements, HASH_NODE* pHNode, int seed) {
  const char* k = reinterpret_cast<StrNode*>(pHNode)->key;
  unsigned h = static_cast<unsigned>(seed);
  // Unsigned arithmetic wraps on long keys without harm. Seed 0 and "ab" give 97 * 31 + 98 = 3105,
  // which is bucket 1 of 8.
  for (; k != nullptr && *k; ++k) h = h * 31u + static_cast<unsigned char>(*k);
  return elements > 0 ? static_cast<int>(h % static_cast<unsigned>(elements)) : 0;
}

BOOL hashKeyStrCmp(HASH_NODE* pMatchHNode, HASH_NODE* pHNode, int) {
  const char* a = reinterpret_cast<StrNode*>(pMatchHNode)->key;
  const char* b = reinterpret_cast<StrNode*>(pHNode)->key;
  // A null key equals nothing, not even another null key.
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // extern "C"
