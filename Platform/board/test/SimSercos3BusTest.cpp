// The Sercos III bus behind the board's master core: topologies and what
// the core's registers show of them, breaks and repairs, lost telegrams,
// hot plug, IP frames along the cable, the card's description file and
// the capture. Phases 0 to 2 are programmed by hand on the core.
#include "SimSercos3Bus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "Board.h"
#include "SimSercos3Layouts.h"
#include "card.h"
#include "kernelHost.h"
#include "regAccess.h"
#include "sysLib.h"

namespace {

using Core = SimSercos3Core;
using Bus = SimSercos3Bus;
using Slave = SimSercos3Slave;
using Frame = std::vector<uint8_t>;

constexpr uint32_t kCore = 0x10000;
constexpr uint32_t kP2Rx = 2560;  // P2's receive images


class SercosBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/serc3-bus-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_card = tmpl;
    ASSERT_EQ(mkdir((m_card + "/SIM").c_str(), 0755), 0);
    ASSERT_TRUE(host::cardSetRoot(m_card.c_str()));
    m_nvram = m_card + "/nvram";
    m_rate = sysClkRateGet();
    ASSERT_EQ(sysClkRateSet(4000), 0);
  }
  void TearDown() override {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    sysClkRateSet(m_rate);
    std::system(("rm -rf " + m_card).c_str());
  }
  void writeIni(const std::string& text) {
    std::ofstream f(m_card + "/SIM/SERCOS3.INI");
    f << text;
  }
  // Builds the board on the test's card; returns what it printed.
  std::string build(const std::string& ini) {
    if (m_board) {
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    if (!ini.empty()) writeIni(ini);
    ::testing::internal::CaptureStdout();
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(m_board, nullptr);
    if (!m_board) return printed;
    m_core = m_board->chip<Core>("Sercos III master core");
    m_bus = m_board->chip<Bus>("Sercos III bus");
    EXPECT_NE(m_core, nullptr);
    EXPECT_NE(m_bus, nullptr);
    m_bar1 = m_board->windowBase(0x10EE, 0x0302, 1);
    return printed;
  }
  RegWindow core() const { return RegWindow(m_bar1 + kCore); }
  uint8_t* tx() const { return reinterpret_cast<uint8_t*>(m_bar1 + kCore + Core::kTxRam); }
  uint8_t* rx() const { return reinterpret_cast<uint8_t*>(m_bar1 + kCore + Core::kRxRam); }
  static uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
  static void putWord(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
  }
  void cycleOf1ms() {
    RegWindow c = core();
    c.write32(Core::kEvents + 0, 0 | 63u << 26);
    c.write32(Core::kEvents + 4, 302660 | 8u << 26);
    c.write32(Core::kEvents + 8, 999900 | 62u << 26);
  }
  // Phase 0 by hand: MDT0 of 40 bytes, AT0 of 1024 per port; P2's AT0
  // starts counting at p2Slot (bit 15 marks the S channel).
  void startCp0(uint16_t p2Slot = 1) {
    RegWindow c = core();
    serc3test::layoutCp0(c, tx(), kP2Rx, p2Slot);
    std::memset(rx(), 0, 2 * kP2Rx);
    cycleOf1ms();
    c.write32(Core::kPhase, 0);
    c.write32(Core::kPortControl, 3 | Core::kPcDescriptorUnit | Core::kPcDescriptorUnit2);
    c.write32(Core::kTimerControl, Core::kTcRun);
  }
  // Phases 1 and 2: two MDTs and two ATs of 1280 bytes, service channel
  // first; C-DEV at transmit 1536 + 4p, S-DEV at receive 1536 + 4p.
  void layoutCp1() {
    RegWindow c = core();
    for (int i = 0; i < 16; ++i) c.write32(Core::kTxDescriptors + 4 * i, 0);
    serc3test::layoutCp1(c, kP2Rx);
    std::memset(tx(), 0, 2560);
    std::memset(rx(), 0, 2 * kP2Rx);
  }
  void cycles(unsigned n) { host::vclockAdvance(4 * n); }
  uint32_t status(int port) { return core().read32(port == 1 ? Core::kTelegramStatus1 : Core::kTelegramStatus2); }
  void clearStatus() {
    core().write32(Core::kTelegramStatus1, 0x1D11);
    core().write32(Core::kTelegramStatus2, 0x1D11);
  }
  // Of the next n cycles, those without AT0 on P1 and on P2.
  std::pair<unsigned, unsigned> cyclesWithoutAt0(int n) {
    std::pair<unsigned, unsigned> without{0, 0};
    for (int i = 0; i < n; ++i) {
      clearStatus();
      cycles(1);
      if (!(status(1) & Core::kTsAt0)) ++without.first;
      if (!(status(2) & Core::kTsAt0)) ++without.second;
    }
    return without;
  }
  std::vector<uint16_t> image(uint32_t at, size_t words) {
    std::vector<uint16_t> v;
    for (size_t i = 0; i < words; ++i) v.push_back(word(rx() + at + 2 * i));
    return v;
  }
  uint16_t sDev(int port, unsigned pos) { return word(rx() + (port == 2 ? kP2Rx : 0) + 1536 + 4 * pos); }
  // One service-channel step (phases 1 and 2) to the slave at a position;
  // the AT's status and data words into out. False when it never answers.
  bool svcStep(unsigned pos, uint16_t control, uint32_t data, uint16_t (&out)[3]) {
    uint8_t* mdt = tx() + 6 * pos;
    const uint8_t* at = rx() + 6 * pos;
    const uint16_t hs = (word(mdt) & Slave::kSvcHandshake) ^ Slave::kSvcHandshake;
    putWord(mdt + 2, static_cast<uint16_t>(data));
    putWord(mdt + 4, static_cast<uint16_t>(data >> 16));
    putWord(mdt, static_cast<uint16_t>(control | hs));
    for (int i = 0; i < 20; ++i) {
      cycles(1);
      const uint16_t st = word(at);
      if ((st & Slave::kSvcHandshake) == hs && !(st & Slave::kSvcBusy)) {
        for (int w = 0; w < 3; ++w) out[w] = word(at + 2 * w);
        return true;
      }
    }
    return false;
  }

  std::string m_card, m_nvram;
  std::unique_ptr<Board> m_board;
  Core* m_core = nullptr;
  Bus* m_bus = nullptr;
  uintptr_t m_bar1 = 0;
  int m_rate = 60;
};

std::string iniOf(const char* topology, std::initializer_list<int> addresses, const char* extra = "") {
  std::ostringstream s;
  s << "[Bus]\nTopology=" << topology << "\n" << extra;
  int n = 0;
  for (int a : addresses) s << "[Slave" << ++n << "]\nAddress=" << a << "\nKind=Drive\n";
  return s.str();
}

struct TopologyCase {
  const char* name;
  std::string ini;
  uint16_t p2Slot;
  std::vector<uint16_t> p1, p2;  // AT0 images from word 0
  uint32_t status1, status2;     // bits 4, 8 and 9
  uint32_t links;                // port control bits 16..19
};

