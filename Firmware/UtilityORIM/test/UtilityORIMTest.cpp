// Formatting, bits, comparison, paths and replacing.
#include "UtilityORIM.h"
#include "UtilityORIMHexDump.h"
#include "card.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Formatted {
  int lResult;
  std::string sText;
};

TEST(UtilityORIM, HexStringsInBothByteOrders) {
  const uint8_t ab[] = {0x0A, 0xFF, 0x3C};
  // Three bytes need 2 * 3 + 1 = 7 characters, so eight are enough for each call here.
  char ac[8];
  memset(ac, 'x', sizeof ac);
  EXPECT_EQ(CL_UtilityORIM::Value2HexString(ac, ab, 2), 0);
  EXPECT_STREQ(ac, "0AFF");
  EXPECT_EQ(CL_UtilityORIM::Value2HexStringIntelOrder(ac, ab, 3), 0);
  EXPECT_STREQ(ac, "3CFF0A");
  // With no bytes the terminator is still written, replacing the text left by the call before.
  EXPECT_EQ(CL_UtilityORIM::Value2HexString(ac, ab, 0), 0);
  EXPECT_STREQ(ac, "");
}

// Runs both bounded formatters through one table. The limits come in pairs around the terminator:
// "12345" is refused with lMax 5 and accepted with lMax 6.
TEST(UtilityORIM, HexAndDecimalIntoBoundedBuffers) {
  struct Case {
    const char* pcWhat;
    int lValue, lMax, lWidth;
    bool bDecimal;
    int lResult;
    const char* pcText;  // nullptr: nothing written
  };
  const Case aCases[] = {
      {"hex width 4", 0x1A, 10, 4, false, 4, "001A"},
      {"hex width 1", 0x1A, 10, 1, false, 2, "1A"},
      {"hex max 2", 0x1A, 2, 1, false, -1, nullptr},
      {"hex width at max", 0x1A, 4, 4, false, -1, nullptr},
      {"hex zero", 0, 10, 3, false, 3, "000"},
      {"hex zero no width", 0, 10, 0, false, 0, ""},
      {"hex full word", 0x7FFFFFFF, 10, 0, false, 8, "7FFFFFFF"},
      {"dec", 12345, 20, 0, true, 5, "12345"},
      {"dec max 5", 12345, 5, 0, true, -1, nullptr},
      {"dec max 6", 12345, 6, 0, true, 5, "12345"},
      {"dec zero", 0, 20, 0, true, 1, "0"},
  };
  for (const Case& c : aCases) {
    char ac[16];
    // The fill character makes any write visible, as none of the expected texts contains a '#'.
    memset(ac, '#', sizeof ac);
    const int r = c.bDecimal ? CL_UtilityORIM::Value2IntString(c.lValue, ac, c.lMax)
                             : CL_UtilityORIM::Value2HexString2(c.lValue, ac, c.lMax, c.lWidth);
    EXPECT_EQ(r, c.lResult) << c.pcWhat;
    if (c.pcText) {
      EXPECT_STREQ(ac, c.pcText) << c.pcWhat;
      EXPECT_LT(static_cast<int>(strlen(ac)), c.lMax) << c.pcWhat;
    } else {
      // A refused call must leave the buffer untouched, down to its first character.
      EXPECT_EQ(ac[0], '#') << c.pcWhat;
    }
    // Nothing beyond the text and its terminator.
    if (c.pcText) {
      // The character behind the terminator must still be the fill, so a formatter that pads or
      // copies too far shows up here.
      EXPECT_EQ(ac[strlen(c.pcText) + 1], '#') << c.pcWhat;
    }
  }
}

TEST(UtilityORIM, HexStringOfLowNibbles) {
  char ac[16];
  EXPECT_EQ(CL_UtilityORIM::Value2HexString3(0x1A, ac, 2, 4), 4);
  EXPECT_STREQ(ac, "001A");
  // Three digits keep only the low nibbles of 0x12345, so the leading 1 and 2 are dropped.
  EXPECT_EQ(CL_UtilityORIM::Value2HexString3(0x12345, ac, 3, 0), 3);
  EXPECT_STREQ(ac, "345");
  // For zero the width of 3 sets the length, not the two digits asked for.
  EXPECT_EQ(CL_UtilityORIM::Value2HexString3(0, ac, 2, 3), 3);
  EXPECT_STREQ(ac, "000");
  // More digits than a word has are not invented.
  EXPECT_EQ(CL_UtilityORIM::Value2HexString3(0xABCDEF12, ac, 12, 0), 8);
  EXPECT_STREQ(ac, "ABCDEF12");
}

