// Directory and device checks for names IEC programs give.
#include "FileSysDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "FileSys.h"
#include "FileSysTestCard.h"

using filesystest::CardTest;

namespace {

// Checks the directory service by the code it returns for each name: lookups, path formatting,
// protection of the system directory, listings, and creating, copying, renaming and removing. This
// bare fixture serves the lookups; a second one below fills the card first. Calls that need the
// file service run in a task after a CL_FileSys has been built there, as ExistIECDir and CreateDir
// answer -4 without one. Several tables are sequences: a row may rely on what an earlier row
// created, renamed or deleted, so their order must be kept.
class FileSysDirTest : public CardTest {};

TEST_F(FileSysDirTest, ExistIECDirOpensOnlyPlainExistingDirectories) {
  MakeDir("IEC");
  MakeDir("A.B");
  struct Case {
    const char* pcDir;
    int lResult;
  };
  // A.B exists and is still refused with -2, so the dot itself is the reason, as it is for the
  // parent step. A wildcard has its own code, -3, while an unknown device looks like a missing
  // directory, -1.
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
    // No CL_FileSys is built in this test: the device check has to work without the service.
    EXPECT_TRUE(CL_FileSys::deviceExists("ide0:"));
    EXPECT_FALSE(CL_FileSys::deviceExists("ide0:\\IEC"));
    EXPECT_FALSE(CL_FileSys::deviceExists("a:"));
    EXPECT_FALSE(CL_FileSys::deviceExists(""));
    EXPECT_FALSE(CL_FileSys::deviceExists(nullptr));
  });
}

}  // namespace

namespace {

class FileSysDirCardTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    Put("QSYSTEM/talo4.cfg", "cfg");
    Put("QSYSTEM/BOOTK8.SYS", "boot");
    // The contents' lengths are read back as file sizes by the listing test, and b.TXT.bak carries
    // its .TXT in the middle to show that a pattern need not match at the end.
    Put("a.txt", "A");
    Put("b.TXT.bak", "BB");
    Put("c.dat", "CCC");
    Put("CUSTOMER.PAR", "p");
    MakeDir("EMPTY");
    Put("FULL/x.bin", "X");
  }
};

