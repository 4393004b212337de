// Chunked transfers between memory and files on a temporary card: the
// read side's chunks up to the end of the file, the write side's starts
// and continuations, and both sides tied to the file header line.
#include "FileSysTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSysHeader.h"
#include "FileSysTestCard.h"
#include "card.h"

using filesystest::CardTest;

namespace {

class FileSysTransfer : public CardTest {};

// What one read call must hand back: its result, the length it leaves in the in/out argument and
// whether another chunk follows.
struct Chunk {
  int lResult;
  int lLength;
  bool bMore;
};

TEST_F(FileSysTransfer, AFileIsReadInChunksUpToItsEnd) {
  struct Case {
    int lFileBytes;
    std::vector<Chunk> vChunks;
  };
  // With room for 4 bytes a call, 10 bytes come as 4, 4 and 2. With 8 bytes the second chunk still
  // says more, and a third call with 0 bytes brings the end: a full chunk does not tell that the
  // file is used up. An empty file starts without an error and ends at once.
  const Case cases[] = {
      {10, {{0, 4, true}, {0, 4, true}, {0, 2, false}}},
      {8, {{0, 4, true}, {0, 4, true}, {0, 0, false}}},
      {0, {{0, 0, false}}},
  };
  const std::string sBytes = "0123456789";
  for (const Case& c : cases) {
    Put("DATA.BIN", sBytes.substr(0, static_cast<size_t>(c.lFileBytes)));
    InTask([&] {
      CL_FileSysTransfer t;
      std::string sRead;
      for (size_t i = 0; i < c.vChunks.size(); i++) {
        // Eight guard bytes lie behind the four the call may fill; '#' does not occur in the data,
        // so an overrun shows.
        char ac[4 + 8];
        std::fill(std::begin(ac), std::end(ac), '#');
        // Room in the buffer going in, bytes delivered coming out, so it is set again before each
        // call.
        int lLength = 4;
        // Starts as the opposite of the expected value, so a call that leaves the flag alone fails
        // the check.
        bool bMore = !c.vChunks[i].bMore;
        int lResult = i == 0 ? t.LeseDateiStart(ac, &lLength, &bMore, const_cast<char*>("ide0:\\DATA.BIN"))
                             : t.LeseDatei(ac, &lLength, &bMore);
        EXPECT_EQ(lResult, c.vChunks[i].lResult) << c.lFileBytes << " chunk " << i;
        EXPECT_EQ(lLength, c.vChunks[i].lLength) << c.lFileBytes << " chunk " << i;
        EXPECT_EQ(bMore, c.vChunks[i].bMore) << c.lFileBytes << " chunk " << i;
        EXPECT_EQ(std::string(ac + 4, 8), std::string(8, '#')) << "read past the chunk";
        sRead.append(ac, static_cast<size_t>(lLength));
      }
      EXPECT_EQ(sRead, sBytes.substr(0, static_cast<size_t>(c.lFileBytes)));
      // The end closed the file.
      EXPECT_EQ(t.m_prwfileLesen, nullptr);
      char ac[4];
      int lLength = 4;
      bool bMore = true;
      EXPECT_EQ(t.LeseDatei(ac, &lLength, &bMore), ERR_FILESYS_TRANSFER_READ_FILE);
    });
  }
}

TEST_F(FileSysTransfer, ReadStartsAreRefusedWhileOneIsSetOrAfterAFailedOpen) {
  Put("DATA.BIN", "0123456789");
  InTask([&] {
    char ac[4];
    int lLength = 4;
    bool bMore = false;
    CL_FileSysTransfer t;
    EXPECT_EQ(t.LeseDateiStart(ac, &lLength, &bMore, const_cast<char*>("ide0:\\DATA.BIN")), 0);
    // The first start took 4 of 10 bytes, so its file is still open and a second start on the same
    // object is refused.
    EXPECT_EQ(t.LeseDateiStart(ac, &lLength, &bMore, const_cast<char*>("ide0:\\DATA.BIN")),
              ERR_FILESYS_TRANSFER_READ_FILE);

    // A failed open keeps the read side taken.
    for (const char* pcPath : {"ide0:\\MISSING.BIN", "ide0:\\..\\..\\etc\\passwd"}) {
      // A new object for each path, so each refusal comes from its own failed open. The second
      // path climbs out of the card with ".." and gets the same code as a missing file.
      CL_FileSysTransfer u;
      lLength = 4;
      EXPECT_EQ(u.LeseDateiStart(ac, &lLength, &bMore, const_cast<char*>(pcPath)), ERR_FILESYS_TRANSFER_READ_FILE);
      EXPECT_EQ(u.LeseDateiStart(ac, &lLength, &bMore, const_cast<char*>("ide0:\\DATA.BIN")),
                ERR_FILESYS_TRANSFER_READ_FILE);
      EXPECT_EQ(u.LeseDatei(ac, &lLength, &bMore), ERR_FILESYS_TRANSFER_READ_FILE);
    }
    CL_FileSysTransfer v;
    EXPECT_EQ(v.LeseDatei(ac, &lLength, &bMore), ERR_FILESYS_TRANSFER_READ_FILE);
  });
}

// The length says how much the caller's buffer holds: a negative one is
// refused before anything is read.
TEST_F(FileSysTransfer, ANegativeLengthIsRefused) {
  Put("DATA.BIN", "0123456789");
  InTask([&] {
    char ac[4] = {'#', '#', '#', '#'};
    int lLength = -1;
    bool bMore = false;
    CL_FileSysTransfer t;
    EXPECT_EQ(t.LeseDateiStart(ac, &lLength, &bMore, const_cast<char*>("ide0:\\DATA.BIN")),
              ERR_FILESYS_TRANSFER_READ);
    EXPECT_EQ(ac[0], '#');
    lLength = 4;
    // The refused start has still opened the file and left it at byte 0, so reading goes on from
    // there with a valid length and without a new start.
    EXPECT_EQ(t.LeseDatei(ac, &lLength, &bMore), 0);
    EXPECT_EQ(std::string(ac, 4), "0123");
    EXPECT_EQ(t.SchreibDateiStart(ac, -1, false, const_cast<char*>("ide0:\\OUT.BIN")), ERR_FILESYS_TRANSFER_WRITE);
  });
  // Get gives an empty string for a missing file as well, so this says that no byte arrived, not
  // whether the file was created.
  EXPECT_EQ(Get("OUT.BIN"), "");
}

TEST_F(FileSysTransfer, WriteStartNeedsAPathOfNineCharacters) {
  // "ide0:a.b" has 8 characters and is refused, "ide0:ab.b" has 9 and passes. The last two are
  // long enough and fail for their target: a directory that is not there and a path that leaves
  // the card.
  const std::pair<const char*, int> cases[] = {
      {"ide0:a.b", ERR_FILESYS_TRANSFER_WRITE_FILE},
      {"", ERR_FILESYS_TRANSFER_WRITE_FILE},
      {"ide0:ab.b", 0},
      {"ide0:\\NODIR\\x.b", ERR_FILESYS_TRANSFER_WRITE_FILE},
      {"ide0:\\..\\..\\tmp\\x.b", ERR_FILESYS_TRANSFER_WRITE_FILE},
  };
  for (const auto& [pcPath, lResult] : cases) {
    InTask([&] {
      CL_FileSysTransfer t;
      EXPECT_EQ(t.SchreibDateiStart(const_cast<char*>("abc"), 3, false, const_cast<char*>(pcPath)), lResult) << pcPath;
    });
  }
  EXPECT_EQ(Get("ab.b"), "abc");
}

TEST_F(FileSysTransfer, WriteChunksGoIntoOneFileUntilACallWithoutKeep) {
  // Longer than anything written below, so bytes left over from it would show in the final
  // comparison.
  Put("OUT.BIN", "old contents, longer than the new");
  InTask([&] {
    CL_FileSysTransfer t;
    char* pcPath = const_cast<char*>("ide0:\\OUT.BIN");
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("x"), 1, false), ERR_FILESYS_TRANSFER_WRITE_FILE);
    EXPECT_EQ(t.SchreibDateiStart(const_cast<char*>("ab"), 2, true, pcPath), 0);
    EXPECT_EQ(t.SchreibDateiStart(const_cast<char*>("zz"), 2, true, pcPath), ERR_FILESYS_TRANSFER_WRITE);
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("cd"), 2, true), 0);
    // The last argument false closes the file behind this chunk, which clears the pointer; the
    // next continuation then has no file.
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("e"), 1, false), 0);
    EXPECT_EQ(t.m_prwfileSchreiben, nullptr);
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("f"), 1, false), ERR_FILESYS_TRANSFER_WRITE_FILE);
    // Idle again: a new start empties the file.
    EXPECT_EQ(t.SchreibDateiStart(const_cast<char*>("g"), 1, true, pcPath), 0);
  });
  EXPECT_EQ(Get("OUT.BIN"), "g");
}

