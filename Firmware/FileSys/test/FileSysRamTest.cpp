// RAM disks: the system disk's size rule, the memory check, the free
// space after the format, and a disk that stays usable when it is full.
#include "FileSysRam.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <string>

#include "FileSys.h"
#include "FileSysTestCard.h"
#include "IECFile.h"
#include "iosLib.h"
#include "memPartLib.h"
#include "xbdRamDisk.h"

using filesystest::CardTest;

namespace {

// Besides the card, these tests use RAM disks that the host keeps in folders named after m_sNvram.
// Several host switches outlive a single test and have to be put back after it.
class FileSysRamTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    // The name extends the card folder's own name, so the RAM disks lie beside that folder and not
    // inside it.
    m_sNvram = m_dir + ".nvram";
    host::ramDiskBesideSet(m_sNvram.c_str());
  }
  // A failed assertion can leave a test before it resets its switches, so all of them are reset
  // here. The disks are deleted before their folders are removed, and the card's own tear-down
  // comes last.
  void TearDown() override {
    for (const char* pc : {"ram0:", "ram5:", "ram9:"}) host::ramDiskDelete(pc);
    host::memPartStatsPin(nullptr);
    host::memPartStatsFail(false);
    host::ramDiskFormatFail(false);
    for (const char* pc : {".ram0", ".ram5", ".ram9"}) std::filesystem::remove_all(m_sNvram + pc);
    host::ramDiskBesideSet(nullptr);
    CardTest::TearDown();
  }
  std::string m_sNvram;
};

TEST_F(FileSysRamTest, TheSystemDiskTakesTheSizeRuleAndOthersKeepTheirs) {
  struct Case {
    const char* pcName;
    unsigned ulSize;
    unsigned ulKept;
    bool bPublished;
  };
  // For "ram0:" the sizes from 128 to 4096 KiB are kept and anything outside becomes 1024: 127 and
  // 4097 are replaced, 128 and 4096 are not. The name is compared exactly, so "RAM0:" keeps its
  // 100 and is not published.
  const Case aCases[] = {{"ram0:", 100, 1024, true},  {"ram0:", 5000, 1024, true}, {"ram0:", 127, 1024, true},
                         {"ram0:", 4097, 1024, true}, {"ram0:", 128, 128, true},   {"ram0:", 4096, 4096, true},
                         {"ram9:", 100, 100, false},  {"RAM0:", 100, 100, false}};
  for (const Case& c : aCases) {
    CL_FileSysRam other("ram1:", 200);
    // Taken after the "ram1:" disk exists, so a change inside the block can only come from the
    // disk under test.
    CL_FileSysRam* pBefore = g_pFileSysRam;
    {
      // The inner block ends the disk's life before the last check: its destructor has to take the
      // published pointer back.
      CL_FileSysRam disk(c.pcName, c.ulSize);
      EXPECT_EQ(disk.GibSizeKiB(), c.ulKept) << c.pcName << " " << c.ulSize;
      EXPECT_EQ(g_pFileSysRam, c.bPublished ? &disk : pBefore) << c.pcName;
      EXPECT_FALSE(disk.IsInitialised());
    }
    EXPECT_EQ(g_pFileSysRam, pBefore);
  }
  CL_FileSysRam longName("ram0123456789abcdef:", 1);
  // The name is kept to 15 characters, and here the cut also takes the colon.
  EXPECT_STREQ(longName.GibName(), "ram0123456789ab");
}

