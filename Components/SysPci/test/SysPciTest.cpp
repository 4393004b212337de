// PCI on the simulated board: configuration values of any size, the
// device table with the board's FPGA, cards by id, the address offset
// from the settings and writing an entry back, the IEC wrappers and the
// component's one object.
#include "SysPci.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Board.h"
#include "CmpBinTagUtil.h"
#include "CmpSettings.h"
#include "SettgTestEnv.h"
#include "TestCM.h"
#include "pciConfigLib.h"

namespace {

using namespace settgtest;

constexpr int kBus = 2, kDev = 13;  // the board FPGA

// Each test gets its own card directory and a simulated board whose nvram file lies inside it, so
// settings and hardware state do not leak between tests.
class SysPciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_card = NewCard();
    m_nvram = m_card + "/nvram.bin";
    m_board = Board::create(*boardVariant(0), m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
  }
  // Runs even when SetUp stopped at its assertion, hence the check for a null board. The order
  // matters: the exit hook runs while the board still exists, violations are collected before it
  // is destroyed, and the directory goes last because the nvram file is in it.
  void TearDown() override {
    InTask([] { testcm::CallHook(CH_EXIT_SYSTEM, 0, 0, true); });
    if (m_board) {
      // A violation recorded by the board fails the test even if all its own checks passed.
      for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    }
    m_board.reset();
    std::filesystem::remove_all(m_card);
  }
  // Loads settings and the component and runs the start hook.
  void Start(const std::string& cfg = "[SysPci]\r\n") {
    // The file has to be in place before the start hook, because the address offset is read there
    // once and not again.
    PutFile("QSYSTEM/talo4.cfg", cfg);
    testcm::Reset();
    ASSERT_EQ(testcm::Load({CmpBinTagUtil__Entry, CmpSettings__Entry, SysPci__Entry}), ERR_OK);
    InTask([] {
      // Names the file written above, ahead of the hook that reads from it.
      SettgSetDatabaseName("ide0:/QSYSTEM/talo4.cfg");
      testcm::CallHook(CH_INIT_SYSTEM);
    });
  }
  // Reads the base address register straight from the configuration space, past the component's
  // table and without its address offset. Bar 1 is at 0x10 + 4 = 0x14.
  uint32_t hwBar(int bar) {
    uint32_t v = 0;
    InTask([&] { pciConfigInLong(kBus, kDev, 0, 0x10 + 4 * bar, &v); });
    return v;
  }

  std::string m_card, m_nvram;
  std::unique_ptr<Board> m_board;
};

TEST_F(SysPciTest, ValuesOfAnySizeReadAndWritten) {
  Start();
  InTask([] {
    RTS_UI8 b3[3] = {};
    // Size 3 is read as three single bytes, so it needs no alignment.
    ASSERT_EQ(SysPciReadValue(kBus, kDev, 0, 8, b3, 3), ERR_OK);
    EXPECT_EQ(b3[0], 0x01);  // revision
    EXPECT_EQ(b3[1], 0x00);  // programming interface
    EXPECT_EQ(b3[2], 0x80);  // sub-class
    RTS_UI16 w = 0;
    ASSERT_EQ(SysPciReadValue(kBus, kDev, 0, 0, &w, 2), ERR_OK);
    EXPECT_EQ(w, 0x10EE);
    RTS_UI32 l = 0;
    ASSERT_EQ(SysPciReadValue(kBus, kDev, 0, 0, &l, 4), ERR_OK);
    // Both ids in one access: the vendor id 0x10EE at offset 0 is the low half, the device id
    // 0x0302 at offset 2 the high half.
    EXPECT_EQ(l, 0x030210EEu);

    RTS_UI8 scratch[3] = {0x12, 0x34, 0x56};
    // Fills 0x45 to 0x47. The aligned read from 0x44 then shows them above the untouched byte
    // 0x44: 0x56341200.
    ASSERT_EQ(SysPciWriteValue(kBus, kDev, 0, 0x45, scratch, 3), ERR_OK);
    RTS_UI32 back = 0;
    ASSERT_EQ(SysPciReadValue(kBus, kDev, 0, 0x44, &back, 4), ERR_OK);
    EXPECT_EQ(back, 0x56341200u);
    // Read-only ids keep their value; the write itself succeeds.
    RTS_UI16 other = 0x1234;
    EXPECT_EQ(SysPciWriteValue(kBus, kDev, 0, 0, &other, 2), ERR_OK);
    ASSERT_EQ(SysPciReadValue(kBus, kDev, 0, 0, &w, 2), ERR_OK);
    EXPECT_EQ(w, 0x10EE);

    // Null data and size 0 are refused before any configuration access is made.
    EXPECT_EQ(SysPciReadValue(kBus, kDev, 0, 0, nullptr, 2), ERR_PARAMETER);
    EXPECT_EQ(SysPciReadValue(kBus, kDev, 0, 0, &w, 0), ERR_PARAMETER);
    EXPECT_EQ(SysPciWriteValue(kBus, kDev, 0, 0, nullptr, 4), ERR_PARAMETER);
    // The operating system refuses a misaligned word.
    EXPECT_EQ(SysPciReadValue(kBus, kDev, 0, 1, &w, 2), ERR_FAILED);
    // 0x42 is not a multiple of 4, and the status of the failed access comes back as ERR_FAILED.
    EXPECT_EQ(SysPciWriteValue(kBus, kDev, 0, 0x42, &l, 4), ERR_FAILED);
  });
}

