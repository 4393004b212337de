// The record file readers: the status after loading, configuration and
// parameter records, and the search for an object that keeps the reading
// position.
#include "FileSysRecordFile.h"

#include <gtest/gtest.h>

#include <string>

#include "FileSysTestCard.h"

using filesystest::CardTest;

namespace {

// A 72-character header line ended by CR LF, as the registry writes its
// record files; the records start at byte 74.
std::string Header(int lTypVersion = 2) {
  CL_FileSysHeader h;
  h.SetDateiname("CUSTOMER");
  h.SetDateiTyp("CFG");
  h.SetTypVersion(lTypVersion);
  h.SetZeitmarke(0x1234);
  h.SetFirmwVersion(100);
  h.SetText("Configuration");
  std::string s = h.GetHeaderOhneUmbruch();
  // An ASSERT returns without a value and cannot stand in a function that returns a string, so
  // this is an EXPECT. The 72 characters and the CR LF added below make the 74 bytes of the header
  // area.
  EXPECT_EQ(s.size(), 72u);
  return s + "\r\n";
}

class RecordFileTest : public CardTest {};

TEST_F(RecordFileTest, StatusAfterLoading) {
  struct Case {
    const char* pcWhat;
    std::string sFile;
    int32_t lStatus;
  };
  // The border lies at 74 bytes: 73 give the file error, and 74 load with status 0 although no
  // record follows. The malformed header has 12 + 70 = 82 bytes, enough to be parsed, and so gets
  // the format error instead.
  const Case cases[] = {
      {"missing", "", ERR_FILESYS_RECORD_FILE},
      {"empty", "", ERR_FILESYS_RECORD_FILE},
      {"shorter than the header area", Header().substr(0, 60), ERR_FILESYS_RECORD_FILE},
      {"one byte short", Header().substr(0, 73), ERR_FILESYS_RECORD_FILE},
      {"header only", Header(), 0},
      {"header and records", Header() + "3a010000 KEL 0\r\n", 0},
      {"malformed header", "NOT A HEADER" + std::string(70, '\0'), ERR_FILESYS_FORMAT},
  };
  for (const Case& c : cases) {
    // The missing case only works as the first one, because the later cases leave FILE.CFG on the
    // card for the next round.
    if (std::string(c.pcWhat) != "missing") Put("FILE.CFG", c.sFile);
    InTask([&] {
      CL_FileSysKonfigFile konfig("ide0:\\FILE.CFG");
      CL_FileSysParFile par("ide0:\\FILE.CFG");
      EXPECT_EQ(konfig.m_lStatus, c.lStatus) << c.pcWhat;
      EXPECT_EQ(par.m_lStatus, c.lStatus) << c.pcWhat;
      if (c.lStatus == 0) {
        EXPECT_EQ(konfig.m_lTypVersion, 2);
        EXPECT_STREQ(konfig.m_acDateiname, "CUSTOMER");
      }
      // Without records, or without a loaded file, reading finds none.
      int lLogAdr = -1, lValue = -1;
      char acName[CL_FileSysKonfigFile::kNameBuffer] = "x";
      // Selects the cases without a record area. Missing and empty files both have an empty sFile
      // here, and the malformed one with its 82 bytes is left out.
      if (c.sFile.size() <= 74) {
        EXPECT_EQ(konfig.LeseStDatensatz(&lLogAdr, acName, &lValue), ERR_FILESYS_FORMAT) << c.pcWhat;
        // Even a failed read sets its outputs, so a caller does not see values from an earlier
        // record.
        EXPECT_EQ(lLogAdr, 0);
        EXPECT_STREQ(acName, "");
        EXPECT_EQ(konfig.LogAdrVorhanden(0x3A010000), 0);
        EXPECT_EQ(konfig.SetzeAufAnfang(), 0);
      }
    });
  }
}

TEST_F(RecordFileTest, TheTypeVersionComesFromTheHeader) {
  Put("FILE.CFG", Header(7) + "3a010000 KEL 0\r\n");
  // 7 differs from the default of 2 that Header() writes, so a fixed value in the reader would be
  // noticed.
  InTask([] { EXPECT_EQ(CL_FileSysKonfigFile("ide0:\\FILE.CFG").m_lTypVersion, 7); });
}

TEST_F(RecordFileTest, ConfigurationRecordsAreThreeFieldsWhateverTheLines) {
  // The second record is spread over three lines and starts with blanks, and the third shares its
  // line with the lone address 27000003. Fields are separated by any white space, and a line end
  // has no further meaning.
  Put("FILE.CFG", Header() +
                      "3a010000 KEL7 0\r\n"
                      "  27000001\r\n\tAXIS_1\r\n 3a010000\r\n"
                      "27000002 AXIS_2 3a010000 27000003");
  InTask([] {
    CL_FileSysKonfigFile f("ide0:\\FILE.CFG");
    ASSERT_EQ(f.m_lStatus, 0);
    struct Record {
      uint32_t ulLogAdr;
      std::string sName;
      uint32_t ulValue;
    };
    const Record records[] = {{0x3A010000, "KEL7", 0}, {0x27000001, "AXIS_1", 0x3A010000},
                              {0x27000002, "AXIS_2", 0x3A010000}};
    // The second round reads the same records after the rewind, although the first one ended in an
    // error at the end of the file.
    for (int lRound = 0; lRound < 2; lRound++) {
      for (const Record& r : records) {
        int lLogAdr = 0, lValue = 0;
        char acName[CL_FileSysKonfigFile::kNameBuffer];
        EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), 0);
        EXPECT_EQ(static_cast<uint32_t>(lLogAdr), r.ulLogAdr);
        EXPECT_EQ(acName, r.sName);
        EXPECT_EQ(static_cast<uint32_t>(lValue), r.ulValue);
      }
      // An incomplete last record: what was read, and -302.
      int lLogAdr = 0, lValue = -1;
      char acName[CL_FileSysKonfigFile::kNameBuffer] = "x";
      EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), ERR_FILESYS_FORMAT);
      EXPECT_EQ(lLogAdr, 0x27000003);
      EXPECT_STREQ(acName, "");
      EXPECT_EQ(lValue, 0);
      // Nothing is left behind the incomplete record, so a further read gives the same error.
      EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), ERR_FILESYS_FORMAT);
      // The error is cleared at once: rewinding works.
      EXPECT_EQ(f.SetzeAufAnfang(), 0);
    }
  });
}

