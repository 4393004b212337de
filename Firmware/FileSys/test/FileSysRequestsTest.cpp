// The file request handlers, byte for byte: request layouts, replies,
// the system directory left alone, lengths checked against the request
// and replies kept within the caller's capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileSys.h"
#include "FileSysDir.h"
#include "FileSysTestCard.h"
#include "kernelHost.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"

using filesystest::CardTest;

namespace {

using Bytes = std::vector<uint8_t>;
using Handler = int (*)(uint8_t*, const uint8_t*, int, int);

Bytes Zeros(size_t n) { return Bytes(n, 0); }
// Stores the low 16 bits of l, low byte first, and grows v with zeros when it is too short. A
// negative value keeps its bit pattern: -5 becomes FB FF, which is how the length test further
// down gets a negative count into a request.
void Le16(Bytes& v, size_t ulAt, int l) {
  if (v.size() < ulAt + 2) v.resize(ulAt + 2);
  v[ulAt] = static_cast<uint8_t>(l);
  v[ulAt + 1] = static_cast<uint8_t>(l >> 8);
}
// The terminating zero is copied as well, so callers that send a count use size() + 1, and a name
// can be made unterminated by dropping the last byte.
void Text(Bytes& v, size_t ulAt, const std::string& s) {
  if (v.size() < ulAt + s.size() + 1) v.resize(ulAt + s.size() + 1);
  memcpy(v.data() + ulAt, s.c_str(), s.size() + 1);
}
// A name at ulAt, zero-terminated.
Bytes Named(size_t ulAt, const std::string& s) {
  Bytes v = Zeros(ulAt);
  Text(v, ulAt, s);
  return v;
}
// The count includes the terminating zero: "ide0:\NEW" has 9 characters, so bytes 3 and 4 hold 10
// and the request is 15 bytes long. Bytes 0 to 2 stay zero unless a test sets them.
Bytes Counted(const std::string& s) {  // MakeDir, RemoveDir: count at 3, name at 5
  Bytes v = Zeros(5);
  Le16(v, 3, static_cast<int>(s.size() + 1));
  Text(v, 5, s);
  return v;
}
// Both counts stand before both names. For "ide0:\A.TXT" and "ide0:\B.TXT", 12 bytes each with
// their zero, the names lie at 7 to 18 and 19 to 30.
Bytes Two(const std::string& sFirst, const std::string& sSecond) {  // CopyFile
  Bytes v = Zeros(7);
  Le16(v, 3, static_cast<int>(sFirst.size() + 1));
  Le16(v, 5, static_cast<int>(sSecond.size() + 1));
  Text(v, 7, sFirst);
  Text(v, 7 + sFirst.size() + 1, sSecond);
  return v;
}
// Here the second count follows the first name instead of standing beside the first count. With a
// 12-byte old name at 5 to 16, the new count is at 17 and the new name at 19, so the old count
// decides where the rest is found.
Bytes Rename(const std::string& sOld, const std::string& sNew) {
  Bytes v = Zeros(5);
  Le16(v, 3, static_cast<int>(sOld.size() + 1));
  Text(v, 5, sOld);
  Le16(v, 5 + sOld.size() + 1, static_cast<int>(sNew.size() + 1));
  Text(v, 7 + sOld.size() + 1, sNew);
  return v;
}

// The reply of a handler with a capacity, cut to the length it returned.
Bytes Call(Handler pfn, const Bytes& request, int lCapacity = 4096) {
  // The 16 bytes of 0xEE behind the capacity are a guard: the handler is told the capacity alone,
  // and a single changed guard byte fails the loop below, even when the returned length looks
  // right.
  Bytes reply(static_cast<size_t>(lCapacity) + 16, 0xEE);
  const int n = pfn(reply.data(), request.data(), static_cast<int>(request.size()), lCapacity);
  EXPECT_GE(n, 0);
  EXPECT_LE(n, lCapacity);
  for (size_t i = static_cast<size_t>(lCapacity); i < reply.size(); i++) EXPECT_EQ(reply[i], 0xEE) << i;
  // A negative result has already failed the check above. It becomes an empty reply here because
  // casting it to size_t would ask for an enormous buffer.
  reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return reply;
}

const Bytes kDone = {0, 0};
const Bytes kFailed = {128, 0};
// The answer of FileDir and FileReadList when the request is well formed but no listing can be
// delivered: the directory does not open, the reply does not fit or the wait runs out. A malformed
// request gets kFailed from these two as well.
const Bytes kNoListing = {80, 0};

class FileRequestTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    Populate();
  }
  // Kept apart from SetUp because the test that removes the whole root needs the same card again
  // for its second round. Several replies depend on these contents, for instance the size 3 of
  // "xyz" and "aaa".
  void Populate() {
    Put("QSYSTEM/talo4.cfg", "cfg");
    Put("QSYSTEM/LANGUAGES/de.txt", "de");
    Put("KEL7.OUT", "image");
    Put("A.TXT", "aaa");
    Put("TREE/SUB/f.bin", "f");
    MakeDir("EMPTY");
    Put("ONE/A", "xyz");
    Put("ONE2/AB", "xyz");
    Put("LST/a.txt", "1");
    Put("LST/b.dat", "2");
  }
  template <class F>
  void WithService(F&& f) {
    // Runs f in a kernel task with a file service that lives just as long as the call. What f did
    // to the card outlasts it, so tests look at the files after this returns. An ASSERT inside f
    // leaves f alone, not the test around it.
    InTask([&] {
      CL_FileSys fs;
      CL_FileSysDir::Init();
      f();
    });
  }
};

