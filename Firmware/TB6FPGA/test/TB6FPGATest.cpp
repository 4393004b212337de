// The FPGA configuration loader over a register double of the target
// FPGA on a simulated board, and the firmware search over a card folder.
#include "TB6FPGA.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "Diag.h"
#include "ErrorController.h"
#include "FileSysDir.h"
#include "FileSysHeader.h"
#include "SimDevice.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "card.h"
#include "msgQLib.h"
#include "sysLib.h"
#include "tickLib.h"

namespace {

// The target FPGA's two registers: program (offset 0), data (offset 1).
class SimTb6Fpga final : public SimDevice {
 public:
  SimTb6Fpga() : SimDevice("TB6 FPGA") {}
  uint32_t read(uint32_t off, unsigned width) override {
    // Only the program register can be read, and only as one byte; any other read is handed on as
    // undefined.
    if (off != 0 || width != 1) return undefinedRead(off, width);
    uint8_t v = 0;
    if (m_started && m_raisesInit) v |= CL_TB6FPGA::TB6FPGA_PROG_INIT;
    // More than m_doneAfter bytes are needed: with 6, DONE rises at the seventh, and with the
    // default 0 at the first.
    if (m_started && m_data.size() > m_doneAfter) v |= CL_TB6FPGA::TB6FPGA_PROG_DONE;
    return v;
  }
  void write(uint32_t off, uint32_t val, unsigned width) override {
    if (width != 1 || off > 1) return undefinedWrite(off, val, width);
    if (off == 0) {
      m_program.push_back(static_cast<uint8_t>(val));
      // Any value other than 1 ends the started state, so a loader that clears without starting
      // again gets neither INIT nor DONE.
      m_started = val == 1;
      // Clearing empties the received data, so each programming run counts from zero. The list of
      // program writes is kept.
      if (val == 0) m_data.clear();
      return;
    }
    // The byte is still stored; the violation is collected by the board and becomes a test failure
    // in TearDown.
    if (!m_started) violation("data byte before the start");
    m_data.push_back(static_cast<uint8_t>(val));
  }
  bool m_raisesInit = true;
  size_t m_doneAfter = 0;
  bool m_started = false;
  std::vector<uint8_t> m_program;
  std::vector<uint8_t> m_data;
};

std::unique_ptr<SimDevice> makeTb6(const BoardVariant&) { return std::make_unique<SimTb6Fpga>(); }
// The chip takes the whole board window from offset 0, so the window base is the program register
// and base + 1 the data register.
constexpr RegionEntry kTb6Window[] = {{0, 0x1000, RegionKind::Registers, "TB6 FPGA", &makeTb6}};
const BoardVariant kTb6Board = {0, "TB6 FPGA", {}, {}, 0, {0x1000, kTb6Window}, nullptr, nullptr, {}};

// The loader reports under number 4, so the table carries a row for it; the row marked
// END_OF_ERROR_TABLE closes the list.
const UserError kErrors[32] = {
    {4, 46, nullptr, NON_BLOCKING_ERROR, 1, GLOBAL_MSG_TYPE_DEFAULT},
    {5, 0, nullptr, END_OF_ERROR_TABLE, 0, GLOBAL_MSG_TYPE_DEFAULT},
};
constexpr int kLogAdr = 0x3A010000;

// A file header line of 74 bytes, then the data.
std::string ConfigFile(const std::string& sData, int lTypVersion = 3, int lFirmware = 17) {
  CL_FileSysHeader h;
  h.SetDateiname("FPGA");
  h.SetDateiTyp("BIN");
  h.SetTypVersion(lTypVersion);
  h.SetFirmwVersion(lFirmware);
  h.SetText("config");
  char ac[200];
  std::string s(ac, static_cast<size_t>(h.SchreibHeaderToBuffer(ac, sizeof ac)));
  // The line is cut at its newline, filled with blanks to 73 characters and given a new newline.
  // The header is then exactly 74 bytes and the data starts where the loader seeks to.
  s = s.substr(0, s.find('\n'));
  s.resize(CL_TB6FPGA::kHeaderBytes - 1, ' ');
  return s + "\n" + sData;
}

class Tb6Fpga : public ::testing::Test {
 protected:
  void SetUp() override {
    // The kernel is started once for the process and shared by the tests, so only the first one
    // gets past this check.
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    char tmpl[] = "/tmp/talo4-tb6-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
    ASSERT_TRUE(host::cardSetRoot(m_dir.c_str()));
    m_board = Board::create(kTb6Board, "");
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimTb6Fpga>("TB6 FPGA");
    m_base = static_cast<uint32_t>(m_board->isaWindowBase());
    host::runInTaskFn([] { CL_Diag::Create(); });
  }
  void TearDown() override {
    host::runInTaskFn([] { delete g_pDiag; });
    // Violations are fetched while the board still exists; after the reset below they would be
    // lost.
    for (const std::string& s : m_board->takeViolations()) ADD_FAILURE() << s;
    m_board.reset();
    std::filesystem::remove_all(m_dir);
  }
  void Put(const char* pcName, const std::string& s) {
    std::ofstream(m_dir + "/" + pcName, std::ios::binary) << s;
  }
  // Runs the loader in a task while the clock moves; the result and the
  // error texts queued.
  int Program(CL_TB6FPGA& t, const char* pcPath, std::vector<std::string>* pTexts = nullptr) {
    int r = 0;
    host::runInTaskFn(
        [&] {
          // The loader sleeps after clearing and times its wait for INIT. On the virtual clock
          // both need the time to be moved on.
          VirtualTicker ticker;
          r = pcPath != nullptr ? t.ProgramFpga(pcPath) : t.ProgramFpga();
        },
        252);
    S_DiagMessage st;
    // The queue is drained even when no list was passed, so texts from one run do not turn up in
    // the next.
    while (msgQReceive(g_pDiag->GetMsgQueue(), reinterpret_cast<char*>(&st), sizeof st, NO_WAIT) ==
           static_cast<ssize_t>(sizeof st))
      if (pTexts != nullptr) pTexts->push_back(st.acText);
    return r;
  }

