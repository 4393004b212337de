// The bus terminals' firmware update with a double of the terminals
// (each with the simulated TAP): the scan, the newest file of a kind, the
// header check, the play from byte 74, the screens, the diagnosis and
// which update files stay on the card.
#include "JtagVq5Update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileSysHeader.h"
#include "GlobalDebug.h"
#include "Jtag.h"
#include "JtagTerminalsDouble.h"
#include "LcdM410M610N610.h"
#include "QuorvaneHwType.h"
#include "QuorvaneTestBoard.h"
#include "XsvfWriter.h"

namespace {

using namespace quorvanetest;

// The 20 × 4 display keeping each screen it would send.
class ScreenRecorder : public CL_LcdM410M610N610 {
 public:
  ScreenRecorder() : CL_LcdM410M610N610(nullptr) {}
  std::vector<std::string> m_vScreens;

 protected:
  bool HasDriver() const override { return true; }
  int SendToDriver(const char* pcText, bool) override {
    m_vScreens.emplace_back(pcText, kScreen);
    return 0;
  }
};

JtagTerminalsDouble* s_pTerminals = nullptr;
IJtagBusTerminals* Terminals() { return s_pTerminals; }

class Vq5UpdateTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    Board();
    s_pTerminals = &m_terminals;
    CL_JtagNeighbours::m_pfnJtagBusTerminals = &Terminals;
    InTask([this] { m_pLcd = new ScreenRecorder(); });
    m_bVq5UpdateStarted = false;
  }
  void TearDown() override {
    InTask([this] { delete m_pLcd; });
    CL_JtagNeighbours::m_pfnJtagBusTerminals = nullptr;
    s_pTerminals = nullptr;
    m_pTolbusPC = nullptr;
    base_port = 0xDE000;
    QuorvaneFixture::TearDown();
  }
  // An update file: the header line naming sHeaderName, then the XSVF.
  void PutUpdate(const std::string& sFile, const std::string& sHeaderName, const XsvfWriter& w) {
    CL_FileSysHeader h;
    h.SetDateinameInclusiveExtension(sHeaderName.c_str());
    char ac[128] = {};
    h.SchreibHeaderToBuffer(ac, sizeof ac);
    std::string s(ac);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    s.resize(72, ' ');
    s += "\r\n";
    ASSERT_EQ(74u, s.size());
    s.append(w.Bytes().begin(), w.Bytes().end());
    std::ofstream(CardFile(sFile.c_str()), std::ios::binary) << s;
  }
  void AddTerminal(int lAddress, uint8_t ucType, uint16_t uwFirmware) {
    m_terminals.m_terminals[lAddress].typeCode = ucType;
    m_terminals.m_terminals[lAddress].firmware = uwFirmware;
  }
  int Run(bool bReportOnly = false) {
    int r = -100;
    RunWithClock([&] { r = SearchAndUpdateAllVQ5_PC(bReportOnly); });
    return r;
  }
  std::vector<std::string> CardFiles() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
      const std::string s = e.path().filename().string();
      if (s.find(".QSV") != std::string::npos || s == "VD1_Keep") v.push_back(s);
    }
    std::sort(v.begin(), v.end());
    return v;
  }
  std::vector<std::string> Diagnosis() {
    std::vector<std::string> v;
    InTask([&] {
      for (const S_DiagMessage& m : TakeMessages())
        if (m.lCode == 48) v.push_back(m.acText);
    });
    return v;
  }
  // Line n (1 to 4) of the last screen.
  std::string Line(int n) const {
    if (m_pLcd->m_vScreens.empty()) return "";
    return m_pLcd->m_vScreens.back().substr(static_cast<size_t>(n - 1) * 20, 20);
  }

  JtagTerminalsDouble m_terminals;
  ScreenRecorder* m_pLcd = nullptr;
};