TEST_F(FileRequestTest, FileDirRepliesByteForByte) {
  WithService([&] {
    // An empty volume's root lists nothing; a sub-directory holds "." and "..".
    char tmpl[] = "/tmp/talo4-empty-XXXXXX";
    // mkdtemp replaces the X characters in place, hence the writable array instead of a string
    // literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    ASSERT_TRUE(host::volumeAdd("empty0:", tmpl));
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "empty0:\\*")), (Bytes{0, 0, 0, 0}));
    host::volumeRemove("empty0:");
    std::filesystem::remove_all(tmpl);
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\EMPTY\\*.X")), (Bytes{0, 0, 0, 0}));
    const Bytes dots = Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\EMPTY\\*"));
    ASSERT_GE(dots.size(), 4u);
    EXPECT_EQ(dots[2], 2);
    // One name of one character: 4 + 3 bytes, one byte skipped to 8.
    const Bytes odd = {0, 0, 1, 0, 0, 'A', 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xA6, 0xCE, 0x12, 0, 0, 0, 0};
    // Byte 2 counts the entries, byte 4 is the directory flag and the name starts at 5. "A" and
    // its zero end at 6, so byte 7 is skipped and 20 fixed bytes start at 8 with the size 3,
    // giving 28 in all.
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE\\A")), odd);
    const Bytes even = {0, 0, 1, 0, 0, 'A', 'B', 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xA6, 0xCE, 0x12, 0, 0, 0, 0};
    // "AB" and its zero fill bytes 5 to 7, so the fixed part starts at 8 with nothing skipped.
    // Both replies are 28 bytes long and differ in byte 6 alone.
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE2\\AB")), even);
    // A directory's flag and a customer file's attribute.
    Put("CUSTOMER.PAR", "p");
    const Bytes root = Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\CUSTOMER.PAR"));
    // Header 4, then flag, 12 characters and zero make 14, then the 20 fixed bytes. The fixed part
    // starts at 18, already even, so no byte is skipped and the attribute is found at 18 + 16.
    ASSERT_EQ(root.size(), 4u + 14 + 20);
    EXPECT_EQ(root[18 + 16], 4) << "attribute";
    const Bytes tree = Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\TREE"));
    ASSERT_GE(tree.size(), 5u);
    EXPECT_EQ(tree[4], 1) << "directory flag";
    // A directory that does not open has no listing.
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\NODIR\\*")), kNoListing);
  });
}

