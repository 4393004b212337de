// The board FPGA's update from a file on the card, over the simulated
// parallel port and DataFlash of a board with pin-out 3: the file chosen,
// the pages written and read back, the type plate's pages never touched,
// the files deleted or kept, the screens, the diagnosis and the reset
// flag; the FPGA activated from the flash when it held no configuration.
#include "QuorvanePCFpga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Diag.h"
#include "EepromSpiBus.h"
#include "ObjVerwBootStatus.h"
#include "QuorvaneHwType.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"
#include "SimDataFlash.h"
#include "SimFpgaConfig.h"
#include "Spi.h"
#include "VirtualTicker.h"
#include "portIo.h"
#include "tickLib.h"

namespace {

using namespace quorvanetest;
using Bytes = std::vector<uint8_t>;

// The tests pin these values down: 539615 bytes end on page 2043 and one byte more is refused
// because of the plate. That gives 264 bytes a page and a plate beginning at page 2044 (2044 * 264
// = 539616).
constexpr unsigned kP = SimDataFlash::kPageBytes;
constexpr unsigned kPlatePage = SimDataFlash::kTypePlatePage;

// One call of the display hook. resetNeeded is sampled during the call, so a test can tell whether
// the reset flag was already set when that screen came up.
struct Screen {
  int message, value;
  std::string text;
  bool resetNeeded;
};
// The hook is a plain function pointer whose lambda can capture nothing, so the record lives in a
// function static. It outlasts a test, which is why SetUp() and the row loops clear it.
std::vector<Screen>& Screens() {
  static std::vector<Screen> v;
  return v;
}

Bytes Data(size_t n, uint8_t seed) {
  Bytes v(n);
  // Without the i >> 9 term the bytes would repeat every 256, and pages 32 apart (32 * 264 = 33 *
  // 256) would be equal, hiding a page written to the wrong place. With it, byte 512 is seed + 1
  // where byte 0 is seed.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 9));
  return v;
}

// A test calls Make() first, places files with Put(), drives the update through Run(), then reads
// the flash model, the messages and the screens. Tests with rows call Make() again for each row,
// after deleting the FPGA object and the board of the row before.
class FpgaUpdateTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Screens().clear();
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = [](int m, int v, const char* t) {
      Screens().push_back({m, v, t != nullptr ? t : "", CL_QuorvanePCFpga::ResetAfterFPGAUpdateNeeded()});
    };
  }
  void TearDown() override {
    // These switches and hooks are globals. They are put back here as well as in the tests, so
    // that a test left early by an ASSERT does not pass them on to the next one.
    g_ulSimDataFlashBadReadPage = 0;
    g_ulSimDataFlashAbsent = 0;
    CL_ObjVerwBootStatus::m_pfnLcdSetPredefinedDisplayMessages = nullptr;
    CL_QuorvanePCFpgaNeighbours::m_pfnStartQuorvanePCUpdate = nullptr;
    CL_QuorvanePCFpga::m_bResetAfterFPGAUpdateNeeded = false;
    // Tests with rows have already deleted the object at this point, so this relies on the global
    // being null after a delete. The object goes before the base fixture's tear-down.
    InTask([] { delete g_pQuorvanePCFpga; });
    QuorvaneFixture::TearDown();
  }
  // The board of the hardware type with the pin-out in its firmware word,
  // and the board FPGA object as the boot makes it.
  void Make(int lHwType, uint8_t ucPinOut) {
    // The ASSERT macros leave a function by a plain return, so Make() has to return void.
    m_pSimBoard = ::Board::create(*boardVariant(lHwType), CardFile("nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    // The pin-out is the top byte of the word: 3 becomes 0x03000000. It must be set before
    // QuorvanePCFpgaCreate() runs.
    m_pSimBoard->chip<SimBoardFpga>("board FPGA")->setFirmwareWord(static_cast<uint32_t>(ucPinOut) << 24);
    m_pFlash = m_pSimBoard->chip<SimDataFlash>("parallel port");
    SetHwType(lHwType == 1 ? GLOBAL_HW_TYPE_1 : GLOBAL_HW_TYPE_0);
    // This member is static and would otherwise still hold the pin-out of the board before.
    CL_QuorvanePCFpga::m_ucPinOutCpld = 0;
    RunWithClock([] { QuorvanePCFpgaCreate(); });
    ASSERT_NE(g_pQuorvanePCFpga, nullptr);
    CL_QuorvanePCFpga::m_bResetAfterFPGAUpdateNeeded = false;
    // Drops the flash commands recorded while the object was made, so that ProgrammedPages() later
    // reports the update's own.
    m_pFlash->takeCommands();
  }
  void Put(const std::string& sName, const Bytes& data) {
    std::ofstream f(CardFile(sName.c_str()), std::ios::binary);
    // The header is filler ending in a newline. Its length equals the 74 passed to the update
    // calls, since the flash must hold the data from its first byte on with no trace of the
    // header.
    f << std::string(CL_QuorvanePCFpga::kUpdateHeaderBytes - 1, 'H') << '\n';
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  // The card's update files and the marker, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
      const std::string s = e.path().filename().string();
      // Matches names beginning with nvram.bin, so the board's own file and others named after it
      // are left out.
      if (s.rfind("nvram.bin", 0) != 0) v.push_back(s);
    }
    // A directory iterator gives no fixed order, and the rows compare whole lists.
    std::sort(v.begin(), v.end());
    return v;
  }
  // Runs f in a task below the ticker: the driver polls the busy flash
  // without a pause.
  template <class F>
  void Run(F f) {
    // In VxWorks a larger number is a lower priority.
    RunWithTicker(f, 252);
  }
  // Code 46's messages: type and text.
  std::vector<std::pair<uint32_t, std::string>> Messages46() {
    std::vector<std::pair<uint32_t, std::string>> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        if (m.lCode == CL_QuorvanePCFpga::kMsgFpgaDownload) v.emplace_back(m.eMsgType, m.acText);
    });
    return v;
  }
  // The flash pages the update programmed (page program commands).
  std::vector<unsigned> ProgrammedPages() {
    std::vector<unsigned> v;
    for (const auto& c : m_pFlash->takeCommands())
      if (c.opcode == 0x82) v.push_back(c.address >> 9);
    return v;
  }
  // The flash's bytes from page 0 on, as many as the data.
  Bytes FlashData(size_t n) {
    Bytes v;
    // Whole pages are read and the surplus is cut off: 1000 bytes take 4 pages (1056 bytes). The
    // bytes come from the model, not through the driver under test.
    for (unsigned p = 0; v.size() < n; ++p) {
      const Bytes b = m_pFlash->page(p);
      v.insert(v.end(), b.begin(), b.end());
    }
    v.resize(n);
    return v;
  }

  SimDataFlash* m_pFlash = nullptr;
};

