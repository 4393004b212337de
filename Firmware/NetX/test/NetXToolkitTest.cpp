// The card toolkit on the simulated board: the start of the on-board netX
// and an XQ-NE with the records filled as the driver object fills them,
// protocol modules, the system channel, the memory pointer, interrupts
// and polling, and what it does with handles and lengths it did not give
// out, on a copy of the default card and the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetXBootLine.h"
#include "NetXCardFixture.h"
#include "tickLib.h"

namespace {

using namespace netxtest;
namespace fs = std::filesystem;

TEST_F(NetXCard, TheDefaultCardStartsBothNetxAndTheyAreEnumerated) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(m_lAddOnboard, 0);
  EXPECT_EQ(m_lAddRight, 0);
  EXPECT_EQ(m_pOnboard->cookie(), "netX");
  EXPECT_EQ(m_pRight->cookie(), "netX");
  // The on-board netX runs by interrupt, the XQ-NE by polling; later tests rely on this
  // difference.
  EXPECT_EQ(m_tOnboard.fIrqEnabled, 1);
  EXPECT_EQ(m_tRight.fIrqEnabled, 0);
  InTask([&] {
    BOARD_INFORMATION t = {};
    ASSERT_EQ(xDriverEnumBoards(m_hDriver, 0, sizeof t, &t), 0);
    EXPECT_STREQ(t.abBoardName, "PCI-netX");
    EXPECT_STREQ(t.abBoardAlias, "Onboard");
    EXPECT_EQ(t.ulDpmTotalSize, 65536u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.tSystemInfo.abCookie), 4), "netX");
    EXPECT_EQ(t.ulChannelCnt, 2u);
    EXPECT_NE(t.tSystemInfo.ulDeviceNumber, 0u);
    ASSERT_EQ(xDriverEnumBoards(m_hDriver, 1, sizeof t, &t), 0);
    EXPECT_STREQ(t.abBoardName, "XQ-NE_R");
    EXPECT_STREQ(t.abBoardAlias, "XQ-NE-Right");
    EXPECT_EQ(t.ulDpmTotalSize, 16384u);
    // Two boards were added, so index 2 is the first past the end.
    EXPECT_EQ(xDriverEnumBoards(m_hDriver, 2, sizeof t, &t), CIFX_NO_MORE_ENTRIES);

    DRIVER_INFORMATION d = {};
    ASSERT_EQ(xDriverGetInformation(m_hDriver, sizeof d, &d), 0);
    EXPECT_EQ(d.ulBoardCnt, 2u);
    // Channels count up until a call fails; no module runs yet.
    CHANNEL_INFORMATION c = {};
    // The on-board netX has channels 0 and 1 and the XQ-NE only channel 0, so index 2 on the one
    // and index 1 on the other end the count. A board that does not exist gives its own error
    // instead.
    EXPECT_EQ(xDriverEnumChannels(m_hDriver, 0, 1, sizeof c, &c), 0);
    // A channel without a module is listed all the same, with an empty firmware name.
    EXPECT_EQ(c.bFWNameLength, 0);
    EXPECT_EQ(xDriverEnumChannels(m_hDriver, 0, 2, sizeof c, &c), CIFX_NO_MORE_ENTRIES);
    EXPECT_EQ(xDriverEnumChannels(m_hDriver, 1, 1, sizeof c, &c), CIFX_NO_MORE_ENTRIES);
    EXPECT_EQ(xDriverEnumChannels(m_hDriver, 2, 0, sizeof c, &c), CIFX_INVALID_BOARD);
  });
}

// At the controller's own clock rate a polled look every millisecond is
// four ticks apart: the boot loader's confirmation of the base firmware's
// last block must still reach the XQ-NE's host, which would otherwise wait
// out its whole transfer time-out and add the device as not ready.
TEST_F(NetXCard, AtTheControllersClockRateThePolledXqNeStartsWithoutWaitingOut) {
  // Set before Start() so that the whole start runs at four ticks a millisecond.
  m_iClockRate = 4000;
  // Zeroed right before the start, so the limit below covers the start's sleeps and nothing
  // earlier.
  s_iSleeps = 0;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(m_lAddOnboard, 0);
  EXPECT_EQ(m_lAddRight, 0);
  EXPECT_EQ(m_pRight->cookie(), "netX");
  EXPECT_EQ(m_pRight->stage(), SimNetX::Stage::Running);
  // Each of the XQ-NE's waits is a 1 ms sleep: its nine blocks and its
  // start take a few dozen, a lost confirmation a thousand more.
  EXPECT_LT(s_iSleeps.load(), 200);
  // Loading a module shows that the base firmware takes packets, beyond merely reporting its
  // stage.
  EXPECT_EQ(Module("XQ-NE_R", "ecs.nxo", 0), 0);
}

// A start that does not reach the base firmware leaves the chip where it
// stopped; the device is added all the same.
struct StartCase {
  const char* what;
  const char* other;  // the boot line's other field
  const char* missing;  // a card file taken away
  const char* replaced;  // a card file replaced by the next one
  // Copied over the file named in replaced, and read only when that one is set.
  const char* by;
  int flipped;  // a byte of cifXrcX.nxf flipped (-1: none)
  const char* grown;  // a card file replaced by 40 KiB of zeros
  // Expected both from adding the device and later as the board's lBoardError.
  int32_t result;
  SimNetX::Stage stage;
  // An empty cookie goes with the ROM loader stage, "BOOT" with the boot loader stage.
  const char* cookie;
};

