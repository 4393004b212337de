// The drive's map file on temporary "ide0:" and "ram0:" volumes: the
// global-symbol listing with its filter and pages, and the replacement of
// symbol references in a command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptedConsole.h"
#include "SercosSlaveSymbolFile.h"
#include "card.h"
#include "kernelHost.h"

namespace {

namespace fs = std::filesystem;

// The tests use the same name on the card and on the RAM disk, so that the order of the search
// shows in the path and the contents.
constexpr char kMapName[] = "DX712345.MAP";

// A map file: a header, the global-symbol section in both name forms, a
// hidden name, a line that is no symbol, and a later section.
const std::string kMap =
    "Linker map\r\n"
    "0001a000 _pos_before\r\n"
    "GLOBAL SYMBOLS\r\n"
    "0001a2b0 _pos_cmd\r\n"
    "0001a2c0   _pos_act_value\r\n"
    "0001a2d0 __hidden_pos\r\n"
    "0001a2e0 _vel_cmd extra words\r\n"
    "0001a2f0 no symbol here\r\n"
    "0001a2f8 _far_away_name_with_a_long_tail_pos\r\n"
    "[OTHER SECTION]\r\n"
    "0001a300 _pos_after\r\n";

// Splits at '\n' only. A last piece without a line end is kept and an empty one dropped: "a\nb"
// and "a\nb\n" both give two entries. A '\r' would stay in the text, so a listing that passed on
// the map's "\r\n" would fail the comparisons.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  size_t from = 0, nl;
  while ((nl = s.find('\n', from)) != std::string::npos) {
    v.push_back(s.substr(from, nl - from));
    from = nl + 1;
  }
  if (from < s.size()) v.push_back(s.substr(from));
  return v;
}

class SymbolFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char acTemplate[] = "/tmp/talo4-symfileXXXXXX";
    ASSERT_NE(mkdtemp(acTemplate), nullptr);
    m_root = acTemplate;
    fs::create_directories(m_root / "ide0");
    fs::create_directories(m_root / "ram0");
    ASSERT_TRUE(host::cardSetRoot((m_root / "ide0").c_str()));
    ASSERT_TRUE(host::volumeAdd("ram0:", (m_root / "ram0").c_str()));
  }
  void TearDown() override {
    // The volume goes before its directory is deleted, so no volume refers to a path that no
    // longer exists.
    host::volumeRemove("ram0:");
    fs::remove_all(m_root);
  }
  void Put(const char* pcVolume, const std::string& sName, const std::string& sContent) {
    // Binary mode keeps the "\r\n" of the map as it is. The temporary stream closes at the end of
    // the statement, so the file is complete before the code under test opens it.
    std::ofstream(m_root / pcVolume / sName, std::ios::binary) << sContent;
  }
  // A listing in a task with the keys already typed: its result and
  // what it printed.
  std::string List(CL_SercosSlaveSymbolFile& f, const char* pcCommand, const std::string& sKeys = "",
                   bool* pbResult = nullptr) {
    std::string s;
    host::runInTaskFn([&] {
      ScriptedConsole console;
      ASSERT_TRUE(console.Ok());
      // The keys are typed before the listing starts, because ShowSymbol waits for one at each
      // page and nobody could type while it runs.
      console.Type(sKeys);
      const bool b = f.ShowSymbol(pcCommand);
      if (pbResult != nullptr) *pbResult = b;
      // The output is copied out while the console still exists; it ends with the task's function.
      s = console.Output();
    });
    return s;
  }

  fs::path m_root;
};

TEST_F(SymbolFile, ListsTheSymbolLinesOfTheGlobalSection) {
  Put("ide0", kMapName, kMap);
  CL_SercosSlaveSymbolFile f;
  ASSERT_TRUE(f.OpenFile(kMapName));
  struct Case {
    const char* pcCommand;
    std::vector<std::string> expected;
  };
  // The plain listing leaves out _pos_before and _pos_after, which lie outside the section, the
  // name with two underscores and the line without one. The filter "pos" also misses the long
  // name: its "pos" starts at column 41, beyond the part of the line that is searched. A leading
  // slash and trailing blanks in the filter do not count.
  const Case cases[] = {
      {"sd\n",
       {"Known Symbols:", "0001a2b0 /_pos_cmd", "0001a2c0 /_pos_act_value", "0001a2e0 /_vel_cmd",
        "0001a2f8 /_far_away_name_with_a_long_tail_pos"}},
      {"sd pos\n", {"Known Symbols:", "0001a2b0 /_pos_cmd", "0001a2c0 /_pos_act_value"}},
      {"sd /pos\n", {"Known Symbols:", "0001a2b0 /_pos_cmd", "0001a2c0 /_pos_act_value"}},
      {"sd vel  \n", {"Known Symbols:", "0001a2e0 /_vel_cmd"}},
      {"sd nothing\n", {"Known Symbols:"}},
  };
  for (const Case& c : cases) {
    bool b = false;
    // Every listing reads the file from its start: the second shows the same.
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Lines(List(f, c.pcCommand, "", &b)), c.expected) << c.pcCommand << " listing " << i;
      EXPECT_TRUE(b) << c.pcCommand;
    }
  }
}

