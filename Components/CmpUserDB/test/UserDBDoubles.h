#pragma once
// Doubles of the services the user database imports: memory pools and
// memory over the heap (with a block budget to provoke exhaustion), files
// kept in memory by name, and settings from a map. The MD5 component is
// the real one.

#include <map>
#include <string>

#include "CmpMemPool.h"
#include "CmpSettings.h"
#include "SysFile.h"
#include "SysMem.h"

namespace userdbtest {

// In-memory card: file name -> content.
extern std::map<std::string, std::string> g_files;
// Names that cannot be opened for writing.
extern std::map<std::string, bool> g_readOnly;
// Settings: "section.key" -> value.
extern std::map<std::string, std::string> g_settings;
// Blocks the pool double may still hand out (-1: unlimited).
extern int g_blockBudget;
// Blocks handed out and not yet returned.
extern int g_blocksInUse;
// Current depth of the database lock; must be 0 between operations.
extern int g_lockDepth;
// File objects alive; every one is given back after its file is closed.
extern int g_fileObjects;

// The manager's create-instance function as the component sees it.
IBase* CreateInstance(CLASSID cid, RTS_RESULT* pResult);
RTS_HANDLE RegisterClass(CMPID, CLASSID);

}  // namespace userdbtest