TEST_F(SysPciTest, TableHoldsTheBoardsDevicesFromOneScan) {
  Start();
  PCI_INFO fpga, empty, again;
  // A failing ASSERT leaves only this lambda; the checks after it would still run.
  InTask([&] {
    ASSERT_EQ(SysPciGetConfigEntry(kBus, kDev, 0, &fpga), ERR_OK);
    // An empty slot is no error: the call succeeds and the vendor id 0xFFFF tells that nothing is
    // there.
    ASSERT_EQ(SysPciGetConfigEntry(0, 5, 0, &empty), ERR_OK);
    // The hardware changes after the scan; the table does not.
    pciConfigOutByte(kBus, kDev, 0, 0x40, 0x77);
    // Function 3 is ignored and yields the entry of function 0.
    ASSERT_EQ(SysPciGetConfigEntry(kBus, kDev, 3, &again), ERR_OK);
  });
  EXPECT_EQ(fpga.usVendorId, 0x10EE);
  EXPECT_EQ(fpga.usDeviceId, 0x0302);
  EXPECT_EQ(fpga.usSubVendorId, 0x10EE);
  EXPECT_EQ(fpga.usSubSystemId, 0x0302);
  EXPECT_EQ(fpga.byInterruptLine, 11);
  EXPECT_EQ(fpga.ulBusNumber, 2u);
  EXPECT_EQ(fpga.ulDeviceNumber, 13u);
  EXPECT_EQ(fpga.ulFunctionNumber, 0u);
  // The settings give no offset here, so the table shows the board's addresses unchanged.
  for (int bar = 0; bar < 6; bar++)
    EXPECT_EQ(fpga.ulBaseAddress[bar], m_board->windowBase(0x10EE, 0x0302, bar)) << bar;
  EXPECT_NE(fpga.ulBaseAddress[1], 0u);
  EXPECT_EQ(fpga.abyDeviceSpecific[0], 0x00);
  EXPECT_EQ(empty.usVendorId, 0xFFFF);
  // Still the value from the scan, not the 0x77 written since.
  EXPECT_EQ(again.abyDeviceSpecific[0], 0x00);
}

TEST_F(SysPciTest, CardsByIdAndIndex) {
  Start();
  InTask([] {
    PCI_INFO info;
    ASSERT_EQ(SysPciGetCardInfo(0x10EE, 0x0302, 0, &info), ERR_OK);
    EXPECT_EQ(info.ulBusNumber, 2u);
    // Index 1 asks for a second match, and the board has one such card.
    EXPECT_EQ(SysPciGetCardInfo(0x10EE, 0x0302, 1, &info), ERR_FAILED);
    EXPECT_EQ(SysPciGetCardInfo(0x10EE, 0x0304, 0, &info), ERR_FAILED);  // the other variant's FPGA
    ASSERT_EQ(SysPciGetCardInfo(0x8086, 0x2570, 0, &info), ERR_OK);
    EXPECT_EQ(info.ulBusNumber, 0u);
    EXPECT_EQ(info.ulDeviceNumber, 0u);
  });
}