// The cases that spoil NETX100-BSL.bin stop in the ROM loader. Those that spoil cifXrcX.nxf get as
// far as the boot loader, and so does the CANopen boot line with all files intact.
const StartCase kStartCases[] = {
    {"the CANopen boot line", "netXCOM", nullptr, nullptr, nullptr, -1, nullptr, CIFX_DEV_NOT_READY,
     SimNetX::Stage::BootLoader, "BOOT"},
    {"no boot loader on the card", "", "NETX100-BSL.bin", nullptr, nullptr, -1, nullptr, CIFX_FILE_OPEN_FAILED,
     SimNetX::Stage::RomLoader, ""},
    {"a boot loader larger than the load area", "", nullptr, nullptr, nullptr, -1, "NETX100-BSL.bin",
     CIFX_FILE_LOAD_INSUFF_MEM, SimNetX::Stage::RomLoader, ""},
    {"a boot loader that is none", "", nullptr, "NETX100-BSL.bin", "dpm_xc0.nxo", -1, nullptr, CIFX_FILE_TYPE_INVALID,
     SimNetX::Stage::RomLoader, ""},
    {"no base firmware on the card", "", "cifXrcX.nxf", nullptr, nullptr, -1, nullptr, CIFX_FILE_OPEN_FAILED,
     SimNetX::Stage::BootLoader, "BOOT"},
    {"the XQ-NE's firmware for the PCI chip", "", nullptr, "cifXrcX.nxf", "comXrcX.nxf", -1, nullptr, CIFX_FILE_TYPE_INVALID,
     SimNetX::Stage::BootLoader, "BOOT"},
    {"a flipped CRC byte", "", nullptr, nullptr, nullptr, 105, nullptr, CIFX_FILE_CHECKSUM_ERROR, SimNetX::Stage::BootLoader,
     "BOOT"},
    {"a flipped payload byte", "", nullptr, nullptr, nullptr, 4000, nullptr, CIFX_FILE_CHECKSUM_ERROR,
     SimNetX::Stage::BootLoader, "BOOT"},
};

TEST_F(NetXCard, AStartThatFailsKeepsWhatTheChipRan) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.what);
    // Each case needs an unspoilt card and a new board, so the fixture is taken down and set up
    // again inside the loop, for the first case too.
    TearDown();
    SetUp();
    // The card is altered before Start(), which is when its files are loaded.
    if (c.missing != nullptr) fs::remove(Firmware(c.missing));
    if (c.replaced != nullptr) fs::copy_file(Firmware(c.by), Firmware(c.replaced), fs::copy_options::overwrite_existing);
    if (c.grown != nullptr) Save(Firmware(c.grown), std::vector<uint8_t>(40 * 1024, 0));
    if (c.flipped >= 0) {
      std::vector<uint8_t> b = Load(Firmware("cifXrcX.nxf"));
      // One flipped bit is enough to make the checksum fail.
      b[static_cast<size_t>(c.flipped)] ^= 0x01;
      Save(Firmware("cifXrcX.nxf"), b);
    }
    {
      // The inner block limits the changed boot line field to the start.
      OtherField tOther(c.other);
      ASSERT_NO_FATAL_FAILURE(Start());
    }
    EXPECT_EQ(m_lAddOnboard, c.result);
    EXPECT_EQ(m_lAddRight, 0);  // the XQ-NE is not held up
    EXPECT_EQ(m_pOnboard->stage(), c.stage);
    EXPECT_EQ(m_pOnboard->cookie(), c.cookie);
    InTask([&] {
      BOARD_INFORMATION t = {};
      ASSERT_EQ(xDriverEnumBoards(m_hDriver, 0, sizeof t, &t), 0);  // added, not ready
      // The error from adding the device is kept in its record, so a caller can ask later why the
      // board is not ready.
      EXPECT_EQ(t.lBoardError, c.result);
      EXPECT_EQ(t.ulChannelCnt, 0u);
    });
    // A module needs the base firmware, so the board refuses it while only a loader runs.
    EXPECT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), CIFX_DEV_NOT_READY);
    // A reset brings back what ran.
    InTask([&] {
      CIFXHANDLE hSys = nullptr;
      ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>("PCI-netX"), &hSys), 0);
      // The reset itself succeeds even though no base firmware runs; the stage must be the same
      // afterwards.
      EXPECT_EQ(xSysdeviceReset(hSys, 100), 0);
      xSysdeviceClose(hSys);
    });
    EXPECT_EQ(m_pOnboard->stage(), c.stage);
  }
}