TEST_F(SercosBus, TopologiesShowInImagesStatusAndLinks) {
  const TopologyCase cases[] = {
      {"line on P1", iniOf("LineP1", {3, 1, 2}), 1, {7, 3, 1, 2, 0xFFFF}, {0, 0, 0, 0}, 0x110, 0,
       2u << 16 | Core::kPcLink1},
      {"line on P2", iniOf("LineP2", {3, 1, 2}), 1, {0, 0, 0}, {0x8007, 2, 1, 3, 0xFFFF}, 0, 0x310,
       1u << 16 | Core::kPcLink2},
      {"ring", iniOf("Ring", {3, 1, 2}), 1, {4, 3, 1, 2, 0xFFFF}, {0x8004, 2, 1, 3, 0xFFFF}, 0x310, 0x110,
       Core::kPcLink1 | Core::kPcLink2},
      // Two on each side; P2's count continues after P1's (5 / 2 + 1).
      {"double line", iniOf("DoubleLine", {3, 1, 2, 4}, "P2First=Slave3\n"), 3, {5, 3, 1, 0xFFFF},
       {0x8007, 0xFFFF, 0xFFFF, 4, 2, 0xFFFF}, 0x110, 0x310, Core::kPcLink1 | Core::kPcLink2},
  };
  for (const TopologyCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    build(tc.ini);
    ASSERT_NE(m_bus, nullptr);
    host::runInTaskFn([&] {
      startCp0(tc.p2Slot);
      cycles(3);
      EXPECT_EQ(image(0, tc.p1.size()), tc.p1);
      EXPECT_EQ(image(kP2Rx, tc.p2.size()), tc.p2);
      EXPECT_EQ(status(1) & 0x310, tc.status1);
      EXPECT_EQ(status(2) & 0x310, tc.status2);
      EXPECT_EQ(core().read32(Core::kPortControl) & 0xF0000, tc.links);
      core().write32(Core::kTimerControl, 0);
    });
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
  }
}

TEST_F(SercosBus, RingRunTimeIsTheTcntOfTheReturnedTelegram) {
  build(iniOf("Ring", {1, 2, 3}, "SlaveDelay=800\n"));
  host::runInTaskFn([&] {
    startCp0();
    cycles(2);
    // Sent at 2900 ns, three slaves passed at 800 ns each.
    EXPECT_EQ(core().read32(Core::kRingRuntime1), 2900u + 3 * 800);
    EXPECT_EQ(core().read32(Core::kRingRuntime2), 2900u + 3 * 800);
    // A line: out and back through each slave.
    ASSERT_TRUE(m_bus->setCable(3, false));
    cycles(2);
    EXPECT_EQ(core().read32(Core::kRingRuntime1), 2900u + 5 * 800);
    EXPECT_EQ(core().read32(Core::kRingRuntime2), 0u);
    core().write32(Core::kTimerControl, 0);
  });
}

TEST_F(SercosBus, PulledRingCableMakesTwoLinesUntilFastForward) {
  build(iniOf("Ring", {1, 2, 3, 4}));
  host::runInTaskFn([&] {
    startCp0();
    cycles(3);
    EXPECT_EQ(status(1) & Core::kTsAtP2, Core::kTsAtP2);
    layoutCp1();
    for (uint32_t phase : {0x81u, 0x01u, 0x82u, 0x02u}) {
      core().write32(Core::kPhase, phase);
      cycles(2);
    }
    for (unsigned p = 1; p <= 4; ++p) EXPECT_EQ(sDev(1, p) & 0x3D00, 0x100) << p;

    ASSERT_TRUE(m_bus->setCable(2, false));  // between slaves 2 and 3
    std::memset(rx(), 0, 2 * kP2Rx);
    clearStatus();
    cycles(1);
    EXPECT_EQ(status(1) & 0x310, 0x110u);
    EXPECT_EQ(status(2) & 0x310, 0x310u);
    // Each port sees its two slaves; the two line ends loop back.
    EXPECT_EQ(sDev(1, 1) & 0x3D00, 0x100);
    EXPECT_EQ(sDev(1, 2) & 0x3D00, 0x1100);  // loop-back to P1, no link
    EXPECT_EQ(sDev(1, 3), 0);
    EXPECT_EQ(sDev(2, 3) & 0x3D00, 0x2100);  // loop-back to P2, no link
    EXPECT_EQ(sDev(2, 4) & 0x3D00, 0x100);
    EXPECT_EQ(sDev(2, 2), 0);

    ASSERT_TRUE(m_bus->setCable(2, true));
    cycles(2);
    clearStatus();
    cycles(1);
    EXPECT_EQ(status(1) & 0x310, 0x110u);  // still two lines
    EXPECT_EQ(status(2) & 0x310, 0x310u);
    EXPECT_EQ(sDev(1, 2) & 0x3C00, 0x1C00);  // S telegrams at its outer port
    EXPECT_EQ(sDev(2, 3) & 0x3C00, 0x2800);  // P telegrams at its outer port

    // Fast forward: C-DEV bits 12..13 zero with bit 14 toggled.
    putWord(tx() + 1536 + 4 * 2, 0x4000);
    putWord(tx() + 1536 + 4 * 3, 0x4000);
    cycles(3);
    clearStatus();
    cycles(1);
    EXPECT_EQ(status(1) & 0x310, 0x310u);
    EXPECT_EQ(status(2) & 0x310, 0x110u);
    EXPECT_EQ(sDev(1, 2) & 0x7000, 0x4000);
    EXPECT_EQ(sDev(1, 3) & 0x7000, 0x4000);
    core().write32(Core::kTimerControl, 0);
  });
}

TEST_F(SercosBus, DroppedTelegramsMissTheirCycles) {
  build(iniOf("Ring", {1, 2}));
  host::runInTaskFn([&] {
    startCp0();
    cycles(2);
    m_bus->dropTelegrams(1, 3);
    EXPECT_EQ(cyclesWithoutAt0(8), (std::pair<unsigned, unsigned>{3, 0}));
    core().write32(Core::kTimerControl, 0);
  });
}

// The words talo4's shell sets: class-1 bits on the slave of an address,
// set once when they change (a reset on the slave is not undone) and read
// back; lost cycles on both ports, the word consumed.
TEST_F(SercosBus, ShellControlsActOnTheirSlaveOnce) {
  build(iniOf("Ring", {1, 2}));
  host::runInTaskFn([&] {
    startCp0();
    cycles(2);
    g_ulSimSercos3Class1Bits = 5;
    g_ulSimSercos3Class1Address = 2;
    cycles(1);
    EXPECT_EQ(m_bus->slave(1)->idnValue(Slave::S(11)), 5);
    EXPECT_EQ(m_bus->slave(0)->idnValue(Slave::S(11)), 0);
    EXPECT_EQ(g_ulSimSercos3Class1Word, 5u);
    m_bus->slave(1)->setIdnValue(Slave::S(11), 0);  // as S-0-0099 does
    cycles(2);
    EXPECT_EQ(m_bus->slave(1)->idnValue(Slave::S(11)), 0);
    EXPECT_EQ(g_ulSimSercos3Class1Word, 0u);
    g_ulSimSercos3Class1Address = 0;
    g_ulSimSercos3Class1Bits = 0;

    g_ulSimSercos3LoseCycles = 3;
    EXPECT_EQ(cyclesWithoutAt0(8), (std::pair<unsigned, unsigned>{3, 3}));
    EXPECT_EQ(g_ulSimSercos3LoseCycles, 0u);
    core().write32(Core::kTimerControl, 0);
  });
}

