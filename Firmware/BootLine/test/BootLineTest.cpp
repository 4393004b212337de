// The boot line's flag words: a plain substring search of the "other"
// field, and the addresses cut at their mask.
#include "BootLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Puts the boot line and the parsed record back when the test ends, also when a failed ASSERT
// leaves it early. It has to be created before the test sets its first line, because it saves the
// line in force at that moment.
struct Restore {
  ~Restore() {
    host::bootLineSet(saved.c_str());
    CL_BootLine::ReadBootLine();
  }
  // A copy of the text, not the pointer: the tests replace the line behind sysBootLine.
  std::string saved = sysBootLine;
};

// Each row sets a whole boot line and asks for one word. The rows cover letter case, words with
// text directly behind them, the empty word, and a word longer than the field's content.
TEST(BootLine, FlagWordsTable) {
  struct Case {
    const char* other;
    const char* word;
    bool set;
  };
  const Case cases[] = {
      {"fei0;noMinBoot", "noMinBoot", true},
      {"fei0;noWD;noMinBoot;noSD", "noMinBoot", true},
      {"fei0;nominboot", "noMinBoot", false},
      {"fei0;noMinBootx", "noMinBoot", true},  // no regard to separators
      {"fei0;noWDx", "noWD", true},
      {"fei0", "noMinBoot", false},
      {"", "", true},
      {"fei0", "", true},
      {"ab", "abc", false},
  };
  // Stands outside the loop, so the original line comes back once, after the last row.
  Restore r;
  for (const Case& c : cases) {
    std::string line = std::string("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 o=") + c.other;
    ASSERT_TRUE(host::bootLineSet(line.c_str()));
    // Parses through the constructor; the tables below use the static call or the C entry instead.
    CL_BootLine oLine;
    EXPECT_EQ(CL_BootLine::IsSetOther(c.word), c.set) << c.other << " / " << c.word;
    // The named test must give the same answer as the search for its word.
    if (std::string(c.word) == "noMinBoot") {
      EXPECT_EQ(CL_BootLine::IsSetMinBootDisabled(), c.set) << c.other;
    }
  }
}

TEST(BootLine, AddressesLoseTheirMask) {
  Restore r;
  ASSERT_TRUE(host::bootLineSet("ata(0,0)h:/f e=192.168.1.10:ffffff00 h=10.0.0.2:ff000000 o=fei0"));
  CL_BootLine::ReadBootLine();
  EXPECT_STREQ(CL_BootLine::m_bootPara.ead, "192.168.1.10");
  // sizeof counts the literal's terminator, so the offset is 13: the first character behind the
  // cut ':'. This pins down that the mask text stays in the field, which GetEthernetIPAddrMaskStr
  // relies on.
  EXPECT_STREQ(CL_BootLine::m_bootPara.ead + sizeof "192.168.1.10", "ffffff00");
  EXPECT_STREQ(CL_BootLine::m_bootPara.had, "10.0.0.2");
  EXPECT_STREQ(CL_BootLine::m_bootPara.other, "fei0");
}