TEST_F(FileRequestTest, FileDirThatDoesNotFitIsNoListing) {
  WithService([&] {
    // The reply needs exactly 28 bytes: a capacity of 28 is enough, and at 27 the whole listing is
    // refused instead of being cut short.
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE\\A"), 28).size(), 28u);
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE\\A"), 27), kNoListing);
    // The listing is given back either way.
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE\\A")).size(), 28u);
  });
}

TEST_F(FileRequestTest, FileDirWaitsTenSecondsForTheListing) {
  WithService([&] {
    ASSERT_EQ(semTake(CL_FileSysDir::pSemFileDir, NO_WAIT), OK);
    // The test holds the semaphore itself, so the handler has to wait for it. A second task moves
    // the virtual clock 5 ticks past ten seconds, which ends the wait. The unary plus turns the
    // lambda into a plain function pointer that can be cast to FUNCPTR.
    const TASK_ID t = taskSpawn("tClock", 200, 0, 16384, reinterpret_cast<FUNCPTR>(+[] {
                                  host::vclockAdvance(10 * static_cast<uint64_t>(sysClkRateGet()) + 5);
                                  return 0;
                                }));
    ASSERT_NE(t, TASK_ID_ERROR);
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE\\A")), kNoListing);
    semGive(CL_FileSysDir::pSemFileDir);
    // Once the semaphore is given back, the same request succeeds, so the timed-out call left
    // nothing locked.
    EXPECT_EQ(Call(&CL_FileSysDir::FileDir, Named(4, "ide0:\\ONE\\A")).size(), 28u);
  });
}

TEST_F(FileRequestTest, FileReadInformation) {
  WithService([&] {
    const Bytes missing = Call(&CL_FileSys::FileReadInformation, Named(2, "ide0:\\NOFILE"));
    // A missing file is no error here: the reply keeps its full 20 bytes, all zero, and byte 2
    // tells the cases apart.
    EXPECT_EQ(missing, Zeros(20));
    const Bytes file = Call(&CL_FileSys::FileReadInformation, Named(2, "A.TXT"));
    ASSERT_EQ(file.size(), 20u);
    // Byte 2 says the name exists, byte 3 would mark a directory, as TREE shows below, and the
    // size 3 of "aaa" starts at byte 4.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0, 0, 1, 0, 3, 0, 0, 0}));
    EXPECT_NE(Bytes(file.begin() + 12, file.begin() + 16), Zeros(4)) << "modification time";
    const Bytes dir = Call(&CL_FileSys::FileReadInformation, Named(2, "ide0:\\TREE"));
    ASSERT_EQ(dir.size(), 20u);
    EXPECT_EQ(dir[2], 1);
    EXPECT_EQ(dir[3], 1);
  });
}

TEST_F(FileRequestTest, FileDeleteRemovesAndSaysWhenItDidNot) {
  WithService([&] {
    EXPECT_EQ(Call(&CL_FileSys::FileDelete, Named(3, "ide0:\\A.TXT")), kDone);
    EXPECT_EQ(Call(&CL_FileSys::FileDelete, Named(3, "ide0:\\A.TXT")), kFailed) << "nothing removed";
    EXPECT_EQ(Call(&CL_FileSys::FileDelete, Named(3, "ide0:\\QSYSTEM\\talo4.cfg")), kFailed);
    // The path reaches the system directory through ".." and in mixed case, so comparing the start
    // of the text as written would not be enough to protect it.
    EXPECT_EQ(Call(&CL_FileSys::FileDelete, Named(3, "ide0:\\qsystem\\..\\QSYSTEM\\LANGUAGES\\de.txt")), kFailed);
  });
  EXPECT_FALSE(There("A.TXT"));
  EXPECT_TRUE(There("QSYSTEM/talo4.cfg"));
  EXPECT_TRUE(There("QSYSTEM/LANGUAGES/de.txt"));
}

