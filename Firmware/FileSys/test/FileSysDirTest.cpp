// Directory and device checks for names IEC programs give.
#include "FileSysDir.h"

#include <gtest/gtest.h>

#include "FileSys.h"
#include "FileSysTestCard.h"

using filesystest::CardTest;

namespace {

class FileSysDirTest : public CardTest {};

TEST_F(FileSysDirTest, ExistIECDirOpensOnlyPlainExistingDirectories) {
  MakeDir("IEC");
  MakeDir("A.B");
  struct Case {
    const char* pcDir;
    int lResult;
  };
  const Case aCases[] = {{"ide0:", 0},          {"ide0:\\IEC", 0},      {"ide0:\\iec", 0},
                         {"ide0:\\Missing", -1}, {"ide0:\\A.B", -2},     {"ide0:\\..", -2},
                         {"ide0:\\I*", -3},      {"nodev:\\IEC", -1}};
  InTask([&] {
    EXPECT_EQ(CL_FileSysDir::ExistIECDir("ide0:"), -4);
    CL_FileSys fs;
    for (const Case& c : aCases) EXPECT_EQ(CL_FileSysDir::ExistIECDir(c.pcDir), c.lResult) << c.pcDir;
  });
}

TEST_F(FileSysDirTest, DeviceExistsOnlyForAnInstalledDeviceName) {
  InTask([&] {
    EXPECT_TRUE(CL_FileSys::deviceExists("ide0:"));
    EXPECT_FALSE(CL_FileSys::deviceExists("ide0:\\IEC"));
    EXPECT_FALSE(CL_FileSys::deviceExists("a:"));
    EXPECT_FALSE(CL_FileSys::deviceExists(""));
    EXPECT_FALSE(CL_FileSys::deviceExists(nullptr));
  });
}

}  // namespace