TEST_F(SysPciTest, AddressOffsetShiftsReportedBarsAndWritingBackRestoresThem) {
  Start("[SysPci]\r\nVxWorks.AddressOffset=4096\r\n");
  // Taken from the hardware before the entry is read and written back, as the reference for both
  // checks.
  const uint32_t bar1 = hwBar(1);
  PCI_INFO info;
  InTask([&] { ASSERT_EQ(SysPciGetConfigEntry(kBus, kDev, 0, &info), ERR_OK); });
  EXPECT_EQ(info.ulBaseAddress[1], bar1 + 4096);
  EXPECT_EQ(info.ulBaseAddress[3], 4096u);  // not implemented: 0 plus the offset
  // Two harmless registers are changed in the copy, so that the write-back can be seen to reach
  // the hardware.
  info.byInterruptLine = 5;
  info.abyDeviceSpecific[4] = 0xA5;
  RTS_RESULT r = ERR_FAILED;
  InTask([&] { r = SysPciSetConfigEntry(kBus, kDev, 0, &info); });
  EXPECT_EQ(r, ERR_OK);
  // A base address written back anywhere else would be a relocation,
  // which the board records.
  EXPECT_EQ(hwBar(1), bar1);
  RTS_UI8 b = 0;
  // Read from the hardware directly, since writing an entry back does not update the table.
  InTask([&] {
    pciConfigInByte(kBus, kDev, 0, 0x3C, &b);
    EXPECT_EQ(b, 5);
    pciConfigInByte(kBus, kDev, 0, 0x44, &b);
    EXPECT_EQ(b, 0xA5);
  });
}

TEST_F(SysPciTest, BusOrDeviceOutOfTheTableIsRefused) {
  Start();
  InTask([] {
    PCI_INFO info{};
    // 8 and 32 are the first values past the table, which covers buses 0 to 7 and devices 0 to 31.
    EXPECT_EQ(SysPciSetConfigEntry(8, 0, 0, &info), ERR_PARAMETER);
    EXPECT_EQ(SysPciSetConfigEntry(0, 32, 0, &info), ERR_PARAMETER);
    EXPECT_EQ(SysPciGetConfigEntry(8, 0, 0, &info), ERR_PARAMETER);
    EXPECT_EQ(SysPciGetConfigEntry(0, 32, 0, &info), ERR_PARAMETER);
    EXPECT_EQ(SysPciGetConfigEntry(0, 0, 0, nullptr), ERR_PARAMETER);
  });
}

TEST_F(SysPciTest, IecWrappersInTheirOrder) {
  Start();
  std::vector<std::string> names;
  for (const testcm::Offer& o : testcm::Exports(CMPID_SysPci)) names.push_back(o.name);
  const std::vector<std::string> expect = {"syspcireadvalue", "syspciwritevalue", "syspcisetconfigentry",
                                           "syspcigetconfigentry", "syspcigetcardinfo"};
  EXPECT_EQ(names, expect);
  auto read = reinterpret_cast<void (*)(syspcireadvalue_struct*)>(testcm::Export(CMPID_SysPci, "syspcireadvalue"));
  auto card = reinterpret_cast<void (*)(syspcigetcardinfo_struct*)>(testcm::Export(CMPID_SysPci, "syspcigetcardinfo"));
  ASSERT_NE(read, nullptr);
  ASSERT_NE(card, nullptr);
  static RTS_UI8 s_bytes[3];  // statics lie low, as IEC data does
  static PCI_INFO s_info;
  InTask([&] {
    // Zeroed, so the function number, which is not set below, is 0.
    syspcireadvalue_struct rv{};
    rv.usBus = kBus;
    rv.usDevice = kDev;
    rv.usAddress = 8;
    // The address has to fit the 32-bit field, so the result of set is checked.
    ASSERT_TRUE(rv.pData.set(s_bytes));
    rv.usSize = 3;
    // 99 is a marker: ERR_OK afterwards proves that the wrapper stored its result.
    rv.SysPciReadValue = 99;
    read(&rv);
    EXPECT_EQ(rv.SysPciReadValue, ERR_OK);
    EXPECT_EQ(s_bytes[2], 0x80);
    syspcigetcardinfo_struct ci{};
    ci.usVendorId = 0x10EE;
    ci.usDeviceId = 0x0302;
    ASSERT_TRUE(ci.pPciInfo.set(&s_info));
    ci.SysPciGetCardInfo = 99;
    card(&ci);
    EXPECT_EQ(ci.SysPciGetCardInfo, ERR_OK);
    EXPECT_EQ(s_info.ulDeviceNumber, 13u);
  });
  ISysPci* a = testcm::Get<ISysPci>(CLASSID_CSysPci, ITFID_ISysPci);
  ISysPci* b = testcm::Get<ISysPci>(CLASSID_CSysPci, ITFID_ISysPci);
  ASSERT_NE(a, nullptr);
  // Both requests yield the same object, since the component has just one.
  EXPECT_EQ(a, b);
  RTS_RESULT r = ERR_OK;
  // An unknown interface id gives null and reports the reason through the result pointer.
  EXPECT_EQ(a->QueryInterface(a, ITFID_ISysPci + 1, &r), nullptr);
  EXPECT_EQ(r, ERR_NOTIMPLEMENTED);
  // Released once per Get, although both pointers are equal.
  a->Release(a);
  b->Release(b);
}

}  // namespace