TEST_F(FileRequestTest, CopyMakeAndRenameKeepOutOfTheSystemDirectory) {
  struct Case {
    const char* pcWhat;
    Handler pfn;
    Bytes request;
    Bytes reply;
  };
  // The order matters, since all cases share one card: "mkdir again" needs the directory made
  // before it, "rename missing" needs EMPTY to be renamed already, and "rename into system" moves
  // the B.TXT made by the first copy.
  const Case aCases[] = {
      {"copy", &CL_FileSysDir::CopyFile, Two("ide0:\\A.TXT", "ide0:\\B.TXT"), kDone},
      {"copy missing", &CL_FileSysDir::CopyFile, Two("ide0:\\NONE", "ide0:\\C.TXT"), kFailed},
      {"copy into system", &CL_FileSysDir::CopyFile, Two("A.TXT", "ide0:\\QSYSTEM\\X.TXT"), kFailed},
      {"copy over system", &CL_FileSysDir::CopyFile, Two("A.TXT", "ide0:\\QSystem\\talo4.cfg"), kFailed},
      {"mkdir", &CL_FileSysDir::MakeDir, Counted("ide0:\\NEW"), kDone},
      {"mkdir again", &CL_FileSysDir::MakeDir, Counted("ide0:\\NEW"), kFailed},
      {"mkdir in system", &CL_FileSysDir::MakeDir, Counted("ide0:\\QSYSTEM\\NEW"), kFailed},
      {"rename", &CL_FileSysDir::RenameDir, Rename("ide0:\\EMPTY", "ide0:\\FULL"), kDone},
      {"rename missing", &CL_FileSysDir::RenameDir, Rename("ide0:\\EMPTY", "ide0:\\FULL2"), kFailed},
      {"rename system", &CL_FileSysDir::RenameDir, Rename("ide0:\\QSYSTEM", "ide0:\\Q2"), kFailed},
      {"rename into system", &CL_FileSysDir::RenameDir, Rename("ide0:\\B.TXT", "ide0:\\QSYSTEM\\B.TXT"), kFailed},
  };
  WithService([&] {
    for (const Case& c : aCases) EXPECT_EQ(Call(c.pfn, c.request), c.reply) << c.pcWhat;
  });
  // B.TXT still being in the root also shows that the last rename was refused.
  EXPECT_EQ(Get("B.TXT"), "aaa");
  EXPECT_FALSE(There("C.TXT"));
  EXPECT_FALSE(There("QSYSTEM/X.TXT"));
  EXPECT_EQ(Get("QSYSTEM/talo4.cfg"), "cfg");
  EXPECT_TRUE(There("NEW"));
  EXPECT_FALSE(There("QSYSTEM/NEW"));
  EXPECT_TRUE(There("FULL"));
  EXPECT_TRUE(There("QSYSTEM"));
  EXPECT_FALSE(There("Q2"));
}

TEST_F(FileRequestTest, LengthsBeyondTheRequestAreRefusedBeforeUse) {
  Bytes copyLong = Two("ide0:\\A.TXT", "ide0:\\B.TXT");
  // The second name has 12 bytes left in the request, so a count of 200 reaches far behind its
  // end.
  Le16(copyLong, 5, 200);
  Bytes copyNegative = Two("ide0:\\A.TXT", "ide0:\\B.TXT");
  Le16(copyNegative, 3, -5);
  Bytes mkdirZero = Counted("ide0:\\NEW");
  Le16(mkdirZero, 3, 0);
  Bytes renameLong = Rename("ide0:\\A.TXT", "ide0:\\B.TXT");
  Le16(renameLong, 3, 0x7FFF);
  Bytes removeLong = Counted("ide0:\\*");
  // "ide0:\*" takes 8 bytes with its zero; 9 is one too many and catches a check that is off by
  // one.
  Le16(removeLong, 3, 9);
  Bytes deleteUnterminated = Named(3, "ide0:\\A.TXT");
  // Requests without a count rely on the terminating zero, so dropping it leaves a name with no
  // end inside the request.
  deleteUnterminated.pop_back();
  Bytes dirUnterminated = Named(4, "ide0:\\*");
  dirUnterminated.pop_back();
  struct Case {
    const char* pcWhat;
    Handler pfn;
    Bytes request;
  };
  // The all-zero requests stop before the name can start: at 2 for information, at 3 for the list.
  // The 4-byte copy request ends in the middle of its first count.
  const Case aCases[] = {
      {"copy destination", &CL_FileSysDir::CopyFile, copyLong},
      {"copy negative", &CL_FileSysDir::CopyFile, copyNegative},
      {"mkdir zero", &CL_FileSysDir::MakeDir, mkdirZero},
      {"rename old", &CL_FileSysDir::RenameDir, renameLong},
      {"remove pattern", &CL_FileSysDir::RemoveDir, removeLong},
      {"delete", &CL_FileSys::FileDelete, deleteUnterminated},
      {"dir", &CL_FileSysDir::FileDir, dirUnterminated},
      {"information", &CL_FileSys::FileReadInformation, Zeros(2)},
      {"list", &CL_FileSysDir::FileReadList, Zeros(2)},
      {"short", &CL_FileSysDir::CopyFile, Zeros(4)},
  };
  WithService([&] {
    for (const Case& c : aCases) EXPECT_EQ(Call(c.pfn, c.request), kFailed) << c.pcWhat;
  });
  EXPECT_TRUE(There("A.TXT"));
  EXPECT_FALSE(There("B.TXT"));
  EXPECT_FALSE(There("NEW"));
  EXPECT_TRUE(There("KEL7.OUT"));
}