TEST_F(FileSysRamTest, InitFormatsADiskALittleSmallerThanItsSize) {
  // What the disk held before the restart is gone.
  std::filesystem::create_directories(m_sNvram + ".ram0");
  // The stream is a temporary and closes at the end of this statement, so the old file is complete
  // before the disk is set up.
  std::ofstream(m_sNvram + ".ram0/OLD.TXT") << "old";
  InTask([&] {
    CL_FileSys fs;
    CL_FileSysRam disk("ram0:", 1024);
    EXPECT_EQ(CL_FileSysRam::GibDiskSpace(), 0u) << "no disk yet";
    ASSERT_EQ(disk.Init(), 0);
    EXPECT_TRUE(disk.IsInitialised());
    const uint32_t ulFree = CL_FileSysRam::GibDiskSpace();
    // GibDiskSpace counts in KiB. The format uses part of the disk, so less than 1024 is free,
    // while the total size asked for below is the full 1024 * 1024 bytes.
    EXPECT_LT(ulFree, 1024u);
    EXPECT_GT(ulFree, 960u);
    EXPECT_TRUE(fs.Exists("ram0:"));
    EXPECT_FALSE(fs.Exists("ram0:\\OLD.TXT"));
    uint64_t ullTotal = 0;
    EXPECT_EQ(CL_FileSys::GetTotalDiskSpace("ram0:", &ullTotal), 0);
    EXPECT_EQ(ullTotal, 1024u * 1024u);
    // A second disk of the name is refused.
    CL_FileSysRam again("ram0:", 1024);
    EXPECT_EQ(again.Init(), -1);
  });
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/ram0")) << "never in the card's folder";
}

TEST_F(FileSysRamTest, AFailedFormatIsAFailedInit) {
  InTask([&] {
    host::ramDiskFormatFail(true);
    CL_FileSysRam disk("ram0:", 128);
    EXPECT_EQ(disk.Init(), -1);
    EXPECT_FALSE(disk.IsInitialised());
    MEM_PART_STATS st = {};
    // A free memory of 1 GiB passes the memory check, so the -1 that follows comes from the failed
    // format.
    st.numBytesFree = 1ul << 30;
    host::memPartStatsPin(&st);
    EXPECT_EQ(CL_FileSysRam::CreateDosRamDisk("ram9:", 128), -1);
    host::ramDiskFormatFail(false);
    host::memPartStatsPin(nullptr);
  });
}

TEST_F(FileSysRamTest, AWriteBeyondTheSizeFailsAndTheDiskStaysUsable) {
  InTask([&] {
    CL_FileSys fs;
    CL_FileSysRam disk("ram0:", 128);
    ASSERT_EQ(disk.Init(), 0);
    const uint32_t ulFree = CL_FileSysRam::GibDiskSpace();
    const std::string sBlock(1024, 'x');
    // Through the IEC file handles: a stream.
    CL_IECFile files;
    const int h = files.Open_WriteFile("ram0:\\BIG.DAT");
    // The first handle given out is 1000000, so handles cannot be mistaken for small error codes
    // or descriptors.
    ASSERT_EQ(h, 1000000);
    // lWritten counts only the blocks that were written. Each is 1 KiB, so at the end it can be
    // compared directly with the free space in KiB. The limit of 1000 ends the loop should the
    // disk never fill.
    int lWritten = 0, r = 0;
    while ((r = files.WriteToFile(h, sBlock.data(), static_cast<int>(sBlock.size()))) == 0 && lWritten < 1000)
      lWritten++;
    EXPECT_EQ(r, -5);
    EXPECT_EQ(static_cast<uint32_t>(lWritten), ulFree);
    files.CloseFile(h);
    EXPECT_EQ(CL_FileSysRam::GibDiskSpace(), 0u);
    // Through a descriptor: what fits, then nothing.
    const int fd = vx::open("ram0:\\FD.DAT", O_CREAT | O_WRONLY | O_TRUNC, 0);
    ASSERT_GE(fd, 0);
    // BIG.DAT has taken all the room, so not a single byte fits and the result is -1 instead of a
    // short count. Creating the empty file had still worked.
    EXPECT_EQ(vx::write(fd, sBlock.data(), sBlock.size()), -1);
    vx::close(fd);
    // Overwriting inside the file needs no room.
    FILE* p = vx::fopen("ram0:\\BIG.DAT", "r+b");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(fwrite(sBlock.data(), 1, sBlock.size(), p), sBlock.size());
    // The stream may hold back data until it is closed, so a write that found no room could show
    // up only in this result.
    EXPECT_EQ(fclose(p), 0);
    // Removed, the room is back and a file can be written again.
    EXPECT_EQ(fs.Remove("ram0:\\BIG.DAT"), 0);
    EXPECT_EQ(CL_FileSysRam::GibDiskSpace(), ulFree);
    const int h2 = files.Open_WriteFile("ram0:\\SMALL.DAT");
    EXPECT_EQ(files.WriteToFile(h2, "abc", 3), 0);
    EXPECT_EQ(files.CloseFile(h2), 0);
    // Appending writes at the end and reports the place from there.
    const int h3 = files.AppendToWriteFile("ram0:\\SMALL.DAT");
    // A seek by 0 from the current place moves nothing and returns the position: 3 behind "abc",
    // and 5 once "de" is added.
    EXPECT_EQ(files.FileSeek(h3, 0, 1), 3);
    EXPECT_EQ(files.WriteToFile(h3, "de", 2), 0);
    EXPECT_EQ(files.FileSeek(h3, 0, 1), 5);
    EXPECT_EQ(files.CloseFile(h3), 0);
    // Copy takes the destination first, so the RAM disk's file ends up on the card, where it can
    // be read after the task.
    EXPECT_EQ(fs.Copy("ide0:\\COPY.DAT", "ram0:\\SMALL.DAT"), 0);
  });
  EXPECT_EQ(Get("COPY.DAT"), "abcde");
}

