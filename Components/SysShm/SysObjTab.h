#pragma once
// The named-object table "g_PlcObjTab": names of objects that every
// runtime and module in the one address space shares (shared memory,
// named events). It is found through the symbol table, so a second user
// in the same address space finds the same table; entries stay until the
// last user leaves.

#include "CmpStd.h"

// Object types of entries.
#define OBJTAB_TYPE_SHM 0
#define OBJTAB_TYPE_OBJECT 1  // compared like OBJTAB_TYPE_EVENT
#define OBJTAB_TYPE_EVENT 2

#define OBJTAB_SYMBOL "g_PlcObjTab"

// One entry: four 32-bit words, as every user of the table lays it out.
typedef struct tagPLC_OBJ_TAB_ENTRY {
  RTS_UI32 ulType;
  RTS_UI32 pszName;   // address of a heap text (low memory)
  RTS_UI32 ulValue1;  // shared memory: base address; event: the semaphore
  RTS_UI32 ulValue2;  // shared memory: size
} PLC_OBJ_TAB_ENTRY;
static_assert(sizeof(PLC_OBJ_TAB_ENTRY) == 16, "named-object entry: four 32-bit words");

// Finds the table by name or makes it, and counts one more user.
RTS_RESULT objTabInit(void);
// Counts one user less; the last one removes the table and its names.
RTS_RESULT objTabExit(void);
// Appends a copy of the entry. The table takes over the name text (a
// heap block): also on failure, when it frees it. 3 without a table,
// 2 for a null entry or name, 17 when the entry array cannot grow.
RTS_RESULT objTabAdd(const PLC_OBJ_TAB_ENTRY* pEntry);
// Copies out the first entry of that type whose name equals pszName
// exactly: 0; 16 when none (also for a null name), 3 without a table.
RTS_RESULT objTabFind(const char* pszName, RTS_UI32 ulType, PLC_OBJ_TAB_ENTRY* pEntry);
// True when an entry of the same type holds the same values: both values
// for shared memory, the first for types 1 and 2; types above 2 never.
int objTabEntryExists(const PLC_OBJ_TAB_ENTRY* pEntry);

// A heap copy of a name for objTabAdd, or null.
char* objTabNameCopy(const char* pszName);
