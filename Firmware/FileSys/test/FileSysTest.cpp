// The file service: name handling as tables, the file operations on a
// temporary card with the diagnosis messages they enter, and the debug
// lines of its switchboard pair.
#include "FileSys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Diag.h"
#include "DiagTestDoubles.h"
#include "GlobalDebug.h"
#include "FileSysTestCard.h"
#include "Kel7Identifizierbar.h"
#include "kernelHost.h"
#include "msgQLib.h"
#include "taskLib.h"

using filesystest::CardTest;

namespace {

// ---- name handling ----------------------------------------------------------

TEST(FileSysNames, StandardNameIsBareAndOneTo255Characters) {
  struct Case {
    std::string sName;
    bool bStd;
    bool bStdWithoutLen;
  };
  // The two checks differ in length alone: 256 characters and the empty name fail just the one
  // that tests it. A colon, a backslash or a slash makes a name non-standard for both.
  const Case cases[] = {
      {"PARAM", true, true},
      {std::string(255, 'a'), true, true},
      {std::string(256, 'a'), false, true},
      {"", false, true},
      {"ide0:PARAM", false, false},
      {"DIR\\PARAM", false, false},
      {"DIR/PARAM", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CL_FileSys::IsStdFileName(c.sName.c_str()), c.bStd) << c.sName.size() << " " << c.sName;
    EXPECT_EQ(CL_FileSys::IsStdFileNameWithoutLenTest(c.sName.c_str()), c.bStdWithoutLen) << c.sName;
  }
  // Null is answered with false by both, so it counts as no standard name even where the empty
  // string does.
  EXPECT_FALSE(CL_FileSys::IsStdFileName(nullptr));
  EXPECT_FALSE(CL_FileSys::IsStdFileNameWithoutLenTest(nullptr));
}

TEST(FileSysNames, PrepareFileNamePlacesStandardNamesInTheCardRoot) {
  struct Case {
    std::string sName, sExt, sOut, sOutWithoutLen;
  };
  const std::string s256(256, 'n');
  // A standard name gets the card root in front and the extension behind. Any other name is passed
  // through unchanged, without the extension, so "ide0:\PARAM" does not become PARAM.DAT. The
  // 256-character and empty names show where the two functions part.
  const Case cases[] = {
      {"PARAM", ".DAT", "ide0:\\PARAM.DAT", "ide0:\\PARAM.DAT"},
      {"ide0:\\PARAM", ".DAT", "ide0:\\PARAM", "ide0:\\PARAM"},
      {"usb2msd0:PARAM", ".DAT", "usb2msd0:PARAM", "usb2msd0:PARAM"},
      {"DIR/PARAM", ".DAT", "DIR/PARAM", "DIR/PARAM"},
      {"DIR\\PARAM", "", "DIR\\PARAM", "DIR\\PARAM"},
      {s256, ".DAT", s256, "ide0:\\" + s256 + ".DAT"},
      {"", ".DAT", "", "ide0:\\.DAT"},
  };
  for (const Case& c : cases) {
    // One buffer serves both calls, so the second has to overwrite the first result completely,
    // including a longer one.
    char ac[CL_FileSys::kPathChars];
    CL_FileSys::PrepareFileName(c.sName.c_str(), c.sExt.c_str(), ac);
    EXPECT_EQ(ac, c.sOut) << c.sName;
    CL_FileSys::PrepareFileNameWithoutLenTest(c.sName.c_str(), c.sExt.c_str(), ac);
    EXPECT_EQ(ac, c.sOutWithoutLen) << c.sName;
  }
}

// Names come from IEC programs and the wire: one longer than the buffer
// is cut there, never written past it.
TEST(FileSysNames, PrepareFileNameStaysInsideTheBuffer) {
  const std::string sLong = "ide0:\\" + std::string(3000, 'x');
  // The 64 '#' behind the path buffer are a guard that must survive both calls.
  std::vector<char> v(CL_FileSys::kPathChars + 64, '#');
  CL_FileSys::PrepareFileName(sLong.c_str(), ".DAT", v.data());
  // A name with a device is copied as it stands, so the cut leaves kPathChars - 1 characters and
  // the terminating zero.
  EXPECT_EQ(strlen(v.data()), static_cast<size_t>(CL_FileSys::kPathChars - 1));
  EXPECT_EQ(std::string(v.begin() + CL_FileSys::kPathChars, v.end()), std::string(64, '#'));
  const std::string sBare(2000, 'y');
  CL_FileSys::PrepareFileNameWithoutLenTest(sBare.c_str(), ".DAT", v.data());
  // The prefix "ide0:\" takes 6 characters and the zero one more, which leaves kPathChars - 7 for
  // the name. The extension no longer fits and is dropped without an error, so a caller cannot
  // tell a cut name from the result alone.
  EXPECT_EQ(std::string(v.data()), "ide0:\\" + std::string(CL_FileSys::kPathChars - 7, 'y'));
  EXPECT_EQ(std::string(v.begin() + CL_FileSys::kPathChars, v.end()), std::string(64, '#'));
}

TEST(FileSysNames, SeparateFullPathSplitsDeviceDirectoryFileAndExtension) {
  struct Case {
    const char* pcFull;
    const char *pcDevice, *pcDir, *pcFile, *pcExt;
  };
  // The directory keeps the device but loses its closing backslash: "ide0:\" gives "ide0:". With a
  // device but no backslash, as in "ide0:abc.txt", the file part stays empty although the
  // extension is still found.
  const Case cases[] = {
      {"ide0:\\DIR\\FILE.TXT", "ide0:", "ide0:\\DIR", "FILE.TXT", "TXT"},
      {"ide0:abc.txt", "ide0:", "ide0:", "", "txt"},
      {"abc", "", "", "abc", ""},
      {"ide0:\\", "ide0:", "ide0:", "", ""},
      {"ide0:\\QSystem\\firmware.file.bin", "ide0:", "ide0:\\QSystem", "firmware.file.bin", "bin"},
      // Without a device the file is what follows the last backslash.
      {"DIR\\SUB\\F.B", "", "", "F.B", "B"},
      // Only '\' separates here; the extension follows the last dot anywhere.
      {"ide0:/DIR/F.B", "ide0:", "ide0:", "", "B"},
      {"ide0:\\D.X\\F", "ide0:", "ide0:\\D.X", "F", "X\\F"},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // The buffers start with "old" so that an output the function forgets to write shows up; a
    // part that is absent must come back as an empty string.
    char acDevice[CL_FileSys::kPathChars] = "old";
    char acDir[CL_FileSys::kPathChars] = "old";
    char acFile[CL_FileSys::kPathChars] = "old";
    char acExt[CL_FileSys::kPathChars] = "old";
    CL_FileSys::SeparateFullPath(c.pcFull, acDevice, acDir, acFile, acExt);
    EXPECT_STREQ(acDevice, c.pcDevice) << c.pcFull;
    EXPECT_STREQ(acDir, c.pcDir) << c.pcFull;
    EXPECT_STREQ(acFile, c.pcFile) << c.pcFull;
    EXPECT_STREQ(acExt, c.pcExt) << c.pcFull;
  }
  // Each output may be left out.
  char acExt[CL_FileSys::kPathChars];
  CL_FileSys::SeparateFullPath("ide0:\\DIR\\FILE.TXT", nullptr, nullptr, nullptr, acExt);
  EXPECT_STREQ(acExt, "TXT");
  // A null path is accepted too and clears the outputs that were passed.
  CL_FileSys::SeparateFullPath(nullptr, nullptr, nullptr, nullptr, acExt);
  EXPECT_STREQ(acExt, "");
}

TEST(FileSysNames, SeparateFullPathCutsOutputsAtThePathBuffer) {
  // Directory and file are both longer than the path buffer, so each is cut on its own. The file
  // part must still start at its first 'f', however much of the directory was lost.
  const std::string sFull = "ide0:\\" + std::string(3000, 'd') + "\\" + std::string(2000, 'f');
  std::vector<char> vDir(CL_FileSys::kPathChars + 32, '#');
  std::vector<char> vFile(CL_FileSys::kPathChars + 32, '#');
  CL_FileSys::SeparateFullPath(sFull.c_str(), nullptr, vDir.data(), vFile.data(), nullptr);
  EXPECT_EQ(strlen(vDir.data()), static_cast<size_t>(CL_FileSys::kPathChars - 1));
  EXPECT_EQ(std::string(vFile.data()), std::string(CL_FileSys::kPathChars - 1, 'f'));
  EXPECT_EQ(std::string(vDir.begin() + CL_FileSys::kPathChars, vDir.end()), std::string(32, '#'));
  EXPECT_EQ(std::string(vFile.begin() + CL_FileSys::kPathChars, vFile.end()), std::string(32, '#'));
}

TEST(FileSysNames, AppendSlashOnlyWhereThePathHasNoSeparatorAtItsEnd) {
  // The character added is '/', even behind a path written with backslashes; both kinds count as a
  // separator at the end. An empty path becomes "/", so it is not left empty.
  const std::pair<const char*, const char*> cases[] = {
      {"ide0:\\", "ide0:\\"}, {"ide0:\\DIR", "ide0:\\DIR/"}, {"ide0:/DIR/", "ide0:/DIR/"}, {"", "/"}};
  for (const auto& [pcIn, pcOut] : cases) {
    char ac[CL_FileSys::kPathChars];
    EXPECT_EQ(CL_FileSys::AppendSlashIfNessacary(pcIn, ac), 0);
    EXPECT_STREQ(ac, pcOut);
  }
  char ac[CL_FileSys::kPathChars];
  EXPECT_EQ(CL_FileSys::AppendSlashIfNessacary(nullptr, ac), ERR_FILESYS_PARAMETER);
  EXPECT_EQ(CL_FileSys::AppendSlashIfNessacary("ide0:", nullptr), ERR_FILESYS_PARAMETER);
}

// ---- the service on a card ------------------------------------------------

std::string adr(int32_t lLogAdr) { return diagtest::adr(CL_Kel7Identifizierbar::LogAdrToStLogicalAddress(lLogAdr)); }

// A diagnosis manager whose queue the test empties itself (no TskDiag).
class FileSysTest : public CardTest {
 protected:
  // The service is not kept in a variable, because its constructor enters it in g_pFileSys,
  // through which the tests and TearDown reach it. Creation and deletion run in a kernel task,
  // like the calls under test.
  void SetUp() override {
    CardTest::SetUp();
    InTask([] {
      CL_Diag::Create();
      new CL_FileSys();
    });
  }
  // Deletes in the reverse order of SetUp, the file service before the diagnosis manager. Both go
  // through the global pointers, so a test that changes one has to put it back before it ends.
  void TearDown() override {
    InTask([] {
      delete g_pFileSys;
      delete g_pDiag;
    });
    CardTest::TearDown();
  }
  static std::vector<S_DiagMessage> Messages() { return diagtest::TakeMessages(); }
  // Compares code, source address, type and text. The address is converted on both sides, so a
  // test can state it as the plain 32-bit number it passed to the service.
  static void ExpectMessage(const S_DiagMessage& st, int lCode, int32_t lLogAdr, uint32_t ulType,
                            const std::string& sText) {
    EXPECT_EQ(st.lCode, lCode);
    EXPECT_EQ(diagtest::adr(st.stSource), adr(lLogAdr));
    EXPECT_EQ(st.eMsgType, ulType);
    EXPECT_EQ(std::string(st.acText), sText);
  }
};

TEST_F(FileSysTest, TheServiceIsReachedThroughItsGlobalPointerWhileItExists) {
  ASSERT_NE(g_pFileSys, nullptr);
  EXPECT_STREQ(g_pFileSys->GibRoot(), "ide0:");
  InTask([] {
    CL_FileSys* pOther = new CL_FileSys();
    EXPECT_EQ(g_pFileSys, pOther);
    delete pOther;
    EXPECT_EQ(g_pFileSys, nullptr);
    // Deleting pOther cleared the global pointer, so another service is created to leave
    // g_pFileSys set for TearDown.
    new CL_FileSys();
  });
}

TEST_F(FileSysTest, ExistsForFilesAndDirectories) {
  Put("A.TXT", "a");
  MakeDir("QSYSTEM");
  InTask([] {
    EXPECT_TRUE(g_pFileSys->Exists("ide0:\\A.TXT"));
    // Names on the card are found regardless of case, for files and directories alike.
    EXPECT_TRUE(g_pFileSys->Exists("ide0:\\a.txt"));
    EXPECT_TRUE(g_pFileSys->Exists("ide0:\\QSystem"));
    EXPECT_FALSE(g_pFileSys->Exists("ide0:\\B.TXT"));
    EXPECT_FALSE(g_pFileSys->Exists(nullptr));
  });
}

TEST_F(FileSysTest, RenameMovesAFileAndNeverReplacesAnother) {
  Put("OLD.TXT", "old");
  Put("TAKEN.TXT", "taken");
  InTask([] {
    EXPECT_EQ(g_pFileSys->Rename("ide0:\\OLD.TXT", "ide0:\\NEW.TXT"), 0);
    // OLD.TXT was moved by the line before, so this fails for want of a source, while the next one
    // fails because the target exists. Both give the same error code.
    EXPECT_EQ(g_pFileSys->Rename("ide0:\\OLD.TXT", "ide0:\\NEW2.TXT"), ERR_FILESYS_RENAME);
    EXPECT_EQ(g_pFileSys->Rename("ide0:\\NEW.TXT", "ide0:\\TAKEN.TXT"), ERR_FILESYS_RENAME);
  });
  EXPECT_EQ(Get("NEW.TXT"), "old");
  EXPECT_EQ(Get("TAKEN.TXT"), "taken");
}

TEST_F(FileSysTest, RemoveOnAnObjectsBehalfNamesTheFileInDiagnosis39First) {
  Put("OLD.TXT", "old");
  Put("BARE.TXT", "bare");
  // Four removals give three messages: the last call passes no address and so enters none,
  // although it fails like the one before it. The text leaves out the device but keeps the
  // backslash, so "ide0:\OLD.TXT" is reported as "\OLD.TXT".
  InTask([] {
    EXPECT_EQ(g_pFileSys->Remove("ide0:\\OLD.TXT", 0x3A010005), 0);
    EXPECT_EQ(g_pFileSys->Remove("BARE.TXT", 0x3A010005), 0);
    // The message comes before the attempt, so also for a failing one.
    EXPECT_EQ(g_pFileSys->Remove("ide0:\\GONE.TXT", 0x3A010005), ERR_FILESYS_REMOVE);
    EXPECT_EQ(g_pFileSys->Remove("ide0:\\GONE.TXT"), ERR_FILESYS_REMOVE);
    std::vector<S_DiagMessage> v = Messages();
    ASSERT_EQ(v.size(), 3u);
    ExpectMessage(v[0], 39, 0x3A010005, 0x1000, "\\OLD.TXT");
    ExpectMessage(v[1], 39, 0x3A010005, 0x1000, "BARE.TXT");
    ExpectMessage(v[2], 39, 0x3A010005, 0x1000, "\\GONE.TXT");
  });
  EXPECT_FALSE(There("OLD.TXT"));
  EXPECT_FALSE(There("BARE.TXT"));
}

TEST_F(FileSysTest, CopyCopiesEveryBlockAndNamesTheCopyInDiagnosis40) {
  std::string s;
  // 7 is odd, so i * 7 runs through all 256 byte values, zero included, and a copy that stopped at
  // a zero byte would be noticed. 2500 is no multiple of 8, so any block size that is one leaves a
  // shorter last block.
  for (int i = 0; i < 2500; i++) s += static_cast<char>(i * 7);
  Put("SRC.BIN", s);
  InTask([] {
    // The destination comes first and the source second, the other way round from Rename. The call
    // without an address copies just the same but enters no message.
    EXPECT_EQ(g_pFileSys->Copy("ide0:\\DST.BIN", "ide0:\\SRC.BIN", 0x12000003), 0);
    EXPECT_EQ(g_pFileSys->Copy("ide0:\\QUIET.BIN", "ide0:\\SRC.BIN"), 0);
    std::vector<S_DiagMessage> v = Messages();
    ASSERT_EQ(v.size(), 1u);
    ExpectMessage(v[0], 40, 0x12000003, 0x1000, "\\DST.BIN");
  });
  EXPECT_EQ(Get("DST.BIN"), s);
  EXPECT_EQ(Get("QUIET.BIN"), s);
}

TEST_F(FileSysTest, CopyFailuresAreReportedWithoutDiagnosis) {
  Put("SRC.BIN", "source");
  Put("DST.BIN", "keep me");
  MakeDir("ADIR");
  // Each call passes an address, yet no message appears: a copy is reported after it succeeded,
  // whereas Remove reports before it tries.
  InTask([] {
    EXPECT_EQ(g_pFileSys->Copy("ide0:\\NODIR\\DST.BIN", "ide0:\\SRC.BIN", 0x12000003), ERR_FILESYS_DEST);
    EXPECT_EQ(g_pFileSys->Copy("ide0:\\DST.BIN", "ide0:\\MISSING.BIN", 0x12000003), ERR_FILESYS_SOURCE);
    // A directory opens like a file but reads as an error.
    EXPECT_EQ(g_pFileSys->Copy("ide0:\\DIRCOPY.BIN", "ide0:\\ADIR", 0x12000003), ERR_FILESYS_SOURCE);
    EXPECT_TRUE(Messages().empty());
  });
  // A missing source leaves an existing destination as it was.
  EXPECT_EQ(Get("DST.BIN"), "keep me");
}

// On a full card the block that does not fit fails the copy; what was
// written stays.
TEST_F(FileSysTest, CopyOntoAFullCardFailsWithWriteError) {
  Put("SRC.BIN", std::string(2500, 's'));
  int lResult = 0;
  // The source is written before the limit is set, since its 2500 bytes would not fit either. The
  // limit is lifted again before the checks, so it cannot disturb what follows.
  host::cardLimitFileSize(1500);
  InTask([&] { lResult = g_pFileSys->Copy("ide0:\\DST.BIN", "ide0:\\SRC.BIN", 0x12000003); });
  host::cardLimitFileSize(-1);
  EXPECT_EQ(lResult, ERR_FILESYS_WRITE);
  // The first 1500 bytes remain on the card, so a caller that gets ERR_FILESYS_WRITE has a partial
  // destination to deal with.
  EXPECT_EQ(Get("DST.BIN"), std::string(1500, 's'));
  InTask([] { EXPECT_TRUE(Messages().empty()); });
}

TEST_F(FileSysTest, GibFileGroesseIsTheByteCountOrZero) {
  Put("SIZE.BIN", std::string(2500, 'z'));
  Put("EMPTY.BIN", "");
  MakeDir("ADIR");
  InTask([] {
    // A result of 0 does not say why: an empty file, a missing one, a directory and a null name
    // all give it. A caller that needs to know whether the file is there has to ask Exists.
    EXPECT_EQ(CL_FileSys::GibFileGroesse("ide0:\\SIZE.BIN"), 2500);
    EXPECT_EQ(CL_FileSys::GibFileGroesse("ide0:\\EMPTY.BIN"), 0);
    EXPECT_EQ(CL_FileSys::GibFileGroesse("ide0:\\MISSING.BIN"), 0);
    EXPECT_EQ(CL_FileSys::GibFileGroesse("ide0:\\ADIR"), 0);
    EXPECT_EQ(CL_FileSys::GibFileGroesse(nullptr), 0);
  });
}

TEST_F(FileSysTest, WriteErrorIsDiagnosis45OfTheController) {
  InTask([] {
    g_pFileSys->WriteMsgFileWriteError("PAR.DAT");
    std::vector<S_DiagMessage> v = Messages();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].lCode, 45);
    // The function takes no address, so the message is entered under logical address 0, with the
    // name exactly as passed.
    EXPECT_EQ(diagtest::adr(v[0].stSource), adr(0));
    EXPECT_STREQ(v[0].acText, "PAR.DAT");
  });
}