// An I/O station from the description with its plugged modules; the
// shell's words set one of its input bytes once and read its outputs back
// every tick; a word naming no station, or a byte it lacks, is printed
// and changes nothing.
TEST_F(SercosBus, IoStationFromTheDescriptionAndItsShellControls) {
  build("[Bus]\nTopology=Ring\n[D]\nAddress=1\nKind=Drive\n"
        "[S]\nAddress=3\nKind=IoStation\nModules=0x0000002200000003, 0x44\nCouplerCode=0x99\n"
        "InputBytes=2\nOutputBytes=4\nModuleAttribute=0x40000\nFirmware=0.54\n");
  ASSERT_EQ(m_bus->slaveCount(), 2u);
  Slave* st = m_bus->slave(1);
  ASSERT_EQ(st->kind(), Slave::Kind::IoStation);
  const Slave::Station got = st->station();
  EXPECT_EQ(got.modules, (std::vector<uint64_t>{0x0000002200000003, 0x44}));
  EXPECT_EQ(got.couplerCode, 0x99u);
  EXPECT_EQ(got.moduleAttribute, Slave::kAttrList1);
  EXPECT_EQ(st->idnValue(Slave::S(1050, 1, 5)), 4 + 2);
  EXPECT_EQ(st->idnValue(Slave::S(1050, 2, 5)), 4 + 4);
  // Firmware 0.54 lists no coupler.
  EXPECT_EQ(st->idnData(Slave::S(1500, 0, 3)).size(), 16u);
  host::runInTaskFn([&] {
    startCp0();
    cycles(1);
    g_ulSimSercos3IoByte = 1;
    g_ulSimSercos3IoValue = 0x1A5;
    g_ulSimSercos3IoAddress = 3;
    cycles(1);
    EXPECT_EQ(g_ulSimSercos3IoAddress, 0u);
    EXPECT_EQ(st->inputBytes(), (std::vector<uint8_t>{0, 0xA5}));
    ::testing::internal::CaptureStdout();
    for (auto [address, byte] : {std::pair<uint32_t, uint32_t>{1, 0}, {9, 0}, {3, 2}}) {
      g_ulSimSercos3IoByte = byte;
      g_ulSimSercos3IoAddress = address;
      cycles(1);
      EXPECT_EQ(g_ulSimSercos3IoAddress, 0u);
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3) << printed;
    EXPECT_NE(printed.find("g_ulSimSercos3IoAddress = 9 (byte 0): no I/O station"), std::string::npos) << printed;
    EXPECT_NE(printed.find("g_ulSimSercos3IoAddress = 3 (byte 2): the station has no such input byte"),
              std::string::npos)
        << printed;
    EXPECT_EQ(st->inputBytes(), (std::vector<uint8_t>{0, 0xA5}));
    EXPECT_EQ(g_ulSimSercos3IoOutWord, 0u);  // nothing written yet
    core().write32(Core::kTimerControl, 0);
  });
  g_ulSimSercos3IoByte = g_ulSimSercos3IoValue = 0;
}

// A safety controller from the description with its safe data sizes; the
// shell's word makes it send one logbook entry once its logbook is on; a
// word naming another kind, no slave, or one whose logbook is off is
// printed and sends nothing.
TEST_F(SercosBus, SafetyControllerFromTheDescriptionAndItsLogbookControl) {
  build("[Bus]\nTopology=Ring\n[D]\nAddress=1\nKind=Drive\n"
        "[W]\nAddress=4\nKind=Safety\nVendorDeviceId=WTQ200\nSafeOut=3\nSafeIn=2\n");
  ASSERT_EQ(m_bus->slaveCount(), 2u);
  Slave* w = m_bus->slave(1);
  ASSERT_EQ(w->kind(), Slave::Kind::Safety);
  EXPECT_EQ(w->idnValue(Slave::S(1500, 0, 130)), 3);
  EXPECT_EQ(w->idnValue(Slave::S(1500, 0, 131)), 2);
  const std::vector<uint8_t> id = w->idnData(Slave::S(1300, 0, 5));
  EXPECT_NE(std::string(id.begin(), id.end()).find("WTQ200"), std::string::npos);
  host::runInTaskFn([&] {
    startCp0();
    cycles(1);
    ::testing::internal::CaptureStdout();
    for (uint32_t a : {4u, 1u, 9u}) {
      g_ulSimSercos3LogbookAddress = a;
      cycles(1);
      EXPECT_EQ(g_ulSimSercos3LogbookAddress, 0u);
    }
    w->setIdnValue(Slave::P(1500, 0, 8), 0xAC140001);
    w->setIdnValue(Slave::P(1500, 0, 7), 1);
    g_ulSimSercos3LogbookAddress = 4;
    cycles(1);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 3) << printed;
    EXPECT_NE(printed.find("g_ulSimSercos3LogbookAddress = 4: its logbook is off"), std::string::npos) << printed;
    EXPECT_NE(printed.find("g_ulSimSercos3LogbookAddress = 1: no safety controller"), std::string::npos) << printed;
    EXPECT_NE(printed.find("g_ulSimSercos3LogbookAddress = 9: no such slave"), std::string::npos) << printed;
    core().write32(Core::kTimerControl, 0);
  });
}

// An integrated drive's shell words: the input bits reach the named drive
// once and the address reads back 0; its outputs read back every tick; an
// address naming no integrated drive is printed and changes nothing.
TEST_F(SercosBus, IntegratedDriveShellControls) {
  build("[Bus]\nTopology=Ring\n[D]\nAddress=1\nKind=Drive\n[I]\nAddress=2\nKind=IntegratedDrive\n");
  ASSERT_EQ(m_bus->slaveCount(), 2u);
  Slave* d = m_bus->slave(1);
  ASSERT_EQ(d->kind(), Slave::Kind::IntegratedDrive);
  EXPECT_EQ(d->idnValue(Slave::P(703)), 0);  // no module unless the section names one
  host::runInTaskFn([&] {
    startCp0();
    cycles(1);
    ::testing::internal::CaptureStdout();
    g_ulSimSercos3DriveInBits = 0x1000;
    g_ulSimSercos3DriveInAddress = 1;  // a drive without own I/O
    cycles(1);
    EXPECT_EQ(g_ulSimSercos3DriveInAddress, 0u);
    EXPECT_EQ(d->idnValue(Slave::P(410)) & 0xFC00, 0);
    d->setIdnValue(Slave::P(702), 0x0555);  // all six channels inputs
    g_ulSimSercos3DriveInAddress = 2;
    cycles(2);
    EXPECT_EQ(g_ulSimSercos3DriveInAddress, 0u);
    EXPECT_EQ(d->idnValue(Slave::P(410)) & 0xFC00, 0x1000);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("g_ulSimSercos3DriveInAddress = 1: no integrated drive"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("= 2"), std::string::npos) << printed;
    EXPECT_EQ(g_ulSimSercos3DriveOutBits, 0u);  // nothing written yet
    core().write32(Core::kTimerControl, 0);
  });
  g_ulSimSercos3DriveInBits = 0;
}

