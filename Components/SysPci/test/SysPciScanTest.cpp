// The device table on a bus laid out by the test: bridges and further
// functions are left out, a failing bus ends the scan, the scan runs once,
// cards are counted in bus and device order, and accesses keep their
// width and order.
#include <gtest/gtest.h>

#include <vector>

#include "FakePciBus.h"
#include "SysPci.h"
#include "TestCM.h"

namespace {

class SysPciScan : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bus is emptied before the component is loaded, so neither registers, log nor failures
    // carry over from the previous test.
    fakepci::Reset();
    // Entry resets the table: every test scans its own bus.
    testcm::Reset();
    ASSERT_EQ(testcm::Load({SysPci__Entry}), ERR_OK);
    testcm::InTask([] { testcm::CallHook(CH_INIT_SYSTEM); });
  }
  static PCI_INFO Entry(int bus, int device) {
    PCI_INFO info;
    RTS_RESULT r = ERR_FAILED;
    // The lambda writes to locals of this method. Starting from ERR_FAILED makes the check below
    // fail if the query never ran.
    testcm::InTask([&] { r = SysPciGetConfigEntry(bus, device, 0, &info); });
    EXPECT_EQ(r, ERR_OK);
    return info;
  }
  // Hands the result back unchecked, since several tests expect the search to fail.
  static RTS_RESULT Card(RTS_UI16 vendor, RTS_UI16 device, RTS_UI16 index, PCI_INFO* pInfo) {
    RTS_RESULT r = ERR_PARAMETER;
    testcm::InTask([&] { r = SysPciGetCardInfo(vendor, device, index, pInfo); });
    return r;
  }
};

TEST_F(SysPciScan, BridgesAndFurtherFunctionsAreLeftOut) {
  fakepci::Add(0, 0, 0, 0x8086, 0x2570, 0x00);  // host bridge
  // Bit 0 of the header type is what makes the scan skip it; its slot keeps the vendor 0xFFFF set
  // beforehand.
  fakepci::Add(0, 1, 0, 0x8086, 0x244E, 0x01);  // PCI-to-PCI bridge
  // 0x80 has bit 0 clear, so the device passes the bridge check.
  uint8_t* multi = fakepci::Add(0, 2, 0, 0x1234, 0x0010, 0x80);  // multi-function
  multi[0x3C] = 9;
  fakepci::Add(0, 2, 1, 0x1234, 0x0011, 0x00);
  fakepci::Add(1, 5, 0, 0x1234, 0x0020, 0x00);

  EXPECT_EQ(Entry(0, 0).usVendorId, 0x8086);
  EXPECT_EQ(Entry(0, 1).usVendorId, 0xFFFF);
  PCI_INFO info = Entry(0, 2);
  EXPECT_EQ(info.usDeviceId, 0x0010);  // function 0 stands for the device
  EXPECT_EQ(info.byInterruptLine, 9);
  EXPECT_EQ(info.ulFunctionNumber, 0u);
  PCI_INFO card;
  // Neither the bridge nor function 1 of the multi-function device reached the table, so their ids
  // find nothing.
  EXPECT_EQ(Card(0x8086, 0x244E, 0, &card), ERR_FAILED);
  EXPECT_EQ(Card(0x1234, 0x0011, 0, &card), ERR_FAILED);
  ASSERT_EQ(Card(0x1234, 0x0020, 0, &card), ERR_OK);
  EXPECT_EQ(card.ulBusNumber, 1u);
  EXPECT_EQ(card.ulDeviceNumber, 5u);
}

