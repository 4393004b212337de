// Modules from the card: ".out" before ".o" for a name without an
// extension, functions found by name and gone after unloading, a missing
// file and a file that is no module, the object per module.
#include "SysModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TestCM.h"
#include "card.h"

namespace fs = std::filesystem;

namespace {

typedef int (*ValueFn)(void);

class SysModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sysmoduleXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    fs::copy_file(SYSMOD_TEST_MODULE1, m_dir + "/m.out");
    fs::copy_file(SYSMOD_TEST_MODULE2, m_dir + "/m.o");
    std::ofstream(m_dir + "/bad.o") << "no object module";
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysModule__Entry}), ERR_OK);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Loads, calls the module's function, unloads; the value it returned.
  static int LoadAndCall(const char* pszName) {
    int value = -1;
    testcm::InTask([&] {
      RTS_RESULT r = ERR_FAILED;
      RTS_HANDLE h = SysModuleLoad(pszName, &r);
      ASSERT_EQ(r, ERR_OK) << pszName;
      ASSERT_NE(h, RTS_INVALID_HANDLE);
      ASSERT_NE(h, nullptr);
      RTS_VOID_FCTPTR pf = nullptr;
      ASSERT_EQ(SysModuleGetFunctionPointer(h, "SysModTestValue", &pf), ERR_OK);
      value = reinterpret_cast<ValueFn>(pf)();
      EXPECT_EQ(SysModuleUnload(h), 1);
      EXPECT_EQ(SysModuleGetFunctionPointer(h, "SysModTestValue", &pf), ERR_FAILED);
    });
    return value;
  }

  std::string m_dir;
};

TEST_F(SysModuleTest, ANameWithoutExtensionTriesOutThenO) {
  EXPECT_EQ(LoadAndCall("ide0:/m"), 1);
  EXPECT_EQ(LoadAndCall("ide0:/m.o"), 2);
  fs::remove(m_dir + "/m.out");
  EXPECT_EQ(LoadAndCall("ide0:/m"), 2);
  // Cut to 95 characters before the extension is added.
  std::string longName = "ide0:/" + std::string(89, 'L');
  fs::copy_file(SYSMOD_TEST_MODULE1, m_dir + "/" + std::string(89, 'L') + ".o");
  EXPECT_EQ(LoadAndCall((longName + "tail").c_str()), 1);
}

TEST_F(SysModuleTest, MissingFilesAndFilesThatAreNoModule) {
  testcm::InTask([] {
    RTS_RESULT r = ERR_OK;
    EXPECT_EQ(SysModuleLoad("ide0:/none", &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_FAILED);
    r = ERR_OK;
    EXPECT_EQ(SysModuleLoad("ide0:/none.o", &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_FAILED);
    // A failed load gives module id 0, and says so.
    r = ERR_OK;
    EXPECT_EQ(SysModuleLoad("ide0:/bad.o", &r), nullptr);
    EXPECT_EQ(r, ERR_FAILED);
    r = ERR_OK;
    EXPECT_EQ(SysModuleLoad(nullptr, &r), RTS_INVALID_HANDLE);
    EXPECT_EQ(r, ERR_PARAMETER);
    EXPECT_EQ(SysModuleUnload(RTS_INVALID_HANDLE), ERR_PARAMETER);
    EXPECT_EQ(SysModuleUnload(nullptr), 0);  // refused by the operating system
  });
}

TEST_F(SysModuleTest, FunctionsOfTheImageByName) {
  testcm::InTask([] {
    RTS_VOID_FCTPTR pf = nullptr;
    EXPECT_EQ(SysModuleGetFunctionPointer(RTS_INVALID_HANDLE, "mkdir", &pf), ERR_OK);
    EXPECT_NE(pf, nullptr);
    EXPECT_EQ(SysModuleGetFunctionPointer(nullptr, "SysModuleLoad", &pf), ERR_OK);
    EXPECT_EQ(reinterpret_cast<void*>(pf), reinterpret_cast<void*>(&SysModuleLoad));
    EXPECT_EQ(SysModuleGetFunctionPointer(nullptr, "NoSuchFunctionAnywhere", &pf), ERR_FAILED);
    EXPECT_EQ(SysModuleGetFunctionPointer(nullptr, nullptr, &pf), ERR_FAILED);
    EXPECT_EQ(SysModuleGetFunctionPointer(nullptr, "mkdir", nullptr), ERR_PARAMETER);
  });
}

TEST_F(SysModuleTest, OneObjectPerModule) {
  ISysModule* a = testcm::Get<ISysModule>(CLASSID_CSysModule, ITFID_ISysModule);
  ISysModule* b = testcm::Get<ISysModule>(CLASSID_CSysModule, ITFID_ISysModule);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  RTS_RESULT r = ERR_OK;
  EXPECT_EQ(b->QueryInterface(b, 283, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  a->Release(a);
  EXPECT_EQ(b->Release(b), 1);
  EXPECT_EQ(b->Release(b), 0);
  testcm::InTask([&] {
    r = ERR_FAILED;
    EXPECT_EQ(a->ISysModuleLoad("ide0:/m", &r), a);
    EXPECT_EQ(r, ERR_OK);
    RTS_VOID_FCTPTR pf = nullptr;
    ASSERT_EQ(a->ISysModuleGetFunctionPointer("SysModTestValue", &pf), ERR_OK);
    EXPECT_EQ(reinterpret_cast<ValueFn>(pf)(), 1);
    EXPECT_EQ(a->ISysModuleUnload(), 1);
  });
}

}  // namespace
