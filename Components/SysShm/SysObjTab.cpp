// The named-object table. The table lives on the heap under a name in the
// symbol table rather than in a variable of this image: a module loaded
// later, with its own copy of this code, must find the same table.
#include "SysObjTab.h"

#include <cstdlib>
#include <cstring>

#include "Addr32.h"
#include "semLib.h"
#include "symLib.h"

// Head of a table of named objects that its users share through one symbol. Every operation looks
// the table up anew and then works on the array under hMutex. objTabInit makes the table or joins
// it and raises ulUsers; objTabExit lowers it, and the call that reaches 0 takes everything down,
// so the two must be paired. The name texts belong to the table from the moment objTabAdd is
// called.
typedef struct tagPLC_OBJ_TAB {
  RTS_UI32 ulKind;  // always 1
  SEM_ID hMutex;
  PLC_OBJ_TAB_ENTRY* pEntries;
  RTS_I32 iEntries;
  RTS_UI32 ulUsers;
} PLC_OBJ_TAB;

#define OBJTAB_KIND 1

// Gives null both when the symbol is missing and when the block behind it does not carry the
// expected kind, so callers treat either case as no table.
static PLC_OBJ_TAB* ObjTabLookup(void) {
  char* pValue = nullptr;
  if (symFindByName(sysSymTbl, OBJTAB_SYMBOL, &pValue, nullptr) != OK) return nullptr;
  PLC_OBJ_TAB* pTab = reinterpret_cast<PLC_OBJ_TAB*>(pValue);
  return (pTab != nullptr && pTab->ulKind == OBJTAB_KIND) ? pTab : nullptr;
}

static const char* EntryName(const PLC_OBJ_TAB_ENTRY* pEntry) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(pEntry->pszName));
}

char* objTabNameCopy(const char* pszName) {
  if (pszName == nullptr) return nullptr;
  size_t len = strlen(pszName);
  char* p = static_cast<char*>(malloc(len + 1));
  if (p == nullptr) return nullptr;
  RTS_UI32 ul = 0;
  // Entries store the name as a 32-bit address. A copy that malloc placed higher could not be
  // entered, so it is freed and reported like a lack of memory.
  if (!Addr32From(p, &ul)) {
    free(p);
    return nullptr;
  }
  memcpy(p, pszName, len + 1);
  return p;
}

RTS_RESULT objTabInit(void) {
  PLC_OBJ_TAB* pTab = ObjTabLookup();
  if (pTab == nullptr) {
    pTab = static_cast<PLC_OBJ_TAB*>(calloc(1, sizeof(PLC_OBJ_TAB)));
    if (pTab == nullptr) return ERR_NOMEMORY;
    pTab->ulKind = OBJTAB_KIND;
    pTab->hMutex = semMCreate(SEM_Q_FIFO);
    if (pTab->hMutex == nullptr) {
      free(pTab);
      return ERR_FAILED;
    }
    // The symbol is added after kind and mutex are set, because whoever finds the table takes the
    // mutex straight away.
    if (symAdd(sysSymTbl, OBJTAB_SYMBOL, reinterpret_cast<char*>(pTab),
               SYM_DATA | SYM_GLOBAL, 0) != OK) {
      semDelete(pTab->hMutex);
      free(pTab);
      return ERR_FAILED;
    }
  }
  semTake(pTab->hMutex, WAIT_FOREVER);
  pTab->ulUsers++;
  semGive(pTab->hMutex);
  return ERR_OK;
}

RTS_RESULT objTabExit(void) {
  PLC_OBJ_TAB* pTab = ObjTabLookup();
  if (pTab == nullptr) return ERR_NOTINITIALIZED;
  semTake(pTab->hMutex, WAIT_FOREVER);
  if (pTab->ulUsers > 0) pTab->ulUsers--;
  // Decided while the mutex is held, since ulUsers may change as soon as it is given back.
  bool bLast = pTab->ulUsers == 0;
  semGive(pTab->hMutex);
  if (!bLast) return ERR_OK;
  // The name goes first, so that later lookups no longer find a table that is being freed.
  symRemove(sysSymTbl, OBJTAB_SYMBOL, SYM_DATA | SYM_GLOBAL);
  semDelete(pTab->hMutex);
  for (RTS_I32 i = 0; i < pTab->iEntries; i++)
    free(const_cast<char*>(EntryName(&pTab->pEntries[i])));
  free(pTab->pEntries);
  pTab->ulKind = 0;
  free(pTab);
  return ERR_OK;
}

