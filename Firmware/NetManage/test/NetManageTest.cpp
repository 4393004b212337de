// The network settings' pure operations: the Internet and UDP checksums,
// the address check, and the management datagram's scrambling, header
// check and cells, each on the bytes a peer would send.
#include "NetManage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "NetCalculator.h"

namespace {

constexpr char kMac[] = "00:1a:2b:3c:4d:5e";

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t ul) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(ul >> (8 * i));
}

// A request as a peer builds it: the address text, the command, the word,
// the total length, the block of cells with its size, and the checksum.
std::vector<uint8_t> Request(const char* pcAddress, uint32_t ulCommand, const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& c : cells) text += c + "\n";
  std::vector<uint8_t> v(36 + text.size() + 1, 0);
  strncpy(reinterpret_cast<char*>(v.data()), pcAddress, 17);
  Put32(v, 18, ulCommand);
  v[22] = 2;
  Put32(v, 26, static_cast<uint32_t>(v.size()));
  Put32(v, 30, static_cast<uint32_t>(text.size() + 7));
  memcpy(&v[36], text.data(), text.size());
  const uint16_t uw = CL_NetManage::GetChecksum(v.data(), v.size());
  v[24] = static_cast<uint8_t>(uw);
  v[25] = static_cast<uint8_t>(uw >> 8);
  return v;
}

class NetManageDatagram : public ::testing::Test {
 protected:
  void SetUp() override {
    memcpy(CL_NetManage::s_pcMyMacAddress, kMac, sizeof kMac);
    CL_NetManage::bMyMacAddressWasRead = 1;
  }
  void TearDown() override {
    CL_NetManage::bMyMacAddressWasRead = 0;
    const uint8_t aucZero[CL_NetManage::kKeyBytes] = {};
    CL_NetManage::SetScramblingKey(aucZero);
  }
};

TEST(NetManageChecksum, IsTheInternetChecksumStoredLittleEndian) {
  // An IPv4 header whose checksum is b8 61 in network order.
  uint8_t header[] = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                      0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7};
  const uint16_t uw = CL_NetManage::GetChecksum(header, sizeof header);
  EXPECT_EQ(uw, 0x61b8);
  header[10] = static_cast<uint8_t>(uw);
  header[11] = static_cast<uint8_t>(uw >> 8);
  EXPECT_EQ(CL_NetManage::GetChecksum(header, sizeof header), 0);
  // An odd last byte is the low byte of its word.
  const uint8_t odd[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(CL_NetManage::GetChecksum(odd, sizeof odd), static_cast<uint16_t>(~0x0204));
  EXPECT_EQ(CL_NetManage::GetChecksum(nullptr, 0), 0xFFFF);
}

TEST(NetManageChecksum, UdpCoversThePseudoHeaderWithProtocolSeventeen) {
  // A segment holding its own checksum sums to 0 with its pseudo header.
  uint8_t seg[] = {0x69, 0x76, 0x69, 0x77, 0x00, 0x0b, 0x00, 0x00, 'a', 'b', 'c'};
  const uint16_t uw = CL_NetManage::GetUdpChecksum("10.0.0.1", "255.255.255.255", 17, seg, sizeof seg);
  seg[6] = static_cast<uint8_t>(uw);
  seg[7] = static_cast<uint8_t>(uw >> 8);
  EXPECT_EQ(CL_NetManage::GetUdpChecksum("10.0.0.1", "255.255.255.255", 17, seg, sizeof seg), 0);
  // Whatever protocol the caller names.
  EXPECT_EQ(CL_NetManage::GetUdpChecksum("10.0.0.1", "255.255.255.255", 6, seg, sizeof seg), 0);
  EXPECT_NE(CL_NetManage::GetUdpChecksum("10.0.0.2", "255.255.255.255", 17, seg, sizeof seg), 0);
}

