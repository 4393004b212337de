// The symbol table: the image's functions and data by name with their
// kind, C++ functions by plain and mangled names, the layer's stand-ins
// in place of C library functions of the same name, and added symbols.
#include "symLib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "card.h"
#include "iosLib.h"
#include "sysLib.h"
#include "taskLib.h"

extern "C" {
int SymTestFunction(int a) { return a * 2; }
int SymTestData = 5;
int SymTestBss[16];
}

int SymTestCxx(int a, const char* b) { return a + (b ? 1 : 0); }

struct SymTestClass {
  static int Member(int a) { return a + 3; }
};
// Keeps the inline member as a symbol of its own.
int (*volatile g_pfnSymTestMember)(int) = &SymTestClass::Member;

struct tagINIT_STRUCT;
int CmpSymTest__Entry(tagINIT_STRUCT*) { return 42; }

namespace {

char* addr(const void* p) { return static_cast<char*>(const_cast<void*>(p)); }
template <class F>
char* fnAddr(F* f) {
  return reinterpret_cast<char*>(f);
}

TEST(Symbols, ImageFunctionsAndDataWithTheirKind) {
  struct Case {
    const char* name;
    char* value;
    SYM_TYPE kind;
  };
  const Case cases[] = {
      {"SymTestFunction", fnAddr(&SymTestFunction), SYM_TEXT},
      {"SymTestData", addr(&SymTestData), SYM_DATA},
      {"SymTestBss", addr(SymTestBss), SYM_BSS},
      {"SymTestCxx", fnAddr(&SymTestCxx), SYM_TEXT},
      {"_Z10SymTestCxxiPKc", fnAddr(&SymTestCxx), SYM_TEXT},
      // A class's static member by the name the shell uses.
      {"SymTestClass::Member", fnAddr(&SymTestClass::Member), SYM_TEXT},
  };
  for (const Case& c : cases) {
    char* value = nullptr;
    SYM_TYPE type = 0;
    ASSERT_EQ(symFindByName(sysSymTbl, c.name, &value, &type), OK) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(type, SYM_GLOBAL | c.kind) << c.name;
    // The image is not position independent: its symbols fit 32 bits.
    EXPECT_LT(reinterpret_cast<uintptr_t>(value), 0x80000000u) << c.name;
  }
  char* value = nullptr;
  ASSERT_EQ(symFindByName(sysSymTbl, "SymTestFunction", &value, nullptr), OK);
  EXPECT_EQ(reinterpret_cast<int (*)(int)>(value)(21), 42);
  EXPECT_EQ(symFindByName(sysSymTbl, "SymTestData", nullptr, nullptr), OK);
}

TEST(Symbols, ComponentEntryByItsMangledName) {
  // The name as the component manager builds it.
  char name[128];
  std::snprintf(name, sizeof name, "_Z%u%s__EntryP%utagINIT_STRUCT", 10u + 7u, "CmpSymTest", 14u);
  char* value = nullptr;
  ASSERT_EQ(symFindByName(sysSymTbl, name, &value, nullptr), OK);
  EXPECT_EQ(value, fnAddr(&CmpSymTest__Entry));
  EXPECT_EQ(symFindByName(sysSymTbl, name + 1, &value, nullptr), ERROR);  // without "_"
}

TEST(Symbols, CLibraryNamesGiveTheStandIns) {
  struct Case {
    const char* name;
    char* standIn;
  };
  const Case cases[] = {
      {"open", fnAddr(static_cast<int (*)(const char*, int, int)>(&vx::open))},
      {"close", fnAddr(&vx::close)},
      {"read", fnAddr(&vx::read)},
      {"write", fnAddr(&vx::write)},
      {"ioctl", fnAddr(&vx::ioctl)},
      {"remove", fnAddr(&vx::remove)},
      {"rename", fnAddr(&vx::rename)},
      {"stat", fnAddr(&vx::stat)},
      {"mkdir", fnAddr(&vx::mkdir)},
      {"rmdir", fnAddr(&vx::rmdir)},
      {"fsync", fnAddr(&vx::fsync)},
      {"fopen", fnAddr(&vx::fopen)},
      {"opendir", fnAddr(&vx::opendir)},
      {"getcwd", fnAddr(&vx::getcwd)},
      {"cd", fnAddr(&vx::cd)},
      {"chkdsk", fnAddr(&vx::chkdsk)},
  };
  for (const Case& c : cases) {
    char* value = nullptr;
    SYM_TYPE type = 0;
    ASSERT_EQ(symFindByName(sysSymTbl, c.name, &value, &type), OK) << c.name;
    EXPECT_EQ(value, c.standIn) << c.name;
    EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT) << c.name;
    EXPECT_NE(static_cast<void*>(value), dlsym(RTLD_NEXT, c.name)) << c.name;
  }
}

