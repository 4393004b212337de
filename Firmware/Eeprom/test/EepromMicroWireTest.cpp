// The MAC address record on a three-wire serial EEPROM, over a test 93C46
// on a memory register and on an I/O port: the record's image, check sum
// and CRC word, the frames on the wire, addresses refused before any bus
// activity, a chip that stays busy, the first failure of a whole save, and
// the entries that only log a new address.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Board.h"
#include "DebugLogLines.h"
#include "Diag.h"
#include "EepromMacAddress.h"
#include "GlobalDebug.h"
#include "Sim93C46.h"
#include "VirtualTicker.h"
#include "kernelHost.h"
#include "portIo.h"
#include "tickLib.h"

namespace {

constexpr uint16_t kPortBase = 0x300;
constexpr uint32_t kLinesPort = kPortBase + CL_EepromKel7Mac::kControlBOffset;

std::unique_ptr<SimDevice> makeMemoryChip(const BoardVariant&) { return std::make_unique<Sim93C46>("93C46 memory", 0); }
std::unique_ptr<SimDevice> makePortChip(const BoardVariant&) {
  return std::make_unique<Sim93C46>("93C46 port", CL_EepromKel7Mac::kControlBOffset);
}
constexpr RegionEntry kRegions[] = {{0, 0x1000, RegionKind::Registers, "93C46 memory", &makeMemoryChip}};
constexpr PortEntry kPorts[] = {{kPortBase, 8, "93C46 port", &makePortChip, -1}};
const BoardVariant kBoard = {0, "93C46", {}, kPorts, 0, {0x1000, kRegions}, nullptr, nullptr, {}};

constexpr uint8_t kMac[6] = {0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F};

// The record with the lines in a byte of memory (the bus's own access).
class ByteRecord : public CL_EepromMacAddress {
 public:
  using CL_EepromMacAddress::CL_EepromMacAddress;
  void SetDefaultData() override {}
  uint16_t CalcEthernetAddrCheckSum() override { return ImageAddressCheckSum(); }
  uint16_t CalcCrc() override { return ImageCrc(m_arrwData); }
};

class MicroWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!host::kernelStarted()) host::kernelStart(host::ClockMode::Virtual);
    m_nvram = ::testing::TempDir() + "microwire-nvram-" + std::to_string(getpid());
    m_board = Board::create(kBoard, m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    m_mem = m_board->chip<Sim93C46>("93C46 memory");
    m_port = m_board->chip<Sim93C46>("93C46 port");
    ASSERT_NE(m_mem, nullptr);
    ASSERT_NE(m_port, nullptr);
  }
  void TearDown() override {
    g_ulKel7TestSwitch1 = 0;
    for (const std::string& s : m_board->takeViolations()) ADD_FAILURE() << s;
    m_board.reset();
    std::remove(m_nvram.c_str());
  }
  uint32_t Register() const { return static_cast<uint32_t>(m_board->isaWindowBase()); }
  CL_EepromSt St() const { return CL_EepromSt(Register(), 63, Sim93C46::kCs, Sim93C46::kClk, Sim93C46::kDo, Sim93C46::kDi); }
  template <class F>
  static void Run(F f) {
    RunWithTicker(f, 252);
  }

  std::string m_nvram;
  std::unique_ptr<Board> m_board;
  Sim93C46* m_mem = nullptr;
  Sim93C46* m_port = nullptr;
};

TEST(MacRecord, TheDefaultImageCarriesTheAddressItsCheckSumAndAMatchingCrc) {
  CL_EepromSt e(0, 63, 1, 2, 8, 4);
  for (uint16_t w : e.m_arrwData) EXPECT_EQ(w, 0);
  e.SetDefaultData();
  EXPECT_EQ(e.m_arrwData[4], 0x8000);
  EXPECT_EQ(e.m_arrwData[5], 0x00E1);
  EXPECT_EQ(e.m_arrwData[6], 0x8F11);
  EXPECT_EQ(e.m_arrwData[7], 0x00C8);
  EXPECT_EQ(e.m_arrwData[63], 0x75A9);
  EXPECT_EQ(e.CalcEthernetAddrCheckSum(), 0xC8);
  EXPECT_EQ(e.CalcCrc(), 0x75A9);
  // Words 0 to 62 decide the CRC word, the word itself does not.
  e.m_arrwData[63] = 0;
  EXPECT_EQ(e.CalcCrc(), 0x75A9);
  e.m_arrwData[20] ^= 1;
  EXPECT_NE(e.CalcCrc(), 0x75A9);
}