TEST(NetManageAddress, AControllerTakesNeitherNetworkNorLoopbackNorZeroAddresses) {
  struct Case {
    const char* text;
    int32_t result;
    int valid;
  } const cases[] = {
      {"10.0.0.1", 0, 1},     {"192.168.0.0", 0, 0}, {"0.1.2.3", 0, 0}, {"127.0.0.1", 0, 0},
      {"172.20.1.5", 0, 1},   {"1.2.3", CL_NetCalculator::kErrNoAddress, 0},
      {"10.0.0.256", CL_NetCalculator::kErrNoAddress, 0},
  };
  for (const Case& c : cases) {
    int bValid = -1;
    EXPECT_EQ(CL_NetManage::IsIPAddressValid(c.text, &bValid), c.result) << c.text;
    EXPECT_EQ(bValid, c.valid) << c.text;
  }
  int bValid = 0;
  EXPECT_EQ(CL_NetManage::IsIPAddressValid(static_cast<const char*>(nullptr), &bValid), CL_NetCalculator::kErrNull);
  EXPECT_EQ(CL_NetManage::IsIPAddressValid(static_cast<const S_NetCalculatorIPAddr*>(nullptr), &bValid),
            CL_NetCalculator::kErrNull);
}

TEST_F(NetManageDatagram, ScramblingTwiceRestoresEveryByte) {
  uint8_t aucKey[CL_NetManage::kKeyBytes];
  for (size_t i = 0; i < sizeof aucKey; ++i) aucKey[i] = static_cast<uint8_t>(0x21 + i);
  CL_NetManage::SetScramblingKey(aucKey);
  std::vector<uint8_t> v = Request("FF:FF:FF:FF:FF:FF", 1000, std::vector<std::string>(5, std::string(30, 'x')));
  const std::vector<uint8_t> plain = v;
  CL_NetManage::EncodeDecode(v.data(), v.size());
  EXPECT_NE(v, plain);
  // Byte i with key byte i mod 59, past the key's length too.
  EXPECT_EQ(v[60], plain[60] ^ aucKey[1]);
  CL_NetManage::EncodeDecode(v.data(), v.size());
  EXPECT_EQ(v, plain);
}

