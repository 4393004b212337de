// The board NVRAM window over a simulated board: where its segment lies
// and how large it is for each type plate, what happens without the
// FPGA's PCI function, and the memory test after a power failure.
#include "QuorvanePCNvram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Eeprom.h"
#include "EepromSpiBus.h"
#include "DebugLogLines.h"
#include "SimDataFlash.h"
#include "NvramAppl.h"
#include "NvramController.h"
#include "NvramLog.h"
#include "NvramSegment.h"
#include "ObjVerwBootStatus.h"
#include "QuorvanePCFpga.h"
#include "QuorvaneTestBoard.h"
#include "SimBoardFpga.h"

namespace {

using namespace quorvanetest;

// What the test's board FPGA object gives the window.
S_QuorvanePCFpgaView& FpgaView() {
  static S_QuorvanePCFpgaView v;
  return v;
}
S_QuorvanePciFunction& Function() {
  static S_QuorvanePciFunction f;
  return f;
}

// The board of hardware type 0 with no DataFlash fitted on its port.
std::unique_ptr<SimDevice> MakeNoFlash(const BoardVariant&) { return std::make_unique<SimDataFlash>(false); }
constexpr PortEntry kNoFlashPorts[] = {{0x378, SimDataFlash::kPorts, "parallel port", &MakeNoFlash, -1}};
const BoardVariant& NoFlashBoard() {
  static const BoardVariant v = {0, "no DataFlash", boardVariant(0)->pci, kNoFlashPorts, 0, {}, nullptr, nullptr, {}};
  return v;
}

class PCNvramTest : public QuorvaneFixture {
 protected:
  void SetUp() override {
    QuorvaneFixture::SetUp();
    m_pSimBoard = ::Board::create(*boardVariant(0), (m_dir + "/nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr);
    Function().ulBar2 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pSimBoard->nvram()));
    FpgaView() = S_QuorvanePCFpgaView{true, true, &Function(), nullptr};
    CL_QuorvanePCNvramNeighbours::m_pfnFpgaView = [] { return FpgaView(); };
    new CL_NvramController();
  }
  void TearDown() override {
    CL_QuorvanePCNvramNeighbours::m_pfnFpgaView = QuorvanePCFpgaView;
    InTask([] {
      delete g_pQuorvanePCNvram;
      delete g_pObjVerwBootStatus;
    });
    delete g_pNvramController;
    QuorvaneFixture::TearDown();
  }
  // A type plate naming the two modules.
  void Plate(uint16_t w0, uint16_t w1) {
    S_EepromTypePlate st{};
    st.wNVRamPart1 = w0;
    st.wNVRamPart2 = w1;
    memcpy(m_eeprom.m_aucTypePlate, &st, sizeof st);
    FpgaView().pEeprom = &m_eeprom;
  }
  CL_QuorvanePCNvram* Window() {
    InTask([] { new CL_QuorvanePCNvram(CL_NvramController::kLogAdrBoardNvram); });
    return g_pQuorvanePCNvram;
  }
  // A window under a new NVRAM controller: where it starts in BAR2, its
  // size and its two modules.
  CL_QuorvanePCNvram* ExpectWindow(const char* pcName, uint32_t ulOffset, uint32_t ulSize, uint16_t w0,
                                   uint16_t w1) {
    delete g_pNvramController;
    new CL_NvramController();
    CL_QuorvanePCNvram* p = Window();
    char* pcBar2 = reinterpret_cast<char*>(m_pSimBoard->nvram());
    EXPECT_EQ(CL_QuorvanePCNvram::GetBaseAddr(), pcBar2 + ulOffset) << pcName;
    EXPECT_EQ(p->m_ulNvramSize, ulSize) << pcName;
    EXPECT_EQ(p->m_wNvramSizeModule0, w0) << pcName;
    EXPECT_EQ(p->m_wNvramSizeModule1, w1) << pcName;
    return p;
  }
  CL_Eeprom m_eeprom;
};

TEST_F(PCNvramTest, TheTypePlatePlacesAndSizesTheSegment) {
  struct Case {
    const char* name;
    bool plate;
    uint16_t m0, m1;
    uint32_t offset, size;
    uint16_t wantM0, wantM1;
  } cases[] = {
      {"no EEPROM", false, 0, 0, 393216, 131072, 0, 0},
      {"128 + 128", true, 128, 128, 393216, 262144, 128, 128},
      {"256 + 0", true, 256, 0, 262144, 262144, 256, 0},
      {"100 + 28", true, 100, 28, 409600, 131072, 100, 28},
      {"128 + 64 not permitted", true, 128, 64, 393216, 131072, 128, 0},
      {"512 + 0", true, 512, 0, 0, 524288, 512, 0},
      {"512 + 512", true, 512, 512, 0, 1048576, 512, 512},
      // Module 0 above 512 KB would start before the window.
      {"1024 + 0", true, 1024, 0, 393216, 131072, 128, 0},
  };
  for (const Case& c : cases) {
    if (c.plate)
      Plate(c.m0, c.m1);
    else
      FpgaView().pEeprom = nullptr;
    CL_QuorvanePCNvram* p = ExpectWindow(c.name, c.offset, c.size, c.wantM0, c.wantM1);
    char* pcBar2 = reinterpret_cast<char*>(m_pSimBoard->nvram());
    // Registered as the board's segment, the window as its log's test.
    ASSERT_EQ(g_pNvramController->GetSegmentCount(), 1) << c.name;
    CL_NvramSegment* pSeg = g_pNvramController->At(0);
    EXPECT_EQ(pSeg->GetNvramSegStartAddress(), pcBar2 + c.offset) << c.name;
    EXPECT_EQ(pSeg->GetPriority(), 19);
    EXPECT_EQ(pSeg->GetNvramLog()->m_pNvramTestLog, static_cast<CL_NvramTest*>(p));
    EXPECT_EQ(pSeg->GetNvramAppl()->GetNvramTest(), nullptr);
    // No bad size is reported: the window has no error controller.
    EXPECT_EQ(p->GetDeferredMessage(), 0) << c.name;
    InTask([] { delete g_pQuorvanePCNvram; });
  }
}

TEST_F(PCNvramTest, WithoutThePciFunctionNothingIsRegisteredAndTheBootCountsAsFinished) {
  InTask([] {
    new CL_ObjVerwBootStatus();
    g_pObjVerwBootStatus->Set(11);
  });
  FpgaView().pPciDevice = nullptr;
  Window();
  EXPECT_EQ(g_pNvramController->GetSegmentCount(), 0);
  EXPECT_EQ(CL_QuorvanePCNvram::GetBaseAddr(), nullptr);
  EXPECT_EQ(g_pObjVerwBootStatus->Get(), CL_ObjVerwBootStatus::kStateEnd);
  // The start-up check then finds no segment.
  g_pNvramController->InitQuorvane();
  EXPECT_EQ(g_pNvramController->GetActualSegment(), nullptr);
}

TEST_F(PCNvramTest, APowerFailureFailsTheMemoryTestOnce) {
  CL_QuorvanePCNvram* p = Window();
  EXPECT_TRUE(p->MemTestOk());
  p->SetPowerFailBitState(true);
  EXPECT_FALSE(p->MemTestOk());
  EXPECT_TRUE(p->MemTestOk());
  // A start after a power failure: repaired without "Nvram damaged", the
  // log's entries and the area kept, the state reported as not OK.
  CL_NvramSegment* pSeg = g_pNvramController->At(0);
  pSeg->Reset();
  char* pArea = pSeg->GetNvramAppl()->GetStartAdr();
  memset(pArea, 0x42, 64);
  p->SetPowerFailBitState(true);
  InTask([] { g_pNvramController->InitQuorvane(); });
  std::vector<std::string> v;
  for (const S_DiagMessage& m : TakeMessages()) v.push_back(std::to_string(m.lCode) + " " + m.acText);
  EXPECT_EQ(v, std::vector<std::string>{"174 "});
  EXPECT_FALSE(CL_NvramController::GetNVRamStatus());
  EXPECT_EQ(g_pNvramController->GetActualSegment(), pSeg);
  for (int i = 0; i < 64; i++) ASSERT_EQ(pArea[i], 0x42) << i;
}

TEST_F(PCNvramTest, ThePowerFailBitOfTheBatteryByteReachesTheTest) {
  CL_QuorvanePCNvram* p = Window();
  SimBoardFpga* pFpga = m_pSimBoard->chip<SimBoardFpga>("board FPGA");
  ASSERT_NE(pFpga, nullptr);
  const uintptr_t ulRegs = m_pSimBoard->windowBase(0x10EE, 0x0302, 1);
  InTask([&] { p->TakePowerFailState(ulRegs); });
  EXPECT_TRUE(p->MemTestOk());
  pFpga->raiseBatteryState(SimBoardFpga::kPowerFail);
  InTask([&] { p->TakePowerFailState(ulRegs); });
  EXPECT_FALSE(p->MemTestOk());
  EXPECT_TRUE(p->MemTestOk());
  // Only read: the board object acknowledges the bit.
  EXPECT_EQ(pFpga->batteryWrites(), std::vector<uint8_t>{});
}

TEST_F(PCNvramTest, AnFpgaNotReadyFailsTheTestAndKeepsTheFirstSize) {
  FpgaView().bReady = false;
  CL_QuorvanePCNvram* p = Window();
  EXPECT_EQ(p->m_ulNvramSize, 262144u);
  EXPECT_FALSE(p->MemTestOk());
  testing::internal::CaptureStdout();
  p->Show();
  const std::string s = testing::internal::GetCapturedStdout();
  for (const char* pc : {"CL_QuorvanePCNvram::Show", "m_pBaseAddr", "m_ulNvramSize         = 262144",
                         "m_wNvramSizeModule0", "m_wNvramSizeModule1", "m_bPowerFailBitState", "m_pPciDevice",
                         "QUORVANEP_ARRAY_NVRAM_SIZES[3] = 1024"})
    EXPECT_NE(s.find(pc), std::string::npos) << pc << "\n" << s;
  EXPECT_EQ(QuorvanePCNvramDebugLowOn(), 0);
  EXPECT_EQ(QuorvanePCNvramDebugLowOff(), 0);
}

// The plate read from the board's DataFlash sizes the window: the new
// flash's 128 KB, a plate rewritten for 256 KB, and a board without the
// chip, whose plate stays zero after 11 attempts and which keeps the
// fallback segment.
TEST_F(PCNvramTest, ThePlateInTheDataFlashSizesTheSegment) {
  struct Case {
    const char* name;
    bool fitted;
    uint16_t rewrite0;
    int32_t read;
    uint32_t offset, size;
    uint16_t wantM0;
    const char* repeats;
  } cases[] = {
      {"new flash", true, 0, 0, 393216, 131072, 128, "lRepeat 0\n"},
      {"rewritten 256 + 0", true, 256, 0, 262144, 262144, 256, "lRepeat 0\n"},
      {"no chip", false, 0, -1052, 393216, 131072, 128, "lRepeat 10\n"},
  };
  for (const Case& c : cases) {
    m_pSimBoard.reset();
    std::remove((m_dir + "/nvram.bin.dataflash").c_str());
    m_pSimBoard = ::Board::create(c.fitted ? *boardVariant(0) : NoFlashBoard(), (m_dir + "/nvram.bin").c_str());
    ASSERT_NE(m_pSimBoard, nullptr) << c.name;
    Function().ulBar2 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pSimBoard->nvram()));
    CL_EepromSpiBus* pEeprom = nullptr;
    InTask([&] { pEeprom = new CL_EepromSpiBus(); });
    if (c.rewrite0 != 0) {
      RunWithClock([&] {
        S_EepromTypePlate st = pEeprom->GetTypePlate();
        ASSERT_EQ(pEeprom->ReadCRC(0, reinterpret_cast<char*>(&st), sizeof st), 0);
        st.wNVRamPart1 = c.rewrite0;
        ASSERT_EQ(pEeprom->WriteCRC(0, reinterpret_cast<char*>(&st), sizeof st), 0);
      });
    }
    int32_t r = 1;
    std::vector<std::string> lines;
    {
      DebugLogLines log(29, 17);
      InTask([&] { r = pEeprom->ReadTypePlate(); });
      lines = log.Lines();
    }
    EXPECT_EQ(r, c.read) << c.name;
    EXPECT_EQ(lines, (std::vector<std::string>{c.repeats, "lResult " + std::to_string(c.read) + "\n"})) << c.name;
    if (!c.fitted) {
      const unsigned char aucZero[CL_Eeprom::kTypePlateBytes] = {};
      EXPECT_EQ(0, memcmp(pEeprom->m_aucTypePlate, aucZero, sizeof aucZero)) << c.name;
    }
    FpgaView().pEeprom = pEeprom;
    ExpectWindow(c.name, c.offset, c.size, c.wantM0, 0);
    InTask([&] {
      delete g_pQuorvanePCNvram;
      delete pEeprom;
    });
    FpgaView().pEeprom = nullptr;
  }
}

}  // namespace
