// Volumes, directory sizes, backup to a USB stick, restore from one and
// the guarded wildcard delete.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "FileSys.h"
#include "FileSysDir.h"
#include "FileSysTestCard.h"
#include "card.h"

using filesystest::CardTest;

namespace {

// Runs volume queries, backup, restore and pattern delete on a host directory that serves as the
// card, with a second temporary directory that Stick() mounts as usb2msd0:. The calls run inside a
// task with a CL_FileSys alive on its stack, and whole directory trees are compared afterwards, so
// a refused call is also shown to have changed nothing. SetUp() leaves the stick unplugged; a test
// that needs it must mount it first.
class FileSysCardTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/talo4-usb-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_usb = tmpl;
    // The lengths matter as well as the names: these seven files hold 15 bytes, the least the size
    // test accepts for the card.
    Put("QSYSTEM/talo4.cfg", "cfg");
    Put("QSYSTEM/BOOTK8.SYS", "boot");
    Put("QSYSTEM/FBUSFW/x.nxo", "fw");
    Put("a.txt", "A");
    Put("b.TXT", "B");
    Put("ABC", "abc");
    Put("LOGS/one.log", "1");
  }
  void TearDown() override {
    // The volume goes before the directory behind it, and this runs also for tests that never
    // mounted the stick.
    host::volumeRemove("usb2msd0:");
    std::filesystem::remove_all(m_usb);
    CardTest::TearDown();
  }
  void Stick() { ASSERT_TRUE(host::volumeAdd("usb2msd0:", m_usb.c_str())); }
  // Paths are taken relative to the root, so trees under different roots compare equal.
  // Directories count as entries too; file contents are not compared.
  std::set<std::string> Tree(const std::string& sRoot) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(sRoot))
      s.insert(std::filesystem::relative(e.path(), sRoot).string());
    return s;
  }
  std::string m_usb;
};

TEST_F(FileSysCardTest, SpaceAndLabelsOfInstalledVolumesOnly) {
  InTask([&] {
    uint64_t ull = 7;
    EXPECT_EQ(CL_FileSys::GetFreeDiskSpace("ide0:", &ull), -318);  // no file service yet
    // From here on the static calls find a service; the same query one line earlier is refused for
    // want of one.
    CL_FileSys fs;
    EXPECT_EQ(CL_FileSys::GetFreeDiskSpace("xyz:", &ull), -318);
    EXPECT_EQ(CL_FileSys::GetFreeDiskSpace("ide0:\\QSYSTEM", &ull), -318);
    EXPECT_EQ(CL_FileSys::GetFreeDiskSpace("ide0:", nullptr), -318);
    EXPECT_EQ(CL_FileSys::GetFreeDiskSpace(nullptr, &ull), -318);
    // The starting 7 is still there: none of the refused queries wrote to the caller's variable.
    EXPECT_EQ(ull, 7u);
    uint64_t ullFree = 0, ullTotal = 0;
    EXPECT_EQ(GetFreeDiskSpaceIec("ide0:", &ullFree), 0);
    EXPECT_EQ(GetTotalDiskSpaceIec("ide0:", &ullTotal), 0);
    EXPECT_GT(ullFree, 0u);
    EXPECT_LE(ullFree, ullTotal);
    EXPECT_GT(fs.GibDiskSpace(), 0u);
    char acLabel[12] = "";
    EXPECT_EQ(GetLabelIec("ide0:", acLabel), 0);
    EXPECT_STREQ(acLabel, "TALO4");
    EXPECT_EQ(CL_FileSys::GetLabel("xyz:", acLabel), -318);
    EXPECT_EQ(CL_FileSys::GetLabel("ide0:", nullptr), -318);
    uint64_t ullDir = 0;
    EXPECT_EQ(GetDirSizeIec("ide0:\\LOGS", &ullDir), 0);
    uint64_t ullCard = 0;
    EXPECT_EQ(CL_FileSys::GetDirSize("ide0:", &ullCard), 0);
    // The card holds at least its files' bytes, and more than one folder.
    EXPECT_GE(ullCard, 3u + 4u + 2u + 1u + 1u + 3u + 1u);
    EXPECT_GT(ullCard, ullDir);
    EXPECT_EQ(CL_FileSys::GetDirSize("ide0:\\none", &ullDir), -318);
    EXPECT_EQ(CL_FileSys::GetDirSize(nullptr, &ullDir), -318);
  });
}

TEST_F(FileSysCardTest, BackupCopiesTheCardToTheStick) {
  InTask([&] {
    CL_FileSys fs;
    EXPECT_EQ(BackupAllFilesIec("backup"), -315);  // no stick
    Stick();
    EXPECT_EQ(BackupAllFilesIec(""), -318);
    EXPECT_EQ(BackupAllFilesIec(nullptr), -318);
    EXPECT_EQ(BackupAllFilesIec("no/such/parent"), -318);
    ASSERT_EQ(BackupAllFilesIec("backup"), 0);
    EXPECT_EQ(Tree(m_usb + "/backup"), Tree(m_dir));
    // Again: what the folder held before goes.
    Put("c.txt", "C");
    std::filesystem::remove(std::filesystem::path(m_dir) / "a.txt");
    ASSERT_EQ(BackupAllFilesIec("usb2msd0:/backup"), 0);
    // Equality now means replacement, not merging: c.txt has to appear in the backup and a.txt,
    // copied the first time, has to be gone.
    EXPECT_EQ(Tree(m_usb + "/backup"), Tree(m_dir));
    EXPECT_EQ(BackupAllFilesIec("../out"), -318);
  });
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_usb).parent_path() / "out"));
}