TEST_F(FileRequestTest, NoHandlerWritesPastTheReplysCapacity) {
  const std::pair<Handler, Bytes> aCalls[] = {
      {&CL_FileSys::FileReadInformation, Named(2, "A.TXT")},
      {&CL_FileSys::FileDelete, Named(3, "ide0:\\NONE")},
      {&CL_FileSysDir::CopyFile, Two("A.TXT", "Z.TXT")},
      {&CL_FileSysDir::MakeDir, Counted("ide0:\\NEW")},
      {&CL_FileSysDir::RenameDir, Rename("ide0:\\NONE", "ide0:\\NONE2")},
      {&CL_FileSysDir::RemoveDir, Counted("ide0:\\NONE\\*")},
      {&CL_FileSysDir::FileDir, Named(4, "ide0:\\*")},
      {&CL_FileSysDir::FileReadList, Named(3, "ide0:\\*")},
  };
  WithService([&] {
    // The capacities sit around the reply sizes: 2 holds a bare status, 3 is one short of an empty
    // listing and 19 one short of the information reply. Results change between rounds, as NEW can
    // be made once, so just the lengths and the guard bytes are checked.
    for (int lCapacity : {0, 1, 2, 3, 19}) {
      for (const auto& [pfn, request] : aCalls) {
        const Bytes reply = Call(pfn, request, lCapacity);
        EXPECT_LE(reply.size(), static_cast<size_t>(lCapacity));
      }
    }
  });
}

TEST_F(FileRequestTest, RemoveDirOfTheRootKeepsTheSystemDirectoryAndWithFlagOneTheImage) {
  for (uint8_t byFlag : {1, 0}) {
    Populate();
    Bytes request = Counted("ide0:\\*");
    // Byte 2 is the flag: 1 spares KEL7.OUT, 0 removes it with the rest. The system directory
    // survives both.
    request[2] = byFlag;
    WithService([&] { EXPECT_EQ(Call(&CL_FileSysDir::RemoveDir, request), kDone); });
    EXPECT_EQ(There("KEL7.OUT"), byFlag == 1);
    for (const char* pc : {"A.TXT", "TREE", "EMPTY", "ONE"}) EXPECT_FALSE(There(pc)) << pc;
    EXPECT_EQ(Get("QSYSTEM/talo4.cfg"), "cfg");
    EXPECT_EQ(Get("QSYSTEM/LANGUAGES/de.txt"), "de");
  }
}