TEST_F(SysPciScan, CardsCountInBusThenDeviceOrderAndDeviceIdZeroMatchesAny) {
  // Added out of order on purpose: the search has to visit them as (1,2), (1,4), (2,7), (3,0).
  fakepci::Add(3, 0, 0, 0x1234, 0x0001, 0x00);
  fakepci::Add(1, 4, 0, 0x1234, 0x0001, 0x00);
  fakepci::Add(2, 7, 0, 0x1234, 0x0002, 0x00);
  fakepci::Add(1, 2, 0, 0x1234, 0x0000, 0x00);
  struct Case {
    RTS_UI16 device, index;
    RTS_RESULT result;
    RTS_UI32 bus, dev;
  };
  // The card at (1,2) has device id 0 and so counts for either id. Asking for 0x0001 matches
  // (1,2), (1,4) and (3,0) as indexes 0 to 2, and index 3 fails; asking for 0x0002 matches (1,2)
  // and (2,7).
  const Case cases[] = {
      {0x0001, 0, ERR_OK, 1, 2},  {0x0001, 1, ERR_OK, 1, 4}, {0x0001, 2, ERR_OK, 3, 0},
      {0x0001, 3, ERR_FAILED, 0, 0}, {0x0002, 0, ERR_OK, 1, 2}, {0x0002, 1, ERR_OK, 2, 7},
      {0x0002, 2, ERR_FAILED, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "device " << c.device << " index " << c.index);
    PCI_INFO info{};
    // A value no bus has, to show that a failed search leaves the caller's record alone.
    info.ulBusNumber = 77;
    ASSERT_EQ(Card(0x1234, c.device, c.index, &info), c.result);
    if (c.result != ERR_OK) {
      EXPECT_EQ(info.ulBusNumber, 77u);  // untouched
      continue;
    }
    EXPECT_EQ(info.ulBusNumber, c.bus);
    EXPECT_EQ(info.ulDeviceNumber, c.dev);
  }
  // Empty slots are no cards, whatever is asked for.
  PCI_INFO info;
  // Slots with vendor 0xFFFF are skipped before the ids are compared, so asking for that very id
  // finds none. Vendor 0 finds none either, because the scan presets empty slots to 0xFFFF instead
  // of leaving them zero.
  EXPECT_EQ(Card(0xFFFF, 0x0000, 0, &info), ERR_FAILED);
  EXPECT_EQ(Card(0x0000, 0x0000, 0, &info), ERR_FAILED);
  EXPECT_EQ(Card(0x1234, 0x0001, 0, nullptr), ERR_PARAMETER);
}

TEST_F(SysPciScan, AFailedReadEndsTheScanWithWhatWasFound) {
  fakepci::Add(1, 4, 0, 0x1234, 0x0001, 0x00);
  fakepci::Add(2, 7, 0, 0x1234, 0x0002, 0x00);
  // Failing starts at position 2 * 32 + 0 = 64. The card at (1,4) is position 36 and is read in
  // full; the one at (2,7) is position 71 and is never reached.
  fakepci::FailReadsFrom(2, 0);
  EXPECT_EQ(Entry(1, 4).usVendorId, 0x1234);
  EXPECT_EQ(Entry(2, 7).usVendorId, 0xFFFF);
  // The scan stopped at the failing read: nothing later was asked.
  for (const fakepci::Access& a : fakepci::Log()) EXPECT_LE(a.bus * 32 + a.device, 2 * 32 + 0);
}

TEST_F(SysPciScan, TheFirstTableQueryScansAndLaterOnesDoNot) {
  uint8_t* cfg = fakepci::Add(0, 3, 0, 0x1234, 0x0001, 0x00);
  cfg[0x40] = 0x11;
  EXPECT_TRUE(fakepci::Log().empty());  // nothing at start-up
  PCI_INFO card;
  ASSERT_EQ(Card(0x1234, 0x0001, 0, &card), ERR_OK);
  // 2251 here: 2048 header types, then 203 reads for the one device, namely 3 more ids, the vendor
  // id, the interrupt line, 192 specific bytes and 6 base addresses. Empty slots cost just the
  // header read, since their 0xFF already has bit 0 set.
  const size_t scanned = fakepci::Log().size();
  EXPECT_GE(scanned, 8u * 32 * 8);  // every function's header type
  cfg[0x40] = 0x22;
  fakepci::Add(5, 1, 0, 0x1234, 0x0001, 0x00);  // appears later: not seen
  EXPECT_EQ(Entry(0, 3).abyDeviceSpecific[0], 0x11);
  EXPECT_EQ(Card(0x1234, 0x0001, 1, &card), ERR_FAILED);
  // Queries after the scan are answered from the table and touch the bus no more.
  EXPECT_EQ(fakepci::Log().size(), scanned);
}