TEST(Symbols, LayerFunctionsByPlainName) {
  // What Parts look up by name: the time-stamp driver, exit of a task.
  struct Case {
    const char* name;
    char* value;
  };
  const Case cases[] = {
      {"sysTimestamp", fnAddr(&sysTimestamp)},
      {"sysTimestampFreq", fnAddr(&sysTimestampFreq)},
      {"sysTimestampLock", fnAddr(&sysTimestampLock)},
      {"taskSpawn", fnAddr(&taskSpawn)},
      {"exit", fnAddr(&vx::exit)},
  };
  for (const Case& c : cases) {
    char* value = nullptr;
    SYM_TYPE type = 0;
    ASSERT_EQ(symFindByName(sysSymTbl, c.name, &value, &type), OK) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT) << c.name;
  }
}

TEST(Symbols, HostProcessFunctionsAreNeverGiven) {
  for (const char* name : {"exit", "_exit", "abort", "fork", "system", "kill"}) {
    char* value = nullptr;
    if (symFindByName(sysSymTbl, name, &value, nullptr) == OK) {
      EXPECT_NE(static_cast<void*>(value), dlsym(RTLD_NEXT, name)) << name;
      EXPECT_NE(static_cast<void*>(value), dlsym(RTLD_DEFAULT, name)) << name;
    }
  }
  // Other C library functions are there, as in the target's table.
  char* value = nullptr;
  SYM_TYPE type = 0;
  ASSERT_EQ(symFindByName(sysSymTbl, "strlen", &value, &type), OK);
  EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT);
}

// Calls by name reach the controller's functions only: a host library
// name without a stand-in is not found, whatever it would do on the host.
TEST(Symbols, HostLibraryNamesWithoutAStandInAreNotFound) {
  for (const char* name : {"truncate", "syscall", "posix_spawn", "execveat", "chmod", "link", "symlink", "openat",
                           "unlinkat", "dlopen", "mprotect", "setuid"}) {
    char* value = nullptr;
    errno = 0;
    EXPECT_EQ(symFindByName(sysSymTbl, name, &value, nullptr), ERROR) << name;
    EXPECT_EQ(errno, S_symLib_SYMBOL_NOT_FOUND) << name;
    // The host has it: it is the table that refuses it.
    EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
  }
  // What the shell keeps: the heap (the image's own), a buffer's length,
  // filling and copying, a line on the console.
  for (const char* name : {"malloc", "calloc", "free", "strlen", "memset", "memcpy", "puts"}) {
    SYM_TYPE type = 0;
    EXPECT_EQ(symFindByName(sysSymTbl, name, nullptr, &type), OK) << name;
    EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT) << name;
  }
}

TEST(Symbols, UnknownNamesFail) {
  char* value = reinterpret_cast<char*>(1);
  for (const char* name : {"NoSuchSymbolAnywhere", "", "_ZN2vx"}) {
    errno = 0;
    EXPECT_EQ(symFindByName(sysSymTbl, name, &value, nullptr), ERROR) << name;
    EXPECT_EQ(errno, S_symLib_SYMBOL_NOT_FOUND) << name;
  }
  EXPECT_EQ(symFindByName(sysSymTbl, nullptr, &value, nullptr), ERROR);
  EXPECT_EQ(value, reinterpret_cast<char*>(1));  // untouched
  EXPECT_EQ(symFindByName(nullptr, "SymTestData", &value, nullptr), ERROR);
}