// A chunk the card cannot take is a short write: the file stays taken
// and nothing more goes after the gap.
TEST_F(FileSysTransfer, AShortWriteIsReportedAndEndsTheWriteSide) {
  const std::string sBig(8192, 'b');
  InTask([&] {
    CL_FileSysTransfer t;
    host::cardLimitFileSize(4096);
    EXPECT_EQ(t.SchreibDateiStart(const_cast<char*>(sBig.data()), static_cast<int>(sBig.size()), true,
                                  const_cast<char*>("ide0:\\FULL.BIN")),
              ERR_FILESYS_TRANSFER_WRITE);
    // Taken off before the next calls, so their refusals come from the state of the transfer and
    // not from the card.
    host::cardLimitFileSize(-1);
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("x"), 1, false), ERR_FILESYS_TRANSFER_WRITE_FILE);
    EXPECT_EQ(t.SchreibDateiStart(const_cast<char*>("x"), 1, false, const_cast<char*>("ide0:\\OTHER.BIN")),
              ERR_FILESYS_TRANSFER_WRITE);
  });
  EXPECT_FALSE(There("OTHER.BIN"));
}

CL_FileSysHeader Header() {
  CL_FileSysHeader h;
  h.SetDateiname("EEPROM");
  h.SetDateiTyp("BIN");
  h.SetTypVersion(1);
  h.SetZeitmarke(0x1234);
  h.SetFirmwVersion(7);
  h.SetText("Flash");
  return h;
}