TEST_F(FpgaUpdateTest, TheUpdateRowsOverThePortAndTheFlash) {
  struct File {
    const char* name;
    size_t bytes;
    uint8_t seed;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    bool keep;
    // 0 stands for no bad page, so page 0 itself cannot be chosen as the bad one.
    uint32_t badReadPage;
    // What is programmed: the file's index, -1 none; the diagnosis texts.
    int programmed;
    std::vector<std::string> messages;
    std::vector<std::string> left;
    bool resetNeeded;
    std::vector<int> screens;
    // Bytes divided by the page size, counted from 0: 2000 / 264 is page 7. An exact multiple
    // still writes the page after the data, 528 / 264 being page 2. A file of 539616 bytes would
    // therefore touch page 2044, the plate's first, and is refused although its data end on page
    // 2043.
    unsigned lastPage;  // the last page written
  } cases[] = {
      {"the highest version of the pin-out",
       {{"MX3_A312.BIN", 3000, 1}, {"MX3_A315.BIN", 2000, 2}},
       false, 0, 1, {"MX3_A315.BIN"}, {}, true, {10, 11}, 2000 / kP},
      {"the fallback alone, only its files deleted",
       {{"MX3_F020.BIN", 1000, 3}, {"MX3_A520.BIN", 1000, 4}},
       false, 0, 0, {"MX3_F020.BIN"}, {"MX3_A520.BIN"}, true, {10, 11}, 1000 / kP},
      {"the marker keeps the files and asks for no reset",
       {{"MX3_A312.BIN", 3000, 1}, {"MX3_A315.BIN", 2000, 2}},
       true, 0, 1, {"MX3_A315.BIN"}, {"FPGAKeep", "MX3_A312.BIN", "MX3_A315.BIN"}, false, {10, 11}, 2000 / kP},
      {"exactly two pages: the third goes through the buffer unchanged",
       {{"MX3_A301.BIN", 2 * kP, 5}}, false, 0, 0, {"MX3_A301.BIN"}, {}, true, {10, 11}, 2},
      {"a page that keeps reading back wrong",
       {{"MX3_A301.BIN", 8 * kP, 6}}, false, 5, -1, {"Update -1183"}, {"MX3_A301.BIN"}, false, {10, 12}, 5},
      {"data reaching the type plate's first page",
       {{"MX3_A301.BIN", 539616, 7}}, false, 0, -1, {"Update -1182"}, {"MX3_A301.BIN"}, false, {10, 12}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(0, 3);
    const Bytes plate = m_pFlash->page(kPlatePage);
    const Bytes page2 = Data(kP, 99);
    // Gives page 2 known contents before the run. The row with exactly two pages of data must
    // write this page and leave it as it was.
    m_pFlash->setPage(2, page2);
    const Bytes before = FlashData(10 * kP);
    for (const File& f : c.files) Put(f.name, Data(f.bytes, f.seed));
    if (c.keep) Put("FPGAKeep", {});
    g_ulSimDataFlashBadReadPage = c.badReadPage;
    m_pFlash->takeCommands();
    int r = -1;
    testing::internal::CaptureStdout();
    Run([&] { r = CL_QuorvanePCFpga::FPGASearchAndUpdate_M410M610N610(); });
    const std::string sOut = testing::internal::GetCapturedStdout();
    g_ulSimDataFlashBadReadPage = 0;
    // The search returns 0 in the failing rows too, so the outcome has to be read from the flash,
    // the diagnosis and the screens.
    EXPECT_EQ(r, 0);
    const std::vector<unsigned> pages = ProgrammedPages();
    if (c.programmed >= 0) {
      const File& f = c.files[static_cast<size_t>(c.programmed)];
      EXPECT_EQ(FlashData(f.bytes), Data(f.bytes, f.seed));
      ASSERT_FALSE(pages.empty());
      EXPECT_EQ(pages.back(), c.lastPage);
      // True for the two-page row alone (2 * 264 = 528), where the last page written holds no byte
      // of the file.
      if (c.lastPage * kP == f.bytes) { EXPECT_EQ(m_pFlash->page(c.lastPage), page2); }
    } else if (c.badReadPage != 0) {
      // Ten attempts on the bad page; the pages before it stay written.
      EXPECT_EQ(std::count(pages.begin(), pages.end(), c.badReadPage), 10);
      EXPECT_EQ(pages.back(), c.badReadPage);
      // Pages 0 to 4, 1320 bytes, already carry the new data when page 5 gives up. A failed update
      // does not restore the old contents.
      EXPECT_EQ(FlashData(c.badReadPage * kP), Data(c.badReadPage * kP, c.files[0].seed));
      EXPECT_NE(sOut.find("page 5 read back wrong, attempt 10"), std::string::npos) << sOut;
    } else {
      EXPECT_TRUE(pages.empty());
      EXPECT_EQ(FlashData(10 * kP), before);
    }
    EXPECT_TRUE(std::all_of(pages.begin(), pages.end(), [](unsigned p) { return p < kPlatePage; }));
    EXPECT_EQ(m_pFlash->page(kPlatePage), plate);
    std::vector<std::string> texts;
    for (const auto& m : Messages46()) {
      texts.push_back(m.second);
      // A failure text begins with "Update" and has the default type; a successful update reports
      // the file's name with type 1.
      EXPECT_EQ(m.first, m.second.rfind("Update", 0) == 0 ? GLOBAL_MSG_TYPE_DEFAULT : GLOBAL_MSG_TYPE_1);
    }
    EXPECT_EQ(texts, c.messages);
    EXPECT_EQ(Files(), c.left);
    EXPECT_EQ(CL_QuorvanePCFpga::ResetAfterFPGAUpdateNeeded(), c.resetNeeded);
    std::vector<int> screens;
    for (const Screen& s : Screens()) screens.push_back(s.message);
    EXPECT_EQ(screens, c.screens);
    if (!Screens().empty()) {
      // Rows that program nothing have a single file, so index 0 is the one whose name the first
      // screen shows.
      EXPECT_EQ(Screens().front().text, c.files[static_cast<size_t>(std::max(c.programmed, 0))].name);
      // The end screen shows the reset ("System-Reset") or asks for a reboot.
      if (Screens().back().message == 11) { EXPECT_EQ(Screens().back().resetNeeded, c.resetNeeded); }
      if (Screens().back().message == 12) {
        // The end screen's value is the error number that the diagnosis text carries, for example
        // -1183 and "Update -1183".
        EXPECT_EQ("Update " + std::to_string(Screens().back().value), c.messages.back());
      }
    }
    // The port is released again.
    EXPECT_NE(sysInByte(CL_Spi::kLptControl) & CL_Spi::kControlDirectionIn, 0);
    // Order matters: the FPGA object goes while its board still exists, and the violations are
    // taken before the board that recorded them is released.
    InTask([] { delete g_pQuorvanePCFpga; });
    for (const std::string& s : m_pSimBoard->takeViolations()) ADD_FAILURE() << s;
    m_pSimBoard.reset();
    // An emptied directory keeps files left by one row, such as FPGAKeep, from steering the next
    // row's search.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directory(m_dir);
    Screens().clear();
  }
}

TEST_F(FpgaUpdateTest, TheLargestFileBelowThePlateIsProgrammedToItsLastPage) {
  Make(0, 3);
  const Bytes plate = m_pFlash->page(kPlatePage);
  // One byte less than the refused size: page 2043 gets 263 bytes of data and page 2044 is not
  // needed.
  const Bytes data = Data(539615, 8);
  Put("MX3_A301.BIN", data);
  int r = -1;
  // The pattern wants a 3 as the second character after the underscore, as in MX3_A301.BIN. It is
  // written with a small x and still finds the name in capitals, so case does not count.
  Run([&] { r = CL_QuorvanePCFpga::SearchAndProgramFpga("Mx3_.3..\\.BIN", 74); });
  EXPECT_EQ(r, 0);
  // The flash's record keeps the last commands only: the end of the run.
  const std::vector<unsigned> pages = ProgrammedPages();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.back(), 2043u);
  EXPECT_TRUE(std::all_of(pages.begin(), pages.end(), [](unsigned p) { return p < kPlatePage; }));
  EXPECT_EQ(FlashData(data.size()), data);
  EXPECT_EQ(m_pFlash->page(kPlatePage), plate);
}