TEST(Symbols, AddedSymbolsHideAndRemoveAgain) {
  static int table[4];
  static int other;
  char* value = nullptr;
  SYM_TYPE type = 0;
  EXPECT_EQ(symFindByName(sysSymTbl, "g_SymTestTable", &value, &type), ERROR);
  ASSERT_EQ(symAdd(sysSymTbl, "g_SymTestTable", addr(table), SYM_GLOBAL | SYM_DATA, 0), OK);
  ASSERT_EQ(symFindByName(sysSymTbl, "g_SymTestTable", &value, &type), OK);
  EXPECT_EQ(value, addr(table));
  EXPECT_EQ(type, SYM_GLOBAL | SYM_DATA);

  // Newest first, also over the image's own symbol.
  ASSERT_EQ(symAdd(sysSymTbl, "SymTestData", addr(&other), SYM_GLOBAL | SYM_BSS, 0), OK);
  ASSERT_EQ(symFindByName(sysSymTbl, "SymTestData", &value, &type), OK);
  EXPECT_EQ(value, addr(&other));
  EXPECT_EQ(symRemove(sysSymTbl, "SymTestData", SYM_GLOBAL | SYM_DATA), ERROR);  // other kind
  EXPECT_EQ(symRemove(sysSymTbl, "SymTestData", SYM_GLOBAL | SYM_BSS), OK);
  ASSERT_EQ(symFindByName(sysSymTbl, "SymTestData", &value, &type), OK);
  EXPECT_EQ(value, addr(&SymTestData));
  EXPECT_EQ(symRemove(sysSymTbl, "g_SymTestTable", SYM_GLOBAL | SYM_DATA), OK);
  EXPECT_EQ(symFindByName(sysSymTbl, "g_SymTestTable", &value, &type), ERROR);

  EXPECT_EQ(symAdd(nullptr, "x", addr(&other), SYM_DATA, 0), ERROR);
  EXPECT_EQ(symAdd(sysSymTbl, "", addr(&other), SYM_DATA, 0), ERROR);
}

}  // namespace

TEST(Symbols, ByValueFindsTheSymbolAtOrBelowAndOnlyWhereItsNameLeadsBack) {
  auto value = [](const void* p) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(p)); };
  char* name = nullptr;
  UINT found = 0;
  SYM_TYPE type = 0;
  ASSERT_EQ(symByValueFind(sysSymTbl, value(fnAddr(&SymTestFunction)), &name, &found, &type), OK);
  EXPECT_STREQ(name, "SymTestFunction");
  free(name);
  EXPECT_EQ(found, value(fnAddr(&SymTestFunction)));
  EXPECT_TRUE(type & SYM_TEXT);
  // Inside the function: the function's start.
  ASSERT_EQ(symByValueFind(sysSymTbl, value(fnAddr(&SymTestFunction)) + 1, nullptr, &found, nullptr), OK);
  EXPECT_EQ(found, value(fnAddr(&SymTestFunction)));
  ASSERT_EQ(symByValueFind(sysSymTbl, value(&SymTestData), nullptr, &found, &type), OK);
  EXPECT_TRUE(type & SYM_DATA);
  // A name that a later symbol hides no longer stands for its old value.
  ASSERT_EQ(symAdd(sysSymTbl, "SymTestFunction", reinterpret_cast<char*>(0x6000), SYM_GLOBAL | SYM_TEXT, 0), OK);
  EXPECT_EQ(symByValueFind(sysSymTbl, value(fnAddr(&SymTestFunction)), nullptr, &found, nullptr), ERROR);
  symRemove(sysSymTbl, "SymTestFunction", SYM_GLOBAL | SYM_TEXT);
  EXPECT_EQ(symByValueFind(sysSymTbl, 0x10, nullptr, nullptr, nullptr), ERROR);
  EXPECT_EQ(errno, S_symLib_SYMBOL_NOT_FOUND);
  // An added symbol is found by its value.
  ASSERT_EQ(symAdd(sysSymTbl, "symByValueAdded", reinterpret_cast<char*>(0x5000), SYM_GLOBAL | SYM_ABS, 0), OK);
  ASSERT_EQ(symByValueFind(sysSymTbl, 0x5000, &name, &found, nullptr), OK);
  EXPECT_STREQ(name, "symByValueAdded");
  free(name);
  symRemove(sysSymTbl, "symByValueAdded", SYM_GLOBAL | SYM_ABS);
}