// An outdated terminal is played from byte 74: its device takes the
// image, the display counts to 100 per cent and ends with the success
// screen, the diagnosis names the channel, the address and the file; the
// files go.
TEST_F(Vq5UpdateTest, AnOutdatedTerminalIsUpdatedAndTheFilesGo) {
  AddTerminal(5, 1, 0x0311);
  PutUpdate("VD1_0312.QSV", "VD1_0312.QSV", XsvfWriter::Program(0x0312, 16));
  EXPECT_EQ(0, Run());
  EXPECT_EQ(0x0312u, m_terminals.m_terminals[5].tap.storedVersion());
  for (int32_t l : m_terminals.m_vModules) ASSERT_EQ(5, l);
  for (uint8_t uc : m_terminals.m_vTypes) ASSERT_EQ(1, uc);
  // Line 4's figure in steps of about 10, up to 100.
  std::vector<int> vPercent;
  for (const std::string& s : m_pLcd->m_vScreens)
    if (s.substr(60, 7) == "Module ") vPercent.push_back(std::stoi(s.substr(74, 3)));
  ASSERT_GE(vPercent.size(), 10u);
  EXPECT_EQ(0, vPercent.front());
  EXPECT_EQ(100, vPercent.back());
  EXPECT_TRUE(std::is_sorted(vPercent.begin(), vPercent.end()));
  EXPECT_EQ("Module 01/01: 100%", m_pLcd->m_vScreens[vPercent.size() - 1].substr(60, 18));
  EXPECT_EQ("VQ-5 FW-Update      ", Line(1));
  EXPECT_EQ("SUCCESSFULL         ", Line(2));
  EXPECT_EQ("Please power off and", Line(3));
  EXPECT_TRUE(m_pLcd->ScreenKept());
  EXPECT_EQ((std::vector<std::string>{"C:0 Adr:5", "VD1_0312.QSV"}), Diagnosis());
  EXPECT_TRUE(CardFiles().empty());
}

// Which files stay: a terminal at the file's version plays nothing, and
// its files go unless the keep file is there; no file: no scan.
TEST_F(Vq5UpdateTest, TheFilesGoUnlessKeptAndNothingIsScannedWithoutThem) {
  struct Case {
    bool keep;
    std::vector<std::string> left;
  };
  const Case aCases[] = {{false, {}}, {true, {"VD1_0311.QSV", "VD1_0312.QSV", "VD1_Keep"}}};
  for (const Case& c : aCases) {
    AddTerminal(5, 1, 0x0312);
    PutUpdate("VD1_0311.QSV", "VD1_0311.QSV", XsvfWriter::Program(0x0311, 4));
    PutUpdate("VD1_0312.QSV", "VD1_0312.QSV", XsvfWriter::Program(0x0312, 4));
    if (c.keep) std::ofstream(CardFile("VD1_Keep")) << "";
    m_terminals.m_lTelegrams = 0;
    EXPECT_EQ(0, Run());
    EXPECT_EQ(0, m_terminals.m_lTelegrams) << "nothing played";
    EXPECT_EQ(c.left, CardFiles());
  }
  std::filesystem::remove(CardFile("VD1_0311.QSV"));
  std::filesystem::remove(CardFile("VD1_0312.QSV"));
  m_terminals.m_lScans = 0;
  EXPECT_EQ(0, Run());
  EXPECT_EQ(0, m_terminals.m_lScans) << "no update file, no scan";
}

// A header naming another file: 11, nothing played, no screen shown.
TEST_F(Vq5UpdateTest, AHeaderNamingAnotherFileIsRefused) {
  AddTerminal(5, 1, 0x0311);
  PutUpdate("VD1_0312.QSV", "VD1_0399.QSV", XsvfWriter::Program(0x0312, 4));
  const size_t nScreens = m_pLcd->m_vScreens.size();
  EXPECT_EQ(11, Run());
  EXPECT_EQ(0, m_terminals.m_lTelegrams);
  EXPECT_EQ(nScreens, m_pLcd->m_vScreens.size());
  EXPECT_FALSE(m_pLcd->ScreenKept());
  EXPECT_EQ((std::vector<std::string>{"VD1_0312.QSV"}), CardFiles()) << "a failed run keeps the files";
}