TEST_F(SysPciScan, ValuesGoInOneAccessOfTheirWidthOrByteByByte) {
  uint8_t* cfg = fakepci::Add(0, 3, 0, 0x1234, 0x5678, 0x00);
  // Registers 8 to 15 hold 0xA8 to 0xAF, so each byte read tells the offset it came from.
  for (int i = 8; i < 16; i++) cfg[i] = static_cast<uint8_t>(0xA0 + i);
  struct Case {
    RTS_UI16 offset, size;
    std::vector<int> widths;  // accesses expected, in order
    std::vector<int> offsets;
  };
  // Only sizes 2 and 4 go out as a single access; 1, 3 and 5 take the byte loop.
  const Case cases[] = {
      {8, 3, {1, 1, 1}, {8, 9, 10}},
      {8, 2, {2}, {8}},
      {8, 4, {4}, {8}},
      {8, 1, {1}, {8}},
      {9, 5, {1, 1, 1, 1, 1}, {9, 10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
    // Emptied for each case so that the count below covers this read alone.
    fakepci::ClearLog();
    RTS_UI8 buf[8] = {};
    RTS_RESULT r = ERR_FAILED;
    testcm::InTask([&] { r = SysPciReadValue(0, 3, 0, c.offset, buf, c.size); });
    ASSERT_EQ(r, ERR_OK);
    for (int i = 0; i < c.size; i++) EXPECT_EQ(buf[i], 0xA0 + c.offset + i) << i;
    ASSERT_EQ(fakepci::Log().size(), c.widths.size());
    for (size_t i = 0; i < c.widths.size(); i++) {
      EXPECT_FALSE(fakepci::Log()[i].write);
      EXPECT_EQ(fakepci::Log()[i].width, c.widths[i]);
      EXPECT_EQ(fakepci::Log()[i].offset, c.offsets[i]);
    }
  }
  // Writes likewise; the first failing byte ends the write.
  fakepci::ClearLog();
  fakepci::FailWritesAt(0x41);
  RTS_UI8 data[3] = {1, 2, 3};
  RTS_RESULT r = ERR_OK;
  testcm::InTask([&] { r = SysPciWriteValue(0, 3, 0, 0x40, data, 3); });
  EXPECT_EQ(r, ERR_FAILED);
  // Bytes 0x40 and 0x41 were tried and 0x42 was not. The byte already written at 0x40 stays:
  // nothing is rolled back.
  EXPECT_EQ(fakepci::Log().size(), 2u);
  EXPECT_EQ(cfg[0x40], 1);
}

TEST_F(SysPciScan, WritingAnEntryBackStopsAtTheFirstRefusedWrite) {
  fakepci::Add(0, 3, 0, 0x1234, 0x5678, 0x00);
  // This query runs the scan, so it has to come before the log is cleared; otherwise the scan's
  // reads would be among the offsets below.
  PCI_INFO info = Entry(0, 3);
  fakepci::ClearLog();
  fakepci::FailWritesAt(0x14);
  RTS_RESULT r = ERR_OK;
  testcm::InTask([&] { r = SysPciSetConfigEntry(0, 3, 0, &info); });
  EXPECT_EQ(r, ERR_FAILED);
  std::vector<int> offsets;
  for (const fakepci::Access& a : fakepci::Log()) offsets.push_back(a.offset);
  // Vendor id, device id and the first base address went through; the second, at 0x14, was refused
  // and ended the sequence.
  EXPECT_EQ(offsets, (std::vector<int>{0x00, 0x02, 0x10, 0x14}));

  // Unrefused, every register goes back in its order.
  fakepci::ClearLog();
  // No register has a negative offset, so -1 turns the failure off.
  fakepci::FailWritesAt(-1);
  testcm::InTask([&] { r = SysPciSetConfigEntry(0, 3, 0, &info); });
  EXPECT_EQ(r, ERR_OK);
  offsets.clear();
  for (const fakepci::Access& a : fakepci::Log()) offsets.push_back(a.offset);
  // Two ids, six base addresses, two subsystem ids with the interrupt line, and 192 specific
  // bytes: 203 writes. The subsystem vendor id therefore has index 2 + 6 = 8, and the last offset
  // is 0x40 + 191 = 0xFF.
  ASSERT_EQ(offsets.size(), 2u + 6 + 3 + 192);
  EXPECT_EQ(offsets[8], 0x2C);
  EXPECT_EQ(offsets[9], 0x2E);
  EXPECT_EQ(offsets[10], 0x3C);
  EXPECT_EQ(offsets[11], 0x40);
  EXPECT_EQ(offsets.back(), 0xFF);
}

}  // namespace
