// The SPI on the parallel port, the DataFlash's command set and the
// type-plate EEPROM in its reserved pages, over the simulated board's
// flash: addresses and lengths refused, the bytes and commands on the
// wire, the geometry learnt, word and block reads and writes with their
// check words, and a flash that is not fitted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "CRC.h"
#include "DebugLogLines.h"
#include "Diag.h"
#include "Eeprom.h"
#include "EepromSpiBus.h"
#include "SimDataFlash.h"
#include "Spi.h"
#include "SpiBufferLinear.h"
#include "SpiEepromType.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "portIo.h"
#include "semLib.h"
#include "sysLib.h"
#include "taskLib.h"
#include "tickLib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Plate addresses count 512 bytes per page although a page holds 264, so page 2044 starts at 2044
// x 512 = 1046528 and offsets 264 to 511 of each step name no byte.
constexpr uint32_t kPlateAddress = 2044 * 512;

std::unique_ptr<SimDevice> make8Mbit(const BoardVariant&) {
  return std::make_unique<SimDataFlash>(true, SimDataFlash::kPages8Mbit);
}
std::unique_ptr<SimDevice> makeAbsent(const BoardVariant&) { return std::make_unique<SimDataFlash>(false); }
constexpr PortEntry kPorts8Mbit[] = {{0x378, SimDataFlash::kPorts, "parallel port", &make8Mbit, -1}};
constexpr PortEntry kPortsAbsent[] = {{0x378, SimDataFlash::kPorts, "parallel port", &makeAbsent, -1}};
const BoardVariant k8MbitBoard = {0, "8-Mbit flash", {}, kPorts8Mbit, 0, {}, nullptr, nullptr, {}};
const BoardVariant kAbsentBoard = {0, "no flash", {}, kPortsAbsent, 0, {}, nullptr, nullptr, {}};

// Keeps the order of the commands and drops their addresses. Status polls show up in the wire
// bytes but not in this list, so a write reads as 0x53, 0x82, 0x58.
std::vector<uint8_t> Opcodes(const std::vector<SimDataFlash::Command>& v) {
  std::vector<uint8_t> o;
  for (const auto& c : v) o.push_back(c.opcode);
  return o;
}