TEST(MacRecord, TheAddressGoesLowByteFirstAndItsCheckSumRotatesBeforeEachAdd) {
  struct Case {
    uint8_t mac[6];
    uint16_t w4, w5, w6, sum;
  } cases[] = {
      {{0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F}, 0x8000, 0x00E1, 0x8F11, 0xC8},
      // 0x80 rotates to 0x01: the top bit comes round, not lost.
      {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x0080, 0x0000, 0x0000, 0x10},
      // The sum wraps at 8 bits.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFF, 0xFFFF, 0xE0},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 0x0201, 0x0403, 0x0605, 0x78},
  };
  for (const Case& c : cases) {
    CL_EepromSt e(0, 63, 1, 2, 8, 4);
    e.SetEthernetAddr(c.mac[0], c.mac[1], c.mac[2], c.mac[3], c.mac[4], c.mac[5]);
    EXPECT_EQ(e.m_arrwData[4], c.w4);
    EXPECT_EQ(e.m_arrwData[5], c.w5);
    EXPECT_EQ(e.m_arrwData[6], c.w6);
    EXPECT_EQ(e.CalcEthernetAddrCheckSum(), c.sum) << std::hex << int(c.mac[0]);
    EXPECT_EQ(CL_EepromMacAddress::AddressCheckSum(c.mac), c.sum);
  }
}

