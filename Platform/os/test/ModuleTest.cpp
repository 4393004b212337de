// The module loader: a module from the card is loaded, its symbols are
// found and its code runs and calls back into the image; unloading takes
// its symbols away; what is no module is refused cleanly.
#include "loadLib.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "Addr32.h"
#include "card.h"
#include "iosLib.h"
#include "symLib.h"

extern "C" int ModuleTestHostValue(void) { return 41; }

namespace fs = std::filesystem;

namespace {

class Module : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moduleXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::create_directories(m_dir + "/QSystem");
    fs::copy_file(TALO4_TEST_MODULE, m_dir + "/QSystem/OptModule.o");
    std::ofstream(m_dir + "/QSystem/NotAModule.o") << "not an object";
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { fs::remove_all(m_dir); }

  static MODULE_ID load(const char* name, unsigned int flags) {
    int fd = vx::open(name, O_RDONLY, 0644);
    if (fd < 0) return nullptr;
    MODULE_ID m = loadModule(fd, flags);
    vx::close(fd);
    return m;
  }
  static bool findable(const char* name) { return symFindByName(sysSymTbl, name, nullptr, nullptr) == OK; }

  std::string m_dir;
};

TEST_F(Module, LoadRunAndUnload) {
  ASSERT_FALSE(findable("OptModuleFunc"));
  MODULE_ID m = load("ide0:/QSystem/OptModule.o", LOAD_ALL_SYMBOLS);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Addr32Fits(m));  // the id itself lives low
  EXPECT_EQ(moduleFindByName("OptModule.o"), m);

  char* value = nullptr;
  SYM_TYPE type = 0;
  ASSERT_EQ(symFindByName(sysSymTbl, "OptModuleFunc", &value, &type), OK);
  EXPECT_EQ(type, SYM_GLOBAL | SYM_TEXT);
  auto func = reinterpret_cast<int (*)()>(value);
  EXPECT_EQ(func(), 0);
  EXPECT_EQ(func(), 1);
  ASSERT_EQ(symFindByName(sysSymTbl, "OptModuleData", &value, &type), OK);
  EXPECT_EQ(type, SYM_GLOBAL | SYM_DATA);
  EXPECT_EQ(*reinterpret_cast<int*>(value), 7);
  ASSERT_EQ(symFindByName(sysSymTbl, "OptModuleCallsHost", &value, nullptr), OK);
  EXPECT_EQ(reinterpret_cast<int (*)()>(value)(), 42);

  EXPECT_EQ(unld(m, 0), OK);
  EXPECT_FALSE(findable("OptModuleFunc"));
  EXPECT_EQ(moduleFindByName("OptModule.o"), nullptr);
  EXPECT_EQ(unldByModuleId(m, 0), ERROR);
}

TEST_F(Module, SymbolOptions) {
  struct Case {
    unsigned int flags;
    bool symbols;
  };
  const Case cases[] = {{LOAD_ALL_SYMBOLS, true},
                        {LOAD_GLOBAL_SYMBOLS, true},
                        {ALL_SYMBOLS, true},
                        {LOAD_NO_SYMBOLS, false},
                        {static_cast<unsigned int>(NO_SYMBOLS), false}};
  for (const Case& c : cases) {
    MODULE_ID m = load("ide0:\\QSYSTEM\\optmodule.o", c.flags);
    ASSERT_NE(m, nullptr) << c.flags;
    EXPECT_EQ(findable("OptModuleFunc"), c.symbols) << c.flags;
    EXPECT_EQ(unld(const_cast<char*>("OptModule.o"), 0), OK) << c.flags;  // by name
    EXPECT_FALSE(findable("OptModuleFunc")) << c.flags;
  }
}

TEST_F(Module, WhatIsNoModuleIsRefused) {
  errno = 0;
  EXPECT_EQ(load("ide0:/QSystem/NotAModule.o", LOAD_ALL_SYMBOLS), nullptr);
  EXPECT_EQ(errno, ENOEXEC);
  EXPECT_EQ(loadModule(-1, LOAD_ALL_SYMBOLS), nullptr);
  int dir = vx::open("ide0:/QSystem", O_RDONLY, 0);
  ASSERT_GE(dir, 0);
  EXPECT_EQ(loadModule(dir, LOAD_ALL_SYMBOLS), nullptr);
  vx::close(dir);
  EXPECT_EQ(vx::open("ide0:/QSystem/Missing.o", O_RDONLY, 0644), -1);
  EXPECT_EQ(unld(nullptr, 0), ERROR);
  EXPECT_EQ(unld(const_cast<char*>("NeverLoaded.o"), 0), ERROR);
  EXPECT_EQ(moduleFindByName(nullptr), nullptr);
}

TEST_F(Module, LdLoadsACardFileWithTheSymbolsAsked) {
  MODULE_ID m = ld(ALL_SYMBOLS, TRUE, "ide0:/QSystem/OptModule.o");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(findable("OptModuleFunc"));
  EXPECT_EQ(unld(m, 0), OK);
  m = ld(NO_SYMBOLS, FALSE, "ide0:/QSystem/OptModule.o");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(findable("OptModuleFunc"));
  EXPECT_EQ(unld(const_cast<char*>("OptModule.o"), 0), OK);
  errno = 0;
  EXPECT_EQ(ld(5, FALSE, "ide0:/QSystem/OptModule.o"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ld(GLOBAL_SYMBOLS, FALSE, "ide0:/QSystem/NotAModule.o"), nullptr);
  EXPECT_EQ(ld(GLOBAL_SYMBOLS, FALSE, "ide0:/QSystem/Missing.o"), nullptr);
  EXPECT_EQ(ld(GLOBAL_SYMBOLS, FALSE, nullptr), nullptr);
}

}  // namespace
