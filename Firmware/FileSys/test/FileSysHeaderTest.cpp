// The file header line: its fixed fields, the line as written, and the
// reading back of first lines as files bring them.
#include "FileSysHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FileSysTestCard.h"

using filesystest::CardTest;

namespace {

// These values fill the name's eight and the type's three columns exactly, so the expected lines
// show no padding there. The tests change copies of this header to move one field at a time away
// from a known line.
CL_FileSysHeader Customer() {
  CL_FileSysHeader h;
  h.SetDateiname("CUSTOMER");
  h.SetDateiTyp("PAR");
  h.SetTypVersion(2);
  h.SetZeitmarke(0x4A3B2C1D);
  h.SetFirmwVersion(123);
  h.SetText("Parameter");
  return h;
}

// The 128 bytes exceed the longest line built here, 76 characters, so a line that comes out short
// was cut by the header and not by this helper. The return builds the string up to the first NUL.
std::string Line(const CL_FileSysHeader& h) {
  char ac[128];
  h.SchreibHeaderToBuffer(ac, sizeof ac);
  return ac;
}

// The fixed part is 8 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 8 + 1 = 34 characters. With 38 columns of text
// and the LF the line has 73.
TEST(FileSysHeader, TheLineHasItsFieldsInFixedColumns) {
  EXPECT_EQ(Line(Customer()), "CUSTOMER PAR  2 4a3b2c1d      123 Parameter" + std::string(29, ' ') + "\n");
  EXPECT_EQ(Line(Customer()).size(), 73u);
  CL_FileSysHeader h = Customer();
  // The type version is written in hexadecimal, so 99 appears as 63. The time stamp is unsigned
  // hexadecimal, which turns -1 into ffffffff, while the firmware version is signed decimal,
  // right-aligned in eight columns.
  h.SetTypVersion(99);
  h.SetZeitmarke(-1);
  h.SetFirmwVersion(-7);
  EXPECT_EQ(Line(h).substr(0, 34), "CUSTOMER PAR 63 ffffffff       -7 ");
  // Never set: empty name and type, a blank text.
  EXPECT_EQ(Line(CL_FileSysHeader()), "   0        0        0 " + std::string(38, ' ') + "\n");
}

TEST(FileSysHeader, SettersKeepTheFieldsInTheirFixedForm) {
  CL_FileSysHeader h = Customer();
  // Overlong input is handled in two ways. Name and type are cut to eight and three characters,
  // but a text of 39 characters and a type version of 100 are refused and the earlier values stay.
  h.SetDateiname("NINECHARS");
  h.SetDateiTyp("PARX");
  h.SetText(std::string(39, 't').c_str());
  h.SetTypVersion(100);
  EXPECT_STREQ(h.m_acDateiname, "CUSTOMER");
  EXPECT_STREQ(h.m_acDateiTyp, "PAR");
  EXPECT_EQ(std::string(h.m_acText), "Parameter" + std::string(29, ' '));
  EXPECT_EQ(h.m_lTypVersion, 2);
  // Short names and types are filled up with blanks to their full width. A text of 38 characters
  // is the longest one taken, and a negative type version is stored as it is.
  h.SetDateiname("AB");
  h.SetDateiTyp("P");
  h.SetText(std::string(38, 't').c_str());
  h.SetTypVersion(-3);
  EXPECT_STREQ(h.m_acDateiname, "AB      ");
  EXPECT_STREQ(h.m_acDateiTyp, "P  ");
  EXPECT_EQ(std::string(h.m_acText), std::string(38, 't'));
  EXPECT_EQ(h.m_lTypVersion, -3);
  // A null name is ignored and the name set before stays.
  h.SetDateiname(nullptr);
  EXPECT_STREQ(h.m_acDateiname, "AB      ");
}

TEST(FileSysHeader, NameAndTypeFromAPath) {
  struct Case {
    const char *pcPath, *pcName, *pcTyp;
  };
  // The path in front of the last backslash is dropped. The type is taken from behind the last
  // dot, so firmware.file.bin gives bin and not fil. Both parts are then cut or padded:
  // verylongname.jtag becomes verylong and jta, and a name without a dot gets a blank type.
  const Case cases[] = {
      {"ide0:\\QSystem\\firmware.file.bin", "firmware", "bin"},
      {"ide0:\\QSystem\\verylongname.jtag", "verylong", "jta"},
      {"fpga.bit", "fpga    ", "bit"},
      {"ide0:\\QSystem\\NOEXT", "NOEXT   ", "   "},
  };
  for (const Case& c : cases) {
    CL_FileSysHeader h;
    h.SetDateinameInclusiveExtension(c.pcPath);
    EXPECT_STREQ(h.m_acDateiname, c.pcName) << c.pcPath;
    EXPECT_STREQ(h.m_acDateiTyp, c.pcTyp) << c.pcPath;
  }
}

TEST(FileSysHeader, FormattingNeverWritesPastTheBuffer) {
  CL_FileSysHeader h = Customer();
  // The filler makes a stray write visible, as a byte that is no longer '#' was touched.
  std::vector<char> v(32, '#');
  // The size includes the terminating NUL: with 10 there are nine characters and the NUL at index
  // 9, and index 10 onwards stays filler. The result counts the characters stored, not the 73 the
  // whole line would need, which differs from snprintf.
  EXPECT_EQ(h.SchreibHeaderToBuffer(v.data(), 10), 9);
  EXPECT_STREQ(v.data(), "CUSTOMER ");
  EXPECT_EQ(std::string(v.begin() + 10, v.end()), std::string(22, '#'));
  // With size 0 not even a terminator is written, so the first character of the earlier call is
  // still there.
  EXPECT_EQ(h.SchreibHeaderToBuffer(v.data(), 0), 0);
  EXPECT_EQ(v[0], 'C');

  // The usual line of 73 characters fits its buffer whole, and without the LF 72 are left.
  EXPECT_EQ(h.GetHeaderOhneUmbruch(), Line(h).substr(0, 72));
  // Wider numbers lengthen the line beyond the 75-byte buffer: cut there.
  h.SetFirmwVersion(INT32_MIN);
  h.SetText(std::string(38, 'w').c_str());
  // INT32_MIN takes 11 characters in a column of 8, three more than planned, so 73 becomes 76. The
  // 75-byte buffer then holds 74 characters and a NUL, which loses the last 'w' as well as the LF.
  EXPECT_EQ(Line(h).size(), 76u);
  EXPECT_EQ(h.GetHeaderOhneUmbruch(), Line(h).substr(0, 74));
}

// GoogleTest does not allow TEST and TEST_F with different fixtures in one suite, so the cases
// that need the card have a suite name of their own.
class FileSysHeaderCard : public CardTest {};

TEST_F(FileSysHeaderCard, AWrittenHeaderReadsBack) {
  struct Case {
    int lTypVersion, lZeitmarke, lFirmwVersion;
    // The text has two columns because reading takes a single word: "several words of text" comes
    // back as "several".
    const char *pcName, *pcTyp, *pcText, *pcTextBack;
  };
  const Case cases[] = {
      {2, 0x4A3B2C1D, 123, "CUSTOMER", "PAR", "Parameter", "Parameter"},
      {99, -1, -7, "AB", "P", "several words of text", "several"},
      {0, 0, 99999999, "K", "CFG", "", ""},
      {-1, 0x7FFFFFFF, 0, "FPGA0001", "BIT", "x", "x"},
  };
  for (const Case& c : cases) {
    CL_FileSysHeader h;
    h.SetDateiname(c.pcName);
    h.SetDateiTyp(c.pcTyp);
    h.SetTypVersion(c.lTypVersion);
    h.SetZeitmarke(c.lZeitmarke);
    h.SetFirmwVersion(c.lFirmwVersion);
    h.SetText(c.pcText);
    CL_FileSysHeader back;
    InTask([&] {
      // A failed ASSERT leaves only this lambda, so the comparisons behind it still run, against a
      // header that was never read.
      ASSERT_EQ(h.SchreibHeader("ide0:\\HEAD.DAT"), 0);
      EXPECT_EQ(back.LeseHeader("ide0:\\HEAD.DAT"), 0) << c.pcName;
    });
    // The file holds the name padded to eight columns, but reading takes it as a word. "AB"
    // therefore comes back without the blanks that SetDateiname had added.
    EXPECT_STREQ(back.m_acDateiname, c.pcName);
    EXPECT_STREQ(back.m_acDateiTyp, c.pcTyp);
    EXPECT_STREQ(back.m_acText, c.pcTextBack);
    EXPECT_EQ(back.m_lTypVersion, c.lTypVersion);
    EXPECT_EQ(back.GibZeitmarke(), c.lZeitmarke);
    EXPECT_EQ(back.m_lFirmwVersion, c.lFirmwVersion);
  }
}

TEST_F(FileSysHeaderCard, SchreibHeaderEmptiesTheFileOrReportsItCannot) {
  // The old content is longer than a header line. Comparing the whole file at the end shows that
  // nothing of the 300 characters survives behind the new line.
  Put("HEAD.DAT", std::string(300, 'r'));
  InTask([] {
    EXPECT_EQ(Customer().SchreibHeader("ide0:\\HEAD.DAT"), 0);
    EXPECT_EQ(Customer().SchreibHeader("ide0:\\NODIR\\HEAD.DAT"), ERR_FILESYS_HEADER_WRITE);
  });
  EXPECT_EQ(Get("HEAD.DAT"), Line(Customer()));
}

// First lines as files bring them, read into a header whose fields were
// set before.
TEST_F(FileSysHeaderCard, FirstLinesAreReadFromA74CharacterWindow) {
  // A word of 38 characters fills the text field to its last column: 34 + 38 = 72. No blank
  // separates it from the line end, so whatever follows decides where the word stops.
  const std::string sWord38(38, 'W');
  const std::string sLine72 = "CUSTOMER PAR  2 4a3b2c1d      123 " + sWord38;
  struct Case {
    const char* pcWhat;
    std::string sFile;
    int lResult;
    const char* pcName;
    // One case points into sWord38, which must therefore be declared before the table and outlive
    // it.
    const char* pcText;
  };
  // In the case beyond the window, 15 characters of fields and 55 blanks make 70, which leaves
  // four of the 74 for the text: "TEXT". In the last case 14 + 70 blanks pass the window's end, so
  // no text word is found there.
  const Case cases[] = {
      {"written line", Line(Customer()) + "next line\n", 0, "CUSTOMER", "Parameter"},
      // The two NULs behind an LF-ended 72-character line join the word.
      {"38-char word, LF", sLine72 + "\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"38-char word, CR LF", sLine72 + "\r\n", 0, "CUSTOMER", sWord38.c_str()},
      // The text word is cut where the window ends.
      {"line beyond the window", "NAME TYP 2 1 5 " + std::string(55, ' ') + "TEXTWORDLONG\n", 0, "NAME", "TEXT"},
      // A short line's last word takes the NUL padding into its length.
      {"short LF line", "NAME TYP 2 1 5 text\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"short CR LF line, hex with 0x", "NAME TYP 0x2 0x1f 5 text\r\n", 0, "NAME", "text"},
      {"empty file", "", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"only a name", "NAME\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"type version no number", "NAME TYP zz 1 5 text\r\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"name of 9", "NINECHARS TYP 2 1 5 text\r\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"type of 4", "NAME TYPE 2 1 5 text\r\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"text of 39", "NAME TYP 2 1 5 " + std::string(39, 't') + "\r\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      {"character above 127", "NAME TYP 2 1 5 t\xe4xt\r\n", ERR_FILESYS_FORMAT, "OLDNAME", "old"},
      // A line that fills the window with blanks after the numbers: the
      // failed text field at the window's end is an empty text.
      {"blank text to the window's end", "NAME TYP 2 1 5" + std::string(70, ' ') + "\n", 0, "NAME", ""},
  };
  for (const Case& c : cases) {
    Put("HEAD.DAT", c.sFile);
    // A new header with known old values for each case lets a refused read show that name and text
    // were left alone.
    CL_FileSysHeader h;
    h.SetDateiname("OLDNAME");
    h.SetText("old");
    int lResult = 0;
    InTask([&] { lResult = h.LeseHeader("ide0:\\HEAD.DAT"); });
    EXPECT_EQ(lResult, c.lResult) << c.pcWhat;
    // A successful read stores the bare word, while after a refusal the name still has the padding
    // of its setter: "OLDNAME" and one blank make eight. The text is padded likewise, 3 + 35 = 38.
    EXPECT_EQ(std::string(h.m_acDateiname), std::string(c.pcName) + (lResult == 0 ? "" : " ")) << c.pcWhat;
    EXPECT_EQ(std::string(h.m_acText), lResult == 0 ? std::string(c.pcText) : "old" + std::string(35, ' '))
        << c.pcWhat;
  }
}

TEST_F(FileSysHeaderCard, NumbersReadBeforeARefusalAreKept) {
  // The text word of 40 characters exceeds the limit of 38 and causes the refusal, but the three
  // numbers in front of it are valid. After the error the header holds new numbers beside the old
  // name, so a caller cannot take it as unchanged.
  Put("HEAD.DAT", "NAME TYP 5 1f 7 " + std::string(40, 't') + "\r\n");
  CL_FileSysHeader h = Customer();
  InTask([&] { EXPECT_EQ(h.LeseHeader("ide0:\\HEAD.DAT"), ERR_FILESYS_FORMAT); });
  EXPECT_EQ(h.m_lTypVersion, 5);
  EXPECT_EQ(h.GibZeitmarke(), 0x1f);
  EXPECT_EQ(h.m_lFirmwVersion, 7);
  EXPECT_STREQ(h.m_acDateiname, "CUSTOMER");
}

TEST_F(FileSysHeaderCard, AMissingFileLeavesTheHeaderUnchanged) {
  CL_FileSysHeader h = Customer();
  InTask([&] { EXPECT_EQ(h.LeseHeader("ide0:\\MISSING.DAT"), ERR_FILESYS_HEADER_READ); });
  // The formatted line contains all six fields, so one comparison covers the whole header.
  EXPECT_EQ(Line(h), Line(Customer()));
}

}  // namespace