TEST_F(FileSysTest, SetFileAttributeOnlyLooksForTheControllerImage) {
  // The result depends on whether kel7.out is in the card root: -1 without it, 0 with it. The
  // content is checked afterwards to show that the file is not touched.
  InTask([] { EXPECT_EQ(g_pFileSys->SetFileAttribute(), -1); });
  Put("kel7.out", "image");
  InTask([] { EXPECT_EQ(g_pFileSys->SetFileAttribute(), 0); });
  EXPECT_EQ(Get("kel7.out"), "image");
}

TEST_F(FileSysTest, WithoutDiagnosisManagerTheOperationsStillWork) {
  Put("OLD.TXT", "old");
  InTask([] {
    CL_Diag* pDiag = g_pDiag;
    // The pointer is taken away for the calls and put back after them, because TearDown deletes
    // the manager through it. The addresses are passed on purpose: without them the message path
    // would not be entered at all.
    g_pDiag = nullptr;
    EXPECT_EQ(g_pFileSys->Copy("ide0:\\NEW.TXT", "ide0:\\OLD.TXT", 0x12000003), 0);
    EXPECT_EQ(g_pFileSys->Remove("ide0:\\OLD.TXT", 0x12000003), 0);
    g_pFileSys->WriteMsgFileWriteError("X");
    g_pDiag = pDiag;
  });
  EXPECT_EQ(Get("NEW.TXT"), "old");
}

