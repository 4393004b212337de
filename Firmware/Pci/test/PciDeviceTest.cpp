// A PCI function by its ids on a small board and on a configuration double
// (a bridge, which the board does not build): the search by index, the
// header records, the register operations and their codes; the name
// tables against the package's list; the class in words.
#include "PciDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Board.h"
#include "PciConfigAccess.h"
#include "PciNames.h"
#include "kernelHost.h"

namespace {

constexpr RegionEntry kMemory[] = {{0x0000, 0x1000, RegionKind::Memory, "memory", nullptr}};
// Two functions with equal ids on buses 0 and 1, the first heading a
// device of several functions and wired to no interrupt.
constexpr PciFunctionEntry kTwinPci[] = {
    {1, 2, 0, 0x1ABC, 0x0042, 0x06, 0x020000, 0x00, 0x1ABC, 0x0002, 9, 1, {{0x1000, kMemory}, {}, {}, {}, {}, {}}},
    {0, 3, 0, 0x1ABC, 0x0042, 0x05, 0x0C0310, 0x80, 0x1ABC, 0x0001, 0xFF, 0, {}},
};
const BoardVariant kTwinBoard = {97, "twin board", kTwinPci, {}, 0};

// Configuration cycles, counted; with an image they answer from it (one
// function at 5:1.0 with the ids 0x1234:0x5678), without one they go on
// to the platform.
struct Cycles {
  static inline int s_lCount = 0;
  static inline uint8_t* s_pImage = nullptr;
  static uint32_t Get(int lOffset, int lWidth) {
    uint32_t ul = 0;
    for (int i = 0; i < lWidth; ++i) ul |= static_cast<uint32_t>(s_pImage[lOffset + i]) << (8 * i);
    return ul;
  }
  static int Find(int v, int d, int i, int* b, int* dv, int* f) {
    ++s_lCount;
    if (s_pImage == nullptr) return pciFindDevice(v, d, i, b, dv, f);
    if (v != 0x1234 || d != 0x5678 || i != 0) return -1;
    *b = 5, *dv = 1, *f = 0;
    return 0;
  }
  static int InByte(int b, int d, int f, int o, uint8_t* p) {
    ++s_lCount;
    if (s_pImage == nullptr) return pciConfigInByte(b, d, f, o, p);
    *p = static_cast<uint8_t>(Get(o, 1));
    return 0;
  }
  static int InWord(int b, int d, int f, int o, uint16_t* p) {
    ++s_lCount;
    if (s_pImage == nullptr) return pciConfigInWord(b, d, f, o, p);
    *p = static_cast<uint16_t>(Get(o, 2));
    return 0;
  }
  static int InLong(int b, int d, int f, int o, uint32_t* p) {
    ++s_lCount;
    if (s_pImage == nullptr) return pciConfigInLong(b, d, f, o, p);
    *p = Get(o, 4);
    return 0;
  }
  static int OutByte(int b, int d, int f, int o, uint8_t v) {
    ++s_lCount;
    return s_pImage == nullptr ? pciConfigOutByte(b, d, f, o, v) : 0;
  }
  static int OutLong(int b, int d, int f, int o, uint32_t v) {
    ++s_lCount;
    return s_pImage == nullptr ? pciConfigOutLong(b, d, f, o, v) : 0;
  }
  static int Foreach(uint8_t b, bool r, PCI_FOREACH_FUNC fn, void* p) {
    ++s_lCount;
    return pciConfigForeachFunc(b, r, fn, p);
  }
  static constexpr S_PciConfigRoutines kRoutines = {&Find, &InByte, &InWord, &InLong, &OutByte, &OutLong, &Foreach};
};

class PciDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    m_nvram = ::testing::TempDir() + "pcidevice-nvram-" + std::to_string(getpid());
    m_board = Board::create(kTwinBoard, m_nvram.c_str());
    ASSERT_NE(m_board, nullptr);
    Cycles::s_lCount = 0;
    Cycles::s_pImage = nullptr;
    PciConfigSetDouble(&Cycles::kRoutines);
  }
  void TearDown() override {
    PciConfigSetDouble(nullptr);
    for (const std::string& v : m_board->takeViolations()) ADD_FAILURE() << v;
    m_board.reset();
    std::remove(m_nvram.c_str());
  }
  std::string m_nvram;
  std::unique_ptr<Board> m_board;
};

}  // namespace

