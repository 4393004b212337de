// The IEC programs' file handles on a card: slots and handles, the
// protected system files, seeking, short reads and writes, the default
// extension and the lock a stopped task leaves taken.
#include "IECFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "FileSys.h"
#include "FileSysTestCard.h"
#include "kernelHost.h"
#include "sysLib.h"
#include "taskLib.h"

using filesystest::CardTest;

namespace {

// The lock as a task of the program holds it.
class IECFileForTest : public CL_IECFile {
 public:
  // Hands out the inherited lock, so a test can take it from another task.
  SEM_ID Lock() const { return m_semLock; }
};

// Each count includes the descriptor that the listing itself holds open, so only the difference
// between two counts means anything.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}

class IECFileTest : public CardTest {
 protected:
  void SetUp() override {
    // Comes first: it creates the folder that Put and MakeDir write to.
    CardTest::SetUp();
    Put("QSYSTEM/talo4.cfg", "cfg");
    Put("QSYSTEM/TALO4.SYS", "image");
    MakeDir("QSYSTEM/LANGUAGES");
    Put("DATA.DAT", "hello");
  }
  // Runs f with the file service and a fresh file object.
  template <class F>
  void WithFiles(F&& f) {
    // The file service is built before the file object and so outlives it. An ASSERT that fails
    // inside f leaves only f, so the handles are still closed afterwards.
    InTask([&] {
      CL_FileSys fs;
      IECFileForTest files;
      ASSERT_EQ(g_pIECFile, &files);
      f(files);
      files.CloseIECFiles();
    });
    // The destructor must have cleared the global pointer, which the entries by name rely on.
    EXPECT_EQ(g_pIECFile, nullptr);
  }
};

TEST_F(IECFileTest, TenHandlesInSlotOrderThenNoSlotAndNothingLeftOpen) {
  WithFiles([&](CL_IECFile& files) {
    // The handle is 1000000 plus the slot's index, so slots 0 to 9 give 1000000 to 1000009; one
    // file may be open in all of them at once.
    for (int i = 0; i < CL_IECFile::kSlots; i++) EXPECT_EQ(files.Open_ReadFile("DATA"), 1000000 + i);
    EXPECT_EQ(files.GetNumOfOpenFiles(), 10);
    const int lBefore = OpenDescriptors();
    EXPECT_EQ(files.Open_ReadFile("DATA"), CL_IECFile::kErrNoSlot);
    EXPECT_EQ(files.Open_WriteFile("NEW"), CL_IECFile::kErrNoSlot);
    EXPECT_EQ(OpenDescriptors(), lBefore) << "the eleventh file is closed again";
    EXPECT_EQ(files.GetNumOfOpenFiles(), 10);
    // A freed slot is the first one handed out again.
    EXPECT_EQ(files.CloseFile(1000003), 0);
    // Handle numbers are used again, so a closed handle kept by a program can later mean another
    // file.
    EXPECT_EQ(files.Open_ReadFile("DATA"), 1000003);
  });
}

TEST_F(IECFileTest, HandlesOutsideTheRangeAndClosedSlots) {
  WithFiles([&](CL_IECFile& files) {
    char ac[8] = {};
    for (int lHandle : {999999, 1000010, 0, -1}) {
      EXPECT_EQ(files.ReadFromFile(lHandle, ac, 1), -3) << lHandle;
      EXPECT_EQ(files.ReadFromFileWithLen(lHandle, ac, 1), -3) << lHandle;
      EXPECT_EQ(files.WriteToFile(lHandle, ac, 1), -3) << lHandle;
      EXPECT_EQ(files.FileSeek(lHandle, 0, 0), -3) << lHandle;
      EXPECT_EQ(files.CloseFile(lHandle), -3) << lHandle;
    }
    EXPECT_EQ(files.ReadFromFile(1000000, ac, 1), -5);
    EXPECT_EQ(files.ReadFromFileWithLen(1000009, ac, 1), -5);
    EXPECT_EQ(files.WriteToFile(1000000, ac, 1), -5);
    EXPECT_EQ(files.FileSeek(1000000, 0, 0), -5);
    // Closing an empty slot counts as done, unlike reading, writing or seeking, which answer -5.
    EXPECT_EQ(files.CloseFile(1000000), 0);
  });
}

TEST_F(IECFileTest, SystemFilesAreRefusedToWritingByEverySpelling) {
  struct Case {
    const char* pcName;
    bool bRefused;
  };
  // The refusal holds across case, slash direction, device name and "..". BOOTK8.SYS is not on
  // this card and is refused all the same, so the name decides and not the file. talo4.cfg shows
  // that another file of the directory can be written.
  const Case aCases[] = {
      {"ide0:\\QSystem\\talo4.sys", true},        {"ide0:/qsystem/TALO4.SYS", true},
      {"/ata0a/QSYSTEM/talo4.sys", true},         {"ide0:\\QSYSTEM\\..\\QSYSTEM\\talo4.sys", true},
      {"ide0:\\QSystem\\BOOTK8.SYS", true},       {"ide0:\\QSystem\\talo4.cfg", false},
  };
  WithFiles([&](CL_IECFile& files) {
    for (const Case& c : aCases) {
      for (bool bAppend : {false, true}) {
        const int r = bAppend ? files.AppendToWriteFile(c.pcName) : files.Open_WriteFile(c.pcName);
        if (c.bRefused) {
          EXPECT_EQ(r, -5) << c.pcName << " append " << bAppend;
        } else {
          EXPECT_GE(r, 1000000) << c.pcName;
          EXPECT_EQ(files.CloseFile(r), 0);
        }
      }
    }
    EXPECT_EQ(files.GetNumOfOpenFiles(), 0);
    // Reading the image stays allowed.
    const int h = files.Open_ReadFile("ide0:\\QSystem\\talo4.sys");
    EXPECT_EQ(h, 1000000);
    // Deleting is stricter than writing: talo4.cfg could be opened for writing above but cannot be
    // deleted, nor can the directory below QSYSTEM.
    EXPECT_EQ(files.DeleteFile("ide0:\\QSystem\\talo4.cfg"), -5);
    EXPECT_EQ(files.DeleteFile("ide0:\\QSystem\\TALO4.SYS"), -5);
    EXPECT_EQ(files.DeleteFile("ide0:\\QSystem\\Languages"), -5);
  });
  EXPECT_TRUE(There("QSYSTEM/LANGUAGES"));
  EXPECT_EQ(Get("QSYSTEM/TALO4.SYS"), "image");
  EXPECT_TRUE(There("QSYSTEM/talo4.cfg"));
}

TEST_F(IECFileTest, SeekOriginsAndTargetsOutsideTheFile) {
  // Origin 0 is the start, 1 the current position, 2 the end. From 2, an offset of -3 would give
  // -1, and 6 from the start lies past the 5 bytes: both answer -9, as do unknown origins, and
  // leave the position at the end, 5. A target of exactly 5 is still allowed.
  struct Case {
    // Unsigned, but taken as signed: -2 goes in as 4294967294 and from the end gives 5 - 2 = 3.
    uint32_t ulOffset;
    int lOrigin;
    int lResult;
    int lAfter;  // the position afterwards
  };
  // From a position of 2 in the five bytes "hello".
  const Case aCases[] = {
      {0, 2, 5, 5},  {1, 2, -9, 5},               {static_cast<uint32_t>(-2), 2, 3, 3}, {3, 0, 3, 3},
      {6, 0, -9, 5}, {1, 1, 3, 3},               {static_cast<uint32_t>(-3), 1, -9, 5}, {0, 3, -9, 5},
      {0, -1, -9, 5},
  };
  WithFiles([&](CL_IECFile& files) {
    for (const Case& c : aCases) {
      const int h = files.Open_ReadFile("DATA");
      ASSERT_EQ(h, 1000000);
      ASSERT_EQ(files.FileSeek(h, 2, 0), 2);
      EXPECT_EQ(files.FileSeek(h, c.ulOffset, c.lOrigin), c.lResult) << c.ulOffset << " " << c.lOrigin;
      // An offset of 0 from the current position reads the position without moving it.
      EXPECT_EQ(files.FileSeek(h, 0, 1), c.lAfter) << c.ulOffset << " " << c.lOrigin;
      EXPECT_EQ(files.CloseFile(h), 0);
    }
  });
}

TEST_F(IECFileTest, ReadsNeverPassTheCallersLength) {
  WithFiles([&](CL_IECFile& files) {
    const int h = files.Open_ReadFile("DATA");
    char ac[16];
    memset(ac, '#', sizeof ac);
    EXPECT_EQ(files.ReadFromFileWithLen(h, ac, 3), 3);
    EXPECT_EQ(std::string(ac, 4), "hel#");
    // Past the end: the shorter count, the bytes after it untouched.
    memset(ac, '#', sizeof ac);
    EXPECT_EQ(files.ReadFromFileWithLen(h, ac, 10), 2);
    EXPECT_EQ(std::string(ac, 3), "lo#");
    EXPECT_EQ(files.ReadFromFileWithLen(h, ac, 10), 0);
    EXPECT_EQ(files.FileSeek(h, 0, 0), 0);
    memset(ac, '#', sizeof ac);
    // ReadFromFile reports 0 or an error, not a count: 8 bytes wanted and 5 there give -5, though
    // the 5 are in the buffer.
    EXPECT_EQ(files.ReadFromFile(h, ac, 8), -5);
    EXPECT_EQ(std::string(ac, 6), "hello#");
    // No count and a negative count read nothing.
    EXPECT_EQ(files.FileSeek(h, 0, 0), 0);
    memset(ac, '#', sizeof ac);
    EXPECT_EQ(files.ReadFromFileWithLen(h, ac, 0), 0);
    EXPECT_EQ(files.ReadFromFile(h, ac, 0), 0);
    EXPECT_EQ(files.ReadFromFileWithLen(h, ac, -1), -5);
    EXPECT_EQ(files.ReadFromFile(h, ac, -100), -5);
    EXPECT_EQ(ac[0], '#');
    // Still at 0: none of the four calls above moved the position.
    EXPECT_EQ(files.FileSeek(h, 0, 1), 0);
    EXPECT_EQ(files.ReadFromFile(h, ac, 5), 0);
  });
}

TEST_F(IECFileTest, WriteAppendAndTheDefaultExtension) {
  WithFiles([&](CL_IECFile& files) {
    int h = files.Open_WriteFile("LOG");
    EXPECT_EQ(files.WriteToFile(h, "abc", 3), 0);
    EXPECT_EQ(files.WriteToFile(h, "x", -1), -5);
    EXPECT_EQ(files.CloseFile(h), 0);
    h = files.AppendToWriteFile("LOG");
    EXPECT_EQ(files.WriteToFile(h, "de", 2), 0);
    EXPECT_EQ(files.CloseFile(h), 0);
    // A bare name takes the extension even with one of its own.
    h = files.Open_WriteFile("REPORT.TXT");
    EXPECT_EQ(files.CloseFile(h), 0);
    // Opening for reading a missing file.
    EXPECT_EQ(files.Open_ReadFile("MISSING"), -1);
    EXPECT_EQ(files.Open_ReadFile(nullptr), -1);
  });
  EXPECT_EQ(Get("LOG.DAT"), "abcde");
  EXPECT_TRUE(There("REPORT.TXT.DAT"));
}

TEST_F(IECFileTest, DeleteCompletesBareNamesAndNeedsTheFileService) {
  Put("LOG.DAT", "x");
  InTask([&] {
    // Built without the service, unlike in WithFiles, to reach the refusal. A missing file gives
    // -7 too, so the code does not tell the two apart.
    CL_IECFile files;
    EXPECT_EQ(files.DeleteFile("LOG"), -7) << "no file service";
    CL_FileSys fs;
    EXPECT_EQ(files.DeleteFile("LOG"), 0);
    EXPECT_EQ(files.DeleteFile("LOG"), -7);
    EXPECT_EQ(files.DeleteFile("ide0:\\DATA.DAT"), 0);
  });
  EXPECT_FALSE(There("LOG.DAT"));
  EXPECT_FALSE(There("DATA.DAT"));
}

TEST_F(IECFileTest, ALockLeftByADeletedTaskIsFreedByCloseIECFiles) {
  WithFiles([&](IECFileForTest& files) {
    EXPECT_EQ(files.Open_ReadFile("DATA"), 1000000);
    // Static because a lambda turned into a plain function pointer cannot capture.
    static SEM_ID s_lock;
    s_lock = files.Lock();
    // A higher task takes the lock and is deleted while it holds it.
    const TASK_ID t = taskSpawn("tHolder", 50, 0, 16384, reinterpret_cast<FUNCPTR>(+[] {
                                  semTake(s_lock, WAIT_FOREVER);
                                  taskSuspend(0);
                                  return 0;
                                }));
    ASSERT_NE(t, TASK_ID_ERROR);
    // Deleting a task does not give back a semaphore it holds, so from here no task is left to
    // release the lock.
    taskDelete(t);
    // The clock moves on while the open waits its second.
    const TASK_ID tClock = taskSpawn("tClock", 200, 0, 16384, reinterpret_cast<FUNCPTR>(+[] {
                                       host::vclockAdvance(2 * static_cast<uint64_t>(sysClkRateGet()) + 10);
                                       return 0;
                                     }));
    ASSERT_NE(tClock, TASK_ID_ERROR);
    EXPECT_EQ(files.Open_ReadFile("DATA"), -8);
    EXPECT_EQ(files.CloseFile(1000000), -8);
    // Works without getting the lock: it closes the open file and leaves the lock usable, so the
    // next open gets slot 0 again.
    files.CloseIECFiles();
    EXPECT_EQ(files.GetNumOfOpenFiles(), 0);
    EXPECT_EQ(files.Open_ReadFile("DATA"), 1000000);
  });
}

TEST_F(IECFileTest, EntriesByNameAnswerMinusOneWithoutTheObject) {
  InTask([&] {
    ASSERT_EQ(g_pIECFile, nullptr);
    uint8_t ab[4];
    EXPECT_EQ(IecOpen_ReadFile("DATA"), -1);
    EXPECT_EQ(IecOpen_WriteFile("DATA"), -1);
    EXPECT_EQ(IecAppendToWriteFile("DATA"), -1);
    EXPECT_EQ(IecReadFromFile(1000000, ab, 1), -1);
    EXPECT_EQ(IecReadFromFileWithLen(1000000, ab, 1), -1);
    EXPECT_EQ(IecWriteToFile(1000000, ab, 1), -1);
    EXPECT_EQ(IecFileSeek(1000000, 0, 0), -1);
    EXPECT_EQ(IecCloseFile(1000000), -1);
    EXPECT_EQ(IecDeleteFile("DATA"), -1);
    EXPECT_EQ(GiveSema(), -1);
    CL_FileSys fs;
    CL_IECFile files;
    // With the object there, the same entries work and give its handles.
    const int h = IecOpen_WriteFile("ide0:\\V1B.DAT");
    EXPECT_EQ(h, 1000000);
    EXPECT_EQ(IecWriteToFile(h, reinterpret_cast<const uint8_t*>("abc"), 3), 0);
    EXPECT_EQ(IecCloseFile(h), 0);
    EXPECT_EQ(GiveSema(), 0);
  });
  EXPECT_EQ(Get("V1B.DAT"), "abc");
}

TEST_F(IECFileTest, SlotTableOperations) {
  WithFiles([&](CL_IECFile& files) {
    FILE* p = tmpfile();
    ASSERT_NE(p, nullptr);
    // For storing, the last argument is how many slots to search: 0 finds none, and 1 looks only
    // at slot 0, taken by then. A result of 0 means no handle, as handles start at 1000000.
    EXPECT_EQ(files.HandleFileDesc(p, CL_IECFile::kOpStore, 0), 0) << "no slot among the first none";
    EXPECT_EQ(files.HandleFileDesc(p, CL_IECFile::kOpStore, 10), 1000000);
    EXPECT_EQ(files.HandleFileDesc(p, CL_IECFile::kOpStore, 1), 0);
    // Here the argument is a slot index; 99 is out of range and changes nothing.
    EXPECT_EQ(files.HandleFileDesc(nullptr, CL_IECFile::kOpEmptySlot, 0), 0);
    EXPECT_EQ(files.HandleFileDesc(nullptr, CL_IECFile::kOpEmptySlot, 99), 0);
    EXPECT_EQ(files.GetNumOfOpenFiles(), 0);
    // The same pointer goes back in, so emptying a slot must leave the stream itself open.
    EXPECT_EQ(files.HandleFileDesc(p, CL_IECFile::kOpStore, 10), 1000000);
    EXPECT_EQ(files.HandleFileDesc(nullptr, CL_IECFile::kOpCloseAll, 0), 0);
    EXPECT_EQ(files.GetNumOfOpenFiles(), 0);
  });
}

}  // namespace