TEST_F(RecordFileTest, ANameLongerThanTheBufferIsCutAndRefused) {
  const std::string sLong(80, 'N');
  Put("FILE.CFG", Header() + "27000001 " + sLong + " 5\r\n27000002 SHORT 6\r\n");
  InTask([&] {
    CL_FileSysKonfigFile f("ide0:\\FILE.CFG");
    int lLogAdr = 0, lValue = 0;
    // The eight extra bytes lie behind the size the reader assumes by default. The '#' at index
    // kNameBuffer has to survive the long name.
    char acName[CL_FileSysKonfigFile::kNameBuffer + 8];
    memset(acName, '#', sizeof acName);
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), ERR_FILESYS_FORMAT);
    EXPECT_EQ(std::string(acName), std::string(CL_FileSysKonfigFile::kNameBuffer - 1, 'N'));
    EXPECT_EQ(acName[CL_FileSysKonfigFile::kNameBuffer], '#');
    // The rest of the long name is skipped and its value is still read. The next read therefore
    // starts cleanly at 27000002 and not in the middle of the name.
    EXPECT_EQ(lValue, 5);
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), 0);
    EXPECT_STREQ(acName, "SHORT");
    // With room for it, the long name is an ordinary record.
    f.SetzeAufAnfang();
    char acBig[100];
    // The optional last argument gives the real size of the name buffer, and 100 bytes hold the 80
    // characters and their NUL.
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acBig, &lValue, sizeof acBig), 0);
    EXPECT_EQ(acBig, sLong);
  });
}