TEST_F(PciDevice, EqualIdsAreFoundByIndexInBusOrderAndAThirdIsNot) {
  host::runInTaskFn([&] {
    CL_PciDevice first(0x0042, 0x1ABC, 7, 0);
    ASSERT_TRUE(first.GetDeviceSearchState());
    EXPECT_EQ(std::vector<int>({first.m_lBusNo, first.m_lDeviceNo, first.m_lFunctionNo}), std::vector<int>({0, 3, 0}));
    EXPECT_EQ(first.m_HeaderDevice.headerType, 0x80) << "a multi-function device fills the device record";
    EXPECT_EQ(first.m_HeaderDevice.subSystemId, 0x0001);
    EXPECT_EQ(first.m_HeaderBridge.vendorId, 0);
    EXPECT_EQ(first.GetInterrupt(), -1) << "interrupt line 0xFF";

    CL_PciDevice second(0x0042, 0x1ABC, 7, 1);
    ASSERT_TRUE(second.GetDeviceSearchState());
    EXPECT_EQ(std::vector<int>({second.m_lBusNo, second.m_lDeviceNo, second.m_lFunctionNo}),
              std::vector<int>({1, 2, 0}));
    const S_PciHeaderDevice& h = second.m_HeaderDevice;
    EXPECT_EQ(h.vendorId, 0x1ABC);
    EXPECT_EQ(h.deviceId, 0x0042);
    EXPECT_EQ(h.command, 0x0006);
    EXPECT_EQ(h.revisionId, 0x06);
    EXPECT_EQ(std::vector<int>({h.classCode, h.subClass, h.progIf}), std::vector<int>({0x02, 0x00, 0x00}));
    uint32_t ulBar0 = 0;
    ASSERT_EQ(pciConfigInLong(1, 2, 0, 0x10, &ulBar0), 0);
    EXPECT_NE(ulBar0, 0u);
    EXPECT_EQ(h.base[0], ulBar0);
    EXPECT_EQ(h.base[1], 0u);
    EXPECT_EQ(h.intLine, 9);
    EXPECT_EQ(h.intPin, 1);
    EXPECT_EQ(second.GetInterrupt(), 9);
    EXPECT_EQ(second.ReadPciDeviceLongWord(0x00), 0x00421ABCu);
    EXPECT_EQ(second.ReadPciDeviceByte(0x3C), 9);
    EXPECT_EQ(second.WritePciDeviceByte(0x3C, 10), 0);
    EXPECT_EQ(second.ReadPciDeviceByte(0x3C), 10);
    EXPECT_EQ(second.WritePciDeviceLongWord(0x40, 0xCAFEF00D), 0);
    EXPECT_EQ(second.ReadPciDeviceLongWord(0x40), 0xCAFEF00Du);
    // Offsets the platform refuses.
    EXPECT_EQ(second.WritePciDeviceByte(256, 0), kPciErrWriteRefused);
    EXPECT_EQ(second.WritePciDeviceLongWord(0x42, 0), kPciErrWriteRefused);
    EXPECT_EQ(second.WritePciDeviceLongWord(-4, 0), kPciErrWriteRefused);

    CL_PciDevice third(0x0042, 0x1ABC, 7, 2);
    EXPECT_FALSE(third.GetDeviceSearchState());
    EXPECT_EQ(third.m_lBusNo, 7) << "the preset bus stays";
    EXPECT_EQ(third.m_lDeviceNo, 0);
    EXPECT_EQ(third.m_HeaderDevice.vendorId, 0);
    const int lBefore = Cycles::s_lCount;
    EXPECT_EQ(third.ReadPciDeviceLongWord(0), 0u);
    EXPECT_EQ(third.ReadPciDeviceByte(0), 0);
    EXPECT_EQ(third.WritePciDeviceByte(0x3C, 1), kPciErrNotFound);
    EXPECT_EQ(third.WritePciDeviceLongWord(0x40, 1), kPciErrNotFound);
    EXPECT_EQ(third.GetInterrupt(), kPciErrNotFound);
    EXPECT_EQ(Cycles::s_lCount, lBefore) << "no configuration cycle";
  });
}

TEST_F(PciDevice, ABridgeFillsTheBridgeRecordFieldByField) {
  uint8_t image[256];
  for (int i = 0; i < 256; ++i) image[i] = static_cast<uint8_t>(i);  // each byte its offset
  image[0x00] = 0x34, image[0x01] = 0x12, image[0x02] = 0x78, image[0x03] = 0x56;
  image[0x0E] = 0x81;
  Cycles::s_pImage = image;
  host::runInTaskFn([&] {
    CL_PciDevice o(0x5678, 0x1234, 0, 0);
    ASSERT_TRUE(o.GetDeviceSearchState());
    const S_PciHeaderBridge& h = o.m_HeaderBridge;
    EXPECT_EQ(h.vendorId, 0x1234);
    EXPECT_EQ(h.deviceId, 0x5678);
    EXPECT_EQ(h.command, 0x0504);
    EXPECT_EQ(std::vector<int>({h.revisionId, h.classCode, h.subClass, h.progIf}),
              std::vector<int>({0x08, 0x0B, 0x0A, 0x09}));
    EXPECT_EQ(h.headerType, 0x81);
    EXPECT_EQ(h.base[1], 0x17161514u);
    EXPECT_EQ(std::vector<int>({h.priBus, h.secBus, h.subBus, h.secLatency, h.ioBase, h.ioLimit}),
              std::vector<int>({0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D}));
    EXPECT_EQ(h.secStatus, 0x1F1E);
    EXPECT_EQ(h.preLimit, 0x2726);
    EXPECT_EQ(h.preLimitUpper, 0x2F2E2D2Cu);
    EXPECT_EQ(h.ioLimitUpper, 0x3332);
    EXPECT_EQ(h.reserved, 0u) << "not read";
    EXPECT_EQ(h.romBase, 0x3B3A3938u);
    EXPECT_EQ(h.intLine, 0x3C);
    EXPECT_EQ(h.control, 0x3F3E);
    EXPECT_EQ(o.m_HeaderDevice.vendorId, 0) << "the device record holds the header type only";
    EXPECT_EQ(o.m_HeaderDevice.headerType, 0x81);
    EXPECT_EQ(o.GetInterrupt(), 0x3C);
  });
}