TEST_F(FileSysCardTest, RestoreKeepsTheBootLoaderAndChecksRoomFirst) {
  Stick();
  std::filesystem::create_directories(m_usb + "/save/QSYSTEM");
  std::ofstream(m_usb + "/save/QSYSTEM/talo4.cfg") << "restored";
  std::ofstream(m_usb + "/save/new.txt") << "new";
  InTask([&] {
    CL_FileSys fs;
    EXPECT_EQ(RestoreFilesIec("usb2msd0:/none", 1, 0), -318);
    EXPECT_EQ(RestoreFilesIec(nullptr, 1, 0), -318);
    // Being static, the counter can be used by the hook without a capture. It is set to 0
    // separately because a static keeps its value when the test is repeated in one process.
    static int s_lResets;
    s_lResets = 0;
    CL_FileSysNeighbours::m_pfnColdReset = [] { s_lResets++; };
    ASSERT_EQ(RestoreFilesIec("usb2msd0:/save", 1, 1), 0);
    CL_FileSysNeighbours::m_pfnColdReset = nullptr;
    EXPECT_EQ(s_lResets, 1);
    // A source on the card would go with the card: refused, nothing lost.
    EXPECT_EQ(fs.RestoreFiles("ide0:\\QSYSTEM", 1, 0), -1);
  });
  // BOOTK8.SYS is not in the saved folder, so it can only have stayed from the card. The other
  // card files, QSYSTEM/FBUSFW among them, are gone, and talo4.cfg holds the saved text.
  EXPECT_EQ(Tree(m_dir), (std::set<std::string>{"QSYSTEM", "QSYSTEM/BOOTK8.SYS", "QSYSTEM/talo4.cfg", "new.txt"}));
  EXPECT_EQ(Get("QSYSTEM/talo4.cfg"), "restored");
  EXPECT_EQ(Get("QSYSTEM/BOOTK8.SYS"), "boot");
}

TEST_F(FileSysCardTest, RestoreLargerThanTheFreeSpaceChangesNothing) {
  Stick();
  std::filesystem::create_directories(m_usb + "/big");
  const std::set<std::string> before = Tree(m_dir);
  InTask([&] {
    CL_FileSys fs;
    uint64_t ullFree = 0;
    // The free space is measured first, so the file exceeds it by 1 GiB on whatever host runs
    // this. The comma expression below creates the file before resize_file, which needs an
    // existing one.
    ASSERT_EQ(CL_FileSys::GetFreeDiskSpace("ide0:", &ullFree), 0);
    // A sparse file as large as the free space and then some.
    std::filesystem::resize_file((std::ofstream(m_usb + "/big/huge.bin"), m_usb + "/big/huge.bin"),
                                 ullFree + (1ull << 30));
    EXPECT_EQ(RestoreFilesIec("usb2msd0:/big", 0, 0), -316);
  });
  EXPECT_EQ(Tree(m_dir), before);
}

TEST_F(FileSysCardTest, DeleteDirFileRefusesAnyReachOfTheSystemDirectory) {
  struct Case {
    const char* pcPattern;
    int lResult;
  };
  // -5 is expected wherever the pattern could reach QSYSTEM once resolved: by name, by wildcard
  // (Q* matches it), by dot steps, or through the root that holds it, as LOGS\.. does. A missing
  // or empty name gets -318 instead.
  const Case aRefused[] = {
      {"ide0:\\QSYSTEM", -5}, {"QSYSTEM\\*", -5},        {"ide0:\\*", -5},           {"*", -5},
      {"Q*", -5},             {"ide0:\\Q*", -5},          {"ide0:\\*.*", -5},         {"ide0:\\.\\QSYSTEM", -5},
      {"ide0:\\X\\..\\QSYSTEM", -5}, {"?SYSTEM", -5},     {"ide0:\\QSYSTEM\\*.cfg", -5}, {"ide0:\\", -5},
      {"ide0:\\LOGS\\..", -5}, {"/ata0a/qsystem", -5},   {"ide0:\\\\QSYSTEM\\\\FBUSFW", -5},
      {"", -318},             {nullptr, -318},
  };
  InTask([&] {
    CL_FileSys fs;
    const std::set<std::string> before = Tree(m_dir);
    for (const Case& c : aRefused) {
      EXPECT_EQ(DeleteDirFileIec(c.pcPattern), c.lResult) << (c.pcPattern ? c.pcPattern : "null");
      // Comparing after each pattern ties a lost file to the pattern that removed it.
      EXPECT_EQ(Tree(m_dir), before) << (c.pcPattern ? c.pcPattern : "null");
    }
    // Case does not count in the match: this also takes b.TXT, and abc below takes ABC.
    EXPECT_EQ(DeleteDirFileIec("ide0:\\*.txt"), 0);
    EXPECT_EQ(DeleteDirFileIec("ide0:\\abc"), 0);
    // QSYS is only the beginning of QSYSTEM and matches nothing, so it is neither refused nor an
    // error.
    EXPECT_EQ(DeleteDirFileIec("QSYS"), 0);  // nothing of that name
    EXPECT_EQ(DeleteDirFileIec("ide0:\\LOGS"), 0);
  });
  EXPECT_EQ(Tree(m_dir), (std::set<std::string>{"QSYSTEM", "QSYSTEM/BOOTK8.SYS", "QSYSTEM/talo4.cfg", "QSYSTEM/FBUSFW",
                                                "QSYSTEM/FBUSFW/x.nxo"}));
}

}  // namespace