// The cable words talo4's shell sets, one after another on a ring of
// three: each acts once and reads back 0; the slaves' ports follow the
// cables; an address the bus does not have is printed and changes nothing.
TEST_F(SercosBus, CableControlsBreakAndMendTheRing) {
  struct Step {
    uint32_t* word;
    uint32_t value;
    std::vector<uint16_t> addresses;  // ring order afterwards
    std::vector<bool> cables;
    bool refused;
  };
  uint32_t* open = &g_ulSimSercos3OpenLink;
  uint32_t* close = &g_ulSimSercos3CloseLink;
  uint32_t* pull = &g_ulSimSercos3PullAddress;
  uint32_t* plug = &g_ulSimSercos3PlugAddress;
  const Step steps[] = {
      {open, 1, {1, 2, 3}, {true, false, true, true}, false},
      {open, 9, {1, 2, 3}, {true, false, true, true}, true},
      {close, 9, {1, 2, 3}, {true, false, true, true}, true},
      {close, 1, {1, 2, 3}, {true, true, true, true}, false},
      {open, 3, {1, 2, 3}, {true, true, true, false}, false},  // towards the core's P2
      {close, 3, {1, 2, 3}, {true, true, true, true}, false},
      {pull, 2, {1, 3}, {true, false, true}, false},
      {pull, 2, {1, 3}, {true, false, true}, true},
      {plug, 3, {1, 3}, {true, false, true}, true},  // on the bus, not pulled
      {plug, 2, {1, 2, 3}, {true, true, true, true}, false},
      {plug, 2, {1, 2, 3}, {true, true, true, true}, true},
      {pull, 3, {1, 2}, {true, true, false}, false},
      {pull, 1, {2}, {false, false}, false},
      {plug, 1, {1, 2}, {true, true, false}, false},
      {plug, 3, {1, 2, 3}, {true, true, true, true}, false},
  };
  build(iniOf("Ring", {1, 2, 3}));
  host::runInTaskFn([&] {
    startCp0();
    cycles(2);
    for (size_t i = 0; i < std::size(steps); ++i) {
      SCOPED_TRACE(i);
      const Step& st = steps[i];
      ::testing::internal::CaptureStdout();
      *st.word = st.value;
      cycles(1);
      const std::string printed = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(*st.word, 0u);
      EXPECT_EQ(printed.find("bus left as it is") != std::string::npos, st.refused) << printed;
      ASSERT_EQ(m_bus->slaveCount(), st.addresses.size());
      for (size_t k = 0; k < st.addresses.size(); ++k) {
        EXPECT_EQ(m_bus->slave(k)->address(), st.addresses[k]) << k;
        EXPECT_EQ(m_bus->slave(k)->link(1), st.cables[k]) << k;
        EXPECT_EQ(m_bus->slave(k)->link(2), st.cables[k + 1]) << k;
      }
      for (size_t k = 0; k < st.cables.size(); ++k) EXPECT_EQ(m_bus->cable(k), st.cables[k]) << "cable " << k;
    }
    core().write32(Core::kTimerControl, 0);
  });
}

// A slave plugged back is a device just powered up: it takes part in the
// next phase-0 scan like any other, with the address it had (here one the
// master gave it).
TEST_F(SercosBus, PluggedBackSlaveAnswersTheScan) {
  build(iniOf("Ring", {1, 2}));
  m_bus->slave(1)->setAddress(5);
  host::runInTaskFn([&] {
    startCp0();
    cycles(3);
    const std::vector<uint16_t> ring = image(0, 4);
    EXPECT_EQ(ring, (std::vector<uint16_t>{3, 1, 5, 0xFFFF}));
    g_ulSimSercos3PullAddress = 5;
    cycles(1);
    std::memset(rx(), 0, 2 * kP2Rx);
    cycles(3);
    EXPECT_EQ(image(0, 3), (std::vector<uint16_t>{3, 1, 0xFFFF}));  // a line on P1
    g_ulSimSercos3PlugAddress = 5;
    cycles(5);
    std::memset(rx(), 0, 2 * kP2Rx);
    cycles(3);
    EXPECT_EQ(image(0, 4), ring);
    core().write32(Core::kTimerControl, 0);
  });
}

TEST_F(SercosBus, HotPluggedSlaveJoinsTheLineEnd) {
  build(iniOf("LineP1", {1}));
  Bus::SlaveSpec spec;
  spec.address = 9;
  Slave* s = m_bus->hotPlug(1, spec);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(m_bus->slaveCount(), 2u);
  EXPECT_EQ(m_bus->slave(1), s);
  EXPECT_TRUE(m_bus->slave(0)->link(2));
  EXPECT_TRUE(s->link(1));
  EXPECT_FALSE(s->link(2));
  host::runInTaskFn([&] {
    startCp0();
    cycles(2);
    // Until the master brings it in, the new slave only passes telegrams
    // on (it takes no phase, so it writes no address).
    EXPECT_EQ(image(0, 3), (std::vector<uint16_t>{3, 1, 0xFFFF}));
    EXPECT_GE(s->cycles(), 1u);
    core().write32(Core::kTimerControl, 0);
  });
  // A ring has no line end.
  build(iniOf("Ring", {1}));
  EXPECT_EQ(m_bus->hotPlug(1, spec), nullptr);
}

TEST_F(SercosBus, DescriptionFileGivesSlavesTheirIdentity) {
  // Card names are case-blind.
  ASSERT_EQ(std::rename((m_card + "/SIM").c_str(), (m_card + "/Sim").c_str()), 0);
  std::ofstream(m_card + "/Sim/Sercos3.ini")
      << "[Bus]\nTopology=Ring\n"
         "[A]\nAddress=1\nKind=Drive\nVendorCode=0x0123\nFirmware=FW-A 1.0\n"
         "[B]\nAddress=2\nKind=Io\nVendorCode=77\nFirmware=FW-B 2.5\nDeviceName=IO station\n"
         "[C]\nAddress=3\nKind=Supply\n"
         "[D]\nAddress=4\nKind=IntegratedDrive\nVendorDeviceId=TVR48DxS-0002\nIoModuleVersion=0x0203\n";
  build("");
  ASSERT_EQ(m_bus->slaveCount(), 4u);
  Slave* d = m_bus->slave(3);
  EXPECT_EQ(d->kind(), Slave::Kind::IntegratedDrive);
  EXPECT_EQ(d->idnValue(Slave::S(1300, 0, 3)), 1);  // the maker's own drive
  EXPECT_EQ(d->idnValue(Slave::P(703)), 0x0203);  // hardware 2, FPGA 3
  const auto id = d->idnData(Slave::S(1300, 0, 5));
  EXPECT_EQ(std::string(id.begin(), id.end()), "TVR48DxS-0002");
  Slave* a = m_bus->slave(0);
  Slave* b = m_bus->slave(1);
  EXPECT_EQ(m_bus->slave(2)->kind(), Slave::Kind::Supply);
  EXPECT_EQ(a->address(), 1);
  EXPECT_EQ(b->address(), 2);
  EXPECT_EQ(b->kind(), Slave::Kind::Io);
  EXPECT_EQ(a->idnValue(Slave::S(1300, 0, 3)), 0x123);
  EXPECT_EQ(b->idnValue(Slave::S(1300, 0, 3)), 77);
  const auto text = [](Slave* s, uint32_t idn) {
    const auto d = s->idnData(idn);
    return std::string(d.begin(), d.end());
  };
  EXPECT_EQ(text(a, Slave::S(1300, 0, 9)), "FW-A 1.0");
  EXPECT_EQ(text(b, Slave::S(1300, 0, 9)), "FW-B 2.5");
  EXPECT_EQ(text(b, Slave::S(1300, 0, 4)), "IO station");
  EXPECT_EQ(core().read32(Core::kPortControl) & 0xF0000, Core::kPcLink1 | Core::kPcLink2);

  // The master reads them through the service channel.
  host::runInTaskFn([&] {
    startCp0();
    cycles(3);
    layoutCp1();
    core().write32(Core::kPhase, 0x81);
    cycles(2);
    core().write32(Core::kPhase, 0x01);
    cycles(2);
    const struct {
      unsigned pos;
      uint16_t vendor;
      const char* firmware;
    } expect[] = {{1, 0x123, "FW-A 1.0"}, {2, 77, "FW-B 2.5"}};
    for (const auto& e : expect) {
      SCOPED_TRACE(e.pos);
      uint16_t at[3];
      const uint16_t open = Slave::kSvcWrite | Slave::kSvcLast | 1 << 3, read = 7 << 3;
      ASSERT_TRUE(svcStep(e.pos, open, Slave::S(1300, 0, 3), at));
      ASSERT_TRUE(svcStep(e.pos, read | Slave::kSvcLast, 0, at));
      EXPECT_EQ(at[0] & Slave::kSvcError, 0);
      EXPECT_EQ(at[1], e.vendor);
      ASSERT_TRUE(svcStep(e.pos, open, Slave::S(1300, 0, 9), at));
      ASSERT_TRUE(svcStep(e.pos, read, 0, at));  // current, maximum length
      ASSERT_EQ(at[1], std::strlen(e.firmware));
      std::string got;
      for (unsigned k = 0; k < 2; ++k) {
        ASSERT_TRUE(svcStep(e.pos, read | (k == 1 ? Slave::kSvcLast : 0), 0, at));
        for (int w = 1; w <= 2; ++w) {
          got += static_cast<char>(at[w] & 0xFF);
          got += static_cast<char>(at[w] >> 8);
        }
      }
      EXPECT_EQ(got, e.firmware);
    }
    core().write32(Core::kTimerControl, 0);
  });
}


