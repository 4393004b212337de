#pragma once
// The symbol table. sysSymTbl holds the image's own exported functions and
// data (the image is linked with every symbol exported), the symbols of
// loaded modules, and what symAdd adds. A name that is also a C library
// name (open, mkdir, fsync, exit ...) gives the layer's stand-in of that
// name, never the host's function; of the host's other functions only
// strlen, memset, memcpy and puts are found, for the shell's users. Layer
// and firmware functions written in C++ are found by their plain names as
// well as by their mangled ones. A caller's name is read before the
// table's lock.

#include "vxWorks.h"

typedef unsigned char SYM_TYPE;
typedef unsigned short SYM_GROUP;
typedef struct symtab* SYMTAB_ID;

#define SYM_UNDF 0x0
#define SYM_GLOBAL 0x1
#define SYM_ABS 0x2
#define SYM_TEXT 0x4
#define SYM_DATA 0x8
#define SYM_BSS 0x10
#define SYM_COMM 0x20
#define SYM_LOCAL 0x40

#define M_symLib (28 << 16)
#define S_symLib_SYMBOL_NOT_FOUND (M_symLib | 1)
#define S_symLib_NAME_CLASH (M_symLib | 2)
#define S_symLib_TABLE_NOT_EMPTY (M_symLib | 3)
#define S_symLib_SYMBOL_STILL_IN_TABLE (M_symLib | 4)
#define S_symLib_INVALID_SYMTAB_ID (M_symLib | 12)
#define S_symLib_INVALID_SYM_ID_PTR (M_symLib | 13)

// The system's symbol table.
extern SYMTAB_ID sysSymTbl;

// Stands in for symFindByName: OK with the address in *pValue and the
// kind (SYM_TEXT, SYM_DATA or SYM_BSS, with SYM_GLOBAL) in *pType (either
// may be null); ERROR with errno S_symLib_SYMBOL_NOT_FOUND.
STATUS symFindByName(SYMTAB_ID symTblId, const char* name, char** pValue, SYM_TYPE* pType);
// Stands in for symByValueFind: the symbol at or nearest below value;
// its name in *pName (allocated with malloc, the caller frees it), its
// value and kind (any pointer may be null). ERROR with errno
// S_symLib_SYMBOL_NOT_FOUND when none lies there, or when its name finds
// another address in this table (hidden by a later one, or refused).
STATUS symByValueFind(SYMTAB_ID symTblId, UINT value, char** pName, UINT* pValue, SYM_TYPE* pType);
// Stands in for symAdd: symbols added later hide earlier ones of the same
// name, in sysSymTbl also the image's own.
STATUS symAdd(SYMTAB_ID symTblId, const char* name, char* value, SYM_TYPE type, SYM_GROUP group);
// Stands in for symRemove: the newest added symbol of that name and type.
STATUS symRemove(SYMTAB_ID symTblId, const char* name, SYM_TYPE type);
