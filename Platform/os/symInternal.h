#pragma once
// Between the symbol table and the loader; nothing else includes this.

#include <cstdint>

#include "symLib.h"

namespace symbols {

// Calls visit for every defined global symbol in the dynamic symbol list
// of the ELF file at path, with its address moved by bias and its kind
// (SYM_GLOBAL with SYM_TEXT, SYM_DATA or SYM_BSS). False when the file
// cannot be read as ELF.
using Visit = void (*)(void* ctx, const char* name, uintptr_t value, SYM_TYPE type);
bool readDynamic(const char* path, uintptr_t bias, Visit visit, void* ctx);

}  // namespace symbols

namespace loader {

// A symbol defined by a module loaded with its symbols, newest module
// first. Read from the module's own list, never through the dynamic
// linker: a lookup there on behalf of the image would pin the module in
// memory for good.
bool findSymbol(const char* name, char** pValue, SYM_TYPE* pType);

}  // namespace loader
