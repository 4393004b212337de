#pragma once
// Hash tables with nodes that belong to the caller: a node is a HASH_NODE
// at the start of the caller's record. Tables take no lock; the caller
// serialises.

#include "vxWorks.h"

struct HASH_NODE {
  HASH_NODE* pNext;
};
struct HASH_TBL;
using HASH_ID = HASH_TBL*;

// The key's bucket (keyArg is the table's argument, e.g. a seed) and the
// comparison of two nodes' keys (TRUE when equal).
using HASH_KEY_RTN = int (*)(int elements, HASH_NODE* pNode, int keyArg);
using HASH_CMP_RTN = BOOL (*)(HASH_NODE* pMatchNode, HASH_NODE* pNode, int keyCmpArg);
// Walk routine: FALSE ends the walk; it may remove the visited node.
using HASH_EACH_RTN = BOOL (*)(HASH_NODE* pNode, _Vx_usr_arg_t routineArg);

extern "C" {

// Stands in for hashTblCreate: 2^sizeLog2 buckets (1..20); null on failure.
HASH_ID hashTblCreate(int sizeLog2, HASH_CMP_RTN keyCmpRtn, HASH_KEY_RTN keyRtn, int keyArg);
// Stands in for hashTblDelete: the table, not the nodes.
STATUS hashTblDelete(HASH_ID hashId);
// Stands in for hashTblPut.
STATUS hashTblPut(HASH_ID hashId, HASH_NODE* pHashNode);
// Stands in for hashTblFind: the node whose key equals pMatchNode's.
HASH_NODE* hashTblFind(HASH_ID hashId, HASH_NODE* pMatchNode, int keyCmpArg);
// Stands in for hashTblRemove.
STATUS hashTblRemove(HASH_ID hashId, HASH_NODE* pHashNode);
// Stands in for hashTblEach: the node at which the walk stopped, or null.
HASH_NODE* hashTblEach(HASH_ID hashId, HASH_EACH_RTN routine, _Vx_usr_arg_t routineArg);
// Stand in for hashFuncIterScale and hashKeyStrCmp on nodes whose key
// text pointer follows the HASH_NODE.
int hashFuncIterScale(int elements, HASH_NODE* pHNode, int seed);
BOOL hashKeyStrCmp(HASH_NODE* pMatchHNode, HASH_NODE* pHNode, int keyCmpArg);

}  // extern "C"
