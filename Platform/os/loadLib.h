#pragma once
// The module loader: an object module on the card is a host shared object
// (even when named ".o"), loaded into the running image. Its symbols are
// found by symFindByName unless it was loaded without them. Its code and
// data lie outside the low reservation: no address from a module goes
// into a 32-bit field.

#include "vxWorks.h"

typedef struct module* MODULE_ID;

// Load options: which of the module's symbols enter the system table.
#define LOAD_NO_SYMBOLS 0x2
#define LOAD_LOCAL_SYMBOLS 0x4
#define LOAD_GLOBAL_SYMBOLS 0x8
#define LOAD_ALL_SYMBOLS (LOAD_LOCAL_SYMBOLS | LOAD_GLOBAL_SYMBOLS)
// The older spelling of the same options.
#define NO_SYMBOLS (-1)
#define GLOBAL_SYMBOLS 0
#define ALL_SYMBOLS 1

#define M_loadLib (62 << 16)
#define S_loadLib_ROUTINE_NOT_INSTALLED (M_loadLib | 1)
#define S_loadLib_TOO_MANY_SYMBOLS (M_loadLib | 2)
#define M_moduleLib (66 << 16)
#define S_moduleLib_MODULE_NOT_FOUND (M_moduleLib | 2)

// Stands in for loadModule: loads the module open on fd; null (errno set)
// when the file is no loadable module or its references cannot be bound.
MODULE_ID loadModule(int fd, unsigned int symFlag);
// Stands in for ld: loads the module file name (on the card) with the
// symbols syms asks for (0 global, 1 all, -1 none; other values are
// refused); noAbort is kept for the caller's sake, a module that cannot
// be bound is never half loaded. The module, or null with errno set.
MODULE_ID ld(int syms, BOOL noAbort, const char* name);
// Stands in for unld: nameOrId is a MODULE_ID or a module's file name.
STATUS unld(void* nameOrId, int options);
// Stands in for unldByModuleId.
STATUS unldByModuleId(MODULE_ID moduleId, int options);
// Stands in for moduleFindByName: the module loaded from a file of that
// name (without its directory).
MODULE_ID moduleFindByName(const char* moduleName);