RTS_RESULT objTabAdd(const PLC_OBJ_TAB_ENTRY* pEntry) {
  if (pEntry == nullptr || pEntry->pszName == 0) {
    if (pEntry != nullptr) free(const_cast<char*>(EntryName(pEntry)));
    return ERR_PARAMETER;
  }
  PLC_OBJ_TAB* pTab = ObjTabLookup();
  if (pTab == nullptr) {
    free(const_cast<char*>(EntryName(pEntry)));
    return ERR_NOTINITIALIZED;
  }
  semTake(pTab->hMutex, WAIT_FOREVER);
  // The array grows by one entry per call. On failure realloc leaves the old block valid, so
  // pEntries is replaced after the null check and the existing entries survive.
  PLC_OBJ_TAB_ENTRY* pGrown = static_cast<PLC_OBJ_TAB_ENTRY*>(
      realloc(pTab->pEntries, (static_cast<size_t>(pTab->iEntries) + 1) * sizeof(PLC_OBJ_TAB_ENTRY)));
  RTS_RESULT r = ERR_NOMEMORY;
  if (pGrown != nullptr) {
    pTab->pEntries = pGrown;
    pTab->pEntries[pTab->iEntries++] = *pEntry;
    r = ERR_OK;
  }
  semGive(pTab->hMutex);
  // The caller has given up the text, so it must not free it again after an error.
  if (r != ERR_OK) free(const_cast<char*>(EntryName(pEntry)));
  return r;
}

RTS_RESULT objTabFind(const char* pszName, RTS_UI32 ulType, PLC_OBJ_TAB_ENTRY* pEntry) {
  if (pszName == nullptr) return ERR_NO_OBJECT;
  PLC_OBJ_TAB* pTab = ObjTabLookup();
  if (pTab == nullptr) return ERR_NOTINITIALIZED;
  RTS_RESULT r = ERR_NO_OBJECT;
  // The copy is taken under the mutex: a later add may move the array.
  semTake(pTab->hMutex, WAIT_FOREVER);
  // Adding does not check for duplicates; with two entries of the same type and name, the older
  // one is found.
  for (RTS_I32 i = 0; i < pTab->iEntries; i++) {
    const PLC_OBJ_TAB_ENTRY* p = &pTab->pEntries[i];
    if (p->ulType == ulType && strcmp(EntryName(p), pszName) == 0) {
      if (pEntry != nullptr) *pEntry = *p;
      r = ERR_OK;
      break;
    }
  }
  semGive(pTab->hMutex);
  return r;
}

// Types 1 and 2 are both named semaphores: one compares like the other.
static bool SameKind(RTS_UI32 a, RTS_UI32 b) {
  if (a == b) return true;
  // An entry of type 1 thus matches a query of type 2 with the same first value, whereas type 0
  // matches itself alone.
  return (a == OBJTAB_TYPE_OBJECT || a == OBJTAB_TYPE_EVENT) &&
         (b == OBJTAB_TYPE_OBJECT || b == OBJTAB_TYPE_EVENT);
}

int objTabEntryExists(const PLC_OBJ_TAB_ENTRY* pEntry) {
  // Needed because SameKind accepts any two equal numbers: without this test an entry of type 3
  // would match a query of type 3.
  if (pEntry == nullptr || pEntry->ulType > OBJTAB_TYPE_EVENT) return 0;
  PLC_OBJ_TAB* pTab = ObjTabLookup();
  if (pTab == nullptr) return 0;
  int bFound = 0;
  semTake(pTab->hMutex, WAIT_FOREVER);
  for (RTS_I32 i = 0; i < pTab->iEntries && !bFound; i++) {
    const PLC_OBJ_TAB_ENTRY* p = &pTab->pEntries[i];
    if (!SameKind(p->ulType, pEntry->ulType)) continue;
    if (p->ulValue1 != pEntry->ulValue1) continue;
    // The size counts for shared memory alone: the same base with another size is a different
    // block, while semaphores are told apart by ulValue1.
    if (pEntry->ulType == OBJTAB_TYPE_SHM && p->ulValue2 != pEntry->ulValue2) continue;
    bFound = 1;
  }
  semGive(pTab->hMutex);
  return bFound;
}