TEST(UtilityORIM, BitsAndNumbers) {
  // Two nibbles of four set bits each make 8.
  EXPECT_EQ(CL_UtilityORIM::CountHighBits(0xF0F0), 8);
  EXPECT_EQ(CL_UtilityORIM::CountHighBits(0), 0);
  EXPECT_EQ(CL_UtilityORIM::CountHighBits(0xFFFFFFFFu), 32);
  // 12 is binary 1100, so its lowest set bit is the third, counted from 1.
  EXPECT_EQ(CL_UtilityORIM::GetBitNumFirstRightBit(12), 3);
  EXPECT_EQ(BitNum(12), 3);
  EXPECT_EQ(BitNum(0), 0);
  EXPECT_EQ(pow2Value(12), 8u);
  EXPECT_EQ(CL_UtilityORIM::IsValidDFloat(1.5), 1);
  EXPECT_EQ(CL_UtilityORIM::IsValidDFloat(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(CL_UtilityORIM::IsValidDFloat(std::nan("")), 0);
  // The smallest denormal is still finite and must pass, unlike infinity and NaN above.
  EXPECT_EQ(CL_UtilityORIM::IsValidDFloat(std::numeric_limits<double>::denorm_min()), 1);
}

TEST(UtilityORIM, CaseBlindComparisons) {
  struct Case {
    const char *pcA, *pcB;
    // A negative count picks the unbounded StrICmp in the loop below, so one table serves both
    // comparisons.
    int n;  // -1: StrICmp
    int lResult;
  };
  const Case aCases[] = {
      {"ABC", "abc", 10, 0}, {"ab", "abc", 10, -1}, {"abc", "ab", 2, 0},   {"abc", "ab", 3, 1},
      {"abc", "abd", 0, 0},  {"abc", "ABC", -1, 0}, {"ab", "abc", -1, -1}, {"abc", "ab", -1, 1},
      {"b", "A", -1, 1},     {nullptr, "a", -1, -1}, {"a", nullptr, 3, -1},
  };
  for (const Case& c : aCases) {
    // The row "b" against "A" gives 'b' - 'a' = 1, which shows that the difference is taken after
    // lowering.
    const int r = c.n < 0 ? CL_UtilityORIM::StrICmp(c.pcA, c.pcB) : CL_UtilityORIM::StrNICmp(c.pcA, c.pcB, c.n);
    EXPECT_EQ(r, c.lResult) << (c.pcA ? c.pcA : "null") << " " << (c.pcB ? c.pcB : "null") << " " << c.n;
  }
}

TEST(UtilityORIM, PathsJoinedAndSplit) {
  char ac[CL_UtilityORIM::kPathChars];
  EXPECT_EQ(CL_UtilityORIM::CreateAbsoluteFilePath("ide0:", "a.txt", ac), 0);
  EXPECT_STREQ(ac, "ide0:/a.txt");
  // The directory already ends with a separator, a backslash here, so no "/" is added.
  EXPECT_EQ(CL_UtilityORIM::CreateAbsoluteFilePath("ide0:\\", "a.txt", ac), 0);
  EXPECT_STREQ(ac, "ide0:\\a.txt");
  EXPECT_EQ(CL_UtilityORIM::CreateAbsoluteFilePath("", "a.txt", ac), -1);
  EXPECT_EQ(CL_UtilityORIM::CreateAbsoluteFilePath(nullptr, "a.txt", ac), -1);
  EXPECT_EQ(CL_UtilityORIM::GetContainingDirectory("ide0:\\dir\\file.txt", ac), 0);
  EXPECT_STREQ(ac, "ide0:\\dir");
  // With mixed separators the cut is at the last one of either kind, and the earlier ones stay.
  EXPECT_EQ(CL_UtilityORIM::GetContainingDirectory("usb2msd0:/a\\b/c", ac), 0);
  EXPECT_STREQ(ac, "usb2msd0:/a\\b");
  EXPECT_EQ(CL_UtilityORIM::GetContainingDirectory("file.txt", ac), -318);
  EXPECT_EQ(CL_UtilityORIM::GetContainingDirectory(nullptr, ac), -318);
  // A longer path than the buffer is cut, never written past.
  const std::string sLong = std::string(3000, 'a') + "/b";
  EXPECT_EQ(CL_UtilityORIM::GetContainingDirectory(sLong.c_str(), ac), 0);
  // 3000 characters stand before the separator; the buffer keeps 1023 of them and the terminator.
  EXPECT_EQ(strlen(ac), static_cast<size_t>(CL_UtilityORIM::kPathChars - 1));
}

// Covers growing, shrinking and equal results. In the "mymy" row a search that looked into the
// inserted text would find a match again and never finish.
TEST(UtilityORIM, FindAndReplaceGoesOnAfterEachInsertedText) {
  struct Case {
    const char *pcText, *pcSearch, *pcRepl;
    int lCount;
    const char* pcResult;
  };
  const Case aCases[] = {
      {"a my b my", "my", "your", 2, "a your b your"},
      {"my", "my", "mymy", 1, "mymy"},  // the inserted text holds the search text
      {"aaa", "a", "", 3, ""},
      {"abc", "", "x", 0, "abc"},  // an empty search text changes nothing
      {"abc", "z", "x", 0, "abc"},
      {"xx", "x", "xx", 2, "xxxx"},
  };
  for (const Case& c : aCases) {
    std::string s = c.pcText;
    EXPECT_EQ(CL_UtilityORIM::FindAndReplace(s, c.pcSearch, c.pcRepl), c.lCount) << c.pcText;
    EXPECT_EQ(s, c.pcResult) << c.pcText;
  }
  testing::internal::CaptureStdout();
  TestUtilityFindAndReplace();
  const std::string sOut = testing::internal::GetCapturedStdout();
  // Only the count and the start of the text are compared, because the capacities printed around
  // them depend on the string library.
  EXPECT_NE(sOut.find("(2 times replaced) = \"This is your_foo_replacement string"), std::string::npos) << sOut;
}

TEST(UtilityORIM, ContinuousIntegrationResetSetsOutputGroupOne) {
  // Static, because only a lambda without captures converts to the plain function pointer, and
  // such a lambda can still reach a static variable.
  static uint32_t s_ulGroup;
  s_ulGroup = 0;
  ContinuousIntegrationReset();  // no board devices: nothing happens
  // Adding 100 tells a real call from the start value: the argument 1 must arrive as 101.
  CL_UtilityORIMNeighbours::m_pfnSetOutputGroup = [](uint32_t ul) { s_ulGroup = ul + 100; };
  ContinuousIntegrationReset();
  // The pointer is class-wide, so it goes back to null before other tests run.
  CL_UtilityORIMNeighbours::m_pfnSetOutputGroup = nullptr;
  EXPECT_EQ(s_ulGroup, 101u);
}

}  // namespace

namespace {

// Gives each test an empty temporary directory as the card's root, so "ide0:\dump.bin" appears on
// the host as dump.bin in m_dir. The directory is removed afterwards with everything in it.
class UtilityORIMCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/talo4-util-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string m_dir;
};

TEST_F(UtilityORIMCard, ToFileWritesTheBytesAndMoveTakesOnlyFiles) {
  const uint8_t ab[] = {0, 1, 2, 0xFF};
  ASSERT_EQ(CL_UtilityORIMHexDump::ToFile(ab, 4, "ide0:\\dump.bin"), 0);
  ASSERT_EQ(CL_UtilityORIMHexDump::ToFile(ab, 2, "ide0:\\dump.bin"), 0);  // emptied first
  // The second write had two bytes after four, so a size of 2 proves that the file was emptied
  // first.
  EXPECT_EQ(std::filesystem::file_size(m_dir + "/dump.bin"), 2u);
  EXPECT_EQ(CL_UtilityORIMHexDump::ToFile(ab, 4, "ide0:\\..\\out.bin"), -1);
  // The path climbed above the card's root; besides the -1, no file may appear beside the
  // directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir).parent_path() / "out.bin"));

  // The source holds one file and one subdirectory: the file must move and the subdirectory must
  // stay.
  std::filesystem::create_directories(m_dir + "/SRC/SUB");
  std::ofstream(m_dir + "/SRC/a.txt") << "a";
  EXPECT_EQ(CL_UtilityORIM::xMoveFiles("ide0:\\SRC", "ide0:\\DST"), 0);
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/DST/a.txt"));
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/SRC/a.txt"));
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/SRC/SUB"));
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/DST/SUB"));
  // A source that does not exist counts as nothing to move, hence 0.
  EXPECT_EQ(CL_UtilityORIM::xMoveFiles("ide0:\\NONE", "ide0:\\DST"), 0);
  EXPECT_EQ(CL_UtilityORIM::xMoveFiles(nullptr, "ide0:\\DST"), -6400);

  // The entry already in the list shows that GetUsbDevices appends and does not clear, first with
  // no stick present and then with one.
  std::vector<std::string> vec{"kept"};
  CL_UtilityORIM::GetUsbDevices(vec);
  EXPECT_EQ(vec, std::vector<std::string>{"kept"});
  ASSERT_TRUE(host::volumeAdd("usb2msd0:", (m_dir + "/SRC").c_str()));
  CL_UtilityORIM::GetUsbDevices(vec);
  // The volume is taken away again before the check, so it does not stay for later tests.
  host::volumeRemove("usb2msd0:");
  EXPECT_EQ(vec, (std::vector<std::string>{"kept", "usb2msd0:"}));
}

}  // namespace