  std::string m_dir;
  std::unique_ptr<Board> m_board;
  SimTb6Fpga* m_chip = nullptr;
  uint32_t m_base = 0;
};

TEST_F(Tb6Fpga, ACorrectFileHandsEveryDataByteAndOneClosingByte) {
  const std::string sData = "\x01\x02\x03\xFE\x00\x7F";
  const std::string sFile = ConfigFile(std::string(sData.data(), 6));
  Put("CFG.BIN", sFile);
  CL_ErrorController err(kErrors, kLogAdr);
  // The expected size is that of the whole file, header included, not of the data alone.
  CL_TB6FPGA t(m_base, m_base + 1, "CFG.BIN", static_cast<uint32_t>(sFile.size()), &err);
  // DONE must depend on the closing byte: six data bytes are not enough, the seventh raises it.
  m_chip->m_doneAfter = 6;
  std::vector<std::string> texts;
  EXPECT_EQ(Program(t, "ide0:CFG.BIN", &texts), 0);
  EXPECT_EQ(m_chip->m_program, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(m_chip->m_data, (std::vector<uint8_t>{1, 2, 3, 0xFE, 0, 0x7F, 0xFF}));
  EXPECT_TRUE(texts.empty());
  // The same through the member's name under the root.
  m_chip->m_data.clear();
  // A null path selects the overload that builds the path from the root, a backslash and the
  // member's name.
  EXPECT_EQ(Program(t, nullptr), 0);
  EXPECT_EQ(m_chip->m_data.size(), 7u);
  EXPECT_EQ(t.GetFPGAPinSign(), 3u);
  EXPECT_EQ(t.GetFirmWareVersion(), 17u);
}

TEST_F(Tb6Fpga, FailuresReturnTheirCodesAndTexts) {
  const std::string sGood = ConfigFile("abcd");
  Put("GOOD.BIN", sGood);
  Put("EMPTY.BIN", "");
  // As long as the good file, so it passes the size check and fails on its header.
  Put("NOHEAD.BIN", std::string(sGood.size(), '\0'));
  // The last field counts the bytes that reached the data register: 0 where the loader gave up
  // before sending, and 5 for the four letters of "abcd" and the closing byte.
  struct Case {
    const char* path;
    bool raisesInit;
    size_t doneAfter;
    int want;
    const char* text;
    size_t dataWrites;
  } cases[] = {
      {"ide0:MISSING.BIN", true, 0, CL_TB6FPGA::ERR_TB6FPGA_NO_FILE, "no FPGAfile", 0},
      {"ide0:EMPTY.BIN", true, 0, CL_TB6FPGA::ERR_TB6FPGA_NO_FILE, "no FPGAfile", 0},
      {"ide0:NOHEAD.BIN", true, 0, CL_TB6FPGA::ERR_TB6FPGA_HEADER, "def FPGA-head", 0},
      {"ide0:GOOD.BIN", false, 0, CL_TB6FPGA::ERR_TB6FPGA_NO_INIT, "FPGA defect", 0},
      {"ide0:GOOD.BIN", true, 100, CL_TB6FPGA::ERR_TB6FPGA_NOT_DONE, "FPGAprg fail", 5},
  };
  for (const Case& c : cases) {
    CL_ErrorController err(kErrors, kLogAdr);
    // Each case expects the size of the good file. The missing and the empty file still report "no
    // FPGAfile", because size 0 is tested before the comparison.
    CL_TB6FPGA t(m_base, m_base + 1, "GOOD.BIN", static_cast<uint32_t>(sGood.size()), &err);
    m_chip->m_raisesInit = c.raisesInit;
    m_chip->m_doneAfter = c.doneAfter;
    // Cases that are refused early never clear the chip, so bytes of an earlier run have to be
    // removed here.
    m_chip->m_data.clear();
    std::vector<std::string> texts;
    const ULONG ulStart = tickGet();
    EXPECT_EQ(Program(t, c.path, &texts), c.want) << c.path;
    EXPECT_EQ(texts, std::vector<std::string>{c.text}) << c.path;
    EXPECT_EQ(m_chip->m_data.size(), c.dataWrites) << c.path;
    if (!c.raisesInit) {
      // The INIT wait gives up after 50 ms, not before.
      EXPECT_GE(tickGet() - ulStart, static_cast<ULONG>(sysClkRateGet() * 50 / 1000));
    }
  }
  // Another size: refused before the FPGA is touched.
  CL_TB6FPGA t(m_base, m_base + 1, "GOOD.BIN", static_cast<uint32_t>(sGood.size() + 1), nullptr);
  // The chip keeps its program writes across runs, so the list is emptied to show that not even
  // the clearing write happens.
  m_chip->m_program.clear();
  EXPECT_EQ(Program(t, "ide0:GOOD.BIN"), CL_TB6FPGA::ERR_TB6FPGA_FILE_SIZE);
  EXPECT_TRUE(m_chip->m_program.empty());
  CL_ErrorController err(kErrors, kLogAdr);
  // The same refusal with an error controller, to check the text as well as the code.
  CL_TB6FPGA t2(m_base, m_base + 1, "GOOD.BIN", 1, &err);
  std::vector<std::string> texts;
  EXPECT_EQ(Program(t2, "ide0:GOOD.BIN", &texts), CL_TB6FPGA::ERR_TB6FPGA_FILE_SIZE);
  EXPECT_EQ(texts, std::vector<std::string>{"wr FPGA size"});
  // No name: no pin signature, and the text says so.
  CL_TB6FPGA t3(m_base, m_base + 1, "", 1, nullptr);
  EXPECT_EQ(t3.GetFPGAPinSign(), 0u);
  CL_TB6FPGA t4(m_base, m_base + 1, "MISSING.BIN", 1, nullptr);
  EXPECT_EQ(t4.GetFirmWareVersion(), 0xFFFFu);
}

TEST_F(Tb6Fpga, TheSearchTakesTheHighestVersionOfTheMatches) {
  // Case by case: version 0 from "X9" loses to 7. Lower-case names match too, and 15 beats 12,
  // while "MX3_A420.BIN" has version 20 but does not fit the pattern. Two files of version 12 tie.
  // A wrong ending or a wrong beginning gives no match, and so does an empty folder.
  struct Case {
    std::vector<const char*> files;
    const char* pattern;
    std::string want;  // "first": the first listed of the matches
  } cases[] = {
      {{"MX3_A3X9.BIN", "MX3_A307.BIN"}, "MX3_.3..\\.BIN", "MX3_A307.BIN"},
      {{"mx3_a312.bin", "MX3_A315.BIN", "MX3_A420.BIN"}, "Mx3_.3..\\.BIN", "MX3_A315.BIN"},
      {{"MX3_A312.BIN", "MX3_B312.BIN"}, "MX3_.3..\\.BIN", "first"},
      {{"MX3_A312.TXT", "M6_A312.QSV"}, "MX3_.3..\\.BIN", ""},
      {{}, "MX3_.3..\\.BIN", ""},
  };
  for (const Case& c : cases) {
    // The folder is made again under the same path, so the card root set in SetUp stays valid.
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directory(m_dir);
    for (const char* f : c.files) Put(f, "x");
    std::string sWant = c.want;
    std::string sGot;
    host::runInTaskFn([&] {
      if (sWant == "first") {
        // The listing changes the pattern in place, so it gets a writable copy.
        std::vector<char> ac(c.pattern, c.pattern + std::strlen(c.pattern) + 1);
        CL_FileSysDir dir;
        ASSERT_EQ(dir.DirRegExp(ac.data()), 2);
        DirListEntrytag st;
        ASSERT_EQ(CL_FileSysDir::DirListEntryGet(1, &st), 0);
        // The order of the listing is not known beforehand, so the expected name of the tie is
        // taken from entry 1 of the listing itself.
        sWant = st.sFileName;
      }
      sGot = CL_TB6FPGA::NewSearchFpgaFirmware(c.pattern);
    });
    EXPECT_EQ(sGot, sWant) << c.pattern;
  }
}

TEST_F(Tb6Fpga, TheOlderSearchComparesTheBaseWithTheWholeNameChosen) {
  // "B" beats "A1.BIN" by its first byte; "A1" loses to the chosen
  // "A1.BIN" whatever the listing order, since it is shorter.
  for (const char* f : {"A1.BIN", "B.BIN", "C.TXT", "XA1.BIN"}) Put(f, "x");
  std::string s1, s2, s3;
  host::runInTaskFn([&] {
    // "A1" is found in "A1.BIN" and "XA1.BIN". The base "XA1" is greater than "A1.BIN", and "A1"
    // cannot replace "XA1.BIN", so both listing orders end the same.
    s1 = CL_TB6FPGA::SearchFpgaFirmware("A1");
    // The dot is in every name, so all three .BIN files compete, and the X is the greatest first
    // byte.
    s2 = CL_TB6FPGA::SearchFpgaFirmware(".");
    // "C.TXT" holds the text but is not among the .BIN files, so nothing is found.
    s3 = CL_TB6FPGA::SearchFpgaFirmware("C");
  });
  EXPECT_EQ(s1, "XA1.BIN");
  EXPECT_EQ(s2, "XA1.BIN");
  EXPECT_EQ(s3, "");
}

}  // namespace
