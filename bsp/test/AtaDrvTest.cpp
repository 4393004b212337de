// The ATA driver over the simulated IDE channels: the drives it finds,
// raw transfers in CHS of any length, and the records it refuses without
// moving a byte.
#include "ataDrv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "SimAtaController.h"
#include "kernelHost.h"

namespace {

class AtaDrv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_nvram = ::testing::TempDir() + "atadrv-nvram-" + std::to_string(getpid());
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    std::string err;
    ASSERT_TRUE(m_board->chip<SimAtaController>("ATA0")->fit({{0, 0, 64, 16, 63, "SIMCARD0001"}}, m_nvram + ".ata",
                                                             &err));
    ASSERT_TRUE(m_board->chip<SimAtaController>("ATA1")->fit({{1, 1, 2, 2, 4, "B"}}, m_nvram + ".ata", &err));
    g_ulSimAtaFailCount = 0;
    host::runInTaskFn([this] { m_found = ataDrvInit(); });
  }
  void TearDown() override {
    g_ulSimAtaFailCount = 0;
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    for (const char* s : {"", ".cmos", ".dataflash", ".ata00", ".ata11"}) std::remove((m_nvram + s).c_str());
  }
  STATUS rawio(int ctrl, int drive, ATA_RAW* r) {
    STATUS st = ERROR;
    host::runInTaskFn([&] { st = ataRawio(ctrl, drive, r); });
    return st;
  }
  std::string image() {
    std::ifstream f(m_nvram + ".ata00", std::ios::binary);
    std::string s(33030144, '\0');
    f.read(s.data(), static_cast<std::streamsize>(s.size()));
    s.resize(static_cast<size_t>(f.gcount()));
    return s;
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  int m_found = 0;
};

TEST_F(AtaDrv, FindsTheDrivesWithTheirGeometryAndIdentifyData) {
  EXPECT_EQ(m_found, 2);
  const ATA_TYPE* t = ataCtrl[0].drive[0].pType;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cylinders, 64);
  EXPECT_EQ(t->heads, 16);
  EXPECT_EQ(t->sectors, 63);
  EXPECT_EQ(t->bytes, 512);
  EXPECT_EQ(std::string(ataCtrl[0].drive[0].param.serial, 20), std::string("ISCMRA0D00 1") + std::string(8, ' '));
  EXPECT_EQ(ataCtrl[0].drive[1].pType, nullptr);
  EXPECT_EQ(ataCtrl[1].drive[0].pType, nullptr);
  ASSERT_NE(ataCtrl[1].drive[1].pType, nullptr);
  EXPECT_EQ(ataCtrl[1].drive[1].pType->sectors, 4);
}

// More sectors than one command moves, over tracks and heads, back again.
TEST_F(AtaDrv, LongTransfersLandAtTheirPlaceAndReadBack) {
  std::vector<char> data(300 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i / 512 + i + 1);
  ATA_RAW w = {1, 2, 3, data.data(), 300, 1};
  ASSERT_EQ(rawio(0, 0, &w), OK);
  const std::string img = image();
  EXPECT_EQ(img.compare(581632, data.size(), data.data(), data.size()), 0);
  EXPECT_EQ(img.find_first_not_of('\0'), 581632u);
  std::vector<char> back(data.size(), 'x');
  ATA_RAW r = {1, 2, 3, back.data(), 300, 0};
  ASSERT_EQ(rawio(0, 0, &r), OK);
  EXPECT_EQ(back, data);
}

TEST_F(AtaDrv, RefusesRecordsOutsideTheDriveAndMovesNothing) {
  std::vector<char> buf(4 * 512, 'q');
  struct Case {
    const char* what;
    int ctrl, drive;
    ATA_RAW r;
  } cases[] = {
      {"controller 2", 2, 0, {0, 0, 1, buf.data(), 1, 1}},
      {"controller -1", -1, 0, {0, 0, 1, buf.data(), 1, 1}},
      {"no drive", 0, 1, {0, 0, 1, buf.data(), 1, 1}},
      {"sector 0", 0, 0, {0, 0, 0, buf.data(), 1, 1}},
      {"sector past the track", 0, 0, {0, 0, 64, buf.data(), 1, 1}},
      {"head 16", 0, 0, {0, 16, 1, buf.data(), 1, 1}},
      {"cylinder 64", 0, 0, {64, 0, 1, buf.data(), 1, 1}},
      {"run past the end", 0, 0, {63, 15, 62, buf.data(), 3, 1}},
      {"no sectors", 0, 0, {0, 0, 1, buf.data(), 0, 1}},
      {"no buffer", 0, 0, {0, 0, 1, nullptr, 1, 1}},
      {"direction 2", 0, 0, {0, 0, 1, buf.data(), 1, 2}},
  };
  for (Case& k : cases) EXPECT_EQ(rawio(k.ctrl, k.drive, &k.r), ERROR) << k.what;
  EXPECT_EQ(rawio(0, 0, nullptr), ERROR);
  EXPECT_EQ(image().find_first_not_of('\0'), std::string::npos);
}

TEST_F(AtaDrv, AFailedCommandIsAnErrorAndTheNextOneWorks) {
  std::vector<char> buf(512);
  ATA_RAW r = {0, 0, 1, buf.data(), 1, 0};
  g_ulSimAtaFailCount = 1;
  EXPECT_EQ(rawio(0, 0, &r), ERROR);
  EXPECT_EQ(rawio(0, 0, &r), OK);
}

}  // namespace
