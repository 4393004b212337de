// The board FPGA's configuration from the configuration DataFlash: taken
// at the board's start (else the FPGA is off PCI), dropped while PROG_B is
// low and loaded 100 ms of the board's clock after PROG_B rises again; an
// old flash file without a configuration gets the built-in one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "SimDataFlash.h"
#include "SimFpgaConfig.h"
#include "kernelHost.h"
#include "pciConfigLib.h"
#include "portIo.h"
#include "sysLib.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr unsigned kP = SimDataFlash::kPageBytes;

// Each test works on files under one path of its own. Building the board again on that path stands
// for a restart: what the flash held comes back from the file.
class SimFpgaConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_path = ::testing::TempDir() + "fpgaconfig-" + std::to_string(getpid());
    Remove();
  }
  void TearDown() override {
    if (m_board) {
      // Violations the board noted during a test become failures here, so they must be taken
      // before the board is released.
      for (const std::string& s : m_board->takeViolations()) ADD_FAILURE() << s;
    }
    m_board.reset();
    Remove();
  }
  void Remove() {
    for (const char* ext : {"", ".cmos", ".dataflash", ".bios"}) std::remove((m_path + ext).c_str());
  }
  // Releases the old board before a new one opens the same files. A pointer from an earlier call
  // is dead afterwards, so callers take the new one.
  SimDataFlash* Make() {
    m_board.reset();
    m_board = Board::create(*boardVariant(0), m_path.c_str());
    EXPECT_NE(m_board, nullptr);
    return m_board ? m_board->chip<SimDataFlash>("parallel port") : nullptr;
  }
  static bool FpgaOnPci() {
    int bus, dev, func;
    return pciFindDevice(0x10EE, 0x0302, 0, &bus, &dev, &func) == 0;
  }
  // Reads the DONE line through the status register of the parallel port, on which the flash and
  // the FPGA's lines sit.
  static bool Done() {
    bool b = false;
    host::runInTaskFn([&] { b = (sysInByte(0x379) & SimDataFlash::kDone) != 0; });
    return b;
  }
  // Data goes out before control, so the data lines already stand when the control lines change.
  static void Port(uint8_t ucControl, uint8_t ucData) {
    host::runInTaskFn([&] {
      sysOutByte(0x378, ucData);
      sysOutByte(0x37A, ucControl);
    });
  }
  // The division cuts down to whole ticks: at 60 ticks a second, 90 ms is 5 ticks, or 83 ms, and
  // 40 ms is 2.
  static void AdvanceMs(unsigned ms) { host::vclockAdvance(static_cast<uint64_t>(sysClkRateGet()) * ms / 1000); }

  std::string m_path;
  std::unique_ptr<Board> m_board;
};

TEST_F(SimFpgaConfig, TheBoardsStartTakesTheConfigurationOrLeavesTheFpgaOffPci) {
  struct Case {
    const char* what;
    Bytes page0;
    bool configured;
  } cases[] = {
      {"the built-in image", simfpga::builtInImage(), true},
      {"another sound image", simfpga::image(Bytes(100, 0x42)), true},
      {"a damaged image", [] {
         // One flipped bit in an otherwise good image must be enough to have it refused.
         Bytes b = simfpga::builtInImage();
         b[50] ^= 0x10;
         return b;
       }(), false},
      {"a length beyond the flash", [] {
         Bytes b = simfpga::builtInImage();
         b[7] = 0x7F;
         return b;
       }(), false},
      {"no image", Bytes(kP, 0x00), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimDataFlash* pFlash = Make();
    ASSERT_NE(pFlash, nullptr);
    Bytes page(kP, 0xFF);
    std::copy(c.page0.begin(), c.page0.end(), page.begin());
    pFlash->setPage(0, page);
    // The configuration is taken when the board starts, so the page just written counts from this
    // second board on.
    pFlash = Make();
    // The chip's own state, the DONE line, the PCI search and the mapped window must agree; an
    // FPGA without a configuration shows in none of them.
    EXPECT_EQ(pFlash->fpgaConfigured(), c.configured);
    EXPECT_EQ(Done(), c.configured);
    EXPECT_EQ(FpgaOnPci(), c.configured);
    EXPECT_EQ(m_board->windowBase(0x10EE, 0x0302, 1) != 0, c.configured);
  }
}

TEST_F(SimFpgaConfig, ProgBLowDropsTheConfigurationAndItsReleaseLoadsIt) {
  // The sound pass has to come first: the damaged one leaves zeros in page 0, and the next board
  // would fail the ASSERT below.
  for (const bool bSound : {true, false}) {
    SCOPED_TRACE(bSound ? "sound flash" : "damaged flash");
    SimDataFlash* pFlash = Make();
    ASSERT_TRUE(Done());
    // PROG_B is driven high first and then taken low with its enable kept, so the second write
    // changes that line alone.
    Port(0x00, SimDataFlash::kChipSelect | SimDataFlash::kProgEnable | SimDataFlash::kProgB);
    Port(0x00, SimDataFlash::kChipSelect | SimDataFlash::kProgEnable);
    EXPECT_FALSE(Done());
    if (!bSound) pFlash->setPage(0, Bytes(kP, 0x00));
    // Released, the line is pulled high: the FPGA loads from the flash.
    Port(SimDataFlash::kReleased, SimDataFlash::kChipSelect | SimDataFlash::kProgEnable);
    // The two steps lie on either side of the 100 ms: not loaded after 90, settled after 130.
    AdvanceMs(90);
    EXPECT_FALSE(Done());
    AdvanceMs(40);
    EXPECT_EQ(Done(), bSound);
  }
}

TEST_F(SimFpgaConfig, AnOldFlashFileGetsTheBuiltInImageOnce) {
  // An erased flash that holds nothing but the type plate page.
  Bytes flash(SimDataFlash::kBytes, 0xFF);
  const Bytes plate = SimDataFlash::defaultTypePlatePage();
  std::copy(plate.begin(), plate.end(), flash.begin() + SimDataFlash::kTypePlatePage * kP);
  std::ofstream(m_path + ".dataflash", std::ios::binary)
      .write(reinterpret_cast<const char*>(flash.data()), static_cast<std::streamsize>(flash.size()));
  // The second start must print nothing, since the first one wrote the image into the file.
  for (const char* pcWant : {"dataflash: page 0 held no FPGA configuration, built-in image written\n", ""}) {
    testing::internal::CaptureStdout();
    SimDataFlash* pFlash = Make();
    const std::string sOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sOut, pcWant);
    const Bytes image = simfpga::builtInImage();
    EXPECT_EQ(pFlash->page(0), Bytes(image.begin(), image.begin() + kP));
    EXPECT_TRUE(pFlash->fpgaConfigured());
    EXPECT_EQ(pFlash->page(SimDataFlash::kTypePlatePage), plate);
    // Released here and not in the next Make, so that nothing printed as the board goes falls into
    // the captured output.
    m_board.reset();
  }
}

}  // namespace