// One table over whole boot lines: the addresses, the Ethernet mask as
// text and number, the named flag tests and the C entries.
TEST(BootLine, FieldsMaskAndFlagsTable) {
  // Chooses the getter a row checks, and with it whether pcText or ulValue holds the expected
  // result; the other one is not looked at.
  enum E_What { kEad, kMaskStr, kMaskNum, kHad, kBad, kFlag, kCFlag };
  struct Case {
    const char* pcFields;  // behind "ata(0,0)host:/ata0a/TALO4.SYS "
    E_What what;
    const char* pcArg;     // the flag word, or the name of the named test
    const char* pcText;    // for texts
    unsigned int ulValue;  // for numbers and flags
  };
  // The rows with masks behind h= and b= also expect an empty Ethernet mask, since only the ':' of
  // e= sets the mask flag. The digit rows run from none ("zz") over four ("ff00zz" gives 0xFF00)
  // to nine, which gives 0.
  const Case cases[] = {
      {"e=192.168.1.10:ffffff00", kEad, "", "192.168.1.10", 0},
      {"e=192.168.1.10:ffffff00", kMaskStr, "", "ffffff00", 0},
      {"e=192.168.1.10:ffffff00", kMaskNum, "", "", 0xFFFFFF00},
      {"e=192.168.1.10", kMaskStr, "", "", 0},
      {"e=192.168.1.10", kMaskNum, "", "", 0},
      {"e=10.0.0.1:zz", kMaskStr, "", "zz", 0},
      {"e=10.0.0.1:zz", kMaskNum, "", "", 0},
      {"e=10.0.0.1:FF00", kMaskNum, "", "", 0xFF00},
      {"e=10.0.0.1:ff00zz", kMaskNum, "", "", 0xFF00},
      {"e=10.0.0.1:1ffffff00", kMaskNum, "", "", 0},  // nine digits would overflow
      {"o=fei0;noWDx", kFlag, "IsSetWDDisabled", "", 1},
      {"o=fei0;noWDx", kFlag, "nowd", "", 0},
      {"o=", kFlag, "", "", 1},
      {"o=", kFlag, "IsSetShellHigh", "", 0},
      {"o=fei0;noEthLock;ShellHigh", kFlag, "IsSetEthernetBootLockDisabled", "", 1},
      {"o=fei0;noEthLock;ShellHigh", kFlag, "IsSetShellHigh", "", 1},
      {"o=fei0;noEthLock;ShellHigh", kFlag, "IsSetWDDisabled", "", 0},
      {"o=fei0;noSD", kCFlag, "noSD", "", 1},
      {"o=fei0;noSD", kCFlag, "noIpAddr", "", 0},
      {"o=fei0;noIpAddr", kCFlag, "IsSetIpAddrDisabled", "", 1},
      {"h=10.0.0.2:ff000000 b=10.0.1.2:ffff0000", kHad, "", "10.0.0.2", 0},
      {"h=10.0.0.2:ff000000 b=10.0.1.2:ffff0000", kBad, "", "10.0.1.2", 0},
      {"h=10.0.0.2:ff000000 b=10.0.1.2:ffff0000", kMaskStr, "", "", 0},
  };
  Restore r;
  for (const Case& c : cases) {
    const std::string line = std::string("ata(0,0)host:/ata0a/TALO4.SYS ") + c.pcFields;
    // Names the row in a failure message, as the checks below do not print it themselves.
    SCOPED_TRACE(line + " / " + c.pcArg);
    ASSERT_TRUE(host::bootLineSet(line.c_str()));
    // Parses through the C entry, so that the forwarding is covered by every row.
    BootLineReadBootLine();
    const std::string arg = c.pcArg;
    switch (c.what) {
      case kEad:
        EXPECT_STREQ(CL_BootLine::GetEthernetIPAddrStr(), c.pcText);
        break;
      case kMaskStr:
        EXPECT_STREQ(CL_BootLine::GetEthernetIPAddrMaskStr(), c.pcText);
        break;
      case kMaskNum:
        EXPECT_EQ(CL_BootLine::GetEthernetIPAddrMaskInt32(), c.ulValue);
        break;
      case kHad:
        EXPECT_STREQ(CL_BootLine::GetHostIPAddrStr(), c.pcText);
        break;
      case kBad:
        EXPECT_STREQ(CL_BootLine::GetBackplaneIPAddrStr(), c.pcText);
        break;
      case kFlag: {
        // An argument that is none of the three names is searched as a word itself, as "nowd" is.
        // A mistyped test name would therefore not be reported but looked up in the field.
        const bool b = arg == "IsSetWDDisabled"                 ? CL_BootLine::IsSetWDDisabled()
                       : arg == "IsSetShellHigh"                ? CL_BootLine::IsSetShellHigh()
                       : arg == "IsSetEthernetBootLockDisabled" ? CL_BootLine::IsSetEthernetBootLockDisabled()
                                                                : CL_BootLine::IsSetOther(c.pcArg);
        EXPECT_EQ(b, c.ulValue != 0);
        break;
      }
      case kCFlag:
        // The C entries return int, so the expected value is compared as exactly 0 or 1.
        EXPECT_EQ(arg == "IsSetIpAddrDisabled" ? BootLineIsSetIpAddrDisabled() : BootLineIsSetOther(c.pcArg),
                  static_cast<int>(c.ulValue));
        break;
    }
  }
}

// An address that fills its field has no mask: the bytes behind it
// belong to the next field.
TEST(BootLine, AnAddressFillingItsFieldHasNoMask) {
  Restore r;
  // One character less than the field leaves room for the terminator only, so no byte is left for
  // a mask.
  const std::string ead(BOOT_TARGET_ADDR_LEN - 1, '1');
  // The backplane address is chosen to look like a mask: a getter reading past the Ethernet field
  // could return it, and the number would not be 0.
  ASSERT_TRUE(host::bootLineSet(("ata(0,0)h:/f e=" + ead + " b=ffffff00").c_str()));
  CL_BootLine::ReadBootLine();
  EXPECT_EQ(std::string(CL_BootLine::GetEthernetIPAddrStr()), ead);
  EXPECT_STREQ(CL_BootLine::GetEthernetIPAddrMaskStr(), "");
  EXPECT_EQ(CL_BootLine::GetEthernetIPAddrMaskInt32(), 0u);
  // A word longer than the field is false without being read to its end.
  const std::string word(BOOT_OTHER_LEN + 20, 'x');
  EXPECT_EQ(BootLineIsSetOther(word.c_str()), 0);
  // Null is 0 here, although CL_BootLine::IsSetOther itself answers true for null.
  EXPECT_EQ(BootLineIsSetOther(nullptr), 0);
}

TEST(BootLine, ShowPrintsTwelveLinesWithoutThePassword) {
  Restore r;
  ASSERT_TRUE(host::bootLineSet("ata(0,0)host:/ata0a/TALO4.SYS e=127.0.0.1:ff000000 h=127.0.0.2 u=op pw=Xq7secret "
                                "tn=talo4 o=fei0;noWD"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(BootlineShow(), 0);
  // Pushes text still buffered by printf into the capture before it is read.
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // Comparing the whole text also catches a changed order or an extra line. Fields missing from
  // the boot line, such as bad and gad, must still print their label.
  EXPECT_EQ(out,
            "bootDev = ata\n"
            "hostName = host\n"
            "targetName = talo4\n"
            "ead = 127.0.0.1\n"
            "ead MaskStr = ff000000 num= FF000000\n"
            "bad = \n"
            "had = 127.0.0.2\n"
            "gad = \n"
            "bootFile = /ata0a/TALO4.SYS\n"
            "startupScript = \n"
            "usr = op\n"
            "other = fei0;noWD\n");
  // Runs even when the comparison above fails, and then tells whether the password was the reason.
  EXPECT_EQ(out.find("Xq7secret"), std::string::npos);
}

}  // namespace