// The second of three fails in the player: the third is not updated,
// the screen names the code, and the files stay for the next start.
TEST_F(Vq5UpdateTest, AFailedTerminalStopsTheRunAndKeepsTheFiles) {
  for (int a : {3, 5, 7}) AddTerminal(a, 1, 0x0311);
  m_terminals.m_terminals[5].jtagMute = true;
  PutUpdate("VD1_0312.QSV", "VD1_0312.QSV", XsvfWriter::Program(0x0312, 4));
  EXPECT_EQ(7, Run());
  EXPECT_EQ(0x0312u, m_terminals.m_terminals[3].tap.storedVersion());
  EXPECT_EQ(std::count(m_terminals.m_vModules.begin(), m_terminals.m_vModules.end(), 7), 0);
  EXPECT_EQ("ERROR #7            ", Line(2));
  EXPECT_EQ((std::vector<std::string>{"VD1_0312.QSV"}), CardFiles());
  const std::vector<std::string> v = Diagnosis();
  EXPECT_NE(std::find(v.begin(), v.end(), "Err:7"), v.end());
  EXPECT_NE(std::find(v.begin(), v.end(), "C:0 Adr:5"), v.end());
}

// The scan that only reports: every address asked, nothing played or
// deleted, the debug settings as before; without a controller object 1.
TEST_F(Vq5UpdateTest, TheReportOnlyScanChangesNothing) {
  AddTerminal(5, 1, 0x0311);
  AddTerminal(9, 2, 0x0210);
  PutUpdate("VD1_0312.QSV", "VD1_0312.QSV", XsvfWriter::Program(0x0312, 4));
  CL_GlobalDebug::SetGlobalDebug(false);
  const unsigned char ucLevel = CL_GlobalDebug::GetModuleLevel(62, 1);
  int r = -100;
  RunWithClock([&] { r = ScanTolbus(); });
  EXPECT_EQ(0, r);
  // Type code 1 at every address, then 2 where 1 failed.
  EXPECT_EQ(89 + 88, m_terminals.m_lScans);
  EXPECT_EQ(0, m_terminals.m_lTelegrams);
  EXPECT_EQ((std::vector<std::string>{"VD1_0312.QSV"}), CardFiles());
  EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
  EXPECT_EQ(ucLevel, CL_GlobalDebug::GetModuleLevel(62, 1));
  InTask([this] {
    delete m_pBoard;
    m_pBoard = nullptr;
  });
  RunWithClock([&] { r = StartVQ5AutoUpdate(); });
  EXPECT_EQ(1, r);
}

// The direct update of one terminal checks its arguments first.
TEST_F(Vq5UpdateTest, UpdateVqdioModuleChecksItsArgumentsBeforeSending) {
  PutUpdate("VD1_0312.QSV", "VD1_0312.QSV", XsvfWriter::Verify(0));
  struct Case {
    int bus;
    short address;
    const char* file;
    int result;
  };
  const Case aCases[] = {{0, 5, nullptr, -10}, {0, 5, "", -10}, {1, 5, "ide0:\\VD1_0312.QSV", -13},
                         {0, 0, "ide0:\\VD1_0312.QSV", -14}, {0, 90, "ide0:\\VD1_0312.QSV", -14}};
  for (const Case& c : aCases) {
    int r = -100;
    RunWithClock([&] { r = UpdateVqdioModule(c.bus, c.address, const_cast<char*>(c.file), 0); });
    EXPECT_EQ(c.result, r) << c.address;
  }
  EXPECT_EQ(0, m_terminals.m_lTelegrams);
  m_terminals.m_bNoMaster = true;
  int r = -100;
  RunWithClock([&] { r = UpdateVqdioModule(0, 5, const_cast<char*>("ide0:\\VD1_0312.QSV"), 0); });
  EXPECT_EQ(-12, r);
  SetHwType(GLOBAL_HW_TYPE_1);
  RunWithClock([&] { r = UpdateVqdioModule(0, 5, const_cast<char*>("ide0:\\VD1_0312.QSV"), 0); });
  EXPECT_EQ(-11, r);
  RunWithClock([&] { r = SearchAndUpdateAllVQ5_PC(false); });
  EXPECT_EQ(10, r);
  SetHwType(GLOBAL_HW_TYPE_0);
  m_terminals.m_bNoMaster = false;
  AddTerminal(5, 1, 0x0311);
  RunWithClock([&] { r = UpdateVqdioModule(0, 5, const_cast<char*>("ide0:\\VD1_0312.QSV"), 0); });
  EXPECT_EQ(0, r);
  EXPECT_EQ((std::vector<std::string>{"VD1_0312.QSV"}), CardFiles()) << "the direct update deletes nothing";
}

}  // namespace