TEST_F(RecordFileTest, SearchingForAnObjectKeepsTheReadingPosition) {
  Put("FILE.CFG", Header() +
                      "11010000 LOGGER 0\r\n"
                      "3a010007 KEL7 0\r\n"
                      "12000000 VEZ 3a010000\r\n");
  InTask([] {
    CL_FileSysKonfigFile f("ide0:\\FILE.CFG");
    int lLogAdr = 0, lValue = 0;
    char acName[CL_FileSysKonfigFile::kNameBuffer];
    // Reading the logger's record puts the position behind it, in front of KEL7. The searches
    // below must not move that position.
    ASSERT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), 0);
    // The parameter number in the lower 16 bits does not count.
    EXPECT_EQ(f.LogAdrVorhanden(0x3A010000), 1);
    // The search before it passed over the KEL7 record, yet this read still delivers it.
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), 0);
    EXPECT_EQ(lLogAdr, 0x3A010007);
    // From here on the logger is behind, from the start it is there.
    EXPECT_EQ(f.LogAdrVorhandenVonAktuellPos(0x11010000), 0);
    EXPECT_EQ(f.LogAdrVorhanden(0x11010000), 1);
    // The upper 16 bits do count: 0x3B01 matches no record.
    EXPECT_EQ(f.LogAdrVorhanden(0x3B010000), 0);
    // The search from the current position finds the third record ahead, and the next read still
    // returns that same record.
    EXPECT_EQ(f.LogAdrVorhandenVonAktuellPos(0x12000000), 1);
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), 0);
    EXPECT_EQ(lLogAdr, 0x12000000);
    // At the end: a search still looks from the start and the end stays.
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), ERR_FILESYS_FORMAT);
    // The end of the file must not hinder the search, and the search must not move the reader off
    // the end, as the next read shows.
    EXPECT_EQ(f.LogAdrVorhanden(0x11010000), 1);
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), ERR_FILESYS_FORMAT);
    f.SetzeAufAnfang();
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, acName, &lValue), 0);
    EXPECT_EQ(lLogAdr, 0x11010000);
  });
}

TEST_F(RecordFileTest, ParameterRecordsKeepTheRestOfTheLineAsItStands) {
  // One blank and 98 letters make 99 characters, the longest rest that is returned in one piece.
  // What stands behind them on the line is left for the next read.
  const std::string sRest99 = " " + std::string(98, 'y');
  Put("FILE.PAR", Header() +
                      "3a010005 17 text\n"
                      "3a010006 4294967295 two words\r\n"
                      "3a010007 0\n"
                      "3a010008 5" +
                      sRest99 + " 2a 7 behind\n" +
                      "3a010009 9 last");
  InTask([&] {
    CL_FileSysParFile f("ide0:\\FILE.PAR");
    ASSERT_EQ(f.m_lStatus, 0);
    struct Record {
      int lResult;
      uint32_t ulLogAdr;
      int lValue;
      std::string sText;
    };
    // The rest begins directly behind the number, so its blank belongs to the text. Only the LF
    // ends a line, which is why the CR of the second record stays in its text. The value
    // 4294967295 fills all 32 bits and comes back as -1. Behind the cut in the fourth record the
    // reader goes on with "2a 7 behind" and takes it for a record of its own.
    const Record records[] = {
        {0, 0x3A010005, 17, " text"},
        {0, 0x3A010006, -1, " two words\r"},
        {0, 0x3A010007, 0, ""},
        // A rest over 99 characters: its first 99, the next read behind them.
        {ERR_FILESYS_FORMAT, 0x3A010008, 5, sRest99},
        {0, 0x2A, 7, " behind"},
        // The last line may end without LF.
        {0, 0x3A010009, 9, " last"},
        {ERR_FILESYS_FORMAT, 0, 0, ""},
    };
    for (const Record& r : records) {
      int lLogAdr = -1, lValue = -1;
      char acText[CL_FileSysParFile::kTextBuffer];
      // Here the value comes before the text, while the configuration reader takes the name before
      // the value.
      EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, &lValue, acText), r.lResult) << r.sText;
      EXPECT_EQ(static_cast<uint32_t>(lLogAdr), r.ulLogAdr) << r.sText;
      EXPECT_EQ(lValue, r.lValue) << r.sText;
      EXPECT_EQ(acText, r.sText);
    }
    // The loop ended with a failed read at the end of the file, and rewinding has to lead back to
    // the first record all the same.
    f.SetzeAufAnfang();
    int lLogAdr = 0, lValue = 0;
    char acText[CL_FileSysParFile::kTextBuffer];
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, &lValue, acText), 0);
    EXPECT_EQ(lLogAdr, 0x3A010005);
  });
}

TEST_F(RecordFileTest, AParameterReaderWithoutFileHasNoRecords) {
  InTask([] {
    CL_FileSysParFile f;
    // A reader made without a file has status 0 as well, so the status alone does not tell that
    // records are loaded. The read below does, with its format error and cleared outputs.
    EXPECT_EQ(f.m_lStatus, 0);
    int lLogAdr = -1, lValue = -1;
    char acText[CL_FileSysParFile::kTextBuffer] = "x";
    EXPECT_EQ(f.LeseStDatensatz(&lLogAdr, &lValue, acText), ERR_FILESYS_FORMAT);
    EXPECT_EQ(lLogAdr, 0);
    EXPECT_STREQ(acText, "");
    EXPECT_EQ(f.SetzeAufAnfang(), 0);
  });
}

}  // namespace