TEST_F(SercosBus, UnreadableLinesArePrintedAndLeaveTheirSlaveOut) {
  const std::string printed = build(
      "[Bus]\nTopology=LineP1\nColour=blue\n"
      "[A]\nAddress=1\n"
      "[B]\nKind=Drive\n"
      "[C]\nAddress=3\nKind=Robot\n"
      "[D]\nAddress=4\n");
  EXPECT_NE(printed.find("[B]"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Kind=Robot"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Colour=blue"), std::string::npos) << printed;
  ASSERT_EQ(m_bus->slaveCount(), 2u);
  EXPECT_EQ(m_bus->slave(0)->address(), 1);
  EXPECT_EQ(m_bus->slave(1)->address(), 4);
}

// talo4's own card: a ring of two drives, addresses 1 and 2.
TEST_F(SercosBus, DefaultCardHoldsARingOfTwoDrives) {
  std::ifstream f(std::string(TALO4_CARD_TEMPLATE) + "/SIM/SERCOS3.INI");
  ASSERT_TRUE(f.good());
  std::stringstream text;
  text << f.rdbuf();
  const std::string printed = build(text.str());
  EXPECT_EQ(printed, "");
  ASSERT_EQ(m_bus->slaveCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(m_bus->slave(i)->address(), i + 1);
    EXPECT_EQ(m_bus->slave(i)->kind(), Slave::Kind::Drive);
  }
  host::runInTaskFn([&] {
    startCp0();
    cycles(2);
    EXPECT_EQ(status(1) & 0x310, 0x310u);
    EXPECT_EQ(image(0, 4), (std::vector<uint16_t>{3, 1, 2, 0xFFFF}));
    core().write32(Core::kTimerControl, 0);
  });
}

// The capture stays on the card.
TEST_F(SercosBus, CaptureNameLeavingTheCardIsRefused) {
  const std::string printed = build(iniOf("Ring", {1}, "Capture=../outside.pcap\n"));
  EXPECT_NE(printed.find("\"../outside.pcap\" cannot be written"), std::string::npos) << printed;
  struct stat st;
  EXPECT_NE(stat((m_card + "/../outside.pcap").c_str(), &st), 0);
  EXPECT_EQ(m_bus->slaveCount(), 1u);
}

TEST_F(SercosBus, NoFileMeansNoSlaveAndNoLink) {
  build("");
  EXPECT_EQ(m_bus->slaveCount(), 0u);
  EXPECT_EQ(core().read32(Core::kPortControl) & 0xF0000, 3u << 16);
}