TEST_F(NetXCard, AChipThatStallsInMidDownloadTimesOutAndKeepsItsFirmware) {
  // Build() stops short of the start, so the stall can be armed before the first packet goes.
  ASSERT_NO_FATAL_FAILURE(Build());
  m_pOnboard->stallAfterPackets(3);  // the request and two blocks
  InTask([&] {
    ASSERT_EQ(cifXTKitInit(), 0);
    m_tOnboard.fPCICard = 1;
    m_tOnboard.bIrqNumber = 7;
    m_tOnboard.ulDPMSize = 0x10000;
    std::strcpy(m_tOnboard.szName, "PCI-netX");
    m_tOnboard.pbDPM = reinterpret_cast<uint8_t*>(m_board->windowBase(0x15CF, 0, 0));
    m_tOnboard.pvOSDependent = &m_tOnboard;
    // The wait for the chip's answer is what runs out, hence the get time-out and not an error
    // from putting a packet.
    EXPECT_EQ(cifXTKitAddDevice(&m_tOnboard), CIFX_DEV_GET_TIMEOUT);
    ASSERT_EQ(xDriverOpen(&m_hDriver), 0);
  });
  EXPECT_EQ(m_pOnboard->cookie(), "BOOT");
  // The count shows that the chip stopped where it was told to and took nothing more.
  EXPECT_EQ(m_pOnboard->packetsTaken(), 3u);

  // The running firmware with a module: a cut module transfer leaves it
  // as it was, and the next transfer starts afresh.
  TearDown();
  // The second half needs a chip that is not stalled and has no half-loaded firmware.
  SetUp();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  // Kept to show that the failed transfer to channel 1 does not disturb the block of channel 0.
  const std::vector<uint8_t> block0 = Block(m_pOnboard, 0);
  m_pOnboard->stallAfterPackets(2);
  EXPECT_EQ(Module("PCI-netX", "dpm_xc2.nxo", 1), CIFX_DEV_GET_TIMEOUT);
  // The stall has to be lifted first, or the repeated transfer would time out as well.
  m_pOnboard->setStalled(false);
  EXPECT_EQ(m_pOnboard->moduleOn(0), "dpm_xc0.nxo");
  EXPECT_EQ(m_pOnboard->moduleOn(1), "");
  EXPECT_EQ(Block(m_pOnboard, 0), block0);
  // A first byte of 0 marks a channel without a module; with one running it reads 5.
  EXPECT_EQ(Block(m_pOnboard, 1)[0], 0);
  // The same file goes to the same channel again, so the broken transfer must not have left the
  // channel taken.
  EXPECT_EQ(Module("PCI-netX", "dpm_xc2.nxo", 1), 0);
  EXPECT_EQ(m_pOnboard->moduleOn(1), "dpm_xc2.nxo");
}