TEST_F(MicroWire, AWholeRecordIsWrittenToTheChipAndReadBack) {
  Run([&] {
    CL_EepromSt e = St();
    EXPECT_EQ(e.WriteMacAddressToEeprom(0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F), 0);
    CL_EepromSt d = St();
    d.SetDefaultData();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(m_mem->word(i), d.m_arrwData[i]) << "word " << i;
    CL_EepromSt r = St();
    EXPECT_EQ(r.LoadAllData(), 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(r.m_arrwData[i], d.m_arrwData[i]) << "word " << i;
    // Left deselected after the read; every pattern carried the fixed bits.
    EXPECT_EQ(m_mem->lines(), 0);
  });
}

TEST_F(MicroWire, TheReadFrameClocksTheStartBitOpcodeAndAddress) {
  struct Case {
    const char* what;
    void (*op)(CL_EepromSt&);
    std::vector<uint8_t> frame;
  } cases[] = {
      {"READ 5", [](CL_EepromSt& e) { e.ReadEepromWord(5); }, {1, 1, 0, 0, 0, 0, 1, 0, 1}},
      {"ERASE 63", [](CL_EepromSt& e) { e.EraseEeprom(63); }, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"EWEN", [](CL_EepromSt& e) { e.WriteEnable(); }, {1, 0, 0, 1, 1, 0, 0, 0, 0}},
      {"EWDS", [](CL_EepromSt& e) { e.WriteDisable(); }, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  Run([&] {
    for (const Case& c : cases) {
      CL_EepromSt e = St();
      m_mem->takeClocked();
      c.op(e);
      std::vector<uint8_t> v = m_mem->takeClocked();
      ASSERT_GE(v.size(), c.frame.size()) << c.what;
      v.resize(c.frame.size());
      EXPECT_EQ(v, c.frame) << c.what;
    }
    // The word comes back most significant bit first.
    m_mem->setWord(5, 0xA5C3);
    CL_EepromSt e = St();
    EXPECT_EQ(e.ReadEepromWord(5), 0xA5C3);
  });
}

TEST_F(MicroWire, AddressesBeyondTheChipAreRefusedBeforeAnyBusActivity) {
  Run([&] {
    CL_EepromSt e = St();
    EXPECT_EQ(e.CheckAddress(63), 0);
    EXPECT_EQ(e.CheckAddress(64), ERR_EEPROM_STARTADDRESS_INVALID);
    EXPECT_EQ(e.CheckAddress(0, 63), 0);
    EXPECT_EQ(e.CheckAddress(0, 64), ERR_EEPROM_ENDADDRESS_INVALID);
    EXPECT_EQ(e.CheckAddress(64, 64), ERR_EEPROM_STARTADDRESS_INVALID);
    EXPECT_EQ(e.CheckAddress(0xFFFFFFFFu), ERR_EEPROM_STARTADDRESS_INVALID);
    const uint64_t before = m_mem->accesses();
    short w = 0x1234;
    EXPECT_EQ(e.Read(64, &w), ERR_EEPROM_STARTADDRESS_INVALID);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(e.Write(64, 0), ERR_EEPROM_STARTADDRESS_INVALID);
    EXPECT_EQ(e.Write(0x80000000u, 0), ERR_EEPROM_STARTADDRESS_INVALID);
    EXPECT_EQ(m_mem->accesses(), before);
  });
}

// Bus operations trace on the console only under the test switch's 0x20.
TEST_F(MicroWire, TheBusTracesUnderTheTestSwitch) {
  for (uint32_t ulSwitch : {0x00u, 0x20u}) {
    g_ulKel7TestSwitch1 = ulSwitch;
    testing::internal::CaptureStdout();
    Run([&] {
      CL_EepromSt e = St();
      EXPECT_EQ(e.CheckAddress(64), ERR_EEPROM_STARTADDRESS_INVALID);
      e.ReadEepromWord(5);
      EXPECT_EQ(e.Write(5, 0x1234), 0);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* pc : {"CL_EepromMicroWireBus::CheckAddress 64", "CL_EepromMicroWireBus::BitFrame 2 0x5",
                           "CL_EepromMicroWireBus::WriteEnable", "CL_EepromMicroWireBus::EraseEeprom 0x5",
                           "CL_EepromMicroWireBus::WriteEepromWord 0x5 0x1234", "CL_EepromMicroWireBus::WriteDisable"})
      EXPECT_EQ(out.find(pc) != std::string::npos, ulSwitch != 0) << pc << "\n" << out;
  }
}

TEST_F(MicroWire, AChipHeldBusyAnswersNotReadyAndASaveReportsTheFirstFailure) {
  Run([&] {
    CL_EepromSt e = St();
    e.SetDefaultData();
    m_mem->holdBusy(true);
    const uint64_t t0 = tickGet();
    EXPECT_EQ(e.EraseEeprom(3), ERR_EEPROM_NOT_READY);
    // The ready check waited its 10 ms, also on a clock below 100 Hz.
    EXPECT_GE((tickGet() - t0) * 1000, 10u * sysClkRateGet());
    EXPECT_EQ(e.Write(3, 0x1111), ERR_EEPROM_NOT_READY);
    // Busy throughout: every word fails, the first failure is reported.
    EXPECT_EQ(e.SaveAllData(), ERR_EEPROM_NOT_READY);
    m_mem->holdBusy(false);
    EXPECT_EQ(e.SaveAllData(), 0);
  });
}

// A chip that turns busy for good after some words: the words before were
// written, a later failure is not hidden by a last word that succeeds.
TEST_F(MicroWire, ASaveTriesEveryWordAndKeepsTheFirstFailure) {
  class Failing : public CL_EepromSt {
   public:
    using CL_EepromSt::CL_EepromSt;
    int32_t WriteEepromWord(uint32_t a, uint16_t v) override {
      ++m_lTried;
      return a == 10 ? ERR_EEPROM_NOT_READY : CL_EepromSt::WriteEepromWord(a, v);
    }
    int m_lTried = 0;
  };
  Run([&] {
    Failing e(Register(), 63, Sim93C46::kCs, Sim93C46::kClk, Sim93C46::kDo, Sim93C46::kDi);
    e.SetDefaultData();
    m_mem->setWord(10, 0);
    EXPECT_EQ(e.SaveAllData(), ERR_EEPROM_NOT_READY);
    EXPECT_EQ(e.m_lTried, 64);
    EXPECT_EQ(m_mem->word(63), 0x75A9);
    EXPECT_EQ(m_mem->word(10), 0xFFFF);  // erased, not written
  });
}

TEST_F(MicroWire, TheByteRegisterAndThePortFormsSpeakTheSameChip) {
  Run([&] {
    ByteRecord b(Register(), 63, Sim93C46::kCs, Sim93C46::kClk, Sim93C46::kDo, Sim93C46::kDi);
    EXPECT_EQ(b.Write(9, 0x1234), 0);
    EXPECT_EQ(m_mem->word(9), 0x1234);
    short w = 0;
    EXPECT_EQ(b.Read(9, &w), 0);
    EXPECT_EQ(static_cast<uint16_t>(w), 0x1234);

    // The port form: writing is enabled in control register B, the port
    // five below the lines; the deselect goes to the lines' port.
    CL_EepromKel7Mac k(kLinesPort, 63, Sim93C46::kCs, Sim93C46::kClk, Sim93C46::kDo, Sim93C46::kDi);
    EXPECT_EQ(m_port->latch(0) & CL_EepromKel7Mac::kWriteEnableBit, CL_EepromKel7Mac::kWriteEnableBit);
    k.SetEthernetAddr(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5]);
    k.m_arrwData[0] = 0x0981;
    const std::vector<uint16_t> before(std::begin(k.m_arrwData), std::end(k.m_arrwData));
    k.SetDefaultData();  // leaves the image as it is
    EXPECT_EQ(std::vector<uint16_t>(std::begin(k.m_arrwData), std::end(k.m_arrwData)), before);
    EXPECT_EQ(k.Write(4, k.m_arrwData[4]), 0);
    EXPECT_EQ(m_port->word(4), 0x8000);
    EXPECT_EQ(k.ReadState(0), 0);
    EXPECT_EQ(m_port->lines(), 0);
    k.DisableEepromToWrite();
    EXPECT_EQ(m_port->latch(0) & CL_EepromKel7Mac::kWriteEnableBit, 0);
    EXPECT_EQ(k.CalcEthernetAddrCheckSum(), 0xC8);
  });
}

TEST(MacRecord, WriteMacAddressOnlyLogsAndSetStEepromLeavesTheLogOff) {
  DebugLogLines log(29, 6);
  EXPECT_EQ(CL_EepromMacAddress::WriteMacAddress(0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F), 0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"MAC-Address to Program: 0:80:E1:0:11:8F\n"});
  // The log off: nothing.
  CL_GlobalDebug::SetGlobalDebug(false);
  EXPECT_EQ(CL_EepromMacAddress::WriteMacAddress(1, 2, 3, 4, 5, 6), 0);
  EXPECT_TRUE(log.Lines().empty());

  for (bool bOnBefore : {false, true}) {
    CL_GlobalDebug::SetGlobalDebug(bOnBefore);
    EXPECT_EQ(SetStEeprom(0x00, 0x80, 0xE1, 0x00, 0x11, 0x8F), 0);
    EXPECT_FALSE(CL_GlobalDebug::GetGlobalDebug());
    const std::vector<std::string> want = {"Programmieren des EEPROM des ST_Ethernetcontrollers!\n",
                                           "0x0 0x80 0xE1 0x0 0x11 0x8F \n",
                                           "MAC-Address to Program: 0:80:E1:0:11:8F\n",
                                           "Program was successful. Result: 0\n"};
    EXPECT_EQ(log.Lines(), want);
    EXPECT_EQ(CL_GlobalDebug::GetModuleLevel(29, 17), 255);
  }
  for (unsigned char m = 0; m <= g_ucMAX_MODULE_ID; ++m) CL_GlobalDebug::SetModuleLevel(29, m, 0);
}

}  // namespace