TEST_F(FileSysDirCardTest, FormatPathAndTheProtectionTables) {
  struct Case {
    const char* pcIn;
    const char* pcFormatted;
  };
  // The card's own prefix and a leading separator are dropped, letters become upper case and
  // backslashes become slashes. Another device keeps its prefix, so its files cannot be mistaken
  // for the card's.
  for (const Case& c : {Case{"ide0:\\QSystem\\Languages", "QSYSTEM/LANGUAGES"}, Case{"\\QSystem", "QSYSTEM"},
                        Case{"ide0:/a/b", "A/B"}, Case{"usb2msd0:\\x", "USB2MSD0:/X"}}) {
    // FormatPath rewrites its argument in place, so a literal cannot be passed.
    char ac[64];
    snprintf(ac, sizeof ac, "%s", c.pcIn);
    EXPECT_EQ(CL_FileSysDir::FormatPath(ac), 0);
    EXPECT_STREQ(ac, c.pcFormatted);
  }
  EXPECT_EQ(CL_FileSysDir::FormatPath(nullptr), -318);
  // The flags are the expected answers of IsFileSystemDir and of IsFileSystemFile at levels 0 and
  // 1. Level 1 covers more: TALO4.CFG is protected there but not at level 0.
  struct Prot {
    const char* pcName;
    bool bDir, bFile0, bFile1;
  };
  const Prot aCases[] = {
      {"QSYSTEM/TALO4.CFG", false, false, true},
      {"QSYSTEM/BOOTK8.SYS", false, true, true},
      {"ide0:\\QSystem\\bootk8.sys", false, true, true},
      {"QSYSTEM\\.\\TALO4.SYS", false, true, true},  // dot steps and doubled separators change nothing
      // The file table's "QSYSTEM/FBUSFW/." entries protect those directories too.
      {"ide0:\\\\QSYSTEM//FBUSFW", true, true, true},
      {"ide0:\\X\\..\\QSYSTEM", true, true, true},
      {"/ata0a/QSYSTEM/LANGUAGES", true, false, false},
      {"QSYSTEM/FBUSFW/X", false, false, false},
      {"ide0:\\..\\..\\QSYSTEM", true, true, true},  // never above the root
      {"ide0:\\QSYSTEMX", false, false, false},
      {"usb2msd0:\\QSYSTEM", false, false, false},
  };
  InTask([&] {
    for (const Prot& c : aCases) {
      // The name is copied afresh before each check, so no check sees what an earlier one may have
      // done to the buffer.
      char ac[128];
      snprintf(ac, sizeof ac, "%s", c.pcName);
      EXPECT_EQ(CL_FileSysDir::IsFileSystemDir(ac), c.bDir) << c.pcName;
      snprintf(ac, sizeof ac, "%s", c.pcName);
      EXPECT_EQ(CL_FileSysDir::IsFileSystemFile(ac, 0), c.bFile0) << c.pcName;
      snprintf(ac, sizeof ac, "%s", c.pcName);
      EXPECT_EQ(CL_FileSysDir::IsFileSystemFile(ac, 1), c.bFile1) << c.pcName;
    }
  });
  char ac[64] = "ide0:\\customer.par";
  EXPECT_EQ(CL_FileSysDir::GetFileAttribute(ac), 4);
  // Unlike FormatPath, this call changes only the case and leaves device and backslashes standing.
  EXPECT_STREQ(ac, "IDE0:\\CUSTOMER.PAR");
  char acOther[64] = "ide0:\\x\\customer.par";
  // The whole path decides, not the file name alone: the same name one directory down has no
  // attribute.
  EXPECT_EQ(CL_FileSysDir::GetFileAttribute(acOther), 0);
}