TEST_F(NetXCard, WithoutTheOnboardFunctionTheXqNeStillAnswers) {
  // The fitting is written before the start, so the board comes up without the on-board netX.
  Fitting("[Onboard]\nPresent = 0\n[Right]\nModule = XQ-NE\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  // A window base of 0 means that the board has no such PCI function.
  EXPECT_EQ(m_board->windowBase(0x15CF, 0, 0), 0u);
  EXPECT_EQ(g_pNetXDrv, nullptr);
  EXPECT_EQ(m_pOnboard, nullptr);
  EXPECT_EQ(m_lAddRight, 0);
  EXPECT_EQ(m_pRight->cookie(), "netX");
  // The XQ-NE must work in full without the on-board driver object, module download included.
  EXPECT_EQ(Module("XQ-NE_R", "ecs.nxo", 0), 0);
}

TEST_F(NetXCard, BoardsAreNumberedInTheOrderAdded) {
  Fitting("[Left]\nModule = XQ-NE\n[Right]\nModule = XQ-NE\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  DEVICEINSTANCE tLeft = {};
  tLeft.ulDPMSize = 0x4000;
  std::strcpy(tLeft.szName, "XQ-NE_L");
  std::strcpy(tLeft.szAlias, "XQ-NE-left");
  // Both XQ-NE modules share one PCI window; the left one's memory begins kLeftSlotOffset into it.
  tLeft.pbDPM = reinterpret_cast<uint8_t*>(m_board->windowBase(0x10EE, 0x0302, 0) + SimNetX::kLeftSlotOffset);
  tLeft.pvOSDependent = &tLeft;
  InTask([&] {
    EXPECT_EQ(cifXTKitAddDevice(&tLeft), 0);
    // The record is already in the list. The loop below shows that the refused call does not
    // disturb the numbering.
    EXPECT_EQ(cifXTKitAddDevice(&tLeft), CIFX_INVALID_PARAMETER);  // once only
    // The left module comes last because it was added last; the slot plays no part in the number.
    const char* const kNames[] = {"PCI-netX", "XQ-NE_R", "XQ-NE_L"};
    for (uint32_t i = 0; i < 3; i++) {
      BOARD_INFORMATION t = {};
      ASSERT_EQ(xDriverEnumBoards(m_hDriver, i, sizeof t, &t), 0);
      EXPECT_STREQ(t.abBoardName, kNames[i]);
      EXPECT_EQ(t.ulBoardID, i);
    }
  });
  EXPECT_EQ(m_board->chip<SimNetX>("netX XQ-NE left")->cookie(), "netX");
  EXPECT_EQ(Module("XQ-NE_L", "pns.nxo", 0), 0);
  // The two modules share a window, so this makes sure the download for the left one did not land
  // on the right one.
  EXPECT_EQ(m_pRight->moduleOn(0), "");
}

// Each step on the state the ones before left.
struct ModuleStep {
  const char* board;
  const char* file;
  // Counted from 0, while the file names count from xc0 in their own way: dpm_xc2.nxo is accepted
  // on channel 1 and refused on channel 0.
  uint32_t channel;
  int32_t result;
  const char* onChannel0;  // the module channel 0 of that board runs after the step
};

TEST_F(NetXCard, ModulesRunOneAChannelOnTheChannelTheyName) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The order matters. The second step meets the module the first one started and gets "already
  // running"; the third brings another file to the same channel and gets "channel taken".
  const ModuleStep kSteps[] = {
      {"PCI-netX", "dpm_xc0.nxo", 0, 0, "dpm_xc0.nxo"},
      {"PCI-netX", "dpm_xc0.nxo", 0, CIFX_DEV_MODULE_ALREADY_RUNNING, "dpm_xc0.nxo"},
      {"PCI-netX", "dps_xc0.nxo", 0, CIFX_DEV_CHANNEL_TAKEN, "dpm_xc0.nxo"},
      {"PCI-netX", "dpm_xc2.nxo", 0, CIFX_INVALID_CHANNEL, "dpm_xc0.nxo"},
      {"PCI-netX", "cifXrcX.nxf", 1, CIFX_FILE_TYPE_INVALID, "dpm_xc0.nxo"},
      {"PCI-netX", "ecs.nxo", 2, CIFX_INVALID_CHANNEL, "dpm_xc0.nxo"},
      {"pci-NETX", "com_xc2.nxo", 1, 0, "dpm_xc0.nxo"},  // board names are case-insensitive
      {"XQ-NE_R", "ecs.nxo", 0, 0, "ecs.nxo"},
      {"XQ-NE_R", "dpm_xc2.nxo", 1, CIFX_INVALID_CHANNEL, "ecs.nxo"},
      {"XQ-NE_L", "ecs.nxo", 0, CIFX_INVALID_BOARD, nullptr},
  };
  std::vector<uint8_t> block0;
  for (const ModuleStep& s : kSteps) {
    SCOPED_TRACE(std::string(s.board) + " " + s.file);
    // Taken anew before each step, because a refused step must leave the on-board block exactly as
    // it was.
    const std::vector<uint8_t> before = Block(m_pOnboard, 0);
    EXPECT_EQ(Module(s.board, s.file, s.channel), s.result);
    // Every other name counts as the on-board chip, also "XQ-NE_L", which is not fitted here. A
    // download to that unknown board must therefore leave the on-board block unchanged.
    SimNetX* chip = std::string(s.board) == "XQ-NE_R" ? m_pRight : m_pOnboard;
    // A null expectation means that the named board does not exist, so there is no channel to look
    // at.
    if (s.onChannel0 != nullptr) { EXPECT_EQ(chip->moduleOn(0), s.onChannel0); }
    if (s.result != 0 && chip == m_pOnboard) { EXPECT_EQ(Block(m_pOnboard, 0), before); }
  }
  // Block 0 describes the module from its image's header.
  const std::vector<uint8_t> b = Block(m_pOnboard, 0);
  EXPECT_EQ(b[0], 5);
  // The field is 16 bits with the low byte first: 2 in byte 8 and 0 in byte 9 give 2.
  EXPECT_EQ(b[8] | (b[9] << 8), 2);  // communication class: master
  EXPECT_EQ(b[10] | (b[11] << 8), 3);  // protocol class
  EXPECT_EQ(Block(m_pOnboard, 1)[0], 5);
  EXPECT_EQ(Block(m_pRight, 0)[10], 5);
  InTask([&] {
    CHANNEL_INFORMATION c = {};
    ASSERT_EQ(xDriverEnumChannels(m_hDriver, 0, 0, sizeof c, &c), 0);
    // The name is cut at bFWNameLength rather than at a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.abFWName), c.bFWNameLength), "PROFIBUS DP Master");
    EXPECT_EQ(c.usFWMajor, 2);
    EXPECT_EQ(c.usFWMinor, 6);
    EXPECT_EQ(c.usFWBuild, 3);
    EXPECT_EQ(c.usFWYear, 2011);
    EXPECT_STREQ(c.abBoardName, "PCI-netX");
  });
}

// What the progress callback has seen of one download; the test hands it over as the callback's
// user pointer.
struct Progress {
  int iCalls = 0;
  uint32_t ulLast = 0, ulMax = 0;
  int iFinished = 0;
};
// Checks on each call that the step never goes back and that no error is reported, and keeps the
// last values for the test to compare with the file's size.
void OnProgress(uint32_t ulStep, uint32_t ulMaxStep, void* pvUser, int8_t bFinished, int32_t lError) {
  auto* p = static_cast<Progress*>(pvUser);
  p->iCalls++;
  EXPECT_GE(ulStep, p->ulLast);
  p->ulLast = ulStep;
  p->ulMax = ulMaxStep;
  if (bFinished != 0) p->iFinished++;
  EXPECT_EQ(lError, 0);
}

TEST_F(NetXCard, ADownloadReportsItsProgressToTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<uint8_t> b = Load(Firmware("nx100eis.nxo"));
  Progress tProgress;
  InTask([&] {
    CIFXHANDLE hSys = nullptr;
    ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>("XQ-NE_R"), &hSys), 0);
    EXPECT_EQ(xSysdeviceDownload(hSys, 0, DOWNLOAD_MODE_MODULE, const_cast<char*>("nx100eis.nxo"), b.data(),
                                 static_cast<uint32_t>(b.size()), &OnProgress, nullptr, &tProgress),
              0);
    xSysdeviceClose(hSys);
  });
  // 4224 bytes are four full blocks of 1024 and a rest of 128, so a report for each block gives at
  // least four calls.
  EXPECT_GE(tProgress.iCalls, 4);  // 4224 bytes in blocks of at most 1 KiB
  EXPECT_EQ(tProgress.ulLast, b.size());
  EXPECT_EQ(tProgress.ulMax, b.size());
  // The end must be reported exactly once, or a caller waiting for it would act twice or never.
  EXPECT_EQ(tProgress.iFinished, 1);
  EXPECT_EQ(m_pRight->moduleOn(0), "nx100eis.nxo");
}