namespace {

// The names as the package's file has them: vendors and their devices up
// to the class list.
struct IdsFile {
  std::map<unsigned, std::string> vendors;
  std::map<std::pair<unsigned, unsigned>, std::string> devices;
};

IdsFile ReadIdsFile() {
  IdsFile f;
  std::ifstream in(TALO4_PCI_IDS);
  std::string line;
  unsigned vendor = 0;
  while (std::getline(in, line)) {
    if (line.rfind("C ", 0) == 0) break;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t' && line.size() > 6) {
      vendor = std::stoul(line.substr(0, 4), nullptr, 16);
      f.vendors[vendor] = line.substr(6);
    } else if (line.size() > 7 && line[1] != '\t') {
      f.devices[{vendor, std::stoul(line.substr(1, 4), nullptr, 16)}] = line.substr(7);
    }
  }
  return f;
}

}  // namespace

TEST(PciNames, TheTablesHoldThePackagesNamesAndTheirFallBacks) {
  EXPECT_STREQ(pci_strvendor(0xFFFF), "Illegal Vendor ID");
  EXPECT_STREQ(pci_strvendor(0), "Unknown vendor");
  EXPECT_STREQ(pci_strdev(0x10EE, 0x0302), "Unknown device");
  EXPECT_EQ(pci_lookup_dev(0x10EE, 0x0302), nullptr);
  EXPECT_STREQ(pci_strvendor(0x8086), "Intel Corporation");
  EXPECT_STREQ(pci_strdev(0x8086, 0x24D3), "82801EB/ER (ICH5/ICH5R) SMBus Controller");

  ASSERT_GT(dev_info_count, 1000u);
  for (unsigned i = 1; i < dev_info_count; ++i) {
    const bool bAscending = dev_info[i - 1].vendor < dev_info[i].vendor ||
                            (dev_info[i - 1].vendor == dev_info[i].vendor && dev_info[i - 1].device < dev_info[i].device);
    ASSERT_TRUE(bAscending) << "row " << i;
  }
  for (unsigned i : {0u, dev_info_count - 1}) {
    EXPECT_EQ(pci_lookup_dev(dev_info[i].vendor, dev_info[i].device), &dev_info[i]) << "row " << i;
  }
  // Either side of a present pair is absent.
  EXPECT_EQ(pci_lookup_dev(dev_info[0].vendor, dev_info[0].device - 1u), nullptr);

  const IdsFile f = ReadIdsFile();
  ASSERT_FALSE(f.vendors.empty());
  int n = 0;
  for (const auto& [id, name] : f.vendors) {
    if (n++ % 37 != 0 || id == 0xFFFF) continue;
    EXPECT_EQ(pci_strvendor(id), name) << std::hex << id;
  }
  EXPECT_EQ(f.devices.size(), dev_info_count);
  n = 0;
  for (const auto& [key, name] : f.devices) {
    if (n++ % 211 != 0) continue;
    EXPECT_EQ(pci_strdev(key.first, key.second), name) << std::hex << key.first << ":" << key.second;
  }
}

TEST(PciClassShow, PrintsTheClassInWords) {
  struct Row {
    int lClass, lSubClass, lProgIf;
    std::string text;
  };
  const Row rows[] = {
      {0x06, 0x80, 0x00, "Bridge device.\nOther bridge device.\n"},
      {0x06, 0x80, 0x7F, "Bridge device.\nOther bridge device.\n"},
      {0xFF, 0x00, 0x00, "Device does not fit in any defined classes.\n"},
      {0x03, 0x00, 0x02, "Display controller.\n"},
      {0x03, 0x00, 0x00,
       "Display controller.\nVGA-compatible controller. Memory addresses 0A0000h thru 0BFFFFh.\n"
       "I/O addresses 3B0h to 3BBh and 3C0h to 3DFh and all aliases of these addresses.\n"},
      {0x07, 0x00, 0x02, "Simple communication controllers.\n16550-compatible serial controller.\n"},
      {0x02, 0x80, 0x00, "Network controller.\nOther network controller.\n"},
      {0x0C, 0x05, 0x00, "Serial bus controllers.\n"},
      {0x0D, 0x00, 0x00, "Reserved.\n"},
      {0x00, 0x00, 0x00, "Device was built before Class Code definitions were finalized.\n"},
  };
  host::runInTaskFn([&] {
    CL_PciDevice o(0, 0, 0, 0);  // no board: not found
    for (const Row& r : rows) {
      testing::internal::CaptureStdout();
      o.ClassShow(r.lClass, r.lSubClass, r.lProgIf);
      fflush(stdout);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), r.text) << std::hex << r.lClass << "/" << r.lSubClass;
    }
  });
}