TEST_F(FileSysDirCardTest, ListingsReadByIndex) {
  InTask([&] {
    CL_FileSys fs;
    // Unanchored: every name holding ".TXT".
    ASSERT_EQ(CL_FileSysDir::DirListCreate("ide0:\\*.TXT"), 2);
    // Names are gathered in a set, so the test does not depend on the order of the listing.
    std::set<std::string> names;
    DirListEntrytag e;
    for (int i = 1; i <= 2; i++) {
      ASSERT_EQ(CL_FileSysDir::DirListEntryGet(i, &e), 0);
      names.insert(e.sFileName);
      EXPECT_EQ(e.ulIsDirectory, 0u);
      EXPECT_EQ(e.ulFileTime, 0u);
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.TXT.bak"}));
    // Indices start at 1, so with two entries both 0 and 3 lie outside.
    EXPECT_EQ(CL_FileSysDir::DirListEntryGet(0, &e), -1);
    EXPECT_EQ(CL_FileSysDir::DirListEntryGet(3, &e), -1);
    EXPECT_EQ(CL_FileSysDir::DirListEntryGet(1, nullptr), -1);
    // A new listing replaces the previous one: index 1 now gives CUSTOMER.PAR, found by only a
    // part of its name.
    ASSERT_EQ(CL_FileSysDir::DirListCreate("ide0:\\CUSTOMER"), 1);
    ASSERT_EQ(CL_FileSysDir::DirListEntryGet(1, &e), 0);
    EXPECT_EQ(e.ulAttribute, 4u);
    EXPECT_EQ(e.ulFileSize, 1u);
    ASSERT_EQ(CL_FileSysDir::DirListCreate("ide0:\\FULL"), 1);
    ASSERT_EQ(CL_FileSysDir::DirListEntryGet(1, &e), 0);
    // A directory's name lists the directory itself, not the x.bin inside it.
    EXPECT_EQ(e.ulIsDirectory, 1u);
    EXPECT_EQ(CL_FileSysDir::DirListCreate("ide0:\\Missing\\*"), -1);
    EXPECT_EQ(CL_FileSysDir::DirListCreate("ide0:\\(("), -1);  // no valid expression
    EXPECT_EQ(CL_FileSysDir::DirListCreate(nullptr), -1);
    EXPECT_EQ(CL_FileSysDir::DirListCreate(std::string(300, 'a').c_str()), -1);
    EXPECT_TRUE(CL_FileSysDir::DirListEntryinit(&e, 0));
    // The entry still held FULL from the listing above, so the empty name shows that it was
    // cleared.
    EXPECT_STREQ(e.sFileName, "");
    EXPECT_EQ(e.ulIsDirectory, 0u);
    EXPECT_TRUE(CL_FileSysDir::DirListEntryinit(nullptr, 0));
    CL_FileSysDir dir;
    const std::string sText = dir.Dir("ide0:\\", "dat");
    EXPECT_EQ(sText, "c.dat 3\n");
    // The count follows the living CL_FileSysDir objects: 1 while dir exists, 0 again once the
    // task function has returned.
    EXPECT_EQ(lFileSysDirInstanzCount, 1);
  });
  EXPECT_EQ(lFileSysDirInstanzCount, 0);
}

TEST_F(FileSysDirCardTest, CreateAndDeleteDirectories) {
  InTask([&] {
    EXPECT_EQ(CL_FileSysDir::CreateDir("ide0:\\NEW"), -4);
    CL_FileSys fs;
    struct Case {
      const char* pcName;
      bool bCreate;
      int lResult;
    };
    // The rows run in order: NEW is made, refused as existing, and deleted near the end; EMPTY is
    // deleted, then missing. The codes differ by call: -1 means already there for create but not
    // there for delete, while -2 is a missing parent for the one and a directory with contents for
    // the other.
    const Case aCases[] = {
        {"ide0:\\NEW\\", true, 0},        {"ide0:\\NEW", true, -1},        {"ide0:\\NO\\SUB", true, -2},
        {"ide0:\\N*", true, -3},          {"ide0:\\QSYSTEM", false, -5},   {"ide0:\\.\\QSYSTEM", false, -5},
        {"ide0:\\FULL\\..\\QSYSTEM", false, -5}, {"ide0:\\FULL", false, -2}, {"ide0:\\EMPTY", false, 0},
        {"ide0:\\EMPTY", false, -1},      {"ide0:/NEW/", false, 0},        {"", false, -1},
        {nullptr, true, -2},
    };
    for (const Case& c : aCases) {
      const int r = c.bCreate ? CL_FileSysDir::CreateDir(c.pcName) : CL_FileSysDir::DeleteDir(c.pcName);
      EXPECT_EQ(r, c.lResult) << (c.pcName ? c.pcName : "null") << (c.bCreate ? " create" : " delete");
    }
  });
  EXPECT_TRUE(There("QSYSTEM/talo4.cfg"));
  EXPECT_FALSE(There("NEW"));
  EXPECT_FALSE(There("EMPTY"));
}

TEST_F(FileSysDirCardTest, CopyAndRenameKeepOutOfTheSystemDirectory) {
  InTask([&] {
    CL_FileSys fs;
    struct Case {
      const char *pcFrom, *pcTo;
      bool bCopy;
      int lResult;
    };
    // Later rows build on earlier ones: a.txt is copied to a2.txt, which is renamed a3.txt, the
    // source of the last three renames. An existing target gives -1 for a copy but -2 for a
    // rename, or -3 when it is a directory.
    const Case aCases[] = {
        {"a.txt", "a2.txt", true, 0},
        {"a.txt", "c.dat", true, -1},
        {"missing", "x", true, -2},
        {"a.txt", "ide0:\\QSYSTEM\\new.txt", true, -5},
        {"a.txt", "ide0:\\X\\..\\QSYSTEM\\.\\new.txt", true, -5},
        {"a*", "x", true, -2},  // the pattern names no file
        {"ide0:\\QSYSTEM\\talo4.cfg", "cfg.bak", true, 0},  // reading the system files is fine
        {"a2.txt", "a3.txt", false, 0},
        {"ide0:\\QSYSTEM\\TALO4.CFG", "x.cfg", false, -5},
        {"ide0:\\QSYSTEM\\.\\TALO4.CFG", "x.cfg", false, -5},
        {"ide0:\\QSYSTEM", "ide0:\\QS", false, -5},
        {"ide0:\\FULL\\..\\QSYSTEM\\FBUSFW", "ide0:\\F", false, -5},
        {"missing", "x", false, -1},
        {"a3.txt", "FULL", false, -3},
        {"a3.txt", "c.dat", false, -2},
        {"a3.txt", "ide0:\\QSYSTEM\\a.txt", false, -5},
    };
    for (const Case& c : aCases) {
      const int r = c.bCopy ? CL_FileSysDir::CopyIECFile(c.pcFrom, c.pcTo) : CL_FileSysDir::RenameIECFile(c.pcFrom, c.pcTo);
      EXPECT_EQ(r, c.lResult) << c.pcFrom << " -> " << c.pcTo << (c.bCopy ? " copy" : " rename");
    }
    // The refused renames left a3.txt in place. It is also the source for the over-long copies
    // below, so their -6 comes from the target name.
    EXPECT_EQ(CL_FileSysDir::ExistIECFile("a3.txt"), 0);
    EXPECT_EQ(CL_FileSysDir::ExistIECFile("a*.txt"), -2);
    EXPECT_EQ(CL_FileSysDir::ExistIECFile("nothing"), -1);
    EXPECT_EQ(CL_FileSysDir::ExistIECFile(nullptr), -1);
    // Over-long names: a component over 255 characters, a path over 1023.
    const std::string sLongPart = "ide0:\\" + std::string(256, 'n');
    // Each step adds nine characters to the first five, so the loop stops at 5 + 122 * 9 = 1103.
    // Every component stays at eight characters, and only the total length is at fault.
    std::string sLongPath = "ide0:";
    while (sLongPath.size() < 1100) sLongPath += "\\abcdefgh";
    for (const std::string& s : {sLongPart, sLongPath}) {
      EXPECT_EQ(CL_FileSysDir::CreateDir(s.c_str()), -2);
      EXPECT_EQ(CL_FileSysDir::DeleteDir(s.c_str()), -1);
      EXPECT_EQ(CL_FileSysDir::ExistIECFile(s.c_str()), -1);
      EXPECT_EQ(CL_FileSysDir::CopyIECFile("a3.txt", s.c_str()), -6);
      EXPECT_EQ(CL_FileSysDir::RenameIECFile(s.c_str(), "x"), -1);
      EXPECT_EQ(CL_FileSysDir::DirListCreate(s.c_str()), -1);
    }
  });
  EXPECT_EQ(Get("a3.txt"), "A");
  EXPECT_EQ(Get("cfg.bak"), "cfg");
  EXPECT_FALSE(There("QSYSTEM/new.txt"));
  EXPECT_FALSE(There("QSYSTEM/a.txt"));
  EXPECT_TRUE(There("QSYSTEM/talo4.cfg"));
}

TEST_F(FileSysDirCardTest, RemoveDirAllTakesTheWholeTree) {
  Put("T/a/b/c.txt", "c");
  Put("T/d.txt", "d");
  InTask([&] {
    EXPECT_EQ(CL_FileSysDir::RemoveDirAll("ide0:\\T", 0), 0);
    // The second call finds nothing left to remove, which is an error here and not a success.
    EXPECT_EQ(CL_FileSysDir::RemoveDirAll("ide0:\\T", 0), -1);
    EXPECT_TRUE(CL_FileSysDir::ExistDirPath("ide0:\\FULL\\x.bin"));
    EXPECT_FALSE(CL_FileSysDir::ExistDirPath("ide0:\\NONE\\x.bin"));
    EXPECT_FALSE(CL_FileSysDir::ExistDirPath("\\x"));
  });
  EXPECT_FALSE(There("T"));
}

}  // namespace