TEST_F(NetXCard, ASystemResetRestartsTheBaseFirmwareWithoutItsModules) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  InTask([&] {
    CIFXHANDLE hSys = nullptr;
    ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>("PCI-netX"), &hSys), 0);
    EXPECT_EQ(xSysdeviceReset(hSys, 1000), 0);
    xSysdeviceClose(hSys);
  });
  EXPECT_EQ(m_pOnboard->cookie(), "netX");
  EXPECT_EQ(m_pOnboard->moduleOn(0), "");
  EXPECT_EQ(Block(m_pOnboard, 0)[0], 0);
  // Another module now fits channel 0; had the old one survived the reset, this would be refused
  // as a taken channel.
  EXPECT_EQ(Module("PCI-netX", "dps_xc0.nxo", 0), 0);
}

TEST_F(NetXCard, SystemPacketsFilesAndTheMemoryPointer) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Module("PCI-netX", "dpm_xc0.nxo", 0), 0);
  InTask([&] {
    CIFXHANDLE hSys = nullptr;
    ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>("PCI-netX"), &hSys), 0);
    // Both start at 9, a value neither should have afterwards, so the checks prove that the call
    // wrote them.
    uint32_t ulRecv = 9, ulSend = 9;
    ASSERT_EQ(xSysdeviceGetMBXState(hSys, &ulRecv, &ulSend), 0);
    EXPECT_EQ(ulRecv, 0u);
    // Nothing waits to be fetched, and the send mailbox is free for one packet.
    EXPECT_EQ(ulSend, 1u);

    CIFX_PACKET t = {};
    // An answer carries the request's command plus one, here 0x1EBD. The first data byte names the
    // zone asked for.
    t.tHeader.ulCmd = 0x1EBC;
    t.tHeader.ulLen = 4;
    t.tHeader.ulId = 77;
    t.abData[0] = 1;
    ASSERT_EQ(xSysdevicePutPacket(hSys, &t, 10), 0);
    // The same packet is used for the answer, so it is cleared to keep the request's values from
    // passing the checks.
    std::memset(&t, 0, sizeof t);
    ASSERT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 10), 0);
    EXPECT_EQ(t.tHeader.ulCmd, 0x1EBDu);
    EXPECT_EQ(t.tHeader.ulState, 0u);
    // The id comes back unchanged, which lets a caller match an answer to its request.
    EXPECT_EQ(t.tHeader.ulId, 77u);
    const std::vector<uint8_t> zone = m_pOnboard->securityZone(1);
    // This has to stop the test on a mismatch, since the next line reads as many bytes as the zone
    // has.
    ASSERT_EQ(t.tHeader.ulLen, zone.size());
    EXPECT_EQ(std::vector<uint8_t>(t.abData, t.abData + zone.size()), zone);

    // A zone the card does not have, and an unknown command: answered
    // with an error state.
    std::memset(&t, 0, sizeof t);
    t.tHeader.ulCmd = 0x1EBC;
    t.tHeader.ulLen = 4;
    t.abData[0] = 4;
    ASSERT_EQ(xSysdevicePutPacket(hSys, &t, 10), 0);
    ASSERT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 10), 0);
    EXPECT_EQ(t.tHeader.ulCmd, 0x1EBDu);
    EXPECT_NE(t.tHeader.ulState, 0u);
    EXPECT_EQ(t.tHeader.ulLen, 0u);
    std::memset(&t, 0, sizeof t);
    t.tHeader.ulCmd = 0x4242;
    ASSERT_EQ(xSysdevicePutPacket(hSys, &t, 10), 0);
    ASSERT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 10), 0);
    // Even an unknown command is answered by the same rule, 0x4242 by 0x4243; only the state tells
    // that it failed.
    EXPECT_EQ(t.tHeader.ulCmd, 0x4243u);
    EXPECT_NE(t.tHeader.ulState, 0u);
    // Each answer has been fetched by now. With no time to wait the result is "no packet" and not
    // a time-out.
    EXPECT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 0), CIFX_DEV_GET_NO_PACKET);

    // The files the card holds: the base firmware and each channel's
    // module, read back as they were written.
    CIFX_DIRECTORYENTRY e = {};
    ASSERT_EQ(xSysdeviceFindFirstFile(hSys, 0, &e, nullptr, nullptr), 0);
    EXPECT_STREQ(e.szFilename, "dpm_xc0.nxo");
    EXPECT_EQ(xSysdeviceFindNextFile(hSys, 0, &e, nullptr, nullptr), CIFX_NO_MORE_ENTRIES);
    // The base firmware belongs to no communication channel and is listed under the system device
    // instead.
    ASSERT_EQ(xSysdeviceFindFirstFile(hSys, CIFX_SYSTEM_DEVICE, &e, nullptr, nullptr), 0);
    EXPECT_STREQ(e.szFilename, "cifXrcX.nxf");
    EXPECT_EQ(xSysdeviceFindFirstFile(hSys, 1, &e, nullptr, nullptr), CIFX_NO_MORE_ENTRIES);
    const std::vector<uint8_t> card = Load(Firmware("dpm_xc0.nxo"));
    // The 16 extra bytes of 0xEE show whether an upload writes past the file's end.
    std::vector<uint8_t> up(card.size() + 16, 0xEE);
    // One byte too few: the call must refuse, leave the buffer alone and put the needed size here.
    // The next upload passes that size on and succeeds.
    uint32_t ulSize = static_cast<uint32_t>(card.size()) - 1;
    EXPECT_EQ(xSysdeviceUpload(hSys, 0, DOWNLOAD_MODE_MODULE, const_cast<char*>("DPM_XC0.NXO"), up.data(), &ulSize,
                               nullptr, nullptr, nullptr),
              CIFX_BUFFER_TOO_SHORT);
    EXPECT_EQ(ulSize, card.size());
    EXPECT_EQ(up[0], 0xEE);
    ASSERT_EQ(xSysdeviceUpload(hSys, 0, DOWNLOAD_MODE_MODULE, const_cast<char*>("dpm_xc0.nxo"), up.data(), &ulSize,
                               nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(std::vector<uint8_t>(up.begin(), up.begin() + ulSize), card);
    EXPECT_EQ(up[ulSize], 0xEE);

    // The memory pointer: the window and a channel's place in it.
    uint32_t ulId = 0, ulMem = 0, ulStart = 0, ulChSize = 0;
    void* pvDpm = nullptr;
    // The record mostly holds pointers, so the call delivers its results into the locals above;
    // the 0 is the channel.
    MEMORY_INFORMATION m = {&ulId, &pvDpm, &ulMem, 0, &ulStart, &ulChSize};
    ASSERT_EQ(xDriverMemoryPointer(m_hDriver, 0, CIFX_MEM_PTR_OPEN, &m), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pvDpm), m_board->windowBase(0x15CF, 0, 0));
    EXPECT_EQ(ulMem, 65536u);
    uint32_t ulExpStart = 0, ulExpSize = 0;
    // The expected place comes from the simulated chip itself, so no layout is written down here.
    m_pOnboard->channelArea(0, &ulExpStart, &ulExpSize);
    EXPECT_EQ(ulStart, ulExpStart);
    EXPECT_EQ(ulChSize, ulExpSize);
    EXPECT_NE(ulId, 0u);
    // The refused close leaves the mapping open, which is why the right board can still close it
    // on the next line.
    EXPECT_EQ(xDriverMemoryPointer(m_hDriver, 1, CIFX_MEM_PTR_CLOSE, &m), CIFX_INVALID_HANDLE);  // another board's
    EXPECT_EQ(xDriverMemoryPointer(m_hDriver, 0, CIFX_MEM_PTR_CLOSE, &m), 0);
    EXPECT_EQ(xDriverMemoryPointer(m_hDriver, 0, CIFX_MEM_PTR_CLOSE, &m), CIFX_INVALID_HANDLE);
    // The on-board netX has channels 0 and 1, so 2 is the first that does not exist.
    m.ulChannel = 2;
    EXPECT_EQ(xDriverMemoryPointer(m_hDriver, 0, CIFX_MEM_PTR_OPEN, &m), CIFX_INVALID_CHANNEL);
    xSysdeviceClose(hSys);
  });
}