TEST_F(NetManageDatagram, TheHeaderCheckTakesOnlyWhatIsForThisController) {
  struct Case {
    const char* name;
    const char* address;
    std::function<void(std::vector<uint8_t>&)> spoil;
    int ok;
  } const cases[] = {
      {"for every controller", "FF:FF:FF:FF:FF:FF", nullptr, 1},
      {"for this one", kMac, nullptr, 1},
      {"its MAC in upper case", "00:1A:2B:3C:4D:5E", nullptr, 0},
      {"another controller", "00:1a:2b:3c:4d:5f", nullptr, 0},
      {"every controller in lower case", "ff:ff:ff:ff:ff:ff", nullptr, 0},
      {"total length one more", kMac, [](std::vector<uint8_t>& v) { v.push_back(0); }, 0},
      {"total length one less", kMac, [](std::vector<uint8_t>& v) { v.pop_back(); }, 0},
      {"a byte changed", kMac, [](std::vector<uint8_t>& v) { v[40] ^= 1; }, 0},
      {"shorter than the header", kMac, [](std::vector<uint8_t>& v) { v.resize(29); }, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = Request(c.address, 1001, {"1", "3000"});
    if (c.spoil) c.spoil(v);
    uint32_t ulCommand = 0;
    uint16_t uwWord = 0;
    EXPECT_EQ(CL_NetManage::CheckHeader(v.data(), v.size(), &ulCommand, &uwWord), c.ok) << c.name;
    if (c.ok == 1) {
      EXPECT_EQ(ulCommand, 1001u) << c.name;
      EXPECT_EQ(uwWord, 2u) << c.name;
    }
  }
}

TEST_F(NetManageDatagram, TheChecksumTestLeavesTheBytesAsTheyWere) {
  std::vector<uint8_t> v = Request(kMac, 1000, {});
  const std::vector<uint8_t> before = v;
  EXPECT_EQ(CL_NetManage::GetChecksumIsOk(v.data(), v.size(), CL_NetManage::kChecksumOffset), 1);
  EXPECT_EQ(v, before);
  v[25] ^= 0x80;
  const std::vector<uint8_t> bad = v;
  EXPECT_EQ(CL_NetManage::GetChecksumIsOk(v.data(), v.size(), CL_NetManage::kChecksumOffset), 0);
  EXPECT_EQ(v, bad);
  EXPECT_EQ(CL_NetManage::GetChecksumIsOk(v.data(), 25, CL_NetManage::kChecksumOffset), 0);
}

TEST_F(NetManageDatagram, CellsAreReadOnlyInsideTheBlockAndCutTo200Characters) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    std::function<void(std::vector<uint8_t>&)> spoil;
    int max;
    std::vector<std::string> expected;
  } const cases[] = {
      {"two cells", {"1", "3000"}, nullptr, 10, {"1", "3000"}},
      {"at most the count asked", {"a", "b", "c"}, nullptr, 2, {"a", "b"}},
      {"a long cell cut", {std::string(250, 'z'), "x"}, nullptr, 6, {std::string(200, 'z'), "x"}},
      {"an empty cell", {"", "x"}, nullptr, 6, {"", "x"}},
      {"block size above the rest", {"1", "2"}, [](std::vector<uint8_t>& v) { Put32(v, 30, 1000); }, 6, {}},
      {"block size below 8", {"1", "2"}, [](std::vector<uint8_t>& v) { Put32(v, 30, 7); }, 6, {}},
      // The block's end ends the last cell, whatever was there.
      {"no line feed at the end", {"1", "2"}, [](std::vector<uint8_t>& v) { v[v.size() - 2] = 'q'; }, 6, {"1", "2"}},
      {"a zero byte in a cell", {"ab", "cd"}, [](std::vector<uint8_t>& v) { v[39] = 0; }, 6, {"ab"}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = Request(kMac, 1003, c.cells);
    if (c.spoil) c.spoil(v);
    std::vector<std::string> got(10);
    uint32_t ulSize = 0;
    const int n = CL_NetManage::GetDataBlockFormatString(v.data() + CL_NetManage::kHeaderBytes,
                                                         v.size() - CL_NetManage::kHeaderBytes, got.data(), c.max,
                                                         &ulSize);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(NetManageText, LineFeedsBecomeBlanks) {
  EXPECT_EQ(CL_NetManage::CleanString("line 1\nline 2\n"), "line 1 line 2 ");
  uint8_t ac[8] = {};
  EXPECT_EQ(CL_NetManage::TypeToBuff(ac, "abc", 3), ac + 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ac)), "abc");
}

// Without the controller object nothing reaches the interface: the address
// counts as written, the gateway as not.
TEST(NetManageSettings, WithoutControllerTheAddressCountsAsWrittenAndTheGatewayNot) {
  EXPECT_EQ(CL_NetManage::SetIfAddress("10.0.0.10", 0), 1);
  EXPECT_EQ(CL_NetManage::SetIfMask("255.255.255.0", 0), 1);
  EXPECT_EQ(CL_NetManage::SetGateway("10.0.0.1", 1), 0);
  EXPECT_EQ(CL_NetManage::GetParameter_INT32ToINT32(CL_NetManage::kParRemoteCommunicationAccess), 0);
  EXPECT_EQ(CL_NetManage::GetParameter_INT32ToString(nullptr, CL_NetManage::kParTimer1),
            "error: object doesn't exist");
  EXPECT_EQ(CL_NetManage::GetParameter_StringToString(nullptr, CL_NetManage::kParIP_Gateway, 20),
            "error: object doesn't exist");
}

}  // namespace