// Each test gets a board with a fresh flash file. m_flash points into m_board and dies with it, so
// whoever replaces the board must fetch the chip again.
class DataFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    Make(*boardVariant(0));
  }
  // The old board goes first, then its flash file, so that the new board finds no file and starts
  // with the default plate. A test that wants the stored contents back must call Board::create
  // itself.
  void Make(const BoardVariant& v) {
    m_board.reset();
    // The process id keeps test processes running side by side off each other's files.
    m_nvram = ::testing::TempDir() + "dataflash-nvram-" + std::to_string(getpid());
    std::remove((m_nvram + ".dataflash").c_str());
    m_board = Board::create(v, m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_flash = m_board->chip<SimDataFlash>("parallel port");
    ASSERT_NE(m_flash, nullptr);
  }
  void TearDown() override {
    // Without a board the rest is skipped, the removal of the files included, so a test that drops
    // its board has to make another before it ends.
    if (!m_board) return;
    // These switches are globals and outlive the board. Clearing them here keeps a test that
    // stopped early from passing its fault on to the next one.
    g_ulSimDataFlashStuckBusy = g_ulSimDataFlashAbsent = g_ulSimDataFlashFlipOffset = 0;
    for (const std::string& s : m_board->takeViolations()) ADD_FAILURE() << s;
    m_board.reset();
    for (const char* ext : {"", ".cmos", ".dataflash"}) std::remove((m_nvram + ext).c_str());
  }
  // Runs f in a task while the clock moves. The task sits below the
  // ticker: the driver polls the busy chip without a pause, as on the
  // board, and would otherwise keep the clock from moving.
  template <class F>
  static void Run(F f) {
    RunWithTicker(f, kBelowTicker);
  }
  // A larger number is a lower priority in VxWorks, so kBelowTicker - 1 gives a task that preempts
  // the one running the test.
  static constexpr int kBelowTicker = 252;
  // The commands and wire bytes so far forgotten.
  void Forget() {
    // Taking empties the chip's records, so a later comparison sees just the bytes sent after this
    // point. Drivers built before it leave no trace of their identification.
    m_flash->takeCommands();
    m_flash->takeWire();
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  SimDataFlash* m_flash = nullptr;
};

TEST_F(DataFlash, TheGeometryIsLearntFromTheIdentificationAndTheStatus) {
  struct Case {
    const BoardVariant* board;
    // The reserved pages are the last four, 2048 - 4 = 2044 and 4096 - 4 = 4092, and a block is
    // eight pages, 2048 / 8 = 256.
    unsigned pages, blocks, reserved;
  } cases[] = {{boardVariant(0), 2048, 256, 2044}, {&k8MbitBoard, 4096, 512, 4092}};
  for (const Case& c : cases) {
    Make(*c.board);
    Run([&] {
      // The geometry is learnt while the object is constructed, so the board of the case has to be
      // in place before this line.
      CL_EepromSpiBus e;
      const CL_SpiEepromType& t = *e.m_pSpiEepromType;
      EXPECT_EQ(t.m_lManufactureId, 0x1F);
      EXPECT_EQ(t.m_lFamilyCode, 1);
      EXPECT_EQ(t.m_lDensityCode, c.pages == 2048 ? 4 : 5);
      EXPECT_EQ(t.m_uiNumberOfPages, c.pages);
      EXPECT_EQ(t.m_uiNumberOfBlocks, c.blocks);
      EXPECT_EQ(t.m_lPageSize, 264);
      // The base follows the size of the chip: 2044 x 512 = 1046528 for the smaller flash, 4092 x
      // 512 = 2095104 for the larger.
      EXPECT_EQ(e.m_ulConfigDataAddrBase, c.reserved * 512);
      EXPECT_EQ(e.GetFirstReservedPageAddr(), c.reserved);
      // The port is released between transfers; a new port object leaves
      // the flash deselected, PROG_B high, clock and data low.
      EXPECT_NE(sysInByte(CL_Spi::kLptControl) & CL_Spi::kControlDirectionIn, 0);
      CL_Spi s;
      EXPECT_EQ(sysInByte(CL_Spi::kLptData), CL_Spi::kDataIdle);
      // The plate a new flash carries reads back with its check word.
      EXPECT_EQ(e.ReadTypePlate(), 0);
      const S_EepromTypePlate st = e.GetTypePlate();
      EXPECT_EQ(std::string(st.pcUnicode), "talo4 board");
      EXPECT_EQ(std::string(st.pcHWCode), "SIM-HW-0001");
      EXPECT_EQ(std::string(st.pcSerialNumber), "SIM00000001");
      EXPECT_EQ(st.w250usAxisCount, 0xFFFF);
      EXPECT_EQ(st.w500usAxisCount, 0xFFFF);
      EXPECT_EQ(st.w1msAxisCount, 8);
      EXPECT_EQ(st.w2msAxisCount, 8);
      EXPECT_EQ(st.w4msAxisCount, 8);
      EXPECT_EQ(st.wNVRamPart1, 128);
      EXPECT_EQ(st.wNVRamPart2, 0);
      EXPECT_EQ(st.wInternalHWCode, 0x500);
    });
  }
}

// A length that is negative or longer than a page gives -1, a range that runs over the end of its
// page gives -2. With 264-byte pages, 522 is offset 10 of page 1, and 10 + 20 = 30 fits; 200 + 100
// = 300 does not.
TEST_F(DataFlash, AddressesAndLengthsBeyondThePageAreRefused) {
  struct Case {
    int pageSize, offset, length, want;
  } cases[] = {
      {264, 0, 265, -1}, {264, 200, 100, -2}, {264, 0, 264, 0}, {264, 512 + 10, 20, 0},
      {264, 0, -1, -1},  {256, 255, 1, 0},    {256, 255, 2, -2}, {256, 0, 257, -1},
  };
  Run([&] {
    CL_SpiEepromType t;
    for (const Case& c : cases) {
      t.m_lPageSize = c.pageSize;
      EXPECT_EQ(t.TestAddress(c.offset, c.length), c.want) << c.pageSize << " " << c.offset << " " << c.length;
    }
    // Refused reads, writes and erases put nothing on the wire.
    t.m_lPageSize = 264;
    Forget();
    unsigned char auc[300] = {};
    EXPECT_EQ(t.ReadEEPROM(3u, 200u, auc, 100), -2);
    EXPECT_EQ(t.WriteEEPROM(3u, 0u, auc, 265, 1), -1);
    // Pages run from 0 to 2047 and blocks from 0 to 255, so both numbers are the first ones past
    // the end.
    EXPECT_EQ(t.PageErase(2048), -1);
    EXPECT_EQ(t.BlockErase(256), -1);
    EXPECT_TRUE(m_flash->takeWire().empty());
  });
}

TEST_F(DataFlash, AReadAndAPreservingWriteSendTheirCommands) {
  Bytes page3(264);
  // The values wrap at 8 bits but differ between neighbours, so a read that is off by one byte
  // shows: offset 5 holds 35, offset 6 holds 42.
  for (int i = 0; i < 264; ++i) page3[i] = static_cast<uint8_t>(i * 7);
  m_flash->setPage(3, page3);
  Run([&] {
    CL_SpiEepromType t;
    Forget();
    unsigned char auc[2] = {};
    // Page 3, offset 5 is 3 x 512 + 5 = 0x000605, the three bytes after the opcode. Four filler
    // bytes follow before the chip delivers data; the bytes received are not part of the wire
    // record.
    EXPECT_EQ(t.ReadEEPROM(3u, 5u, auc, 2), 0);
    EXPECT_EQ(m_flash->takeWire(), (Bytes{0xD2, 0x00, 0x06, 0x05, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(auc[0], page3[5]);
    EXPECT_EQ(auc[1], page3[6]);
    EXPECT_NE(sysInByte(CL_Spi::kLptControl) & CL_Spi::kControlDirectionIn, 0);

    m_flash->takeCommands();
    unsigned char aucNew[2] = {0xAB, 0xCD};
    // The bound below is in ticks: at 100 Hz it would be 2 x 100 x 20 / 1000 = 4.
    const ULONG ulStart = tickGet();
    // The page is copied to buffer 1 (0x53), the two new bytes are put over that copy and
    // programmed (0x82), then the page is rewritten (0x58). Without the first copy the other 262
    // bytes would come from whatever the buffer held before.
    EXPECT_EQ(t.WriteEEPROM(3u, 100u, aucNew, 2, 1), 0);
    // The program and the rewrite keep the chip busy for 20 ms each.
    EXPECT_GE(tickGet() - ulStart, static_cast<ULONG>(2 * sysClkRateGet() * 20 / 1000));
    // Each command is followed by status polls until the chip is ready.
    EXPECT_EQ(m_flash->takeWire(), (Bytes{0x53, 0x00, 0x06, 0x00, 0xD7, 0x82, 0x00, 0x06, 100, 0xAB, 0xCD,
                                                   0xD7, 0x58, 0x00, 0x06, 0x00, 0xD7}));
    EXPECT_EQ(Opcodes(m_flash->takeCommands()), (Bytes{0x53, 0x82, 0x58}));
    EXPECT_FALSE(m_flash->busy());
    Bytes want = page3;
    want[100] = 0xAB;
    want[101] = 0xCD;
    EXPECT_EQ(m_flash->page(3), want);
    EXPECT_NE(sysInByte(CL_Spi::kLptControl) & CL_Spi::kControlDirectionIn, 0);
  });
}

TEST_F(DataFlash, ErasesClearTheirPagesAndWaitForTheChip) {
  const Bytes pattern(264, 0x5A);
  // Pages 4, 6 and 16 are the neighbours of the erased ranges and must keep the pattern; 8 and 15
  // are the first and last page of block 1.
  for (unsigned p : {4u, 5u, 6u, 8u, 15u, 16u}) m_flash->setPage(p, pattern);
  Run([&] {
    CL_SpiEepromType t;
    Forget();
    // Both waits count: the bound below is 50 ms, which would be 5 ticks at 100 Hz.
    const ULONG ulStart = tickGet();
    EXPECT_EQ(t.PageErase(5), 0);
    EXPECT_EQ(t.BlockErase(1), 0);
    EXPECT_EQ(Opcodes(m_flash->takeCommands()), (Bytes{0x81, 0x50}));
    EXPECT_FALSE(m_flash->busy());
    // Each erase keeps the chip busy for 25 ms.
    EXPECT_GE(tickGet() - ulStart, static_cast<ULONG>(2 * sysClkRateGet() * 25 / 1000));
  });
  const Bytes erased(264, 0xFF);
  for (unsigned p : {5u, 8u, 15u}) EXPECT_EQ(m_flash->page(p), erased) << p;
  for (unsigned p : {4u, 6u, 16u}) EXPECT_EQ(m_flash->page(p), pattern) << p;
}

TEST_F(DataFlash, AChipThatStaysBusyFailsTheWriteAfterTheTimeOut) {
  Run([&] {
    CL_SpiEepromType t;
    // Set after the driver is built, so that its geometry still comes from a chip that answers
    // ready.
    g_ulSimDataFlashStuckBusy = 1;
    Forget();
    unsigned char auc[2] = {1, 2};
    EXPECT_EQ(t.WriteEEPROM(3u, 0u, auc, 2, 1), -1);
    // Five seconds of status polls end the write: nothing follows them.
    const uint64_t ullPolls = m_flash->statusReads();
    // Successive polls appear as a single 0xD7 in the wire record, which is why their number is
    // taken from statusReads. No 0x82 follows, so the page is never programmed.
    EXPECT_EQ(m_flash->takeWire(), (Bytes{0x53, 0x00, 0x06, 0x00, 0xD7}));
    EXPECT_GT(ullPolls, 100u);
    g_ulSimDataFlashStuckBusy = 0;
  });
}

// A page holds half as many words as bytes: 132 for 264, so 131 is the last valid word, and 128
// for 256. The start is checked before the end, so a range with a bad start reports -1052 whatever
// its end.
TEST_F(DataFlash, TheTypePlateWordsLieInTheFirstReservedPage) {
  struct Case {
    int pageSize;
    uint32_t start, end;
    int32_t wantStart, wantRange;
  } cases[] = {
      {264, 131, 131, 0, 0},
      {264, 132, 132, -1052, -1052},
      {264, 0, 132, 0, -1053},
      {264, 0x80000000u, 0, -1052, -1052},  // 2 x start must not wrap
      {256, 127, 127, 0, 0},
      {256, 128, 128, -1052, -1052},
  };
  Run([&] {
    CL_EepromSpiBus e;
    for (const Case& c : cases) {
      e.m_pSpiEepromType->m_lPageSize = c.pageSize;
      EXPECT_EQ(e.CheckAddress(c.start), c.wantStart) << c.pageSize << " " << c.start;
      EXPECT_EQ(e.CheckAddress(c.start, c.end), c.wantRange) << c.pageSize << " " << c.start << " " << c.end;
    }
    // The loop leaves 256 behind; the accesses below need the real page size again.
    e.m_pSpiEepromType->m_lPageSize = 264;
    m_flash->takeCommands();
    e.ReadEepromWord(10);
    const auto v = m_flash->takeCommands();
    ASSERT_EQ(v.size(), 1u);
    // Word 10 is byte 20 of the plate's page: 1046528 + 20.
    EXPECT_EQ(v[0].address, 1046548u);

    // A word write keeps every other word of the page.
    Bytes page(264);
    for (int i = 0; i < 264; ++i) page[i] = static_cast<uint8_t>(255 - i);
    m_flash->setPage(2044, page);
    EXPECT_EQ(e.Write(5, 0xBEEF), 0);
    // Word 5 lies in bytes 10 and 11, low byte first.
    page[10] = 0xEF;
    page[11] = 0xBE;
    EXPECT_EQ(m_flash->page(2044), page);
    short w = 0;
    EXPECT_EQ(e.Read(5, &w), 0);
    EXPECT_EQ(static_cast<uint16_t>(w), 0xBEEF);
    // Beyond the page: refused, nothing sent, the value unchanged.
    m_flash->takeWire();
    w = 0x1234;
    EXPECT_EQ(e.Read(132, &w), -1052);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(e.Write(132, 1), -1052);
    // The primitive checks the address too, without Write in front of it. Word 256 would be byte
    // 512, the start of page 2045, which is why that page is compared as well.
    EXPECT_EQ(e.WriteEepromWord(256, 1), -1052);
    // 40 bytes fill words 120 to 139 and the check word would go to 140, past 131. The start is
    // valid, so the end code comes back and not even the words that fit are written.
    EXPECT_EQ(e.WriteCRC(120, reinterpret_cast<char*>(page.data()), 40), -1053);
    EXPECT_TRUE(m_flash->takeWire().empty());
    EXPECT_EQ(m_flash->page(2044), page);
    EXPECT_EQ(m_flash->page(2045), Bytes(264, 0xFF));
  });
}

// 67 bytes make 33 full words, a word for the odd last byte and the check word. The odd byte is
// stored sign-extended: 0x85 gets 0xFF as its high byte, 0x05 gets 0x00.
TEST_F(DataFlash, ABlockIsWrittenWithItsLastByteAndCheckWordAndReadBack) {
  struct Case {
    uint8_t last;
    uint8_t high;
  } cases[] = {{0x85, 0xFF}, {0x05, 0x00}};
  for (const Case& c : cases) {
    Run([&] {
      CL_EepromSpiBus e;
      char block[67];
      for (int i = 0; i < 66; ++i) block[i] = static_cast<char>(i * 3 + 1);
      block[66] = static_cast<char>(c.last);
      m_flash->takeCommands();
      EXPECT_EQ(e.WriteCRC(0, block, 67), 0);
      // 35 words, each a page copy, a program and a rewrite.
      EXPECT_EQ(m_flash->takeCommands().size(), 35u * 3);
      const Bytes page = m_flash->page(2044);
      EXPECT_EQ(0, memcmp(page.data(), block, 67));
      EXPECT_EQ(page[67], c.high);
      // The check word covers the 67 bytes of the block without the filler at offset 67, and lies
      // low byte first at 68 and 69.
      const uint16_t crc = CL_CRC(reinterpret_cast<const unsigned char*>(block), 67).GetCRC();
      EXPECT_EQ(page[68] | page[69] << 8, crc);
      char back[67] = {};
      EXPECT_EQ(e.ReadCRC(0, back, 67), 0);
      EXPECT_EQ(0, memcmp(back, block, 67));
    });
  }
}

TEST_F(DataFlash, AFlippedStoredByteFailsTheCheckWordAndKeepsTheBytesRead) {
  Run([&] {
    CL_EepromSpiBus e;
    // A first, intact read serves as the reference for the damaged one.
    char plate[67] = {};
    EXPECT_EQ(e.ReadCRC(0, plate, 67), 0);
    // The switch takes a flash address with 512 per page, not an offset in the file. It acts once
    // and goes back to 0, as checked below.
    g_ulSimDataFlashFlipOffset = kPlateAddress + 3;
    char back[67] = {};
    // The check fails after the bytes have been copied out, so the caller's buffer holds the
    // damaged block and the return code has to be looked at.
    EXPECT_EQ(e.ReadCRC(0, back, 67), -1054);
    EXPECT_EQ(g_ulSimDataFlashFlipOffset, 0u);
    plate[3] = static_cast<char>(~plate[3]);
    EXPECT_EQ(0, memcmp(back, plate, 67));
    // The damage is kept in the flash file.
    EXPECT_EQ(m_flash->page(2044)[3], static_cast<uint8_t>(plate[3]));
  });
}

TEST_F(DataFlash, WritesSurviveANewBoardOnTheSameImage) {
  Run([&] {
    CL_EepromSpiBus e;
    // Word 40 is bytes 80 and 81, behind the plate and its check word at 68, so the first 80 bytes
    // must stay as they were.
    EXPECT_EQ(e.Write(40, 0x4711), 0);
  });
  // The old board is gone before the new one opens the same files. Make would not do here, as it
  // deletes the flash file.
  m_board.reset();
  m_board = Board::create(*boardVariant(0), m_nvram.c_str());
  ASSERT_NE(m_board, nullptr);
  m_flash = m_board->chip<SimDataFlash>("parallel port");
  const Bytes page = m_flash->page(2044);
  EXPECT_EQ(page[80] | page[81] << 8, 0x4711);
  // The rest of the plate is the new flash's.
  EXPECT_EQ(0, memcmp(page.data(), SimDataFlash::defaultTypePlatePage().data(), 80));
}

TEST_F(DataFlash, AFlashFileOfAnotherSizeStartsErasedWithTheBoardsPlate) {
  // A mark that would show if anything of the old contents came through.
  m_flash->setPage(7, Bytes(264, 0x11));
  m_board.reset();
  // Empty, too short, and one byte too long: a file is taken over just when its size matches
  // exactly.
  for (size_t n : {size_t{0}, size_t{100}, size_t{SimDataFlash::kBytes + 1}}) {
    {
      std::ofstream f(m_nvram + ".dataflash", std::ios::binary | std::ios::trunc);
      f << std::string(n, '\x11');
    }
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_flash = m_board->chip<SimDataFlash>("parallel port");
    EXPECT_EQ(m_flash->page(7), Bytes(264, 0xFF)) << n;
    EXPECT_EQ(m_flash->page(2044), SimDataFlash::defaultTypePlatePage()) << n;
    EXPECT_EQ(std::filesystem::file_size(m_nvram + ".dataflash"), SimDataFlash::kBytes) << n;
    m_board.reset();
  }
  // TearDown needs a board to check for violations and remove the files.
  m_board = Board::create(*boardVariant(0), m_nvram.c_str());
}

TEST_F(DataFlash, WithoutTheChipEveryWordIsRefusedAndThePlateStaysZero) {
  struct Case {
    const char* name;
    bool fitted;
  } cases[] = {{"not fitted", false}, {"absent word", true}};
  for (const Case& c : cases) {
    Make(c.fitted ? *boardVariant(0) : kAbsentBoard);
    // Must come before the driver is constructed, since that is when the chip is identified.
    if (c.fitted) g_ulSimDataFlashAbsent = 1;
    Run([&] {
      CL_EepromSpiBus e;
      EXPECT_EQ(e.m_pSpiEepromType->m_uiNumberOfPages, 0u) << c.name;
      EXPECT_EQ(e.m_pSpiEepromType->m_lManufactureId, 0xFF) << c.name;
      // With no pages learnt there is no valid word, so even word 0 is refused with the start
      // address code.
      EXPECT_EQ(e.CheckAddress(0), -1052) << c.name;
      EXPECT_EQ(e.ReadTypePlate(), -1052) << c.name;
      EXPECT_EQ(e.GetTypePlate().wNVRamPart1, 0) << c.name;
      EXPECT_EQ(e.Write(0, 1), -1052) << c.name;
      EXPECT_EQ(e.WriteEepromWord(0, 1), -1052) << c.name;
      // This primitive has no way to return an error; a refused read looks like a stored 0, and
      // callers must check the address first.
      EXPECT_EQ(e.ReadEepromWord(0), 0) << c.name;
    });
    g_ulSimDataFlashAbsent = 0;
  }
}

// A second driver on the port (the FPGA update's) sending between the
// commands of a word write would change buffer 1 under the plate's page:
// the word write holds the port throughout, even while the chip hangs.
TEST_F(DataFlash, AnotherDriversTransferWaitsForTheWholeWordWrite) {
  Run([&] {
    CL_SpiEepromType t;
    struct Other {
      // The second driver is built here, on the test's task, so its identification is over before
      // Forget and before the chip hangs.
      CL_SpiEepromType driver;
      SEM_ID semDone = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
      static int Main(Other* p) {
        // This task has the higher priority and would run first; the two ticks let the write take
        // the port.
        taskDelay(2);
        unsigned char auc[2] = {};
        p->driver.ReadEEPROM(3u, 5u, auc, 2);
        // Given last: after it the test may leave the scope that holds this object.
        semGive(p->semDone);
        return 0;
      }
    } other;
    const SEM_ID semDone = other.semDone;
    Forget();
    g_ulSimDataFlashStuckBusy = 1;
    taskSpawn("tOtherFlash", kBelowTicker - 1, 0, 64 * 1024, reinterpret_cast<FUNCPTR>(Other::Main),
              reinterpret_cast<_Vx_usr_arg_t>(&other));
    unsigned char auc[2] = {1, 2};
    // The write gives up by itself after its time-out, which also lets the other driver go on.
    EXPECT_EQ(t.WriteEEPROM(3u, 0u, auc, 2, 1), -1);
    g_ulSimDataFlashStuckBusy = 0;
    // The other task uses an object on this stack, so the test must not leave before it is done.
    semTake(semDone, WAIT_FOREVER);
    semDelete(semDone);
    // The other read comes after the last status poll of the write.
    const Bytes wire = m_flash->takeWire();
    const Bytes want = {0x53, 0x00, 0x06, 0x00, 0xD7, 0xD2, 0x00, 0x06, 0x05, 0x00, 0x00, 0x00, 0x00};
    ASSERT_GE(wire.size(), want.size());
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + static_cast<long>(want.size())), want);
    // A poll after the other driver's read would mean that the write had let go of the port too
    // early.
    EXPECT_EQ(std::count(wire.begin() + static_cast<long>(want.size()), wire.end(), 0xD7), 0);
  });
}

TEST_F(DataFlash, TheFpgaProgramLineIsDrivenOnlyForItsChange) {
  Run([&] {
    CL_Spi s;
    // The count is compared with its value from here, so pulses from building the port object do
    // not matter.
    const uint64_t n = m_flash->progbPulses();
    s.SetFpgaProgb(false);
    EXPECT_EQ(m_flash->progbPulses(), n + 1);
    EXPECT_EQ(sysInByte(CL_Spi::kLptData) & CL_Spi::kDataFpgaProgb, 0);
    // The port is turned back to input although the line was just set low: it is driven during the
    // change and then released.
    EXPECT_NE(sysInByte(CL_Spi::kLptControl) & CL_Spi::kControlDirectionIn, 0);
    s.SetFpgaProgb(true);
    EXPECT_TRUE(m_flash->progb());
    // The pulse dropped the FPGA's configuration; it loads it again from
    // the flash within 100 ms.
    EXPECT_EQ(s.GetFpgaDone(), 0);
    // A fifth of a second, twice the time the FPGA needs.
    taskDelay(sysClkRateGet() / 5);
    EXPECT_EQ(s.GetFpgaDone(), 1);
  });
}

TEST_F(DataFlash, TheShellShowsTheDataFlash) {
  testing::internal::CaptureStdout();
  // Starts at -1 so that a task that never ran cannot pass for a result of 0.
  int r = -1;
  Run([&] { r = ShowEepromSpiBus(); });
  fflush(stdout);
  const std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 0);
  // The identification bytes and the decoded fields belong together: 0x24 holds family 1 in its
  // top three bits and density code 4 in the lower five.
  for (const char* part : {"CL_EepromSpiBus::Show", "m_ulConfigDataAddrBase     = 1046528 (page 2044)",
                           "GetFirstReservedPageAddr() = 2044", "1F 24 00 00", "m_uiNumberOfPages      = 2048",
                           "m_uiNumberOfBlocks     = 256", "m_lPageSize            = 264", "0x1F (Atmel)",
                           "= 4 (4MBit)"})
    EXPECT_NE(s.find(part), std::string::npos) << part << "\n" << s;
}

// A word-organised EEPROM in memory that counts the primitives and can
// fail its erases or the first block read.
class MemEeprom : public CL_Eeprom {
 public:
  int32_t CheckAddress(uint32_t s) override { return s < 64 ? 0 : ERR_EEPROM_STARTADDRESS_INVALID; }
  // The start is tested first, so a range with both ends bad reports the start.
  int32_t CheckAddress(uint32_t s, uint32_t e) override {
    return s >= 64 ? ERR_EEPROM_STARTADDRESS_INVALID : e >= 64 ? ERR_EEPROM_ENDADDRESS_INVALID : 0;
  }
  uint16_t ReadEepromWord(uint32_t a) override {
    reads.push_back(a);
    // Every block in the retry test starts at word 0, so each count spoils one whole block read
    // through its check word.
    if (failReads > 0 && a == 0) {
      --failReads;
      return 0xDEAD;
    }
    return words[a];
  }
  int32_t WriteEepromWord(uint32_t a, uint16_t v) override {
    writes.push_back(a);
    words[a] = v;
    return 0;
  }
  // The call is recorded and the word left as it is; tests look at the number and order of erases,
  // not at erased contents.
  int32_t EraseEeprom(uint32_t a) override {
    erases.push_back(a);
    return failErases ? -1050 : 0;
  }
  void WriteEnable() override { ++enables; }
  void WriteDisable() override { ++disables; }
  uint16_t words[64] = {};
  std::vector<uint32_t> reads, writes, erases;
  int enables = 0, disables = 0, failReads = 0;
  bool failErases = false;
};

// The check word follows the last data word, and an odd byte takes a word of its own: 3 bytes at
// word 5 use words 5 and 6, with the check word in 7. The erase count is length / 2, so it covers
// the full words: 0, 0 and 1.
TEST(Eeprom, ShortBlocksTouchOnlyTheirWords) {
  struct Case {
    uint32_t length;
    std::vector<uint32_t> reads;
  } cases[] = {{0, {5}}, {1, {5, 6}}, {3, {5, 6, 7}}};
  for (const Case& c : cases) {
    MemEeprom m;
    char buf[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(m.WriteCRC(5, buf, c.length), 0) << c.length;
    EXPECT_EQ(m.erases.size(), c.length / 2) << c.length;
    EXPECT_EQ(m.writes.size(), c.reads.size()) << c.length;
    if (c.length == 0) {
      EXPECT_EQ(m.words[5], 0);  // the check word of an empty block
    }
    char back[4] = {};
    EXPECT_EQ(m.ReadCRC(5, back, c.length), 0) << c.length;
    EXPECT_EQ(m.reads, c.reads) << c.length;
    EXPECT_EQ(0, memcmp(back, buf, c.length));
  }
}

TEST(Eeprom, AnEraseThatKeepsFailingEndsTheBlockWithItsCode) {
  MemEeprom m;
  m.failErases = true;
  char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(m.WriteCRC(0, buf, 8), -1050);
  // All attempts go to word 0: the block ends there instead of moving on to the next word.
  EXPECT_EQ(m.erases, std::vector<uint32_t>(CL_Eeprom::kEraseAttempts, 0));
  EXPECT_TRUE(m.writes.empty());
  EXPECT_EQ(m.enables, 1);
  // Writing is disabled on the failing path as well, so each enable has its disable.
  EXPECT_EQ(m.disables, 1);
  // A single word: the erase's code, writing disabled again.
  EXPECT_EQ(m.Write(3, 7), -1050);
  EXPECT_EQ(m.disables, 2);
  // Beyond the device nothing is enabled.
  EXPECT_EQ(m.Write(64, 7), -1052);
  // 8 bytes fill words 60 to 63, the last of the device; the check word would be 64, hence the end
  // code.
  EXPECT_EQ(m.WriteCRC(60, buf, 8), -1053);
  EXPECT_EQ(m.enables, 2);
}

TEST(Eeprom, APlateWhoseFirstReadFailsIsReadAgainAndTheRepeatLogged) {
  if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
  MemEeprom m;
  char plate[67];
  for (int i = 0; i < 67; ++i) plate[i] = static_cast<char>(i);
  m.WriteCRC(0, plate, 67);
  // One spoiled read of word 0 makes the first check fail; the second attempt sees the stored
  // words.
  m.failReads = 1;
  DebugLogLines log(29, 17);
  const int32_t r = m.ReadTypePlate();
  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(0, memcmp(m.m_aucTypePlate, plate, 67));
  EXPECT_EQ(lines, (std::vector<std::string>{"lRepeat 1\n", "lResult 0\n"}));
}

TEST(Eeprom, BadAddressesAndMissingBuffersAreRefusedAndTracedWhenAsked) {
  MemEeprom m;
  short w = 0x55;
  EXPECT_EQ(m.Read(64, &w), -1052);
  EXPECT_EQ(w, 0x55);
  // A missing buffer shares its code with a bad start address, so the code alone does not tell the
  // two apart.
  EXPECT_EQ(m.ReadCRC(0, nullptr, 4), -1052);
  EXPECT_EQ(m.WriteCRC(0, nullptr, 4), -1052);
  EXPECT_TRUE(m.reads.empty());
  EXPECT_TRUE(m.writes.empty());
  // Bit 0x20 of the test switch traces each operation on the console.
  const uint32_t ulSaved = g_ulKel7TestSwitch1;
  g_ulKel7TestSwitch1 = 0x20;
  testing::internal::CaptureStdout();
  char buf[2] = {1, 2};
  m.Write(0x1A, 0xBEEF);
  // The trace shows the value read, so it is printed after the access.
  m.Read(0x1A, &w);
  m.WriteCRC(3, buf, 2);
  m.ReadCRC(3, buf, 2);
  fflush(stdout);
  const std::string s = testing::internal::GetCapturedStdout();
  g_ulKel7TestSwitch1 = ulSaved;
  EXPECT_EQ(s, "CL_Eeprom::Write 0x1a 0xbeef\nCL_Eeprom::Read 0x1a 0xbeef\nCL_Eeprom::WriteCRC 0x3 2\n"
               "CL_Eeprom::ReadCRC 0x3 2\n");
}

// The transfer buffer: a buffer of N bytes takes N - 1, reads only what
// was written and only while reading is enabled, and a flush starts over.
TEST(SpiBuffer, TheLinearBufferKeepsItsBounds) {
  CL_SpiBufferLinear b;
  unsigned char uc = 0;
  EXPECT_EQ(b.Init(nullptr, 4), -1);
  EXPECT_EQ(b.GetMaxWriteSize(), -1);
  EXPECT_EQ(b.WriteByte(1), -1);
  ASSERT_EQ(b.Create(4), 0);
  const unsigned char auc[4] = {1, 2, 3, 4};
  // Refused as a whole: nothing of the four bytes is kept, or the three that follow would no
  // longer fit.
  EXPECT_EQ(b.Write(auc, 4), -1);
  EXPECT_EQ(b.Write(auc, 3), 0);
  EXPECT_EQ(b.WriteByte(9), -1);
  EXPECT_EQ(b.GetMaxReadSize(), 3);
  b.ResetReadEnable();
  EXPECT_EQ(b.ReadByte(&uc), -1);
  b.SetReadEnable();
  unsigned char aucOut[4] = {};
  // Asking for more than is there takes nothing out; the next read still gets all three bytes.
  EXPECT_EQ(b.Read(aucOut, 4), -1);
  EXPECT_EQ(b.Read(aucOut, 3), 0);
  EXPECT_EQ(aucOut[2], 3);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetData(&uc), -1);
  b.Flush();
  EXPECT_EQ(b.PutData(7), 0);
  // Reading is still enabled after the flush, without another SetReadEnable.
  EXPECT_EQ(b.GetData(&uc), 0);
  EXPECT_EQ(uc, 7);
}

TEST_F(DataFlash, AByteIsNotReceivedIntoNothing) {
  Run([&] {
    CL_Spi s;
    Forget();
    EXPECT_EQ(s.ReceiveByte(nullptr), -1);
    // The refusal comes before any line is moved, so the port still shows its idle pattern.
    EXPECT_EQ(sysInByte(CL_Spi::kLptData), CL_Spi::kDataIdle);
    unsigned char auc[3] = {};
    CL_SpiEepromType t;
    // One call fills the whole buffer with successive status bytes; first and last agree as the
    // chip is idle.
    EXPECT_EQ(t.StatusRegisterReadRepeat(auc, 3), 0);
    EXPECT_EQ(auc[0], 0x9C);
    EXPECT_EQ(auc[2], 0x9C);
  });
}

}  // namespace