TEST_F(FileSysRamTest, CreateDosRamDiskNeedsTwoMebibytesBesideTheDisk) {
  // The disk's own 256 KiB and the reserve must both be free. One byte less is refused, and
  // exactly this amount is enough.
  const unsigned long ulNeeded = 256ul * 1024 + CL_FileSysRam::kMemoryReserve;
  MEM_PART_STATS st = {};
  InTask([&] {
    CL_FileSys fs;
    st.numBytesFree = ulNeeded - 1;
    host::memPartStatsPin(&st);
    EXPECT_EQ(CL_FileSysRam::CreateDosRamDisk("ram5:", 256), -1);
    EXPECT_FALSE(CL_FileSys::deviceExists("ram5:"));
    host::memPartStatsPin(nullptr);
    // When the memory statistics cannot be read, the disk is refused as if memory were short.
    host::memPartStatsFail(true);
    EXPECT_EQ(CL_FileSysRam::CreateDosRamDisk("ram5:", 256), -1);
    host::memPartStatsFail(false);
    st.numBytesFree = ulNeeded;
    host::memPartStatsPin(&st);
    EXPECT_EQ(CL_FileSysRam::CreateDosRamDisk("ram5:", 256), 0);
    EXPECT_TRUE(CL_FileSys::deviceExists("ram5:"));
    EXPECT_EQ(g_pFileSysRam, nullptr) << "not the system disk";
    // Not published even under the system disk's name.
    EXPECT_EQ(CL_FileSysRam::CreateDosRamDisk("ram0:", 256), 0);
    EXPECT_EQ(g_pFileSysRam, nullptr);
  });
  // The host may leave something of this name behind, but then it must be a folder and not a plain
  // file.
  EXPECT_FALSE(std::filesystem::exists(m_sNvram + ".ram5") && !std::filesystem::is_directory(m_sNvram + ".ram5"));
}

TEST_F(FileSysRamTest, ADeviceNameIsNeverAPath) {
  InTask([&] {
    // A device name needs exactly one colon, at its end, with at least one character in front and
    // no slash. The class reports the same names through a failed Init.
    for (const char* pc : {"../ram0:", "ram/0:", "ram0", ":", "a:b:", ""}) {
      EXPECT_EQ(xbdRamDiskDevCreate(512, 128 * 1024, FALSE, pc), NULLDEV) << pc;
      CL_FileSysRam disk(pc, 128);
      EXPECT_EQ(disk.Init(), -1) << pc;
    }
    // 1000 is no multiple of the 512-byte block, whereas the 128 KiB above make 256 whole blocks.
    EXPECT_EQ(xbdRamDiskDevCreate(512, 1000, FALSE, "ram9:"), NULLDEV) << "not whole blocks";
    EXPECT_EQ(dosFsVolFormat("ide0:", DOS_OPT_BLANK | DOS_OPT_QUIET, nullptr), ERROR) << "the card is no RAM disk";
  });
  // This is the place that "../ram0:" would have reached if the name had been used as a path.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_sNvram).parent_path() / "ram0:"));
}

}  // namespace