TEST_F(SercosBus, DescriptionParserTable) {
  struct Case {
    const char* text;
    size_t slaves, errors;
    Bus::Topology topology;
  };
  const Case cases[] = {
      {"", 0, 0, Bus::Topology::None},
      {"[Bus]\nTopology=Ring\n[S]\nAddress=0x1FF\n", 1, 0, Bus::Topology::Ring},
      {"[Bus]\nTopology=ring ; closed\n", 0, 1, Bus::Topology::None},
      {"[S]\nAddress=65536\n", 0, 2, Bus::Topology::None},
      {"[S]\nAddress=600\n[T]\nAddress=600\n", 2, 0, Bus::Topology::None},  // the master's to find
      {"[S]\nAddress=1\nScp=0x0201,0x0301\nConnections=2\nMac=02:00:00:00:00:07\n", 1, 0, Bus::Topology::None},
      {"[S]\nAddress=1\nMac=02:00:00\n", 0, 2, Bus::Topology::None},
      {"Address=1\n[S\n", 0, 2, Bus::Topology::None},
      {"[ \t]\nAddress=1\n", 0, 2, Bus::Topology::None},  // a blank name is no section
      {"[Bus]\nTopology=DoubleLine\nP2First=Nobody\n[S]\nAddress=1\n", 1, 1, Bus::Topology::DoubleLine},
      {"[S]\nAddress=1\nKind=IoStation\nModules=\nInputBytes=256\n", 1, 0, Bus::Topology::None},
      {"[S]\nAddress=1\nKind=IoStation\nInputBytes=257\n", 0, 2, Bus::Topology::None},
      {"[S]\nAddress=1\nKind=IoStation\nModules=1,,2\n", 0, 2, Bus::Topology::None},
      {"[S]\nAddress=1\nCouplerCode=0x1FFFFFFFFFFFFFFFF\n", 0, 2, Bus::Topology::None},
      {"[S]\nAddress=1\nKind=Safety\nSafeOut=0xFFFF\nSafeIn=0\n", 1, 0, Bus::Topology::None},
      {"[S]\nAddress=1\nKind=Safety\nSafeIn=65536\n", 0, 2, Bus::Topology::None},
      {"[S]\nAddress=1\nKind=safety controller\n", 0, 2, Bus::Topology::None},
      {"[Bus]\nClockPpm=1001\n", 0, 1, Bus::Topology::None},
      {"[Bus]\nClockPpm=--20\n", 0, 1, Bus::Topology::None},
      {"[Bus]\nClockPpm=\n", 0, 1, Bus::Topology::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors;
    const Bus::Description d = Bus::parse(c.text, &errors);
    EXPECT_EQ(d.slaves.size(), c.slaves);
    EXPECT_EQ(errors.size(), c.errors);
    EXPECT_EQ(d.topology, c.topology);
  }
}

// The master core's crystal offset: signed ppm, at most 1000 either way;
// a description without it runs the core on the layer's clock.
TEST_F(SercosBus, ClockPpmKeyGivesTheCoresRate) {
  const struct {
    const char* text;
    int32_t ppm;
  } cases[] = {{"[Bus]\nClockPpm=20\n", 20}, {"[Bus]\nClockPpm=-1000\n", -1000}, {"[Bus]\nClockPpm=0x10\n", 16},
               {"[Bus]\nTopology=Ring\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors;
    EXPECT_EQ(Bus::parse(c.text, &errors).clockPpm, c.ppm);
    EXPECT_TRUE(errors.empty());
  }
  build("[Bus]\nTopology=LineP1\nClockPpm=-7\n");
  EXPECT_EQ(Core::clockPpm(), -7);
  build("[Bus]\nTopology=LineP1\n");
  EXPECT_EQ(Core::clockPpm(), 0);
}

// An ARP request from the core's IP channel for a slave's address comes
// back, answered, on the port that sent it.
TEST_F(SercosBus, IpFramesTravelTheCableAndAnswersComeBackOnTheirPort) {
  build(iniOf("Ring", {1, 2}));
  Slave* s2 = m_bus->slave(1);
  s2->setIdnData(Slave::S(1020), {172, 20, 0, 2});
  s2->setIdnData(Slave::S(1021), {255, 255, 252, 0});
  s2->setIdnData(Slave::S(1022), {172, 20, 0, 1});
  uint8_t slaveMac[6];
  const auto macData = s2->idnData(Slave::S(1019));
  ASSERT_EQ(macData.size(), 6u);
  std::memcpy(slaveMac, macData.data(), 6);
  for (int port = 1; port <= 2; ++port) {
    SCOPED_TRACE(port);
    host::runInTaskFn([&] {
      RegWindow c = core();
      c.write32(Core::kMacLow, 0x33221100);
      c.write32(Core::kMacHigh, 0x5544);
      c.write32(Core::kIpControl1, 0x3);
      c.write32(Core::kIpControl2, 0x3);
      c.write32(Core::kIpRxRange1, 0x30 | (0x37u << 16));
      c.write32(Core::kIpRxRange2, 0x38 | (0x3Fu << 16));
      const uint8_t own[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
      const uint8_t me[4] = {172, 20, 0, 1}, target[4] = {172, 20, 0, 2};
      const Frame f = serc3test::arpRequest(own, me, target);
      std::memcpy(tx() + 0x1800, f.data(), f.size());
      c.write32(port == 1 ? Core::kIpTxStack1 : Core::kIpTxStack2, (60u << 16) | 0x18);
      host::vclockAdvance(2);
      // The reply, on the sending port only (the request itself, passed
      // round the ring, arrives at the other port).
      const uint32_t stack = c.read32(port == 1 ? Core::kIpRxStack1 : Core::kIpRxStack2);
      ASSERT_NE(stack, 0u);
      const uint8_t* r = rx() + 256 * (stack & 0xFFFF);
      EXPECT_EQ(std::memcmp(r, own, 6), 0);
      EXPECT_EQ(std::memcmp(r + 6, slaveMac, 6), 0);
      EXPECT_EQ(r[12], 0x08);
      EXPECT_EQ(r[13], 0x06);
      EXPECT_EQ(r[21], 2);  // reply
      EXPECT_EQ(std::memcmp(r + 28, target, 4), 0);
      for (int p = 1; p <= 2; ++p) {
        for (int k = 0; k < 4; ++k) c.write32(p == 1 ? Core::kIpRxStack1 : Core::kIpRxStack2, 0);
      }
    });
  }
}

// Dissects a capture with tshark; skipped when it is not installed.
std::string tshark(const std::string& args) {
  std::string out;
  FILE* p = popen(("tshark " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(SercosBus, CaptureDissectsCleanly) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark is not installed (scripts/setup installs it): capture not dissected";
  }
  build(iniOf("Ring", {1, 2}, "Capture=SIM/bus.pcap\n"));
  host::runInTaskFn([&] {
    startCp0();
    cycles(10);
    layoutCp1();
    core().write32(Core::kPhase, 0x81);
    cycles(2);
    core().write32(Core::kPhase, 0x01);
    cycles(10);
    core().write32(Core::kTimerControl, 0);
  });
  EXPECT_GT(m_bus->captured(), 0u);
  m_bus->stopCapture();
  const std::string file = m_card + "/SIM/bus.pcap";
  EXPECT_EQ(tshark("-r " + file + " -Y '_ws.malformed || _ws.expert.severity >= error'"), "");
  const std::string fields =
      tshark("-r " + file + " -T fields -e siii.type -e siii.telno -e siii.channel -e siii.mst.phase");
  std::istringstream in(fields);
  std::string line;
  size_t n = 0;
  std::map<std::string, unsigned> seen;
  while (std::getline(in, line)) {
    ++n;
    seen[line]++;
  }
  EXPECT_EQ(n, m_bus->captured());
  // Type (0 MDT, 1 AT), number, channel, phase: each frame out and back.
  std::map<std::string, unsigned> expect;
  for (int type = 0; type < 2; ++type) {
    for (int channel = 0; channel < 2; ++channel) {
      expect[std::to_string(type) + "\t0\t" + std::to_string(channel) + "\t0x00"] = 2 * 10;
      for (int number = 0; number < 2; ++number) {
        const std::string key = std::to_string(type) + "\t" + std::to_string(number) + "\t" + std::to_string(channel);
        expect[key + "\t0x81"] = 2 * 2;
        expect[key + "\t0x01"] = 2 * 10;
      }
    }
  }
  EXPECT_EQ(seen, expect);
}

}  // namespace

namespace {

// The older bus's ring controller: its [Ring] keys, and on hardware type
// 0 the chip behind the option slots when the card's SIM/SERCOS2.INI
// names one.
TEST_F(SercosBus, RingSectionNamesTheSerconChip) {
  const struct {
    const char* text;
    SimSerconChip chip;
    bool slow;
    uint16_t delay;
    size_t errors;
  } cases[] = {
      {"[Ring]\nChip=SERCON816\n", SimSerconChip::Sercon816, false, 0, 0},
      {"[Ring]\nChip = sercon816-2k\nSlowClock=1\nRingDelay=37\n", SimSerconChip::Sercon816Large, true, 37, 0},
      {"[Ring]\nChip=SERCON410B\nRingDelay=65536\n", SimSerconChip::Sercon410B, false, 0, 1},
      {"[Ring]\nChip=SERCON999\nSlowClock=2\nColour=red\n", SimSerconChip::None, false, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> errors;
    const Bus::Description d = Bus::parse(c.text, &errors);
    EXPECT_EQ(d.serconChip, c.chip);
    EXPECT_EQ(d.serconSlowClock, c.slow);
    EXPECT_EQ(d.serconRingDelayUs, c.delay);
    EXPECT_EQ(errors.size(), c.errors);
    EXPECT_TRUE(d.slaves.empty());
  }
}

TEST_F(SercosBus, TheRingControllerAnswersInTheGrownWindow) {
  struct Case {
    const char* ini;
    uint16_t id, id816, misc;
  } const cases[] = {
      {"[Ring]\nChip=SERCON410B\n", 2, 0, 0},
      {"[Ring]\nChip=SERCON816\nSlowClock=1\nRingDelay=12\n", 2, 16, 0x10},
      {"[Ring]\nChip=SERCON816-2K\n", 16, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    {
      std::ofstream f(m_card + "/SIM/SERCOS2.INI");
      f << c.ini;
    }
    build("");
    ASSERT_TRUE(m_board);
    SimSercon* pChip = m_board->chip<SimSercon>("SERCON");
    ASSERT_NE(pChip, nullptr);
    const RegWindow w(m_board->windowBase(0x10EE, 0x0302, 0) + SimSercon::kRegisterOffset);
    EXPECT_EQ(w.read16(0), c.id);
    EXPECT_EQ(w.read16(2 * 128), c.id816);
    EXPECT_EQ(w.read16(2 * 1), c.misc);
    // The reset command: bit 0 within the next tick, kept until cleared.
    w.write16(2 * 1, 2);
    EXPECT_EQ(w.read16(2 * 1) & 1, 0);
    host::vclockAdvance(1);
    EXPECT_EQ(w.read16(2 * 1) & 1, 1);
    host::vclockAdvance(4);
    EXPECT_EQ(w.read16(2 * 1) & 1, 1);
    w.write16(2 * 1, 0x2000);
    EXPECT_EQ(w.read16(2 * 1), 0x2000 | c.misc);
    // The identity stays the chip's; the others keep what is written.
    w.write16(0, 7);
    w.write16(2 * 40, 0x1234);
    EXPECT_EQ(w.read16(0), c.id);
    EXPECT_EQ(w.read16(2 * 40), 0x1234);
    EXPECT_EQ(pChip->writes(), (std::vector<SimSercon::Write>{{1, 2}, {1, 0x2000}, {0, 7}, {40, 0x1234}}));
    // A chip whose reset never completes.
    pChip->setResetFault(true);
    w.write16(2 * 1, 2);
    host::vclockAdvance(4);
    EXPECT_EQ(w.read16(2 * 1) & 1, 0);
    // Its dual-port RAM is plain memory beside it.
    auto* puwDpm = reinterpret_cast<volatile uint16_t*>(m_board->windowBase(0x10EE, 0x0302, 0) + SimSercon::kDpmOffset);
    puwDpm[SimSercon::dpmWords(pChip->chip()) - 1] = 0xBEEF;
    EXPECT_EQ(puwDpm[SimSercon::dpmWords(pChip->chip()) - 1], 0xBEEF);
  }
  std::remove((m_card + "/SIM/SERCOS2.INI").c_str());
  build("");
  ASSERT_TRUE(m_board);
  EXPECT_EQ(m_board->chip<SimSercon>("SERCON"), nullptr);
}

}  // namespace

// ------------------------------------------------ the Sercos II chip's cycle

namespace {

// A station that answers its AT with a count of its cycles and keeps what
// the MDT gave it.
class EchoStation final : public SimSercos2Station {
 public:
  explicit EchoStation(uint8_t a) : m_address(a) {}
  uint8_t address() const override { return m_address; }
  void masterSync(uint8_t phase) override {
    m_phase = phase;
    m_syncs++;
  }
  void mdt(uint8_t, const uint16_t* data, unsigned words) override { m_mdt.assign(data, data + words); }
  bool at(uint16_t* data, unsigned words) override {
    for (unsigned i = 0; i < words; i++) data[i] = static_cast<uint16_t>(0x100 * m_address + i);
    return true;
  }
  uint8_t m_address;
  uint8_t m_phase = 0xFF;
  unsigned m_syncs = 0;
  std::vector<uint16_t> m_mdt;
};

class SerconCycle : public SercosBus {
 protected:
  static constexpr uint16_t kAt1 = 0x20, kAt2 = 0x30, kMdt = 0x40, kEm = 0x60;
  void SetUp() override {
    SercosBus::SetUp();
    {
      std::ofstream f(m_card + "/SIM/SERCOS2.INI");
      f << "[Ring]\nChip=SERCON816\nRingDelay=10\n";
    }
    build("");
    ASSERT_TRUE(m_board);
    m_chip = m_board->chip<SimSercon>("SERCON");
    ASSERT_NE(m_chip, nullptr);
    const uintptr_t base = m_board->windowBase(0x10EE, 0x0302, 0);
    m_regs = RegWindow(base + SimSercon::kRegisterOffset);
    m_dpm = reinterpret_cast<volatile uint16_t*>(base + SimSercon::kDpmOffset);
  }
  void TearDown() override {
    if (m_chip) m_chip->setStations({});
    g_ulSimSercos2BreakBefore = g_ulSimSercos2LoseCycles = g_ulSimSercos2MuteAddress = 0;
    SercosBus::TearDown();
  }
  uint16_t reg(uint16_t i) { return m_regs.read16(2 * i); }
  void setReg(uint16_t i, uint16_t v) { m_regs.write16(2 * i, v); }
  // AT 1 → AT 2 → MDT (containers of 3 and 2 words) → EM, from word 0 on.
  void buildList() {
    m_dpm[0] = kAt1;
    const uint16_t ats[] = {kAt1, kAt2};
    for (unsigned n = 0; n < 2; n++) {
      const uint16_t a = ats[n];
      m_dpm[a] = static_cast<uint16_t>(n + 1);
      m_dpm[a + 2] = 4;
      m_dpm[a + 3] = n == 0 ? kAt2 : kMdt;
      m_dpm[a + 4] = 0;
    }
    m_dpm[kMdt] = 0x4000 | 1;
    m_dpm[kMdt + 3] = kEm;
    const uint16_t mdt[] = {3, 0xA1, 0xA2, 0xA3, 0x8000 | 2, 0xB1, 0xB2};
    for (unsigned i = 0; i < 7; i++) m_dpm[kMdt + 4 + i] = mdt[i];
    m_dpm[kEm] = 0xC000;
  }
  // 4000 µs cycles (16 ticks at 4 kHz) with the line and the default
  // sources on.
  void start(uint16_t phase = 0) {
    setReg(SimSercon::kRegCycleTime, 4000);
    setReg(SimSercon::kRegPhase, phase);
    setReg(SimSercon::kRegEn04, 0x0834);
    setReg(SimSercon::kRegEn05, 0x1300);
    setReg(SimSercon::kRegCycle, 0xF400);
    setReg(SimSercon::kRegControl, 0x0102);
  }
  SimSercon* m_chip = nullptr;
  RegWindow m_regs;
  volatile uint16_t* m_dpm = nullptr;
};

TEST_F(SerconCycle, AnEmOnlyListEndsEveryCycleWithoutAnAtFlag) {
  m_dpm[0] = kEm;
  m_dpm[kEm] = 0xC000;
  // Nothing runs before the cycle is switched on.
  host::vclockAdvance(64);
  EXPECT_EQ(m_chip->cycles(), 0u);
  EXPECT_EQ(reg(4), 0);
  start();
  host::vclockAdvance(1);
  EXPECT_EQ(m_chip->cycles(), 1u);
  EXPECT_EQ(reg(4), SimSercon::kCOMBLK0 | SimSercon::kCOMEND);
  EXPECT_EQ(reg(5), 0);
  const uint32_t rises = m_chip->lineRises();
  EXPECT_GE(rises, 1u);
  // A 1 written clears; the line falls.
  setReg(4, SimSercon::kCOMBLK0 | SimSercon::kCOMEND);
  EXPECT_EQ(reg(4), 0);
  EXPECT_EQ(m_chip->lineRises(), rises);
  host::vclockAdvance(15);
  EXPECT_EQ(m_chip->cycles(), 1u);
  host::vclockAdvance(1);
  EXPECT_EQ(m_chip->cycles(), 2u);
  host::vclockAdvance(16 * 8);
  EXPECT_EQ(m_chip->cycles(), 10u);
  // Without register 3 bit 1 the flags still set but the line stays low.
  setReg(4, 0xFFFF);
  setReg(SimSercon::kRegControl, 0x0100);
  const uint32_t quiet = m_chip->lineRises();
  host::vclockAdvance(16);
  EXPECT_EQ(reg(4), SimSercon::kCOMBLK0 | SimSercon::kCOMEND);
  EXPECT_EQ(m_chip->lineRises(), quiet);
  // Stopped: register 12's top bits cleared.
  setReg(SimSercon::kRegCycle, 0x0400);
  host::vclockAdvance(64);
  EXPECT_EQ(m_chip->cycles(), 11u);
}

TEST_F(SerconCycle, AtsMdtAndRingConditions) {
  EchoStation s1(1), s2(2);
  m_chip->setStations({&s1, &s2});
  EXPECT_EQ(reg(SimSercon::kRegRingDelay), 10 + 2 * SimSercon::kStationDelayUs);
  struct Case {
    const char* what;
    uint32_t breakBefore, lose, mute;
    bool val1, val2;
    uint16_t int04, int05;
  } const cases[] = {
      {"closed", 0, 0, 0, true, true, 0x0814, 0},
      {"drive 2 muted", 0, 0, 2, true, false, 0x0814, SimSercon::kRMISS},
      {"one cycle lost", 0, 1, 0, false, false, 0x0814, SimSercon::kRMISS},
      {"broken before 2", 2, 0, 0, false, false, 0x0816, SimSercon::kRMISS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    buildList();
    g_ulSimSercos2BreakBefore = c.breakBefore;
    g_ulSimSercos2LoseCycles = c.lose;
    g_ulSimSercos2MuteAddress = c.mute;
    s1.m_mdt.clear();
    setReg(4, 0xFFFF);
    setReg(5, 0xFFFF);
    start(3);
    host::vclockAdvance(16);
    EXPECT_EQ(reg(4), c.int04 | SimSercon::kCOMBLK0);
    EXPECT_EQ(reg(5), c.int05);
    EXPECT_EQ((reg(2) & 0x2000) != 0, c.breakBefore != 0);
    EXPECT_EQ((m_dpm[kAt1] & 0x0400) != 0, c.val1);
    EXPECT_EQ((m_dpm[kAt2] & 0x0400) != 0, c.val2);
    EXPECT_EQ(m_dpm[kAt1 + 4], c.val1 ? 0 : 1);
    EXPECT_EQ(m_dpm[kAt2 + 4], c.val2 ? 0 : 1);
    if (c.val1) {
      EXPECT_EQ(m_dpm[kAt1 + 7], 0x100);
      EXPECT_EQ(m_dpm[kAt1 + 10], 0x103);
    }
    if (c.breakBefore == 0) {
      EXPECT_EQ(s1.m_phase, 3);
      EXPECT_EQ(s1.m_mdt, (std::vector<uint16_t>{0xA1, 0xA2, 0xA3, 0xB1, 0xB2}));
    } else {
      EXPECT_TRUE(s1.m_mdt.empty());
    }
    setReg(SimSercon::kRegCycle, 0);
    host::vclockAdvance(1);
  }
  EXPECT_EQ(g_ulSimSercos2LoseCycles, 0u);
  // Fibre-break location: no cycle, NEWADDR with the first drive behind
  // the break in register 11, whatever the enables say.
  g_ulSimSercos2BreakBefore = 2;
  setReg(4, 0xFFFF);
  setReg(5, 0xFFFF);
  setReg(SimSercon::kRegEn05, 0);
  setReg(SimSercon::kRegAddress, 0x5500);
  const uint32_t cycles = m_chip->cycles(), rises = m_chip->lineRises();
  setReg(SimSercon::kRegCycle, 0x21);
  host::vclockAdvance(2);
  EXPECT_EQ(m_chip->cycles(), cycles);
  EXPECT_EQ(reg(5), SimSercon::kNEWADDR);
  EXPECT_EQ(reg(SimSercon::kRegAddress), 0x5502);
  EXPECT_GT(m_chip->lineRises(), rises);
}

TEST_F(SerconCycle, AListThatLoopsOrLeavesTheRamEndsTheWalk) {
  EchoStation s1(1);
  m_chip->setStations({&s1});
  struct Case {
    const char* what;
    uint16_t next;
  } const cases[] = {{"loops to itself", kAt1}, {"leaves the RAM", 0xFFF0}, {"points at word 0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dpm[0] = kAt1;
    m_dpm[kAt1] = 1;
    m_dpm[kAt1 + 2] = 2;
    m_dpm[kAt1 + 3] = c.next;
    setReg(4, 0xFFFF);
    start();
    host::vclockAdvance(32);
    // Two cycles, each walked once; no EM reached.
    EXPECT_EQ(reg(4), SimSercon::kCOMBLK0);
    EXPECT_NE(m_dpm[kAt1] & 0x0400, 0);
    setReg(SimSercon::kRegCycle, 0);
    host::vclockAdvance(1);
  }
  // A length past the RAM's end is cut at the end.
  m_dpm[0] = 1000;
  m_dpm[1000] = 1;
  m_dpm[1000 + 2] = 500;
  m_dpm[1000 + 3] = 0;
  start();
  host::vclockAdvance(1);
  EXPECT_NE(m_dpm[1000] & 0x0400, 0);
  EXPECT_EQ(m_dpm[1023], 0x100 + 16);
}

}  // namespace

namespace {

// The card file's drives on the ring: the handshake of an MDT addressed
// to drive 1 comes back in its AT; a drive outside the addresses is named
// and left out.
TEST_F(SerconCycle, TheCardsDrivesAnswerOnTheRing) {
  {
    std::ofstream f(m_card + "/SIM/SERCOS2.INI");
    f << "[Ring]\nChip=SERCON816\n[Drive1]\nAddress=1\nKind=Drive\n[Drive2]\nAddress=2\nKind=Drive\n"
         "[Drive3]\nAddress=300\nKind=Drive\n[Drive4]\nAddress=2\nKind=Drive\n";
  }
  const std::string printed = build("");
  EXPECT_NE(printed.find("[Drive3] Address = 300: address outside 1 to 254, drive left out"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("[Drive4] Address = 2: address taken, drive left out"), std::string::npos) << printed;
  m_chip = m_board->chip<SimSercon>("SERCON");
  ASSERT_NE(m_chip, nullptr);
  const uintptr_t base = m_board->windowBase(0x10EE, 0x0302, 0);
  m_regs = RegWindow(base + SimSercon::kRegisterOffset);
  m_dpm = reinterpret_cast<volatile uint16_t*>(base + SimSercon::kDpmOffset);
  EXPECT_EQ(reg(SimSercon::kRegRingDelay), 2 * SimSercon::kStationDelayUs);
  // AT 1 → AT 2 → MDT to drive 1 (control word 1) → EM, in phase 2.
  buildList();
  m_dpm[kMdt + 5] = 1;
  start(2);
  host::vclockAdvance(1);
  host::vclockAdvance(16);
  EXPECT_EQ(m_dpm[kAt1] & 0x2400, 0x0400);
  EXPECT_EQ(m_dpm[kAt1 + 7] & 1, 1);
  EXPECT_EQ(m_dpm[kAt2] & 0x0400, 0x0400);
  EXPECT_EQ(m_dpm[kAt2 + 7] & 1, 0);
  // Muted: VAL cleared, NERR and RMISS once a cycle.
  g_ulSimSercos2MuteAddress = 1;
  setReg(5, 0xFFFF);
  host::vclockAdvance(16 * 3);
  EXPECT_EQ(m_dpm[kAt1] & 0x0400, 0);
  EXPECT_EQ(m_dpm[kAt1 + 4], 3);
}

}  // namespace