TEST_F(FileRequestTest, RemoveDirMatchesWholeNames) {
  Put("X/a.txt", "1");
  Put("X/b.txt.bak", "2");
  Put("X/c.dat", "3");
  WithService([&] {
    // The pattern has to cover the whole name, ignoring case: a.txt goes, while b.txt.bak stays
    // although it contains ".txt".
    EXPECT_EQ(Call(&CL_FileSysDir::RemoveDir, Counted("ide0:\\X\\*.TXT")), kDone);
    EXPECT_EQ(Call(&CL_FileSysDir::RemoveDir, Counted("ide0:\\NODIR\\*")), kFailed);
    EXPECT_EQ(Call(&CL_FileSysDir::RemoveDir, Counted("ide0:\\QSYSTEM\\*")), kFailed);
    EXPECT_EQ(Call(&CL_FileSysDir::RemoveDir, Counted("ide0:\\QSystem\\LANGUAGES\\*")), kFailed);
    EXPECT_EQ(Call(&CL_FileSysDir::RemoveDir, Counted("ide0:\\X\\..\\QSYSTEM\\*")), kFailed);
  });
  EXPECT_FALSE(There("X/a.txt"));
  EXPECT_TRUE(There("X/b.txt.bak"));
  EXPECT_TRUE(There("X/c.dat"));
  EXPECT_TRUE(There("QSYSTEM/talo4.cfg"));
  EXPECT_TRUE(There("QSYSTEM/LANGUAGES/de.txt"));
}

TEST_F(FileRequestTest, FileReadListRecordsTheNames) {
  WithService([&] {
    // The file part is the extension filter.
    const Bytes one = {0, 0, 1, 0, 6, 0, 'a', '.', 't', 'x', 't', 0};
    // After status and count, each record is a 16-bit length including the zero, then the name: 6
    // for "a.txt". b.dat is filtered out, and the reply is 4 + 2 + 6 = 12 bytes, one more than the
    // capacity refused at the end of this test.
    EXPECT_EQ(Call(&CL_FileSysDir::FileReadList, Named(3, "ide0:\\LST\\txt")), one);
    const Bytes empty = {0, 0, 0, 0};
    EXPECT_EQ(Call(&CL_FileSysDir::FileReadList, Named(3, "ide0:\\EMPTY\\txt")), empty);
    // Without a directory the text from byte 5 on filters the root.
    const Bytes txt = {0, 0, 1, 0, 6, 0, 'A', '.', 'T', 'X', 'T', 0};
    // With the name at byte 3, "*." fills bytes 3 and 4, so the filter that remains is "TXT".
    EXPECT_EQ(Call(&CL_FileSysDir::FileReadList, Named(3, "*.TXT")), txt);
    EXPECT_EQ(Call(&CL_FileSysDir::FileReadList, Named(3, "ide0:\\LST\\txt"), 11), kNoListing);
  });
}

TEST_F(FileRequestTest, TheShellsFileRequestBuildsEachRequest) {
  WithService([&] {
    EXPECT_EQ(FileRequest("FileDir", "ide0:\\*", nullptr), 0);
    EXPECT_EQ(FileRequest("CopyFile", "ide0:\\A.TXT", "ide0:\\B.TXT"), 0);
    // The steps build on each other: the copy creates B.TXT, this renames it to C.TXT, and
    // FileDelete then removes that.
    EXPECT_EQ(FileRequest("RenameDir", "ide0:\\B.TXT", "ide0:\\C.TXT"), 0);
    EXPECT_EQ(FileRequest("MakeDir", "ide0:\\NEW", nullptr), 0);
    EXPECT_EQ(FileRequest("FileDelete", "ide0:\\C.TXT", nullptr), 0);
    EXPECT_EQ(FileRequest("FileReadInformation", "ide0:\\A.TXT", nullptr), 0);
    EXPECT_EQ(FileRequest("FileReadList", "ide0:\\*", nullptr), 0);
    // The third argument becomes the flag, which is why KEL7.OUT is still there afterwards while
    // A.TXT and NEW are gone.
    EXPECT_EQ(FileRequest("RemoveDir", "ide0:\\*", "1"), 0);
    EXPECT_EQ(FileRequest("NoSuchHandler", "x", nullptr), -1);
  });
  EXPECT_TRUE(There("KEL7.OUT"));
  EXPECT_FALSE(There("A.TXT"));
  EXPECT_FALSE(There("NEW"));
}

}  // namespace
