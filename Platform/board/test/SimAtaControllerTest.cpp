// The IDE channels on their ports: IDENTIFY, sector reads and writes in
// CHS landing at their place in the drive's image, the errors of the task
// file, the fail counter, the absent drive, the drives file.
#include "SimAtaController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Board.h"
#include "portIo.h"

namespace {

// Exercises the simulated IDE controller the way a polling driver would, through port accesses
// relative to this base. The fixture builds a board and fits one drive with 64 cylinders, 16 heads
// and 63 sectors as drive 0 of the first channel. A test loads the task file with task(), writes
// the command register to start, moves data through the data port and checks status and error.
// Written sectors are also compared with the image file on disk, read independently of the
// controller.
constexpr uint32_t kBase = 0x1F0;

class AtaChip : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "ata-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_chip = m_board->chip<SimAtaController>("ATA0");
    ASSERT_NE(m_chip, nullptr);
    std::string err;
    ASSERT_TRUE(m_chip->fit({{0, 0, 64, 16, 63, "SIMCARD0001"}}, m_nvram + ".ata", &err)) << err;
    // With nIEN set the drive raises no interrupt; the tests poll the status register instead.
    sysOutByte(0x3F6, SimAtaController::kNien);
    // The fail counter is a global and outlives the board, so it is cleared on both sides of a
    // test.
    g_ulSimAtaFailCount = 0;
  }
  void TearDown() override {
    g_ulSimAtaFailCount = 0;
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    for (const char* s : {"", ".cmos", ".dataflash", ".ata00"}) std::remove((m_nvram + s).c_str());
  }
  // Loads the task file without starting anything; the caller writes the command afterwards. The
  // drive/head register goes first because it selects the drive. Bit 4 is the drive and bits 0 to
  // 3 the head, so h must stay below 16: drive 1, head 0 gives 0xB0. Bit 6 stays clear, which
  // means CHS addressing.
  void task(unsigned drive, uint32_t c, uint32_t h, uint32_t s, uint8_t count) {
    sysOutByte(kBase + 6, static_cast<uint8_t>(0xA0 | drive << 4 | h));
    sysOutByte(kBase + 2, count);
    sysOutByte(kBase + 3, static_cast<uint8_t>(s));
    sysOutByte(kBase + 4, static_cast<uint8_t>(c));
    sysOutByte(kBase + 5, static_cast<uint8_t>(c >> 8));
  }
  uint8_t status() { return sysInByte(kBase + 7); }
  // Words come off the data port low byte first, and writeData packs them the same way.
  std::vector<uint8_t> readData(unsigned bytes) {
    std::vector<uint8_t> v;
    for (unsigned i = 0; i < bytes / 2; ++i) {
      const uint16_t w = sysInWord(kBase);
      v.push_back(static_cast<uint8_t>(w));
      v.push_back(static_cast<uint8_t>(w >> 8));
    }
    return v;
  }
  void writeData(const std::vector<uint8_t>& v) {
    for (size_t i = 0; i + 1 < v.size(); i += 2) sysOutWord(kBase, static_cast<uint16_t>(v[i] | v[i + 1] << 8));
  }
  // Reads the image file itself, past the controller. The buffer starts as zeros, so whatever
  // can't be read shows as zero.
  std::vector<uint8_t> image(long off, unsigned bytes) {
    std::ifstream f(m_nvram + ".ata00", std::ios::binary);
    std::vector<uint8_t> v(bytes);
    f.seekg(off);
    f.read(reinterpret_cast<char*>(v.data()), bytes);
    return v;
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  // Borrowed from m_board and valid only as long as the board is.
  SimAtaController* m_chip = nullptr;
};

TEST_F(AtaChip, IdentifyGivesTheGeometryAndTheSerialWithItsCharactersSwapped) {
  task(0, 0, 0, 1, 1);
  sysOutByte(kBase + 7, SimAtaController::kIdentify);
  EXPECT_EQ(status() & (SimAtaController::kDrq | SimAtaController::kErr), SimAtaController::kDrq);
  const std::vector<uint8_t> d = readData(512);
  auto w = [&d](int i) { return d[2 * i] | d[2 * i + 1] << 8; };
  EXPECT_EQ(w(1), 64);
  EXPECT_EQ(w(3), 16);
  EXPECT_EQ(w(6), 63);
  // The serial is 20 characters from word 10 on, padded with spaces, with the two characters of a
  // word exchanged: "SI" is stored as "IS", and the final "1" with its padding as " 1".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[20]), 20), std::string("ISCMRA0D00 1") + "        ");
  // Taking the last of the 256 words ends the transfer, so DRQ must drop.
  EXPECT_EQ(status() & SimAtaController::kDrq, 0);
  EXPECT_EQ(m_chip->imagePath(0), m_nvram + ".ata00");
  EXPECT_EQ(m_chip->imagePath(1), "");
}