TEST_F(SymbolFile, RefusesWhatIsNoListingCommand) {
  Put("ide0", kMapName, kMap);
  CL_SercosSlaveSymbolFile f;
  // Set to true before each call, so that the false expected must come from the refusal.
  bool b = true;
  EXPECT_EQ(List(f, "sd\n", "", &b), "") << "no file open";
  EXPECT_FALSE(b);
  ASSERT_TRUE(f.OpenFile(kMapName));
  // Two filters, another command word and a command that is too short are refused without printing
  // even the heading.
  for (const char* pc : {"sd a b\n", "xd pos\n", "s\n"}) {
    b = true;
    EXPECT_EQ(List(f, pc, "", &b), "") << pc;
    EXPECT_FALSE(b) << pc;
  }
  f.CloseFile();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.ShowSymbol("sd\n"));
}

TEST_F(SymbolFile, PausesEveryPageAndEscEndsTheListing) {
  std::string s = "GLOBAL SYMBOLS\n";
  for (int i = 0; i < 50; ++i) {
    char ac[64];
    // The numbers have two digits, so the filter "sym_4" matches exactly _sym_40 to _sym_49.
    snprintf(ac, sizeof ac, "%08x _sym_%02d\n", 0x1000 + i, i);
    s += ac;
  }
  Put("ide0", kMapName, s);
  CL_SercosSlaveSymbolFile f;
  ASSERT_TRUE(f.OpenFile(kMapName));
  const std::string kPause = "        Hit any key to continue ...";
  // Counts the symbols between the pauses: each pause opens a new count, so a listing ended at its
  // first pause gives a trailing 0.
  auto pages = [&](const std::string& sOut) {
    std::vector<int> v{0};
    for (const std::string& l : Lines(sOut)) {
      if (l.compare(0, kPause.size(), kPause) == 0) v.push_back(0);
      else if (l.find("/_sym_") != std::string::npos) ++v.back();
    }
    return v;
  };
  // The heading takes one line of the first page, hence 21 symbols and then 22; the remaining 7
  // make up the 50. Two pauses use up the two keys.
  EXPECT_EQ(pages(List(f, "sd\n", "ab")), (std::vector<int>{21, 22, 7}));
  EXPECT_EQ(pages(List(f, "sd sym\n", "\x1b")), (std::vector<int>{21, 0}));
  EXPECT_EQ(pages(List(f, "sd sym_4\n", "")), (std::vector<int>{10})) << "no pause below a page";
}

TEST_F(SymbolFile, TakesTheCardBeforeTheRamDisk) {
  Put("ide0", kMapName, "GLOBAL SYMBOLS\n00000001 _on_card\n");
  Put("ram0", kMapName, "GLOBAL SYMBOLS\n00000002 _on_ram\n");
  Put("ram0", "QP712345.MAP", "GLOBAL SYMBOLS\n00000003 _only_on_ram\n");
  CL_SercosSlaveSymbolFile f;
  ASSERT_TRUE(f.OpenFile(kMapName));
  EXPECT_STREQ(f.GetPath(), "ide0:\\DX712345.MAP");
  EXPECT_EQ(Lines(List(f, "sd\n")), (std::vector<std::string>{"Known Symbols:", "00000001 /_on_card"}));
  // While a file is open, OpenFile returns true without looking at the name. To change to another
  // map the caller has to close the first, as the path below shows.
  EXPECT_TRUE(f.OpenFile("QP712345.MAP")) << "an open file stays";
  EXPECT_STREQ(f.GetPath(), "ide0:\\DX712345.MAP");
  f.CloseFile();
  ASSERT_TRUE(f.OpenFile("QP712345.MAP"));
  EXPECT_STREQ(f.GetPath(), "ram0:\\QP712345.MAP");
  f.CloseFile();
  EXPECT_FALSE(f.OpenFile("WBM12345.MAP"));
  EXPECT_FALSE(f.IsOpen());
  // A name that does not fit the path buffer is refused and not cut, since a cut name could match
  // another file.
  EXPECT_FALSE(f.OpenFile("A_NAME_LONGER_THAN_THE_PATH_HOLDS.MAP"));
}