TEST_F(NetXCard, AStalledCardTimesOutAfterTheGivenMilliseconds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const char* board : {"PCI-netX", "XQ-NE_R"}) {
    SCOPED_TRACE(board);
    // The value 1 stalls the on-board chip and 2 the XQ-NE, so just the board under test stops
    // answering.
    g_ulSimNetXStall = std::string(board) == "PCI-netX" ? 1u : 2u;
    InTask([&] {
      CIFXHANDLE hSys = nullptr;
      ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>(board), &hSys), 0);
      CIFX_PACKET t = {};
      t.tHeader.ulCmd = 0x1EBC;
      t.tHeader.ulLen = 4;
      t.abData[0] = 1;
      // Putting still works on a stalled card, because the mailbox is empty; only the answer fails
      // to come.
      ASSERT_EQ(xSysdevicePutPacket(hSys, &t, 10), 0);
      const ULONG ulStart = tickGet();
      EXPECT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 10), CIFX_DEV_GET_TIMEOUT);
      const ULONG ulTicks = tickGet() - ulStart;
      // The wait must not end early, and may run over by two ticks at most.
      EXPECT_GE(ulTicks, 10u);
      EXPECT_LE(ulTicks, 12u);
      // The mailbox is still full: a second put cannot go.
      EXPECT_EQ(xSysdevicePutPacket(hSys, &t, 0), CIFX_DEV_MAILBOX_FULL);
      // Cleared here so that the pending request is answered, and so that the next board starts
      // without a stall.
      g_ulSimNetXStall = 0;
      ASSERT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 10), 0);  // the answer comes once it runs again
      EXPECT_EQ(t.tHeader.ulCmd, 0x1EBDu);
      xSysdeviceClose(hSys);
    });
  }
}