// ---- debug lines ------------------------------------------------------------

class FileSysDebugTest : public FileSysTest {
 protected:
  // Global level and mask are set to 0 so that output depends on the module level Traced sets.
  // Line numbers are switched off because the expected text is compared as one unbroken piece, and
  // the old setting is kept for TearDown.
  void SetUp() override {
    FileSysTest::SetUp();
    InTask([] { ASSERT_EQ(CL_GlobalDebug::SetupGlobalDebug(), 0); });
    CL_GlobalDebug::SetLevel(0);
    CL_GlobalDebug::SetMask(0);
    CL_GlobalDebug::m_bGlobalDebug = true;
    m_bLineNumbers = CL_GlobalDebug::m_bGlobalDebugLineNumbers;
    CL_GlobalDebug::m_bGlobalDebugLineNumbers = false;
  }
  // The debug switches are static and outlive the fixture, so they are put back here before the
  // service goes.
  void TearDown() override {
    CL_GlobalDebug::m_bGlobalDebug = false;
    CL_GlobalDebug::SetLevel(0);
    CL_GlobalDebug::m_bGlobalDebugLineNumbers = m_bLineNumbers;
    FileSysTest::TearDown();
  }
  // What a copy prints with the file service's pair at the level.
  std::string Traced(unsigned char ucLevel) {
    InTask([ucLevel] {
      CL_GlobalDebug::SetModuleLevel(CL_FileSys::kDebugComponent, CL_FileSys::kDebugModule, ucLevel);
      ASSERT_EQ(GlobalDebugFileOpenExC("debug.txt"), 0);
      g_pFileSys->Copy("ide0:\\DST.BIN", "ide0:\\SRC.BIN");
      // Lets the print task empty the queue, on either clock.
      for (int i = 0; i < 2000 && msgQNumMsgs(CL_GlobalDebug::m_pMsgQueue) > 0; ++i) Tick();
      // An empty queue says that the last line was taken, not that it has been written, hence one
      // more tick.
      Tick();
      GlobalDebugFileCloseExC();
    });
    return Get("debug.txt");
  }
  // Virtual time moves when it is advanced, so a delay alone might never end there; on the real
  // clock the delay gives the print task its turn.
  static void Tick() {
    if (host::kernelClockMode() == host::ClockMode::Virtual)
      host::vclockAdvance(1);
    else
      taskDelay(1);
  }

  bool m_bLineNumbers = false;
};

TEST_F(FileSysDebugTest, EntryAndExitAtLevel5AndTheNamesAtLevel8) {
  Put("SRC.BIN", "x");
  const std::string sEntry = "ENTRY int CL_FileSys::Copy(const char*, const char*, int)\n";
  const std::string sExit = "EXIT  int CL_FileSys::Copy(const char*, const char*, int)\n";
  const std::string sNames = "pszDestinationFileName ide0:\\DST.BIN\npszSourceFileName ide0:\\SRC.BIN\n";
  std::string s = Traced(5);
  // Entry and exit must follow each other directly, so this also shows that level 5 prints no
  // names in between. At level 8 the names stand between them, destination first.
  EXPECT_NE(s.find(sEntry + sExit), std::string::npos) << s;
  s = Traced(8);
  EXPECT_NE(s.find(sEntry + sNames + sExit), std::string::npos) << s;
  EXPECT_EQ(Traced(4).find("CL_FileSys"), std::string::npos);
  // The global switch overrides the module level: even at 8 nothing from the service is printed.
  CL_GlobalDebug::m_bGlobalDebug = false;
  EXPECT_EQ(Traced(8).find("CL_FileSys"), std::string::npos);
}

}  // namespace