TEST_F(FileSysTransfer, AHeaderTransferWritesTheHeaderLineThenTheChunks) {
  CL_FileSysHeader h = Header();
  char acLine[128];
  // The expected line comes from the same header object, so the test does not depend on the layout
  // of the line.
  h.SchreibHeaderToBuffer(acLine, sizeof acLine);
  Put("EE.BIN", "old");
  InTask([&] {
    CL_FileSysTransfer t(const_cast<char*>("ide0:\\EE.BIN"), &h, Schreiben, false);
    EXPECT_EQ(t.m_lStatus, 0);
    // No SchreibDateiStart here: the constructor has written the line and left the file open for
    // continuations.
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("12"), 2, true), 0);
    EXPECT_EQ(t.SchreibDatei(const_cast<char*>("34"), 2, false), 0);
  });
  EXPECT_EQ(Get("EE.BIN"), std::string(acLine) + "1234");
}

TEST_F(FileSysTransfer, AHeaderTransferReadsTheBytesAfterTheFirstLine) {
  CL_FileSysHeader h = Header();
  char acLine[128];
  h.SchreibHeaderToBuffer(acLine, sizeof acLine);
  Put("EE.BIN", std::string(acLine) + "payload\nsecond");
  InTask([&] {
    CL_FileSysHeader read;
    CL_FileSysTransfer t(const_cast<char*>("ide0:\\EE.BIN"), &read, Lesen, true);
    EXPECT_EQ(t.m_lStatus, 0);
    EXPECT_EQ(read.GibZeitmarke(), 0x1234);
    char ac[64];
    // 64 bytes of room against 14 of payload, so one call gets everything and reports the end. The
    // newline inside the payload is plain data; only the first one ends the header.
    int lLength = sizeof ac;
    bool bMore = true;
    EXPECT_EQ(t.LeseDatei(ac, &lLength, &bMore), 0);
    EXPECT_FALSE(bMore);
    EXPECT_EQ(std::string(ac, static_cast<size_t>(lLength)), "payload\nsecond");

    // A missing file: the header's result, nothing to read.
    CL_FileSysHeader none;
    CL_FileSysTransfer u(const_cast<char*>("ide0:\\NONE.BIN"), &none, Lesen, false);
    EXPECT_EQ(u.m_lStatus, ERR_FILESYS_HEADER_READ);
    lLength = 4;
    EXPECT_EQ(u.LeseDatei(ac, &lLength, &bMore), ERR_FILESYS_TRANSFER_READ_FILE);
  });
}

TEST_F(FileSysTransfer, TheInstanceCounterFollowsConstructionAndDestruction) {
  // Compared with the count before, as the counter is global and other objects may exist already.
  int32_t lBefore = lFileSysTransferInstanzCount;
  {
    CL_FileSysTransfer a;
    CL_FileSysTransfer b;
    EXPECT_EQ(lFileSysTransferInstanzCount, lBefore + 2);
  }
  EXPECT_EQ(lFileSysTransferInstanzCount, lBefore);
}

}  // namespace