TEST_F(NetXCard, TheOnboardChipsAnswerWakesTheWaiterTheXqNeIsPolled) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* board;
    SimNetX* chip;
    bool interrupts;
  };
  const Case kCases[] = {{"PCI-netX", m_pOnboard, true}, {"XQ-NE_R", m_pRight, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.board);
    // The start has already raised interrupts on the on-board chip, so only a rise above this
    // count says anything about the exchange.
    const uint64_t ulIrqs = c.chip->interruptsRaised();
    // Sleeps are how polling shows: zeroed here, the counter covers this one exchange.
    s_iSleeps = 0;
    InTask([&] {
      CIFXHANDLE hSys = nullptr;
      ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>(c.board), &hSys), 0);
      CIFX_PACKET t = {};
      t.tHeader.ulCmd = 0x1EBC;
      t.tHeader.ulLen = 4;
      t.abData[0] = 2;
      ASSERT_EQ(xSysdevicePutPacket(hSys, &t, 10), 0);
      ASSERT_EQ(xSysdeviceGetPacket(hSys, sizeof t, &t, 100), 0);
      EXPECT_EQ(t.tHeader.ulCmd, 0x1EBDu);
      xSysdeviceClose(hSys);
    });
    if (c.interrupts) {
      EXPECT_EQ(c.chip->irq(), 7);
      EXPECT_GT(c.chip->interruptsRaised(), ulIrqs);
      // No sleep at all means that the waiter was woken by the interrupt and did not poll.
      EXPECT_EQ(s_iSleeps.load(), 0);
    } else {
      // Compared with 0 and not with the earlier count: the XQ-NE must not have raised an
      // interrupt during its start either.
      EXPECT_EQ(c.chip->interruptsRaised(), 0u);
      EXPECT_GT(s_iSleeps.load(), 0);
    }
  }
}

TEST_F(NetXCard, HandlesPointersAndLengthsFromOutsideAreCheckedBeforeUse) {
  ASSERT_NO_FATAL_FAILURE(Start());
  InTask([&] {
    CIFXHANDLE hSys = nullptr;
    ASSERT_EQ(xSysdeviceOpen(m_hDriver, const_cast<char*>("PCI-netX"), &hSys), 0);
    CIFX_PACKET t = {};
    // A number made up here, 0x5359001F, which does not come from any open call.
    auto* const hForged = reinterpret_cast<CIFXHANDLE>(static_cast<uintptr_t>(0x53590000u | 31));
    int iLocal = 0;
    // A valid address that is no handle. The check of iLocal after the loop shows that nothing was
    // written through it.
    auto* const hStack = reinterpret_cast<CIFXHANDLE>(&iLocal);
    // The last entry is a real handle of the wrong kind: a driver handle where a system device
    // handle is needed.
    for (CIFXHANDLE h : {hForged, hStack, static_cast<CIFXHANDLE>(nullptr), m_hDriver}) {
      EXPECT_EQ(xSysdevicePutPacket(h, &t, 0), CIFX_INVALID_HANDLE);
      EXPECT_EQ(xSysdeviceGetPacket(h, sizeof t, &t, 0), CIFX_INVALID_HANDLE);
      EXPECT_EQ(xSysdeviceClose(h), CIFX_INVALID_HANDLE);
    }
    EXPECT_EQ(iLocal, 0);
    BOARD_INFORMATION b = {};
    // The same mix-up the other way round, a system device handle given as the driver.
    EXPECT_EQ(xDriverEnumBoards(hSys, 0, sizeof b, &b), CIFX_INVALID_HANDLE);
    // One byte less than the structure is refused outright and not filled in part.
    EXPECT_EQ(xDriverEnumBoards(m_hDriver, 0, sizeof b - 1, &b), CIFX_INVALID_BUFFERSIZE);
    EXPECT_EQ(xDriverEnumBoards(m_hDriver, 0, sizeof b, nullptr), CIFX_INVALID_POINTER);
    EXPECT_EQ(xSysdevicePutPacket(hSys, nullptr, 0), CIFX_INVALID_POINTER);
    // The open fails with hSys as its target, yet hSys must keep its value, since the calls below
    // go on using it.
    EXPECT_EQ(xSysdeviceOpen(m_hDriver, nullptr, &hSys), CIFX_INVALID_POINTER);
    char acLong[40];
    std::memset(acLong, 'X', sizeof acLong);
    // The name is 39 letters long and properly ended; it has to come out as an unknown board.
    acLong[39] = '\0';
    CIFXHANDLE hOther = nullptr;
    EXPECT_EQ(xSysdeviceOpen(m_hDriver, acLong, &hOther), CIFX_INVALID_BOARD);

    // A length past the packet's data is refused before the mailbox.
    const uint64_t ulTaken = m_pOnboard->packetsTaken();
    t.tHeader.ulCmd = 0x1EBC;
    t.tHeader.ulLen = CIFX_MAX_DATA_SIZE + 1;
    EXPECT_EQ(xSysdevicePutPacket(hSys, &t, 10), CIFX_INVALID_BUFFERSIZE);
    // The buffer could not even take the header, so this is refused before anything is fetched.
    EXPECT_EQ(xSysdeviceGetPacket(hSys, sizeof(CIFX_PACKET_HEADER) - 1, &t, 10), CIFX_INVALID_BUFFERSIZE);
    // An answer longer than the caller's buffer fills only the buffer.
    t.tHeader.ulLen = 4;
    t.abData[0] = 3;
    // The command is still 0x1EBC from the refused put above; only the length and the zone were
    // changed.
    ASSERT_EQ(xSysdevicePutPacket(hSys, &t, 10), 0);
    // Room for the header, 8 data bytes and 4 guard bytes; the call is told of all but the guard.
    std::vector<uint8_t> small(sizeof(CIFX_PACKET_HEADER) + 8 + 4, 0xEE);
    EXPECT_EQ(xSysdeviceGetPacket(hSys, static_cast<uint32_t>(small.size() - 4),
                                  reinterpret_cast<CIFX_PACKET*>(small.data()), 100),
              CIFX_BUFFER_TOO_SHORT);
    for (size_t i = small.size() - 4; i < small.size(); i++) EXPECT_EQ(small[i], 0xEE) << i;
    // Exactly one more than before: the put with the excessive length never got to the chip.
    EXPECT_EQ(m_pOnboard->packetsTaken(), ulTaken + 1);

    // A file larger than the card's module memory: refused before a
    // packet goes.
    std::vector<uint8_t> big((1u << 20) + 1, 0);
    // The size is 1048577, one byte over 1 MiB. The result names the size, so it is checked before
    // the content, which is no module either.
    EXPECT_EQ(xSysdeviceDownload(hSys, 0, DOWNLOAD_MODE_MODULE, const_cast<char*>("big.nxo"), big.data(),
                                 static_cast<uint32_t>(big.size()), nullptr, nullptr, nullptr),
              CIFX_FILE_LOAD_INSUFF_MEM);
    char acName[20];
    std::memset(acName, 'n', sizeof acName);
    acName[19] = '\0';
    // Only 200 bytes are offered this time, so the size cannot be the reason; the 19-letter name
    // is.
    EXPECT_EQ(xSysdeviceDownload(hSys, 0, DOWNLOAD_MODE_MODULE, acName, big.data(), 200, nullptr, nullptr, nullptr),
              CIFX_FILE_NAME_INVALID);
    EXPECT_EQ(xSysdeviceDownload(hSys, 0, DOWNLOAD_MODE_FIRMWARE, const_cast<char*>("x.nxf"), big.data(), 200,
                                 nullptr, nullptr, nullptr),
              CIFX_INVALID_PARAMETER);
    // Still the same count: none of the three refused downloads sent a packet.
    EXPECT_EQ(m_pOnboard->packetsTaken(), ulTaken + 1);

    // Closed handles are not taken again.
    ASSERT_EQ(xSysdeviceClose(hSys), 0);
    EXPECT_EQ(xSysdeviceClose(hSys), CIFX_INVALID_HANDLE);
    CIFXHANDLE hDrv = nullptr;
    ASSERT_EQ(xDriverOpen(&hDrv), 0);
    ASSERT_EQ(xDriverClose(hDrv), 0);
    // Closing one driver handle ends that handle, and a call with it is refused like one with a
    // forged value.
    EXPECT_EQ(xDriverEnumBoards(hDrv, 0, sizeof b, &b), CIFX_INVALID_HANDLE);
    EXPECT_EQ(xDriverOpen(nullptr), CIFX_INVALID_POINTER);
  });
}