TEST_F(SymbolFile, ReplacesSymbolReferencesByAddresses) {
  Put("ide0", kMapName, kMap);
  CL_SercosSlaveSymbolFile f;
  // The line is changed in place and can grow: "/pos" has four characters and its address eight.
  // The buffer therefore needs room for the longest result and not just for the input.
  char acLine[CL_SercosSlaveSymbolFile::kResultChars + 1];
  strcpy(acLine, "d /pos_cmd 4\n");
  f.GetSymbolAddress(acLine);
  // Without a map the line stays whole, whereas with one an unknown reference is removed, as the
  // cases below show.
  EXPECT_STREQ(acLine, "d /pos_cmd 4\n") << "no file open: unchanged";
  ASSERT_TRUE(f.OpenFile(kMapName));
  struct Case {
    const char* pcLine;
    const char* pcResult;
  };
  // The first symbol containing the text wins, so "/pos" gives the address of _pos_cmd and
  // "/act_value" that of _pos_act_value. A reference runs to the next blank: in "/act_value,2" the
  // ",2" belongs to it, nothing matches, and all of it goes. The blanks around a removed reference
  // stay, hence "d  4". A line without a line end gets one, but an empty line stays empty.
  const Case cases[] = {
      {"d /pos_cmd 4\n", "d 0001a2b0 4\n"},
      {"d /act_value 2\n", "d 0001a2c0 2\n"},
      {"d /act_value,2\n", "d \n"},
      {"m /vel_cmd /pos 2", "m 0001a2e0 0001a2b0 2\n"},
      {"d /unknown 4\n", "d  4\n"},
      {"d /hidden_pos\n", "d \n"},
      {"d /pos_after\n", "d \n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    strcpy(acLine, c.pcLine);
    f.GetSymbolAddress(acLine);
    EXPECT_STREQ(acLine, c.pcResult) << c.pcLine;
  }
  // A long line is cut to 60 characters, the newline included.
  std::string sLong = "d";
  // The line has 1 + 8 * 9 = 73 characters. An address is as long as "/pos_cmd", so the
  // replacement alone does not shorten it, and the limit of 60 has to cut.
  for (int i = 0; i < 8; ++i) sLong += " /pos_cmd";
  char acLong[128];
  ASSERT_LT(sLong.size(), sizeof acLong);
  strcpy(acLong, sLong.c_str());
  f.GetSymbolAddress(acLong);
  EXPECT_EQ(strlen(acLong), 60u);
  EXPECT_EQ(acLong[59], '\n');
  EXPECT_EQ(std::string(acLong).substr(0, 20), "d 0001a2b0 0001a2b0 ");
}

TEST(SymbolFileFind, LooksOnlyWithinTheFirstFortyColumns) {
  const std::string sLine = "0001a2b0 _pos_cmd                       pos_late";
  struct Case {
    const char* pcText;
    int lFirst;
    bool bFound;
  };
  // The "pos" of _pos_cmd begins at column 10, so a search from 10 finds it and one from 11 does
  // not; the later "pos_late" lies too far right. "0001" is found only from column 0, which keeps
  // a filter starting at column 8 from matching addresses. Blanks in the text count, as "cmd  "
  // shows.
  const Case cases[] = {
      {"pos", 8, true},    {"pos", 10, true},   {"pos", 11, false}, {"0001", 8, false}, {"0001", 0, true},
      {"pos_late", 8, false}, {"", 8, true},    {"", 40, true},     {"", 41, false},    {"cmd  ", 8, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CL_SercosSlaveSymbolFile::StringFind(sLine.c_str(), c.pcText, c.lFirst), c.bFound)
        << c.pcText << " from " << c.lFirst;
  EXPECT_FALSE(CL_SercosSlaveSymbolFile::StringFind("short", "", 6)) << "past the line's end";
  // Column 5 is the end of "short", where an empty text still fits. Column 6 would be past the
  // terminator and must be refused before it is read.
  EXPECT_TRUE(CL_SercosSlaveSymbolFile::StringFind("short", "", 5));
}

}  // namespace