TEST_F(FpgaUpdateTest, AnUnconfiguredFpgaIsHeldAndLoadsTheFlashAtTheEnd) {
  struct Case {
    const char* what;
    bool validImage;
    int want;
  } cases[] = {
      {"a sound image: the FPGA comes up", true, 0},
      {"an image the FPGA refuses: DONE never comes", false, CL_QuorvanePCFpga::kErrUpdateFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(0, 3);
    const Bytes image = simfpga::image(Data(3 * kP, 9));
    Bytes file = image;
    // One flipped bit is programmed and read back like other data, so the pages are written
    // without error and the failure shows only when the FPGA loads them.
    if (!c.validImage) file[20] ^= 0x01;
    Put("MX3_A301.BIN", file);
    // A cut update left the FPGA without its configuration.
    Run([] {
      CL_Spi port;
      port.SetFpgaProgb(false);
    });
    // With page 0 zeroed the flash has no sound image to load, so the FPGA is still unconfigured
    // after the wait of a fifth of a second. The ASSERT below makes sure of this precondition.
    m_pFlash->setPage(0, Bytes(kP, 0));
    Run([] { taskDelay(sysClkRateGet() / 5); });
    ASSERT_FALSE(m_pFlash->fpgaConfigured());
    // Taken after the set-up, which moved the line itself, so that a higher count later proves a
    // pulse by the update.
    const uint64_t ullPulses = m_pFlash->progbPulses();
    int r = -1;
    const ULONG ulStart = tickGet();
    Run([&] { r = CL_QuorvanePCFpga::QuorvaneMx03FPGAUpdate("ide0:MX3_A301.BIN", 74); });
    EXPECT_EQ(r, c.want);
    EXPECT_GT(m_pFlash->progbPulses(), ullPulses);
    EXPECT_TRUE(m_pFlash->progb());
    EXPECT_EQ(m_pFlash->fpgaConfigured(), c.validImage);
    // The refused image is given at least five seconds to come up before the error is returned.
    // The unsigned tick difference stays right when the counter wraps.
    if (!c.validImage) { EXPECT_GE(tickGet() - ulStart, static_cast<ULONG>(5 * sysClkRateGet())); }
    InTask([] { delete g_pQuorvanePCFpga; });
    m_pSimBoard.reset();
  }
}

TEST_F(FpgaUpdateTest, BadFilesAreRefusedBeforeAnyPageIsWritten) {
  Make(0, 3);
  // A header with no data behind it. TINY.BIN is shorter than the header itself, and both give the
  // same error as a missing file.
  Put("SHORT.BIN", {});
  std::ofstream(CardFile("TINY.BIN")) << "abc";
  struct Case {
    const char* path;
    int headerLength;
    int want;
  } cases[] = {
      {"ide0:MISSING.BIN", 74, CL_QuorvanePCFpga::kErrUpdateNoFile},
      {"ide0:SHORT.BIN", 74, CL_QuorvanePCFpga::kErrUpdateNoFile},
      {"ide0:TINY.BIN", 74, CL_QuorvanePCFpga::kErrUpdateNoFile},
      {"ide0:TINY.BIN", -1, CL_QuorvanePCFpga::kErrUpdateNoFile},
  };
  for (const Case& c : cases) {
    // Starts at 0, which no row expects, so a call that never ran would fail the check.
    int r = 0;
    Run([&] { r = CL_QuorvanePCFpga::QuorvaneMx03FPGAUpdate(c.path, c.headerLength); });
    EXPECT_EQ(r, c.want) << c.path;
  }
  // Without the plate's EEPROM object the reserved pages are unknown.
  CL_EepromSpiBus* pEeprom = CL_QuorvanePCFpga::m_pEeprom;
  CL_QuorvanePCFpga::m_pEeprom = nullptr;
  Put("MX3_A301.BIN", Data(100, 1));
  int r = 0;
  Run([&] { r = CL_QuorvanePCFpga::QuorvaneMx03FPGAUpdate("ide0:MX3_A301.BIN", 74); });
  // Put back before the checks, because the next update call and the tear-down need the real
  // object again.
  CL_QuorvanePCFpga::m_pEeprom = pEeprom;
  EXPECT_EQ(r, CL_QuorvanePCFpga::kErrUpdateTooLarge);
  EXPECT_TRUE(ProgrammedPages().empty());
  // A flash that does not answer names no size: refused at once, not
  // after the writes' time-outs.
  g_ulSimDataFlashAbsent = 1;
  const ULONG ulStart = tickGet();
  Run([&] { r = CL_QuorvanePCFpga::QuorvaneMx03FPGAUpdate("ide0:MX3_A301.BIN", 74); });
  g_ulSimDataFlashAbsent = 0;
  EXPECT_EQ(r, CL_QuorvanePCFpga::kErrUpdateTooLarge);
  // Less than one second of ticks shows that the refusal did not wait for write time-outs.
  EXPECT_LT(tickGet() - ulStart, static_cast<ULONG>(sysClkRateGet()));
  EXPECT_TRUE(ProgrammedPages().empty());
  // Names of other patterns are not taken.
  Put("MX3_A401.BIN", Data(100, 1));
  Put("MX3_A31.BIN", Data(100, 1));
  // No file on the card has a 5 as the second character after the underscore, so the search ends
  // without a file and without showing a screen.
  Run([&] { r = CL_QuorvanePCFpga::SearchAndProgramFpga("Mx3_.5..\\.BIN", 74); });
  EXPECT_EQ(r, CL_QuorvanePCFpga::kErrUpdateNoFile);
  EXPECT_TRUE(Screens().empty());
}

TEST_F(FpgaUpdateTest, ABoardWithoutAJtagPortProgramsNothingAndSaysSo) {
  struct Case {
    bool player;
    const char* line;
  } cases[] = {
      {false, "FPGA update: no JTAG player, M6_A012.QSV not programmed"},
      {true, "FPGA update: no JTAG port on this board, M6_A012.QSV not programmed"},
  };
  for (const Case& c : cases) {
    Make(1, 0);
    // A null register pointer is this board's mark for having no JTAG port, the condition both
    // rows depend on.
    ASSERT_EQ(g_pQuorvanePCFpga->m_pUpdateEepromReg, nullptr);
    Put("M6_A012.QSV", Data(100, 1));
    // The player, where it is linked, is never reached without the port.
    static int s_lPlayed;
    s_lPlayed = 0;
    // The unary plus turns the lambda into a function pointer; without it the conditional has no
    // common type with nullptr.
    CL_QuorvanePCFpgaNeighbours::m_pfnStartQuorvanePCUpdate =
        c.player ? +[](const char*, int) { return ++s_lPlayed, 0; } : nullptr;
    testing::internal::CaptureStdout();
    // The boot updates on type 0 only: reached here by a direct call.
    Run([] { CL_QuorvanePCFpga::FPGASearchAndUpdate_M410M610N610(); });
    const std::string sOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(sOut.find(c.line), std::string::npos) << sOut;
    EXPECT_EQ(s_lPlayed, 0);
    std::vector<std::string> texts;
    for (const auto& m : Messages46()) texts.push_back(m.second);
    EXPECT_EQ(texts, std::vector<std::string>{"Update -1180"});
    // The file stays on the card, since it was not programmed.
    EXPECT_EQ(Files(), std::vector<std::string>{"M6_A012.QSV"});
    EXPECT_TRUE(ProgrammedPages().empty());
    EXPECT_FALSE(CL_QuorvanePCFpga::ResetAfterFPGAUpdateNeeded());
    ASSERT_FALSE(Screens().empty());
    EXPECT_EQ(Screens().back().message, 12);
    EXPECT_EQ(Screens().back().value, -1180);
    InTask([] { delete g_pQuorvanePCFpga; });
    m_pSimBoard.reset();
    Screens().clear();
  }
}

}  // namespace