// Runs without the fixture, so no board is built and the toolkit is not initialised in this test.
TEST(NetXToolkit, ErrorTextsAndCallsBeforeTheStart) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // The codes are written as numbers so that their values are checked along with the texts. They
  // have the top bit set, hence the cast to a signed type.
  const Case kCases[] = {
      {static_cast<int32_t>(0x800A0003u), "No channel with the given index available"},
      {static_cast<int32_t>(0x800A0012u), "Given buffer is too short"},
      {static_cast<int32_t>(0x800C0011u), "Device not ready"},
      {static_cast<int32_t>(0x800C0016u), "Send mailbox is full"},
      {static_cast<int32_t>(0x800C0019u), "No packet available"},
      {static_cast<int32_t>(0x800C0041u), "Module already exists"},
  };
  char ac[64];
  for (const Case& c : kCases) {
    EXPECT_EQ(xDriverGetErrorDescription(c.code, ac, sizeof ac), 0);
    EXPECT_STREQ(ac, c.text);
  }
  // An unknown code fails but still fills the buffer, with the code as eight hex digits, so a
  // caller can print it either way.
  EXPECT_EQ(xDriverGetErrorDescription(0x12345, ac, sizeof ac), CIFX_FUNCTION_FAILED);
  EXPECT_STREQ(ac, "Unknown error 0x00012345");
  char acShort[8];
  std::memset(acShort, 'x', sizeof acShort);
  // A length of 4 leaves room for three letters and the terminator. The text is cut without an
  // error, and the byte after it stays as it was.
  EXPECT_EQ(xDriverGetErrorDescription(static_cast<int32_t>(0x800C0041u), acShort, 4), 0);
  EXPECT_STREQ(acShort, "Mod");
  EXPECT_EQ(acShort[4], 'x');
  EXPECT_EQ(xDriverGetErrorDescription(0, nullptr, 10), CIFX_INVALID_POINTER);

  CIFXHANDLE h = nullptr;
  // Depends on no earlier test having left the toolkit initialised.
  EXPECT_EQ(xDriverOpen(&h), CIFX_DRV_NOT_INITIALIZED);
  DEVICEINSTANCE t = {};
  // The record is empty, yet the answer is "not initialised": that is checked before the record's
  // contents.
  EXPECT_EQ(cifXTKitAddDevice(&t), CIFX_DRV_NOT_INITIALIZED);
}

}  // namespace