// Sectors at their CHS place in the image, over a track's and a head's
// end, read back; the sectors around them untouched.
TEST_F(AtaChip, SectorsLandAtTheirPlaceInTheImageAndReadBack) {
  struct Case {
    uint32_t c, h, s;
    uint8_t n;
    // Byte offset in the image: ((c * 16 + h) * 63 + s - 1) * 512, as sectors count from 1. For 1,
    // 2, 3 that is (18 * 63 + 2) * 512 = 581632. The two-sector cases cross into the next head and
    // the next cylinder; the last case is the drive's final sector.
    long off;
  } cases[] = {{1, 2, 3, 1, 581632}, {0, 0, 63, 2, 62 * 512}, {0, 15, 63, 2, (15 * 63 + 62) * 512L},
               {63, 15, 63, 1, 33030144L - 512}};
  for (const Case& k : cases) {
    std::vector<uint8_t> data(512u * k.n);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + k.off);
    task(0, k.c, k.h, k.s, k.n);
    sysOutByte(kBase + 7, SimAtaController::kWriteSectors);
    writeData(data);
    EXPECT_EQ(status(), SimAtaController::kDrdy | SimAtaController::kDsc) << k.off;
    EXPECT_EQ(image(k.off, 512u * k.n), data) << k.off;
    // The sector in front must still be zero, which holds only on an image no earlier case has
    // written to.
    if (k.off > 0) { EXPECT_EQ(image(k.off - 512, 512), std::vector<uint8_t>(512)) << k.off; }
    task(0, k.c, k.h, k.s, k.n);
    sysOutByte(kBase + 7, SimAtaController::kReadSectors);
    EXPECT_EQ(readData(512u * k.n), data) << k.off;
    // Removing the image and fitting the drive again gives the next case an empty one.
    std::remove((m_nvram + ".ata00").c_str());
    std::string err;
    ASSERT_TRUE(m_chip->fit({{0, 0, 64, 16, 63, "SIMCARD0001"}}, m_nvram + ".ata", &err));
  }
}

TEST_F(AtaChip, CommandsTheDriveCannotDoEndWithTheirError) {
  struct Case {
    const char* what;
    uint32_t c, h, s;
    uint8_t n, cmd;
    // Value given to the fail counter before the command; 1 makes an otherwise valid read fail.
    uint32_t fail;
    uint8_t error;
  } cases[] = {
      {"unknown command", 0, 0, 1, 1, 0x91, 0, SimAtaController::kAbrt},
      {"sector 0", 0, 0, 0, 1, SimAtaController::kReadSectors, 0, SimAtaController::kIdnf},
      {"sector past the track", 0, 0, 64, 1, SimAtaController::kReadSectors, 0, SimAtaController::kIdnf},
      {"cylinder past the drive", 64, 0, 1, 1, SimAtaController::kWriteSectors, 0, SimAtaController::kIdnf},
      {"fail counter", 0, 0, 1, 1, SimAtaController::kReadSectors, 1, SimAtaController::kAbrt},
  };
  for (const Case& k : cases) {
    g_ulSimAtaFailCount = k.fail;
    task(0, k.c, k.h, k.s, k.n);
    sysOutByte(kBase + 7, k.cmd);
    // ERR is set without DRQ: the command ended with no data to move.
    EXPECT_EQ(status(), SimAtaController::kDrdy | SimAtaController::kDsc | SimAtaController::kErr) << k.what;
    EXPECT_EQ(sysInByte(kBase + 1), k.error) << k.what;
    EXPECT_EQ(sysInByte(0x3F6), status()) << k.what;
    // The failing command used up its count, so the one after it works normally.
    EXPECT_EQ(g_ulSimAtaFailCount, 0u) << k.what;
  }
  // The next command succeeds again.
  task(0, 0, 0, 1, 1);
  sysOutByte(kBase + 7, SimAtaController::kReadSectors);
  EXPECT_EQ(status() & (SimAtaController::kDrq | SimAtaController::kErr), SimAtaController::kDrq);
  EXPECT_EQ(readData(512).size(), 512u);
  // Past the last sector: the sectors before the end move, then IDNF.
  task(0, 63, 15, 63, 2);
  sysOutByte(kBase + 7, SimAtaController::kReadSectors);
  // The first of the two sectors is the drive's last and is delivered; the error appears when the
  // transfer would go on past it.
  readData(512);
  EXPECT_EQ(sysInByte(kBase + 1), SimAtaController::kIdnf);
}

TEST_F(AtaChip, AnAbsentDriveAnswersNothing) {
  task(1, 0, 0, 1, 1);
  EXPECT_EQ(status(), 0);
  sysOutByte(kBase + 7, SimAtaController::kIdentify);
  EXPECT_EQ(status(), 0);
  // The second channel has no drive fitted, and its status reads zero as well.
  EXPECT_EQ(m_board->chip<SimAtaController>("ATA1")->altStatus(), 0);
}

TEST(AtaDrivesFile, ReadsItsDrivesAndNamesItsFaults) {
  std::string errors;
  const auto v = SimAtaController::parse(
      "# drives\ndrive = 0 0 64 16 63 SIMCARD0001\n drive = 1 1 2 1 1 X\nvolume = 3\ndrive = 2 0 1 1 1 A\n"
      "drive = 0 1 1 17 1 A\ndrive = 0 1 1 1 1 ABCDEFGHIJKLMNOPQRSTU\ndrive = 0 0 1 1 1 A\ndrive = 0 1\n",
      &errors);
  // A faulty line is skipped and named in errors; the good ones are kept.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].cylinders, 64u);
  EXPECT_EQ(v[0].heads, 16u);
  EXPECT_EQ(v[0].sectors, 63u);
  EXPECT_EQ(v[0].serial, "SIMCARD0001");
  EXPECT_EQ(v[1].ctrl, 1u);
  EXPECT_EQ(v[1].drive, 1u);
  for (int line = 4; line <= 9; ++line)
    EXPECT_NE(errors.find("line " + std::to_string(line) + ":"), std::string::npos) << errors;
}

}  // namespace
